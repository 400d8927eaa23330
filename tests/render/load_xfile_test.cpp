// Loading a model by name: archive entries, loose model files, and the
// conversion of a loose source that is newer than its model file.
#include "render/load_xfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "render_fixture.h"
#include "testkit/archive_writer.h"
#include "testkit/bytes.h"
#include "testkit/log_capture.h"
#include "testkit/model_writer.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {

// Builds a text model with one frame, one mesh of a single triangle and one material. Only the
// texture name varies, so a test can tell from the loaded material which source was converted.
std::string Source(const char* pszTexture)
{
    return std::string("xof 0302txt 0032\nFrame F { Mesh M { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;; "
                       "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; "
                       "TextureFilename { \"") +
           pszTexture + "\"; } } } } }";
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Packs two 32-bit values and one zero-filled material record, with the texture name at byte 72 of
// the record (4 + 68). At most 15 characters are copied, so with a longer name the byte after them
// is still zero and ends the string.
std::vector<uint8_t> SurfaceFile(const char* pszTexture)
{
    std::vector<uint8_t> v;
    testkit::Put32(v, 0);
    testkit::Put32(v, 1);
    std::vector<uint8_t> r(OBJ_MATERIAL_SIZE, 0);
    std::strncpy(reinterpret_cast<char*>(r.data()) + 4 + 68, pszTexture, 15);
    v.insert(v.end(), r.begin(), r.end());
    return v;
}

// The first three values are one colour for each of the three vertices in Source. The rebuild test
// expects 0x00ABCDEF back as the diffuse of the first vertex.
std::vector<uint8_t> ColourFile()
{
    std::vector<uint8_t> v;
    testkit::Put32(v, 3);
    for (int i = 0; i < 3; ++i)
        testkit::Put32(v, 0x00ABCDEF);
    for (int i = 0; i < 3; ++i)
        testkit::Put32(v, 0);
    return v;
}

// Each test works in its own directory, named after the test and emptied first, so leftovers of an
// earlier run cannot decide which file is newer. Tests write files with a chosen age, call Load,
// then look at m_pModel and at what was saved on disk.
class LoadXFileTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        m_strDir = std::string("lx_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_strDir);
        fs::create_directories(m_strDir);
    }
    void TearDown() override
    {
        // The model goes first, so that it is destroyed while everything the base fixture set up
        // is still in place.
        m_pModel.reset();
        RenderTest::TearDown();
    }
    std::string Path(const char* pszName) const { return m_strDir + "/" + pszName; }
    void Write(const char* pszName, const std::string& bytes, int nAgeSeconds) const
    {
        // The stream is a temporary that closes at the end of this statement. The age has to be
        // set after that, because a later flush would move the modification time back to now.
        std::ofstream(Path(pszName), std::ios::binary | std::ios::trunc) << bytes;
        Age(pszName, nAgeSeconds);
    }
    void Write(const char* pszName, const std::vector<uint8_t>& bytes, int nAgeSeconds) const
    {
        Write(pszName, std::string(bytes.begin(), bytes.end()), nAgeSeconds);
    }
    // Modification time so many seconds before now.
    void Age(const char* pszName, int nSeconds) const
    {
        // Entry 0 is the access time and entry 1 the modification time; both get the same value. A
        // larger nSeconds means an older file: 300 is older than 100.
        struct timespec t[2] = {};
        t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - nSeconds;
        ASSERT_EQ(utimensat(AT_FDCWD, Path(pszName).c_str(), t, 0), 0);
    }
    bool Load(bool bDivide = false)
    {
        // The pointer starts out non-null so that the check below demands a real answer: a failed
        // load has to write null into it, not just return false.
        CObjFile* p = reinterpret_cast<CObjFile*>(1);
        // The name is asked for in upper case and with a backslash, while the tests write
        // "model.x" under a forward slash. Every loose load therefore also relies on the path
        // being translated and matched without regard to case.
        const std::string strPath = m_strDir + "\\MODEL.x";
        const bool bOk = LoadXFile(strPath.c_str(), &p, bDivide, true, false, -1);
        m_pModel.reset(p);
        EXPECT_EQ(bOk, p != nullptr);
        return bOk;
    }
    // Returns "(none)" when there is no model or no material, so a comparison fails with readable
    // text instead of following a null pointer.
    std::string TextureOfFirstMaterial()
    {
        int k = 0;
        SObjMaterial* pMat = m_pModel ? m_pModel->GetMaterial(&k) : nullptr;
        return pMat ? pMat->slot[0].szName : "(none)";
    }

    std::string m_strDir;
    std::unique_ptr<CObjFile> m_pModel;
};

TEST_F(LoadXFileTest, SourceIsConvertedOnceThenTheModelFileIsRead)
{
    Write("model.x", Source("first.bmp"), 100);
    ASSERT_TRUE(Load());
    EXPECT_EQ(TextureOfFirstMaterial(), "first.bmp");
    ASSERT_TRUE(fs::exists(Path("model.x3")));
    EXPECT_EQ(m_pModel->m_nArchive, -1);

    // An older source is not read again, even when it no longer parses.
    Write("model.x", std::string("garbage"), 200);
    // The source is now 200 seconds old and the model file 50, so the model file is the newer one.
    // The garbage source would make the load fail if it were parsed.
    Age("model.x3", 50);
    ASSERT_TRUE(Load());
    EXPECT_EQ(TextureOfFirstMaterial(), "first.bmp");
    // The root keeps the path exactly as the caller spelled it, not the name found on disk.
    EXPECT_EQ(m_pModel->m_Root.szName, m_strDir + "\\MODEL.x");
}

TEST_F(LoadXFileTest, NewerSourceOrSideFileRebuildsTheModelFile)
{
    const struct {
        const char* name;
        const char* file;
        std::vector<uint8_t> bytes;
        const char* texture;
        DWORD diffuse;
    } cases[] = {
        {"newer source", "model.x", Bytes(Source("second.bmp")), "second.bmp", 0xFFFFFFFF},
        {"newer material file", "model.sfc", SurfaceFile("fresh.bmp"), "fresh.bmp", 0xFFFFFFFF},
        {"newer colour file", "model.col", ColourFile(), "first.bmp", 0x00ABCDEF},
    };
    // Every case runs on the same time line: source 300 seconds old, model file 200, changed file
    // 100. Only the changed file is newer than the model file, so it alone can cause the rebuild.
    for (const auto& c : cases) {
        fs::remove_all(m_strDir);
        fs::create_directories(m_strDir);
        Write("model.x", Source("first.bmp"), 300);
        ASSERT_TRUE(Load()) << c.name;
        // The first load has just saved the model file with the current time. Unless it is made
        // older here, the file written next at 100 seconds would count as older and nothing would
        // be rebuilt.
        Age("model.x3", 200);
        const std::string before = testkit::ReadFileText(Path("model.x3"));
        Write(c.file, c.bytes, 100);
        ASSERT_TRUE(Load()) << c.name;
        EXPECT_EQ(TextureOfFirstMaterial(), c.texture) << c.name;
        EXPECT_NE(testkit::ReadFileText(Path("model.x3")), before) << c.name << ": saved again";
        const SObjMesh& mesh = *m_pModel->m_Root.children[0]->meshes[0];
        BYTE* p = nullptr;
        mesh.pVB->Lock(0, 0, &p, 0);
        DWORD d;
        // The diffuse colour is read from byte 24 of the first vertex. Only the colour file
        // changes it; the other two cases must keep 0xFFFFFFFF.
        std::memcpy(&d, p + 24, 4);
        mesh.pVB->Unlock();
        EXPECT_EQ(d, c.diffuse) << c.name;
    }
}

TEST_F(LoadXFileTest, ModelFileWithoutSourceLoads)
{
    Write("model.x3", testkit::WriteModel(testkit::MakeStaticQuadModel()), 10);
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_pModel->CountVertices(), 4u);
}

TEST_F(LoadXFileTest, DamagedModelFileIsRepairedFromItsSource)
{
    Write("model.x", Source("first.bmp"), 100);
    // The damaged file is newer than the source (10 against 100 seconds), so its age alone gives
    // no reason to convert. The load has to notice that the contents cannot be used and go back to
    // the source.
    Write("model.x3", std::string(100, '\x02'), 10);
    ASSERT_TRUE(Load());
    EXPECT_EQ(TextureOfFirstMaterial(), "first.bmp");
    const std::string repaired = testkit::ReadFileText(Path("model.x3"));
    // Builds a second model straight from the saved bytes, without a device. This shows that the
    // file on disk was replaced by a valid one, not only that the model in memory is good.
    CObjFile check;
    EXPECT_TRUE(check.Create(nullptr, reinterpret_cast<const BYTE*>(repaired.data()), repaired.size(), "x", false));
}

TEST_F(LoadXFileTest, FailuresLeaveNoModel)
{
    const struct {
        const char* name;
        std::string x, x3;
        size_t x3Size; // a sparse model file of this size
    } cases[] = {
        {"nothing there", "", "", 0},
        {"damaged model file, no source", "", std::string(100, '\x02'), 0},
        {"damaged source", "xof 0302txt 0032\nFrame F { Mesh", "", 0},
        {"model file of 16 MiB", "", "", XFILE_LOOSE_LIMIT},
    };
    for (const auto& c : cases) {
        fs::remove_all(m_strDir);
        fs::create_directories(m_strDir);
        // An empty string means that the file is not written at all, so the first case runs on an
        // empty directory.
        if (!c.x.empty())
            Write("model.x", c.x, 100);
        if (!c.x3.empty())
            Write("model.x3", c.x3, 10);
        if (c.x3Size) {
            // One byte is written and the file is then extended to the limit, which gives it the
            // full size without writing 16 MiB of data. A size exactly equal to the limit must
            // already be refused.
            std::ofstream(Path("model.x3"), std::ios::binary).put('\x02');
            fs::resize_file(Path("model.x3"), c.x3Size);
        }
        EXPECT_FALSE(Load()) << c.name;
        // A model file may exist afterwards only if the case put it there. In the damaged source
        // case this proves that a failed conversion leaves no file behind for the next load to
        // pick up.
        EXPECT_EQ(fs::exists(Path("model.x3")), !c.x3.empty() || c.x3Size) << c.name << ": nothing saved";
    }
}

TEST_F(LoadXFileTest, DividedConversionWritesPieces)
{
    Write("model.x", Source("first.bmp"), 100);
    ASSERT_TRUE(Load(true));
    EXPECT_FLOAT_EQ(m_pModel->m_fHeader[0], 6.0f);
    // The divided mesh carries this fixed name instead of the "M" given in Source.
    EXPECT_STREQ(m_pModel->m_Root.children[0]->meshes[0]->szName, "CD3DFile_Mesh");
}

// A game folder with data archives and their work areas.
class LoadXFileArchiveTest : public LoadXFileTest {
protected:
    void SetUp() override
    {
        LoadXFileTest::SetUp();
        m_strGame = fs::absolute(m_strDir).string();
        setenv("VRN_GAME_DIR", m_strGame.c_str(), 1);
        VrnResetProgramDir();
        // The program directory is a global that outlives the test, so its old value is kept here
        // and put back in TearDown.
        m_strSavedProgramDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(m_strGame).c_str());
    }
    void TearDown() override
    {
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_strSavedProgramDir.c_str());
        // The archive code holds raw pointers into m_DirTable and m_ReadBuffer. They are withdrawn
        // here because both vectors are destroyed with the fixture right after TearDown.
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        LoadXFileTest::TearDown();
    }
    // Call this after the last Add and before the first load. The read buffer gets its size before
    // its address is handed over, since resizing it later could move it, and the directories are
    // read last because they need both the files and the work areas.
    void WriteArchives()
    {
        m_Writer.Write(m_strGame);
        m_ReadBuffer.assign(ARCHIVE_READ_BUFFER_SIZE, 0);
        SetArchiveWorkAreas(m_DirTable.data(), m_ReadBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
    }
    bool LoadFrom(const char* pszPath, short nArchive)
    {
        CObjFile* p = nullptr;
        const bool bOk = LoadXFile(pszPath, &p, false, true, false, nArchive);
        m_pModel.reset(p);
        return bOk;
    }

    std::string m_strGame, m_strSavedProgramDir;
    testkit::ArchiveWriter m_Writer;
    std::vector<BYTE> m_DirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> m_ReadBuffer;
};

TEST_F(LoadXFileArchiveTest, EntriesAreReadByFileName)
{
    m_Writer.Add(42, "MODEL._X3", testkit::WriteModel(testkit::MakeStaticQuadModel()));
    m_Writer.Add(42, "BROKEN._X3", std::vector<uint8_t>(80, 2));
    WriteArchives();
    // A loose file of the same name is not looked at.
    Write("model.x", std::string("garbage"), 0);

    // Only the last part of the path counts, and its extension is swapped: "map\map01\model.x"
    // becomes "model._X3", which matches the entry "MODEL._X3" despite the different case.
    ASSERT_TRUE(LoadFrom("map\\map01\\model.x", 42));
    EXPECT_STREQ(m_pModel->m_Root.szName, "model._X3");
    EXPECT_EQ(m_pModel->CountVertices(), 4u);
    EXPECT_EQ(m_pModel->m_nArchive, 42) << "its textures come from there";
    EXPECT_EQ(GetModelArchive(), -1) << "forgotten after the build";

    // The first two cases find no entry, once because the name is absent and once because it is in
    // another archive. The third finds its entry but cannot build a model from the bytes, and that
    // has a message of its own.
    const struct {
        const char* path;
        short archive;
        const char* log;
    } misses[] = {{"map\\missing.x", 42, "LoadXFile [missing._X3] is Failed!.\r\n"},
                  {"map\\model.x", 43, "LoadXFile [model._X3] is Failed!.\r\n"},
                  {"broken.x3", 42, "LoadXFile() [broken._X3] load is failed.\r\n"}};
    for (const auto& c : misses) {
        CLogCapture log;
        EXPECT_FALSE(LoadFrom(c.path, c.archive)) << c.path;
        EXPECT_EQ(m_pModel, nullptr) << c.path;
        const std::vector<std::string> lines = log.Entries();
        // Only the last log line is compared. The test for an empty list comes first so that
        // back() is not called without an entry.
        EXPECT_FALSE(lines.empty() || lines.back() != c.log) << c.path << ": " << (lines.empty() ? "" : lines.back());
    }
}

} // namespace
