// The cooking screen's rules over the camp's tables: the recipe order and
// rows, the portions, the effect column, cooking (made items, eaten dishes,
// the gamble), the dish fades, and the screen itself through its keys.
#include <gtest/gtest.h>

#include <cstring>

#include "camp_screen_fixture.h"
#include "core/frame_util.h"
#include "menu/cooking.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "testkit/data_table_writer.h"

namespace {

using testkit::CampFixture;

constexpr int kStew = 1;      // eaten: HP 50, one snack
constexpr int kFeast = 2;     // eaten: revives, all HP, CP 20, one amulet
constexpr int kPotionPot = 3; // makes potions from 3 rings
constexpr int kBuff = 4;      // stat dish
constexpr int kGamble = 5;    // gamble dish
constexpr int kHidden = 6;    // never listed
constexpr int kPlain = 7;     // eaten, HP 0 (blank column), nothing needed
constexpr int kMystery = 98;  // the name of recipes not yet known

class CookingTest : public CampScreenTest {
protected:
    void SetUp() override
    {
        CampScreenTest::SetUp();
        m_Cook = testkit::CookTable({
            {kStew, {{CampFixture::kSnack, 1}}, 0, 0, 50, "Stew", "Stew help"},
            {kFeast, {{CampFixture::kAmulet, 1}}, COOK_REVIVES | COOK_CP, 20, 0xFFFF, "Feast", "Feast help"},
            {kPotionPot, {{CampFixture::kRing, 3}}, COOK_MAKES_ITEMS, CampFixture::kPotion, 0, "Pot", "Pot help"},
            {kBuff, {{CampFixture::kSnack, 1}}, COOK_STAT, 0, 5, "Buff", ""},
            {kGamble, {{CampFixture::kSnack, 1}}, COOK_GAMBLE, 0, 0, "Gamble", ""},
            {kHidden, {}, COOK_UNLISTED, 0, 0, "Hidden", ""},
            {kPlain, {}, 0, 0, 0, "Plain", ""},
            {kMystery, {{CampFixture::kSword, 1}}, 0, 0, 0, "Mystery", ""},
        });
        SetTextTable(T_COOK2, m_Cook.data(), static_cast<DWORD>(m_Cook.size()));
        for (int r : {kStew, kFeast, kPotionPot, kBuff, kGamble, kHidden, kPlain})
            SetLearnFlag(r);
        for (int c = 0; c < PLAYABLE_CHR_COUNT; ++c)
            g_GameState.m_ChrStatus[c].m_wCPMax = 200;
    }
    void TearDown() override
    {
        g_RecipeList.Reset();
        g_RecipeDetail.Reset();
        g_CookingPicture.Reset();
        CampScreenTest::TearDown();
    }
    static void SetCount(int nItem, int n)
    {
        for (SItemSlot& s : g_GameState.m_Items)
            if (s.m_wId == nItem) {
                s.m_wCount = static_cast<WORD>(n);
                return;
            }
        for (SItemSlot& s : g_GameState.m_Items)
            if (s.m_wId == 0) {
                s = SItemSlot{static_cast<WORD>(nItem), static_cast<WORD>(n)};
                return;
            }
    }
    static void ClearLearnFlag(int n) { g_GameState.m_byLearnFlags[n / 8] &= static_cast<BYTE>(~(1 << (n % 8))); }
    static bool Ready(const CWindow& w)
    {
        const WORD s = w.GetState();
        return IsWindowListed(&w) && (s & WINDOW_OPEN) && !(s & (WINDOW_GLIDE | WINDOW_CLOSING | WINDOW_DIMMED));
    }
    // A key for one frame once the window takes input.
    void ListKey(DWORD dwKey, std::function<bool()> ready)
    {
        Wait(4);
        m_Steps.push_back({0, -1, -1, nullptr, std::move(ready)});
        Wait(2);
        m_Steps.push_back({dwKey});
        m_Steps.push_back({});
    }
    static SChrStatus& S(int nChr) { return g_GameState.m_ChrStatus[nChr]; }
    std::vector<uint8_t> m_Cook;
};

TEST_F(CookingTest, RecipesListKnownPlainEatenAndLargerHpFirst)
{
    ClearLearnFlag(kStew);
    SetCount(CampFixture::kRing, 0);
    BuildRecipeList();
    const CRecipeListMenu& m = g_RecipeList;
    // Known: eaten plain dishes by HP (Feast 0xFFFF, Gamble 0 and Plain 0 keep
    // their order), then the made pot, then the stat dish; then the unknown.
    const std::vector<int> expected = {kFeast, kGamble, kPlain, kPotionPot, kBuff, kStew, kMystery};
    ASSERT_EQ(m.m_nRows, static_cast<int>(expected.size()));
    for (int i = 0; i < m.m_nRows; ++i)
        EXPECT_EQ(m.m_nRecipe[i], expected[i]) << "row " << i;
    const struct {
        int nRow, nState;
        const char* pszName;
    } rows[] = {
        {0, RECIPE_READY, "Feast"},    {3, RECIPE_SHORT, "Pot"},       // rings short
        {5, RECIPE_UNKNOWN, "Mystery"}, {6, RECIPE_UNKNOWN, "Mystery"},  // not yet known
    };
    for (const auto& r : rows) {
        EXPECT_EQ(m.m_nRowState[r.nRow], r.nState) << r.nRow;
        EXPECT_STREQ(m.m_pszNames[r.nRow], r.pszName) << r.nRow;
        EXPECT_EQ(m.m_dwEnable[r.nRow], r.nState == RECIPE_READY ? 1u : 0u) << r.nRow;
    }
    EXPECT_LT(CompareRecipes(kFeast, kStew), 0);
    EXPECT_GT(CompareRecipes(kBuff, kPotionPot), 0);
    EXPECT_GT(CompareRecipes(kPotionPot, kGamble), 0);
}

TEST_F(CookingTest, AListOfMoreThanTheRowsKeepsTheFirst81)
{
    std::vector<testkit::CookRecipe> many;
    for (int r = 1; r <= RECIPE_LAST; ++r) {
        many.push_back({r, {}, 0, 0, static_cast<uint16_t>(r), "R", ""});
        SetLearnFlag(r);
    }
    const std::vector<uint8_t> table = testkit::CookTable(many);
    SetTextTable(T_COOK2, table.data(), static_cast<DWORD>(table.size()));
    BuildRecipeList();
    EXPECT_EQ(g_RecipeList.m_nRows, RECIPE_LIST_MAX);
    // The largest HP first; 98 - 80 = 18 is the last row kept.
    EXPECT_EQ(g_RecipeList.m_nRecipe[0], 98);
    EXPECT_EQ(g_RecipeList.m_nRecipe[RECIPE_LIST_MAX - 1], 18);
    SetTextTable(T_COOK2, m_Cook.data(), static_cast<DWORD>(m_Cook.size()));
}

TEST_F(CookingTest, PortionsAreTheSmallestOfIngredientsRoomAnd99)
{
    const struct {
        int nRings;    // in the inventory; one more is worn by character 0
        int nPotions;  // held of the stack limit 99
        int nExpected;
    } cases[] = {
        {9, 95, 3},   // 10 / 3 = 3, room 4
        {9, 98, 1},   // room 1
        {9, 99, 0},   // no room
        {1, 0, 0},    // 2 / 3
        {98, 0, 33},  // 99 / 3
    };
    for (const auto& c : cases) {
        SetCount(CampFixture::kRing, c.nRings);
        SetCount(CampFixture::kPotion, c.nPotions);
        EXPECT_EQ(GetMaxPortions(kPotionPot), c.nExpected) << c.nRings << " rings, " << c.nPotions << " potions";
    }
    // Nothing needed and an item with a large room: capped at 99.
    EXPECT_EQ(GetMaxPortions(kPlain), 0);  // made item 0 has no room
    EXPECT_EQ(GetMaxPortions(200), 0);      // no such recipe
}

TEST_F(CookingTest, TheEffectColumnAndIconFollowTheFlags)
{
    const struct {
        int nRecipe;
        const char* pszText;
        int nIcon;
    } cases[] = {
        {kStew, "HP   50", 27},    {kFeast, "HP  MAX", 27}, {kPotionPot, "       ", 19},
        {kBuff, "STR   5", 22},    {kGamble, "HP    ?", 27}, {kPlain, "       ", 27},
    };
    for (const auto& c : cases) {
        char sz[16];
        EXPECT_STREQ(GetRecipeEffectText(c.nRecipe, sz), c.pszText) << c.nRecipe;
        EXPECT_EQ(GetRecipeIcon(c.nRecipe), c.nIcon) << c.nRecipe;
    }
}

TEST_F(CookingTest, CookingChangesItemsAndTheBattleMembers)
{
    struct SCase {
        const char* pszName;
        int nRecipe, nCount;
        bool bMemberDown;  // character 1 starts down at 0 HP
        std::function<void()> check;
        const char* pszMessage;
    };
    const SCase cases[] = {
        {"made", kPotionPot, 3, false,
         [] {
             EXPECT_EQ(GetItemCount(CampFixture::kPotion, false), 8);
             EXPECT_EQ(GetItemCount(CampFixture::kRing, false), 0);
         },
         "\x06#2C【Pot】#5Cを、3個手に入れた。"},
        {"eaten", kStew, 1, true,
         [] {
             EXPECT_EQ(S(0).m_nHP, 90);      // 40 + 50, capped at 100
             EXPECT_EQ(S(1).m_nHP, 0);       // down: not healed
             EXPECT_TRUE(IsChrDown(S(1)));
             EXPECT_EQ(GetItemCount(CampFixture::kSnack, false), 1);
         },
         "\x06#2C【Stew】#5Cを料理して食べた。\n全員のＨＰが50#5C回復した。"},
        {"revives, all HP and CP", kFeast, 1, true,
         [] {
             EXPECT_FALSE(IsChrDown(S(1)));
             EXPECT_EQ(S(1).m_nHP, S(1).m_nMaxHP);
             EXPECT_EQ(S(0).m_nHP, S(0).m_nMaxHP);
             EXPECT_EQ(S(2).m_wCP, 20);
             EXPECT_EQ(GetItemCount(CampFixture::kAmulet, false), 2);
         },
         "\x06#2C【Feast】#5Cを料理して食べた。\n全員のＨＰが65535#5C、ＣＰが20#5C回復した。"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pCamp->ResetState();
        for (int ch = 0; ch < PLAYABLE_CHR_COUNT; ++ch)
            S(ch).m_wCPMax = 200;
        SetCount(CampFixture::kRing, 9);
        SetCount(CampFixture::kPotion, 5);
        S(0).m_nHP = 40;
        if (c.bMemberDown) {
            S(1).m_nHP = 0;
            S(1).m_dwCondition |= CONDITION_DOWN;
        }
        m_Notices.clear();
        m_Sounds.clear();
        EXPECT_EQ(CookRecipe(c.nRecipe, c.nCount), 1);
        c.check();
        ASSERT_FALSE(m_Notices.empty());
        EXPECT_EQ(m_Notices.back(), c.pszMessage);
        EXPECT_EQ(m_Sounds.front(), 19);
    }
}

TEST_F(CookingTest, TheGambleKnocksOneMemberDownAndGivesTheOthersCp)
{
    S(2).m_nHP = 0;
    S(2).m_dwCondition |= CONDITION_DOWN;
    SeedRandom(7);
    const int d = [] {
        SeedRandom(7);
        return DrawGambleMember(4);
    }();
    SeedRandom(7);
    CookRecipe(kGamble, 1);
    int chrs[BATTLE_MEMBER_MAX];
    ASSERT_EQ(GetBattleMemberChrs(chrs), 4);
    for (int i = 0; i < 4; ++i) {
        const SChrStatus& s = S(chrs[i]);
        SCOPED_TRACE(i);
        EXPECT_FALSE(IsChrDown(s));
        if (i == d) {
            EXPECT_EQ(s.m_nHP, 1);
            EXPECT_EQ(s.m_wCP, 0);
        } else {
            EXPECT_EQ(s.m_wCP, 100);
            if (chrs[i] == 2)
                EXPECT_EQ(s.m_nHP, 1);  // raised from down
        }
    }
    EXPECT_EQ(m_Notices.size(), 5u);
    EXPECT_NE(std::find(m_Sounds.begin(), m_Sounds.end(), 75), m_Sounds.end());
    // A lone member is hit about every other time.
    int nHits = 0;
    SeedRandom(1);
    for (int i = 0; i < 1000; ++i)
        nHits += DrawGambleMember(1) == 0;
    EXPECT_GT(nHits, 400);
    EXPECT_LT(nHits, 600);
    for (int i = 0; i < 200; ++i)
        EXPECT_LT(DrawGambleMember(4), 4);
}

TEST(DishPicture, FadesRunThroughTheirStates)
{
    CDishPicture d;
    d.FadeOut();  // off: nothing to fade out
    EXPECT_EQ(d.m_nFade, DISH_OFF);
    d.FadeIn();
    EXPECT_EQ(d.m_nFade, DISH_FADE_IN_START);
    EXPECT_FLOAT_EQ(d.StepFade(1000), 0.0f);
    EXPECT_EQ(d.m_nFade, DISH_FADING_IN);
    EXPECT_FLOAT_EQ(d.StepFade(1100), 0.5f);
    d.FadeIn();  // already fading in: no restart
    EXPECT_EQ(d.m_nFade, DISH_FADING_IN);
    EXPECT_FLOAT_EQ(d.StepFade(1200), 1.0f);
    EXPECT_EQ(d.m_nFade, DISH_SHOWN);
    d.FadeOut();
    EXPECT_EQ(d.m_nFade, DISH_FADE_OUT_START);
    EXPECT_FLOAT_EQ(d.StepFade(2000), 1.0f);
    EXPECT_FLOAT_EQ(d.StepFade(2050), 0.75f);
    d.FadeOut();  // already fading out
    EXPECT_EQ(d.m_nFade, DISH_FADING_OUT);
    d.FadeIn();  // from a fade-out a fade-in starts again
    EXPECT_EQ(d.m_nFade, DISH_FADE_IN_START);
    d.m_nFade = DISH_FADING_OUT;
    EXPECT_FLOAT_EQ(d.StepFade(2000 + DISH_FADE_MS + 50), 0.0f);
    EXPECT_EQ(d.m_nFade, DISH_OFF);
}

// The screen: a full pot is refused with its message; the stew is cooked
// after a yes; cancel leaves with the field's input held off.
TEST_F(CookingTest, TheScreenCooksAChosenRowAndLeavesOnCancel)
{
    SetCount(CampFixture::kPotion, 99);
    SetCount(CampFixture::kRing, 9);
    ClearLearnFlag(kGamble);
    ClearLearnFlag(kPlain);
    ClearLearnFlag(kBuff);
    // Rows: Feast, Stew, Pot, then the unknown. The cursor starts on row 1.
    const auto listReady = [] { return Ready(g_RecipeList); };
    ListKey(KEY_DOWN, listReady);
    ListKey(KEY_ENTER, listReady);  // the full pot
    Probe([this] {
        ASSERT_FALSE(m_Notices.empty());
        EXPECT_EQ(m_Notices.back(), "これ以上持てません。");
    });
    ListKey(KEY_UP, listReady);
    Probe([] { EXPECT_EQ(g_RecipeDetail.m_nRecipe, kStew); }, 4);
    ListKey(KEY_ENTER, listReady);  // the stew: the question
    ListKey(KEY_UP, [] { return Ready(g_YesNoMenu); });  // "no" is offered first
    ListKey(KEY_ENTER, [] { return Ready(g_YesNoMenu); });
    ListKey(KEY_ESC, listReady);
    OpenRecipeList(120, 88);
    EXPECT_EQ(GetItemCount(CampFixture::kSnack, false), 1);
    EXPECT_EQ(g_GameState.m_dwInputLock, 20u);
    EXPECT_FALSE(g_RecipeList.IsOpen() && !(g_RecipeList.GetState() & WINDOW_CLOSING));
}

}  // namespace
