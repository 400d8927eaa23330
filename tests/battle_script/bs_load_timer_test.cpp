// The battle load timer: one timer however often it starts, the battle's
// scripts (not its actions) driven while it runs, stops from its own
// callback and under the battle lock, the real timer thread drawing while
// the game thread loops, and music kept on time during a slow load.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "battle_script/bs_load_timer.h"
#include "core/frame_timer.h"
#include "bs_fixture.h"
#include "field/field_frame.h"
#include "mmsystem.h"
#include "testkit/real_device.h"

using namespace testkit;
using bstest::BsBattle;

namespace {

using Ms = std::chrono::milliseconds;

template <class P>
bool WaitFor(P pred, Ms limit = Ms(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(Ms(1));
    }
    return true;
}

// Reads battle state the timer thread may write: under the battle lock.
template <class F>
auto Locked(F f)
{
    LockBattle();
    auto v = f();
    UnlockBattle();
    return v;
}

class BsLoadTimer : public ::testing::Test, public BsBattle {
protected:
    BsLoadTimer()
    {
        // The battle's update takes its frame time from the game clock.
        VrnClockSetManual(false);
        g_FrameTimer.Reset();
        g_FrameTimer.Resume(0);
        g_fBtFrameTime = 10.0f;
        SBtObjWork& o = Obj(0, BTF_PARTY);
        (void)o;
    }
    ~BsLoadTimer() override
    {
        g_BattleLoadTimer.TimerEnd();
        VrnTimerSetManual(false);
    }
    // Object 0 runs a long wait in slot 0: each update takes 10 ms off it.
    static void StartLongWait()
    {
        BsAsm a;
        BsLabel l = a.Label();
        a.Entry(0, l).Bind(l).Op("wait_set", {int64_t(1000000)}).Op("wait");
        Load(0, a.Image());
        StartObjScript(g_Battle, &g_BtObjWork[0], 0, 0, 0);
    }
    static float Timer() { return Locked([] { return Slot(0, 0).fTimer; }); }
};

TEST_F(BsLoadTimer, TwoStartsLeaveOneTimerAndReleaseStopsIt)
{
    VrnTimerSetManual(true);
    const int nBefore = VrnTimerCount();
    g_BattleLoadTimer.TimerEnd();  // stopping a stopped timer only traces
    EXPECT_FALSE(g_BattleLoadTimer.IsRunning());
    g_BattleLoadTimer.TimerBegin();
    g_BattleLoadTimer.TimerBegin();
    EXPECT_EQ(VrnTimerCount(), nBefore + 1);
    EXPECT_TRUE(g_Battle.IsLoadTimerRunning());
    g_Battle.ReleaseScripts();
    EXPECT_FALSE(g_BattleLoadTimer.IsRunning());
    EXPECT_EQ(VrnTimerCount(), nBefore);
    g_BattleLoadTimer.TimerBegin();
    g_Battle.StopLoadTimer();
    EXPECT_EQ(VrnTimerCount(), nBefore);
}

TEST_F(BsLoadTimer, WhileItRunsScriptsAdvanceAndActionsDoNot)
{
    VrnTimerSetManual(true);  // the timer exists but never fires here
    // The script pass alone, and the battle's whole update around it.
    struct SCase {
        const char* name;
        void (*pfnPass)();
    } cases[] = {
        {"script pass", [] { Frame(); }},
        {"battle update",
         [] {
             g_FrameTimer.m_fLastDelta = 10.0f;
             bool bFirst = true;
             g_Battle.Update(&bFirst);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartLongWait();
        // Object 0 holds still before it settles: every step of the state
        // counts its 800 ms down by the frame's 10 ms.
        SBtObjWork& o = g_BtObjWork[0];
        g_Battle.SetActionType(24, &o);
        c.pfnPass();
        ASSERT_EQ(o.wActCount, 1);
        ASSERT_EQ(o.dwActTimer, 790u);
        const float fStart = Slot(0, 0).fTimer;
        g_BattleLoadTimer.TimerBegin();
        c.pfnPass();
        c.pfnPass();
        EXPECT_EQ(o.dwActTimer, 790u) << "no action step while the timer runs";
        EXPECT_FLOAT_EQ(Slot(0, 0).fTimer, fStart - 20.0f) << "the scripts go on";
        g_BattleLoadTimer.TimerEnd();
        c.pfnPass();
        EXPECT_EQ(o.dwActTimer, 780u) << "the action goes on once it has stopped";
        EXPECT_EQ(o.wActNo, 24);
        EXPECT_FLOAT_EQ(Slot(0, 0).fTimer, fStart - 30.0f);
    }
}

TEST_F(BsLoadTimer, TheCallbackDrivesTheBattleAndAScriptStopsItFromThere)
{
    // The script starts the timer, and the update that the timer runs goes
    // on with the script, which stops the timer again from the callback.
    BsAsm a;
    BsLabel l = a.Label();
    a.Entry(0, l).Bind(l).Op("cas_load_timer", {int64_t(0)}).Op("wait_set", {int64_t(40)}).Op("wait");
    a.Op("cas_load_timer", {int64_t(1)}).Op("push_mark", {int64_t(5)}).Op("wait_battle_mode", {int64_t(4)});
    Load(0, a.Image());
    const int nTimers = VrnTimerCount();
    LockBattle();
    StartObjScript(g_Battle, &g_BtObjWork[0], 0, 0, 0);
    EXPECT_TRUE(g_BattleLoadTimer.IsRunning());
    UnlockBattle();
    ASSERT_TRUE(WaitFor([] { return !g_BattleLoadTimer.IsRunning(); }));
    // The stop yields too: the battle loop goes on with the script.
    EXPECT_EQ(Locked([] { return int(Slot(0, 0).MarkStack.m_byCount); }), 0);
    Locked([] {
        Frame();
        return 0;
    });
    EXPECT_EQ(Slot(0, 0).MarkStack.m_byCount, 1);
    EXPECT_TRUE(WaitFor([&] { return VrnTimerCount() == nTimers; }));
}

TEST_F(BsLoadTimer, ARestartUnderTheBattleLockDoesNotDeadlock)
{
    StartLongWait();
    LockBattle();
    g_BattleLoadTimer.TimerBegin();
    // The callback is due and waits for the lock.
    std::this_thread::sleep_for(Ms(120));
    g_BattleLoadTimer.TimerBegin();
    std::this_thread::sleep_for(Ms(120));
    g_BattleLoadTimer.TimerEnd();
    UnlockBattle();
    EXPECT_FALSE(g_BattleLoadTimer.IsRunning());
    // Restarted and left running: it drives the scripts.
    const float fStart = Timer();
    g_BattleLoadTimer.TimerBegin();
    EXPECT_TRUE(WaitFor([&] { return Timer() <= fStart - 30.0f; }));
    g_BattleLoadTimer.TimerEnd();
}

TEST_F(BsLoadTimer, TheTimerThreadDrawsWhileTheGameThreadLoops)
{
    PrepareRealDevice();
    ASSERT_TRUE(StartRealDevice());
    StartLongWait();
    const float fStart = Timer();
    g_BattleLoadTimer.TimerBegin();
    // The battle loop: its passes draw too, excluded by the battle lock.
    int nPasses = 0;
    const auto end = std::chrono::steady_clock::now() + Ms(400);
    while (std::chrono::steady_clock::now() < end) {
        LockBattle();
        DrawFieldFrame(true, false);
        UnlockBattle();
        ++nPasses;
    }
    const bool bDriven = WaitFor([&] { return Timer() <= fStart - 30.0f; });
    g_BattleLoadTimer.TimerEnd();
    StopRealDevice();
    EXPECT_TRUE(bDriven);
    EXPECT_GT(nPasses, 0);
}

// ---- a timer of its own ----

std::atomic<bool> g_bSlowStarted{false};
std::atomic<int> g_nSlowRuns{0};
void CALLBACK SlowLoad(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (g_nSlowRuns++ == 0) {
        g_bSlowStarted = true;
        std::this_thread::sleep_for(Ms(400));
    }
}

std::atomic<int> g_nMusic{0};
void CALLBACK MusicRefill(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { ++g_nMusic; }

TEST(BsLoadTimerThread, MusicStaysOnTimeDuringASlowLoad)
{
    const UINT uLoad = timeSetEvent(5, 5, SlowLoad, 0, TIME_PERIODIC | TIME_VRN_OWN_THREAD);
    ASSERT_NE(uLoad, 0u);
    ASSERT_TRUE(WaitFor([] { return g_bSlowStarted.load(); }));
    const UINT uMusic = timeSetEvent(10, 10, MusicRefill, 0, TIME_PERIODIC);
    ASSERT_NE(uMusic, 0u);
    std::this_thread::sleep_for(Ms(250));
    const int nDuringLoad = g_nMusic;
    timeKillEvent(uMusic);
    EXPECT_EQ(timeKillEvent(uLoad), TIMERR_NOERROR);  // waits for the slow callback
    EXPECT_EQ(g_nSlowRuns, 1);
    // 25 periods passed; a refill held up by the load would have none.
    EXPECT_GE(nDuringLoad, 8);
}

}  // namespace
