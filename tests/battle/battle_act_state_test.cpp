/*
 * Steps battle objects through their action states, where wActNo is the state and wActCount the
 * step within it, and checks what each frame does. The scenes record script starts and stops,
 * voices and captions, and a test plays the script side itself: busy keeps an object's script
 * running and marks reports a point reached in it. A hit puts the target into state 3, and
 * ResumeAfterHit decides what it goes back to. Deaths, waits, casts, walks and escapes are entered
 * through SetActionType or DieInit and then driven by Frame calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "battle_exec_fixture.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "script/game_state.h"

namespace {

using exectest::ExecScene;
using exectest::ScriptStart;

// Looks through the whole record, since one call may start several scripts and their order is not
// what the tests check.
bool Started(const ExecScene& s, const ScriptStart& want)
{
    for (const ScriptStart& x : s.starts)
        if (x == want)
            return true;
    return false;
}

// An attacker (party 0 at 4,4) and its target (enemy 8 at 6,4) in an action mode.
struct HitScene : ExecScene {
    // These initializers run in declaration order after the ExecScene base is built and before the
    // constructor body, so the body can already use both objects.
    SBtObjWork& a = Put(0, BTF_PARTY, 4, 4);
    SBtObjWork& t = Put(8, BTF_ENEMY, 6, 4);
    HitScene()
    {
        fx.SetMagic({{1, {}}});
        a.wActType = BTC_ATTACK;
        a.wUseMagic = 1;
        g_Battle.m_nMode = 9;
        // Mode 0 with no offset puts the base at the attacker's own place (4, 4). The target at
        // (6, 4) is therefore pushed along +x.
        g_Battle.SetKnockbackBase(&a, 0.0f, 0.0f, 0);
        // The hit-reaction script runs, so the reaction holds.
        busy[8] = true;
    }
};

TEST(HitReaction, RefusalsAndAcceptedModes)
{
    struct Case {
        const char* name;
        std::function<void(HitScene&)> setup;
        bool reacts;
    };
    // Each row changes one thing in a scene that would otherwise react, so a refusal can only come
    // from that change.
    const Case cases[] = {
        {"mode 9", [](HitScene&) {}, true},
        {"mode 19", [](HitScene&) { g_Battle.m_nMode = 19; }, true},
        {"mode 48", [](HitScene&) { g_Battle.m_nMode = 48; }, true},
        {"outside the action modes", [](HitScene&) { g_Battle.m_nMode = 8; }, false},
        {"the roll missed", [](HitScene& s) { s.a.byMiss[8] = 1; }, false},
        {"reflect quartz", [](HitScene& s) { s.t.wQuartz[0].m_wQuartz = 650; }, false},
        {"AT bonus 15 comes", [](HitScene& s) { s.fx.bonusKind = 15; }, false},
        {"guarded byte", [](HitScene& s) { s.t.bGuarded = 1; }, false},
        {"guard ignored by the battle flag",
         [](HitScene& s) {
             // The same guard as in the row above, which this battle flag overrides.
             s.t.bGuarded = 1;
             g_Battle.m_dwFlags |= 0x100000;
         },
         true},
        {"craft guard", [](HitScene& s) { SetCondition(&s.t, COND_CRAFT_GUARD, 3, 0); }, false},
        {"enemies out of reach of hits", [](HitScene&) { g_Battle.m_dwFlags |= BTL_NO_ENEMY_HIT; }, false},
    };
    for (const Case& c : cases) {
        // A fresh scene for each row keeps the recorded starts and voices of one case out of the
        // next.
        HitScene s;
        c.setup(s);
        g_Battle.StartDamageAnime(&s.t, &s.a, 0, 1, 0);
        // A refusal must leave no trace: the state stays 0, script 3 is not started and no voice
        // plays.
        EXPECT_EQ(s.t.wActNo, c.reacts ? 3 : 0) << c.name;
        EXPECT_EQ(Started(s, {8, 3, 0, 0}), c.reacts) << c.name;
        EXPECT_EQ(s.voices.size(), c.reacts ? 1u : 0u) << c.name;
    }
    // Accepted: it turns to the attacker and its scripts restart.
    HitScene s;
    g_Battle.StartDamageAnime(&s.t, &s.a, 0, 1, 0);
    // The attacker stands at smaller x on the same z, so looking at it means facing -x, 270
    // degrees.
    EXPECT_NEAR(s.t.fDir, 270.0f, 0.01f);
    EXPECT_EQ(s.stops.back(), (std::pair<int, int>{8, 255}));
    EXPECT_EQ(s.voices.back(), (std::pair<int, int>{8, 1}));
    // No knock-back was asked for, so there is no slide to time and the timer holds all ones.
    EXPECT_EQ(s.t.dwActTimer, 0xFFFFFFFFu);
    // Without the face switch the target keeps its facing.
    HitScene k;
    k.t.fDir = 45.0f;
    g_Battle.StartDamageAnime(&k.t, &k.a, 0, 0, 0);
    EXPECT_FLOAT_EQ(k.t.fDir, 45.0f);
}

TEST(HitReaction, KnockBackStrengthAndTime)
{
    struct Case {
        BYTE power;
        WORD weight;
        int time;
        DWORD wantMs;
        float wantX;
    };
    // Strength is the push in cells and each cell takes half the given time. In the second row
    // strength 4 moves the target from x 6 to 10 in 4 x 50 = 200 ms. A result of 0 is replaced by
    // the time itself, so the slide still gets a duration.
    const Case cases[] = {
        {255, 0, 100, 50, 7.0f},   // strength 1: half the time
        {3, 1, 100, 200, 10.0f},   // strength 4
        {255, 0, 1, 1, 7.0f},      // half of 1 is 0: the time itself
    };
    for (const Case& c : cases) {
        HitScene s;
        g_Battle.m_byKnockPower = c.power;
        s.t.wKnockWeight = c.weight;
        g_Battle.StartDamageAnime(&s.t, &s.a, 1, 1, c.time);
        EXPECT_EQ(s.t.dwActTimer, c.wantMs) << c.wantX;
        EXPECT_EQ(s.t.bKnockRunning, 1);
        EXPECT_FLOAT_EQ(s.t.vGoal.x, c.wantX);
        // Attacker and target share z 4, so the push has no z part.
        EXPECT_FLOAT_EQ(s.t.vGoal.z, 4.0f);
    }
    // A target that never turns is not knocked back either.
    HitScene s;
    s.t.wFlags2 |= BTF2_NO_TURN;
    g_Battle.StartDamageAnime(&s.t, &s.a, 1, 1, 100);
    EXPECT_EQ(s.t.dwActTimer, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(s.t.fDir, 0.0f);
}

TEST(HitReaction, ReactionEndsWhenScriptAndSlideAreDone)
{
    HitScene s;
    g_Battle.StartDamageAnime(&s.t, &s.a, 1, 1, 100);
    ASSERT_EQ(s.t.wActNo, 3);
    // Two things hold state 3: the reaction script and the slide. With the script done only the 50
    // ms slide is left; the first 30 ms are too short, the second pass the end.
    s.busy[8] = false;
    s.Frame(s.t, 30.0f);
    EXPECT_EQ(s.t.wActNo, 3) << "still sliding";
    s.Frame(s.t, 30.0f);
    EXPECT_EQ(s.t.wActNo, 0);
    // The last frame overshoots the time by 10 ms, but the target stops exactly on its goal.
    EXPECT_FLOAT_EQ(s.t.pDisp->Chr.m_vPos[0], 7.0f);

    // A caster whose marked area is a line keeps it where it was aimed
    // from: the target cell moves with the knock-back.
    HitScene c;
    c.fx.SetMagic({{1, {}}, {21, {.area = 12}}});
    // Only a non-null marker is needed here. The address is not a real effect, so it must be taken
    // out again before the scene ends.
    CBattleEffect* pMarker = reinterpret_cast<CBattleEffect*>(&c);
    c.t.wUseMagic = 21;
    c.t.hMarker = pMarker;
    c.t.sTargetX = 10;
    c.t.sTargetZ = 2;
    g_Battle.StartDamageAnime(&c.t, &c.a, 1, 1, 100);
    c.busy[8] = false;
    c.Frame(c.t, 60.0f);
    c.t.hMarker = nullptr;
    // The knock-back moved the caster from x 6 to 7, and the target cell shifts by the same one
    // cell, from 10 to 11.
    EXPECT_EQ(c.t.sTargetX, 11);
    EXPECT_EQ(c.t.sTargetZ, 2);
}

// What follows a hit depends on the state remembered in wPrevActNo. Step 100 makes a cast, charge
// or resumable idle start over and sets bCastResumed; running away continues at step 101. Anything
// that can't go on falls back to state 0.
TEST(HitReaction, ResumeAfterHit)
{
    struct Case {
        const char* name;
        WORD prev;
        std::function<void(SBtObjWork&)> setup;
        WORD wantState, wantStep;
        BYTE wantResumed;
    };
    // In the last row state and step stay at 3 and 7: during a Z-Craft the object does not leave
    // its reaction yet.
    const Case cases[] = {
        {"cast", 6, [](SBtObjWork&) {}, 6, 100, 1},
        {"charge", 8, [](SBtObjWork&) {}, 8, 100, 1},
        {"resumable idle", 15, [](SBtObjWork&) {}, 15, 100, 1},
        {"broken cast", 8, [](SBtObjWork& o) { o.bCastBroken = 1; }, 0, 0, 0},
        {"running away", 20, [](SBtObjWork&) {}, 20, 101, 0},
        {"attack", 5, [](SBtObjWork&) {}, 0, 0, 0},
        {"asleep", 6, [](SBtObjWork& o) { SetCondition(&o, COND_SLEEP, 3, 0); }, 0, 0, 0},
        {"during a Z-Craft", 6, [](SBtObjWork&) { g_Battle.m_bZCraftRun = 1; }, 3, 7, 0},
    };
    for (const Case& c : cases) {
        ExecScene s;
        SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
        o.wActNo = 3;
        o.wActCount = 7;
        o.wPrevActNo = c.prev;
        c.setup(o);
        // Drops what the setup recorded, so that later checks see only the starts made by the
        // call.
        s.starts.clear();
        g_Battle.ResumeAfterHit(&o);
        EXPECT_EQ(o.wActNo, c.wantState) << c.name;
        EXPECT_EQ(o.wActCount, c.wantStep) << c.name;
        EXPECT_EQ(o.bCastResumed, c.wantResumed) << c.name;
    }
    // A runner starts walking again; a Z-Craft only puts it back in its stance.
    ExecScene s;
    SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
    o.wActNo = 3;
    o.wPrevActNo = 20;
    g_Battle.ResumeAfterHit(&o);
    EXPECT_EQ(s.Entries(8), std::vector<int>{2});
    g_Battle.m_bZCraftRun = 1;
    s.starts.clear();
    g_Battle.ResumeAfterHit(&o);
    EXPECT_EQ(s.Entries(8), std::vector<int>{1});
}

// ---- death ----

TEST(Death, DieInitSideEffects)
{
    ExecScene s;
    SBtObjWork& killer = s.Put(0, BTF_PARTY, 2, 2);
    SBtObjWork& e = s.Put(8, BTF_ENEMY, 4, 4);
    SBtObjWork& clone = s.Put(9, BTF_ENEMY, 6, 4);
    killer.Status.m_nHP = 50;
    // This quartz heals its owner for a kill. The killer is found through wAttacker of the dying
    // object, so that must be set before DieInit.
    killer.wQuartz[2].m_wQuartz = 728;
    e.Status.m_wCP = 150;
    e.wAttacker = 0;
    e.wFlags2 |= BTF2_MARKED;
    // An object whose wMaster is the dying one goes down with it.
    clone.wMaster = 8;
    g_Battle.m_byZBreakReserve[8] = 1;
    DieInit(&e);
    EXPECT_EQ(e.Status.m_nHP, 0);
    EXPECT_EQ(e.Status.m_wCP, 0);
    EXPECT_EQ(e.bDeathStarted, 1);
    EXPECT_EQ(killer.Status.m_nHP, 52) << "2% of 100";
    EXPECT_EQ(clone.Status.m_nHP, 0);
    EXPECT_EQ(g_Battle.m_bDiedAgain, 1);
    EXPECT_EQ(g_Battle.m_bMarkedDown, 1);
    EXPECT_EQ(g_Battle.m_byZBreakReserve[8], 0);
    EXPECT_EQ(s.fx.atRemoved, std::vector<int>{8});
    // A second call on a dying object changes nothing.
    e.Status.m_nHP = 5;
    DieInit(&e);
    EXPECT_EQ(e.Status.m_nHP, 5);

    // An enemy killed by another enemy does not heal it.
    ExecScene s2;
    SBtObjWork& k2 = s2.Put(10, BTF_ENEMY, 2, 2);
    SBtObjWork& e2 = s2.Put(8, BTF_ENEMY, 4, 4);
    k2.Status.m_nHP = 50;
    k2.wQuartz[0].m_wQuartz = 728;
    e2.wAttacker = 10;
    DieInit(&e2);
    EXPECT_EQ(k2.Status.m_nHP, 50);
}

TEST(Death, AllyFell)
{
    struct Case {
        const char* name;
        DWORD set;
        WORD flags2;
        BYTE want;
    };
    // Only a guest still present in an ordinary battle set counts as a fallen ally.
    const Case cases[] = {
        {"ally in a normal battle", 5, 0, 1},
        {"ally that left", 5, BTF2_LEFT, 0},
        {"event battle set", 10000, 0, 0},
    };
    for (const Case& c : cases) {
        ExecScene s;
        SBtObjWork& g = s.Put(4, BTF_PARTY | BTF_GUEST, 4, 4);
        g.wFlags2 = c.flags2;
        g_Battle.m_dwBtlSetNo = c.set;
        DieInit(&g);
        EXPECT_EQ(g_Battle.m_bAllyFell, c.want) << c.name;
    }
}

TEST(Death, GoingDown)
{
    // Vanished for good: it is finished off where it stands, without the fall.
    {
        ExecScene s;
        SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
        // The condition is written by hand because the mode matters here. The slot and the
        // matching bit in m_dwCondition have to agree, so both are set.
        SBtCondition* c = FindFreeConditionSlot(&o);
        c->dwKind = COND_VANISH;
        c->byMode = 4;
        o.Status.m_dwCondition |= COND_VANISH;
        g_Battle.SetActionType(12, &o);
        s.Frame(o);
        g_Camera.StopMotions();
        s.Frame(o);
        EXPECT_EQ(o.wActNo, 0);
        EXPECT_TRUE(FindCondition(&o, COND_KO));
        EXPECT_TRUE(FindCondition(&o, COND_VANISH));
        EXPECT_EQ(o.bDeathStarted, 1);
        // Entry 4, the fall, must not have been started.
        EXPECT_EQ(s.Entries(8), std::vector<int>{});
        EXPECT_FALSE(o.wFlags & BTF_ABSENT);
    }
    // A vanish that runs out does not count.
    struct Case {
        const char* name;
        int obj;
        WORD side, flags2;
        bool released;
        WORD downCount;
    };
    // An enemy is released and becomes absent unless BTF2_KEEP_DEAD holds it. Those who stay get
    // the knocked out condition and return to state 0. Only the party member raises the down
    // count.
    const Case cases[] = {
        {"enemy", 8, BTF_ENEMY, 0, true, 0},
        {"enemy that stays", 8, BTF_ENEMY, BTF2_KEEP_DEAD, false, 0},
        {"party member", 1, BTF_PARTY, BTF2_KEEP_DEAD, false, 1},
    };
    for (const Case& c : cases) {
        ExecScene s;
        SBtObjWork& o = s.Put(c.obj, c.side, 4, 4);
        o.wFlags2 = c.flags2;
        g_Battle.SetActionType(12, &o);
        s.Frame(o);
        g_Camera.StopMotions();
        // Keeps the fall script running, so the object has to wait in step 3 until busy is cleared
        // below.
        s.busy[c.obj] = true;
        s.Frame(o);
        EXPECT_EQ(s.Entries(c.obj), std::vector<int>{4}) << c.name;
        s.Frame(o);
        EXPECT_EQ(o.wActCount, 3) << c.name << ": waits for the fall";
        s.busy[c.obj] = false;
        s.Frame(o);
        EXPECT_EQ((o.wFlags & BTF_ABSENT) != 0, c.released) << c.name;
        EXPECT_EQ(g_GameState.m_wDownCount, c.downCount) << c.name;
        if (!c.released) {
            EXPECT_TRUE(FindCondition(&o, COND_KO)) << c.name;
            EXPECT_EQ(o.wActNo, 0) << c.name;
        }
    }
}

// ---- waits and the cast ----

TEST(ActionState, ShortWaitThenSettle)
{
    ExecScene s;
    SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
    g_Battle.SetActionType(22, &o);
    // Cleared by hand, so the check further down proves that the end of the wait sets it.
    o.bActDone = 0;
    // State 22 outlasts 400 ms and ends with the third frame, at 600 ms. State 24 then holds
    // through 700 ms and gives way to idle at 800 ms.
    for (int i = 0; i < 2; ++i) {
        s.Frame(o, 200.0f);
        EXPECT_EQ(o.wActNo, 22) << i;
    }
    s.Frame(o, 200.0f);
    EXPECT_EQ(o.wActNo, 24);
    EXPECT_EQ(o.bActDone, 1);
    s.Frame(o, 700.0f);
    EXPECT_EQ(o.wActNo, 24);
    s.Frame(o, 100.0f);
    EXPECT_EQ(o.wActNo, 0);
    // Idle: the stance starts once.
    s.starts.clear();
    s.Frame(o);
    s.Frame(o);
    // Two idle frames but one start: restarting the stance on each frame would keep it at its
    // beginning.
    EXPECT_EQ(s.Entries(8), std::vector<int>{1});
}

TEST(ActionState, CastWait)
{
    ExecScene s;
    SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
    std::strcpy(o.pDisp->Chr.m_szName, "Imp");
    o.wActType = BTC_ARTS;
    o.byCastScp = 40;
    o.bCastResumed = 1;
    g_Battle.SetActionType(6, &o);
    o.bActDone = 0;
    s.Frame(o);
    EXPECT_TRUE(Started(s, {8, 40, 0, 0}));
    // The resume mark is used up once the cast script starts.
    EXPECT_EQ(o.bCastResumed, 0);
    EXPECT_EQ(s.fx.captions, std::vector<std::string>{"Impはアーツを使う準備をしている。"});
    s.Frame(o);
    EXPECT_EQ(o.wActCount, 1) << "no mark yet";
    // The cast script reports its mark, which lets the state go on to step 2 and start the 1000 ms
    // wait.
    s.marks[8] = {0, 1};
    s.Frame(o);
    EXPECT_EQ(o.wActCount, 2);
    EXPECT_EQ(o.dwActTimer, 1000u);
    g_Camera.StopMotions();
    // 999 ms leave one over, so the action is not done; the next single millisecond completes it.
    s.Frame(o, 999.0f);
    EXPECT_EQ(o.bActDone, 0);
    s.Frame(o, 1.0f);
    EXPECT_EQ(o.bActDone, 1);
    EXPECT_EQ(o.wActCount, 3);
    // Hit while waiting: the cast script starts over with the start option.
    o.wActCount = 100;
    s.Frame(o);
    EXPECT_TRUE(Started(s, {8, 40, 0, 1}));
    EXPECT_EQ(o.wActCount, 101);
}

TEST(ActionState, WalkToTheChosenCell)
{
    ExecScene s;
    SBtObjWork& o = s.Put(0, BTF_PARTY, 4, 4);
    o.vGoal = D3DXVECTOR3(6, 0, 4);
    g_Battle.SetActionType(2, &o);
    s.Frame(o);
    EXPECT_EQ(s.Entries(0), std::vector<int>{2});
    EXPECT_TRUE(g_GameState.m_dwFlags & 0x20);
    // The frame limit makes a walker that never arrives fail the check below and not hang the
    // test.
    for (int i = 0; i < 200 && o.wActNo == 2; ++i)
        s.Frame(o, 33.0f);
    EXPECT_EQ(o.wActNo, 24);
    EXPECT_FLOAT_EQ(o.pDisp->Chr.m_vPos[0], 6.0f);
    // The walk script comes first and the stance follows on arrival.
    EXPECT_EQ(s.Entries(0), (std::vector<int>{2, 1}));
    // An object that moves by its own script waits for it.
    ExecScene t;
    SBtObjWork& m = t.Put(8, BTF_ENEMY, 4, 4);
    // The state code leaves the position to the script, so with no real script running the object
    // is still at x 4 when the state ends.
    m.wFlags2 |= BTF2_OWN_MOVE;
    g_Battle.SetActionType(2, &m);
    t.busy[8] = true;
    t.Frame(m);
    t.Frame(m);
    EXPECT_EQ(m.wActNo, 2);
    t.busy[8] = false;
    t.Frame(m);
    EXPECT_EQ(m.wActNo, 24);
    EXPECT_FLOAT_EQ(m.pDisp->Chr.m_vPos[0], 4.0f);
}

TEST(ActionState, EnemyLeavesTheBattle)
{
    ExecScene s;
    SBtObjWork& o = s.Put(9, BTF_ENEMY, 4, 4);
    std::strcpy(o.pDisp->Chr.m_szName, "Imp");
    SetCondition(&o, COND_POISON, 3, 0);
    g_Battle.SetActionType(21, &o);
    s.Frame(o);
    EXPECT_EQ(s.fx.captions.back(), "Impは逃げ出した。");
    EXPECT_FALSE(FindCondition(&o, COND_POISON));
    s.Frame(o);
    EXPECT_FALSE(o.wFlags & BTF_ABSENT) << "still fading";
    // Ends the fade by hand. Until the rate is zero the enemy stays in the battle; only then does
    // it become absent and lose its place in the turn order.
    o.pDisp->Chr.m_fFadeRate = 0.0f;
    s.Frame(o);
    EXPECT_TRUE(o.wFlags & BTF_ABSENT);
    EXPECT_EQ(s.fx.atRemoved, std::vector<int>{9});
}

TEST(ActionState, RetargetPendingDropsACastWithoutTarget)
{
    struct Case {
        const char* name;
        int area;
        WORD state;
        bool gone;
        bool dropped;
    };
    // A cast or charge, state 6 or 8, is dropped only when its target object is gone. Area 10 aims
    // at a cell and needs no object, and state 7 is not a cast.
    const Case cases[] = {
        {"target gone", 1, 6, true, true},
        {"charging", 1, 8, true, true},
        {"target still fit", 1, 6, false, false},
        {"cell area", 10, 6, true, false},
        {"not casting", 1, 7, true, false},
    };
    for (const Case& c : cases) {
        ExecScene s;
        s.fx.SetMagic({{20, {.flags = 0x10, .area = c.area, .reach = 5}}});
        SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 4);
        SBtObjWork& t = s.Put(0, BTF_PARTY, 6, 4);
        o.wActType = BTC_ARTS;
        o.wUseMagic = 20;
        o.wTarget[0] = 0;
        o.byTargetNum = 1;
        o.wActNo = c.state;
        o.wPrevActNo = c.state;
        if (c.gone)
            t.wFlags = BTF_ABSENT;
        g_Battle.RetargetPending(&o);
        EXPECT_EQ(o.wActNo, c.dropped ? 0 : c.state) << c.name;
        // The previous state has to be cleared too, otherwise ResumeAfterHit could bring the
        // dropped cast back after a hit.
        EXPECT_EQ(o.wPrevActNo, c.dropped ? 0 : c.state) << c.name;
    }
}

TEST(ActionState, EffectHooksReachTheHitReaction)
{
    HitScene s;
    ASSERT_TRUE(g_EffectHooks.pfnStartDamageAnime);
    // The hook takes two more arguments than StartDamageAnime. The turn to 270 degrees shows that
    // its 1 arrives as the face switch.
    g_EffectHooks.pfnStartDamageAnime(&s.t, &s.a, 0, 0, 0, 1, 50);
    EXPECT_EQ(s.t.wActNo, 3);
    EXPECT_NEAR(s.t.fDir, 270.0f, 0.01f);
    EXPECT_TRUE(g_EffectHooks.pfnApplyActionEffects);
}

} // namespace

namespace {

TEST(ActionState, EnemyRunsToASafeCell)
{
    // Record 4 supplies the delay of running away. With 0 the object gets no new turn time, with
    // 300 it does, as the dwAt check shows.
    for (int delay : {0, 300}) {
        ExecScene s;
        s.fx.SetMagic({{4, {.delay = delay}}});
        s.Put(0, BTF_PARTY, 4, 6);
        SBtObjWork& o = s.Put(8, BTF_ENEMY, 4, 5);
        g_Battle.SetActionType(19, &o);
        s.Frame(o);
        EXPECT_EQ(s.Entries(8), std::vector<int>{}) << "keeps its current script";
        // Again a frame limit, so an enemy that finds no way out ends in a failed check.
        for (int i = 0; i < 500 && o.wActNo == 19; ++i)
            s.Frame(o, 33.0f);
        EXPECT_EQ(o.wActNo, 20) << delay;
        EXPECT_EQ(o.wActCount, 1) << delay;
        // Compared exactly, not within a tolerance: on arrival the object must stand on the goal
        // itself.
        EXPECT_EQ(o.pDisp->Chr.m_vPos[0], o.vGoal.x) << delay;
        EXPECT_EQ(o.pDisp->Chr.m_vPos[2], o.vGoal.z) << delay;
        EXPECT_EQ(o.dwAt != 0, delay != 0) << delay;
        // It stays put afterwards: idle after running away does not restart.
        s.Frame(o, 33.0f);
        EXPECT_EQ(o.wActNo, 20);
    }
}

} // namespace
