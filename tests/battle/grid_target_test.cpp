/*
 * Checks whom and what a battle action covers on the grid: target lists, auto-target candidates,
 * cell lists, and outcomes built on them such as provoking, swapping places and ring cells. Each
 * test puts objects into numbered slots of a scene and calls the battle code, mostly through the
 * global g_Battle. Results are read back from the acting object's target array or from lists in
 * g_Battle, so a later call in a test starts from what an earlier one left there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grid_scene.h"
#include "script/game_state.h"
#include "script/item_use.h"

namespace {

using gridtest::GridScene;
using gridtest::Place;
using testkit::BtMagic;

// Only the first byTargetNum entries count; what lies behind them may be left from an earlier list
// and is not compared.
std::vector<int> Targets(const SBtObjWork& o)
{
    return std::vector<int>(o.wTarget, o.wTarget + o.byTargetNum);
}

std::vector<int> Candidates()
{
    std::vector<int> v;
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i)
        v.push_back(ObjIndex(g_Battle.m_pCandidate[i]));
    return v;
}

TEST(GridTargetRule, IsValidTargetInItsOrder)
{
    GridScene s;
    SBtObjWork& a = s.Put(0, BTF_PARTY, 2, 2);
    SBtObjWork& c = s.Put(8, BTF_ENEMY, 4, 4);
    c.dwStatusId = 77;
    struct Case {
        const char* name;
        void (*change)(SBtObjWork&);
        WORD side;
        bool ko, self;
        DWORD id, mask;
        bool want;
    };
    // The absent, barred, excluded and vanished rows pass both ko and self as true, so the refusal
    // cannot come from a missing permission. An id of 0 asks for none: "plain" passes although the
    // target's id is 77, while asking for 78 fails.
    const Case cases[] = {
        {"plain", [](SBtObjWork&) {}, BTF_ENEMY, false, false, 0, 0, true},
        {"other side", [](SBtObjWork&) {}, BTF_PARTY, false, false, 0, 0, false},
        {"both sides", [](SBtObjWork&) {}, BTF_PARTY | BTF_ENEMY, false, false, 0, 0, true},
        {"required id", [](SBtObjWork&) {}, BTF_ENEMY, false, false, 77, 0, true},
        {"other id", [](SBtObjWork&) {}, BTF_ENEMY, false, false, 78, 0, false},
        {"absent", [](SBtObjWork& o) { o.wFlags |= BTF_ABSENT; }, BTF_ENEMY, true, true, 0, 0, false},
        {"never a target", [](SBtObjWork& o) { o.wFlags2 |= 0x1000; }, BTF_ENEMY, true, true, 0, 0, false},
        {"excluded", [](SBtObjWork& o) { SetCondition(&o, COND_SLEEP, 3, 0); }, BTF_ENEMY, true, true, 0,
         COND_DISABLING, false},
        {"vanished", [](SBtObjWork& o) { SetCondition(&o, COND_VANISH, 3, 0); }, BTF_ENEMY, true, true, 0, 0, false},
        {"down", [](SBtObjWork& o) { SetCondition(&o, COND_KO, 0, 0); }, BTF_ENEMY, false, true, 0, 0, false},
        {"down allowed", [](SBtObjWork& o) { SetCondition(&o, COND_KO, 0, 0); }, BTF_ENEMY, true, true, 0, 0, true},
    };
    for (const Case& k : cases) {
        // The changes stay on the object, so slot 8 is put again for each row. "down allowed"
        // expects true after rows that set sleep and vanish, which works only if Put starts the
        // slot afresh.
        SBtObjWork& t = s.Put(8, BTF_ENEMY, 4, 4);
        t.dwStatusId = 77;
        k.change(t);
        EXPECT_EQ(IsValidTarget(&a, &t, k.side, k.ko, k.self, k.id, k.mask), k.want) << k.name;
    }
    EXPECT_FALSE(IsValidTarget(&a, &a, BTF_PARTY, false, false, 0, 0));
    EXPECT_TRUE(IsValidTarget(&a, &a, BTF_PARTY, false, true, 0, 0));
    (void)c;
}

TEST(GridTargetList, WholeFieldLimitedAndCellDisc)
{
    GridScene s;
    std::map<int, BtMagic> magic = {
        {0, {}},
        {10, BtMagic{.flags = 0x40, .area = 13}},
        {11, BtMagic{.flags = 0x10, .area = 14, .size = 5}},
        {12, BtMagic{.flags = 0x10, .area = 18, .size = 2500}},
    };
    // Same as record 11 except b1, which caps the list at two. The cap follows object order, not
    // distance: 9 lies 1.5 from the cell and 10 about 1.41, yet 9 stays and 10 is dropped.
    magic[303] = BtMagic{.flags = 0x10, .area = 14, .size = 5, .b1 = 2};
    s.fx.SetMagic(magic);
    SBtObjWork& a = s.Put(0, BTF_PARTY, 2, 2);
    a.wActType = BTC_ARTS;
    s.Put(1, BTF_PARTY, 16, 16);
    s.Put(2, BTF_PARTY, 9, 3);
    s.Put(8, BTF_ENEMY, 5, 5);
    s.Put(9, BTF_ENEMY, 6.5f, 5);
    s.Put(10, BTF_ENEMY, 6, 6);
    s.Put(11, BTF_ENEMY, 14, 14);
    const SHORT cell[2] = {5, 5};
    // Kind 13 with self: the actor, then everybody of the side, range or not.
    a.wUseMagic = 10;
    g_Battle.MakeTargetList(&a, -1, cell);
    EXPECT_EQ(Targets(a), (std::vector<int>{0, 1, 2}));
    // Kind 14 within reach of the centre, without and with a limit of 2.
    a.wUseMagic = 11;
    g_Battle.MakeTargetList(&a, -1, cell);
    EXPECT_EQ(Targets(a), (std::vector<int>{8, 9, 10}));
    a.wUseMagic = 303;
    g_Battle.MakeTargetList(&a, -1, cell);
    EXPECT_EQ(Targets(a), (std::vector<int>{8, 9}));
    // Kind 18: only objects on a cell centre of the disc.
    a.wUseMagic = 12;
    // Object 9 is inside the radius of 2.5 but at x = 6.5, between two cell centres, so it is left
    // out; 10 at (6, 6) is kept.
    g_Battle.MakeTargetList(&a, -1, cell);
    EXPECT_EQ(Targets(a), (std::vector<int>{8, 10}));
    // Offsets by squared distance: 1 at 0, 4 at 1, 4 at 2, 4 at 4 and 8 at 5 make 21; the next, 8,
    // is outside.
    EXPECT_EQ(g_Battle.m_AreaCells.dwCount, 21u);  // x^2 + z^2 < 6.25
    // -11 ends with an empty list.
    g_Battle.MakeTargetList(&a, -11, cell);
    EXPECT_TRUE(Targets(a).empty());
}

TEST(GridTargetList, DiscsAroundTheGivenTarget)
{
    GridScene s;
    s.fx.SetMagic({{0, {}},
                   {20, BtMagic{.flags = 0x10, .area = 2, .size = 2}},
                   {21, BtMagic{.flags = 0x10, .area = 1}}});
    SBtObjWork& a = s.Put(0, BTF_PARTY, 2, 2);
    a.wActType = BTC_ARTS;
    s.Put(1, BTF_PARTY, 8, 9);
    s.Put(8, BTF_ENEMY, 12, 12);
    s.Put(9, BTF_ENEMY, 8, 8);
    s.Put(10, BTF_ENEMY, 10, 8);
    a.wUseMagic = 20;
    // The disc is centred on object 9, which is listed too. Object 10 is 2 away and fits the size
    // of 2, object 8 is about 5.7 away, and member 1 is just 1 away but on the wrong side.
    g_Battle.MakeTargetList(&a, 9, nullptr);
    EXPECT_EQ(Targets(a), (std::vector<int>{9, 10}));
    // A given target not of the wanted side ends the list with it alone.
    g_Battle.MakeTargetList(&a, 1, nullptr);
    EXPECT_EQ(Targets(a), (std::vector<int>{1}));
    a.wUseMagic = 21;
    g_Battle.MakeTargetList(&a, 10, nullptr);
    EXPECT_EQ(Targets(a), (std::vector<int>{10}));
    g_Battle.MakeTargetList(&a, -1, nullptr);
    EXPECT_TRUE(Targets(a).empty());
}

TEST(GridTargetList, RectanglesByCentreAndByTouchingBothLongSides)
{
    GridScene s;
    s.fx.SetMagic({{0, {}}, {30, BtMagic{.flags = 0x10, .area = 12, .reach = 8, .size = 2}}});
    SBtObjWork& a = s.Put(0, BTF_PARTY, 8, 2);
    a.wActType = BTC_ARTS;
    a.wUseMagic = 30;
    s.Put(8, BTF_ENEMY, 8, 8);           // the given target: not listed by kind 12
    s.Put(9, BTF_ENEMY, 8.5f, 5);        // inside
    s.Put(10, BTF_ENEMY, 12, 5);         // outside
    // Width 2 around the axis x = 8 puts the long sides at 7 and 9. Radius 2.5 makes this object
    // span 6.8 to 11.8, across both. Object 12 with radius 1 spans 8.3 to 10.3 and meets just the
    // side at 9, so it is not listed.
    SBtObjWork& big = s.Put(11, BTF_ENEMY, 9.3f, 6);
    big.fRadius = 2.5f;                  // reaches both long sides
    SBtObjWork& mid = s.Put(12, BTF_ENEMY, 9.3f, 7);
    mid.fRadius = 1.0f;                  // reaches one side only
    s.Put(13, BTF_ENEMY, 8, 12);         // beyond the length
    g_Battle.MakeTargetList(&a, 8, nullptr);
    EXPECT_EQ(Targets(a), (std::vector<int>{9, 11}));
    // The four corners are kept for drawing: 2 wide, from the actor on.
    EXPECT_NEAR(g_Battle.m_vRectCorner[0].x, 7.0f, 1e-4);
    EXPECT_NEAR(g_Battle.m_vRectCorner[1].x, 9.0f, 1e-4);
    EXPECT_NEAR(g_Battle.m_vRectCorner[0].z, 2.0f, 1e-4);
    // The far edge is 8.5 from the actor's z of 2: the reach of 8 plus half a cell. Object 13 at z
    // = 12 is therefore out.
    EXPECT_NEAR(g_Battle.m_vRectCorner[2].z, 10.5f, 1e-4);
}

TEST(GridTargetList, OwnCraftCirclesTurnWithTheFacingAndStayInsideTheirData)
{
    GridScene s;
    SBtObjWork& a = s.Put(8, BTF_ENEMY, 8, 8);
    a.wActType = BTC_CRAFT;
    a.wUseMagic = 1000;
    a.OwnCraft[0][0] = 0xE8;
    a.OwnCraft[0][1] = 0x03;
    a.OwnCraft[0][2] = 0x10;
    a.OwnCraft[0][5] = 16;
    s.Put(0, BTF_PARTY, 5, 8);
    s.Put(1, BTF_PARTY, 8, 11);
    // One circle 3 ahead (+z) of radius 0.5, a second one cut off.
    std::vector<BYTE> area = {0, 2, 0, 0, 0, 0, 0xB8, 0x0B, 0, 0, 0xF4, 0x01, 0, 0, 0, 0};
    // The object keeps a bare pointer into the vector, so area must outlive the calls and must not
    // grow. The edit of area[0] further down is seen without setting the pointer again.
    a.pOwnArea[0] = area.data();
    a.dwOwnAreaSize[0] = static_cast<DWORD>(area.size());
    g_Battle.MakeTargetList(&a, -1, nullptr);
    EXPECT_EQ(Targets(a), (std::vector<int>{1}));
    // Nobody moves, the circle turns: before it lay on member 1 at (8, 11), now it lies on member
    // 0 at (5, 8).
    g_Battle.SetFacing(&a, 90.0f);
    g_Battle.MakeTargetList(&a, -1, nullptr);
    EXPECT_EQ(Targets(a), (std::vector<int>{0}));
    area[0] = 1;
    g_Battle.MakeTargetList(&a, -1, nullptr);
    EXPECT_TRUE(Targets(a).empty());
}

TEST(GridCandidates, SelfOnlyCharmAndEarlyEnd)
{
    GridScene s;
    s.fx.SetMagic({{0, BtMagic{.flags = 0x10, .area = 4, .reach = 3}},
                   {40, BtMagic{.flags = 0x40, .area = 13}},
                   {41, BtMagic{.flags = 0x10, .area = 8}}});
    SBtObjWork& a = s.Put(0, BTF_PARTY, 4, 4);
    s.Put(8, BTF_ENEMY, 6, 4);
    s.Put(9, BTF_ENEMY, 14, 14);
    // Without charm the forced target has no effect: object 8, 2 cells away and within the reach
    // of 3, is picked, and the far 9 is not.
    a.wForcedTarget = 9;
    g_Battle.PickAutoTarget(&a, BTC_ATTACK, false);
    EXPECT_EQ(Candidates(), (std::vector<int>{8}));
    // The cells the candidates cover.
    EXPECT_TRUE(IsInCellList(6, 4));
    EXPECT_FALSE(IsInCellList(7, 4));
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 1u);
    // Charmed with the forced target out of reach: nobody at all.
    SetCondition(&a, COND_CHARM, 3, 0);
    g_Battle.PickAutoTarget(&a, BTC_ATTACK, false);
    EXPECT_TRUE(Candidates().empty());
    a.wForcedTarget = 8;
    g_Battle.PickAutoTarget(&a, BTC_ATTACK, false);
    EXPECT_EQ(Candidates(), (std::vector<int>{8}));
    RemoveCondition(&a, COND_CHARM);
    // Self-only records list the actor alone.
    a.wActType = BTC_ARTS;
    a.wUseMagic = 40;
    g_Battle.PickAutoTarget(&a, BTC_ARTS, false);
    EXPECT_EQ(Candidates(), (std::vector<int>{0}));
    // Kinds without objects stop at once, before the cells are listed.
    a.wActType = BTC_CRAFT;
    a.wUseMagic = 41;
    // The calls above left cells behind, so the list is emptied first; the count of 0 then shows
    // that the pick ended before adding one.
    g_Battle.ClearRangeCells();
    g_Battle.PickAutoTarget(&a, BTC_CRAFT, false);
    EXPECT_TRUE(Candidates().empty());
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 0u);
}

TEST(GridCells, RangeCellsAreUniqueAndSkipBlockedCellsNobodyStandsOn)
{
    std::vector<std::string> g = gridtest::kOpen;
    g[3][3] = '#';
    g[5][5] = '#';
    GridScene s(g);
    s.Put(8, BTF_ENEMY, 5, 5);
    g_Battle.ClearRangeCells();
    g_Battle.AddRangeCell(2, 2);
    g_Battle.AddRangeCell(2, 2);
    g_Battle.AddRangeCell(3, 3);
    g_Battle.AddRangeCell(5, 5);
    g_Battle.AddRangeCell(17, 2);
    // Five calls leave two cells: (2, 2) enters once, (3, 3) is blocked and empty, (17, 2) is off
    // the grid, and the blocked (5, 5) stays because object 8 stands there.
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 2u);
    EXPECT_TRUE(IsInCellList(5, 5));
    g_Battle.ClearAreaCells();
    g_Battle.AddAreaCell(5, 5);
    g_Battle.AddAreaCell(4, 5);
    // Area cells are stricter: an occupant does not save the blocked (5, 5), so just (4, 5) is
    // kept.
    EXPECT_EQ(g_Battle.m_AreaCells.dwCount, 1u);
}

TEST(GridCells, ActionCellsByKindAndCharm)
{
    GridScene s;
    s.fx.SetMagic({{0, {}},
                   {50, BtMagic{.flags = 0x10, .area = 13}},
                   {51, BtMagic{.flags = 0x10, .area = 14}},
                   {52, BtMagic{.area = 19}},
                   {53, BtMagic{.flags = 0x10, .area = 11, .reach = 2}}});
    SBtObjWork& a = s.Put(0, BTF_PARTY, 4, 4, 3);
    a.wActType = BTC_CRAFT;
    g_Battle.m_nActor = 0;
    MakeObjDistanceTable(&a, true, true, true);
    a.wUseMagic = 50;
    g_Battle.ListActionCells(&a, BTC_CRAFT);
    ASSERT_EQ(g_Battle.m_RangeCells.dwCount, 1u);
    EXPECT_TRUE(IsInCellList(8, 8));
    a.wUseMagic = 51;
    g_Battle.ListActionCells(&a, BTC_CRAFT);
    EXPECT_TRUE(IsInCellList(4, 4));
    a.wUseMagic = 52;
    g_Battle.ListActionCells(&a, BTC_CRAFT);
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 29u);  // the cells MOV 3 reaches
    a.wUseMagic = 53;
    g_Battle.ListActionCells(&a, BTC_CRAFT);
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 21u);  // within 2.5 of the actor
    SBtObjWork& f = s.Put(8, BTF_ENEMY, 5, 5);
    a.wForcedTarget = 8;
    SetCondition(&a, COND_CHARM, 3, 0);
    g_Battle.ListActionCells(&a, BTC_CRAFT);
    // Charm overrides the kind: just the forced target's own cell is left of the 21 listed before,
    // so ListActionCells replaces the list and does not add to it.
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 1u);
    EXPECT_TRUE(IsInCellList(5, 5));
    (void)f;
    g_Battle.m_nActor = -1;
    g_Battle.ClearRangeCells();
    g_Battle.ListActionCells(&a, BTC_CRAFT);
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 0u);
}

TEST(GridZBreak, CpNinetyNineFailsAndAHundredPasses)
{
    GridScene s;
    SBtObjWork& p = s.Put(0, BTF_PARTY, 4, 4);
    g_GameState.m_wZBreak[0] = 12;
    p.ZCraftUse[0].byData[0] = 1;
    p.Status.m_wCP = 99;
    EXPECT_FALSE(g_Battle.CanZBreak(0));
    p.Status.m_wCP = 100;
    EXPECT_TRUE(g_Battle.CanZBreak(0));
    struct Case {
        const char* name;
        void (*change)(SBtObjWork&);
    };
    const Case failing[] = {
        {"not registered", [](SBtObjWork&) { g_GameState.m_wZBreak[0] = 0; }},
        {"reserved", [](SBtObjWork&) { g_Battle.m_byZBreakReserve[0] = 1; }},
        {"no z-craft", [](SBtObjWork& o) { o.ZCraftUse[0].byData[0] = 0; }},
        {"asleep", [](SBtObjWork& o) { SetCondition(&o, COND_SLEEP, 2, 0); }},
        {"not a party character", [](SBtObjWork& o) { o.wChrId = 19; }},
        {"grey world", [](SBtObjWork&) { g_GameState.m_dwFlags2 |= GAME_FLAGS_B_GREY_WORLD; }},
    };
    for (const Case& c : failing) {
        // Each row starts from a state that would pass, with CP above the needed 100, so the one
        // change is the cause of the failure. The game state and the reserve mark are not part of
        // the object and are set back by hand.
        SBtObjWork& q = s.Put(0, BTF_PARTY, 4, 4);
        q.ZCraftUse[0].byData[0] = 1;
        q.Status.m_wCP = 150;
        g_GameState.m_wZBreak[0] = 12;
        g_GameState.m_dwFlags2 = 0;
        g_Battle.m_byZBreakReserve[0] = 0;
        c.change(q);
        EXPECT_FALSE(g_Battle.CanZBreak(0)) << c.name;
    }
    // The last row leaves the grey world flag set, and g_GameState outlives the test.
    g_GameState.m_dwFlags2 = 0;
}

TEST(GridHitPosition, StepsInQuartersAndBacksOffAgainstTheFacing)
{
    GridScene s;
    SBtObjWork& a = s.Put(0, BTF_PARTY, 8, 2);
    SBtObjWork& t = s.Put(8, BTF_ENEMY, 8, 8);
    D3DXVECTOR3 p;
    g_Battle.GetHitPosition(&p, &a, &t, 1.0f);
    EXPECT_FLOAT_EQ(p.x, 8.0f);
    // The wanted distance of 1 becomes 1.25, the next quarter step, so the point lies at 8 - 1.25
    // = 6.75, on the actor's side of the target.
    EXPECT_FLOAT_EQ(p.z, 6.75f);
    // Actor and target now share one spot, so no line between them gives a direction and the
    // facing decides where the 1.25 goes.
    Place(a, 8, 8);
    g_Battle.SetFacing(&a, 90.0f);
    g_Battle.GetHitPosition(&p, &a, &t, 1.0f);
    EXPECT_FLOAT_EQ(p.x, 6.75f);
    EXPECT_NEAR(p.z, 8.0f, 1e-5);
}

} // namespace

namespace {

TEST(GridProvoke, ACastTurnsOntoTheProvokerOrDrops)
{
    GridScene s;
    s.fx.SetMagic({{0, {}},
                   {80, BtMagic{.flags = 0x10, .area = 2, .size = 1}},
                   {81, BtMagic{.flags = 0x10, .area = 15, .size = 1}},
                   {82, BtMagic{.area = 1}},
                   {83, BtMagic{.area = 15, .size = 1}}});
    SBtObjWork& p = s.Put(0, BTF_PARTY, 4, 4);
    s.Put(1, BTF_PARTY, 10, 10);
    SBtObjWork& c = s.Put(8, BTF_ENEMY, 8, 8);
    const BYTE entry[4] = {100, 0, 3, 0};  // chance 100, 3 turns
    struct Case {
        int magic;
        std::vector<int> targets;
        bool stillCasting;
    };
    // The last one cannot reach the provoker: the cast drops.
    for (const Case& k : {Case{80, {0}, true}, Case{81, {0}, true}, Case{82, {0}, true}, Case{83, {}, false}}) {
        RemoveCondition(&c, COND_CHARM);
        c.wActType = BTC_CRAFT;
        c.wUseMagic = static_cast<WORD>(k.magic);
        c.wActNo = 6;
        // The cast is aimed at member 1 first, so finding 0 in the list shows that the provoker
        // replaced the old target.
        c.wTarget[0] = 1;
        c.byTargetNum = 1;
        ASSERT_TRUE(MagicAddition(&p, &c, 38, entry));
        EXPECT_EQ(c.wLinkObj, 0);
        EXPECT_EQ(Targets(c), k.targets) << k.magic;
        EXPECT_EQ(c.wActNo == 6, k.stillCasting) << k.magic;
    }
    EXPECT_EQ(c.sTargetX, 4);
    EXPECT_EQ(c.sTargetZ, 4);
}

TEST(GridSwap, MarkedTargetsTradePlacesWithThePartyMembers)
{
    GridScene s;
    SBtObjWork& a = s.Put(8, BTF_ENEMY, 8, 8);
    s.Put(0, BTF_PARTY, 1, 1);
    SBtObjWork& down = s.Put(1, BTF_PARTY, 2, 2);
    SetCondition(&down, COND_KO, 0, 0);
    s.Put(2, BTF_PARTY, 3, 3);
    SBtObjWork& m1 = s.Put(9, BTF_ENEMY, 10, 10);
    SBtObjWork& m2 = s.Put(10, BTF_ENEMY, 12, 12);
    s.Put(11, BTF_ENEMY, 14, 14);
    m1.wFlags2 |= 0x4000;
    m2.wFlags2 |= 0x4000;
    a.wTarget[0] = 9;
    a.wTarget[1] = 11;
    a.wTarget[2] = 10;
    a.byTargetNum = 3;
    g_Battle.SwapMarkedTargets(&a);
    // Marked targets are paired with standing members in order: 9 with 0, then 10 with 2, as
    // member 1 is down and passed over. The unmarked 11 keeps its entry. The positions are traded
    // too, x = 1 for 10 and 3 for 12.
    EXPECT_EQ(Targets(a), (std::vector<int>{0, 11, 2}));
    EXPECT_EQ(m1.pDisp->Chr.m_vPos[0], 1.0f);
    EXPECT_EQ(g_BtChrDisp[0].Chr.m_vPos[0], 10.0f);
    EXPECT_EQ(g_BtChrDisp[2].Chr.m_vPos[0], 12.0f);
    EXPECT_EQ(down.pDisp->Chr.m_vPos[0], 2.0f);
}

TEST(GridRing, RingCellsAndTheBreakCellLieBetweenSizeAndReach)
{
    std::vector<std::string> g = gridtest::kOpen;
    g[8][10] = '#';
    GridScene s(g);
    s.fx.SetMagic({{0, BtMagic{.flags = 0x10, .area = 1, .reach = 2}}});
    SBtObjWork& e = s.Put(8, BTF_ENEMY, 8, 8);
    MakeObjDistanceTable(&e, true, true, true);
    g_Battle.ListRingCells(&e);
    // Reach 2.5: squared distances above 1 and below 6.25, without the wall.
    EXPECT_EQ(g_Battle.m_RangeCells.dwCount, 21u - 5u - 1u);
    // From the 21 cells of the disc go the centre, its four direct neighbours such as (9, 8), and
    // the wall at (10, 8). The diagonal (9, 9) has a squared distance of 2 and stays.
    EXPECT_FALSE(IsInCellList(9, 8));
    EXPECT_TRUE(IsInCellList(9, 9));
    EXPECT_FALSE(IsInCellList(10, 8));
    for (int seed = 1; seed < 5; ++seed) {
        SetRandomSeed(static_cast<DWORD>(seed));
        ASSERT_TRUE(g_Battle.PickBreakCell(&e));
        EXPECT_TRUE(IsInCellList(e.sTargetX, e.sTargetZ));
    }
    testkit::SetBattleGrid(std::vector<std::string>(17, std::string(17, '#')));
    // The grid is now all wall, so the distances are measured anew; with no cell to choose from,
    // the pick returns false.
    MakeObjDistanceTable(&e, true, true, true);
    EXPECT_FALSE(g_Battle.PickBreakCell(&e));
}

} // namespace
