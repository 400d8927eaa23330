/*
 * Fills the battle's hook tables, so that the battle code and the field frame reach the interface
 * through function pointers. InstallBattleHudHooks does the wiring, and the helpers before it are
 * the targets that need more than a lambda. Object numbers arrive as plain ints and are turned
 * into work pointers or range-checked where a bad one must be ignored. The helpers keep no state
 * of their own: they act on the global panels, bars and windows. The result helpers follow one
 * another: open the experience windows, count them up, then write the final values.
 */
#include "battle/battle.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "battle_script/at_bonus_bar.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/battle_gauge.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_analysis.h"
#include "battle_script/bt_balloon.h"
#include "battle_script/bt_caption.h"
#include "battle_script/bt_command_menu.h"
#include "battle_script/bt_panel.h"
#include "battle_script/bt_result.h"
#include "battle_script/bt_tutorial.h"
#include "battle_script/bt_voice.h"
#include "battle_script/game_over.h"
#include "core/input.h"
#include "field/field_frame.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

namespace {

constexpr float kObjectGaugeWidth = 48.0f;

// Battle start: no panels, balloons free, voices quiet.
void InitInterface()
{
    // Clears each panel's owner and flags, so updates and draws pass the panels over until
    // SetupInterface assigns them again.
    BattlePartyPanel_InitAll();
    BattleBalloon_ResetAll();
    ResetDamageVoices();
}

// The battle interface is built.
void SetupInterface()
{
    BattlePartyPanel_Setup();
    // Setup wipes the buttons' flags, so the two calls below must follow it. UpdateZBreakButtons
    // reaches the refresh only through a registered, unreserved button, hence the separate refresh
    // for the usable flags and the group lock.
    g_ZBreakPanel.Setup();
    UpdateZBreakButtons();
    RefreshZBreakButtons();
    g_BattleCommandMenu.Init();
    OpenHudStrip();
}

// Advances the clocks by fMs. The trigger word reaches the ring and the Z-Break panel by other
// hooks, pfnPollInput and pfnUpdateZBreakGroup.
void UpdateInterface(float fMs)
{
    BattlePartyPanel_UpdateAll(fMs);
    g_ZBreakPanel.Tick(fMs);
    g_BattleCommandMenu.Update(fMs);
    UpdateHudStrip(fMs);
    GameOver::Update(fMs);
    UpdateBattleHelpPopup(fMs);
    g_ActTurnWindow.Update(fMs);
    g_AtBonusBar.Update(fMs);
}

void ReleaseInterface()
{
    // Hide zeroes the ring's flags at once. The party panels are not touched here; they keep their
    // owners until InitInterface.
    g_BattleCommandMenu.Hide();
    g_ZBreakPanel.Reset();
    BattleBalloon_CloseAll();
    for (CBattleExpWindow& w : g_BattleExpWindow)
        w.Hide();
    g_BattleGetWindow.Hide();
    g_BattleKiralWindow.Hide();
}

// Adapts a function that takes a work pointer to a hook that passes a number; a number without an
// object does nothing.
void ZBreakOf(int nObj, void (*pfn)(SBtObjWork*))
{
    if (SBtObjWork* p = BtObj(nObj))
        pfn(p);
}

// Start: the AT bar for normal sets, the AT bonus bar and the set's
// battle-type flags.
void SetupTurnBars(DWORD dwSet, bool bAtBar)
{
    g_ActTurnWindow.Init(bAtBar ? 1 : 0);
    g_AtBonusBar.Init(bAtBar ? 1 : 0, dwSet);
    BattleSetupByType();
}

void InitBattleUi()
{
    g_ActTurnWindow.Initialize();
    g_AtBonusBar.Fill();
    // Rebuilds panels and Z-Break buttons from scratch, as pfnSetupInterface does, so an effect
    // still running on a button is ended.
    SetupInterface();
}

// The results phase opens a window per party slot: level -2 none, -1 an
// empty one, else the member's level and the experience it gained.
void OpenExpWindows(const int* pnLevel, const int* pnExp)
{
    for (int n = 0; n < 4; ++n) {
        // Must come before the test for negatives, which -2 would also pass. Levels {12, -1, -2,
        // -2} open a counting window, an empty one, and leave slots 2 and 3 alone.
        if (pnLevel[n] == -2)
            continue;
        if (pnLevel[n] < 0) {
            g_BattleExpWindow[n].Open(n, 4, nullptr);
            continue;
        }
        OpenBattleExpWindow(n, static_cast<DWORD>(pnExp[n]), g_BtObjWork[n].Status.m_dwExp, pnLevel[n]);
    }
}

// The count ends at once on a button; the windows then dim.
bool CountExpWindows()
{
    // False means still counting. A pressed button short-circuits the test, so the count isn't
    // stepped again; FixExpLevels writes the final total anyway.
    if (!IsAnyButtonPressed() && CountUpBattleExp())
        return false;
    // Closed windows are left out: a bit set on a zero m_wState would make them pass for open in
    // FixExpLevels.
    for (CBattleExpWindow& w : g_BattleExpWindow)
        if (w.m_wState)
            w.m_wState |= WINDOW_DIMMED;
    return true;
}

// The experience is applied: each window shows its total and level.
void FixExpLevels(const int* pnLevel)
{
    for (int n = 0; n < 4; ++n) {
        CBattleExpWindow& w = g_BattleExpWindow[n];
        if (!w.m_wState || pnLevel[n] < 0)
            continue;
        w.m_dToCount = 0.0;
        // The total is read afresh from the status, so it includes what was added since the window
        // opened, and is capped for display only.
        w.m_dwShown = std::min(g_BtObjWork[n].Status.m_dwExp, RESULT_EXP_CAP);
        w.m_byLevel = static_cast<BYTE>(pnLevel[n]);
        w.m_wState |= WINDOW_DIRTY;
    }
}

}  // namespace

// The lambdas capture nothing, which lets them convert to plain function pointers; whatever they
// act on must be global. The tables must be filled before anything calls through them.
void InstallBattleHudHooks()
{
    SBtHudHooks& h = g_BtHudHooks;
    h.pfnSlidePanelGauge = BattlePartyPanel_SlideGauge;
    h.pfnRefreshZBreak = [](int nObj) {
        if (SBtObjWork* p = BtObj(nObj))
            UpdateZBreakButton(p, false);
    };
    h.pfnDisableZBreak = [](int nObj) { g_ZBreakPanel.Disable(nObj); };
    // Sets the gauges straight to the present status, where pfnSlidePanelGauge moves them from an
    // old value to a new one.
    h.pfnRefreshPartyPanel = [](int nObj) {
        if (nObj >= 0 && nObj < BT_PANEL_COUNT)
            g_PartyPanel[nObj].SetUp();
    };
    h.pfnOpenCaption = [](const char* pszText, int nMs) { g_BattleCaptionWindow.Open(pszText, nMs); };
    h.pfnKeepTutorialCp = [](int nObj, int nCp) { return KeepTutorialCp(BtObj(nObj), nCp); };
    h.pfnDamageVoice = [](int nObj, int nKind) { DamageVoice(BtObj(nObj), nKind != 0); };

    h.pfnInitPartyPanels = InitInterface;
    h.pfnSetupInterface = SetupInterface;
    h.pfnSetPanelTurn = BattlePartyPanel_SetTurn;
    h.pfnUpdateInterface = UpdateInterface;
    h.pfnReleaseInterface = ReleaseInterface;
    h.pfnRebindTextures = [] {
        RebindGaugeTextures();
        BattlePartyPanel_SetTextureAll();
    };
    h.pfnClearZBreakReservations = ClearZBreakReservations;
    h.pfnUpdateZBreakButtons = UpdateZBreakButtons;
    h.pfnUpdateZBreakButton = [](int nObj, bool bReset) {
        if (SBtObjWork* p = BtObj(nObj))
            UpdateZBreakButton(p, bReset);
    };
    h.pfnCloseZBreakMenuItem = [](int nObj) { ZBreakOf(nObj, CloseZBreakMenuItem); };
    h.pfnRefreshZBreakButtons = RefreshZBreakButtons;
    h.pfnUseZBreak = UseZBreak;
    h.pfnUpdateZBreakGroup = [] { g_ZBreakPanel.Update(g_dwKeyTrigger); };
    // Any pad direction counts, even one whose button can't be used; UseZBreak makes that check.
    h.pfnIsZBreakPressed = [] {
        return g_ZBreakPanel.m_nDecided != BUTTON_NONE || GetPadDirection(0xFFFFFFFF) != 0;
    };
    h.pfnClearZBreakWindow = [] { g_ZBreakPanel.m_nDecided = BUTTON_NONE; };
    h.pfnIsZBreakEffectPlaying = [] { return g_ZBreakPanel.IsEffectPlaying(); };
    h.pfnResetZBreakPanel = [] { g_ZBreakPanel.Reset(); };
    h.pfnCloseCommandMenu = [] { g_BattleCommandMenu.Close(); };
    h.pfnHideCommandMenu = [] { g_BattleCommandMenu.Hide(); };
    // Once per logic step the windows are polled and the ring takes the
    // trigger word; the command mode reads the ring's choice.
    h.pfnPollInput = [](DWORD dwTrigger) {
        PollAllWindows();
        // A hidden ring gets no keys. The qualified name picks the group's key handling, as the
        // class also has an Update(float) for its clock.
        if (g_BattleCommandMenu.IsShown())
            g_BattleCommandMenu.CButtonGroup::Update(dwTrigger);
    };
    h.pfnGetCommandChoice = [] { return static_cast<int>(g_BattleCommandMenu.m_nDecided); };
    // Narrower than IsShown: a ring with only CMD_MENU_OPEN or CMD_MENU_CLOSING set still takes
    // keys but doesn't count as open.
    h.pfnIsCommandMenuOpen = [] { return (g_BattleCommandMenu.m_wFlags & CMD_MENU_OPEN_FULL) != 0; };
    h.pfnCloseCaption = [] { g_CommandCaptionWindow.Close(); };
    h.pfnOpenBalloon = BattleBalloon_Open;
    h.pfnPlayVoice = [](int nSound) {
        // A negative number means no sound; cast unchecked, -1 would become 65535.
        if (nSound >= 0)
            BattleSePlay(static_cast<WORD>(nSound));
    };
    h.pfnTestTutorialFlag = TestTutorialFlag;
    h.pfnBeginTutorial = BeginTutorial;
    h.pfnUpdateTutorial = UpdateTutorial;
    h.pfnEndTutorial = EndTutorial;
    h.pfnOpenHudStrip = OpenHudStrip;
    h.pfnUpdateHudStrip = UpdateHudStrip;
    SBtLifeHooks& l = g_BtLifeHooks;
    l.pfnSetupTurnBars = SetupTurnBars;
    l.pfnInitBattleUi = InitBattleUi;
    // The retry menu is the game-over screen's.
    l.pfnOpenRetryMenu = [](int nResult, int nVariant, float fMs) {
        GameOver::Open(static_cast<BYTE>(nResult), static_cast<WORD>(nVariant), fMs);
    };
    l.pfnGetRetryChoice = GameOver::GetChoice;
    l.pfnCloseRetryMenu = GameOver::Close;
    l.pfnResetRetryMenu = GameOver::Reset;
    l.pfnOpenExpWindows = OpenExpWindows;
    l.pfnCountExpWindows = CountExpWindows;
    l.pfnFixExpLevels = FixExpLevels;
    l.pfnOpenCraftWindow = [](int nChr, int nCraft) {
        // Crafts and items share one window object, told apart by the last argument. The second is
        // the character for a craft and the count for an item.
        g_BattleGetWindow.Open(static_cast<WORD>(nCraft), static_cast<WORD>(nChr), 1);
    };
    l.pfnOpenKiralWindow = [](const WORD* pw) { g_BattleKiralWindow.Open(pw); };
    l.pfnCountKiralWindow = [] { return g_BattleKiralWindow.IsDone(); };
    l.pfnOpenItemWindow = [](int nItem, int nCount) {
        g_BattleGetWindow.Open(static_cast<WORD>(nItem), static_cast<WORD>(nCount), 0);
    };
    l.pfnCloseResultWindows = CloseBattleResults;
    // The text goes in as an argument, so a percent sign in it isn't read as a format.
    l.pfnOpenMessage = [](const char* pszText) { MessageBoxf("%s", pszText); };
    l.pfnIsMessageOpen = IsMessageBoxOpen;
    l.pfnAskYesNo = [](const char* pszText) { return AskYesNoMessage(false, pszText); };
    l.pfnButtonPressed = IsAnyButtonPressed;

    SBtDrawHooks& d = g_BtDrawHooks;
    d.pfnDrawAtBar = [] { g_ActTurnWindow.Draw(); };
    d.pfnDrawAtBonusBar = [] { g_AtBonusBar.Draw(); };
    // An object's gauge shows under its feet while it slides and holds.
    d.pfnDrawGauge = [](int nObj) {
        if (nObj < 0 || nObj >= BT_GAUGE_COUNT || !g_BtGauge[nObj].byState)
            return;
        const float* p = g_BtChrDisp[nObj].Chr.m_vPos;
        const D3DXVECTOR3 v(p[0], p[1], p[2]);
        g_BtGauge[nObj].DrawAt(&v, kObjectGaugeWidth);
    };
    d.pfnDrawPartyPanels = BattlePartyPanel_DrawAll;
    d.pfnDrawHudStrip = DrawHudStrip;
    d.pfnDrawCommandMenu = [] { g_BattleCommandMenu.Draw(); };
    d.pfnDrawZBreakPanel = [] { g_ZBreakPanel.Draw(); };
    // CZBreakPanel::Draw reads the buttons' present state on each call, so there is nothing to
    // mark.
    d.pfnMarkZBreakRedraw = [] {};
    d.pfnOpenCommandMenu = [](int nActor) { g_BattleCommandMenu.Open(nActor); };
    d.pfnSetCaptionText = [](const char* pszText) { g_CommandCaptionWindow.SetText(pszText, 0); };
    d.pfnOpenAnalysis = OpenAnalysisWindow;
    d.pfnCloseAnalysis = CloseAnalysisWindow;

    g_FieldFrameHooks.pfnDrawGameOver = GameOver::Draw;
    g_FieldFrameHooks.pfnDrawBattleHelpPopup = DrawBattleHelpPopup;
}
