// Texture binding of model materials: "._DS" entries of the data archives
// or loose ".png"/".bmp" files next to the model or in the texture folder,
// through the texture cache.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/settings.h"
#include "d3dx8tex.h"
#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/pixel_helpers.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"

// Puts "mono_" before the names used in cache and archive lookups, so plain and mono textures are
// kept apart.
bool g_bMonoTexture = false;

namespace {

constexpr int TEXTURE_ARCHIVE = 53;
constexpr int MAP_MODEL_ARCHIVE = 42;
constexpr D3DCOLOR TEXTURE_COLOR_KEY = 0xFFFF0000;
constexpr DWORD TEXTURE_FILTER = 0x30003;

// The archive number that CObjFile::Create stores in each new model; -1 stands for none.
int s_nCreateArchive = -1;
char s_szTexturePath[MAX_PATH] = {};

// Map folders whose models always take loose textures.
const char* const kLooseMapFolders[] = {"map20", "map21", "map22", "map23", "map24", "map25", "map30",
                                        "map31", "map32", "map33", "map26", "map27", "map28", "map29"};

// Slots past this count are not touched by RebuildTexture. After an effect is switched on, the
// second slot of kinds 7 and 9 gets its texture at the next rebind.
int BoundSlots(const SObjMaterial& m)
{
    switch (m.byKind) {
    case 5: return 2;
    case 7: return IsModelMetalOn() ? 2 : 1;
    case 9: return IsModelSphereEnvOn() ? 2 : 1;
    default: return 1;
    }
}

// The model's folder (drive and folder of its path, final backslash kept).
void ModelFolder(const CObjFile& model, char* pszOut, size_t nSize)
{
    // The root frame's name holds the path given to CObjFile::Create, not a frame name from the
    // file.
    const char* p = model.m_Root.szName;
    const size_t n = GetFileNameOffset(p);
    std::snprintf(pszOut, nSize, "%.*s", static_cast<int>(n), p);
}

// The data folder: the sibling "data\" of the program folder.
void DataFolder(char* pszOut, size_t nSize)
{
    const char* p = g_szProgramDir;
    const int n = static_cast<int>(std::strlen(p));
    int cut = -1;
    // Starting at n - 3 steps over a final backslash: for "C:\App\bin\" the search finds the one
    // after App and the result is "C:\App\data\". With no earlier backslash the whole program
    // folder is kept.
    for (int i = n - 3; i >= 1; --i)
        if (p[i] == '\\') {
            cut = i + 1;
            break;
        }
    std::snprintf(pszOut, nSize, "%.*sdata\\", cut < 0 ? n : cut, p);
}

// For D3DX, 0 asks for the full mip chain and 1 for the top level alone.
UINT MipLevels() { return g_Config.bUseMipmap ? 0 : 1; }

// Name without folder and extension, "mono_" in front while the
// monochrome switch is on.
void BaseName(const char* pszName, char* pszOut, size_t nSize)
{
    const char* p = pszName + GetFileNameOffset(pszName);
    // Searched after the folder is removed, so a dot in a folder name cuts nothing. "a.b.bmp"
    // gives "a.b".
    const char* dot = std::strrchr(p, '.');
    const int n = dot ? static_cast<int>(dot - p) : static_cast<int>(std::strlen(p));
    std::snprintf(pszOut, nSize, "%s%.*s", g_bMonoTexture ? "mono_" : "", n, p);
}

// A ".png" wins over a ".bmp" of the same name in the same folder.
bool FindLoose(const char* pszFolder, const char* pszBase, bool bSub, CFile& f)
{
    if (!pszFolder[0])
        return false;
    char sz[MAX_PATH];
    std::snprintf(sz, sizeof(sz), "%s.png", pszBase);
    if (f.Find(pszFolder, sz, bSub))
        return true;
    std::snprintf(sz, sizeof(sz), "%s.bmp", pszBase);
    return f.Find(pszFolder, sz, bSub);
}

void BindSlot(const CObjFile& model, SObjTexSlot& s)
{
    // Four characters or fewer leave no room for a name before an extension. The two reserved
    // names also stay without a texture from here.
    const size_t nLen = strnlen(s.szName, sizeof(s.szName));
    if (nLen <= 4 || strcasecmp(s.szName, "screen.bmp") == 0 || strcasecmp(s.szName, "null.bmp") == 0)
        return;
    char szFolder[MAX_PATH];
    ModelFolder(model, szFolder, sizeof(szFolder));
    // Either the global switch or the model's own archive selects archive loading; a listed map
    // folder overrules both.
    bool bArchive = g_bUseArchive || model.m_nArchive != -1;
    for (const char* pszMap : kLooseMapFolders)
        if (std::strstr(szFolder, pszMap)) {
            bArchive = false;
            break;
        }
    char szBase[64];
    BaseName(s.szName, szBase, sizeof(szBase));
    char szName[MAX_PATH];

    if (bArchive) {
        std::snprintf(szName, sizeof(szName), "%s._DS", szBase);
        if ((s.pTexture = g_TextureCache.Find(szName)) != nullptr)
            return;
        // Models with no archive, or from archive 42, take textures from 53; one from archive 7
        // looks in 7.
        const int nArchive =
            (model.m_nArchive == -1 || model.m_nArchive == MAP_MODEL_ARCHIVE) ? TEXTURE_ARCHIVE : model.m_nArchive;
        IDirect3DTexture8* pTex = nullptr;
        // After a failure the slot stays null, as the cache lookup above left it, and the model is
        // still usable.
        if (FAILED(g_TextureCache.LoadTextureLB(MipLevels(), szName, &pTex, nArchive, TEXTURE_COLOR_KEY)) || !pTex) {
            DebugTrace("RebuildTexture : LoadTextureFailed %s\n", szName);
            DebugPrintf("RebuildTexture : [%s] %s not in archive %d\n", model.m_Root.szName, szName, nArchive);
            return;
        }
        s.pTexture = pTex;
        return;
    }

    for (const char* pszExt : {".png", ".bmp"}) {
        std::snprintf(szName, sizeof(szName), "%s%s", szBase, pszExt);
        if ((s.pTexture = g_TextureCache.Find(szName)) != nullptr)
            return;
    }
    // Files are looked for under the plain name; the mono variant is made
    // from them by the cache.
    char szPlain[64];
    {
        // BaseName reads the global switch, so it is turned off for this one call and then put
        // back.
        const bool bMono = g_bMonoTexture;
        g_bMonoTexture = false;
        BaseName(s.szName, szPlain, sizeof(szPlain));
        g_bMonoTexture = bMono;
    }
    char szTexFolder[MAX_PATH];
    if (s_szTexturePath[0])
        std::snprintf(szTexFolder, sizeof(szTexFolder), "%s", s_szTexturePath);
    else {
        // Leaves room for the folder name so the path is never cut.
        char szData[MAX_PATH - 16];
        DataFolder(szData, sizeof(szData));
        std::snprintf(szTexFolder, sizeof(szTexFolder), "%sMap\\Texture\\", szData);
    }
    CFile f;
    // The model's own folder comes first, so a file there hides one of the same name in the
    // texture folder.
    if (!FindLoose(szFolder, szPlain, false, f) && !FindLoose(szTexFolder, szPlain, true, f)) {
        DebugTrace("%s %s %s テクスチャがみつかりませんでした。\n", model.m_Root.szName, szTexFolder, s.szName);
        return;
    }
    const char* pszFound = f.GetPath();
    // The slot takes the name of the file found, so "a.bmp" may become "a.png". Later rebinds
    // still work because BaseName drops the extension.
    std::snprintf(s.szName, sizeof(s.szName), "%s", pszFound + GetFileNameOffset(pszFound));
    char szLoad[MAX_PATH];
    if (g_bMonoTexture)
        MakeMonoName(szLoad, sizeof(szLoad), pszFound);
    else
        std::snprintf(szLoad, sizeof(szLoad), "%s", pszFound);
    D3DFORMAT fmt = static_cast<D3DFORMAT>(s.dwFormat);
    // A zero format follows the screen: 8 bits per channel on a 32-bit back buffer, otherwise 4.
    if (!s.dwFormat)
        fmt = GetFormatBits(g_D3DDeviceMngr.m_BackBufferDesc.Format) == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_A4R4G4B4;
    IDirect3DTexture8* pTex = nullptr;
    if (FAILED(g_TextureCache.LoadTextureEx(szLoad, &pTex, D3DX_DEFAULT, D3DX_DEFAULT, MipLevels(), 0, fmt,
                                            D3DPOOL_MANAGED, TEXTURE_FILTER, TEXTURE_FILTER, TEXTURE_COLOR_KEY)) ||
        !pTex) {
        DebugTrace("RebuildTexture : LoadTextureFailed %s\n", szLoad);
        return;
    }
    s.pTexture = pTex;
}

} // namespace

// An installed hook decides alone; the setting in g_SurfaceEffects counts only without one. The
// next two functions work alike.
bool IsModelReflectionOn()
{
    return g_ModelHooks.pfnIsReflectionOn ? g_ModelHooks.pfnIsReflectionOn() : g_SurfaceEffects.m_bReflection != 0;
}

bool IsModelMetalOn()
{
    return g_ModelHooks.pfnIsMetalOn ? g_ModelHooks.pfnIsMetalOn() : g_SurfaceEffects.m_bMetal != 0;
}

bool IsModelSphereEnvOn()
{
    return g_ModelHooks.pfnIsSphereEnvOn ? g_ModelHooks.pfnIsSphereEnvOn() : g_SurfaceEffects.m_bSphereEnv != 0;
}

// Null or an empty string clears the path, and BindSlot then falls back to Map\Texture in the data
// folder.
void SetTexturePath(const char* pszFolder)
{
    std::snprintf(s_szTexturePath, sizeof(s_szTexturePath), "%s", pszFolder ? pszFolder : "");
}

const char* GetTexturePath() { return s_szTexturePath; }

int GetModelArchive() { return s_nCreateArchive; }

// Scopes may nest: each remembers the number it replaced and restores it at its end, so they must
// end in reverse order. Only models created inside the scope take nArchive.
CModelArchiveScope::CModelArchiveScope(int nArchive) : m_nPrevious(s_nCreateArchive) { s_nCreateArchive = nArchive; }

CModelArchiveScope::~CModelArchiveScope() { s_nCreateArchive = m_nPrevious; }

void RebuildTexture(CObjFile* pModel, SObjMaterial* pMat)
{
    if (!pModel || !pMat)
        return;
    const int nSlots = BoundSlots(*pMat);
    for (int i = 0; i < nSlots; ++i) {
        SObjTexSlot& s = pMat->slot[i];
        // A slot still holding a texture gives its reference back first.
        if (s.pTexture)
            g_TextureCache.DropRef(&s.pTexture);
        // BindSlot has several early returns that do not write the slot, so it must be null
        // beforehand.
        s.pTexture = nullptr;
        BindSlot(*pModel, s);
    }
}
