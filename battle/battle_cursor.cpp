// The grid cursor of the player's move and target modes: a step by
// direction relative to the camera, picking under the mouse pointer, the
// step through candidates and the four per-frame cursor operations, each
// answering -2 (cancel), 0 (confirmed) or -1 (nothing yet).
#include <cstring>

#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "core/debug_log.h"
#include "core/input.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "field/camera.h"
#include "script/data_table.h"

namespace {

// Passes the preview request to the hook, by object number. While the hook is unset the call does
// nothing but log, once, so that a cursor running each frame does not flood the log.
void PreviewInit(SBtObjWork* pObj, WORD wCommand, WORD wMagic, bool bArts)
{
    static bool s_bLogged = false;
    if (g_BtTurnHooks.pfnPreviewInit) {
        g_BtTurnHooks.pfnPreviewInit(ObjIndex(pObj), wCommand, wMagic, bArts);
    } else if (!s_bLogged) {
        s_bLogged = true;
        DebugPrintf("SBtTurnHooks::pfnPreviewInit: not set\n");
    }
}

void UndoPreview(int nObj)
{
    static bool s_bLogged = false;
    if (g_BtTurnHooks.pfnUndoPreview) {
        g_BtTurnHooks.pfnUndoPreview(nObj);
    } else if (!s_bLogged) {
        s_bLogged = true;
        DebugPrintf("SBtTurnHooks::pfnUndoPreview: not set\n");
    }
}

// Indexed by direction, camera quadrant and axis (x, then z). Row 0 stands for no direction. Up in
// quadrant 0 adds 1 to z, while in quadrant 1 it adds 1 to x, so that a key keeps its sense on
// screen as the camera turns.
constexpr int kStep[5][4][2] = {
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 1}, {1, 0}, {0, -1}, {-1, 0}},   // up
    {{0, -1}, {-1, 0}, {0, 1}, {1, 0}},   // down
    {{1, 0}, {0, -1}, {-1, 0}, {0, 1}},   // right
    {{-1, 0}, {0, 1}, {1, 0}, {0, -1}},   // left
};

// Splits the yaw into quarters centred on 0, 90, 180 and 270 degrees. The fraction is cut off
// first, so 44.9 still counts as 44 and gives 0, as do 315 and above.
int CameraQuadrant()
{
    const int nYaw = static_cast<int>(g_Camera.GetYaw());
    if (nYaw >= 45 && nYaw <= 134)
        return 1;
    if (nYaw >= 135 && nYaw <= 224)
        return 2;
    if (nYaw >= 225 && nYaw <= 314)
        return 3;
    return 0;
}

// Leaving the grid on one side enters it on the other. The result is a valid coordinate for
// whatever value comes in.
SHORT Wrap(int v) { return static_cast<SHORT>(v < 0 ? BT_GRID - 1 : v >= BT_GRID ? 0 : v); }

int CellUnder(const SBtObjWork* p, const SHORT* pCell)
{
    return CellOf(DispPos(p)[0]) == pCell[0] && CellOf(DispPos(p)[2]) == pCell[1];
}

} // namespace

int GetCursorDirection(DWORD dwInput)
{
    // Opposite keys cancel out and the vertical pair goes first: up with right gives up, while up,
    // down and right together give right.
    const bool u = dwInput & KEY_UP, d = dwInput & KEY_DOWN, r = dwInput & KEY_RIGHT, l = dwInput & KEY_LEFT;
    if (u != d)
        return u ? BT_DIR_UP : BT_DIR_DOWN;
    if (r != l)
        return r ? BT_DIR_RIGHT : BT_DIR_LEFT;
    return BT_DIR_NONE;
}

// Takes 0xFFFFFFFF as a request to use the current g_dwKeyTrigger. Bits 0x40000, 0x80000, 0x100000
// and 0x200000 give 1 to 4; with several set the lowest wins, and 0 means none.
int GetPadDirection(DWORD dwWord)
{
    const DWORD w = dwWord == 0xFFFFFFFF ? g_dwKeyTrigger : dwWord;
    for (int i = 0; i < 4; ++i)
        if (w & (0x40000u << i))
            return i + 1;
    return 0;
}

// Returns true whenever a direction was pressed, which tells FollowInput that the keys and not the
// mouse lead in this frame.
bool CBattle::StepGridCursor(DWORD dwInput)
{
    const int nDir = GetCursorDirection(dwInput);
    if (nDir == BT_DIR_NONE)
        return false;
    // A cursor that left the grid comes back on the actor's own cell.
    if (!IsGridCell(m_sCursorX, m_sCursorZ) && BtObj(m_nActor)) {
        m_sCursorX = static_cast<SHORT>(CellOf(DispPos(&g_BtObjWork[m_nActor])[0]));
        m_sCursorZ = static_cast<SHORT>(CellOf(DispPos(&g_BtObjWork[m_nActor])[2]));
        // The key press is used up by the return to the actor, without a step. If the actor is off
        // the grid too, the step below goes ahead and Wrap brings both coordinates back inside.
        if (IsGridCell(m_sCursorX, m_sCursorZ))
            return true;
    }
    const int* s = kStep[nDir][CameraQuadrant()];
    m_sCursorX = Wrap(m_sCursorX + s[0]);
    m_sCursorZ = Wrap(m_sCursorZ + s[1]);
    return true;
}

// Projects the corners of the cells to the screen and looks for the quad that holds the pointer,
// so it works for whatever view the camera has. The result is x and z, or -1 in both when the
// pointer is off the grid.
void CBattle::PickCellAtMouse(SHORT* pOut)
{
    D3DXVECTOR3 corner[BT_GRID + 1][BT_GRID + 1];
    for (int l = 0; l <= BT_GRID; ++l) {
        for (int k = 0; k <= BT_GRID; ++k) {
            // Cells are centred on whole coordinates, so cell 3 spans 2.5 to 3.5, and a row of
            // BT_GRID cells needs BT_GRID + 1 corners.
            const D3DXVECTOR3 p(k - 0.5f, 0.0f, l - 0.5f);
            ProjectToScreen(&p, &corner[l][k], nullptr);
        }
    }
    int mx = 0, my = 0;
    GetLastMousePos(&mx, &my);
    for (int z = BT_GRID - 1; z >= 0; --z) {
        for (int x = BT_GRID - 1; x >= 0; --x) {
            // The corners run around the outline of the cell; listing them row by row would make a
            // crossed quad.
            const D3DXVECTOR2 quad[4] = {{corner[z][x].x, corner[z][x].y},
                                         {corner[z][x + 1].x, corner[z][x + 1].y},
                                         {corner[z + 1][x + 1].x, corner[z + 1][x + 1].y},
                                         {corner[z + 1][x].x, corner[z + 1][x].y}};
            if (IsPointInQuad2D(quad, static_cast<float>(mx), static_cast<float>(my))) {
                pOut[0] = static_cast<SHORT>(x);
                pOut[1] = static_cast<SHORT>(z);
                return;
            }
        }
    }
    pOut[0] = pOut[1] = -1;
}

// Of the listed objects whose sprite lies under the pointer, returns the one nearest to the
// camera, which is the one seen in front. Returns -1 if there is none.
int CBattle::PickObjectAtMouse()
{
    int mx = 0, my = 0;
    GetLastMousePos(&mx, &my);
    D3DXVECTOR3 eye;
    g_Camera.GetViewPos(&eye);
    float fBest = 999999.0f;
    int nBest = -1;
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork* o = &g_BtObjWork[n];
        if (!IsPresent(o) || !IsInIndexList(n) ||
            HitTestObjectSprite(o->pDisp, static_cast<float>(mx), static_cast<float>(my)) == -1)
            continue;
        const float* p = DispPos(o);
        // Squared distances keep the same order, so no root is needed.
        const float d = (p[0] - eye.x) * (p[0] - eye.x) + (p[1] - eye.y) * (p[1] - eye.y) +
                        (p[2] - eye.z) * (p[2] - eye.z);
        if (d < fBest) {
            fBest = d;
            nBest = n;
        }
    }
    return nBest;
}

bool CBattle::CursorNextObject(int, DWORD dwInput)
{
    const int nDir = GetCursorDirection(dwInput);
    if (nDir == BT_DIR_NONE)
        return false;
    // Up and left go to higher object numbers, down and right to lower ones, with a wrap at both
    // ends.
    const bool bForward = nDir == BT_DIR_UP || nDir == BT_DIR_LEFT;
    int v = m_nCursorObj;
    auto step = [&]() {
        v += bForward ? 1 : -1;
        if (v > BT_RULE_OBJ_COUNT - 1)
            v = 0;
        else if (!bForward && v < 0)
            v = BT_RULE_OBJ_COUNT - 1;
    };
    step();
    // The limit on the steps ends the search when the index list is empty. The cursor may then
    // rest on an object outside the list, so callers check IsInIndexList themselves.
    for (int i = 0; i < BT_RULE_OBJ_COUNT && !IsInIndexList(v); ++i)
        step();
    m_nCursorObj = v;
    return true;
}

namespace {

// A direction steps the cursor and the pointer follows it; otherwise the
// cursor follows the pointer.
void FollowInput(CBattle& b, DWORD dwInput)
{
    if (b.StepGridCursor(dwInput)) {
        // The pointer is moved onto the new cell because the next frame without a direction picks
        // the cell under it; otherwise the cursor would jump back.
        const D3DXVECTOR3 c(b.m_sCursorX, 0.0f, b.m_sCursorZ);
        D3DXVECTOR3 s;
        ProjectToScreen(&c, &s, nullptr);
        SetMousePos(static_cast<int>(s.x), static_cast<int>(s.y));
    } else {
        SHORT cell[2];
        b.PickCellAtMouse(cell);
        b.m_sCursorX = cell[0];
        b.m_sCursorZ = cell[1];
    }
}

bool CellChanged(const CBattle& b) { return b.m_sCursorX != b.m_sPrevCursorX || b.m_sCursorZ != b.m_sPrevCursorZ; }

// Stores the state that the next frame is compared with. It has to run after the change tests, or
// they would find no difference.
void KeepPrevious(CBattle& b)
{
    b.m_sPrevCursorX = b.m_sCursorX;
    b.m_sPrevCursorZ = b.m_sCursorZ;
    b.m_nPrevCursorObj = b.m_nCursorObj;
}

} // namespace

int CBattle::MoveCursorMove(DWORD dwInput)
{
    if (IsCancelPressed(dwInput))
        return -2;
    SBtObjWork* pActor = BtObj(m_nActor);
    FollowInput(*this, dwInput);
    // -1 marks a cell that can be confirmed and -11 a blocked one, which refuses the confirm
    // below.
    m_nCursorObj = IsCellBlocked(m_sCursorX, m_sCursorZ, m_nDistWork) ? -11 : -1;
    if (CellChanged(*this) && pActor)
        PreviewInit(pActor, BTC_MOVE, 0, false);
    if (IsConfirmPressed(dwInput))
        return m_nCursorObj == -1 ? 0 : -1;
    KeepPrevious(*this);
    return -1;
}

// Works like MoveCursorMove, but asks whether the actor fits at the place and also shows the
// action's area there. pActor must not be null.
int CBattle::MoveCursorFreeCell(SBtObjWork* pActor, DWORD dwInput)
{
    if (IsCancelPressed(dwInput))
        return -2;
    FollowInput(*this, dwInput);
    const D3DXVECTOR3 c(m_sCursorX, 0.0f, m_sCursorZ);
    m_nCursorObj = IsPlaceFree(pActor, &c, true) ? -1 : -11;
    if (CellChanged(*this)) {
        // The target cell is written before the area is marked and the preview built, so that both
        // can work from the new cell.
        pActor->sTargetX = m_sCursorX;
        pActor->sTargetZ = m_sCursorZ;
        MarkActionArea(pActor, m_nCursorObj, false);
        PreviewInit(pActor, pActor->wActType, pActor->wUseMagic, false);
    }
    if (IsConfirmPressed(dwInput))
        return m_nCursorObj != -11 ? 0 : -1;
    KeepPrevious(*this);
    return -1;
}

// Chooses an object by key or mouse; an attack may also name a free cell to move to. m_nCursorObj
// holds the object number, -1 for such a free cell or -11 for nothing usable, and becomes -10 when
// a free cell is confirmed.
int CBattle::MoveCursorObject(SBtObjWork* pActor, DWORD dwInput)
{
    const WORD wCommand = pActor->wActType;
    int nSideMode;
    if (wCommand == BTC_CHAIN) {
        nSideMode = 1;
    } else if (wCommand == BTC_ITEM) {
        const BYTE* it = GetItemData(pActor->wUseMagic);
        nSideMode = it && (it[2] & 0x10) ? 1 : 0;
    } else {
        const BYTE* rec = GetBattleMagicData(pActor, pActor->wUseMagic);
        nSideMode = (rec[2] & 0x10) ? 1 : (rec[2] & 0x80) ? 0 : 2;
    }
    const bool bAttack = wCommand == BTC_ATTACK;
    if (IsCancelPressed(dwInput))
        return -2;
    if (CursorNextObject(nSideMode, dwInput)) {
        // Puts the pointer on the chosen object's sprite, so that the mouse pick of the next frame
        // tends to find the same object.
        if (const SBtObjWork* o = BtObj(m_nCursorObj))
            SetMousePos(static_cast<int>(o->pDisp->vCentre.x), static_cast<int>(o->pDisp->vCentre.y));
    } else if (g_bMouseActive) {
        m_nCursorObj = PickObjectAtMouse();
        if (m_nCursorObj == -1) {
            SHORT cell[2];
            PickCellAtMouse(cell);
            m_sCursorX = cell[0];
            m_sCursorZ = cell[1];
        }
    }
    m_nHoverObj = IsInIndexList(m_nCursorObj) ? m_nCursorObj : -1;
    WORD wSaved[BT_TARGET_MAX];
    // The old targets are saved before the list is cleared, because their tint still has to be
    // taken off further down.
    std::memcpy(wSaved, pActor->wTarget, sizeof(wSaved));
    if (m_nCursorObj != m_nPrevCursorObj || CellChanged(*this)) {
        for (WORD& w : pActor->wTarget)
            w = BT_NONE;
        pActor->byTargetNum = 0;
    }
    // An unblocked cell stays valid for an attack. In other cases a missing object turns into -11
    // and the cell is moved off the grid.
    if (m_nCursorObj < 0 && !(bAttack && !IsCellBlocked(m_sCursorX, m_sCursorZ, m_nDistWork))) {
        m_nCursorObj = -11;
        m_sCursorX = m_sCursorZ = -1;
    }
    // Compares objects only. Going from one free cell to another keeps -1 in both frames, so the
    // preview is not rebuilt.
    const bool bChanged = m_nCursorObj != m_nPrevCursorObj;
    if (bChanged) {
        UndoPreview(BT_NONE);
        if (m_nCursorObj == -1) {
            if (bAttack)
                PreviewInit(pActor, BTC_MOVE, 0, false);
            else
                PreviewInit(pActor, wCommand, pActor->wUseMagic, wCommand == BTC_ARTS);
        } else if (IsInIndexList(m_nCursorObj)) {
            SBtObjWork* o = &g_BtObjWork[m_nCursorObj];
            WORD wCmd = wCommand, wMagic = pActor->wUseMagic;
            bool bMoveGoal = false;
            // An enemy out of reach is previewed as a move towards it, and the cursor cell shows
            // where that move would end. The command is changed in local copies, so the actor
            // still holds the attack.
            if (bAttack && !FindApproachCell(pActor, o, nullptr)) {
                wCmd = BTC_MOVE;
                wMagic = 0;
                ChooseMoveCellToward(pActor, o);
                m_sCursorX = static_cast<SHORT>(pActor->vGoal.x);
                m_sCursorZ = static_cast<SHORT>(pActor->vGoal.z);
                bMoveGoal = true;
            }
            MakeTargetList(pActor, m_nCursorObj, nullptr);
            PreviewInit(pActor, wCmd, wMagic, wCmd == BTC_ARTS);
            if (!bMoveGoal)
                m_sCursorX = m_sCursorZ = -1;
        }
        MarkActionArea(pActor, m_nCursorObj, false);
        // Old tints go first and new ones follow, so an object in both lists ends up tinted.
        if (m_nPrevCursorObj >= 0 && m_nPrevCursorObj < BT_RULE_OBJ_COUNT)
            for (WORD w : wSaved)
                SetObjectTint(w, 0);
        if (m_nCursorObj >= 0)
            TintMarked(pActor);
    }
    KeepPrevious(*this);
    if (!IsConfirmPressed(dwInput) || m_nCursorObj == -11)
        return -1;
    if (m_nCursorObj < 0) {
        if (bAttack && !IsCellBlocked(m_sCursorX, m_sCursorZ, m_nDistWork)) {
            // Tells the caller that the confirmed attack names the cursor cell and not an object.
            m_nCursorObj = -10;
            return 0;
        }
        return -1;
    }
    return IsInIndexList(m_nCursorObj) ? 0 : -1;
}

// Aims an action at a cell and rebuilds the target list, preview and tints when that cell changes.
// Area kind 13 is fixed to cell 8, 8 and kind 14 to the actor's own cell, whatever the input says.
int CBattle::MoveAreaCursor(SBtObjWork* pActor, DWORD dwInput)
{
    if (IsCancelPressed(dwInput))
        return -2;
    FollowInput(*this, dwInput);
    WORD wKind = 0;
    GetActionRange(pActor, &wKind, nullptr);
    // -12 is a cell within the action's list and -11 one outside it. The fixed kinds below replace
    // this with -1.
    m_nCursorObj = IsInCellList(m_sCursorX, m_sCursorZ) ? -12 : -11;
    if (wKind == 13) {
        m_sCursorX = m_sCursorZ = 8;
        m_nCursorObj = -1;
    } else if (wKind == 14) {
        m_sCursorX = static_cast<SHORT>(CellOf(DispPos(pActor)[0]));
        m_sCursorZ = static_cast<SHORT>(CellOf(DispPos(pActor)[2]));
        m_nCursorObj = -1;
    }
    pActor->sTargetX = m_sCursorX;
    pActor->sTargetZ = m_sCursorZ;
    // Tested after the fixed kinds have reset the cell, so moving the mouse does not trigger a
    // rebuild for them.
    if (CellChanged(*this)) {
        // Must come before MakeTargetList, which replaces the list of objects that carry the tint.
        ClearTint(pActor);
        const SHORT cell[2] = {m_sCursorX, m_sCursorZ};
        MakeTargetList(pActor, m_nCursorObj, cell);
        PreviewInit(pActor, pActor->wActType, pActor->wUseMagic, pActor->wActType == BTC_ARTS);
        MarkActionArea(pActor, m_nCursorObj, false);
        TintMarked(pActor);
    }
    m_nHoverObj = -1;
    const SHORT cell[2] = {m_sCursorX, m_sCursorZ};
    // The hovered object is the lowest numbered one present in the cell, or -1 for an empty cell.
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        if (IsPresent(&g_BtObjWork[n]) && CellUnder(&g_BtObjWork[n], cell)) {
            m_nHoverObj = n;
            break;
        }
    }
    KeepPrevious(*this);
    if (!IsConfirmPressed(dwInput))
        return -1;
    // Kind 13 can be confirmed without its cell being in the list. For the other kinds, 14
    // included, a cell outside the list keeps the mode running.
    return wKind == 13 || IsInCellList(m_sCursorX, m_sCursorZ) ? 0 : -1;
}
