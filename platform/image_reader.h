// Decoders of the picture files the texture loader takes: DDS (level 0),
// BMP, TGA, PNG and JPEG. Every size in a file is checked against the bytes
// present; a damaged or unsupported file is refused with a reason.
#pragma once

#include <string>
#include <vector>

#include "d3dx8tex.h"

namespace vrn_d3dx {

// A decoded picture as A8R8G8B8 values, rows top to bottom.
struct Image {
    UINT width = 0, height = 0;
    std::vector<DWORD> argb;
    D3DFORMAT srcFormat = D3DFMT_A8R8G8B8;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
};

// Largest side of a picture file the loader decodes.
constexpr UINT kMaxImageSide = 16384;

// Any supported file, told apart by its first bytes (TGA has none: what is
// nothing else is tried as TGA). False with a reason in *pError.
bool DecodeImage(const BYTE* pData, size_t size, Image* pOut, std::string* pError);

// One format each; DecodeImage chooses among them.
bool ReadBmp(const BYTE* pData, size_t size, Image* pOut, std::string* pError);
bool ReadTga(const BYTE* pData, size_t size, Image* pOut, std::string* pError);
bool ReadPng(const BYTE* pData, size_t size, Image* pOut, std::string* pError);
bool ReadJpeg(const BYTE* pData, size_t size, Image* pOut, std::string* pError);

// The bits of px under mask, scaled to 0..255 (0 for an empty mask).
DWORD MaskChannel(DWORD px, DWORD mask);

} // namespace vrn_d3dx
