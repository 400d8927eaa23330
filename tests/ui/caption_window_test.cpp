/*
 * Checks the caption at the top of the screen and the name captions that hang over field
 * characters. The fixture fills an array of fake characters and installs hooks that give the
 * captions their names, positions, markers and camera. Tests change s_Chrs and then call
 * ShowNameCaptions or FollowCharacter, which read the characters through those hooks. The caption
 * windows are globals, so TearDown hides and resets them before the hooks go.
 */
#include <cstring>

#include "ui/caption_window.h"
#include "ui_fixture.h"

namespace {

// Field characters of the test: position, caption marker and name.
struct SFakeChr {
    D3DXVECTOR3 pos;
    SHORT nMarker;
    const char* pszName;
};
SFakeChr s_Chrs[FIELD_CHR_COUNT];

// The SFieldChr pointers really point to SFakeChr records. Only these hooks may look inside them;
// other code can just pass them on or compare them.
const SFakeChr* Fake(const SFieldChr* p) { return reinterpret_cast<const SFakeChr*>(p); }
SFieldChr* GetChr(int i) { return reinterpret_cast<SFieldChr*>(&s_Chrs[i]); }
const char* GetName(const SFieldChr* p) { return Fake(p)->pszName; }
D3DXVECTOR3 GetPos(const SFieldChr* p) { return Fake(p)->pos; }
SHORT GetMarker(const SFieldChr* p) { return Fake(p)->nMarker; }
bool GetViewProj(D3DXMATRIX* pView, D3DXMATRIX* pProj)
{
    // Looking down +z from (0, 0, -50): x to the right, y up.
    D3DXVECTOR3 eye(0, 0, -50), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(pView, &eye, &at, &up);
    // With a 90 degree view from 50 units away, 50 units reach from the centre to the top edge:
    // 240 / 50 = 4.8 pixels per unit at z = 0.
    D3DXMatrixPerspectiveFovLH(pProj, D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 1000.0f);
    return true;
}

class CaptionTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Markers, names and positions set by one test would otherwise carry over into the next.
        for (auto& c : s_Chrs)
            c = SFakeChr{{0, 0, 0}, 0, "Name"};
        SetNameCaptionHooks({GetChr, GetName, GetPos, GetMarker, GetViewProj});
    }
    void TearDown() override
    {
        HideNameCaptions();
        g_CaptionWindow.Reset();
        SetNameCaptionHooks({});
        UiTest::TearDown();
    }
};

} // namespace

TEST_F(CaptionTest, CaptionUnfoldsAtTheTopCentre)
{
    g_CaptionWindow.Show("Treasure chest");  // 14 columns of 8 pixels
    EXPECT_TRUE(IsWindowListed(&g_CaptionWindow));
    EXPECT_EQ(g_CaptionWindow.GetGroupFlag(), 1);
    EXPECT_EQ(g_CaptionWindow.m_nWidth, 14 * 8);
    const int nOuter = g_CaptionWindow.m_nOuterWidth;
    EXPECT_FLOAT_EQ(g_CaptionWindow.m_fX, static_cast<float>(320 - nOuter / 2));
    EXPECT_FLOAT_EQ(g_CaptionWindow.m_fY, 16.0f);
    EXPECT_TRUE(g_CaptionWindow.m_wState & WINDOW_ZOOM);
    EXPECT_TRUE(g_CaptionWindow.m_wState & WINDOW_OPENING);
    const float fMiddle = 16.0f + g_CaptionWindow.m_nOuterHeight / 2;
    // Top and bottom of the zoom rectangle start on the same middle line while left and right are
    // already at full width, so the caption opens vertically.
    EXPECT_FLOAT_EQ(g_CaptionWindow.m_fZoomRect[1], fMiddle);
    EXPECT_FLOAT_EQ(g_CaptionWindow.m_fZoomRect[3], fMiddle);
    EXPECT_FLOAT_EQ(g_CaptionWindow.m_fZoomRect[0], g_CaptionWindow.m_fX);
    EXPECT_FLOAT_EQ(g_CaptionWindow.m_fZoomRect[2], g_CaptionWindow.m_fX + nOuter);
    EXPECT_EQ(g_CaptionWindow.m_nItemCount, 1);
}

TEST_F(CaptionTest, NameCaptionsForTheFirstSixteenMarkedCharacters)
{
    // 20 marked characters among 16..127, and a marked one below 16.
    s_Chrs[3].nMarker = NAME_CAPTION_MARKER;
    for (int i = 0; i < 20; ++i)
        s_Chrs[20 + i * 3].nMarker = NAME_CAPTION_MARKER;
    ShowNameCaptions();
    for (int i = 0; i < NAME_CAPTION_COUNT; ++i) {
        EXPECT_TRUE(IsWindowListed(&g_NameCaptions[i])) << i;
        // The captions go to characters 20, 23 and so on up to 65, in index order. Those from 68
        // to 77 find none left, and character 3 is passed over although it is marked.
        EXPECT_EQ(g_NameCaptions[i].m_pFieldChr, GetChr(20 + i * 3)) << i;
    }
    EXPECT_EQ(g_NameCaptions[0].m_nFontSize, 1);
    HideNameCaptions();
    for (const CNameCaption& c : g_NameCaptions)
        EXPECT_FALSE(IsWindowListed(&c));
}

TEST_F(CaptionTest, ShownCaptionIsLeftAloneAndNamelessOnesAreSkipped)
{
    s_Chrs[16].nMarker = NAME_CAPTION_MARKER;
    s_Chrs[17].nMarker = NAME_CAPTION_MARKER;
    s_Chrs[17].pszName = nullptr;
    ShowNameCaptions();
    EXPECT_TRUE(IsWindowListed(&g_NameCaptions[0]));
    EXPECT_FALSE(IsWindowListed(&g_NameCaptions[1]));
    // The caption is already listed, so this call for character 40 must not take it from character
    // 16.
    g_NameCaptions[0].Show(GetChr(40), GetChr(40));
    EXPECT_EQ(g_NameCaptions[0].m_pFieldChr, GetChr(16));
}

TEST_F(CaptionTest, NameCaptionAppearsAndGoesAtOnce)
{
    CNameCaption c;
    // The window is not listed here; the state is set by hand and one Update does the whole fade.
    c.m_wState = WINDOW_OPENING;
    c.Update();
    EXPECT_EQ(c.m_wState, WINDOW_OPENING | WINDOW_OPEN);
    EXPECT_FLOAT_EQ(c.m_fFadeLevel, 255.0f);
    EXPECT_EQ(c.m_dwColor, 0xFFFFFFFFu);
    // 255 / 256, so the fraction stays just below 1 at full level.
    EXPECT_FLOAT_EQ(c.m_fFadeFraction, 0.99609375f);
    c.Close();
    c.Update();
    EXPECT_EQ(c.m_wState, WINDOW_CLOSED);
    EXPECT_FLOAT_EQ(c.m_fFadeLevel, 0.0f);
    EXPECT_EQ(c.m_dwColor >> 24, 0u);
    EXPECT_FLOAT_EQ(c.m_fFadeFraction, 0.0f);
}

TEST_F(CaptionTest, NameCaptionFollowsItsCharacter)
{
    // Character 0 is the leader from whom the distance is measured.
    s_Chrs[0].pos = D3DXVECTOR3(0, 0, 0);
    struct Case {
        D3DXVECTOR3 chr;
        float x, y;  // expected projected anchor
    } cases[] = {
        // Near the leader: above the character itself (height + 2).
        {{10, 0, 0}, 320 + 10 * 240 / 50.0f, 240 - 2 * 240 / 50.0f},
        // Far away: 20 units from the leader toward it.
        {{300, 0, 0}, 320 + 20 * 240 / 50.0f, 240 - 2 * 240 / 50.0f},
    };
    CNameCaption& caption = g_NameCaptions[0];
    caption.SetGeometry(0, 0, 8, 1);
    for (const Case& c : cases) {
        s_Chrs[16].pos = c.chr;
        caption.m_pFieldChr = GetChr(16);
        caption.FollowCharacter();
        // Half the outer width is an integer division, as in the placement, so an odd width rounds
        // down.
        EXPECT_NEAR(caption.m_fX, c.x - caption.m_nOuterWidth / 2, 0.01f);
        EXPECT_NEAR(caption.m_fY, c.y, 0.01f);
    }
    // A character off the left of the screen keeps the caption on it.
    s_Chrs[0].pos = D3DXVECTOR3(-100, 0, 0);
    // Only 10 units from the leader, so the cap does not apply: the anchor falls at 320 - 110 *
    // 4.8 = -208 and the caption stops at the left edge.
    s_Chrs[16].pos = D3DXVECTOR3(-110, 0, 0);
    caption.FollowCharacter();
    EXPECT_FLOAT_EQ(caption.m_fX, 0.0f);
}
