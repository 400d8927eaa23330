// Vertex programs for the field frame's draws (map, spot-lit map,
// character sprites with and without the spot, two-colour and gradient
// sprites, skinned models), written to the constant layout the
// frame and the model drawing load: c0 = (1, 0, 0.5, 765.01), c2-c5 the
// transform, c6 the copy target's share of the screen (gradient sprites), c7 the model's colour (the scene colour
// it was given), c8 the material colour, c9-c12 world, c13-c16 the view
// (transposed), c17 uv offsets, c18 eye, c19 spot centre and radius, c20
// light, c1 the glow target's share (reflections), c18 the eye (sphere
// maps) or the view direction and parameter (metal), c22 the scene dim factor, c23 the fog line, bones from c24. They
// stand in for the game's "._vs" files under the same names and with the
// same declarations (ShaderDeclTokens of shader_programs.h).
#pragma once

#include "testkit/shader_programs.h"

namespace testkit {

// Fog from the view depth: c23 = (-1 / (end - start), end / (end - start)).
#define VRN_FIELD_FOG(pos)                                    \
    "dp4 r11.z, " pos ", c15\n"                               \
    "mad oFog.x, r11.z, c23.x, c23.y\n"

// The spot's light in r3.x: 1 - (distance to the centre c19.xyz / radius
// c19.w)^2, at least 0, for the world position in pos.
#define VRN_FIELD_SPOT(pos)                                   \
    "add r3.xyz, " pos ".xyz, -c19.xyz\n"                     \
    "dp3 r3.x, r3, r3\n"                                      \
    "mul r3.y, c19.w, c19.w\n"                                \
    "rcp r3.y, r3.y\n"                                        \
    "mad r3.x, -r3.x, r3.y, c0.x\n"                           \
    "max r3.x, r3.x, c0.y\n"

// A map mesh's or a sprite's prologue: position, world position in r0, fog.
// Half-Lambert light of the world normal r2 toward c20, in r7.x.
#define VRN_FIELD_HALF_LAMBERT                                \
    "dp3 r7.x, r2, c20\n"                                     \
    "max r7.x, r7.x, c0.y\n"                                  \
    "mad r7.x, r7.x, c0.z, c0.z\n"

// A skinned model's colours: vertex x c8 x c7 x light r7.x, dimmed.
#define VRN_FIELD_SKIN_COLOUR                                 \
    "mul r8, v4, c8\n"                                        \
    "mul r8, r8, c7\n"                                        \
    "mul r8.xyz, r8.xyz, r7.xxx\n"                            \
    "mul oD0.xyz, r8.xyz, c22.xyz\n"                          \
    "mov oD0.w, r8.w\n"                                       \
    "mov oD1, v5\n"                                           \
    "add oT0.xy, v6, c17.xy\n"

// A sphere map on texture 1: the view ray from the eye c18 to the world
// position pos, reflected about the world normal nrm, x and y to 0..1.
#define VRN_FIELD_SPHERE_MAP(pos, nrm)                        \
    "add r5.xyz, " pos ".xyz, -c18.xyz\n"                     \
    "dp3 r5.w, r5, r5\n"                                      \
    "rsq r5.w, r5.w\n"                                        \
    "mul r5.xyz, r5.xyz, r5.www\n"                            \
    "dp3 r6.x, r5, " nrm "\n"                                 \
    "add r6.x, r6.x, r6.x\n"                                  \
    "mad r6.xyz, " nrm ".xyz, -r6.xxx, r5.xyz\n"              \
    "mad oT1.xy, r6.xy, c0.zz, c0.zz\n"

// The screen point of the clip position clip as texture 1's uv over a
// render target whose top-left share of the screen the constant c gives:
// (x / w, y / w) to 0..1, y down, times c.xy (c.z = 0.5, c.w = -0.5).
#define VRN_FIELD_SCREEN_UV(clip, c)                          \
    "rcp r5.x, " clip ".w\n"                                  \
    "mul r5.xy, " clip ".xy, r5.xx\n"                         \
    "mad r5.xy, r5.xy, " c ".zw, " c ".zz\n"                  \
    "mul oT1.xy, r5.xy, " c ".xy\n"

// The metal look on texture 1: u from the world normal nrm against the view
// direction c18.xyz (0..1), v the material's parameter c18.w.
#define VRN_FIELD_METAL(nrm)                                  \
    "dp3 r6.x, " nrm ", c18\n"                                \
    "mad oT1.x, r6.x, c0.z, c0.z\n"                           \
    "mov oT1.y, c18.w\n"

// A map mesh's colours: vertex x c8 x c7 (x the spot r3.x with spot),
// dimmed.
#define VRN_FIELD_MAP_COLOUR(spot)                            \
    "mul r2, v2, c8\n"                                        \
    "mul r2, r2, c7\n"                                        \
    "mul r2.xyz, r2.xyz, c22.xyz\n"                           \
    "mul oD0.xyz, r2.xyz, " spot "\n"                         \
    "mov oD0.w, r2.w\n"                                       \
    "mov oD1, v3\n"                                           \
    "add oT0.xy, v4, c17.xy\n"

#define VRN_FIELD_PROLOGUE                                    \
    "m4x4 oPos, v0, c2\n"                                     \
    "m4x3 r0.xyz, v0, c9\n"                                   \
    "mov r0.w, c0.x\n" VRN_FIELD_FOG("r0")

constexpr int FIELD_SHADER_PROGRAM_COUNT = 17;

inline const ShaderSource* FieldShaderPrograms()
{
    static const ShaderSource k[FIELD_SHADER_PROGRAM_COUNT] = {
        {"map._vs", DECL_B,
         "vs.1.1\n; map mesh: baked colour x colours, dimmed, fogged\n" VRN_FIELD_PROLOGUE
         VRN_FIELD_MAP_COLOUR("c0.xxx")},
        {"mapspot._vs", DECL_B,
         "vs.1.1\n; map mesh lit only inside the spot (c19: centre, radius)\n" VRN_FIELD_PROLOGUE
         VRN_FIELD_SPOT("r0") VRN_FIELD_MAP_COLOUR("r3.xxx")},
        {"chr._vs", DECL_A,
         "vs.1.1\n; character sprite\n" VRN_FIELD_PROLOGUE
         "mul r2, v1, c8\n"
         "mul oD0.xyz, r2.xyz, c22.xyz\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, v2\n"
         "mov oT0.xy, v3\n"},
        {"skn._vs", DECL_C,
         "vs.1.1\n; skinned model: half-Lambert light c20 (toward the light)\n" VRN_TEST_SKIN VRN_FIELD_FOG("r1")
         VRN_FIELD_HALF_LAMBERT VRN_FIELD_SKIN_COLOUR},
        {"chrspot._vs", DECL_A,
         "vs.1.1\n; character sprite lit only inside the spot\n" VRN_FIELD_PROLOGUE VRN_FIELD_SPOT("r0")
         "mul r2, v1, c8\n"
         "mul r2.xyz, r2.xyz, c22.xyz\n"
         "mul oD0.xyz, r2.xyz, r3.xxx\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, v2\n"
         "mov oT0.xy, v3\n"},
        {"chr2._vs", DECL_A,
         "vs.1.1\n; two-colour sprite on the colourless sprite quad: colour A (c8) as the diffuse, colour B (c7)\n"
         "; as the specular\n" VRN_FIELD_PROLOGUE
         "mov r2, c8\n"
         "mul oD0.xyz, r2.xyz, c22.xyz\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, c7\n"
         "mov oT0.xy, v3\n"},
        {"chrspot2._vs", DECL_A,
         "vs.1.1\n; two-colour sprite lit only inside the spot\n" VRN_FIELD_PROLOGUE VRN_FIELD_SPOT("r0")
         "mov r2, c8\n"
         "mul r2.xyz, r2.xyz, c22.xyz\n"
         "mul oD0.xyz, r2.xyz, r3.xxx\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, c7\n"
         "mov oT0.xy, v3\n"},
        {"chrgrad._vs", DECL_A,
         "vs.1.1\n; sprite over the copy target: its screen point as texture 1's uv (c6)\n"
         "m4x4 r4, v0, c2\n"
         "mov oPos, r4\n"
         "m4x3 r0.xyz, v0, c9\n"
         "mov r0.w, c0.x\n" VRN_FIELD_FOG("r0") VRN_FIELD_SCREEN_UV("r4", "c6")
         "mul r2, v1, c8\n"
         "mul oD0.xyz, r2.xyz, c22.xyz\n"
         "mov oD0.w, r2.w\n"
         "mov oD1, v2\n"
         "mov oT0.xy, v3\n"},
        {"sknspot._vs", DECL_C,
         "vs.1.1\n; skinned model lit only inside the spot\n" VRN_TEST_SKIN VRN_FIELD_FOG("r1") VRN_FIELD_SPOT("r1")
         VRN_FIELD_HALF_LAMBERT "mul r7.x, r7.x, r3.x\n" VRN_FIELD_SKIN_COLOUR},
        {"mapshd._vs", DECL_B,
         "vs.1.1\n; silhouette pass: black, full alpha, unfogged\n"
         "m4x4 oPos, v0, c2\n"
         "mov oD0, c0.yyyx\n"
         "mov oD1, c0.yyyy\n"
         "mov oT0.xy, v4\n"},
        {"sknshd._vs", DECL_C,
         "vs.1.1\n; skinned silhouette pass\n" VRN_TEST_SKIN
         "mov oD0, c0.yyyx\n"
         "mov oD1, c0.yyyy\n"
         "mov oT0.xy, v6\n"},
        {"mapenv._vs", DECL_B,
         "vs.1.1\n; map mesh with a sphere map from the eye (c18) on texture 1\n" VRN_FIELD_PROLOGUE
         "m3x3 r4.xyz, v1, c9\n" VRN_FIELD_SPHERE_MAP("r0", "r4") VRN_FIELD_MAP_COLOUR("c0.xxx")},
        {"sknenv._vs", DECL_C,
         "vs.1.1\n; skinned model with a sphere map from the eye (c18) on texture 1\n" VRN_TEST_SKIN VRN_FIELD_FOG("r1")
         VRN_FIELD_SPHERE_MAP("r1", "r2") VRN_FIELD_HALF_LAMBERT VRN_FIELD_SKIN_COLOUR},
        {"maprflct._vs", DECL_B,
         "vs.1.1\n; map mesh over the reflected scene in the glow target's top left (c1)\n"
         "m4x4 r4, v0, c2\n"
         "mov oPos, r4\n"
         "m4x3 r0.xyz, v0, c9\n"
         "mov r0.w, c0.x\n" VRN_FIELD_FOG("r0") VRN_FIELD_SCREEN_UV("r4", "c1") VRN_FIELD_MAP_COLOUR("c0.xxx")},
        {"mapmetal._vs", DECL_B,
         "vs.1.1\n; metal map mesh\n" VRN_FIELD_PROLOGUE "m3x3 r4.xyz, v1, c9\n" VRN_FIELD_METAL("r4")
         VRN_FIELD_MAP_COLOUR("c0.xxx")},
        {"sknmetal._vs", DECL_C,
         "vs.1.1\n; metal skinned model\n" VRN_TEST_SKIN VRN_FIELD_FOG("r1") VRN_FIELD_METAL("r2")
         VRN_FIELD_HALF_LAMBERT VRN_FIELD_SKIN_COLOUR},
        {"mapmtlsp._vs", DECL_B,
         "vs.1.1\n; metal map mesh lit only inside the spot\n" VRN_FIELD_PROLOGUE VRN_FIELD_SPOT("r0")
         "m3x3 r4.xyz, v1, c9\n" VRN_FIELD_METAL("r4") VRN_FIELD_MAP_COLOUR("r3.xxx")},
    };
    return k;
}

#undef VRN_FIELD_FOG
#undef VRN_FIELD_SPOT
#undef VRN_FIELD_PROLOGUE
#undef VRN_FIELD_SCREEN_UV
#undef VRN_FIELD_METAL
#undef VRN_FIELD_MAP_COLOUR
#undef VRN_FIELD_SPHERE_MAP
#undef VRN_FIELD_HALF_LAMBERT
#undef VRN_FIELD_SKIN_COLOUR

}  // namespace testkit
