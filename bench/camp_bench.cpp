// One frame of the camp's status page on the sample data (DrawMenuScreen:
// the captured field behind, the camp picture, the leader's portrait, the
// party's card, the status, equipment, crafts and help windows, the bar,
// the money window) on the headless device, against the same quads with
// the same textures sent straight to the device in the same run. The two
// frames alternate so that both see the same load. Prints page time over
// bare time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_util.h"
#include "core/frame_timer.h"
#include "field/field_frame.h"
#include "menu/camp_menu.h"
#include "menu/party_panel.h"
#include "menu/status_window.h"
#include "render/device_manager.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "sample_game_bench.h"
#include "script/chr_status.h"
#include "script/item_rules.h"
#include "ui/help_window.h"
#include "ui/list_window.h"
#include "ui/menu.h"
#include "ui/menu_globals.h"
#include "ui/window.h"

namespace {

// The camp opened on the status page over the sample's field (the game the
// benchmark started); its windows are hidden again before the game ends.
bool OpenCampStatusPage(const CSampleGame& game)
{
    if (!game.InField())
        return false;
    CaptureFieldFrame(false);
    RecalcAllChrStatus();
    SortItems();
    g_CampMenuBar.Open(false);
    CampPicture_Open();
    g_CampMoney.Open(CAMP_MONEY_X, CAMP_MONEY_Y, MONEY_WINDOW_TIME);
    // As OpenCampMenu starts: no page open yet.
    g_CampMenu.m_nPage = CAMP_PAGE_NONE;
    CampMenu_SetPage(CAMP_PAGE_STATUS, false);
    // The windows faded and glided in.
    for (int i = 0; i < 40; ++i) {
        VrnClockAdvanceUs(kSamplePassUs);
        g_FrameTimer.StepFrame();
        g_CampPartyPanel.UpdateCards(g_FrameTimer.m_fFrameDelta);
        DrawMenuScreen(&g_CampMenuBar);
    }
    return g_CampMenu.m_nPage == CAMP_PAGE_STATUS;
}

// One draw of the bare frame.
struct SBareDraw {
    IDirect3DTexture8* pTexture;
    DWORD dwFvf;
    D3DPRIMITIVETYPE type;
    UINT nPrims;
    std::vector<BYTE> verts;
};

struct SRect {
    float l, t, r, b;
};

// The page's quads as the status page lays them out on the sample (the
// captured field, the camp picture, the portrait's four tiles, one card,
// four framed windows of which the status and help windows have two
// pictures each, the bar, the money window), with the textures the page
// binds, sent to the device with no window, cache or layout in between.
class CBareFrame {
public:
    bool Build(IDirect3DDevice8* d)
    {
        m_pDevice = d;
        const DWORD W = 0xFFFFFFFF, K = 0xFF000000, G = 0xFF888888;
        IDirect3DTexture8* sheet = GetWindowTexture(WINDOW_PICTURE_SHEET);
        const auto tile = [](const CWindow& w, size_t i) { return i < w.m_Tiles.size() ? w.m_Tiles[i] : nullptr; };
        // The captured field: no blending, point sampled.
        Screen(g_Capture.m_pTexture, {-0.5f, -0.5f, 639.5f, 479.5f}, {0, 0, 0.625f, 0.938f}, CAPTURE_BACKDROP_TINT);
        Blit(tile(g_CampPicture, 0), {383.5f, 223.5f, 639.5f, 479.5f}, {0, 0, 1, 1}, W, K);
        for (size_t i = 0; i < 4; ++i) {
            const float x = 256.0f * static_cast<float>(i % 2) - 0.5f, y = 256.0f * static_cast<float>(i / 2) - 0.5f;
            Blit(tile(g_CampPortrait, i), {x, y, x + 256, y + 256}, {0, 0, 1, 1}, W, K);
        }
        // The card: its plate, the face, the card, the badge.
        Screen(nullptr, {15.5f, 79.5f, 143.5f, 127.5f}, {0, 0, 0, 0}, 0xC0284870);
        Screen(GetWindowTexture(WINDOW_PICTURE_STATUS), {15.5f, 95.5f, 47.5f, 127.5f}, {0, 0.25f, 0.125f, 0.375f}, W);
        Screen(tile(g_CampPartyPanel, 0), {15.5f, 79.5f, 143.5f, 127.5f}, {0, 0, 0.5f, 0.188f}, W);
        Screen(GetWindowTexture(WINDOW_PICTURE_ICONS), {2.5f, 87.5f, 18.5f, 103.5f}, {0.125f, 0.625f, 0.188f, 0.688f},
               W);
        // The status window, the equipment (dimmed), the crafts, the help.
        const CWindow& st = g_CampMenu.m_StatusWindow;
        Frame({351.5f, 63.5f, 447.5f, 383.5f}, W);
        Blit(tile(st, 0), {351.5f, 63.5f, 447.5f, 319.5f}, {0, 0, 0.375f, 1}, W, K);
        Blit(tile(st, 1), {351.5f, 319.5f, 447.5f, 383.5f}, {0, 0, 0.375f, 0.25f}, W, K);
        Frame({487.5f, 63.5f, 623.5f, 163.5f}, G);
        Blit(tile(g_EquipSlots, 0), {487.5f, 63.5f, 623.5f, 163.5f}, {0, 0, 0.531f, 0.391f}, G, K);
        Frame({487.5f, 203.5f, 619.5f, 357.5f}, W);
        Blit(tile(g_CraftsWindow, 0), {487.5f, 203.5f, 619.5f, 357.5f}, {0, 0, 0.516f, 0.602f}, W, K);
        Frame({159.5f, 423.5f, 599.5f, 463.5f}, W);
        Blit(tile(g_HelpWindow, 0), {159.5f, 423.5f, 415.5f, 463.5f}, {0, 0, 1, 0.156f}, W, K);
        Blit(tile(g_HelpWindow, 1), {415.5f, 423.5f, 599.5f, 463.5f}, {0, 0, 0.719f, 0.156f}, W, K);
        // The bar: band, three edge strips, four gears, seven entries.
        Screen(sheet, {-0.5f, -0.5f, 639.5f, 37.5f}, {0, 0, 1, 0.148f}, W);
        for (int i = 0; i < 3; ++i) {
            const float x = 224.0f * static_cast<float>(i) - 0.5f;
            Screen(sheet, {x, 37.5f, i == 2 ? 639.5f : x + 224, 45.5f}, {0.027f, 0.148f, 0.902f, 0.180f}, W);
        }
        const SRect gears[4] = {{-6, 4, 25, 41}, {-40, -12, 23, 57}, {577, 10, 654, 35}, {609, -9, 678, 54}};
        for (const SRect& g : gears)
            Screen(sheet, g, {0, 0.625f, 0.25f, 0.875f}, W);
        for (int i = 0; i < 7; ++i) {
            const float x = 31.5f + 80.0f * static_cast<float>(i);
            Screen(sheet, {x, -0.5f, x + 80, 45.5f}, {0.156f, 0.18f, 0.312f, 0.27f}, W);
        }
        Frame({31.5f, 379.5f, 127.5f, 435.5f}, W);
        Blit(tile(g_CampMoney, 0), {31.5f, 379.5f, 127.5f, 435.5f}, {0, 0, 0.375f, 0.219f}, W, K);
        for (const SBareDraw& dr : m_Draws)
            if (!dr.pTexture && dr.dwFvf == FVF_WINDOW_VERTEX)
                return false;
        return sheet && g_Capture.m_pTexture;
    }
    void Draw()
    {
        IDirect3DDevice8* d = m_pDevice;
        d->BeginScene();
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        for (size_t i = 0; i < m_Draws.size(); ++i) {
            const SBareDraw& dr = m_Draws[i];
            if (i == 1) {
                // Past the captured field: blended, alpha tested, filtered.
                d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
                d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            }
            d->SetTexture(0, dr.pTexture);
            d->SetVertexShader(dr.dwFvf);
            d->DrawPrimitiveUP(dr.type, dr.nPrims, dr.verts.data(),
                               dr.dwFvf == FVF_SCREEN_VERTEX ? sizeof(SScreenVertex) : sizeof(SWindowVertex));
        }
        d->SetTexture(0, nullptr);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    size_t DrawCount() const { return m_Draws.size(); }

private:
    template <class V>
    void Add(IDirect3DTexture8* pTexture, DWORD dwFvf, D3DPRIMITIVETYPE type, UINT nPrims, const std::vector<V>& v)
    {
        SBareDraw dr{pTexture, dwFvf, type, nPrims, {}};
        dr.verts.resize(v.size() * sizeof(V));
        std::memcpy(dr.verts.data(), v.data(), dr.verts.size());
        m_Draws.push_back(std::move(dr));
    }
    void Screen(IDirect3DTexture8* pTexture, SRect p, SRect uv, DWORD c)
    {
        const std::vector<SScreenVertex> v = {{p.l, p.t, 0, 1, c, 0, uv.l, uv.t},
                                              {p.r, p.t, 0, 1, c, 0, uv.r, uv.t},
                                              {p.l, p.b, 0, 1, c, 0, uv.l, uv.b},
                                              {p.r, p.b, 0, 1, c, 0, uv.r, uv.b}};
        Add(pTexture, FVF_SCREEN_VERTEX, D3DPT_TRIANGLESTRIP, 2, v);
    }
    static void WindowQuad(std::vector<SWindowVertex>& v, SRect p, SRect uv, DWORD c)
    {
        v.push_back({p.l, p.t, 0, 1, c, uv.l, uv.t});
        v.push_back({p.r, p.t, 0, 1, c, uv.r, uv.t});
        v.push_back({p.l, p.b, 0, 1, c, uv.l, uv.b});
        v.push_back({p.r, p.b, 0, 1, c, uv.r, uv.b});
    }
    // A window's picture: its shadow a pixel down and right, then itself.
    void Blit(IDirect3DTexture8* pTexture, SRect p, SRect uv, DWORD c, DWORD dwShadow)
    {
        std::vector<SWindowVertex> v;
        WindowQuad(v, {p.l + 1, p.t + 1, p.r + 1, p.b + 1}, uv, dwShadow);
        Add(pTexture, FVF_WINDOW_VERTEX, D3DPT_TRIANGLESTRIP, 2, v);
        v.clear();
        WindowQuad(v, p, uv, c);
        Add(pTexture, FVF_WINDOW_VERTEX, D3DPT_TRIANGLESTRIP, 2, v);
    }
    // A window's frame around its picture: nine pieces of the skin in one
    // list of eighteen triangles.
    void Frame(SRect in, DWORD c)
    {
        const float xs[4] = {in.l - 16, in.l, in.r, in.r + 16}, ys[4] = {in.t - 16, in.t, in.b, in.b + 16};
        const float us[4] = {0.1875f, 0.25f, 0.3125f, 0.375f}, vs[4] = {0, 0.0625f, 0.125f, 0.1875f};
        std::vector<SWindowVertex> v;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                const SWindowVertex a{xs[k], ys[r], 0, 1, c, us[k], vs[r]};
                const SWindowVertex b{xs[k + 1], ys[r], 0, 1, c, us[k + 1], vs[r]};
                const SWindowVertex e{xs[k], ys[r + 1], 0, 1, c, us[k], vs[r + 1]};
                const SWindowVertex f{xs[k + 1], ys[r + 1], 0, 1, c, us[k + 1], vs[r + 1]};
                for (const SWindowVertex& p : {a, b, e, b, f, e})
                    v.push_back(p);
            }
        Add(GetWindowTexture(WINDOW_PICTURE_FRAME), FVF_WINDOW_VERTEX, D3DPT_TRIANGLELIST, 18, v);
    }

    IDirect3DDevice8* m_pDevice = nullptr;
    std::vector<SBareDraw> m_Draws;
};

// The page's frame and the bare frame, one after the other in each pass.
void BM_CampStatus_PageOverBare(benchmark::State& state)
{
    CSampleGame game;
    if (!OpenCampStatusPage(game)) {
        HideCampWindows();
        state.SkipWithError("the camp's status page did not open on the sample game");
        return;
    }
    IDirect3DDevice8* d = g_pd3dDevice;
    CBareFrame bare;
    if (!bare.Build(d)) {
        HideCampWindows();
        state.SkipWithError("a texture of the page is missing");
        return;
    }
    double dPage = 0, dBare = 0;
    for (auto _ : state) {
        const double t0 = BenchNow();
        DrawMenuScreen(&g_CampMenuBar);
        FinishDeviceWork(d);
        const double t1 = BenchNow();
        bare.Draw();
        FinishDeviceWork(d);
        const double t2 = BenchNow();
        // The bare frame left the device as the page leaves it but for
        // the vertex format, which the cache is told to send again.
        ForgetCachedVertexShader();
        dPage += t1 - t0;
        dBare += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["page_us"] = dPage / n * 1e6;
    state.counters["bare_us"] = dBare / n * 1e6;
    state.counters["draws"] = static_cast<double>(bare.DrawCount());
    if (dBare > 0)
        state.counters["page_over_bare"] = dPage / dBare;
    HideCampWindows();
}
BENCHMARK(BM_CampStatus_PageOverBare)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
