// The map cache and the loading of a map set from loose files (octrees
// rebuilt from their source meshes when stale) or from the data archives.
#include "field/map_cache.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/path_name.h"
#include "field/field_state.h"
#include "render/device_manager.h"
#include "render/load_xfile.h"

MapCache g_MapCache;
COctree* g_pShadowOctree = nullptr;
COctree* g_pMoveOctree = nullptr;
COctree* g_pScrollOctree = nullptr;
CObjFile* g_pMapModel = nullptr;
CColorMap* g_pMapColorMap = nullptr;

namespace {

constexpr DWORD kMeshOptimise = D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE;

// The pointers do not own what they point at, so they have to be cleared when the entry behind
// them may be freed.
void Unpublish()
{
    g_pShadowOctree = g_pMoveOctree = g_pScrollOctree = nullptr;
    g_pMapModel = nullptr;
    g_pMapColorMap = nullptr;
}

// Ownership stays with the entry. A piece that was not loaded is published as null, and the
// globals do not follow later changes of the entry until this runs again.
void Publish(SMapCacheEntry& e)
{
    g_pMoveOctree = e.m_pMoveOct.get();
    g_pScrollOctree = e.m_pScrollOct.get();
    g_pShadowOctree = e.m_pShadowOct.get();
    g_pMapModel = e.m_pModel.get();
    g_pMapColorMap = e.m_pColorMap.get();
}

bool IsLooseFolder(const char* pszFolder)
{
    for (int n = 20; n <= 33; ++n) {
        char sz[16];
        std::snprintf(sz, sizeof(sz), "map%d\\", n);
        if (strcasecmp(pszFolder, sz) == 0)
            return true;
    }
    return false;
}

// A stored file is used when it exists and no listed source is newer; a
// missing source never makes it stale.
bool IsFresh(int64_t stored, std::initializer_list<int64_t> sources)
{
    if (stored == -1)
        return false;
    // Equal times count as fresh: a stored time of 100 passes with sources 100 and -1, but not
    // with 101.
    for (int64_t t : sources)
        if (t != -1 && t > stored)
            return false;
    return true;
}

// Runs read(buffer) on a buffer of nLimit bytes and answers the bytes it
// reports, copied out: the buffer is not filled first, so its untouched
// part never becomes resident, and it is given back at once. Empty when
// nothing was read.
template <class FRead> std::vector<BYTE> ReadWhole(size_t nLimit, FRead read)
{
    // std::make_unique would zero the whole buffer and so touch all of it. With nothrow a failed
    // allocation ends in the empty answer instead of an exception.
    std::unique_ptr<BYTE[]> raw(new (std::nothrow) BYTE[nLimit]);
    if (!raw)
        return {};
    const long long n = read(raw.get());
    // Zero and negative counts both mean that nothing was read. The read must not report more than
    // nLimit, because the copy takes its count as it stands.
    if (n <= 0)
        return {};
    return std::vector<BYTE>(raw.get(), raw.get() + n);
}

// Loads the stored tree of a loose file into *ppTree; false (nothing kept)
// when it is too large, unreadable or not a tree.
bool LoadStoredOctree(const std::string& path, std::unique_ptr<COctree>* ppTree)
{
    std::vector<BYTE> buf = ReadWhole(MAP_OCTREE_FILE_LIMIT, [&](BYTE* p) {
        return static_cast<long long>(LoadFile(p, path.c_str(), MAP_OCTREE_FILE_LIMIT));
    });
    if (buf.empty()) {
        DebugPrintf("[%s] : cannot be read whole; built again\n", path.c_str());
        return false;
    }
    auto tree = std::make_unique<COctree>();
    // Loading works from the buffer alone, so no faces and no path are given. The caller's pointer
    // is replaced only after this succeeded.
    if (!tree->Create(nullptr, 0, buf, OCT_MODE_LOAD, nullptr)) {
        DebugPrintf("[%s] : not an octree; built again\n", path.c_str());
        return false;
    }
    *ppTree = std::move(tree);
    return true;
}

// Builds a tree from a position-only mesh and saves it to the path.
std::unique_ptr<COctree> BuildOctree(ID3DXMesh* pMesh, int nMode, const std::string& path)
{
    std::vector<SMapFace> faces = GenerateFace(pMesh);
    auto tree = std::make_unique<COctree>();
    std::vector<BYTE> written;
    if (!tree->Create(faces.data(), faces.size(), written, nMode, path.c_str()))
        return nullptr;
    return tree;
}

// The entry name is the path's stem with pszExt appended, so the stem m01 and "._CT" ask for
// "m01._CT". pszLoader serves only the log lines. On failure *ppTree keeps what it had, and unlike
// the loose loaders there is no building from meshes.
bool LoadArchiveOctree(const char* pszMapPath, int nArchive, const char* pszExt, const char* pszLoader,
                       std::unique_ptr<COctree>* ppTree)
{
    const std::string name = PathStem(pszMapPath) + pszExt;
    std::vector<BYTE> buf = ReadWhole(MAP_OCTREE_ENTRY_LIMIT, [&](BYTE* p) {
        return static_cast<long long>(LoadDataNameBZ(p, nArchive, name.c_str(), MAP_OCTREE_ENTRY_LIMIT));
    });
    auto tree = std::make_unique<COctree>();
    if (buf.empty() || !tree->Create(nullptr, 0, buf, OCT_MODE_LOAD, nullptr)) {
        DebugPrintf("%s [%s] : Failed!.\n", pszLoader, name.c_str());
        return false;
    }
    *ppTree = std::move(tree);
    DebugPrintf("%s [%s] : success\n", pszLoader, name.c_str());
    return true;
}

// Loads the ".x" and optimises it in place with the adjacency it came with.
ComPtr<ID3DXMesh> LoadOptimisedMesh(const char* pszPath, bool* pbOptimised)
{
    ID3DXMesh* pRaw = nullptr;
    ID3DXBuffer* pAdjRaw = nullptr;
    // A success code without a mesh counts as a failure too. The adjacency buffer may exist by
    // then and no ComPtr holds it yet, so it is released by hand.
    if (FAILED(D3DXLoadMeshFromX(pszPath, D3DXMESH_SYSTEMMEM, g_pd3dDevice, &pAdjRaw, nullptr, nullptr, &pRaw)) ||
        !pRaw) {
        if (pAdjRaw)
            pAdjRaw->Release();
        return nullptr;
    }
    ComPtr<ID3DXMesh> mesh(pRaw);
    ComPtr<ID3DXBuffer> adj(pAdjRaw);
    *pbOptimised = SUCCEEDED(mesh->OptimizeInplace(
        kMeshOptimise, adj ? static_cast<const DWORD*>(adj->GetBufferPointer()) : nullptr, nullptr, nullptr, nullptr));
    // A mesh that could not be optimised is still returned. *pbOptimised is written only when the
    // load worked, so callers set it to false beforehand.
    return mesh;
}

// Makes a system-memory copy whose vertices hold the position alone, 12 bytes each, as builder
// input for GenerateFace. The 32-bit option is carried over because 16-bit indices cannot address
// the vertices of a large mesh. Null when the copy fails.
ComPtr<ID3DXMesh> ClonePositions(ID3DXMesh* pMesh)
{
    ID3DXMesh* pClone = nullptr;
    if (FAILED(pMesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM | (pMesh->GetOptions() & D3DXMESH_32BIT), D3DFVF_XYZ,
                                   g_pd3dDevice, &pClone)))
        return nullptr;
    return ComPtr<ID3DXMesh>(pClone);
}

// The log lines for one LoadCollisionMesh call, which let the move and shadow meshes share its
// code and still be told apart in the log. They are filled by position, so the order of the fields
// matters.
struct SCollisionMeshLines {
    const char* pszNotFound;
    const char* pszLoadError;
    const char* pszOptimiseError;
    const char* pszCloneError;
};

// The move and shadow meshes: the file's positions, or a copy of the draw
// mesh's when the file cannot be loaded. True in every case.
void LoadCollisionMesh(const char* pszPath, SMapCacheEntry& e, ComPtr<ID3DXMesh>* pOut,
                       const SCollisionMeshLines& lines)
{
    // A missing file is only logged here; the load that follows fails and leads to the draw mesh.
    if (GetFileTimeByName(pszPath) == -1)
        DebugPrintf("%s", lines.pszNotFound);
    bool bOptimised = false;
    ComPtr<ID3DXMesh> temp = LoadOptimisedMesh(pszPath, &bOptimised);
    // The draw mesh is there only if it was loaded beforehand, as LoadMoveOct does. LoadShadowOct
    // does not load it, so in that case the output stays null and no tree is built.
    if (!temp) {
        DebugPrintf("%s", lines.pszLoadError);
        if (e.m_pDrawMesh)
            *pOut = ClonePositions(e.m_pDrawMesh.get());
        return;
    }
    if (!bOptimised)
        DebugPrintf("%s", lines.pszOptimiseError);
    *pOut = ClonePositions(temp.get());
    if (!*pOut)
        DebugPrintf("%s", lines.pszCloneError);
}

} // namespace

// The published globals are not touched, so whoever frees the current entry has to call Unpublish
// or Publish as well.
void SMapCacheEntry::FreeSet()
{
    m_pMoveOct.reset();
    m_pScrollOct.reset();
    m_pShadowOct.reset();
    m_pModel.reset();
    m_pColorMap.reset();
    m_pDrawMesh.reset();
    m_pMoveMesh.reset();
    m_pScrollMesh.reset();
    m_pShadowMesh.reset();
}

// ---------------------------------------------------------------------------
// Entries

int FindMapCache(const char* pszName)
{
    // The key is the file name without its folder, compared without regard to case, so "M01.X"
    // finds "m01.x". Files of the same name in two folders would share one entry.
    for (int i = 0; i < g_MapCache.m_nCount; ++i)
        if (strcasecmp(g_MapCache.m_Entries[i].m_szName, pszName) == 0)
            return i;
    return -1;
}

// Gives the index of an entry to load into: the first one whose flags are clear, otherwise the one
// touched longest ago, which is emptied first. The caller has to set the in-use flag and the name.
int SelectMapCacheEntry()
{
    for (int i = 0; i < g_MapCache.m_nCount; ++i)
        if (g_MapCache.m_Entries[i].m_dwFlags == 0)
            return i;
    // The lowest age is the oldest use, as a touch sets the age to 100. Ages 97, 100, 98, 99 pick
    // entry 0; on a tie the lower index wins.
    int nPick = 0;
    for (int i = 1; i < g_MapCache.m_nCount; ++i)
        if (g_MapCache.m_Entries[i].m_dwAge < g_MapCache.m_Entries[nPick].m_dwAge)
            nPick = i;
    SMapCacheEntry& e = g_MapCache.m_Entries[nPick];
    e.m_dwFlags = 0;
    // The old set goes before the new one is loaded, so the two never take up memory together.
    e.FreeSet();
    return nPick;
}

// Makes the entry the most recent one and keeps the order of the others. From ages 97, 98, 99, 100
// a touch of entry 1 gives 97, 100, 98, 99: only the entries above its old age of 98 move down.
void TouchMapCache(int nIndex)
{
    SMapCacheEntry* es = g_MapCache.m_Entries;
    const DWORD a = es[nIndex].m_dwAge;
    es[nIndex].m_dwAge = 0;
    // Raising the ages below the old one cancels the general decrement that follows, so those
    // entries end up unchanged and no two used entries get the same age.
    for (int i = 0; i < g_MapCache.m_nCount; ++i)
        if (es[i].m_dwAge < a)
            ++es[i].m_dwAge;
    for (int i = 0; i < g_MapCache.m_nCount; ++i)
        if (es[i].m_dwAge > 0)
            --es[i].m_dwAge;
    es[nIndex].m_dwAge = 100;
}

// The flags and ages stay as they were. The name "None" makes the next FindMapCache miss, so that
// an emptied entry is not taken for a loaded map.
void ReleaseMapCache()
{
    for (SMapCacheEntry& e : g_MapCache.m_Entries) {
        e.FreeSet();
        std::snprintf(e.m_szName, sizeof(e.m_szName), "None");
    }
    Unpublish();
}

// The models stay in the cache without their textures; InitGeometry binds them again when it finds
// the map there.
void ReleaseMapCacheTextures()
{
    for (SMapCacheEntry& e : g_MapCache.m_Entries)
        if (e.m_pModel)
            e.m_pModel->ReleaseTextures();
}

// ---------------------------------------------------------------------------
// Making a map current

bool LoadMapGeometry(const char* pszFolder, const char* pszFile)
{
    // This covers the cached map about to be reused as well, which gets its textures back through
    // RebindTextures.
    ReleaseMapCacheTextures();
    return InitGeometryMono(pszFolder, pszFile);
}

bool InitGeometryMono(const char* pszFolder, const char* pszFile)
{
    if (!(FieldGameFlagsB() & GAME_FLAG_B_MONO_TEXTURE))
        return InitGeometry(pszFolder, pszFile);
    // The switch is on only during this call, so textures loaded afterwards are not affected by
    // it. A cached map is covered too, as its textures are bound again inside InitGeometry.
    g_bMonoTexture = true;
    const bool bOk = InitGeometry(pszFolder, pszFile);
    g_bMonoTexture = false;
    return bOk;
}

// Looks the map up by file name. A hit renews the entry's age, rebinds the textures and publishes
// it; a miss takes over an entry, loads the enabled pieces into it and publishes what came of
// them. An entry whose model failed keeps its name, so asking again is a hit that answers false
// without another load.
bool InitGeometry(const char* pszFolder, const char* pszFile)
{
    MapCache& c = g_MapCache;
    // This comes first because SelectMapCacheEntry may free the very set the globals point at. It
    // also means that they stay null after a name that is too long.
    Unpublish();
    DebugPrintf("-------------------- InitGeometry ------------------\n");
    DebugConsolePrintf("-- Init Geometry --------------");
    DebugConsolePrintf("%s", pszFile);
    // The name is the cache key; one that does not fit would match the
    // wrong map.
    if (std::strlen(pszFile) >= MAP_NAME_SIZE) {
        DebugPrintf("InitGeometry : map name too long [%.64s...]\n", pszFile);
        return false;
    }
    const std::string mapPath = std::string(g_szDataDir) + "map\\x-file\\" + pszFolder + pszFile;
    const int nHit = FindMapCache(pszFile);
    if (nHit >= 0) {
        c.m_nCurrent = nHit;
        TouchMapCache(nHit);
        SMapCacheEntry& e = c.Current();
        e.m_dwFlags |= MAP_CACHE_IN_USE;
        if (e.m_pModel)
            e.m_pModel->RebindTextures();
        Publish(e);
        DebugPrintf("MapCache find[%d:%s]\n", nHit, mapPath.c_str());
        return e.m_pModel != nullptr;
    }
    // The loaders write through Current(), so the entry has to be chosen before any of them runs.
    c.m_nCurrent = SelectMapCacheEntry();
    TouchMapCache(c.m_nCurrent);
    SMapCacheEntry& e = c.Current();
    e.m_dwFlags |= MAP_CACHE_IN_USE;
    std::snprintf(e.m_szName, sizeof(e.m_szName), "%s", pszFile);
    DebugPrintf("Use MapCache[%d:%s]\n", c.m_nCurrent, mapPath.c_str());

    const char* p = mapPath.c_str();
    // The loaders' answers are not needed here: a tree that fails is published as null, and the
    // model alone decides the result.
    if (IsLooseFolder(pszFolder) || !g_bUseArchive) {
        c.LoadDivideMap(p, -1);
        if (c.m_bLoadMoveOct)
            c.LoadMoveOct(p);
        if (c.m_bLoadShadowOct)
            c.LoadShadowOct(p);
        if (c.m_bLoadScrollOct)
            c.LoadScrollOct(p);
        c.LoadMapColorMap(p);
    } else {
        c.LoadDivideMap(p, MAP_ARCHIVE_MODEL);
        if (c.m_bLoadMoveOct)
            c.LoadMoveOctLB(p);
        if (c.m_bLoadShadowOct)
            c.LoadShadowOctLB(p);
        if (c.m_bLoadScrollOct)
            c.LoadScrollOctLB(p);
        // A colour map missing from the archive is published as null, while the loose branch keeps
        // the object whatever LoadColorMap answers.
        if (!c.LoadMapColorMapLB(p))
            e.m_pColorMap.reset();
    }
    Publish(e);
    return e.m_pModel != nullptr;
}

// ---------------------------------------------------------------------------
// Loaders

bool MapCache::LoadDivideMap(const char* pszPath, int nArchive)
{
    CObjFile* pModel = nullptr;
    // An archive number of -1 is what the loose branch passes.
    const bool bOk = LoadXFile(pszPath, &pModel, true, false, false, short(nArchive));
    Current().m_pModel.reset(bOk ? pModel : nullptr);
    if (bOk)
        DebugPrintf("LoadDivideMap[%s] Lib[%d] : success\n", pszPath, nArchive);
    else
        DebugPrintf("LoadDivideMap[%s] Lib[%d]: failed\n", pszPath, nArchive);
    return bOk;
}

// Uses the stored tree if it is fresh and readable, otherwise builds and saves a new one. For
// m01.x the files are m01.oct and m01_move.x.
bool MapCache::LoadMoveOct(const char* pszMapPath)
{
    SMapCacheEntry& e = Current();
    const std::string base = PathWithoutExtension(pszMapPath);
    const std::string oct = base + ".oct", src = base + "_move.x";
    if (IsFresh(GetFileTimeByName(oct.c_str()), {GetFileTimeByName(pszMapPath), GetFileTimeByName(src.c_str())}) &&
        LoadStoredOctree(oct, &e.m_pMoveOct)) {
        DebugPrintf("LoadMoveOct[%s] : success\n", oct.c_str());
        return true;
    }
    // The draw mesh has to come first, since LoadMoveMesh copies its positions when the _move.x
    // file cannot be loaded. Without it nothing is built, even if that file exists.
    if (!LoadDrawMesh(pszMapPath))
        return false;
    DebugPrintf("LoadDrawMapMesh OK\n");
    LoadMoveMesh(src.c_str());
    DebugPrintf("LoadMoveMesh OK\n");
    bool bOk = false;
    if (e.m_pMoveMesh) {
        e.m_pMoveOct = BuildOctree(e.m_pMoveMesh.get(), OCT_MODE_BUILD, oct);
        bOk = e.m_pMoveOct != nullptr;
        if (bOk)
            DebugPrintf("GenerateMoveOct[%s] : success\n", oct.c_str());
    }
    // Both meshes were only input for the builder and are dropped whether or not the build worked.
    e.m_pMoveMesh.reset();
    e.m_pDrawMesh.reset();
    return bOk;
}

// Works like LoadMoveOct, but builds in single mode and without a draw mesh. The plain ".x" is a
// source of its own only when the map path has another extension; otherwise it is the same file
// checked twice.
bool MapCache::LoadShadowOct(const char* pszMapPath)
{
    SMapCacheEntry& e = Current();
    const std::string base = PathWithoutExtension(pszMapPath);
    const std::string shd = base + ".shd", src = base + "_shd.x", plain = base + ".x";
    const int64_t srcTime = GetFileTimeByName(src.c_str());
    if (IsFresh(GetFileTimeByName(shd.c_str()),
                {GetFileTimeByName(pszMapPath), GetFileTimeByName(plain.c_str()), srcTime}) &&
        LoadStoredOctree(shd, &e.m_pShadowOct)) {
        DebugPrintf("LoadShadowOct[%s] : success\n", shd.c_str());
        return true;
    }
    // The _shd.x file is preferred when it exists; if not, the map file itself casts the shadow.
    const char* pszSource = srcTime != -1 ? src.c_str() : pszMapPath;
    LoadShadowMapMesh(pszSource);
    DebugPrintf("LoadShadowMapMesh[%s] success!\n", pszSource);
    bool bOk = false;
    if (e.m_pShadowMesh) {
        e.m_pShadowOct = BuildOctree(e.m_pShadowMesh.get(), OCT_MODE_BUILD_SINGLE, shd);
        bOk = e.m_pShadowOct != nullptr;
        if (bOk)
            DebugPrintf("GenerateShadowOct[%s] : success\n", shd.c_str());
    }
    e.m_pShadowMesh.reset();
    e.m_pDrawMesh.reset();
    return bOk;
}

// Only the _scr.x file counts for freshness, not the map. Where it is missing, a stored .scl is
// still used, and without either the map has no scroll tree.
bool MapCache::LoadScrollOct(const char* pszMapPath)
{
    SMapCacheEntry& e = Current();
    const std::string base = PathWithoutExtension(pszMapPath);
    const std::string scl = base + ".scl", src = base + "_scr.x";
    if (IsFresh(GetFileTimeByName(scl.c_str()), {GetFileTimeByName(src.c_str())}) &&
        LoadStoredOctree(scl, &e.m_pScrollOct)) {
        DebugPrintf("LoadScrollOct [%s] : success\n", scl.c_str());
        return true;
    }
    // Success here means that m_pScrollMesh is set, so it needs no test before the build.
    if (!LoadScrollMesh(src.c_str()))
        return false;
    DebugPrintf("LoadScrollMesh OK\n");
    e.m_pScrollOct = BuildOctree(e.m_pScrollMesh.get(), OCT_MODE_BUILD, scl);
    e.m_pScrollMesh.reset();
    if (!e.m_pScrollOct)
        return false;
    DebugPrintf("GenerateScrollOct [%s] : success\n", scl.c_str());
    return true;
}

// A missing or broken entry leaves the map without a move tree, because the archive path has no
// source mesh to build from.
bool MapCache::LoadMoveOctLB(const char* pszMapPath)
{
    return LoadArchiveOctree(pszMapPath, MAP_ARCHIVE_MOVE, "._CT", "LoadMoveOctLB", &Current().m_pMoveOct);
}

bool MapCache::LoadScrollOctLB(const char* pszMapPath)
{
    return LoadArchiveOctree(pszMapPath, MAP_ARCHIVE_SCROLL, "._CL", "LoadScrollOctLB", &Current().m_pScrollOct);
}

bool MapCache::LoadShadowOctLB(const char* pszMapPath)
{
    return LoadArchiveOctree(pszMapPath, MAP_ARCHIVE_SHADOW, "._HD", "LoadShadowOctLB", &Current().m_pShadowOct);
}

// The object is created before the load and stays in the entry even if that fails, so m_pColorMap
// is not null afterwards.
bool MapCache::LoadMapColorMap(const char* pszMapPath)
{
    SMapCacheEntry& e = Current();
    e.m_pColorMap = std::make_unique<CColorMap>();
    return LoadColorMap(pszMapPath, e.m_pColorMap.get());
}

// On failure the object stays here too; InitGeometry is what drops it.
bool MapCache::LoadMapColorMapLB(const char* pszMapPath)
{
    SMapCacheEntry& e = Current();
    e.m_pColorMap = std::make_unique<CColorMap>();
    return LoadColMapLB(pszMapPath, e.m_pColorMap.get());
}

// Fails only if the file cannot be loaded. A failed optimisation is passed over without a log
// line.
bool MapCache::LoadDrawMesh(const char* pszPath)
{
    SMapCacheEntry& e = Current();
    bool bOptimised = false;
    e.m_pDrawMesh = LoadOptimisedMesh(pszPath, &bOptimised);
    if (!e.m_pDrawMesh) {
        DebugPrintf("LoadDrawMesh [%s] : Failed!.\n", pszPath);
        return false;
    }
    DebugPrintf("LoadDrawMapMeshOK\n");
    return true;
}

// Answers true even when no mesh came out, which is why LoadMoveOct tests m_pMoveMesh instead of
// the result.
bool MapCache::LoadMoveMesh(const char* pszPath)
{
    LoadCollisionMesh(pszPath, Current(), &Current().m_pMoveMesh,
                      {"MoveMesh not found\n", "LoadMoveMeshError\n", "Move1 error\n", "Move3 error\n"});
    return true;
}

bool MapCache::LoadShadowMapMesh(const char* pszPath)
{
    LoadCollisionMesh(pszPath, Current(), &Current().m_pShadowMesh,
                      {"ShadowMap not found\n", "LoadShadowMapError\n", "ShadowMap1 error\n", "ShadowMap3 error\n"});
    return true;
}

// Has no draw mesh to fall back on, so unlike the move and shadow loaders it reports a failed load
// or copy as false.
bool MapCache::LoadScrollMesh(const char* pszPath)
{
    SMapCacheEntry& e = Current();
    if (GetFileTimeByName(pszPath) == -1)
        DebugPrintf("ScrollMesh not found\n");
    bool bOptimised = false;
    ComPtr<ID3DXMesh> temp = LoadOptimisedMesh(pszPath, &bOptimised);
    if (!temp) {
        DebugPrintf("LoadScrollMesh [%s] : Failed!.\n", pszPath);
        return false;
    }
    if (!bOptimised)
        DebugPrintf("Scroll1 error\n");
    e.m_pScrollMesh = ClonePositions(temp.get());
    if (!e.m_pScrollMesh)
        DebugPrintf("Scroll3 error\n");
    return e.m_pScrollMesh != nullptr;
}

// Turns each index triple into three positions, for either index width. A mesh whose buffers
// cannot be locked gives an empty list.
std::vector<SMapFace> GenerateFace(ID3DXMesh* pMesh)
{
    std::vector<SMapFace> faces;
    const DWORD nFaces = pMesh->GetNumFaces(), nVerts = pMesh->GetNumVertices();
    const UINT stride = D3DXGetFVFVertexSize(pMesh->GetFVF());
    BYTE* pVB = nullptr;
    BYTE* pIB = nullptr;
    // A position is three floats, so with a stride below 12 the copy would run past the vertex.
    if (stride < 12 || FAILED(pMesh->LockVertexBuffer(0, &pVB)))
        return faces;
    if (FAILED(pMesh->LockIndexBuffer(0, &pIB))) {
        // The vertex buffer is already locked at this point and must not stay so.
        pMesh->UnlockVertexBuffer();
        return faces;
    }
    const bool b32 = (pMesh->GetOptions() & D3DXMESH_32BIT) != 0;
    faces.reserve(nFaces);
    for (DWORD f = 0; f < nFaces; ++f) {
        SMapFace face = {};
        bool bOk = true;
        for (int k = 0; k < 3; ++k) {
            DWORD i;
            if (b32) {
                // Face 5, corner 2 is index 17, which lies at byte 68 here and at byte 34 with
                // 16-bit indices. The size_t keeps the product from wrapping on large meshes.
                std::memcpy(&i, pIB + (size_t(f) * 3 + k) * 4, 4);
            } else {
                WORD s;
                std::memcpy(&s, pIB + (size_t(f) * 3 + k) * 2, 2);
                i = s;
            }
            // With 100 vertices the last valid index is 99. One bad corner drops the whole face,
            // so the list can be shorter than nFaces.
            if (i >= nVerts) {
                bOk = false;
                break;
            }
            std::memcpy(&face.v[k], pVB + size_t(i) * stride, 12);
        }
        if (bOk)
            faces.push_back(face);
    }
    pMesh->UnlockIndexBuffer();
    pMesh->UnlockVertexBuffer();
    DebugPrintf("GenerateFace OK\n");
    return faces;
}
