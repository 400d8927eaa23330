// The field's picture buttons: which icons show, which one the pointer is
// over, and the clicks that decide one under each ButtonMode on the manual
// clock.
#include "camp_screen_fixture.h"
#include "core/settings.h"
#include "field/minimap.h"
#include "win_base.h"

namespace {

// index is a HUD_ICON value, and x and y are 640 x 480 screen coordinates that go through At
// before use. The table below runs in rising icon number, so a list gathered from it can be
// compared directly with {0, 7}, {0, 10} and the like.
struct SIconPlace {
    int index, x, y;
};
// A point inside each icon, on the 640 x 480 screen.
constexpr SIconPlace kPlaces[] = {{HUD_ICON_CAMP, 600, 430},   {HUD_ICON_NOTEBOOK, 550, 430},
                                  {HUD_ICON_RECIPES, 500, 430}, {HUD_ICON_SHORTCUT, 610, 20},
                                  {HUD_ICON_AREA_MAP, 580, 20}, {HUD_ICON_PARTY, 20, 20}};

// The button mode, the minimap mode and the map flags are process-wide globals, so they are saved
// after the base set-up and put back before the base tear-down. Otherwise one test's mode would
// leak into the next.
class HudTest : public CampScreenTest {
protected:
    void SetUp() override
    {
        CampScreenTest::SetUp();
        m_nSavedMode = g_Config.nButtonMode;
        m_nSavedMinimap = g_Config.nMinimapMode;
        m_nSavedMapFlags = g_MiniMap.m_nMapFlags;
    }
    void TearDown() override
    {
        g_Config.nButtonMode = m_nSavedMode;
        g_Config.nMinimapMode = m_nSavedMinimap;
        g_MiniMap.m_nMapFlags = m_nSavedMapFlags;
        // A test may end with the left button still held; the next one must start with it up.
        g_dwKeyHold = 0;
        CampScreenTest::TearDown();
    }
    static void Give(int nItem) { AddItem(nItem, 1); }
    // The buttons opened with every icon and ready for input.
    void OpenAll()
    {
        // Item 811 brings the shortcut icon; item 529 would do the same.
        for (int n : {ITEM_NOTEBOOK, ITEM_RECIPES, 811})
            Give(n);
        g_Config.nMinimapMode = 1;
        g_MiniMap.m_nMapFlags = MINIMAP_FLAG_PICTURE;
        // This assigns the whole flag word, so a test that wants a further flag must add it after
        // OpenAll.
        WindowGameFlagsB() = HUD_FLAG2_PARTY;
        g_dwKeyHold = 0;
        OpenHudButtons();
        // The state is forced to open and no longer gliding, so Input can be tried at once without
        // running the opening frames.
        g_HudButtons.m_wState = static_cast<WORD>((g_HudButtons.m_wState | WINDOW_OPEN) & ~WINDOW_GLIDE);
    }
    // Turns a 640 x 480 point into back buffer pixels, the units Input and HitTest are given here.
    // The casts rely on POINT's members having the size of an int.
    static POINT At(int x, int y)
    {
        POINT p;
        VirtualToBackBuffer(x, y, reinterpret_cast<int*>(&p.x), reinterpret_cast<int*>(&p.y));
        return p;
    }
    int m_nSavedMode = 0, m_nSavedMinimap = 0, m_nSavedMapFlags = 0;
};

}  // namespace

TEST_F(HudTest, IconsShowWithTheirItemsAndFlags)
{
    // The camp icon, 0, is expected in every row; a row's set step adds at most one more condition
    // on top of a cleared state.
    struct Case {
        const char* what;
        std::function<void()> set;
        std::vector<int> shown;
    } cases[] = {
        {"the camp icon alone", [] {}, {0}},
        {"the notebook", [] { Give(ITEM_NOTEBOOK); }, {0, 7}},
        {"the recipes", [] { Give(ITEM_RECIPES); }, {0, 8}},
        {"the shortcut by item 811", [] { Give(811); }, {0, 9}},
        {"the shortcut by the jewel", [] { Give(529); }, {0, 9}},
        {"the area map with the setting and the map's picture",
         [] {
             g_Config.nMinimapMode = 2;
             g_MiniMap.m_nMapFlags = MINIMAP_FLAG_PICTURE;
         },
         {0, 10}},
        {"no area map without the picture",
         [] {
             g_Config.nMinimapMode = 2;
             g_MiniMap.m_nMapFlags = 1;
         },
         {0}},
        {"no area map with the minimap off",
         [] {
             g_Config.nMinimapMode = 0;
             g_MiniMap.m_nMapFlags = MINIMAP_FLAG_PICTURE;
         },
         {0}},
        {"party editing with its flag", [] { WindowGameFlagsB() = HUD_FLAG2_PARTY; }, {0, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Items given by the previous row must go first, or the notebook from row two would still
        // show in the recipes row. Flags and minimap mode are cleared separately, before the row's
        // own step.
        m_pCamp->ResetState();
        WindowGameFlagsB() = 0;
        g_Config.nMinimapMode = 0;
        c.set();
        // Opened only after the row's items and flags are in place, since these decide what shows.
        OpenHudButtons();
        std::vector<int> shown;
        for (const SIconPlace& p : kPlaces)
            if (g_HudButtons.IsShown(p.index))
                shown.push_back(p.index);
        EXPECT_EQ(shown, c.shown);
        // The separate area map query must agree with the opened buttons in all rows, including
        // those where the icon is missing.
        EXPECT_EQ(IsAreaMapIconEnabled(), g_HudButtons.IsShown(HUD_ICON_AREA_MAP));
    }
}

TEST_F(HudTest, TheIconUnderThePointerUnlessHeldOrAnEventRuns)
{
    OpenAll();
    for (const SIconPlace& p : kPlaces) {
        g_ptLastMouse = At(p.x, p.y);
        EXPECT_EQ(HudIconUnderMouse(), p.index);
        EXPECT_TRUE(g_HudButtons.HitTest(g_ptLastMouse));
    }
    g_ptLastMouse = At(300, 200);
    EXPECT_EQ(HudIconUnderMouse(), -1);
    EXPECT_FALSE(g_HudButtons.HitTest(g_ptLastMouse));
    g_ptLastMouse = At(600, 430);
    // The pointer is on the camp icon, which was found in the loop above, so the -1 can only come
    // from the held button.
    g_dwKeyHold = HUD_LEFT_HELD;
    EXPECT_EQ(HudIconUnderMouse(), -1) << "the left button is held";
    g_dwKeyHold = 0;
    WindowGameFlagsA() |= HUD_FLAG_EVENT;
    EXPECT_EQ(HudIconUnderMouse(), -1) << "an event runs";
    // The event flag is dropped again so that the last check fails to find an icon for one reason
    // only, its being hidden.
    WindowGameFlagsA() &= ~HUD_FLAG_EVENT;
    // A hidden icon is no target.
    WindowGameFlagsB() = 0;
    // The items are still owned; only the party flag is gone. Opening again hides the party icon,
    // and its point at 20, 20 then finds nothing.
    OpenHudButtons();
    g_ptLastMouse = At(20, 20);
    EXPECT_EQ(HudIconUnderMouse(), -1);
}

// Frames of the held left button over a place, with the time that passes
// before each; the input's answer each frame.
TEST_F(HudTest, ClicksDecideByButtonMode)
{
    // The clock moves by ms first, then the button and pointer are set, and result is what Input
    // must return for that frame.
    struct Frame {
        bool held;
        int x, y;
        int ms;  // before the frame
        int result;
    };
    // O is the answer when no icon is decided.
    constexpr int C = HUD_ICON_CAMP, N = HUD_ICON_NOTEBOOK, O = -1;
    // In mode 1 the change from up to down decides, so a held button answers once. In mode 2 the
    // release on an icon arms it and the next press decides. With frames of 30, 60 and 60 ms the
    // second press comes 60 ms after the release and counts; with 30, 60 and 250 ms it does not.
    // The place of the release matters, not that of the press: pressed on the notebook, released
    // on the camp icon and pressed again answers the camp.
    struct Case {
        const char* what;
        int mode;
        std::vector<Frame> frames;
    } cases[] = {
        {"single: a fresh press decides", 1, {{false, 600, 430, 0, O}, {true, 600, 430, 30, C}, {true, 600, 430, 30, O}}},
        {"single: a press off the icons does nothing", 1, {{false, 300, 200, 0, O}, {true, 300, 200, 30, O}}},
        {"single: held across the icons decides nothing",
         1,
         {{true, 300, 200, 0, O}, {true, 550, 430, 30, O}, {true, 600, 430, 30, O}, {false, 600, 430, 30, O},
          {true, 600, 430, 30, C}}},
        {"single: the notebook", 1, {{false, 550, 430, 0, O}, {true, 550, 430, 30, N}}},
        {"double: one click does nothing", 2,
         {{false, 600, 430, 0, O}, {true, 600, 430, 30, O}, {false, 600, 430, 30, O}, {false, 600, 430, 300, O}}},
        {"double: two clicks within 250 ms", 2,
         {{false, 600, 430, 0, O}, {true, 600, 430, 30, O}, {false, 600, 430, 60, O}, {true, 600, 430, 60, C}}},
        {"double: the second click too late", 2,
         {{false, 600, 430, 0, O}, {true, 600, 430, 30, O}, {false, 600, 430, 60, O}, {true, 600, 430, 250, O}}},
        {"double: released off the icons", 2,
         {{false, 600, 430, 0, O}, {true, 600, 430, 30, O}, {false, 300, 200, 30, O}, {true, 600, 430, 30, O}}},
        {"double: held across icons, then two clicks", 2,
         {{false, 550, 430, 0, O}, {true, 550, 430, 30, O}, {true, 600, 430, 30, O}, {false, 600, 430, 30, O},
          {true, 600, 430, 30, C}}},
        {"off: nothing decides", 0, {{false, 600, 430, 0, O}, {true, 600, 430, 30, O}, {false, 600, 430, 30, O},
                                     {true, 600, 430, 30, O}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_Config.nButtonMode = c.mode;
        OpenAll();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Frame& f = c.frames[i];
            // The manual clock counts microseconds, so a 250 ms frame advances it by 250000.
            VrnClockAdvanceUs(static_cast<uint64_t>(f.ms) * 1000);
            g_dwKeyHold = f.held ? HUD_LEFT_HELD : 0;
            const POINT p = At(f.x, f.y);
            EXPECT_EQ(g_HudButtons.Input(0, p.x, p.y), f.result) << "frame " << i;
        }
    }
    // A refused area map answers disabled.
    g_Config.nButtonMode = 1;
    OpenAll();
    // Added after OpenAll, which overwrites this flag word. The icon still shows, but a press on
    // it gives MENU_DISABLED instead of its number.
    WindowGameFlagsB() |= HUD_FLAG2_NO_AREA_MAP;
    g_dwKeyHold = 0;
    const POINT p = At(580, 20);
    // A frame with the button up comes first, so that the next one counts as a fresh press.
    g_HudButtons.Input(0, p.x, p.y);
    g_dwKeyHold = HUD_LEFT_HELD;
    EXPECT_EQ(g_HudButtons.Input(0, p.x, p.y), MENU_DISABLED);
}

// The camp's notebook icon opens with the buttons on and the notebook
// owned, and answers 7 like the field's.
TEST_F(HudTest, TheCampsNotebookIcon)
{
    // Each refusal lacks one condition: first the notebook is missing with the buttons on, then
    // the buttons are off with the notebook owned. Only the third opening has both.
    g_Config.nButtonMode = 1;
    CampNotebookIcon_Open();
    EXPECT_FALSE(IsWindowListed(&g_CampNotebookIcon)) << "no notebook";
    Give(ITEM_NOTEBOOK);
    g_Config.nButtonMode = 0;
    CampNotebookIcon_Open();
    EXPECT_FALSE(IsWindowListed(&g_CampNotebookIcon)) << "buttons off";
    g_Config.nButtonMode = 1;
    CampNotebookIcon_Open();
    ASSERT_TRUE(IsWindowListed(&g_CampNotebookIcon));
    // Marked open by hand, so no opening frames are needed before Input.
    g_CampNotebookIcon.m_wState |= WINDOW_OPEN;
    // In the field this point belongs to the camp icon; in the camp the notebook icon lies here
    // and still answers the notebook's number.
    const POINT p = At(600, 430);
    g_dwKeyHold = 0;
    g_CampNotebookIcon.Input(0, p.x, p.y);
    g_dwKeyHold = HUD_LEFT_HELD;
    EXPECT_EQ(g_CampNotebookIcon.Input(0, p.x, p.y), HUD_ICON_NOTEBOOK);
}
