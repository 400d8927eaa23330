// The battle's set-up: monster-set choice, placement, first AT delays, the
// reset, the pinch music against a recording music player and the slow
// motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "core/bgm.h"
#include "core/frame_util.h"
#include "field/camera.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/battle_data_writer.h"

namespace {

using testkit::BtPlace;

// Records what the battle asks of the music.
struct RecordingBgm : CBgmPlayer {
    // Each call is kept as text with its arguments, for example "fade 152 600", so a test can
    // compare number, time and order in one string.
    std::vector<std::string> calls;
    bool Play(int n) override
    {
        calls.push_back("play " + std::to_string(n));
        m_nBgmNo = n;
        return true;
    }
    // Takes over the new number at once, as Play does, so later code that asks what is playing
    // sees the requested music.
    void FadeOut(int n, int ms) override
    {
        calls.push_back("fade " + std::to_string(n) + " " + std::to_string(ms));
        m_nBgmNo = n;
    }
};

// The battle, game state, hooks and music player are globals shared by all tests, so SetUp
// rebuilds them and TearDown takes out what points into the fixture.
class BattleLifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
        // Constructs a new battle in the global's own storage, which brings the members back to
        // their initial values before Reset runs.
        new (&g_Battle) CBattle();
        g_Battle.Reset(0);
        g_pBgmPlayer = &bgm;
        // The lambda captures nothing so that it can become a plain function pointer; that is why
        // s_captions is static and has to be emptied for each test.
        g_BtHudHooks.pfnOpenCaption = [](const char* t, int ms) { s_captions.push_back(std::string(t) + "/" + std::to_string(ms)); };
        s_captions.clear();
    }
    void TearDown() override
    {
        // bgm is a member of the fixture, so the global pointer has to go before the fixture is
        // destroyed.
        g_pBgmPlayer = nullptr;
        g_BtHudHooks = {};
        ClearTextTables();
    }
    void SetSets(const std::vector<testkit::BtSet>& sets)
    {
        // The bytes are held in a member, so they outlive this call and last until TearDown has
        // cleared the text tables.
        m_table = testkit::BtSetTable(sets);
        SetTextTable(T_BTSET1, m_table.data(), static_cast<DWORD>(m_table.size()));
    }
    // Fills an object slot directly. With 100 maximum HP a hit point is one percent, and with SPD
    // 100 a delay base equals the AT it gives, so expected values can be read straight from the
    // cases.
    static SBtObjWork& Obj(int n, WORD wFlags, int nChr = 255)
    {
        SBtObjWork& o = g_BtObjWork[n];
        o.wFlags = wFlags;
        o.wChrId = static_cast<WORD>(nChr);
        o.Status.m_nMaxHP = o.Status.m_nHP = 100;
        o.Status.m_sStat[STAT_SPD] = 100;
        return o;
    }
    static std::pair<int, int> Cell(int n)
    {
        // Reads x and z and skips the height at index 1. The cast drops fractions, so a position
        // of 8.5 would count as cell 8.
        const float* p = g_BtChrDisp[n].Chr.m_vPos;
        return {static_cast<int>(p[0]), static_cast<int>(p[2])};
    }

    RecordingBgm bgm;
    std::vector<uint8_t> m_table;
    static inline std::vector<std::string> s_captions;
};

TEST_F(BattleLifeTest, MonsterSetChosenByWeight)
{
    testkit::BtSet s;
    s.id = 7;
    s.flags = 0x0048;
    s.weights[0] = 1;
    s.weights[1] = 0;
    s.weights[2] = 3;
    s.weights[3] = 0;
    s.sets.resize(4);
    SetSets({s});
    // r = 0 gives set 0, r = 1..3 gives set 2: every draw is checked
    // against the value the generator gives for the same seed.
    std::set<int> seen;
    // Runs until all four values of r have come up; the limit of 200 seeds keeps a generator that
    // misses one from looping forever.
    for (DWORD seed = 1; seen.size() < 4 && seed < 200; ++seed) {
        // The first seeding only peeks at the draw, the second lets BattleEntrySub make the same
        // one. This holds only while the monster set is the first thing it draws.
        SetRandomSeed(seed);
        const int r = RandomBelow(4);
        SetRandomSeed(seed);
        // 255 asks for a draw by weight; a real set number, like the 1 further down, is taken as
        // it is.
        ASSERT_TRUE(BattleEntrySub(7, 255, 0, 0));
        EXPECT_EQ(g_Battle.m_byMonsterSet, r == 0 ? 0 : 2) << "r = " << r;
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(g_Battle.m_wSetFlags, 0x0048);
    // The mask covers three bits: 0x20000 and 0x20 must be set and 0x1 must be clear.
    EXPECT_EQ(g_GameState.m_dwFlags & 0x20021, 0x20020u);

    // A forced monster set (a retry) draws nothing.
    SetRandomSeed(5);
    // The first number after seed 5. If the forced entry drew anything, the last check would get
    // the second number instead.
    const int before = Random();
    SetRandomSeed(5);
    ASSERT_TRUE(BattleEntrySub(7, 1, 33, 2));
    EXPECT_EQ(g_Battle.m_byMonsterSet, 1);
    EXPECT_EQ(g_Battle.m_dwCtrlScpNo, 33u);
    EXPECT_EQ(g_Battle.m_byEncounter, 2);
    EXPECT_EQ(Random(), before);
}

TEST_F(BattleLifeTest, SetWithoutMonsterSetsEndsAtOnce)
{
    testkit::BtSet s;
    s.id = 8;
    s.weights[0] = 0;
    s.sets.resize(1);
    SetSets({s});
    // Set 8 is in the table but its one monster set has weight 0; set 9 is not in the table. Both
    // must lead to the same end, phase 10 with result 0.
    for (DWORD set : {8u, 9u}) {
        SCOPED_TRACE(set);
        g_BtRequest = SBtRequest{0, set, 0, 0};
        g_Battle.m_nPhase = 0;
        g_Battle.Begin();
        EXPECT_EQ(g_Battle.m_nPhase, 10u);
        EXPECT_EQ(g_Battle.m_byResult, 0);
    }
}

TEST_F(BattleLifeTest, RequestCopiesTheStateAndSetsTheFlags)
{
    // Starts with bit 0x1 set, because the request must clear it as well as set 0x20020.
    g_GameState.m_dwFlags = 0x1;
    g_GameState.m_dwMoney = 4321;
    BattleEntry(12, 0x300500, 1, 42, 0x81);
    EXPECT_EQ(g_RetryGameState.m_dwMoney, 4321u);
    EXPECT_EQ(g_BtRequest.dwBattleSet, 12u);
    EXPECT_EQ(g_BtRequest.dwControlScript, 0x300500u);
    EXPECT_EQ(g_BtRequest.byEncounter, 1);
    EXPECT_EQ(g_BtRequest.wFlags, 0x81);
    EXPECT_EQ(g_byBattleChr, 42);
    EXPECT_EQ(g_GameState.m_dwFlags, 0x20020u);
}

TEST_F(BattleLifeTest, ResetClearsTheBattleAndTakesTheFlags)
{
    // Gives the fields values that differ from their reset state, so that each check below proves
    // a write.
    g_Battle.m_byResult = 3;
    g_Battle.m_nActor = 4;
    g_Battle.m_dwTurnLimit = 9;
    g_Battle.m_bAllyFell = 1;
    g_Battle.m_fTimeScale = 0.25f;
    Obj(3, BTF_PARTY, 0);
    g_Battle.Reset(0x400021);
    EXPECT_EQ(g_Battle.m_dwFlags, 0x400021u);
    // m_bEasy follows the flags given to Reset: 1 with 0x400021 here, and back to 0 with no flags
    // at the end.
    EXPECT_EQ(g_Battle.m_bEasy, 1);
    EXPECT_EQ(g_Battle.m_nActor, -1);
    EXPECT_EQ(g_Battle.m_nPrevCursorObj, -11);
    EXPECT_EQ(g_Battle.m_dwTurnLimit, 0u);
    EXPECT_EQ(g_Battle.m_bAllyFell, 0);
    EXPECT_FLOAT_EQ(g_Battle.m_fTimeScale, 1.0f);
    EXPECT_TRUE(g_BtObjWork[3].wFlags & BTF_ABSENT);
    g_Battle.Reset(0);
    EXPECT_EQ(g_Battle.m_bEasy, 0);
}

TEST_F(BattleLifeTest, PlacementCaughtFromBehindByEverySlot)
{
    testkit::BtSet s;
    s.id = 3;
    testkit::BtMonsterSet m;
    // Each monster has two places, and the encounter type picks one: encounter 1 uses back,
    // encounter 0 uses place.
    m.place[0] = BtPlace(8, 14, 180);
    m.back[0] = BtPlace(8, 2, 90);
    // Monster index 7 belongs to object 15, since enemies start at object 8. Testing the first and
    // the last index covers both ends of that mapping.
    m.place[7] = BtPlace(1, 15, 270);
    m.back[7] = BtPlace(3, 4, 45);
    s.sets = {m};
    SetSets({s});
    const struct {
        int x, z;
        // When caught from behind, the eight party slots take fixed cells in the middle of the
        // grid, x 7 to 9 and z 6 to 9. The cell depends on the slot alone, so guests in slots 4 to
        // 7 are treated like members.
        float dir;
    } kBack[8] = {{8, 6, 180}, {8, 9, 0}, {7, 7, 225}, {9, 8, 45}, {8, 7, 180}, {8, 8, 0}, {7, 8, 315}, {9, 7, 120}};
    for (int n = 0; n < 4; ++n)
        Obj(n, BTF_PARTY, n);
    for (int n = 4; n < 8; ++n)
        Obj(n, BTF_PARTY | BTF_GUEST, 20 + n);
    Obj(8, BTF_ENEMY);
    Obj(15, BTF_ENEMY);
    g_Battle.m_byEncounter = 1;
    PlaceBattleObjects(3);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(Cell(n), std::make_pair(kBack[n].x, kBack[n].z)) << n;
        EXPECT_FLOAT_EQ(g_BtObjWork[n].fDir, kBack[n].dir) << n;
        // The direction is kept twice, in the work record and in the display record, and the two
        // must agree.
        EXPECT_FLOAT_EQ(g_BtChrDisp[n].Chr.m_fDir, kBack[n].dir) << n;
    }
    EXPECT_EQ(Cell(8), std::make_pair(8, 2));
    EXPECT_FLOAT_EQ(g_BtObjWork[8].fDir, 90);
    EXPECT_EQ(Cell(15), std::make_pair(3, 4));

    // Places the same objects again, so the normal places must overwrite the ones from behind.
    g_Battle.m_byEncounter = 0;
    PlaceBattleObjects(3);
    EXPECT_EQ(Cell(8), std::make_pair(8, 14));
    EXPECT_FLOAT_EQ(g_BtObjWork[8].fDir, 180);
    EXPECT_EQ(Cell(15), std::make_pair(1, 15));
    EXPECT_FLOAT_EQ(g_BtObjWork[15].fDir, 270);
}

TEST_F(BattleLifeTest, GuestLayoutsWhateverTheirSlotsAndFormationCells)
{
    // With no battle set in the table, the cells below can come only from the guest layouts and
    // the formation.
    SetSets({});
    const std::vector<std::vector<std::pair<int, int>>> kLayouts = {
        {{8, 1}}, {{7, 1}, {9, 1}}, {{7, 1}, {9, 1}, {8, 0}}, {{7, 1}, {9, 1}, {7, 0}, {9, 0}}};
    for (int nGuests = 1; nGuests <= 4; ++nGuests) {
        SCOPED_TRACE(nGuests);
        g_Battle.Reset(0);
        // The formation is indexed by character number, not by object: object 0 is character 2.
        // Column 3 and row 1 give cell (3 + 5, 1 + 2) = (8, 3).
        g_GameState.m_byFormation[2][0] = 3;
        g_GameState.m_byFormation[2][1] = 1;
        Obj(0, BTF_PARTY, 2);
        // Guests sit in scattered slots: the layout follows their count.
        const std::vector<std::vector<int>> kSlots = {{6}, {5, 7}, {4, 6, 7}, {4, 5, 6, 7}};
        const std::vector<int>& slots = kSlots[nGuests - 1];
        for (int n : slots)
            Obj(n, BTF_PARTY | BTF_GUEST, 25);
        PlaceBattleObjects(5);
        // The guests take the layout's cells in slot order. Two guests in slots 5 and 7 stand at
        // (7, 1) and (9, 1), just as they would in slots 4 and 5.
        for (int k = 0; k < nGuests; ++k)
            EXPECT_EQ(Cell(slots[k]), kLayouts[nGuests - 1][k]) << "guest " << k;
        EXPECT_EQ(Cell(0), std::make_pair(8, 3)) << "formation column + 5, row + 2";
        EXPECT_FLOAT_EQ(g_BtObjWork[0].fDir, 0);
    }
}

TEST_F(BattleLifeTest, FirstAtDelaysPerEncounter)
{
    // SPD 100: a delay base of n gives n AT. The random part is 3 or 4.
    const struct {
        // Encounter 1 costs the party more than the enemy, 20 against 10; encounter 2 turns this
        // round with 5 against 40. Only these two open a caption, shown for 1500 ms.
        BYTE encounter;
        int party, enemy;  // extra over the random part
        const char* caption;
    } kCases[] = {
        {0, 0, 0, nullptr},
        {1, 20, 10, "背後をとられた！/1500"},
        {2, 5, 40, "先制攻撃！/1500"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.encounter));
        // Leaves the objects absent again, so slot 5 is still empty when its delay is checked.
        g_Battle.Reset(0);
        s_captions.clear();
        Obj(0, BTF_PARTY, 0);
        Obj(4, BTF_PARTY | BTF_GUEST, 20);
        Obj(9, BTF_ENEMY);
        g_Battle.m_byEncounter = c.encounter;
        AddStartAtDelays();
        // Either random value is accepted: caught from behind, a member or guest has 23 or 24 AT
        // and the enemy 13 or 14.
        for (int n : {0, 4})
            EXPECT_TRUE(g_BtObjWork[n].dwAt == 3u + c.party || g_BtObjWork[n].dwAt == 4u + c.party) << n;
        EXPECT_TRUE(g_BtObjWork[9].dwAt == 3u + c.enemy || g_BtObjWork[9].dwAt == 4u + c.enemy);
        EXPECT_EQ(g_BtObjWork[5].dwAt, 0u) << "absent objects get nothing";
        EXPECT_EQ(s_captions.size(), c.caption ? 1u : 0u);
        if (c.caption && !s_captions.empty()) {
            EXPECT_EQ(s_captions[0], c.caption);
        }
    }
}

// ---- pinch music ----

struct PinchCase {
    const char* what;
    // A value of -1 becomes 0 HP together with COND_KO when the party is built.
    std::vector<int> hp;   // party objects 0..n-1 of 100 max; -1 down
    bool bPinchNow;        // pinch music playing already
    bool bExpectPinch;     // pinch music afterwards
};

// Going into pinch and coming back use different limits. It starts with the HP sum at 30 percent,
// as 10 + 10 + 70 = 90 of 300, or with at least half the party down. It stays at 59 percent, 177
// of 300, and ends at 218 of 300. The gap keeps the music from switching to and fro around one
// value.
const PinchCase kPinchCases[] = {
    {"all healthy", {100, 100, 100}, false, false},
    {"one low of three", {20, 100, 100}, false, false},
    {"every member low", {29, 29, 29}, false, true},
    {"sum at 30 percent", {10, 10, 70}, false, true},
    {"two of three down", {-1, -1, 100}, false, true},
    {"one of three down", {-1, 100, 100}, false, false},
    {"one of two down", {-1, 100}, false, true},
    {"pinch stays while the sum is low", {50, 50, 50}, true, true},
    {"one down of three goes back", {-1, 100, 100}, true, false},
    {"two below 60 percent go back", {59, 59, 100}, true, false},
    {"half down stays", {-1, 100}, true, true},
    {"back to normal", {100, 100, 50}, true, false},
    {"pinch stays when all below 60 percent", {59, 59, 59}, true, true},
};

TEST_F(BattleLifeTest, PinchDecision)
{
    for (const PinchCase& c : kPinchCases) {
        SCOPED_TRACE(c.what);
        g_Battle.Reset(0);
        bgm.calls.clear();
        bgm.m_nBgmNo = 40;
        for (size_t n = 0; n < c.hp.size(); ++n) {
            SBtObjWork& o = Obj(static_cast<int>(n), BTF_PARTY, static_cast<int>(n));
            o.Status.m_nHP = c.hp[n] < 0 ? 0 : c.hp[n];
            if (c.hp[n] < 0)
                o.Status.m_dwCondition = COND_KO;
        }
        Obj(8, BTF_ENEMY);
        g_Battle.m_bPinchBgm = c.bPinchNow;
        g_Battle.m_bHpLost = g_Battle.m_bHpChanged = 1;
        g_Battle.m_dwBattleBgm = 40;
        // One frame of 0.5 brings the timer to exactly 3000, the point at which the decision is
        // made.
        g_Battle.m_fPinchTimer = 2999.5f;
        g_fBtFrameTime = 0.5f;
        g_Battle.UpdatePinchBgm(false);
        EXPECT_EQ(g_Battle.m_bPinchBgm != 0, c.bExpectPinch);
        // A change must make exactly one music call and restart the timer; without a change the
        // player must not be called at all.
        if (c.bExpectPinch != c.bPinchNow) {
            ASSERT_EQ(bgm.calls.size(), 1u);
            // Going back returns to m_dwBattleBgm, set to 40 above, with a longer fade than the
            // one into pinch.
            EXPECT_EQ(bgm.calls[0], c.bExpectPinch ? "fade 152 600" : "fade 40 1500");
            EXPECT_FLOAT_EQ(g_Battle.m_fPinchTimer, 0);
        } else {
            EXPECT_TRUE(bgm.calls.empty());
        }
    }
    // TearDown does not reset the frame time, so it is put back here for the tests that follow.
    g_fBtFrameTime = 0;
}

TEST_F(BattleLifeTest, PinchWaitsForItsTimerAndItsFlags)
{
    // At 5 of 100 HP the party is well inside the pinch range, so whenever the music stays off,
    // the one condition under test is what holds it back.
    Obj(0, BTF_PARTY, 0).Status.m_nHP = 5;
    Obj(8, BTF_ENEMY);
    g_Battle.m_bHpLost = 1;
    g_fBtFrameTime = 10;
    // 100 plus a frame of 10 is far short of the 3000 needed.
    g_Battle.m_fPinchTimer = 100;
    g_Battle.UpdatePinchBgm(false);
    EXPECT_EQ(g_Battle.m_bPinchBgm, 0) << "the timer runs first";
    for (DWORD dwFlags : {0x10000u}) {
        g_Battle.m_dwFlags = dwFlags;
        // Well past the limit, so only the battle flag can keep the pinch music off.
        g_Battle.m_fPinchTimer = 5000;
        g_Battle.UpdatePinchBgm(false);
        EXPECT_EQ(g_Battle.m_bPinchBgm, 0);
    }
    g_Battle.m_dwFlags = 0;
    g_Battle.m_wSetFlags = 0x40;
    g_Battle.UpdatePinchBgm(false);
    EXPECT_EQ(g_Battle.m_bPinchBgm, 0);
    g_Battle.m_wSetFlags = 0;
    g_Battle.m_bHpLost = 0;
    g_Battle.UpdatePinchBgm(false);
    EXPECT_EQ(g_Battle.m_bPinchBgm, 0) << "no HP lost since the turn started";
    g_Battle.m_bHpLost = 1;
    // The forced call sets the pinch state and the music number but leaves the player alone;
    // starting the music is up to the caller.
    g_Battle.UpdatePinchBgm(true);
    EXPECT_EQ(g_Battle.m_bPinchBgm, 1);
    EXPECT_EQ(g_Battle.m_dwBgmNo, 152u) << "a forced test only picks the music";
    EXPECT_TRUE(bgm.calls.empty());
    g_fBtFrameTime = 0;
}

TEST_F(BattleLifeTest, RestartFadesTheFieldMusicOnlyWhenItDiffers)
{
    testkit::BtSet s;
    s.id = 4;
    testkit::BtMonsterSet m;
    m.music = 31;
    s.sets = {m};
    SetSets({s});
    // 31 is the set's own music, so nothing has to fade; 12 stands for other music. The second
    // case also lowers the member to 10 of 100 HP to cover the start in pinch.
    for (int nPlaying : {31, 12}) {
        SCOPED_TRACE(nPlaying);
        g_Battle.Reset(0);
        ASSERT_TRUE(BattleEntrySub(4, 0, 0, 0));
        bgm.m_nBgmNo = nPlaying;
        bgm.calls.clear();
        g_GameState.m_dwParty[0] = 0;
        // 255 marks an empty party slot, which leaves character 0 alone to decide whether the
        // party is low.
        for (int i = 1; i < 16; ++i)
            g_GameState.m_dwParty[i] = 255;
        g_GameState.m_ChrStatus[0].m_nMaxHP = 100;
        g_GameState.m_ChrStatus[0].m_nHP = nPlaying == 12 ? 10 : 100;
        g_Battle.Restart(false);
        if (nPlaying == 31) {
            EXPECT_TRUE(bgm.calls.empty());
            EXPECT_EQ(g_Battle.m_dwBgmNo, 31u);
        } else {
            ASSERT_FALSE(bgm.calls.empty());
            // Only the first call is checked, so further music calls after the fade are allowed.
            EXPECT_EQ(bgm.calls[0], "fade 0 1000");
            EXPECT_EQ(g_Battle.m_dwBgmNo, 152u) << "a low party starts on the pinch music";
            // The set's music is still remembered while pinch music is chosen, so there is
            // something to go back to.
            EXPECT_EQ(g_Battle.m_dwBattleBgm, 31u);
            EXPECT_TRUE(g_BtObjWork[0].wFlags & BTF_ABSENT) << "the trial records are cleared";
        }
    }
}

TEST_F(BattleLifeTest, SlowMotionUnderTheManualClock)
{
    // State 1 asks for slow motion; the next update sets the scale and the flag and moves to state
    // 2, which the loop below waits on.
    g_Battle.m_bySlowState = 1;
    g_Battle.UpdateSlowMotion(33);
    EXPECT_FLOAT_EQ(g_Battle.m_fTimeScale, 0.25f);
    EXPECT_TRUE(g_GameState.m_dwFlags2 & 0x400);
    float fElapsed = 0;
    // Five steps of 100 ms must end it. The 33 ms of the starting call are not counted in
    // fElapsed, and the limit of 2000 stops the loop if the state never changes.
    while (g_Battle.m_bySlowState == 2 && fElapsed < 2000) {
        g_Battle.UpdateSlowMotion(100);
        fElapsed += 100;
    }
    EXPECT_FLOAT_EQ(fElapsed, 500);
    EXPECT_FLOAT_EQ(g_Battle.m_fTimeScale, 1.0f);
    EXPECT_FALSE(g_GameState.m_dwFlags2 & 0x400);
    EXPECT_EQ(g_Battle.m_bySlowState, 0);
}

} // namespace

namespace {

// The built-in opening camera without a control script, and the script's
// own step word with one.
TEST_F(BattleLifeTest, IntroCameraSteps)
{
    // The test works on the global camera, so a copy is kept and put back at the end.
    const CCamera saved = g_Camera;
    g_Camera = CCamera();
    // The assignment leaves the parameter pointer with whatever the temporary held, so it is aimed
    // at this camera's own default block before use.
    g_Camera.m_pParam = &g_Camera.m_DefaultParam;
    g_Battle.m_dwCtrlScpNo = 0;
    g_Battle.m_nMode = 0;
    // A single call gets from step 0 to step 2: it places the camera, starts the motions and still
    // returns true because the opening is running.
    EXPECT_TRUE(g_Battle.IntroCamera());
    EXPECT_EQ(g_Battle.m_nMode, 2u);
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 45.0f);
    EXPECT_FLOAT_EQ(g_Camera.m_pParam->m_fDistance, 0.5f);
    D3DXVECTOR3 v;
    g_Camera.GetTarget(&v);
    EXPECT_FLOAT_EQ(v.x, 8.0f);
    EXPECT_FLOAT_EQ(v.y, -1.0f);
    EXPECT_FLOAT_EQ(v.z, 8.0f);
    EXPECT_FALSE(g_Camera.IsMotionDone(255)) << "distance and eye move over two seconds";
    EXPECT_TRUE(g_Battle.IntroCamera()) << "waits for the motions";
    EXPECT_EQ(g_Battle.m_nMode, 2u);
    // Ending the motions lets the next call move on to step 3; the call after that sets step 5 and
    // returns false, which means the opening is over.
    g_Camera.StopMotions();
    EXPECT_TRUE(g_Battle.IntroCamera());
    EXPECT_EQ(g_Battle.m_nMode, 3u);
    EXPECT_FALSE(g_Battle.IntroCamera());
    EXPECT_EQ(g_Battle.m_nMode, 5u);

    // A control script drives the camera; the step word alone answers.
    g_Camera.SetYaw(10.0f);
    g_Battle.m_dwCtrlScpNo = 0x300500;
    const struct {
        DWORD mode;
        bool runs;
    } kScript[] = {{0, true}, {4, true}, {5, false}, {7, false}};
    // With a script the answer is true below step 5 and false from 5 on. The step must come out
    // unchanged, because the script owns it.
    for (const auto& c : kScript) {
        g_Battle.m_nMode = c.mode;
        EXPECT_EQ(g_Battle.IntroCamera(), c.runs) << c.mode;
        EXPECT_EQ(g_Battle.m_nMode, c.mode);
    }
    // The yaw set before the loop is untouched, so none of the scripted calls moved the camera.
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 10.0f);
    g_Battle.m_dwCtrlScpNo = 0;
    g_Camera = saved;
    // If the restored pointer names the parameters inside saved, it would dangle once this test
    // returns, so it is turned to the global camera's own block.
    if (g_Camera.m_pParam == &saved.m_DefaultParam)
        g_Camera.m_pParam = &g_Camera.m_DefaultParam;
}

}  // namespace
