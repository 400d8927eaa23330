// Key-frame sampling, cross-fades, texture-coordinate animation and the
// update of a model's frame tree.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/frame_timer.h"
#include "core/math_util.h"
#include "render/obj_file.h"

namespace {

// Longer tracks look keys up by binary search instead of a table, so a
// file's last key time cannot demand an arbitrarily large table.
constexpr DWORD kMaxLookupEntries = 1u << 16;
// Resampling makes one key per tick; spans beyond this keep their keys.
constexpr DWORD kMaxResampleTicks = 1u << 20;
// Columns or rows of a cell animation beyond this are taken as damage.
constexpr float kMaxCellGrid = 65536.0f;

// The animation time as an unsigned tick: negative times count as after
// every key.
DWORD TickOf(float t)
{
    // NaN fails both comparisons and becomes tick 0, while either infinity becomes the largest
    // tick.
    if (!std::isfinite(t))
        return t < 0 ? 0xFFFFFFFFu : (t > 0 ? 0xFFFFFFFFu : 0);
    const double d = std::trunc(static_cast<double>(t));
    if (d >= 4294967295.0)
        return 0xFFFFFFFFu;
    if (d <= -2147483648.0)
        return 0x80000000u;
    // Going through int64_t makes a negative time wrap instead of being an undefined conversion:
    // -1 becomes 0xFFFFFFFF, while -0.5 has already been truncated to 0.
    return static_cast<DWORD>(static_cast<int64_t>(d));
}

// Slot i stores the first key at or after the end of its time range, or the last key if there is
// none. With a step of 20 and keys at 0, 10 and 50, slot 0 holds index 2. Keys must be in
// ascending time order. An over-long track leaves the table empty, which FindKeys takes as the
// sign to search instead.
template <typename TKey>
void BuildLookup(const std::vector<TKey>& keys, std::vector<DWORD>& table)
{
    table.clear();
    if (keys.empty())
        return;
    const DWORD dwLast = keys.back().dwTime;
    const DWORD dwLen = dwLast / ANIM_LOOKUP_STEP + 1;
    if (dwLen > kMaxLookupEntries)
        return;
    table.resize(dwLen);
    for (DWORD i = 0; i < dwLen; ++i) {
        const DWORD dwAt = ANIM_LOOKUP_STEP * (i + 1);
        DWORD k = 0;
        while (k + 1 < keys.size() && keys[k].dwTime < dwAt)
            ++k;
        table[i] = k;
    }
}

// Index j of the key at or before e and the blend g towards key j + 1; the
// second result false means key j alone.
template <typename TKey>
bool FindKeys(const std::vector<TKey>& keys, const std::vector<DWORD>& table, float t, size_t* pj, float* pg)
{
    // The caller must pass at least one key. Whenever the result is false, *pg is left unset.
    const DWORD e = TickOf(t);
    if (e <= keys.front().dwTime) {
        *pj = 0;
        return false;
    }
    // Wrapped negative ticks normally end up here, on the last key.
    if (e >= keys.back().dwTime) {
        *pj = keys.size() - 1;
        return false;
    }
    size_t n;
    if (!table.empty()) {
        // The factor 0.05 means 20 ticks per slot, so it has to agree with ANIM_LOOKUP_STEP. A
        // slot that is too early would start the search before the wanted key, and the walk below
        // only goes backwards.
        const size_t i = std::min<size_t>(static_cast<size_t>(t * 0.05f), table.size() - 1);
        n = table[i] + 1;
    } else {
        n = std::upper_bound(keys.begin(), keys.end(), e,
                             [](DWORD v, const TKey& k) { return v < k.dwTime; }) -
            keys.begin();
    }
    // Both searches start at or after the wanted key. With keys at 0, 10 and 50 and t = 15, the
    // table gives j = 2; 50 is past 15, so j steps back to 1.
    ptrdiff_t j = static_cast<ptrdiff_t>(std::min(n, keys.size())) - 1;
    while (j > 0 && keys[j].dwTime > e)
        --j;
    if (j < 0)
        j = 0;
    if (static_cast<size_t>(j) + 1 >= keys.size()) {
        *pj = keys.size() - 1;
        return false;
    }
    // The key pair is picked by whole tick, but the blend uses the full t, so motion stays smooth
    // between ticks: 15.5 between keys 10 and 50 gives 5.5 / 40 = 0.1375. Keys with equal times
    // give 0 rather than a division by zero.
    const DWORD t0 = keys[j].dwTime, t1 = keys[j + 1].dwTime;
    *pj = static_cast<size_t>(j);
    *pg = t1 == t0 ? 0.0f : (t - static_cast<float>(t0)) / static_cast<float>(t1 - t0);
    return true;
}

// Blends linearly between the two keys. A track without keys yields vDefault, which lets callers
// pass 0 for positions and 1 for scales.
template <typename TKey>
D3DXVECTOR3 SampleVec(const std::vector<TKey>& keys, const std::vector<DWORD>& table, float t,
                      const D3DXVECTOR3& vDefault)
{
    if (keys.empty())
        return vDefault;
    size_t j;
    float g;
    if (!FindKeys(keys, table, t, &j, &g))
        return keys[j].v;
    return keys[j].v + (keys[j + 1].v - keys[j].v) * g;
}

D3DXQUATERNION SampleRot(const std::vector<SRotKey>& keys, const std::vector<DWORD>& table, float t)
{
    if (keys.empty())
        return D3DXQUATERNION(0, 0, 0, 1);
    size_t j;
    float g;
    if (!FindKeys(keys, table, t, &j, &g))
        return keys[j].q;
    D3DXQUATERNION q;
    D3DXQuaternionSlerp(&q, &keys[j].q, &keys[j + 1].q, g);
    return q;
}

// Replaces the keys with one per tick, both ends included: keys at 10 and 13 become four. The
// table must match the keys passed in, and it no longer matches them afterwards, so the caller has
// to rebuild it.
template <typename TKey>
void Resample(std::vector<TKey>& keys, const std::vector<DWORD>& table, TKey (*pfnAt)(const std::vector<TKey>&, const std::vector<DWORD>&, DWORD))
{
    if (keys.size() < 2)
        return;
    const DWORD first = keys.front().dwTime, last = keys.back().dwTime;
    // The first test keeps the unsigned subtraction from wrapping when the keys are out of order.
    if (last < first || last - first >= kMaxResampleTicks)
        return;
    // The new keys are collected apart because pfnAt still reads the old ones for each tick.
    std::vector<TKey> out;
    out.reserve(last - first + 1);
    for (DWORD tick = first; tick <= last; ++tick)
        out.push_back(pfnAt(keys, table, tick));
    keys.swap(out);
}

SPosKey PosAt(const std::vector<SPosKey>& k, const std::vector<DWORD>& tb, DWORD tick)
{
    return {tick, SampleVec(k, tb, static_cast<float>(tick), D3DXVECTOR3(0, 0, 0))};
}
SScaleKey ScaleAt(const std::vector<SScaleKey>& k, const std::vector<DWORD>& tb, DWORD tick)
{
    return {tick, SampleVec(k, tb, static_cast<float>(tick), D3DXVECTOR3(1, 1, 1))};
}
SRotKey RotAt(const std::vector<SRotKey>& k, const std::vector<DWORD>& tb, DWORD tick)
{
    return {tick, SampleRot(k, tb, static_cast<float>(tick))};
}

// Keeps the sign: 1.25 gives 0.25 and -1.25 gives -0.25.
float Frac(float x) { return x - std::trunc(x); }

} // namespace

SAnimTrack::SAnimTrack() { D3DXMatrixIdentity(&matRot); }

// Call this after the keys are filled in or changed, since sampling relies on the tables and the
// flag set here.
void SAnimTrack::Prepare(bool bResample)
{
    // dwTimes holds first and last time in pairs: position, rotation, then scale. An empty list
    // gives 0 and 0.
    auto span = [&](const auto& keys, int i) {
        dwTimes[i * 2] = keys.empty() ? 0 : keys.front().dwTime;
        dwTimes[i * 2 + 1] = keys.empty() ? 0 : keys.back().dwTime;
    };
    span(posKeys, 0);
    span(rotKeys, 1);
    span(scaleKeys, 2);
    // Bit 1 makes the tree updates sample this track instead of using the frame's matLocal.
    if (!posKeys.empty() || !rotKeys.empty() || !scaleKeys.empty())
        byFlags |= 1;
    if (bResample) {
        BuildLookup(posKeys, posLookup);
        BuildLookup(rotKeys, rotLookup);
        BuildLookup(scaleKeys, scaleLookup);
        Resample(posKeys, posLookup, PosAt);
        Resample(rotKeys, rotLookup, RotAt);
        Resample(scaleKeys, scaleLookup, ScaleAt);
        byFlags |= 2;
    }
    // Resampling changes the key indices, so tables built from the old keys would point at the
    // wrong ones.
    BuildLookup(posKeys, posLookup);
    BuildLookup(rotKeys, rotLookup);
    BuildLookup(scaleKeys, scaleLookup);
}

// Freezes the last sampled pose as the start of a fade lasting d, in the same unit as the dt given
// to Sample. A d of 0 switches at once.
void SAnimTrack::BeginBlend(float d)
{
    fBlendFactor = 0;
    fBlendElapsed = 0;
    fBlendDuration = d;
    vBlendPos = vLastPos;
    qBlendRot = qLastRot;
    vBlendScale = vLastScale;
}

// Each call moves a running fade on by dt, so sampling a track twice in one frame would speed the
// fade up.
void SAnimTrack::Sample(float t, float dt, D3DXMATRIX* pOut)
{
    if (fBlendDuration != 0) {
        fBlendElapsed += dt;
        fBlendFactor = fBlendElapsed / fBlendDuration;
        // Clearing all three values ends the fade, and the pose below is then used unblended. With
        // a duration of 10 and dt of 4 the factor goes 0.4, 0.8, then 1.2, which ends it.
        if (fBlendFactor >= 1.0f)
            fBlendDuration = fBlendElapsed = fBlendFactor = 0;
    }
    D3DXVECTOR3 pos = SampleVec(posKeys, posLookup, t, D3DXVECTOR3(0, 0, 0));
    D3DXQUATERNION rot = SampleRot(rotKeys, rotLookup, t);
    D3DXVECTOR3 scale = SampleVec(scaleKeys, scaleLookup, t, D3DXVECTOR3(1, 1, 1));
    if (fBlendFactor != 0) {
        pos = vBlendPos + (pos - vBlendPos) * fBlendFactor;
        scale = vBlendScale + (scale - vBlendScale) * fBlendFactor;
        D3DXQUATERNION q;
        D3DXQuaternionSlerp(&q, &qBlendRot, &rot, fBlendFactor);
        rot = q;
    }
    // The blended pose is what gets stored, so a fade begun during another one starts from the
    // pose last produced, without a jump.
    vLastPos = pos;
    qLastRot = rot;
    vLastScale = scale;
    D3DXMATRIX s, tr;
    D3DXMatrixRotationQuaternion(&matRot, &rot);
    D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
    D3DXMatrixTranslation(&tr, pos.x, pos.y, pos.z);
    // D3DX uses row vectors, so this scales first, then rotates, then translates. matRot stays
    // free of scale for the rotation chain in UpdateTree.
    D3DXMatrixMultiply(pOut, &s, &matRot);
    D3DXMatrixMultiply(pOut, pOut, &tr);
}

// dwClock counts up in modes 1 and 3 but counts down in mode 2. Likewise dwE is the cell period in
// mode 2 and the height of the swing in mode 3.
void UpdateUVSlot(SObjTexSlot& s, float dt)
{
    switch (s.byUvAnim) {
    case 1: {
        s.dwClock = TickOf(static_cast<float>(s.dwClock) + dt);
        const float t = static_cast<float>(s.dwClock) * 0.1f;
        // The offset is derived from the total clock, not added up, so rounding does not build up.
        // Clock 25 with fA 0.5 gives 2.5 * 0.5 = 1.25, stored as 0.25.
        s.matUv._31 = Frac(t * s.fA);
        s.matUv._32 = Frac(t * s.fB);
        break;
    }
    case 2: {
        if (s.dwE == 0)
            break;
        // A negative dt must not reach TickOf, where it could turn into a huge step.
        const DWORD dwStep = dt > 0 ? TickOf(dt) : 0;
        if (s.dwClock > dwStep) {
            s.dwClock -= dwStep;
            break;
        }
        // At most one cell is advanced per call, however large the step was.
        s.dwClock = s.dwE;
        // The grid comes from the file: anything but a whole count of at
        // least one cell (NaN included) leaves the coordinates alone.
        if (!(s.fA >= 1.0f && s.fA <= kMaxCellGrid && s.fB >= 1.0f && s.fB <= kMaxCellGrid))
            break;
        const int nCols = static_cast<int>(s.fA);
        const float du = 1.0f / s.fA, dv = 1.0f / s.fB;
        // Cells run along a row, then down. In a 4 by 2 grid, 0.75 + 0.25 wraps to column 0 of row
        // 1, which is cell 4.
        s.matUv._31 += du;
        if (s.matUv._31 >= 1.0f) {
            s.matUv._31 = 0;
            s.matUv._32 += dv;
        }
        // The offsets start as the file's: a cell number that is no number
        // or beyond the last cell ends the run like one past the last.
        const double dCell = std::trunc(static_cast<double>(s.matUv._32 / dv)) * nCols +
                             std::trunc(static_cast<double>(s.matUv._31 / du));
        if (!(dCell <= s.byLastCell)) {
            const int nTo = (s.dwDrawFlags & OBJ_DRAW_CELL_LOOP) ? s.byLoopCell : s.byLastCell;
            s.matUv._31 = static_cast<float>(nTo % nCols) / s.fA;
            s.matUv._32 = static_cast<float>(nTo / nCols) / s.fB;
            // Mode 4 has no case here, so the slot stays on its last cell.
            if (!(s.dwDrawFlags & OBJ_DRAW_CELL_LOOP))
                s.byUvAnim = 4;
        }
        break;
    }
    case 3: {
        s.dwClock = TickOf(static_cast<float>(s.dwClock) + dt);
        const float t = static_cast<float>(s.dwClock) * 0.1f;
        s.matUv._31 = Frac(t * s.fA);
        const float f = Frac(Frac(t * s.fB) + s.fD);
        const float sn = std::sin(f * D3DX_PI);
        s.matUv._32 = sn * static_cast<float>(s.dwE) * 0.00390625f;
        // Alpha follows the sine up to the middle of the cycle, then falls faster: a sine of 0.6
        // gives 0.6 - 0.4 * 0.5 = 0.4. Both forms give 1 at the middle, so there is no step, and
        // the clamp below removes negative results.
        float a = std::fabs(f) <= 0.5f ? sn : std::fabs(sn) - (1.0f - std::fabs(sn)) * 0.5f;
        s.mtrl.Diffuse.a = std::max(a, 0.0f);
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------

namespace {

void UpdateTree(SObjFrame* f, const D3DXMATRIX* pParent, const D3DXMATRIX* pChain, float fTime, float dt)
{
    // Must come first, before matCombined is overwritten with this frame's matrix.
    f->matPrevious = f->matCombined;
    D3DXMATRIX local;
    if (f->track.byFlags & 1) {
        f->track.Sample(fTime, dt, &local);
    } else {
        local = f->matLocal;
        // An unkeyed frame adds nothing to the rotation chain, even if matLocal itself contains a
        // rotation.
        D3DXMatrixIdentity(&f->track.matRot);
    }
    D3DXMatrixMultiply(&f->matCombined, &local, pParent);
    D3DXMatrixInverse(&f->matInverse, nullptr, &f->matCombined);
    D3DXMatrixMultiply(&f->matRotChain, &f->track.matRot, pChain);
    // Children read this frame's matCombined and matRotChain through pointers, so both must be
    // finished by now.
    for (auto& c : f->children)
        UpdateTree(c.get(), &f->matCombined, &f->matRotChain, fTime, dt);
    // Subtracting the transformed origin from the transformed z axis point cancels the
    // translation, leaving the direction whose x and z parts give the facing.
    D3DXVECTOR3 o(0, 0, 0), z(0, 0, 1), wo, wz;
    D3DXVec3TransformCoord(&wo, &o, &f->matCombined);
    D3DXVec3TransformCoord(&wz, &z, &f->matCombined);
    f->fFacing = GetAngleDeg(wz.z - wo.z, wz.x - wo.x);
}

} // namespace

void ResetXFrameAnime(SObjFrame* pFrame, float fTime)
{
    if (!pFrame)
        return;
    SAnimTrack& t = pFrame->track;
    // Fades are cancelled before sampling so that the stored last pose is the plain one at fTime,
    // ready for a later BeginBlend. The matrix itself is discarded, and combined matrices are not
    // touched.
    t.fBlendFactor = t.fBlendElapsed = t.fBlendDuration = 0;
    if (t.byFlags & 1) {
        D3DXMATRIX m;
        t.Sample(fTime, 0.0f, &m);
    }
    for (auto& c : pFrame->children)
        ResetXFrameAnime(c.get(), fTime);
}

void CObjFile::Update(const D3DXMATRIX* pParent, float fTime)
{
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    UpdateAt(pParent, &id, fTime);
}

void CObjFile::UpdateAt(const D3DXMATRIX* pParent, const D3DXMATRIX* pChain, float fTime)
{
    // fTime picks the keys, while the frame delta only drives the fades.
    UpdateTree(&m_Root, pParent, pChain, fTime, g_FrameTimer.m_fFrameDelta);
}

// Refreshes matCombined and matInverse for one subtree. Unlike UpdateTree it leaves matPrevious,
// matRotChain and fFacing as they were, though sampling still advances fades.
void CObjFile::UpdateFrame(SObjFrame* f, const D3DXMATRIX* pParent, float fTime)
{
    D3DXMATRIX local;
    if (f->track.byFlags & 1)
        f->track.Sample(fTime, g_FrameTimer.m_fFrameDelta, &local);
    else
        local = f->matLocal;
    D3DXMatrixMultiply(&f->matCombined, &local, pParent);
    D3DXMatrixInverse(&f->matInverse, nullptr, &f->matCombined);
    for (auto& c : f->children)
        UpdateFrame(c.get(), &f->matCombined, fTime);
}

void CObjFile::UpdateUVAnim(float fElapsed)
{
    // An explicit stack replaces recursion; visiting order does not matter because slots do not
    // depend on parent frames.
    std::vector<SObjFrame*> stack{&m_Root};
    while (!stack.empty()) {
        SObjFrame* f = stack.back();
        stack.pop_back();
        for (auto& m : f->materials) {
            UpdateUVSlot(m->slot[0], fElapsed);
            UpdateUVSlot(m->slot[1], fElapsed);
        }
        for (auto& c : f->children)
            stack.push_back(c.get());
    }
}
