// What the presentation commands of the action scripts share: operand
// finishing, the object helpers, the selector forms the commands accept
// besides the resolved one, and the timed-change step of the slot.
#pragma once

#include "battle/battle_grid.h"
#include "battle_script/bs_opcode.h"
#include "battle_script/bs_present_text.h"
#include "battle_script/bt_voice.h"

// Moves the cursor behind the operands and goes on (0), or, after a bad
// read, ends the slot and stops (1).
inline int BsNext(CBsArgs& a) { return a.Commit() ? 0 : 1; }

// Three signed thousandths.
inline D3DXVECTOR3 BsReadVec(CBsArgs& a)
{
    const float x = a.Milli();
    const float y = a.Milli();
    const float z = a.Milli();
    return D3DXVECTOR3(x, y, z);
}

// A file name from a script must stay below its folder: absolute names
// and ".." are refused with a log line.
bool BsIsSafeName(const char* pszName, const char* pszWhat);

// The object at the acting object's target cursor without the count test
// (the cursor still has to lie inside the list); the first target.
SBtObjWork* BsCursorTarget(SBtObjWork* pActing);
SBtObjWork* BsFirstTarget(SBtObjWork* pActing);

// Selector forms that name several objects.
constexpr BYTE BS_SEL_TARGETS = 252;   // every object of the acting object's target list
constexpr BYTE BS_SEL_NONE = 253;
constexpr BYTE BS_SEL_ENEMIES = 233;
constexpr BYTE BS_SEL_PARTY = 245;
constexpr BYTE BS_SEL_ALL = 247;

// wFlags2: the object is a part of a multi-part enemy.
constexpr WORD BTF2_PART = 0x0080;

// Calls fn for every object of the acting object's target list (252) or,
// for any other selector, for the resolved object (none: nothing).
template <class F>
void BsForEachSelected(CBattle& bt, SBtObjWork* pActing, BYTE bySel, F fn)
{
    if (bySel == BS_SEL_TARGETS) {
        if (!pActing)
            return;
        const int n = pActing->byTargetNum < BT_TARGET_MAX ? pActing->byTargetNum : BT_TARGET_MAX;
        for (int i = 0; i < n; ++i)
            if (SBtObjWork* p = BtObj(pActing->wTarget[i]))
                fn(p);
        return;
    }
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        fn(p);
}

// The slot's timed change: from := vFrom, to := vTo, timer and duration.
// Adds the frame time and answers t (1 when the duration is 0, at most 1).
// (Inline: it runs every frame for every moving object.)
inline float BsAdvanceTimer(SBtScriptSlot& slot)
{
    slot.fTimer += g_fBtFrameTime;
    if (slot.dwDuration == 0)
        return 1.0f;
    const float t = slot.fTimer / static_cast<float>(slot.dwDuration);
    return t < 1.0f ? t : 1.0f;
}
// Starts a timed change over dwMs ms between two vectors and sets the bit.
void BsStartTimed(SBtScriptSlot& slot, WORD wBit, const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo, DWORD dwMs);
// from + (to - from) x t.
inline D3DXVECTOR3 BsTimedValue(const SBtScriptSlot& slot, float t)
{
    if (t >= 1.0f)
        return D3DXVECTOR3(slot.vTo[0], slot.vTo[1], slot.vTo[2]);
    return D3DXVECTOR3(slot.vFrom[0] + (slot.vTo[0] - slot.vFrom[0]) * t,
                       slot.vFrom[1] + (slot.vTo[1] - slot.vFrom[1]) * t,
                       slot.vFrom[2] + (slot.vTo[2] - slot.vFrom[2]) * t);
}

// Heading in degrees (0 = +z, 90 = +x) from one point toward another;
// false when they share x and z.
bool BsHeading(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float* pDeg);

// The families, each filling its entries of the handler table.
void InstallBsMotionCommands();
void InstallBsDisplayCommands();
void InstallBsEffectCommands();
void InstallBsCameraCommands();
void InstallBsScreenCommands();
