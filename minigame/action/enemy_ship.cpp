// The shooter's enemy ships: spawning, spline paths mirrored by the spawn
// side, slerped turns, the routes of ordinary ships, the boss's programs,
// damage, falls, explosions and removal.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/game_state_types.h"
#include "core/sound_effect.h"
#include "field/actor_physics.h"
#include "field/effect_work.h"
#include "minigame/action/shooter.h"
#include "script/game_state.h"

namespace {

// Angles in this code are in degrees, with x as heading, y as pitch and z as roll. They are
// multiplied by this factor only where a D3DX or sine call needs radians.
constexpr float kDeg = 0.017453292519943295f;
constexpr WORD kShipDisplaySize = 256;

// Each byte is a state number from the switch in Think, run in order by m_byCounter. Every program
// ends in 252, which starts it again. States 10 and 11 leave the ship 10000 units behind the
// player, so the next entry must set its own position, as 12, 13 and 92 do.
const BYTE kProgram0[] = {1, 80, 1, 31, 100, 31, 100, 90, 100, 30, 33, 21, 31, 21, 10, 13, 100, 31, 20, 1, 30, 21, 11, 92, 5, 100, 252};
const BYTE kProgram1[] = {33, 20, 30, 50, 32, 50, 33, 50, 30, 50, 20, 33, 21, 80, 21, 81, 100, 20, 82, 100, 21, 30, 21, 50, 11, 12, 100, 10, 92, 100, 252};
const BYTE kProgram2[] = {30, 51, 5, 70, 31, 21, 30, 30, 21, 31, 20, 21, 1, 81, 20, 33, 20, 1, 1, 70, 81, 100, 82, 100, 252};
struct SProgram {
    const BYTE* p;
    int n;
};
// Indexed by m_byProgram, which Think raises as HP falls. The entries are single bytes, so sizeof
// is also the number of steps, and the BYTE counter limits a program to 255 of them.
const SProgram kPrograms[3] = {{kProgram0, sizeof(kProgram0)}, {kProgram1, sizeof(kProgram1)}, {kProgram2, sizeof(kProgram2)}};

// The order is tied to BossMissiles: the first half of each table leaves from the left launcher
// and has x -1, the second half from the right with x 1. Reordering would make missiles cross the
// hull.
const D3DXVECTOR3 kSalvo8[8] = {{-1, 0.4f, 1}, {-1, 0.1f, 1}, {-1, -0.1f, 1}, {-1, -0.4f, 1},
                                {1, 0.4f, 1},  {1, 0.1f, 1},  {1, -0.1f, 1},  {1, -0.4f, 1}};
const D3DXVECTOR3 kSalvo4[4] = {{-1, 0.2f, 1}, {-1, -0.2f, 1}, {1, 0.2f, 1}, {1, -0.2f, 1}};
const int kEscapeVoices[5] = {1918, 1928, 1932, 1933, 1934};

CMiniGame05& Game() { return *g_pMiniGame05; }
// Time stamps are whole milliseconds of play time kept in the DWORD work array; Since measures
// against the unrounded float clock.
DWORD Now() { return static_cast<DWORD>(Game().m_fPlayTime); }
float Since(DWORD dwStamp) { return Game().m_fPlayTime - static_cast<float>(dwStamp); }
// -a..a in hundredths of the span.
float RandomSpan(float a) { return -a + static_cast<float>(Random() % 100) * 2.0f * a / 100.0f; }
// Zero counts as positive, so a factor taken from this never wipes out a coordinate.
float Sign(float f) { return f > 0 ? 1.0f : f < 0 ? -1.0f : 1.0f; }

D3DXVECTOR3 Angles(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 a;
    GetDirectionAngles(&a, &v);
    return a;
}

D3DXQUATERNION AnglesQuat(const D3DXVECTOR3& a)
{
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, a.x * kDeg, a.y * kDeg, a.z * kDeg);
    return q;
}

// Turns the +z axis by the rotation, so roll does not show in the result.
D3DXVECTOR3 ForwardOf(const D3DXQUATERNION& q)
{
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &z, &m);
    return out;
}

// Little-endian read. An offset outside the table gives 0 instead of reading past its end, and
// callers then see a count or speed of 0.
WORD TableWord(const BYTE* p, DWORD dwSize, DWORD dwOffset)
{
    return dwOffset + 2 <= dwSize ? static_cast<WORD>(p[dwOffset] | (p[dwOffset + 1] << 8)) : 0;
}
SHORT TableShort(const BYTE* p, DWORD dwSize, DWORD dwOffset) { return static_cast<SHORT>(TableWord(p, dwSize, dwOffset)); }

// Reads nCount points at the offset, cut to what the table holds.
int ReadPoints(DWORD dwOffset, int nCount, D3DXVECTOR3* pOut)
{
    const CMiniGame05& g = Game();
    int n = 0;
    for (; n < nCount; ++n) {
        const DWORD o = dwOffset + static_cast<DWORD>(n) * 6;
        // The second test catches an offset that wrapped around 32 bits, which would otherwise
        // pass the size check.
        if (o + 6 > g.m_dwTableSize || o < dwOffset)
            break;
        pOut[n] = D3DXVECTOR3(TableShort(g.m_pTable, g.m_dwTableSize, o), TableShort(g.m_pTable, g.m_dwTableSize, o + 2),
                              TableShort(g.m_pTable, g.m_dwTableSize, o + 4));
    }
    return n;
}

}  // namespace

// The shortest signed turn from a to b, within -180..180. For a = 350 and b = 10 the difference is
// -340, and adding 360 gives 20, so the ship turns 20 degrees forward and not 340 back.
float ShooterAngleDelta(float a, float b)
{
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

// Puts the slot into its empty state. Effect and shot handles are zeroed without ending what they
// refer to, so a slot in use has to go through Release first.
void CEnemyShip::Reset(int nSlot)
{
    m_Path.Release();
    m_pType = nullptr;
    m_pActor = nullptr;
    m_fPathRatio = m_fPathElapsed = m_fPathDuration = 0;
    m_fTurnElapsed = m_fTurnDuration = m_fBankElapsed = m_fBankDuration = 0;
    m_fWobbleX = m_fWobbleY = m_fVoiceTimer = 0;
    std::memset(m_dwWork, 0, sizeof(m_dwWork));
    m_bySubStep = m_byState = m_byCounter = m_byPrevCounter = m_byFlags = m_byProgram = m_byRoute = 0;
    m_wHP = 0;
    m_nEngineVoice = -1;
    m_wLastVoice = 0;
    D3DXMatrixIdentity(&m_matRot);
    std::memset(m_pEffect, 0, sizeof(m_pEffect));
    std::memset(m_Shot, 0, sizeof(m_Shot));
    m_vSpawn = m_vVelocity = m_vFallVelocity = m_vAngles = m_vTurnTarget = m_vTurnStart = m_vWobble =
        D3DXVECTOR3(0, 0, 0);
    m_vBankStart = D3DXVECTOR3(0, 0, 0);
    m_vForward = D3DXVECTOR3(0, 0, 1);
    m_fFallSpeed = m_fFallElapsed = m_fFallDuration = 0;
    m_bySlot = static_cast<BYTE>(nSlot);
    m_vPos = D3DXVECTOR3(0, 0, 1000);
}

// Fills the slot and the field actor with the same number. pType is read without a test and must
// be valid, and it must outlive the ship because HP share, speed and effects are read from it
// later.
void CEnemyShip::Spawn(int nSlot, SEnemyShipType* pType, BYTE byRoute, const D3DXVECTOR3& vPos,
                       const D3DXVECTOR3& vDir)
{
    // Old handles are dropped here, not ended, so effects of an earlier ship in this slot must
    // already have been released.
    std::memset(m_pEffect, 0, sizeof(m_pEffect));
    std::memset(m_Shot, 0, sizeof(m_Shot));
    m_pType = pType;
    m_bySlot = static_cast<BYTE>(nSlot);
    m_pActor = &g_GameState.m_FieldChr[nSlot];
    // The reset comes before the actor's fields are filled in, as it would otherwise undo them.
    ResetActor(nSlot);
    SFieldChr& c = *m_pActor;
    g_GameState.m_FieldActor[nSlot].m_wFlags = 0;
    c.m_wKind = 0;
    c.m_dwIndex = static_cast<DWORD>(nSlot);
    c.m_wChipClass = pType->m_byChipSlot;
    std::memset(c.m_vPos, 0, sizeof(c.m_vPos));
    c.m_wProperty48 = kShipDisplaySize;
    std::memset(c.m_byAnchorX, pType->m_byPattern[0], sizeof(c.m_byAnchorX));
    std::memset(c.m_byAnchorY, pType->m_byPattern[1], sizeof(c.m_byAnchorY));

    std::memset(m_dwWork, 0, sizeof(m_dwWork));
    m_wHP = pType->m_wHP;
    m_vSpawn = m_vPos = vPos;
    m_vForward = vDir;
    // All the turn and bank angles start at the spawn direction, so a first turn or bank blends
    // from where the ship really points.
    m_vAngles = m_vTurnStart = m_vTurnTarget = m_vBankStart = Angles(vDir);
    D3DXMatrixIdentity(&m_matRot);
    m_fWobbleX = m_fWobbleY = 0;
    m_vWobble = m_vVelocity = m_vFallVelocity = D3DXVECTOR3(0, 0, 0);
    m_fPathRatio = m_fPathElapsed = m_fPathDuration = 0;
    m_fTurnElapsed = m_fTurnDuration = m_fBankElapsed = m_fBankDuration = 0;
    m_fFallSpeed = m_fFallElapsed = m_fFallDuration = 0;
    m_fVoiceTimer = 0;
    m_byProgram = m_bySubStep = m_byState = m_byCounter = m_byPrevCounter = 0;
    m_byFlags = SHIP_ACTIVE;
    m_byRoute = byRoute == SHIP_ROUTE_DEFAULT ? pType->m_byRoute : byRoute;
    // Handle -1 stands for no engine sound; Update and Release test for it before touching the
    // voice.
    m_nEngineVoice = pType->m_wEngineSound ? DistSound(pType->m_wEngineSound, true, false, 0, true, &m_vPos.x, nullptr, false) : -1;
    if (pType->m_pEffect[SE_SPAWN])
        PutEffect(SE_SPAWN, 4, true, 1.0f, nullptr);
    // A type without chip slot or picture files gets a hidden actor. The ship still flies, fires
    // and can be hit, and shows only through its effects.
    if (pType->m_byChipSlot == 255 || !pType->m_nChipFile || !pType->m_nPatFile)
        c.m_wKind |= CHR_HIDDEN;
}

// nRole picks the effect data of the type and nHandle the slot in m_pEffect that keeps it; the two
// numberings are separate. A type without data for the role is skipped.
void CEnemyShip::PutEffect(int nRole, int nHandle, bool bAttached, float fScale, const D3DXVECTOR3* pOffset)
{
    SEffectData* pData = m_pType ? m_pType->m_pEffect[nRole] : nullptr;
    if (!pData)
        return;
    const D3DXVECTOR3 vScale(fScale, fScale, fScale);
    const D3DXVECTOR3 vOffset = pOffset ? *pOffset : D3DXVECTOR3(0, 0, 0);
    // For an attached effect the position is an offset from the actor; for a free one it is a
    // point in the world, so the ship's position is added.
    const D3DXVECTOR3 vAt = bAttached ? vOffset : m_vPos + vOffset;
    PutEffectAt(&m_pEffect[nHandle], bAttached ? m_pActor : nullptr, &vAt, nullptr, nullptr, &m_vAngles, &vScale,
                nullptr, pData, nullptr, 0, 0, 0);
}

// A slot counts as free by its null effect handle alone, whatever its id says.
SShipShot* CEnemyShip::FindFreeShotSlot()
{
    for (SShipShot& s : m_Shot)
        if (!s.pEffect)
            return &s;
    return nullptr;
}

// Several shots can share one id, so the loop goes through all slots. Clearing the whole slot also
// resets the id and the keep mark.
void CEnemyShip::FinishShotsById(DWORD dwId)
{
    for (SShipShot& s : m_Shot)
        if (s.dwId == dwId) {
            FinishEffect(&s.pEffect);
            s = SShipShot{};
        }
}

// Fires nothing when all shot slots are taken or the type lacks the effect. Both are checked
// before the slot is written, so a refused shot leaves no half-filled slot.
void CEnemyShip::FireShot(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vDir, DWORD dwId, bool bKeep)
{
    SShipShot* s = FindFreeShotSlot();
    SEffectData* pData = m_pType ? m_pType->m_pEffect[dwId == SHOOTER_LASER_ID ? SE_BEAM : SE_SHOT] : nullptr;
    if (!s || !pData)
        return;
    const D3DXVECTOR3 vAngles = Angles(vDir);
    // The aim point lies one direction vector ahead of the start; the shot flies where vDir points
    // and does not follow the player.
    const D3DXVECTOR3 vAim = vFrom + vDir;
    s->byKeep = bKeep ? 1 : 0;
    s->dwId = dwId;
    PutEffectAt(&s->pEffect, nullptr, &vFrom, nullptr, &vAim, &vAngles, nullptr, nullptr, pData, nullptr, 0, 0, 0);
}

// Fires along the nose, not at the player's exact position, so the ship must first have turned to
// roughly face the player.
void CEnemyShip::FireAtPlayer()
{
    const D3DXVECTOR3 vTo = Game().GetPlayerPos() - m_vPos;
    const float fDist = D3DXVec3Length(&vTo);
    // Written as a negated less-than so that a distance that is not a number is refused too. The
    // zero test protects the division below.
    if (!(fDist < 50.0f) || fDist <= 0.0f)
        return;
    const D3DXVECTOR3 vUnit = vTo / fDist;
    // The dot product of two unit vectors is the cosine of the angle between them; above 0.7 means
    // the player is within about 45 degrees of the nose.
    if (D3DXVec3Dot(&m_vForward, &vUnit) > 0.7f)
        FireShot(m_vPos, m_vForward, 0, false);
}

// Returns true only when this hit destroyed the ship. An indestructible type stays at 0 HP and
// returns false; for a ship flown by Think, that 0 is what starts the death sequence.
bool CEnemyShip::TakeDamage(int nDamage, const D3DXVECTOR3& vHit)
{
    // The subtraction is done in int and cut at 0, because the WORD would wrap: 3 HP less 5 damage
    // gives 0, not 65534.
    m_wHP = static_cast<WORD>(std::max(0, static_cast<int>(m_wHP) - nDamage));
    if (m_wHP > 0) {
        OnHit(vHit);
        return false;
    }
    if (m_pType && (m_pType->m_byFlags & SHIP_TYPE_INDESTRUCTIBLE))
        return false;
    Explode(false);
    return true;
}

// The hit effect always plays, but a ship that is already falling or vanishing does not start a
// new fall. A boss type needs SHIP_TYPE_NO_FALL, or it would leave its program below half HP.
void CEnemyShip::OnHit(const D3DXVECTOR3& vHit)
{
    CMiniGame05& g = Game();
    if (SEffectData* p = g.m_pSystemEffect[1])
        PutEffectAt(nullptr, nullptr, &vHit, nullptr, nullptr, nullptr, nullptr, nullptr, p, nullptr, 0, 0, 0);
    if (!m_pType || (m_pType->m_byFlags & SHIP_TYPE_NO_FALL) || m_byState >= SHIP_FALLING)
        return;
    // With 10 HP at the start, a ship at 5 flies on and one at 4 begins to fall. A type with 0 HP
    // skips this test and falls.
    if (m_pType->m_wHP && static_cast<float>(m_wHP) / static_cast<float>(m_pType->m_wHP) >= 0.5f)
        return;
    StartFall();
}

void CEnemyShip::StartFall()
{
    m_byState = SHIP_FALLING;
    m_fFallSpeed = 0;
    m_vFallVelocity = m_vVelocity;
    // The fall lasts 2000 to 4000 ms, after which Fall makes the ship explode.
    m_fFallDuration = 2000.0f + static_cast<float>(Random() % 2001);
    m_fFallElapsed = 0;
    FinishEffect(&m_pEffect[4]);
    // Smoke that already trails from handle 2 is kept, so it is not started twice.
    if (!m_pEffect[2])
        PutEffect(SE_SMOKE, 2, true, m_pType ? m_pType->m_fRadius : 1.0f, nullptr);
}

void CEnemyShip::Fall(float dt)
{
    const D3DXVECTOR3 vOld = m_vPos;
    m_vPos += m_vFallVelocity * (m_pType->m_fSpeed * 0.8f * dt);
    m_fFallSpeed += dt * 0.0001f;
    m_vPos.y -= m_fFallSpeed;
    // The nose follows the distance really moved, so it dips as the downward part grows.
    Orient(dt, m_vPos - vOld);
    m_fFallElapsed += dt;
    if (m_fFallElapsed >= m_fFallDuration)
        Explode(false);
}

// Hides the ship at once and leaves the explosion running on handle 3, which Update waits for
// before it frees the slot. Indestructible types ignore the call entirely.
void CEnemyShip::Explode(bool bFinish)
{
    if (m_pType && (m_pType->m_byFlags & SHIP_TYPE_INDESTRUCTIBLE))
        return;
    Vanish();
    // After the end of play the ship disappears without a new explosion.
    if (Game().IsPlayEnded())
        return;
    FinishEffect(&m_pEffect[2]);
    PutEffect(SE_EXPLOSION, 3, false, m_pType ? m_pType->m_fRadius : 1.0f, nullptr);
    // Update asks for this when the ship hits the player: the explosion is told to finish as soon
    // as it has begun.
    if (bFinish)
        FinishEffect(&m_pEffect[3]);
}

// Ends the flight without an explosion, as routes do at the end of their last path. The slot stays
// active in SHIP_VANISHING until its effects have run out.
void CEnemyShip::Vanish()
{
    FinishEffect(&m_pEffect[4]);
    FinishEffect(&m_pEffect[0]);
    FinishEffect(&m_pEffect[1]);
    m_byState = SHIP_VANISHING;
    if (m_pActor)
        m_pActor->m_wKind |= CHR_HIDDEN;
}

// Ends effects, shots and engine sound and clears the active flag. Calling it twice does no harm,
// since the sound handle is set to -1 after the stop.
void CEnemyShip::Release()
{
    for (CBattleEffect*& p : m_pEffect)
        EndEffect(&p);
    for (SShipShot& s : m_Shot) {
        EndEffect(&s.pEffect);
        s = SShipShot{};
    }
    if (m_nEngineVoice >= 0)
        Stop3DSound(m_nEngineVoice);
    m_nEngineVoice = -1;
    m_byFlags = 0;
    m_Path.Release();
    if (m_pActor)
        m_pActor->m_wKind |= CHR_HIDDEN;
}

void CEnemyShip::Free()
{
    m_bySubStep = m_byState = m_byCounter = 0;
    Release();
}

// ---- paths and turns ----

void CEnemyShip::SetPath(const D3DXVECTOR3* pPoints, int nCount, float fSpeed)
{
    m_fPathElapsed = 0;
    m_fPathRatio = 0;
    float fLength = 0;
    for (int i = 1; i < nCount; ++i) {
        const D3DXVECTOR3 d = pPoints[i] - pPoints[i - 1];
        fLength += D3DXVec3Length(&d);
    }
    // A path without a speed (or without points to go) ends at once where
    // it would end, instead of running for ever.
    if (nCount < 1 || !(fSpeed > 0.0f) || !m_Path.Init(pPoints, nCount)) {
        m_fPathDuration = 0;
        m_fPathRatio = 1;
        if (nCount >= 1)
            m_vPos = pPoints[nCount - 1];
        // Clearing SHIP_PATH marks the flight as over, while SHIP_TRACK stays on so that Move goes
        // on updating the velocity.
        m_byFlags = static_cast<BYTE>((m_byFlags | SHIP_TRACK) & ~SHIP_PATH);
        return;
    }
    m_fPathDuration = fLength / fSpeed;
    m_byFlags |= SHIP_PATH | SHIP_TRACK;
    // Points that all coincide give no length; the ship is put on the last one and the path ends
    // here.
    if (m_fPathDuration <= 0) {
        m_fPathRatio = 1;
        m_vPos = pPoints[nCount - 1];
        m_byFlags &= ~SHIP_PATH;
    }
}

// The type's path offset leads to a list of 16-bit words, one per path number, and each word is
// the record's offset from the start of the whole table. False means the type has no paths or the
// number lies outside the table, and no path is changed.
bool CEnemyShip::FindPathRecord(int n, DWORD* pdwRecord) const
{
    const CMiniGame05& g = Game();
    if (!m_pType || m_pType->m_nPathOffset < 0 || n < 0)
        return false;
    const DWORD dwWord = static_cast<DWORD>(m_pType->m_nPathOffset) + 2u * static_cast<DWORD>(n);
    if (dwWord + 2 > g.m_dwTableSize) {
        DebugPrintf("CEnemyShip: path %d lies outside the table\n", n);
        return false;
    }
    *pdwRecord = TableWord(g.m_pTable, g.m_dwTableSize, dwWord);
    return true;
}

// Loads a path of an ordinary ship: a count, then the points relative to the origin, which is the
// spawn point when none is given. A negative speed takes the type's own.
bool CEnemyShip::LoadPath(int n, const D3DXVECTOR3* pOrigin, float fSpeed, int nMax)
{
    const CMiniGame05& g = Game();
    // The clamp keeps the count from the table within the fixed array below.
    nMax = std::clamp(nMax, 0, SHIP_PATH_POINTS);
    DWORD dwRecord;
    if (!FindPathRecord(n, &dwRecord))
        return false;
    const int nCount = std::min<int>(TableWord(g.m_pTable, g.m_dwTableSize, dwRecord), nMax);
    D3DXVECTOR3 pt[SHIP_PATH_POINTS];
    const int nRead = dwRecord + 2 <= g.m_dwTableSize ? ReadPoints(dwRecord + 2, nCount, pt) : 0;
    const D3DXVECTOR3 vOrigin = pOrigin ? *pOrigin : m_vSpawn;
    for (int i = 0; i < nRead; ++i) {
        // One recorded path serves all sides: a ship spawned at x = -12 gets its x offsets
        // negated, one spawned at x = 12 flies them as stored. Mirroring has to come before the
        // origin is added, or the origin would be flipped as well.
        if (m_vSpawn.x != 0)
            pt[i].x *= Sign(m_vSpawn.x);
        if (m_vSpawn.y != 0)
            pt[i].y *= Sign(m_vSpawn.y);
        pt[i] += vOrigin;
    }
    SetPath(pt, nRead, fSpeed < 0 ? m_pType->m_fSpeed : fSpeed);
    return true;
}

// Loads a boss path, whose record starts with its speed in thousandths and then the count: 20
// means 0.02 units per ms. Points are world positions. Unlike LoadPath, the mirroring goes by the
// ship's present side; bit 1 of nMirror flips x and bit 2 flips y.
bool CEnemyShip::LoadProgramPath(int n, int nMax, bool bFirstRelative, bool bPutOnFirst, int nMirror,
                                 bool bStartAtShip)
{
    const CMiniGame05& g = Game();
    nMax = std::clamp(nMax, 0, SHIP_PATH_POINTS);
    DWORD dwRecord;
    if (!FindPathRecord(n, &dwRecord))
        return false;
    const float fSpeed = TableShort(g.m_pTable, g.m_dwTableSize, dwRecord) * 0.001f;
    D3DXVECTOR3 pt[SHIP_PATH_POINTS];
    int nAt = 0;
    if (bStartAtShip && nMax > 0)
        pt[nAt++] = m_vPos;
    // The ship's own position uses up one of the nMax places, so a limit of 9 leaves room for 8
    // points from the table.
    const int nCount = std::min<int>(TableWord(g.m_pTable, g.m_dwTableSize, dwRecord + 2), nMax - nAt);
    const int nRead = dwRecord + 4 <= g.m_dwTableSize ? ReadPoints(dwRecord + 4, nCount, pt + nAt) : 0;
    const bool bMirror = m_vPos.x > 0;
    for (int i = nAt; i < nAt + nRead; ++i) {
        // Index 0 comes from the table only when the path does not start at the ship. It is then
        // either an offset from the ship or a fixed point, and it is not mirrored in either case.
        if (i == 0 && bFirstRelative) {
            pt[i] += m_vPos;
            continue;
        }
        if (i == 0)
            continue;
        if (bMirror && (nMirror & 1))
            pt[i].x = -pt[i].x;
        if (bMirror && (nMirror & 2))
            pt[i].y = -pt[i].y;
    }
    // Must come after the loop, when the first point has its final value.
    if (bPutOnFirst && nAt + nRead > 0)
        m_vPos = pt[0];
    SetPath(pt, nAt + nRead, fSpeed);
    return true;
}

// Starts a turn in which all three angles arrive together. The rate is in degrees per millisecond
// and applies to the largest difference: 90 degrees at 0.5 take 180 ms. A rate of 0 or less starts
// no turn.
void CEnemyShip::TurnTo(float fHeading, float fPitch, float fRoll, float fRate)
{
    m_vTurnStart = m_vAngles;
    const D3DXVECTOR3 d(ShooterAngleDelta(m_vAngles.x, fHeading), ShooterAngleDelta(m_vAngles.y, fPitch),
                        ShooterAngleDelta(m_vAngles.z, fRoll));
    // The target is start plus shortest difference and may lie beyond 360, which does no harm
    // since it is only used as a rotation.
    m_vTurnTarget = m_vTurnStart + d;
    const float fMax = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    m_fTurnElapsed = 0;
    m_fTurnDuration = fRate > 0 ? fMax / fRate : 0;
}

void CEnemyShip::TurnToward(const D3DXVECTOR3& vDir, float fRate)
{
    const D3DXVECTOR3 a = Angles(vDir);
    TurnTo(a.x, a.y, a.z, fRate);
}

// Lets the ship ease from its present angles into a new flight direction over 500 ms; Orient does
// the blending.
void CEnemyShip::StartBank()
{
    m_vBankStart = m_vAngles;
    m_fBankElapsed = 0;
    m_fBankDuration = 500;
}

// Finds the nose direction for this pass. A running turn wins over vDir, and without a turn the
// ship faces vDir. A zero vDir leaves the nose where it was, so a resting ship keeps its heading.
void CEnemyShip::Orient(float dt, const D3DXVECTOR3& vDir)
{
    if (m_fTurnDuration > 0) {
        m_fTurnElapsed += dt;
        float t = m_fTurnElapsed / m_fTurnDuration;
        if (t >= 1) {
            t = 1;
            m_fTurnDuration = 0;
        }
        D3DXQUATERNION a = AnglesQuat(m_vTurnStart), b = AnglesQuat(m_vTurnTarget), q;
        D3DXQuaternionSlerp(&q, &a, &b, t);
        m_vForward = ForwardOf(q);
    } else if (D3DXVec3LengthSq(&vDir) > 0) {
        D3DXVec3Normalize(&m_vForward, &vDir);
    }
    // The bank blends from the stored angles toward the direction just found, so its target may
    // move while it runs and the nose still arrives without a jump.
    if (m_fBankDuration > 0) {
        m_fBankElapsed += dt;
        float t = m_fBankElapsed / m_fBankDuration;
        if (t >= 1) {
            t = 1;
            m_fBankDuration = 0;
        }
        D3DXQUATERNION a = AnglesQuat(m_vBankStart), b = AnglesQuat(Angles(m_vForward)), q;
        D3DXQuaternionSlerp(&q, &a, &b, t);
        m_vForward = ForwardOf(q);
    }
    m_vAngles = Angles(m_vForward);
    if (m_pActor)
        m_pActor->m_fDir = m_vAngles.x;
    D3DXMatrixRotationYawPitchRoll(&m_matRot, m_vAngles.x * kDeg, m_vAngles.y * kDeg, m_vAngles.z * kDeg);
}

// Called after the route has had its say, so a path set in this pass already moves the ship.
void CEnemyShip::Move(float dt)
{
    const D3DXVECTOR3 vOld = m_vPos;
    if (m_byFlags & SHIP_PATH) {
        // The cleared flag is the lasting sign that a path has ended. The ratio is not: Update
        // zeroes the duration at the end, and on the next pass the ratio reads 0 again.
        if (m_fPathRatio >= 1)
            m_byFlags &= ~SHIP_PATH;
        else
            m_Path.GetPointEased(&m_vPos, m_fPathRatio);
    }
    // The velocity is the distance moved in this pass, not a rate per millisecond. Without
    // SHIP_TRACK it keeps its old value.
    if (m_byFlags & SHIP_TRACK)
        m_vVelocity = m_vPos - vOld;
    // With SHIP_FACE_CRAFT the ship looks at the player while it flies any path, even sideways or
    // backwards.
    const D3DXVECTOR3 vWant = (m_byFlags & SHIP_FACE_CRAFT) ? Game().GetPlayerPos() - m_vPos : m_vVelocity;
    Orient(dt, vWant);
    const float t = Game().m_fPlayTime;
    // At 5 degrees per ms the x wobble repeats every 72 ms, and at 0.2 the y wobble every 1800 ms.
    // It is kept apart from m_vPos, so paths and distances do not see it.
    m_vWobble.x = std::sin(t * 5.0f * kDeg) * m_fWobbleX;
    m_vWobble.y = std::sin(t * 0.2f * kDeg) * m_fWobbleY;
}

// A ship speaks one line at a time, so the last one is stopped first. The value passed with the
// voice grows with distance: 48 at 50 units and 96 from 100 units on.
void CEnemyShip::PlayVoice(int nVoice)
{
    if (m_wLastVoice)
        SoundEffectStop(m_wLastVoice);
    const D3DXVECTOR3 d = Game().GetPlayerPos() - m_vPos;
    PlayBattleVoice(nVoice, static_cast<int>(96.0f * std::min(1.0f, D3DXVec3Length(&d) * 0.01f)));
    m_wLastVoice = static_cast<WORD>(nVoice);
}

// ---- per frame ----

void CEnemyShip::Update(float dt)
{
    if (!IsActive() || !m_pActor || !m_pType)
        return;
    CMiniGame05& g = Game();
    if (m_byState < SHIP_FALLING) {
        const D3DXVECTOR3 d = g.GetEyePos() - m_vPos;
        // Closer than 3 units to the eye counts as a collision: the player takes the type's damage
        // and the ship explodes.
        if (D3DXVec3Length(&d) < 3.0f) {
            g.DamagePlayer(m_pType->m_byDamage, m_vPos);
            Explode(true);
        }
    }
    m_fPathElapsed += dt;
    m_fPathRatio = m_fPathDuration > 0 ? m_fPathElapsed / m_fPathDuration : 0;
    if (m_fPathRatio >= 1) {
        m_fPathRatio = 1;
        m_fPathDuration = 0;
    }
    if (m_byState < SHIP_FALLING) {
        // Think keeps the boss's program states in m_byState too, so those numbers must stay below
        // SHIP_FALLING or this switch would no longer be reached. A route without a case lets the
        // ship drift on with what it has.
        switch (m_byRoute) {
        case 0:
        case 1: RouteCruise(); break;
        case 2: RouteAttack(); break;
        case 3: RouteStrafe(); break;
        case 4: RouteLaunch(); break;
        case 6: RouteHoming(); break;
        case 7: Think(dt); break;
        case 8: RouteSwing(); break;
        default: break;
        }
        // Tested again because the route may just have called Vanish, and a vanishing ship must
        // not move.
        if (m_byState < SHIP_FALLING)
            Move(dt);
    } else if (m_byState == SHIP_FALLING) {
        Fall(dt);
    } else {
        // A vanishing ship holds its slot until every effect handle is null, so that an explosion
        // can play out.
        bool bLive = false;
        for (CBattleEffect* p : m_pEffect)
            bLive = bLive || p;
        if (!bLive)
            Free();
    }
    // Asked again since Free may have released the ship a moment ago. The wobble is added only
    // here, for the picture.
    if (IsActive()) {
        m_pActor->m_vPos[0] = m_vPos.x + m_vWobble.x;
        m_pActor->m_vPos[1] = m_vPos.y + m_vWobble.y;
        m_pActor->m_vPos[2] = m_vPos.z + m_vWobble.z;
        m_pActor->m_fDir = m_vAngles.x;
        if (m_nEngineVoice >= 0)
            Set3DSoundParams(m_nEngineVoice, true, &m_vPos.x, &m_vVelocity.x);
    }
}

void CEnemyShip::AnimateActor()
{
    if (IsActive() && m_pActor)
        AdvanceChrAnim(m_pActor);
}

// ---- routes of ordinary ships ----

void CEnemyShip::RouteCruise()
{
    if (m_bySubStep == 0) {
        LoadPath(0, nullptr, -1, 16);
        m_bySubStep = 1;
        m_dwWork[0] = Now();
        return;
    }
    if (m_byRoute == 0 && Since(m_dwWork[0]) > 1000.0f) {
        m_dwWork[0] = Now();
        FireAtPlayer();
    }
    if (IsPathDone())
        Vanish();
}

// Flies in on path 0, turns to the player, then fires once and leaves on path 7 taken from where
// it stands.
void CEnemyShip::RouteAttack()
{
    switch (m_bySubStep) {
    case 0:
        LoadPath(0, nullptr, -1, 16);
        m_bySubStep = 1;
        break;
    case 1:
        if (IsPathDone()) {
            TurnToward(Game().GetPlayerPos() - m_vPos, m_pType->m_fSpeed);
            m_bySubStep = 2;
        }
        break;
    case 2:
        if (IsTurnDone()) {
            const D3DXVECTOR3 vFrom = m_vPos;
            LoadPath(7, &vFrom, -1, 16);
            FireAtPlayer();
            m_bySubStep = 3;
        }
        break;
    default:
        if (IsPathDone())
            Vanish();
        break;
    }
}

// Flies in slowly, then leaves on path 7 while facing the player and firing at random intervals of
// 2000 to 2998 ms.
void CEnemyShip::RouteStrafe()
{
    switch (m_bySubStep) {
    case 0:
        LoadPath(0, nullptr, 0.05f, 16);
        m_bySubStep = 1;
        break;
    case 1:
        if (IsPathDone()) {
            const D3DXVECTOR3 vFrom = m_vPos;
            LoadPath(7, &vFrom, -1, 16);
            m_byFlags |= SHIP_FACE_CRAFT;
            TurnToward(Game().GetPlayerPos() - m_vPos, 0.5f);
            m_dwWork[0] = Now();
            m_dwWork[1] = 2000u + static_cast<DWORD>(Random() % 999);
            m_bySubStep = 2;
        }
        break;
    default:
        if (Since(m_dwWork[0]) > static_cast<float>(m_dwWork[1])) {
            m_dwWork[0] = Now();
            m_dwWork[1] = 2000u + static_cast<DWORD>(Random() % 999);
            // Fires only from a band of heights well in front of the player. The interval is used
            // up even when the ship is outside it.
            if (m_vPos.y >= -5 && m_vPos.y <= 3 && m_vPos.z > 5) {
                D3DXVECTOR3 d = Game().GetPlayerPos() - m_vPos;
                D3DXVec3Normalize(&d, &d);
                d += D3DXVECTOR3(RandomSpan(0.1f), RandomSpan(0.1f), RandomSpan(0.1f));
                // The nose is set directly, with a little scatter, because FireAtPlayer fires
                // along m_vForward and would otherwise use the direction of the last pass.
                D3DXVec3Normalize(&m_vForward, &d);
                m_vAngles = Angles(m_vForward);
                FireAtPlayer();
            }
        }
        if (IsPathDone())
            Vanish();
        break;
    }
}

// Carries another ship in on path 0, releases it at the end and leaves on path 7. Here m_nParam is
// the type of the released ship.
void CEnemyShip::RouteLaunch()
{
    switch (m_bySubStep) {
    case 0:
        LoadPath(0, nullptr, -1, 16);
        m_bySubStep = 1;
        break;
    case 1:
        if (IsPathDone()) {
            const D3DXVECTOR3 vFrom = m_vPos;
            LoadPath(7, &vFrom, -1, 16);
            // The new ship appears one unit ahead of the nose, and for kind 6 also one unit lower.
            D3DXVECTOR3 vAt = m_vPos + m_vForward;
            if (m_pType->m_byKind == 6)
                vAt.y -= 1;
            Game().GenerateEnemy(m_pType->m_nParam, SHIP_ROUTE_DEFAULT, vAt, m_vForward);
            m_bySubStep = 2;
        }
        break;
    default:
        if (IsPathDone())
            Vanish();
        break;
    }
}

// Works out the whole flight on the first pass and never corrects it, so a player who moves can
// dodge. Kind 11 takes a straight line to the player's position with a scatter of up to 2 units.
void CEnemyShip::RouteHoming()
{
    if (m_bySubStep == 0) {
        m_bySubStep = 1;
        if (m_pType->m_byKind == 11) {
            const D3DXVECTOR3 pt[2] = {m_vPos, Game().GetPlayerPos() + D3DXVECTOR3(RandomSpan(2), RandomSpan(2),
                                                                                     RandomSpan(2))};
            SetPath(pt, 2, m_pType->m_fSpeed);
            return;
        }
        D3DXVECTOR3 pt[30];
        pt[0] = m_vPos;
        D3DXVECTOR3 v(0, 0, 0);
        // Other kinds get a curve toward the world's origin: each step adds a pull to v, so the
        // launch direction fades as the speed builds up. Here m_nParam is the strength of the pull
        // in thousandths, with up to 0.099 of chance added.
        for (int i = 1; i < 30; ++i) {
            D3DXVECTOR3 dir = -pt[i - 1];
            if (D3DXVec3LengthSq(&dir) > 0)
                D3DXVec3Normalize(&dir, &dir);
            const float fStep = m_pType->m_nParam * 0.001f + static_cast<float>(Random() % 100) * 0.001f;
            v += dir * fStep;
            pt[i] = pt[i - 1] + v * (m_pType->m_fSpeed * 1000.0f);
        }
        SetPath(pt, 30, m_pType->m_fSpeed);
        return;
    }
    if (IsPathDone() || m_vPos.z < -4)
        Vanish();
}

// Flies in, then sweeps its nose across the player while firing, and leaves on path 10. The sweep
// goes from 45 degrees on one side to 45 on the other; at 0.05 degrees per ms it takes about 1800
// ms.
void CEnemyShip::RouteSwing()
{
    const D3DXVECTOR3 a = Angles(Game().GetPlayerPos() - m_vPos);
    switch (m_bySubStep) {
    case 0:
        LoadPath(0, nullptr, -1, 16);
        m_bySubStep = 1;
        break;
    case 1:
        if (IsPathDone()) {
            TurnTo(a.x + 45, a.y + 30, a.z, 0.05f);
            m_bySubStep = 2;
        }
        break;
    case 2:
        if (IsTurnDone()) {
            TurnTo(a.x - 45, a.y - 30, a.z, 0.05f);
            m_dwWork[0] = Now();
            m_bySubStep = 3;
        }
        break;
    case 3:
        // A try every 200 ms; FireAtPlayer still refuses while the nose points too far away from
        // the player.
        if (Since(m_dwWork[0]) > 200.0f) {
            m_dwWork[0] = Now();
            FireAtPlayer();
        }
        if (IsTurnDone()) {
            const D3DXVECTOR3 vFrom = m_vPos;
            LoadPath(10, &vFrom, -1, 16);
            m_bySubStep = 4;
        }
        break;
    default:
        if (IsPathDone())
            Vanish();
        break;
    }
}

// ---- the boss ----

void CEnemyShip::NextStep()
{
    std::memset(m_dwWork, 0, sizeof(m_dwWork));
    m_bySubStep = 0;
    m_byPrevCounter = m_byCounter;
    ++m_byCounter;
    // The state is read from the program again next frame.
    m_byState = 0;
}

// Jumps to a state outside the program. The counter is kept, so the NextStep that ends the state
// goes on with the entry after the interrupted one.
void CEnemyShip::EnterState(BYTE byState)
{
    std::memset(m_dwWork, 0, sizeof(m_dwWork));
    m_bySubStep = 0;
    m_byPrevCounter = m_byCounter;
    m_byState = byState;
}

// Every way out of the laser state but death goes through here, as the charge effect, the beam and
// both sounds would otherwise go on. An abort leads into the escape, a normal end to the next
// program step.
void CEnemyShip::EndLaser(bool bAbort)
{
    FinishEffect(&m_pEffect[5]);
    FinishShotsById(SHOOTER_LASER_ID);
    SoundEffectStop(491);
    SoundEffectStop(495);
    if (bAbort)
        EnterState(220);
    else
        NextStep();
}

// The boss's mind: smoke by damage, a line now and then, the choice of the state, then one step of
// that state. The HP share decides the program, and states call NextStep when they are done.
void CEnemyShip::Think(float dt)
{
    const float fFull = m_pType->m_wHP ? static_cast<float>(m_pType->m_wHP) : 1.0f;
    const float fShare = static_cast<float>(m_wHP) / fFull;
    if (!m_pEffect[2] && fShare < 0.4f)
        PutEffect(SE_SMOKE, 2, true, 1.0f, nullptr);
    if (!m_pEffect[4] && fShare < 0.15f) {
        FinishEffect(&m_pEffect[2]);
        PutEffect(SE_SMOKE, 4, true, 2.5f, nullptr);
    }
    m_fWobbleY = 0.8f;
    m_fVoiceTimer -= dt;
    // The timer starts at 0 and is set to 10000 to 19900 ms each time. The first program has no
    // lines here, so the boss is silent until the second.
    if (m_fVoiceTimer <= 0) {
        m_fVoiceTimer = 10000.0f + static_cast<float>(Random() % 100) * 100.0f;
        if (m_byProgram == 1)
            PlayVoice(Random() % 2 ? 1921 : 1920);
        else if (m_byProgram == 2)
            PlayVoice(Random() % 2 ? 1915 : 1916);
    }
    // State 250 is entered once and holds from then on, since this branch keeps the program from
    // being read again. It relies on an indestructible type; another would explode in TakeDamage.
    if (m_wHP == 0) {
        if (m_byState != 250) {
            PlayVoice(1925);
            EnterState(250);
        }
    } else if (m_byState != 220 && m_byState != 70) {
        // With 100 HP the second program starts at 69 and the third at 39. The program only ever
        // goes up. The switch waits while state 70 or 220 runs, so that the laser and the escape
        // can end in order.
        const BYTE byWant = fShare < 0.4f ? 2 : fShare < 0.7f ? 1 : 0;
        if (byWant > m_byProgram) {
            m_byProgram = byWant;
            m_byCounter = 0;
            m_bySubStep = 0;
            std::memset(m_dwWork, 0, sizeof(m_dwWork));
        }
        const SProgram& p = kPrograms[m_byProgram];
        if (m_byCounter >= p.n)
            m_byCounter = 0;
        const BYTE byState = p.p[m_byCounter];
        // A new number clears the work array, since each state gives its entries a different
        // meaning.
        if (byState != m_byState) {
            m_byState = byState;
            m_bySubStep = 0;
            std::memset(m_dwWork, 0, sizeof(m_dwWork));
        }
    }
    CMiniGame05& g = Game();
    const D3DXVECTOR3 vCraft = g.GetPlayerPos();
    const D3DXVECTOR3 vTo = vCraft - m_vPos;
    switch (m_byState) {
    case 1:
        if (m_bySubStep == 0) {
            m_dwWork[0] = Now();
            m_bySubStep = 1;
        } else if (Since(m_dwWork[0]) >= 1000.0f) {
            NextStep();
        }
        break;
    case 5:
        if (m_bySubStep == 0) {
            TurnToward(vTo, 0.5f);
            m_bySubStep = 1;
        } else if (IsTurnDone()) {
            NextStep();
        }
        break;
    case 10:
    case 11: {
        if (m_bySubStep == 0) {
            const float s = m_byState == 11 ? -1.0f : 1.0f;
            // Flies past the player, 20 units to one side and then 40 units out and behind.
            const D3DXVECTOR3 pt[3] = {m_vPos, vCraft + D3DXVECTOR3(20 * s, RandomSpan(5), 5),
                                       vCraft + D3DXVECTOR3(40 * s, RandomSpan(5), -20)};
            SetPath(pt, 3, m_pType->m_fSpeed);
            StartBank();
            m_bySubStep = 1;
        } else if (IsPathDone()) {
            // Puts the ship far out of sight until the next program entry sets its position.
            m_vPos = vCraft + D3DXVECTOR3(0, 0, -10000);
            NextStep();
        }
        break;
    }
    case 12:
    case 13: {
        if (m_bySubStep == 0) {
            const float s = m_byState == 13 ? -1.0f : 1.0f;
            const D3DXVECTOR3 pt[3] = {vCraft + D3DXVECTOR3(40 * s, RandomSpan(5), -20),
                                       vCraft + D3DXVECTOR3(20 * s, RandomSpan(5), 5),
                                       D3DXVECTOR3(RandomSpan(10), RandomSpan(5), 20.0f + (Random() % 100) * 0.1f)};
            // Starts behind the player and to the side, so the ship comes into view by overtaking.
            // The last point is a world position, not one relative to the player.
            m_vPos = pt[0];
            SetPath(pt, 3, m_pType->m_fSpeed);
            StartBank();
            m_bySubStep = 1;
        } else if (IsPathDone()) {
            NextStep();
        }
        break;
    }
    case 20:
    case 21: BossMissiles(dt); break;
    case 30: BossReposition(10, 10, 30, 0); break;
    case 31: BossReposition(30, 30, 80, 2); break;
    case 32: BossReposition(10, 10, 30, 0); break;
    case 33: BossReposition(20, 20, 45, 1); break;
    case 50:
        if (m_bySubStep == 0) {
            TurnToward(vTo + D3DXVECTOR3(RandomSpan(1), RandomSpan(1), RandomSpan(1)), 0.5f);
            m_bySubStep = 1;
        } else if (m_bySubStep == 1) {
            if (IsTurnDone()) {
                g.GenerateEnemy(11, SHIP_ROUTE_DEFAULT, m_vPos, m_vForward);
                m_dwWork[0] = Now();
                m_bySubStep = 2;
            }
        } else if (Since(m_dwWork[0]) >= 300.0f) {
            NextStep();
        }
        break;
    case 51:
        if (m_bySubStep == 0) {
            const D3DXVECTOR3 pt[2] = {m_vPos, vCraft + D3DXVECTOR3(0, -13, 30)};
            SetPath(pt, 2, 0.02f);
            m_bySubStep = 1;
        } else if (m_bySubStep == 1) {
            if (IsPathDone()) {
                LoadProgramPath(5, SHIP_PATH_POINTS, false, false, 0, false);
                PlayVoice(1899);
                m_dwWork[0] = Now();
                m_bySubStep = 2;
            }
        } else {
            // While path 5 runs, one ship of type 11 is released every second.
            if (Since(m_dwWork[0]) > 1000.0f) {
                m_dwWork[0] = Now();
                g.GenerateEnemy(11, SHIP_ROUTE_DEFAULT, m_vPos, m_vForward);
            }
            if (IsPathDone())
                NextStep();
        }
        break;
    case 70: BossLaser(dt); break;
    case 80:
    case 81:
    case 82:
        if (m_bySubStep == 0) {
            if (m_byState == 80)
                LoadProgramPath(1, 9, true, false, 1, false);
            else
                LoadProgramPath(m_byState == 81 ? 6 : 7, 9, false, false, 1, true);
            // Set after the path is loaded and cleared at its end; a flag left on would make later
            // states fly with the nose on the player.
            m_byFlags |= SHIP_FACE_CRAFT;
            m_bySubStep = 1;
        } else if (IsPathDone()) {
            m_byFlags &= ~SHIP_FACE_CRAFT;
            NextStep();
        }
        break;
    case 90:
    case 92:
        if (m_bySubStep == 0) {
            if (m_byState == 90)
                LoadProgramPath(2, SHIP_PATH_POINTS, true, false, 3, false);
            else
                LoadProgramPath(4, SHIP_PATH_POINTS, false, true, 3, false);
            m_bySubStep = 1;
        } else if (m_bySubStep == 1) {
            if (IsPathDone()) {
                m_dwWork[0] = Now();
                m_bySubStep = 2;
            }
        } else if (Since(m_dwWork[0]) >= 500.0f) {
            NextStep();
        }
        break;
    case 100: BossRapidFire(dt); break;
    case 220: BossEscape(); break;
    case 250: BossDeath(dt); break;
    // End of the program: the counter goes back to 0 instead of on, and the next pass reads the
    // first entry.
    case 252:
        std::memset(m_dwWork, 0, sizeof(m_dwWork));
        m_bySubStep = 0;
        m_byPrevCounter = m_byCounter;
        m_byCounter = 0;
        m_byState = 0;
        break;
    default:
        // A number without a case is stepped over, so a wrong entry cannot hold up the program.
        NextStep();
        break;
    }
}

// Turns beside the player, then releases 8 missiles in state 20 or 4 in state 21. Work entry 0 is
// the time of the last one and entry 1 their count.
void CEnemyShip::BossMissiles(float)
{
    CMiniGame05& g = Game();
    const D3DXVECTOR3 vTo = g.GetPlayerPos() - m_vPos;
    const int nCount = m_byState == 20 ? 8 : 4;
    switch (m_bySubStep) {
    case 0: {
        const D3DXVECTOR3 a = Angles(vTo);
        TurnTo(a.x + 15.0f, a.y + static_cast<float>(static_cast<int>(RandomBelow(31)) - 15), a.z, 0.5f);
        m_bySubStep = 1;
        break;
    }
    case 1:
        if (IsTurnDone()) {
            if (Random() % 2)
                PlayVoice(Random() % 2 ? 1903 : 1892);
            m_dwWork[0] = Now();
            m_dwWork[1] = 0;
            m_bySubStep = 2;
        }
        break;
    default:
        if (static_cast<int>(m_dwWork[1]) < nCount) {
            // The first goes at once and the rest 100 ms apart, so 8 take about 700 ms, followed
            // by a second of rest.
            if (m_dwWork[1] == 0 || Since(m_dwWork[0]) >= 100.0f) {
                const int i = static_cast<int>(m_dwWork[1]);
                const D3DXVECTOR3 vLauncher = i < nCount / 2 ? D3DXVECTOR3(-1.5f, 0.5f, 0) : D3DXVECTOR3(1.5f, 0.5f, 0);
                D3DXVECTOR3 vFrom, vDir;
                // Launcher and direction are given in the ship's own space; turning both by the
                // ship's matrix keeps the salvo right at any heading.
                D3DXVec3TransformNormal(&vFrom, &vLauncher, &m_matRot);
                const D3DXVECTOR3& d = nCount == 8 ? kSalvo8[i] : kSalvo4[i];
                D3DXVec3TransformNormal(&vDir, &d, &m_matRot);
                D3DXVec3Normalize(&vDir, &vDir);
                // The distance is measured anew for each missile, so one salvo can mix both types
                // when the player's distance crosses 50.
                const int nType = D3DXVec3Length(&vTo) > 50.0f ? 10 : 9;
                g.GenerateEnemy(nType, SHIP_ROUTE_DEFAULT, m_vPos + vFrom, vDir);
                m_dwWork[0] = Now();
                ++m_dwWork[1];
            }
        } else if (Since(m_dwWork[0]) >= 1000.0f) {
            NextStep();
        }
        break;
    }
}

// Moves to random points fZ ahead of the player. States 30 and 31 fly through two points, 32 and
// 33 only to the first. nRef chooses which point the facing test uses: 0 the ship itself, 1 the
// first, 2 the second.
void CEnemyShip::BossReposition(float fX, float fY, float fZ, int nRef)
{
    const D3DXVECTOR3 vCraft = Game().GetPlayerPos();
    switch (m_bySubStep) {
    case 0: {
        const D3DXVECTOR3 p1 = vCraft + D3DXVECTOR3(RandomSpan(fX), RandomSpan(fY), fZ);
        const D3DXVECTOR3 p2 = vCraft + D3DXVECTOR3(RandomSpan(fX), RandomSpan(fY), fZ);
        const bool bBoth = m_byState == 30 || m_byState == 31;
        const D3DXVECTOR3 pt[3] = {m_vPos, p1, p2};
        SetPath(pt, bBoth ? 3 : 2, m_pType->m_fSpeed);
        StartBank();
        const D3DXVECTOR3& vRef = nRef == 0 ? m_vPos : nRef == 1 ? p1 : p2;
        // The boss faces the player unless it has to come 20 units or more nearer. With the player
        // at z 0, state 31 goes to z 80: from 90 it looks at the player, from 110 it looks where
        // it flies.
        if (m_vPos.z - vRef.z < 20.0f)
            m_byFlags |= SHIP_FACE_CRAFT;
        m_bySubStep = 1;
        break;
    }
    case 1:
        if (IsPathDone()) {
            m_dwWork[0] = Now();
            m_bySubStep = 2;
        }
        break;
    default:
        if (Since(m_dwWork[0]) >= 100.0f) {
            m_byFlags &= ~SHIP_FACE_CRAFT;
            NextStep();
        }
        break;
    }
}

// Drifts sideways and back while firing a stream of shots. Heavy damage in the meantime breaks it
// off and sends the boss into its escape.
void CEnemyShip::BossRapidFire(float)
{
    const D3DXVECTOR3 vCraft = Game().GetPlayerPos();
    // The scatter of the aim in degrees grows with the ship's z: at z 40 it is up to 2 degrees
    // either way.
    const float a = 0.05f * m_vPos.z;
    auto turn = [&](float fRate) {
        const D3DXVECTOR3 ang = Angles(vCraft - m_vPos);
        TurnTo(ang.x + RandomSpan(a), ang.y + RandomSpan(a), ang.z, fRate);
    };
    switch (m_bySubStep) {
    case 0: {
        // HP at the start of the attack; the damage taken during it is measured against this.
        m_dwWork[2] = m_wHP;
        turn(0.1f);
        const D3DXVECTOR3 pt[3] = {
            m_vPos,
            D3DXVECTOR3(vCraft.x - 25.0f + (Random() % 100) * 0.5f, m_vPos.y - 3.0f + (Random() % 100) * 0.06f, m_vPos.z),
            m_vPos};
        SetPath(pt, 3, 0.004f);
        m_dwWork[0] = Now();
        m_dwWork[1] = 0;
        m_bySubStep = 1;
        break;
    }
    case 1:
        if (IsTurnDone()) {
            turn(0.01f);
            if (Random() % 100 < 20)
                PlayVoice(1917);
            m_bySubStep = 2;
        }
        break;
    default: {
        const int nLost = static_cast<int>(m_dwWork[2]) - static_cast<int>(m_wHP);
        // Near the player the boss stands 6 points of damage and breaks off at the 7th; beyond z
        // 50 it breaks off at the 5th.
        if (nLost > (m_vPos.z <= 50.0f ? 6 : 4)) {
            EnterState(220);
            return;
        }
        // At most 64 shots, more than 150 ms apart. They start from the wobbling position on
        // screen, so they seem to leave the hull. A shot without a free slot still counts.
        if (m_dwWork[1] < 64 && Since(m_dwWork[0]) > 150.0f) {
            m_dwWork[0] = Now();
            ++m_dwWork[1];
            FireShot(m_vPos + m_vWobble + D3DXVECTOR3(0, -1, 0), m_vForward, 0, false);
        }
        if (PathAndTurnDone())
            NextStep();
        break;
    }
    }
}

// Charges for at least 3500 ms while drifting into place, fires the beam, turns slowly across the
// player and ends after 5 seconds. Sub-steps 1 and later can be broken off by damage.
void CEnemyShip::BossLaser(float)
{
    const D3DXVECTOR3 vCraft = Game().GetPlayerPos();
    const D3DXVECTOR3 vTo = vCraft - m_vPos;
    auto diagonal = [&](float fRate) {
        const D3DXVECTOR3 a = Angles(vTo);
        // The two low bits choose one of four corners around the player: 1 gives +15 heading and
        // -15 pitch.
        const int k = Random() % 4;
        TurnTo(a.x + (k & 1 ? 15.0f : -15.0f), a.y + (k & 2 ? 15.0f : -15.0f), a.z, fRate);
    };
    // Work entry 2 is only filled in sub-step 0, so the test must not run before that. From 26
    // points of damage on, the attack is given up.
    if (m_bySubStep > 0 && static_cast<int>(m_dwWork[2]) - static_cast<int>(m_wHP) >= 26) {
        EndLaser(true);
        return;
    }
    switch (m_bySubStep) {
    case 0: {
        if (D3DXVec3Length(&vTo) > 99.0f) {
            NextStep();
            return;
        }
        m_dwWork[2] = m_wHP;
        diagonal(0.005f);
        const D3DXVECTOR3 vBelow(0, -1, 0);
        PutEffect(SE_CHARGE, 5, true, 1.0f, &vBelow);
        DistSound(495, false, false, 0, true, &m_vPos.x, nullptr, false);
        const D3DXVECTOR3 pt[2] = {m_vPos, vCraft + D3DXVECTOR3(RandomSpan(10), RandomSpan(5),
                                                                40.0f + (Random() % 100) * 0.1f)};
        SetPath(pt, 2, 0.01f);
        // Must follow SetPath, which turns the flag on. With it off, the drift does not become the
        // velocity, so a boss that was at rest keeps its nose on the aim once the turn is over.
        // The next SetPath turns it on again.
        m_byFlags &= ~SHIP_TRACK;
        m_dwWork[0] = Now();
        m_bySubStep = 1;
        break;
    }
    case 1:
        if (Since(m_dwWork[0]) >= 2500.0f)
            m_bySubStep = 2;
        break;
    case 2:
        // Both conditions are needed: a long approach delays the beam, and a short one still gives
        // the player the full 3500 ms of warning.
        if (PathAndTurnDone() && Since(m_dwWork[0]) >= 3500.0f) {
            FireShot(m_vPos + D3DXVECTOR3(0, -1, 0), m_vForward, SHOOTER_LASER_ID, true);
            SoundEffectPlay(491, false, false, 0, false);
            if (Random() % 2)
                PlayVoice(1936);
            diagonal(0.01f);
            m_dwWork[0] = Now();
            m_bySubStep = 3;
        }
        break;
    default:
        if (Since(m_dwWork[0]) >= 5000.0f && IsTurnDone())
            EndLaser(false);
        break;
    }
}

// After a broken-off attack the boss sinks 5 to 6 units in about a second, then rises 2 units in 2
// seconds and goes on with its program.
void CEnemyShip::BossEscape()
{
    switch (m_bySubStep) {
    case 0: {
        PlayVoice(kEscapeVoices[Random() % 5]);
        // Handle 5 is shared with the laser's charge effect; if that is still there, neither the
        // escape effect nor its sound is started.
        if (!m_pEffect[5]) {
            PutEffect(SE_ESCAPE, 5, true, m_pType->m_fRadius * 0.5f, nullptr);
            DistSound(794, false, false, 0, false, &m_vPos.x, nullptr, false);
        }
        m_fWobbleX *= 0.3f;
        m_fWobbleY *= 0.3f;
        const D3DXVECTOR3 pt[2] = {m_vPos, m_vPos + D3DXVECTOR3(RandomSpan(1), -(5.0f + (Random() % 100) * 0.01f), 0)};
        SetPath(pt, 2, 0.005f);
        m_bySubStep = 1;
        break;
    }
    case 1:
        if (IsPathDone()) {
            m_fWobbleX = m_fWobbleY = 0;
            FinishEffect(&m_pEffect[5]);
            const D3DXVECTOR3 pt[2] = {m_vPos, m_vPos + D3DXVECTOR3(0, 2, 0)};
            SetPath(pt, 2, 0.001f);
            m_bySubStep = 2;
        }
        break;
    default:
        if (IsPathDone())
            NextStep();
        break;
    }
}

void CEnemyShip::BossDeath(float)
{
    CMiniGame05& g = Game();
    // First pass of the death: shots and effects are finished here because the last hit can come
    // in any state, even with the beam on. The other ships explode and the game is ended before
    // the boss begins to sink.
    if (m_bySubStep == 0) {
        FinishShotsById(SHOOTER_LASER_ID);
        for (CBattleEffect*& p : m_pEffect)
            FinishEffect(&p);
        g.ExplodeAllShips();
        g.StartViewReturn(2000);
        g.EndGame(0);
        const D3DXVECTOR3 pt[2] = {m_vPos, m_vPos + D3DXVECTOR3(0, -2, 2)};
        SetPath(pt, 2, 0.005f);
        TurnTo(m_vAngles.x + 30, m_vAngles.y + 30, m_vAngles.z, 0.1f);
        m_fWobbleX *= 0.3f;
        m_fWobbleY *= 0.3f;
        m_dwWork[0] = Now();
        m_dwWork[1] = Now();
        m_bySubStep = 1;
        return;
    }
    // An explosion at a random spot near the hull every 700 ms. Handle 3 holds only one, so the
    // last is finished first.
    if (Since(m_dwWork[1]) >= 700.0f) {
        m_dwWork[1] = Now();
        const D3DXVECTOR3 vOff(RandomSpan(1), RandomSpan(1), RandomSpan(1));
        FinishEffect(&m_pEffect[3]);
        PutEffect(SE_EXPLOSION, 3, false, 1.0f, &vOff);
    }
    // After 3 seconds the stage is reported over. Work entry 3 makes sure that this happens once,
    // as the state itself goes on.
    if (!m_dwWork[3] && Since(m_dwWork[0]) >= 3000.0f) {
        m_dwWork[3] = 1;
        g.m_byStageStatus = SHOOTER_STAGE_OVER;
    }
}
