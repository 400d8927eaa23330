/*
 * Checks the loaders that turn archive entries into Direct3D textures, running them against a fake
 * device and a fake image decoder. Entries hold generated 16-bit pixels whose value depends on
 * column, row and seed, so an expected texel can be worked out from its source coordinates and a
 * wrong stride or offset shows up. A test adds its entries, mounts the archives, and then calls
 * the loaders with ids or names. The loaders draw on global buffers, tables and textures that the
 * fixture sets up beforehand and detaches afterwards.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/work_memory.h"
#include "d3dx8tex.h"
#include "device_fixture.h"
#include "render/device_resources.h"
#include "render/picture_loader.h"
#include "testkit/log_capture.h"
#include "testkit/fake_screen_device.h"

namespace {

// Rows are stored top down without padding, two bytes a pixel. The value is x * 7 + y * 13 + seed
// cut to 16 bits, so (2, 1) with seed 5 gives 14 + 13 + 5 = 32. The values are not unique, since
// (13, 0) and (0, 7) both give 91.
std::vector<uint8_t> Picture(int w, int h, int seed = 0)
{
    std::vector<uint8_t> v(static_cast<size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const WORD p = static_cast<WORD>(x * 7 + y * 13 + seed);
            std::memcpy(&v[(static_cast<size_t>(y) * w + x) * 2], &p, 2);
        }
    return v;
}
// Must use the same formula as Picture; the coordinates are those of the source picture, not of
// the texture it lands in.
WORD PicturePixel(int x, int y, int seed = 0) { return static_cast<WORD>(x * 7 + y * 13 + seed); }

// Creates a 4 x 4 texture whose first texel is the entry's first 16-bit
// word; entries starting with "BAD" fail as undecodable.
HRESULT FakeFromMemory(IDirect3DDevice8* pDevice, LPCVOID pData, UINT nSize, UINT, UINT, UINT, DWORD, D3DFORMAT,
                       D3DPOOL pool, DWORD, DWORD, D3DCOLOR, IDirect3DTexture8** pp)
{
    // The size test comes first so that memcmp cannot read past a shorter entry.
    if (nSize >= 3 && std::memcmp(pData, "BAD", 3) == 0)
        return D3DXERR_INVALIDDATA;
    // The requested size and format are ignored, but the pool is passed on. The cast below relies
    // on pDevice being the fake device, and the fill reads two bytes, so a decodable entry needs
    // at least that many.
    HRESULT hr = pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, pool, pp);
    if (SUCCEEDED(hr))
        static_cast<testkit::FakeTexture*>(*pp)->Level(0)->Fill(*static_cast<const WORD*>(pData));
    return hr;
}

// Owns the memory that the global loader state points into. The buffers are members so that they
// stay valid for the whole test, and TearDown takes back the pointers to the load buffer, the face
// table and g_pBuffWork before they are destroyed.
class PictureLoaders : public DeviceTest {
protected:
    std::unique_ptr<testkit::FakeDevice> dev;
    std::vector<BYTE> buffWork = std::vector<BYTE>(WORK_BUFF_SIZE);
    std::vector<BYTE> textureWork = std::vector<BYTE>(WORK_TEXTURE_FILE_SIZE);
    std::vector<BYTE> faceWork = std::vector<BYTE>(WORK_FACE_SIZE);
    // 2 MB is exactly one 1024 x 1024 picture at two bytes a pixel, the size of AREA.BIN.
    std::vector<BYTE> mapWork = std::vector<BYTE>(1024 * 1024 * 2);
    // Kept in the fixture rather than in the test body because SetFaceTable is handed a raw
    // pointer to it.
    std::vector<DWORD> faces;

    void SetUp() override
    {
        DeviceTest::SetUp();
        // The fake device has to be current before CreateWorkTextures, which makes its textures on
        // it.
        dev = testkit::MakeCurrentFakeDevice();
        g_D3DDeviceMngr.m_BackBufferDesc.Format = D3DFMT_X8R8G8B8;
        ASSERT_TRUE(CreateWorkTextures());
        g_pBuffWork = buffWork.data();
        SetTextureLoadBuffer(textureWork.data(), static_cast<DWORD>(textureWork.size()));
        SetTextureLoaders(nullptr, FakeFromMemory);
        InitFaceCache(faceWork.data());
        g_MapPictureCache.Init(static_cast<DWORD>(mapWork.size()), 1, mapWork.data());
    }
    void TearDown() override
    {
        // Textures go first and the device last, so that nothing is released after the device that
        // made it is gone.
        ReleaseWorkTextures();
        SetTextureLoaders(nullptr, nullptr);
        SetTextureLoadBuffer(nullptr, 0);
        SetFaceTable(nullptr, 0);
        g_pBuffWork = nullptr;
        DeviceTest::TearDown();
        dev.reset();
    }
    // The downcast holds because the textures in these tests come from the fake device.
    static testkit::FakeSurface* Work(int i)
    {
        return static_cast<testkit::FakeTexture*>(g_WorkTextures[i])->Level(0);
    }
};

TEST_F(PictureLoaders, BackgroundVisualAndAreaMapPictures)
{
    const int back = archives.Add(0x24, "BACK.BIN", Picture(768, 512));
    const int shortBack = archives.Add(0x24, "SHORT.BIN", Picture(768, 100));
    const int visual = archives.Add(0x24, "VIS.BIN", Picture(768, 512, 5));
    const int split = archives.Add(0x24, "SPLIT.BIN", Picture(1024, 768, 9));
    const int area = archives.Add(0x25, "AREA.BIN", Picture(1024, 1024, 3));
    MountArchives();

    ASSERT_TRUE(LoadBack(MakeEntryId(0x24, back)));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The 768 x 512 background is cut into six 256 x 256 tiles, three across and two down.
        // Tile 4 starts at (256, 256), so its first texel is 256 * 7 + 256 * 13 = 5120.
        const int ox = (i % 3) * 256, oy = (i / 3) * 256;
        EXPECT_EQ(Work(WORK_TEXTURE_BACK_FIRST + i)->Pixel(0, 0), PicturePixel(ox, oy));
        EXPECT_EQ(Work(WORK_TEXTURE_BACK_FIRST + i)->Pixel(255, 17), PicturePixel(ox + 255, oy + 17));
    }

    ASSERT_TRUE(LoadVisual(MakeEntryId(0x24, visual)));
    EXPECT_EQ(Work(WORK_TEXTURE_VISUAL)->Pixel(639, 479), PicturePixel(639, 479, 5));
    // Has to be checked before the larger rectangle is loaded below, which covers this texel too.
    // The source holds 640 * 7 + 5 = 4485 here, so zero shows that it was not copied.
    EXPECT_EQ(Work(WORK_TEXTURE_VISUAL)->Pixel(640, 0), 0u);  // outside the default rectangle
    const RECT whole = {0, 0, 768, 512};
    ASSERT_TRUE(LoadVisual(MakeEntryId(0x24, visual), &whole));
    EXPECT_EQ(Work(WORK_TEXTURE_VISUAL)->Pixel(767, 511), PicturePixel(767, 511, 5));

    ASSERT_TRUE(LoadVisualSplit(MakeEntryId(0x24, split)));
    EXPECT_EQ(Work(WORK_TEXTURE_VISUAL)->Pixel(1023, 511), PicturePixel(1023, 511, 9));
    // The first 512 rows go to one texture and the remaining 256 to the other, so row 255 here is
    // source row 512 + 255 = 767.
    EXPECT_EQ(Work(WORK_TEXTURE_VISUAL2)->Pixel(3, 255), PicturePixel(3, 767, 9));

    ASSERT_TRUE(LoadAreaMapPicture(MakeEntryId(0x25, area)));
    EXPECT_EQ(Work(WORK_TEXTURE_AREA_MAP)->Pixel(10, 10), PicturePixel(10, 10, 3));
    // The lower half starts at source row 512, which makes its row 10 source row 522.
    EXPECT_EQ(Work(WORK_TEXTURE_AREA_MAP2)->Pixel(10, 10), PicturePixel(10, 522, 3));

    // Short, missing or too-large requests fail without touching the textures.
    CLogCapture log;
    const DWORD before = Work(WORK_TEXTURE_BACK_FIRST)->Pixel(0, 0);
    EXPECT_FALSE(LoadBack(MakeEntryId(0x24, shortBack)));
    EXPECT_FALSE(LoadBack(MakeEntryId(0x24, 99)));
    EXPECT_EQ(Work(WORK_TEXTURE_BACK_FIRST)->Pixel(0, 0), before);
    // 600 rows of 768 pixels need 921600 bytes, while the entry has 768 * 512 * 2 = 786432.
    const RECT tooTall = {0, 0, 768, 600};
    EXPECT_FALSE(LoadVisual(MakeEntryId(0x24, visual), &tooTall));
    // The entry is long enough for this one, 1100 * 100 * 2 = 220000 bytes, so the refusal has to
    // come from the width.
    const RECT tooWide = {0, 0, 1100, 100};
    EXPECT_FALSE(LoadVisual(MakeEntryId(0x24, visual), &tooWide));
    // A split picture needs 1024 * 768 * 2 bytes, twice what this entry holds.
    EXPECT_FALSE(LoadVisualSplit(MakeEntryId(0x24, visual)));
    EXPECT_FALSE(LoadAreaMapPicture(MakeEntryId(0x25, 42)));
    const auto e = log.Entries();
    EXPECT_NE(std::find(e.begin(), e.end(), "LoadBack Err\n"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "LoadVisual Err\n"), e.end());
}

TEST_F(PictureLoaders, FaceIntoEachQuarter)
{
    const int face = archives.Add(0x22, "FACE1.BIN", Picture(128, 128, 77));
    MountArchives();
    // Face numbers index this table; 0xFFFF marks a number without a picture.
    faces = {0xFFFF, MakeEntryId(0x22, face)};
    SetFaceTable(faces.data(), static_cast<DWORD>(faces.size()));
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(g_TextureCache.CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex), S_OK);
    auto* s = static_cast<testkit::FakeTexture*>(tex)->Level(0);
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        ASSERT_TRUE(DrawFaceToTexture(1, tex, q));
        // Bit 0 of the quarter picks the column and bit 1 the row, so quarter 2 starts at (0,
        // 128).
        const UINT ox = (q & 1) * 128, oy = (q >> 1) * 128;
        EXPECT_EQ(s->Pixel(ox, oy), PicturePixel(0, 0, 77));
        EXPECT_EQ(s->Pixel(ox + 127, oy + 127), PicturePixel(127, 127, 77));
    }
    EXPECT_FALSE(DrawFaceToTexture(1, tex, 4));
    EXPECT_FALSE(DrawFaceToTexture(0, tex, 0));  // no entry
    EXPECT_FALSE(DrawFaceToTexture(9, tex, 0));  // past the table
    FreeTexture(&tex);
}

TEST_F(PictureLoaders, ArchiveTexturesByNameRawImagesAndEntries)
{
    archives.Add(0x30, "PIC._DS", {0x34, 0x12, 1, 2});
    archives.Add(0x30, "BROKEN._DS", {'B', 'A', 'D', 0});
    archives.Add(0x30, "SMALL.G32", Picture(16, 8, 1));
    archives.Add(0x30, "WIDE.G32", Picture(300, 200, 2));
    archives.Add(0x30, "SHORT.G32", Picture(16, 4, 1));
    const int raw = archives.Add(0x31, "RAW.BIN", Picture(32, 32, 4));
    MountArchives();

    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    ASSERT_EQ(g_TextureCache.LoadTextureLB(1, "pic._ds", &a, 0x30, 0xFFFF0000), S_OK);
    ASSERT_NE(a, nullptr);
    // Neither the case of the name nor the missing archive number may lead to a second texture.
    EXPECT_EQ(g_TextureCache.LoadTextureLB(1, "PIC._DS", &b, -1, 0), S_OK);
    EXPECT_EQ(a, b);
    IDirect3DTexture8* grey = nullptr;
    // The prefix asks for a grey copy of pic._ds; no entry of that name exists, and the copy must
    // not share the coloured texture.
    ASSERT_EQ(g_TextureCache.LoadTextureLB(1, "mono_pic._ds", &grey, 0x30, 0), S_OK);
    EXPECT_NE(grey, a);
    // 0x1234 -> mean of 2, 3, 4 = 3 in every colour channel, alpha kept.
    EXPECT_EQ(static_cast<testkit::FakeTexture*>(grey)->Level(0)->Pixel(0, 0), 0x1333u);

    IDirect3DTexture8* p = nullptr;
    EXPECT_EQ(g_TextureCache.LoadTextureLB(1, "none._ds", &p, 0x30, 0), E_FAIL);
    EXPECT_TRUE(FAILED(g_TextureCache.LoadTextureLB(1, "broken._ds", &p, 0x30, 0)));
    EXPECT_EQ(p, nullptr);

    ASSERT_EQ(LoadTextureLB_G32("SMALL.G32", &p, 0x30, D3DFMT_A1R5G5B5, 16, 8), S_OK);
    D3DSURFACE_DESC d;
    p->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 16u);
    EXPECT_EQ(d.Height, 8u);
    EXPECT_EQ(d.Format, D3DFMT_A1R5G5B5);
    EXPECT_EQ(static_cast<testkit::FakeTexture*>(p)->Level(0)->Pixel(15, 7), PicturePixel(15, 7, 1));
    ASSERT_EQ(LoadTextureLB_G32("WIDE.G32", &p, 0x30, D3DFMT_A4R4G4B4, 300, 200), S_OK);
    p->GetLevelDesc(0, &d);
    // 300 x 200 ends up in a 512 x 512 texture, although 256 rows would do, while 16 x 8 above
    // keeps its own size. The picture stays unscaled at the top left.
    EXPECT_EQ(d.Width, 512u);
    EXPECT_EQ(d.Height, 512u);
    EXPECT_EQ(static_cast<testkit::FakeTexture*>(p)->Level(0)->Pixel(299, 199), PicturePixel(299, 199, 2));
    // The entry has 16 * 4 * 2 = 128 bytes where 256 are asked for.
    EXPECT_EQ(LoadTextureLB_G32("SHORT.G32", &p, 0x30, D3DFMT_A4R4G4B4, 16, 8), E_FAIL);
    g_TextureCache.Flush();
    EXPECT_EQ(g_TextureCache.GetTextureCount(), 0);
    EXPECT_EQ(p, nullptr);

    // Flush left the cache empty, so the work textures are made again before the next loads.
    ASSERT_TRUE(CreateWorkTextures());
    IDirect3DTexture8* t = nullptr;
    // A null pointer asks for a new texture, whose slot is then marked as fixed.
    ASSERT_TRUE(FillTextureFromArchive(&t, MakeEntryId(0x31, raw), 32, 32));
    ASSERT_NE(t, nullptr);
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(static_cast<testkit::FakeTexture*>(t)->Level(0)->Pixel(31, 31), PicturePixel(31, 31, 4));
    EXPECT_EQ(g_TextureCache.GetSlot(g_TextureCache.FindSlotOf(t)).m_dwFlags, TEXTURE_SLOT_FIXED);
    // An existing texture too small for the entry is refused.
    IDirect3DTexture8* small = nullptr;
    ASSERT_EQ(g_TextureCache.CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &small), S_OK);
    EXPECT_FALSE(FillTextureFromArchive(&small, MakeEntryId(0x31, raw), 32, 32));
    EXPECT_FALSE(FillTextureFromArchive(&t, MakeEntryId(0x31, raw), 64, 64));  // entry too short
    EXPECT_FALSE(FillTextureFromArchive(&t, MakeEntryId(0x31, 7), 32, 32));
}

}  // namespace
