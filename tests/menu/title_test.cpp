#include <filesystem>
#include <functional>

#include "core/app_state.h"
#include "core/bgm.h"
#include "menu_bgm.h"
#include "field/camera.h"
#include "menu/title.h"
#include "render/fade.h"
#include "render/screen_hooks.h"
#include "core/screen_hooks.h"
#include "save_screen_fixture.h"
#include "testkit/movie_writer.h"
#include "ui/message_box.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {


// Filled by the hooks in the order they are called. It lies outside the fixture because the hook
// lambdas capture nothing; SetUp empties it for each test.
std::vector<std::string> s_Scene;

class TitleTest : public SaveScreenTest {
protected:
    void SetUp() override
    {
        SaveScreenTest::SetUp();
        // Set before TitleInput is installed below, as that static function finds the running test
        // through it.
        s_pTitle = this;
        s_Scene.clear();
        m_pSavedBgm = g_pBgmPlayer;
        // The recorder is a member of the fixture, so the global pointer must be put back in
        // TearDown before the fixture is destroyed.
        g_pBgmPlayer = &m_Bgm;
        SMenuHooks h;
        h.pfnSceneEntry = [](int id, int entry) { s_Scene.push_back("entry " + std::to_string(id) + " " + std::to_string(entry)); };
        h.pfnResetScene = [] { s_Scene.push_back("reset"); };
        h.pfnLoadEntry = [](int id) { s_Scene.push_back("load " + std::to_string(id)); };
        SetMenuHooks(h);
        SetMenuInputReader(TitleInput);
        // No gallery button unless a test turns it on; this changes the button count and so the
        // number of key steps to "quit".
        g_Config.bMenu = 0;
    }
    void TearDown() override
    {
        for (CWindow* w : {static_cast<CWindow*>(&g_MovieGalleryMenu), static_cast<CWindow*>(&g_MessageBox)})
            w->Reset();
        SetMenuHooks({});
        // Takes back the renderer's hooks that the gallery test installs.
        ScreenHooks() = SScreenHooks{};
        g_pBgmPlayer = m_pSavedBgm;
        s_pTitle = nullptr;
        SaveScreenTest::TearDown();
    }
    // The title's own reads (no window) run the check of the test first.
    static DWORD TitleInput(CWindow* pWindow)
    {
        // Windows such as the load list pass themselves in, so a null window marks a read by the
        // title.
        if (!pWindow && s_pTitle->m_OnTitleRead)
            s_pTitle->m_OnTitleRead();
        return ScriptedPointerInput(pWindow);
    }
    // Keys for the title: each after a few idle frames.
    void Keys(std::initializer_list<DWORD> keys, int nWait = 3)
    {
        for (DWORD k : keys)
            Press(k, nWait);
    }

    // Valid from SetUp to TearDown; TitleInput uses it without a check, so the title must not be
    // read outside that span.
    static inline TitleTest* s_pTitle = nullptr;
    // Static so that a sound callback without captures can reach the path.
    static inline std::string s_strVanishing;
    std::function<void()> m_OnTitleRead;
    CBgmPlayer* m_pSavedBgm = nullptr;
    menutest::RecordingBgm m_Bgm;
};

} // namespace

TEST_F(TitleTest, ButtonColumnWithAndWithoutTheGallery)
{
    // The last button stays at y 416 and the column grows upwards in steps of 34: four buttons
    // start at 416 - 3 x 34 = 314, five at 416 - 4 x 34 = 280. Choice 3 is the gallery, and choice
    // 4 follows it without being renumbered.
    struct Case {
        BYTE bMenu;
        std::vector<int> choices;
        int firstY;
    } cases[] = {{0, {0, 1, 2, 4}, 314}, {1, {0, 1, 2, 3, 4}, 280}};
    for (const Case& c : cases) {
        g_Config.bMenu = c.bMenu;
        g_TitleMenu.Init();
        g_TitleMenu.Reset();
        ASSERT_EQ(g_TitleMenu.m_nCount, static_cast<SHORT>(c.choices.size()));
        for (size_t i = 0; i < c.choices.size(); ++i) {
            const CTitleButton& b = g_TitleMenu.m_Buttons[i];
            EXPECT_EQ(b.m_byChoice, c.choices[i]);
            // The start of the slide, right of the 640 pixel screen; the buttons come to rest at x
            // 520.
            EXPECT_EQ(b.m_Sprite.m_nX, 740);
            EXPECT_EQ(b.m_Sprite.m_nY, c.firstY + 34 * static_cast<int>(i));
        }
        EXPECT_EQ(g_TitleMenu.m_Buttons[c.choices.size() - 1].m_Sprite.m_nY, 416);
        EXPECT_EQ(g_TitleMenu.m_nCurrent, 1);
        EXPECT_EQ(g_TitleMenu.m_wFlags, 0x1005);
        Title_Release();
    }
}

TEST_F(TitleTest, QuitAfterTheIntroFadesAndReturnsTwo)
{
    int nReads = 0;
    m_OnTitleRead = [&] {
        // Input only once every button has slid in; the pointer rests on "load".
        if (nReads++ == 0) {
            EXPECT_TRUE(g_TitleMenu.AllButtonsShown());
            for (int i = 0; i < g_TitleMenu.m_nCount; ++i)
                EXPECT_EQ(g_TitleMenu.m_Buttons[i].m_Sprite.m_nX, 520) << i;
            EXPECT_EQ(g_TitleMenu.m_nCurrent, 1);
            EXPECT_TRUE(g_GameState.m_dwFlags & GAME_FLAG_TITLE);
        }
    };
    // Leftover money that has to be gone afterwards.
    g_GameState.m_dwMoney = 55;
    Keys({KEY_ESC, KEY_ESC});  // cancel does nothing
    // From "load" the first step goes to the top button and the second wraps round to the last
    // one, "quit".
    Keys({KEY_UP, KEY_UP, KEY_ENTER});
    EXPECT_EQ(TitleMain(), TITLE_RESULT_QUIT);
    EXPECT_TRUE(ScriptDone());
    // Makes sure that the checks in the callback really ran.
    EXPECT_GT(nReads, 6);
    EXPECT_EQ(g_GameState.m_dwMoney, 0u);  // the title starts from a fresh state
    EXPECT_FALSE(g_GameState.m_dwFlags & GAME_FLAG_TITLE);
    EXPECT_EQ(m_Bgm.calls.front(), "play 200");
    EXPECT_EQ(m_Bgm.calls.back(), "fade -1 2000");
    EXPECT_EQ(g_TitleMenu.m_Overlay.m_Sprite.m_dwDiffuse, 0xFF000000u);
    EXPECT_EQ(g_fFadeLevel, 255.0f);
    EXPECT_TRUE(s_Scene.empty());
    EXPECT_EQ(g_TitleMenu.m_pSheets[0], nullptr);  // released
}

TEST_F(TitleTest, NewGameStartsTheOpeningSceneAfterBothOffers)
{
    g_FrameTimer.m_dwGameTime = 99999;
    // One step up from "load" is the new game.
    Keys({KEY_UP, KEY_ENTER});
    EXPECT_EQ(TitleMain(), TITLE_RESULT_PLAY);
    EXPECT_TRUE(g_GameState.m_dwFlags & GAME_FLAG_CAMP_ALLOWED);
    EXPECT_TRUE(IsScenarioFlag(TITLE_NEW_GAME_FLAG));
    EXPECT_EQ(g_GameState.m_nSceneId, 0x2103BC);
    EXPECT_EQ(g_GameState.m_nSceneEntry, 100);
    // A new game goes through the scene entry hook alone, without the reset and load calls of a
    // loaded game.
    EXPECT_EQ(s_Scene, (std::vector<std::string>{"entry " + std::to_string(0x2103BC) + " 100"}));
    EXPECT_LT(g_FrameTimer.m_dwGameTime, 99999u);  // the play time starts again
    EXPECT_FALSE(g_GameState.m_dwFlags & GAME_FLAG_TITLE);
}

TEST_F(TitleTest, LoadScreenLeftEmptyUndimsOnTheSameButton)
{
    int nReads = 0;
    // Sound 2 marks the cancelling of the load screen. The count goes up only once that sound has
    // been heard, so the checks run on the first title read after it and not on the reads before.
    m_OnTitleRead = [&] {
        // The first read after the load screen was cancelled: undimming over
        // 200 ms, on "load".
        if (std::count(m_Sounds.begin(), m_Sounds.end(), 2) == 1 && nReads++ == 0) {
            EXPECT_FALSE(g_TitleMenu.m_wFlags & TITLE_ACTING);
            EXPECT_EQ(g_TitleMenu.m_nCurrent, 1);
            EXPECT_EQ(g_TitleMenu.m_Overlay.m_ColorTarget[0], 0);
            EXPECT_FLOAT_EQ(g_TitleMenu.m_Overlay.m_fColorDuration, 200.0f);
            EXPECT_TRUE(IsWindowListed(&g_SaveListMenu) == false);
        }
    };
    Keys({KEY_ENTER});
    Press(KEY_ESC, 40);        // the empty load screen
    // The cursor is still on "load", so two steps up wrap to "quit" again.
    Keys({KEY_UP, KEY_UP, KEY_ENTER}, 5);
    EXPECT_EQ(TitleMain(), TITLE_RESULT_QUIT);
    EXPECT_GE(nReads, 1);
    EXPECT_TRUE(ScriptDone());
}

TEST_F(TitleTest, LoadedGameReentersItsScene)
{
    menutest::WriteSave(Saves(), 0, 1, {.chapter = 3});
    {
        // Tries the written file once through the real loader, then puts the live state back so
        // that the title does not start with the loaded values.
        auto probe = std::make_unique<SGameState>(g_GameState);
        ASSERT_TRUE(LoadSaveFile("SVDAT002.SAV"));
        g_GameState = *probe;
    }
    auto s = menutest::MakeSave({.chapter = 3});
    // Differs from the opening scene's id, so the recorded call shows that the scene came from the
    // save.
    s->m_nSceneId = 0x210055;
    menutest::WriteBytes(Saves() + "SVDAT002.SAV", s.get(), sizeof(SGameState));
    // Index 1 is SVDAT002.SAV, which lets the load list open on it and a single confirm choose it.
    g_Config.nLastAccessFile = 1;
    Keys({KEY_ENTER});
    Press(KEY_ENTER, 40);
    EXPECT_EQ(TitleMain(), TITLE_RESULT_PLAY);
    // The reset must come before the load.
    EXPECT_EQ(s_Scene, (std::vector<std::string>{"reset", "load " + std::to_string(0x210055)}));
    EXPECT_EQ(g_GameState.m_nScriptValue, 3);
}

TEST_F(TitleTest, ChosenSaveThatCannotBeLoadedGoesBackToTheTitle)
{
    menutest::WriteSave(Saves(), 0, 1);
    g_Config.nLastAccessFile = 1;
    // The file disappears once it has been chosen.
    m_OnTitleRead = [] {};
    Keys({KEY_ENTER});
    Press(KEY_ENTER, 40);
    Press(KEY_ENTER, 40);  // the notice
    const std::string path = Saves() + "SVDAT002.SAV";
    s_strVanishing = path;
    // Removes the file on sound 1 and passes the sound on to the usual recorder. A second removal
    // does no harm, since fs::remove just returns false for a file that is gone.
    SetMenuScreenSoundPlayer([](int n) {
        if (n == 1)
            fs::remove(s_strVanishing);
        RecordSound(n);
    });
    EXPECT_EQ(TitleMain(), TITLE_RESULT_AGAIN);
    EXPECT_FALSE(fs::exists(path));
    // The scene was reset before the loading failed, and no scene was entered after it.
    EXPECT_EQ(s_Scene, (std::vector<std::string>{"reset"}));
}

TEST_F(TitleTest, GalleryPlaysAMovieAndConfirmStopsItsMusic)
{
    g_Config.bMenu = 1;
    testkit::MovieSpec spec;
    spec.frames = 4;
    spec.width = 32;
    spec.height = 24;
    ASSERT_TRUE(testkit::WriteMovieFile(m_Folder.Game() + "vrn_3_op.avi", spec));
    std::string game = m_Folder.Game();
    // Drops the trailing separator before the path is converted; the format string below adds a
    // backslash in its place.
    game.pop_back();
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(game).c_str());
    // The movie player draws through the renderer's screen hooks.
    InstallScreenHooks();
    // With the gallery present the choices are 0 to 4, so two steps down from 1 reach 3.
    Keys({KEY_DOWN, KEY_DOWN, KEY_ENTER});  // "load" to the gallery
    Press(KEY_ENTER, 40);                   // entry 0, the opening movie
    Press(KEY_ENTER, 40);                   // while its music plays: stop it
    Press(KEY_ESC, 60);                     // leave the list
    Keys({KEY_DOWN, KEY_ENTER}, 20);        // quit
    EXPECT_EQ(TitleMain(), TITLE_RESULT_QUIT);
    const auto& c = m_Bgm.calls;
    const auto it = std::find(c.begin(), c.end(), "play 201");
    // The searches below start from this call, so the "play 200" from the title's own start cannot
    // pass for the music coming back after the movie.
    ASSERT_NE(it, c.end());
    EXPECT_NE(std::find(it, c.end(), "fade -1 500"), c.end());
    EXPECT_NE(std::find(it, c.end(), "play 200"), c.end());
}
