// The blackjack in this process on the generated sample folder, headless,
// entered from the field of a new game: a round bet, dealt and stood on
// the sample's sheets, a device lost while the player chooses (the sheets
// are loaded again and the table looks the same), the medals changed by an
// amount of the pay table, and the field's status display back after it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "d3d8.h"
#include "field/minimap.h"
#include "game/startup.h"
#include "game_run_fixture.h"
#include "minigame/casino/blackjack.h"
#include "render/fade.h"
#include "render/render_hooks.h"
#include "render/texture_cache.h"
#include "testkit/field_run.h"
#include "testkit/real_device.h"
#include "testkit/screen_shot.h"
#include "win_base.h"

namespace {

constexpr uint64_t kPassUs = 33334;

std::function<DWORD()> s_Player;
int s_nPasses;
DWORD PlayerInput(CWindow*)
{
    VrnClockAdvanceUs(kPassUs);
    if (++s_nPasses > 3000)
        throw std::runtime_error("the game did not end");
    // The offscreen driver moves no pointer: a warp comes back as the last
    // mouse position, as a real pointer's does through the window messages.
    if (g_MouseCursor.m_bVisible)
        g_ptLastMouse = POINT{g_MouseCursor.m_nX, g_MouseCursor.m_nY};
    return s_Player ? s_Player() : 0;
}

class CasinoRun : public GameRunTest {
protected:
    void TearDown() override
    {
        s_Player = nullptr;
        GameRunTest::TearDown();
    }
};

} // namespace

TEST_F(CasinoRun, ARoundSurvivesALostDeviceAndPaysFromThePayTable)
{
    g_GameState.m_dwMedals = 50;
    CDeviceComesBack back;
    ASSERT_TRUE(back.Hooked());
    std::vector<DWORD> before, after;
    IDirect3DTexture8* pOldCards = nullptr;
    int nChoicePasses = 0;
    std::deque<DWORD> words;
    s_Player = [&]() -> DWORD {
        const CBlackjack& b = g_Blackjack;
        auto press = [&](std::initializer_list<DWORD> k) {
            // Each key held over a tick, then released.
            for (DWORD w : k)
                for (int i = 0; i < 8; ++i)
                    words.push_back(i < 4 ? w : 0);
            return 0u;
        };
        if (!words.empty()) {
            const DWORD w = words.front();
            words.pop_front();
            return w;
        }
        if (IsFading())
            return 0;
        const bool bMenu = b.m_nState == 0 && (b.m_Menu.m_wState & WINDOW_OPEN) && !(b.m_Menu.m_wState & WINDOW_GLIDE);
        if (bMenu)
            return press({b.m_bRoundPlayed ? KEY_ESC : KEY_ENTER});
        if (b.m_nState == 3 && (b.m_BetWindow.m_wState & WINDOW_OPEN) && !(b.m_BetWindow.m_wState & WINDOW_GLIDE))
            return press({KEY_ENTER});
        if (b.m_nState == 4 && (b.m_Panel.m_wFlags & PANEL_ACTIVE)) {
            ++nChoicePasses;
            if (nChoicePasses == 20) {
                before = testkit::ReadBackBuffer();
                pOldCards = b.m_pSheets[TABLE_SHEET_CARDS];
                VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
            }
            if (nChoicePasses == 23)
                after = testkit::ReadBackBuffer();
            if (nChoicePasses >= 25)
                return press({KEY_UP, KEY_ENTER});
            return 0;
        }
        if (b.m_nState == 8 && b.StateMs() > 300)
            return press({KEY_ENTER});
        return 0;
    };
    SetMenuInputReader(PlayerInput);
    g_MiniMap.m_nState = MINIMAP_CLOSED;
    Blackjack_Run();

    EXPECT_TRUE(back.Released());
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the table drawn after the reset differs";
    testkit::WritePng("casino_before_loss.png", before, 640, 480);
    testkit::WritePng("casino_after_loss.png", after, 640, 480);
    EXPECT_NE(pOldCards, nullptr);
    // One round of a bet of 1: its net is one of the pay table's.
    const int nNet = static_cast<int>(g_GameState.m_dwMedals) - 50;
    const std::vector<int> table = {1, 2, 9, 49, 99, 119, 249, -1, 0};
    EXPECT_NE(std::find(table.begin(), table.end(), nNet), table.end()) << nNet;
    EXPECT_TRUE(g_Blackjack.m_bRoundPlayed);
    EXPECT_FALSE(Blackjack_IsActive());
    EXPECT_EQ(g_TextureCache.Find("m02_0001._DS"), nullptr);
    EXPECT_EQ(g_MiniMap.m_nState, MINIMAP_OPENING);
}
