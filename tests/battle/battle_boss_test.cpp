/*
 * These tests play the pillar boss from its choice of move to its effects and textures, on a scene
 * with the core as object 8 and pillars from object 9 on. The core's decision runs through ordered
 * rules that read its progress bits, counters, HP and last events. The pillars' casts feed the
 * cooperative spell, and the number still standing controls the core's guard. The effect and
 * texture tests put their own data into global slots, loaders and settings, and must put these
 * back before they end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai_scene.h"
#include "core/app_state.h"
#include "core/frame_util.h"
#include "field/effect_data.h"
#include "field/effect_work.h"
#include "render/obj_file.h"
#include "render/texture_cache.h"
#include "testkit/fake_screen_device.h"
#include "testkit/model_writer.h"

namespace {

using aitest::AiScene;
using aitest::Entry;
using testkit::MakeAiEntry;

constexpr int kFirstMove = 70;  // craft entry i uses magic 70 + i, arts entry i magic 80 + i

// Gives the core one distinct magic number for every table entry, so that wUseMagic alone tells
// which entry was chosen.
struct BossScene : AiScene {
    SBtObjWork* core;
    BossScene()
    {
        std::map<int, testkit::BtMagic> recs;
        // Size and reach are far larger than the battle grid, so a move is never refused because
        // its target is too far away.
        testkit::BtMagic grid;
        grid.flags = 0x10;
        grid.area = 4;
        grid.size = 100;
        grid.reach = 100;
        for (int i = 0; i < 8; ++i) {
            recs[kFirstMove + i] = grid;
            recs[kFirstMove + 10 + i] = grid;
        }
        recs[aitest::kNoTarget] = testkit::BtMagic{.flags = 0x10, .area = 50};
        fx.SetMagic(recs);
        core = &Enemy(8, 8, 4, 19);
        core->dwStatusId = BOSS_CORE_ID;
        core->Status.m_nMaxHP = core->Status.m_nHP = 6000;
        // Equal to the current HP, so the core has lost nothing since the last look and the rule
        // for lost HP stays quiet until a test lowers the HP.
        core->dwBossLastHp = 6000;
        // All entries fire whatever their chance, so the choice is left entirely to the boss
        // rules.
        for (int i = 0; i < 7; ++i)
            core->CraftUse[i] = MakeAiEntry(Entry(1, 0, kFirstMove + i));
        for (int i = 0; i < 8; ++i)
            core->MagicUse[i] = MakeAiEntry(Entry(1, 0, kFirstMove + 10 + i));
        // The one opponent in the scene; moves that need a target find exactly this one.
        Party(0, 8, 12);
    }
    // n is the object number, from 9 on. It also fixes the place and the status id: 9 stands at x
    // 2 with the first pillar id, 15 at x 8 with the seventh. A pillar counts as casting only with
    // both the cast state and the pillar spell set.
    SBtObjWork& Pillar(int n, bool bCasting)
    {
        SBtObjWork& p = Enemy(n, 2.0f + n - 9, 14, 20);
        p.dwStatusId = BOSS_PILLAR_FIRST_ID + static_cast<DWORD>(n - 9);
        p.Status.m_wCP = 50;
        if (bCasting) {
            p.wActNo = ACT_ARTS_CAST;
            p.wUseMagic = BOSS_PILLAR_CAST;
        }
        return p;
    }
};

TEST(PillarBoss, RuleTwelvePicksMoveZeroAtFortyFivePercent)
{
    int nChosen = 0, nRuns = 0;
    for (DWORD seed = 1; seed <= 60; ++seed) {
        BossScene s;
        SBtObjWork& o = *s.core;
        // These progress bits switch off the early rules such as the first pillar summon, which
        // would otherwise answer before rule 12 is asked.
        o.wBossProgress = 1 | 4 | 8;
        SetBossCounter(&o, 0, 3);
        SetBossCounter(&o, 28, 9);  // a counter the rules leave alone
        // The test replays the boss's draws in advance. Rules 10 and 11 use up one draw each even
        // when they cannot succeed, so the third draw is the one that rule 12 compares with 45.
        SetRandomSeed(seed);
        RandomBelow(100);  // rule 10 (no chance: counters 0)
        RandomBelow(100);  // rule 11
        const bool bWant = RandomBelow(100) < 45;
        // Seeding again gives ThinkPillarBoss the same three numbers that were just read.
        SetRandomSeed(seed);
        ASSERT_TRUE(ThinkPillarBoss(&o));
        EXPECT_EQ(o.wUseMagic == kFirstMove, bWant) << seed;
        EXPECT_EQ(BossCounter(&o, 8), 1);
        EXPECT_EQ(BossCounter(&o, 12), 1);
        // Using the move resets its counter to 0; otherwise it rises by one like the others, here
        // from 3 to 4.
        EXPECT_EQ(BossCounter(&o, 0), bWant ? 0 : 4);
        EXPECT_EQ(BossCounter(&o, 28), 9);
        EXPECT_EQ(o.wBossAiWord, 1);
        nChosen += bWant;
        ++nRuns;
    }
    // A wide band around 45 percent: of 60 runs more than 15 and fewer than 45 must choose the
    // move. It guards against a comparison that always goes the same way.
    EXPECT_GT(nChosen, nRuns / 4);
    EXPECT_LT(nChosen, nRuns * 3 / 4);
}

TEST(PillarBoss, EarlyRulesComeFirst)
{
    struct Case {
        const char* name;
        WORD progress;
        std::function<void(BossScene&)> setup;
        int wantMagic;
    };
    // Each row makes one rule true. At 2000 HP the last HP is lowered as well, so nothing counts
    // as lost and only the low HP rule applies. At 4900 the last HP stays 6000: the loss of 1100
    // is more than a sixth of the maximum, which is 1000.
    const Case cases[] = {
        {"pillar summon first", 0, [](BossScene&) {}, kFirstMove + 10 + 0},
        {"low HP in element state 0: move 2", 1 | 4 | 8, [](BossScene& s) { s.core->Status.m_nHP = 2000; s.core->dwBossLastHp = 2000; },
         kFirstMove + 5},
        {"a sixth lost: element change", 1 | 4 | 8, [](BossScene& s) { s.core->Status.m_nHP = 4900; },
         kFirstMove + 10 + 4},
        {"a heavy hit: move 11", 1 | 4 | 8, [](BossScene& s) { EventByte(s.core, 1) = EVT_HEAVY_HIT; },
         kFirstMove + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BossScene s;
        s.core->wBossProgress = c.progress;
        c.setup(s);
        ASSERT_TRUE(ThinkPillarBoss(s.core));
        EXPECT_EQ(s.core->wUseMagic, c.wantMagic);
    }
}

TEST(PillarBoss, CooperativeFactorForFourOfSeven)
{
    BossScene s;
    SBtObjWork& core = *s.core;
    core.wActNo = ACT_ARTS_CAST;
    core.OwnCraft[5][16] = 10;  // the CP cost of the cooperative spell
    // Objects 9 to 12 are casting and 13 to 15 are idle, which gives four of seven.
    for (int n = 9; n < 16; ++n)
        s.Pillar(n, n < 13);
    g_Battle.CooperativeTechnique(&core);
    EXPECT_EQ(core.wCmbType, 3);
    EXPECT_FLOAT_EQ(core.CmbValue.fFactor, 0.79f);
    EXPECT_EQ(core.wBossPillars, 4);
    // The chain holds only the casting pillars, in the order of their object numbers.
    ASSERT_EQ(g_Battle.m_sChainCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g_Battle.m_wChain[i], 9 + i);
    // All standing pillars pay: one that casts and one that is idle both go from 50 CP to 40.
    EXPECT_EQ(g_BtObjWork[9].Status.m_wCP, 40);
    EXPECT_EQ(g_BtObjWork[15].Status.m_wCP, 40);
    // Only the core casting gets the spell.
    BossScene t;
    t.Pillar(9, true);
    g_Battle.CooperativeTechnique(t.core);
    EXPECT_EQ(t.core->wCmbType, 0);
}

TEST(PillarBoss, CoreCastsWhenEveryStandingPillarCasts)
{
    BossScene s;
    // Without any pillar there is nobody to cooperate with.
    EXPECT_FALSE(g_Battle.CooperativeCheck(s.core, true));
    s.Pillar(9, true);
    SBtObjWork& idle = s.Pillar(10, false);
    // With true the check already agrees while one of the two pillars is idle. With false it
    // refuses until both are casting.
    EXPECT_TRUE(g_Battle.CooperativeCheck(s.core, true));
    EXPECT_EQ(g_Battle.CooperativeCheck(s.core, false), 0);
    idle.wActNo = ACT_ARTS_CAST;
    idle.wUseMagic = BOSS_PILLAR_CAST;
    ASSERT_EQ(g_Battle.CooperativeCheck(s.core, false), 1);
    // The successful check with false also starts the core's cast: a short AT and the cell (8, 8)
    // as its goal, although the core stands at (8, 4).
    EXPECT_EQ(s.core->dwAt, 20u);
    EXPECT_EQ(s.core->wActNo, ACT_ARTS_CAST);
    EXPECT_EQ(s.core->sTargetX, 8);
    EXPECT_EQ(s.core->sTargetZ, 8);
}

TEST(PillarBoss, PillarsJoinExtendOrStart)
{
    BossScene s;
    SBtObjWork& other = s.Pillar(9, true);
    // The joining pillar sets its own AT one behind this, to 301, so that its turn comes right
    // after.
    other.dwAt = 300;
    SBtObjWork& p = s.Pillar(10, false);
    p.MagicUse[0] = MakeAiEntry(Entry(1, 0, kFirstMove + 10));
    ASSERT_TRUE(ThinkBossPillar(&p));
    EXPECT_EQ(p.dwAt, 301u);
    EXPECT_EQ(p.wActNo, ACT_ARTS_CAST);
    // Already casting the pillar spell: the cast goes on, 30 later.
    p.wUseMagic = BOSS_PILLAR_CAST;
    p.MagicUse[0] = MakeAiEntry(Entry(1, 0, BOSS_PILLAR_CAST));
    p.OwnCraft[2][5] = 50;
    ASSERT_TRUE(ThinkBossPillar(&p));
    EXPECT_EQ(p.dwAt, 331u);
    // Alone and able: it starts at AT 1000.
    BossScene t;
    // The new scene holds no casting pillar that this one could join.
    SBtObjWork& q = t.Pillar(11, false);
    q.MagicUse[0] = MakeAiEntry(Entry(1, 0, kFirstMove + 10));
    ASSERT_TRUE(ThinkBossPillar(&q));
    EXPECT_EQ(q.dwAt, 1000u);
}

TEST(PillarBoss, ElementCycle)
{
    BossScene s;
    SBtObjWork& core = *s.core;
    // The steps run in sequence on one core that starts in state 0, so each row depends on the one
    // before. The odd states bring the defence bonus and raise one rate to 150, the even ones take
    // both back, and the fourth step closes the circle.
    struct Step {
        WORD state;
        bool defUp;
        int rate5, rate6;
    } const steps[] = {{1, true, 150, 100}, {2, false, 100, 100}, {3, true, 100, 150}, {0, false, 100, 100}};
    for (const Step& st : steps) {
        g_Battle.BossChangeElement(&core);
        EXPECT_EQ(core.wBossElement, st.state);
        const SBtCondition* c = FindCondition(&core, COND_DEF_UP);
        EXPECT_EQ(c != nullptr, st.defUp) << st.state;
        // The even states have no such condition, and the pointer is null then.
        if (c) {
            EXPECT_EQ(c->sValue, 20);
        }
        EXPECT_EQ(core.wElementRate[5], st.rate5);
        EXPECT_EQ(core.wElementRate[6], st.rate6);
        EXPECT_EQ(core.wElementRate[1], 100);
    }
}

TEST(PillarBoss, SeventhPillarGuardsTheCoreUntilOneIsLeft)
{
    BossScene s;
    SBtObjWork& core = *s.core;
    // Five pillars are already counted, so the first call brings the sixth and the second the
    // seventh, which puts up the guard.
    core.wBossSummonNo = 5;
    g_Battle.BossSummonPillars(&core, 0);
    EXPECT_FALSE(FindCondition(&core, COND_MAX_GUARD));
    g_Battle.BossSummonPillars(&core, 0);
    EXPECT_TRUE(FindCondition(&core, COND_MAX_GUARD));
    EXPECT_EQ(core.wBossSummonNo, 7);
    // Two pillars stand: the barrier holds.
    s.Pillar(9, false);
    SBtObjWork& second = s.Pillar(10, false);
    g_Battle.BossPillarBarrier(&core, true);
    EXPECT_TRUE(FindCondition(&core, COND_MAX_GUARD));
    // With false the call only updates wBossAiWord. With true it acts on that value and can take
    // the guard away, as the end of the test shows.
    g_Battle.BossPillarBarrier(&core, false);
    EXPECT_EQ(core.wBossAiWord, 0);
    // An empty HP bar and the KO condition are told apart: the word goes to 1 with the HP at 0 and
    // to 2 once the pillar is really down.
    second.Status.m_nHP = 0;
    g_Battle.BossPillarBarrier(&core, false);
    EXPECT_EQ(core.wBossAiWord, 1);
    SetCondition(&second, COND_KO, 0, 0);
    g_Battle.BossPillarBarrier(&core, false);
    EXPECT_EQ(core.wBossAiWord, 2);
    g_Battle.BossPillarBarrier(&core, true);
    EXPECT_FALSE(FindCondition(&core, COND_MAX_GUARD));
}

TEST(PillarBoss, RecallEmptiesTheStandingPillars)
{
    BossScene s;
    SBtObjWork& a = s.Pillar(9, false);
    SBtObjWork& b = s.Pillar(10, false);
    SetCondition(&b, COND_KO, 0, 0);
    // A fallen pillar gets some HP, so that a recall which wrongly touched it would be noticed.
    b.Status.m_nHP = 5;
    g_Battle.BossRecallPillars(s.core);
    EXPECT_EQ(a.Status.m_nHP, 0);
    EXPECT_EQ(a.wBossRecall, 1);
    EXPECT_EQ(b.Status.m_nHP, 5);
    EXPECT_EQ(b.wBossRecall, 0);
}

TEST(PillarBoss, SummonCellIsTheNearestByRouteThenYThenX)
{
    BossScene s;
    SBtObjWork& b = s.Enemy(9, 5, 5);
    D3DXVECTOR3 out;
    ASSERT_TRUE(g_Battle.FindSummonCell(&b, &out));
    // The searching object does not block its own cell, so it can stay where it is.
    EXPECT_EQ(out, D3DXVECTOR3(5, 0, 5));
    // The new object takes up cell (5, 5). Among the free cells one step away the one with the
    // lowest z is taken, which is (5, 4).
    s.Enemy(10, 5.5f, 5);
    ASSERT_TRUE(g_Battle.FindSummonCell(&b, &out));
    EXPECT_EQ(out, D3DXVECTOR3(5, 0, 4));
}

TEST(PillarBoss, BossUseMoveTestsOrStarts)
{
    BossScene s;
    SBtObjWork& o = *s.core;
    // With false the call only counts the targets the move would have and leaves the state at 0.
    EXPECT_EQ(g_Battle.BossUseMove(&o, 3, false), 1);  // one target: the party member
    EXPECT_EQ(o.wActNo, 0);
    ASSERT_EQ(g_Battle.BossUseMove(&o, 3, true), 1);
    EXPECT_EQ(o.wActType, BTC_CRAFT);
    // Move numbers are not table places: move 3 is craft entry 2, magic 72, and move 9 is arts
    // entry 3, magic 83. Both go straight to their run states without a cast.
    EXPECT_EQ(o.wUseMagic, kFirstMove + 2);
    EXPECT_EQ(o.wActNo, ACT_CRAFT_RUN);
    ASSERT_EQ(g_Battle.BossUseMove(&o, 9, true), 1);
    EXPECT_EQ(o.wActType, BTC_ARTS);
    EXPECT_EQ(o.wUseMagic, kFirstMove + 13);
    EXPECT_EQ(o.wActNo, ACT_ARTS_RUN);
    EXPECT_EQ(g_Battle.BossUseMove(&o, 15, true), 0);
    // An entry whose magic is 0 counts as missing, so the move has no targets.
    o.CraftUse[0] = MakeAiEntry(Entry(1, 0, 0));
    EXPECT_EQ(g_Battle.BossUseMove(&o, 0, false), 0);
}


// Effect data that plays: one enabled part.
struct PlayableEffect {
    SEffectData data{};
    PlayableEffect() { data.m_Part[0].m_byEnable = EFFECT_PART_ENABLED; }
};

TEST(PillarBoss, ObjectEffectTakesItsDataFromTheNumberedSlot)
{
    BossScene s;
    SBtObjWork& core = *s.core;
    // The effect slots and the core keep plain pointers to this data, so it is static and outlives
    // every effect started here.
    static PlayableEffect shared, system20, own2;
    ResetEffectWorks();
    g_EffectSlot[13] = &shared.data;
    g_EffectSlot[20] = &system20.data;
    core.hEffectData[2] = &own2.data;
    core.pDisp->Chr.m_vPos[0] = 8.0f;
    core.pDisp->Chr.m_vPos[2] = 9.0f;
    // The number selects the source. 20 is taken from the shared slot of that number, 128 from
    // slot 13, and 258 is the core's own data 2, which is 258 less 256. Own places 0 and 8 and
    // number 62 have nothing to play.
    struct Case {
        WORD effect;
        const SEffectData* expected;  // null: nothing starts
    } const cases[] = {
        {128, &shared.data}, {20, &system20.data}, {258, &own2.data}, {256, nullptr}, {264, nullptr}, {62, nullptr},
    };
    for (const Case& c : cases) {
        SBtEffectRequest r{};
        r.wObj = static_cast<WORD>(ObjIndex(&core));
        r.byAnchor = 1;
        r.wSource = r.wTarget = 255;
        r.wEffect = c.effect;
        r.vOffset = D3DXVECTOR3(0, 1, 0.5f);
        r.vScale = D3DXVECTOR3(1, 1, 1);
        // The handle of the started effect is kept under this number in the object, where the
        // checks below look for it.
        r.bySlot = 11;
        CBattleEffect* w = g_Battle.PutObjectEffect(&r);
        if (!c.expected) {
            EXPECT_EQ(w, nullptr) << c.effect;
            continue;
        }
        ASSERT_NE(w, nullptr) << c.effect;
        EXPECT_EQ(w->m_pData, c.expected) << c.effect;
        EXPECT_EQ(core.hEffect[11], w) << c.effect;
        // At the offset from the core's centre, where the core stands, not
        // the core's place added once more.
        D3DXVECTOR3 centre;
        GetObjectCentre(&centre, &core);
        EXPECT_NEAR(w->m_vPos.x, centre.x, 1e-4) << c.effect;
        EXPECT_NEAR(w->m_vPos.y, centre.y + 1.0f, 1e-4) << c.effect;
        EXPECT_NEAR(w->m_vPos.z, centre.z + 0.5f, 1e-4) << c.effect;
    }
    // Slot 255 keeps no handle; a number past the objects places nothing.
    SBtEffectRequest r{};
    r.wObj = static_cast<WORD>(ObjIndex(&core));
    r.wSource = r.wTarget = 255;
    r.wEffect = 128;
    r.vScale = D3DXVECTOR3(1, 1, 1);
    r.bySlot = 255;
    CBattleEffect* const hKept = core.hEffect[11];
    EXPECT_NE(g_Battle.PutObjectEffect(&r), nullptr);
    EXPECT_EQ(core.hEffect[11], hKept);
    // One past the last valid object number.
    r.wObj = BT_OBJ_COUNT;
    EXPECT_EQ(g_Battle.PutObjectEffect(&r), nullptr);
    // The running effects go first, because they still point at the data whose slots are cleared
    // next.
    ResetEffectWorks();
    g_EffectSlot[13] = g_EffectSlot[20] = nullptr;
    core.hEffectData[2] = nullptr;
}

// Global because the loader is a plain function pointer and has no other place to store what it
// was asked for.
std::vector<std::string> g_LoadedFiles;

// Stands in for the real file loader: it notes the path and has the device create a small texture,
// so the caller goes on as after a successful load although no file exists.
HRESULT RecordFileLoad(IDirect3DDevice8* pDevice, LPCSTR pszFile, UINT, UINT, UINT, DWORD, D3DFORMAT f, D3DPOOL pool,
                       DWORD, DWORD, D3DCOLOR, IDirect3DTexture8** pp)
{
    g_LoadedFiles.push_back(pszFile);
    return pDevice->CreateTexture(8, 8, 1, 0, f, pool, pp);
}

TEST(PillarBoss, TextureVariantFollowsTheElementState)
{
    std::unique_ptr<testkit::FakeDevice> dev = testkit::MakeCurrentFakeDevice();
    const BYTE byUseArchive = g_bUseArchive;
    // With the archive switched off the textures are read as single files, so each path reaches
    // the recording loader.
    g_bUseArchive = 0;
    SetTextureLoaders(RecordFileLoad, nullptr);
    std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s", "D:\\data\\");
    {
        BossScene s;
        SBtObjWork& core = *s.core;
        testkit::ModelDesc md = testkit::MakeStaticQuadModel();
        // A copy taken before the first name is changed, so both materials are alike except for
        // the texture.
        testkit::ModelMaterial second = md.frames[0].materials[0];
        md.frames[0].materials[0].texture[0] = "b3220x0a.bmp";
        second.texture[0] = "abcd";  // too short for a variant: left alone
        md.frames[0].materials.push_back(second);
        const std::vector<uint8_t> image = testkit::WriteModel(md);
        auto model = std::make_unique<CObjFile>();
        ASSERT_TRUE(model->Create(g_pd3dDevice, image.data(), image.size(), "core.x", false));
        ASSERT_EQ(model->CountMaterials(), 2);
        // The display work only borrows the model; the unique_ptr keeps owning it.
        core.pDisp->pModel[0] = model.get();
        core.pDisp->wModelNo = 0;
        // The wanted file follows from the model's texture name: the x becomes 0, 1 or 2 and the a
        // before the ending is gone. State 1 turns b3220x0a.bmp into b322010.bmp, and states 0 and
        // 2 share one file.
        struct Case {
            WORD state;
            const char* file;
        } const cases[] = {
            {0, "D:\\data\\monster\\boss32200\\b322000.bmp"},
            {1, "D:\\data\\monster\\boss32200\\b322010.bmp"},
            {2, "D:\\data\\monster\\boss32200\\b322000.bmp"},
            {3, "D:\\data\\monster\\boss32200\\b322020.bmp"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.state);
            // Cleared for each state, so the list shows only what this one change loads.
            g_LoadedFiles.clear();
            core.wBossElement = c.state;
            g_Battle.BossChangeTexture(&core);
            int k = 0;
            SObjMaterial* m = model->GetMaterial(&k);
            ASSERT_NE(m, nullptr);
            EXPECT_NE(m->slot[0].pTexture, nullptr);
            // The second state-0 name is in the cache already: no second load.
            if (c.state == 2) {
                EXPECT_TRUE(g_LoadedFiles.empty());
            } else {
                EXPECT_EQ(g_LoadedFiles, std::vector<std::string>{c.file});
            }
            k = 1;
            EXPECT_STREQ(model->GetMaterial(&k)->slot[0].szName, "abcd");
        }
        // No model: nothing happens.
        core.pDisp->pModel[0] = nullptr;
        g_LoadedFiles.clear();
        g_Battle.BossChangeTexture(&core);
        EXPECT_TRUE(g_LoadedFiles.empty());
        // The model is released while the fake device is still current, and before the cache is
        // flushed.
        model.reset();
    }
    // Loaders, data folder and archive flag are global, so they are put back for the tests that
    // follow. The cache is flushed before the device pointer is cleared, since its textures came
    // from that device.
    SetTextureLoaders(nullptr, nullptr);
    g_szDataDir[0] = '\0';
    g_bUseArchive = byUseArchive;
    g_TextureCache.Flush();
    g_pd3dDevice = nullptr;
}

} // namespace
