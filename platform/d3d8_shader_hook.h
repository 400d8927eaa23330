// The place where vs 1.1 / ps 1.1 programs enter the Direct3D 8 device.
//
// The device parses vertex declarations itself (stream layout and the
// constants they load) and binds vertex data; a provider only turns shader
// tokens into GLSL 3.30 text that follows the conventions below. The device
// adds what it owns: fog blending, the alpha test, and (in the function
// form) the clip-space mapping with the half-pixel offset and clamping.
//
// A provider answers in one of two forms.
//
// Complete programs (the built-in translator): text starting "#version".
// A vertex program writes gl_Position as x + f.x w, f.z (y + f.y w),
// 2z - w, w from uniform vec4 vrn_PosFixup (the device sets
// (1/width, -1/height, -1, 0) of the viewport) and the outputs vec4
// vrn_D0, vrn_D1, vrn_T0-vrn_T7 and float vrn_Fog; it reads uniform vec4
// vrn_c[96] and inputs at locations equal to register numbers. A pixel
// program declares in vec4 vrn_D0, vrn_D1, vrn_T0-vrn_T3, uniform
// sampler2D vrn_Tex0-3 and vec4 vrn_pc[8], and defines vec4
// vrn_PixelShader() with no main(); the device adds main() with fog and the
// alpha test. These varying names are the ones the device's own
// fixed-function programs use, so any pairing links.
//
// Function form (below):
//
// Vertex programs. The provider's text must define
//     void vrn_vs_main();
// and may define other functions and globals (names starting "vrn_" are the
// device's; keep the provider's own with another prefix, e.g. "vs_"). The
// device declares before it:
//     in  vec4 vrn_v0 ... vrn_v15;  // input registers v0-v15 (attribute
//                                   // location = register number). Missing
//                                   // components read as 0 with w = 1;
//                                   // D3DCOLOR data arrive as (r, g, b, a)
//                                   // in 0..1; UBYTE4 as unnormalised 0..255.
//     uniform vec4 vrn_c[96];       // constant registers c0-c95
//     vec4  vrn_oPos;               // Direct3D clip space (z 0..w, y up)
//     vec4  vrn_oD0, vrn_oD1;       // diffuse and specular (device clamps)
//     vec4  vrn_oT[8];              // texture coordinates oT0-oT7
//     float vrn_oFog;               // fog factor (1 = no fog; device clamps)
//     float vrn_oPts;               // point size
// All outputs start at (0, 0, 0, 0) except oFog, which starts at 1.0.
// Address register a0 and temporaries are the provider's own locals.
// Relative constant reads must clamp the index into 0..95.
//
// Pixel programs. The text must define
//     vec4 vrn_ps_main();   // returns the value of r0
// The device declares before it:
//     vec4 vrn_iD0, vrn_iD1;             // v0 and v1 (interpolated oD0/oD1)
//     vec4 vrn_iT[8];                    // texture coordinates (t0-t3 use 0..3)
//     uniform sampler2D vrn_s0 ... vrn_s3;  // texture stages 0-3
//     uniform vec4 vrn_pc[8];            // constant registers c0-c7
// The device saturates the result, then applies fog and the alpha test.
#pragma once

#include <string>

#include "d3d8.h"

class IVrnShaderProvider {
public:
    virtual ~IVrnShaderProvider() = default;

    // pDeclaration: the D3DVSD_* tokens up to and including D3DVSD_END();
    // pFunction: the assembled tokens from the version token to the end
    // token (0x0000FFFF). On failure return false and say why in *pError.
    virtual bool TranslateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, std::string* pGlsl,
                                       std::string* pError) = 0;
    virtual bool TranslatePixelShader(const DWORD* pFunction, std::string* pGlsl, std::string* pError) = 0;
};

// Tests may install another provider; null restores the built-in one (the
// vs/ps 1.x translator of platform/d3d_shader_*). The device does not take
// ownership.
void VrnD3DSetShaderProvider(IVrnShaderProvider* pProvider);
IVrnShaderProvider* VrnD3DGetShaderProvider();
IVrnShaderProvider* VrnD3DBuiltinShaderProvider();
