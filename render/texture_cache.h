// The texture cache: every texture of the program is created or loaded
// through it into one of 353 named, reference-counted slots with an age, and
// bound through it. Also the chip-page cache of the character sprites and
// the vertex-buffer helpers.
#pragma once

#include "d3d8.h"

constexpr int TEXTURE_SLOT_COUNT = 353;
constexpr DWORD TEXTURE_SLOT_FIXED = 0x1;
constexpr int TEXTURE_STAGE_COUNT = 8;

struct STextureSlot {
    INT m_nId;
    DWORD m_dwFlags;
    DWORD m_dwRefCount;
    DWORD m_dwAge;
    char m_szName[256];
    IDirect3DTexture8* m_pTexture;
};

// Image loaders behind the cache (the D3DX functions; tests put their own).
// No image information or palette is ever asked for.
typedef HRESULT (*PFN_TEXTUREFROMFILE)(IDirect3DDevice8* pDevice, LPCSTR pszFile, UINT nWidth, UINT nHeight,
                                       UINT nLevels, DWORD dwUsage, D3DFORMAT Format, D3DPOOL Pool,
                                       DWORD dwFilter, DWORD dwMipFilter, D3DCOLOR ColorKey,
                                       IDirect3DTexture8** ppTexture);
typedef HRESULT (*PFN_TEXTUREFROMMEMORY)(IDirect3DDevice8* pDevice, LPCVOID pData, UINT nSize, UINT nWidth,
                                         UINT nHeight, UINT nLevels, DWORD dwUsage, D3DFORMAT Format,
                                         D3DPOOL Pool, DWORD dwFilter, DWORD dwMipFilter, D3DCOLOR ColorKey,
                                         IDirect3DTexture8** ppTexture);
// Null restores the D3DX loaders.
void SetTextureLoaders(PFN_TEXTUREFROMFILE pfnFile, PFN_TEXTUREFROMMEMORY pfnMemory);

// The buffer archive textures are decompressed into before creation (the
// texture-file work area by default).
void SetTextureLoadBuffer(BYTE* pBuffer, DWORD dwSize);

class CTextureCache {
public:
    CTextureCache();

    HRESULT CreateTexture(UINT nWidth, UINT nHeight, UINT nLevels, DWORD dwUsage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture8** ppTexture);
    // Format 0: A1R5G5B5 for ".bmp", else A4R4G4B4.
    HRESULT LoadTexture(UINT nLevels, LPCSTR pszPath, IDirect3DTexture8** ppTexture, D3DFORMAT Format);
    HRESULT LoadTextureLB(UINT nLevels, LPCSTR pszName, IDirect3DTexture8** ppTexture, int nArchive,
                          D3DCOLOR ColorKey);
    HRESULT LoadTextureEx(LPCSTR pszPath, IDirect3DTexture8** ppTexture, UINT nWidth, UINT nHeight, UINT nLevels,
                          DWORD dwUsage, D3DFORMAT Format, D3DPOOL Pool, DWORD dwFilter, DWORD dwMipFilter,
                          D3DCOLOR ColorKey);
    // Frees the texture's slot whatever its reference count; clears *ppTexture.
    void ReleaseTexture(IDirect3DTexture8** ppTexture);
    void DropRef(IDirect3DTexture8** ppTexture);
    // Device release: every slot emptied, fixed ones too.
    void Flush();
    void SetTexture(DWORD dwStage, IDirect3DTexture8* pTexture);
    // The stage bindings of a device that is gone.
    void ForgetBoundTextures();
    IDirect3DTexture8* Find(LPCSTR pszName);
    STextureSlot* AllocSlot();
    // Puts a texture made elsewhere into the slot (one reference, age 0).
    void Adopt(STextureSlot* pSlot, LPCSTR pszName, IDirect3DTexture8* pTexture);
    // Writes the table to the log.
    void DumpList();

    const STextureSlot& GetSlot(int nIndex) const { return m_Slots[nIndex]; }
    int GetTextureCount() const { return m_nTextureCount; }
    IDirect3DTexture8* GetBoundTexture(DWORD dwStage) const { return m_pStage[dwStage]; }
    // Slot holding the texture, -1 when none.
    int FindSlotOf(const IDirect3DTexture8* pTexture) const;

private:
    void Touch(STextureSlot* pSlot);
    void Evict(STextureSlot* pSlot);
    void FillSlot(STextureSlot* pSlot, LPCSTR pszName, IDirect3DTexture8* pTexture);

    INT m_nTextureCount;
    DWORD m_dwFlags;
    STextureSlot m_Slots[TEXTURE_SLOT_COUNT];
    IDirect3DTexture8* m_pStage[TEXTURE_STAGE_COUNT];
};

extern CTextureCache g_TextureCache;

// ReleaseTexture on the global cache.
void FreeTexture(IDirect3DTexture8** ppTexture);
// A raw image of w x h 16-bit pixels from an archive entry.
HRESULT LoadTextureLB_G32(LPCSTR pszName, IDirect3DTexture8** ppTexture, int nArchive, D3DFORMAT Format, int nWidth,
                          int nHeight);
// A raw w x h 16-bit image by entry id into the top left of *ppTexture
// (created as A4R4G4B4 when null).
bool FillTextureFromArchive(IDirect3DTexture8** ppTexture, DWORD dwId, int nWidth, int nHeight);
// Logs the name of the three common Direct3D failures.
void LogD3DResult(HRESULT hr);

// ---- vertex buffers ----
HRESULT CreateVertecBuffer(UINT nLength, DWORD dwUsage, DWORD dwFVF, D3DPOOL Pool,
                           IDirect3DVertexBuffer8** ppBuffer);
void ReleaseVertexBuffer(IDirect3DVertexBuffer8** ppBuffer);
int GetVertexBufferCount();
DWORD GetVertexBufferBytes();

// ---- chip pages ----
constexpr int CHIP_PAGE_COUNT = 180;
constexpr int CHIP_PAGE_FIRST_WORK_TEXTURE = 23;
constexpr WORD CHIP_TILE_EMPTY = 0xFFFF;
struct SChipPage {
    INT m_nAge;
    SHORT m_nKeyA;
    SHORT m_nKeyB;
};
void ResetChipPageCache();
// The page (0..179) holding (A, B); on a miss the least recently used page
// is rebuilt from the tiles (16 x 16 pixels each, dwTileCount of them; ids
// beyond count as empty) when pTiles is not null.
int GetChipPage(SHORT nKeyA, SHORT nKeyB, const WORD* pTiles, DWORD dwTileCount, const WORD* pTileTable);
const SChipPage& GetChipPageEntry(int nIndex);
// The staging surface (device release).
void ReleaseChipPageStaging();
