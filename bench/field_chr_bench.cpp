// Submitting, sorting and drawing 64 field characters from the direction
// test sheet (64 different pictures) on the headless device, against the
// bare device calls that draw the same picture: the same textures, the
// same shader constants and the same strips, in the same order.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "chr_sheet_bench.h"
#include "core/archive.h"
#include "core/math_util.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/d3dx_bindings.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "testkit/archive_writer.h"
#include "testkit/chip_writer.h"
#include "testkit/chr_camera.h"
#include "win_base.h"

namespace {

constexpr int kChrs = 64;
// The sheet is loaded into this slot and each character's m_wChip names it, so the two must stay
// the same.
constexpr int kSlot = CHR_PARTY_SLOTS;
constexpr UINT kWidth = 320, kHeight = 240;

using testkit::FixedCamera;

// Everything both benchmarks need to draw the same 64 characters. SBenchDevice is the base class,
// so the device exists before the members are built and outlives them when they are destroyed.
struct SChrScene : SBenchDevice {
    SBenchChrSheet sheet;
    std::unique_ptr<SGameState> pState = std::make_unique<SGameState>();
    std::vector<SBareChr> bare;
    // Set by the constructor's last step alone: each early return leaves it false, and the
    // benchmarks then skip with an error.
    bool ok = false;

    SChrScene() : SBenchDevice(kWidth, kHeight, true, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED)
    {
        if (!dev)
            return;
        g_pd3dDevice = dev;
        BindDeviceStateCache(dev);
        // Shader handles belong to the device that made them. Each scene creates its own device,
        // so handles from an earlier scene must not be taken for valid ones.
        std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
        if (!testkit::CreateCharacterProgram(dev))
            return;
        for (int i = 0; i < CHIP_PAGE_COUNT; ++i)
            if (FAILED(g_TextureCache.CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                                    &g_WorkTextures[CHIP_PAGE_FIRST_WORK_TEXTURE + i])))
                return;
        // The page textures have just been created, so whatever the cache recorded about earlier
        // pages no longer holds.
        ResetChipPageCache();
        if (!CreateChrSprite() || !sheet.Load(kSlot))
            return;

        const D3DXVECTOR3 eye(0, 6, -14);
        // The camera comes before ResolveBareChrs at the end, which is given
        // FixedCamera::viewProj.
        FixedCamera::LookAt(eye, D3DXVECTOR3(0, 1, 6), 0.9f, kWidth, kHeight);
        InstallFieldChrHooks();
        D3DXMatrixIdentity(&g_Camera.m_matBillboard);
        g_Camera.m_pParam->m_fYaw = 0;
        g_Camera.m_vEyePos = eye;

        SGameState& g = *pState;
        // Live actors get a flag word of 0 below, so the slots past the 64 have to be marked
        // unused explicitly; a zeroed record would not tell them apart.
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
            g.m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
            g.m_FieldChr[i].m_wKind = FIELD_CHR_UNUSED;
        }
        for (int i = 0; i < kChrs; ++i) {
            g.m_FieldActor[i].m_wFlags = 0;
            g.m_FieldActor[i].m_wMapObject = MAP_OBJECT_NONE;
            SFieldChr& c = g.m_FieldChr[i];
            c.m_wKind = CHR_NO_LIGHTS;
            c.m_dwIndex = static_cast<DWORD>(i);
            c.m_dwColor = 0xFFFFFFFF;
            c.m_dwColor2 = 0xFF000000;
            // Columns run from x -7 to 7 and rows from z 0 to 14, two units apart: character 13 is
            // in column 5, row 1, at x 3, z 2.
            c.m_vPos[0] = float(i % 8) * 2.0f - 7.0f;
            c.m_vPos[2] = float(i / 8) * 2.0f;
            c.m_vScale[0] = c.m_vScale[1] = c.m_vScale[2] = 1.0f;
            // The column picks the direction and the row the frame, so no two characters share a
            // pair. Character 13 faces 225 degrees and shows frame 1.
            c.m_fDir = float(i % 8) * 45.0f;
            c.m_wFrame = static_cast<WORD>(i / 8);
            c.m_wChip = kSlot;
            std::memset(c.m_byAnchorX, 128, 8);
            std::memset(c.m_byAnchorY, 248, 8);
        }
        // ResolveBareChrs is handed no record, so the filled one must be installed before the
        // call.
        SetFieldGameRecord(pState.get());
        ok = ResolveBareChrs(kChrs, kSlot, FixedCamera::viewProj, &bare);
    }
    // The destructor body runs before pState is freed, so the field code is pointed back at the
    // global record while the old pointer is still valid.
    ~SChrScene() { SetFieldGameRecord(&g_GameState); }
};

// The back buffer's pixels, to check that both sides drew one picture.
std::vector<DWORD> ReadBack(IDirect3DDevice8* dev)
{
    std::vector<DWORD> px;
    IDirect3DSurface8* bb = nullptr;
    IDirect3DSurface8* img = nullptr;
    dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
    // CopyRects does not convert between formats, so the back buffer has to be A8R8G8B8 as well.
    // When a step fails, the function returns an empty vector.
    dev->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &img);
    D3DLOCKED_RECT lr;
    if (bb && img && SUCCEEDED(dev->CopyRects(bb, nullptr, 0, img, nullptr)) &&
        SUCCEEDED(img->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        for (UINT y = 0; y < kHeight; ++y) {
            // Pitch counts bytes and may be larger than the 320 x 4 = 1280 a row needs, so the row
            // address is worked out on a byte pointer.
            const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
            // The mask drops the top byte, so a difference in alpha alone does not count as a
            // different picture.
            for (UINT x = 0; x < kWidth; ++x)
                px.push_back(row[x] & 0xFFFFFF);
        }
        img->UnlockRect();
    }
    if (img)
        img->Release();
    if (bb)
        bb->Release();
    return px;
}

// Stays empty until the bare benchmark has run; BM_FieldChr_SubmitDraw64 then has nothing to
// compare with and skips the check.
std::vector<DWORD> g_BarePicture;

void Frame(IDirect3DDevice8* dev)
{
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
}

double g_dBareSeconds;

void BM_FieldChr_Bare64(benchmark::State& state)
{
    SChrScene scene;
    SChrScene* s = scene.ok ? &scene : nullptr;
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice8* dev = s->dev;
    const double t0 = BenchNow();
    for (auto _ : state) {
        dev->BeginScene();
        Frame(dev);
        // These states go straight to the device, past the state cache, and are sent again in each
        // frame as part of the reference cost.
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        dev->SetRenderState(D3DRS_ALPHAREF, 8);
        dev->SetRenderState(D3DRS_ZENABLE, TRUE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        DrawBareChrs(dev, s->bare);
        dev->EndScene();
        s->Finish();
    }
    g_BarePicture = ReadBack(dev);
    g_dBareSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FieldChr_Bare64)->Unit(benchmark::kMicrosecond);

void BM_FieldChr_SubmitDraw64(benchmark::State& state)
{
    SChrScene scene;
    SChrScene* s = scene.ok ? &scene : nullptr;
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice8* dev = s->dev;
    // Cached states must not be trusted to match this new device, or a state it needs could be
    // left unsent.
    ResetRenderStateCache();
    const double t0 = BenchNow();
    for (auto _ : state) {
        dev->BeginScene();
        Frame(dev);
        // Without the clearing, entries from earlier iterations would stay in the lists and each
        // frame would draw more than the last.
        g_DispList[FIELD_CHR_EARLY_LIST].Clear();
        g_DispList[FIELD_CHR_LIST].Clear();
        SubmitFieldChrs();
        // Sorting has to come between submitting and drawing: the quads are alpha blended, so
        // their order shows in the picture.
        g_DispList[FIELD_CHR_LIST].Sort();
        g_DispList[FIELD_CHR_LIST].Draw();
        dev->EndScene();
        s->Finish();
    }
    const double sec = (BenchNow() - t0) / static_cast<double>(state.iterations());
    // The comparison is exact, pixel by pixel. A failed read gives an empty vector, which differs
    // from a stored picture and is reported too.
    if (!g_BarePicture.empty() && ReadBack(dev) != g_BarePicture)
        state.SkipWithError("the two sides drew different pictures");
    if (g_dBareSeconds > 0)
        state.counters["over_bare_calls"] = sec / g_dBareSeconds;
}
BENCHMARK(BM_FieldChr_SubmitDraw64)->Unit(benchmark::kMicrosecond);

}  // namespace
