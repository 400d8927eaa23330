// Flow, thread, flag and work commands, and the limits that keep a broken
// script from hanging or reaching outside its file.
#include <algorithm>
#include <functional>
#include <string>

#include "script_fixture.h"
#include "script/data_table.h"
#include "testkit/log_capture.h"

namespace scripttest {
namespace {

using E = ScriptExpr;
using A = testkit::ScriptArg;

// Assembles small scripts, runs them on the event thread or an actor's thread, and reads the
// outcome from flags, work values and the thread's own state and pc. RunEvent covers one frame;
// tests about waiting call RunThread again on the same thread, one call for each further frame.
// The game state and g_Script are shared globals that SetUp resets once per test, so loops over
// independent cases call ResetScriptEngine themselves before loading anything. Malformed files go
// in as raw bytes, and there the thread must end, with the program carrying on.
class FlowTest : public ScriptTest {
protected:
    // Runs the event thread from function 0 of slot 0 for one frame.
    SScriptThread& RunEvent(const ScriptAsm& a)
    {
        Load(0, a);
        SScriptThread& t = Start(Event());
        g_Script.RunThread(&t);
        return t;
    }
};

TEST_F(FlowTest, IfJumpsOnZeroOnly)
{
    // 65536 has its low 16 bits clear and must still count as true: the condition is the full
    // 32-bit value, unlike the selector of a switch.
    for (int v : {0, 1, -1, 65536}) {
        ResetScriptEngine();
        ScriptAsm a;
        const ScriptLabel skip = a.NewLabel();
        a.Function(0).Cmd("if", {E().Push(v), skip}).Cmd("set_flag", {int64_t(1)}).Bind(skip).Cmd("end_thread");
        RunEvent(a);
        EXPECT_EQ(IsScenarioFlag(1), v != 0) << v;
    }
}

TEST_F(FlowTest, SwitchMatchesTheLow16BitsAndFallsToTheDefault)
{
    struct Case {
        int value;
        int ncases;
        int wantFlag;
    };
    // 65536 + 5 keeps 5 in its low 16 bits and takes the first case. -2 must match although the
    // case value is held in 16 bits. With no cases at all, 5 goes to the default.
    for (const Case c : {Case{5, 2, 1}, Case{65536 + 5, 2, 1}, Case{-2, 2, 2}, Case{7, 2, 3}, Case{5, 0, 3}}) {
        ResetScriptEngine();
        ScriptAsm a;
        const ScriptLabel l1 = a.NewLabel(), l2 = a.NewLabel(), def = a.NewLabel();
        std::vector<std::pair<int, ScriptLabel>> cases = {{5, l1}, {-2, l2}};
        // Shrinking to 0 gives an empty case table, while l1 and l2 are still bound below, so
        // their code exists but no case leads to it.
        cases.resize(c.ncases);
        a.Function(0).Switch(E().Push(c.value), cases, def);
        a.Bind(l1).Cmd("set_flag", {int64_t(1)}).Cmd("end_thread");
        a.Bind(l2).Cmd("set_flag", {int64_t(2)}).Cmd("end_thread");
        a.Bind(def).Cmd("set_flag", {int64_t(3)}).Cmd("end_thread");
        RunEvent(a);
        // Checking the three flags together also catches a thread that lands on the right label
        // and then runs on into the next block.
        for (int f = 1; f <= 3; ++f)
            EXPECT_EQ(IsScenarioFlag(f), f == c.wantFlag) << c.value << " flag " << f;
    }
}

TEST_F(FlowTest, CallAcrossSlotsReturnsAfterTheCall)
{
    ScriptAsm callee;
    callee.Function(0).Cmd("set_work", {A(int64_t(1)), E().Push(7)}).Cmd("return");
    // The callee must be in slot 2 before RunEvent starts the caller, because the call is made
    // within that same run.
    Load(2, callee);
    ScriptAsm a;
    a.Function(0).Cmd("call", {int64_t(2), int64_t(0)});
    const size_t after = a.Pos();
    a.Cmd("halt");
    SScriptThread& t = RunEvent(a);
    EXPECT_EQ(Work(1), 7);
    EXPECT_EQ(t.m_bySlot, 0);
    // halt holds the pc on itself, so the thread is found at the offset just behind the call's
    // operands, back in slot 0.
    EXPECT_EQ(t.m_wPC, after);
}

TEST_F(FlowTest, ReturnFromTheStartedFunctionEndsTheThreadInTheSameFrame)
{
    ScriptAsm a;
    a.Function(0).Cmd("return");
    SScriptThread& t = RunEvent(a);
    // There is no caller to go back to, so the return finds the start marker and the thread goes
    // idle without needing another frame.
    EXPECT_EQ(t.m_byState, THREAD_IDLE);
    EXPECT_FALSE(IsEventRunning());
}

TEST_F(FlowTest, FourthNestedCallEndsTheThreadNotTheProgram)
{
    ScriptAsm a;
    a.Function(0).Cmd("call", {int64_t(0), int64_t(1)}).Cmd("end_thread");
    // Function 1 adds 1 before it calls itself, so work[2] counts the calls that got through.
    // Function 0 makes the first call and function 1 the next two; the fourth finds no room and
    // ends the thread, leaving 3.
    a.Function(1).Cmd("set_work", {A(int64_t(2)), E().Push(1).Apply(E::ADD_A)})
        .Cmd("call", {int64_t(0), int64_t(1)}).Cmd("end_thread");
    CLogCapture log;
    SScriptThread& t = RunEvent(a);
    EXPECT_EQ(t.m_byState, THREAD_IDLE);
    EXPECT_EQ(Work(2), 3);  // three calls fit after the start marker
}

TEST_F(FlowTest, CallIntoABadSlotOrFunctionEndsTheThread)
{
    // Slot 9 does not exist. Slot 1 is loaded but has a single function, so there function 500 is
    // the bad part.
    for (int slot : {9, 1}) {
        ResetScriptEngine();
        ScriptAsm other;
        other.Function(0).Cmd("end_thread");
        Load(1, other);
        ScriptAsm a;
        a.Function(0).Cmd("call", {int64_t(slot), int64_t(slot == 1 ? 500 : 0)}).Cmd("set_flag", {int64_t(4)});
        SScriptThread& t = RunEvent(a);
        // The second run would reach set_flag if the failed call had merely been skipped or had
        // left the thread alive.
        g_Script.RunThread(&t);
        EXPECT_EQ(t.m_byState, THREAD_IDLE) << slot;
        EXPECT_FALSE(IsScenarioFlag(4)) << slot;
    }
}

TEST_F(FlowTest, GotoItselfStopsAtTheFrameLimit)
{
    ScriptAsm a;
    const ScriptLabel self = a.NewLabel();
    a.Function(0).Bind(self).Cmd("goto", {self});
    SScriptThread& t = RunEvent(a);
    // The jump never waits, so only the limit on a frame's work gets RunThread to return. Reaching
    // it is not an error: the thread stays running and continues in the next frame.
    EXPECT_EQ(t.m_byState, THREAD_RUNNING);
}

TEST_F(FlowTest, ReadsOutsideTheFileEndTheThread)
{
    struct Case {
        const char* what;
        ScriptBytes code;
    };
    // RawFile puts the code at the very end of the file, so a read beyond these bytes is a read
    // beyond the loaded length. In the last row the target is little-endian: 0xF0, 0xFF is 0xFFF0.
    const Case cases[] = {
        {"operand cut", {3, 0}},                // goto with one byte of its target
        {"text without end", {84, 'a', 'b'}},   // text running off the file
        {"name without end", {96, 'a', 'b'}},   // set_name running off the file
        {"jump past the end", {3, 0xF0, 0xFF}}, // goto beyond the loaded length
    };
    for (const Case& c : cases) {
        ResetScriptEngine();
        LoadBytes(0, RawFile(c.code));
        SScriptThread& t = Start(Event());
        CLogCapture log;
        g_Script.RunThread(&t);
        // A bad target may be noticed only when the next command is fetched, so the thread gets
        // two frames in which to end. The log must say that it did.
        g_Script.RunThread(&t);
        EXPECT_EQ(t.m_byState, THREAD_IDLE) << c.what;
        EXPECT_NE(log.Bytes().find("thread ended"), std::string::npos) << c.what;
    }
}

TEST_F(FlowTest, SlotAbove7EndsTheThread)
{
    SScriptThread& t = Event();
    ResetThread(&t);
    t.m_byState = THREAD_RUNNING;
    // The fields are filled in by hand, bypassing EventStart, so that RunThread itself meets the
    // bad slot number and has to check it before it fetches from offset 100.
    t.m_bySlot = 8;
    t.m_wPC = 100;
    g_Script.RunThread(&t);
    EXPECT_EQ(t.m_byState, THREAD_IDLE);
}

// Scripts written apart from this assembler's habits: a command that ends
// exactly at the end of a full slot, any command under operator 28, and
// thread starts that name a slot or function that does not exist.
TEST_F(FlowTest, EdgeCasesOfScriptsWrittenApart)
{
    // Slot 1 full to 64 KiB: the function at 0xFFFD is a three-byte
    // set_flag; the code at 0 sets another flag and ends.
    auto FullSlot = [] {
        // Filling the slot with halt means that a thread landing anywhere unplanned stops there,
        // and flag 10 or 11 stays clear.
        ScriptBytes b(SCRIPT_SLOT_SIZE, static_cast<uint8_t>(ScriptAsm::Opcode("halt")));
        const ScriptBytes head = ScriptAsm::Encode("set_flag", {11});
        std::copy(head.begin(), head.end(), b.begin());
        b[head.size()] = static_cast<uint8_t>(ScriptAsm::Opcode("end_thread"));
        b[SCRIPT_FUNC_TABLE_AT] = 100;  // the table: one entry at 100
        b[SCRIPT_FUNC_TABLE_AT + 1] = 0;
        // The table entry is a little-endian word: 0xFD, 0xFF makes function 0 start at 0xFFFD.
        b[100] = 0xFD;
        b[101] = 0xFF;
        const ScriptBytes tail = ScriptAsm::Encode("set_flag", {10});
        // The encoded command has to be exactly three bytes long: 0xFFFD + 3 = 0x10000 is the end
        // of the buffer, and a longer one would be copied past it. The 16-bit pc then wraps to 0.
        std::copy(tail.begin(), tail.end(), b.begin() + 0xFFFD);
        return b;
    };
    struct Case {
        const char* what;
        // Appends to function 0; the loop adds function 1 afterwards, so the code must not open
        // another function.
        std::function<void(ScriptAsm&)> code;  // function 0 of slot 0
        // The thread that a refused start must leave as it was (none: the
        // event thread's own run is checked).
        bool bTarget;
        // Left null in the rows with bTarget set, where the loop makes its own checks and does not
        // call it.
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the slot's last command wraps the pc to 0",
         [](ScriptAsm& a) { a.Cmd("call", {int64_t(1), int64_t(0)}).Cmd("halt"); }, false,
         [] {
             EXPECT_TRUE(IsScenarioFlag(10)) << "the command at 0xFFFD ran";
             EXPECT_TRUE(IsScenarioFlag(11)) << "and the one at 0";
         }},
        {"operator 28 runs a command that writes no result",
         [](ScriptAsm& a) {
             a.Cmd("set_work", {int64_t(0), E().Command("set_flag", {5}).Push(1).Apply(E::ADD)})
                 .Cmd("set_flag", {int64_t(6)}).Cmd("end_thread");
         },
         false,
         [] {
             EXPECT_TRUE(IsScenarioFlag(5)) << "the handler ran";
             // set_flag leaves the register alone, so operator 28 pushes the 42 that the loop
             // stored there: 42 + 1 = 43.
             EXPECT_EQ(g_GameState.m_nWork[0], 43) << "the result register as it stood, then + 1";
             EXPECT_TRUE(IsScenarioFlag(6)) << "the thread went on after the expression";
         }},
        {"operator 28 with a command that ends the thread",
         [](ScriptAsm& a) {
             a.Cmd("set_work", {int64_t(0), E().Command("end_thread", {}).Push(1).Apply(E::ADD)})
                 .Cmd("set_flag", {int64_t(6)}).Cmd("end_thread");
         },
         false,
         [] {
             EXPECT_EQ(g_GameState.m_EventThread.m_byState, THREAD_IDLE);
             // The loop puts 9 into work[0] before the run. It must survive, because an expression
             // whose thread has ended may not store its result.
             EXPECT_EQ(g_GameState.m_nWork[0], 9);
             EXPECT_FALSE(IsScenarioFlag(6));
         }},
        {"operator 28 with a command that jumps back to the operator",
         [](ScriptAsm& a) {
             // set_work 0 = [28 goto <the operator 28>]: the jump lands on
             // the expression again and again.
             const size_t at = a.Pos() + 3;
             // The opcode and its 16-bit index take 3 bytes, so at is the offset of the byte 28
             // that opens the expression.
             a.Cmd("set_work", {int64_t(0), E().Command("goto", {int64_t(at)})})
                 .Cmd("set_flag", {int64_t(6)}).Cmd("end_thread");
         },
         false, [] { EXPECT_EQ(g_GameState.m_EventThread.m_byState, THREAD_IDLE) << "ended, not hung"; }},
        {"operator 28 nested deeper than a script needs",
         [](ScriptAsm& a) {
             // if [28 if [28 if [... push 1 ...] ...] ...]: each level's
             // command holds the next level's expression.
             ScriptBytes b;
             const uint8_t kIf = static_cast<uint8_t>(ScriptAsm::Opcode("if"));
             // Only the openings of the levels go in here, two bytes each; their remaining
             // operands can follow only after the innermost expression.
             for (int i = 0; i < 12000; ++i)
                 b.insert(b.end(), {28, kIf});
             b.insert(b.end(), {0, 1, 0, 0, 0, 1});
             // Closes the levels from the inside out: two bytes of jump target for the if, then 1
             // to end the expression around it. The nest takes 24000 + 6 + 36000 = 60006 bytes, so
             // a larger count soon outgrows the 64 KiB that a 16-bit pc can reach.
             for (int i = 0; i < 12000; ++i)
                 b.insert(b.end(), {0, 0, 1});
             a.Raw({static_cast<uint8_t>(ScriptAsm::Opcode("set_work")), 0, 0}).Raw(b);
             a.Cmd("set_flag", {int64_t(6)}).Cmd("end_thread");
         },
         false, [] { EXPECT_EQ(g_GameState.m_EventThread.m_byState, THREAD_IDLE) << "ended, the stack whole"; }},
        {"start_thread on slot 8",
         [](ScriptAsm& a) { a.Cmd("start_thread", {int64_t(20), int64_t(1), int64_t(8), int64_t(0)}).Cmd("end_thread"); },
         true, nullptr},
        {"start_thread at a function past its slot's table",
         [](ScriptAsm& a) {
             // Slot 1 holds the full slot built above, whose table has one entry, so the slot is
             // valid and only the function number is wrong.
             a.Cmd("start_thread", {int64_t(20), int64_t(1), int64_t(1), int64_t(40000)}).Cmd("end_thread");
         },
         true, nullptr},
        {"start_event on slot 9",
         [](ScriptAsm& a) {
             // Started from actor 20's thread 1, onto the running event thread.
             a.Cmd("start_event", {int64_t(9), int64_t(0)}).Cmd("end_thread");
         },
         true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetScriptEngine();
        // Loaded for each case, since the reset at the top of the loop starts the engine afresh.
        LoadBytes(1, FullSlot());
        ScriptAsm a;
        c.code(a.Function(0));
        // Function 1 gives the target threads somewhere to rest: it halts, so the thread stays
        // running with a settled pc.
        a.Function(1).Cmd("set_flag", {int64_t(12)}).Cmd("halt");
        Load(0, a);
        // Known values for the checks: 42 shows whether a command wrote a result, and 9 shows
        // whether set_work stored one.
        g_Script.m_nResult = 42;
        Work(0) = 9;
        CLogCapture log;
        if (!c.bTarget) {
            g_Script.RunThread(&Start(Event()));
            g_Script.RunThread(&Event());
            c.check();
            continue;
        }
        // The target runs function 1 of slot 0 and halts there; the start
        // comes from another thread.
        const bool bEvent = std::string(c.what).find("start_event") != std::string::npos;
        SScriptThread& target = bEvent ? Event() : ActorThread(20, 1);
        SScriptThread& starter = bEvent ? ActorThread(20, 1) : Event();
        g_Script.RunThread(&Start(target, 0, 1, 20));
        ASSERT_EQ(target.m_byState, THREAD_RUNNING);
        SScriptThread before;
        // Copied as raw bytes because the comparison below is by bytes too; a plain assignment
        // need not carry over the padding between fields.
        std::memcpy(&before, &target, sizeof(before));
        g_Script.RunThread(&Start(starter, 0, 0, 20));
        EXPECT_EQ(std::memcmp(&before, &target, sizeof(before)), 0) << "the target thread changed";
        // A refused start costs the starter nothing, unlike a call to a bad slot, which ends the
        // calling thread.
        EXPECT_EQ(starter.m_byState, THREAD_IDLE) << "the starter went on to its end";
        EXPECT_NE(log.Bytes().find("refused"), std::string::npos);
    }
}

TEST_F(FlowTest, SleepCountsFramesOfGameTime)
{
    ScriptAsm a;
    a.Function(0).Cmd("sleep", {int64_t(100)}).Cmd("set_flag", {int64_t(1)}).Cmd("end_thread");
    Load(0, a);
    SScriptThread& t = Start(Event());
    // The run that meets the sleep command already counts as its first frame: 100 goes to 66, then
    // to 32, a step of 34 each time. What is left is less than another step, so the third run
    // finishes the sleep.
    const DWORD want[] = {66, 32};
    for (DWORD w : want) {
        g_Script.RunThread(&t);
        EXPECT_EQ(t.m_byState, THREAD_SLEEPING);
        EXPECT_EQ(t.m_dwDuration, w);
    }
    g_Script.RunThread(&t);  // third run: done, continues next frame
    EXPECT_EQ(t.m_byState, THREAD_RUNNING);
    // Waking up uses the whole third frame; the command after the sleep runs only in the fourth.
    EXPECT_FALSE(IsScenarioFlag(1));
    g_Script.RunThread(&t);
    EXPECT_TRUE(IsScenarioFlag(1));
}

TEST_F(FlowTest, ForkBlocksStartTheChildAfterTheHeader)
{
    for (bool second : {false, true}) {
        ResetScriptEngine();
        ScriptAsm a;
        a.Function(0);
        const size_t p = a.Pos();
        a.Fork(3, 1, [](ScriptAsm& b) { b.Cmd("set_work", {A(int64_t(4)), E().Push(9)}).Cmd("end_thread"); }, second);
        a.Cmd("halt");
        Load(0, a);
        SScriptThread& parent = Start(Event());
        // A single step runs the fork alone, so the parent's pc can be checked before halt is
        // reached.
        g_Script.Step(&parent);
        // The header is 6 bytes long and its last byte holds the length of the child's code less
        // one: the body here has 10 bytes and the byte is 9.
        const size_t n = g_Script.SlotBase(0)[p + 5];
        EXPECT_EQ(n, 9u);  // set_work (3 + 6) and end_thread: 10 bytes
        // In the first form 7 + 9 = 16, which is the 6-byte header plus the 10-byte body, so the
        // parent resumes right behind the child's code. The second form resumes 3 bytes further
        // on, at p + 19.
        EXPECT_EQ(parent.m_wPC, p + (second ? 10 : 7) + n);
        const SScriptThread& child = ActorThread(3, 1);
        EXPECT_EQ(child.m_wPC, p + 6);
        EXPECT_EQ(child.m_wFuncStart, p + 6);
        // The child starts with the actor's number as its value, as a thread made by start_thread
        // does.
        EXPECT_EQ(child.m_wValue, 3);
        EXPECT_EQ(child.m_byState, THREAD_RUNNING);
        EXPECT_EQ(child.m_RetPos.m_byCount, 1);  // the parent's stacks
    }
}

TEST_F(FlowTest, ThreadCommands)
{
    ScriptAsm worker;
    const ScriptLabel loop = worker.NewLabel();
    // One pass of the loop takes one run of the worker, so work[10] counts the frames in which it
    // really ran.
    worker.Function(0).Bind(loop).Cmd("set_work", {A(int64_t(10)), E().Push(1).Apply(E::ADD_A)}).Cmd("reserved_72")
        .Cmd("goto", {loop});
    Load(1, worker);
    ScriptAsm a;
    // Each function holds one step of the test. Starting the event thread again at another
    // function replaces whatever it was doing, including a wait that has not finished.
    a.Function(0).Cmd("start_thread", {int64_t(20), int64_t(2), int64_t(1), int64_t(0)}).Cmd("halt");
    a.Function(1).Cmd("suspend_actor", {int64_t(20), int64_t(255)}).Cmd("halt");
    a.Function(2).Cmd("resume_actor", {int64_t(20), int64_t(2)}).Cmd("halt");
    a.Function(3).Cmd("stop_thread", {int64_t(20), int64_t(255)}).Cmd("halt");
    a.Function(4).Cmd("wait_thread", {int64_t(20), int64_t(2)}).Cmd("set_flag", {int64_t(7)}).Cmd("halt");
    a.Function(5).Cmd("start_thread", {int64_t(200), int64_t(0), int64_t(1), int64_t(0)})
        .Cmd("start_thread", {int64_t(20), int64_t(4), int64_t(1), int64_t(0)}).Cmd("halt");
    Load(0, a);
    SScriptThread& w = ActorThread(20, 2);
    // A nonzero frame number, so that the 0 expected after suspend_actor must have come from that
    // command.
    g_GameState.m_FieldChr[20].m_wFrame = 5;
    g_Script.RunThread(&Start(Event(), 0, 0));
    EXPECT_EQ(w.m_byState, THREAD_RUNNING);
    EXPECT_EQ(w.m_wValue, 20);
    g_Script.RunThread(&w);
    EXPECT_EQ(Work(10), 1);
    g_Script.RunThread(&Start(Event(), 0, 4));
    EXPECT_FALSE(IsScenarioFlag(7));  // waits while the worker runs
    g_Script.RunThread(&Start(Event(), 0, 1));
    // Suspending sets a flag beside the state, so the thread keeps its place and can go on after
    // resume_actor. The 255 used as thread number takes in thread 2.
    EXPECT_TRUE(w.m_byFlags & THREAD_SUSPENDED);
    EXPECT_EQ(g_GameState.m_FieldChr[20].m_wFrame, 0);
    g_Script.RunThread(&w);
    EXPECT_EQ(Work(10), 1);  // suspended: not run
    g_Script.RunThread(&Start(Event(), 0, 2));
    g_Script.RunThread(&w);
    EXPECT_EQ(Work(10), 2);
    g_Script.RunThread(&Start(Event(), 0, 3));
    EXPECT_EQ(w.m_byState, THREAD_IDLE);
    // With the worker stopped, the same wait that held before passes at once and flag 7 is set.
    g_Script.RunThread(&Start(Event(), 0, 4));
    EXPECT_TRUE(IsScenarioFlag(7));
    // An actor past the table and a thread number above 3 change nothing.
    const SGameState before = g_GameState;
    g_Script.RunThread(&Start(Event(), 0, 5));
    // Only the actors' part is compared, because the event thread that runs these commands changes
    // as well.
    EXPECT_EQ(0, std::memcmp(&before.m_FieldActor, &g_GameState.m_FieldActor, sizeof(before.m_FieldActor)));
}

TEST_F(FlowTest, FlagsWorkAndBitSets)
{
    ScriptAsm a;
    // Most pairs use the last valid index and then the first one past the end, such as 127 and 128
    // for the work values. The bad one must be ignored without ending the thread, since later
    // commands are checked too.
    a.Function(0)
        .Cmd("set_flag", {int64_t(12543)}).Cmd("set_flag", {int64_t(12544)}).Cmd("clear_flag", {int64_t(2)})
        .Cmd("set_work", {A(int64_t(127)), E().Push(5)}).Cmd("set_work", {A(int64_t(128)), E().Push(5)})
        .Cmd("set_global_work", {A(int64_t(7)), E().Push(6)}).Cmd("set_global_work", {A(int64_t(8)), E().Push(6)})
        .Cmd("set_flag_bits", {int64_t(0), int64_t(33), int64_t(1)}).Cmd("set_flag_bits", {int64_t(1), int64_t(2), int64_t(1)})
        .Cmd("set_flag_bits", {int64_t(1), int64_t(64), int64_t(1)}).Cmd("set_flag_bits", {int64_t(2), int64_t(3), int64_t(1)})
        .Cmd("set_map_flag", {int64_t(0), int64_t(31)}).Cmd("set_map_flag", {int64_t(0), int64_t(32)})
        .Cmd("set_byte_table", {int64_t(255), int64_t(9)}).Cmd("set_byte_table", {int64_t(256), int64_t(9)})
        .Cmd("set_sys_flags", {int64_t(0x300)}).Cmd("clear_sys_flags", {int64_t(0x100)})
        .Cmd("set_game_flags2", {int64_t(0), int64_t(0x30)}).Cmd("set_game_flags2", {int64_t(1), int64_t(0x10)})
        .Cmd("end_thread");
    // Set beforehand, so that clear_flag has something to clear.
    SetScenarioFlag(2);
    g_GameState.m_dwMapFlags = 0;
    RunEvent(a);
    EXPECT_TRUE(IsScenarioFlag(12543));
    EXPECT_FALSE(IsScenarioFlag(2));
    EXPECT_EQ(Work(127), 5);
    EXPECT_EQ(g_GameState.m_nGlobalWork[7], 6);
    // Bit 33 is bit 1 of the second 32-bit word, hence 2 in element 1. The first operand picks the
    // set: 0 the exit boxes, 1 the event boxes, and 2 neither.
    EXPECT_EQ(g_GameState.m_dwExitBoxBits[1], 2u);
    EXPECT_EQ(g_GameState.m_dwEventBoxBits[0], 4u);
    EXPECT_EQ(g_GameState.m_dwEventBoxBits[1], 0u);
    // Bit 31 alone; an index of 32 that wrapped round to bit 0 would show up as 0x80000001.
    EXPECT_EQ(g_GameState.m_dwMapFlags, 0x80000000u);
    EXPECT_EQ(g_GameState.m_byByteTable[255], 9);
    EXPECT_EQ(g_GameState.m_wTutorialBits, 0);  // the field after the byte table
    EXPECT_EQ(g_GameState.m_dwFlags, 0x200u);
    // The first operand chooses between setting with 0 and clearing with 1: 0x30 without 0x10
    // leaves 0x20.
    EXPECT_EQ(g_GameState.m_dwFlags2, 0x20u);
    // Out-of-range indexes wrote nowhere: the fields around the arrays.
    EXPECT_EQ(g_GameState.m_nGlobalWork[0], 0);
    EXPECT_EQ(g_GameState.m_byLearnFlags[0], 0);
}

TEST_F(FlowTest, WaitCommandsHoldThePcUntilTheirCondition)
{
    ScriptAsm a;
    a.Function(0).Cmd("wait_flag_set", {int64_t(3)}).Cmd("wait_flag_clear", {int64_t(3)})
        .Cmd("wait_work", {int64_t(4), int64_t(0xFFFF)}).Cmd("set_flag", {int64_t(9)}).Cmd("end_thread");
    Load(0, a);
    SScriptThread& t = Start(Event());
    const WORD start = t.m_wPC;
    g_Script.RunThread(&t);
    // A wait that is not met leaves the pc on its own command, so the condition is tested afresh
    // in the next frame.
    EXPECT_EQ(t.m_wPC, start);
    SetScenarioFlag(3);
    g_Script.RunThread(&t);
    // The thread has passed the first wait and now stands on wait_flag_clear, since flag 3 is
    // still set.
    EXPECT_NE(t.m_wPC, start);
    ClearScenarioFlag(3);
    Work(4) = -1;  // never equals 0xFFFF
    g_Script.RunThread(&t);
    EXPECT_FALSE(IsScenarioFlag(9));
    // The operand is taken as unsigned, 65535, and compared with the full 32-bit work value. That
    // is why the -1 above, which has the same low 16 bits, did not match.
    Work(4) = 0xFFFF;
    g_Script.RunThread(&t);
    EXPECT_TRUE(IsScenarioFlag(9));
}

TEST_F(FlowTest, LearnBitsAndQuestRecords)
{
    // Bit 4 is set beforehand and bit 5 is not: set_flag2 reports the bit as it was before the
    // call, so the script stores 1 and then 0.
    SetLearnFlag(4);
    g_GameState.m_Quest[3].m_wFlags = 0x04;
    // The largest 16-bit signed value, so that adding 1 has to wrap to -32768.
    g_GameState.m_Quest[3].m_sCounterA = 32767;
    ScriptAsm a;
    a.Function(0).Cmd("set_flag2", {int64_t(4)}).Cmd("set_work", {A(int64_t(0)), E().SysWork(69)})
        .Cmd("set_flag2", {int64_t(5)}).Cmd("set_work", {A(int64_t(1)), E().SysWork(69)})
        .Cmd("set_quest_bits", {int64_t(3), int64_t(1), int64_t(0x0101)})
        .Cmd("set_quest_bits", {int64_t(3), int64_t(2), int64_t(0x0001)})
        .Cmd("set_quest_bits", {int64_t(3), int64_t(4), int64_t(0x30)})
        .Cmd("set_quest_bits", {int64_t(3), int64_t(3), int64_t(0x10)})
        .Cmd("set_quest_bits", {int64_t(0xFFFF), int64_t(3), int64_t(0xFF)})
        .Cmd("set_quest_bits", {int64_t(200), int64_t(1), int64_t(0xFFFF)})
        .Cmd("set_quest_bits", {int64_t(3), int64_t(9)})
        .Cmd("test_quest_bits", {int64_t(3), int64_t(1), int64_t(0x0100)}).Cmd("set_work", {A(int64_t(2)), E().SysWork(69)})
        .Cmd("test_quest_bits", {int64_t(3), int64_t(2), int64_t(0x24)}).Cmd("set_work", {A(int64_t(3)), E().SysWork(69)})
        .Cmd("add_quest_value", {int64_t(3), int64_t(1)}).Cmd("GFold", {int64_t(3), int64_t(-2)})
        .Cmd("add_quest_value", {int64_t(200), int64_t(1)}).Cmd("end_thread");
    // Put to 0 first, so that the 1 read at the end must come from the script.
    SetMemoTableSelector(0);
    SScriptThread& t = RunEvent(a);
    EXPECT_EQ(t.m_byState, THREAD_IDLE);
    EXPECT_EQ(Work(0), 1);
    EXPECT_EQ(Work(1), 0);
    EXPECT_TRUE(IsLearnFlag(5));
    const SQuestState& q = g_GameState.m_Quest[3];
    // Operations 1 and 2 set and clear bits of m_wFlagWord: 0x0101 without 0x0001 leaves 0x0100.
    EXPECT_EQ(q.m_wFlagWord, 0x0100);
    // Operations 4 and 3 set and clear bits of m_wFlags: 0x04 with 0x30 added is 0x34, and without
    // 0x10 it is 0x24.
    EXPECT_EQ(q.m_wFlags, 0x24);
    // The commands that name quest 200 come later, yet the last quest stays 3: an index that is
    // refused is not remembered.
    EXPECT_EQ(g_GameState.m_wLastQuest, 3);
    // test_quest_bits answers with the masked bits themselves and not with 0 or 1.
    EXPECT_EQ(Work(2), 0x0100);
    EXPECT_EQ(Work(3), 0x24);
    EXPECT_EQ(q.m_sCounterA, -32768);
    EXPECT_EQ(q.m_sCounterB, -2);
    EXPECT_EQ(GetMemoTableSelector(), 1);
}

TEST_F(FlowTest, NopListReadsAtMost12Values)
{
    for (size_t n : {5, 12, 14}) {
        ResetScriptEngine();
        std::vector<uint16_t> v(n, 7);
        // Only the short list gets the end mark 0xFFFF; the other two must stop by count.
        if (n == 5)
            v.push_back(0xFFFF);
        ScriptAsm a;
        a.Function(0);
        const size_t at = a.Pos();
        a.NopList(v);
        Load(0, a);
        SScriptThread& t = Start(Event());
        g_Script.Step(&t);
        // The end mark is consumed as well, so the short list reads 5 + 1 values. With 14 values
        // the pc stops at the thirteenth, 1 + 2 * 12 = 25 bytes on from the opcode.
        const size_t read = n == 5 ? 6 : 12;
        EXPECT_EQ(t.m_wPC, at + 1 + 2 * read) << n;
    }
}

// The hook lambdas capture nothing, so their counts are kept outside the test and must be zeroed
// before use.
int g_nHudOpened = 0;
int g_nHudClosed = 0;

TEST_F(FlowTest, EventEndWaitsForTheCameraAndThePartyThreads)
{
    SScriptMenuHooks hooks;
    hooks.pfnOpenHudButtons = [] { ++g_nHudOpened; };
    hooks.pfnCloseHudButtons = [] { ++g_nHudClosed; };
    SetScriptMenuHooks(hooks);
    g_nHudOpened = g_nHudClosed = 0;
    g_GameState.m_dwParty[0] = 0;
    g_GameState.m_dwParty[1] = 1;
    ScriptAsm a;
    a.Function(0).Cmd("event_begin", {int64_t(0)}).Cmd("event_end", {int64_t(1)}).Cmd("set_flag", {int64_t(1)})
        .Cmd("end_thread");
    a.Function(1).Cmd("halt");
    Load(0, a);
    SScriptThread& t = Start(Event());
    g_GameState.m_FieldChr[0].m_vPos[0] = 3.0f;  // the camera snaps its target over to the leader
    // Actor 1 belongs to the second party member. Function 1 halts, which keeps this thread busy
    // until the test resets it.
    Start(ActorThread(1, 0), 0, 1);
    g_Script.RunThread(&t);
    EXPECT_TRUE(g_GameState.m_dwFlags & GFA_EVENT);
    EXPECT_FALSE(IsScenarioFlag(1));
    // Ends the camera's motion by hand, leaving the follower's thread as the only thing event_end
    // still waits for.
    g_Camera.StopMotions();
    g_Script.RunThread(&t);
    EXPECT_FALSE(IsScenarioFlag(1));  // follower's thread 0 still busy
    ResetThread(&ActorThread(1, 0));
    g_Script.RunThread(&t);
    EXPECT_TRUE(IsScenarioFlag(1));
    EXPECT_FALSE(g_GameState.m_dwFlags & GFA_EVENT);
    EXPECT_TRUE(g_GameState.m_dwFlags & GFA_FOLLOW);
    EXPECT_EQ(g_GameState.m_dwInputLock, 200u);
    // The script was run three times, but each hook may fire only once: waiting in event_end must
    // not repeat its side effects.
    EXPECT_EQ(g_nHudClosed, 1);
    EXPECT_EQ(g_nHudOpened, 1);
    // ResetScriptEngine does not touch the hooks, so without this they would stay in place for
    // later tests.
    SetScriptMenuHooks({});
}

TEST_F(FlowTest, EventEndByteIsForgottenWhenItsThreadIsReset)
{
    ScriptAsm a;
    a.Function(0).Cmd("event_end", {int64_t(0)}).Cmd("end_thread");
    Load(0, a);
    // Away from the origin the camera has a motion to finish, which keeps event_end waiting long
    // enough to be observed.
    g_GameState.m_FieldChr[0].m_vPos[0] = 3.0f;
    SScriptThread& t = Start(Event());
    g_Script.RunThread(&t);
    EXPECT_TRUE(g_Script.IsInEventEnd(t));
    ResetThread(&t);
    // The mark belongs to one run of the script. The event thread is reused, so a mark left behind
    // would make the next event look as if it were already ending.
    EXPECT_FALSE(g_Script.IsInEventEnd(t));
}

} // namespace
} // namespace scripttest
