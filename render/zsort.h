// Z-sort renderer: translucent triangles transformed, lit and fogged on the
// processor when queued, then sorted far to near and drawn in batches of
// equal texture and blend mode once per frame. Also the visible-mesh list.
#pragma once

#include "d3d8.h"
#include "d3dx8math.h"
#include "core/hook_table.h"

constexpr DWORD ZSORT_MAX_TRIANGLES = 8192;
constexpr DWORD ZSORT_MAX_INDICES = ZSORT_MAX_TRIANGLES * 3;
constexpr DWORD ZSORT_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
constexpr DWORD ZSORT_VERTEX_SIZE = 40;
constexpr float ZSORT_KEY_SCALE = 299400.0f;

struct SZSortVertex {
    float x, y, z, rhw;
    DWORD dwDiffuse;
    DWORD dwSpecular; // alpha: fog factor
    float u0, v0, u1, v1;
};
static_assert(sizeof(SZSortVertex) == ZSORT_VERTEX_SIZE);

// The translucent mesh vertex (position, normal, colours, one uv).
struct SZSortSource {
    D3DXVECTOR3 pos;
    D3DXVECTOR3 normal;
    DWORD dwDiffuse;
    DWORD dwSpecular;
    float u, v;
};
static_assert(sizeof(SZSortSource) == 40);

struct SZSortRecord {
    IDirect3DTexture8* pTexture;
    DWORD dwFVF;
    WORD wZero;
    WORD wSequence;
    WORD wFlags;
    BYTE byType;
    BYTE byPrimCount;
    BYTE byVertexCount;
    DWORD dwSlot;
};

// Scene state the renderer reads from the camera, the field lighting, fog
// and the blend-mode code. Unset entries give the defaults named.
struct SZSortHooks {
    VRN_HOOK_TABLE(SZSortHooks);
    // World to screen (view x projection x viewport). Unset: identity.
    VRN_HOOK("field camera", pfnGetScreenMatrix, const D3DXMATRIX*());
    // Scene colour r, g, b, a. Unset: 1, 1, 1, 1.
    VRN_HOOK("field scene colour", pfnGetSceneColor, void(float* pColor));
    // Active fog start and end; false when there is none (factor 1).
    VRN_HOOK("field", pfnGetFogRange, bool(float* pfStart, float* pfEnd));
    // Spot light centre and radius; false when spot mode is off.
    VRN_HOOK("field frame", pfnGetSpotLight, bool(D3DXVECTOR3* pCentre, float* pfRadius));
    // Field brightness factor. Unset: 1.
    VRN_HOOK("field scene colour", pfnGetBrightness, float());
    VRN_HOOK("render", pfnSetBlendMode, void(DWORD dwFlags, bool bFog));
    VRN_HOOK("render", pfnSetAlphaRef, void(DWORD dwFlags, float fAlpha));
    VRN_HOOK("field", pfnIsGrayAccessoryOn, bool(int nWho));
    // Game clock in ms (for the second texture pair).
    VRN_HOOK("field", pfnGetClockMs, DWORD());
    // Meshes of the current map model and of every placed object's model
    // (the visible-mesh list's capacity). Unset: 0.
    VRN_HOOK("field", pfnCountSceneMeshes, int());
};
extern SZSortHooks g_ZSortHooks;

class ZSortBase {
public:
    virtual ~ZSortBase() = default;
};

class ZSortRenderer : public ZSortBase {
public:
    ZSortRenderer();
    ~ZSortRenderer() override;
    bool Init();
    void Release();
    void SetClipBounds(int nWidth, int nHeight);
    bool LockVertices();
    void UnlockVertices();
    // One triangle (list, 1 primitive, 3 vertices); false when the queue is
    // full or the call cannot be queued. nSequence -1 takes the next number.
    bool AddPrimitive(IDirect3DTexture8* pTexture, WORD wUnused, const D3DXMATRIX* pWorld, const void* pVertices,
                      D3DPRIMITIVETYPE Type, UINT nPrimCount, UINT nVertexCount, const void* pUnused,
                      DWORD dwFlags, int nSequence);
    void Flush();
    // Takes the next sequence number (one per submitted subset).
    DWORD NextSequence() { return m_dwSequence++; }

    DWORD GetCount() const { return m_dwCount; }
    const DWORD* GetKeys() const { return m_dwKeys; }
    const SZSortRecord& GetRecord(DWORD i) const { return m_Records[i]; }
    const SZSortVertex* GetLockedVertices() const { return m_pVerts; }

    float m_fDepthLimit = 1000.0f;
    float m_fMinX = 0, m_fMaxX = 0, m_fMinY = 0, m_fMaxY = 0;

private:
    DWORD m_dwCount = 0;
    DWORD m_dwSequence = 1;
    DWORD m_dwKeys[ZSORT_MAX_TRIANGLES];
    SZSortRecord m_Records[ZSORT_MAX_TRIANGLES];
    IDirect3DVertexBuffer8* m_pVB = nullptr;
    IDirect3DIndexBuffer8* m_pIB = nullptr;
    SZSortVertex* m_pVerts = nullptr;
    WORD* m_pIndices = nullptr;
};

extern ZSortRenderer g_ZSortRenderer;

// The visible-mesh list: meshes of the map and its objects that pass the
// view-cone test, collected once per frame and drawn together.
struct SObjMesh;
struct SObjFrame;
int AllocMeshList();
void ClearMeshList();
void ResetMeshList();
void AddMeshToList(SObjMesh* pMesh);
void AddModelToMeshList(SObjFrame* pFrame);
void DrawMeshList();
int GetMeshListCount();
SObjMesh* GetMeshListEntry(int i);

// Sorts queued keys (depth above, queue slot below, slots in queue order)
// ascending; same result as std::sort on them.
void SortZKeys(DWORD* pKeys, DWORD dwCount, DWORD* pScratch);
