#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_analysis.h"
#include "battle_script/bt_balloon.h"
#include "battle_script/bt_caption.h"
#include "battle_script/bt_command_menu.h"
#include "battle_script/bt_panel.h"
#include "battle_script/bt_pending.h"
#include "battle_script/bt_result.h"
#include "battle_script/bt_tutorial.h"
#include "battle_script/bt_voice.h"
#include "battle_script/game_over.h"
#include "core/input.h"
#include "field/field_frame.h"

namespace {

// Battle start: no panels, balloons free, voices quiet.
void InitInterface()
{
    BattlePartyPanel_InitAll();
    BattleBalloon_ResetAll();
    ResetDamageVoices();
}

// The battle interface is built.
void SetupInterface()
{
    BattlePartyPanel_Setup();
    g_ZBreakPanel.Setup();
    UpdateZBreakButtons();
    RefreshZBreakButtons();
    g_BattleCommandMenu.Init();
    OpenHudStrip();
}

void UpdateInterface(float fMs)
{
    BattlePartyPanel_UpdateAll(fMs);
    g_ZBreakPanel.Tick(fMs);
    g_BattleCommandMenu.Update(fMs);
    UpdateHudStrip(fMs);
    UpdateBattleHelpPopup(fMs);
}

void ReleaseInterface()
{
    g_BattleCommandMenu.Hide();
    g_ZBreakPanel.Reset();
    BattleBalloon_CloseAll();
}

void ZBreakOf(int nObj, void (*pfn)(SBtObjWork*))
{
    if (SBtObjWork* p = BtObj(nObj))
        pfn(p);
}

void OpenExpWindow(int nRow, DWORD dwGained, DWORD dwExp, int nLevel)
{
    if (nRow < 0 || nRow >= 4)
        return;
    CBattleExpWindow& w = g_BattleExpWindow[nRow];
    w.Open(nRow, 4, GetBattleFaceSlot(nRow));
    w.m_dGained = w.m_dToCount = dwGained;
    w.m_dwTotalBefore = w.m_dwShown = dwExp;
    w.m_byLevel = static_cast<BYTE>(nLevel);
}

bool CountUpExp()
{
    bool bCounting = false;
    for (CBattleExpWindow& w : g_BattleExpWindow) {
        if (!w.m_wState)
            continue;
        w.CountUp();
        bCounting |= w.m_dToCount > 0.0;
    }
    return bCounting;
}

void CloseResults()
{
    for (CBattleExpWindow& w : g_BattleExpWindow)
        w.Close();
    g_BattleGetWindow.Close();
    g_BattleKiralWindow.Close();
}

}  // namespace

void InstallBattleHudHooks()
{
    SBtHudHooks& h = g_BtHudHooks;
    h.pfnSlidePanelGauge = BattlePartyPanel_SlideGauge;
    h.pfnRefreshZBreak = [](int nObj) {
        if (SBtObjWork* p = BtObj(nObj))
            UpdateZBreakButton(p, false);
    };
    h.pfnDisableZBreak = [](int nObj) { g_ZBreakPanel.Disable(nObj); };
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
    h.pfnClearZBreakReservations = ClearZBreakReservations;
    h.pfnUpdateZBreakButton = [](int nObj, bool bReset) {
        if (SBtObjWork* p = BtObj(nObj))
            UpdateZBreakButton(p, bReset);
    };
    h.pfnCloseZBreakMenuItem = [](int nObj) { ZBreakOf(nObj, CloseZBreakMenuItem); };
    h.pfnRefreshZBreakButtons = RefreshZBreakButtons;
    // The group takes this frame's clicks and keys, then a pressed button acts.
    h.pfnUseZBreak = [] {
        g_ZBreakPanel.Update(g_dwKeyTrigger);
        UseZBreak();
    };
    h.pfnIsZBreakEffectPlaying = [] { return g_ZBreakPanel.IsEffectPlaying(); };
    h.pfnResetZBreakPanel = [] { g_ZBreakPanel.Reset(); };
    h.pfnCloseCommandMenu = [] { g_BattleCommandMenu.Close(); };
    h.pfnHideCommandMenu = [] { g_BattleCommandMenu.Hide(); };
    h.pfnGetCommandChoice = [] {
        g_BattleCommandMenu.Update(g_dwKeyTrigger);
        return static_cast<int>(g_BattleCommandMenu.m_nDecided);
    };
    h.pfnIsCommandMenuOpen = [] { return (g_BattleCommandMenu.m_wFlags & CMD_MENU_OPEN_FULL) != 0; };
    h.pfnCloseCommandCaption = [] { g_CommandCaptionWindow.Close(); };
    h.pfnOpenBalloon = BattleBalloon_Open;
    h.pfnSetupByType = BattleSetupByType;
    h.pfnTestTutorialFlag = TestTutorialFlag;
    h.pfnBeginTutorial = BeginTutorial;
    h.pfnUpdateTutorial = UpdateTutorial;
    h.pfnOpenExpWindow = OpenExpWindow;
    h.pfnShowExpAtOnce = [] {
        for (CBattleExpWindow& w : g_BattleExpWindow)
            w.ShowAtOnce();
    };
    h.pfnCountUpExp = CountUpExp;
    h.pfnDimExpWindows = [] {
        for (CBattleExpWindow& w : g_BattleExpWindow)
            w.m_wState |= WINDOW_DIMMED;
    };
    h.pfnOpenGetWindow = [](WORD wNumber, WORD wSecond, DWORD dwKind) {
        g_BattleGetWindow.Open(wNumber, wSecond, dwKind);
    };
    h.pfnOpenKiralWindow = [](const WORD* pw) { g_BattleKiralWindow.Open(pw); };
    h.pfnIsKiralDone = [] { return g_BattleKiralWindow.IsDone(); };
    h.pfnFinishKiral = [] { g_BattleKiralWindow.Finish(); };
    h.pfnCloseResults = CloseResults;
    h.pfnOpenGameOver = GameOver::Open;
    h.pfnUpdateGameOver = GameOver::Update;
    h.pfnGetGameOverChoice = GameOver::GetChoice;
    h.pfnResetGameOver = GameOver::Reset;

    SBtDrawHooks& d = g_BtDrawHooks;
    d.pfnDrawPartyPanels = BattlePartyPanel_DrawAll;
    d.pfnDrawHudStrip = DrawHudStrip;
    d.pfnDrawCommandMenu = [] { g_BattleCommandMenu.Draw(); };
    d.pfnDrawZBreakPanel = [] { g_ZBreakPanel.Draw(); };
    d.pfnMarkZBreakRedraw = [] {};
    d.pfnOpenCommandMenu = [](int nActor) { g_BattleCommandMenu.Open(nActor); };
    d.pfnSetCaptionText = [](const char* pszText) { g_CommandCaptionWindow.SetText(pszText, 0); };
    d.pfnOpenAnalysis = OpenAnalysisWindow;
    d.pfnCloseAnalysis = CloseAnalysisWindow;

    g_FieldFrameHooks.pfnDrawGameOver = GameOver::Draw;
    g_FieldFrameHooks.pfnDrawBattleHelpPopup = DrawBattleHelpPopup;
}
