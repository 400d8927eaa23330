// Card-game fixtures: a stacked deck, a scripted rand() for the casino's
// opponents and a plain poker evaluator to check the game's against.
#pragma once

#include <deque>
#include <initializer_list>
#include <vector>

#include "minigame/casino/cards.h"

namespace testkit {

// The deck in a chosen order: the given ids first, then every other id in
// ascending order; nothing dealt.
void StackDeck(SCardDeck& deck, const std::vector<int>& top);
// A card id by rank (1..13) and suit (0..3).
constexpr int CardId(int nRank, int nSuit = 0) { return nSuit * 13 + nRank; }
// A hand of the side dealt at once and at rest in its slots, face up but
// for the first card when asked.
void SetHand(CCardHand& h, int nSide, std::initializer_list<int> ids, bool bHoleDown,
             IDirect3DTexture8* const* ppSheet);

// The poker rank (0 no pair .. 9 royal flush) of five card ids, counted the
// plain way: ranks and suits counted, the ten straights listed.
int PlainPokerRank(const int* pnIds);

// While it lives, CasinoRand() answers the given values in order, then
// the last one again (0 when none were given); every call is counted.
class ScriptedRand {
public:
    ScriptedRand(std::initializer_list<int> values = {});
    explicit ScriptedRand(const std::vector<int>& values);
    ~ScriptedRand();
    ScriptedRand(const ScriptedRand&) = delete;
    ScriptedRand& operator=(const ScriptedRand&) = delete;
    void Add(int nValue) { m_Values.push_back(nValue); }
    int Calls() const { return m_nCalls; }
    // Every scripted value was used.
    bool Used() const { return m_Values.empty(); }

private:
    static int Next();
    std::deque<int> m_Values;
    int m_nLast = 0;
    int m_nCalls = 0;
};

}  // namespace testkit
