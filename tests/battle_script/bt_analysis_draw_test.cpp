// The analysis window's condition icons: the battle's icon cells, at most
// three, from the right in condition-kind order.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle_script/bt_analysis.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/battle_fixture.h"
#include "testkit/draw_recorder.h"
#include "testkit/fake_screen_device.h"

namespace {

struct SScreenVertex {
    float x, y, z, rhw;
    DWORD c, s;
    float u, v;
};

TEST(AnalysisDraw, ConditionIconsFromTheRightInKindOrder)
{
    std::unique_ptr<testkit::DrawRecorder> dev = testkit::MakeCurrentFakeDevice<testkit::DrawRecorder>(false);
    {
        testkit::BattleFixture fx;
        SBtObjWork& enemy = fx.Obj(8, BTF_ENEMY);
        // Kinds 4, 2, 3 and 1 come on in that order; the fourth in kind order is left out.
        for (int kind : {4, 2, 3, 1})
            SetCondition(&enemy, ConditionBit(kind), 3, 10);
        OpenAnalysisWindow(64, 48, 0, 8, 0x09, 0);
        CBattleAnalysisWindow& a = g_BattleAnalysisWindow;
        dev->Forget();
        a.Draw();
        // Icon draws: one quad of a 16 x 16 cell from row v 224 of the sheet.
        std::vector<SScreenVertex> icons;
        for (const testkit::RecordedDraw& d : dev->m_Draws) {
            if (d.nStride != sizeof(SScreenVertex) || d.verts.empty())
                continue;
            const SScreenVertex v = d.As<SScreenVertex>()[0];
            if (v.v == 224.0f / 256.0f)
                icons.push_back(v);
        }
        struct Want {
            float x, u;
        } const want[] = {{110, 0}, {94, 16}, {78, 32}};
        ASSERT_EQ(icons.size(), std::size(want));
        for (size_t i = 0; i < icons.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(icons[i].x + 0.5f, a.m_fX + 16.0f + want[i].x, 1e-3);
            EXPECT_NEAR(icons[i].y + 0.5f, a.m_fY + 16.0f + 34.0f, 1e-3);
            EXPECT_FLOAT_EQ(icons[i].u, want[i].u / 256.0f);
        }
        a.Hide();
    }
    g_TextureCache.Flush();
    g_pd3dDevice = nullptr;
}

}  // namespace
