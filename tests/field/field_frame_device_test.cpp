// A field frame drawn on the real device, headless (offscreen SDL,
// llvmpipe): a map model from the model writer, the open minimap over a
// coded map picture, and the status strip. The frame is read back, written
// as a PNG and checked at known pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "field/camera.h"
#include "field/field_frame.h"
#include "field/field_frame_color.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/minimap.h"
#include "render/blend_mode.h"
#include "render/device_fixture.h"
#include "render/device_resources.h"
#include "render/obj_file.h"
#include "render/zsort.h"
#include "chr_scene.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "testkit/chip_writer.h"
#include "testkit/model_writer.h"
#include "testkit/screen_shot.h"
#include "testkit/field_shader_programs.h"
#include "ui/window.h"

namespace {

D3DXMATRIX s_ViewProj;
const D3DXMATRIX* GetViewProj() { return &s_ViewProj; }
SChrStatus s_Members[2];

class FieldFrameDevice : public RealDeviceOverArchives {
protected:
    void SetUp() override
    {
        RealDeviceOverArchives::SetUp();
        // The field programs where they exist, the stand-ins for the rest.
        testkit::AddCharacterPrograms(archives, true);
        m_ids = testkit::AddDirectionSheet(archives, chrscene::kSheetArchive);
        MountArchives();
        m_pState = std::make_unique<SGameState>();
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
            m_pState->m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
            m_pState->m_FieldChr[i].m_wKind = FIELD_CHR_UNUSED;
        }
        m_store.Install();
        m_savedCamera = std::make_unique<CCamera>(g_Camera);
        m_savedDraw = g_DrawHooks;
        m_savedList = g_DispListHooks;
        SetFieldGameRecord(m_pState.get());
        g_Camera.SetParamBlock(&m_pState->m_CameraParam);
        ResetSceneLight();
    }
    void TearDown() override
    {
        ReleaseChrShadowTexture();
        g_ChrFrame = SChrFrameState{};
        ClearDispLists();
        g_DispListHooks = m_savedList;
        g_DrawHooks = m_savedDraw;
        SetViewStateHook(nullptr);
        g_Camera = *m_savedCamera;
        testkit::ChrStoreBuffers::Remove();
        g_pMapModel = nullptr;
        ClearMeshList();
        g_ZSortHooks.pfnCountSceneMeshes = nullptr;
        m_pMap.reset();
        g_MiniMap.m_pFrameTexture = nullptr;
        if (m_pFrame)
            m_pFrame->Release();
        g_MiniMap = CMiniMap();
        g_ModelHooks = SModelHooks{};
        g_FieldFrameHooks = SFieldFrameHooks{};
        g_Camera.SetParamBlock(nullptr);
        SetFieldGameRecord(nullptr);
        ReleaseRenderDeviceResources();
        RealDeviceOverArchives::TearDown();
    }
    // The green floor as the current map.
    void LoadFloor()
    {
        const auto image = testkit::WriteModel(testkit::MakeFloorModel(20, 0xFF30C040));
        m_pMap = std::make_unique<CObjFile>();
        ASSERT_TRUE(m_pMap->Create(g_pd3dDevice, image.data(), image.size(), "floor.x", false));
        g_pMapModel = m_pMap.get();
        // The visible-mesh list is sized at map load.
        g_ZSortHooks.pfnCountSceneMeshes = [] { return 8; };
        AllocMeshList();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        m_pMap->Update(&identity, 0);
    }

    std::unique_ptr<SGameState> m_pState;
    std::unique_ptr<CObjFile> m_pMap;
    IDirect3DTexture8* m_pFrame = nullptr;
    std::unique_ptr<CCamera> m_savedCamera;
    SDrawHooks m_savedDraw;
    SDispListHooks m_savedList;
    testkit::SheetIds m_ids{};
    testkit::ChrStoreBuffers m_store;
};

TEST_F(FieldFrameDevice, MapMinimapAndStatusStrip)
{
    ASSERT_TRUE(testkit::StartRealDevice());
    ASSERT_NE(g_VertexShaders[3], 0u);

    // The map: a green floor seen from above at an angle.
    LoadFloor();
    const D3DXVECTOR3 eye(0, 12, -14), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&g_matView, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&g_matProj, 0.8f, 640.0f / 480.0f, 1.0f, 200.0f);
    s_ViewProj = g_matView * g_matProj;
    g_matViewProj = s_ViewProj;
    g_ModelHooks.pfnGetViewProj = GetViewProj;

    // Minimap: the frame texture blue, the map window in 64-pixel cells of
    // red and yellow, the icons white.
    ASSERT_EQ(g_pd3dDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_pFrame), D3D_OK);
    testkit::PaintTexture16(m_pFrame, [](int x, int y) { return y >= 128 && (x % 128 < 8) ? 0xF00F : 0x0000; });
    testkit::PaintTexture16(g_WorkTextures[MINIMAP_WORK_TEXTURE],
                            [](int x, int y) { return ((x / 64 + y / 64) & 1) ? 0xFFF0 : 0xFF00; });
    testkit::PaintTexture16(GetWindowTexture(WINDOW_PICTURE_ICONS), [](int, int) { return 0xFFFF; });
    testkit::PaintTexture16(GetWindowTexture(9), [](int, int) { return 0xF444; });
    CMiniMap& mm = g_MiniMap;
    mm.m_pFrameTexture = m_pFrame;
    mm.m_nState = MINIMAP_OPEN;
    mm.m_nMapFlags = MINIMAP_FLAG_PICTURE;
    mm.m_nCellX = mm.m_nCellY = 0;  // window taken as copied
    mm.m_fScale = 1;
    m_pState->m_FieldChr[0].m_vPos[0] = 128;
    m_pState->m_FieldChr[0].m_vPos[2] = 1024 - 128;

    // Status strip: two members, the first with a full HP bar.
    s_Members[0] = SChrStatus{};
    s_Members[0].m_nMaxHP = s_Members[0].m_nHP = 100;
    s_Members[1] = s_Members[0];
    g_FieldFrameHooks.pfnGetBattleMemberCount = [] { return 2; };
    g_FieldFrameHooks.pfnGetPartyMember = [](int i) { return &s_Members[i]; };
    g_Config.nMinimapMode = 1;
    g_Config.bStatusMode = 1;
    g_Config.nButtonMode = 0;
    g_Config.byFpsMode = 0;
    g_SceneColor = SColorTransition{};
    g_SceneDim = SSceneDim{};

    DrawFieldFrame(false, false);  // the scene only, into the copy target
    DrawFieldFrame(true, false);
    UINT w = 0, h = 0;
    const std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
    ASSERT_EQ(px.size(), 640u * 480u);
    EXPECT_TRUE(testkit::WritePng("field_frame.png", px, 640, 480));
    auto at2 = [&](int x, int y) { return px[static_cast<size_t>(y) * w + x]; };
    auto green = [](DWORD c) { return ((c >> 8) & 0xFF) > 0x60 && ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF); };

    // The floor covers the middle of the screen.
    EXPECT_TRUE(green(at2(320, 300))) << std::hex << at2(320, 300);
    // The minimap's centre shows its window: red or yellow, never green.
    const DWORD c = at2(560, 80);
    EXPECT_GT((c >> 16) & 0xFF, 0xC0u) << std::hex << c;
    // Left of the minimap the floor or the black clear, not the map picture.
    EXPECT_LT((at2(480, 80) >> 16) & 0xFF, 0x80u);
    // The HP bar of the first member (x 56..114, y 430..432) is orange.
    const DWORD hp = at2(80, 431);
    EXPECT_GT((hp >> 16) & 0xFF, 0xC0u) << std::hex << hp;
    // The strip's band darkens the floor below the boxes.
    const DWORD band = at2(400, 440);
    EXPECT_LT((band >> 8) & 0xFF, (at2(400, 470) >> 8) & 0xFF) << std::hex << band;
}

// Three characters of the test sheet standing on the floor, drawn by the
// whole field frame with their blob shadows (the start-up blob picture in
// the default black shadow colour).
TEST_F(FieldFrameDevice, CharactersAndBlobsOnTheMap)
{
    using namespace chrscene;
    testkit::PrepareRealDevice();
    ASSERT_TRUE(testkit::StartRealDevice());
    ASSERT_NE(g_VertexShaders[VS_CHR2], 0u);
    ASSERT_EQ(LoadChrChip(m_ids.chip, kSlot), kSlot);
    ASSERT_EQ(LoadChrPat(m_ids.pat, kSlot), kSlot);
    LoadFloor();
    UseFixedCamera(D3DXVECTOR3(0, 4, -11), D3DXVECTOR3(0, 2, 0));
    g_matView = g_View;
    g_matProj = g_Proj;
    s_ViewProj = g_matViewProj = g_ViewProj;
    g_ModelHooks.pfnGetViewProj = GetViewProj;
    ASSERT_TRUE(CreateChrShadowTexture());
    SetLightColor(1, 1, 1);
    g_wMapLightCount = 0;
    g_Config.byShadowQuality = 0;
    g_Config.nMinimapMode = 0;
    g_Config.bStatusMode = 0;
    g_Config.byFpsMode = 0;
    g_SceneColor = SColorTransition{};
    g_SceneDim = SSceneDim{};
    const float xs[3] = {-3.0f, 0.0f, 3.0f};
    for (int i = 0; i < 3; ++i)
        PlaceChr(*m_pState, i, xs[i], 0.0f, 0);

    DrawFieldFrame(true, false);
    UINT w = 0, h = 0;
    const std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
    ASSERT_EQ(px.size(), 640u * 480u);
    EXPECT_TRUE(testkit::WritePng("field_frame_chrs.png", px, 640, 480));
    auto at_ = [&](const D3DXVECTOR3& s) {
        const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(s.y));
        return (x >= 0 && y >= 0 && x < kWidth && y < kHeight) ? px[size_t(y) * kWidth + x] & 0xFFFFFF : 0xDEADBEEFu;
    };
    auto green = [](DWORD c) { return ((c >> 8) & 0xFF) > 0x60 && ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF); };
    auto luma = [](DWORD c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SFieldChr& c = m_pState->m_FieldChr[i];
        // Facing away from the camera: direction 2's block, and the anchor
        // block standing on the character's position.
        const DWORD body = at_(PicturePixel(c, 128, 96, 2));
        EXPECT_TRUE(Near(body, testkit::ExpandArgb4444(testkit::DirectionColour(2)) & 0xFFFFFF, 8)) << std::hex << body;
        const DWORD foot = at_(Screen(D3DXVECTOR3(c.m_vPos[0], 0, 0)));
        EXPECT_TRUE(Near(foot, 0xFFFFFF, 8)) << std::hex << foot;
        // The blob darkens the floor beside the feet; farther out the floor
        // keeps its colour.
        const DWORD blob = at_(Screen(D3DXVECTOR3(c.m_vPos[0] + 0.3f, 0.051f, -0.3f)));
        const DWORD floor = at_(Screen(D3DXVECTOR3(c.m_vPos[0] + 1.2f, 0, -1.2f)));
        EXPECT_TRUE(green(floor)) << std::hex << floor;
        EXPECT_LT(luma(blob), luma(floor)) << std::hex << blob << " " << floor;
    }
}

}  // namespace
