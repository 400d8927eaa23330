// The poker duel on deck orders, rand() values, the script's argument,
// keys, pointer moves and pass lengths from the input, through its rounds:
// every card id within 1..52 and the deck a permutation of them, no card
// in both hands but the shared ones, the restore list within its 52, the
// stars within 0..7, and a won match only at seven stars.
#include <cstddef>
#include <cstdint>

#include "casino_pass.h"
#include "core/frame_util.h"
#include "minigame/casino/poker_duel.h"

namespace {

constexpr int kPasses = 2500;

#define Check(b) CASINO_CHECK(b)

void CheckCards(const CPokerDuel& d)
{
    int nInDeck[CARD_COUNT + 1] = {};
    for (const SDeckCard& k : d.m_Deck.m_Cards) {
        Check(k.m_nId >= 1 && k.m_nId <= CARD_COUNT);
        ++nInDeck[k.m_nId];
    }
    for (int id = 1; id <= CARD_COUNT; ++id)
        Check(nInDeck[id] == 1);
    Check(d.m_Deck.m_wDealt <= CARD_COUNT);
    // A side's present records hold different cards; a card of both sides
    // is one of the shared ones (each side's copy of it).
    bool abSide[2][CARD_COUNT + 1] = {};
    const SDuelCard* sides[2] = {d.m_Player, d.m_Opponent};
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < DUEL_SELECTION; ++i) {
            const SDuelCard& r = sides[s][i];
            if (!r.c.m_nPresent)
                continue;
            Check(r.c.m_nId >= 1 && r.c.m_nId <= CARD_COUNT);
            Check(!abSide[s][r.c.m_nId]);
            abSide[s][r.c.m_nId] = true;
        }
    for (int id = 1; id <= CARD_COUNT; ++id) {
        if (!abSide[0][id] || !abSide[1][id])
            continue;
        bool bShared = false;
        for (const SDuelCard& r : d.m_Shared)
            bShared = bShared || r.c.m_nId == id;
        Check(bShared);
    }
    for (const SDuelCard& r : d.m_Shared)
        Check(!r.c.m_nPresent || (r.c.m_nId >= 1 && r.c.m_nId <= CARD_COUNT));
    Check(d.m_nRestoreLast >= -1 && d.m_nRestoreLast < DUEL_RESTORE_MAX);
    for (int i = 0; i <= d.m_nRestoreLast; ++i)
        Check(d.m_nRestore[i] >= 0 && d.m_nRestore[i] < CARD_COUNT);
    Check(d.m_nCandidates >= 0 && d.m_nCandidates <= DUEL_CANDIDATES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    casino_fuzz::CRun run(r);
    const int nArgument = static_cast<int>(r.Byte() % 5) - 1;
    PokerDuel_Init(nArgument);
    CPokerDuel& d = g_PokerDuel;
    for (int i = 0; i < kPasses; ++i) {
        // A deck of the input's order before a round is dealt.
        if (d.m_Deck.m_wDealt == 0 && (r.Byte() & 1)) {
            SeedRandom(r.Dword());
            d.m_Deck.Reset();
            d.m_Deck.Shuffle();
        }
        const bool bGoOn = casino_fuzz::Pass(r, PokerDuel_Step, PokerDuel_Update);
        CheckCards(d);
        Check(d.m_nStars >= 0 && d.m_nStars <= DUEL_STARS);
        Check(d.m_nCheatLevel == 0 || d.m_nCheatLevel == 4 || d.m_nCheatLevel == 8);
        Check(!PokerDuel_GetResult() || d.m_nStars == DUEL_STARS);
        if (!bGoOn)
            break;
    }
    PokerDuel_Release();
    return 0;
}
