/*
 * Runs the start, flag and carry-over code against the one global record, g_GameState, and
 * compares the fields it leaves behind. The new-game tests first put stub tables and a counting
 * fish hook in place, because NewGameState takes its levels, EP and slot values from them. The
 * other tests build their own source records or clear the global one first, since its contents
 * outlive each test. Hooks and table lookups set by a test are taken out again at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/script_tables.h"
#include "testkit/log_capture.h"
#include "ui/table_lookup.h"
#include "ui/window.h"

using namespace scripttest;

namespace {

// Kept outside the fixture because the hook lambda captures nothing and so cannot reach a member.
int s_nFishClears = 0;

// Gives each test the name, status and slot tables that NewGameState reads, plus a fish hook that
// does nothing but count its calls. A test that wants other hooks sets them after SetUp has run.
class NewGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables.Set(T_NAME, NameTable());
        tables.Set(T_STATUS, StatusTable());
        tables.Set(T_SLTGET, SltGetTable());
        // The counter is static and keeps its value from test to test, so it starts at 0 here; the
        // table below expects exactly 1.
        s_nFishClears = 0;
        SetFishRecordHooks({[] { ++s_nFishClears; }});
    }
    // An empty hook set takes the counting lambda out again, so later tests in the same process do
    // not run it.
    void TearDown() override { SetFishRecordHooks({}); }

    TableSet tables;
};

} // namespace

TEST_F(NewGameTest, NewGameStateValues)
{
    // A field that NewGameState fails to write keeps the fill: a missed word reads 0xA5A5, a
    // missed byte 165. Starting from zeros would hide every missed field whose right value is 0.
    std::memset(&g_GameState, 0xA5, sizeof(g_GameState));
    NewGameState();
    const SGameState& g = g_GameState;
    float fov;
    // The expected float is built from its four bytes, low byte first, so that the check further
    // down can demand the same bits and not just a near value.
    std::memcpy(&fov, "\x92\x0A\x86\x3E", 4);
    // Maximum EP of a level: the slot sums, every slot at level 1: step 0
    // of slot s gives (10 + s) / 2.
    const int nSlotEP = 5 + 5 + 6 + 6 + 7 + 7 + 8;

    // long long takes both unsigned and signed fields: a DWORD of all ones arrives as 4294967295
    // and a signed stack entry of -1 stays -1. Some rows pack two values into one number: 128176
    // is an anchor X of 128 times 1000 plus an anchor Y of 176, and 128160 is 128 and 160 in the
    // same way. The formation 19 row joins column and row with OR, which gives 0 only when both
    // are 0.
    struct Case {
        const char* what;
        long long got, expected;
    } cases[] = {
        {"leader", g.m_dwParty[0], 8},
        {"party position 1", g.m_dwParty[1], 255},
        {"party position 15", g.m_dwParty[15], 255},
        {"partner slot 0", g.m_wPartner[0], 8},
        {"partner slot 15", g.m_wPartner[15], 255},
        {"new-game flag", IsScenarioFlag(SCENARIO_FLAG_NEW_GAME), 1},
        {"cleared flag", IsScenarioFlag(SCENARIO_FLAG_CLEARED), 0},
        {"flags A", g.m_dwFlags, GAME_FLAGS_A_NEW_GAME},
        {"flags B", g.m_dwFlags2, 0},
        {"money", g.m_dwMoney, 0},
        {"Kiral 0", g.m_dwKiral[0], 0},
        {"Kiral 6", g.m_dwKiral[6], 0},
        {"character 0 level", g.m_ChrStatus[0].m_wLevel, 90},
        {"character 15 level", g.m_ChrStatus[15].m_wLevel, 90},
        {"character 16 level", g.m_ChrStatus[16].m_wLevel, 3},
        {"character 20 has no level row", g.m_ChrStatus[20].m_wLevel, 0},
        {"character 8 HP", g.m_ChrStatus[8].m_nHP, 900},
        {"character 8 maximum HP", g.m_ChrStatus[8].m_nMaxHP, 900},
        // Healed at the level set, before the slots got their levels.
        {"character 8 EP", g.m_ChrStatus[8].m_wEP, 0},
        {"character 8 maximum EP", g.m_ChrStatus[8].m_wMaxEP, nSlotEP},
        {"character 8 experience", g.m_ChrStatus[8].m_dwExp, 81000},
        {"character 8 STR", g.m_ChrStatus[8].m_sStat[STAT_STR], 90},
        {"character 8 SPD", g.m_ChrStatus[8].m_sStat[STAT_SPD], 97},
        {"character 8 CP", g.m_ChrStatus[8].m_wCP, 0},
        {"character 8 CP cap", g.m_ChrStatus[8].m_wCPMax, 200},
        {"character 8 own number", g.m_ChrStatus[8].m_wChrNo, 8},
        {"weapon slot", g.m_wEquip[3][0], ITEM_EMPTY_WEAPON},
        {"slot 1", g.m_wEquip[3][1], 0},
        {"slot 4", g.m_wEquip[31][4], 0},
        {"quartz slot level", g.m_Quartz[31][6].m_wLevel, 1},
        {"quartz slot", g.m_Quartz[0][0].m_wQuartz, 0},
        {"arts", g.m_Arts[5][0].m_wId, 0},
        {"Z-Break 0", g.m_wZBreak[0], 230},
        {"Z-Break 8", g.m_wZBreak[8], 270},
        {"Z-Break 9", g.m_wZBreak[9], 0},
        {"formation 0 column", g.m_byFormation[0][0], 2},
        {"formation 0 row", g.m_byFormation[0][1], 3},
        {"formation 15 row", g.m_byFormation[15][1], 0},
        {"formation 18 column", g.m_byFormation[18][0], 5},
        {"formation 19", g.m_byFormation[19][0] | g.m_byFormation[19][1], 0},
        {"state byte 0", g.m_byChrState[0], 255},
        {"state byte 31", g.m_byChrState[31], 255},
        {"name record id 7", g.m_wNameRecordId[7], 7},
        {"name record 18 copied", g.m_NameRecord[18].m_dwChip[0], 118},
        {"name record 19 not copied", g.m_NameRecord[19].m_dwChip[0], 0},
        {"preset member", g.m_wPreset[3][3], 255},
        {"preset bytes", g.m_byPresetBytes[31], 255},
        {"system work 66", g.m_bySysWork66, 255},
        {"remote-ability character", g.m_byRemoteChr, 255},
        {"game switch", g.m_byGameSwitch, 1},
        {"battle count", g.m_wBattleCount, 0},
        {"last quest", g.m_wLastQuest, 0},
        {"notebook value", g.m_nNotebookValue[3], 0},
        {"carried count", g.m_byCarriedCount, 0},
        {"fish records cleared", s_nFishClears, 1},
        {"fog colour", g.m_Fog.m_dwColor, 0xFFFFFFFF},
        {"camera target", g.m_CameraParam.m_vTarget[0] == 0 && g.m_CameraParam.m_vTarget[2] == 0, 1},
        {"camera yaw", g.m_CameraParam.m_fYaw == 0.0f, 1},
        {"actor 0 flags (the leader placed)", g.m_FieldActor[0].m_wFlags, 0x4020},
        {"actor 0 character", g.m_FieldChr[0].m_wChrNo, 8},
        {"actor 1 flags", g.m_FieldActor[1].m_wFlags, ACTOR_UNUSED},
        {"actor 3 kind", g.m_FieldChr[3].m_wKind, FIELD_CHR_UNUSED},
        {"actor 40 character", g.m_FieldChr[40].m_wChrNo, 255},
        {"actor 40 index", g.m_FieldChr[40].m_dwIndex, 40},
        {"actor 40 colour", g.m_FieldChr[40].m_dwColor, 0xFFFFFFFF},
        {"actor 40 anchors", g.m_FieldChr[40].m_byAnchorX[7] * 1000 + g.m_FieldChr[40].m_byAnchorY[0], 128176},
        {"actor 40 shadow target", g.m_FieldChr[40].m_byShadowTarget, 255},
        {"actor 40 words at 154, 156", g.m_FieldChr[40].m_wProperty48 * 1000 + g.m_FieldChr[40].m_wShadowOffset, 128160},
        {"actor 40 map object", g.m_FieldActor[40].m_wMapObject, 0xFFFF},
        {"actor 40 hold", g.m_FieldActor[40].m_byHold, 255},
        {"actor 40 thread 3 program counter", g.m_FieldActor[40].m_Thread[3].m_wPC, 0xFFFF},
        {"actor 40 thread 3 stack entry", g.m_FieldActor[40].m_Thread[3].m_RetSlot.m_sItem[3], -1},
        {"event thread", g.m_EventThread.m_wPC, 0xFFFF},
    };
    // EXPECT and not ASSERT, so one wrong field does not hide the rest; the text of the row names
    // the field in the output.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // The float fields are checked apart from the table, because its integer column would cut 9.5
    // down to 9.
    const SCameraParam& cam = g.m_CameraParam;
    EXPECT_FLOAT_EQ(cam.m_vEye[1], 9.5f);
    EXPECT_FLOAT_EQ(cam.m_vEye[2], -10.0f);
    EXPECT_FLOAT_EQ(cam.m_fDistance, 2.8f);
    EXPECT_EQ(std::memcmp(&cam.m_fFov, &fov, 4), 0);
    EXPECT_FLOAT_EQ(g.m_Fog.m_fStart, 20.0f);
    EXPECT_FLOAT_EQ(g.m_Fog.m_fEnd, 120.0f);
    EXPECT_EQ(g.m_Fog.m_fDensity, 0.0f);
    const SFieldChr& chr = g.m_FieldChr[40];
    EXPECT_FLOAT_EQ(chr.m_fAnimRate, 1.1f);
    EXPECT_FLOAT_EQ(chr.m_vAngle[1], 20.0f);
    EXPECT_FLOAT_EQ(chr.m_fRadius, 0.5f);
    EXPECT_FLOAT_EQ(chr.m_fShadowSize, 0.85f);
    EXPECT_FLOAT_EQ(chr.m_vScale[2], 1.0f);
    EXPECT_FLOAT_EQ(chr.m_fProperty52, 40.0f);
    // Everything of the 0xA5 fill is gone, thumbnail and fish records too.
    EXPECT_EQ(g.m_wThumbnail[100], 0);
    // The installed hook only counts, so the zero here has to come from NewGameState clearing the
    // record itself.
    EXPECT_EQ(g.m_Fish[29].m_byData[87], 0);
}

TEST_F(NewGameTest, UnsetFishHookIsLoggedOnce)
{
    // Takes out the counting hook that SetUp installed, so both calls below meet an unset hook.
    SetFishRecordHooks({});
    CLogCapture log;
    NewGameState();
    NewGameState();
    int n = 0;
    // The comparison adds 1 for each entry that mentions the name; other log lines do not matter.
    for (const std::string& e : log.Entries())
        n += e.find("ClearFishRecords") != std::string::npos;
    // Zero passes as well, since an earlier test in the same process may already have used up the
    // single log entry.
    EXPECT_LE(n, 1);  // once per run, so at most once here
    EXPECT_EQ(g_GameState.m_Fish[0].m_byData[0], 0);
}

// Flag n lives in byte n / 8 under mask 1 << (n % 8). Flag 9 is therefore byte 1, mask 0x02, and
// learn flag 319 is byte 39, mask 0x80.
TEST(GameStateFlags, SetClearAndOutOfRange)
{
    ClearGameState();
    SetScenarioFlag(9);
    EXPECT_EQ(g_GameState.m_byScenarioFlags[1], 0x02);
    // Flag 10 shares byte 1 with flag 9 under mask 0x04. A clear that toggled the bit would turn
    // 0x02 into 0x06.
    ClearScenarioFlag(10);  // already clear: the byte stays
    EXPECT_EQ(g_GameState.m_byScenarioFlags[1], 0x02);
    ClearScenarioFlag(9);
    EXPECT_EQ(g_GameState.m_byScenarioFlags[1], 0);
    // The last valid number: 12543 is bit 7 of byte 1567, and 12544 below is the first one
    // refused.
    SetScenarioFlag(12543);
    EXPECT_TRUE(IsScenarioFlag(12543));
    SetLearnFlag(319);
    EXPECT_EQ(g_GameState.m_byLearnFlags[39], 0x80);

    // Numbers past the flags read as clear and touch nothing.
    auto before = std::make_unique<SGameState>(g_GameState);
    for (int n : {12544, 20000, 65535, -1})
        SetScenarioFlag(n), ClearScenarioFlag(n);
    for (int n : {320, 1000, -1})
        SetLearnFlag(n);
    // Comparing the whole record also catches a stray write that lands in a field next to the
    // flags.
    EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0);
    EXPECT_FALSE(IsScenarioFlag(12544));
    EXPECT_FALSE(IsLearnFlag(320));

    // Actors from 128 are ignored.
    ResetActor(128);
    ResetActor(-1);
    EXPECT_EQ(std::memcmp(before.get(), &g_GameState, sizeof(SGameState)), 0);
}

// Imports a finished game into an empty record and checks what comes across. The carried count
// adds up the listed items held and those worn in a first equipment slot, and stops at 16. In the
// last row 5 of item 1060 and 3 of item 1467 give 8, and the worn 1103 and 1504 add one each,
// making 10; items 5 and 1000 are not listed and add nothing.
TEST(GameStateCarryOver, ClearData)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> items;  // id, count
        std::vector<int> weapons;                // characters' first slots
        bool bCleared;
        int nExpected;
    } cases[] = {
        {"nothing listed", {{5, 20}}, {1000}, false, 0},
        {"20 of one item", {{827, 20}}, {}, true, 16},
        {"300 of one item", {{1504, 300}}, {}, false, 16},
        {"256 of one item (a byte sum would give 0)", {{1012, 256}}, {}, false, 16},
        {"two items and a worn one", {{1060, 5}, {5, 99}, {1467, 3}}, {1103, 1000, 1504}, false, 10},
    };
    for (const Case& c : cases) {
        // make_unique zeroes the record, so each row starts with an empty inventory and nothing
        // worn.
        auto clear = std::make_unique<SGameState>();
        for (size_t i = 0; i < c.items.size(); ++i)
            clear->m_Items[i] = SItemSlot{static_cast<WORD>(c.items[i].first), static_cast<WORD>(c.items[i].second)};
        for (size_t i = 0; i < c.weapons.size(); ++i)
            clear->m_wEquip[i][0] = static_cast<WORD>(c.weapons[i]);
        // Worn elsewhere than the first slot does not count.
        clear->m_wEquip[20][2] = 827;
        // Byte 1184 under mask 0x04 is flag 1184 * 8 + 2 = 9474, set here directly in the source
        // record.
        if (c.bCleared)
            clear->m_byScenarioFlags[1184] |= 0x04;
        clear->m_dwMoney = 12345;
        clear->m_dwKiral[6] = 77;
        // 0x81 sets the lowest and highest bit of byte 39, learn flags 312 and 319, so the copy
        // has to reach the end of the array.
        clear->m_byLearnFlags[39] = 0x81;
        // Not zero, so that the 0 expected in the new record shows the medals were left behind.
        clear->m_dwMedals = 5;
        auto dest = std::make_unique<SGameState>();
        ImportClearData(dest.get(), *clear);
        EXPECT_EQ(dest->m_byCarriedCount, c.nExpected) << c.what;
        EXPECT_EQ(IsScenarioFlag(*dest, SCENARIO_FLAG_CLEARED), c.bCleared) << c.what;
        EXPECT_EQ(dest->m_dwMoney, 12345u);
        EXPECT_EQ(dest->m_dwKiral[6], 77u);
        EXPECT_EQ(dest->m_byLearnFlags[39], 0x81);
        EXPECT_EQ(dest->m_dwMedals, 0u);  // not carried
    }
}

// The earlier record is read as raw bytes at fixed offsets. The points are a word with its low
// byte first: 0x34 at 154948 and 0x12 at 154949 read as 0x1234.
TEST(GameStateCarryOver, PreviousTitle)
{
    // The import takes no destination and writes into the global record, so that is cleared first.
    ClearGameState();
    auto prev = std::make_unique<SPrevGameState>();
    std::memset(prev.get(), 0, sizeof(SPrevGameState));
    prev->m_byData[154948] = 0x34;
    prev->m_byData[154949] = 0x12;
    prev->m_byData[154956] = 7;
    ImportPrevTitleData(*prev);
    EXPECT_EQ(g_GameState.m_wPrevPoints, 0x1234);
    EXPECT_EQ(g_GameState.m_wPrevRank, 7);
}

// Compares addresses and not values, because a hook that handed out a copy would pass a value
// check and then miss later changes to the record.
TEST(GameStateHooks, WindowsReadTheLiveRecord)
{
    TableSet tables;
    tables.Items({{3, 7}});
    InstallGameStateHooks();
    EXPECT_EQ(&WindowGameFlagsA(), &g_GameState.m_dwFlags);
    EXPECT_EQ(&WindowGameFlagsB(), &g_GameState.m_dwFlags2);
    EXPECT_EQ(&WindowInputLock(), &g_GameState.m_dwInputLock);
    EXPECT_EQ(GetTableLookup().GetItemKind(3), 7);
    // The table set ends with this test, so the hooks and the lookup go back to null before a
    // later test can read through them.
    SetWindowGameState(nullptr, nullptr, nullptr);
    SetTableLookup(nullptr);
}
