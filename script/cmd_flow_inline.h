// The flow, flag and work commands that make up most of any script, inline
// so that the dispatcher runs them without a call through the command table;
// the table's handlers of the same commands call these bodies.
#pragma once

#include "script/cmd_table.h"
#include "script/game_state.h"

// Opcodes of the commands below (the table holds them under these names).
constexpr BYTE SCRIPT_OP_IF = 2;
constexpr BYTE SCRIPT_OP_GOTO = 3;
constexpr BYTE SCRIPT_OP_SET_WORK = 77;
constexpr BYTE SCRIPT_OP_SET_FLAG = 162;
constexpr BYTE SCRIPT_OP_CLEAR_FLAG = 163;
constexpr BYTE SCRIPT_OP_SET_GLOBAL_WORK = 206;

inline bool CmdIf(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const int v = EvalExpr(s, t, r, 0);
    const WORD wTarget = r.U16();
    if (!MovePC(t, r))
        return false;
    if (v == 0)
        t.m_wPC = wTarget;
    return true;
}

inline bool CmdGoto(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wTarget = r.U16();
    if (!MovePC(t, r))
        return false;
    t.m_wPC = wTarget;
    return true;
}

// The expression's value into a work value; an index out of range reads 0
// and writes nothing.
inline bool SetWorkValue(CScript& s, SScriptThread& t, CScriptReader& r, int* pWork)
{
    const int v = EvalExpr(s, t, r, pWork ? *pWork : 0);
    if (!MovePC(t, r))
        return false;
    if (pWork)
        *pWork = v;
    return true;
}

inline bool CmdSetWork(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD wIndex = r.U16();
    return SetWorkValue(s, t, r, wIndex < WORK_VALUE_COUNT ? &g_GameState.m_nWork[wIndex] : nullptr);
}

inline bool CmdSetGlobalWork(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byIndex = r.U8();
    return SetWorkValue(s, t, r, byIndex < GLOBAL_WORK_COUNT ? &g_GameState.m_nGlobalWork[byIndex] : nullptr);
}

inline bool CmdSetFlag(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD w = r.U16();
    if (!MovePC(t, r))
        return false;
    SetScenarioFlag(w);
    return true;
}

inline bool CmdClearFlag(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD w = r.U16();
    if (!MovePC(t, r))
        return false;
    ClearScenarioFlag(w);
    return true;
}
