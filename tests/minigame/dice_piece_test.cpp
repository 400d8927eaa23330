// The pieces under test: the counters as one table, floating numbers
// started 500 ms apart with a fourth lost, pattern ranges, motion lists and
// their commands, fades, icons, steering, turns and placing on a square.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dice_fixture.h"
#include "minigame/action/dice_modal.h"

namespace {

class DicePiece : public DiceTest {
protected:
    // The frame time the pieces' per-frame steps read.
    static void Frame(float fMs) { g_FrameTimer.m_fFrameDelta = fMs; }
    static SBoardPiece& P(int n = 0) { return g_BoardPiece[n]; }
    // The piece's number comes from its distance to the start of g_BoardPiece, so p must be an
    // element of that array and not a local copy.
    static void Decode(SBoardPiece& p, const testkit::MotionScript& m)
    {
        const std::vector<uint8_t> b = m.Bytes();
        MiniGame07_DecodeMotion(static_cast<int>(&p - g_BoardPiece), b.data(), static_cast<DWORD>(b.size()));
    }
};

}  // namespace

TEST_F(DicePiece, CountersClampAtTheirLimits)
{
    // These values index both pCounter and change below, so the three lists must keep the same
    // order.
    enum { HP, CP, MONEY, DICE };
    struct Case {
        int nCounter, nFrom, nAmount, nTo;
    };
    // Each counter is driven past its limits or exactly onto them: HP stops at m_nMaxHp, here 16,
    // CP at 200, money at 9999 and dice at 30, and none falls below 0. 9990 + 9 lands on the money
    // limit without being cut.
    for (const Case& c : {Case{HP, 3, -3, 0}, Case{HP, 3, -2, 1}, Case{HP, 3, -5, 0}, Case{HP, 5, 100, 16},
                          Case{HP, 15, 4, 16}, Case{CP, 190, 20, 200}, Case{CP, 5, -10, 0}, Case{MONEY, 9990, 9, 9999},
                          Case{MONEY, 50, -60, 0}, Case{DICE, 29, 5, 30}, Case{DICE, 1, -3, 0}}) {
        SBoardPiece& p = P();
        p.m_nMaxHp = 16;
        int* pCounter[] = {&p.m_nHp, &p.m_nCp, &p.m_nMoney, &p.m_nDice};
        *pCounter[c.nCounter] = c.nFrom;
        void (*change[])(int, int, bool) = {MiniGame07_ChangeHp, MiniGame07_ChangeCp, MiniGame07_ChangeMoney,
                                            MiniGame07_ChangeDice};
        change[c.nCounter](0, c.nAmount, false);
        EXPECT_EQ(*pCounter[c.nCounter], c.nTo) << c.nCounter << ": " << c.nFrom << " + " << c.nAmount;
    }
}

TEST_F(DicePiece, ShownChangesStartHalfASecondApartAndAFourthIsLost)
{
    SBoardPiece& p = P();
    p.m_fX = 300.0f;
    p.m_fZ = 200.0f;
    p.m_nMaxHp = 16;
    p.m_nHp = 12;
    // A number's x is the piece's x less the scroll, 300 - 100 = 200; its y is the piece's z.
    g_BoardCamera.m_fScrollX = 100.0f;
    std::vector<DWORD> starts;
    MiniGame07_ChangeHp(0, -2, true);
    starts.push_back(g_FrameTimer.m_dwGameTime);
    EXPECT_EQ(p.m_nHp, 10);
    MiniGame07_ChangeCp(0, 12, true);
    starts.push_back(g_FrameTimer.m_dwGameTime);
    MiniGame07_ChangeHp(0, PIECE_HP_FULL, true);
    starts.push_back(g_FrameTimer.m_dwGameTime);
    for (int i = 1; i < 3; ++i) {
        // The change calls themselves wait, so the game time read after each one tells when its
        // number started. The 20 ms of slack allow for the wait ending on a whole frame.
        EXPECT_GE(starts[i] - starts[i - 1], 500u);
        EXPECT_LT(starts[i] - starts[i - 1], 520u);
    }
    struct Slot {
        int nKind, nValue;
    };
    // Filling HP up shows the maximum, 16, and not the 6 points actually gained from 10.
    const Slot slots[] = {{NUMBER_HP, -2}, {NUMBER_CP, 12}, {NUMBER_HP, 16}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.m_Number[i].m_nKind, slots[i].nKind) << i;
        EXPECT_EQ(p.m_Number[i].m_nValue, slots[i].nValue) << i;
        EXPECT_EQ(p.m_Number[i].m_fX, 200.0f) << i;
        EXPECT_EQ(p.m_Number[i].m_fY, 200.0f) << i;
    }
    EXPECT_EQ(p.m_nHp, 16);
    // With every slot still showing a number, the next one is lost.
    for (SBoardNumber& s : p.m_Number)
        s.m_fOffset = -60.0f;
    MiniGame07_ChangeMoney(0, 5, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.m_Number[i].m_nKind, slots[i].nKind) << i;
    // Losing the number costs just the display; the money itself is still added.
    EXPECT_EQ(p.m_nMoney, 5);
    // The slots rise, fade out and go idle.
    ASSERT_TRUE(RunUntil([&] { return p.AreNumbersIdle(); }));
}

TEST_F(DicePiece, ANumberFadesInRisesAndFadesOut)
{
    SBoardNumber s;
    s.Reset();
    s.Start(NUMBER_DICE, 3, 10.0f, 20.0f);
    Frame(10.0f);
    std::vector<std::pair<int, int>> states;  // (state, call) at each change
    // i counts the updates made so far, so at 10 ms each a change at i = 20 happened after 200 ms.
    // The bound of 400 ends the loop should the number never go idle.
    for (int i = 1; i < 400 && s.m_nState != -1; ++i) {
        const int nWas = s.m_nState;
        s.Update(10.0f);
        if (s.m_nState != nWas)
            states.push_back({s.m_nState, i});
    }
    // 200 ms to full, rising until -80 (1000 ms), 200 ms fading out.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0], (std::pair<int, int>{1, 20}));
    // The offset and the fade are summed in floats, so a change may fall one update early or late.
    EXPECT_NEAR(states[1].second, 100, 1);
    EXPECT_NEAR(states[2].second, 120, 1);
    EXPECT_EQ(s.m_bShown, 0);
}

TEST_F(DicePiece, APatternRangePlaysItsPatternsOverItsDuration)
{
    SBoardPiece& p = P();
    p.StartPattern(0, 3, 1.0f, 1);
    EXPECT_EQ(p.m_nPtnDuration, 650);
    Frame(10.0f);
    std::vector<int> seen;
    int nCalls = 0;
    bool bDone = false;
    while (!bDone && nCalls < 100) {
        bDone = p.UpdatePattern();
        ++nCalls;
        // The call that reports the end is left out, and repeats are skipped, so seen holds the
        // order of the patterns and not their lengths.
        if (!bDone && (seen.empty() || seen.back() != p.m_wPtn))
            seen.push_back(p.m_wPtn);
    }
    // 650 ms in steps of 10 ms: the 65th call is the one that reports the end.
    EXPECT_EQ(nCalls, 65);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(p.IsPatternPlaying());
    // Endless ranges start again.
    p.StartPattern(2, 3, 2.0f, 0);
    for (int i = 0; i < 200; ++i)
        EXPECT_FALSE(p.UpdatePattern());
    // A repeat count of 0 asks for an endless range and is kept as -1; in 2000 ms no call may
    // report an end.
    EXPECT_EQ(p.m_nRepeat, -1);
}

TEST_F(DicePiece, TheWalkCycleTurnsEightFramesOfAHundredMilliseconds)
{
    SBoardPiece& p = P();
    Frame(10.0f);
    std::vector<int> frames;
    for (int i = 0; i < 85; ++i) {
        p.UpdateCycle();
        frames.push_back(p.m_wPtn);
    }
    // frames[i] is the pattern after i + 1 calls, so frames[9] is the state at 100 ms, where the
    // second frame begins, and frames[79] the state at 800 ms, where the cycle wraps to 0.
    EXPECT_EQ(frames[8], 0);
    EXPECT_EQ(frames[9], 1);
    EXPECT_EQ(frames[78], 7);
    EXPECT_EQ(frames[79], 0);
}

TEST_F(DicePiece, AnEntryShowsItsPatternForItsWaitWhateverTheFrameRate)
{
    SBoardPiece& p = P();
    Decode(p, testkit::MotionScript().Pattern(5, 100).Pattern(6, 100));
    // 10 ms divides the 100 ms waits evenly. Three frames of 33.333332 ms come out a hair under
    // 100, which is why the lower bound below allows 0.01.
    for (const float fMs : {10.0f, 33.333332f}) {
        p.PlayMotion(4, 1);
        Frame(fMs);
        float t = 0.0f;
        std::vector<std::pair<int, float>> shown;  // pattern, and the time it first showed
        bool bEnded = false;
        for (int i = 0; i < 200 && !bEnded; ++i) {
            t += fMs;
            // CharAnimation advances the list and tells whether it has ended; ConvertAnime then
            // brings the current entry onto the piece, so m_wPtn is read after both.
            bEnded = CharAnimation(&p);
            if (!bEnded)
                ConvertAnime(&p);
            if (!bEnded && (shown.empty() || shown.back().first != p.m_wPtn))
                shown.push_back({p.m_wPtn, t});
        }
        ASSERT_TRUE(bEnded) << fMs;
        ASSERT_EQ(shown.size(), 2u) << fMs;
        EXPECT_EQ(shown[0].first, 5) << fMs;
        EXPECT_EQ(shown[1].first, 6) << fMs;
        EXPECT_GE(shown[1].second, 100.0f - 0.01f) << fMs;
        // A pattern can change on a frame and not between two, so it may come late by less than
        // one frame, but that lateness must not add up over the list.
        EXPECT_LT(shown[1].second, 100.0f + fMs) << fMs;
        EXPECT_LT(t, 200.0f + 2.0f * fMs) << fMs;
    }
}

TEST_F(DicePiece, LeadingCommandsRunOnTheFirstFrameAndAListOfThemEndsOnTheNext)
{
    SBoardPiece& p = P();
    for (int k = 0; k < PIECE_CHIPS; ++k)
        p.m_awChip[k] = static_cast<WORD>(10 + k);
    // A chip switch to slot 0 first (a command's value never times the
    // list), a switch to slot 9 (none: ignored), a shift of (0, 0).
    Decode(p, testkit::MotionScript().Chip(0).Sound(44).Chip(3).Chip(9).Shift(320, 240, 0).Shift(0, 0, 0).Hit());
    p.PlayMotion(5, 2);
    Frame(33.0f);
    EXPECT_FALSE(CharAnimation(&p));
    ConvertAnime(&p);
    EXPECT_EQ(m_Sounds, std::vector<int>{44});
    // Slot 3 holds 10 + 3 = 13. The later switch to slot 9 must not replace it.
    EXPECT_EQ(p.m_wChipSlot, 13);
    // The shift is stored with its sign turned, and the (0, 0) that follows leaves it standing.
    EXPECT_EQ(p.m_fShiftX, -320.0f);
    EXPECT_EQ(p.m_fShiftZ, -240.0f);
    EXPECT_EQ(p.m_bHit, 1);
    EXPECT_FALSE(CharAnimation(&p)) << "the first of two rounds";
    ConvertAnime(&p);
    // A list of commands alone takes no time, yet each of its two rounds gets a frame of its own;
    // the end is reported on the third call.
    EXPECT_TRUE(CharAnimation(&p));
    EXPECT_EQ(m_Sounds, (std::vector<int>{44, 44}));
}

TEST_F(DicePiece, PlayingAMotionToItsEndReturnsOnceItEnds)
{
    SBoardPiece& p = P();
    p.m_nState = PIECE_ON_BOARD;
    Decode(p, testkit::MotionScript().Pattern(1, 200).Pattern(2, 200).Hit());
    p.PlayMotion(4, 1);
    const DWORD dwStart = g_FrameTimer.m_dwGameTime;
    MiniGame07_PlayMotionToEnd(0);
    // Two waits of 200 ms must pass in game time before the call returns, and the hit after them
    // must have been carried out.
    EXPECT_GE(g_FrameTimer.m_dwGameTime - dwStart, 400u);
    EXPECT_EQ(p.m_bHit, 1);
    EXPECT_FALSE(p.IsPatternPlaying());
    // An endless list would never end: it is not waited for.
    p.PlayMotion(4, 0);
    const DWORD dwEndless = g_FrameTimer.m_dwGameTime;
    MiniGame07_PlayMotionToEnd(0);
    // An unchanged clock shows that the call came back without running a single frame.
    EXPECT_EQ(g_FrameTimer.m_dwGameTime, dwEndless);
}

TEST_F(DicePiece, FadesStepByTheirSpeedAndHideAnInvisiblePiece)
{
    SBoardPiece& p = P();
    Frame(10.0f);
    p.m_fAlpha = 1.0f;
    p.m_nFade = 2;
    int n = 0;
    while (p.m_nFade != 0 && n < 100) {
        p.UpdateFade();
        ++n;
    }
    // At 10 ms a frame the alpha drops by 0.05 a call, so 1.0 takes 20 calls. The fade then clears
    // m_nFade itself and hides the piece.
    EXPECT_EQ(n, 20);
    EXPECT_EQ(p.m_fAlpha, 0.0f);
    EXPECT_EQ(p.m_bHidden, 1);
    p.m_nFade = 1;
    p.UpdateFade();
    // Fading in shows the piece on its first step; otherwise it would stay hidden while its alpha
    // rises.
    EXPECT_EQ(p.m_bHidden, 0);
    // FadeTo steps toward the target and stops on it.
    p.m_fAlpha = 0.5f;
    p.FadeTo(0.52f);
    // A full step would give 0.55, past the target, so it is cut to 0.52. The next call has far to
    // go and takes the whole 0.05, down to 0.47.
    EXPECT_FLOAT_EQ(p.m_fAlpha, 0.52f);
    p.FadeTo(0.0f);
    EXPECT_FLOAT_EQ(p.m_fAlpha, 0.47f);
}

TEST_F(DicePiece, IconPresetsPlayTheirCellsAndFadeOut)
{
    SBoardPiece& p = P();
    Frame(10.0f);
    p.SetIcon(1);
    std::vector<std::pair<int, int>> cells;  // cell, call at which it showed
    int n = 0;
    // The repeat count reaches 0 when the cells are done, but the icon stays shown while it fades,
    // so both have to be waited out.
    while ((p.m_nIconRepeat != 0 || p.m_bIconShown) && n < 500) {
        p.UpdateIcon();
        ++n;
        if (p.m_nIconRepeat != 0 && (cells.empty() || cells.back().first != p.m_nIconCell))
            cells.push_back({p.m_nIconCell, n});
    }
    // Three cells share 1050 ms, 350 each, so the second shows at call 35 and the third at call
    // 70.
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{16, 1}, {17, 35}, {18, 70}}));
    // Once round (1050 ms), then 200 ms of fading.
    EXPECT_NEAR(n, 105 + 20, 1);
    EXPECT_EQ(m_Sounds, std::vector<int>{});
    p.SetIcon(2);
    EXPECT_EQ(m_Sounds, std::vector<int>{39});
    EXPECT_EQ(p.m_nIconFirst, 2);
    EXPECT_EQ(p.m_nIconLast, 7);
    p.SetIcon(11);
    EXPECT_EQ(p.m_nIconRepeat, 0);
}

TEST_F(DicePiece, TheAnimationNumberChoosesTheChip)
{
    SBoardPiece& p = P();
    for (int k = 0; k < PIECE_CHIPS; ++k)
        p.m_awChip[k] = static_cast<WORD>(20 + k);
    p.m_wPtn = 5;
    p.m_fRate = 0.7f;
    p.SetAnimation(4);
    EXPECT_EQ(p.m_wChipSlot, 24);
    EXPECT_EQ(p.m_wPtn, 0);
    // Animation 4 keeps the rate it finds, while animation 2 further down sets it back to 1.
    EXPECT_FLOAT_EQ(p.m_fRate, 0.7f);
    // The chip is changed behind the piece's back: had the second call read the table again, the
    // slot would now be 99.
    p.m_awChip[4] = 99;
    p.SetAnimation(4);
    EXPECT_EQ(p.m_wChipSlot, 24) << "the same number again changes nothing";
    p.SetAnimation(2);
    EXPECT_EQ(p.m_wChipSlot, 22);
    EXPECT_FLOAT_EQ(p.m_fRate, 1.0f);
    p.SetAnimation(7);
    // A number without a chip is ignored, and the animation before it stays.
    EXPECT_EQ(p.m_nAnime, 2);
}

TEST_F(DicePiece, SteeringMovesTowardAPointWithoutPassingIt)
{
    SBoardPiece& p = P();
    Frame(10.0f);
    // Angle 0 points toward smaller z and 90 toward greater x. Straight toward greater z may come
    // out as 180 or -180, hence the fabs.
    EXPECT_FLOAT_EQ(std::fabs(p.AngleTo(0.0f, 100.0f)), 180.0f);
    EXPECT_FLOAT_EQ(p.AngleTo(100.0f, 0.0f), 90.0f);
    EXPECT_FALSE(p.MoveToward(0.0f, 100.0f, 3.0f, 4.5f, true));
    EXPECT_NEAR(p.m_fX, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.m_fZ, 3.0f);
    EXPECT_FLOAT_EQ(std::fabs(p.m_fAngle), 180.0f);
    // A step longer than the way left lands on the point.
    EXPECT_TRUE(p.MoveToward(0.0f, 5.0f, 10.0f, 0.0f, false));
    EXPECT_FLOAT_EQ(p.m_fZ, 5.0f);
    // Angles are brought into 0 to 360 and rounded to the nearest 45, halves upward: -30 becomes
    // 330, which is nearer to 315 than to 360, and 359 rounds to 360, given as 0.
    for (const auto& [fIn, fOut] : std::vector<std::pair<float, float>>{{0, 0}, {22.4f, 0}, {22.5f, 45}, {359, 0}, {-30, 315}, {200, 180}})
        EXPECT_EQ(SnapAngle45(fIn), fOut) << fIn;
}

TEST_F(DicePiece, TurningTakesTheShorterWayAndSettlesOnAStandingFrame)
{
    SBoardPiece& p = P();
    p.m_fAngle = 350.0f;
    MiniGame07_TurnPiece(0, 20.0f, true);
    // 350 and 20 both round to direction 0, so there is no turn to play.
    EXPECT_EQ(p.m_fAngle, 20.0f) << "the same sprite direction: at once";
    std::vector<float> angles;
    m_OnPass = [&] { angles.push_back(p.m_fAngle); };
    // From 20 to 280 it is 100 degrees back through 0 but 260 through 180. The call runs frames
    // until the turn is done, and the hook records the angle on the way.
    MiniGame07_TurnPiece(0, 280.0f, true);
    m_OnPass = nullptr;
    EXPECT_EQ(p.m_fAngle, 280.0f);
    EXPECT_EQ(p.m_fRate, 1.0f);
    EXPECT_EQ(p.m_wPtn, 0);
    // Through 0, not through 180.
    for (float a : angles)
        EXPECT_TRUE(a <= 20.0f || a >= 270.0f) << a;
}

// The piece is given values that differ from those of a fresh one, so that what is kept and what
// is reset can be told apart. HP, its maximum, money and dice stay, while CP, effects, hiding,
// angle and motion list start over.
TEST_F(DicePiece, PlacingOnASquareKeepsTheCountersButCp)
{
    g_DiceBoard.m_Square[4].m_fX = 700.0f;
    g_DiceBoard.m_Square[4].m_fZ = 800.0f;
    SBoardPiece& p = P();
    p.m_nState = PIECE_ON_BOARD;
    p.m_nMaxHp = 16;
    p.m_nHp = 9;
    p.m_nCp = 150;
    p.m_nMoney = 300;
    p.m_nDice = 7;
    p.m_bHidden = 1;
    p.m_fAngle = 45.0f;
    p.m_nEffectFlags = 2;
    p.PlaceOnSquare(4);
    EXPECT_EQ(p.m_nState, PIECE_ON_BOARD);
    EXPECT_EQ(p.m_nMaxHp, 16);
    EXPECT_EQ(p.m_nHp, 9);
    EXPECT_EQ(p.m_nCp, 0);
    EXPECT_EQ(p.m_nMoney, 300);
    EXPECT_EQ(p.m_nDice, 7);
    EXPECT_EQ(p.m_bHidden, 0);
    EXPECT_EQ(p.m_fAngle, 180.0f);
    EXPECT_EQ(p.m_nEffectFlags, 0);
    EXPECT_EQ(p.m_fX, 700.0f);
    EXPECT_EQ(p.m_fZ, 800.0f);
    EXPECT_EQ(p.m_nSquare, 4);
    EXPECT_EQ(p.m_fExtraScaleY, -0.05f);
    EXPECT_EQ(p.m_Motion[0].nKind, MOTION_END);
}
