// One battle object from the direction-coded sheet with its selection
// outline and round shadow, the range overlay over the grid and a patch of
// the breakable floor, drawn on the real device (headless) and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "battle/battle_draw.h"
#include "battle/battle_grid.h"
#include "battle/battle_map.h"
#include "battle/battle_present_placeholders.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "field/map_light.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/device_fixture.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/obj_file.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"
#include "testkit/chip_writer.h"
#include "testkit/chr_camera.h"
#include "testkit/screen_shot.h"

namespace {

// Runs one real frame and judges it by single pixels. The fixture adds programs and a sprite sheet
// to the archives before they are mounted, then saves the global camera and draw hooks. The test
// fills the global battle state, draws floor, shadow, overlay and sprite in that order, reads the
// back buffer and projects world points to find the pixels to compare. Since the battle code works
// on globals, TearDown must release or reset what was set here before the device resources go.
constexpr int kWidth = 640, kHeight = 480;
constexpr int kSheetArchive = 7;
constexpr int kSlot = CHR_PARTY_SLOTS;
// Held without alpha because the pixels are masked to 24 bits before they are compared. The clear
// call adds the opaque alpha byte itself.
constexpr DWORD kBackground = 0x404040;
const D3DXVECTOR3 kBlobColor(0.9f, 0.9f, 0.1f);

// References, not copies: the SetTransform calls in the test read whatever the fixed camera holds
// at that moment.
D3DXMATRIX& g_View = testkit::FixedCamera::view;
D3DXMATRIX& g_Proj = testkit::FixedCamera::proj;

D3DXVECTOR3 Screen(const D3DXVECTOR3& w) { return testkit::FixedCamera::Screen(w); }

// Six floats, two colour words and four texture coordinates: 24 + 8 + 16 = 48 bytes without
// padding.
struct SFloorVertex {
    float x, y, z, nx, ny, nz;
    DWORD dwDiffuse, dwSpecular;
    float u, v, u2, v2;
};
// Guards the literal 48 used below for the buffer size and the copy. A field added to the struct
// must change both.
static_assert(sizeof(SFloorVertex) == 48);

class BattleDrawDevice : public RealDeviceOverArchives {
protected:
    // The order matters: programs and sheet go into the archives before MountArchives, and the
    // camera and hooks are saved before the test overwrites them.
    void SetUp() override
    {
        RealDeviceOverArchives::SetUp();
        testkit::AddCharacterPrograms(archives);
        m_ids = testkit::AddDirectionSheet(archives, kSheetArchive);
        MountArchives();
        m_pBattle = std::make_unique<testkit::BattleFixture>();
        SetFieldGameRecord(&g_GameState);
        m_savedCamera = std::make_unique<CCamera>(g_Camera);
        m_savedDraw = g_DrawHooks;
        m_store.Install();
    }
    void TearDown() override
    {
        ReleaseBattleFloorShader();
        // The vector holds the reference that CreateTexture gave out. The pointers in g_BreakMap
        // and g_ChrFrame are borrowed from it and are cleared further down without a Release.
        for (IDirect3DTexture8*& t : m_Textures)
            if (t)
                t->Release();
        if (g_pVBFloor)
            g_pVBFloor->Release();
        if (g_pIBFloor)
            g_pIBFloor->Release();
        // Nulled after the release so that a later test cannot release or draw with a dead buffer.
        g_pVBFloor = nullptr;
        g_pIBFloor = nullptr;
        g_BreakMap = {};
        g_Battle.m_bBreakMapInUse = 0;
        g_pBtTexture[0] = nullptr;
        testkit::ChrStoreBuffers::Remove();
        g_ChrFrame = SChrFrameState{};
        g_Config.byShadowQuality = 0;
        ClearDispLists();
        g_DrawHooks = m_savedDraw;
        SetViewStateHook(nullptr);
        g_Camera = *m_savedCamera;
        SetFieldGameRecord(nullptr);
        m_pBattle.reset();
        ReleaseRenderDeviceResources();
        RealDeviceOverArchives::TearDown();
    }
    // Returns a borrowed pointer, since TearDown does the Release. The colour has four bits a
    // channel in the order alpha, red, green, blue, so 0xF00F is opaque blue.
    IDirect3DTexture8* SolidTexture(WORD c)
    {
        IDirect3DTexture8* t = nullptr;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_EQ(g_pd3dDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3D_OK);
        testkit::PaintTexture16(t, [c](int, int) { return c; });
        m_Textures.push_back(t);
        return t;
    }
    // Flat tiles on cells x 11..13, z 9..11.
    void BuildFloor()
    {
        // Nine tiles of four vertices and six indices make 36 vertices and 54 indices, which is 18
        // triangles. Tiles share no vertices, so the texture starts afresh on each of them.
        std::vector<SFloorVertex> v;
        std::vector<WORD> idx;
        for (int z = 9; z <= 11; ++z)
            for (int x = 11; x <= 13; ++x) {
                const WORD base = static_cast<WORD>(v.size());
                for (int k = 0; k < 4; ++k) {
                    // Bit 0 of k picks the x side and bit 1 the z side: k = 2 gives (-0.5, +0.5).
                    // Adding 0.5 turns the same offsets into texture coordinates from 0 to 1.
                    const float dx = (k & 1) ? 0.5f : -0.5f, dz = (k & 2) ? 0.5f : -0.5f;
                    v.push_back({x + dx, 0, z + dz, 0, 0, 0, 0xFFFFFFFF, 0, dx + 0.5f, dz + 0.5f, 0, 0});
                }
                // Two triangles that share the diagonal 1-2 and wind the same way, so culling
                // treats both halves of a tile alike.
                for (WORD i : {0, 2, 1, 1, 2, 3})
                    idx.push_back(static_cast<WORD>(base + i));
                g_Battle.m_MapHit[z * BT_GRID + x] = 1;  // no overlay over the floor
            }
        ASSERT_EQ(g_pd3dDevice->CreateVertexBuffer(static_cast<UINT>(v.size() * 48), D3DUSAGE_WRITEONLY, 0,
                                                   D3DPOOL_MANAGED, &g_pVBFloor),
                  D3D_OK);
        ASSERT_EQ(g_pd3dDevice->CreateIndexBuffer(static_cast<UINT>(idx.size() * 2), D3DUSAGE_WRITEONLY,
                                                  D3DFMT_INDEX16, D3DPOOL_MANAGED, &g_pIBFloor),
                  D3D_OK);
        // One pointer serves both buffers in turn, so the vertex copy must be finished before the
        // second Lock overwrites it.
        BYTE* p = nullptr;
        ASSERT_EQ(g_pVBFloor->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, v.data(), v.size() * 48);
        g_pVBFloor->Unlock();
        ASSERT_EQ(g_pIBFloor->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, idx.data(), idx.size() * 2);
        g_pIBFloor->Unlock();
        g_BreakMap.dwVerts = static_cast<DWORD>(v.size());
        g_BreakMap.dwTris = static_cast<DWORD>(idx.size() / 3);
        // Three clearly different flat colours, so that a mix-up of the texture slots shows in the
        // floor pixel read later.
        g_BreakMap.pTex[0] = SolidTexture(0xF2C2);
        g_BreakMap.pTex[1] = SolidTexture(0xF00F);
        g_BreakMap.pTex[2] = SolidTexture(0xFFFF);
        g_Battle.m_bBreakMapInUse = 1;
    }

    std::unique_ptr<testkit::BattleFixture> m_pBattle;
    std::unique_ptr<CCamera> m_savedCamera;
    // The hooks as they stood before the test put in an empty set. TearDown writes them back.
    SDrawHooks m_savedDraw;
    testkit::SheetIds m_ids{};
    std::vector<IDirect3DTexture8*> m_Textures;
    testkit::ChrStoreBuffers m_store;
};

// Shift 16 gives red, 8 green and 0 blue of a 24-bit pixel. The result is signed so that sums and
// differences in the checks cannot wrap.
int Channel(DWORD c, int s) { return static_cast<int>((c >> s) & 0xFF); }

}  // namespace

TEST_F(BattleDrawDevice, ObjectOverlayAndFloor)
{
    testkit::PrepareRealDevice();
    ASSERT_TRUE(testkit::StartRealDevice());
    // The sprite is drawn through this vertex program, so a zero handle stops the test here
    // instead of failing later on a puzzling pixel.
    ASSERT_NE(g_VertexShaders[VS_CHR2], 0u);
    ASSERT_EQ(LoadChrChip(m_ids.chip, kSlot), kSlot);
    ASSERT_EQ(LoadChrPat(m_ids.pat, kSlot), kSlot);

    // Behind the grid and above it, looking along +z.
    g_DrawHooks = SDrawHooks{};
    testkit::FixedCamera::LookAt(D3DXVECTOR3(8, 9, -3), D3DXVECTOR3(8, 0, 8), 0.9f, kWidth, kHeight);

    // The acting party member at cell (8, 5), facing away (direction 2),
    // its blob beneath; in the command mode it wears the outline.
    SBtObjWork& o = m_pBattle->Obj(0, BTF_PARTY);
    SBtChrDisp& d = g_BtChrDisp[0];
    d.Chr.m_wKind = BTD_SHADOW;
    d.Chr.m_vPos[0] = 8;
    d.Chr.m_vPos[2] = 5;
    d.Chr.m_dwColor = 0xFFFFFFFF;
    d.Chr.m_vScale[0] = d.Chr.m_vScale[1] = 0.6f;
    d.byChipSlot[0] = kSlot;
    d.wModelNo = 0;
    // The anchor is the same for the eight entries, so the facing does not move the picture. It
    // belongs with the -1/255 and -7/255 shift in the expected matrix below: change them together.
    for (int k = 0; k < 8; ++k) {
        d.Chr.m_byAnchorX[k] = 128;
        d.Chr.m_byAnchorY[k] = 248;
    }
    d.byShadowMode = 0x01;
    // A blob 1.4 wide round x = 8 reaches to 8.7, so the sample taken at 8.5 lies inside it.
    d.fShadowSize[1] = 1.4f;
    o.wActType = BTC_ITEM;
    CBattle& b = g_Battle;
    b.m_nActor = 0;
    // Range cells left of the object, one blocked cell right of it, bounds
    // round the whole grid.
    b.m_RangeCells.dwCount = 2;
    // A range cell is stored as x, then z: these two are (5, 5) and (6, 5).
    b.m_RangeCells.sCell[0][0] = 5;
    b.m_RangeCells.sCell[0][1] = 5;
    b.m_RangeCells.sCell[1][0] = 6;
    b.m_RangeCells.sCell[1][1] = 5;
    const BYTE bounds[4] = {0, 17, 0, 17};
    std::memcpy(b.m_byMapBounds, bounds, 4);
    // The hit map is indexed row first, z * BT_GRID + x, so this is cell (10, 5).
    b.m_MapHit[5 * BT_GRID + 10] = 1;
    // Must come before the distance loop, because it marks the floor's cells as hit and the loop
    // turns those marks into GRID_BLOCKED.
    BuildFloor();
    for (int i = 0; i < BT_GRID_CELLS; ++i)
        b.m_nDistWork[i] = b.m_MapHit[i] ? GRID_BLOCKED : 0;

    IDirect3DTexture8* pBlob = nullptr;
    ASSERT_EQ(g_pd3dDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pBlob), D3D_OK);
    // Opaque white in one 64 by 64 tile and clear elsewhere, so the blob's colour comes from
    // vShadowColor and not from the texture.
    testkit::PaintTexture16(pBlob, [](int x, int y) { return (x < 64 && y >= 128 && y < 192) ? 0xFFFF : 0x0000; });
    m_Textures.push_back(pBlob);
    g_ChrFrame.pShadowTexture = pBlob;
    g_ChrFrame.vShadowColor = kBlobColor;
    g_Config.byShadowQuality = 1;
    ResetSceneLight();
    // White light, so that the colours read back can be compared with the texture colours
    // directly.
    SetLightColor(1, 1, 1);

    ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground, 1.0f, 0);
    g_pd3dDevice->SetTransform(D3DTS_VIEW, &g_View);
    g_pd3dDevice->SetTransform(D3DTS_PROJECTION, &g_Proj);
    g_pd3dDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    ClearDispLists();
    b.SubmitObjects();
    ASSERT_EQ(g_DispList[BT_LIST_MAIN].m_nCount, 1);
    // Floor first, then shadow, then overlay, and the sprites last. The blob check below relies on
    // the overlay being blended over the shadow.
    BattleBreakMap_Draw();
    b.DrawShadows();
    // Two modes in one frame: 13 makes the range overlay draw, and 11 gives the acting member its
    // outline when the list is drawn.
    b.m_nMode = 13;
    b.DrawRangeOverlay();
    b.m_nMode = 11;
    g_DispList[BT_LIST_MAIN].Sort();
    g_DispList[BT_LIST_MAIN].Draw();
    g_pd3dDevice->EndScene();

    UINT w = 0, h = 0;
    const std::vector<DWORD> px = testkit::ReadBackBuffer(&w, &h);
    ASSERT_EQ(px.size(), size_t{kWidth} * kHeight);
    ASSERT_TRUE(testkit::WritePng("battle_objects.png", px, kWidth, kHeight));
    // Projects a world point and reads the nearest pixel without its alpha. A point off the screen
    // gives 0xDEADBEEF, which no masked pixel can equal.
    auto at_ = [&](const D3DXVECTOR3& wpos) {
        const D3DXVECTOR3 s = Screen(wpos);
        const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(s.y));
        return (x >= 0 && y >= 0 && x < kWidth && y < kHeight) ? px[size_t(y) * kWidth + x] & 0xFFFFFF : 0xDEADBEEFu;
    };

    // The floor: base texture (0xF2C2 -> 22 CC 22) under a white cloud.
    const DWORD floor = at_(D3DXVECTOR3(12, 0, 10));
    EXPECT_NEAR(Channel(floor, 8), 0xCC, 6) << std::hex << floor;
    EXPECT_NEAR(Channel(floor, 16), 0x22, 6) << std::hex << floor;
    // A free cell: blue over the background; a range cell: red; the blocked
    // cell: the background.
    const DWORD free = at_(D3DXVECTOR3(3, 0.02f, 8));
    EXPECT_GT(Channel(free, 0), Channel(free, 16) + 20) << std::hex << free;
    const DWORD range = at_(D3DXVECTOR3(5, 0.02f, 5));
    EXPECT_GT(Channel(range, 16), Channel(range, 0) + 8) << std::hex << range;
    // Compared exactly, because nothing may be blended over the clear colour in a blocked cell.
    EXPECT_EQ(at_(D3DXVECTOR3(10, 0.02f, 5)), kBackground);

    // The sprite: the direction block's colour in the picture's middle.
    D3DXMATRIX place, anchor;
    // Repeats the placement by hand: the object's scale of 0.6 times 4.6, standing at cell (8, 5).
    const D3DXVECTOR3 pos(8, 0, 5), scale(0.6f * 4.6f, 0.6f * 4.6f, 1), angles(0, 0, 0);
    BuildBillboardMatrix(&place, &pos, &scale, &angles);
    D3DXMatrixTranslation(&anchor, -1.0f / 255, -7.0f / 255, -0.3f);
    // Row vectors: the anchor shift is applied in the picture's own space first, then the
    // billboard placement.
    const D3DXMATRIX world = anchor * place;
    // Maps a pixel of the 256-wide picture to the quad, with x from -0.5 to 0.5 and y from 1 at
    // the top to 0. The middle sample (128, 96) becomes (0, 0.625).
    auto picture = [&](float ppx, float ppy) {
        D3DXVECTOR3 wpos;
        const D3DXVECTOR3 q(-0.5f + ppx / 256.0f, 1.0f - ppy / 256.0f, 0);
        D3DXVec3TransformCoord(&wpos, &q, &world);
        return at_(wpos);
    };
    const DWORD block = testkit::ExpandArgb4444(testkit::DirectionColour(2)) & 0xFFFFFF;
    const DWORD mid = picture(128, 96);
    for (int s : {0, 8, 16})
        EXPECT_NEAR(Channel(mid, s), Channel(block, s), 6) << std::hex << mid;
    // The yellow blob beside the feet, seen through the overlay's blue.
    const DWORD blob = at_(D3DXVECTOR3(8.5f, 0.0f, 5));
    // Same column two cells further back: overlay without blob, so the difference between the two
    // pixels comes from the shadow.
    const DWORD plain = at_(D3DXVECTOR3(8.5f, 0.0f, 7));
    EXPECT_GT(Channel(blob, 16), Channel(plain, 16) + 30) << std::hex << blob << " " << plain;
    EXPECT_LT(Channel(blob, 0), Channel(plain, 0)) << std::hex << blob << " " << plain;
}
