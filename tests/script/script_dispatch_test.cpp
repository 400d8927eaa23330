// The per-frame run: its visiting order, suspended threads, the timed
// action passes, the event-box and exit triggers, actor id resolution,
// system work values and actor properties.
#include <climits>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "field/actor_move.h"
#include "render/fade.h"
#include "render/obj_file.h"
#include "script/item_rules.h"
#include "script_fixture.h"
#include "testkit/log_capture.h"
#include "win_window.h"

namespace scripttest {
namespace {

using E = ScriptExpr;
using A = testkit::ScriptArg;

// Fixture for the tests below. They load tracer functions, start or trigger them on chosen
// threads, and read back either the trace or the function start a thread was given.
class DispatchTest : public ScriptTest {
protected:
    // Each function n appends n to a running trace in work values 0.. and
    // yields.
    void LoadTracer(int nFuncs, const SceneSpec* pScene = nullptr)
    {
        ScriptAsm a(pScene ? pScene->records.size() : 0);
        for (int n = 0; n < nFuncs; ++n) {
            // Work value 100 counts the runs and 101 shifts its content by two decimal digits
            // before adding n: function 1 and then 2 give 0 x 100 + 1 = 1, then 1 x 100 + 2 = 102.
            // Since halt keeps its thread on the command, a started function adds its number once,
            // however many frames follow. Five entries fit in a 32-bit int; a sixth would overflow
            // it.
            a.Function(n)
                .Cmd("set_work", {A(int64_t(100)), E().Work(100).Push(1).Apply(E::ADD)})
                .Cmd("set_work", {A(int64_t(101)), E().Work(101).Push(100).Apply(E::MUL).Push(n).Apply(E::ADD)})
                .Cmd("halt");
        }
        Load(0, a, pScene);
    }
};

// Each thread runs the function that carries its expected place in the order, so one number shows
// both who ran and when. Actors 0 and 15 are the two ends of the party range; the scene's actors
// follow from 16.
TEST_F(DispatchTest, VisitsEventSystemPartyThenSceneActors)
{
    SceneSpec scene;
    scene.npcs.resize(2);
    scene.monsters.resize(1);
    LoadTracer(8, &scene);
    Start(Event(), 0, 1);
    Start(g_SystemThread, 0, 2);
    Start(ActorThread(0, 3), 0, 3);
    Start(ActorThread(15, 0), 0, 4);
    Start(ActorThread(18, 1), 0, 5);   // the monster: 16 + 2 NPCs
    Start(ActorThread(19, 0), 0, 6);   // past the scene's actors: not run
    Start(ActorThread(17, 2), 0, 7);
    // The thread is started first and suspended afterwards, so only the suspension keeps function
    // 7 out of the trace.
    SuspendThread(&ActorThread(17, 2));
    g_Script.Update();
    // Seven threads were started and five may run. The count is checked apart from the order, so a
    // missing or doubled visit is easy to tell from a wrong sequence.
    EXPECT_EQ(Work(100), 5);
    // Two digits per thread in visiting order: event 1, system 2, party 3
    // then 4, the monster 5; not the suspended NPC nor the actor past the scene.
    EXPECT_EQ(Work(101), 102030405);
}

// Update does nothing while the pause is nonzero or the scene number is negative. The event thread
// stays started through both refusals, and the last call proves that they neither ran nor dropped
// it.
TEST_F(DispatchTest, UpdateRunsNothingWithoutASceneOrWhilePaused)
{
    LoadTracer(1);
    Start(Event(), 0, 0);
    g_nScriptPause = 1;
    g_Script.Update();
    EXPECT_EQ(Work(100), 0);
    g_nScriptPause = 0;
    g_Script.m_nScene = -1;
    g_Script.Update();
    EXPECT_EQ(Work(100), 0);
    g_Script.m_nScene = 1;
    g_Script.Update();
    EXPECT_EQ(Work(100), 1);
}

// The handler installed below is a lambda without captures, so it records its visits in this
// namespace-level list. The list must be cleared before each pass.
std::vector<int> g_TimedVisits;

// The two modes split the actors by their map object: mode 0 takes actor 2, which has one, and
// mode 1 takes actor 1 along with the event thread. Suspension holds back actor 3 in both modes
// but does not stop the event thread.
TEST_F(DispatchTest, TimedActionPassesByBindingAndMode)
{
    // A thread's state byte is the index into this table, so state 5 reaches this handler. The
    // value pushed is the thread's own m_wValue, used as a tag.
    g_pfnTimedAction[5] = [](SScriptThread* t) { g_TimedVisits.push_back(t->m_wValue); };
    auto setTimed = [](SScriptThread& t, WORD wValue, bool bSuspended) {
        t.m_byState = 5;
        t.m_wValue = wValue;
        t.m_byFlags = bSuspended ? THREAD_SUSPENDED : 0;
    };
    setTimed(Event(), 900, true);
    setTimed(ActorThread(1, 0), 1, false);
    setTimed(ActorThread(2, 3), 2, false);
    setTimed(ActorThread(3, 0), 3, true);
    ActorThread(4, 0).m_byState = 6;  // an empty entry: nothing
    g_GameState.m_FieldActor[2].m_wMapObject = 7;
    g_TimedVisits.clear();
    g_Script.UpdateTimedActions(0);
    EXPECT_EQ(g_TimedVisits, (std::vector<int>{2}));
    g_TimedVisits.clear();
    g_Script.UpdateTimedActions(1);
    EXPECT_EQ(g_TimedVisits, (std::vector<int>{900, 1}));
}

// A scene with one event box of each form and a system box.
SceneSpec TriggerScene()
{
    // Raw coordinates are in thousandths of a unit, so 1000 stands for 1.0. The order of the boxes
    // matters to TriggersHeldOff, which disables numbers 0 and 2 by index.
    SceneSpec s;
    SSceneEventBox box{};
    // box: x 0..1, y 0..2, z 0..1 (given with the corners swapped on x)
    box.m_nRaw[0] = 1000; box.m_nRaw[1] = 0; box.m_nRaw[2] = 0;
    // The second corner is (0, 2, 1) against the first at (1, 0, 0). The smaller x comes second,
    // so the box test has to sort the corners before comparing.
    box.m_nRaw[3] = 0; box.m_nRaw[4] = 2000; box.m_nRaw[5] = 1000;
    box.m_sSlot = 0;
    box.m_sFunc = 1;
    s.boxes.push_back(box);
    SSceneEventBox cyl{};
    // cylinder at (10, 0, 10), height 2, radius 1
    cyl.m_nRaw[0] = 10000; cyl.m_nRaw[1] = 0; cyl.m_nRaw[2] = 10000; cyl.m_nRaw[3] = 2000; cyl.m_nRaw[4] = 1000;
    // This flag changes how the raw values are read: base centre, then height and radius, in place
    // of two corners.
    cyl.m_wFlags = EVBOX_CYLINDER;
    cyl.m_sSlot = 0;
    cyl.m_sFunc = 2;
    s.boxes.push_back(cyl);
    SSceneEventBox sys = box;  // the same place as box 0, for the system thread
    sys.m_wFlags = EVBOX_SYSTEM;
    sys.m_sFunc = 3;
    s.boxes.push_back(sys);
    return s;
}

// Bounds are half open: the lower side belongs to the box and the upper side does not. A cylinder
// follows the same rule in height, and its rim at exactly the radius is outside.
TEST_F(DispatchTest, EventBoxTriggers)
{
    struct Case {
        const char* what;
        float x, y, z;
        int wantEvent;   // function on the event thread, 0 none
        bool wantSystem;
    };
    // The leader is 10.99 - 10 = 0.99 from the cylinder's axis in the inside case, and exactly 1.0
    // in the rim case. Box 0 and the system box share their place, so one call must start a
    // function on both threads or on neither.
    const Case cases[] = {
        {"box min corner inside", 0.0f, 0.0f, 0.0f, 1, true},
        {"box max x outside", 1.0f, 0.5f, 0.5f, 0, false},
        {"box max y outside", 0.5f, 2.0f, 0.5f, 0, false},
        {"below the box", 0.5f, -0.01f, 0.5f, 0, false},
        {"cylinder centre", 10.0f, 1.0f, 10.0f, 2, false},
        {"cylinder rim outside", 11.0f, 1.0f, 10.0f, 0, false},
        {"cylinder just inside the rim", 10.99f, 0.0f, 10.0f, 2, false},
        {"cylinder top outside", 10.0f, 2.0f, 10.0f, 0, false},
    };
    const SceneSpec scene = TriggerScene();
    for (const Case& c : cases) {
        // Each case needs a fresh engine, because an event started by the case before would still
        // occupy the event thread.
        ResetScriptEngine();
        LoadTracer(4, &scene);
        float* p = g_GameState.m_FieldChr[0].m_vPos;
        p[0] = c.x, p[1] = c.y, p[2] = c.z;
        g_Script.CheckTriggers();
        EXPECT_EQ(IsEventRunning(), c.wantEvent != 0) << c.what;
        if (c.wantEvent)
            EXPECT_EQ(Event().m_wFuncStart, g_Script.GetFuncOffset(0, c.wantEvent)) << c.what;
        EXPECT_EQ(g_SystemThread.m_byState == THREAD_RUNNING, c.wantSystem) << c.what;
    }
}

// A box that has fired is remembered until a check finds the leader outside it. A box that could
// not start its function is not remembered, so it gets another chance on a later check.
TEST_F(DispatchTest, EventBoxFiresOnceUntilLeftAndNotWhileBusy)
{
    const SceneSpec scene = TriggerScene();
    LoadTracer(4, &scene);
    float* p = g_GameState.m_FieldChr[0].m_vPos;
    p[0] = 0.5f, p[1] = 0.5f, p[2] = 0.5f;
    g_Script.CheckTriggers();
    ASSERT_TRUE(IsEventRunning());
    // With the event thread idle again, only the memory of the box can hold back a second start.
    ResetThread(&Event());
    g_Script.CheckTriggers();
    EXPECT_FALSE(IsEventRunning()) << "standing inside: fired once";
    // The check must run while the leader is outside; moving out and back between two checks would
    // go unnoticed.
    p[0] = 5.0f;
    g_Script.CheckTriggers();
    p[0] = 0.5f;
    g_Script.CheckTriggers();
    EXPECT_TRUE(IsEventRunning()) << "re-entered";

    // Busy event thread: the box is not remembered and fires later.
    ResetScriptEngine();
    LoadTracer(4, &scene);
    // Function 0 occupies the event thread, so the box's function 1 must not replace it. Once the
    // thread is reset, the next check starts function 1 although the leader has not moved.
    Start(Event(), 0, 0);
    p[0] = 0.5f, p[1] = 0.5f, p[2] = 0.5f;
    g_Script.CheckTriggers();
    EXPECT_EQ(Event().m_wFuncStart, g_Script.GetFuncOffset(0, 0));
    ResetThread(&Event());
    g_Script.CheckTriggers();
    EXPECT_EQ(Event().m_wFuncStart, g_Script.GetFuncOffset(0, 1));
}

// The leader stands in an event box and, except in the disabled-box case, in an exit box too. Each
// condition alone must keep both the event and the scene change from starting.
TEST_F(DispatchTest, TriggersHeldOff)
{
    struct Case {
        const char* what;
        DWORD flags;
        bool disableBox;
        bool tab;
    };
    const Case cases[] = {
        {"flag 0x80", GFA_NO_TRIGGERS, false, false},
        {"box disabled", 0, true, false},
        {"Tab held", 0, false, true},
        {"re-entry", GFA_REENTRY, false, false},
    };
    SceneSpec scene = TriggerScene();
    for (const Case& c : cases) {
        ResetScriptEngine();
        if (c.disableBox) {
            scene.boxes[0].m_wFlags |= EVBOX_DISABLED;
            scene.boxes[2].m_wFlags |= EVBOX_DISABLED;
        }
        LoadTracer(4, &scene);
        g_MapEntry[0] = {};
        g_MapEntry[0].m_vBoxMax[0] = g_MapEntry[0].m_vBoxMax[1] = g_MapEntry[0].m_vBoxMax[2] = 1.0f;
        // Disabling the event boxes does not disable exits, so that case has no map entries;
        // otherwise the exit would fire and occupy the event thread.
        g_Script.m_wEntryCount = c.disableBox ? 0 : 1;
        g_GameState.m_dwFlags = c.flags;
        g_bActiveApp = 1;
        // keybd_event changes the system's keyboard state, which outlives this case. Without the
        // key-up after the check, Tab would still be down in the re-entry case, and that case
        // could pass without its flag having any effect.
        if (c.tab)
            keybd_event(VK_TAB, 0, 0, 0);
        float* p = g_GameState.m_FieldChr[0].m_vPos;
        p[0] = 0.5f, p[1] = 0.5f, p[2] = 0.5f;
        CLogCapture log;
        g_Script.CheckTriggers();
        if (c.tab)
            keybd_event(VK_TAB, 0, KEYEVENTF_KEYUP, 0);
        EXPECT_FALSE(IsEventRunning()) << c.what;
        EXPECT_EQ(log.Bytes().find("RequestNewScene"), std::string::npos) << c.what;
        // The disabled bits were set in this local scene, which the engine reset does not touch.
        // Rebuilding it keeps them from silencing the boxes in the cases that follow.
        scene = TriggerScene();
    }
}

TEST_F(DispatchTest, ExitsWalkOutAndRequestTheTargetScene)
{
    struct Case {
        WORD dir;
        WORD flags;
        bool walk;
        float x, z;  // the walk's target (y stays 0.5)
    };
    // From the leader at (0.5, 0.5) a quarter direction moves the target by 2 on one axis: 0 gives
    // z = 0.5 - 2 = -1.5, 90 gives x = -1.5, 180 gives z = 2.5 and 270 gives x = 2.5. 360 acts as
    // 0, while 45 adds no offset and leaves the target on the leader.
    const Case cases[] = {
        {0, 0, true, 0.5f, -1.5f},
        {360, 0, true, 0.5f, -1.5f},
        {90, 0, true, -1.5f, 0.5f},
        {180, 0, true, 0.5f, 2.5f},
        {270, 0, true, 2.5f, 0.5f},
        {45, 0, true, 0.5f, 0.5f},
        {0, MAPENTRY_NO_WALK_OUT, false, 0, 0},
    };
    for (const Case& c : cases) {
        ResetScriptEngine();
        LoadTracer(1);
        SMapEntry& e = g_MapEntry[3];
        e = {};
        for (int i = 0; i < 3; ++i)
            e.m_vBoxMax[i] = 1.0f;
        e.m_wDir = c.dir;
        e.m_wFlags = c.flags;
        e.m_nTargetScene = 0x1234;
        e.m_nTargetEntry = 2;
        e.m_wFade = 20;
        for (int i = 0; i < 3; ++i)
            g_MapEntry[i].m_wFlags = MAPENTRY_DISABLED;  // the leader stands in their default boxes
        g_Script.m_wEntryCount = 4;
        float* p = g_GameState.m_FieldChr[0].m_vPos;
        p[0] = 0.5f, p[1] = 0.5f, p[2] = 0.5f;
        CLogCapture log;
        g_Script.CheckTriggers();
        const std::string text = log.Bytes();
        // The target scene is requested through entry record 2, the event
        // thread waiting for the change.
        EXPECT_EQ(g_GameState.m_nSceneId, 0x1234) << c.dir;
        // The scene entry is the target entry number plus 100: 2 becomes 102.
        EXPECT_EQ(g_GameState.m_nSceneEntry, 102) << c.dir;
        EXPECT_EQ(g_Script.m_nFadeKind, 20) << c.dir;
        EXPECT_TRUE(g_GameState.m_dwFlags & GFA_REENTRY) << c.dir;
        EXPECT_EQ(g_GameState.m_EventThread.m_byState, THREAD_SCENE_WAIT) << c.dir;
        // The leader's thread 0 walks out, turning, at 1.5 per second
        // (a walk onto its own place ends at once).
        const SScriptThread& leader = g_GameState.m_FieldActor[0].m_Thread[0];
        if (c.walk) {
            // A walk of zero length never stays in the timed state 4, so the 45 degree case leaves
            // the thread running instead.
            const bool bMoves = c.x != 0.5f || c.z != 0.5f;
            EXPECT_EQ(leader.m_byState, bMoves ? 4 : THREAD_RUNNING) << c.dir;
            EXPECT_FLOAT_EQ(leader.m_fParam[3], c.x) << c.dir;
            EXPECT_FLOAT_EQ(leader.m_fParam[4], 0.5f) << c.dir;
            EXPECT_FLOAT_EQ(leader.m_fParam[5], c.z) << c.dir;
            EXPECT_FLOAT_EQ(leader.m_fParam[12], 1.5f) << c.dir;
            // The walk also raises the flag that holds triggers off, so boxes crossed on the way
            // out do not fire.
            EXPECT_TRUE(g_GameState.m_dwFlags & GFA_NO_TRIGGERS);
            // The walk sets the move speed from its own (1.5 x 0.005).
            EXPECT_FLOAT_EQ(g_GameState.m_FieldActor[0].m_fSpeed, 1.5f * 0.005f);
        } else {
            EXPECT_EQ(leader.m_byState, THREAD_IDLE);
        }
        // Entry 3 sets bit 3 whether or not the leader walks. The set bit is what keeps a box from
        // firing again while the leader stays in it.
        EXPECT_EQ(g_GameState.m_dwExitBoxBits[0], 1u << 3);
    }
}

// An exit tests the leader's position and also a point 0.5 above it. The box spans y 1 to 2, so y
// = 0.6 misses it but 0.6 + 0.5 = 1.1 hits.
TEST_F(DispatchTest, ArrivalBitAndRaisedProbeAndHookTableA)
{
    LoadTracer(3);
    SMapEntry& e = g_MapEntry[5];
    e = {};
    e.m_vBoxMin[1] = 1.0f;
    for (int i = 0; i < 3; ++i)
        e.m_vBoxMax[i] = 2.0f;
    g_Script.m_wEntryCount = 6;
    for (int i = 0; i < 5; ++i)
        g_MapEntry[i].m_wFlags = MAPENTRY_DISABLED;
    float* p = g_GameState.m_FieldChr[0].m_vPos;
    p[0] = 0.5f, p[1] = 0.6f, p[2] = 0.5f;  // only the point 0.5 higher lies in the box
    // Arrived through entry 105: the bit is set, so standing there does nothing.
    g_GameState.m_dwExitBoxBits[0] = 1u << 5;
    {
        CLogCapture log;
        g_Script.CheckTriggers();
        EXPECT_EQ(log.Bytes().find("RequestNewScene"), std::string::npos);
    }
    // At y = 5 both the position and the raised point are outside, which clears bit 5 and arms the
    // exit again.
    p[1] = 5.0f;  // step out
    g_Script.CheckTriggers();
    EXPECT_EQ(g_GameState.m_dwExitBoxBits[0], 0u);
    // A hook for key 5 runs instead of the scene change.
    g_Script.SetExitHook(0, 5, 0, 2);
    p[1] = 0.6f;
    CLogCapture log;
    g_Script.CheckTriggers();
    EXPECT_EQ(log.Bytes().find("RequestNewScene"), std::string::npos);
    EXPECT_EQ(Event().m_wFuncStart, g_Script.GetFuncOffset(0, 2));
}

TEST_F(DispatchTest, FieldHooksReachTheEngine)
{
    InstallScriptEngineHooks();
    LoadTracer(2);
    // The talk slot and function on the actor record name what the start hook runs; the actor
    // number then travels in the event thread's m_wValue.
    g_GameState.m_FieldActor[30].m_sTalkSlot = 0;
    g_GameState.m_FieldActor[30].m_sTalkFunc = 1;
    EXPECT_FALSE(g_FieldScriptHooks.pfnIsEventRunning());
    g_FieldScriptHooks.pfnStartActorEvent(30);
    EXPECT_TRUE(g_FieldScriptHooks.pfnIsEventRunning());
    EXPECT_EQ(Event().m_wValue, 30);
    EXPECT_EQ(Event().m_wFuncStart, g_Script.GetFuncOffset(0, 1));
}

// Filling table 1 with keys in rising order puts key k at index k, so the entry for key 3 can be
// read directly. An update of a known key still works in a full table, as it needs no new place.
TEST_F(DispatchTest, ExitHookTables)
{
    for (int k = 0; k < EXIT_HOOK_COUNT; ++k)
        g_Script.SetExitHook(1, static_cast<BYTE>(k), 0, static_cast<SHORT>(k));
    g_Script.SetExitHook(1, 40, 0, 1);  // full: not stored
    g_Script.SetExitHook(1, 3, 1, 9);   // same key: updated
    EXPECT_EQ(g_Script.m_ExitHook[1][3].m_sFunc, 9);
    EXPECT_EQ(g_Script.m_ExitHook[1][3].m_bySlot, 1);
    EXPECT_FALSE(g_Script.RunExitHook(1, 40));
    // A function of -1 makes the hook count as none, so RunExitHook reports that nothing was run.
    g_Script.SetExitHook(0, 2, 0, -1);
    EXPECT_FALSE(g_Script.RunExitHook(0, 2));
}

TEST_F(DispatchTest, ScriptActorIds)
{
    // Id 241 goes through two lookups: partner slot 241 - 238 = 3 holds 7, and the field character
    // numbered 7 is actor 12.
    g_GameState.m_wPartner[3] = 7;
    g_GameState.m_FieldChr[12].m_wChrNo = 7;
    g_GameState.m_FieldChr[20].m_wChrNo = 4;
    SScriptThread t{};
    t.m_wValue = 44;
    SScriptThread none{};
    none.m_wValue = SCRIPT_VALUE_NONE;
    struct Case {
        WORD id;
        const SScriptThread* thread;
        WORD want;
    };
    // Ids from 257 up search by character number: 257 + 4 finds number 4 at actor 20, and a number
    // nobody has gives 0. Id 254 takes the thread's own value, or 0 when there is no thread or it
    // has no value. 255, 256 and 0xFFFF pass through unchanged.
    const Case cases[] = {
        {0, &t, 0},       {127, &t, 127},    {200, &t, 200},   {237, &t, 237}, {255, &t, 255}, {256, &t, 256},
        {0xFFFF, &t, 0xFFFF}, {241, &t, 12}, {242, &t, 0},     {254, &t, 44},  {254, &none, 0},
        {254, nullptr, 0}, {257 + 4, &t, 20}, {257 + 9, &t, 0}, {257 + 255 - 0, &t, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SCP_GETACTOR(c.id, c.thread), c.want) << c.id;
}

TEST_F(DispatchTest, SystemWorkValues)
{
    struct Case {
        int selector;
        int write;
        int read;
    };
    // Rows share one state, so the 0 read after writing 5 to selector 2 is not the 1 left by the
    // row before. Narrow storage shows in two rows: 70000 keeps its low 16 bits, 4464, and 300
    // keeps its low byte, 300 - 256 = 44.
    const Case cases[] = {
        {2, 1, 1},        {2, 5, 0},        {4, -7, -7},       {18, 1234, 1234},   {20, 99, 99},
        {21, 70000, 70000 & 0xFFFF},        {25, 3, 3},        {26, 2500, 2500},   {27, 1, 1},
        {29, 17, 17},     {30, 18, 18},     {31, 19, 19},      {36, 20, 20},       {46, 3, 3},
        {49, 77, 77},     {55, 20000, 20000}, {56, 120500, 120500}, {66, 300, 44},  {68, 7, 7},
        {100, 90, 90},    {101, 1500, 1500}, {106, -2500, -2500}, {107, 5, 0},      {3, 5, 0},
    };
    for (const Case& c : cases) {
        SetSystemWork(static_cast<BYTE>(c.selector), c.write);
        EXPECT_EQ(GetSystemWork(static_cast<BYTE>(c.selector)), c.read) << c.selector;
    }
    // Per-character state bytes 0..7 for selectors 29..36.
    for (int i = 0; i < 8; ++i) {
        SetSystemWork(static_cast<BYTE>(29 + i), 100 + i);
        EXPECT_EQ(g_GameState.m_byChrState[i], 100 + i);
    }
    // Selector 36 is the last of the run, and the byte after its own must stay untouched.
    EXPECT_EQ(g_GameState.m_byChrState[8], 0);
    SetSystemWork(48, 3);
    EXPECT_EQ(g_nTransitionType, 3);
    SetSystemWork(58, 1);
    EXPECT_TRUE(g_bMapCloudShadow);
    SetSystemWork(58, 0);
    EXPECT_FALSE(g_bMapCloudShadow);
    SetSystemWork(59, 8);
    EXPECT_EQ(g_GameState.m_nAreaPlace[0], 8);
    // Party views.
    g_GameState.m_dwParty[0] = 6;
    g_GameState.m_dwParty[1] = 2;
    g_GameState.m_wPartner[5] = 2;
    EXPECT_EQ(GetSystemWork(5), 2);
    EXPECT_EQ(GetSystemWork(11), 2);
    // Party member 0 is 6, which the test puts in no partner slot, and 61 reads 255. Member 1 is
    // 2, held by partner slot 5, and 62 reads that index.
    EXPECT_EQ(GetSystemWork(61), 255);
    EXPECT_EQ(GetSystemWork(62), 5);
    g_Script.m_nResult = 31;
    EXPECT_EQ(GetSystemWork(69), 31);
}

TEST_F(DispatchTest, ActorProperties)
{
    struct Case {
        int property;
        int write;
        int read;
    };
    // Property 10 reads back with 64 added, so 5 becomes 69. The last three rows accept a write
    // without any readable result.
    const Case cases[] = {
        {1, 1500, 1500}, {2, -250, -250}, {3, 4000, 4000}, {4, 90, 90},   {5, 25, 25},   {6, 1100, 1100},
        {7, 850, 850},   {8, 3, 3},       {10, 5, 69},      {11, -2, -2}, {40, 13, 13},  {53, -9, -9},
        {12, 1, 0},      {41, 5, 0},      {99, 1, 0},
    };
    for (const Case& c : cases) {
        SetActorProperty(20, static_cast<BYTE>(c.property), c.write);
        EXPECT_EQ(GetActorProperty(20, static_cast<BYTE>(c.property)), c.read) << c.property;
    }
    const SFieldChr& chr = g_GameState.m_FieldChr[20];
    SetActorProperty(20, 9, 8 * 2 + 3);  // frame 2, facing 3 x 45 + 270 = 405 -> 45
    EXPECT_EQ(chr.m_wFrame, 2);
    EXPECT_FLOAT_EQ(chr.m_fDir, 45.0f);
    SetActorProperty(20, 14, 200);
    SetActorProperty(20, 36, 7);
    EXPECT_EQ(chr.m_byAnchorX[2], 200);
    EXPECT_EQ(chr.m_byAnchorY[7], 7);
    // Angles use thousandths too: 30000 is 30 degrees.
    SetActorProperty(20, 43, 30000);
    EXPECT_FLOAT_EQ(chr.m_vAngle[0], 30.0f);
    SetActorProperty(20, 48, 321);
    EXPECT_EQ(chr.m_wProperty48, 321);
    // Equipment views of party actors.
    g_GameState.m_dwParty[2] = 5;
    g_GameState.m_wEquip[5][4] = 777;
    // Actor 2 is resolved through party slot 2 to character 5, whose equipment entry 4 holds the
    // 777. Slot 3 was given no member, so actor 3 reads 0.
    EXPECT_EQ(GetActorProperty(2, 32), 777);
    EXPECT_EQ(GetActorProperty(3, 32), 0);
    // The 13 was written through property 40 in the table above, so this check depends on that
    // row.
    EXPECT_EQ(GetActorProperty(20, 28), 13);  // other actors: the byte at 152
    // An actor past the table reads 0 and writes nothing.
    const SGameState before = g_GameState;
    SetActorProperty(200, 1, 5000);
    SetActorProperty(200, 53, 5000);
    EXPECT_EQ(GetActorProperty(200, 53), 0);
    // Comparing the whole game state also catches a write that lands beyond the actor table.
    EXPECT_EQ(0, std::memcmp(&before, &g_GameState, sizeof(before)));
    // Wild floats read back saturated, never through an overflowing cast.
    g_GameState.m_FieldChr[20].m_vPos[0] = 1e30f;
    EXPECT_EQ(GetActorProperty(20, 1), INT_MAX);
}

// Actor id 254 means the actor in the running thread's value, 6 by the last argument of Start.
// ADD_A adds to the property's present value: 1.0 is 1000, plus 250 is 1250, stored as 1.25.
// Property 50 goes to the thread itself and not to the actor.
TEST_F(DispatchTest, SetActorPropertyCommandAndThreadValue)
{
    ScriptAsm a;
    a.Function(0)
        .Cmd("set_actor_property", {A(int64_t(254)), A(int64_t(1)), E().Push(250).Apply(E::ADD_A)})
        .Cmd("set_actor_property", {A(int64_t(254)), A(int64_t(50)), E().Push(-3)})
        .Cmd("end_thread");
    Load(0, a);
    g_GameState.m_FieldChr[6].m_vPos[0] = 1.0f;
    SScriptThread& t = Start(ActorThread(6, 1), 0, 0, 6);
    // Two steps run the two property commands and stop short of end_thread, so the thread is still
    // live when its value is read.
    g_Script.Step(&t);
    g_Script.Step(&t);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[6].m_vPos[0], 1.25f);
    EXPECT_EQ(t.m_nValue, -3);
}

} // namespace
} // namespace scripttest
