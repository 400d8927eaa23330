/*
 * Holds the two opcode tables and the slow paths of operand reading and fault handling. Handlers
 * enter the tables only through the two setters here, which keep the step table in line with the
 * dispatch table. A failed string read just clears m_bOk; the slot ends later, when Commit() goes
 * through Fail() to BsFault.
 */
#include "battle_script/bs_opcode.h"

#include "core/debug_log.h"
#include "core/frame_util.h"

BsHandler g_BsHandler[BS_OPCODES];
BsHandler g_BsStep[256];

void BsSetHandler(int nOpcode, BsHandler pfn) {
    if (nOpcode < 0 || nOpcode >= BS_OPCODES) return;
    g_BsHandler[nOpcode] = pfn;
    // Plain registration drops an earlier step entry, so BsSetStepHandler must write its own after
    // this call.
    g_BsStep[nOpcode] = nullptr;
}

// For the multi-frame commands that set a motion bit while they wait; the
// flow opcodes the runner steps inline (bs_flow_step.h) set none.
void BsSetStepHandler(int nOpcode, BsHandler pfn) {
    BsSetHandler(nOpcode, pfn);
    if (nOpcode >= 0 && nOpcode < BS_OPCODES) g_BsStep[nOpcode] = pfn;
}

BsHandler BsGetHandler(int nOpcode) {
    return nOpcode >= 0 && nOpcode < BS_OPCODES ? g_BsHandler[nOpcode] : nullptr;
}

void BsFault(SBtScriptSlot& slot, const char* pszWhy) {
    const long nOff = slot.pBase ? static_cast<long>(slot.pCursor - slot.pBase) : -1;
    // The opcode byte is read only with the cursor inside the block; otherwise -1 is logged.
    const int nOp = slot.pBase && nOff >= 0 && nOff < BT_SCRIPT_BYTES ? slot.pCursor[0] : -1;
    DebugPrintf("action script: %s (opcode %d at offset %ld); the slot ends\n", pszWhy, nOp, nOff);
    slot.wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
}

const char* CBsArgs::Str(char* pBuf, int nMax) {
    const char* psz = StrInPlace();
    if (nMax <= 0) return "";
    int n = 0;
    while (psz[n] != '\0') {
        // A lead byte right before the zero counts as one byte, so the scan can't step over the
        // terminator.
        const int nChar = IsSjisLeadByte(static_cast<BYTE>(psz[n])) && psz[n + 1] != '\0' ? 2 : 1;
        // With nMax 4 and two double-byte characters, n reaches 2; 2 + 2 exceeds 3, so one
        // character is kept.
        if (n + nChar > nMax - 1) break;
        n += nChar;
    }
    std::memcpy(pBuf, psz, static_cast<size_t>(n));
    pBuf[n] = '\0';
    return pBuf;
}

const char* CBsArgs::StrInPlace() {
    if (!m_bOk) return "";
    const BYTE* pZero = static_cast<const BYTE*>(std::memchr(m_pPos, 0, static_cast<size_t>(m_pEnd - m_pPos)));
    if (!pZero) {
        m_bOk = false;
        return "";
    }
    const char* psz = reinterpret_cast<const char*>(m_pPos);
    m_pPos = const_cast<BYTE*>(pZero) + 1;
    return psz;
}

bool CBsArgs::Fail() {
    BsFault(m_Slot, "operands run past the block");
    return false;
}

SBtScriptBlock* BsBlockOf(CBattle& bt, const SBtScriptSlot& slot) {
    for (SBtScriptBlock& b : bt.m_ScriptBlock) {
        if (slot.pBase == b.byData) return &b;
    }
    return nullptr;
}
