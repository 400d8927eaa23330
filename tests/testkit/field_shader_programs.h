// Vertex programs for the field frame's draws (map, spot-lit map,
// character sprites, skinned models), written to the constant layout the
// frame and the model drawing load: c0 = (1, 0, 0.5, 765.01), c2-c5 the
// transform, c7 the model's colour (the scene colour
// it was given), c8 the material colour, c9-c12 world, c13-c16 the view
// (transposed), c17 uv offsets, c18 eye, c19 spot centre and radius, c20
// light, c22 the scene dim factor, c23 the fog line, bones from c24. They
// stand in for the game's "._vs" files under the same names and with the
// same declarations (ShaderDeclTokens of shader_programs.h).
#pragma once

#include "testkit/shader_programs.h"

namespace testkit {

// Fog from the view depth: c23 = (-1 / (end - start), end / (end - start)).
#define VRN_FIELD_FOG(pos)                                    \
    "dp4 r11.z, " pos ", c15\n"                               \
    "mad oFog.x, r11.z, c23.x, c23.y\n"

inline const ShaderSource* FieldShaderPrograms()
{
    static const ShaderSource k[4] = {
        {"map._vs", DECL_B,
         "vs.1.1\n; map mesh: baked colour x colours, dimmed, fogged\n"
         "m4x4 oPos, v0, c2\n"
         "m4x3 r0.xyz, v0, c9\n"
         "mov r0.w, c0.x\n" VRN_FIELD_FOG("r0")
         "mul r2, v2, c8\n"
         "mul r2, r2, c7\n"
         "mul oD0.xyz, r2.xyz, c22.xyz\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, v3\n"
         "add oT0.xy, v4, c17.xy\n"},
        {"mapspot._vs", DECL_B,
         "vs.1.1\n; map mesh lit only inside the spot (c19: centre, radius)\n"
         "m4x4 oPos, v0, c2\n"
         "m4x3 r0.xyz, v0, c9\n"
         "mov r0.w, c0.x\n" VRN_FIELD_FOG("r0")
         "add r3.xyz, r0.xyz, -c19.xyz\n"
         "dp3 r3.x, r3, r3\n"
         "mul r3.y, c19.w, c19.w\n"
         "rcp r3.y, r3.y\n"
         "mad r3.x, -r3.x, r3.y, c0.x\n"
         "max r3.x, r3.x, c0.y\n"
         "mul r2, v2, c8\n"
         "mul r2, r2, c7\n"
         "mul r2.xyz, r2.xyz, c22.xyz\n"
         "mul oD0.xyz, r2.xyz, r3.xxx\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, v3\n"
         "add oT0.xy, v4, c17.xy\n"},
        {"chr._vs", DECL_A,
         "vs.1.1\n; character sprite\n"
         "m4x4 oPos, v0, c2\n"
         "m4x3 r0.xyz, v0, c9\n"
         "mov r0.w, c0.x\n" VRN_FIELD_FOG("r0")
         "mul r2, v1, c8\n"
         "mul oD0.xyz, r2.xyz, c22.xyz\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, v2\n"
         "mov oT0.xy, v3\n"},
        {"skn._vs", DECL_C,
         "vs.1.1\n; skinned model: half-Lambert light c20 (toward the light)\n" VRN_TEST_SKIN VRN_FIELD_FOG("r1")
         "dp3 r7.x, r2, c20\n"
         "max r7.x, r7.x, c0.y\n"
         "mad r7.x, r7.x, c0.z, c0.z\n"
         "mul r8, v4, c8\n"
         "mul r8, r8, c7\n"
         "mul r8.xyz, r8.xyz, r7.xxx\n"
         "mul oD0.xyz, r8.xyz, c22.xyz\n"
         "mov oD0.w, r8.w\n"
         "mov oD1, v5\n"
         "add oT0.xy, v6, c17.xy\n"},
    };
    return k;
}

#undef VRN_FIELD_FOG

}  // namespace testkit
