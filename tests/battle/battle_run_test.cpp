// Whole battles loaded from data: one party member against one enemy, from
// the request to the loop's return, on the real field services, the real
// action-script engine and HUD, and core's manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "core/app_state.h"
#include "core/frame_timer.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "render/fade.h"
#include "render/transition.h"
#include "script/game_state.h"
#include "testkit/battle_set_fixture.h"
#include "win_base.h"

namespace {

// The field's side around a battle: camera, game record, manual clock and
// the battle's hook tables as start-up installs them.
class RunScene {
public:
    explicit RunScene(const testkit::BattleSetOptions& o = {})
        : fx(o), m_savedCamera(std::make_unique<CCamera>(g_Camera))
    {
        g_Camera = CCamera();
        g_Camera.m_pParam = &g_Camera.m_DefaultParam;
        SetFieldGameRecord(&g_GameState);
        g_bActiveApp = 1;
        StopFade();
        VrnClockSetManual(true);
        g_FrameTimer.Reset();
        g_FrameTimer.Resume(0);
        new (&g_Battle) CBattle();
        InstallBattleHooks();
        InstallBattleScriptHooks();
        InstallBattleHudHooks();
    }
    ~RunScene()
    {
        g_BtLifeHooks = {};
        VrnClockSetManual(false);
        SetFieldGameRecord(nullptr);
        g_Camera = *m_savedCamera;
    }
    RunScene(const RunScene&) = delete;
    RunScene& operator=(const RunScene&) = delete;

    // Passes until the loop returns; false when it has not after nLimit.
    bool Run(int nLimit = 20000)
    {
        bool bFirst = false;
        for (passes = 0; passes < nLimit; ++passes) {
            VrnClockAdvanceUs(33334);
            if (!g_Battle.RunPass(&bFirst))
                return true;
        }
        return false;
    }

    testkit::BattleSetFixture fx;
    int passes = 0;

private:
    std::unique_ptr<CCamera> m_savedCamera;
};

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

// Both sides take their turns with the attack of their data; the attack's
// result does not land yet (the target list is empty when the script applies
// it), so the battle does not reach its judgement.
TEST(BattleRun, DISABLED_OneAgainstOneToVictory)
{
    RunScene s;
    BattleEntry(static_cast<DWORD>(s.fx.options.set), 0, 2, 0, 0);
    g_Battle.Begin();
    ASSERT_TRUE(s.Run()) << "phase " << g_Battle.m_nPhase << " mode " << g_Battle.m_nMode;
    EXPECT_EQ(g_Battle.m_byResult, 0);
    EXPECT_TRUE(g_BtObjWork[8].wFlags & BTF_ABSENT) << "the enemy is released";
    EXPECT_EQ(g_GameState.m_dwFlags & 0x60001, 0x1u);
}

}  // namespace
