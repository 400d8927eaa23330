// One full field frame (DrawFieldFrame: a map floor model through the map
// vertex program, three characters of the direction test sheet with their
// blob shadows, then the overlays: the open minimap, the status strip of
// four members, the frame textures) on the headless device, against the bare device calls that draw the same picture (the
// same clears, states, textures and quads straight to the device) in the
// same run. Prints frame time over bare time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "chr_sheet_bench.h"
#include "field/map_cache.h"
#include "render/d3dx_bindings.h"
#include "render/obj_file.h"
#include "render/zsort.h"
#include "testkit/chr_camera.h"
#include "testkit/field_scene.h"
#include "field/field_chr.h"
#include "field/map_light.h"
#include "render/chr_shader.h"
#include "core/settings.h"
#include "field/camera.h"
#include "field/field_frame.h"
#include "field/field_record.h"
#include "field/minimap.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

namespace {

constexpr int kMembers = 4;
constexpr int kChrs = 3;
constexpr int kSlot = CHR_PARTY_SLOTS;

// The layout must follow the vertex format set for the blobs: position, diffuse, specular, one
// texture coordinate pair, 12 + 4 + 4 + 8 = 28 bytes. Reordering fields here means changing that
// format.
struct SBlobVertex {
    float x, y, z;
    DWORD dwDiffuse, dwSpecular;
    float u, v;
};

// The party hook is a lambda without captures and cannot carry a scene pointer, so it finds the
// scene through this static. Only one scene may therefore be alive at a time.
struct SFrameScene;
SFrameScene* s_pScene = nullptr;  // the scene the frame hooks read

struct SFrameScene {
    // Declared first and so destroyed last: the floor, the sheet and the other members go while
    // the device still exists.
    std::unique_ptr<SBenchDevice> device;
    testkit::FieldFloorScene floor;
    IDirect3DTexture8* pPicture = nullptr;  // 256 x 256, stands for every picture the overlays bind
    SChrStatus members[kMembers] = {};
    SBenchChrSheet sheet;
    std::vector<SBareChr> chrs;
    std::vector<D3DXVECTOR3> feet;  // where each stands: its blob lies there
    bool ok = false;

    // Build() reports failure through its return value, so the object is complete either way and
    // the destructor also runs for a half-built scene. That is why it tests pPicture before
    // releasing it.
    SFrameScene() { ok = Build(); }
    ~SFrameScene()
    {
        g_FieldFrameHooks.pfnGetBattleMemberCount = nullptr;
        g_FieldFrameHooks.pfnGetPartyMember = nullptr;
        g_FieldFrameHooks.pfnIsGrayAccessoryOn = nullptr;
        g_MiniMap.m_pFrameTexture = nullptr;
        g_MiniMap.m_nState = MINIMAP_CLOSED;
        // These slots hold plain copies of pPicture without references of their own. They are
        // emptied before the single Release, so no slot is left with a dead pointer.
        for (int i : {8, 9, MINIMAP_WORK_TEXTURE})
            g_WorkTextures[i] = nullptr;
        if (pPicture)
            pPicture->Release();
        ReleaseChrShadowTexture();
        s_pScene = nullptr;
    }
    // A copy would release pPicture a second time, and s_pScene would still point at the first
    // object.
    SFrameScene(const SFrameScene&) = delete;
    SFrameScene& operator=(const SFrameScene&) = delete;

    bool Build();
};

bool SFrameScene::Build()
{
    s_pScene = this;
    // The size matters to the bare side, whose overlay quads are given in pixels: the status band,
    // for one, runs from x 0 to 640.
    device = std::make_unique<SBenchDevice>(640, 480, true, D3DCREATE_HARDWARE_VERTEXPROCESSING);
    IDirect3DDevice8* d = device->dev;
    if (!d)
        return false;
    // The map vertex program and a floor model drawn with it.
    g_pd3dDevice = d;
    std::memset(g_VertexShaders, 0, sizeof(g_VertexShaders));
    if (!floor.Build())
        return false;
    BindDeviceStateCache(d);
    d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &g_lpBackBuffer);
    d->GetDepthStencilSurface(&g_lpZBuffer);
    d->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pPicture);
    for (int i : {8, 9, MINIMAP_WORK_TEXTURE})
        g_WorkTextures[i] = pPicture;
    // Each member gets different bar lengths: HP 300, 500, 700 and 900 out of 1000, CP 60, 100,
    // 140 and 180.
    for (int i = 0; i < kMembers; ++i) {
        SChrStatus& m = members[i];
        m.m_nMaxHP = 1000;
        m.m_nHP = 300 + 200 * i;
        m.m_wMaxEP = 200;
        m.m_wEP = 120;
        m.m_wCP = static_cast<WORD>(60 + 40 * i);
    }
    // Three characters on the floor, seen by the floor's camera.
    if (!testkit::CreateCharacterProgram(d))
        return false;
    for (int i = 0; i < CHIP_PAGE_COUNT; ++i)
        if (FAILED(g_TextureCache.CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                                &g_WorkTextures[CHIP_PAGE_FIRST_WORK_TEXTURE + i])))
            return false;
    ResetChipPageCache();
    if (!CreateChrSprite() || !sheet.Load(kSlot) || !CreateChrShadowTexture())
        return false;
    const D3DXVECTOR3 eye(0, 12, -14), at(0, 0, 0);
    // The bare side projects with floor.ViewProj(), so a change to this eye, target or angle has
    // to keep the two cameras in step.
    testkit::FixedCamera::LookAt(eye, at, 0.8f);
    InstallFieldChrHooks();
    g_Camera.m_vEyePos = eye;
    g_Camera.m_vViewDir = at - eye;
    g_Camera.m_vViewDirUnit = D3DXVECTOR3(0, 0, 1);
    g_Camera.m_fViewDist = 0;
    D3DXMatrixIdentity(&g_Camera.m_matBillboard);
    ResetSceneLight();
    // White light and no map lights go with the plain 1s that the bare side sends as its colour
    // constants.
    SetLightColor(1, 1, 1);
    g_wMapLightCount = 0;
    // The bare side draws one quad per character as its shadow, so this setting has to keep
    // selecting that kind.
    g_Config.byShadowQuality = 0;
    SGameState& g = floor.Record();
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        g.m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
        g.m_FieldChr[i].m_wKind = FIELD_CHR_UNUSED;
    }
    // The characters take slots 1 to 3 at x -3, 0 and 3, each with its own number i passed on.
    // Slot 0 is left for the minimap position set further down.
    for (int i = 0; i < kChrs; ++i)
        testkit::PlaceSheetChr(g, i + 1, -3.0f + 3.0f * static_cast<float>(i), 0.0f, static_cast<WORD>(i), kSlot);
    // Must follow the placing, since it works out the bare quads and the feet from where the
    // characters stand.
    if (!ResolveBareChrs(kChrs, kSlot, floor.ViewProj(), &chrs, &feet))
        return false;

    g_FieldFrameHooks.pfnGetBattleMemberCount = [] { return kMembers; };
    g_FieldFrameHooks.pfnGetPartyMember = [](int i) { return &s_pScene->members[i]; };
    g_FieldFrameHooks.pfnIsGrayAccessoryOn = [](int) { return false; };
    // These settings decide which overlays the frame draws. The quads in the bare benchmark are
    // written out by hand, so changing a setting means changing them too.
    g_Config.nMinimapMode = 1;
    g_Config.bStatusMode = 1;
    g_Config.nButtonMode = 0;
    g_Config.byFpsMode = 0;
    g_MiniMap.m_pFrameTexture = pPicture;
    g_MiniMap.m_nState = MINIMAP_OPEN;
    g_MiniMap.m_nMapFlags = MINIMAP_FLAG_PICTURE;
    g_MiniMap.m_nCellX = g_MiniMap.m_nCellY = 0;
    g_MiniMap.m_fOriginZ = 1024 - 192;
    // Slot 0 is none of the three placed characters, so moving it leaves the resolved quads and
    // feet valid.
    floor.Record().m_FieldChr[0].m_vPos[0] = 96;
    InstallFieldFrameHooks();
    return true;
}

double g_dBareSeconds;

// Draws one rectangle in screen pixels as a two-triangle strip, corners in the order top left, top
// right, bottom left, bottom right. The texture is stretched over it once; with no texture bound,
// c alone gives the colour.
void Quad(IDirect3DDevice8* d, float l, float t, float r, float b, DWORD c)
{
    const SScreenVertex q[4] = {{l, t, 0, 1, c, 0, 0, 0}, {r, t, 0, 1, c, 0, 1, 0}, {l, b, 0, 1, c, 0, 0, 1},
                                {r, b, 0, 1, c, 0, 1, 1}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(SScreenVertex));
}

// The reference: what the frame sends, straight to the device.
void BM_FieldFrame_BareDeviceCalls(benchmark::State& state)
{
    SFrameScene scene;
    SFrameScene* s = scene.ok ? &scene : nullptr;
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DDevice8* d = s->device->dev;
    auto frame = [&] {
        d->BeginScene();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // The floor: its constants, stream and one indexed draw per subset.
        SObjMesh& mesh = *s->floor.Floor().m_Root.children[0]->meshes[0];
        D3DXMATRIX t;
        // The matrix is transposed because a vertex program takes its dot products against whole
        // registers, while D3DX matrices keep what it needs in columns. The four registers hold
        // one column each.
        D3DXMatrixTranspose(&t, &s->floor.ViewProj());
        d->SetVertexShader(s->floor.MapShader());
        d->SetVertexShaderConstant(VSC_TRANSFORM, &t, 4);
        const float one[4] = {1, 1, 1, 1};
        d->SetVertexShaderConstant(VSC_EXTRA_COLOR, one, 1);
        d->SetVertexShaderConstant(VSC_COLOR, one, 1);
        d->SetVertexShaderConstant(22, one, 1);
        d->SetStreamSource(0, mesh.pVB, mesh.dwVertexSize);
        d->SetIndices(mesh.pIB, 0);
        // Subsets count in faces and the device in indices, three to a triangle: a subset starting
        // at face 10 begins at index 30.
        for (const SObjSubset& sub : mesh.subsets)
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, sub.dwVertexStart, sub.dwVertexCount, sub.dwFaceStart * 3,
                                    sub.dwFaceCount);
        // The blobs, then the characters' quads.
        d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHAREF, 8);
        // Depth testing goes on here, but writing stays off until the characters, so the blobs
        // leave nothing in the depth buffer that could hide a character's feet.
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetTexture(0, g_ChrFrame.pShadowTexture);
        // A vertex format in place of a program handle returns the device to fixed-function
        // transforms, hence the view, projection and world matrices that the floor did not need.
        d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
        d->SetTransform(D3DTS_VIEW, &g_matView);
        d->SetTransform(D3DTS_PROJECTION, &g_matProj);
        for (const D3DXVECTOR3& p : s->feet) {
            D3DXMATRIX blob;
            D3DXMatrixTranslation(&blob, p.x, p.y, p.z);
            const float h = 0.6f;
            const DWORD c = 0xFF000000;
            // A square 1.2 units wide round the feet, raised by 0.051. The coordinates cover u 0
            // to 0.25 and v 0.5 to 0.75, one cell of a 4 x 4 division of the texture.
            const SBlobVertex v[4] = {{-h, 0.051f, h, c, 0, 0.0f, 0.5f},
                                      {h, 0.051f, h, c, 0, 0.25f, 0.5f},
                                      {-h, 0.051f, -h, c, 0, 0.0f, 0.75f},
                                      {h, 0.051f, -h, c, 0, 0.25f, 0.75f}};
            d->SetTransform(D3DTS_WORLD, &blob);
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SBlobVertex));
        }
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        DrawBareChrs(d, s->chrs);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetVertexShader(FVF_SCREEN_VERTEX);
        d->SetTexture(0, s->pPicture);
        // Minimap: map, arrow, frame.
        Quad(d, 496, 16, 624, 144, 0xFFFFFFFF);
        // The 16-pixel arrow is centred on (560, 80), the middle of the 128-pixel map quad.
        Quad(d, 552, 72, 568, 88, 0xFFFFFFFF);
        Quad(d, 496, 16, 624, 144, 0xFFFFFFFF);
        // Strip: band, then per member box, face and three bars.
        d->SetTexture(0, nullptr);
        // With no texture bound the band is plain black at alpha 0x60, or 96 of 255, so the scene
        // shows through.
        Quad(d, 0, 421, 640, 459, 0x60000000);
        for (int i = 0; i < kMembers; ++i) {
            // Boxes are 112 wide and start 116 apart, which leaves gaps of 4: they begin at 8,
            // 124, 240 and 356.
            const float e = static_cast<float>(i * 116 + 8);
            d->SetTexture(0, s->pPicture);
            Quad(d, e, 424, e + 112, 456, 0xFFFFFFFF);
            Quad(d, e + 2, 424, e + 32, 456, 0xFFFFFFFF);
            d->SetTexture(0, nullptr);
            for (int k = 0; k < 3; ++k)
                Quad(d, e + 48, 430.0f + 10 * k, e + 90, 432.0f + 10 * k, 0xFFFFAA00);
        }
        d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
        s->device->Finish();
    };
    // One untimed frame first, so that costs of first use fall outside the measurement. The other
    // benchmark does the same.
    frame();
    const double t0 = BenchNow();
    for (auto _ : state)
        frame();
    g_dBareSeconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    // The calls above went past the caches, which no longer describe the device. They are reset so
    // that later cached calls are not dropped as already set.
    ResetStreamCache();
    BindDeviceStateCache(d);
}
// Wall-clock time, not the thread's CPU time, steers the iteration count and the report, so
// waiting on the device counts.
BENCHMARK(BM_FieldFrame_BareDeviceCalls)->UseRealTime();

void BM_FieldFrame_DrawFieldFrame(benchmark::State& state)
{
    SFrameScene scene;
    SFrameScene* s = scene.ok ? &scene : nullptr;
    if (!s) {
        state.SkipWithError("no device");
        return;
    }
    auto frame = [&] {
        DrawFieldFrame(true, false);
        s->device->Finish();
    };
    frame();
    const double t0 = BenchNow();
    for (auto _ : state)
        frame();
    const double seconds = (BenchNow() - t0) / static_cast<double>(state.iterations());
    // A value of 1.25 means the frame took a quarter longer than the bare calls. It is left out if
    // the reference has not run.
    if (g_dBareSeconds > 0)
        state.counters["frame_over_bare"] = seconds / g_dBareSeconds;
}
BENCHMARK(BM_FieldFrame_DrawFieldFrame)->UseRealTime();

}  // namespace
