#include <gtest/gtest.h>

#include "ui/caption_anchor.h"

TEST(NameCaptionAnchor, FarCharacterIsCappedTwentyUnitsFromTheLeader)
{
    struct Case {
        D3DXVECTOR3 chr, leader, anchor;
    } cases[] = {
        // Far along +x: 20 units from the leader, at the character's height + 2.
        {{100, 1, 0}, {0, 0, 0}, {20, 3, 0}},
        // Far along -z from a leader away from the origin.
        {{5, 0, -60}, {5, 0, 10}, {5, 2, -10}},
        // Near: the anchor is above the character itself.
        {{3, 0, 4}, {0, 0, 0}, {3, 2, 4}},
        // Diagonal far away: 20 units along the direction.
        {{30, 0, 40}, {0, 0, 0}, {12, 2, 16}},
        // On the leader: no direction, the leader's place.
        {{0, 0, 0}, {0, 0, 0}, {0, 2, 0}},
    };
    for (const Case& c : cases) {
        const D3DXVECTOR3 a = GetNameCaptionAnchor(c.chr, c.leader);
        EXPECT_NEAR(a.x, c.anchor.x, 1e-3f);
        EXPECT_NEAR(a.y, c.anchor.y, 1e-3f);
        EXPECT_NEAR(a.z, c.anchor.z, 1e-3f);
    }
}

TEST(NameCaptionAnchor, ProjectionOntoTheVirtualScreen)
{
    // Looking down +z from the origin: a point straight ahead is the centre.
    D3DXMATRIX view, proj;
    D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);
    const D3DXVECTOR3 p = ProjectNameCaptionAnchor(D3DXVECTOR3(0, 0, 10), view, proj);
    EXPECT_NEAR(p.x, 320.0f, 1e-3f);
    EXPECT_NEAR(p.y, 240.0f, 1e-3f);
    // Up on the screen is a smaller y.
    const D3DXVECTOR3 q = ProjectNameCaptionAnchor(D3DXVECTOR3(0, 5, 10), view, proj);
    EXPECT_NEAR(q.y, 120.0f, 1e-3f);
}

TEST(NameCaptionAnchor, PlacementStaysOnScreen)
{
    struct Case {
        float px, py;
        int w, h;
        float x, y;
    } cases[] = {
        {320, 200, 100, 40, 270, 200},
        {10, 200, 100, 40, 0, 200},     // left edge
        {630, 200, 100, 40, 540, 200},  // right edge
        {320, -50, 100, 40, 270, 0},    // above the screen
        {320, 470, 100, 40, 270, 440},  // below
        {320, 200, 101, 40, 270, 200},  // half of an odd width rounds down
    };
    for (const Case& c : cases) {
        float x = -1, y = -1;
        PlaceNameCaption(c.px, c.py, c.w, c.h, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.px << "," << c.py;
        EXPECT_FLOAT_EQ(y, c.y) << c.px << "," << c.py;
    }
}
