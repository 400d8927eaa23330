/*
 * Checks the bitmap font from code lookup to pixels: glyph index and file size tables, blending of
 * 4-bit coverage into A4R4G4B4 pixels, layout of half and full width cells, clipping, and loading
 * from an archive. Most tests build a glyph set in memory with FontWriter, give it to a CFont and
 * draw into a Canvas whose pixels are then compared. DrawFontTextAt works on the global g_Font, so
 * tests that use it put a set there and clear it again. The last test draws a line of text through
 * a real device and compares the back buffer.
 */
#include "render/font.h"

#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "testkit/font_writer.h"
#include "testkit/log_capture.h"

namespace {

// A canvas of 16-bit pixels with a fill value.
struct Canvas {
    int w, h;
    std::vector<WORD> px;
    Canvas(int cw, int ch, WORD fill = 0) : w(cw), h(ch), px(static_cast<size_t>(cw) * ch, fill) {}
    // Row by row with no bounds check, so callers must stay inside the canvas.
    WORD& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    // The first value is the row length in bytes, two per pixel. The image points into px and is
    // valid only as long as the canvas.
    SFontImage Image() { return SFontImage{w * 2, px.data(), w, h}; }
};

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Font.m_nSize = 2;
        m_Font.m_nWeight = FONT_WEIGHT_NORMAL;
    }
    // A size-16 set: half glyph n is filled with coverage (n mod 15) + 1 in
    // its left column only; full glyph index i has coverage 15 in column
    // (i mod 16) of row 0 and pixel (0, 15) at 9.
    void LoadMarkedSet(int nSize = 2)
    {
        const int s = GetFontWidth(nSize);
        // The counts end on real codes: 733 stops just before the first kanji at index 733, 3713
        // includes 0x9872 at 3712, and 7165 includes 0xEAA4 at 7164.
        const int full = nSize == 0 ? 733 : (nSize >= 4 ? 3713 : 7165);
        testkit::FontWriter w(s, full);
        for (int n = 0; n < 192; ++n)
            w.SetHalf(n, [n](int x, int) { return x == 0 ? n % 15 + 1 : 0; });
        // Marks just the glyphs the tests look at, and skips those that a smaller set does not
        // hold.
        for (int i : {33, 733, 827, 5174, 7164, 100, 3712})
            if (i < full)
                w.SetFull(i, [i, s](int x, int y) { return y == 0 && x == i % s ? 15 : (x == 0 && y == s - 1 ? 9 : 0); });
        ASSERT_TRUE(m_Font.SetGlyphSet(nSize, w.Bytes().data(), static_cast<DWORD>(w.Bytes().size())));
        m_Font.m_nSize = nSize;
    }
    CFont m_Font;
};

TEST(FontTables, GlyphIndexOfCodes)
{
    // From 0x8940 on, a lead byte spans 189 cells, 0x40 to 0xFC with 0x7F counted in: 0x897F is
    // 827 + 63 = 890 and 0x8A40 is 827 + 189 = 1016. Lead 0xE0 follows directly on 0x9F. Rows 0x85
    // and 0x86 give glyph 0, while codes outside the set give -1.
    struct {
        int size;
        WORD code;
        int index;
    } cases[] = {
        {2, 0x8140, 0},    {2, 0x8240, 184},  {2, 0x8340, 362},  {2, 0x8440, 513},  {2, 0x8540, 0},
        {2, 0x8640, 0},    {2, 0x8740, 640},  {2, 0x879C, 732},  {2, 0x879D, -1},   {2, 0x8840, -1},
        {2, 0x889F, 733},  {2, 0x88FC, 826},  {2, 0x8940, 827},  {2, 0x897F, 890},  {2, 0x8A40, 1016},
        {2, 0x9FFC, 5173}, {2, 0xE040, 5174}, {2, 0xEAA4, 7164}, {2, 0xEAA5, -1},   {2, 0xEB40, -1},
        {2, 0x813F, -1},   {2, 0x81FD, -1},   {5, 0x9872, 3712}, {5, 0x9873, -1},   {4, 0xE040, -1},
        {0, 0x879C, 732},  {0, 0x889F, -1},   {1, 0xEAA4, 7164}, {3, 0x889F, 733},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFontGlyphIndex(c.size, c.code), c.index) << c.size << " " << std::hex << c.code;
    // Two pixels share a byte. At size 16 the 192 half glyphs of 8x16 take 64 bytes each, which is
    // 48 * 256 in all, and a full glyph takes 16 * 16 / 2 = 128.
    EXPECT_EQ(GetFontFileSize(2), 48u * 256 + 7165u * 128);
    EXPECT_EQ(GetFontFileSize(0), 48u * 64 + 733u * 32);
    EXPECT_EQ(GetFontFileSize(5), 48u * 1024 + 3713u * 512);
}

TEST(FontTables, SizesAndLeadBytes)
{
    // With TRUE a line is the glyph height plus 8 at all six sizes; with FALSE it adds 2 for the
    // two smallest and 4 for the others.
    const int w[] = {8, 12, 16, 20, 24, 32}, lf[] = {16, 20, 24, 28, 32, 40}, l[] = {10, 14, 20, 24, 28, 36};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(GetFontWidth(i), w[i]);
        EXPECT_EQ(GetFontHeight(i), w[i]);
        EXPECT_EQ(GetFontLineHeight(i, TRUE), lf[i]);
        EXPECT_EQ(GetFontLineHeight(i, FALSE), l[i]);
    }
    // 0xA0 to 0xDF are single-byte characters, so they must not swallow the byte after them.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(IsFontLeadByte(static_cast<BYTE>(c)), (c >= 0x80 && c <= 0x9F) || c >= 0xE0) << c;
}

TEST(FontBlend, CoverageOverPixels)
{
    // The top four bits of a pixel are its coverage. Old and new coverage add up and stop at 15,
    // so 0xA and 8 give F rather than wrapping to 2.
    struct {
        WORD dest;
        int cov;
        WORD color;
        WORD want;
    } cases[] = {
        {0x0000, 15, 0xF52, 0xFF52},  // transparent: exact colour
        {0x0ABC, 0, 0xF52, 0x0F52},   // transparent takes the colour even at 0
        {0xA000, 8, 0xFFF, 0xF888},   // trunc(8/15 * 15) = 8 (x rounds just above 8/15)
        {0xA840, 8, 0x000, 0xF310},   // trunc(7/15 * 8) = 3, trunc(7/15 * 4) = 1
        {0x3FFF, 0, 0x000, 0x3FFF},   // nothing covers: unchanged
        {0xF123, 15, 0xFC7, 0xFFC7},  // full cover replaces
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendFontPixel(c.dest, c.cov, c.color), c.want) << std::hex << c.dest << " " << c.cov;
}

TEST(FontBlend, TablesMatchTheBlendForEveryPixel)
{
    for (WORD color : {g_FontColors[0], g_FontColors[2], g_FontColors[8], g_FontColors[19]}) {
        // Built for one colour and reused for all 65536 pixels and 16 coverages, so a rounding
        // difference between table and formula cannot hide.
        CFont::SBlendTable t;
        t.Build(color);
        for (int d = 0; d < 0x10000; ++d)
            for (int a = 0; a < 16; ++a)
                ASSERT_EQ(t.Blend(static_cast<WORD>(d), a), BlendFontPixel(static_cast<WORD>(d), a, color))
                    << std::hex << color << " " << d << " " << a;
    }
}

TEST_F(FontTest, HalfAndFullWidthGlyphsLandPixelExact)
{
    LoadMarkedSet();
    Canvas c(64, 20);
    // "A", then the first kanji, then "B".
    const char text[] = {'A', static_cast<char>(0x88), static_cast<char>(0x9F), 'B', 0};
    // The pointer already stands at (1, 2), so the limits passed are the room left from there, not
    // the canvas size.
    m_Font.DrawText(text, &c.At(1, 2), c.w * 2, 0, c.w - 1, c.h - 2);
    // Goes over the whole canvas, so that a pixel drawn outside the cells is caught too.
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            WORD want = 0;
            if (y >= 2 && y < 18) {
                const int gx = x - 1, gy = y - 2;
                // Glyph 33 has coverage 33 mod 15 + 1 = 4, giving 0x4FFF; 'B' is glyph 34 and
                // gives 0x5FFF.
                if (gx == 0)
                    want = static_cast<WORD>(((33 % 15 + 1) << 12) | 0xFFF);  // 'A': glyph 33
                else if (gx >= 8 && gx < 24) {
                    const int fx = gx - 8;
                    // 733 mod 16 is 13, so the kanji's full pixel is in column 13 of its first
                    // row.
                    if (gy == 0 && fx == 733 % 16)
                        want = 0xFFFF;
                    else if (fx == 0 && gy == 15)
                        want = 0x9FFF;
                    else
                        want = 0x0FFF;  // transparent pixels take the colour
                } else if (gx == 24)
                    want = static_cast<WORD>(((34 % 15 + 1) << 12) | 0xFFF);
                else if (gx > 0 && gx < 32)
                    want = 0x0FFF;
            }
            ASSERT_EQ(c.At(x, y), want) << x << "," << y;
        }
}

TEST_F(FontTest, PenAdvanceBoldColourAndOddBytes)
{
    LoadMarkedSet();
    // Starts opaque black, so that blended colour and untouched pixels can be told apart.
    Canvas a(80, 16, 0xF000);
    // Bold draws twice one pixel apart; the pen still moves 8 then 16.
    m_Font.m_nWeight = FONT_WEIGHT_BOLD;
    const char bold[] = {'!', static_cast<char>(0x81), static_cast<char>(0x40 + 33), '!', 0};
    m_Font.DrawText(bold, a.px.data(), a.w * 2, 25, a.w, a.h);
    // '!' is glyph 1 (coverage 2): 2/15 of white over black, index 25
    // falling back to white.
    EXPECT_EQ(a.At(0, 5), 0xF222);
    EXPECT_EQ(a.At(1, 5), 0xF222);  // the bold copy
    EXPECT_EQ(a.At(2, 5), 0xF000);
    // Glyph 33 has its mark in column 33 mod 16 = 1, so it shows at x = 9 and, for the bold copy,
    // at x = 10.
    EXPECT_EQ(a.At(8 + 33 % 16, 0) & 0xFFF, 0xFFF);
    EXPECT_EQ(a.At(8 + 33 % 16 + 1, 0) & 0xFFF, 0xFFF);
    EXPECT_NE(a.At(24, 3), 0xF000);  // the second '!' at 8 + 16
    EXPECT_NE(a.At(25, 3), 0xF000);
    EXPECT_EQ(a.At(23, 3), 0xF000);

    // A control byte leaves a blank half cell; a lead byte before the end
    // stops the text; a code with no glyph advances a full cell.
    m_Font.m_nWeight = FONT_WEIGHT_NORMAL;
    Canvas b(80, 16);
    const char odd[] = {'\x01', '!', static_cast<char>(0x88), static_cast<char>(0x40), '!',
                        static_cast<char>(0x90), 0};
    // The cells start at 0 for the control byte, 8 for '!', 16 for 0x8840, which has no glyph, and
    // 32 for the second '!'. The lone 0x90 would start at 40, so everything from there on must
    // stay empty.
    m_Font.DrawText(odd, b.px.data(), b.w * 2, 2, b.w, b.h);
    EXPECT_EQ(b.At(0, 0), 0);
    EXPECT_EQ(b.At(8, 0), static_cast<WORD>((2 << 12) | 0xF52));
    EXPECT_EQ(b.At(16, 0), 0);
    EXPECT_EQ(b.At(32, 0), static_cast<WORD>((2 << 12) | 0xF52));
    for (int x = 40; x < 80; ++x)
        EXPECT_EQ(b.At(x, 0), 0) << x;
}

TEST_F(FontTest, LargeSizeStopsAtItsLastRow)
{
    LoadMarkedSet(5);
    Canvas c(96, 32);
    // 0x9873 is the first code past the large set's last glyph, so it leaves a blank cell 32
    // pixels wide and '!' lands at x = 32.
    const char text[] = {static_cast<char>(0x98), static_cast<char>(0x73), '!', 0};
    m_Font.DrawText(text, c.px.data(), c.w * 2, 0, c.w, c.h);
    for (int x = 0; x < 32; ++x)
        ASSERT_EQ(c.At(x, 0), 0) << x;
    EXPECT_EQ(c.At(32, 5), static_cast<WORD>((2 << 12) | 0xFFF));
}

TEST_F(FontTest, TextIsClippedToTheImage)
{
    LoadMarkedSet();
    // Guard pixels around a 20 x 10 image inside a larger buffer.
    Canvas c(40, 30, 0x1234);
    // The row length is that of the whole buffer, so a row of the image steps over the guard
    // pixels on both sides.
    SFontImage img{c.w * 2, &c.At(5, 5), 20, 10};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            c.At(5 + x, 5 + y) = 0;
    // Two full and three half cells need 56 pixels where 17 are left, and 16 rows where 8 are
    // left, so the text is cut on the right and at the bottom.
    const char text[] = {static_cast<char>(0x88), static_cast<char>(0x9F), static_cast<char>(0x88),
                         static_cast<char>(0x9F), 'A', 'A', 'A', 0};
    g_Font.m_Glyphs[2] = m_Font.m_Glyphs[2];
    SetFontSize(2);
    g_Font.m_nWeight = FONT_WEIGHT_BOLD;
    DrawFontTextAt(text, 3, 2, &img, 0);
    DrawFontTextAt(text, 20, 0, &img, 0);   // outside: nothing
    DrawFontTextAt(text, -1, 0, &img, 0);
    // The global font is restored before the checks, because a failing ASSERT leaves the test at
    // once.
    g_Font.m_nWeight = FONT_WEIGHT_NORMAL;
    g_Font.m_Glyphs[2].clear();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 5 && y < 15;
            if (!inside) {
                ASSERT_EQ(c.At(x, y), 0x1234) << x << "," << y;
            }
        }
    EXPECT_EQ(c.At(5 + 3 + 733 % 16, 5 + 2), 0xFFFF);
}

TEST_F(FontTest, ShortOrMissingSetsDrawNothingButAdvance)
{
    testkit::FontWriter w(16, 10);
    // The set holds 10 full glyphs where size 16 needs 7165. It is refused whole, and drawing must
    // then leave the canvas as it was.
    EXPECT_FALSE(m_Font.SetGlyphSet(2, w.Bytes().data(), static_cast<DWORD>(w.Bytes().size())));
    EXPECT_TRUE(m_Font.m_Glyphs[2].empty());
    Canvas c(32, 16, 0x4321);
    m_Font.DrawText("AB", c.px.data(), c.w * 2, 0, c.w, c.h);
    for (WORD p : c.px)
        ASSERT_EQ(p, 0x4321);
}

class FontLoad : public DeviceTest {};

TEST_F(FontLoad, InitializeReadsTheArchiveAndRefusesShortFiles)
{
    testkit::FontWriter good(16, 7165);
    good.SetHalf(33, [](int, int) { return 15; });
    archives.Add(FONT_ARCHIVE, "font16._da", good.Bytes());
    testkit::FontWriter small(8, 733);
    archives.Add(FONT_ARCHIVE, "font8._da", small.Bytes());
    testkit::FontWriter shortFile(12, 100);
    archives.Add(FONT_ARCHIVE, "font12._da", shortFile.Bytes());
    MountArchives();
    CLogCapture log;
    CFont font;
    // Both values are set to something else first, so the 2 and 400 found later must come from
    // Initialize.
    font.m_nSize = 4;
    font.m_nWeight = 700;
    font.Initialize();
    // One refused file and three absent ones do not keep the font from counting as loaded; those
    // sizes simply stay empty.
    EXPECT_TRUE(font.m_bLoaded);
    EXPECT_EQ(font.m_nSize, 2);
    EXPECT_EQ(font.m_nWeight, 400);
    EXPECT_EQ(font.m_Glyphs[0].size(), small.Bytes().size());
    EXPECT_TRUE(font.m_Glyphs[1].empty());
    EXPECT_EQ(font.m_Glyphs[2].size(), good.Bytes().size());
    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE(font.m_Glyphs[i].empty());
    const auto entries = log.Entries();
    // Joins the entries so that a search does not depend on how a message is divided between them.
    const std::string all = [&] {
        std::string s;
        for (const auto& e : entries)
            s += e;
        return s;
    }();
    EXPECT_NE(all.find("'font12._da' is"), std::string::npos) << all;
    EXPECT_NE(all.find("Load 'font20._da' Failed."), std::string::npos);
    EXPECT_NE(all.find("Load 'font32._da' Failed."), std::string::npos);
    font.Release();
    EXPECT_FALSE(font.m_bLoaded);
    EXPECT_TRUE(font.m_Glyphs[2].empty());
}

}  // namespace

// ---- on the real device (headless): text drawn 1:1 shows no blur ----

#include "core/app_state.h"
#include "core/settings.h"
#include "render/blend_mode.h"
#include "render/device_resources.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"

namespace {

class FontOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
    }
    void TearDown() override
    {
        testkit::StopRealDevice();
        g_Font.m_Glyphs[2].clear();
    }
};

TEST_F(FontOnScreen, LineOfTextIsPixelExactAt640By480)
{
    ASSERT_TRUE(CreateDirectX8() && CreateDirect3D(false) && InitBackBaffer() && InitViewPort());
    ASSERT_EQ(g_nScreenWidth, 640);
    // Checkerboard glyphs: any filtering between texels would show grey.
    testkit::FontWriter w(16, 7165);
    // Odd and even pixels alternate here, while the kanji uses 2x2 blocks, so a cell drawn with
    // the wrong glyph would not match either.
    for (int n = 0; n < 192; ++n)
        w.SetHalf(n, [](int x, int y) { return ((x + y) & 1) ? 15 : 0; });
    w.SetFull(733, [](int x, int y) { return ((x ^ y) & 2) ? 15 : 0; });
    ASSERT_TRUE(g_Font.SetGlyphSet(2, w.Bytes().data(), static_cast<DWORD>(w.Bytes().size())));
    SetFontSize(2);
    g_Font.m_nWeight = FONT_WEIGHT_NORMAL;

    IDirect3DTexture8* pTex = nullptr;
    ASSERT_EQ(g_TextureCache.CreateTexture(256, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pTex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(pTex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Cleared row by row, as the pitch may be longer than the 512 bytes that 256 pixels take.
    for (int y = 0; y < 16; ++y)
        std::memset(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, 0, 512);
    const SFontImage img{lr.Pitch, static_cast<WORD*>(lr.pBits), 256, 16};
    const char text[] = {'A', 'b', static_cast<char>(0x88), static_cast<char>(0x9F), 'z', 0};
    DrawFontTextAt(text, 0, 0, &img, 0);
    // The texture has to be unlocked before the device may draw with it.
    pTex->UnlockRect(0);

    g_pd3dDevice->BeginScene();
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    SetBlendMode(BLEND_NO_ZTEST | BLEND_NO_CULL, 0);
    CacheSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    CacheSetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Linear filtering is on deliberately: a quad off by a fraction of a pixel would mix
    // neighbouring texels, which point sampling could hide.
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    g_TextureCache.SetTexture(0, pTex);
    // 256 by 16 pixels for a texture of the same size, so one texel falls on one pixel.
    DrawRect2D(100, 50, 356, 66, 0, 0, 1, 1, 0xFFFFFFFF, 0);
    g_pd3dDevice->EndScene();

    UINT nShotWidth = 0;
    const std::vector<DWORD> shot = testkit::ReadBackBuffer(&nShotWidth);
    ASSERT_EQ(shot.size(), 640u * 480u);
    int nWhite = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x) {
            const DWORD px = shot[static_cast<size_t>(50 + y) * nShotWidth + 100 + x];
            int cov = 0;
            // The half cells 'A', 'b' and 'z' start at even columns, so the checkerboard can be
            // computed from the x of the whole line. The kanji takes columns 16 to 31, and past 40
            // the line is empty.
            if (x < 16 || (x >= 32 && x < 40))
                cov = ((x + y) & 1) ? 15 : 0;
            else if (x >= 16 && x < 32)
                cov = (((x - 16) ^ y) & 2) ? 15 : 0;
            const DWORD want = cov ? 0xFFFFFF : 0;
            nWhite += want != 0;
            ASSERT_EQ(px, want) << x << "," << y;
        }
    // Guards the expected picture itself against being blank; the three half cells give 192 white
    // pixels and the kanji 128.
    EXPECT_GT(nWhite, 100);
    g_TextureCache.ReleaseTexture(&pTex);
}

}  // namespace
