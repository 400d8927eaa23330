// Balloons and talk markers on a stepped game clock; the portrait display
// order; the place-name banner's stages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/frame_timer.h"
#include "field/emotion.h"
#include "field/field_record.h"
#include "field/place_name.h"
#include "field/portrait.h"

namespace {

// Works on the global g_Emotion and g_FrameTimer, so each test starts from a reset object at time
// 1000 and puts the clock back afterwards. Clearing the hooks keeps a function set by one test
// from being called in the next.
class EmotionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTime = g_FrameTimer.m_dwGameTime;
        g_FrameTimer.m_dwGameTime = 1000;
        g_Emotion.Reset();
    }
    void TearDown() override
    {
        g_Emotion.Reset();
        g_EmotionHooks = {};
        g_FrameTimer.m_dwGameTime = m_savedTime;
    }
    // Runs the clock in 1 ms frames up to t (relative to 1000).
    void RunTo(DWORD t)
    {
        // The target is absolute: RunTo(300) followed by RunTo(2000) draws 1700 more frames, and a
        // time already passed draws none. The clock moves before Draw, so each frame sees 1 ms
        // gone by.
        while (g_FrameTimer.m_dwGameTime < 1000 + t) {
            ++g_FrameTimer.m_dwGameTime;
            g_Emotion.Draw();
        }
    }
    DWORD m_savedTime = 0;
};

TEST_F(EmotionTest, ConstructedFreeSoNothingIsDrawnOverActorZero)
{
    // A separate object that Reset never touched, so the values come from construction alone. The
    // actor and target must be -1, because 0 is an actor number of its own.
    const CEmotion fresh;
    for (const SEmotion& e : fresh.m_Items)
        EXPECT_EQ(e.m_byState, EMOTION_FREE);
    EXPECT_EQ(fresh.m_nMarkerActor, -1);
    EXPECT_EQ(fresh.m_nMarkerTarget, -1);
}

TEST_F(EmotionTest, BalloonFadesInPlaysTwiceAndFadesOut)
{
    const int n = g_Emotion.Add(5, 0.0f, 1.0f, 10, 13, 150, 2);
    ASSERT_EQ(n, 0);
    SEmotion& e = g_Emotion.m_Items[n];
    // Cells 10 to 13 are four cells of 150 ms each.
    EXPECT_EQ(e.m_dwCycleTime, 600u);
    struct Row {
        DWORD t;
        BYTE state;
        int alpha;
        BYTE loops;
    };
    // Alpha moves by 1 per ms, so opening and closing take 255 ms each. Passes of 600 ms end at
    // 855 and 1455. The second is the last, closing starts there, and 1455 + 255 gives 1710, when
    // the slot is free but still keeps its loop count.
    const Row rows[] = {
        {100, EMOTION_OPENING, 100, 0}, {254, EMOTION_OPENING, 254, 0}, {255, EMOTION_SHOWING, 255, 0},
        {854, EMOTION_SHOWING, 255, 0}, {855, EMOTION_SHOWING, 255, 1}, {1454, EMOTION_SHOWING, 255, 1},
        {1455, EMOTION_CLOSING, 255, 2}, {1555, EMOTION_CLOSING, 155, 2}, {1709, EMOTION_CLOSING, 1, 2},
        {1710, EMOTION_FREE, 0, 2},
    };
    for (const Row& r : rows) {
        RunTo(r.t);
        EXPECT_EQ(e.m_byState, r.state) << "t " << r.t;
        EXPECT_EQ(e.m_nAlpha, r.alpha) << "t " << r.t;
        EXPECT_EQ(e.m_byLoops, r.loops) << "t " << r.t;
    }
    // The cells of one pass, 150 ms each.
    SEmotion probe = {};
    probe.m_byFirst = 10;
    probe.m_byLast = 13;
    probe.m_dwCycleTime = 600;
    probe.m_byState = EMOTION_SHOWING;
    const struct {
        DWORD elapsed;
        int cell;
    } cells[] = {{0, 10}, {149, 10}, {150, 11}, {300, 12}, {450, 13}, {599, 13}, {600, 13}};
    for (const auto& c : cells) {
        // With the clock at 0, the second argument of Step is the elapsed time itself, and setting
        // it again keeps the rows independent. The cell is 10 + elapsed / 150, held at the last
        // one: 600 would give 14 but yields 13.
        probe.m_dwClock = 0;
        EXPECT_EQ(CEmotion::Step(probe, c.elapsed), c.cell) << c.elapsed;
    }
}

TEST_F(EmotionTest, EndlessBalloonRunsUntilClosed)
{
    const int a = g_Emotion.Add(1, 0, 0, 0, 1, 100, 0);
    const int b = g_Emotion.Add(2, 0, 0, 0, 1, 100, 0);
    RunTo(20000);
    EXPECT_EQ(g_Emotion.m_Items[a].m_byState, EMOTION_SHOWING);
    // A loop count of 0 in Add means no end. Two cells of 100 ms make a pass of 200, and the
    // passes start at 255, so about 98 are done by 20000, which still fits a byte.
    EXPECT_GT(g_Emotion.m_Items[a].m_byLoops, 90);
    // Close takes the actor number, not the slot: actor 1 sits in slot 0 here. With -1, as below,
    // it closes every balloon.
    g_Emotion.Close(1);
    EXPECT_EQ(g_Emotion.m_Items[a].m_byState, EMOTION_CLOSING);
    EXPECT_EQ(g_Emotion.m_Items[b].m_byState, EMOTION_SHOWING);
    g_Emotion.Close(-1);
    // Both were closed at 20000, so the fade of 255 ms ends exactly here.
    RunTo(20255);
    EXPECT_EQ(g_Emotion.m_Items[a].m_byState, EMOTION_FREE);
    EXPECT_EQ(g_Emotion.m_Items[b].m_byState, EMOTION_FREE);
}

TEST_F(EmotionTest, AllBalloonsBusyRefusesWithoutTakingAMarker)
{
    for (int i = 0; i < EMOTION_BALLOONS; ++i)
        ASSERT_EQ(g_Emotion.Add(static_cast<WORD>(i), 0, 0, 0, 0, 100, 0), i);
    EXPECT_EQ(g_Emotion.Add(0, 0, 0, 0, 0, 100, 0), -1);
    // The two items behind the balloons are kept for the markers, so a full set of balloons must
    // not spill over into them.
    EXPECT_EQ(g_Emotion.m_Items[EMOTION_BALLOONS].m_byState, EMOTION_FREE);
    EXPECT_EQ(g_Emotion.m_Items[EMOTION_BALLOONS + 1].m_byState, EMOTION_FREE);
}

TEST_F(EmotionTest, HiddenBalloonKeepsItsTiming)
{
    const int a = g_Emotion.Add(3, 0, 0, 10, 13, 150, 0);
    const int b = g_Emotion.Add(4, 0, 0, 10, 13, 150, 0);
    RunTo(300);
    g_Emotion.Hide(3);
    g_Emotion.Hide(-1);  // does nothing
    EXPECT_EQ(g_Emotion.m_Items[a].m_byHidden, 1);
    EXPECT_EQ(g_Emotion.m_Items[b].m_byHidden, 0);
    RunTo(2000);
    g_Emotion.Show(3);
    EXPECT_EQ(g_Emotion.m_Items[a].m_byHidden, 0);
    // The balloon of actor 4 was added in the same millisecond and never hidden, so equal clocks
    // and loop counts show that hiding stops neither the clock nor the passes.
    EXPECT_EQ(g_Emotion.m_Items[a].m_dwClock, g_Emotion.m_Items[b].m_dwClock);
    EXPECT_EQ(g_Emotion.m_Items[a].m_byLoops, g_Emotion.m_Items[b].m_byLoops);
}

// Knows only point 5 and reports failure for others. Positions are in thousandths, so this one is
// (1, 2, -3).
bool PointMarker(int nPoint, INT (&an)[3])
{
    if (nPoint != 5)
        return false;
    an[0] = 1000;
    an[1] = 2000;
    an[2] = -3000;
    return true;
}

TEST_F(EmotionTest, MarkersFollowTheirTargetsAndDoNotRestart)
{
    g_EmotionHooks.pfnGetPointMarker = PointMarker;
    float* p = FieldRecord().m_FieldChr[3].m_vPos;
    // The record is global and the fixture doesn't restore it, so the test puts the position back
    // at its end. It uses only EXPECT checks, which don't return early, so that code is always
    // reached.
    const float saved[3] = {p[0], p[1], p[2]};
    p[0] = 1;
    p[1] = 2;
    p[2] = 3;
    SEmotion& m0 = g_Emotion.m_Items[EMOTION_BALLOONS];
    SEmotion& m1 = g_Emotion.m_Items[EMOTION_BALLOONS + 1];
    g_Emotion.SetMarker(3, 3, 58, 59, 200);
    EXPECT_EQ(m0.m_dwCycleTime, 400u);
    const DWORD dwStart = m0.m_dwClock;
    RunTo(100);
    g_Emotion.SetMarker(3, 3, 58, 59, 200);  // every frame: no restart
    EXPECT_EQ(m0.m_dwClock, dwStart);
    EXPECT_EQ(m0.m_nAlpha, 100);
    const D3DXVECTOR3 a = g_Emotion.Position(EMOTION_BALLOONS);
    EXPECT_FLOAT_EQ(a.x, 1.0f);
    // The actor stands at y = 2 and the marker is placed 2.1 above.
    EXPECT_FLOAT_EQ(a.y, 4.1f);
    EXPECT_FLOAT_EQ(a.z, 3.0f);
    // A point target: its marker position in thousandths, raised 0.5.
    g_Emotion.SetMarker(3, EMOTION_POINT_TARGET + 5, 60, 61, 200);
    EXPECT_EQ(m0.m_dwClock, dwStart + 100) << "new cells restart marker 0";
    EXPECT_EQ(m0.m_byFirst, 60);
    EXPECT_EQ(m1.m_byState, EMOTION_OPENING);
    const D3DXVECTOR3 b = g_Emotion.Position(EMOTION_BALLOONS + 1);
    EXPECT_FLOAT_EQ(b.x, 1.0f);
    EXPECT_FLOAT_EQ(b.y, 2.5f);
    EXPECT_FLOAT_EQ(b.z, -3.0f);
    // Closing: the target is forgotten only once the marker is free.
    g_Emotion.SetMarker(-1, -1, 0, 0, 0);
    EXPECT_EQ(m0.m_byState, EMOTION_CLOSING);
    // While the marker fades out it still needs a position to be drawn at, so the actor is kept
    // through the closing.
    EXPECT_EQ(g_Emotion.m_nMarkerActor, 3);
    RunTo(2000);
    // The 255 ms fade is long over, but the numbers are cleared by this call, not by the drawing.
    g_Emotion.SetMarker(-1, -1, 0, 0, 0);
    EXPECT_EQ(g_Emotion.m_nMarkerActor, -1);
    EXPECT_EQ(g_Emotion.m_nMarkerTarget, -1);
    p[0] = saved[0];
    p[1] = saved[1];
    p[2] = saved[2];
}

// The portraits and their display order are globals, so they are reset both before and after each
// test.
class PortraitTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPortraits(); }
    void TearDown() override { ResetPortraits(); }
    // Archive 99 does not exist: the portrait opens without its picture.
    static bool Open(int nSlot, const char* pszName = "face")
    {
        // Returns false even though the slot is opened, because the picture is missing. The tests
        // therefore judge the result by Order() and mostly ignore this value.
        return OpenPortrait(nSlot, -64, -64, 64, 64, 320, 240, 128, 128, 0, 0, 128, 128, 0xFFFFFFFF, 99, 26,
                            pszName);
    }
    // One character per display position, front first: the digit of the portrait, or a dot for an
    // empty place. It relies on ids of a single digit.
    static std::string Order()
    {
        std::string s;
        for (CPortrait* p : g_pPortraitOrder)
            s += p ? static_cast<char>('0' + p->m_byId) : '.';
        return s;
    }
};

TEST_F(PortraitTest, DisplayOrderOpenRaiseAndClose)
{
    EXPECT_FALSE(Open(0)) << "no picture";
    Open(1);
    Open(2);
    EXPECT_EQ(Order(), "210.......");
    EXPECT_EQ(g_Portraits[1].m_Sprite.m_nX, 320);
    // Reopening an open slot replaces it and brings it to the front.
    Open(0);
    EXPECT_EQ(Order(), "021.......");
    // Kind 4 raises without moving; kinds 5 and 6 and unknown ids do nothing.
    MovePortrait(1, 4, 0, 0, 0);
    EXPECT_EQ(Order(), "102.......");
    EXPECT_EQ(g_Portraits[1].m_Sprite.m_nX, 320);
    MovePortrait(2, 5, 0, 0, 0);
    MovePortrait(7, 4, 0, 0, 0);
    EXPECT_EQ(Order(), "102.......");
    // A timed move.
    MovePortrait(2, 0, 100000, 50000, 500);
    // The second argument names the kind of move and 255 stands for any kind. A slot of -1 asks
    // about all portraits.
    EXPECT_TRUE(IsPortraitMoving(2, 0));
    EXPECT_TRUE(IsPortraitMoving(-1, 255));
    EXPECT_FALSE(IsPortraitMoving(1, 0));
    // One step as long as the whole move is enough to finish it.
    UpdatePortraits(500);
    EXPECT_FALSE(IsPortraitMoving(-1, 255));
    ClosePortrait(0);
    EXPECT_EQ(Order(), "12........");
    EXPECT_EQ(FindPortrait(0, nullptr), nullptr);
    int nPos = -1;
    EXPECT_EQ(FindPortrait(2, &nPos), &g_Portraits[2]);
    // The position is the place in the display order, not the slot: portrait 2 stands second,
    // behind portrait 1. The call above shows that a null pointer is accepted when the position
    // isn't wanted.
    EXPECT_EQ(nPos, 1);
    ClosePortrait(-1);
    EXPECT_EQ(Order(), "..........");
}

TEST_F(PortraitTest, RefusedSlotsAndNames)
{
    EXPECT_FALSE(Open(10));
    EXPECT_FALSE(Open(-1));
    const std::string tooLong(PORTRAIT_NAME_SIZE, 'x');
    EXPECT_FALSE(Open(3, tooLong.c_str()));
    // Open returns false for want of a picture too, so only the empty order proves that these
    // calls were refused.
    EXPECT_EQ(Order(), "..........");
    // The size includes the terminating zero, so the longest name is one character shorter.
    const std::string longest(PORTRAIT_NAME_SIZE - 1, 'y');
    Open(3, longest.c_str());
    EXPECT_EQ(Order(), "3.........");
    EXPECT_EQ(std::string(g_Portraits[3].m_szName), longest);
    // Closing resets every member, the sprite's animation state too.
    MovePortrait(3, 1, 2000, 2000, 100);
    ClosePortrait(3);
    EXPECT_EQ(g_Portraits[3].m_szName[0], 0);
    EXPECT_FALSE(g_Portraits[3].IsAnimating(255));
    EXPECT_FALSE(g_Portraits[3].IsVisible());
}

TEST(PlaceNameTest, StagesRunOnTheirTimeline)
{
    CPlaceName pn;
    const std::string tooLong(PLACE_NAME_SIZE, 'x');
    EXPECT_FALSE(pn.Open(320, 100, tooLong.c_str(), 0, 0));
    EXPECT_FALSE(pn.Open(320, 100, "", 3, 0));
    ASSERT_TRUE(pn.Open(320, 100, "", 1, 0));  // no picture to load
    EXPECT_EQ(pn.m_byStage, 1);
    // The parts are set off from the given (320, 100): the name by -40 in x, the second line by
    // +40 and +30, the band by +16 in y.
    EXPECT_EQ(pn.m_Name.m_Sprite.m_nX, 280);
    EXPECT_EQ(pn.m_Sub.m_Sprite.m_nX, 360);
    EXPECT_EQ(pn.m_Sub.m_Sprite.m_nY, 130);
    EXPECT_EQ(pn.m_Band.m_Sprite.m_nY, 116);
    EXPECT_FLOAT_EQ(pn.m_Name.m_Sprite.m_fV0, 80.0f / 256.0f);
    EXPECT_FLOAT_EQ(pn.m_Sub.m_Sprite.m_fV0, 128.0f / 256.0f);
    // White with an alpha of 0, so the name is invisible at first.
    EXPECT_EQ(pn.m_Name.m_Sprite.m_dwDiffuse, 0x00FFFFFFu);

    // When each event happens, in 10 ms updates.
    int tNameIn = -1, tSubIn = -1, tNameOut = -1, tSubOut = -1, tClosed = -1;
    // One update may pass several stages, so each check asks whether a stage was crossed, not
    // whether it was reached exactly. Closing goes back to stage 0, which no crossing check can
    // catch, so it is tested by itself. The limit of 5000 ends the loop if the banner never
    // closes.
    for (int t = 10; t <= 5000 && tClosed < 0; t += 10) {
        const BYTE before = pn.m_byStage;
        pn.Update(10);
        if (before <= 2 && pn.m_byStage > 2)
            tNameIn = t;
        if (before <= 4 && pn.m_byStage > 4)
            tSubIn = t;
        if (before <= 5 && pn.m_byStage > 5)
            tNameOut = t;
        if (before <= 6 && pn.m_byStage > 6)
            tSubOut = t;
        if (pn.m_byStage == 0)
            tClosed = t;
    }
    EXPECT_EQ(tNameIn, 10) << "the first update";
    EXPECT_EQ(tSubIn, 500);
    EXPECT_EQ(tNameOut, 2500);
    EXPECT_EQ(tSubOut, 3000);
    EXPECT_GE(tClosed, 4000);
    EXPECT_LE(tClosed, 4010);
}

TEST(PlaceNameTest, NameSlidesInFullyOpaque)
{
    CPlaceName pn;
    ASSERT_TRUE(pn.Open(320, 100, "", 0, 200));
    pn.Update(100);
    EXPECT_EQ(pn.m_byStage, 2) << "still waiting out the delay";
    pn.Update(100);
    // The 200 ms delay is used up now, and the same update goes through stage 3 to stage 4.
    EXPECT_EQ(pn.m_byStage, 4);
    pn.Update(1500);
    EXPECT_EQ(pn.m_Name.m_Sprite.m_nX, 320);
    EXPECT_EQ(pn.m_Name.m_Sprite.m_dwDiffuse, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(pn.m_Name.m_Sprite.m_fScaleX, 1.0f);
}

} // namespace
