/*
 * Reads back the draws that the capture fixture records, to check the digit drawer and the debug
 * triangle list. Digits come out as one triangle list with two triangles a digit, each cut from
 * its own cell of a texture strip. The triangle list gathers corners in a global until a draw
 * sends them, so the fixture empties it before each test.
 */
#include "render/debug_draw.h"

#include <algorithm>
#include <cstring>

#include "draw_capture.h"

namespace {

// Seven 4-byte fields make 28 bytes, the stride that the test checks before it reads the captured
// bytes as this type.
struct SDigitVertex {
    float x, y, z, rhw;
    DWORD color;
    float u, v;
};

class DebugDrawTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        g_DebugTriangles.m_nCount = 0;
    }
};

TEST_F(DebugDrawTest, DigitsFromTheStrip)
{
    struct {
        int value;
        const char* digits;
    } cases[] = {{0, "0"}, {-5, "0"}, {7, "7"}, {10, "10"}, {905, "905"}, {99999, "99999"}, {100000, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Forget();
        DrawDigits(c.value, 100.0f, 20.0f, 0xFF00FF00);
        const size_t n = std::strlen(c.digits);
        if (n == 0) {
            EXPECT_TRUE(Dev().m_Draws.empty());
            continue;
        }
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        EXPECT_EQ(Dev().m_Draws[0].type, D3DPT_TRIANGLELIST);
        EXPECT_EQ(Dev().m_Draws[0].nPrims, 2 * n);
        EXPECT_EQ(Dev().m_Draws[0].nStride, 28u);
        const auto v = Dev().m_Draws[0].As<SDigitVertex>();
        for (size_t i = 0; i < n; ++i) {
            const int d = c.digits[i] - '0';
            float minX = 1e9f, minU = 1e9f, maxU = -1e9f;
            for (int k = 0; k < 6; ++k) {
                minX = std::min(minX, v[i * 6 + k].x);
                minU = std::min(minU, v[i * 6 + k].u);
                maxU = std::max(maxU, v[i * 6 + k].u);
                EXPECT_EQ(v[i * 6 + k].color, 0xFF00FF00u);
            }
            // For 905 the middle digit starts at x = 108, and the 9 spans u from 0.78125 to
            // 0.8125. Thirty-seconds are exact in binary, so plain equality works.
            EXPECT_EQ(minX, 100.0f + 8.0f * static_cast<float>(i));
            EXPECT_EQ(minU, 0.5f + d / 32.0f);
            EXPECT_EQ(maxU, 0.5f + (d + 1) / 32.0f);
        }
    }
}

TEST_F(DebugDrawTest, TriangleListHoldsTenAtMost)
{
    DrawDebugTriangles();
    EXPECT_TRUE(Dev().m_Draws.empty());
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 2};
    // Twelve triangles are offered, and the last two are dropped: 10 * 3 = 30 points.
    for (int i = 0; i < 12; ++i)
        AddDebugTriangle(a, b, c);
    EXPECT_EQ(g_DebugTriangles.m_nCount, 30);
    EXPECT_EQ(g_DebugTriangles.m_Points[29].z, 2.0f);
    EXPECT_EQ(g_DebugTriangles.m_Points[29].color, 0xFFFFFFFFu);
    DrawDebugTriangles();
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    EXPECT_EQ(Dev().m_Draws[0].nPrims, 10u);
    EXPECT_EQ(Dev().m_Draws[0].nStride, 24u);
    EXPECT_EQ(Dev().Count("SetVertexShader " + std::to_string(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)), 1);
    EXPECT_EQ(Dev().Count("SetTransform 256"), 1);
    AddDebugTriangle(a, nullptr, c);
    // Zero here needs both: the draw emptied the list, and a triangle with a null corner added no
    // points.
    EXPECT_EQ(g_DebugTriangles.m_nCount, 0);
}

}  // namespace
