// Effect works: starting, refusals, life cycle, clocks, rotation modes, map
// placements and the cache ending the works of a freed record.
#include "field/effect_work.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/game_state_types.h"
#include "effect_test_util.h"
#include "field/camera.h"
#include "field/field_state.h"
#include "render/display_list.h"
#include "render/transition.h"
#include "win_file.h"

namespace fs = std::filesystem;
using namespace efftest;

namespace {

// Adds nothing to EffectFixture, whose SetUp reseeds the random numbers and empties the work pool.
// Each test can therefore expect its first effect in g_EffectWork[0].
class EffectWorkTest : public EffectFixture {};

TEST_F(EffectWorkTest, PutEffectRefusals)
{
    testkit::EffectDesc d;
    // A default EffectDesc already has a part, so part 0 can be switched off by index without
    // filling the list first.
    d.parts[0].enable = 0;
    auto pDisabled = MakeData(d);
    auto pData = MakeData({});
    // A marker address that is only compared. Starting from null would not show whether a refused
    // call wrote null into the handle.
    CBattleEffect* pOwner = reinterpret_cast<CBattleEffect*>(1);
    EXPECT_EQ(PutAt(nullptr, &pOwner), nullptr) << "no data";
    EXPECT_EQ(PutAt(pDisabled.get(), &pOwner), nullptr) << "part 0 not enabled";
    EXPECT_EQ(pOwner, reinterpret_cast<CBattleEffect*>(1)) << "a refusal leaves the handle";
    // PutEffect is the second way to start an effect and must refuse the same record, even with
    // every object and position left null.
    EXPECT_EQ(PutEffect(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        pDisabled.get(), nullptr, 0, 0, 0),
              nullptr);
    EXPECT_EQ(BusyWorks(), 0) << "no work taken";

    // One record can be played by many works at once. The returned address is checked on each
    // pass, so the pool has to fill from index 0 upwards without gaps.
    for (int i = 0; i < EFFECT_WORKS; ++i)
        ASSERT_EQ(PutAt(pData.get()), &g_EffectWork[i]) << "the lowest free work";
    EXPECT_EQ(PutAt(pData.get()), nullptr) << "all 384 busy";
    // Work 7 is now the only free one in a full pool, so the next start must search for it rather
    // than carry on after the last work handed out.
    g_EffectWork[7].End();
    CBattleEffect* pNew = nullptr;
    EXPECT_EQ(PutAt(pData.get(), &pNew), &g_EffectWork[7]);
    EXPECT_EQ(pNew, &g_EffectWork[7]) << "the owner handle receives the work";
}

TEST_F(EffectWorkTest, FreedInTheUpdateThatEndsItsLastPart)
{
    auto pData = MakeData({.parts = {StillPart(100)}});
    CBattleEffect* pOwner = nullptr;
    CBattleEffect* w = PutAt(pData.get(), &pOwner);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_wFlags & EWF_PLAYING, EWF_PLAYING);
    EXPECT_EQ(CountParticles(*w), 1);
    // The part lives 100 ms. After this step its age is 60 and the work plays on; the next step
    // brings it to 120, past its life, and must free both particle and work.
    UpdateEffects(60);
    EXPECT_EQ(pOwner, w);
    UpdateEffects(60);
    EXPECT_TRUE(w->IsFree()) << "the particle ended and the work with it";
    EXPECT_EQ(pOwner, nullptr) << "in the same update";
}

TEST_F(EffectWorkTest, PersistentWorkStaysUntilFinishEndOrClear)
{
    auto pData = MakeData({.parts = {StillPart(50)}});
    struct Case {
        const char* pszWhat;
        void (*pfnStop)(CBattleEffect** pp);
        // Updates needed after the stop call before the work is free: Finish leaves the work to
        // the next update, while End and ClearMapEffects free it at once.
        int nUpdatesToFree;
    } const kCases[] = {
        {"Finish", [](CBattleEffect** pp) { FinishEffect(pp); }, 1},
        {"End", [](CBattleEffect** pp) { EndEffect(pp); }, 0},
        {"ClearMapEffects", [](CBattleEffect**) { ClearMapEffects(); }, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        CBattleEffect* pOwner = nullptr;
        CBattleEffect* w = PutAt(pData.get(), &pOwner, kZero, true);
        ASSERT_NE(w, nullptr);
        // Five steps of 20 ms make 100 ms, twice the part's life of 50 ms, so the particle is gone
        // and only the persistent flag keeps the work.
        for (int i = 0; i < 5; ++i)
            UpdateEffects(20);
        EXPECT_EQ(CountParticles(*w), 0);
        // EWF_FOLLOW is masked out because it has no bearing here; any other extra flag,
        // EWF_PLAYING included, fails the comparison.
        EXPECT_EQ(w->m_wFlags & ~EWF_FOLLOW, EWF_LIVE | EWF_PERSISTENT) << "live with nothing in it";
        EXPECT_EQ(pOwner, w);
        // The stop function gets a copy of the handle. If pOwner is null afterwards, the work
        // itself cleared it through the owner address stored at the start, not the stop function
        // through its argument.
        CBattleEffect* pHandle = pOwner;
        c.pfnStop(&pHandle);
        for (int i = 0; i < c.nUpdatesToFree; ++i) {
            EXPECT_FALSE(w->IsFree());
            UpdateEffects(10);
        }
        EXPECT_TRUE(w->IsFree());
        EXPECT_EQ(pOwner, nullptr) << "the owner handle is cleared too";
    }
}

// An owner that reuses its handle after finishing a work (or frees the
// handle's home) must not have it cleared when the old work ends later.
TEST_F(EffectWorkTest, AFinishedWorkLetsGoOfItsOwnersHandle)
{
    auto pData = MakeData({.parts = {StillPart(100)}});
    // A non-null marker standing for whatever the owner stores next. It is only compared, so it
    // need not point at a real work.
    CBattleEffect* const kReused = reinterpret_cast<CBattleEffect*>(8);
    for (bool bEndAll : {false, true}) {
        SCOPED_TRACE(bEndAll ? "ended by EndAllEffects" : "ended by itself");
        CBattleEffect* pHandle = nullptr;
        CBattleEffect* w = PutAt(pData.get(), &pHandle);
        ASSERT_NE(w, nullptr);
        // Finishing clears the handle at once, although the work may still be playing. From here
        // on the work must no longer write through the owner address.
        FinishEffect(&pHandle);
        EXPECT_EQ(pHandle, nullptr);
        pHandle = kReused;
        if (bEndAll)
            EndAllEffects();
        // The limit of ten updates, 600 ms against a life of 100 ms, turns a work that never ends
        // into a failed check instead of an endless loop. After EndAllEffects the work should
        // already be free and the loop does not run.
        for (int i = 0; i < 10 && !w->IsFree(); ++i)
            UpdateEffects(60);
        EXPECT_TRUE(w->IsFree());
        EXPECT_EQ(pHandle, kReused);
    }
}

TEST_F(EffectWorkTest, PrerollAndStopTime)
{
    // Life 0 is used in these tests for a part that does not run out, so the work is still there
    // after any number of steps.
    auto pData = MakeData({.parts = {StillPart(0)}});
    CBattleEffect* w = PutAt(pData.get());
    ASSERT_NE(w, nullptr);
    w->Preroll(25);
    // Preroll runs whole steps only: 25 ms gives two steps of 10, and the remaining 5 ms are
    // dropped.
    EXPECT_FLOAT_EQ(w->m_fClock, 20.0f) << "25 / 10 = 2 steps of 10 ms";
    // Only the work's clock goes back to 0, so that the stop time counts from here. The particle
    // keeps the age it gained in the preroll, which is why the last check compares against fAge0.
    w->m_fClock = 0;
    w->m_fStopTime = 300;
    const float fAge0 = w->m_Particle[0].m_fAge;
    // The comma expression updates first and then reads the clock. Five steps of 100 ms would
    // reach 500, but the clock holds at the stop time of 300.
    for (float expected : {100.0f, 200.0f, 300.0f, 300.0f, 300.0f})
        EXPECT_FLOAT_EQ((w->Update(100), w->m_fClock), expected);
    EXPECT_FLOAT_EQ(w->m_Particle[0].m_fAge - fAge0, 300.0f) << "the particles get dt 0 after the stop";
}

TEST_F(EffectWorkTest, FacingModes)
{
    SCameraParam param = {};
    param.m_fYaw = 10;
    // The camera is pointed at a local parameter block, so the saved pointer has to go back before
    // the test returns.
    SCameraParam* pSaved = g_Camera.m_pParam;
    g_Camera.m_pParam = &param;
    SFieldChr chr = {};
    chr.m_fDir = 100;
    // Three different angles show which component lands where. Only the last case uses them, with
    // both facing flags set: (1, 2, 3) plus the offset (5, 0, 0) gives (6, 2, 3).
    chr.m_vAngle[0] = 1, chr.m_vAngle[1] = 2, chr.m_vAngle[2] = 3;
    // The expected rotation always includes the offset of 5 on x. EFH_FACE_ATTACH alone adds the
    // character's direction, 100 + 5 = 105. EFH_FACE_EIGHT alone takes the direction relative to
    // the camera, rounds it to a multiple of 45 degrees and adds the camera yaw back.
    struct {
        WORD wFlags;
        D3DXVECTOR3 rot;
    } const kCases[] = {
        {0, {5, 0, 0}},                           // the offset only
        {EFH_FACE_ATTACH, {105, 0, 0}},           // the facing
        {EFH_FACE_EIGHT, {10 + 90 + 5, 0, 0}},    // 100 + 22.5 - 10 = 112 -> sector 2 -> 90 + camera yaw
        {EFH_FACE_EIGHT | EFH_FACE_ATTACH, {6, 2, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.wFlags);
        auto pData = MakeData({.flags = c.wFlags, .parts = {StillPart(0)}});
        const D3DXVECTOR3 rot(5, 0, 0);
        CBattleEffect* w = PutEffectAt(nullptr, &chr, &kZero, nullptr, nullptr, &rot, &kOne, nullptr, pData.get(),
                                       nullptr, 0, 1, 0);
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->m_vRot.x, c.rot.x, 1e-4);
        EXPECT_NEAR(w->m_vRot.y, c.rot.y, 1e-4);
        EXPECT_NEAR(w->m_vRot.z, c.rot.z, 1e-4);
        w->End();
    }
    g_Camera.m_pParam = pSaved;
}

TEST_F(EffectWorkTest, FollowsItsCharacterWithOrWithoutHeight)
{
    SFieldChr chr = {};
    chr.m_vPos[0] = 3, chr.m_vPos[1] = 4, chr.m_vPos[2] = 5;
    for (WORD wFlags : {WORD(EFH_FOLLOW), WORD(EFH_FOLLOW | EFH_FOLLOW_NO_HEIGHT)}) {
        auto pData = MakeData({.flags = wFlags, .parts = {StillPart(0)}});
        const D3DXVECTOR3 off(1, 0, 0);
        CBattleEffect* w = PutEffectAt(nullptr, &chr, &off, nullptr, nullptr, &kZero, &kOne, nullptr, pData.get(),
                                       nullptr, 0, 1, 0);
        ASSERT_NE(w, nullptr);
        // Moving only x after the start shows that the position is taken again in the update: 10
        // plus the offset 1 gives 11. For y, the character's 4 is used, or just the offset's 0
        // when height is not followed.
        chr.m_vPos[0] = 10;
        UpdateEffects(10);
        EXPECT_FLOAT_EQ(w->m_vPos.x, 11);
        EXPECT_FLOAT_EQ(w->m_vPos.y, (wFlags & EFH_FOLLOW_NO_HEIGHT) ? 0.0f : 4.0f);
        // Puts the character back so that the second flag combination starts from the same
        // position.
        chr.m_vPos[0] = 3;
        w->End();
    }
}

TEST_F(EffectWorkTest, HiddenWorksAndCullingAreNotSubmitted)
{
    auto pData = MakeData({.parts = {StillPart(0)}});
    CBattleEffect* pWork = nullptr;
    ASSERT_NE(PutAt(pData.get(), &pWork), nullptr);
    // Submitted entries stay in the lists until they are cleared, so each check clears first and
    // then counts a single submission.
    ClearDispLists();
    SubmitEffects();
    EXPECT_EQ(g_DispList[0].m_nCount, 1);
    HideEffect(&pWork);
    ClearDispLists();
    SubmitEffects();
    EXPECT_EQ(g_DispList[0].m_nCount, 0) << "hidden";
    ShowEffect(&pWork);
    // Culling needs a radius above 0, so the hook below has an effect only from here on.
    pWork->m_byCullRadius = 1;
    // The eye is at z -10 and looks towards -z, while the work sits at the origin behind it. A
    // radius of 1 cannot reach into the narrow cone from 10 units away.
    g_ModelHooks.pfnGetViewCone = [](D3DXVECTOR3* e, float* h, D3DXVECTOR3* d, float* l) {
        *e = D3DXVECTOR3(0, 0, -10);
        *h = 0.1f;
        *d = D3DXVECTOR3(0, 0, -1); // looking away
        *l = 1;
        return true;
    };
    ClearDispLists();
    SubmitEffects();
    EXPECT_EQ(g_DispList[0].m_nCount, 0) << "outside the view cone";
    pWork->m_byCullRadius = 0;
    ClearDispLists();
    SubmitEffects();
    EXPECT_EQ(g_DispList[0].m_nCount, 1) << "radius 0 is never culled";
    // The hook is global and EffectFixture does not reset g_ModelHooks, so it is unset here. That
    // also leaves the menu flag as the only reason for the next refusal.
    g_ModelHooks.pfnGetViewCone = nullptr;
    ClearDispLists();
    SubmitEffects(true);
    EXPECT_EQ(g_DispList[0].m_nCount, 0) << "menu-only: the data lacks the menu flag";
    ClearDispLists();
}

TEST_F(EffectWorkTest, ChildrenAndClearMapEffectsEndEverything)
{
    testkit::EffectDesc d;
    d.parts = {StillPart(0)};
    auto pData = MakeData(d);
    CBattleEffect* a = PutAt(pData.get());
    // One ordinary and one persistent work, neither started by a map placement, to show that
    // ClearMapEffects ends both kinds.
    CBattleEffect* b = PutAt(pData.get(), nullptr, kZero, true);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(IsEffectDataActive(pData.get()));
    ClearMapEffects();
    EXPECT_TRUE(a->IsFree());
    EXPECT_TRUE(b->IsFree()) << "not only the map's works";
    EXPECT_FALSE(IsEffectDataActive(pData.get()));
    EXPECT_EQ(g_nMapEffectCount, 0);
}

// Over a scratch data folder: the cache and the map placement list.
class EffectFilesTest : public EffectFixture {
protected:
    // The base class empties the work pool first, then the folder switches to loose files and
    // resets the cache, so no work is left playing a cached record when the cache is reset.
    void SetUp() override
    {
        EffectFixture::SetUp();
        m_Folder.Make("ew_");
        ClearMapEffectList();
    }
    // The order matters: placements release their records while the cache still holds them, the
    // base class ends the remaining works, and only then does Remove reset the cache and delete
    // the folder.
    void TearDown() override
    {
        ClearMapEffects();
        EffectFixture::TearDown();
        m_Folder.Remove();
    }
    void Put(const std::string& rel, const std::vector<uint8_t>& bytes) { m_Folder.Put(rel, bytes); }

    EffectFolder m_Folder;
};

TEST_F(EffectFilesTest, LastReleaseEndsTheWorksOfTheRecord)
{
    Put("battle/levelup.eff", testkit::WriteEffectFile({.parts = {StillPart(0)}}));
    SEffectData* p1 = nullptr;
    SEffectData* p2 = nullptr;
    // The same file asked for with and without its extension must give one cache entry with two
    // references, not two records.
    ASSERT_TRUE(LoadEffect(&p1, "battle\\levelup", false));
    ASSERT_TRUE(LoadEffect(&p2, "battle\\levelup.eff", false));
    ASSERT_EQ(p1, p2);
    CBattleEffect* pOwner = nullptr;
    ASSERT_NE(PutAt(p1, &pOwner), nullptr);
    // Release sets the pointer it is given to null, so the address is kept for the last check.
    SEffectData* pKeep = p1;
    CEffectMngr::Release(&p1);
    EXPECT_EQ(p1, nullptr);
    EXPECT_NE(pOwner, nullptr) << "one reference left: the work plays on";
    CEffectMngr::Release(&p2);
    EXPECT_EQ(pOwner, nullptr) << "the last release ended the work";
    EXPECT_FALSE(IsEffectDataActive(pKeep));
}

TEST_F(EffectFilesTest, MapEffectsStartCountAndPreRun)
{
    testkit::EffectDesc plain{.cullRadius = 0, .parts = {StillPart(0)}};
    Put("map/plain.eff", testkit::WriteEffectFile(plain));
    testkit::EffectDesc wide = plain;
    wide.cullRadius = 9;
    Put("battle/wide.eff", testkit::WriteEffectFile(wide));
    testkit::EffectDesc screen = plain;
    screen.flags = EFH_SCREEN;
    Put("test/screen.eff", testkit::WriteEffectFile(screen));
    // Six placements, one for each way an entry can be treated. The checks below address them by
    // their position in this list.
    Put("eps/mp001.eps", testkit::WriteMapEffectList({
                             {.name = "plain", .pos = {1, 2, 3}},
                             {.name = "wide"},
                             {.name = "plain", .flags = MEF_NO_START},
                             {.name = "missing"},
                             {.name = "plain", .flags = MEF_NEVER_CULL},
                             {.name = "screen", .pos = {320, 240, 0}},
                         }));
    LoadMapEffects("mp001");
    // The count is not an upper bound for indices: the missing file leaves a gap at index 3
    // without moving the later entries, so five placements reach up to index 5.
    EXPECT_EQ(g_nMapEffectCount, 5) << "every placement whose data was found";
    ASSERT_NE(g_MapEffect[0].m_pWork, nullptr);
    EXPECT_EQ(g_MapEffect[0].m_pWork->m_vPos, D3DXVECTOR3(1, 2, 3));
    EXPECT_FLOAT_EQ(g_MapEffect[0].m_pWork->m_fClock, 5000.0f) << "500 steps of 10 ms";
    // A record without a cull radius gets 3 when placed on a map, and a record with its own
    // radius, like the 9 below, keeps it. MEF_NEVER_CULL and screen-space data give 0 instead.
    EXPECT_EQ(g_MapEffect[0].m_pWork->m_byCullRadius, 3) << "data radius 0";
    EXPECT_EQ(g_MapEffect[1].m_pWork->m_byCullRadius, 9);
    EXPECT_EQ(g_MapEffect[2].m_pWork, nullptr) << "do-not-start";
    EXPECT_NE(g_MapEffect[2].m_pData, nullptr) << "its data stays loaded";
    EXPECT_EQ(g_MapEffect[3].m_pData, nullptr);
    EXPECT_EQ(g_MapEffect[4].m_pWork->m_byCullRadius, 0) << "never culled";
    ASSERT_NE(g_MapEffect[5].m_pWork, nullptr);
    EXPECT_EQ(g_MapEffect[5].m_pWork->m_byCullRadius, 0) << "screen-space";
    // 640 * 0.0015625 is 1, so the x of 320 comes out as 320. The product is spelled out to show
    // the scale by screen width.
    EXPECT_FLOAT_EQ(g_MapEffect[5].m_pWork->m_vOrigin.x, 320 * 640 * 0.0015625f);

    HideMapEffects();
    EXPECT_TRUE(g_MapEffect[0].m_pWork->IsHidden());
    ShowMapEffects();
    EXPECT_FALSE(g_MapEffect[0].m_pWork->IsHidden());

    ClearMapEffects();
    EXPECT_EQ(g_nMapEffectCount, 0);
    EXPECT_EQ(BusyWorks(), 0);
    for (const SEffectCacheEntry& e : g_EffectCache)
        EXPECT_EQ(e.m_szName[0], 0) << "every placement released its data";
    LoadMapEffects("none");
    EXPECT_EQ(BusyWorks(), 0) << "a missing list starts nothing";
}

TEST_F(EffectFilesTest, SystemTableAndZoomHook)
{
    // Only two files exist, yet several slots of the system table fill from them, because slots
    // naming the same file share one cached record.
    Put("map/snddst0.eff", testkit::WriteEffectFile({.parts = {StillPart(0)}}));
    Put("battle/sysheal0.eff", testkit::WriteEffectFile({.parts = {StillPart(0)}}));
    LoadSystemEffects();
    EXPECT_NE(g_EffectSlot[17], nullptr);
    EXPECT_EQ(g_EffectSlot[17], g_EffectSlot[60]) << "one cached record";
    EXPECT_EQ(g_EffectSlot[11], g_EffectSlot[12]);
    EXPECT_EQ(g_EffectSlot[13], nullptr);
    EXPECT_EQ(g_EffectSlot[8], nullptr) << "missing file";
    // These hook tables are global and the fixture does not restore them, so they are saved before
    // InstallEffectHooks.
    const STransitionHooks savedTransition = g_TransitionHooks;
    const SDispListHooks savedDisp = g_DispListHooks;
    InstallEffectHooks();
    const D3DXVECTOR3 pos(1, 2, 3);
    g_TransitionHooks.pfnPutZoomEffect(&pos);
    EXPECT_EQ(BusyWorks(), 0) << "slot 19 is empty: nothing plays";
    // The zoom slot borrows the record of slot 17 without taking a reference. It has to be null
    // again before ReleaseSystemEffects, or that record could be released once too often.
    g_EffectSlot[EFFECT_SLOT_ZOOM] = g_EffectSlot[17];
    g_TransitionHooks.pfnPutZoomEffect(&pos);
    ASSERT_EQ(BusyWorks(), 1);
    EXPECT_EQ(g_EffectWork[0].m_vPos, pos);
    g_EffectSlot[EFFECT_SLOT_ZOOM] = nullptr;
    g_TransitionHooks = savedTransition;
    g_DispListHooks = savedDisp;
    ReleaseSystemEffects();
    for (SEffectData* p : g_EffectSlot)
        EXPECT_EQ(p, nullptr);
    for (const SEffectCacheEntry& e : g_EffectCache)
        EXPECT_EQ(e.m_nRefCount, 0);
}

} // namespace

namespace {

// Counts the cache entries in use; an entry with an empty name is free.
int UsedEntries()
{
    int n = 0;
    for (const SEffectCacheEntry& e : g_EffectCache)
        n += e.m_szName[0] != 0;
    return n;
}

TEST_F(EffectFilesTest, SubEffectsResolveThroughTheFoldersAndSurviveADeviceReset)
{
    testkit::EffectDesc parent{.parts = {StillPart(0)}};
    parent.parts[0].flags = EFP_TRAIL;
    parent.parts[0].trailLife = 100;
    // The event refers to sub-effect 0 by number and fires as the part starts, so the child is
    // there right after PutAt, without an update.
    parent.parts[0].events = {{.what = 1, .number = 0, .limit = 1, .trigger = EFE_TIMED}};
    parent.subEffects = {"child", "absent"};
    Put("battle/parent.eff", testkit::WriteEffectFile(parent));
    Put("condition/child.eff", testkit::WriteEffectFile({.parts = {StillPart(0)}}));
    SEffectData* p = nullptr;
    ASSERT_TRUE(LoadEffect(&p, "battle\\parent", false));
    SEffectData* pChildData = p->m_pSubEffect[0];
    ASSERT_NE(pChildData, nullptr) << "found in the condition folder";
    EXPECT_EQ(p->m_pSubEffect[1], nullptr) << "found nowhere";
    // The parent and the child take one entry each; the name that was not found leaves none
    // behind.
    EXPECT_EQ(UsedEntries(), 2);

    CBattleEffect* pOwner = nullptr;
    CBattleEffect* w = PutAt(p, &pOwner);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->m_pChild[0], nullptr) << "the event started the sub-effect as a child";
    EXPECT_EQ(w->m_pChild[0]->m_pData, pChildData);
    EXPECT_TRUE(w->m_pChild[0]->m_wFlags & EWF_CHILD);
    STrailBuffer* pTrail = w->m_Particle[0].m_pTrail;
    ASSERT_NE(pTrail, nullptr);
    // The trail holds the address of the record's texture slot, not the texture itself, so it has
    // to be detached on a device reset and attached again after the rebuild.
    EXPECT_EQ(pTrail->m_ppTexture, &p->m_pTexture[0]);

    CEffectMngr::ReleaseDeviceObjects();
    EXPECT_EQ(pTrail->m_ppTexture, nullptr) << "the trail forgets its texture";
    EXPECT_TRUE(CEffectMngr::RebuildEffect());
    EXPECT_EQ(pTrail->m_ppTexture, &p->m_pTexture[0]) << "and gets it back";
    EXPECT_EQ(p->m_pSubEffect[0], pChildData) << "the sub-effect keeps its entry";
    EXPECT_EQ(UsedEntries(), 2) << "a reset loads no second copy";

    w->End();
    EXPECT_EQ(pOwner, nullptr);
    // The child took the second lowest free work, index 1.
    EXPECT_TRUE(g_EffectWork[1].IsFree()) << "ending a work ends its children";
    CEffectMngr::Release(&p);
    EXPECT_EQ(UsedEntries(), 0) << "the sub-effect went with its parent";
}

TEST_F(EffectWorkTest, BattleHooksAtTheStartOfAPart)
{
    FakeBattle battle;
    battle.Install();
    // Static because the hooks are plain function pointers: their lambdas cannot capture, but they
    // can reach static locals. The list outlives the test, hence the clear.
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    static bool s_bMarked = false;
    g_EffectHooks.pfnIsHitMarked = [](const SBtObjWork*, const SBtObjWork*) { return s_bMarked; };
    g_EffectHooks.pfnApplyActionEffects = [](SBtObjWork*, SBtObjWork*) { s_Calls.push_back("apply"); };
    g_EffectHooks.pfnStartDamageAnime = [](SBtObjWork*, SBtObjWork*, int, int nOption, int, int, int) {
        s_Calls.push_back("damage" + std::to_string(nOption));
    };
    g_EffectHooks.pfnSetMark1 = [](SBtObjWork*) { s_Calls.push_back("mark"); };
    // The hooks are tested with the battle flag set in the global game flags; the old value is put
    // back at the end.
    const DWORD dwSavedFlags = FieldGameFlagsA();
    FieldGameFlagsA() |= GAME_FLAG_A_BATTLE;
    // Each case gives the part flags, whether the target counts as already marked, the hook calls
    // expected in order, and whether particle 0 is spawned.
    struct Case {
        const char* pszWhat;
        uint32_t flags;
        bool bMarked;
        std::vector<std::string> calls;
        bool bSpawned;
    } const kCases[] = {
        {"hit", EFP_HIT, false, {"apply"}, true},
        {"hit already marked: applied, nothing spawned", EFP_HIT, true, {"apply"}, false},
        {"damage reaction with its option", EFP_DAMAGE_REACTION | EFP_DAMAGE_OPTION, false, {"damage1"}, true},
        {"mark the target", EFP_MARK_TARGET, false, {"mark"}, true},
        {"skip a marked target of the list", EFP_SKIP_MARKED, true, {}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        s_Calls.clear();
        s_bMarked = c.bMarked;
        // Object 0 acts with object 1 as its only listed target, the same pair that PutEffect
        // receives below.
        battle.objs[0].byTargetCount = 1;
        battle.objs[0].byTargets[0] = 1;
        testkit::EffectDesc d{.parts = {StillPart(0)}};
        d.parts[0].flags = c.flags;
        auto pData = MakeData(d);
        CBattleEffect* w = PutEffect(nullptr, battle.Obj(0), battle.Obj(1), nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, pData.get(), nullptr, 0, 0, 0);
        ASSERT_NE(w, nullptr);
        // No update runs before this check: the part starts, and its hooks are called, inside
        // PutEffect. In "damage1" the digit is the option passed on for EFP_DAMAGE_OPTION.
        EXPECT_EQ(s_Calls, c.calls);
        EXPECT_EQ(w->m_Particle[0].InUse(), c.bSpawned);
        w->End();
    }
    FieldGameFlagsA() = dwSavedFlags;
}

} // namespace
