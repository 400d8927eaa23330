/*
 * Runs the monsters that walk about the field and answers which one the party touches and from
 * which side. Each frame UpdateMonsterSymbols goes through the monsters' actor slots, sets their
 * transparency and lets RunMover step a state machine chosen by the move type. RunMover starts
 * actions through SetMonsterAction, which fills in the state, timer, speed and heading that the
 * turning and walking functions then use up. That state lives in the field record, where an actor
 * and its character share one index. Distances in the monster data are thousandths of a field
 * unit, and headings are degrees with 0 along +z.
 */
#include "field/monster_symbol.h"

#include <cmath>

#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "field/actor_physics.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "render/transition.h"

// 255 is also what FindNearestMonster returns when no monster is in reach.
int g_nEncountChr = 255;

namespace {

// This flag stops the whole update, transparency included; the next one stops only the movement.
constexpr DWORD GAME_FLAG_NO_SYMBOLS = 0x1000;
constexpr DWORD GAME_FLAG_SYMBOLS_STILL = 0x8000000;
constexpr float kDegToRad = 0.017453292f;

float FrameTime() { return g_FrameTimer.m_fFrameDelta; }

D3DXVECTOR3 ChrPos(const SFieldChr* c) { return D3DXVECTOR3(c->m_vPos[0], c->m_vPos[1], c->m_vPos[2]); }

D3DXVECTOR3 SpawnPos(const SMonsterRecord& rec)
{
    // The record stores whole thousandths, so 12500 means 12.5 field units.
    return D3DXVECTOR3(rec.nSpawn[0] * 0.001f, rec.nSpawn[1] * 0.001f, rec.nSpawn[2] * 0.001f);
}

bool AnyQuartz(std::initializer_list<int> list)
{
    for (int q : list)
        if (FieldQuartzInParty(q))
            return true;
    return false;
}

SFieldActor& Actor(int n) { return FieldRecord().m_FieldActor[n]; }

// The z difference goes first so that the result agrees with MoveMonsterForward, which steps by
// sin on x and cos on z.
float Heading(const D3DXVECTOR3& from, const D3DXVECTOR3& to) { return GetAngleDeg(to.z - from.z, to.x - from.x); }

void SetTravel(SFieldActor& a, const SFieldChr* c, const D3DXVECTOR3& goal)
{
    const D3DXVECTOR3 p = ChrPos(c);
    const float d = VecDistance(p.x, p.y, p.z, goal.x, goal.y, goal.z);
    // The timer is the walking time at the actor's speed: 5.5 units at 0.055 give about 1000. The
    // speed must be set and not zero before this call.
    a.m_dwTimer = static_cast<DWORD>(d / a.m_fSpeed * 10.0f);
}

// A wander goal passes when a sphere of the character's size dropped onto
// it meets the move mesh and the character can be placed there.
bool IsWanderSpotFree(SFieldChr* c, const D3DXVECTOR3& p)
{
    const COctree* pTree = g_pMoveOctree;
    if (!pTree)
        return true;
    const float r = c->m_fRadius;
    // The sphere starts 0.75 above its resting height and moves down to the goal. Meeting nothing
    // means there is no ground to stand on, so here a block is what is wanted.
    if (!pTree->IsBlocked(D3DXVECTOR3(p.x, p.y + r + 0.75f, p.z), p, r))
        return false;
    // The character itself is used as the probe: moved to the goal, put on the ground, then moved
    // back. The spot passes only if x and z come out exactly as they went in, since a shift means
    // something pushed it aside.
    const D3DXVECTOR3 saved = ChrPos(c);
    c->m_vPos[0] = p.x;
    c->m_vPos[1] = p.y;
    c->m_vPos[2] = p.z;
    const bool bOverlap = PutChrOnGround(c, false);
    const bool bKept = !bOverlap && c->m_vPos[0] == p.x && c->m_vPos[2] == p.z;
    c->m_vPos[0] = saved.x;
    c->m_vPos[1] = saved.y;
    c->m_vPos[2] = saved.z;
    return bKept;
}

void UpdateMonsterMove(int nActor, const SMonsterRecord& rec, const SSymbolBtlSet& set)
{
    SFieldActor& a = Actor(nActor);
    SFieldChr* c = GetFieldChr(nActor);
    const float ft = FrameTime();
    // Once no more than a frame of travel is left, the walk counts as finished. The test also
    // keeps the unsigned subtraction below from wrapping.
    if (ft < static_cast<float>(a.m_dwTimer)) {
        // Turning on the spot does not use up the timer, which therefore measures walking alone.
        if (!TurnMonsterToFacing(nActor)) {
            AdvanceChrAnim(c);
            return;
        }
        c->m_sAnimNo = 1;
        a.m_dwTimer -= static_cast<DWORD>(ft);
        if (MoveMonsterForward(nActor, rec, set)) {
            AdvanceChrAnim(c);
            return;
        }
    }
    // Reached when the time is up or when MoveMonsterForward was blocked; either way the mover
    // treats it as an arrival and picks what comes next.
    a.m_wMoveState = MONSTATE_ARRIVED;
    a.m_dwTimer = 0;
    c->m_sAnimNo = 0;
    AdvanceChrAnim(c);
}

void UpdateMonsterWait(int nActor)
{
    SFieldActor& a = Actor(nActor);
    SFieldChr* c = GetFieldChr(nActor);
    const DWORD dwStep = static_cast<DWORD>(FrameTime());
    // The timer is unsigned, so it is held at 0 rather than wrapping to a huge wait.
    a.m_dwTimer = a.m_dwTimer > dwStep ? a.m_dwTimer - dwStep : 0;
    c->m_sAnimNo = 0;
    AdvanceChrAnim(c);
}

void MonsterAlert(int nActor, const SMonsterRecord& rec, const SSymbolBtlSet& set)
{
    // Without quartz 720 or 749 this does nothing, which is why a mover that relies on it alone
    // ignores the leader.
    if (AnyQuartz({720, 749}) && CanMonsterSeeLeader(rec, nActor, set))
        SetMonsterAction(nActor, rec, MONACT_CHASE, 0, set);
}

// The end of a wait: off again, or home.
void WanderOrReturn(int nActor, const SMonsterRecord& rec, const SSymbolBtlSet& set)
{
    SetMonsterAction(nActor, rec, (Random() & 1) ? MONACT_WANDER : MONACT_RETURN, 0, set);
}

void RunMover(int nActor, const SMonsterRecord& rec, const SSymbolBtlSet& set)
{
    SFieldActor& a = Actor(nActor);
    SFieldChr* c = GetFieldChr(nActor);
    const WORD wType = set.wMoveType;
    // This is the state at the start of the frame. An action set below changes the actor but not
    // this copy, so branches that must notice the change read m_wMoveState again.
    const WORD s = a.m_wMoveState;
    const bool bStarted =
        s == MONSTATE_MOVING || s == MONSTATE_WAITING || s == MONSTATE_ARRIVED || s == MONSTATE_RETURNING;
    if (!bStarted && wType != 5) {
        c->m_sAnimNo = 0;
        a.m_wMoveState = MONSTATE_WAITING;
        // A fresh actor first waits a random time, 500 to 999 for type 2 and 500 to 3499 for the
        // others, so symbols do not all set off together. Type 5 is left out because its last
        // branch handles the starting state.
        a.m_dwTimer = 500 + static_cast<DWORD>(Random() % (wType == 2 ? 500 : 3000));
        return;
    }
    auto sees = [&] { return CanMonsterSeeLeader(rec, nActor, set); };
    auto chase = [&] { SetMonsterAction(nActor, rec, MONACT_CHASE, 0, set); };
    const bool bMoving = s == MONSTATE_MOVING || s == MONSTATE_RETURNING;
    switch (wType) {
    case 0: // wanderer
    case 2: // restless wanderer
        if (bMoving) {
            // While the leader is in view the chase is set anew each frame, so heading and timer
            // follow him. Once he is lost, the monster walks on to where it last saw him.
            if (sees())
                chase();
            UpdateMonsterMove(nActor, rec, set);
        } else if (s == MONSTATE_WAITING) {
            if (wType == 0)
                MonsterAlert(nActor, rec, set);
            // MonsterAlert may have started a chase; going on would overwrite it with a wait or a
            // wander.
            if (a.m_wMoveState != MONSTATE_WAITING)
                break;
            if (sees())
                chase();
            else if (a.m_dwTimer > 0)
                UpdateMonsterWait(nActor);
            else
                WanderOrReturn(nActor, rec, set);
        } else {
            // After an arrival, type 2 waits 0 and can leave on the next frame, while type 0 rests
            // for a random time.
            if (sees())
                chase();
            else
                SetMonsterAction(nActor, rec, MONACT_WAIT, wType == 2 ? 0 : -1, set);
        }
        break;
    // This type gives chase only through MonsterAlert, so it needs one of the two quartz tested
    // there.
    case 1: // shy wanderer
        if (bMoving) {
            MonsterAlert(nActor, rec, set);
            UpdateMonsterMove(nActor, rec, set);
        } else if (s == MONSTATE_WAITING) {
            MonsterAlert(nActor, rec, set);
            if (a.m_wMoveState != MONSTATE_WAITING)
                break;
            if (a.m_dwTimer > 0)
                UpdateMonsterWait(nActor);
            else
                WanderOrReturn(nActor, rec, set);
        } else {
            SetMonsterAction(nActor, rec, MONACT_WAIT, -1, set);
        }
        break;
    case 3: // statue
        AdvanceChrAnim(c);
        break;
    case 4: // guard
        // Seeing the leader takes priority over each of the guard's other states, the walk home
        // included.
        if (sees()) {
            chase();
            break;
        }
        if (bMoving) {
            // In the last frame of the walk home the action switches to turning towards the home
            // direction. That action uses MONSTATE_MOVING, so this test does not fire again while
            // it turns.
            if (s == MONSTATE_RETURNING && static_cast<float>(a.m_dwTimer) <= FrameTime())
                SetMonsterAction(nActor, rec, MONACT_FACE_HOME, 0, set);
            UpdateMonsterMove(nActor, rec, set);
        } else if (s == MONSTATE_WAITING) {
            const D3DXVECTOR3 p = ChrPos(c), home = SpawnPos(rec);
            if (a.m_dwTimer > 0)
                UpdateMonsterWait(nActor);
            else if (p.x != home.x || p.y != home.y || p.z != home.z)
                SetMonsterAction(nActor, rec, MONACT_RETURN, 0, set);
        } else {
            SetMonsterAction(nActor, rec, MONACT_WAIT, -1, set);
        }
        break;
    // The watcher does not leave its place, and the states mean something else here: moving is
    // following the leader with its eyes, waiting is the pause after losing him, and the rest is
    // turning home and looking out.
    case 5: // watcher
        if (s == MONSTATE_MOVING) {
            if (sees()) {
                a.m_fDir = GetChrAngleTo(c, GetFieldChr(0));
                TurnMonsterToFacing(nActor);
                AdvanceChrAnim(c);
            } else {
                // The home direction is stored now, but the turn starts only after the pause of
                // 1000, in the last branch. During the pause the leader is not looked for.
                a.m_fDir = rec.wHomeDir;
                a.m_wMoveState = MONSTATE_WAITING;
                a.m_dwTimer = 1000;
            }
        } else if (s == MONSTATE_WAITING) {
            UpdateMonsterWait(nActor);
            if (a.m_dwTimer == 0)
                a.m_wMoveState = MONSTATE_RETURNING;
        } else {
            TurnMonsterToFacing(nActor);
            if (sees())
                a.m_wMoveState = MONSTATE_MOVING;
            else
                AdvanceChrAnim(c);
        }
        break;
    default:
        break;
    }
}

bool GetEncountChrPosition(D3DXVECTOR3* pPos)
{
    const SFieldChr* c = GetFieldChr(g_nEncountChr);
    // With no such character pPos is left untouched and the caller gets false.
    if (!c)
        return false;
    *pPos = ChrPos(c);
    return true;
}

} // namespace

void SetupMonsterSymbol(int nActor, const SSymbolBtlSet& set)
{
    SFieldChr* c = GetFieldChr(nActor);
    float fAlpha;
    if (AnyQuartz({721, 726, 749}) || (set.byFlags & 0x4)) {
        fAlpha = 255;
    } else {
        const float d = GetChrDistance(GetFieldChr(0), c);
        if (d <= 1.0f)
            fAlpha = 255;
        else if (d <= 11.0f)
            fAlpha = std::floor((10.0f - (d - 1.0f)) * 0.1f * 250.0f + 5.0f);
        else
            fAlpha = 0;
    }
    if (Actor(nActor).m_byEffectWait) {
        // The pulse takes 90 ms. Wrapping the time at 360 covers exactly four pulses, so there is
        // no jump at the wrap.
        const float a = static_cast<float>(g_FrameTimer.m_dwGameTime % 360) * 4.0f * kDegToRad;
        fAlpha = fAlpha * (std::sin(a) + 1.0f) / 2.0f;
    }
    c->m_dwColor = (static_cast<DWORD>(fAlpha) << 24) + 0xFFFFFF;
}

bool CanMonsterSeeLeader(const SMonsterRecord& rec, int nActor, const SSymbolBtlSet& set)
{
    if (AnyQuartz({722, 747, 727, 723}))
        return false;
    const SFieldChr* L = GetFieldChr(0);
    const SFieldChr* c = GetFieldChr(nActor);
    const D3DXVECTOR3 home = SpawnPos(rec), lp = ChrPos(L);
    // The range is measured from the monster's spawn point to the leader, not from where the
    // monster stands, so a chase ends when he leaves the home area. A wRange of 8000 means 8
    // units.
    if (!(VecDistance(lp.x, lp.y, lp.z, home.x, home.y, home.z) < set.wRange * 0.001f))
        return false;
    const float v = Heading(ChrPos(c), lp);
    const float w = c->m_fDir;
    // The angle counts to each side of the facing: 60 covers 120 degrees in all. The difference
    // tested below is at most 180, so 360 lets the monster see all round.
    const float fView = FieldQuartzInParty(720) ? 360.0f : static_cast<float>(set.wViewAngle);
    // The smaller way round, across the 0/360 seam too.
    float d = std::fabs(w - v);
    if (d > 360.0f)
        d = std::fmod(d, 360.0f);
    // Facing 350 with the leader at 20 gives a difference of 330, and the smaller of 330 and 30 is
    // used.
    return std::fmin(d, 360.0f - d) < fView;
}

void SetMonsterAction(int nActor, const SMonsterRecord& rec, int nAction, int nTime, const SSymbolBtlSet& set)
{
    SFieldActor& a = Actor(nActor);
    SFieldChr* c = GetFieldChr(nActor);
    switch (nAction) {
    case MONACT_WAIT:
        a.m_wMoveState = MONSTATE_WAITING;
        c->m_sAnimNo = 0;
        // nTime matters to this action alone; -1 asks for a random wait of 1000 plus
        // RandomBelow(2000).
        a.m_dwTimer = nTime == -1 ? 1000 + RandomBelow(2000) : static_cast<DWORD>(nTime);
        break;
    case MONACT_WANDER: {
        const D3DXVECTOR3 home = SpawnPos(rec);
        D3DXVECTOR3 goal = home;
        // Up to eight random goals around the spawn point are tried. If none passes, the last one
        // is kept, and the walk ends wherever MoveMonsterForward is blocked.
        for (int k = 0; k < 8; ++k) {
            const float h = static_cast<float>(Random() % 360) * kDegToRad;
            // The distance is 50 to 99.5 percent of the range, so a wRange of 8000 gives goals 4
            // to 7.96 units from home.
            const float d = (50.0f + static_cast<float>(Random() % 100) * 0.5f) * 0.01f * set.wRange * 0.001f;
            goal = D3DXVECTOR3(home.x + std::sin(h) * d, home.y, home.z + std::cos(h) * d);
            if (IsWanderSpotFree(c, goal))
                break;
        }
        a.m_fSpeed = 0.025f;
        a.m_fDir = Heading(ChrPos(c), goal);
        a.m_wMoveState = MONSTATE_MOVING;
        c->m_sAnimNo = 1;
        SetTravel(a, c, goal);
        break;
    }
    case MONACT_RETURN: {
        const D3DXVECTOR3 home = SpawnPos(rec);
        a.m_fSpeed = 0.025f;
        a.m_fDir = Heading(ChrPos(c), home);
        a.m_wMoveState = MONSTATE_RETURNING;
        c->m_sAnimNo = 1;
        SetTravel(a, c, home);
        break;
    }
    case MONACT_CHASE: {
        const D3DXVECTOR3 goal = ChrPos(GetFieldChr(0));
        a.m_fSpeed = 0.055f;
        a.m_fDir = Heading(ChrPos(c), goal);
        // The body snaps to the new heading, so a chasing monster walks at once. The other actions
        // set only the wanted heading and let TurnMonsterToFacing bring the body round.
        c->m_fDir = a.m_fDir;
        a.m_wMoveState = MONSTATE_MOVING;
        c->m_sAnimNo = 1;
        SetTravel(a, c, goal);
        break;
    }
    case MONACT_FACE_HOME:
        // Speed 0 keeps the monster in place while UpdateMonsterMove turns it. SetTravel would
        // divide by that speed, so the timer is given directly.
        a.m_fSpeed = 0;
        a.m_wMoveState = MONSTATE_MOVING;
        c->m_sAnimNo = 1;
        a.m_dwTimer = 100;
        a.m_fDir = rec.wHomeDir;
        break;
    default:
        break;
    }
}

bool TurnMonsterToFacing(int nActor)
{
    const SFieldActor& a = Actor(nActor);
    SFieldChr* c = GetFieldChr(nActor);
    const float target = a.m_fDir;
    float f = c->m_fDir;
    // True only when the facing matched before this call; the frame that completes the turn still
    // returns false. The exact comparison works because the last step assigns the target itself.
    if (f == target)
        return true;
    const float fStep = FrameTime() * 0.4f;
    const float d = target - f;
    // The way across the 0/360 seam is at least as short, so the step goes against the sign of d.
    // From 350 to 10 with steps of 6.4 the facing runs 356.4, 2.8, 9.2 and then 10.
    if (360.0f - std::fabs(d) <= std::fabs(d)) {
        f += d > 0 ? -fStep : fStep;
    } else if (std::fabs(d) <= fStep) {
        f = target;
    } else {
        f += d > 0 ? fStep : -fStep;
    }
    if (f > 360.0f)
        f -= 360.0f;
    else if (f < 0.0f)
        f += 360.0f;
    c->m_fDir = f;
    return false;
}

bool MoveMonsterForward(int nActor, const SMonsterRecord& rec, const SSymbolBtlSet& set)
{
    SFieldActor& a = Actor(nActor);
    SFieldChr* c = GetFieldChr(nActor);
    const float fStep = GetActorStep(&a);
    // The step follows the body's facing, not the wanted heading, so the caller has to finish the
    // turn first.
    const float h = c->m_fDir * kDegToRad;
    const D3DXVECTOR3 from = ChrPos(c);
    const D3DXVECTOR3 next(from.x + std::sin(h) * fStep, from.y, from.z + std::cos(h) * fStep);
    if (!g_pMoveOctree) {
        c->m_vPos[0] = next.x;
        c->m_vPos[2] = next.z;
        return true;
    }
    // Both tests come before the position is touched, so a refused step leaves the monster where
    // it was.
    if (!CanChrMoveTo(c, next.x, next.y, next.z) || !IsChrFreeOfObjects(c, next.x, next.y, next.z))
        return false;
    c->m_vPos[0] = next.x;
    c->m_vPos[1] = next.y;
    c->m_vPos[2] = next.z;
    PutChrOnGround(c, false);
    // Placing the character on the ground may push it sideways. If x and z are as requested, the
    // step stands.
    if (c->m_vPos[0] == next.x && c->m_vPos[2] == next.z)
        return true;
    const D3DXVECTOR3 now = ChrPos(c), home = SpawnPos(rec);
    // A pushed monster may go on only within its range of the spawn point; false makes
    // UpdateMonsterMove end the walk.
    if (!(VecDistance(now.x, now.y, now.z, home.x, home.y, home.z) <= set.wRange * 0.001f))
        return false;
    // It takes on the direction it really moved, so it slides along the obstacle instead of
    // pressing into it each frame.
    a.m_fDir = Heading(from, now);
    c->m_fDir = a.m_fDir;
    return true;
}

void UpdateMonsterSymbols()
{
    if (FieldGameFlagsA() & GAME_FLAG_NO_SYMBOLS)
        return;
    const SFieldScriptHooks& h = g_FieldScriptHooks;
    if (!h.pfnGetMonsterCount || !h.pfnGetMonsterRecord || !h.pfnGetBtlSet)
        return;
    // Monster slots follow the first 16 and the NPCs: with 5 NPCs, monster 2 is slot 23. Without
    // an NPC count hook they start at 16.
    const int nFirst = 16 + (h.pfnGetNpcCount ? h.pfnGetNpcCount() : 0);
    const int nCount = h.pfnGetMonsterCount();
    for (int i = 0; i < nCount && nFirst + i < FIELD_ACTOR_COUNT; ++i) {
        const int n = nFirst + i;
        SFieldActor& a = Actor(n);
        if ((a.m_wFlags & ACTOR_FREE) || !(a.m_wFlags & ACTOR_MONSTER))
            continue;
        const SMonsterRecord* pRec = h.pfnGetMonsterRecord(i);
        SSymbolBtlSet set = {};
        if (!pRec || !h.pfnGetBtlSet(pRec->wBtlSet, &set))
            continue;
        // Set before the halt test, so the fading by distance goes on during events while the
        // monsters stand still.
        SetupMonsterSymbol(n, set);
        if (FieldEventRunning() || (FieldGameFlagsA() & GAME_FLAG_SYMBOLS_STILL))
            continue;
        CountDownHold(&a, FrameTime());
        RunMover(n, *pRec, set);
    }
}

int FindNearestMonster()
{
    if (FieldQuartzInParty(723))
        return 255;
    const SGameState& g = FieldRecord();
    float fBest = 999999.0f;
    int nBest = 255;
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        const SFieldActor& a = g.m_FieldActor[i];
        const SFieldChr& c = g.m_FieldChr[i];
        // Monsters that are hidden, marked as without contact or still in their effect wait cannot
        // be touched.
        if ((a.m_wFlags & ACTOR_FREE) || !(a.m_wFlags & ACTOR_MONSTER) || a.m_byEffectWait ||
            (c.m_wKind & (CHR_HIDDEN | CHR_NO_CONTACT)))
            continue;
        // Each monster is measured against the first 16 characters, not just the leader, so a
        // follower can make the contact too.
        for (int p = 0; p < 16; ++p) {
            const SFieldChr& m = g.m_FieldChr[p];
            if (m.m_wKind & CHR_HIDDEN)
                continue;
            const float d = GetChrDistance(&m, &c);
            if (d < fBest) {
                fBest = d;
                nBest = i;
            }
        }
    }
    // Contact needs a distance below 1 unit; a nearest monster farther off counts as none.
    return fBest < 1.0f ? nBest : 255;
}

int GetEncountType(int nSymbol)
{
    const SFieldChr* L = GetFieldChr(0);
    const SFieldChr* S = GetFieldChr(nSymbol);
    if (!S)
        return 0;
    // A is how far the leader looks away from the monster and B how far the monster looks away
    // from the leader, 0 being straight at each other.
    const float A = WrapDegrees(L->m_fDir - Heading(ChrPos(L), ChrPos(S)));
    const float B = WrapDegrees(S->m_fDir - Heading(ChrPos(S), ChrPos(L)));
    // Type 1 is a monster behind the leader and facing him within 70 degrees. Type 2 is the
    // reverse: with the leader at heading 0 and a monster straight ahead also at heading 0, A is 0
    // and B is 180. Anything else is 0.
    if (A > 90 && A < 270 && (B < 70 || B > 290))
        return 1;
    if ((A < 80 || A > 280) && B > 110 && B < 250)
        return 2;
    return 0;
}

void InstallFieldMoveHooks()
{
    // Until this has run, the transition and actor physics hooks set here do not lead to these
    // functions.
    g_TransitionHooks.pfnGetEncountChrPosition = GetEncountChrPosition;
    g_ActorPhysicsHooks.pfnPushLeaderTrail = [] { g_FollowTrail.Push(0, false, 0); };
}
