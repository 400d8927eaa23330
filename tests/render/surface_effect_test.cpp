#include "render/surface_effect.h"

#include "core/settings.h"
#include "draw_capture.h"
#include "render/device_resources.h"

namespace {

class SurfaceEffectTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        ASSERT_EQ(Dev().CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTex), D3D_OK);
        m_pDepth = reinterpret_cast<IDirect3DSurface8*>(m_pTex);  // only compared with null
    }
    void TearDown() override
    {
        for (auto& t : g_RenderTargets)
            t.m_pTexture = nullptr;
        g_lpRenderZ = nullptr;
        g_Config = SConfig{};
        g_D3DDeviceMngr.m_bPixelShader = 0;
        m_pTex->Release();
        DrawTest::TearDown();
    }
    // Everything present: all targets, depth, both settings, pixel shaders,
    // 4 stages and textures.
    void AllPresent()
    {
        for (auto& t : g_RenderTargets)
            t.m_pTexture = m_pTex;
        g_lpRenderZ = m_pDepth;
        g_Config.bEnvMapOn = 1;
        g_Config.byGlowOn = 1;
        g_D3DDeviceMngr.m_bPixelShader = 1;
        Dev().m_Caps.MaxTextureBlendStages = 4;
        Dev().m_Caps.MaxSimultaneousTextures = 4;
    }
    IDirect3DTexture8* m_pTex = nullptr;
    IDirect3DSurface8* m_pDepth = nullptr;
};

TEST_F(SurfaceEffectTest, SwitchesFollowCapsTargetsAndSettings)
{
    struct {
        const char* name;
        void (*change)(CaptureDevice&);
        SSurfaceEffectSwitches want;
    } cases[] = {
        {"all present", [](CaptureDevice&) {}, {1, 1, 1, 1, 1}},
        {"three stages", [](CaptureDevice& d) { d.m_Caps.MaxTextureBlendStages = 3; }, {1, 1, 1, 1, 0}},
        {"one texture", [](CaptureDevice& d) { d.m_Caps.MaxSimultaneousTextures = 1; }, {0, 0, 1, 1, 0}},
        {"env map off", [](CaptureDevice&) { g_Config.bEnvMapOn = 0; }, {0, 0, 1, 1, 1}},
        {"glow off", [](CaptureDevice&) { g_Config.byGlowOn = 0; }, {1, 1, 1, 1, 0}},
        {"no pixel shaders", [](CaptureDevice&) { g_D3DDeviceMngr.m_bPixelShader = 0; }, {1, 1, 1, 1, 0}},
        {"low effect: no targets",
         [](CaptureDevice&) {
             for (auto& rt : g_RenderTargets)
                 rt.m_pTexture = nullptr;
             g_lpRenderZ = nullptr;
         },
         {1, 1, 0, 0, 0}},
        {"no second glow blur",
         [](CaptureDevice&) { g_RenderTargets[RENDER_TARGET_GLOW_BLUR2].m_pTexture = nullptr; },
         {1, 1, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AllPresent();
        c.change(Dev());
        EXPECT_TRUE(SupportsBumpMapping(&Dev()));
        EXPECT_EQ(g_SurfaceEffects.m_bMetal, c.want.m_bMetal);
        EXPECT_EQ(g_SurfaceEffects.m_bSphereEnv, c.want.m_bSphereEnv);
        EXPECT_EQ(g_SurfaceEffects.m_bReflection, c.want.m_bReflection);
        EXPECT_EQ(g_SurfaceEffects.m_bScreenCopy, c.want.m_bScreenCopy);
        EXPECT_EQ(g_SurfaceEffects.m_bGlow, c.want.m_bGlow);
    }
    SupportsBumpMapping(nullptr);
    EXPECT_EQ(g_SurfaceEffects.m_bMetal, 0);
}

TEST_F(SurfaceEffectTest, ResetTextureStagesModulatesStageZeroOnly)
{
    ResetTextureStages();
    const auto has = [&](int stage, int type, int value) {
        return Dev().Count("SetTextureStageState " + std::to_string(stage) + " " + std::to_string(type) + " " +
                           std::to_string(value)) == 1;
    };
    EXPECT_TRUE(has(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    EXPECT_TRUE(has(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
    EXPECT_TRUE(has(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
    EXPECT_TRUE(has(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE));
    EXPECT_TRUE(has(1, D3DTSS_COLOROP, D3DTOP_DISABLE));
    EXPECT_TRUE(has(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE));
}

}  // namespace
