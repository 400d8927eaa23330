// Particle works, seeded: events, loops, ballistic flight and bounces,
// channels, texture animation, beams and trails keeping particles alive.
#include "field/particle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/game_state_types.h"
#include "effect_test_util.h"

using namespace efftest;

namespace {

// Advances effects in steps of milliseconds and checks the state of their particles against values
// worked out by hand. Many tests use Emitter, where an event of part 0 starts part 1; as part 1 is
// endless, counting its particles counts the firings. Starting an effect already runs its age 0
// step, so some results are there before the first update. The effect data has to stay alive while
// a work uses it, since particles point at their parts in it.
class ParticleTest : public EffectFixture {
protected:
    // Part 0 endless with one event starting part 1 (endless, so that every
    // firing stays countable).
    static testkit::EffectDesc Emitter(const testkit::EffEventDesc& e, float fLife0 = 0)
    {
        // A life of 0 means endless. The event's number is the index of the part it starts and is
        // forced to 1 here, so callers leave it out.
        testkit::EffectDesc d;
        d.parts = {StillPart(fLife0), StillPart(0)};
        d.parts[0].events = {e};
        d.parts[0].events[0].number = 1;
        return d;
    }
    // Counts slots in use, active or not. Sorting makes the result independent of which slot each
    // particle was given.
    static std::vector<int> SpawnIndexes(const CBattleEffect& w, const SEffectPart* pPart)
    {
        std::vector<int> v;
        for (const SParticleWork& p : w.m_Particle)
            if (p.InUse() && p.m_pPart == pPart)
                v.push_back(p.m_bySpawnIndex);
        std::sort(v.begin(), v.end());
        return v;
    }
};

// Updates of 50 bring the age to 50, 100, 150 and 200. Firings fall due at 0, 100 and 200, so the
// counts after each update are 1, 2, 2 and 3.
TEST_F(ParticleTest, TimedEventFiresAtOnceThenEveryInterval)
{
    auto pData = MakeData(Emitter({.limit = 255, .start = 0, .interval = 100, .trigger = EFE_TIMED}));
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    const SEffectPart* p1 = &pData->m_Part[1];
    EXPECT_EQ(CountParticles(*w, p1), 1) << "due at age 0: fired by the start";
    for (int expected : {1, 2, 2, 3}) {
        UpdateEffects(50);
        EXPECT_EQ(CountParticles(*w, p1), expected);
    }
}

// With an interval of 0 the event fires once per step. The start and five updates make six steps,
// so the unlimited case reaches 6 and the others stop at their limit.
TEST_F(ParticleTest, FiringLimits)
{
    FakeBattle battle;
    battle.Install();
    // The limit per target reads this count from the source object, which is why the same limit
    // without a source gives no firing at all.
    battle.objs[0].byTargetCount = 3;
    struct Case {
        const char* pszWhat;
        BYTE byLimit;
        bool bSource;
        int nFirings;
    } const kCases[] = {
        {"limit 2", 2, false, 2},
        {"254: one per target", EFE_LIMIT_TARGETS, true, 3},
        {"254 without a source: never", EFE_LIMIT_TARGETS, false, 0},
        {"255: without end", EFE_LIMIT_NONE, false, 6},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        auto pData = MakeData(Emitter({.limit = c.byLimit, .interval = 0, .trigger = EFE_TIMED}));
        // The second argument is the source.
        CBattleEffect* w = PutEffect(nullptr, c.bSource ? battle.Obj(0) : nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, pData.get(), nullptr, 0, 0, 0);
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < 5; ++i)
            w->Update(10);
        EXPECT_EQ(CountParticles(*w, &pData->m_Part[1]), c.nFirings);
        // Ends the work before this iteration's data is destroyed.
        w->End();
    }
}

// Each firing starts three particles and numbers them from the count of firings before it: 0 1 2,
// then 1 2 3, then 2 3 4. Sorted together these are the nine values expected.
TEST_F(ParticleTest, StartsPerFiringTakeIndexesFromTheFiredCount)
{
    auto pData = MakeData(Emitter({.limit = 3, .starts = 3, .interval = 100, .trigger = EFE_TIMED}));
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    UpdateEffects(100);
    UpdateEffects(100);
    EXPECT_EQ(SpawnIndexes(*w, &pData->m_Part[1]), (std::vector<int>{0, 1, 1, 2, 2, 2, 3, 3, 4}))
        << "the third firing (two before it) uses 2, 3 and 4";
}

// A particle past its life keeps its slot while a limited event has firings left. An event without
// end does not count, as it would hold the slot for ever.
TEST_F(ParticleTest, PendingEventsKeepAnEndedParticle)
{
    struct Case {
        BYTE byLimit;
        bool bKept;
    } const kCases[] = {{EFE_LIMIT_NONE, false}, {5, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.byLimit);
        auto pData = MakeData(Emitter({.limit = c.byLimit, .interval = 1000, .trigger = EFE_TIMED}, 100));
        CBattleEffect* w = PutAt(pData.get());
        ASSERT_NE(w, nullptr);
        // Past the life of 100 but well before the second firing at 1000, so four of the five
        // firings are still to come.
        UpdateEffects(150);
        const SParticleWork& p0 = w->m_Particle[0];
        EXPECT_FALSE(p0.IsActive()) << "its life is over";
        EXPECT_EQ(p0.InUse(), c.bKept);
        w->End();
    }
}

// Covers both triggers that depend on the particle's flight or life instead of a clock.
TEST_F(ParticleTest, EndAndBounceTriggers)
{
    testkit::EffectDesc d = Emitter({.limit = 255, .trigger = EFE_END}, 100);
    auto pEnd = MakeData(d);
    CBattleEffect* w = PutAt(pEnd.get());
    ASSERT_NE(w, nullptr);
    // At 90 the life of 100 still runs; the next update crosses it at 110. The last one shows that
    // a limit of 255 does not make the end fire again.
    UpdateEffects(90);
    EXPECT_EQ(CountParticles(*w, &pEnd->m_Part[1]), 0);
    UpdateEffects(20);
    EXPECT_EQ(CountParticles(*w, &pEnd->m_Part[1]), 1) << "fires once at the end of life";
    UpdateEffects(20);
    EXPECT_EQ(CountParticles(*w, &pEnd->m_Part[1]), 1);
    w->End();

    // Thrown up at 5 units/s against gravity 10: lands after 1 s, bounces at half speed.
    d = Emitter({.limit = 255, .trigger = EFE_BOUNCE});
    // The height is 5t - 5t^2: the apex is 25 / 20 = 1.25 at half a second, and the ground is
    // reached at 1 s.
    d.parts[0].gravity = 10;
    d.parts[0].speedMin = d.parts[0].speedMax = 5;
    d.parts[0].bounce = 0.5f;
    auto pBounce = MakeData(d);
    w = PutAt(pBounce.get());
    ASSERT_NE(w, nullptr);
    const SParticleWork& p = w->m_Particle[0];
    float fPeak = 0;
    // 98 steps stop at 0.98 s, just before landing, so the peak has been seen and no bounce has
    // fired.
    for (int i = 0; i < 98; ++i) {
        UpdateEffects(10);
        fPeak = std::max(fPeak, p.m_vPos.y);
    }
    EXPECT_NEAR(fPeak, 1.25f, 0.01f) << "apex v^2 / 2g";
    EXPECT_EQ(CountParticles(*w, &pBounce->m_Part[1]), 0);
    // The steps reach 0.99, 1.00 and 1.01 s. At 1.01 s the height is first clearly below the
    // start.
    UpdateEffects(10);
    UpdateEffects(10);
    UpdateEffects(10);
    EXPECT_EQ(CountParticles(*w, &pBounce->m_Part[1]), 1) << "one bounce, one firing";
    // 1.01 * 10 * 0.5 = 5.05: the new speed follows from the flight time and gravity, not from the
    // launch speed. The tolerance is tight enough to tell a landing at 1.01 s from one at 1.00 s.
    EXPECT_NEAR(p.m_fSpeed, 1.01f * 10 * 0.5f, 0.01f) << "t x g x b with t of the first arc";
    EXPECT_LT(p.m_fAge, 30.0f) << "the second arc starts over";
}

// A loop restarts the part's life instead of ending it, and a finish request takes effect at the
// next end of the loop.
TEST_F(ParticleTest, LoopingPartEndsOnlyAfterAFinishRequest)
{
    testkit::EffectDesc d;
    d.parts = {StillPart(100)};
    d.parts[0].flags = EFP_LOOP;
    auto pData = MakeData(d);
    CBattleEffect* pOwner = nullptr;
    CBattleEffect* w = PutAt(pData.get(), &pOwner);
    ASSERT_NE(w, nullptr);
    // 1000 ms are ten rounds of a life of 100, so the request below arrives at the turn of a
    // round.
    for (int i = 0; i < 100; ++i)
        UpdateEffects(10);
    EXPECT_TRUE(w->m_Particle[0].IsActive());
    // FinishEffect takes the address of a handle, so it is given a copy.
    CBattleEffect* pHandle = pOwner;
    FinishEffect(&pHandle);
    UpdateEffects(50);
    EXPECT_TRUE(w->m_Particle[0].IsActive()) << "plays out to its loop";
    // 110 ms after the request, past the end of the current round.
    UpdateEffects(60);
    EXPECT_TRUE(w->IsFree());
}

// A ballistic part gets its launch speed and life from the arc it has to fly, not directly from
// speedMin and life.
TEST_F(ParticleTest, BallisticFlight)
{
    testkit::EffectDesc d;
    d.parts = {StillPart(1000)};
    testkit::EffPartDesc& p = d.parts[0];
    p.motion = EFMOVE_BALLISTIC;
    p.gravity = 10;
    p.speedMin = p.speedMax = 1;
    // The first key is left at its defaults, the origin at time 0; the second puts the target at
    // height 2.
    p.pos = {{}, {.time = 500, .min = {0, 2, 0}, .max = {0, 2, 0}}};
    auto pData = MakeData(d);
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    const SParticleWork& q = w->m_Particle[0];
    // The target (2) is above the apex (0.05): the apex becomes 2.5.
    const float v = std::sqrt(2 * 10 * 2.5f);
    // A speed of 1 would rise to 1 / 20 = 0.05, too low for the target. The raised apex of 2.5
    // needs sqrt(50), about 7.07.
    EXPECT_NEAR(q.m_fSpeed, v, 1e-4);
    // Rising takes 7.07 / 10 = 0.707 s and falling the 0.5 from the apex to the target 0.316 s, so
    // the life is about 1023 ms instead of the part's 1000.
    EXPECT_NEAR(q.m_fLife, (v / 10 + std::sqrt(2 * 10 * 0.5f) / 10) * 1000, 0.01);

    // Gravity 0 flies the keyed path instead of dividing by it.
    p.gravity = 0;
    // p refers to the description, so a change to it needs new data to take effect.
    auto pFlat = MakeData(d);
    w = PutAt(pFlat.get());
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->m_Particle[0].m_fLife, 1000);
    UpdateEffects(250);
    EXPECT_NEAR(w->m_Particle[0].m_vPos.y, 1.0f, 1e-4) << "halfway along the 500 ms span";
}

// Two equal keys give a path of length 0, where dividing by a length or a time could yield NaN or
// infinity.
TEST_F(ParticleTest, SpeedMotionWithEqualKeysStaysFinite)
{
    testkit::EffectDesc d;
    d.parts = {StillPart(10)};
    d.parts[0].motion = EFMOVE_SPEED;
    d.parts[0].pos = {{.min = {1, 1, 1}, .max = {1, 1, 1}}, {.time = 100, .min = {1, 1, 1}, .max = {1, 1, 1}}};
    auto pData = MakeData(d);
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    UpdateEffects(10);
    const SParticleWork& p = w->m_Particle[0];
    // The life is 0 and not the 10 of the part.
    EXPECT_EQ(p.m_fLife, 0);
    for (float f : p.m_fProgress)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(p.m_vPos, D3DXVECTOR3(1, 1, 1));
}

// Position and colour have their own keys and advance independently. Colour entries are in the
// order alpha, red, green, blue.
TEST_F(ParticleTest, ChannelsStepAcrossKeyTimes)
{
    testkit::EffectDesc d;
    d.parts = {StillPart(1000)};
    testkit::EffPartDesc& p = d.parts[0];
    p.pos = {{}, {.time = 100, .min = {10, 0, 0}, .max = {10, 0, 0}}, {.time = 300, .min = {10, 20, 0}, .max = {10, 20, 0}}};
    p.color1 = {{.time = 0, .argb = {0, 0, 0, 0}}, {.time = 100, .argb = {200, 100, 50, 0}}};
    auto pData = MakeData(d);
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    const SParticleWork& q = w->m_Particle[0];
    // Halfway through the first span of both channels: x is 5, alpha 200 / 2 = 100 and red 100 / 2
    // = 50.
    UpdateEffects(50);
    EXPECT_NEAR(q.m_vPos.x, 5, 1e-4);
    EXPECT_EQ(q.m_byColor[0][0], 100);
    EXPECT_EQ(q.m_byColor[0][1], 50);
    UpdateEffects(50);
    EXPECT_NEAR(q.m_vPos.x, 10, 1e-4) << "the first span ends";
    EXPECT_NEAR(q.m_vPos.y, 0, 1e-4);
    // The age is now 200. The second position span runs from 100 to 300, so y is half of 20, while
    // colour has had no further key since 100.
    UpdateEffects(100);
    EXPECT_NEAR(q.m_vPos.y, 10, 1e-3) << "halfway along the 200 ms second span";
    EXPECT_EQ(q.m_byColor[0][0], 200) << "the colour holds its last key";
    EXPECT_TRUE(q.m_byFinished & PFIN_COLOR1);
    // The age of 1100 exceeds the life of 1000, and with its sole particle gone the work is freed.
    UpdateEffects(900);
    EXPECT_TRUE(w->IsFree());
}

// Cells are 0.25 wide, so a row holds four. The start counts as one frame step: after 20 ms the
// frame is 3, at u = 0.75; after 30 ms it is 4, which is column 0 of the next row, at v = 0.5.
// With last frame 4, frame 5 becomes wrap frame 1, at u = 0.25. A cell wider than the texture
// still counts as one column, so frame 3 is row 3, at v = 3 * 0.5 = 1.5.
TEST_F(ParticleTest, TextureAnimation)
{
    struct Case {
        const char* pszWhat;
        uint16_t wMode;
        std::array<float, 4> rect;
        float stepU;
        uint32_t frameTime;
        uint8_t lastFrame, wrapFrame;
        float fAge;
        float u, v;
    } const kCases[] = {
        {"scroll", 1, {0, 0, 1, 1}, 0.1f, 0, 0, 0, 250, 0.5f, 0},
        // The first frame step comes with the start.
        {"frames", 2, {0, 0, 0.25f, 0.5f}, 0, 10, 7, 0, 20, 0.75f, 0},
        {"frames into the next row", 2, {0, 0, 0.25f, 0.5f}, 0, 10, 7, 0, 30, 0, 0.5f},
        {"past the last frame: wrap", 2, {0, 0, 0.25f, 0.5f}, 0, 10, 4, 1, 40, 0.25f, 0},
        {"cells wider than the texture: one column", 2, {0, 0, 1.5f, 0.5f}, 0, 10, 0, 3, 10, 0, 1.5f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        testkit::EffectDesc d;
        d.parts = {StillPart(0)};
        testkit::EffPartDesc& p = d.parts[0];
        p.texMode = c.wMode;
        p.texRect = c.rect;
        p.texStepU = c.stepU;
        p.frameTime = c.frameTime;
        p.lastFrame = c.lastFrame;
        p.wrapFrame = c.wrapFrame;
        auto pData = MakeData(d);
        CBattleEffect* w = PutAt(pData.get());
        ASSERT_NE(w, nullptr);
        // Steps of 10 match the frame time, so each update advances one frame.
        for (float t = 0; t < c.fAge; t += 10)
            UpdateEffects(10);
        EXPECT_NEAR(w->m_Particle[0].m_fTexOffset[0], c.u, 1e-4);
        EXPECT_NEAR(w->m_Particle[0].m_fTexOffset[1], c.v, 1e-4);
        w->End();
    }
}

// A slot can outlast its particle's life for two reasons: a beam that starts there, or a trail
// still fading.
TEST_F(ParticleTest, BeamsAndTrailsKeepTheirParticle)
{
    // A beam part keeps the particle that started it.
    testkit::EffectDesc d = Emitter({.limit = 1, .trigger = EFE_TIMED}, 50);
    d.parts[1].kind = EFK_BEAM;
    auto pData = MakeData(d);
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    UpdateEffects(100);
    EXPECT_FALSE(w->m_Particle[0].IsActive());
    EXPECT_TRUE(w->m_Particle[0].InUse()) << "a beam still reaches from it";
    // The count of beams holds the slot; once the beam is stopped, the next update lets it go.
    EXPECT_EQ(w->m_Particle[0].m_sBeamCount, 1);
    w->m_Particle[1].Stop();
    UpdateEffects(10);
    EXPECT_FALSE(w->m_Particle[0].InUse());
    w->End();

    // A beam as the first part has nothing to reach from.
    d.parts = {StillPart(10)};
    d.parts[0].kind = EFK_BEAM;
    auto pLone = MakeData(d);
    w = PutAt(pLone.get());
    ASSERT_NE(w, nullptr);
    UpdateEffects(20);
    EXPECT_TRUE(w->IsFree());

    // A trail outlives its particle until its last edge fades.
    d.parts = {StillPart(50)};
    d.parts[0].flags = EFP_TRAIL;
    // The trail's life is separate from the particle's 50 and starts for each edge when it is
    // laid.
    d.parts[0].trailLife = 200;
    auto pTrail = MakeData(d);
    w = PutAt(pTrail.get());
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->m_Particle[0].m_pTrail, nullptr);
    UpdateEffects(60);
    EXPECT_FALSE(w->m_Particle[0].IsActive());
    EXPECT_TRUE(w->m_Particle[0].InUse());
    // 400 ms more, twice the trail's life, so the last edge has faded and the work can be freed.
    for (int i = 0; i < 40; ++i)
        UpdateEffects(10);
    EXPECT_TRUE(w->IsFree());
    // The first buffer being free again shows that the ended particle gave its trail back.
    EXPECT_EQ(FindFreeTrailBuffer(), &g_TrailBuffer[0]);
}

// Drives one buffer by hand, without a particle: taken by Start, emitting after the first Emit,
// full, and free again.
TEST_F(ParticleTest, TrailBufferLifecycle)
{
    STrailBuffer& b = *FindFreeTrailBuffer();
    b.Start(nullptr);
    EXPECT_EQ(b.m_wFlags, TRAIL_TAKEN);
    const D3DXVECTOR3 a(0, 0, 0), c(1, 0, 0);
    b.Emit(nullptr, a, c, 0, 1, 1, 1, 0xFFFFFFFF, 100);
    EXPECT_EQ(b.m_wFlags, TRAIL_EMITTING);
    // The mask leaves alpha out; only red, green and blue have to be zero.
    EXPECT_EQ(b.m_Vertex[2].diffuse & 0xFFFFFF, 0u) << "the first edge is black";
    // 200 rounds are more than the 128 edges that fit, so the count has to stop at the limit. The
    // assertion in each round ends the test at the first overrun.
    for (int i = 0; i < 200; ++i) {
        b.Update(40);
        b.Emit(nullptr, a, c, 0, 1, 1, 1, 0xFFFFFFFF, 100);
        ASSERT_LE(b.m_nCount, TRAIL_VERTICES);
    }
    EXPECT_EQ(b.m_nCount, TRAIL_VERTICES) << "128 edges at most";
    EXPECT_EQ(b.m_Vertex[0].diffuse, 0xFFFFFFFFu);
    // No more edges: the buffer frees itself once every vertex has died.
    int nSteps = 0;
    // The bound on the steps keeps a buffer that does not free itself from hanging the test. With
    // 10 ms per step, a life of 100 needs at least 10 steps.
    while (b.m_wFlags && nSteps < 100) {
        b.Update(10);
        ++nSteps;
    }
    EXPECT_EQ(b.m_wFlags, 0);
    EXPECT_GE(nSteps, 10) << "not before the edges' life";
    EXPECT_LE(nSteps, 15) << "at the next interval after";
}

} // namespace

namespace {

// Halfway from red 0 to 200 is 100 (0x64), then 150 (0x96); green goes toward 100 by way of 50
// (0x32) and 75 (0x4B). The keys' alpha of 10 does not appear in the results, so alpha is not
// blended.
TEST_F(ParticleTest, TintAndBattleColours)
{
    // The attached character moves halfway toward the particle's colours.
    testkit::EffectDesc d;
    d.parts = {StillPart(0)};
    d.parts[0].flags2 = EFP2_TINT_CHR;
    d.parts[0].color1 = {{.argb = {10, 200, 100, 0}}};
    d.parts[0].color2 = {{.argb = {10, 0, 0, 200}}};
    auto pData = MakeData(d);
    SFieldChr chr = {};
    chr.m_dwColor = 0xFF000000u;
    chr.m_dwColor2 = 0x00000000u;
    CBattleEffect* w = PutEffectAt(nullptr, &chr, &kZero, nullptr, nullptr, &kZero, &kOne, nullptr, pData.get(),
                                   nullptr, 0, 1, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(chr.m_dwColor, 0xFF643200u) << "at the start: alpha 255, halfway in colour";
    EXPECT_EQ(chr.m_dwColor2, 0x00000064u) << "alpha 0";
    UpdateEffects(10);
    EXPECT_EQ(chr.m_dwColor, 0xFF964B00u) << "halfway again each step";
    EXPECT_EQ(chr.m_dwColor2, 0x00000096u);
    HideEffect(&w);
    // Back to black, so a tint applied while hidden would show.
    chr.m_dwColor = 0xFF000000u;
    UpdateEffects(10);
    EXPECT_EQ(chr.m_dwColor, 0xFF000000u) << "not while hidden";
    w->End();

    // Battle colours: the attach object's display colours, byte / 255.
    FakeBattle battle;
    battle.Install();
    battle.objs[1].dwColor1 = 0x80FF0000u;
    battle.objs[1].dwColor2 = 0x000000FFu;
    testkit::EffectDesc b{.flags = EFH_BATTLE_COLOR, .parts = {StillPart(0)}};
    auto pBattle = MakeData(b);
    // The third argument is the object the effect is attached to, whose colours are read, not the
    // source.
    w = PutEffect(nullptr, nullptr, battle.Obj(1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  pBattle.get(), nullptr, 0, 0, 0);
    ASSERT_NE(w, nullptr);
    // Copies the colours into the work. The packed value is split by channel into red, green, blue
    // and alpha: 0x80 in the top byte becomes index 3, 128 / 255.
    UpdateEffectColors();
    EXPECT_FLOAT_EQ(w->m_fColor1[0], 1.0f);
    EXPECT_FLOAT_EQ(w->m_fColor1[1], 0.0f);
    EXPECT_FLOAT_EQ(w->m_fColor1[3], 128 / 255.0f);
    EXPECT_FLOAT_EQ(w->m_fColor2[2], 1.0f);
}

} // namespace
