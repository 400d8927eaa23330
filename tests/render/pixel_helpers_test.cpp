/*
 * Checks the helpers that compare, convert, copy, grey and blend pixels, and the cache of chip
 * pages built from 16 x 16 tiles. The plain tests work on arrays in memory, while the fixture
 * tests need a device because their helpers take textures. Expected values are written out by
 * hand, so a change in rounding or in the treatment of alpha makes them fail. The chip page test
 * is one long sequence in which later results depend on the order of the earlier requests.
 */
#include <cstring>
#include <vector>

#include "render/device_resources.h"
#include "render/pixel_helpers.h"
#include "render_fixture.h"

namespace {

using PixelHelpers = RenderTest;

// The 32-bit colour is cut down to the field widths of the format before comparing. For 0x00FF0307
// in R5G6B5, green 3 >> 2 and blue 7 >> 3 both become 0, which leaves pure red. Alpha takes no
// part, and a format without a rule, such as L8, never matches, not even white with white.
TEST(PixelFormats, IsPixelColorPerFormat)
{
    struct Case {
        D3DFORMAT format;
        DWORD pixel;
        D3DCOLOR colour;
        bool same;
    };
    const Case cases[] = {
        {D3DFMT_R5G6B5, 0xF800, 0xFFFF0000, true},
        {D3DFMT_R5G6B5, 0xF820, 0xFFFF0000, false},  // one step of green
        {D3DFMT_R5G6B5, 0xF800, 0x00FF0307, true},   // bits below the field width are ignored
        {D3DFMT_X1R5G5B5, 0x7C00, 0xFFFF0000, true},
        {D3DFMT_A1R5G5B5, 0xFC00, 0xFFFF0000, true},  // alpha ignored
        {D3DFMT_A1R5G5B5, 0x7C01, 0xFFFF0000, false},
        {D3DFMT_A4R4G4B4, 0x0F00, 0xFFFF0000, true},
        {D3DFMT_X8R8G8B8, 0x00FF0000, 0xFFFF0000, true},
        {D3DFMT_A8R8G8B8, 0x12FF0000, 0xFFFF0000, true},
        {D3DFMT_A8R8G8B8, 0xFFFE0000, 0xFFFF0000, false},
        {D3DFMT_R8G8B8, 0xFF0000, 0xFFFF0000, true},
        {D3DFMT_L8, 0xFF, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << std::hex << c.pixel);
        EXPECT_EQ(IsPixelColor(c.format, c.pixel, c.colour), c.same);
    }
}

TEST(PixelFormats, ConvertRowsTo4444PerFormatAndScaling)
{
    struct Case {
        D3DFORMAT format;
        DWORD pixel;
        WORD expect;
    };
    // Channels keep their top four bits: 0x8410 is red 16, green 32, blue 16, giving 16 >> 1, 32
    // >> 2 and 16 >> 1, so 8 each. Alpha comes out as 15 except for A4R4G4B4, which passes through
    // unchanged; even a source alpha of zero becomes opaque.
    const Case cases[] = {
        {D3DFMT_R5G6B5, 0xFFFF, 0xFFFF},     {D3DFMT_R5G6B5, 0x8410, 0xF888},
        {D3DFMT_X1R5G5B5, 0x7FFF, 0xFFFF},   {D3DFMT_A1R5G5B5, 0x4210, 0xF888},
        {D3DFMT_A4R4G4B4, 0x1234, 0x1234},   {D3DFMT_X8R8G8B8, 0x00804020, 0xF842},
        {D3DFMT_A8R8G8B8, 0x00FFFFFF, 0xFFFF}, {D3DFMT_R8G8B8, 0x00804020, 0xF842},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const int bpp = GetFormatBytes(c.format);
        // Four equal source pixels are shrunk to two, so both results must match whichever columns
        // are sampled. Copying the low bytes of the DWORD relies on little-endian order, which
        // also suits the three-byte format.
        std::vector<BYTE> src(4 * bpp);
        for (int i = 0; i < 4; ++i)
            std::memcpy(&src[i * bpp], &c.pixel, bpp);
        WORD dst[2] = {};
        ConvertRowsTo4444(dst, 0, 0, 2, 1, 2, src.data(), 0, 0, 4, 1, 4, c.format);
        EXPECT_EQ(dst[0], c.expect);
        EXPECT_EQ(dst[1], c.expect);
    }
    // Nearest neighbour with 16.16 steps: 3 source columns onto 2 take 0 and 1.
    const WORD src[3] = {0x1111, 0x2222, 0x3333};
    WORD dst[2] = {};
    // The step is 3 * 65536 / 2 = 98304, or 1.5 columns: positions 0 and 1.5 truncate to columns 0
    // and 1.
    ConvertRowsTo4444(dst, 0, 0, 2, 1, 2, src, 0, 0, 3, 1, 3, D3DFMT_A4R4G4B4);
    EXPECT_EQ(dst[0], 0x1111);
    EXPECT_EQ(dst[1], 0x2222);
    WORD untouched = 0xABCD;
    // A format that cannot be converted must leave the destination as it was.
    ConvertRowsTo4444(&untouched, 0, 0, 1, 1, 1, src, 0, 0, 1, 1, 1, D3DFMT_L8);
    EXPECT_EQ(untouched, 0xABCD);
}

TEST(PixelFormats, CopiesClearsAndNames)
{
    const WORD src[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
    WORD dst[3 * 3] = {};
    // Right and bottom are exclusive, so this takes columns 1 and 2 of rows 0 and 1: the values 2,
    // 3, 6 and 7. They land at (1, 1) in the three-wide target, and the widths passed are in
    // pixels.
    const RECT rc = {1, 0, 3, 2};
    const POINT pt = {1, 1};
    EXPECT_TRUE(CopyRect16(src, &rc, 4, dst, &pt, 3));
    const WORD want[9] = {0, 0, 0, 0, 2, 3, 0, 6, 7};
    EXPECT_EQ(std::memcmp(dst, want, sizeof(dst)), 0);
    // No conversion takes place here; differing formats are refused.
    EXPECT_FALSE(CopyRectSameFormat(src, &rc, 4, D3DFMT_R5G6B5, dst, &pt, 3, D3DFMT_A4R4G4B4));
    DWORD d32[2] = {0x11111111, 0x22222222};
    ClearRows(d32, 1, 2, 4, D3DFMT_A8R8G8B8);
    EXPECT_EQ(d32[0], 0u);
    EXPECT_EQ(d32[1], 0u);
    ClearRows(d32 + 1, 1, 1, 4, D3DFMT_L8);  // unknown size: nothing

    char out[64];
    // The prefix goes in front of the file name, after the last backslash; the dot in the folder
    // name must not mislead the search.
    MakeMonoName(out, sizeof(out), "data\\tex.v1\\pic.bmp");
    EXPECT_STREQ(out, "data\\tex.v1\\mono_pic.bmp");
    EXPECT_TRUE(StripMonoPrefix(out, sizeof(out), "data\\tex.v1\\mono_pic.bmp"));
    EXPECT_STREQ(out, "data\\tex.v1\\pic.bmp");
    // A folder called mono is no prefix. The output still receives the unchanged name, so callers
    // can use it either way.
    EXPECT_FALSE(StripMonoPrefix(out, sizeof(out), "mono\\pic.bmp"));
    EXPECT_STREQ(out, "mono\\pic.bmp");
}

TEST_F(PixelHelpers, GreyConversionPerFormatKeepsAlpha)
{
    struct Case {
        D3DFORMAT format;
        DWORD pixel, grey;
    };
    // Grey is the truncated mean of the channels at the depth of the format: 0x7F30 gives (15 + 3
    // + 0) / 3 = 6 with alpha 7 kept, and 0x80FF0300 gives 258 / 3 = 86, which is 0x56.
    const Case cases[] = {
        // R5G6B5: red 30, green top bits 9, blue 3 -> 14; green written 2 * 14.
        {D3DFMT_R5G6B5, (30u << 11) | (19u << 5) | 3u, (14u << 11) | (28u << 5) | 14u},
        {D3DFMT_A1R5G5B5, 0x8000u | (30u << 10) | (9u << 5) | 3u, 0x8000u | (14u << 10) | (14u << 5) | 14u},
        {D3DFMT_X1R5G5B5, (31u << 10), (10u << 10) | (10u << 5) | 10u},
        {D3DFMT_A4R4G4B4, 0x7F30, 0x7666},
        {D3DFMT_A8R8G8B8, 0x80FF0300, 0x80565656},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Two levels, so that a conversion stopping after the top one is noticed.
        testkit::FakeTexture t(&Dev(), 4, 4, 2, 0, c.format, D3DPOOL_MANAGED);
        t.Level(0)->Fill(c.pixel);
        t.Level(1)->Fill(c.pixel);
        ConvertTextureToMono(&t);
        EXPECT_EQ(t.Level(0)->Pixel(3, 3), c.grey);
        EXPECT_EQ(t.Level(1)->Pixel(1, 1), c.grey);
    }
}

TEST_F(PixelHelpers, CopyToTextureAndBlend)
{
    testkit::FakeTexture t(&Dev(), 4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
    const WORD src[2 * 2] = {0xF00F, 0x80F0, 0x0FFF, 0xFFFF};
    const RECT rc = {0, 0, 2, 2};
    POINT pt = {2, 2};
    ASSERT_TRUE(CopyRectToTexture(src, &rc, 2, &t, &pt));
    EXPECT_EQ(t.Level(0)->Pixel(2, 2), 0xF00Fu);
    EXPECT_EQ(t.Level(0)->Pixel(3, 3), 0xFFFFu);
    // A 2 x 2 block at (3, 3) would reach column 5 of a texture four wide.
    pt = {3, 3};  // does not fit
    EXPECT_FALSE(CopyRectToTexture(src, &rc, 2, &t, &pt));

    // Blend texels (2,2) and (3,2) over a two-pixel image.
    WORD image[2] = {0x0444, 0x4444};
    const RECT br = {2, 2, 4, 3};
    const POINT ip = {0, 0};
    ASSERT_TRUE(BlendPixels4444(&t, &br, image, 2, &ip, false));
    // For the next pixel, texel 0x80F0 over 0x4444 gives red 4 + trunc(-2.13) = 2 and green 4 +
    // trunc(5.87) = 9.
    EXPECT_EQ(image[0], 0xF00F);  // opaque texel replaces
    // x = 8/15: each channel r + trunc(x (o - r)); alpha 4 + trunc(x * 4) = 6.
    EXPECT_EQ(image[1], 0x6292);
    WORD halved[1] = {0x0000};
    const RECT one = {2, 2, 3, 3};
    // With the last argument set, the colour is halved but not the alpha: blue 15 becomes 7 and
    // alpha stays 15.
    ASSERT_TRUE(BlendPixels4444(&t, &one, halved, 1, &ip, true));
    EXPECT_EQ(halved[0], 0xF007);
}

TEST_F(PixelHelpers, ChipPagesAreLeastRecentlyUsedAndBuiltFromTiles)
{
    for (int i = 0; i < WORK_TEXTURE_COUNT; ++i)
        g_WorkTextures[i] = nullptr;
    for (int i = 0; i < CHIP_PAGE_COUNT; ++i)
        ASSERT_EQ(g_TextureCache.CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                               &g_WorkTextures[CHIP_PAGE_FIRST_WORK_TEXTURE + i]),
                  S_OK);
    // Each tile is 16 x 16 pixels, and its values tell both the tile (high digit) and the pixel
    // (low byte).
    std::vector<WORD> tiles(3 * 256);
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 256; ++k)
            tiles[t * 256 + k] = static_cast<WORD>(0x1000 * (t + 1) + k);
    // One table entry for each 16 x 16 cell of a 256 x 256 page, row by row: entry 17 is cell (1,
    // 1), starting at pixel (16, 16), and entry 18 starts at (32, 16).
    std::vector<WORD> table(256, CHIP_TILE_EMPTY);
    table[0] = 2;
    table[17] = 0;
    table[18] = 7;  // beyond the source: an empty cell

    const int first = GetChipPage(1, 1, tiles.data(), 3, table.data());
    auto* page = static_cast<testkit::FakeTexture*>(g_WorkTextures[CHIP_PAGE_FIRST_WORK_TEXTURE + first]);
    EXPECT_EQ(page->Level(0)->Pixel(0, 0), 0x3000u);
    EXPECT_EQ(page->Level(0)->Pixel(15, 15), 0x30FFu);
    EXPECT_EQ(page->Level(0)->Pixel(16, 16), 0x1000u);
    EXPECT_EQ(page->Level(0)->Pixel(32, 16), 0u);
    // 500 is the age of the page asked for last.
    EXPECT_EQ(GetChipPageEntry(first).m_nAge, 500);

    // Every other key fills the rest; asking for the first again keeps it.
    for (int k = 2; k <= CHIP_PAGE_COUNT; ++k)
        GetChipPage(static_cast<SHORT>(k), 0, nullptr, 0, nullptr);
    // Found by its key pair, so the null tile source does no harm to the page.
    EXPECT_EQ(GetChipPage(1, 1, nullptr, 0, nullptr), first);
    // The 181st distinct key replaces the least recently used page (key 2).
    const int second = GetChipPage(2, 0, nullptr, 0, nullptr);
    // Keys 1 and 2 have just been asked for again, which leaves key 3 as the one unused the
    // longest; both of their pages must survive.
    const int evicted = GetChipPage(999, 0, nullptr, 0, nullptr);
    EXPECT_NE(evicted, first);
    EXPECT_NE(evicted, second);
    EXPECT_EQ(GetChipPageEntry(evicted).m_nKeyA, 999);
    int ages500 = 0;
    for (int i = 0; i < CHIP_PAGE_COUNT; ++i)
        ages500 += GetChipPageEntry(i).m_nAge == 500;
    // Each request ages the other pages, so a single page can hold the full value.
    EXPECT_EQ(ages500, 1);

    // A page whose staging surface cannot be made stays cleared.
    ReleaseChipPageStaging();
    // The staging surface is kept between calls. Without the release above, no new one would be
    // requested and the failure would not occur.
    Dev().FailMethod("CreateImageSurface", D3DERR_OUTOFVIDEOMEMORY, 1);
    const int failed = GetChipPage(1000, 0, tiles.data(), 3, table.data());
    // The key is not recorded, so a later request for 1000 cannot take the cleared page for a
    // finished one.
    EXPECT_EQ(GetChipPageEntry(failed).m_nKeyA, -1);
    ReleaseChipPageStaging();
    for (auto& t : g_WorkTextures)
        FreeTexture(&t);
}

}  // namespace
