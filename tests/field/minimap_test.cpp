/*
 * Drives the global g_MiniMap through zooming, turning its arrow, copying its picture window,
 * placing markers and drawing. Time enters through UpdateZoom, which moves the zoom, the arrow and
 * the turn overlay, and the tests read sizes and colours after it. The calculations are checked by
 * their returned numbers; Draw is checked through the draws that a capture device records. The
 * leader is character 0 of a game record that the fixture registers. Settings and hooks are
 * global, so the drawing test puts them back at its end.
 */
#include "field/minimap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/archive.h"
#include "core/math_util.h"
#include "core/work_memory.h"
#include "field/field_record.h"
#include "render/capture_over_archives.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/field_frame.h"
#include "render/device_resources.h"
#include "render/shapes.h"

namespace {

// Gives each test an empty game record and a minimap as new. The global minimap is destroyed and
// constructed again in place, so no zoom state or copied cell is carried over. At the end the work
// texture is released before the base takes the device down, and its pointer is set to null so
// that the next test does not release it again.
class MiniMapTest : public CaptureDeviceOverArchives {
protected:
    void SetUp() override
    {
        CaptureDeviceOverArchives::SetUp();
        m_pState = std::make_unique<SGameState>();
        SetFieldGameRecord(m_pState.get());
        g_MiniMap.~CMiniMap();
        new (&g_MiniMap) CMiniMap;
    }
    void TearDown() override
    {
        g_MiniMap.Release();
        if (g_WorkTextures[MINIMAP_WORK_TEXTURE])
            g_WorkTextures[MINIMAP_WORK_TEXTURE]->Release();
        g_WorkTextures[MINIMAP_WORK_TEXTURE] = nullptr;
        g_pMinimapWork = nullptr;
        SetFieldGameRecord(nullptr);
        CaptureDeviceOverArchives::TearDown();
    }
    SFieldChr& Leader() { return m_pState->m_FieldChr[0]; }
    std::unique_ptr<SGameState> m_pState;
};

// The zoom counts milliseconds from 0 to 800. The size follows a cosine up to 64 and the alpha is
// zoom x 0.32, so the top value of 256 has to be held at 255. 700 + 150 is held at 800, which is
// why closing for 400 ms lands exactly half-way, at size 32 and alpha 128.
TEST_F(MiniMapTest, OpensAndClosesInEightHundredMilliseconds)
{
    CMiniMap& m = g_MiniMap;
    float g = 0;
    DWORD c = 0;
    m.TakeSizeAndColor(&g, &c);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(c, 0u);

    m.Open(0);
    for (int i = 0; i < 7; ++i)
        m.UpdateZoom(100);
    m.TakeSizeAndColor(&g, &c);
    EXPECT_EQ(m.m_nState, MINIMAP_OPENING);
    EXPECT_NEAR(g, CosineInterp(0, 64, 0.875f), 1e-4f);
    EXPECT_EQ(c, 0xE0FFFFFFu);  // trunc(700 x 0.32) = 224
    m.UpdateZoom(150);
    EXPECT_EQ(m.m_fZoom, 800);
    m.TakeSizeAndColor(&g, &c);
    EXPECT_EQ(m.m_nState, MINIMAP_OPEN);
    EXPECT_EQ(g, 64);
    EXPECT_EQ(c, 0xFFFFFFFFu);

    m.Close();
    m.UpdateZoom(400);
    m.TakeSizeAndColor(&g, &c);
    EXPECT_EQ(m.m_nState, MINIMAP_CLOSING);
    EXPECT_NEAR(g, 32, 1e-4f);
    EXPECT_EQ(c >> 24, 128u);
    m.UpdateZoom(400);
    m.TakeSizeAndColor(&g, &c);
    EXPECT_EQ(m.m_nState, MINIMAP_CLOSED);
    EXPECT_EQ(c, 0x00FFFFFFu);  // the last frame is drawn clear
    m.Close();
    EXPECT_EQ(m.m_nState, MINIMAP_CLOSED);
}

// The arrow turns one degree a millisecond, wraps at 0 and 360 and stops at the real direction.
// From 10 to 350 the short way is 20 degrees back: 15 ms reach 355, and 30 ms stop at 350. At
// exactly half a turn it goes upwards.
TEST_F(MiniMapTest, FacingArrowTurnsTheShortWayRound)
{
    struct Case {
        float shown, real, dt, want;
    };
    const Case cases[] = {
        {10, 350, 5, 5}, {10, 350, 15, 355}, {10, 350, 30, 350}, {350, 10, 15, 5},
        {90, 180, 40, 130}, {0, 180, 10, 10}, {100, 100, 16, 100},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown * 1000 + k.real);
        g_MiniMap.m_fFacing = k.shown;
        Leader().m_fDir = k.real;
        g_MiniMap.UpdateZoom(k.dt);
        EXPECT_NEAR(g_MiniMap.m_fFacing, k.want, 1e-3f);
    }
}

TEST_F(MiniMapTest, PictureWindowIsCopiedOnlyWhenTheCellChanges)
{
    // Each pixel holds its own column and row bits, so the copied window
    // tells where it came from.
    std::vector<uint8_t> picture(MINIMAP_PICTURE_BYTES);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            // A cell is 64 x 64 pixels, so the picture has 16 x 16 of them. The column goes in the
            // low byte and the row in the high one.
            const WORD w = static_cast<WORD>((x / 64) | ((y / 64) << 8));
            picture[(y * 1024 + x) * 2] = static_cast<uint8_t>(w);
            picture[(y * 1024 + x) * 2 + 1] = static_cast<uint8_t>(w >> 8);
        }
    testkit::BZOptions fast;
    fast.useMatches = false;
    const int full = archives.Add(3, "MAP.PIC", picture, fast);
    // One row short of the 1024 that a picture needs.
    const int shortOne = archives.Add(3, "SHORT.PIC", std::vector<uint8_t>(1024 * 1023 * 2, 0), fast);
    MountArchives();
    std::vector<BYTE> work(WORK_MINIMAP_SIZE);
    g_pMinimapWork = work.data();
    IDirect3DTexture8* pWork = nullptr;
    ASSERT_EQ(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pWork), D3D_OK);
    g_WorkTextures[MINIMAP_WORK_TEXTURE] = pWork;
    CMiniMap& m = g_MiniMap;
    // 0x200000 bytes are 1024 x 1024 pixels of 2 bytes. The cache works in the buffer given here,
    // so g_pMinimapWork has to be set before.
    m.m_PictureCache.Init(0x200000, 2, g_pMinimapWork);
    m.m_dwPictureEntry = MakeEntryId(3, full);
    m.m_fScale = 2;
    m.m_fOriginX = 100;
    m.m_fOriginZ = -50;

    struct Cell {
        float x, z;
        int cx, cy;
        float u, v;
    };
    // The window is 4 cells wide, so its first cell is held between 0 and 12. For the first row
    // the point is at picture column 300 x 2 = 600 and row 1024 - 200 x 2 = 624, as z runs up the
    // picture. (600 - 96) / 64 gives cell 7 and (624 - 96) / 64 gives 8, which puts the point at
    // 600 - 448 = 152 and 624 - 512 = 112 in the window. Clamping the cell does not clamp these
    // offsets.
    const Cell cells[] = {
        {100 + 300, -50 + 200, 7, 8, 96 + 600 - 96 - 448, 96 + 1024 - 400 - 96 - 512},
        {0, 500, 0, 0, 96 + (-200 - 96), 96 + (1024 - 1100 - 96)},  // clamped low
        {1000, -1000, 12, 12, 96 + 1800 - 96 - 768, 96 + 1024 + 1900 - 96 - 768},  // clamped high
    };
    for (const Cell& k : cells) {
        int cx = -1, cy = -1;
        float u = 0, v = 0;
        m.PictureCell(k.x, k.z, &cx, &cy, &u, &v);
        EXPECT_EQ(cx, k.cx);
        EXPECT_EQ(cy, k.cy);
        EXPECT_FLOAT_EQ(u, k.u);
        EXPECT_FLOAT_EQ(v, k.v);
    }

    auto* pTex = static_cast<testkit::FakeTexture*>(pWork);
    ASSERT_TRUE(m.RefreshWindow(7, 10));
    EXPECT_EQ(pTex->Level(0)->Pixel(0, 0), 0x0A07u);
    // The last pixel lies 3 cells further both ways: column 7 + 3 = 0x0A, row 10 + 3 = 0x0D.
    EXPECT_EQ(pTex->Level(0)->Pixel(255, 255), 0x0D0Au);
    // The same cell again: no copy (a changed texel stays).
    pTex->Level(0)->SetPixel(0, 0, 0xBEEF);
    ASSERT_TRUE(m.RefreshWindow(7, 10));
    EXPECT_EQ(pTex->Level(0)->Pixel(0, 0), 0xBEEFu);
    ASSERT_TRUE(m.RefreshWindow(12, 0));
    EXPECT_EQ(pTex->Level(0)->Pixel(0, 0), 0x000Cu);
    EXPECT_EQ(pTex->Level(0)->Pixel(255, 0), 0x000Fu);

    // A short entry is refused and nothing is copied.
    m.m_dwPictureEntry = MakeEntryId(3, shortOne);
    // A new cell is asked for, because the one already shown needs no copy and would not reach the
    // entry. The stored cell must stay at 12, since it describes what is really in the texture.
    EXPECT_FALSE(m.RefreshWindow(1, 1));
    EXPECT_EQ(m.m_nCellX, 12);
    m.m_dwPictureEntry = ENTRY_NONE;
    EXPECT_FALSE(m.RefreshWindow(2, 2));
}

// A marker sits at the map's centre (560, 80) plus its offset from the leader, with +z going up
// the screen. On the screen the box therefore runs from -58 to 60 in both directions, which is why
// the limits for z look reversed. The last row is 61 away and turned by 90 degrees, and is outside
// on either side.
TEST_F(MiniMapTest, MarkersShowInsideTheBoxAndFadeWithHeightAndPulse)
{
    CMiniMap& m = g_MiniMap;
    m.m_fScale = 1;
    const D3DXVECTOR3 leader(0, 0, 0);
    struct Case {
        D3DXVECTOR3 p;
        float angle;
        bool visible;
    };
    const Case cases[] = {
        {{60, 0, 0}, 0, true}, {{61, 0, 0}, 0, false}, {{-58, 0, 0}, 0, true}, {{-59, 0, 0}, 0, false},
        {{0, 0, 58}, 0, true},  {{0, 0, 59}, 0, false}, {{0, 0, -60}, 0, true}, {{0, 0, -61}, 0, false},
        {{0, 0, 61}, 90, false},
    };
    for (const Case& k : cases) {
        const SMiniMapMarker mk = m.PlaceMarker(k.p, leader, k.angle, 0, 0);
        EXPECT_EQ(mk.bVisible, k.visible) << k.p.x << " " << k.p.z << " " << k.angle;
    }
    const SMiniMapMarker right = m.PlaceMarker({60, 0, 0}, leader, 0, 0, 0);
    EXPECT_FLOAT_EQ(right.x, 620);
    EXPECT_FLOAT_EQ(right.y, 80);
    const SMiniMapMarker up = m.PlaceMarker({0, 0, 10}, leader, 0, 0, 0);
    EXPECT_FLOAT_EQ(up.y, 70);

    // Height factor: |dy| 10.5 -> 0.5, 5 and 12 -> 1. At pulse 0: Lerp(80, 255, r).
    struct Height {
        float dy;
        BYTE alpha;
    };
    for (const Height& h : {Height{5, 255}, Height{10.5f, 167}, Height{12, 255}, Height{-10.5f, 167}}) {
        EXPECT_EQ(m.PlaceMarker({0, h.dy, 0}, leader, 0, 0, 0).byAlpha, h.alpha) << h.dy;
    }
    // Pulse: n = trunc((|v| x 8 + phase + ms) x 0.05) mod 101; q >= 0.5 fades.
    struct Pulse {
        int phase;
        DWORD ms;
        BYTE alpha;
    };
    // At 1020 ms n is 51, so q = 0.51 and r = 2 - 2q = 0.98, giving 80 + 175 x 0.98 = 251.5, cut
    // to 251. At 1000 ms q is 0.5 and r still 1. The phase adds to the time, so 100 and 920 match
    // 0 and 1020, and at 2020 ms n wraps from 101 to 0.
    for (const Pulse& p : {Pulse{0, 999, 255}, Pulse{0, 1000, 255}, Pulse{0, 1020, 251}, Pulse{100, 920, 251}, Pulse{0, 1980, 83},
                           Pulse{0, 2020, 255}}) {
        EXPECT_EQ(m.PlaceMarker({0, 0, 0}, leader, 0, p.phase, p.ms).byAlpha, p.alpha) << p.phase << " " << p.ms;
    }
}

TEST_F(MiniMapTest, StatusBarsAndTurnOverlay)
{
    struct Bar {
        SStatusBar got;
        bool shown;
        float length;
    };
    // A full bar is 58 long. A value above 0 shows at least 1, so 1 of 1000 does not vanish, while
    // a value or maximum of 0 shows no bar. The CP bar covers 0 to 100 and stays full above that;
    // the second bar covers 100 to 200, so 150 gives 29.
    const Bar bars[] = {
        {HpBarLength(500, 1000), true, 29},  {HpBarLength(1, 1000), true, 1},   {HpBarLength(0, 1000), false, 0},
        {HpBarLength(10, 0), false, 0},      {EpBarLength(50, 200), true, 14.5f}, {EpBarLength(5, 0), false, 0},
        {CpBarLength(50), true, 29},         {CpBarLength(1), true, 1},         {CpBarLength(150), true, 58},
        {CpBarLength(0), false, 0},          {CpOverBarLength(100), false, 0},  {CpOverBarLength(150), true, 29},
        {CpOverBarLength(200), true, 58},
    };
    for (size_t i = 0; i < std::size(bars); ++i) {
        EXPECT_EQ(bars[i].got.bShown, bars[i].shown) << i;
        EXPECT_FLOAT_EQ(bars[i].got.fLength, bars[i].length) << i;
    }

    CMiniMap& m = g_MiniMap;
    m_pState->m_dwFlags = GAME_FLAGS_A_BATTLE;
    m.StartTurnDisplay();
    EXPECT_EQ(m.m_bTurnDisplay, 0);
    m_pState->m_dwFlags = 0;
    m.StartTurnDisplay();
    DWORD dif = 0, add = 0;
    m.TurnOverlayColors(&dif, &add);
    EXPECT_EQ(dif, 0xFFFFFFFFu);
    // The level starts at 384. What is above 256 goes to the added colour, 384 - 256 = 128, while
    // the overlay's alpha is full. With 250 ms left the level is 128, all of it alpha, and at 0
    // the display switches itself off.
    EXPECT_EQ(add, 0x80808080u);  // trunc(750 x 0.512) = 384
    m.UpdateZoom(500);
    m.TurnOverlayColors(&dif, &add);
    EXPECT_EQ(dif, 0x80FFFFFFu);
    EXPECT_EQ(add, 0u);
    m.UpdateZoom(250);
    m.TurnOverlayColors(&dif, &add);
    EXPECT_EQ(dif, 0u);
    EXPECT_EQ(m.m_bTurnDisplay, 0);
}

// What one CMiniMap::Draw puts on the screen, by switch.
TEST_F(MiniMapTest, DrawFollowsTheSwitches)
{
    const SConfig saved = g_Config;
    // Static because the hooks are lambdas without captures and can reach only static storage.
    static SChrStatus s_Members[2] = {};
    s_Members[0].m_nMaxHP = 100;
    s_Members[0].m_nHP = 0;  // down: steady overlay, no HP bar
    s_Members[0].m_wMaxEP = 50;
    s_Members[0].m_wEP = 25;
    s_Members[0].m_wCP = 150;  // both CP bars
    s_Members[1].m_nMaxHP = 100;
    s_Members[1].m_nHP = 100;
    g_FieldFrameHooks = SFieldFrameHooks{};
    g_FieldFrameHooks.pfnGetBattleMemberCount = [] { return 2; };
    g_FieldFrameHooks.pfnGetPartyMember = [](int i) { return &s_Members[i]; };
    CMiniMap& m = g_MiniMap;
    m.m_nState = MINIMAP_OPEN;
    m.m_nMapFlags = MINIMAP_FLAG_PICTURE;
    m.m_nCellX = m.m_nCellY = 0;  // the window is taken as copied
    m.m_fScale = 1;
    m.m_fOriginX = 0;
    m.m_fOriginZ = 0;
    // The leader is at picture pixel (128, 128), which belongs to cell (0, 0), the one marked as
    // copied above. Draw thus needs no picture from an archive.
    Leader().m_vPos[0] = 96 + 32;
    Leader().m_vPos[2] = 1024 - 96 - 32;

    struct Case {
        const char* name;
        int nMinimapMode;
        BYTE bStatusMode;
        DWORD dwFlagsA, dwFlagsB;
        size_t nDraws;
    };
    // Open minimap: map quad, arrow, frame. Status strip: band, then per
    // member box, overlay (member 0 only), face and its bars (member 0: EP,
    // CP, CP over 100; member 1: HP).
    const Case cases[] = {
        {"minimap only", 1, 0, 0, 0, 3},
        {"minimap and strip", 1, 1, 0, 0, 3 + 1 + 3 + 3 + 2 + 1},
        {"no map display", 1, 0, 0, GAME_FLAG_B_NO_MAP_DISPLAY, 2},
        {"minimap off, strip on", 0, 1, 0, 0, 1 + 3 + 3 + 2 + 1},
        {"battle", 1, 1, GAME_FLAGS_A_BATTLE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Config.nMinimapMode = c.nMinimapMode;
        g_Config.bStatusMode = c.bStatusMode;
        g_Config.nButtonMode = 0;
        m_pState->m_dwFlags = c.dwFlagsA;
        m_pState->m_dwFlags2 = c.dwFlagsB;
        dev->m_Draws.clear();
        m.Draw();
        EXPECT_EQ(dev->m_Draws.size(), c.nDraws);
    }

    // The map quad: 128 x 128 virtual pixels around (560, 80), showing the
    // leader's pixel (128, 128) of the window at its centre.
    g_Config.nMinimapMode = 1;
    g_Config.bStatusMode = 0;
    m_pState->m_dwFlags = m_pState->m_dwFlags2 = 0;
    dev->m_Draws.clear();
    m.Draw();
    ASSERT_GE(dev->m_Draws.size(), 1u);
    const auto q = dev->m_Draws[0].As<SScreenVertex>();
    // The quad runs from 560 - 64 = 496 across and down to 80 + 64 = 144. The half pixel lines
    // texels up with pixels, as Direct3D 8 needs for vertices given in screen coordinates. It
    // shows 128 of the window's 256 texels, hence half the u range.
    EXPECT_NEAR(q[0].x, 496 - 0.5f, 1e-3f);
    EXPECT_NEAR(q[3].y, 144 - 0.5f, 1e-3f);
    EXPECT_NEAR((q[0].u + q[3].u) / 2, 0.5f, 1e-5f);
    EXPECT_NEAR(q[3].u - q[0].u, 0.5f, 1e-5f);
    EXPECT_EQ(q[0].diffuse, 0xFFFFFFFFu);

    // The strip's CP bar above 100 is 29 virtual pixels long, starting at 56.
    g_Config.bStatusMode = 1;
    g_Config.nMinimapMode = 0;
    dev->m_Draws.clear();
    m.Draw();
    bool bFound = false;
    for (const SCapturedDraw& d : dev->m_Draws) {
        const auto v = d.As<SScreenVertex>();
        // The bar is picked out by its colour, as its place in the order of draws depends on the
        // other bars.
        if (v[0].diffuse == 0xFF60B000u) {
            bFound = true;
            EXPECT_NEAR(v[0].x, 56 - 0.5f, 1e-3f);
            EXPECT_NEAR(v[1].x - v[0].x, 29, 1e-3f);
        }
    }
    EXPECT_TRUE(bFound);

    // Quartz 717 in the party: a shown monster symbol 20 units right of the
    // leader gets a monster marker at (580, 80); an unused or hidden one
    // none.
    g_FieldScriptHooks.pfnIsQuartzInParty = [](int n) { return n == 717; };
    g_Config.bStatusMode = 0;
    g_Config.nMinimapMode = 1;
    // Switches off the other actors, so a marker can only come from the three set below.
    for (int i = 1; i < FIELD_ACTOR_COUNT; ++i)
        m_pState->m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
    m_pState->m_FieldActor[0].m_wFlags = 0;
    const int kMonsters[3] = {20, 21, 22};
    for (int i : kMonsters) {
        m_pState->m_FieldActor[i].m_wFlags = ACTOR_MONSTER;
        m_pState->m_FieldChr[i].m_vPos[0] = Leader().m_vPos[0] + 20;
        m_pState->m_FieldChr[i].m_vPos[2] = Leader().m_vPos[2];
    }
    m_pState->m_FieldActor[21].m_wFlags |= ACTOR_UNUSED;
    m_pState->m_FieldChr[22].m_wKind = 0x80;  // hidden
    dev->m_Draws.clear();
    m.Draw();
    int nMarkers = 0;
    for (const SCapturedDraw& d : dev->m_Draws) {
        const auto v = d.As<SScreenVertex>();
        // The marker is known by its corner in the texture. Both values are exact in binary, so
        // comparing floats with == holds here.
        if (v[0].u == 0.0625f && v[0].v == 0.75f) {
            ++nMarkers;
            EXPECT_NEAR((v[0].x + v[3].x) / 2, 580 - 0.5f, 1e-3f);
            EXPECT_NEAR((v[0].y + v[3].y) / 2, 80 - 0.5f, 1e-3f);
        }
    }
    EXPECT_EQ(nMarkers, 1);
    g_FieldScriptHooks = SFieldScriptHooks{};
    g_FieldFrameHooks = SFieldFrameHooks{};
    g_Config = saved;
}

}  // namespace
