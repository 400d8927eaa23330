// Scenes through the real loaders: scene and entry files in test archives,
// a loose floor map, the field's map cache, camera and actor code.
#include "script/scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/bgm.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "render/capture_over_archives.h"
#include "render/fade.h"
#include "render/obj_file.h"
#include "render/zsort.h"
#include "script/game_state.h"
#include "script/script_fixture.h"
#include "testkit/log_capture.h"
#include "testkit/scene_writer.h"
#include "testkit/xmesh_writer.h"
#include "win_file.h"

namespace fs = std::filesystem;
using namespace testkit;

namespace {

constexpr int kSceneArchive = 0x31;
// Masked out of the flag comparisons, because whether an actor is still dropping right after the
// entry is not what these tests settle.
constexpr int kFalling = 0x0800;  // set while an actor drops onto the ground

bool Logged(const CLogCapture& log, const std::string& text) { return log.Bytes().find(text) != std::string::npos; }

// A BGM player that only records what it is asked.
struct RecordingBgm : CBgmPlayer {
    int nPlays = 0;
    // Counts the call and then lets the base class do its part. A test can thus tell a track left
    // alone from one started again under the same number.
    bool Play(int nNo) override
    {
        ++nPlays;
        return CBgmPlayer::Play(nNo);
    }
};

// A test adds its files to the archives, mounts them and then enters the scene, in that order. The
// map comes from a loose file that SetUp writes, so a scene built by Scene() finds a floor without
// further work.
class SceneTest : public CaptureDeviceOverArchives {
protected:
    void SetUp() override
    {
        // First, because the folder used further down belongs to the base fixture.
        CaptureDeviceOverArchives::SetUp();
        scripttest::ResetScriptEngine();
        // -1 stands for no scene loaded. An id left over from another test would make Entry treat
        // the scene as already loaded and skip the reset.
        g_Script.m_nScene = -1;
        g_Script.m_nFadeKind = 0;
        std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s\\", VrnToWindowsPath(fs::absolute(folder).string()).c_str());
        g_MapCache = MapCache{};
        ReleaseMapCache();
        InstallFieldHooks();
        InstallScriptFieldHooks();
        g_bUseArchive = 1;
        // MAP25 and m.x must agree with the map folder and file that Scene() writes into the
        // header.
        const std::string map = fs::absolute(folder).string() + "/map/x-file/MAP25/m.x";
        fs::create_directories(fs::path(map).parent_path());
        XFrameDesc f;
        // A flat floor at height 0 from -20 to 20 on both axes, wide enough for the actors that
        // Scene() places.
        f.meshes = {XFloor(-20, -20, 20, 20, 0)};
        std::ofstream(map, std::ios::binary) << XMeshFileText({f});
        // Three of the four party places are filled; the fresh entry test relies on the fourth
        // giving an unused actor.
        for (int p = 0; p < 3; ++p)
            g_GameState.m_dwParty[p] = static_cast<DWORD>(p);
        // The player is a member of the fixture, so TearDown has to clear this global before the
        // object goes away.
        g_pBgmPlayer = &bgm;
        SetFieldGameState(&g_GameState.m_dwFlags, &g_GameState.m_dwFlags2);
    }
    void TearDown() override
    {
        g_pBgmPlayer = nullptr;
        ClearMeshList();
        ReleaseMapCache();
        g_MapCache = MapCache{};
        g_szDataDir[0] = 0;
        CaptureDeviceOverArchives::TearDown();
    }
    // A scene on the floor map with three records; function 0 is an empty
    // init, function 1 sets work 5 (the reinit).
    SceneSpec Scene(int nNpcs = 2)
    {
        SceneSpec s;
        s.mapFolder = "MAP25";
        s.mapFile = "m.x";
        // The entry number passed to Entry picks one of these: 0 starts at (1, 0, 2), 1 at (3, 0,
        // 4) and 2 at (5, 0, 6).
        s.records = {SceneRecordAt(1, 0, 2, 90), SceneRecordAt(3, 0, 4), SceneRecordAt(5, 0, 6, 180)};
        for (SSceneRecord& r : s.records) {
            r.m_sReinitSlot = 0;
            r.m_sReinitFunc = 1;
        }
        // NPCs stand in rows of ten, so number 23 is at x 3, z 2; even 120 of them do not share a
        // spot.
        for (int i = 0; i < nNpcs; ++i)
            s.npcs.push_back(SceneNpcAt(static_cast<float>(i % 10), 0, static_cast<float>(i / 10), 0, i, -1, -1, 0, 0));
        s.npcNames = {"Mika", "Tomo"};
        s.monsters = {SceneMonsterAt(7, 0, 7, 3)};
        return s;
    }
    // Writes the scene with its two script functions and returns the entry id. Call it before
    // MountArchives, and give a second scene in the same test a name of its own.
    uint32_t Add(const SceneSpec& s, const std::string& name = "SC0001._SN")
    {
        return AddSceneFile(archives, kSceneArchive, name, BuildSceneFile(s, [](ScriptAsm& a) {
                                a.Function(0).Cmd("end_thread");
                                // Work 5 holding 7 is how the tests see that the reinit function
                                // has run.
                                a.Function(1).Cmd("set_work", {5, ScriptExpr().Push(7)}).Cmd("end_thread");
                            }));
    }
    RecordingBgm bgm;
};

// Walks through what an entry leaves in the game record: party from actor 0, NPCs from 16,
// monsters straight after the NPCs.
TEST_F(SceneTest, AFreshEntryPlacesThePartyNpcsAndMonsters)
{
    const uint32_t id = Add(Scene());
    MountArchives();
    CLogCapture log;
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 0));
    EXPECT_EQ(g_Script.m_nScene, static_cast<int>(id));
    const SGameState& g = g_GameState;
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(g.m_FieldChr[p].m_wKind, 0x4101);
        EXPECT_EQ(g.m_FieldChr[p].m_wChrNo, p);
        EXPECT_EQ(g.m_FieldChr[p].m_wChip, 2 * p);
        EXPECT_EQ(g.m_FieldChr[p].m_byDrawOrder, 16 - p);
        EXPECT_EQ(g.m_FieldActor[p].m_wFlags & ~kFalling, 0x4020);
        // The same x for all three, since the followers start on the leader's spot from record 0.
        EXPECT_FLOAT_EQ(g.m_FieldChr[p].m_vPos[0], 1.0f);
        EXPECT_FLOAT_EQ(g.m_FieldChr[p].m_fDir, 90.0f);
    }
    EXPECT_EQ(g.m_FieldActor[3].m_wFlags, ACTOR_UNUSED);
    // One past the last NPC: 16 + 2 = 18, which is also the actor the first monster gets below.
    EXPECT_EQ(g.m_byNpcActorEnd, 18);
    EXPECT_EQ(g.m_FieldActor[16].m_wFlags & ~kFalling, ACTOR_TALKABLE);
    EXPECT_EQ(g.m_FieldChr[17].m_wChip, 65);
    EXPECT_STREQ(g.m_FieldChr[17].m_szName, "Tomo");
    EXPECT_EQ(g.m_FieldActor[17].m_sTalkSlot, 0);
    EXPECT_EQ(g.m_byMonsterCount, 1);
    EXPECT_EQ(g.m_FieldActor[18].m_wFlags & ~kFalling, ACTOR_MONSTER);
    EXPECT_FLOAT_EQ(g.m_FieldChr[18].m_fShadowSize, 0.85f);
    EXPECT_EQ(g.m_nWork[5], 7) << "the reinit function ran";
    EXPECT_NE(g.m_dwFlags & GFA_FOLLOW, 0u);
    EXPECT_TRUE(Logged(log, "CScript:Entry() Success!"));
    // The field reaches the scene's records through its hooks.
    EXPECT_EQ(g_FieldScriptHooks.pfnGetNpcCount(), 2);
    EXPECT_EQ(g_FieldScriptHooks.pfnGetMonsterCount(), 1);
    EXPECT_EQ(g_FieldScriptHooks.pfnGetMonsterRecord(0)->wBtlSet, 3);
    // The frame's visible-mesh list has room for the map's meshes.
    ASSERT_NE(g_pMapModel, nullptr);
    ResetMeshList();
    // With culling on, the count would depend on where the camera looks. The flag is global and is
    // put back right after the call.
    g_bModelNoCull = true;
    AddModelToMeshList(&g_pMapModel->m_Root);
    g_bModelNoCull = false;
    EXPECT_EQ(GetMeshListCount(), g_pMapModel->m_nMeshTotal);
    // Without this, an empty map would pass the comparison above as 0 against 0.
    EXPECT_GT(GetMeshListCount(), 0);
}

// The header's script ids fill the slots of the same number. An id that cannot be loaded makes the
// whole entry fail, and the log names the slot.
TEST_F(SceneTest, ScriptSlotsLoadFromTheHeaderAndAFailingSlotFailsTheScene)
{
    SceneSpec s = Scene();
    const uint32_t extra = AddSceneFile(archives, kSceneArchive, "EXTRA._SN", scripttest::RawFile({0x00}));
    s.scriptIds[1] = static_cast<int32_t>(extra);
    const uint32_t good = Add(s, "GOOD._SN");
    // Set after GOOD._SN has been built, so only BAD._SN carries it. The archive has no entry 99.
    s.scriptIds[2] = static_cast<int32_t>(MakeEntryId(kSceneArchive, 99));
    const uint32_t bad = Add(s, "BAD._SN");
    MountArchives();
    ASSERT_TRUE(g_Script.LoadScripts(static_cast<int>(good)));
    EXPECT_GT(g_Script.SlotSize(1), 0u);
    EXPECT_EQ(g_Script.SlotSize(3), 0u);
    // A slot without a script has to read as zeros; one byte in every 4096 is looked at to keep
    // the loop short.
    for (DWORD i = 0; i < SCRIPT_SLOT_SIZE; i += 4096)
        EXPECT_EQ(g_Script.SlotBase(3)[i], 0);
    CLogCapture log;
    EXPECT_FALSE(g_Script.Entry(static_cast<int>(bad), 0));
    char line[64];
    std::snprintf(line, sizeof(line), "load script No2-%x - failed!", MakeEntryId(kSceneArchive, 99));
    EXPECT_TRUE(Logged(log, line));
}

// Coordinates are stored in thousandths and divided by 1000 on loading. A plain box also has its
// corners sorted by axis: x 3000 and 1000 become 1 and 3, z 1000 and 500 become 0.5 and 1.
TEST_F(SceneTest, EventBoxesAreConvertedWhenLoaded)
{
    SceneSpec s = Scene();
    s.boxes = {SceneBox({3000, 2000, 1000}, {1000, 4000, 500}, 0, 0, 0),
               SceneBox({1000, 0, 1000}, {500, 2000, 0}, EVBOX_CYLINDER, 0, 0)};
    const uint32_t id = Add(s);
    MountArchives();
    ASSERT_TRUE(g_Script.LoadScripts(static_cast<int>(id)));
    const float* box = g_Script.EventBox(0)->m_fBox;
    const float want[6] = {1.0f, 2.0f, 0.5f, 3.0f, 4.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(box[i], want[i]) << i;
    // The radius 2000 becomes 2.0 and is kept as 2 * 2 = 4. A cylinder is not sorted either,
    // otherwise the 0.5 checked next would have changed places with the 1.0 of the first corner.
    EXPECT_FLOAT_EQ(g_Script.EventBox(1)->m_fBox[4], 4.0f) << "the radius is kept squared";
    EXPECT_FLOAT_EQ(g_Script.EventBox(1)->m_fBox[3], 0.5f) << "a cylinder's values stay in place";
}

TEST_F(SceneTest, EntryRecordsPlaceThePartyAndMarkTheArrivalBox)
{
    // Entry numbers from 100 on mean a record of the entry file, so the 105 used below is record 5
    // and six records are needed.
    std::vector<SMapEntry> e(6, MapEntryBox({0, 0, 0}, {1, 1, 1}, {0, 0, 0}));
    // The box runs from 2 to 4 in x and from 2 to 6 in z, with its corners given the wrong way
    // round. The start point (9, 0.5, 9) lies far outside, so a party standing at the centre
    // cannot have used it.
    e[5] = MapEntryBox({4, 0, 6}, {2, 1, 2}, {9, 0.5f, 9}, 90, -1, 0, MAPENTRY_AT_CENTRE | 0x0800);
    e[5].m_wPlace = 12;
    AddEntryFile(archives, "m", e);
    const uint32_t id = Add(Scene());
    MountArchives();
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 105));
    EXPECT_EQ(g_Script.m_wEntryCount, 6);
    const float* p = g_GameState.m_FieldChr[0].m_vPos;
    // The centre is (4 + 2) / 2 = 3 in x and (6 + 2) / 2 = 4 in z. No walk-in step is added, which
    // at direction 90 would give x 3.8.
    EXPECT_FLOAT_EQ(p[0], 3.0f);
    EXPECT_NEAR(p[2], 4.0f, 1e-3f);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[0].m_fDir, 90.0f);
    // Record 5 is bit 5 of the first word.
    EXPECT_NE(g_GameState.m_dwExitBoxBits[0] & (1u << 5), 0u);
    EXPECT_EQ(g_Script.m_pSceneRecord->m_byFlags2, 0x48) << "the flag word's high byte (0x08: place window)";
    EXPECT_EQ(g_GameState.m_nPlaceId, 12);
    // Corners were put in order when the file was read.
    EXPECT_FLOAT_EQ(g_MapEntry[5].m_vBoxMin[2], 2.0f);
    EXPECT_FLOAT_EQ(g_MapEntry[5].m_vBoxMax[2], 6.0f);
}

TEST_F(SceneTest, WalkInMovesTheStartInwardByTheExitDirection)
{
    const uint32_t id = Add(Scene());
    MountArchives();
    // Loading the scripts is enough here: SetEntryStart writes into the scene's own record, so no
    // actors have to be placed.
    ASSERT_TRUE(g_Script.LoadScripts(static_cast<int>(id)));
    struct Case {
        WORD dir;
        float dx, dz;
    };
    // The step is 0.8 along the direction: at 90 the start x of 2 becomes 2.8, stored as 2800. 360
    // counts as 0, and a slanted direction such as 45 adds no step.
    const Case cases[] = {{0, 0, 0.8f}, {360, 0, 0.8f}, {90, 0.8f, 0}, {180, 0, -0.8f}, {270, -0.8f, 0}, {45, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        g_MapEntry[1] = MapEntryBox({0, 0, 0}, {1, 1, 1}, {2, 0, 3}, c.dir);
        g_Script.SetEntryStart(1);
        EXPECT_EQ(g_Script.m_pSceneRecord->m_nPartyPos[0], static_cast<int>((2 + c.dx) * 1000.0f));
        EXPECT_EQ(g_Script.m_pSceneRecord->m_nPartyPos[2], static_cast<int>((3 + c.dz) * 1000.0f));
        // The direction is stored as given, so 360 stays 360.
        EXPECT_EQ(g_Script.m_pSceneRecord->m_sPartyDir, c.dir);
    }
}

TEST_F(SceneTest, ReenteringTheLoadedSceneSelectsTheRecordWithoutAReset)
{
    const uint32_t id = Add(Scene());
    MountArchives();
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 0));
    // No script function of the scene writes work 9, so it keeps its 3 unless the scene is reset.
    g_GameState.m_nWork[9] = 3;
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 2));
    // The header takes 100 bytes and a record 68, which puts record 2 at byte 236 of slot 0.
    EXPECT_EQ(g_Script.m_pSceneRecord, reinterpret_cast<SSceneRecord*>(g_Script.m_pSlot[0] + 100 + 2 * 68));
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[0].m_vPos[2], 6.0f);
    EXPECT_EQ(g_GameState.m_nWork[9], 3) << "the same scene is not reset";
}

// Actors 16 to 127 leave room for 112 NPCs, so 8 of the 120 are dropped. The end index of 128
// leaves no actor for the monster.
TEST_F(SceneTest, NpcsBeyondTheActorTableAreCutAndLeaveNoRoomForMonsters)
{
    const uint32_t id = Add(Scene(120));
    MountArchives();
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 0));
    EXPECT_EQ(g_GameState.m_byNpcActorEnd, 128);
    EXPECT_EQ(g_GameState.m_byMonsterCount, 0);
    EXPECT_EQ(g_GameState.m_FieldActor[127].m_wFlags & ~kFalling, ACTOR_TALKABLE);
    // No NPC may have been turned into a monster by a write that ran on past the table.
    for (int a = 16; a < 128; ++a)
        EXPECT_EQ(g_GameState.m_FieldActor[a].m_wFlags & ACTOR_MONSTER, 0) << a;
}

TEST_F(SceneTest, TheMusicPlayingIsKeptAndAnotherIsStarted)
{
    SceneSpec s = Scene();
    s.bgm = 12;
    const uint32_t id = Add(s);
    MountArchives();
    bgm.m_nBgmNo = 12;
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 0));
    EXPECT_EQ(bgm.nPlays, 0);
    // Forgets the scene, so the second Entry goes the full way instead of taking the path for a
    // scene that is already loaded.
    g_Script.m_nScene = -1;
    bgm.m_nBgmNo = 4;
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 0));
    EXPECT_EQ(bgm.nPlays, 1);
    EXPECT_EQ(bgm.m_nBgmNo, 12);
}

// NewSceneInit moves the entry in force to m_nPrevEntry before it stores the new one, and sets
// GFA_REENTRY to mark the request as pending. Bit 0 of its last argument sets the loaded scene to
// -1, while the id in the game record stays.
TEST_F(SceneTest, NewSceneInitRecordsTheRequestAndFlagBitZeroForgetsTheScene)
{
    g_GameState.m_nSceneId = 0x310000;
    g_GameState.m_nSceneEntry = 4;
    g_Script.m_nScene = 0x310000;
    NewSceneInit(0x310000, 101, 0, 0);
    EXPECT_EQ(g_Script.m_nScene, 0x310000);
    EXPECT_EQ(g_Script.m_nPrevEntry, 4);
    EXPECT_EQ(g_GameState.m_nSceneEntry, 101);
    EXPECT_NE(g_GameState.m_dwFlags & GFA_REENTRY, 0u);
    NewSceneInit(0x310000, 2, 0, 1);
    EXPECT_EQ(g_Script.m_nScene, -1);
    EXPECT_EQ(g_GameState.m_nSceneId, 0x310000);
    // A request while one is pending is ignored; the thread does not wait.
    SScriptThread t;
    ResetThread(&t);
    t.m_byState = THREAD_RUNNING;
    // GFA_REENTRY is still set by the calls above, so this request changes neither the thread nor
    // the scene id.
    RequestNewScene(0x320000, 0, 0, 0, &t);
    EXPECT_EQ(t.m_byState, THREAD_RUNNING);
    EXPECT_EQ(g_GameState.m_nSceneId, 0x310000);
    // With the pending mark cleared, the same request goes through and the thread starts waiting
    // for the scene.
    g_GameState.m_dwFlags &= ~GFA_REENTRY;
    RequestNewScene(0x320000, 0, 0, 0, &t);
    EXPECT_EQ(t.m_byState, THREAD_SCENE_WAIT);
    EXPECT_EQ(g_GameState.m_nSceneId, 0x320000);
}

TEST_F(SceneTest, ResetSceneClearsTheSceneStateButNotGlobalWork)
{
    SGameState& g = g_GameState;
    // Sets 40 bytes although the reset clears only the first 32 (256 flags), so both sides of the
    // border can be checked: byte 31 is cleared, byte 32 is not.
    std::memset(g.m_byScenarioFlags, 0xFF, 40);
    g.m_nWork[127] = 9;
    g.m_nGlobalWork[3] = 8;
    // With every bit set beforehand, a flag that the reset forgets shows up as still set.
    g.m_dwFlags = 0xFFFFFFFF;
    g.m_dwFlags2 = 0xFFFFFFFF;
    g.m_FieldChr[40].m_wKind = 1;
    g.m_FieldActor[40].m_wFlags = 0;
    g.m_FieldActor[2].m_wMapObject = 3;
    g.m_FieldChr[2].m_sAnimNo = 5;
    // Installed so that the failing RunExitHook below proves that the reset removes hooks.
    g_Script.SetExitHook(0, 1, 0, 2);
    g_Script.ResetScene();
    EXPECT_EQ(g.m_byScenarioFlags[31], 0);
    EXPECT_EQ(g.m_byScenarioFlags[32], 0xFF);
    EXPECT_EQ(g.m_nWork[127], 0);
    EXPECT_EQ(g.m_nGlobalWork[3], 8);
    EXPECT_EQ(g.m_dwFlags2 & GFB_SCENE_RESET, 0u);
    EXPECT_EQ(g.m_dwFlags & (GFA_EVENT | GFA_SCENE_RESET), 0u);
    EXPECT_EQ(g.m_FieldChr[40].m_wKind, FIELD_CHR_UNUSED);
    EXPECT_EQ(g.m_FieldActor[40].m_wFlags, ACTOR_UNUSED);
    EXPECT_EQ(g.m_FieldActor[2].m_wMapObject, MAP_OBJECT_NONE);
    EXPECT_EQ(g.m_FieldChr[2].m_sAnimNo, 0);
    EXPECT_FALSE(g_Script.RunExitHook(0, 1));
    EXPECT_EQ(g_nTransitionType, 16);
    EXPECT_FALSE(g_bMapCloudShadow);
}

// LoadEntry takes the entry number from the game record, here 1, and selects that scene record
// without moving the leader to its start. That is why x stays 8 instead of becoming 3.
TEST_F(SceneTest, ALoadedGameKeepsItsActorsAndRunsOnlyTheReinit)
{
    const uint32_t id = Add(Scene());
    MountArchives();
    g_GameState.m_nSceneEntry = 1;
    g_GameState.m_FieldChr[0].m_vPos[0] = 8.0f;
    g_GameState.m_FieldChr[1].m_vPos[0] = 2.0f;
    ASSERT_TRUE(g_Script.LoadEntry(static_cast<int>(id)));
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[0].m_vPos[0], 8.0f);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[1].m_vPos[0], 8.0f) << "followers stand on the leader";
    // Record 1 lies at 100 + 68 = 168.
    EXPECT_EQ(g_Script.m_pSceneRecord, reinterpret_cast<SSceneRecord*>(g_Script.m_pSlot[0] + 100 + 68));
    EXPECT_EQ(g_GameState.m_nWork[5], 7);
    EXPECT_TRUE(IsScenarioFlag(SCENARIO_FLAG_NEW_GAME));
    EXPECT_EQ(g_Script.m_nScene, static_cast<int>(id));
}

TEST_F(SceneTest, EntryFilesKeepAtMost64RecordsAndNoneBeyondTheirData)
{
    std::vector<SMapEntry> e(70, MapEntryBox({0, 0, 0}, {1, 1, 1}, {0, 0, 0}));
    std::vector<uint8_t> b = BuildEntryFile(e);
    CLogCapture log;
    EXPECT_EQ(ParseEntryFile(b.data(), static_cast<DWORD>(b.size()), "many"), 64);
    // The file claims 9 records but has data for 3; the count has to follow the data.
    b = BuildEntryFile(std::vector<SMapEntry>(3, e[0]), 9);
    EXPECT_EQ(ParseEntryFile(b.data(), static_cast<DWORD>(b.size()), "short"), 3);
    // A single byte is too short to be read as an entry file and gives no records.
    EXPECT_EQ(ParseEntryFile(b.data(), 1, "tiny"), 0);
    EXPECT_EQ(g_Script.m_wEntryCount, 0);
    EXPECT_TRUE(Logged(log, "CScript: LoadENT [many] keeps 64 of 70 records"));
}

TEST_F(SceneTest, LooseEntryFilesAreReadFromTheDataFolder)
{
    g_bUseArchive = 0;
    WriteLooseEntryFile(fs::absolute(folder).string(), "m", {MapEntryBox({0, 0, 0}, {1, 1, 1}, {0, 0, 0})});
    // The name is given without folder or extension, as it is for files in an archive.
    g_Script.LoadENT("m");
    EXPECT_EQ(g_Script.m_wEntryCount, 1);
    CLogCapture log;
    g_Script.LoadENT("none");
    // The failed load must drop the count of 1 from the load before, or old records would pass for
    // those of the new map.
    EXPECT_EQ(g_Script.m_wEntryCount, 0);
    EXPECT_TRUE(Logged(log, "CScript: LoadENT [none] Failed!"));
    // The name becomes part of a path, so one that would lead out of the folder is turned down
    // before a file is opened.
    g_Script.LoadENT("..");
    EXPECT_TRUE(Logged(log, "name [..] refused"));
}

// Starts from a file that passes the check and spoils one place in a copy for each case, so the
// result names the part that was changed.
TEST_F(SceneTest, ScenesWhosePartsLieOutsideTheFileAreRefused)
{
    const ScriptBytes good = BuildSceneFile(Scene(), [](ScriptAsm& a) { a.Function(0).Cmd("end_thread"); });
    ASSERT_EQ(CheckSceneFile(good.data(), static_cast<DWORD>(good.size())), ESceneCheck::Ok);
    // Writes a 16-bit value, low byte first, at a byte offset of the header and leaves the good
    // file untouched.
    auto patched = [&](size_t at, uint16_t v) {
        ScriptBytes b = good;
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return b;
    };
    struct Case {
        const char* what;
        ScriptBytes bytes;
        ESceneCheck want;
    };
    ScriptBytes badFolder = good;
    std::memcpy(badFolder.data(), "..\0", 3);
    ScriptBytes slashFile = good;
    // The map file's name starts at byte 10, after the folder name; the six bytes include the
    // closing zero.
    std::memcpy(slashFile.data() + 10, "a\\b.x\0", 6);
    const Case cases[] = {
        {"short", ScriptBytes(good.begin(), good.begin() + 99), ESceneCheck::NoHeader},
        {"folder ..", badFolder, ESceneCheck::BadMapName},
        {"file with a separator", slashFile, ESceneCheck::BadMapName},
        {"npc count", patched(76, 2000), ESceneCheck::BadSection},
        {"point offset", [&] {
             // Scene() has no points, so one is claimed at 88 and its offset at 86 is set to
             // 0xFFF0 (65520), which lies past the end of the file.
             ScriptBytes b = patched(88, 1);
             b[86] = 0xF0;
             b[87] = 0xFF;
             return b;
         }(), ESceneCheck::BadSection},
        {"npc names", patched(90, static_cast<uint16_t>(good.size() - 3)), ESceneCheck::BadNpcNames},
        {"function table", patched(96, static_cast<uint16_t>(good.size())), ESceneCheck::BadFuncTable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSceneFile(c.bytes.data(), static_cast<DWORD>(c.bytes.size())), c.want) << c.what;
}

// The talk search measures with the radii the scene set-up leaves on the
// leader and the NPCs (0.5 each): an NPC is in reach below 2 x 0.5 + 0.5.
TEST_F(SceneTest, AnNpcInFrontOfTheLeaderIsInTalkReach)
{
    const uint32_t id = Add(Scene());
    MountArchives();
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 0));
    SGameState& g = g_GameState;
    // The talk search reads the record handed over here; it is taken back at the end of the test.
    SetFieldGameRecord(&g);
    EXPECT_FLOAT_EQ(g.m_FieldChr[0].m_fRadius, 0.5f);
    EXPECT_FLOAT_EQ(g.m_FieldChr[16].m_fRadius, 0.5f);
    g.m_FieldChr[17].m_vPos[0] = 50;  // the second NPC out of the way
    struct Case {
        float fDistance;
        int nTarget;
    };
    // The limit is 2 x 0.5 + 0.5 = 1.5, with 1.49 and 1.51 set closely on either side of it.
    for (const Case& c : {Case{1.4f, 16}, Case{1.49f, 16}, Case{1.51f, TALK_NONE}, Case{3.0f, TALK_NONE}}) {
        // Only z differs from the leader's position, so the distance between the two is exactly
        // the value of the case.
        const float at[3] = {g.m_FieldChr[0].m_vPos[0], g.m_FieldChr[0].m_vPos[1], g.m_FieldChr[0].m_vPos[2] + c.fDistance};
        std::memcpy(g.m_FieldChr[16].m_vPos, at, sizeof(at));
        EXPECT_EQ(FindTalkTarget(), c.nTarget) << "NPC " << c.fDistance << " in front";
    }
    SetFieldGameRecord(nullptr);
}

TEST_F(SceneTest, PointRecordsStartTheirEventAndAnswerTheField)
{
    SceneSpec s = Scene();
    SScenePointRecord p{};
    const int talk[4] = {1000, 0, 2000, 500};
    // The talk area is a byte array in the record, so its four ints are copied in as bytes. The
    // last two come back below as z 2000 and radius 500, still in thousandths.
    std::memcpy(p.m_byTalk, talk, sizeof(talk));
    p.m_nPos[0] = 4000;
    p.m_bySlot = 0;
    p.m_wFunc = 1;
    s.points = {p, p, p};
    // Three ways not to start: point 1 has flag 1, point 2 names no function (0xFFFF), and number
    // 3 lies past the end of the list.
    s.points[1].m_byFlags = 1;
    s.points[2].m_wFunc = 0xFFFF;
    s.points[0].m_byFlags = 2;
    const uint32_t id = Add(s);
    MountArchives();
    ASSERT_TRUE(g_Script.Entry(static_cast<int>(id), 0));
    // Cleared first, so that the flag shows whether an event was really started.
    g_GameState.m_dwFlags &= ~GFA_NO_TRIGGERS;
    for (int n : {1, 2, 3}) {
        g_FieldScriptHooks.pfnStartPointEvent(n);
        EXPECT_EQ(g_GameState.m_EventThread.m_byState, THREAD_IDLE) << n;
    }
    EXPECT_EQ(g_GameState.m_dwFlags & GFA_NO_TRIGGERS, 0u);
    g_FieldScriptHooks.pfnStartPointEvent(0);
    EXPECT_EQ(g_GameState.m_EventThread.m_byState, THREAD_RUNNING);
    EXPECT_EQ(g_GameState.m_EventThread.m_wValue, SCRIPT_VALUE_NONE);
    EXPECT_NE(g_GameState.m_dwFlags & GFA_NO_TRIGGERS, 0u);
    // The first NPC stands at the origin and the point at x 4, so it has to face along x, which is
    // direction 90.
    EXPECT_NEAR(g_GameState.m_FieldChr[16].m_fDir, 90.0f, 1e-3f) << "actors turn to the point";
    const SScenePoint* q = g_FieldScriptHooks.pfnGetPoint(0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->nZ, 2000);
    EXPECT_EQ(q->nRadius, 500);
    EXPECT_TRUE(IsEventBoxFlag2(0));
    EXPECT_FALSE(IsEventBoxFlag2(1));
    EXPECT_FALSE(IsEventBoxFlag2(3));
}

} // namespace

namespace {

// Needs no archives or device: the scene image goes straight into slot 0. BindSceneSections must
// follow each new image, since it is what finds the item function in it.
TEST(SceneItemFunction, TheScenesItemUseFunctionRunsAtOnce)
{
    scripttest::ResetScriptEngine();
    SceneSpec s;
    s.itemSlot = 0;
    s.itemFunc = 1;
    const ScriptBytes b = BuildSceneFile(s, [](ScriptAsm& a) {
        a.Function(0).Cmd("end_thread");
        a.Function(1).Cmd("set_work", {2, ScriptExpr().Push(9)}).Cmd("end_thread");
    });
    ASSERT_TRUE(g_Script.SetSlotImage(0, b.data(), static_cast<DWORD>(b.size())));
    g_Script.BindSceneSections();
    ASSERT_TRUE(g_Script.HasItemFunc());
    g_Script.RunItemFunc();
    // Read right after the call, with no frame run in between, so the function must have finished
    // inside RunItemFunc.
    EXPECT_EQ(g_GameState.m_nWork[2], 9);
    // 0xFFFF stands for no function.
    s.itemFunc = 0xFFFF;
    const ScriptBytes none = BuildSceneFile(s, {});
    ASSERT_TRUE(g_Script.SetSlotImage(0, none.data(), static_cast<DWORD>(none.size())));
    g_Script.BindSceneSections();
    EXPECT_FALSE(g_Script.HasItemFunc());
}

} // namespace
