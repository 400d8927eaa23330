// Script threads: starting them, the dispatcher, the per-frame run in its
// fixed order, the timed-action pass, the event-box and exit triggers and
// the resolution of script actor ids.
#include <algorithm>
#include <cmath>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "script/cmd_flow_inline.h"
#include "script/cmd_table.h"
#include "script/game_state.h"
#include "script/party_effects.h"
#include "script/script.h"
#include "script/script_reader.h"
#include "script/timed_action.h"
#include "win_window.h"

namespace {

SScriptMenuHooks s_ScriptMenuHooks;
VRN_REGISTER_HOOK_TABLE(s_ScriptMenuHooks);

constexpr float kWalkOutStep = 2.0f;
constexpr float kWalkOutSpeed = 1.5f;
constexpr float kLeaderExitSpeed = 0.025f;
constexpr float kExitProbeRise = 0.5f;

// Bit n lies in word n / 32 at position n % 32, so n = 37 is bit 5 of word 1. The caller keeps n
// inside the set, as nothing is checked here.
bool TestBit(const DWORD* pBits, int n) { return (pBits[n >> 5] >> (n & 31)) & 1; }
void SetBit(DWORD* pBits, int n) { pBits[n >> 5] |= 1u << (n & 31); }
void ClearBit(DWORD* pBits, int n) { pBits[n >> 5] &= ~(1u << (n & 31)); }

// A cylinder keeps its base centre in f[0..2], its height in f[3], and in f[4] a limit compared
// with the squared distance, so 4 there means a radius of 2. Other boxes keep a minimum corner in
// f[0..2] and a maximum in f[3..5].
bool IsInEventBox(const SSceneEventBox& box, const float* p)
{
    const float* f = box.m_fBox;
    if (box.m_wFlags & EVBOX_CYLINDER) {
        const float dx = p[0] - f[0], dz = p[2] - f[2];
        return dx * dx + dz * dz < f[4] && f[1] <= p[1] && p[1] < f[1] + f[3];
    }
    return IsInEntryBox(p, f, f + 3);
}

// The lowest matching index wins. 0 is returned both for a match at actor 0 and for a number that
// is out of range or that no actor carries, so callers can't tell these apart.
WORD FindActorOfChr(int nChr)
{
    if (nChr < 0 || nChr >= CHR_NONE)
        return 0;
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a)
        if (g_GameState.m_FieldChr[a].m_wChrNo == nChr)
            return static_cast<WORD>(a);
    return 0;
}

} // namespace

// Only the flag changes: state and pc stay, so a resumed thread goes on where it stopped.
void SuspendThread(SScriptThread* pThread) { pThread->m_byFlags |= THREAD_SUSPENDED; }
void ResumeThread(SScriptThread* pThread) { pThread->m_byFlags &= ~THREAD_SUSPENDED; }
// A suspended or sleeping event thread counts as running too, since only the idle state is tested.
bool IsEventRunning() { return g_GameState.m_EventThread.m_byState != THREAD_IDLE; }

// With the bits gone, a box or exit the leader already stands in counts as newly entered at the
// next check.
void ClearTriggerState()
{
    g_GameState.m_dwEventBoxBits[0] = g_GameState.m_dwEventBoxBits[1] = 0;
    g_GameState.m_dwExitBoxBits[0] = g_GameState.m_dwExitBoxBits[1] = 0;
    g_Script.m_dwSystemBoxBits[0] = g_Script.m_dwSystemBoxBits[1] = 0;
}

// The minimum is inside and the maximum outside on each axis: for 0 to 2, the point 0 is in and 2
// is out. Boxes that share a face therefore never both hold a point.
bool IsInEntryBox(const float* pPoint, const float* pMin, const float* pMax)
{
    for (int i = 0; i < 3; ++i)
        if (!(pMin[i] <= pPoint[i] && pPoint[i] < pMax[i]))
            return false;
    return true;
}

// Ids 238 to 253 pick entries 0 to 15 of m_wPartner, 254 is the value the thread was started with,
// and from 257 on the id less 257 is a character number, so 260 looks for character 3. The
// remaining ids pass through unchanged. The lookups and 254 fall back to 0 when there is nothing
// to find.
WORD SCP_GETACTOR(WORD wId, const SScriptThread* pThread)
{
    if (wId <= 237 || wId == 255 || wId == 256 || wId == 0xFFFF)
        return wId;
    if (wId <= 253) {
        const WORD wChr = g_GameState.m_wPartner[wId - 238];
        return FindActorOfChr(wChr);
    }
    if (wId == 254) {
        const WORD wValue = pThread ? pThread->m_wValue : SCRIPT_VALUE_NONE;
        return wValue == SCRIPT_VALUE_NONE ? 0 : wValue;
    }
    return FindActorOfChr(wId - 257);
}

void CScript::EventStart(SScriptThread* pThread, BYTE bySlot, WORD wFunc, WORD wValue)
{
    // These are what a stored -1 becomes after the callers' casts to BYTE and WORD, so a box
    // without a script ends here silently.
    if (bySlot == 255 || wFunc == 0xFFFF)
        return;
    // A start that names nothing is refused before the target is touched:
    // whatever runs there goes on.
    WORD wStart = SCRIPT_PC_NONE;
    if (!FindFuncOffset(bySlot, wFunc, &wStart)) {
        DebugPrintf("CScript: thread start refused: slot %d function %d does not exist\n", bySlot, wFunc);
        return;
    }
    // The reset must come before the fields are filled, or it would act on the new start instead
    // of the old run.
    ResetThread(pThread);
    pThread->m_bySlot = bySlot;
    pThread->m_wFuncStart = wStart;
    pThread->m_wPC = wStart;
    pThread->m_wValue = wValue;
    pThread->m_byState = THREAD_RUNNING;
    // Position and slot get one entry each, which keeps the two return stacks in step.
    pThread->m_RetPos.Push(-1);
    pThread->m_RetSlot.Push(-1);
}

// pActor must point into m_FieldActor, because its index is taken from the pointer difference.
// That index becomes the thread's start value, which lets the script name the actor as id 254.
void CScript::StartActorEvent(const SFieldActor* pActor)
{
    if (pActor->m_sTalkSlot == -1 || pActor->m_sTalkFunc == -1)
        return;
    const WORD wActor = static_cast<WORD>(pActor - g_GameState.m_FieldActor);
    EventStart(&g_GameState.m_EventThread, static_cast<BYTE>(pActor->m_sTalkSlot),
               static_cast<WORD>(pActor->m_sTalkFunc), wActor);
}

// The caller must already have checked the slot, the position and that the opcode has a handler;
// Step and the expression evaluator do so. The result tells whether the thread may run another
// command in this frame.
bool CScript::RunCommand(SScriptThread& thread, DWORD dwPos, CScriptReader* pOuter)
{
    const BYTE bySlot = thread.m_bySlot;
    // Operands begin one byte after the opcode.
    CScriptReader r(m_pSlot[bySlot], m_dwSlotSize[bySlot], dwPos + 1);
    const BYTE byOp = m_pSlot[bySlot][dwPos];
    const bool bGoOn = g_ScriptCommand[byOp].pfn(*this, thread, r);
    if (!r.Ok()) {
        // Inside an expression the command that holds it ends the thread.
        if (pOuter)
            pOuter->Fail();
        else
            FailThread(&thread, "a command reads past the end of its file");
        return false;
    }
    return bGoOn;
}

bool CScript::Step(SScriptThread* pThread)
{
    // This pc marks a finished thread, so it is tested ahead of the range check, which could
    // report it as a failure.
    if (pThread->m_wPC == SCRIPT_PC_NONE) {
        ResetThread(pThread);
        return false;
    }
    // The slot has to be checked before it indexes the size table below.
    if (pThread->m_bySlot >= SCRIPT_SLOT_COUNT) {
        FailThread(pThread, "no such script slot");
        return false;
    }
    if (pThread->m_wPC >= m_dwSlotSize[pThread->m_bySlot]) {
        FailThread(pThread, "pc outside its file");
        return false;
    }
    const BYTE byOp = m_pSlot[pThread->m_bySlot][pThread->m_wPC];
    if (byOp >= SCRIPT_COMMAND_COUNT || !g_ScriptCommand[byOp].pfn)
        return false;  // undefined: the thread stays on it
    return RunCommand(*pThread, pThread->m_wPC, nullptr);
}

// Runs commands until one returns false, the thread fails or ends, or the step limit is reached.
// Threads in any state but running and sleeping are left to the timed actions.
void CScript::RunThread(SScriptThread* pThread)
{
    if (pThread->m_byState != THREAD_RUNNING && pThread->m_byState != THREAD_SLEEPING)
        return;
    if (pThread->m_byFlags & THREAD_SUSPENDED)
        return;
    for (int n = 0; n < SCRIPT_STEPS_PER_FRAME; ++n) {
        // Step, with the common case (a handled opcode inside the file) first.
        const BYTE bySlot = pThread->m_bySlot;
        // Slot and pc are read anew on each round, since the last command may have jumped or
        // changed file.
        const WORD wPC = pThread->m_wPC;
        if (bySlot < SCRIPT_SLOT_COUNT && wPC < m_dwSlotSize[bySlot] && wPC != SCRIPT_PC_NONE) [[likely]] {
            const BYTE* pBase = m_pSlot[bySlot];
            const BYTE byOp = pBase[wPC];
            CScriptReader r(pBase, m_dwSlotSize[bySlot], wPC + 1u);
            // The commonest commands run inline, the rest through the table.
            bool bGoOn;
            switch (byOp) {
            case SCRIPT_OP_IF: bGoOn = CmdIf(*this, *pThread, r); break;
            case SCRIPT_OP_GOTO: bGoOn = CmdGoto(*this, *pThread, r); break;
            case SCRIPT_OP_SET_WORK: bGoOn = CmdSetWork(*this, *pThread, r); break;
            case SCRIPT_OP_SET_FLAG: bGoOn = CmdSetFlag(*this, *pThread, r); break;
            case SCRIPT_OP_CLEAR_FLAG: bGoOn = CmdClearFlag(*this, *pThread, r); break;
            case SCRIPT_OP_SET_GLOBAL_WORK: bGoOn = CmdSetGlobalWork(*this, *pThread, r); break;
            default:
                if (const PFN_SCRIPT_COMMAND pfn = g_ScriptCommand[byOp].pfn) [[likely]] {
                    bGoOn = pfn(*this, *pThread, r);
                    break;
                }
                return;  // undefined: the thread stays on it
            }
            if (!r.Ok()) [[unlikely]] {
                FailThread(pThread, "a command reads past the end of its file");
                return;
            }
            if (!bGoOn)
                return;
            continue;
        }
        // Reached when the pc is the end mark or the slot or pc is out of range; Step resets or
        // fails the thread accordingly.
        if (!Step(pThread))
            return;
    }
    // The limit only interrupts the thread: its state and pc are kept, so it continues in the next
    // frame.
    DebugPrintf("CScript: thread at slot %d pc %04X ran %d commands without a pause\n", pThread->m_bySlot,
                pThread->m_wPC, SCRIPT_STEPS_PER_FRAME);
}

void CScript::Update()
{
    if (m_nScene == -1 || g_nScriptPause != 0)
        return;
    constexpr DWORD kBoth = GFA_NO_TRIGGERS | GFA_TRIGGER_HOLD;
    // GFA_TRIGGER_HOLD alone doesn't stop the check, and GFA_NO_TRIGGERS alone makes CheckTriggers
    // return early. Checking before the threads run lets an event started here execute its first
    // commands in the same frame.
    if ((g_GameState.m_dwFlags & kBoth) != kBoth)
        CheckTriggers();
    RunThread(&g_GameState.m_EventThread);
    // The event's commands may have left the scene, in which case the system and actor threads
    // must not run.
    if (m_nScene == -1)
        return;
    RunThread(&g_SystemThread);
    const int nEnd = ActorEnd();
    for (int a = 0; a < nEnd; ++a)
        for (SScriptThread& t : g_GameState.m_FieldActor[a].m_Thread)
            RunThread(&t);
}

// Mode 0 visits the actors bound to a map object; other modes visit the unbound ones, and mode 1
// starts with the event thread, even if suspended.
void CScript::UpdateTimedActions(int nMode)
{
    auto visit = [](SScriptThread& t, bool bEvenSuspended) {
        if (t.m_byState <= 1 || t.m_byState > THREAD_SLEEPING)
            return;
        if ((t.m_byFlags & THREAD_SUSPENDED) && !bEvenSuspended)
            return;
        if (PFN_TIMED_ACTION pfn = g_pfnTimedAction[t.m_byState])
            pfn(&t);
    };
    if (nMode == 1)
        visit(g_GameState.m_EventThread, true);
    const int nEnd = ActorEnd();
    for (int a = 0; a < nEnd; ++a) {
        SFieldActor& actor = g_GameState.m_FieldActor[a];
        const bool bBound = actor.m_wMapObject != MAP_OBJECT_NONE;
        if (bBound != (nMode == 0))
            continue;
        for (SScriptThread& t : actor.m_Thread)
            visit(t, false);
    }
}

void CScript::CheckTriggers()
{
    if (g_bActiveApp && (GetAsyncKeyState(VK_TAB) & 0x8000))
        return;
    // The copy fixes the flags for this pass.
    const DWORD dwFlags = g_GameState.m_dwFlags;
    if (dwFlags & GFA_NO_TRIGGERS)
        return;
    const float* pos = g_GameState.m_FieldChr[0].m_vPos;
    SScriptThread& event = g_GameState.m_EventThread;

    // While an event runs, the box bits are neither set nor cleared, so leaving a box during an
    // event is noticed only afterwards.
    if (!(dwFlags & GFA_REENTRY) && !IsEventRunning()) {
        // The trigger bit sets hold 64 boxes.
        const int nBoxes = std::min<int>(m_wEventCount, 64);
        for (int i = 0; i < nBoxes; ++i) {
            const SSceneEventBox& box = m_pEvent[i];
            if (box.m_wFlags & EVBOX_DISABLED)
                continue;
            // Leaving clears both bits, which arms the box again; while the leader stays inside,
            // it fires once.
            if (!IsInEventBox(box, pos)) {
                ClearBit(g_GameState.m_dwEventBoxBits, i);
                ClearBit(m_dwSystemBoxBits, i);
                continue;
            }
            const BYTE bySlot = static_cast<BYTE>(box.m_sSlot);
            const WORD wFunc = static_cast<WORD>(box.m_sFunc);
            if (box.m_wFlags & EVBOX_SYSTEM) {
                if (!TestBit(m_dwSystemBoxBits, i)) {
                    // The bit is set even if EventStart then refuses the start, so a refused box
                    // isn't tried again until the leader has left it.
                    SetBit(m_dwSystemBoxBits, i);
                    EventStart(&g_SystemThread, bySlot, wFunc, SCRIPT_VALUE_NONE);
                }
            } else if (!TestBit(g_GameState.m_dwEventBoxBits, i)) {
                SetBit(g_GameState.m_dwEventBoxBits, i);
                EventStart(&event, bySlot, wFunc, SCRIPT_VALUE_NONE);
            }
        }
    }

    // Unlike the event boxes, exits are also checked while an event is running.
    if (!(dwFlags & (GFA_EXITS_OFF | GFA_REENTRY))) {
        const int nExits = std::min<int>(m_wEntryCount, MAP_ENTRY_COUNT);
        for (int i = 0; i < nExits; ++i) {
            const SMapEntry& e = g_MapEntry[i];
            if (e.m_wFlags & MAPENTRY_DISABLED)
                continue;
            // The second probe catches a leader slightly below the exit's floor: with a box from y
            // 0.3 and the leader at y 0, the raised point at 0.5 is inside.
            const float raised[3] = {pos[0], pos[1] + kExitProbeRise, pos[2]};
            if (!IsInEntryBox(pos, e.m_vBoxMin, e.m_vBoxMax) && !IsInEntryBox(raised, e.m_vBoxMin, e.m_vBoxMax)) {
                ClearBit(g_GameState.m_dwExitBoxBits, i);
                continue;
            }
            if (TestBit(g_GameState.m_dwExitBoxBits, i))
                continue;
            SetBit(g_GameState.m_dwExitBoxBits, i);
            // A hook that returns true takes over the exit: no walk-out and no scene request
            // follow, and later exits wait for the next pass.
            if (RunExitHook(0, static_cast<BYTE>(i)))
                break;
            if (!(e.m_wFlags & MAPENTRY_NO_WALK_OUT)) {
                float target[3] = {pos[0], pos[1], pos[2]};
                // From x 5, z 5 a direction of 90 gives the target x 3, z 5. A direction not
                // listed leaves the target at the leader's own position.
                switch (e.m_wDir) {
                case 0:
                case 360: target[2] -= kWalkOutStep; break;
                case 90: target[0] -= kWalkOutStep; break;
                case 180: target[2] += kWalkOutStep; break;
                case 270: target[0] += kWalkOutStep; break;
                default: break;
                }
                SScriptThread& leader = g_GameState.m_FieldActor[0].m_Thread[0];
                ResetThread(&leader);
                // Keeps later passes from firing boxes or exits while the leader walks out.
                g_GameState.m_dwFlags |= GFA_NO_TRIGGERS;
                g_GameState.m_FieldActor[0].m_fSpeed = kLeaderExitSpeed;
                StartWalkTo(&leader, 0, target, kWalkOutSpeed, true);
            }
            RequestNewScene(e.m_nTargetScene, e.m_nTargetEntry + ENTRY_FROM_MAP, e.m_wFade, 0, &event);
            break;
        }
    }

    // The early returns above skip this step as well.
    ApplyFieldEffects(g_FrameTimer.m_fFrameDelta);
}

void SnapCameraAngle(DWORD dwMs)
{
    CCamera& cam = g_Camera;
    cam.StopMotions();
    const SSceneRecord* pRec = g_Script.m_pSceneRecord;
    // Without a yaw range, or outside it, the camera turns to the scene's own yaw; snapping
    // applies only to a yaw within the range.
    if (!cam.HasYawRange() || !cam.IsYawInRange()) {
        if (pRec)
            cam.YawTo(pRec->m_sYaw, dwMs, 1);
    } else if (g_Config.bCamera45Deg) {
        // A yaw of 100 gives ceil(2.22 - 0.5) = 2 and so 90; 67.5 lies midway and gives ceil(1.0)
        // = 1, so 45.
        const float fYaw = WrapDegrees(cam.GetYaw());
        // The nearest multiple of 45; on equal distance the smaller one.
        const float fSnap = std::ceil(fYaw / 45.0f - 0.5f) * 45.0f;
        cam.YawTo(fSnap, dwMs, 1);
    }
    const SFieldChr& leader = g_GameState.m_FieldChr[0];
    cam.TargetTo(D3DXVECTOR3(leader.m_vPos[0], leader.m_vPos[1], leader.m_vPos[2]), dwMs, 0);
    if (!pRec)
        return;
    // The record stores thousandths, so 1500 becomes 1.5.
    cam.EyeTo(D3DXVECTOR3(pRec->m_nEye[0] * 0.001f, pRec->m_nEye[1] * 0.001f, pRec->m_nEye[2] * 0.001f), dwMs, 3);
    cam.DistanceTo(pRec->m_nDistance * 0.001f, dwMs, 2);
    cam.FovTo(pRec->m_nFov * 0.001f, dwMs, 4);
}


void SetScriptMenuHooks(const SScriptMenuHooks& hooks) { s_ScriptMenuHooks = hooks; }
const SScriptMenuHooks& GetScriptMenuHooks() { return s_ScriptMenuHooks; }

void InstallScriptEngineHooks()
{
    InstallTimedActions();
    g_FieldScriptHooks.pfnIsEventRunning = IsEventRunning;
    g_FieldScriptHooks.pfnStartActorEvent = [](int nActor) {
        // The index is checked here because StartActorEvent reads through the pointer at once.
        if (nActor >= 0 && nActor < FIELD_ACTOR_COUNT)
            g_Script.StartActorEvent(&g_GameState.m_FieldActor[nActor]);
    };
}
