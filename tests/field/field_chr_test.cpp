// The direction pick of a field character's picture, alpha fades and the
// afterimage copies.
#include <gtest/gtest.h>

#include <memory>

#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "field/field_state.h"

namespace {

// Each test gets its own game record, with the field characters marked unused so that only those
// brought up through Live take part. The record is lent to the field as a raw pointer, and the
// camera eye and afterimage copies are globals that outlast a test, so TearDown puts all three
// back.
class FieldChrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pState = std::make_unique<SGameState>();
        for (SFieldChr& c : m_pState->m_FieldChr)
            c.m_wKind = FIELD_CHR_UNUSED;
        SetFieldGameRecord(m_pState.get());
        m_savedEye = g_Camera.m_vEyePos;
    }
    void TearDown() override
    {
        ClearAfterimages();
        g_Camera.m_vEyePos = m_savedEye;
        SetFieldGameRecord(nullptr);
    }
    SFieldChr& Live(int i, DWORD color = 0xFFFFFFFF)
    {
        SFieldChr& c = m_pState->m_FieldChr[i];
        c.m_wKind = 0;
        c.m_dwColor = color;
        c.m_dwIndex = static_cast<DWORD>(i);
        return c;
    }
    // A copy counts as in use while its CHR_HIDDEN bit is clear; a free slot has the bit set.
    static int UsedAfterimages()
    {
        int n = 0;
        for (const SFieldChr& c : g_Afterimages)
            n += (c.m_wKind & CHR_HIDDEN) ? 0 : 1;
        return n;
    }
    std::unique_ptr<SGameState> m_pState;
    D3DXVECTOR3 m_savedEye;
};

// One row of the direction table. Angles are in degrees. With directions the expected picture is
// frame x 8 + direction; without them it is the frame itself.
struct DirCase {
    const char* what;
    WORD flags;
    DWORD flagsB;
    WORD frame;
    float facing, yaw;
    D3DXVECTOR3 eye;
    int picture;
};

// The expected numbers follow direction = 2 + (facing - yaw) / 45, rounded and wrapped to 0..7.
// Facing -30 gives -0.67, rounded to -1, so direction 1; yaw 90 gives -2, so direction 0. With
// GAME_FLAG_B_DIR_FROM_EYE the yaw drops out and the eye's position sets the reference: a
// character facing the eye shows direction 6 from behind and from the side alike.
TEST_F(FieldChrTest, DirectionPickTable)
{
    const D3DXVECTOR3 behind(0, 5, -10), side(10, 0, 0);
    const DirCase cases[] = {
        {"facing the way the camera looks", 0, 0, 0, 0, 0, behind, 2},
        {"facing the camera", 0, 0, 0, 180, 0, behind, 6},
        {"frame 3 picks the row", 0, 0, 3, 180, 0, behind, 3 * 8 + 6},
        {"22 degrees stays in the sector", 0, 0, 0, 22, 0, behind, 2},
        {"23 degrees turns to the next", 0, 0, 0, 23, 0, behind, 3},
        {"negative angles wrap", 0, 0, 0, -30, 0, behind, 1},
        {"camera turned a quarter", 0, 0, 0, 0, 90, behind, 0},
        {"no directions: the frame alone", CHR_NO_DIRECTIONS, 0, 5, 123, 45, behind, 5},
        {"no directions wins over the eye", CHR_NO_DIRECTIONS, GAME_FLAG_B_DIR_FROM_EYE, 5, 123, 45, behind, 5},
        {"eye: facing the eye", 0, GAME_FLAG_B_DIR_FROM_EYE, 0, 180, 77, behind, 6},
        {"eye: facing away", 0, GAME_FLAG_B_DIR_FROM_EYE, 0, 0, 77, behind, 2},
        {"eye to the side, faced", 0, GAME_FLAG_B_DIR_FROM_EYE, 1, 90, 0, side, 8 + 6},
        {"eye to the side, yaw ignored", 0, GAME_FLAG_B_DIR_FROM_EYE, 0, 0, 90, side, 4},
    };
    for (const DirCase& t : cases) {
        SCOPED_TRACE(t.what);
        SFieldChr& c = Live(0);
        c.m_wKind = t.flags;
        c.m_wFrame = t.frame;
        FieldGameFlagsB() = t.flagsB;
        g_Camera.m_vEyePos = t.eye;
        EXPECT_EQ(GetChrDirFrame(c, t.facing, t.yaw), t.picture);
    }
    FieldGameFlagsB() = 0;
}

TEST_F(FieldChrTest, FadesSetTheColourAlpha)
{
    SFieldChr& c = Live(0, 0x80123456);
    FadeOutChr(c, 0);
    EXPECT_EQ(c.m_dwColor, 0x00123456u);
    EXPECT_TRUE(IsChrFadeDone(c));
    FadeInChr(c, 0);
    EXPECT_EQ(c.m_dwColor, 0xFF123456u);
    EXPECT_TRUE(IsChrFadeDone(c));

    // A timed fade in: 100 ms, in two halves.
    FadeInChr(c, 100);
    EXPECT_EQ(c.m_dwColor >> 24, 0u);
    EXPECT_FALSE(IsChrFadeDone(c));
    // The step is 255 / 100 = 2.55 a millisecond, so 50 ms give 127.5, cut to 127 in the colour.
    UpdateChrFade(c, 50);
    EXPECT_EQ(c.m_dwColor >> 24, 127u);
    UpdateChrFade(c, 50);
    EXPECT_EQ(c.m_dwColor, 0xFF123456u);
    EXPECT_TRUE(IsChrFadeDone(c));

    // A fade out starts from the colour's alpha and stops at 0.
    c.m_dwColor = 0xC8123456;
    FadeOutChr(c, 200);
    EXPECT_FALSE(IsChrFadeDone(c));
    UpdateChrFade(c, 100);
    EXPECT_EQ(c.m_dwColor >> 24, 72u);  // 200 - 0.1 x 1.275 - 100 x 1.275
    // The rate comes from the full 255, not from the starting alpha: at 1.275 a millisecond, 200
    // is used up after about 157 ms. This step overshoots by far and has to stop at 0 instead of
    // wrapping round.
    UpdateChrFade(c, 1000);
    EXPECT_EQ(c.m_dwColor, 0x00123456u);
    EXPECT_FLOAT_EQ(c.m_fFadeAlpha, 0);
    EXPECT_TRUE(IsChrFadeDone(c));

    // No fade running: the colour is left alone.
    c.m_dwColor = 0xFF123456;
    UpdateChrFade(c, 100);
    EXPECT_EQ(c.m_dwColor, 0xFF123456u);
}

TEST_F(FieldChrTest, UpdateChrFadesSkipsHiddenAndLeftOut)
{
    SFieldChr& shown = Live(1);
    SFieldChr& hidden = Live(2);
    SFieldChr& leftOut = Live(3);
    for (SFieldChr* c : {&shown, &hidden, &leftOut}) {
        FadeOutChr(*c, 100);
        SetAfterimage(*c, 10, 100);
    }
    // The kinds change after the fades are started, so both characters have work pending. A 100 ms
    // fade still unfinished after 1000 ms shows that the update passed them by.
    hidden.m_wKind = CHR_HIDDEN;
    leftOut.m_wKind = CHR_NO_CONTACT;
    UpdateChrFades(1000);
    EXPECT_TRUE(IsChrFadeDone(shown));
    EXPECT_FALSE(IsChrFadeDone(hidden));
    EXPECT_FALSE(IsChrFadeDone(leftOut));
    // The one copy left by the shown character, faded out in the same frame.
    EXPECT_EQ(UsedAfterimages(), 0);
}

TEST_F(FieldChrTest, AfterimagesFollowTheInterval)
{
    EXPECT_EQ(UsedAfterimages(), 0) << "the copies start free";
    SFieldChr& c = Live(5);
    c.m_vPos[0] = 1.5f;
    SetAfterimage(c, 100, 300);
    UpdateChrFades(10);  // the countdown starts at 0: a copy at once
    ASSERT_EQ(UsedAfterimages(), 1);
    EXPECT_EQ(g_Afterimages[0].m_dwIndex, 5u);
    EXPECT_FLOAT_EQ(g_Afterimages[0].m_vPos[0], 1.5f);
    EXPECT_LT(g_Afterimages[0].m_dwColor >> 24, 255u);
    for (int i = 0; i < 10; ++i)
        UpdateChrFades(10);  // the countdown reaches 0 but not below
    EXPECT_EQ(UsedAfterimages(), 1);
    UpdateChrFades(10);
    EXPECT_EQ(UsedAfterimages(), 2);

    // Without an interval no more copies; the two fade out over 300 ms.
    ClearAfterimage(c);
    // A copy already fades in the update that makes it. The first copy is 10 + 100 + 10 = 120 ms
    // old here and reaches 290 ms in this loop; the second is 110 ms younger, so it lasts eleven
    // updates longer.
    for (int i = 0; i < 17; ++i)
        UpdateChrFades(10);
    EXPECT_EQ(UsedAfterimages(), 2);
    UpdateChrFades(10);  // the first copy has had 300 ms
    EXPECT_EQ(UsedAfterimages(), 1);
    for (int i = 0; i < 10; ++i)
        UpdateChrFades(10);
    EXPECT_EQ(UsedAfterimages(), 1);
    UpdateChrFades(10);
    EXPECT_EQ(UsedAfterimages(), 0);
    EXPECT_EQ(g_Afterimages[0].m_dwColor >> 24, 0u);
}

TEST_F(FieldChrTest, ThirtyTwoCopiesAtMost)
{
    for (int i = 0; i < 40; ++i)
        SetAfterimage(Live(i), 1000, 30000);
    UpdateChrFades(1);
    EXPECT_EQ(UsedAfterimages(), AFTERIMAGE_COUNT);
    // Characters run from the last down: 39 takes the first copy, 8 the last.
    EXPECT_EQ(g_Afterimages[0].m_dwIndex, 39u);
    EXPECT_EQ(g_Afterimages[AFTERIMAGE_COUNT - 1].m_dwIndex, 8u);

    // Freed copies are taken again once the interval has run out.
    ClearAfterimages();
    EXPECT_EQ(UsedAfterimages(), 0);
    // The countdown falls from 1000 to exactly 0, which is not yet below it. The count of 0 also
    // shows that characters 0 to 7, which found no free copy, began a new interval and did not
    // retry at once.
    UpdateChrFades(1000);
    EXPECT_EQ(UsedAfterimages(), 0);
    UpdateChrFades(1);
    EXPECT_EQ(UsedAfterimages(), AFTERIMAGE_COUNT);
}

}  // namespace
