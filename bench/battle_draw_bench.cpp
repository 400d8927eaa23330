// Submitting and drawing 19 battle objects (chip sprites from the
// direction test sheet, each with a round shadow) on the headless device,
// against 19 plain screen sprites of the same picture and the same size
// drawn with SSprite::Draw in the same run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "battle/battle_draw.h"
#include "bench_util.h"
#include "chr_sheet_bench.h"
#include "core/archive.h"
#include "core/math_util.h"
#include "core/settings.h"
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
#include "render/sprite.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "testkit/archive_writer.h"
#include "testkit/chip_writer.h"
#include "testkit/chr_camera.h"
#include "win_base.h"

namespace {

constexpr int kObjects = 19;
constexpr int kSlot = CHR_PARTY_SLOTS;
constexpr UINT kWidth = 640, kHeight = 480;

using testkit::FixedCamera;

// The device, the battle and the matching sprites for one benchmark. The constructor returns early
// when a step fails and ok stays false, so the benchmarks must test ok before they draw.
struct SBattleScene : SBenchDevice {
    SBenchChrSheet sheet;
    IDirect3DTexture8* pBlob = nullptr;
    // The same pictures as screen sprites of the objects' projected size.
    std::vector<IDirect3DTexture8*> pages;
    std::vector<SSprite> sprites;
    bool ok = false;

    SBattleScene() : SBenchDevice(kWidth, kHeight, true, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED)
    {
        if (!dev)
            return;
        g_pd3dDevice = dev;
        BindDeviceStateCache(dev);
        // Each benchmark builds its own scene and device, so shader handles left by an earlier
        // scene must not be taken for live ones.
        std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
        if (!testkit::CreateCharacterProgram(dev))
            return;
        for (int i = 0; i < CHIP_PAGE_COUNT; ++i)
            if (FAILED(g_TextureCache.CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                                    &g_WorkTextures[CHIP_PAGE_FIRST_WORK_TEXTURE + i])))
                return;
        // The page textures have just been created, so the cache must forget which pictures the
        // old ones held.
        ResetChipPageCache();
        if (FAILED(dev->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pBlob)))
            return;
        if (!sheet.Load(kSlot))
            return;

        const D3DXVECTOR3 eye(8, 9, -3);
        // The camera looks at (8, 0, 8). The objects stand at x from 2 to 14 and z from 2 to 11,
        // around that point.
        FixedCamera::LookAt(eye, D3DXVECTOR3(8, 0, 8), 0.9f, kWidth, kHeight);
        g_Camera.m_pParam->m_fYaw = 0;
        g_ChrFrame.pShadowTexture = pBlob;
        g_Config.byShadowQuality = 1;

        std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
        g_GameState.m_dwFlags = GAME_FLAGS_A_BATTLE;
        SetFieldGameRecord(&g_GameState);
        // Constructs the global battle again in place, so that nothing from an earlier scene
        // remains before the work tables are set up.
        new (&g_Battle) CBattle();
        g_Battle.InitAllObjWork();
        g_Battle.InitAllDisp();
        InstallBattleDrawHooks();
        for (int n = 0; n < kObjects; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            o.wFlags = n < 8 ? 0x4000 : 0x1000;
            SBtChrDisp& d = g_BtChrDisp[n];
            d.Chr.m_wKind = BTD_SHADOW;
            d.Chr.m_dwColor = 0xFFFFFFFF;
            d.Chr.m_dwColor2 = 0xFF000000;
            // Five objects to a row, three units apart: object 7 is in column 2 of row 1, at x = 8
            // and z = 5. It faces 315 degrees and shows frame 3, so the objects draw a mix of
            // pictures.
            d.Chr.m_vPos[0] = float(n % 5) * 3.0f + 2.0f;
            d.Chr.m_vPos[2] = float(n / 5) * 3.0f + 2.0f;
            d.Chr.m_vScale[0] = d.Chr.m_vScale[1] = d.Chr.m_vScale[2] = 0.5f;
            d.Chr.m_fDir = float(n % 8) * 45.0f;
            d.Chr.m_wFrame = static_cast<WORD>(n % 4);
            std::memset(d.Chr.m_byAnchorX, 128, 8);
            std::memset(d.Chr.m_byAnchorY, 248, 8);
            d.byChipSlot[0] = kSlot;
            d.byShadowMode = 0x01;
            d.fShadowSize[1] = 1.2f;
            d.byBounds[0] = 64;
            d.byBounds[1] = 32;
            d.byBounds[2] = 192;
            d.byBounds[3] = 255;
        }
        // Has to come last, because it projects the objects with the camera, positions and anchors
        // set above.
        ok = BuildSprites();
    }
    ~SBattleScene()
    {
        // The global pointer is cleared before the texture is released, so that it does not
        // outlive it.
        g_ChrFrame.pShadowTexture = nullptr;
        if (pBlob)
            pBlob->Release();
        SetFieldGameRecord(&g_GameState);
    }

    // One screen sprite per object over its projected picture, with the
    // page the object draws from.
    bool BuildSprites()
    {
        // Both vectors get their full size before the loop. The sprites keep addresses of elements
        // of pages, and a later resize could move those elements.
        pages.resize(kObjects);
        sprites.resize(kObjects);
        for (int n = 0; n < kObjects; ++n) {
            SBtChrDisp& d = g_BtChrDisp[n];
            // Replaces the smaller bounds set in the constructor, so that the projected corners
            // span the whole picture. Both benchmarks build their scene this way, so the object
            // drawing uses these bounds too.
            const BYTE full[4] = {0, 0, 255, 255};
            std::memcpy(d.byBounds, full, 4);
            ProjectObjectToScreen(&d);
            D3DXVECTOR3 s0, s2;
            ProjectToScreen(&d.vCorner[0], &s0, nullptr);
            ProjectToScreen(&d.vCorner[2], &s2, nullptr);
            pages[n] = GetChrChipTexture(&d.Chr, kSlot, GetChrDirFrame(d.Chr, d.Chr.m_fDir, 0));
            if (!pages[n])
                return false;
            SSprite& sp = sprites[n];
            // Corners 0 and 2 serve as opposite corners of the sprite. The casts cut them to whole
            // pixels, so the sizes match to within a pixel.
            sp.Set(static_cast<SHORT>(s0.x), static_cast<SHORT>(s0.y), static_cast<SHORT>(s2.x),
                   static_cast<SHORT>(s2.y), 0, 0, 1, 1, 0xFFFFFFFF, 0);
            sp.m_ppTexture = &pages[n];
        }
        return true;
    }
};

// Written by the sprite benchmark for the object benchmark, which runs after it. While it is 0, no
// ratio is reported.
double g_dSpriteSeconds;

// Seconds a frame of the scene takes with the given drawing.
template <class F>
double TimeFrames(benchmark::State& state, SBattleScene* s, F draw)
{
    IDirect3DDevice8* dev = s->dev;
    // Starts from an empty record of render states, so that states remembered from the set-up do
    // not affect the first frame.
    ResetRenderStateCache();
    const double t0 = BenchNow();
    for (auto _ : state) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
        dev->SetTransform(D3DTS_VIEW, &FixedCamera::view);
        dev->SetTransform(D3DTS_PROJECTION, &FixedCamera::proj);
        draw();
        dev->EndScene();
        s->Finish();
    }
    return (BenchNow() - t0) / static_cast<double>(state.iterations());
}

void BM_BattleDraw_Sprites19(benchmark::State& state)
{
    SBattleScene scene;
    SBattleScene* s = &scene;
    if (!s->ok) {
        state.SkipWithError("no device");
        return;
    }
    g_dSpriteSeconds = TimeFrames(state, s, [s] {
        // The blend mode is set once a frame for all the sprites.
        SetBlendMode(BLEND_ALPHA_TEST | BLEND_NO_ZTEST, 1);
        for (const SSprite& sp : s->sprites)
            sp.Draw();
    });
}
BENCHMARK(BM_BattleDraw_Sprites19)->Unit(benchmark::kMicrosecond);

void BM_BattleDraw_SubmitDraw19(benchmark::State& state)
{
    SBattleScene scene;
    SBattleScene* s = &scene;
    if (!s->ok) {
        state.SkipWithError("no device");
        return;
    }
    const double sec = TimeFrames(state, s, [] {
        // The lists are emptied in each frame; otherwise the objects would pile up, 19 and then
        // 38. Shadows are drawn before the main list, so the characters come out over them, and
        // the list is sorted once it is full.
        ClearDispLists();
        g_Battle.SubmitObjects();
        g_Battle.DrawShadows();
        g_DispList[BT_LIST_MAIN].Sort();
        g_DispList[BT_LIST_MAIN].Draw();
    });
    // Each frame clears the lists, so this is the count of the last frame. A lower count would
    // make the timing look better than it is.
    if (g_DispList[BT_LIST_MAIN].m_nCount != kObjects)
        state.SkipWithError("not every object was submitted");
    if (g_dSpriteSeconds > 0)
        state.counters["over_sprites"] = sec / g_dSpriteSeconds;
}
BENCHMARK(BM_BattleDraw_SubmitDraw19)->Unit(benchmark::kMicrosecond);

}  // namespace
