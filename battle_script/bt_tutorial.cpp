/*
 * Decides which help topics a battle offers and runs each as a battle mode of its own.
 * BattleSetupByType marks the topics, TestTutorialFlag tells whether one is pending, and
 * BeginTutorial freezes time, saves mode and step and switches to the tutorial mode.
 * UpdateTutorial then goes through marker, texts and closing until it returns 1, with the saved
 * mode restored. UpdateBattleHelpPopup has to run meanwhile, because the first text waits for the
 * marker to finish. The page state is shared, so one help can run at a time.
 */
#include "battle_script/bt_tutorial.h"

#include <cmath>
#include <string>

#include "battle/battle.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/bt_panel.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/screen_hooks.h"
#include "core/sound_effect.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/picture_loader.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "battle_script/screen_util.h"
#include "script/game_state.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"

CBattleHelpPopup g_BattleHelpPopup;
CBattleHelpWindow g_BattleHelpWindow;

namespace {

constexpr DWORD BTL_TIME_FROZEN = 0x10;
constexpr int HELP_PICTURE = 0x24000B;

WORD& ShownWord() { return g_GameState.m_wTutorialBits; }

void SetAt(int nObj, DWORD dwAt)
{
    if (SBtObjWork* p = BtObj(nObj))
        p->dwAt = dwAt;
}

void SetLessonAt()
{
    SetAt(0, 0);
    SetAt(1, 1);
    for (int i = 0; i < 4; ++i)
        SetAt(8 + i, 10 + i);
}

// Adds just the shortfall and so does not lower CP: a target of 98 asks for 68 at 30 CP and for
// nothing at 120.
void RaiseCp(int nObj, int nCp)
{
    SBtObjWork* p = BtObj(nObj);
    if (IsPresent(p) && p->Status.m_wCP < nCp)
        g_Battle.AddCp(p, nCp - p->Status.m_wCP);
}

// ---- help pages ----

struct SHighlight {
    // x and y place the strip on the screen, u and v are its corner in the 1024 x 512 picture, and
    // w and h are the size in both.
    short x, y, u, v, w, h;
};
struct SPicture {
    int nTexture;
    short u0, v0, u1, v1;
    short x, y, w, h;
};
struct SWord {
    int nColor;
    const char* pszWord;
};
struct SHelpText {
    // The first null line ends the text. Across all lines the markers take the words in order,
    // each using five arguments: byte 7, the colour, the word, byte 7 and zero.
    const char* pszLines[5];
    SWord words[4];
    const SHighlight* pHighlight;  // null: none shown with this text
    SPicture pictures[3];
    int nPictures;
};
struct SHelp {
    WORD wKind;
    const SHelpText* pTexts;
    int nTexts;
};

constexpr SHighlight kHlAtBar{0, 0, 0, 0, 48, 368};
constexpr SHighlight kHlBonus{40, 0, 96, 0, 32, 368};
constexpr SHighlight kHlArts1{488, 168, 256, 0, 96, 32};
constexpr SHighlight kHlArts2{0, 432, 0, 480, 320, 32};
constexpr SHighlight kHlCraft1{518, 200, 256, 0, 96, 32};
constexpr SHighlight kHlCraft2{0, 448, 0, 480, 320, 32};
constexpr SHighlight kHlZBreak3{0, 368, 0, 400, 272, 64};
constexpr SHighlight kHlChain2{0, 8, 256, 32, 176, 48};

const char kWordFmt[] = "%c%c%s%c%c";

const SHelpText kAtBar[] = {
    {{kWordFmt, "行動順を表すバーです。", "上から順に行動が回ってきます。"}, {{1, "ＡＴ(Action Time)バー:"}}, &kHlAtBar, {}, 0},
};
// Wide blanks in a line leave room for a picture placed at fixed coordinates, so the wording and
// the picture position have to change together.
const SHelpText kAttack[] = {
    {{kWordFmt, "敵を攻撃します。", "敵のいない場所をクリックすると", "そこまで移動することができます（マウス操作時）。"},
     {{1, "攻撃："}}, nullptr, {}, 0},
    {{"#0C表示される範囲は移動攻撃の届く距離です。", "この範囲内にいる目標を選択すると", "自動的に移動して攻撃をしかけます。"},
     {}, nullptr, {}, 0},
    {{"#0Cカーソルを重ねたときに", "　　が表示される目標は攻撃範囲外です。", "選択すると最も接近できる地点まで",
      "移動しますが、攻撃はできません。"},
     {}, nullptr, {{0, 64, 96, 96, 128, 32, 64, 16, 16}}, 1},
};
const SHelpText kBonus[] = {
    {{kWordFmt, "　行動順についたボーナスを示すアイコンです。", "　これらのアイコンがあるときに",
      "　行動順が回ってくると各種のボーナスがつきます。"},
     {{1, "ＡＴボーナス(行動順ボーナス)："}}, &kHlBonus, {}, 0},
    {{"#0C   ：ＨＰ回復、   ：キラルボーナスなど", "アイコンごとに特定の効果があります。"},
     {}, &kHlBonus, {{0, 80, 144, 96, 176, 32, 30, 16, 32}, {0, 240, 144, 256, 176, 152, 30, 16, 32}}, 2},
};
const SHelpText kArts[] = {
    {{kWordFmt, "武器による攻撃が当たりにくい敵や", "攻撃の効果が薄い敵にはアーツが有効です。"}, {{1, "アーツ："}},
     &kHlArts1, {}, 0},
    {{"%c%c%s%c%cは発動までに時間（駆動時間）が掛かります。", "また、使用すると%c%c%s%c%cを消費します。"},
     {{3, "アーツ"}, {3, "EP"}}, &kHlArts2, {}, 0},
    {{"%c%c%s%c%cには%c%c%s%c%cがあります。", "相手に有効な属性を見極めて使いましょう。"},
     {{3, "アーツ"}, {3, "属性"}}, nullptr, {}, 0},
};
const SHelpText kCraft[] = {
    {{kWordFmt, "クラフトはキャラクターごとに固有の技です。", "攻撃だけでなく、様々な効果のものがあります。"},
     {{1, "クラフト："}}, &kHlCraft1, {}, 0},
    {{"%c%c%s%c%cを使うと%c%c%s%c%cを消費します。", "%c%c%s%c%cは攻撃したり、ダメージを受けたりすることで",
      "戦闘中に少しずつ溜まっていきます。"},
     {{3, "クラフト"}, {3, "CP"}, {3, "CP"}}, &kHlCraft2, {}, 0},
};
const SHelpText kZBreak[] = {
    {{kWordFmt, "%c%c%s%c%cが100以上溜まると、ＡＴバー（行動順）を", "無視して%c%c%s%c%cを使用することが出来ます。",
      "これが%c%c%s%c%cです。"},
     {{1, "Ｚブレイク："}, {3, "CP"}, {3, "Ｚクラフト"}, {3, "Ｚブレイク"}}, &kHlCraft2, {}, 0},
    {{"%c%c%s%c%cとして発動する%c%c%s%c%cの変更は", "キャンプ[Tactics]内の［Ｚブレイク登録］で行います。"},
     {{3, "Ｚブレイク"}, {3, "Ｚクラフト"}}, nullptr, {}, 0},
    {{"%c%c%s%c%c　　　をクリックすると%c%c%s%c%cが発動します。", "", "※ブレイクボタンが　　　になっている間は",
      "  Ｚブレイクを発動することはできません。"},
     {{3, "ブレイクボタン"}, {3, "Ｚブレイク"}}, &kHlZBreak3,
     {{4, 160, 64, 207, 95, 136, 32, 48, 32}, {4, 208, 64, 255, 95, 136, 32, 48, 32}, {4, 208, 192, 256, 228, 168, 82, 48, 32}},
     3},
    {{"#0Cでは、実際に%c%c%s%c%c　　　をクリックし", "%c%c%s%c%cを発動してみましょう。", "※キーボード操作の場合は",
      "　パーティメンバーに対応した[1][2][3][4]キーを押すか", "　矢印キーの左右[←][→]で選択します。"},
     {{3, "ブレイクボタン"}, {3, "Ｚブレイク"}}, &kHlZBreak3,
     {{4, 160, 64, 207, 95, 232, 32, 48, 32}, {4, 208, 64, 255, 95, 232, 32, 48, 32}}, 2},
};
const SHelpText kGuest[] = {
    {{"#0CNPCを守れ！"}, {}, nullptr, {}, 0},
    {{"#0CNPCのHPが0になるとゲームオーバーになります。"}, {}, nullptr, {}, 0},
};
const SHelpText kChain1[] = {
    {{kWordFmt, "クラフトの中の%c%c%s%c%cは", "複数のキャラが連続して攻撃を仕掛ける技です。"},
     {{1, "チェインクラフト："}, {3, "チェインクラフト"}}, &kHlCraft1, {}, 0},
};
const SHelpText kChain2[] = {
    {{kWordFmt, "チェインクラフトは、参加するキャラを選択した後に", "攻撃対象を選択します。"},
     {{1, "チェインクラフト："}}, &kHlChain2, {}, 0},
    {{"#0C参加するには一定以上のＣＰが必要です。", "必要ＣＰと参加可能人数は、左上の　　 に表示されます。"},
     {}, &kHlChain2, {{0, 192, 80, 224, 112, 286, 56, 32, 32}}, 1},
    {{"#0C参加する人数が増えるほど攻撃範囲が広がり", "連続攻撃の後ろのキャラほど攻撃力が上がっていきます。"},
     {}, &kHlChain2, {}, 0},
};

// The counts must match the text arrays, because UpdateTutorial finds the last text by them alone.
const SHelp kHelps[] = {
    {HELP_AT_BAR, kAtBar, 1},  {HELP_ATTACK, kAttack, 3}, {HELP_AT_BONUS, kBonus, 2},
    {HELP_ARTS, kArts, 3},     {HELP_CRAFT, kCraft, 2},   {HELP_ZBREAK, kZBreak, 4},
    {HELP_GUEST, kGuest, 2},   {HELP_CHAIN1, kChain1, 1}, {HELP_CHAIN2, kChain2, 3},
};

// Compares for equality, not by bit, so the current help has to be a single kind; a combination
// finds nothing and UpdateTutorial ends at once.
const SHelp* FindHelp(WORD wKind)
{
    for (const SHelp& h : kHelps)
        if (h.wKind == wKind)
            return &h;
    return nullptr;
}

enum EPageStep { PAGE_START, PAGE_MARKER, PAGE_TEXT, PAGE_CLOSING };
struct SPageState {
    int nStep = PAGE_START;
    int nText = 0;
};
SPageState s_Page;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
void ShowText(const SHelp& help, int n)
{
    const SHelpText& t = help.pTexts[n];
    std::string fmt;
    for (const char* pszLine : t.pszLines) {
        if (!pszLine)
            break;
        if (!fmt.empty())
            fmt += "\n\t\t\t\t\t\t\t\t";
        fmt += pszLine;
    }
    auto w = [&t](int k) { return t.words[k].pszWord ? t.words[k].pszWord : ""; };
    auto c = [&t](int k) { return t.words[k].nColor; };
    MessageBoxf(fmt.c_str(), 7, c(0), w(0), 7, 0, 7, c(1), w(1), 7, 0, 7, c(2), w(2), 7, 0, 7, c(3), w(3), 7, 0);
    // Static because the message box is given the address of a slot, not the texture itself, so
    // the slots have to outlive this call. The picture's nTexture is the index and must stay below
    // 6.
    static IDirect3DTexture8* s_pSheet[6];
    for (int i = 0; i < t.nPictures; ++i) {
        const SPicture& p = t.pictures[i];
        s_pSheet[p.nTexture] = GetBattleTexture(p.nTexture);
        AddMessageBoxPicture(&s_pSheet[p.nTexture], p.x, p.y, p.w, p.h, p.u0 / 256.0f, p.v0 / 256.0f,
                             p.u1 / 256.0f, p.v1 / 256.0f);
    }
    if (t.pHighlight) {
        const SHighlight& h = *t.pHighlight;
        g_BattleHelpWindow.Open(HELP_PICTURE, h.x, h.y, h.u, h.v, h.w, h.h);
    } else if (g_BattleHelpWindow.m_wState) {
        g_BattleHelpWindow.Close();
    }
    // Text 3 is the last Z-Break text, which asks the player to press a button. The lock is lifted
    // first, so the refresh runs with the panel already unlocked.
    if (help.wKind == HELP_ZBREAK && n == 3) {
        g_ZBreakPanel.m_wFlags &= static_cast<WORD>(~ZB_GROUP_LOCKED);
        RefreshZBreakButtons();
    }
}
#pragma GCC diagnostic pop

bool AnyZBreakReserved()
{
    for (int i = 0; i < 4; ++i)
        if (g_Battle.m_byZBreakReserve[i])
            return true;
    return false;
}

}  // namespace

// ---- flags ----

void BattleSetupByType()
{
    WORD& w = g_Battle.m_wTutorialKinds;
    // The AT and CP set-up below runs even if the battle's help was seen before; TestTutorialFlag
    // does that filtering later. The guest topic is the exception, as it is checked against the
    // shown bits here.
    switch (g_Battle.m_dwBtlSetNo) {
    case 16:
        w |= HELP_CHAIN1 | HELP_CHAIN2;
        SetLessonAt();
        RaiseCp(0, 40);
        RaiseCp(1, 40);
        break;
    case 17:
        w |= HELP_AT_BAR | HELP_ATTACK | HELP_AT_BONUS;
        break;
    case 18:
        w |= HELP_ARTS;
        break;
    case 19:
        SetLessonAt();
        w |= HELP_CRAFT;
        RaiseCp(0, 98);
        RaiseCp(1, 98);
        // Set after the CP raise: while this topic is pending, KeepTutorialCp turns a change of 68
        // at 30 CP into 70, which makes 100 instead of 98.
        w |= HELP_ZBREAK;
        break;
    default:
        break;
    }
    if (!(ShownWord() & HELP_GUEST) && g_Battle.CountGuests(true) != 0)
        w |= HELP_GUEST;
}

bool TestTutorialFlag(WORD wBit)
{
    return (g_Battle.m_wTutorialKinds & wBit) && !(ShownWord() & wBit);
}

void BeginTutorial(WORD wBit)
{
    g_Battle.m_wTutorialShown = wBit;  // the current help
    // Marked as shown at the start, not the end, so the topic stops being pending at once. For the
    // Z-Break topic this also lifts the CP floor of KeepTutorialCp.
    ShownWord() |= wBit;
    g_Battle.m_dwFlags |= BTL_TIME_FROZEN;
    // There is one save slot: a second call before EndTutorial would save the tutorial mode itself
    // and lose the mode to return to.
    g_Battle.m_nSavedMode = g_Battle.m_nMode;
    g_Battle.m_nSavedStep = g_Battle.m_nStep;
    g_Battle.m_nMode = BT_MODE_TUTORIAL;
    s_Page = SPageState{};
}

void EndTutorial()
{
    g_Battle.m_nMode = g_Battle.m_nSavedMode;
    g_Battle.m_nStep = g_Battle.m_nSavedStep;
    g_Battle.m_dwFlags &= ~BTL_TIME_FROZEN;
}

// While the Z-Break topic is pending, adjusts a change so that a party member ends with at least
// 100 CP. At 130 CP a change of -50 becomes -30; at 98 even a gain of 1 becomes 2. Otherwise the
// change comes back as it was.
int KeepTutorialCp(SBtObjWork* pObj, int nChange)
{
    if (!pObj || !(pObj->wFlags & BTF_PARTY) || !TestTutorialFlag(HELP_ZBREAK))
        return nChange;
    const int nCp = pObj->Status.m_wCP;
    return nCp + nChange < 100 ? 100 - nCp : nChange;
}

int UpdateTutorial()
{
    const SHelp* pHelp = FindHelp(g_Battle.m_wTutorialShown);
    if (!pHelp) {
        EndTutorial();
        return 1;
    }
    switch (s_Page.nStep) {
    case PAGE_START:
        // For the bonus topic no marker is opened, so unless one is already active the
        // fall-through shows the first text in this same call.
        if (pHelp->wKind != HELP_AT_BONUS)
            OpenBattleHelpPopup(320, 240);
        s_Page.nStep = PAGE_MARKER;
        [[fallthrough]];
    case PAGE_MARKER:
        if (IsBattleHelpPopupActive())
            return 0;
        s_Page.nText = 0;
        ShowText(*pHelp, 0);
        s_Page.nStep = PAGE_TEXT;
        return 0;
    case PAGE_TEXT: {
        const bool bLastZBreak = pHelp->wKind == HELP_ZBREAK && s_Page.nText == pHelp->nTexts - 1;
        if (bLastZBreak) {
            // Polled on each call while the last Z-Break text is up, and before the button test,
            // so a press that makes a reservation closes the box. Any other press shows the same
            // text again: this help cannot be left without a reservation.
            UseZBreak();
            if (AnyZBreakReserved()) {
                CloseMessageBox();
                s_Page.nStep = PAGE_CLOSING;
                return 0;
            }
        }
        if (!IsAnyButtonPressed())
            return 0;
        SoundEffectPlay(0, true, false, 0, false);
        if (bLastZBreak) {
            ShowText(*pHelp, s_Page.nText);
        } else if (s_Page.nText + 1 < pHelp->nTexts) {
            ShowText(*pHelp, ++s_Page.nText);
        } else {
            CloseMessageBox();
            s_Page.nStep = PAGE_CLOSING;
        }
        return 0;
    }
    default:
        // The saved mode comes back only once the message box has gone, so the battle does not
        // resume behind it.
        if (IsMessageBoxOpen())
            return 0;
        if (g_BattleHelpWindow.m_wState)
            g_BattleHelpWindow.Close();
        EndTutorial();
        s_Page = SPageState{};
        return 1;
    }
}

// ---- the help marker ----

void OpenBattleHelpPopup(int x, int y)
{
    CBattleHelpPopup& p = g_BattleHelpPopup;
    if (p.m_byState != 0)
        return;
    p.m_byState = 1;
    // The rectangle ends at y 0, so the marker stands on the given point and vertical scaling
    // stretches it upward from there.
    p.Set(-48, -64, 48, 0, 0.625f, 0.125f, 1.125f, 0.375f, 0xFFFFFFFF, 0);
    p.m_Sprite.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y));
    p.m_Sprite.SetScale(1.0f, 0.0f);
    p.SetVisible(true);
    p.ScaleTo(1.0f, 1.5f, 100.0f, false);
}

void UpdateBattleHelpPopup(float fMs)
{
    CBattleHelpPopup& p = g_BattleHelpPopup;
    if (p.m_byState == 0)
        return;
    // Each finished scaling starts the next: 0 to 1.5 in 100 ms, then to 0.8 in 200, 1.1 in 200
    // and 1.0 in 300. State 4 waits for the last one and returns to 0 about 800 ms after opening,
    // which lets UpdateTutorial go on.
    if (!p.IsAnimating(1)) {
        switch (p.m_byState) {
        case 1: p.ScaleTo(1.0f, 0.8f, 200.0f, false); break;
        case 2: p.ScaleTo(1.0f, 1.1f, 200.0f, false); break;
        case 3: p.ScaleTo(1.0f, 1.0f, 300.0f, false); break;
        default: break;
        }
        p.m_byState = p.m_byState >= 4 ? 0 : static_cast<BYTE>(p.m_byState + 1);
    }
    p.Update(fMs);
}

void DrawBattleHelpPopup()
{
    if (g_BattleHelpPopup.m_byState == 0)
        return;
    if (ScreenHooks().pfnBindCursorSheet)
        ScreenHooks().pfnBindCursorSheet();
    g_BattleHelpPopup.Draw();
}

bool IsBattleHelpPopupActive() { return g_BattleHelpPopup.m_byState != 0; }

// ---- the highlight window ----

void CBattleHelpWindow::Open(int nPicture, int x, int y, int u, int v, int w, int h)
{
    SetFontSize(1);
    SWindowLayout layout{};
    layout.x = x;
    layout.y = y;
    layout.nRows = 1;
    layout.nColumns = 1;
    SetLayout(&layout);
    m_fFadeRate = 1.0f;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
    // Create loads m_nPicture, so that is set before it. The outer size replaces the one of the 1
    // x 1 layout and so comes after SetLayout and the base Open.
    m_nPicture = nPicture;
    m_nU = u;
    m_nV = v;
    m_nOuterWidth = w;
    m_nOuterHeight = h;
    m_wState |= WINDOW_HSCROLL;  // flag 0x20
    Create();
}

bool CBattleHelpWindow::Create()
{
    CWindow::Create();
    const RECT rc{0, 0, 1024, 512};
    // The picture goes into a shared work texture, and the window keeps just a pointer to it;
    // Release therefore clears the pointer without freeing the texture.
    LoadVisual(static_cast<DWORD>(m_nPicture), &rc);
    m_pVisual = g_WorkTextures[WORK_TEXTURE_VISUAL];
    return true;
}

void CBattleHelpWindow::Release()
{
    m_pVisual = nullptr;
    CWindow::Release();
}

void CBattleHelpWindow::Draw()
{
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    CacheSetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    CacheSetRenderState(D3DRS_ZENABLE, FALSE);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    SetLinearFilter0();
    BindTexture0(g_WorkTextures[WORK_TEXTURE_VISUAL]);
    // Game time divided by 4 serves as degrees, which gives one pulse per 1440 ms. The grey level
    // runs between 0 at 270 degrees and 128 at 90 degrees and is passed as the second colour.
    const float a = static_cast<float>((g_FrameTimer.m_dwGameTime / 4) % 360) * 0.017453292f;
    const DWORD g = static_cast<DWORD>((std::sin(a) + 1.0f) * 64.0f);
    const float x = m_fX, y = m_fY, w = static_cast<float>(m_nOuterWidth), h = static_cast<float>(m_nOuterHeight);
    // The visual is 1024 x 512; the rectangle takes 256 x 256 texel units.
    DrawVirtualRect(x, y, x + w, y + h, m_nU / 4.0f, m_nV / 2.0f, (m_nU + w) / 4.0f, (m_nV + h) / 2.0f, m_dwColor,
                    (g << 16) | (g << 8) | g);
}

void CBattleHelpWindow::Close() { CWindow::Close(); }
