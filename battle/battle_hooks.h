// The battle's only way into the battle interface and the action-script
// engine above it: four hook tables that those libraries fill in their
// install functions. An entry still unset logs its name once and answers
// neutrally: a script slot is idle, there is no head object, the AT bonus
// is of kind 0, nothing is shown.
#pragma once

#include "win_types.h"
#include "core/hook_table.h"

struct SBtObjWork;
struct SBtChrDisp;

// Filled by the action-script engine.
struct SBtScriptHooks {
    VRN_HOOK_TABLE(SBtScriptHooks);
    // Slot 255: every slot of the object's block.
    VRN_HOOK("action scripts", pfnIsScriptIdle, bool(int nObj, int nSlot));
    VRN_HOOK("action scripts", pfnStartObjScript, void(int nObj, int nEntry, int nSlot, WORD wOption));
    VRN_HOOK("action scripts", pfnStopScript, void(int nObj, int nSlot));
    // The mark popped from the slot's mark stack; -1 (255) when none.
    VRN_HOOK("action scripts", pfnPopScriptMark, int(int nObj, int nBlock, int nSlot));
    // True while the battle load timer drives the battle.
    VRN_HOOK("action scripts", pfnIsLoadTimerRunning, bool());
    // Around each pass of the battle loop (excludes the load timer).
    VRN_HOOK("action scripts", pfnLockPass, void());
    VRN_HOOK("action scripts", pfnUnlockPass, void());
    // ---- turn engine ----
    // One frame of a script block's slots (blocks 0-18 objects, 19 magic,
    // 20 control, 21 items).
    VRN_HOOK("action scripts", pfnRunScriptBlock, void(int nBlock));
    // ---- action-script engine ----
    VRN_HOOK("action scripts", pfnPopScriptMarkIs, bool(int nObj, int nBlock, int nSlot, BYTE byValue));
    VRN_HOOK("action scripts", pfnStartMagicScript, void(int nObj, int nEntry, int nSlot));
    VRN_HOOK("action scripts", pfnStartItemScript, void(int nObj, int nEntry, int nSlot));
    VRN_HOOK("action scripts", pfnStartControlScript, void(int nEntry, int nSlot));
    VRN_HOOK("action scripts", pfnIsBlockIdle, bool(int nBlock, int nSlot));
    VRN_HOOK("action scripts", pfnClearScripts, void());
    VRN_HOOK("action scripts", pfnRunScripts, void(bool* pbFirst));
    VRN_HOOK("action scripts", pfnStopLoadTimer, void());
    // Battle release: the load timer stops, script changes to shared
    // tables are undone.
    VRN_HOOK("action scripts", pfnReleaseScripts, void());
};

// Filled by the AT turn-order bar.
struct SBtTurnHooks {
    VRN_HOOK_TABLE(SBtTurnHooks);
    // The kind of the AT bonus at the head of the bar (0 none).
    VRN_HOOK("AT bar", pfnGetBonusHeadKind, int());
    // The object whose icon is at the head; 255 none.
    VRN_HOOK("AT bar", pfnGetHeadObj, int());
    VRN_HOOK("AT bar", pfnAddObj, void(int nObj));      // adds its icon and re-sorts
    VRN_HOOK("AT bar", pfnRemoveObj, void(int nObj));   // its icons leave the bar
    // The bar previews where the object's icon would go for the command.
    VRN_HOOK("AT bar", pfnPreviewInit, void(int nObj, WORD wCommand, WORD wMagic, bool bArts));
    VRN_HOOK("AT bar", pfnUndoPreview, void(int nObj));  // 255: every preview
    // ---- turn engine ----
    VRN_HOOK("AT bar", pfnFixTurn, void());             // the previews become the order
    // Every AT lowered by the head's; answers that amount.
    VRN_HOOK("AT bar", pfnAdvanceToHead, DWORD());
    // Settles the bar and re-sorts it without re-reading AT values.
    VRN_HOOK("AT bar", pfnSettleOrder, void());
    VRN_HOOK("AT bar", pfnAdvanceBonus, void());        // the bonus column moves one place up
    VRN_HOOK("AT bar", pfnIsMoving, bool());            // icons still sliding
    VRN_HOOK("AT bar", pfnShiftOrder, void());
    VRN_HOOK("AT bar", pfnSetPreIcon, void(int nIndex));
    VRN_HOOK("AT bar", pfnClearInserted, void(int nObj));
    // ---- enemy AI ----
    // The bar slot of the object's icon (0 the head); -1 when it has none.
    VRN_HOOK("AT bar", pfnGetObjSlot, int(int nObj));
    // A Z-Break turn of the object is inserted at the head.
    VRN_HOOK("AT bar", pfnInsertZBreak, void(int nObj, bool bNewTurn));
    // The object's icons are marked (0x100) and its first icon trades slot
    // and order with the other object's icon.
    VRN_HOOK("AT bar", pfnSwapObjIcons, void(int nObj, int nOther));
};

// Filled by the AT turn-order bar too: the pop-up pools, the messages and
// the gauges.
struct SBtPopupHooks {
    VRN_HOOK_TABLE(SBtPopupHooks);
    VRN_HOOK("battle popups and gauges", pfnAddDamagePopup, void(SBtChrDisp* pDisp, WORD wValue, BYTE byType));
    VRN_HOOK("battle popups and gauges", pfnAddBonusPopup, void(int nValue, int nArg, BYTE byType));
    VRN_HOOK("battle popups and gauges", pfnClearPopups, void());
    VRN_HOOK("battle popups and gauges", pfnUpdatePopups, void(float fMs));
    VRN_HOOK("battle popups and gauges", pfnDrawPopups, void());
    // A condition message ("GUARD", "RESIST", ...) over the object.
    VRN_HOOK("battle popups and gauges", pfnOpenConditionMsg, void(SBtObjWork* pObj, const char* pszText, DWORD dwColor));
    // System message 0 "MISS", 2 "DEAD", 3 "LEVEL UP".
    VRN_HOOK("battle popups and gauges", pfnPrintSystemMsg, void(SBtChrDisp* pDisp, int nType));
    VRN_HOOK("battle popups and gauges", pfnIsMsgActive, bool());
    // The object's HP gauge slides from the old value to the new one.
    VRN_HOOK("battle popups and gauges", pfnSlideHpGauge, void(int nObj, int nOld, int nNew, int nMax));
    VRN_HOOK("battle popups and gauges", pfnResetGauges, void());
    VRN_HOOK("battle popups and gauges", pfnUpdateGauges, void(float fMs));  // the 16 object gauges
    // The object's gauge holds (HP, maximum HP), hidden, on battle texture 0.
    VRN_HOOK("battle popups and gauges", pfnInitObjectGauge, void(int nObj, int nHp, int nMax));
};

// Gauges of the party panel.
enum EBtPanelGauge { BT_GAUGE_HP, BT_GAUGE_EP, BT_GAUGE_CP };

// Filled by the battle HUD.
struct SBtHudHooks {
    VRN_HOOK_TABLE(SBtHudHooks);
    // A party panel gauge of objects 0-7 slides to its new value.
    VRN_HOOK("battle HUD", pfnSlidePanelGauge, void(int nObj, int nGauge, int nOld, int nNew, int nMax));
    // CP gauge and Z-Break button of a party-side object.
    VRN_HOOK("battle HUD", pfnRefreshZBreak, void(int nObj));
    VRN_HOOK("battle HUD", pfnDisableZBreak, void(int nObj));
    VRN_HOOK("battle HUD", pfnRefreshPartyPanel, void(int nObj));
    // The caption window with a text for a time.
    VRN_HOOK("battle HUD", pfnOpenCaption, void(const char* pszText, int nMs));
    // The tutorial may change the CP a hit gives; unset: unchanged.
    VRN_HOOK("battle HUD", pfnKeepTutorialCp, int(int nObj, int nCp));
    VRN_HOOK("battle HUD", pfnDamageVoice, void(int nObj, int nKind));
    // ---- turn engine ----
    // A Z-Break button is pressed (clicked, or its number key held).
    VRN_HOOK("battle HUD", pfnIsZBreakPressed, bool());
    // The Z-Break button group takes this logic step's trigger word.
    VRN_HOOK("battle HUD", pfnUpdateZBreakGroup, void());
    // The group's pressed button is dropped (a chain craft starts).
    VRN_HOOK("battle HUD", pfnClearZBreakWindow, void());
    // Windows polled and the command menu given the trigger word.
    VRN_HOOK("battle HUD", pfnPollInput, void(DWORD dwTrigger));
    // The command caption closes.
    VRN_HOOK("battle HUD", pfnCloseCaption, void());
    VRN_HOOK("battle HUD", pfnPlayVoice, void(int nSound));
    // ---- battle HUD ----
    // Party panels, Z-Break buttons and the remote-ability strip.
    VRN_HOOK("battle HUD", pfnInitPartyPanels, void());      // battle start: also balloons and voices
    VRN_HOOK("battle HUD", pfnSetupInterface, void());       // panels, Z-Break buttons, command ring, strip
    VRN_HOOK("battle HUD", pfnSetPanelTurn, void(int nObj));
    VRN_HOOK("battle HUD", pfnUpdateInterface, void(float fMs));
    VRN_HOOK("battle HUD", pfnReleaseInterface, void());     // ring, balloons and result windows hidden, Z-Break reset
    // After a device reset the object gauges and the party panels take the
    // new battle texture 0.
    VRN_HOOK("battle HUD", pfnRebindTextures, void());
    VRN_HOOK("battle HUD", pfnClearZBreakReservations, void());
    // Members without a registered Z-Break get a greyed button, the others
    // a refreshed one.
    VRN_HOOK("battle HUD", pfnUpdateZBreakButtons, void());
    VRN_HOOK("battle HUD", pfnUpdateZBreakButton, void(int nObj, bool bReset));
    VRN_HOOK("battle HUD", pfnCloseZBreakMenuItem, void(int nObj));
    VRN_HOOK("battle HUD", pfnRefreshZBreakButtons, void());
    VRN_HOOK("battle HUD", pfnUseZBreak, void());
    VRN_HOOK("battle HUD", pfnIsZBreakEffectPlaying, bool());
    VRN_HOOK("battle HUD", pfnResetZBreakPanel, void());
    // The command ring: the chosen command (-1 none) and its state.
    VRN_HOOK("battle HUD", pfnCloseCommandMenu, void());
    VRN_HOOK("battle HUD", pfnHideCommandMenu, void());
    VRN_HOOK("battle HUD", pfnGetCommandChoice, int());     // the ring's selection, negative none yet
    VRN_HOOK("battle HUD", pfnIsCommandMenuOpen, bool());   // fully open
    VRN_HOOK("battle HUD", pfnOpenBalloon, void(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs));
    // Tutorial help.
    VRN_HOOK("battle HUD", pfnTestTutorialFlag, bool(WORD wBit));
    VRN_HOOK("battle HUD", pfnBeginTutorial, void(WORD wBit));
    VRN_HOOK("battle HUD", pfnUpdateTutorial, int());        // 1 once the help ended
    // ---- HUD operations of CBattle: tutorial end and the remote-ability strip ----
    VRN_HOOK("battle HUD", pfnEndTutorial, void());
    VRN_HOOK("battle HUD", pfnOpenHudStrip, void());
    VRN_HOOK("battle HUD", pfnUpdateHudStrip, void(float fMs));
};

// Filled by the camp menus (a later part): unset they change nothing.
struct SBtMenuHooks {
    VRN_HOOK_TABLE(SBtMenuHooks);
    // Level of the craft in the character's learn record; 999 not listed.
    VRN_HOOK("menus", pfnGetCraftLearnLevel, int(int nChr, int nCraft));
    // The remote ability's HP (kind 11), EP (12) or CP (13) bonus.
    VRN_HOOK("menus", pfnApplyRemoteRecovery, void(int nKind, int* pnValue, int nMax));
    // The experience bonus (kind 9): the value grows by the ability's share,
    // at least 1, capped.
    VRN_HOOK("menus", pfnApplyRemoteStatBonus, void(int* pnValue, int nCap));
    // The Kiral bonus (kind 10): each non-zero counter of the seven grows
    // the same way.
    VRN_HOOK("menus", pfnApplyRemoteKiralBonus, void(WORD* pwCounters, int nCap));
    // The drop-rate bonus (kind 14), capped at 100.
    VRN_HOOK("menus", pfnApplyRemoteRateBonus, void(int* pnRate));
    // The camp's windows and its self-closing message window go.
    VRN_HOOK("menus", pfnHideCampWindows, void());
    VRN_HOOK("menus", pfnHideCampTimedWindow, void());
};

// Filled by the battle interface: what the battle's draw hook draws of it,
// and the windows the battle's menus open.
struct SBtDrawHooks {
    VRN_HOOK_TABLE(SBtDrawHooks);
    VRN_HOOK("battle HUD", pfnDrawAtBonusBar, void());
    VRN_HOOK("battle HUD", pfnDrawAtBar, void());
    VRN_HOOK("battle HUD", pfnDrawPartyPanels, void());
    VRN_HOOK("battle HUD", pfnDrawGauge, void(int nObj));     // the HP gauge over a shown object
    VRN_HOOK("battle HUD", pfnDrawHudStrip, void());
    VRN_HOOK("battle HUD", pfnDrawCommandMenu, void());
    VRN_HOOK("battle HUD", pfnDrawZBreakPanel, void());
    VRN_HOOK("battle HUD", pfnMarkZBreakRedraw, void());
    VRN_HOOK("battle HUD", pfnOpenCommandMenu, void(int nActor));
    VRN_HOOK("battle HUD", pfnSetCaptionText, void(const char* pszText));
    VRN_HOOK("battle HUD", pfnCloseAnalysis, void());
    // Opens the analysis window (taken out of the window list first when
    // it is still in it).
    VRN_HOOK("battle HUD", pfnOpenAnalysis, void(int x, int y, int nActor, int nObj, DWORD dwOptions, int nDetail));
};

// ---- data loading and life cycle ----
// Filled by the battle interface and the action-script engine: what the
// start, the results and the finish show and start. Unset entries do
// nothing; the questions answer "ended" so that a battle never waits on a
// window that does not exist.
struct SBtLifeHooks {
    VRN_HOOK_TABLE(SBtLifeHooks);
    // Start: the AT bar (enabled for normal sets), the AT bonus bar and the
    // battle-type flags of the set.
    VRN_HOOK("battle HUD", pfnSetupTurnBars, void(DWORD dwSet, bool bAtBar));
    // The AT bars built and filled and the battle interface set up.
    VRN_HOOK("battle HUD", pfnInitBattleUi, void());
    // The retry menu: open, the choice (-1 while open; 0 retry, 1 title,
    // 2 give up, 3 retry on easy), close and reset.
    VRN_HOOK("battle HUD", pfnOpenRetryMenu, void(int nResult, int nVariant, float fValue));
    VRN_HOOK("battle HUD", pfnGetRetryChoice, int());
    VRN_HOOK("battle HUD", pfnCloseRetryMenu, void());
    VRN_HOOK("battle HUD", pfnResetRetryMenu, void());
    // Result windows. Experience: per party object 0-3 its level and gain;
    // level -1 an empty window, -2 none.
    VRN_HOOK("battle HUD", pfnOpenExpWindows, void(const int* pnLevel, const int* pnExp));
    VRN_HOOK("battle HUD", pfnCountExpWindows, bool());       // true when the count has ended
    VRN_HOOK("battle HUD", pfnFixExpLevels, void(const int* pnLevel));
    VRN_HOOK("battle HUD", pfnOpenCraftWindow, void(int nChr, int nCraft));
    VRN_HOOK("battle HUD", pfnOpenKiralWindow, void(const WORD* pwKiral));
    VRN_HOOK("battle HUD", pfnCountKiralWindow, bool());      // true when the count has ended
    VRN_HOOK("battle HUD", pfnOpenItemWindow, void(int nItem, int nCount));
    VRN_HOOK("battle HUD", pfnCloseResultWindows, void());
    // A message box; true while it waits for a button.
    VRN_HOOK("battle HUD", pfnOpenMessage, void(const char* pszText));
    VRN_HOOK("battle HUD", pfnIsMessageOpen, bool());
    // The yes/no question of the Z-Break registration; true for yes.
    VRN_HOOK("battle HUD", pfnAskYesNo, bool(const char* pszText));
    // A button was pressed this frame.
    VRN_HOOK("battle HUD", pfnButtonPressed, bool());
};
extern SBtLifeHooks g_BtLifeHooks;

extern SBtScriptHooks g_BtScriptHooks;
extern SBtDrawHooks g_BtDrawHooks;
extern SBtTurnHooks g_BtTurnHooks;
extern SBtPopupHooks g_BtPopupHooks;
extern SBtHudHooks g_BtHudHooks;
extern SBtMenuHooks g_BtMenuHooks;

// Fills the hooks the battle answers for the libraries below it (the help
// window's current-actor help, the equipment copies of a running battle,
// where balloons over battle objects stand).
void InstallBattleHooks();

// Neutral answers of the unset entries, each logged once by name.
bool BtIsScriptIdle(int nObj, int nSlot);
int BtGetBonusHeadKind();
int BtGetHeadObj();
int BtGetCraftLearnLevel(int nChr, int nCraft);

// Calls through the tables above, each logged once while unset.
void BtShowMessage(SBtObjWork* pObj, const char* pszText, DWORD dwColor);
void BtShowSystemMsg(SBtObjWork* pObj, int nType);
void BtSlideHpGauge(int nObj, int nOld, int nNew, int nMax);
void BtSlidePanelGauge(int nObj, int nGauge, int nOld, int nNew, int nMax);
void BtRefreshZBreak(int nObj);
void BtDisableZBreak(int nObj);
void BtRefreshPartyPanel(int nObj);
void BtOpenCaption(const char* pszText, int nMs);
int BtKeepTutorialCp(int nObj, int nCp);
void BtAddToAtBar(int nObj);
void BtRemoveFromAtBar(int nObj);
