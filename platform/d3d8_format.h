// Pixel formats of the Direct3D 8 layer: sizes, pitches, conversions to and
// from 32-bit ARGB, and DXT block decoding. No GL here (used by the D3DX
// loader and its fuzz targets too).
#pragma once

#include <cstddef>

#include "d3d8types.h"

namespace vrn_d3d {

bool IsCompressed(D3DFORMAT fmt);
// Bytes per pixel of an uncompressed colour format, 0 when unknown.
UINT BytesPerPixel(D3DFORMAT fmt);
// Formats textures and surfaces can hold.
bool IsSupportedColorFormat(D3DFORMAT fmt);
bool IsDepthFormat(D3DFORMAT fmt);
// Bytes of one row of pixels (compressed: one row of 4x4 blocks).
UINT RowPitch(D3DFORMAT fmt, UINT width);
// Rows of the pitch above (compressed: block rows).
UINT PitchRows(D3DFORMAT fmt, UINT height);
size_t LevelBytes(D3DFORMAT fmt, UINT width, UINT height);

// One pixel of an uncompressed format as A8R8G8B8 and back. Formats without
// alpha read as opaque.
DWORD ReadPixel(D3DFORMAT fmt, const BYTE* p);
void WritePixel(D3DFORMAT fmt, BYTE* p, DWORD argb);

// Decodes a DXT1-5 image of width x height (any size; partial edge blocks
// are cut) into A8R8G8B8 pixels (dst pitch width * 4). src holds
// LevelBytes(fmt, width, height) bytes.
void DecodeDxt(D3DFORMAT fmt, const BYTE* src, UINT width, UINT height, DWORD* dst);

// Converts a rectangle between two uncompressed formats.
void ConvertRect(D3DFORMAT srcFmt, const BYTE* src, size_t srcPitch, D3DFORMAT dstFmt, BYTE* dst, size_t dstPitch,
                 UINT width, UINT height);

} // namespace vrn_d3d
