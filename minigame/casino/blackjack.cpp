/*
 * Runs a medal-betting blackjack game as a state machine stepped through callbacks handed to the
 * mini-game frame. A round goes from the menu (state 0) to the opening deal (5), the bet (3), the
 * player's choices (4, with 5 after each card), the dealer (7 and 6), the result (8) and the
 * collecting of the cards (9), then back to the menu. The stake leaves the real balance when it is
 * confirmed and comes back with the winnings only in FinishRound. Until then m_nShownMedals and
 * m_nTable carry the amounts on screen. The judge code set in state 7 picks payout, sound, banner
 * and blinking row.
 */
#include "minigame/casino/blackjack.h"

#include <algorithm>
#include <cstdio>

#include "core/input.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/casino_sheets.h"
#include "minigame/casino/minigame_frame.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

// The one table. The frame's callbacks receive no object, so they and the free functions below
// reach the game through this global.
CBlackjack g_Blackjack;

namespace {

BYTE s_byPhase = 0;
bool s_bActive = false;

constexpr int kSheetCount = 4;
// The order fixes the indices in m_pSheets, which StepBet reads through TABLE_SHEET_CARDS, so
// entries cannot be swapped on their own.
const char* const kSheets[kSheetCount] = {CARD_SHEET, TABLE_SHEET, SHARED_SHEET, BANNER_SHEET};
constexpr int kPanelRows[4] = {0, 1, 2, 3};
constexpr int kPanelTops[4] = {304, 338, 372, 406};

constexpr int kMenuX = 273;
constexpr int kMenuY = 153;
// The position of an entry is the number StepMenu tests. Entries 1 and 2 also serve as the state
// numbers of the two sets of pages.
const char* const kFirstMenu[4] = {" 始める", " 説　明", " 役説明", " やめる"};
const char* const kAgainMenu[2] = {" 続ける", " やめる"};

const char kDealer[] = "ディーラー";
const char kWelcome[] = "カジノへようこそ。\nここはブラックジャックで遊べます。%c";
const char kNoMedals[] = "メダルがありません。\n交換所でメダルとベルクを交換してください。%c";
const char kBetPrompt[] = "ベットしてください。\n１～１００枚までベット出来ます。%c";
const char kPlayOn[] = "続けてプレイしますか？%c";

// The pages carry no %c because Say appends the wait code itself. The count comes from the header:
// raising it without adding a page would leave a null pointer at the end.
const char* const kRulesPages[BJ_RULES_PAGES] = {
    "このブラックジャックは\nプレイヤーとディーラーの２人で行います。",
    "使用するカードは全部で４×１３＝５２枚です。\nこのゲームではジョーカーは使用しません。",
    "まず、始めにプレイヤーとディーラーに\n２枚ずつカードが配られます。",
    "次にベット（賭けメダルの枚数決定）を行います。\n表になっているカードを参考に、\n１～１００枚の範囲内で好きな枚数を設定してください。",
    "※ブラックジャックでは、２～１０まではそのままの数字、\n　Ｊ，Ｑ，Ｋは１０、Ａは１か１１として数えます。\n　スート（マーク）はカードの強弱に関係しません。",
    "ベットが終わるとプレイヤーのターンになり、\nプレイヤーの裏になっていたカードがめくられます。",
    "この時点で手札の合計が２１になっている場合（Ｂ・Ｊ）、\nそのままディーラーのターンとなります。",
    "プレイヤーは自分の手札を見て\n以下の４つの行動を選択することができます。",
    "①『ＨＩＴ』\n　カードを１枚引く。\n　２１に到達するまで、何度でも引ける。",
    "②『ＳＴＡＮＤ』\n　カードを引かず、ディーラーのターンにする。",
    "③『ＤＯＵＢＬＥＤＯＷＮ』\n　カードを１枚引く。\n　１枚しか引けない代わりに、ベット額を２倍にする。",
    "④『ＳＵＲＲＥＮＤＥＲ』\n　互いの手札に関わらず必ずプレイヤーの負けとなるが、\n　ベット額の半分（切り捨て）が手元にもどる。",
    "『ＨＩＴ』あるいは『ＤＯＵＢＬＥＤＯＷＮ』を選び、\nプレイヤーの手札の合計値が２１を超えてしまうと、\nディーラーの手札に関係なくプレイヤーの負けとなります。",
    "なお、この場合は直後にディーラーが２１を超えたとしても、\nプレイヤーの負けとなります。",
    "『ＳＴＡＮＤ』を選ぶとディーラーのターンになります。",
    "ディーラーの裏になっていたカードが表になり、\nディーラーはＨＩＴあるいはＤＯＵＢＬＥＤＯＷＮをして\n手札の値を２１に近づけます。",
    "ディーラーのターンが終了すると\n互いの手札の合計値を比較して\nより２１に近いほうが勝利となります。",
    "同じ合計値だった場合、\n引き分け（ベット額分払い戻し）になります。\n（《役》ができている場合は『役説明』参照。）",
    "例外として、２１に到達する前に手札が６枚以上になると、\n無条件でプレイヤーの勝利となります。",
    "勝利した場合、その手札に応じて《役》の判定を行い、\n《役》のレート（倍率）に応じた配当メダルを受け取ります。",
};
const char* const kHandsPages[BJ_HANDS_PAGES] = {
    "【ＢＬＡＣＫＪＡＣＫ】\nＡとＪ，Ｑ，Ｋ，１０のどれかの組み合わせ。\n（２枚で２１となる組み合わせ。）配当はベット額の３倍です",
    "【ＱＵＥＥＮＪＡＣＫ】\nダイヤのＡとダイヤのＪの組み合わせ。\n配当はベット額の１０倍です。",
    "【ＢＬＡＣＫＪＡＣＫ（純正）】\nスペードのＡとスペードのＪの組み合わせ。\n配当はベット額の５０倍です。",
    "※プレイヤーとディーラーが共にＢＬＡＣＫＪＡＣＫの時、\n　Ｂ・Ｊ（純正）＞クイーンジャック＞Ｂ・Ｊ の順で\n優劣を決定します。全く同じ役の場合は引き分けです。",
    "【７・７・７（スリーセブン）】\n手札が３枚で３枚とも全てが７。プレイヤーのみの役。\nディーラーの場合はただの２１扱い。配当はベット額の１００倍です。",
    "【６ＣＡＲＤ】\n２１に到達する前に手札を６枚集める。プレイヤーのみの役。\n配当はベット額の１２０倍です。",
    "【７ＣＡＲＤ】\n２１に到達する前に手札を７枚集める。プレイヤーのみの役。\n６ＣＡＲＤとは重複しない。配当はベット額の２５０倍です。",
    "※７・７・７、６ＣＡＲＤ、７ＣＡＲＤは役ができれば\n　ディーラーの手札が何であれ、プレイヤーの勝利です。",
    "なお、それ以外での勝利の場合、\n配当はベット額の２倍となります。",
};

constexpr int kSoundDecide = 1;
constexpr int kSoundRoll = 545;

// Both forms end in control code 2. A page is passed as an argument and not as the format, so a
// percent sign in its text would be printed as it stands.
void Say(const char* pszFormat, const char* pszPage = nullptr)
{
    char sz[512];
    if (pszPage)
        std::snprintf(sz, sizeof(sz), "%s%c", pszPage, 2);
    else
        std::snprintf(sz, sizeof(sz), pszFormat, 2);
    SayAt(kDealer, sz, -1.0f, -1.0f, -1, -1);
}

int Medals() { return static_cast<int>(g_GameState.m_dwMedals); }

// The ids of the first cards of a side.
bool FirstTwoAre(const CCardHand& h, int a, int b)
{
    // A card that is not present counts as id 0, which matches none of the ids the judge asks for.
    const int x = h.m_Cards[0].m_nPresent ? h.m_Cards[0].m_nId : 0;
    const int y = h.m_Cards[1].m_nPresent ? h.m_Cards[1].m_nId : 0;
    return (x == a && y == b) || (x == b && y == a);
}

// Puts the remembered bet back to 1 for the next visit. The false it returns goes through StepMenu
// and is the only way Blackjack_Step reports the end.
bool LeaveGame()
{
    g_Blackjack.m_BetWindow.m_nRemembered = 1;
    return false;
}

// Leaves m_nJudge alone, so a surrender noted by StepChoice is still there when StepDealerTurn
// looks for it.
void ToDealerTurn(CBlackjack& b)
{
    b.StartTimeline(g_RevealDealer);
    b.SetState(7);
    b.FadeLabel(SIDE_PLAYER, false);
    b.FadeLabel(SIDE_DEALER, true);
}

void ShowPage(CBlackjack& b)
{
    Say(nullptr, b.m_nState == 1 ? kRulesPages[b.m_nPage] : kHandsPages[b.m_nPage]);
}

// Reset has to come first: it clears m_bRoundPlayed, which makes Blackjack_OpenMenu show the
// four-entry menu.
void BackToMenu(CBlackjack& b)
{
    b.Reset();
    Blackjack_OpenMenu(kMenuX, kMenuY);
}

// A rolling amount one pass on, with the roll's sound.
int Roll(int nValue, int nTarget)
{
    // The sound is requested only on passes where the amount really moved, so it stops once the
    // target is reached.
    const int n = RollToward(nValue, nTarget, MiniGameDelta());
    if (n != nValue)
        MenuSoundEffect(kSoundRoll, true);
    return n;
}

// Pays stake and net change together, as the stake was already taken. With a bet of 10, a win (net
// 10) adds 20, a draw (net 0) adds 10 and a loss (net -10) adds 0.
void FinishRound(CBlackjack& b)
{
    AddMedal(b.m_nBet + b.m_nNet);
    // Read back after the payment, so the display ends on the real balance even if the roll was
    // cut short.
    b.m_nShownMedals = Medals();
    b.m_nBet = b.m_nTable = b.m_nNet = b.m_nToRoll = 0;
    b.m_nJudge = BJ_JUDGE_NONE;
    b.m_bDoubled = false;
    b.m_bDealerDone = false;
    b.ResetDeck();
    // Set before the menu opens, so that the two-entry menu to go on or leave appears.
    b.m_bRoundPlayed = true;
    b.m_BonusWindow.Close();
    b.SetState(0);
    Blackjack_OpenMenu(kMenuX, kMenuY);
    Say(kPlayOn);
}

bool StepMenu(CBlackjack& b)
{
    const int n = ProcessMenuInput(&b.m_Menu, true);
    if (n == MENU_CANCEL)
        return LeaveGame();
    if (n == 0) {
        MenuSoundEffect(kSoundDecide);
        // With no medals the menu stays open and no cards are dealt. This also guarantees that the
        // bet window later has at least 1 medal to offer.
        if (Medals() == 0) {
            Say(kNoMedals);
            return true;
        }
        b.m_Menu.Close();
        CloseTableMessage(false);
        b.StartTimeline(g_OpeningDeal);
        b.SetState(5);
        b.SetPanTarget(PAN_PLAYER);
        b.m_nTable = b.m_nBet;
        return true;
    }
    // Entry 1 means leaving in the two-entry menu but the rules in the first one, so this test
    // must stand before the next.
    if (n == 1 && b.m_bRoundPlayed)
        return LeaveGame();
    if (n == 1 || n == 2) {
        b.m_Menu.Close();
        // The state is set before ShowPage, which reads it to choose between the two lists of
        // pages.
        b.SetState(n);
        b.m_nPage = 0;
        ShowPage(b);
        return true;
    }
    if (n == 3)
        return LeaveGame();
    return true;
}

void StepPages(CBlackjack& b)
{
    const DWORD t = g_dwKeyTrigger;
    // Cancel is tested before the check on the message, so it works while a page is still being
    // written out. Confirm has to wait for the whole page.
    if (IsCancelPressed(t)) {
        MenuSoundEffect(2);
        BackToMenu(b);
        return;
    }
    if (!IsConfirmPressed(t) || !IsTableMessageOut())
        return;
    const int nLast = b.m_nState == 1 ? BJ_RULES_PAGES : BJ_HANDS_PAGES;
    // The page number is raised before it is compared, so ShowPage is not reached with an index
    // past the last page.
    if (++b.m_nPage >= nLast) {
        BackToMenu(b);
        return;
    }
    ShowPage(b);
}

void StepBet(CBlackjack& b)
{
    // Any result but 0 leaves the window open. The cards are already on the table, and the round
    // goes on only with a confirmed bet.
    if (ProcessMenuInput(&b.m_BetWindow, false) != 0)
        return;
    MenuSoundEffect(kSoundDecide);
    const int nStake = b.m_BetWindow.m_nValue;
    b.m_BetWindow.m_nRemembered = nStake;
    // The real balance is lowered first and then copied to the display. From here on the stake
    // lives in m_nBet until FinishRound.
    SubMedal(nStake);
    b.m_nShownMedals = Medals();
    b.m_nBet = b.m_nTable = nStake;
    b.m_BetWindow.Close();
    b.StartTimeline(g_RevealPlayer);
    // Back to the dealing state, this time with the player's first card being turned over, so
    // StepDealing goes on to the choices instead of the bet.
    b.SetState(5);
    CloseTableMessage(false);
    b.m_BonusWindow.Open(13, 310, &b.m_pSheets[TABLE_SHEET_CARDS]);
    b.m_MedalWindow.Open(500, 8);
    b.FadeLabel(SIDE_PLAYER, true);
}

void StepChoice(CBlackjack& b)
{
    CCardPanel& p = b.m_Panel;
    const int nCards = b.m_Hands[SIDE_PLAYER].m_nCount;
    // The buttons are set afresh on each pass, because the number of cards changes between visits
    // to this state.
    for (int i = 0; i < p.m_nCount; ++i)
        p.SetDisabled(i, false);
    p.SetDisabled(BJ_SURRENDER_BUTTON, nCards != 2);
    // Doubling takes the bet a second time, so the balance left must cover it. From 100 medals a
    // bet of 60 leaves 40, and the button stays disabled; a bet of 50 leaves 50, which is enough.
    p.SetDisabled(BJ_DOUBLEDOWN, !(nCards == 2 && b.m_nShownMedals >= b.m_nBet));
    if (!p.Update(g_dwKeyTrigger) || p.m_nChosen < 0)
        return;
    switch (p.m_nChosen) {
    case BJ_DOUBLEDOWN:
        // Must run before m_nBet is doubled: the amount taken now is the first bet once more, not
        // the new total.
        SubMedal(b.m_nBet);
        b.m_nBet *= 2;
        b.m_nTable = std::min(b.m_nTable * 2, MEDAL_LIMIT);
        b.m_nShownMedals = Medals();
        // Makes StepDealing end the player's turn after the single card that the shared HIT branch
        // deals.
        b.m_bDoubled = true;
        [[fallthrough]];
    case BJ_HIT:
        p.Close();
        b.StartTimeline(g_DealPlayer);
        b.SetState(5);
        MenuSoundEffect(kSoundDecide);
        break;
    case BJ_SURRENDER_BUTTON:
        // The judge code is set early and the round then runs on as for STAND. StepDealerTurn sees
        // the code, lets the dealer draw nothing and keeps it as the result.
        b.m_nJudge = BJ_SURRENDER;
        [[fallthrough]];
    case BJ_STAND:
        p.Close();
        ToDealerTurn(b);
        b.SetPanTarget(PAN_DEALER);
        MenuSoundEffect(kSoundDecide);
        break;
    default: break;
    }
}

// Serves three moments: the end of the opening deal, of the reveal after the bet, and of each card
// drawn. The face-down first card tells the first from the others.
void StepDealing(CBlackjack& b)
{
    if (!b.IsDealOver())
        return;
    const CCardHand& h = b.m_Hands[SIDE_PLAYER];
    if (h.m_Cards[0].m_nPresent && h.m_Cards[0].m_nBack) {
        // The highest bet is the balance or 100, whichever is less: 37 medals allow 37, and 500
        // allow 100.
        b.m_BetWindow.Open(204, 54, 4, 1, std::min(Medals(), BJ_MAX_BET), 1);
        b.m_MedalWindow.Close();
        b.SetPanTarget(PAN_TABLE);
        Say(kBetPrompt);
        b.SetState(3);
        return;
    }
    // Above 20 covers both 21 and a bust. A bust also goes through the dealer's turn, and the
    // judge settles it there.
    if (b.GetHandValue(SIDE_PLAYER) > 20 || h.m_nCount >= HAND_SLOTS || b.m_bDoubled) {
        ToDealerTurn(b);
        return;
    }
    b.SetState(4);
    b.m_Panel.Open();
}

// Passed more than once in a round. While m_bDealerDone is false it decides whether the dealer
// still draws (state 6); once it is true the round is judged and paid.
void StepDealerTurn(CBlackjack& b)
{
    if (!b.IsDealOver())
        return;
    if (b.m_bDealerDone) {
        if (b.m_nJudge != BJ_SURRENDER)
            b.m_nJudge = Blackjack_JudgeHands();
        // Blackjack_GetPayout reads m_nJudge, so the code must be final by now.
        b.m_nNet = Blackjack_GetPayout(b.m_nBet);
        const int nSound = BlackjackResultSound(b.m_nJudge);
        if (nSound >= 0)
            MenuSoundEffect(nSound);
        b.SetState(8);
        return;
    }
    if (b.m_nJudge == BJ_SURRENDER || b.GetHandValue(SIDE_DEALER) > 20) {
        b.FinishDealer();
        return;
    }
    b.SetState(6);
}

void StepResult(CBlackjack& b)
{
    // The table amount rolls to what the player gets back: from 10 to 20 on a plain win, down to 0
    // on a loss, unchanged on a draw.
    b.m_nTable = Roll(b.m_nTable, std::clamp(b.m_nBet + b.m_nNet, 0, MEDAL_LIMIT));
    // A confirm in the first 300 ms is ignored, so a press left over from the last choice does not
    // skip the result.
    if (b.StateMs() > 300 && IsConfirmPressed(g_dwKeyTrigger)) {
        b.m_nToRoll = b.m_nBet + b.m_nNet;
        b.StartTimeline(g_CollectCards);
        b.SetState(9);
    }
}

// Moves only the displayed amounts; the real balance changes in FinishRound. That is why a confirm
// may cut the roll short without losing medals, though only after both sides' cards have left the
// table.
void StepCollecting(CBlackjack& b)
{
    if (b.m_nToRoll > 0) {
        // Limited to what is left, so the last step cannot overshoot. A step of 0 makes no sound.
        const int nStep = std::min(b.m_nToRoll, RollStep(MiniGameDelta()));
        if (nStep > 0) {
            b.m_nToRoll -= nStep;
            b.m_nShownMedals = std::min(b.m_nShownMedals + nStep, MEDAL_LIMIT);
            MenuSoundEffect(kSoundRoll, true);
        }
    }
    if (b.IsTimelineRunning() || b.m_Hands[SIDE_PLAYER].HasCardOnTable() || b.m_Hands[SIDE_DEALER].HasCardOnTable())
        return;
    if (b.m_nToRoll <= 0 || IsConfirmPressed(g_dwKeyTrigger))
        FinishRound(b);
}

void Scene()
{
    CBlackjack& b = g_Blackjack;
    // Later calls draw over earlier ones: the table, then the windows, then the banner.
    b.DrawTable();
    DrawAllWindows();
    b.DrawBanner(BlackjackBannerRow(b.m_nJudge), 320.0f, 240.0f);
}

// The phase byte is shared with the frame by address. The lambda drops the argument that the frame
// passes to the init callback, as this game has no use for it.
const SMiniGame kGame = {
    &s_byPhase, [](int) { Blackjack_Init(); }, Blackjack_Step, Blackjack_Update, Scene, Blackjack_Release, false,
};

}  // namespace

// ---- the object ----

void CBlackjack::DealCard(int nSide) { DealFromDeck(nSide); }

void CBlackjack::Reset()
{
    m_nShownMedals = Medals();
    m_nBet = m_nTable = m_nNet = m_nToRoll = 0;
    m_bRoundPlayed = false;
    m_bDoubled = false;
    m_nPage = 0;
    SetState(0);
    LoadMiniGameSheets(kSheets, m_pSheets, kSheetCount);
    ResetDeck();
    ResetView(kPanelRows, kPanelTops, 4);
    Say(kWelcome);
}

// ---- rules ----

int Blackjack_GetHandValue(int nSide) { return g_Blackjack.GetHandValue(nSide); }

// The order of the tests is the ranking. A bust loses before anything else, and seven cards, six
// cards and three sevens win whatever the dealer holds.
SHORT Blackjack_JudgeHands()
{
    const CBlackjack& b = g_Blackjack;
    const CCardHand& player = b.m_Hands[SIDE_PLAYER];
    const CCardHand& dealer = b.m_Hands[SIDE_DEALER];
    const int P = b.GetHandValue(SIDE_PLAYER), D = b.GetHandValue(SIDE_DEALER);
    const int n = player.m_nCount;
    if (P > 21)
        return BJ_BUST;
    if (n == 7)
        return BJ_SEVEN_CARDS;
    if (n == 6)
        return BJ_SIX_CARDS;
    bool bSevens = true;
    // Looking at the first three cards is enough: 7+7+7 is already 21, so a fourth card would have
    // been a bust above.
    for (int i = 0; i < 3; ++i) {
        const CCardSprite& c = player.m_Cards[i];
        bSevens = bSevens && c.m_nPresent && CardRank(c.m_nId) == 7;
    }
    if (bSevens)
        return BJ_THREE_SEVENS;
    // Ids 1 and 11 are the ace and jack of spades, 14 and 24 those of diamonds, as the pages of
    // hands describe them.
    const bool bDealerSpades = FirstTwoAre(dealer, 1, 11);
    const bool bDealerDiamonds = FirstTwoAre(dealer, 14, 24);
    const bool bDealerBlackjack = D == 21 && dealer.m_nCount == 2;
    if (FirstTwoAre(player, 1, 11))
        return BJ_PURE_BLACKJACK;
    // Only the dealer's spade pair outranks this one. An ordinary dealer blackjack does not.
    if (FirstTwoAre(player, 14, 24))
        return bDealerSpades ? BJ_LOSE : BJ_QUEEN_JACK;
    if (P == 21 && n == 2) {
        if (bDealerSpades || bDealerDiamonds)
            return BJ_LOSE;
        return bDealerBlackjack ? BJ_DRAW : BJ_BLACKJACK;
    }
    // Must precede the comparison of totals: a player's 21 from three cards loses to a two-card 21
    // instead of drawing.
    if (bDealerBlackjack)
        return BJ_LOSE;
    if (P == D)
        return BJ_DRAW;
    if (P > D || D > 21)
        return BJ_WIN;
    return BJ_LOSE;
}

int Blackjack_GetPayout(int nBet)
{
    // Net rates by judge code, one below the multiples on the pages because the stake is returned
    // separately: three times the bet is a rate of 2, ten times a rate of 9.
    static const int kRate[BJ_SURRENDER] = {1, 2, 9, 49, 99, 119, 249, -1, 0, -1};
    const int j = g_Blackjack.m_nJudge;
    // Handled before the table, which has no entry for this code. The half returned is rounded
    // down: a bet of 5 gives -(5 - 2) = -3, so 2 medals come back.
    if (j == BJ_SURRENDER)
        return -(nBet - nBet / 2);
    if (j < 0 || j >= BJ_SURRENDER)
        return 0;
    // Multiplied as long long, so the product cannot overflow before it is capped.
    const long long n = static_cast<long long>(nBet) * kRate[j];
    return static_cast<int>(std::min<long long>(n, MEDAL_LIMIT));
}

void Blackjack_DealCard(int nSide) { g_Blackjack.DealFromDeck(nSide); }

// The winning codes 0 to 6 are used directly as rows; the others give -1.
int BlackjackBonusRow(int nJudge) { return nJudge >= BJ_WIN && nJudge <= BJ_SEVEN_CARDS ? nJudge : -1; }

int BlackjackBannerRow(int nJudge)
{
    switch (nJudge) {
    case BJ_WIN:
    case BJ_THREE_SEVENS:
    case BJ_SIX_CARDS:
    case BJ_SEVEN_CARDS: return BANNER_WIN;
    case BJ_BLACKJACK:
    case BJ_QUEEN_JACK:
    case BJ_PURE_BLACKJACK: return BANNER_BLACKJACK;
    case BJ_LOSE: return BANNER_LOSE;
    case BJ_DRAW: return BANNER_DRAW;
    case BJ_BUST: return BANNER_BUST;
    case BJ_SURRENDER: return BANNER_SURRENDER;
    default: return -1;
    }
}

// A draw has no sound, so the caller must check for -1 before playing it.
int BlackjackResultSound(int nJudge)
{
    switch (nJudge) {
    case BJ_WIN: return 263;
    case BJ_BLACKJACK: return 264;
    case BJ_QUEEN_JACK:
    case BJ_PURE_BLACKJACK:
    case BJ_THREE_SEVENS:
    case BJ_SIX_CARDS:
    case BJ_SEVEN_CARDS: return 265;
    case BJ_LOSE:
    case BJ_BUST:
    case BJ_SURRENDER: return 262;
    default: return -1;
    }
}

// ---- the game ----

void Blackjack_Run() { RunMiniGame(kGame, 0); }

void Blackjack_Init()
{
    s_byPhase = MINIGAME_OPENING;
    s_bActive = true;
    g_Blackjack.Reset();
    Blackjack_OpenMenu(kMenuX, kMenuY);
    g_Blackjack.m_MedalWindow.Open(500, 8);
}

void Blackjack_OpenMenu(int x, int y)
{
    CBlackjack& b = g_Blackjack;
    if (b.m_bRoundPlayed)
        OpenTableMenu(b.m_Menu, x, y, kAgainMenu, 2);
    else
        OpenTableMenu(b.m_Menu, x, y, kFirstMenu, 4);
}

bool Blackjack_Step()
{
    CBlackjack& b = g_Blackjack;
    // The timeline moves on before the state is handled, so the handlers see this pass's progress
    // when they ask whether a deal is over.
    b.RunTimeline();
    switch (b.m_nState) {
    case 0: return StepMenu(b);
    case 1:
    case 2: StepPages(b); break;
    case 3: StepBet(b); break;
    case 4: StepChoice(b); break;
    case 5: StepDealing(b); break;
    case 6: b.StepDealerRule(); break;
    case 7: StepDealerTurn(b); break;
    case 8: StepResult(b); break;
    case 9: StepCollecting(b); break;
    case 10:
        for (int i = 0; i < b.m_Panel.m_nCount; ++i)
            b.m_Panel.SetDisabled(i, true);
        break;
    default: break;
    }
    return true;
}

void Blackjack_Update()
{
    CBlackjack& b = g_Blackjack;
    b.UpdateTable(MiniGameDelta());
    // The state is tested too, because a confirmed stake has already been taken from
    // m_nShownMedals and would otherwise be subtracted twice. While choosing, 80 medals with 30
    // selected show as 50.
    const bool bBetting = IsWindowListed(&b.m_BetWindow) && b.m_nState == 3;
    b.m_MedalWindow.m_nMedals = b.m_nShownMedals - (bBetting ? b.m_BetWindow.m_nValue : 0);
    b.m_MedalWindow.m_nTable = b.m_nTable;
    // Only a net gain makes a row blink; draws and losses leave the list still.
    const bool bPaying = (b.m_nState == 8 || b.m_nState == 9) && b.m_nNet > 0;
    b.m_BonusWindow.m_nBlinkRow = bPaying ? BlackjackBonusRow(b.m_nJudge) : -1;
}

void Blackjack_Draw() { DrawMiniGame(kGame); }

void Blackjack_Release()
{
    CBlackjack& b = g_Blackjack;
    s_byPhase = MINIGAME_OPENING;
    s_bActive = false;
    b.m_nShownMedals = Medals();
    b.m_nBet = b.m_nTable = b.m_nNet = b.m_nToRoll = 0;
    ReleaseMiniGameSheets(b.m_pSheets, kSheetCount);
    for (CWindow* w : {static_cast<CWindow*>(&b.m_Menu), static_cast<CWindow*>(&b.m_MedalWindow),
                       static_cast<CWindow*>(&b.m_BonusWindow), static_cast<CWindow*>(&b.m_BetWindow)}) {
        w->Close();
        w->Hide();
    }
    b.m_Panel.Close();
    b.m_Panel.m_wFlags = PANEL_HIDDEN;
    CloseTableMessage(false);
    CloseTableMessage(true);
}

bool Blackjack_IsActive() { return s_bActive; }

void Blackjack_Rebuild()
{
    // Does nothing outside a visit. During one, only the sheets and the cursor are renewed, so the
    // round goes on from where it stood.
    if (!s_bActive)
        return;
    LoadMiniGameSheets(kSheets, g_Blackjack.m_pSheets, kSheetCount);
    SetCursorShape(MINIGAME_CURSOR);
}
