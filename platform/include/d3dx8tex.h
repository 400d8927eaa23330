// D3DX texture loading: images (BMP, TGA, PNG, JPEG, DDS with DXT1-5) into
// textures, with Direct3D X's size, filter, colour-key and mip rules.
#pragma once

#include "d3d8.h"

#ifndef D3DX_DEFAULT
// All bits set, so it cannot be mistaken for a real size or level count. Given as a width or
// height, it means the size is taken from the image.
#define D3DX_DEFAULT 0xFFFFFFFFu
#endif

// The low 16 bits hold one filter number from 1 to 5, not independent bits. LINEAR is 3, which
// equals NONE | POINT, so mask the low word and compare it whole instead of testing single bits.
#define D3DX_FILTER_NONE (1u << 0)
#define D3DX_FILTER_POINT (2u << 0)
#define D3DX_FILTER_LINEAR (3u << 0)
#define D3DX_FILTER_TRIANGLE (4u << 0)
#define D3DX_FILTER_BOX (5u << 0)
// From here up the values are true flags, to be or-ed onto a filter number. MIRROR is 1 | 2 | 4 =
// 7 in the high word, and TRIANGLE with DITHER gives 0x00080004.
#define D3DX_FILTER_MIRROR_U (1u << 16)
#define D3DX_FILTER_MIRROR_V (2u << 16)
#define D3DX_FILTER_MIRROR_W (4u << 16)
#define D3DX_FILTER_MIRROR (7u << 16)
#define D3DX_FILTER_DITHER (8u << 16)

#ifndef D3DXERR_INVALIDDATA
// Works out to 0x88760B59, since 2905 is 0xB59. The guard lets this header and the shader header,
// which defines the same code, be included in either order.
#define D3DXERR_INVALIDDATA MAKE_HRESULT(1, 0x876, 2905)
#endif

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6
};

// Describes the image as it is stored in the file. The texture made from it may differ in size,
// format and number of levels.
struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

#ifndef VRN_PALETTEENTRY_DEFINED
#define VRN_PALETTEENTRY_DEFINED
// Red comes first in memory, while a D3DCOLOR on a little-endian machine starts with blue, so
// entries cannot be copied across as whole DWORDs.
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
#endif

// pSrcFile is a Shift-JIS Windows path.
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, UINT Width, UINT Height,
                                     UINT MipLevels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                     DWORD MipFilter, D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                     PALETTEENTRY* pPalette, IDirect3DTexture8** ppTexture);
// A ColorKey of 0 turns keying off. The key includes alpha, so opaque black is 0xFF000000, not 0.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                            IDirect3DTexture8** ppTexture);
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* pDevice, LPCSTR pSrcFile, IDirect3DTexture8** ppTexture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* pDevice, LPCVOID pSrcData, UINT SrcDataSize,
                                          IDirect3DTexture8** ppTexture);
// Needs no device, so the size and format can be learned before a texture is created.
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize, D3DXIMAGE_INFO* pSrcInfo);
