// Pixel routines over locked textures and memory images: rectangle copies,
// conversion to A4R4G4B4, grey conversion and the exact-colour test.
#pragma once

#include <cstddef>

#include "d3d8.h"

// Bytes per pixel of the 16- and 32-bit colour formats (3 for R8G8B8);
// 0 for any other format.
int GetFormatBytes(D3DFORMAT Format);

// Copies the rectangle of 16-bit pixels (rows of nSrcRowLen pixels) to the
// point of level 0 of the texture. False when the texture is not 16-bit,
// cannot be locked, or the rectangle does not fit at the point.
bool CopyRectToTexture(const WORD* pSrc, const RECT* pRect, int nSrcRowLen, IDirect3DTexture8* pTexture,
                       const POINT* pDst);
bool CopyRect16(const WORD* pSrc, const RECT* pRect, int nSrcRowLen, WORD* pDst, const POINT* pDstPt,
                int nDstRowLen);
// As CopyRect16 for any 2-, 3- or 4-byte format; false when the formats
// differ or have no known size.
bool CopyRectSameFormat(const void* pSrc, const RECT* pRect, int nSrcRowLen, D3DFORMAT SrcFormat, void* pDst,
                        const POINT* pDstPt, int nDstRowLen, D3DFORMAT DstFormat);
// Blends the rectangle of the A4R4G4B4 texture over the A4R4G4B4 image at
// the point, by the texture's alpha; with bHalve the texture's colour counts
// half. The texture is only read.
bool BlendPixels4444(IDirect3DTexture8* pTexture, const RECT* pRect, WORD* pImage, int nImageRowLen,
                     const POINT* pPt, bool bHalve);
void ClearRows(void* pImage, int nWidth, int nRows, int nPitchBytes, D3DFORMAT Format);
// Scales the source rectangle onto the destination rectangle (nearest
// neighbour, 16.16 steps) and converts to A4R4G4B4 with full alpha.
void ConvertRowsTo4444(WORD* pDst, int nDstX, int nDstY, int nDstW, int nDstH, int nDstRowLen, const void* pSrc,
                       int nSrcX, int nSrcY, int nSrcW, int nSrcH, int nSrcRowLen, D3DFORMAT SrcFormat);
// Every level of the texture to grey, alpha kept.
void ConvertTextureToMono(IDirect3DTexture8* pTexture);
// The same for one surface (the screen capture's system-memory copy).
void ConvertSurfaceToMono(IDirect3DSurface8* pSurface);
// The pixel's red, green and blue fields equal the colour's channels cut to
// the field widths; alpha is ignored. False for other formats.
bool IsPixelColor(D3DFORMAT Format, DWORD dwPixel, D3DCOLOR Color);

// "dir\name.ext" -> "dir\mono_name.ext".
void MakeMonoName(char* pszOut, size_t nOutSize, const char* pszPath);
// Without the "mono_" prefix of the file name (true), or unchanged (false).
bool StripMonoPrefix(char* pszOut, size_t nOutSize, const char* pszPath);
// Offset of the file name within a Windows or POSIX path.
size_t GetFileNameOffset(const char* pszPath);
