// Inline expressions: every operator, the stack's limits, the operands
// that read the game state, and commands run inside an expression.
#include <climits>

#include "script_fixture.h"

namespace scripttest {
namespace {

// Runs inline expressions through the ordinary command path: Eval wraps one in set_work, loads it
// into slot 0, steps the event thread once and hands back work[0]. It leaves the offset behind
// that command in m_nAfter, so a test can check that the expression's bytes were consumed exactly,
// not only that its value is right. Two tests go round Eval, one to feed a file that is cut short
// and one to call EvalExpression directly.
class ExprTest : public ScriptTest {
protected:
    // work[0] = expression(start value in work[0]); the work value back.
    int Eval(const ScriptExpr& e, int nStart = 0)
    {
        // The expression starts from this old value, and the operators ending in _A combine with
        // it: start 7 with push 3 and MUL_A stores 21. An empty expression stores the start value
        // unchanged.
        Work(0) = nStart;
        ScriptAsm a;
        a.Function(0).Cmd("set_work", {int64_t(0), e});
        // Taken before end_thread is added, so it is the offset of end_thread. Step runs set_work
        // alone, and the pc must then rest exactly here.
        m_nAfter = a.Pos();
        a.Cmd("end_thread");
        Load(0, a);
        SScriptThread& t = Start(Event());
        EXPECT_TRUE(g_Script.Step(&t));
        return Work(0);
    }
    size_t m_nAfter = 0;
};

using E = ScriptExpr;

TEST_F(ExprTest, Operators)
{
    struct Case {
        const char* what;
        ScriptExpr e;
        int start;
        int want;
    };
    // Division truncates toward zero, so -7 / 2 is -3 and the remainder is -1. INT_MIN / -1 has
    // rows of its own because the quotient does not fit an int, which is undefined in C++.
    const Case cases[] = {
        {"7 mod 2", E().Push(7).Push(2).Apply(E::MOD), 0, 1},
        {"-7 mod 2", E().Push(-7).Push(2).Apply(E::MOD), 0, -1},
        {"-7 / 2", E().Push(-7).Push(2).Apply(E::DIV), 0, -3},
        {"3 < 5", E().Push(3).Push(5).Apply(E::LT), 0, 1},
        {"start 10 + 5", E().Push(5).Apply(E::ADD_A), 10, 15},
        {"byte 200 ignored", E().Push(4).Raw(200).Push(6).Apply(E::ADD), 0, 10},
        {"==", E().Push(4).Push(4).Apply(E::EQ), 0, 1},
        {"!=", E().Push(4).Push(4).Apply(E::NE), 0, 0},
        {">", E().Push(5).Push(4).Apply(E::GT), 0, 1},
        {"<=", E().Push(4).Push(4).Apply(E::LE), 0, 1},
        {">=", E().Push(3).Push(4).Apply(E::GE), 0, 0},
        {"not 0", E().Push(0).Apply(E::NOT), 0, 1},
        {"not 9", E().Push(9).Apply(E::NOT), 0, 0},
        {"2 && 3", E().Push(2).Push(3).Apply(E::LAND), 0, 1},
        {"2 && 0", E().Push(2).Push(0).Apply(E::LAND), 0, 0},
        {"and", E().Push(12).Push(10).Apply(E::AND), 0, 8},
        {"or", E().Push(12).Push(10).Apply(E::OR), 0, 14},
        {"+", E().Push(12).Push(10).Apply(E::ADD), 0, 22},
        {"-", E().Push(12).Push(10).Apply(E::SUB), 0, 2},
        {"neg", E().Push(12).Apply(E::NEG), 0, -12},
        {"xor", E().Push(12).Push(10).Apply(E::XOR), 0, 6},
        {"*", E().Push(-12).Push(10).Apply(E::MUL), 0, -120},
        {"nop", E().Push(5).Apply(E::NOP), 0, 5},
        {"*=", E().Push(3).Apply(E::MUL_A), 7, 21},
        {"/=", E().Push(2).Apply(E::DIV_A), 7, 3},
        {"%=", E().Push(4).Apply(E::MOD_A), 7, 3},
        {"-=", E().Push(4).Apply(E::SUB_A), 7, 3},
        {"&=", E().Push(6).Apply(E::AND_A), 7, 6},
        {"^=", E().Push(6).Apply(E::XOR_A), 7, 1},
        {"|=", E().Push(8).Apply(E::OR_A), 7, 15},
        {"~", E().Push(0).Apply(E::BITNOT), 0, -1},
        {"old value alone", E(), 42, 42},
        {"div by 0", E().Push(7).Push(0).Apply(E::DIV), 0, 0},
        {"mod by 0", E().Push(7).Push(0).Apply(E::MOD_A), 0, 0},
        {"INT_MIN / -1 wraps", E().Push(INT_MIN).Push(-1).Apply(E::DIV), 0, INT_MIN},
        {"INT_MIN mod -1", E().Push(INT_MIN).Push(-1).Apply(E::MOD), 0, 0},
        {"INT_MAX + 1 wraps", E().Push(INT_MAX).Push(1).Apply(E::ADD), 0, INT_MIN},
        {"neg INT_MIN wraps", E().Push(INT_MIN).Apply(E::NEG), 0, INT_MIN},
        {"pop below the start", E().Apply(E::ADD).Apply(E::ADD), 0, 0},
        {"work 5", E().Work(5), 0, 55},
        {"work 128 reads 0", E().Work(128), 0, 0},
        {"global work 2", E().GlobalWork(2), 0, 22},
        {"global work 8 reads 0", E().GlobalWork(8), 0, 0},
        {"flag 300", E().Flag(300), 0, 1},
        {"flag 301", E().Flag(301), 0, 0},
        {"flag past the flags", E().Flag(60000), 0, 0},
        {"system work 4", E().SysWork(4), 0, 1234},
        {"actor 3 x", E().Prop(3, 1), 0, 2500},
        {"random below 32768", E().Rand().Push(32768).Apply(E::LT), 0, 1},
    };
    for (const Case& c : cases) {
        g_GameState.m_nWork[5] = 55;
        g_GameState.m_nGlobalWork[2] = 22;
        SetScenarioFlag(300);
        g_GameState.m_nScriptValue = 1234;
        // The operand yields an integer in thousandths: 2.5 reads as 2500.
        g_GameState.m_FieldChr[3].m_vPos[0] = 2.5f;
        EXPECT_EQ(Eval(c.e, c.start), c.want) << c.what;
        // A divide by zero or an index past an array must still consume its bytes, or the next
        // command would be read from the wrong offset.
        EXPECT_EQ(Event().m_wPC, m_nAfter) << c.what;
    }
}

TEST_F(ExprTest, PushPast99GivesZero)
{
    ScriptExpr ok, over;
    for (int i = 0; i < 99; ++i)
        ok.Push(i);
    // The last value pushed is 99, so the expected 0 shows that the overflow gives up the result,
    // while the pc still passes the whole expression.
    for (int i = 0; i < 100; ++i)
        over.Push(i);
    EXPECT_EQ(Eval(ok), 98);
    EXPECT_EQ(Eval(over), 0);
    EXPECT_EQ(Event().m_wPC, m_nAfter);
}

TEST_F(ExprTest, QueryCommandPushesItsAnswerFromTheInventory)
{
    g_GameState.m_Items[0] = {100, 7};
    g_GameState.m_Items[1] = {101, 3};
    // count(100) * 10 + count(101), then the expression goes on after the queries
    const ScriptExpr e = E().Query("get_item_count", {100, 1}).Push(10).Apply(E::MUL)
                             .Query("get_item_count", {101, 1}).Apply(E::ADD);
    EXPECT_EQ(Eval(e), 73);
    // The second query overwrites the result register, so the first count survives only on the
    // expression's stack: 7 * 10 + 3 = 73.
    EXPECT_EQ(g_Script.m_nResult, 3);
    EXPECT_EQ(Event().m_wPC, m_nAfter);
    EXPECT_EQ(GetSystemWork(69), 3);
}

TEST_F(ExprTest, ExpressionRunningOffTheFileEndsTheThread)
{
    LoadBytes(0, RawFile({77, 0, 0, 0, 1, 0, 0, 0}));  // set_work 0 = push 1, no end
    SScriptThread& t = Start(Event());
    g_Script.RunThread(&t);
    EXPECT_EQ(t.m_byState, THREAD_IDLE);
    // The 1 was complete before the bytes ran out, yet an unfinished expression must not store it.
    EXPECT_EQ(Work(0), 0);
}

TEST_F(ExprTest, EvalExpressionLeavesPcAfterTheEnd)
{
    ScriptAsm a;
    a.Function(0).Raw({0xEE});  // the byte before the expression
    const ScriptBytes e = E().Push(6).Push(7).Apply(E::MUL).Bytes();
    a.Raw(e);
    const size_t after = a.Pos();
    Load(0, a);
    SScriptThread& t = Start(Event());
    // Reading starts at the byte after the pc, so 0xEE takes the place of an opcode and is
    // skipped.
    EXPECT_EQ(g_Script.EvalExpression(&t, 0), 42);
    EXPECT_EQ(t.m_wPC, after);
}

} // namespace
} // namespace scripttest
