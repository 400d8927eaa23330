// The party, status, money and item commands: the status field table over
// live and down characters, the slot-level forms and their lengths, equip
// against strip_equipment, partner ids, the answers of the queries and the
// operands that must change nothing.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "script/chr_status.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "script_fixture.h"
#include "script_tables.h"

namespace scripttest {
namespace {

using Asm = std::function<void(ScriptAsm&)>;

// Base of the tests below. SetUp loads the tables and empties the preset slots. Run then assembles
// a short script, executes it on the event thread, and leaves the results in g_GameState,
// g_Script.m_nResult or the work variables. Game state carries over from one Run to the next
// inside a test, so the order of the calls matters.
class PartyCommandTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        tables.Set(T_STATUS, StatusTable());
        tables.Set(T_SLTGET, SltGetTable());
        tables.Set(T_NAME, NameTable());
        std::vector<Item> items;
        // Every item id the tests wear or carry: 10 to 50 are the gear of the five equip slots and
        // 600 to 606 the quartz of the seven quartz slots. A test that needs another id must add
        // it here.
        for (int id : {10, 20, 30, 40, 50, 600, 601, 602, 603, 604, 605, 606})
            items.push_back(Item{id, 1});
        tables.Items(items);
        g_GameState.m_byRemoteChr = CHR_NONE;
        // With each place empty, find_party_member can only find what a test writes itself, and a
        // search for anyone else has to answer 255.
        for (auto& preset : g_GameState.m_wPreset)
            for (WORD& w : preset)
                w = CHR_NONE;
    }
    // Runs the commands on the event thread up to its end; the offset after
    // them.
    size_t Run(const Asm& f)
    {
        // Each call builds a fresh script with one function, so offsets start anew and several
        // runs in one test do not depend on each other's code.
        ScriptAsm a;
        a.Function(0);
        f(a);
        // Taken before the halt is added, so this is the offset of the halt itself, where the
        // thread is expected to rest.
        const size_t after = a.Pos();
        a.Cmd("halt");
        Load(0, a);
        Start(Event());
        g_Script.RunThread(&Event());
        // This makes every Run a check of operand lengths too: a command that reads a byte too
        // many or too few leaves the counter somewhere other than on the halt.
        EXPECT_EQ(Event().m_wPC, after);
        return after;
    }
    static SChrStatus& St(int c) { return g_GameState.m_ChrStatus[c]; }
    TableSet tables;
};

TEST_F(PartyCommandTest, SetChrStatusFieldsOnLiveAndDownCharacters)
{
    struct Case {
        const char* name;
        int field, value;
        bool bDown;
        // Describes the whole expected change. It edits a copy of the starting record, so an empty
        // function means that the command must leave everything alone.
        std::function<void(SChrStatus&)> want;  // applied to the record before
    };
    // Every case starts from HP 100 of 300 (0 when down), EP 20 of 50, CP 30 and condition bit 4.
    // Field 253 adds to HP: 100 + 50 gives 150, while 100 + 500 stops at 300. Field 251 leaves EP
    // at 20 and 254 leaves CP at 30. Setting HP, EP or CP has no effect on a down character, but
    // the maximums and experience are still taken.
    const Case cases[] = {
        {"1 maximum HP", 1, 400, false, [](SChrStatus& s) { s.m_nMaxHP = 400; }},
        {"2 HP", 2, 77, false, [](SChrStatus& s) { s.m_nHP = 77; }},
        {"2 HP of a down character", 2, 77, true, [](SChrStatus&) {}},
        {"3 maximum EP", 3, 90, true, [](SChrStatus& s) { s.m_wMaxEP = 90; }},
        {"4 EP", 4, 9, false, [](SChrStatus& s) { s.m_wEP = 9; }},
        {"4 EP of a down character", 4, 9, true, [](SChrStatus&) {}},
        {"5 CP", 5, 150, false, [](SChrStatus& s) { s.m_wCP = 150; }},
        {"5 CP of a down character", 5, 150, true, [](SChrStatus&) {}},
        {"6 experience", 6, 65535, true, [](SChrStatus& s) { s.m_dwExp = 65535; }},
        {"7 the bonus value", 7, 12, false, [](SChrStatus& s) { s.m_sBonus = 12; }},
        {"250 revives", 250, 0, true, [](SChrStatus& s) { s.m_dwCondition = 0, s.m_nHP = 1; }},
        {"250 on the living", 250, 0, false, [](SChrStatus&) {}},
        {"251 revives in full with CP", 251, 0, true,
         [](SChrStatus& s) { s.m_dwCondition = 0, s.m_nHP = 300, s.m_wCP = 200; }},
        {"252 clears the conditions", 252, 0, true, [](SChrStatus& s) { s.m_dwCondition = 0; }},
        {"253 heals up to the maximum", 253, 500, false, [](SChrStatus& s) { s.m_nHP = 300; }},
        {"253 heals", 253, 50, false, [](SChrStatus& s) { s.m_nHP = 150; }},
        {"253 on a down character", 253, 50, true, [](SChrStatus&) {}},
        {"254 heals in full", 254, 0, true, [](SChrStatus& s) { s.m_dwCondition = 0, s.m_nHP = 300, s.m_wEP = 50; }},
        {"an unknown field", 99, 5, false, [](SChrStatus&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SChrStatus& s = St(4);
        s = SChrStatus{};
        s.m_wLevel = 10;
        s.m_nMaxHP = 300;
        s.m_nHP = c.bDown ? 0 : 100;
        s.m_wMaxEP = 50;
        s.m_wEP = 20;
        s.m_wCP = 30;
        s.m_dwExp = 999;
        // Bit 4 is set for the living and the down alike, so the cases show which fields clear
        // other conditions along with the down bit and which leave them.
        s.m_dwCondition = c.bDown ? (CONDITION_DOWN | 4) : 4;
        // Must come after the starting values and before the command runs; the expected edit is
        // then applied to this copy only.
        SChrStatus want = s;
        c.want(want);
        Run([&](ScriptAsm& a) { a.Cmd("set_chr_status", {4, c.field, c.value}); });
        // Comparing the whole record also catches a write to a field the case does not mention.
        EXPECT_EQ(std::memcmp(&s, &want, sizeof(s)), 0)
            << "HP " << s.m_nHP << " EP " << s.m_wEP << " CP " << s.m_wCP << " condition " << s.m_dwCondition;
    }
}

TEST_F(PartyCommandTest, SetChrStatusLevelsRebuildAndHealInFull)
{
    struct Case {
        int field, value, level;
    };
    // Field 0 only raises the level: from 10, a value of 20 gives 20 but 5 leaves 10. Field 16
    // also lowers it, so 5 gives 5. The rebuild and the heal happen in all three cases, even where
    // the level stays.
    for (const Case& c : {Case{0, 20, 20}, Case{0, 5, 10}, Case{16, 5, 5}}) {
        SCOPED_TRACE(c.field * 100 + c.value);
        SChrStatus& s = St(1);
        s = SChrStatus{};
        s.m_wLevel = 10;
        s.m_dwCondition = CONDITION_DOWN;
        Run([&](ScriptAsm& a) { a.Cmd("set_chr_status", {1, c.field, c.value}); });
        EXPECT_EQ(s.m_wLevel, c.level);
        // The record was zeroed, so the maximum has to come from the rebuild with the status
        // table, at ten HP a level: level 20 gives 200.
        EXPECT_EQ(s.m_nMaxHP, 10 * c.level);
        EXPECT_EQ(s.m_nHP, s.m_nMaxHP);
        EXPECT_EQ(s.m_wEP, s.m_wMaxEP);
        EXPECT_EQ(s.m_dwCondition, 0u);
    }
}

TEST_F(PartyCommandTest, SetChrStatusForTheBattleMembers)
{
    // Party place i holds character i, so one index serves for both in the checks below.
    for (int i = 0; i < 5; ++i)
        g_GameState.m_dwParty[i] = static_cast<DWORD>(i);
    for (int c = 0; c < 5; ++c) {
        St(c) = SChrStatus{};
        St(c).m_nMaxHP = 80;
        St(c).m_wMaxEP = 40;
        St(c).m_dwCondition = CONDITION_DOWN;
    }
    St(1).m_nHP = 30;
    St(1).m_dwCondition = 0x10;  // alive: a revive leaves it
    // Character 255 addresses the first four party places. Field 249 brings the down ones back
    // with HP 1 and passes over the living, so character 1 keeps HP 30 and its condition.
    Run([](ScriptAsm& a) { a.Cmd("set_chr_status", {255, 249, 0}); });
    EXPECT_EQ(St(0).m_nHP, 1);
    EXPECT_EQ(St(1).m_nHP, 30);
    EXPECT_EQ(St(1).m_dwCondition, 0x10u);
    EXPECT_EQ(St(4).m_nHP, 0) << "the fifth member does not fight";
    // The full heal does not pass over the living: character 1 goes from 30 to 80 and loses
    // condition 0x10.
    Run([](ScriptAsm& a) { a.Cmd("set_chr_status", {255, 254, 0}); });
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(St(c).m_nHP, 80) << c;
        EXPECT_EQ(St(c).m_wEP, 40) << c;
        EXPECT_EQ(St(c).m_dwCondition, 0u) << c;
    }
    EXPECT_EQ(St(4).m_dwCondition, CONDITION_DOWN);
    // Character 0 is alive and fully healed by now, so field 250 sent to the group has to leave
    // its record as it is, byte for byte.
    const SChrStatus before = St(0);
    Run([](ScriptAsm& a) { a.Cmd("set_chr_status", {255, 250, 7}); });
    EXPECT_EQ(std::memcmp(&before, &St(0), sizeof(before)), 0);
}

TEST_F(PartyCommandTest, SetSlotLevelForms)
{
    struct Case {
        const char* name;
        std::vector<int> operands;  // slot, then the level where the form has one
        // Opcode, character and slot make three bytes; the forms that carry a level add a fourth.
        size_t bytes;
        std::vector<int> levels;
    };
    // Every slot starts at level 1, so a raise shows as 2. In the setting form the slot is the
    // operand less 128: 130 is slot 2, while 135 would be slot 7, one past the last. A number that
    // names no slot still has to consume its full length.
    const Case cases[] = {
        {"127 sets all seven", {127, 3}, 4, {3, 3, 3, 3, 3, 3, 3}},
        {"128 + n sets slot n", {130, 2}, 4, {1, 1, 2, 1, 1, 1, 1}},
        {"135 names no slot", {135, 3}, 4, {1, 1, 1, 1, 1, 1, 1}},
        {"255 raises all seven", {255}, 3, {2, 2, 2, 2, 2, 2, 2}},
        {"n raises slot n", {4}, 3, {1, 1, 1, 1, 2, 1, 1}},
        {"7 names no slot", {7}, 3, {1, 1, 1, 1, 1, 1, 1}},
        {"200 names no slot", {200}, 3, {1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (SQuartzSlot& q : g_GameState.m_Quartz[2])
            q.m_wLevel = 1;
        St(2).m_wLevel = 10;
        // HP 1 and EP 0 make the heal visible in every case, including those that change no slot.
        St(2).m_nHP = 1;
        St(2).m_wEP = 0;
        size_t at = 0;
        const size_t after = Run([&](ScriptAsm& a) {
            // Run returns the offset after the command, but the function does not have to begin at
            // zero, so the start is noted here and subtracted.
            at = a.Pos();
            std::vector<testkit::ScriptArg> args = {int64_t(2)};
            for (int v : c.operands)
                args.emplace_back(int64_t(v));
            a.Op(ScriptAsm::Opcode("set_slot_level"), args);
        });
        EXPECT_EQ(after - at, c.bytes);
        for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s)
            EXPECT_EQ(g_GameState.m_Quartz[2][s].m_wLevel, c.levels[s]) << s;
        // The rebuild and the full heal run whatever the slot.
        EXPECT_EQ(St(2).m_nHP, St(2).m_nMaxHP);
        // Rules out a pass in which the maximum is 1 as well and nothing was rebuilt or healed.
        EXPECT_GT(St(2).m_nMaxHP, 1);
        EXPECT_EQ(St(2).m_wEP, St(2).m_wMaxEP);
    }
}

TEST_F(PartyCommandTest, EquipNothingDropsTheGearStripEquipmentGivesItBack)
{
    // Puts character 3 back into the same starting state before each of the two commands: full
    // gear, quartz in all slots at level 2, an empty bag and HP 1.
    auto dress = []() {
        const WORD gear[EQUIP_SLOT_COUNT] = {10, 20, 30, 40, 50};
        std::memcpy(g_GameState.m_wEquip[3], gear, sizeof(gear));
        for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s)
            g_GameState.m_Quartz[3][s] = SQuartzSlot{static_cast<WORD>(600 + s), 2};
        // With the bag empty, the later counts show just what the command itself put there.
        for (SItemSlot& it : g_GameState.m_Items)
            it = SItemSlot{};
        St(3).m_wLevel = 10;
        St(3).m_nHP = 1;
    };
    dress();
    // Item 0 with slot 255 empties all gear and quartz slots at once. The quartz slots keep their
    // level; only their contents go.
    Run([](ScriptAsm& a) { a.Cmd("equip", {3, 0, 255}); });
    for (WORD w : g_GameState.m_wEquip[3])
        EXPECT_EQ(w, 0);
    for (const SQuartzSlot& q : g_GameState.m_Quartz[3]) {
        EXPECT_EQ(q.m_wQuartz, 0);
        EXPECT_EQ(q.m_wLevel, 2);
    }
    EXPECT_EQ(CountItemSlots(), 0) << "nothing given back";
    EXPECT_EQ(St(3).m_nHP, St(3).m_nMaxHP);

    dress();
    // Takes off gear slots 1 to 4 and all the quartz and puts them into the bag, leaving slot 0
    // worn and the slot levels unchanged.
    Run([](ScriptAsm& a) { a.Cmd("strip_equipment", {3}); });
    EXPECT_EQ(g_GameState.m_wEquip[3][0], 10) << "slot 0 stays";
    for (int s = 1; s < EQUIP_SLOT_COUNT; ++s)
        EXPECT_EQ(g_GameState.m_wEquip[3][s], 0);
    for (const SQuartzSlot& q : g_GameState.m_Quartz[3]) {
        EXPECT_EQ(q.m_wQuartz, 0);
        EXPECT_EQ(q.m_wLevel, 2);
    }
    // The gear of slots 1 to 4, then the first, middle and last quartz. Item 10 is checked apart,
    // since it is still worn and must not be in the bag too.
    for (int id : {20, 30, 40, 50, 600, 603, 606})
        EXPECT_EQ(GetItemCount(id, false), 1) << id;
    EXPECT_EQ(GetItemCount(10, false), 0);
    EXPECT_EQ(St(3).m_nHP, 1) << "no heal";
}

TEST_F(PartyCommandTest, PartnerIds)
{
    // A partner id is 238 plus the partner slot, so 238 fills slot 0 and 240 fills slot 2.
    // Character 4 joins with 255 in place of an id, which adds it to the party without taking a
    // partner slot.
    Run([](ScriptAsm& a) {
        a.Cmd("join_party", {3, 238, 255});
        a.Cmd("join_party", {4, 255, 255});
        a.Cmd("partner_slot", {1, 240, 5});
    });
    EXPECT_TRUE(IsInParty(3));
    EXPECT_TRUE(IsInParty(4));
    EXPECT_EQ(g_GameState.m_wPartner[0], 3);
    EXPECT_EQ(GetPartner(240), 5);
    for (int s = 0; s < PARTY_SLOT_COUNT; ++s) {
        if (s != 0 && s != 2) {
            EXPECT_EQ(g_GameState.m_wPartner[s], CHR_NONE) << s;
        }
    }

    struct Case {
        int id, want;
    };
    // Operation 0 of partner_slot asks where operation 1 sets. Id 250 names no partner and answers
    // -1.
    for (const Case& c : {Case{240, 5}, Case{238, 3}, Case{250, -1}}) {
        Run([&](ScriptAsm& a) { a.Cmd("partner_slot", {0, c.id}); });
        EXPECT_EQ(g_Script.m_nResult, c.want) << c.id;
    }
}

TEST_F(PartyCommandTest, QueryAnswers)
{
    g_GameState.m_dwParty[0] = 6;
    g_GameState.m_dwParty[1] = 9;
    g_GameState.m_Arts[9][40].m_wId = 77;
    // 0xFFFE is -2 in sixteen bits, which is how the case with the negative id comes to match this
    // entry.
    g_GameState.m_Arts[9][41].m_wId = 0xFFFE;
    g_GameState.m_Quartz[9][3].m_wLevel = 1;
    // As a signed sixteen-bit number this would read -25536, so the case shows that the answer is
    // widened without a sign.
    g_GameState.m_wEquip[9][2] = 40000;
    SChrStatus& s = St(9);
    // EP, its maximum and the bonus are given nonzero values on purpose: the zeros expected for
    // fields 3, 4 and 7 then cannot come from an empty record.
    s.m_wLevel = 12, s.m_nMaxHP = 345, s.m_nHP = 123, s.m_wMaxEP = 60, s.m_wEP = 44, s.m_wCP = 55;
    s.m_dwExp = 4321, s.m_sBonus = 8, s.m_sStat[0] = 31, s.m_sStat[7] = -5;
    g_GameState.m_wPreset[1][2] = 7;
    g_GameState.m_byEpisodeValue[3] = 200;
    struct Case {
        const char* name;
        Asm cmd;
        int want;
    };
    // Fields 8 to 15 of get_chr_status read the eight stats, so 15 is m_sStat[7]. The item cases
    // at the end depend on their order: 3 added and 2 removed leave 1, too few for the removal of
    // 5, which answers 0.
    const Case cases[] = {
        {"party_position", [](ScriptAsm& a) { a.Cmd("party_position", {9}); }, 1},
        {"party_position absent", [](ScriptAsm& a) { a.Cmd("party_position", {10}); }, -1},
        {"has_art", [](ScriptAsm& a) { a.Cmd("has_art", {9, 77}); }, 1},
        {"has_art negative id", [](ScriptAsm& a) { a.Cmd("has_art", {9, -2}); }, 1},
        {"has_art absent", [](ScriptAsm& a) { a.Cmd("has_art", {9, 78}); }, 0},
        {"has_art character 40", [](ScriptAsm& a) { a.Cmd("has_art", {40, 0}); }, 0},
        {"has_slot open", [](ScriptAsm& a) { a.Cmd("has_slot", {9, 3}); }, 1},
        {"has_slot shut", [](ScriptAsm& a) { a.Cmd("has_slot", {9, 2}); }, 0},
        {"has_slot 7", [](ScriptAsm& a) { a.Cmd("has_slot", {9, 7}); }, 0},
        {"level", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 0}); }, 12},
        {"maximum HP", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 1}); }, 345},
        {"HP", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 2}); }, 123},
        {"maximum EP answers 0", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 3}); }, 0},
        {"EP answers 0", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 4}); }, 0},
        {"CP", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 5}); }, 55},
        {"experience", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 6}); }, 4321},
        {"the bonus answers 0", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 7}); }, 0},
        {"STR", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 8}); }, 31},
        {"SPD signed", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 15}); }, -5},
        {"field 16", [](ScriptAsm& a) { a.Cmd("get_chr_status", {9, 16}); }, 0},
        {"get_equip unsigned", [](ScriptAsm& a) { a.Cmd("get_equip", {9, 2}); }, 40000},
        {"find_party_member", [](ScriptAsm& a) { a.Cmd("find_party_member", {1, 7}); }, 2},
        {"find_party_member absent", [](ScriptAsm& a) { a.Cmd("find_party_member", {1, 8}); }, 255},
        {"find_party_member in any preset", [](ScriptAsm& a) { a.Cmd("find_party_member", {9, 7}); }, 2},
        {"episode byte", [](ScriptAsm& a) { a.Cmd("episode", {5, 3}); }, 200},
        {"add_item", [](ScriptAsm& a) { a.Cmd("add_item", {20, 3}); }, 1},
        {"remove_item", [](ScriptAsm& a) { a.Cmd("remove_item", {20, 2}); }, 1},
        {"remove_item more than held", [](ScriptAsm& a) { a.Cmd("remove_item", {20, 5}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects this value, so a command that sets no answer fails instead of passing on
        // the answer of the case before.
        g_Script.m_nResult = 12345;
        Run(c.cmd);
        EXPECT_EQ(g_Script.m_nResult, c.want);
    }
}

TEST_F(PartyCommandTest, QueriesAnswerInsideExpressions)
{
    St(9).m_wLevel = 33;
    g_GameState.m_byEpisodeValue[2] = 9;
    // Here the answer becomes the operand of set_work instead of being read from m_nResult.
    // Character 9 was not put in the party, so the second query also shows that -1 keeps its sign
    // in a work variable.
    Run([](ScriptAsm& a) {
        a.Cmd("set_work", {1, ScriptExpr().Query("get_chr_status", {9, 0})});
        a.Cmd("set_work", {2, ScriptExpr().Query("party_position", {9})});
    });
    EXPECT_EQ(Work(1), 33);
    EXPECT_EQ(Work(2), -1);
}

TEST_F(PartyCommandTest, OperandLengthsAndIgnoredOperations)
{
    // Guards the end of m_byRemoteStore: slot 5 is one past the last, and a store there would
    // replace this value with the 6 below.
    g_GameState.m_byGameSwitch = 0x5A;
    g_GameState.m_byRemoteChr = 6;
    std::memset(g_GameState.m_byFlagSetA, 0, sizeof(g_GameState.m_byFlagSetA));
    std::memset(g_GameState.m_byFlagSetB, 0, sizeof(g_GameState.m_byFlagSetB));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // the operands
    };
    const Case cases[] = {
        {"episode 3 takes only its op", {3}},
        {"episode 4", {4, 2, 77}},
        {"remote_chr 0 into slot 4", {0, 4}},
        {"remote_chr 0 into slot 5 (past the store)", {0, 5}},
        {"remote_chr 1 from slot 200", {1, 200}},
        {"remote_chr 7", {7}},
        {"chr_flag_op 0 sets both sets", {0, 5, 0xEE, 0xEE}},
        {"chr_flag_op 1 on all", {1, 255, 0, 0}},
        {"chr_flag_op 2 past the bits", {2, 90, 0, 0}},
        {"chr_flag_op 9", {9, 1, 0, 0}},
    };
    // Runs parallel to the cases: entry i is the command whose operands are in case i, so the two
    // lists must be changed together.
    const char* names[] = {"episode", "episode", "remote_chr", "remote_chr", "remote_chr",
                           "remote_chr", "chr_flag_op", "chr_flag_op", "chr_flag_op", "chr_flag_op"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The code is written as raw bytes, so the lengths come from this table and not from the
        // assembler; the counter check in Run then tests the interpreter against them.
        std::vector<uint8_t> code = {static_cast<uint8_t>(ScriptAsm::Opcode(names[i]))};
        code.insert(code.end(), cases[i].bytes.begin(), cases[i].bytes.end());
        Run([&](ScriptAsm& a) { a.Raw(code); });
    }
    // The checks come after the loop and read the sum of all cases, so the later, ignored
    // operations must also have left the earlier results alone.
    EXPECT_EQ(g_GameState.m_byEpisodeValue[2], 77);
    EXPECT_EQ(g_GameState.m_byRemoteStore[4], 6);
    EXPECT_EQ(g_GameState.m_byGameSwitch, 0x5A) << "the byte after the store";
    EXPECT_EQ(g_GameState.m_byRemoteChr, 6);
    EXPECT_TRUE(TestChrFlagA(5));
    // Both flag sets began clear and operation 0 named only character 5, so flags 0 and 79 must
    // come from operation 1 with 255.
    for (int n : {0, 5, 79})
        EXPECT_TRUE(TestChrFlagB(n)) << n;
}

TEST_F(PartyCommandTest, CharactersOf32OrMoreChangeNothing)
{
    g_GameState.m_dwParty[0] = 1;
    // Most commands take the character first, but party_preset and partner_slot take it last. In
    // set_chr_status only 255 stands for the group, so 254 is just another number out of range.
    const Asm cmds[] = {
        [](ScriptAsm& a) { a.Cmd("join_party", {32, 238, 0}); },
        [](ScriptAsm& a) { a.Cmd("leave_party", {40, 0}); },
        [](ScriptAsm& a) { a.Cmd("set_chr_status", {32, 0, 5}); },
        [](ScriptAsm& a) { a.Cmd("set_chr_status", {254, 254, 5}); },
        [](ScriptAsm& a) { a.Cmd("set_condition_bits", {32, 1}); },
        [](ScriptAsm& a) { a.Cmd("reSetCondition", {200, 1}); },
        [](ScriptAsm& a) { a.Cmd("add_art", {32, -1}); },
        [](ScriptAsm& a) { a.Cmd("add_craft", {33, 0xFFFF}); },
        [](ScriptAsm& a) { a.Cmd("add_zcraft", {33, 5}); },
        [](ScriptAsm& a) { a.Cmd("set_slot_level", {40, 127, 3}); },
        [](ScriptAsm& a) { a.Cmd("equip", {40, 0, 255}); },
        [](ScriptAsm& a) { a.Cmd("strip_equipment", {40}); },
        [](ScriptAsm& a) { a.Cmd("set_chr_data", {40, 1, 5}); },
        [](ScriptAsm& a) { a.Cmd("get_chr_data", {40, 1, 3}); },
        [](ScriptAsm& a) { a.Cmd("party_preset", {1, 0, 40}); },
        [](ScriptAsm& a) { a.Cmd("partner_slot", {1, 238, 40}); },
    };
    for (size_t i = 0; i < std::size(cmds); ++i) {
        SCOPED_TRACE(i);
        // The get_chr_data case names work 3 as its destination, so it is given a known value
        // before the copy is taken.
        Work(3) = 17;
        SGameState before = g_GameState;
        Run(cmds[i]);
        // Running a script always moves the event thread itself, so its state is taken over before
        // the comparison; everything else has to match.
        before.m_EventThread = g_GameState.m_EventThread;
        EXPECT_EQ(std::memcmp(&before, &g_GameState, sizeof(before)), 0);
    }
}

TEST_F(PartyCommandTest, CharacterData)
{
    Run([](ScriptAsm& a) {
        // The value needs more than sixteen bits, so reading it back whole shows that neither
        // direction cuts it short.
        a.Cmd("set_chr_data", {6, 0, 0x123456});
        a.Cmd("get_chr_data", {6, 0, 10});
        a.Cmd("set_chr_data", {6, 2, 71});
        a.Cmd("set_chr_data", {6, 5, 74});
        a.Cmd("set_chr_data", {6, 6, 300});
    });
    // A reference, so the checks further down see what the later runs do to the same record.
    const SNameRecord& r = g_GameState.m_NameRecord[6];
    EXPECT_EQ(Work(10), 0x123456);
    EXPECT_EQ(r.m_dwChip[0], 71u);
    EXPECT_EQ(r.m_dwPattern[1], 74u);
    EXPECT_EQ(g_GameState.m_wZBreak[6], 300);
    // A record id copies the looks of that name record; an unknown one only
    // changes the id.
    Run([](ScriptAsm& a) {
        a.Cmd("set_chr_data", {6, 1, 12});
        a.Cmd("get_chr_data", {6, 1, 11});
    });
    EXPECT_EQ(Work(11), 12);
    EXPECT_EQ(r.m_dwChip[0], 112u);
    // The 74 set by field 5 earlier is gone: the copy replaces the patterns along with the chips,
    // even where the source holds 0.
    EXPECT_EQ(r.m_dwPattern[1], 0u);
    EXPECT_EQ(r.m_dwPicture, 0u);
    Run([](ScriptAsm& a) { a.Cmd("set_chr_data", {6, 1, 500}); });
    EXPECT_EQ(g_GameState.m_wNameRecordId[6], 500);
    EXPECT_EQ(r.m_dwChip[0], 112u);
}

} // namespace
} // namespace scripttest
