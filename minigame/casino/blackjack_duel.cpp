/*
 * Plays a match of blackjack rounds without bets against a talking opponent, until one side has
 * DUEL_WINS_NEEDED wins or the player gives up. Most changes of state pass through Say, which
 * shows a line, stores the state to follow and waits in DUEL_MESSAGE_WAIT; Enter then starts that
 * state with its timeline, panel or menu. A round runs through dealing (5), choice (4), the
 * opponent's turn (7 and 6), result (8) and collecting (9). The opponent's cards can be picked in
 * her favour, depending on a skill level. The outcome is left in s_byResult for the caller.
 */
#include "minigame/casino/blackjack_duel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/input.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/minigame_frame.h"
#include "render/blend_mode.h"
#include "render/sprite.h"
#include "render/texture_cache.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

CBlackjackDuel g_BlackjackDuel;

namespace {

BYTE s_byPhase = 0;
// 1 only after a won match. Init clears it and Release leaves it alone, so it can still be read
// when the game has closed.
BYTE s_byResult = 0;
bool s_bActive = false;

constexpr int kSheetCount = 5;
// The order fixes the indices in m_pSheets, which DrawRoundList reads through TABLE_SHEET_ROUNDS.
const char* const kSheets[kSheetCount] = {CARD_SHEET, TABLE_SHEET, SHARED_SHEET, BANNER_SHEET, ROUND_SHEET};
constexpr int kPanelRows[2] = {0, 1};
constexpr int kPanelTops[2] = {372, 406};
const char* const kGiveUpMenu[2] = {" は　い", " いいえ"};
constexpr int kMenuX = 273;
constexpr int kMenuY = 253;
// The opponent's name is the scenario's; her lines carry her face.
const char kOpponent[] = "";
const char kGiveUpQuestion[] = "#5Cギブアップしますか？";

constexpr int kSoundDecide = 1;
constexpr int kSoundCancel = 2;

// The two macros differ only in width: 10 columns for lines during the match, 15 for those that
// end it, both with 2 rows.
#define LINE(text, x, y) {text, x, y, 10, 2}
#define END_LINE(text, x, y) {text, x, y, 15, 2}

const SDuelLine kOpening = LINE("#0C#1910Fふふ、準備は大丈夫よね？%c%c#1910Fそれじゃ、さっそく\n始めさせてもらうわよ。%c", 215, 180);
// Indexed by the player's card count less 2, so the first entry is for two cards and the last for
// seven.
const SDuelLine kStand[6] = {
    LINE("#0C#1913Fカード、引かなくていいの？%c%c#1915Fふふ、ブラフだったら\n大したものね。%c", 85, 150),
    LINE("#0C#1911Fふふ、その引きで\n本当に大丈夫なの？%c%c#1910Fま、いいわ。\n私も引かせてもらうわよ。%c", 85, 150),
    LINE("#0C#1915Fふふ、そこでストップなんだ。%c%c#1910Fけっこう自信がありそうね？%c", 85, 150),
    LINE("#0C#1915Fそんなに\n引いちゃって大丈夫？%c%c#1916Fふふ、さては\nバーストなんじゃない？%c", 85, 150),
    LINE("#0C#1916Fふふ、さては\n欲張って引きすぎちゃった？%c%c#1915Fま、いいわ。\nそれもすぐに分かることよ。%c", 85, 150),
    LINE("#0C#1913Fへ～、よくそこまで\n引いたわね。%c%c#1910Fその度胸、\n嫌いじゃないわよ。%c", 85, 150),
};
const SDuelLine kGiveUp[3] = {
    LINE("#1913F#0Cえ、勝負を降りたいの？\n……ま、別にいいけど。%c", 215, 90),
    LINE("#1914F#0Cそう、諦めるの……\nあなたってつまらない人ね。%c", 215, 90),
    LINE("#1912F#0Cふ～ん、勝負を途中で\n投げ出すって言うのね？%c", 215, 90),
};
const SDuelLine kFarewell = LINE("#1916F#0Cそっか……それじゃ\n終わりにしましょう。%c", 215, 90);
const SDuelLine kResumeFirst = LINE("#1911F#0Cふふ、そうこなくっちゃ。%c%c#1910Fさ、勝負再開よ！%c", 215, 90);
const SDuelLine kResumeAgain = LINE("#1914F#0C……はぁ、何が楽しいの？%c", 215, 90);
// By judge code 0..13; codes 3 to 5 never come from the duel's judge.
const SDuelLine kResults[14] = {
    LINE("#0C#1910Fふふ、あなたの勝ちよ。\nおめでとう。%c", 85, 240),
    LINE("#0C#1911Fふふ、やるわね。\n大した腕前じゃない。%c", 85, 240),
    LINE("#0C#1917F――ブラックジャック。%c%c#1917Fふふ、悪いけど私の勝ちね。%c", 85, 240),
    LINE("", 85, 240),
    LINE("", 85, 240),
    LINE("", 85, 240),
    LINE("#0C#1914Fふう、まさか\nセブンカードだったなんて。%c%c#1916Fさすがに\nこれじゃ勝てないわ。%c", 85, 240),
    LINE("#0C#1910Fふふ、ごめんなさい。\nどうやら私の勝ちみたい。%c", 85, 240),
    LINE("#0C#1910Fふふ、ドローね。%c%c#1910Fなかなかやるじゃない。%c", 85, 240),
    LINE("#0C#1913Fあら、バーストだったの？%c%c#1915Fふふ、引き際を誤ったようね。%c", 85, 240),
    LINE("#0C#1914F私の負け、か。%c%c#1916Fふう、ちょっと\n焦っちゃったかな？%c", 85, 240),
    LINE("#0C#1911Fふふ、残念ね。\n勝てると思ったでしょう？%c", 85, 240),
    LINE("#0C#1913Fまさか、セブンカードで\n引き分けだなんて……%c%c#1911Fふふ、珍しいこともあるものね。%c", 85, 240),
    LINE("#0C#1916Fあら、お互い\nバーストだったのね。%c%c#1910Fふふ、命拾いってとこかしら。%c", 85, 240),
};
const SDuelLine kNextAfterDraw = LINE("#0C#1911Fふふ、次は\n勝たせてもらうわよ。%c", 215, 180);
const SDuelLine kNextAfterLoss = LINE("#0C#1910Fふふ、それじゃ\n次の勝負と行きましょ。%c", 215, 180);
const SDuelLine kNextAfterWin = LINE("#0C#1915Fふふ、次は負けないわよ。%c", 215, 180);
const SDuelLine kSeventhFirst =
    LINE("#0C#1916Fふう、まさかここまで\n粘るとは思わなかったわ。%c%c#1911Fふふ、こうなると\n絶対に負けられないわね。%c", 215, 180);
const SDuelLine kSeventhAgain = LINE("#0C#1910Fさっ、次こそは\n白黒はっきりつけましょ。%c", 215, 180);
const SDuelLine kWonWithLosses =
    END_LINE("#0C#1915Fさてと、どうやら\n勝負は着いたみたい。%c%c#1910Fふふ、おめでとう。\nあなたの勝ちよ。%c", 200, 180);
const SDuelLine kWonClean =
    END_LINE("#0C#1915Fさてと、どうやら\n勝負は着いたみたいね。%c%c#1916Fふふ……やるわね、完敗よ。%c", 200, 180);
const SDuelLine kLostWithWins =
    END_LINE("#0C#1910Fさてと、勝負は着いたわ。%c%c#1910F残念だけど\nこの勝負、私の勝ちね。%c", 180, 180);
const SDuelLine kLostClean = END_LINE(
    "#0C#1913Fあれ……まさか、もう終わり？%c%cてっきり、もうちょっと\n楽しめると思ったんだけど……%c%c#1916Fま、いっか。\nとにかくこれでゲーム終了よ。%c",
    180, 180);

#undef LINE
#undef END_LINE

// The round list: marks along the top right, the round's number beside.
constexpr float kMarkX = 549.0f;
constexpr float kMarkStep = 34.0f;
constexpr float kMarkY = 134.0f;
// The same x as the fourth mark: 549 + 3 * 34 = 651.
constexpr float kIndexX = 651.0f;
constexpr float kIndexY = 110.0f;
// Alpha per millisecond. A new mark reaches 255 after 510 ms, before StepResult accepts a confirm
// at 600 ms.
constexpr float kMarkFadeRate = 0.5f;

// The opponent speaks; the game waits for the pages, then enters nNext.
void Say(CBlackjackDuel& d, const SDuelLine& line, int nNext)
{
    char sz[512];
    // Keeps the number of page breaks, from which StepMessageWait knows how many presses the text
    // needs.
    d.m_nWaitBreaks = FormatDuelLine(line.pszText, sz, sizeof(sz));
    d.m_nWaitPages = 0;
    d.m_nWaitState = nNext;
    CloseTableMessage(true);
    SayAt(kOpponent, sz, line.x, line.y, line.nColumns, line.nRows);
    d.SetState(DUEL_MESSAGE_WAIT);
}

void SwapLabels(CBlackjackDuel& d)
{
    d.FadeLabel(SIDE_PLAYER, false);
    d.FadeLabel(SIDE_DEALER, true);
}

// The state a finished text leads to.
void Enter(CBlackjackDuel& d, int nState)
{
    // What belongs to a state starts here and not in Say, so no card moves and no panel opens
    // until the player has paged through the text.
    switch (nState) {
    case 4:
        d.SetState(4);
        d.m_Panel.Open();
        break;
    case 5:
        // Also how each later round begins: StepCollected names state 5 as the one to follow its
        // line.
        d.StartTimeline(g_OpeningDeal);
        d.SetState(5);
        d.SetPanTarget(PAN_PLAYER);
        break;
    case 7:
        d.StartTimeline(g_RevealDealer);
        d.SetState(7);
        d.SetPanTarget(PAN_DEALER);
        SwapLabels(d);
        break;
    case 9:
        d.StartTimeline(g_CollectCards);
        d.SetState(9);
        break;
    case DUEL_GIVE_UP:
        d.SetState(DUEL_GIVE_UP);
        // The question and its menu appear together. It does not go through Say, since the menu
        // and not a key press on the text gives the answer.
        SayAt(kOpponent, kGiveUpQuestion, 215.0f, 120.0f, -1, -1);
        OpenTableMenu(d.m_Menu, kMenuX, kMenuY, kGiveUpMenu, 2);
        break;
    // States without any setup of their own, such as DUEL_OVER, are simply entered.
    default: d.SetState(nState); break;
    }
}

void StepStart(CBlackjackDuel& d)
{
    if (d.StateMs() < 500)
        return;
    // Worked out here and not in Reset, because Init stores the argument only after Reset has run.
    d.m_nSkill = DuelSkillLevel(d.m_nArgument, d.m_nSkill);
    Say(d, DuelOpeningLine(), 5);
}

void StepChoice(CBlackjackDuel& d)
{
    CCardPanel& p = d.m_Panel;
    // Both buttons are open on every pass; unlike the betting game, no choice here depends on the
    // number of cards.
    for (int i = 0; i < p.m_nCount; ++i)
        p.SetDisabled(i, false);
    if (!p.Update(g_dwKeyTrigger))
        return;
    if (p.m_nChosen == DUEL_HIT) {
        p.Close();
        d.StartTimeline(g_DealPlayer);
        d.SetState(5);
        MenuSoundEffect(kSoundDecide);
    } else if (p.m_nChosen == DUEL_STAND) {
        p.Close();
        // The reveal of her card waits for this line: state 7 is only noted, and Enter starts the
        // timeline afterwards.
        Say(d, DuelStandLine(d.m_Hands[SIDE_PLAYER].m_nCount), 7);
    } else if (p.m_nChosen == PANEL_CANCELLED) {
        // Cancelling leads to the give-up question by way of one of three lines picked at random.
        // The hand stays as it is, so play can resume in state 4.
        p.Close();
        CloseTableMessage(false);
        MenuSoundEffect(kSoundCancel);
        Say(d, DuelGiveUpLine(CasinoRand() % 3), DUEL_GIVE_UP);
    }
}

void StepDealing(CBlackjackDuel& d)
{
    if (!d.IsDealOver())
        return;
    const CCardHand& h = d.m_Hands[SIDE_PLAYER];
    // After the opening deal the player's first card is still face down. It is turned over without
    // leaving state 5, and the next finished timeline goes on to the tests below.
    if (h.m_Cards[0].m_nPresent && h.m_Cards[0].m_nBack) {
        d.StartTimeline(g_RevealPlayer);
        d.FadeLabel(SIDE_PLAYER, true);
        return;
    }
    // 21, a bust or a full hand ends the player's turn by itself, with the same line as a stand. A
    // bust is not settled yet, since she may bust too.
    if (d.GetHandValue(SIDE_PLAYER) > 20 || h.m_nCount >= HAND_SLOTS) {
        Say(d, DuelStandLine(h.m_nCount), 7);
        return;
    }
    Enter(d, 4);
}

void StepDealerTurn(CBlackjackDuel& d)
{
    if (!d.IsDealOver())
        return;
    // The first pass, after the reveal, only decides whether she still draws. The judging below
    // waits until m_bDealerDone is set.
    if (!d.m_bDealerDone) {
        if (d.GetHandValue(SIDE_DEALER) > 20)
            d.FinishDealer();
        else
            d.SetState(6);
        return;
    }
    d.m_nJudge = BlackjackDuel_Judge();
    const int nOutcome = DuelRoundOutcome(d.m_nJudge);
    const int r = std::clamp(d.m_nRound, 0, DUEL_ROUNDS - 1);
    // A draw writes no entry and no score. The round stays open, and StepCollected reads that as a
    // reason to play it again.
    if (nOutcome > 0) {
        d.m_anRound[r] = DUEL_ROUND_WON;
        ++d.m_nWins;
    } else if (nOutcome < 0) {
        d.m_anRound[r] = DUEL_ROUND_LOST;
        ++d.m_nLosses;
    }
    MenuSoundEffect(DuelResultSound(d.m_nJudge));
    // Leaving state 7 at once ensures that the win or loss is counted a single time.
    d.SetState(8);
}

void StepResult(CBlackjackDuel& d)
{
    // A confirm within the first 600 ms is ignored, which leaves time to see the banner and the
    // new mark.
    if (d.StateMs() > 600 && IsConfirmPressed(g_dwKeyTrigger))
        Say(d, DuelResultLine(d.m_nJudge), 9);
}

void StepCollected(CBlackjackDuel& d)
{
    if (d.IsTimelineRunning() || d.m_Hands[SIDE_PLAYER].HasCardOnTable() || d.m_Hands[SIDE_DEALER].HasCardOnTable())
        return;
    // Takes the banner off the table. The outcome is therefore read from m_anRound below and no
    // longer from the judge code.
    d.m_nJudge = DUEL_JUDGE_NONE;
    d.m_bDealerDone = false;
    d.ResetDeck();
    // The friendlier answer to a withdrawn give-up is available once more in the new round.
    d.m_bResume = true;
    const int r = std::clamp(d.m_nRound, 0, DUEL_ROUNDS - 1);
    // Must be read before m_nRound moves on, or it would be the entry of the round to come.
    const int nEntry = d.m_anRound[r];
    if (d.m_nWins >= DUEL_WINS_NEEDED) {
        s_byResult = 1;
        Say(d, DuelMatchLine(true, d.m_nLosses > 0), DUEL_OVER);
        return;
    }
    if (d.m_nLosses >= DUEL_WINS_NEEDED) {
        s_byResult = 0;
        Say(d, DuelMatchLine(false, d.m_nWins > 0), DUEL_OVER);
        return;
    }
    const int nOutcome = nEntry == DUEL_ROUND_WON ? 1 : (nEntry == DUEL_ROUND_LOST ? -1 : 0);
    // Only a decided round advances the counter; after a draw the same number is played again. The
    // second test keeps the index inside m_anRound.
    if (nOutcome != 0 && d.m_nRound < DUEL_ROUNDS - 1)
        ++d.m_nRound;
    // Tested after the increment, so the special line already comes when the last round is about
    // to start.
    const bool bSeventh = d.m_nRound == DUEL_ROUNDS - 1;
    const SDuelLine& line = DuelNextRoundLine(nOutcome, bSeventh, d.m_bLastRound);
    if (bSeventh)
        d.m_bLastRound = false;
    Say(d, line, 5);
}

void StepMessageWait(CBlackjackDuel& d)
{
    const DWORD t = g_dwKeyTrigger;
    if (!IsConfirmPressed(t) && !IsCancelPressed(t))
        return;
    // A text with n breaks needs n + 1 presses. The opening line has one break: the first press
    // gives 1, not above 1, and turns the page; the second gives 2 and goes on.
    if (++d.m_nWaitPages <= d.m_nWaitBreaks)
        return;
    // Closed before Enter, which may put up a message of its own for the give-up question.
    CloseTableMessage(false);
    Enter(d, d.m_nWaitState);
}

void StepGiveUp(CBlackjackDuel& d)
{
    const int n = ProcessMenuInput(&d.m_Menu, false);
    // Entry 0 gives up and counts as a lost match, whatever the score. Entry 1 returns to the
    // choice with the same cards, and other results keep the menu open.
    if (n == 0) {
        d.m_Menu.Close();
        s_byResult = 0;
        Say(d, DuelFarewellLine(), DUEL_OVER);
    } else if (n == 1) {
        d.m_Menu.Close();
        Say(d, DuelResumeLine(d.m_bResume), 4);
        // Cleared after use, so a second withdrawal in the same round gets the weary line.
        d.m_bResume = false;
    }
}

void DrawRoundList(const CBlackjackDuel& d)
{
    IDirect3DTexture8* pSheet = d.m_pSheets[TABLE_SHEET_ROUNDS];
    // Without the sheet the list is left out and the rest of the scene is still drawn.
    if (!pSheet)
        return;
    g_TextureCache.SetTexture(0, pSheet);
    SetBlendMode(0x22, 0);
    // Subtracting the view offset makes the marks move with the table as the view pans.
    const float vx = d.ViewX(), vy = d.ViewY();
    auto cell = [](const SSheetCell& c, float x, float y, int nAlpha) {
        SSprite s;
        // The alpha goes into the top byte over white, so the cell keeps its own colours and only
        // its opacity changes.
        s.Set(0, 0, c.w, c.h, SheetU(c.x), SheetU(c.y), SheetU(c.x + c.w), SheetU(c.y + c.h),
              static_cast<DWORD>(nAlpha) << 24 | 0xFFFFFF, 0);
        s.SetPos(static_cast<SHORT>(std::lround(x)), static_cast<SHORT>(std::lround(y)));
        s.Draw();
    };
    for (int i = 0; i < DUEL_ROUNDS; ++i) {
        const float x = kMarkX + kMarkStep * static_cast<float>(i) - vx, y = kMarkY - vy;
        const int e = d.m_anRound[i];
        const int nMark = e == DUEL_ROUND_WON ? ROUND_MARK_WON : (e == DUEL_ROUND_LOST ? ROUND_MARK_LOST : -1);
        // The entry is already written when state 8 begins, so the current round's mark can fade
        // in during the result.
        const bool bFading = d.m_nState == 8 && i == d.m_nRound;
        // The empty mark is also drawn beneath a fading one. Otherwise the place would look bare
        // while the alpha is still low.
        if (nMark < 0 || bFading)
            cell(RoundMarkCell(ROUND_MARK_EMPTY), x, y, 255);
        if (nMark >= 0) {
            const int a = bFading ? std::min(255, static_cast<int>(kMarkFadeRate * d.StateMs())) : 255;
            cell(RoundMarkCell(nMark), x, y, a);
        }
    }
    cell(RoundIndexCell(std::clamp(d.m_nRound, 0, DUEL_ROUNDS - 1)), kIndexX - vx, kIndexY - vy, 255);
}

void Scene()
{
    const CBlackjackDuel& d = g_BlackjackDuel;
    d.DrawTable();
    DrawRoundList(d);
    DrawAllWindows();
    // The banner comes last and so lies over the windows. Clearing the judge code in StepCollected
    // is what makes its row -1.
    d.DrawBanner(DuelBannerRow(d.m_nJudge), 448.0f, 334.0f);
}

const SMiniGame kGame = {
    &s_byPhase, BlackjackDuel_Init, BlackjackDuel_Step, BlackjackDuel_Update, Scene, BlackjackDuel_Release, false,
};

}  // namespace

// ---- lines ----

int FormatDuelLine(const char* pszText, char* pszOut, int nSize)
{
    // Turns the %c marks into control codes and counts the page breaks: "A%c%cB%c" becomes A, 2,
    // 3, B, 2 and returns 1. The texts do not pass through printf, so any other percent sign is
    // copied as it is.
    int nBreaks = 0, n = 0;
    // One byte is kept back for the terminator, so a text that is too long is cut off but still
    // ends properly.
    for (const char* p = pszText; *p && n + 1 < nSize; ++p) {
        if (p[0] == '%' && p[1] == 'c') {
            // "%c%c": the wait and a new page; a lone "%c": the wait.
            const bool bPair = p[2] == '%' && p[3] == 'c';
            pszOut[n++] = 2;
            if (bPair && n + 1 < nSize) {
                pszOut[n++] = 3;
                ++nBreaks;
                // Together with the two increments that follow, this passes over all four
                // characters of the pair.
                p += 2;
            }
            ++p;
            continue;
        }
        pszOut[n++] = *p;
    }
    pszOut[n] = '\0';
    return nBreaks;
}

const SDuelLine& DuelOpeningLine() { return kOpening; }

// Two cards give entry 0 and seven give entry 5; counts outside that range use the nearest end.
const SDuelLine& DuelStandLine(int nCards) { return kStand[std::clamp(nCards, 2, 7) - 2]; }

const SDuelLine& DuelGiveUpLine(int nChoice) { return kGiveUp[std::clamp(nChoice, 0, 2)]; }

const SDuelLine& DuelFarewellLine() { return kFarewell; }

const SDuelLine& DuelResumeLine(bool bFirstInRound) { return bFirstInRound ? kResumeFirst : kResumeAgain; }

const SDuelLine& DuelResultLine(int nJudge) { return kResults[std::clamp(nJudge, 0, 13)]; }

const SDuelLine& DuelNextRoundLine(int nOutcome, bool bSeventh, bool bFirstSeventh)
{
    // In the last round the outcome of the one before does not matter, only whether this line has
    // been heard.
    if (bSeventh)
        return bFirstSeventh ? kSeventhFirst : kSeventhAgain;
    if (nOutcome > 0)
        return kNextAfterWin;
    return nOutcome < 0 ? kNextAfterLoss : kNextAfterDraw;
}

const SDuelLine& DuelMatchLine(bool bWon, bool bOtherScored)
{
    if (bWon)
        return bOtherScored ? kWonWithLosses : kWonClean;
    return bOtherScored ? kLostWithWins : kLostClean;
}

// ---- rules ----

SHORT DuelSkillLevel(int nArgument, SHORT nCurrent)
{
    // A lower argument means a stronger opponent. Level 0 turns off the card picking, and any
    // other argument keeps the level already set.
    switch (nArgument) {
    case 0: return 8;
    case 1: return 4;
    case 2: return 0;
    default: return nCurrent;
    }
}

int DuelRoundOutcome(int nJudge)
{
    switch (nJudge) {
    case DUEL_WIN:
    case DUEL_BLACKJACK:
    case DUEL_SEVEN_CARDS:
    case DUEL_OPPONENT_BUST: return 1;
    case DUEL_OPPONENT_BLACKJACK:
    case DUEL_LOSE:
    case DUEL_BUST: return -1;
    // The three kinds of double result count as draws along with the plain one, so they leave the
    // round open.
    default: return 0;
    }
}

int DuelResultSound(int nJudge)
{
    const int n = DuelRoundOutcome(nJudge);
    // Every outcome has a sound here, draws included, so the caller needs no check for a missing
    // one.
    return n > 0 ? 263 : (n < 0 ? 262 : 396);
}

int DuelBannerRow(int nJudge)
{
    switch (nJudge) {
    case DUEL_WIN:
    case DUEL_SEVEN_CARDS:
    case DUEL_OPPONENT_BUST: return BANNER_WIN;
    case DUEL_BLACKJACK: return BANNER_BLACKJACK;
    case DUEL_OPPONENT_BLACKJACK:
    case DUEL_LOSE: return BANNER_LOSE;
    case DUEL_DRAW:
    case DUEL_BOTH_BLACKJACK:
    case DUEL_BOTH_SEVEN_CARDS:
    case DUEL_BOTH_BUST: return BANNER_DRAW;
    case DUEL_BUST: return BANNER_BUST;
    default: return -1;
    }
}

// Compares both hands in order of rank. Unlike the betting game, a player's bust is not lost
// outright: if she is over 21 as well, the round is a draw.
SHORT BlackjackDuel_Judge()
{
    const CBlackjackDuel& d = g_BlackjackDuel;
    const int P = d.GetHandValue(SIDE_PLAYER), D = d.GetHandValue(SIDE_DEALER);
    const int n = d.m_Hands[SIDE_PLAYER].m_nCount, m = d.m_Hands[SIDE_DEALER].m_nCount;
    if (P > 21)
        return D > 21 ? DUEL_BOTH_BUST : DUEL_BUST;
    if (n == 7)
        return m == 7 ? DUEL_BOTH_SEVEN_CARDS : DUEL_SEVEN_CARDS;
    const bool bOpponentBlackjack = D == 21 && m == 2;
    if (P == 21 && n == 2)
        return bOpponentBlackjack ? DUEL_BOTH_BLACKJACK : DUEL_BLACKJACK;
    // Stands before the comparison of totals, so her two-card 21 beats a 21 the player built from
    // more cards.
    if (bOpponentBlackjack)
        return DUEL_OPPONENT_BLACKJACK;
    if (P == D)
        return DUEL_DRAW;
    if (D < P)
        return DUEL_WIN;
    // Only totals above the player's get here. With 18 against 20 the round is lost; with 18
    // against 24 she has bust.
    return D <= 21 ? DUEL_LOSE : DUEL_OPPONENT_BUST;
}

void BlackjackDuel_DealCard(int nSide)
{
    CBlackjackDuel& d = g_BlackjackDuel;
    const int L = d.m_nSkill;
    // The player's cards, and hers at level 0, come straight off the deck. Only her cards at a
    // higher level go through the picking below.
    if (nSide != SIDE_DEALER || L <= 0) {
        d.DealFromDeck(nSide);
        return;
    }
    // She knows her own hole card: every card she holds counts.
    const CCardHand& h = d.m_Hands[SIDE_DEALER];
    // One slot more than a hand holds, because valueWithNext writes the card on trial behind the
    // last real one.
    int anRanks[HAND_SLOTS + 1] = {};
    int m = 0;
    for (const CCardSprite& c : h.m_Cards)
        if (c.m_nPresent && c.m_nId >= 1 && c.m_nId <= CARD_COUNT && m < HAND_SLOTS)
            anRanks[m++] = CardRank(c.m_nId);
    SCardDeck& deck = d.m_Deck;
    auto nextRank = [&deck] {
        const int nId = deck.PeekId();
        // A peeked id of 0 gives rank 0 and is not passed to CardRank.
        return nId ? CardRank(nId) : 0;
    };
    auto valueWithNext = [&] {
        // Tries the next card without taking it. Slot m is overwritten on each call and m stays as
        // it is, so skipped cards leave no trace in the total.
        anRanks[m] = nextRank();
        return SumCardValue(anRanks, m + 1);
    };
    if (m <= 1) {
        // For her first two cards, ranks 2 to 9 may be passed over in favour of aces and tens.
        // Level 8 allows four tries at 80, 60, 40 and 20 percent, level 4 two at 40 and 20.
        for (int i = L; i > 0; i -= 2) {
            const int r = nextRank();
            if (r >= 2 && r <= 9 && CasinoRand() % 10 < i)
                deck.Skip();
        }
    }
    if (m == 1) {
        // The second card should not leave her at 17 to 19. At level 8 the chance to skip starts
        // at 11 * 8 + 11 = 99 percent and falls by 20 each time, so five skips are the most
        // possible; level 4 starts at 55 and allows three.
        for (int c = 11 * L + 11;;) {
            const int v = valueWithNext();
            if (!(v >= 17 && v <= 19 && CasinoRand() % 100 < c))
                break;
            deck.Skip();
            c -= 20;
        }
    } else if (m >= 2) {
        for (int c = 11 * L + 11;;) {
            const int v = valueWithNext();
            const bool bAvoid = (v > 22 && CasinoRand() % 100 < c) || ((v == 17 || v == 18) && CasinoRand() % 100 < c);
            if (!bAvoid)
                break;
            deck.Skip();
            // The smaller drop permits many more tries for later cards, up to 20 at level 8. Since
            // the chance falls below zero in the end, the loop stops even if no better card turns
            // up.
            c -= 5;
        }
    }
    // Deals whichever card the skipping has left next, so the picking only moves the odds and does
    // not promise a good hand.
    d.DealFromDeck(SIDE_DEALER);
}

// ---- the object ----

void CBlackjackDuel::DealCard(int nSide) { BlackjackDuel_DealCard(nSide); }

// Prepares a whole match, not a round; between rounds StepCollected resets only the deck and its
// flags. m_nSkill is left as it was, which DuelSkillLevel relies on for arguments other than 0 to
// 2.
void CBlackjackDuel::Reset()
{
    m_nRound = m_nWins = m_nLosses = 0;
    for (int& r : m_anRound)
        r = DUEL_ROUND_OPEN;
    m_bResume = m_bLastRound = true;
    m_nJudge = DUEL_JUDGE_NONE;
    m_nWaitState = m_nWaitBreaks = m_nWaitPages = 0;
    LoadMiniGameSheets(kSheets, m_pSheets, kSheetCount);
    SetState(0);
    ResetDeck();
    ResetView(kPanelRows, kPanelTops, 2);
    // Set on each visit because Release overwrites the flags. It lets the panel report
    // PANEL_CANCELLED, the only way to the give-up question.
    m_Panel.m_wFlags |= PANEL_CANCEL;
}

// ---- the game ----

bool BlackjackDuel_Run(int nArgument)
{
    // The result is meaningful only after the frame has returned, so it is read on the line below.
    RunMiniGame(kGame, nArgument);
    return s_byResult != 0;
}

void BlackjackDuel_Init(int nArgument)
{
    s_byPhase = MINIGAME_OPENING;
    // Starts as a loss, so a match that ends before it is decided does not report a win.
    s_byResult = 0;
    s_bActive = true;
    g_BlackjackDuel.Reset();
    g_BlackjackDuel.m_nArgument = nArgument;
}

bool BlackjackDuel_Step()
{
    CBlackjackDuel& d = g_BlackjackDuel;
    d.RunTimeline();
    switch (d.m_nState) {
    case 0: StepStart(d); break;
    case 4: StepChoice(d); break;
    case 5: StepDealing(d); break;
    case 6: d.StepDealerRule(); break;
    case 7: StepDealerTurn(d); break;
    case 8: StepResult(d); break;
    case 9: StepCollected(d); break;
    case DUEL_MESSAGE_WAIT: StepMessageWait(d); break;
    case DUEL_GIVE_UP: StepGiveUp(d); break;
    // The only state that can return false. It holds the table for another 300 ms after the last
    // line is closed.
    case DUEL_OVER: return d.StateMs() < 300;
    default: break;
    }
    return true;
}

void BlackjackDuel_Update() { g_BlackjackDuel.UpdateTable(MiniGameDelta()); }

void BlackjackDuel_Draw() { DrawMiniGame(kGame); }

void BlackjackDuel_Release()
{
    CBlackjackDuel& d = g_BlackjackDuel;
    s_byPhase = MINIGAME_OPENING;
    s_bActive = false;
    ReleaseMiniGameSheets(d.m_pSheets, kSheetCount);
    d.m_Menu.Close();
    d.m_Menu.Hide();
    d.m_Panel.Close();
    // Replaces all the flags, PANEL_CANCEL among them; Reset adds that one back.
    d.m_Panel.m_wFlags = PANEL_HIDDEN;
    CloseTableMessage(false);
    CloseTableMessage(true);
}

bool BlackjackDuel_IsActive() { return s_bActive; }

void BlackjackDuel_Rebuild()
{
    if (!s_bActive)
        return;
    // Only the sheets are loaded again, into the same array. Score, hands and state are untouched,
    // so the match continues.
    LoadMiniGameSheets(kSheets, g_BlackjackDuel.m_pSheets, kSheetCount);
    SetCursorShape(MINIGAME_CURSOR);
}

BYTE BlackjackDuel_GetResult() { return s_byResult; }
