// What the battle draws over its objects, on a device that records every
// draw: the draw hook's layers per phase, the range overlay per command,
// cursor and arrows, condition icons, chain markers, the shadow rules and
// the floor's constants.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle_draw.h"
#include "battle/battle_hooks.h"
#include "battle/battle_present.h"
#include "battle/battle_grid.h"
#include "battle/battle_map.h"
#include "battle/battle_present_placeholders.h"
#include "core/frame_timer.h"
#include "core/settings.h"
#include "field/camera.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "render/device_manager.h"
#include "render/display_list.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "draw_fixture.h"
#include "testkit/battle_fixture.h"
#include "testkit/draw_recorder.h"
#include "testkit/fake_screen_device.h"

namespace {

// Checks drawing by what reaches the device, without rendering a picture. The recorder adds
// indexed draws to those its base class logs, and the fixture makes it the current device around a
// fresh battle. A test sets the global battle state, calls one drawing method and reads the logged
// vertices, matrices, states or constants, calling Forget between steps so that earlier draws do
// not count. The hook test records names in a global list instead. TearDown clears the globals
// that the battle code reads.
class IndexedRecorder : public testkit::DrawRecorder {
public:
    using DrawRecorder::DrawRecorder;
    // Forget of the base class does not touch this count, so it runs on for the life of the
    // device. The floor test therefore expects 0, 0 and then 1.
    int m_nIndexed = 0;
    UINT m_nIndexedPrims = 0;
    // Shader constants as they stood at the last indexed draw, by register. Copied because later
    // calls may load other values.
    std::map<DWORD, std::array<float, 4>> m_IndexedConstants;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT nMin, UINT nVerts, UINT nStart, UINT nPrims) override
    {
        ++m_nIndexed;
        m_nIndexedPrims = nPrims;
        m_IndexedConstants = m_Constants;
        return FakeDevice::DrawIndexedPrimitive(type, nMin, nVerts, nStart, nPrims);
    }
};

// Sixteen bytes. ColorVerts recognises these draws by that stride alone, so another layout of the
// same size would be mixed in.
struct SColorVertex {
    float x, y, z;
    DWORD dwColor;
};

// Global because the hook lambdas capture nothing and so can reach no fixture member.
std::vector<std::string> g_Calls;

class MarksTest : public ::testing::Test {
protected:
    // The device is made current before the battle is built, and Forget comes last so that draws
    // made during the set-up are not counted.
    void SetUp() override
    {
        m_pDevice = testkit::MakeCurrentFakeDevice<IndexedRecorder>(false);
        m_pBattle = std::make_unique<testkit::BattleFixture>();
        SetFieldGameRecord(&g_GameState);
        g_Calls.clear();
        m_pDevice->Forget();
    }
    void TearDown() override
    {
        ReleaseBattleFloorShader();
        g_BtDrawHooks = {};
        g_BreakMap = {};
        g_Battle.m_bBreakMapInUse = 0;
        g_dwDebugDisplay = 0;
        g_Config.byShadowQuality = 0;
        SetFieldGameRecord(nullptr);
        m_pBattle.reset();
        // The cache is flushed while the device still exists. After that the global pointer is
        // cleared, and the device is destroyed last.
        g_TextureCache.Flush();
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    SBtChrDisp& Shown(int n, WORD wSide, float x = 0, float z = 0) { return ShownObject(*m_pBattle, n, wSide, x, z); }
    // Vertices of every user-memory draw with the 16-byte colour layout.
    std::vector<SColorVertex> ColorVerts() const
    {
        std::vector<SColorVertex> v;
        for (const testkit::RecordedDraw& d : m_pDevice->m_Draws)
            if (d.nStride == sizeof(SColorVertex)) {
                const auto part = d.As<SColorVertex>();
                v.insert(v.end(), part.begin(), part.end());
            }
        return v;
    }
    // Adds the comparison itself, which counts as 1 when the colours match.
    static int CountColor(const std::vector<SColorVertex>& v, DWORD c)
    {
        int n = 0;
        for (const SColorVertex& x : v)
            n += x.dwColor == c;
        return n;
    }

    std::unique_ptr<IndexedRecorder> m_pDevice;
    std::unique_ptr<testkit::BattleFixture> m_pBattle;
};

void Record(const char* psz) { g_Calls.push_back(psz); }

}  // namespace

TEST_F(MarksTest, DrawHookLayersPerPhase)
{
    g_BtDrawHooks.pfnDrawAtBonusBar = [] { Record("bonus"); };
    g_BtDrawHooks.pfnDrawAtBar = [] { Record("at"); };
    g_BtDrawHooks.pfnDrawPartyPanels = [] { Record("panels"); };
    // Logs the object number as well, so the test sees which objects get a gauge and in what
    // order.
    g_BtDrawHooks.pfnDrawGauge = [](int n) { g_Calls.push_back("gauge " + std::to_string(n)); };
    g_BtDrawHooks.pfnDrawHudStrip = [] { Record("hud"); };
    g_BtDrawHooks.pfnDrawCommandMenu = [] { Record("command"); };
    g_BtDrawHooks.pfnDrawZBreakPanel = [] { Record("zbreak"); };
    g_BtPopupHooks.pfnDrawPopups = [] { Record("popups"); };
    Shown(0, BTF_PARTY);
    Shown(9, BTF_ENEMY);
    Shown(10, BTF_ENEMY).Chr.m_wKind = BTD_HIDDEN;  // no gauge for a hidden object
    // The lists are compared as wholes, so the order of the layers counts as much as their
    // presence: in phase 3 the command menu and the Z-break panel must come after the popups.
    struct Case {
        DWORD nPhase;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {}},
        {10, {}},
        {4, {"popups"}},
        {5, {"popups"}},
        {3, {"bonus", "at", "panels", "gauge 0", "gauge 9", "hud", "popups", "command", "zbreak"}},
    };
    for (const Case& c : cases) {
        g_Calls.clear();
        g_Battle.m_nPhase = c.nPhase;
        g_Battle.DrawHook();
        EXPECT_EQ(g_Calls, c.calls) << c.nPhase;
    }
}

TEST_F(MarksTest, RangeOverlayPerCommand)
{
    // Three areas for three results: 5 draws nothing, 12 the cursor cell alone, 15 the whole
    // overlay with the cursor cell.
    m_pBattle->SetMagic({{3, {.area = 5}}, {7, {.area = 12}}, {8, {.area = 15}}});
    SBtObjWork& a = m_pBattle->Obj(0, BTF_PARTY);
    CBattle& b = g_Battle;
    b.m_nActor = 0;
    // The hit map alone is not enough here: the loop below carries the marks into the distance
    // work, where a blocked cell is GRID_BLOCKED and a free one 0.
    b.m_MapHit[0] = b.m_MapHit[1] = 1;  // two blocked cells
    for (int i = 0; i < BT_GRID_CELLS; ++i)
        b.m_nDistWork[i] = b.m_MapHit[i] ? GRID_BLOCKED : 0;
    b.m_RangeCells.dwCount = 1;
    b.m_RangeCells.sCell[0][0] = 4;
    b.m_RangeCells.sCell[0][1] = 4;
    // Four different values, so that a swap of the axes or of the ends changes the wall positions
    // checked at the end.
    const BYTE bounds[4] = {2, 15, 1, 16};
    std::memcpy(b.m_byMapBounds, bounds, 4);
    b.m_sCursorX = 6;
    b.m_sCursorZ = 7;
    // Two cells are blocked, and the one range cell is counted under its own red instead of the
    // blue of the free cells.
    const int kFree = BT_GRID_CELLS - 2 - 1;
    // Inputs first, then the expected number of free cells, range cells, cursor cells and walls.
    // The last row has a mode that shows no overlay.
    struct Case {
        DWORD nMode;
        WORD wCommand;
        int nMagic;
        int nCursorObj;
        int nFree, nRange, nCursor, nWalls;
    } cases[] = {
        {13, BTC_ITEM, 0, -1, kFree, 1, 0, 4},
        {13, BTC_ATTACK, 0, -1, kFree, 1, 1, 4},
        {15, BTC_MOVE, 0, 8, kFree, 1, 0, 4},  // the cursor on an object: no cursor cell
        {13, BTC_ARTS, 3, -1, 0, 0, 0, 0},     // an area below 10: nothing
        {13, BTC_ARTS, 7, -1, 0, 0, 1, 0},
        {13, BTC_CRAFT, 8, -1, kFree, 1, 1, 4},
        {9, BTC_ITEM, 0, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Without this the vertices of the previous row would be added to the counts.
        m_pDevice->Forget();
        b.m_nMode = c.nMode;
        a.wActType = c.wCommand;
        a.wUseMagic = static_cast<WORD>(c.nMagic);
        b.m_nCursorObj = c.nCursorObj;
        b.DrawRangeOverlay();
        const auto v = ColorVerts();
        // Six vertices a quad; the darkest corner once per cell.
        EXPECT_EQ(CountColor(v, 0x883333CC), c.nFree) << c.wCommand << " " << c.nMagic;
        EXPECT_EQ(CountColor(v, 0x88440000), c.nRange) << c.wCommand;
        EXPECT_EQ(CountColor(v, 0xBB4444DD), c.nCursor) << c.wCommand;
        EXPECT_EQ(CountColor(v, 0xFF666688), c.nWalls * 3) << c.wCommand;  // two feet, one twice
    }
    // The cursor quad stands on its cell, 0.96 wide; the walls on the bounds.
    m_pDevice->Forget();
    b.m_nMode = 13;
    a.wActType = BTC_ARTS;
    // Area 12 draws the cursor cell by itself, so the six vertices of its quad are the whole
    // output.
    a.wUseMagic = 7;
    b.DrawRangeOverlay();
    const auto v = ColorVerts();
    ASSERT_EQ(v.size(), 6u);
    // Half of 0.96 on either side of cell 6 gives 5.52 and 6.48. The first corner lies on the far
    // z side, at 7.48.
    EXPECT_FLOAT_EQ(v[0].x, 6 - 0.48f);
    EXPECT_FLOAT_EQ(v[5].x, 6 + 0.48f);
    EXPECT_FLOAT_EQ(v[0].z, 7 + 0.48f);
    m_pDevice->Forget();
    a.wActType = BTC_ITEM;
    b.DrawRangeOverlay();
    // Start values beyond the grid on the wrong side, so that any wall vertex replaces them.
    float minX = 99, maxZ = -99;
    for (const SColorVertex& w : ColorVerts())
        if (w.dwColor == 0xFF666688 || w.dwColor == 0x00666688) {
            minX = std::min(minX, w.x);
            maxZ = std::max(maxZ, w.z);
        }
    // Bounds of 2 and 16 put walls at 1.5 and 15.5. Both lie half a cell below the stored number,
    // so the upper bound is one past the last cell inside.
    EXPECT_FLOAT_EQ(minX, 1.5f);
    EXPECT_FLOAT_EQ(maxZ, 15.5f);
}

TEST_F(MarksTest, CursorAndArrows)
{
    // One area on either side of 10, the limit that decides which arrow the targets get.
    m_pBattle->SetMagic({{1, {.area = 2}}, {2, {.area = 11}}});
    SBtObjWork& a = m_pBattle->Obj(0, BTF_PARTY);
    // The centre offset of 0.5 enters the arrow height checked below. Object 9 gets none.
    Shown(8, BTF_ENEMY, 3, 4).vCentreOffset = D3DXVECTOR3(0, 0.5f, 0);
    Shown(9, BTF_ENEMY, 5, 4);
    a.wActType = BTC_ARTS;
    a.wUseMagic = 1;
    // Object 8 is both the first target and the object under the cursor. Object 9 is a target
    // only.
    a.wTarget[0] = 8;
    a.wTarget[1] = 9;
    a.byTargetNum = 2;
    CBattle& b = g_Battle;
    b.m_nActor = 0;
    b.m_nMode = 13;
    b.m_sCursorX = 3;
    b.m_sCursorZ = 4;
    b.m_nCursorObj = 8;
    // 300 ms lower the arrow by 0.3, so it hangs at 1.0 + 0.5 - 0.3 = 1.2 over target 8.
    g_FrameTimer.m_dwGameTime = 300;  // the arrows sink 0.3
    b.DrawTargetMarks();
    ASSERT_EQ(m_pDevice->m_Draws.size(), 3u);  // cursor quad, two arrows
    EXPECT_EQ(m_pDevice->m_Draws[0].As<SColorVertex>()[0].dwColor, 0xFFFFFFFFu);
    // Arrow over target 8: 1.0 above it plus its centre height, sunk.
    EXPECT_NEAR(m_pDevice->m_Draws[1].world._42, 1.0f + 0.5f - 0.3f, 1e-5);
    EXPECT_NEAR(m_pDevice->m_Draws[1].world._41, 3.0f, 1e-5);
    struct STexVertex {
        float x, y, z;
        DWORD c;
        float u, v;
    };
    // The two kinds of arrow differ in their texture column, so comparing u tells them apart
    // without fixing either value.
    const float uFirst = m_pDevice->m_Draws[1].As<STexVertex>()[0].u;
    const float uOther = m_pDevice->m_Draws[2].As<STexVertex>()[0].u;
    EXPECT_NE(uFirst, uOther);
    // An area of 10 and above: every arrow is the secondary one.
    m_pDevice->Forget();
    a.wUseMagic = 2;
    b.DrawTargetMarks();
    ASSERT_EQ(m_pDevice->m_Draws.size(), 3u);
    EXPECT_EQ(m_pDevice->m_Draws[1].As<STexVertex>()[0].u, uOther);
    // Nothing valid under the cursor: grey; the move cursor: no arrows.
    m_pDevice->Forget();
    // A negative number that names no object: the cursor stays but turns grey.
    b.m_nCursorObj = -11;
    b.m_nMode = 15;
    b.DrawTargetMarks();
    ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
    EXPECT_EQ(m_pDevice->m_Draws[0].As<SColorVertex>()[0].dwColor, 0xFF888888u);
    // Outside the grid no cursor; other modes nothing.
    m_pDevice->Forget();
    // Off the grid in a mode that would draw the cursor. Then x is valid again but the mode is
    // wrong, so the check at the end covers both reasons.
    b.m_sCursorX = -1;
    b.DrawTargetMarks();
    b.m_nMode = 9;
    b.m_sCursorX = 3;
    b.DrawTargetMarks();
    EXPECT_TRUE(m_pDevice->m_Draws.empty());
}

TEST_F(MarksTest, ConditionIconsInARowOverTheObject)
{
    // Vertices already in screen space. Direct3D 8 samples at pixel centres, hence the half pixel
    // that the checks add back to x and y.
    struct SScreenVertex {
        float x, y, z, rhw;
        DWORD c, s;
        float u, v;
    };
    SBtChrDisp& d = Shown(2, BTF_PARTY);
    // The box is 40 wide with its middle at x = 120. The first icon is centred there, from 112 to
    // 128, and the next follows 16 to the right. Their top is 24 above the box.
    d.nScreenLeft = 100;
    d.nScreenRight = 140;
    d.nScreenTop = 200;
    // The object's fade becomes the icon's alpha: 128 gives 0x80 over white.
    d.Chr.m_fFadeAlpha = 128.0f;
    // Poison (index 1) and STR up (index 17), in table order whatever the
    // order they came on.
    SetCondition(&g_BtObjWork[2], COND_STR_UP, 3, 10);
    SetCondition(&g_BtObjWork[2], COND_POISON, 3, 10);
    g_Battle.DrawConditionIcons();
    ASSERT_EQ(m_pDevice->m_Draws.size(), 2u);
    const auto first = m_pDevice->m_Draws[0].As<SScreenVertex>();
    const auto second = m_pDevice->m_Draws[1].As<SScreenVertex>();
    EXPECT_NEAR(first[0].x + 0.5f, 120 - 8, 1e-3);
    EXPECT_NEAR(first[0].y + 0.5f, 200 - 24, 1e-3);
    EXPECT_NEAR(second[0].x + 0.5f, 120 - 8 + 16, 1e-3);
    EXPECT_FLOAT_EQ(first[0].u, 0.0f);
    // The icons sit in 16-pixel rows of a 256-high texture: Poison starts at row 224 and STR up
    // one row lower, at 240.
    EXPECT_FLOAT_EQ(first[0].v, 224 / 256.0f);
    EXPECT_FLOAT_EQ(second[0].v, 240 / 256.0f);
    EXPECT_EQ(first[0].c, 0x80FFFFFFu);
    // Suppressed, or during a Z-Craft: none.
    m_pDevice->Forget();
    g_Battle.m_bIconSuppress = 1;
    g_Battle.DrawConditionIcons();
    // Switched off again before the flag is set, so that the second call tests the Z-Craft rule
    // alone.
    g_Battle.m_bIconSuppress = 0;
    g_Battle.m_dwFlags |= 0x20000;
    g_Battle.DrawConditionIcons();
    EXPECT_TRUE(m_pDevice->m_Draws.empty());
    // Indexes without a picture draw nothing.
    DrawConditionIcon(0, 0, 0, 0xFFFFFFFF);
    DrawConditionIcon(31, 0, 0, 0xFFFFFFFF);
    DrawConditionIcon(33, 0, 0, 0xFFFFFFFF);
    EXPECT_TRUE(m_pDevice->m_Draws.empty());
}

TEST_F(MarksTest, ShadowRulesBySettingAndMode)
{
    // Mode 0x01 shows its blob at setting 1, mode 0x03 only from setting 2, and mode 0 has none
    // even at 2.
    struct Case {
        BYTE byMode;
        int nSetting;
        bool bBlob;
    } cases[] = {
        {0x01, 0, false}, {0x01, 1, true}, {0x03, 1, false}, {0x03, 2, true}, {0x00, 2, false},
    };
    for (const Case& c : cases) {
        m_pDevice->Forget();
        SBtChrDisp& d = Shown(1, BTF_PARTY, 2, 2);
        d.Chr.m_wKind = BTD_SHADOW;
        d.byShadowMode = c.byMode;
        d.fShadowSize[0] = 2.0f;
        d.fShadowSize[1] = 1.0f;
        g_Config.byShadowQuality = static_cast<BYTE>(c.nSetting);
        g_Battle.DrawShadows();
        EXPECT_EQ(!m_pDevice->m_Draws.empty(), c.bBlob) << int(c.byMode) << " " << c.nSetting;
        EXPECT_FLOAT_EQ(d.fShadowSize[0], 2.0f);  // put back after drawing
    }
    // The effect mode scales the sizes for the draw only.
    SBtChrDisp& d = Shown(1, BTF_PARTY, 2, 2);
    d.Chr.m_wKind = BTD_SHADOW;
    d.byShadowMode = 0x01;
    d.fShadowSize[1] = 1.0f;
    // Effect mode 3 multiplies by the parameter in thousandths: 1.0 * 2500 / 1000 gives the width
    // of 2.5 measured between the first two vertices.
    d.byEffectMode = 3;
    d.nEffectParam = 2500;
    g_Config.byShadowQuality = 1;
    m_pDevice->Forget();
    g_Battle.DrawShadows();
    ASSERT_FALSE(m_pDevice->m_Draws.empty());
    struct SShadowVert {
        float x, y, z;
        DWORD diffuse, specular;
        float u, v;
    };
    const auto v = m_pDevice->m_Draws.back().As<SShadowVert>();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[1].x - v[0].x, 2.5f, 1e-5);
    // The stretched size must not stay in the record, or the next frame would scale it again.
    EXPECT_FLOAT_EQ(d.fShadowSize[1], 1.0f);
    EXPECT_FLOAT_EQ(d.Chr.m_fShadowSize, 0.0f);
}

TEST_F(MarksTest, FloorDrawsOnlyWhenInUseWithItsConstants)
{
    IDirect3DVertexBuffer8* pVB = nullptr;
    IDirect3DIndexBuffer8* pIB = nullptr;
    ASSERT_EQ(g_pd3dDevice->CreateVertexBuffer(48 * 8, 0, 0, D3DPOOL_MANAGED, &pVB), D3D_OK);
    // Twelve indices of two bytes, matching the four triangles set below.
    pIB = new testkit::FakeIndexBuffer(2 * 12);
    // The globals only borrow these buffers; the test keeps the references and releases them
    // itself at the end.
    g_pVBFloor = pVB;
    g_pIBFloor = pIB;
    g_BreakMap.dwVerts = 8;
    g_BreakMap.dwTris = 4;
    BattleBreakMap_Draw();
    EXPECT_EQ(m_pDevice->m_nIndexed, 0);  // another map: no floor
    g_Battle.m_bBreakMapInUse = 1;
    g_fSceneFade = 0.0f;
    BattleBreakMap_Draw();
    EXPECT_EQ(m_pDevice->m_nIndexed, 0);  // faded out
    g_fSceneFade = 1.0f;
    // An unusual value, set through the state cache, so that the last check can tell a restored
    // state from a default one.
    CacheSetRenderState(D3DRS_ALPHAREF, 5);
    // The drift repeats after 16000 ms, since 0.0000625 is 1/16000. 20000 leaves 4000, a quarter:
    // 0.25 * 119 + 51.5 = 81.25, and the constants become 73.8125 and -73.8125.
    g_FrameTimer.m_dwGameTime = 16000 + 4000;  // a quarter through the drift
    BattleBreakMap_Draw();
    ASSERT_EQ(m_pDevice->m_nIndexed, 1);
    EXPECT_EQ(m_pDevice->m_nIndexedPrims, 4u);
    const auto c1 = m_pDevice->m_IndexedConstants.at(1);
    const float s = 4000 * 0.0000625f * 119 + 51.5f;
    EXPECT_FLOAT_EQ(c1[0], 1.0f / 119);
    EXPECT_NEAR(c1[2], s - 7.4375f, 1e-4);
    EXPECT_NEAR(c1[3], 7.4375f - s, 1e-4);
    EXPECT_EQ(m_pDevice->m_IndexedConstants.at(22)[0], 1.0f);
    // The alpha reference is put back.
    EXPECT_EQ(m_pDevice->m_States.at(D3DRS_ALPHAREF), 5u);
    // Cleared before the releases, so that TearDown and later draws find no dead buffers.
    g_pVBFloor = nullptr;
    g_pIBFloor = nullptr;
    pVB->Release();
    pIB->Release();
}
