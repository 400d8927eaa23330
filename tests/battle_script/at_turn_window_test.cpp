// The turn-order bar over real battle objects: its order, the column it
// builds, the turn cycle (finish, refresh, shift, new turn), Z-Break turns,
// the preview of an aimed action and its snapshot stack.
#include <gtest/gtest.h>

#include <vector>

#include "battle_script/at_bonus_bar.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/battle_script_hooks.h"
#include "battle/battle_hooks.h"
#include "testkit/battle_fixture.h"

namespace {

using testkit::BtMagic;

class AtBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ActTurnWindow.Init(1);
        g_AtBonusBar.Init(0, 0);
    }
    void TearDown() override { g_ActTurnWindow.Init(0); }

    // An object on a side with an AT; SPD 100 makes an AT delay its base.
    SBtObjWork& Obj(int n, DWORD dwAt, WORD wSide = BTF_ENEMY)
    {
        SBtObjWork& o = fx.Obj(n, wSide);
        o.dwAt = dwAt;
        testkit::BattleFixture::SetStat(o, STAT_SPD, 100);
        return o;
    }
    // Owners of the in-use icons in display order.
    static std::vector<int> Order()
    {
        std::vector<int> v;
        for (SActTurnIcon* p : g_ActTurnWindow.m_pOrder)
            if (p && p->InUse())
                v.push_back(p->pOwner ? p->pOwner->ChrNo : -1);
        return v;
    }
    static int CountIcons(int n)
    {
        int c = 0;
        for (const SActTurnIcon& ic : g_ActTurnWindow.m_Icon)
            c += ic.InUse() && ic.pOwner == &g_BtObjWork[n];
        return c;
    }
    static void Run(float fMs)
    {
        for (float t = 0; t < fMs; t += 10.0f)
            g_ActTurnWindow.Update(10.0f);
    }
    // The bar built and the first turn's head chosen.
    static void StartTurn()
    {
        g_ActTurnWindow.Initialize();
        g_ActTurnWindow.Finish();
        g_ActTurnWindow.Refresh(0);
        Run(600);
    }

    testkit::BattleFixture fx;
};

TEST(AtOrder, ComparisonTable)
{
    struct Case {
        bool useA, useB;
        DWORD atA, atB;
        BYTE keyA, keyB;
        int objA, objB;
        bool before;
    } cases[] = {
        {true, false, 900, 1, 9, 0, 5, 1, true},        // in use first, whatever the AT
        {false, true, 1, 900, 0, 9, 1, 5, false},
        {true, true, 10, 20, 9, 0, 9, 0, true},         // then AT
        {true, true, 0xFFFFFFFF, 5, 0, 0, 0, 1, false}, // unsigned
        {true, true, 10, 10, 1, 2, 9, 0, true},         // then the order key
        {true, true, 10, 10, 3, 3, 2, 7, true},         // then the object number
        {true, true, 10, 10, 3, 3, 7, 2, false},
        {true, true, 10, 10, 3, 3, 4, 4, false},        // an exact tie: neither first
        {false, false, 1, 2, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        SActTurnIcon a, b;
        a.Reset();
        b.Reset();
        a.wFlags = c.useA ? ATI_IN_USE : 0;
        b.wFlags = c.useB ? ATI_IN_USE : 0;
        a.dwAt = c.atA;
        b.dwAt = c.atB;
        a.byOrderKey = c.keyA;
        b.byOrderKey = c.keyB;
        a.pOwner = &g_BtObjWork[c.objA];
        b.pOwner = &g_BtObjWork[c.objB];
        g_BtObjWork[c.objA].ChrNo = static_cast<WORD>(c.objA);
        g_BtObjWork[c.objB].ChrNo = static_cast<WORD>(c.objB);
        EXPECT_EQ(AtIconBefore(&a, &b), c.before);
    }
}

TEST(AtIcon, SlidesAndFadesEndOnTheirTargets)
{
    const std::vector<float> steady = {33.333332f};
    const std::vector<float> irregular = {7.0f, 41.5f, 13.0f, 29.25f, 50.0f, 3.0f, 33.333332f};
    for (const std::vector<float>* steps : {&steady, &irregular}) {
        SActTurnIcon ic;
        ic.Reset();
        ic.PlaceAt(6);
        ic.StartFadeIn(1);               // in from the right, fading in
        ic.byFade = AT_FADE_NONE;
        ic.SlideTo(2, 500.0f, 2);
        ic.byFade = AT_FADE_IN;
        float t = 0;
        for (size_t i = 0; (ic.wFlags & ATI_ANIMATING) && t < 2000; ++i) {
            const float dt = (*steps)[i % steps->size()];
            ic.Step(dt);
            t += dt;
            EXPECT_GE(ic.nY, 92);
            EXPECT_LE(ic.nY, 228);
        }
        EXPECT_GE(t, 500.0f - 0.01f);
        EXPECT_LT(t, 550.0f);
        EXPECT_EQ(ic.nX, 10);
        EXPECT_EQ(ic.nY, 92);
        EXPECT_EQ(ic.byAlpha, 255);
        EXPECT_EQ(ic.byFade, AT_FADE_SHOWN);
        // Fading out: freed once its 200 ms have run.
        ic.FadeOut();
        t = 0;
        for (size_t i = 0; ic.wFlags && t < 2000; ++i) {
            const float dt = (*steps)[i % steps->size()];
            ic.Step(dt);
            t += dt;
        }
        EXPECT_GE(t, 200.0f - 0.01f);
        EXPECT_LT(t, 250.0f);
        EXPECT_EQ(ic.pOwner, nullptr);
    }
}

TEST_F(AtBar, InitializeBuildsTheColumnBelowAnEmptyHead)
{
    Obj(0, 30, BTF_PARTY);
    Obj(1, 10, BTF_PARTY);
    Obj(8, 20);
    SetCondition(&Obj(9, 5), COND_KO, 0, 0);          // knocked out
    Obj(10, 5).wFlags2 |= BTF2_OFF_AT_BAR;             // kept off the bar
    g_ActTurnWindow.Initialize();

    EXPECT_TRUE(g_ActTurnWindow.m_bReady);
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 1);
    EXPECT_EQ(g_ActTurnWindow.GetHeadObj(), BT_NONE);
    EXPECT_EQ(Order(), (std::vector<int>{1, 8, 0}));
    const SActTurnIcon* p8 = g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false);
    ASSERT_NE(p8, nullptr);
    EXPECT_EQ(p8->bySlot, 2);
    EXPECT_EQ(g_ActTurnWindow.GetObjSlot(&g_BtObjWork[0]), 3);
    EXPECT_EQ(g_ActTurnWindow.GetObjSlot(&g_BtObjWork[9]), -1);
    // Face tile of object 8: the second row of the symbol sheet.
    EXPECT_FLOAT_EQ(p8->fU0, 0.0f);
    EXPECT_FLOAT_EQ(p8->fV0, 32.0f / 256.0f);
    // Fading in at their slots; shown after 300 ms.
    EXPECT_LT(p8->byAlpha, 255);
    EXPECT_FALSE(g_ActTurnWindow.m_bSettled);
    Run(300);
    EXPECT_EQ(p8->byAlpha, 255);
    EXPECT_EQ(p8->nY, 92);
    EXPECT_EQ(p8->nX, 10);
    EXPECT_TRUE(g_ActTurnWindow.m_bSettled);
}

TEST_F(AtBar, RefreshBothWays)
{
    Obj(0, 30, BTF_PARTY);
    Obj(1, 10, BTF_PARTY);
    Obj(8, 20);
    g_ActTurnWindow.Initialize();
    Run(300);

    // A preview icon of object 0 at AT 15 counts for a slot only with
    // noReread 1; without, its place is skipped (and its AT is read again).
    SActTurnIcon* pv = g_ActTurnWindow.Add(&g_BtObjWork[0]);
    ASSERT_NE(pv, nullptr);
    pv->dwAt = 15;
    pv->wFlags |= ATI_PREVIEW;
    pv->StartFadeIn(2);
    g_ActTurnWindow.Refresh(1);
    EXPECT_EQ(g_ActTurnWindow.GetHeadObj(), 1);
    EXPECT_EQ(pv->bySlot, 1);
    EXPECT_EQ(g_ActTurnWindow.GetObjSlot(&g_BtObjWork[8]), 2);
    g_ActTurnWindow.Refresh(0);
    EXPECT_EQ(g_ActTurnWindow.GetObjSlot(&g_BtObjWork[8]), 1);
    EXPECT_EQ(g_ActTurnWindow.GetObjSlot(&g_BtObjWork[0]), 2);
    // Icons slide there in 500 ms and end exactly on the slot.
    Run(250);
    const SActTurnIcon* p8 = g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false);
    EXPECT_GT(p8->nY, 16);
    EXPECT_LT(p8->nY, 92);
    Run(260);
    EXPECT_EQ(p8->nY, 58);

    // A newly added icon still fading in moves (y only) with noReread 0,
    // not with noReread 1.
    Obj(9, 25);
    SActTurnIcon* pNew = g_ActTurnWindow.Add2(&g_BtObjWork[9], 0);
    ASSERT_NE(pNew, nullptr);
    g_ActTurnWindow.Refresh(1);
    EXPECT_EQ(pNew->fYTime, 0.0f);
    g_ActTurnWindow.Refresh(0);
    EXPECT_EQ(pNew->fYTime, 500.0f);
    EXPECT_EQ(pNew->fXTime, 0.0f);
}

TEST_F(AtBar, TurnCycleFinishShiftAdvance)
{
    Obj(0, 30, BTF_PARTY);
    Obj(1, 10, BTF_PARTY);
    Obj(8, 20);
    StartTurn();
    ASSERT_EQ(g_ActTurnWindow.GetHeadObj(), 1);
    SActTurnIcon* pHead = g_ActTurnWindow.m_pOrder[0];

    // The new turn: every object but the head comes closer by the smallest
    // AT below the head.
    g_BtObjWork[1].dwAt = 0;
    EXPECT_EQ(g_ActTurnWindow.AdvanceToHead(), 20u);
    EXPECT_EQ(g_BtObjWork[8].dwAt, 0u);
    EXPECT_EQ(g_BtObjWork[0].dwAt, 10u);
    EXPECT_EQ(g_BtObjWork[8].dwAtTotal, 20u);

    // The action: order keys count down unless one is 0.
    for (SActTurnIcon& ic : g_ActTurnWindow.m_Icon)
        if (ic.InUse())
            ic.byOrderKey = static_cast<BYTE>(ic.pOwner->ChrNo + 1);
    pHead->byInserted = 1;
    g_ActTurnWindow.ShiftOrder();
    EXPECT_EQ(g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false)->byOrderKey, 8);
    EXPECT_EQ(pHead->byInserted, 0);
    g_ActTurnWindow.FindIcon(&g_BtObjWork[0], false)->byOrderKey = 0;
    g_ActTurnWindow.ShiftOrder();
    EXPECT_EQ(g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false)->byOrderKey, 8);

    // The next turn: the old head leaves in 200 ms; object 8 comes up.
    g_BtObjWork[1].dwAt = 50;
    g_ActTurnWindow.Finish();
    EXPECT_FALSE(g_ActTurnWindow.m_bSettled);
    EXPECT_FALSE(pHead->InUse());
    EXPECT_EQ(pHead->byFade, AT_FADE_OUT);
    EXPECT_EQ(pHead->dwAt, 9999u);
    g_ActTurnWindow.Refresh(0);
    EXPECT_EQ(g_ActTurnWindow.GetHeadObj(), 8);
    Run(200);
    EXPECT_EQ(pHead->wFlags, 0);
    EXPECT_EQ(CountIcons(1), 0);

    // An object with two icons is advanced twice; one flagged 0x200 not.
    Run(600);
    g_ActTurnWindow.Add2(&g_BtObjWork[0], 2);
    g_ActTurnWindow.Refresh(1);
    g_BtObjWork[0].dwAt = 10;
    g_ActTurnWindow.SetIconFlags(&g_BtObjWork[8], ATI_NO_ADVANCE);
    EXPECT_EQ(g_ActTurnWindow.AdvanceToHead(), 10u);
    EXPECT_EQ(g_BtObjWork[0].dwAt, 0u);
    EXPECT_EQ(g_BtObjWork[0].dwAtTotal, 40u);
}

TEST_F(AtBar, ZBreakTurnsQueueAtTheHeadInOrderOfUse)
{
    Obj(0, 30, BTF_PARTY);
    Obj(1, 10, BTF_PARTY);
    Obj(2, 40, BTF_PARTY);
    Obj(8, 20);
    StartTurn();
    ASSERT_EQ(Order(), (std::vector<int>{1, 8, 0, 2}));

    // The object at the head with sortAll 1: no second icon.
    g_ActTurnWindow.InsertZBreak(&g_BtObjWork[1], 1);
    EXPECT_EQ(CountIcons(1), 1);

    // Two members use a Z-Break (their AT set to 0 first): each gets a turn
    // right behind the head, the first used before the second; their old
    // icons leave.
    g_BtObjWork[2].dwAt = 0;
    g_ActTurnWindow.InsertZBreak(&g_BtObjWork[2], 0);
    g_BtObjWork[0].dwAt = 0;
    g_ActTurnWindow.InsertZBreak(&g_BtObjWork[0], 0);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 0, 8}));
    EXPECT_EQ(CountIcons(0), 1);
    EXPECT_EQ(CountIcons(2), 1);
    const SActTurnIcon* pz = g_ActTurnWindow.FindIcon(&g_BtObjWork[2], false);
    EXPECT_EQ(pz->byInserted, 1);
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 1);
    Run(600);
    EXPECT_EQ(pz->nY, 58);
    EXPECT_EQ(pz->byAlpha, 255);

    // Next turns: the Z-Break turns come first, in the order of use, and an
    // inserted head does not leave at Finish until the action shifted it.
    g_ActTurnWindow.Finish();
    g_ActTurnWindow.Refresh(0);
    EXPECT_EQ(g_ActTurnWindow.GetHeadObj(), 2);
    g_ActTurnWindow.Finish();
    EXPECT_EQ(CountIcons(2), 1);
    g_ActTurnWindow.ShiftOrder();
    g_BtObjWork[2].dwAt = 60;
    g_ActTurnWindow.Finish();
    g_ActTurnWindow.Refresh(0);
    EXPECT_EQ(g_ActTurnWindow.GetHeadObj(), 0);
}

TEST_F(AtBar, ZBreakWithNoFreeIconStillSorts)
{
    Obj(0, 30, BTF_PARTY);
    Obj(8, 20);
    StartTurn();
    for (SActTurnIcon& ic : g_ActTurnWindow.m_Icon)
        if (ic.wFlags == 0)
            ic.wFlags = ATI_DRAWN;   // taken, not in use
    g_BtObjWork[0].dwAt = 0;
    g_ActTurnWindow.InsertZBreak(&g_BtObjWork[0], 0);
    EXPECT_EQ(CountIcons(0), 0);
    EXPECT_EQ(Order(), (std::vector<int>{8}));
}

TEST_F(AtBar, FixTurntKeepsTheActorsPreviewAndDropsTheOthers)
{
    Obj(0, 30, BTF_PARTY);
    Obj(8, 20);
    StartTurn();
    auto preview = [](int n, DWORD at) {
        SActTurnIcon* p = g_ActTurnWindow.Add(&g_BtObjWork[n]);
        p->dwAt = at;
        p->wFlags |= ATI_PREVIEW;
        p->StartFadeIn(2);
        return p;
    };
    SActTurnIcon* old0 = g_ActTurnWindow.FindIcon(&g_BtObjWork[0], false);
    SActTurnIcon* old8 = g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false);
    old0->wFlags |= ATI_SUPERSEDED;
    old8->wFlags |= ATI_SUPERSEDED;
    SActTurnIcon* new0 = preview(0, 70);
    SActTurnIcon* new8 = preview(8, 90);
    g_BtObjWork[0].wFlags |= BTF_TURN_MARK;   // the one that acted
    g_ActTurnWindow.FixTurnt();
    EXPECT_TRUE(new0->InUse());
    EXPECT_FALSE(new0->wFlags & ATI_PREVIEW);
    EXPECT_EQ(old0->byFade, AT_FADE_OUT);
    EXPECT_EQ(new8->byFade, AT_FADE_OUT);
    EXPECT_TRUE(old8->InUse());
    EXPECT_FALSE(old8->wFlags & ATI_SUPERSEDED);
    for (const SActTurnIcon& ic : g_ActTurnWindow.m_Icon)
        EXPECT_FALSE(ic.wFlags & ATI_PREVIEW);
}

// The preview of an aimed action: the actor at the head (AT 0) aims at
// object 8; objects 1, 8 and 9 stand at 100, 200 and 300.
class AtPreview : public AtBar {
protected:
    void SetUp() override
    {
        AtBar::SetUp();
        fx.SetMagic({{10, BtMagic{.kind1 = 7, .delay = 1000, .a1 = 50}},
                     {11, BtMagic{.kind2 = 35, .delay = 1000}},
                     {12, BtMagic{.delay = 20}},
                     {13, BtMagic{.kind2 = 7, .delay = 1000, .a2 = 150}},
                     {140, BtMagic{.delay = 500}}});
        Obj(0, 0, BTF_PARTY);
        Obj(1, 100, BTF_PARTY);
        Obj(8, 200);
        Obj(9, 300);
        StartTurn();
        ASSERT_EQ(g_ActTurnWindow.GetHeadObj(), 0);
        g_ActTurnWindow.SetPreIcon(255);
    }
    static void Aim(std::vector<int> targets)
    {
        SBtObjWork& a = g_BtObjWork[0];
        a.byTargetNum = static_cast<BYTE>(targets.size());
        for (size_t i = 0; i < targets.size(); ++i)
            a.wTarget[i] = static_cast<WORD>(targets[i]);
    }
    static const SActTurnIcon* PreviewOf(int n) { return g_ActTurnWindow.FindIcon(&g_BtObjWork[n], true); }
};

TEST_F(AtPreview, Scenarios)
{
    struct Case {
        const char* what;
        DWORD at8;              // object 8's AT before
        int quartz8;            // quartz set on object 8
        bool maxGuard8;
        WORD actType, magic;
        DWORD want8;            // previewed AT of 8, 0 = none
        bool icon8;             // a preview icon shows for 8
        DWORD wantOld8;         // 8's normal icon's AT after
    } cases[] = {
        {"a delay that keeps the place keeps the icon", 200, 0, false, BTC_CRAFT, 10, 250, false, 250},
        {"a delay past the next object shows a new icon", 200, 0, false, BTC_CRAFT, 13, 350, true, 200},
        {"the delay is capped at 9999", 9990, 0, false, BTC_CRAFT, 10, 9999, true, 0},
        {"quartz 650 against an attack", 200, 650, false, BTC_ATTACK, 10, 0, false, 200},
        {"quartz 650 against a craft", 200, 650, false, BTC_CRAFT, 10, 0, false, 200},
        {"quartz 651 against arts", 200, 651, false, BTC_ARTS, 10, 0, false, 200},
        {"quartz 651 does not stop a craft", 200, 651, false, BTC_CRAFT, 10, 250, false, 250},
        {"condition 0x4000000", 200, 0, true, BTC_CRAFT, 10, 0, false, 200},
        {"no AT-delay effect", 200, 0, false, BTC_CRAFT, 12, 0, false, 200},
        {"an item is not previewed", 200, 0, false, BTC_ITEM, 10, 0, false, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ActTurnWindow.UndoPreview(255);
        g_BtObjWork[8].dwAt = c.at8;
        g_BtObjWork[8].wQuartz[0].m_wQuartz = static_cast<WORD>(c.quartz8);
        RemoveCondition(&g_BtObjWork[8], COND_MAX_GUARD);
        if (c.maxGuard8)
            SetCondition(&g_BtObjWork[8], COND_MAX_GUARD, 3, 0);
        Aim({8});
        g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], c.actType, c.magic, 0);
        const SAtPreview& pv = g_ActTurnWindow.m_Preview[8];
        EXPECT_EQ(pv.bChanged != 0, c.want8 != 0);
        if (c.want8) {
            EXPECT_EQ(pv.dwAt, c.want8);
        }
        EXPECT_EQ(PreviewOf(8) != nullptr, c.icon8);
        const SActTurnIcon* old8 = g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false);
        ASSERT_NE(old8, nullptr);
        if (c.at8 == 200) {
            EXPECT_EQ(old8->dwAt, c.wantOld8);
        }
        // The actor always moves: a preview with key 0 behind the others,
        // its head icon standing aside, and the acting mark.
        const SActTurnIcon* a = PreviewOf(0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->dwAt, c.actType == BTC_ITEM ? 0u : (c.magic == 12 ? 20u : 1000u));
        EXPECT_TRUE(g_ActTurnWindow.m_pOrder[0]->wFlags & ATI_SUPERSEDED);
        EXPECT_EQ(g_ActTurnWindow.m_pOrder[0]->pOwner, &g_BtObjWork[0]);
        EXPECT_TRUE(g_BtObjWork[0].wFlags & BTF_TURN_MARK);
        EXPECT_EQ(g_BtObjWork[8].dwAt, c.at8);   // a preview changes no object
        g_BtObjWork[8].dwAt = 200;
    }
}

TEST_F(AtPreview, ShownPlacesRanksAndSlides)
{
    Aim({8});
    g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_CRAFT, 13, 0);
    // Head: the actor's old icon; then 1, 9, the new place of 8 and the
    // actor's new place; 8's old icon stands aside with its arrow.
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 8, 9, 8, 0}));
    const SActTurnIcon* p8 = PreviewOf(8);
    ASSERT_NE(p8, nullptr);
    EXPECT_EQ(p8->byRank, 3);
    EXPECT_EQ(p8->bySlot, 4);
    EXPECT_TRUE(g_ActTurnWindow.FindIcon(&g_BtObjWork[8], false)->wFlags & ATI_SUPERSEDED);
    EXPECT_EQ(g_ActTurnWindow.FindIcon(&g_BtObjWork[1], false)->byRank, 1);
    // New icons come in from the right on their rows.
    EXPECT_EQ(p8->byFade, AT_FADE_IN);
    EXPECT_EQ(p8->nX, 64);
    Run(600);
    EXPECT_EQ(p8->nX, 10);
    EXPECT_EQ(p8->nY, 58 + 34 * 3);

    // Undo brings the bar back as it was.
    g_ActTurnWindow.UndoPreview(255);
    g_ActTurnWindow.Refresh(1);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 8, 9}));
    EXPECT_EQ(PreviewOf(8), nullptr);
}

// The grid cursor previews through the battle's turn hooks: once installed,
// they reach the bar by object number.
TEST_F(AtPreview, TurnHooksReachTheBar)
{
    const SBtTurnHooks saved = g_BtTurnHooks;
    InstallBattleScriptHooks();
    Aim({8});
    g_BtTurnHooks.pfnPreviewInit(0, BTC_CRAFT, 13, false);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 8, 9, 8, 0}));
    g_BtTurnHooks.pfnPreviewInit(99, BTC_CRAFT, 13, false);  // no such object: nothing more
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 8, 9, 8, 0}));
    g_BtTurnHooks.pfnUndoPreview(255);
    g_ActTurnWindow.Refresh(1);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 8, 9}));
    g_BtTurnHooks = saved;
}

TEST_F(AtPreview, ActNextTargetsFollowTheHeadInBarOrder)
{
    Aim({9, 8});
    g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_CRAFT, 11, 0);
    EXPECT_EQ(g_ActTurnWindow.m_Preview[8].dwAt, 0u);
    EXPECT_EQ(g_ActTurnWindow.m_Preview[8].byKey, 25);
    EXPECT_EQ(g_ActTurnWindow.m_Preview[9].byKey, 26);
    EXPECT_FALSE(g_ActTurnWindow.m_Preview[1].bChanged);
    EXPECT_EQ(Order(), (std::vector<int>{0, 8, 9, 1, 8, 9, 0}));
}

TEST_F(AtPreview, ChainMembersAllMove)
{
    g_Battle.ClearChain();
    AddChainChr(0);
    AddChainChr(1);
    Aim({8});
    g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_CHAIN, 140, 0);
    // Both members take the delay of the two-member chain craft.
    EXPECT_EQ(g_ActTurnWindow.m_Preview[0].dwAt, 500u);
    EXPECT_EQ(g_ActTurnWindow.m_Preview[1].dwAt, 600u);
    EXPECT_EQ(g_ActTurnWindow.m_Preview[0].byKey, 0);
    EXPECT_TRUE(g_BtObjWork[1].wFlags & BTF_TURN_MARK);
    EXPECT_FALSE(g_ActTurnWindow.m_Preview[8].bChanged);   // a chain previews no target
    EXPECT_NE(PreviewOf(1), nullptr);
    EXPECT_NE(PreviewOf(0), nullptr);
}

TEST_F(AtPreview, SnapshotStack)
{
    ASSERT_EQ(g_ActTurnWindow.m_byPreDepth, 1);
    Aim({8});
    g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_CRAFT, 13, 0);
    g_ActTurnWindow.SetPreIcon(0);
    g_ActTurnWindow.SetPreIcon(1);
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 3);
    g_ActTurnWindow.UndoPreview(255);
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 3);
    EXPECT_EQ(PreviewOf(8), nullptr);

    // One level back restores the top snapshot (with the preview).
    g_ActTurnWindow.UndoPreview(0);
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 2);
    EXPECT_NE(PreviewOf(8), nullptr);

    // Eight at most: a ninth is not stored.
    g_ActTurnWindow.SetPreIcon(255);
    for (int i = 0; i < 7; ++i)
        g_ActTurnWindow.SetPreIcon(static_cast<BYTE>(i));
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 8);
    g_ActTurnWindow.m_Icon[0].dwAt = 4321;
    g_ActTurnWindow.SetPreIcon(8);
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 8);
    EXPECT_NE(g_ActTurnWindow.m_PreIcon[7][0].dwAt, 4321u);
    for (int i = 0; i < 10; ++i)
        g_ActTurnWindow.UndoPreview(0);
    EXPECT_EQ(g_ActTurnWindow.m_byPreDepth, 0);
}

TEST_F(AtBar, DisabledBarBuildsButNeverRefreshesOrPreviews)
{
    g_ActTurnWindow.Init(0);
    Obj(0, 30, BTF_PARTY);
    Obj(8, 20);
    g_ActTurnWindow.Initialize();
    EXPECT_EQ(CountIcons(0), 1);
    g_ActTurnWindow.Refresh(0);
    EXPECT_EQ(g_ActTurnWindow.GetHeadObj(), BT_NONE);
    g_ActTurnWindow.Finish();
    EXPECT_EQ(CountIcons(8), 1);
    g_BtObjWork[0].byTargetNum = 0;
    g_ActTurnWindow.PreviewInit(&g_BtObjWork[0], BTC_ATTACK, 0, 0);
    EXPECT_EQ(g_ActTurnWindow.FindIcon(&g_BtObjWork[0], true), nullptr);
}

}  // namespace
