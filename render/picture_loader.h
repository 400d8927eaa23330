// Picture front ends: full-screen backgrounds, visuals, the area map and
// face pictures from archive entries of raw 16-bit pixels into the work
// textures that show them.
#pragma once

#include "d3d8.h"

// Work textures the pictures go into.
constexpr int WORK_TEXTURE_VISUAL = 11;       // 1024 x 512
constexpr int WORK_TEXTURE_VISUAL2 = 12;      // 1024 x 512, second half of a split visual
constexpr int WORK_TEXTURE_AREA_MAP = 18;     // 1024 x 512, top half of the area map
constexpr int WORK_TEXTURE_AREA_MAP2 = 19;    // bottom half
constexpr int WORK_TEXTURE_BACK_FIRST = 203;  // six 256 x 256 background tiles

// 768 x 512 picture into the six background tiles.
bool LoadBack(DWORD dwId);
// The rectangle (default 0, 0, 640, 480) of a picture with rows of 768
// pixels into the visual texture.
bool LoadVisual(DWORD dwId, const RECT* pRect = nullptr);
// 1024 x 768 picture into the two visual textures.
bool LoadVisualSplit(DWORD dwId);
// 1024 x 1024 picture (through the map-picture cache) into the two
// area-map textures.
bool LoadAreaMapPicture(DWORD dwId);
// The face's 128 x 128 picture into quarter 0..3 of a 256 x 256 texture.
bool DrawFaceToTexture(int nFace, IDirect3DTexture8* pTexture, int nQuarter);
