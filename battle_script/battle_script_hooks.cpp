/*
 * Fills the three global hook tables through which the battle reaches the turn bar, the pop-ups
 * and gauges, and the script engine. InstallBattleScriptHooks is the entry point; it sets the turn
 * and pop-up tables and then calls InstallBsScriptHooks for the script table. Callers pass plain
 * object, block and slot numbers. The lambdas turn these into pointers, check ranges and narrow
 * the types, and most of them do nothing when a number fits no object or slot. The hooks must be
 * installed before the battle calls through the tables.
 */
#include "battle_script/battle_script_hooks.h"

#include <utility>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/at_bonus_bar.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/battle_gauge.h"
#include "battle_script/battle_popup.h"
#include "battle_script/bs_load_timer.h"
#include "battle_script/bs_opcode.h"

namespace {

// An object joining the bar mid-battle: its icon slides in from the right
// with the object's AT, and the bar re-sorts without re-reading the others.
void AddObjToBar(int nObj)
{
    SBtObjWork* p = BtObj(nObj);
    if (!p)
        return;
    // The icon has to be on the bar before it can be given its AT, and the refresh comes last so
    // that it sorts with that value.
    g_ActTurnWindow.Add2(p, 1);
    g_ActTurnWindow.SetIconAt(p, p->dwAt);
    g_ActTurnWindow.Refresh(1);
}

void RemoveObjFromBar(int nObj)
{
    if (SBtObjWork* p = BtObj(nObj))
        g_ActTurnWindow.RemoveObj(p);
}

// ---- action-script engine ----

SBtScriptBlock* BlockOfObj(int nObj) { return ObjScriptBlock(g_Battle, BtObj(nObj)); }

// Blocks 0-21 (19-21 the shared ones).
SBtScriptBlock* BlockByIndex(int nBlock)
{
    // Out-of-range numbers give null, so users of the result have to allow for it.
    return nBlock >= 0 && nBlock < BT_SCRIPT_BLOCKS ? &g_Battle.m_ScriptBlock[nBlock] : nullptr;
}

}  // namespace

void InstallBsScriptHooks()
{
    SBtScriptHooks& h = g_BtScriptHooks;
    // Slot 255 is handed on as -1 here, while pfnStopScript turns -1 into 255. Callers may
    // therefore use either number with both hooks, although the engine functions expect different
    // ones.
    h.pfnIsScriptIdle = [](int nObj, int nSlot) { return IsScriptIdle(BlockOfObj(nObj), nSlot == 255 ? -1 : nSlot); };
    h.pfnStartObjScript = [](int nObj, int nEntry, int nSlot, WORD wOption) {
        // The slot is checked while it is still an int. After narrowing to a byte, 256 would pass
        // as slot 0. Any option other than 0 becomes 1.
        if (nSlot >= 0 && nSlot < BT_SCRIPT_SLOTS)
            StartObjScript(g_Battle, BtObj(nObj), static_cast<WORD>(nEntry), wOption ? 1 : 0, static_cast<BYTE>(nSlot));
    };
    h.pfnStopScript = [](int nObj, int nSlot) {
        // The range reaches up to 255 rather than BT_SCRIPT_SLOTS, because 255 itself has to get
        // through.
        if (nSlot == -1 || (nSlot >= 0 && nSlot <= 255))
            StopScript(g_Battle, BtObj(nObj), static_cast<BYTE>(nSlot == -1 ? 255 : nSlot));
    };
    h.pfnPopScriptMark = [](int nObj, int nBlock, int nSlot) -> int {
        // A block number of 0 or more selects that block and nObj is ignored; a negative one
        // selects the object's own block.
        SBtScriptBlock* b = nBlock >= 0 ? BlockByIndex(nBlock) : BlockOfObj(nObj);
        if (!b || nSlot < 0 || nSlot >= BT_SCRIPT_SLOTS)
            return -1;
        const BYTE by = b->Slot[nSlot].MarkStack.Pop();
        // A 255 from the stack becomes -1, the same answer as for a missing block or a bad slot,
        // so the caller cannot tell these apart.
        return by == 255 ? -1 : by;
    };
    h.pfnPopScriptMarkIs = [](int nObj, int nBlock, int nSlot, BYTE byValue) {
        // The block is chosen as in pfnPopScriptMark, but the object is passed on as well.
        SBtScriptBlock* b = nBlock >= 0 ? BlockByIndex(nBlock) : BlockOfObj(nObj);
        return PopScriptMark(BtObj(nObj), b, nSlot, byValue);
    };
    h.pfnStartMagicScript = [](int nObj, int nEntry, int nSlot) {
        if (nSlot >= 0 && nSlot < BT_SCRIPT_SLOTS)
            StartMagicScript(g_Battle, BtObj(nObj), static_cast<WORD>(nEntry), static_cast<BYTE>(nSlot));
    };
    h.pfnStartItemScript = [](int nObj, int nEntry, int nSlot) {
        if (nSlot >= 0 && nSlot < BT_SCRIPT_SLOTS)
            StartItemScript(g_Battle, BtObj(nObj), static_cast<WORD>(nEntry), static_cast<BYTE>(nSlot));
    };
    h.pfnStartControlScript = [](int nEntry, int nSlot) {
        // The control script belongs to no object, hence the null.
        if (nSlot >= 0 && nSlot < BT_SCRIPT_SLOTS)
            StartControlScript(g_Battle, nullptr, static_cast<WORD>(nEntry), static_cast<BYTE>(nSlot));
    };
    // Here the slot goes through unchanged: 255 is not translated as it is in pfnIsScriptIdle.
    h.pfnIsBlockIdle = [](int nBlock, int nSlot) { return IsScriptIdle(BlockByIndex(nBlock), nSlot); };
    h.pfnClearScripts = [] { ClearScripts(g_Battle); };
    h.pfnRunScripts = [](bool* pbFirst) { RunBattleScripts(g_Battle, pbFirst); };
    // One block's slots: an object's own block runs with the object, the
    // magic and item blocks with the acting object, the control block alone.
    h.pfnRunScriptBlock = [](int nBlock) {
        if (nBlock < 0 || nBlock >= BT_SCRIPT_BLOCKS)
            return;
        // Stays null for the control block.
        SBtObjWork* p = nullptr;
        // Below BT_BLOCK_MAGIC the block number is also the object's index in g_BtObjWork, so the
        // two arrays must keep the same order.
        if (nBlock < BT_BLOCK_MAGIC)
            p = &g_BtObjWork[nBlock];
        else if (nBlock != BT_BLOCK_CONTROL)
            p = BtObj(g_Battle.m_nActor);
        RunScriptBlock(g_Battle, p, &g_Battle.m_ScriptBlock[nBlock]);
    };
    h.pfnIsLoadTimerRunning = [] { return g_BattleLoadTimer.IsRunning(); };
    h.pfnStopLoadTimer = [] { g_BattleLoadTimer.TimerEnd(); };
    h.pfnReleaseScripts = ReleaseBattleScripts;
    h.pfnLockPass = LockBattle;
    h.pfnUnlockPass = UnlockBattle;
}

void InstallBattleScriptHooks()
{
    SBtTurnHooks& t = g_BtTurnHooks;
    t.pfnGetBonusHeadKind = [] { return static_cast<int>(g_AtBonusBar.GetHeadKind()); };
    t.pfnGetHeadObj = [] { return g_ActTurnWindow.GetHeadObj(); };
    t.pfnAddObj = AddObjToBar;
    t.pfnRemoveObj = RemoveObjFromBar;
    t.pfnPreviewInit = [](int nObj, WORD wCommand, WORD wMagic, bool bFlag) {
        if (SBtObjWork* p = BtObj(nObj))
            g_ActTurnWindow.PreviewInit(p, wCommand, wMagic, bFlag ? 1 : 0);
    };
    t.pfnUndoPreview = [](int n) { g_ActTurnWindow.UndoPreview(static_cast<BYTE>(n)); };
    // ---- turn engine ----
    t.pfnFixTurn = [] { g_ActTurnWindow.FixTurnt(); };
    t.pfnAdvanceToHead = [] { return g_ActTurnWindow.AdvanceToHead(); };
    t.pfnSettleOrder = [] {
        // The refresh follows Finish so that it works on the finished bar.
        g_ActTurnWindow.Finish();
        g_ActTurnWindow.Refresh(1);
    };
    t.pfnAdvanceBonus = [] { g_AtBonusBar.Advance(); };
    t.pfnIsMoving = [] { return g_ActTurnWindow.IsMoving(); };
    t.pfnShiftOrder = [] { g_ActTurnWindow.ShiftOrder(); };
    t.pfnSetPreIcon = [](int n) { g_ActTurnWindow.SetPreIcon(static_cast<BYTE>(n)); };
    t.pfnInsertZBreak = [](int n, bool bNewTurn) {
        if (SBtObjWork* p = BtObj(n))
            g_ActTurnWindow.InsertZBreak(p, bNewTurn ? 1 : 0);
    };
    t.pfnGetObjSlot = [](int n) {
        SBtObjWork* p = BtObj(n);
        // An unknown object gives -1.
        return p ? g_ActTurnWindow.GetObjSlot(p) : -1;
    };
    // A clone takes the caster's place on the bar: the caster's icons are
    // marked and its first icon trades slot and order with the clone's.
    t.pfnSwapObjIcons = [](int n, int nOther) {
        SBtObjWork* p = BtObj(n);
        SBtObjWork* q = BtObj(nOther);
        if (!p || !q)
            return;
        // The caster's icons are marked even if one of the two turns out to have no icon and the
        // exchange below is skipped.
        g_ActTurnWindow.SetIconFlags(p, 0x100);
        SActTurnIcon* a = g_ActTurnWindow.FindIcon(p, false);
        SActTurnIcon* b = g_ActTurnWindow.FindIcon(q, false);
        if (a && b) {
            // Slot and order key are exchanged together, not copied, so no two icons end up
            // sharing a place.
            std::swap(a->bySlot, b->bySlot);
            std::swap(a->byOrderKey, b->byOrderKey);
        }
    };
    t.pfnClearInserted = [](int n) {
        if (SBtObjWork* p = BtObj(n))
            g_ActTurnWindow.ClearInserted(p);
    };

    // Most of these functions fit the table as they are and need no lambda, so changing one of
    // their parameter lists means changing the hook as well.
    SBtPopupHooks& p = g_BtPopupHooks;
    p.pfnAddDamagePopup = AddDamagePopup;
    p.pfnAddBonusPopup = AddBonusPopup;
    p.pfnClearPopups = ClearPopups;
    p.pfnUpdatePopups = UpdatePopups;
    p.pfnDrawPopups = DrawPopups;
    p.pfnOpenConditionMsg = BattleMsg_OpenCondition;
    p.pfnPrintSystemMsg = PrintSystemMsg;
    p.pfnIsMsgActive = IsBattleMsgActive;
    p.pfnSlideHpGauge = SlideObjectGauge;
    p.pfnResetGauges = ResetGauges;
    p.pfnInitObjectGauge = InitObjectGauge;
    p.pfnUpdateGauges = [](float fMs) {
        // Every gauge is stepped, as Update changes nothing on one in state 0. Its return value is
        // not needed, because Draw decides from the gauge's own state whether to show it.
        for (CBattleDrawBar& g : g_BtGauge)
            g.Update(fMs);
    };

    // ---- action-script engine ----
    InstallBsCommands();
    InstallBsScriptHooks();
}
