// Vertex shader declarations (stream layout and constant loads) and the
// shader version tokens, with the same values as Direct3D 8 so that
// declarations written as token arrays keep their meaning.
#pragma once

#include "win_types.h"

// ---- declaration tokens ----
#define D3DVSD_TOKENTYPESHIFT 29
// Bits 31 to 29 give the token type. Fields below them overlap between types (bits 16 to 19 are a
// data type or a skip count), so a reader must decode the type first.
#define D3DVSD_TOKENTYPEMASK (7u << D3DVSD_TOKENTYPESHIFT)
#define D3DVSD_STREAMNUMBERSHIFT 0
#define D3DVSD_STREAMNUMBERMASK (0xFu << D3DVSD_STREAMNUMBERSHIFT)
#define D3DVSD_DATALOADTYPESHIFT 28
// Within a stream data token, 0 loads a register and 1 skips data; D3DVSD_SKIP sets this bit.
#define D3DVSD_DATALOADTYPEMASK (0x1u << D3DVSD_DATALOADTYPESHIFT)
#define D3DVSD_DATATYPESHIFT 16
#define D3DVSD_DATATYPEMASK (0xFu << D3DVSD_DATATYPESHIFT)
#define D3DVSD_SKIPCOUNTSHIFT 16
#define D3DVSD_SKIPCOUNTMASK (0xFu << D3DVSD_SKIPCOUNTSHIFT)
#define D3DVSD_VERTEXREGSHIFT 0
#define D3DVSD_VERTEXREGMASK (0x1Fu << D3DVSD_VERTEXREGSHIFT)
#define D3DVSD_VERTEXREGINSHIFT 20
#define D3DVSD_VERTEXREGINMASK (0xFu << D3DVSD_VERTEXREGINSHIFT)
#define D3DVSD_CONSTCOUNTSHIFT 25
#define D3DVSD_CONSTCOUNTMASK (0xFu << D3DVSD_CONSTCOUNTSHIFT)
#define D3DVSD_CONSTADDRESSSHIFT 0
#define D3DVSD_CONSTADDRESSMASK (0x7Fu << D3DVSD_CONSTADDRESSSHIFT)
#define D3DVSD_CONSTRSSHIFT 16
#define D3DVSD_CONSTRSMASK (0x1FFFu << D3DVSD_CONSTRSSHIFT)
#define D3DVSD_EXTCOUNTSHIFT 24
#define D3DVSD_EXTCOUNTMASK (0x1Fu << D3DVSD_EXTCOUNTSHIFT)
#define D3DVSD_EXTINFOSHIFT 0
#define D3DVSD_EXTINFOMASK (0xFFFFFFu << D3DVSD_EXTINFOSHIFT)
#define D3DVSD_STREAMTESSSHIFT 28
#define D3DVSD_STREAMTESSMASK (1u << D3DVSD_STREAMTESSSHIFT)

// The value 6 is left out, and 7 fills the whole type field, so the all-ones end token decodes as
// D3DVSD_TOKEN_END.
enum D3DVSD_TOKENTYPE : DWORD {
    D3DVSD_TOKEN_NOP = 0,
    D3DVSD_TOKEN_STREAM = 1,
    D3DVSD_TOKEN_STREAMDATA = 2,
    D3DVSD_TOKEN_TESSELLATOR = 3,
    D3DVSD_TOKEN_CONSTMEM = 4,
    D3DVSD_TOKEN_EXT = 5,
    D3DVSD_TOKEN_END = 7,
};

// The cast makes the shift unsigned, so types from 4 up can reach bit 31.
#define D3DVSD_MAKETOKENTYPE(t) ((static_cast<DWORD>(t) << D3DVSD_TOKENTYPESHIFT) & D3DVSD_TOKENTYPEMASK)
// The stream number is not masked and must stay within 0 to 15. Stream 1 gives 0x20000001.
#define D3DVSD_STREAM(s) (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_STREAM) | static_cast<DWORD>(s))
#define D3DVSD_STREAM_TESS() (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_STREAM) | D3DVSD_STREAMTESSMASK)
// Register 3 with D3DVSDT_FLOAT3 gives 0x40000000 | 0x00020000 | 3 = 0x40020003.
#define D3DVSD_REG(reg, type)                                                                   \
    (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_STREAMDATA) | (static_cast<DWORD>(type) << D3DVSD_DATATYPESHIFT) | \
     static_cast<DWORD>(reg))
// The count is in DWORDs, not bytes: skipping 2 gives 0x50020000 and passes over 8 bytes of the
// vertex.
#define D3DVSD_SKIP(count)                                                   \
    (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_STREAMDATA) | 0x10000000u |           \
     (static_cast<DWORD>(count) << D3DVSD_SKIPCOUNTSHIFT))
// Count is in four-float registers, whose values follow the token in the array. It must not exceed
// 15: 16 << 25 sets bit 29 and turns type 4 into type 5. Address 4 with count 2 gives 0x84000004.
#define D3DVSD_CONST(addr, count)                                                         \
    (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_CONSTMEM) | (static_cast<DWORD>(count) << D3DVSD_CONSTCOUNTSHIFT) | \
     static_cast<DWORD>(addr))
// The source register sits in bits 20 to 23 and the target in the low bits, so from 0 to 3 gives
// 0x60020003.
#define D3DVSD_TESSNORMAL(from, to)                                                        \
    (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_TESSELLATOR) | (static_cast<DWORD>(from) << D3DVSD_VERTEXREGINSHIFT) | \
     (0x02u << D3DVSD_DATATYPESHIFT) | static_cast<DWORD>(to))
// Bit 28 tells this apart from D3DVSD_TESSNORMAL, which shares its token type. Register 7 gives
// 0x70010007.
#define D3DVSD_TESSUV(reg) \
    (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_TESSELLATOR) | 0x10000000u | (0x01u << D3DVSD_DATATYPESHIFT) | static_cast<DWORD>(reg))
#define D3DVSD_END() 0xFFFFFFFFu
#define D3DVSD_NOP() 0x00000000u

// Data types of a declared register.
#define D3DVSDT_FLOAT1 0x00  // (x, 0, 0, 1)
#define D3DVSDT_FLOAT2 0x01  // (x, y, 0, 1)
#define D3DVSDT_FLOAT3 0x02  // (x, y, z, 1)
#define D3DVSDT_FLOAT4 0x03
#define D3DVSDT_D3DCOLOR 0x04  // bytes B, G, R, A in memory, read as (R, G, B, A) / 255
#define D3DVSDT_UBYTE4 0x05  // four bytes as they stand, not normalised
#define D3DVSDT_SHORT2 0x06  // (x, y, 0, 1)
#define D3DVSDT_SHORT4 0x07

// Register numbers of the fixed-function vertex components.
#define D3DVSDE_POSITION 0
#define D3DVSDE_BLENDWEIGHT 1
#define D3DVSDE_BLENDINDICES 2
#define D3DVSDE_NORMAL 3
#define D3DVSDE_PSIZE 4
#define D3DVSDE_DIFFUSE 5
#define D3DVSDE_SPECULAR 6
// Texture coordinate set n is register 7 + n, up to 14 for set 7.
#define D3DVSDE_TEXCOORD0 7
#define D3DVSDE_TEXCOORD1 8
#define D3DVSDE_TEXCOORD2 9
#define D3DVSDE_TEXCOORD3 10
#define D3DVSDE_TEXCOORD4 11
#define D3DVSDE_TEXCOORD5 12
#define D3DVSDE_TEXCOORD6 13
#define D3DVSDE_TEXCOORD7 14
#define D3DVSDE_POSITION2 15
// Register 16 needs the fifth bit of D3DVSD_VERTEXREGMASK.
#define D3DVSDE_NORMAL2 16

// ---- shader version tokens ----
#ifndef D3DVS_VERSION
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor))
#endif
#ifndef D3DPS_VERSION
// The high word tells the shader kinds apart, 0xFFFF for pixel and 0xFFFE for vertex; pixel
// version 1.4 is 0xFFFF0104.
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor))
#endif
#ifndef D3DSHADER_VERSION_MAJOR
// Drops the high word, so it works on either kind: 0xFFFE0101 gives major 1, and the minor macro
// below gives 1.
#define D3DSHADER_VERSION_MAJOR(version) ((static_cast<DWORD>(version) >> 8) & 0xFFu)
#define D3DSHADER_VERSION_MINOR(version) (static_cast<DWORD>(version) & 0xFFu)
#endif
