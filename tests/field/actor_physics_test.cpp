// Field characters on a synthetic move octree (floor, a raised step, a
// wall and a gap) with real map-object models: grounding and falls,
// blocking and pushing, sliding, the walk cycle, doors, riding objects and
// attachments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/frame_timer.h"
#include "core/input.h"
#include "field/actor_physics.h"
#include "field/field_record.h"
#include "field/map_object.h"
#include "field_fixture.h"
#include "testkit/model_writer.h"

namespace {

using V = D3DXVECTOR3;

void AddQuad(std::vector<SMapFace>& faces, V a, V b, V c, V d)
{
    faces.push_back(SMapFace{{a, b, c}, 0});
    faces.push_back(SMapFace{{a, c, d}, 0});
}
// Upward floor.
void AddFloor(std::vector<SMapFace>& faces, float x0, float z0, float x1, float z1, float y)
{
    AddQuad(faces, V(x0, y, z0), V(x0, y, z1), V(x1, y, z1), V(x1, y, z0));
}

// A platform floor of a map-object model, in its frame's space.
std::vector<SOctTriangle> PlatformFaces(float h)
{
    SOctTriangle a, b;
    a.Set(V(-2, h, -2), V(-2, h, 2), V(2, h, -2));
    b.Set(V(2, h, 2), V(2, h, -2), V(-2, h, 2));
    return {a, b};
}

std::vector<int> s_Hooks;
void ExitHook(int n) { s_Hooks.push_back(n); }
int s_nTrailPushes = 0;
void TrailPush() { ++s_nTrailPushes; }

class ActorPhysicsTest : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        for (SFieldActor& a : m_pState->m_FieldActor)
            a.m_wFlags = ACTOR_UNUSED;
        ResetActorLinks(false);
        // Floor at 0 with a step of 0.3 beyond x = -6, a gap from x = 6 to
        // 8, and a wall at z = 5 facing -z.
        std::vector<SMapFace> faces;
        AddFloor(faces, -10, -10, -6, 10, 0.3f);
        AddFloor(faces, -6, -10, 6, 10, 0.0f);
        AddFloor(faces, 8, -10, 10, 10, 0.0f);
        AddQuad(faces, V(-6, 0, 5), V(-6, 3, 5), V(6, 3, 5), V(6, 0, 5));
        m_Octree = std::make_unique<COctree>();
        std::vector<BYTE> bytes;
        ASSERT_TRUE(m_Octree->Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
        g_pMoveOctree = m_Octree.get();
        m_fSavedDelta = g_FrameTimer.m_fFrameDelta;
        g_FrameTimer.m_fFrameDelta = 16.0f;
        s_Hooks.clear();
        s_nTrailPushes = 0;
        g_MapObjectHooks.pfnRunExitHook = ExitHook;
        g_ActorPhysicsHooks.pfnPushLeaderTrail = TrailPush;
    }
    void TearDown() override
    {
        g_pMoveOctree = nullptr;
        g_FrameTimer.m_fFrameDelta = m_fSavedDelta;
        g_MapObjectHooks.pfnRunExitHook = nullptr;
        g_ActorPhysicsHooks.pfnPushLeaderTrail = nullptr;
        FieldTest::TearDown();
    }
    SFieldChr& Chr(int i, V p, WORD wChrFlags = 0, WORD wActorFlags = 0)
    {
        SFieldChr& c = m_pState->m_FieldChr[i];
        c.m_vPos[0] = p.x;
        c.m_vPos[1] = p.y;
        c.m_vPos[2] = p.z;
        c.m_fRadius = 0.3f;
        c.m_wKind = wChrFlags;
        c.m_fAnimRate = 1.0f;
        m_pState->m_FieldActor[i].m_wFlags = wActorFlags;
        return c;
    }
    SFieldActor& Actor(int i) { return m_pState->m_FieldActor[i]; }
    static V Pos(const SFieldChr& c) { return V(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]); }
    CObjFile* MakeModel(bool bPlatform)
    {
        CObjFile* p = MakeQuadModel();
        if (bPlatform)
            p->m_Root.children[0]->meshes[0]->hitFaces = PlatformFaces(0);
        return p;
    }
    SMapObject& AddObject(V pos, DWORD dwFlags, bool bPlatform)
    {
        SMapObject& o = g_MapObjects[g_wMapObjectCount++];
        o.vPos = pos;
        o.vScale = V(1, 1, 1);
        o.dwFlags = dwFlags;
        o.byFps = 30;
        o.dwEndFrame = 10;
        o.fAlpha = 1;
        o.pModel = MakeModel(bPlatform);
        GetMapObjectMatrix(g_wMapObjectCount - 1, &o.matWorld);
        return o;
    }

    std::unique_ptr<COctree> m_Octree;
    float m_fSavedDelta = 0;
};

} // namespace

TEST_F(ActorPhysicsTest, SnapsBelow075AndFallsFromThere)
{
    struct Case {
        float x, y;
        bool bFalls;
        float fGround;
    } const kCases[] = {
        {0, 0.74f, false, 0.0f},
        {-8, 0.3f + 0.74f, false, 0.3f}, // on the step
        {0, 0.75f, true, 0.0f},
        {0, 3.0f, true, 0.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.y);
        SFieldChr& chr = Chr(0, V(c.x, c.y, 0), 0, 0);
        EXPECT_FALSE(PutChrOnGround(&chr, false));
        const float fDrop = (16 * 0.0025f) * (16 * 0.0025f) * 9.81f;
        if (!c.bFalls) {
            EXPECT_NEAR(chr.m_vPos[1], c.fGround, 1e-5f);
            EXPECT_FALSE(Actor(0).m_wFlags & ACTOR_FALLING);
            EXPECT_TRUE(chr.m_wKind & CHR_GROUNDED);
            continue;
        }
        EXPECT_NEAR(chr.m_vPos[1], c.y - fDrop, 1e-5f);
        EXPECT_TRUE(Actor(0).m_wFlags & ACTOR_FALLING);
        EXPECT_FALSE(chr.m_wKind & CHR_GROUNDED);
        // After t ms the drop is (t x 0.0025)^2 x 9.81, until the feet are
        // less than 0.75 above the ground.
        PutChrOnGround(&chr, false);
        EXPECT_NEAR(chr.m_vPos[1], c.y < 1.0f ? 0.0f : c.y - 4 * fDrop, 1e-5f);
        // It lands and stays on the floor.
        for (int i = 0; i < 200; ++i)
            PutChrOnGround(&chr, false);
        EXPECT_NEAR(chr.m_vPos[1], 0.0f, 1e-4f);
        EXPECT_FALSE(Actor(0).m_wFlags & ACTOR_FALLING);
        EXPECT_TRUE(chr.m_wKind & CHR_GROUNDED);
    }

    // Over the gap nothing is found: the fall ends where it stands.
    SFieldChr& chr = Chr(0, V(7, 2, 0));
    Actor(0).m_wFlags = ACTOR_FALLING;
    EXPECT_FALSE(PutChrOnGround(&chr, false));
    EXPECT_FLOAT_EQ(chr.m_vPos[1], 2.0f);
    EXPECT_FALSE(Actor(0).m_wFlags & ACTOR_FALLING);
    // High probe: straight to the ground.
    SFieldChr& high = Chr(1, V(-8, -1, 0));
    EXPECT_FALSE(PutChrOnGround(&high, true));
    EXPECT_NEAR(high.m_vPos[1], 0.3f, 1e-5f);
    // Hidden or attached characters, and maps without a move mesh: nothing.
    SFieldChr& hidden = Chr(2, V(0, 3, 0), CHR_HIDDEN);
    EXPECT_FALSE(PutChrOnGround(&hidden, false));
    EXPECT_FLOAT_EQ(hidden.m_vPos[1], 3.0f);
    g_pMoveOctree = nullptr;
    SFieldChr& free = Chr(3, V(0, 3, 0));
    EXPECT_FALSE(PutChrOnGround(&free, false));
    EXPECT_TRUE(CanChrMoveTo(&free, 7, 0, 0));
    EXPECT_FLOAT_EQ(free.m_vPos[1], 3.0f);
}

TEST_F(ActorPhysicsTest, DropToGround)
{
    SFieldChr& c = Chr(0, V(-8, 0.5f, 0));
    DropChrToGround(&c);
    EXPECT_NEAR(c.m_vPos[1], 0.3f, 1e-5f);
    SFieldChr& done = Chr(1, V(-8, 0.5f, 0), CHR_GROUNDED);
    DropChrToGround(&done);
    EXPECT_FLOAT_EQ(done.m_vPos[1], 0.5f);
    m_pState->m_dwFlags = GAME_FLAG_A_BATTLE;
    DropChrToGround(&done);
    EXPECT_FLOAT_EQ(done.m_vPos[1], 0.0f);
}

TEST_F(ActorPhysicsTest, WhereACharacterMayStand)
{
    SFieldChr& c = Chr(0, V(0, 0, 0), CHR_PARTY);
    EXPECT_TRUE(CanChrMoveTo(&c, 1, 0, 1));
    EXPECT_FALSE(CanChrMoveTo(&c, 7, 0, 0));  // the gap
    EXPECT_FALSE(CanChrMoveTo(&c, 0, 0, 6));  // behind the wall
    EXPECT_TRUE(CanChrMoveTo(&c, -6.5f, 0.3f, 0)); // onto the step
    c.m_wKind |= CHR_NO_COLLISION;
    EXPECT_TRUE(CanChrMoveTo(&c, 7, 0, 0));
    c.m_wKind = CHR_PARTY;

    // Party members pass through each other; a solid NPC blocks.
    Chr(1, V(0.3f, 0, 0), CHR_PARTY);
    EXPECT_TRUE(IsChrSpotFree(&c, 0.2f, 0, 0));
    EXPECT_EQ(FindChrNear(&c, 0.2f, 0, 0), nullptr);
    SFieldChr& npc = Chr(2, V(0, 0, 1), 0, ACTOR_SOLID);
    EXPECT_FALSE(IsChrSpotFree(&c, 0, 0, 0.5f));
    EXPECT_EQ(FindChrNear(&c, 0, 0, 0.5f), &npc);
    EXPECT_TRUE(IsChrSpotFree(&c, 0, 0, 0.39f)); // 0.61 away
    // Hidden, non-colliding or unused characters do not count.
    for (auto [wChr, wActor] : {std::pair<WORD, WORD>{CHR_HIDDEN, 0}, {CHR_NO_COLLISION, 0}, {0, ACTOR_UNUSED}}) {
        npc.m_wKind = wChr;
        Actor(2).m_wFlags = wActor;
        EXPECT_TRUE(IsChrSpotFree(&c, 0, 0, 0.5f));
    }
    // A non-solid NPC blocks but cannot be pushed.
    npc.m_wKind = 0;
    Actor(2).m_wFlags = 0;
    EXPECT_FALSE(IsChrSpotFree(&c, 0, 0, 0.5f));
    EXPECT_EQ(FindChrNear(&c, 0, 0, 0.5f), nullptr);
}

TEST_F(ActorPhysicsTest, PushesASolidNpcHalfAStep)
{
    SFieldChr& leader = Chr(0, V(0, 0, 0), CHR_PARTY);
    leader.m_fDir = 0;
    Actor(0).m_fSpeed = 0.0625f; // 0.1 a 16 ms frame
    EXPECT_FLOAT_EQ(GetActorStep(&Actor(0)), 0.1f);
    SFieldChr& npc = Chr(16, V(0, 0, 0.62f), 0, ACTOR_SOLID);
    ASSERT_TRUE(MoveActorForward(&Actor(0)));
    ExpectVec(Pos(npc), V(0, 0, 0.67f), 1e-4f);
    ExpectVec(Pos(leader), V(0, 0, 0.05f), 1e-4f);
}

TEST_F(ActorPhysicsTest, SlidesUpTo72DegreesAlongAWall)
{
    SFieldChr& leader = Chr(0, V(0, 0, 4.3f), CHR_PARTY);
    leader.m_fDir = 0; // straight at the wall
    Actor(0).m_fSpeed = 0.5f; // 0.8 a frame
    ASSERT_TRUE(MoveActorForward(&Actor(0)));
    const float a = -72.0f * 0.017453292f;
    ExpectVec(Pos(leader), V(0.8f * std::sin(a), 0, 4.3f + 0.8f * std::cos(a)));

    // Closer to the wall even 72 degrees touches it: no move.
    Chr(0, V(0, 0, 4.6f), CHR_PARTY);
    EXPECT_FALSE(MoveActorForward(&Actor(0)));
    ExpectVec(Pos(leader), V(0, 0, 4.6f));

    // Without a move mesh the step is taken as it is.
    g_pMoveOctree = nullptr;
    leader.m_fDir = 90;
    ASSERT_TRUE(MoveActorForward(&Actor(0)));
    ExpectVec(Pos(leader), V(0.8f, 0, 4.6f));
}

TEST_F(ActorPhysicsTest, WalkCycleAndWalkAnimations)
{
    struct Anim {
        float fTime, fRate, fDelta, fWant;
        WORD wFrame;
        WORD wFlags;
    } const kAnims[] = {
        {79.0f, 1.0f, 16, 0.6f, 0, 0},
        {75.0f, 1.3f, 10, 76.3f, 7, 0},
        {0.0f, 1.0f, 1000, 20.0f, 2, 0},   // wraps more than once
        {75.0f, 1.3f, 10, 75.0f, 0, CHR_ANIM_HELD},
        {std::nanf(""), 1.0f, 16, 0.0f, 0, 0},   // a broken save
        {1e30f, 1.0f, 16, std::fmod(1e30f, 80.0f), WORD(int(std::fmod(1e30f, 80.0f)) / 10), 0},
    };
    for (const Anim& a : kAnims) {
        SCOPED_TRACE(a.fTime);
        SFieldChr& c = Chr(0, V(0, 0, 0), a.wFlags);
        c.m_fAnimTime = a.fTime;
        c.m_fAnimRate = a.fRate;
        c.m_wFrame = 0;
        g_FrameTimer.m_fFrameDelta = a.fDelta;
        AdvanceChrAnim(&c);
        EXPECT_NEAR(c.m_fAnimTime, a.fWant, 1e-4f);
        EXPECT_EQ(c.m_wFrame, a.wFrame);
        EXPECT_LT(c.m_wFrame, 8);
    }

    struct Walk {
        WORD wFlags;
        float fSpeed;
        SHORT sAnim;
        float fRate;
    } const kWalks[] = {
        {CHR_PARTY, 0.1f, 1, 1.3f},
        {0, 0.1f, 0, 1.3f},
        {CHR_PARTY, 0.02f, 0, 1.2f},
        {0, 0.015f, 0, 1.2f},
        {0, 0.01f, 0, 1.1f},
        {CHR_PARTY | CHR_FIXED_WALK, 0.1f, 9, 9.0f}, // left alone
    };
    for (const Walk& w : kWalks) {
        SCOPED_TRACE(w.fSpeed);
        SFieldChr& c = Chr(0, V(0, 0, 0), w.wFlags);
        c.m_sAnimNo = 9;
        c.m_fAnimRate = 9.0f;
        Actor(0).m_fSpeed = w.fSpeed;
        SetChrWalkAnim(&Actor(0));
        EXPECT_EQ(c.m_sAnimNo, w.sAnim);
        EXPECT_FLOAT_EQ(c.m_fAnimRate, w.fRate);
    }
}

TEST_F(ActorPhysicsTest, DoorOpensLocksInputAndRunsItsHook)
{
    SMapObject& door = AddObject(V(0, 0, 0.5f), MOBJ_DOOR, false);
    SFieldChr& leader = Chr(0, V(0, 0, 0), CHR_PARTY);
    g_dwKeyTrigger = 0x10;
    g_dwKeyHold = 0x20;
    EXPECT_FALSE(IsChrFreeOfObjects(&leader, 0, 0, 0.1f));
    EXPECT_EQ(m_pState->m_dwInputLock, DOOR_INPUT_LOCK_MS);
    EXPECT_EQ(g_dwKeyTrigger, 0u);
    EXPECT_EQ(g_dwKeyHold, 0u);
    EXPECT_TRUE(door.dwFlags & MOBJ_ANIMATING);
    EXPECT_TRUE(door.dwFlags & MOBJ_OPENED);
    ASSERT_FALSE(s_Hooks.empty());
    EXPECT_EQ(s_Hooks[0], 0);
    // Once opened the door is no obstacle.
    EXPECT_TRUE(IsChrFreeOfObjects(&leader, 0, 0, 0.1f));

    // During events, or for others, the door stays shut; the hook runs.
    for (int nWho : {0, 1}) {
        door.dwFlags = MOBJ_DOOR;
        door.fFrame = 0;
        s_Hooks.clear();
        m_pState->m_dwFlags = nWho == 0 ? GAME_FLAG_A_EVENT : 0;
        SFieldChr& c = Chr(nWho, V(0, 0, 0), CHR_PARTY);
        EXPECT_TRUE(IsChrBlockedByObjects(&c, 0, 0, 0.1f));
        EXPECT_FALSE(door.dwFlags & MOBJ_OPENED);
        EXPECT_EQ(s_Hooks.size(), 1u);
    }
    // Far away it is skipped by the sphere pre-check.
    SFieldChr& far = Chr(2, V(0, 0, -9));
    EXPECT_TRUE(IsChrFreeOfObjects(&far, 0, 0, -8.9f));

    // At scene entry a door the leader stands in is marked opened.
    door.dwFlags = MOBJ_DOOR;
    door.vPos = V(0, 0, 0);
    Chr(0, V(0, 0, 0), CHR_PARTY);
    CheckMapObjectContact();
    EXPECT_TRUE(door.dwFlags & MOBJ_OPENED);
    EXPECT_FLOAT_EQ(door.fFrame, 10.0f);
}

TEST_F(ActorPhysicsTest, RidesAMovingObject)
{
    SMapObject& lift = AddObject(V(0, 0.5f, 0), MOBJ_SOLID, true);
    SFieldChr& leader = Chr(0, V(0, 0.5f, 0), CHR_PARTY, ACTOR_OBJECT_CONTACT);
    UpdateMapObjects(0);
    EXPECT_FALSE(PutChrOnGround(&leader, false));
    EXPECT_NEAR(leader.m_vPos[1], 0.5f, 1e-5f);
    ASSERT_EQ(g_ObjectContact[0].wObject, 0);
    ASSERT_NE(g_ObjectContact[0].pFrame, nullptr);

    // Without the contact flag the object is no ground.
    SFieldChr& other = Chr(1, V(0, 0.5f, 0), 0, 0);
    PutChrOnGround(&other, true);
    EXPECT_NEAR(other.m_vPos[1], 0.0f, 1e-5f);

    lift.vPos = V(1.0f, 0.7f, 0);
    UpdateMapObjects(16);
    UpdateFieldActors();
    ExpectVec(Pos(leader), V(1.0f, 0.7f, 0));
    EXPECT_EQ(s_nTrailPushes, 1);
    // Standing still on it: nothing moves, nothing is pushed.
    UpdateMapObjects(16);
    UpdateFieldActors();
    EXPECT_EQ(s_nTrailPushes, 1);

    // An object flagged 0x400000 carries nothing.
    lift.dwFlags |= MOBJ_NO_CONTACT;
    PutChrOnGround(&leader, false);
    EXPECT_EQ(g_ObjectContact[0].wObject, MAP_OBJECT_NONE);
}

TEST_F(ActorPhysicsTest, AttachmentsFollowTheirFrameAndSurviveReloads)
{
    SMapObject& o = AddObject(V(3, 1, 2), 0, false);
    UpdateMapObjects(0);
    SFieldChr& c = Chr(5, V(0, 0, 0));
    AttachChrToObject(5, 0, "root");
    EXPECT_TRUE(Actor(5).m_wFlags & ACTOR_OBJECT_CONTACT);
    EXPECT_TRUE(c.m_wKind & CHR_ATTACHED);
    EXPECT_EQ(g_ObjectContact[5].pFrame, o.pModel->m_Root.children[0].get());
    UpdateFieldActors();
    ExpectVec(Pos(c), V(3, 1, 2));
    // Attached characters are not grounded.
    EXPECT_FALSE(PutChrOnGround(&c, false));
    ExpectVec(Pos(c), V(3, 1, 2));

    // After the models are made again the frame is found by its index.
    FreeMapObjects(true);
    EXPECT_EQ(g_ObjectContact[5].pFrame, nullptr);
    EXPECT_EQ(g_ObjectContact[5].wObject, 0);
    o.pModel = MakeModel(false);
    RelinkChrAttachments();
    EXPECT_EQ(g_ObjectContact[5].pFrame, o.pModel->m_Root.children[0].get());

    // Bad requests change nothing; 255 detaches.
    AttachChrToObject(6, 0, "nosuchframe");
    AttachChrToObject(6, 9, "root");
    AttachChrToObject(200, 0, "root");
    EXPECT_FALSE(Actor(6).m_wFlags & ACTOR_OBJECT_CONTACT);
    AttachChrToObject(5, 255, nullptr);
    EXPECT_FALSE(c.m_wKind & CHR_ATTACHED);
    EXPECT_EQ(g_ObjectContact[5].pFrame, nullptr);
    EXPECT_EQ(g_ObjectContact[5].wObject, MAP_OBJECT_NONE);
}

TEST_F(ActorPhysicsTest, AnglesAndDistances)
{
    SFieldChr& a = Chr(0, V(0, 0, 0));
    SFieldChr& b = Chr(1, V(3, 4, 0));
    EXPECT_FLOAT_EQ(GetChrDistance(&a, &b), 5.0f);
    EXPECT_FLOAT_EQ(GetChrAngleTo(&a, &b), 90.0f);
    b.m_vPos[0] = 0;
    b.m_vPos[2] = -1;
    EXPECT_FLOAT_EQ(GetChrAngleTo(&a, &b), 180.0f);
}
