// Inline reverse-Polish expressions of script commands. Arithmetic wraps in
// 32 bits; a division by 0 gives 0; an expression that overflows its stack
// or pops below its start value gives 0.
#include <climits>
#include <cstdint>

#include "core/debug_log.h"
#include "core/frame_util.h"
#include "script/cmd_table.h"
#include "script/game_state.h"

namespace {

constexpr int kStackSize = 100;
constexpr BYTE kOpEnd = 1;
constexpr BYTE kOpCommand = 28;
// Commands that one expression may run, those of expressions nested in
// them included, and the nesting of expressions in commands of expressions:
// far beyond what a script needs, well within the time of a frame and the
// stack.
constexpr int kMaxCommands = 256;
constexpr int kMaxDepth = 16;
// The evaluation now running (scripts run on one thread).
int s_nDepth = 0;
int s_nCommands = 0;

struct SNested {
    SNested() { ++s_nDepth; }
    ~SNested() { --s_nDepth; }
    SNested(const SNested&) = delete;
    SNested& operator=(const SNested&) = delete;
};

int Wrap(int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int Divide(int a, int b)
{
    if (b == 0)
        return 0;
    if (a == INT_MIN && b == -1)
        return INT_MIN;
    return a / b;
}

int Remainder(int a, int b)
{
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}

} // namespace

int EvalExpr(CScript& script, SScriptThread& thread, CScriptReader& r, int nStart)
{
    // The top of the stack is kept apart from the entries below it, so that
    // an operator reads its right operand from a register; stack[0..sp-1]
    // are the entries below the top and entry 0 is the start value, which
    // sp never drops below.
    int stack[kStackSize];
    int sp = 0;
    int top = nStart;
    bool bBroken = false;
    if (s_nDepth == 0)
        s_nCommands = 0;
    // The bytes are read through a local cursor; the reader learns where
    // the expression ended (or that it ran off the file).
    const BYTE* const pBase = r.Base();
    const BYTE* const pEnd = pBase + r.Size();
    const BYTE* p = pBase + r.Pos();
    auto fail = [&]() {
        r.SetPos(r.Size());
        r.Fail();
        return 0;
    };
    auto push = [&](int v) {
        if (sp + 1 >= kStackSize) {
            bBroken = true;
        } else {
            stack[sp++] = top;
            top = v;
        }
    };
    auto u16 = [&]() {
        const WORD w = static_cast<WORD>(p[0] | (p[1] << 8));
        p += 2;
        return w;
    };
// A binary operator: left below the top, right on top; popping below the
// start value breaks the expression.
#define VRN_BINARY(expr)                \
    if (sp < 1) {                       \
        bBroken = true;                 \
    } else {                            \
        const int b = top;              \
        const int a = stack[--sp];      \
        top = (expr);                   \
    }                                   \
    break
// The operand bytes an operator needs must lie in the file.
#define VRN_NEED(n)                     \
    if (pEnd - p < (n))                 \
        return fail()

    for (;;) {
        VRN_NEED(1);
        const BYTE op = *p++;
        switch (op) {
        case kOpEnd:
            r.SetPos(static_cast<DWORD>(p - pBase));
            return bBroken ? 0 : top;
        case 0: {
            VRN_NEED(4);
            const DWORD dw = static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
                             (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
            p += 4;
            push(static_cast<int>(dw));
            break;
        }
        case 2: VRN_BINARY(a == b);
        case 3: VRN_BINARY(a != b);
        case 4: VRN_BINARY(a < b);
        case 5: VRN_BINARY(a > b);
        case 6: VRN_BINARY(a <= b);
        case 7: VRN_BINARY(a >= b);
        case 8: top = top == 0; break;
        case 9: VRN_BINARY(a != 0 && b != 0);
        case 10:
        case 25: VRN_BINARY(a & b);
        case 11:
        case 27: VRN_BINARY(a | b);
        case 12:
        case 23: VRN_BINARY(Wrap(static_cast<int64_t>(a) + b));
        case 13:
        case 24: VRN_BINARY(Wrap(static_cast<int64_t>(a) - b));
        case 14: top = Wrap(-static_cast<int64_t>(top)); break;
        case 15:
        case 26: VRN_BINARY(a ^ b);
        case 16:
        case 20: VRN_BINARY(Wrap(static_cast<int64_t>(a) * b));
        case 17:
        case 21: VRN_BINARY(Divide(a, b));
        case 18:
        case 22: VRN_BINARY(Remainder(a, b));
        case 19: break;
        case 29: top = ~top; break;
        case 30: {
            VRN_NEED(2);
            push(IsScenarioFlag(u16()) ? 1 : 0);
            break;
        }
        case 31: {
            VRN_NEED(2);
            const WORD w = u16();
            push(w < WORK_VALUE_COUNT ? g_GameState.m_nWork[w] : 0);
            break;
        }
        case 32: {
            VRN_NEED(1);
            push(GetSystemWork(*p++));
            break;
        }
        case 33: {
            VRN_NEED(3);
            const WORD wId = u16();
            const BYTE byProp = *p++;
            push(GetActorProperty(SCP_GETACTOR(wId, &thread), byProp));
            break;
        }
        case 34: push(Random() & 0xFFFF); break;
        case 35: {
            VRN_NEED(1);
            const BYTE by = *p++;
            push(by < GLOBAL_WORK_COUNT ? g_GameState.m_nGlobalWork[by] : 0);
            break;
        }
        case kOpCommand: {
            // Any command runs here; the expression goes on where its
            // handler left pc. It must still be in this slot's file, and a
            // handler that jumps back into the expression, or expressions
            // nested in commands without end, stop at a bound.
            VRN_NEED(1);
            const DWORD dwAt = static_cast<DWORD>(p - pBase);
            const BYTE byCmd = *p;
            if (byCmd >= SCRIPT_COMMAND_COUNT || !g_ScriptCommand[byCmd].pfn) {
                DebugPrintf("CScript: command %d in an expression is not defined\n", byCmd);
                return fail();
            }
            if (++s_nCommands > kMaxCommands || s_nDepth >= kMaxDepth) {
                DebugPrintf("CScript: commands in an expression go on without end\n");
                return fail();
            }
            const BYTE bySlot = thread.m_bySlot;
            thread.m_wPC = static_cast<WORD>(dwAt);
            {
                const SNested nested;
                script.RunCommand(thread, dwAt, &r);
            }
            if (!r.Ok() || thread.m_bySlot != bySlot || thread.m_wPC >= r.Size())
                return fail();
            p = pBase + thread.m_wPC;
            push(script.m_nResult);
            break;
        }
        default: break;  // operators above 35 are skipped
        }
    }
#undef VRN_NEED
#undef VRN_BINARY
}

int CScript::EvalExpression(SScriptThread* pThread, int nStart)
{
    const BYTE bySlot = pThread->m_bySlot;
    if (bySlot >= SCRIPT_SLOT_COUNT) {
        FailThread(pThread, "no such script slot");
        return 0;
    }
    CScriptReader r(m_pSlot[bySlot], m_dwSlotSize[bySlot], pThread->m_wPC + 1u);
    const int v = EvalExpr(*this, *pThread, r, nStart);
    if (!r.Ok()) {
        FailThread(pThread, "an expression reads past the end of its file");
        return 0;
    }
    pThread->m_wPC = static_cast<WORD>(r.Pos());
    return v;
}
