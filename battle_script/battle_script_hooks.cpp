#include "battle_script/battle_script_hooks.h"

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/at_bonus_bar.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/battle_gauge.h"
#include "battle_script/battle_popup.h"

namespace {

// An object joining the bar mid-battle: its icon slides in from the right
// with the object's AT, and the bar re-sorts without re-reading the others.
void AddObjToBar(int nObj)
{
    SBtObjWork* p = BtObj(nObj);
    if (!p)
        return;
    g_ActTurnWindow.Add2(p, 1);
    g_ActTurnWindow.SetIconAt(p, p->dwAt);
    g_ActTurnWindow.Refresh(1);
}

void RemoveObjFromBar(int nObj)
{
    if (SBtObjWork* p = BtObj(nObj))
        g_ActTurnWindow.RemoveObj(p);
}

}  // namespace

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
        g_ActTurnWindow.Finish();
        g_ActTurnWindow.Refresh(1);
    };
    t.pfnAdvanceBonus = [] { g_AtBonusBar.Advance(); };
    t.pfnIsMoving = [] { return g_ActTurnWindow.IsMoving(); };
    t.pfnShiftOrder = [] { g_ActTurnWindow.ShiftOrder(); };
    t.pfnSetPreIcon = [](int n) { g_ActTurnWindow.SetPreIcon(static_cast<BYTE>(n)); };
    t.pfnInsertZBreak = [](int n) {
        if (SBtObjWork* p = BtObj(n))
            g_ActTurnWindow.InsertZBreak(p, g_Battle.m_bNewTurn);
    };
    t.pfnClearInserted = [](int n) {
        if (SBtObjWork* p = BtObj(n))
            g_ActTurnWindow.ClearInserted(p);
    };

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
}
