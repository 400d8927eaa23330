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

// The registers as SetSceneShaderConstants and the model drawing leave them.
void LoadConstants(const SScene& s, bool bSkinned, Vec4* c)
{
    c[0] = {1.0f, 0.0f, 0.5f, 765.01f};
    D3DXMATRIX vp = s.view * s.proj, wvp = s.world * vp;
    PutMatrix(c, 2, bSkinned ? vp : wvp);
    c[7] = {0.9f, 0.8f, 1.0f, 0.5f};
    c[8] = {0.5f, 1.0f, 0.8f, 1.0f};
    PutMatrix(c, 9, s.world);
    PutMatrix(c, 13, s.view);
    c[17] = {0.25f, 0.5f, 0, 0};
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
    };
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
        LoadConstants(s, bSkinned, c);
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
        EXPECT_NEAR(out.fog, fog, 1e-4f);

        // Colour: vertex x c8 x c7 (not the sprite), dimmed; the spot fades with
        // distance, the skinned model takes half-Lambert light.
        const float c8[3] = {0.5f, 1.0f, 0.8f};
        const float c7[4] = {0.9f, 0.8f, 1.0f, 0.5f};
        const bool bModelColour = cs.prog != 2;  // the sprite takes no model colour
        float k = 1.0f;
        if (cs.prog == 1) {
            const D3DXVECTOR3 dv = world - s.spot;
            k = std::max(0.0f, 1.0f - D3DXVec3LengthSq(&dv) / (cs.radius * cs.radius));
        }
        if (cs.prog == 3)
            k = 1.0f;  // normal along the light: 0.5 + 0.5
        for (int ch = 0; ch < 3; ++ch) {
            const float expected = diffuse[ch + 1] * c8[ch] * (bModelColour ? c7[ch] : 1.0f) * k * cs.dim;
            EXPECT_NEAR(out.d[0][ch], expected, 0.01f) << "channel " << ch;
        }
        EXPECT_NEAR(out.d[0][3], diffuse[0] * (bModelColour ? c7[3] : 1.0f), 0.01f);
        EXPECT_NEAR(out.d[1][0], 0x10 / 255.0f, 0.01f);
    }
}

}  // namespace
