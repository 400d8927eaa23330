// The dice board on the generated sample folder, in this process after a
// real start-up: the six tables of each character the select offers load,
// the board fills and builds with every chip, sheet, cell and effect the
// board asks for, and the main tables come back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "field/chip_store.h"
#include "game/startup.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"
#include "script/data_table.h"
#include "testkit/field_run.h"
#include "testkit/log_capture.h"
#include "testkit/real_device.h"
#include "win_base.h"

namespace {

class DiceBoardSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit::PrepareRealDevice();
        char tmpl[] = "/tmp/vrn_dice_sample_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_home = tmpl;
        ASSERT_TRUE(testkit::StartGameQuittingAtTheTitle(VRN_SAMPLE_DATA_DIR, m_home));
    }
    // The board and the pieces are let go here as well, because an ASSERT may end the test before
    // the loop's own release. The main tables are loaded again before the shutdown.
    void TearDown() override
    {
        MiniGame07_ReleaseBoard();
        for (int i = 0; i < BOARD_PIECES; ++i)
            MiniGame07_ResetPieces(i);
        LoadTextTables();
        ShutdownApp();
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        std::filesystem::remove_all(m_home);
    }
    std::string m_home;
};

} // namespace

TEST_F(DiceBoardSample, EveryOfferedCharactersBoardLoadsWhole)
{
    for (const int c : {14, 3, 0, 15}) {
        // Declared outside the block so that the captured lines outlive the capture, which ends
        // before the checks below.
        std::vector<std::string> lines;
        {
            CLogCapture log;
            g_DiceGame.m_nCharacter = c;
            ASSERT_TRUE(MiniGame07_LoadTextTable(c)) << c;
            MiniGame07_FillSquares();
            SBoardPiece& p = g_BoardPiece[c];
            // The piece is put on the board before the build; the chip slots checked further down
            // belong to this same piece.
            p.m_nState = PIECE_ON_BOARD;
            p.PlaceOnSquare(0);
            EXPECT_TRUE(MiniGame07_BuildBoard(c)) << c;
            lines = log.Entries();
        }
        // The sample's board has six squares for each of the four characters, so index 5 is the
        // last one, and it must be the goal.
        EXPECT_EQ(g_DiceBoard.m_nSquareCount, 6) << c;
        EXPECT_EQ(g_DiceBoard.m_Square[5].m_nType, SQUARE_GOAL) << c;
        DWORD dwSize = 0;
        ASSERT_NE(MiniGame07_GetEventScript(0, &dwSize), nullptr) << c;
        EXPECT_NE(MiniGame07_GetEventScript(171), nullptr) << c;
        for (int k = 0; k < PIECE_CHIPS; ++k)
            EXPECT_NE(g_BoardPiece[c].m_awChip[k], CHR_CHIP_NONE) << c << " slot " << k;
        // Loaded after the capture has ended, so its log lines are not among those searched below.
        // ClearEnemies then takes the enemy off before the next character's turn.
        EXPECT_TRUE(MiniGame07_LoadEnemy(BOARD_FIRST_ENEMY_PIECE, 1)) << c;
        EXPECT_EQ(g_BoardPiece[BOARD_FIRST_ENEMY_PIECE].m_nHp, 1) << c;
        g_DiceGame.ClearEnemies();
        for (int i = 0; i < BOARD_TEXTURES; ++i)
            EXPECT_NE(g_DiceBoard.m_pTexture[i], nullptr) << c << " slot " << i;
        EXPECT_NE(g_DiceBoard.m_pPictureSheet, nullptr) << c;
        for (int i = 0; i < BOARD_EFFECTS; ++i)
            EXPECT_NE(g_DiceBoard.m_pEffectData[i], nullptr) << c << " effect " << i;
        // An entry naming one of the game's MiniGame07_ functions fails the test, even where the
        // calls themselves reported success.
        for (const std::string& s : lines)
            EXPECT_EQ(s.find("MiniGame07_"), std::string::npos) << c << ": " << s;
        // Released for each character, so the next one's non-null checks cannot be met by textures
        // left over from this board.
        MiniGame07_ReleaseBoard();
    }
    // The main tables come back.
    ASSERT_TRUE(LoadTextTables());
    // Looks a main table up after the reload, since the loop left the last character's tables in
    // place.
    EXPECT_NE(GetTextTable(T_NAME).pData, nullptr);
}
