// Texture binding of model materials: archive entries by the model's
// archive, loose files by folder, the grey variants, slots by material kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/work_memory.h"
#include "d3dx8tex.h"
#include "device_fixture.h"
#include "render/obj_file.h"
#include "render/surface_effect.h"
#include "testkit/model_writer.h"
#include "testkit/fake_screen_device.h"

namespace {

// Path of each file FakeFromFile was asked for, in order. Its size tells a real load from an
// answer out of the cache or an archive.
std::vector<std::string> g_FileLoads;

// Archive textures: a 4 x 4 texture whose texels are the entry's first word.
HRESULT FakeFromMemory(IDirect3DDevice8* pDevice, LPCVOID pData, UINT, UINT, UINT, UINT, DWORD, D3DFORMAT,
                       D3DPOOL pool, DWORD, DWORD, D3DCOLOR, IDirect3DTexture8** pp)
{
    HRESULT hr = pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, pool, pp);
    // The first two bytes are read as a little-endian word, so an entry {0x53, 0x05} fills the
    // texture with 0x0553. An entry needs at least two bytes. The cast holds only because the
    // device passed in is the fake one.
    if (SUCCEEDED(hr))
        static_cast<testkit::FakeTexture*>(*pp)->Level(0)->Fill(*static_cast<const WORD*>(pData));
    return hr;
}

// Records the path and makes an empty texture without opening the file, so the files written by
// the tests need no real image data.
HRESULT FakeFromFile(IDirect3DDevice8* pDevice, LPCSTR pszFile, UINT, UINT, UINT, DWORD, D3DFORMAT f, D3DPOOL pool,
                     DWORD, DWORD, D3DCOLOR, IDirect3DTexture8** pp)
{
    g_FileLoads.push_back(pszFile);
    return pDevice->CreateTexture(8, 8, 1, 0, f, pool, pp);
}

std::string WinPath(std::string s)
{
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// Fixture that swaps both texture loaders for the fakes and puts the archive, grey and path
// globals back to known values before and after a test. Models stay owned by the fixture, so tests
// can pass plain pointers around.
class ModelTexture : public DeviceTest {
protected:
    std::unique_ptr<testkit::FakeDevice> dev;
    // The loader is given this memory by pointer, so TearDown takes it away again before the
    // vector is destroyed.
    std::vector<BYTE> textureWork = std::vector<BYTE>(WORK_TEXTURE_FILE_SIZE);
    std::vector<std::unique_ptr<CObjFile>> models;

    void SetUp() override
    {
        DeviceTest::SetUp();
        dev = testkit::MakeCurrentFakeDevice();
        g_D3DDeviceMngr.m_BackBufferDesc.Format = D3DFMT_X8R8G8B8;
        SetTextureLoadBuffer(textureWork.data(), static_cast<DWORD>(textureWork.size()));
        SetTextureLoaders(FakeFromFile, FakeFromMemory);
        g_FileLoads.clear();
        g_bUseArchive = 1;
        g_bMonoTexture = false;
        g_SurfaceEffects = {};
        g_ModelHooks = {};
        SetTexturePath("");
    }
    void TearDown() override
    {
        // Models give back their texture references when destroyed, so they go first, while the
        // cache and the device still exist. The device itself is released last.
        models.clear();
        SetTextureLoaders(nullptr, nullptr);
        SetTextureLoadBuffer(nullptr, 0);
        g_bUseArchive = 1;
        g_bMonoTexture = false;
        SetTexturePath("");
        DeviceTest::TearDown();
        dev.reset();
    }
    // A model with one material of the kind and slot names; path below the
    // test folder.
    CObjFile* Load(const std::string& relPath, BYTE byKind, const std::vector<std::string>& names, int nArchive = -1)
    {
        // Starts from the one-material quad and overwrites its slot names. The names must not
        // outnumber the material's texture slots.
        testkit::ModelDesc d = testkit::MakeStaticQuadModel();
        d.frames[0].materials[0].kind = byKind;
        for (size_t i = 0; i < names.size(); ++i)
            d.frames[0].materials[0].texture[i] = names[i];
        const std::vector<uint8_t> image = testkit::WriteModel(d);
        auto p = std::make_unique<CObjFile>();
        const std::string path = WinPath(folder + "/" + relPath);
        // The archive number applies only while this scope lives, which covers Create. After that
        // the model has to rely on the number it stored.
        CModelArchiveScope scope(nArchive);
        EXPECT_TRUE(p->Create(dev.get(), image.data(), image.size(), path.c_str(), false));
        // The vector holds pointers, so its growth does not move a model. The returned pointer is
        // good until models is cleared or popped.
        models.push_back(std::move(p));
        return models.back().get();
    }
    // The model's root frame stands for the file itself, so the quad's material is found on its
    // first child.
    static SObjTexSlot& Slot(CObjFile* m, int i) { return m->m_Root.children[0]->materials[0]->slot[i]; }
    static WORD Texel(IDirect3DTexture8* p) { return WORD(static_cast<testkit::FakeTexture*>(p)->Level(0)->Pixel(0, 0)); }
    void WriteFile(const std::string& rel)
    {
        const std::filesystem::path p = folder + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
};

TEST_F(ModelTexture, ArchiveTexturesComeFromTheModelsArchive)
{
    // The same entry name sits in three archives with different words, so the texel tells which
    // archive answered.
    archives.Add(53, "WALL._DS", {0x53, 0x05});
    archives.Add(54, "WALL._DS", {0x54, 0x05});
    archives.Add(42, "WALL._DS", {0x42, 0x04});
    MountArchives();
    struct {
        int nArchive;
        // A model of archive 42 still binds from 53, as does one with no archive (-1), although 42
        // has an entry of that name. Only 54 is read from itself.
        WORD wTexel;
    } const kCases[] = {{42, 0x0553}, {-1, 0x0553}, {54, 0x0554}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.nArchive);
        // Without dropping the models and flushing, a texture cached under the same name by the
        // case before could answer and hide a wrong archive.
        models.clear();
        g_TextureCache.Flush();
        CObjFile* m = Load("m.x", 0, {"wall.bmp"}, c.nArchive);
        ASSERT_NE(Slot(m, 0).pTexture, nullptr);
        EXPECT_EQ(Texel(Slot(m, 0).pTexture), c.wTexel);
        EXPECT_EQ(m->m_nArchive, c.nArchive);
    }
    EXPECT_EQ(GetModelArchive(), -1) << "the scope gives the archive back";

    // After a device rebuild the archive-54 model binds from 54 again.
    CObjFile* m = models.back().get();
    // The last case used 54 and its scope has ended, so the rebind can get the number only from
    // the model. The flush makes it load afresh.
    m->ReleaseTextures();
    EXPECT_EQ(Slot(m, 0).pTexture, nullptr);
    g_TextureCache.Flush();
    m->RebindTextures();
    ASSERT_NE(Slot(m, 0).pTexture, nullptr);
    EXPECT_EQ(Texel(Slot(m, 0).pTexture), 0x0554);
    EXPECT_TRUE(g_FileLoads.empty());
}

TEST_F(ModelTexture, CachedTexturesAreSharedWithAReference)
{
    archives.Add(53, "WALL._DS", {0x53, 0x05});
    MountArchives();
    CObjFile* a = Load("a.x", 0, {"wall.bmp"});
    // Folder and letter case differ from the first name, yet both models must end up with the same
    // texture.
    CObjFile* b = Load("b.x", 0, {"sub\\WALL.BMP"});
    ASSERT_NE(Slot(a, 0).pTexture, nullptr);
    EXPECT_EQ(Slot(a, 0).pTexture, Slot(b, 0).pTexture);
    // A reference, not a copy, so the checks below see the count change as bindings come and go.
    const STextureSlot& s = g_TextureCache.GetSlot(g_TextureCache.FindSlotOf(Slot(a, 0).pTexture));
    EXPECT_EQ(s.m_dwRefCount, 2u);
    // Binding again gives the old reference back first.
    RebuildTexture(a, a->m_Root.children[0]->materials[0].get());
    EXPECT_EQ(s.m_dwRefCount, 2u);
    // Destroys the second model, whose reference goes with it: 2 becomes 1.
    models.pop_back();
    EXPECT_EQ(s.m_dwRefCount, 1u);
}

TEST_F(ModelTexture, SlotsByKindAndNamesThatBindNothing)
{
    for (const char* n : {"A._DS", "B._DS", "C._DS", "D._DS"})
        archives.Add(53, n, {0x11, 0x01});
    MountArchives();
    struct {
        BYTE byKind;
        bool bMetal;
        std::vector<std::string> names;
        // Expected binding per slot. Kind 5 binds its second slot, kind 7 only with the metal
        // switch on, and kinds 0 and 9 leave it empty. The name "a.bm" binds nothing even though
        // A._DS exists.
        std::vector<bool> bound;
    } const kCases[] = {
        {0, false, {"a.bmp", "b.bmp"}, {true, false}},
        {5, false, {"a.bmp", "b.bmp"}, {true, true}},
        {7, false, {"a.bmp", "b.bmp"}, {true, false}},
        {7, true, {"a.bmp", "b.bmp"}, {true, true}},
        {9, false, {"a.bmp", "b.bmp"}, {true, false}},
        {0, false, {"screen.bmp"}, {false}},
        {0, false, {"NULL.BMP"}, {false}},
        {0, false, {"a.bm"}, {false}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << int(c.byKind) << " " << c.names[0]);
        // Set before Load, because the slots are bound during Create.
        g_SurfaceEffects.m_bMetal = c.bMetal;
        CObjFile* m = Load("m.x", c.byKind, c.names);
        for (size_t i = 0; i < c.bound.size(); ++i)
            EXPECT_EQ(Slot(m, int(i)).pTexture != nullptr, c.bound[i]) << i;
        models.clear();
    }
}

TEST_F(ModelTexture, LooseFilesNextToTheModelThenInTheTextureFolder)
{
    // The material asks for wall.bmp but the file is a .png, so the search has to try other
    // extensions.
    WriteFile("maps/map26/wall.png");
    WriteFile("tex/deep/er/stone.bmp");
    SetTexturePath(WinPath(folder + "/tex/").c_str());
    MountArchives();
    // A map26 model binds loose files even with archives on.
    CObjFile* m = Load("maps/map26/m.x", 0, {"wall.bmp"});
    ASSERT_NE(Slot(m, 0).pTexture, nullptr);
    EXPECT_STREQ(Slot(m, 0).szName, "wall.png") << "the found file names the slot";
    ASSERT_EQ(g_FileLoads.size(), 1u);
    // The recorded path proves the file came from the model's own folder.
    EXPECT_NE(g_FileLoads[0].find("map26"), std::string::npos);
    // The texture folder is searched with its sub-folders.
    CObjFile* s = Load("maps/map26/s.x", 0, {"stone.tga"});
    ASSERT_NE(Slot(s, 0).pTexture, nullptr);
    EXPECT_STREQ(Slot(s, 0).szName, "stone.bmp");
    // Found already: the cache answers without a load.
    Load("maps/map26/t.x", 0, {"wall.bmp"});
    // Still two, one load for wall and one for stone.
    EXPECT_EQ(g_FileLoads.size(), 2u);
    // Nowhere: the slot stays empty.
    CObjFile* n = Load("maps/map26/n.x", 0, {"nothing.bmp"});
    EXPECT_EQ(Slot(n, 0).pTexture, nullptr);
    // A failed search leaves the name from the model in place.
    EXPECT_STREQ(Slot(n, 0).szName, "nothing.bmp");
}

TEST_F(ModelTexture, MonochromeSwitchBindsGreyVariants)
{
    // The word is 0x1234: alpha 1, red 2, green 3, blue 4. Grey is (2 + 3 + 4) / 3 = 3 in each
    // colour with alpha kept, which gives 0x1333.
    archives.Add(53, "WALL._DS", {0x34, 0x12});
    MountArchives();
    CObjFile* colour = Load("m.x", 0, {"wall.bmp"});
    g_bMonoTexture = true;
    CObjFile* grey = Load("g.x", 0, {"wall.bmp"});
    g_bMonoTexture = false;
    ASSERT_NE(Slot(grey, 0).pTexture, nullptr);
    // Both models are alive, so the grey texture must be a separate one and not the cached colour
    // texture altered in place.
    EXPECT_NE(Slot(grey, 0).pTexture, Slot(colour, 0).pTexture);
    EXPECT_EQ(Texel(Slot(colour, 0).pTexture), 0x1234);
    EXPECT_EQ(Texel(Slot(grey, 0).pTexture), 0x1333) << "mean of 2, 3 and 4 in every channel";

    // Loose: the plain file is found and the cache keeps the grey copy
    // under the "mono_" name.
    g_bUseArchive = 0;
    WriteFile("loose/rock.png");
    g_bMonoTexture = true;
    CObjFile* l = Load("loose/m.x", 0, {"rock.bmp"});
    g_bMonoTexture = false;
    ASSERT_NE(Slot(l, 0).pTexture, nullptr);
    ASSERT_EQ(g_FileLoads.size(), 1u);
    // The file is asked for by its plain name. The prefix exists only in the cache.
    EXPECT_EQ(g_FileLoads[0].find("mono_"), std::string::npos);
    IDirect3DTexture8* p = g_TextureCache.Find("mono_rock.png");
    EXPECT_EQ(p, Slot(l, 0).pTexture);
    // Gives back the reference taken by Find, leaving the one the slot holds.
    g_TextureCache.DropRef(&p);
}

}  // namespace
