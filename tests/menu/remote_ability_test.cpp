// The remote abilities: the bonus table's answers, the appliers on their
// cases, and the same appliers reached through the battle's hooks by its
// result code and through the status rebuild.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "camp_screen_fixture.h"
#include "menu/remote_ability.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"
#include "testkit/camp_fixture.h"

namespace {

// Selects a remote character for one scope. The member initialiser saves the old value before the
// constructor's body overwrites it, and the destructor puts it back even when an ASSERT leaves the
// test early.
struct SRemoteGuard {
    BYTE bySaved = g_GameState.m_byRemoteChr;
    explicit SRemoteGuard(int nChr) { g_GameState.m_byRemoteChr = static_cast<BYTE>(nChr); }
    ~SRemoteGuard() { g_GameState.m_byRemoteChr = bySaved; }
};

}  // namespace

TEST(RemoteAbility, TableAndTexts)
{
    // Valid characters are 0 to 31, so -1 and 32 are the nearest values outside and give null.
    EXPECT_EQ(GetRemoteAbilityBonus(-1), nullptr);
    EXPECT_EQ(GetRemoteAbilityBonus(32), nullptr);
    const SRemoteAbilityBonus* p = GetRemoteAbilityBonus(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0].dwKind, 11u);
    EXPECT_EQ(p[0].sAmount, 3);
    EXPECT_EQ(p[2].sAmount, -25);
    // These characters are in range, so the pointer is not null, but their entries all have kind
    // 0, which stands for no bonus.
    for (int c = 16; c < 32; ++c)
        for (int i = 0; i < REMOTE_BONUS_COUNT; ++i)
            EXPECT_EQ(GetRemoteAbilityBonus(c)[i].dwKind, 0u) << c;
    EXPECT_EQ(GetRemoteAbilityBonus(8)[2].dwKind, 0u) << "two bonuses only";
    EXPECT_EQ(GetRemoteAbilityText(32), nullptr);
    EXPECT_STREQ(GetRemoteAbilityText(16), "");
    // The name (none loaded here) padded to six full-width places, then the text.
    EXPECT_EQ(std::string(GetRemoteAbilityText(9)), "　　　　　　：SPD+2%、MOV+1、ADF-25%");
    // Kinds 1 and 4 pick their icon by the amount as well: kind 1 changes from 0xF0 to 0xF1
    // between 2 and -25, kind 4 from 0xF6 to 0xF7 between 50 and 0. Kinds 0 and 15 have no icon
    // and give -1.
    struct Icon {
        int type, value, icon;
    } icons[] = {{1, 2, 0xF0}, {1, -25, 0xF1}, {4, 50, 0xF6}, {4, 0, 0xF7}, {7, 20, 197}, {8, 1, 0xD0},
                 {9, 10, 199}, {10, 30, 200}, {11, 3, 201}, {12, 2, 185}, {13, 2, 183}, {14, 10, 184},
                 {0, 0, -1},   {15, 1, -1}};
    for (const Icon& i : icons)
        EXPECT_EQ(GetRemoteBonusIcon(i.type, i.value), i.icon) << i.type << " " << i.value;
}

// The cases of each applier, by the selected character (255 none).
TEST(RemoteAbility, AppliersOnTheirCases)
{
    // HP, EP and CP take their percentage from the maximum, so 2 % of 200 turns 10 CP into 14.
    // Experience and Kiral take it from the value itself: 10 % of 200 gives 220. Experience gains
    // at least 1, even from 0, while a Kiral count of 0 stays 0.
    struct Case {
        const char* what;
        int chr;
        int kind;        // the applier's type
        int value, max;  // in, and the maximum or cap
        int out;
    } cases[] = {
        {"HP 3% of 100 after a battle", 0, REMOTE_HP, 50, 100, 53},
        {"HP capped at the maximum", 0, REMOTE_HP, 99, 100, 100},
        {"HP without the ability", 1, REMOTE_HP, 50, 100, 50},
        {"HP with no selection", 255, REMOTE_HP, 50, 100, 50},
        {"EP 2%", 2, REMOTE_EP, 10, 100, 12},
        {"EP capped", 2, REMOTE_EP, 99, 100, 100},
        {"CP 2% of the cap", 4, REMOTE_CP, 10, 200, 14},
        {"experience: at least 1", 14, REMOTE_EXP, 0, 9999, 1},
        {"experience capped", 14, REMOTE_EXP, 9990, 9999, 9999},
        {"experience 10%", 15, REMOTE_EXP, 200, 9999, 220},
        {"experience with no selection", 255, REMOTE_EXP, 200, 9999, 200},
        {"Kiral 0 stays 0", 14, REMOTE_KIRAL, 0, 300, 0},
        {"Kiral 20%", 14, REMOTE_KIRAL, 100, 300, 120},
        {"Kiral capped", 10, REMOTE_KIRAL, 295, 300, 300},
        {"drop chance capped at 100", 10, REMOTE_DROP, 95, 100, 100},
        {"drop chance +10", 2, REMOTE_DROP, 50, 100, 60},
        {"drop chance with no selection", 255, REMOTE_DROP, 50, 100, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SRemoteGuard g(c.chr);
        int out = 0;
        // The appliers change a counter in place, and its width differs: DWORD for HP, WORD for
        // EP, CP, experience and Kiral, int for the drop chance. Copying in and out of an int lets
        // one comparison serve them all.
        switch (c.kind) {
        case REMOTE_HP: {
            DWORD dw = static_cast<DWORD>(c.value);
            ApplyRemoteRecoveryHP(&dw, static_cast<DWORD>(c.max));
            out = static_cast<int>(dw);
            break;
        }
        case REMOTE_EP:
        case REMOTE_CP: {
            WORD w = static_cast<WORD>(c.value);
            if (c.kind == REMOTE_EP)
                ApplyRemoteRecoveryEP(&w, static_cast<WORD>(c.max));
            else
                ApplyRemoteRecoveryCP(&w, static_cast<WORD>(c.max));
            out = w;
            break;
        }
        case REMOTE_EXP: {
            WORD w = static_cast<WORD>(c.value);
            ApplyRemoteExpBonus(&w, static_cast<WORD>(c.max));
            out = w;
            break;
        }
        case REMOTE_KIRAL: {
            // The Kiral applier takes an array of seven counters and not a single one; just the
            // first is filled and checked here.
            WORD k[7] = {static_cast<WORD>(c.value), 0, 0, 0, 0, 0, 0};
            ApplyRemoteKiralBonus(k, static_cast<WORD>(c.max));
            out = k[0];
            break;
        }
        default:
            // No maximum is passed to this applier, so the limit of 100 is its own and the table's
            // max column goes unused.
            out = c.value;
            ApplyRemoteRateBonus(&out);
            break;
        }
        EXPECT_EQ(out, c.out);
    }
}

namespace {

class RemoteBattleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the battle fixture is built, so that whatever its setup changes in the game
        // state is undone too.
        m_pSaved = std::make_unique<SGameState>(g_GameState);
        m_pFix = std::make_unique<testkit::BattleFixture>();
        // Installed once the battle fixture exists, so nothing its construction does to
        // g_BtMenuHooks can displace the entries under test.
        InstallRemoteAbilityHooks();
        g_BtLifeHooks = {};
    }
    void TearDown() override
    {
        g_BtMenuHooks = {};
        g_BtLifeHooks = {};
        // The battle fixture goes before the game state is copied back, so the saved copy has the
        // last word.
        m_pFix.reset();
        g_GameState = *m_pSaved;
    }
    testkit::CampHookGuard m_Hooks;
    std::unique_ptr<SGameState> m_pSaved;
    std::unique_ptr<testkit::BattleFixture> m_pFix;
};

}  // namespace

// The battle's results take the experience and Kiral bonuses of the
// selected character (14: experience +10 %, Kiral +20 %) through its hooks.
TEST_F(RemoteBattleTest, ResultsTakeTheBonusesThroughTheBattlesHooks)
{
    // Static, so the lambdas below can use it without a capture; a lambda that captures can't
    // become a plain function pointer.
    static std::vector<std::string> s_Shown;
    s_Shown.clear();
    // Reports a press at every question, so the results move on without a player.
    g_BtLifeHooks.pfnButtonPressed = [] { return true; };
    g_BtLifeHooks.pfnOpenExpWindows = [](const int*, const int* e) { s_Shown.push_back("exp " + std::to_string(e[0])); };
    g_BtLifeHooks.pfnOpenKiralWindow = [](const WORD* k) {
        s_Shown.push_back("kiral " + std::to_string(k[0]) + " " + std::to_string(k[2]));
    };
    // Character 14 has both bonuses; 255, no selection, is the control run on the same numbers.
    for (int nChr : {14, 255}) {
        SCOPED_TRACE(nChr);
        s_Shown.clear();
        g_GameState.m_byRemoteChr = static_cast<BYTE>(nChr);
        SBtObjWork& m = m_pFix->Obj(0, BTF_PARTY);
        m.wChrId = 0;
        m.Status.m_wLevel = 1;
        m.Status.m_dwExp = 0;
        // Set again on each pass, as the appliers work in place and the second run must not start
        // from the raised value of the first.
        m.wExpGain = 40;
        m_pFix->Obj(8, BTF_ENEMY);
        for (auto& e : g_Battle.m_LearnedCraft)
            e = {0xFFFF, 0xFFFF};
        std::memset(g_Battle.m_wKiral, 0, sizeof(g_Battle.m_wKiral));
        g_Battle.m_wKiral[2] = 100;
        g_Battle.m_byResult = 0;
        g_Battle.m_nMode = 32;
        // Runs the results until ShowResults returns false, moving the battle clock on by 1000
        // each time. The limit of 100 frames keeps results that never end from hanging the test.
        for (int nFrames = 0; nFrames < 100 && g_Battle.ShowResults(); ++nFrames)
            g_dwBtElapsed += 1000;
        // For 14, 10 % of 40 adds 4 experience and 20 % of 100 adds 20 Kiral; counter 0 stays 0
        // either way.
        const std::vector<std::string> expect =
            nChr == 14 ? std::vector<std::string>{"exp 44", "kiral 0 120"} : std::vector<std::string>{"exp 40", "kiral 0 100"};
        EXPECT_EQ(s_Shown, expect);
    }
}

// The status rebuild adds the selected character's stat bonuses (3: ATS
// +5 %, ADF +50 %, DEF -5 %) and leaves them out when asked.
TEST_F(CampScreenTest, TheStatusRebuildTakesTheStatBonuses)
{
    InstallRemoteAbilityHooks();
    // True as second argument leaves the remote bonuses out, which gives the baseline. It is
    // copied, because the next rebuild writes the same entry.
    RecalcChrStatus(1, true);
    const SChrStatus plain = g_GameState.m_ChrStatus[1];
    SRemoteGuard g(3);
    RecalcChrStatus(1, false);
    const SChrStatus& s = g_GameState.m_ChrStatus[1];
    // The change is at least 1: an ATS of 12 gives 12 * 5 / 100 = 0 in whole numbers, so 1 is
    // added. DEF loses at least 1 in the same way.
    EXPECT_EQ(s.m_sStat[STAT_ATS], plain.m_sStat[STAT_ATS] + std::max(1, plain.m_sStat[STAT_ATS] * 5 / 100));
    EXPECT_EQ(s.m_sStat[STAT_ADF], plain.m_sStat[STAT_ADF] + plain.m_sStat[STAT_ADF] * 50 / 100);
    EXPECT_EQ(s.m_sStat[STAT_DEF], plain.m_sStat[STAT_DEF] - std::max(1, plain.m_sStat[STAT_DEF] * 5 / 100));
    EXPECT_EQ(s.m_sStat[STAT_STR], plain.m_sStat[STAT_STR]);
    // The guard still selects 3, so the argument alone brings back the plain value. It also shows
    // that a rebuild starts afresh and does not build on bonuses added before.
    RecalcChrStatus(1, true);
    EXPECT_EQ(g_GameState.m_ChrStatus[1].m_sStat[STAT_ATS], plain.m_sStat[STAT_ATS]);
}

// The recovery, experience, Kiral and drop entries of the battle's table
// as the battle's finish and results call them (ints and word counters).
TEST_F(RemoteBattleTest, TheBattleHooksReachTheAppliers)
{
    const SBtMenuHooks& h = g_BtMenuHooks;
    // Stops the test here when an entry is empty, since a call through a null pointer would end
    // the whole run.
    ASSERT_TRUE(h.pfnApplyRemoteRecovery && h.pfnApplyRemoteStatBonus && h.pfnApplyRemoteKiralBonus &&
                h.pfnApplyRemoteRateBonus);
    g_GameState.m_byRemoteChr = 0;
    // The hook takes ints while the appliers work on DWORD and WORD, so these calls also cover the
    // conversion both ways.
    int hp = 50, ep = 10, cp = 10;
    h.pfnApplyRemoteRecovery(REMOTE_HP, &hp, 100);
    h.pfnApplyRemoteRecovery(REMOTE_EP, &ep, 100);
    h.pfnApplyRemoteRecovery(REMOTE_CP, &cp, 200);
    EXPECT_EQ(hp, 53);
    EXPECT_EQ(ep, 10) << "character 0 has no EP bonus";
    EXPECT_EQ(cp, 10);
    g_GameState.m_byRemoteChr = 4;
    h.pfnApplyRemoteRecovery(REMOTE_CP, &cp, 200);
    EXPECT_EQ(cp, 14);
    g_GameState.m_byRemoteChr = 10;
    int nChance = 95;
    h.pfnApplyRemoteRateBonus(&nChance);
    EXPECT_EQ(nChance, 100);
    // Each counter is raised by itself, here by 30 %: 10 becomes 13, 280 would be 364 and is held
    // at 300, and 0 stays 0.
    WORD k[7] = {0, 10, 0, 0, 0, 0, 280};
    h.pfnApplyRemoteKiralBonus(k, 300);
    EXPECT_EQ(k[0], 0);
    EXPECT_EQ(k[1], 13);
    EXPECT_EQ(k[6], 300);
    g_GameState.m_byRemoteChr = 255;
    int nExp = 5;
    // The minimum gain of 1 belongs to the bonus; with nobody selected it must not apply, or 5
    // would become 6.
    h.pfnApplyRemoteStatBonus(&nExp, 9999);
    EXPECT_EQ(nExp, 5);
}
