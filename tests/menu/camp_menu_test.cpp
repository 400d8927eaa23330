// The camp menu's loop on the fake device: which page an entry opens, the
// results, the data page on a temporary save folder, the focus rule and
// the quit request.
#include <filesystem>

#include "camp_screen_fixture.h"
#include "core/settings.h"
#include "render/fade.h"
#include "script/scene.h"
#include "testkit/log_capture.h"

namespace fs = std::filesystem;

namespace {

// Each test queues its keys and probes before it calls OpenCampMenu, because that call runs the
// menu's whole loop and returns when the camp has closed. A probe is a step inside that loop, so
// it can copy out the page, cursor or current window while the menu is still up; results, sounds,
// files and globals are checked after the return. The focus test skips the loop and calls
// CampMenu_UpdateFocus directly on windows it has put in place. State is global, so the table
// tests reset it on each pass.
constexpr int kNotOpened = -99;

}  // namespace

TEST_F(CampScreenTest, EntriesOpenTheirPageAndCancelClosesWithFour)
{
    // The probed page tells apart cases that share a result: entry 7 and entry -1 both end with
    // CAMP_RESULT_CLOSED, but one shows the status page and the other no page.
    struct Case {
        const char* what;
        DWORD flags;
        // A bit mask with one bit per entry: 0x08 is bit 3 and disables entry 3, 0x01 disables
        // entry 0, and 0x7F covers entries 0 to 6.
        BYTE disable;
        int entry;
        int page;
        int result;
    } cases[] = {
        {"not allowed without the flag", 0, 0, 1, kNotOpened, CAMP_RESULT_REFUSED},
        {"below -1 is the status page", CAMP_FLAG_ALLOWED, 0, -2, CAMP_PAGE_STATUS, CAMP_RESULT_CLOSED},
        {"7 is the status page", CAMP_FLAG_ALLOWED, 0, 7, CAMP_PAGE_STATUS, CAMP_RESULT_CLOSED},
        {"7 with entry 0 disabled is no page", CAMP_FLAG_ALLOWED, 0x01, 7, CAMP_PAGE_NONE, CAMP_RESULT_CLOSED},
        {"a disabled entry is no page", CAMP_FLAG_ALLOWED, 0x08, 3, CAMP_PAGE_NONE, CAMP_RESULT_CLOSED},
        {"no page", CAMP_FLAG_ALLOWED, 0, -1, CAMP_PAGE_NONE, CAMP_RESULT_CLOSED},
        {"the items page", CAMP_FLAG_ALLOWED, 0, 3, CAMP_PAGE_ITEM, CAMP_RESULT_CLOSED},
        {"every entry disabled", CAMP_FLAG_ALLOWED, 0x7F, 1, CAMP_PAGE_NONE, CAMP_RESULT_CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pCamp->ResetState();
        g_GameState.m_dwFlags = c.flags;
        g_GameState.m_byCampMenu = c.disable;
        // A refused menu leaves its steps queued. They must go before the next pass, because the
        // old probe holds a reference to an nPage that no longer exists.
        m_Steps.clear();
        // Stays at -99 when the probe does not run, which differs from CAMP_PAGE_NONE, where the
        // menu ran without a page.
        int nPage = kNotOpened;
        Probe([&] { nPage = g_CampMenu.m_nPage; }, 40);
        CancelOut();
        EXPECT_EQ(OpenCampMenu(c.entry, true, 0), c.result);
        EXPECT_EQ(nPage, c.page);
        EXPECT_FALSE(IsCampBarListed());
        EXPECT_EQ(g_CampMenu.m_nPage, CAMP_PAGE_NONE) << "the page is closed with the menu";
        // A refused call may have played nothing, and back() needs a non-empty list.
        if (c.result == CAMP_RESULT_CLOSED)
            EXPECT_EQ(m_Sounds.back(), 2);
    }
}

// The data page on the temporary save folder, from the camp opened on it
// with the pointer placed: each flow's keys, its result and what it left.
TEST_F(CampScreenTest, DataPageSavesLoadsErasesAndExits)
{
    // The loop runs before() ahead of opening the camp and check() after it has returned, so
    // check() sees the files and globals the flow left behind.
    struct Flow {
        const char* what;
        std::function<void()> before;  // files and settings
        int nEntry;                    // the data menu's entry
        std::vector<DWORD> keys;       // after the entry is chosen
        int result;
        std::function<void()> check;
    };
    const auto Count = [this](int n) { return std::count(m_Sounds.begin(), m_Sounds.end(), n); };
    // Declared outside the table because the last flow's check captures them by reference; the
    // probe in the loop fills them.
    int nCursorAfter = -1;
    const CWindow* pCurrentAfter = nullptr;
    const Flow flows[] = {
        {"save into an empty slot", [] { g_Config.nLastAccessFile = 15; }, 0, {KEY_ENTER}, CAMP_RESULT_CLOSED,
         [&] {
             // The file number is one more than the slot index: slot 15 is SVDAT016.SAV.
             EXPECT_TRUE(fs::exists(Saves() + "SVDAT016.SAV"));
             EXPECT_EQ(g_Config.nLastAccessFile, 15);
             EXPECT_EQ(Count(8), 1);
         }},
        {"overwrite answered yes",
         [&] {
             menutest::WriteSave(Saves(), 0, 4, {.chapter = 3});
             g_Config.nLastAccessFile = 4;
         },
         0, {KEY_ENTER, KEY_UP, KEY_ENTER}, CAMP_RESULT_CLOSED,
         [&] {
             auto image = std::make_unique<SGameState>();
             ASSERT_TRUE(ReadSaveImage(GetSaveFilePath("SVDAT005.SAV"), image.get(), nullptr));
             // The loop puts 42 into the running game before the camp opens, so the file must give
             // 42 back after the overwrite.
             EXPECT_EQ(image->m_nScriptValue, g_GameState.m_nScriptValue) << "the camp's game was written";
             EXPECT_EQ(Count(8), 1);
         }},
        {"the autosave page refuses", [] { g_Config.nLastAccessFile = 1002; }, 0, {KEY_ENTER, KEY_ENTER},
         CAMP_RESULT_CLOSED,
         [&] {
             EXPECT_FALSE(fs::exists(Saves() + "Auto2.sav"));
             EXPECT_EQ(Count(3), 1);
             EXPECT_EQ(Count(8), 0);
             EXPECT_EQ(g_Config.nLastAccessFile, 1002);
         }},
        {"a failed write is neither announced nor remembered",
         [&] {
             // A directory that is not empty takes the name of slot 16's file, so the file cannot
             // be created or replaced there.
             fs::create_directories(Saves() + "SVDAT017.SAV/in_the_way");
             g_Config.nLastAccessFile = 16;
         },
         0, {KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_ENTER}, CAMP_RESULT_CLOSED,
         [&] {
             EXPECT_EQ(Count(8), 0);
             // A lower bound, since the repeated confirms may run into the failure more than once.
             EXPECT_GE(Count(3), 1);
             EXPECT_EQ(g_Config.nLastAccessFile, 16);
         }},
        {"load asks and ends the camp with 1",
         [&] {
             menutest::WriteSave(Saves(), 0, 2);
             g_Config.nLastAccessFile = 2;
         },
         1, {KEY_ENTER, KEY_UP, KEY_ENTER}, CAMP_RESULT_LOAD,
         [&] {
             EXPECT_TRUE(g_GameState.m_dwFlags & GAME_FLAG_LOADED);
             EXPECT_EQ(g_strSaveFileName, "SVDAT003.SAV");
             EXPECT_EQ(g_Fade.m_byState, FADE_HELD) << "faded out to black";
         }},
        {"an empty slot is not loaded", [] { g_Config.nLastAccessFile = 7; }, 1, {KEY_ENTER}, CAMP_RESULT_CLOSED,
         [&] {
             EXPECT_FALSE(g_GameState.m_dwFlags & GAME_FLAG_LOADED);
             EXPECT_EQ(Count(3), 1);
         }},
        {"erase asks and removes the file",
         [&] {
             // Page 1, row 0 is slot 10, with ten slots to a page, and so SVDAT011.SAV.
             menutest::WriteSave(Saves(), 1, 0);
             g_Config.nLastAccessFile = 10;
         },
         2, {KEY_ENTER, KEY_UP, KEY_ENTER}, CAMP_RESULT_CLOSED,
         [&] {
             EXPECT_FALSE(fs::exists(Saves() + "SVDAT011.SAV"));
             EXPECT_EQ(Count(9), 1);
         }},
        {"exit to the title", [] {}, 3, {KEY_UP, KEY_ENTER}, CAMP_RESULT_TITLE, [] {}},
        {"exit and quit", [] {}, 3, {KEY_ENTER}, CAMP_RESULT_QUIT, [] {}},
        {"exit then cancel goes back to the data menu", [] {}, 3, {KEY_ESC}, CAMP_RESULT_CLOSED,
         [&] {
             EXPECT_EQ(nCursorAfter, 3) << "on its previous entry";
             EXPECT_EQ(pCurrentAfter, &g_CampDataMenu);
         }},
    };
    for (const Flow& f : flows) {
        SCOPED_TRACE(f.what);
        m_pCamp->ResetState();
        g_GameState.m_nScriptValue = 42;
        g_Fade.m_byState = FADE_IDLE;
        m_Sounds.clear();
        m_Steps.clear();
        f.before();
        // The first confirm picks the entry under the cursor: 0 saves, 1 loads, 2 erases and 3
        // exits.
        g_CampDataMenu.m_nCursor = f.nEntry;
        // The list slides in and fades in before it takes a key.
        Key(KEY_ENTER, 60);
        for (DWORD k : f.keys)
            Key(k, 60);
        // Queued behind the flow's keys and ahead of the cancels, so it sees where the keys led
        // before the menu is backed out of.
        Probe([&] {
            nCursorAfter = g_CampDataMenu.m_nCursor;
            pCurrentAfter = g_CampMenu.m_pCurrent;
        }, 40);
        CancelOut(4);
        EXPECT_EQ(OpenCampMenu(CAMP_PAGE_DATA, true, 0), f.result);
        f.check();
        // The load flow leaves this flag set, and the check for an empty slot expects it clear.
        g_GameState.m_dwFlags &= ~GAME_FLAG_LOADED;
        // remove_all is needed for the directory with content that the failed write flow leaves; a
        // plain remove would fail on it.
        for (const auto& e : fs::directory_iterator(Saves()))
            fs::remove_all(e.path());
    }
    g_Fade.m_byState = FADE_IDLE;
}

// The first page window under the pointer takes the focus, in the fixed
// order (the candidates over the status window); the bar's cells, and
// nothing elsewhere. The items page leaves the party panel out; a gliding
// window holds the focus where it is.
TEST_F(CampScreenTest, FocusGoesToTheFirstWindowUnderThePointer)
{
    // Marks the listed windows as fully open without running frames, since a gliding window would
    // hold the focus.
    const auto OpenAll = [] {
        for (CWindow* w : CampWindows())
            if (IsWindowListed(w))
                w->m_wState = static_cast<WORD>((w->m_wState | WINDOW_OPEN) & ~(WINDOW_GLIDE | WINDOW_CLOSING));
    };
    g_CampMenuBar.Open(false);
    CampMenu_SetPage(CAMP_PAGE_EQUIP, false);
    EquipCandidates_Fill(0, 0);
    EquipCandidates_Open(false);
    // Puts the slots window at the end of its slide, where the table's coordinates expect it.
    g_EquipSlots.m_fX = g_EquipSlots.m_fTargetX;
    OpenAll();
    struct Case {
        int x, y;
        CWindow* current;
    } cases[] = {
        {460, 100, &g_EquipCandidates},  // over the status window too
        {300, 60, &g_EquipSlots},
        {400, 300, nullptr},             // the status window takes no focus
        {40, 100, &g_CampPartyPanel},
        {100, 20, &g_CampMenuBar},
        {20, 20, nullptr},               // left of the bar's cells
        {200, 430, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // The table is in virtual coordinates, but the menu keeps its pointer in back buffer
        // pixels.
        VirtualToBackBuffer(c.x, c.y, &g_CampMenu.m_nPointerX, &g_CampMenu.m_nPointerY);
        EXPECT_FALSE(CampMenu_UpdateFocus());
        EXPECT_EQ(g_CampMenu.m_pCurrent, c.current);
        // Where the current window is null or the bar, all three must be dimmed.
        for (CWindow* w : {static_cast<CWindow*>(&g_EquipCandidates), static_cast<CWindow*>(&g_EquipSlots),
                           static_cast<CWindow*>(&g_CampPartyPanel)})
            EXPECT_EQ((w->GetState() & WINDOW_DIMMED) == 0, w == c.current) << "only the current window is bright";
    }
    // A window gliding the pointer keeps the pass for drawing.
    g_EquipCandidates.m_wState |= WINDOW_GLIDE;
    // Null after the last case. The pointer then moves to (40, 100), which gave the party panel
    // above, so an unchanged null shows that the focus was held.
    const CWindow* pBefore = g_CampMenu.m_pCurrent;
    VirtualToBackBuffer(40, 100, &g_CampMenu.m_nPointerX, &g_CampMenu.m_nPointerY);
    EXPECT_TRUE(CampMenu_UpdateFocus());
    EXPECT_EQ(g_CampMenu.m_pCurrent, pBefore);
    g_EquipCandidates.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);

    CampMenu_SetPage(CAMP_PAGE_ITEM, false);
    OpenAll();
    // The same point that focused the party panel on the equipment page.
    VirtualToBackBuffer(40, 100, &g_CampMenu.m_nPointerX, &g_CampMenu.m_nPointerY);
    EXPECT_FALSE(CampMenu_UpdateFocus());
    EXPECT_EQ(g_CampMenu.m_pCurrent, nullptr) << "the items page's panel only shows";
    VirtualToBackBuffer(300, 200, &g_CampMenu.m_nPointerX, &g_CampMenu.m_nPointerY);
    EXPECT_FALSE(CampMenu_UpdateFocus());
    EXPECT_EQ(g_CampMenu.m_pCurrent, &g_CampItemList);
}

// A quit request from a script closes the camp at the end of the frame
// with the last handler's result.
TEST_F(CampScreenTest, QuitRequestClosesAtTheEndOfTheFrame)
{
    // Must come before the loop runs, as the probe calls through a hook that this installs.
    InstallCampMenuHooks();
    // No cancel is queued, so the request alone has to end the loop.
    Probe([] { g_SceneCommandHooks.pfnQuitCampMenu(); }, 30);
    // The handler wanted to go on in that frame, and its CAMP_STAY is returned although the camp
    // has closed.
    EXPECT_EQ(OpenCampMenu(CAMP_PAGE_STATUS, true, 0), CAMP_STAY);
    EXPECT_FALSE(IsCampBarListed());
    EXPECT_FALSE(IsWindowListed(&g_CampPartyPanel));
    // The probe is due after a wait of 30, so 60 leaves some slack but fails if the menu lingers.
    EXPECT_LT(m_nStepReads, 60) << "it closed at once";
}
