// Staging commands: the numeric translations as one table, play_effect by
// data number against the real effect works, the empty-work and empty-slot
// edges of the effect commands, and the map-object and wait commands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "field/effect_test_util.h"
#include "field/camera.h"
#include "field/cut_in.h"
#include "field/effect_work.h"
#include "field/minimap.h"
#include "field/map_object.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/obj_file.h"
#include "script/cmd_screen.h"
#include "script/timed_action.h"
#include "script_fixture.h"
#include "testkit/log_capture.h"

namespace {

using namespace scripttest;

TEST(StagingNumbers, OneTableOfTranslations)
{
    // Music level from a volume percentage.
    const struct {
        int nPercent, nLevel;
    } bgm[] = {{0, 0}, {50, 4}, {100, 9}, {150, 9}, {12, 1}};
    for (const auto& c : bgm)
        EXPECT_EQ(BgmLevelFromPercent(c.nPercent), c.nLevel) << c.nPercent;
    // Sound-effect attenuation.
    const struct {
        int nPercent, nAttenuation;
    } se[] = {{100, 0}, {50, 128}, {0, 256}, {33, 172}};
    for (const auto& c : se)
        EXPECT_EQ(SeAttenuationFromPercent(c.nPercent), c.nAttenuation) << c.nPercent;
    // Fog colour word.
    EXPECT_EQ(FogColorFromBytes(1, 2, 3), 0xFF010203u);
    EXPECT_EQ(FogColorFromBytes(255, 0, 128), 0xFFFF0080u);

    // Material cells: cell 5 of 4 x 2 shows u 0.25, v 0.5; a grid without
    // a whole column or row changes nothing.
    const struct {
        float fCols, fRows;
        int nCell;
        bool bShown;
        float u, v;
    } cells[] = {{4, 2, 5, true, 0.25f, 0.5f}, {4, 2, 0, true, 0, 0}, {3, 3, 7, true, 1.0f / 3, 2.0f / 3},
                 {0, 2, 5, false, 9, 9},      {4, 0, 5, false, 9, 9}};
    for (const auto& c : cells) {
        SObjTexSlot s{};
        s.fA = c.fCols;
        s.fB = c.fRows;
        s.byUvAnim = 2;
        s.matUv._31 = s.matUv._32 = 9;
        EXPECT_EQ(ShowMaterialCell(s, c.nCell), c.bShown);
        EXPECT_EQ(s.byUvAnim, c.bShown ? 4 : 2);
        EXPECT_FLOAT_EQ(s.matUv._31, c.u);
        EXPECT_FLOAT_EQ(s.matUv._32, c.v);
    }
    // The texture animations: scroll speeds in thousandths, the cell run
    // showing its first cell, other modes only the mode and frame time.
    const struct {
        int nMode, a, b, c;
        BYTE byFirst, byLast;
        bool bTaken;
        float fA, fB, u, v;
    } anims[] = {
        {1, 250, -500, 40, 0, 0, true, 0.25f, -0.5f, 9, 9},
        {2, 4, 2, 100, 5, 7, true, 4, 2, 0.25f, 0.5f},
        {2, 0, 2, 100, 5, 7, false, 7, 7, 9, 9},
        {2, 4, 0, 100, 5, 7, false, 7, 7, 9, 9},
        {3, 4, 2, 60, 5, 7, true, 7, 7, 9, 9},
    };
    for (const auto& c : anims) {
        SObjTexSlot s{};
        s.fA = s.fB = 7;
        s.matUv._31 = s.matUv._32 = 9;
        EXPECT_EQ(SetMaterialAnim(s, c.nMode, c.a, c.b, c.c, c.byFirst, c.byLast), c.bTaken) << c.nMode;
        EXPECT_FLOAT_EQ(s.fA, c.fA);
        EXPECT_FLOAT_EQ(s.fB, c.fB);
        EXPECT_FLOAT_EQ(s.matUv._31, c.u);
        EXPECT_FLOAT_EQ(s.matUv._32, c.v);
        if (c.bTaken) {
            EXPECT_EQ(s.byUvAnim, c.nMode);
            EXPECT_EQ(s.dwE, static_cast<DWORD>(c.c));
        }
        if (c.bTaken && c.nMode == 2) {
            EXPECT_EQ(s.byLoopCell, c.byFirst);
            EXPECT_EQ(s.byLastCell, c.byLast);
            EXPECT_EQ(s.dwClock, static_cast<DWORD>(c.c));
        }
    }
}

class StagingTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        InstallTimedActions();
        efftest::EffectFixture::ResetEffects();
        for (CBattleEffect*& w : g_ScriptEffectWork)
            w = nullptr;
        std::memset(g_EffectSlot, 0, sizeof(g_EffectSlot));
        for (SMapEffect& m : g_MapEffect)
            m = SMapEffect{};
        g_wMapObjectCount = 0;
    }
    void TearDown() override
    {
        efftest::EffectFixture::ResetEffects();
        for (CBattleEffect*& w : g_ScriptEffectWork)
            w = nullptr;
        std::memset(g_EffectSlot, 0, sizeof(g_EffectSlot));
        for (SMapEffect& m : g_MapEffect)
            m = SMapEffect{};
        g_wMapObjectCount = 0;
    }
    // Runs the code on the event thread for one frame.
    SScriptThread& RunOnce(ScriptAsm& a)
    {
        Load(0, a);
        SScriptThread& t = Start(Event());
        g_Script.Update();
        return t;
    }
    // Records live until the fixture has ended every work.
    std::shared_ptr<SEffectData> Data(float fLife = 5000)
    {
        m_Keep.push_back(efftest::MakeData({.parts = {efftest::StillPart(fLife)}}));
        return m_Keep.back();
    }
    std::vector<std::shared_ptr<SEffectData>> m_Keep;
};

// play_effect with data d, work w, owner actor 1, V1 = (1, 2, 3), angles
// (0, 90, 0), V2 = scale 1, attached to actor 2, V3 = 0, pre-roll.
ScriptAsm PlayEffect(int nData, int nWork, int nPreroll = 0, int nOwner = 1)
{
    ScriptAsm a;
    a.Function(0)
        .Cmd("play_effect", {nData, nWork, nOwner, 1000, 2000, 3000, 0, 90, 0, 1000, 1000, 1000, 2, 0, 0, 0, nPreroll})
        .Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)})
        .Cmd("halt");
    return a;
}

TEST_F(StagingTest, PlayEffectByDataNumber)
{
    auto pData = Data();
    auto pPlaced = Data();
    g_EffectSlot[3] = pData.get();
    g_MapEffect[2].m_pData = pPlaced.get();
    g_MapEffect[2].m_fPos[0] = 7;
    const struct {
        int nData;
        int nWork;
        bool bStarted;
        const SEffectData* pExpect;
    } cases[] = {
        {3, 2, true, pData.get()},      // effect data 3 at a position
        {61, 2, false, nullptr},        // an empty slot: nothing
        {70, 2, false, nullptr},        // 62..127: nothing
        {130, 255, true, pPlaced.get()},  // placement 2 again
        {195, 2, false, nullptr},       // no placement 67
        {203, 2, true, pData.get()},    // screen effect of data 3
        {3, 255, true, pData.get()},    // no handle kept
        {3, 9, true, pData.get()},      // works above 7 keep no handle either
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nData * 1000 + c.nWork);
        efftest::EffectFixture::ResetEffects();
        for (CBattleEffect*& w : g_ScriptEffectWork)
            w = nullptr;
        g_MapEffect[2].m_pWork = nullptr;
        ScriptAsm a = PlayEffect(c.nData, c.nWork);
        RunOnce(a);
        EXPECT_EQ(Work(0), 1);
        EXPECT_EQ(efftest::BusyWorks(), c.bStarted ? 1 : 0);
        CBattleEffect* w = nullptr;
        for (CBattleEffect& e : g_EffectWork)
            if (!e.IsFree())
                w = &e;
        if (!c.bStarted)
            continue;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->m_pData, c.pExpect);
        EXPECT_EQ(g_ScriptEffectWork[2], c.nWork == 2 && (c.nData < 128 || c.nData >= 200) ? w : nullptr);
        if (c.nData == 3) {
            EXPECT_EQ(w->m_pAttachChr, &g_GameState.m_FieldChr[1]);
            EXPECT_EQ(w->m_pTargetChr, &g_GameState.m_FieldChr[2]);
        } else if (c.nData == 203) {
            // A screen point of the 640 x 480 screen, at depth 0.85.
            EXPECT_EQ(w->m_pTargetChr, nullptr);
            EXPECT_FLOAT_EQ(w->m_vOrigin.x, 1.0f);
            EXPECT_FLOAT_EQ(w->m_vOrigin.y, 2.0f);
            EXPECT_FLOAT_EQ(w->m_vOrigin.z, 0.85f);
        } else {
            EXPECT_EQ(g_MapEffect[2].m_pWork, w);
            EXPECT_FLOAT_EQ(w->m_vOrigin.x, 7.0f);
        }
    }
}

TEST_F(StagingTest, PlayEffectEndsTheWorkItReplacesAndPrerolls)
{
    auto pData = Data();
    g_EffectSlot[0] = pData.get();
    ScriptAsm a;
    a.Function(0)
        .Cmd("play_effect", {0, 5, 255, 0, 0, 0, 0, 0, 0, 1000, 1000, 1000, 255, 0, 0, 0, 0})
        .Cmd("play_effect", {0, 5, 255, 0, 0, 0, 0, 0, 0, 1000, 1000, 1000, 255, 0, 0, 0, 25})
        .Cmd("halt");
    RunOnce(a);
    // The first work was ended; the second ran two 10 ms steps.
    EXPECT_EQ(efftest::BusyWorks(), 1);
    ASSERT_NE(g_ScriptEffectWork[5], nullptr);
    EXPECT_FLOAT_EQ(g_ScriptEffectWork[5]->m_fClock, 20.0f);
    EXPECT_EQ(g_ScriptEffectWork[5]->m_pAttachChr, nullptr);
}

TEST_F(StagingTest, EffectCommandsOnEmptyWorksAndSlots)
{
    // Nothing plays: stop changes nothing, waits go on, free and param do
    // nothing, a missing effect file leaves the slot empty with a log line.
    CLogCapture log;
    ScriptAsm a;
    a.Function(0)
        .Cmd("stop_effect", {3, 0})
        .Cmd("stop_effect", {130, 2})
        .Cmd("stop_effect", {250, 0})
        .Cmd("wait_effect", {3, 0})
        .Cmd("wait_effect", {3, 2})
        .Cmd("wait_effect", {200, 0})
        .Cmd("free_effect", {4})
        .Cmd("free_effect", {9})
        .Cmd("effect_param", {130, 1, 50})
        .Cmd("load_effect", {2, std::string("nosuch")})
        .Cmd("load_effect", {8, std::string("nosuch")})
        .Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)})
        .Cmd("halt");
    RunOnce(a);
    EXPECT_EQ(Work(0), 1);
    EXPECT_EQ(g_EffectSlot[2], nullptr);
    int nFailed = 0;
    for (const std::string& e : log.Entries())
        nFailed += e.find("load_effect: [nosuch] : Failed!") != std::string::npos;
    EXPECT_EQ(nFailed, 1);
}

TEST_F(StagingTest, StopWaitFreeAndDamageOfRunningEffects)
{
    auto pData = Data(200);
    auto pOther = Data();
    g_EffectSlot[1] = pData.get();
    g_EffectSlot[2] = pOther.get();
    CBattleEffect* w0 = efftest::PutAt(pData.get(), &g_ScriptEffectWork[0]);
    efftest::PutAt(pOther.get(), &g_ScriptEffectWork[1]);
    efftest::PutAt(pData.get(), &g_ScriptEffectWork[2]);
    efftest::PutAt(pOther.get(), &g_MapEffect[5].m_pWork);
    ASSERT_NE(w0, nullptr);

    // wait_effect mode 0 waits while the work lives.
    ScriptAsm a;
    a.Function(0).Cmd("wait_effect", {0, 0}).Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)}).Cmd("halt");
    Load(0, a);
    Start(Event());
    g_Script.Update();
    EXPECT_EQ(Work(0), 0);
    EXPECT_EQ(Event().m_wPC, SCENE_RECORD_AT);  // still on the wait
    for (int i = 0; i < 40 && g_ScriptEffectWork[0]; ++i)
        UpdateEffects(33.0f);
    g_Script.Update();
    EXPECT_EQ(Work(0), 1);

    // free_effect ends the works of its slot only; effect_param reaches the
    // map placements' works; stop_effect mode 2 lets a work finish.
    ScriptAsm b;
    b.Function(0)
        .Cmd("free_effect", {1})
        .Cmd("effect_param", {133, 1, 70})
        .Cmd("effect_param", {133, 2, 250})
        .Cmd("stop_effect", {1, 2})
        .Cmd("halt");
    RunOnce(b);
    EXPECT_EQ(g_ScriptEffectWork[2], nullptr);
    EXPECT_EQ(g_ScriptEffectWork[1], nullptr);  // finished through its handle
    ASSERT_NE(g_MapEffect[5].m_pWork, nullptr);
    EXPECT_EQ(g_MapEffect[5].m_pWork->m_wDamage, 70);
    EXPECT_EQ(g_MapEffect[5].m_pWork->m_dwDamageWait, 250u);
}

TEST_F(StagingTest, MapObjectFlagsAndWaitStayInsideTheTable)
{
    g_wMapObjectCount = 3;
    for (int i = 0; i < MAP_OBJECT_MAX; ++i)
        g_MapObjects[i].dwFlags = 0;
    g_MapObjects[1].dwFlags = MOBJ_ANIMATING;
    ScriptAsm a;
    a.Function(0)
        .Cmd("mapobj_set_flags", {255, 0x100})
        .Cmd("mapobj_clear_flags", {2, 0x100})
        .Cmd("mapobj_set_flags", {3, 0x200})   // beyond the count: nothing
        .Cmd("mapobj_wait", {70})              // beyond the count: goes on
        .Cmd("mapobj_anime", {-1, 5})
        .Cmd("mapobj_control", {9, 1, 30, 0})
        .Cmd("mapobj_restart_anim", {1, 100})
        .Cmd("mapobj_frame", {0, 10})
        .Cmd("mapobj_material_cell", {255, 0, 5})
        .Cmd("mapobj_material_flags", {0, 1, 0, 1})
        .Cmd("mapobj_material_flags", {3, 1, 0})
        .Cmd("mapobj_wait", {1})
        .Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)})
        .Cmd("halt");
    RunOnce(a);
    EXPECT_EQ(g_MapObjects[0].dwFlags, 0x100u);
    EXPECT_EQ(g_MapObjects[1].dwFlags, 0x100u | MOBJ_ANIMATING);
    EXPECT_EQ(g_MapObjects[2].dwFlags, 0u);
    EXPECT_EQ(g_MapObjects[3].dwFlags, 0u);
    // Waiting on the animating object.
    EXPECT_EQ(Work(0), 0);
    g_MapObjects[1].dwFlags &= ~MOBJ_ANIMATING;
    g_Script.Update();
    EXPECT_EQ(Work(0), 1);
    g_wMapObjectCount = 0;
}

TEST_F(StagingTest, LoadMapObjectsOnlyWhenNoneAreLoaded)
{
    CLogCapture log;
    g_wMapObjectCount = 2;
    g_MapObjects[0].dwFlags = 0x40;
    ScriptAsm a;
    a.Function(0).Cmd("load_map_objects", {std::string("m0100")}).Cmd("halt");
    RunOnce(a);
    // The loaded objects stay as they are and no file is asked for.
    EXPECT_EQ(g_wMapObjectCount, 2);
    EXPECT_EQ(g_MapObjects[0].dwFlags, 0x40u);
    for (const std::string& e : log.Entries())
        EXPECT_EQ(e.find("m0100"), std::string::npos) << e;
}

TEST_F(StagingTest, FadeAndFogCommands)
{
    ScriptAsm a;
    a.Function(0)
        .Cmd("set_fog", {1, 2, 3, 10000, 50000, 500})
        .Cmd("fade_out", {100, 0xFF000000, 255})
        .Cmd("wait_fade")
        .Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)})
        .Cmd("halt");
    RunOnce(a);
    ASSERT_NE(g_Fog.GetActiveParam(), nullptr);
    EXPECT_EQ(g_Fog.GetActiveParam()->m_dwColor, 0xFF010203u);
    EXPECT_FLOAT_EQ(g_Fog.GetActiveParam()->m_fStart, 10.0f);
    EXPECT_FLOAT_EQ(g_Fog.GetActiveParam()->m_fEnd, 50.0f);
    EXPECT_TRUE(IsFading());
    EXPECT_EQ(Work(0), 0);  // waiting on the fade
    g_Fade.m_byState = FADE_IDLE;
    g_Script.Update();
    EXPECT_EQ(Work(0), 1);
    g_fFadeLevel = 0;
}

TEST_F(StagingTest, ImmediateCommandsReachTheFieldAtOnce)
{
    g_MiniMap = CMiniMap();
    g_MiniMap.m_nMapFlags = 0;
    g_Camera.m_byEyeMode = 0;
    ScriptAsm a;
    a.Function(0)
        .Cmd("camera_lock", {5})
        .Cmd("minimap", {2, 45500, 12900, -3700, 0x330011})
        .Cmd("chr_afterimage", {0, 3, 40, 300})
        .Cmd("cut_in", {0, std::string("ci_0012")})
        .Cmd("camera_mode", {0})
        .Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)})
        .Cmd("halt");
    RunOnce(a);
    EXPECT_EQ(Work(0), 1);
    EXPECT_EQ(g_Camera.m_wFollow, 5);
    EXPECT_EQ(g_Camera.m_byEyeMode, 1);  // fixed eye
    // The minimap's fixed view: the turn, the whole-number corner, the
    // picture, and the picture flag.
    EXPECT_FLOAT_EQ(g_MiniMap.m_fMapAngle, 45.5f);
    EXPECT_FLOAT_EQ(g_MiniMap.m_fOriginX, 12.0f);
    EXPECT_FLOAT_EQ(g_MiniMap.m_fOriginZ, -3.0f);
    EXPECT_EQ(g_MiniMap.m_dwPictureEntry, 0x330011u);
    EXPECT_EQ(g_MiniMap.m_nMapFlags & MINIMAP_FLAG_PICTURE, MINIMAP_FLAG_PICTURE);
    EXPECT_EQ(g_GameState.m_FieldChr[3].m_sAfterimageInterval, 40);
    EXPECT_EQ(g_GameState.m_FieldChr[3].m_sAfterimageFade, 300);
    // The first cut-in slides in at (0, 200).
    EXPECT_STREQ(g_CutIn[0].m_szName, "ci_0012");
    EXPECT_EQ(g_CutIn[0].m_bState, CUT_IN_SLIDE_IN);
    EXPECT_FLOAT_EQ(g_CutIn[0].m_fY, 200.0f);

    ScriptAsm b;
    b.Function(0)
        .Cmd("camera_lock", {255})
        .Cmd("chr_afterimage", {1, 3, 0, 0})
        .Cmd("cut_in", {1})
        .Cmd("minimap", {0})
        .Cmd("camera_mode", {1})
        .Cmd("halt");
    RunOnce(b);
    EXPECT_EQ(g_Camera.m_wFollow, 0);
    EXPECT_EQ(g_Camera.m_byEyeMode, 0);
    EXPECT_EQ(g_GameState.m_FieldChr[3].m_sAfterimageInterval, 0);
    EXPECT_STREQ(g_CutIn[0].m_szName, "");
    g_CutIn[0] = CCutIn();
    g_MiniMap = CMiniMap();
}

} // namespace
