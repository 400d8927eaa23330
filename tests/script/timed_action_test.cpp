// Timed actions of script threads on a flat test map with the real ground
// and collision probes and the real camera, at the fixed 30 Hz frame delta
// (33 whole milliseconds per frame): walks, turns, jumps, circle walks,
// motion paths, sways, colours and camera moves, run through the command
// handlers and the per-frame updaters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math_util.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "field/octree.h"
#include "script/timed_action.h"
#include "script_fixture.h"

namespace {

using namespace scripttest;

constexpr int kFrameMs = 33;
constexpr WORD kSelf = 254;

void AddFloor(std::vector<SMapFace>& faces, float x0, float z0, float x1, float z1, float y)
{
    const D3DXVECTOR3 a(x0, y, z0), b(x0, y, z1), c(x1, y, z1), d(x1, y, z0);
    faces.push_back(SMapFace{{a, b, c}, 0});
    faces.push_back(SMapFace{{a, c, d}, 0});
}

class TimedActionTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        ClearMotionSlots();
        // Flat ground at 0 for x below 10, a step up to 0.5 from 10 to 20
        // and down to -0.5 from 20 to 30.
        std::vector<SMapFace> faces;
        AddFloor(faces, -20, -20, 10, 20, 0.0f);
        AddFloor(faces, 10, -20, 20, 20, 0.5f);
        AddFloor(faces, 20, -20, 30, 20, -0.5f);
        m_Tree = std::make_unique<COctree>();
        std::vector<BYTE> bytes;
        ASSERT_TRUE(m_Tree->Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
        g_pMoveOctree = m_Tree.get();
        g_Camera.m_byEyeMode = 0;
        g_Camera.SetYaw(0);
        g_Camera.Update(true);
    }
    void TearDown() override
    {
        g_pMoveOctree = nullptr;
        g_Camera.m_byEyeMode = 0;
        SetFieldGameRecord(nullptr);
    }

    // A live actor standing on the ground.
    SFieldChr& Place(int a, float x, float z, float fDir = 0)
    {
        SFieldChr& c = g_GameState.m_FieldChr[a];
        g_GameState.m_FieldActor[a].m_wFlags = 0;
        c.m_wKind = 0;
        c.m_fRadius = 0.3f;
        c.m_vPos[0] = x;
        c.m_vPos[1] = 0;
        c.m_vPos[2] = z;
        c.m_fDir = fDir;
        return c;
    }
    SFieldChr& Chr(int a) { return g_GameState.m_FieldChr[a]; }

    // Runs the code as function 0 on actor 1's first thread.
    SScriptThread& Run(ScriptAsm& a)
    {
        Load(0, a);
        return Start(ActorThread(1, 0), 0, 0, 1);
    }
    // One logic step as the field world runs it.
    void Frame()
    {
        g_Script.Update();
        g_Script.UpdateTimedActions(0);
        g_Script.UpdateTimedActions(1);
    }
    // Frames until the thread has set work 0 (the command after the timed
    // one ran), at most n; the number of frames taken.
    int FramesUntilNext(int n = 600)
    {
        for (int i = 1; i <= n; ++i) {
            Frame();
            if (Work(0) == 1)
                return i;
        }
        return -1;
    }
    // The timed command, then work 0 := 1 and a halt.
    static ScriptAsm Then(const char* pszCmd, std::initializer_list<testkit::ScriptArg> args)
    {
        ScriptAsm a;
        a.Function(0).Cmd(pszCmd, args).Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)}).Cmd("halt");
        return a;
    }

    std::unique_ptr<COctree> m_Tree;
};

// ---------------------------------------------------------------- walks

struct WalkCase {
    const char* pszName;
    const char* pszCmd;
    std::vector<int64_t> args;  // after the actor
    float vEnd[3];
    int nFrames;                // until the next command runs
    float fDir;                 // facing at the end, -1 unchecked
};

TEST_F(TimedActionTest, WalksEndOnTheirTargetsAfterTheirDurations)
{
    const WalkCase cases[] = {
        // 2.0 at 1.0 per second: 2000 ms ends in frame 61 (61 x 33 >= 2000),
        // the next command runs in frame 62.
        {"walk_to", "walk_to", {2000, 0, 0, 1000, 0}, {2, 0, 0}, 62, 90},
        {"walk_to_keep_dir", "walk_to_keep_dir", {0, 0, 2000, 1000, 0}, {0, 0, 2}, 62, 45},
        {"walk_by", "walk_by", {-1000, 0, 0, 2000, 0}, {-1, 0, 0}, 17, 270},
        {"own position ends at once", "walk_to", {0, 0, 0, 1000, 0}, {0, 0, 0}, 2, 45},
        {"speed 0 ends on the target at once", "walk_to", {3000, 0, 0, 0, 0}, {3, 0, 0}, 2, 90},
        // walk_dir: facing 45 + 45 = 90 degrees, 1.0 along +x.
        {"walk_dir", "walk_dir", {45, 1000, 1000, 0}, {1, 0, 0}, 32, 90},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ResetScriptEngine();
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        Place(1, 0, 0, 45);
        std::vector<testkit::ScriptArg> args;
        const bool bDir = std::string(c.pszCmd) == "walk_dir";
        if (bDir)
            args.push_back(int64_t{0});
        args.push_back(int64_t{kSelf});
        for (int64_t v : c.args)
            args.push_back(v);
        ScriptAsm a;
        a.Function(0).Op(ScriptAsm::Opcode(c.pszCmd), args).Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)}).Cmd(
            "halt");
        SScriptThread& t = Run(a);
        EXPECT_EQ(FramesUntilNext(), c.nFrames);
        EXPECT_EQ(t.m_byState, THREAD_RUNNING);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Chr(1).m_vPos[i], c.vEnd[i], 1e-4f) << i;
        EXPECT_NEAR(Chr(1).m_fDir, c.fDir, 1e-3f);
    }
}

TEST_F(TimedActionTest, BlockedWalkWaitsInPlaceUntilTheWayClears)
{
    Place(1, 0, 0);
    Place(2, 1.5f, 0);
    ScriptAsm a = Then("walk_to", {kSelf, 3000, 0, 0, 1000, 0});
    SScriptThread& t = Run(a);
    for (int i = 0; i < 120; ++i)
        Frame();
    // Stopped short of the other actor's 0.6 and the time held back.
    EXPECT_EQ(t.m_byState, TA_WALK_TURN);
    EXPECT_LT(Chr(1).m_vPos[0], 0.9f + 1e-4f);
    EXPECT_GT(Chr(1).m_vPos[0], 0.8f);
    EXPECT_LT(t.m_dwElapsed, t.m_dwDuration);
    // The other actor leaves: the walk goes on to its end.
    g_GameState.m_FieldActor[2].m_wFlags = ACTOR_UNUSED;
    EXPECT_GT(FramesUntilNext(), 0);
    EXPECT_NEAR(Chr(1).m_vPos[0], 3.0f, 1e-4f);
}

TEST_F(TimedActionTest, WalkToChrStopsOnTheFirstTenthAtTheDistance)
{
    struct {
        float fOther;
        int nDistance;   // thousandths
        float fStop;     // where the walk ends (x)
        float fTolerance;
    } cases[] = {
        {5.0f, 1000, 4.0f, 0.11f},   // about 4.0 out (the tenths are summed in floats)
        {5.0f, 1050, 3.9f, 2e-3f},   // the next tenth back
        {5.0f, 0, 5.0f, 2e-3f},      // onto the other
        {0.8f, 1000, 0.0f, 0.0f},    // already within the distance: no walk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nDistance);
        ResetScriptEngine();
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        Place(1, 0, 0);
        Place(2, c.fOther, 0);
        g_GameState.m_FieldActor[2].m_wFlags = ACTOR_UNUSED;  // not in the way
        ScriptAsm a = Then("walk_to_chr", {kSelf, 2, c.nDistance, 2000, 0});
        Run(a);
        Frame();
        const SScriptThread& t = ActorThread(1, 0);
        if (t.m_byState == TA_WALK_CHR_TURN)
            EXPECT_NEAR(t.m_fParam[3], c.fStop, c.fTolerance);
        EXPECT_GT(FramesUntilNext(), 0);
        EXPECT_NEAR(Chr(1).m_vPos[0], c.fStop, c.fTolerance);
        if (c.nDistance && c.fOther > 1.0f)
            EXPECT_GE(c.fOther - Chr(1).m_vPos[0], c.nDistance * 0.001f);
    }
}

TEST_F(TimedActionTest, RandomWalkInAnEmptyRectanglePausesBelowThreeSeconds)
{
    Place(1, 2, 3);
    ScriptAsm a = Then("walk_random", {kSelf, 2000, 3000, 2000, 3000, 1000});
    SScriptThread& t = Run(a);
    Frame();
    EXPECT_EQ(t.m_byState, TA_WALK_RANDOM);
    EXPECT_EQ(t.m_nValue, 1);
    EXPECT_LT(t.m_dwDuration + kFrameMs, 3000u + kFrameMs);
    const int n = FramesUntilNext(200);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 3000 / kFrameMs + 2);
    EXPECT_FLOAT_EQ(Chr(1).m_vPos[0], 2);
}

// ---------------------------------------------------------------- turns

struct TurnCase {
    const char* pszName;
    float fFrom;
    int nAngle;
    int nSpeed;
    WORD wObject;  // bound map object
    int nFrames;   // until the next command runs (1: at once)
    float fMid;    // facing after 10 frames, -1 unchecked
};

TEST_F(TimedActionTest, TurnsTakeTheShorterWayAndSameSectorTurnsAtOnce)
{
    const TurnCase cases[] = {
        // 110 degrees at 110 per second through 0: 10 frames give 36.3.
        {"350 to 100 through 0", 350, 100, 110, MAP_OBJECT_NONE, 32, 26.3f},
        {"100 to 350 through 0", 100, 350, 110, MAP_OBJECT_NONE, 32, 63.7f},
        {"same sector at once", 0, 10, 90, MAP_OBJECT_NONE, 1, -1},
        {"same sector with an object turns", 0, 10, 90, 0, 5, -1},
        {"speed 0 at once", 0, 180, 0, MAP_OBJECT_NONE, 1, -1},
        {"same angle at once", 720, 0, 90, MAP_OBJECT_NONE, 1, -1},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ResetScriptEngine();
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        Place(1, 0, 0, c.fFrom);
        g_GameState.m_FieldActor[1].m_wMapObject = c.wObject;
        ScriptAsm a = Then("turn_chr", {kSelf, c.nAngle, c.nSpeed});
        Run(a);
        if (c.fMid >= 0) {
            for (int i = 0; i < 10; ++i)
                Frame();
            EXPECT_NEAR(Chr(1).m_fDir, c.fMid, 0.05f);
            EXPECT_EQ(FramesUntilNext() + 10, c.nFrames);
        } else {
            EXPECT_EQ(FramesUntilNext(), c.nFrames);
        }
        EXPECT_NEAR(Chr(1).m_fDir, static_cast<float>(c.nAngle % 360), 1e-3f);
    }
}

TEST_F(TimedActionTest, TurnTowardsActorsAndPoints)
{
    Place(1, 0, 0, 0);
    Place(2, -3, 0);
    ScriptAsm a;
    a.Function(0)
        .Cmd("turn_to_chr", {kSelf, 2, 180})
        .Cmd("turn_to_pos", {kSelf, 0, -5000, 180})
        .Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)})
        .Cmd("halt");
    SScriptThread& t = Run(a);
    Frame();
    EXPECT_EQ(t.m_byState, TA_TURN_CHR);
    while (t.m_byState == TA_TURN_CHR)
        Frame();
    EXPECT_NEAR(Chr(1).m_fDir, 270, 1e-3f);
    EXPECT_GT(FramesUntilNext(), 0);
    EXPECT_NEAR(Chr(1).m_fDir, 180, 1e-3f);
}

TEST(TimedActionDir8, SectorsFollowTheCameraYaw)
{
    SCameraParam p{};
    g_Camera.SetParamBlock(&p);
    const struct {
        float fYaw, fAngle;
        int nDir;
    } cases[] = {{0, 0, 2}, {0, 22, 2}, {0, 23, 3}, {0, 337.5f, 2}, {0, 180, 6}, {90, 0, 0}, {90, 100, 2}};
    for (const auto& c : cases) {
        g_Camera.SetYaw(c.fYaw);
        EXPECT_EQ(GetDir8(c.fAngle), c.nDir) << c.fYaw << " " << c.fAngle;
    }
    g_Camera.SetParamBlock(nullptr);
}

// ---------------------------------------------------------------- jumps

TEST_F(TimedActionTest, JumpsLastTheirFlightAndLandOnTheGround)
{
    const struct {
        const char* pszName;
        const char* pszCmd;
        int x;            // thousandths; jump_to takes the point
        int nHeight;      // thousandths
        int nGravity;
        float fStartX;
        DWORD dwMs;
        float fLandY;
    } cases[] = {
        {"in place, 2 sqrt(2 g) / g", "jump_by", 0, 1000, 1000, 0, 903, 0.0f},
        {"onto higher ground", "jump_to", 11000, 1000, 1000, 9, 770, 0.5f},
        {"onto lower ground", "jump_to", 21000, 1000, 1000, 9, 1004, -0.5f},
        {"landing above the apex ends at once", "jump_to", 11000, 300, 1000, 9, 0, 0.5f},
        {"no gravity ends at once", "jump_by", 0, 1000, 0, 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        ResetScriptEngine();
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        SFieldChr& chr = Place(1, c.fStartX, 0);
        chr.m_wKind = CHR_GROUNDED | 0x0100;
        ScriptAsm a = Then(c.pszCmd, {kSelf, c.x, 0, 0, c.nHeight, c.nGravity});
        SScriptThread& t = Run(a);
        Frame();
        EXPECT_EQ(t.m_dwDuration, c.dwMs);
        EXPECT_EQ(chr.m_wKind & (CHR_GROUNDED | CHR_ATTACHED), c.dwMs ? int{CHR_ATTACHED} : int{CHR_GROUNDED});
        float fTop = chr.m_vPos[1];
        int n = 1;
        while (Work(0) != 1 && n < 100) {
            Frame();
            fTop = std::max(fTop, chr.m_vPos[1]);
            ++n;
        }
        // Landed in the frame that reached the duration; the next command
        // ran a frame later.
        EXPECT_EQ(n, std::max(1, static_cast<int>((c.dwMs + kFrameMs - 1) / kFrameMs)) + 1);
        EXPECT_NEAR(chr.m_vPos[1], c.fLandY, 1e-4f);
        EXPECT_NEAR(chr.m_vPos[0], c.x * 0.001f + (std::string(c.pszCmd) == "jump_by" ? c.fStartX : 0), 1e-4f);
        EXPECT_EQ(chr.m_wKind, CHR_GROUNDED | 0x0100);  // flags restored
        if (c.dwMs == 903)
            EXPECT_NEAR(fTop, 1.0f, 0.01f);
    }
}

// ---------------------------------------------------------------- circle walk

TEST_F(TimedActionTest, CircleWalkFacingModes)
{
    // A quarter circle of radius 2 at 1.0 per second: pi seconds, from
    // (2, 0) to (0, -2); the heading from the centre ends at 180.
    const struct {
        int nMode;
        int nAngle;
        float vEnd[2];
        float fDir;
    } cases[] = {
        {0, 90000, {0, -2}, 45}, {1, 90000, {0, -2}, 270}, {1, -90000, {0, 2}, 270},
        {2, 90000, {0, -2}, 0},  {3, 90000, {0, -2}, 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nMode * 1000 + c.nAngle);
        ResetScriptEngine();
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        Place(1, 2, 0, 45);
        ScriptAsm a = Then("walk_around", {kSelf, 0, 0, c.nAngle, 1000, c.nMode});
        SScriptThread& t = Run(a);
        Frame();
        EXPECT_EQ(t.m_dwDuration, 3141u);
        EXPECT_GT(FramesUntilNext(), 0);
        EXPECT_NEAR(Chr(1).m_vPos[0], c.vEnd[0], 1e-3f);
        EXPECT_NEAR(Chr(1).m_vPos[2], c.vEnd[1], 1e-3f);
        EXPECT_NEAR(WrapDegrees(Chr(1).m_fDir), c.fDir, 0.01f);
    }
}

// ---------------------------------------------------------------- motion paths

TEST_F(TimedActionTest, MotionPathsOfOneToFourPointsWithFourSlotsInUse)
{
    // Four actors each bind a slot and add 0..3 points; a fifth finds none.
    for (int n = 1; n <= 5; ++n)
        Place(n, static_cast<float>(n), 0);
    ScriptAsm a;
    a.Function(0).Cmd("chr_motion", {0, kSelf});
    // Work 1 holds how many points to add (0..3).
    for (int k = 1; k <= 3; ++k) {
        const ScriptLabel skip = a.NewLabel();
        a.Cmd("if", {ScriptExpr().Work(1).Push(k).Apply(ScriptExpr::GE), skip});
        a.Cmd("chr_motion", {1, 0, 0, k * 1000});
        a.Bind(skip);
    }
    a.Cmd("chr_motion", {2, kSelf, 1000, 2}).Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)}).Cmd("halt");
    Load(0, a);
    for (int n = 1; n <= 5; ++n)
        Start(ActorThread(n, 0), 0, 0, static_cast<WORD>(n));
    // Points: actor n adds n - 1 points (actor 5: 4, beyond the slot).
    // Run the binds one thread at a time with work 1 set before each.
    for (int n = 1; n <= 5; ++n) {
        Work(1) = n - 1;
        g_Script.RunThread(&ActorThread(n, 0));
    }
    EXPECT_EQ(AllocMotionSlot(), -1);
    EXPECT_EQ(ActorThread(5, 0).m_nValue, 0);               // no slot for the fifth
    EXPECT_EQ(ActorThread(5, 0).m_byState, THREAD_RUNNING);  // it went on
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(GetMotionSlot(&ActorThread(n, 0))->m_nCount, n);
        // 1 point: no length, ends at once on the first update.
        EXPECT_EQ(ActorThread(n, 0).m_byState, TA_MOTION);
    }
    for (int i = 0; i < 200; ++i)
        g_Script.UpdateTimedActions(1);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ActorThread(n, 0).m_byState, THREAD_RUNNING);
        EXPECT_EQ(ActorThread(n, 0).m_nValue, 0);
        // Ends on the last point added (the start for one point).
        EXPECT_NEAR(Chr(n).m_vPos[0], n == 1 ? 1.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(Chr(n).m_vPos[2], static_cast<float>(n - 1), 1e-4f);
        if (n > 1)
            EXPECT_NEAR(Chr(n).m_fDir, Chr(n).m_vAngle[0], 1e-4f);
    }
    EXPECT_EQ(AllocMotionSlot(), 0);  // all four free again
}

TEST_F(TimedActionTest, MotionWithoutASlotGoesOnAtOnce)
{
    Place(1, 0, 0);
    ScriptAsm a = Then("chr_motion", {2, kSelf, 1000, 0});
    SScriptThread& t = Run(a);
    Frame();
    EXPECT_EQ(Work(0), 1);
    EXPECT_EQ(t.m_byState, THREAD_RUNNING);
}

// ---------------------------------------------------------------- sprites and colours

TEST_F(TimedActionTest, SwayMovesTheSpriteAndRestoresItsOffset)
{
    SFieldChr& c = Place(1, 0, 0);
    c.m_vOffset[0] = 0.25f;
    c.m_vOffset[1] = 0.5f;
    g_FrameTimer.m_dwGameTime = 90;  // sin(90 x 1) = 1
    ScriptAsm a = Then("chr_sway", {kSelf, 2000, 3000, 100, 1000});
    Run(a);
    Frame();
    EXPECT_NEAR(c.m_vOffset[1], 3.0f, 1e-4f);
    EXPECT_EQ(FramesUntilNext(), 4);
    EXPECT_FLOAT_EQ(c.m_vOffset[0], 0.25f);
    EXPECT_FLOAT_EQ(c.m_vOffset[1], 0.5f);
    EXPECT_FLOAT_EQ(c.m_vOffset[2], 0.0f);
}

TEST_F(TimedActionTest, ColourFadesTruncateEachChannel)
{
    SFieldChr& c = Place(1, 0, 0);
    c.m_dwColor = 0xFF000000;
    c.m_dwColor2 = 0x00FF00FF;
    ScriptAsm a = Then("chr_color", {kSelf, 255, 100, 10, 0, 100});
    Load(0, a);
    ScriptAsm b;
    b.Function(0).Cmd("chr_color2", {kSelf, 0, 0, 255, 100}).Cmd("halt");
    Load(1, b);
    Start(ActorThread(1, 0), 0, 0, 1);
    Start(ActorThread(1, 1), 1, 0, 1);
    // 33, 66 and 99 ms of 100, then the end: every channel truncated.
    const DWORD first[] = {0xAA542103, 0x56A84206, 0x02FC6309, 0x00FF640A};
    const DWORD second[] = {0xFFAA00FF, 0xFF5600FF, 0xFF0200FF, 0xFF0000FF};
    for (int i = 0; i < 4; ++i) {
        Frame();
        EXPECT_EQ(c.m_dwColor, first[i]) << std::hex << c.m_dwColor;
        EXPECT_EQ(c.m_dwColor2, second[i]) << std::hex << c.m_dwColor2;
    }
    EXPECT_EQ(ActorThread(1, 1).m_byState, THREAD_RUNNING);
}

TEST_F(TimedActionTest, ZeroTimeVariantsGoOnInTheSameFrame)
{
    const struct {
        const char* pszCmd;
        std::vector<int64_t> args;
    } cases[] = {
        {"chr_color", {kSelf, 1, 2, 3, 4, 0}},
        {"chr_color2", {kSelf, 1, 2, 3, 0}},
        {"chr_rotate", {kSelf, 10000, 20000, 30000, 0}},
        {"camera_move", {1000, 2000, 3000, 0}},
        {"camera_look_at", {1000, 2000, 3000, 0}},
        {"camera_move_to_actor", {kSelf, 0}},
        {"camera_distance", {5000, 0}},
        {"camera_rotate", {90000, 0}},
        {"camera_fov", {500, 0}},
        {"camera_roll", {10000, 0}},
        {"effect_color", {0, 8, 1, 2, 3, 4, 100}},
        {"camera_follow_actor", {kSelf}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCmd);
        ResetScriptEngine();
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        Place(1, 4, 5);
        std::vector<testkit::ScriptArg> args(c.args.begin(), c.args.end());
        ScriptAsm a;
        a.Function(0).Op(ScriptAsm::Opcode(c.pszCmd), args).Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)}).Cmd(
            "halt");
        SScriptThread& t = Run(a);
        g_Script.Update();
        EXPECT_EQ(Work(0), 1);
        EXPECT_EQ(t.m_byState, THREAD_RUNNING);
    }
    // The values were applied at once.
    ResetScriptEngine();
    SetFieldGameRecord(&g_GameState);
    Place(1, 4, 5);
    ScriptAsm a;
    a.Function(0)
        .Cmd("chr_color", {kSelf, 1, 2, 3, 4, 0})
        .Cmd("chr_color2", {kSelf, 5, 6, 7, 0})
        .Cmd("chr_rotate", {kSelf, -1000, -1000, -1000, 0})
        .Cmd("camera_distance", {5000, 0})
        .Cmd("halt");
    Run(a);
    g_Script.Update();
    EXPECT_EQ(Chr(1).m_dwColor, 0x04010203u);
    EXPECT_EQ(Chr(1).m_dwColor2, 0xFF050607u);
    EXPECT_FLOAT_EQ(Chr(1).m_vAngle[0], 0.0f);
    EXPECT_FLOAT_EQ(Chr(1).m_vAngle[1], 20.0f);
    EXPECT_FLOAT_EQ(g_Camera.m_pParam->m_fDistance, 5.0f);
}

// ---------------------------------------------------------------- camera

TEST_F(TimedActionTest, CameraRotateTakesTheShorterWayInBothEyeModes)
{
    // Orbit mode: 350 to 10 goes up through 0 and eases in and out.
    g_Camera.SetYaw(350);
    ScriptAsm a = Then("camera_rotate", {10000, 330});
    Run(a);
    std::vector<float> yaws;
    for (int i = 0; i < 10 && Work(0) != 1; ++i) {
        Frame();
        yaws.push_back(WrapDegrees(g_Camera.GetYaw() + 180.0f) - 180.0f);
    }
    ASSERT_GE(yaws.size(), 10u);
    EXPECT_NEAR(yaws[4], 0.0f, 0.5f);  // half way, eased
    EXPECT_LT(yaws[0] - (-10.0f), yaws[4] - yaws[3]);  // slow start
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 10.0f);

    // Fixed-eye mode: the target turns round the eye by the angle.
    ResetScriptEngine();
    SetFieldGameRecord(&g_GameState);
    InstallTimedActions();
    g_Camera.SetYaw(0);
    g_Camera.SetEyeMode(0);
    ASSERT_EQ(g_Camera.m_byEyeMode, 1);
    g_Camera.SetEye(0, 0, 0);
    g_Camera.SetTarget(0, 0, 10);
    ScriptAsm b = Then("camera_rotate", {90000, 99});
    Run(b);
    EXPECT_EQ(FramesUntilNext(), 4);
    D3DXVECTOR3 v;
    g_Camera.GetTarget(&v);
    D3DXVECTOR3 expect(0, 0, 10);
    RotateXZ(&expect, 90.0f);
    EXPECT_NEAR(v.x, expect.x, 1e-3f);
    EXPECT_NEAR(v.z, expect.z, 1e-3f);
    EXPECT_NEAR(std::hypot(v.x, v.z), 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(g_Camera.GetYaw(), 90.0f);
}

TEST_F(TimedActionTest, CameraMovesEaseAndEndExactly)
{
    g_Camera.SetTarget(0, 0, 0);
    ScriptAsm a;
    a.Function(0)
        .Cmd("camera_look_at", {4000, 0, 0, 330})
        .Cmd("camera_distance", {8000, 330})
        .Cmd("set_work", {int64_t{0}, ScriptExpr().Push(1)})
        .Cmd("halt");
    g_Camera.SetDistance(4);
    Run(a);
    D3DXVECTOR3 v;
    for (int i = 0; i < 5; ++i)
        Frame();
    g_Camera.GetTarget(&v);
    EXPECT_NEAR(v.x, 2.0f, 1e-3f);  // half way, eased symmetrically
    EXPECT_EQ(FramesUntilNext(), 16);
    g_Camera.GetTarget(&v);
    EXPECT_FLOAT_EQ(v.x, 4.0f);
    EXPECT_FLOAT_EQ(g_Camera.m_pParam->m_fDistance, 8.0f);
}

TEST_F(TimedActionTest, AnimationRangeRunsItsFramesAtTheRate)
{
    SFieldChr& c = Place(1, 0, 0);
    // Frames 2..4 (times 20..49) at rate 1: 29 / 60 s = 483 ms.
    ScriptAsm a = Then("chr_anime", {kSelf, 2, 4, 1000});
    SScriptThread& t = Run(a);
    Frame();
    EXPECT_EQ(t.m_dwDuration, 483u);
    EXPECT_EQ(c.m_fAnimTime, 21.0f);  // 20 + 29 x 33 / 483 = 21.98, truncated
    EXPECT_EQ(c.m_wFrame, 2);
    EXPECT_EQ(FramesUntilNext(), 15);
    EXPECT_EQ(c.m_fAnimTime, 49.0f);
    EXPECT_EQ(c.m_wFrame, 4);
}

} // namespace
