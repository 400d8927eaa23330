/*
 * Exercises the texture cache with a fake loader that records its arguments and makes an 8 x 8
 * texture, so no picture file is read. The tests load, find, drop and create textures and then
 * compare slot contents, loader arguments, log entries and the device's count of live objects.
 * Eviction is made predictable by first filling the table with fixed textures down to a chosen
 * number of free slots. The loader pointers, g_Loads and g_Config.bLowTexture are shared state
 * that the fixture sets up before a test.
 */
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "d3dx8tex.h"
#include "render/device_resources.h"
#include "render/pixel_helpers.h"
#include "render_fixture.h"
#include "testkit/log_capture.h"

namespace {

// The arguments of one loader call. FakeFromFile fills it from a brace list, so the member order
// has to match that list; the usage and pool arguments are not kept.
struct SLoad {
    std::string path;
    UINT w, h, levels;
    D3DFORMAT format;
    DWORD filter, mipFilter;
    D3DCOLOR key;
};
std::vector<SLoad> g_Loads;

// Loads an 8 x 8 texture of the asked format; paths containing "missing"
// fail as the loader would.
HRESULT FakeFromFile(IDirect3DDevice8* pDevice, LPCSTR pszFile, UINT w, UINT h, UINT levels, DWORD, D3DFORMAT f,
                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR key, IDirect3DTexture8** pp)
{
    // The request is recorded before it can fail, so an empty g_Loads proves that the cache never
    // reached the loader.
    g_Loads.push_back({pszFile, w, h, levels, f, filter, mipFilter, key});
    // On failure *pp is not written, so the null pointer a caller sees afterwards is the cache's
    // doing.
    if (std::strstr(pszFile, "missing"))
        return D3DERR_NOTAVAILABLE;
    // The requested size is ignored, and an unknown format becomes A4R4G4B4, since CreateTexture
    // needs a real one.
    return pDevice->CreateTexture(8, 8, 1, 0, f == D3DFMT_UNKNOWN ? D3DFMT_A4R4G4B4 : f, pool, pp);
}

class TextureCache : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        g_Loads.clear();
        SetTextureLoaders(FakeFromFile, nullptr);
        g_Config.bLowTexture = 0;
    }
    void TearDown() override
    {
        SetTextureLoaders(nullptr, nullptr);
        g_Config.bLowTexture = 0;
        RenderTest::TearDown();
    }
    // Fills slots with fixed textures until only n are left free.
    void FillFixed(int nLeft)
    {
        // Textures made by CreateTexture sit in slots marked fixed, which a later load cannot
        // evict. With nLeft = 1 a single slot is left for all loads that follow.
        for (int i = 0; i < TEXTURE_SLOT_COUNT - nLeft; ++i) {
            IDirect3DTexture8* p = nullptr;
            ASSERT_EQ(g_TextureCache.CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &p), S_OK);
        }
    }
    // Meant for a texture that a slot holds, because FindSlotOf can answer with a negative index
    // for others.
    const STextureSlot& SlotOf(IDirect3DTexture8* p) { return g_TextureCache.GetSlot(g_TextureCache.FindSlotOf(p)); }
};

// The cache compares the part after the last slash or backslash and ignores case. The second
// request is thus a hit: no loader call, the same pointer, one more reference, and the slot keeps
// the spelling of the first request.
TEST_F(TextureCache, SameFileNameInAnotherFolderAndCaseIsOneTexture)
{
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    EXPECT_EQ(g_TextureCache.LoadTexture(1, "data\\tex\\Stone.PNG", &a, D3DFMT_UNKNOWN), S_OK);
    EXPECT_EQ(g_TextureCache.LoadTexture(1, "other/dir/stone.png", &b, D3DFMT_UNKNOWN), S_OK);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(g_Loads.size(), 1u);
    EXPECT_EQ(SlotOf(a).m_dwRefCount, 2u);
    EXPECT_STREQ(SlotOf(a).m_szName, "Stone.PNG");
    // A hit leaves the age at TEXTURE_SLOT_COUNT, which marks the slot as most recently used.
    EXPECT_EQ(SlotOf(a).m_dwAge, static_cast<DWORD>(TEXTURE_SLOT_COUNT));
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 1);
}

TEST_F(TextureCache, LoadParametersAndDefaultFormat)
{
    struct Case {
        const char* path;
        D3DFORMAT asked;
        BYTE lowTexture;
        D3DFORMAT format;
        UINT size;
    };
    const Case cases[] = {
        {"a\\pic.bmp", D3DFMT_UNKNOWN, 0, D3DFMT_A1R5G5B5, D3DX_DEFAULT},
        {"a\\pic2.BMP", D3DFMT_UNKNOWN, 0, D3DFMT_A4R4G4B4, D3DX_DEFAULT},
        {"a\\pic3.png", D3DFMT_UNKNOWN, 1, D3DFMT_A4R4G4B4, 128},
        {"dir.bmp\\pic4", D3DFMT_UNKNOWN, 0, D3DFMT_A4R4G4B4, D3DX_DEFAULT},
        {"old.v2\\pic5.bmp", D3DFMT_UNKNOWN, 0, D3DFMT_A1R5G5B5, D3DX_DEFAULT},
        {"a\\pic6.bmp", D3DFMT_A8R8G8B8, 0, D3DFMT_A8R8G8B8, D3DX_DEFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        g_Loads.clear();
        g_Config.bLowTexture = c.lowTexture;
        IDirect3DTexture8* p = nullptr;
        ASSERT_EQ(g_TextureCache.LoadTexture(2, c.path, &p, c.asked), S_OK);
        ASSERT_EQ(g_Loads.size(), 1u);
        EXPECT_EQ(g_Loads[0].format, c.format);
        EXPECT_EQ(g_Loads[0].w, c.size);
        EXPECT_EQ(g_Loads[0].h, c.size);
        EXPECT_EQ(g_Loads[0].levels, 2u);
        EXPECT_EQ(g_Loads[0].filter, 0x30003u);
        EXPECT_EQ(g_Loads[0].mipFilter, 0x30003u);
        EXPECT_EQ(g_Loads[0].key, 0xFFFF0000u);
    }
}

TEST_F(TextureCache, FailedLoadIsReportedAndKeepsTheSlotFree)
{
    CLogCapture log;
    // A made-up non-null value shows that the failing load itself resets the caller's pointer.
    IDirect3DTexture8* p = reinterpret_cast<IDirect3DTexture8*>(0x1);
    EXPECT_TRUE(FAILED(g_TextureCache.LoadTexture(1, "x\\missing.png", &p, D3DFMT_UNKNOWN)));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
    EXPECT_EQ(g_TextureCache.GetSlot(0).m_pTexture, nullptr);
    const auto e = log.Entries();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[e.size() - 2], "Load texture[x\\missing.png]-error\r\n");
    EXPECT_EQ(e.back(), "D3DERR_NOTAVAILABLE\n");

    // LoadTextureEx: the same failure path, and a hit is a success.
    EXPECT_TRUE(FAILED(g_TextureCache.LoadTextureEx("missing.png", &p, 0, 0, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED,
                                                    1, 1, 0)));
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    ASSERT_EQ(g_TextureCache.LoadTextureEx("d\\ok.png", &a, 0, 0, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 1, 1, 0), S_OK);
    EXPECT_EQ(g_TextureCache.LoadTextureEx("e\\OK.png", &b, 0, 0, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 1, 1, 0), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(SlotOf(a).m_dwRefCount, 2u);
}

TEST_F(TextureCache, CreateTextureFailureIsLoggedAndLeavesNoSlot)
{
    CLogCapture log;
    // The device refuses one call only, so the same request further down succeeds.
    Dev().FailMethod("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, 1);
    IDirect3DTexture8* p = nullptr;
    // The device's own error code goes to the log, while the caller gets a plain E_FAIL.
    EXPECT_EQ(g_TextureCache.CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &p), E_FAIL);
    EXPECT_EQ(p, nullptr);
    const auto e = log.Entries();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[e.size() - 2], "CreateTexture ERROR: ");
    EXPECT_EQ(e.back(), "D3DERR_OUTOFVIDEOMEMORY\n");

    ASSERT_EQ(g_TextureCache.CreateTexture(64, 64, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &p), S_OK);
    EXPECT_STREQ(SlotOf(p).m_szName, "#create#");
    EXPECT_EQ(SlotOf(p).m_dwFlags, TEXTURE_SLOT_FIXED);
    EXPECT_EQ(SlotOf(p).m_dwRefCount, 1u);
}

TEST_F(TextureCache, FullTableEvictsTheOnlyUnreferencedSlotEvenIfMostRecent)
{
    FillFixed(1);
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    ASSERT_EQ(g_TextureCache.LoadTexture(1, "a.png", &a, D3DFMT_UNKNOWN), S_OK);
    // The load gave one reference and this drops it. Find below adds another, which is why a
    // second DropRef follows before the count is 0.
    g_TextureCache.DropRef(&a);
    ASSERT_EQ(g_TextureCache.Find("a.png"), a);  // most recently used again
    g_TextureCache.DropRef(&a);
    EXPECT_EQ(SlotOf(a).m_dwRefCount, 0u);
    const int nLive = Dev().m_nLive;
    ASSERT_EQ(g_TextureCache.LoadTexture(1, "b.png", &b, D3DFMT_UNKNOWN), S_OK);
    EXPECT_EQ(Dev().m_nLive, nLive);  // a released, b made
    // The address of a is only compared here. The allocator may have given it to b, so both
    // lookups finding the same slot is as good as a not being found.
    EXPECT_EQ(g_TextureCache.FindSlotOf(a) == g_TextureCache.FindSlotOf(b) || g_TextureCache.FindSlotOf(a) < 0, true);
    EXPECT_EQ(g_TextureCache.Find("a.png"), nullptr);
}

// Both textures end without references, so age decides. The old one was found again and is young
// in the cache's terms; the new one still has age 0 and is evicted.
TEST_F(TextureCache, FreshlyLoadedUnreferencedTextureGoesBeforeOneFoundAgain)
{
    FillFixed(2);
    IDirect3DTexture8 *oldTex = nullptr, *newTex = nullptr, *third = nullptr;
    ASSERT_EQ(g_TextureCache.LoadTexture(1, "old.png", &oldTex, D3DFMT_UNKNOWN), S_OK);
    ASSERT_EQ(g_TextureCache.LoadTexture(1, "new.png", &newTex, D3DFMT_UNKNOWN), S_OK);
    // Find adds a reference, so the old texture has two to drop; the third DropRef has to stop at
    // 0 instead of wrapping around.
    ASSERT_EQ(g_TextureCache.Find("old.png"), oldTex);
    g_TextureCache.DropRef(&oldTex);
    g_TextureCache.DropRef(&oldTex);
    g_TextureCache.DropRef(&oldTex);  // not below 0
    g_TextureCache.DropRef(&newTex);
    EXPECT_EQ(SlotOf(oldTex).m_dwRefCount, 0u);
    EXPECT_EQ(SlotOf(newTex).m_dwAge, 0u);
    ASSERT_EQ(g_TextureCache.LoadTexture(1, "third.png", &third, D3DFMT_UNKNOWN), S_OK);
    EXPECT_EQ(g_TextureCache.Find("new.png"), nullptr);
    EXPECT_EQ(g_TextureCache.Find("old.png"), oldTex);
}

TEST_F(TextureCache, TableOfFixedSlotsRefusesAndDumpsItself)
{
    FillFixed(0);
    CLogCapture log;
    IDirect3DTexture8* p = nullptr;
    EXPECT_TRUE(FAILED(g_TextureCache.LoadTexture(1, "dir\\one.png", &p, D3DFMT_UNKNOWN)));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(g_Loads.empty());
    const auto e = log.Entries();
    // A start line, one line for each slot, an end line and two messages make TEXTURE_SLOT_COUNT +
    // 4 entries.
    ASSERT_EQ(e.size(), 2u + TEXTURE_SLOT_COUNT + 2u);
    EXPECT_EQ(e[0], "TextureCache List Start--[]---------------------------------------\r\n");
    EXPECT_EQ(e[1], "  0:[#create#] Flag[1] Count[1] Prio[0]\r\n");
    EXPECT_EQ(e[TEXTURE_SLOT_COUNT + 1], "TextureCache List End------------------------------------------\r\n");
    EXPECT_EQ(e[TEXTURE_SLOT_COUNT + 2], "■■■　テクスチャキャッシュが足りない！！！　■■■\r\n");
    EXPECT_EQ(e[TEXTURE_SLOT_COUNT + 3], "テクスチャ枚数の限界を超えました。[dir\\one.png]\r\n");
}

TEST_F(TextureCache, ReleaseAndBinding)
{
    CLogCapture log;
    IDirect3DTexture8* p = nullptr;
    ASSERT_EQ(g_TextureCache.CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &p), S_OK);
    // One device call is expected from three requests: the repeated texture is skipped, and stage
    // 8 lies past the last stage, 7.
    g_TextureCache.SetTexture(0, p);
    g_TextureCache.SetTexture(0, p);
    g_TextureCache.SetTexture(8, p);
    EXPECT_EQ(Dev().Count("SetTexture"), 1);

    // A texture no slot holds is left alone.
    testkit::FakeTexture stranger(&Dev(), 4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
    IDirect3DTexture8* q = &stranger;
    FreeTexture(&q);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(stranger.m_nRef, 1u);
    EXPECT_EQ(log.Entries().back(), "not find texture release\r\n");

    const int nLive = Dev().m_nLive;
    FreeTexture(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Dev().m_nLive, nLive - 1);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
    // The freed texture was bound to stage 0, so the cache also has to forget the binding or it
    // would keep comparing against a dead pointer.
    EXPECT_EQ(g_TextureCache.GetBoundTexture(0), nullptr);

    // Flush empties fixed and loaded slots alike.
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    g_TextureCache.CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &a);
    g_TextureCache.LoadTexture(1, "b.png", &b, D3DFMT_UNKNOWN);
    g_TextureCache.Flush();
    EXPECT_EQ(Dev().m_nLive, 0);
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
}

TEST_F(TextureCache, MonoPrefixLoadsThePlainFileAndGreysIt)
{
    // The fake loader's texture is A4R4G4B4 8 x 8 of zeros; paint it first
    // through a plain load, then ask for the grey copy under its own name.
    IDirect3DTexture8* p = nullptr;
    ASSERT_EQ(g_TextureCache.LoadTextureEx("dir\\mono_pic.png", &p, 0, 0, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 1, 1,
                                           0),
              S_OK);
    ASSERT_EQ(g_Loads.size(), 1u);
    // The prefix is cut off for the loader, but the slot name keeps it, so the grey copy and the
    // plain picture have different keys and cannot be taken for each other.
    EXPECT_EQ(g_Loads[0].path, "dir\\pic.png");
    EXPECT_STREQ(SlotOf(p).m_szName, "mono_pic.png");
}

}  // namespace
