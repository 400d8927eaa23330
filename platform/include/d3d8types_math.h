// The few Direct3D 8 records that the math library and the device share:
// vectors, matrices, colours and the viewport. The device headers include
// this file rather than declaring them again; each record keeps the usual
// *_DEFINED guard so a second declaration elsewhere stays harmless.
#pragma once

#include "win_types.h"

#ifndef D3DCOLOR_DEFINED
typedef DWORD D3DCOLOR;
#define D3DCOLOR_DEFINED
#endif

#ifndef D3DVECTOR_DEFINED
struct D3DVECTOR {
    float x;
    float y;
    float z;
};
#define D3DVECTOR_DEFINED
#endif

#ifndef D3DCOLORVALUE_DEFINED
struct D3DCOLORVALUE {
    float r;
    float g;
    float b;
    float a;
};
#define D3DCOLORVALUE_DEFINED
#endif

#ifndef D3DMATRIX_DEFINED
// Row-major; points are row vectors (v' = v * M), the translation is the
// fourth row.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};
#define D3DMATRIX_DEFINED
#endif

#ifndef D3DVIEWPORT8_DEFINED
struct D3DVIEWPORT8 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    float MinZ;
    float MaxZ;
};
#define D3DVIEWPORT8_DEFINED
#endif

static_assert(sizeof(D3DVECTOR) == 12);
static_assert(sizeof(D3DCOLORVALUE) == 16);
static_assert(sizeof(D3DMATRIX) == 64);
static_assert(sizeof(D3DVIEWPORT8) == 24);

typedef D3DVECTOR* LPD3DVECTOR;
typedef D3DMATRIX* LPD3DMATRIX;
typedef D3DCOLORVALUE* LPD3DCOLORVALUE;
