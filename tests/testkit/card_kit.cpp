/*
 * Builds card fixtures in the casino's own types and ranks five ids by plain counting, without
 * calling the game's evaluator. The scripted generator registers a static function with
 * SetCasinoRand, and that function reaches its object through one file-wide pointer. So only one
 * ScriptedRand may live at a time: a second takes the hook over, and destroying either one clears
 * it for both.
 */
#include "testkit/card_kit.h"

#include "minigame/casino/minigame_frame.h"

namespace testkit {

namespace {
ScriptedRand* s_pRand = nullptr;
}  // namespace

void StackDeck(SCardDeck& deck, const std::vector<int>& top)
{
    // Indexed by id, so slot 0 stays unused. Repeated or out-of-range ids in top are skipped and
    // each id lands in the deck once: {5, 5, 0} gives 5, 1, 2, 3, 4, 6 and so on.
    bool abUsed[CARD_COUNT + 1] = {};
    int n = 0;
    for (int id : top)
        if (id >= 1 && id <= CARD_COUNT && !abUsed[id] && n < CARD_COUNT) {
            abUsed[id] = true;
            deck.m_Cards[n++] = SDeckCard{1, static_cast<SHORT>(id)};
        }
    for (int id = 1; id <= CARD_COUNT; ++id)
        if (!abUsed[id])
            deck.m_Cards[n++] = SDeckCard{1, static_cast<SHORT>(id)};
    deck.m_wDealt = 0;
    deck.m_wPosition = 0;
}

void SetHand(CCardHand& h, int nSide, std::initializer_list<int> ids, bool bHoleDown,
             IDirect3DTexture8* const* ppSheet)
{
    h.Reset(nSide, ppSheet);
    for (int id : ids)
        h.AddCard(id, 0);
    for (int i = 0; i < h.m_nCount; ++i) {
        h.m_Cards[i].m_nBack = (bHoleDown && i == 0) ? 1 : 0;
        h.m_Cards[i].Start(CARD_REST, 0);
    }
}

int PlainPokerRank(const int* pnIds)
{
    int nRank[14] = {}, nSuit[4] = {};
    for (int i = 0; i < 5; ++i) {
        // Ids count from 1, hence the - 1: id 27 gives rank 1 and suit 2.
        ++nRank[(pnIds[i] - 1) % 13 + 1];
        ++nSuit[(pnIds[i] - 1) / 13];
    }
    bool bFlush = false;
    for (int n : nSuit)
        bFlush = bFlush || n == 5;
    // A-2-3-4-5 up to 9-10-J-Q-K, then 10-J-Q-K-A.
    int nStraight = -1;
    for (int low = 1; low <= 10; ++low) {
        bool bAll = true;
        // Rank 14 is read as the ace, which only low = 10 reaches. Asking for exactly one card of
        // each rank also rules out pairs.
        for (int k = 0; k < 5; ++k)
            bAll = bAll && nRank[low + k > 13 ? 1 : low + k] == 1;
        if (bAll)
            nStraight = low;
    }
    int nPairs = 0, nThrees = 0, nFours = 0;
    for (int r = 1; r <= 13; ++r) {
        nPairs += nRank[r] == 2;
        nThrees += nRank[r] == 3;
        nFours += nRank[r] == 4;
    }
    if (bFlush && nStraight > 0)
        return nStraight == 10 ? 9 : 8;
    if (nFours)
        return 7;
    if (nThrees && nPairs)
        return 6;
    if (bFlush)
        return 5;
    if (nStraight > 0)
        return 4;
    if (nThrees)
        return 3;
    return nPairs == 2 ? 2 : nPairs;
}

ScriptedRand::ScriptedRand(std::initializer_list<int> values) : m_Values(values)
{
    s_pRand = this;
    SetCasinoRand(Next);
}

ScriptedRand::ScriptedRand(const std::vector<int>& values) : m_Values(values.begin(), values.end())
{
    s_pRand = this;
    SetCasinoRand(Next);
}

ScriptedRand::~ScriptedRand()
{
    SetCasinoRand(nullptr);
    s_pRand = nullptr;
}

int ScriptedRand::Next()
{
    ScriptedRand& r = *s_pRand;
    ++r.m_nCalls;
    if (!r.m_Values.empty()) {
        // Kept after the pop so that a drained queue repeats it: {4, 9} answers 4, 9, 9.
        r.m_nLast = r.m_Values.front();
        r.m_Values.pop_front();
    }
    return r.m_nLast;
}

}  // namespace testkit
