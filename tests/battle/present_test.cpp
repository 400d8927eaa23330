// The arts, crafts and items sub-menu, where the cursor starts when
// targeting begins, and the number renderer's quads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_present.h"
#include "battle/battle_present_placeholders.h"
#include "core/math_util.h"
#include "script/game_state.h"
#include "script/item_use.h"
#include "testkit/battle_fixture.h"
#include "ui/help_window.h"
#include "ui/list_window.h"
#include "ui/table_lookup.h"
#include "ui/ui_fixture.h"

namespace {

// The id is stored low byte first in bytes 6 and 7, so 260 becomes 4 and 1. The other bytes of the
// entry are left as they were.
void SetEntry(SBtActionEntry& e, int id)
{
    e.byData[6] = static_cast<BYTE>(id);
    e.byData[7] = static_cast<BYTE>(id >> 8);
}

// Sets up the UI first and a battle on top of it, with object 0 as the acting party member, and
// takes them down in the reverse order. The list window and the menu hooks are globals, so they
// are reset as well or they would reach into the next test.
class SubMenuTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_pBattle = std::make_unique<testkit::BattleFixture>();
        // The hook is a plain function pointer, so the lambda cannot capture anything and the
        // levels live in a static map. A craft missing there reports 999 and sorts behind the
        // learnt ones.
        g_BtMenuHooks.pfnGetCraftLearnLevel = [](int, int nCraft) { return s_Levels.count(nCraft) ? s_Levels[nCraft] : 999; };
        actor = &m_pBattle->Obj(0, BTF_PARTY);
        g_Battle.m_nActor = 0;
        s_Levels.clear();
    }
    void TearDown() override
    {
        g_ListWindow.Reset();
        g_BtMenuHooks = {};
        m_pBattle.reset();
        UiTest::TearDown();
    }
    // Joins the parallel arrays of the window and the sub-menu into one string per row, so order
    // and contents are compared together. "21:,:10:5:1" is id 21, icon ',', number 10, table index
    // 5, enabled.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> v;
        for (int i = 0; i < g_ListWindow.m_nItemCount; ++i)
            v.push_back(std::to_string(g_BtSubMenu.nId[i]) + ":" + static_cast<char>(g_ListWindow.m_byItemIcons[i]) +
                        ":" + std::to_string(g_ListWindow.m_nItemValues[i]) + ":" +
                        std::to_string(g_BtSubMenu.byTableIndex[i]) + ":" + std::to_string(g_BtSubMenu.dwEnabled[i]));
        return v;
    }

    static inline std::map<int, int> s_Levels;
    std::unique_ptr<testkit::BattleFixture> m_pBattle;
    SBtObjWork* actor = nullptr;
};

}  // namespace

TEST_F(SubMenuTest, CraftListOrder)
{
    // 141 a chain craft, 20 and 21 ordinary (21 the smaller sort word),
    // 22 and 23 equal in sort word (23 learnt earlier), 24 equal to both
    // and never learnt; 240 a Z-Craft.
    m_pBattle->SetMagic({{20, {.cost = 30, .extra30 = 0}},
                         {21, {.cost = 10}},
                         {22, {.cost = 50}},
                         {23, {.cost = 40}},
                         {24, {.cost = 60}},
                         {141, {.cost = 90}},
                         {240, {.cost = 150}}});
    // The sort word (at 18) goes in the record by hand.
    auto sortWord = [](int id, int w) {
        // The record is written in place, so SetMagic must have run before. One byte is stored,
        // enough for the small words used here.
        BYTE* rec = const_cast<BYTE*>(GetBattleMagicData(nullptr, id));
        rec[18] = static_cast<BYTE>(w);
    };
    sortWord(20, 5);
    sortWord(21, 2);
    sortWord(22, 7);
    sortWord(23, 7);
    sortWord(24, 7);
    s_Levels = {{22, 30}, {23, 12}};
    // The 0 is a hole, not an end: 21 and 23 behind it are still listed, with their table indexes
    // 5 and 6.
    const int table[] = {24, 20, 141, 22, 0, 21, 23};
    for (int i = 0; i < 7; ++i)
        SetEntry(actor->CraftUse[i], table[i]);
    SetEntry(actor->ZCraftUse[0], 240);
    // An entry is enabled when its cost is at most the CP: 22 at 50 still is, while 24 at 60, 141
    // at 90 and 240 at 150 are not.
    actor->Status.m_wCP = 50;

    // The chain craft comes first and the Z-Craft last, both with table index 255. Between them
    // the sort word decides, 2 for craft 21 before 5 for craft 20. The three crafts with word 7
    // follow by learn level: 23 at 12, 22 at 30, 24 at 999.
    g_Battle.OpenSubMenu(BT_SUBMENU_CRAFTS);
    // id : icon : number : table index : enabled
    const std::vector<std::string> expected = {"141:.:90:255:0", "21:,:10:5:1", "20:,:30:1:1", "23:,:40:6:1",
                                               "22:,:50:3:1",    "24:,:60:0:0", "240:*:0:255:0"};
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(g_Battle.m_bySubMenuKind, BT_SUBMENU_CRAFTS);
    EXPECT_EQ(g_nMouseWindow, 1);
    EXPECT_EQ(g_Battle.m_nCursorObj, -11);
    EXPECT_EQ(g_ListWindow.m_pfnSelect, &OnSubMenuSelect);
}

// A result of 1 in both directions means that such a pair has no order of its own: where the two
// end up depends on the order in which a caller passes them.
TEST_F(SubMenuTest, TiesOfTheComparatorAreNeverEqual)
{
    m_pBattle->SetMagic({{30, {}}, {31, {}}});
    // Same sort word, same (missing) learn level: 1 both ways; no object or
    // a non-playable one: 0.
    EXPECT_EQ(CompareBattleItems(actor, 30, 31), 1);
    EXPECT_EQ(CompareBattleItems(actor, 31, 30), 1);
    EXPECT_EQ(CompareBattleItems(nullptr, 30, 31), 0);
    actor->wChrId = 40;
    EXPECT_EQ(CompareBattleItems(actor, 30, 31), 0);
}

TEST_F(SubMenuTest, Accessory337KeepsOnlyTwoCrafts)
{
    m_pBattle->SetMagic({{50, {}}, {260, {}}, {263, {}}});
    actor->wChrId = 6;
    SetEntry(actor->CraftUse[0], 50);
    SetEntry(actor->CraftUse[1], 260);
    SetEntry(actor->CraftUse[2], 263);
    for (bool bFlag : {false, true}) {
        g_GameState.m_dwFlags2 = bFlag ? GAME_FLAGS_B_ACCESSORY_337 : 0;
        g_Battle.OpenSubMenu(BT_SUBMENU_CRAFTS);
        // Rows are matched by id and not by position, as the menu sorts its entries. No craft here
        // has a cost, so just the flag can disable one.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(g_BtSubMenu.dwEnabled[i], (bFlag && g_BtSubMenu.nId[i] == 50) ? 0u : 1u)
                << bFlag << " " << g_BtSubMenu.nId[i];
    }
}

TEST_F(SubMenuTest, ArtsEnabledUpToTheMembersEp)
{
    // With 40 EP a cost of 40 is still enabled and 41 is not. Entry 3 stays empty and ends the
    // list, unlike a hole among the crafts, so the count is 3.
    m_pBattle->SetMagic({{1, {.element = 2, .cost = 40}}, {2, {.cost = 41}}, {3, {.cost = 0}}});
    SetEntry(actor->MagicUse[0], 1);
    SetEntry(actor->MagicUse[1], 2);
    SetEntry(actor->MagicUse[2], 3);
    SetEntry(actor->MagicUse[4], 3);  // after the first empty entry: not listed
    actor->Status.m_wEP = 40;
    g_Battle.OpenSubMenu(BT_SUBMENU_ARTS);
    ASSERT_EQ(g_ListWindow.m_nItemCount, 3);
    EXPECT_EQ(g_BtSubMenu.dwEnabled[0], 1u);
    EXPECT_EQ(g_BtSubMenu.dwEnabled[1], 0u);
    EXPECT_EQ(g_BtSubMenu.dwEnabled[2], 1u);
    EXPECT_EQ(g_ListWindow.m_byItemIcons[0], GetElementIcon(2));
    EXPECT_EQ(g_ListWindow.m_nItemValues[1], 41);
}

TEST_F(SubMenuTest, RememberedCursorResetWhenTheListShrank)
{
    std::map<int, testkit::BtMagic> m;
    for (int id = 1; id <= 8; ++id)
        m[id] = {};
    m_pBattle->SetMagic(m);
    // The remembered place holds if the list kind is the same and top plus cursor is below the
    // number of rows: 2 + 3 = 5 fits 6 rows but not 5. Otherwise both go back to 0.
    struct Case {
        int nArts, nRememberedKind, nTop, nCursor, nExpectTop, nExpectCursor;
    } cases[] = {
        {8, BT_SUBMENU_ARTS, 2, 3, 2, 3},
        {6, BT_SUBMENU_ARTS, 2, 3, 2, 3},
        {5, BT_SUBMENU_ARTS, 2, 3, 0, 0},    // 2 + 3 is not below 5
        {8, BT_SUBMENU_CRAFTS, 2, 3, 0, 0},  // remembered for another list
    };
    for (const Case& c : cases) {
        // Unused entries are written as 0, or the 8 arts of the first case would still be there
        // when a later one wants 6 or 5.
        for (int i = 0; i < BT_MAGIC_ENTRIES; ++i)
            SetEntry(actor->MagicUse[i], i < c.nArts ? i + 1 : 0);
        g_ListWindow.m_nRemembered[0][0] = c.nTop;
        g_ListWindow.m_nRemembered[1][0] = c.nCursor;
        g_ListWindow.m_nRemembered[2][0] = c.nRememberedKind;
        g_Battle.OpenSubMenu(BT_SUBMENU_ARTS);
        EXPECT_EQ(g_ListWindow.m_nTop, c.nExpectTop) << c.nArts;
        EXPECT_EQ(g_ListWindow.m_nCursor, c.nExpectCursor) << c.nArts;
    }
}

TEST_F(SubMenuTest, SelectingAnEntryPreviewsTheAction)
{
    m_pBattle->SetMagic({{21, {}}, {141, {}}});
    SetEntry(actor->CraftUse[0], 21);
    SetEntry(actor->CraftUse[1], 141);
    struct Preview {
        int actor, kind, id;
        bool prepare;
    };
    // Static because the hook's lambda captures nothing, and therefore cleared by hand.
    static std::vector<Preview> s_Seen;
    s_Seen.clear();
    g_BtTurnHooks.pfnPreviewInit = [](int a, WORD k, WORD id, bool p) { s_Seen.push_back({a, k, id, p}); };
    actor->wActType = BTC_CRAFT;
    g_Battle.OpenSubMenu(BT_SUBMENU_CRAFTS);
    // Drops whatever opening the menu itself reported, so that just the three calls below are
    // counted. The last one, with row -1, must add nothing and leave wUseMagic at 21.
    s_Seen.clear();
    OnSubMenuSelect(0, 0, &g_ListWindow);  // the chain craft comes first
    OnSubMenuSelect(0, 1, &g_ListWindow);
    OnSubMenuSelect(0, -1, &g_ListWindow);
    ASSERT_EQ(s_Seen.size(), 2u);
    EXPECT_EQ(s_Seen[0].kind, BTC_CHAIN);
    EXPECT_EQ(s_Seen[0].id, 141);
    EXPECT_EQ(s_Seen[1].kind, BTC_CRAFT);
    EXPECT_EQ(actor->wUseMagic, 21);
    EXPECT_EQ(g_HelpWindow.m_nDecided, 0);
    // TearDown resets the menu hooks but not these, so the test has to do it.
    g_BtTurnHooks = {};
}

// ---- targeting ----

TEST(BattleFocus, NearestCandidateKeepsThePreviousTarget)
{
    testkit::BattleFixture f;
    f.Obj(0, BTF_PARTY);
    for (int n : {8, 9, 10})
        f.Obj(n, BTF_ENEMY);
    auto place = [](int n, float x, float z) {
        g_BtChrDisp[n].Chr.m_vPos[0] = x;
        g_BtChrDisp[n].Chr.m_vPos[2] = z;
    };
    place(0, 0, 0);
    place(8, 5, 5);
    place(9, 1, 1);
    place(10, 3, 0);
    // Seen from (0, 0), object 9 is about 1.4 away, 10 is 3 and 8 about 7.1. The nearest stands
    // last in the list, so neither list order nor the lowest number would give 9.
    g_Battle.m_pCandidate[0] = &g_BtObjWork[8];
    g_Battle.m_pCandidate[1] = &g_BtObjWork[10];
    g_Battle.m_pCandidate[2] = &g_BtObjWork[9];
    g_Battle.m_sCandidateCount = 3;
    EXPECT_EQ(g_Battle.PickNearestCandidate(0), 9);
    g_BtObjWork[0].wTarget2 = 8;  // still a candidate: kept though farther
    EXPECT_EQ(g_Battle.PickNearestCandidate(0), 8);
    g_BtObjWork[0].wTarget2 = 11;  // not a candidate
    EXPECT_EQ(g_Battle.PickNearestCandidate(0), 9);
    g_Battle.m_sCandidateCount = 0;
    g_BtObjWork[0].wTarget2 = BT_NONE;
    EXPECT_EQ(g_Battle.PickNearestCandidate(0), BT_NONE);
}

// ---- numbers ----

class BattleNumberTest : public DrawTest {
protected:
    // Must match the layout of the vertices in the recorded draws, since their raw data is read as
    // this type.
    struct SVertex {
        float x, y, z, rhw;
        DWORD dwColor;
        float u, v;
    };
    // Left edges of the digits drawn (ones digit first) of draw n.
    std::vector<float> Lefts(size_t n) const
    {
        std::vector<float> v;
        const auto verts = m_pDevice->m_Draws.at(n).As<SVertex>();
        // Each digit is two triangles, six vertices, and the first lies on the left edge. Adding
        // 0.5 takes back the half pixel by which the quads are shifted.
        for (size_t i = 0; i < verts.size(); i += 6)
            v.push_back(verts[i].x + 0.5f);
        return v;
    }
};

TEST_F(BattleNumberTest, DigitsLaidOutAndCentred)
{
    // Digits 16 wide that overlap by 0.3 of their width stand 16 - 4.8 = 11.2 apart. For 123 the
    // middle digit is centred with its left edge at 200 - 8, the ones digit is 11.2 to the right
    // at 203.2 and the hundreds digit 11.2 to the left at 180.8. -5 gives a single digit.
    struct Case {
        int nValue;
        std::vector<float> lefts;  // from the ones digit
    } cases[] = {
        {7, {200 - 8.0f}},
        {123, {200 + 3.2f, 200 - 8.0f, 200 - 19.2f}},
        {0, {200 - 8.0f}},
        {-5, {200 - 8.0f}},
    };
    for (const Case& c : cases) {
        Forget();
        DrawBattleNumber(c.nValue, 200, 100, 16, 32, 2, 0.3f, true, 0x80FF0000, 0xFFFFFF);
        ASSERT_EQ(m_pDevice->m_Draws.size(), 2u) << c.nValue;  // outline, then glyphs
        const auto lefts = Lefts(1);
        ASSERT_EQ(lefts.size(), c.lefts.size());
        for (size_t i = 0; i < lefts.size(); ++i)
            EXPECT_NEAR(lefts[i], c.lefts[i], 1e-3) << c.nValue << " digit " << i;
        const auto v = m_pDevice->m_Draws[1].As<SVertex>();
        EXPECT_NEAR(v[0].y + 0.5f, 100 - 16.0f, 1e-4);
        EXPECT_EQ(v[0].dwColor, 0x80FFFFFFu);  // glyphs in colour 2 with colour 1's alpha
        EXPECT_EQ(m_pDevice->m_Draws[0].As<SVertex>()[0].dwColor, 0x80FF0000u);
    }
    Forget();
    // Five digits are the most that is drawn: 100000 leaves no draw at all, 99999 gives five
    // quads.
    DrawBattleNumber(100000, 200, 100, 16, 32, 2, 0.3f, true, 0xFFFFFFFF, 0xFFFFFF);
    EXPECT_TRUE(m_pDevice->m_Draws.empty());
    DrawBattleNumber(99999, 0, 0, 16, 32, 2, 0.3f, false, 0xFFFFFFFF, 0xFFFFFF);
    EXPECT_EQ(Lefts(1).size(), 5u);
}

TEST_F(BattleNumberTest, CellsPerStyle)
{
    struct Case {
        int nStyle;
        size_t nDraws;
        float u0, v0, u1, v1;  // the last pass's cell of digit 3
    } cases[] = {
        {0, 1, (84 + 48) / 256.0f, 240 / 256.0f, (84 + 48 + 8) / 256.0f, 1.0f},
        {1, 2, 48 / 256.0f, 64 / 256.0f, 64 / 256.0f, 96 / 256.0f},
        {2, 2, 48 / 256.0f, 64 / 256.0f, 64 / 256.0f, 96 / 256.0f},
    };
    for (const Case& c : cases) {
        Forget();
        DrawBattleNumber(3, 10, 10, 8, 16, c.nStyle, 0, false, 0xFFFFFFFF, 0xFFFFFF);
        ASSERT_EQ(m_pDevice->m_Draws.size(), c.nDraws);
        const auto v = m_pDevice->m_Draws.back().As<SVertex>();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_FLOAT_EQ(v[0].u, c.u0);
        EXPECT_FLOAT_EQ(v[0].v, c.v0);
        EXPECT_FLOAT_EQ(v[5].u, c.u1);
        EXPECT_FLOAT_EQ(v[5].v, c.v1);
        // Styles 1 and 2 share the glyph cells and differ in the outline, the first draw, taken
        // from row 160 or 192 of the texture. Style 0 has no outline.
        if (c.nStyle) {
            const auto o = m_pDevice->m_Draws[0].As<SVertex>();
            EXPECT_FLOAT_EQ(o[0].v, (c.nStyle == 1 ? 160 : 192) / 256.0f);
        }
    }
}

// ---- where targeting starts, and the analysis window ----

TEST_F(SubMenuTest, FirstTargetPlacesCursorAndPointer)
{
    m_pBattle->SetMagic({{1, {.area = 13}}, {2, {.area = 14}}, {3, {.area = 2}}, {4, {.area = 11}}});
    CBattle& b = g_Battle;
    g_BtChrDisp[0].Chr.m_vPos[0] = 3.7f;
    g_BtChrDisp[0].Chr.m_vPos[2] = 5.2f;
    SBtObjWork& e = m_pBattle->Obj(9, BTF_ENEMY);
    g_BtChrDisp[9].Chr.m_vPos[0] = 6.0f;
    g_BtChrDisp[9].Chr.m_vPos[2] = 2.0f;
    g_BtChrDisp[9].nScreenCX = 111;
    g_BtChrDisp[9].nScreenCY = 222;
    actor->wActType = BTC_ARTS;
    auto proj = [](float x, float z) {
        const D3DXVECTOR3 p(x, 0, z);
        D3DXVECTOR3 s;
        ProjectToScreen(&p, &s, nullptr);
        return std::make_pair(static_cast<int>(s.x), static_cast<int>(s.y));
    };
    // Kind 13 starts on the cell (8, 8) and kind 14 on the actor's cell, where 3.7 and 5.2 are cut
    // to 3 and 5. Kinds 2 and 11 start on the candidate, the first with the pointer on its screen
    // centre, the second on its projected cell. Without a candidate the pointer goes to the
    // actor's exact position, not to its cell.
    struct Case {
        int nMagic;
        bool bCandidate;
        SHORT sX, sZ;
        int nCursorObj;
        bool bScreenCentre;  // the pointer on the target's screen centre
    } cases[] = {
        {1, true, 8, 8, -11, false},
        {2, true, 3, 5, -11, false},
        {3, true, 6, 2, 9, true},
        {4, true, 6, 2, 9, false},
        {3, false, 3, 5, -1, false},
    };
    for (const Case& c : cases) {
        actor->wUseMagic = static_cast<WORD>(c.nMagic);
        b.m_sCandidateCount = c.bCandidate ? 1 : 0;
        b.m_pCandidate[0] = c.bCandidate ? &e : nullptr;
        // Set before each case so that a 9 or -1 left by the case before cannot pass for a fresh
        // result.
        b.m_nCursorObj = -11;
        b.FocusFirstTarget();
        EXPECT_EQ(b.m_sCursorX, c.sX) << c.nMagic;
        EXPECT_EQ(b.m_sCursorZ, c.sZ) << c.nMagic;
        EXPECT_EQ(b.m_nCursorObj, c.nCursorObj) << c.nMagic;
        int x = 0, y = 0;
        GetLastMousePos(&x, &y);
        const auto want = c.bScreenCentre ? std::make_pair(111, 222)
                          : c.nCursorObj == -1 ? proj(3.7f, 5.2f)
                                               : proj(c.sX, c.sZ);
        EXPECT_EQ(std::make_pair(x, y), want) << c.nMagic;
    }
}

TEST_F(SubMenuTest, AnalysisOpensOncePerHoveredObject)
{
    struct Open {
        int x, obj;
        DWORD options;
        int detail;
    };
    static std::vector<Open> s_Opened;
    static int s_nClosed;
    s_Opened.clear();
    s_nClosed = 0;
    g_BtDrawHooks.pfnOpenAnalysis = [](int x, int y, int, int n, DWORD o, int d) {
        EXPECT_EQ(y, 48);
        s_Opened.push_back({x, n, o, d});
    };
    g_BtDrawHooks.pfnCloseAnalysis = [] { ++s_nClosed; };
    m_pBattle->Obj(8, BTF_ENEMY);
    SBtObjWork& ally = m_pBattle->Obj(1, BTF_PARTY);
    CBattle& b = g_Battle;
    b.m_nHoverObj = b.m_nShownHoverObj = -1;
    b.OpenAnalysis();
    EXPECT_TRUE(s_Opened.empty());
    b.m_nHoverObj = 8;
    b.OpenAnalysis();
    b.OpenAnalysis();  // the same object again: nothing
    ASSERT_EQ(s_Opened.size(), 1u);
    EXPECT_EQ(s_Opened[0].options, 0x09u);
    // Each change of the hovered object closes the window before a new one opens, even the first
    // time. Going 8, 1, 8, none makes four closes but three opens.
    EXPECT_EQ(s_nClosed, 1);
    EXPECT_TRUE(b.m_dwFlags & 0x40);
    ally.wQuartz[0].m_wQuartz = 657;  // details of enemies only
    b.m_nHoverObj = 1;
    b.OpenAnalysis();
    b.m_nHoverObj = 8;
    b.OpenAnalysis();
    ASSERT_EQ(s_Opened.size(), 3u);
    EXPECT_EQ(s_Opened[1].options, 0x09u);
    // The quartz sits on the ally, yet it is enemy 8 that now gets more options and the detail;
    // the ally's own window keeps 0x09.
    EXPECT_EQ(s_Opened[2].options, 0x3Bu);
    EXPECT_EQ(s_Opened[2].detail, 1);
    const float* p = g_BtChrDisp[8].Chr.m_vPos;
    const D3DXVECTOR3 v(p[0], p[1], p[2]);
    D3DXVECTOR3 s;
    ProjectToScreen(&v, &s, nullptr);
    // The window goes to the side away from the object: at 460 when it is left of x = 320,
    // otherwise at 64.
    EXPECT_EQ(s_Opened[2].x, s.x < 320 ? 460 : 64);
    b.m_nHoverObj = -1;  // leaving an object closes the window
    b.OpenAnalysis();
    EXPECT_EQ(s_nClosed, 4);
    EXPECT_EQ(s_Opened.size(), 3u);
    g_BtDrawHooks = {};
}
