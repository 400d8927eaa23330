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
constexpr BYTE kOpLast = 35;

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

int Binary(BYTE op, int a, int b)
{
    switch (op) {
    case 2: return a == b;
    case 3: return a != b;
    case 4: return a < b;
    case 5: return a > b;
    case 6: return a <= b;
    case 7: return a >= b;
    case 9: return a != 0 && b != 0;
    case 10:
    case 25: return a & b;
    case 11:
    case 27: return a | b;
    case 12:
    case 23: return Wrap(static_cast<int64_t>(a) + b);
    case 13:
    case 24: return Wrap(static_cast<int64_t>(a) - b);
    case 15:
    case 26: return a ^ b;
    case 16:
    case 20: return Wrap(static_cast<int64_t>(a) * b);
    case 17:
    case 21: return Divide(a, b);
    case 18:
    case 22: return Remainder(a, b);
    default: return 0;
    }
}

bool IsBinary(BYTE op) { return (op >= 2 && op <= 7) || (op >= 9 && op <= 13) || (op >= 15 && op <= 18) || (op >= 20 && op <= 27); }

} // namespace

int EvalExpr(CScript& script, SScriptThread& thread, CScriptReader& r, int nStart)
{
    int stack[kStackSize];
    int sp = 0;  // index of the top; entry 0 is the start value
    stack[0] = nStart;
    bool bBroken = false;
    auto push = [&](int v) {
        if (sp + 1 >= kStackSize) {
            bBroken = true;
            return;
        }
        stack[++sp] = v;
    };
    auto pop = [&]() -> int {
        if (sp < 0) {
            bBroken = true;
            return 0;
        }
        return stack[sp--];
    };

    for (;;) {
        const BYTE op = r.U8();
        if (!r.Ok())
            return 0;
        if (op == kOpEnd)
            break;
        if (IsBinary(op)) {
            const int b = pop();
            const int a = pop();
            push(Binary(op, a, b));
            continue;
        }
        switch (op) {
        case 0: push(r.I32()); break;
        case 8: push(pop() == 0); break;
        case 14: push(Wrap(-static_cast<int64_t>(pop()))); break;
        case 19: break;
        case 29: push(~pop()); break;
        case 30: push(IsScenarioFlag(r.U16()) ? 1 : 0); break;
        case 31: {
            const WORD w = r.U16();
            push(w < WORK_VALUE_COUNT ? g_GameState.m_nWork[w] : 0);
            break;
        }
        case 32: push(GetSystemWork(r.U8())); break;
        case 33: {
            const WORD wId = r.U16();
            const BYTE byProp = r.U8();
            push(GetActorProperty(SCP_GETACTOR(wId, &thread), byProp));
            break;
        }
        case 34: push(Random() & 0xFFFF); break;
        case 35: {
            const BYTE by = r.U8();
            push(by < GLOBAL_WORK_COUNT ? g_GameState.m_nGlobalWork[by] : 0);
            break;
        }
        case kOpCommand: {
            // Only a command that answers in the result register may stand
            // here; anything else would run flow or waits inside a value.
            const DWORD dwAt = r.Pos();
            const BYTE byCmd = r.U8();
            if (!r.Ok())
                return 0;
            if (byCmd >= SCRIPT_COMMAND_COUNT || !g_ScriptCommand[byCmd].bResult) {
                DebugPrintf("CScript: command %d cannot stand in an expression\n", byCmd);
                r.Fail();
                return 0;
            }
            const BYTE bySlot = thread.m_bySlot;
            thread.m_wPC = static_cast<WORD>(dwAt);
            script.RunCommand(thread, dwAt, &r);
            if (!r.Ok() || thread.m_bySlot != bySlot)
                return 0;
            r.SetPos(thread.m_wPC);
            push(script.m_nResult);
            break;
        }
        default:
            if (op > kOpLast)
                break;  // unknown operators are skipped
            break;
        }
        if (!r.Ok())
            return 0;
    }
    if (bBroken || sp < 0)
        return 0;
    return stack[sp];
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
    if (!r.Ok() || r.Pos() >= SCRIPT_PC_NONE) {
        FailThread(pThread, "an expression reads past the end of its file");
        return 0;
    }
    pThread->m_wPC = static_cast<WORD>(r.Pos());
    return v;
}
