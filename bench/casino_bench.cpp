// A blackjack frame (fourteen cards, one turning, three windows and the
// result banner) through Blackjack_Draw on the headless device, against the
// same quads sent as plain device draws in the same run (recorded once from
// the game's drawing on a fake device). Prints the game's time over the
// plain draws'.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "bench_util.h"
#include "core/frame_timer.h"
#include "core/mouse_cursor.h"
#include "d3dx8tex.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/casino_sheets.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/fade.h"
#include "render/font.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "testkit/card_kit.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/sheet_writer.h"
#include "ui/window_manager.h"

namespace {

double g_dPlainSeconds;

struct SDraw {
    D3DPRIMITIVETYPE type;
    UINT nPrims;
    UINT nStride;
    DWORD dwFvf;
    int nTexture;  // sheet 0..4, -1 none, 5 any other (window tiles)
    std::vector<BYTE> verts;
};

// Records every user-memory draw with its vertex format and texture.
class RecordingDevice : public testkit::FakeDevice {
public:
    using FakeDevice::FakeDevice;
    std::vector<SDraw> m_Draws;
    std::map<IDirect3DBaseTexture8*, int> m_Sheets;
    DWORD m_dwFvf = 0;
    HRESULT SetVertexShader(DWORD h) override
    {
        m_dwFvf = h;
        return FakeDevice::SetVertexShader(h);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT nPrims, const void* pData, UINT nStride) override
    {
        const UINT nVerts = type == D3DPT_TRIANGLELIST ? nPrims * 3 : nPrims + 2;
        const auto it = m_Sheets.find(m_pTextures[0]);
        const int nTex = m_pTextures[0] == nullptr ? -1 : (it == m_Sheets.end() ? 5 : it->second);
        const BYTE* p = static_cast<const BYTE*>(pData);
        m_Draws.push_back(SDraw{type, nPrims, nStride, m_dwFvf, nTex, std::vector<BYTE>(p, p + nVerts * nStride)});
        return FakeDevice::DrawPrimitiveUP(type, nPrims, pData, nStride);
    }
};

struct SCasinoScene : SBenchDevice {
    IDirect3DTexture8* sheets[TABLE_SHEET_MAX + 1] = {};
    std::vector<SDraw> draws;
    bool ok = false;

    SCasinoScene() : SBenchDevice(640, 480, true, D3DCREATE_HARDWARE_VERTEXPROCESSING)
    {
        if (!dev)
            return;
        for (int n = 0; n < 4; ++n)
            LoadVariedFont(g_Font, n);
        g_GameState.m_dwMedals = 500;
        g_MouseCursor.m_bVisible = false;
        // The frame once on a recording device, then the same on the real one.
        {
            D3DPRESENT_PARAMETERS pp{};
            pp.BackBufferWidth = 640;
            pp.BackBufferHeight = 480;
            pp.BackBufferFormat = D3DFMT_X8R8G8B8;
            RecordingDevice rec(&pp, 0);
            g_pd3dDevice = &rec;
            BindDeviceStateCache(&rec);
            IDirect3DTexture8* fakes[TABLE_SHEET_MAX] = {};
            for (int n = 0; n < TABLE_SHEET_MAX; ++n) {
                rec.CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &fakes[n]);
                rec.m_Sheets[fakes[n]] = n;
            }
            Stage(fakes);
            Blackjack_Draw();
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
        for (int n = 0; n < TABLE_SHEET_MAX; ++n) {
            const std::vector<uint8_t> file = testkit::SheetFile(testkit::CasinoSheetNames()[n].c_str());
            if (FAILED(D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), static_cast<UINT>(file.size()), 256, 256,
                                                           1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                           D3DX_DEFAULT, SHEET_COLOR_KEY, nullptr, nullptr,
                                                           &sheets[n])))
                return;
        }
        if (FAILED(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &sheets[TABLE_SHEET_MAX])))
            return;
        Stage(sheets);
        Blackjack_Draw();  // the windows make their surfaces
        ok = !draws.empty();
    }
    ~SCasinoScene()
    {
        CloseAllWindows();
        for (IDirect3DTexture8*& t : g_Blackjack.m_pSheets)
            t = nullptr;
        for (IDirect3DTexture8* t : sheets)
            if (t)
                t->Release();
        g_pd3dDevice = nullptr;
    }
    // Seven cards a side, the player's last one turning, the medal, bonus
    // and BET windows open, the win banner standing.
    static void Stage(IDirect3DTexture8* const* pSheets)
    {
        CBlackjack& b = g_Blackjack;
        CloseAllWindows();
        for (int n = 0; n < TABLE_SHEET_MAX; ++n)
            b.m_pSheets[n] = pSheets[n];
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
        StopFade();
        g_Fade.m_byType = FADE_TYPE_NONE;
        g_fFadeLevel = 0.0f;
    }
};

SCasinoScene* Scene()
{
    static SCasinoScene* s = new SCasinoScene();
    return s->ok ? s : nullptr;
}

void DrawPlainQuads(SCasinoScene* s)
{
    IDirect3DDevice8* dev = s->dev;
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    SetBlendMode(0x22, 0);
    for (const SDraw& d : s->draws) {
        dev->SetTexture(0, d.nTexture < 0 ? nullptr : s->sheets[d.nTexture]);
        dev->SetVertexShader(d.dwFvf);
        dev->DrawPrimitiveUP(d.type, d.nPrims, d.verts.data(), d.nStride);
    }
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    ResetRenderStateCache();
    ResetTextureStageCache();
    g_TextureCache.ForgetBoundTextures();
}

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

void BM_Blackjack_PlainQuads(benchmark::State& state)
{
    SCasinoScene* s = Scene();
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    g_dPlainSeconds = TimeFrames(state, s, [s] { DrawPlainQuads(s); });
    state.counters["quads"] = static_cast<double>(s->draws.size());
}
BENCHMARK(BM_Blackjack_PlainQuads)->Unit(benchmark::kMicrosecond);

void BM_Blackjack_Draw(benchmark::State& state)
{
    SCasinoScene* s = Scene();
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    const double sec = TimeFrames(state, s, [] { Blackjack_Draw(); });
    if (g_dPlainSeconds > 0)
        state.counters["over_plain"] = sec / g_dPlainSeconds;
}
BENCHMARK(BM_Blackjack_Draw)->Unit(benchmark::kMicrosecond);

}  // namespace
