/*
 * Checks how keys and mouse move the battle grid cursor and how the outcome is coded. CursorScene
 * fixes the camera so that a cell falls on a known pixel, and records the previews the cursor code
 * asks for. The tests place objects and make the actor's distance table, then point the mouse or
 * pass a key, and read the cursor fields of g_Battle next to the return value. In the MoveCursor
 * calls -1 means still choosing, 0 confirmed and -2 cancelled.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "core/input.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "grid_scene.h"

namespace {

using gridtest::GridScene;
using testkit::BtMagic;

// The grid seen from straight above: world x to the right, world z up the
// screen, a cell 32 by 24 pixels, cell (8, 8) in the middle of the screen.
void TopDown(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = D3DVIEWPORT8{0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMatrixIdentity(view);
    D3DXMatrixIdentity(proj);
    // Row vectors are used, so clip x is 0.1 * x - 0.8, clip y is 0.1 * z - 0.8, and world y drops
    // out. Cell 8 gives 0, the middle; one cell is 0.1 of a half screen, 32 of 320 pixels across
    // and 24 of 240 down.
    proj->_11 = 0.1f;
    proj->_21 = 0.0f;
    proj->_22 = 0.0f;
    proj->_32 = 0.1f;
    proj->_33 = 0.0f;
    proj->_41 = -0.8f;
    proj->_42 = -0.8f;
    proj->_43 = 0.5f;
}

// Uses the game's own projection, so the scene's view hook must be set first. The cast drops the
// fraction: (0.2, -0.3) projects to 70.4, 439.2 and gives pixel (70, 439).
void PointAtCell(float x, float z)
{
    const D3DXVECTOR3 c(x, 0, z);
    D3DXVECTOR3 s;
    ProjectToScreen(&c, &s, nullptr);
    g_ptLastMouse = POINT{static_cast<LONG>(s.x), static_cast<LONG>(s.y)};
}

struct CursorScene : GridScene {
    std::vector<std::tuple<int, int, int, bool>> previews;
    // The hooks are plain function pointers and their lambdas cannot capture, so they reach the
    // scene through this pointer. Only one scene may be live at a time.
    static inline CursorScene* s_p = nullptr;
    explicit CursorScene(const std::vector<std::string>& rows = gridtest::kOpen) : GridScene(rows)
    {
        s_p = this;
        SetViewStateHook(TopDown);
        g_BtTurnHooks.pfnPreviewInit = [](int o, WORD c, WORD m, bool a) { s_p->previews.push_back({o, c, m, a}); };
        g_BtTurnHooks.pfnUndoPreview = [](int) {};
        g_Camera.SetYaw(0.0f);
        g_bMouseActive = true;
        CBattle& b = g_Battle;
        b.m_nCursorObj = b.m_nPrevCursorObj = -11;
        b.m_sCursorX = b.m_sCursorZ = b.m_sPrevCursorX = b.m_sPrevCursorZ = -1;
        b.m_nHoverObj = -1;
    }
    ~CursorScene()
    {
        SetViewStateHook(nullptr);
        g_Camera.SetYaw(0.0f);
        s_p = nullptr;
    }
};

TEST(GridCursor, DirectionCodeOfTheLowFourBits)
{
    // Bits 1, 2, 4 and 8 are up, down, right and left. Opposite bits cancel, and up or down wins
    // over a side: 5 (up, right) is up, while 7 (up, down, right) leaves right.
    const int want[16] = {BT_DIR_NONE,  BT_DIR_UP,   BT_DIR_DOWN,  BT_DIR_NONE, BT_DIR_RIGHT, BT_DIR_UP,
                          BT_DIR_DOWN,  BT_DIR_RIGHT, BT_DIR_LEFT, BT_DIR_UP,   BT_DIR_DOWN,  BT_DIR_LEFT,
                          BT_DIR_NONE,  BT_DIR_UP,   BT_DIR_DOWN,  BT_DIR_NONE};
    for (DWORD bits = 0; bits < 16; ++bits)
        EXPECT_EQ(GetCursorDirection(bits | 0x40), want[bits]) << bits;
    EXPECT_EQ(GetPadDirection(0x80000), 2);
    EXPECT_EQ(GetPadDirection(0x200000 | 0x40000), 1);
    EXPECT_EQ(GetPadDirection(0x10), 0);
}

TEST(GridCursor, StepsFollowTheCameraQuadrantAndWrap)
{
    CursorScene s;
    struct Case {
        float yaw;
        DWORD key;
        int x, z, wantX, wantZ;
    };
    // The step turns with the camera: up adds to z at 0 degrees and to x at 90. 44.9 and 315 still
    // count as 0, and 225 already counts as 270, so those quadrants include their lower edge.
    // Coordinates wrap within 0..16: 16 plus 1 is 0, 0 minus 1 is 16.
    const Case cases[] = {
        {0, KEY_UP, 5, 5, 5, 6},     {44.9f, KEY_UP, 5, 5, 5, 6},   {90, KEY_UP, 5, 5, 6, 5},
        {180, KEY_UP, 5, 5, 5, 4},   {270, KEY_UP, 5, 5, 4, 5},     {315, KEY_UP, 5, 5, 5, 6},
        {0, KEY_RIGHT, 16, 3, 0, 3}, {90, KEY_RIGHT, 5, 0, 5, 16},  {180, KEY_DOWN, 5, 16, 5, 0},
        {270, KEY_LEFT, 5, 5, 5, 4}, {225, KEY_DOWN, 16, 5, 0, 5},
    };
    for (const Case& c : cases) {
        g_Camera.SetYaw(c.yaw);
        g_Battle.m_sCursorX = static_cast<SHORT>(c.x);
        g_Battle.m_sCursorZ = static_cast<SHORT>(c.z);
        EXPECT_TRUE(g_Battle.StepGridCursor(c.key));
        EXPECT_EQ(g_Battle.m_sCursorX, c.wantX) << c.yaw << " " << c.key;
        EXPECT_EQ(g_Battle.m_sCursorZ, c.wantZ) << c.yaw << " " << c.key;
    }
    EXPECT_FALSE(g_Battle.StepGridCursor(KEY_UP | KEY_DOWN));
    // A cursor that left the grid comes back on the actor's cell.
    s.Put(0, BTF_PARTY, 3, 12);
    g_Battle.m_nActor = 0;
    g_Battle.m_sCursorX = g_Battle.m_sCursorZ = -1;
    EXPECT_TRUE(g_Battle.StepGridCursor(KEY_UP));
    EXPECT_EQ(g_Battle.m_sCursorX, 3);
    EXPECT_EQ(g_Battle.m_sCursorZ, 12);
}

TEST(GridCursor, PicksTheCellUnderThePointer)
{
    CursorScene s;
    SHORT cell[2];
    // Cells are centred on whole coordinates, so an offset of less than half a cell must still
    // pick the same cell.
    for (auto [x, z] : {std::pair{0, 0}, {8, 8}, {16, 3}, {2, 15}}) {
        PointAtCell(x + 0.2f, z - 0.3f);
        g_Battle.PickCellAtMouse(cell);
        EXPECT_EQ(cell[0], x);
        EXPECT_EQ(cell[1], z);
    }
    PointAtCell(18.0f, 3.0f);
    g_Battle.PickCellAtMouse(cell);
    EXPECT_EQ(cell[0], -1);
    EXPECT_EQ(cell[1], -1);
}

TEST(GridCursor, NextObjectStepsThroughCandidatesWithWrap)
{
    CursorScene s;
    SBtObjWork& a = s.Put(0, BTF_PARTY, 2, 2);
    g_Battle.ClearCandidates();
    g_Battle.m_pCandidate[0] = &s.Put(2, BTF_ENEMY, 4, 4);
    g_Battle.m_pCandidate[1] = &s.Put(14, BTF_ENEMY, 6, 4);
    g_Battle.m_sCandidateCount = 2;
    // The walk goes by place in the candidate list, not by object number, so 2 and 14 are
    // neighbours here.
    g_Battle.m_nCursorObj = 14;
    EXPECT_TRUE(g_Battle.CursorNextObject(1, KEY_LEFT));
    EXPECT_EQ(g_Battle.m_nCursorObj, 2);
    EXPECT_TRUE(g_Battle.CursorNextObject(1, KEY_DOWN));
    EXPECT_EQ(g_Battle.m_nCursorObj, 14);
    EXPECT_TRUE(g_Battle.CursorNextObject(1, KEY_UP));
    EXPECT_EQ(g_Battle.m_nCursorObj, 2);
    EXPECT_FALSE(g_Battle.CursorNextObject(1, KEY_UP | KEY_DOWN));
    (void)a;
}

// No candidates are listed, so the cell under the mouse decides. Without a key a valid cell only
// sets the cursor object to -1; Enter turns that into -10, an attack aimed at a cell instead of an
// object.
TEST(GridCursor, AttackOnAFreeReachableCellConfirmsWithMinusTen)
{
    std::vector<std::string> g = gridtest::kOpen;
    g[4][10] = '#';
    CursorScene s(g);
    s.fx.SetMagic({{0, BtMagic{.flags = 0x10, .area = 1, .reach = 1}}});
    SBtObjWork& a = s.Put(0, BTF_PARTY, 4, 4, 5);
    g_Battle.m_nActor = 0;
    MakeObjDistanceTable(&a, true, true, true);
    g_Battle.ClearCandidates();
    PointAtCell(6, 4);
    EXPECT_EQ(g_Battle.MoveCursorObject(&a, 0), -1);
    EXPECT_EQ(g_Battle.m_nCursorObj, -1);
    EXPECT_EQ(g_Battle.m_sCursorX, 6);
    EXPECT_EQ(g_Battle.MoveCursorObject(&a, KEY_ENTER), 0);
    EXPECT_EQ(g_Battle.m_nCursorObj, -10);
    // A blocked cell never confirms.
    PointAtCell(10, 4);
    EXPECT_EQ(g_Battle.MoveCursorObject(&a, KEY_ENTER), -1);
    EXPECT_EQ(g_Battle.m_nCursorObj, -11);
    EXPECT_EQ(g_Battle.m_sCursorX, -1);
    EXPECT_EQ(g_Battle.MoveCursorObject(&a, KEY_ESC), -2);
}

TEST(GridCursor, AnUnreachableCandidatePreviewsAMoveTowardIt)
{
    std::vector<std::string> g = gridtest::kOpen;
    // The wall fills column 10 from edge to edge, which cuts object 8 off from the actor.
    for (int z = 0; z < 17; ++z)
        g[z][10] = '#';
    CursorScene s(g);
    g_bMouseActive = false;
    s.fx.SetMagic({{0, BtMagic{.flags = 0x10, .area = 1, .reach = 1}}});
    SBtObjWork& a = s.Put(0, BTF_PARTY, 4, 4, 30);
    s.Put(8, BTF_ENEMY, 12, 6);
    s.Put(9, BTF_ENEMY, 7, 4);
    g_Battle.m_nActor = 0;
    MakeObjDistanceTable(&a, true, true, true);
    g_Battle.PickAutoTarget(&a, BTC_ATTACK, true);
    ASSERT_EQ(g_Battle.m_sCandidateCount, 2);
    g_Battle.m_nCursorObj = 7;
    EXPECT_EQ(g_Battle.MoveCursorObject(&a, KEY_LEFT), -1);
    ASSERT_EQ(g_Battle.m_nCursorObj, 8);
    ASSERT_FALSE(s.previews.empty());
    EXPECT_EQ(s.previews.back(), std::make_tuple(0, static_cast<int>(BTC_MOVE), 0, false));
    // (9, 6) is the last free cell before the wall in the enemy's row. The enemy stays the hovered
    // object and the one target, although the previewed command is a move.
    EXPECT_EQ(a.vGoal, D3DXVECTOR3(9, 0, 6));
    EXPECT_EQ(g_Battle.m_sCursorX, 9);
    EXPECT_EQ(g_Battle.m_sCursorZ, 6);
    EXPECT_EQ(g_Battle.m_nHoverObj, 8);
    EXPECT_EQ(a.byTargetNum, 1);
    // A reachable one previews the attack itself; the cursor has no cell.
    EXPECT_EQ(g_Battle.MoveCursorObject(&a, KEY_LEFT), -1);
    ASSERT_EQ(g_Battle.m_nCursorObj, 9);
    EXPECT_EQ(s.previews.back(), std::make_tuple(0, static_cast<int>(BTC_ATTACK), 0, false));
    EXPECT_EQ(g_Battle.m_sCursorX, -1);
    EXPECT_EQ(g_Battle.MoveCursorObject(&a, KEY_ENTER), 0);
}

TEST(GridCursor, MoveFreeCellAndAreaCursors)
{
    std::vector<std::string> g = gridtest::kOpen;
    g[5][5] = '#';
    CursorScene s(g);
    s.fx.SetMagic({{0, {}},
                   {60, BtMagic{.flags = 0x10, .area = 11, .reach = 3, .size = 1}},
                   {61, BtMagic{.flags = 0x10, .area = 13}}});
    SBtObjWork& a = s.Put(0, BTF_PARTY, 4, 4, 5);
    s.Put(8, BTF_ENEMY, 6, 4);
    g_Battle.m_nActor = 0;
    MakeObjDistanceTable(&a, true, true, true);
    // Move: a blocked cell is nothing valid, a free one confirms.
    PointAtCell(5, 5);
    // The return value -1 does not tell a bad cell from a choice still open; the cursor object
    // does, with -11 here and -1 over a free cell.
    EXPECT_EQ(g_Battle.MoveCursorMove(KEY_ENTER), -1);
    EXPECT_EQ(g_Battle.m_nCursorObj, -11);
    PointAtCell(4, 6);
    EXPECT_EQ(g_Battle.MoveCursorMove(0), -1);
    EXPECT_EQ(g_Battle.m_nCursorObj, -1);
    EXPECT_EQ(g_Battle.MoveCursorMove(KEY_ENTER), 0);
    EXPECT_EQ(s.previews.back(), std::make_tuple(0, static_cast<int>(BTC_MOVE), 0, false));
    // Free cell: the place must be free of objects.
    PointAtCell(6, 4);
    EXPECT_EQ(g_Battle.MoveCursorFreeCell(&a, KEY_ENTER), -1);
    PointAtCell(3, 7);
    EXPECT_EQ(g_Battle.MoveCursorFreeCell(&a, KEY_ENTER), 0);
    EXPECT_EQ(a.sTargetX, 3);
    EXPECT_EQ(a.sTargetZ, 7);
    // Area: only range cells confirm; the object on the cell hovers.
    a.wActType = BTC_CRAFT;
    a.wUseMagic = 60;
    // The cells in range are listed before the cursor runs. With reach 3 from (4, 4), cell (6, 4)
    // is in range and gives -12, while (12, 12) is not.
    g_Battle.ListActionCells(&a, BTC_CRAFT);
    PointAtCell(6, 4);
    EXPECT_EQ(g_Battle.MoveAreaCursor(&a, 0), -1);
    EXPECT_EQ(g_Battle.m_nCursorObj, -12);
    EXPECT_EQ(g_Battle.m_nHoverObj, 8);
    EXPECT_EQ(a.byTargetNum, 1);
    EXPECT_EQ(g_Battle.MoveAreaCursor(&a, KEY_ENTER), 0);
    PointAtCell(12, 12);
    EXPECT_EQ(g_Battle.MoveAreaCursor(&a, KEY_ENTER), -1);
    EXPECT_EQ(g_Battle.m_nCursorObj, -11);
    // The mouse still points at (12, 12), which was just refused. Area 13 ignores it and puts the
    // cursor on (8, 8), the middle of the 17 by 17 grid.
    a.wUseMagic = 61;
    EXPECT_EQ(g_Battle.MoveAreaCursor(&a, KEY_ENTER), 0);
    EXPECT_EQ(g_Battle.m_sCursorX, 8);
    EXPECT_EQ(g_Battle.m_sCursorZ, 8);
}

} // namespace
