/*
 * Computes the map's lighting per vertex and writes it into the vertex colours of the models.
 * BurnMapLight walks the map model and the placed objects, brings each vertex into world space and
 * hands it with its base colours to CalcLightAtVertex, which adds up the lights in g_MapLights
 * under the settings of g_SceneLight. The base colours are only read, so a later run does not add
 * to an earlier one. The scene's light direction is separate: it can turn over time and is read
 * through hooks, as is the ambient level.
 */
#include "field/map_light.h"

#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "field/field_record.h"
#include "field/map_object.h"
#include "render/blend_mode.h"
#include "render/zsort.h"

SSceneLight g_SceneLight;
SLightTurn g_LightTurn;
SMapLight g_MapLights[MAP_LIGHT_MAX];
WORD g_wMapLightCount;

namespace {

// Program-start slots: white, full intensity, no range.
struct SLightSlotsInit {
    SLightSlotsInit()
    {
        for (SMapLight& l : g_MapLights) {
            std::memset(&l, 0, sizeof(l));
            l.byReserved = l.byRed = l.byGreen = l.byBlue = 255;
            l.fIntensity = 1.0f;
        }
    }
} s_LightSlotsInit;

// NaN (from a light or colour value read from a map file) packs as 0.
float Clamp255(float v) { return !(v > 0.0f) ? 0.0f : (v > 255.0f ? 255.0f : v); }

// Keeps only the alpha byte of dwAlpha and cuts off fractions: 300, 127.9 and -5 with alpha
// 0xFF000000 give 0xFFFF7F00.
DWORD PackRgb(DWORD dwAlpha, const float* c)
{
    return (dwAlpha & 0xFF000000) | (static_cast<DWORD>(Clamp255(c[0])) << 16) |
           (static_cast<DWORD>(Clamp255(c[1])) << 8) | static_cast<DWORD>(Clamp255(c[2]));
}

// In linear mode a range of 100 gives 0.75 at distance 25 and nothing beyond 100. Otherwise the
// range is the numerator over the squared distance: 100 gives 0.25 at distance 20 and is capped at
// 1 from distance 10 inwards. Intensity is applied after the cap and may exceed it.
float LightFalloff(const SMapLight& l, float fDist)
{
    float f;
    if (g_SceneLight.dwMode & SCENE_LIGHT_LINEAR) {
        f = (l.fRange == 0.0f || fDist > l.fRange) ? 0.0f : 1.0f - fDist / l.fRange;
    } else {
        f = fDist == 0.0f ? l.fRange : l.fRange / (fDist * fDist);
        if (f > 1.0f)
            f = 1.0f;
    }
    return f * l.fIntensity;
}

// (1 + cos) / 2 of the angle between the normal and the way to the light;
// a vertex at the light or without a normal takes the light fully.
float NormalWeight(const D3DXVECTOR3& n, const D3DXVECTOR3& d)
{
    const float fLen = D3DXVec3Length(&n) * D3DXVec3Length(&d);
    // Written as a negation so that a NaN length is caught too.
    if (!(fLen > 0.0f) || !std::isfinite(fLen))
        return 1.0f;
    float c = D3DXVec3Dot(&n, &d) / fLen;
    // Rounding can push the cosine slightly past 1. A light at right angles still counts half, and
    // only one straight behind the normal counts nothing.
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    return (1.0f + c) * 0.5f;
}

} // namespace

void ResetSceneLight()
{
    std::memset(&g_SceneLight, 0, sizeof(g_SceneLight));
    g_SceneLight.fColor[0] = g_SceneLight.fColor[1] = g_SceneLight.fColor[2] = 1.0f;
    g_SceneLight.fReserved16 = 1.0f;
    g_SceneLight.fOverflow = 1.0f;
    g_SceneLight.dir.vDir = D3DXVECTOR3(-0.5f, -1.1f, 0.5f);
    g_SceneLight.dir.byAmbient = 128;
    g_wMapLightCount = 0;
    std::memset(g_MapLights, 0, sizeof(g_MapLights));
}

void SetLightColor(float r, float g, float b)
{
    g_SceneLight.fColor[0] = r;
    g_SceneLight.fColor[1] = g;
    g_SceneLight.fColor[2] = b;
}

void SetLightDirection(const D3DXVECTOR3& vDir, BYTE byAmbient, DWORD dwMs)
{
    SLightDirection rec = {};
    rec.vDir = vDir;
    for (float& f : rec.fReserved)
        f = 1.0f;
    rec.byAmbient = byAmbient;
    // Applying a zero time at once also keeps it out of the division in UpdateLightDirection.
    if (dwMs == 0) {
        g_SceneLight.dir = rec;
        return;
    }
    // A timed turn moves the direction only; the ambient level waits in
    // the target record.
    g_LightTurn.fElapsed = 0.0f;
    // Starting from the present direction lets a turn begun during another go on without a jump.
    g_LightTurn.start = g_SceneLight.dir;
    g_LightTurn.target = rec;
    g_LightTurn.dwRunning |= 1;
    g_LightTurn.fDuration = static_cast<float>(dwMs);
}

void UpdateLightDirection(float fDt)
{
    if (!(g_LightTurn.dwRunning & 1))
        return;
    // fDt has to be in milliseconds like the duration: 500 of 2000 gives t = 0.25.
    g_LightTurn.fElapsed += fDt;
    float t = g_LightTurn.fElapsed / g_LightTurn.fDuration;
    if (t > 1.0f) {
        t = 1.0f;
        g_LightTurn.dwRunning &= ~1u;
    }
    const D3DXVECTOR3& a = g_LightTurn.start.vDir;
    const D3DXVECTOR3& b = g_LightTurn.target.vDir;
    // The blend is a straight line between the two vectors, and the result is not normalised.
    g_SceneLight.dir.vDir = a + (b - a) * t;
}

namespace {

// Calls f for one light or, with MAP_LIGHT_ALL, for each light in use. An index outside the count
// is ignored, and the array size is checked as well, in case the count is larger.
template <typename F> void ForLights(BYTE byLight, F f)
{
    if (byLight == MAP_LIGHT_ALL) {
        for (int i = 0; i < g_wMapLightCount && i < MAP_LIGHT_MAX; ++i)
            f(g_MapLights[i]);
    } else if (byLight < g_wMapLightCount && byLight < MAP_LIGHT_MAX) {
        f(g_MapLights[byLight]);
    }
}

} // namespace

void SetMapLightFlags(BYTE byLight, WORD wBits)
{
    ForLights(byLight, [&](SMapLight& l) { l.wFlags |= wBits; });
}

void ClearMapLightFlags(BYTE byLight, WORD wBits)
{
    ForLights(byLight, [&](SMapLight& l) { l.wFlags &= static_cast<WORD>(~wBits); });
}

// Both colours are read as the base and overwritten with the lit result. Diffuse keeps its alpha,
// specular gets 255.
void CalcLightAtVertex(const D3DXVECTOR3& vPos, const D3DXVECTOR3* pNormal, DWORD* pdwDiffuse, DWORD* pdwSpecular)
{
    float a[3], b[3];
    for (int c = 0; c < 3; ++c) {
        // Shifts of 16, 8 and 0 pick red, green and blue.
        const int nShift = 16 - 8 * c;
        a[c] = static_cast<float>((*pdwDiffuse >> nShift) & 0xFF) * g_SceneLight.fColor[c];
        b[c] = static_cast<float>((*pdwSpecular >> nShift) & 0xFF) * g_SceneLight.fColor[c];
    }
    // Without lights the products are only packed (clamped, so that a
    // light colour above 1.0 cannot carry into the next channel).
    const int nCount = g_wMapLightCount < MAP_LIGHT_MAX ? g_wMapLightCount : MAP_LIGHT_MAX;
    // Lights that are switched off count here too, so the overflow step below can run without any
    // light having been added.
    if (nCount > 0) {
        for (int i = 0; i < nCount; ++i) {
            const SMapLight& l = g_MapLights[i];
            if (l.wFlags & MAP_LIGHT_OFF)
                continue;
            const D3DXVECTOR3 d = l.vPos - vPos;
            float f = LightFalloff(l, D3DXVec3Length(&d));
            if ((l.wFlags & MAP_LIGHT_BY_NORMAL) && pNormal)
                f *= NormalWeight(*pNormal, d);
            a[0] += l.byRed * f;
            a[1] += l.byGreen * f;
            a[2] += l.byBlue * f;
        }
        for (int c = 0; c < 3; ++c) {
            // Has to come before diffuse is cut to 255. With fOverflow at 1 a diffuse value of 300
            // adds 45 to specular, while 200 takes 55 away; PackRgb stops the result at 0.
            b[c] += (a[c] - 255.0f) * g_SceneLight.fOverflow;
            if (a[c] > 255.0f)
                a[c] = 255.0f;
        }
    }
    *pdwDiffuse = PackRgb(*pdwDiffuse, a);
    *pdwSpecular = PackRgb(0xFF000000, b);
}

void CalcLightAtPoint(float x, float y, float z, DWORD* pdwDiffuse, DWORD* pdwSpecular)
{
    // Without a normal, lights marked MAP_LIGHT_BY_NORMAL are not weighted by angle.
    CalcLightAtVertex(D3DXVECTOR3(x, y, z), nullptr, pdwDiffuse, pdwSpecular);
}

namespace {

D3DXVECTOR3 LoadVec(const BYTE* p)
{
    D3DXVECTOR3 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The vertex blended by its two bones as they are posed now; a vertex
// whose bones are unknown stays where the frame puts it.
D3DXVECTOR3 SkinnedPosition(const SObjMesh& m, const SObjSubset& s, const BYTE* pv, const D3DXMATRIX& frame)
{
    const D3DXVECTOR3 v = LoadVec(pv);
    float w;
    // The first weight follows the position at byte 12 and the two palette bytes sit at 16 and 17.
    // The second weight is the remainder, so 0.7 leaves 0.3.
    std::memcpy(&w, pv + 12, 4);
    D3DXVECTOR3 out(0, 0, 0);
    const float fWeights[2] = {w, 1.0f - w};
    for (int k = 0; k < 2; ++k) {
        const BYTE byPal = pv[16 + k];
        const int id = byPal < OBJ_PALETTE_MAX ? s.nBoneId[byPal] : -1;
        D3DXVECTOR3 p;
        if (id < 0 || static_cast<DWORD>(id) >= m.dwBoneCount || static_cast<size_t>(id) >= m.boneMatrices.size() ||
            !m.boneMatrices[id]) {
            D3DXVec3TransformCoord(&p, &v, &frame);
        } else {
            D3DXMATRIX b;
            // The bone's offset is applied first, then its present pose.
            D3DXMatrixMultiply(&b, &m.boneOffsets[id], m.boneMatrices[id]);
            D3DXVec3TransformCoord(&p, &v, &b);
        }
        out += p * fWeights[k];
    }
    return out;
}

void BakeMesh(SObjMesh& m, const std::vector<std::pair<DWORD, DWORD>>& base, size_t nBase, const D3DXMATRIX& world)
{
    const bool bSkinned = m.dwFVF == OBJ_FVF_SKINNED;
    // Skinned vertices carry a weight and palette bytes after the position, which moves the normal
    // and both colours 8 bytes back.
    const DWORD dwColorAt = bSkinned ? 32 : 24;
    const DWORD dwNormalAt = bSkinned ? 20 : 12;
    BYTE* p = nullptr;
    if (!m.pVB || FAILED(m.pVB->Lock(0, 0, &p, D3DLOCK_NOSYSLOCK)) || !p)
        return;
    size_t n = nBase;
    for (const SObjSubset& s : m.subsets) {
        const bool bSkip = s.pMaterial && (s.pMaterial->slot[0].dwDrawFlags & BAKE_SKIP_SUBSET);
        const bool bNoSpec = s.pMaterial && (s.pMaterial->slot[0].dwDrawFlags & BAKE_NO_SPECULAR);
        // n also advances over skipped vertices; otherwise the subsets after them would take the
        // wrong base colours.
        for (DWORD v = s.dwVertexStart; v < s.dwVertexStart + s.dwVertexCount; ++v, ++n) {
            if (bSkip || v >= m.dwVertexCount || n >= base.size())
                continue;
            BYTE* pv = p + size_t{v} * m.dwVertexSize;
            D3DXVECTOR3 w;
            if (bSkinned) {
                w = SkinnedPosition(m, s, pv, world);
            } else {
                const D3DXVECTOR3 v0 = LoadVec(pv);
                D3DXVec3TransformCoord(&w, &v0, &world);
            }
            const D3DXVECTOR3 vNormal = LoadVec(pv + dwNormalAt);
            DWORD dwDiffuse = base[n].first, dwSpecular = base[n].second;
            CalcLightAtVertex(w, &vNormal, &dwDiffuse, &dwSpecular);
            if (bNoSpec)
                dwSpecular = 0;
            std::memcpy(pv + dwColorAt, &dwDiffuse, 4);
            std::memcpy(pv + dwColorAt + 4, &dwSpecular, 4);
        }
    }
    m.pVB->Unlock();
}

// Adds up the subsets just as BakeMesh walks them, so the next mesh finds its offset even if this
// one could not be locked.
size_t CountBaseColors(const SObjMesh& m)
{
    size_t n = 0;
    for (const SObjSubset& s : m.subsets)
        n += s.dwVertexCount;
    return n;
}

} // namespace

void BakeLightsIntoModel(SObjFrame* pFrame, const std::vector<std::pair<DWORD, DWORD>>& base, size_t* pnBase,
                         const D3DXMATRIX& parent)
{
    D3DXMATRIX combined;
    D3DXMatrixMultiply(&combined, &pFrame->matLocal, &parent);
    // The base colours follow the file's order: a frame's meshes, then its
    // children; every mesh keeps its own offset into them.
    for (auto& pMesh : pFrame->meshes) {
        BakeMesh(*pMesh, base, *pnBase, combined);
        *pnBase += CountBaseColors(*pMesh);
    }
    for (auto& pChild : pFrame->children)
        BakeLightsIntoModel(pChild.get(), base, pnBase, combined);
}

namespace {

void BakeModel(CObjFile* pModel, const D3DXMATRIX& m)
{
    // Each model has its own list of base colours, so the offset starts at 0.
    size_t n = 0;
    BakeLightsIntoModel(&pModel->m_Root, pModel->m_VertexColors, &n, m);
}

} // namespace

void BurnMapLight()
{
    DebugTrace("BurnmapLight\n");
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    if (g_pMapModel)
        BakeModel(g_pMapModel, id);
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        const SMapObject& o = g_MapObjects[i];
        if (!o.pModel || (o.dwFlags & MOBJ_NO_BAKE))
            continue;
        // The stored rotation is taken as radians here, as the lighting of
        // existing maps was made with it.
        D3DXMATRIX r, t, m;
        D3DXMatrixRotationYawPitchRoll(&r, o.vRot.x, o.vRot.y, o.vRot.z);
        D3DXMatrixTranslation(&t, o.vPos.x, o.vPos.y, o.vPos.z);
        // Rotation comes first, so the object turns about its own origin before it is moved into
        // place.
        D3DXMatrixMultiply(&m, &r, &t);
        BakeModel(o.pModel, m);
    }
    // Greying has to follow the baking, which would write coloured light over it.
    if (FieldRecord().m_dwFlags2 & GAME_FLAG_B_MONO_WORLD)
        MakeMapColorsGrey();
    DebugPrintf("BurnMapLight() Success!\n");
}

// Unlike the baking, this takes in objects marked MOBJ_NO_BAKE too.
void MakeMapColorsGrey()
{
    if (g_pMapModel)
        g_pMapModel->MakeVertexColorsGrey();
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i)
        if (g_MapObjects[i].pModel)
            g_MapObjects[i].pModel->MakeVertexColorsGrey();
}

namespace {

int AmbientLevel() { return g_SceneLight.dir.byAmbient; }

void LightVector(D3DXVECTOR3* p) { *p = g_SceneLight.dir.vDir; }

// A model placed by several objects counts once for each of them.
int CountSceneMeshes()
{
    int n = g_pMapModel ? g_pMapModel->m_nMeshTotal : 0;
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i)
        if (g_MapObjects[i].pModel)
            n += g_MapObjects[i].pModel->m_nMeshTotal;
    return n;
}

} // namespace

// The hooks read the globals when they are called, so they can be installed before a map is
// loaded.
void InstallMapLightHooks()
{
    g_DrawHooks.pfnGetAmbientLevel = AmbientLevel;
    g_ModelHooks.pfnGetLightVector = LightVector;
    g_ZSortHooks.pfnCountSceneMeshes = CountSceneMeshes;
}
