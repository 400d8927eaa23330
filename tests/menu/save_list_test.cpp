/*
 * Tests the save and load screens, from file names and page scans up to whole runs of LoadGameMenu
 * and SaveGameMenu. Save files are written to a temporary folder; outcomes are read from
 * g_SaveList, g_SaveListMenu, g_Config.nLastAccessFile, the folder and the recorded sound numbers.
 * Keys for a whole run must be queued with Press beforehand, as the screen takes them from the
 * script while its call is running. A slot is remembered as page * 10 + row.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "save_screen_fixture.h"
#include "ui/yes_no.h"

namespace fs = std::filesystem;

TEST(SaveNames, PageAndSlotToName)
{
    // The number is page * 10 + slot + 1 with at least three digits: page 42, slot 7 gives 428,
    // and page 99, slot 9 grows to 1000. Page 100 holds the autosaves, numbered by the slot
    // itself. A page or slot out of range gives an empty name.
    struct Case {
        int page, slot;
        const char* name;
    } cases[] = {
        {0, 0, "SVDAT001.SAV"}, {0, 9, "SVDAT010.SAV"}, {42, 7, "SVDAT428.SAV"}, {99, 9, "SVDAT1000.SAV"},
        {100, 0, "Auto0.sav"},  {100, 3, "Auto3.sav"},   {100, 9, "Auto9.sav"},   {101, 0, ""},
        {-1, 0, ""},            {0, 10, ""},             {0, -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSaveFileName(c.page, c.slot), c.name) << c.page << " " << c.slot;
}

TEST_F(SaveScreenTest, OnlyFilesOfTheExactSizeAreRead)
{
    auto image = std::make_unique<SGameState>();
    // Exactly 167792 bytes are accepted; the sizes one byte to either side show that neither a
    // shorter nor a longer file passes.
    for (size_t size : {size_t{0}, size_t{167791}, size_t{167792}, size_t{167793}, size_t{160800}}) {
        menutest::WriteSave(Saves(), 0, 0, {}, size);
        EXPECT_EQ(ReadSaveImage(GetSaveFilePath("SVDAT001.SAV"), image.get(), nullptr), size == 167792) << size;
    }
    // This slot was never written, so a missing file is refused like one of the wrong size.
    EXPECT_FALSE(ReadSaveImage(GetSaveFilePath("SVDAT002.SAV"), image.get(), nullptr));
}

TEST_F(SaveScreenTest, PageScanFillsSummariesAndDisablesClearSavesWhenLoading)
{
    // 3723000 ms are 3723 seconds, or 1 hour, 2 minutes and 3 seconds, as checked below.
    menutest::WriteSave(Saves(), 3, 0, {.chapter = 2, .place = 1, .playMs = 3723000});
    menutest::WriteSave(Saves(), 3, 1, {}, 167791);
    menutest::WriteSave(Saves(), 3, 2, {.clear = true});
    for (BYTE byMode : {SAVE_MODE_LOAD, SAVE_MODE_SAVE}) {
        SCOPED_TRACE(byMode);
        // The mode must be set before the scan, because the scan uses it to decide which rows are
        // enabled.
        g_SaveList.byMode = byMode;
        ScanSavePage(3);
        const SSaveSummary& r = g_SaveList.rows[0];
        EXPECT_EQ(r.byValid, 1);
        EXPECT_EQ(r.nChapter, 2);
        EXPECT_EQ(r.nPlace, 1);
        EXPECT_EQ(r.nChapterTitle, 2);
        EXPECT_EQ(r.wHours, 1);
        EXPECT_EQ(r.wMinutes, 2);
        EXPECT_EQ(r.wSeconds, 3);
        EXPECT_GE(r.time.wYear, 2000);
        EXPECT_EQ(g_SaveList.rows[1].byValid, 0);  // the short file is an empty slot
        EXPECT_EQ(g_SaveList.rows[2].byValid, 1);
        // An empty slot stays enabled in both modes; only the clear save's row depends on the
        // mode.
        EXPECT_EQ(g_dwSaveListEnables[1], 1u);
        EXPECT_EQ(g_dwSaveListEnables[2], byMode == SAVE_MODE_LOAD ? 0u : 1u);
        EXPECT_EQ(g_SaveList.rows[5].byValid, 0);
    }
    // An episode save shows the episode's chapter title.
    menutest::WriteSave(Saves(), 3, 0, {.chapter = 2, .episode = 4});
    ScanSavePage(3);
    // The chapter is still 2, which alone gave title 2 above; the episode is what moves it to 10.
    EXPECT_EQ(g_SaveList.rows[0].nChapterTitle, 10);
}

TEST_F(SaveScreenTest, NewestAutosaveWithEqualTimesIsTheLaterSlot)
{
    const time_t t0 = 1700000000;
    // With no files the newest is -1. In the last case slots 1 and 4 have the same time and 4
    // wins, so a tie goes to the higher slot.
    struct Case {
        std::vector<std::pair<int, time_t>> files;  // slot, time
        int nNewest;
    } cases[] = {
        {{}, -1},
        {{{2, t0}}, 2},
        {{{0, t0 + 10}, {5, t0}, {7, t0 + 4}}, 0},
        {{{1, t0 + 10}, {4, t0 + 10}, {6, t0}}, 4},
    };
    for (const Case& c : cases) {
        // Emptied for each case, or autosaves of the case before would still be found by the scan.
        fs::remove_all(Saves());
        fs::create_directories(Saves());
        for (auto [slot, t] : c.files) {
            menutest::WriteSave(Saves(), AUTOSAVE_PAGE, slot);
            // Set after the write, which stamps the file with the current time; only fixed times
            // make an exact tie possible.
            menutest::SetWriteTime(Saves() + MakeSaveFileName(AUTOSAVE_PAGE, slot), t);
        }
        ScanSavePage(AUTOSAVE_PAGE);
        EXPECT_EQ(g_SaveList.nNewest, c.nNewest);
    }
    // The list opened on the autosave page puts the cursor on the newest.
    g_Config.nLastAccessFile = 1001;
    // 1001 stands for page 100, row 1, yet the cursor lands on 4: on this page the newest file,
    // left over from the last case, goes before the remembered row.
    SaveList_Open(0);
    EXPECT_EQ(g_SaveListMenu.m_nTab, AUTOSAVE_PAGE);
    EXPECT_EQ(g_SaveListMenu.m_nCursor, 4);
}

TEST_F(SaveScreenTest, LastAccessFileIsClampedToTheSlots)
{
    struct Case {
        // 57 splits into page 5, row 7. Values below 0 become 0 and values above 1009 become 1009,
        // the last autosave slot.
        int nValue, nPage, nRow;
    } cases[] = {{0, 0, 0}, {57, 5, 7}, {999, 99, 9}, {1009, 100, 9}, {1010, 100, 9}, {-3, 0, 0}, {99999, 100, 9}};
    for (const Case& c : cases) {
        g_Config.nLastAccessFile = c.nValue;
        int p = -1, r = -1;
        GetLastAccessSlot(&p, &r);
        EXPECT_EQ(p, c.nPage) << c.nValue;
        EXPECT_EQ(r, c.nRow) << c.nValue;
    }
    g_Config.nLastAccessFile = 57;
    SaveList_Open(0);
    EXPECT_EQ(g_SaveListMenu.m_nTab, 5);
    EXPECT_EQ(g_SaveListMenu.m_nCursor, 7);
    EXPECT_EQ(g_SaveList.nPage, 5);
}

TEST_F(SaveScreenTest, PagingByKeysAndHeaderButtonsWraps)
{
    g_Config.nLastAccessFile = 0;
    SaveList_Open(0);
    Ready();
    CSaveListMenu& m = g_SaveListMenu;
    // Starts off row 0, so the check after the key shows that changing the page puts the cursor
    // back on the first row.
    m.m_nCursor = 4;
    m.Input(KEY_LEFT, 0, 0);
    EXPECT_EQ(m.m_nTab, AUTOSAVE_PAGE);
    EXPECT_EQ(g_SaveList.nPage, AUTOSAVE_PAGE);
    EXPECT_EQ(m.m_nCursor, 0);
    m.Input(KEY_RIGHT, 0, 0);
    EXPECT_EQ(m.m_nTab, 0);
    // Header buttons (virtual x of the button's middle within the content).
    struct Case {
        // The middles 40, 80, 176 and 216 step by -10, -1, +1 and +10. Ten forward from 95 stops
        // at 100 and wraps to 0 only from there, while ten back from 5 goes straight to 100. At
        // 120 there is no button.
        int nFrom, x, nTo;
    } cases[] = {
        {0, 80, 100}, {100, 176, 0}, {99, 176, 100}, {5, 40, 100}, {15, 40, 5},
        {95, 216, 100}, {100, 216, 0}, {100, 40, 90}, {50, 216, 60}, {50, 120, 50},
    };
    for (const Case& c : cases) {
        m.GoToPage(c.nFrom);
        int bx, by;
        // Adds the window's place, its 16 unit margin and 12 more to reach the middle of the
        // header, then converts to the back-buffer pixels that Input takes.
        VirtualToBackBuffer(static_cast<int>(m.m_fX) + 16 + c.x, static_cast<int>(m.m_fY) + 16 + 12, &bx, &by);
        m.Input(KEY_ENTER | MENU_CLICK, bx, by);
        EXPECT_EQ(m.m_nTab, c.nTo) << c.nFrom << " " << c.x;
        EXPECT_EQ(g_SaveList.nPage, c.nTo) << c.nFrom << " " << c.x;
    }
}

TEST_F(SaveScreenTest, LoadScreenChoosesAValidRowAndRefusesEmptyOnes)
{
    menutest::WriteSave(Saves(), 2, 3);
    menutest::WriteSave(Saves(), 2, 4, {.clear = true});
    g_Config.nLastAccessFile = 21;  // page 2, row 1: empty
    // Cleared first, so that the flag checked below can only come from this run.
    g_GameState.m_dwFlags = 0;
    Press(KEY_ENTER);            // row 1: empty, refused
    Press(KEY_DOWN, 20);         // row 2
    Press(KEY_DOWN, 5);          // row 3
    Press(KEY_ENTER, 5);
    EXPECT_TRUE(LoadGameMenu(ClearDepthBackdrop));
    // The file name counts from 1 and the remembered value from 0, so page 2, row 3 is file 24 but
    // value 23.
    EXPECT_EQ(g_strSaveFileName, "SVDAT024.SAV");
    EXPECT_EQ(g_Config.nLastAccessFile, 23);
    EXPECT_TRUE(g_GameState.m_dwFlags & GAME_FLAG_LOADED);
    // Sound 3 belongs to the refused empty row, and sound 1, the last one, to the accepted choice.
    EXPECT_NE(std::find(m_Sounds.begin(), m_Sounds.end(), 3), m_Sounds.end());
    EXPECT_EQ(m_Sounds.back(), 1);
    // The choice must have reached the settings file too, not just g_Config in memory.
    SConfig file{};
    LoadConfigFrom(&file, g_szConfigPath);
    EXPECT_EQ(file.nLastAccessFile, 23);
    EXPECT_FALSE(IsWindowListed(&g_SaveListMenu));
    EXPECT_FALSE(IsWindowListed(&g_SaveDetailWindow));
}

TEST_F(SaveScreenTest, LoadScreenRefusesClearSavesAndCancelLoadsNothing)
{
    menutest::WriteSave(Saves(), 2, 4, {.clear = true});
    // 24 is page 2, row 4, so the cursor opens right on the clear save and Enter is refused.
    g_Config.nLastAccessFile = 24;
    g_GameState.m_dwFlags = 0;
    Press(KEY_ENTER);
    Press(KEY_ESC, 5);
    EXPECT_FALSE(LoadGameMenu(ClearDepthBackdrop));
    EXPECT_EQ(g_Config.nLastAccessFile, 24);
    EXPECT_FALSE(g_GameState.m_dwFlags & GAME_FLAG_LOADED);
    EXPECT_FALSE(IsWindowListed(&g_SaveListMenu));
}

TEST_F(SaveScreenTest, SaveScreenRefusesTheAutosavePage)
{
    // 1002 is page 100, row 2, the slot whose file would be Auto2.sav.
    g_Config.nLastAccessFile = 1002;
    Press(KEY_ENTER);   // refused: the notice waits for a key
    Press(KEY_ENTER, 5);
    Press(KEY_ESC, 20);
    EXPECT_FALSE(SaveGameMenu());
    ASSERT_FALSE(m_Sounds.empty());
    // Exactly one refusal: the second Enter only closes the notice and is not taken as another try
    // at saving.
    EXPECT_EQ(std::count(m_Sounds.begin(), m_Sounds.end(), 3), 1);
    EXPECT_EQ(std::count(m_Sounds.begin(), m_Sounds.end(), 8), 0);
    EXPECT_EQ(g_Config.nLastAccessFile, 1002);
    EXPECT_FALSE(fs::exists(Saves() + "Auto2.sav"));
}

TEST_F(SaveScreenTest, OverwritingAskedAndNoKeepsTheFile)
{
    menutest::WriteSave(Saves(), 0, 0, {.chapter = 3});
    const auto before = fs::last_write_time(Saves() + "SVDAT001.SAV");
    g_Config.nLastAccessFile = 0;
    Press(KEY_ENTER);      // used row: asked
    Press(KEY_ENTER, 40);  // the question starts on "no"
    Press(KEY_ESC, 20);
    EXPECT_FALSE(SaveGameMenu());
    // An unchanged write time shows that the file was not written again, even with the same
    // contents.
    EXPECT_EQ(fs::last_write_time(Saves() + "SVDAT001.SAV"), before);
    EXPECT_GE(std::count(m_Sounds.begin(), m_Sounds.end(), 1), 1);  // the used row's decide before the question
    EXPECT_EQ(std::count(m_Sounds.begin(), m_Sounds.end(), 8), 0);
}

TEST_F(SaveScreenTest, FailedWriteIsNotAnnouncedNorRemembered)
{
    // The slot's name is taken by a folder that is not empty, so the
    // finished write cannot be put in place (a read-only folder would not
    // stop a test run as root).
    fs::create_directories(Saves() + "SVDAT017.SAV/in_the_way");
    // 15 is page 1, row 5. Down moves to row 6, whose file is number 17, the name taken by the
    // folder.
    g_Config.nLastAccessFile = 15;
    Press(KEY_DOWN);
    Press(KEY_ENTER, 5);  // row 6: empty, saved at once
    for (int i = 0; i < 3; ++i)
        Press(KEY_ENTER, 10);  // a failure notice may wait for a key
    Press(KEY_ESC, 20);
    EXPECT_FALSE(SaveGameMenu());
    EXPECT_EQ(std::count(m_Sounds.begin(), m_Sounds.end(), 8), 0);
    // Still 15 and not 16: a slot is remembered only after its save has succeeded.
    EXPECT_EQ(g_Config.nLastAccessFile, 15);
    EXPECT_TRUE(fs::is_directory(Saves() + "SVDAT017.SAV"));
}

TEST_F(SaveScreenTest, SavedThenLoadedGivesBackTheSameState)
{
    g_Config.nLastAccessFile = 40;
    g_GameState.m_nScriptValue = 4;
    g_GameState.m_nPlaceId = 1;
    g_GameState.m_dwMoney = 123456;
    Press(KEY_ENTER);
    Press(KEY_ESC, 20);
    SaveGameMenu();
    ASSERT_TRUE(fs::exists(Saves() + "SVDAT041.SAV"));
    EXPECT_EQ(g_Config.nLastAccessFile, 40);
    EXPECT_EQ(std::count(m_Sounds.begin(), m_Sounds.end(), 8), 1);
    // Copied after the save screen has closed, so the copy also holds whatever the screen changed
    // in the state.
    auto saved = std::make_unique<SGameState>(g_GameState);
    // Changed on purpose, so that the comparison below fails unless the load really brings the
    // money back.
    g_GameState.m_dwMoney = 0;
    Press(KEY_ENTER);
    ASSERT_TRUE(LoadGameMenu(ClearDepthBackdrop));
    // LoadGameMenu leaves the chosen name in g_strSaveFileName; this call reads that file into the
    // state.
    ASSERT_TRUE(LoadSaveFile(g_strSaveFileName.c_str()));
    // The load screen sets this flag, so it is masked on both sides before the states are compared
    // byte by byte.
    g_GameState.m_dwFlags &= ~GAME_FLAG_LOADED;
    saved->m_dwFlags &= ~GAME_FLAG_LOADED;
    EXPECT_EQ(std::memcmp(saved.get(), &g_GameState, sizeof(SGameState)), 0);
}

// The header's page buttons, the members' face frames and the no-data
// picture come from the icon sheet (the fixture's cell n holds 0xF000 | n).
TEST_F(SaveScreenTest, PicturesComeFromTheIconSheet)
{
    // Cells are 16 by 16 pixels, 16 to a row: 32, 240 lies in cell 15 * 16 + 2 = 242, so the pixel
    // is 0xF0F2.
    auto sheetCell = [](int x, int y) { return static_cast<WORD>(0xF000 | ((y / 16) * 16 + x / 16)); };
    auto pixel = [](CWindow& w, int x, int y) { return w.LockSurface()[y * w.m_nPitch + x]; };
    menutest::WriteSave(Saves(), 0, 0, {.place = 1, .party = {0, 255, 3, 1}});
    g_SaveList.byMode = SAVE_MODE_LOAD;
    SaveList_Open(0);
    SaveDetail_Open(SAVE_DETAIL_THIS);
    ScanSavePage(0);
    g_SaveListMenu.CreateImage();
    g_SaveDetailWindow.CreateImage();

    g_SaveListMenu.m_wState |= WINDOW_DIRTY;
    g_SaveListMenu.DrawContents();
    const int buttonX[] = {24, 64, 160, 200};
    for (int i = 0; i < 4; ++i) {
        // The samples sit near opposite corners of a 32 by 16 button. Rows 4 to 19 of the window
        // come from rows 240 to 255 of the sheet, so a shifted or cut picture is noticed.
        EXPECT_EQ(pixel(g_SaveListMenu, buttonX[i] + 1, 5), sheetCell(32 * i, 240)) << i;
        EXPECT_EQ(pixel(g_SaveListMenu, buttonX[i] + 31, 19), sheetCell(32 * i + 31, 255)) << i;
    }

    struct Case {
        int row;
        bool valid;
    };
    for (const Case c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.row);
        g_SaveListMenu.m_nCursor = c.row;
        SaveDetail_Select(0, c.row, nullptr);
        // The pixel helper leaves the surface locked, so it is released before the next drawing.
        g_SaveDetailWindow.UnlockSurface();
        g_SaveDetailWindow.DrawContents();
        if (c.valid) {
            // Three members (slot 1 is empty): frames at y 39, 71, 103; none at 135.
            for (int y : {39, 71, 103})
                EXPECT_EQ(pixel(g_SaveDetailWindow, 168, y), sheetCell(128, 224)) << y;
            // The members close up over the empty slot at steps of 32, so a fourth frame would
            // stand here.
            EXPECT_NE(pixel(g_SaveDetailWindow, 168, 135), sheetCell(128, 224));
            EXPECT_NE(pixel(g_SaveDetailWindow, 0, 40), sheetCell(96, 96));
        } else {
            EXPECT_EQ(pixel(g_SaveDetailWindow, 0, 40), sheetCell(96, 96));
            // The no-data picture starts at 96, 96 in the sheet and is drawn at 0, 40. Its pixel
            // at 159, 159 therefore comes from 96 + 159 = 255 and 96 + 119 = 215.
            EXPECT_EQ(pixel(g_SaveDetailWindow, 159, 159), sheetCell(255, 215));
            EXPECT_NE(pixel(g_SaveDetailWindow, 168, 39), sheetCell(128, 224));
        }
    }
    g_SaveListMenu.UnlockSurface();
    g_SaveDetailWindow.UnlockSurface();
}
