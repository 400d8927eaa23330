/*
 * Plays one-player draw poker as a numbered state machine inside RunMiniGame, which calls step,
 * update and scene through kGame. State 0 is the menu, 1 and 2 the explanation pages, 3 the bet, 4
 * the hold choice, 5 a running timeline that leads to m_nNextState, 6 the judged hand, 7 the
 * collecting, 8 the question whether to go on, and 9 the payout. Steps change the state and start
 * timelines; timelines give cards a motion; the update poses the cards and rolls the amounts. The
 * stake is taken at the bet, and winnings are booked only when state 9 ends.
 */
#include "minigame/casino/poker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/input.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/blackjack_table.h"
#include "minigame/casino/minigame_frame.h"
#include "minigame/casino/sprite_number.h"
#include "render/blend_mode.h"
#include "render/sprite.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

CPoker g_Poker;

namespace {

// RunMiniGame reads and moves this through the pointer in kGame.
BYTE s_byPhase = 0;
bool s_bActive = false;

// m_pSheets is filled in this order and read by the POKER_SHEET_ indices, so the two must agree.
const char* const kSheets[POKER_SHEETS] = {CARD_SHEET, SHARED_SHEET, POKER_TABLE_SHEET, POKER_PARTS_SHEET,
                                           POKER_NAMES_SHEET};
constexpr int kMenuX = 273;
constexpr int kMenuY = 153;
const char* const kMainMenu[4] = {" 始める", " 説　明", " 役説明", " やめる"};
const char* const kContinueMenu[2] = {" は　い", " いいえ"};

const char kDealer[] = "ディーラー";
// The closing %c of these texts is filled with the byte 2 by Say.
const char kWelcome[] = "ようこそいらっしゃいました。\nここではポーカーが楽しめます。%c";
const char kNoMedals[] = "メダルがありません。\n交換所でメダルとベルクを交換してください。%c";
const char kBetPrompt[] = "ベットしてください。\n１～１０枚までベットできます。%c";
const char kHoldPrompt[] = "ホールドするカードを\n選択してください。%c";
const char kContinue[] = "続けてプレイしますか？%c";
// Indexed by the rank from Poker_EvaluateHand, like g_nPokerRates. These have no %c; StepDealing
// appends it.
const char* const kJudgeTexts[POKER_RANKS] = {
    "ノーペアです。\nあなたの負けです。",
    "１ペアです。\n当然、続けますよね？",
    "これは２ペアですね。",
    "３オブアカインド。\nこれはいい手です。",
    "お見事。\nストレートです。",
    "フラッシュです。\nかなりの強運ですね。",
    "やりますね。\nフルハウスです。",
    "４オブアカインド。\n……かなりやりますね。",
    "これは素晴らしい……\nストレートフラッシュです。",
    "ロイヤルフラッシュ！\nあなたには参りました。",
};
// The pages pass through Say as a format string, so a percent sign in them would be read as a
// conversion.
const char* const kRulesPages[POKER_RULES_PAGES] = {
    "このポーカーはプレイヤーが１人で行います。\nディーラーはカードを配るだけで、\n直接ゲームに参加しません。",
    "使用するカードは全部で４×１３＝５２枚です。\nこのゲームではジョーカーは使用しません。",
    "まず、始めにベット（賭けメダルの枚数決定）を行います。\n１～１０枚の範囲内で好きな枚数を設定してください。",
    "ベットが終わると手元に５枚のカードが配られます。\nプレイヤーはこの手札を既定の《役》の形にすることで、\nレート（配当メダルの倍率）を得ることができます。",
    "画面右下メニューの『ＣＨＡＮＧＥ』を選択すると、\n手元にあるカードを１度だけ交換することができます。\nこれは最大で５枚まで交換することができます。",
    "交換したくないカードは、そのカード自身を選択することで、\nホールド状態（交換しない状態）にすることができます。\n（もう１度選択することでホールド状態は解除できます。）",
    "１枚も交換しない時は全ての手札をホールド状態にして、\n画面右下の『ＣＨＡＮＧＥ』を選択し、先に進めてください。",
    "なお、画面右下の『ＡＬＬＨＯＬＤ』を選択すると、\n全ての手札を同時にホールドすることができます。",
    "『ＣＨＡＮＧＥ』選択後は、手札から《役》を判定します。\n《役》の種類によってレートは変化し、\nレートに応じて、受け取るメダルの枚数が決定します。",
    "『ＣＨＡＮＧＥ』選択後、何らかの《役》ができ、\nレートが０になっていなければ、\nそのままプレイを続行するかどうかの選択肢が出てきます。",
    "プレイを続行し、《役》を重ねていけば、\nレートはどんどん釣り上げていくことができます。",
    "続行を中止した場合は、賭けメダルの枚数と\nレートに応じた配当メダルを受け取り、最初に戻ります。",
    "レートが０になってしまった場合は、\n賭けメダルを失い、配当メダルももらえずに最初に戻ります。",
};
const char* const kHandsPages[POKER_HANDS_PAGES] = {
    "《役》の説明をします。\n《役》は全部で１０種類あります。",
    "【１　ＰＡＩＲ】１ペア\n条件：同じ数字のカードが２枚ある。\nレートは２倍です。",
    "【２　ＰＡＩＲ】２ペア\n条件：１ペアが２組ある。\nレートは３倍です。",
    "【３　ＯＦ　Ａ　ＫＩＮＤ】３オブアカインド\n条件：同じ数字のカードが３枚ある。\nレートは４倍です。",
    "【ＳＴＲＡＩＧＨＴ】ストレート\n条件：５枚のカードの数字が連続している。\nレートは８倍です。",
    "※Ａのみ、Ｋから連続させることができます。\n　１０，Ｊ，Ｑ，Ｋ，Ａは可。\n　Ｊ，Ｑ，Ｋ，Ａ，２は不可。",
    "【ＦＬＵＳＨ】フラッシュ\n条件：５枚のカード全てのスート（マーク）が同じ。\nレートは１０倍です。",
    "【ＦＵＬＬＨＯＵＳＥ】フルハウス\n条件：３オブアカインドと１ペアが同時にできている。\nレートは１５倍です。",
    "【４　ＯＦ　Ａ　ＫＩＮＤ】４オブアカインド\n条件：同じ数字のカードが４枚ある。\nレートは５０倍です。",
    "【ＳＴＲＡＩＧＨＴＦＬＵＳＨ】ストレートフラッシュ\n条件：ストレートとフラッシュが同時にできている。\nレートは１００倍です。",
    "【ＲＯＹＡＬＦＬＵＳＨ】ロイヤルフラッシュ\n条件：１０，Ｊ，Ｑ，Ｋ，Ａのストレートフラッシュ。\nレートは５００倍です。",
    "【ＮＯ　ＰＡＩＲ】ノーペア\n条件：前述した《役》に一つも当てはまらない。\nレートは０倍です。つまりこの手はあなたの敗北を意味します",
};

constexpr int kSoundDecide = 1;
constexpr int kSoundCancel = 2;
constexpr int kSoundDeal = 254;
constexpr int kSoundTurn = 256;
constexpr int kSoundRoll = 545;
constexpr float kSlotY = 300.0f;
constexpr float kRaise = 14.0f;
constexpr float kSink = 40.0f;
constexpr float kCollectX = 800.0f;

// Slot 0 is the rightmost at x 480 and slot 4 the leftmost at 160.
float SlotX(int j) { return 480.0f - 80.0f * static_cast<float>(j); }

int Medals() { return static_cast<int>(g_GameState.m_dwMedals); }

// The dealer's words; x -1 takes the window's default column.
void Say(const char* pszFormat, float x, float y, int nColumns = -1, int nRows = -1)
{
    char sz[512];
    // The text itself is the format and 2 its only argument, so it may hold one %c and no other
    // conversion.
    std::snprintf(sz, sizeof(sz), pszFormat, 2);
    if (x < 0.0f)
        x = static_cast<float>(g_MessageWindow.m_nDefaultX);
    SayAt(kDealer, sz, x, y, nColumns, nRows);
}

void SayPage(const char* pszPage)
{
    char sz[512];
    // The doubled percent leaves a %c at the end for Say to fill.
    std::snprintf(sz, sizeof(sz), "%s%%c", pszPage);
    Say(sz, -1.0f, 300.0f);
}

// Chooses the pages by the state, so SetState has to come before the first page is shown.
void ShowPage(CPoker& p) { SayPage(p.m_nState == 1 ? kRulesPages[p.m_nPage] : kHandsPages[p.m_nPage]); }

// The false travels through Poker_Step to RunMiniGame and starts the closing fade. The remembered
// stake goes back to 1 for the next visit.
bool Leave(CPoker& p)
{
    p.m_BetWindow.m_nRemembered = 1;
    return false;
}

void BackToMenu(CPoker& p)
{
    p.m_nPage = 0;
    p.ResetGame();
}

bool StepMenu(CPoker& p)
{
    const int n = ProcessMenuInput(&p.m_Menu, true);
    if (n == MENU_CANCEL)
        return Leave(p);
    switch (n) {
    case 0:
        MenuSoundEffect(kSoundDecide);
        // Without medals the state stays 0 and the menu stays open, so the player can still choose
        // another entry.
        if (Medals() <= 0) {
            Say(kNoMedals, -1.0f, 300.0f);
            return true;
        }
        p.SetState(3);
        p.m_Menu.Close();
        p.m_MedalWindow.Close();
        p.m_Timeline.dwStart = MiniGameNow();
        // The stake is bounded by what is held: 4 medals allow 1 to 4, while 50 allow 1 to
        // POKER_MAX_STAKE.
        p.m_BetWindow.Open(204, 54, 4, 1, std::min(Medals(), POKER_MAX_STAKE), 1);
        Say(kBetPrompt, -1.0f, 300.0f);
        return true;
    // Entries 1 and 2 have the same numbers as the states of their pages, so n serves as both.
    case 1:
    case 2:
        MenuSoundEffect(kSoundDecide);
        p.SetState(n);
        p.m_Menu.Close();
        p.m_nPage = 0;
        ShowPage(p);
        return true;
    case 3:
        MenuSoundEffect(kSoundDecide);
        return Leave(p);
    default: return true;
    }
}

void StepPages(CPoker& p)
{
    const DWORD t = g_dwKeyTrigger;
    if (IsCancelPressed(t)) {
        MenuSoundEffect(kSoundCancel);
        BackToMenu(p);
        return;
    }
    // Confirm counts only once the message is waiting, so a page cannot be skipped while its text
    // is still appearing; cancel works at any time.
    if (!IsConfirmPressed(t) || !(g_MessageWindow.GetState() & MSG_WAITING))
        return;
    const int nLast = p.m_nState == 1 ? POKER_RULES_PAGES : POKER_HANDS_PAGES;
    // Confirming the last page leads back to the menu.
    if (++p.m_nPage >= nLast) {
        BackToMenu(p);
        return;
    }
    ShowPage(p);
}

void StartDeal(CPoker& p)
{
    // Shared by the first deal and a continued round, so it leaves stake, rate and payout alone.
    // State 5 hands over to the hold choice.
    p.StartTimeline(PokerDealSteps());
    p.SetState(5);
    p.m_nNextState = 4;
}

void StepBet(CPoker& p)
{
    // Any result but OK keeps the bet open; there is no way back to the menu from here.
    if (ProcessMenuInput(&p.m_BetWindow, false) != 0)
        return;
    MenuSoundEffect(kSoundDecide);
    const int nStake = p.m_BetWindow.m_nValue;
    p.m_BetWindow.m_nRemembered = nStake;
    // The stake leaves the player's medals now; a lost hand therefore needs no further booking.
    // The shown count is read after it.
    SubMedal(nStake);
    p.m_nShownMedals = Medals();
    p.m_nStake = p.m_nStakeShown = nStake;
    p.m_BetWindow.Close();
    // The running rate starts at 1 and the payout at the stake, the values that later hands raise
    // or wipe out.
    p.m_nRate = 1;
    p.m_fRateShown = 1.0f;
    p.m_nPayout = nStake;
    p.m_fPayoutShown = static_cast<float>(nStake);
    StartDeal(p);
    CloseTableMessage(false);
    // StepMenu closed this window for the bet; it comes back in its two-row form.
    p.m_MedalWindow.Open(500, 8, false);
}

void StepHold(CPoker& p)
{
    CPokerPanel& panel = p.m_Panel;
    // The buttons are enabled again on every pass of this state, before the panel looks at the
    // input.
    for (int i = 0; i < panel.m_nCount; ++i)
        panel.SetDisabled(i, false);
    if (!panel.Update(g_dwKeyTrigger) || panel.m_nChosen < 0)
        return;
    switch (panel.m_nChosen) {
    case POKER_BUTTON_CHANGE:
        panel.Close();
        CloseTableMessage(false);
        // The number of held cards decides how many are redealt. The hold flags stay set through
        // state 5, where the timeline uses them to spare those cards.
        p.StartTimeline(PokerChangeSteps(p.HeldCount()));
        p.SetState(5);
        p.m_nNextState = 6;
        MenuSoundEffect(kSoundDecide);
        break;
    case POKER_BUTTON_ALLHOLD:
        // Only sets the flags; the player still has to choose CHANGE to go on.
        for (SPokerCard& k : p.m_Hand)
            k.nHeld = 1;
        MenuSoundEffect(kSoundDecide);
        break;
    // The remaining buttons are the cards themselves; taking off kCardButton gives the slot.
    default: TogglePokerHold(p.m_Hand[panel.m_nChosen - CPokerPanel::kCardButton].nHeld); break;
    }
}

void StepDealing(CPoker& p)
{
    p.RunTimeline();
    if (!p.m_Timeline.IsDone())
        return;
    // Restarts the state's clock, which the judged display and StepJudged's waiting time both use.
    p.SetState(p.m_nNextState);
    if (p.m_nState == 4) {
        p.m_Panel.Open();
        Say(kHoldPrompt, 215.0f, 30.0f, 10, 2);
    } else if (p.m_nState == 6) {
        int anIds[POKER_CARDS];
        p.HandIds(anIds);
        // The rank must be known first: the hand's own rate, the running rate, the sound and the
        // text all depend on it.
        p.m_nRank = static_cast<SHORT>(Poker_EvaluateHand(anIds));
        p.m_nLastRate = g_nPokerRates[p.m_nRank];
        p.m_nRate = Poker_NextRate(p.m_nRate, p.m_nRank);
        // Multiplied in 64 bits and then capped at MEDAL_MAX: a stake of 10 at a running rate of
        // 500 pays 5,000.
        p.m_nPayout = static_cast<int>(std::min<long long>(static_cast<long long>(p.m_nStake) * p.m_nRate, MEDAL_MAX));
        MenuSoundEffect(PokerRankSound(p.m_nRank));
        p.m_Timeline.dwStart = MiniGameNow();
        char sz[256];
        std::snprintf(sz, sizeof(sz), "%s%%c", kJudgeTexts[p.m_nRank]);
        Say(sz, 215.0f, 30.0f, 10, 2);
        p.m_BonusWindow.Open(13, 8);
    }
}

void StepJudged(CPoker& p)
{
    // Presses in the first 500 ms are ignored, so the press that ended the hold choice cannot skip
    // the result.
    if (p.StateMs() <= 500 || !IsConfirmPressed(g_dwKeyTrigger))
        return;
    CloseTableMessage(false);
    p.StartTimeline(PokerCollectSteps());
    p.SetState(7);
    // Starts the display's first stage after SetState, whose fresh clock that stage measures from.
    p.m_nJudgeShow = 1;
}

void StepCollecting(CPoker& p)
{
    p.RunTimeline();
    // Both must have ended, the cards' departure and the rolling of the amounts, which
    // UpdateJudgeShow reports as stage 4.
    if (!p.m_Timeline.IsDone() || p.m_nJudgeShow < 4)
        return;
    p.m_nJudgeShow = 0;
    p.m_BonusWindow.Close();
    // A rate of 0 means the stake is lost and everything restarts. Otherwise only the deck is
    // renewed, so stake, rate and payout carry over into the question.
    if (p.m_nRate > 0) {
        p.SetState(8);
        p.ResetDeck();
        Poker_OpenMenu(kMenuX, kMenuY, true);
        Say(kContinue, -1.0f, 300.0f);
    } else {
        p.ResetGame();
    }
}

void StepContinue(CPoker& p)
{
    const int n = ProcessMenuInput(&p.m_Menu, false);
    // Cancel and idle passes are ignored: the player has to answer yes or no.
    if (n != 0 && n != 1)
        return;
    MenuSoundEffect(kSoundDecide);
    p.m_Menu.Close();
    CloseTableMessage(false);
    if (n == 0) {
        StartDeal(p);
        return;
    }
    p.SetState(9);
}

void StepPaying(CPoker& p)
{
    // The roll moves medals from the payout to the count on display only. A payout of 30 at a step
    // of 2 takes 15 passes, the last moving what remains.
    const int d = RollStep(MiniGameDelta());
    if (p.m_fPayoutShown > 0.0f && d > 0) {
        const float fStep = static_cast<float>(d);
        if (p.m_fPayoutShown > fStep) {
            MenuSoundEffect(kSoundRoll, true);
            p.m_nShownMedals = std::min(p.m_nShownMedals + d, static_cast<int>(MEDAL_MAX));
            p.m_fPayoutShown = std::max(0.0f, p.m_fPayoutShown - fStep);
        } else {
            p.m_nShownMedals =
                std::min(p.m_nShownMedals + static_cast<int>(p.m_fPayoutShown), static_cast<int>(MEDAL_MAX));
            p.m_fPayoutShown = 0.0f;
        }
    }
    // The full payout is booked once, whether the roll ran out or was cut short by a press after
    // 500 ms. ResetGame then reads the real count back into the display.
    if (p.m_fPayoutShown <= 0.0f || (p.StateMs() > 500 && IsConfirmPressed(g_dwKeyTrigger))) {
        AddMedal(p.m_nPayout);
        p.ResetGame();
    }
}

// A value moved toward its target by a step, landing exactly.
bool Approach(float& f, float fTarget, float fStep)
{
    // False only when the value was already there; the pass that lands still returns true, so the
    // roll sound covers it.
    if (f == fTarget)
        return false;
    f = f < fTarget ? std::min(fTarget, f + fStep) : std::max(fTarget, f - fStep);
    return true;
}

void DrawCell(IDirect3DTexture8* pSheet, const SSheetCell& c, float cx, float cy, float w, float h, float fScale,
              int nAlpha)
{
    if (!pSheet || nAlpha <= 0)
        return;
    g_TextureCache.SetTexture(0, pSheet);
    // The alpha goes into the top byte over white: 128 gives 0x80FFFFFF. Values over 255 are
    // capped, since they would overflow that byte.
    DrawCentredCell(c, cx, cy, w, h, fScale, static_cast<DWORD>(std::min(nAlpha, 255)) << 24 | 0xFFFFFF);
}

void Scene() { g_Poker.DrawScene(); }

// The last entry is false because DrawScene draws the windows itself, between the cards and the
// numbers.
const SMiniGame kGame = {
    &s_byPhase, [](int) { Poker_Init(); }, Poker_Step, Poker_Update, Scene, Poker_Release, false,
};

}  // namespace

// ---- timelines ----

SPokerSteps PokerDealSteps()
{
    SPokerSteps s;
    // Deals start at 100, 240, 380, 520 and 660 ms. The last flight, to slot 4, takes 560 ms and
    // lands at 1220, before the first turn at 1380.
    for (int i = 0; i < POKER_CARDS; ++i)
        s.Add(100 + 140 * i, PT_DEAL);
    for (int i = 0; i < POKER_CARDS; ++i)
        s.Add(1380 + 140 * i, PT_TURN);
    // The last turn starts at 1940 and has 720 ms until here. PT_REST changes every card's motion,
    // so a turn still running would be cut off with its back showing.
    s.Add(2660, PT_REST);
    s.Add(2670, PT_END);
    return s;
}

SPokerSteps PokerChangeSteps(int nHeld)
{
    const int h = std::clamp(nHeld, 0, POKER_CARDS);
    // With all five held nothing is exchanged, and the timeline is only a pause.
    if (h == POKER_CARDS)
        return PokerPauseSteps(1100);
    SPokerSteps s;
    s.Add(100, PT_COLLECT);
    // The slowest card has left by 700 ms. Collecting and dealing share one sound flag, so it is
    // cleared here to let the new deal be heard.
    s.Add(950, PT_CLEAR_SOUNDS);
    // Redeals the 5 - h missing cards from 960 ms on; the closing steps are placed after the time
    // it returns.
    const int t = AddRedeal(s, 960, POKER_CARDS - h, h, 0, PT_DEAL, PT_TURN);
    s.Add(t + 500, PT_REST);
    s.Add(t + 510, PT_END);
    return s;
}

SPokerSteps PokerCollectSteps()
{
    SPokerSteps s;
    s.Add(100, PT_COLLECT);
    // The last card, slot 4, starts at 100 ms and needs 600, so it is gone at 700.
    s.Add(750, PT_END);
    return s;
}

// ---- the table ----

void CPoker::SetState(int nState)
{
    // State and clock change together, because StateMs is what the steps and drawing time
    // themselves by.
    m_nState = static_cast<SHORT>(nState);
    m_dwStepTimer = MiniGameNow();
}

// Unsigned subtraction stays right when the clock wraps. UpdateJudgeShow restarts the same timer,
// so in state 7 this counts from the current stage.
DWORD CPoker::StateMs() const { return MiniGameNow() - m_dwStepTimer; }

void CPoker::ResetGame()
{
    m_nShownMedals = Medals();
    m_nStake = m_nStakeShown = 0;
    m_nRate = m_nLastRate = m_nPayout = 0;
    m_fRateShown = m_fPayoutShown = 0.0f;
    m_nDrop = 0;
    // The first divisor is the ms per pixel of the table's drop, the second the ms per alpha step
    // of the judged display.
    m_fDivisor[0] = 20.0f;
    m_fDivisor[1] = 3.0f;
    m_nJudgeShow = 0;
    // The sheets come before the panel's layout and the menu that follow.
    LoadMiniGameSheets(kSheets, m_pSheets, POKER_SHEETS);
    Say(kWelcome, -1.0f, 300.0f);
    ResetDeck();
    m_Panel.Layout(&m_pSheets[POKER_SHEET_PARTS]);
    Poker_OpenMenu(kMenuX, kMenuY, false);
    SetState(0);
}

void CPoker::ResetDeck()
{
    // Each round plays from a full, freshly shuffled deck, so cards of earlier rounds can come
    // again.
    m_Deck.Reset();
    m_Deck.Shuffle();
    // Emptying the timeline keeps steps of the last round from acting on the cleared hand.
    m_Timeline.nIndex = 0;
    m_Timeline.nCount = 0;
    m_Timeline.dwStart = MiniGameNow();
    for (int j = 0; j < POKER_CARDS; ++j) {
        SPokerCard& k = m_Hand[j];
        k.c.Empty(SIDE_PLAYER, 0);
        k.c.m_nIndex = static_cast<SHORT>(j);
        k.c.m_fX = k.c.m_fSlotX = SlotX(j);
        k.c.m_fY = k.c.m_fSlotY = kSlotY;
        k.c.m_fAngle = k.c.m_fSlotAngle = 0.0f;
        k.c.m_ppSheet = &m_pSheets[POKER_SHEET_CARDS];
        k.nHeld = 0;
    }
}

void CPoker::StartTimeline(const SPokerSteps& s)
{
    m_Timeline.Start(s, MiniGameNow());
    // Cleared for each timeline, so its first card moved and each card turned are heard again.
    m_bDealSound = false;
    std::fill(std::begin(m_bTurnSound), std::end(m_bTurnSound), false);
}

int CPoker::HeldCount() const
{
    int n = 0;
    for (const SPokerCard& k : m_Hand)
        n += k.nHeld ? 1 : 0;
    return n;
}

void CPoker::HandIds(int* pnIds) const
{
    // An empty slot is passed on as id 0.
    for (int j = 0; j < POKER_CARDS; ++j)
        pnIds[j] = m_Hand[j].c.m_nPresent ? m_Hand[j].c.m_nId : 0;
}

void CPoker::RunTimeline()
{
    const DWORD dwNow = MiniGameNow();
    // Run hands over the steps that are due; the callback answers true for each code it knows.
    m_Timeline.Run(dwNow, [&](WORD wCode) {
        switch (wCode) {
        case PT_PAUSE:
        case PT_END: return true;
        case PT_CLEAR_SOUNDS:
            m_bDealSound = false;
            std::fill(std::begin(m_bTurnSound), std::end(m_bTurnSound), false);
            return true;
        case PT_COLLECT:
            for (SPokerCard& k : m_Hand)
                if (k.c.m_nPresent && !k.nHeld)
                    k.c.Start(POKER_CARD_COLLECTED, dwNow);
            return true;
        case PT_DEAL: {
            // With the deck used up the step counts as done and no card appears.
            if (m_Deck.m_wDealt >= CARD_COUNT)
                return true;
            const int nId = m_Deck.Deal();
            // The first slot neither held nor filled gets the card; slot 4 is the fallback. With
            // slots 0 and 2 held, the new cards go to 1, 3 and 4.
            int j = POKER_CARDS - 1;
            for (int i = 0; i < POKER_CARDS; ++i)
                if (!m_Hand[i].nHeld && !m_Hand[i].c.m_nPresent) {
                    j = i;
                    break;
                }
            CCardSprite& c = m_Hand[j].c;
            c.m_nPresent = 1;
            c.m_nBack = c.m_nBackBefore = 1;
            c.m_nId = static_cast<SHORT>(nId);
            c.m_nTurns = 1;
            c.m_fTurnRate = CARD_TURN_RATE;
            c.m_fTurnScale = 1.0f;
            c.m_fTurnAngle = 0.0f;
            // The same corner outside the screen from which the flight in UpdateCard starts, so
            // the card does not jump on its first pass.
            c.m_fX = c.m_fY = -160.0f;
            c.m_fAngle = 15.0f;
            c.Start(POKER_CARD_DEALT, dwNow);
            return true;
        }
        case PT_TURN: {
            int j = POKER_CARDS - 1;
            // Held also marks a card whose turn has ended, since UpdateCard sets it then. Skipping
            // held and turning cards thus finds the next one still face down, even when an earlier
            // card has already finished.
            for (int i = 0; i < POKER_CARDS; ++i)
                if (!m_Hand[i].nHeld && m_Hand[i].c.m_nKind != POKER_CARD_TURNING) {
                    j = i;
                    break;
                }
            m_Hand[j].c.StartTurn(POKER_CARD_STAYS, dwNow);
            return true;
        }
        case PT_REST:
            for (SPokerCard& k : m_Hand) {
                // Drops both the player's holds and the marks left by the turns, so the hold
                // choice starts with no card held.
                k.nHeld = 0;
                k.c.Start(POKER_CARD_REST, dwNow);
            }
            return true;
        default: return false;
        }
    });
}

void CPoker::UpdateCard(int j)
{
    SPokerCard& k = m_Hand[j];
    CCardSprite& c = k.c;
    // Empty slots have nothing to pose.
    if (!c.m_nPresent)
        return;
    const DWORD dwNow = MiniGameNow();
    // Going through int makes a start slightly ahead of now a small negative time, which the
    // motions clamp to 0, instead of a huge one.
    const float t = static_cast<float>(static_cast<int>(dwNow - c.m_dwStart));
    const float sx = SlotX(j);
    switch (c.m_nKind) {
    case POKER_CARD_REST: {
        // A held card stands at 286. Once the hand is judged the cards sink 0.2 pixel per ms,
        // reaching 340 after 200 ms, and a card at rest stays there in state 7.
        float y = kSlotY;
        if (m_nState == 4 && k.nHeld)
            y -= kRaise;
        else if (m_nState == 6)
            y += std::min(kSink, 0.2f * std::max(t, 0.0f));
        else if (m_nState == 7)
            y += kSink;
        c.m_fX = sx;
        c.m_fY = y;
        c.m_fAngle = 0.0f;
        break;
    }
    case POKER_CARD_DEALT: {
        // One flag serves the whole hand, so five flights make a single sound.
        if (!m_bDealSound) {
            m_bDealSound = true;
            MenuSoundEffect(kSoundDeal, true);
        }
        // Slot 0 takes 720 ms and slot 4 only 560, so later cards fly faster and follow each other
        // closely.
        const float s = std::clamp(t / (720.0f - 40.0f * static_cast<float>(j)), 0.0f, 1.0f);
        const float u = 1.0f - s;
        // A quadratic curve from (-160, -160) to the slot with its control point at (-120, 240).
        // Halfway to slot 0 the card is at x -40 - 60 + 120 = 20 and y -40 + 120 + 75 = 155.
        c.m_fX = u * u * -160.0f + 2.0f * s * u * -120.0f + s * s * sx;
        c.m_fY = u * u * -160.0f + 2.0f * s * u * 240.0f + s * s * kSlotY;
        c.m_fAngle = 15.0f * u;
        if (s >= 1.0f)
            c.Start(POKER_CARD_STAYS, dwNow);
        break;
    }
    case POKER_CARD_TURNING: {
        c.PoseTurn(std::max(t, 0.0f));
        // The sound comes as the card stands on edge, once per slot.
        if (c.m_fTurnAngle >= 90.0f && !m_bTurnSound[j]) {
            m_bTurnSound[j] = true;
            MenuSoundEffect(kSoundTurn, true);
        }
        if (t >= 360.0f * static_cast<float>(c.m_nTurns) * c.m_fTurnRate) {
            // The side changes for good only here, so a turn has to run to its end.
            c.m_nBack = c.m_nBackBefore ? 0 : 1;
            c.m_fTurnScale = 1.0f;
            c.Start(c.m_nNextKind, dwNow);
            // Not the player's choice but a mark that this card is done, which the PT_TURN search
            // relies on; PT_REST clears it.
            k.nHeld = 1;
        }
        break;
    }
    case POKER_CARD_COLLECTED: {
        if (!m_bDealSound) {
            m_bDealSound = true;
            MenuSoundEffect(kSoundDeal, true);
        }
        // Slot 0, nearest the right edge, leaves in 300 ms and slot 4 in 600. The goal of x 800
        // lies beyond the 640 wide screen.
        const float s = std::clamp(t / (300.0f + 75.0f * static_cast<float>(j)), 0.0f, 1.0f);
        c.m_fX = c.m_fFromX + (kCollectX - c.m_fFromX) * s;
        c.m_fY = c.m_fFromY;
        c.m_fAngle = c.m_fFromAngle * (1.0f - s);
        if (s >= 1.0f) {
            // Marks the slot free, which PT_DEAL looks for when it places a replacement.
            c.m_nPresent = 0;
            c.m_nKind = POKER_CARD_REST;
        }
        break;
    }
    default: break;
    }
}

void CPoker::UpdateCards()
{
    for (int j = 0; j < POKER_CARDS; ++j)
        UpdateCard(j);
}

void CPoker::UpdateJudgeShow()
{
    const float t = static_cast<float>(StateMs());
    switch (m_nJudgeShow) {
    case 1:
        // One pixel per 20 ms: the full drop of 32 is reached at 640 ms, and the stage then rests
        // until 800.
        m_nDrop = std::min(32, static_cast<int>(t / m_fDivisor[0]));
        if (t > 799.0f && m_nDrop == 32) {
            m_nJudgeShow = 2;
            m_dwStepTimer = MiniGameNow();
        }
        break;
    case 2:
        m_nDrop = 32;
        if (t >= 1000.0f) {
            // The drop goes back at 15 ms per pixel, about 480 ms in all.
            m_nJudgeShow = 3;
            m_dwStepTimer = MiniGameNow();
            m_fDivisor[0] = 15.0f;
            // A larger change of rate rolls faster: from 1 to 500 gives 499 x 0.001002 = 0.5,
            // while from 1 to 2 is raised to the floor of 0.1.
            m_fRollRate = std::clamp(std::fabs(static_cast<float>(m_nRate) - m_fRateShown) * 0.001002004f, 0.1f, 1.0f);
        }
        break;
    case 3: {
        m_nDrop = static_cast<int>(32.0f - std::min(32.0f, t / m_fDivisor[0]));
        const float fRate = static_cast<float>(m_nRate), fPayout = static_cast<float>(m_nPayout);
        // A press completes the amounts at once, but the stage still waits for the table to
        // return.
        if (IsConfirmPressed(g_dwKeyTrigger)) {
            m_fRateShown = fRate;
            m_fPayoutShown = fPayout;
        }
        const float d = static_cast<float>(RollStep(MiniGameDelta()));
        const bool bRate = Approach(m_fRateShown, fRate, d * m_fRollRate);
        const bool bPayout =
            Approach(m_fPayoutShown, fPayout, std::min(1.0f, static_cast<float>(m_nStake) * m_fRollRate) * d);
        if ((bRate || bPayout) && d > 0.0f)
            MenuSoundEffect(kSoundRoll, true);
        // Comparing floats for equality works because Approach ends by assigning the target
        // itself.
        if (m_fRateShown == fRate && m_fPayoutShown == fPayout && m_nDrop == 0) {
            m_nJudgeShow = 4;
            m_dwStepTimer = MiniGameNow();
            // Restores the slower drop for the next judged hand.
            m_fDivisor[0] = 20.0f;
        }
        break;
    }
    default: break;
    }
}

void CPoker::DrawScene() const
{
    const float fDrop = static_cast<float>(m_nDrop);
    // Everything that belongs to the table is drawn with fDrop taken off its y, so cards, labels
    // and numbers move up with the picture.
    SetBlendMode(0x22, 0);
    if (IDirect3DTexture8* pTable = m_pSheets[POKER_SHEET_TABLE]) {
        // A window of the 512-texel picture moving with the drop.
        g_TextureCache.SetTexture(0, pTable);
        const SSheetCell& c = POKER_TABLE_CELL;
        // A drop of 0 shows rows 0 to 480 and a drop of 32 shows rows 32 to 512, so 32 is the most
        // that stays within the picture.
        const float v0 = c.y + c.h * fDrop / 512.0f, v1 = c.y + c.h * (fDrop + 480.0f) / 512.0f;
        SSprite s;
        s.Set(0, 0, 640, 480, SheetU(c.x), v0 / SHEET_SIZE, SheetU(c.x + c.w), v1 / SHEET_SIZE, 0xFFFFFFFF, 0);
        s.Draw();
    }
    for (int j = 0; j < POKER_CARDS; ++j) {
        // The flag is tested only in state 4, since during dealing it also marks turned cards.
        const bool bHeld = m_nState == 4 && m_Hand[j].nHeld;
        DrawCell(m_pSheets[POKER_SHEET_PARTS], HoldLabelCell(bHeld), SlotX(j), 400.0f - fDrop + 9.0f, 43.0f, 18.0f,
                 1.0f, 255);
    }
    // Slot 4 first; the card under the hovered button last while holding.
    if (m_pSheets[POKER_SHEET_CARDS]) {
        g_TextureCache.SetTexture(0, m_pSheets[POKER_SHEET_CARDS]);
        SetBlendMode(0x22, 0);
        const int nHover = m_nState == 4 ? m_Panel.m_nHover - CPokerPanel::kCardButton : -1;
        auto draw = [&](int j) {
            const CCardSprite& c = m_Hand[j].c;
            if (!c.m_nPresent)
                return;
            if (c.ShowsBack())
                c.DrawBack(0.0f, -fDrop);
            else
                c.Draw(0.0f, -fDrop);
        };
        for (int j = POKER_CARDS - 1; j >= 0; --j)
            if (j != nHover)
                draw(j);
        // Hovering another button, or none, can give an index outside the five slots; then no card
        // is held back for last.
        if (nHover >= 0 && nHover < POKER_CARDS)
            draw(nHover);
    }
    // Drawn here so that windows cover the cards while the numbers below stay on top of them.
    DrawAllWindows();
    if (IDirect3DTexture8* pDigits = m_pSheets[POKER_SHEET_SHARED]) {
        char sz[16];
        const int y = 459 - m_nDrop;
        // Each amount is clamped to the digits its field has; the real values are not touched.
        std::snprintf(sz, sizeof(sz), "%02d", std::clamp(m_nStakeShown, 0, 99));
        DrawSpriteNumber(104, y, 1.0f, nullptr, sz, pDigits);
        std::snprintf(sz, sizeof(sz), "%04d", std::clamp(static_cast<int>(m_fRateShown), 0, POKER_RATE_LIMIT));
        DrawSpriteNumber(293, y, 1.0f, nullptr, sz, pDigits);
        std::snprintf(sz, sizeof(sz), "%05d", std::clamp(static_cast<int>(m_fPayoutShown), 0, 99999));
        DrawSpriteNumber(503, y, 1.0f, nullptr, sz, pDigits);
    }
    if (m_nState == 6 || m_nState == 7) {
        const float t = static_cast<float>(StateMs());
        // Reaches full alpha at 765 ms; each stage restarts the clock and with it the fade.
        const float fFade = std::min(255.0f, t / m_fDivisor[1]);
        IDirect3DTexture8* pNames = m_pSheets[POKER_SHEET_NAMES];
        const SSheetCell name = HandNameCell(std::clamp<int>(m_nRank, 0, POKER_RANKS - 1));
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%d", m_nLastRate);
        switch (m_nJudgeShow) {
        case 0:
            // Fading in, the name rises from y 270 to 210 in 240 ms at double size.
            DrawCell(pNames, name, 320.0f, 270.0f - std::min(60.0f, t / 4.0f), 240.0f, 40.0f, 2.0f,
                     static_cast<int>(fFade));
            break;
        case 1:
            // The name falls from 210 to 462 while shrinking to single size, both in about 640 ms,
            // the time the table's drop takes.
            DrawCell(pNames, name, 320.0f, 210.0f + std::min(252.0f, 0.390625f * t), 240.0f, 40.0f,
                     2.0f - std::min(1.0f, 0.0015625f * t), 255);
            break;
        case 2:
        case 3: {
            // In stage 2 the name fades out as the hand's own rate fades in at the same place; in
            // stage 3 that rate fades out while the running one rolls.
            const bool bIn = m_nJudgeShow == 2;
            if (bIn)
                DrawCell(pNames, name, 320.0f, 462.0f, 240.0f, 40.0f, 1.0f, 255 - static_cast<int>(fFade));
            if (IDirect3DTexture8* pDigits = m_pSheets[POKER_SHEET_SHARED]) {
                const float a = (bIn ? fFade : 255.0f - fFade) / 255.0f;
                DrawSpriteNumber(293, 459, a, nullptr, sz, pDigits);
                DrawSpriteNumber(273, 459, a, nullptr, "x", pDigits);
            }
            break;
        }
        default: break;
        }
    }
    bool abHeld[POKER_CARDS];
    for (int j = 0; j < POKER_CARDS; ++j)
        abHeld[j] = m_Hand[j].nHeld != 0;
    m_Panel.Draw(abHeld);
}

// ---- the game ----

void Poker_Run() { RunMiniGame(kGame, 0); }

void Poker_Init()
{
    // RunMiniGame reads the phase right after this call, so a value left from before would skip
    // the opening.
    s_byPhase = MINIGAME_OPENING;
    s_bActive = true;
    g_Poker.m_nPage = 0;
    g_Poker.ResetGame();
    g_Poker.m_MedalWindow.Open(500, 8, false);
    g_Poker.SetState(0);
}

void Poker_OpenMenu(int x, int y, bool bContinue)
{
    if (bContinue)
        OpenTableMenu(g_Poker.m_Menu, x, y, kContinueMenu, 2);
    else
        OpenTableMenu(g_Poker.m_Menu, x, y, kMainMenu, 4);
}

bool Poker_Step()
{
    CPoker& p = g_Poker;
    switch (p.m_nState) {
    // Only the menu can end the game; every other state returns true below.
    case 0: return StepMenu(p);
    case 1:
    case 2: StepPages(p); break;
    case 3: StepBet(p); break;
    case 4: StepHold(p); break;
    case 5: StepDealing(p); break;
    case 6: StepJudged(p); break;
    case 7: StepCollecting(p); break;
    case 8: StepContinue(p); break;
    case 9: StepPaying(p); break;
    default: break;
    }
    return true;
}

void Poker_Update()
{
    CPoker& p = g_Poker;
    p.m_Panel.Animate(MiniGameDelta());
    // Runs after the step, so a motion started by this pass's timeline is already posed when the
    // scene is drawn.
    p.UpdateCards();
    p.UpdateJudgeShow();
    // The window shows the rolling count, not the real one, which changes only when the payout is
    // booked.
    p.m_MedalWindow.m_nMedals = p.m_nShownMedals;
    // The line blinks only while a hand is judged or collected; -1 stops it.
    p.m_BonusWindow.m_nBlinkRank = p.m_nState == 6 || p.m_nState == 7 ? p.m_nRank : -1;
}

void Poker_Draw() { DrawMiniGame(kGame); }

void Poker_Release()
{
    CPoker& p = g_Poker;
    s_byPhase = MINIGAME_OPENING;
    s_bActive = false;
    p.m_nShownMedals = Medals();
    p.m_nStake = p.m_nStakeShown = p.m_nRate = p.m_nLastRate = p.m_nPayout = 0;
    p.m_fRateShown = p.m_fPayoutShown = 0.0f;
    p.m_nDrop = p.m_nJudgeShow = 0;
    ReleaseMiniGameSheets(p.m_pSheets, POKER_SHEETS);
    // Windows are both closed and hidden, as the game's loop no longer runs to draw them out.
    for (CWindow* w : {static_cast<CWindow*>(&p.m_Menu), static_cast<CWindow*>(&p.m_MedalWindow),
                       static_cast<CWindow*>(&p.m_BonusWindow), static_cast<CWindow*>(&p.m_BetWindow)}) {
        w->Close();
        w->Hide();
    }
    p.m_Panel.Close();
    p.m_Panel.m_wFlags = PANEL_HIDDEN;
    CloseTableMessage(true);
    g_MessageWindow.Reset();
}

bool Poker_IsActive() { return s_bActive; }

void Poker_Rebuild()
{
    // Outside a game Poker_Release has given the sheets back, so loading them here would leave
    // them without an owner.
    if (!s_bActive)
        return;
    LoadMiniGameSheets(kSheets, g_Poker.m_pSheets, POKER_SHEETS);
    SetCursorShape(MINIGAME_CURSOR);
}
