/*
 * Builds a complete small battle as bytes in memory, writes it to archives in a fresh folder and
 * points the program's globals at it. MakeBattleSet yields the data, AddBattleSet puts it into an
 * archive writer and InstallBattleSetTables hands the same tables to the look-ups.
 * BattleSetFixture runs these steps in order and owns the buffers the globals point into, so it
 * must outlive the battle. BattleSetScene wraps a fixture, adds camera, clock and hooks, and
 * drives the battle one tick at a time.
 */
#include "testkit/battle_set_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "battle/battle.h"
#include "battle/battle_map.h"
#include "battle/battle_present_placeholders.h"
#include "core/app_state.h"
#include "core/archive.h"
#include "core/frame_timer.h"
#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "render/fade.h"
#include "field/chip_store.h"
#include "field/map_cache.h"
#include "field/map_object.h"
#include "render/state_cache.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/battle_data_writer.h"
#include "testkit/battle_fixture.h"
#include "testkit/battle_grid_writer.h"
#include "testkit/bs_assembler.h"
#include "testkit/data_table_writer.h"
#include "testkit/fake_screen_device.h"
#include "testkit/map_object_writer.h"
#include "testkit/model_writer.h"
#include "testkit/octree_writer.h"
#include "ui/window_manager.h"
#include "win_base.h"
#include "win_file.h"

namespace testkit {

namespace {

constexpr uint32_t kMemberFace = 0x2f002e;
constexpr int kAttackMagic = 1;
constexpr DWORD kChipArea = 256 * 1024, kPatArea = 64 * 1024, kTemp = 512 * 1024;

// The attack AI entry: always (chance 100), nearest target, the attack
// script, magic 1.
std::vector<uint8_t> AttackEntry()
{
    std::vector<uint8_t> e(24, 0);
    e[0] = 1;
    e[1] = 100;
    e[2] = 0;
    e[5] = static_cast<uint8_t>(kBsAttackScript);
    e[6] = static_cast<uint8_t>(kAttackMagic);
    return e;
}

// Every entry ends at once; the attack entry walks to the target, plays
// the damage and applies the result.
std::vector<uint8_t> ObjectScript()
{
    BsAsm a;
    // Even an empty list turns the chip section on: Image then writes its end mark and the closing
    // zero of the model names. EndBlock makes no such call.
    a.Chips({});
    const BsLabel end = a.Label(), attack = a.Label();
    // A label takes the code position at the moment of Bind, so each Bind must stand before the Op
    // it names; here end is 0 and attack is 1.
    a.Bind(end).Op("end");
    a.Bind(attack)
        .Op("walk_to_target", {int64_t{4000}})
        .Op("damage_anime", {sel::target, int64_t{0}, int64_t{0}})
        .Op("apply_result", {sel::every_target})
        .Op("end");
    for (int n = 0; n < kBsEntries; ++n)
        a.Entry(n, n == kBsAttackScript ? attack : end);
    return a.Image();
}

// A shared block (magic, item) whose entries all end at once.
std::vector<uint8_t> EndBlock()
{
    BsAsm a;
    const BsLabel end = a.Label();
    a.Bind(end).Op("end");
    for (int n = 0; n < kBsEntries; ++n)
        a.Entry(n, end);
    return a.Image();
}

// Holds what both status blocks share. HP, flags, stats and AI parameters keep the BtStatus
// defaults until MakeBattleSet changes them on the returned copy.
BtStatus Status(uint32_t chr, const char* name)
{
    BtStatus s;
    s.chrData = chr;
    s.symbol = kBsSymbol;
    s.name = name;
    s.attackEntry = AttackEntry();
    return s;
}

std::map<int, BtMagic> MagicRecords()
{
    std::map<int, BtMagic> m;
    // Key 30 fixes the length of the table, because MagicTable builds records up to the largest
    // key; the blank records can then be changed in place below.
    for (int n = 0; n <= 30; ++n)
        m[n] = BtMagic{};
    BtMagic attack;
    attack.flags = 0x0010 | 0x0100;  // offensive, sure hit
    attack.kind1 = 1;                // physical damage
    attack.area = 1;                 // a blow from a cell next to the target
    attack.reach = 1;
    attack.size = 1;
    attack.delay = 20;
    for (int n : {1, 2, 9})
        m[n] = attack;
    // These two differ from a blank record only in area and delay; flags and kinds stay 0, so they
    // carry no damage entry.
    for (int n : {4, 6}) {
        m[n].area = 50;
        m[n].delay = 20;
    }
    return m;
}

}  // namespace

BattleSetData MakeBattleSet(const BattleSetOptions& o)
{
    BattleSetData d;
    // ---- tables ----
    BtSet set;
    set.id = o.set;
    set.flags = o.setFlags;
    set.map = o.map;
    set.clearColour = 0;
    BtMonsterSet ms;
    ms.ids[0] = kBsEnemyStatus;
    ms.music = o.music;
    ms.place[0] = ms.back[0] = BtPlace(kBsEnemyCell[0], kBsEnemyCell[1], kBsEnemyCell[2]);
    set.sets = {ms};
    d.tables[T_BTSET1] = BtSetTable({set});
    d.tables[T_MAGIC] = MagicTable(MagicRecords());
    d.tables[T_ITEM] = ItemTable({});
    d.tables[T_NAME] = NameTable({{0, {kBsMemberStatus, 0}}});

    // ---- entries ----
    for (uint32_t id = 0x2f0000; id <= 0x2f0004; ++id)
        d.entries[id] = RawPicture(256, 256, static_cast<uint16_t>(0xF000 | id));
    d.entries[kMemberFace] = RawPicture(256, 256, 0x8421);
    d.entries[kBsSymbol] = RawPicture(32, 32, 0xF00F);
    d.entries[kBsMagicBlock] = EndBlock();
    d.entries[kBsItemBlock] = EndBlock();
    d.entries[kBsMemberChr] = ObjectScript();
    d.entries[kBsEnemyChr] = ObjectScript();
    BtStatus member = Status(kBsMemberChr, "Hero");
    member.maxHp = member.hp = static_cast<uint32_t>(o.memberHp);
    member.flags2 = 0x0004;  // felled, the member stays down on the field
    if (o.memberRuns) {
        member.aiParam[0] = 3;
        member.aiParam[1] = 100;
    }
    d.entries[kBsMemberStatus] = StatusBlockBytes(member);
    BtStatus enemy = Status(kBsEnemyChr, "Slime");
    // A strong enemy ignores enemyHp; its HP comes from the fixed value.
    enemy.maxHp = enemy.hp = o.strongEnemy ? 60000 : o.enemyHp;
    if (o.strongEnemy)
        for (uint16_t& s : enemy.stats)
            s = 999;
    d.entries[kBsEnemyStatus] = StatusBlockBytes(enemy);

    // ---- the battle map ----
    d.named.emplace_back(MAP_ARCHIVE_MODEL, o.map + "._X3", WriteModel(MakeFloorModel(8.5f, 0xFF808080u)));
    d.named.emplace_back(MAP_ARCHIVE_MOVE, o.map + "._CT",
                         WriteOctree(OctLeaf({-1, -1, -1}, {18, 2, 18}, OctFloor(0, 0, 17, 17, 0))));
    // All 289 cells are free, so nothing on the grid blocks the walk to the target.
    d.named.emplace_back(BT_MAPHIT_ARCHIVE, o.map + "._MH",
                         MapHitFull(0, 0, std::vector<uint8_t>(BT_GRID_CELLS, 0), 0));
    if (o.mapObject) {
        OpsFile ops;
        OpsObject crate;
        crate.name = "crate";
        crate.pos = {4, 0, 4};
        ops.objects = {crate};
        ops.lights = {OpsLight{}};
        ops.ambient = kBsMapAmbient;
        d.named.emplace_back(MAP_OBJECT_ARCHIVE, o.map + "._op", WriteMapObjectFile(ops));
        ModelDesc model = MakeStaticQuadModel();
        model.frames[0].materials[0].texture[0] = "";
        d.named.emplace_back(MAP_OBJECT_MODEL_ARCHIVE, "crate._X3", WriteModel(model));
    }
    return d;
}

void AddBattleSet(ArchiveWriter& w, const BattleSetData& d)
{
    BattleArchive arc;
    arc.m_entries = d.entries;
    arc.AddTo(w);
    for (const auto& [archive, name, bytes] : d.named)
        w.Add(archive, name, bytes);
    std::map<int, std::vector<uint8_t>> byIndex;
    // The low 16 bits of a table's entry id are its index inside the archive, so two tables
    // sharing them would leave only the later one here.
    for (const auto& [table, bytes] : d.tables)
        byIndex[static_cast<int>(GetTextTableEntryId(static_cast<ETextTable>(table)) & 0xFFFF)] = bytes;
    AddTableArchive(w, byIndex);
}

void InstallBattleSetTables(const BattleSetData& d)
{
    for (const auto& [table, bytes] : d.tables)
        SetTextTable(static_cast<ETextTable>(table), bytes.data(), static_cast<DWORD>(bytes.size()));
}

void SetBattleParty(const BattleSetOptions& o)
{
    SGameState& g = g_GameState;
    // Clears the whole state, so whatever is not set below is zero and nothing carries over from
    // an earlier test.
    std::memset(static_cast<void*>(&g), 0, sizeof(g));
    // Zero is a real character number, so after the clearing every slot would name character 0.
    // All slots get 255 first, then slot 0 alone is given character 0.
    for (DWORD& p : g.m_dwParty)
        p = 255;
    for (int c = 0; c < CHR_COUNT; ++c) {
        g.m_wNameRecordId[c] = static_cast<WORD>(c);
        g.m_byChrState[c] = 255;
    }
    g.m_dwParty[0] = 0;
    g.m_byChrState[0] = o.memberAi ? 0 : 255;
    // The formation is stored relative to the grid: cell (8, 5) less (5, 2) gives (3, 3).
    g.m_byFormation[0][0] = static_cast<BYTE>(kBsMemberCell[0] - 5);
    g.m_byFormation[0][1] = static_cast<BYTE>(kBsMemberCell[1] - 2);
    g.m_wEquip[0][0] = 1000;
    SChrStatus& s = g.m_ChrStatus[0];
    s.m_wLevel = 10;
    s.m_nMaxHP = s.m_nHP = o.memberHp;
    s.m_wMaxEP = s.m_wEP = 20;
    s.m_wCPMax = 200;
    for (SHORT& v : s.m_sStat)
        v = 10;
    // Strength and movement replace the 10 that the loop gave every stat, so these lines must
    // follow it.
    s.m_sStat[STAT_STR] = static_cast<SHORT>(o.memberStr);
    s.m_sStat[STAT_MOV] = 4;
    s.m_sRNG = 1;
}

BattleSetFixture::BattleSetFixture(const BattleSetOptions& o, const std::string& name)
    : options(o),
      data(MakeBattleSet(o)),
      m_dirTable(ARCHIVE_DIR_TABLE_SIZE),
      m_readBuffer(ARCHIVE_READ_BUFFER_SIZE),
      m_chip(kChipArea),
      m_pat(kPatArea),
      m_temp(kTemp)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    folder = std::string(work ? work : ".") + "/btset_" + name;
    // Removes what an earlier run with the same name left, so only this set's archives are found.
    // Two live fixtures need different names, as they would share the folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ArchiveWriter w;
    AddBattleSet(w, data);
    w.Write(folder);

    setenv("VRN_GAME_DIR", folder.c_str(), 1);
    VrnResetProgramDir();
    // Saved before the next line overwrites it, and put back by the destructor.
    m_savedProgramDir = g_szProgramDir;
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
    g_bUseArchive = 1;
    // The directory table and read buffer must be in place before LoadArchiveDirs, which reads the
    // archives just written.
    SetArchiveWorkAreas(m_dirTable.data(), m_readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
    LoadArchiveDirs();
    SetChrStoreAreas(m_chip.data(), kChipArea, m_pat.data(), kPatArea, m_temp.data(), kTemp);
    // One device for the whole run: the state cache must never point at a
    // device that is gone.
    static std::unique_ptr<FakeDevice> s_pDevice = MakeCurrentFakeDevice();
    // Later fixtures get the device the first one made. The destructor clears only the global
    // pointer, so it is set again for each fixture.
    device = s_pDevice.get();
    g_pd3dDevice = device;
    BindDeviceStateCache(device);
    // Earlier tests in the same process may have let the texture cache free
    // the battle's textures behind its pointers: a fresh battle holds none.
    for (IDirect3DTexture8*& t : g_pBtTexture)
        t = nullptr;
    for (IDirect3DTexture8*& t : g_pBtFaceTexture)
        t = nullptr;
    ClearTextTables();
    // Passes the member, not a temporary: the look-ups receive pointers into its vectors, which
    // live until after the destructor has cleared the tables.
    InstallBattleSetTables(data);
    SetBattleParty(o);
    // Drops maps kept from an earlier battle, which may have used the same map name with other
    // contents.
    ReleaseMapCache();
}

BattleSetFixture::~BattleSetFixture()
{
    // The battle's windows made their tiles on this device.
    CloseAllWindows();
    ReleaseAllWindows();
    // Objects and the battle's device objects are released while g_pd3dDevice is still set; it
    // becomes null only afterwards.
    for (int n = 0; n < BT_OBJ_COUNT; ++n)
        ReleaseBtObjWork(n);
    g_Battle.ReleaseDeviceObjects();
    ReleaseMapCache();
    g_pd3dDevice = nullptr;
    ClearTextTables();
    // The chip, pattern and temporary buffers are members and die after this body, so the store
    // must let go of them here; the archive work areas below follow the same rule.
    SetChrStoreAreas(nullptr, 0, nullptr, 0, nullptr, 0);
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_savedProgramDir.c_str());
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}

// The fixture is built first, then the camera is copied before the body resets it, so the
// destructor can restore the caller's camera.
BattleSetScene::BattleSetScene(const BattleSetOptions& o, const std::string& name)
    : fx(o, name), m_savedCamera(std::make_unique<CCamera>(g_Camera))
{
    g_Camera = CCamera();
    // The camera was assigned from a temporary, so its parameter pointer is aimed explicitly at
    // the global camera's own default block.
    g_Camera.m_pParam = &g_Camera.m_DefaultParam;
    SetFieldGameRecord(&g_GameState);
    g_bActiveApp = 1;
    StopFade();
    // The clock goes manual before the frame timer is reset and resumed, so the timer starts on
    // test time and not on real time.
    VrnClockSetManual(true);
    g_FrameTimer.Reset();
    g_FrameTimer.Resume(0);
    // Constructs a new battle in the global's own storage: g_Battle returns to its constructed
    // state at the same address.
    new (&g_Battle) CBattle();
    InstallBattleHooks();
    InstallBattleScriptHooks();
    InstallBattleHudHooks();
}

// The fixture member is destroyed after this body, so the battle's objects are released with the
// life hooks already empty and the camera restored.
BattleSetScene::~BattleSetScene()
{
    g_BtLifeHooks = {};
    VrnClockSetManual(false);
    SetFieldGameRecord(nullptr);
    g_Camera = *m_savedCamera;
}

bool BattleSetScene::Pass()
{
    // A thirtieth of a second is 33,333.3 microseconds; rounding up lets each pass see a full tick
    // elapsed.
    VrnClockAdvanceUs(33334);
    return g_Battle.RunPass(&first);
}

bool BattleSetScene::Run(int nLimit)
{
    // The pass that ends the loop is not counted: if the third pass returns false, passes is 2.
    // After a timeout it equals nLimit.
    for (passes = 0; passes < nLimit; ++passes)
        if (!Pass())
            return true;
    return false;
}

}  // namespace testkit
