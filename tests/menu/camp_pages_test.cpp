// The camp's pages: the party panel's member list, the status preview and
// its restored records, the equipment candidates and a removal through the
// page, the item actions and uses, and the crafts' order.
#include <cstring>
#include <set>

#include "camp_screen_fixture.h"
#include "script/chr_status.h"

namespace {

using testkit::CampFixture;

// Takes just the first m_nMemberCount bytes of the panel's array and widens them to int, so a
// whole list compares in one EXPECT_EQ and bytes past the count play no part.
std::vector<int> Members()
{
    return std::vector<int>(g_CampPartyPanel.m_byMembers, g_CampPartyPanel.m_byMembers + g_CampPartyPanel.m_nMemberCount);
}

}  // namespace

TEST_F(CampScreenTest, PanelListsThePartyThenTheReserves)
{
    // With 0x200 the extra characters go behind the party in the order 8, 14, 6, 7, and one
    // already listed is skipped: party {8, 6} skips 8, adds 14, skips 6 and adds 7, which gives
    // {8, 6, 14, 7}.
    struct Case {
        const char* what;
        // Goes into m_byCampMenu. Bit 0 empties the panel even with 0x200 set; 0x7E sets bits 1 to
        // 6 and the list stays whole.
        BYTE disable;
        DWORD flags2;
        std::vector<DWORD> party;
        std::vector<int> members;
    } cases[] = {
        {"the party's playable members", 0, 0, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"disable bit 0 lists nobody", 0x01, 0x200, {0, 1, 2, 3, 4}, {}},
        {"other disable bits change nothing", 0x7E, 0, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"characters above 18 are left out", 0, 0, {0, 20, 2}, {0, 2}},
        {"with 0x200: 8 and 14, then the available reserves", 0, 0x200, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 8, 14, 6, 7}},
        {"a member already listed is not listed again", 0, 0x200, {8, 6}, {8, 6, 14, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pCamp->ResetState();
        // Empties the party before the case fills its own slots, or a short party such as {8, 6}
        // could keep members of the reset state behind it.
        for (DWORD& d : g_GameState.m_dwParty)
            d = CHR_NONE;
        for (size_t i = 0; i < c.party.size(); ++i)
            g_GameState.m_dwParty[i] = c.party[i];
        g_GameState.m_byCampMenu = c.disable;
        g_GameState.m_dwFlags2 = c.flags2;
        g_CampPartyPanel.FillMembers();
        EXPECT_EQ(Members(), c.members);
    }
}

TEST_F(CampScreenTest, PanelKeepsItsMemberUnlessTheListChanged)
{
    CPartyPanel& p = g_CampPartyPanel;
    // -1 can't be a real member count, so the first Open can't take the list for one it has
    // already seen in an earlier test.
    p.m_nLastCount = -1;
    p.Open(PANEL_CHOOSE_ANY, false);
    p.m_nRemembered = 3;
    p.Open(PANEL_CHOOSE_ANY, false);
    EXPECT_EQ(p.GetCursorChr(), 3) << "the same list finds the member again";
    // The flag changes the member list, so the remembered character no longer decides the row.
    // m_nTop + m_nCursor is the index in the whole list: the scroll offset plus the row in view.
    g_GameState.m_dwFlags2 = PANEL_FLAG2_RESERVES;
    p.Open(PANEL_CHOOSE_ANY, false);
    EXPECT_EQ(p.m_nTop + p.m_nCursor, 0) << "a changed list starts at its first member";
    // In party-only mode a reserve is refused.
    p.m_nRemembered = 6;
    // The list is the same as at the last Open, so the panel goes to the remembered character 6, a
    // reserve.
    p.Open(PANEL_CHOOSE_PARTY, false);
    // No frames run in this test, so the window is put by hand into the open state without a glide
    // before Input is called directly.
    p.m_wState = static_cast<WORD>((p.m_wState | WINDOW_OPEN) & ~WINDOW_GLIDE);
    int x, y;
    // Input gets back-buffer coordinates. The pointer is put inside the cursor's own row, so that
    // it doesn't point at another member than the key does.
    VirtualToBackBuffer(PANEL_X + 20, PANEL_Y + PANEL_ROW_HEIGHT * p.m_nCursor + 10, &x, &y);
    // Without character 6 under the cursor the refusal below would prove nothing about reserves.
    ASSERT_EQ(p.GetChr(p.m_nTop + p.m_nCursor), 6);
    EXPECT_EQ(p.Input(KEY_ENTER, x, y), MENU_DISABLED);
    // Nothing but the mode changes: the same key, place and member now give the list index, so the
    // refusal came from the mode.
    p.m_nMode = PANEL_CHOOSE_ANY;
    EXPECT_EQ(p.Input(KEY_ENTER, x, y), p.m_nTop + p.m_nCursor);
}

// The three records (as the party sees them, plain, with the candidate)
// give the colours; the game state is left byte for byte as it was.
TEST_F(CampScreenTest, StatusPreviewColoursAndRestoresEveryRecord)
{
    RecalcAllChrStatus();
    struct Case {
        const char* what;
        // A slot and item of -1 mean no candidate, while item 0 is a candidate that empties the
        // slot. A remote of 255 means that nobody gives the remote bonus.
        int chr, mode, slot, item, remote;
        // The remote bonus alone has its own colours and no arrow; a candidate on top of it brings
        // back the plain up colour with its arrow.
        int row, color, arrow;
    } cases[] = {
        {"no candidate", 0, STATUS_MODE_EQUIP, -1, -1, 255, SROW_STR, STATUS_COLOR_PLAIN, 0},
        {"a stronger weapon", 0, STATUS_MODE_EQUIP, 0, CampFixture::kBlade, 255, SROW_STR, STATUS_COLOR_UP, STATUS_ICON_UP},
        {"the ring taken off", 0, STATUS_MODE_EQUIP, 3, 0, 255, SROW_ATS, STATUS_COLOR_DOWN, STATUS_ICON_DOWN},
        {"armour raises DEF", 1, STATUS_MODE_EQUIP, 1, CampFixture::kMail, 255, SROW_DEF, STATUS_COLOR_UP, STATUS_ICON_UP},
        {"the remote ability raises ATS", 1, STATUS_MODE_EQUIP, -1, -1, 3, SROW_ATS, STATUS_COLOR_BONUS_UP, 0},
        {"the remote ability lowers DEF", 1, STATUS_MODE_EQUIP, -1, -1, 3, SROW_DEF, STATUS_COLOR_BONUS_DOWN, 0},
        {"a candidate over the remote bonus", 1, STATUS_MODE_EQUIP, 1, CampFixture::kMail, 3, SROW_DEF,
         STATUS_COLOR_UP, STATUS_ICON_UP},
    };
    InstallCampMenuHooks();
    auto before = std::make_unique<SGameState>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_GameState.m_byRemoteChr = static_cast<BYTE>(c.remote);
        // Must come after the remote character is set and before the copy is taken, so that a
        // later difference can only come from ComputeStatusView.
        RecalcAllChrStatus();
        // A raw copy takes the padding bytes along, which the memcmp below also compares; a plain
        // assignment need not keep them.
        std::memcpy(static_cast<void*>(before.get()), &g_GameState, sizeof(SGameState));
        SStatusView v;
        ComputeStatusView(c.chr, c.mode, c.slot, c.item, &v);
        ASSERT_TRUE(v.bValid);
        EXPECT_EQ(v.nColor[c.row], c.color);
        EXPECT_EQ(v.nArrow[c.row], c.arrow);
        EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0) << "restored byte for byte";
    }
    SStatusView v;
    ComputeStatusView(25, STATUS_MODE_EQUIP, -1, -1, &v);
    EXPECT_FALSE(v.bValid) << "no such member";
    // The last case left 3 here; the NEXT checks below run without a remote character.
    g_GameState.m_byRemoteChr = CHR_NONE;
    ComputeStatusView(0, STATUS_MODE_STATUS, -1, -1, &v);
    // NEXT is a distance, not a total: the experience CalcLevelExp gives for level 11, less 500.
    EXPECT_EQ(v.nNext, static_cast<int>(CalcLevelExp(11)) - 500);
    g_GameState.m_ChrStatus[0].m_wLevel = STATUS_LEVEL_NO_NEXT;
    ComputeStatusView(0, STATUS_MODE_STATUS, -1, -1, &v);
    EXPECT_EQ(v.nNext, -1) << "no NEXT from level 150";
}

TEST_F(CampScreenTest, CandidatesOfASlotKind)
{
    // The order counts, since whole vectors are compared. Each list begins with 0, the row that
    // takes the item off.
    struct Case {
        int chr, slot;
        std::vector<int> items;
    } cases[] = {
        {0, 0, {0, CampFixture::kSword}},                     // the blade is for character 1
        {1, 0, {0, CampFixture::kSword, CampFixture::kBlade}},
        {0, 1, {0, CampFixture::kMail}},
        {0, 2, {0, CampFixture::kBoots}},
        {0, 3, {0, CampFixture::kRing, CampFixture::kAmulet}},
        {0, 4, {0, CampFixture::kRing, CampFixture::kAmulet}},  // both accessory slots
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // The fill works from the kind, not the slot, which is why slots 3 and 4 offer the same
        // accessories. It returns the number of rows, and the ids past that number are not
        // compared.
        const int n = EquipCandidates_Fill(c.chr, EquipSlotKind(c.slot));
        EXPECT_EQ(std::vector<int>(g_EquipCandidates.m_nItemIds, g_EquipCandidates.m_nItemIds + n), c.items);
    }
}

// Through the page: the panel's member, the ring's slot, the first row.
TEST_F(CampScreenTest, TheFirstCandidateRowTakesTheItemOff)
{
    // The test needs the ring worn at the start; otherwise an empty slot at the end would say
    // nothing.
    ASSERT_EQ(GetEquip(0, 3), CampFixture::kRing);
    const int nRings = m_pCamp->ItemCount(CampFixture::kRing);
    // Key only queues steps. They are played one a frame once OpenCampMenu runs, so the whole
    // script must be in place before that call.
    Key(KEY_ENTER, 40);  // character 0 on the panel
    for (int i = 0; i < 3; ++i)
        Key(KEY_DOWN, 20);  // slot 3
    Key(KEY_ENTER, 20);     // the candidates
    Key(KEY_ENTER, 40);     // row 0
    // Without the cancels the menu would go on reading an empty script until StepInput throws.
    CancelOut(5);
    OpenCampMenu(CAMP_PAGE_EQUIP, true, 0);
    EXPECT_EQ(GetEquip(0, 3), 0);
    EXPECT_EQ(m_pCamp->ItemCount(CampFixture::kRing), nRings + 1);
}

TEST_F(CampScreenTest, ItemActionsFollowTheFlags)
{
    struct Case {
        int item;
        bool use, discard;
    } cases[] = {{CampFixture::kPotion, true, true},
                 {CampFixture::kSnack, false, true},
                 {CampFixture::kRelic, false, false},
                 {CampFixture::kKeyItem, true, false}};
    for (const Case& c : cases) {
        bool bUse = false, bDiscard = false;
        GetItemActions(c.item, &bUse, &bDiscard);
        EXPECT_EQ(bUse, c.use) << c.item;
        EXPECT_EQ(bDiscard, c.discard) << c.item;
    }
    // The camp's list enables a row the camp can use or discard.
    const std::set<int> enabled = {CampFixture::kPotion, CampFixture::kSnack, CampFixture::kKeyItem,
                                   CampFixture::kKeyTarget, CampFixture::kQuartz};
    g_CampItemList.m_nTab = 0;
    CampItemList_Fill();
    // Asserted first because a short list would let the loop below pass with rows unchecked.
    ASSERT_EQ(g_CampItemList.m_nItemCount, 12);
    for (int i = 0; i < g_CampItemList.m_nItemCount; ++i) {
        const int id = g_CampItemList.m_nIds[i];
        // Either action is enough: the snack can't be used but can be discarded, so its row is
        // enabled, while the relic allows neither and stays disabled.
        EXPECT_EQ(g_CampItemList.m_dwEnables[i] != 0, enabled.count(id) == 1) << id;
    }
    // A tab lists its kinds only.
    g_CampItemList.m_nTab = 2;
    CampItemList_Fill();
    EXPECT_EQ(std::vector<int>(g_CampItemList.m_nIds, g_CampItemList.m_nIds + g_CampItemList.m_nItemCount),
              (std::vector<int>{CampFixture::kMail, CampFixture::kBoots, CampFixture::kRing, CampFixture::kAmulet}));
}

// Using and discarding from the items page: the potion on a hurt member,
// the snack thrown away, a key item used at once without the menu, a key
// item that needs a member.
TEST_F(CampScreenTest, ItemsAreUsedOrDiscardedFromTheList)
{
    // The row itself is chosen by an ENTER sent before these keys. For the snack the next ENTER
    // picks the discard and opens a question that starts on "no": UP and ENTER confirm it, ENTER
    // alone declines.
    struct Case {
        const char* what;
        int item;
        std::vector<DWORD> keys;  // after the row is chosen
        std::function<void()> check;
    } cases[] = {
        {"the potion on member 0", CampFixture::kPotion, {KEY_ENTER, KEY_ENTER},
         [this] {
             // The member starts at 10 HP, so the potion restored 50.
             EXPECT_EQ(g_GameState.m_ChrStatus[0].m_nHP, 60);
             EXPECT_EQ(m_pCamp->ItemCount(CampFixture::kPotion), 4);
         }},
        {"the snack discarded", CampFixture::kSnack, {KEY_ENTER, KEY_UP, KEY_ENTER},
         [this] { EXPECT_EQ(m_pCamp->ItemCount(CampFixture::kSnack), 1); }},
        {"the discard answered no", CampFixture::kSnack, {KEY_ENTER, KEY_ENTER, KEY_ESC},
         [this] { EXPECT_EQ(m_pCamp->ItemCount(CampFixture::kSnack), 2); }},
        {"a key item at once", CampFixture::kKeyItem, {},
         [] { EXPECT_EQ(g_GameState.m_dwLastItem, static_cast<DWORD>(CampFixture::kKeyItem)); }},
        {"a key item on a member", CampFixture::kKeyTarget, {KEY_ENTER},
         [] { EXPECT_EQ(g_GameState.m_dwLastItem, static_cast<DWORD>(CampFixture::kKeyTarget)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pCamp->ResetState();
        g_GameState.m_ChrStatus[0].m_nHP = 10;
        RecalcAllChrStatus();
        // Written again after the recalculation, so that the member surely enters the menu with 10
        // HP, on which the expected 60 depends.
        g_GameState.m_ChrStatus[0].m_nHP = 10;
        // Drops steps the last case didn't use, such as cancels queued beyond the closing of the
        // camp, which would otherwise be played into this one.
        m_Steps.clear();
        g_CampItemList.m_nTab = 0;
        g_CampItemList.m_nTop = 0;
        // The row is looked up here and used by the page, so the items must be in the page's order
        // or the cursor would stand on another item.
        SortItems();  // as the page does
        CampItemList_Fill();
        int nRow = 0;
        // Relies on the item being listed: a case must name one that the reset state holds.
        while (g_CampItemList.m_nIds[nRow] != c.item)
            ++nRow;
        g_CampItemList.m_nCursor = nRow;
        Key(KEY_ENTER, 60);
        for (DWORD k : c.keys)
            Key(k, 40);
        CancelOut(4);
        OpenCampMenu(CAMP_PAGE_ITEM, true, 0);
        // Runs after the menu has returned, when the queued keys have had their effect.
        c.check();
    }
}

TEST_F(CampScreenTest, CraftsSortByKeyThenLearnLevel)
{
    CraftsWindow_Fill(0);
    // Takes six slots to cover the end of the list too: four crafts leave the last two at 0.
    const std::vector<int> crafts(g_CraftsWindow.m_wCrafts, g_CraftsWindow.m_wCrafts + 6);
    EXPECT_EQ(crafts, (std::vector<int>{CampFixture::kCraftC, CampFixture::kCraftB, CampFixture::kCraftD,
                                        CampFixture::kCraftA, 0, 0}));
    const std::vector<int> z(g_CraftsWindow.m_wZCrafts, g_CraftsWindow.m_wZCrafts + 3);
    EXPECT_EQ(z, (std::vector<int>{CampFixture::kZCraftB, CampFixture::kZCraftA, 0}));
    struct Case {
        // 999 comes back for craft D of character 0 and craft A of character 1, and also for the
        // character numbers 40 and -1, so those numbers must not be used as an index.
        int chr, craft, level;
    } cases[] = {{0, CampFixture::kCraftB, 20}, {0, CampFixture::kCraftC, 5}, {0, CampFixture::kCraftD, 999},
                 {1, CampFixture::kCraftA, 999}, {40, CampFixture::kCraftA, 999}, {-1, CampFixture::kCraftA, 999}};
    for (const Case& c : cases)
        EXPECT_EQ(GetCraftLearnLevel(c.chr, c.craft), c.level) << c.chr << " " << c.craft;
}
