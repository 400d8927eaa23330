/*
 * Tests a grid of diffuse and specular colours that is parsed from bytes, looked up by position
 * and loaded either from a loose file or from an archive. Parse and GetColorMap are tried on local
 * maps with images built in memory. The two loaders fill the global g_ColorMap and report through
 * a flag hook, so both fixtures reset the flags before a test and release the map after it. A file
 * that is present but broken is kept apart from one that is absent throughout.
 */
#include "render/color_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testkit/color_map_writer.h"

namespace {

// Collects the flags passed to the hook; tests set it back to 0 between loads to see what each one
// raised.
DWORD g_dwFlags = 0;

// Covers parsing, look-up and loose files, none of which need a device here.
class ColorMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_dwFlags = 0;
        g_pfnSetMapFlag = [](DWORD f) { g_dwFlags |= f; };
    }
    void TearDown() override
    {
        g_pfnSetMapFlag = nullptr;
        g_ColorMap.Release();
    }
    // Returns void because ASSERT macros can only be used in such functions.
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

TEST_F(ColorMapTest, LookUpAveragesTheNeighbourhood)
{
    // 4 x 4 x 4 grid, uniform except cell (3, 3, 3) which is white.
    testkit::ColorMapDesc d = testkit::MakeUniformColorMap(4, 4, 4, 0x00404040, 0x00808080);
    // The index is x + 4 * (y + 4 * z), which makes this the last of the 64 cells.
    d.diffuse[3 + 4 * (3 + 4 * 3)] = 0x00FFFFFF;
    const std::vector<uint8_t> image = testkit::WriteColorMap(d);
    CColorMap map;
    ASSERT_TRUE(map.Parse(image.data(), image.size(), "t"));

    // A value that no expected result equals, so an output that was not written can be told from a
    // computed one.
    const DWORD kUntouched = 0x12345678;
    const struct {
        const char* what;
        float x, y, z;
        DWORD diffuse, specular;
    } kCases[] = {
        // 64 + (255 - 64) * 0.2 = 102.2; 128 / 2 = 64
        {"inside, uniform", 1.0f, 1.2f, 0.9f, 0xFF666666u, 0x00404040u},
        {"on the minimum", 0.0f, 1.0f, 1.0f, kUntouched, kUntouched},
        {"on the maximum", 1.0f, 3.0f, 1.0f, kUntouched, kUntouched},
        {"outside", 1.0f, 1.0f, -2.0f, kUntouched, kUntouched},
        // corner cell (3,3,3): 8 cells inside, one white: (7*64 + 255) / 8 = 87.875 -> 121
        {"corner averages 8 cells", 2.9f, 2.9f, 2.9f, 0xFF797979u, 0x00404040u},
    };
    // Positions must lie strictly between the bounds; on a bound nothing is written. Diffuse is
    // averaged, raised a fifth of the way to 255 and given alpha 255, while specular is halved
    // with alpha 0. In the corner row 87.875 + 33.425 = 121.3 gives 0x79; cutting the average to
    // 87 first would give 120.
    for (const auto& k : kCases) {
        DWORD dd = kUntouched, ds = kUntouched;
        map.GetColorMap(k.x, k.y, k.z, &dd, &ds);
        EXPECT_EQ(dd, k.diffuse) << k.what;
        EXPECT_EQ(ds, k.specular) << k.what;
    }
    // Channels are kept apart (blue, green, red bytes).
    testkit::ColorMapDesc c = testkit::MakeUniformColorMap(3, 3, 3, 0x00FF0000, 0x000000FF);
    const std::vector<uint8_t> ci = testkit::WriteColorMap(c);
    // Parsing into a map that is already loaded replaces its grid.
    ASSERT_TRUE(map.Parse(ci.data(), ci.size(), "c"));
    DWORD dd = 0, ds = 0;
    map.GetColorMap(1, 1, 1, &dd, &ds);
    // Red is already 255 and stays there, while blue and green rise from 0 to 51, which is 0x33.
    // Specular blue is 255 / 2, cut to 127.
    EXPECT_EQ(dd, 0xFFFF3333u);
    EXPECT_EQ(ds, 0x0000007Fu);
}

// A look-up without a grid leaves the caller's values in place, so callers can preset their
// defaults.
TEST_F(ColorMapTest, EmptyMapWritesNothing)
{
    CColorMap map;
    DWORD dd = 7, ds = 9;
    map.GetColorMap(0.5f, 0.5f, 0.5f, &dd, &ds);
    EXPECT_EQ(dd, 7u);
    EXPECT_EQ(ds, 9u);
}

TEST_F(ColorMapTest, BadFilesAreRefused)
{
    CColorMap map;
    testkit::ColorMapDesc grid = testkit::MakeUniformColorMap(3, 2, 2, 1, 2);
    testkit::ColorMapDesc mismatch = grid;
    mismatch.bounds[3] = 9.0f; // bounds say 10 cells along x, the file holds 3
    testkit::ColorMapDesc nan = grid;
    nan.bounds[4] = std::nanf("");
    testkit::ColorMapDesc huge = grid;
    // The cell count is 2 to the power 48, which is 0 in 32 bits, so a size check in 32-bit
    // arithmetic would let it through. The bounds are changed to match, leaving the missing data
    // as the reason for refusal.
    huge.nx = huge.ny = huge.nz = 0x10000;
    huge.bounds[3] = huge.bounds[4] = huge.bounds[5] = 65535.0f;
    std::vector<uint8_t> shortImage = testkit::WriteColorMap(grid);
    shortImage.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> image;
    } kCases[] = {
        {"grid and bounds disagree", testkit::WriteColorMap(mismatch)},
        {"bounds not a number", testkit::WriteColorMap(nan)},
        {"cells beyond the file", testkit::WriteColorMap(huge)},
        {"one byte short", shortImage},
        {"header only", std::vector<uint8_t>(shortImage.begin(), shortImage.begin() + 51)},
    };
    for (const auto& k : kCases) {
        // One map serves all rows, so each refusal must also leave it unloaded for the next.
        EXPECT_FALSE(map.Parse(k.image.data(), k.image.size(), "bad")) << k.what;
        EXPECT_FALSE(map.IsLoaded()) << k.what;
    }
}

TEST_F(ColorMapTest, LooseFileLoads)
{
    // The work folder comes from the environment, with the current folder as fallback.
    const std::string dir = std::string(std::getenv("VRN_TEST_WORK") ? std::getenv("VRN_TEST_WORK") : ".");
    // A dot in a folder name must not cut the path.
    const std::string folder = dir + "/map.v1";
    std::system(("mkdir -p '" + folder + "'").c_str());
    WriteFile(folder + "/town.clm", testkit::WriteColorMap(testkit::MakeUniformColorMap(3, 3, 3, 0x404040, 0)));
    // The caller passes the model's path and the loader swaps the extension, so town.x finds
    // town.clm.
    EXPECT_TRUE(LoadColorMap((folder + "/town.x").c_str()));
    EXPECT_TRUE(g_ColorMap.IsLoaded());
    EXPECT_EQ(g_dwFlags, MAP_FLAG_COLOR_MAP);

    // An existing but unreadable file still counts as loaded, with no grid.
    g_dwFlags = 0;
    WriteFile(folder + "/cave.clm", {1, 2, 3});
    EXPECT_TRUE(LoadColorMap((folder + "/cave.x").c_str()));
    EXPECT_FALSE(g_ColorMap.IsLoaded());
    EXPECT_EQ(g_dwFlags, MAP_FLAG_COLOR_MAP);

    g_dwFlags = 0;
    // An absent file differs from an unreadable one: the result is false and no flag is raised.
    EXPECT_FALSE(LoadColorMap((folder + "/none.x").c_str()));
    EXPECT_EQ(g_dwFlags, 0u);
}

} // namespace

#include "device_fixture.h"

namespace {

// The same hook and clean-up on top of the device fixture, which supplies the archives. The map is
// released before the base tears down.
class ColorMapArchive : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        g_dwFlags = 0;
        g_pfnSetMapFlag = [](DWORD f) { g_dwFlags |= f; };
    }
    void TearDown() override
    {
        g_pfnSetMapFlag = nullptr;
        g_ColorMap.Release();
        DeviceTest::TearDown();
    }
};

TEST_F(ColorMapArchive, EntryNamedAfterTheMapLoads)
{
    const std::vector<uint8_t> town =
        testkit::WriteColorMap(testkit::MakeUniformColorMap(3, 3, 3, 0x00806040, 0x00204060));
    // The entry name is the map's base name in capitals with its own extension, so town.x leads to
    // TOWN._LM.
    archives.Add(COLOR_MAP_ARCHIVE, "TOWN._LM", town);
    archives.Add(COLOR_MAP_ARCHIVE, "CAVE._LM", {1, 2, 3});
    // Sits in the neighbouring archive to prove that only COLOR_MAP_ARCHIVE is searched.
    archives.Add(COLOR_MAP_ARCHIVE + 1, "FIELD._LM",
                 testkit::WriteColorMap(testkit::MakeUniformColorMap(3, 3, 3, 0x00806040, 0)));
    MountArchives();

    // Folder and extension of the map path do not matter.
    ASSERT_TRUE(LoadColMapLB("data\\map\\x-file\\map20\\town.x"));
    EXPECT_TRUE(g_ColorMap.IsLoaded());
    EXPECT_EQ(g_dwFlags, MAP_FLAG_COLOR_MAP);
    // The same look-ups as the file read directly.
    CColorMap direct;
    ASSERT_TRUE(direct.Parse(town.data(), town.size(), "town"));
    // The bounds run from 0 to 2, so 2.2 lies outside and both maps must leave the zeros alone.
    for (float v : {1.0f, 1.5f, 2.2f}) {
        DWORD d0 = 0, s0 = 0, d1 = 0, s1 = 0;
        g_ColorMap.GetColorMap(v, v, v, &d0, &s0);
        direct.GetColorMap(v, v, v, &d1, &s1);
        EXPECT_EQ(d0, d1) << v;
        EXPECT_EQ(s0, s1) << v;
        // Two maps that wrote nothing would also agree, so alpha 255 at 1.5 proves that a colour
        // was really looked up.
        if (v == 1.5f) {
            EXPECT_EQ(d0 >> 24, 0xFFu) << "inside the grid";
        }
    }

    // A broken entry is still a colour map, with no grid.
    g_dwFlags = 0;
    EXPECT_TRUE(LoadColMapLB("cave.x"));
    EXPECT_FALSE(g_ColorMap.IsLoaded());
    EXPECT_EQ(g_dwFlags, MAP_FLAG_COLOR_MAP);

    // Missing here (the entry is in another archive): false, flag untouched.
    g_dwFlags = 0;
    EXPECT_FALSE(LoadColMapLB("field.x"));
    EXPECT_FALSE(g_ColorMap.IsLoaded());
    EXPECT_EQ(g_dwFlags, 0u);
}

}  // namespace
