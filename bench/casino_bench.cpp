// Casino frames on the headless device, each against the same quads sent as
// plain device draws in the same run (recorded once from the game's drawing
// on a fake device): a blackjack frame (fourteen cards, one turning, three
// windows and the result banner) through Blackjack_Draw, and a roulette frame
// (the wheel's three 512 x 512 layers, ten stacks of ten medals, the
// winnings list) through Roulette_Draw. Prints each game's time over its
// plain draws'.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "bench_util.h"
#include "recorded_draws.h"
#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "d3dx8tex.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/sprite_number.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/fade.h"
#include "render/font.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "testkit/card_kit.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/roulette_kit.h"
#include "testkit/sheet_writer.h"
#include "ui/window_manager.h"

namespace {

// A game's frame as the benchmark stages it: the sheets it draws from (in
// its own order) and the game's pointers to them, its picture (set up over
// the sheets, with no window open and no fade) and its draw.
struct SGameFrame {
    std::vector<const char*> sheets;
    IDirect3DTexture8** ppGameSheets;
    void (*pfnStage)();
    void (*pfnDraw)();

    // The picture on these sheets; none: the game lets go of its sheets.
    void Stage(IDirect3DTexture8* const* pSheets) const
    {
        for (size_t n = 0; n < sheets.size(); ++n)
            ppGameSheets[n] = pSheets ? pSheets[n] : nullptr;
        if (!pSheets)
            return;
        CloseAllWindows();
        pfnStage();
        StopFade();
        g_Fade.m_byType = FADE_TYPE_NONE;
        g_fFadeLevel = 0.0f;
    }
};

// A benchmark's own device with the game's frame staged on it; what it made
// is let go when the benchmark ends.
struct SCasinoScene : SBenchDevice {
    const SGameFrame& game;
    // The game's sheets, then a texture standing for any other (window tiles).
    std::vector<IDirect3DTexture8*> sheets;
    std::vector<SRecordedDraw> draws;
    bool ok = false;

    explicit SCasinoScene(const SGameFrame& g)
        : SBenchDevice(640, 480, true, D3DCREATE_HARDWARE_VERTEXPROCESSING), game(g)
    {
        if (!dev)
            return;
        for (int n = 0; n < 4; ++n)
            LoadVariedFont(g_Font, n);
        g_GameState.m_dwMedals = 500;
        g_MouseCursor.m_bVisible = false;
        const int nSheets = static_cast<int>(game.sheets.size());
        // The frame once on a recording device, then the same on the real one.
        {
            D3DPRESENT_PARAMETERS pp{};
            pp.BackBufferWidth = 640;
            pp.BackBufferHeight = 480;
            pp.BackBufferFormat = D3DFMT_X8R8G8B8;
            CDrawRecordingDevice rec(&pp, 0);
            g_pd3dDevice = &rec;
            BindDeviceStateCache(&rec);
            std::vector<IDirect3DTexture8*> fakes(static_cast<size_t>(nSheets), nullptr);
            for (int n = 0; n < nSheets; ++n) {
                rec.CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fakes[n]);
                rec.m_Index[fakes[n]] = n;
            }
            rec.m_nOther = nSheets;
            game.Stage(fakes.data());
            game.pfnDraw();
            draws = std::move(rec.m_Draws);
            ReleaseAllWindows();
            for (IDirect3DTexture8* t : fakes)
                if (t)
                    t->Release();
        }
        g_pd3dDevice = dev;
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        BindDeviceStateCache(dev);
        sheets.assign(static_cast<size_t>(nSheets) + 1, nullptr);
        for (int n = 0; n < nSheets; ++n) {
            const std::vector<uint8_t> file = testkit::SheetFile(game.sheets[n]);
            if (FAILED(D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), static_cast<UINT>(file.size()), 256, 256,
                                                           1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                           D3DX_DEFAULT, SHEET_COLOR_KEY, nullptr, nullptr,
                                                           &sheets[n])))
                return;
        }
        if (FAILED(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &sheets[nSheets])))
            return;
        game.Stage(sheets.data());
        game.pfnDraw();  // the windows make their surfaces
        ok = !draws.empty();
    }
    ~SCasinoScene()
    {
        CloseAllWindows();
        ReleaseAllWindows();
        game.Stage(nullptr);
        for (IDirect3DTexture8* t : sheets)
            if (t)
                t->Release();
    }
};

// Seven cards a side, the player's last one turning, the medal, bonus and
// BET windows open, the win banner standing.
void StageBlackjack()
{
    CBlackjack& b = g_Blackjack;
    g_FrameTimer.m_dwGameTime = 100000;
    for (int s = 0; s < 2; ++s) {
        const int k = 1 + 26 * s;
        testkit::SetHand(b.m_Hands[s], s, {k, k + 3, k + 6, k + 9, k + 12, k + 15, k + 18}, false,
                         &b.m_pSheets[TABLE_SHEET_CARDS]);
        b.m_Hands[s].m_nShownTotal = 19 + s;
    }
    b.m_Hands[SIDE_PLAYER].m_Cards[6].m_nBack = 1;
    b.m_Hands[SIDE_PLAYER].m_Cards[6].StartTurn(CARD_REST, g_FrameTimer.m_dwGameTime - 150);
    b.m_nBet = b.m_nTable = 10;
    b.m_nShownMedals = 490;
    b.m_nJudge = BJ_WIN;
    b.SetState(8);
    g_FrameTimer.m_dwGameTime += 3000;
    b.m_fLabelAlpha[SIDE_PLAYER] = 255.0f;
    b.UpdateTable(0.0f);
    b.m_MedalWindow.Open(500, 8);
    b.m_BonusWindow.Open(13, 310, &b.m_pSheets[TABLE_SHEET_CARDS]);
    b.m_BetWindow.Open(204, 54, 4, 1, 100, 1);
    g_FrameTimer.m_dwLastCount = 1000;
    UpdateAllWindows();
}

const SGameFrame kBlackjack = {{CARD_SHEET, TABLE_SHEET, SHARED_SHEET, BANNER_SHEET}, g_Blackjack.m_pSheets,
                               StageBlackjack, Blackjack_Draw};

// The wheel's three layers at full size (512 x 512) with the ball, ten
// stacks of ten medals on the board, the winnings list of the pocket 17 half
// paid out.
void StageRoulette()
{
    CRouletteGame& g = g_Roulette;
    g_FrameTimer.m_dwGameTime = 200000;
    g.m_pdwMedals = &g_GameState.m_dwMedals;
    g.ClearBets(false);
    g.m_nBoardX = ROULETTE_BOARD_X;
    g.m_nBoardY = ROULETTE_BOARD_Y + 74;
    g.m_dwHudColour = MakeAlphaWhite(1.0f);
    g.m_bBetting = false;
    constexpr int kStacks[10][2] = {{3, 10}, {7, 3}, {0, 23}, {1, 4}, {2, 7}, {4, 12}, {5, 15}, {6, 18}, {8, 1}, {9, 2}};
    for (const auto& rc : kStacks)
        g.m_nBets[rc[0]][rc[1]] = 10;
    testkit::ShowRouletteWinnings(g);
    g.m_bWheelShown = true;
    g.m_bBallShown = true;
    g.m_nWheelX = 320;
    g.m_nWheelY = 240;
    g.m_fWheelScale = 1.0f;
    g.m_fWheelSpeed = g.m_fBallSpeed = g.m_fRadialSpeed = 0.0f;
}

const SGameFrame kRoulette = {{ROULETTE_BOARD_SHEET, ROULETTE_PARTS_SHEET, ROULETTE_WHEEL_FIXED_SHEET,
                               ROULETTE_WHEEL_LOWER_SHEET, ROULETTE_WHEEL_UPPER_SHEET, ROULETTE_BACKGROUND_SHEET,
                               SHARED_SHEET},
                              g_Roulette.m_pSheets, StageRoulette, Roulette_Draw};

void DrawPlainQuads(SCasinoScene* s) { DrawRecordedFrame(s->dev, s->draws, s->sheets); }

template <class F>
double TimeFrames(benchmark::State& state, SCasinoScene* s, F draw)
{
    const double t0 = BenchNow();
    for (auto _ : state) {
        draw();
        s->Finish();
    }
    return (BenchNow() - t0) / static_cast<double>(state.iterations());
}

// The game's frame, and as its reference the same quads as plain device
// draws timed in the same run on the same scene.
void GameDraw(benchmark::State& state, const SGameFrame& game)
{
    SCasinoScene scene(game);
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    const int nPlain = BenchIterations(200);
    const double t0 = BenchNow();
    for (int i = 0; i < nPlain; ++i) {
        DrawPlainQuads(&scene);
        scene.Finish();
    }
    const double dPlain = (BenchNow() - t0) / nPlain;
    game.Stage(scene.sheets.data());
    game.pfnDraw();
    const double sec = TimeFrames(state, &scene, [&game] { game.pfnDraw(); });
    state.counters["quads"] = static_cast<double>(scene.draws.size());
    state.counters["plain_us"] = dPlain * 1e6;
    if (dPlain > 0)
        state.counters["over_plain"] = sec / dPlain;
}

void BM_Blackjack_Draw(benchmark::State& state) { GameDraw(state, kBlackjack); }
BENCHMARK(BM_Blackjack_Draw)->Unit(benchmark::kMicrosecond);
void BM_Roulette_Draw(benchmark::State& state) { GameDraw(state, kRoulette); }
BENCHMARK(BM_Roulette_Draw)->Unit(benchmark::kMicrosecond);

}  // namespace
