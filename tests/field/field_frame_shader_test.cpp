// The test kit's field vertex programs run through the shader interpreter
// with the constants the field frame and the model drawing load, against
// the same sums done here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "d3dx8math.h"
#include "platform/d3d_shader.h"
#include "platform/d3d_shader_test_util.h"
#include "testkit/field_shader_programs.h"

namespace {

using vrn::shader::FetchVertex;
using vrn::shader::ParseDeclaration;
using vrn::shader::Program;
using vrn::shader::RunVertexShader;
using vrn::shader::Vec4;
using vrn::shader::VertexDecl;
using vrn::shader::VS_CONSTS;
using vrn::shader::VS_INPUTS;
using vrn::shader::VsOutput;

void PutMatrix(Vec4* c, int reg, const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    for (int r = 0; r < 4; ++r)
        c[reg + r] = {t.m[r][0], t.m[r][1], t.m[r][2], t.m[r][3]};
}

D3DCOLOR Argb(float a, float r, float g, float b)
{
    return D3DCOLOR_ARGB(static_cast<int>(a * 255), static_cast<int>(r * 255), static_cast<int>(g * 255),
                         static_cast<int>(b * 255));
}

struct SScene {
    D3DXMATRIX world, view, proj;
    float dim;
    float fogStart, fogEnd;
    D3DXVECTOR3 spot;
    float radius;
};

// The eye position of a view matrix.
D3DXVECTOR3 EyeOf(const D3DXMATRIX& view)
{
    D3DXMATRIX inv;
    D3DXMatrixInverse(&inv, nullptr, &view);
    return D3DXVECTOR3(inv._41, inv._42, inv._43);
}

// The registers as SetSceneShaderConstants and the model drawing leave them.
// Metal programs take c18 = (view direction, parameter), the others the eye.
const D3DXVECTOR3 kViewDir(0, -0.6f, 0.8f);
constexpr float kMetalParam = 0.3f;

void LoadConstants(const SScene& s, bool bSkinned, bool bMetal, Vec4* c)
{
    c[0] = {1.0f, 0.0f, 0.5f, 765.01f};
    c[1] = {0.625f, 0.9375f, 0.5f, -0.5f};
    D3DXMATRIX vp = s.view * s.proj, wvp = s.world * vp;
    PutMatrix(c, 2, bSkinned ? vp : wvp);
    c[7] = {0.9f, 0.8f, 1.0f, 0.5f};
    c[8] = {0.5f, 1.0f, 0.8f, 1.0f};
    PutMatrix(c, 9, s.world);
    PutMatrix(c, 13, s.view);
    c[6] = {0.625f, 0.9375f, 0.5f, -0.5f};
    c[17] = {0.25f, 0.5f, 0, 0};
    const D3DXVECTOR3 eye = EyeOf(s.view);
    c[18] = bMetal ? Vec4{kViewDir.x, kViewDir.y, kViewDir.z, kMetalParam} : Vec4{eye.x, eye.y, eye.z, 0};
    c[19] = {s.spot.x, s.spot.y, s.spot.z, s.radius};
    c[20] = {0, 1, 0, 0};
    c[22] = {s.dim, s.dim, s.dim, s.dim};
    const float d = s.fogEnd - s.fogStart;
    c[23] = {-1.0f / d, s.fogEnd / d, 0, 0};
    // Bones: all the identity.
    for (int k = 0; k < 24; ++k) {
        c[24 + 3 * k] = {1, 0, 0, 0};
        c[25 + 3 * k] = {0, 1, 0, 0};
        c[26 + 3 * k] = {0, 0, 1, 0};
    }
}

TEST(FieldShaderPrograms, MatchTheFrameConstants)
{
    const testkit::ShaderSource* progs = testkit::FieldShaderPrograms();
    SScene s = {};
    D3DXMatrixTranslation(&s.world, 2, 0, 1);
    const D3DXVECTOR3 eye(0, 10, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&s.view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&s.proj, 0.8f, 4.0f / 3.0f, 1.0f, 100.0f);
    struct Case {
        int prog;
        float dim, fogStart, fogEnd, radius;
    };
    const Case cases[] = {
        {0, 1.0f, 5, 25, 0},    {0, 0.4f, 10, 12, 0},  {1, 1.0f, 5, 25, 3},  {1, 0.7f, 5, 25, 100},
        {2, 1.0f, 5, 25, 0},    {2, 0.5f, 1, 200, 0},  {3, 1.0f, 5, 25, 0},  {3, 0.4f, 5, 25, 0},
        {4, 1.0f, 5, 25, 3},    {4, 0.6f, 5, 25, 100}, {5, 1.0f, 5, 25, 0},  {5, 0.5f, 5, 25, 0},
        {6, 1.0f, 5, 25, 3},    {6, 0.8f, 5, 25, 50},  {7, 1.0f, 5, 25, 0},  {7, 0.4f, 5, 25, 0},
        {8, 1.0f, 5, 25, 3},    {8, 0.5f, 5, 25, 40},  {9, 1.0f, 5, 25, 0},  {10, 1.0f, 5, 25, 0},
        {11, 1.0f, 5, 25, 0},   {11, 0.6f, 5, 25, 0},  {12, 1.0f, 5, 25, 0}, {12, 0.4f, 5, 25, 0},
        {13, 1.0f, 5, 25, 0},   {13, 0.5f, 5, 25, 0},  {14, 1.0f, 5, 25, 0}, {15, 0.7f, 5, 25, 0},
        {16, 1.0f, 5, 25, 3},   {16, 0.6f, 5, 25, 60},
    };
    enum {
        MAP, MAPSPOT, CHR, SKN, CHRSPOT, CHR2, CHRSPOT2, CHRGRAD, SKNSPOT, MAPSHD, SKNSHD, MAPENV, SKNENV,
        MAPRFLCT, MAPMETAL, SKNMETAL, MAPMTLSP
    };
    static_assert(MAPMTLSP + 1 == testkit::FIELD_SHADER_PROGRAM_COUNT);
    const D3DXVECTOR3 pos(1, 0, 2), normal(0, 1, 0);
    const float diffuse[4] = {1.0f, 0.8f, 0.4f, 0.6f};  // a, r, g, b
    for (const Case& cs : cases) {
        const testkit::ShaderSource& src = progs[cs.prog];
        SCOPED_TRACE(std::string(src.name) + " dim " + std::to_string(cs.dim));
        s.dim = cs.dim;
        s.fogStart = cs.fogStart;
        s.fogEnd = cs.fogEnd;
        s.spot = D3DXVECTOR3(3, 0, 5);
        s.radius = cs.radius;
        const bool bSkinned = src.decl == testkit::DECL_C;
        Program p = shadertest::Build(src.text);
        std::string err;
        ASSERT_TRUE(vrn::shader::Validate(p, nullptr, err)) << err;
        VertexDecl d;
        ASSERT_TRUE(ParseDeclaration(testkit::ShaderDeclTokens(src.decl), 64, d, err)) << err;

        // One vertex in the declaration's layout.
        uint8_t vtx[64] = {};
        const D3DCOLOR col = Argb(diffuse[0], diffuse[1], diffuse[2], diffuse[3]), spec = 0x80102030;
        const float uv[2] = {0.125f, 0.25f};
        auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(vtx + at, p, n); };
        const D3DXVECTOR3 local = bSkinned ? pos + D3DXVECTOR3(2, 0, 1) : pos;  // skinned: in world space
        put(0, &local, 12);
        if (src.decl == testkit::DECL_A) {
            put(12, &col, 4);
            put(16, &spec, 4);
            put(20, uv, 8);
        } else if (src.decl == testkit::DECL_B) {
            put(12, &normal, 12);
            put(24, &col, 4);
            put(28, &spec, 4);
            put(32, uv, 8);
        } else {
            const float w = 1.0f;
            put(12, &w, 4);  // indices 0, 0
            put(20, &normal, 12);
            put(32, &col, 4);
            put(36, &spec, 4);
            put(40, uv, 8);
        }
        const uint8_t* streams[16] = {vtx};
        Vec4 v[VS_INPUTS];
        FetchVertex(d, streams, v);
        Vec4 c[VS_CONSTS] = {};
        const bool bMetal = cs.prog == MAPMETAL || cs.prog == SKNMETAL || cs.prog == MAPMTLSP;
        LoadConstants(s, bSkinned, bMetal, c);
        VsOutput out;
        RunVertexShader(p, v, c, out);

        // Position through world, view and projection.
        D3DXVECTOR4 clip;
        const D3DXMATRIX wvp = s.world * s.view * s.proj;
        D3DXVec3Transform(&clip, &pos, &wvp);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(out.pos[k], (&clip.x)[k], 1e-3f) << "pos " << k;

        // Fog: (end - view depth) / (end - start), clamped.
        D3DXVECTOR3 world, inView;
        D3DXVec3TransformCoord(&world, &pos, &s.world);
        D3DXVec3TransformCoord(&inView, &world, &s.view);
        const float fog = std::clamp((cs.fogEnd - inView.z) / (cs.fogEnd - cs.fogStart), 0.0f, 1.0f);
        if (cs.prog == MAPSHD || cs.prog == SKNSHD) {
            // The silhouette pass: black, full alpha, no fog, no specular.
            EXPECT_EQ(out.written & vrn::shader::OUT_FOG, 0u);
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_EQ(out.d[0][ch], ch == 3 ? 1.0f : 0.0f);
                EXPECT_EQ(out.d[1][ch], 0.0f);
            }
            continue;
        }
        EXPECT_NEAR(out.fog, fog, 1e-4f);

        // Colour: vertex x c8 x c7 (not the sprites), dimmed; the spot fades with
        // distance, the skinned model takes half-Lambert light. Two-colour
        // sprites draw the sprite quad, whose vertex colours are 0: they take
        // c8 alone as the diffuse and c7 as the specular.
        const float c8[3] = {0.5f, 1.0f, 0.8f};
        const float c7[4] = {0.9f, 0.8f, 1.0f, 0.5f};
        const bool bModelColour = cs.prog == MAP || cs.prog == MAPSPOT || cs.prog == SKN || cs.prog == SKNSPOT ||
                                  cs.prog == MAPENV || cs.prog == SKNENV || cs.prog == MAPRFLCT || bMetal;
        const bool bSpot = cs.prog == MAPSPOT || cs.prog == CHRSPOT || cs.prog == CHRSPOT2 || cs.prog == SKNSPOT ||
                           cs.prog == MAPMTLSP;
        const bool bTwoColour = cs.prog == CHR2 || cs.prog == CHRSPOT2;
        float k = 1.0f;
        if (bSpot) {
            const D3DXVECTOR3 dv = world - s.spot;
            k = std::max(0.0f, 1.0f - D3DXVec3LengthSq(&dv) / (cs.radius * cs.radius));
        }
        if (cs.prog == 3)
            k = 1.0f;  // normal along the light: 0.5 + 0.5
        for (int ch = 0; ch < 3; ++ch) {
            const float vertex = bTwoColour ? 1.0f : diffuse[ch + 1];
            const float expected = vertex * c8[ch] * (bModelColour ? c7[ch] : 1.0f) * k * cs.dim;
            EXPECT_NEAR(out.d[0][ch], expected, 0.01f) << "channel " << ch;
        }
        EXPECT_NEAR(out.d[0][3], bTwoColour ? 1.0f : diffuse[0] * (bModelColour ? c7[3] : 1.0f), 0.01f);
        EXPECT_NEAR(out.d[1][0], bTwoColour ? c7[0] : 0x10 / 255.0f, 0.01f);
        EXPECT_NEAR(out.d[1][3], bTwoColour ? c7[3] : 0x80 / 255.0f, 0.01f);
        if (cs.prog == MAPENV || cs.prog == SKNENV) {
            // The view ray from the eye reflected about the normal (0, 1, 0).
            D3DXVECTOR3 ray = world - eye;
            D3DXVec3Normalize(&ray, &ray);
            EXPECT_NEAR(out.t[1][0], ray.x * 0.5f + 0.5f, 1e-4f);
            EXPECT_NEAR(out.t[1][1], -ray.y * 0.5f + 0.5f, 1e-4f);
        }
        if (cs.prog == CHRGRAD || cs.prog == MAPRFLCT) {
            // The screen point in the copy or glow target: (x / w, y / w) to
            // 0..1, y down, scaled by the target's share of the screen.
            EXPECT_NEAR(out.t[1][0], (clip.x / clip.w * 0.5f + 0.5f) * 0.625f, 1e-4f);
            EXPECT_NEAR(out.t[1][1], (clip.y / clip.w * -0.5f + 0.5f) * 0.9375f, 1e-4f);
        }
        if (bMetal) {
            // The normal (0, 1, 0) against the view direction, and the parameter.
            EXPECT_NEAR(out.t[1][0], kViewDir.y * 0.5f + 0.5f, 1e-4f);
            EXPECT_NEAR(out.t[1][1], kMetalParam, 1e-6f);
        }
    }
}

}  // namespace
