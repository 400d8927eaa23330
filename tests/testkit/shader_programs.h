// A set of 18 vertex programs in the style of the game's "._vs" files (the
// files themselves are data we do not have): the same declarations (A, B, C)
// and constant layout (c2-c5 transform, c7/c8 colours, c9-c12 world, c17 uv
// offsets, c18, c20 light, c24 + 3k bones), together covering the vs 1.1
// instruction set. Header-only so that the benchmarks can use it too.
#pragma once

#include "d3d8_vsd.h"

namespace testkit {

// The letter picks the vertex layout a program's v registers are read from. The programs below use
// A (4 of them), B (9) and C (5); DECL_D is named by none of them and only serves callers that ask
// for its tokens directly.
enum ShaderDecl { DECL_A, DECL_B, DECL_C, DECL_D };

// The result points at a static array, so it stays valid for the whole run and must not be freed.
// The length is lost on return: a reader has to walk the tokens up to D3DVSD_END().
inline const DWORD* ShaderDeclTokens(ShaderDecl d)
{
    // Offsets follow from the order of the entries, so a vertex struct has to match it: position
    // v0 at 0, colours v1 at 12 and v2 at 16, uv v3 at 20, 28 bytes in all. Swapping two entries
    // moves the data under every program of this layout.
    static const DWORD a[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(2, D3DVSDT_D3DCOLOR), D3DVSD_REG(3, D3DVSDT_FLOAT2), D3DVSD_END()};
    // Here v1 is the normal, so the colours move up to v2 and v3 and the uv to v4. Offsets are 0,
    // 12, 24, 28 and 32, with a stride of 40 bytes.
    static const DWORD b[] = {D3DVSD_STREAM(0),
                              D3DVSD_REG(0, D3DVSDT_FLOAT3),
                              D3DVSD_REG(1, D3DVSDT_FLOAT3),
                              D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(3, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(4, D3DVSDT_FLOAT2),
                              D3DVSD_END()};
    // The skinned layout: v1 is the first bone's weight, v2 the packed bone indices, v3 the
    // normal, v4 and v5 the colours, v6 the uv; the stride is 48 bytes. D3DCOLOR loads byte 0 into
    // z and scales it to 0..1, hence the prologue's v2.zyxw. For index k to reach c[24 + 3k], c0.w
    // has to be about 765: with k = 2, 2 / 255 * 765 = 6, so the matrix starts at c30.
    static const DWORD c[] = {D3DVSD_STREAM(0),
                              D3DVSD_REG(0, D3DVSDT_FLOAT3),
                              D3DVSD_REG(1, D3DVSDT_FLOAT1),
                              D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(3, D3DVSDT_FLOAT3),
                              D3DVSD_REG(4, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(6, D3DVSDT_FLOAT2),
                              D3DVSD_END()};
    // Position and uv without colours, 20 bytes per vertex; v1 is the uv here, unlike in the other
    // three layouts. The array is called dd because d is the parameter.
    static const DWORD dd[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT2),
                               D3DVSD_END()};
    switch (d) {
    case DECL_A: return a;
    case DECL_B: return b;
    case DECL_C: return c;
    // DECL_D shares this branch with any value outside the enum, so the function does not return
    // null.
    default: return dd;
    }
}

// A plain view of string literals: copying it copies pointers, and nothing has to be released.
struct ShaderSource {
    const char* name;
    // The text makes sense only with this layout, since the same register changes meaning: v1 is a
    // colour in A, a normal in B and a blend weight in C. Changing one without the other still
    // assembles but reads the wrong data.
    ShaderDecl decl;
    // The complete assembly source, one instruction per line, with the version line first. Some
    // texts hold comments begun with a semicolon and one uses two slashes, so an assembler under
    // test has to skip both kinds.
    const char* text;
};

// Shared skinning prologue: two bones from the D3DCOLOR-packed index bytes
// (byte 0 is v2.z), blended by v1.x; leaves the world position in r1 and
// the world normal in r2.
#define VRN_TEST_SKIN                                         \
    "mul r0, v2.zyxw, c0.wwww\n"                              \
    "mov a0.x, r0.x\n"                                        \
    "m4x3 r1.xyz, v0, c[a0.x + 24]\n"                         \
    "m3x3 r2.xyz, v3, c[a0.x + 24]\n"                         \
    "mov a0.x, r0.y\n"                                        \
    "m4x3 r3.xyz, v0, c[a0.x + 24]\n"                         \
    "m3x3 r4.xyz, v3, c[a0.x + 24]\n"                         \
    "add r5.x, c0.x, -v1.x\n"                                 \
    "mul r1.xyz, r1.xyz, v1.xxx\n"                            \
    "mad r1.xyz, r3.xyz, r5.xxx, r1.xyz\n"                    \
    "mul r2.xyz, r2.xyz, v1.xxx\n"                            \
    "mad r2.xyz, r4.xyz, r5.xxx, r2.xyz\n"                    \
    "mov r1.w, c0.x\n"                                        \
    "m4x4 oPos, r1, c2\n"

// Returns the first of 18 consecutive entries. There is neither a terminator nor a count, so
// callers carry the 18 themselves and have to change along with the array. As a static inside an
// inline function, the table is one object shared by all translation units.
inline const ShaderSource* ShaderPrograms()
{
    // Several instructions occur in a single entry, so dropping or simplifying it loses their
    // coverage: sge in chrspot2, dst in mapspot, frc in mapwatr1, m3x2 in mapsmref, log, exp and
    // slt in mapmetal, logp and min in sknmetal, m3x4 and the oFog output in mapmtlsp. The
    // skinning prologue uses r0 to r5 and hands on r1 and r2, which is why the code after it takes
    // its temporaries from r6 up. Its second weight is c0.x - v1.x, so c0.x has to be 1: a weight
    // of 0.75 leaves 0.25 for the other bone.
    static const ShaderSource k[18] = {
        {"chr._vs", DECL_A,
         "vs.1.1\n; character sprite\n"
         "m4x4 oPos, v0, c2\n"
         "mul oD0, v1, c8\n"
         "mov oD1, v2\n"
         "mov oT0.xy, v3\n"},
        {"chrspot._vs", DECL_A,
         "vs.1.1\n// spot light around c13 (centre) with c14.x = 1 / radius^2\n"
         "m4x4 oPos, v0, c2\n"
         "m4x3 r0.xyz, v0, c9\n"
         "add r0.xyz, r0.xyz, -c13.xyz\n"
         "dp3 r1.x, r0, r0\n"
         "mul r1.x, r1.x, c14.x\n"
         "add r1.x, c22.x, -r1.x\n"
         "max r1.x, r1.x, c14.y\n"
         "mul r2, v1, c8\n"
         "mul oD0.xyz, r2.xyz, r1.xxx\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, v2\n"
         "mov oT0.xy, v3\n"},
        {"chrspot2._vs", DECL_A,
         "vs.1.1\n"
         "m4x4 oPos, v0, c2\n"
         "m4x3 r0.xyz, v0, c9\n"
         "add r0.xyz, r0.xyz, -c13.xyz\n"
         "dp3 r1.x, r0, r0\n"
         "rsq r1.y, r1.x\n"
         "mul r1.x, r1.x, r1.y\n"
         "mul r1.x, r1.x, c14.x\n"
         "sge r1.z, c22.x, r1.x\n"
         "mul r2, v1, c8\n"
         "mad r2, v2, c7, r2\n"
         "mul oD0, r2, r1.zzzz\n"
         "mov oT0.xy, v3\n"},
        {"map._vs", DECL_B,
         "vs.1.1\n"
         "m4x4 oPos, v0, c2\n"
         "dp3 r0.x, v1, c20\n"
         "max r0.x, r0.x, c1.w\n"
         "mul r1, r0.xxxx, c8\n"
         "add r1, r1, c7\n"
         "mul oD0, v2, r1\n"
         "mov oD1, v3\n"
         "add oT0.xy, v4, c17.xy\n"
         "m4x3 r2.xyz, v0, c9\n"
         "mul oT1.xy, r2.xz, c18.ww\n"},
        {"mapspot._vs", DECL_B,
         "vs.1.1\n"
         "m4x4 oPos, v0, c2\n"
         "m4x3 r0.xyz, v0, c9\n"
         "add r0.xyz, c13.xyz, -r0.xyz\n"
         "dp3 r1.w, r0, r0\n"
         "rsq r1.y, r1.w\n"
         "mul r0.xyz, r0.xyz, r1.yyy\n"
         "dst r2, r1.wwww, r1.yyyy\n"
         "dp3 r3.x, r2, c15\n"
         "rcp r3.x, r3.x\n"
         "m3x3 r4.xyz, v1, c9\n"
         "dp3 r5.x, r4, r0\n"
         "mov r5.y, c16.y\n"
         "mov r5.w, c16.w\n"
         "lit r6, r5\n"
         "mul r6, r6, r3.xxxx\n"
         "mul r7, r6.yyyy, c8\n"
         "add r7, r7, c7\n"
         "mad oD1, r6.zzzz, c16.xxxx, v3\n"
         "mul oD0, v2, r7\n"
         "mov oT0.xy, v4\n"},
        {"skn._vs", DECL_C,
         "vs.1.1\n" VRN_TEST_SKIN
         "dp3 r6.x, r2, c20\n"
         "max r6.x, r6.x, c0.y\n"
         "mul r7, r6.xxxx, c8\n"
         "add r7, r7, c7\n"
         "mul oD0, v4, r7\n"
         "mov oD1, v5\n"
         "add oT0.xy, v6, c17.xy\n"},
        {"sknspot._vs", DECL_C,
         "vs.1.1\n" VRN_TEST_SKIN
         "add r6.xyz, c13.xyz, -r1.xyz\n"
         "dp3 r6.w, r6, r6\n"
         "rsq r7.w, r6.w\n"
         "mul r6.xyz, r6.xyz, r7.www\n"
         "dp3 r8.x, r2, r6\n"
         "mov r8.yw, c0.yy\n"
         "lit r9, r8\n"
         "mul r10, r9.yyyy, c8\n"
         "add r10, r10, c7\n"
         "mul oD0, v4, r10\n"
         "mov oD1, v5\n"
         "mov oT0.xy, v6\n"},
        {"mapenv._vs", DECL_B,
         "vs.1.1\n; sphere map from the eye in c18\n"
         "m4x4 oPos, v0, c2\n"
         "m4x3 r0.xyz, v0, c9\n"
         "add r0.xyz, r0.xyz, -c18.xyz\n"
         "dp3 r1.x, r0, r0\n"
         "rsq r1.x, r1.x\n"
         "mul r0.xyz, r0.xyz, r1.xxx\n"
         "m3x3 r2.xyz, v1, c9\n"
         "dp3 r3.x, r0, r2\n"
         "add r3.x, r3.x, r3.x\n"
         "mad r4.xyz, r2.xyz, -r3.xxx, r0.xyz\n"
         "mad oT1.xy, r4.xy, c1.zz, c1.zz\n"
         "mul oD0, v2, c8\n"
         "mov oD1, v3\n"
         "mov oT0.xy, v4\n"},
        {"chrgrad._vs", DECL_A,
         "vs.1.1\n; screen position as the copy target's uv\n"
         "m4x4 r0, v0, c2\n"
         "mov oPos, r0\n"
         "rcp r1.x, r0.w\n"
         "mul r2.xy, r0.xy, r1.xx\n"
         "mad r2.xy, r2.xy, c6.zw, c6.zz\n"
         "mul oT1.xy, r2.xy, c6.xy\n"
         "mul oD0, v1, c8\n"
         "mov oT0.xy, v3\n"},
        {"mapshd._vs", DECL_B,
         "vs.1.1\n"
         "m4x4 oPos, v0, c2\n"
         "mov oD0, c8\n"
         "mov oD1, c0.yyyy\n"
         "m4x3 r0.xyz, v0, c9\n"
         "mul oT0.xy, r0.xz, c1.xx\n"},
        {"sknshd._vs", DECL_C,
         "vs.1.1\n" VRN_TEST_SKIN
         "mov oD0, c8\n"
         "mov oT0.xy, v6\n"},
        {"sknenv._vs", DECL_C,
         "vs.1.1\n" VRN_TEST_SKIN
         "add r6.xyz, r1.xyz, -c18.xyz\n"
         "dp3 r7.x, r6, r6\n"
         "rsq r7.x, r7.x\n"
         "mul r6.xyz, r6.xyz, r7.xxx\n"
         "dp3 r8.x, r6, r2\n"
         "add r8.x, r8.x, r8.x\n"
         "mad r9.xyz, r2.xyz, -r8.xxx, r6.xyz\n"
         "mad oT1.xy, r9.xy, c0.zz, c0.zz\n"
         "mul oD0, v4, c8\n"
         "mov oT0.xy, v6\n"},
        {"mapwatr1._vs", DECL_B,
         "vs.1.1\n; scrolling waves: c19 = (time, speed, scale, 0)\n"
         "m4x4 oPos, v0, c2\n"
         "mul r0.xy, c19.xx, c19.yy\n"
         "frc r1.xy, r0.xy\n"
         "add oT0.xy, v4, r1.xy\n"
         "expp r2, c19.z\n"
         "mul r3.xy, v4, r2.yy\n"
         "add oT1.xy, r3.xy, -r1.yx\n"
         "mul oD0, v2, c8\n"
         "mov oD1, v3\n"},
        {"mapsmref._vs", DECL_B,
         "vs.1.1\n"
         "m4x4 oPos, v0, c2\n"
         "m3x2 r0.xy, v1, c9\n"
         "mad oT1.xy, r0.xy, c1.zw, c1.zz\n"
         "mul oD0, v2, c8\n"
         "mov oD1, v3\n"
         "mov oT0.xy, v4\n"},
        {"maprflct._vs", DECL_B,
         "vs.1.1\n"
         "m4x4 r0, v0, c2\n"
         "mov oPos, r0\n"
         "rcp r1.w, r0.w\n"
         "mul r2.xy, r0.xy, r1.ww\n"
         "mad r2.xy, r2.xy, c1.zw, c1.zz\n"
         "mul oT1.xy, r2.xy, c1.xy\n"
         "mul oD0, v2, c8\n"
         "mov oT0.xy, v4\n"},
        {"mapmetal._vs", DECL_B,
         "vs.1.1\n; metal: brightness from the normal against c18\n"
         "m4x4 oPos, v0, c2\n"
         "m3x3 r0.xyz, v1, c9\n"
         "dp3 r1.x, r0, c18\n"
         "log r2.x, r1.x\n"
         "mul r2.x, r2.x, c18.w\n"
         "exp r3.x, r2.x\n"
         "slt r4.x, c1.w, r1.x\n"
         "mul r3.x, r3.x, r4.x\n"
         "mad r5, r3.xxxx, c1.zzzz, c1.yyyy\n"
         "mul oD0, v2, r5\n"
         "mov oD1, v3\n"
         "mov oT0.xy, v4\n"},
        {"sknmetal._vs", DECL_C,
         "vs.1.1\n" VRN_TEST_SKIN
         "dp3 r6.x, r2, c18\n"
         "logp r7, r6.x\n"
         "mul r7.z, r7.z, c18.w\n"
         "expp r8, r7.z\n"
         "min r8.z, r8.z, c0.x\n"
         "mad r9, r8.zzzz, c1.zzzz, c1.yyyy\n"
         "mul oD0, v4, r9\n"
         "mov oT0.xy, v6\n"},
        {"mapmtlsp._vs", DECL_B,
         "vs.1.1\n"
         "m4x4 oPos, v0, c2\n"
         "m3x4 r0, v1, c9\n"
         "dp3 r1.x, r0, c18\n"
         "max r1.x, r1.x, -r1.x\n"
         "mad r2, r1.xxxx, c1.zzzz, c1.yyyy\n"
         "mul oD0, v2, r2\n"
         "mov oD1, v3\n"
         "mov oT0.xy, v4\n"
         "mov oFog.x, c1.x\n"},
    };
    return k;
}

}  // namespace testkit
