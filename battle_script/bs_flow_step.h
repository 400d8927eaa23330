// The cheap flow opcodes (jump, wait_set, wait, test_jump, counter_set,
// counter_sub, nop) as one inline step over a block offset the caller keeps
// in a register. The runner steps them without an indirect call or a trip
// of the cursor through memory; their handler-table entries run the same
// step. Every operand read is checked against the block's end first.
#pragma once

#include <cstdint>
#include <cstring>

#include "battle_script/bs_opcode.h"

enum class EBsStep {
    Next,    // the offset moved; go on with the next opcode this frame
    Yield,   // the slot's cursor is stored (or the slot ended): stop
    Other,   // not one of these opcodes: nothing touched
};

// test_jump's comparisons of a source value with the operand.
inline bool BsCompare(BYTE byCmp, DWORD dwValue, DWORD v)
{
    switch (byCmp) {
    case 1: return dwValue == v;
    case 2: return (dwValue & v) != 0;
    case 3: return dwValue != v;
    case 4: return dwValue >= v;
    case 5: return (v & ~dwValue) != 0;
    default: return false;
    }
}

// The value of a test_jump source compared with v (true = no jump).
bool BsTest(CBattle& bt, SBtObjWork* pActing, const SBtScriptSlot& slot, BYTE bySrc, BYTE byCmp, DWORD v);

// The message of an operand read past the block's end (as CBsArgs logs it).
inline constexpr const char* BS_PAST_END = "operands run past the block";

// One opcode at offset nOff of the slot's block (nOff lies inside it). On
// Next only nOff moved; on Yield the cursor is stored at nOff (or the slot
// ended with a log line); on Other nothing is touched.
inline EBsStep BsFlowStep(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s, uint32_t& nOff)
{
    const BYTE* const p = s.pBase + nOff;
    const uint32_t nLeft = BT_SCRIPT_BYTES - nOff;
    auto yieldAt = [&](uint32_t nAt) {
        s.pCursor = s.pBase + nAt;
        return EBsStep::Yield;
    };
    auto fault = [&](uint32_t nAt, const char* pszWhy) {
        s.pCursor = s.pBase + nAt;
        BsFault(s, pszWhy);
        return EBsStep::Yield;
    };
    // An offset read from the script: inside the block, or the slot ends.
    auto jump = [&](uint32_t nAfter, WORD wTo) {
        if (wTo >= BT_SCRIPT_BYTES)
            return fault(nAfter, "jump target outside the block");
        nOff = wTo;
        return EBsStep::Next;
    };
    auto u16 = [](const BYTE* q) { return static_cast<WORD>(q[0] | (q[1] << 8)); };
    auto u32 = [](const BYTE* q) {
        DWORD v;
        std::memcpy(&v, q, sizeof v);
        return v;
    };
    switch (p[0]) {
    default:
        return EBsStep::Other;
    case 1:   // jump u16
        if (nLeft < 3)
            return fault(nOff, BS_PAST_END);
        return jump(nOff + 3, u16(p + 1));
    case 6:   // wait_set u32 ms
        if (nLeft < 5)
            return fault(nOff, BS_PAST_END);
        s.fTimer = static_cast<float>(u32(p + 1));
        nOff += 5;
        return EBsStep::Next;
    case 7:   // wait: yields in the frame it finishes too
        s.fTimer -= g_fBtFrameTime;
        if (s.fTimer > 0.0f)
            return yieldAt(nOff);
        s.fTimer = 0.0f;
        return yieldAt(nOff + 1);
    case 75: {   // test_jump source, comparison, u32 value, u16 offset
        if (nLeft < 9)
            return fault(nOff, BS_PAST_END);
        const BYTE bySrc = p[1], byCmp = p[2];
        const DWORD v = u32(p + 3);
        // The slot's own counter (the loops of every script) is tested here.
        const bool bTrue = bySrc == 5 ? BsCompare(byCmp, s.byCounter, v) : BsTest(bt, pActing, s, bySrc, byCmp, v);
        if (bTrue) {
            nOff += 9;
            return EBsStep::Next;
        }
        return jump(nOff + 9, u16(p + 7));
    }
    case 82:   // counter_set u8
        if (nLeft < 2)
            return fault(nOff, BS_PAST_END);
        s.byCounter = p[1];
        nOff += 2;
        return EBsStep::Next;
    case 83:   // counter_sub u8, stopping at 0
        if (nLeft < 2)
            return fault(nOff, BS_PAST_END);
        s.byCounter = s.byCounter <= p[1] ? 0 : static_cast<BYTE>(s.byCounter - p[1]);
        nOff += 2;
        return EBsStep::Next;
    case 104:   // nop
        nOff += 1;
        return EBsStep::Next;
    }
}
