/*
 * Moves field characters about the map and decides where they may stand. MoveActorForward turns an
 * actor's speed into a step and tests it against ground, walls, other characters and map objects;
 * PutChrOnGround is the separate step that settles the height or carries on a fall. Both use the
 * parallel character and actor tables of the field record, where one index names the same figure
 * in each. The object probes also fill g_ObjectContact, which UpdateFieldActors reads to carry a
 * figure along with an object, so a contact must have been recorded before a figure can ride.
 */
#include "field/actor_physics.h"

#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/math_util.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "field/map_object.h"

// Runs parallel to the actor table. pFrame points into an object's model and goes stale with it;
// wObject and sIndex are what RelinkChrAttachments rebuilds it from.
SObjectContact g_ObjectContact[FIELD_ACTOR_COUNT];
SActorPhysicsHooks g_ActorPhysicsHooks;
VRN_REGISTER_HOOK_TABLE(g_ActorPhysicsHooks);

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
constexpr float OBJECT_REACH_MARGIN = 2.0f;
constexpr float DOOR_PROBE_HEIGHT = 1.25f;
constexpr float CARRY_EPSILON = 0.0001f;

float FrameTime() { return g_FrameTimer.m_fFrameDelta; }

D3DXVECTOR3 ChrPos(const SFieldChr* c) { return D3DXVECTOR3(c->m_vPos[0], c->m_vPos[1], c->m_vPos[2]); }

void SetChrPos(SFieldChr* c, const D3DXVECTOR3& v)
{
    c->m_vPos[0] = v.x;
    c->m_vPos[1] = v.y;
    c->m_vPos[2] = v.z;
}

// The place in the character table is also the index of the actor. A character kept outside the
// table gives -1, and with it no actor and no contact record.
int ChrIndex(const SFieldChr* c)
{
    const SFieldChr* pBase = FieldRecord().m_FieldChr;
    if (c < pBase || c >= pBase + FIELD_ACTOR_COUNT)
        return -1;
    return static_cast<int>(c - pBase);
}

bool IsLiveActor(int i) { return !(FieldRecord().m_FieldActor[i].m_wFlags & ACTOR_UNUSED); }

// Reads g_pMoveOctree without a test, so callers check the octree first.
float FloorLevel() { return g_pMoveOctree->GetRoot().m_vMin.y; }

int ObjectCount() { return g_wMapObjectCount < MAP_OBJECT_MAX ? g_wMapObjectCount : MAP_OBJECT_MAX; }

void ClearContact(SObjectContact& c)
{
    c.pFrame = nullptr;
    c.wObject = MAP_OBJECT_NONE;
    c.sIndex = -1;
}

// Objects characters stand on and bump into: solid, shown, closed, with a
// model; posed at their animation time.
bool IsContactObject(const SMapObject& o)
{
    return o.pModel && (o.dwFlags & MOBJ_SOLID) && !(o.dwFlags & (MOBJ_OPENED | MOBJ_HIDDEN));
}

void PoseObject(SMapObject& o, float fTime) { o.pModel->UpdateFrame(&o.pModel->m_Root, &o.matWorld, fTime); }

// Gate of both object probes: without ACTOR_OBJECT_CONTACT a character finds no object floor or
// object wall, though IsChrFreeOfObjects can still stop it.
bool ActorInContact(const SFieldChr* c)
{
    const SFieldActor* a = GetChrActor(c);
    return a && (a->m_wFlags & ACTOR_OBJECT_CONTACT);
}

// Heading 0 runs along +z and 90 along +x, the same sense in which GetAngleDeg(dz, dx) is used
// here. The height stays that of the character.
D3DXVECTOR3 StepAlong(const SFieldChr* c, float fDeg, float d)
{
    const float h = fDeg * DEG_TO_RAD;
    return D3DXVECTOR3(c->m_vPos[0] + d * std::sin(h), c->m_vPos[1], c->m_vPos[2] + d * std::cos(h));
}

// The object test stands last because it acts on a hit: it can open a door and run the exit hook.
// Short-circuiting keeps that from happening at a point that ground, walls or characters already
// rule out.
bool MayStand(SFieldChr* c, const D3DXVECTOR3& p)
{
    return CanChrMoveTo(c, p.x, p.y, p.z) && IsChrSpotFree(c, p.x, p.y, p.z) && IsChrFreeOfObjects(c, p.x, p.y, p.z);
}

// The scenario engine's exit hook of the object; unset, it is logged once.
void RunObjectExitHook(int nObject)
{
    static bool s_bLogged = false;
    if (g_MapObjectHooks.pfnRunExitHook) {
        g_MapObjectHooks.pfnRunExitHook(nObject);
    } else if (!s_bLogged) {
        s_bLogged = true;
        DebugPrintf("g_MapObjectHooks.pfnRunExitHook is not set\n");
    }
}

} // namespace

SFieldChr* GetFieldChr(int nActor)
{
    return nActor >= 0 && nActor < FIELD_ACTOR_COUNT ? &FieldRecord().m_FieldChr[nActor] : nullptr;
}

SFieldActor* GetChrActor(const SFieldChr* pChr)
{
    const int i = ChrIndex(pChr);
    return i < 0 ? nullptr : &FieldRecord().m_FieldActor[i];
}

// A frame delta of 16 at WALK_SPEED 0.055 gives 16 * 0.055 * 0.1 = 0.088 units.
float GetActorStep(const SFieldActor* pActor) { return FrameTime() * pActor->m_fSpeed * 0.1f; }

// The cycle is 80 long with 10 to a frame, so m_wFrame runs from 0 to 7: a time of 37.5 gives
// frame 3, and 85 wraps to 5, frame 0. CHR_ANIM_HELD freezes both time and frame.
void AdvanceChrAnim(SFieldChr* pChr)
{
    if (pChr->m_wKind & CHR_ANIM_HELD)
        return;
    float t = pChr->m_fAnimTime + FrameTime() * pChr->m_fAnimRate * 0.1f;
    // A value read from a save may be anything: wrap it in one step.
    if (!std::isfinite(t) || t < 0.0f)
        t = 0.0f;
    else if (t >= 80.0f)
        t = std::fmod(t, 80.0f);
    pChr->m_fAnimTime = t;
    pChr->m_wFrame = static_cast<WORD>(static_cast<int>(std::floor(pChr->m_fAnimTime)) / 10);
}

void SetChrWalkAnim(SFieldActor* pActor)
{
    const int i = static_cast<int>(pActor - FieldRecord().m_FieldActor);
    SFieldChr* c = GetFieldChr(i);
    if (!c || (c->m_wKind & CHR_FIXED_WALK))
        return;
    const float s = pActor->m_fSpeed;
    if (s > 0.02f) {
        c->m_sAnimNo = (c->m_wKind & CHR_PARTY) ? 1 : 0;
        c->m_fAnimRate = 1.3f;
    } else {
        c->m_sAnimNo = 0;
        c->m_fAnimRate = s > 0.01f ? 1.2f : 1.1f;
    }
}

// Wants ground under the target and a clear way to it. The wall test sweeps a sphere of the
// character's radius from the present position to the target; its centre is lifted by radius +
// 0.75, so its lower edge passes 0.75 above the feet and low steps do not stop it.
bool CanChrMoveTo(SFieldChr* pChr, float x, float y, float z, int)
{
    if ((pChr->m_wKind & CHR_NO_COLLISION) || !g_pMoveOctree)
        return true;
    const D3DXVECTOR3 from(x, y + CHR_HEIGHT_OFFSET, z);
    D3DXVECTOR3 to(x, FloorLevel() + 0.1f, z);
    D3DXVECTOR3 ground;
    // The object probe gets a fresh end point because GetGroundHeight takes its own by non-const
    // pointer. The probe can also rewrite the character's contact record, so this test is not free
    // of effects.
    if (!g_pMoveOctree->GetGroundHeight(from, &to, &ground) &&
        !FindMapObjectGround(pChr, from, D3DXVECTOR3(x, FloorLevel() + 0.1f, z), &ground))
        return false;
    const float r = pChr->m_fRadius;
    const D3DXVECTOR3 s0(pChr->m_vPos[0], pChr->m_vPos[1] + r + CHR_HEIGHT_OFFSET, pChr->m_vPos[2]);
    const D3DXVECTOR3 s1(x, y + r + CHR_HEIGHT_OFFSET, z);
    return !g_pMoveOctree->IsBlocked(s0, s1, r);
}

namespace {

// Characters that count as obstacles for C at the point.
template <typename F> SFieldChr* FindBlocking(const SFieldChr* pChr, float x, float y, float z, F accept)
{
    SGameState& gs = FieldRecord();
    const D3DXVECTOR3 p(x, y, z);
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        SFieldChr* o = &gs.m_FieldChr[i];
        if (o == pChr || !IsLiveActor(i) || (o->m_wKind & (CHR_HIDDEN | CHR_NO_COLLISION)))
            continue;
        // Party members do not block each other, so followers can close up behind the leader.
        if ((pChr->m_wKind & CHR_PARTY) && (o->m_wKind & CHR_PARTY))
            continue;
        const D3DXVECTOR3 d = ChrPos(o) - p;
        // The distance is taken in 3D, so a character 0.6 or more above or below is no obstacle.
        // The lowest index wins when several are near.
        if (D3DXVec3Length(&d) < CHR_BLOCK_DISTANCE && accept(i))
            return o;
    }
    return nullptr;
}

} // namespace

bool IsChrSpotFree(const SFieldChr* pChr, float x, float y, float z)
{
    if (pChr->m_wKind & CHR_NO_COLLISION)
        return true;
    return !FindBlocking(pChr, x, y, z, [](int) { return true; });
}

// Same search as IsChrSpotFree but limited to ACTOR_SOLID figures, the ones MoveActorForward
// pushes aside.
SFieldChr* FindChrNear(const SFieldChr* pChr, float x, float y, float z)
{
    return FindBlocking(pChr, x, y, z,
                        [](int i) { return (FieldRecord().m_FieldActor[i].m_wFlags & ACTOR_SOLID) != 0; });
}

// Sweeps the body from its present place to the target and stops at the first object hit. This is
// more than a query: a hit runs the object's exit hook, and a door also locks input and may open,
// so a trial point has the same effects as a real step.
bool IsChrFreeOfObjects(SFieldChr* pChr, float x, float y, float z)
{
    if ((pChr->m_wKind & CHR_NO_COLLISION) || g_wMapObjectCount == 0)
        return true;
    const float r = pChr->m_fRadius;
    const D3DXVECTOR3 p0(pChr->m_vPos[0], pChr->m_vPos[1] + r + CHR_HEIGHT_OFFSET, pChr->m_vPos[2]);
    const D3DXVECTOR3 p1(x, y + r + CHR_HEIGHT_OFFSET, z);
    for (int i = 0; i < ObjectCount(); ++i) {
        SMapObject& o = g_MapObjects[i];
        if ((o.dwFlags & (MOBJ_OPENED | MOBJ_HIDDEN)) || !o.pModel)
            continue;
        // Doors are tested in their pose at time 0, so what blocks does not depend on how far the
        // door's animation has run.
        PoseObject(o, (o.dwFlags & (MOBJ_DOOR | MOBJ_POSE_AT_ZERO)) ? 0.0f : o.fFrame);
        if (!(o.dwFlags & MOBJ_NO_SPHERE_TEST)) {
            D3DXVECTOR3 c;
            D3DXVec3TransformCoord(&c, &o.pModel->m_Bounds.vCenter, &o.matWorld);
            // Cheap reject by bounding sphere. It measures from the present position, not the
            // target, so the margin of 2 has to cover the step and the body.
            const D3DXVECTOR3 d = ChrPos(pChr) - c;
            if (D3DXVec3Length(&d) > o.pModel->m_Bounds.fRadius + OBJECT_REACH_MARGIN)
                continue;
        }
        bool bHit;
        if (o.dwFlags & (MOBJ_SOLID | MOBJ_HIT_FACES)) {
            bHit = o.pModel->PickSegment(p0, p1, false);
        } else if (o.dwFlags & MOBJ_BOUNDS_HIT) {
            bHit = o.pModel->IntersectBounds(p0, p1, &o.matWorld);
        } else {
            // The scale travels through a global, so it goes back to 1 straight after the test;
            // otherwise it would carry over into later ones. A scale of 0 counts as 1.
            g_fCollisionScale = o.vScale.x != 0.0f ? o.vScale.x : 1.0f;
            bHit = o.pModel->IntersectSegment(p0, p1);
            g_fCollisionScale = 1.0f;
        }
        if (!bHit)
            continue;
        // Whoever bumps the door, input is locked and the current keys are dropped, but it opens
        // just for the leader, and not during an event.
        if (o.dwFlags & MOBJ_DOOR) {
            SGameState& gs = FieldRecord();
            gs.m_dwInputLock = DOOR_INPUT_LOCK_MS;
            g_dwKeyTrigger = 0;
            g_dwKeyHold = 0;
            if (ChrIndex(pChr) == 0 && !(gs.m_dwFlags & GAME_FLAG_A_EVENT))
                OpenMapObject(i);
        }
        RunObjectExitHook(i);
        return false;
    }
    return true;
}

// Has the same door and exit-hook effects as the test it negates.
bool IsChrBlockedByObjects(SFieldChr* pChr, float x, float y, float z) { return !IsChrFreeOfObjects(pChr, x, y, z); }

// Pushes a solid character out of the way, then tries the mover's own step in a fan of directions.
// The height is left for PutChrOnGround. False means the mover stayed put, although a neighbour
// may have been pushed.
bool MoveActorForward(SFieldActor* pActor)
{
    SFieldChr* c = GetFieldChr(static_cast<int>(pActor - FieldRecord().m_FieldActor));
    if (!c)
        return false;
    float d = GetActorStep(pActor);
    const float h = c->m_fDir;
    if (!g_pMoveOctree) {
        SetChrPos(c, StepAlong(c, h, d));
        return true;
    }
    const D3DXVECTOR3 t = StepAlong(c, h, d);
    if (CanChrMoveTo(c, t.x, t.y, t.z) && IsChrFreeOfObjects(c, t.x, t.y, t.z)) {
        if (SFieldChr* n = FindChrNear(c, t.x, t.y, t.z)) {
            // The push halves the step for the neighbour and the mover alike, even when no spot is
            // found for the neighbour.
            d *= 0.5f;
            const float g = GetAngleDeg(n->m_vPos[2] - c->m_vPos[2], n->m_vPos[0] - c->m_vPos[0]);
            for (int k = 0; 8 * k < 96; ++k) {
                // Fans out from the direction mover to neighbour: k = 0 and 1 give g, then come g
                // - 16, g + 16, and so on to g - 80 and g + 80 at k = 11.
                const float a = (k % 2 == 0) ? g - 8.0f * k : g + 8.0f * (k - 1);
                const D3DXVECTOR3 nt = StepAlong(n, a, d);
                if (MayStand(n, nt)) {
                    SetChrPos(n, nt);
                    PutChrOnGround(n, false);
                    break;
                }
            }
        }
    }
    for (int k = 0; 12 * k < 96; ++k) {
        // Slides along obstacles: h for k = 0 and 1, then h - 24, h + 24, h - 48, h + 48, h - 72
        // and h + 72. The first free spot wins, and m_fDir itself is not turned.
        const float a = (k % 2 == 0) ? h - 12.0f * k : h + 12.0f * (k - 1);
        const D3DXVECTOR3 ct = StepAlong(c, a, d);
        if (MayStand(c, ct)) {
            c->m_vPos[0] = ct.x;
            c->m_vPos[2] = ct.z;
            return true;
        }
    }
    return false;
}

// Settles the height by a snap or by one step of a fall. True means that another character
// occupied the new spot and the old position was put back; early exits, missing ground and success
// all give false.
bool PutChrOnGround(SFieldChr* pChr, bool bHigh)
{
    if ((pChr->m_wKind & (CHR_HIDDEN | CHR_ATTACHED)) || !g_pMoveOctree)
        return false;
    SFieldActor* a = GetChrActor(pChr);
    const int nIndex = ChrIndex(pChr);
    // Cleared before the probes so that a character that has stepped off an object does not keep
    // riding it; FindMapObjectGround fills the record anew.
    if (nIndex >= 0)
        ClearContact(g_ObjectContact[nIndex]);

    const D3DXVECTOR3 old = ChrPos(pChr);
    const D3DXVECTOR3 from(old.x, old.y + (bHigh ? 1.75f : CHR_HEIGHT_OFFSET), old.z);
    D3DXVECTOR3 to(old.x, FloorLevel() - 0.1f, old.z);
    const D3DXVECTOR3 toObjects = to;
    D3DXVECTOR3 meshGround, objGround;
    const bool bMesh = g_pMoveOctree->GetGroundHeight(from, &to, &meshGround);
    const bool bObj = FindMapObjectGround(pChr, from, toObjects, &objGround);
    // With no ground below, the character keeps its height and its fall ends, so it does not drop
    // without limit.
    if (!bMesh && !bObj) {
        if (a)
            EndChrFall(a);
        return false;
    }
    float fGround = bMesh ? meshGround.y : objGround.y;
    if (bMesh && bObj && objGround.y > fGround)
        fGround = objGround.y;
    if (bHigh) {
        pChr->m_vPos[1] = fGround;
        return false;
    }

    const float r = pChr->m_fRadius;
    const float fLift = r + CHR_HEIGHT_OFFSET;
    float e;
    // A drop under 0.75 is taken in one go; a deeper one starts or continues a fall. e is the
    // height of the sphere's centre, feet + radius + 0.75, the same measure StartChrFall stores.
    if (old.y - fGround < CHR_HEIGHT_OFFSET || !a) {
        e = fGround + fLift;
        if (a)
            EndChrFall(a);
    } else {
        if (!(a->m_wFlags & ACTOR_FALLING))
            StartChrFall(a);
        e = GetChrFallHeight(a);
        pChr->m_wKind &= static_cast<WORD>(~CHR_GROUNDED);
    }

    const D3DXVECTOR3 s0(old.x, old.y + fLift, old.z);
    const D3DXVECTOR3 s1(old.x, e, old.z);
    D3DXVECTOR3 objHit;
    const bool bObjWall = FindMapObjectWall(pChr, s0, s1, &objHit);
    D3DXVECTOR3 contact;
    // The fall height can lie below the floor, so the way down is swept and a hit ends it there.
    // The octree's contact goes before the object's, and each branch takes fLift off to get back
    // to the feet.
    if (g_pMoveOctree->IsBlocked(s0, s1, r) && g_pMoveOctree->HitSegment(s0, s1, r, &contact, true))
        pChr->m_vPos[1] = contact.y - fLift;
    else if (bObjWall)
        pChr->m_vPos[1] = objHit.y - fLift;
    else
        pChr->m_vPos[1] = e - fLift;

    if (!IsChrSpotFree(pChr, pChr->m_vPos[0], pChr->m_vPos[1], pChr->m_vPos[2])) {
        SetChrPos(pChr, old);
        return true;
    }
    return false;
}

void DropChrToGround(SFieldChr* pChr)
{
    if (FieldRecord().m_dwFlags & GAME_FLAG_A_BATTLE) {
        pChr->m_vPos[1] = 0.0f;
        return;
    }
    if (!g_pMoveOctree || (pChr->m_wKind & CHR_GROUNDED))
        return;
    const float fEnd = FloorLevel() + 0.1f;
    const D3DXVECTOR3 from(pChr->m_vPos[0], pChr->m_vPos[1] + 0.005f, pChr->m_vPos[2]);
    D3DXVECTOR3 to(pChr->m_vPos[0], fEnd, pChr->m_vPos[2]);
    D3DXVECTOR3 ground;
    if (g_pMoveOctree->GetGroundHeight(from, &to, &ground) && !(pChr->m_vPos[1] < fEnd))
        pChr->m_vPos[1] = ground.y;
}

// Resets the clock, so a call in mid-fall would start the fall again; PutChrOnGround tests
// ACTOR_FALLING first for that reason.
void StartChrFall(SFieldActor* pActor)
{
    pActor->m_wFlags |= ACTOR_FALLING;
    pActor->m_dwFallClock = 0;
    const int i = static_cast<int>(pActor - FieldRecord().m_FieldActor);
    if (const SFieldChr* c = GetFieldChr(i))
        pActor->m_fFallStart = c->m_vPos[1] + c->m_fRadius + CHR_HEIGHT_OFFSET;
}

// Marks the character grounded even if it was not falling, which makes DropChrToGround skip it
// until a fall clears the flag.
void EndChrFall(SFieldActor* pActor)
{
    pActor->m_wFlags &= static_cast<WORD>(~ACTOR_FALLING);
    const int i = static_cast<int>(pActor - FieldRecord().m_FieldActor);
    if (SFieldChr* c = GetFieldChr(i))
        c->m_wKind |= CHR_GROUNDED;
}

// Advances the fall clock, so it must run once per frame. With t = clock * 0.0025, a clock of 200
// gives t = 0.5 and a drop of 0.25 * 9.81 = 2.4525. The frame delta is cut to a whole number
// before it is added.
float GetChrFallHeight(SFieldActor* pActor)
{
    pActor->m_dwFallClock += static_cast<DWORD>(FrameTime());
    const float t = static_cast<float>(pActor->m_dwFallClock) * FALL_TIME_SCALE;
    return pActor->m_fFallStart - t * t * FALL_GRAVITY;
}

float GetChrAngleTo(const SFieldChr* pA, const SFieldChr* pB)
{
    return GetAngleDeg(pB->m_vPos[2] - pA->m_vPos[2], pB->m_vPos[0] - pA->m_vPos[0]);
}

float GetChrDistance(const SFieldChr* pA, const SFieldChr* pB)
{
    const D3DXVECTOR3 d = ChrPos(pB) - ChrPos(pA);
    return D3DXVec3Length(&d);
}

// Object 255 detaches. Otherwise the character is tied to a frame, and UpdateFieldActors sets it
// on that frame's origin. An unknown object or frame returns before anything is written, so an
// earlier attachment stays in force.
void AttachChrToObject(int nActor, int nObject, const char* pszFrame)
{
    if (nActor < 0 || nActor >= FIELD_ACTOR_COUNT)
        return;
    SFieldActor& a = FieldRecord().m_FieldActor[nActor];
    SFieldChr& c = FieldRecord().m_FieldChr[nActor];
    SObjectContact& k = g_ObjectContact[nActor];
    if (nObject == 255) {
        ClearContact(k);
        a.m_wFlags &= static_cast<WORD>(~ACTOR_OBJECT_CONTACT);
        c.m_wKind &= static_cast<WORD>(~CHR_ATTACHED);
        return;
    }
    if (nObject < 0 || nObject >= ObjectCount() || !g_MapObjects[nObject].pModel)
        return;
    int nCounter = 0;
    SObjFrame* pFrame = g_MapObjects[nObject].pModel->FindFrame(pszFrame ? pszFrame : "", &nCounter);
    if (!pFrame)
        return;
    k.pFrame = pFrame;
    k.wObject = static_cast<WORD>(nObject);
    k.sIndex = static_cast<SHORT>(nCounter);
    a.m_wFlags |= ACTOR_OBJECT_CONTACT;
    c.m_wKind |= CHR_ATTACHED;
}

// Turns the stored object and index back into a frame pointer after models have been replaced. An
// object that is gone or has no model gives a null pointer, which UpdateFieldActors skips. n is a
// copy because GetFrame takes the index by pointer.
void RelinkChrAttachments()
{
    for (SObjectContact& k : g_ObjectContact) {
        if (k.wObject == MAP_OBJECT_NONE || k.sIndex < 0)
            continue;
        CObjFile* pModel = k.wObject < ObjectCount() ? g_MapObjects[k.wObject].pModel : nullptr;
        int n = k.sIndex;
        k.pFrame = pModel ? pModel->GetFrame(&n) : nullptr;
    }
}

void ResetActorLinks(bool bKeep)
{
    for (SObjectContact& k : g_ObjectContact) {
        k.pFrame = nullptr;
        if (!bKeep) {
            k.wObject = MAP_OBJECT_NONE;
            k.sIndex = -1;
        }
    }
}

// Finds the highest object surface on the probe; on false pOut is untouched. Objects are posed at
// their current frame first, so a moving one is met where it stands.
bool FindMapObjectGround(SFieldChr* pChr, const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* pOut)
{
    if (!ActorInContact(pChr))
        return false;
    const int nIndex = ChrIndex(pChr);
    bool bAny = false;
    for (int i = 0; i < ObjectCount(); ++i) {
        SMapObject& o = g_MapObjects[i];
        if (!IsContactObject(o))
            continue;
        PoseObject(o, o.fFrame);
        D3DXVECTOR3 hit;
        int nCounter = 0;
        SObjFrame* pFrame = o.pModel->GetSegmentHit(from, to, &hit, &nCounter);
        if (!pFrame || (bAny && !(hit.y > pOut->y)))
            continue;
        *pOut = hit;
        bAny = true;
        // An object with MOBJ_NO_CONTACT can supply the height but does not enter the contact
        // record.
        if (nIndex >= 0 && !(o.dwFlags & MOBJ_NO_CONTACT)) {
            SObjectContact& k = g_ObjectContact[nIndex];
            k.pFrame = pFrame;
            k.wObject = static_cast<WORD>(i);
            k.sIndex = static_cast<SHORT>(nCounter);
        }
    }
    return bAny;
}

bool FindMapObjectWall(SFieldChr* pChr, const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* pOut)
{
    if (!ActorInContact(pChr))
        return false;
    const int nIndex = ChrIndex(pChr);
    bool bAny = false;
    for (int i = 0; i < ObjectCount(); ++i) {
        SMapObject& o = g_MapObjects[i];
        if (!IsContactObject(o))
            continue;
        PoseObject(o, o.fFrame);
        // FindHitFrame takes the end point and returns the hit in the same variable, so it is set
        // back to the probe's end for each object.
        D3DXVECTOR3 hit = to;
        SObjFrame* pFrame = o.pModel->FindHitFrame(from, &hit, pChr->m_fRadius);
        if (!pFrame || (bAny && !(hit.y > pOut->y)))
            continue;
        *pOut = hit;
        bAny = true;
        if (nIndex >= 0) {
            g_ObjectContact[nIndex].pFrame = pFrame;
            g_ObjectContact[nIndex].wObject = static_cast<WORD>(i);
        }
    }
    return bAny;
}

void UpdateFieldActors()
{
    SGameState& gs = FieldRecord();
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        SFieldActor& a = gs.m_FieldActor[i];
        SFieldChr& c = gs.m_FieldChr[i];
        if (!IsLiveActor(i) || !(a.m_wFlags & ACTOR_OBJECT_CONTACT))
            continue;
        SObjectContact& k = g_ObjectContact[i];
        if (!k.pFrame || k.wObject >= ObjectCount() || !g_MapObjects[k.wObject].pModel)
            continue;
        SMapObject& o = g_MapObjects[k.wObject];
        if (c.m_wKind & CHR_ATTACHED) {
            PoseObject(o, o.fFrame);
            SetChrPos(&c, TransformByFrame(k.pFrame, D3DXVECTOR3(0, 0, 0)));
            continue;
        }
        float fAngle = c.m_fDir;
        const D3DXVECTOR3 p = TransformByFrameLocal(k.pFrame, ChrPos(&c), &fAngle);
        const D3DXVECTOR3 d = p - ChrPos(&c);
        // Shifts of 0.0001 or less on all three axes are ignored, so rounding does not make a
        // standing character creep or fill the leader's trail with points.
        if (std::fabs(d.x) > CARRY_EPSILON || std::fabs(d.y) > CARRY_EPSILON || std::fabs(d.z) > CARRY_EPSILON) {
            SetChrPos(&c, p);
            if (i == 0 && g_ActorPhysicsHooks.pfnPushLeaderTrail)
                g_ActorPhysicsHooks.pfnPushLeaderTrail();
        }
        if (o.dwFlags & MOBJ_CARRY_FACING) {
            a.m_fDir = fAngle;
            c.m_fDir = fAngle;
        }
    }
}

// Opens doors the leader stands in, using a vertical segment from the feet up 1.25. The loop goes
// on after a hit, so overlapping doors open together.
void CheckMapObjectContact()
{
    const SFieldChr& leader = FieldRecord().m_FieldChr[0];
    const D3DXVECTOR3 p0 = ChrPos(&leader);
    const D3DXVECTOR3 p1 = p0 + D3DXVECTOR3(0, DOOR_PROBE_HEIGHT, 0);
    for (int i = 0; i < ObjectCount(); ++i) {
        SMapObject& o = g_MapObjects[i];
        if ((o.dwFlags & (MOBJ_HIDDEN | MOBJ_OPENED)) || !(o.dwFlags & MOBJ_DOOR) || !o.pModel)
            continue;
        D3DXMATRIX r, t, m;
        D3DXMatrixRotationYawPitchRoll(&r, o.vRot.x * DEG_TO_RAD, o.vRot.y * DEG_TO_RAD, o.vRot.z * DEG_TO_RAD);
        D3DXMatrixTranslation(&t, o.vPos.x, o.vPos.y, o.vPos.z);
        // Rotation comes first; the other order would swing the door about the world origin
        // instead of its own position.
        D3DXMatrixMultiply(&m, &r, &t);
        o.pModel->UpdateFrame(&o.pModel->m_Root, &m, o.fFrame);
        if (o.pModel->IntersectSegment(p0, p1))
            SetMapObjectOpened(i);
    }
}
