/*
 * Turns flag words, alpha values and fog settings into Direct3D render states and checks what a
 * recording device received. Scene inputs arrive through hook functions that read two globals, so
 * a test changes a global and calls the code under test. Tables drive the blend and alpha tests,
 * with the state cache and the recording cleared before each row. The fog test is one long
 * sequence in which later steps build on the values left in the same block.
 */
#include "render/blend_mode.h"

#include <cstring>

#include "draw_capture.h"
#include "render/fog.h"
#include "render/render_hooks.h"

namespace {

// The hooks are plain function pointers and carry no context, so the values they return have to
// live at namespace scope.
DWORD g_dwGameFlags = 0;
DWORD GameFlags()
{
    return g_dwGameFlags;
}
D3DXVECTOR4 g_SceneColor(1, 1, 1, 1);
void SceneColor(D3DXVECTOR4* p)
{
    *p = g_SceneColor;
}

// Replaces two hooks for the length of a test. The hook tables are saved whole after the base
// set-up and put back before the base tear-down, so other tests find them as they were.
class BlendModeTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        m_SavedHooks = g_RenderHooks;
        m_SavedDraw = g_DrawHooks;
        g_RenderHooks.pfnGetGameFlagsA = GameFlags;
        g_DrawHooks.pfnGetSceneColor = SceneColor;
        g_dwGameFlags = 0;
        g_SceneColor = D3DXVECTOR4(1, 1, 1, 1);
    }
    void TearDown() override
    {
        g_RenderHooks = m_SavedHooks;
        g_DrawHooks = m_SavedDraw;
        DrawTest::TearDown();
    }
    SRenderHooks m_SavedHooks;
    SDrawHooks m_SavedDraw;
};

// Means that the state must not be written at all, which differs from being written as 0.
constexpr int UNSET = -1;

// The fields from cull onwards are expected device values, held as int so that UNSET fits beside
// them.
struct SBlendCase {
    const char* name;
    DWORD flags;
    BYTE fog;
    bool sceneFog;
    int cull, zenable, zwrite, fogOn, src, dest, blend, alphaTest;
};

// The rows also fix which bit wins. 0x10 overrides the other bits except the no-cull bit 0x800,
// 0x2 beats 0x4, 0x10000 beats 0x2, and 0x800 beats 0x8000. Fog needs the scene flag and a nonzero
// fog argument before the bits are considered.
TEST_F(BlendModeTest, FlagWordsGiveTheirDeviceStates)
{
    const SBlendCase cases[] = {
        {"plain", 0, 1, true, D3DCULL_CCW, 1, 1, 1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, UNSET},
        {"plain without scene fog", 0, 1, false, D3DCULL_CCW, 1, 1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1,
         UNSET},
        {"plain, draw refuses fog", 0, 0, true, D3DCULL_CCW, 1, 1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1,
         UNSET},
        {"depth only, no cull", 0x10 | 0x800, 1, true, D3DCULL_NONE, 1, 1, UNSET, D3DBLEND_ZERO, D3DBLEND_ONE, 1, 0},
        {"depth only ignores other bits", 0x10 | 0x20 | 0x400 | 0x4, 1, true, D3DCULL_CCW, 1, 1, UNSET,
         D3DBLEND_ZERO, D3DBLEND_ONE, 1, 0},
        {"additive keeps fog", 0x4 | 0x20000, 1, true, D3DCULL_CCW, 1, 1, 1, D3DBLEND_ONE, D3DBLEND_ONE, 1, 0},
        {"additive drops fog", 0x4, 1, true, D3DCULL_CCW, 1, 1, 0, D3DBLEND_ONE, D3DBLEND_ONE, 1, 0},
        {"alpha test before additive", 0x2 | 0x4, 1, true, D3DCULL_CCW, 1, 1, 1, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, 1, 1},
        {"second alpha test preset", 0x80, 1, false, D3DCULL_CCW, 1, 1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1,
         1},
        {"multiply", 0x40, 1, true, D3DCULL_CCW, 1, 1, 0, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 1, 0},
        {"invert wins, leaves blending and test", 0x10000 | 0x2, 1, false, D3DCULL_CCW, 1, 1, 0,
         D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, UNSET, UNSET},
        {"z test and write off", 0x20 | 0x400, 1, false, D3DCULL_CCW, 0, 0, 0, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, 1, UNSET},
        {"clockwise cull", 0x8000, 1, false, D3DCULL_CW, 1, 1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, UNSET},
        {"no cull beats clockwise", 0x8000 | 0x800, 1, false, D3DCULL_NONE, 1, 1, 0, D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA, 1, UNSET},
        {"fog off bit", 0x2000, 1, true, D3DCULL_CCW, 1, 1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1, UNSET},
        {"second fog off bit", 0x80000, 1, true, D3DCULL_CCW, 1, 1, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1,
         UNSET},
    };
    for (const SBlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With cache and recording both emptied, a state left by the previous row can neither
        // suppress a write nor pass for one.
        ResetRenderStateCache();
        Forget();
        g_dwGameFlags = c.sceneFog ? GAME_FLAG_FOG : 0;
        SetBlendMode(c.flags, c.fog);
        const auto expect = [&](DWORD state, int want) {
            if (want == UNSET) {
                EXPECT_FALSE(Dev().HasState(state)) << "state " << state;
                return;
            }
            // ASSERT leaves only the lambda, so the remaining states of the row are still checked.
            ASSERT_TRUE(Dev().HasState(state)) << "state " << state;
            EXPECT_EQ(Dev().State(state), static_cast<DWORD>(want)) << "state " << state;
        };
        expect(D3DRS_CULLMODE, c.cull);
        expect(D3DRS_ZENABLE, c.zenable);
        expect(D3DRS_ZWRITEENABLE, c.zwrite);
        expect(D3DRS_FOGENABLE, c.fogOn);
        expect(D3DRS_SRCBLEND, c.src);
        expect(D3DRS_DESTBLEND, c.dest);
        expect(D3DRS_ALPHABLENDENABLE, c.blend);
        expect(D3DRS_ALPHATESTENABLE, c.alphaTest);
    }
}

// A very low scene alpha decides first: 0.02 * 255 = 5.1 gives 5, and 0 gives 0 even with a draw
// alpha of 0.5. Otherwise a draw alpha below 1 is scaled and cut, 0.5 to 127 and 0.999 to 254.
// Full alpha takes a preset, 240 or, with an alpha test bit, 8. Results stay within 0 to 255.
TEST_F(BlendModeTest, AlphaReferenceRule)
{
    struct {
        float sceneAlpha;
        DWORD flags;
        float alpha;
        DWORD ref;
    } cases[] = {
        {0.02f, 0, 1.0f, 5},       {0.0f, 0x2, 0.5f, 0},     {1.0f, 0, 1.0f, 240},    {1.0f, 0x80, 1.0f, 8},
        {1.0f, 0x2, 1.0f, 8},      {1.0f, 0x2, 0.5f, 127},   {0.5f, 0, 0.999f, 254},  {1.0f, 0, -0.5f, 0},
        {1.0f, 0, 3.0f, 255},      {-1.0f, 0, 1.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sceneAlpha << " " << c.flags << " " << c.alpha);
        g_SceneColor.w = c.sceneAlpha;
        ResetRenderStateCache();
        Forget();
        SetAlphaRef(c.flags, c.alpha);
        EXPECT_EQ(Dev().State(D3DRS_ALPHAREF), c.ref);
    }
}

// Direct3D takes float render states as the raw bits in a DWORD; memcpy reads them without
// breaking aliasing rules.
DWORD Bits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

TEST_F(BlendModeTest, FogBlockAndFades)
{
    CFog fog;
    SFogParam block = {0xFF102030, 5.0f, 50.0f, 0.25f};
    fog.Enable();
    EXPECT_EQ(Dev().State(D3DRS_FOGCOLOR), 0xFFFFFFFFu);  // the default block
    // The fog object works on this block through the pointer: the fades below change the block's
    // own fields, so it must outlive its use.
    fog.SetActiveParam(&block);
    // The default range does not replace the block's own, and Apply still sends 5 and 50. It
    // serves FadeTo when the targets are zero.
    fog.SetSceneDefaultRange(20.0f, 120.0f);
    fog.Enable();
    fog.Apply();
    EXPECT_EQ(Dev().State(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(Dev().State(D3DRS_FOGCOLOR), 0xFF102030u);
    EXPECT_EQ(Dev().State(D3DRS_FOGDENSITY), Bits(0.25f));
    EXPECT_EQ(Dev().State(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_NONE));
    EXPECT_EQ(Dev().State(D3DRS_FOGVERTEXMODE), static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(Dev().State(D3DRS_RANGEFOGENABLE), 0u);
    EXPECT_EQ(Dev().State(D3DRS_FOGSTART), Bits(5.0f));
    EXPECT_EQ(Dev().State(D3DRS_FOGEND), Bits(50.0f));
    SetFogRangeUnit();
    EXPECT_EQ(Dev().State(D3DRS_FOGSTART), Bits(1.0f));
    EXPECT_EQ(Dev().State(D3DRS_FOGEND), Bits(0.0f));

    // Zero targets mean the scene's defaults, at once without a duration.
    fog.FadeTo(0.0f, 0.0f, 0);
    EXPECT_EQ(block.m_fStart, 20.0f);
    EXPECT_EQ(block.m_fEnd, 120.0f);
    EXPECT_FALSE(fog.IsFading());

    // 1000 ms in steps of 400 ms: reached at the third step, then still.
    fog.FadeTo(40.0f, 220.0f, 1000);
    // 400 of 1000 ms is 0.4 of the way: 20 + 0.4 * 20 = 28 and 120 + 0.4 * 100 = 160.
    fog.Update(400.0f);
    EXPECT_FLOAT_EQ(block.m_fStart, 28.0f);
    EXPECT_FLOAT_EQ(block.m_fEnd, 160.0f);
    fog.Update(400.0f);
    EXPECT_TRUE(fog.IsFading());
    // The total of 1200 ms overshoots the duration, and the range must land exactly on its
    // targets, hence the exact comparisons.
    fog.Update(400.0f);
    EXPECT_FALSE(fog.IsFading());
    EXPECT_EQ(block.m_fStart, 40.0f);
    EXPECT_EQ(block.m_fEnd, 220.0f);
    // A value set by hand after the fade has to survive the next Update, which shows that a
    // finished fade stops writing.
    block.m_fStart = 1.0f;
    fog.Update(400.0f);
    EXPECT_EQ(block.m_fStart, 1.0f);

    // Without an active block nothing is touched.
    fog.SetActiveParam(nullptr);
    fog.FadeTo(1.0f, 2.0f, 0);
    fog.Set(0, 1, 2, 3);
    fog.Update(10.0f);
    // Clears the states recorded earlier in the test, so that the empty list at the end speaks for
    // Enable and Apply alone.
    Forget();
    fog.Enable();
    fog.Apply();
    EXPECT_TRUE(Dev().m_States.empty());
}

}  // namespace
