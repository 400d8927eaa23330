// Action-script commands that drive the battle camera: its eight motion
// slots, following and looking at objects and model frames, look targets
// and clip planes.
#include "battle_script/bs_present_internal.h"
#include "field/camera.h"
#include "render/obj_file.h"

namespace {

// Each kind of motion has its own slot, so a script can wait for one kind alone. The look commands
// share SLOT_TARGET with the target moves, as they steer the same thing.
constexpr WORD SLOT_TARGET = 0, SLOT_YAW = 1, SLOT_DISTANCE = 2, SLOT_EYE = 3, SLOT_FOV = 4, SLOT_ROLL = 5,
               SLOT_SHAKE = 6, SLOT_PITCH = 7;
// Used for waiting only; no motion is started with it.
constexpr WORD SLOT_ALL = 255;
constexpr int BS_FRAME_NAME = 128;

WORD Index(const SBtObjWork* p) { return static_cast<WORD>(ObjIndex(p)); }

// Shows the pattern of the handlers here: read the operands, touch the camera only if they could
// all be read, and let BsNext give the result either way.
int OpCamera(CBattle& bt, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byType = a.U8();
    const DWORD dwMs = a.U32();
    if (a.Ok())
        bt.SetCamera(byType, dwMs);
    return BsNext(a);
}

int OpCameraStop(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    // The command has no operands, but BsNext still needs the reader to finish it.
    CBsArgs a(slot);
    if (a.Ok())
        g_Camera.StopMotions();
    return BsNext(a);
}

int OpCameraTargetTo(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byCode = a.U8();
    D3DXVECTOR3 v = BsReadVec(a);
    const DWORD dwMs = a.U32();
    if (!a.Ok())
        return BsNext(a);
    // v goes in as the offset and comes back as the finished point. The acting object serves both
    // as the reference and as the object asked about.
    GetScriptPoint(bt, pActing, pActing, byCode, &v);
    g_Camera.TargetTo(v, dwMs, SLOT_TARGET);
    return BsNext(a);
}

int OpCameraTargetBy(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const D3DXVECTOR3 off = BsReadVec(a);
    const DWORD dwMs = a.U32();
    if (!a.Ok())
        return BsNext(a);
    D3DXVECTOR3 v;
    // The offset counts from the target at the moment the command runs, and the sum is then a
    // fixed goal.
    g_Camera.GetTarget(&v);
    g_Camera.TargetTo(v + off, dwMs, SLOT_TARGET);
    return BsNext(a);
}

// Shared by both eye commands, whose operands are the same; bRelative decides whether the offset
// counts from the origin or from the present eye.
int EyeCommon(SBtScriptSlot& slot, bool bRelative)
{
    CBsArgs a(slot);
    const D3DXVECTOR3 off = BsReadVec(a);
    const DWORD dwMs = a.U32();
    if (!a.Ok())
        return BsNext(a);
    D3DXVECTOR3 v(0, 0, 0);
    if (bRelative) {
        // The eye as it is stored: the view position with a fixed eye.
        if (g_Camera.m_byEyeMode == 1)
            g_Camera.GetViewPos(&v);
        else
            g_Camera.GetEye(&v);
    }
    // Without bRelative v is still zero, so the operands are the eye position itself.
    g_Camera.EyeTo(v + off, dwMs, SLOT_EYE);
    return BsNext(a);
}

int OpCameraEyeTo(CBattle&, SBtObjWork*, SBtScriptSlot& slot) { return EyeCommon(slot, false); }
int OpCameraEyeBy(CBattle&, SBtObjWork*, SBtScriptSlot& slot) { return EyeCommon(slot, true); }

// One value in thousandths or degrees and a time: the single-value motions.
template <class F>
int ValueCommon(SBtScriptSlot& slot, bool bShort, float fScale, F fn)
{
    CBsArgs a(slot);
    // The width must match the operand in the script, or the time after it would be read from the
    // wrong bytes.
    const float v = bShort ? static_cast<float>(a.S16()) : static_cast<float>(a.S32());
    const DWORD dwMs = a.U32();
    // With a scale of 0.001 a stored 12500 arrives as 12.5; with 1.0 whole units pass unchanged.
    if (a.Ok())
        fn(v * fScale, dwMs);
    return BsNext(a);
}

int OpCameraYawTo(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    return ValueCommon(slot, false, 1.0f, [](float v, DWORD ms) { g_Camera.YawTo(v, ms, SLOT_YAW); });
}

int OpCameraYawBy(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    // The sum is not wrapped: a yaw of 350 turned by 20 is passed on as 370, not 10.
    return ValueCommon(slot, false, 1.0f,
                       [](float v, DWORD ms) { g_Camera.YawTo(g_Camera.GetYaw() + v, ms, SLOT_YAW); });
}

int OpCameraDistTo(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    return ValueCommon(slot, false, 0.001f, [](float v, DWORD ms) { g_Camera.DistanceTo(v, ms, SLOT_DISTANCE); });
}

int OpCameraRollTo(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    // Roll and pitch are stored in 16 bits, unlike yaw, distance and field of view.
    return ValueCommon(slot, true, 1.0f, [](float v, DWORD ms) { g_Camera.RollTo(v, ms, SLOT_ROLL); });
}

int OpCameraFovTo(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    return ValueCommon(slot, false, 0.001f, [](float v, DWORD ms) { g_Camera.FovTo(v, ms, SLOT_FOV); });
}

int OpCameraPitchTo(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    return ValueCommon(slot, true, 1.0f, [](float v, DWORD ms) { g_Camera.PitchTo(v, ms, SLOT_PITCH); });
}

int OpCameraShake(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const D3DXVECTOR3 v = BsReadVec(a);
    const DWORD dwMs = a.U32();
    if (a.Ok())
        g_Camera.Shake(v.x, v.y, v.z, dwMs, SLOT_SHAKE);
    return BsNext(a);
}

// Holds the script at this command until the slot's motion is done. Other slot numbers go straight
// on instead of blocking the script.
int OpCameraWait(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySlot = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // Only the eight slots and 255 (all of them) can be waited for.
    if ((bySlot < CAMERA_MOTION_SLOTS || bySlot == SLOT_ALL) && !g_Camera.IsMotionDone(bySlot))
        return a.Wait();
    return BsNext(a);
}

int OpCameraEyeMode(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byMode = a.U8();
    if (a.Ok())
        g_Camera.SetEyeMode(byMode);
    return BsNext(a);
}

int OpCameraFollow(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    if (!a.Ok())
        return BsNext(a);
    // This selector ends the following and must be caught before the lookup below, which expects
    // an object.
    if (bySel == BS_SEL_NONE) {
        g_Camera.StopFollow();
        return BsNext(a);
    }
    // 254 is the first target of the list, not the one at the cursor.
    SBtObjWork* p = bySel == 255 ? pActing : bySel == 254 ? BsFirstTarget(pActing) : BtObj(bySel);
    // A selector that names no object leaves the present following as it is.
    if (p)
        g_Camera.FollowActor(Index(p));
    return BsNext(a);
}

int OpCameraLook(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    const DWORD dwMs = a.U32();
    const bool bViaCamera = a.U8() != 0;
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        // With the flag the camera gets the object's number and finds the point itself. Without it
        // the point is worked out here once, so the object's later movement does not change the
        // goal.
        if (bViaCamera)
            g_Camera.LookAtChr(Index(p), dwMs, SLOT_TARGET);
        else
            g_Camera.TargetTo(DispVec(p) + p->pDisp->vCentreOffset, dwMs, SLOT_TARGET);
    }
    return BsNext(a);
}

int OpCameraFrameTarget(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    char szFrame[BS_FRAME_NAME];
    // The name stands between the selector and the time, so it has to be read even when the
    // selector turns out to name nothing.
    a.Str(szFrame, sizeof(szFrame));
    const DWORD dwMs = a.U32();
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel)) {
        const SBtChrDisp& d = *p->pDisp;
        // The model number is checked before it indexes the array. Without a model no motion
        // starts and the script simply goes on.
        if (CObjFile* pModel = d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr)
            g_Camera.LookAtFrame(pModel, szFrame, dwMs, SLOT_TARGET);
    }
    return BsNext(a);
}

// Meant to come before a new set of targets: OpCameraLookFrame adds them one by one, and
// OpCameraFit then works on the set.
int OpCameraClearTargets(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    if (a.Ok())
        g_Camera.ResetTargets();
    return BsNext(a);
}

int OpCameraLookFrame(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    char szFrame[BS_FRAME_NAME];
    a.Str(szFrame, sizeof(szFrame));
    // Signed thousandths in 16 bits: 1500 gives 1.5, and the largest radius is 32.767.
    const float fRadius = a.S16() * 0.001f;
    if (!a.Ok())
        return BsNext(a);
    // Runs once per selected object, so one command can add the same frame of several objects.
    auto add = [&](SBtObjWork* p) { g_Camera.AddTarget(Index(p), szFrame, fRadius); };
    // Other selectors add nothing, but the command still counts as done.
    if (bySel == BS_SEL_TARGETS || bySel == 254 || bySel == 255 || bySel < BT_SCRIPT_OBJ_COUNT)
        BsForEachSelected(bt, pActing, bySel, add);
    return BsNext(a);
}

int OpCameraFit(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const DWORD dwMs = a.U32();
    // Both limits are signed thousandths like the radius, so neither can exceed 32.767.
    const float fMin = a.S16() * 0.001f;
    const float fMax = a.S16() * 0.001f;
    if (a.Ok())
        g_Camera.FitTargetsOver(dwMs, fMin, fMax);
    return BsNext(a);
}

int OpCameraClip(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const int nNear = a.S32();
    const int nFar = a.S32();
    // -1 is tested before scaling, because it would otherwise reach the camera as -0.001 instead
    // of the special value -1. Near and far are tested separately, so one can be -1 while the
    // other is a distance.
    if (a.Ok())
        g_Camera.SetClipPlanes(nNear == -1 ? -1.0f : nNear * 0.001f, nFar == -1 ? -1.0f : nFar * 0.001f);
    return BsNext(a);
}

} // namespace

void InstallBsCameraCommands()
{
    // The numbers are the opcodes stored in the scripts, so a handler can be renamed freely but
    // its number must stay. Install them before a script uses these commands.
    BsSetHandler(49, OpCamera);
    BsSetHandler(52, OpCameraStop);
    BsSetHandler(53, OpCameraTargetTo);
    BsSetHandler(54, OpCameraTargetBy);
    BsSetHandler(55, OpCameraEyeTo);
    BsSetHandler(56, OpCameraEyeBy);
    BsSetHandler(57, OpCameraYawTo);
    BsSetHandler(58, OpCameraYawBy);
    BsSetHandler(59, OpCameraDistTo);
    BsSetHandler(60, OpCameraRollTo);
    BsSetHandler(61, OpCameraShake);
    BsSetHandler(62, OpCameraFovTo);
    BsSetHandler(63, OpCameraWait);
    BsSetHandler(64, OpCameraEyeMode);
    BsSetHandler(65, OpCameraFollow);
    BsSetHandler(66, OpCameraLook);
    BsSetHandler(148, OpCameraFrameTarget);
    BsSetHandler(149, OpCameraClearTargets);
    BsSetHandler(150, OpCameraLookFrame);
    BsSetHandler(151, OpCameraFit);
    BsSetHandler(170, OpCameraClip);
    BsSetHandler(174, OpCameraPitchTo);
}
