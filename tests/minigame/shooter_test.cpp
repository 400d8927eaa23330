// The shooter's logic on a table built by the test: loading the types,
// running spawn lists, the gun, the hit tests on a hand-made particle
// layer, the craft's damage, the script's events, the ships' paths, turns,
// falls and the boss's programs, and the view's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle_script/game_over.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "field/effect_data.h"
#include "field/effect_work.h"
#include "minigame/action/shooter.h"
#include "script/script.h"
#include "script/script_fixture.h"
#include "testkit/shooter_table_writer.h"
#include "ui/menu.h"

namespace {

using testkit::ShooterPath;
using testkit::ShooterSpawnRow;
using testkit::ShooterType;

// These values index the vector that Types() returns, so the constants and the order of that list
// must change together.
constexpr int kPlain = 0;     // cruises path 0
constexpr int kSturdy = 1;    // never falls
constexpr int kBoss = 2;      // route 7, indestructible
constexpr int kSlow = 3;      // path with a speed of 0

// Builds the type records in raw table units. DataLoad divides speed and radius by 1000, so 10
// becomes 0.01 and 1000 becomes 1.0. The sturdy and slow types start as copies of the plain one,
// so a change to its hit points, radius or damage reaches the tests that use them too.
std::vector<ShooterType> Types()
{
    ShooterType plain;
    plain.route = 1;
    plain.hp = 10;
    plain.speed = 10;  // 0.01 per ms
    plain.radius = 1000;
    plain.damage = 30;
    plain.effects = {"shot", "boom"};
    // Points are offsets from the spawn position, and the first is not zero, so a ship jumps to
    // its path's start. The two legs measure sqrt(117) and sqrt(113), together about 21.45 units,
    // or about 2145 ms at 0.01 per ms.
    plain.paths = {ShooterPath{{{4, 1, 0}, {0, 2, -10}, {-3, 0, -20}}}};
    ShooterType sturdy = plain;
    sturdy.flags = SHIP_TYPE_NO_FALL;
    ShooterType boss;
    boss.route = SHIP_ROUTE_BOSS;
    boss.flags = SHIP_TYPE_NO_FALL | SHIP_TYPE_INDESTRUCTIBLE;
    boss.hp = 100;
    boss.speed = 20;
    boss.radius = 3000;
    ShooterType slow = plain;
    slow.paths = {ShooterPath{{{0, 0, 0}, {0, 0, -10}}}};
    return {plain, sturdy, boss, slow};
}

// Each row is delay, kind, type, route, x, y, z. Kind 1 spawns a ship, kind 2 ends the stage and
// kind 0 closes the list. The stray high bits show which part of a field is read: 0x1234FFFB must
// come out as -5, and 0x0302 as route 2.
std::vector<std::vector<ShooterSpawnRow>> Stages()
{
    // Stage 1: a ship at once, another 500 ms later on route 2, the end
    // 300 ms after that. Coordinates carry junk above their low 16 bits.
    return {{{0, 1, kPlain, 255, static_cast<int32_t>(0x1234FFFB), 2, 60},
             {500, 1, 0x0100 | kSturdy, 0x0302, 7, -1, 50},
             {300, 2, 0, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0, 0}},
            // Stage 2: a type that does not exist, then a ship.
            {{0, 1, 14, 255, 0, 0, 50}, {100, 1, kPlain, 255, 0, 0, 50}, {0, 0, 0, 0, 0, 0, 0}}};
}

class Shooter : public ::testing::Test {
protected:
    // The global pointer is set before the table is loaded, and the stage begins as over, so a
    // test that needs a running stage has to start one or clear the status itself. The fixed seed
    // keeps random choices the same from run to run.
    void SetUp() override
    {
        SeedRandom(1);
        m_Table = testkit::ShooterTable(Types(), Stages());
        m_pGame = std::make_unique<CMiniGame05>();
        g_pMiniGame05 = m_pGame.get();
        UseTable(m_Table);
        g_wMg05Shield = SHOOTER_SHIELD_FULL;
        g_byMg05Difficulty = 0;
        g_dwKeyHold = 0;
        m_pGame->m_byStageStatus = SHOOTER_STAGE_OVER;
        ResetEffectWorks();
    }
    // Ships are released while the global game pointer is still set and the effect works they may
    // refer to have not been reset. The works are then cleared because their particles can point
    // at m_Part, which dies with the fixture.
    void TearDown() override
    {
        m_pGame->ReleaseAllShips();
        GameOver::ResetAll();
        ResetEffectWorks();
        g_pMiniGame05 = nullptr;
        g_dwKeyHold = 0;
    }
    // The game keeps a bare pointer into the vector, not a copy, so the caller's vector has to
    // outlive later reads such as LoadPath. Passing a temporary would leave that pointer dangling.
    void UseTable(const std::vector<uint8_t>& t)
    {
        m_pGame->m_pTable = t.data();
        m_pGame->m_dwTableSize = static_cast<DWORD>(t.size());
        m_pGame->DataLoad();
    }
    // A live effect work with one colliding particle at a point.
    CBattleEffect* FakeShot(int nWork, const D3DXVECTOR3& at, float fRadius)
    {
        // All fake shots share this one part, so the radius given in the latest call applies to
        // the earlier shots as well. Tests therefore use one radius for all the shots they have in
        // play.
        m_Part.m_dwFlags = EFP_PARTY_DAMAGE;
        m_Part.m_fRadius = fRadius;
        CBattleEffect& w = g_EffectWork[nWork];
        w.m_wFlags = EWF_LIVE;
        SParticleWork& p = w.m_Particle[0];
        p.m_byFlags = PWF_ACTIVE;
        p.m_pPart = &m_Part;
        p.m_vScale = D3DXVECTOR3(1, 1, 1);
        // The hit position is carried by the particle's world matrix, so a test moves a shot by
        // building it again at another point.
        D3DXMatrixTranslation(&p.m_matWorld, at.x, at.y, at.z);
        return &w;
    }
    // Finds the new ship by comparing which slots were active before and after the call. If no
    // slot changed, the test is marked as failed but goes on with slot 0, so that the reference
    // stays valid.
    CEnemyShip& Spawn(int nType, BYTE byRoute, const D3DXVECTOR3& at)
    {
        bool bWas[SHOOTER_SHIPS];
        for (int i = 0; i < SHOOTER_SHIPS; ++i)
            bWas[i] = m_pGame->m_Ship[i].IsActive();
        m_pGame->GenerateEnemy(nType, byRoute, at, D3DXVECTOR3(0, 0, -1));
        for (int i = 0; i < SHOOTER_SHIPS; ++i)
            if (!bWas[i] && m_pGame->m_Ship[i].IsActive())
                return m_pGame->m_Ship[i];
        ADD_FAILURE() << "no ship";
        return m_pGame->m_Ship[0];
    }
    // Advances ships and play time in steps of dt, rounding the span up to whole steps: Run(25)
    // takes three steps of 10. Spawn lists, hit tests and recharging do not run here, so a test
    // calls those itself.
    void Run(float fMs, float dt = 10)
    {
        for (float t = 0; t < fMs; t += dt) {
            m_pGame->UpdateShips(dt);
            m_pGame->m_fPlayTime += dt;
        }
    }

    // Declared before m_pGame, so it is destroyed after it and the game's table pointer stays
    // valid while the game is torn down.
    std::vector<uint8_t> m_Table;
    std::unique_ptr<CMiniGame05> m_pGame;
    SEffectPart m_Part;
};

TEST_F(Shooter, DataLoadScalesCopiesAndBoundsTheTypes)
{
    const SEnemyShipType& t = m_pGame->m_Type[kPlain];
    EXPECT_FLOAT_EQ(t.m_fSpeed, 0.01f);
    EXPECT_FLOAT_EQ(t.m_fRadius, 1.0f);
    EXPECT_EQ(t.m_wHP, 10);
    EXPECT_EQ(t.m_byRoute, 1);
    EXPECT_STREQ(t.m_szEffect[SE_SHOT], "shot");
    EXPECT_STREQ(t.m_szEffect[SE_EXPLOSION], "boom");
    EXPECT_STREQ(t.m_szEffect[SE_SMOKE], "");
    EXPECT_EQ(t.m_byChipSlot, 255);

    // A name longer than its field is cut to 31 characters, and the names
    // after it still come from their own place.
    std::vector<ShooterType> types = Types();
    types[0].effects = {std::string(40, 'a'), "next"};
    const std::vector<uint8_t> longName = testkit::ShooterTable(types, Stages());
    UseTable(longName);
    EXPECT_EQ(std::string(m_pGame->m_Type[0].m_szEffect[0]), std::string(31, 'a'));
    EXPECT_STREQ(m_pGame->m_Type[0].m_szEffect[1], "next");

    // A table cut inside the type records: the types past its end are empty.
    std::vector<uint8_t> cut(m_Table.begin(), m_Table.begin() + 4 + 28 + 4 + 80);
    UseTable(cut);
    EXPECT_EQ(m_pGame->m_Type[0].m_wHP, 10);
    EXPECT_EQ(m_pGame->m_Type[13].m_wHP, 0);
    EXPECT_EQ(m_pGame->m_Type[13].m_fSpeed, 0.0f);
}

TEST_F(Shooter, SpawnListsKeepTheirDelaysAndEnds)
{
    ASSERT_TRUE(m_pGame->StartStage(1));
    // The first row has a delay of 0, so any tick releases it. The rest of these 10 ms is not
    // credited to the next row.
    m_pGame->UpdateSpawns(10);
    const CEnemyShip& first = m_pGame->m_Ship[0];
    ASSERT_TRUE(first.IsActive());
    EXPECT_EQ(first.m_pType, &m_pGame->m_Type[kPlain]);
    EXPECT_EQ(first.m_byRoute, 1) << "route 255 is the type's own";
    EXPECT_EQ(first.m_vSpawn, D3DXVECTOR3(-5, 2, 60)) << "the low 16 bits, signed";
    EXPECT_EQ(first.m_vForward, D3DXVECTOR3(0, 0, -1));

    // 499 ms is one short of the second row's delay of 500. Had the first tick's 10 ms been
    // carried over, 509 would have passed and the ship would already be here.
    m_pGame->UpdateSpawns(499);
    EXPECT_FALSE(m_pGame->m_Ship[1].IsActive()) << "the delay counts from the previous entry";
    m_pGame->UpdateSpawns(1);
    ASSERT_TRUE(m_pGame->m_Ship[1].IsActive());
    EXPECT_EQ(m_pGame->m_Ship[1].m_pType, &m_pGame->m_Type[kSturdy]) << "the type's low byte";
    EXPECT_EQ(m_pGame->m_Ship[1].m_byRoute, 2) << "the route's low byte";
    EXPECT_TRUE(m_pGame->IsStageRunning());
    // One call handles two rows: the 300 ms delay releases the stage end, and the closing row with
    // delay 0 follows at once and resets the cursor.
    m_pGame->UpdateSpawns(300);
    EXPECT_FALSE(m_pGame->IsStageRunning()) << "kind 2 ends the stage";
    EXPECT_EQ(m_pGame->m_dwSpawnCursor, 0u) << "kind 0 ends the list";

    // Stage 2 begins with a type past the fourteen: nothing spawns for it.
    for (CEnemyShip& s : m_pGame->m_Ship)
        s.Free();
    // The slots were freed just before, so slot 0 becoming active again can only come from this
    // stage's second row. The refused first row must still move the cursor on, or the list would
    // stall there.
    ASSERT_TRUE(m_pGame->StartStage(2));
    m_pGame->UpdateSpawns(10);
    for (const CEnemyShip& s : m_pGame->m_Ship)
        EXPECT_FALSE(s.IsActive());
    m_pGame->UpdateSpawns(100);
    EXPECT_TRUE(m_pGame->m_Ship[0].IsActive());
}

TEST_F(Shooter, StagesOutsideTheIndexAreRefused)
{
    // Stages count from 1 and the table holds two, so 0 and 3 are the nearest numbers outside the
    // index.
    for (int n : {0, 3, 255}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(m_pGame->StartStage(n));
        EXPECT_EQ(m_pGame->m_dwSpawnCursor, 0u);
        m_pGame->UpdateSpawns(1000);
        for (const CEnemyShip& s : m_pGame->m_Ship)
            EXPECT_FALSE(s.IsActive());
    }
}

// A shot costs 1000 energy but needs just 10 to start, so energy can go below zero: 10 - 1000 =
// -990. Each shot also takes one from the counter and sets a cool-down of 100, and a refused shot
// leaves all three values alone.
TEST_F(Shooter, FireNeedsCoolDownEnergyAndAFreeHandle)
{
    struct Case {
        const char* what;
        float fCoolDown, fEnergy;
        int nBusy;
        bool bShot;
        float fEnergyAfter;
    } cases[] = {
        {"ready", 0, 20000, 0, true, 19000},
        {"energy 10 still fires", 0, 10, 0, true, -990},
        {"below 10", 0, 9.5f, 0, false, 9.5f},
        {"cooling down", 1, 20000, 0, false, 20000},
        {"all ten shots in flight", 0, 20000, 10, false, 20000},
        {"nine in flight", 0, 20000, 9, true, 19000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEffectWorks();
        m_pGame->m_byStageStatus = 0;
        m_pGame->m_fCoolDown = c.fCoolDown;
        m_pGame->m_fEnergy = c.fEnergy;
        m_pGame->m_wCounter = SHOOTER_COUNTER_START;
        // A non-null handle counts as a shot in flight. The remaining handles are set to null so
        // that nothing is left over from the previous case.
        for (int i = 0; i < SHOOTER_GUN_SHOTS; ++i)
            m_pGame->m_pShot[i] = i < c.nBusy ? FakeShot(i, D3DXVECTOR3(0, 0, 1000), 0.1f) : nullptr;
        g_dwKeyHold = KEY_SPACE;
        m_pGame->Fire();
        // Fire has to clear this flag itself when it refuses, because the case before may have
        // left it set.
        EXPECT_EQ(m_pGame->m_byFired != 0, c.bShot);
        EXPECT_FLOAT_EQ(m_pGame->m_fEnergy, c.fEnergyAfter);
        EXPECT_EQ(m_pGame->m_wCounter, c.bShot ? SHOOTER_COUNTER_START - 1 : SHOOTER_COUNTER_START);
        if (c.bShot)
            EXPECT_FLOAT_EQ(m_pGame->m_fCoolDown, 100);
    }
    // No stage, no shot.
    ResetEffectWorks();
    // Resetting the works does not empty the gun's handles. They are cleared here, and the
    // cool-down below, so that with the key still held and energy left, the stage status is what
    // stops the shot.
    std::fill(std::begin(m_pGame->m_pShot), std::end(m_pGame->m_pShot), nullptr);
    m_pGame->m_byStageStatus = SHOOTER_STAGE_OVER;
    m_pGame->m_fCoolDown = 0;
    m_pGame->Fire();
    EXPECT_EQ(m_pGame->m_byFired, 0);
}

// Energy returns at 5 per ms right after a shot, so 10 ms give 50. At 5000 ms since the last shot
// the rate is 9 per ms, which gives 50 + 40. From 19990 even the lower rate would overshoot, so
// the result is held at full.
TEST_F(Shooter, RechargeRisesByTimeAndStopsAtFull)
{
    m_pGame->m_fEnergy = -990;
    m_pGame->m_fSinceShot = 0;
    m_pGame->Recharge(10);
    EXPECT_FLOAT_EQ(m_pGame->m_fEnergy, -990 + 50);
    m_pGame->m_fSinceShot = 5000;
    m_pGame->Recharge(10);
    EXPECT_FLOAT_EQ(m_pGame->m_fEnergy, -940 + 50 + 40);
    m_pGame->m_fEnergy = 19990;
    m_pGame->Recharge(10);
    EXPECT_FLOAT_EQ(m_pGame->m_fEnergy, SHOOTER_ENERGY_FULL);
}

TEST_F(Shooter, AShotHurtsTheFirstShipInSlotOrder)
{
    struct Case {
        const char* what;
        BYTE byDifficulty;
        float fOffset;  // from the ships, along x
        int nHp0, nHp1;
    } cases[] = {
        {"a hit on both: the first only", 0, 0.0f, 9, 10},
        {"EASY does 2", 1, 0.0f, 8, 10},
        // Ships 50 away: reach (0.1 + 1) / 2 + 50 x 0.02 = 1.55; EASY 2.05.
        {"just out of reach", 0, 1.6f, 10, 10},
        {"EASY reaches farther", 1, 1.6f, 8, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetEffectWorks();
        // Emptying the slots first puts ship a in a lower slot than ship b. As both stand at the
        // same point, slot order alone decides which one is hit.
        m_pGame->ReleaseAllShips();
        g_byMg05Difficulty = c.byDifficulty;
        m_pGame->m_byStageStatus = 0;
        const D3DXVECTOR3 at(0, 0, 50);
        CEnemyShip& a = Spawn(kPlain, 5, at);
        CEnemyShip& b = Spawn(kPlain, 5, at);
        ASSERT_NE(&a, &b);
        m_pGame->m_pShot[0] = FakeShot(0, at + D3DXVECTOR3(c.fOffset, 0, 0), 0.1f);
        m_pGame->CheckHits();
        EXPECT_EQ(a.m_wHP, c.nHp0);
        EXPECT_EQ(b.m_wHP, c.nHp1);
        EXPECT_EQ(m_pGame->m_pShot[0] == nullptr, c.nHp0 != 10) << "a hit finishes the shot";
    }
}

TEST_F(Shooter, ShipShotsHurtTheCraftOnce)
{
    m_pGame->m_byStageStatus = 0;
    CEnemyShip& s = Spawn(kPlain, 5, D3DXVECTOR3(0, 0, 40));
    // The type's damage of 30 is taken once per hitting shot. With a radius of 1 the limit is 6
    // from the craft, so of these three only the one at 5.5 counts.
    s.m_Shot[0].pEffect = FakeShot(1, D3DXVECTOR3(0, 0, 5.5f), 1.0f);
    s.m_Shot[1].pEffect = FakeShot(2, D3DXVECTOR3(0, 0, 7), 1.0f);
    s.m_Shot[1].byKeep = 1;
    s.m_Shot[2].pEffect = FakeShot(3, D3DXVECTOR3(0, 0, 6.5f), 1.0f);
    m_pGame->CheckHits();
    // Within radius + 5: 5.5 hits, 6.5 does not reach, 7 neither.
    EXPECT_EQ(g_wMg05Shield, SHOOTER_SHIELD_FULL - 30);
    EXPECT_EQ(s.m_Shot[0].pEffect, nullptr) << "the slot is cleared";
    EXPECT_NE(s.m_Shot[2].pEffect, nullptr);

    // A beam with the keep flag stays in its slot after a hit.
    s.m_Shot[1].pEffect = FakeShot(2, D3DXVECTOR3(0, 0, 1), 1.0f);
    m_pGame->CheckHits();
    // 60 in total means one further hit of 30: the beam now at distance 1 counts, and the shot
    // whose slot was cleared earlier does not hurt again.
    EXPECT_EQ(g_wMg05Shield, SHOOTER_SHIELD_FULL - 60);
    EXPECT_NE(s.m_Shot[1].pEffect, nullptr);
}

// The full shield is 400, so 150 leaves 250 and a further 50 leaves 200. A hit of 1000 then stops
// at 0 instead of going below it, and reaching 0 sets the end flags and opens the game over
// screen.
TEST_F(Shooter, DamageFloorsTheShieldAndDestroysTheCraft)
{
    m_pGame->m_byStage = 1;
    m_pGame->DamagePlayer(150, D3DXVECTOR3(0, 0, 10));
    EXPECT_EQ(g_wMg05Shield, 250);
    EXPECT_EQ(m_pGame->m_byFlags, 0);
    // A hit at the craft itself (no direction) must not upset anything.
    m_pGame->DamagePlayer(50, m_pGame->GetPlayerPos());
    EXPECT_EQ(g_wMg05Shield, 200);
    m_pGame->DamagePlayer(1000, D3DXVECTOR3(0, 0, -10));
    EXPECT_EQ(g_wMg05Shield, 0);
    EXPECT_EQ(m_pGame->m_byFlags, MG05_ENDED | MG05_DESTROYED);
    EXPECT_TRUE(GameOver::GetFlags() & GameOver::FLAG_ACTIVE);
}

TEST_F(Shooter, RetryAndGiveUpAfterTheGameOverScreen)
{
    struct Case {
        int nChoice;
        bool bStep;
        BYTE byFlag;
    } cases[] = {{GameOver::CHOICE_RETRY, false, MG05_RETRY}, {GameOver::CHOICE_RETIRE, true, MG05_GAVE_UP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nChoice);
        // The flags are cleared for each pass, so that the flags checked further down come from
        // this pass's hit and choice.
        m_pGame->m_byFlags = 0;
        m_pGame->m_byStage = 2;
        m_pGame->m_byStageStatus = 0;
        g_wMg05Shield = 10;
        Spawn(kPlain, 5, D3DXVECTOR3(0, 0, 40));
        m_pGame->DamagePlayer(10, D3DXVECTOR3(0, 0, 10));
        EXPECT_TRUE(m_pGame->Step()) << "not dark yet";
        // The screen darkens over time. The bound of 400 steps of 10 ms makes a fade that never
        // finishes fail at the assertion below instead of hanging.
        for (int i = 0; i < 400 && !GameOver::IsDark(); ++i)
            GameOver::Update(10);
        ASSERT_TRUE(GameOver::IsDark());
        GameOver::Update(10);
        // Sets the decided menu row directly, without key input: row 0 is retry and row 1 is
        // giving up. The assertion that follows confirms this mapping before Step acts on it.
        GameOver::GetMenu().m_nDecided = c.nChoice == GameOver::CHOICE_RETRY ? 0 : 1;
        ASSERT_EQ(GameOver::GetChoice(), c.nChoice);
        // Step answers false for a retry and true for giving up, and it acts on the choice only
        // once the screen is dark.
        EXPECT_EQ(m_pGame->Step(), c.bStep);
        EXPECT_TRUE(m_pGame->m_byFlags & MG05_GAME_OVER);
        EXPECT_TRUE(m_pGame->m_byFlags & c.byFlag);
        for (const CEnemyShip& s : m_pGame->m_Ship)
            EXPECT_FALSE(s.IsActive()) << "the ships are released";
        if (c.nChoice == GameOver::CHOICE_RETIRE)
            EXPECT_FALSE(m_pGame->IsStageRunning());
        GameOver::ResetAll();
    }
    // The retry starts the same stage afresh.
    m_pGame->m_fEnergy = 5;
    m_pGame->m_wCounter = 12;
    // The second pass left the stage over and the give-up flag set, so a running stage and empty
    // flags must be the work of Restart. It keeps m_byStage, which is how it knows which stage to
    // begin again.
    m_pGame->Restart();
    EXPECT_EQ(g_wMg05Shield, SHOOTER_SHIELD_FULL);
    EXPECT_FLOAT_EQ(m_pGame->m_fEnergy, SHOOTER_ENERGY_FULL);
    EXPECT_EQ(m_pGame->m_wCounter, SHOOTER_COUNTER_START);
    EXPECT_EQ(m_pGame->m_byStage, 2);
    EXPECT_TRUE(m_pGame->IsStageRunning());
    EXPECT_EQ(m_pGame->m_byFlags, 0);
}

// ---- the script's events ----

class ShooterEvent : public Shooter {
protected:
    // The base set-up comes first because the events act on the game it creates.
    void SetUp() override
    {
        Shooter::SetUp();
        scripttest::ResetScriptEngine();
    }
    // Runs the event at the start of a slot holding the bytes.
    bool RunEvent(const std::vector<BYTE>& code, WORD* pwPC)
    {
        std::vector<BYTE> bytes = code;
        EXPECT_TRUE(g_Script.SetSlotImage(1, bytes.data(), static_cast<DWORD>(bytes.size())));
        SScriptThread t{};
        t.m_bySlot = 1;
        t.m_wPC = 0;
        // True lets the thread go on and false stops it for now. The program counter tells how far
        // it read: a waiting event leaves it at the start, so the same event is tried again.
        const bool b = MiniGame05_Event(g_Script, t);
        *pwPC = t.m_wPC;
        return b;
    }
};

// The cases run in order on one game: the wait in the second depends on the stage started by the
// first. The checks after the loop read what the later cases left behind.
TEST_F(ShooterEvent, SubOperationsReadTheirOperands)
{
    struct Case {
        const char* what;
        std::vector<BYTE> code;
        bool bGoOn;
        WORD wPC;
    } cases[] = {
        {"0 starts a stage", {226, 0, 1}, true, 3},
        {"1 waits while it runs", {226, 1}, false, 0},
        {"6 a view return", {226, 6, 0xE8, 0x03}, true, 4},
        {"11 the difficulty", {226, 11, 1}, true, 3},
        {"an unknown one takes one byte", {226, 99, 7, 7}, true, 2},
        {"5 leaves", {226, 5, 0xB2, 0x02, 0x21, 0x00, 3}, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WORD wPC = 0xFFFF;
        EXPECT_EQ(RunEvent(c.code, &wPC), c.bGoOn);
        EXPECT_EQ(wPC, c.wPC);
    }
    EXPECT_EQ(g_byMg05Difficulty, 1);
    EXPECT_EQ(m_pGame->m_byRunState, MG05_LEAVE);
    // Operands are little-endian: the bytes B2 02 21 00 give 0x002102B2. With the entry byte after
    // them, operation 5 takes five operand bytes, so the counter moves from 2 to 7.
    EXPECT_EQ(m_pGame->m_nNextScene, 0x2102B2);
    EXPECT_EQ(m_pGame->m_nNextEntry, 3);

    // The wait ends with the stage.
    WORD wPC;
    m_pGame->m_byStageStatus = SHOOTER_STAGE_OVER;
    EXPECT_TRUE(RunEvent({226, 1}, &wPC));
    EXPECT_EQ(wPC, 2);

    // The result is 1 only after a give-up.
    g_Script.m_nResult = 7;
    EXPECT_TRUE(RunEvent({226, 10}, &wPC));
    EXPECT_EQ(g_Script.m_nResult, 0);
    m_pGame->m_byFlags |= MG05_GAVE_UP;
    EXPECT_TRUE(RunEvent({226, 10}, &wPC));
    EXPECT_EQ(g_Script.m_nResult, 1);

    // Resume clears the end flags and shows the HUD at once or fades it in.
    m_pGame->m_byFlags = MG05_ENDED | MG05_DESTROYED | MG05_GAVE_UP;
    EXPECT_TRUE(RunEvent({226, 4, 1}, &wPC));
    // The give-up flag survives a resume, so operation 10 can still report it afterwards.
    EXPECT_EQ(m_pGame->m_byFlags, MG05_GAVE_UP);
    EXPECT_FLOAT_EQ(m_pGame->m_fHudTimer, 0);
    EXPECT_TRUE(RunEvent({226, 4, 0}, &wPC));
    EXPECT_FLOAT_EQ(m_pGame->m_fHudTimer, 1000);
}

TEST_F(ShooterEvent, WithoutAShooterTheEventWaitsAndOperandsPastTheFileFail)
{
    WORD wPC;
    g_pMiniGame05 = nullptr;
    EXPECT_FALSE(RunEvent({226, 0, 1}, &wPC));
    g_pMiniGame05 = m_pGame.get();
    // Operand cut off by the end of the file: the thread ends, nothing runs.
    EXPECT_FALSE(RunEvent({226, 5, 0xB2, 0x02}, &wPC));
    // False alone would also fit a waiting event, so the run state is checked too: an operation
    // with half its operands must have no effect.
    EXPECT_NE(m_pGame->m_byRunState, MG05_LEAVE);
}

// ---- ships ----

TEST(ShooterAngles, TurnsTakeTheShortestWay)
{
    // A difference beyond half a turn is taken the other way round: 270 - 0 becomes -90, 10 - 350
    // = -340 becomes 20, and 170 + 170 = 340 becomes -20.
    struct Case {
        float a, b, d;
    } cases[] = {{0, 90, 90}, {0, 270, -90}, {350, 10, 20}, {10, 350, -20}, {-170, 170, -20}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ShooterAngleDelta(c.a, c.b), c.d) << c.a << " -> " << c.b;
}

// A ship spawned at negative x flies the path with its x offsets negated: the last offset of -3
// takes it from -10 to -7. At x = 0 the offsets are used as stored, and z is not mirrored.
TEST_F(Shooter, PathsMirrorBySpawnSideExceptAtZero)
{
    struct Case {
        const char* what;
        D3DXVECTOR3 spawn;
        D3DXVECTOR3 end;  // the path's last point
    } cases[] = {
        {"left and low", {-10, -2, 60}, {-10 + 3, -2 + 0, 60 - 20}},
        {"right and high", {10, 2, 60}, {10 - 3, 2 + 0, 60 - 20}},
        {"x = 0 keeps the signs", {0, 0, 60}, {0 - 3, 0, 60 - 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_pGame->ReleaseAllShips();
        CEnemyShip& s = Spawn(kPlain, 5, c.spawn);
        // A speed of -1 selects the type's own speed. The duration below is the summed length of
        // the straight legs divided by that speed, about 2145 ms, and mirroring does not change
        // it.
        ASSERT_TRUE(s.LoadPath(0, nullptr, -1, 16));
        EXPECT_FLOAT_EQ(s.m_fPathDuration, (std::sqrt(4.0f * 4 + 1 + 100) + std::sqrt(9.0f + 4 + 100)) / 0.01f);
        s.m_fPathRatio = 0;
        s.Move(0);
        const float fSignX = c.spawn.x < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(s.m_vPos.x, c.spawn.x + 4 * fSignX, 1e-4);
        // Just short of 1, which places the ship within the tolerance of the last point without
        // completing the path.
        s.m_fPathRatio = 0.999999f;
        s.Move(0);
        EXPECT_NEAR(s.m_vPos.x, c.end.x, 1e-3);
        EXPECT_NEAR(s.m_vPos.z, c.end.z, 1e-3);
    }
}

TEST_F(Shooter, PathReadsStayInsideTheTableAndAZeroSpeedEndsAtOnce)
{
    // A count that claims 200 points where two are written, at the end of
    // the table: the read stops at the table's end.
    std::vector<ShooterType> types = {Types()[0]};
    types[0].paths = {ShooterPath{{{0, 0, 0}, {0, 0, -10}}, false, 0, 200}};
    std::vector<uint8_t> t = testkit::ShooterTable(types, {});
    UseTable(t);
    CEnemyShip& s = Spawn(0, 5, D3DXVECTOR3(0, 0, 60));
    // A path cut short by the table's end still loads, using the points that could be read.
    EXPECT_TRUE(s.LoadPath(0, nullptr, -1, 16));
    EXPECT_FALSE(s.LoadPath(40000, nullptr, -1, 16)) << "a path number past the table";
    EXPECT_FALSE(s.IsPathDone());

    // A speed of 0 puts the ship at the path's end at once.
    CEnemyShip& z = Spawn(0, 5, D3DXVECTOR3(0, 0, 70));
    // An explicit speed of 0 replaces the type's own. Dividing the length by it would give no
    // usable duration, so the ship goes straight to the last point: 70 - 10 = 60.
    ASSERT_TRUE(z.LoadPath(0, nullptr, 0.0f, 16));
    EXPECT_TRUE(z.IsPathDone());
    EXPECT_FLOAT_EQ(z.m_vPos.x, 0);
    EXPECT_FLOAT_EQ(z.m_vPos.z, 60);
}

TEST_F(Shooter, CruisingShipsVanishAtThePathsEnd)
{
    CEnemyShip& s = Spawn(kPlain, 1, D3DXVECTOR3(0, 0, 60));
    // 100 ms at 0.01 per ms covers about one unit, so the ship is still near its start. The later
    // 6000 ms are well beyond the roughly 2145 ms the path takes.
    Run(100);
    EXPECT_TRUE(s.IsActive());
    EXPECT_GT(s.m_vPos.z, 30);
    Run(6000);
    EXPECT_FALSE(s.IsActive()) << "vanished and freed once its effects ended";
}

TEST_F(Shooter, AShipThatReachesTheEyeExplodesAndHurts)
{
    // Starting depths of 2.9 and 3.1 lie on either side of the range at which a ship has reached
    // the eye. The shield stays at 30 below full afterwards, so the second ship costs nothing.
    CEnemyShip& s = Spawn(kPlain, 5, D3DXVECTOR3(0.5f, 0, 2.9f));
    Run(10);
    EXPECT_EQ(g_wMg05Shield, SHOOTER_SHIELD_FULL - 30);
    EXPECT_FALSE(s.IsActive());
    CEnemyShip& far = Spawn(kPlain, 5, D3DXVECTOR3(0, 0, 3.1f));
    Run(10);
    EXPECT_EQ(g_wMg05Shield, SHOOTER_SHIELD_FULL - 30);
    EXPECT_TRUE(far.IsActive());
}

// Falling starts below half of the hit points, not at half: of 10, 5 left still flies and 4 left
// falls. TakeDamage answers true for the hit that destroys the ship, not for the one that starts a
// fall.
TEST_F(Shooter, HalfDamagedShipsFallUnlessTheyNeverFall)
{
    CEnemyShip& sturdy = Spawn(kSturdy, 5, D3DXVECTOR3(5, 0, 60));
    CEnemyShip& plain = Spawn(kPlain, 5, D3DXVECTOR3(-5, 0, 60));
    EXPECT_FALSE(sturdy.TakeDamage(6, sturdy.m_vPos));
    EXPECT_FALSE(plain.TakeDamage(5, plain.m_vPos)) << "half left: still flying";
    EXPECT_NE(plain.m_byState, SHIP_FALLING);
    EXPECT_FALSE(plain.TakeDamage(1, plain.m_vPos));
    EXPECT_EQ(plain.m_byState, SHIP_FALLING);
    EXPECT_NE(sturdy.m_byState, SHIP_FALLING);
    EXPECT_GE(plain.m_fFallDuration, 2000);
    EXPECT_LE(plain.m_fFallDuration, 4000);
    const float fY = plain.m_vPos.y;
    // The duration is random, so the test steps relative to it. For 2345.5 ms this runs 2330 ms
    // after rounding up to whole steps, still short of the end, and the next 40 ms pass it.
    Run(plain.m_fFallDuration - 20);
    EXPECT_EQ(plain.m_byState, SHIP_FALLING);
    EXPECT_LT(plain.m_vPos.y, fY);
    Run(40);
    // By now the slot may already be freed or still be in a later state, so both outcomes are
    // accepted.
    EXPECT_FALSE(plain.IsActive() && plain.m_byState == SHIP_FALLING) << "the fall ends in an explosion";
    EXPECT_TRUE(sturdy.TakeDamage(100, sturdy.m_vPos));
    EXPECT_EQ(sturdy.m_byState, SHIP_VANISHING);
}

TEST_F(Shooter, TheBossChangesProgramOnlyUpward)
{
    CEnemyShip& b = Spawn(kBoss, 255, D3DXVECTOR3(0, 0, 60));
    ASSERT_EQ(b.m_byRoute, SHIP_ROUTE_BOSS);
    Run(20);
    EXPECT_EQ(b.m_byProgram, 0);
    EXPECT_EQ(b.m_byState, 1);
    b.m_wHP = 69;
    // A counter that is not 0 shows that changing program restarts its steps instead of continuing
    // from the old position.
    b.m_byCounter = 5;
    Run(10);
    EXPECT_EQ(b.m_byProgram, 1);
    EXPECT_EQ(b.m_byState, 33) << "program 1 from its first step";
    b.m_wHP = 100;
    Run(10);
    EXPECT_EQ(b.m_byProgram, 1) << "never back";
    b.m_wHP = 39;
    Run(10);
    EXPECT_EQ(b.m_byProgram, 2);
    EXPECT_FALSE(b.TakeDamage(200, b.m_vPos)) << "indestructible";
    // The blow itself only drains the hit points. The next update notices this and moves the boss
    // into its death state.
    Run(10);
    EXPECT_EQ(b.m_byState, 250);
    EXPECT_TRUE(m_pGame->IsPlayEnded());
    // The fixture leaves the stage over, so it is set running here. Otherwise the check after the
    // wait would pass without the boss ending anything.
    m_pGame->m_byStageStatus = 0;
    Run(3100);
    EXPECT_FALSE(m_pGame->IsStageRunning()) << "3 s after its death the stage is over";
}

TEST_F(Shooter, TheLaserIsSkippedFarAwayAndAbortedIntoTheEscape)
{
    // Program 2, counter 3 is the laser.
    CEnemyShip& b = Spawn(kBoss, 255, D3DXVECTOR3(0, 0, 100));
    b.m_wHP = 30;
    Run(10);
    ASSERT_EQ(b.m_byProgram, 2);
    // Setting the counter together with state 0 makes the next update choose that step of the
    // program afresh. The same pair is used again below to retry the laser from closer in.
    b.m_byCounter = 3;
    b.m_byState = 0;
    Run(10);
    EXPECT_NE(b.m_byState, 70) << "100 away: skipped";
    EXPECT_EQ(b.m_byCounter, 4);

    b.m_vPos = D3DXVECTOR3(0, 0, 60);
    b.m_byCounter = 3;
    b.m_byState = 0;
    Run(10);
    ASSERT_EQ(b.m_byState, 70);
    EXPECT_EQ(b.m_bySubStep, 1);
    // The loss is measured from the hit points the boss had when the laser began, here 30. Up to
    // 25 lost is tolerated, and one more aborts it.
    b.m_wHP = 5;  // 25 lost: the laser goes on
    Run(10);
    EXPECT_EQ(b.m_byState, 70);
    b.m_wHP = 4;  // 26 lost
    Run(10);
    EXPECT_EQ(b.m_byState, 220);
    // The counter stays on the laser's step during the escape and moves on only when the escape
    // ends, so the laser is not started over.
    EXPECT_EQ(b.m_byCounter, 3);
    Run(5000);
    EXPECT_NE(b.m_byState, 220) << "the escape ends";
    EXPECT_GE(b.m_byCounter, 4) << "and the program resumes after the laser";
}

// ---- the view ----

TEST(ShooterView, SensitivityFactors)
{
    // Negative settings divide 0.001 by their size, so -2 gives 0.0005, and positive ones multiply
    // it, so 10 gives 0.01. Zero needs its own answer, the same as for 1, since neither rule works
    // for it.
    struct Case {
        int s;
        float f;
    } cases[] = {{-10, 0.0001f}, {-2, 0.0005f}, {0, 0.001f}, {1, 0.001f}, {10, 0.01f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Mg05SensitivityFactor(c.s), c.f) << c.s;
}

// Angles run clockwise from up. Opposite keys cancel before the angle is formed, so up, down and
// left together leave left at 270. Up with left must give 315, not 135, the plain mean of 0 and
// 270.
TEST(ShooterView, KeyDirectionsAndCancellingPairs)
{
    struct Case {
        DWORD bits;
        bool bTurns;
        float deg;
    } cases[] = {{KEY_UP, true, 0},       {KEY_DOWN, true, 180},           {KEY_UP | KEY_DOWN, false, 0},
                 {KEY_RIGHT, true, 90},   {KEY_LEFT | KEY_RIGHT, false, 0}, {KEY_UP | KEY_DOWN | KEY_LEFT, true, 270},
                 {KEY_UP | KEY_LEFT, true, 315}, {KEY_DIRECTIONS, false, 0}, {KEY_DOWN | KEY_RIGHT, true, 135}};
    for (const Case& c : cases) {
        float a = -1;
        EXPECT_EQ(Mg05KeyAngle(c.bits, &a), c.bTurns) << c.bits;
        if (c.bTurns)
            EXPECT_FLOAT_EQ(a, c.deg) << c.bits;
        // A cancelling combination turns nothing and leaves the mouse unread.
        SMg05ViewInput in;
        in.dwHeld = c.bits;
        // The mouse is placed off centre on purpose, so that reading it by mistake would show up
        // as a turn.
        in.nMouseX = 600;
        float ry, rp;
        bool bMouse;
        Mg05ViewRates(in, &ry, &rp, &bMouse);
        EXPECT_FALSE(bMouse);
        if (!c.bTurns) {
            EXPECT_EQ(ry, 0);
            EXPECT_EQ(rp, 0);
        }
    }
}

TEST(ShooterView, OnlyPadAndKeysFollowTheInversion)
{
    for (bool bInvert : {false, true}) {
        SCOPED_TRACE(bInvert);
        float ry, rp;
        bool bMouse;
        SMg05ViewInput mouse;
        mouse.bInvert = bInvert;
        mouse.nMouseX = 330;
        mouse.nMouseY = 250;
        Mg05ViewRates(mouse, &ry, &rp, &bMouse);
        EXPECT_TRUE(bMouse);
        EXPECT_FLOAT_EQ(ry, 200);
        EXPECT_FLOAT_EQ(rp, 200) << "the mouse never inverts";

        // The copy keeps the mouse position, so these checks also show that held keys, and below
        // them the pad, take precedence over the mouse.
        SMg05ViewInput keys = mouse;
        keys.dwHeld = KEY_UP;
        Mg05ViewRates(keys, &ry, &rp, &bMouse);
        EXPECT_NEAR(ry, 0, 1e-4);
        EXPECT_FLOAT_EQ(rp, bInvert ? 100 : -100);

        SMg05ViewInput pad = mouse;
        pad.bPad = true;
        pad.nDeadZone = 100;
        pad.nPadX = -600;
        pad.nPadY = 300;
        Mg05ViewRates(pad, &ry, &rp, &bMouse);
        // The rates match the travel beyond the dead zone divided by 10: (600 - 100) / 10 = 50 and
        // (300 - 100) / 10 = 20. Inversion flips the pitch alone, so the yaw is the same in both
        // passes.
        EXPECT_FLOAT_EQ(ry, -50);
        EXPECT_FLOAT_EQ(rp, bInvert ? -20 : 20);
        // A pad inside its dead zone gives way to the mouse.
        pad.nPadX = 50;
        pad.nPadY = -99;
        Mg05ViewRates(pad, &ry, &rp, &bMouse);
        EXPECT_TRUE(bMouse);
    }
}

TEST_F(Shooter, TheViewStopsAtItsLimitsAndReturnsToTheCentre)
{
    SMg05ViewInput in;
    g_dwKeyHold = KEY_RIGHT | KEY_DOWN;
    // 20 seconds of held keys is far more than the view needs to reach its limits. Those limits
    // are uneven in pitch: 50 down but 25 up.
    for (int i = 0; i < 200; ++i)
        m_pGame->ControlView(100);
    EXPECT_FLOAT_EQ(m_pGame->m_fYaw, 45);
    EXPECT_FLOAT_EQ(m_pGame->m_fPitch, 50) << "down looks down: a larger pitch";
    g_dwKeyHold = KEY_LEFT | KEY_UP;
    for (int i = 0; i < 200; ++i)
        m_pGame->ControlView(100);
    EXPECT_FLOAT_EQ(m_pGame->m_fYaw, -45);
    EXPECT_FLOAT_EQ(m_pGame->m_fPitch, -25);
    g_dwKeyHold = 0;

    m_pGame->m_byFlags |= MG05_ENDED;
    m_pGame->StartViewReturn(2000);
    // The return is linear from where it began: halfway through 2000 ms, -45 is -22.5 and -25 is
    // -12.5.
    m_pGame->ControlView(1000);
    EXPECT_FLOAT_EQ(m_pGame->m_fYaw, -22.5f);
    EXPECT_FLOAT_EQ(m_pGame->m_fPitch, -12.5f);
    // This makes 2500 ms out of 2000. Without a stop at the end, the yaw would swing past the
    // centre to 11.25.
    m_pGame->ControlView(1500);
    EXPECT_FLOAT_EQ(m_pGame->m_fYaw, 0);
    m_pGame->m_fYaw = 10;
    m_pGame->StartViewReturn(0);
    // Zero elapsed over zero duration has no ratio, so this case must finish without dividing.
    m_pGame->ControlView(0);
    EXPECT_FLOAT_EQ(m_pGame->m_fYaw, 0) << "0 ms ends at once";
}

TEST(ShooterView, SliderMapping)
{
    // The track starts 124 to the right of the given x and is 96 long for 20 steps, with fractions
    // dropped: 95 x 20 / 96 = 19.79 gives 19 - 10 = 9. Positions off either end take the nearest
    // limit.
    struct Case {
        int x, s;
    } cases[] = {{192 + 124 - 20, -10}, {192 + 124, -10}, {192 + 124 + 48, 0}, {192 + 124 + 95, 9}, {192 + 124 + 96, 10},
                 {700, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(Mg05SliderValue(c.x, 192), c.s) << c.x;
}

TEST(ShooterView, HudTextCells)
{
    // The array has exactly as many cells as the function may fill, so the limit of 8 checked at
    // the end also protects this buffer.
    SHudGlyph g[8];
    ASSERT_EQ(Mg05HudGlyphs("A\n0", 10, 20, g), 2) << "codes below 32 are skipped";
    EXPECT_EQ(g[0].x, 10);
    // Cells are 8 wide, 32 to a row, starting at code 32. For 'A' that gives u = 8 and v = 184,
    // and for '0' u = 128 and v = 176.
    EXPECT_EQ(g[0].u, (65 % 32) * 8);
    EXPECT_EQ(g[0].v, ((65 - 32) / 32) * 8 + 176);
    EXPECT_EQ(g[1].x, 10 + 16) << "the skipped code keeps its place";
    EXPECT_EQ(g[1].u, (48 % 32) * 8);
    EXPECT_EQ(g[1].v, 176);
    EXPECT_EQ(Mg05HudGlyphs("0123456789", 0, 0, g), 8) << "at most 8 characters";
}

}  // namespace
