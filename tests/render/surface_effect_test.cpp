/*
 * Checks how the surface effects decide what a device can show and which state they then send to
 * it. A recording device takes the calls, so the tests look at texture stage states, shader
 * constants, the current shader and the textures bound in g_TextureCache instead of pixels. The
 * first group changes one condition at a time and reads the resulting g_SurfaceEffects; the
 * material group sets those switches by hand and calls the effects directly; the cloud shadow
 * group loads its texture from mounted archives. Hooks, render targets and settings are globals
 * shared between tests, so the fixtures clear or restore in TearDown what they changed.
 */
#include "render/surface_effect.h"

#include <cstring>
#include <string>

#include "constant_capture.h"
#include "core/settings.h"
#include "core/work_memory.h"
#include "capture_over_archives.h"
#include "device_fixture.h"
#include "draw_capture.h"
#include "render/blend_mode.h"
#include "render/device_resources.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"

namespace {

class SurfaceEffectTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        ASSERT_EQ(Dev().CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTex), D3D_OK);
        // m_pDepth is the texture's own address under another type and adds no reference, so
        // TearDown releases m_pTex once and m_pDepth not at all.
        m_pDepth = reinterpret_cast<IDirect3DSurface8*>(m_pTex);  // only compared with null
    }
    void TearDown() override
    {
        // The globals let go of the texture before it is released, so none of them is left holding
        // a dead pointer for the next test.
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

// Each case breaks one condition, so a switch that falls to 0 can be blamed on it. The fifth value
// is the most demanding: it stays 1 only when nothing is changed or when just the env map is off.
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
             // This case takes away all target textures and the depth surface together; the first
             // two switches need neither and stay 1.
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
        // Everything is switched on again before the change, so the effects of earlier cases do
        // not add up.
        AllPresent();
        c.change(Dev());
        // The return value is true in all of these cases, even with switches off; the detailed
        // answer is left in g_SurfaceEffects as a side effect.
        EXPECT_TRUE(SupportsBumpMapping(&Dev()));
        EXPECT_EQ(g_SurfaceEffects.m_bMetal, c.want.m_bMetal);
        EXPECT_EQ(g_SurfaceEffects.m_bSphereEnv, c.want.m_bSphereEnv);
        EXPECT_EQ(g_SurfaceEffects.m_bReflection, c.want.m_bReflection);
        EXPECT_EQ(g_SurfaceEffects.m_bScreenCopy, c.want.m_bScreenCopy);
        EXPECT_EQ(g_SurfaceEffects.m_bGlow, c.want.m_bGlow);
    }
    // A null device has to clear the switches. The last case left m_bMetal at 1, so the 0 expected
    // next can only come from this call.
    SupportsBumpMapping(nullptr);
    EXPECT_EQ(g_SurfaceEffects.m_bMetal, 0);
}

TEST_F(SurfaceEffectTest, ResetTextureStagesModulatesStageZeroOnly)
{
    ResetTextureStages();
    // Exactly one matching call is asked for, so a state that is missing and a state sent twice
    // both fail. The text is built from decimal numbers: stage 1 with D3DTSS_COLOROP (1) and
    // D3DTOP_DISABLE (1) becomes "SetTextureStageState 1 1 1".
    const auto has = [&](int stage, int type, int value) {
        return Dev().Count("SetTextureStageState " + std::to_string(stage) + " " + std::to_string(type) + " " +
                           std::to_string(value)) == 1;
    };
    EXPECT_TRUE(has(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    EXPECT_TRUE(has(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
    EXPECT_TRUE(has(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
    EXPECT_TRUE(has(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE));
    // Direct3D stops blending at the first stage whose colour operation is disabled, so turning
    // stage 1 off also takes the stages after it out of play.
    EXPECT_TRUE(has(1, D3DTSS_COLOROP, D3DTOP_DISABLE));
    EXPECT_TRUE(has(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE));
}

// ---- material effects ----

bool g_bSpot = false;
// The hook lambdas capture nothing, so a test passes the ambient level to them through this
// global, and spot mode through g_bSpot.
int g_nAmbient = 0;

// Gives each material test the same start: all switches on, spot mode off, no ambient light and no
// objects drawn. The two material slots hold different textures, so a look at the bound texture
// tells which slot it came from.
class MaterialEffectTest : public ConstantTest {
protected:
    void SetUp() override
    {
        ConstantTest::SetUp();
        m_SavedRender = g_RenderHooks;
        m_SavedDraw = g_DrawHooks;
        g_RenderHooks.pfnIsSpotModeOn = [] { return g_bSpot; };
        // Eye and target lie 4 units apart along z. A direction that was not normalised would
        // therefore show up as (0, 0, 4) instead of (0, 0, 1) in the view register.
        g_RenderHooks.pfnGetCameraEye = [](D3DXVECTOR3* p) { *p = D3DXVECTOR3(1.0f, 2.0f, 3.0f); };
        g_RenderHooks.pfnGetCameraTarget = [](D3DXVECTOR3* p) { *p = D3DXVECTOR3(1.0f, 2.0f, 7.0f); };
        g_DrawHooks.pfnGetAmbientLevel = [] { return g_nAmbient; };
        g_bSpot = false;
        g_nAmbient = 0;
        g_bObjectsDrawn = 0;
        g_SurfaceEffects = SSurfaceEffectSwitches{1, 1, 1, 1, 1};
        // The whole material is zeroed first, so draw flags and slots that a test does not set are
        // 0 or null rather than leftover stack or heap bytes.
        std::memset(&m_Mat, 0, sizeof(m_Mat));
        ASSERT_EQ(Dev().CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pBase), D3D_OK);
        ASSERT_EQ(Dev().CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pSecond), D3D_OK);
        ASSERT_EQ(Dev().CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pGlow), D3D_OK);
        m_Mat.slot[0].pTexture = m_pBase;
        // The value comes back as the w component of the view register in the metal env check.
        m_Mat.slot[0].mtrl.Power = 12.0f;
        m_Mat.slot[1].pTexture = m_pSecond;
    }
    void TearDown() override
    {
        g_RenderHooks = m_SavedRender;
        g_DrawHooks = m_SavedDraw;
        g_bObjectsDrawn = 0;
        g_SurfaceEffects = SSurfaceEffectSwitches{};
        // The targets are reset whole, because the reflection test changes their sizes as well as
        // their textures, and this happens before the glow texture is released.
        for (auto& t : g_RenderTargets)
            t = SRenderTarget{};
        m_pBase->Release();
        m_pSecond->Release();
        m_pGlow->Release();
        ConstantTest::TearDown();
    }
    // One matching call or more is enough here, unlike the exact count used for
    // ResetTextureStages.
    bool Stage(int stage, int type, DWORD value)
    {
        return Dev().Count("SetTextureStageState " + std::to_string(stage) + " " + std::to_string(type) + " " +
                           std::to_string(value)) > 0;
    }
    void ExpectVec(DWORD r, float x, float y, float z, float w, const char* what)
    {
        // A failed ASSERT leaves only this helper, so the missing constant is not read, while the
        // calling test carries on with its next check.
        ASSERT_TRUE(Dev().HasConstant(r)) << what << " register " << r;
        const auto c = Dev().Constant(r);
        EXPECT_FLOAT_EQ(c[0], x) << what;
        EXPECT_FLOAT_EQ(c[1], y) << what;
        EXPECT_FLOAT_EQ(c[2], z) << what;
        EXPECT_FLOAT_EQ(c[3], w) << what;
    }
    SObjMaterial m_Mat;
    IDirect3DTexture8* m_pBase = nullptr;
    IDirect3DTexture8* m_pSecond = nullptr;
    IDirect3DTexture8* m_pGlow = nullptr;
    SRenderHooks m_SavedRender;
    SDrawHooks m_SavedDraw;
};

// In this table spot mode changes the shader in a single combination, MetalEnvEffect without
// skinning. Plain metal ignores it, and the skinned effects keep their skinned shader.
TEST_F(MaterialEffectTest, ShaderByEffectSkinningAndSpot)
{
    struct {
        const char* name;
        void (*effect)(SObjMaterial*, bool, const D3DXMATRIX*);
        bool skinned, spot;
        int shader;
    } cases[] = {
        {"metal", MetalEffect, false, false, VS_MAP_METAL},
        {"metal skinned", MetalEffect, true, false, VS_SKN_METAL},
        {"metal in spot mode", MetalEffect, false, true, VS_MAP_METAL},
        {"metal env", MetalEnvEffect, false, false, VS_MAP_METAL},
        {"metal env in spot mode", MetalEnvEffect, false, true, VS_MAP_METAL_SPOT},
        {"metal env skinned in spot mode", MetalEnvEffect, true, true, VS_SKN_METAL},
        {"sphere env", SphereEnvEffect, false, false, VS_MAP_ENV},
        {"sphere env skinned", SphereEnvEffect, true, true, VS_SKN_ENV},
    };
    for (const auto& c : cases) {
        g_bSpot = c.spot;
        Forget();
        c.effect(&m_Mat, c.skinned, nullptr);
        // The expected handle is 100 plus the shader's index, so the value on the device tells
        // which shader was chosen.
        EXPECT_EQ(Dev().m_dwShader, 100u + c.shader) << c.name;
        EXPECT_EQ(g_TextureCache.GetBoundTexture(0), m_pBase) << c.name;
    }
    Forget();
    ReflectionEffect(&m_Mat, false, nullptr);
    EXPECT_EQ(Dev().m_dwShader, 100u + VS_MAP_REFLECT);
}

TEST_F(MaterialEffectTest, AmbientShareOnlyOnceObjectsAreDrawn)
{
    g_nAmbient = 102;  // 0.4 of full: objects get 0.2
    for (auto effect : {MetalEffect, MetalEnvEffect, SphereEnvEffect}) {
        g_bObjectsDrawn = 0;
        Forget();
        effect(&m_Mat, false, nullptr);
        ExpectVec(EFFECT_REG_SHARE, 1.0f, 1.0f, 0.0f, 0.0f, "map geometry");
        g_bObjectsDrawn = 1;
        Forget();
        effect(&m_Mat, false, nullptr);
        // 102 / 255 is 0.4 and objects get half of it: 0.2 goes into the third component and the
        // second drops to 1 - 0.2 = 0.8. Before any object is drawn the same ambient level leaves
        // the share at (1, 1, 0, 0).
        ExpectVec(EFFECT_REG_SHARE, 1.0f, 0.8f, 0.2f, 0.0f, "objects");
    }
}

// Flag 0x4 selects adding and 0x40 modulating. With both set (0x44) adding wins, and with neither
// the second texture is blended by its own alpha.
TEST_F(MaterialEffectTest, SecondTextureOperationFollowsItsDrawFlags)
{
    struct {
        DWORD flags;
        DWORD op;
    } cases[] = {{0x4, D3DTOP_ADD}, {0x40, D3DTOP_MODULATE}, {0x44, D3DTOP_ADD}, {0, D3DTOP_BLENDTEXTUREALPHA}};
    for (const auto& c : cases) {
        m_Mat.slot[1].dwDrawFlags = c.flags;
        for (auto effect : {MetalEnvEffect, SphereEnvEffect}) {
            Forget();
            effect(&m_Mat, false, nullptr);
            EXPECT_EQ(g_TextureCache.GetBoundTexture(1), m_pSecond) << c.flags;
            EXPECT_TRUE(Stage(1, D3DTSS_COLOROP, c.op)) << c.flags;
            EXPECT_TRUE(Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE));
            EXPECT_TRUE(Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT));
            EXPECT_TRUE(Stage(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR));
            EXPECT_TRUE(Stage(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR));
        }
    }
}

TEST_F(MaterialEffectTest, ViewRegisterAndSwitches)
{
    Forget();
    MetalEnvEffect(&m_Mat, false, nullptr);
    // Eye (1, 2, 3) looking at (1, 2, 7): straight along +z; w the parameter.
    ExpectVec(EFFECT_REG_VIEW, 0.0f, 0.0f, 1.0f, 12.0f, "metal env");
    EXPECT_TRUE(Stage(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP));
    EXPECT_TRUE(Stage(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP));
    Forget();
    SphereEnvEffect(&m_Mat, false, nullptr);
    // Here the register holds the eye position itself with w = 0, where the metal env effect sends
    // a view direction and the material's power.
    ExpectVec(EFFECT_REG_VIEW, 1.0f, 2.0f, 3.0f, 0.0f, "sphere env");
    EXPECT_TRUE(Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    EXPECT_TRUE(Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE));

    // A device that cannot show them: no second texture, stage 1 off.
    g_SurfaceEffects = SSurfaceEffectSwitches{};
    for (auto effect : {MetalEnvEffect, SphereEnvEffect, MetalEffect}) {
        Forget();
        effect(&m_Mat, false, nullptr);
        // The effects above wrote this register already, so the check relies on Forget having
        // dropped the recorded constants.
        EXPECT_FALSE(Dev().HasConstant(EFFECT_REG_VIEW));
        EXPECT_EQ(g_TextureCache.GetBoundTexture(1), nullptr);
        EXPECT_TRUE(Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE));
    }
}

TEST_F(MaterialEffectTest, ReflectionAddsTheGlowTargetScaledToItsCorner)
{
    // The scale is the size of target 3 divided by the size of the glow target: 256 / 512 = 0.5
    // across and 128 / 512 = 0.25 down, the first two components expected below.
    g_RenderTargets[3].m_dwSize = MakeTargetSize(256, 128);
    g_RenderTargets[RENDER_TARGET_GLOW].m_pTexture = m_pGlow;
    g_RenderTargets[RENDER_TARGET_GLOW].m_dwSize = MakeTargetSize(512, 512);
    ReflectionEffect(&m_Mat, false, nullptr);
    EXPECT_EQ(g_TextureCache.GetBoundTexture(1), m_pGlow);
    EXPECT_TRUE(Stage(1, D3DTSS_COLOROP, D3DTOP_ADD));
    EXPECT_TRUE(Stage(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP));
    ExpectVec(EFFECT_REG_SHARE, 0.5f, 0.25f, 0.5f, -0.5f, "reflection");

    // No glow target (or a zero size): nothing added, no division by zero.
    for (int variant = 0; variant < 2; ++variant) {
        // Variant 0 has a valid size but no texture; variant 1 has the texture but a size of 0,
        // which would be the divisor of the scale.
        g_RenderTargets[RENDER_TARGET_GLOW].m_pTexture = variant == 0 ? nullptr : m_pGlow;
        g_RenderTargets[RENDER_TARGET_GLOW].m_dwSize = variant == 0 ? MakeTargetSize(512, 512) : 0;
        Forget();
        ReflectionEffect(&m_Mat, false, nullptr);
        EXPECT_EQ(g_TextureCache.GetBoundTexture(1), nullptr) << variant;
        EXPECT_FALSE(Dev().HasConstant(EFFECT_REG_SHARE)) << variant;
        EXPECT_TRUE(Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE)) << variant;
    }
}

// ---- cloud shadow ----

class CloudShadowTest : public CaptureDeviceOverArchives {
protected:
    void SetUp() override
    {
        CaptureDeviceOverArchives::SetUp();
        m_SavedModelHooks = g_ModelHooks;
        // Starting from empty hooks means that the pointers checked later were put there by
        // InitSurfaceEffects.
        g_ModelHooks = SModelHooks{};
    }
    void TearDown() override
    {
        g_ModelHooks = m_SavedModelHooks;
        g_pCloudShadowTexture = nullptr;
        CaptureDeviceOverArchives::TearDown();
    }
    SModelHooks m_SavedModelHooks;
    bool Stage(int stage, int type, DWORD value)
    {
        return dev->Count("SetTextureStageState " + std::to_string(stage) + " " + std::to_string(type) + " " +
                          std::to_string(value)) > 0;
    }
};

TEST_F(CloudShadowTest, LoadedWithTheDeviceAndBoundWrappingOnStageOne)
{
    // The pixel content is mere filler; the test asks only whether a texture was made and bound.
    archives.Add(CLOUD_SHADOW_ARCHIVE, "cloudsd._DS", std::vector<uint8_t>(64, 7));
    MountArchives();
    InitSurfaceEffects();
    ASSERT_NE(g_pCloudShadowTexture, nullptr);
    EXPECT_EQ(g_TextureCache.Find(CLOUD_SHADOW_TEXTURE), g_pCloudShadowTexture);
    // Model drawing reaches the stage and the effects through its hooks.
    EXPECT_EQ(g_ModelHooks.pfnSetCloudShadowStage, &SetCloudShadowStage);
    EXPECT_EQ(g_ModelHooks.pfnMetalEffect, &MetalEffect);
    EXPECT_EQ(g_ModelHooks.pfnMetalEnvEffect, &MetalEnvEffect);
    EXPECT_EQ(g_ModelHooks.pfnSphereEnvEffect, &SphereEnvEffect);
    EXPECT_EQ(g_ModelHooks.pfnReflectionEffect, &ReflectionEffect);

    // Calls recorded while loading are dropped, so the stage states found below were sent by
    // SetCloudShadowStage.
    dev->ClearCalls();
    SetCloudShadowStage();
    EXPECT_EQ(g_TextureCache.GetBoundTexture(1), g_pCloudShadowTexture);
    EXPECT_TRUE(Stage(1, D3DTSS_COLOROP, D3DTOP_MODULATE));
    EXPECT_TRUE(Stage(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR));
    EXPECT_TRUE(Stage(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR));
    EXPECT_TRUE(Stage(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP));
    EXPECT_TRUE(Stage(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP));

    // A rebuild after the cache was flushed loads it again.
    g_TextureCache.Flush();
    InitSurfaceEffects();
    EXPECT_NE(g_pCloudShadowTexture, nullptr);
}

// The archives are mounted without the file. Loading then has to end with a null pointer, and
// SetCloudShadowStage has to switch stage 1 off rather than keep what an earlier draw left there.
TEST_F(CloudShadowTest, MissingTextureLeavesStageOneOff)
{
    MountArchives();
    InitSurfaceEffects();
    EXPECT_EQ(g_pCloudShadowTexture, nullptr);
    dev->ClearCalls();
    SetCloudShadowStage();
    EXPECT_EQ(g_TextureCache.GetBoundTexture(1), nullptr);
    EXPECT_TRUE(Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE));
}

}  // namespace
