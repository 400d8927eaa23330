/*
 * Keeps textures in a fixed table of slots and hands them out by name. A load first asks Find,
 * which adds a reference on a hit; on a miss AllocSlot supplies a free slot or evicts the idle one
 * with the lowest age, and the slot is filled only once the texture exists. DropRef gives a
 * reference back and leaves the texture cached, while ReleaseTexture removes it whatever its
 * count. SetTexture remembers what a stage holds and skips repeats. The rest counts vertex buffers
 * and builds 256 x 256 pages of 16 x 16 tiles, reused by key pair.
 */
#include "render/texture_cache.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/work_memory.h"
#include "render/d3dx_bindings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/pixel_helpers.h"
#include "render/render_hooks.h"

CTextureCache g_TextureCache;

namespace {

constexpr DWORD kTextureFilter = D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR_U | D3DX_FILTER_MIRROR_V;  // 0x30003
// Opaque pure red becomes transparent.
constexpr D3DCOLOR kRedColorKey = 0xFFFF0000;

HRESULT D3DXFileLoader(IDirect3DDevice8* pDevice, LPCSTR pszFile, UINT nWidth, UINT nHeight, UINT nLevels,
                       DWORD dwUsage, D3DFORMAT Format, D3DPOOL Pool, DWORD dwFilter, DWORD dwMipFilter,
                       D3DCOLOR ColorKey, IDirect3DTexture8** ppTexture)
{
    return D3DXCreateTextureFromFileExA(pDevice, pszFile, nWidth, nHeight, nLevels, dwUsage, Format, Pool, dwFilter,
                                        dwMipFilter, ColorKey, nullptr, nullptr, ppTexture);
}

HRESULT D3DXMemoryLoader(IDirect3DDevice8* pDevice, LPCVOID pData, UINT nSize, UINT nWidth, UINT nHeight,
                         UINT nLevels, DWORD dwUsage, D3DFORMAT Format, D3DPOOL Pool, DWORD dwFilter,
                         DWORD dwMipFilter, D3DCOLOR ColorKey, IDirect3DTexture8** ppTexture)
{
    return D3DXCreateTextureFromFileInMemoryEx(pDevice, pData, nSize, nWidth, nHeight, nLevels, dwUsage, Format,
                                               Pool, dwFilter, dwMipFilter, ColorKey, nullptr, nullptr, ppTexture);
}

// Loading goes through these pointers so that SetTextureLoaders can replace either one; a null
// argument there puts the D3DX loader back.
PFN_TEXTUREFROMFILE s_pfnFromFile = D3DXFileLoader;
PFN_TEXTUREFROMMEMORY s_pfnFromMemory = D3DXMemoryLoader;
BYTE* s_pLoadBuffer;
DWORD s_dwLoadBufferSize;

// The shared buffer archive textures are read into.
BYTE* LoadBuffer(DWORD* pdwSize)
{
    // A buffer given to SetTextureLoadBuffer takes precedence over g_pTextureFileWork. The
    // contents last only until the next archive load. With neither buffer present the result is
    // null and the size 0, which the callers treat as a failed load.
    if (s_pLoadBuffer) {
        *pdwSize = s_dwLoadBufferSize;
        return s_pLoadBuffer;
    }
    *pdwSize = g_pTextureFileWork ? WORK_TEXTURE_FILE_SIZE : 0;
    return g_pTextureFileWork;
}

bool IsFree(const STextureSlot& s) { return s.m_pTexture == nullptr; }
// A free slot passes this test too, but its age is 0 and the ageing loops leave it at 0.
bool IsEvictable(const STextureSlot& s) { return !(s.m_dwFlags & TEXTURE_SLOT_FIXED) && s.m_dwRefCount == 0; }

// Names are cut to 255 characters plus the terminator.
void CopyName(char (&dst)[256], const char* src) { std::snprintf(dst, sizeof(dst), "%s", src); }

// The key of a loose texture: its file name with the extension.
const char* FileKey(const char* pszPath) { return pszPath + GetFileNameOffset(pszPath); }

}  // namespace

void SetTextureLoaders(PFN_TEXTUREFROMFILE pfnFile, PFN_TEXTUREFROMMEMORY pfnMemory)
{
    s_pfnFromFile = pfnFile ? pfnFile : D3DXFileLoader;
    s_pfnFromMemory = pfnMemory ? pfnMemory : D3DXMemoryLoader;
}

void SetTextureLoadBuffer(BYTE* pBuffer, DWORD dwSize)
{
    s_pLoadBuffer = pBuffer;
    s_dwLoadBufferSize = pBuffer ? dwSize : 0;
}

void LogD3DResult(HRESULT hr)
{
    if (hr == D3DERR_INVALIDCALL)
        WriteLog("D3DERR_INVALIDCALL\n");
    else if (hr == D3DERR_NOTAVAILABLE)
        WriteLog("D3DERR_NOTAVAILABLE\n");
    else if (hr == D3DERR_OUTOFVIDEOMEMORY)
        WriteLog("D3DERR_OUTOFVIDEOMEMORY\n");
}

CTextureCache::CTextureCache() : m_nTextureCount(0), m_dwFlags(0), m_Slots{}, m_pStage{}
{
    for (int i = 0; i < TEXTURE_SLOT_COUNT; ++i)
        m_Slots[i].m_nId = i;
}

int CTextureCache::FindSlotOf(const IDirect3DTexture8* pTexture) const
{
    // Free slots hold null, so a null search would otherwise match one of them.
    if (!pTexture)
        return -1;
    for (int i = 0; i < TEXTURE_SLOT_COUNT; ++i)
        if (m_Slots[i].m_pTexture == pTexture)
            return i;
    return -1;
}

// Moves a slot to the young end of the order. Among idle slots, those below its old age go up and
// back down, and those at or above it drop by one. With an old age of 3, an idle 1 becomes 2 and
// then 1 again, a 5 becomes 4, and the touched slot ends at TEXTURE_SLOT_COUNT.
void CTextureCache::Touch(STextureSlot* pSlot)
{
    const DWORD old = pSlot->m_dwAge;
    pSlot->m_dwAge = 0;
    for (auto& s : m_Slots)
        if (IsEvictable(s) && s.m_dwAge < old)
            ++s.m_dwAge;
    // Ages are unsigned, so without the test for 0 one could wrap to a huge value and make the
    // stalest slot look like the newest.
    for (auto& s : m_Slots)
        if (IsEvictable(s) && s.m_dwAge > 0)
            --s.m_dwAge;
    pSlot->m_dwAge = TEXTURE_SLOT_COUNT;
}

IDirect3DTexture8* CTextureCache::Find(LPCSTR pszName)
{
    if (!pszName || !*pszName)
        return nullptr;
    for (auto& s : m_Slots) {
        // Case is ignored. The reference is added before Touch so that the slot is no longer
        // evictable and the loops there pass over it. Each hit therefore needs its own DropRef.
        if (s.m_pTexture && strcasecmp(s.m_szName, pszName) == 0) {
            ++s.m_dwRefCount;
            Touch(&s);
            return s.m_pTexture;
        }
    }
    return nullptr;
}

// Closes the gap in the ages, then frees the slot: when age 2 goes, an idle 5 becomes 4.
// ReleaseTexture nulls the pointer it is given, so it gets a local copy; pointers to the texture
// held elsewhere are not cleared.
void CTextureCache::Evict(STextureSlot* pSlot)
{
    pSlot->m_dwFlags = 0;
    pSlot->m_dwRefCount = 0;
    const DWORD old = pSlot->m_dwAge;
    pSlot->m_dwAge = 0;
    for (auto& s : m_Slots)
        if (IsEvictable(s) && s.m_dwAge > old)
            --s.m_dwAge;
    IDirect3DTexture8* p = pSlot->m_pTexture;
    ReleaseTexture(&p);
}

// The slot comes back unmarked and counts as free until FillSlot stores a texture in it. A failed
// load can therefore simply return, but no second AllocSlot may come in between, as it would hand
// out the same slot.
STextureSlot* CTextureCache::AllocSlot()
{
    for (auto& s : m_Slots)
        if (IsFree(s))
            return &s;
    // The strict comparison keeps the first of several equal ages. If pBest is still null after
    // the loop, every slot is fixed or referenced.
    STextureSlot* pBest = nullptr;
    for (auto& s : m_Slots)
        if (IsEvictable(s) && (!pBest || s.m_dwAge < pBest->m_dwAge))
            pBest = &s;
    if (pBest) {
        Evict(pBest);
        return pBest;
    }
    DumpList();
    DebugPrintf("■■■　テクスチャキャッシュが足りない！！！　■■■\n");
    return nullptr;
}

void CTextureCache::DumpList()
{
    // Logging is switched on for the dump if it was off, and closed again afterwards, so the list
    // is written either way and the setting is preserved.
    const BYTE bWasOn = g_bLogOn;
    if (!bWasOn) {
        g_bLogOn = 1;
        OpenDebugLog();
    }
    const char* pszScene = g_RenderHooks.pfnGetSceneName ? g_RenderHooks.pfnGetSceneName() : "";
    DebugPrintf("TextureCache List Start--[%s]---------------------------------------\n", pszScene ? pszScene : "");
    for (int i = 0; i < TEXTURE_SLOT_COUNT; ++i) {
        const STextureSlot& s = m_Slots[i];
        DebugPrintf("%3d:[%s] Flag[%x] Count[%d] Prio[%d]\n", i, s.m_szName, s.m_dwFlags,
                    static_cast<int>(s.m_dwRefCount), static_cast<int>(s.m_dwAge));
    }
    DebugPrintf("TextureCache List End------------------------------------------\n");
    if (!bWasOn) {
        CloseDebugLog();
        g_bLogOn = 0;
    }
}

void CTextureCache::Adopt(STextureSlot* pSlot, LPCSTR pszName, IDirect3DTexture8* pTexture)
{
    FillSlot(pSlot, pszName, pTexture);
    ++m_nTextureCount;
}

void CTextureCache::FillSlot(STextureSlot* pSlot, LPCSTR pszName, IDirect3DTexture8* pTexture)
{
    CopyName(pSlot->m_szName, pszName);
    pSlot->m_dwRefCount = 1;
    // Age 0 is the old end of the order: a texture loaded once and then dropped is evicted ahead
    // of one that Find has touched recently.
    pSlot->m_dwAge = 0;
    pSlot->m_pTexture = pTexture;
}

HRESULT CTextureCache::CreateTexture(UINT nWidth, UINT nHeight, UINT nLevels, DWORD dwUsage, D3DFORMAT Format,
                                     D3DPOOL Pool, IDirect3DTexture8** ppTexture)
{
    *ppTexture = nullptr;
    STextureSlot* pSlot = AllocSlot();
    if (!pSlot)
        return E_FAIL;
    if (!g_pd3dDevice)
        return E_FAIL;
    IDirect3DTexture8* pTexture = nullptr;
    const HRESULT hr = g_pd3dDevice->CreateTexture(nWidth, nHeight, nLevels, dwUsage, Format, Pool, &pTexture);
    if (FAILED(hr) || !pTexture) {
        WriteLog("CreateTexture ERROR: ");
        LogD3DResult(hr);
        return E_FAIL;
    }
    FillSlot(pSlot, "#create#", pTexture);
    // The flag keeps AllocSlot from evicting the texture even when its count falls to 0. Flush and
    // ReleaseTexture still remove it.
    pSlot->m_dwFlags = TEXTURE_SLOT_FIXED;
    ++m_nTextureCount;
    *ppTexture = pTexture;
    return S_OK;
}

HRESULT CTextureCache::LoadTexture(UINT nLevels, LPCSTR pszPath, IDirect3DTexture8** ppTexture, D3DFORMAT Format)
{
    *ppTexture = nullptr;
    // The directory is not part of the key, so files of the same name in different folders share
    // one entry.
    const char* pszKey = FileKey(pszPath);
    if (IDirect3DTexture8* pHit = Find(pszKey)) {
        *ppTexture = pHit;
        return S_OK;
    }
    STextureSlot* pSlot = AllocSlot();
    if (!pSlot) {
        DebugPrintf("テクスチャ枚数の限界を超えました。[%s]\n", pszPath);
        return E_FAIL;
    }
    if (Format == D3DFMT_UNKNOWN) {
        // With no format given, .bmp files get one alpha bit and the others four. The match is
        // case-sensitive, so an extension in capitals takes the four-bit format.
        const char* pszDot = std::strrchr(pszKey, '.');
        Format = (pszDot && std::strcmp(pszDot, ".bmp") == 0) ? D3DFMT_A1R5G5B5 : D3DFMT_A4R4G4B4;
    }
    // Low-texture mode asks for 128 x 128 whatever the size of the file.
    const UINT nSize = g_Config.bLowTexture ? 128 : D3DX_DEFAULT;
    IDirect3DTexture8* pTexture = nullptr;
    const HRESULT hr = s_pfnFromFile(g_pd3dDevice, pszPath, nSize, nSize, nLevels, 0, Format, D3DPOOL_MANAGED,
                                     kTextureFilter, kTextureFilter, kRedColorKey, &pTexture);
    if (FAILED(hr) || !pTexture) {
        DebugPrintf("Load texture[%s]-error\n", pszPath);
        LogD3DResult(hr);
        // Success without a texture is turned into E_FAIL, so a caller needs to check only the
        // result.
        return FAILED(hr) ? hr : E_FAIL;
    }
    FillSlot(pSlot, pszKey, pTexture);
    ++m_nTextureCount;
    *ppTexture = pTexture;
    return S_OK;
}

HRESULT CTextureCache::LoadTextureLB(UINT nLevels, LPCSTR pszName, IDirect3DTexture8** ppTexture, int nArchive,
                                     D3DCOLOR ColorKey)
{
    *ppTexture = nullptr;
    // A hit returns the texture as it was first loaded; nArchive and ColorKey are not compared.
    if (IDirect3DTexture8* pHit = Find(pszName)) {
        *ppTexture = pHit;
        return S_OK;
    }
    STextureSlot* pSlot = AllocSlot();
    if (!pSlot)
        return E_FAIL;
    char szEntry[MAX_PATH];
    // The archive is searched for the name written to szEntry, while the slot is filed under
    // pszName as passed. A mono copy and a plain one can thus be cached side by side.
    const bool bMono = StripMonoPrefix(szEntry, sizeof(szEntry), pszName);
    DWORD dwCapacity = 0;
    BYTE* pBuffer = LoadBuffer(&dwCapacity);
    if (!pBuffer)
        return E_FAIL;
    const DWORD dwSize = LoadDataNameBZ(pBuffer, nArchive, szEntry, dwCapacity);
    if (dwSize == 0)
        return E_FAIL;
    const UINT nSize = g_Config.bLowTexture ? 0 : D3DX_DEFAULT;
    IDirect3DTexture8* pTexture = nullptr;
    const HRESULT hr = s_pfnFromMemory(g_pd3dDevice, pBuffer, dwSize, nSize, nSize, nLevels, 0, D3DFMT_UNKNOWN,
                                       D3DPOOL_MANAGED, kTextureFilter, kTextureFilter, ColorKey, &pTexture);
    if (FAILED(hr) || !pTexture) {
        DebugPrintf("Load texture %s error\n", pszName);
        LogD3DResult(hr);
        return FAILED(hr) ? hr : E_FAIL;
    }
    if (bMono)
        ConvertTextureToMono(pTexture);
    FillSlot(pSlot, pszName, pTexture);
    ++m_nTextureCount;
    *ppTexture = pTexture;
    return S_OK;
}

HRESULT CTextureCache::LoadTextureEx(LPCSTR pszPath, IDirect3DTexture8** ppTexture, UINT nWidth, UINT nHeight,
                                     UINT nLevels, DWORD dwUsage, D3DFORMAT Format, D3DPOOL Pool, DWORD dwFilter,
                                     DWORD dwMipFilter, D3DCOLOR ColorKey)
{
    *ppTexture = nullptr;
    const char* pszKey = FileKey(pszPath);
    // Size, format, filters and colour key are not compared: the first load decides them for later
    // callers of the same file name.
    if (IDirect3DTexture8* pHit = Find(pszKey)) {
        *ppTexture = pHit;
        return S_OK;
    }
    char szPath[MAX_PATH];
    const bool bMono = StripMonoPrefix(szPath, sizeof(szPath), pszPath);
    STextureSlot* pSlot = AllocSlot();
    if (!pSlot)
        return E_FAIL;
    IDirect3DTexture8* pTexture = nullptr;
    HRESULT hr = s_pfnFromFile(g_pd3dDevice, szPath, nWidth, nHeight, nLevels, dwUsage, Format, Pool, dwFilter,
                               dwMipFilter, ColorKey, &pTexture);
    if (SUCCEEDED(hr) && !pTexture)
        hr = E_FAIL;
    if (FAILED(hr)) {
        DebugPrintf("Load texture \"%s\" error\n", pszPath);
        return hr;
    }
    if (bMono)
        ConvertTextureToMono(pTexture);
    FillSlot(pSlot, pszKey, pTexture);
    ++m_nTextureCount;
    *ppTexture = pTexture;
    return S_OK;
}

// Ignores the reference count, so other holders must not use their pointers afterwards; DropRef is
// the way to give up a single share. The caller's pointer is nulled even if the texture turns out
// to be in no slot.
void CTextureCache::ReleaseTexture(IDirect3DTexture8** ppTexture)
{
    if (!ppTexture)
        return;
    IDirect3DTexture8* pTexture = *ppTexture;
    *ppTexture = nullptr;
    if (!pTexture)
        return;
    const int n = FindSlotOf(pTexture);
    if (n < 0) {
        DebugPrintf("not find texture release\n");
        return;
    }
    STextureSlot& s = m_Slots[n];
    s.m_pTexture = nullptr;
    s.m_szName[0] = '\0';
    s.m_dwFlags = 0;
    s.m_dwRefCount = 0;
    s.m_dwAge = 0;
    --m_nTextureCount;
    // A stage still pointing at it would skip binding a new texture that
    // happens to get the same address.
    for (auto& p : m_pStage)
        if (p == pTexture)
            p = nullptr;
    pTexture->Release();
}

void CTextureCache::DropRef(IDirect3DTexture8** ppTexture)
{
    if (!ppTexture || !*ppTexture)
        return;
    // At a count of 0 the texture stays loaded, and Find can bring it back until AllocSlot needs
    // the slot. The caller's pointer is left unchanged and should not be used once its reference
    // is gone.
    const int n = FindSlotOf(*ppTexture);
    if (n >= 0 && m_Slots[n].m_dwRefCount > 0)
        --m_Slots[n].m_dwRefCount;
}

void CTextureCache::Flush()
{
    ReleaseChipPageStaging();
    // Removes every texture, fixed and referenced ones included. Pointers held outside have to be
    // loaded again, as InitSurfaceEffects does with the cloud shadow.
    for (auto& s : m_Slots) {
        s.m_dwFlags = 0;
        s.m_dwAge = 0;
        if (s.m_pTexture)
            Evict(&s);
    }
    ForgetBoundTextures();
}

void CTextureCache::ForgetBoundTextures()
{
    for (auto& p : m_pStage)
        p = nullptr;
}

void CTextureCache::SetTexture(DWORD dwStage, IDirect3DTexture8* pTexture)
{
    // Without a device nothing is recorded, so a later call is not skipped as already done. A
    // texture bound on the device directly would make m_pStage wrong.
    if (dwStage >= TEXTURE_STAGE_COUNT || m_pStage[dwStage] == pTexture || !g_pd3dDevice)
        return;
    g_pd3dDevice->SetTexture(dwStage, pTexture);
    m_pStage[dwStage] = pTexture;
}

void FreeTexture(IDirect3DTexture8** ppTexture) { g_TextureCache.ReleaseTexture(ppTexture); }

namespace {

// nMin has to be a power of two above 0, since doubling 0 would never end the loop. For n = 640
// and nMin = 256 it goes 256, 512, 1024.
int PowerOfTwoAtLeast(int n, int nMin)
{
    int p = nMin;
    while (p < n)
        p *= 2;
    return p;
}

}  // namespace

HRESULT LoadTextureLB_G32(LPCSTR pszName, IDirect3DTexture8** ppTexture, int nArchive, D3DFORMAT Format, int nWidth,
                          int nHeight)
{
    *ppTexture = nullptr;
    if (IDirect3DTexture8* pHit = g_TextureCache.Find(pszName)) {
        *ppTexture = pHit;
        return S_OK;
    }
    // The upper limit also keeps the byte count in range: 4096 x 4096 x 2 is 33554432, well within
    // a DWORD.
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 4096 || nHeight > 4096)
        return E_FAIL;
    STextureSlot* pSlot = g_TextureCache.AllocSlot();
    if (!pSlot)
        return E_FAIL;
    DWORD dwCapacity = 0;
    BYTE* pBuffer = LoadBuffer(&dwCapacity);
    if (!pBuffer)
        return E_FAIL;
    // The entry is taken as 16-bit pixels from its first byte, two bytes each. A longer entry is
    // accepted and its tail ignored.
    const DWORD dwNeed = static_cast<DWORD>(nWidth) * static_cast<DWORD>(nHeight) * 2;
    const DWORD dwSize = LoadDataNameBZ(pBuffer, nArchive, pszName, dwCapacity);
    if (dwSize == 0)
        return E_FAIL;
    if (dwSize < dwNeed) {
        DebugPrintf("Load texture LB_G32 %s: entry of %u bytes is short of %dx%d\n", pszName,
                    static_cast<unsigned>(dwSize), nWidth, nHeight);
        return E_FAIL;
    }
    int tw = nWidth, th = nHeight;
    // Up to 256 on both sides the texture has the image's own size. Beyond that it is a square:
    // 300 x 200 gives 512 x 512, with the image in the top-left corner.
    if (nWidth > 256 || nHeight > 256)
        tw = th = PowerOfTwoAtLeast(nWidth > nHeight ? nWidth : nHeight, 256);
    IDirect3DTexture8* pTexture = nullptr;
    HRESULT hr = g_pd3dDevice ? g_pd3dDevice->CreateTexture(tw, th, 1, 0, Format, D3DPOOL_MANAGED, &pTexture)
                              : E_FAIL;
    if (SUCCEEDED(hr) && pTexture) {
        const RECT rc = {0, 0, nWidth, nHeight};
        const POINT pt = {0, 0};
        if (!CopyRectToTexture(reinterpret_cast<const WORD*>(pBuffer), &rc, nWidth, pTexture, &pt)) {
            // The texture is in no slot yet, so it is released directly; ReleaseTexture would not
            // find it.
            pTexture->Release();
            pTexture = nullptr;
            hr = E_FAIL;
        }
    } else if (SUCCEEDED(hr)) {
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        DebugPrintf("Load texture LB_G32 %s error Data(%dx%d) CreateTexture(%dx%d)\n", pszName, nWidth, nHeight, tw,
                    th);
        LogD3DResult(hr);
        return hr;
    }
    // Counted like every other texture, so that its release balances.
    g_TextureCache.Adopt(pSlot, pszName, pTexture);
    *ppTexture = pTexture;
    return S_OK;
}

bool FillTextureFromArchive(IDirect3DTexture8** ppTexture, DWORD dwId, int nWidth, int nHeight)
{
    if (nWidth <= 0 || nHeight <= 0)
        return false;
    DWORD dwCapacity = 0;
    BYTE* pBuffer = LoadBuffer(&dwCapacity);
    if (!pBuffer)
        return false;
    const DWORD dwSize = LoadDataBZ(pBuffer, dwId, dwCapacity);
    if (dwSize == 0)
        return false;
    // The length is checked before the copy, which would otherwise read leftovers of an earlier
    // load: 64 x 64 pixels need 8192 bytes.
    if (dwSize < static_cast<DWORD>(nWidth) * static_cast<DWORD>(nHeight) * 2) {
        DebugPrintf("FillTextureFromArchive: entry %08x is short of %dx%d\n", static_cast<unsigned>(dwId), nWidth,
                    nHeight);
        return false;
    }
    // An existing texture is refilled in place. Only a null pointer makes a new one, and
    // CreateTexture puts it in a fixed slot, so it is not evicted between refills.
    if (!*ppTexture &&
        FAILED(g_TextureCache.CreateTexture(nWidth, nHeight, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, ppTexture)))
        return false;
    const RECT rc = {0, 0, nWidth, nHeight};
    const POINT pt = {0, 0};
    return CopyRectToTexture(reinterpret_cast<const WORD*>(pBuffer), &rc, nWidth, *ppTexture, &pt);
}

// ---- vertex buffers ----

namespace {
int s_nVertexBuffers;
DWORD s_dwVertexBufferBytes;
}  // namespace

HRESULT CreateVertecBuffer(UINT nLength, DWORD dwUsage, DWORD dwFVF, D3DPOOL Pool, IDirect3DVertexBuffer8** ppBuffer)
{
    *ppBuffer = nullptr;
    const HRESULT hr =
        g_pd3dDevice ? g_pd3dDevice->CreateVertexBuffer(nLength, dwUsage, dwFVF, Pool, ppBuffer) : E_FAIL;
    if (FAILED(hr) || !*ppBuffer) {
        WriteLog("CreateVertecBuffer : ");
        LogD3DResult(hr);
        *ppBuffer = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Counted only after success, to balance the decrement in ReleaseVertexBuffer.
    ++s_nVertexBuffers;
    s_dwVertexBufferBytes += nLength;
    return hr;
}

void ReleaseVertexBuffer(IDirect3DVertexBuffer8** ppBuffer)
{
    if (!ppBuffer || !*ppBuffer)
        return;
    (*ppBuffer)->Release();
    *ppBuffer = nullptr;
    --s_nVertexBuffers;
}

int GetVertexBufferCount() { return s_nVertexBuffers; }
DWORD GetVertexBufferBytes() { return s_dwVertexBufferBytes; }

// ---- chip pages ----

namespace {

SChipPage s_ChipPages[CHIP_PAGE_COUNT] = {};
// Zeroed entries would match the key pair (0, 0), so the first GetChipPage resets them to -1
// before it searches.
bool s_bChipPagesReset = false;
IDirect3DSurface8* s_pChipStaging;
// The tile last copied into a staging cell, or -1 for a cell that is already clear.
SHORT s_nStagedTile[256];

// Works as a pair with SetChipPage to move a page to the young end. With ages 500, 499 and 498,
// reusing the 498 page sets it to 0 and then 1; SetChipPage lowers the others to 499 and 498 and
// gives this one 500. A page older than the reused one goes up by one and back down, so the order
// of the rest is kept.
void ClearChipPage(int i)
{
    const int old = s_ChipPages[i].m_nAge;
    s_ChipPages[i] = {0, -1, -1};
    for (auto& e : s_ChipPages)
        if (e.m_nAge < old)
            ++e.m_nAge;
}

void SetChipPage(int i, SHORT a, SHORT b)
{
    for (auto& e : s_ChipPages)
        if (e.m_nAge > 0)
            --e.m_nAge;
    s_ChipPages[i] = {500, a, b};
}

// Composes the page in a system-memory surface kept between calls, then copies it to the page's
// work texture. False means that the page must not be registered under its keys.
bool BuildChipPage(int nPage, const WORD* pTiles, DWORD dwTileCount, const WORD* pTable)
{
    if (!g_pd3dDevice)
        return false;
    if (!s_pChipStaging) {
        if (FAILED(g_pd3dDevice->CreateImageSurface(256, 256, D3DFMT_A4R4G4B4, &s_pChipStaging)) ||
            !s_pChipStaging) {
            s_pChipStaging = nullptr;
            return false;
        }
        D3DLOCKED_RECT lr;
        if (FAILED(s_pChipStaging->LockRect(&lr, nullptr, 0))) {
            s_pChipStaging->Release();
            s_pChipStaging = nullptr;
            return false;
        }
        // Cleared row by row, because Pitch may be larger than the 512 bytes that 256 16-bit
        // texels take.
        for (int y = 0; y < 256; ++y)
            std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0, 512);
        s_pChipStaging->UnlockRect();
        // The surface is new and blank, so marks left from a previous one no longer apply.
        for (auto& t : s_nStagedTile)
            t = -1;
    }
    IDirect3DTexture8* pPage = g_WorkTextures[CHIP_PAGE_FIRST_WORK_TEXTURE + nPage];
    if (!pPage)
        return false;
    D3DLOCKED_RECT lr;
    if (FAILED(s_pChipStaging->LockRect(&lr, nullptr, 0)))
        return false;
    for (int cell = 0; cell < 256; ++cell) {
        WORD g = pTable[cell];
        // An index past the end of the tile set is treated as empty, which keeps the copy below
        // from reading beyond pTiles.
        if (g != CHIP_TILE_EMPTY && g >= dwTileCount)
            g = CHIP_TILE_EMPTY;
        // A cell is 16 texels square, so 32 bytes wide, with 16 cells to a row. Cell 35 is row 2,
        // column 3: it starts 32 lines down and 96 bytes in.
        BYTE* pCell = static_cast<BYTE*>(lr.pBits) + (cell / 16) * 16 * lr.Pitch + (cell % 16) * 32;
        if (g == CHIP_TILE_EMPTY) {
            // The surface still holds the previous page, so a cell that had a tile must be wiped
            // or it would show through; one already clear is skipped.
            if (s_nStagedTile[cell] != -1)
                for (int row = 0; row < 16; ++row)
                    std::memset(pCell + row * lr.Pitch, 0, 32);
            s_nStagedTile[cell] = -1;
        } else {
            // Copied even when the same index is already staged, because the index may now refer
            // to a different tile set.
            const WORD* pTile = pTiles + static_cast<size_t>(g) * 256;
            for (int row = 0; row < 16; ++row)
                std::memcpy(pCell + row * lr.Pitch, pTile + row * 16, 32);
            s_nStagedTile[cell] = static_cast<SHORT>(g);
        }
    }
    s_pChipStaging->UnlockRect();
    IDirect3DSurface8* pDst = nullptr;
    if (FAILED(pPage->GetSurfaceLevel(0, &pDst)) || !pDst)
        return false;
    // CopyRects does not convert formats, so the work texture has to be A4R4G4B4 like the staging
    // surface.
    const HRESULT hr = g_pd3dDevice->CopyRects(s_pChipStaging, nullptr, 0, pDst, nullptr);
    // GetSurfaceLevel added a reference, which has to be given back whether or not the copy
    // worked.
    pDst->Release();
    return SUCCEEDED(hr);
}

}  // namespace

// A page is matched by its keys alone, so this is needed when the tiles behind a key pair change.
void ResetChipPageCache()
{
    for (auto& e : s_ChipPages)
        e = {0, -1, -1};
    s_bChipPagesReset = true;
}

int GetChipPage(SHORT nKeyA, SHORT nKeyB, const WORD* pTiles, DWORD dwTileCount, const WORD* pTileTable)
{
    if (!s_bChipPagesReset)
        ResetChipPageCache();
    for (int i = 0; i < CHIP_PAGE_COUNT; ++i) {
        if (s_ChipPages[i].m_nKeyA == nKeyA && s_ChipPages[i].m_nKeyB == nKeyB) {
            // A hit only renews the age; the tiles and the table passed in are not looked at.
            ClearChipPage(i);
            SetChipPage(i, nKeyA, nKeyB);
            return i;
        }
    }
    // Picks the page with the lowest age, the first one on a tie, so after a reset the pages fill
    // from index 0 upwards.
    int n = 0;
    for (int i = 1; i < CHIP_PAGE_COUNT; ++i)
        if (s_ChipPages[i].m_nAge < s_ChipPages[n].m_nAge)
            n = i;
    ClearChipPage(n);
    // After a failed build the page keeps the keys -1, -1, so the next request for this pair tries
    // again; the index is returned all the same. With pTiles or pTileTable null nothing is drawn,
    // and the page is only reserved under the keys.
    if (pTiles && pTileTable && !BuildChipPage(n, pTiles, dwTileCount, pTileTable))
        return n;
    SetChipPage(n, nKeyA, nKeyB);
    return n;
}

const SChipPage& GetChipPageEntry(int nIndex) { return s_ChipPages[nIndex]; }

void ReleaseChipPageStaging()
{
    // The pointer is nulled so that the next BuildChipPage creates and clears a new surface.
    if (s_pChipStaging) {
        s_pChipStaging->Release();
        s_pChipStaging = nullptr;
    }
}
