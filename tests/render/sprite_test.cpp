/*
 * Checks a sprite's placement on the screen, its hit test and the timed animations of CSprite.
 * SSprite holds the rectangle, position, scale and rotation and turns them into four screen
 * vertices; CSprite has one as m_Sprite and changes it in Update, by the milliseconds passed in.
 * The fixture sets a 1024 by 768 screen, where a sprite unit is 1024 / 640 = 1.6 pixels, and puts
 * the old size back afterwards.
 */
#include "render/sprite.h"

#include <cmath>

#include "draw_capture.h"
#include "render/shapes.h"

namespace {

class SpriteTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        m_nW = g_nScreenWidth;
        m_nH = g_nScreenHeight;
        g_nScreenWidth = 1024;
        g_nScreenHeight = 768;
    }
    void TearDown() override
    {
        g_nScreenWidth = m_nW;
        g_nScreenHeight = m_nH;
        DrawTest::TearDown();
    }
    int m_nW = 0, m_nH = 0;
};

TEST_F(SpriteTest, DrawPlacesScaledRotatedCornersOnTheBackBuffer)
{
    SSprite s;
    s.Set(-32, -32, 32, 32, 0.0f, 0.0f, 1.0f, 0.5f, 0x80FFFFFF, 0x00101010);
    s.SetPos(100, 50);
    // The counter is global, so the check is on the difference of one.
    const DWORD before = g_DrawStats.dwDrawCalls;
    s.Draw();
    EXPECT_EQ(g_DrawStats.dwDrawCalls, before + 1);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(Dev().m_Draws[0].nStride, 32u);
    EXPECT_EQ(Dev().Count("SetVertexShader " + std::to_string(FVF_SCREEN_VERTEX)), 1);
    EXPECT_EQ(Dev().Count("SetTexture"), 0);  // no texture place: stage 0 as the caller left it
    auto v = Dev().m_Draws[0].As<SScreenVertex>();
    // 100 * 1.6 = 160 is the centre; half the size is 32 * 1.6 = 51.2, and the half-pixel shift
    // makes that -51.7 on the left and +50.7 on the right.
    EXPECT_NEAR(v[0].x, 100 * 1.6f - 51.7f, 1e-3f);
    EXPECT_NEAR(v[0].y, 50 * 1.6f - 51.7f, 1e-3f);
    EXPECT_NEAR(v[3].x, 100 * 1.6f + 50.7f, 1e-3f);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[2].v, 0.5f);
    EXPECT_EQ(v[3].diffuse, 0x80FFFFFFu);
    EXPECT_EQ(v[3].specular, 0x00101010u);
    EXPECT_EQ(v[0].rhw, 1.0f);

    // Scale 2 by 0.5 and a quarter turn: the top-left corner (-64, -16)
    // turns to (16, -64).
    Forget();
    s.SetScale(2.0f, 0.5f);
    s.SetRotation(90.0f);
    s.Draw();
    v = Dev().m_Draws[0].As<SScreenVertex>();
    EXPECT_NEAR(v[0].x, (100 + 16) * 1.6f - 0.5f, 1e-3f);
    EXPECT_NEAR(v[0].y, (50 - 64) * 1.6f - 0.5f, 1e-3f);

    // A texture place binds what it holds at draw time.
    Forget();
    IDirect3DTexture8* pTex = nullptr;
    ASSERT_EQ(g_TextureCache.CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pTex), D3D_OK);
    // The sprite keeps the address of the pointer, not the texture, so the release below is seen
    // without touching the sprite.
    s.m_ppTexture = &pTex;
    s.Draw();
    EXPECT_EQ(Dev().m_pTextures[0], pTex);
    g_TextureCache.ReleaseTexture(&pTex);
    Forget();
    s.Draw();  // the place is empty now: nothing bound
    EXPECT_EQ(Dev().Count("SetTexture"), 0);
}

TEST_F(SpriteTest, HitTestUsesTheScaledUnrotatedRectangle)
{
    SSprite s;
    s.Set(-10, -10, 10, 10, 0, 0, 1, 1, 0, 0);
    s.SetPos(100, 100);
    s.SetRotation(45.0f);
    // Units 90 to 110 are pixels 144 to 176. The corner points hit although the 45-degree turn
    // would leave them outside.
    struct {
        SHORT x, y;
        bool hit;
    } cases[] = {{145, 145, true}, {175, 175, true}, {160, 160, true}, {177, 150, false}, {143, 150, false}, {160, 143, false}};
    for (const auto& c : cases)
        EXPECT_EQ(s.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    // Mirrored, the left edge lies right of the right edge, so even the centre is no hit.
    s.SetScale(-1.0f, 1.0f);
    EXPECT_FALSE(s.HitTest(160, 160));
}

TEST_F(SpriteTest, AnimationsStartSetAndEnd)
{
    CSprite c;
    EXPECT_FALSE(c.IsVisible());
    c.Set(-8, -8, 8, 8, 0, 0, 1, 1, 0xFF204060, 0);
    EXPECT_EQ(c.m_wFlags, SPRITE_VISIBLE);

    c.MoveTo(100.7f, -3.9f, 0.0f, false);
    EXPECT_EQ(c.m_Sprite.m_nX, 100);
    EXPECT_EQ(c.m_Sprite.m_nY, -3);

    // 100 ms in steps of 40 ms: ends on the third step, exactly on target.
    c.MoveTo(201.9f, 50.0f, 100.0f, false);
    c.Update(40.0f);
    // The move starts from the stored whole position, 100 and not 100.7: 100 + 101.9 * 0.4 =
    // 140.76, cut to 140.
    EXPECT_EQ(c.m_Sprite.m_nX, static_cast<SHORT>(100 + (201.9f - 100) * 0.4f));
    EXPECT_TRUE(c.IsAnimating(0));
    c.Update(40.0f);
    EXPECT_TRUE(c.IsAnimating(255));
    c.Update(40.0f);
    EXPECT_FALSE(c.IsAnimating(0));
    EXPECT_FALSE(c.IsAnimating(255));
    EXPECT_EQ(c.m_Sprite.m_nX, 201);
    EXPECT_EQ(c.m_Sprite.m_nY, 50);

    // Eased once, eased for move and scale until Set.
    c.ScaleTo(2.0f, 2.0f, 100.0f, true);
    // The false here does not clear the easing that ScaleTo switched on; Set does that.
    c.MoveTo(0.0f, 50.0f, 100.0f, false);
    c.Update(25.0f);
    // A quarter of the time gives (cos 225 degrees + 1) / 2 = 0.146, a slow start.
    const float ease = (std::cos(1.25f * 3.14159265f) + 1.0f) / 2.0f;
    EXPECT_NEAR(c.m_Sprite.m_fScaleX, 1.0f + ease, 1e-5f);
    EXPECT_EQ(c.m_Sprite.m_nX, static_cast<SHORT>(201.0f - 201.0f * ease));
    EXPECT_TRUE(c.IsAnimating(1));
    EXPECT_FALSE(c.IsAnimating(4));

    c.RotateTo(90.0f, 100.0f);
    c.Update(50.0f);
    EXPECT_FLOAT_EQ(c.m_Sprite.m_fRotation, 45.0f);  // rotation is never eased
    EXPECT_TRUE(c.IsAnimating(2));

    // Colour: packed at once; an alpha fade keeps red, green and blue.
    c.ColorTo4(0x11, 0x22, 0x33, 0x44, 0.0f);
    EXPECT_EQ(c.m_Sprite.m_dwDiffuse, 0x44112233u);
    c.ColorTo(0xFF804020, 0.0f);
    EXPECT_EQ(c.m_Sprite.m_dwDiffuse, 0xFF804020u);
    c.AlphaTo(0, 500.0f);
    EXPECT_TRUE(c.IsAnimating(3));
    c.Update(250.0f);
    EXPECT_EQ(c.m_Sprite.m_dwDiffuse, 0x80804020u);  // 255 + trunc(-127.5)
    c.Update(250.0f);
    EXPECT_EQ(c.m_Sprite.m_dwDiffuse, 0x00804020u);
    EXPECT_FALSE(c.IsAnimating(3));

    // Positions beyond 16 bits stay at the edge of the range.
    c.MoveTo(1e9f, -1e9f, 0.0f, false);
    EXPECT_EQ(c.m_Sprite.m_nX, 32767);
    EXPECT_EQ(c.m_Sprite.m_nY, -32768);

    c.Set(-8, -8, 8, 8, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(c.m_wFlags & SPRITE_EASED, 0);
    c.Clear();
    EXPECT_EQ(c.m_wFlags, 0);
    EXPECT_EQ(c.m_Sprite.m_fScaleX, 0.0f);
    Forget();
    c.Draw();
    EXPECT_TRUE(Dev().m_Draws.empty());
    // Visibility decides about the draw, not size: the cleared sprite, with scale 0, is still sent
    // once shown.
    c.SetVisible(true);
    c.Draw();
    EXPECT_EQ(Dev().m_Draws.size(), 1u);
}

}  // namespace
