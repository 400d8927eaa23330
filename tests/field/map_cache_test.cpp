// The map cache over a data folder built in code and over test archives,
// with the real model loader and mesh pipeline.
#include "field/map_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "field/field_state.h"
#include "render/render_fixture.h"
#include "testkit/archive_writer.h"
#include "testkit/color_map_writer.h"
#include "testkit/log_capture.h"
#include "testkit/model_writer.h"
#include "testkit/octree_writer.h"
#include "testkit/xmesh_writer.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {

// Recurses through all eight children wherever the child array is set. It counts stored entries,
// not distinct triangles: one filed in three nodes adds 3, so a total of 2 for a two-triangle
// floor shows that neither was filed twice.
size_t CountTriangles(const COctNode& n)
{
    size_t c = n.m_Triangles.size();
    if (n.m_pChildren)
        for (int i = 0; i < 8; ++i)
            c += CountTriangles(n.m_pChildren[i]);
    return c;
}

// Gives each test its own data folder and an empty cache. The map cache, the g_p pointers, the
// data folder and the archive switch are globals, so whatever a test changes in them would reach
// the next one if it were not reset here.
class MapCacheTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // Absolute: the log capture changes the working folder.
        m_strRoot = fs::absolute(std::string("mc_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name())
                        .string();
        // TearDown leaves the folder on disk, and loads write built trees into it. Trees from an
        // earlier run could otherwise be taken as stored ones.
        fs::remove_all(m_strRoot);
        fs::create_directories(m_strRoot);
        std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s\\", VrnToWindowsPath(m_strRoot).c_str());
        // ReleaseMapCache clears the entries and the g_p pointers but leaves the load switches
        // alone, so the assignment is needed to bring those back to their defaults.
        g_MapCache = MapCache{};
        ReleaseMapCache();
        InstallFieldHooks();
        g_dwMapFlags = 0;
        // Kept so that TearDown can put it back. With archives on, only the loose map folders are
        // read from disk, and tests that want other folders loose turn it off themselves.
        m_bSavedArchive = g_bUseArchive;
        g_bUseArchive = 1;
    }
    void TearDown() override
    {
        // The cache is emptied before the base fixture goes down, so no cached model outlives what
        // RenderTest set up.
        ReleaseMapCache();
        g_MapCache = MapCache{};
        g_bUseArchive = m_bSavedArchive;
        g_szDataDir[0] = 0;
        RenderTest::TearDown();
    }
    // A file below map\x-file\ of the data folder, aged so many seconds.
    std::string Put(const std::string& rel, const std::string& bytes, int nAge = 1000)
    {
        const std::string path = m_strRoot + "/map/x-file/" + rel;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        // The stream above is a temporary, closed at the end of its statement. The time must be
        // set after that, since writing the file would set it to now again.
        Age(rel, nAge);
        return path;
    }
    // Sets the file time to now minus nAge seconds: a larger age is an older file, and a negative
    // one lies in the future. It is a void function of its own because ASSERT_EQ cannot be used in
    // one that returns a value, as Put does.
    void Age(const std::string& rel, int nAge)
    {
        struct timespec t[2] = {};
        t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - nAge;
        ASSERT_EQ(utimensat(AT_FDCWD, (m_strRoot + "/map/x-file/" + rel).c_str(), t, 0), 0) << rel;
    }
    bool Exists(const std::string& rel) const { return fs::exists(m_strRoot + "/map/x-file/" + rel); }
    // A floor map of the given size.
    std::string Map(float size = 10)
    {
        testkit::XFrameDesc f;
        f.meshes = {testkit::XFloor(0, 0, size, size, 0)};
        return testkit::XMeshFileText({f});
    }
    // A wall stands in where a test must tell the special mesh from the draw mesh: its triangles
    // have a sideways normal, which no floor has.
    std::string Wall()
    {
        testkit::XFrameDesc f;
        f.meshes = {testkit::XWall(5, 0, 3, 0, 10)};
        return testkit::XMeshFileText({f});
    }
    // The bytes of a stored octree with a single leaf. The floor height y works as a marker: a
    // loaded triangle at 7 can only come from the stored file, as the meshes lie at 0.
    std::string Tree(float y)
    {
        const std::vector<uint8_t> b = testkit::WriteOctree(
            testkit::OctLeaf({-1, -1, -1}, {11, 11, 11}, testkit::OctFloor(0, 0, 10, 10, y)));
        return std::string(b.begin(), b.end());
    }

    std::string m_strRoot;
    BYTE m_bSavedArchive = 1;
};

// Searching backwards from position 0 can only match at the start of the line, so this is a prefix
// test. Callers can stop at the opening bracket and ignore the name that follows.
bool Has(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0)
            return true;
    return false;
}

} // namespace

TEST_F(MapCacheTest, LeastRecentlyUsedEntriesAreTakenAndKeysIgnoreCase)
{
    for (const char* name : {"a.x", "b.x", "c.x", "d.x", "e.x", "f.x"})
        Put(std::string("map20/") + name, Map());
    // With the trees switched off only the draw models are loaded, which is enough to watch how
    // entries are chosen.
    g_MapCache.m_bLoadMoveOct = g_MapCache.m_bLoadShadowOct = g_MapCache.m_bLoadScrollOct = 0;
    struct Step {
        const char* folder;
        const char* file;
        int nEntry;
        bool bHit;
    };
    // The first four names fill entries 0 to 3, and e.x replaces a.x in 0. The hit on b.x then
    // makes it recent, so f.x takes entry 2 from c.x instead of entry 1. No map31 folder is
    // written, so E.X can succeed only from the cache.
    const Step steps[] = {
        {"map20\\", "a.x", 0, false}, {"map20\\", "b.x", 1, false}, {"map20\\", "c.x", 2, false},
        {"map20\\", "d.x", 3, false}, {"map20\\", "e.x", 0, false}, // A was oldest
        {"map20\\", "b.x", 1, true},  {"map20\\", "f.x", 2, false}, // then C
        {"map31\\", "E.X", 0, true},                                // any case, any folder
        {"map20\\", "e.x", 0, true},                                // twice in a row
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file);
        // A new capture for each step, so a find line from an earlier hit cannot count for this
        // one.
        CLogCapture log;
        EXPECT_TRUE(LoadMapGeometry(s.folder, s.file));
        EXPECT_EQ(g_MapCache.m_nCurrent, s.nEntry);
        EXPECT_EQ(Has(log.Entries(), "MapCache find["), s.bHit);
        EXPECT_EQ(g_pMapModel, g_MapCache.m_Entries[s.nEntry].m_pModel.get());
        EXPECT_NE(g_pMapModel, nullptr);
        EXPECT_EQ(g_MapCache.m_Entries[s.nEntry].m_dwAge, 100u);
    }
    EXPECT_STREQ(g_MapCache.m_Entries[2].m_szName, "f.x");
    EXPECT_EQ(FindMapCache("C.x"), -1);
}

TEST_F(MapCacheTest, LooseFoldersArchivesAndFailures)
{
    Put("MAP25/m.x", Map());
    // map20 to map33 are loose even with the archives on.
    EXPECT_TRUE(LoadMapGeometry("MAP25\\", "m.x"));
    EXPECT_NE(g_pMapModel, nullptr);
    EXPECT_NE(g_pMoveOctree, nullptr);
    EXPECT_NE(g_pShadowOctree, nullptr);
    EXPECT_EQ(g_pScrollOctree, nullptr); // no "_scr.x"
    EXPECT_NE(g_pMapColorMap, nullptr);  // loose: an empty one
    EXPECT_FALSE(g_pMapColorMap->IsLoaded());
    // Another folder goes to the archives, which hold nothing here.
    Put("map01/n.x", Map());
    // n.x does lie in the data folder, so the failure below shows that a loose file is not used in
    // place of a missing archive entry.
    CLogCapture log;
    EXPECT_FALSE(LoadMapGeometry("map01\\", "n.x"));
    EXPECT_TRUE(Has(log.Entries(), "LoadMoveOctLB [n._CT] : Failed!."));
    EXPECT_EQ(g_pMoveOctree, nullptr);
    EXPECT_EQ(g_pMapColorMap, nullptr);
    // With the archives off it is loose too.
    g_bUseArchive = 0;
    EXPECT_FALSE(LoadMapGeometry("map01\\", "n.x")) << "a hit on the failed entry";
    // A failed load keeps its entry under the name, and later calls hit it even once the file
    // could be read. Only emptying the cache makes the loader look again.
    ReleaseMapCache();
    EXPECT_TRUE(LoadMapGeometry("map01\\", "n.x"));
    // A missing draw model fails the load; a name too long is refused.
    EXPECT_FALSE(LoadMapGeometry("map20\\", "none.x"));
    // The earlier load of map01 had set this pointer. A failed load must clear it, or the field
    // would go on using the tree of another map.
    EXPECT_EQ(g_pMoveOctree, nullptr);
    const std::string longName(300, 'a');
    EXPECT_FALSE(LoadMapGeometry("map20\\", longName.c_str()));
    EXPECT_EQ(FindMapCache(longName.c_str()), -1);
}

TEST_F(MapCacheTest, ArchiveSetsAreLoadedWhole)
{
    const std::string game = m_strRoot;
    setenv("VRN_GAME_DIR", game.c_str(), 1);
    VrnResetProgramDir();
    // Saved before it is overwritten. Both this path and the environment variable are put back at
    // the end of the test.
    const std::string savedProgramDir = g_szProgramDir;
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(game).c_str());
    testkit::ArchiveWriter w;
    // Three heights, one for each kind of tree, so a swap of the move (0), scroll (2) and shadow
    // (4) files would show in the checks below.
    const std::string t0 = Tree(0), t2 = Tree(2), t4 = Tree(4);
    w.Add(42, "M01._X3", testkit::WriteModel(testkit::MakeStaticQuadModel()));
    w.Add(43, "M01._CT", std::vector<uint8_t>(t0.begin(), t0.end()));
    w.Add(45, "M01._CL", std::vector<uint8_t>(t2.begin(), t2.end()));
    w.Add(52, "M01._HD", std::vector<uint8_t>(t4.begin(), t4.end()));
    w.Add(44, "M01._LM", testkit::WriteColorMap(testkit::MakeUniformColorMap(2, 2, 2, 0xFF808080u, 0)));
    w.Add(43, "M02._CT", std::vector<uint8_t>(t0.begin(), t0.begin() + 1000)); // cut short
    w.Write(game);
    // The archive code is given pointers into these two vectors, so they must live until the work
    // areas are taken back at the end. The directories are loaded only after the archives are
    // written and the buffers set.
    std::vector<BYTE> dirs(ARCHIVE_DIR_TABLE_SIZE), read(ARCHIVE_READ_BUFFER_SIZE);
    SetArchiveWorkAreas(dirs.data(), read.data(), ARCHIVE_READ_BUFFER_SIZE);
    LoadArchiveDirs();

    EXPECT_TRUE(LoadMapGeometry("map01\\", "m01.x"));
    ASSERT_NE(g_pMoveOctree, nullptr);
    ASSERT_NE(g_pScrollOctree, nullptr);
    ASSERT_NE(g_pShadowOctree, nullptr);
    EXPECT_EQ(g_pMoveOctree->GetRoot().m_Triangles[0].v[0].y, 0.0f);
    EXPECT_EQ(g_pScrollOctree->GetRoot().m_Triangles[0].v[0].y, 2.0f);
    EXPECT_EQ(g_pShadowOctree->GetRoot().m_Triangles[0].v[0].y, 4.0f);
    ASSERT_NE(g_pMapColorMap, nullptr);
    EXPECT_TRUE(g_pMapColorMap->IsLoaded());
    EXPECT_FALSE(g_ColorMap.IsLoaded()) << "the shared map stays as it was";
    EXPECT_EQ(g_dwMapFlags & MAP_FLAG_COLOR_MAP, MAP_FLAG_COLOR_MAP);

    CLogCapture log;
    EXPECT_FALSE(LoadMapGeometry("map01\\", "m02.x"));
    EXPECT_EQ(g_pMoveOctree, nullptr);
    EXPECT_TRUE(Has(log.Entries(), "LoadMoveOctLB [m02._CT] : Failed!."));
    EXPECT_EQ(g_pMapColorMap, nullptr) << "a missing archive colour map leaves none";

    // Done while the vectors still exist; afterwards the archive code would hold pointers to freed
    // memory.
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}

TEST_F(MapCacheTest, StoredOctreesAreUsedWhileNoSourceIsNewer)
{
    // Ages in seconds; -1 = the file is not there. The stored ".oct" holds a
    // floor at height 7, the meshes a floor at 0.
    struct Case {
        const char* what;
        int nMap, nMove, nOct;
        bool bOctCorrupt;
        bool bBuilt;
    };
    // A smaller age means a newer file. In "move mesh newer" the mesh is 50 seconds old and the
    // tree 100, so the tree is stale and gets built. In "map newer" the draw mesh alone is enough
    // to cause that, although the move mesh is older than the tree.
    const Case cases[] = {
        {"fresh", 300, 200, 100, false, false},
        {"move mesh newer", 300, 50, 100, false, true},
        {"map newer", 50, 200, 100, false, true},
        {"no move mesh", 300, -1, 100, false, false},
        {"no stored tree", 300, 200, -1, false, true},
        {"stored tree cut short", 300, 200, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case uses the name m.x, so without this the second one would be a cache hit and
        // read no files. The folder is cleared as well, because a build writes its tree back
        // there.
        ReleaseMapCache();
        fs::remove_all(m_strRoot + "/map");
        Put("map20/m.x", Map(), c.nMap);
        if (c.nMove >= 0)
            Put("map20/m_move.x", Map(4), c.nMove);
        if (c.nOct >= 0)
            Put("map20/m.oct", c.bOctCorrupt ? Tree(7).substr(0, 1400) : Tree(7), c.nOct);
        CLogCapture log;
        ASSERT_TRUE(LoadMapGeometry("map20\\", "m.x"));
        ASSERT_NE(g_pMoveOctree, nullptr);
        EXPECT_EQ(Has(log.Entries(), "GenerateMoveOct["), c.bBuilt);
        EXPECT_EQ(Has(log.Entries(), "LoadMoveOct["), !c.bBuilt);
        const COctNode& root = g_pMoveOctree->GetRoot();
        if (c.bBuilt) {
            // Built from "_move.x" (4 wide) or, without it, the draw mesh.
            EXPECT_EQ(CountTriangles(root), 2u);
            // The root box reaches 1 beyond the mesh on each side: the 4 wide move mesh gives 6,
            // the 10 wide draw mesh 12. The width therefore tells which mesh was used.
            EXPECT_FLOAT_EQ(root.m_vMax.x - root.m_vMin.x, c.nMove >= 0 ? 6.0f : 12.0f);
            // The new tree is written back with a later time than the draw mesh, so that the next
            // load can use it as stored.
            EXPECT_GT(fs::last_write_time(m_strRoot + "/map/x-file/map20/m.oct"),
                      fs::last_write_time(m_strRoot + "/map/x-file/map20/m.x"));
        } else {
            EXPECT_EQ(root.m_Triangles.at(0).v[0].y, 7.0f);
        }
    }
    // Without "_move.x" and without a stored tree the draw mesh serves.
    ReleaseMapCache();
    fs::remove_all(m_strRoot + "/map");
    Put("map20/m.x", Map());
    CLogCapture log;
    ASSERT_TRUE(LoadMapGeometry("map20\\", "m.x"));
    EXPECT_TRUE(Has(log.Entries(), "LoadMoveMeshError"));
    ASSERT_NE(g_pMoveOctree, nullptr);
    EXPECT_FLOAT_EQ(g_pMoveOctree->GetRoot().m_vMax.x - g_pMoveOctree->GetRoot().m_vMin.x, 12.0f);
}

TEST_F(MapCacheTest, AStoredTreeTooLargeIsBuiltAgain)
{
    Put("map20/m.x", Map(), 300);
    std::string big = Tree(7);
    // The file starts with a complete tree and is newer than the map, so neither bad data nor age
    // explains the rebuild, only the one byte over the limit. The height of 0 below shows that the
    // draw mesh was used.
    big.resize(MAP_OCTREE_FILE_LIMIT + 1, '\0');
    Put("map20/m.oct", big, 100);
    CLogCapture log;
    ASSERT_TRUE(LoadMapGeometry("map20\\", "m.x"));
    EXPECT_TRUE(Has(log.Entries(), "GenerateMoveOct["));
    ASSERT_NE(g_pMoveOctree, nullptr);
    EXPECT_EQ(g_pMoveOctree->GetRoot().m_Triangles.at(0).v[0].y, 0.0f);
}

TEST_F(MapCacheTest, ScrollTreesFollowOnlyTheirOwnMesh)
{
    struct Case {
        const char* what;
        int nMap, nScr, nScl;
        bool bTree;
        bool bBuilt;
    };
    // Unlike the move tree, the scroll tree ignores the age of the draw mesh: with the map at 50
    // and the tree at 100 it is still used, as its own mesh is 200 old. With neither file there is
    // no tree, yet the load succeeds.
    const Case cases[] = {
        {"map newer than the stored tree", 50, 200, 100, true, false},
        {"scroll mesh newer", 300, 50, 100, true, true},
        {"stored tree, no mesh", 50, -1, 100, true, false},
        {"neither", 50, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseMapCache();
        fs::remove_all(m_strRoot + "/map");
        Put("map20/m.x", Map(), c.nMap);
        if (c.nScr >= 0)
            Put("map20/m_scr.x", Wall(), c.nScr);
        if (c.nScl >= 0)
            Put("map20/m.scl", Tree(7), c.nScl);
        CLogCapture log;
        ASSERT_TRUE(LoadMapGeometry("map20\\", "m.x"));
        EXPECT_EQ(g_pScrollOctree != nullptr, c.bTree);
        EXPECT_EQ(Has(log.Entries(), "GenerateScrollOct ["), c.bBuilt);
        if (c.bTree && !c.bBuilt)
            EXPECT_EQ(g_pScrollOctree->GetRoot().m_Triangles.at(0).v[0].y, 7.0f);
    }
}

TEST_F(MapCacheTest, ShadowTreesComeFromTheirMeshOrTheMapInSinglePlacement)
{
    Put("map20/m.x", Map(30), 300);
    CLogCapture log;
    ASSERT_TRUE(LoadMapGeometry("map20\\", "m.x"));
    ASSERT_NE(g_pShadowOctree, nullptr);
    EXPECT_TRUE(Has(log.Entries(), "LoadShadowMapMesh["));
    EXPECT_EQ(CountTriangles(g_pShadowOctree->GetRoot()), 2u) << "each triangle in one leaf";
    EXPECT_TRUE(Exists("map20/m.shd"));
    // A newer "_shd.x" rebuilds it from that mesh.
    Put("map20/m_shd.x", Wall(), -10);
    // The wall is dated ten seconds ahead because m.shd was written only a moment ago and must be
    // older. The release forces a real load, as a cache hit would return the floor tree.
    ReleaseMapCache();
    ASSERT_TRUE(LoadMapGeometry("map20\\", "m.x"));
    ASSERT_NE(g_pShadowOctree, nullptr);
    EXPECT_EQ(g_pShadowOctree->GetRoot().m_Triangles.at(0).n, D3DXVECTOR3(-1, 0, 0));
}

TEST_F(MapCacheTest, LoadSwitchesAndRelease)
{
    Put("map20/a.x", Map(), 300);
    Put("map20/a_scr.x", Wall(), 300);
    Put("map20/b.x", Map(), 300);
    Put("map20/b_scr.x", Wall(), 300);
    ASSERT_TRUE(LoadMapGeometry("map20\\", "a.x"));
    ASSERT_NE(g_pScrollOctree, nullptr);
    // The switches act when an entry is filled, not when it is found: b.x gets no trees although
    // b_scr.x exists, while a.x, filled earlier, still brings its own back.
    g_MapCache.m_bLoadMoveOct = g_MapCache.m_bLoadShadowOct = g_MapCache.m_bLoadScrollOct = 0;
    ASSERT_TRUE(LoadMapGeometry("map20\\", "b.x"));
    EXPECT_EQ(g_pScrollOctree, nullptr);
    EXPECT_EQ(g_pMoveOctree, nullptr);
    EXPECT_EQ(g_pShadowOctree, nullptr);
    EXPECT_NE(g_pMapModel, nullptr);
    ASSERT_TRUE(LoadMapGeometry("map20\\", "a.x")) << "cached: keeps what it has";
    EXPECT_NE(g_pScrollOctree, nullptr);
    EXPECT_NE(g_pMoveOctree, nullptr);

    ReleaseMapCache();
    EXPECT_EQ(g_pScrollOctree, nullptr);
    EXPECT_EQ(g_pMoveOctree, nullptr);
    EXPECT_EQ(g_pShadowOctree, nullptr);
    EXPECT_EQ(g_pMapModel, nullptr);
    EXPECT_EQ(g_pMapColorMap, nullptr);
    EXPECT_EQ(g_MapCache.m_bLoadScrollOct, 0) << "switches stay";
    CLogCapture log;
    ASSERT_TRUE(LoadMapGeometry("map20\\", "a.x"));
    EXPECT_TRUE(Has(log.Entries(), "Use MapCache["));
    EXPECT_EQ(g_pScrollOctree, nullptr);
}

TEST_F(MapCacheTest, LooseColourMapsFillTheEntryAndMonoTexturesAreSwitchedForTheLoad)
{
    Put("map20/m.x", Map());
    const std::vector<uint8_t> clm = testkit::WriteColorMap(testkit::MakeUniformColorMap(2, 2, 2, 0xFF808080u, 0));
    Put("map20/m.clm", std::string(clm.begin(), clm.end()));
    // The field code gets pointers to these locals, so they are withdrawn right after the load,
    // before the function can return.
    DWORD flagsA = 0, flagsB = GAME_FLAG_B_MONO_TEXTURE;
    SetFieldGameState(&flagsA, &flagsB);
    ASSERT_TRUE(LoadMapGeometry("map20\\", "m.x"));
    SetFieldGameState(nullptr, nullptr);
    EXPECT_FALSE(g_bMonoTexture);
    ASSERT_NE(g_pMapColorMap, nullptr);
    EXPECT_TRUE(g_pMapColorMap->IsLoaded());
    EXPECT_FALSE(g_ColorMap.IsLoaded());
    // Compared as a whole, not masked: SetUp cleared the flags, so this also shows that the load
    // set no others.
    EXPECT_EQ(g_dwMapFlags, MAP_FLAG_COLOR_MAP);
}
