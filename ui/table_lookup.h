// Look-ups into tables that later subsystems own (item names and icons, face
// pictures, the icon sheet, the game's flag words). They set the hooks at
// start-up; an unset hook answers "nothing", which the callers draw as
// nothing.
#pragma once

#include "win_types.h"

// The item's name (Shift-JIS, zero-terminated) or null when there is none.
typedef const char* (*PFN_GETITEMNAME)(int nItem);
// The item's icon number on the icon sheet, -1 when there is none.
typedef int (*PFN_GETITEMICON)(int nItem);
// Fetches the face picture into the face cache (may load it).
typedef void (*PFN_FETCHFACE)(int nFace);
// Copies the face picture into 16-bit A1R5G5B5 pixels of w x h (pitch in
// bytes); false when the face cannot be drawn.
typedef bool (*PFN_DRAWFACE)(int nFace, WORD* pPixels, int nPitch, int nWidth, int nHeight);
// The game state's flag words: index 0 the first, 1 the second.
typedef DWORD (*PFN_GETGAMEFLAGS)(int nWord);

void SetItemNameHook(PFN_GETITEMNAME pfn);
void SetItemIconHook(PFN_GETITEMICON pfn);
void SetFaceHooks(PFN_FETCHFACE pfnFetch, PFN_DRAWFACE pfnDraw);
void SetGameFlagsHook(PFN_GETGAMEFLAGS pfn);

const char* LookupItemName(int nItem);
int LookupItemIcon(int nItem);
void FetchFacePicture(int nFace);
bool DrawFacePicture(int nFace, WORD* pPixels, int nPitch, int nWidth, int nHeight);
DWORD GetGameFlags();
DWORD GetGameFlags2();

// Bits of the flag words that windows read.
constexpr DWORD GAMEFLAG_HURRY_ALLOWED = 0x8000;     // first word: buttons may hurry the typing
constexpr DWORD GAMEFLAG2_NO_MESSAGE_FRAME = 0x0800; // second word: no frame, arrow after the text
constexpr DWORD GAMEFLAG2_LONG_NAMES = 0x4000;       // second word: long speaker names
constexpr DWORD GAMEFLAG2_MIRROR = 0x10000;          // second word: window pictures mirrored

// The 16 x 16 icon sheet (16-bit pixels, pitch in bytes), set when the
// window pictures are loaded; null pixels = none.
struct SIconSheet {
    const WORD* pPixels = nullptr;
    int nPitch = 0;
    int nWidth = 0;
    int nHeight = 0;
};
void SetIconSheet(const SIconSheet& sheet);
const SIconSheet& GetIconSheet();

// Copies icon n (column n mod 16, row n / 16 of the sheet) to (x, y) of the
// 16-bit image, clipped to the image; icons outside 0..255 or outside the
// sheet draw nothing.
struct SFontImage;
void CopyIconCell(int nIcon, int x, int y, const SFontImage* pImage);
