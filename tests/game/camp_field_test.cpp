// The camp from the real field loop on the generated sample folder: the
// cancel key opens the bar and the world stands still, the bar's entry or
// the HUD's camp icon opens the camp, and the loop acts on what the camp
// answers (back to the field, a load, the title, the end).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "menu/camp_menu.h"
#include "menu/cooking.h"
#include "menu/notebook.h"
#include "menu/hud_buttons.h"
#include "menu/save_list.h"
#include "ui/menu_globals.h"
#include "platform/input_script.h"
#include "sample_data/sample_data.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/save_file.h"
#include "testkit/camp_fixture.h"
#include "testkit/field_run.h"
#include "testkit/real_device.h"
#include "win_base.h"
#include "win_window.h"

namespace {

constexpr uint64_t kPassUs = 33334;
constexpr int kSettled = 150;

// Keys for the camp's own loop: each taken once the camp's windows are
// ready, a few frames apart.
std::deque<DWORD> s_CampKeys;
int s_nCampFrames = 0;
DWORD CampKeys(CWindow*)
{
    if (++s_nCampFrames > 20000)
        throw std::runtime_error("the camp did not end");
    // The offscreen pointer does not move: a glide comes back as the last
    // mouse position, as a real pointer's does.
    if (g_MouseCursor.m_bVisible)
        g_ptLastMouse = POINT{g_MouseCursor.m_nX, g_MouseCursor.m_nY};
    if (s_CampKeys.empty() || s_nCampFrames % 6 != 0 || !testkit::CampWindowsReady())
        return 0;
    const DWORD w = s_CampKeys.front();
    s_CampKeys.pop_front();
    return w;
}

class CampFieldRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        char tmpl[] = "/tmp/vrn_camp_field_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_home = tmpl;
        ASSERT_TRUE(testkit::StartGameQuittingAtTheTitle(VRN_SAMPLE_DATA_DIR, m_home));
        testkit::EnterNewGame();
        VrnClockSetManual(true);
        s_CampKeys.clear();
        s_nCampFrames = 0;
        SetMenuInputReader(CampKeys);
    }
    void TearDown() override
    {
        SetMenuInputReader(nullptr);
        VrnClockSetManual(false);
        ShutdownApp();
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        std::filesystem::remove_all(m_home);
    }
    static void Key(SDL_Scancode sc, bool bDown)
    {
        SDL_Event e{};
        e.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(VrnGetSdlWindow(g_hWnd));
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }
    // The pointer at a point of the 640 x 480 screen, the left button up or down.
    static void Mouse(int x, int y, int nButton)
    {
        int sx = 0, sy = 0;
        uint32_t id = SDL_GetWindowID(VrnGetSdlWindow(g_hWnd));
        VrnScreenPointToSdl(x, y, &sx, &sy, &id);
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = id;
        m.motion.x = sx;
        m.motion.y = sy;
        SDL_PushEvent(&m);
        if (nButton < 0)
            return;
        SDL_Event b{};
        b.type = nButton ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.windowID = id;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.x = sx;
        b.button.y = sy;
        SDL_PushEvent(&b);
    }
    // A key pressed on a pass and held for some passes.
    struct SPress {
        int pass;
        SDL_Scancode key;
        int hold = 3;
    };
    static void Presses(int n, std::initializer_list<SPress> presses)
    {
        for (const SPress& p : presses) {
            if (n == p.pass)
                Key(p.key, true);
            if (n == p.pass + p.hold)
                Key(p.key, false);
        }
    }
    static float LeaderX() { return g_GameState.m_FieldChr[0].m_vPos[0]; }
    std::string m_home;
};

}  // namespace

// Cancel opens the bar and the world stands (the leader does not walk);
// cancel again closes it and the leader walks. Then the bar's entry opens
// the camp on its page, two cancels leave it, and the field goes on with
// its buttons back.
TEST_F(CampFieldRun, TheCancelKeyOpensTheBarAndItsEntryTheCamp)
{
    const int a = kSettled;
    float fX = 0;
    bool bBarOpen = false, bStood = false, bClosed = false, bWalked = false, bCampRan = false, bBack = false;
    int nPage = -9;
    s_CampKeys = {KEY_ESC, KEY_ESC};
    const bool bEnded = testkit::RunFieldPasses([&](int n) {
        VrnClockAdvanceUs(kPassUs);
        if (IsCampBarListed() && g_CampMenu.m_nPage != CAMP_PAGE_NONE && !bCampRan) {
            bCampRan = true;  // inside the camp's loop
            nPage = g_CampMenu.m_nPage;
        }
        Presses(n, {{a, SDL_SCANCODE_ESCAPE},
                    {a + 30, SDL_SCANCODE_RIGHT, 20},
                    {a + 60, SDL_SCANCODE_ESCAPE},
                    {a + 95, SDL_SCANCODE_RIGHT, 20},
                    {a + 140, SDL_SCANCODE_ESCAPE},
                    {a + 185, SDL_SCANCODE_RETURN}});
        if (n == a + 29) {
            bBarOpen = IsCampBarReady();
            fX = LeaderX();
        }
        if (n == a + 55)
            bStood = LeaderX() == fX;
        if (n == a + 90) {
            bClosed = !IsCampBarListed();
            fX = LeaderX();
        }
        if (n == a + 120)
            bWalked = LeaderX() != fX;
        if (n == a + 135)
            g_CampMenuBar.m_nCursor = CAMP_PAGE_ITEM;  // the bar opens on it; Return chooses it
        if (bCampRan && !IsCampBarListed() && IsWindowListed(&g_HudButtons))
            bBack = true;
        return !(bBack && n > a + 200) && n < a + 2000;
    });
    EXPECT_TRUE(bEnded);
    EXPECT_TRUE(bBarOpen) << "cancel opens the bar";
    EXPECT_TRUE(bStood) << "the world stands while the bar is open";
    EXPECT_TRUE(bClosed) << "cancel closes it";
    EXPECT_TRUE(bWalked) << "and the world goes on";
    EXPECT_TRUE(bCampRan);
    EXPECT_EQ(nPage, CAMP_PAGE_ITEM);
    EXPECT_TRUE(bBack) << "back in the field with the buttons";
    EXPECT_TRUE(s_CampKeys.empty());
}

// With the buttons on, a click on the HUD's camp icon opens the camp; a
// cancel outside its windows closes it.
TEST_F(CampFieldRun, TheCampIconOpensTheCamp)
{
    g_Config.nButtonMode = 1;
    const int a = kSettled;
    bool bCamp = false, bBack = false;
    s_CampKeys = {KEY_ESC};
    const bool bEnded = testkit::RunFieldPasses([&](int n) {
        VrnClockAdvanceUs(kPassUs);
        if (n == a)
            Mouse(600, 430, -1);
        if (n == a + 4)
            Mouse(600, 430, 1);
        if (n == a + 8)
            Mouse(600, 430, 0);
        if (g_CampMenu.m_nPage != CAMP_PAGE_NONE)
            bCamp = true;
        if (bCamp && !IsCampBarListed() && IsWindowListed(&g_HudButtons))
            bBack = true;
        return !(bBack && n > a + 60) && n < a + 2000;
    });
    EXPECT_TRUE(bEnded);
    EXPECT_TRUE(bCamp) << "the icon opened the camp";
    EXPECT_TRUE(bBack);
}

// The camp's data page answers: the title and the end return from the
// loop; a load enters the saved game again and the loop goes on.
TEST_F(CampFieldRun, TheCampsAnswersEndOrReenterTheLoop)
{
    struct Case {
        const char* what;
        std::deque<DWORD> keys;  // on the data menu
        bool bEnds, bToTitle, bLoaded;
    } cases[] = {
        {"exit to the title", {KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER}, true, true, false},
        {"exit and quit", {KEY_UP, KEY_ENTER, KEY_ENTER}, true, false, false},
        {"a load enters the saved game", {KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_UP, KEY_ENTER}, false, false, true},
    };
    g_Config.nLastAccessFile = 0;
    // A save whose money tells it from the running game.
    const DWORD dwMoney = g_GameState.m_dwMoney;
    g_GameState.m_dwMoney = 4321;
    ASSERT_TRUE(SaveFile("SVDAT001.SAV"));
    g_GameState.m_dwMoney = dwMoney;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_CampKeys = c.keys;
        s_nCampFrames = 0;
        g_CampDataMenu.m_nCursor = 0;  // the menu remembers its entry between camps
        bool bCamp = false, bLoaded = false, bToTitle = false;
        const int a = kSettled;
        const bool bEnded = testkit::RunFieldPasses(
            [&](int n) {
                VrnClockAdvanceUs(kPassUs);
                Presses(n, {{a, SDL_SCANCODE_ESCAPE}, {a + 45, SDL_SCANCODE_RETURN}});
                if (n == a - 5)
                    g_CampMenuBar.m_nCursor = CAMP_PAGE_DATA;  // the bar opens on it
                if (g_CampMenu.m_nPage == CAMP_PAGE_DATA)
                    bCamp = true;
                if (bCamp && !IsCampBarListed() && g_GameState.m_dwMoney == 4321)
                    bLoaded = true;
                return !(bLoaded && n > a + 100) && n < a + 3000;
            },
            &bToTitle);
        EXPECT_TRUE(bCamp) << "the camp opened on its data page";
        EXPECT_EQ(!bEnded, c.bEnds);
        if (c.bEnds)
            EXPECT_EQ(bToTitle, c.bToTitle);
        EXPECT_EQ(bLoaded, c.bLoaded);
        EXPECT_TRUE(s_CampKeys.empty());
        g_GameState.m_dwMoney = dwMoney;
        testkit::EnterNewGame();
    }
}

namespace {

// What the notebook and the recipe list showed when they took input.
struct SScreensSeen {
    int nNotebook = 0, nRecipes = 0;
    int nTab = -1, nEntries = -1, nMemoSelector = -1;
    int nRecipeRows = -1, nFirstRecipe = -1;
};
SScreensSeen s_Seen;

// Cancel to the notebook or the recipe list a few frames after it is
// ready; their contents noted then.
DWORD CancelScreens(CWindow*)
{
    if (++s_nCampFrames > 20000)
        throw std::runtime_error("a screen did not end");
    const auto ready = [](const CWindow& w) {
        const WORD s = w.GetState();
        return IsWindowListed(&w) && (s & WINDOW_OPEN) && !(s & (WINDOW_GLIDE | WINDOW_CLOSING));
    };
    if (ready(g_ScheduleList)) {
        if (s_nCampFrames % 10 != 0)
            return 0;
        ++s_Seen.nNotebook;
        s_Seen.nTab = g_Schedule.nTab;
        s_Seen.nEntries = g_Schedule.nEntryCount;
        s_Seen.nMemoSelector = GetMemoTableSelector();
        return KEY_ESC;
    }
    if (ready(g_RecipeList)) {
        if (s_nCampFrames % 10 != 0)
            return 0;
        ++s_Seen.nRecipes;
        s_Seen.nRecipeRows = g_RecipeList.m_nRows;
        s_Seen.nFirstRecipe = g_RecipeList.m_nRecipe[0];
        return KEY_ESC;
    }
    return 0;
}

}  // namespace

// The notebook (B) and cooking (C) keys do nothing without their items;
// with them, the loop's requests open the notebook on its record page and
// the recipe list, and cancel brings the field back each time.
TEST_F(CampFieldRun, TheNotebookAndCookingKeysOpenTheirScreensWithTheirItems)
{
    s_Seen = {};
    SetMenuInputReader(CancelScreens);
    const int a = kSettled;
    bool bHudBack = false;
    const bool bEnded = testkit::RunFieldPasses([&](int n) {
        VrnClockAdvanceUs(kPassUs);
        Presses(n, {{a, SDL_SCANCODE_B}, {a + 20, SDL_SCANCODE_C}, {a + 60, SDL_SCANCODE_B}, {a + 120, SDL_SCANCODE_C}});
        if (n == a + 40) {
            EXPECT_EQ(s_Seen.nNotebook + s_Seen.nRecipes, 0) << "nothing opens without the items";
            AddItem(sample::kScheduleItem, 1);
            AddItem(sample::kRecipeBookItem, 1);
        }
        if (n == a + 110)
            EXPECT_EQ(s_Seen.nNotebook, 1) << "the notebook opened and closed";
        if (n == a + 180)
            bHudBack = IsWindowListed(&g_HudButtons) && !IsWindowListed(&g_RecipeList);
        return n < a + 180;
    });
    EXPECT_TRUE(bEnded);
    EXPECT_EQ(s_Seen.nNotebook, 1);
    EXPECT_EQ(s_Seen.nTab, 0) << "the record page";
    EXPECT_EQ(s_Seen.nEntries, 15) << "the record page's rows";
    EXPECT_EQ(s_Seen.nMemoSelector, 1) << "the notebook key reads the memo table";
    EXPECT_EQ(s_Seen.nRecipes, 1);
    EXPECT_EQ(s_Seen.nRecipeRows, 1) << "the sample's one recipe";
    EXPECT_EQ(s_Seen.nFirstRecipe, sample::kCookRecipe);
    EXPECT_TRUE(bHudBack) << "back in the field";
}
