#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ai_scene.h"
#include "core/input.h"
#include "script/data_table.h"
#include "ui/message_box.h"

namespace {

using aitest::AiScene;

// The actor's effect request and a frame loop under a fixed frame time.
struct AfterScene : AiScene {
    SBtObjWork* actor;
    AfterScene()
    {
        actor = &Enemy(8, 0, 16);
        actor->sTargetX = 8;
        actor->sTargetZ = 8;
        g_fBtFrameTime = 100.0f;
    }
    ~AfterScene() { g_fBtFrameTime = 0.0f; }
    void Request(int kind, DWORD p1, DWORD p2 = 0, DWORD p3 = 0)
    {
        g_Battle.m_sAfterKind = static_cast<SHORT>(kind);
        g_Battle.m_sAfterStep = 0;
        g_Battle.m_dwAfterArg[0] = p1;
        g_Battle.m_dwAfterArg[1] = p2;
        g_Battle.m_dwAfterArg[2] = p3;
    }
    void Target(std::initializer_list<int> list)
    {
        actor->byTargetNum = 0;
        for (int n : list)
            actor->wTarget[actor->byTargetNum++] = static_cast<WORD>(n);
    }
    // Frames until the kind is cleared; -1 when it is not within the limit.
    int RunFrames(int nLimit)
    {
        for (int i = 1; i <= nLimit; ++i) {
            g_Battle.RunAfterEffect(actor);
            if (g_Battle.m_sAfterKind == 0)
                return i;
        }
        return -1;
    }
};

TEST(AfterEffect, DispatcherClearsUnknownAndFinishedKinds)
{
    AfterScene s;
    s.Request(11, 0);
    g_Battle.RunAfterEffect(s.actor);
    EXPECT_EQ(g_Battle.m_sAfterKind, 0);
    s.Request(7, 0);  // a hold never ends by itself
    EXPECT_EQ(s.RunFrames(20), -1);
    EXPECT_EQ(g_Battle.m_sAfterKind, 7);
}

TEST(AfterEffect, WhirlWithinOneCellEndsAtOnce)
{
    AfterScene s;
    SBtObjWork& t = s.Party(0, 8.5f, 8.5f);
    s.Target({0});
    s.Request(1, 500, 0, 1000);
    g_Battle.RunAfterEffect(s.actor);  // step 0
    EXPECT_EQ(g_Battle.m_ScriptBlock[0].Slot[3].dwDuration, 0u);
    EXPECT_TRUE(t.pDisp->byShadowMode & 0x10);
    g_Battle.RunAfterEffect(s.actor);
    EXPECT_EQ(g_Battle.m_sAfterKind, 0);
    EXPECT_FLOAT_EQ(DispPos(&t)[0], 8.0f);
    EXPECT_FLOAT_EQ(DispPos(&t)[2], 8.0f);
    EXPECT_FALSE(t.pDisp->byShadowMode & 0x10);
}

TEST(AfterEffect, WhirlTakesItsTimePerCell)
{
    AfterScene s;
    SBtObjWork& t = s.Party(0, 8, 11);
    SBtObjWork& fixed = s.Party(1, 3, 3);
    fixed.wFlags2 |= 0x0100;
    s.Target({0, 1});
    // Three cells at 1000 cells per 1000 s: 3 x 1000 ms. It sinks 1 per
    // 1000 ms of its clock times the share done and ends below -2.999: at
    // the end point.
    s.Request(1, 1000, static_cast<DWORD>(-1), static_cast<DWORD>(-2999));
    g_Battle.RunAfterEffect(s.actor);
    EXPECT_EQ(g_Battle.m_ScriptBlock[0].Slot[3].dwDuration, 3000u);
    EXPECT_EQ(s.RunFrames(29), -1);
    EXPECT_EQ(s.RunFrames(2), 1);
    EXPECT_NEAR(DispPos(&t)[0], 8.0f, 1e-4);
    EXPECT_NEAR(DispPos(&t)[2], 8.0f, 1e-4);
    EXPECT_FLOAT_EQ(DispPos(&fixed)[0], 3.0f);
}

TEST(AfterEffect, UpwardWhirlEndsAboveItsHeight)
{
    AfterScene s;
    SBtObjWork& t = s.Party(0, 8, 9);
    s.Target({0});
    // Kind 2 goes to two cells behind and rises 1 per 1000 ms of its clock.
    s.Request(2, 1000, 1, 1000);
    g_Battle.RunAfterEffect(s.actor);
    EXPECT_EQ(g_Battle.m_ScriptBlock[0].Slot[3].dwDuration, 2000u);
    const int n = s.RunFrames(100);
    EXPECT_GT(n, 0);
    EXPECT_GT(DispPos(&t)[1], 1.0f);
}

TEST(AfterEffect, PullInGathersTowardTheCell)
{
    AfterScene s;
    SBtObjWork& a = s.Party(0, 8, 2);
    SBtObjWork& b = s.Party(1, 8, 3);
    SBtObjWork& still = s.Party(2, 14, 8);
    gridtest::Place(still, 14, 8);
    testkit::BattleFixture::SetStat(still, STAT_MOV, 0);
    still.BaseStatus.m_sStat[STAT_MOV] = 0;
    s.Target({0, 1, 2});
    s.Request(3, 4000);
    g_Battle.RunAfterEffect(s.actor);
    EXPECT_FALSE(a.wFlags2 & BTF2_AT_GOAL);
    EXPECT_GT(s.RunFrames(100), 0);
    // Each takes the free cell nearest to (8, 8) within five cells of its
    // way: the first stops one short, the second reaches the centre.
    EXPECT_FLOAT_EQ(DispPos(&a)[0], 8.0f);
    EXPECT_FLOAT_EQ(DispPos(&a)[2], 7.0f);
    EXPECT_FLOAT_EQ(DispPos(&b)[2], 8.0f);
    EXPECT_FLOAT_EQ(DispPos(&still)[0], 14.0f);
}

TEST(AfterEffect, SpiralShrinksAndHides)
{
    AfterScene s;
    SBtObjWork& t = s.Party(0, 10, 8);
    s.Target({0});
    s.Request(4, 0, 90000);
    g_Battle.RunAfterEffect(s.actor);
    EXPECT_EQ(g_Battle.m_ScriptBlock[0].Slot[3].dwDuration, 1500u);
    EXPECT_EQ(s.RunFrames(15), -1);  // 1500 ms to the centre
    EXPECT_NEAR(DispPos(&t)[0], 8.0f, 1e-4);
    EXPECT_FALSE(t.pDisp->Chr.m_wKind & BTD_HIDDEN);
    EXPECT_EQ(s.RunFrames(14), -1);  // then 1500 ms shrinking
    EXPECT_LT(t.pDisp->Chr.m_vScale[0], 0.2f);
    EXPECT_EQ(s.RunFrames(2), 1);
    EXPECT_TRUE(t.pDisp->Chr.m_wKind & BTD_HIDDEN);
}

TEST(AfterEffect, WarpMovesEveryTargetToAFreeCell)
{
    AfterScene s;
    SBtObjWork& t = s.Party(0, 8, 8);
    s.Target({0});
    s.Request(6, 0);
    SeedRandom(3);
    EXPECT_EQ(s.RunFrames(3), 2);
    const D3DXVECTOR3 at(DispPos(&t)[0], 0.0f, DispPos(&t)[2]);
    EXPECT_TRUE(IsPlaceFree(&t, &at, true));
}

TEST(AfterEffect, PartyBlownAwayFromObjectEight)
{
    AfterScene s;
    g_BtObjWork[8].wFlags |= BTF_ABSENT;
    gridtest::Place(g_BtObjWork[8], 8, 8);
    SBtObjWork& a = s.Party(0, 8, 6);
    SBtObjWork& b = s.Party(1, 10, 8);
    SBtObjWork& notDrawn = s.Party(2, 5, 5);
    notDrawn.pDisp->Chr.m_wKind |= BTD_NOT_DRAWN;
    s.Request(10, 3000, 3000);
    g_Battle.RunAfterEffect(s.actor);
    EXPECT_EQ(s.fx.scripts, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
    EXPECT_GT(s.RunFrames(20), 0);
    EXPECT_NEAR(DispPos(&a)[2], 3.0f, 1e-4);
    EXPECT_NEAR(DispPos(&b)[0], 13.0f, 1e-4);
    EXPECT_TRUE(a.pDisp->Chr.m_wKind & BTD_HIDDEN);
    EXPECT_FLOAT_EQ(DispPos(&notDrawn)[0], 5.0f);
}

TEST(AfterEffect, StealResultMessageUntilAButton)
{
    AfterScene s;
    SBtObjWork& t = s.Party(0, 8, 8);
    std::snprintf(t.szName, sizeof(t.szName), "%s", "Thief");
    s.Target({0});
    constexpr WORD kItem = 12;
    // Without an item table the item has no name; the line still shows.
    const char* pszName = GetItemName(kItem);
    const std::string itemText = "#12M#2C" + std::string(pszName ? pszName : "") + "#0Cを手に入れた！";
    struct Case {
        WORD stolen;
        std::string text;
    } const cases[] = {
        {9999, "アイテムを奪うのに失敗した・・・"},
        {0, "Thiefは何も持っていなかった"},
        {kItem, itemText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stolen);
        g_dwKeyTrigger = 0;
        g_Battle.m_wStolenItem = c.stolen;
        s.Request(9, 0);
        g_Battle.RunAfterEffect(s.actor);
        ASSERT_TRUE(IsMessageBoxOpen());
        EXPECT_EQ(reinterpret_cast<const char*>(g_MessageBox.m_Text.m_byPage), c.text);
        // It waits for a button, then closes the box and ends.
        g_Battle.RunAfterEffect(s.actor);
        EXPECT_EQ(g_Battle.m_sAfterKind, 9);
        g_dwKeyTrigger = KEY_ENTER;
        g_Battle.RunAfterEffect(s.actor);
        g_dwKeyTrigger = 0;
        EXPECT_EQ(g_Battle.m_sAfterKind, 0);
        EXPECT_TRUE(g_MessageBox.m_wState & WINDOW_CLOSING);
        g_MessageBox.Clear();
    }
    g_Battle.m_wStolenItem = 0;
}

} // namespace
