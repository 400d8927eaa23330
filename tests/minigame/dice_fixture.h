// The dice board over the casino fixture: the board's six tables, the
// character's chips and the board's sheet in the game folder, a text-table
// area and character stores of the test's own, effect records kept out of
// the effect cache for the board's 48 effects, and the board, pieces,
// movement, dice and camera reset around each test.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "casino_fixture.h"
#include "core/frame_util.h"
#include "core/work_memory.h"
#include "field/chip_store.h"
#include "field/effect_data.h"
#include "field/effect_work.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_dice.h"
#include "minigame/action/board_move.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "script/data_table.h"
#include "testkit/chip_writer.h"
#include "testkit/dice_board_writer.h"
#include "testkit/effect_writer.h"
#include "ui/message_box.h"

// Enemy files of the test board (chip, pattern).
constexpr DWORD kEnemyChip = 0x070000;
constexpr DWORD kEnemyPattern = 0x070001;

// A 10-square board: a fork at 2 (3 checkpoint, 4 stop, 5 two enemies on
// the first way; 6 chest, 7 plain on the second), both ways meeting at 8,
// the goal at 9.
inline testkit::BoardTables TenSquareBoard()
{
    using testkit::BoardSquareRow;
    std::vector<BoardSquareRow> sq = {
        {0, 0, 0, 0, 1000, 1000, 0},   {0, 0, 0, 0, 1100, 1000, 0}, {0, 0, 3, 6, 1200, 1000, 0},
        {0, 0, 0, 0, 1300, 900, 5},    {1, 0, 0, 0, 1400, 900, 3},  {2, 0, 8, 0, 1500, 900, 7},
        {4, 2, 0, 0, 1300, 1100, 2},   {0, 0, 8, 0, 1400, 1100, 0}, {0, 5, 0, 0, 1600, 1000, 0},
        {3, 0, 0, 0, 1700, 1000, 10},
    };
    std::vector<testkit::BoardPlacementRow> place(10);
    place[1] = {3, 0, 0, 0};  // a plain square: never an enemy
    place[5] = {1, 2, 2, 6};
    testkit::BoardTables t;
    t.squares = testkit::BoardTable(sq, place);
    t.events = testkit::BoardOffsetTable({{0}, {0}, {0}, {0}, {0}});
    t.common = testkit::BoardOffsetTable({{0}});
    testkit::BoardEnemyRow e1{1, 1, 1, 6, 0, {{kEnemyChip, kEnemyPattern}, {kEnemyChip, kEnemyPattern}, {kEnemyChip, kEnemyPattern}}, "Slime"};
    testkit::BoardEnemyRow e2{2, 3, 2, 4, 1, {{kEnemyChip, kEnemyPattern}, {kEnemyChip, kEnemyPattern}, {kEnemyChip, kEnemyPattern}}, "Bat"};
    t.enemies = testkit::BoardEnemyTable({e1, e2});
    t.playerMotion = testkit::BoardOffsetTable({testkit::MotionScript().Pattern(1, 100).Bytes()});
    t.enemyMotion = testkit::BoardOffsetTable({testkit::MotionScript().Pattern(2, 100).Bytes()});
    return t;
}

class DiceTest : public CasinoTest {
protected:
    std::vector<BYTE> m_TextArea = std::vector<BYTE>(WORK_TEXT_TABLE_SIZE);
    BYTE* m_pSavedTextTable = nullptr;
    testkit::ChrStoreBuffers m_Chr;
    std::vector<std::unique_ptr<SEffectData>> m_Effects;

    void SetUp() override
    {
        CasinoTest::SetUp();
        m_pSavedTextTable = g_pTextTable;
        g_pTextTable = m_TextArea.data();
        m_Chr.Install();
        InitChrChipPatLoadNPL(true);
        ResetAll();
        g_FrameTimer.m_fSpeed = 1.0f;
    }
    void TearDown() override
    {
        ResetEffectWorks();
        for (SEffectData*& p : g_DiceBoard.m_pEffectData)
            p = nullptr;
        ResetAll();
        g_MessageBox.Hide();
        ClearTextTables();
        g_pTextTable = m_pSavedTextTable;
        testkit::ChrStoreBuffers::Remove();
        CasinoTest::TearDown();
    }
    static void ResetAll()
    {
        MiniGame07_ResetBoard();
        for (int i = 0; i < BOARD_PIECES; ++i)
            MiniGame07_ResetPieces(i);
        MiniGame07_MoveReset();
        g_Dice.Reset();
        g_BoardCamera.Reset();
        g_DiceGame = SDiceGame{};
    }

    // The board's tables of a character in archive 0x22, the character's
    // chips (marked sheets at every id of its set) and the board's sheet;
    // every archive of the folder written anew.
    void WriteBoard(int nCharacter, const testkit::BoardTables& t)
    {
        testkit::ArchiveWriter w;
        testkit::AddBoardTables(w, nCharacter, t);
        AddCharSet(w, nCharacter);
        w.Add(SHEET_ARCHIVE, "m02_0003._DS", testkit::BoardSheetFile());
        w.Write(m_strFolder);
        LoadArchiveDirs();
    }
    // Marked sheet files at every id of the character's set and the test
    // board's enemy files; the gaps below each archive's last id get files
    // too (entries go by index).
    static void AddCharSet(testkit::ArchiveWriter& w, int nCharacter)
    {
        std::map<DWORD, std::vector<uint8_t>> files;
        for (int k = 0; k < PIECE_CHIPS; ++k) {
            DWORD dwChip, dwPattern;
            MiniGame07_GetCharSetPair(nCharacter, k, false, &dwChip, &dwPattern);
            files[dwChip] = testkit::MarkedSheetFile(1, static_cast<uint8_t>(dwChip));
            files[dwPattern] = testkit::MarkedSheetFile(1, static_cast<uint8_t>(dwPattern));
        }
        files[kEnemyChip] = testkit::MarkedSheetFile(1, 0xE0);
        files[kEnemyPattern] = testkit::MarkedSheetFile(1, 0xE1);
        std::map<DWORD, DWORD> last;
        for (const auto& [id, bytes] : files)
            last[id >> 16] = id & 0xFFFF;
        for (const auto& [archive, top] : last)
            for (DWORD i = 0; i <= top; ++i) {
                auto it = files.find(archive << 16 | i);
                w.Add(static_cast<int>(archive), "C" + std::to_string(i) + ".CP",
                      it != files.end() ? it->second : testkit::MarkedSheetFile(1, 0));
            }
    }
    // The 48 board effects as records of one long still part.
    void InstallEffects(float fLifeMs = 100000.0f)
    {
        testkit::EffectDesc d;
        d.parts[0].life = fLifeMs;
        const std::vector<uint8_t> bytes = testkit::WriteEffectFile(d);
        m_Effects.clear();
        for (int i = 0; i < BOARD_EFFECTS; ++i) {
            m_Effects.push_back(std::make_unique<SEffectData>());
            ASSERT_TRUE(ReadEffectData(bytes.data(), bytes.size(), m_Effects.back().get()));
            g_DiceBoard.m_pEffectData[i] = m_Effects.back().get();
        }
    }
    // A seed whose first roll of an n-faced die is the face.
    static DWORD SeedFor(int nFace, int nFaces = 6)
    {
        for (DWORD s = 1;; ++s) {
            SetRandomSeed(s);
            if (Random() % nFaces + 1 == nFace) {
                SetRandomSeed(s);
                return s;
            }
        }
    }
    // Passes of the game's frame until done() or the pass budget is spent.
    template <class F>
    bool RunUntil(F done, int nPasses = 3000)
    {
        for (int i = 0; i < nPasses; ++i) {
            if (done())
                return true;
            if (!BeginMiniGamePass(nullptr, false))
                continue;
            MiniGame07_Draw();
        }
        return done();
    }
};
