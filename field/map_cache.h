// The map cache: the map sets (draw model, move, scroll and shadow octrees,
// colour map) of the four most recently used maps, one of them current and
// published through five global pointers.
#pragma once

#include <memory>
#include <vector>

#include "com_ptr.h"
#include "d3dx8mesh.h"
#include "field/octree.h"
#include "render/color_map.h"
#include "render/obj_file.h"

constexpr int MAP_CACHE_ENTRIES = 4;
constexpr int MAP_NAME_SIZE = 260;
constexpr DWORD MAP_OCTREE_FILE_LIMIT = 20971520;  // larger loose octrees are built again
constexpr DWORD MAP_OCTREE_ENTRY_LIMIT = 0x2000000; // largest archive octree
constexpr DWORD MAP_CACHE_IN_USE = 0x1;
constexpr int MAP_ARCHIVE_MODEL = 42;
constexpr int MAP_ARCHIVE_MOVE = 43;
constexpr int MAP_ARCHIVE_SCROLL = 45;
constexpr int MAP_ARCHIVE_SHADOW = 52;

struct SMapCacheEntry {
    DWORD m_dwFlags = 0;
    DWORD m_dwAge = 0;
    char m_szName[MAP_NAME_SIZE] = "None";
    std::unique_ptr<COctree> m_pMoveOct;
    std::unique_ptr<COctree> m_pScrollOct;
    std::unique_ptr<COctree> m_pShadowOct;
    std::unique_ptr<CObjFile> m_pModel;
    std::unique_ptr<CColorMap> m_pColorMap;
    // Alive only while an octree is built.
    ComPtr<ID3DXMesh> m_pDrawMesh;
    ComPtr<ID3DXMesh> m_pMoveMesh;
    ComPtr<ID3DXMesh> m_pScrollMesh;
    ComPtr<ID3DXMesh> m_pShadowMesh;

    // Deletes the set and releases the meshes (flags, age and name stay).
    void FreeSet();
};

class MapCache {
public:
    SMapCacheEntry m_Entries[MAP_CACHE_ENTRIES];
    int m_nCurrent = -1;
    int m_nCount = MAP_CACHE_ENTRIES;
    BYTE m_bLoadMoveOct = 1;
    BYTE m_bLoadShadowOct = 1;
    BYTE m_bLoadScrollOct = 1;

    SMapCacheEntry& Current() { return m_Entries[m_nCurrent]; }

    // Loaders of the current entry.
    bool LoadDivideMap(const char* pszPath, int nArchive);
    bool LoadMoveOct(const char* pszMapPath);
    bool LoadShadowOct(const char* pszMapPath);
    bool LoadScrollOct(const char* pszMapPath);
    bool LoadMoveOctLB(const char* pszMapPath);
    bool LoadShadowOctLB(const char* pszMapPath);
    bool LoadScrollOctLB(const char* pszMapPath);
    bool LoadMapColorMap(const char* pszMapPath);
    bool LoadMapColorMapLB(const char* pszMapPath);
    bool LoadDrawMesh(const char* pszPath);
    bool LoadMoveMesh(const char* pszPath);
    bool LoadShadowMapMesh(const char* pszPath);
    bool LoadScrollMesh(const char* pszPath);
};

extern MapCache g_MapCache;

// The current map's pieces (not owning; null while none).
extern COctree* g_pShadowOctree;
extern COctree* g_pMoveOctree;
extern COctree* g_pScrollOctree;
extern CObjFile* g_pMapModel;
extern CColorMap* g_pMapColorMap;

// Makes the map current (folder such as "map20\", file such as "m01.x").
// False when the name is too long or the draw model cannot be loaded; the
// rest of the set is loaded all the same.
bool LoadMapGeometry(const char* pszFolder, const char* pszFile);
bool InitGeometryMono(const char* pszFolder, const char* pszFile);
bool InitGeometry(const char* pszFolder, const char* pszFile);
void ReleaseMapCache();
void ReleaseMapCacheTextures();
int FindMapCache(const char* pszName);
int SelectMapCacheEntry();
void TouchMapCache(int nIndex);
// One builder input triangle per face of a position-only mesh; faces whose
// indices leave the vertex buffer are dropped.
std::vector<SMapFace> GenerateFace(ID3DXMesh* pMesh);
