// A poker duel played on its own but for the test's choices: each round's
// deck stacked before its deal, every talk read page by page, the judge
// confirmed, five records selected; the test gives the keys of each
// round's hold and the answers to the give-up question.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/input.h"
#include "minigame/casino/blackjack_table.h"
#include "minigame/casino/poker_duel.h"
#include "testkit/card_kit.h"
#include "ui/message_window.h"
#include "ui/window.h"

struct SPokerDuelPlay {
    std::vector<std::vector<int>> decks;
    std::function<std::vector<DWORD>(int nRound)> hold;
    std::function<std::vector<DWORD>()> giveUp;
    // Called with each key of a hold as it is pressed.
    std::function<void(DWORD)> onHoldKey;

    int nRound = 0;
    bool bStacked = false;
    std::deque<DWORD> holdKeys, selectKeys;
    // Every page he spoke, and the stars at each round's deal.
    std::vector<std::string> texts;
    std::vector<int> stars;

    // The keys to press this pass; bIdle: the last keys were taken.
    std::vector<DWORD> Pass(bool bIdle)
    {
        CPokerDuel& d = g_PokerDuel;
        if (d.m_Deck.m_wDealt == 0 && !bStacked && nRound < static_cast<int>(decks.size())) {
            testkit::StackDeck(d.m_Deck, decks[nRound]);
            const std::vector<DWORD> keys = hold ? hold(nRound) : std::vector<DWORD>{};
            holdKeys.assign(keys.begin(), keys.end());
            selectKeys = {KEY_ENTER, KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER, KEY_UP, KEY_ENTER};
            stars.push_back(d.m_nStars);
            ++nRound;
            bStacked = true;
        }
        if (d.m_Deck.m_wDealt > 0)
            bStacked = false;
        const std::string page = reinterpret_cast<const char*>(g_MessageWindow.m_Text.m_byPage);
        const bool bTalking = d.m_nState == PD_STATE_MESSAGE || (d.m_nState == PD_STATE_JUDGE && d.m_nJudgeShow == 2);
        if (bTalking && (texts.empty() || texts.back() != page))
            texts.push_back(page);
        if (!bIdle)
            return {};
        if (d.m_nState == PD_STATE_MESSAGE && IsTableMessageOut())
            return {KEY_ENTER};
        if (d.m_nState == PD_STATE_JUDGE && d.m_nJudgeShow >= 1 && d.StepMs() > 500 && IsTableMessageOut())
            return {KEY_ENTER};
        if (d.m_nState == PD_STATE_HOLD && (d.m_Panel.m_wFlags & PANEL_ACTIVE) && !holdKeys.empty()) {
            const DWORD k = holdKeys.front();
            holdKeys.pop_front();
            if (onHoldKey)
                onHoldKey(k);
            return {k};
        }
        if (d.m_nState == PD_STATE_SELECT && (d.m_SelectPanel.m_wFlags & PANEL_ACTIVE) && !selectKeys.empty()) {
            const DWORD k = selectKeys.front();
            selectKeys.pop_front();
            return {k};
        }
        const bool bAsked = (d.m_Menu.m_wState & WINDOW_OPEN) && !(d.m_Menu.m_wState & WINDOW_GLIDE);
        if (d.m_nState == PD_STATE_GIVE_UP && bAsked && giveUp)
            return giveUp();
        return {};
    }
    bool Said(const char* pszText) const
    {
        for (const std::string& s : texts)
            if (s.find(pszText) != std::string::npos)
                return true;
        return false;
    }
};

// A round's deck: the player's three, the opponent's three (dealt in
// turns), the shared three, then what the changes draw.
inline std::vector<int> DuelRound(std::vector<int> player, std::vector<int> opponent, std::vector<int> shared,
                                  std::vector<int> more = {})
{
    std::vector<int> d;
    for (int i = 0; i < 3; ++i) {
        d.push_back(player[i]);
        d.push_back(opponent[i]);
    }
    d.insert(d.end(), shared.begin(), shared.end());
    d.insert(d.end(), more.begin(), more.end());
    return d;
}

// The player's royal flush of hearts against the opponent's nothing.
inline std::vector<int> DuelRoyalRound()
{
    using testkit::CardId;
    return DuelRound({CardId(10, 2), CardId(11, 2), CardId(12, 2)}, {CardId(2, 0), CardId(4, 1), CardId(6, 3)},
                     {CardId(13, 2), CardId(1, 2), CardId(8, 0)}, {CardId(3, 3), CardId(9, 3), CardId(5, 0)});
}
