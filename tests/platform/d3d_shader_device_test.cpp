// Assembled programs through the device: CreateVertexShader with the real
// translator, constants through SetVertexShaderConstant, frames read back and
// compared with the interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8_test_util.h"
#include "d3d_shader_test_util.h"
#include "testkit/shader_programs.h"

using namespace vrn::shader;
using d3dtest::DeviceTest;

namespace {

// Fixture for drawing with assembled shaders. It leaves texture stage 0 passing the diffuse colour
// through, so what a vertex program writes to oD0 is what lands in the frame.
class ShaderDevice : public DeviceTest {
protected:
    void SetUp() override
    {
        // Goes before the base SetUp, so the translator is in place before the fixture's own setup
        // and before any shader is created.
        VrnInstallShaderTranslator();
        DeviceTest::SetUp();
        m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        m_dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // Assembles the text and hands the tokens to the device. Failures are recorded with EXPECT,
    // since ASSERT cannot be used in a function returning a value; the caller may therefore get 0
    // and has to check. The assembler's constants are not passed on, so a def must work from the
    // token stream alone. The caller deletes the handle.
    DWORD CreateVs(const DWORD* decl, const std::string& text)
    {
        shadertest::Assembled a = shadertest::Assemble(text);
        EXPECT_EQ(a.hr, S_OK) << a.errors;
        DWORD h = 0;
        EXPECT_EQ(m_dev->CreateVertexShader(decl, a.tokens.data(), &h, 0), D3D_OK) << text;
        return h;
    }
};

// Constants for the program set: pixel coordinates to clip space in c2-c5,
// bone k moving by (k - 12, 11 - k) pixels, the rest smooth values.
void SetConstants(Vec4 c[96], float w, float h)
{
    // Gives the registers a varied filling first; the assignments below replace those with a fixed
    // role, so their order after this loop matters.
    for (int i = 0; i < 96; ++i)
        c[i] = {0.5f + 0.4f * std::sin(i * 0.7f), 0.5f + 0.4f * std::cos(i * 1.3f), 0.3f + 0.01f * i, 0.6f};
    c[0] = {1.0f, 0.0f, 0.5f, 765.01f};
    c[1] = {1.0f, 0.7f, 0.3f, 0.0f};
    // The rows c2 and c3 map pixels to clip space as 2x/w - 1 and 1 - 2y/h. With w = 64, x = 16
    // gives -0.5.
    c[2] = {2.0f / w, 0, 0, -1};
    c[3] = {0, -2.0f / h, 0, 1};
    c[4] = {0, 0, 0, 0.5f};
    c[5] = {0, 0, 0, 1};
    c[20] = {0.0f, 0.6f, 0.8f, 0.0f};
    // Three rows for each of 24 bones fill c24 to c95, exactly the end of the array. Bone 1, for
    // example, moves a point by (-11, 10). Whole steps keep the points on whole pixels.
    for (int k = 0; k < 24; ++k) {
        c[24 + 3 * k] = {1, 0, 0, static_cast<float>(k - 12)};
        c[25 + 3 * k] = {0, 1, 0, static_cast<float>(11 - k)};
        c[26 + 3 * k] = {0, 0, 1, 0};
    }
}

// Every program of the set draws points where the interpreter puts them, in
// the interpreter's colour: the declaration's layout (D3DCOLOR and packed
// bone indices included), the constants and the pixel-centre rule all agree.
TEST_F(ShaderDevice, ProgramSetDrawsWhereTheInterpreterSays)
{
    Vec4 c[96];
    SetConstants(c, static_cast<float>(m_w), static_cast<float>(m_h));
    const testkit::ShaderSource* progs = testkit::ShaderPrograms();
    for (int pi = 0; pi < 18; ++pi) {
        const DWORD* declTokens = testkit::ShaderDeclTokens(progs[pi].decl);
        DWORD h = CreateVs(declTokens, progs[pi].text);
        ASSERT_NE(h, 0u) << progs[pi].name;
        Program prog = shadertest::Build(progs[pi].text);
        VertexDecl d;
        std::string err;
        // 64 is an upper bound on the length, not the real one; the parser stops at the end token.
        ASSERT_TRUE(ParseDeclaration(declTokens, 64, d, err)) << err;
        const UINT stride = d.strides[0];

        const int n = 4;
        std::vector<uint8_t> vb(static_cast<size_t>(n) * stride);
        for (int i = 0; i < n; ++i) {
            uint8_t* p = &vb[static_cast<size_t>(i) * stride];
            // A byte pattern that differs by vertex and program fills the whole vertex, so packed
            // types get varied values. Float elements are overwritten below, as arbitrary bytes
            // could form NaN or huge numbers.
            for (UINT b = 0; b < stride; ++b)
                p[b] = static_cast<uint8_t>(b * 53 + i * 71 + pi * 13);
            for (const VertexElement& e : d.elements) {
                if (e.type != D3DVSDT_FLOAT1 && e.type != D3DVSDT_FLOAT2 && e.type != D3DVSDT_FLOAT3)
                    continue;
                for (int k = 0; k < DeclTypeSize(e.type) / 4; ++k) {
                    float f = 0.2f + 0.15f * k + 0.05f * e.reg + 0.1f * i;
                    // Vertices land on (16, 18), (26, 25), (36, 32) and (46, 39), far enough apart
                    // not to cover each other.
                    if (e.reg == 0)  // position: whole pixels, 16..48
                        f = k == 0 ? 16.0f + 10 * i : k == 1 ? 18.0f + 7 * i : 0.0f;
                    // A fractional weight could put the blended point between two pixels, where
                    // rounding here and rasterizing on the device may disagree.
                    if (progs[pi].decl == testkit::DECL_C && e.reg == 1)
                        f = i & 1 ? 1.0f : 0.0f;  // one bone or the other, whole
                    std::memcpy(p + e.offset + 4 * k, &f, 4);
                }
            }
            if (progs[pi].decl == testkit::DECL_C) {
                // Gives 1, 4, 7, 10 here and 20, 18, 16, 14 in the next byte, all below the 24
                // bones that SetConstants fills.
                p[16] = static_cast<uint8_t>(3 * i + 1);
                p[17] = static_cast<uint8_t>(20 - 2 * i);
            }
        }
        m_dev->SetVertexShaderConstant(0, c, 96);
        ASSERT_EQ(m_dev->SetVertexShader(h), D3D_OK);
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_POINTLIST, n, vb.data(), stride), D3D_OK) << progs[pi].name;
        m_dev->EndScene();
        std::vector<DWORD> px = ReadBack();
        ASSERT_EQ(px.size(), static_cast<size_t>(m_w) * m_h);
        for (int i = 0; i < n; ++i) {
            // The interpreter reads the very bytes that were drawn, so an error in unpacking on
            // either side shows as a difference. Only stream 0 is set; the other pointers are
            // null.
            const uint8_t* streams[16] = {&vb[static_cast<size_t>(i) * stride]};
            Vec4 v[16];
            FetchVertex(d, streams, v);
            VsOutput out;
            RunVertexShader(prog, v, c, out);
            // Repeats the divide by w and the viewport mapping, with y turned over: x/w = -0.5 on
            // a 64 wide target gives 16.
            float sx = (out.pos[0] / out.pos[3] + 1.0f) * static_cast<float>(m_w) / 2;
            float sy = (1.0f - out.pos[1] / out.pos[3]) * static_cast<float>(m_h) / 2;
            long x = std::lround(sx), y = std::lround(sy);
            // Guards the Pixel lookup, which needs coordinates inside the frame.
            ASSERT_TRUE(x >= 0 && x < static_cast<long>(m_w) && y >= 0 && y < static_cast<long>(m_h))
                << progs[pi].name << " vertex " << i;
            DWORD want = 0xFF000000u;
            // Shifts of 16, 8 and 0 place red, green and blue. This relies on colours within 0 to
            // 1, as a larger value would spill into the next channel. Alpha is forced to FF on
            // both sides and so not compared.
            for (int k = 0; k < 3; ++k)
                want |= static_cast<DWORD>(std::lround(out.d[0][k] * 255.0f)) << (16 - 8 * k);
            DWORD got = Pixel(px, static_cast<UINT>(x), static_cast<UINT>(y)) | 0xFF000000u;
            EXPECT_TRUE(d3dtest::Near(got, want, 1))
                << progs[pi].name << " vertex " << i << " at " << x << "," << y << std::hex << ": got " << got
                << " want " << want;
        }
        EXPECT_EQ(m_dev->DeleteVertexShader(h), D3D_OK);
    }
}

// UBYTE4 indices arrive as whole numbers: a0 picks the colour register.
TEST_F(ShaderDevice, UByte4IndicesThroughTheDevice)
{
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_UBYTE4),
                          D3DVSD_END()};
    // Only v2.z, the third byte, chooses the colour. If the bytes arrived scaled to 0..1, 1 and 2
    // would no longer select c11 and c12.
    DWORD h = CreateVs(decl,
                       "vs.1.1\nmad oPos.xy, v0.xy, c0.xy, c0.zw\nmov oPos.zw, c1.xy\n"
                       "mov a0.x, v2.z\nmov oD0, c[a0.x + 10]\n");
    const float c[][4] = {{2.0f / 64, -2.0f / 64, -1, 1}, {0.5f, 1, 0, 0}};
    const float colours[][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    m_dev->SetVertexShaderConstant(0, c, 2);
    m_dev->SetVertexShaderConstant(10, colours, 3);
    struct V {
        float x, y, z;
        uint8_t idx[4];
    };
    // The other bytes are decoys: reading a 9 would address c19, and the zeros in the last point
    // would pick red instead of blue.
    const V pts[3] = {{10, 10, 0, {9, 9, 0, 9}}, {20, 10, 0, {9, 9, 1, 9}}, {30, 10, 0, {0, 0, 2, 0}}};
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_dev->SetVertexShader(h), D3D_OK);
    ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_POINTLIST, 3, pts, sizeof(V)), D3D_OK);
    m_dev->EndScene();
    std::vector<DWORD> px = ReadBack();
    EXPECT_EQ(Pixel(px, 10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(px, 20, 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(px, 30, 10) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(m_dev->DeleteVertexShader(h), D3D_OK);
}

// The two pixel programs of the device manager through the device, against
// the interpreter.
TEST_F(ShaderDevice, PixelProgramsThroughTheDevice)
{
    struct Case {
        const char* text;
        float c0[4];
    };
    // The first program turns the lit texel into one grey: 0.3 * 0.753 + 0.59 * 0.252 + 0.11 *
    // 0.063 is about 0.381, or 97 of 255. With c0 at 0.5 the second averages the four textures, so
    // red is (255 + 96 + 0 + 128) / 4, about 120.
    const Case cases[] = {
        {"ps.1.1\ntex t0\nmul r0, v0, t0\ndp3 r0.rgb, r0, c0\n+mul r0.a, v0.a, t0.a\n", {0.3f, 0.59f, 0.11f, 1.0f}},
        {"ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp r0, c0, t0, t1\nlrp r1, c0, t2, t3\nlrp r0, c0, r0, r1\n",
         {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    const BYTE texel[4][4] = {{0x40, 0x80, 0xFF, 0xFF}, {0x00, 0x20, 0x60, 0xFF}, {0xFF, 0xFF, 0x00, 0xFF},
                              {0x10, 0xC0, 0x80, 0xFF}};  // B, G, R, A
    IDirect3DTexture8* tex[4];
    for (int i = 0; i < 4; ++i) {
        // With a single texel, texture coordinates and filtering cannot affect the sample, so the
        // interpreter can be given the texel directly.
        tex[i] = MakeTexture(1, 1, D3DFMT_A8R8G8B8, std::vector<BYTE>(texel[i], texel[i] + 4), 4);
        ASSERT_NE(tex[i], nullptr);
        m_dev->SetTexture(static_cast<DWORD>(i), tex[i]);
    }
    const DWORD diffuse = 0xFFC08040;
    for (const Case& k : cases) {
        shadertest::Assembled a = shadertest::Assemble(k.text);
        ASSERT_EQ(a.hr, S_OK) << a.errors;
        DWORD ps = 0;
        ASSERT_EQ(m_dev->CreatePixelShader(a.tokens.data(), &ps), D3D_OK);
        ASSERT_EQ(m_dev->SetPixelShaderConstant(0, k.c0, 1), D3D_OK);
        ASSERT_EQ(m_dev->SetPixelShader(ps), D3D_OK);
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawRect(0, 0, static_cast<float>(m_w), static_cast<float>(m_h), diffuse);
        m_dev->EndScene();
        std::vector<DWORD> px = ReadBack();
        // Unbound here so the shader is no longer current when it is deleted at the end of the
        // pass.
        m_dev->SetPixelShader(0);

        Program prog = shadertest::Build(k.text);
        PsInput in;
        // Must match the diffuse constant above, channel by channel.
        in.v[0] = {0xC0 / 255.0f, 0x80 / 255.0f, 0x40 / 255.0f, 1.0f};
        for (int i = 0; i < 4; ++i)
            in.sample[i] = {texel[i][2] / 255.0f, texel[i][1] / 255.0f, texel[i][0] / 255.0f, texel[i][3] / 255.0f};
        Vec4 c[8] = {};
        std::memcpy(c[0].data(), k.c0, 16);
        Vec4 r = RunPixelShader(prog, in, c, nullptr);
        DWORD want = 0xFF000000u;
        for (int i = 0; i < 3; ++i)
            want |= static_cast<DWORD>(std::lround(r[i] * 255.0f)) << (16 - 8 * i);
        EXPECT_TRUE(d3dtest::Near(Pixel(px, 10, 10) | 0xFF000000u, want, 2))
            << k.text << std::hex << "got " << Pixel(px, 10, 10) << " want " << want;
        EXPECT_EQ(m_dev->DeletePixelShader(ps), D3D_OK);
    }
    for (IDirect3DTexture8* t : tex) {
        m_dev->SetTexture(0, nullptr);
        t->Release();
    }
    for (DWORD i = 0; i < 4; ++i)
        m_dev->SetTexture(i, nullptr);
}

// A def in a vertex program holds even when its constants buffer is dropped
// (the game passes none), and switching between a program and a vertex
// format keeps both working.
TEST_F(ShaderDevice, DefsHoldAndFormatsStillWork)
{
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    // Only c0 is set through the device; c10 and c11 come from the defs. CreateVs discards the
    // assembler's constants, so a wrong colour or position means the defs in the stream were
    // ignored.
    DWORD h = CreateVs(decl,
                       "vs.1.1\ndef c10, 0.25, 0.5, 1.0, 1.0\ndef c11, 0, 0, 0.5, 1\n"
                       "mov r0, c11\nmad oPos.xy, v0.xy, c0.xy, c0.zw\nmov oPos.zw, r0.zw\nmov oD0, c10\n");
    const float c0[4] = {2.0f / 64, -2.0f / 64, -1, 1};
    m_dev->SetVertexShaderConstant(0, c0, 1);
    // Reaches past a 64x64 target on every side, so the strip covers it entirely.
    const float quad[4][3] = {{-2, -2, 0}, {70, -2, 0}, {-2, 70, 0}, {70, 70, 0}};
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_dev->SetVertexShader(h), D3D_OK);
    ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
    DrawRect(0, 0, 8, 8, 0xFF00FF00);  // a vertex format after the program
    m_dev->EndScene();
    std::vector<DWORD> px = ReadBack();
    // c10 scaled by 255 gives 40, 80 and FF. This pixel lies outside the 8x8 rectangle, so it
    // still shows the program's draw, while (4, 4) shows the later vertex format draw.
    EXPECT_TRUE(d3dtest::Near(Pixel(px, 30, 30), 0xFF4080FF)) << std::hex << Pixel(px, 30, 30);
    EXPECT_EQ(Pixel(px, 4, 4) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(m_dev->DeleteVertexShader(h), D3D_OK);

    // A program the checker refuses never becomes a handle.
    shadertest::Assembled bad = shadertest::Assemble("vs.1.1\nmov oPos, r5\n", D3DXASM_SKIPVALIDATION);
    // Skipping validation lets the read of the unwritten r5 through the assembler, which leaves
    // the refusal to the device's own check.
    ASSERT_EQ(bad.hr, S_OK);
    DWORD hb = 0;
    EXPECT_EQ(m_dev->CreateVertexShader(decl, bad.tokens.data(), &hb, 0), D3DERR_INVALIDCALL);
}

}  // namespace
