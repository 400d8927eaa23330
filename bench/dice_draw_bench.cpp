// A dice board play frame on the headless device through MiniGame07_Draw:
// 64 board cells, 256 squares in view, 40 pieces (shadows and chests), the
// command panel, against the same quads sent as plain device draws in the
// same run (recorded once from the game's drawing on a fake device). The
// counter "over_plain" is the frame's time over the plain draws'.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_util.h"
#include "recorded_draws.h"
#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_move.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/dice_status.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/fade.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "ui/window_manager.h"

namespace {

constexpr int kCharacter = 14;

// The board's texture slots the frame reads: the shared sheet, the squares'
// sheet, the panel's sheet and the 64 cells.
std::vector<IDirect3DTexture8**> Slots()
{
    // The order is a contract: a slot's place in this list is its number in the recorded draws and
    // in the texture lists. The three sheets are 0 to 2 and the cells follow, column by column.
    std::vector<IDirect3DTexture8**> v = {&g_DiceBoard.m_pTexture[BOARD_TEX_SHARED], &g_DiceBoard.m_pTexture[2],
                                          &g_DiceBoard.m_pTexture[4]};
    for (auto& column : g_DiceBoard.m_pCell)
        for (IDirect3DTexture8*& p : column)
            v.push_back(&p);
    return v;
}

// A play frame: every cell present, 256 squares in a 16 x 16 grid over the
// view, 40 pieces in it (half on the board, half chests), the panel open.
void Stage(const std::vector<IDirect3DTexture8*>& textures)
{
    // The slots only borrow the textures, which the caller releases. An empty list clears the
    // slots and leaves the rest of the stage alone; any other list needs one texture per slot.
    const std::vector<IDirect3DTexture8**> slots = Slots();
    for (size_t i = 0; i < slots.size(); ++i)
        *slots[i] = textures.empty() ? nullptr : textures[i];
    if (textures.empty())
        return;
    CDiceBoard& b = g_DiceBoard;
    for (int c = 0; c < BOARD_GRID; ++c)
        for (int r = 0; r < BOARD_GRID; ++r) {
            b.m_byGrid[c][r] = 1;
            b.m_afGridOrigin[c][r][0] = static_cast<float>(c) * BOARD_CELL_SIZE;
            b.m_afGridOrigin[c][r][1] = static_cast<float>(r) * BOARD_CELL_SIZE;
        }
    b.m_nSquareCount = BOARD_SQUARES;
    for (int i = 0; i < BOARD_SQUARES; ++i) {
        // Sixteen squares to a row, 40 apart in x and 30 in z. Square 37 is column 5 of row 2, at
        // x = 1200 and z = 1060, with type 2.
        b.m_Square[i].m_fX = 1000.0f + 40.0f * static_cast<float>(i % 16);
        b.m_Square[i].m_fZ = 1000.0f + 30.0f * static_cast<float>(i / 16);
        b.m_Square[i].m_nType = i % 7;
    }
    for (int i = 0; i < 40; ++i) {
        SBoardPiece& p = g_BoardPiece[BOARD_FIRST_ENEMY_PIECE + i];
        // The reset comes before the fields are filled in, so it can't undo them.
        MiniGame07_ResetPieces(BOARD_FIRST_ENEMY_PIECE + i);
        p.m_nState = i % 2 ? PIECE_CHEST : PIECE_ON_BOARD;
        p.m_fX = 1000.0f + 15.0f * static_cast<float>(i);
        // The depth repeats after 13 pieces while x keeps growing: piece 20 stands at x = 1300 and
        // z = 1077.
        p.m_fZ = 1000.0f + 11.0f * static_cast<float>(i % 13);
    }
    g_DiceGame.m_nGameState = DICE_STATE_PLAY;
    g_DiceGame.m_nChoice = -1;
    g_DiceGame.m_nCharacter = kCharacter;
    g_BoardCamera.Reset();
    g_BoardCamera.m_nState = CAMERA_STILL;
    // The scroll starts 20 short of 1000 on both axes, where the squares and pieces begin.
    g_BoardCamera.m_fScrollX = 980.0f;
    g_BoardCamera.m_fScrollY = 980.0f;
    g_StatusPanel.Init();
    g_StatusPanel.Open();
    g_StatusPanel.Update(300.0f);
    // A zero delta gives the drawing no elapsed time, so the repeated frames don't advance by it.
    g_FrameTimer.m_fFrameDelta = 0.0f;
    g_FrameTimer.m_dwLastCount = 0;
    CloseAllWindows();
    StopFade();
    g_fFadeLevel = 0.0f;
    g_MouseCursor.m_bVisible = false;
}

struct SDiceScene : SBenchDevice {
    std::vector<IDirect3DTexture8*> textures;
    std::vector<SRecordedDraw> draws;
    bool ok = false;

    SDiceScene() : SBenchDevice(640, 480, true, D3DCREATE_HARDWARE_VERTEXPROCESSING)
    {
        if (!dev)
            return;
        const size_t nSlots = Slots().size();
        {
            // The recording device lives only in this block. The device pointer and the state
            // cache both refer to it, so both are pointed at the real device right after the
            // block.
            D3DPRESENT_PARAMETERS pp{};
            pp.BackBufferWidth = 640;
            pp.BackBufferHeight = 480;
            pp.BackBufferFormat = D3DFMT_X8R8G8B8;
            CDrawRecordingDevice rec(&pp, 0);
            g_pd3dDevice = &rec;
            BindDeviceStateCache(&rec);
            std::vector<IDirect3DTexture8*> fakes(nSlots, nullptr);
            for (size_t n = 0; n < nSlots; ++n) {
                rec.CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &fakes[n]);
                // Maps each texture made here to its slot number, which still has a meaning once
                // these textures are gone; the real textures are created in the same order.
                rec.m_Index[fakes[n]] = static_cast<int>(n);
            }
            Stage(fakes);
            MiniGame07_Draw();
            draws = std::move(rec.m_Draws);
            // The slots are emptied before the textures are released, so the board holds no
            // dangling pointers.
            Stage({});
            for (IDirect3DTexture8* t : fakes)
                if (t)
                    t->Release();
        }
        g_pd3dDevice = dev;
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        BindDeviceStateCache(dev);
        // Filling with null first lets the destructor skip what was not created if the loop
        // returns early.
        textures.assign(nSlots, nullptr);
        for (IDirect3DTexture8*& t : textures)
            if (FAILED(dev->CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t)))
                return;
        Stage(textures);
        ok = !draws.empty();
    }
    // Runs also after a constructor that returned early. The textures are released here, before
    // the base class is destroyed.
    ~SDiceScene()
    {
        Stage({});
        g_StatusPanel.Reset();
        MiniGame07_ResetBoard();
        for (int i = 0; i < BOARD_PIECES; ++i)
            MiniGame07_ResetPieces(i);
        for (IDirect3DTexture8* t : textures)
            if (t)
                t->Release();
    }
};

void DrawPlainQuads(SDiceScene* s) { DrawRecordedFrame(s->dev, s->draws, s->textures); }

void BM_DiceBoard_Draw(benchmark::State& state)
{
    SDiceScene scene;
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    // The plain side is timed first by a loop of its own, and Finish after each frame makes both
    // sides wait for the device in the same way.
    const int nPlain = BenchIterations(200);
    const double t0 = BenchNow();
    for (int i = 0; i < nPlain; ++i) {
        DrawPlainQuads(&scene);
        scene.Finish();
    }
    const double dPlain = (BenchNow() - t0) / nPlain;
    // One frame before the clock starts, so work done only on the first draw stays out of the
    // average.
    MiniGame07_Draw();
    const double t1 = BenchNow();
    for (auto _ : state) {
        MiniGame07_Draw();
        scene.Finish();
    }
    const double sec = (BenchNow() - t1) / static_cast<double>(state.iterations());
    state.counters["quads"] = static_cast<double>(scene.draws.size());
    state.counters["plain_us"] = dPlain * 1e6;
    if (dPlain > 0)
        state.counters["over_plain"] = sec / dPlain;
}
BENCHMARK(BM_DiceBoard_Draw)->Unit(benchmark::kMicrosecond);

}  // namespace
