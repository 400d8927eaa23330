// Gauges: the slide, hold and collapse timeline at 30 fps and at an
// irregular frame time, and the level and stretch arithmetic.
#include <gtest/gtest.h>

#include <vector>

#include "battle_script/battle_gauge.h"

namespace {

const std::vector<float> kSteady = {33.333332f};
// The steps are reused in a cycle by index modulo size. The longest, 50 ms, is the value dtMax
// takes below, so a longer step added here needs a larger dtMax.
const std::vector<float> kIrregular = {7.0f, 41.5f, 13.0f, 29.25f, 50.0f, 3.0f, 33.333332f};

TEST(Gauge, TimelineEndsExactlyOnTarget)
{
    struct Case {
        const char* what;
        bool visible;
        DWORD from, to;
    } cases[] = {
        {"pop-up loss", false, 100, 40},
        {"pop-up gain", false, 20, 90},
        {"panel loss", true, 180, 30},
    };
    for (const std::vector<float>* steps : {&kSteady, &kIrregular}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            CBattleDrawBar g;
            g.Init(c.from, 100, GAUGE_CP);
            g.SetVisible(c.visible ? 1 : 0);
            g.SetValue(c.from, c.to, 100, GAUGE_CP);
            // Speed is in gauge units per millisecond: 100 to 40 gives -0.06, which covers the
            // distance in 1000 ms. Both values are cast before subtracting because DWORD
            // arithmetic would wrap on a loss.
            EXPECT_FLOAT_EQ(g.fSpeed, (static_cast<float>(c.to) - static_cast<float>(c.from)) * 0.001f);
            float t = 0, prev = g.fShown;
            float tSlid = -1, tCollapse = -1, tIdle = -1;
            // 3000 ms runs well past the expected end of the collapse near 1650 ms, so a panel
            // gauge is also watched long after a pop-up would have gone.
            for (size_t i = 0; t < 3000.0f; ++i) {
                const float dt = (*steps)[i % steps->size()];
                const int r = g.Update(dt);
                t += dt;
                // Never past the target, never back.
                const float eps = 1e-3f;
                if (c.to < c.from) {
                    EXPECT_LE(g.fShown, prev + eps);
                    EXPECT_GE(g.fShown, static_cast<float>(c.to) - eps);
                } else {
                    EXPECT_GE(g.fShown, prev - eps);
                    EXPECT_LE(g.fShown, static_cast<float>(c.to) + eps);
                }
                prev = g.fShown;
                // Exact equality is intended: the slide has to land on the target itself, not
                // merely within eps of it. The three times keep their first hit, and -1 means not
                // reached.
                if (tSlid < 0 && g.fShown == static_cast<float>(c.to))
                    tSlid = t;
                if (tCollapse < 0 && g.byState == 2)
                    tCollapse = t;
                // A pop-up reports its end by returning 1 from the update that brings it to state
                // 0, with its scale already at 0.
                if (tIdle < 0 && g.byState == 0) {
                    tIdle = t;
                    EXPECT_EQ(r, 1);
                    EXPECT_EQ(g.fScale, 0.0f);
                }
                if (c.visible) {
                    EXPECT_EQ(r, 0);
                }
            }
            const float dtMax = 50.0f;
            // Thirty steps of 33.333332 add up to just under 1000, hence the 0.01 slack. A state
            // is seen only at the end of a step, so it may show up to one step late.
            EXPECT_GE(tSlid, 1000.0f - 0.01f);
            EXPECT_LT(tSlid, 1000.0f + dtMax);
            // This holds for panel gauges too: they also enter state 2 after the 500 ms hold, but
            // keep their scale.
            EXPECT_GE(tCollapse, 1500.0f - 0.01f);
            EXPECT_LT(tCollapse, 1500.0f + dtMax);
            if (c.visible) {
                EXPECT_EQ(tIdle, -1.0f);       // a panel gauge stays at full size
                EXPECT_EQ(g.fScale, 1.0f);
            } else {
                // Both times are rounded up to a step end, so their difference can miss 150 ms by
                // up to one step either way.
                EXPECT_GE(tIdle, tCollapse + 150.0f - dtMax);
                EXPECT_LT(tIdle, tCollapse + 150.0f + dtMax);
            }
            EXPECT_EQ(g.fShown, static_cast<float>(c.to));
        }
    }
}

TEST(Gauge, LevelsAndStretches)
{
    // Stretches are for a width of 64. For the loss from 80 to 30, fA is 0.3 * 64 = 19.2 and fB is
    // 0.8 * 64 = 51.2; the lower end comes first and bLoss tells the direction.
    struct Case {
        const char* what;
        float shown, target, max;
        bool drawn;
        int level;
        float a, b;
        bool loss;
    } cases[] = {
        {"one bar's worth is a full first level", 100, 100, 100, true, 0, 64, 64, false},
        {"two bars' worth is an empty third level", 200, 200, 100, true, 2, 0, 0, false},
        {"three bars' worth is not drawn", 300, 300, 100, false, 0, 0, 0, false},
        {"half into the second level", 150, 150, 100, true, 1, 32, 32, false},
        {"a loss", 80, 30, 100, true, 0, 19.2f, 51.2f, true},
        {"a gain", 30, 80, 100, true, 0, 19.2f, 51.2f, false},
        {"a gain into the next level stops at the end", 90, 130, 100, true, 0, 57.6f, 64, false},
        {"a loss from the next level starts at 0", 120, 90, 100, true, 1, 0, 12.8f, true},
        {"maximum 0 counts as 1", 0.5f, 0.5f, 0, true, 0, 32, 32, false},
        {"empty", 0, 0, 100, true, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBattleDrawBar g;
        g.fShown = c.shown;
        g.fTarget = c.target;
        g.fMax = c.max;
        SGaugeLayout l = {};
        ASSERT_EQ(g.Layout(64, &l), c.drawn);
        // An undrawn gauge has no layout to compare; the zeros in its row are only fillers.
        if (!c.drawn)
            continue;
        EXPECT_EQ(l.nLevel, c.level);
        EXPECT_NEAR(l.fA, c.a, 1e-3);
        EXPECT_NEAR(l.fB, c.b, 1e-3);
        EXPECT_EQ(l.bLoss, c.loss);
    }
}

TEST(Gauge, ObjectGaugesSlideAndReset)
{
    SlideObjectGauge(3, 120, 45, 200);
    // A reference, so the checks after ResetGauges read the live gauge and not a copy.
    const CBattleDrawBar& g = g_BtGauge[3];
    EXPECT_EQ(g.byState, 1);
    EXPECT_EQ(g.fShown, 120.0f);
    EXPECT_EQ(g.fTarget, 45.0f);
    EXPECT_EQ(g.fMax, 200.0f);
    EXPECT_EQ(g.nKind, GAUGE_HP);
    SlideObjectGauge(16, 1, 2, 3);   // no gauge: nothing
    SlideObjectGauge(-1, 1, 2, 3);
    ResetGauges();
    EXPECT_EQ(g.byState, 0);
}

}  // namespace
