// The player's choice of a turn: the command ring, the arts, crafts and
// items list, the cursor set-up and the move and target cursors.
#include <algorithm>

#include "battle/battle_present.h"
#include "battle/battle_turn.h"
#include "core/input.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "script/data_table.h"
#include "script/item_rules.h"
#include "ui/list_window.h"

namespace {

// The values match what pfnGetCommandChoice returns. Arts, crafts and items must stay consecutive,
// as BtModeCommand subtracts CMD_ARTS to index its tables.
enum ECommandItem { CMD_ATTACK, CMD_MOVE, CMD_ARTS, CMD_CRAFTS, CMD_ITEMS, CMD_RUN };

bool IsCameraIdle() { return g_Camera.IsMotionDone(255); }

void SetCaption(const char* pszText) { BT_TURN_CALL(g_BtDrawHooks, pfnSetCaptionText, pszText); }

// The ring closes on a choice; the camera is the program's again, so that
// the camera moves of the next modes run (they only run while it is).
void CloseRing()
{
    BT_TURN_CALL(g_BtHudHooks, pfnCloseCommandMenu);
    // BtModeCommand and BtModeMoveCursor clear this flag again while the player is choosing.
    g_GameState.m_dwFlags |= GFA_CAMERA_LOCKED;
}

void CloseAnalysis() { BT_TURN_CALL(g_BtDrawHooks, pfnCloseAnalysis); }

// The step goes back to 0 along with the mode, because modes read m_nStep to find their first
// step.
void ToMode(CBattle& b, DWORD dwMode)
{
    b.m_nMode = dwMode;
    b.m_nStep = 0;
}

void ClearTargets(SBtObjWork* p)
{
    std::fill(std::begin(p->wTarget), std::end(p->wTarget), BT_NONE);
    p->byTargetNum = 0;
}

bool IsSubMenuCancel()
{
    return IsCancelPressed(g_dwKeyTrigger) || IsCancelKeyPressed() || IsMouseCancelPressed(g_dwKeyTrigger);
}

void RememberListPosition(const CBattle& b)
{
    // The array is indexed by actor, so slots from BT_GUEST_FIRST up are kept out.
    if (b.m_nActor < 0 || b.m_nActor >= BT_GUEST_FIRST)
        return;
    CListWindow& l = g_ListWindow;
    l.m_nRemembered[0][b.m_nActor] = static_cast<SHORT>(l.m_nTop);
    l.m_nRemembered[1][b.m_nActor] = static_cast<SHORT>(l.m_nCursor);
    // The list kind is stored with the position, which tells the lists apart later.
    l.m_nRemembered[2][b.m_nActor] = b.m_bySubMenuKind;
}

}  // namespace

// ---- mode 11: command ring ----

void CBattle::BtModeCommand()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    // When the Z-Break can't start, a party member's reservation has been cleared by the attempt
    // and the ring opens as usual.
    if (m_nActor < BT_RULE_OBJ_COUNT && m_byZBreakReserve[m_nActor] && StartPartyZBreak(m_nActor))
        return;
    // Steps 0 to 2 focus the camera, wait for it and the ring, show due tutorials and then free
    // the camera. From step 3 on the code below the switch runs on each call until a choice is
    // made.
    switch (m_nStep) {
    case 0:
        m_bZBreakLock = 0;
        FocusCommandCamera();
        m_nStep = 1;
        return;
    case 1:
        if (!IsCameraIdle() || !BT_TURN_ASK(g_BtHudHooks, pfnIsCommandMenuOpen, true))
            return;
        for (int nKind : {8, 16, 128}) {
            if (IsTutorialDue(nKind)) {
                BT_TURN_CALL(g_BtHudHooks, pfnBeginTutorial, nKind);
                return;
            }
        }
        m_nStep = 2;
        return;
    case 2:
        BT_TURN_CALL(g_BtHudHooks, pfnRefreshZBreakButtons);
        g_GameState.m_dwFlags &= ~GFA_CAMERA_LOCKED;
        m_nStep = 3;
        return;
    default:
        break;
    }

    // Repeated while the ring is open, so targets and range cells of a cancelled choice don't
    // linger.
    ClearTargets(a);
    ClearRangeCells();
    const int nHead = BtGetHeadObj();
    // A reservation can bring another object to the head of the bar while the ring is open. That
    // object takes over the turn, and the ring is closed before its Z-Break starts.
    if (nHead != m_nActor && nHead >= 0 && nHead < BT_RULE_OBJ_COUNT && m_byZBreakReserve[nHead]) {
        m_nActor = nHead;
        CloseRing();
        StartPartyZBreak(nHead);
        return;
    }
    if (!IsChainMember(m_nActor))
        AddChainChr(m_nActor);
    const int nSel = BT_TURN_ASK(g_BtHudHooks, pfnGetCommandChoice, -1);
    // A negative answer means nothing has been chosen yet.
    if (nSel < 0)
        return;
    switch (nSel) {
    case CMD_ATTACK:
        CloseRing();
        SetCaption("　 攻　撃 　");
        a->wActType = BTC_ATTACK;
        // The working entry is refreshed from the base attack before the automatic target is
        // picked.
        a->AttackUse = a->AttackEntry;
        a->wUseMagic = GetAttackMagic(a);
        MakeCommandDistanceTable(a);
        PickAutoTarget(a, BTC_ATTACK, false);
        SetCamera(11, 500);
        ToMode(*this, BTM_CURSOR_SETUP);
        return;
    case CMD_MOVE:
        CloseRing();
        SetCaption("   移  動   ");
        a->wActType = BTC_MOVE;
        a->wUseMagic = 0;
        MakeCommandDistanceTable(a);
        SetCamera(11, 200);
        ToMode(*this, BTM_CURSOR_SETUP);
        return;
    case CMD_ARTS:
    case CMD_CRAFTS:
    case CMD_ITEMS: {
        static constexpr WORD kCommand[] = {BTC_ARTS, BTC_CRAFT, BTC_ITEM};
        static constexpr int kMenu[] = {BT_SUBMENU_ARTS, BT_SUBMENU_CRAFTS, BT_SUBMENU_ITEMS};
        CloseRing();
        // CMD_CRAFTS is 3 and CMD_ARTS is 2, so crafts read entry 1 of both tables. The type is
        // provisional: BtModeSubMenu sets it again from the entry picked, which may be a chain or
        // Z-craft.
        a->wActType = kCommand[nSel - CMD_ARTS];
        ToMode(*this, BTM_SUBMENU);
        OpenSubMenu(kMenu[nSel - CMD_ARTS]);
        return;
    }
    case CMD_RUN:
        CloseRing();
        // Running needs no cursor, so it goes directly to the action mode.
        MakeCommandDistanceTable(a);
        SetRunAway(a);
        ToMode(*this, BTM_ACTION);
        return;
    default:
        // An unknown choice sounds like a cancel and restarts the ring from step 0.
        SoundEffectPlay(2, false, false, 0, false);
        ToMode(*this, BTM_COMMAND);
        return;
    }
}

// ---- mode 14: the arts, crafts or items list ----

void CBattle::BtModeSubMenu()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    CListWindow& l = g_ListWindow;
    // Tested ahead of the decision, so a cancel wins when both fall in the same frame. The
    // position is remembered before the list closes.
    if (IsSubMenuCancel()) {
        RememberListPosition(*this);
        l.Close();
        BtCloseCaption();
        BtUndoPreview(BT_NONE);
        SoundEffectPlay(2, false, false, 0, false);
        ToMode(*this, BTM_COMMAND);
        return;
    }
    const int i = l.m_nDecided;
    // The index must fit both the list and the fixed arrays of g_BtSubMenu read below.
    if (i < 0 || i >= l.m_nItemCount || i >= BT_SUBMENU_MAX)
        return;
    // The decision is consumed here so that it can't be acted on twice.
    l.m_nDecided = -1;
    RememberListPosition(*this);
    l.Close();
    SoundEffectPlay(1, false, false, 0, false);
    const int nId = g_BtSubMenu.nId[i];
    const BYTE byIndex = g_BtSubMenu.byTableIndex[i];
    switch (m_bySubMenuKind) {
    case BT_SUBMENU_ARTS:
        a->wActType = BTC_ARTS;
        a->wUseMagic = static_cast<WORD>(nId);
        // Arts keep their row in the list as table index, whereas crafts take the index stored
        // with the row.
        a->wTableIndex = static_cast<WORD>(i);
        break;
    case BT_SUBMENU_CRAFTS:
        a->wUseMagic = static_cast<WORD>(nId);
        a->wTableIndex = byIndex;
        if (IsChainCraftNo(nId)) {
            a->wActType = BTC_CHAIN;
            if (!IsChainMember(m_nActor))
                AddChainChr(m_nActor);
        } else if (IsZCraftNo(nId)) {
            a->wActType = BTC_ZCRAFT;
        } else {
            // Table entries from 10 up are Z-crafts: index 12 gives BTC_ZCRAFT, index 3 BTC_CRAFT.
            // The no-index mark is ruled out first so it can't pass for a high entry.
            a->wActType = (byIndex != BT_NO_TABLE_INDEX && byIndex >= 10) ? BTC_ZCRAFT : BTC_CRAFT;
        }
        break;
    default:
        a->wActType = BTC_ITEM;
        a->wUseMagic = static_cast<WORD>(nId);
        // The item's record is put into the magic slot before the targeting calls below, which
        // work from the action just set.
        CopyItemToMagicSlot(static_cast<WORD>(nId), BT_MAGIC_ITEM_RECORD);
        break;
    }
    PickAutoTarget(a, a->wActType, false);
    ListActionCells(a, a->wActType);
    SetCamera(11, 200);
    BT_TURN_CALL(g_BtDrawHooks, pfnMarkZBreakRedraw);
    ToMode(*this, BTM_CURSOR_SETUP);
}

// ---- mode 12: cursor set-up ----

void CBattle::BtModeCursorSetup()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    if (m_nStep == 0) {
        if (!IsCameraIdle() || IsAtBarMoving())
            return;
        // Tutorial 2 belongs to the attack command and holds this step while it is due.
        if (BT_TURN_ASK(g_BtHudHooks, pfnGetCommandChoice, -1) == CMD_ATTACK && IsTutorialDue(2)) {
            BT_TURN_CALL(g_BtHudHooks, pfnBeginTutorial, 2);
            return;
        }
        m_nStep = 1;
        return;
    }
    // -11 stands for no object and differs from -10, which BtModeTargetCursor takes as a chosen
    // cell. The reset must come before FocusFirstTarget.
    m_nCursorObj = m_nPrevCursorObj = -11;
    m_sCursorX = m_sCursorZ = m_sPrevCursorX = m_sPrevCursorZ = -1;
    if (a->wActType == BTC_CHAIN) {
        SetCaption("チェインクラフト");
        FocusFirstTarget();
        ToMode(*this, BTM_CHAIN_PARTNER);
    } else if (a->wActType == BTC_MOVE) {
        const float* v = a->pDisp->Chr.m_vPos;
        // The move cursor starts on the actor's own cell; the cast drops the fraction, so 7.5
        // becomes 7.
        m_sCursorX = static_cast<SHORT>(v[0]);
        m_sCursorZ = static_cast<SHORT>(v[2]);
        ToMode(*this, BTM_MOVE);
    } else {
        FocusFirstTarget();
        ToMode(*this, BTM_TARGET);
    }
    MarkChainArea();
}

// ---- mode 15: move cursor ----

void CBattle::BtModeMoveCursor()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    g_GameState.m_dwFlags &= ~GFA_CAMERA_LOCKED;
    // -2 is a cancel and 0 a confirmed cell; other values keep the cursor running.
    const int r = MoveCursorMove(g_dwKeyTrigger);
    if (r == -2) {
        HideAllMarkers();
        BtUndoPreview(BT_NONE);
        BtCloseCaption();
        SoundEffectPlay(2, false, false, 0, false);
        ToMode(*this, BTM_COMMAND);
    } else if (r == 0) {
        SoundEffectPlay(1, false, false, 0, false);
        HideAllMarkers();
        a->wUseMagic = 0;
        // The cell supplies x and z, while the height of the old goal is kept.
        a->vGoal = D3DXVECTOR3(m_sCursorX, a->vGoal.y, m_sCursorZ);
        SetActionType(2, a);
        ToMode(*this, BTM_ACTION);
    }
}

// ---- mode 13: target cursor ----

void CBattle::BtModeTargetCursor()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    WORD wKind = 0;
    GetActionRange(a, &wKind, nullptr);
    int r;
    // 19 has to be tested first, since it would also pass as an area kind. Kinds below 10 pick an
    // object.
    if (wKind == 19)
        r = MoveCursorFreeCell(a, g_dwKeyTrigger);
    else if (wKind >= 10)
        r = MoveAreaCursor(a, g_dwKeyTrigger);
    else
        r = MoveCursorObject(a, g_dwKeyTrigger);
    if (r != -2 && r != 0) {
        if (m_nHoverObj >= 0)
            OpenAnalysis();
        return;
    }
    if (r == -2) {
        CloseAnalysis();
        BtUndoPreview(BT_NONE);
        SoundEffectPlay(2, false, false, 0, false);
        // A cancel returns to where the choice came from: the ring for attacks and moves, the same
        // list for the rest.
        if (a->wActType == BTC_ATTACK || a->wActType == BTC_MOVE) {
            BtCloseCaption();
            ToMode(*this, BTM_COMMAND);
        } else {
            ToMode(*this, BTM_SUBMENU);
            OpenSubMenu(m_bySubMenuKind);
        }
        return;
    }

    SoundEffectPlay(1, false, false, 0, false);
    // -10 means a cell was picked instead of an object, so the action turns into a move.
    if (m_nCursorObj == -10) {
        a->wActType = BTC_MOVE;
        a->vGoal = D3DXVECTOR3(m_sCursorX, a->vGoal.y, m_sCursorZ);
        SetActionType(2, a);
    } else {
        SBtObjWork* t = BtObj(a->wTarget[0]);
        // Object kinds record the target's present cell; area kinds keep the target cell they
        // already have.
        if (wKind < 10 && t) {
            const float* v = t->pDisp->Chr.m_vPos;
            a->sTargetX = static_cast<SHORT>(v[0]);
            a->sTargetZ = static_cast<SHORT>(v[2]);
        }
        a->wTarget2 = a->wTarget[0];
        switch (a->wActType) {
        case BTC_ATTACK:
            // When no cell to attack from is found, the attack becomes a move toward the target.
            if (t && !FindApproachCell(a, t, nullptr)) {
                a->wActType = BTC_MOVE;
                ChooseMoveCellToward(a, t);
                SetActionType(2, a);
            } else {
                SetActionType(5, a);
            }
            break;
        case BTC_MOVE:
            a->vGoal = D3DXVECTOR3(m_sCursorX, a->vGoal.y, m_sCursorZ);
            SetActionType(2, a);
            break;
        case BTC_ARTS:
            MarkActionArea(a, m_nCursorObj, false);
            SetActionType(6, a);
            break;
        case BTC_CRAFT: {
            const BYTE* rec = GetBattleMagicData(a, a->wUseMagic);
            // A nonzero word at offset 12 makes the craft a charge (8), which BtModeTurnStart
            // releases on a later turn. With zero or no record it starts as action 9.
            SetActionType(rec && ReadWord(rec + 12) ? 8 : 9, a);
            break;
        }
        case BTC_ZCRAFT:
            // The choice is over, so the flag set by StartPartyZBreak is taken back.
            m_dwFlags &= ~BTL_PARTY_ZBREAK;
            SetActionType(10, a);
            break;
        case BTC_ITEM:
            // The piece is spent now, even if the action misses later.
            RemoveItem(a->wUseMagic, 1);
            SetActionType(11, a);
            break;
        default:
            break;
        }
    }
    CloseAnalysis();
    BtCloseCaption();
    ToMode(*this, BTM_ACTION);
}

WORD GetAttackMagic(const SBtObjWork* pObj)
{
    return pObj->AttackEntry.Id();
}
