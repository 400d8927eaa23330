// The chip and pattern stores over small areas and a test archive: slot
// arithmetic, the integrity of every other slot, refusals and the lists.
#include "field/chip_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "testkit/archive_writer.h"
#include "testkit/chip_writer.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kArchive = 7;
// The areas are kept small so that the 150-unit sheet of the refusal test cannot fit beside one
// loaded sheet at each end.
constexpr DWORD kChipArea = 64 * 1024;
constexpr DWORD kPatArea = 16 * 1024;
constexpr DWORD kTemp = 256 * 1024;

// Holds the memory that the global stores and the archive reader work in. A test adds its files
// first, then calls Mount, and only then loads by entry id.
class ChipStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* work = std::getenv("VRN_TEST_WORK");
        m_folder = std::string(work ? work : ".") + "/chip_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run of the same test left behind. The test's name is part of the
        // folder, so tests do not share archives.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        setenv("VRN_GAME_DIR", m_folder.c_str(), 1);
        VrnResetProgramDir();
        // Saved after VrnResetProgramDir, because the snprintf below overwrites the global with
        // this test's folder and TearDown has to put the previous value back.
        m_savedProgramDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(m_folder).c_str());
        SetChrStoreAreas(m_chip.data(), kChipArea, m_pat.data(), kPatArea, m_temp.data(), kTemp);
    }
    void TearDown() override
    {
        // The stores hold raw pointers into this fixture's vectors, which are destroyed after
        // TearDown, so the global state has to let go of them here. The archive work areas below
        // are withdrawn for the same reason.
        SetChrStoreAreas(nullptr, 0, nullptr, 0, nullptr, 0);
        g_ChipStoreHooks = {};
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_savedProgramDir.c_str());
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    // A file of n marked units; its entry id.
    DWORD Add(int nUnits, uint8_t byMark)
    {
        return Put(testkit::MarkedSheetFile(nUnits, byMark), byMark);
    }
    // Queues raw bytes under a numbered name such as C000._CP and returns the id the loaders take.
    // The id comes from the writer's index, so it is known before the archive is written.
    DWORD Put(const std::vector<uint8_t>& bytes, uint8_t byMark)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "C%03u._CP", static_cast<unsigned>(m_nNext++));
        const int idx = m_writer.Add(kArchive, name, bytes);
        const DWORD id = MakeEntryId(kArchive, static_cast<DWORD>(idx));
        // Holds subtracts the two-byte header from the file size, so a file shorter than that is
        // not recorded; the subtraction would wrap around.
        if (bytes.size() >= 2)
            m_files[id] = bytes;
        (void)byMark;
        return id;
    }
    // The order matters: the archive must be on disk and the work areas set before the directories
    // are read. A file added after this call is not in the written archive.
    void Mount()
    {
        m_writer.Write(m_folder);
        SetArchiveWorkAreas(m_dirTable.data(), m_readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
    }
    // The slot holds exactly the units of the file.
    bool Holds(const CChrStore& s, int nSlot, DWORD id)
    {
        // Throws for an id that Put did not record, so only files of at least two bytes can be
        // compared.
        const auto& f = m_files.at(id);
        const BYTE* p = s.Data(nSlot);
        // A slot keeps the units without the file's leading two-byte count, hence the offset of 2
        // and the size less 2.
        return p && s.Size(nSlot) == f.size() - 2 && std::memcmp(p, f.data() + 2, f.size() - 2) == 0;
    }
    // Non-party slots lie back to back from the area's start up to the top.
    static void ExpectContiguous(const CChrStore& s)
    {
        DWORD dwEnd = 0;
        for (int i = CHR_PARTY_SLOTS; i < s.m_nOtherCount; ++i) {
            // A released slot below the top has size 0 but must still start at the running end, so
            // the slot after it begins at the same offset.
            EXPECT_EQ(s.Start(i), dwEnd) << "slot " << i;
            dwEnd = s.Start(i) + s.Size(i);
        }
        EXPECT_EQ(s.m_dwTop, dwEnd);
    }

    std::string m_folder, m_savedProgramDir;
    testkit::ArchiveWriter m_writer;
    std::vector<BYTE> m_dirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> m_readBuffer = std::vector<BYTE>(ARCHIVE_READ_BUFFER_SIZE);
    std::vector<BYTE> m_chip = std::vector<BYTE>(kChipArea);
    std::vector<BYTE> m_pat = std::vector<BYTE>(kPatArea);
    std::vector<BYTE> m_temp = std::vector<BYTE>(kTemp);
    // File bytes by entry id, the reference that slot contents are compared against.
    std::map<DWORD, std::vector<uint8_t>> m_files;
    int m_nNext = 0;
};

TEST_F(ChipStoreTest, AppendReplaceAndReleaseKeepOtherSlotsIntactAndContiguous)
{
    const DWORD a = Add(2, 0xA1), b = Add(3, 0xB2), c = Add(1, 0xC3), d = Add(4, 0xD4);
    const DWORD small = Add(1, 0x51), large = Add(6, 0x61), e = Add(2, 0xE5);
    Mount();
    // Slots below 64 belong to the party, so the first append gets 64. The sheets of 2, 3, 1 and 4
    // units start at units 0, 2, 5 and 6, and the top is at unit 10.
    EXPECT_EQ(LoadChrChip(a, CHR_SLOT_LAST), 64);
    EXPECT_EQ(LoadChrChip(b, CHR_SLOT_LAST), 65);
    EXPECT_EQ(LoadChrChip(c, CHR_SLOT_LAST), 66);
    EXPECT_EQ(LoadChrChip(d, CHR_SLOT_LAST), 67);
    const CChrStore& s = g_ChrChipStore;
    ExpectContiguous(s);

    struct Step {
        const char* what;
        int (*op)(DWORD, int);
        DWORD file;
        int slot;
        int result;
        std::vector<DWORD> expect;  // files of slots 64.. (0 = released)
    };
    // The steps build on one another, so their order matters. In units, the top goes from 10 to 8
    // when slot 65 shrinks from 3 to 1, to 13 when it grows to 6, and to 12 when slot 64 shrinks
    // from 2 to 1.
    const std::vector<Step> steps = {
        {"replace smaller", LoadChrChip, small, 65, 65, {a, small, c, d}},
        {"replace larger", LoadChrChip, large, 65, 65, {a, large, c, d}},
        {"replace first", LoadChrChip, small, 64, 64, {small, large, c, d}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        EXPECT_EQ(st.op(st.file, st.slot), st.result);
        // m_nOtherCount is one past the last slot used, not a number of sheets: it is 64 when
        // empty and 68 with four sheets loaded.
        EXPECT_EQ(s.m_nOtherCount, 64 + static_cast<int>(st.expect.size()));
        for (size_t i = 0; i < st.expect.size(); ++i)
            EXPECT_TRUE(Holds(s, 64 + static_cast<int>(i), st.expect[i])) << "slot " << 64 + i;
        ExpectContiguous(s);
    }

    // A middle release keeps the count, the last one lowers it.
    EXPECT_EQ(ReleaseChrChip(65), 68);
    // The slot number stays taken with size 0, so slots 66 and 67 keep their numbers while their
    // bytes move down over the gap.
    EXPECT_EQ(s.Size(65), 0u);
    EXPECT_TRUE(Holds(s, 64, small));
    EXPECT_TRUE(Holds(s, 66, c));
    EXPECT_TRUE(Holds(s, 67, d));
    ExpectContiguous(s);
    EXPECT_EQ(ReleaseChrChip(CHR_SLOT_LAST), 67);
    ExpectContiguous(s);
    // The next append starts right after the last slot.
    EXPECT_EQ(LoadChrChip(e, CHR_SLOT_LAST), 67);
    // In units, slot 64 takes 1, the released slot 65 takes 0 and slot 66 takes 1, so the new
    // sheet starts at unit 2.
    EXPECT_EQ(s.Start(67), s.Start(66) + s.Size(66));
    EXPECT_TRUE(Holds(s, 66, c));
    EXPECT_TRUE(Holds(s, 67, e));
    // A released slot can be filled again in place.
    EXPECT_EQ(LoadChrChip(b, 65), 65);
    EXPECT_TRUE(Holds(s, 65, b));
    EXPECT_TRUE(Holds(s, 66, c));
    ExpectContiguous(s);
    // Popping drops the last slot of both stores.
    PopChrChipPat();
    EXPECT_EQ(s.m_nOtherCount, 67);
    // The start of the popped slot can still be read, and it is where the top must have returned
    // to.
    EXPECT_EQ(s.m_dwTop, s.Start(67));
}

TEST_F(ChipStoreTest, RefusalsLeaveTheStoreAsItWas)
{
    const DWORD one = Add(1, 0x11), big = Add(150, 0x22);
    const DWORD empty = Put(testkit::ChrSheetFile({}, 0), 0);
    // The header claims 3 units, but only 256 words follow it.
    const DWORD shortFile = Put(testkit::ChrSheetFile(std::vector<uint16_t>(256, 7), 3), 0);
    // One byte cannot hold even the two-byte count.
    const DWORD oneByte = Put({0x01}, 0);
    Mount();
    g_ChrChipStore.m_nReload[0] = -1;
    ASSERT_EQ(LoadChrChip(one, CHR_SLOT_LAST), 64);
    ASSERT_EQ(LoadPartyChrChip(one, 0), 0);
    // Both the bookkeeping and the area's bytes are copied after one sheet was loaded on each
    // side, so a refusal that moves or overwrites either sheet shows up at the end.
    const CChrStore before = g_ChrChipStore;
    const std::vector<BYTE> bytes = m_chip;

    struct Case {
        const char* what;
        int result;
    };
    // The loads run here, in order, while the array is being initialised; the loop below only
    // compares their results. Since the refusals follow one another, each also relies on the
    // earlier ones having changed nothing.
    const Case cases[] = {
        {"no units", LoadChrChip(empty, CHR_SLOT_LAST)},
        {"count past the bytes", LoadChrChip(shortFile, CHR_SLOT_LAST)},
        {"shorter than the count", LoadChrChip(oneByte, CHR_SLOT_LAST)},
        {"missing entry", LoadChrChip(MakeEntryId(kArchive, 999), CHR_SLOT_LAST)},
        {"party slot through the other loader", LoadChrChip(one, 0)},
        {"slot 128", LoadChrChip(one, 128)},
        {"no room", LoadChrChip(big, CHR_SLOT_LAST)},
        {"growth into the party half", LoadChrChip(big, 64)},
        {"non-party slot through the party loader", LoadPartyChrChip(one, 64)},
        {"party append past the top", LoadPartyChrChip(big, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, -1) << c.what;
    // This refusal returns the slot number instead of -1, so the result alone does not tell it
    // from a success. The comparisons below show that the old sheet stayed.
    EXPECT_EQ(LoadPartyChrChip(big, 0), 0) << "party growth past the top";
    // The result is the unchanged count, 65, for the one sheet in slot 64.
    EXPECT_EQ(ReleaseChrChip(3), 65) << "party slots are never released";
    EXPECT_EQ(std::memcmp(&before, &g_ChrChipStore, sizeof(CChrStore)), 0);
    EXPECT_EQ(bytes, m_chip);
}

TEST_F(ChipStoreTest, AllSixtyFourOtherSlotsInUseRefusesTheNext)
{
    const DWORD one = Add(1, 0x33);
    Mount();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(LoadChrChip(one, CHR_SLOT_LAST), 64 + i);
    EXPECT_EQ(LoadChrChip(one, CHR_SLOT_LAST), -1);
    // 128 is one past the last slot, 127. After the release the count is 127, which is also the
    // slot the next append receives.
    EXPECT_EQ(g_ChrChipStore.m_nOtherCount, 128);
    // Releasing the last frees the slot again.
    EXPECT_EQ(ReleaseChrChip(CHR_SLOT_LAST), 127);
    EXPECT_EQ(LoadChrChip(one, CHR_SLOT_LAST), 127);
}

TEST_F(ChipStoreTest, PartySheetsStackDownAndReplaceInPlace)
{
    const DWORD a = Add(2, 0xA0), b = Add(3, 0xB0), c = Add(1, 0xC0), small = Add(1, 0x50), large = Add(4, 0x60);
    const DWORD other = Add(2, 0x70);
    Mount();
    EXPECT_EQ(LoadPartyChrChip(a, 0), 0);
    EXPECT_EQ(LoadPartyChrChip(b, 1), 1);
    EXPECT_EQ(LoadPartyChrChip(c, 2), 2);
    EXPECT_EQ(LoadChrChip(other, CHR_SLOT_LAST), 64);
    const CChrStore& s = g_ChrChipStore;
    // Party sheets grow down from the area's end: slot 0 ends at the end, slot 1 ends where slot 0
    // starts, and the last one's start is the party bottom.
    EXPECT_EQ(s.Start(0) + s.Size(0), kChipArea);
    EXPECT_EQ(s.Start(2), s.m_dwPartyBottom);

    struct Step {
        const char* what;
        DWORD file;
        int slot;
        std::vector<DWORD> expect;
    };
    // Starting from 2, 3 and 1 units, the party takes 4 units after the first step, 7 after the
    // second and 9 after the third. Slot 2 is never reloaded, yet it must move each time.
    const Step steps[] = {
        {"smaller", small, 1, {a, small, c}},
        {"larger", large, 1, {a, large, c}},
        {"first larger", large, 0, {large, large, c}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        EXPECT_EQ(LoadPartyChrChip(st.file, st.slot), st.slot);
        DWORD dwEnd = kChipArea;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(Holds(s, i, st.expect[static_cast<size_t>(i)])) << "slot " << i;
            EXPECT_EQ(s.Start(i) + s.Size(i), dwEnd) << "slot " << i;
            dwEnd = s.Start(i);
        }
        EXPECT_EQ(s.m_dwPartyBottom, dwEnd);
        EXPECT_TRUE(Holds(s, 64, other));
    }
    // Emptying the other half keeps the party sheets; what the other half
    // held reads 0xFF, memory no sheet ever held is not touched.
    const DWORD dwTop = s.m_dwTop;
    InitChrChipPatLoadNPL(true);
    EXPECT_TRUE(Holds(s, 1, large));
    EXPECT_EQ(s.m_nOtherCount, 64);
    EXPECT_EQ(std::count(m_chip.begin(), m_chip.begin() + dwTop, 0xFF), static_cast<long>(dwTop));
    // The gap between the halves still reads 0 because the vector started out zeroed. This holds
    // only while no earlier step has put a sheet there.
    EXPECT_EQ(std::count(m_chip.begin() + dwTop, m_chip.begin() + s.m_dwPartyBottom, 0),
              static_cast<long>(s.m_dwPartyBottom - dwTop));
    // The reset below moves the bottom back to the area's end, so the old value is needed to find
    // where the sheets were.
    const DWORD dwPartyBottom = s.m_dwPartyBottom;
    ResetChrChipPatToParty();
    EXPECT_EQ(s.m_nPartyCount, 0);
    EXPECT_EQ(s.m_dwPartyBottom, kChipArea);
    // The next fill empties where the party's sheets were.
    InitChrChipPatLoadNPL(true);
    EXPECT_EQ(std::count(m_chip.begin() + dwPartyBottom, m_chip.end(), 0xFF),
              static_cast<long>(kChipArea - dwPartyBottom));
    EXPECT_EQ(m_chip[0], 0xFF);
}

TEST_F(ChipStoreTest, ReloadListsRestoreTheSameFilesInTheSameSlots)
{
    const DWORD a = Add(1, 1), b = Add(2, 2), c = Add(1, 3), pa = Add(1, 4), pb = Add(1, 5);
    Mount();
    // The store is global, so entries from an earlier test could otherwise be reloaded along with
    // these.
    ClearChrChipLists();
    for (DWORD f : {a, b, c})
        LoadChrChip(f, CHR_SLOT_LAST);
    for (DWORD f : {pa, pb})
        LoadChrPat(f, CHR_SLOT_LAST);
    LoadChrChip(a, 65);  // a replacement registers its new file
    // Empties the slots but must leave the reload lists alone, because the two reload calls below
    // are given no file ids.
    InitChrChipPatLoadNPL(false);
    EXPECT_EQ(g_ChrChipStore.m_nOtherCount, 64);
    ReloadChrChips();
    ReloadChrPats();
    EXPECT_TRUE(Holds(g_ChrChipStore, 64, a));
    EXPECT_TRUE(Holds(g_ChrChipStore, 65, a));
    EXPECT_TRUE(Holds(g_ChrChipStore, 66, c));
    EXPECT_EQ(g_ChrChipStore.m_nOtherCount, 67);
    EXPECT_TRUE(Holds(g_ChrPatStore, 64, pa));
    EXPECT_TRUE(Holds(g_ChrPatStore, 65, pb));
    EXPECT_EQ(g_ChrPatStore.m_nOtherCount, 66);
    // Three sheets use entries 0 to 2. The replacement in slot 65 overwrote its entry rather than
    // adding a fourth, so entry 3 is still unused.
    EXPECT_EQ(g_ChrChipStore.m_nReload[3], -1);
}

// Party members come from the scenario engine; position 1 is empty here.
std::map<int, std::array<DWORD, 4>> s_Party;
// Fills in two chip files followed by two pattern files, or returns false and leaves the array
// untouched when the position has no member.
bool FakePartyFiles(int nPos, DWORD (&adw)[4])
{
    auto it = s_Party.find(nPos);
    if (it == s_Party.end())
        return false;
    for (int i = 0; i < 4; ++i)
        adw[i] = it->second[static_cast<size_t>(i)];
    return true;
}

TEST_F(ChipStoreTest, PartyLoadPairsMembersWithSlots)
{
    const DWORD c1 = Add(1, 0x11), c2 = Add(2, 0x12), p1 = Add(1, 0x21), p2 = Add(1, 0x22);
    const DWORD d1 = Add(1, 0x31), d2 = Add(1, 0x32), q1 = Add(1, 0x41), q2 = Add(1, 0x42);
    Mount();
    LoadPartyChipPat();  // unset hook: no members, nothing breaks
    EXPECT_EQ(g_ChrChipStore.m_nPartyCount, 0);
    s_Party = {{0, {c1, c2, p1, p2}}, {2, {d1, d2, q1, q2}}};
    g_ChipStoreHooks.pfnGetPartyChipFiles = FakePartyFiles;
    // The first round loads into an empty party half, the second reloads over the sheets already
    // there; both must end in the same state.
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        if (nRound == 0)
            LoadPartyChipPat();
        else
            ReloadPartyChipPat();
        EXPECT_EQ(g_ChrChipStore.m_nPartyCount, 4);
        EXPECT_TRUE(Holds(g_ChrChipStore, 0, c1));
        EXPECT_TRUE(Holds(g_ChrChipStore, 1, c2));
        EXPECT_TRUE(Holds(g_ChrChipStore, 2, d1));
        // Slots follow the members found, not their positions: position 1 is empty, so the member
        // at position 2 gets slots 2 and 3.
        EXPECT_TRUE(Holds(g_ChrChipStore, 3, d2));
        EXPECT_TRUE(Holds(g_ChrPatStore, 0, p1));
        EXPECT_TRUE(Holds(g_ChrPatStore, 1, p2));
        EXPECT_TRUE(Holds(g_ChrPatStore, 2, q1));
        EXPECT_TRUE(Holds(g_ChrPatStore, 3, q2));
        // The same sheets again take the same room, not twice as much.
        EXPECT_EQ(g_ChrChipStore.m_dwPartyBottom, kChipArea - 5 * CHR_UNIT_SIZE);
    }
    // The map outlives the fixture, so the ids of this test's archive must not stay in it.
    s_Party.clear();
}

TEST_F(ChipStoreTest, ChipTextureNeedsBothSheetsAndAPatternInRange)
{
    const DWORD chips = Add(2, 1), pats = Add(2, 2);
    Mount();
    LoadChrChip(chips, CHR_SLOT_LAST);
    // The same slot number is looked up in both stores, so a chip sheet in slot 64 is not enough
    // on its own.
    EXPECT_EQ(GetChrChipTexture(nullptr, 64, 0), nullptr) << "no pattern sheet";
    LoadChrPat(pats, CHR_SLOT_LAST);
    // The sheet has 2 units, so patterns 0 and 1 exist and 2 is the first one out of range.
    EXPECT_EQ(GetChrChipTexture(nullptr, 64, 2), nullptr) << "pattern past the sheet";
    EXPECT_EQ(GetChrChipTexture(nullptr, 64, -1), nullptr);
    EXPECT_EQ(GetChrChipTexture(nullptr, 65, 0), nullptr) << "slot not loaded";
    EXPECT_EQ(GetChrChipTexture(nullptr, 128, 0), nullptr);
    EXPECT_EQ(GetChrChipTexture(nullptr, 0, 0), nullptr) << "no party sheet";
}

} // namespace

// The pair loader the board and insect games share: each file into the
// next free slot of its store; a failed chip file leaves the out slot none.
TEST_F(ChipStoreTest, ChipAndPatternPairsTakeTheNextFreeSlots)
{
    const DWORD chip1 = Add(2, 0x31), pat1 = Add(1, 0x32), chip2 = Add(1, 0x33), pat2 = Add(3, 0x34);
    Mount();
    ASSERT_EQ(LoadChrPat(pat1, CHR_SLOT_LAST), 64);  // the pattern store already ahead by one
    WORD wSlot = 0;
    EXPECT_TRUE(LoadChrChipPat(&wSlot, chip1, pat1));
    // The reported slot is that of the chip store; the pattern went into slot 65 of its own store.
    EXPECT_EQ(wSlot, 64);
    EXPECT_TRUE(Holds(g_ChrChipStore, 64, chip1));
    EXPECT_TRUE(Holds(g_ChrPatStore, 65, pat1));
    EXPECT_TRUE(LoadChrChipPat(&wSlot, chip2, pat2));
    EXPECT_EQ(wSlot, 65);
    EXPECT_TRUE(Holds(g_ChrChipStore, 65, chip2));
    EXPECT_TRUE(Holds(g_ChrPatStore, 66, pat2));

    // The cases run in order from counts of 66 chips and 67 patterns. With the chip file missing,
    // the pattern is still loaded and its count goes to 68. With the pattern file missing, the
    // chip still takes slot 66 and that slot is reported, although the call returns false.
    struct Case {
        const char* what;
        DWORD chip, pat;
        WORD wantSlot;
        int wantChips, wantPats;
    } cases[] = {
        {"missing chip file", MakeEntryId(kArchive, 900), pat1, CHR_CHIP_NONE, 66, 68},
        {"missing pattern file", chip1, MakeEntryId(kArchive, 901), 66, 67, 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset so that a slot left over from the previous call cannot pass for this one's result.
        wSlot = 0;
        EXPECT_FALSE(LoadChrChipPat(&wSlot, c.chip, c.pat));
        EXPECT_EQ(wSlot, c.wantSlot);
        EXPECT_EQ(g_ChrChipStore.m_nOtherCount, c.wantChips);
        EXPECT_EQ(g_ChrPatStore.m_nOtherCount, c.wantPats);
    }
}
