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

#include "casino_pass.h"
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

using casino_fuzz::Pass;

constexpr int kPasses = 800;

#define Check(b) CASINO_CHECK(b)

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
    casino_fuzz::CRun run(r);
    if (r.Byte() & 1)
        PlayDuel(r);
    else
        PlayBlackjack(r);
    return 0;
}
