// A device reset with the dice board game in each of its states (and with
// no game running), in this process after a real start-up on the sample
// folder: ReleaseResources and RebuildResources pass their usual steps, the
// game lets its textures go and takes back what its state draws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/startup.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_shell.h"
#include "script/data_table.h"
#include "testkit/field_run.h"
#include "testkit/real_device.h"
#include "win_base.h"

namespace {

std::vector<std::string> g_Steps;
void Record(const char* pszStep) { g_Steps.emplace_back(pszStep); }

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
        p.m_nMaxHp = p.m_nHp = MiniGame07_StartHp(kCharacter);
        ASSERT_TRUE(MiniGame07_LoadTextTable(kCharacter));
        MiniGame07_FillSquares();
        p.PlaceOnSquare(0);
        MiniGame07_BuildBoard(kCharacter);
        g.m_Face.Setup(kCharacter);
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
        SetStartupRecorder(Record);
        ASSERT_TRUE(ReleaseResources());
        for (IDirect3DTexture8* p : g_DiceBoard.m_pTexture)
            EXPECT_EQ(p, nullptr);
        EXPECT_EQ(g_DiceBoard.m_pPictureSheet, nullptr);
        EXPECT_EQ(g_DiceBoard.m_pCell[0][0], nullptr);
        EXPECT_EQ(g.m_pTitle, nullptr);
        EXPECT_EQ(g.m_Face.m_pFace, nullptr);
        ASSERT_TRUE(RebuildResources());
        SetStartupRecorder(nullptr);
        EXPECT_EQ(g_Steps, testkit::DeviceRebuildSteps());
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
