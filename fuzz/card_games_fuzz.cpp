// The blackjack and the story duel on decks, rand() values, keys, pointer
// moves and pass lengths from the input, some hundred passes each: no card
// is ever in two hands or both in a hand and the deck, the medals stay in
// 0..999,999 and change only by the rounds' nets, and nothing reads
// outside the deck or the hands.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byte_reader.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "minigame/casino/blackjack.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/minigame_frame.h"
#include "script/game_state.h"
#include "ui/window_manager.h"
#include "win_base.h"

namespace {

constexpr int kPasses = 800;
// Key words by the low bits of a byte; leaving (Esc) is rare.
constexpr DWORD kKeys[16] = {0,        0,        0,         0,          KEY_ENTER, KEY_ENTER, KEY_ENTER, KEY_UP,
                             KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_UP | 8, 0,         KEY_ENTER, KEY_UP,    KEY_DOWN};

FuzzByteReader* s_pReader = nullptr;
int FuzzRand() { return s_pReader ? static_cast<int>(s_pReader->Word()) : 0; }

void CheckAt(bool b, int nLine)
{
    if (!b) {
        std::fprintf(stderr, "card_games_fuzz: check at line %d failed\n", nLine);
        std::abort();
    }
}
#define Check(b) CheckAt((b), __LINE__)

// Every dealt card in one hand at most and out of the deck.
void CheckCards(const CBlackjackTable& t)
{
    const SCardDeck& d = t.m_Deck;
    Check(d.m_wDealt <= CARD_COUNT && d.m_wPosition < CARD_COUNT);
    int nInDeck[CARD_COUNT + 1] = {};
    int nGone = 0;
    for (const SDeckCard& c : d.m_Cards) {
        Check(c.m_nId >= 1 && c.m_nId <= CARD_COUNT);
        ++nInDeck[c.m_nId];
        nGone += c.m_nPresent ? 0 : 1;
    }
    for (int id = 1; id <= CARD_COUNT; ++id)
        Check(nInDeck[id] == 1);
    Check(nGone == d.m_wDealt);
    bool abHeld[CARD_COUNT + 1] = {};
    for (const CCardHand& h : t.m_Hands) {
        Check(h.m_nCount >= 0 && h.m_nCount <= HAND_SLOTS);
        for (const CCardSprite& c : h.m_Cards) {
            if (!c.m_nPresent)
                continue;
            Check(c.m_nId >= 1 && c.m_nId <= CARD_COUNT && !abHeld[c.m_nId]);
            abHeld[c.m_nId] = true;
            for (const SDeckCard& k : d.m_Cards)
                if (k.m_nId == c.m_nId)
                    Check(!k.m_nPresent);
        }
    }
}

void PassFromInput(FuzzByteReader& r);

// One pass as the frame runs it, without the drawing: the clock, the
// input words, the step, the game's update and the windows' own.
bool Pass(FuzzByteReader& r, bool (*pfnStep)(), void (*pfnUpdate)())
{
    // Past the input's end the player confirms now and then at 30 Hz.
    static int s_nIdle = 0;
    if (r.n == 0) {
        g_FrameTimer.m_dwLastCount = 33;
        g_FrameTimer.m_fFrameDelta = FRAME_MAX_DELTA;
        g_FrameTimer.m_dwGameTime += 33;
        VrnClockAdvanceUs(33000);
        g_dwKeyHold = g_dwKeyTrigger = ++s_nIdle % 6 == 0 ? KEY_ENTER : 0;
    } else {
        PassFromInput(r);
    }
    const bool bGoOn = pfnStep();
    pfnUpdate();
    for (CDrawObject* p : g_WindowList)
        if (p) {
            p->Update();
            p->Animate();
        }
    return bGoOn;
}

void PassFromInput(FuzzByteReader& r)
{
    const DWORD dt = r.Byte() % 60;
    g_FrameTimer.m_dwLastCount = dt;
    g_FrameTimer.m_fFrameDelta = std::min(static_cast<float>(dt), FRAME_MAX_DELTA);
    g_FrameTimer.m_dwGameTime += dt;
    VrnClockAdvanceUs(dt * 1000ull);
    const BYTE k = r.Byte();
    g_dwKeyHold = g_dwKeyTrigger = k == 0xFF ? KEY_ESC : kKeys[k & 15];
    if (k >= 0xF0 && k < 0xFF)
        SetMousePos(r.Word() % 640, r.Word() % 480);
}

// A fresh deck from the input before a round is dealt.
void StackDeck(FuzzByteReader& r, CBlackjackTable& t)
{
    SeedRandom(r.Dword());
    t.m_Deck.Reset();
    t.m_Deck.Shuffle();
}

void PlayBlackjack(FuzzByteReader& r)
{
    const int nStart = static_cast<int>(r.Dword() % 1000000);
    g_GameState.m_dwMedals = static_cast<DWORD>(nStart);
    Blackjack_Init();
    CBlackjack& b = g_Blackjack;
    int nBase = nStart, nNet = 0;
    SHORT nLastState = b.m_nState;
    for (int i = 0; i < kPasses; ++i) {
        if (b.m_nState == 0 && b.m_Deck.m_wDealt == 0 && (r.Byte() & 1))
            StackDeck(r, b);
        const bool bGoOn = Pass(r, Blackjack_Step, Blackjack_Update);
        CheckCards(b);
        const int nHeld = static_cast<int>(g_GameState.m_dwMedals);
        Check(nHeld >= 0 && nHeld <= MEDAL_LIMIT);
        Check(b.m_nTable >= 0 && b.m_nTable <= MEDAL_LIMIT && b.m_nShownMedals <= MEDAL_LIMIT);
        if (b.m_nState == 8 || b.m_nState == 9)
            nNet = b.m_nNet;
        if (nLastState == 9 && b.m_nState == 0) {
            // The round paid: the base moves by its net, capped.
            nBase = std::min(MEDAL_LIMIT, nBase + nNet);
            Check(nHeld == nBase);
        } else {
            Check(nHeld + (b.m_nState >= 3 ? b.m_nBet : 0) == nBase);
        }
        nLastState = b.m_nState;
        if (!bGoOn)
            break;
    }
    // The passes may end in the middle of a round, with its stake out.
    const int nStaked = b.m_nState >= 3 ? b.m_nBet : 0;
    Blackjack_Release();
    Check(static_cast<int>(g_GameState.m_dwMedals) + nStaked == nBase);
}

void PlayDuel(FuzzByteReader& r)
{
    const int nArgument = static_cast<int>(r.Byte() % 5) - 1;
    g_GameState.m_dwMedals = 77;
    BlackjackDuel_Init(nArgument);
    CBlackjackDuel& d = g_BlackjackDuel;
    for (int i = 0; i < kPasses; ++i) {
        if (d.m_Deck.m_wDealt == 0 && (d.m_nState == 0 || d.m_nState == DUEL_MESSAGE_WAIT) && (r.Byte() & 1))
            StackDeck(r, d);
        const bool bGoOn = Pass(r, BlackjackDuel_Step, BlackjackDuel_Update);
        CheckCards(d);
        Check(d.m_nRound >= 0 && d.m_nRound < DUEL_ROUNDS);
        Check(d.m_nWins <= DUEL_WINS_NEEDED && d.m_nLosses <= DUEL_WINS_NEEDED);
        Check(d.m_nSkill == 0 || d.m_nSkill == 4 || d.m_nSkill == 8);
        Check(g_GameState.m_dwMedals == 77);
        if (!bGoOn)
            break;
    }
    // Only a match of four won rounds is won.
    Check(!BlackjackDuel_GetResult() || d.m_nWins == DUEL_WINS_NEEDED);
    BlackjackDuel_Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    s_pReader = &r;
    // The windows' glides run on the wall clock, which follows the passes.
    VrnClockSetManual(true);
    SetCasinoRand(FuzzRand);
    g_FrameTimer.m_dwGameTime = 1000;
    // A hidden pointer: warps and glides are the pointer's moves.
    g_MouseCursor.m_bVisible = false;
    CloseAllWindows();
    if (r.Byte() & 1)
        PlayDuel(r);
    else
        PlayBlackjack(r);
    CloseAllWindows();
    SetCasinoRand(nullptr);
    VrnClockSetManual(false);
    s_pReader = nullptr;
    return 0;
}
