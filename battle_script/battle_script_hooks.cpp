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
