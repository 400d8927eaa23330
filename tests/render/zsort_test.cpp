/*
 * Tests a renderer that queues transformed triangles and later draws them far to near. The fixture
 * gives each of its tests a recording device, a fresh renderer and locked vertices. A test then
 * adds triangles through Add and reads the count, sort keys or locked vertices, or unlocks,
 * flushes and inspects the draws the device copied. The global hooks supply the screen matrix,
 * scene colour, fog range and blend call, so they are reset around every fixture test. The last
 * test checks the key sort by itself, without a device.
 */
#include "render/zsort.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/fake_screen_device.h"

namespace {


// The recording fake with index buffers and a copy of each indexed draw.
class ZSortDevice : public testkit::FakeDevice {
public:
    using FakeDevice::FakeDevice;
    HRESULT CreateIndexBuffer(UINT n, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8** pp) override
    {
        // Kept without an extra reference so tests can reach the buffer; it is usable only while
        // the renderer still holds it.
        m_pIB = new testkit::FakeIndexBuffer(n);
        *pp = m_pIB;
        return D3D_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer8* p, UINT n) override { return FakeDevice::SetIndices(p, n); }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, UINT a, UINT b, UINT c, UINT nPrims) override
    {
        // c is the start index, counted in 16-bit indices rather than bytes. The indices are
        // copied at draw time, so later writes to the buffer cannot change what a test compares.
        // This needs CreateIndexBuffer to have run, since m_pIB is null before that.
        const WORD* w = reinterpret_cast<const WORD*>(m_pIB->m_Bytes.data()) + c;
        // Three indices per primitive holds only for triangle lists.
        m_Batches.emplace_back(w, w + nPrims * 3);
        ++m_nIndexLocksAtDraw[m_pIB->m_nLocks];
        m_BatchTextures.push_back(g_TextureCache.GetBoundTexture(0));
        return FakeDevice::DrawIndexedPrimitive(t, a, b, c, nPrims);
    }
    testkit::FakeIndexBuffer* m_pIB = nullptr;
    std::vector<std::vector<WORD>> m_Batches;
    std::map<int, int> m_nIndexLocksAtDraw; // index-buffer locks made so far -> draws
    std::vector<IDirect3DTexture8*> m_BatchTextures;
};

// At namespace scope so the hook lambda in SetUp can record into it without a capture.
std::vector<DWORD> g_BlendFlags;

class ZSortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDevice = testkit::MakeCurrentFakeDevice<ZSortDevice>();
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        // Hooks left unset here are the defaults a test runs with unless it installs its own.
        g_ZSortHooks = {};
        g_BlendFlags.clear();
        g_ZSortHooks.pfnSetBlendMode = [](DWORD f, bool) { g_BlendFlags.push_back(f); };
        m_pZ = std::make_unique<ZSortRenderer>();
        ASSERT_TRUE(m_pZ->Init());
        ASSERT_TRUE(m_pZ->LockVertices());
    }
    void TearDown() override
    {
        // The flush tests have already unlocked by now, so for them this is a second call.
        m_pZ->UnlockVertices();
        m_pZ->Release();
        m_pZ.reset();
        g_ZSortHooks = {};
        // Drops the made-up texture addresses from the shared cache before the next test.
        g_TextureCache.ForgetBoundTextures();
        // Cleared before the device is destroyed, so the global never points at a dead object.
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    // A triangle around screen point (x, y) at homogeneous w; with the
    // identity screen matrix, z = zc / w.
    static std::array<SZSortSource, 3> Tri(float x, float y, float w, float zc = 0.5f)
    {
        // The corners are (x, y), (x + 10, y) and (x, y + 10), and u carries the corner's number
        // so that vertex order can be checked.
        std::array<SZSortSource, 3> t = {};
        const float dx[3] = {0, 10, 0}, dy[3] = {0, 0, 10};
        for (int i = 0; i < 3; ++i) {
            t[i].pos = D3DXVECTOR3((x + dx[i]) * w, (y + dy[i]) * w, zc);
            t[i].dwDiffuse = 0x80402010;
            t[i].dwSpecular = 0x00FFFFFF;
            t[i].u = float(i);
        }
        return t;
    }
    bool Add(const std::array<SZSortSource, 3>& t, IDirect3DTexture8* pTex = nullptr, DWORD dwFlags = 0)
    {
        return m_pZ->AddPrimitive(pTex, 0, nullptr, t.data(), D3DPT_TRIANGLELIST, 1, 3, nullptr, dwFlags, -1);
    }
    std::unique_ptr<ZSortDevice> m_pDevice;
    std::unique_ptr<ZSortRenderer> m_pZ;
};

// Identity screen matrix except w = the point's z (so rhw = 1 / z).
const D3DXMATRIX* WFromZ()
{
    // Static because the caller receives a pointer that must outlive this call. With row vectors a
    // point of z = 10 gets w = 10 and z = 5, so rhw is 0.1 and the divided z is 0.5, a depth the
    // culling test shows is kept.
    static D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._34 = 1;
    m._44 = 0;
    m._33 = 0.5f; // z after the divide: 0.5
    m._43 = 0;
    return &m;
}

TEST_F(ZSortTest, CullsAgainstScreenAndDepth)
{
    const struct {
        const char* what;
        float x, y, w, zc;
        bool kept;
    } kCases[] = {
        {"on screen", 100, 100, 1, 0.5f, true},
        {"one vertex on screen", -70, 100, 1, 0.5f, true}, // x -70 out, -60 in
        {"left of the bounds", -200, 100, 1, 0.5f, false},
        {"below the bounds", 100, 600, 1, 0.5f, false},
        {"behind the camera", 100, 100, -1, 0.5f, false},
        {"too near (z 0.4)", 100, 100, 1, 0.4f, false},
        {"beyond the depth limit", 100, 100, 1, 1000.0f, false},
    };
    for (const auto& k : kCases) {
        const DWORD before = m_pZ->GetCount();
        // A culled triangle still returns true; only the count tells it from a queued one.
        EXPECT_TRUE(Add(Tri(k.x, k.y, k.w, k.zc))) << k.what;
        EXPECT_EQ(m_pZ->GetCount() - before, k.kept ? 1u : 0u) << k.what;
    }
}

TEST_F(ZSortTest, QueueHoldsAtMost8191)
{
    for (DWORD i = 0; i < ZSORT_MAX_TRIANGLES - 1; ++i)
        ASSERT_TRUE(Add(Tri(100, 100, 1)));
    EXPECT_EQ(m_pZ->GetCount(), ZSORT_MAX_TRIANGLES - 1);
    EXPECT_FALSE(Add(Tri(100, 100, 1)));
    // Shapes a slot cannot hold are refused.
    m_pZ->Flush();
    const auto t = Tri(100, 100, 1);
    // Two triangles are claimed but t holds three vertices, so the refusal has to come before the
    // vertices are read.
    EXPECT_FALSE(m_pZ->AddPrimitive(nullptr, 0, nullptr, t.data(), D3DPT_TRIANGLELIST, 2, 6, nullptr, 0, -1));
}

TEST_F(ZSortTest, KeysFromMeanRhw)
{
    g_ZSortHooks.pfnGetScreenMatrix = WFromZ;
    // rhw = 1 / w; w from the z of the points.
    const struct {
        float w;
        DWORD depth;
    } kCases[] = {
        {10.0f, DWORD(29940) + 4096},
        {1000.0f, DWORD(299) + 4096},
        {4.0f, 61439 + 4096}, // mean rhw above 0.2052: nearest
    };
    for (const auto& k : kCases) {
        std::array<SZSortSource, 3> t = Tri(100, 100, 1);
        for (auto& v : t) {
            // Scaling x and y by w cancels the divide, so the triangle stays at the same screen
            // place at every depth.
            v.pos.x *= k.w;
            v.pos.y *= k.w;
            v.pos.z = k.w;
        }
        const DWORD n = m_pZ->GetCount();
        ASSERT_TRUE(Add(t));
        ASSERT_EQ(m_pZ->GetCount(), n + 1) << k.w;
        // The high 16 bits grow with rhw, so ascending keys run far to near. For w = 10 the rhw of
        // 0.1 gives 29940, plus the 4096 offset. The nearest value, 61439 + 4096 = 65535, just
        // fills the field.
        EXPECT_EQ(m_pZ->GetKeys()[n] >> 16, k.depth) << k.w;
        // The low 16 bits are the slot, which equals the count before the add.
        EXPECT_EQ(m_pZ->GetKeys()[n] & 0xFFFF, n);
    }
}

TEST_F(ZSortTest, ColoursAndFog)
{
    g_ZSortHooks.pfnGetScreenMatrix = WFromZ;
    g_ZSortHooks.pfnGetSceneColor = [](float* c) {
        c[0] = 0.5f;
        c[1] = 1;
        c[2] = 2;
        c[3] = 0.5f;
    };
    g_ZSortHooks.pfnGetFogRange = [](float* s, float* e) {
        *s = 20;
        *e = 120;
        return true;
    };
    std::array<SZSortSource, 3> t = Tri(100, 100, 1);
    const float kDepth[3] = {70, 10, 200};
    for (int i = 0; i < 3; ++i) {
        // All three corners land on screen point (100, 100) and differ only in depth.
        t[i].pos = D3DXVECTOR3(100 * kDepth[i], 100 * kDepth[i], kDepth[i]);
    }
    ASSERT_TRUE(Add(t));
    const SZSortVertex* v = m_pZ->GetLockedVertices();
    // The fog depth is z / rhw: half the point's depth here.
    const float d0 = v[0].z / v[0].rhw;
    // Vertex 0 has depth 70, so d0 is 35 and the factor is (120 - 35) / 100 = 0.85, stored as 216
    // in the specular alpha.
    const float f0 = d0 <= 20 ? 1 : d0 < 120 ? (120 - d0) / 100 : 0;
    EXPECT_EQ(v[0].dwSpecular >> 24, DWORD(f0 * 255));
    EXPECT_EQ(v[0].dwSpecular & 0xFFFFFF, 0x7FFFFFu); // r x 0.5, g x 1, b x 2 capped
    EXPECT_EQ(v[0].dwDiffuse, 0x40202020u); // a 0x80 x 0.5, r 0x40 x 0.5, g, b 0x10 x 2
    EXPECT_FLOAT_EQ(v[2].u0, 2.0f);
}

TEST_F(ZSortTest, FogFactorAtMidDepth)
{
    // Screen matrix that keeps z = depth and w = 1, so d = z / rhw = depth.
    g_ZSortHooks.pfnGetFogRange = [](float* s, float* e) {
        *s = 20;
        *e = 120;
        return true;
    };
    std::array<SZSortSource, 3> t = Tri(100, 100, 1, 70.0f);
    ASSERT_TRUE(Add(t));
    // (120 - 70) / 100 = 0.5, and 127.5 is truncated to 127.
    EXPECT_EQ(m_pZ->GetLockedVertices()[0].dwSpecular >> 24, 127u);
}

TEST_F(ZSortTest, FlushDrawsFarToNearInBatches)
{
    g_ZSortHooks.pfnGetScreenMatrix = WFromZ;
    auto at = [](float w) {
        std::array<SZSortSource, 3> t = Tri(100, 100, 1);
        for (auto& v : t) {
            v.pos.x *= w;
            v.pos.y *= w;
            v.pos.z = w;
        }
        return t;
    };
    // Arbitrary distinct addresses, compared here only as pointers.
    auto* texA = reinterpret_cast<IDirect3DTexture8*>(0x1000);
    auto* texB = reinterpret_cast<IDirect3DTexture8*>(0x2000);
    ASSERT_TRUE(Add(at(10), texA, 2));  // slot 0, near
    ASSERT_TRUE(Add(at(100), texA, 2)); // slot 1, far
    ASSERT_TRUE(Add(at(50), texB, 2));  // slot 2, between
    ASSERT_TRUE(Add(at(60), texA, 2));  // slot 3
    m_pZ->UnlockVertices();
    m_pZ->Flush();
    // far(1) A, then 60(3) A -> one batch; 50(2) B; 10(0) A
    ASSERT_EQ(m_pDevice->m_Batches.size(), 3u);
    // Slot n owns vertices 3n to 3n + 2, so slots 1 and 3 give 3 to 5 and 9 to 11. Slot 0 shares
    // their texture but cannot join them, because the texB triangle must be drawn in between.
    EXPECT_EQ(m_pDevice->m_Batches[0], (std::vector<WORD>{3, 4, 5, 9, 10, 11}));
    EXPECT_EQ(m_pDevice->m_Batches[1], (std::vector<WORD>{6, 7, 8}));
    EXPECT_EQ(m_pDevice->m_Batches[2], (std::vector<WORD>{0, 1, 2}));
    EXPECT_EQ(m_pDevice->m_BatchTextures, (std::vector<IDirect3DTexture8*>{texA, texB, texA}));
    // One lock of the index buffer for the whole flush.
    EXPECT_EQ(m_pDevice->m_nIndexLocksAtDraw, (std::map<int, int>{{1, 3}}));
    // The blend mode is set once per batch, not once per triangle.
    EXPECT_EQ(g_BlendFlags.size(), 3u);
    EXPECT_EQ(m_pZ->GetCount(), 0u);
    m_pDevice->ClearCalls();
    // A flush of an empty queue must issue no draw.
    m_pZ->Flush();
    EXPECT_EQ(m_pDevice->Count("DrawIndexedPrimitive"), 0);
}

TEST_F(ZSortTest, FailedIndexLockKeepsTheQueue)
{
    ASSERT_TRUE(Add(Tri(100, 100, 1)));
    m_pZ->UnlockVertices();
    m_pDevice->m_pIB->m_bFailLock = true;
    m_pZ->Flush();
    // The triangle stays queued when its indices cannot be written, rather than being lost.
    EXPECT_EQ(m_pZ->GetCount(), 1u);
    EXPECT_TRUE(m_pDevice->m_Batches.empty());
}

TEST(ZSortKeys, RadixOrderMatchesStdSort)
{
    std::vector<DWORD> keys(8191), scratch(8191);
    DWORD seed = 12345;
    for (DWORD i = 0; i < keys.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Depth goes in the high half and the slot in the low half; slots stay below 8191, so they
        // never spill into the depth. The fixed seed gives the same keys on every run.
        keys[i] = ((seed >> 8) % 65536u) << 16 | i;
    }
    keys[5] = (keys[9] & 0xFFFF0000u) | 5; // equal depths keep slot order
    std::vector<DWORD> expected = keys;
    // The slot bits make every key unique, so there is one correct order and std::sort need not be
    // stable.
    std::sort(expected.begin(), expected.end());
    // The scratch array is as long as the keys, and the sorted result must end up in keys itself.
    SortZKeys(keys.data(), static_cast<DWORD>(keys.size()), scratch.data());
    EXPECT_EQ(keys, expected);
}

} // namespace
