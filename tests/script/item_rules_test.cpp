/*
 * Exercises the rules for counters, inventory slots, worn equipment and quartz against a small
 * item table written for the purpose. Each test starts from a cleared g_GameState with characters
 * 0 and 1 in the party, fills slots through Hold or directly, calls the rules and reads the result
 * back from the same record. Steps inside a test build on each other, so their order matters.
 * Sounds and messages gather in a recorder that a test clears between steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/script_tables.h"

using namespace scripttest;

namespace {

constexpr int kSword = 1;      // weapon of character 0, price 3
constexpr int kCoat = 2;       // clothes, anyone, price 400
constexpr int kTonic = 10;     // usable
constexpr int kScenery = 20;   // kind 0: cannot be held
constexpr int kNoStack = 21;   // stack limit 0
constexpr int kBoots = 30;     // shoes, class 14
constexpr int kUnique = 40;    // weapon, stack limit 1
// Quartz ids lead to element records by id - 600: 605 reads record 5 and 608 reads record 8. The
// first word of the record is the element less one, so word 1 means element 2.
constexpr int kQuartzA = 605;  // family 5, needs slot level 2, element record 5
constexpr int kQuartzB = 606;  // family 5, level 1
constexpr int kQuartzC = 607;  // no family, level 1, element 2 (record word 1)
constexpr int kQuartzD = 608;  // no family, level 1, element 1

// Holds the tables and the notice recorder for one test and gives it an inventory that can be
// written and read as id and count pairs.
class ItemRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each row is id, kind, stack limit, class and price, followed by pairs of offset and
        // value for single bytes and then for words. For a quartz, byte 6 is the family and byte 9
        // the slot level it needs; word 14 of the sword is the 5 it adds to STR.
        tables.Items({
            {kSword, 1, 99, 1, 3, {}, {{14, 5}}},
            {kCoat, 10, 99, 0, 400, {}, {{16, 4}}},
            {kTonic, 14, 99},
            {kScenery, 0, 99},
            {kNoStack, 5, 0},
            {kBoots, 13, 99, 14},
            {kUnique, 1, 1},
            {kQuartzA, ITEM_KIND_QUARTZ, 99, 0, 0, {{6, 5}, {9, 2}}},
            {kQuartzB, ITEM_KIND_QUARTZ, 99, 0, 0, {{6, 5}, {9, 1}}},
            {kQuartzC, ITEM_KIND_QUARTZ, 99, 0, 0, {{9, 1}}},
            {kQuartzD, ITEM_KIND_QUARTZ, 99, 0, 0, {{9, 1}}},
        });
        tables.Quartz({{5, {0, {}}}, {6, {3, {}}}, {7, {1, {}}}, {8, {0, {}}}});
        // Equipment-device trees: character 0's slot 3 takes element 2 only.
        Rec tree(GEC_RECORD_SIZE, 0);
        // Byte 3 stands for slot 3 and holds the one element it takes. The other bytes stay 0,
        // which leaves those slots open to any element.
        PutB(tree, 3, 2);
        tables.Set(T_GEC, EndedTable({tree}));
        tables.Set(T_STATUS, StatusTable());
        tables.Set(T_SLTGET, SltGetTable());
        // Comes before the loop, since clearing afterwards would wipe the empty weapons and slot
        // levels set there.
        ClearGameState({0, 1});
        // A bare weapon slot holds ITEM_EMPTY_WEAPON and not 0, and at slot level 1 a quartz that
        // needs level 1 fits while kQuartzA does not.
        for (int c = 0; c < CHR_COUNT; ++c) {
            g_GameState.m_wEquip[c][0] = ITEM_EMPTY_WEAPON;
            for (SQuartzSlot& q : g_GameState.m_Quartz[c])
                q.m_wLevel = 1;
        }
    }
    // Writes from slot 0 upwards and leaves later slots as they are, so a second call in the same
    // test replaces only as many slots as it is given.
    void Hold(std::vector<std::pair<int, int>> items)
    {
        for (size_t i = 0; i < items.size(); ++i)
            g_GameState.m_Items[i] = SItemSlot{static_cast<WORD>(items[i].first), static_cast<WORD>(items[i].second)};
    }
    // Lists the filled slots in order and skips id 0, so a gap between items does not show in the
    // result.
    std::vector<std::pair<int, int>> Held() const
    {
        std::vector<std::pair<int, int>> v;
        for (const SItemSlot& s : g_GameState.m_Items)
            if (s.m_wId)
                v.push_back({s.m_wId, s.m_wCount});
        return v;
    }

    TableSet tables;
    // Sounds and messages pile up until Clear, which is why the tests empty it before each step
    // they check.
    NoticeRecorder notices;
};

} // namespace

TEST_F(ItemRulesTest, CountersCapAndFloor)
{
    // The return value is the sum before the cap: 99999998 + 5 gives 100000003, while the stored
    // money stops at 99999999.
    g_GameState.m_dwMoney = 99999998;
    EXPECT_EQ(AddMoney(5), 100000003);
    EXPECT_EQ(g_GameState.m_dwMoney, 99999999u);
    // Taking more than is there ends at 0; plain unsigned subtraction would wrap round to a huge
    // amount.
    SubMoney(100000000);
    EXPECT_EQ(g_GameState.m_dwMoney, 0u);
    EXPECT_EQ(AddMedal(1000005), 1000005);
    EXPECT_EQ(g_GameState.m_dwMedals, 999999u);
    SubMedal(5);
    EXPECT_EQ(g_GameState.m_dwMedals, 999994u);
    AddPoints(123);
    SubPoints(200);
    EXPECT_EQ(g_GameState.m_dwPoints, 0u);
    EXPECT_EQ(AddKiral(3, 10005), 10005);
    EXPECT_EQ(g_GameState.m_dwKiral[3], 9999u);
    // KIRAL_ALL raises every element at once, and element 3, already at its cap of 9999, stays
    // there. With an element number the same call raises that one alone, so element 1 goes from 7
    // to 8.
    AddKiralAll(KIRAL_ALL, 7);
    EXPECT_EQ(g_GameState.m_dwKiral[0], 7u);
    EXPECT_EQ(g_GameState.m_dwKiral[3], 9999u);
    AddKiralAll(1, 1);
    EXPECT_EQ(g_GameState.m_dwKiral[1], 8u);
    SubKiral(1, 100);
    EXPECT_EQ(g_GameState.m_dwKiral[1], 0u);
    // Elements outside 0..6 touch nothing (the field after the counters
    // is the scene angle).
    EXPECT_EQ(AddKiral(7, 5), 0);
    SubKiral(-1, 5);
    EXPECT_EQ(g_GameState.m_sSceneAngle, 0);
}

TEST_F(ItemRulesTest, AddItemResultsAroundTheStackLimit)
{
    Hold({{kCoat, 98}});
    // The rows run in order on one inventory. A result of 0 means nothing was added, 1 that all of
    // it fitted below the limit, and 2 that the stack now stands at its limit. Tonic goes 5, then
    // 5 + 200 = 205 cut to 99.
    struct Case {
        int id, n, result;
    } cases[] = {
        {kCoat, 1, 2},      // reaches the limit exactly
        {kCoat, 1, 0},      // already at the limit
        {kTonic, 5, 1},     // a free slot
        {kTonic, 200, 2},   // capped
        {0, 1, 0},
        {kScenery, 1, 0},   // kind 0
        {kNoStack, 1, 0},   // limit 0
        {kSword, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddItem(c.id, c.n), c.result) << c.id << " x " << c.n;
    EXPECT_EQ(Held(), (std::vector<std::pair<int, int>>{{kCoat, 99}, {kTonic, 99}}));
    // The refused calls after the tonic leave the last item alone.
    EXPECT_EQ(g_GameState.m_dwLastItem, static_cast<DWORD>(kTonic));

    // A full inventory takes no new id.
    for (SItemSlot& s : g_GameState.m_Items)
        s = SItemSlot{kTonic, 1};
    // Every slot holds tonic, so there is no sword stack to add to and no free slot to open.
    EXPECT_EQ(AddItem(kSword, 1), 0);
}

TEST_F(ItemRulesTest, TakingTheLastMovesLaterSlotsDown)
{
    Hold({{kSword, 2}, {kCoat, 3}, {kTonic, 4}});
    // A request for more than the slot holds is refused whole; the 2 swords stay for the next two
    // calls.
    EXPECT_EQ(TakeFromSlot(0, 3), 0);  // more than held
    EXPECT_EQ(TakeFromSlot(0, 1), 1);
    // Empties the slot, after which coat and tonic each move down by one.
    EXPECT_EQ(TakeFromSlot(0, 1), 1);
    EXPECT_EQ(Held(), (std::vector<std::pair<int, int>>{{kCoat, 3}, {kTonic, 4}}));
    // The slot left over at the end is zeroed, or the tonic would appear twice.
    EXPECT_EQ(g_GameState.m_Items[2].m_wId, 0);
    EXPECT_EQ(CountItemSlots(), 2);
    // Searching for id 0 finds the first free slot, here the one just vacated.
    EXPECT_EQ(FindItemSlot(0), 2);
    EXPECT_EQ(TakeFromSlot(ITEM_SLOT_COUNT, 1), 0);
    // The last slot can go too.
    g_GameState.m_Items[ITEM_SLOT_COUNT - 1] = SItemSlot{kBoots, 1};
    // Nothing follows the last slot, so the move down has no neighbour to copy from and must still
    // zero it.
    EXPECT_EQ(TakeFromSlot(ITEM_SLOT_COUNT - 1, 1), 1);
    EXPECT_EQ(g_GameState.m_Items[ITEM_SLOT_COUNT - 1].m_wId, 0);
}

TEST_F(ItemRulesTest, RemovingFallsBackToWornItemsOnlyWhenEnoughAreWorn)
{
    // Nothing is held in the inventory here, so all that is counted or taken comes from what is
    // worn. The boots sit in slot 2 and not in their own slot 3, because the search goes by id in
    // any slot.
    g_GameState.m_wEquip[1][0] = kSword;
    g_GameState.m_wEquip[0][2] = kBoots;
    // The flag adds worn items to the count.
    EXPECT_EQ(GetItemCount(kSword, true), 1);
    EXPECT_EQ(GetItemCount(kSword, false), 0);
    EXPECT_EQ(RemoveItem(kSword, 1), 1);
    // An emptied weapon slot gets the empty weapon, while the boots' slot further down goes to 0.
    EXPECT_EQ(g_GameState.m_wEquip[1][0], ITEM_EMPTY_WEAPON);
    EXPECT_EQ(g_GameState.m_dwLastItem, static_cast<DWORD>(kSword));
    // Two asked, one worn: nothing is taken.
    EXPECT_EQ(RemoveEquippedItem(kBoots, 2), -1);
    EXPECT_EQ(RemoveItem(kBoots, 2), 0);
    EXPECT_EQ(g_GameState.m_wEquip[0][2], kBoots);
    EXPECT_EQ(RemoveEquippedItem(kBoots, 1), 0);
    EXPECT_EQ(g_GameState.m_wEquip[0][2], 0);
    // Not in the party: not counted, not taken.
    g_GameState.m_wEquip[5][1] = kCoat;
    EXPECT_EQ(GetItemCount(kCoat, true), 0);
    EXPECT_EQ(RemoveItem(kCoat, 1), 0);
}

TEST_F(ItemRulesTest, CountsRoomAndPrices)
{
    Hold({{kCoat, 90}});
    g_GameState.m_wEquip[0][1] = kCoat;
    g_GameState.m_Quartz[1][3].m_wQuartz = kQuartzC;
    // 90 held and 1 worn make 91, and worn ones use up room too: 99 - 91 leaves 8.
    EXPECT_EQ(GetItemCount(kCoat, true), 91);
    EXPECT_EQ(GetItemRoom(kCoat), 8);
    EXPECT_EQ(GetItemCount(kQuartzC, true), 1);
    EXPECT_EQ(GetItemSellPrice(kSword, 10), 10u);   // a quarter of 3 counts as 1
    // A quarter of 400 is 100 each. The lowest price of 1 applies to each piece, so four items
    // worth 0 still sell for 4.
    EXPECT_EQ(GetItemSellPrice(kCoat, 2), 200u);
    EXPECT_EQ(CalcSellValue(0, 4), 4u);
    EXPECT_EQ(GetItemPrice(kCoat), 400u);
}

TEST_F(ItemRulesTest, EquipTableAndSlots)
{
    // Who may wear each class, as character lists.
    const std::vector<std::vector<int>> wearers = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {0}, {1}, {2}, {3, 10}, {4, 13}, {5, 12}, {6}, {7},
        {8}, {9, 11}, {14}, {15}, {9}, {1, 3, 5, 7, 8, 11, 12}, {0, 2, 4, 6, 9, 10, 13, 14, 15}, {3, 6, 10},
        {9, 14, 15}, {9},
    };
    std::vector<Item> items;
    // Ids are 100 plus the class, running two past the last list so that classes 19 and 20 test
    // the unlisted case.
    for (int cls = 0; cls <= 20; ++cls)
        items.push_back({100 + cls, 1, 99, cls});
    // Class 3 would allow character 2 alone; the kind of 0 is what lets character 0 wear it below.
    items.push_back({200, 0, 99, 3});
    tables.Items(items);
    for (int cls = 0; cls <= 20; ++cls) {
        for (int c = 0; c < 20; ++c) {
            // Characters from 16 and classes from 19 may wear anything. Settling those first also
            // keeps the lookup in wearers inside its 19 lists.
            bool bExpected = c >= 16 || cls >= 19;
            if (!bExpected)
                bExpected = std::find(wearers[cls].begin(), wearers[cls].end(), c) != wearers[cls].end();
            EXPECT_EQ(CanChrEquip(c, 100 + cls), bExpected) << "class " << cls << " character " << c;
        }
    }
    EXPECT_TRUE(CanChrEquip(0, 200));  // kind 0: anyone

    // 255 is the answer for a kind that has no equipment slot.
    struct Slot {
        int kind, slot;
    } slots[] = {{10, 1}, {12, 2}, {13, 3}, {1, 0}, {9, 0}, {11, 0}, {26, 0}, {28, 0}, {30, 0}, {31, 0},
                 {0, 255}, {14, 255}, {18, 255}, {27, 255}};
    items.clear();
    for (const Slot& s : slots)
        items.push_back({300 + s.kind, s.kind});
    tables.Items(items);
    for (const Slot& s : slots)
        EXPECT_EQ(GetEquipSlot(300 + s.kind), s.slot) << s.kind;
    EXPECT_EQ(GetEquipSlot(0), 255);
    // A character or slot past the table reads as 0, which differs from the empty weapon of a bare
    // weapon slot.
    EXPECT_EQ(GetEquip(32, 0), 0);
    EXPECT_EQ(GetEquip(0, 5), 0);
    EXPECT_EQ(GetEquip(0, 0), ITEM_EMPTY_WEAPON);
}

TEST_F(ItemRulesTest, SortOrdersByKindThenTheKindsKeyThenId)
{
    // Kind order 9, 28, 1, ..., unlisted kinds last; each kind's key.
    std::vector<Item> items = {
        {500, 21, 99, 0, 0, {{5, 2}, {6, 1}}},  // kind 21: byte 5, then byte 6
        {501, 21, 99, 0, 0, {{5, 1}, {6, 9}}},
        {502, 19, 99, 0, 0, {{6, 1}}, {{14, 10}}},  // kind 19: word 14 descending
        {503, 19, 99, 0, 0, {{6, 0}}, {{14, 50}}},
        {504, 14, 99, 0, 0, {}, {{28, 3}}},  // kind 14: word 28
        {505, 14, 99, 0, 0, {}, {{28, 1}}},
        {506, 13, 99, 0, 0, {{9, 4}}},  // kind 13: byte 9
        {507, 13, 99, 0, 0, {{9, 2}}},
        {508, 15, 99, 0, 0, {{6, 7}}},  // kind 15: byte 6
        {509, 15, 99, 0, 0, {{6, 3}}},
        {510, 1, 99, 0, 0, {{7, 9}}},  // kind 1: byte 7
        {511, 1, 99, 0, 0, {{7, 2}}},
        {512, 9, 99},
        {513, 27, 99},  // unlisted
        {514, 1, 99, 0, 0, {{7, 2}}},  // equal key: by id
        {605, 18, 99, 0, 0, {{6, 2}}},  // quartz: element record (word 0), then byte 6
        {606, 18, 99, 0, 0, {{6, 1}}},
        {607, 18, 99, 0, 0, {{6, 0}}},
        {608, 18, 99, 0, 0, {{6, 5}}},
    };
    tables.Items(items);
    // Element records decide first: 608 has 0, 605 and 606 share 4, and 607 has 9. Byte 6 then
    // puts 606 (1) before 605 (2).
    tables.Quartz({{5, {4, {}}}, {6, {4, {}}}, {7, {9, {}}}, {8, {0, {}}}});
    const std::vector<int> expected = {512, 511, 514, 510, 507, 506, 608, 606, 605, 607, 505,
                                       504, 503, 502, 509, 508, 501, 500, 513};
    std::vector<int> shuffled = expected;
    // A fixed shuffle, so a failure repeats the same way on each run.
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    ClearGameState();
    for (size_t i = 0; i < shuffled.size(); ++i)
        g_GameState.m_Items[i] = SItemSlot{static_cast<WORD>(shuffled[i]), static_cast<WORD>(i + 1)};
    SortItems();
    std::vector<int> got;
    for (size_t i = 0; i < expected.size(); ++i)
        got.push_back(g_GameState.m_Items[i].m_wId);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(g_GameState.m_Items[expected.size()].m_wId, 0);
    // Each neighbour must compare strictly lower, which shows that no two different items tie: 511
    // and 514 have the same kind and key and are told apart by id.
    for (size_t i = 0; i + 1 < expected.size(); ++i)
        EXPECT_LT(CompareItems(g_GameState.m_Items[i], g_GameState.m_Items[i + 1]), 0) << i;
    EXPECT_EQ(CompareItems(g_GameState.m_Items[0], g_GameState.m_Items[0]), 0);
    // The place of a kind in the order list counts from 0; kind 21 is at 27, and unlisted kinds
    // all share 28.
    EXPECT_EQ(GetItemKindOrder(9), 0);
    EXPECT_EQ(GetItemKindOrder(21), 27);
    EXPECT_EQ(GetItemKindOrder(40), 28);
}

TEST_F(ItemRulesTest, ChangeEquipTakesOnlyFromTheInventory)
{
    // Not held: refused, nothing changes.
    ChangeEquip(0, kSword, 255);
    EXPECT_EQ(g_GameState.m_wEquip[0][0], ITEM_EMPTY_WEAPON);
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_REFUSE});
    notices.Clear();

    Hold({{kSword, 1}, {kUnique, 1}});
    g_GameState.m_wEquip[1][0] = kSword;  // a party member wears another
    // With 255 the slot follows from the kind of the item, which for a weapon is slot 0.
    ChangeEquip(0, kSword, 255);
    EXPECT_EQ(g_GameState.m_wEquip[0][0], kSword);
    // Only the inventory supplies the swap, so the sword worn by the other member stays on.
    EXPECT_EQ(g_GameState.m_wEquip[1][0], kSword);
    EXPECT_EQ(Held(), (std::vector<std::pair<int, int>>{{kUnique, 1}}));
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_EQUIP});
    // Level 0 reads the lowest row (STR 3), the sword adds 5.
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_sStat[STAT_STR], 8);
    notices.Clear();

    // The old weapon cannot go back (the unique one is held already).
    g_GameState.m_wEquip[2][0] = kUnique;
    g_GameState.m_dwParty[2] = 2;
    // The unique weapon has a stack limit of 1 and one is already held, so the worn one has no
    // room to return.
    Hold({{kSword, 1}, {kUnique, 1}});
    ChangeEquip(2, kSword, 0);
    EXPECT_EQ(g_GameState.m_wEquip[2][0], kUnique);
    // The sword was taken out first, which let the unique weapon move down to slot 0; after the
    // refusal it went back into the next free slot. The counts are unchanged but the order is not.
    EXPECT_EQ(Held(), (std::vector<std::pair<int, int>>{{kUnique, 1}, {kSword, 1}}));
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_REFUSE});
    EXPECT_EQ(notices.messages, std::vector<std::string>{"\x06現在の装備品をこれ以上持てないので、装備を変更できません。"});
    notices.Clear();
    // Nor can it be taken off.
    ChangeEquip(2, 0, 0);
    // Id 0 asks for the slot to be emptied, and the refusal has a message of its own.
    EXPECT_EQ(g_GameState.m_wEquip[2][0], kUnique);
    EXPECT_EQ(notices.messages, std::vector<std::string>{"\x06現在の装備品をこれ以上持てないので、装備をはずせません。"});
    notices.Clear();
    // Taking off the sword leaves the empty weapon.
    ChangeEquip(0, 0, 0);
    EXPECT_EQ(g_GameState.m_wEquip[0][0], ITEM_EMPTY_WEAPON);
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_EQUIP});
    // The sword taken off joins the one still held, making 2.
    EXPECT_EQ(Held(), (std::vector<std::pair<int, int>>{{kUnique, 1}, {kSword, 2}}));
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_sStat[STAT_STR], 3);
    // Items without a slot, characters past the table: nothing.
    notices.Clear();
    // These three calls end without even the refusal sound, unlike a swap turned down for lack of
    // the item.
    ChangeEquip(0, kTonic, 255);
    ChangeEquip(32, kSword, 0);
    ChangeEquip(0, kSword, 7);
    EXPECT_TRUE(notices.sounds.empty());
}

TEST_F(ItemRulesTest, QuartzSlotRulesMessagesAndSounds)
{
    Hold({{kQuartzA, 2}, {kQuartzB, 1}, {kQuartzC, 2}, {kQuartzD, 1}});
    g_GameState.m_Quartz[0][2].m_wLevel = 2;
    // The check changes nothing, so the rows stand alone. Id 0, which empties a slot, passes in
    // slot 4, and kQuartzA needs level 2 and finds it only in slot 2. Slot 3 takes element 2
    // alone, which lets in kQuartzC but neither kQuartzB nor kQuartzD.
    struct Check {
        int quartz, slot, code;
    } checks[] = {
        {kQuartzA, 7, QUARTZ_SLOT_BAD}, {kQuartzA, -1, QUARTZ_SLOT_BAD}, {0, 4, QUARTZ_SLOT_OK},
        {kQuartzA, 4, QUARTZ_SLOT_LEVEL}, {kQuartzA, 2, QUARTZ_SLOT_OK}, {kQuartzB, 3, QUARTZ_SLOT_ELEMENT},
        {kQuartzC, 3, QUARTZ_SLOT_OK}, {kQuartzD, 3, QUARTZ_SLOT_ELEMENT}, {kQuartzD, 0, QUARTZ_SLOT_OK},
    };
    for (const Check& c : checks)
        EXPECT_EQ(CheckQuartzSlot(0, c.quartz, c.slot), c.code) << c.quartz << " in " << c.slot;
    EXPECT_EQ(CheckQuartzSlot(32, kQuartzC, 0), QUARTZ_SLOT_BAD);

    // ASSERT, because the family and replacement steps below need kQuartzA sitting in slot 2.
    ASSERT_TRUE(SetQuartz(0, kQuartzA, 2));
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_QUARTZ});
    EXPECT_EQ(g_GameState.m_Quartz[0][2].m_wQuartz, kQuartzA);
    notices.Clear();
    // The same family elsewhere is refused; in its own slot it replaces.
    g_GameState.m_Quartz[0][4].m_wLevel = 2;
    // Slot 4 now has level enough, so the family shared with the quartz in slot 2 is the only
    // thing against it.
    EXPECT_EQ(CheckQuartzSlot(0, kQuartzB, 4), QUARTZ_SLOT_FAMILY);
    EXPECT_FALSE(SetQuartz(0, kQuartzB, 4));
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_REFUSE});
    EXPECT_EQ(notices.messages, std::vector<std::string>{"\x06同系統のクオーツは、同時に装備できません。"});
    notices.Clear();
    EXPECT_FALSE(SetQuartz(0, kQuartzD, 3));
    EXPECT_EQ(notices.messages, std::vector<std::string>{"\x06そのクオーツは、スロットの属性と合わないため装備できません。"});
    notices.Clear();
    // Slot 5 is too low and the family is already in slot 2 as well; the level is the reason
    // reported, so it is checked before the family.
    EXPECT_FALSE(SetQuartz(0, kQuartzA, 5));
    EXPECT_EQ(notices.messages, std::vector<std::string>{"\x06そのクオーツをはめるには、スロットのレベルが足りません。"});
    notices.Clear();
    // The old quartz returns to the inventory, bringing kQuartzA from 1 back to 2, and the only
    // kQuartzB leaves its slot.
    ASSERT_TRUE(SetQuartz(0, kQuartzB, 2));
    EXPECT_EQ(g_GameState.m_Quartz[0][2].m_wQuartz, kQuartzB);
    EXPECT_EQ(Held(), (std::vector<std::pair<int, int>>{{kQuartzA, 2}, {kQuartzC, 2}, {kQuartzD, 1}}));
    notices.Clear();

    // A slot past the table is refused before anything is touched.
    auto before = std::make_unique<SGameState>(g_GameState);
    EXPECT_FALSE(SetQuartz(0, kQuartzC, 7));
    EXPECT_FALSE(SetQuartz(0, 0, 9));
    EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0);
    EXPECT_EQ(notices.sounds, (std::vector<int>{SE_REFUSE, SE_REFUSE}));
    notices.Clear();

    // The old quartz cannot go back: the inventory is full.
    for (int i = 3; i < ITEM_SLOT_COUNT; ++i)
        g_GameState.m_Items[i] = SItemSlot{static_cast<WORD>(1000 + i), 1};
    // Two of kQuartzC are held, so taking one frees no slot, and the old kQuartzB has no stack to
    // join. The one taken must go back, which the count of 2 below confirms.
    EXPECT_FALSE(SetQuartz(0, kQuartzC, 2));
    EXPECT_EQ(g_GameState.m_Quartz[0][2].m_wQuartz, kQuartzB);
    EXPECT_EQ(notices.messages,
              std::vector<std::string>{"\x06装備しているクオーツをこれ以上持てないので、\nギアコアからはずせません。"});
    EXPECT_EQ(g_GameState.m_Items[1].m_wId, kQuartzC);
    EXPECT_EQ(g_GameState.m_Items[1].m_wCount, 2);
}

TEST_F(ItemRulesTest, RemoveAllQuartzAndForceEquip)
{
    Hold({{kSword, 1}, {kQuartzA, 3}, {kCoat, 1}, {kQuartzC, 1}, {kQuartzD, 4}});
    g_GameState.m_Quartz[4][1] = SQuartzSlot{kQuartzB, 2};
    g_GameState.m_Arts[4][0] = SArtEntry{12, 1, 0};
    // Quartz goes from the inventory whatever the count, and from characters outside the party
    // such as 4. The slot keeps its level, but the arts that came from the quartz are cleared.
    RemoveAllQuartz();
    EXPECT_EQ(Held(), (std::vector<std::pair<int, int>>{{kSword, 1}, {kCoat, 1}}));
    EXPECT_EQ(g_GameState.m_Quartz[4][1].m_wQuartz, 0);
    EXPECT_EQ(g_GameState.m_Quartz[4][1].m_wLevel, 2);
    EXPECT_EQ(g_GameState.m_Arts[4][0].m_wId, 0);

    // A quartz forced in raises the slot to the level it needs.
    g_GameState.m_Quartz[0][5].m_wLevel = 0;
    // The inventory holds no quartz by now, so forcing one in does not depend on having it.
    ForceEquip(0, kQuartzA, 5);
    EXPECT_EQ(g_GameState.m_Quartz[0][5].m_wQuartz, kQuartzA);
    EXPECT_EQ(g_GameState.m_Quartz[0][5].m_wLevel, 2);
    ForceEquip(0, kQuartzA, 255);  // no quartz slot: nothing
    ForceEquip(0, kBoots, 255);
    EXPECT_EQ(g_GameState.m_wEquip[0][3], kBoots);
    // A slot given outright is used as it is, although the coat's own slot is 1.
    ForceEquip(0, kCoat, 4);
    EXPECT_EQ(g_GameState.m_wEquip[0][4], kCoat);
    // The coat just put on is still held too: forcing takes nothing out of the inventory.
    EXPECT_TRUE(Held().size() == 2);
}

TEST_F(ItemRulesTest, SearchesReadTheBattleCopiesWhileABattleRuns)
{
    g_GameState.m_wEquip[1][2] = kBoots;
    int n = -1;
    // The number handed back here is the character who wears the item; IsEquipped below hands back
    // the slot instead.
    EXPECT_TRUE(IsEquippedInParty(kBoots, &n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(IsEquipped(1, kBoots, &n));
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(IsEquipped(32, kBoots));

    // Static, so the lambda can use it without a capture and the pointer it returns stays valid
    // after the call.
    static const WORD s_Equip[EQUIP_SLOT_COUNT] = {kSword, 0, 0, 0, kCoat};
    // Character 3 alone has battle gear; a null pointer for the others has to be skipped by the
    // search.
    SetBattleGearHooks({[](int o) -> const WORD* { return o == 3 ? s_Equip : nullptr; }, nullptr});
    g_GameState.m_dwFlags |= GAME_FLAGS_A_BATTLE;
    // The boots are still worn in g_GameState, but with the battle flag set that record is not
    // consulted.
    EXPECT_FALSE(IsEquippedInParty(kBoots));
    EXPECT_TRUE(IsEquippedInParty(kCoat, &n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(IsEquipped(3, kSword, &n));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(IsQuartzSet(3, kQuartzA));  // no quartz reader: nothing set
    // With the flag still set and no reader at all, the search finds nothing.
    SetBattleGearHooks({});
    EXPECT_FALSE(IsEquipped(3, kSword));
    // Ends the battle state, so later tests read worn items from g_GameState again.
    g_GameState.m_dwFlags = 0;
}
