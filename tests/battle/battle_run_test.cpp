// Whole battles loaded from data: one party member against one enemy, from
// the request to the loop's return, on the real field services, the real
// action-script engine and HUD, and core's manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/battle_gauge.h"
#include "battle_script/battle_script_hooks.h"
#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "field/camera.h"
#include "field/corner_label.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "render/fade.h"
#include "render/transition.h"
#include "script/game_state.h"
#include "script/script.h"
#include "testkit/battle_set_fixture.h"
#include "win_base.h"

namespace {

using RunScene = testkit::BattleSetScene;

// Start on the loaded set: the map, the grid, both objects at their cells,
// and quartz 745 turning a normal encounter into a first strike outside
// event battles.
TEST(BattleRun, StartOnTheMapAndTheFirstStrikeQuartz)
{
    const struct {
        DWORD flags;
        WORD quartz;
        BYTE encounter;
    } kCases[] = {{0, 0, 0}, {0, 745, 2}, {BTL_EVENT, 745, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " quartz " << c.quartz);
        RunScene s;
        g_GameState.m_Quartz[0][0].m_wQuartz = c.quartz;
        g_Battle.Reset(c.flags);
        ASSERT_TRUE(BattleEntrySub(static_cast<DWORD>(s.fx.options.set), 255, 0, 0));
        ASSERT_TRUE(g_Battle.Start(static_cast<DWORD>(s.fx.options.set)));
        EXPECT_EQ(g_Battle.m_byEncounter, c.encounter);
        EXPECT_NE(g_pMapModel, nullptr);
        EXPECT_EQ(g_Battle.m_nPhase, 1u);
        EXPECT_EQ(g_BtObjWork[0].wFlags & (BTF_PARTY | BTF_ABSENT), BTF_PARTY);
        EXPECT_EQ(g_BtObjWork[8].wFlags & (BTF_ENEMY | BTF_ABSENT), BTF_ENEMY);
        EXPECT_FLOAT_EQ(g_BtChrDisp[0].Chr.m_vPos[0], testkit::kBsMemberCell[0]);
        EXPECT_FLOAT_EQ(g_BtChrDisp[0].Chr.m_vPos[2], testkit::kBsMemberCell[1]);
        EXPECT_FLOAT_EQ(g_BtChrDisp[8].Chr.m_vPos[0], testkit::kBsEnemyCell[0]);
        EXPECT_FLOAT_EQ(g_BtChrDisp[8].Chr.m_vPos[2], testkit::kBsEnemyCell[1]);
        EXPECT_FLOAT_EQ(g_BtObjWork[8].fDir, static_cast<float>(testkit::kBsEnemyCell[2]));
        EXPECT_EQ(g_BtObjWork[0].Status.m_nHP, s.fx.options.memberHp);
        EXPECT_EQ(g_GameState.m_dwFlags & 0x40000, 0x40000u);
        g_Battle.Release();
        EXPECT_EQ(g_GameState.m_dwFlags & 0x60001, 0x1u);
    }
}

// What a battle's start and release leave of the field, and the battle
// map's own scene: the start hides the camp's timed window, drops the
// field's map entries, loads the map's objects with their models and its
// light (darkened while game flag B 0x1 is on) and gives every object gauge
// its HP on battle texture 0; a device reset brings the map and its objects
// back; the release frees them, hides the camp's windows and drops the
// letterbox of a battle the field started, but keeps the one of a scripted
// battle. The request closes the minimap and the corner label and resets
// the cursor.
TEST(BattleRun, StartAndReleaseAroundTheField)
{
    static int s_nTimed, s_nCamp;
    const struct {
        DWORD flags, flags2;
    } kCases[] = {{0, 0}, {BTL_EVENT, 0x1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " flags B " << c.flags2);
        testkit::BattleSetOptions o;
        o.mapObject = true;
        RunScene s(o);
        g_GameState.m_dwFlags2 = c.flags2;
        s_nTimed = s_nCamp = 0;
        g_BtMenuHooks.pfnHideCampTimedWindow = [] { ++s_nTimed; };
        g_BtMenuHooks.pfnHideCampWindows = [] { ++s_nCamp; };
        g_MiniMap.m_nState = MINIMAP_OPEN;
        g_CornerLabel.nState = CORNER_LABEL_FADING_IN;
        SetCursorShape(3);
        BattleEntry(static_cast<DWORD>(o.set), 0, 0, 0, static_cast<WORD>(c.flags));
        EXPECT_EQ(g_MiniMap.m_nState, MINIMAP_CLOSING);
        EXPECT_EQ(g_CornerLabel.nState, CORNER_LABEL_HIDDEN);
        EXPECT_EQ(GetCursorShape(), -1);

        g_MapEntry[0].m_nTargetScene = 12;
        SetLightDirection(D3DXVECTOR3(1.0f, 0.0f, 0.0f), 40, 0);
        g_Battle.Reset(c.flags);
        ASSERT_TRUE(BattleEntrySub(static_cast<DWORD>(o.set), 255, 0, 0));
        ASSERT_TRUE(g_Battle.Start(static_cast<DWORD>(o.set)));
        EXPECT_EQ(s_nTimed, 1);
        EXPECT_EQ(g_MapEntry[0].m_nTargetScene, 0);
        EXPECT_EQ(g_SceneLight.dir.byAmbient, testkit::kBsMapAmbient);
        ASSERT_EQ(g_wMapObjectCount, 1);
        EXPECT_NE(g_MapObjects[0].pModel, nullptr);
        ASSERT_EQ(g_wMapLightCount, 1);
        EXPECT_EQ(g_MapLights[0].wFlags & 2, c.flags2 ? 2 : 0);
        EXPECT_FLOAT_EQ(g_SceneLight.fColor[0], c.flags2 ? 0.3f : 1.0f);
        for (int n : {0, 8}) {
            const CBattleDrawBar& g = g_BtGauge[n];
            EXPECT_FLOAT_EQ(g.fShown, static_cast<float>(g_BtObjWork[n].Status.m_nHP)) << n;
            EXPECT_FLOAT_EQ(g.fMax, static_cast<float>(g_BtObjWork[n].Status.m_nMaxHP)) << n;
            EXPECT_EQ(g.bVisible, 0) << n;
            EXPECT_NE(g.pTexture, nullptr) << n;
            EXPECT_EQ(g.pTexture, g_pBtTexture[0]) << n;
        }

        // A device reset in the middle of the battle, as the program's own
        // release and rebuild run it.
        g_Battle.ReleaseDeviceObjects();
        FreeMapObjects(true);
        ReleaseMapCache();
        g_BtGauge[0].pTexture = nullptr;  // what the gauge held is gone
        ASSERT_TRUE(g_Battle.RebuildDeviceObjects());
        EXPECT_NE(g_pMapModel, nullptr);
        EXPECT_NE(g_MapObjects[0].pModel, nullptr);
        EXPECT_EQ(g_BtGauge[0].pTexture, g_pBtTexture[0]) << "the new texture";

        ShowLetterbox(1);
        g_Battle.Release();
        EXPECT_EQ(s_nCamp, 1);
        EXPECT_EQ(g_MapObjects[0].pModel, nullptr);
        EXPECT_FLOAT_EQ(g_Letterbox.m_fLevel, c.flags & BTL_EVENT ? 255.0f : 0.0f);
        ResetLetterbox();
        g_BtMenuHooks = {};
    }
}

// The retry menu as the player answers it: each opening takes the next
// choice (0 retry, 2 give up).
struct RetryAnswers {
    static inline std::vector<int> choices;
    static inline int opened = 0;
    static inline int results[4] = {};
    static void Install()
    {
        opened = 0;
        g_BtLifeHooks.pfnOpenRetryMenu = [](int nResult, int, float) {
            if (opened < 4)
                results[opened] = nResult;
            ++opened;
        };
        g_BtLifeHooks.pfnGetRetryChoice = [] {
            const size_t n = static_cast<size_t>(opened > 0 ? opened - 1 : 0);
            return n < choices.size() ? choices[n] : 2;
        };
    }
};

// One against one from the request to the loop's return: a victory, a
// defeat retried once (the same battle from the state at the request) and
// then given up, and the member running away. The game state after the
// return holds what the battle left of the member, never what it lost on a
// retried try; game flags A mark the battle over.
TEST(BattleRun, OneAgainstOneOutcomes)
{
    struct Case {
        const char* name;
        testkit::BattleSetOptions options;
        std::vector<int> retryChoices;
        BYTE result;
        int retryMenus;
    };
    testkit::BattleSetOptions victory;
    victory.enemyHp = 150;  // the enemy lives to strike back
    testkit::BattleSetOptions defeat;
    defeat.strongEnemy = true;
    defeat.setFlags = 0x80;  // the retry menu is offered
    testkit::BattleSetOptions escape;
    escape.memberRuns = true;
    escape.setFlags = 0x80;
    const Case kCases[] = {
        {"victory", victory, {}, 0, 0},
        {"defeat, retry, give up", defeat, {0, 2}, 1, 2},
        {"escape", escape, {}, 2, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RunScene s(c.options);
        RetryAnswers::choices = c.retryChoices;
        SChrStatus& chr = g_GameState.m_ChrStatus[0];
        chr.m_wCP = 50;
        g_GameState.m_Items[0].m_wId = 7;
        g_GameState.m_Items[0].m_wCount = 1;
        const SChrStatus before = chr;
        const SItemSlot item = g_GameState.m_Items[0];
        BattleEntry(static_cast<DWORD>(c.options.set), 0, 2, 0, 0);
        g_Battle.Begin();
        RetryAnswers::Install();
        const BYTE byMonsterSet = g_Battle.m_byMonsterSet;
        // Each try starts with the member as the request left it.
        int nTries = 0, nRestoredTries = 0;
        bool bReturned = false, bInTry = false;
        SChrStatus last{};  // the member as the battle last had it
        for (s.passes = 0; s.passes < 40000 && !bReturned; ++s.passes) {
            bReturned = !s.Pass();
            if (IsPresent(&g_BtObjWork[0]))
                last = g_BtObjWork[0].Status;
            const bool bRunning = g_Battle.m_nPhase == 3;
            if (bRunning && !bInTry) {
                ++nTries;
                EXPECT_EQ(g_Battle.m_dwBtlSetNo, static_cast<DWORD>(c.options.set));
                EXPECT_EQ(g_Battle.m_byMonsterSet, byMonsterSet);
                EXPECT_EQ(g_Battle.m_bRetry, nTries > 1 ? 1 : 0);
                if (g_BtObjWork[0].Status.m_nHP == before.m_nHP && g_BtObjWork[0].Status.m_wCP == before.m_wCP)
                    ++nRestoredTries;
            }
            bInTry = bRunning;
        }
        ASSERT_TRUE(bReturned) << "phase " << g_Battle.m_nPhase << " mode " << g_Battle.m_nMode;
        EXPECT_EQ(g_Battle.m_byResult, c.result);
        EXPECT_EQ(RetryAnswers::opened, c.retryMenus);
        for (int n = 0; n < c.retryMenus && n < 4; ++n)
            EXPECT_EQ(RetryAnswers::results[n], 1);
        EXPECT_EQ(nTries, c.retryMenus + (c.retryMenus ? 0 : 1));
        EXPECT_EQ(nRestoredTries, nTries);
        EXPECT_TRUE(g_BtObjWork[8].wFlags & BTF_ABSENT) << "the enemy is released";
        EXPECT_EQ(g_GameState.m_dwFlags & 0x60001, 0x1u);
        EXPECT_EQ(g_GameState.m_Items[0].m_wId, item.m_wId);
        EXPECT_EQ(g_GameState.m_Items[0].m_wCount, item.m_wCount);
        if (c.result == 1) {
            // Given up: the member stays down in the game state.
            EXPECT_EQ(chr.m_nHP, 0);
            EXPECT_TRUE(chr.m_dwCondition & CONDITION_DOWN);
        } else {
            // HP, EP and CP as the battle left them.
            EXPECT_EQ(chr.m_nHP, last.m_nHP);
            EXPECT_EQ(chr.m_wEP, last.m_wEP);
            EXPECT_EQ(chr.m_wCP, last.m_wCP);
            EXPECT_FALSE(chr.m_dwCondition & CONDITION_DOWN);
        }
        if (c.result == 0) {
            EXPECT_GT(chr.m_wCP, before.m_wCP) << "the CP the member gained";
        }
    }
}

}  // namespace
