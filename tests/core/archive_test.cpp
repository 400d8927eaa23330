/*
 * Checks the archive loader and the entry caches against files on disk. A test describes its
 * archives through the writer, which puts directory and data files into a game folder; the loader
 * then reads the directories into the fixture's work areas, and entries are fetched by id, by
 * name, one behind the other, or through a cache. An entry id carries the archive number in its
 * upper 16 bits and the index in its lower 16. The program folder and the work areas are global
 * state, so they are set before loading and put back after each test. Guard bytes behind many
 * buffers show whether a load wrote too far.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "testkit/archive_writer.h"
#include "testkit/log_capture.h"
#include "testkit/real_device.h"
#include "win_base.h"
#include "win_file.h"

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// Gives repeatable bytes that differ by seed, so a mix-up of entries shows. The shifted index
// breaks the period of 256: with seed 1, byte 0 is 1 and byte 256 is 3, where it would otherwise
// be 1 again.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i * 31 + seed) ^ (i >> 7));
    return v;
}

// A game folder with archives and the work areas the loaders use.
struct ArchiveFixture : ::testing::Test {
    std::string folder;
    std::string savedProgramDir;
    std::vector<BYTE> dirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> readBuffer;
    testkit::ArchiveWriter w;

    void SetUp() override
    {
        folder = testkit::MakeGameFolder();
        // As start-up leaves it: the program folder with its final backslash.
        savedProgramDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
    }
    void TearDown() override
    {
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", savedProgramDir.c_str());
        // The loader was given raw pointers into this fixture's vectors, so they are withdrawn
        // before the vectors are destroyed.
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    // Writing and loading are separate steps, so a test can change the files in between and then
    // call LoadWritten itself.
    void Load(DWORD readBufferSize = ARCHIVE_READ_BUFFER_SIZE)
    {
        w.Write(folder);
        LoadWritten(readBufferSize);
    }
    void LoadWritten(DWORD readBufferSize = ARCHIVE_READ_BUFFER_SIZE)
    {
        // The buffer is 64 bytes longer than the loader is told, and those bytes hold 0xEE for
        // ReadGuardIntact. Since assign may move the storage, the work areas are set again after
        // it.
        readBuffer.assign(readBufferSize + 64, 0xEE);
        SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), readBufferSize);
        LoadArchiveDirs();
    }
    // Pass the same size as was given to Load: with 4096, bytes 4096 to 4159 are checked.
    bool ReadGuardIntact(DWORD readBufferSize) const
    {
        for (size_t i = readBufferSize; i < readBuffer.size(); ++i)
            if (readBuffer[i] != 0xEE)
                return false;
        return true;
    }
};

TEST_F(ArchiveFixture, LoadsEntriesById)
{
    const Bytes a = Pattern(5000, 1), b = Pattern(70000, 2);
    w.Add(0x22, "T_NAME.DAT", a);
    w.AddEmpty(0x22, "EMPTY.DAT");
    w.Add(0x22, "BIG.BIN", b, {.mode = testkit::BZMode::Alternate, .maxChunkInput = 3000});
    w.Add(0x3E, "LAST.X", a, {.mode = testkit::BZMode::BitCoded});
    Load();
    ASSERT_TRUE(AreArchiveDirsLoaded());
    // The empty entry counts too and keeps its index, so BIG.BIN is index 2. An archive without
    // files has a count of 0.
    EXPECT_EQ(GetArchiveEntryCount(0x22), 3u);
    EXPECT_EQ(GetArchiveEntryCount(0x21), 0u);

    Bytes out(100000);
    // 0x220000 is archive 0x22, index 0. The return value is the unpacked size, not the stored
    // one.
    EXPECT_EQ(LoadDataBZ(out.data(), 0x220000), a.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), out.begin()));
    EXPECT_EQ(LoadDataBZ(out.data(), 0x220002, static_cast<DWORD>(out.size())), b.size());
    EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin()));
    EXPECT_EQ(LoadDataBZ(out.data(), MakeEntryId(0x3E, 0)), a.size());

    // The valid indexes are 0 to 2, so 3 is the first one past the end. Each miss must give size 0
    // both for the stored read and for the unpacking one.
    struct Miss {
        const char* name;
        DWORD id;
    } misses[] = {
        {"empty entry", 0x220001},
        {"index at the count", 0x220003},
        {"index far past the count", 0x22FFFF},
        {"archive without a directory", 0x210000},
        {"archive number 63", 0x3F0000},
        {"archive number 0xFFFF", 0xFFFF0000},
    };
    for (const auto& m : misses) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(ReadArchiveEntry(readBuffer.data(), m.id), 0u);
        EXPECT_EQ(LoadDataBZ(out.data(), m.id), 0u);
    }
}

TEST_F(ArchiveFixture, FindsEntriesByName)
{
    // Entries that share a name are filled with their archive's number, so the first output byte
    // tells which archive answered.
    w.Add(3, "SHARED.TBL", Bytes{3, 3, 3});
    w.Add(3, "NOEXT", Bytes{4});
    w.Add(3, "C_LOAD00._CH", Bytes{5});
    w.AddEmpty(4, "HOLE.DAT");
    w.Add(9, "OTHER.TBL", Bytes{9});
    w.Add(9, "SHARED.TBL", Bytes{9, 9, 9});
    w.Add(9, "EIGHTCHR.TXT", Bytes{8});
    Load();

    // Names match without regard to case, and a bare final dot equals no extension. Overlong parts
    // are not cut to fit: EIGHTCHRS.TXT must not find EIGHTCHR.TXT. Here -1 is just an invalid
    // archive, not a search of all of them as in LoadDataNameBZ.
    struct Case {
        int archive;
        const char* name;
        int index;
    } cases[] = {
        {3, "SHARED.TBL", 0},     {3, "shared.tbl", 0},   {3, "Shared.Tbl", 0},   {3, "NOEXT", 1},
        {3, "noext.", 1},         {3, "c_load00._ch", 2}, {3, "OTHER.TBL", -1},   {9, "EIGHTCHR.TXT", 2},
        {9, "EIGHTCHRS.TXT", -1}, {9, "EIGHTCHR.TXTX", -1}, {9, "EIGHTCH.TXT", -1}, {63, "SHARED.TBL", -1},
        {-1, "SHARED.TBL", -1},   {3, "SHARED.TB", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.archive) + " " + c.name);
        EXPECT_EQ(FindArchiveEntry(c.archive, c.name), c.index);
    }

    // Searching every archive takes the first that has the name.
    Bytes out(16);
    // Both copies are 3 bytes long, so the size alone would not show which was taken; the byte
    // check after it does.
    EXPECT_EQ(LoadDataNameBZ(out.data(), -1, "shared.tbl"), 3u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(LoadDataNameBZ(out.data(), 9, "SHARED.TBL"), 3u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(LoadDataNameBZ(out.data(), -1, "MISSING.TBL"), 0u);
    EXPECT_EQ(LoadDataNameBZ(out.data(), -1, "HOLE.DAT"), 0u);
    // LoadDataName tells a missing name (-1) from an entry found empty (0), while LoadDataNameBZ
    // returns 0 for both. On success it returns the stored, still packed size.
    EXPECT_EQ(LoadDataName(readBuffer.data(), -1, "MISSING.TBL"), -1);
    EXPECT_EQ(LoadDataName(readBuffer.data(), -1, "HOLE.DAT"), 0);
    EXPECT_EQ(LoadDataName(readBuffer.data(), -1, "OTHER.TBL"), static_cast<int>(testkit::EncodeBZ(Bytes{9}).size()));
}

TEST_F(ArchiveFixture, FailuresAreLogged)
{
    w.AddRaw(0, "ZERO.BIN", Bytes{0x00, 0x00, 0x01, 0xAA, 0x00});
    Load();
    // The capture starts after Load, so only messages of the two calls below are compared. The
    // comparison is exact, including order and line ends.
    CLogCapture log;
    Bytes out(16);
    EXPECT_EQ(LoadDataBZ(out.data(), 0x0, 16), 0u);
    EXPECT_EQ(LoadDataNameBZ(out.data(), -1, "NONE.BIN", 16), 0u);
    const std::vector<std::string> want = {"LoadDataBZ Error: not BZ DATA?\r\n",
                                           "LoadDataNameBZ: NONE.BIN is not found. No problem.\r\n"};
    EXPECT_EQ(log.Entries(), want);
}

TEST_F(ArchiveFixture, CapacityBoundsTheOutput)
{
    // 0x8000 bytes fill the capacity exactly and must pass; one byte more must be refused in
    // either coding mode.
    w.Add(0, "FIT.PIC", Pattern(0x8000, 7));
    w.Add(0, "OVER.PIC", Pattern(0x8001, 7));
    w.Add(0, "OVERBIT.PIC", Pattern(0x8001, 7), {.mode = testkit::BZMode::BitCoded});
    Load();
    Bytes out(0x8000 + 64, 0xAB);
    EXPECT_EQ(LoadDataBZ(out.data(), 0x0, 0x8000), 0x8000u);
    std::fill(out.begin(), out.end(), 0xAB);
    EXPECT_EQ(LoadDataBZ(out.data(), 0x1, 0x8000), 0u);
    EXPECT_EQ(LoadDataBZ(out.data(), 0x2, 0x8000), 0u);
    // Only the bytes behind the capacity are checked, so a refused load may leave partial output
    // in front of them.
    for (size_t i = 0x8000; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xAB) << i;
}

// With no capacity as with the exact size as capacity, an entry whose last
// code is a back reference or a run, ending the output at every alignment,
// leaves the bytes after an exactly sized destination alone.
TEST_F(ArchiveFixture, OutputEndsAtTheUnpackedSizeWithOrWithoutCapacity)
{
    // The position in this list is also the entry's index in archive 2, which the loop below
    // relies on.
    std::vector<Bytes> entries;
    // Eight consecutive lengths cover every remainder modulo 8, and the varying prefix shifts the
    // end further. For len 9 the reference entry has 40 + 0 + 9 = 49 bytes and the run entry 20 +
    // 4 + 9 = 33.
    for (unsigned len = 9; len <= 16; ++len) {
        Bytes ref = Pattern(40 + len % 3, static_cast<uint8_t>(len));
        // The head is copied out first, because inserting a vector's own range into itself is not
        // allowed.
        const Bytes head(ref.begin(), ref.begin() + len);
        ref.insert(ref.end(), head.begin(), head.end());
        Bytes run = Pattern(20 + len % 5, static_cast<uint8_t>(len));
        run.insert(run.end(), len, 0x00);
        for (const Bytes* v : {&ref, &run}) {
            for (auto mode : {testkit::BZMode::ByteCoded, testkit::BZMode::BitCoded}) {
                w.Add(2, "E" + std::to_string(entries.size()), *v, {.mode = mode});
                entries.push_back(*v);
            }
        }
    }
    Load();
    for (DWORD i = 0; i < entries.size(); ++i) {
        const Bytes& want = entries[i];
        // Capacity 0 means that no limit is given, yet the output must still end at the unpacked
        // size.
        for (DWORD capacity : {0u, static_cast<DWORD>(want.size())}) {
            SCOPED_TRACE(std::to_string(i) + " capacity " + std::to_string(capacity));
            Bytes out(want.size() + 64, 0xAB);
            ASSERT_EQ(LoadDataBZ(out.data(), MakeEntryId(2, i), capacity), want.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
            for (size_t k = want.size(); k < out.size(); ++k)
                ASSERT_EQ(out[k], 0xAB) << k;
        }
    }
}

TEST_F(ArchiveFixture, OutputNeverRunsIntoTheReadBuffer)
{
    w.Add(0, "BACK.PIC", Pattern(3000, 4));
    w.Add(0, "SMALL.PIC", Pattern(1000, 5));
    w.Write(folder);
    // One work area: output from its start, stored bytes from 2048 on.
    std::vector<BYTE> area(2048 + 8192, 0);
    // The stored bytes are read to offset 2048 of the same area that receives the output, so a
    // long output would overwrite its own input.
    SetArchiveWorkAreas(dirTable.data(), area.data() + 2048, 8192);
    LoadArchiveDirs();
    // 3000 bytes from the start would pass offset 2048, so the load is refused even though no
    // capacity is given.
    EXPECT_EQ(LoadDataBZ(area.data(), 0x0), 0u);
    EXPECT_EQ(LoadDataBZ(area.data(), 0x1), 1000u);
    // This output covers bytes 1000 to 1999 and still ends before the stored bytes at 2048.
    EXPECT_EQ(LoadDataBZ(area.data() + 1000, 0x1), 1000u);
}

TEST_F(ArchiveFixture, RejectsEntriesThatAreNotBZData)
{
    // ZERO.BIN and LONG.BIN differ from GOOD.BIN in their first byte only, so the rejection hangs
    // on that value. ONE.BIN is a single byte long.
    w.AddRaw(1, "ZERO.BIN", Bytes{0x00, 0x00, 0x01, 0xAA, 0x00});
    w.AddRaw(1, "LONG.BIN", Bytes{0x09, 0x00, 0x01, 0xAA, 0x00});
    w.AddRaw(1, "ONE.BIN", Bytes{0x04});
    w.AddRaw(1, "BROKEN.BIN", Bytes{0x06, 0x00, 0x01, 0xAA, 0x80, 0x05, 0x00});
    w.AddRaw(1, "GOOD.BIN", Bytes{0x04, 0x00, 0x01, 0xAA, 0x00});
    Load();
    Bytes out(64);
    for (DWORD i = 0; i < 4; ++i)
        EXPECT_EQ(LoadDataBZ(out.data(), MakeEntryId(1, i), 64), 0u) << i;
    EXPECT_EQ(LoadDataBZ(out.data(), MakeEntryId(1, 4), 64), 1u);
    // Raw entries (sound data) are read as stored.
    EXPECT_EQ(ReadArchiveEntry(readBuffer.data(), MakeEntryId(1, 1)), 5u);
    // LONG.BIN is refused as packed data above, but the plain read returns its 5 stored bytes
    // without looking at them.
    EXPECT_EQ(readBuffer[0], 0x09);
}

TEST_F(ArchiveFixture, PacksEntriesBackToBackWithinTheArea)
{
    const Bytes a = Pattern(100, 1), b = Pattern(250, 2), c = Pattern(60, 3);
    w.Add(0x22, "A", a);
    w.Add(0x22, "B", b, {.mode = testkit::BZMode::BitCoded});
    w.Add(0x22, "C", c);
    // This entry is stored and unpacks to nothing, which is different from AddEmpty, where the
    // directory entry itself is empty.
    w.Add(0x22, "EMPTYOUT", Bytes{});
    Load();
    Bytes area(400 + 16, 0x5A);
    BYTE* cur = area.data();
    BYTE* end = area.data() + 400;
    // Each success moves the cursor by the unpacked size: 100 and then 250 bytes put it at 350 of
    // 400.
    ASSERT_TRUE(LoadDataBZnext(&cur, 0x220000, end));
    ASSERT_TRUE(LoadDataBZnext(&cur, 0x220001, end));
    EXPECT_EQ(cur, area.data() + 350);
    // 60 more would pass the end: refused, cursor kept, nothing written past the end.
    EXPECT_FALSE(LoadDataBZnext(&cur, 0x220002, end));
    EXPECT_EQ(cur, area.data() + 350);
    // Zero bytes of output count as success with the cursor unmoved, whereas an index that does
    // not exist gives false.
    EXPECT_TRUE(LoadDataBZnext(&cur, 0x220003, end));
    EXPECT_EQ(cur, area.data() + 350);
    EXPECT_FALSE(LoadDataBZnext(&cur, 0x220009, end));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), area.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), area.begin() + 100));
    for (size_t i = 400; i < area.size(); ++i)
        ASSERT_EQ(area[i], 0x5A);
}

TEST_F(ArchiveFixture, MalformedDirectoriesAndEntriesFailCleanly)
{
    w.Add(0, "OK.BIN", Pattern(10, 1));
    // More entries claimed than the table holds: the archive is not used.
    w.Add(1, "A.BIN", Pattern(10, 1));
    w.SetHeaderCount(1, 4001);
    // Fewer entry bytes than claimed.
    w.Add(2, "A.BIN", Pattern(10, 1));
    w.SetHeaderCount(2, 3);
    // Stored size larger than the read buffer, and entries reaching past the data file.
    w.AddRaw(5, "HUGE.BIN", Pattern(9000, 1));
    w.Add(5, "PASTEND.BIN", Pattern(10, 1));
    // Size 100 at offset 8990 starts inside the data, since HUGE.BIN alone takes 9000 bytes, but
    // ends past it.
    w.SetEntry(5, 1, 100, 8990);
    w.Add(5, "FAROFF.BIN", Pattern(10, 1));
    // The offset lies close to the top of the 32-bit range, far beyond the data file.
    w.SetEntry(5, 2, 10, 0xFFFFFFF0u);
    // A read buffer of 4096 bytes makes the 9000 stored bytes of HUGE.BIN too large.
    Load(4096);
    EXPECT_EQ(GetArchiveEntryCount(0), 1u);
    EXPECT_EQ(GetArchiveEntryCount(1), 0u);
    EXPECT_EQ(GetArchiveEntryCount(2), 0u);
    // Bad sizes and offsets do not make the archive unusable: its count stays 3 and each bad entry
    // fails when it is read.
    EXPECT_EQ(GetArchiveEntryCount(5), 3u);
    Bytes out(64);
    EXPECT_EQ(LoadDataBZ(out.data(), 0x10000), 0u);
    EXPECT_EQ(LoadDataBZ(out.data(), 0x50000), 0u);
    EXPECT_EQ(ReadArchiveEntry(readBuffer.data(), 0x50000, 4096), 0u);
    EXPECT_EQ(ReadArchiveEntry(readBuffer.data(), 0x50001, 4096), 0u);
    EXPECT_EQ(ReadArchiveEntry(readBuffer.data(), 0x50002, 4096), 0u);
    // The refused reads must not have touched the bytes behind the 4096 the loader was told of.
    EXPECT_TRUE(ReadGuardIntact(4096));
    // Archive 0 still loads, so faults in other archives do not spread to it.
    EXPECT_EQ(LoadDataBZ(out.data(), 0x00000, 64), 10u);
}

// The file blamed for an entry that does not load: the directory when it
// does not give the entry, or gives it out of all bounds, or is alone in
// pointing past the data's end; the data file when it is missing, empty,
// cut (other entries short too, or the data ends inside the last one) or
// holds bytes that do not unpack.
TEST_F(ArchiveFixture, TheFileAtFaultIsNamed)
{
    // File names carry the archive number in hexadecimal, so 0x24 belongs to the VRN_DT24 files
    // named below.
    constexpr int kA = 0x24;
    using Writer = testkit::ArchiveWriter;
    const std::string dir = folder + "/VRN_DT24.DIR", dat = folder + "/VRN_DT24.DAT";
    struct Case {
        const char* what;
        std::function<void(Writer&)> directory;  // changes what the directory gives
        std::function<void()> files;             // changes the written files
        DWORD index;
        EArchiveFile file;
        const char* state;
    };
    // The last case changes neither file: when directory and sizes hold up, the blame falls on the
    // data's content. FindArchiveFault therefore makes sense only for an entry that has already
    // failed to load. In the case of the middle entry, 900000 is past the end while the others
    // fit, so the directory is blamed and not a cut data file.
    const Case cases[] = {
        {"directory missing", nullptr, [&] { fs::remove(dir); }, 1, EArchiveFile::Directory, "is missing"},
        {"entry past the directory's count", [](Writer& w) { w.SetHeaderCount(kA, 2); }, nullptr, 2,
         EArchiveFile::Directory, "is damaged"},
        {"empty entry", nullptr, nullptr, 3, EArchiveFile::Directory, "is damaged"},
        {"a size beyond any entry", [](Writer& w) { w.SetEntry(kA, 1, 0xFFFFFFF0u, 100); }, nullptr, 1,
         EArchiveFile::Directory, "is damaged"},
        {"a middle entry alone past the end", [](Writer& w) { w.SetEntry(kA, 1, 5000, 900000); }, nullptr, 1,
         EArchiveFile::Directory, "is damaged"},
        {"data missing", nullptr, [&] { fs::remove(dat); }, 1, EArchiveFile::Data, "is missing"},
        {"data empty", nullptr, [&] { fs::resize_file(dat, 0); }, 1, EArchiveFile::Data, "is empty"},
        {"data cut in the first entry", nullptr, [&] { fs::resize_file(dat, 10); }, 0, EArchiveFile::Data,
         "is cut short"},
        {"data cut in the last entry", nullptr, [&] { fs::resize_file(dat, fs::file_size(dat) - 10); }, 4,
         EArchiveFile::Data, "is cut short"},
        {"bytes there that do not unpack", nullptr, nullptr, 1, EArchiveFile::Data, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer collects entries, so each case starts with a new one instead of adding to
        // those of the case before.
        w = Writer();
        w.Add(kA, "A.BIN", Pattern(3000, 1));
        w.Add(kA, "B.BIN", Pattern(3000, 2));
        w.Add(kA, "C.BIN", Pattern(3000, 3));
        w.AddEmpty(kA, "D.BIN");
        w.Add(kA, "E.BIN", Pattern(3000, 5));
        if (c.directory)
            c.directory(w);
        // Files that an earlier case cut or emptied are removed first. Removing one that is
        // already gone is no error here.
        fs::remove(dir);
        fs::remove(dat);
        w.Write(folder);
        if (c.files)
            c.files();
        // The directories are read only after the files were changed, so the loader sees the
        // damaged state.
        LoadWritten();
        const SArchiveFault f = FindArchiveFault(MakeEntryId(kA, c.index));
        EXPECT_EQ(f.file, c.file);
        EXPECT_STREQ(f.pszState, c.state);
    }
    char name[16];
    GetArchiveFileName(name, 0x2A, EArchiveFile::Directory);
    // The hexadecimal digits are in lower case while the rest of the name is in upper case.
    EXPECT_STREQ(name, "VRN_DT2a.DIR");
    GetArchiveFileName(name, 0x20, EArchiveFile::Data);
    EXPECT_STREQ(name, "VRN_DT20.DAT");
}

TEST_F(ArchiveFixture, ArchiveFileNamesAreFoundWhateverTheirCase)
{
    w.Add(0x3E, "X.BIN", Pattern(10, 1));
    w.Write(folder);
    fs::rename(folder + "/VRN_DT3e.DIR", folder + "/vrn_dt3e.dir");
    fs::rename(folder + "/VRN_DT3e.DAT", folder + "/Vrn_Dt3E.Dat");
    LoadWritten();
    // Makes sure the usual name really is gone, so the load below can succeed only by ignoring
    // case. On a file system that ignores case itself, this check would fail.
    ASSERT_FALSE(fs::exists(folder + "/VRN_DT3e.DIR"));
    Bytes out(16);
    EXPECT_EQ(LoadDataBZ(out.data(), 0x3E0000, 16), 10u);
}

// ---- entry caches ----

struct CacheFixture : ArchiveFixture {
    // The memory behind the cache's slots. The cache works in it, so it must be sized before Init
    // and stay in place while the cache is used.
    std::vector<BYTE> slots;
    CEntryCache cache;
    void Build(DWORD count, int entries)
    {
        // Entry i is 64 bytes of value i, exactly one slot, so the first byte of a slot tells
        // which entry it holds.
        for (int i = 0; i < entries; ++i)
            w.Add(0x10, "E" + std::to_string(i), Bytes(64, static_cast<uint8_t>(i)));
        // The entry that cannot be unpacked takes the index after the good ones: after Build(2, 2)
        // it is 0x100002.
        w.AddRaw(0x10, "BAD", Bytes{0x00});
        Load();
        slots.assign(count * 64, 0);
        ASSERT_TRUE(cache.Init(64, count, slots.data()));
    }
    // Ages are listed in slot order, not sorted. The entry used last has 100 and an unused slot
    // has 0.
    std::vector<int> Ages() const
    {
        std::vector<int> v;
        for (DWORD i = 0; i < cache.GetSlotCount(); ++i)
            v.push_back(cache.GetSlotAge(static_cast<int>(i)));
        return v;
    }
    // Ids are listed in slot order like the ages, with -1 for a slot that holds nothing.
    std::vector<int> Ids() const
    {
        std::vector<int> v;
        for (DWORD i = 0; i < cache.GetSlotCount(); ++i)
            v.push_back(cache.GetSlotId(static_cast<int>(i)));
        return v;
    }
};

TEST_F(CacheFixture, RefusesMoreThan256Slots)
{
    CEntryCache c;
    // No slot memory is needed here, since nothing is loaded through this cache.
    EXPECT_FALSE(c.Init(16, 257, nullptr));
    EXPECT_TRUE(c.Init(16, 256, nullptr));
}

TEST_F(CacheFixture, AgesAndEvictsLeastRecentlyUsed)
{
    Build(4, 6);
    const int E0 = 0x100000, E1 = 0x100001, E2 = 0x100002, E3 = 0x100003, E4 = 0x100004;
    // The steps share one cache, so each row depends on those before it. On the hit of E1, its 98
    // becomes 100, the 99 and 100 above it become 98 and 99, and the 97 below stays. Filled slots
    // thus keep distinct ages, and the lowest marks the next one to evict.
    struct Step {
        int get;
        std::vector<int> ids;
        std::vector<int> ages;
    } steps[] = {
        {E0, {E0, -1, -1, -1}, {100, 0, 0, 0}},
        {E1, {E0, E1, -1, -1}, {99, 100, 0, 0}},
        {E2, {E0, E1, E2, -1}, {98, 99, 100, 0}},
        {E3, {E0, E1, E2, E3}, {97, 98, 99, 100}},
        // A hit on a middle slot: only the slots younger than it lose one.
        {E1, {E0, E1, E2, E3}, {97, 100, 98, 99}},
        // A miss evicts the oldest.
        {E4, {E4, E1, E2, E3}, {100, 99, 97, 98}},
        {E4, {E4, E1, E2, E3}, {100, 99, 97, 98}},
        {E0, {E4, E1, E0, E3}, {99, 98, 100, 97}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.get);
        BYTE* p = cache.Get(static_cast<DWORD>(s.get));
        ASSERT_NE(p, nullptr);
        // The low byte of the id is the entry's index, which is also the value the entry is filled
        // with.
        EXPECT_EQ(p[0], s.get & 0xFF);
        EXPECT_EQ(Ids(), s.ids);
        EXPECT_EQ(Ages(), s.ages);
    }
}

TEST_F(CacheFixture, SixteenSlotsEvictTheFirstOfSeventeen)
{
    Build(16, 17);
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(cache.Get(static_cast<DWORD>(0x100000 + i)), nullptr);
    // Find must not count as a use. If it renewed slot 0, the next Get would evict slot 1 instead.
    EXPECT_EQ(cache.Find(0x100000), 0);
    ASSERT_NE(cache.Get(0x100010), nullptr);
    EXPECT_EQ(cache.Find(0x100000), -1);
    EXPECT_EQ(cache.Find(0x100010), 0);
    EXPECT_EQ(cache.GetSlotAge(0), 100);
    // After 16 loads, slot 0 has age 85 and slot 1 has 86. The 17th load takes slot 0 and lowers
    // the others by one, so slot 1 is now at 85.
    EXPECT_EQ(cache.GetSlotAge(1), 85);
}

TEST_F(CacheFixture, FailedLoadLeavesTheSlotEmpty)
{
    Build(2, 2);
    EXPECT_EQ(cache.Get(ENTRY_NONE), nullptr);
    ASSERT_NE(cache.Get(0x100000), nullptr);
    EXPECT_EQ(cache.Get(0x100002), nullptr);  // not BZ data
    EXPECT_EQ(cache.Get(0x100077), nullptr);  // no such entry
    // The failed loads used the free slot, so the good entry is still cached.
    EXPECT_EQ(cache.Find(0x100000), 0);
    // The slot must not keep the id of a failed load, or a later Get would take its content for a
    // hit.
    EXPECT_EQ(cache.GetSlotId(1), -1);
    // An entry larger than a slot is refused.
    w.Add(0x11, "BIG", Bytes(65, 1));
    Load();
    EXPECT_EQ(cache.Get(0x110000), nullptr);
}

TEST_F(CacheFixture, FacePicturesComeThroughTheFaceTable)
{
    w.Add(0x30, "FACE0", Bytes(FACE_CACHE_SLOT_SIZE, 0x11));
    w.Add(0x30, "FACE1", Bytes(FACE_CACHE_SLOT_SIZE, 0x22));
    Load();
    std::vector<BYTE> faceWork(FACE_CACHE_SLOT_SIZE * FACE_CACHE_SLOTS);
    InitFaceCache(faceWork.data());
    // The table lists the two entries in reverse, so a face number used directly as an entry index
    // would give the wrong picture.
    const DWORD table[] = {0x300001, 0x300000};
    SetFaceTable(table, 2);
    BYTE* p = GetFacePicture(0);
    ASSERT_NE(p, nullptr);
    // Looking at the last byte shows that the picture fills its slot to the end.
    EXPECT_EQ(p[FACE_CACHE_SLOT_SIZE - 1], 0x22);
    EXPECT_EQ(GetFacePicture(1)[0], 0x11);
    // The table has two faces, so number 2 is the first past its end; it and a negative number
    // give null.
    EXPECT_EQ(GetFacePicture(2), nullptr);
    EXPECT_EQ(GetFacePicture(-1), nullptr);
    // Leaves no face table set for tests that run later.
    SetFaceTable(nullptr, 0);
}

} // namespace
