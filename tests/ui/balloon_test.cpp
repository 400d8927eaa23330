/*
 * Checks where a speech balloon is placed around its speaker, how it follows that speaker, and how
 * the message pool hands out its windows. The fixture replaces the camera and the speaker look-ups
 * with hooks, so a test picks a screen point with At and can work out the expected balloon
 * position by hand. Some tests drive a local CMessageWindow through Start, and the pool test goes
 * through ShowMessage and g_MessagePool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/math_util.h"
#include "testkit/message_text.h"
#include "ui/message_window.h"
#include "ui/ui_fixture.h"

// A speaker is a point whose world coordinates are chosen so that the
// projection below puts its feet at a given virtual-screen point: one world
// unit is one pixel across, and the head (2.2 units up) 100 pixels higher.
struct SFieldChr {
    D3DXVECTOR3 pos;
    const char* name;
};

namespace {

constexpr float kUnitsPerPixelY = 2.2f / 100.0f;

void ViewState(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = D3DVIEWPORT8{0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMatrixIdentity(view);
    D3DXMatrixIdentity(proj);
    // World x from -320 to 320 fills the clip range -1 to 1, and so the 640 pixels. Vertically 240
    // * 0.022 = 5.28 units reach from the centre to the top edge.
    proj->_11 = 1.0f / 320.0f;
    proj->_22 = 1.0f / (240.0f * kUnitsPerPixelY);
}

bool SpeakerPos(const SFieldChr* p, D3DXVECTOR3* pPos)
{
    *pPos = p->pos;
    return true;
}

const char* SpeakerName(const SFieldChr* p) { return p->name; }

// Inverts the projection of ViewState, with y turned over because screen y grows downwards.
// At(320, 300) gives x = 0 and y = -60 * 0.022 = -1.32, which projects back to 300.
SFieldChr At(float sx, float syFeet, const char* name = "")
{
    return SFieldChr{D3DXVECTOR3(sx - 320.0f, (240.0f - syFeet) * kUnitsPerPixelY, 0.0f), name};
}

}  // namespace

class BalloonTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        SetViewStateHook(ViewState);
        SSpeakerHooks hooks;
        hooks.pfnGetPosition = SpeakerPos;
        hooks.pfnGetName = SpeakerName;
        SetSpeakerHooks(hooks);
    }
    void TearDown() override
    {
        // The pool outlives the test, while its windows may still point to speakers that were
        // locals of the test body.
        for (CMessageWindow& w : g_MessagePool)
            w.Clear();
        SetSpeakerHooks(SSpeakerHooks{});
        SetViewStateHook(nullptr);
        UiTest::TearDown();
    }
};

// The expected positions follow from the 144 x 82 outer size. Centred on 320, x is 320 - 72 = 248.
// Below, y is the feet plus 20; above, it is the head minus the height, so feet at 450 give 350 -
// 82 = 268. At the sides x stops at 32 or at 608 - 144 = 464.
TEST_F(BalloonTest, PlacementAroundTheSpeaker)
{
    // "A" in a balloon: text 112 x 34, outer 144 x 82.
    struct SCase {
        const char* name;
        float fx, fy;  // feet on the screen (head 100 pixels higher)
        const char* text;
        int nType;
        WORD wTail;
        WORD wSideBits;  // tail-left and face-right bits
        float x, y;      // -1: not checked
    } cases[] = {
        {"centre, room below", 320, 300, "A", 6, 1, MSG_TAIL_LEFT, 248, 320},
        {"centre, no room below", 320, 450, "A", 5, 2, MSG_TAIL_LEFT, 248, 268},
        {"left half, below", 100, 300, "A", 3, 1, MSG_TAIL_LEFT, 32, 320},
        {"right half, above", 500, 450, "A", 2, 2, MSG_FACE_RIGHT, 464, 268},
        {"far left, below", 10, 300, "A", 9, 2, 0, 32, 320},
        {"far right, below", 630, 300, "A", 10, 2, MSG_TAIL_LEFT | MSG_FACE_RIGHT, 464, 320},
        {"head above the screen", 320, 100, "A", 5, 2, MSG_TAIL_LEFT, -1, -1},
        {"head below the screen", 320, 700, "A", 6, 1, MSG_TAIL_LEFT, -1, -1},
        {"high speaker with a tall window", 320, 200, "A", 5, 2, MSG_TAIL_LEFT, -1, -1},
        {"fixed type from the text", 320, 300, "#11PA", 11, 2, MSG_FACE_RIGHT, 248, 118},
        {"fixed type 4", 320, 300, "#4PA", 4, 1, MSG_FACE_RIGHT, 248 + 40, 320},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SFieldChr chr = At(c.fx, c.fy);
        CMessageWindow w;
        w.Start(&chr, "", c.text, 20, false);
        EXPECT_EQ(w.m_nOuterWidth, 144);
        EXPECT_EQ(w.m_nOuterHeight, 82);
        EXPECT_EQ(w.m_Text.m_nPlacement, c.nType);
        EXPECT_EQ(w.m_wTailSide, c.wTail);
        EXPECT_EQ(w.GetState() & (MSG_TAIL_LEFT | MSG_FACE_RIGHT), c.wSideBits);
        EXPECT_FLOAT_EQ(w.m_fTailX, c.fx - 8.0f);
        if (c.x >= 0) {
            EXPECT_FLOAT_EQ(w.m_fX, c.x);
            EXPECT_FLOAT_EQ(w.m_fY, c.y);
        }
        // The window and its speaker are locals of the loop body, so it is taken out before they
        // go out of scope.
        RemoveWindow(&w);
    }
}

TEST_F(BalloonTest, AnchoredBalloonFollowsItsSpeakerUnlessPlacedOnce)
{
    struct SCase {
        const char* text;
        // The speaker moves 52 units, which are 52 pixels: the plain balloon goes from 248 to 300,
        // and the one with the "#100P" prefix stays at 248.
        float fMovedX;
    } cases[] = {{"A", 300}, {"#100PA", 248}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        SFieldChr chr = At(320, 300);
        CMessageWindow w;
        w.Start(&chr, "", c.text, 20, false);
        EXPECT_FLOAT_EQ(w.m_fX, 248);
        chr.pos.x += 52.0f;
        w.PlaceAtSpeaker();
        EXPECT_FLOAT_EQ(w.m_fX, c.fMovedX);
        RemoveWindow(&w);
    }
}

TEST_F(BalloonTest, SpeakerProjectedToNoNumberStillGetsAPlaceOnScreen)
{
    const float fInf = std::numeric_limits<float>::infinity();
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    // Not a number, infinite, and finite but far beyond the range of an int.
    const D3DXVECTOR3 positions[] = {D3DXVECTOR3(fNaN, 0, 0), D3DXVECTOR3(fInf, -fInf, 0), D3DXVECTOR3(3e30f, 3e30f, 0)};
    for (const D3DXVECTOR3& p : positions) {
        SFieldChr chr{p, ""};
        CMessageWindow w;
        w.Start(&chr, "", "A", 20, false);
        // A comparison with NaN is false, so these bounds also fail if the position itself is not
        // a number.
        EXPECT_GE(w.m_fX, 32.0f);
        EXPECT_LE(w.m_fX + static_cast<float>(w.m_nOuterWidth), 608.0f);
        EXPECT_GE(w.m_fY, 12.0f);
        EXPECT_TRUE(std::isfinite(w.m_fTailX));
        RemoveWindow(&w);
    }
}

TEST_F(BalloonTest, PoolReusesTheSpeakersBalloonThenAFreeOneThenTheLast)
{
    // One speaker more than the pool has windows, so that the last call finds none free.
    SFieldChr chr[17];
    for (int i = 0; i < 17; ++i)
        chr[i] = At(320, 300, "Name");
    ShowMessage(&chr[0], "", "First");
    ShowMessage(&chr[1], "", "Second");
    EXPECT_EQ(g_MessagePool[0].m_pSpeaker, &chr[0]);
    EXPECT_EQ(g_MessagePool[1].m_pSpeaker, &chr[1]);
    // The same speaker again restarts its own balloon.
    ShowMessage(&chr[0], "", "Again");
    EXPECT_EQ(g_MessagePool[0].m_pSpeaker, &chr[0]);
    EXPECT_FALSE(IsWindowListed(&g_MessagePool[2]));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_MessagePool[0].m_Text.m_byPage)), "Again");
    // The name comes from the speaker record when none is given.
    EXPECT_STREQ(g_MessagePool[0].m_Text.m_szSpeaker, "Name");
    EXPECT_TRUE(g_MessagePool[0].GetState() & MSG_NAME);
    for (int i = 2; i < 16; ++i)
        ShowMessage(&chr[i], "Other", "Text");
    // The normal delay is checked here so that the 0 after the takeover below is known to come
    // from the takeover.
    EXPECT_EQ(g_MessagePool[15].m_Text.m_dwCharDelay, MESSAGE_DEFAULT_DELAY);
    // All sixteen listed: the last is taken over, with the whole page at once.
    ShowMessage(&chr[16], "", "Late");
    EXPECT_EQ(g_MessagePool[15].m_pSpeaker, &chr[16]);
    EXPECT_EQ(g_MessagePool[15].m_Text.m_dwCharDelay, 0u);
    EXPECT_EQ(g_MessagePool[14].m_pSpeaker, &chr[14]);
}

TEST_F(BalloonTest, StartReturnsThePositionPastTheTextsZero)
{
    SFieldChr chr = At(320, 300);
    // The literal is split because "\x00C" would be read as one hex escape. The zero after 0x07
    // belongs to that code and does not end the text; the zero after "C" does.
    const char script[] = "AB\x07\x00" "C\0next";
    CMessageWindow w;
    const BYTE* p = w.Start(&chr, "", script, 20, false);
    EXPECT_STREQ(reinterpret_cast<const char*>(p), "next");
    RemoveWindow(&w);
}
