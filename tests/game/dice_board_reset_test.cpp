// A device reset with the dice board game in each of its states (and with
// no game running), in this process after a real start-up on the sample
// folder: ReleaseResources and RebuildResources pass their usual steps, the
// game lets its textures go and takes back what its state draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/startup.h"
#include "game_run_fixture.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/dice_windows.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/render_hooks.h"
#include "testkit/screen_shot.h"
#include "ui/window_manager.h"
#include "script/data_table.h"
#include "testkit/field_run.h"
#include "testkit/real_device.h"
#include "win_base.h"

namespace {

// Step names in the order the recorder reports them. The first test clears the list for each case
// and compares it whole, order included.
std::vector<std::string> g_Steps;
void Record(const char* pszStep) { g_Steps.emplace_back(pszStep); }

// Also the index of this character's piece in g_BoardPiece, and the number its table, board, icon
// and face are loaded by.
constexpr int kCharacter = 14;

class DiceBoardReset : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        char tmpl[] = "/tmp/vrn_dice_reset_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_home = tmpl;
        ASSERT_TRUE(testkit::StartGameQuittingAtTheTitle(VRN_SAMPLE_DATA_DIR, m_home));
    }
    // An ASSERT can leave a test in the middle of a case, so the recorder and the game's resources
    // are let go here too, while the app is still up. The home folder goes last, after the
    // shutdown.
    void TearDown() override
    {
        SetStartupRecorder(nullptr);
        g_MiniGame07.ReleaseResources();
        ShutdownApp();
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        std::filesystem::remove_all(m_home);
    }
    // The game as its state has it: the board of character 14 built, the
    // face set up, the title picture in the states that show it.
    static void Enter(int nState)
    {
        CMiniGame07& g = g_MiniGame07;
        g.Init();
        g.m_byRunState = DICE_RUN_RUNNING;
        g_DiceGame.m_nGameState = nState;
        g_DiceGame.m_nCharacter = kCharacter;
        SBoardPiece& p = g_BoardPiece[kCharacter];
        p.m_nState = PIECE_ON_BOARD;
        // The inner assignment runs first, so the piece starts with full health: both fields hold
        // the character's start HP.
        p.m_nMaxHp = p.m_nHp = MiniGame07_StartHp(kCharacter);
        // This takes the place of the main text tables, which is why each case ends with
        // LoadTextTables. A failure here returns from Enter alone, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(MiniGame07_LoadTextTable(kCharacter));
        MiniGame07_FillSquares();
        p.PlaceOnSquare(0);
        MiniGame07_BuildBoard(kCharacter);
        MiniGame07_LoadCharIcon(kCharacter);
        g_BoardCamera.Update();
        g.m_Face.Setup(kCharacter);
        // Keep this condition in step with the bTitle column of the first test's cases, which
        // expects the picture back in just these two states.
        if (nState == DICE_STATE_TITLE || nState == DICE_STATE_GOAL)
            g.LoadTitlePicture();
    }
    std::string m_home;
};

}  // namespace

TEST_F(DiceBoardReset, EachStateReleasesAndTakesBackWhatItDraws)
{
    struct Case {
        const char* what;
        int nState;  // 0: no game
        bool bTitle, bFace;
    };
    // Enter sets up the face in each state, yet the goal row expects none after the reset: the
    // rebuild goes by what the state draws, not by what was loaded before.
    const Case cases[] = {
        {"no game", 0, false, false},
        {"select", DICE_STATE_SELECT, false, true},
        {"title", DICE_STATE_TITLE, true, true},
        {"play", DICE_STATE_PLAY, false, true},
        {"game over", DICE_STATE_GAME_OVER, false, true},
        {"goal", DICE_STATE_GOAL, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool bRunning = c.nState != 0;
        if (bRunning)
            ASSERT_NO_FATAL_FAILURE(Enter(c.nState));
        CMiniGame07& g = g_MiniGame07;
        g_Steps.clear();
        // A real reset: the device found lost, released, made anew and
        // rebuilt; what the game holds is looked at after the release.
        CDeviceComesBack back;
        ASSERT_TRUE(back.Hooked());
        // A lambda can become a plain function pointer only if it captures nothing, so what it
        // shares with the test is static. The initialisers run once; the saved hook is assigned
        // anew for each case.
        static void (*s_pfnRelease)() = nullptr;
        static bool s_bAllGone = false;
        s_pfnRelease = g_RenderHooks.pfnReleaseResources;
        // The usual release runs first, then the pointers are looked at. This is the one moment to
        // see them null, since the rebuild fills them again before CheckDeviceLost returns.
        g_RenderHooks.pfnReleaseResources = [] {
            s_pfnRelease();
            bool bGone = g_DiceBoard.m_pPictureSheet == nullptr && g_DiceBoard.m_pCell[0][0] == nullptr &&
                         g_MiniGame07.m_pTitle == nullptr && g_MiniGame07.m_Face.m_pFace == nullptr;
            for (IDirect3DTexture8* p : g_DiceBoard.m_pTexture)
                bGone = bGone && p == nullptr;
            s_bAllGone = bGone;
        };
        // Recording spans just the reset, so the steps of Enter and of the final release stay out
        // of the comparison.
        SetStartupRecorder(Record);
        VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
        CheckDeviceLost();
        SetStartupRecorder(nullptr);
        // The hook must be put back before the next case. Otherwise that case would save this
        // lambda as the original, and the lambda would call itself without end.
        g_RenderHooks.pfnReleaseResources = s_pfnRelease;
        EXPECT_TRUE(back.Released());
        EXPECT_TRUE(s_bAllGone);
        // The same list is expected with and without a game: the board's own release and rebuild
        // add no recorded step.
        EXPECT_EQ(g_Steps, testkit::DeviceRebuildSteps());
        // With a game, each slot must be filled again; without one, each must stay null, so the
        // rebuild may not load a board nobody plays.
        for (int i = 0; i < BOARD_TEXTURES; ++i)
            EXPECT_EQ(g_DiceBoard.m_pTexture[i] != nullptr, bRunning) << "slot " << i;
        EXPECT_EQ(g_DiceBoard.m_pPictureSheet != nullptr, bRunning);
        EXPECT_EQ(g.m_pTitle != nullptr, c.bTitle);
        EXPECT_EQ(g.m_Face.m_pFace != nullptr, c.bFace);
        if (bRunning) {
            // The board is drawn from the rebuilt textures.
            EXPECT_EQ(g_DiceBoard.m_nSquareCount, 6);
            g.ReleaseResources();
        }
        EXPECT_FALSE(MiniGame07_IsRunning());
        ASSERT_TRUE(LoadTextTables());
    }
}

namespace {

// The frame's pixel (0xRRGGBB) and a count of those near a colour.
DWORD Pixel(const std::vector<DWORD>& px, int x, int y) { return px[static_cast<size_t>(y) * 640 + x] & 0xFFFFFF; }
// Counts pixels whose three channels each lie within nTolerance of rgb; x1 and y1 are exclusive.
// For 0x909090 and 24, each channel may run from 120 to 168. Nothing is clipped, so the rectangle
// must lie inside 640 x 480.
int CountNear(const std::vector<DWORD>& px, int x0, int y0, int x1, int y1, DWORD rgb, int nTolerance = 20)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const DWORD p = Pixel(px, x, y);
            bool bNear = true;
            for (int s = 0; s < 24; s += 8)
                bNear = bNear && std::abs(static_cast<int>((p >> s) & 0xFF) - static_cast<int>((rgb >> s) & 0xFF)) <=
                                     nTolerance;
            n += bNear ? 1 : 0;
        }
    return n;
}

}  // namespace

TEST_F(DiceBoardReset, ADeviceLossInEachStateRedrawsTheSameFrame)
{
    // What each state shows of the sample (colours of the sample's
    // pictures as the 16-bit textures keep them).
    struct Case {
        const char* what;
        // The map view is the play state with another choice, so the state alone does not tell the
        // cases apart.
        int nState, nChoice;
        // Run on the frame before the loss only; the exact comparison carries its result over to
        // the frame after. Game over has no colours to check and rests on that comparison.
        std::function<void(const std::vector<DWORD>&)> check;
    };
    const Case cases[] = {
        {"select", DICE_STATE_SELECT, -1,
         [](const std::vector<DWORD>& px) {
             // One colour for each figure, 64 pixels apart: figure 0 is sought at x 210 to 269,
             // figure 3 at 402 to 461. Each box is 60 x 80, or 4800 pixels, of which more than
             // 2000 must match.
             const DWORD colour[4] = {0xEEAA44, 0x4488EE, 0x66CC66, 0xCC66CC};
             for (int i = 0; i < 4; ++i)
                 EXPECT_GT(CountNear(px, 240 + 64 * i - 30, 310, 240 + 64 * i + 30, 390, colour[i]), 2000) << i;
         }},
        {"title", DICE_STATE_TITLE, -1,
         [](const std::vector<DWORD>& px) {
             EXPECT_GT(CountNear(px, 80, 300, 560, 348, 0xEFC643, 24), 5000) << "the title's squares";
         }},
        {"play", DICE_STATE_PLAY, -1,
         [](const std::vector<DWORD>& px) {
             EXPECT_GT(CountNear(px, 450, 130, 640, 330, 0x334466), 4000) << "the command panel";
             EXPECT_GT(CountNear(px, 0, 380, 120, 480, 0xFFDDBB, 24), 300) << "the face";
             EXPECT_GT(CountNear(px, 0, 0, 640, 480, 0x909090, 24), 1500) << "the squares";
         }},
        {"map view", DICE_STATE_PLAY, DICE_CHOICE_MAP,
         [](const std::vector<DWORD>& px) { EXPECT_GT(CountNear(px, 120, 40, 520, 440, 0x335533), 50000) << "the map"; }},
        {"game over", DICE_STATE_GAME_OVER, -1, [](const std::vector<DWORD>&) {}},
        {"goal", DICE_STATE_GOAL, -1,
         [](const std::vector<DWORD>& px) { EXPECT_GT(CountNear(px, 80, 300, 560, 348, 0xEFC643, 24), 5000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Enter(c.nState));
        CMiniGame07& g = g_MiniGame07;
        g_DiceGame.m_nChoice = c.nChoice;
        if (c.nState == DICE_STATE_SELECT)
            g_CharSelectWindow.Open();
        if (c.nState == DICE_STATE_PLAY || c.nState == DICE_STATE_GAME_OVER) {
            g.m_Face.SlideIn();
            g_StatusPanel.Open();
        }
        g.m_MapView.m_fAlpha = 1.0f;
        g_fFadeLevel = 0.0f;
        // Settle the slides and fades, then hold the clock still.
        for (int i = 0; i < 60; ++i) {
            // Sixty passes of 33.3 ms give the slides and fades two seconds to finish.
            g_FrameTimer.m_fFrameDelta = 33.333332f;
            g_FrameTimer.m_dwLastCount = 33;
            MiniGame07_Draw();
        }
        // With no time passing, what moves by the frame's delta stands still. Otherwise the frames
        // drawn after the reset would be further along than the one kept, and the exact comparison
        // would fail.
        g_FrameTimer.m_fFrameDelta = 0.0f;
        g_FrameTimer.m_dwLastCount = 0;
        g_fFadeLevel = 0.0f;
        MiniGame07_Draw();
        const std::vector<DWORD> before = testkit::ReadBackBuffer();
        CDeviceComesBack back;
        ASSERT_TRUE(back.Hooked());
        VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
        // The loss is met inside the game's own draw, without a call to CheckDeviceLost from here;
        // Released is asked right after this one frame.
        MiniGame07_Draw();
        EXPECT_TRUE(back.Released());
        MiniGame07_Draw();
        MiniGame07_Draw();
        const std::vector<DWORD> after = testkit::ReadBackBuffer();
        // Checked before c.check, because CountNear indexes the pixels without looking at the
        // size.
        ASSERT_EQ(before.size(), 640u * 480u);
        ASSERT_EQ(after.size(), before.size());
        // The case's name goes into the file name as it is, so the map view gives "dice_map
        // view_before.png". Both pictures are written before the comparison and are there to look
        // at when it fails.
        const std::string name = std::string("dice_") + c.what;
        testkit::WritePng((name + "_before.png").c_str(), before, 640, 480);
        testkit::WritePng((name + "_after.png").c_str(), after, 640, 480);
        c.check(before);
        EXPECT_TRUE(after == before) << "the frame drawn after the reset differs";
        // The cases share one running game, so windows opened for this state must not be left to
        // show in the next one's frame.
        g_CharSelectWindow.Close();
        CloseAllWindows();
        g.ReleaseResources();
        ASSERT_TRUE(LoadTextTables());
    }
}
