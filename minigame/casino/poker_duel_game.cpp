// The duel's steps: the talks between the rounds, the hold with RAISE and
// FOLD, the selection of five, the judge and the give-up question.
#include <algorithm>
#include <cstdio>

#include "core/input.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/blackjack_duel.h"
#include "minigame/casino/blackjack_table.h"
#include "minigame/casino/minigame_frame.h"
#include "minigame/casino/poker_duel.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

namespace {

// Phase of the shared mini-game frame, handed over by address in kGame; Init and Release both put
// it back to MINIGAME_OPENING.
BYTE s_byPhase = 0;
// Outcome for the script. It is written before the closing talk starts, and Release leaves it
// alone, so PokerDuel_Run can still read it once the frame has returned.
BYTE s_byResult = 0;
bool s_bActive = false;
// Confirm presses counted by the message waits.
int s_nPresses = 0;

constexpr int kSoundDecide = 1;
constexpr int kSoundCancel = 2;
// His name is the scenario's; his lines carry his face.
const char kOpponent[] = "";
const char kHoldPrompt[] = "#5Cホールドするカードを\n選択してください。";
const char kSelectPrompt[] = "#5C使用するカードを　　\n選択してください。";
const char kGiveUpPrompt[] = "#5Cギブアップしますか？";
// The order matters: StepGiveUp takes index 0 as yes and 1 as no.
const char* const kGiveUpMenu[2] = {" は　い", " いいえ"};

// Text and position, then 10 columns and 2 rows, which Say passes on to SayAt. The judge lines
// need two pages each, because StepJudge waits for two presses whatever the line.
#define LINE(text, x, y) {text, x, y, 10, 2}

const SDuelLine kStart = LINE("#0C#1925Fそれじゃ、さっそく\n始めるとするか。%c%c#1920Fま、お互い\nせいぜい楽しもうぜ。%c", 215, 160);
const SDuelLine kRaiseOn = LINE("#1925F#0C星２個の勝負か……%c%c#1920Fいいぜ、オレなら\nいつでも受けてやる。%c", 210, 40);
const SDuelLine kRaiseOff = LINE("#1923F#0Cなんだ、やめんのか？%c%c#1926Fそんな逃げ腰だと\n勝ちが遠のいちまうぜ？%c", 210, 40);
const SDuelLine kFold = LINE("#1920F#0Cへへ、配り直すんだな。%c%c#1920F別に構やしねえが、\n一度までってのがルールだぜ？%c", 185, 40);
const SDuelLine kBeforeSelection[2] = {
    LINE("#1920F#0Cどうだ、\n思った通りの手札かい？%c", 210, 40),
    LINE("#1920F#0Cへへっ、あんたの\nカードに期待してるぜ。%c", 210, 40),
};
const SDuelLine kGiveUp[3] = {
    LINE("#1923F#0Cなに、勝負を降りるだと？\nアンタまじに言ってんのか？%c", 200, 40),
    LINE("#1926F#0C……逃げるのか？\nおいおい、勘弁してくれよ。%c", 200, 40),
    LINE("#1922F#0C勝負を捨てるたあ……\nいい度胸してるな、アンタ？%c", 200, 40),
};
const SDuelLine kGiveUpYes = LINE("#1924F#0C……ちっ、つまんねえな。%c", 200, 40);
const SDuelLine kGiveUpNoFirst = LINE("#1920F#0C……だよな？%c%c#1925Fまったく冗談きついぜ。%c", 200, 40);
const SDuelLine kGiveUpNoAgain = LINE("#1922F#0C……まさか、揺さぶりか？%c", 200, 40);
const SDuelLine kJudgeRoyal = LINE("#1923F#0Cロイヤルフラッシュ！\nおいおい、まじかよ！！%c%c#1924Fはあ～、その運を\nオレにも分けて欲しいぜ。%c", 200, 160);
const SDuelLine kJudgeStraightFlush = LINE("#1920F#0C……ストレートフラッシュ！%c%c#1921Fへへっ、よく揃えたもんだ。%c", 200, 160);
const SDuelLine kJudgeFour = LINE("#1922F#0Cフォアカードか……%c%c#1925Fへっ、いい手じゃねえか。%c", 200, 160);
const SDuelLine kJudgeWon = LINE("#1921F#0Cへへっ、やるな？%c%c#1925Fだが、いつも\n勝てると思うなよ。　　　%c", 200, 160);
const SDuelLine kJudgeLost = LINE("#1925F#0Cへへっ、すまねえな。%c%c#1920Fちょいとばかし、\n俺のがついてたみてえだ。%c", 200, 160);
const SDuelLine kJudgeDraw = LINE("#1920F#0Cへへ、ドローだったか。%c%c#1925Fま、こうでなくちゃ\nゲームは面白くねえ。%c", 200, 160);
const SDuelLine kJudgeNoPairs = LINE("#1923F#0Cはあ、まさか\nお互いブタとはな。%c%c#1924Fまったく、\nみっともねえ勝負だぜ。%c", 200, 160);
const SDuelLine kNextAfterWin = LINE("#1922F#0Cおし、気を取り直して\n次だ、次。%c", 200, 160);
const SDuelLine kNextAfterLoss = LINE("#1921F#0Cよし、ネクストゲームだ！%c", 200, 160);
const SDuelLine kNextAfterDraw = LINE("#1920F#0Cさ、次こそは\n勝たせてもらうぜ。%c", 200, 160);
const SDuelLine kMatchWon = LINE("#1922F#0Cちっ、全ての星を取られたか。%c%c#1920F喜べ、アンタの勝ちだ。%c", 190, 160);
const SDuelLine kMatchWonClean = LINE("#1924F#0Cまいったぜ……\n一度も勝たせてくれねえとはな。%c%c#1926F文句なしだ。\nアンタの勝ちだぜ。%c", 190, 160);
const SDuelLine kMatchLost = LINE("#1925F#0Cへへっ、星は全部\nいただいたぜ。%c%c#1921Fま、出直してくるんだな。%c", 190, 160);

#undef LINE

// He speaks; the pages are waited for (state 13), then nNext follows.
void Say(CPokerDuel& d, const SDuelLine& line)
{
    char sz[512];
    s_nPresses = 0;
    // Reduces the formatter's count to 1 or 0. StepMessage leaves once the presses exceed it, so a
    // one-page line takes one press and a two-page line takes two.
    d.m_nPageBreaks = FormatDuelLine(line.pszText, sz, sizeof(sz)) > 0 ? 1 : 0;
    CloseTableMessage(true);
    SayAt(kOpponent, sz, line.x, line.y, line.nColumns, line.nRows);
}

// Says the line and parks the duel in the message state. nNext isn't always entered as it stands:
// StepMessage turns some values into an action, such as TIMELINE into the collect and RETURN into
// the saved m_nReturnState.
void Talk(CPokerDuel& d, const SDuelLine& line, int nNext)
{
    Say(d, line);
    d.m_nNextState = static_cast<SHORT>(nNext);
    d.m_nState = PD_STATE_MESSAGE;
}

void Prompt(const char* pszText)
{
    CloseTableMessage(true);
    SayAt("", pszText, 215.0f, 120.0f, 10, 2);
}

// Only a win looks at the exact rank. In a draw both ranks are equal, so the player's alone tells
// whether both sides had no pair.
const SDuelLine& JudgeLine(const CPokerDuel& d)
{
    switch (d.m_nResult) {
    case DUEL_PLAYER_WON:
        switch (d.m_nPlayerRank) {
        case HAND_ROYAL_FLUSH: return kJudgeRoyal;
        case HAND_STRAIGHT_FLUSH: return kJudgeStraightFlush;
        case HAND_FOUR: return kJudgeFour;
        default: return kJudgeWon;
        }
    case DUEL_OPPONENT_WON: return kJudgeLost;
    default: return d.m_nPlayerRank > HAND_NO_PAIR ? kJudgeDraw : kJudgeNoPairs;
    }
}

void ClosePanels(CPokerDuel& d)
{
    d.m_Panel.Close();
    d.m_SelectPanel.Close();
}

// Asks the give-up question from the hold or the selection. nReturn is the state to resume if the
// player says no; it is kept in m_nReturnState because m_nNextState is taken up by the talk.
void GiveUp(CPokerDuel& d, int nReturn)
{
    ClosePanels(d);
    CloseTableMessage(false);
    MenuSoundEffect(kSoundCancel);
    d.m_nReturnState = static_cast<SHORT>(nReturn);
    Talk(d, kGiveUp[CasinoRand() % 3], PD_STATE_GIVE_UP);
}

// Starts the steps and sets what follows them. StepTimeline enters nNext when the last step is
// done and runs that state's entry work there.
void StartTimeline(CPokerDuel& d, const SPokerSteps& s, int nNext)
{
    d.StartTimeline(s);
    d.m_nState = PD_STATE_TIMELINE;
    d.m_nNextState = static_cast<SHORT>(nNext);
}

void StepHold(CPokerDuel& d)
{
    CPokerDuelPanel& p = d.m_Panel;
    // The disabled buttons are worked out anew on each step: first all are enabled, then RAISE is
    // barred below two stars, as a raise counts double, and FOLD is barred after a fold.
    for (int i = 0; i < p.m_nCount; ++i)
        p.SetDisabled(i, false);
    p.SetDisabled(PD_RAISE, d.m_nStars < 2);
    p.SetDisabled(PD_FOLD, d.m_bFold);
    if (!p.Update(g_dwKeyTrigger))
        return;
    switch (p.m_nChosen) {
    case PD_CHANGE:
        p.Close();
        CloseTableMessage(false);
        // The cards held now decide which change timeline runs, so the holds must be final at this
        // point.
        StartTimeline(d, DuelPlayerChangeSteps(d.HeldCount(d.m_Player, DUEL_OWN)), PD_STATE_OPPONENT);
        MenuSoundEffect(kSoundDecide);
        // Playing a hand on gives FOLD back. After a fold the flag stays set through the new deal,
        // so that deal can't be folded too; CHANGE clears it, and the round after offers FOLD
        // again.
        d.m_bFold = false;
        break;
    case PD_ALLHOLD:
        for (int i = 0; i < DUEL_OWN; ++i)
            d.m_Player[i].nHeld = 1;
        MenuSoundEffect(kSoundDecide);
        break;
    case PD_RAISE:
        d.m_bRaise = !d.m_bRaise;
        MenuSoundEffect(kSoundDecide);
        // Picks the once-only flag of the direction just switched to. The first RAISE on talks,
        // the first off talks, and a third press only toggles, with the panel left as it is.
        if (bool& bTalk = d.m_bRaise ? d.m_bRaiseOnTalk : d.m_bRaiseOffTalk; bTalk) {
            bTalk = false;
            d.m_nReturnState = PD_STATE_HOLD;
            Talk(d, d.m_bRaise ? kRaiseOn : kRaiseOff, PD_STATE_RETURN);
        }
        break;
    case PD_FOLD:
        d.m_bFold = true;
        // A fold skips the judge, where a raise is otherwise cleared, so it has to be dropped here
        // or it would carry into the next deal.
        d.m_bRaise = false;
        p.Close();
        CloseTableMessage(false);
        MenuSoundEffect(kSoundDecide);
        // TIMELINE is only a marker here: when the line is dismissed, StepMessage starts the
        // collect, which leads to a new round with the stars unchanged.
        Talk(d, kFold, PD_STATE_TIMELINE);
        break;
    case PANEL_CANCELLED: GiveUp(d, PD_STATE_HOLD); break;
    default:
        // Buttons from PD_CARD_BUTTON on are the player's own cards: button 5 toggles card 1.
        if (p.m_nChosen >= PD_CARD_BUTTON && p.m_nChosen < PD_CARD_BUTTON + DUEL_OWN)
            TogglePokerHold(d.m_Player[p.m_nChosen - PD_CARD_BUTTON].nHeld);
        break;
    }
}

// Each pick toggles one of the six records, own cards at 0 to 2 and shared copies at 3 to 5. The
// fifth selected card ends the selection at once without a confirmation; until then a pick can be
// taken back.
void StepSelect(CPokerDuel& d)
{
    CPokerSelectPanel& p = d.m_SelectPanel;
    for (int i = 0; i < p.m_nCount; ++i)
        p.SetDisabled(i, false);
    if (!p.Update(g_dwKeyTrigger))
        return;
    if (p.m_nChosen == PANEL_CANCELLED) {
        GiveUp(d, PD_STATE_SELECT);
        return;
    }
    if (p.m_nChosen < 0 || p.m_nChosen >= DUEL_SELECTION)
        return;
    TogglePokerHold(d.m_Player[p.m_nChosen].nHeld);
    if (d.HeldCount(d.m_Player, DUEL_SELECTION) != POKER_CARDS)
        return;
    p.Close();
    CloseTableMessage(false);
    d.m_nState = PD_STATE_REVEAL;
    d.SetStepTimer();
    d.m_Timeline.dwStart = MiniGameNow();
    d.ChooseBestFive();
}

void Judge(CPokerDuel& d)
{
    // A negative rank is raised to 0 before the comparison. The evaluation also gives 0 unless
    // exactly five records are held, so both selections must be complete by now.
    d.m_nPlayerRank = static_cast<SHORT>(std::max(0, PokerDuel_EvaluateSelection(d.m_Player)));
    d.m_nOpponentRank = static_cast<SHORT>(std::max(0, PokerDuel_EvaluateSelection(d.m_Opponent)));
    d.m_nResult = PokerDuel_CompareHands(d.m_nPlayerRank, d.m_nOpponentRank);
    d.SetStepTimer();
    d.m_Timeline.dwStart = MiniGameNow();
}

// Runs the current timeline and, when it is done, enters the next state with its one-time work.
// The state's own handler first runs on the following step.
void StepTimeline(CPokerDuel& d)
{
    d.RunTimeline();
    if (!d.m_Timeline.IsDone())
        return;
    d.m_nState = d.m_nNextState;
    switch (d.m_nState) {
    case PD_STATE_HOLD:
        d.m_Panel.Open();
        Prompt(kHoldPrompt);
        break;
    case PD_STATE_OPPONENT:
        // The order counts: the discards go back first for the cheat's search, then he decides his
        // holds. The next step counts those holds to choose his change timeline.
        d.RestoreDiscards();
        d.DecideHold();
        break;
    case PD_STATE_SELECT:
        d.m_nReturnState = PD_STATE_SELECT;
        Talk(d, kBeforeSelection[CasinoRand() & 1], PD_STATE_RETURN);
        break;
    case PD_STATE_JUDGE: Judge(d); break;
    case PD_STATE_ROUND:
        // Stars were already updated by StepJudge before the collect, so the end of the match is
        // tested here, ahead of any new deal. After a fold no line is spoken, and the state stays
        // ROUND, so StepNewRound follows directly.
        if (d.m_nStars >= DUEL_STARS) {
            s_byResult = 1;
            Talk(d, d.m_bNoRoundLost ? kMatchWonClean : kMatchWon, PD_STATE_END);
        } else if (d.m_nStars <= 0) {
            s_byResult = 0;
            Talk(d, kMatchLost, PD_STATE_END);
        } else if (!d.m_bFold) {
            const SDuelLine& line = d.m_nResult == DUEL_PLAYER_WON
                                        ? kNextAfterWin
                                        : (d.m_nResult == DUEL_OPPONENT_WON ? kNextAfterLoss : kNextAfterDraw);
            Talk(d, line, PD_STATE_ROUND);
        }
        break;
    default: break;
    }
}

// Three stages kept in m_nJudgeShow: 1.5 seconds of waiting, then the result's sound and a
// confirm, then his comment. Each stage restarts the step timer, so the limits count from its own
// start.
void StepJudge(CPokerDuel& d)
{
    const DWORD t = d.StepMs();
    const DWORD dwKeys = g_dwKeyTrigger;
    switch (d.m_nJudgeShow) {
    case 0:
        if (t < 1500)
            return;
        d.m_nJudgeShow = 1;
        d.SetStepTimer();
        d.m_Timeline.dwStart = MiniGameNow();
        s_nPresses = 0;
        if (d.m_nResult == DUEL_PLAYER_WON) {
            // The floor of one pair keeps the sound lookup from getting a lower rank.
            MenuSoundEffect(PokerRankSound(std::max<int>(d.m_nPlayerRank, HAND_ONE_PAIR)));
        } else if (d.m_nResult == DUEL_OPPONENT_WON) {
            MenuSoundEffect(262);
            // Cleared for the rest of the match, as StepNewRound doesn't set it again; it decides
            // between the two lines for a won match.
            d.m_bNoRoundLost = false;
        } else {
            MenuSoundEffect(396);
        }
        break;
    case 1:
        if (t <= 500 || !IsConfirmPressed(dwKeys))
            return;
        d.m_nJudgeShow = 2;
        d.SetStepTimer();
        Say(d, JudgeLine(d));
        break;
    default:
        // Presses made in the first 500 ms do count, but the stage can't end before that time is
        // over.
        if (IsConfirmPressed(dwKeys))
            ++s_nPresses;
        if (s_nPresses < 2 || t <= 500)
            return;
        d.m_nJudgeShow = 0;
        // The raise must be read before it is cleared on the next line, or the double change would
        // be lost.
        d.m_nStars = PokerDuelStars(d.m_nStars, d.m_nResult, d.m_bRaise);
        d.m_bRaise = false;
        CloseTableMessage(false);
        StartTimeline(d, DuelCollectSteps(), PD_STATE_ROUND);
        d.SetStepTimer();
        break;
    }
}

// Prepares every round after the first, whose deal StepMessage starts after the opening talk. The
// deck has to be reset before the deal timeline runs. The talk flags are set again, so those lines
// are once per round, not per match.
void StepNewRound(CPokerDuel& d)
{
    d.m_nJudgeShow = 0;
    d.ResetDeck();
    s_nPresses = 0;
    d.m_bGiveUpTalk = d.m_bRaiseOnTalk = d.m_bRaiseOffTalk = true;
    StartTimeline(d, DuelDealSteps(), PD_STATE_HOLD);
    d.m_Menu.Close();
    CloseTableMessage(false);
}

void StepGiveUp(CPokerDuel& d)
{
    SetCursorShape(MINIGAME_CURSOR);
    const int n = ProcessMenuInput(&d.m_Menu, false);
    // Any other value means no answer yet, and the question stays open.
    if (n != 0 && n != 1)
        return;
    MenuSoundEffect(kSoundDecide);
    d.m_Menu.Close();
    if (n == 0) {
        s_byResult = 0;
        Talk(d, kGiveUpYes, PD_STATE_END);
        return;
    }
    CloseTableMessage(false);
    // The flag is read before it is cleared: the first refusal in a round gets one line, later
    // ones the other.
    Talk(d, d.m_bGiveUpTalk ? kGiveUpNoFirst : kGiveUpNoAgain, PD_STATE_RETURN);
    d.m_bGiveUpTalk = false;
}

// Confirm and cancel both turn pages here. Once enough presses are in, the next state is entered
// and the work that belongs to its start is done.
void StepMessage(CPokerDuel& d)
{
    const DWORD t = g_dwKeyTrigger;
    if (IsConfirmPressed(t) || IsCancelPressed(t))
        ++s_nPresses;
    if (s_nPresses <= d.m_nPageBreaks)
        return;
    CloseTableMessage(false);
    d.m_nState = d.m_nNextState;
    switch (d.m_nState) {
    case PD_STATE_HOLD: StartTimeline(d, DuelDealSteps(), PD_STATE_HOLD); break;
    case PD_STATE_TIMELINE:
        StartTimeline(d, DuelCollectSteps(), PD_STATE_ROUND);
        d.SetStepTimer();
        break;
    case PD_STATE_END: d.SetStepTimer(); break;
    case PD_STATE_GIVE_UP:
        PokerDuel_OpenMenu(273, 253);
        Prompt(kGiveUpPrompt);
        break;
    case PD_STATE_RETURN:
        // RETURN never stays as a state: the saved one replaces it, and its panel and prompt are
        // opened again because the talk took the prompt's place.
        d.m_nState = d.m_nReturnState;
        if (d.m_nState == PD_STATE_HOLD) {
            d.m_Panel.Open();
            Prompt(kHoldPrompt);
        } else if (d.m_nState == PD_STATE_SELECT) {
            d.m_SelectPanel.Open();
            Prompt(kSelectPrompt);
        }
        break;
    default: break;
    }
}

void Scene() { g_PokerDuel.DrawScene(); }

const SMiniGame kGame = {
    &s_byPhase, PokerDuel_Init, PokerDuel_Step, PokerDuel_Update, Scene, PokerDuel_Release, false,
};

}  // namespace

bool PokerDuel_Run(int nArgument)
{
    RunMiniGame(kGame, nArgument);
    return s_byResult != 0;
}

void PokerDuel_Init(int nArgument)
{
    s_byPhase = MINIGAME_OPENING;
    s_byResult = 0;
    s_bActive = true;
    s_nPresses = 0;
    g_PokerDuel.Reset();
    // Set after Reset, so the reset can't overwrite it. The start state reads it half a second
    // later to work out the cheat level.
    g_PokerDuel.m_nArgument = nArgument;
}

void PokerDuel_OpenMenu(int x, int y) { OpenTableMenu(g_PokerDuel.m_Menu, x, y, kGiveUpMenu, 2); }

// Runs the handler of the current state once per call. False ends the game, which happens only in
// the end state, more than 300 ms after the last line was dismissed.
bool PokerDuel_Step()
{
    CPokerDuel& d = g_PokerDuel;
    switch (d.m_nState) {
    case PD_STATE_START:
        if (d.StepMs() >= 500) {
            d.m_nCheatLevel = DuelSkillLevel(d.m_nArgument, d.m_nCheatLevel);
            Talk(d, kStart, PD_STATE_HOLD);
        }
        break;
    case PD_STATE_HOLD: StepHold(d); break;
    case PD_STATE_OPPONENT:
        StartTimeline(d, DuelOpponentChangeSteps(d.HeldCount(d.m_Opponent, DUEL_OWN)), PD_STATE_SELECT);
        break;
    case PD_STATE_TIMELINE: StepTimeline(d); break;
    case PD_STATE_JUDGE: StepJudge(d); break;
    case PD_STATE_ROUND: StepNewRound(d); break;
    case PD_STATE_END: return d.StepMs() <= 300;
    case PD_STATE_SELECT: StepSelect(d); break;
    case PD_STATE_REVEAL:
        if (d.StepMs() > 500) {
            CloseTableMessage(false);
            StartTimeline(d, DuelRevealSteps(), PD_STATE_JUDGE);
        }
        break;
    case PD_STATE_GIVE_UP: StepGiveUp(d); break;
    case PD_STATE_MESSAGE: StepMessage(d); break;
    default: break;
    }
    return true;
}

void PokerDuel_Update()
{
    CPokerDuel& d = g_PokerDuel;
    d.m_Panel.Animate(MiniGameDelta());
    d.m_SelectPanel.Animate(MiniGameDelta());
    d.UpdateCards();
}

void PokerDuel_Draw() { DrawMiniGame(kGame); }

void PokerDuel_Release()
{
    CPokerDuel& d = g_PokerDuel;
    s_byPhase = MINIGAME_OPENING;
    s_bActive = false;
    d.m_nJudgeShow = 0;
    // Reset gives the next match its three stars again.
    d.m_nStars = 0;
    ReleaseMiniGameSheets(d.m_pSheets, DUEL_SHEETS);
    d.m_Menu.Close();
    d.m_Menu.Hide();
    // The casts give both panels one pointer type, without which the list's type couldn't be
    // deduced.
    for (CCardPanel* p : {static_cast<CCardPanel*>(&d.m_Panel), static_cast<CCardPanel*>(&d.m_SelectPanel)}) {
        p->Close();
        // A plain assignment, so it replaces whatever flags Close left on the panel.
        p->m_wFlags = PANEL_HIDDEN;
    }
    CloseTableMessage(false);
    CloseTableMessage(true);
}

bool PokerDuel_IsActive() { return s_bActive; }

void PokerDuel_Rebuild()
{
    // Without a running duel there is nothing to restore, and sheets loaded then would have no
    // Release to follow.
    if (!s_bActive)
        return;
    g_PokerDuel.LoadTextures();
    SetCursorShape(MINIGAME_CURSOR);
}

BYTE PokerDuel_GetResult() { return s_byResult; }
