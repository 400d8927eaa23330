// The battle's own names for what the battle interface does for it: the
// Z-Break buttons, the tutorial help and the remote-ability strip. Each goes
// through the interface's hook tables; an unset entry logs its name once and
// answers as if the interface were not there.
#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_turn.h"

void CBattle::ClearZBreakReservations() { BT_TURN_CALL(g_BtHudHooks, pfnClearZBreakReservations); }

void CBattle::UpdateZBreakButtons() { BT_TURN_CALL(g_BtHudHooks, pfnUpdateZBreakButtons); }

void CBattle::UpdateZBreakButton(SBtObjWork* pObj, bool bReset)
{
    if (pObj)
        BT_TURN_CALL(g_BtHudHooks, pfnUpdateZBreakButton, ObjIndex(pObj), bReset);
}

void CBattle::RefreshZBreakButtons() { BT_TURN_CALL(g_BtHudHooks, pfnRefreshZBreakButtons); }

void CBattle::UseZBreak() { BT_TURN_CALL(g_BtHudHooks, pfnUseZBreak); }

bool CBattle::TestTutorialFlag(WORD wBit) { return BT_TURN_ASK(g_BtHudHooks, pfnTestTutorialFlag, false, wBit); }

void CBattle::BeginTutorial(WORD wBit) { BT_TURN_CALL(g_BtHudHooks, pfnBeginTutorial, wBit); }

void CBattle::EndTutorial() { BT_TURN_CALL(g_BtHudHooks, pfnEndTutorial); }

// Without the interface there is no help to show: it has ended.
int CBattle::UpdateTutorial() { return BT_TURN_ASK(g_BtHudHooks, pfnUpdateTutorial, 1); }

void CBattle::KeepTutorialCp(SBtObjWork* pObj, int* pnChange)
{
    if (pObj && pnChange)
        *pnChange = BtKeepTutorialCp(ObjIndex(pObj), *pnChange);
}

void CBattle::OpenHudStrip() { BT_TURN_CALL(g_BtHudHooks, pfnOpenHudStrip); }

void CBattle::UpdateHudStrip(float fMs) { BT_TURN_CALL(g_BtHudHooks, pfnUpdateHudStrip, fMs); }

void CBattle::DrawHudStrip() { BT_TURN_CALL(g_BtDrawHooks, pfnDrawHudStrip); }
