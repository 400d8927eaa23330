/*
 * Checks how a character's numbers and lists follow from data tables: experience and level, stats
 * with equipment and quartz, arts, crafts, slot levels and regeneration. The fixture installs the
 * status and slot tables and clears the global game state before each test. A test then adds the
 * further tables it needs, writes its starting values straight into g_GameState or a local
 * SChrStatus, calls the function and compares the fields it left. Because the state is global,
 * steps inside one test build on each other, so moving a call can change the figures expected
 * after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/script_tables.h"

using namespace scripttest;

namespace {

// The tables go in before the state is cleared, and tests that need item, quartz, arts or craft
// rows add them to the same TableSet in their own bodies. The remote-ability hooks live outside
// the game state, so they are emptied after each test; otherwise the lambda installed by one test
// would still answer in the next.
class ChrStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables.Set(T_STATUS, StatusTable());
        tables.Set(T_SLTGET, SltGetTable());
        ClearGameState({0, 1});
    }
    void TearDown() override { SetRemoteAbilityHooks({}); }

    TableSet tables;
};

} // namespace

// Level L needs 10 * L * L experience, so level 84 starts at 70,560 and level 150 at 225,000,
// which is EXP_MAX. The level is worked out again from the total and not stepped up by one, which
// is how a single gain of 50,000 moves level 10 to 84.
TEST_F(ChrStatusTest, ExperienceRaisesTheLevelUpToTheCap)
{
    struct Case {
        int level;
        DWORD exp;
        int add;
        DWORD expExp;
        int expLevel;
    } cases[] = {
        {10, 21000, 50000, 71000, 84},  // 70,560 <= 71,000 < 72,250
        {10, 225000, 100, 225000, 150},  // capped; the level follows the experience
        {10, 224990, 65535, 225000, 150},
        {90, 100, 10, 110, 90},         // never lowered
        {0, 0, 9, 9, 0},
        {0, 0, 10, 10, 1},
    };
    // The added amount passes through a WORD, so 65535 in the third row is the largest gain a
    // caller can give; 224,990 plus that must stop at the cap.
    for (const Case& c : cases) {
        SChrStatus s = {};
        s.m_wLevel = static_cast<WORD>(c.level);
        s.m_dwExp = c.exp;
        AddExp(&s, static_cast<WORD>(c.add));
        EXPECT_EQ(s.m_dwExp, c.expExp) << c.level << "/" << c.exp;
        EXPECT_EQ(s.m_wLevel, c.expLevel) << c.level << "/" << c.exp;
    }
    EXPECT_EQ(CalcLevelExp(150), EXP_MAX);
}

// Each helper clamps instead of wrapping, which matters because EP and CP are unsigned words. HP
// goes down to 1 and not 0, while EP and CP do reach 0. The steps share one status, so each
// expected value starts from the one before.
TEST_F(ChrStatusTest, PointHelpers)
{
    SChrStatus s = {};
    s.m_nMaxHP = 100;
    s.m_nHP = 90;
    s.m_wMaxEP = 50;
    s.m_wEP = 45;
    s.m_wCPMax = CP_CAP;
    s.m_wCP = 190;
    AddHP(&s, 30);
    EXPECT_EQ(s.m_nHP, 100);
    SubHP(&s, 150);
    EXPECT_EQ(s.m_nHP, 1);
    AddEP(&s, 10);
    EXPECT_EQ(s.m_wEP, 50);
    SubEP(&s, 80);
    EXPECT_EQ(s.m_wEP, 0);
    // The return value is the amount really added, not the amount asked for: from 190, a gain of
    // 30 reaches the cap after 10.
    EXPECT_EQ(AddCP(&s, 30), 10);
    SubCP(&s, 500);
    EXPECT_EQ(s.m_wCP, 0);
    // With the down condition set, the IfAlive variants refuse and return false, and HP keeps the
    // 1 that SubHP left. Reviving then clears the condition on the copy stored for character 3.
    s.m_dwCondition = CONDITION_DOWN;
    EXPECT_FALSE(AddHPIfAlive(&s, 5));
    EXPECT_FALSE(AddCPIfAlive(&s, 5));
    EXPECT_EQ(s.m_nHP, 1);
    g_GameState.m_ChrStatus[3] = s;
    ReviveChr(3);
    EXPECT_EQ(g_GameState.m_ChrStatus[3].m_dwCondition, 0u);
    ReviveChr(40);  // past the characters: nothing
}

// Setting a level with true writes the experience of that level, 10 * 20 * 20 = 4,000, and fills
// HP and EP to their new maximum.
TEST_F(ChrStatusTest, LevelSetAndSlotBonus)
{
    // The slot levels have to be in place before the level is set, because the maximum EP is
    // summed from the opened slots. Each share is halved with truncation: 5 + 10 + 15 for slot 0
    // and 11 / 2 = 5 for slot 1 make 35.
    g_GameState.m_Quartz[2][0].m_wLevel = 3;
    g_GameState.m_Quartz[2][1].m_wLevel = 1;
    SetChrLevel(2, 20, true);
    const SChrStatus& s = g_GameState.m_ChrStatus[2];
    EXPECT_EQ(s.m_wLevel, 20);
    EXPECT_EQ(s.m_dwExp, 4000u);
    EXPECT_EQ(s.m_nMaxHP, 200);
    EXPECT_EQ(s.m_nHP, 200);
    // Slot 0 at level 3: 10/2 + 20/2 + 30/2; slot 1 at level 1: 11/2.
    EXPECT_EQ(s.m_wMaxEP, 35);
    EXPECT_EQ(s.m_wEP, 35);
    EXPECT_EQ(s.m_sStat[STAT_MOV], 26);
    EXPECT_EQ(s.m_wChrNo, 2);
    // A lower level keeps the stats and the experience.
    SetChrLevel(2, 10, false);
    EXPECT_EQ(s.m_wLevel, 20);
    EXPECT_EQ(s.m_dwExp, 4000u);
    // Characters without rows: nothing.
    SetChrLevel(25, 20, true);
    SetChrLevel(255, 20, true);
    EXPECT_EQ(g_GameState.m_ChrStatus[25].m_wLevel, 0);
}

// An item's effect pairs are read according to where it sits: a weapon's STR 5 is five points,
// while the same pair on a quartz is five percent. Each expected figure below isolates one such
// rule, including the floor at 0 and the smallest step of 1.
TEST_F(ChrStatusTest, EquipmentAndQuartzShares)
{
    tables.Items({
        {1, 1, 99, 0, 0, {}, {{14, 5}, {10, 2}}},          // weapon: STR +5, RNG +2
        {2, 10, 99, 0, 0, {{5, 3}}, {{14, 50}}},           // first effect 3: adds nothing
        {3, 11, 99, 0, 0, {}, {{16, static_cast<uint16_t>(-40)}}},  // DEF -40: floors at 0
        {610, ITEM_KIND_QUARTZ, 99, 0, 0, {}, {{14, 5}}},  // +5 % STR
        {611, ITEM_KIND_QUARTZ, 99, 0, 0, {}, {{18, static_cast<uint16_t>(-5)}, {20, 3}}},  // -5 % ATS, ADF +3
        {612, ITEM_KIND_QUARTZ, 99, 0, 0, {{6, 2}}, {{14, 10}}},  // max HP +10 %
        {613, ITEM_KIND_QUARTZ, 99, 0, 0, {{6, 3}}, {{14, 1}}},   // max EP +1 %: 0 counts 1
    });
    // Round base values keep the percentages easy to follow: 10 % of 500 HP is 50, and 1 % of 40
    // EP is 0.4, which still has to add 1.
    SChrStatus base = {};
    base.m_nMaxHP = 500;
    base.m_nHP = 500;
    base.m_wMaxEP = 40;
    for (int k = 0; k < STAT_COUNT; ++k)
        base.m_sStat[k] = 10;
    g_GameState.m_wEquip[4][0] = 1;
    g_GameState.m_wEquip[4][1] = 2;
    g_GameState.m_wEquip[4][4] = 3;
    g_GameState.m_wEquip[4][3] = 610;  // a quartz in an equipment slot adds nothing
    g_GameState.m_Quartz[4][0].m_wQuartz = 610;
    g_GameState.m_Quartz[4][1].m_wQuartz = 611;
    g_GameState.m_Quartz[4][2].m_wQuartz = 612;
    g_GameState.m_Quartz[4][6].m_wQuartz = 613;
    // Nothing is set in out before the call, so the values no item touches, such as SPD 10, must
    // be carried over from base.
    SChrStatus out;
    ApplyEquipStatus(4, &out, base);
    EXPECT_EQ(out.m_sStat[STAT_STR], 10 + 5 + 1);  // 0.5 truncates to 0 and counts as 1
    EXPECT_EQ(out.m_sStat[STAT_DEF], 0);
    EXPECT_EQ(out.m_sStat[STAT_ATS], 9);
    // ADF rises by three points although the item is a quartz; three percent of 10 would have
    // given 11.
    EXPECT_EQ(out.m_sStat[STAT_ADF], 13);
    EXPECT_EQ(out.m_sStat[STAT_SPD], 10);
    EXPECT_EQ(out.m_sRNG, 2);
    EXPECT_EQ(out.m_nMaxHP, 550);
    EXPECT_EQ(out.m_wMaxEP, 41);
    // Raising the maximum to 550 does not heal: the current HP stays at the 500 of base.
    EXPECT_EQ(out.m_nHP, 500);
}

// The bonus needs both a chosen character and a hook that returns rows for it; with either one
// absent the call leaves the status as it was. The row values are percentages for STR and SPD but
// points for MOV, so 50 turns 10 into 15 while 2 turns 10 into 12.
TEST_F(ChrStatusTest, RemoteAbilityBonus)
{
    // The rows are static so that the hook's lambda can use them without a capture and the pointer
    // it returns stays valid after the call.
    static const SRemoteAbilityBonus s_Row[3] = {{1, 50, {}}, {5, -5, {}}, {8, 2, {}}};
    SChrStatus base = {};
    for (int k = 0; k < STAT_COUNT; ++k)
        base.m_sStat[k] = 10;
    // Starting out as a copy of base gives the first two calls, which add nothing, a defined value
    // to be compared with.
    SChrStatus out = base;
    ApplyRemoteBonus(&out, base);  // no remote-ability character
    EXPECT_EQ(out.m_sStat[STAT_STR], 10);
    SetRemoteAbilityChr(6);
    EXPECT_EQ(GetRemoteAbilityChr(), 6);
    ApplyRemoteBonus(&out, base);  // no table yet: nothing
    EXPECT_EQ(out.m_sStat[STAT_STR], 10);
    SetRemoteAbilityHooks({[](int c) -> const SRemoteAbilityBonus* { return c == 6 ? s_Row : nullptr; }});
    ApplyRemoteBonus(&out, base);
    EXPECT_EQ(out.m_sStat[STAT_STR], 15);
    EXPECT_EQ(out.m_sStat[STAT_SPD], 9);  // -0.5 counts as -1
    EXPECT_EQ(out.m_sStat[STAT_MOV], 12);
    EXPECT_EQ(out.m_sStat[STAT_DEF], 10);
    // The rebuild adds it unless told not to.
    SetChrLevel(0, 10, true);
    RecalcChrStatus(0, true);
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_sStat[STAT_STR], 10);
    RecalcChrStatus(0, false);
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_sStat[STAT_STR], 15);
}

// A base status takes HP and stats from the table row for the source's level, here 30, and keeps
// the source's current EP, bonus and condition. CP and RNG are dropped to 0. A character without
// rows ends with level 0 even though the source says 30.
TEST_F(ChrStatusTest, BaseStatus)
{
    SChrStatus src = {};
    src.m_wLevel = 30;
    src.m_wMaxEP = 77;
    src.m_wEP = 12;
    src.m_dwExp = 9000;
    src.m_sBonus = 4;
    src.m_dwCondition = 0x20;
    src.m_wCP = 150;
    src.m_sRNG = 3;
    SChrStatus out;
    MakeBaseStatus(&out, 5, src);
    EXPECT_EQ(out.m_nMaxHP, 300);
    EXPECT_EQ(out.m_nHP, 300);
    EXPECT_EQ(out.m_wEP, 12);
    EXPECT_EQ(out.m_wCP, 0);
    EXPECT_EQ(out.m_sRNG, 0);
    EXPECT_EQ(out.m_sStat[STAT_AGL], 35);
    EXPECT_EQ(out.m_sBonus, 4);
    EXPECT_EQ(out.m_dwCondition, 0x20u);
    MakeBaseStatus(&out, 20, src);  // no rows
    EXPECT_EQ(out.m_wLevel, 0);
}

// An art is learned when one device line alone meets all its element needs. The slots hold 610 to
// 612 for quartz rows 10 to 12, so a slot number is the row number plus 600.
TEST_F(ChrStatusTest, ArtsFromTheQuartzOfEachDeviceLine)
{
    tables.Quartz({{10, {0, {2}}}, {11, {0, {1, 0, 0, 0, 0, 0, 4}}}, {12, {0, {5}}}});
    {
        // Character 0's tree: line 0 = slots 0, 1; line 1 = slot 2 (level 0)
        // and an out-of-table slot number.
        Rec tree(GEC_RECORD_SIZE + 16, 0);
        // Two lines follow from byte 10, eight bytes each, with 255 closing the list of slots.
        // Slot 9 in the second line lies beyond the slots a character has and must be skipped.
        PutB(tree, 9, 2);
        const uint8_t lines[16] = {0, 1, 255, 0, 0, 0, 0, 0, 2, 9, 255, 0, 0, 0, 0, 0};
        for (int i = 0; i < 16; ++i)
            PutB(tree, 10 + i, lines[i]);
        tables.Set(T_GEC, EndedTable({tree}));
    }
    {
        // Builds one requirement row: the art's number, then the amount needed of each element in
        // order, with amounts left out staying 0. Art 20 needs 3 of element 0 and is met by 2 + 1,
        // while art 21 needs 4 and is not.
        auto need = [](int art, std::vector<int> v) {
            Rec r(MAGQRT_RECORD_SIZE, 0);
            PutW(r, 0, art);
            for (size_t k = 0; k < v.size(); ++k)
                PutW(r, 2 + 2 * k, v[k]);
            return std::pair<Rec, Texts>{r, {}};
        };
        // Art 24 needs nothing, just like 22, but stands behind the row numbered 999 and is not in
        // the expected result; neither is 130.
        tables.Set(T_MAGQRT, PositionalTable({need(20, {3}), need(21, {4}), need(130, {}), need(22, {}),
                                              need(23, {5}), need(25, {0, 0, 0, 0, 0, 0, 4}), need(999, {}),
                                              need(24, {})}));
    }
    {
        std::vector<std::pair<Rec, Texts>> magic;
        for (int i = 0; i < 26; ++i) {
            Rec r(MAGIC_RECORD_SIZE, 0);
            // This word sets the order of the finished list: art 22 has 1, art 20 has 5 and art 25
            // has 9, so 22 comes first although 20 stands earlier in the requirement table.
            PutW(r, 18, i == 22 ? 1 : (i == 25 ? 9 : 5));
            magic.push_back({r, {}});
        }
        tables.Set(T_MAGIC, PositionalTable(magic));
    }
    g_GameState.m_Quartz[0][0] = SQuartzSlot{610, 1};
    g_GameState.m_Quartz[0][1] = SQuartzSlot{611, 2};
    g_GameState.m_Quartz[0][2] = SQuartzSlot{612, 0};
    // A leftover art that no quartz supports; the rebuild has to drop it.
    g_GameState.m_Arts[0][5] = SArtEntry{77, 1, 0};
    RebuildChrArts(0);
    std::vector<int> arts;
    for (const SArtEntry& a : g_GameState.m_Arts[0])
        if (a.m_wId)
            arts.push_back(a.m_wId);
    // Line 0 sums to 3 of element 0 and 4 of element 6; line 1 counts
    // nothing (level 0), so only art 22 comes from it, once.
    EXPECT_EQ(arts, (std::vector<int>{22, 20, 25}));
    EXPECT_EQ(CountChrArts(0), 3);
    // AddArt returns the position in the list. Art 20 is already second, so it gives 1 and adds
    // nothing; art 40 goes into the next free place, 3; a character number past the table gives
    // -1.
    EXPECT_EQ(AddArt(0, 20), 1);
    EXPECT_EQ(AddArt(0, 40), 3);
    EXPECT_EQ(AddArt(32, 40), -1);
}

// Both mappings lead an upgraded craft back to its basic form, and the learning code's in-place
// upgrades show the same pairs. They are compared with plain reference formulas over every
// character and id from 0 to 419, so changes at the range edges show up.
TEST_F(ChrStatusTest, CraftVariantsOverWholeRanges)
{
    // The craft ids of character c: 150 + 10c (or 310 + 10(c - 8)), the
    // upper five of its ten being the upgrades of the lower five.
    auto craftRef = [](int c, int id) {
        // The test has a lower limit for the character but no upper one: for character 0, 165 also
        // becomes 160. In the second range a character below 8 makes the limit negative, so each
        // id there moves down by 5.
        if (id >= 150 && id <= 230 && id - 150 >= 10 * c + 5)
            return id - 5;
        if (id >= 310 && id <= 389 && id - 310 >= 10 * (c - 8) + 5)
            return id - 5;
        return id;
    };
    auto zRef = [](int c, int id) {
        if (id >= 230 && id <= 269) {
            int r = id;
            // These four ids are first treated as the one before them. For character 0, 233
            // becomes 232, which is then below the limit and stays, so it does not drop by 3 to
            // 230.
            for (int odd : {233, 238, 258, 268})
                if (r == odd)
                    r = odd - 1;
            return r - 233 >= 5 * c ? r - 3 : r;
        }
        if (id >= 270 && id <= 299 && c >= 8 && c <= 15) {
            for (int keep : {271, 277, 283, 285})
                if (id == keep)
                    return id;
            return id - 255 >= 2 * c ? id - 1 : id;
        }
        return id;
    };
    for (int c = 0; c < CHR_COUNT; ++c) {
        for (int id = 0; id < 420; ++id) {
            // ASSERT stops at the first mismatch, since one wrong limit could otherwise report
            // hundreds of failures.
            ASSERT_EQ(MapCraftId(c, id), craftRef(c, id)) << c << "/" << id;
            ASSERT_EQ(MapZCraftId(c, id), zRef(c, id)) << c << "/" << id;
        }
    }
    // Spot values.
    EXPECT_EQ(MapCraftId(0, 155), 150);
    EXPECT_EQ(MapCraftId(0, 154), 154);
    EXPECT_EQ(MapCraftId(8, 319), 314);
    EXPECT_EQ(MapZCraftId(0, 235), 232);
    EXPECT_EQ(MapZCraftId(0, 233), 232);
    EXPECT_EQ(MapZCraftId(1, 243), 240);
    EXPECT_EQ(MapZCraftId(1, 237), 237);
    EXPECT_EQ(MapZCraftId(8, 272), 271);
    EXPECT_EQ(MapZCraftId(8, 270), 270);
    EXPECT_EQ(MapZCraftId(8, 277), 277);
}

// New crafts fill the first free entry, while an upgrade replaces its basic form where it stands,
// so positions in the list stay stable. The calls build on one another, and the entry numbers
// expected below depend on their order.
TEST_F(ChrStatusTest, LearningCrafts)
{
    std::vector<std::pair<Rec, Texts>> magic;
    for (int i = 0; i < 300; ++i) {
        Rec r(MAGIC_RECORD_SIZE, 0);
        // The remainder makes neighbouring rows differ: 150 gives 3 and 155 gives 1, so the check
        // on entry 1 shows that the byte was read again for the upgrade.
        PutB(r, 16, i % 7);
        magic.push_back({r, {}});
    }
    tables.Set(T_MAGIC, PositionalTable(magic));
    // Each character starts with its own number as name record, its usual look; the special case
    // for character 2 below depends on changing this.
    for (int c = 0; c < CHR_COUNT; ++c)
        g_GameState.m_wNameRecordId[c] = static_cast<WORD>(c);

    LearnCraft(0, 151);
    LearnCraft(0, 150);
    LearnCraft(0, 155);  // upgrades 150 in place
    // Points into the game state itself, so later LearnCraft calls are seen through it without
    // fetching it again.
    const SCraftEntry* crafts = g_GameState.m_Crafts[0];
    EXPECT_EQ(crafts[0].m_wId, 151);
    EXPECT_EQ(crafts[1].m_wId, 155);
    EXPECT_EQ(crafts[1].m_byUsable, 1);
    EXPECT_EQ(crafts[1].m_byMagic16, 155 % 7);
    LearnCraft(0, 150);  // its upgrade is known: nothing
    EXPECT_EQ(crafts[2].m_wId, 0);
    // FindCraft wants the exact id, while FindCraftEx also accepts the upgrade: asked for 150, it
    // finds entry 1, which now holds 155.
    EXPECT_EQ(FindCraft(0, 155), 1);
    EXPECT_EQ(FindCraft(0, 150), -1);
    EXPECT_EQ(FindCraftEx(0, 150), 1);

    // Chain crafts: one, the highest.
    LearnCraft(0, 141);
    LearnCraft(0, 140);
    LearnCraft(0, 142);
    EXPECT_EQ(crafts[2].m_wId, 142);
    EXPECT_EQ(crafts[3].m_wId, 0);

    // Super techniques: an upgrade keeps its entry and its registration.
    g_GameState.m_wZCraft[0][0] = 232;
    g_GameState.m_wZBreak[0] = 232;
    LearnCraft(0, 235);
    EXPECT_EQ(g_GameState.m_wZCraft[0][0], 235);
    EXPECT_EQ(g_GameState.m_wZBreak[0], 235);
    EXPECT_TRUE(IsZCraftLearned(0, 235));
    LearnCraft(0, 235);
    EXPECT_EQ(g_GameState.m_wZCraft[0][1], 0);

    // Character 2 learns 178, 179 and 242 only in its other look, and
    // nothing else in it.
    LearnCraft(2, 178);
    EXPECT_EQ(g_GameState.m_Crafts[2][0].m_wId, 0);
    g_GameState.m_wNameRecordId[2] = 20;
    LearnCraft(2, 170);
    EXPECT_EQ(g_GameState.m_Crafts[2][0].m_wId, 0);
    LearnCraft(2, 178);
    EXPECT_EQ(g_GameState.m_Crafts[2][0].m_wId, 178);

    // A full list takes nothing more; characters past the table neither.
    for (int i = 0; i < CRAFT_SLOT_COUNT; ++i)
        g_GameState.m_Crafts[5][i] = SCraftEntry{static_cast<WORD>(300 + i), 1, 0};
    LearnCraft(5, 200);
    EXPECT_EQ(FindCraft(5, 200), -1);
    LearnCraft(32, 150);

    ClearCraftList(0);
    EXPECT_EQ(g_GameState.m_Crafts[0][1].m_wId, 0);
    EXPECT_EQ(g_GameState.m_wZCraft[0][0], 0);
}

// The record is a list of level and craft pairs closed by 0xFFFF: 150 at level 5, 151 at 10 and
// 152 at 50. Level 10 includes its own pair. The magic table has a single row here, so a craft is
// learned even when it has no row of its own.
TEST_F(ChrStatusTest, CraftsByLevel)
{
    tables.Set(T_MAGIC, PositionalTable({{Rec(MAGIC_RECORD_SIZE, 0), {}}}));
    Rec pairs = DataTableWriter::Bytes(16, {{0, 5}, {2, 150}, {4, 10}, {6, 151}, {8, 50}, {10, 152}, {12, 0xFFFF}, {14, 0xFFFF}});
    tables.Set(T_CRFGET, EndedTable({pairs}));
    LearnCraftsByLevel(0, 10);
    EXPECT_EQ(g_GameState.m_Crafts[0][0].m_wId, 150);
    EXPECT_EQ(g_GameState.m_Crafts[0][1].m_wId, 151);
    EXPECT_EQ(g_GameState.m_Crafts[0][2].m_wId, 0);
    LearnCraftsByLevel(1, 99);  // no record
    EXPECT_EQ(g_GameState.m_Crafts[1][0].m_wId, 0);
}

// Slot levels stay within 0 to 3: four raises stop at 3 and a request for 9 is cut to 3. A lower
// level is ignored unless it is 0, which closes the slot. Slot 7 and character 40 are out of range
// and change nothing.
TEST_F(ChrStatusTest, SlotLevelsAndElementBits)
{
    RaiseSlotLevel(1, 0);
    RaiseSlotLevel(1, 0);
    RaiseSlotLevel(1, 0);
    RaiseSlotLevel(1, 0);
    EXPECT_EQ(GetSlotLevel(1, 0), 3);
    SetSlotLevel(1, 1, 2);
    SetSlotLevel(1, 1, 1);  // never lowered
    EXPECT_EQ(GetSlotLevel(1, 1), 2);
    SetSlotLevel(1, 1, 0);
    EXPECT_EQ(GetSlotLevel(1, 1), 0);
    SetSlotLevel(1, 2, 9);
    EXPECT_EQ(GetSlotLevel(1, 2), 3);
    RaiseSlotLevel(1, 7);
    SetSlotLevel(40, 0, 1);
    EXPECT_EQ(GetSlotLevel(1, 7), 0);
    // Elements 1 to 6 take one bit each in order, but 7 takes 0x80 and leaves 0x40 out, so a plain
    // shift by the element number would be wrong. Numbers 0 and 8 have no bit.
    const int bits[] = {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x80, 0};
    for (int e = 0; e <= 8; ++e)
        EXPECT_EQ(GetElementBits(e), bits[e]) << e;
}

// Cuts are applied one after the other, not summed: 20 % and then 50 % leave 40 of 100, where a
// sum of 70 % would leave 30. A cost of 1 never falls to 0.
TEST_F(ChrStatusTest, QuartzCostCutAndRegeneration)
{
    tables.Items({
        {712, ITEM_KIND_QUARTZ, 99, 0, 0, {}, {{12, 20}}},
        {713, ITEM_KIND_QUARTZ, 99, 0, 0, {}, {{12, 50}}},
        {724, ITEM_KIND_QUARTZ},
        {727, ITEM_KIND_QUARTZ},
        {730, ITEM_KIND_QUARTZ, 99, 0, 0, {}, {{12, 7}}},
    });
    g_GameState.m_Quartz[0][0].m_wQuartz = 712;
    EXPECT_EQ(ApplyQuartzCut(0, 100), 80);
    g_GameState.m_Quartz[0][3].m_wQuartz = 713;
    EXPECT_EQ(ApplyQuartzCut(0, 100), 40);
    EXPECT_EQ(ApplyQuartzCut(0, 1), 1);
    EXPECT_EQ(ApplyQuartzCut(1, 100), 100);

    // This replaces 712 in slot 0, while 713 stays in slot 3. Character 1 also gets 724 but is
    // marked down below, to show that the regeneration passes over it.
    g_GameState.m_Quartz[0][0].m_wQuartz = 724;
    g_GameState.m_Quartz[0][1].m_wQuartz = 727;
    g_GameState.m_Quartz[0][2].m_wQuartz = 730;
    g_GameState.m_Quartz[1][0].m_wQuartz = 724;
    for (int c : {0, 1}) {
        SChrStatus& s = g_GameState.m_ChrStatus[c];
        s.m_nMaxHP = 100;
        s.m_nHP = 50;
        s.m_wMaxEP = 100;
        s.m_wEP = 10;
    }
    g_GameState.m_ChrStatus[1].m_dwCondition = CONDITION_DOWN;
    EXPECT_TRUE(IsQuartzInParty(724));
    int pos = -1;
    EXPECT_TRUE(IsQuartzSet(0, 727, &pos));
    EXPECT_EQ(pos, 1);
    // Reset the countdown, then two steps of 1,000 ms make one tick.
    UpdateQuartzRegen(5000.0f);
    // The long step may itself have given a tick, so HP and EP are put back before the measured
    // steps.
    g_GameState.m_ChrStatus[0].m_nHP = 50;
    g_GameState.m_ChrStatus[0].m_wEP = 10;
    UpdateQuartzRegen(1000.0f);
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_nHP, 50);
    UpdateQuartzRegen(1000.0f);
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_nHP, 52);  // 724 and 727 together still give 2
    // The 7 comes from the effect value of 730; the same effect code on 712 and 713 is a
    // percentage cut instead.
    EXPECT_EQ(g_GameState.m_ChrStatus[0].m_wEP, 17);
    EXPECT_EQ(g_GameState.m_ChrStatus[1].m_nHP, 50);  // down
}
