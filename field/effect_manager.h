// The effect-data cache: loaded effect records shared by base name and
// counted per holder; the last release frees a record.
#pragma once

#include "field/effect_data.h"

constexpr int EFFECT_CACHE_SIZE = 100;
constexpr int EFFECT_ARCHIVE = 51;

// One cache entry; an empty name marks a free entry.
struct SEffectCacheEntry {
    char m_szName[EFFECT_NAME_SIZE] = {}; // the file's base name, without folder or extension
    int m_nRefCount = 0;
    SEffectData m_Data;
};
extern SEffectCacheEntry g_EffectCache[EFFECT_CACHE_SIZE];

class CEffectMngr {
public:
    // Finds the record cached under the file name's base name (unless
    // bForceNew) and counts a reference, or loads it into a free entry with
    // the count 1. On failure *ppData is null. A null handle pointer or an
    // empty base name fail at once without touching anything; base names of
    // 16 characters or more are refused, as is a full cache.
    static bool Load(SEffectData** ppData, const char* pszFolder, const char* pszFile, bool bForceNew);
    // Drops one reference and clears the handle; the last reference frees
    // the record. A handle the cache does not hold is left as it is.
    static void Release(SEffectData** ppData);
    // Before a device reset: textures and models of every cached record
    // dropped (names kept), trail textures and frame attachments forgotten.
    static void ReleaseDeviceObjects();
    // After it: textures and models loaded again, trails given their textures.
    static bool RebuildEffect();
};

// CEffectMngr::Load from the data folder's "effect2\" folder.
bool LoadEffect(SEffectData** ppData, const char* pszFile, bool bForceNew);
// Reads one effect file into the record: archive entry "<base>._EF" of
// archive 51, or the loose file pszFolder + pszFile. Entries and files
// shorter than a whole record are refused.
bool LoadEffectData(SEffectData* pData, const char* pszFolder, const char* pszFile);
// Drops the record's textures, deletes its part models, releases its
// sub-effects and clears it. Null is ignored.
void FreeEffectData(SEffectData* pData);
// Empties every cache entry (start-up).
void ResetEffectCache();
// "<data folder>effect2\" followed by the sub-path (none: nothing).
void MakeEffectPath(char* pszOut, size_t nSize, const char* pszSub);
