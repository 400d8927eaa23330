// The formation page: the grid's keys, moves and swaps of starting cells,
// the walking order's swap with the party standing where it stood, the
// Z-Break registration and the windows' toggling.
#include "camp_screen_fixture.h"
#include "script/party.h"

namespace {

using testkit::CampFixture;

int Cell(int nChr) { return FormationCellOf(nChr); }

}  // namespace

TEST(FormationGrid, KeysStepOverTheSevenByFiveCells)
{
    struct Case {
        int cell;
        DWORD key;
        int to;
    } cases[] = {
        {0, KEY_UP, 27},   {6, KEY_UP, 33},   {10, KEY_UP, 3},    {28, KEY_DOWN, 1}, {34, KEY_DOWN, 7},
        {10, KEY_DOWN, 17}, {5, KEY_LEFT, 6}, {34, KEY_LEFT, 34}, {5, KEY_RIGHT, 4}, {0, KEY_RIGHT, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormationGridStep(c.cell, c.key, FORMATION_CELLS), c.to) << c.cell << " key " << c.key;
}

// Characters 0..3 stand on cells 15, 17, 1 and 33.
TEST_F(CampScreenTest, GridMovesOntoAnEmptyCellAndSwapsOntoAMember)
{
    struct Case {
        const char* what;
        int picked, cursor;
        std::vector<int> cells;  // of characters 0..3 afterwards
    } cases[] = {
        {"onto an empty cell", 15, 20, {20, 17, 1, 33}},
        {"onto a member: the two swap", 17, 1, {15, 1, 17, 33}},
        {"an empty cell picked moves nobody", 2, 20, {15, 17, 1, 33}},
        {"the same cell", 15, 15, {15, 17, 1, 33}},
        {"off the grid", 15, 35, {15, 17, 1, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pCamp->ResetState();
        ASSERT_EQ(FormationMemberAt(15), 0);
        g_FormationGrid.m_nCursor = c.cursor;
        FormationGrid_Move(c.picked);
        EXPECT_EQ((std::vector<int>{Cell(0), Cell(1), Cell(2), Cell(3)}), c.cells);
    }
    // A selection is the cursor's cell only when a member stands there.
    m_pCamp->ResetState();
    g_FormationGrid.m_nCursor = 17;
    EXPECT_EQ(g_FormationGrid.GetSelectedIndex(), 17);
    g_FormationGrid.m_nCursor = 18;
    EXPECT_EQ(g_FormationGrid.GetSelectedIndex(), -1);
}

// The party list swaps and every party actor stays where it stood; the
// slots that hold nobody after the rebuild (marked 0x80) do not.
TEST_F(CampScreenTest, WalkOrderSwapKeepsThePartyWhereItStood)
{
    SGameState& g = g_GameState;
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i) {
        g.m_FieldChr[i].m_vPos[0] = static_cast<float>(i);
        g.m_FieldChr[i].m_vPos[2] = static_cast<float>(10 + i);
    }
    g_WalkOrderMenu.m_nPicked = 1;
    WalkOrder_Swap(3);
    EXPECT_EQ(GetPartyMember(1), 3);
    EXPECT_EQ(GetPartyMember(3), 1);
    EXPECT_EQ(g_WalkOrderMenu.m_nPicked, -1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g.m_FieldChr[i].m_vPos[0], static_cast<float>(i)) << i;
        EXPECT_EQ(g.m_FieldChr[i].m_vPos[2], static_cast<float>(10 + i)) << i;
        EXPECT_EQ(g.m_FieldChr[i].m_wChrNo, static_cast<WORD>(GetPartyMember(i))) << "rebuilt for the new order";
    }
    EXPECT_TRUE(g.m_FieldChr[6].m_wKind & 0x80);
    EXPECT_NE(g.m_FieldChr[6].m_vPos[0], 6.0f) << "an unused slot takes its new place";
    EXPECT_EQ(GetPartyPresetMember(g.m_byPresetNo, 1), 3) << "stored as the preset";
    // Nothing picked: nothing changes.
    WalkOrder_Swap(0);
    EXPECT_EQ(GetPartyMember(0), 0);
}

TEST_F(CampScreenTest, ZBreakRegistersALearnedTechnique)
{
    ZBreakList_Open();
    ASSERT_TRUE(ChooseZCraft(0));
    EXPECT_EQ(g_ZCraftList.m_nItemCount, 2);
    EXPECT_EQ(g_ZCraftList.m_nIds[0], CampFixture::kZCraftB);
    EXPECT_EQ(g_ZCraftList.m_nIds[1], CampFixture::kZCraftA);
    EXPECT_EQ(g_MouseCursor.m_pConfineWindow, &g_ZCraftList);
    ZBreakList_Register(CampFixture::kZCraftB);
    EXPECT_EQ(g_GameState.m_wZBreak[0], CampFixture::kZCraftB);
    SetActiveSubmenu(nullptr);
    // A member without one is told so and nothing opens.
    Key(KEY_ENTER, 10);
    g_ZCraftList.Hide();
    EXPECT_FALSE(ChooseZCraft(1));
    EXPECT_FALSE(IsWindowListed(&g_ZCraftList));
    EXPECT_EQ(g_GameState.m_wZBreak[1], 0);
}

TEST_F(CampScreenTest, OpeningAnOpenSubWindowClosesIt)
{
    WalkOrder_Open();
    g_WalkOrderMenu.m_wState |= WINDOW_OPEN;
    WalkOrder_Open();
    EXPECT_TRUE(g_WalkOrderMenu.GetState() & WINDOW_CLOSING);
    EXPECT_EQ(g_WalkOrderMenu.m_fFadeLevel, 0.0f);
    EXPECT_EQ(g_WalkOrderMenu.m_nItemCount, GetBattleMemberCount());
}

// The walking order refuses while the story locks it; the other entries
// give the focus to their windows.
TEST_F(CampScreenTest, FormationMenuHandsTheFocusOn)
{
    g_GameState.m_dwFlags |= FORMATION_FLAG_WALK_LOCKED;
    const CWindow* pAfterLocked = nullptr;
    const CWindow* pAfterGrid = nullptr;
    Key(KEY_ENTER);  // the walking order: refused with a message
    Key(KEY_ENTER);  // the message
    Probe([&] { pAfterLocked = g_CampMenu.m_pCurrent; }, 10);
    Key(KEY_DOWN);
    Key(KEY_ENTER);  // the grid
    Probe([&] { pAfterGrid = g_CampMenu.m_pCurrent; }, 10);
    CancelOut(4);
    OpenCampMenu(CAMP_PAGE_FORMATION, true, 0);
    EXPECT_EQ(pAfterLocked, &g_FormationMenu);
    EXPECT_EQ(pAfterGrid, &g_FormationGrid);
    EXPECT_EQ(GetPartyMember(0), 0) << "nothing swapped";
}
