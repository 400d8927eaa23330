// The mini-game frame on the manual clock with a recording game: the
// opening fade before the first step, the closing fade after the last,
// nothing drawn on the pass the closing fade ends, the program's hooks
// around the game, the trigger word at most once per 30 Hz tick; and the
// games' rebuilds after a device reset, in their order.
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "casino_fixture.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "game/minigames.h"
#include "game/game_flow.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/poker.h"
#include "minigame/casino/poker_duel.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/slot_machine.h"

namespace {

struct SPassLog {
    DWORD dwTime;
    BYTE byPhase;
    bool bStep;
    bool bDraw;
    DWORD dwTrigger;
    float fFade;
    float fFadeAtUpdate;
};

std::vector<SPassLog> s_Log;
std::vector<std::string> s_Events;
BYTE s_byPhase;
int s_nStepsLeft;
int s_nArgument;

SPassLog& Current() { return s_Log.back(); }

const SMiniGame kProbe = {
    &s_byPhase,
    [](int n) {
        s_byPhase = MINIGAME_OPENING;
        s_nArgument = n;
        s_Events.push_back("init");
    },
    [] {
        Current().bStep = true;
        Current().dwTrigger = g_dwKeyTrigger;
        Current().fFade = g_fFadeLevel;
        return s_nStepsLeft-- > 0;
    },
    [] {
        Current().byPhase = s_byPhase;
        Current().fFadeAtUpdate = g_fFadeLevel;
    },
    [] { Current().bDraw = true; },
    [] { s_Events.push_back("release"); },
    true,
};

class MiniGameFrame : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        s_Log.clear();
        s_Events.clear();
        m_OnPass = [] { s_Log.push_back(SPassLog{g_FrameTimer.m_dwGameTime, 255, false, false, 0, -1.0f, -1.0f}); };
    }
    int Steps() const
    {
        int n = 0;
        for (const SPassLog& p : s_Log)
            n += p.bStep;
        return n;
    }
};

} // namespace

TEST_F(MiniGameFrame, AStepThatEndsAtOnceStillShowsTheWholeOpeningFade)
{
    s_nStepsLeft = 0;
    g_fFadeLevel = 0.0f;  // the field was in full view
    RunMiniGame(kProbe, 7);
    EXPECT_EQ(s_nArgument, 7);
    EXPECT_EQ(m_HookCalls, (std::vector<std::string>{"close windows", "status display"}));
    EXPECT_EQ(s_Events, (std::vector<std::string>{"init", "release"}));
    ASSERT_EQ(Steps(), 1);

    size_t nStep = 0;
    while (!s_Log[nStep].bStep)
        ++nStep;
    // Every pass before the step drew the table coming out of black.
    for (size_t i = 0; i < nStep; ++i) {
        EXPECT_TRUE(s_Log[i].bDraw) << i;
        EXPECT_EQ(s_Log[i].byPhase, MINIGAME_OPENING) << i;
    }
    // The step runs on the pass that finds the fade at its end (the pass
    // before still had it running): 0.3 s in.
    ASSERT_GT(nStep, 0u);
    EXPECT_GT(s_Log[nStep - 1].fFadeAtUpdate, 0.0f);
    EXPECT_EQ(s_Log[nStep].fFade, 0.0f);
    const DWORD dwFadeIn = s_Log[nStep].dwTime - s_Log[0].dwTime;
    EXPECT_GE(dwFadeIn, 300u);
    EXPECT_LE(dwFadeIn, 300u + 2 * 12u);
    EXPECT_TRUE(s_Log[nStep].bDraw);
    EXPECT_EQ(s_Log[nStep].byPhase, MINIGAME_CLOSING);

    // The closing fade: drawn until the pass that finds it ended, which
    // draws nothing and leaves.
    const SPassLog& last = s_Log.back();
    EXPECT_FALSE(last.bDraw);
    for (size_t i = nStep; i + 1 < s_Log.size(); ++i)
        EXPECT_TRUE(s_Log[i].bDraw) << i;
    const DWORD dwFadeOut = last.dwTime - s_Log[nStep].dwTime;
    EXPECT_GE(dwFadeOut, 300u);
    EXPECT_LE(dwFadeOut, 300u + 2 * 12u);
    EXPECT_EQ(g_fFadeLevel, 255.0f);
    EXPECT_EQ(GetCursorShape(), MINIGAME_CURSOR);
}

TEST_F(MiniGameFrame, TheTriggerWordComesOncePerTickAndRepeatsOnlyOnTicks)
{
    // A held key over 3 s of passes of 10 ms; one press of 40 ms before.
    s_nStepsLeft = 400;
    for (int i = 0; i < 40; ++i)
        m_Script.push_back(0);
    for (int i = 0; i < 4; ++i)
        m_Script.push_back(KEY_ENTER);
    for (int i = 0; i < 10; ++i)
        m_Script.push_back(0);
    for (int i = 0; i < 300; ++i)
        m_Script.push_back(KEY_UP);
    RunMiniGame(kProbe, 0);

    std::vector<DWORD> enter, up;
    for (const SPassLog& p : s_Log) {
        if (p.dwTrigger & KEY_ENTER)
            enter.push_back(p.dwTime);
        if (p.dwTrigger & KEY_UP)
            up.push_back(p.dwTime);
    }
    // The short press acts on one pass only.
    EXPECT_EQ(enter.size(), 1u);
    // The held key: its first press, then repeats, never two within one tick.
    ASSERT_GE(up.size(), 3u);
    for (size_t i = 1; i < up.size(); ++i)
        EXPECT_GE(up[i] - up[i - 1], 33u) << i;
    EXPECT_LE(up.size(), 3000u / 33u);
}

TEST_F(MiniGameFrame, RebuildsRunInTheirOrderAndReloadOnlyTheGameThatRuns)
{
    std::vector<std::string> names;
    for (const SMiniGameRebuild& r : MiniGameRebuilds())
        names.push_back(r.pszName);
    EXPECT_EQ(names, (std::vector<std::string>{"roulette", "slot machine", "blackjack", "poker", "shooter",
                                               "dice board", "poker duel", "blackjack duel"}));

    enum { kNone, kBlackjack, kDuel, kRoulette, kSlot, kPoker, kPokerDuel };
    struct Case {
        const char* what;
        int nGame;
    } cases[] = {{"no game", kNone},          {"the blackjack", kBlackjack}, {"the duel", kDuel},
                 {"the roulette", kRoulette}, {"the slot machine", kSlot},   {"the poker", kPoker},
                 {"the poker duel", kPokerDuel}};
    auto sheets = [](std::initializer_list<std::span<IDirect3DTexture8*>> all) {
        for (std::span<IDirect3DTexture8*> s : all)
            for (IDirect3DTexture8*& p : s)
                p = nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int g = c.nGame;
        if (g == kBlackjack)
            Blackjack_Init();
        if (g == kDuel)
            BlackjackDuel_Init(2);
        if (g == kRoulette)
            Roulette_Init();
        if (g == kSlot)
            SlotMachine_Init(1);
        if (g == kPoker)
            Poker_Init();
        if (g == kPokerDuel)
            PokerDuel_Init(2);
        // What a device reset does to the cache before the rebuilds.
        g_TextureCache.Flush();
        sheets({g_Blackjack.m_pSheets, g_BlackjackDuel.m_pSheets, g_Roulette.m_pSheets, g_SlotMachine.m_pSheets,
                g_Poker.m_pSheets, g_PokerDuel.m_pSheets});
        SetCursorShape(0);
        RebuildMiniGames();
        const bool bCards = g == kBlackjack || g == kDuel || g == kPoker || g == kPokerDuel;
        EXPECT_EQ(g_TextureCache.Find("m02_0003._DS") != nullptr, g != kNone && g != kPokerDuel);
        EXPECT_EQ(g_TextureCache.Find("m02_0001._DS") != nullptr, bCards);
        EXPECT_EQ(g_TextureCache.Find("m10_0002._DS") != nullptr, g == kDuel || g == kPokerDuel);
        EXPECT_EQ(g_TextureCache.Find("M00_0004._DS") != nullptr, g == kRoulette);
        EXPECT_EQ(g_TextureCache.Find("m01_0003._DS") != nullptr, g == kSlot);
        EXPECT_EQ(g_TextureCache.Find("m04_0001._DS") != nullptr, g == kPoker);
        EXPECT_EQ(g_TextureCache.Find("m04_0002._DS") != nullptr, g == kPoker || g == kPokerDuel);
        EXPECT_EQ(g_TextureCache.Find("m10_0001._DS") != nullptr, g == kPokerDuel);
        EXPECT_EQ(GetCursorShape(), bCards ? MINIGAME_CURSOR : 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g_Blackjack.m_pSheets[i] != nullptr, g == kBlackjack) << i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(g_BlackjackDuel.m_pSheets[i] != nullptr, g == kDuel) << i;
        for (int i = 0; i < ROULETTE_SHEETS; ++i)
            EXPECT_EQ(g_Roulette.m_pSheets[i] != nullptr, g == kRoulette) << i;
        for (int i = 0; i < SLOT_SHEETS; ++i)
            EXPECT_EQ(g_SlotMachine.m_pSheets[i] != nullptr, g == kSlot) << i;
        for (int i = 0; i < POKER_SHEETS; ++i)
            EXPECT_EQ(g_Poker.m_pSheets[i] != nullptr, g == kPoker) << i;
        for (int i = 0; i < DUEL_SHEETS; ++i)
            EXPECT_EQ(g_PokerDuel.m_pSheets[i] != nullptr, g == kPokerDuel) << i;
        if (g == kBlackjack)
            Blackjack_Release();
        if (g == kDuel)
            BlackjackDuel_Release();
        if (g == kRoulette)
            Roulette_Release();
        if (g == kSlot)
            SlotMachine_Release();
        if (g == kPoker)
            Poker_Release();
        if (g == kPokerDuel)
            PokerDuel_Release();
        EXPECT_FALSE(Blackjack_IsActive());
        EXPECT_FALSE(BlackjackDuel_IsActive());
        EXPECT_FALSE(Roulette_IsActive());
        EXPECT_FALSE(SlotMachine_IsActive());
        EXPECT_FALSE(Poker_IsActive());
        EXPECT_FALSE(PokerDuel_IsActive());
        EXPECT_EQ(g_TextureCache.Find("m02_0003._DS"), nullptr);
        EXPECT_EQ(g_TextureCache.Find("m02_0001._DS"), nullptr);
    }
}
