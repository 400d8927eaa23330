// Three field characters from the direction-coded test sheet, submitted,
// sorted and drawn with their blob shadows on the real device (headless),
// then read back: each shows the cell of its direction and frame, its
// anchor block stands on its projected position, and its blob lies under it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math_util.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "field/map_object.h"
#include "field/map_light.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/device_fixture.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/obj_file.h"
#include "chr_scene.h"
#include "testkit/chip_writer.h"
#include "testkit/screen_shot.h"
#include "testkit/shader_programs.h"

namespace {

using namespace chrscene;

class FieldChrDevice : public RealDeviceOverArchives {
protected:
    void SetUp() override
    {
        RealDeviceOverArchives::SetUp();
        testkit::AddCharacterPrograms(archives);
        m_ids = testkit::AddDirectionSheet(archives, kSheetArchive);
        MountArchives();

        m_pState = std::make_unique<SGameState>();
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
            m_pState->m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
            m_pState->m_FieldChr[i].m_wKind = FIELD_CHR_UNUSED;
        }
        SetFieldGameRecord(m_pState.get());
        m_savedCamera = std::make_unique<CCamera>(g_Camera);
        m_savedDraw = g_DrawHooks;
        m_savedList = g_DispListHooks;
        m_store.Install();
    }
    void TearDown() override
    {
        testkit::ChrStoreBuffers::Remove();
        if (m_pShadowTexture)
            m_pShadowTexture->Release();
        g_ChrFrame = SChrFrameState{};
        ClearDispLists();
        g_DispListHooks = m_savedList;
        g_DrawHooks = m_savedDraw;
        SetViewStateHook(nullptr);
        g_Camera = *m_savedCamera;
        SetFieldGameRecord(nullptr);
        ReleaseRenderDeviceResources();
        RealDeviceOverArchives::TearDown();
    }

    SFieldChr& Place(int i, float x, float facing, WORD frame) { return PlaceChr(*m_pState, i, x, facing, frame); }

    std::unique_ptr<SGameState> m_pState;
    std::unique_ptr<CCamera> m_savedCamera;
    SDrawHooks m_savedDraw;
    SDispListHooks m_savedList;
    testkit::SheetIds m_ids{};
    IDirect3DTexture8* m_pShadowTexture = nullptr;
    testkit::ChrStoreBuffers m_store;
};

TEST_F(FieldChrDevice, ThreeCharactersShowTheirCellsAnchorsAndBlobs)
{
    testkit::PrepareRealDevice();
    ASSERT_TRUE(testkit::StartRealDevice());
    ASSERT_NE(g_VertexShaders[VS_CHR2], 0u);
    ASSERT_EQ(LoadChrChip(m_ids.chip, kSlot), kSlot);
    ASSERT_EQ(LoadChrPat(m_ids.pat, kSlot), kSlot);

    // The camera behind and above, looking along +z.
    const D3DXVECTOR3 eye(0, 4, -11);
    UseFixedCamera(eye, D3DXVECTOR3(0, 2, 0));
    // The blob picture: opaque white in its cell (u 0..0.25, v 0.5..0.75).
    ASSERT_EQ(g_pd3dDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_pShadowTexture),
              D3D_OK);
    testkit::PaintTexture16(m_pShadowTexture,
                            [](int x, int y) { return (x < 64 && y >= 128 && y < 192) ? 0xFFFF : 0x0000; });
    g_ChrFrame.pShadowTexture = m_pShadowTexture;
    g_ChrFrame.vShadowColor = kBlobColor;
    g_Config.byShadowQuality = 0;
    // A white scene light and no map lights: the pictures keep their colours.
    ResetSceneLight();
    SetLightColor(1, 1, 1);
    g_wMapLightCount = 0;

    // Facing the camera's way (direction 2), a quarter turn (4), towards the
    // camera (6); frames 0, 1 and 2.
    struct Chr {
        float x, facing;
        WORD frame;
        int dir;
    } chrs[3] = {{-3.0f, 0.0f, 0, 2}, {0.0f, 90.0f, 1, 4}, {3.0f, 180.0f, 2, 6}};
    for (int i = 0; i < 3; ++i)
        Place(i, chrs[i].x, chrs[i].facing, chrs[i].frame);

    ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground, 1.0f, 0);
    g_pd3dDevice->SetTransform(D3DTS_VIEW, &g_View);
    g_pd3dDevice->SetTransform(D3DTS_PROJECTION, &g_Proj);
    // The field frame draws with the fixed-function lighting off.
    g_pd3dDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    ClearDispLists();
    SubmitFieldChrs();
    ASSERT_EQ(g_DispList[FIELD_CHR_LIST].m_nCount, 3);
    DrawShadows();
    g_DispList[FIELD_CHR_LIST].Sort();
    g_DispList[FIELD_CHR_LIST].Draw();
    g_pd3dDevice->EndScene();

    UINT w = 0, h = 0;
    const std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
    ASSERT_EQ(px.size(), size_t{kWidth} * kHeight);
    ASSERT_TRUE(testkit::WritePng("field_chr_three.png", px, kWidth, kHeight));
    auto at_ = [&](const D3DXVECTOR3& s) {
        const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(s.y));
        return (x >= 0 && y >= 0 && x < kWidth && y < kHeight) ? px[size_t(y) * kWidth + x] : 0xDEADBEEFu;
    };
    const DWORD blob = (DWORD(kBlobColor.x * 255) << 16) | (DWORD(kBlobColor.y * 255) << 8) | DWORD(kBlobColor.z * 255);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SFieldChr& c = m_pState->m_FieldChr[i];
        const int d = chrs[i].dir;
        // The direction block (picture rows 32..159) and the frame block
        // (rows 160..223), both over columns 64..191.
        EXPECT_TRUE(Near(at_(PicturePixel(c, 128, 96, d)), testkit::ExpandArgb4444(testkit::DirectionColour(d)) & 0xFFFFFF))
            << std::hex << at_(PicturePixel(c, 128, 96, d));
        EXPECT_TRUE(Near(at_(PicturePixel(c, 128, 192, d)), testkit::ExpandArgb4444(testkit::FrameColour(chrs[i].frame)) & 0xFFFFFF))
            << std::hex << at_(PicturePixel(c, 128, 192, d));
        // Beside the blocks the picture is empty: the background shows.
        EXPECT_EQ(at_(PicturePixel(c, 30, 96, d)), kBackground);
        // The anchor block stands on the character's projected position.
        const D3DXVECTOR3 foot = Screen(D3DXVECTOR3(c.m_vPos[0], 0, 0));
        EXPECT_TRUE(Near(at_(foot), 0xFFFFFF)) << std::hex << at_(foot);
        // The blob lies on the ground around the feet, wider than the block.
        for (float dx : {-0.45f, 0.45f}) {
            const DWORD got = at_(Screen(D3DXVECTOR3(c.m_vPos[0] + dx, 0.051f, 0)));
            EXPECT_TRUE(Near(got, blob)) << std::hex << got;
        }
        EXPECT_EQ(at_(Screen(D3DXVECTOR3(c.m_vPos[0] + 0.75f, 0.051f, 0))), kBackground);
    }
}

}  // namespace

namespace {

// The blob picture made at start-up: opaque in the middle of its cell,
// fading towards the rim, clear outside the cell; made once.
TEST_F(FieldChrDevice, BlobPictureIsASoftDiscInItsCell)
{
    testkit::PrepareRealDevice();
    ASSERT_TRUE(testkit::StartRealDevice());
    ASSERT_TRUE(CreateChrShadowTexture());
    IDirect3DTexture8* pTex = g_ChrFrame.pShadowTexture;
    ASSERT_NE(pTex, nullptr);
    EXPECT_TRUE(CreateChrShadowTexture());
    EXPECT_EQ(g_ChrFrame.pShadowTexture, pTex);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(pTex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    auto alpha = [&](int x, int y) { return reinterpret_cast<const WORD*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch)[x] >> 12; };
    EXPECT_EQ(alpha(31, 159), 15);
    EXPECT_EQ(alpha(32, 160), 15);
    const int edge = alpha(47, 159);
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 15);
    for (auto [x, y] : {std::pair{0, 128}, {63, 191}, {63, 159}, {31, 127}, {64, 159}, {200, 40}})
        EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
    pTex->UnlockRect(0);
    ReleaseChrShadowTexture();
    EXPECT_EQ(g_ChrFrame.pShadowTexture, nullptr);
}

}  // namespace
