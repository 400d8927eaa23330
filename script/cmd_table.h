// The script command table: a handler per opcode 0..231 (entry 232 is
// empty), and the helpers every handler uses to finish.
#pragma once

#include "script/script.h"
#include "script/script_reader.h"

struct SScriptCommand {
    const char* pszName;
    PFN_SCRIPT_COMMAND pfn;
    bool bResult;  // writes the result register (may follow expression operator 28)
};
// Entries from 232 on are empty: every byte value indexes the table.
extern const SScriptCommand g_ScriptCommand[256];

// Moves pc past what the reader has read, truncated to 16 bits (a command
// that ends with its 64 KiB slot continues at 0); false when the operands
// ran past the file (the thread is then ended).
inline bool MovePC(SScriptThread& t, CScriptReader& r)
{
    if (!r.Ok())
        return false;
    t.m_wPC = static_cast<WORD>(r.Pos());
    return true;
}
// Flow "go": pc past the operands, the thread goes on.
inline bool CmdGo(SScriptThread& t, CScriptReader& r) { return MovePC(t, r); }
// Flow "stop": pc past the operands, the thread goes on next frame.
inline bool CmdStop(SScriptThread& t, CScriptReader& r)
{
    MovePC(t, r);
    return false;
}

// The evaluator on a reader that stands on the expression's first byte.
int EvalExpr(CScript& script, SScriptThread& thread, CScriptReader& r, int nStart);
// Skips the operands of a command whose handler is not built yet; the
// reader stands on the first operand.
void SkipCommandOperands(BYTE byOp, CScriptReader& r);
