// The system command and the scene-level commands against recording
// screens and mini-games: what each answers and where pc stands around
// the call.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/input.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/scene.h"
#include "script/script_fixture.h"
#include "testkit/log_capture.h"

namespace {

using namespace scripttest;

// Hook lambdas capture nothing, so what they record and what they answer lives at file level;
// SetUp resets all four values before each test.
std::vector<std::string> s_Calls;
// Event thread's pc sampled inside a hook, which shows whether the command moved pc before or
// after it called the screen.
WORD s_wPcAtCall;
bool s_bAnswer;
int s_nAnswer;

void Record(const std::string& s) { s_Calls.push_back(s); }

// Installs recording hooks, then runs single commands on the event thread. A test judges a command
// by the recorded call, the result value and where pc stands.
class SystemTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        s_Calls.clear();
        s_wPcAtCall = 0;
        s_bAnswer = false;
        s_nAnswer = 0;
        SSceneCommandHooks& h = g_SceneCommandHooks;
        // Clears every hook first, so those not assigned below stay unset. The row "29 unset
        // answers 0" depends on that.
        h = {};
        // The hook takes chr before flags, while the script gives flags before chr: operands
        // 0x1234, 77, 2, 0x10, 3 arrive as 4660, 77, 2, 3, 17.
        h.pfnBattleEntry = [](int set, int control, int type, int chr, int flags) {
            s_wPcAtCall = g_GameState.m_EventThread.m_wPC;
            Record("battle " + std::to_string(set) + " " + std::to_string(control) + " " + std::to_string(type) +
                   " " + std::to_string(chr) + " " + std::to_string(flags));
        };
        h.pfnSaveGameMenu = [] {
            s_wPcAtCall = g_GameState.m_EventThread.m_wPC;
            Record("save");
        };
        h.pfnOpenShop = [](int shop, int arg) {
            Record("shop " + std::to_string(shop) + " " + std::to_string(arg));
            return s_nAnswer;
        };
        // Records a1, a2 and a8 only. The floats are written as whole tenths to keep the string
        // exact: an operand of 1500 arrives as 1.5 and is recorded as 15.
        h.pfnFishing = [](int a1, float a2, float, float, int, float, float, float a8) {
            Record("fish " + std::to_string(a1) + " " + std::to_string(static_cast<int>(a2 * 10)) + " " +
                   std::to_string(static_cast<int>(a8 * 10)));
            return s_bAnswer;
        };
        h.pfnQuiz = [](int a1) {
            Record("quiz " + std::to_string(a1));
            return s_nAnswer;
        };
        // Records nothing, so the duel rows expect an empty call list although the hook runs.
        h.pfnPokerDuel = [](int) { return s_bAnswer; };
        // Takes no arguments, so the stage is read from m_nSceneEntry; it is right only if the
        // command stored it before the call.
        h.pfnMiniGame05 = [] {
            s_wPcAtCall = g_GameState.m_EventThread.m_wPC;
            Record("shooter " + std::to_string(g_GameState.m_nSceneEntry));
        };
        // The three digits are joined without separators: "camp 114" means 1, 1 and 4.
        h.pfnOpenCampMenu = [](int a, int b, int c) {
            Record("camp " + std::to_string(a) + std::to_string(b) + std::to_string(c));
        };
    }
    // The hook table is global and outlives the fixture, so it is emptied for whatever test runs
    // next.
    void TearDown() override { g_SceneCommandHooks = {}; }

    // Runs one command on the event thread, then "end_thread" follows.
    void Run(const std::string& command, std::initializer_list<testkit::ScriptArg> args)
    {
        ScriptAsm a;
        a.Function(0).Cmd(command, args);
        // Must be taken between the command and the marker: this is the offset pc has once the
        // command and its operands are passed.
        m_wAfter = static_cast<WORD>(a.Pos());
        a.Cmd("set_work", {100, ScriptExpr().Push(1)}).Cmd("end_thread");
        Load(0, a);
        // Clears the marker of an earlier Run in the same test, or RanOn would report that one.
        Work(100) = 0;
        Start(Event());
        m_wStart = Event().m_wPC;
        g_Script.RunThread(&Event());
    }
    // True only if the set_work after the command ran in the same RunThread call. False covers
    // both a thread still on the command and one stopped just past it; compare pc with m_wStart
    // and m_wAfter to tell them apart.
    bool RanOn() const { return g_GameState.m_nWork[100] == 1; }
    WORD m_wStart = 0, m_wAfter = 0;
};

TEST_F(SystemTest, SubOperationsAnswerInTheResultValue)
{
    // Marks rows whose sub-operation must leave m_nResult alone; those expect the 1234 stored
    // before the run.
    constexpr int kKeep = INT_MIN;
    struct Case {
        const char* what;
        int sub;
        int a1, a2;
        int answer;
        bool bAnswer;
        int want;
        const char* call;
    };
    // Sub-op 36 answers a distance in thousandths: actor 1 stands at x 3, z 4, which is 5 away
    // from actor 0, hence 5000. Record 30, record -1 and actor 200 all answer 0.
    const Case cases[] = {
        {"33 answers 0", 33, 0, 0, 0, false, 0, nullptr},
        {"18 sums a fish record", 18, 3, 0, 0, false, 50 * 200, nullptr},
        {"18 outside the records", 18, 30, 0, 0, false, 0, nullptr},
        {"18 below the records", 18, -1, 0, 0, false, 0, nullptr},
        {"36 between two actors", 36, 0, 1, 0, false, 5000, nullptr},
        {"36 with an actor of 200", 36, 0, 200, 0, false, 0, nullptr},
        {"14 a fish caught", 14, 7, 1500, 0, true, 1, "fish 7 15 0"},
        {"14 nothing caught", 14, 7, 1500, 0, false, 0, "fish 7 15 0"},
        {"26 the quiz's prize", 26, 2, 0, 3, false, 3, "quiz 2"},
        {"28 a lost duel", 28, 1, 0, 0, false, 0, nullptr},
        {"28 a won duel", 28, 1, 0, 0, true, 1, nullptr},
        {"29 unset answers 0", 29, 1, 0, 0, true, 0, nullptr},
        {"19 keeps the result", 19, 4, 0, 0, false, kKeep, "camp 114"},
        {"41 does nothing", 41, 0, 0, 0, false, kKeep, nullptr},
    };
    // Fills the 50 entries 20 to 69 with 200 each, so the sum is 10000. That is too large for a
    // byte, so a sum kept in one would fail too.
    for (int i = 20; i <= 69; ++i)
        g_GameState.m_Fish[3].m_byData[i] = 200;
    g_GameState.m_FieldChr[1].m_vPos[0] = 3.0f;
    g_GameState.m_FieldChr[1].m_vPos[2] = 4.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_Calls.clear();
        s_nAnswer = c.answer;
        s_bAnswer = c.bAnswer;
        // A nonzero start value separates an answer of 0 from a result that was never written.
        g_Script.m_nResult = 1234;
        Run("system", {c.sub, c.a1, c.a2, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(g_Script.m_nResult, c.want == kKeep ? 1234 : c.want);
        EXPECT_TRUE(RanOn()) << "pc moves past the 33 operand bytes";
        EXPECT_EQ(s_Calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

TEST_F(SystemTest, ResultIsReadThroughOperator28)
{
    ScriptAsm a;
    a.Function(0).Cmd("set_work", {7, ScriptExpr().Query("system", {33, 0, 0, 0, 0, 0, 0, 0, 0})}).Cmd("end_thread");
    Load(0, a);
    // Starts away from 0, so the check shows that the expression's answer was stored.
    Work(7) = 5;
    Start(Event());
    g_Script.RunThread(&Event());
    EXPECT_EQ(Work(7), 0);
}

TEST_F(SystemTest, PartyFromWorkValuesIsBounded)
{
    // The operands are indices of work values, not characters: operand 3 reads work 3 and so names
    // character 5.
    Work(3) = 5;
    Work(4) = 6;
    Work(6) = 2;
    Work(8) = 40;  // not a character
    // a1 = 3 (character 5, partner slot left alone), a2 = 4 (character 6,
    // partner slot from work 6), a3 = 500 (outside the work values), a4 =
    // 8 (a value that names no character).
    Run("system", {16, 3, 4, 500, 8, 255, 6, 0, 0});
    EXPECT_TRUE(RanOn());
    EXPECT_EQ(GetPartyMember(0), 5);
    EXPECT_EQ(GetPartyMember(1), 6);
    // Neither 500 nor work 8 yields a character, so no third member joins and the slot reads 255.
    EXPECT_EQ(GetPartyMember(2), 255);
    // Operand 6 belongs to the second character: work 6 holds 2, so character 6 goes to partner
    // slot 2. The 255 given for character 5 means no slot, so the search for it below finds none.
    EXPECT_EQ(g_GameState.m_wPartner[2], 6);
    EXPECT_EQ(FindPartnerSlot(5), 255);
}

TEST_F(SystemTest, TheClockStaysAsItWasAroundTheAutosave)
{
    // The autosave goes to a folder of this test.
    const char* w = std::getenv("VRN_TEST_WORK");
    const std::string root = std::filesystem::absolute(std::string(w ? w : ".") + "/sys_autosave").string();
    std::filesystem::create_directories(root);
    // Has to be set before the command runs, since the save folder is looked up through it.
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    for (const bool bPaused : {false, true}) {
        SCOPED_TRACE(bPaused);
        // Each pass starts from a running clock, so the pause of one pass cannot leak into the
        // next.
        g_FrameTimer.Resume(0);
        if (bPaused)
            g_FrameTimer.Pause();
        Run("system", {22, 0, 0, 0, 0, 0, 0, 0, 0});
        EXPECT_TRUE(RanOn());
        EXPECT_EQ(g_FrameTimer.m_bPaused != 0, bPaused);
    }
    // The last pass leaves the global timer paused; later tests need it running.
    g_FrameTimer.Resume(0);
    unsetenv("XDG_DATA_HOME");
}

TEST_F(SystemTest, SmallServices)
{
    SChrStatus& s = g_GameState.m_ChrStatus[31];
    s.m_nMaxHP = 90;
    s.m_wMaxEP = 40;
    // Uses the top bit, so the check covers the full width of the condition value.
    s.m_dwCondition = 0x80000000;
    Run("system", {21, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(s.m_nHP, 90);
    EXPECT_EQ(s.m_wEP, 40);
    EXPECT_EQ(s.m_dwCondition, 0u);
    // An operand of 0 sets bit 0x2000 and 7 clears it. Setting comes first, or the clearing check
    // would pass without any effect.
    Run("system", {31, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_NE(g_GameState.m_dwFlags2 & 0x2000, 0u);
    Run("system", {31, 7, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_GameState.m_dwFlags2 & 0x2000, 0u);
    Run("system", {35, 9, 0x1234, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(g_GameState.m_FieldChr[9].m_wKind, 0x1234);
    Run("system", {35, 255, 0x1234, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(RanOn()) << "actor 255 is no record";
    // The first operand is the switch value and the next four are the preset masks, counted from
    // 0, so mask 3 is 0x44.
    Run("system", {32, 3, 0x11, 0x22, 0x33, 0x44, 0, 0, 0});
    EXPECT_EQ(g_GameState.m_byGameSwitch, 3);
    EXPECT_EQ(GetPartyPresetMask(3), 0x44u);
    // The facing must reach both the character record and the actor, which keep separate copies.
    g_Script.m_fSavedFacing = 135.0f;
    Run("system", {34, 5, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[5].m_fDir, 135.0f);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldActor[5].m_fDir, 135.0f);
}

TEST_F(SystemTest, WaitingForAButtonAtASpotKeepsPc)
{
    g_dwKeyTrigger = 0;
    // With the operand 1000 the leader is refused at a distance of 2.0 and accepted at 0.5. Until
    // key and place both fit, pc stays on the command, so each RunThread call tries it again.
    Run("system", {2, 0, 0, 0, 1000, 0, 0, 0, 0});
    EXPECT_FALSE(RanOn());
    EXPECT_EQ(Event().m_wPC, m_wStart);
    g_dwKeyTrigger = KEYMASK_ANY_BUTTON;
    g_GameState.m_FieldChr[0].m_vPos[0] = 2.0f;  // too far
    g_Script.RunThread(&Event());
    EXPECT_EQ(Event().m_wPC, m_wStart);
    g_GameState.m_FieldChr[0].m_vPos[0] = 0.5f;
    g_Script.RunThread(&Event());
    EXPECT_TRUE(RanOn());
    g_dwKeyTrigger = 0;
}

TEST_F(SystemTest, PcAroundCallsThatLeaveTheEvent)
{
    // save_menu: pc already past the opcode during the screen; goes on.
    Run("save_menu", {});
    EXPECT_EQ(s_Calls, std::vector<std::string>{"save"});
    EXPECT_EQ(s_wPcAtCall, m_wAfter);
    EXPECT_TRUE(RanOn());
    // battle: the flags get bit 0; the thread stops for the frame past it.
    s_Calls.clear();
    // 0x1234 prints as 4660, and flags 0x10 with bit 0 added print as 17.
    Run("battle", {0x1234, 77, 2, 0x10, 3});
    EXPECT_EQ(s_Calls, std::vector<std::string>{"battle 4660 77 2 3 17"});
    EXPECT_EQ(s_wPcAtCall, m_wAfter);
    EXPECT_FALSE(RanOn());
    EXPECT_EQ(Event().m_wPC, m_wAfter);
    // Sub-op 17: the stage is the entry number; pc past it before and after.
    s_Calls.clear();
    Run("system", {17, 4, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(s_Calls, std::vector<std::string>{"shooter 4"});
    EXPECT_EQ(s_wPcAtCall, m_wAfter);
    EXPECT_FALSE(RanOn());
    EXPECT_EQ(Event().m_wPC, m_wAfter);
    // new_scene: the thread waits in state 2 past the command.
    g_GameState.m_dwFlags = 0;
    Run("new_scene", {0x310002, 3, 0, 0});
    EXPECT_EQ(Event().m_byState, THREAD_SCENE_WAIT);
    EXPECT_EQ(Event().m_wPC, m_wAfter);
    EXPECT_EQ(g_GameState.m_nSceneId, 0x310002);
    EXPECT_EQ(g_GameState.m_nSceneEntry, 3);
    // While a re-entry is pending it is ignored and the thread goes on next frame.
    Run("new_scene", {0x310009, 1, 0, 0});
    // Run loaded and started the thread afresh, so it is out of the scene wait; the ignored
    // command neither changes the scene nor puts it back into state 2.
    EXPECT_EQ(Event().m_byState, THREAD_RUNNING);
    EXPECT_EQ(g_GameState.m_nSceneId, 0x310002);
    EXPECT_FALSE(RanOn());
    g_Script.RunThread(&Event());
    EXPECT_TRUE(RanOn());
}

TEST_F(SystemTest, ReturnToTitleNeverMovesPc)
{
    // The request is global state: cleared here so the check below proves this command made it,
    // and cleared at the end so that no later test sees it.
    ClearReturnToTitle();
    ScriptAsm a;
    // Nothing follows the command in the image, so the thread has no next command to go on to.
    a.Function(0).Cmd("return_to_title", {0});
    Load(0, a);
    SScriptThread& t = ActorThread(3, 1);
    Start(t);
    const WORD wStart = t.m_wPC;
    g_Script.RunThread(&t);
    EXPECT_EQ(t.m_wPC, wStart);
    EXPECT_TRUE(IsReturnToTitleRequested());
    ClearReturnToTitle();
}

TEST_F(SystemTest, ShopsMovieAndTheShooterCommandWithoutAShooter)
{
    s_nAnswer = 1;
    Run("shop", {4});
    EXPECT_EQ(g_Script.m_nResult, 1);
    s_nAnswer = 2;
    Run("shop_item", {4, 300});
    EXPECT_EQ(g_Script.m_nResult, 0);
    // The plain shop command has no item operand and passes -1 in its place. The answer 2 gave a
    // result of 0, so shop_item does not hand the raw answer on.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"shop 4 -1", "shop 4 300"}));
    {
        CLogCapture log;
        Run("movie", {0, std::string("..\\x"), 1, 1});
        EXPECT_TRUE(RanOn());
        EXPECT_NE(log.Bytes().find("movie: name [..\\x] refused"), std::string::npos);
    }
    Run("movie", {5, std::string("op"), 1, 1});
    EXPECT_TRUE(RanOn());
    // Sub-op 5 of the shooter's command holds a file id and an entry.
    ScriptAsm a;
    // Written by opcode number. If its operands were counted wrongly, the thread would read
    // operand bytes as the next command and the marker would not be set.
    a.Function(0).Op(226, {5, 0x04030201, 5});
    a.Cmd("set_work", {100, ScriptExpr().Push(1)}).Cmd("end_thread");
    Load(0, a);
    Start(Event());
    g_Script.RunThread(&Event());
    EXPECT_TRUE(RanOn());
}

TEST_F(SystemTest, UnsetScreensAreLoggedAndTheCommandGoesOn)
{
    // Removes the hooks SetUp installed, so the commands below meet an empty table.
    g_SceneCommandHooks = {};
    CLogCapture log;
    Run("system", {11, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(RanOn());
    Run("item_list", {0, 0, 0});
    EXPECT_TRUE(RanOn());
    // The value is stored in m_byCampMenu even though no camp screen is set.
    Run("camp_menu_ctrl", {1, 9});
    EXPECT_EQ(g_GameState.m_byCampMenu, 9);
    EXPECT_NE(log.Bytes().find("Roulette_Run"), std::string::npos);
}

} // namespace
