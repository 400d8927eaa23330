/*
 * Copies 16-bit pictures into textures in tiles or halves. Full-screen pictures are decompressed
 * into one shared work buffer, so each load overwrites the previous picture and its pixels must be
 * copied out before the next. Area maps and faces come from their own sources instead. A false
 * result can leave some of the textures already updated.
 */
#include "render/picture_loader.h"

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/work_memory.h"
#include "render/device_resources.h"
#include "render/pixel_helpers.h"

namespace {

// Decompresses the picture into BuffWork (below the compressed read buffer
// that shares the area); its size in bytes, 0 on failure.
DWORD LoadPicture(DWORD dwId, const BYTE** ppPixels)
{
    *ppPixels = g_pBuffWork;
    if (!g_pBuffWork)
        return 0;
    return LoadDataBZ(g_pBuffWork, dwId, WORK_READ_BUFF_OFFSET);
}

// The rectangle of a picture with rows of nRowLen pixels and dwSize bytes
// into the texture's top left.
bool CopyPicture(const BYTE* pPixels, DWORD dwSize, int nRowLen, const RECT& rc, int nTexture)
{
    // Source rows are counted from the top of the picture, so everything down to rc.bottom must be
    // present: 480 rows of 768 pixels need 737,280 bytes.
    if (rc.left < 0 || rc.top < 0 || rc.right > nRowLen || rc.bottom <= rc.top || rc.right <= rc.left ||
        static_cast<DWORD>(rc.bottom) * nRowLen * 2 > dwSize)
        return false;
    const POINT pt = {0, 0};
    return CopyRectToTexture(reinterpret_cast<const WORD*>(pPixels), &rc, nRowLen, g_WorkTextures[nTexture], &pt);
}

}  // namespace

bool LoadBack(DWORD dwId)
{
    const BYTE* p;
    const DWORD dwSize = LoadPicture(dwId, &p);
    if (dwSize < 768u * 512u * 2u) {
        WriteLog("LoadBack Err\n");
        return false;
    }
    bool bOk = true;
    for (int i = 0; i < 6; ++i) {
        // Tiles run row by row, three across: i = 4 covers x 256 to 512 and y 256 to 512.
        const RECT rc = {(i % 3) * 256, (i / 3) * 256, (i % 3) * 256 + 256, (i / 3) * 256 + 256};
        // The copy stands left of && so that a failed tile doesn't stop the remaining ones.
        bOk = CopyPicture(p, dwSize, 768, rc, WORK_TEXTURE_BACK_FIRST + i) && bOk;
    }
    return bOk;
}

bool LoadVisual(DWORD dwId, const RECT* pRect)
{
    const BYTE* p;
    const DWORD dwSize = LoadPicture(dwId, &p);
    const RECT rc = pRect ? *pRect : RECT{0, 0, 640, 480};
    if (dwSize == 0 || !CopyPicture(p, dwSize, 768, rc, WORK_TEXTURE_VISUAL)) {
        WriteLog("LoadVisual Err\n");
        return false;
    }
    return true;
}

bool LoadVisualSplit(DWORD dwId)
{
    const BYTE* p;
    const DWORD dwSize = LoadPicture(dwId, &p);
    if (dwSize < 1024u * 768u * 2u) {
        WriteLog("LoadVisual Err\n");
        return false;
    }
    const RECT top = {0, 0, 1024, 512};
    const RECT bottom = {0, 512, 1024, 768};
    const bool bTop = CopyPicture(p, dwSize, 1024, top, WORK_TEXTURE_VISUAL);
    const bool bBottom = CopyPicture(p, dwSize, 1024, bottom, WORK_TEXTURE_VISUAL2);
    return bTop && bBottom;
}

bool LoadAreaMapPicture(DWORD dwId)
{
    const BYTE* p = g_MapPictureCache.Get(dwId);
    if (!p) {
        DebugPrintf("LoadAreaMapPicture: entry %08x is not available\n", static_cast<unsigned>(dwId));
        return false;
    }
    // The cache hands back only a pointer, so CopyPicture checks against this assumed size; an
    // entry must hold the full 2,097,152 bytes.
    const DWORD dwSize = 1024u * 1024u * 2u;
    const RECT top = {0, 0, 1024, 512};
    const RECT bottom = {0, 512, 1024, 1024};
    const bool bTop = CopyPicture(p, dwSize, 1024, top, WORK_TEXTURE_AREA_MAP);
    const bool bBottom = CopyPicture(p, dwSize, 1024, bottom, WORK_TEXTURE_AREA_MAP2);
    return bTop && bBottom;
}

bool DrawFaceToTexture(int nFace, IDirect3DTexture8* pTexture, int nQuarter)
{
    if (nQuarter < 0 || nQuarter > 3 || !pTexture)
        return false;
    const BYTE* p = GetFacePicture(nFace);
    if (!p)
        return false;
    const RECT rc = {0, 0, 128, 128};
    // Bit 0 picks the column and bit 1 the row: quarter 2 lands at (0, 128).
    const POINT pt = {(nQuarter & 1) * 128, (nQuarter >> 1) * 128};
    return CopyRectToTexture(reinterpret_cast<const WORD*>(p), &rc, 128, pTexture, &pt);
}
