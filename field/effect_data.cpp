// Field-by-field readers of effect records and map effect lists.
#include "field/effect_data.h"

#include <algorithm>
#include <cstring>

#include "core/debug_log.h"

namespace {

// Byte offsets in an effect record. The asserts below tie them to the sizes: parts start at 100
// and take 16 * 1012 bytes, which ends at 16292, where the events begin. Bytes 64 to 79 and 19364
// to 19371 are skipped.
constexpr size_t OFS_TEX_NAMES = 0;
constexpr size_t OFS_NAME = 80;
constexpr size_t OFS_FLAGS = 96;
constexpr size_t OFS_CULL = 98;
constexpr size_t OFS_PARTS = 100;
constexpr size_t OFS_EVENTS = 16292;
constexpr size_t OFS_SUB_NAMES = 19372;
constexpr size_t EVENT_TABLE_SIZE = EFFECT_EVENT_SIZE * EFFECT_EVENTS;

static_assert(OFS_PARTS + EFFECT_PARTS * EFFECT_PART_SIZE == OFS_EVENTS);
static_assert(OFS_EVENTS + EFFECT_PARTS * EVENT_TABLE_SIZE == 19364);
static_assert(OFS_SUB_NAMES + EFFECT_SUB_EFFECTS * EFFECT_NAME_SIZE + 4 == EFFECT_FILE_SIZE);
static_assert(EFFECT_NAME_BUFFER >= EFFECT_NAME_SIZE + 5);

// Builds the value from single bytes, so neither the alignment of p nor the machine's byte order
// matters.
uint16_t U16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float F32(const BYTE* p)
{
    const uint32_t u = U32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
void F32s(float* pOut, const BYTE* p, int n)
{
    for (int i = 0; i < n; ++i)
        pOut[i] = F32(p + 4 * i);
}

// Reads all four keys whatever the count says, then the count byte that follows them at 4 * 36 =
// 144. The clamp lets later loops run to m_byCount without leaving m_Key: a stored 9 becomes 4.
void ReadChannel(SEffectChannel& c, const BYTE* p)
{
    for (int k = 0; k < EFFECT_KEYS; ++k) {
        const BYTE* q = p + k * EFFECT_KEY_SIZE;
        c.m_Key[k].m_byFlags = q[0];
        c.m_Key[k].m_dwTime = U32(q + 4);
        F32s(c.m_Key[k].m_fMin, q + 12, 3);
        F32s(c.m_Key[k].m_fMax, q + 24, 3);
    }
    c.m_byCount = std::min<BYTE>(p[EFFECT_KEYS * EFFECT_KEY_SIZE], EFFECT_KEYS);
}

void ReadColorChannel(SEffectColorChannel& c, const BYTE* p)
{
    for (int k = 0; k < EFFECT_KEYS; ++k) {
        const BYTE* q = p + k * EFFECT_COLOR_KEY_SIZE;
        c.m_Key[k].m_dwTime = U32(q + 4);
        c.m_Key[k].m_wRandTime = U16(q + 8);
        std::memcpy(c.m_Key[k].m_byColor, q + 12, 4);
    }
    c.m_byCount = std::min<BYTE>(p[EFFECT_KEYS * EFFECT_COLOR_KEY_SIZE], EFFECT_KEYS);
}

void ReadPart(SEffectPart& r, const BYTE* p)
{
    // Starts from defaults so that nothing of an earlier record stays, including m_pModel, which
    // is not read from the bytes.
    r = SEffectPart();
    CopyEffectName(r.m_szMesh, p + 17, EFFECT_NAME_SIZE);
    r.m_byTexture = p[33];
    F32s(r.m_fShape, p + 36, 6);
    F32s(r.m_fTexRect, p + 60, 4);
    r.m_byOrder = p[76];
    r.m_wDrawFlags = U16(p + 78);
    r.m_byEnable = p[84];
    // The 3-D sound bit belongs to the loader, which sets it from the sound's definition.
    r.m_dwFlags = U32(p + 88) & ~EFP_SOUND_3D;
    r.m_byKind = p[92];
    r.m_fLife = F32(p + 96);
    r.m_fTrailLife = F32(p + 104);
    F32s(r.m_fRotation, p + 108, 3);
    F32s(r.m_fWobble, p + 120, 3);
    for (int i = 0; i < 3; ++i)
        r.m_wWobblePhase[i] = U16(p + 132 + 2 * i);
    F32s(r.m_fWobblePeriodMin, p + 140, 3);
    F32s(r.m_fWobblePeriodMax, p + 152, 3);
    r.m_dwTimerStart = U32(p + 164);
    r.m_dwDrawMode = U32(p + 168);
    r.m_dwTimerEnd = U32(p + 172);
    r.m_fBrightness = F32(p + 176);
    r.m_fSpeedMin = F32(p + 196);
    r.m_fSpeedMax = F32(p + 200);
    r.m_fGravity = F32(p + 204);
    r.m_fFadeBias = F32(p + 208);
    r.m_byMotion = p[212];
    r.m_fBounce = F32(p + 216);
    r.m_fRadius = F32(p + 220);
    F32s(r.m_fShake, p + 240, 3);
    r.m_wSound = U16(p + 252);
    r.m_byList = p[254];
    r.m_wFlags2 = U16(p + 256);
    ReadChannel(r.m_Pos, p + 260);
    ReadChannel(r.m_Rot, p + 408);
    ReadChannel(r.m_Scale, p + 556);
    ReadChannel(r.m_Orbit, p + 704);
    ReadColorChannel(r.m_Color1, p + 852);
    ReadColorChannel(r.m_Color2, p + 920);
    r.m_wTexMode = U16(p + 988);
    F32s(r.m_fTexStep, p + 992, 2);
    r.m_dwFrameTime = U32(p + 1000);
    r.m_byLastFrame = p[1008];
    r.m_byWrapFrame = p[1009];
}

void ReadEvent(SEffectEvent& e, const BYTE* p)
{
    e.m_byWhat = p[0];
    e.m_byNumber = p[1];
    e.m_byLimit = p[2];
    e.m_byStarts = p[3];
    e.m_fStart = F32(p + 4);
    e.m_fInterval = F32(p + 8);
    e.m_fRandInterval = F32(p + 12);
    e.m_byTrigger = p[16];
    e.m_byPlace = p[17];
    e.m_fTimerStart = F32(p + 20);
    // The limit depends on what the event names: number 2 is valid for a part (below 16) but not
    // for a sub-effect (below 2).
    e.m_bValid = e.m_byNumber < (e.m_byWhat == 0 ? EFFECT_PARTS : EFFECT_SUB_EFFECTS);
}

} // namespace

// A field filled to its last byte has no zero in it, so the length test comes before the read and
// the terminator then goes to pszOut[n]. Bytes after the terminator keep their old content.
void CopyEffectName(char* pszOut, const BYTE* pField, size_t n)
{
    size_t len = 0;
    while (len < n && pField[len] != 0)
        ++len;
    std::memcpy(pszOut, pField, len);
    pszOut[len] = 0;
}

// Checks the size once, up front, as the reads below use fixed offsets inside EFFECT_FILE_SIZE; a
// refused image leaves *pOut as it was. Texture, sub-effect and model pointers are set to null,
// not released, so whatever an already loaded record holds has to be let go beforehand.
bool ReadEffectData(const BYTE* pData, size_t nSize, SEffectData* pOut)
{
    if (pData == nullptr || nSize < EFFECT_FILE_SIZE) {
        DebugPrintf("effect data : %u bytes, %u needed\n", unsigned(nSize), unsigned(EFFECT_FILE_SIZE));
        return false;
    }
    SEffectData& d = *pOut;
    for (int i = 0; i < EFFECT_TEXTURES; ++i) {
        CopyEffectName(d.m_szTexture[i], pData + OFS_TEX_NAMES + i * EFFECT_NAME_SIZE, EFFECT_NAME_SIZE);
        d.m_pTexture[i] = nullptr;
    }
    CopyEffectName(d.m_szName, pData + OFS_NAME, EFFECT_NAME_SIZE);
    d.m_wFlags = U16(pData + OFS_FLAGS);
    d.m_byCullRadius = pData[OFS_CULL];
    for (int p = 0; p < EFFECT_PARTS; ++p) {
        ReadPart(d.m_Part[p], pData + OFS_PARTS + p * EFFECT_PART_SIZE);
        // Events are grouped by part, 8 * 24 = 192 bytes for each: event 2 of part 3 lies at 16292
        // + 576 + 48 = 16916.
        for (int e = 0; e < EFFECT_EVENTS; ++e)
            ReadEvent(d.m_Event[p][e], pData + OFS_EVENTS + p * EVENT_TABLE_SIZE + e * EFFECT_EVENT_SIZE);
    }
    for (int i = 0; i < EFFECT_SUB_EFFECTS; ++i) {
        CopyEffectName(d.m_szSubEffect[i], pData + OFS_SUB_NAMES + i * EFFECT_NAME_SIZE, EFFECT_NAME_SIZE);
        d.m_pSubEffect[i] = nullptr;
    }
    return true;
}

int ReadMapEffectList(const BYTE* pData, size_t nSize, SMapEffect* pOut)
{
    if (pData == nullptr || nSize < 4) {
        DebugPrintf("map effect list : %u bytes, no count\n", unsigned(nSize));
        return 0;
    }
    const uint32_t nStored = U32(pData);
    const size_t nPresent = (nSize - 4) / MAP_EFFECT_SIZE;
    // The smallest of three limits is taken while still unsigned, so the cast to int cannot
    // overflow. With 100 stored in 156 bytes, (156 - 4) / 76 = 2 are read.
    const int n = int(std::min<size_t>({nStored, nPresent, size_t(MAP_EFFECT_MAX)}));
    if (size_t(n) < nStored)
        DebugPrintf("map effect list : %u placements stored, %d read\n", unsigned(nStored), n);
    for (int i = 0; i < n; ++i) {
        const BYTE* p = pData + 4 + i * MAP_EFFECT_SIZE;
        SMapEffect& m = pOut[i];
        // Clears m_pWork and m_pData without stopping or freeing anything, so a list in play must
        // be shut down first. Entries from n on are not touched.
        m = SMapEffect();
        CopyEffectName(m.m_szName, p + 8, EFFECT_NAME_SIZE);
        F32s(m.m_fPos, p + 24, 3);
        F32s(m.m_fRot, p + 36, 3);
        F32s(m.m_fScale, p + 48, 3);
        m.m_byFlags = p[60];
    }
    return n;
}
