/*
 * Runs one live particle of an effect from spawn to release. Start clears the work, makes its
 * random draws, loads the first segment of each keyed channel and runs a zero-length Update; after
 * that, Update(dt) drives everything. A channel is a from/to pair with a progress and a rate:
 * AdvanceChannels moves the progress, the Step methods load the next segment, and Interpolate
 * turns the pairs into current values before Simulate and EmitTrail run. UpdateEvents watches age,
 * bounces and the end of life, and through Fire spawns further parts in the same work or child
 * effects. The work stops itself once it is inactive with no event pending, no beam counted on it
 * and no live trail of its own.
 */
#include "field/particle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/frame_util.h"
#include "core/game_state_types.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "render/obj_file.h"

namespace {

// Degrees to radians, pi / 180.
constexpr float DEG = 0.017453292f;

D3DXVECTOR3 Vec(const float* f)
{
    return D3DXVECTOR3(f[0], f[1], f[2]);
}

// Gives null when the hook is not set, so callers have to allow for a missing object.
SBtObjWork* ObjectOf(BYTE byNumber)
{
    return EffectHookSet(g_EffectHooks.pfnGetObject, "g_EffectHooks.pfnGetObject") ? g_EffectHooks.pfnGetObject(byNumber)
                                                                                    : nullptr;
}

// Into the work's frame: the inverse of its rotation x scale.
void IntoWorkFrame(const CBattleEffect& w, D3DXVECTOR3* v)
{
    D3DXMATRIX m, inv;
    D3DXMatrixMultiply(&m, &w.m_matRot, &w.m_matScale);
    // A matrix with no inverse, such as one with a zero scale on an axis, leaves v unchanged.
    // TransformNormal ignores translation, so v is treated as an offset, not a point.
    if (D3DXMatrixInverse(&inv, nullptr, &m))
        D3DXVec3TransformNormal(v, v, &inv);
}

// Valid for the four vector channels; a colour index would fall through to the scale channel.
const SEffectChannel& VectorChannel(const SEffectPart& p, int nChannel)
{
    switch (nChannel) {
    case PCH_POS: return p.m_Pos;
    case PCH_ROT: return p.m_Rot;
    case PCH_ORBIT: return p.m_Orbit;
    default: return p.m_Scale;
    }
}

// Indexed by EParticleChannel. The bit values do not follow that order: orbit is the third entry
// but has bit 0x20, so 1 << channel would mark the wrong channel.
constexpr BYTE kFinishedBit[PCH_COUNT] = {PFIN_POS, PFIN_ROT, PFIN_ORBIT, PFIN_SCALE, PFIN_COLOR1, PFIN_COLOR2};

} // namespace

float RandomIn(float a, float b)
{
    // Steps of one hundredth of the range: for a = 2, b = 4, r = 50 gives 3 and r = 99 gives 3.98.
    const int r = Random() % 100;
    return a + static_cast<float>(r) * (b - a) * 0.01f;
}

BYTE SParticleWork::Motion() const
{
    const BYTE m = m_pPart->m_byMotion;
    // Update dereferences m_pSpawner whenever one of these two types is returned, so they must not
    // get out without a spawner.
    if ((m == EFMOVE_RELATIVE || m == EFMOVE_AT_SPAWNER) && !m_pSpawner)
        return EFMOVE_PATH;
    // StartBallistic divides by gravity, so zero gravity must not reach it.
    if (m == EFMOVE_BALLISTIC && m_pPart->m_fGravity == 0)
        return EFMOVE_PATH;
    if (m == EFMOVE_BALLISTIC_AIMED && m_pPart->m_fGravity == 0)
        return EFMOVE_SPEED_AIMED;
    return m;
}

// Progress runs from 0 to 1 over ms: a life of 500 gives a rate of 0.002 per millisecond. Zero
// means no end of its own: the rate is 0 and the progress keeps its value.
void SParticleWork::SetLife(float ms)
{
    m_fLife = ms;
    if (ms != 0) {
        m_fLifeProgress = 0;
        m_fLifeRate = 1.0f / ms;
    } else {
        m_fLifeRate = 0;
    }
}

// Draws the position for key k from its min/max box. The flag tests are ordered: the first three
// cases return early, and the plain box with its per-axis flags is what remains.
void SParticleWork::SampleKeyPosition(int k, D3DXVECTOR3* pOut)
{
    const SEffectKey& key = m_pPart->m_Pos.m_Key[k];
    const D3DXVECTOR3 L = Vec(key.m_fMin), U = Vec(key.m_fMax);
    const BYTE f = key.m_byFlags;
    const CBattleEffect& w = *m_pWork;
    const bool bWorld = (m_byFlags & PWF_WORLD) != 0;
    // Ring placement: x is an angle in degrees per spawn index, y the height, z the radius. With x
    // fixed at 45, spawn index 2 sits at 90 degrees, at x = r and z = 0.
    if (f & 0x2) {
        const float r = RandomIn(L.z, U.z);
        const float h = RandomIn(L.y, U.y);
        const float a = RandomIn(L.x, U.x) * m_bySpawnIndex * DEG;
        *pOut = D3DXVECTOR3(std::sin(a) * r, h, std::cos(a) * r);
        return;
    }
    // Has to come before the test below, which either bit alone would also satisfy.
    if ((f & 0x44) == 0x44) {
        D3DXVECTOR3 aim(0, 0, 0);
        if (w.m_pSource && EffectHookSet(g_EffectHooks.pfnGetAimedPoint, "g_EffectHooks.pfnGetAimedPoint"))
            g_EffectHooks.pfnGetAimedPoint(w.m_pSource, &aim);
        D3DXVECTOR3 v = aim - w.m_vPos;
        IntoWorkFrame(w, &v);
        D3DXVECTOR3 box;
        RandomPointInBox(&box, &L, &U);
        *pOut = v + box;
        return;
    }
    // One bit alone: 0x40 asks for target 255, 0x4 for the target with this particle's spawn
    // index. World particles take the absolute point; others take the offset from the work, turned
    // into its frame.
    if (f & 0x44) {
        D3DXVECTOR3 v;
        if (w.m_pSource) {
            SEffectObjView t;
            GetEffectObjView(ObjectOf(w.GetTarget((f & 0x40) ? 255 : m_bySpawnIndex)), &t);
            v = t.vPos;
            // Bit 0x80 uses the object's position without its centre offset.
            if (!(f & 0x80))
                v += t.vCentre;
            if (!bWorld)
                v -= w.m_vPos;
        } else {
            v = w.m_vAim - w.m_vPos;
            if (w.m_pTargetChr)
                v += Vec(w.m_pTargetChr->m_vPos);
        }
        if (!bWorld)
            IntoWorkFrame(w, &v);
        D3DXVECTOR3 box;
        RandomPointInBox(&box, &L, &U);
        *pOut = v + box;
        return;
    }
    RandomPointInBox(pOut, &L, &U);
    // Bits 0x8, 0x10 and 0x20 redraw one axis and multiply it by the spawn index, which lays
    // particles out in a row: with x fixed at 10, indices 0, 1 and 2 land at 0, 10 and 20 from the
    // spawn point.
    if (f & 0x8)
        pOut->x = RandomIn(L.x, U.x) * m_bySpawnIndex;
    if (f & 0x10)
        pOut->y = RandomIn(L.y, U.y) * m_bySpawnIndex;
    if (f & 0x20)
        pOut->z = RandomIn(L.z, U.z) * m_bySpawnIndex;
    // Relative key: the spawn position added below cancels the one subtracted here, leaving the
    // draw plus the current position.
    if (f & 0x1)
        *pOut += m_vPos - m_vSpawnPos;
    *pOut += m_vSpawnPos;
}

void SParticleWork::SampleKeyScale(int k, D3DXVECTOR3* pOut)
{
    const SEffectKey& key = m_pPart->m_Scale.m_Key[k];
    const D3DXVECTOR3 L = Vec(key.m_fMin), U = Vec(key.m_fMax);
    RandomPointInBox(pOut, &L, &U);
    // Uniform scale: the x draw is used for the other axes too. It must come before the relative
    // add, which may differ per axis.
    if (key.m_byFlags & 0x2)
        pOut->y = pOut->z = pOut->x;
    if (key.m_byFlags & 0x1)
        *pOut += m_vScale;
}

namespace {

// Shared by rotation and orbit, which differ in the flag bit for z (0x8 and 0x10). A flagged axis
// is multiplied by the spawn index, so a draw of 30 becomes 90 for index 3; bit 0x1 then adds the
// current value.
void SampleAngles(const SEffectKey& key, BYTE bySpawnIndex, BYTE byZBit, const D3DXVECTOR3& vCurrent,
                  D3DXVECTOR3* pOut)
{
    const BYTE bits[3] = {0x2, 0x4, byZBit};
    float v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = RandomIn(key.m_fMin[i], key.m_fMax[i]);
        if (key.m_byFlags & bits[i])
            v[i] *= bySpawnIndex;
    }
    *pOut = Vec(v);
    if (key.m_byFlags & 0x1)
        *pOut += vCurrent;
}

} // namespace

void SParticleWork::SampleKeyRotation(int k, D3DXVECTOR3* pOut)
{
    SampleAngles(m_pPart->m_Rot.m_Key[k], m_bySpawnIndex, 0x8, m_vRot, pOut);
}

void SParticleWork::SampleKeyOrbit(int k, D3DXVECTOR3* pOut)
{
    SampleAngles(m_pPart->m_Orbit.m_Key[k], m_bySpawnIndex, 0x10, m_vOrbit, pOut);
}

// Loads the segment that starts at key m_byKey[c], so the key number must be advanced before the
// call. A channel without keys loads nothing and keeps its from/to values.
void SParticleWork::StepVectorKey(int c)
{
    const SEffectChannel& ch = VectorChannel(*m_pPart, c);
    const int n = ch.m_byCount;
    const int i = m_byKey[c];
    auto sample = [&](int k, D3DXVECTOR3* p) {
        switch (c) {
        case PCH_POS: SampleKeyPosition(k, p); break;
        case PCH_ROT: SampleKeyRotation(k, p); break;
        case PCH_ORBIT: SampleKeyOrbit(k, p); break;
        default: SampleKeyScale(k, p); break;
        }
    };
    if (i <= n - 1) {
        // Keys are random draws, so a later segment starts from the end value already drawn.
        // Sampling the key again would make the value jump at the join.
        if (i > 0) {
            m_vFrom[c] = m_vTo[c];
        } else {
            sample(0, &m_vFrom[c]);
            // The current value must be set before key 1 is sampled, because a relative key adds
            // to it.
            D3DXVECTOR3* cur[4] = {&m_vPos, &m_vRot, &m_vOrbit, &m_vScale};
            *cur[c] = m_vFrom[c];
        }
        // On the last key both ends are equal, so interpolation holds the value whatever the
        // progress is.
        if (i + 1 < n)
            sample(i + 1, &m_vTo[c]);
        else
            m_vTo[c] = m_vFrom[c];
        if (i + 1 < n) {
            float dur = static_cast<float>(ch.m_Key[i + 1].m_dwTime) - static_cast<float>(ch.m_Key[i].m_dwTime);
            const BYTE m = Motion();
            // For the speed types m_fLife is time per unit of distance: a path of length 10 with
            // m_fLife 50 takes 500 ms. Orbit uses the position's path too, so both finish
            // together; the position must therefore be stepped first.
            if ((m == EFMOVE_SPEED || m == EFMOVE_SPEED_AIMED) && (c == PCH_POS || c == PCH_ORBIT)) {
                const D3DXVECTOR3 d = m_vTo[PCH_POS] - m_vFrom[PCH_POS];
                dur = D3DXVec3Length(&d) * m_pPart->m_fLife;
                if (c == PCH_POS)
                    SetLife(dur);
            }
            // Keys with the same or falling times give rate 0 instead of a division by zero or a
            // negative rate.
            m_fRate[c] = dur > 0 ? 1.0f / dur : 0.0f;
            m_fProgress[c] = 0;
        } else {
            m_fRate[c] = 0;
            m_fProgress[c] = 0;
        }
    }
    // With fewer than two keys AdvanceChannels skips the channel and would not set this bit.
    if (n < 2)
        m_byFinished |= kFinishedBit[c];
}

// Colour counterpart of StepVectorKey. Key colours are fixed, so both ends are copied straight
// from the keys; the random part is the length of the segment.
void SParticleWork::StepColorKey(int nWhich)
{
    const int c = PCH_COLOR1 + nWhich;
    const SEffectColorChannel& ch = nWhich ? m_pPart->m_Color2 : m_pPart->m_Color1;
    const int n = ch.m_byCount;
    if (n < 2)
        m_byFinished |= kFinishedBit[c];
    if (n == 0)
        return;
    const int i = m_byKey[c];
    if (i == 0)
        std::memcpy(m_byColor[nWhich], ch.m_Key[0].m_byColor, 4);
    // On the last key, or with a single one, both ends hold the same colour, so a leftover
    // progress of 1 does no harm.
    if (i >= n - 1) {
        std::memcpy(m_byColor[nWhich], ch.m_Key[n - 1].m_byColor, 4);
        std::memcpy(m_byColorFrom[nWhich], ch.m_Key[n - 1].m_byColor, 4);
        std::memcpy(m_byColorTo[nWhich], ch.m_Key[n - 1].m_byColor, 4);
        m_fRate[c] = 0;
        return;
    }
    // The random extra belongs to the end key: keys at 100 and 400 with a draw of 50 give 350 ms.
    const float dur = static_cast<float>(ch.m_Key[i + 1].m_dwTime) +
                      static_cast<float>(RandomBelow(ch.m_Key[i + 1].m_wRandTime)) -
                      static_cast<float>(ch.m_Key[i].m_dwTime);
    m_fRate[c] = dur > 0 ? 1.0f / dur : 0.0f;
    m_fProgress[c] = 0;
    std::memcpy(m_byColorFrom[nWhich], ch.m_Key[i].m_byColor, 4);
    std::memcpy(m_byColorTo[nWhich], ch.m_Key[i + 1].m_byColor, 4);
}

// Position comes before orbit because, for the speed types, the orbit step reads the position's
// from/to pair.
void SParticleWork::StepAllKeys()
{
    StepVectorKey(PCH_POS);
    StepVectorKey(PCH_ROT);
    StepVectorKey(PCH_SCALE);
    StepVectorKey(PCH_ORBIT);
    StepColorKey(0);
    StepColorKey(1);
}

// Works out a throw from the first position key to the second, so StepAllKeys must have run.
// Gravity must not be zero, which Motion() ensures for the ballistic types.
void SParticleWork::StartBallistic()
{
    const float g = m_pPart->m_fGravity;
    float v = RandomIn(m_pPart->m_fSpeedMin, m_pPart->m_fSpeedMax);
    // Peak height is v * v / 2g. If that is below the target's height d, the peak is raised to
    // half a unit above it and the speed recomputed: g = 10 and d = 8 give h = 8.5 and v of about
    // 13.
    float h = v * v / (2 * g);
    const float d = m_vTo[PCH_POS].y - m_vFrom[PCH_POS].y;
    if (h < d) {
        h = d + 0.5f;
        v = std::sqrt(std::max(0.0f, 2 * g * h));
    }
    m_fSpeed = v;
    // Time up to the peak plus time down to height d, in milliseconds. With g = 10, v = 10 and d =
    // 0 the peak is 5 and the flight takes 1 + 1 seconds, so 2000.
    float t = (v / g + std::sqrt(std::max(0.0f, 2 * g * (h - d))) / g) * 1000.0f;
    // Written as a negated comparison so that NaN also ends up as 0, which SetLife treats as no
    // end.
    if (!(t > 0) || !std::isfinite(t))
        t = 0;
    // The loaded segments of the channels now last exactly as long as the flight, in place of
    // their key times. Segments loaded later compute their own rate again.
    for (float& r : m_fRate)
        r = t > 0 ? 1.0f / t : 0.0f;
    SetLife(t);
}

// Takes over this slot for a new particle and returns it, or returns null with the slot untouched
// when there is no work.
SParticleWork* SParticleWork::Start(const D3DXVECTOR3& vPos, const D3DXVECTOR3* pDir, BYTE bySpawnIndex,
                                    SParticleWork* pSpawner, const SEffectPart* pPart, const SEffectEvent* pEvents,
                                    CBattleEffect* pWork, SBtObjWork* pTarget, BYTE byFlags)
{
    (void)pDir;
    if (!pWork)
        return nullptr;
    // Wipes the links too, so a slot still in use must go through Stop first; otherwise a beam
    // would stay counted in its spawner.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_pTarget = pTarget;
    m_bySpawnIndex = bySpawnIndex;
    m_pSpawner = pSpawner;
    m_pPart = pPart;
    m_pEvents = pEvents;
    m_pWork = pWork;
    m_byFlags = byFlags | PWF_IN_USE | PWF_ACTIVE;
    m_vSpawnPos = vPos;
    m_byTexFrame = static_cast<BYTE>(RandomBelow(static_cast<WORD>(pPart->m_byLastFrame + 1)));
    for (int i = 0; i < EFFECT_EVENTS; ++i)
        m_Event[i] = SParticleEventState{0, pEvents[i].m_fTimerStart, 0};
    m_byPending = 1;
    m_byFinishRequest = 0;
    // Keeps the spawner from stopping itself while its beams are alive; Stop takes the count back.
    if (pPart->m_byKind == EFK_BEAM && pSpawner)
        ++pSpawner->m_sBeamCount;
    // Uses the caller's world flag alone. The part's own world bit is merged in just after, so
    // such a part has the work's transform as its base but samples its keys as a world particle.
    if (m_byFlags & PWF_WORLD) {
        D3DXMatrixIdentity(&m_matBase);
    } else {
        D3DXMatrixMultiply(&m_matBase, &pWork->m_matRot, &pWork->m_matScale);
        D3DXMatrixMultiply(&m_matBase, &m_matBase, &pWork->m_matTrans);
    }
    if (pPart->m_wFlags2 & EFP2_WORLD)
        m_byFlags |= PWF_WORLD;
    // Must precede StepAllKeys, so that a relative rotation key builds on the spawner's rotation.
    if (pSpawner)
        m_vRot = pSpawner->m_vRot;
    // Address of the texture slot in the effect data, not the texture itself; the trail keeps this
    // address.
    IDirect3DTexture8* const* ppTexture =
        pPart->HasTexture() ? &pWork->m_pData->m_pTexture[pPart->m_byTexture] : nullptr;
    if (pPart->m_dwFlags & EFP_TRAIL) {
        // With no free buffer the particle simply runs without a trail. The owner mark is what
        // later tells whether the buffer is still this particle's.
        if ((m_pTrail = FindFreeTrailBuffer()) != nullptr) {
            m_pTrail->Start(ppTexture);
            m_pTrail->m_pOwner = this;
        }
    }
    m_byBeamPhase = static_cast<BYTE>(RandomBelow(256));
    StepAllKeys();
    m_fSpeed = RandomIn(pPart->m_fSpeedMin, pPart->m_fSpeedMax);
    m_fAge = 0;
    m_fTimer = static_cast<float>(pPart->m_dwTimerStart);
    // Replaces the life that the position step may have set; the speed and ballistic branches
    // below set theirs again.
    SetLife(pPart->m_fLife);
    for (int i = 0; i < 3; ++i)
        m_sWobblePhase[i] = static_cast<short>(RandomBelow(pPart->m_wWobblePhase[i]));
    for (int i = 0; i < 3; ++i)
        (&m_vWobbleAmp.x)[i] = RandomIn(-pPart->m_fWobble[i], pPart->m_fWobble[i]);
    const D3DXVECTOR3 pmin = Vec(pPart->m_fWobblePeriodMin), pmax = Vec(pPart->m_fWobblePeriodMax);
    RandomPointInBox(&m_vWobblePeriod, &pmin, &pmax);
    const BYTE m = Motion();
    if (m == EFMOVE_BALLISTIC || m == EFMOVE_BALLISTIC_AIMED) {
        StartBallistic();
    } else if (m == EFMOVE_SPEED || m == EFMOVE_SPEED_AIMED) {
        const D3DXVECTOR3 d = m_vTo[PCH_POS] - m_vFrom[PCH_POS];
        const float life = D3DXVec3Length(&d) * pPart->m_fLife;
        SetLife(life);
        const float rate = life > 0 ? 1.0f / life : 0.0f;
        // Position and orbit already got a distance-based rate in StepVectorKey; this brings the
        // first segments of the other channels into line.
        m_fRate[PCH_COLOR1] = m_fRate[PCH_COLOR2] = m_fRate[PCH_SCALE] = m_fRate[PCH_ROT] = rate;
    }
    // The duration is capped before the cast, since converting a float beyond the range of DWORD
    // is undefined. Zero, negative and NaN values become 0.
    if (pPart->m_dwFlags & EFP_SHAKE)
        g_Camera.Shake(pPart->m_fShake[0], pPart->m_fShake[1], 0,
                       pPart->m_fShake[2] > 0 ? static_cast<DWORD>(std::min(pPart->m_fShake[2], 3600000.0f)) : 0, 6);
    // A zero step puts the first key values in place, and can already fire a timed event whose
    // start is 0.
    Update(0);
    Simulate(0);
    EmitTrail(0);
    if (pPart->m_wSound != 0 && pPart->m_wSound != 0xFFFF) {
        if (pPart->m_dwFlags & EFP_SOUND_3D)
            DistSound(pPart->m_wSound, false, false, 0, false, &m_vWorldPos.x, nullptr, false);
        else
            SoundEffectPlay(pPart->m_wSound, false, false, 0, false);
    }
    if (pPart->m_byKind == EFK_MESH && (pPart->m_dwFlags & EFP_SCREEN_MATERIAL))
        SetupScreenMaterial();
    return this;
}

void SParticleWork::UpdateTextureAnim(float dt)
{
    const SEffectPart& p = *m_pPart;
    const float w = p.m_fTexRect[2] - p.m_fTexRect[0];
    const float h = p.m_fTexRect[3] - p.m_fTexRect[1];
    switch (p.m_wTexMode) {
    case 1: {
        // Scrolls one step per 10 ms and takes off whole repeats. At age 55 with step 0.25: a =
        // 5.5, so 5 * 0.25 = 1.25, less trunc(1.375) = 1, gives 0.25.
        const float a = m_fAge * 0.1f;
        m_fTexOffset[0] = std::floor(a) * p.m_fTexStep[0] - std::trunc(a * p.m_fTexStep[0]);
        m_fTexOffset[1] = std::floor(a) * p.m_fTexStep[1] - std::trunc(a * p.m_fTexStep[1]);
        break;
    }
    case 2: {
        if (p.m_dwFrameTime == 0)
            break;
        m_nFrameTimer -= static_cast<int>(dt);
        if (m_nFrameTimer > 0)
            break;
        m_nFrameTimer = static_cast<int>(p.m_dwFrameTime);
        if (w == 0 || h == 0)
            break;
        // Walks the cells left to right, then down one row.
        m_fTexOffset[0] += w;
        if (m_fTexOffset[0] >= 1) {
            m_fTexOffset[0] = 0;
            m_fTexOffset[1] += h;
        }
        // Cell number as columns * row + column: with w = h = 0.25 and offset (0.5, 0.25) it is 4
        // * 1 + 2 = 6. Past the last frame it jumps to the wrap frame: frame 5 becomes column 1,
        // row 1, so (0.25, 0.25).
        const float fCell = (1 / w) * std::trunc(m_fTexOffset[1] / h) + std::trunc(m_fTexOffset[0] / w);
        if (fCell > p.m_byLastFrame) {
            // Cells of width 1 or more are one column.
            const int nCols = std::max(1, static_cast<int>(std::clamp(std::trunc(1 / w), -256.0f, 256.0f)));
            const int f = p.m_byWrapFrame;
            m_fTexOffset[0] = w * static_cast<float>(f % nCols);
            m_fTexOffset[1] = h * static_cast<float>(f / nCols);
        }
        break;
    }
    default:
        // No animation: stays on the frame drawn at the start, taken from the first row.
        m_fTexOffset[0] = w * m_byTexFrame;
        m_fTexOffset[1] = 0;
        break;
    }
}

// Adds a sine sway on top of m_vPos. It relies on the position having just been interpolated
// afresh; otherwise the sways would add up from step to step.
void SParticleWork::ApplyWobble()
{
    for (int i = 0; i < 3; ++i) {
        const float p = (&m_vWobblePeriod.x)[i];
        if (p == 0)
            continue;
        // The period is milliseconds per degree: with period 2, age 180 is 90 degrees, the full
        // amplitude at phase 0, and a whole cycle takes 720 ms. A zero period is skipped above,
        // before the division.
        const double turns = std::fmod(std::trunc(static_cast<double>(m_fAge) / p), 360.0);
        (&m_vPos.x)[i] += std::sin(static_cast<float>(turns) * DEG + m_sWobblePhase[i]) * (&m_vWobbleAmp.x)[i];
    }
}

void SParticleWork::AdvanceChannels(float dt)
{
    // Listed in EParticleChannel order, which differs from the order StepAllKeys uses.
    const BYTE counts[PCH_COUNT] = {m_pPart->m_Pos.m_byCount,   m_pPart->m_Rot.m_byCount,
                                    m_pPart->m_Orbit.m_byCount, m_pPart->m_Scale.m_byCount,
                                    m_pPart->m_Color1.m_byCount, m_pPart->m_Color2.m_byCount};
    for (int c = 0; c < PCH_COUNT; ++c) {
        if (counts[c] < 2 || m_byKey[c] >= counts[c] - 1)
            continue;
        m_fProgress[c] += dt * m_fRate[c];
        // A channel moves on by at most one key per call, and time beyond the end of a segment is
        // dropped. NaN counts as not finished.
        if (!(m_fProgress[c] >= 1))
            continue;
        m_fProgress[c] = 1;
        m_byFinished |= kFinishedBit[c];
        // The Step methods read the key number, so it must be raised before they run.
        ++m_byKey[c];
        if (c >= PCH_COLOR1)
            StepColorKey(c - PCH_COLOR1);
        else
            StepVectorKey(c);
    }
}

void SParticleWork::Interpolate()
{
    for (int k = 0; k < 2; ++k)
        LerpColorChannels(m_byColor[k], m_byColorFrom[k], m_byColorTo[k], m_fProgress[PCH_COLOR1 + k]);
    D3DXVec3Lerp(&m_vScale, &m_vFrom[PCH_SCALE], &m_vTo[PCH_SCALE], m_fProgress[PCH_SCALE]);
    D3DXVec3Lerp(&m_vRot, &m_vFrom[PCH_ROT], &m_vTo[PCH_ROT], m_fProgress[PCH_ROT]);
    D3DXVec3Lerp(&m_vOrbit, &m_vFrom[PCH_ORBIT], &m_vTo[PCH_ORBIT], m_fProgress[PCH_ORBIT]);
    D3DXVec3Lerp(&m_vPos, &m_vFrom[PCH_POS], &m_vTo[PCH_POS], m_fProgress[PCH_POS]);
    ApplyWobble();
    const float g = m_pPart->m_fGravity;
    if (g == 0)
        return;
    const float t = m_fAge / 1000.0f;
    // Gravity replaces the keyed and swayed height with y = vt - gt²/2 above the start: v = 10, g
    // = 10 and t = 1 give 5. x and z stay keyed.
    m_vPos.y = t * m_fSpeed - 0.5f * g * t * t + m_vFrom[PCH_POS].y;
    const float b = m_pPart->m_fBounce;
    const float fWorkY = m_pWork->m_vPos.y;
    // The ground is world height 0, while m_vPos is relative to the work, hence the work's height
    // on both sides.
    if (b != 0 && m_vPos.y + fWorkY < 0) {
        m_vFrom[PCH_POS].y = m_vPos.y = -fWorkY;
        // Restarts the arc from the ground. The impact speed t * g is scaled by the bounce factor:
        // t = 2, g = 10, b = 0.5 leave at 10. Resetting the age also makes timed events wait for
        // their start time again.
        m_fAge = 0;
        m_fSpeed = t * g * b;
        m_bBounced = true;
        if (m_pPart->m_wFlags2 & EFP2_ONE_BOUNCE)
            m_byFlags &= ~PWF_ACTIVE;
    }
}

void SParticleWork::Update(float dt)
{
    // A stopped work has no part, so updating it does nothing.
    if (!m_pPart)
        return;
    const SEffectPart& p = *m_pPart;
    m_fAge += dt;
    m_fTimer += dt;
    m_fLifeProgress += dt * m_fLifeRate;
    m_bBounced = false;
    if (IsActive()) {
        if ((p.m_dwFlags & EFP_TIMER_LOOP) && m_fTimer > static_cast<float>(p.m_dwTimerEnd))
            m_fTimer = static_cast<float>(p.m_dwTimerStart);
        // A zero step must not overwrite the previous positions with the current ones.
        if (dt != 0) {
            m_vPrevPos = m_vPos;
            m_vPrevWorldPos = m_vWorldPos;
        }
        AdvanceChannels(dt);
        UpdateTextureAnim(dt);
        // A particle with life 0 does not run out by itself, so a finish request ends it here. A
        // looping one with a life ends at the close of its cycle instead.
        if (m_byFinishRequest && p.m_fLife == 0)
            m_byFlags &= ~PWF_ACTIVE;
        if (m_fLifeProgress >= 1) {
            if (p.m_dwFlags & EFP_LOOP) {
                for (int i = 0; i < EFFECT_EVENTS; ++i) {
                    m_Event[i].m_fTimer = m_pEvents[i].m_fTimerStart;
                    m_Event[i].m_byFired = 0;
                }
                // Cleared before the keys are drawn again, since relative keys would otherwise
                // build on the end of the last cycle.
                m_vPos = m_vScale = m_vRot = m_vOrbit = D3DXVECTOR3(0, 0, 0);
                SetLife(p.m_fLife);
                std::memset(m_byKey, 0, sizeof(m_byKey));
                StepAllKeys();
                m_fTimer = 0;
                if (m_byFinishRequest)
                    m_byFlags &= ~PWF_ACTIVE;
            } else if (p.m_fLife != 0) {
                m_byFlags &= ~PWF_ACTIVE;
                m_fLifeProgress = 1;
                // Interpolate no longer runs once the particle is inactive, so the end values are
                // set directly. Under gravity y is left where the arc put it.
                if (p.m_fGravity == 0)
                    m_vPos = m_vTo[PCH_POS];
                else
                    m_vPos.x = m_vTo[PCH_POS].x, m_vPos.z = m_vTo[PCH_POS].z;
                m_vScale = m_vTo[PCH_SCALE];
                m_vRot = m_vTo[PCH_ROT];
                m_vOrbit = m_vTo[PCH_ORBIT];
            }
        }
        const BYTE m = Motion();
        // With life 0 these types live as long as their spawner and copy its progress. Motion()
        // has already ruled out a null spawner.
        if ((m == EFMOVE_RELATIVE || m == EFMOVE_AT_SPAWNER) && p.m_fLife == 0) {
            if (m_pSpawner->IsActive()) {
                m_byFlags |= PWF_ACTIVE;
                m_fLifeProgress = m_pSpawner->m_fLifeProgress;
            } else {
                m_byFlags &= ~PWF_ACTIVE;
            }
        }
        if (IsActive() && m <= EFMOVE_AT_SPAWNER)
            Interpolate();
        // Tested again because Interpolate can end the particle on its single bounce.
        if (IsActive()) {
            Simulate(dt);
            EmitTrail(dt);
            if ((p.m_wFlags2 & EFP2_TINT_CHR) && !m_pWork->IsHidden())
                TintAttached();
            if (p.m_pModel)
                p.m_pModel->UpdateUVAnim(dt);
        }
    }
    // Runs for inactive particles too, so that end events still fire.
    if (m_byPending)
        UpdateEvents(dt);
    // Must stay last, as Stop clears the pointers used above. A trail keeps the particle in use
    // until its buffer is released or taken by another owner.
    if (!m_byPending && !IsActive() && m_sBeamCount <= 0 &&
        (!m_pTrail || m_pTrail->m_wFlags == 0 || m_pTrail->m_pOwner != this))
        Stop();
}

void SParticleWork::TintAttached()
{
    const BYTE* k1 = m_byColor[0];
    const BYTE* k2 = m_byColor[1];
    // Packs bytes 1 to 3 as red, green and blue and ignores the alpha byte: 255, 128, 0 becomes
    // 0xFFFF8000. The second colour gets alpha 0.
    const DWORD c1 = 0xFF000000u | (DWORD(k1[1]) << 16) | (DWORD(k1[2]) << 8) | k1[3];
    const DWORD c2 = (DWORD(k2[1]) << 16) | (DWORD(k2[2]) << 8) | k2[3];
    // An attached character takes precedence over the target object.
    if (SFieldChr* c = m_pWork->m_pAttachChr) {
        c->m_dwColor = LerpColor(c->m_dwColor, c1, 0.5f);
        c->m_dwColor2 = LerpColor(c->m_dwColor2, c2, 0.5f);
        return;
    }
    SEffectObjView v;
    if (GetEffectObjView(m_pTarget, &v) && EffectHookSet(g_EffectHooks.pfnSetObjColors, "g_EffectHooks.pfnSetObjColors"))
        g_EffectHooks.pfnSetObjColors(m_pTarget, LerpColor(v.dwColor1, c1, 0.5f), LerpColor(v.dwColor2, c2, 0.5f));
}

void SParticleWork::UpdateEvents(float dt)
{
    // A finish request drops the remaining events, end events included.
    if (m_byFinishRequest) {
        m_byPending = 0;
        return;
    }
    bool bPending = false;
    const CBattleEffect& w = *m_pWork;
    for (int i = 0; i < EFFECT_EVENTS; ++i) {
        const SEffectEvent& e = m_pEvents[i];
        SParticleEventState& s = m_Event[i];
        s.m_fTimer += dt;
        if (!e.m_bValid || e.m_byTrigger > EFE_END)
            continue;
        BYTE byLimit = e.m_byLimit;
        // One firing per target; without a source the limit is 0 and the event does not fire.
        if (byLimit == EFE_LIMIT_TARGETS)
            byLimit = w.m_pSource ? w.m_byTargetCount : 0;
        const bool bUnlimited = byLimit == EFE_LIMIT_NONE;
        if (!bUnlimited && s.m_byFired >= byLimit)
            continue;
        switch (e.m_byTrigger) {
        case EFE_TIMED:
            // The first firing comes as soon as the start time is reached, later ones after the
            // interval plus a random share. Interval 100, random 50 and a draw of 40 wait 120. The
            // share is redrawn on each update.
            if (m_fAge >= e.m_fStart) {
                if (!s.m_byArmed) {
                    s.m_byArmed = 1;
                    s.m_fTimer = 0;
                    Fire(e, s.m_byFired);
                    ++s.m_byFired;
                } else if (s.m_fTimer >= e.m_fInterval + static_cast<float>(Random() % 100) * e.m_fRandInterval * 0.01f) {
                    s.m_fTimer = 0;
                    Fire(e, s.m_byFired);
                    ++s.m_byFired;
                }
            }
            break;
        case EFE_BOUNCE:
            if (m_bBounced) {
                Fire(e, s.m_byFired);
                ++s.m_byFired;
            }
            // At the end of life the event counts as used up, or one that still had firings left
            // would keep the particle waiting.
            if (m_fLifeProgress >= 1)
                s.m_byFired = byLimit;
            break;
        case EFE_END:
            if (m_fLifeProgress >= 1) {
                Fire(e, s.m_byFired);
                s.m_byFired = byLimit;
            }
            break;
        default:
            break;
        }
        const bool bCanFire = bUnlimited || s.m_byFired < byLimit;
        // Unlimited events count as pending only while the particle is active; otherwise it could
        // not be released.
        if (bCanFire && (!bUnlimited || IsActive()))
            bPending = true;
    }
    m_byPending = bPending ? 1 : 0;
}

void SParticleWork::Fire(const SEffectEvent& e, BYTE byBase)
{
    CBattleEffect& w = *m_pWork;
    for (int j = 0; j < e.m_byStarts; ++j) {
        // Starts of one firing get consecutive indices: base 2 with three starts gives 2, 3 and 4.
        // The index picks the target in the per-target places.
        const BYTE byIndex = static_cast<BYTE>(byBase + j);
        if (e.m_byWhat == 0) {
            D3DXVECTOR3 pos = m_vPos;
            BYTE byFlags = m_byFlags & PWF_WORLD;
            SBtObjWork* pTarget = nullptr;
            SEffectObjView v;
            // Places 2, 3 and 5 sit on a target object, with 3 leaving out its centre offset and 5
            // asking for target 255. Those are world coordinates, hence the world flag. Other
            // places pass this particle's flag on.
            switch (e.m_byPlace) {
            case 1: pos = D3DXVECTOR3(0, 0, 0); break;
            case 2:
            case 3:
            case 5:
                pTarget = ObjectOf(w.GetTarget(e.m_byPlace == 5 ? 255 : byIndex));
                GetEffectObjView(pTarget, &v);
                pos = v.vPos + (e.m_byPlace == 3 ? D3DXVECTOR3(0, 0, 0) : v.vCentre);
                byFlags |= PWF_WORLD;
                break;
            case 7: pos = GetPosition(); break;
            default: break;
            }
            w.SpawnPart(w.m_pSource, pos, this, e.m_byNumber, byIndex, pTarget ? pTarget : w.m_pAttach, nullptr,
                        byFlags);
            continue;
        }
        // A number beyond the table is treated like an empty entry, and the start is skipped.
        SEffectData* pSub = e.m_byNumber < EFFECT_SUB_EFFECTS ? w.m_pData->m_pSubEffect[e.m_byNumber] : nullptr;
        if (!pSub)
            continue;
        SBtObjWork* pAttach = w.m_pAttach;
        D3DXVECTOR3 offset, rot(0, 0, 0), scale(1, 1, 1);
        BYTE byTurn = 0;
        BYTE bySpawn = byIndex;
        bool bRotScale = true;
        D3DXVECTOR3 mode0;
        // This particle's position as a world point: turned by the work's rotation and moved to
        // the work, without its scale.
        D3DXVec3TransformCoord(&mode0, &m_vPos, &w.m_matRot);
        mode0 += w.m_vPos;
        SEffectObjView v;
        switch (e.m_byPlace) {
        case 0:
            offset = mode0;
            bRotScale = false;
            break;
        case 2:
        case 3:
        case 5:
            // Inside the switch, continue goes on with the next start of the loop.
            if (!w.m_pSource)
                continue;
            pAttach = ObjectOf(w.GetTarget(e.m_byPlace == 5 ? 255 : byIndex));
            GetEffectObjView(pAttach, &v);
            offset = v.vCentre;
            if (e.m_byPlace == 3)
                offset.y = 0;
            byTurn = 1;
            break;
        case 4: {
            pAttach = ObjectOf(w.GetTarget(byIndex));
            if (!pAttach)
                continue;
            GetEffectObjView(pAttach, &v);
            offset = mode0;
            const D3DXVECTOR3 to = v.vPos + v.vCentre;
            // Turns the child effect from this particle's point toward the target's centre.
            rot.x = GetAngleToPoint(&mode0, &to);
            break;
        }
        case 6: offset = GetPosition(); break;
        default:
            offset = w.m_vPos;
            bySpawn = 0;
            break;
        }
        // When the work has no free child slot, this start is dropped.
        CBattleEffect** ppChild = w.FindEmptyChildEffectWork();
        if (!ppChild)
            continue;
        PutEffect(ppChild, w.m_pSource, pAttach, &offset, nullptr, nullptr, bRotScale ? &rot : nullptr,
                  bRotScale ? &scale : nullptr, nullptr, pSub, &w, bySpawn, byTurn, 0);
    }
}

void SParticleWork::Stop()
{
    // Makes a second call harmless: the spawner's beam count must drop once per beam. The steps
    // below need the part and spawner, so these are cleared last.
    if (!m_byFlags)
        return;
    if (m_pPart && m_pPart->m_byKind == EFK_BEAM && m_pSpawner)
        --m_pSpawner->m_sBeamCount;
    // The buffer may have passed to another particle, whose trail must not be cut off.
    if (m_pTrail && m_pTrail->m_pOwner == this)
        m_pTrail->Free();
    m_pTrail = nullptr;
    m_byPending = 0;
    m_byFinishRequest = 1;
    m_pPart = nullptr;
    m_byFlags = 0;
    m_pSpawner = nullptr;
    m_pEvents = nullptr;
    m_pWork = nullptr;
    m_pTarget = nullptr;
}

// Detaches the trail from its texture slot but keeps the buffer and its ownership, so
// RebuildTrailTexture can attach the slot again.
void SParticleWork::ReleaseTrailTexture()
{
    if (m_pTrail && m_pTrail->m_pOwner == this)
        m_pTrail->Clear();
}

void SParticleWork::RebuildTrailTexture()
{
    // Also covers a stopped particle, whose part and work are null.
    if (!m_pTrail || m_pTrail->m_pOwner != this || !m_pPart || !m_pWork || !m_pWork->m_pData)
        return;
    m_pTrail->SetTexture(m_pPart->HasTexture() ? &m_pWork->m_pData->m_pTexture[m_pPart->m_byTexture] : nullptr);
}
