/*
 * Checks how the save of a finished game is recognised, converted, searched for, listed and
 * imported into the global game state, both for this game's saves and for those of the previous
 * title, which lie in a folder of their own. The tests of the screens queue their keys with Press
 * first, because a LoadMenu call runs the whole dialogue before it returns. Afterwards they look
 * at the imported fields and ask ScriptDone about the queued keys. The Backdrop callback handed to
 * those calls also lets one test delete a file while the list is up.
 */
#include <atomic>
#include <filesystem>
#include <thread>

#include "menu/carry_over.h"
#include "save_screen_fixture.h"
#include "testkit/log_capture.h"
#include "win_base.h"

namespace fs = std::filesystem;

namespace {

class CarryOverTest : public SaveScreenTest {
protected:
    void SetUp() override
    {
        SaveScreenTest::SetUp();
        // Starts from zero, so that money, rank or the cleared flag found later can only come from
        // an import.
        std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    }
    // The file name is built from page and slot just as for this game's saves; the folder alone
    // tells the two apart.
    void WritePrev(int page, int slot, const std::vector<BYTE>& bytes)
    {
        menutest::WriteBytes(m_Folder.PrevSaves() + MakeSaveFileName(page, slot), bytes.data(), bytes.size());
    }
    // Compares whole entries, including the line end the log adds, so a message that merely
    // contains the text doesn't count.
    static bool Logged(const CLogCapture& log, const std::string& line)
    {
        for (const std::string& e : log.Entries())
            if (e == line + "\r\n")
                return true;
        return false;
    }
    static void Backdrop(CWindow*)
    {
        ++s_nBackdrops;
        // Waits until the list window is open: by then the page has been scanned, so the row is
        // still offered although its file is gone.
        if (!s_strRemoveOnList.empty() && (g_SaveListMenu.m_wState & WINDOW_OPEN)) {
            fs::remove(s_strRemoveOnList);
            // Makes the removal happen once, and the emptied path tells the test that it took
            // place.
            s_strRemoveOnList.clear();
        }
    }
    // The file to delete, or empty for none. It is static because Backdrop is a plain callback
    // without a test object.
    static inline std::string s_strRemoveOnList;
    static inline std::atomic<int> s_nBackdrops{0};
};

} // namespace

TEST_F(CarryOverTest, ClearSaveTests)
{
    EXPECT_FALSE(IsClearSave(*menutest::MakeSave({})));
    EXPECT_TRUE(IsClearSave(*menutest::MakeSave({.clear = true})));
    auto s = menutest::MakeSave({.clear = true});
    // The cleared flag alone is not enough: another place, or another script value below, makes
    // the save an ordinary one.
    s->m_nPlaceId = 348;
    EXPECT_FALSE(IsClearSave(*s));
    // Built anew so that the script value is the one field that differs.
    s = menutest::MakeSave({.clear = true});
    s->m_nScriptValue = 7;
    EXPECT_FALSE(IsClearSave(*s));

    // The previous title's test needs the flag, chapter 9 and place 299 together; each of the
    // three failing cases breaks exactly one of them.
    struct Case {
        bool clear;
        DWORD chapter, place;
        bool ok;
    } cases[] = {{true, 9, 299, true}, {false, 9, 299, false}, {true, 8, 299, false}, {true, 9, 298, false}};
    for (const Case& c : cases) {
        const auto b = menutest::MakePrevSave(c.clear, c.chapter, c.place);
        SPrevGameState r;
        std::memcpy(r.m_byData, b.data(), b.size());
        EXPECT_EQ(IsPrevClearSave(r), c.ok) << c.chapter << " " << c.place;
    }
}

TEST_F(CarryOverTest, ConvertPrevSaveKeepsEachMembersOwnLevel)
{
    auto out = std::make_unique<SGameState>();
    SPrevGameState r;
    auto b = menutest::MakePrevSave(true);
    std::memcpy(r.m_byData, b.data(), b.size());
    // Filled with a pattern so that a field the conversion forgets shows up as 0xAB bytes instead
    // of passing for zero.
    std::memset(static_cast<void*>(out.get()), 0xAB, sizeof(SGameState));
    ConvertPrevSave(out.get(), r);
    EXPECT_EQ(out->m_nScriptValue, 9);
    EXPECT_EQ(out->m_nPlaceId, 299);
    EXPECT_EQ(out->m_dwParty[0], 3u);
    EXPECT_EQ(out->m_dwParty[1], 17u);
    // Empty and unusual entries keep their position in the party; the list is not closed up.
    EXPECT_EQ(out->m_dwParty[2], 255u);
    EXPECT_EQ(out->m_dwParty[3], 40u);
    // Levels 10 + id, each under its own character.
    EXPECT_EQ(out->m_ChrStatus[3].m_wLevel, 13);
    // 10 + 17 = 27, stored under the character's number.
    EXPECT_EQ(out->m_ChrStatus[17].m_wLevel, 27);
    // Characters 3 and 17 sit at party positions 0 and 1, so zeros here show that the levels were
    // not stored by position.
    EXPECT_EQ(out->m_ChrStatus[0].m_wLevel, 0);
    EXPECT_EQ(out->m_ChrStatus[1].m_wLevel, 0);
    EXPECT_EQ(std::memcmp(out->m_wThumbnail, &b[PREV_STATE_THUMBNAIL], sizeof(out->m_wThumbnail)), 0);
    EXPECT_EQ(out->m_dwMoney, 0u);  // the rest is zero

    // Not a clear save: no data.
    b = menutest::MakePrevSave(false);
    std::memcpy(r.m_byData, b.data(), b.size());
    // The output still holds place 299 and member 3 from the first conversion, so the zeros below
    // show that a refused save clears it.
    ConvertPrevSave(out.get(), r);
    EXPECT_EQ(out->m_nPlaceId, 0);
    EXPECT_EQ(out->m_dwParty[0], 0u);
}

TEST_F(CarryOverTest, SearchStopsAtTheFirstClearSavePageMajor)
{
    menutest::WriteSave(Saves(), 0, 0);
    menutest::WriteSave(Saves(), AUTOSAVE_PAGE, 0, {.clear = true});
    menutest::WriteSave(Saves(), 3, 8, {.clear = true});
    menutest::WriteSave(Saves(), 5, 1, {.clear = true});
    // Page 1 comes before page 3, yet the search is expected to pass over this file.
    menutest::WriteSave(Saves(), 1, 2, {.clear = true}, 167791);
    int p = -1, s = -1;
    ASSERT_TRUE(SearchClearSave(false, &p, &s));
    // Pages are walked first and rows within them: page 3 row 8 wins over page 5 row 1 although
    // its row is larger, and over the autosave page too.
    EXPECT_EQ(p, 3);
    EXPECT_EQ(s, 8);
    fs::remove(Saves() + MakeSaveFileName(3, 8));
    fs::remove(Saves() + MakeSaveFileName(5, 1));
    ASSERT_TRUE(SearchClearSave(false, &p, &s));
    EXPECT_EQ(p, AUTOSAVE_PAGE);
    EXPECT_EQ(s, 0);
    // The previous title's folder is its own.
    EXPECT_FALSE(SearchClearSave(true, &p, &s));
    WritePrev(7, 4, menutest::MakePrevSave(true));
    // An earlier page than 7, but not a clear save, so the search goes past it.
    WritePrev(2, 0, menutest::MakePrevSave(false));
    ASSERT_TRUE(SearchClearSave(true, &p, &s));
    EXPECT_EQ(p, 7);
    EXPECT_EQ(s, 4);
}

TEST_F(CarryOverTest, NothingFoundLogsAndGoesOn)
{
    CLogCapture log;
    // No keys are queued, since nothing is asked when no save is found. The result true means that
    // the game goes on, not that something was imported.
    EXPECT_TRUE(ThirdChpGameClear_LoadMenu(Backdrop));
    EXPECT_TRUE(SecondChp_LoadMenu(Backdrop));
    EXPECT_TRUE(Logged(log, "ThirdChpGameClear_LoadMenu is begin."));
    EXPECT_TRUE(Logged(log, "ThirdChpGameClear_LoadMenu(): GameClearSaveData is not found."));
    EXPECT_TRUE(Logged(log, "SecondChp_LoadMenu() : SecondChapterSaveData is not found."));
    EXPECT_TRUE(ScriptDone());
}

TEST_F(CarryOverTest, ListsEnableOnlyClearRows)
{
    menutest::WriteSave(Saves(), 4, 0);
    menutest::WriteSave(Saves(), 4, 1, {.clear = true});
    ScanClearSavePage(4);
    EXPECT_EQ(g_SaveList.rows[0].byValid, 1);
    // Valid and enabled are separate: row 0 holds a readable save but can't be chosen because it
    // isn't a clear one.
    EXPECT_EQ(g_dwSaveListEnables[0], 0u);
    EXPECT_EQ(g_dwSaveListEnables[1], 1u);
    EXPECT_EQ(g_dwSaveListEnables[2], 0u);
    WritePrev(4, 0, menutest::MakePrevSave(false));
    WritePrev(4, 1, menutest::MakePrevSave(true));
    // Fills the same global rows and enables as the scan above, replacing its results.
    ScanPrevSavePage(4);
    EXPECT_EQ(g_SaveList.rows[0].byValid, 1);
    EXPECT_EQ(g_SaveList.rows[1].nChapter, 9);
    EXPECT_EQ(g_SaveList.rows[1].nPlace, 299);
    EXPECT_EQ(g_SaveList.rows[1].nChapterTitle, -1);
    EXPECT_EQ(g_SaveList.rows[1].wMinutes, 1);
    EXPECT_EQ(g_dwSaveListEnables[0], 0u);
    EXPECT_EQ(g_dwSaveListEnables[1], 1u);
}

TEST_F(CarryOverTest, ChosenClearSaveIsImported)
{
    auto clear = menutest::MakeSave({.clear = true});
    // A mark to recognise the file by after the import.
    clear->m_dwMoney = 4321;
    menutest::WriteBytes(Saves() + MakeSaveFileName(6, 2), clear.get(), sizeof(SGameState));
    // The question starts on "no", so the cursor has to move before ENTER.
    Press(KEY_UP, 40);     // the question: "yes"
    Press(KEY_ENTER, 2);
    Press(KEY_ENTER, 40);  // the list opens on the found row
    EXPECT_TRUE(ThirdChpGameClear_LoadMenu(Backdrop));
    EXPECT_EQ(g_GameState.m_dwMoney, 4321u);
    EXPECT_TRUE(IsScenarioFlag(g_GameState, SCENARIO_FLAG_CLEARED));
    EXPECT_FALSE(IsWindowListed(&g_SaveListMenu));
    EXPECT_TRUE(ScriptDone());
}

TEST_F(CarryOverTest, ChosenPrevSaveIsImportedAndAFailedReadKeepsTheList)
{
    auto b = menutest::MakePrevSave(true);
    const WORD rank = 6, points = 777;
    // Puts the values straight into the raw bytes at the offsets the import is expected to read
    // them from.
    std::memcpy(&b[154956], &rank, 2);
    std::memcpy(&b[154948], &points, 2);
    WritePrev(0, 5, b);
    // An identical second file, so that row 6 can still be imported after row 5 has gone.
    WritePrev(0, 6, b);
    const std::string gone = m_Folder.PrevSaves() + MakeSaveFileName(0, 5);
    // The found row vanishes once the list is up (after its scan).
    s_strRemoveOnList = m_Folder.PrevSaves() + MakeSaveFileName(0, 5);
    Press(KEY_UP, 40);
    Press(KEY_ENTER, 2);
    Press(KEY_ENTER, 40);  // row 5: the read fails, the list stays
    Press(KEY_DOWN, 20);
    Press(KEY_ENTER, 20);  // row 6
    EXPECT_TRUE(SecondChp_LoadMenu(Backdrop));
    EXPECT_EQ(g_GameState.m_wPrevRank, rank);
    EXPECT_EQ(g_GameState.m_wPrevPoints, points);
    // Both files carry the same rank and points, so this is what shows that row 5 really was
    // deleted before the import.
    EXPECT_TRUE(s_strRemoveOnList.empty());
    EXPECT_TRUE(ScriptDone());
}

TEST_F(CarryOverTest, NoAndCancelCarryNothing)
{
    menutest::WriteSave(Saves(), 1, 1, {.playMs = 1, .clear = true});
    Press(KEY_ENTER, 40);  // "no"
    EXPECT_TRUE(ThirdChpGameClear_LoadMenu(Backdrop));
    // The second run answers "yes" and then leaves the list, the other way to carry nothing.
    Press(KEY_UP, 40);
    Press(KEY_ENTER, 2);
    Press(KEY_ESC, 40);
    EXPECT_TRUE(ThirdChpGameClear_LoadMenu(Backdrop));
    EXPECT_FALSE(IsScenarioFlag(g_GameState, SCENARIO_FLAG_CLEARED));
    EXPECT_TRUE(ScriptDone());
}

TEST_F(CarryOverTest, SearchOverAllSlotsWithTheTimerThreadRunning)
{
    // 1,009 files of the wrong size and one clear autosave in the last slot.
    const std::vector<BYTE> small(100, 1);
    for (int p = 0; p < SAVE_PAGE_COUNT; ++p)
        for (int s = 0; s < SAVE_ROWS; ++s)
            if (!(p == AUTOSAVE_PAGE && s == 9))
                menutest::WriteBytes(Saves() + MakeSaveFileName(p, s), small.data(), small.size());
    menutest::WriteSave(Saves(), AUTOSAVE_PAGE, 9, {.clear = true});
    // Lets the clock run by itself during the search instead of being stepped by the test.
    VrnClockSetManual(false);
    Press(KEY_ENTER, 40);  // "no"
    EXPECT_TRUE(ThirdChpGameClear_LoadMenu(Backdrop));
    EXPECT_TRUE(ScriptDone());  // the question was asked
    // The clock's mode outlives this test, so it is put back for the next ones.
    VrnClockSetManual(true);
}
