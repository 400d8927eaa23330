// The effect-data cache over a data folder and archives built in code.
#include "field/effect_manager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "testkit/archive_writer.h"
#include "effect_test_util.h"
#include "testkit/effect_writer.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {

class EffectCacheTest : public ::testing::Test {
protected:
    void SetUp() override { m_Folder.Make("ec_"); }
    void TearDown() override { m_Folder.Remove(); }
    // An effect file below effect2\ whose header flags tell it apart.
    void Put(const std::string& rel, WORD wFlags, size_t nCut = 0)
    {
        // The flags serve as a fingerprint: a test reads m_wFlags to learn which file a record
        // came from. A non-zero nCut shortens the finished image, which makes it too small to
        // load.
        testkit::EffectDesc d;
        d.flags = wFlags;
        std::vector<uint8_t> bytes = testkit::WriteEffectFile(d);
        bytes.resize(bytes.size() - nCut);
        m_Folder.Put(rel, bytes);
    }
    // A record lies inside its cache entry, so its address alone identifies the entry. Null means
    // that the cache doesn't hold the record.
    static const SEffectCacheEntry* EntryOf(const SEffectData* p)
    {
        for (const SEffectCacheEntry& e : g_EffectCache)
            if (&e.m_Data == p)
                return &e;
        return nullptr;
    }
    // Compares exactly, with upper and lower case distinct. Free entries have an empty name and so
    // don't count.
    static int NamedEntries(const char* pszName)
    {
        int n = 0;
        for (const SEffectCacheEntry& e : g_EffectCache)
            n += std::string(e.m_szName) == pszName;
        return n;
    }

    efftest::EffectFolder m_Folder;
    // A reference, so it follows the path that Make sets later. It has to be declared after
    // m_Folder, which must exist before its member can be bound.
    const std::string& m_strRoot = m_Folder.root;
};

} // namespace

// Every spelling of one base name shares one entry and counts references.
TEST_F(EffectCacheTest, NamesShareAnEntryByBaseName)
{
    Put("battle/levelup.eff", 0x11);
    Put("magic/levelup.eff", 0x22);
    // Folder and extension are both dropped, so all four become "levelup". Two files with the same
    // base name in different folders therefore can't be told apart by a plain load: magic's 0x22
    // is never read here.
    const char* const kNames[] = {"battle\\levelup", "battle\\levelup.eff", "magic\\levelup.eff", "levelup.xyz"};
    SEffectData* h[4] = {};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kNames[i]);
        ASSERT_TRUE(LoadEffect(&h[i], kNames[i], false));
        EXPECT_EQ(h[i], h[0]);
        EXPECT_EQ(EntryOf(h[0])->m_nRefCount, i + 1);
    }
    EXPECT_EQ(h[0]->m_wFlags, 0x11) << "the first load reads the file; the others find it cached";
    EXPECT_EQ(NamedEntries("levelup"), 1);

    // "LEVELUP" is another name: the cache compares exactly.
    Put("battle/LEVELUP.eff", 0x33);
    SEffectData* pUpper = nullptr;
    ASSERT_TRUE(LoadEffect(&pUpper, "battle\\LEVELUP", false));
    EXPECT_NE(pUpper, h[0]);
    EXPECT_EQ(pUpper->m_wFlags, 0x33);
}

// Releases count down; the last one frees the record and the entry.
TEST_F(EffectCacheTest, TheLastReleaseFreesTheRecord)
{
    Put("battle/levelup.eff", 0x11);
    SEffectData *a = nullptr, *b = nullptr;
    ASSERT_TRUE(LoadEffect(&a, "battle\\levelup", false));
    ASSERT_TRUE(LoadEffect(&b, "battle\\levelup.eff", false));
    // Looked up while the record is still held. The entry is a fixed place in g_EffectCache, so
    // the pointer stays usable after the last release has emptied it.
    const SEffectCacheEntry* e = EntryOf(a);
    ASSERT_NE(e, nullptr);

    // The caller's handle becomes null even though b still keeps the record loaded.
    CEffectMngr::Release(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(e->m_nRefCount, 1);
    EXPECT_STREQ(e->m_szName, "levelup");
    EXPECT_EQ(e->m_Data.m_wFlags, 0x11);

    // A copy of the address, to look at the record after b has been set to null. The memory
    // belongs to the cache and isn't given back.
    SEffectData* const pKept = b;
    CEffectMngr::Release(&b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(e->m_nRefCount, 0);
    EXPECT_STREQ(e->m_szName, "");
    EXPECT_EQ(pKept->m_wFlags, 0) << "the record is cleared";
    EXPECT_FALSE(pKept->m_Part[0].IsEnabled());

    // Null pointers, null handles and records the cache does not hold.
    CEffectMngr::Release(nullptr);
    CEffectMngr::Release(&b);
    SEffectData stray;
    SEffectData* pStray = &stray;
    CEffectMngr::Release(&pStray);
    EXPECT_EQ(pStray, &stray) << "a handle the cache does not hold keeps its value";
    // Releasing through an old copy of the handle does nothing: the freed entry isn't found, so
    // its count can't drop below zero.
    b = pKept;
    CEffectMngr::Release(&b);
    EXPECT_EQ(b, pKept) << "a freed entry no longer matches";

    // Loading again reads the file anew.
    ASSERT_TRUE(LoadEffect(&a, "battle\\levelup", false));
    EXPECT_EQ(a->m_wFlags, 0x11);
    EXPECT_EQ(EntryOf(a)->m_nRefCount, 1);
}

// Force-new loads a separate copy, released on its own.
TEST_F(EffectCacheTest, ForceNewLoadsASeparateCopy)
{
    Put("battle/levelup.eff", 0x11);
    SEffectData *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(LoadEffect(&a, "battle\\levelup", false));
    ASSERT_TRUE(LoadEffect(&b, "battle\\levelup", true));
    EXPECT_NE(a, b);
    EXPECT_EQ(b->m_wFlags, 0x11);
    EXPECT_EQ(NamedEntries("levelup"), 2);
    EXPECT_EQ(EntryOf(a)->m_nRefCount, 1);
    EXPECT_EQ(EntryOf(b)->m_nRefCount, 1);
    // Two entries now have the same name. The plain load raises the count of the first, while the
    // release of b goes by the record's address and so leaves a's entry alone.
    ASSERT_TRUE(LoadEffect(&c, "battle\\levelup", false));
    EXPECT_EQ(c, a) << "a plain load finds the first entry";
    CEffectMngr::Release(&b);
    EXPECT_EQ(NamedEntries("levelup"), 1);
    EXPECT_EQ(a->m_wFlags, 0x11);
}

// Loads that fail: what they leave in the handle and in the cache.
TEST_F(EffectCacheTest, FailedLoads)
{
    Put("battle/short.eff", 0x11, 1);
    Put("battle/abcdefghijklmno.eff", 0x44); // 15 characters: fits
    Put("battle/abcdefghijklmnop.eff", 0x55); // 16: refused
    // Its address marks a handle that was not written. A name with an empty base, such as
    // "battle\\" or ".eff", is turned away before the handle is touched; later failures set it to
    // null.
    SEffectData stray;
    struct Case {
        const char* name;
        bool ok;
        bool touched; // the handle was written
    };
    const Case cases[] = {
        {"battle\\missing", false, true},
        {"battle\\short.eff", false, true},
        {"battle\\abcdefghijklmnop.eff", false, true},
        {"battle\\abcdefghijklmno.eff", true, true},
        {"battle\\", false, false},
        {".eff", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SEffectData* h = &stray;
        EXPECT_EQ(LoadEffect(&h, c.name, false), c.ok);
        if (!c.touched)
            EXPECT_EQ(h, &stray);
        else if (c.ok)
            EXPECT_EQ(h->m_wFlags, 0x44);
        else
            EXPECT_EQ(h, nullptr);
    }
    // Refused although this name is in the cache from the loop above, because there is nowhere to
    // put the handle.
    EXPECT_FALSE(LoadEffect(nullptr, "battle\\abcdefghijklmno", false));
    int nNamed = 0;
    for (const SEffectCacheEntry& e : g_EffectCache)
        nNamed += e.m_szName[0] != 0;
    EXPECT_EQ(nNamed, 1) << "failed loads leave their entry free";
}

// A full cache refuses new records but still finds cached ones.
TEST_F(EffectCacheTest, AFullCacheRefusesNewRecords)
{
    Put("map/step04.eff", 0x11);
    Put("map/step03.eff", 0x22);
    // Force-new takes an entry on every call, so a single file is enough to fill the whole cache.
    std::vector<SEffectData*> h(EFFECT_CACHE_SIZE, nullptr);
    for (SEffectData*& p : h)
        ASSERT_TRUE(LoadEffect(&p, "map\\step04", true));
    // Starts non-null, so the null after the refused load must come from LoadEffect.
    SEffectData* pNew = h[0];
    EXPECT_FALSE(LoadEffect(&pNew, "map\\step03", false));
    EXPECT_EQ(pNew, nullptr);
    // Force-new needs a free entry even for a cached name; the plain load after it needs none and
    // shares h[0].
    EXPECT_FALSE(LoadEffect(&pNew, "map\\step04", true));
    ASSERT_TRUE(LoadEffect(&pNew, "map\\step04", false));
    EXPECT_EQ(pNew, h[0]);
    // A hole in the middle is enough: the next new record goes into it.
    CEffectMngr::Release(&h[50]);
    ASSERT_TRUE(LoadEffect(&pNew, "map\\step03", false));
    EXPECT_EQ(pNew->m_wFlags, 0x22);
}

// Freeing a record releases its sub-effects; null is ignored.
TEST_F(EffectCacheTest, FreeingARecordReleasesItsSubEffects)
{
    Put("battle/parent.eff", 0x11);
    Put("battle/child.eff", 0x22);
    SEffectData *p = nullptr, *c = nullptr;
    ASSERT_TRUE(LoadEffect(&p, "battle\\parent", false));
    ASSERT_TRUE(LoadEffect(&c, "battle\\child", true));
    // The parent takes over c's only reference and no count is raised. The test must not release c
    // itself, since releasing the parent does that.
    p->m_pSubEffect[1] = c;
    const SEffectCacheEntry* ec = EntryOf(c);
    CEffectMngr::Release(&p);
    EXPECT_STREQ(ec->m_szName, "") << "the parent's only reference to its sub-effect is gone";
    EXPECT_EQ(ec->m_nRefCount, 0);
    FreeEffectData(nullptr);
}

// With the archives on, records come from "<base>._EF" of archive 51.
TEST_F(EffectCacheTest, ArchiveEntries)
{
    const std::string savedProgramDir = g_szProgramDir;
    setenv("VRN_GAME_DIR", m_strRoot.c_str(), 1);
    VrnResetProgramDir();
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(m_strRoot).c_str());
    testkit::EffectDesc d;
    d.flags = 0x66;
    std::vector<uint8_t> bytes = testkit::WriteEffectFile(d);
    testkit::ArchiveWriter w;
    w.Add(EFFECT_ARCHIVE, "LEVELUP._EF", bytes);
    bytes.resize(bytes.size() - 1);
    w.Add(EFFECT_ARCHIVE, "SHORT._EF", bytes);
    w.Write(m_strRoot);
    // The archive code works in these two buffers from here on, so they have to outlive every load
    // below.
    std::vector<BYTE> dirs(ARCHIVE_DIR_TABLE_SIZE), read(ARCHIVE_READ_BUFFER_SIZE);
    SetArchiveWorkAreas(dirs.data(), read.data(), ARCHIVE_READ_BUFFER_SIZE);
    LoadArchiveDirs();
    g_bUseArchive = 1;

    SEffectData* h = nullptr;
    // Checked with EXPECT, not ASSERT, because an early return would skip the clean-up at the end
    // and leave the archive code pointing at dead buffers. That is also why h is tested before
    // use.
    EXPECT_TRUE(LoadEffect(&h, "battle\\levelup.eff", false));
    EXPECT_EQ(h ? h->m_wFlags : 0, 0x66);
    EXPECT_FALSE(LoadEffect(&h, "battle\\short", false)) << "an entry shorter than a record is refused";
    EXPECT_EQ(h, nullptr);
    EXPECT_FALSE(LoadEffect(&h, "battle\\missing", false));

    // Takes the buffers away before the vectors are destroyed, then puts the program folder and
    // the environment back for the tests that follow.
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}
