// Monster symbols: visibility and blink, encounter types at their
// boundaries, the contact test's exclusions, each movement type on a seeded
// Random, turning across 0/360, and the footstep effects and sounds.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/app_state.h"
#include "core/frame_util.h"
#include "core/math_util.h"
#include "field/effect_work.h"
#include "field/footstep.h"
#include "field/monster_symbol.h"
#include "render/transition.h"
#include "testkit/effect_writer.h"
#include "win_file.h"
#include "world_fixture.h"

namespace {

using namespace fieldtest;

// Drives monster symbols and footsteps on hand-placed figures and checks the states, directions,
// alphas, effects and sounds that come out. An actor and a character with the same index describe
// one figure, so most cases write both arrays and then call the field function under test. The
// first fixture answers the script hooks from one global scene, which a test changes to alter what
// the field code sees. The second builds on it, adding effect files on disk and stepping walk
// frames one by one. Hooks, effect cache and step state are global, so SetUp must bring them to a
// known state before a test body runs.
constexpr int kSymbol = 20; // 16 + 4 NPCs

struct SSymbolScene {
    SMonsterRecord rec = {};
    // Distances here are in thousandths: 8000 is a range of 8 units around the spawn. The 60 is
    // the view angle, measured to either side of the facing.
    SSymbolBtlSet set = {0, 8000, 60, 0};
    bool bHasSet = true;
    std::set<int> quartz;
    bool bEvent = false;
};
// Global because the hook lambdas capture nothing and so cannot reach members of the fixture.
SSymbolScene g_Scene;

class MonsterSymbolTest : public FieldWorldTest {
protected:
    void SetUp() override
    {
        // The base fixture must run first, since the lines below overwrite parts of the world it
        // prepares.
        FieldWorldTest::SetUp();
        g_Scene = SSymbolScene();
        // Spawn coordinates are in thousandths as well: 10000 is 10.0, the very spot where the
        // symbol is placed below, so it starts at its post.
        g_Scene.rec.nSpawn[0] = 10000;
        g_Scene.rec.nSpawn[2] = 10000;
        g_Scene.rec.wHomeDir = 90;
        g_FieldScriptHooks = {};
        // Monsters are numbered after the NPCs, so this count and kSymbol must change together: 16
        // + 4 + record 0 = 20.
        g_FieldScriptHooks.pfnGetNpcCount = [] { return 4; };
        g_FieldScriptHooks.pfnGetMonsterCount = [] { return 1; };
        g_FieldScriptHooks.pfnGetMonsterRecord = [](int n) -> const SMonsterRecord* {
            return n == 0 ? &g_Scene.rec : nullptr;
        };
        // The set is filled in even when the hook reports failure, so a test of the missing set
        // checks that the return value is obeyed.
        g_FieldScriptHooks.pfnGetBtlSet = [](WORD, SSymbolBtlSet* p) {
            *p = g_Scene.set;
            return g_Scene.bHasSet;
        };
        g_FieldScriptHooks.pfnIsQuartzInParty = [](int q) { return g_Scene.quartz.count(q) != 0; };
        g_FieldScriptHooks.pfnIsEventRunning = [] { return g_Scene.bEvent; };
        m_Actors[0].m_wFlags = 0;
        m_Chrs[0].m_fRadius = 0.3f;
        // About 28 units from the symbol, far outside contact, sight and fade range, until a test
        // moves the leader closer.
        Place(0, 30, 30);
        m_Actors[kSymbol].m_wFlags = ACTOR_MONSTER;
        // 0xFFFF marks a symbol that has not started; its first update gives it a wait.
        m_Actors[kSymbol].m_wMoveState = 0xFFFF;
        m_Chrs[kSymbol].m_fRadius = 0.3f;
        Place(kSymbol, 10, 10);
    }
    void TearDown() override
    {
        g_FieldScriptHooks = {};
        FieldWorldTest::TearDown();
    }
    void Place(int n, float x, float z)
    {
        m_Chrs[n].m_vPos[0] = x;
        m_Chrs[n].m_vPos[1] = 0;
        m_Chrs[n].m_vPos[2] = z;
    }
    SFieldActor& Sym() { return m_Actors[kSymbol]; }
    SFieldChr& SymChr() { return m_Chrs[kSymbol]; }
    // The top byte of the colour is the alpha; the fade leaves the lower 24 bits white.
    DWORD Alpha() const { return m_Chrs[kSymbol].m_dwColor >> 24; }
};

TEST_F(MonsterSymbolTest, VisibilityFadesWithDistanceAndBlinksWhileStunned)
{
    struct {
        float d;
        DWORD dwAlpha;
    } const kCases[] = {{0.5f, 255}, {1.0f, 255}, {6.0f, 130}, {11.0f, 5}, {11.01f, 0}, {20.0f, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.d);
        Place(0, 10 + c.d, 10);
        SetupMonsterSymbol(kSymbol, g_Scene.set);
        EXPECT_EQ(Alpha(), c.dwAlpha);
        EXPECT_EQ(SymChr().m_dwColor & 0xFFFFFF, 0xFFFFFFu);
    }
    // At 20 units the symbol would be invisible, so a full alpha below can only come from the
    // quartz or the flag.
    Place(0, 30, 10);
    g_Scene.quartz = {726};
    SetupMonsterSymbol(kSymbol, g_Scene.set);
    EXPECT_EQ(Alpha(), 255u);
    g_Scene.quartz.clear();
    // A copy, so that the flag does not stay in the scene's own set.
    SSymbolBtlSet bright = g_Scene.set;
    bright.byFlags = 0x4;
    SetupMonsterSymbol(kSymbol, bright);
    EXPECT_EQ(Alpha(), 255u);

    // Stunned: the alpha follows (sin(4 t) + 1) / 2 of the game time.
    Place(0, 10.5f, 10);
    Sym().m_byEffectWait = 1;
    struct {
        DWORD dwTime;
        DWORD dwAlpha;
    } const kBlink[] = {{0, 127}, {360, 127}, {1000, DWORD(255 * (std::sin(280 * 4 * 0.017453292f) + 1) / 2)}};
    for (const auto& c : kBlink) {
        SCOPED_TRACE(c.dwTime);
        SetTime(c.dwTime);
        SetupMonsterSymbol(kSymbol, g_Scene.set);
        EXPECT_EQ(Alpha(), c.dwAlpha);
    }
}

TEST_F(MonsterSymbolTest, EncounterTypeBoundaries)
{
    // Leader at the origin side, symbol straight ahead along +z: the heading
    // from leader to symbol is 0, back from the symbol 180.
    Place(0, 10, 9);
    struct {
        float fLeader, fSymbol;
        int nType;
    } const kCases[] = {
        {0, 0, 2},        // walking into its back: the party strikes first
        {180, 180, 1},    // it runs into the leader's back
        {90, 90, 0},      // side by side
        {90, 180, 0},     // A = 90 is not behind
        {90.5f, 180, 1},
        {180, 250, 0},    // B = 70 is not facing
        {180, 249.5f, 1},
        {180, 110.5f, 1}, // B = 290.5
        {80, 0, 0},       // A = 80 is not ahead
        {79.5f, 0, 2},
        {280.5f, 0, 2},
        {0, 290, 0},      // B = 110 is not behind it
        {0, 290.5f, 2},
        {0, 69.5f, 2},    // B = 249.5
        {0, 70, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.fLeader << " " << c.fSymbol);
        m_Chrs[0].m_fDir = c.fLeader;
        SymChr().m_fDir = c.fSymbol;
        EXPECT_EQ(GetEncountType(kSymbol), c.nType);
    }
}

TEST_F(MonsterSymbolTest, ContactTestExclusions)
{
    Place(0, 10.9f, 10);
    // The result is the actor index of the symbol touched, or 255 for none.
    EXPECT_EQ(FindNearestMonster(), kSymbol);
    Place(0, 11.0f, 10);
    EXPECT_EQ(FindNearestMonster(), 255) << "1.0 is not a contact";
    // The leader moves away first, so that the contact below can only be member 3's.
    Place(0, 30, 30);
    Place(3, 10.5f, 10); // another party member touches it
    EXPECT_EQ(FindNearestMonster(), kSymbol);
    // A hidden party member touches nothing, even when it stands on the symbol.
    m_Chrs[3].m_wKind = CHR_HIDDEN;
    EXPECT_EQ(FindNearestMonster(), 255);
    m_Chrs[3].m_wKind = 0;
    struct {
        const char* pszWhy;
        void (*pfnSet)(SFieldActor&, SFieldChr&);
    } const kCases[] = {
        {"stunned", [](SFieldActor& a, SFieldChr&) { a.m_byEffectWait = 1; }},
        {"free", [](SFieldActor& a, SFieldChr&) { a.m_wFlags |= ACTOR_FREE; }},
        {"no symbol", [](SFieldActor& a, SFieldChr&) { a.m_wFlags = 0; }},
        {"hidden", [](SFieldActor&, SFieldChr& c) { c.m_wKind |= CHR_HIDDEN; }},
        {"left out", [](SFieldActor&, SFieldChr& c) { c.m_wKind |= CHR_NO_CONTACT; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszWhy);
        // Both halves of the symbol are saved and put back, so each exclusion is tried alone.
        // Member 3 still stands in contact, and without the exclusion the result would be 20.
        const SFieldActor a = Sym();
        const SFieldChr ch = SymChr();
        c.pfnSet(Sym(), SymChr());
        EXPECT_EQ(FindNearestMonster(), 255);
        Sym() = a;
        SymChr() = ch;
    }
    // This quartz in the party switches the contact off for a symbol that is otherwise restored
    // and touched.
    g_Scene.quartz = {723};
    EXPECT_EQ(FindNearestMonster(), 255);
}

TEST_F(MonsterSymbolTest, SightUsesTheSmallerAngleAcrossTheSeam)
{
    Place(0, 12, 12); // within the 8-unit range of the spawn
    struct {
        float fSymbolDir, fLeaderX, fLeaderZ;
        bool bSeen;
    } const kCases[] = {
        {0, 10, 14, true},        // straight ahead
        {0, 10, 6, false},        // behind
        {350, 10.5f, 14, true},   // heading ~7, facing 350: 17 apart over the seam
        {10, 9.5f, 14, true},     // heading ~353, facing 10
        {300, 10, 14, false},     // 60 apart is not below 60
        {0, 20, 10, false},       // outside the range from the spawn
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.fSymbolDir << " " << c.fLeaderX << "," << c.fLeaderZ);
        Place(0, c.fLeaderX, c.fLeaderZ);
        SymChr().m_fDir = c.fSymbolDir;
        EXPECT_EQ(CanMonsterSeeLeader(g_Scene.rec, kSymbol, g_Scene.set), c.bSeen);
    }
    // The same spot behind the symbol that was not seen in the table.
    Place(0, 10, 6);
    g_Scene.quartz = {720};
    EXPECT_TRUE(CanMonsterSeeLeader(g_Scene.rec, kSymbol, g_Scene.set)) << "all round";
    // The second quartz wins over the first when both are present.
    g_Scene.quartz = {720, 727};
    EXPECT_FALSE(CanMonsterSeeLeader(g_Scene.rec, kSymbol, g_Scene.set));
}

TEST_F(MonsterSymbolTest, MovementTypesOnASeededRandom)
{
    // Not yet started: a random wait.
    SeedRandom(5);
    UpdateMonsterSymbols();
    // Seeding again replays the same sequence, so the wait can be computed here. This relies on
    // the wait being the first number the update draws; it lies between 500 and 3499.
    SeedRandom(5);
    EXPECT_EQ(Sym().m_wMoveState, MONSTATE_WAITING);
    EXPECT_EQ(Sym().m_dwTimer, DWORD(500 + Random() % 3000));

    struct {
        WORD wType, wState;
        bool bSees;
        DWORD dwTimer;
        WORD wExpectState; // after one update; 0xFFFF: one of wander or return
        float fExpectSpeed;
    } const kCases[] = {
        {0, MONSTATE_WAITING, true, 500, MONSTATE_MOVING, 0.055f},   // sees: chase
        {0, MONSTATE_WAITING, false, 500, MONSTATE_WAITING, -1},     // waits it out
        {0, MONSTATE_WAITING, false, 0, 0xFFFF, 0.025f},             // then off
        {0, MONSTATE_ARRIVED, false, 0, MONSTATE_WAITING, -1},
        {0, MONSTATE_ARRIVED, true, 0, MONSTATE_MOVING, 0.055f},
        {1, MONSTATE_WAITING, true, 0, 0xFFFF, 0.025f},              // shy: no chase
        {1, MONSTATE_ARRIVED, true, 0, MONSTATE_WAITING, -1},
        {2, MONSTATE_ARRIVED, false, 0, MONSTATE_WAITING, -1},
        {2, MONSTATE_WAITING, true, 200, MONSTATE_MOVING, 0.055f},
        {3, MONSTATE_WAITING, true, 0, MONSTATE_WAITING, -1},        // a statue stays
        {4, MONSTATE_WAITING, false, 0, MONSTATE_WAITING, -1},       // guard at its post stays
        {4, MONSTATE_ARRIVED, true, 0, MONSTATE_MOVING, 0.055f},
        {5, MONSTATE_MOVING, false, 0, MONSTATE_WAITING, -1},        // watcher: back to its post
        {5, MONSTATE_WAITING, false, 5, MONSTATE_RETURNING, -1},
        {5, MONSTATE_ARRIVED, true, 0, MONSTATE_MOVING, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.wType << " state " << c.wState << " sees " << c.bSees);
        g_Scene.set.wMoveType = c.wType;
        // The leader is in range and 45 degrees off the facing, so the angle alone decides: 360
        // takes in any direction, while no difference is below 0.
        g_Scene.set.wViewAngle = c.bSees ? 360 : 0;
        // The update of the case before may have moved or turned the symbol, so position, facing
        // and state are set anew.
        Place(kSymbol, 10, 10);
        Place(0, 12, 12);
        SymChr().m_fDir = 0;
        Sym().m_wMoveState = c.wState;
        Sym().m_dwTimer = c.dwTimer;
        Sym().m_fSpeed = 0;
        SeedRandom(11);
        UpdateMonsterSymbols();
        if (c.wExpectState == 0xFFFF) {
            // The choice is the low bit of the first number drawn: odd wanders, even returns. An
            // extra draw ahead of it in the update would break this check.
            SeedRandom(11);
            const bool bWander = (Random() & 1) != 0;
            EXPECT_EQ(Sym().m_wMoveState, bWander ? MONSTATE_MOVING : MONSTATE_RETURNING);
        } else {
            EXPECT_EQ(Sym().m_wMoveState, c.wExpectState);
        }
        if (c.fExpectSpeed >= 0)
            EXPECT_FLOAT_EQ(Sym().m_fSpeed, c.fExpectSpeed);
    }
    // A guard away from its post goes home.
    g_Scene.set.wMoveType = 4;
    g_Scene.set.wViewAngle = 0;
    // One unit along +x from the spawn, so the way home points along -x, which is 270 when 0 is +z
    // and 90 is +x.
    Place(kSymbol, 11, 10);
    Sym().m_wMoveState = MONSTATE_WAITING;
    Sym().m_dwTimer = 0;
    UpdateMonsterSymbols();
    EXPECT_EQ(Sym().m_wMoveState, MONSTATE_RETURNING);
    EXPECT_FLOAT_EQ(Sym().m_fSpeed, 0.025f);
    EXPECT_FLOAT_EQ(Sym().m_fDir, 270.0f);

    // The watcher turns to face the leader.
    Place(kSymbol, 10, 10);
    g_Scene.set.wMoveType = 5;
    g_Scene.set.wViewAngle = 360;
    Sym().m_wMoveState = MONSTATE_MOVING;
    UpdateMonsterSymbols();
    // The leader stands 2 units off in both x and z, hence 45. The actor's direction is the one
    // wanted; the character's own is the one shown, and TurnMonsterToFacing brings it round.
    EXPECT_FLOAT_EQ(Sym().m_fDir, 45.0f);
}

TEST_F(MonsterSymbolTest, ChaseReachesTheLeaderAndStops)
{
    g_Scene.set.wMoveType = 0;
    g_Scene.set.wViewAngle = 360;
    Place(0, 13, 10);
    Sym().m_wMoveState = MONSTATE_WAITING;
    Sym().m_dwTimer = 100;
    // Already facing the leader, so no turn delays the chase.
    SymChr().m_fDir = 90;
    g_FrameTimer.m_fFrameDelta = 20;
    UpdateMonsterSymbols();
    ASSERT_EQ(Sym().m_wMoveState, MONSTATE_MOVING);
    EXPECT_FLOAT_EQ(Sym().m_fDir, 90.0f);
    // The bound makes a chase that never arrives fail the check below instead of hanging the test.
    for (int i = 0; i < 200 && FindNearestMonster() == 255; ++i)
        UpdateMonsterSymbols();
    EXPECT_EQ(FindNearestMonster(), kSymbol);
    EXPECT_LT(SymChr().m_vPos[0], 13.0f);

    // While an event runs the symbols keep still (but still fade).
    g_Scene.bEvent = true;
    const V before(SymChr().m_vPos[0], 0, SymChr().m_vPos[2]);
    // Out of fade range, so an alpha of 0 proves that the fade still ran during the event.
    Place(0, 40, 40);
    UpdateMonsterSymbols();
    EXPECT_EQ(SymChr().m_vPos[0], before.x);
    EXPECT_EQ(Alpha(), 0u);

    // A missing battle set leaves the symbol standing.
    g_Scene.bEvent = false;
    g_Scene.bHasSet = false;
    // Back to not started: with a set this update would begin a wait, so an unchanged state shows
    // that nothing was done.
    Sym().m_wMoveState = 0xFFFF;
    UpdateMonsterSymbols();
    EXPECT_EQ(Sym().m_wMoveState, 0xFFFF);
}

TEST_F(MonsterSymbolTest, StunCountsDownAndEnds)
{
    // A statue, so that movement does not interfere with the countdown.
    g_Scene.set.wMoveType = 3;
    Sym().m_byEffectWait = 1;
    Sym().m_dwEffectWaitTime = 30;
    g_FrameTimer.m_fFrameDelta = 20;
    UpdateMonsterSymbols();
    EXPECT_EQ(Sym().m_dwEffectWaitTime, 10u);
    EXPECT_EQ(Sym().m_byEffectWait, 1);
    // Only 10 is left against a frame of 20, so the stun has to end here rather than count below
    // zero.
    UpdateMonsterSymbols();
    EXPECT_EQ(Sym().m_byEffectWait, 0);
    EXPECT_EQ(Sym().m_byHold, 255);
}

TEST_F(MonsterSymbolTest, TurningAcrossTheSeam)
{
    g_FrameTimer.m_fFrameDelta = 10; // 4 degrees a frame
    struct {
        float fFrom, fTo, fAfter;
    } const kCases[] = {
        {350, 10, 354}, {10, 350, 6}, {100, 102, 102}, {100, 110, 104}, {110, 100, 106}, {358, 2, 2}, {2, 358, 358},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.fFrom << " -> " << c.fTo);
        SymChr().m_fDir = c.fFrom;
        Sym().m_fDir = c.fTo;
        // False even where the step lands on the target, as from 358 to 2; true is returned only
        // when the facing already matched at the call.
        EXPECT_FALSE(TurnMonsterToFacing(kSymbol));
        EXPECT_FLOAT_EQ(SymChr().m_fDir, c.fAfter);
    }
    SymChr().m_fDir = 45;
    Sym().m_fDir = 45;
    EXPECT_TRUE(TurnMonsterToFacing(kSymbol));
}

TEST_F(MonsterSymbolTest, EncounterPositionForTheTransition)
{
    const STransitionHooks saved = g_TransitionHooks;
    InstallFieldMoveHooks();
    g_nEncountChr = kSymbol;
    D3DXVECTOR3 p;
    ASSERT_TRUE(g_TransitionHooks.pfnGetEncountChrPosition(&p));
    EXPECT_EQ(p, V(10, 0, 10));
    // 255 stands for no encounter, as in the contact test, so there is no position to give.
    g_nEncountChr = 255;
    EXPECT_FALSE(g_TransitionHooks.pfnGetEncountChrPosition(&p));
    g_TransitionHooks = saved;
}

class FootstepTest : public MonsterSymbolTest {
protected:
    void SetUp() override
    {
        MonsterSymbolTest::SetUp();
        // The step effects' files in a data folder of this test.
        m_strRoot = std::filesystem::absolute(std::string("fs_") +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name())
                        .string();
        // Clears what an aborted earlier run may have left behind.
        std::filesystem::remove_all(m_strRoot);
        std::filesystem::create_directories(m_strRoot + "/effect2/map");
        for (const char* pszName : {"snddst0", "step03", "step04", "step05"}) {
            // An effect with no content will do, since the tests look at loading and starting, not
            // at what is drawn.
            const std::vector<uint8_t> bytes = testkit::WriteEffectFile({});
            std::ofstream(m_strRoot + "/effect2/map/" + pszName + ".eff", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        // The data folder is a Windows path with its trailing backslash, because file names are
        // appended to it.
        std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s\\", VrnToWindowsPath(m_strRoot).c_str());
        m_bSavedArchive = g_bUseArchive;
        // With the archive off, the effects are read from the loose files written above.
        g_bUseArchive = 0;
        ResetEffectCache();
        // Nothing loaded, as at program start.
        g_StepState = {};
        // -1 means no sound played yet, so the first step sound shows up as a change.
        g_StepState.nLastSound = -1;
        ResetGroundTypes();
        ResetEffectWorks();
        m_Actors[0].m_fSpeed = 0.06f;
    }
    void TearDown() override
    {
        // Works point at records inside the effect cache, so they have to end before the cache is
        // reset.
        EndAllEffects();
        ResetEffectWorks();
        ResetEffectCache();
        g_bUseArchive = m_bSavedArchive;
        g_szDataDir[0] = 0;
        std::filesystem::remove_all(m_strRoot);
        MonsterSymbolTest::TearDown();
    }
    void Frame(int nActor, WORD wFrame)
    {
        // One call stands for one game frame: the ground code reacts to the frame number it finds
        // here.
        m_Chrs[nActor].m_wFrame = wFrame;
        UpdateGroundType(nActor);
    }
    // The cache entry holding the record, null when it holds none.
    static const SEffectCacheEntry* EntryOf(const SEffectData* p)
    {
        // The record is embedded in its entry, so comparing addresses finds the owner. An empty
        // name marks a free entry, whose address alone proves nothing.
        for (const SEffectCacheEntry& e : g_EffectCache)
            if (p && &e.m_Data == p && e.m_szName[0])
                return &e;
        return nullptr;
    }
    // Effect works the steps started; nothing updates them here, so none ends.
    static int Puts()
    {
        int n = 0;
        for (const CBattleEffect& w : g_EffectWork)
            n += !w.IsFree();
        return n;
    }
    // The work started last: the pool hands out the lowest free work.
    static const CBattleEffect* LastPut()
    {
        // Searching from the top finds the newest only while no earlier work has ended and left a
        // gap.
        for (int i = EFFECT_WORKS - 1; i >= 0; --i)
            if (!g_EffectWork[i].IsFree())
                return &g_EffectWork[i];
        return nullptr;
    }
    static int LoadedEntries()
    {
        int n = 0;
        for (const SEffectCacheEntry& e : g_EffectCache)
            n += e.m_szName[0] != 0;
        return n;
    }

    std::string m_strRoot;
    BYTE m_bSavedArchive = 0;
};

TEST_F(FootstepTest, StepTypesLoadTheirEffectsOnce)
{
    SetMapStepEffect(3, 4, 2.0f);
    const SEffectCacheEntry* pUpper = EntryOf(g_StepState.pUpperEffect);
    const SEffectCacheEntry* pLower = EntryOf(g_StepState.pLowerEffect);
    ASSERT_NE(pUpper, nullptr);
    ASSERT_NE(pLower, nullptr);
    EXPECT_STREQ(pUpper->m_szName, "step03");
    EXPECT_STREQ(pLower->m_szName, "step04");
    EXPECT_EQ(LoadedEntries(), 2);
    // Only the split differs, so it is taken over without loading again.
    SetMapStepEffect(3, 4, 1.0f);
    EXPECT_EQ(pUpper->m_nRefCount, 1) << "the same types load nothing";
    EXPECT_EQ(pLower->m_nRefCount, 1);
    EXPECT_EQ(LoadedEntries(), 2);
    EXPECT_FLOAT_EQ(g_StepState.fSplit, 1.0f);
    SetMapStepEffect(1, 6, 1.0f);
    EXPECT_EQ(LoadedEntries(), 0) << "types 1 and 6 have no effect; both old ones are released";
    EXPECT_EQ(g_StepState.pUpperEffect, nullptr);
    EXPECT_EQ(g_StepState.pLowerEffect, nullptr);
    SetMapStepEffect(9, 9, 1.0f);
    EXPECT_EQ(g_StepState.byUpper, 1) << "types past 6 are ignored";
}

TEST_F(FootstepTest, EffectsOnFramesTwoAndSixSoundsOnThreeAndSeven)
{
    SetMapStepEffect(3, 4, 2.0f);
    SEffectData* const pUpper = g_StepState.pUpperEffect;
    SEffectData* const pLower = g_StepState.pLowerEffect;
    ASSERT_NE(pUpper, nullptr);
    ASSERT_NE(pLower, nullptr);
    m_Chrs[0].m_vPos[1] = 2.0f; // at the split: upper
    m_Chrs[0].m_fDir = 30;
    struct {
        WORD wFrame;
        int nPuts;
        int nSound;
    } const kSeq[] = {{1, 0, -1}, {2, 1, -1}, {2, 1, -1}, {3, 1, 27}, {4, 1, 27}, {6, 2, 27}, {7, 2, 28}, {0, 2, 28}, {3, 2, 29}, {7, 2, 26}};
    for (const auto& c : kSeq) {
        SCOPED_TRACE(c.wFrame);
        Frame(0, c.wFrame);
        EXPECT_EQ(Puts(), c.nPuts);
        EXPECT_EQ(g_StepState.nLastSound, c.nSound);
    }
    ASSERT_NE(LastPut(), nullptr);
    EXPECT_EQ(LastPut()->m_pData, pUpper);
    EXPECT_FLOAT_EQ(LastPut()->m_vPos.y, 2.1f) << "raised by 0.1";
    EXPECT_FLOAT_EQ(LastPut()->m_vRotOffset.x, 30.0f) << "the facing as rotation";
    EXPECT_EQ(LastPut()->m_pAttachChr, nullptr) << "placed, not attached";

    // Below the split: the lower row, its effect and its sounds.
    m_Chrs[0].m_vPos[1] = 1.5f;
    Frame(0, 2);
    EXPECT_EQ(LastPut()->m_pData, pLower);
    Frame(0, 3);
    EXPECT_EQ(g_StepState.nLastSound, 35);

    // Followers put effects but play no sound; actors past 16 do nothing.
    const int nPuts = Puts();
    m_Actors[5].m_fSpeed = 0.06f;
    Frame(5, 6);
    EXPECT_EQ(Puts(), nPuts + 1);
    Frame(5, 7);
    EXPECT_EQ(g_StepState.nLastSound, 35);
    // Given the same speed as the others, so that only the index can keep actor 17 from stepping.
    m_Actors[17].m_fSpeed = 0.06f;
    Frame(17, 2);
    EXPECT_EQ(Puts(), nPuts + 1);

    // Releasing the old types' effects ends their works; type 0 needs more
    // than walking speed for its dust.
    SetMapStepEffect(0, 0, 2.0f);
    EXPECT_EQ(Puts(), 0);
    // Exactly walking speed, which is not enough.
    m_Actors[0].m_fSpeed = 0.055f;
    Frame(0, 2);
    EXPECT_EQ(Puts(), 0);
    m_Actors[0].m_fSpeed = 0.1f;
    // Frame 6 rather than 2 again, since a repeated frame number would start nothing at any speed.
    Frame(0, 6);
    EXPECT_EQ(Puts(), 1);
}

} // namespace
