// Reader of DDS image files (uncompressed RGB, luminance, alpha; DXT1-5).
// Every size and count in the file is checked against the bytes present.
#pragma once

#include <string>
#include <vector>

#include "d3dx8tex.h"

namespace vrn_d3dx {

struct DdsImage {
    D3DFORMAT fmt = D3DFMT_UNKNOWN;  // layout of the level data below
    UINT width = 0, height = 0;
    std::vector<std::vector<BYTE>> levels;  // Direct3D layout, tightly packed rows
};

// False with a reason in *pError for anything malformed or unsupported.
bool ReadDds(const BYTE* pData, size_t size, DdsImage* pOut, std::string* pError);

} // namespace vrn_d3dx
