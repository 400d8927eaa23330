// The battle HUD drawn through its classes (four party panels with gauges
// and numbers, four Z-Break buttons and the open command ring) against the
// same quads drawn as plain 640 x 480 rectangles in the same run, on the
// headless device. Prints the classes' time over the plain quads'.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_command_menu.h"
#include "battle_script/bt_panel.h"
#include "battle_script/screen_util.h"
#include "bench_util.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"

namespace {

// Mean seconds per frame of the plain quads, the divisor of the over_plain counter. Benchmarks run
// in the order they are registered, so BM_BtHud_PlainQuads has to stay above
// BM_BtHud_PanelsButtonsRing. When a filter leaves the first one out, this stays 0 and the counter
// is not set.
double g_dPlainSeconds;

// A battle put together in the game's globals, just far enough for the HUD to draw. The
// constructor can return early, and ok then stays false. ok turns true only when the command menu
// reports itself open, so callers must test it before they time anything.
struct SHudScene : SBenchDevice {
    IDirect3DTexture8* tex[BT_TEXTURE_SLOTS] = {};
    bool ok = false;
    SHudScene() : SBenchDevice(640, 480, true, D3DCREATE_HARDWARE_VERTEXPROCESSING)
    {
        if (!dev)
            return;
        g_pd3dDevice = dev;
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        BindDeviceStateCache(dev);
        // The textures are never filled, since only the cost of drawing counts here. A failed
        // creation leaves the remaining entries null, which the destructor allows for.
        for (int n = 0; n < BT_TEXTURE_SLOTS; ++n) {
            if (FAILED(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex[n])))
                return;
            SetBattleTexture(n, tex[n]);
        }
        // The clear must come before the flags are set, or it would wipe them. The battle is
        // constructed anew in place, so each scene starts from the same state whatever the one
        // before it left.
        std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
        g_GameState.m_dwFlags = GAME_FLAGS_A_BATTLE;
        new (&g_Battle) CBattle();
        g_Battle.InitAllObjWork();
        g_Battle.InitAllDisp();
        g_Battle.m_nActor = -1;
        InstallBattleScriptHooks();
        InstallBattleHudHooks();
        // Each member gets different values, so the gauges and numbers differ: HP 120, 240, 360
        // and 480 of 500, CP 0, 60, 120 and 180 of 200. Member 1 alone has no Z-Break set.
        for (int n = 0; n < 4; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            o.wFlags = BTF_PARTY;
            o.wChrId = static_cast<WORD>(n);
            o.Status.m_nMaxHP = 500;
            o.Status.m_nHP = 120 * (n + 1);
            o.Status.m_wMaxEP = o.Status.m_wEP = 80;
            o.Status.m_wCPMax = 200;
            o.Status.m_wCP = static_cast<WORD>(60 * n);
            o.ZCraftUse[0].byData[0] = 1;
            g_GameState.m_wZBreak[n] = static_cast<WORD>(n != 1);
        }
        g_BtHudHooks.pfnInitPartyPanels();
        g_BtHudHooks.pfnSetupInterface();
        g_BtDrawHooks.pfnOpenCommandMenu(0);
        // Twelve steps of 33.33 ms, about 400 ms in all, give the ring time to open before its
        // state is read. None of this falls in the timed part.
        for (int i = 0; i < 12; ++i)
            g_BtHudHooks.pfnUpdateInterface(33.333332f);
        ok = g_BtHudHooks.pfnIsCommandMenuOpen();
    }
    ~SHudScene()
    {
        g_BtHudHooks.pfnReleaseInterface();
        // Each slot is cleared before its texture is released, so the battle's table is not left
        // with a pointer to it.
        for (int n = 0; n < BT_TEXTURE_SLOTS; ++n) {
            SetBattleTexture(n, nullptr);
            if (tex[n])
                tex[n]->Release();
        }
        g_pd3dDevice = nullptr;
    }
    // Hides the base's Finish, and TimeFrames calls this one because it holds an SHudScene
    // pointer. Locking the back buffer for reading needs the finished pixels, so a frame's time
    // includes its drawing and not just the queueing of it.
    void Finish()
    {
        IDirect3DSurface8* s = nullptr;
        if (SUCCEEDED(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s)) && s) {
            D3DLOCKED_RECT lr;
            if (SUCCEEDED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY)))
                s->UnlockRect();
            s->Release();
        }
    }
};


// Returns the mean seconds per frame. The clear, the blend mode and the read-back are inside the
// time for both callers, so the ratio compares whole frames and not the draw calls alone.
template <class F>
double TimeFrames(benchmark::State& state, SHudScene* s, F draw)
{
    ResetRenderStateCache();
    const double t0 = BenchNow();
    for (auto _ : state) {
        s->dev->BeginScene();
        s->dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
        SetBlendMode(34, 0);
        draw();
        s->dev->EndScene();
        s->Finish();
    }
    return (BenchNow() - t0) / static_cast<double>(state.iterations());
}

// The quads the HUD puts on the screen, each as a plain rectangle with its
// texture: per panel the frame, face, three gauges of three parts, three
// labels, three numbers of three digits, the badge; per button its face,
// pulse and cover; the ring's five pieces and per command its cell and icon.
void DrawPlainQuads()
{
    // Each panel takes 24 quads: frame and face, then three rows of three gauge parts, one label
    // and three digits, then the badge. Four panels make 96, the buttons add 12 and the ring 5
    // plus two per command. A change to what the HUD draws has to be followed here to keep the
    // ratio meaningful.
    for (int p = 0; p < 4; ++p) {
        const float x = 8.0f + 160.0f * p, y = 398.0f;
        BindTexture0(GetBattleTexture(0));
        DrawVirtualRect(x, y + 16, x + 144, y + 80, 0, 0, 144, 64, 0xFFFFFFFF);
        BindTexture0(nullptr);
        DrawVirtualRect(x - 16, y - 22, x + 80, y + 74, 16, 32, 112, 128, 0xFFFFFFFF);
        BindTexture0(GetBattleTexture(0));
        for (int k = 0; k < 3; ++k) {
            for (int q = 0; q < 3; ++q)
                DrawVirtualRect(x + 80 + 20 * q, y + 32 + 16 * k, x + 100 + 20 * q, y + 40 + 16 * k, 176, 184, 256,
                                200, 0xFFFFFFFF);
            DrawVirtualRect(x + 63, y + 26 + 16 * k, x + 79, y + 42 + 16 * k, 208, 224, 224, 240, 0xFFFFFFFF);
            for (int d = 0; d < 3; ++d)
                DrawVirtualRect(x + 103 + 8 * d, y + 26 + 16 * k, x + 111 + 8 * d, y + 42 + 16 * k, 16 * d, 240,
                                16 * d + 8, 256, 0xFFFFFFFF);
        }
        BindTexture0(GetBattleTexture(4));
        DrawVirtualRect(x + 48, y - 16, x + 96, y + 16, 160, 64, 208, 96, 0xFFFFFFFF);
    }
    BindTexture0(GetBattleTexture(4));
    for (int b = 0; b < 4; ++b) {
        const float x = 80.0f + 160.0f * b, y = 398.0f;
        for (int q = 0; q < 3; ++q)
            DrawVirtualRect(x - 24, y - 16, x + 24, y + 16, 208, 64 + 32 * q, 256, 96 + 32 * q, 0xFFFFFFFF);
    }
    SetLinearFilter0();
    BindTexture0(GetBattleTexture(5));
    for (int r = 0; r < 5; ++r)
        DrawVirtualRect(450 + 20 * r, 100, 530 + 20 * r, 212, 0, 0, 80, 112, 0xFFFFFFFF);
    BindTexture0(GetBattleTexture(4));
    for (int c = 0; c < BT_COMMANDS; ++c) {
        // Odd commands stand 26 to the right and each command 32 lower: command 0 is centred at
        // (530, 120), command 1 at (556, 152).
        const float x = 530.0f + 26 * (c % 2), y = 120.0f + 32 * c;
        DrawVirtualRect(x - 40, y - 16, x + 40, y + 16, 0, 32 * c, 80, 32 * c + 32, 0xFFFFFFFF);
        DrawVirtualRect(x - 32, y - 8, x - 16, y + 8, 224, 0, 256, 32, 0xFFFFFFFF);
    }
}

void BM_BtHud_PlainQuads(benchmark::State& state)
{
    SHudScene scene;
    SHudScene* s = scene.ok ? &scene : nullptr;
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    g_dPlainSeconds = TimeFrames(state, s, DrawPlainQuads);
}
BENCHMARK(BM_BtHud_PlainQuads)->Unit(benchmark::kMicrosecond);

void BM_BtHud_PanelsButtonsRing(benchmark::State& state)
{
    SHudScene scene;
    SHudScene* s = scene.ok ? &scene : nullptr;
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    const double sec = TimeFrames(state, s, [] {
        g_BtDrawHooks.pfnDrawPartyPanels();
        g_BtDrawHooks.pfnDrawZBreakPanel();
        g_BtDrawHooks.pfnDrawCommandMenu();
    });
    if (g_dPlainSeconds > 0)
        state.counters["over_plain"] = sec / g_dPlainSeconds;
}
BENCHMARK(BM_BtHud_PanelsButtonsRing)->Unit(benchmark::kMicrosecond);

}  // namespace
