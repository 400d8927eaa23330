// Vertex and pixel shader handles through the provider interface, with a
// stand-in provider that returns GLSL directly.
#include "../../platform/d3d8_shader_hook.h"
#include "d3d8_test_util.h"

using namespace d3dtest;

namespace {

// Only the leading version token of the function is examined. Acceptance returns fixed GLSL, so
// the tests measure how the device uses a provider's output, not how well shader code is
// translated.
class FakeProvider : public IVrnShaderProvider {
public:
    // The declaration is ignored: the GLSL is hard-wired to v0 for position and v1 for colour, so
    // a declaration used with it must feed those two registers.
    bool TranslateVertexShader(const DWORD*, const DWORD* pFunction, std::string* pGlsl, std::string* pError) override
    {
        if (pFunction[0] != 0xFFFE0101u) {
            *pError = "not vs.1.1";
            return false;
        }
        *pGlsl = "void vrn_vs_main() { vrn_oPos = vec4(vrn_v0.xyz, 1.0); vrn_oD0 = vrn_v1;"
                 " vrn_oFog = vrn_c[5].x; vrn_oT[0] = vrn_c[6]; }";
        return true;
    }
    bool TranslatePixelShader(const DWORD* pFunction, std::string* pGlsl, std::string* pError) override
    {
        if (pFunction[0] != 0xFFFF0101u) {
            *pError = "not ps.1.1";
            return false;
        }
        *pGlsl = "vec4 vrn_ps_main() { return vrn_iD0 * vrn_pc[1]; }";
        return true;
    }
};

// Packed to match the declarations below: FLOAT3 at offset 0, D3DCOLOR at offset 12, stride 16.
// Changing a field means changing the declarations too.
struct V {
    float x, y, z;
    DWORD c;
};

} // namespace

TEST_F(DeviceTest, ShaderHandlesGoThroughTheProvider)
{
    // D3DVSD_CONST(6, 1) must be followed by exactly four DWORDs holding the raw float bits of c6,
    // here 0.25, 0.5, 0, 0.
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                          D3DVSD_CONST(6, 1), AsDword(0.25f), AsDword(0.5f), 0, 0, D3DVSD_END()};
    const DWORD vsCode[] = {0xFFFE0101u, 0x0000FFFFu};
    const DWORD psCode[] = {0xFFFF0101u, 0x0000FFFFu};
    // A well-formed vs.2.0 version token, which the provider refuses, so creation has to fail.
    const DWORD badCode[] = {0xFFFE0200u, 0x0000FFFFu};
    DWORD vs = 0, ps = 0;
    FakeProvider prov;
    VrnD3DSetShaderProvider(&prov);
    EXPECT_EQ(m_dev->CreateVertexShader(decl, badCode, &vs, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_dev->CreateVertexShader(decl, vsCode, &vs, 0), D3D_OK);
    // Bit 0 is reserved in vertex format codes (D3DFVF_XYZ is 2), and SetVertexShader takes either
    // kind of value, so an odd handle cannot be mistaken for a format.
    EXPECT_TRUE(vs & 1) << "shader handles never look like a vertex format";
    ASSERT_EQ(m_dev->CreatePixelShader(psCode, &ps), D3D_OK);
    EXPECT_NE(ps, 0u);

    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The shader copies c5.x to oFog, where 1 keeps the pixel's own colour and 0 replaces it with
    // the fog colour.
    const float noFog[4] = {1.0f, 0, 0, 0};
    const float allFog[4] = {0.0f, 0, 0, 0};
    m_dev->SetPixelShaderConstant(1, half, 1);
    m_dev->SetVertexShaderConstant(5, noFog, 1);
    ASSERT_EQ(m_dev->SetVertexShader(vs), D3D_OK);
    float c6[4];
    m_dev->GetVertexShaderConstant(6, c6, 1);
    EXPECT_EQ(c6[1], 0.5f);  // the declaration's constant loaded on selection
    m_dev->SetPixelShader(ps);
    // Positions are already in clip space because the shader passes them through with w = 1. On
    // the 64-pixel target, x from -1 to 0 covers columns 0 to 31.
    const V left[4] = {{-1, 1, 0.5f, 0xFFFF8040}, {0, 1, 0.5f, 0xFFFF8040}, {-1, -1, 0.5f, 0xFFFF8040},
                       {0, -1, 0.5f, 0xFFFF8040}};
    const V right[4] = {{0, 1, 0.5f, 0xFFFF8040}, {1, 1, 0.5f, 0xFFFF8040}, {0, -1, 0.5f, 0xFFFF8040},
                        {1, -1, 0.5f, 0xFFFF8040}};
    m_dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    m_dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, left, sizeof(V)), D3D_OK);
    // Changed between two draws of one scene, so each draw has to use the constants in force when
    // it was issued.
    m_dev->SetVertexShaderConstant(5, allFog, 1);
    ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, right, sizeof(V)), D3D_OK);
    m_dev->EndScene();
    auto px = ReadBack();
    // The left half is unfogged: FF, 80, 40 times 0.5 gives about 80, 40, 20, with alpha kept by
    // the constant's 1.0. Halving FF gives 127.5, hence the tolerance of 1.
    EXPECT_TRUE(Near(Pixel(px, 10, 10), 0xFF804020, 1)) << std::hex << Pixel(px, 10, 10);
    EXPECT_EQ(Pixel(px, 50, 10), 0xFF00FF00u);  // fog factor 0 from oFog

    // The shader is still selected here, and deletion must succeed anyway. Afterwards the handle
    // is dead for both a second delete and a selection.
    EXPECT_EQ(m_dev->DeleteVertexShader(vs), D3D_OK);
    EXPECT_EQ(m_dev->DeleteVertexShader(vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_dev->SetVertexShader(vs), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_dev->DeletePixelShader(ps), D3D_OK);
    EXPECT_EQ(m_dev->SetPixelShader(ps), D3DERR_INVALIDCALL);
    // The provider is a local object, so it is unregistered before it goes out of scope.
    VrnD3DSetShaderProvider(nullptr);
}

#include "d3dx8shader.h"

// The built-in translator end to end: assembled vs.1.1 and ps.1.1 text
// drawn through the device, with a declaration like the game's declaration A.
TEST_F(DeviceTest, AssembledShadersDrawThroughTheBuiltInTranslator)
{
    // With no provider registered the built-in translator is used, whatever an earlier test
    // installed.
    VrnD3DSetShaderProvider(nullptr);
    const char vsText[] = "vs.1.1\nm4x4 oPos, v0, c2\nmul oD0, v1, c8\nmov oFog.x, c0.x\n";
    const char psText[] = "ps.1.1\nmov r0, v0\n";
    LPD3DXBUFFER vsCode = nullptr, psCode = nullptr;
    // The length leaves out the terminating NUL, so the assembler sees only the text.
    ASSERT_EQ(D3DXAssembleShader(vsText, sizeof vsText - 1, 0, nullptr, &vsCode, nullptr), D3D_OK);
    ASSERT_EQ(D3DXAssembleShader(psText, sizeof psText - 1, 0, nullptr, &psCode, nullptr), D3D_OK);
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                          D3DVSD_END()};
    DWORD vs = 0, ps = 0;
    ASSERT_EQ(m_dev->CreateVertexShader(decl, static_cast<const DWORD*>(vsCode->GetBufferPointer()), &vs, 0), D3D_OK);
    ASSERT_EQ(m_dev->CreatePixelShader(static_cast<const DWORD*>(psCode->GetBufferPointer()), &ps), D3D_OK);
    // Released before any drawing, so the shaders must work without the caller's token buffers
    // once created.
    vsCode->Release();
    psCode->Release();
    // c2-c5: the transpose of a matrix that maps x, y to the left half.
    const float c[4][4] = {{0.5f, 0, 0, -0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // m4x4 takes one dot product per row with c2 to c5. The three-float position gets w = 1, so x
    // becomes 0.5x - 0.5: -1 stays -1 and 1 becomes 0.
    m_dev->SetVertexShaderConstant(2, c, 4);
    const float c0[4] = {1, 0, 0.5f, 0};
    const float c8[4] = {1, 0.5f, 0.5f, 1};
    m_dev->SetVertexShaderConstant(0, c0, 1);
    m_dev->SetVertexShaderConstant(8, c8, 1);
    m_dev->SetVertexShader(vs);
    m_dev->SetPixelShader(ps);
    const V quad[4] = {{-1, 1, 0.5f, 0xFF80FF40}, {1, 1, 0.5f, 0xFF80FF40}, {-1, -1, 0.5f, 0xFF80FF40},
                       {1, -1, 0.5f, 0xFF80FF40}};
    m_dev->BeginScene();
    m_dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(m_dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    m_dev->EndScene();
    auto px = ReadBack();
    // 80, FF, 40 times c8 (1, 0.5, 0.5) gives about 80, 80, 20. Column 10 lies inside the squeezed
    // quad, column 40 outside it.
    EXPECT_TRUE(Near(Pixel(px, 10, 30), 0xFF808020, 1)) << std::hex << Pixel(px, 10, 30);
    EXPECT_EQ(Pixel(px, 40, 30), 0xFF000000u);  // right half untouched
    // Both shaders are deselected before deletion here: a plain vertex format replaces the vertex
    // shader and 0 means no pixel shader.
    m_dev->SetVertexShader(D3DFVF_XYZ);
    m_dev->SetPixelShader(0);
    m_dev->DeleteVertexShader(vs);
    m_dev->DeletePixelShader(ps);
}
