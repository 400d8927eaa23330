/*
 * Loads effect records into a fixed table and shares them by base name. Load looks the name up and
 * counts a reference on a hit, or takes a free entry and has LoadEffectData fill it from the
 * archive or a loose file and then fetch textures, models and sub-effects. Sub-effects come back
 * through Load, so loading nests, and freeing nests the same way through Release. A record goes
 * with its last reference, after the effects playing it have been ended.
 */
#include "field/effect_manager.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/sound_effect.h"
#include "field/effect_work.h"
#include "render/obj_file.h"
#include "render/texture_cache.h"

SEffectCacheEntry g_EffectCache[EFFECT_CACHE_SIZE];

namespace {

// Largest archive entry taken for an effect record; bytes past the record are ignored.
constexpr DWORD EFFECT_ENTRY_LIMIT = 0x10000;

// The base name (no folder, no extension) and whether the name has an
// extension. False when the base name does not fit a cache name.
bool SplitEffectName(const char* pszFile, char* pszBase, bool* pbHasExt)
{
    const char* pStart = pszFile;
    for (const char* p = pszFile; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            pStart = p + 1;
    // Searched from pStart, so a dot in a folder name is not taken for an extension. The last dot
    // counts: "map\a.b.eff" gives "a.b".
    const char* pDot = std::strrchr(pStart, '.');
    const size_t nLen = pDot ? static_cast<size_t>(pDot - pStart) : std::strlen(pStart);
    *pbHasExt = pDot != nullptr;
    pszBase[0] = 0;
    // The terminator needs a byte too, so a name of exactly EFFECT_NAME_SIZE characters is already
    // too long; pszBase stays empty then.
    if (nLen >= EFFECT_NAME_SIZE)
        return false;
    std::memcpy(pszBase, pStart, nLen);
    pszBase[nLen] = 0;
    return true;
}

bool ReadArchiveRecord(SEffectData* pData, const char* pszBase)
{
    char szEntry[EFFECT_NAME_BUFFER];
    // Folder and extension play no part in the archive: "battle\damage0.eff" is read as
    // "damage0._EF".
    std::snprintf(szEntry, sizeof(szEntry), "%s._EF", pszBase);
    std::vector<BYTE> image(EFFECT_ENTRY_LIMIT);
    const DWORD dwSize = LoadDataNameBZ(image.data(), EFFECT_ARCHIVE, szEntry, EFFECT_ENTRY_LIMIT);
    if (dwSize == 0)
        return false;
    if (!ReadEffectData(image.data(), dwSize, pData))
        return false;
    DebugPrintf("LoadEffectData [%s] : Success!\n", szEntry);
    return true;
}

bool ReadLooseRecord(SEffectData* pData, const char* pszFolder, const char* pszFile)
{
    char szPath[MAX_PATH];
    const int nLen = std::snprintf(szPath, sizeof(szPath), "%s%s", pszFolder, pszFile);
    if (nLen < 0 || static_cast<size_t>(nLen) >= sizeof(szPath))
        return false;
    std::vector<BYTE> image(EFFECT_FILE_SIZE);
    CFile file;
    if (!file.OpenRead(szPath))
        return false;
    const DWORD dwRead = file.Read(image.data(), EFFECT_FILE_SIZE);
    file.Close();
    if (dwRead < EFFECT_FILE_SIZE || !ReadEffectData(image.data(), dwRead, pData))
        return false;
    DebugPrintf("LoadEffectData [%s] : Success!\n", szPath);
    return true;
}

} // namespace

bool CEffectMngr::Load(SEffectData** ppData, const char* pszFolder, const char* pszFile, bool bForceNew)
{
    if (!ppData || !pszFile)
        return false;
    char szBase[EFFECT_NAME_SIZE];
    bool bHasExt = false;
    if (!SplitEffectName(pszFile, szBase, &bHasExt)) {
        DebugPrintf("CEffectMngr::Load [%s] : name too long\n", pszFile);
        *ppData = nullptr;
        return false;
    }
    // Reached by names such as "map\" or ".eff". *ppData keeps its value here, while the failures
    // further down set it to null.
    if (!szBase[0])
        return false;
    // With bForceNew the same base name can stand in several entries; a later shared load gets the
    // first of them in table order.
    if (!bForceNew) {
        for (SEffectCacheEntry& e : g_EffectCache) {
            if (e.m_szName[0] && std::strcmp(e.m_szName, szBase) == 0) {
                *ppData = &e.m_Data;
                ++e.m_nRefCount;
                return true;
            }
        }
    }
    char szFile[MAX_PATH];
    const int nLen = std::snprintf(szFile, sizeof(szFile), bHasExt ? "%s" : "%s.eff", pszFile);
    SEffectCacheEntry* pFree = nullptr;
    for (SEffectCacheEntry& e : g_EffectCache) {
        if (!e.m_szName[0]) {
            pFree = &e;
            break;
        }
    }
    *ppData = nullptr;
    if (!pFree || nLen < 0 || static_cast<size_t>(nLen) >= sizeof(szFile))
        return false;
    // The name goes in before loading because LoadEffectData can load sub-effects through this
    // function; a nested call would take a still unnamed entry a second time.
    std::memcpy(pFree->m_szName, szBase, sizeof(szBase));
    if (!LoadEffectData(&pFree->m_Data, pszFolder ? pszFolder : "", szFile)) {
        pFree->m_szName[0] = 0;
        return false;
    }
    *ppData = &pFree->m_Data;
    pFree->m_nRefCount = 1;
    return true;
}

void CEffectMngr::Release(SEffectData** ppData)
{
    if (!ppData || !*ppData)
        return;
    for (SEffectCacheEntry& e : g_EffectCache) {
        // Free entries and entries still being loaded have the count 0 and are passed over.
        if (e.m_nRefCount == 0 || &e.m_Data != *ppData)
            continue;
        if (e.m_nRefCount > 1) {
            --e.m_nRefCount;
        } else if (e.m_szName[0]) {
            e.m_nRefCount = 0;
            DebugTrace("CEffectMngr::Release( \"%s\" ) 参照[%d]\n", e.m_szName, e.m_nRefCount);
            e.m_szName[0] = 0;
            // Works hold pointers into the record, so they are ended before its parts and textures
            // go.
            StopEffectsOfData(&e.m_Data, false);
            FreeEffectData(&e.m_Data);
        }
        *ppData = nullptr;
        return;
    }
}

bool LoadEffect(SEffectData** ppData, const char* pszFile, bool bForceNew)
{
    char szFolder[MAX_PATH];
    MakeEffectPath(szFolder, sizeof(szFolder), nullptr);
    return CEffectMngr::Load(ppData, szFolder, pszFile, bForceNew);
}

bool LoadEffectData(SEffectData* pData, const char* pszFolder, const char* pszFile)
{
    FreeEffectData(pData);
    char szBase[EFFECT_NAME_SIZE];
    bool bHasExt = false;
    if (!SplitEffectName(pszFile, szBase, &bHasExt))
        return false;
    if (!(g_bUseArchive ? ReadArchiveRecord(pData, szBase) : ReadLooseRecord(pData, pszFolder, pszFile)))
        return false;
    for (SEffectPart& p : pData->m_Part) {
        if (p.m_wSound == 0 || p.m_wSound == 0xFFFF)
            continue;
        const SSeEntry* pSe = GetSeEntry(p.m_wSound);
        const bool b3D = pSe && pSe->byPositional == 1;
        // The sound table decides, not the file: the flag is set or cleared whatever the record
        // carried, and a sound without a table entry counts as not positional.
        if (b3D) {
            p.m_dwFlags |= EFP_SOUND_3D;
            static const float s_fOrigin[3] = {0, 0, 0};
            DistSound(p.m_wSound, false, true, 0, false, s_fOrigin, nullptr, false);
        } else {
            p.m_dwFlags &= ~EFP_SOUND_3D;
            SoundEffectPlay(p.m_wSound, false, true, 0, false);
        }
    }
    ResolveEffectResources(pData);
    return true;
}

void FreeEffectData(SEffectData* pData)
{
    if (!pData)
        return;
    for (IDirect3DTexture8*& pTexture : pData->m_pTexture)
        if (pTexture)
            g_TextureCache.DropRef(&pTexture);
    for (SEffectPart& p : pData->m_Part)
        delete p.m_pModel;
    // Sub-effects are counted cache entries, so they go through Release, which can come back here
    // for their own sub-effects.
    for (SEffectData*& pSub : pData->m_pSubEffect)
        CEffectMngr::Release(&pSub);
    *pData = SEffectData{};
}

void ResetEffectCache()
{
    // Releases nothing: textures, models and playing works of a filled entry would be left behind,
    // so this belongs before the first load.
    for (SEffectCacheEntry& e : g_EffectCache)
        e = SEffectCacheEntry{};
}

void MakeEffectPath(char* pszOut, size_t nSize, const char* pszSub)
{
    std::snprintf(pszOut, nSize, "%seffect2\\%s", g_szDataDir, pszSub ? pszSub : "");
}
