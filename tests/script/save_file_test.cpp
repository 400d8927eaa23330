/*
 * Checks how save files are named, written, loaded, refused and deleted, using a real folder on
 * disk. The fixture points the save path at a new folder for the running test and turns message
 * boxes into entries of s_Boxes. A typical test fills the global g_GameState with a numbered
 * pattern, saves it or writes a file by hand, loads that file and compares whole records byte by
 * byte. The record, g_FrameTimer and the autosave slot are globals that outlive a test, so a test
 * sets the ones it relies on. Scene ids are looked up only while archive work areas are set, which
 * the fixture leaves undone and one test does for itself.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/frame_timer.h"
#include "script/chr_status.h"
#include "core/file.h"
#include "core/mouse_cursor.h"
#include "field/minimap.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/save_file.h"
#include "script/script_tables.h"
#include "testkit/archive_writer.h"
#include "testkit/log_capture.h"
#include "testkit/field_scene.h"
#include "testkit/real_device.h"
#include "testkit/save_writer.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;
using namespace scripttest;

namespace {

// Texts of the boxes raised since SetUp cleared the list; its size tells whether a failure was
// reported, and how many times.
std::vector<std::string> s_Boxes;
// Answers IDOK at once, so a failing save cannot block the run on a dialog. A null text is stored
// as an empty string because std::string cannot be built from a null pointer.
int RecordBox(LPCSTR lpText, LPCSTR, UINT)
{
    s_Boxes.push_back(lpText ? lpText : "");
    return IDOK;
}

// SetUp and TearDown work on process-wide settings (environment, clock, message hook, archive work
// areas), so whatever a test adds to them must be undone here or in the test itself.
class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the folder, for example "./sv_PagesAndAutosaves" for a test
        // of that name when the variable is not set, so two tests do not meet in one save folder.
        const char* w = std::getenv("VRN_TEST_WORK");
        root = fs::absolute(std::string(w ? w : ".") + "/sv_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .string();
        // TearDown leaves the folder on disk, so files of an earlier run have to go before this
        // one starts; a left-over autosave would change the slot that is chosen.
        fs::remove_all(root);
        fs::create_directories(root);
        // Must come before GetSavePath, which builds the save folder below this directory.
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        // The records stand alone: no archive directories to look scenes up in.
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        char folder[MAX_PATH], path[MAX_PATH];
        // Called for its side effect: the save folder exists after it, as the assertion below
        // demands. The two strings it fills are not used.
        GetSavePath(path, folder, "x");
        saveDir = fs::path(root) / "TARSIL" / "VR_KAZE3";
        ASSERT_TRUE(fs::is_directory(saveDir));
        // The tests compare the game time exactly, so it must not depend on how long a test takes.
        VrnClockSetManual(true);
        VrnSetMessageBoxHook(RecordBox);
        s_Boxes.clear();
        tables.Set(T_STATUS, StatusTable());
        tables.Set(T_SLTGET, SltGetTable());
    }
    // Also runs after a failed ASSERT has left a test early. The work areas may then still point
    // at vectors local to that test, so they are dropped here as well.
    void TearDown() override
    {
        VrnSetMessageBoxHook(nullptr);
        VrnClockSetManual(false);
        unsetenv("XDG_DATA_HOME");
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    std::string File(const char* name) const { return (saveDir / name).string(); }
    std::vector<uint8_t> Bytes(const char* name) const { return testkit::ReadSaveBytes(File(name)); }

    // The live record as the image after a load: the image, sorted and
    // rebuilt.
    static std::unique_ptr<SGameState> Loaded(const std::vector<uint8_t>& image)
    {
        // Sorting and recalculating work on the global record. The live one is therefore set
        // aside, the image takes its place, the result is copied out, and the live one returns, so
        // a caller sees no change in g_GameState.
        auto keep = std::make_unique<SGameState>(g_GameState);
        // Copies as many bytes as the image has; the caller must have made sure that it is no
        // longer than the record, as the round trip does with its size assertion.
        std::memcpy(&g_GameState, image.data(), image.size());
        SortItems();
        RecalcAllChrStatus();
        auto out = std::make_unique<SGameState>(g_GameState);
        g_GameState = *keep;
        return out;
    }

    std::string root;
    fs::path saveDir;
    TableSet tables;
};

// Compares bytes, not members: padding counts too, and a NaN equals itself as long as its bits are
// the same.
bool SameRecord(const SGameState& a, const SGameState& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

} // namespace

// The number is page * 10 + slot + 1, padded to three digits: page 3, slot 4 gives 035, and page
// 99, slot 9 gives 1000, one digit longer. Page 100 changes to the autosave names, which carry the
// slot itself, counted from 0.
TEST(SaveFileName, PagesAndAutosaves)
{
    struct Case {
        int page, slot;
        const char* name;
    } cases[] = {{0, 0, "SVDAT001.SAV"}, {0, 9, "SVDAT010.SAV"}, {3, 4, "SVDAT035.SAV"},
                 {99, 9, "SVDAT1000.SAV"}, {100, 0, "Auto0.sav"}, {100, 9, "Auto9.sav"}};
    for (const Case& c : cases) {
        char name[SAVE_NAME_SIZE];
        MakeSaveFileName(name, c.page, c.slot);
        EXPECT_STREQ(name, c.name);
    }
}

// The record is overwritten with another pattern between save and load, so the bytes compared at
// the end can only have come from the file.
TEST_F(SaveFileTest, RoundTripRestoresEveryByteAndTheClock)
{
    testkit::FillSaveRecord(&g_GameState, 7);
    g_FrameTimer.m_dwGameTime = 3723456;
    ASSERT_TRUE(SaveFile("SVDAT001.SAV"));
    EXPECT_TRUE(s_Boxes.empty());
    // The data goes to a .tmp file first; after a successful save that name must be gone.
    EXPECT_FALSE(fs::exists(File("SVDAT001.SAV.tmp")));
    // On disk: the record byte for byte, with the clock and, with no
    // thumbnail surface, opaque black.
    const std::vector<uint8_t> disk = Bytes("SVDAT001.SAV");
    ASSERT_EQ(disk.size(), SAVE_FILE_SIZE);
    // SaveFile puts the clock and the thumbnail into the live record as well as the file. The
    // comparison below therefore uses g_GameState as it is after the call; a copy taken before it
    // would differ.
    EXPECT_EQ(g_GameState.m_dwPlayTime, 3723456u);
    EXPECT_EQ(std::memcmp(disk.data(), &g_GameState, SAVE_FILE_SIZE), 0);
    for (WORD w : g_GameState.m_wThumbnail)
        ASSERT_EQ(w, THUMBNAIL_BLACK);

    // A load does not give back the raw image, since it sorts the items and recalculates the
    // status values. The expected record takes the same two steps.
    const auto expected = Loaded(disk);
    testkit::FillSaveRecord(&g_GameState, 8);
    // Differs from the saved 3723456, so a load that forgets the clock is noticed.
    g_FrameTimer.m_dwGameTime = 5;
    ASSERT_TRUE(LoadSaveFile("SVDAT001.SAV"));
    EXPECT_TRUE(SameRecord(g_GameState, *expected));
    EXPECT_EQ(g_FrameTimer.m_dwGameTime, 3723456u);
    EXPECT_TRUE(DeleteSaveFile("SVDAT001.SAV"));
    EXPECT_FALSE(fs::exists(File("SVDAT001.SAV")));
    // The file went with the first call; deleting a missing file has to report failure.
    EXPECT_FALSE(DeleteSaveFile("SVDAT001.SAV"));
}

// Each case spoils one thing, the length or a value in the record, and expects the load to fail
// with the live record and the clock as they were.
TEST_F(SaveFileTest, BadFilesAreRefusedAndChangeNothing)
{
    struct Case {
        const char* what;
        size_t size;
        // Null where the length alone is wrong. Otherwise it changes an image that is valid up to
        // then, so the refusal can be put down to that change.
        void (*damage)(SGameState*);
    } cases[] = {
        {"one byte short", SAVE_FILE_SIZE - 1, nullptr},
        {"one byte long", SAVE_FILE_SIZE + 1, nullptr},
        {"previous title", PREV_GAME_STATE_SIZE, nullptr},
        {"empty", 0, nullptr},
        {"party member", SAVE_FILE_SIZE, [](SGameState* s) { s->m_dwParty[3] = 32; }},
        {"partner", SAVE_FILE_SIZE, [](SGameState* s) { s->m_wPartner[15] = 254; }},
        {"preset", SAVE_FILE_SIZE, [](SGameState* s) { s->m_wPreset[2][1] = 300; }},
        {"party backup", SAVE_FILE_SIZE, [](SGameState* s) { s->m_wPartyBackup[0] = 40; }},
        {"partner backup", SAVE_FILE_SIZE, [](SGameState* s) { s->m_wPartnerBackup[9] = 0xFFFF; }},
        {"episode", SAVE_FILE_SIZE, [](SGameState* s) { s->m_Episode[1].m_byChr = 33; }},
        {"actor count", SAVE_FILE_SIZE,
         [](SGameState* s) {
             // Monsters take the actors that follow the NPCs. 100 + 29 = 129 is one more than the
             // 128 actors there are, though neither number is too large by itself; the check has
             // to look at the sum.
             s->m_byNpcActorEnd = 100;
             s->m_byMonsterCount = 29;
         }},
        {"thread state", SAVE_FILE_SIZE, [](SGameState* s) { s->m_FieldActor[127].m_Thread[3].m_byState = 29; }},
        {"thread slot", SAVE_FILE_SIZE, [](SGameState* s) { s->m_EventThread.m_bySlot = 8; }},
        {"return stack", SAVE_FILE_SIZE, [](SGameState* s) { s->m_FieldActor[4].m_Thread[0].m_RetPos.m_byCount = 5; }},
        {"slot stack", SAVE_FILE_SIZE, [](SGameState* s) { s->m_EventThread.m_RetSlot.m_byCount = 200; }},
        {"leader position not a number", SAVE_FILE_SIZE,
         [](SGameState* s) { s->m_FieldChr[0].m_vPos[0] = std::numeric_limits<float>::quiet_NaN(); }},
        {"party member's height infinite", SAVE_FILE_SIZE,
         [](SGameState* s) { s->m_FieldChr[3].m_vPos[1] = std::numeric_limits<float>::infinity(); }},
        {"monster's position infinite", SAVE_FILE_SIZE,
         [](SGameState* s) { s->m_FieldChr[127].m_vPos[2] = -std::numeric_limits<float>::infinity(); }},
    };
    testkit::FillSaveRecord(&g_GameState, 21);
    const auto live = std::make_unique<SGameState>(g_GameState);
    const std::vector<uint8_t> stash(reinterpret_cast<const uint8_t*>(g_GameState.m_StashItems),
                                     reinterpret_cast<const uint8_t*>(g_GameState.m_StashItems + ITEM_SLOT_COUNT));
    for (const Case& c : cases) {
        auto image = std::make_unique<SGameState>();
        testkit::FillSaveRecord(image.get(), 3);
        if (c.damage)
            c.damage(image.get());
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(image.get()),
                                   reinterpret_cast<uint8_t*>(image.get()) + SAVE_FILE_SIZE);
        // Cuts the image or lengthens it: the long case gains a single byte 0x5A, the empty one
        // keeps nothing, and full-size cases stay as they are.
        bytes.resize(c.size, 0x5A);
        testkit::WriteSaveBytes(File("SVDAT002.SAV"), bytes);
        g_FrameTimer.m_dwGameTime = 777;
        CLogCapture log;
        EXPECT_FALSE(LoadSaveFile("SVDAT002.SAV")) << c.what;
        // Holds only if the whole image is checked before the first byte reaches g_GameState;
        // checking while copying would leave a mixed record behind.
        EXPECT_TRUE(SameRecord(g_GameState, *live)) << c.what;
        EXPECT_EQ(g_FrameTimer.m_dwGameTime, 777u) << c.what;
        EXPECT_NE(log.Bytes().find("refused"), std::string::npos) << c.what;
        // The checks alone say the same of the image.
        if (c.size == SAVE_FILE_SIZE) {
            // Wrong lengths are left to the loader above, which also keeps the data pointer of an
            // empty vector, possibly null, out of this call.
            EXPECT_FALSE(CheckSaveImage(bytes.data(), bytes.size())) << c.what;
        }
    }
    EXPECT_FALSE(LoadSaveFile("SVDAT099.SAV"));  // missing
    EXPECT_TRUE(SameRecord(g_GameState, *live));
    // The counterpart to the cases: pattern 3 without damage passes, so the pattern itself is not
    // what was refused.
    const std::vector<uint8_t> good = testkit::SaveImage(3);
    EXPECT_TRUE(CheckSaveImage(good.data(), good.size()));
}

// A save re-enters its scene from the scene archive: a scene id that the
// archives do not hold would load into an empty field, so the record is
// refused as a damaged one.
TEST_F(SaveFileTest, ASceneTheArchivesDoNotHoldIsRefused)
{
    constexpr int kScenes = 0x21;
    testkit::ArchiveWriter archives;
    // Three entries, the middle one without data. Index 3 is thus the first past the directory,
    // and index 1 is in the directory but has nothing to load.
    archives.Add(kScenes, "S0._SN", {1, 2, 3});
    archives.AddEmpty(kScenes, "S1._SN");
    archives.Add(kScenes, "S2._SN", {4, 5, 6});
    const std::string game = testkit::MakeGameFolder();
    archives.Write(game);
    const std::string keepProgramDir = g_szProgramDir;
    // The program directory is kept as a Windows path with a closing backslash, so the folder is
    // converted and the separator added.
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(fs::absolute(game).string()).c_str());
    std::vector<BYTE> dirTable(ARCHIVE_DIR_TABLE_SIZE), readBuffer(ARCHIVE_READ_BUFFER_SIZE);
    // The archive code is handed these buffers by pointer. They must outlive the lookups, and the
    // areas are unset again before the vectors go out of scope.
    SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
    // Comes after the program directory and the work areas are set: the first says where the
    // archives lie, the second where their directories are put.
    LoadArchiveDirs();
    struct Case {
        const char* what;
        int scene;
        bool loads;
    } cases[] = {
        {"a scene of the archive", static_cast<int>(MakeEntryId(kScenes, 2)), true},
        {"an empty entry", static_cast<int>(MakeEntryId(kScenes, 1)), false},
        {"past the archive's directory", static_cast<int>(MakeEntryId(kScenes, 3)), false},
        {"an archive without a directory", static_cast<int>(MakeEntryId(0x31, 0)), false},
        {"no scene", -1, false},
        {"beyond every archive", static_cast<int>(MakeEntryId(200, 0)), false},
    };
    testkit::FillSaveRecord(&g_GameState, 5);
    const auto live = std::make_unique<SGameState>(g_GameState);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = std::make_unique<SGameState>();
        testkit::FillSaveRecord(image.get(), 6);
        // The rest of the image is a valid record, so the scene id alone decides between loading
        // and refusal.
        image->m_nSceneId = c.scene;
        const auto* p = reinterpret_cast<const uint8_t*>(image.get());
        testkit::WriteSaveBytes(File("SVDAT004.SAV"), std::vector<uint8_t>(p, p + SAVE_FILE_SIZE));
        CLogCapture log;
        EXPECT_EQ(LoadSaveFile("SVDAT004.SAV"), c.loads);
        EXPECT_EQ(CheckSaveImage(p, SAVE_FILE_SIZE), c.loads);
        if (!c.loads) {
            EXPECT_TRUE(SameRecord(g_GameState, *live));
            EXPECT_NE(log.Bytes().find("save file refused: scene"), std::string::npos);
        }
        // The case that loads replaces the live record with pattern 6; without this the next
        // refusal would be compared with the wrong record.
        g_GameState = *live;
    }
    // Without archive directories there is nothing to look a scene up in.
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    // The file still holds the last case, archive 200, which was refused a moment ago. It loads
    // now because the lookup is left out.
    EXPECT_TRUE(LoadSaveFile("SVDAT004.SAV"));
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", keepProgramDir.c_str());
}

TEST_F(SaveFileTest, AWriteFailingHalfWayKeepsThePreviousSave)
{
    testkit::FillSaveRecord(&g_GameState, 1);
    ASSERT_TRUE(SaveFile("SVDAT003.SAV"));
    const std::vector<uint8_t> before = Bytes("SVDAT003.SAV");
    testkit::FillSaveRecord(&g_GameState, 2);
    // The file system takes the first 64 KiB and then refuses more.
    rlimit old;
    // The limit applies to the whole process, so the old value is kept and put back right after
    // the save.
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it turns the write past the limit into an
    // ordinary error that SaveFile can report.
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, which a process may raise again up to the hard one without
    // special rights.
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool bSaved = SaveFile("SVDAT003.SAV");
    // Put back before the checks, so that reading files and reporting a failure run under normal
    // limits.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(bSaved);
    // The old bytes survive because the failed write went to the temporary file, which is then
    // removed.
    EXPECT_EQ(Bytes("SVDAT003.SAV"), before);
    EXPECT_FALSE(fs::exists(File("SVDAT003.SAV.tmp")));
    ASSERT_EQ(s_Boxes.size(), 1u);
    EXPECT_NE(s_Boxes[0].find("SVDAT003.SAV"), std::string::npos);
    // And the old save still loads.
    EXPECT_TRUE(LoadSaveFile("SVDAT003.SAV"));
}

// A save cut off by a kill leaves its temporary file beside the save it
// kept; the next save, or the look into the save folder at start-up,
// removes every such file of this game's saves and nothing else.
TEST_F(SaveFileTest, StaleTemporaryFilesOfSavesAreRemoved)
{
    // The removed names match whatever their case (auto7.SAV) and with a fourth digit (SVDAT1000).
    // The kept ones each miss something: no .tmp ending, another program file, no number after
    // SVDAT, or two digits where an autosave has one.
    const char* const stale[] = {"SVDAT001.SAV.tmp", "SVDAT1000.SAV.tmp", "Auto3.sav.tmp", "auto7.SAV.tmp"};
    const char* const kept[] = {"SVDAT001.SAV", "vrn_win3.ini.tmp", "notes.tmp", "SVDATX.SAV.tmp", "Auto12.sav.tmp"};
    struct Case {
        const char* what;
        void (*act)();
    } cases[] = {
        {"the next save", [] { EXPECT_TRUE(SaveFile("SVDAT002.SAV")); }},
        {"start-up", [] { ChooseAutoSaveSlot(); }},
    };
    testkit::FillSaveRecord(&g_GameState, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both lists are written anew for each case, since the first one has already removed the
        // stale files.
        for (const char* name : stale)
            testkit::WriteSaveBytes(File(name), {1, 2, 3});
        for (const char* name : kept)
            testkit::WriteSaveBytes(File(name), {1});
        c.act();
        for (const char* name : stale)
            EXPECT_FALSE(fs::exists(File(name))) << name;
        for (const char* name : kept)
            EXPECT_TRUE(fs::exists(File(name))) << name;
    }
    // Written by the first case; that it still loads shows that the start-up clean-up left a
    // finished save alone.
    EXPECT_TRUE(LoadSaveFile("SVDAT002.SAV"));
}

// Only a write makes the save folder: loading, probing the autosaves and
// deleting in a missing folder find nothing and leave it missing.
TEST_F(SaveFileTest, OnlyAWriteCreatesTheSaveFolder)
{
    // SetUp has already made the folder through GetSavePath, so it is taken away again to start
    // from nothing.
    fs::remove_all(root + "/TARSIL");
    EXPECT_FALSE(LoadSaveFile("SVDAT001.SAV"));
    EXPECT_FALSE(DeleteSaveFile("SVDAT001.SAV"));
    ChooseAutoSaveSlot();
    EXPECT_EQ(GetAutoSaveSlot(), 0);
    EXPECT_FALSE(fs::exists(root + "/TARSIL"));
    testkit::FillSaveRecord(&g_GameState, 3);
    ASSERT_TRUE(SaveFile("SVDAT001.SAV"));
    EXPECT_EQ(Bytes("SVDAT001.SAV").size(), SAVE_FILE_SIZE);
    EXPECT_TRUE(LoadSaveFile("SVDAT001.SAV"));
}

// The first missing slot wins; with none missing it is the slot after the newest file, modulo 10.
// Newest 4 gives 5, newest 9 gives 0, a tie of 4 and 7 gives 8, and a gap at 3 gives 3 although
// slot 4 is newest.
TEST_F(SaveFileTest, AutosaveSlotFollowsTheNewestFile)
{
    const time_t base = 1700000000;
    struct Case {
        const char* what;
        std::vector<int> ages;  // per slot: seconds after base, -1 missing
        int slot;
    } cases[] = {
        {"none", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 0},
        {"slot 4 newest", {1, 2, 3, 4, 90, 5, 6, 7, 8, 9}, 5},
        {"tie goes to the later slot", {1, 2, 3, 4, 90, 5, 6, 90, 8, 9}, 8},
        {"slot 9 newest", {1, 2, 3, 4, 5, 6, 7, 8, 9, 90}, 0},
        {"a gap", {1, 2, 3, -1, 90, 5, 6, 7, 8, 9}, 3},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < AUTOSAVE_SLOTS; ++i) {
            char name[SAVE_NAME_SIZE];
            MakeSaveFileName(name, AUTOSAVE_PAGE, i);
            fs::remove(File(name));
            if (c.ages[i] < 0)
                continue;
            testkit::WriteSaveBytes(File(name), {1});
            // Times are set by hand in whole seconds, so the order does not hang on how quickly
            // the files were written.
            const timeval tv[2] = {{base + c.ages[i], 0}, {base + c.ages[i], 0}};
            ASSERT_EQ(utimes(File(name).c_str(), tv), 0);
        }
        ChooseAutoSaveSlot();
        EXPECT_EQ(GetAutoSaveSlot(), c.slot) << c.what;
    }
    // The slot advances with each autosave and wraps (the gap is slot 3).
    ClearGameState({8});
    ChooseAutoSaveSlot();
    // The last case left slot 3 missing. Ten autosaves fill 3 to 9, then 0 to 2, and the slot is
    // back at 3.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(AutoSave());
    EXPECT_EQ(GetAutoSaveSlot(), 3);
    EXPECT_EQ(Bytes("Auto3.sav").size(), SAVE_FILE_SIZE);
    EXPECT_EQ(Bytes("Auto9.sav").size(), SAVE_FILE_SIZE);
    // A failed autosave still moves on.
    fs::create_directories(File("Auto3.sav.tmp"));
    EXPECT_FALSE(AutoSave());
    EXPECT_EQ(GetAutoSaveSlot(), 4);
    EXPECT_EQ(s_Boxes.size(), 1u);
}

TEST_F(SaveFileTest, ThumbnailOfAKnownFrame)
{
    testkit::PrepareRealDevice();
    ASSERT_TRUE(testkit::StartRealDevice());
    // Paired with SaveDataImageRelease below; between the two a thumbnail can be taken from the
    // frame, afterwards it is filled with black.
    SaveDataImageInit();
    // The field frame of a small map: the green floor below the middle of
    // the screen, the black clear above it. The back buffer is painted red
    // first: the thumbnail must show the frame, wherever it was drawn.
    testkit::FieldFloorScene scene;
    ASSERT_TRUE(scene.Build());
    g_pd3dDevice->SetRenderTarget(g_lpBackBuffer, nullptr);
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    // The shot must leave the cursor and the map flags as it found them, so both are checked
    // afterwards.
    const int nCursor = GetCursorShape();
    g_MiniMap.m_nMapFlags = MINIMAP_FLAG_PICTURE;
    TakeSaveDataImage();
    EXPECT_EQ(GetCursorShape(), nCursor);
    EXPECT_EQ(g_MiniMap.m_nMapFlags, MINIMAP_FLAG_PICTURE);
    // Points into the live record, so it also shows the second thumbnail taken after the release.
    const WORD* t = g_GameState.m_wThumbnail;
    // A pixel has four bits each of alpha, red, green and blue, from the top down. Red paint would
    // be 0xFF00 with green 0 and fail the checks below, while opaque black is 0xF000.
    const WORD floor = t[90 * THUMBNAIL_WIDTH + 80];
    EXPECT_EQ(floor & 0xF000, 0xF000);
    EXPECT_GE((floor >> 4) & 0xF, 0x9) << std::hex << floor;        // green
    EXPECT_LT((floor >> 8) & 0xF, (floor >> 4) & 0xF) << std::hex << floor;
    EXPECT_EQ(t[2 * THUMBNAIL_WIDTH + 80], 0xF000);                  // the clear above
    scene.Release();
    SaveDataImageRelease();
    TakeSaveDataImage();
    for (int i = 0; i < THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT; ++i)
        ASSERT_EQ(t[i], THUMBNAIL_BLACK) << i;
    testkit::StopRealDevice();
}

TEST_F(SaveFileTest, NewGameChoosesTheSlotAndPlacesTheLeader)
{
    tables.Set(T_NAME, NameTable());
    // One byte is enough, as choosing a slot does not load the file. Slots 0 and 1 exist, so the
    // first gap is 2.
    testkit::WriteSaveBytes(File("Auto0.sav"), {1});
    testkit::WriteSaveBytes(File("Auto1.sav"), {1});
    NewGameState();
    EXPECT_EQ(GetAutoSaveSlot(), 2);
    const SFieldChr& lead = g_GameState.m_FieldChr[0];
    EXPECT_EQ(lead.m_wChrNo, 8);
    EXPECT_STREQ(lead.m_szName, "Name8");
    EXPECT_EQ(lead.m_wKind, 0x4101);
    EXPECT_EQ(g_GameState.m_FieldActor[0].m_wFlags, 0x4020);
    EXPECT_EQ(g_GameState.m_FieldActor[1].m_wFlags, ACTOR_UNUSED);
    EXPECT_EQ(g_GameState.m_FieldChr[1].m_wChrNo, CHR_NONE);
}
