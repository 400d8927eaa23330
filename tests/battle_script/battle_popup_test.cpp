// Floating numbers, condition and system messages and the AT-bonus banner:
// the per-object queues, the pools, the timelines at 30 fps and at an
// irregular frame time, and the battle reaching them through its hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle_script/battle_gauge.h"
#include "battle_script/battle_popup.h"
#include "battle_script/battle_script_hooks.h"
#include "core/math_util.h"
#include "testkit/battle_fixture.h"

namespace {

constexpr float kFrame = 33.333332f;
const std::vector<float> kSteady = {33.333332f};
const std::vector<float> kIrregular = {7.0f, 41.5f, 13.0f, 29.25f, 50.0f, 3.0f, 33.333332f};

void ViewState(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = {0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMatrixIdentity(proj);
    D3DXMatrixIdentity(view);
}

class Popups : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetViewStateHook(ViewState);
        InstallBattleScriptHooks();
        ClearPopups();
        for (int n : {0, 8, 9})
            fx.Obj(n, n < 8 ? BTF_PARTY : BTF_ENEMY);
    }
    void TearDown() override
    {
        ClearPopups();
        SetViewStateHook(nullptr);
    }
    // Steps the pop-ups until done(t) holds or limit ms have passed;
    // returns the time.
    static float RunUntil(const std::function<bool()>& done, const std::vector<float>& steps, float limit = 10000)
    {
        float t = 0;
        for (size_t i = 0; !done() && t < limit; ++i) {
            const float dt = steps[i % steps.size()];
            UpdatePopups(dt);
            t += dt;
        }
        return t;
    }
    static int CountActiveNumbers()
    {
        int n = 0;
        for (const CBattleDamageNum& d : g_BtDamageNum)
            n += (d.byFlags & POPUP_ACTIVE) != 0;
        return n;
    }
    static SBtChrDisp* Disp(int n) { return &g_BtChrDisp[n]; }

    testkit::BattleFixture fx;
};

TEST_F(Popups, NumbersOfOneObjectShow900MsApart)
{
    for (WORD v : {11, 22, 33})
        AddDamagePopup(Disp(8), v, POPUP_HP_DAMAGE);
    AddDamagePopup(Disp(9), 44, POPUP_EP);   // another object's queue runs alongside
    CBattleDamageNum* n = g_BtDamageNum;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(n[i].byFlags, POPUP_ACTIVE | POPUP_WAITING);
    EXPECT_EQ(n[0].wValue, 11);
    EXPECT_EQ(n[3].byType, POPUP_EP);

    float t = 0;
    float shown[4] = {-1, -1, -1, -1};
    while (t < 4000) {
        UpdatePopups(kFrame);
        for (int i = 0; i < 4; ++i)
            if (shown[i] < 0 && !(n[i].byFlags & POPUP_WAITING))
                shown[i] = t;
        t += kFrame;
    }
    EXPECT_EQ(shown[0], 0.0f);
    EXPECT_EQ(shown[3], 0.0f);
    EXPECT_GE(shown[1], 900.0f - 0.01f);
    // Popped at the first step after the delay has run out.
    EXPECT_LT(shown[1], 900.0f + 2 * kFrame + 0.01f);
    EXPECT_GE(shown[2] - shown[1], 900.0f - 0.01f);
    EXPECT_LT(shown[2] - shown[1], 900.0f + 2 * kFrame + 0.01f);
    EXPECT_FALSE(IsBattleMsgActive());
}

TEST_F(Popups, NumberTimelineEndsOnItsTargets)
{
    for (const std::vector<float>* steps : {&kSteady, &kIrregular}) {
        ClearPopups();
        AddDamagePopup(Disp(8), 1234, POPUP_CP);
        const CBattleDamageNum& d = g_BtDamageNum[0];
        float t = 0, maxScale = 0, start = -1;
        float stepAt[5] = {-1, -1, -1, -1, -1};
        for (size_t i = 0; d.byFlags && t < 5000; ++i) {
            const float dt = (*steps)[i % steps->size()];
            UpdatePopups(dt);
            t += dt;
            if (start < 0 && !(d.byFlags & POPUP_WAITING))
                start = t;
            if (d.byFlags && stepAt[d.byStep] < 0) {
                stepAt[d.byStep] = t;
                if (d.byStep == 3) {
                    EXPECT_EQ(d.fScale, 1.0f);   // 2.5 -> 1.0 ended exactly
                }
                if (d.byStep == 2) {
                    EXPECT_EQ(d.fScale, 2.5f);   // 0 -> 2.5 ended exactly
                }
            }
            if (d.byFlags) {
                maxScale = std::max(maxScale, d.fScale);
                EXPECT_EQ(d.dwColor & 0xFFFFFF, 0x00FF00u);
            }
        }
        EXPECT_EQ(d.byFlags, 0);
        const float dtMax = 50.0f;
        // Each step begins once the last ended: 100, 300, 200 and 1000 ms.
        EXPECT_GE(stepAt[2] - start, 100.0f - 0.01f);
        EXPECT_LT(stepAt[2] - start, 100.0f + dtMax);
        EXPECT_GE(stepAt[3] - stepAt[2], 300.0f - dtMax);
        EXPECT_GE(stepAt[4] - start, 600.0f - 0.01f);
        EXPECT_LT(stepAt[4] - start, 600.0f + 3 * dtMax);
        EXPECT_GE(t - start, 1600.0f - 0.01f);
        EXPECT_LT(t - start, 1600.0f + 4 * dtMax);
        EXPECT_GE(maxScale, 2.5f);
        // Over its life the number rose 0.04 px per ms.
        EXPECT_NEAR(d.fRise, 64.0f, 0.01f);
        // Alpha went to 0 and the scale to 1.5.
        EXPECT_EQ(d.dwColor >> 24, 0u);
        EXPECT_FLOAT_EQ(d.fScale, 1.5f);
    }
}

TEST_F(Popups, PoolAndQueueLimits)
{
    // 24 per object; the 25th is dropped without taking a slot.
    for (int i = 0; i < 25; ++i)
        AddDamagePopup(Disp(8), static_cast<WORD>(i), POPUP_HP);
    EXPECT_EQ(CountActiveNumbers(), 24);
    EXPECT_EQ(g_BtNumQueue[8].byCount, 24);
    // 32 slots: eight more on another object fill them, the next is dropped.
    for (int i = 0; i < 9; ++i)
        AddDamagePopup(Disp(9), static_cast<WORD>(i), POPUP_HP);
    EXPECT_EQ(CountActiveNumbers(), 32);
    EXPECT_EQ(g_BtNumQueue[9].byCount, 8);
    // The banner needs a free slot too.
    AddBonusPopup(3, 0, POPUP_BONUS);
    EXPECT_EQ(CountActiveNumbers(), 32);
    // No object, or one without a queue: nothing.
    ClearPopups();
    AddDamagePopup(nullptr, 5, POPUP_HP);
    SBtChrDisp& d19 = g_BtChrDisp[19];
    d19.pObj = &g_BtObjWork[19];
    g_BtObjWork[19].ChrNo = 19;
    AddDamagePopup(&d19, 5, POPUP_HP);
    EXPECT_EQ(CountActiveNumbers(), 0);
    EXPECT_FALSE(IsBattleMsgActive());
}

TEST_F(Popups, ConditionMessageTimeline)
{
    BattleMsg_OpenCondition(&g_BtObjWork[8], "GUARD", 0xFF00FFFF);
    const CBattleConditioMsg& m = g_BtConditionMsg[0];
    EXPECT_TRUE(m.bActive);
    EXPECT_TRUE(m.bWaiting);
    EXPECT_EQ(m.nLen, 5);
    EXPECT_TRUE(IsBattleMsgActive());
    for (const std::vector<float>* steps : {&kSteady, &kIrregular}) {
        ClearPopups();
        BattleMsg_OpenCondition(&g_BtObjWork[8], "GUARD", 0xFF00FFFF);
        // Arrival: the last of five letters starts at 200 ms and takes 150.
        const float tHold = RunUntil([&] { return m.dwStep == 2; }, *steps);
        EXPECT_GE(tHold, 350.0f);
        EXPECT_LT(tHold, 350.0f + 2 * 50.0f);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(m.Letter[i].y, 0.0f);
            EXPECT_EQ(m.Letter[i].x, 12.0f * static_cast<float>(i));
            EXPECT_EQ(m.dwLetterColor[i], 0xFF00FFFF);
            EXPECT_TRUE(m.bLetterShown[i]);
        }
        const float tLeave = RunUntil([&] { return m.dwStep == 3; }, *steps);
        EXPECT_GE(tLeave, 500.0f);
        EXPECT_LT(tLeave, 500.0f + 50.0f);
        // The letters leave upward one after another; the message stays
        // active until the last one has gone.
        const float tGone = RunUntil([&] { return !m.bActive; }, *steps);
        EXPECT_GE(tGone, 350.0f);
        EXPECT_LT(tGone, 350.0f + 2 * 50.0f);
        EXPECT_EQ(m.pOwner, nullptr);
        EXPECT_FALSE(IsBattleMsgActive());
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(m.bLetterShown[i]);
    }
}

TEST_F(Popups, RefusedTextKeepsItsTurnWithoutTakingAMessage)
{
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {{"16 letters", "ABCDEFGHIJKLMNOP"}, {"empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearPopups();
        BattleMsg_OpenCondition(&g_BtObjWork[8], c.text, 0xFFFFFFFF);
        EXPECT_FALSE(g_BtConditionMsg[0].bActive);
        EXPECT_FALSE(IsBattleMsgActive());
        BattleMsg_OpenCondition(&g_BtObjWork[8], "DEF DOWN", 0xFFFFFFFF);
        // The next message takes the first pool entry; no two queue
        // entries share it.
        EXPECT_EQ(std::string(g_BtConditionMsg[0].szText), "DEF DOWN");
        EXPECT_EQ(g_BtMsgQueue[8].byCount, 2);
        EXPECT_NE(g_BtMsgQueue[8].pEntry[0], g_BtMsgQueue[8].pEntry[1]);
        const float t = RunUntil([] { return !g_BtConditionMsg[0].bWaiting; }, {kFrame});
        EXPECT_GE(t, 900.0f);
        EXPECT_LT(t, 900.0f + 3 * kFrame + 0.01f);
    }
    // A 15-letter text is fine.
    ClearPopups();
    BattleMsg_OpenCondition(&g_BtObjWork[8], "ABCDEFGHIJKLMNO", 0xFFFFFFFF);
    EXPECT_TRUE(g_BtConditionMsg[0].bActive);
    EXPECT_EQ(g_BtConditionMsg[0].nLen, 15);
}

TEST_F(Popups, SystemMessages)
{
    struct Case {
        int type;
        const char* text;
        DWORD color;
    } cases[] = {{0, "MISS", 0xFFFF2200}, {1, nullptr, 0}, {2, "DEAD", 0xFF222222}, {3, "LEVEL UP", 0xFFAAAAFF},
                 {4, nullptr, 0}, {-1, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ClearPopups();
        PrintSystemMsg(Disp(0), c.type);
        const CBattleConditioMsg& m = g_BtSystemMsg[0];
        EXPECT_EQ(m.bActive != 0, c.text != nullptr);
        EXPECT_EQ(IsBattleMsgActive(), c.text != nullptr);
        if (!c.text)
            continue;
        EXPECT_EQ(std::string(m.szText), c.text);
        EXPECT_EQ(m.dwLetterColor[0], c.color);
        EXPECT_FALSE(m.bWaiting);   // no queue: shown at once
        RunUntil([&] { return !m.bActive; }, {kFrame});
        EXPECT_FALSE(IsBattleMsgActive());
    }
}

TEST_F(Popups, ActiveUntilTheLastLetterAndTheLastNumber)
{
    AddDamagePopup(Disp(8), 500, POPUP_HP_DAMAGE);
    AddDamagePopup(Disp(8), 600, POPUP_HP_DAMAGE);
    BattleMsg_OpenCondition(&g_BtObjWork[9], "CRITICAL", 0xFFFF0000);
    bool bNumbers = true, bMessage = true;
    float t = 0;
    while (IsBattleMsgActive() && t < 10000) {
        UpdatePopups(kFrame);
        t += kFrame;
        bNumbers = CountActiveNumbers() > 0;
        bMessage = g_BtConditionMsg[0].bActive;
        EXPECT_EQ(IsBattleMsgActive(), bNumbers || bMessage);
    }
    // The second number shows 900 ms late and lives 1600 ms.
    EXPECT_GE(t, 2500.0f);
    EXPECT_LT(t, 2500.0f + 8 * kFrame);
}

TEST_F(Popups, BonusBanner)
{
    AddBonusPopup(12, 0, POPUP_BONUS);
    const CBattleDamageNum& b = g_BtDamageNum[0];
    EXPECT_EQ(b.byFlags, POPUP_ACTIVE);   // not queued
    EXPECT_EQ(b.wValue, 12);
    bool bFlash = false;
    float t = 0;
    for (; b.byFlags && t < 5000; t += kFrame) {
        UpdatePopups(kFrame);
        if (b.byStep == 2 && (b.dwSpecular & 0xFF) > 100)
            bFlash = true;
        if (b.byStep == 2 && b.fRise == 0.0f) {
            EXPECT_EQ(b.fX, 320.0f);   // the picture has arrived
            EXPECT_EQ(b.fY, 320.0f);   // and the plate
        }
    }
    EXPECT_TRUE(bFlash);
    // 200 + 800 + 500 + 200 ms; it leaves to the left, the plate right.
    EXPECT_GE(t, 1700.0f);
    EXPECT_LT(t, 1700.0f + 6 * kFrame);
    EXPECT_EQ(b.fX, 0.0f);
    EXPECT_EQ(b.fY, 640.0f);
    EXPECT_EQ(b.dwColor >> 24, 0u);
}

TEST_F(Popups, GlyphTable)
{
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'Z', 35}, {'%', 36},
                                          {'+', 37}, {'-', 38}, {' ', 0}, {'a', 0}, {'!', 0}};
    for (auto [ch, g] : cases)
        EXPECT_EQ(GetBattleGlyph(ch), g) << ch;
}

// The battle's own rules reach the pools through the hooks the install
// function fills; a damage above 16 bits shows as 65,535.
TEST_F(Popups, BattleRulesReachThePools)
{
    SBtObjWork& t = g_BtObjWork[8];
    t.Status.m_nMaxHP = t.Status.m_nHP = 200000;
    g_Battle.ApplyHpDamage(&t, &g_BtObjWork[0], 70000);
    EXPECT_EQ(g_BtDamageNum[0].wValue, 65535);
    EXPECT_EQ(g_BtDamageNum[0].byType, POPUP_HP_DAMAGE);
    EXPECT_EQ(g_BtGauge[8].byState, 1);
    g_Battle.ChangeHp(&t, 40, true);
    EXPECT_EQ(g_BtDamageNum[1].wValue, 40);
    EXPECT_EQ(g_BtDamageNum[1].byType, POPUP_HP);
    BtShowMessage(&t, "RESIST", 0xFFFFFFFF);
    BtShowSystemMsg(&t, 0);
    EXPECT_EQ(std::string(g_BtConditionMsg[0].szText), "RESIST");
    EXPECT_EQ(std::string(g_BtSystemMsg[0].szText), "MISS");
    EXPECT_TRUE(g_BtPopupHooks.pfnIsMsgActive());
    g_Battle.ClearPopups();
    EXPECT_FALSE(IsBattleMsgActive());
    EXPECT_EQ(g_BtGauge[8].byState, 0);
}

}  // namespace
