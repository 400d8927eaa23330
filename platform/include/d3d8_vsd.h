// Vertex shader declarations and shader version tokens, with Direct3D 8's
// values. The common declaration tokens live in d3d8types.h; this adds the
// rest of the set (tessellator and extension tokens, the remaining register
// names) and the version tokens.
#pragma once

#include "d3d8types.h"

#define D3DVSD_VERTEXREGINSHIFT 20
#define D3DVSD_VERTEXREGINMASK (0xFu << D3DVSD_VERTEXREGINSHIFT)
#define D3DVSD_CONSTRSSHIFT 16
#define D3DVSD_CONSTRSMASK (0x1FFFu << D3DVSD_CONSTRSSHIFT)
#define D3DVSD_EXTCOUNTSHIFT 24
#define D3DVSD_EXTCOUNTMASK (0x1Fu << D3DVSD_EXTCOUNTSHIFT)
#define D3DVSD_EXTINFOSHIFT 0
#define D3DVSD_EXTINFOMASK (0xFFFFFFu << D3DVSD_EXTINFOSHIFT)

#define D3DVSD_STREAM_TESS() (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_STREAM) | D3DVSD_STREAMTESSMASK)
#define D3DVSD_TESSNORMAL(from, to)                                                                     \
    (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_TESSELLATOR) | (static_cast<DWORD>(from) << D3DVSD_VERTEXREGINSHIFT) | \
     (0x02u << D3DVSD_DATATYPESHIFT) | static_cast<DWORD>(to))
#define D3DVSD_TESSUV(reg) \
    (D3DVSD_MAKETOKENTYPE(D3DVSD_TOKEN_TESSELLATOR) | 0x10000000u | (0x01u << D3DVSD_DATATYPESHIFT) | static_cast<DWORD>(reg))

#define D3DVSDE_TEXCOORD1 8
#define D3DVSDE_TEXCOORD2 9
#define D3DVSDE_TEXCOORD3 10
#define D3DVSDE_TEXCOORD4 11
#define D3DVSDE_TEXCOORD5 12
#define D3DVSDE_TEXCOORD6 13
#define D3DVSDE_TEXCOORD7 14
#define D3DVSDE_POSITION2 15
#define D3DVSDE_NORMAL2 16

// The shader version tokens (D3DVS_VERSION, D3DPS_VERSION) are in d3d8caps.h.
#include "d3d8caps.h"
