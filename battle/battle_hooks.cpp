// The hook tables into the battle interface and the action-script engine,
// their neutral answers, and the hooks the battle fills for the libraries
// below it.
#include "battle/battle_hooks.h"

#include "battle/battle.h"
#include "battle/battle_draw.h"
#include "field/emotion.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/help_window_text.h"

// Carries calls in both directions between the battle and the libraries around it. Calls upward go
// through tables of function pointers: a wrapper tests its entry, logs the name when it is null,
// and otherwise passes the arguments on unchanged. Wrappers with a result pick a fallback that
// lets the battle carry on. In the other direction, InstallBattleHooks hands the battle's own
// lookups for help, gear and positions to the modules that ask for them.
SBtScriptHooks g_BtScriptHooks;
VRN_REGISTER_HOOK_TABLE(g_BtScriptHooks);
SBtTurnHooks g_BtTurnHooks;
VRN_REGISTER_HOOK_TABLE(g_BtTurnHooks);
SBtPopupHooks g_BtPopupHooks;
VRN_REGISTER_HOOK_TABLE(g_BtPopupHooks);
SBtHudHooks g_BtHudHooks;
VRN_REGISTER_HOOK_TABLE(g_BtHudHooks);
SBtMenuHooks g_BtMenuHooks;
VRN_REGISTER_HOOK_TABLE(g_BtMenuHooks);
SBtDrawHooks g_BtDrawHooks;
VRN_REGISTER_HOOK_TABLE(g_BtDrawHooks);

bool BtIsScriptIdle(int nObj, int nSlot)
{
    // Idle is the fallback because a caller waiting for a script to end would otherwise wait
    // forever.
    if (!g_BtScriptHooks.pfnIsScriptIdle) {
        LogUnsetHook("BtScript.IsScriptIdle");
        return true;
    }
    return g_BtScriptHooks.pfnIsScriptIdle(nObj, nSlot);
}

int BtGetBonusHeadKind()
{
    // Kind 0 means no bonus, so an empty bar and an unset table look the same to the caller.
    if (!g_BtTurnHooks.pfnGetBonusHeadKind) {
        LogUnsetHook("BtTurn.GetBonusHeadKind");
        return 0;
    }
    return g_BtTurnHooks.pfnGetBonusHeadKind();
}

int BtGetHeadObj()
{
    if (!g_BtTurnHooks.pfnGetHeadObj) {
        LogUnsetHook("BtTurn.GetHeadObj");
        // BT_NONE is not an object index, so callers must test for it before looking up the
        // object.
        return BT_NONE;
    }
    return g_BtTurnHooks.pfnGetHeadObj();
}

int BtGetCraftLearnLevel(int nChr, int nCraft)
{
    if (!g_BtMenuHooks.pfnGetCraftLearnLevel) {
        LogUnsetHook("BtMenu.GetCraftLearnLevel");
        // 999 is also the answer for a craft missing from the learn record, so callers need no
        // separate case for an unset table.
        return 999;
    }
    return g_BtMenuHooks.pfnGetCraftLearnLevel(nChr, nCraft);
}

// ---- scripts ----

bool CBattle::IsScriptIdle(int nObj, int nSlot) { return BtIsScriptIdle(nObj, nSlot); }

void CBattle::StartObjScript(int nObj, int nEntry, int nSlot, WORD wOption)
{
    // The request is dropped, not queued: a script asked for while the entry is null does not
    // start once the table is filled.
    if (!g_BtScriptHooks.pfnStartObjScript) {
        LogUnsetHook("BtScript.StartObjScript");
        return;
    }
    g_BtScriptHooks.pfnStartObjScript(nObj, nEntry, nSlot, wOption);
}

void CBattle::StopScript(int nObj, int nSlot)
{
    if (!g_BtScriptHooks.pfnStopScript) {
        LogUnsetHook("BtScript.StopScript");
        return;
    }
    g_BtScriptHooks.pfnStopScript(nObj, nSlot);
}

// ---- action-script engine ----

bool CBattle::PopScriptMark(int nObj, int nBlock, int nSlot, BYTE byValue)
{
    // Uses the entry that compares the popped mark with byValue itself, not pfnPopScriptMark,
    // which returns the mark. The false fallback reads as "mark not there".
    if (!g_BtScriptHooks.pfnPopScriptMarkIs) {
        LogUnsetHook("BtScript.PopScriptMarkIs");
        return false;
    }
    return g_BtScriptHooks.pfnPopScriptMarkIs(nObj, nBlock, nSlot, byValue);
}

void CBattle::StartMagicScript(int nObj, int nEntry, int nSlot)
{
    if (!g_BtScriptHooks.pfnStartMagicScript) {
        LogUnsetHook("BtScript.StartMagicScript");
        return;
    }
    g_BtScriptHooks.pfnStartMagicScript(nObj, nEntry, nSlot);
}

void CBattle::StartItemScript(int nObj, int nEntry, int nSlot)
{
    if (!g_BtScriptHooks.pfnStartItemScript) {
        LogUnsetHook("BtScript.StartItemScript");
        return;
    }
    g_BtScriptHooks.pfnStartItemScript(nObj, nEntry, nSlot);
}

void CBattle::StartControlScript(int nEntry, int nSlot)
{
    if (!g_BtScriptHooks.pfnStartControlScript) {
        LogUnsetHook("BtScript.StartControlScript");
        return;
    }
    g_BtScriptHooks.pfnStartControlScript(nEntry, nSlot);
}

bool CBattle::IsBlockIdle(int nBlock, int nSlot)
{
    // Takes a block number where IsScriptIdle takes an object, so magic, control and item scripts
    // can be waited for too. The fallback is idle for the same reason as there.
    if (!g_BtScriptHooks.pfnIsBlockIdle) {
        LogUnsetHook("BtScript.IsBlockIdle");
        return true;
    }
    return g_BtScriptHooks.pfnIsBlockIdle(nBlock, nSlot);
}

void CBattle::ClearScripts()
{
    if (!g_BtScriptHooks.pfnClearScripts) {
        LogUnsetHook("BtScript.ClearScripts");
        return;
    }
    g_BtScriptHooks.pfnClearScripts();
}

// pbFirst goes on as a pointer, so the engine may change the caller's flag; with the entry unset
// the flag keeps its value.
void CBattle::RunScripts(bool* pbFirst)
{
    if (!g_BtScriptHooks.pfnRunScripts) {
        LogUnsetHook("BtScript.RunScripts");
        return;
    }
    g_BtScriptHooks.pfnRunScripts(pbFirst);
}

bool CBattle::IsLoadTimerRunning()
{
    // False means that no load timer is driving the battle, so the caller does not hold back for
    // one.
    if (!g_BtScriptHooks.pfnIsLoadTimerRunning) {
        LogUnsetHook("BtScript.IsLoadTimerRunning");
        return false;
    }
    return g_BtScriptHooks.pfnIsLoadTimerRunning();
}

void CBattle::StopLoadTimer()
{
    if (!g_BtScriptHooks.pfnStopLoadTimer) {
        LogUnsetHook("BtScript.StopLoadTimer");
        return;
    }
    g_BtScriptHooks.pfnStopLoadTimer();
}

void CBattle::ReleaseScripts()
{
    if (!g_BtScriptHooks.pfnReleaseScripts) {
        LogUnsetHook("BtScript.ReleaseScripts");
        return;
    }
    g_BtScriptHooks.pfnReleaseScripts();
}

// ---- pop-ups ----

void CBattle::ClearPopups()
{
    // The two entries are tested separately with no early return, so the gauges are still reset
    // when only the pop-up entry is missing.
    if (!g_BtPopupHooks.pfnClearPopups)
        LogUnsetHook("BtPopup.ClearPopups");
    else
        g_BtPopupHooks.pfnClearPopups();
    if (!g_BtPopupHooks.pfnResetGauges)
        LogUnsetHook("BtPopup.ResetGauges");
    else
        g_BtPopupHooks.pfnResetGauges();
}

void CBattle::AddDamagePopup(SBtChrDisp* pDisp, WORD wValue, BYTE byType)
{
    if (!g_BtPopupHooks.pfnAddDamagePopup) {
        LogUnsetHook("BtPopup.AddDamagePopup");
        return;
    }
    g_BtPopupHooks.pfnAddDamagePopup(pDisp, wValue, byType);
}

void CBattle::AddBonusPopup(int nValue, int nArg, BYTE byType)
{
    if (!g_BtPopupHooks.pfnAddBonusPopup) {
        LogUnsetHook("BtPopup.AddBonusPopup");
        return;
    }
    g_BtPopupHooks.pfnAddBonusPopup(nValue, nArg, byType);
}

void CBattle::UpdatePopups()
{
    if (!g_BtPopupHooks.pfnUpdatePopups) {
        LogUnsetHook("BtPopup.UpdatePopups");
        return;
    }
    // The step is the battle's global frame time, so callers pass none; calling this twice in one
    // frame would advance the pop-ups twice.
    g_BtPopupHooks.pfnUpdatePopups(g_fBtFrameTime);
}

void CBattle::DrawPopups()
{
    if (!g_BtPopupHooks.pfnDrawPopups) {
        LogUnsetHook("BtPopup.DrawPopups");
        return;
    }
    g_BtPopupHooks.pfnDrawPopups();
}

// ---- what the battle answers below it ----

namespace {

// Returns null for an absent object or one flagged BTF_NOT_CHR, so the caller must be ready for
// that. Otherwise it hands out the object's own wEquip, not a copy, so later changes to the object
// show through the pointer.
const WORD* GetBattleEquip(int nObj)
{
    const SBtObjWork* p = BtObj(nObj);
    // The presence test has to stay first: the flags are read through p only when it passes.
    if (!IsPresent(p) || (p->wFlags & BTF_NOT_CHR))
        return nullptr;
    return p->wEquip;
}

// Follows the same conditions as GetBattleEquip, so for a given object the two lookups either both
// answer or both return null.
const SQuartzSlot* GetBattleQuartz(int nObj)
{
    const SBtObjWork* p = BtObj(nObj);
    if (!IsPresent(p) || (p->wFlags & BTF_NOT_CHR))
        return nullptr;
    return p->wQuartz;
}

// Needs only an existing object: unlike the gear lookups it tests neither presence nor
// BTF_NOT_CHR, so non-characters have a position too. On false *pPos is left untouched.
bool GetBattleChrPos(int nObj, D3DXVECTOR3* pPos)
{
    const SBtObjWork* p = BtObj(nObj);
    if (!p)
        return false;
    const SFieldChr& c = p->pDisp->Chr;
    *pPos = D3DXVECTOR3(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
    return true;
}

} // namespace

void InstallBattleHooks()
{
    // Zeroed first, so entries not assigned here are null rather than leftover stack contents.
    SHelpWindowHooks help = {};
    help.pfnGetCurActorMagicHelp = GetCurActorMagicHelp;
    SetHelpWindowHooks(help);
    SBattleGearHooks gear;
    gear.pfnGetEquip = GetBattleEquip;
    gear.pfnGetQuartz = GetBattleQuartz;
    SetBattleGearHooks(gear);
    // Sets this one entry directly in the shared table, leaving its other entries as they are.
    g_EmotionHooks.pfnGetBattleChrPos = GetBattleChrPos;
    InstallBattleDrawHooks();
    InstallActionHooks();
}

// ---- calls into the interface ----

// Runs the entry when set, else logs its name once.
#define BT_CALL(table, entry, name, ...)        \
    do {                                        \
        if (!(table).entry)                     \
            LogUnsetHook(name);                 \
        else                                    \
            (table).entry(__VA_ARGS__);         \
    } while (0)

// BT_CALL drops any result, so it suits only entries whose answer is not needed.
void BtShowMessage(SBtObjWork* pObj, const char* pszText, DWORD dwColor)
{
    BT_CALL(g_BtPopupHooks, pfnOpenConditionMsg, "BtPopup.OpenConditionMsg", pObj, pszText, dwColor);
}

void BtShowSystemMsg(SBtObjWork* pObj, int nType)
{
    // The macro places its arguments in the branch that makes the call, so pObj is dereferenced
    // only when the entry is set; from then on it must not be null.
    BT_CALL(g_BtPopupHooks, pfnPrintSystemMsg, "BtPopup.PrintSystemMsg", pObj->pDisp, nType);
}

void BtSlideHpGauge(int nObj, int nOld, int nNew, int nMax)
{
    // The caller supplies both ends of the slide; nothing is read from the object or checked
    // against nMax here.
    BT_CALL(g_BtPopupHooks, pfnSlideHpGauge, "BtPopup.SlideHpGauge", nObj, nOld, nNew, nMax);
}

// nGauge is one of the EBtPanelGauge values. Neither it nor nObj is range-checked here, so the
// caller must keep to objects that have a panel.
void BtSlidePanelGauge(int nObj, int nGauge, int nOld, int nNew, int nMax)
{
    BT_CALL(g_BtHudHooks, pfnSlidePanelGauge, "BtHud.SlidePanelGauge", nObj, nGauge, nOld, nNew, nMax);
}

void BtRefreshZBreak(int nObj) { BT_CALL(g_BtHudHooks, pfnRefreshZBreak, "BtHud.RefreshZBreak", nObj); }
void BtDisableZBreak(int nObj) { BT_CALL(g_BtHudHooks, pfnDisableZBreak, "BtHud.DisableZBreak", nObj); }
void BtRefreshPartyPanel(int nObj)
{
    BT_CALL(g_BtHudHooks, pfnRefreshPartyPanel, "BtHud.RefreshPartyPanel", nObj);
}
void BtOpenCaption(const char* pszText, int nMs)
{
    BT_CALL(g_BtHudHooks, pfnOpenCaption, "BtHud.OpenCaption", pszText, nMs);
}

// Written out instead of using BT_CALL because the result is needed. The fallback is the given
// value, so 20 CP stay 20; a fallback of 0 would lose the gain.
int BtKeepTutorialCp(int nObj, int nCp)
{
    if (!g_BtHudHooks.pfnKeepTutorialCp) {
        LogUnsetHook("BtHud.KeepTutorialCp");
        return nCp;
    }
    return g_BtHudHooks.pfnKeepTutorialCp(nObj, nCp);
}

// Adding and removing go through separate entries, each with its own test, so a bar that fills
// only one of them still gets that call.
void BtAddToAtBar(int nObj) { BT_CALL(g_BtTurnHooks, pfnAddObj, "BtTurn.AddObj", nObj); }
void BtRemoveFromAtBar(int nObj) { BT_CALL(g_BtTurnHooks, pfnRemoveObj, "BtTurn.RemoveObj", nObj); }
