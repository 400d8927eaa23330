#include "ui/table_lookup.h"

#include "render/font.h"

namespace {
PFN_GETITEMNAME s_pfnItemName = nullptr;
PFN_GETITEMICON s_pfnItemIcon = nullptr;
PFN_FETCHFACE s_pfnFetchFace = nullptr;
PFN_DRAWFACE s_pfnDrawFace = nullptr;
PFN_GETGAMEFLAGS s_pfnGameFlags = nullptr;
SIconSheet s_IconSheet;
}  // namespace

void SetItemNameHook(PFN_GETITEMNAME pfn) { s_pfnItemName = pfn; }
void SetItemIconHook(PFN_GETITEMICON pfn) { s_pfnItemIcon = pfn; }
void SetFaceHooks(PFN_FETCHFACE pfnFetch, PFN_DRAWFACE pfnDraw)
{
    s_pfnFetchFace = pfnFetch;
    s_pfnDrawFace = pfnDraw;
}
void SetGameFlagsHook(PFN_GETGAMEFLAGS pfn) { s_pfnGameFlags = pfn; }

const char* LookupItemName(int nItem) { return s_pfnItemName ? s_pfnItemName(nItem) : nullptr; }
int LookupItemIcon(int nItem) { return s_pfnItemIcon ? s_pfnItemIcon(nItem) : -1; }
void FetchFacePicture(int nFace)
{
    if (s_pfnFetchFace)
        s_pfnFetchFace(nFace);
}
bool DrawFacePicture(int nFace, WORD* pPixels, int nPitch, int nWidth, int nHeight)
{
    return s_pfnDrawFace && pPixels && s_pfnDrawFace(nFace, pPixels, nPitch, nWidth, nHeight);
}
DWORD GetGameFlags() { return s_pfnGameFlags ? s_pfnGameFlags(0) : 0; }
DWORD GetGameFlags2() { return s_pfnGameFlags ? s_pfnGameFlags(1) : 0; }

void SetIconSheet(const SIconSheet& sheet) { s_IconSheet = sheet; }
const SIconSheet& GetIconSheet() { return s_IconSheet; }

void CopyIconCell(int nIcon, int x, int y, const SFontImage* pImage)
{
    const SIconSheet& sheet = s_IconSheet;
    if (nIcon < 0 || nIcon > 255 || !sheet.pPixels || !pImage || !pImage->pPixels)
        return;
    const int sx = (nIcon % 16) * 16, sy = (nIcon / 16) * 16;
    if (sx + 16 > sheet.nWidth || sy + 16 > sheet.nHeight)
        return;
    for (int row = 0; row < 16; ++row) {
        const int dy = y + row;
        if (dy < 0 || dy >= pImage->nHeight)
            continue;
        const WORD* pSrc = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(sheet.pPixels) +
                                                         static_cast<size_t>(sy + row) * sheet.nPitch) + sx;
        WORD* pDst = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(pImage->pPixels) +
                                             static_cast<size_t>(dy) * pImage->nPitch);
        for (int col = 0; col < 16; ++col) {
            const int dx = x + col;
            if (dx < 0 || dx >= pImage->nWidth)
                continue;
            pDst[dx] = pSrc[col];
        }
    }
}
