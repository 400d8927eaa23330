/*
 * Drives the option window through the global settings: row changes go through
 * OptionWindow_Change, while cursor, sliders and slide-in go through the window's own Input and
 * Update. The fixture puts a recording music player into g_pBgmPlayer and restores the settings
 * afterwards, so results are read from g_Config, the written settings file or the recorded calls.
 * Input tests first call OpenReady; tests of row changes need no open window.
 */
#include <functional>
#include <string>
#include <vector>

#include "core/bgm.h"
#include "menu_bgm.h"
#include "core/settings.h"
#include "menu/hud_buttons.h"
#include "menu/menu_hooks.h"
#include "menu/option_window.h"
#include "script/game_state.h"
#include "testkit/menu_save_folder.h"
#include "ui/window_manager.h"
#include "ui/ui_fixture.h"

namespace {



class OptionTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_SavedState = g_GameState;
        // Copied before LoadRegistry runs, so whatever that call does to the settings is undone by
        // TearDown as well.
        m_SavedConfig = g_Config;
        LoadRegistry();
        m_pSavedBgm = g_pBgmPlayer;
        g_pBgmPlayer = &m_Bgm;
        SMenuHooks h;
        // The number 77 is the scene's piece that the music test expects when the row is switched
        // on with false as second argument.
        h.pfnGetSceneBgm = [] { return 77; };
        SetMenuHooks(h);
    }
    void TearDown() override
    {
        g_OptionWindow.Reset();
        SetMenuHooks({});
        // m_Bgm dies with the fixture, so the global pointer must be turned back here or it would
        // dangle.
        g_pBgmPlayer = m_pSavedBgm;
        g_Config = m_SavedConfig;
        UiTest::TearDown();
    }
    // The window open and taking input.
    void OpenReady()
    {
        // The state bits are set by hand in place of playing the slide-in frames. The Update with
        // a frame time of 0 then runs the window once without moving time on.
        OptionWindow_Open(true);
        g_OptionWindow.m_wState |= WINDOW_OPEN;
        g_OptionWindow.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
        g_FrameTimer.m_dwLastCount = 0;
        g_OptionWindow.Update();
    }
    // A pointer at a virtual point, in back-buffer pixels.
    static POINT Pointer(int x, int y)
    {
        POINT p;
        VirtualToBackBuffer(x, y, reinterpret_cast<int*>(&p.x), reinterpret_cast<int*>(&p.y));
        return p;
    }
    static SConfig FileConfig()
    {
        // Reads into a separate zeroed struct, not g_Config, so a comparison sees what was written
        // to the file and not what is in memory.
        SConfig c{};
        LoadConfigFrom(&c, g_szConfigPath);
        return c;
    }

    testkit::MenuSaveFolder m_Folder;
    SConfig m_SavedConfig{};
    SGameState m_SavedState{};
    CBgmPlayer* m_pSavedBgm = nullptr;
    menutest::RecordingBgm m_Bgm;
};

} // namespace

TEST_F(OptionTest, EachRowChangesItsSettingAndWritesTheFile)
{
    // The presses add up, and three of them show the wrap: minimap runs 1, 2, 0, 1 and buttons 0,
    // 1, 2, 0. A status mode of 7 goes to 1, which plain negation would not give, since !7 is 0.
    struct Case {
        int nRow;
        std::function<void(SConfig&)> before;
        std::function<int(const SConfig&)> field;
        std::vector<int> after;  // values after 1, 2, 3 presses
    } cases[] = {
        {OPTION_ROW_STATUS, [](SConfig& c) { c.bStatusMode = 1; }, [](const SConfig& c) { return c.bStatusMode; }, {0, 1, 0}},
        {OPTION_ROW_STATUS, [](SConfig& c) { c.bStatusMode = 7; }, [](const SConfig& c) { return c.bStatusMode; }, {1, 0, 1}},
        {OPTION_ROW_MINIMAP, [](SConfig& c) { c.nMinimapMode = 1; }, [](const SConfig& c) { return c.nMinimapMode; }, {2, 0, 1}},
        {OPTION_ROW_CAMERA, [](SConfig& c) { c.bCamera45Deg = 0; }, [](const SConfig& c) { return c.bCamera45Deg; }, {1, 0, 1}},
        {OPTION_ROW_BUTTONS, [](SConfig& c) { c.nButtonMode = 0; }, [](const SConfig& c) { return c.nButtonMode; }, {1, 2, 0}},
        {OPTION_ROW_FPS, [](SConfig& c) { c.byFpsMode = 0; }, [](const SConfig& c) { return c.byFpsMode; }, {1, 0, 1}},
        {OPTION_ROW_TRANSPARENCY, [](SConfig& c) { c.bChrTrans = 1; }, [](const SConfig& c) { return c.bChrTrans; }, {0, 1, 0}},
        {OPTION_ROW_BGM, [](SConfig& c) { c.bBgmOff = 0; }, [](const SConfig& c) { return c.bBgmOff; }, {1, 0, 1}},
        {OPTION_ROW_SE, [](SConfig& c) { c.bSeOff = 1; }, [](const SConfig& c) { return c.bSeOff; }, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRow);
        c.before(g_Config);
        for (int v : c.after) {
            EXPECT_TRUE(OptionWindow_Change(c.nRow, true));
            EXPECT_EQ(c.field(g_Config), v);
            // Written at once: the file holds the new value.
            EXPECT_EQ(c.field(FileConfig()), v);
        }
    }
}

TEST_F(OptionTest, RulesAndVolumeRowsChangeNothing)
{
    const SConfig before = g_Config;
    // Rows run from 0 to 11, so -1 and 12 are the first numbers outside. They too are answered
    // with true and leave the settings alone.
    for (int nRow : {OPTION_ROW_RULE1, OPTION_ROW_RULE2, OPTION_ROW_BGM_VOLUME, OPTION_ROW_SE_VOLUME, -1, 12}) {
        EXPECT_TRUE(OptionWindow_Change(nRow, false));
        EXPECT_EQ(std::memcmp(&before, &g_Config, sizeof(SConfig)), 0) << nRow;
    }
    EXPECT_TRUE(m_Bgm.calls.empty());
}

TEST_F(OptionTest, MusicComesBackWithTheTitleOrTheScenePiece)
{
    g_Config.bBgmOff = 0;
    OptionWindow_Change(OPTION_ROW_BGM, true);   // off: 1000 ms fade
    OptionWindow_Change(OPTION_ROW_BGM, true);   // on from the title: 200
    OptionWindow_Change(OPTION_ROW_BGM, false);  // off
    OptionWindow_Change(OPTION_ROW_BGM, false);  // on from the camp: the scene's piece
    // The whole list is compared in order, so an extra, missing or swapped call fails too.
    EXPECT_EQ(m_Bgm.calls, (std::vector<std::string>{"fade -1 1000", "play 200", "fade -1 1000", "play 77"}));
}

TEST_F(OptionTest, ButtonModeClosesAndReopensTheNotebookIcon)
{
    g_GameState.m_Items[0] = SItemSlot{ITEM_NOTEBOOK, 1};
    g_Config.nButtonMode = 0;
    OptionWindow_Change(OPTION_ROW_BUTTONS, false);  // 1: opened
    EXPECT_TRUE(IsWindowListed(&g_CampNotebookIcon));
    EXPECT_FALSE(g_CampNotebookIcon.GetState() & WINDOW_CLOSING);
    OptionWindow_Change(OPTION_ROW_BUTTONS, false);  // 2: left as it is
    EXPECT_FALSE(g_CampNotebookIcon.GetState() & WINDOW_CLOSING);
    OptionWindow_Change(OPTION_ROW_BUTTONS, false);  // 0: closing
    // No Update runs between the changes, so the icon is only marked as closing; the flag is what
    // can be checked here.
    EXPECT_TRUE(g_CampNotebookIcon.GetState() & WINDOW_CLOSING);
    // Without the notebook the buttons coming back open nothing.
    g_CampNotebookIcon.Hide();
    g_GameState.m_Items[0] = SItemSlot{};
    // The mode was back at 0, so this is the same step that opened the icon at the start; only the
    // missing item makes the difference.
    OptionWindow_Change(OPTION_ROW_BUTTONS, false);  // 1
    EXPECT_FALSE(IsWindowListed(&g_CampNotebookIcon));
}

TEST_F(OptionTest, CursorSkipsTheRules)
{
    OpenReady();
    // Rows 4 and 7 are the rules: down from 3 lands on 5, and down from 6 on 8. The ends wrap
    // between 0 and 11.
    struct Step {
        int nFrom;
        DWORD dwKey;
        int nTo;
    } steps[] = {
        {3, KEY_DOWN, 5}, {5, KEY_UP, 3}, {6, KEY_DOWN, 8}, {8, KEY_UP, 6}, {0, KEY_UP, 11}, {11, KEY_DOWN, 0},
    };
    for (const Step& s : steps) {
        g_OptionWindow.m_nCursor = s.nFrom;
        g_OptionWindow.Input(s.dwKey, 0, 0);
        EXPECT_EQ(g_OptionWindow.m_nCursor, s.nTo) << s.nFrom;
    }
    // The pointer cannot rest on a rule: row 4 lies at y 48 + 16 + 80.
    const POINT p = Pointer(OPTION_WINDOW_X + 40, OPTION_WINDOW_Y + 16 + 4 * 20 + 5);
    g_OptionWindow.m_nCursor = 2;
    g_OptionWindow.Input(0, p.x, p.y);
    EXPECT_EQ(g_OptionWindow.m_nCursor, -1);
    // Rows are 20 units high below a 16 unit margin, so row 5 covers 116 to 135 from the window's
    // top and this point lies at 121.
    const POINT q = Pointer(OPTION_WINDOW_X + 40, OPTION_WINDOW_Y + 16 + 5 * 20 + 5);
    g_OptionWindow.Input(0, q.x, q.y);
    EXPECT_EQ(g_OptionWindow.m_nCursor, 5);
}

TEST_F(OptionTest, SliderStepsAndClamps)
{
    // The values fit a track of 80 units that starts at 352, 160 right of the window's edge, cut
    // into nine steps: 360 gives 8 * 9 / 80 = 0.9 and so 0, 361 gives 1.01 and so 1, 420 gives
    // 7.65 and so 7.
    struct Case {
        int x;
        int nStep;
    } cases[] = {{0, 0}, {352, 0}, {360, 0}, {361, 1}, {420, 7}, {432, 9}, {640, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(OptionSliderStep(c.x, 192.0f), c.nStep) << c.x;
}

TEST_F(OptionTest, DraggingTheKnobClampsAndKeysStepTheVolume)
{
    OpenReady();
    g_Config.byBgmVolume = 5;
    // Confirm on the music volume row starts the drag.
    const POINT p0 = Pointer(OPTION_WINDOW_X + 200, OPTION_WINDOW_Y + 16 + 9 * 20 + 5);
    // The held bit must be set before the confirm and stay set while dragging; clearing it further
    // down is what ends the drag.
    g_dwKeyHold = MENU_HELD_DRAG;
    g_OptionWindow.m_nCursor = OPTION_ROW_BGM_VOLUME;
    EXPECT_EQ(g_OptionWindow.Input(KEY_ENTER, p0.x, p0.y), OPTION_ROW_BGM_VOLUME);
    EXPECT_EQ(g_OptionWindow.m_byDrag, OPTION_DRAG_BGM);
    EXPECT_EQ(g_Config.byBgmVolume, 5);  // nothing until the pointer moves
    const POINT far = Pointer(639, 0);
    g_OptionWindow.Input(0, far.x, p0.y);
    EXPECT_EQ(g_Config.byBgmVolume, 9);
    const POINT left = Pointer(0, 0);
    g_OptionWindow.Input(0, left.x, p0.y);
    EXPECT_EQ(g_Config.byBgmVolume, 0);
    // Released: the drag ends and the pointer no longer moves the knob.
    g_dwKeyHold = 0;
    // The call that sees the release still applies the pointer's place, taking the volume from 0
    // to 9, and drops the drag. The next call at p0 then leaves the 9 alone.
    g_OptionWindow.Input(0, far.x, p0.y);
    EXPECT_EQ(g_OptionWindow.m_byDrag, OPTION_DRAG_NONE);
    g_OptionWindow.Input(0, p0.x, p0.y);
    EXPECT_EQ(g_Config.byBgmVolume, 9);
    // Keys on the effect volume row: within 0..9.
    g_OptionWindow.m_nCursor = OPTION_ROW_SE_VOLUME;
    // Three presses from 8 would reach 11, and three from 1 would reach -2, so both limits are
    // met. The pointer off the window must not take the cursor from the row.
    g_Config.bySeVolume = 8;
    for (int i = 0; i < 3; ++i)
        g_OptionWindow.Input(KEY_RIGHT, -100, -100);
    EXPECT_EQ(g_Config.bySeVolume, 9);
    g_Config.bySeVolume = 1;
    for (int i = 0; i < 3; ++i)
        g_OptionWindow.Input(KEY_LEFT, -100, -100);
    EXPECT_EQ(g_Config.bySeVolume, 0);
    EXPECT_EQ(g_OptionWindow.m_nCursor, OPTION_ROW_SE_VOLUME);
}

TEST_F(OptionTest, SlidesInFromTheRightWithItsAlpha)
{
    OptionWindow_Open(false);
    g_OptionWindow.m_fFadeRate = 0.8f;
    g_FrameTimer.m_dwLastCount = 0;
    g_OptionWindow.Update();
    EXPECT_FLOAT_EQ(g_OptionWindow.m_fX, 640.0f);
    g_FrameTimer.m_dwLastCount = 100;  // 80 of 255
    g_OptionWindow.Update();
    // The 448 units from 640 to 192 are covered in step with the alpha: 100 * 0.8 is 80, and 448 *
    // 80 / 255 is about 140.5, so x is near 499.5.
    EXPECT_NEAR(g_OptionWindow.m_fX, 640.0f - 448.0f * 80.0f / 255.0f, 0.01f);
    // Four more steps of 80 would bring the sum to 400, past 255, so x has to stop exactly at 192.
    for (int i = 0; i < 4; ++i)
        g_OptionWindow.Update();
    EXPECT_FLOAT_EQ(g_OptionWindow.m_fX, 192.0f);
}
