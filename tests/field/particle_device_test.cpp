// Particles on the real device (headless): a quad, a ring and a trail drawn
// through the shader table of the test programs, read back and written out.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstring>
#include <filesystem>
#include <utility>

#include "../render/device_fixture.h"
#include "effect_test_util.h"
#include "field/field_frame_color.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/obj_file.h"
#include "render/shapes.h"
#include "field/effect_manager.h"
#include "render/texture_cache.h"
#include "testkit/image_writer.h"
#include "testkit/model_writer.h"
#include "testkit/screen_shot.h"
#include "testkit/shader_programs.h"

using namespace efftest;

namespace {

D3DXMATRIX g_View, g_Proj, g_ViewProj;

void CameraMatrices(D3DXMATRIX** ppView, D3DXMATRIX** ppProj, D3DXMATRIX** ppViewProj)
{
    *ppView = &g_View;
    *ppProj = &g_Proj;
    *ppViewProj = &g_ViewProj;
}

class ParticleDevice : public RealDeviceOverArchives {
protected:
    void SetUp() override
    {
        RealDeviceOverArchives::SetUp();
        MountShaderPrograms();
        const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&g_View, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&g_Proj, 0.8f, 640.0f / 480.0f, 1.0f, 100.0f);
        D3DXMatrixMultiply(&g_ViewProj, &g_View, &g_Proj);
        g_DrawHooks.pfnGetCameraMatrices = CameraMatrices;
        InstallFieldSceneColorHooks();
        InitShapeTables();
        SeedRandom(1);
        EndAllEffects();
        ResetEffectWorks();
    }
    void TearDown() override
    {
        EffectFixture::ResetEffects();
        g_DrawHooks = SDrawHooks{};
        RealDeviceOverArchives::TearDown();
    }
};

TEST_F(ParticleDevice, QuadRingAndTrail)
{
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    ASSERT_NE(g_VertexShaders[VS_CHR], 0u);

    // A red quad on the left, a green ring in the middle, a blue trail
    // swept across the right.
    testkit::EffPartDesc quad = StillPart(0);
    quad.shape = {-1, -1, 0, 1, 1, 0};
    quad.color1 = {{.argb = {255, 255, 40, 40}}};
    quad.drawFlags = BLEND_NO_CULL;
    testkit::EffPartDesc ring = StillPart(0);
    ring.kind = EFK_RING;
    ring.shape = {1.0f, 0.3f, 0, 1.6f, -0.3f, 0};
    ring.color1 = {{.argb = {255, 40, 255, 40}}};
    ring.drawFlags = BLEND_NO_CULL;
    ring.rotation = {0, -90, 0}; // face the camera
    testkit::EffPartDesc trail = StillPart(600);
    trail.flags = EFP_TRAIL;
    trail.trailLife = 400;
    trail.color1 = {{.argb = {255, 60, 60, 255}}};
    trail.pos = {{.min = {0, -2, 0}, .max = {0, -2, 0}}, {.time = 600, .min = {0, 2, 0}, .max = {0, 2, 0}}};
    trail.shape = {0, 0, 0, 0, 0, 0};
    trail.drawFlags = EFD_NEVER; // only its trail shows
    testkit::EffectDesc d{.textures = {"", "", "", ""}, .flags = EFH_UNLIT};
    for (auto [part, x] : {std::pair{quad, -3.0f}, std::pair{ring, 0.0f}, std::pair{trail, 3.0f}}) {
        d.parts = {part};
        auto pData = MakeData(d);
        const D3DXVECTOR3 pos(x, 0, 0), scale(1.4f, 1.4f, 1.4f);
        ASSERT_NE(PutEffectAt(nullptr, nullptr, &pos, nullptr, nullptr, &kZero, &scale, nullptr, pData.get(), nullptr,
                              0, 1, 0),
                  nullptr);
    }
    for (int i = 0; i < 30; ++i)
        UpdateEffects(10);

    ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    CacheSetRenderState(D3DRS_LIGHTING, FALSE);
    CacheSetTransform(D3DTS_VIEW, &g_View);
    CacheSetTransform(D3DTS_PROJECTION, &g_Proj);
    for (CBattleEffect& w : g_EffectWork)
        for (SParticleWork& p : w.m_Particle)
            p.Draw();
    DrawTrailBuffers();
    g_pd3dDevice->EndScene();

    IDirect3DSurface8* pBack = nullptr;
    ASSERT_EQ(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBack), D3D_OK);
    UINT w = 0, h = 0;
    const std::vector<DWORD> px = testkit::ReadSurface(pBack, &w, &h);
    pBack->Release();
    ASSERT_EQ(px.size(), size_t{w} * h);
    EXPECT_TRUE(testkit::WritePng("particles.png", px, int(w), int(h)));

    // Project a world point with the camera and read the pixel there.
    auto at = [&](float x, float y) {
        D3DXVECTOR3 v(x, y, 0), s;
        D3DXVec3TransformCoord(&s, &v, &g_ViewProj);
        const int sx = int((s.x + 1) * 0.5f * w), sy = int((1 - s.y) * 0.5f * h);
        return px[size_t(sy) * w + sx];
    };
    const DWORD q = at(-3, 0);
    EXPECT_GT((q >> 16) & 0xFF, 0xC0u) << std::hex << q;
    EXPECT_LT(q & 0xFF, 0x60u) << std::hex << q;
    EXPECT_EQ(at(0, 0), 0u) << "the ring's hole";
    const DWORD r = at(0, 0.5f * 1.3f * 1.4f); // unit rings of radius 0.5, between scales 1 and 1.6
    EXPECT_GT((r >> 8) & 0xFF, 0xC0u) << std::hex << r;
    const DWORD t = at(3, -0.8f);
    EXPECT_GT(t & 0xFF, 0x40u) << "the trail behind the particle: " << std::hex << t;
    EXPECT_EQ(at(3, 1.8f), 0u) << "not yet reached";
}

} // namespace

namespace {

// Width and height of a texture's top level, or 0 x 0.
std::pair<UINT, UINT> TextureSize(IDirect3DTexture8* p)
{
    D3DSURFACE_DESC d{};
    if (!p || FAILED(p->GetLevelDesc(0, &d)))
        return {0, 0};
    return {d.Width, d.Height};
}

std::vector<uint8_t> Picture(unsigned w, unsigned h)
{
    return testkit::WritePng(w, h, std::vector<uint32_t>(w * h, 0xFFFF4020), false);
}

// An effect whose texture 0 is fx.png and whose mesh part is ring.x.
SEffectData ResourceEffect()
{
    testkit::EffectDesc d{.textures = {"fx.png", "", "", ""}, .parts = {StillPart(0)}};
    d.parts[0].kind = EFK_MESH;
    d.parts[0].mesh = "ring.x";
    const std::vector<uint8_t> bytes = testkit::WriteEffectFile(d);
    SEffectData data;
    EXPECT_TRUE(ReadEffectData(bytes.data(), bytes.size(), &data));
    return data;
}

// Textures and part meshes resolved on the real device: loose files from
// the nine effect folders (the first folder that holds the name wins) and,
// with the archives on, archive 51's "._DS" and "._X3" entries.
TEST_F(ParticleDevice, TexturesAndMeshesResolveThroughTheFoldersAndTheArchive)
{
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    const std::vector<uint8_t> model = testkit::WriteModel(testkit::MakeStaticQuadModel());

    EffectFolder loose;
    loose.Make("er_");
    loose.Put("magic/fx.png", Picture(16, 16));
    loose.Put("texture/fx.png", Picture(8, 4));  // "texture" is looked in first
    loose.Put("xfile/ring.x", {'x'});
    loose.Put("xfile/ring.x3", model);
    // The model file is newer than its source, so it is read as it is.
    const std::string x3 = loose.root + "/effect2/xfile/ring.x3";
    timeval later[2] = {};
    gettimeofday(&later[0], nullptr);
    later[0].tv_sec += 10;
    later[1] = later[0];
    ASSERT_EQ(utimes(x3.c_str(), later), 0);
    SEffectData data = ResourceEffect();
    ResolveEffectResources(&data);
    EXPECT_EQ(TextureSize(data.m_pTexture[0]), std::make_pair(8u, 4u));
    ASSERT_NE(data.m_Part[0].m_pModel, nullptr);
    EXPECT_FALSE(data.m_Part[0].m_pModel->m_Root.children.empty());
    ReleaseEffectDataDevice(&data);
    EXPECT_EQ(data.m_Part[0].m_pModel, nullptr);
    loose.Remove();

    archives.Add(EFFECT_ARCHIVE, "fx._DS", Picture(32, 8));
    archives.Add(EFFECT_ARCHIVE, "ring._X3", model);
    MountArchives();
    std::vector<BYTE> textureWork(1 << 20);
    SetTextureLoadBuffer(textureWork.data(), static_cast<DWORD>(textureWork.size()));
    const BYTE bySaved = g_bUseArchive;
    g_bUseArchive = 1;
    data = ResourceEffect();
    ResolveEffectResources(&data);
    EXPECT_EQ(TextureSize(data.m_pTexture[0]), std::make_pair(32u, 8u));
    ASSERT_NE(data.m_Part[0].m_pModel, nullptr);
    ReleaseEffectDataDevice(&data);
    // Names the archive does not hold resolve to nothing.
    testkit::EffectDesc missing{.textures = {"none.png", "", "", ""}, .parts = {StillPart(0)}};
    missing.parts[0].kind = EFK_MESH;
    missing.parts[0].mesh = "none.x";
    const std::vector<uint8_t> bytes = testkit::WriteEffectFile(missing);
    ASSERT_TRUE(ReadEffectData(bytes.data(), bytes.size(), &data));
    ResolveEffectResources(&data);
    EXPECT_EQ(data.m_pTexture[0], nullptr);
    EXPECT_EQ(data.m_Part[0].m_pModel, nullptr);
    g_bUseArchive = bySaved;
    SetTextureLoadBuffer(nullptr, 0);
}

} // namespace
