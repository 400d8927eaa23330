// The party step on a real move octree: the key table with its conflicts,
// run and walk, the pad's threshold and precedence, the mouse walk, a talk
// start that takes no step, the follow trail's delays and interpolation,
// and talk-target ties.
#include <cmath>
#include <cstring>

#include "core/input.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "field/actor_move.h"
#include "field/monster_symbol.h"
#include "world_fixture.h"

namespace {

using namespace fieldtest;

// Both sides of the script hooks. The event numbers are written by the start hooks, with -1
// meaning none started, while the party count and points are what the tests feed in.
struct SRecorded {
    int nActorEvent = -1, nPointEvent = -1, nPartyCount = 4;
    std::vector<SScenePoint> points;
};
SRecorded g_Rec;

// Puts a leader and three followers on a small ground grid, with input, camera and script hooks in
// a known state. Tests set the key or pad globals, call the movement code and read the actors
// back.
class ActorMoveTest : public FieldWorldTest {
protected:
    void SetUp() override
    {
        FieldWorldTest::SetUp();
        g_Rec = SRecorded();
        // Hooks not assigned below stay null, so the movement code also has to manage without
        // them.
        g_FieldScriptHooks = {};
        g_FieldScriptHooks.pfnStartActorEvent = [](int n) { g_Rec.nActorEvent = n; };
        g_FieldScriptHooks.pfnStartPointEvent = [](int n) { g_Rec.nPointEvent = n; };
        g_FieldScriptHooks.pfnGetPartyCount = [] { return g_Rec.nPartyCount; };
        g_FieldScriptHooks.pfnGetPointCount = [] { return static_cast<int>(g_Rec.points.size()); };
        // Hands out an address inside the vector, which is valid only until points are added.
        g_FieldScriptHooks.pfnGetPoint = [](int n) -> const SScenePoint* { return &g_Rec.points[n]; };
        m_dwHold = g_dwKeyHold;
        m_dwTrigger = g_dwKeyTrigger;
        g_dwKeyHold = g_dwKeyTrigger = 0;
        g_nTalkTarget = TALK_NONE;
        g_pJoystickDevice = nullptr;
        g_FrameTimer.m_bPaused = 0;
        g_FrameTimer.m_dwTrailClock = 0;

        std::vector<Quad> q;
        AddGrid(&q, 0, 0, 40, 40, 4);
        m_pTree = BuildTree(q);
        // The global is a plain pointer. The fixture's m_pTree owns the tree and has to outlive
        // its use.
        g_pMoveOctree = m_pTree.get();
        // The four stand in a line along z at 20, 18, 16 and 14, with the leader in front.
        for (int i = 0; i < 4; ++i) {
            m_Actors[i].m_wFlags = i ? ACTOR_FOLLOWER : 0;
            m_Chrs[i].m_wKind = 0x4000;
            m_Chrs[i].m_fRadius = 0.3f;
            m_Chrs[i].m_vPos[0] = 20;
            m_Chrs[i].m_vPos[2] = 20 - 2.0f * i;
            m_Chrs[i].m_wChipClass = 8;
        }
        // The range is widened first so that SetYaw accepts the full circle of angles used by the
        // tests.
        g_Camera.SetYawRange(0, 360);
        g_Camera.SetYaw(0);
    }
    void TearDown() override
    {
        g_dwKeyHold = m_dwHold;
        g_dwKeyTrigger = m_dwTrigger;
        g_pJoystickDevice = nullptr;
        std::memset(&g_JoyState, 0, sizeof(g_JoyState));
        g_FieldScriptHooks = {};
        g_nTalkTarget = TALK_NONE;
        FieldWorldTest::TearDown();
    }
    SFieldActor& Leader() { return m_Actors[0]; }
    V LeaderPos() const { return V(m_Chrs[0].m_vPos[0], m_Chrs[0].m_vPos[1], m_Chrs[0].m_vPos[2]); }

    DWORD m_dwHold = 0, m_dwTrigger = 0;
    std::unique_ptr<COctree> m_pTree;
};

// Walks through all 16 combinations of the four direction bits. Opposite keys cancel out, so 7
// (up, down and right) leaves 90 degrees, while 3, 12 and 15 leave no direction and no step.
TEST_F(ActorMoveTest, KeyTableWithConflicts)
{
    struct {
        DWORD dwKeys;
        int nAngle; // -1: no step
    } const kCases[] = {
        {0, -1}, {1, 0}, {2, 180}, {3, -1}, {4, 90}, {5, 45}, {6, 135}, {7, 90},
        {8, 270}, {9, 315}, {10, 225}, {11, 270}, {12, -1}, {13, 0}, {14, 180}, {15, -1},
    };
    // The yaw is added before wrapping and rounding to whole degrees. With yaw 330.6 and angle 45,
    // 375.6 wraps to 15.6 and rounds to 16.
    for (float fYaw : {0.0f, 30.4f, 330.6f}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message() << "keys " << c.dwKeys << " yaw " << fYaw);
            g_Camera.SetYaw(fYaw);
            m_Chrs[0].m_vPos[0] = 20;
            m_Chrs[0].m_vPos[2] = 20;
            // A value no heading can have. If it survives, the facing was left alone.
            Leader().m_fDir = 999;
            g_dwKeyHold = c.dwKeys;
            const V before = LeaderPos();
            const bool bMoved = MoveFieldActor(0, 0);
            if (c.nAngle < 0) {
                EXPECT_EQ(Leader().m_fSpeed, 0.0f);
                EXPECT_FALSE(bMoved);
                EXPECT_EQ(Leader().m_fDir, 999.0f);
                continue;
            }
            const float fExpect = std::floor(WrapDegrees(fYaw + c.nAngle) + 0.5f);
            EXPECT_EQ(Leader().m_fDir, fExpect);
            EXPECT_EQ(m_Chrs[0].m_fDir, fExpect);
            EXPECT_FLOAT_EQ(Leader().m_fSpeed, WALK_SPEED);
            EXPECT_TRUE(bMoved);
            const V after = LeaderPos();
            const float fStep = g_FrameTimer.m_fFrameDelta * WALK_SPEED * 0.1f;
            // Degrees to radians. Heading 0 points to +z and 90 to +x, so x takes the sine and z
            // the cosine. The step follows the rounded heading, not the exact yaw.
            const float h = fExpect * 0.017453292f;
            EXPECT_NEAR(after.x - before.x, std::sin(h) * fStep, 1e-4);
            EXPECT_NEAR(after.z - before.z, std::cos(h) * fStep, 1e-4);
        }
    }
}

// The run key reverses the default instead of always meaning run, so holding it with default run
// switched on gives a walk.
TEST_F(ActorMoveTest, RunKeyAndDefaultRun)
{
    struct {
        bool bDefaultRun, bRunKey;
        float fSpeed;
    } const kCases[] = {
        {false, false, WALK_SPEED}, {false, true, RUN_SPEED}, {true, false, RUN_SPEED}, {true, true, WALK_SPEED},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bDefaultRun << c.bRunKey);
        g_Config.bDefaultRun = c.bDefaultRun;
        g_dwKeyHold = KEY_UP | (c.bRunKey ? KEY_A : 0);
        MoveFieldActor(0, 0);
        EXPECT_FLOAT_EQ(Leader().m_fSpeed, c.fSpeed);
    }
}

TEST_F(ActorMoveTest, PadThresholdAndPrecedence)
{
    int dummy = 0;
    // Stands for a connected pad just by being non-null. It points at a plain int, so a call
    // through it would crash. The axes come from g_JoyState.
    g_pJoystickDevice = reinterpret_cast<LPDIRECTINPUTDEVICE8A>(&dummy);
    g_Config.byPadSensitivity = 80; // threshold 200
    struct {
        LONG x, y;
        bool bAnalog;
        DWORD dwKeys;
        int nKeyDir; // the keys' facing when they take over, else -1
    } const kCases[] = {
        {0, 0, true, 0, -1},
        {290, 0, true, 0, -1},          // just above the floor of 0.035
        {250, 0, true, KEY_LEFT, 270},  // below it: the keys take over
        {600, 0, true, KEY_LEFT, -1},   // the pad wins over the keys
        {-600, 900, true, 0, -1},
        {1000, 1000, true, 0, -1},      // capped at 0.1
        {600, 0, false, 0, -1},         // digital: walk
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " analog " << c.bAnalog);
        g_Config.bAnalog = c.bAnalog;
        g_JoyState.lX = c.x;
        g_JoyState.lY = c.y;
        g_dwKeyHold = c.dwKeys;
        Leader().m_fDir = 999;
        MoveFieldActor(0, 0);
        // Recomputes the expected speed. For x = 290 this is (290 - 200) * 0.25 = 22.5, then 22.5
        // * 0.0011363636 + 0.01 = 0.0356, just above 0.035. For x = 250 it gives 0.0242, too
        // little for a step.
        const float ax = std::fmax(0.0f, std::fabs(float(c.x)) - 200) * 0.25f;
        const float ay = std::fmax(0.0f, std::fabs(float(c.y)) - 200) * 0.25f;
        const float v = std::sqrt(ax * ax + ay * ay) * 0.0011363636f + 0.01f;
        // The keys get their turn when the pad is below the floor, and they then walk at normal
        // speed whatever the stick reads.
        if (c.nKeyDir >= 0) {
            EXPECT_FLOAT_EQ(Leader().m_fSpeed, WALK_SPEED);
            EXPECT_EQ(Leader().m_fDir, float(c.nKeyDir));
        } else if (v < 0.035f) {
            EXPECT_EQ(Leader().m_fSpeed, 0.0f);
        } else {
            const float fWant = !c.bAnalog ? WALK_SPEED : std::fmin(v, 0.1f);
            EXPECT_FLOAT_EQ(Leader().m_fSpeed, fWant);
            // The direction uses the raw axes, without the threshold taken off, in whole-number
            // division.
            EXPECT_EQ(Leader().m_fDir, float(GetCameraRelativeAngle(-20 - c.y / 3, c.x / 3)));
        }
    }
    // The input lock-out leaves the pad out.
    g_Config.bAnalog = 1;
    g_JoyState.lX = 1000;
    g_JoyState.lY = 0;
    g_dwKeyHold = 0;
    // The stick is fully pushed and no key is held, so a speed of zero can only come from the
    // lock.
    m_pState->m_dwInputLock = 100;
    MoveFieldActor(0, 0);
    EXPECT_EQ(Leader().m_fSpeed, 0.0f);
}

// Speed depends on how far the pointer is from the leader on the screen, and direction on where it
// lies from there.
TEST_F(ActorMoveTest, MouseWalkTowardsThePointer)
{
    g_nScreenWidth = 640;
    g_nScreenHeight = 480;
    SetViewport(0, 0, 640, 480);
    g_Camera.SetTarget(20, 0, 20);
    g_Camera.Update(false);
    const V start = LeaderPos();
    D3DXVECTOR3 sp;
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    // Projects the leader to screen coordinates with the same matrices the game uses. The cases
    // below are pixel offsets from this point.
    D3DXVec3Project(&sp, &start, &g_Viewport, &g_matProj, &g_matView, &id);
    const POINT saved = g_ptLastMouse;
    struct {
        float dx, dy, fSpeed;
    } const kCases[] = {
        {0, -200, 0.0925f}, // up the screen: away from the camera
        {0, -40, 0.0f},     // too close to the leader: no step
        {800, 0, 0.1f},     // capped
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dy);
        // Back to the start, because the projected point is right only for that position.
        std::memcpy(m_Chrs[0].m_vPos, &start, sizeof(start));
        g_ptLastMouse.x = static_cast<LONG>(std::lround(sp.x + c.dx));
        g_ptLastMouse.y = static_cast<LONG>(std::lround(sp.y + c.dy));
        g_dwKeyHold = KEY_MOUSE_CONFIRM_EDGE;
        MoveFieldActor(0, 0);
        // Taken from the rounded pointer again, since the mouse position holds whole pixels and
        // the case's offset may be off by a fraction.
        const float dx = g_ptLastMouse.x - sp.x, dy = g_ptLastMouse.y - sp.y;
        EXPECT_NEAR(Leader().m_fSpeed, c.fSpeed, 2e-4);
        // The walk is measured from a point 20 pixels above the projected position, so a pointer
        // 200 pixels up counts as 180 and one 40 pixels up as 20.
        EXPECT_EQ(Leader().m_fDir, float(GetCameraRelativeAngle(-(dy + 20), dx)));
        EXPECT_EQ(m_Chrs[0].m_fDir, Leader().m_fDir) << "unset facing hook: the character's own facing";
    }
    EXPECT_EQ(GetCameraRelativeAngle(180, 0), 0);
    g_ptLastMouse = saved;
}

// Targets from 128 on are scene points, so 130 starts point event 2, and lower numbers are actors.
// A trigger that is not a confirm key, or a missing target, lets the step go ahead.
TEST_F(ActorMoveTest, ConfirmStartsTheTalkWithoutAStep)
{
    struct {
        int nTarget;
        DWORD dwTrigger;
        int nActorEvent, nPointEvent;
    } const kCases[] = {
        {20, KEY_SPACE, 20, -1},
        {20, KEY_ENTER, 20, -1},
        {20, 0x4000000, 20, -1},
        {130, KEY_SPACE, -1, 2},
        {TALK_NONE, KEY_SPACE, -1, -1},
        {20, KEY_ESC, -1, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.nTarget << " " << c.dwTrigger);
        g_Rec.nActorEvent = g_Rec.nPointEvent = -1;
        g_nTalkTarget = c.nTarget;
        g_dwKeyTrigger = c.dwTrigger;
        // Held in every case, so a missing step is due to the talk and not to a lack of input.
        g_dwKeyHold = KEY_UP;
        const V before = LeaderPos();
        const bool bMoved = MoveFieldActor(0, 0);
        EXPECT_EQ(g_Rec.nActorEvent, c.nActorEvent);
        EXPECT_EQ(g_Rec.nPointEvent, c.nPointEvent);
        const bool bTalk = c.nActorEvent >= 0 || c.nPointEvent >= 0;
        EXPECT_EQ(bMoved, !bTalk);
        if (bTalk) {
            EXPECT_EQ(LeaderPos(), before);
            // Starting the talk uses the target up, so the next frame cannot start it again.
            EXPECT_EQ(g_nTalkTarget, TALK_NONE);
        }
    }
}

// Followers read the leader's recorded path at a time delay that grows with their rank. After a
// reset the read positions fit 224 - 32 * rank, which reaches 0 at rank 7. Rank 8 has no place yet
// and holds -1.
TEST_F(ActorMoveTest, TrailDelaysAndInterpolation)
{
    g_FollowTrail.Reset(0);
    EXPECT_EQ(g_FollowTrail.m_nWrite, 224);
    EXPECT_EQ(g_FollowTrail.m_nRead[1], 192);
    EXPECT_EQ(g_FollowTrail.m_nRead[7], 0);
    EXPECT_EQ(g_FollowTrail.m_nRead[8], -1);
    const float fStart = m_Chrs[0].m_vPos[0];

    // Before the delay has built up the followers read time 0, the start.
    g_FrameTimer.m_fFrameDelta = 10;
    for (int i = 0; i < 10; ++i) {
        // Push moves the clock on by the frame delta of 10, so adding 10 here makes x match the
        // stamp its point will get.
        m_Chrs[0].m_vPos[0] = 100.0f + g_FrameTimer.m_dwTrailClock + 10;
        g_FollowTrail.Push(0, false, 0);
    }
    ASSERT_EQ(g_FrameTimer.m_dwTrailClock, 100u);
    // Rank 1 lags 205 ms behind and the clock stands at 100, so the follower still gets the
    // starting position.
    EXPECT_FLOAT_EQ(g_FollowTrail.GetPoint(1)->vFollower[0], fStart);

    // The leader's x is 100 + its time stamp from here on.
    for (int i = 0; i < 200; ++i) {
        m_Chrs[0].m_vPos[0] = 100.0f + g_FrameTimer.m_dwTrailClock + 10;
        g_FollowTrail.Push(0, false, 0);
    }
    const DWORD dwClock = g_FrameTimer.m_dwTrailClock;
    struct {
        int nParty, nRank;
        DWORD dwDelay;
    } const kCases[] = {
        {4, 1, 205}, {4, 2, 410}, {8, 1, 130}, {8, 3, 390}, {8, 15, 1950}, {8, 9, 1170},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "party " << c.nParty << " rank " << c.nRank);
        g_Rec.nPartyCount = c.nParty;
        const STrailPoint* p = g_FollowTrail.GetPoint(c.nRank);
        // The delay per rank is 205 ms for a party of 4 and 130 ms for 8. Rank 1 of 4 reads time
        // 1895, halfway between the points at 1890 and 1900, so x must be interpolated to 1995.
        const float t = static_cast<float>(dwClock - c.dwDelay);
        EXPECT_NEAR(p->vFollower[0], 100.0f + t, 1e-3);
        // The returned point is the older of the two around the wanted time, and the read index is
        // left standing on it.
        EXPECT_LE(p->dwTime, dwClock - c.dwDelay);
        EXPECT_EQ(&g_FollowTrail.m_Points[g_FollowTrail.m_nRead[c.nRank]], p);
    }
    // A skipped push changes nothing.
    const int nWrite = g_FollowTrail.m_nWrite;
    g_FollowTrail.Push(0, true, 0);
    EXPECT_EQ(g_FollowTrail.m_nWrite, nWrite);
    EXPECT_EQ(g_FrameTimer.m_dwTrailClock, dwClock);
}

TEST_F(ActorMoveTest, FollowersWalkTheLeadersTrail)
{
    g_Rec.nPartyCount = 4;
    g_FollowTrail.Reset(0);
    g_FrameTimer.m_fFrameDelta = 20;
    g_dwKeyHold = KEY_RIGHT;
    // 100 frames of 20 ms cover 2 seconds, far more than the 410 ms delay of follower 2.
    for (int i = 0; i < 100; ++i)
        UpdateFieldMovement();
    // The leader walked +x; follower 1 is 205 ms of walking behind on the
    // same line, and faces the same way.
    const float fStepPerMs = WALK_SPEED * 0.1f;
    EXPECT_NEAR(m_Chrs[0].m_vPos[0] - m_Chrs[1].m_vPos[0], 205 * fStepPerMs, 0.05);
    // Follower 1 began at z = 18. Ending at 20 shows that it walks the leader's path and does not
    // keep its starting offset.
    EXPECT_NEAR(m_Chrs[1].m_vPos[2], 20, 1e-3);
    EXPECT_EQ(m_Actors[1].m_fDir, 90.0f);
    EXPECT_NEAR(m_Chrs[0].m_vPos[0] - m_Chrs[2].m_vPos[0], 410 * fStepPerMs, 0.05);
    EXPECT_EQ(m_pState->m_vMarkerPos[0], m_Chrs[0].m_vPos[0]);
    EXPECT_EQ(m_Chrs[0].m_sAnimNo, 0);
    EXPECT_NE(m_Chrs[0].m_fAnimTime, 0.0f);

    // Event mode: nobody walks.
    m_pState->m_dwFlags |= 0x80;
    const V before = LeaderPos();
    UpdateFieldMovement();
    EXPECT_EQ(LeaderPos(), before);
}

TEST_F(ActorMoveTest, TalkTargetTies)
{
    m_Chrs[0].m_fRadius = 0.5f;
    // Makes an actor a valid talk partner: talkable flag, a slot and a function. The assertions
    // below then take these conditions away one at a time.
    auto place = [&](int n, float x, float z) {
        m_Actors[n].m_wFlags = ACTOR_TALKABLE;
        m_Actors[n].m_sTalkSlot = 1;
        m_Actors[n].m_sTalkFunc = 2;
        m_Chrs[n].m_fRadius = 0.5f;
        m_Chrs[n].m_vPos[0] = x;
        m_Chrs[n].m_vPos[2] = z;
    };
    EXPECT_EQ(FindTalkTarget(), TALK_NONE);
    place(20, 21, 20);
    // Point coordinates are in thousandths, so 19000 is x = 19. That is one unit from the leader,
    // the same as actor 20 on the other side.
    g_Rec.points.push_back({19000, 0, 20000, 1000, 0});
    EXPECT_EQ(FindTalkTarget(), 20) << "a tie goes to the actor";
    // Now 0.5 away against the actor's 1.0, which gives target 128, the number of point 0.
    g_Rec.points[0].nX = 19500;
    EXPECT_EQ(FindTalkTarget(), 128) << "a nearer point wins";
    g_Rec.points[0].dwFlags = 1;
    EXPECT_EQ(FindTalkTarget(), 20) << "a disabled point is skipped";
    place(21, 20.5f, 20);
    EXPECT_EQ(FindTalkTarget(), 21);
    // A character without contact is passed over although it is nearest, and the farther actor 20
    // is chosen again.
    m_Chrs[21].m_wKind |= CHR_NO_CONTACT;
    EXPECT_EQ(FindTalkTarget(), 20);
    // A negative talk function means there is nothing to start, which removes the last candidate.
    m_Actors[20].m_sTalkFunc = -1;
    EXPECT_EQ(FindTalkTarget(), TALK_NONE);
    place(22, 21.6f, 20); // 1.6 is not below 2 x 0.5 + 0.5
    EXPECT_EQ(FindTalkTarget(), TALK_NONE);
}

} // namespace
