/*
 * Exercises three kinds of animation by setting fields by hand, calling the code and comparing
 * matrices with numbers worked out beforehand. Tracks get their keys, then Prepare, then Sample,
 * which writes a matrix whose fourth row is the position. Texture slots keep their state between
 * UpdateUVSlot calls, so a sequence of calls plays the animation. The last test hangs a track in a
 * small frame tree and follows its motion down to the child.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/frame_timer.h"
#include "render/obj_file.h"

namespace {

// Gives two keys 100 ticks apart. Prepare comes after the keys are filled in, since it works on
// the keys present at the call.
SAnimTrack TwoKeyTrack()
{
    SAnimTrack t;
    // The y value is twice x, which lets the callers derive both expectations from one number.
    t.posKeys = {{0, {0, 0, 0}}, {100, {10, 20, -40}}};
    t.Prepare(false);
    return t;
}

TEST(AnimTrack, PositionKeysAreSampledAndClamped)
{
    const struct {
        float time;
        float x;
    } kCases[] = {
        {0, 0}, {50, 5}, {25, 2.5f}, {100, 10}, {150, 10},
        {-1, 10}, // unsigned compare: a negative time lies after the last key
        {99.5f, 9.95f},
    };
    for (const auto& k : kCases) {
        // A fresh track for each case keeps state left by one Sample from reaching the next.
        SAnimTrack t = TwoKeyTrack();
        D3DXMATRIX m;
        t.Sample(k.time, 0, &m);
        EXPECT_NEAR(m._41, k.x, 1e-4f) << k.time;
        EXPECT_NEAR(m._42, k.x * 2, 1e-4f) << k.time;
    }
}

TEST(AnimTrack, ManyKeysUseTheLookupTable)
{
    SAnimTrack t;
    for (DWORD i = 0; i <= 10; ++i)
        t.posKeys.push_back({i * 37, {float(i), 0, 0}});
    t.Prepare(false);
    // 370 / 20 + 1 is 19 entries. Entry i answers for time (i + 1) * 20, so entry 0 stands for 20
    // and finds key 1 at 37.
    ASSERT_EQ(t.posLookup.size(), 370u / 20 + 1);
    EXPECT_EQ(t.posLookup[0], 1u);  // first key at or after 20
    EXPECT_EQ(t.posLookup[18], 10u); // 380: none, the last key
    for (float time = 0; time <= 370; time += 3.25f) {
        D3DXMATRIX m;
        t.Sample(time, 0, &m);
        EXPECT_NEAR(m._41, time / 37.0f, 1e-4f) << time;
    }
    // Equal key times give the earlier key, not a division by zero.
    SAnimTrack same;
    // Two keys share time 10, which makes a segment of length zero.
    same.posKeys = {{0, {0, 0, 0}}, {10, {1, 0, 0}}, {10, {5, 0, 0}}, {20, {5, 0, 0}}};
    same.Prepare(false);
    D3DXMATRIX m;
    same.Sample(15, 0, &m);
    EXPECT_TRUE(std::isfinite(m._41));
}

TEST(AnimTrack, RotationScaleAndTranslationCompose)
{
    SAnimTrack t;
    // Sine and cosine of 45 degrees, the half angle that a quaternion stores for a turn of 90.
    const float s = std::sqrt(0.5f);
    t.rotKeys = {{0, {0, 0, 0, 1}}, {100, {0, s, 0, s}}}; // 0 to 90 degrees about y
    t.scaleKeys = {{0, {2, 2, 2}}};
    t.posKeys = {{0, {0, 0, 5}}};
    t.Prepare(false);
    D3DXMATRIX m;
    t.Sample(100, 0, &m);
    D3DXVECTOR3 v(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &v, &m);
    // scaled to 2, turned a quarter about y (x -> -z), then moved +5 z
    EXPECT_NEAR(out.x, 0, 1e-4f);
    // The turned point has z = -2, and -2 + 5 = 3. The order matters: moving before turning would
    // give -2, and scaling last would give 8.
    EXPECT_NEAR(out.z, 3, 1e-4f);
}

TEST(AnimTrack, ResamplingMakesOneKeyPerTick)
{
    SAnimTrack t;
    t.posKeys = {{10, {0, 0, 0}}, {20, {10, 0, 0}}};
    t.Prepare(true);
    // Both ends count: times 10 to 20 make 11 keys, and key 3 falls on time 13 with x = 3.
    ASSERT_EQ(t.posKeys.size(), 11u);
    EXPECT_EQ(t.byFlags & 3, 3);
    EXPECT_EQ(t.posKeys[3].dwTime, 13u);
    EXPECT_NEAR(t.posKeys[3].v.x, 3, 1e-5f);
    // A huge span from a file keeps its keys rather than exhausting memory.
    SAnimTrack huge;
    // One key per tick would need over four billion keys here. The two keys stay, no lookup table
    // is built, and Sample must still interpolate between them.
    huge.posKeys = {{0, {0, 0, 0}}, {0xFFFFFFF0u, {1, 0, 0}}};
    huge.Prepare(true);
    EXPECT_EQ(huge.posKeys.size(), 2u);
    EXPECT_TRUE(huge.posLookup.empty());
    D3DXMATRIX m;
    huge.Sample(1e9f, 0, &m);
    EXPECT_NEAR(m._41, 1e9f / float(0xFFFFFFF0u), 1e-3f);
}

TEST(AnimTrack, BlendReachesTheNewPoseAndStops)
{
    SAnimTrack t;
    t.posKeys = {{0, {10, 0, 0}}};
    t.Prepare(false);
    // The blend starts from the last position, so it is set to the origin before BeginBlend to
    // make the start known.
    t.vLastPos = D3DXVECTOR3(0, 0, 0);
    t.BeginBlend(300);
    D3DXMATRIX m;
    // The second argument is elapsed time and adds up over the calls: 150 of 300 gives half of 10,
    // then 250 gives 8.33, then 300 ends the blend.
    t.Sample(0, 150, &m);
    EXPECT_NEAR(m._41, 5, 1e-4f);
    t.Sample(0, 100, &m);
    EXPECT_NEAR(m._41, 250.0f / 300 * 10, 1e-3f);
    t.Sample(0, 50, &m);
    EXPECT_FLOAT_EQ(m._41, 10);
    EXPECT_EQ(t.fBlendDuration, 0);
    t.Sample(0, 50, &m);
    EXPECT_FLOAT_EQ(m._41, 10);
}

// A grid of 4 columns and 2 rows with 100 ms per cell. Cell n has the offset u = (n % 4) / 4 and v
// = (n / 4) / 2, so cell 5 lies at (0.25, 0.5).
SObjTexSlot CellSlot(DWORD dwFlags)
{
    SObjTexSlot s = {};
    s.byUvAnim = 2;
    s.fA = 4;
    s.fB = 2;
    s.byLastCell = 5;
    s.byLoopCell = 1;
    s.dwE = 100;
    s.dwDrawFlags = dwFlags;
    return s;
}

TEST(UvAnim, CellsStopOnTheLastCellOrLoop)
{
    // Each update of 100 ms moves one cell (the clock starts at 0).
    SObjTexSlot s = CellSlot(0);
    const float kU[] = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f};
    const float kV[] = {0, 0, 0, 0.5f, 0.5f};
    for (int i = 0; i < 5; ++i) {
        UpdateUVSlot(s, 100);
        EXPECT_FLOAT_EQ(s.matUv._31, kU[i]) << i;
        EXPECT_FLOAT_EQ(s.matUv._32, kV[i]) << i;
    }
    UpdateUVSlot(s, 50); // clock 100 -> 50, nothing moves
    EXPECT_FLOAT_EQ(s.matUv._31, 0.25f);
    UpdateUVSlot(s, 50);
    UpdateUVSlot(s, 100); // cell 6 is past the last: stays on 5, finished
    EXPECT_EQ(s.byUvAnim, 4);
    EXPECT_FLOAT_EQ(s.matUv._31, 0.25f);
    EXPECT_FLOAT_EQ(s.matUv._32, 0.5f);

    SObjTexSlot loop = CellSlot(OBJ_DRAW_CELL_LOOP);
    // Five updates reach cell 5 and the sixth goes back to byLoopCell, not to cell 0. The slot
    // stays kind 2 because it never finishes.
    for (int i = 0; i < 6; ++i)
        UpdateUVSlot(loop, 100);
    EXPECT_EQ(loop.byUvAnim, 2);
    EXPECT_FLOAT_EQ(loop.matUv._31, 0.25f); // first cell 1
    EXPECT_FLOAT_EQ(loop.matUv._32, 0.0f);

    SObjTexSlot none = CellSlot(0);
    none.fB = 0.5f; // no whole rows
    UpdateUVSlot(none, 100);
    EXPECT_FLOAT_EQ(none.matUv._31, 0.0f);
}

// Slots come from model files: clocks, grids and offsets that no picture
// would use must still give defined coordinates.
TEST(UvAnim, OutOfRangeFileValuesStayDefined)
{
    const float kNaN = std::nanf(""), kInf = INFINITY;
    struct Case {
        const char* name;
        BYTE byKind;
        DWORD dwClock;
        float fA, fB, fU, fV, dt;
        DWORD dwClockAfter;  // the clock keeps to a tick, the last one at most
        float fUAfter, fVAfter;
    };
    // Kinds 1 and 3 count the clock up and stop at the largest value instead of wrapping to 0.
    // Kind 2 counts down and reloads 100 from dwE when it moves. A starting offset that names no
    // cell ends on the last one, (0.25, 0.5).
    const Case cases[] = {
        {"scroll clock at the end", 1, 0xFFFFFFF0u, 0, 0, 0, 0, 16, 0xFFFFFFFFu, 0, 0},
        {"wave clock at the end", 3, 0xFFFFFFF0u, 0, 0, 0, 0, 16, 0xFFFFFFFFu, 0, 0},
        {"scroll clock not a number", 1, 5, 0, 0, 0, 0, kNaN, 0, 0, 0},
        {"cells step unbounded", 2, 7, 4, 2, 0, 0, kInf, 100, 0.25f, 0},
        {"cells columns not a number", 2, 0, kNaN, 2, 0, 0, 16, 100, 0, 0},
        {"cells columns beyond int", 2, 0, 3e9f, 2, 0, 0, 16, 100, 0, 0},
        {"cells rows infinite", 2, 0, 4, kInf, 0, 0, 16, 100, 0, 0},
        {"cells offset not a number", 2, 0, 4, 2, kNaN, 0, 16, 100, 0.25f, 0.5f},
        {"cells offset far out", 2, 0, 4, 2, 0, 3e9f, 16, 100, 0.25f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SObjTexSlot s = CellSlot(0);
        s.byUvAnim = c.byKind;
        s.dwClock = c.dwClock;
        s.fA = c.fA;
        s.fB = c.fB;
        s.matUv._31 = c.fU;
        s.matUv._32 = c.fV;
        UpdateUVSlot(s, c.dt);
        EXPECT_EQ(s.dwClock, c.dwClockAfter);
        if (c.byKind == 2) {
            EXPECT_FLOAT_EQ(s.matUv._31, c.fUAfter);
            EXPECT_FLOAT_EQ(s.matUv._32, c.fVAfter);
        } else {
            // The expected offsets in the table are not compared for these kinds; only finite
            // results are required.
            EXPECT_TRUE(std::isfinite(s.matUv._31) && std::isfinite(s.matUv._32));
        }
    }
}

TEST(UvAnim, ScrollAndWave)
{
    SObjTexSlot s = {};
    s.byUvAnim = 1;
    // Five steps of 0.3 make 1.5, of which the fraction 0.5 remains; five of -0.05 make -0.25,
    // which keeps its sign.
    s.fA = 0.3f;
    s.fB = -0.05f;
    UpdateUVSlot(s, 50.7f); // clock 50, s = 5
    EXPECT_EQ(s.dwClock, 50u);
    EXPECT_NEAR(s.matUv._31, 0.5f, 1e-5f);
    EXPECT_NEAR(s.matUv._32, -0.25f, 1e-5f);

    SObjTexSlot w = {};
    w.byUvAnim = 3;
    w.fB = 0.05f;
    w.dwE = 512;
    UpdateUVSlot(w, 50); // f = 0.25
    EXPECT_NEAR(w.matUv._32, std::sin(0.25f * D3DX_PI) * 2, 1e-5f);
    EXPECT_NEAR(w.mtrl.Diffuse.a, std::sin(0.25f * D3DX_PI), 1e-5f);
    UpdateUVSlot(w, 100); // f = 0.75: |sin| - (1 - |sin|) / 2
    const float sn = std::sin(0.75f * D3DX_PI);
    // The sine is 0.707 at both f = 0.25 and f = 0.75, yet alpha is 0.707 at the first and about
    // 0.561 here, so the two halves of the wave fade differently.
    EXPECT_NEAR(w.mtrl.Diffuse.a, sn - (1 - sn) * 0.5f, 1e-5f);
}

TEST(ModelUpdate, FramesCombineWithTheirParents)
{
    CObjFile m;
    auto pChild = std::make_unique<SObjFrame>();
    D3DXMatrixTranslation(&pChild->matLocal, 0, 1, 0);
    auto pAnimated = std::make_unique<SObjFrame>();
    pAnimated->track.posKeys = {{0, {0, 0, 0}}, {100, {4, 0, 0}}};
    const float s = std::sqrt(0.5f);
    pAnimated->track.rotKeys = {{0, {0, s, 0, s}}};
    pAnimated->track.Prepare(false);
    // Plain pointers are taken before the owners are moved into the tree; moving a unique_ptr
    // leaves the frame at its address.
    SObjFrame* pA = pAnimated.get();
    SObjFrame* pC = pChild.get();
    pAnimated->children.push_back(std::move(pChild));
    m.m_Root.children.push_back(std::move(pAnimated));
    // The frame delta comes from a global timer and is not an argument of Update, so it is fixed
    // before the call.
    g_FrameTimer.m_fFrameDelta = 16;

    D3DXMATRIX parent;
    D3DXMatrixTranslation(&parent, 0, 0, 10);
    m.Update(&parent, 50);
    EXPECT_NEAR(pA->matCombined._41, 2, 1e-5f);
    EXPECT_NEAR(pA->matCombined._43, 10, 1e-5f);
    EXPECT_NEAR(pC->matCombined._42, 1, 1e-5f);
    EXPECT_NEAR(pC->matCombined._41, 2, 1e-5f);
    D3DXMATRIX check;
    D3DXMatrixMultiply(&check, &pC->matCombined, &pC->matInverse);
    EXPECT_NEAR(check._11, 1, 1e-5f);
    // The child's combined x is 2, so an inverse that ignored the translation would leave 2 here.
    EXPECT_NEAR(check._41, 0, 1e-5f);
    // A quarter turn about y points +z along +x: facing 90.
    EXPECT_NEAR(pA->fFacing, 90, 1e-3f);
    EXPECT_NEAR(pC->fFacing, 90, 1e-3f);
    // The chain holds the animated rotation for the child too.
    EXPECT_NEAR(pC->matRotChain._13, -1, 1e-5f);

    // A copy, because the next Update overwrites matCombined.
    const D3DXMATRIX before = pA->matCombined;
    m.Update(&parent, 100);
    EXPECT_FLOAT_EQ(pA->matPrevious._41, before._41);
    EXPECT_NEAR(pA->matCombined._41, 4, 1e-5f);

    // The light update of one subtree leaves the previous matrix alone.
    m.UpdateFrame(pA, &parent, 0);
    // Time 0 puts x back at 0, while the previous x is still 2 from the first Update, not the 4 of
    // the second.
    EXPECT_NEAR(pA->matCombined._41, 0, 1e-5f);
    EXPECT_FLOAT_EQ(pA->matPrevious._41, before._41);
}

} // namespace
