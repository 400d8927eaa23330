/*
 * Checks which vertex shader and which constant registers the two character sprite functions hand
 * to a recording device. SetChrSpriteShader takes one brightness, SetChrSpriteShader2 two colours,
 * and both read spot mode, scene colour, field brightness and camera through hooks. The tests set
 * the globals behind those hooks, clear the recording, make one call and compare. Matrices are
 * expected transposed, one column per register.
 */
#include "render/chr_shader.h"

#include "constant_capture.h"
#include "render/blend_mode.h"
#include "render/device_resources.h"
#include "render/render_hooks.h"

namespace {

// Lambdas without captures become the hook pointers, so everything they return has to be a global.
bool g_bSpot = false;
bool g_bGradient = false;
D3DXVECTOR4 g_Scene(1, 1, 1, 1);
float g_fField = 1.0f;
D3DXMATRIX g_View, g_Proj, g_ViewProj;

// Points the hooks at the globals and resets these to neutral values, so that each test states
// only what it changes.
class ChrShaderTest : public ConstantTest {
protected:
    void SetUp() override
    {
        ConstantTest::SetUp();
        m_SavedRender = g_RenderHooks;
        m_SavedDraw = g_DrawHooks;
        g_RenderHooks.pfnIsSpotModeOn = [] { return g_bSpot; };
        g_DrawHooks.pfnIsGradientOn = [] { return g_bGradient; };
        g_DrawHooks.pfnGetSceneColor = [](D3DXVECTOR4* p) { *p = g_Scene; };
        g_DrawHooks.pfnGetFieldBrightness = [] { return g_fField; };
        // This hook hands out the addresses of the matrices, not copies, so they must stay alive
        // as long as the hook is set.
        g_DrawHooks.pfnGetCameraMatrices = [](D3DXMATRIX** v, D3DXMATRIX** p, D3DXMATRIX** vp) {
            *v = &g_View;
            *p = &g_Proj;
            *vp = &g_ViewProj;
        };
        g_bSpot = g_bGradient = false;
        g_Scene = D3DXVECTOR4(1, 1, 1, 1);
        g_fField = 1.0f;
        D3DXMatrixIdentity(&g_View);
        D3DXMatrixIdentity(&g_Proj);
        // Deliberately not the product of the identity view and projection, which shows that the
        // combined matrix itself is used.
        D3DXMatrixScaling(&g_ViewProj, 2.0f, 3.0f, 4.0f);
        g_ViewProj._43 = 5.0f;
    }
    void TearDown() override
    {
        g_RenderHooks = m_SavedRender;
        g_DrawHooks = m_SavedDraw;
        // The render target table is global and the gradient test gives its first entry a size,
        // which must not reach later tests.
        g_RenderTargets[0].m_dwSize = 0;
        ConstantTest::TearDown();
    }
    void ExpectVec(DWORD r, float x, float y, float z, float w, const char* what)
    {
        // Leaves the helper when the register was never written, so no missing constant is read
        // below.
        ASSERT_TRUE(Dev().HasConstant(r)) << what << " register " << r;
        const auto c = Dev().Constant(r);
        EXPECT_FLOAT_EQ(c[0], x) << what << " register " << r;
        EXPECT_FLOAT_EQ(c[1], y) << what << " register " << r;
        EXPECT_FLOAT_EQ(c[2], z) << what << " register " << r;
        EXPECT_FLOAT_EQ(c[3], w) << what << " register " << r;
    }
    // Registers r .. r + 3 hold the transpose of m: register r + i is column i.
    void ExpectTransposed(DWORD r, const D3DXMATRIX& m, const char* what)
    {
        for (int i = 0; i < 4; ++i)
            ExpectVec(r + i, m.m[0][i], m.m[1][i], m.m[2][i], m.m[3][i], what);
    }
    SRenderHooks m_SavedRender;
    SDrawHooks m_SavedDraw;
};

// Spot mode wins unless the caller refuses it or one of the bits 0x4, 0x40 and 0x1000 is set.
// After that the gradient needs both flag 0x2000 and its switch. The two-colour function has no
// gradient program and falls back to VS_CHR2 in those rows.
TEST_F(ChrShaderTest, ShaderFollowsSpotModeSwitchAndFlags)
{
    struct {
        const char* name;
        bool spot;
        BYTE noSpot;
        DWORD flags;
        bool gradient;
        int shader;
        int shader2;
    } cases[] = {
        {"plain", false, 0, 0, false, VS_CHR, VS_CHR2},
        {"spot", true, 0, 0, false, VS_CHR_SPOT, VS_CHR_SPOT2},
        {"spot refused by the caller", true, 1, 0, false, VS_CHR, VS_CHR2},
        {"spot, additive", true, 0, 0x4, false, VS_CHR, VS_CHR2},
        {"spot, multiply", true, 0, 0x40, false, VS_CHR, VS_CHR2},
        {"spot, plain light", true, 0, 0x1000, false, VS_CHR, VS_CHR2},
        {"spot, alpha test keeps the spot", true, 0, 0x2, false, VS_CHR_SPOT, VS_CHR_SPOT2},
        {"gradient flag and switch", false, 0, 0x2000, true, VS_CHR_GRADIENT, VS_CHR2},
        {"gradient flag, switch off", false, 0, 0x2000, false, VS_CHR, VS_CHR2},
        {"gradient switch, no flag", false, 0, 0, true, VS_CHR, VS_CHR2},
        {"spot wins over the gradient", true, 0, 0x2000, true, VS_CHR_SPOT, VS_CHR_SPOT2},
        {"additive spot falls to the gradient", true, 0, 0x2004, true, VS_CHR_GRADIENT, VS_CHR2},
    };
    for (const auto& c : cases) {
        g_bSpot = c.spot;
        g_bGradient = c.gradient;
        Forget();
        SetChrSpriteShader(nullptr, c.flags, c.noSpot, 1.0f);
        // The recorded shader handle is 100 plus the shader's index.
        EXPECT_EQ(Dev().m_dwShader, 100u + c.shader) << c.name;
        Forget();
        SetChrSpriteShader2(nullptr, c.flags, nullptr, nullptr, c.noSpot);
        EXPECT_EQ(Dev().m_dwShader, 100u + c.shader2) << c.name << " (two colours)";
    }
}

TEST_F(ChrShaderTest, MatricesAreTheWorldThroughTheCameraAndTheWorldForTheSpot)
{
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1.0f, 2.0f, 3.0f);
    // The fourth row becomes (2, 6, 17, 1), as 3 * 4 + 5 = 17. Since registers hold columns, the
    // third one is (0, 0, 4, 17), and a missing transposition would show.
    const D3DXMATRIX wvp = world * g_ViewProj;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (bool spot : {false, true}) {
        g_bSpot = spot;
        Forget();
        SetChrSpriteShader(&world, 0, 0, 1.0f);
        ExpectTransposed(CHR_REG_WORLD_VIEW_PROJ, wvp, spot ? "spot" : "plain");
        // Only the spot programs get the real world matrix; the plain ones get the identity in the
        // same registers, not leftovers from an earlier draw.
        ExpectTransposed(CHR_REG_WORLD, spot ? world : identity, spot ? "spot" : "plain");
        ExpectVec(CHR_REG_ONE, 1, 1, 1, 1, "constant one");
        Forget();
        SetChrSpriteShader2(&world, 0, nullptr, nullptr, 0);
        ExpectTransposed(CHR_REG_WORLD_VIEW_PROJ, wvp, spot ? "spot 2" : "plain 2");
        ExpectTransposed(CHR_REG_WORLD, spot ? world : identity, spot ? "spot 2" : "plain 2");
    }
}

TEST_F(ChrShaderTest, GradientMapsTheScreenOntoTheCopyTarget)
{
    g_bGradient = true;
    // Chooses the entry of g_RenderTargets whose size is used as the divisor.
    g_wScreenTargetIndex = 0;
    g_RenderTargets[0].m_dwSize = MakeTargetSize(1024, 512);
    SetChrSpriteShader(nullptr, 0x2000, 0, 1.0f);
    // The 640 x 480 screen fills 0.625 of the width and 0.9375 of the height of the 1024 x 512
    // target.
    ExpectVec(CHR_REG_SCREEN_MAP, 640.0f / 1024.0f, 480.0f / 512.0f, 0.5f, -0.5f, "gradient");

    // Without a copy target the register is left alone (no division by 0).
    g_RenderTargets[0].m_dwSize = 0;
    // Without this the register written by the first call would still be recorded and the check
    // for its absence would fail.
    Forget();
    SetChrSpriteShader(nullptr, 0x2000, 0, 1.0f);
    EXPECT_FALSE(Dev().HasConstant(CHR_REG_SCREEN_MAP));
    // Nor is it set for the plain program.
    g_RenderTargets[0].m_dwSize = MakeTargetSize(1024, 512);
    g_bGradient = false;
    Forget();
    SetChrSpriteShader(nullptr, 0x2000, 0, 1.0f);
    EXPECT_FALSE(Dev().HasConstant(CHR_REG_SCREEN_MAP));
}

TEST_F(ChrShaderTest, ColourFromSceneFlagsFieldAndBrightness)
{
    // Channels with different values reveal a swap between them.
    g_Scene = D3DXVECTOR4(0.5f, 0.25f, 1.0f, 0.5f);
    // Field 0.5 and brightness 2 cancel out in rgb, so the plain row shows the scene colour again.
    // Alpha goes from 0.5 to 1, which shows that the field leaves alpha alone and that only
    // brightness scales it. Nothing is clamped: plain light reaches alpha 2.
    g_fField = 0.5f;
    struct {
        const char* name;
        DWORD flags;
        float brightness;
        float r, g, b, a;
    } cases[] = {
        // rgb x field x brightness, alpha x brightness.
        {"plain", 0, 2.0f, 0.5f, 0.25f, 1.0f, 1.0f},
        // Additive: rgb premultiplied by the scene alpha first.
        {"additive", 0x4, 2.0f, 0.25f, 0.125f, 0.5f, 1.0f},
        // Plain light: white, still scaled.
        {"plain light", 0x1000, 2.0f, 1.0f, 1.0f, 1.0f, 2.0f},
        {"plain light wins over additive", 0x1004, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f},
        {"dark", 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        Forget();
        SetChrSpriteShader(nullptr, c.flags, 0, c.brightness);
        ExpectVec(CHR_REG_COLOR, c.r, c.g, c.b, c.a, c.name);
    }
}

TEST_F(ChrShaderTest, TwoColoursTintedBySceneAndField)
{
    g_Scene = D3DXVECTOR4(0.5f, 0.25f, 1.0f, 0.5f);
    g_fField = 0.5f;
    // For the plain row the red of b is 0.5 * 0.5 * 0.5 = 0.125 and its green 1 * 0.5 * 0.25 =
    // 0.125. The additive row halves rgb again by the scene alpha, and the colours' own alphas
    // pass through unchanged.
    const D3DXVECTOR4 a(1.0f, 1.0f, 1.0f, 0.75f), b(0.5f, 1.0f, 0.0f, 1.0f);
    struct {
        const char* name;
        DWORD flags;
        D3DXVECTOR4 wantA, wantB;
    } cases[] = {
        // rgb x field x scene rgb; alpha as given.
        {"plain", 0, {0.25f, 0.125f, 0.5f, 0.75f}, {0.125f, 0.125f, 0.0f, 1.0f}},
        {"additive: also x scene alpha", 0x4, {0.125f, 0.0625f, 0.25f, 0.75f}, {0.0625f, 0.0625f, 0.0f, 1.0f}},
        {"plain light: as given", 0x1000, a, b},
    };
    for (const auto& c : cases) {
        Forget();
        SetChrSpriteShader2(nullptr, c.flags, &a, &b, 0);
        ExpectVec(CHR_REG_COLOR, c.wantA.x, c.wantA.y, c.wantA.z, c.wantA.w, c.name);
        ExpectVec(CHR_REG_COLOR_B, c.wantB.x, c.wantB.y, c.wantB.z, c.wantB.w, c.name);
        // These three constants are expected with every flag word, including plain light, where
        // the colours skip all scaling.
        ExpectVec(CHR_REG_ONE, 1, 1, 1, 1, c.name);
        ExpectVec(CHR_REG_ZERO17, 0, 0, 0, 0, c.name);
        ExpectVec(CHR_REG_ZERO1, 0, 0, 0, 0, c.name);
    }
}

TEST_F(ChrShaderTest, UnsetCameraGivesIdentity)
{
    // With no camera hook the view-projection counts as the identity, which leaves the world
    // matrix alone in the registers. The fixture puts the hook back afterwards.
    g_DrawHooks.pfnGetCameraMatrices = nullptr;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1.0f, 2.0f, 3.0f);
    SetChrSpriteShader(&world, 0, 0, 1.0f);
    ExpectTransposed(CHR_REG_WORLD_VIEW_PROJ, world, "no camera");
}

}  // namespace
