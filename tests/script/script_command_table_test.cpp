// Every opcode and sub-operation, assembled and run once: the thread ends
// on the next command with the command's flow class; opcodes without a
// handler keep the thread on them.
#include <map>
#include <string>
#include <vector>

#include "script/cmd_flow_inline.h"
#include "script_fixture.h"
#include "ui/menu_globals.h"

namespace scripttest {
namespace {

using testkit::ScriptArg;
using A = testkit::ScriptArg;

// Flow class per opcode 0..231: g go, s stop, w wait (here satisfied),
// W wait then stop, t timed, e end, h halt (also return_to_title, which
// never moves pc), c scene, j jumps (tested apart), a any return with pc on
// the next command.
const char kFlow[] =
    "ejjjjjchsggggwgcggggggggggwggggggwgggggggggggggggggggggggggggggggggggjjwsggggggggggggswgWWggggwggggggggtgtgttttggggw"
    "gggggggggggggggwggggggttttttttttttttttggggtttggggwwwgggggggggggghgggggggggggaggwgggwggggggggttggggggggggggggggaggggt";
static_assert(sizeof(kFlow) == SCRIPT_COMMAND_COUNT + 1);

// Values of the sub-operation operand (at the index given first) to run.
const std::map<int, std::pair<size_t, std::vector<int>>> kSubOps = {
    {22, {0, {0, 1, 2}}},           {40, {1, {0, 1, 2, 3, 4, 5}}},
    {41, {1, {1, 2}}},              {55, {1, {0, 127, 130}}},
    {152, {0, {0, 1, 2}}},          {192, {0, {0, 1, 3, 17, 22, 40, 41}}},  // 2 waits for a button at a spot: system tests
    {203, {0, {0, 1}}},             {204, {0, {0, 1, 2, 3}}},
    {217, {0, {0, 1}}},             {220, {0, {0, 1, 2}}},
    {226, {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}},
    {227, {0, {0, 1, 2, 4, 5, 6}}}, {229, {0, {0, 3}}},
    {230, {0, {0, 1, 2}}},
};

// Operands that keep a command on the path its flow class names.
const std::map<int, std::vector<ScriptArg>> kOverride = {
    {8, {int64_t(0)}},               // sleep 0: one frame, then the next command
    {26, {int64_t(3)}},              // event_end without a camera snap
    {71, {int64_t(5), int64_t(0)}},  // waits on an idle thread
    {165, {int64_t(1)}},             // flag 1 is clear
    {166, {int64_t(0)}},             // flag 0 is set by the test
};

std::vector<ScriptArg> SampleArgs(int op, size_t subIndex, int subValue)
{
    auto it = kOverride.find(op);
    if (it != kOverride.end())
        return it->second;
    std::vector<ScriptArg> lead(3, int64_t(0));
    if (subIndex < lead.size())
        lead[subIndex] = int64_t(subValue);
    const std::string sig = ScriptAsm::Layout(op, lead);
    std::vector<ScriptArg> args;
    size_t i = 0;
    while (i < sig.size()) {
        const size_t j = sig.find(' ', i);
        const std::string k = sig.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (k == "e")
            args.emplace_back(ScriptExpr().Push(1));
        else if (k == "x")
            args.emplace_back(std::string("A#0C\x07\x01z\x1F\x01\x02"));
        else if (k[0] == 'N')
            args.emplace_back(std::string("name"));
        else if (k == "L")
            args.emplace_back(testkit::ScriptMenuLines{"yes\x01no\\n\x88\x9F"});
        else if (args.size() == subIndex)
            args.emplace_back(int64_t(subValue));
        else
            args.emplace_back(int64_t(0));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return args;
}

class CommandTableTest : public ScriptTest {};

TEST_F(CommandTableTest, EveryCommandLeavesPcOnTheNextCommandWithItsFlowClass)
{
    for (int op = 0; op < SCRIPT_COMMAND_COUNT; ++op) {
        if (kFlow[op] == 'j')
            continue;
        const auto sub = kSubOps.find(op);
        const std::vector<int> values = sub == kSubOps.end() ? std::vector<int>{0} : sub->second.second;
        const size_t subIndex = sub == kSubOps.end() ? SIZE_MAX : sub->second.first;
        for (int v : values) {
            SCOPED_TRACE(std::string(ScriptAsm::Name(op)) + " sub " + std::to_string(v));
            ResetScriptEngine();
            SetScenarioFlag(0);
            g_ScriptMenus[GetLastScriptMenu()].m_nDecided = 0;  // wait_menu finds a choice
            ScriptAsm a;
            a.Function(0);
            const size_t at = a.Pos();
            if (op == ScriptAsm::Opcode("nop_list"))
                a.NopList({5, 0xFFFF});
            else
                a.Op(op, SampleArgs(op, subIndex, v));
            const size_t next = a.Pos();
            a.Cmd("end_thread");
            Load(0, a);
            // The system thread runs it: no command of the table restarts it.
            SScriptThread& t = Start(g_SystemThread);
            ASSERT_EQ(t.m_wPC, at);
            const bool bGoOn = g_Script.Step(&t);
            switch (kFlow[op]) {
            case 'g':
            case 'w':
                EXPECT_TRUE(bGoOn);
                EXPECT_EQ(t.m_wPC, next);
                break;
            case 's':
            case 'W':
            case 'c':
                EXPECT_FALSE(bGoOn);
                EXPECT_EQ(t.m_wPC, next);
                break;
            case 't':
            case 'a': EXPECT_EQ(t.m_wPC, next); break;
            case 'e':
                EXPECT_FALSE(bGoOn);
                EXPECT_EQ(t.m_byState, THREAD_IDLE);
                EXPECT_EQ(t.m_wPC, SCRIPT_PC_NONE);
                break;
            case 'h':
                EXPECT_FALSE(bGoOn);
                EXPECT_EQ(t.m_wPC, at);
                EXPECT_EQ(t.m_byState, THREAD_RUNNING);
                break;
            default: FAIL();
            }
        }
    }
}

TEST_F(CommandTableTest, UndefinedOpcodesKeepTheThreadOnThem)
{
    for (int op = SCRIPT_COMMAND_COUNT; op < 256; ++op) {
        ResetScriptEngine();
        ScriptAsm a;
        a.Function(0).Raw({static_cast<uint8_t>(op)}).Cmd("end_thread");
        Load(0, a);
        SScriptThread& t = Start(Event());
        const WORD at = t.m_wPC;
        g_Script.RunThread(&t);
        g_Script.RunThread(&t);
        EXPECT_EQ(t.m_wPC, at) << op;
        EXPECT_EQ(t.m_byState, THREAD_RUNNING) << op;
    }
}

TEST_F(CommandTableTest, ReservedOpcodesSkipTheirBytes)
{
    struct Case {
        const char* name;
        size_t bytes;
        bool goOn;
    };
    const Case cases[] = {
        {"reserved_72", 1, false}, {"reserved_85", 1, false}, {"reserved_76", 1, true}, {"reserved_78", 1, true},
        {"reserved_80", 1, true},  {"reserved_164", 3, true}, {"reserved_201", 3, true}, {"reserved_168", 6, true},
        {"reserved_228", 5, true},
    };
    for (const Case& c : cases) {
        ResetScriptEngine();
        ScriptAsm a;
        a.Function(0);
        const size_t at = a.Pos();
        std::vector<ScriptArg> args;
        const std::string sig = ScriptAsm::Signature(ScriptAsm::Opcode(c.name));
        for (char k : sig)
            if (k != ' ')
                args.emplace_back(int64_t(0));
        a.Op(ScriptAsm::Opcode(c.name), args).Cmd("end_thread");
        Load(0, a);
        SScriptThread& t = Start(Event());
        EXPECT_EQ(g_Script.Step(&t), c.goOn) << c.name;
        EXPECT_EQ(t.m_wPC, at + c.bytes) << c.name;
    }
}

// The dispatcher runs the commonest commands inline: each leaves the thread,
// the work values and the flags exactly as its table entry does, whole and
// with its last byte cut off by the end of the file.
TEST_F(CommandTableTest, InlineCommandsMatchTheirTableEntries)
{
    EXPECT_EQ(ScriptAsm::Opcode("if"), SCRIPT_OP_IF);
    EXPECT_EQ(ScriptAsm::Opcode("goto"), SCRIPT_OP_GOTO);
    EXPECT_EQ(ScriptAsm::Opcode("set_work"), SCRIPT_OP_SET_WORK);
    EXPECT_EQ(ScriptAsm::Opcode("set_flag"), SCRIPT_OP_SET_FLAG);
    EXPECT_EQ(ScriptAsm::Opcode("clear_flag"), SCRIPT_OP_CLEAR_FLAG);
    EXPECT_EQ(ScriptAsm::Opcode("set_global_work"), SCRIPT_OP_SET_GLOBAL_WORK);

    struct Case {
        const char* name;
        std::vector<ScriptArg> args;
    };
    const ScriptExpr sum = ScriptExpr().Work(3).Push(2).Apply(ScriptExpr::ADD);
    const Case cases[] = {
        {"if", {ScriptExpr().Work(3).Push(6).Apply(ScriptExpr::EQ), int64_t(0x60)}},
        {"if", {ScriptExpr().Push(0), int64_t(0x60)}},
        {"goto", {int64_t(0x61)}},
        {"set_work", {A(int64_t(3)), sum}},
        {"set_work", {A(int64_t(200)), sum}},  // out of range: reads 0, writes nothing
        {"set_global_work", {A(int64_t(1)), sum}},
        {"set_global_work", {A(int64_t(9)), sum}},
        {"set_flag", {int64_t(6)}},
        {"set_flag", {int64_t(SCENARIO_FLAG_COUNT)}},
        {"clear_flag", {int64_t(5)}},
    };
    struct Snapshot {
        SScriptThread thread;
        int nWork[WORK_VALUE_COUNT];
        int nGlobal[GLOBAL_WORK_COUNT];
        BYTE byFlags[SCENARIO_FLAG_COUNT / 8];
    };
    for (const Case& c : cases) {
        for (const bool bCut : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bCut ? " cut" : " whole"));
            ScriptAsm a;
            a.Function(0).Op(ScriptAsm::Opcode(c.name), c.args);
            ScriptBytes bytes = a.Build();
            if (bCut)
                bytes.pop_back();
            Snapshot after[2];
            for (int pass = 0; pass < 2; ++pass) {
                ResetScriptEngine();
                g_GameState.m_nWork[3] = 6;
                g_GameState.m_nGlobalWork[1] = 9;
                SetScenarioFlag(5);
                LoadBytes(0, bytes);
                SScriptThread& t = Start(Event());
                if (pass == 0) {
                    for (int n = 0; n < 4 && g_Script.Step(&t); ++n) {
                    }
                } else {
                    g_Script.RunThread(&t);
                }
                std::memcpy(&after[pass].thread, &t, sizeof(t));
                std::memcpy(after[pass].nWork, g_GameState.m_nWork, sizeof(after[pass].nWork));
                std::memcpy(after[pass].nGlobal, g_GameState.m_nGlobalWork, sizeof(after[pass].nGlobal));
                std::memcpy(after[pass].byFlags, g_GameState.m_byScenarioFlags, sizeof(after[pass].byFlags));
            }
            EXPECT_EQ(std::memcmp(&after[0], &after[1], sizeof(Snapshot)), 0);
        }
    }
}

// pc 0xFFFF means "none" even in a slot of a full 64 KiB: the halt at that
// offset never runs.
TEST_F(CommandTableTest, NoPcEndsTheThreadInAFullSlot)
{
    ScriptAsm a;
    a.Function(0).Cmd("goto", {int64_t(0xFFFF)});
    ScriptBytes bytes = a.Build();
    bytes.resize(SCRIPT_SLOT_SIZE, static_cast<uint8_t>(ScriptAsm::Opcode("halt")));
    LoadBytes(0, bytes);
    SScriptThread& t = Start(Event());
    g_Script.RunThread(&t);
    EXPECT_EQ(t.m_byState, THREAD_IDLE);
    EXPECT_EQ(t.m_wPC, SCRIPT_PC_NONE);
}

TEST_F(CommandTableTest, AssemblerRefusesMalformedOperands)
{
    ScriptAsm a;
    EXPECT_THROW(a.Cmd("set_name", {std::string(56, 'x')}), std::invalid_argument);  // name(56) holds 55
    EXPECT_NO_THROW(a.Cmd("set_name", {std::string(55, 'x')}));
    EXPECT_THROW(a.Cmd("text", {std::string("a\x07")}), std::invalid_argument);        // colour code cut off
    EXPECT_THROW(a.Cmd("text", {std::string("a\0b", 3)}), std::invalid_argument);      // a zero inside
    EXPECT_THROW(a.Cmd("play_bgm", {int64_t(256)}), std::invalid_argument);
    EXPECT_THROW(a.Cmd("goto"), std::invalid_argument);
    EXPECT_THROW(ScriptExpr().Query("set_flag", {1}), std::invalid_argument);           // not a query
    EXPECT_NO_THROW(ScriptExpr().Query("get_item_count", {100, 1}));
}

} // namespace
} // namespace scripttest
