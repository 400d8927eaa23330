// The camp's pages and the field's picture buttons drawn headless at
// 640 x 480 on the generated sample folder, written as pictures to look at
// and checked at their pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/field_frame.h"
#include "menu/camp_item_list.h"
#include "menu/camp_menu.h"
#include "menu/formation.h"
#include "menu/hud_buttons.h"
#include "menu/party_panel.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "sample_data/sample_data.h"
#include "testkit/field_run.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "win_base.h"

namespace {

constexpr uint64_t kPassUs = 33334;

struct SShot {
    std::vector<DWORD> px;
    DWORD At(int x, int y) const { return px[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]; }
    int R(int x, int y) const { return static_cast<int>(At(x, y) >> 16 & 0xFF); }
    int G(int x, int y) const { return static_cast<int>(At(x, y) >> 8 & 0xFF); }
    int B(int x, int y) const { return static_cast<int>(At(x, y) & 0xFF); }
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& is) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += is(R(x, y), G(x, y), B(x, y));
        return n;
    }
    int Light(int x0, int y0, int x1, int y1) const
    {
        return Count(x0, y0, x1, y1, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; });
    }
};

class CampRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        char tmpl[] = "/tmp/vrn_camp_render_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_home = tmpl;
        ASSERT_TRUE(testkit::StartGameQuittingAtTheTitle(VRN_SAMPLE_DATA_DIR, m_home));
        testkit::EnterNewGame();
        // What the hall's first arrival gives, here in the opening room:
        // the camp's weapon and medicine, and both members' crafts.
        AddItem(sample::kCampWeapon, 1);
        AddItem(sample::kCampPotion, 3);
        for (int nChr : {8, 9})
            LearnCraftsByLevel(nChr, g_GameState.m_ChrStatus[nChr].m_wLevel);
        VrnClockSetManual(true);
        m_nSavedMode = g_Config.nButtonMode;
        g_Config.nButtonMode = 1;
        // The field settled: the fade-in, the place name and the arrival over.
        testkit::RunFieldPasses([](int n) {
            VrnClockAdvanceUs(kPassUs);
            return n < 150;
        });
        g_MouseCursor.m_bVisible = false;
    }
    void TearDown() override
    {
        HideCampWindows();
        g_Config.nButtonMode = m_nSavedMode;
        VrnClockSetManual(false);
        ShutdownApp();
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        std::filesystem::remove_all(m_home);
    }
    // Frames of the camp until its windows have faded and glided in; the
    // last one read back and written as a picture.
    static SShot CampFrames(const char* pszPng, int nFrames = 40)
    {
        for (int i = 0; i < nFrames; ++i) {
            VrnClockAdvanceUs(kPassUs);
            g_FrameTimer.StepFrame();
            g_CampPartyPanel.UpdateCards(g_FrameTimer.m_fFrameDelta);
            DrawMenuScreen(&g_CampMenuBar);
        }
        SShot s{testkit::ReadBackBuffer()};
        EXPECT_EQ(s.px.size(), 640u * 480u);
        testkit::WritePng(pszPng, s.px, 640, 480);
        return s;
    }
    static void OpenCamp(int nPage)
    {
        CaptureFieldFrame(false);
        RecalcAllChrStatus();
        SortItems();
        g_CampMenuBar.Open(false);
        CampPicture_Open();
        g_CampMoney.Open(CAMP_MONEY_X, CAMP_MONEY_Y, MONEY_WINDOW_TIME);
        CampMenu_SetPage(nPage, false);
    }
    void Hud();
    void Page(int nPage);
    static void Status(const SShot& s);
    static void Items(const SShot& s);
    static void Formation(const SShot& s);
    std::string m_home;
    int m_nSavedMode = 0;
};

// The leader's orange as the sample draws him: lit, plain or dimmed.
bool Leader(int r, int g, int b) { return r > 90 && r > g + 30 && g > b + 20; }
bool Text(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

}  // namespace

// One start-up for every picture: the HUD over the field, then the camp's
// status, items and formation pages.
TEST_F(CampRender, TheHudAndThePages)
{
    Hud();
    Page(CAMP_PAGE_STATUS);
    Page(CAMP_PAGE_ITEM);
    Page(CAMP_PAGE_FORMATION);
}

void CampRender::Hud()
{
    OpenHudButtons();
    for (int i = 0; i < 30; ++i) {
        VrnClockAdvanceUs(kPassUs);
        g_FrameTimer.StepFrame();
        DrawFieldFrame(true, false);
    }
    int x, y;
    VirtualToBackBuffer(300, 200, &x, &y);
    g_ptLastMouse = POINT{x, y};
    DrawFieldFrame(true, false);
    SShot plain{testkit::ReadBackBuffer()};
    testkit::WritePng("camp_hud.png", plain.px, 640, 480);
    // The camp icon: a blue disc in a white rim at (584, 416), 48 across.
    const auto Blue = [](int r, int g, int b) { return b > 150 && r < 90 && g > 60 && g < 130; };
    EXPECT_GT(plain.Count(584, 416, 632, 464, Blue), 900) << "the camp icon";
    EXPECT_GT(plain.Light(584, 416, 632, 464), 40) << "its rim and label";
    // Hovered, it is lit.
    VirtualToBackBuffer(608, 440, &x, &y);
    g_ptLastMouse = POINT{x, y};
    DrawFieldFrame(true, false);
    SShot lit{testkit::ReadBackBuffer()};
    testkit::WritePng("camp_hud_hover.png", lit.px, 640, 480);
    EXPECT_GT(lit.R(600, 440), plain.R(600, 440) + 60) << "the hovered icon's added light";
    EXPECT_LT(lit.Count(584, 416, 632, 464, Blue), 100);
}

void CampRender::Page(int nPage)
{
    HideCampWindows();
    OpenCamp(nPage);
    if (nPage == CAMP_PAGE_STATUS)
        Status(CampFrames("camp_status.png"));
    else if (nPage == CAMP_PAGE_ITEM)
        Items(CampFrames("camp_items.png"));
    else
        Formation(CampFrames("camp_formation.png"));
}

void CampRender::Status(const SShot& s)
{
    // The bar across the top with the status entry lit, the portrait of the
    // leader, the party's cards, the status window's lettering.
    EXPECT_GT(s.Count(0, 0, 640, 40, [](int r, int g, int b) { return b > r + 30; }), 8000) << "the bar's band";
    EXPECT_GT(s.Count(32, 0, 112, 46, [](int r, int g, int b) { return r > 180 && g > 120 && b < 100; }), 800)
        << "the open page's entry, lit";
    EXPECT_GT(s.Count(120, 60, 330, 400, Leader), 8000) << "the leader's portrait";
    EXPECT_GT(s.Count(16, 96, 48, 128, Leader), 100) << "the leader's face on his card";
    EXPECT_GT(s.Count(352, 64, 464, 400, Text), 300) << "the status window's values";
    EXPECT_GT(s.Count(488, 204, 640, 300, Text), 100) << "the crafts";
}

void CampRender::Items(const SShot& s)
{
    EXPECT_GT(s.Count(224, 100, 440, 150, Text), 150) << "the list's rows: the sword and the medicine";
    EXPECT_LT(s.Count(224, 160, 440, 300, Text), 20) << "nothing more";
    EXPECT_GT(s.Count(528, 64, 620, 190, Text), 50) << "the crystal window";
    EXPECT_GT(s.Count(16, 96, 48, 128, Leader), 100) << "the panel shows the party";
}

void CampRender::Formation(const SShot& s)
{
    // The grid's oblique cells and the leader's face on his cell; the walk
    // window with the members; the menu's entries.
    EXPECT_GT(s.Count(360, 100, 630, 250, [](int r, int g, int b) { return b > r + 40 && b > 100; }), 2000)
        << "the grid's cells";
    EXPECT_GT(s.Count(360, 60, 630, 260, Leader), 150) << "the leader on his cell";
    EXPECT_GT(s.Count(176, 300, 330, 400, Leader), 150) << "the walking order";
    EXPECT_EQ(s.Count(250, 300, 330, 400, Leader), 0) << "one member walks";
    EXPECT_GT(s.Count(192, 64, 400, 130, Text), 200) << "the formation menu";
}
