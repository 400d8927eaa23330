// The cheap flow opcodes the runner steps with the offset in a register
// (jump, wait_set, wait, test_jump, counter_set, counter_sub, nop): their
// operand reads at the block's end, an opcode whose operands end exactly
// there, and their handler-table entries called on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bs_fixture.h"
#include "testkit/log_capture.h"

using namespace testkit;
using bstest::BsBattle;

namespace {

class BsFlowStep : public ::testing::Test, public BsBattle {};

bool Logged(const CLogCapture& log, const char* pszText)
{
    for (const std::string& e : log.Entries())
        if (e.find(pszText) != std::string::npos)
            return true;
    return false;
}

// Opcode name and its length with operands.
struct SFlowOp {
    const char* name;
    int nLength;
};

constexpr SFlowOp kWithOperands[] = {
    {"jump", 3}, {"wait_set", 5}, {"test_jump", 9}, {"counter_set", 2}, {"counter_sub", 2},
};

TEST_F(BsFlowStep, OperandsPastTheBlockEndTheSlotAndChangeNothing)
{
    SBtObjWork& o = Obj(0, BTF_PARTY);
    BYTE* pData = g_Battle.m_ScriptBlock[0].byData;
    for (const SFlowOp& op : kWithOperands) {
        // On the last byte (no operand there), and one operand byte short.
        for (int nAt : {BT_SCRIPT_BYTES - 1, BT_SCRIPT_BYTES - op.nLength + 1}) {
            SCOPED_TRACE(std::string(op.name) + " at " + std::to_string(nAt));
            CLogCapture log;
            ClearScripts(g_Battle);
            for (int i = nAt; i < BT_SCRIPT_BYTES; ++i)
                pData[i] = 0;  // operands that would jump to 0, set the counter to 0
            pData[nAt] = static_cast<BYTE>(BsOpcode(op.name));
            Slot(0, 0).byCounter = 7;
            Slot(0, 0).fTimer = 5.0f;
            StartScript(g_Battle, &o, pData, 0, nAt, 0);
            EXPECT_FALSE(Running(0, 0));
            EXPECT_EQ(Cursor(0, 0), nAt);
            EXPECT_EQ(Slot(0, 0).byCounter, 7);
            EXPECT_EQ(Slot(0, 0).fTimer, 5.0f);
            EXPECT_TRUE(Logged(log, "run past the block"));
        }
    }
}

TEST_F(BsFlowStep, AnOpcodeEndingOnTheBlocksLastByteRunsThenTheCursorCheckEndsTheSlot)
{
    CLogCapture log;
    SBtObjWork& o = Obj(0, BTF_PARTY);
    BYTE* pData = g_Battle.m_ScriptBlock[0].byData;
    pData[BT_SCRIPT_BYTES - 2] = static_cast<BYTE>(BsOpcode("counter_set"));
    pData[BT_SCRIPT_BYTES - 1] = 42;
    StartScript(g_Battle, &o, pData, 0, BT_SCRIPT_BYTES - 2, 0);
    EXPECT_EQ(Slot(0, 0).byCounter, 42);
    EXPECT_FALSE(Running(0, 0));
    EXPECT_TRUE(Logged(log, "cursor outside the block"));

    // A jump on the last three bytes goes back into the block.
    ClearScripts(g_Battle);
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(0, l).Bind(l).Op("wait");
    const std::vector<uint8_t> img = a.Image();
    std::memcpy(pData, img.data(), img.size());
    const int nWait = ScriptEntryOffset(g_Battle.m_ScriptBlock[0], 0);
    pData[BT_SCRIPT_BYTES - 3] = static_cast<BYTE>(BsOpcode("jump"));
    pData[BT_SCRIPT_BYTES - 2] = static_cast<BYTE>(nWait);
    pData[BT_SCRIPT_BYTES - 1] = static_cast<BYTE>(nWait >> 8);
    Slot(0, 0).fTimer = 100.0f;
    StartScript(g_Battle, &o, pData, 0, BT_SCRIPT_BYTES - 3, 0);
    EXPECT_TRUE(Running(0, 0));
    EXPECT_EQ(Cursor(0, 0), nWait);
}

// Opcodes the runner hands to the table count toward the frame's limit as
// the inline ones do: a loop through one of them ends instead of hanging.
TEST_F(BsFlowStep, ALoopThroughATableOpcodeEndsAtTheFrameLimit)
{
    CLogCapture log;
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(0, l).Bind(l).Op("target_end_jump", {l});   // no targets: always jumps
    SBtObjWork& o = ObjWith(0, a.Image());
    o.byTargetNum = 0;
    o.byTargetCur = 0;
    StartScript(g_Battle, &o, g_Battle.m_ScriptBlock[0].byData, 0, ScriptEntryOffset(g_Battle.m_ScriptBlock[0], 0), 0);
    EXPECT_FALSE(Running(0, 0));
    EXPECT_TRUE(Logged(log, "opcode limit"));
}

// The table entries step one opcode at the cursor as the runner does.
TEST_F(BsFlowStep, HandlerEntriesStepOneOpcode)
{
    struct SCase {
        const char* name;
        std::function<void(BsAsm&)> op;
        int nAnswer;      // 0 go on, 1 yield
        int nCursor;      // after the call, relative to the opcode
        int nCounter;     // the slot's counter after (starts at 5)
    };
    const SCase cases[] = {
        {"nop", [](BsAsm& a) { a.Op("nop"); }, 0, 1, 5},
        {"counter_set", [](BsAsm& a) { a.Op("counter_set", {int64_t(9)}); }, 0, 2, 9},
        {"counter_sub", [](BsAsm& a) { a.Op("counter_sub", {int64_t(2)}); }, 0, 2, 3},
        {"counter_sub", [](BsAsm& a) { a.Op("counter_sub", {int64_t(200)}); }, 0, 2, 0},
        {"wait_set", [](BsAsm& a) { a.Op("wait_set", {int64_t(1000)}); }, 0, 5, 5},
        // counter == 5: no jump
        {"test_jump", [](BsAsm& a) { a.Op("test_jump", {int64_t(5), int64_t(1), int64_t(5), int64_t(0)}); }, 0, 9, 5},
        // the timer has not run out
        {"wait", [](BsAsm& a) { a.Op("wait"); }, 1, 0, 5},
    };
    SBtObjWork& o = Obj(0, BTF_PARTY);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearScripts(g_Battle);
        BsAsm a;
        BsLabel l = a.Label();
        a.Entry(0, l).Bind(l);
        c.op(a);
        Load(0, a.Image());
        const int nAt = ScriptEntryOffset(g_Battle.m_ScriptBlock[0], 0);
        SBtScriptSlot& s = Slot(0, 0);
        s.pBase = g_Battle.m_ScriptBlock[0].byData;
        s.pCursor = s.pBase + nAt;
        s.wFlags = BS_SLOT_RUNNING;
        s.byCounter = 5;
        s.fTimer = 1000.0f;
        const BsHandler h = BsGetHandler(BsOpcode(c.name));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h(g_Battle, &o, s), c.nAnswer);
        EXPECT_EQ(Cursor(0, 0), nAt + c.nCursor);
        EXPECT_EQ(s.byCounter, c.nCounter);
        EXPECT_TRUE(Running(0, 0));
    }
}

}  // namespace
