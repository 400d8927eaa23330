// Actor commands that act at once, the talk-target query and the party's
// sheet looks.
#include <gtest/gtest.h>

#include <string>

#include "field/actor_move.h"
#include "script/game_state.h"
#include "script/scene.h"
#include "script/script_fixture.h"
#include "testkit/log_capture.h"
#include "testkit/scene_writer.h"

namespace {

using namespace scripttest;

// Runs single script commands on a real script thread and looks at the game state they leave. The
// talk target is a plain global outside that state, so it is put back to none after each test.
class ActorCommandTest : public ScriptTest {
protected:
    void TearDown() override { g_nTalkTarget = TALK_NONE; }
    // One command on the event thread; true when the thread went on past it.
    bool Run(const std::string& command, std::initializer_list<testkit::ScriptArg> args)
    {
        // The script is the command, then a write of 1 to work 100, then the end. A command that
        // makes the thread wait stops it before that write, so Run returns false; a command that
        // finishes at once lets it through.
        ScriptAsm a;
        a.Function(0).Cmd(command, args).Cmd("set_work", {100, ScriptExpr().Push(1)}).Cmd("end_thread");
        Load(1, a);  // slot 0 keeps the scene
        // An earlier Run leaves 1 here, which would make a waiting command look finished.
        Work(100) = 0;
        Start(Event(), 1);
        g_Script.RunThread(&Event());
        return Work(100) == 1;
    }
    // A scene of n NPCs; NPC 0's init sets work 50 and stops.
    void LoadScene(int nNpcs)
    {
        // NPC 0 names function 1 as its init and the others have none. Function 0 restarts the
        // actor that runs it (254) and then writes work 51, so work 51 tells whether the caller
        // went on after the restart. Function 1 adds to work 50, so a second run would show as 2.
        SceneSpec s;
        s.records = {testkit::SceneRecordAt(0, 0, 0)};
        for (int i = 0; i < nNpcs; ++i)
            s.npcs.push_back(testkit::SceneNpcAt(0, 0, 0, 0, 0, i == 0 ? 0 : -1, i == 0 ? 1 : -1));
        const ScriptBytes b = testkit::BuildSceneFile(s, [](ScriptAsm& a) {
            a.Function(0).Cmd("restart_actor", {254}).Cmd("set_work", {51, ScriptExpr().Push(1)}).Cmd("end_thread");
            a.Function(1).Cmd("set_work", {50, ScriptExpr().Work(50).Push(1).Apply(ScriptExpr::ADD)}).Cmd("halt");
        });
        LoadBytes(0, b);
        // The sections are bound after the load because they lie in the bytes just placed in slot
        // 0.
        g_Script.BindSceneSections();
    }
};

// Targets below 128 are asked for by their own number, those from 128 on by 1000 plus the distance
// from 128, so 130 is 1002. 255 and 1255 ask whether there is a target of the one or the other
// kind. Target 0 is a valid actor and not the same as none.
TEST_F(ActorCommandTest, TalkTargetQueries)
{
    struct Case {
        int target;
        int id;
        int want;
    };
    const Case cases[] = {
        {20, 255, 1},    {130, 255, 0},   {TALK_NONE, 255, 0}, {20, 20, 1},    {20, 21, 0},
        {130, 1255, 1},  {20, 1255, 0},   {TALK_NONE, 1255, 0}, {130, 1002, 1}, {130, 1003, 0},
        {20, 1020, 0},   {0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " asked " + std::to_string(c.id));
        g_nTalkTarget = c.target;
        // A value the query never gives, so an answer of 0 is known to have been written and not
        // left over.
        g_Script.m_nResult = -5;
        EXPECT_TRUE(Run("test_talk_target", {c.id}));
        EXPECT_EQ(g_Script.m_nResult, c.want);
    }
}

// Other actors' chips start at 64, so 5 is stored as 69 and -1 on actor 20 as 63. For a party
// member -1 instead picks the chip by party position at two slots each, which gives 4 for the
// third member.
TEST_F(ActorCommandTest, ChipFrameAndPositionWrites)
{
    for (int p = 0; p < 3; ++p)
        g_GameState.m_dwParty[p] = static_cast<DWORD>(p);
    EXPECT_TRUE(Run("set_chr_chip", {2, -1}));
    EXPECT_EQ(g_GameState.m_FieldChr[2].m_wChip, 4);
    Run("set_chr_chip", {20, -1});
    EXPECT_EQ(g_GameState.m_FieldChr[20].m_wChip, 63);
    Run("set_chr_chip", {200, 5});
    EXPECT_EQ(g_GameState.m_FieldChr[0].m_wChip, 69) << "an actor of 128 or more writes actor 0";
    Run("set_chr_frame", {7, 3});
    EXPECT_EQ(g_GameState.m_FieldChr[7].m_wFrame, 3);
    // Each frame stands for 10 units of animation time, so the frame number and the time have to
    // be written together.
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[7].m_fAnimTime, 30.0f);
    Run("set_chr_pos", {8, 1500, -250, 3000, 270});
    // Script positions are in thousandths, so -250 becomes -0.25, while the direction is taken as
    // whole degrees.
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[8].m_vPos[1], -0.25f);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[8].m_fDir, 270.0f);
    g_GameState.m_FieldChr[9].m_wKind = 0x0F;
    Run("clear_chr_flags", {9, 0x05});
    Run("set_chr_flags", {9, 0x100});
    // 0x0F without 0x05 leaves 0x0A, and adding 0x100 gives 0x10A: both commands change just the
    // bits they name.
    EXPECT_EQ(g_GameState.m_FieldChr[9].m_wKind, 0x10A);
    g_GameState.m_FieldActor[9].m_wFlags = 0x8001;
    Run("clear_actor_flags", {9, 0x8000});
    Run("set_actor_flags", {9, 0x2000});
    EXPECT_EQ(g_GameState.m_FieldActor[9].m_wFlags, 0x2001);
}

// Binding to a map object stores its number, clears bit 0 of the kind and zeroes the angle. An
// actor number past the table changes nothing here, whereas set_chr_chip writes actor 0 for such a
// number; the script goes on in either case.
TEST_F(ActorCommandTest, BindAndAttachNeedAnActorInTheTable)
{
    g_GameState.m_FieldChr[4].m_wKind = 0x0003;
    g_GameState.m_FieldChr[4].m_vAngle[1] = 20.0f;
    EXPECT_TRUE(Run("bind_chr_object", {4, 2}));
    EXPECT_EQ(g_GameState.m_FieldActor[4].m_wMapObject, 2);
    EXPECT_EQ(g_GameState.m_FieldChr[4].m_wKind, 0x0002);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[4].m_vAngle[1], 0.0f);
    const SFieldActor before = g_GameState.m_FieldActor[0];
    EXPECT_TRUE(Run("bind_chr_object", {200, 2}));
    EXPECT_EQ(g_GameState.m_FieldActor[0].m_wMapObject, before.m_wMapObject);
    EXPECT_TRUE(Run("attach_chr", {300, 1, std::string("frame")}));
}

// The same function ends differently for an NPC and a party actor. For the NPC the restart
// replaces the running code, so work 51 stays 0 and the thread rests in the init's halt, still
// counted as running.
TEST_F(ActorCommandTest, RestartActorOnItself)
{
    LoadScene(2);
    // An NPC's thread 0 restarting its own actor runs the init function in
    // the same frame.
    SScriptThread& npc = ActorThread(16, 0);
    Start(npc, 0, 0, 16);
    g_Script.RunThread(&npc);
    EXPECT_EQ(Work(50), 1);
    EXPECT_EQ(Work(51), 0);
    EXPECT_EQ(npc.m_byState, THREAD_RUNNING);
    // A party actor's thread finishes its commands this frame and is idle.
    SScriptThread& party = ActorThread(1, 2);
    Start(party, 0, 0, 1);
    g_Script.RunThread(&party);
    EXPECT_EQ(Work(51), 1);
    EXPECT_EQ(party.m_byState, THREAD_IDLE);
}

// Scene NPCs start at actor 16, so two of them hold 16 and 17 and clearing begins at 18. With 112
// NPCs the first free number would be 16 + 112 = 128, the end of the table.
TEST_F(ActorCommandTest, MonstersZeroClearsTheActorsAfterTheNpcs)
{
    LoadScene(2);
    // Every actor is marked as a monster first, NPCs included, so that the place where clearing
    // begins can be seen.
    for (int a = 16; a < 128; ++a) {
        g_GameState.m_FieldActor[a].m_wFlags = ACTOR_MONSTER;
        g_GameState.m_FieldChr[a].m_wKind = 1;
    }
    EXPECT_TRUE(Run("monsters", {0}));
    EXPECT_EQ(g_GameState.m_FieldActor[17].m_wFlags, ACTOR_MONSTER);
    EXPECT_EQ(g_GameState.m_FieldActor[18].m_wFlags, ACTOR_UNUSED);
    EXPECT_EQ(g_GameState.m_FieldChr[127].m_wKind, 0x80);
    EXPECT_EQ(g_GameState.m_FieldActor[127].m_wMapObject, MAP_OBJECT_NONE);
    LoadScene(112);
    g_GameState.m_FieldActor[127].m_wFlags = ACTOR_MONSTER;
    Run("monsters", {0});
    EXPECT_EQ(g_GameState.m_FieldActor[127].m_wFlags, ACTOR_MONSTER) << "112 NPCs leave nothing to clear";
}

// Chip slots are handed out in preset order, and the members of preset 1 land on field actors 4
// and 5. With both sets 0, preset 0 accounts for slots 0 to 3, character 2 takes 4 and 5, and
// character 3 starts at 6. With set B at 6, character 2 takes one slot and character 3 starts at
// 5.
TEST_F(ActorCommandTest, TeamLooksCountChipSlotsAcrossPresets)
{
    SGameState& g = g_GameState;
    // All places are emptied first, since a leftover member in an earlier place would shift each
    // slot number after it.
    for (auto& preset : g.m_wPreset)
        for (WORD& w : preset)
            w = CHR_NONE;
    g.m_wPreset[0][0] = 0;
    g.m_wPreset[0][2] = 1;
    g.m_wPreset[0][3] = 25;  // not playable: skipped
    g.m_wPreset[1][0] = 2;
    g.m_wPreset[1][1] = 3;
    for (int c = 0; c < 4; ++c)
        g.m_wNameRecordId[c] = 5;  // an empty row: nothing loads, slots still count
    struct Case {
        int flags;
        int setA, setB;
        int chip4, chip5;
    };
    const Case cases[] = {
        {0, 0, 0, 4, 6},  // preset 0 skipped, 2 slots per member; A and B each take one
        {0, 0, 6, 4, 5},  // look set 6 takes no slot
        {1, 0, 0, 4, 6},  // preset 0 loads its two members' two looks
        {1, 6, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags * 100 + c.setA * 10 + c.setB);
        EXPECT_TRUE(Run("load_team_chr", {c.setA, c.setB, c.flags}));
        EXPECT_EQ(g.m_FieldChr[4].m_wChip, c.chip4);
        EXPECT_EQ(g.m_FieldChr[5].m_wChip, c.chip5);
        EXPECT_EQ(g.m_FieldChr[4].m_wKind, 0x149);
        EXPECT_EQ(g.m_FieldChr[4].m_wChrNo, 2);
        EXPECT_EQ(g.m_FieldActor[4].m_wFlags, 0);
    }
}

// Refusing a look never holds up the script: the command finishes in each case. The log line is
// expected just for the last row, whose id goes with the record that is in range but empty.
TEST_F(ActorCommandTest, LoadChrRefusesWhatHasNoLook)
{
    g_GameState.m_wNameRecordId[1] = 0;
    g_GameState.m_wNameRecordId[2] = 32;
    g_GameState.m_wNameRecordId[3] = 5;  // a row the table leaves empty
    struct Case {
        int id;
        int set;
        bool bLogsNoLook;
    };
    const Case cases[] = {{258, 0, false}, {259, 0, false}, {276, 0, false}, {258, 6, false}, {260, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id * 10 + c.set);
        // A new capture for each case keeps a message from one row from counting for the next.
        CLogCapture log;
        EXPECT_TRUE(Run("load_chr", {c.id, 70, c.set}));
        EXPECT_EQ(log.Bytes().find("has no look") != std::string::npos, c.bLogsNoLook);
    }
}

} // namespace
