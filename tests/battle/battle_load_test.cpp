// Battle data loading over a test archive: status blocks read within their
// size, party and monster-set slots, the shared chip cache, faces and
// textures on the recording device, the Z-Craft area and device loss.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_present_placeholders.h"
#include "core/app_state.h"
#include "core/archive.h"
#include "battle/battle_hooks.h"
#include "field/chip_store.h"
#include "field/map_cache.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/archive_writer.h"
#include "testkit/battle_data_writer.h"
#include "testkit/battle_set_fixture.h"
#include "testkit/chip_writer.h"
#include "testkit/fake_screen_device.h"
#include "win_base.h"
#include "win_file.h"

namespace fs = std::filesystem;
using testkit::BtChrData;
using testkit::BtOwnAction;
using testkit::BtStatus;

namespace {

// The fixture's vectors m_chip, m_pat and m_temp are allocated with these same constants that
// SetChrStoreAreas receives, so a size and its buffer cannot drift apart. The Z-Craft test needs a
// 1000-unit sheet to be larger than the chip part; raise kChipArea only with that test in mind.
constexpr DWORD kChipArea = 256 * 1024;
constexpr DWORD kPatArea = 64 * 1024;
constexpr DWORD kTemp = 512 * 1024;
// Ids of the fixture's entries (archive 0x31).
constexpr DWORD kChr = 0x310001;      // character data without chips
constexpr DWORD kChrChip = 0x310002;  // character data with chip pair A
constexpr DWORD kChipA = 0x310010, kPatA = 0x310011, kChipB = 0x310012, kPatB = 0x310013;
constexpr DWORD kSymbol = 0x310020;
// Id 0x310099 must stay unused: several tests name it as character data, a chip file or a picture
// that the archive does not have, and expect the load to fail. Ids from 0x310050 upward are put in
// by single tests.
constexpr DWORD kEnemy = 0x310030, kEnemyChip = 0x310031, kBroken = 0x310032, kParty0 = 0x310040,
                kGuest20 = 0x310041, kChr99 = 0x310042, kParty1 = 0x310043;

// Gives each test its own game folder, a clean battle state and an archive that exists only in
// memory at first. SetUp fills m_arc with the default entries, a test may add or replace some, and
// Mount then writes the files and opens them. Entries put in after Mount do not reach the disk, so
// all changes come before it.
class BattleLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* work = std::getenv("VRN_TEST_WORK");
        // The running test's name is part of the path, so tests do not see each other's archives;
        // removing the folder first clears what an earlier run left behind.
        m_folder = std::string(work ? work : ".") + "/btload_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        setenv("VRN_GAME_DIR", m_folder.c_str(), 1);
        VrnResetProgramDir();
        // The old directory has to be copied before the next line overwrites the global buffer,
        // because TearDown writes it back.
        m_savedProgramDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(m_folder).c_str());
        SetChrStoreAreas(m_chip.data(), kChipArea, m_pat.data(), kPatArea, m_temp.data(), kTemp);
        // One device for the whole run: the state cache of later tests must
        // never point at a device that is gone.
        static std::unique_ptr<testkit::FakeDevice> s_pDevice = testkit::MakeCurrentFakeDevice();
        m_pDevice = s_pDevice.get();
        g_pd3dDevice = m_pDevice;
        BindDeviceStateCache(m_pDevice);
        m_pDevice->m_Calls.clear();
        // Zero is a real character id here, so clearing the state is not enough: a zeroed party
        // would hold character 0 in each position. The loops below therefore write 255, which
        // stands for an empty position.
        std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
        for (int c = 0; c < CHR_COUNT; ++c) {
            // Each character starts with its own id as name record. The script-number tests show
            // that another value here means a different look of the same character.
            g_GameState.m_wNameRecordId[c] = static_cast<WORD>(c);
            g_GameState.m_byChrState[c] = 255;
        }
        for (DWORD& p : g_GameState.m_dwParty)
            p = 255;
        // g_Battle is a global that outlives the test, so its constructor is run again on the same
        // storage and the test starts from a newly built object rather than from what the previous
        // one left.
        new (&g_Battle) CBattle();
        g_Battle.Reset(0);
        g_Battle.ReloadZCraftChips();
        DefaultEntries();
    }
    void TearDown() override
    {
        // Only the global pointer is cleared. The device itself is a static of SetUp and lives on,
        // so the textures released below still have the device they came from.
        g_pd3dDevice = nullptr;
        for (int n = 0; n < BT_OBJ_COUNT; ++n)
            ReleaseBtObjWork(n);
        g_Battle.ReleaseDeviceObjects();
        ClearTextTables();
        // Comes after the objects have given back their chips: the stores work inside the
        // fixture's vectors, which are destroyed once TearDown is over, so the global stores must
        // let go of them first.
        SetChrStoreAreas(nullptr, 0, nullptr, 0, nullptr, 0);
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_savedProgramDir.c_str());
        // The archive reader also works in buffers owned by the fixture and must not keep pointers
        // to them.
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    // Fills m_arc only; nothing is written until Mount. A test can therefore Put the same id again
    // to change a default, as the failing party member test does with kParty0.
    void DefaultEntries()
    {
        m_arc.Put(kChr, testkit::ChrDataBytes(BtChrData{}));
        BtChrData withChip;
        withChip.chips = {{kChipA, kPatA}};
        m_arc.Put(kChrChip, testkit::ChrDataBytes(withChip));
        // The first argument is the number of units in the sheet and the second a mark byte that
        // shows up at offset 1 of the loaded data. Each chip and pattern has its own mark, so a
        // test can tell which file ended up in a slot: pair A fills 2 chip units and 1 pattern
        // unit.
        m_arc.Put(kChipA, testkit::MarkedSheetFile(2, 0xA1));
        m_arc.Put(kPatA, testkit::MarkedSheetFile(1, 0xA2));
        m_arc.Put(kChipB, testkit::MarkedSheetFile(3, 0xB1));
        m_arc.Put(kPatB, testkit::MarkedSheetFile(1, 0xB2));
        m_arc.Put(kSymbol, testkit::RawPicture(32, 32, 0xF00F));
        m_arc.Put(kEnemy, testkit::StatusBlockBytes(Status(kChr, 10, "Slime")));
        m_arc.Put(kEnemyChip, testkit::StatusBlockBytes(Status(kChrChip, 12, "Bat")));
        std::vector<uint8_t> broken = testkit::StatusBlockBytes(Status(kChr, 1, "X"));
        // The block is built whole and then kept at its first 150 bytes, so it ends before its
        // data does and the parser has to refuse it.
        broken.resize(150);
        m_arc.Put(kBroken, broken);
        m_arc.Put(kParty0, testkit::StatusBlockBytes(Status(kChr, 1, "Hero")));
        m_arc.Put(kParty1, testkit::StatusBlockBytes(Status(kChr, 1, "Mage")));
        BtStatus guest = Status(kChr, 30, "Guest");
        // An AI type unlike the 255 and 1 that the party test expects for other slots, so a 7 in a
        // slot can only come from this status file.
        guest.aiType = 7;
        m_arc.Put(kGuest20, testkit::StatusBlockBytes(guest));
        BtStatus s99 = Status(kChr, 40, "Double");
        // The odd value 777 marks HP read from the file, against the 55 that the party test puts
        // in the game state. The AI type 3 below is there to be overridden: character 99 is
        // expected to load with 255.
        s99.maxHp = 777;
        s99.hp = 777;
        s99.aiType = 3;
        m_arc.Put(kChr99, testkit::StatusBlockBytes(s99));
        for (DWORD id : {0x2f0000u, 0x2f0001u, 0x2f0002u, 0x2f0003u, 0x2f0004u, 0x2f003eu, 0x2f002eu})
            m_arc.Put(id, testkit::RawPicture(256, 256, static_cast<uint16_t>(id)));
    }
    static BtStatus Status(DWORD dwChr, uint16_t level, const char* name)
    {
        BtStatus s;
        s.chrData = dwChr;
        s.symbol = kSymbol;
        s.level = level;
        s.name = name;
        return s;
    }
    // Writes the archives, hands the reader its work areas and loads the directories, in that
    // order: the directories are read from the files just written, into the table just set. The
    // character name table comes last.
    void Mount()
    {
        testkit::ArchiveWriter w;
        m_arc.AddTo(w);
        for (const auto& [archive, name, bytes] : m_named)
            w.Add(archive, name, bytes);
        w.Write(m_folder);
        SetArchiveWorkAreas(m_dirTable.data(), m_readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
        // Each row gives a character id and its first and second status file, with 0 for none:
        // only character 1 has both, and character 5 has neither. The bytes are kept in a member
        // so that they stay valid while the table is set.
        m_name = testkit::NameTable({{0, {kParty0, 0}}, {1, {kParty1, kParty1}}, {20, {kGuest20, 0}},
                                     {99, {kChr99, 0}}, {5, {0, 0}}});
        SetTextTable(T_NAME, m_name.data(), static_cast<DWORD>(m_name.size()));
    }
    int CountCalls(const std::string& prefix) const
    {
        int n = 0;
        // rfind with position 0 can match only at the start of the string, so this tests for a
        // prefix. A recorded call counts whatever follows the prefix.
        for (const std::string& c : m_pDevice->m_Calls)
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    std::string m_folder, m_savedProgramDir;
    std::vector<BYTE> m_dirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> m_readBuffer = std::vector<BYTE>(ARCHIVE_READ_BUFFER_SIZE);
    std::vector<BYTE> m_chip = std::vector<BYTE>(kChipArea);
    std::vector<BYTE> m_pat = std::vector<BYTE>(kPatArea);
    std::vector<BYTE> m_temp = std::vector<BYTE>(kTemp);
    std::vector<uint8_t> m_name;
    testkit::BattleArchive m_arc;
    // Extra files as archive number, name and bytes, for data that is looked up by name. Must be
    // filled before Mount; only the device loss test uses it.
    std::vector<std::tuple<int, std::string, std::vector<uint8_t>>> m_named;
    // Not owned: the static pointer in SetUp keeps the device alive for the whole run.
    testkit::FakeDevice* m_pDevice = nullptr;
};

// ---- the status block on its own ----

struct ParseCase {
    const char* what;
    // Changes a default block before it is turned into bytes. Function pointers suffice here,
    // since the lambdas in the table capture nothing.
    void (*edit)(BtStatus&);
    // Passed on as the parser's last argument: 1 for an eased retry, 0 otherwise.
    int easy;
    bool ok;
    // Looks at the records of object 9 after a successful parse. Refused blocks leave it null, as
    // there is no result to look at.
    void (*check)(const SBtObjWork&, const SBtChrDisp&);
};

const ParseCase kParseCases[] = {
    {"81 magic entries keep 80; crafts read in place",
     [](BtStatus& s) {
         // One entry more than the record can hold. Byte 0 of an entry is its index and byte 1
         // marks its group: 0xA0 magic, 0xA1 craft, 0xA2 Z-Craft. A parser that stepped over only
         // the 80 entries it keeps would take the 81st magic entry for the first craft, and
         // CraftUse[0] would then show 0xA0.
         s.magic = 81;
         s.craft = 11;
         s.zcraft = 2;
     },
     0, true,
     [](const SBtObjWork& o, const SBtChrDisp&) {
         EXPECT_EQ(o.MagicUse[79].byData[0], 79);
         EXPECT_EQ(o.MagicUse[79].byData[1], 0xA0);
         EXPECT_EQ(o.CraftUse[0].byData[1], 0xA1);
         EXPECT_EQ(o.CraftUse[9].byData[0], 9);
         EXPECT_EQ(o.ZCraftUse[1].byData[1], 0xA2);
         EXPECT_STREQ(o.szName, "Enemy");
     }},
    {"HP above the maximum is cut",
     [](BtStatus& s) {
         s.maxHp = 50;
         s.hp = 80;
     },
     0, true, [](const SBtObjWork& o, const SBtChrDisp&) { EXPECT_EQ(o.BaseStatus.m_nHP, 50); }},
    {"CP cap 250 -> 200 and CP 230 -> 200",
     [](BtStatus& s) {
         // A CP of 230 would pass against the cap of 250 as written, so it has to be held against
         // the cut cap of 200.
         s.cpCap = 250;
         s.cp = 230;
     },
     0, true,
     [](const SBtObjWork& o, const SBtChrDisp&) {
         EXPECT_EQ(o.BaseStatus.m_wCPMax, 200);
         EXPECT_EQ(o.BaseStatus.m_wCP, 200);
     }},
    {"drop item 0xFFFF reads 0",
     [](BtStatus& s) {
         s.drop[0] = 0xFFFF;
         s.drop[1] = 321;
         s.dropRate[1] = 40;
     },
     0, true,
     [](const SBtObjWork& o, const SBtChrDisp&) {
         EXPECT_EQ(o.wDropItem[0], 0);
         EXPECT_EQ(o.wDropItem[1], 321);
         EXPECT_EQ(o.byDropRate[1], 40);
     }},
    {"eased section ignored outside an eased retry",
     [](BtStatus& s) { s.eased = true; }, 0, true,
     [](const SBtObjWork& o, const SBtChrDisp&) { EXPECT_EQ(o.BaseStatus.m_nMaxHP, 100); }},
    {"eased section applied in an eased retry",
     [](BtStatus& s) {
         // The eased values replace the normal ones and go through the same cuts: HP 60 against a
         // maximum of 40 gives 40.
         s.eased = true;
         s.easedLevel = 3;
         s.easedMaxHp = 40;
         s.easedHp = 60;
         s.easedDrop[0] = 0xFFFF;
     },
     1, true,
     [](const SBtObjWork& o, const SBtChrDisp&) {
         EXPECT_EQ(o.BaseStatus.m_wLevel, 3);
         EXPECT_EQ(o.BaseStatus.m_nMaxHP, 40);
         EXPECT_EQ(o.BaseStatus.m_nHP, 40);
         EXPECT_EQ(o.wAiType, 0);
     }},
    {"kind-16 area data is copied",
     [](BtStatus& s) {
         // The first action has kind 0 and no area, so its pointer stays null; the second brings
         // four bytes. That shows the areas are stored by action index and not packed together.
         s.own = {BtOwnAction{1000, 0}, BtOwnAction{1001, 16, {0, 1, 0xAA, 0xBB}}};
         s.own[1].name = "Ring";
         s.own[1].help = "Around";
     },
     0, true,
     [](const SBtObjWork& o, const SBtChrDisp&) {
         EXPECT_EQ(o.pOwnArea[0], nullptr);
         ASSERT_NE(o.pOwnArea[1], nullptr);
         EXPECT_EQ(o.dwOwnAreaSize[1], 4u);
         EXPECT_EQ(o.pOwnArea[1][2], 0xAA);
         EXPECT_STREQ(o.OwnCraftText[1].szName, "Ring");
         EXPECT_STREQ(o.OwnCraftText[1].szHelp, "Around");
     }},
    {"values land in the records",
     [](BtStatus& s) {
         s.exp = 345;
         s.flags = 0x0100;
         s.dispFlags = 0x0004;
         // Rates are shifted by one on the way in: rates[2] of the block data arrives as
         // wElementRate[3], while entry 0 reads 100.
         s.rates[2] = 150;
         s.kiral[6] = 9;
         s.text2 = "second";
     },
     0, true,
     [](const SBtObjWork& o, const SBtChrDisp& d) {
         EXPECT_EQ(o.BaseStatus.m_dwExp, 345u);
         EXPECT_TRUE(o.wFlags & 0x0100);
         EXPECT_TRUE(d.Chr.m_wKind & 0x0004);
         EXPECT_EQ(o.wElementRate[0], 100);
         EXPECT_EQ(o.wElementRate[3], 150);
         EXPECT_EQ(o.byKiralDrop[6], 9);
         EXPECT_FLOAT_EQ(o.fSize, 0.5f);
         EXPECT_FLOAT_EQ(d.vLoadVec.z, -3.0f);
         EXPECT_EQ(d.byBounds[3], 250);
         EXPECT_EQ(o.AttackEntry.byData[23], 0xC0 + 23);
         EXPECT_STREQ(d.Chr.m_szName, "Enemy");
         EXPECT_STREQ(o.szText2, "second");
     }},
    {"17 own actions refuse the block", [](BtStatus& s) { s.ownCountOverride = 17; }, 0, false, nullptr},
    {"own actions past the end refuse the block", [](BtStatus& s) { s.ownCountOverride = 5; }, 0, false, nullptr},
    {"area size past the block refuses it",
     [](BtStatus& s) {
         s.own = {BtOwnAction{1000, 16, {1, 2}}};
         // The block holds two area bytes but claims a size close to the largest signed 32-bit
         // value, so a parser that believed it would read far outside the buffer.
         s.own[0].areaSizeOverride = 0x7FFFFFFF;
     },
     0, false, nullptr},
    {"eased offset past the block refuses it in an eased retry",
     [](BtStatus& s) {
         s.eased = true;
         // The offset matters only because this case runs with easy set to 1; outside an eased
         // retry the section is ignored, as a case above shows.
         s.easedOffsetOverride = 0xFFF0;
     },
     1, false, nullptr},
};

TEST(BattleStatusParse, TableOfBlocks)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.what);
        // Each case reuses object 9, so both of its records are emptied first; otherwise a value
        // from the previous block could satisfy a check.
        g_Battle.ClearObjWork(9);
        g_Battle.ClearDisp(9);
        BtStatus s;
        c.edit(s);
        const std::vector<uint8_t> b = testkit::StatusBlockBytes(s);
        ASSERT_EQ(ParseStatusBlock(b.data(), static_cast<DWORD>(b.size()), 9, c.easy), c.ok);
        if (c.check)
            c.check(g_BtObjWork[9], g_BtChrDisp[9]);
    }
}

// The whole block must parse first, so that each refusal in the loop can only come from the
// missing bytes. It holds magic, an own action with area data and the eased section, and it is
// parsed as an eased retry because the eased section would otherwise be ignored.
TEST(BattleStatusParse, EveryShorterCutIsRefused)
{
    BtStatus s;
    s.magic = 2;
    s.own = {BtOwnAction{1000, 16, {7, 7, 7}}};
    s.eased = true;
    const std::vector<uint8_t> b = testkit::StatusBlockBytes(s);
    ASSERT_TRUE(ParseStatusBlock(b.data(), static_cast<DWORD>(b.size()), 9, 1));
    // Cut anywhere before the eased section ends (its own bytes are checked
    // as a whole), the block is refused rather than read past.
    for (size_t n = 0; n < b.size(); ++n) {
        // Every cut is a vector of exactly n bytes, so a read past the end leaves the allocation
        // and a memory checker can see it. With n at 0 the data pointer may even be null.
        std::vector<uint8_t> cut(b.begin(), b.begin() + static_cast<long>(n));
        EXPECT_FALSE(ParseStatusBlock(cut.data(), static_cast<DWORD>(cut.size()), 9, 1)) << n;
    }
}

// ---- slots and resources ----

TEST_F(BattleLoadTest, PartySlotsFromTheParty)
{
    Mount();
    // Positions: 99, 0, 20 (a guest), 1 with the second status file, then
    // 0 again at position 4 (an AI ally however it is loaded).
    const DWORD party[] = {99, 0, 20, 1, 0, 255};
    for (size_t i = 0; i < std::size(party); ++i)
        g_GameState.m_dwParty[i] = party[i];
    // Makes character 1 load from its second status file, which is what turns it into a guest.
    g_GameState.m_byByteTable[1] = 1;
    g_GameState.m_ChrStatus[0].m_wLevel = 7;
    // Level 7 and HP 55 differ from the status file of character 0, so the checks can tell which
    // source was used.
    g_GameState.m_ChrStatus[0].m_nMaxHP = g_GameState.m_ChrStatus[0].m_nHP = 55;
    g_GameState.m_byChrState[0] = 255;
    g_GameState.m_wEquip[0][0] = 1234;
    ASSERT_TRUE(g_Battle.LoadParty(4));

    // Members fill the slots from 0 and guests the slots from 4, both in party order. Here 99, 0
    // and the repeated 0 go to slots 0, 1 and 2, slot 3 stays empty, and 20 and 1 go to slots 4
    // and 5. A slot number is therefore not a party position.
    const SBtObjWork* o = g_BtObjWork;
    EXPECT_EQ(o[0].wChrId, 99);
    EXPECT_EQ(o[0].wAiType, 255);
    EXPECT_EQ(o[0].Status.m_nMaxHP, 777) << "99 takes its values from its status data";
    EXPECT_EQ(o[1].wChrId, 0);
    EXPECT_EQ(o[1].Status.m_nHP, 55) << "a party member takes the game state's status";
    EXPECT_EQ(o[1].wEquip[0], 1234);
    EXPECT_EQ(o[2].wChrId, 0) << "position 4 takes the next main slot";
    EXPECT_TRUE(o[2].wFlags & BTF_GUEST);
    EXPECT_EQ(o[2].wAiType, 1);
    EXPECT_TRUE(o[3].wFlags & BTF_ABSENT);
    EXPECT_EQ(o[4].wChrId, 20);
    EXPECT_EQ(o[4].wFlags & (BTF_PARTY | BTF_GUEST | BTF_ABSENT), BTF_PARTY | BTF_GUEST);
    EXPECT_EQ(o[4].wAiType, 7);
    EXPECT_EQ(o[5].wChrId, 1) << "the second status file makes a guest";
    for (int n : {0, 1, 4, 5})
        EXPECT_TRUE(g_BtChrDisp[n].Chr.m_wKind & BTF_PARTY) << n;
}

TEST_F(BattleLoadTest, PartyMemberThatFailsFailsTheLoad)
{
    // The status block itself is sound but points to character data that does not exist. For a
    // party member this fails the whole load, whereas a broken monster only leaves its own slot
    // empty.
    m_arc.Put(kParty0, testkit::StatusBlockBytes(Status(0x310099, 1, "NoChr")));
    Mount();
    g_GameState.m_dwParty[0] = 0;
    g_GameState.m_dwParty[1] = 255;
    EXPECT_FALSE(g_Battle.LoadParty(4));
    EXPECT_TRUE(g_BtObjWork[0].wFlags & BTF_ABSENT);
}

TEST_F(BattleLoadTest, MonsterSetsWithAndWithoutTemplates)
{
    Mount();
    // Entry i goes to object 8 + i. With flag 0x10 the last two entries are templates and go to
    // objects 19 and 20 instead of 14 and 15. Only the last entry has level 12, so the level shows
    // where it went: object 15 without the flag, 20 with it.
    const DWORD list[8] = {kEnemy, 0, kBroken, kEnemy, kEnemy, kEnemy, kEnemy, kEnemyChip};
    for (WORD wFlags : {WORD(0), WORD(0x10)}) {
        SCOPED_TRACE(wFlags);
        g_Battle.Reset(0);
        g_Battle.ReloadZCraftChips();
        EXPECT_TRUE(g_Battle.LoadMonsterSet(list, wFlags));
        EXPECT_EQ(g_BtObjWork[8].wFlags & (BTF_ENEMY | BTF_ABSENT), BTF_ENEMY);
        EXPECT_TRUE(g_BtObjWork[9].wFlags & BTF_ABSENT);
        EXPECT_TRUE(g_BtObjWork[10].wFlags & BTF_ABSENT) << "a broken entry leaves its slot empty";
        EXPECT_STREQ(g_BtObjWork[8].szName, "Slime");
        const bool bTemplates = wFlags & 0x10;
        EXPECT_EQ((g_BtObjWork[14].wFlags & BTF_ABSENT) != 0, bTemplates);
        EXPECT_EQ((g_BtObjWork[15].wFlags & BTF_ABSENT) != 0, bTemplates);
        EXPECT_EQ((g_BtObjWork[19].wFlags & BTF_ABSENT) != 0, !bTemplates);
        EXPECT_EQ((g_BtObjWork[20].wFlags & BTF_ABSENT) != 0, !bTemplates);
        EXPECT_EQ(g_BtObjWork[bTemplates ? 20 : 15].BaseStatus.m_wLevel, 12);
        // Gives back what the objects hold, so the second pass starts with no chips in use by the
        // first.
        for (int n = 0; n < BT_OBJ_COUNT; ++n)
            ReleaseBtObjWork(n);
    }
}

TEST_F(BattleLoadTest, EnemiesSharingAChipLoadItOnceAndKeepItUntilTheLastGoes)
{
    Mount();
    ASSERT_TRUE(g_Battle.LoadObjectStatus(kEnemyChip, 8));
    // Taken after the first load: the second enemy uses the same pair, so the store's top must not
    // move again.
    const DWORD dwTopBefore = g_ChrChipStore.m_dwTop;
    ASSERT_TRUE(g_Battle.LoadObjectStatus(kEnemyChip, 9));
    const BYTE slot = g_BtChrDisp[8].byChipSlot[0];
    EXPECT_EQ(g_BtChrDisp[9].byChipSlot[0], slot);
    EXPECT_EQ(g_BtChrDisp[8].byChipSlot[1], 255);
    EXPECT_EQ(g_ChrChipStore.m_dwTop, dwTopBefore);
    // One use for each object that holds the slot; the data stays until the last use is given
    // back.
    EXPECT_EQ(g_Battle.m_wChipUse[slot], 2);
    EXPECT_EQ(g_ChrChipStore.Size(slot), 2 * CHR_UNIT_SIZE);
    EXPECT_EQ(g_ChrPatStore.Size(slot), CHR_UNIT_SIZE);

    g_Battle.ReleaseChrWork(8);
    EXPECT_NE(g_ChrChipStore.Data(slot), nullptr) << "object 9 still draws from the slot";
    EXPECT_EQ(LoadChipPtn(kChipA, kPatA), slot) << "the cache still knows it";
    // The LoadChipPtn call above took a use of its own, and this gives it back. Without it,
    // releasing object 9 would leave one use open and the slot would keep its data.
    g_Battle.ReleaseChipSlot(slot);
    g_Battle.ReleaseChrWork(9);
    EXPECT_EQ(g_ChrChipStore.Data(slot), nullptr);
    // 0xFFFFFFFF marks a cache entry that knows no pair, so a later load cannot find data that is
    // gone.
    EXPECT_EQ(g_Battle.m_dwChipCache[slot], 0xFFFFFFFFu);
    // The freed slot is the next one used.
    EXPECT_EQ(LoadChipPtn(kChipB, kPatB), slot);
}

TEST_F(BattleLoadTest, ChipListsStopAtSixteenAndMustEnd)
{
    BtChrData many;
    // Seventeen times the same pair: the first 16 are taken and the last is ignored without
    // failing the load. All 16 share one slot, but each list entry counts as a use, hence the
    // count of 16 below.
    for (int i = 0; i < 17; ++i)
        many.chips.push_back({kChipA, kPatA});
    many.models = {};
    m_arc.Put(0x310050, testkit::ChrDataBytes(many));
    BtChrData unended;
    unended.chips = {{kChipA, kPatA}};
    unended.unendedChips = true;
    m_arc.Put(0x310051, testkit::ChrDataBytes(unended));
    BtChrData badChip;
    badChip.chips = {{0x310099, kPatA}};
    m_arc.Put(0x310052, testkit::ChrDataBytes(badChip));
    Mount();
    ASSERT_TRUE(g_Battle.LoadChrData(8, 0x310050));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(g_BtChrDisp[8].byChipSlot[k], g_BtChrDisp[8].byChipSlot[0]) << k;
    EXPECT_EQ(g_Battle.m_wChipUse[g_BtChrDisp[8].byChipSlot[0]], 16);
    EXPECT_FALSE(g_Battle.LoadChrData(9, 0x310051));
    EXPECT_FALSE(g_Battle.LoadChrData(10, 0x310052));
    EXPECT_FALSE(g_Battle.LoadChrData(11, 0x310099)) << "no such entry";
}

TEST_F(BattleLoadTest, FacesAndTexturesOnTheDevice)
{
    // These lookups need no archive, so they come before Mount. An id without a face gives 0,
    // which makes LoadFaceData leave that texture null rather than fail.
    EXPECT_EQ(GetFaceEntry(18), 0x2f003eu);
    EXPECT_EQ(GetFaceEntry(0), 0x2f002eu);
    EXPECT_EQ(GetFaceEntry(19), 0u);
    EXPECT_EQ(GetFaceEntry(255), 0u);
    Mount();
    g_BtObjWork[0].wFlags = BTF_PARTY;
    g_BtObjWork[0].wChrId = 18;
    g_BtObjWork[1].wFlags = BTF_PARTY;
    g_BtObjWork[1].wChrId = 19;
    ASSERT_TRUE(LoadSystemData());
    ASSERT_TRUE(LoadFaceData());
    EXPECT_NE(g_pBtFaceTexture[0], nullptr);
    EXPECT_EQ(g_pBtFaceTexture[1], nullptr) << "19 has no face";
    for (int slot : {0, 1, 2, 4, 5})
        EXPECT_NE(g_pBtTexture[slot], nullptr) << slot;
    // Slot 5 holds entry 0x2f0003 and slot 4 entry 0x2f0004.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(g_pBtTexture[5]->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<const WORD*>(lr.pBits)[0], 0x0003);
    g_pBtTexture[5]->UnlockRect(0);
    // The five textures in the slots just checked and the one face of object 0 make 6. The symbol
    // atlas in slot 3 is not among them.
    EXPECT_EQ(CountCalls("CreateTexture 256 256 1 0"), 6);

    // The symbol atlas: object 9's cell is (32, 32).
    ASSERT_TRUE(LoadSymbolTexture(kSymbol, 9));
    ASSERT_EQ(g_pBtTexture[3]->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const WORD* px = static_cast<const WORD*>(lr.pBits);
    // The lock reports the pitch in bytes and a pixel takes two, so half of it is the step from
    // row to row in WORDs.
    const int pitch = lr.Pitch / 2;
    // With eight cells of 32 pixels in a row, object 9 lies in column 9 % 8 = 1 and row 9 / 8 = 1.
    // Pixel (31, 31) belongs to the cell of object 0 and has to stay untouched.
    EXPECT_EQ(px[32 * pitch + 32], 0xF00F);
    EXPECT_EQ(px[31 * pitch + 31], 0);
    g_pBtTexture[3]->UnlockRect(0);

    g_BtObjWork[1].wChrId = 0;
    m_pDevice->m_Calls.clear();
    EXPECT_FALSE(LoadSymbolTexture(0x310099, 2));
}

TEST_F(BattleLoadTest, ZCraftAreaAndItsOverflowRefusals)
{
    m_arc.Put(0x310060, testkit::MarkedSheetFile(4, 0x51));
    m_arc.Put(0x310061, testkit::MarkedSheetFile(1, 0x52));
    m_arc.Put(0x310062, testkit::MarkedSheetFile(1000, 0x53));  // larger than the area
    Mount();
    SBtObjWork* o = &g_BtObjWork[2];
    ASSERT_TRUE(LoadZCraftChip(o, 3, 0x310060, 0x310061));
    // Slot 116 is the first of the Z-Craft part, which ends at CHR_SLOT_COUNT; ordinary chips stay
    // below it.
    EXPECT_EQ(g_BtChrDisp[2].byChipSlot[3], 116);
    EXPECT_EQ(g_ChrChipStore.Size(116), 4 * CHR_UNIT_SIZE);
    EXPECT_EQ(g_ChrChipStore.Data(116)[1], 0x51);
    EXPECT_EQ(g_ChrPatStore.Size(116), CHR_UNIT_SIZE);
    EXPECT_EQ(g_BtChrDisp[2].dwZCraftChip[3], 0x310060u);

    EXPECT_FALSE(LoadZCraftChip(o, 4, 0x310062, 0x310061)) << "past the chip part's end";
    EXPECT_FALSE(LoadZCraftChip(o, 4, 0x310099, 0x310061)) << "no such chip file";
    // A chip and its pattern share one slot number, so a refused pair must leave both stores at
    // the same count, even when only one of the two files was at fault.
    EXPECT_EQ(g_ChrChipStore.m_nOtherCount, 117);
    EXPECT_EQ(g_ChrPatStore.m_nOtherCount, 117);
    // Fills slots 117 to 127, so the next load is refused for want of a slot although its small
    // sheet was accepted just before.
    for (int i = 117; i < CHR_SLOT_COUNT; ++i)
        ASSERT_TRUE(LoadZCraftChip(o, 0, 0x310061, 0x310061)) << i;
    EXPECT_FALSE(LoadZCraftChip(o, 0, 0x310061, 0x310061)) << "128 slots";

    // A reset empties only the Z-Craft part; ordinary chips stay.
    const SHORT nOrdinary = LoadChipPtn(kChipA, kPatA);
    ASSERT_GE(nOrdinary, 64);
    ASSERT_LT(nOrdinary, 116);
    ResetZCraftChip();
    EXPECT_EQ(g_ChrChipStore.m_nOtherCount, 116);
    EXPECT_EQ(g_ChrChipStore.Data(116), nullptr);
    EXPECT_EQ(g_ChrChipStore.Data(nOrdinary)[1], 0xA1);
    // Remembered pairs come back in a rebuild.
    RebuildZCraftChip();
    // The slot is read again from the display record instead of assuming 116, since the rebuild
    // hands out slots anew.
    EXPECT_EQ(g_ChrChipStore.Data(g_BtChrDisp[2].byChipSlot[3])[1], 0x51);
    // Unlike ResetZCraftChip, this also forgets the remembered pairs, so a later rebuild has
    // nothing to load for them.
    ResetRebuildZCraftChip();
    EXPECT_EQ(g_BtChrDisp[2].dwZCraftChip[3], 0xFFFFFFFFu);
}

TEST_F(BattleLoadTest, DeviceLossReleasesAndRebuilds)
{
    // The battle set's map: the rebuild loads its geometry again.
    const testkit::BattleSetData set = testkit::MakeBattleSet({});
    m_named = set.named;
    const std::vector<uint8_t>& btset = set.tables.at(T_BTSET1);
    SetTextTable(T_BTSET1, btset.data(), static_cast<DWORD>(btset.size()));
    g_Battle.m_dwBtlSetNo = 1;
    Mount();
    ASSERT_TRUE(g_Battle.LoadObjectStatus(kEnemyChip, 8));
    // Object 0 is set up by hand with just what the rebuild needs: its party flag and character id
    // for the face, and its symbol id for the atlas.
    g_BtObjWork[0].wFlags = BTF_PARTY;
    g_BtObjWork[0].wChrId = 0;
    g_BtObjWork[0].dwSymbolId = kSymbol;
    ASSERT_TRUE(g_Battle.LoadChrData(0, kChr));
    ASSERT_TRUE(LoadSystemData());
    ASSERT_TRUE(LoadFaceData());
    g_Battle.ReleaseDeviceObjects();
    for (IDirect3DTexture8* t : g_pBtTexture)
        EXPECT_EQ(t, nullptr);
    EXPECT_EQ(g_pBtFaceTexture[0], nullptr);
    EXPECT_EQ(g_ChrChipStore.m_nOtherCount, CHR_PARTY_SLOTS);

    // Clears the record so that the count further down covers the rebuild alone.
    m_pDevice->m_Calls.clear();
    // The program's own release drops the map with the rest of the cache.
    ReleaseMapCache();
    ASSERT_EQ(g_pMapModel, nullptr);

    // Static because a lambda used as a plain function pointer cannot capture a local. It is set
    // to 0 separately since a static keeps its value when the test is repeated in one run.
    static int s_nRebinds;
    s_nRebinds = 0;
    g_BtHudHooks.pfnRebindTextures = [] { ++s_nRebinds; };
    const bool bRebuilt = g_Battle.RebuildDeviceObjects();
    // The hook is removed before the result is asserted: a failed ASSERT leaves the test at once,
    // and the hook would stay set for later tests.
    g_BtHudHooks.pfnRebindTextures = nullptr;
    ASSERT_TRUE(bRebuilt);
    EXPECT_NE(g_pMapModel, nullptr) << "the battle map is loaded again";
    EXPECT_EQ(s_nRebinds, 1) << "the gauges and panels take the new texture";
    EXPECT_NE(g_pBtTexture[0], nullptr);
    EXPECT_NE(g_pBtTexture[3], nullptr);
    EXPECT_NE(g_pBtFaceTexture[0], nullptr);
    // Five system textures, one face and the symbol atlas make 7; objects 0 and 8 share the atlas.
    EXPECT_EQ(CountCalls("CreateTexture 256 256 1 0"), 7);
    const BYTE slot = g_BtChrDisp[8].byChipSlot[0];
    ASSERT_NE(g_ChrChipStore.Data(slot), nullptr);
    EXPECT_EQ(g_ChrChipStore.Data(slot)[1], 0xA1);

    // A set that names no map cannot be rebuilt.
    g_Battle.m_dwBtlSetNo = 7;
    EXPECT_FALSE(g_Battle.RebuildDeviceObjects());
    ReleaseMapCache();
}

TEST_F(BattleLoadTest, TransformationAndItsEnd)
{
    BtStatus form = Status(kChr, 1, "Beast");
    form.maxHp = 50;  // percentages of the old values
    form.hp = 50;
    form.maxEp = 200;
    form.ep = 100;
    m_arc.Put(0x310070, testkit::StatusBlockBytes(form));
    Mount();
    g_GameState.m_dwParty[0] = 0;
    SChrStatus& gs = g_GameState.m_ChrStatus[0];
    gs.m_wLevel = 10;
    gs.m_nMaxHP = gs.m_nHP = 400;
    gs.m_wMaxEP = gs.m_wEP = 50;
    gs.m_wCPMax = 200;
    gs.m_wCP = 100;
    ASSERT_TRUE(g_Battle.LoadParty(4));
    SBtObjWork& o = g_BtObjWork[0];
    // The base values differ from the game state's 400 and 50, so the results show what the
    // percentages apply to: 300 * 50 / 100 = 150 HP, 40 * 200 / 100 = 80 maximum EP and 40 * 100 /
    // 100 = 40 EP.
    o.BaseStatus.m_nMaxHP = o.BaseStatus.m_nHP = 300;
    o.BaseStatus.m_wMaxEP = o.BaseStatus.m_wEP = 40;
    o.BaseStatus.m_dwExp = 1234;
    // Action time and position belong to the running battle, not to the form, and must survive the
    // change of status block.
    o.dwAt = 77;
    o.pDisp->Chr.m_vPos[0] = 6;

    g_Battle.m_Transform = {0, 0x310070, 0, 0};
    EXPECT_EQ(g_Battle.Transform(&o), -1);
    EXPECT_EQ(o.BaseStatus.m_nMaxHP, 150);
    EXPECT_EQ(o.BaseStatus.m_wMaxEP, 80);
    EXPECT_EQ(o.BaseStatus.m_wEP, 40);
    EXPECT_EQ(o.BaseStatus.m_dwExp, 1234u);
    EXPECT_EQ(o.Status.m_nMaxHP, 150);
    EXPECT_EQ(o.wTransform, 0) << "it came from character 0";
    EXPECT_EQ(o.wChrId, 0);
    EXPECT_EQ(o.dwAt, 77u);
    EXPECT_FLOAT_EQ(o.pDisp->Chr.m_vPos[0], 6);
    EXPECT_STREQ(o.szName, "Beast");
    EXPECT_EQ(o.wActCount, 100);
    EXPECT_EQ(o.wFlags & (BTF_PARTY | BTF_ABSENT), BTF_PARTY);

    // Back: HP keeps its share of the maximum; an old maximum of 0 gives
    // the new maximum.
    o.Status.m_nHP = 75;
    o.Status.m_wMaxEP = 0;
    o.Status.m_wCPMax = 0;
    g_Battle.EndTransform(&o);
    // Since 0 is a valid character to return to, the end of a transformation needs BT_NONE as its
    // own mark.
    EXPECT_EQ(o.wTransform, BT_NONE);
    EXPECT_EQ(o.Status.m_nMaxHP, 400);
    EXPECT_EQ(o.Status.m_nHP, 200);
    EXPECT_EQ(o.Status.m_wEP, 50);
    EXPECT_EQ(o.Status.m_wCP, 200);
    EXPECT_STREQ(o.pDisp->Chr.m_szName, "Hero");
    g_Battle.EndTransform(&o);
    EXPECT_EQ(o.Status.m_nHP, 200) << "nothing to end";
}

} // namespace
