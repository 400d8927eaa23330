// The mode machine of a turn, driven pass by pass on the manual clock with
// recording doubles of the interface: whole turns as mode sequences, the
// player's cancel paths, deaths paced 600 ms apart, and the judgement.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/battle_turn.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "testkit/battle_fixture.h"
#include "win_base.h"

namespace {

using testkit::BattleFixture;
using testkit::BtMagic;

// A running battle in mode 16 with a party member 0 (player-controlled)
// and an enemy 8 (AI type 0), the interface answered by recording doubles.
class TurnScene {
public:
    // The global camera is copied here, before the body overwrites it, so the destructor can put
    // back what the previous test left. fx is the first member, so the battle records are already
    // set up when the body calls SetMagic and Place.
    TurnScene() : m_savedCamera(std::make_unique<CCamera>(g_Camera))
    {
        // The hook lambdas below capture nothing and reach the scene through this static pointer,
        // so it has to be set before any of them runs. A second scene alive at the same time would
        // take the pointer over.
        s_pScene = this;
        g_Camera = CCamera();
        // Has to follow the assignment, which replaces the whole camera. The pointer then refers
        // to a block inside the global itself, which lives as long as the program.
        g_Camera.m_pParam = &g_Camera.m_DefaultParam;
        SetFieldGameRecord(&g_GameState);
        g_GameState.m_dwFlags |= GFA_CAMERA_LOCKED;
        // The clock goes manual before the timer is reset and resumed, so battle time comes from
        // Pass alone and not from the speed of the machine.
        VrnClockSetManual(true);
        g_FrameTimer.Reset();
        g_FrameTimer.Resume(0);
        fx.SetMagic({{1, {.flags = 0x10, .area = 4, .kind1 = 1, .reach = 100}}, {6, {}}, {3, {.area = 4, .reach = 100}}});
        SBtObjWork& p = Place(0, BTF_PARTY, 8, 6);
        p.AttackEntry.byData[6] = 1;  // the attack is magic record 1
        // With AI type 255 the actor's turn goes from mode 28 to the command mode 11. Enemy 8 with
        // type 0 goes from 28 straight to 9, as the expected lists below show.
        p.wAiType = 255;
        p.wChrId = 0;
        SBtObjWork& e = Place(8, BTF_ENEMY, 8, 10);
        e.wAiType = 0;
        g_Battle.m_nPhase = 3;
        g_Battle.m_nMode = BTM_NEW_TURN;
        g_Battle.m_nStep = 0;
        // Nobody holds the turn yet; the mode machine has to ask the head hook. Tests that jump
        // into the middle of a turn set m_nActor themselves.
        g_Battle.m_nActor = -1;
        g_Battle.m_dwFlags = BTL_LIVE;

        SBtTurnHooks& t = g_BtTurnHooks;
        t.pfnGetHeadObj = [] { return s_pScene->head; };
        // A fixed amount per advance makes the sum checkable: after one whole turn
        // m_dwAtAdvanceTotal must read 7, while a second advance would make it 14.
        t.pfnAdvanceToHead = [] { return DWORD{7}; };
        t.pfnIsMoving = [] { return false; };
        t.pfnFixTurn = [] {};
        t.pfnSettleOrder = [] {};
        t.pfnAdvanceBonus = [] {};
        t.pfnShiftOrder = [] {};
        t.pfnSetPreIcon = [](int) {};
        t.pfnInsertZBreak = [](int, bool) {};
        // Recorded rather than ignored, because a failed Z-Break must clear the inserted icons of
        // its own actor exactly once.
        t.pfnClearInserted = [](int n) { s_pScene->cleared.push_back(n); };
        t.pfnPreviewInit = [](int, WORD, WORD, bool) {};
        t.pfnUndoPreview = [](int) {};
        SBtHudHooks& h = g_BtHudHooks;
        h.pfnUseZBreak = [] {};
        h.pfnIsCommandMenuOpen = [] { return true; };
        // Answers -1, nothing chosen, until a test sets selection. The command mode can therefore
        // be entered without being left by accident.
        h.pfnGetCommandChoice = [] { return s_pScene->selection; };
        h.pfnTestTutorialFlag = [](WORD n) { return s_pScene->tutorials.count(n) > 0; };
        h.pfnBeginTutorial = [](WORD n) { s_pScene->begun.push_back(n); };
        h.pfnCloseCommandMenu = [] {};
        h.pfnRefreshZBreakButtons = [] {};
        h.pfnCloseCaption = [] {};
        h.pfnSetPanelTurn = [](int) {};
        h.pfnResetZBreakPanel = [] {};
        g_BtPopupHooks.pfnIsMsgActive = [] { return false; };
        g_BtPopupHooks.pfnClearPopups = [] {};
    }
    ~TurnScene()
    {
        // Key, clock, field record and camera are globals that outlive the scene, so they are put
        // back by hand. s_pScene goes last, since the hooks read through it.
        g_dwKeyTrigger = 0;
        VrnClockSetManual(false);
        SetFieldGameRecord(nullptr);
        g_Camera = *m_savedCamera;
        s_pScene = nullptr;
    }
    TurnScene(const TurnScene&) = delete;
    TurnScene& operator=(const TurnScene&) = delete;

    // Sets the position on the x/z plane and leaves the height alone. BT_NONE as HP link keeps the
    // object's HP its own until a test links it. A slot may be placed again, as the deaths test
    // does with slot 8.
    SBtObjWork& Place(int n, WORD wSide, float x, float z)
    {
        SBtObjWork& o = fx.Obj(n, wSide);
        o.pDisp->Chr.m_vPos[0] = x;
        o.pDisp->Chr.m_vPos[2] = z;
        o.wUseMagic = 1;
        o.wHpLink = BT_NONE;
        return o;
    }

    // One pass of 33 ms on the manual clock: the battle clock, the camera
    // motions and the mode machine.
    void Pass(DWORD dwInput = 0)
    {
        // The order matters: the clock moves, the timer measures that step, the battle takes over
        // its frame time, and then the mode machine runs. A wait inside a mode thus sees the time
        // of the current pass. 33334 microseconds is the first whole value above a thirtieth of a
        // second.
        VrnClockAdvanceUs(33334);
        g_FrameTimer.Measure(false, false);
        g_FrameTimer.Accumulate();
        g_Battle.UpdateFrameTime();
        g_Camera.UpdateMotions();
        // The key is down for this one UpdateMode call and cleared right after, so one press
        // cannot be taken by two modes in successive passes.
        g_dwKeyTrigger = dwInput;
        g_Battle.UpdateMode();
        g_dwKeyTrigger = 0;
        // Logs changes as seen after a pass. A mode held for many passes appears once, and a mode
        // entered and left within one pass does not appear at all. The starting mode is missing
        // too unless the test pushes it first.
        if (modes.empty() || modes.back() != static_cast<int>(g_Battle.m_nMode))
            modes.push_back(static_cast<int>(g_Battle.m_nMode));
    }

    // Passes until the mode is reached (or a bound); the executor double
    // ends every action it sees started.
    bool RunTo(DWORD dwMode, int nMaxPasses = 400)
    {
        // The test comes before the pass, so a mode that already holds returns true without any
        // time passing. To run a full cycle back to the same mode, leave it first. The bound of
        // 400 passes is about 13.3 seconds of battle time.
        for (int i = 0; i < nMaxPasses; ++i) {
            if (g_Battle.m_nMode == dwMode)
                return true;
            // Runs before the pass, so an action started in the previous pass moves on one state
            // before the mode machine looks at it again.
            ExecutorDouble();
            Pass();
        }
        return g_Battle.m_nMode == dwMode;
    }

    // The action states' part: an action that was started settles (24),
    // then goes idle.
    static void ExecutorDouble()
    {
        // A started action needs two calls to end: state 11, for example, becomes 24 in the first
        // and 0 in the second. States 6, 8 and 12 are left alone, which keeps a pending cast (6)
        // alive until the actor's turn and a dead object (12) dead.
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            if (!IsPresent(&o))
                continue;
            if (o.wActNo == 24 || o.wActNo == 22)
                o.wActNo = 0;
            else if (o.wActNo != 0 && o.wActNo != 6 && o.wActNo != 8 && o.wActNo != 12)
                g_Battle.SetActionType(24, &o);
        }
    }

    BattleFixture fx;
    // Object number the head hook reports, which decides whose turn comes next.
    int head = 0;
    int selection = -1;
    std::set<int> tutorials;
    std::vector<int> begun, cleared;
    // Modes in the order they were entered, written by Pass and compared with the expected lists.
    std::vector<int> modes;

private:
    std::unique_ptr<CCamera> m_savedCamera;
    static inline TurnScene* s_pScene = nullptr;
};

// ---- whole turns ----

TEST(BattleModes, PartyAttackRunsTheWholeCycle)
{
    TurnScene s;
    s.selection = 0;
    // The first pass already leaves mode 16, so the starting mode is pushed by hand to make the
    // log cover the cycle from its beginning.
    s.modes.push_back(BTM_NEW_TURN);
    ASSERT_TRUE(s.RunTo(BTM_TARGET)) << ::testing::PrintToString(s.modes) << " step " << g_Battle.m_nStep;
    // Read before the key press, because the pass may change them; they serve the failure message
    // alone.
    const int nCursor = g_Battle.m_nCursorObj, nCand = g_Battle.m_sCandidateCount;
    s.Pass(KEY_ENTER);
    ASSERT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_ACTION))
        << "the target is confirmed " << nCursor << " " << nCand << " " << g_Battle.m_nCursorObj;
    EXPECT_EQ(g_BtObjWork[0].wTarget[0], 8);
    s.selection = -1;
    // The mode is 9 here, so RunTo cannot return at once and runs through the rest of the turn
    // until 16 comes round again.
    ASSERT_TRUE(s.RunTo(BTM_NEW_TURN));
    // Mode 26 becomes 27 within the pass of mode 48.
    const std::vector<int> expected = {16, 17, 8, 28, 11, 12, 13, 9, 24, 25, 23, 19, 21, 48, 27, 16};
    EXPECT_EQ(s.modes, expected);
    EXPECT_EQ(g_Battle.m_dwTurnCount, 1u);
    EXPECT_EQ(g_Battle.m_dwAtAdvanceTotal, 7u);
}

// One turn taken from mode 16 to the judgement. A cond of 0 puts nothing on the actor, and
// expected includes both end points, 16 and 27.
struct TurnCase {
    const char* what;
    int head;
    DWORD cond;           // condition put on the actor
    BYTE zbreak;          // a reserved Z-Break of the actor
    std::vector<int> expected;
};

class BattleTurnCases : public ::testing::TestWithParam<TurnCase> {};

TEST_P(BattleTurnCases, ModeSequence)
{
    const TurnCase& c = GetParam();
    TurnScene s;
    s.head = c.head;
    if (c.cond)
        SetCondition(&g_BtObjWork[c.head], c.cond, 3, 0);
    // Written for each case, 0 included, so the reservation is known whatever the records held
    // before.
    g_Battle.m_byZBreakReserve[c.head] = c.zbreak;
    s.modes.push_back(BTM_NEW_TURN);
    ASSERT_TRUE(s.RunTo(BTM_JUDGE)) << c.what;
    EXPECT_EQ(s.modes, c.expected) << c.what;
    // The failure must be told once and the reservation used up; if it stayed, the same Z-Break
    // would come up again on the actor's next turn.
    if (c.zbreak) {
        EXPECT_EQ(s.fx.CountMessages("Z-BREAK FAILED"), 1);
        EXPECT_EQ(s.cleared, std::vector<int>{c.head}) << "its inserted icons leave the bar";
        EXPECT_EQ(g_Battle.m_byZBreakReserve[c.head], 0);
    }
}

// The three lists are equal, for different reasons: the sleeper gets no command, the enemy decides
// for itself, and the failed Z-Break does not hand the turn back to the command mode. The last
// case prepares no CP, no ZCraftUse entry and no registered Z-Craft, all of which
// ReservedPartyZBreakSkipsTheRing sets up.
INSTANTIATE_TEST_SUITE_P(
    Turns, BattleTurnCases,
    ::testing::Values(TurnCase{"asleep party actor waits out its turn", 0, COND_SLEEP, 0,
                               {16, 17, 8, 28, 9, 24, 25, 23, 19, 21, 48, 27}},
                      TurnCase{"enemy thinks and acts", 8, 0, 0, {16, 17, 8, 28, 9, 24, 25, 23, 19, 21, 48, 27}},
                      TurnCase{"a Z-Break that cannot run fails and the turn passes", 0, 0, 1,
                               {16, 17, 8, 28, 9, 24, 25, 23, 19, 21, 48, 27}}));

// A cast begun on an earlier turn that has to be checked again when its caster's turn comes.
struct CastCase {
    const char* what;
    int ep;
    bool targetVanished;
    DWORD expected;  // 9 the cast goes off, 11 the player chooses anew
};

class BattleCastCases : public ::testing::TestWithParam<CastCase> {};

TEST_P(BattleCastCases, PendingCastAtTurnStart)
{
    const CastCase& c = GetParam();
    TurnScene s;
    // Replaces record 1 with one that costs 20, which puts the limit exactly between the cases
    // with 20 and 19 EP.
    s.fx.SetMagic({{1, {.flags = 0x10, .area = 4, .reach = 100, .cost = 20}}});
    SBtObjWork& p = g_BtObjWork[0];
    p.wActType = BTC_ARTS;
    p.wUseMagic = 1;
    // State 6 with BTC_ARTS is the pending cast. ExecutorDouble skips this state, so the cast is
    // still there when RunTo stops.
    p.wActNo = 6;
    p.Status.m_wEP = static_cast<WORD>(c.ep);
    p.wTarget[0] = 8;
    p.byTargetNum = 1;
    // Enemy 8 is the only enemy of the scene, so once it has vanished there is no target to fall
    // back on, although 50 EP would pay for the cast.
    if (c.targetVanished)
        SetCondition(&g_BtObjWork[8], COND_VANISH, 0, 0);
    ASSERT_TRUE(s.RunTo(BTM_TURN_START));
    s.Pass();
    EXPECT_EQ(g_Battle.m_nMode, c.expected) << c.what;
    if (c.expected != BTM_ACTION) {
        EXPECT_EQ(p.wActNo, 6) << "a cast not going on keeps its state";
    }
}

INSTANTIATE_TEST_SUITE_P(Casts, BattleCastCases,
                         ::testing::Values(CastCase{"enough EP, target there", 20, false, BTM_ACTION},
                                           CastCase{"too few EP", 19, false, BTM_COMMAND},
                                           CastCase{"target gone, no other", 50, true, BTM_COMMAND}));

TEST(BattleModes, ReservedPartyZBreakSkipsTheRing)
{
    TurnScene s;
    SBtObjWork& p = g_BtObjWork[0];
    // CP, an entry in ZCraftUse and a registered Z-Craft are set together with the reservation, so
    // the Z-Break can run in place of a command.
    p.Status.m_wCP = 100;
    p.ZCraftUse[0].byData[0] = 1;
    g_GameState.m_wZBreak[0] = 231;
    g_Battle.m_byZBreakReserve[0] = 1;
    ASSERT_TRUE(s.RunTo(BTM_CURSOR_SETUP));
    // The starting mode was not pushed, so the log begins with 17. Mode 28 leads straight to 12:
    // the command mode 11 is skipped and the player goes on to the cursor.
    EXPECT_EQ(s.modes, (std::vector<int>{17, 8, 28, 12}));
    EXPECT_EQ(p.wActType, BTC_ZCRAFT);
    EXPECT_EQ(p.wUseMagic, 231) << "the Z-Craft registered for Z-Break";
    EXPECT_TRUE(g_Battle.m_dwFlags & BTL_PARTY_ZBREAK);
    EXPECT_EQ(g_Battle.m_byZBreakReserve[0], 0);
    EXPECT_EQ(s.fx.CountMessages("Z-BREAK FAILED"), 0);
    // g_GameState outlives the scene, so the registration is taken back for the tests that follow.
    g_GameState.m_wZBreak[0] = 0;
}

// ---- the player's cancel paths ----

struct CancelCase {
    const char* what;
    DWORD mode;
    WORD command;
    DWORD back;
};

// Pairs a mode with the command being prepared, since the way back can depend on both.
class BattleCancelCases : public ::testing::TestWithParam<CancelCase> {};

TEST_P(BattleCancelCases, CancelGoesBack)
{
    const CancelCase& c = GetParam();
    TurnScene s;
    g_Battle.m_nActor = 0;
    g_BtObjWork[0].wActType = c.command;
    g_Battle.m_bySubMenuKind = 2;
    g_Battle.m_nMode = c.mode;
    // The mode is entered at step 0 and gets the key in its very first pass, so cancelling has to
    // work even while the mode is still setting up.
    g_Battle.m_nStep = 0;
    s.Pass(KEY_ESC);
    EXPECT_EQ(g_Battle.m_nMode, c.back) << c.what;
    // Step 0 makes the mode gone back to run its own setup again.
    EXPECT_EQ(g_Battle.m_nStep, 0u) << c.what;
}

// BTM_TARGET appears twice because its way back depends on the command: an attack comes from the
// ring and returns there, a craft was picked from a list and returns to the sub-menu.
INSTANTIATE_TEST_SUITE_P(Cancel, BattleCancelCases,
                         ::testing::Values(CancelCase{"move cursor", BTM_MOVE, BTC_MOVE, BTM_COMMAND},
                                           CancelCase{"sub-menu", BTM_SUBMENU, BTC_CRAFT, BTM_COMMAND},
                                           CancelCase{"attack target", BTM_TARGET, BTC_ATTACK, BTM_COMMAND},
                                           CancelCase{"craft target", BTM_TARGET, BTC_CRAFT, BTM_SUBMENU}));

TEST(BattleModes, ChainPartnerCancelDropsTheLastPartnerThenLeaves)
{
    TurnScene s;
    SBtObjWork& p = g_BtObjWork[0];
    s.Place(1, BTF_PARTY, 9, 6);
    g_Battle.m_nActor = 0;
    p.wActType = BTC_CHAIN;
    p.wUseMagic = 140;
    g_Battle.m_bySubMenuKind = 2;
    g_Battle.m_nMode = BTM_CHAIN_PARTNER;
    g_Battle.m_nStep = 0;
    // The first pass does the setup: it puts the actor on the chain list and moves to step 2,
    // where keys are taken.
    s.Pass();
    ASSERT_EQ(g_Battle.m_nStep, 2u);
    EXPECT_EQ(g_Battle.m_sChainCount, 1) << "the list starts with the actor";
    // Makes the list two long. The first cancel shortens it to 1 and stays in the mode; the second
    // finds the actor alone and leaves.
    AddChainChr(1);
    s.Pass(KEY_ESC);
    EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_CHAIN_PARTNER));
    EXPECT_EQ(g_Battle.m_sChainCount, 1) << "the partner left";
    EXPECT_EQ(g_BtObjWork[1].wActType, BTC_ATTACK) << "with its own command back";
    s.Pass(KEY_ESC);
    EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_SUBMENU)) << "the actor alone goes back to the list";
}

TEST(BattleModes, ConfirmedItemIsSpentBeforeTheAction)
{
    TurnScene s;
    s.fx.SetItems({{.id = 500, .bytes = {{2, 0x01}, {4, 1}, {9, 4}}, .words = {{30, 99}}}});
    ASSERT_NE(AddItem(500, 2), 0);
    ASSERT_EQ(GetItemCount(500, false), 2);
    SBtObjWork& p = g_BtObjWork[0];
    g_Battle.m_nActor = 0;
    p.wActType = BTC_ITEM;
    p.wUseMagic = 500;
    // The target mode is entered directly, so the candidate list and the cursor that would be
    // ready by then are filled in by hand, with the user as the one candidate.
    g_Battle.m_nMode = BTM_TARGET;
    g_Battle.m_nCursorObj = g_Battle.m_nPrevCursorObj = 0;
    g_Battle.m_pCandidate[0] = &p;
    g_Battle.m_sCandidateCount = 1;
    p.wTarget[0] = 0;
    p.byTargetNum = 1;
    s.Pass(KEY_ENTER);
    ASSERT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_ACTION));
    EXPECT_EQ(p.wActNo, 11);
    // The count goes from 2 to 1 in the same pass that confirms the target, before any action
    // state has run.
    EXPECT_EQ(GetItemCount(500, false), 1) << "one piece is gone whatever the action does later";
}

// ---- deaths and last crafts ----

TEST(BattleModes, TwoDeathsAre600MsApartAndQuickDeathsDoNotWait)
{
    for (const bool bQuick : {false, true}) {
        TurnScene s;
        SBtObjWork& a = s.Place(8, BTF_ENEMY, 5, 5);
        SBtObjWork& b = s.Place(9, BTF_ENEMY, 6, 5);
        // Both fall at the same moment, so any distance between the two deaths comes from the mode
        // itself.
        a.Status.m_nHP = b.Status.m_nHP = 0;
        a.bQuickDeath = b.bQuickDeath = bQuick;
        g_Battle.m_nMode = BTM_DEATH;
        // Zero means not seen yet. The times are stored plus 1 so that a death at time 0 still
        // counts, and the offset cancels out in the difference.
        DWORD t8 = 0, t9 = 0;
        for (int i = 0; i < 100 && !t9; ++i) {
            s.Pass();
            if (!t8 && a.wActNo == 12)
                t8 = g_dwBtElapsed + 1;
            if (!t9 && b.wActNo == 12)
                t9 = g_dwBtElapsed + 1;
        }
        ASSERT_TRUE(t8 && t9);
        // Quick deaths may still fall in neighbouring passes, hence up to 34 ms. A normal wait is
        // looked at once per pass and so overshoots 600 by less than one pass of 33.3 ms, which
        // stays below 640.
        if (bQuick) {
            EXPECT_LE(t9 - t8, 34u);
        } else {
            EXPECT_GE(t9 - t8, 600u);
            EXPECT_LT(t9 - t8, 640u);
        }
    }
}

TEST(BattleModes, LastCraftGoesToTheFirstObjectWithOne)
{
    TurnScene s;
    SBtObjWork& e = g_BtObjWork[8];
    e.Status.m_nHP = 0;
    // Entry 2 is the one to be found. Its position becomes wTableIndex and its byte 6 becomes
    // wUseMagic, while the target is the fallen object itself.
    e.CraftUse[2].byData[0] = 11;
    e.CraftUse[2].byData[6] = 0x2A;
    g_Battle.m_nMode = BTM_LAST_CRAFT;
    s.Pass();
    s.Pass();
    EXPECT_EQ(e.wActNo, 13);
    EXPECT_EQ(e.wUseMagic, 0x2A);
    EXPECT_EQ(e.wTableIndex, 2);
    EXPECT_EQ(e.wTarget[0], 8);
}

// ---- busy objects, linked HP, AT bonus ----

TEST(BattleModes, IsObjectBusy)
{
    TurnScene s;
    SBtObjWork& o = g_BtObjWork[0];
    struct Case {
        WORD act;
        BYTE busy;
        WORD flags;
        bool skip, expected;
    };
    // States 0, 6, 8, 15 and 20 count as at rest, 5 and 24 as busy, and bBusy makes even state 0
    // busy. The last two rows show that the turn mark excuses an object only when the caller asks
    // for the skip.
    const Case cases[] = {
        {0, 0, 0, false, false}, {6, 0, 0, false, false},  {8, 0, 0, false, false},
        {15, 0, 0, false, false}, {20, 0, 0, false, false}, {5, 0, 0, false, true},
        {24, 0, 0, false, true}, {0, 1, 0, false, true},   {5, 1, BTF_TURN_MARK, true, false},
        {5, 0, BTF_TURN_MARK, false, true},
    };
    for (const Case& c : cases) {
        o.wActNo = c.act;
        o.bBusy = c.busy;
        o.wFlags = static_cast<WORD>(BTF_PARTY | c.flags);
        EXPECT_EQ(g_Battle.IsObjectBusy(&o, c.skip), c.expected) << "state " << c.act << " busy " << int(c.busy);
    }
}

TEST(BattleModes, SyncLinkedHp)
{
    TurnScene s;
    SBtObjWork& core = g_BtObjWork[8];
    core.Status.m_nHP = 321;
    struct Case {
        WORD flags2;
        BYTE coreActFlags;
        int expected;
    };
    // Plainly linked, the part takes the core's 321. With 0x2000 it keeps its own 50 until the
    // core has action flag 1, which sets it to 0. With 0x0002 it keeps 50 even then.
    const Case cases[] = {{0, 0, 321}, {0x2000, 0x01, 0}, {0x2000, 0, 50}, {0x0002, 0x01, 50}};
    for (const Case& c : cases) {
        SBtObjWork& part = s.Place(9, BTF_ENEMY, 4, 4);
        // Reset in each round to a value that differs from both 321 and 0, so an untouched part
        // can be told from a copied or emptied one.
        part.Status.m_nHP = 50;
        part.wHpLink = 8;
        part.wFlags2 = c.flags2;
        core.byActFlags = c.coreActFlags;
        g_Battle.SyncLinkedHp();
        EXPECT_EQ(part.Status.m_nHP, c.expected) << "flags2 " << c.flags2;
    }
}

TEST(BattleModes, AtBonusKinds)
{
    struct Case {
        int kind, hp, ep, cp;
    };
    // Kinds 1 and 2 add 10 and 50 HP, 3 and 4 the same to EP, 5 and 6 to CP, which starts at 0.
    // Kind 9 stands for a bonus that changes none of the three.
    const Case cases[] = {{1, 40 + 10, 30, 0}, {2, 40 + 50, 30, 0}, {3, 40, 30 + 10, 0},
                          {4, 40, 30 + 50, 0}, {5, 40, 30, 10},     {6, 40, 30, 50}, {9, 40, 30, 0}};
    for (const Case& c : cases) {
        // A new scene for each kind, so that bonuses do not add up from one case to the next.
        TurnScene s;
        SBtObjWork& p = g_BtObjWork[0];
        p.Status.m_nHP = 40;
        p.Status.m_wEP = 30;
        s.fx.bonusKind = c.kind;
        g_Battle.m_nActor = 0;
        g_Battle.m_nMode = BTM_AT_BONUS;
        s.Pass();
        EXPECT_EQ(p.Status.m_nHP, c.hp) << "kind " << c.kind;
        EXPECT_EQ(p.Status.m_wEP, c.ep) << "kind " << c.kind;
        EXPECT_EQ(p.Status.m_wCP, c.cp) << "kind " << c.kind;
    }
}

// ---- the judgement ----

struct JudgeCase {
    // The causes of an ending that may hold at the same time, with the result that has to win.
    const char* what;
    BYTE allyFell, partyRan, enemyRan;
    bool partyDown, enemiesDown, enemiesVanished, markedDown;
    DWORD flags, limit;
    int expected;  // -1: the battle goes on
};

class BattleJudgeCases : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(BattleJudgeCases, Precedence)
{
    const JudgeCase& c = GetParam();
    TurnScene s;
    g_Battle.m_bAllyFell = c.allyFell;
    g_Battle.m_bPartyRanAway = c.partyRan;
    g_Battle.m_bEnemyRanAway = c.enemyRan;
    g_Battle.m_bMarkedDown = c.markedDown;
    // Added to the flags rather than assigned, so the BTL_LIVE set by the scene stays.
    g_Battle.m_dwFlags |= c.flags;
    g_Battle.m_dwTurnLimit = c.limit;
    // The judged turn is counted too: 4 becomes 5, so a limit of 5 is reached in this pass and a
    // limit of 6 is not.
    g_Battle.m_dwTurnCount = 4;
    if (c.partyDown)
        SetCondition(&g_BtObjWork[0], COND_KO, 0, 0);
    if (c.enemiesDown)
        SetCondition(&g_BtObjWork[8], COND_KO, 0, 0);
    if (c.enemiesVanished)
        SetCondition(&g_BtObjWork[8], COND_VANISH, 0, 0);
    g_Battle.m_nMode = BTM_JUDGE;
    s.Pass();
    // When the battle goes on, the machine returns to mode 16 within phase 3; any result ends the
    // modes and moves the battle to phase 4.
    if (c.expected < 0) {
        EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_NEW_TURN)) << c.what;
        EXPECT_EQ(g_Battle.m_nPhase, 3u) << c.what;
    } else {
        EXPECT_EQ(g_Battle.m_byResult, c.expected) << c.what;
        EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_ENDED)) << c.what;
        EXPECT_EQ(g_Battle.m_nPhase, 4u) << c.what;
    }
    EXPECT_EQ(g_Battle.m_dwTurnCount, 5u) << c.what;
}

// Several rows set more than one cause to fix the order: fallen ally (4), escape (2), defeat (1),
// then victory. The turn limit stands above defeat, since a party that is down still gets 7.
// Vanished enemies give 8 only when they ran away and flag 0x2 is set, otherwise 0.
INSTANTIATE_TEST_SUITE_P(
    Judge, BattleJudgeCases,
    ::testing::Values(JudgeCase{"nothing decided", 0, 0, 0, false, false, false, false, 0, 0, -1},
                      JudgeCase{"a fallen ally before all", 1, 1, 0, true, true, false, false, 0, 0, 4},
                      JudgeCase{"escape before defeat", 0, 1, 0, true, true, false, false, 0, 0, 2},
                      JudgeCase{"defeat before victory", 0, 0, 0, true, true, false, false, 0, 0, 1},
                      JudgeCase{"enemies gone with flag 2", 0, 0, 1, false, false, true, false, 0x2, 0, 8},
                      JudgeCase{"enemies gone", 0, 0, 1, false, false, true, false, 0, 0, 0},
                      JudgeCase{"vanished without running away is a victory", 0, 0, 0, false, false, true, false, 0,
                                0, 0},
                      JudgeCase{"a marked enemy down", 0, 0, 0, false, true, false, true, 0, 0, 3},
                      JudgeCase{"turn limit overrides", 0, 0, 0, true, false, false, false, 0, 5, 7},
                      JudgeCase{"turn limit not reached", 0, 0, 0, false, false, false, false, 0, 6, -1}));

TEST(BattleModes, JudgementWaitsForBusyObjectsAndEndsTheTurn)
{
    TurnScene s;
    SBtObjWork& p = g_BtObjWork[0];
    // State 5 is busy, so the first pass must neither judge nor end the turn; the actor keeps its
    // mark until it is at rest.
    p.wActNo = 5;
    p.wFlags |= BTF_TURN_MARK;
    g_Battle.m_nMode = BTM_JUDGE;
    s.Pass();
    EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_JUDGE));
    p.wActNo = 0;
    p.Status.m_wCP = 0;
    p.wEquip[4] = 329;
    // With the actor idle, this one pass judges and closes the turn: the mark goes, the actor's
    // turn count rises, CP goes from 0 to 5 and the Z-Break lock is set.
    s.Pass();
    EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_NEW_TURN));
    EXPECT_FALSE(p.wFlags & BTF_TURN_MARK);
    EXPECT_EQ(p.wTurns, 1);
    EXPECT_EQ(p.Status.m_wCP, 5) << "equipment 329 gives 5 CP";
    EXPECT_EQ(g_Battle.m_bZBreakLock, 1);
}

TEST(BattleModes, PassModeBecomesJudgement)
{
    TurnScene s;
    g_Battle.m_nMode = BTM_PASS;
    s.Pass();
    EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_JUDGE));
}

}  // namespace
