/*
 * Checks that the state cache passes a change on to the device when it differs from what it
 * remembers and drops it otherwise, and which calls go past the cache. Render states, stage
 * states, shaders, streams, transforms, constants and the render target are set through the cache
 * functions, and the fake device's call log tells what got through. The remembered values are
 * global and belong to the bound device, so BindDeviceStateCache is what brings a test, or a row
 * of the table, back to an empty cache.
 */
#include <cstring>

#include "render_fixture.h"

namespace {

using StateCache = RenderTest;

D3DMATRIX Matrix(float f)
{
    D3DMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = f;
    return m;
}

TEST_F(StateCache, RedundantChangesNeverReachTheDevice)
{
    struct Case {
        const char* name;
        // A plain function pointer takes lambdas without captures, so a row builds its values
        // inside and reaches the cache through global functions.
        void (*run)();
        const char* method;
        int calls;
    };
    const Case cases[] = {
        {"same render state twice",
         [] {
             CacheSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
             CacheSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
         },
         "SetRenderState", 1},
        {"changed render state", [] {
             CacheSetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
             CacheSetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
         },
         "SetRenderState", 2},
        {"state outside the defined list starts as 0", [] { CacheSetRenderState(static_cast<D3DRENDERSTATETYPE>(1), 0); },
         "SetRenderState", 0},
        {"unknown state set to 0 reaches the device", [] { CacheSetRenderState(D3DRS_FOGENABLE, 0); }, "SetRenderState",
         1},
        {"state beyond the table always reaches the device", [] {
             CacheSetRenderState(static_cast<D3DRENDERSTATETYPE>(200), 1);
             CacheSetRenderState(static_cast<D3DRENDERSTATETYPE>(200), 1);
         },
         "SetRenderState", 2},
        {"same stage state twice", [] {
             CacheSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
             CacheSetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
         },
         "SetTextureStageState", 1},
        {"stage type 12 is not in the unknown list", [] {
             CacheSetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(12), 0);
         },
         "SetTextureStageState", 0},
        {"stage 4 is not cached", [] {
             CacheSetTextureStageState(4, D3DTSS_COLOROP, D3DTOP_MODULATE);
             CacheSetTextureStageState(4, D3DTSS_COLOROP, D3DTOP_MODULATE);
         },
         "SetTextureStageState", 2},
        {"same vertex shader twice", [] {
             CacheSetVertexShader(0x144);
             CacheSetVertexShader(0x144);
         },
         "SetVertexShader", 1},
        {"same pixel shader twice", [] {
             CacheSetPixelShader(0);
             CacheSetPixelShader(0);
         },
         "SetPixelShader", 1},
        {"stream cache off sets every time", [] {
             // No buffer lives at this address: it is a pointer value to compare and log, and must
             // not be followed.
             auto* vb = reinterpret_cast<IDirect3DVertexBuffer8*>(0x1000);
             CacheSetStreamSource(0, vb, 28);
             CacheSetStreamSource(0, vb, 28);
         },
         "SetStreamSource", 2},
        {"stream cache on skips the same buffer with another stride", [] {
             auto* vb = reinterpret_cast<IDirect3DVertexBuffer8*>(0x1000);
             SetStreamCacheMode(1);
             CacheSetStreamSource(0, vb, 28);
             // The pointer alone is compared, so the stride of 32 is dropped. Code that changes
             // the stride of a bound buffer has to reset the stream cache first.
             CacheSetStreamSource(0, vb, 32);
             // The mode is switched off again inside the row so that it does not carry over to the
             // rows after it.
             SetStreamCacheMode(0);
         },
         "SetStreamSource", 1},
        {"switching the stream cache on forgets the buffer", [] {
             auto* vb = reinterpret_cast<IDirect3DVertexBuffer8*>(0x1000);
             SetStreamCacheMode(1);
             CacheSetStreamSource(0, vb, 28);
             SetStreamCacheMode(0);
             SetStreamCacheMode(1);
             CacheSetStreamSource(0, vb, 28);
             SetStreamCacheMode(0);
         },
         "SetStreamSource", 2},
        {"indices follow the same rule", [] {
             auto* ib = reinterpret_cast<IDirect3DIndexBuffer8*>(0x2000);
             SetStreamCacheMode(1);
             CacheSetIndices(ib, 0);
             // Base 8 is dropped here because the buffer is the same; after the reset the same
             // call goes out, which makes two.
             CacheSetIndices(ib, 8);
             ResetStreamCache();
             CacheSetIndices(ib, 8);
             SetStreamCacheMode(0);
         },
         "SetIndices", 2},
        {"pixel shader constants are never cached", [] {
             const float c[4] = {1, 2, 3, 4};
             SetPixelShaderConst(0, c, 1);
             SetPixelShaderConst(0, c, 1);
         },
         "SetPixelShaderConstant", 2},
        {"equal matrices are one call", [] {
             const D3DMATRIX m = Matrix(2.0f);
             CacheSetTransform(D3DTS_VIEW, &m);
             CacheSetTransform(D3DTS_VIEW, &m);
         },
         "SetTransform", 1},
        {"matrices compare bit for bit (0 and -0 differ)", [] {
             // 0.0f == -0.0f holds for floats, but the sign bit differs, so a comparison by value
             // would give one call here.
             const D3DMATRIX a = Matrix(0.0f), b = Matrix(-0.0f);
             CacheSetTransform(D3DTS_WORLD, &a);
             CacheSetTransform(D3DTS_WORLD, &b);
         },
         "SetTransform", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BindDeviceStateCache(&Dev());
        // Cleared after binding, so that a call made by the binding itself would not count for the
        // row.
        Dev().ClearCalls();
        c.run();
        EXPECT_EQ(Dev().Count(c.method), c.calls);
    }
}

TEST_F(StateCache, ConstantUploadSendsTheWholeRangeWhenOneRegisterChanged)
{
    float c[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    CacheSetVertexShaderConstant(10, c, 4);
    EXPECT_EQ(CacheSetVertexShaderConstant(10, c, 4), 0);
    c[3][2] = 5.0f;
    CacheSetVertexShaderConstant(10, c, 4);
    // Register 11 holds c[1], unchanged since the last upload, so the count stays at 2.
    CacheSetVertexShaderConstant(11, c[1], 1);  // still equal
    ASSERT_EQ(Dev().Count("SetVertexShaderConstant"), 2);
    EXPECT_EQ(Dev().m_Calls.back(), "SetVertexShaderConstant 10 4");
    // Registers past the file are passed through, not cached.
    CacheSetVertexShaderConstant(95, c, 2);
    CacheSetVertexShaderConstant(95, c, 2);
    EXPECT_EQ(Dev().Count("SetVertexShaderConstant"), 4);
}

TEST_F(StateCache, RenderTargetComparesTheColourSurfaceOnly)
{
    auto* colour = reinterpret_cast<IDirect3DSurface8*>(Dev().m_pBackBuffer);
    auto* depth1 = reinterpret_cast<IDirect3DSurface8*>(0x10);
    auto* depth2 = reinterpret_cast<IDirect3DSurface8*>(0x20);
    EXPECT_EQ(CacheSetRenderTarget(colour, depth1), D3D_OK);
    CacheSetRenderTarget(colour, depth2);
    EXPECT_EQ(Dev().Count("SetRenderTarget"), 1);
    // The second call was dropped whole, so depth2 reached neither the device nor the cache.
    EXPECT_EQ(GetCachedDepthSurface(), depth1);

    // A failed change caches nothing: the next try reaches the device.
    auto* other = reinterpret_cast<IDirect3DSurface8*>(0x30);
    Dev().FailMethod("SetRenderTarget", D3DERR_INVALIDCALL, 1);
    EXPECT_EQ(CacheSetRenderTarget(other, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(GetCachedRenderTarget(), colour);
    CacheSetRenderTarget(other, nullptr);
    // One call from above, the failed one and the repeat: the log counts failures too.
    EXPECT_EQ(Dev().Count("SetRenderTarget"), 3);
    EXPECT_EQ(GetCachedRenderTarget(), other);
}

TEST_F(StateCache, ANewDeviceStartsWithNothingCached)
{
    const D3DMATRIX m = Matrix(3.0f);
    CacheSetTransform(D3DTS_PROJECTION, &m);
    CacheSetRenderState(D3DRS_LIGHTING, TRUE);
    CacheSetVertexShader(0x144);
    IDirect3DTexture8* pTexture = nullptr;
    ASSERT_EQ(g_TextureCache.CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &pTexture), S_OK);
    g_TextureCache.SetTexture(0, pTexture);

    const D3DPRESENT_PARAMETERS pp = Params();
    testkit::FakeDevice second(&pp, 0);
    // A null device is refused and the present binding stays.
    EXPECT_FALSE(BindDeviceStateCache(nullptr));
    EXPECT_EQ(GetStateCacheDevice(), &Dev());
    ASSERT_TRUE(BindDeviceStateCache(&second));
    g_pd3dDevice = &second;
    // The same values as before: without the emptied cache they would be dropped and would not
    // reach the new device.
    CacheSetTransform(D3DTS_PROJECTION, &m);
    CacheSetRenderState(D3DRS_LIGHTING, TRUE);
    CacheSetVertexShader(0x144);
    g_TextureCache.SetTexture(0, pTexture);
    EXPECT_EQ(second.Count("SetTransform"), 1);
    EXPECT_EQ(second.Count("SetRenderState"), 1);
    EXPECT_EQ(second.Count("SetVertexShader"), 1);
    EXPECT_EQ(second.Count("SetTexture"), 1);
    // The second device is destroyed at the end of this test, before TearDown runs, so the globals
    // must point to the fixture's device again by then.
    g_pd3dDevice = &Dev();
    BindDeviceStateCache(&Dev());
}

TEST_F(StateCache, DrawStatisticsCountWhatReachedTheDevice)
{
    ResetDrawStats();
    CacheSetRenderState(D3DRS_ZENABLE, 1);
    CacheSetRenderState(D3DRS_ZENABLE, 1);
    CountDraw(2, 4);
    // The repeated state was dropped and is not counted.
    EXPECT_EQ(g_DrawStats.dwRenderStates, 1u);
    EXPECT_EQ(g_DrawStats.dwDrawCalls, 1u);
    EXPECT_EQ(g_DrawStats.dwPrimitives, 2u);
    ResetDrawStats();
    EXPECT_EQ(g_DrawStats.dwRenderStates, 0u);
}

}  // namespace
