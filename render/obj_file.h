// 3-D models: a tree of frames with local matrices, key-frame tracks,
// materials and meshes, read from the program's binary model file
// (".x3" loose, "._X3" in archives). On-disk records that hold 32-bit
// pointer slots are read field by field into the in-memory records below.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "d3d8.h"
#include "d3dx8math.h"
#include "core/hook_table.h"

constexpr DWORD OBJ_FVF_STATIC = 0x1D2;   // xyz, normal, diffuse, specular, uv
constexpr DWORD OBJ_FVF_SKINNED = 0x11D8; // xyz, weight, 4 byte indices, normal, diffuse, specular, uv
constexpr DWORD OBJ_VERTEX_SIZE_STATIC = 40;
constexpr DWORD OBJ_VERTEX_SIZE_SKINNED = 48;
constexpr int OBJ_PALETTE_MAX = 24;
constexpr BYTE OBJ_KIND_SKINNED = 2;
constexpr BYTE OBJ_FILE_VERSION = 2;
constexpr WORD OBJ_NO_MATERIAL = 0xFFFF;
constexpr BYTE OBJ_PASS_NEVER = 255;

constexpr size_t OBJ_FILE_HEADER_SIZE = 48;
constexpr size_t OBJ_FRAME_NAME_SIZE = 260;
constexpr size_t OBJ_MESH_NAME_SIZE = 256;
constexpr size_t OBJ_BONE_NAME_SIZE = 256;
constexpr size_t OBJ_MATERIAL_SIZE = 852;
constexpr size_t OBJ_TEX_SLOT_SIZE = 204;
constexpr size_t OBJ_SUBSET_SIZE = 120;
constexpr size_t OBJ_BOUNDS_SIZE = 40;
constexpr size_t OBJ_MAX_FRAME_DEPTH = 64;

// Draw-flag bits of texture slot 0 beyond the blend-mode word.
constexpr DWORD OBJ_DRAW_HIDDEN = 0x1;
constexpr DWORD OBJ_DRAW_CELL_LOOP = 0x200;
constexpr DWORD OBJ_DRAW_PLAIN_LIGHT = 0x1000;
constexpr DWORD OBJ_DRAW_GLOW = 0x40000;
constexpr BYTE OBJ_MATFLAG_PASS_FIXED = 0x1;
constexpr BYTE OBJ_MATFLAG_NO_CLOUD = 0x2;

#pragma pack(push, 1)
struct SObjBounds {
    D3DXVECTOR3 vMin;
    D3DXVECTOR3 vMax;
    D3DXVECTOR3 vCenter;
    float fRadius;
};
static_assert(sizeof(SObjBounds) == 40);

// Collision triangle (octree record layout).
struct SOctTriangle {
    D3DXVECTOR3 v[3];
    D3DXVECTOR3 n;
    D3DXVECTOR3 e[3];
    DWORD dwReserved;
    float d;
    float c[3];
    void Set(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2);

    // Inside all three edge planes.
    bool IsInside(const D3DXVECTOR3& x) const;
    // Where the line through a and b meets the plane.
    D3DXVECTOR3 IntersectLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b) const;
    // The segment crosses the plane (touching counts) inside the triangle.
    bool HitSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) const;
    // As HitSegment, and the crossing is higher than *pBest, which it
    // replaces.
    bool IntersectSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pBest) const;
    // A sphere of radius r at the end of the segment touches the triangle.
    bool HitSphere(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r) const;
    // A sphere moving to p1 touches the triangle: its resting centre is
    // merged into *pContact.
    bool SweepSphere(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float r, D3DXVECTOR3* pContact) const;
    // A move from p0 to p1 that crosses the wall from its front: the slide
    // position (p1 on the plane) goes to *pOut when it lies further from p0
    // than pRecord->y, which then takes that distance.
    bool HitWall(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pRecord, D3DXVECTOR3* pOut) const;
};
// An empty contact point (exactly 0, 0, 0) becomes p, else the mean of both.
void MergeContact(D3DXVECTOR3* pContact, const D3DXVECTOR3& p);
static_assert(sizeof(SOctTriangle) == 104);

struct SPosKey {
    DWORD dwTime;
    D3DXVECTOR3 v;
};
struct SRotKey {
    DWORD dwTime;
    D3DXQUATERNION q;
};
struct SScaleKey {
    DWORD dwTime;
    D3DXVECTOR3 v;
};
static_assert(sizeof(SPosKey) == 16 && sizeof(SRotKey) == 20 && sizeof(SScaleKey) == 16);
#pragma pack(pop)

// Twelve triangles of an axis-aligned box, normals outwards, in the order
// the octree files store them: faces z = min, x = max, z = max, x = min,
// y = max, y = min, two triangles each.
void BuildBoxFaces(const D3DXVECTOR3& vMin, const D3DXVECTOR3& vMax, SOctTriangle* pFaces);

struct SObjTexSlot {
    D3DMATERIAL8 mtrl;
    char szName[16];
    DWORD dwDrawFlags;
    BYTE byLastCell;
    BYTE byLoopCell;
    BYTE byUvAnim;
    BYTE byUnused;
    float fA, fB, fC, fD;
    DWORD dwE;
    DWORD dwClock;
    IDirect3DTexture8* pTexture; // texture-cache reference
    D3DXMATRIX matUv;
    DWORD dwFormat;
    float fGlow;
    BYTE reserved[12];
};

struct SObjMaterial {
    BYTE byKind;
    BYTE byPass;
    BYTE byFlags;
    BYTE byMade;
    SObjTexSlot slot[4];
    BYTE reserved[32];
};

// Reads one 852-byte material record (texture references cleared).
void ReadObjMaterial(const BYTE* p, SObjMaterial* pMat);
// Pass class from slot 0: 255 never drawn, 3, 2, 1 or 0.
BYTE ComputePassClass(const SObjMaterial& mat);

struct SObjSubset {
    DWORD dwFaceStart;
    DWORD dwFaceCount;
    DWORD dwVertexStart;
    DWORD dwVertexCount;
    INT nBoneId[OBJ_PALETTE_MAX];
    WORD wMaterial;
    SObjMaterial* pMaterial;
    DWORD dwSortedStart; // first triangle of this subset in the sorted list
    DWORD dwSortedCount; // its triangles there (0 unless depth-sorted)
};

class CObjFile;
struct SObjFrame;

struct SObjMesh {
    char szName[OBJ_MESH_NAME_SIZE] = {};
    DWORD dwFVF = 0;
    DWORD dwVertexSize = 0;
    std::vector<SObjSubset> subsets;
    DWORD dwVertexCount = 0;
    IDirect3DVertexBuffer8* pVB = nullptr;
    DWORD dwIndexCount = 0;
    IDirect3DIndexBuffer8* pIB = nullptr;
    SObjBounds bounds = {};
    SOctTriangle boundFaces[12] = {};
    std::vector<SOctTriangle> hitFaces;
    std::vector<BYTE> sortedFaces; // 3 x 40-byte vertices per triangle
    std::vector<WORD> indices;     // copy of the index buffer for the sorted list
    DWORD dwInfluences = 0;
    DWORD dwPaletteSize = 0;
    DWORD dwBoneCount = 0;
    std::vector<D3DXMATRIX> boneOffsets;
    std::vector<std::array<char, OBJ_BONE_NAME_SIZE>> boneNames;
    std::vector<const D3DXMATRIX*> boneMatrices;
    bool bCulled = false;
    CObjFile* pModel = nullptr;
    SObjFrame* pFrame = nullptr;
    float color[4] = {1, 1, 1, 1};

    SObjMesh() = default;
    SObjMesh(const SObjMesh&) = delete;
    SObjMesh& operator=(const SObjMesh&) = delete;
    ~SObjMesh();
    bool IsSkinned() const { return dwBoneCount != 0; }
};

constexpr DWORD ANIM_LOOKUP_STEP = 20; // ticks per lookup-table entry

struct SAnimTrack {
    BYTE byFlags = 0; // bit 0 animated, bit 1 one key per tick
    float fBlendFactor = 0;
    float fBlendElapsed = 0;
    float fBlendDuration = 0;
    D3DXVECTOR3 vLastPos = {0, 0, 0};
    D3DXVECTOR3 vBlendPos = {0, 0, 0};
    D3DXVECTOR3 vLastScale = {1, 1, 1};
    D3DXVECTOR3 vBlendScale = {1, 1, 1};
    D3DXQUATERNION qLastRot = {0, 0, 0, 1};
    D3DXQUATERNION qBlendRot = {0, 0, 0, 1};
    D3DXMATRIX matRot;
    // First and last time of position, rotation and scale keys, then two
    // further times kept from the file.
    DWORD dwTimes[8] = {};
    std::vector<SPosKey> posKeys;
    std::vector<SRotKey> rotKeys;
    std::vector<SScaleKey> scaleKeys;
    std::vector<D3DXMATRIX> matKeys;
    // Entry i: the first key at or after 20 x (i + 1) ticks, else the last.
    std::vector<DWORD> posLookup, rotLookup, scaleLookup;

    SAnimTrack();
    // Key times and flags from the keys, optional resampling to one key per
    // tick, lookup tables.
    void Prepare(bool bResample);
    // Starts a cross-fade from the last sampled pose over d ms.
    void BeginBlend(float d);
    // scale x rotation x translation at time t; dt (ms) advances the blend.
    void Sample(float t, float dt, D3DXMATRIX* pOut);
};

// Advances one texture slot's uv animation by dt ms.
void UpdateUVSlot(SObjTexSlot& slot, float dt);

// Restarts the animation of the frame and, recursively, of its children at
// the animation time: any cross-fade is dropped and the last sampled pose
// becomes the pose at that time.
void ResetXFrameAnime(SObjFrame* pFrame, float fTime);

struct SObjFrame {
    char szName[OBJ_FRAME_NAME_SIZE] = {};
    D3DXMATRIX matLocal;
    D3DXMATRIX matCombined;
    D3DXMATRIX matInverse;
    D3DXMATRIX matPrevious;
    D3DXMATRIX matRotChain;
    std::vector<std::unique_ptr<SObjMesh>> meshes;
    std::vector<std::unique_ptr<SObjFrame>> children;
    std::vector<std::unique_ptr<SObjMaterial>> materials;
    SAnimTrack track;
    float fFacing = 0;
    float fFacingBase = 0; // set only when the frame is made

    SObjFrame();
    WORD MeshCount() const { return static_cast<WORD>(meshes.size()); }
    WORD ChildCount() const { return static_cast<WORD>(children.size()); }
    WORD MaterialCount() const { return static_cast<WORD>(materials.size()); }
};

// Switches of the surface effects that decide texture slots and the kind-12
// flag, and the scene values model drawing reads from the camera, the light
// and the field frame. Later subsystems fill them in; unset entries give the
// default named beside them.
struct SModelHooks {
    VRN_HOOK_TABLE(SModelHooks);
    VRN_HOOK("field", pfnIsReflectionOn, bool());
    VRN_HOOK("field", pfnIsMetalOn, bool());
    VRN_HOOK("field", pfnIsSphereEnvOn, bool());

    // View x projection of the camera. Unset: identity.
    VRN_HOOK("field camera", pfnGetViewProj, const D3DXMATRIX*());
    // The camera's view cone: eye, half angle (radians), view direction and
    // its length. Unset or false: nothing is culled.
    VRN_HOOK("field camera", pfnGetViewCone, bool(D3DXVECTOR3* pEye, float* pfHalfAngle, D3DXVECTOR3* pDir, float* pfDirLen));
    // The scene light vector. Unset: (0, -1, 0).
    VRN_HOOK("field lights", pfnGetLightVector, void(D3DXVECTOR3* pLight));
    // The game state's second flag word. Unset: 0.
    VRN_HOOK("field", pfnGetGameFlags2, DWORD());
    // A glowing material was met: the field frame runs its glow pass.
    VRN_HOOK("field frame", pfnSetGlowSources, void());
    // Surface effects by material kind (15 metal, 7 metal with environment,
    // 9 sphere environment, 12 reflection): shader, stages and constants.
    // Unset: the plain shader with the slot-0 texture.
    VRN_HOOK("render surface effects", pfnMetalEffect, void(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld));
    VRN_HOOK("render surface effects", pfnMetalEnvEffect, void(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld));
    VRN_HOOK("render surface effects", pfnSphereEnvEffect, void(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld));
    VRN_HOOK("render surface effects", pfnReflectionEffect, void(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld));
    // The cloud-shadow texture on stage 1. Unset: nothing added.
    VRN_HOOK("render surface effects", pfnSetCloudShadowStage, void());
};
extern SModelHooks g_ModelHooks;
// The surface-effect switches as model code reads them: the hook when set,
// else the device's switches.
bool IsModelReflectionOn();
bool IsModelMetalOn();
bool IsModelSphereEnvOn();

// Texture binding of materials.
// A folder searched first for loose model textures; "" switches it off.
void SetTexturePath(const char* pszFolder);
const char* GetTexturePath();
// While on, materials bind the "mono_" (grey) variants of their textures;
// the map and map-object loaders turn it on around grey maps.
extern bool g_bMonoTexture;
// Binds the material's texture slots (which ones by its kind) from the
// texture cache, the data archives or loose files.
void RebuildTexture(CObjFile* pModel, SObjMaterial* pMat);
// The archive a model image comes from while CObjFile::Create reads it
// (-1: loose files); the loader opens a scope around Create.
int GetModelArchive();
class CModelArchiveScope {
public:
    explicit CModelArchiveScope(int nArchive);
    ~CModelArchiveScope();
    CModelArchiveScope(const CModelArchiveScope&) = delete;
    CModelArchiveScope& operator=(const CModelArchiveScope&) = delete;

private:
    int m_nPrevious;
};

// Point x the frame's combined matrix.
D3DXVECTOR3 TransformByFrame(const SObjFrame* pFrame, const D3DXVECTOR3& v);
// Carries a point with the frame from its previous to its current pose and
// turns the angle by the frame's facing.
D3DXVECTOR3 TransformByFrameLocal(const SObjFrame* pFrame, const D3DXVECTOR3& v, float* pfAngle);
// Divides the sphere radius of IntersectSegment; the actor collision sets
// it to a map object's scale for one test.
extern float g_fCollisionScale;

// Render passes a frame draws models in.
constexpr int RENDER_PASS_OPAQUE = 0;
constexpr int RENDER_PASS_BLENDED = 1;
constexpr int RENDER_PASS_NO_ZTEST = 2;
constexpr int RENDER_PASS_SORTED = 3;
constexpr int RENDER_PASS_CHARACTERS = 4;
constexpr int RENDER_PASS_SILHOUETTE = 5;
constexpr int RENDER_PASS_GLOW = 6;

// Set by the frame functions before they draw models.
extern int g_nRenderPass;
// While on, model drawing and the visible-mesh list make no view test.
extern bool g_bModelNoCull;
// Cloud shadow over plain static materials, and its suppression while the
// encounter transition draws its model.
extern bool g_bMapCloudShadow;
extern bool g_bCloudShadowSuppress;

// Vertex-shader table entries of model drawing.
constexpr int VS_MAP = 3;
constexpr int VS_MAP_SPOT = 4;
constexpr int VS_SKIN = 5;
constexpr int VS_SKIN_SPOT = 6;
constexpr int VS_MAP_SHADOW = 9;
constexpr int VS_SKIN_SHADOW = 10;
// Registers of the model vertex shaders.
constexpr DWORD VSC_SKIN_CONSTANTS = 0;
constexpr DWORD VSC_TRANSFORM = 2;
constexpr DWORD VSC_EXTRA_COLOR = 7;
constexpr DWORD VSC_COLOR = 8;
constexpr DWORD VSC_WORLD = 9;
constexpr DWORD VSC_UV_OFFSET = 17;
constexpr DWORD VSC_LIGHT = 20;
constexpr DWORD VSC_BONES = 24;

class CObjFile {
public:
    CObjFile();
    ~CObjFile();
    CObjFile(const CObjFile&) = delete;
    CObjFile& operator=(const CObjFile&) = delete;

    // Builds the model from a file image; false (with a log line) for an
    // image that does not follow the layout.
    bool Create(IDirect3DDevice8* pDevice, const BYTE* pImage, size_t nSize, const char* pszPath,
                bool bKeepHitFaces);

    // Depth-first from pFrom (root when null), itself first; *pCounter is
    // incremented once per child visited.
    SObjFrame* FindFrame(const char* pszName, int* pCounter = nullptr, SObjFrame* pFrom = nullptr);
    // Frame at a depth-first index (counts down, reached at 0).
    SObjFrame* GetFrame(int* pCounter, SObjFrame* pFrom = nullptr);
    int CountMaterials(const SObjFrame* pFrom = nullptr) const;
    SObjMaterial* GetMaterial(int* pCounter, SObjFrame* pFrom = nullptr);
    DWORD CountVertices() const;
    DWORD CountFaces() const;
    void ReleaseTextures();
    void RebindTextures();
    void SetColor(float r, float g, float b, float a);
    void SetMeshColor(float r, float g, float b, float a);
    void MakeVertexColorsGrey();

    // Frame tree at the animation time: previous, combined, inverse matrices,
    // rotation chain and facing.
    void Update(const D3DXMATRIX* pParent, float fTime);
    void UpdateAt(const D3DXMATRIX* pParent, const D3DXMATRIX* pChain, float fTime);
    // Only local, combined and inverse matrices of the frame and its subtree.
    void UpdateFrame(SObjFrame* pFrame, const D3DXMATRIX* pParent, float fTime);
    // Texture animations of slots 0 and 1 of every material.
    void UpdateUVAnim(float fElapsed);
    // Sorted-triangle lists of the depth-sorted subsets (slot-0 flag 0x80)
    // of every static mesh.
    void BuildZSortFaces();
    // Draws the model in the current render pass; with bCull, meshes whose
    // bounding sphere lies outside the view cone are skipped.
    void Draw(IDirect3DDevice8* pDevice, bool bCull);
    // One mesh with the world matrix (the visible-mesh list draws this way).
    void DrawMesh(SObjMesh* pMesh, const D3DXMATRIX* pWorld);

    // A sphere of radius 0.5 / g_fCollisionScale moved from p0 to p1
    // touches the box of some mesh (in its frame's space).
    bool IntersectSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1);
    // The same against the model's own box placed by the matrix.
    bool IntersectBounds(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXMATRIX* pMatrix);
    // A sphere of radius 0.5 moved along the segment touches a collision
    // triangle; bNearOnly skips meshes centred more than 2.0 from p1.
    bool PickSegment(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, bool bNearOnly);
    // The first frame whose collision triangles the moving sphere touches;
    // with a radius the resting centre replaces *pP1.
    SObjFrame* FindHitFrame(const D3DXVECTOR3& p0, D3DXVECTOR3* pP1, float fRadius);
    // The first frame the segment crosses a collision triangle of: the
    // point in world space (starting at (0, -1000, 0)), and the frame's
    // depth-first index counted into *pCounter.
    SObjFrame* GetSegmentHit(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, D3DXVECTOR3* pOut, int* pCounter);

    SObjFrame m_Root;
    BYTE m_byKind = 0;
    BYTE m_byVersion = 0;
    INT m_nMeshTotal = 0;
    float m_Color[4] = {1, 1, 1, 1};
    float m_ExtraColor[4] = {0, 0, 0, 0};
    float m_fHeader[2] = {0, 0};
    SObjBounds m_Bounds = {};
    SOctTriangle m_BoundFaces[12] = {};
    std::vector<std::pair<DWORD, DWORD>> m_VertexColors;
    bool m_bHasKind12 = false;
    // Archive the model was read from (-1: loose); its textures come from
    // there again when the device is rebuilt.
    int m_nArchive = -1;
    IDirect3DVertexBuffer8* m_pStreamVB = nullptr;
    IDirect3DIndexBuffer8* m_pStreamIB = nullptr;
};
