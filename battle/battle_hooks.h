// The battle's only way into the battle interface and the action-script
// engine above it: four hook tables that those libraries fill in their
// install functions. An entry still unset logs its name once and answers
// neutrally: a script slot is idle, there is no head object, the AT bonus
// is of kind 0, nothing is shown.
#pragma once

#include "win_types.h"

struct SBtObjWork;
struct SBtChrDisp;

// Filled by the action-script engine.
struct SBtScriptHooks {
    // Slot 255: every slot of the object's block.
    bool (*pfnIsScriptIdle)(int nObj, int nSlot) = nullptr;
    void (*pfnStartObjScript)(int nObj, int nEntry, int nSlot, WORD wOption) = nullptr;
    void (*pfnStopScript)(int nObj, int nSlot) = nullptr;
    // The mark popped from the slot's mark stack; -1 (255) when none.
    int (*pfnPopScriptMark)(int nObj, int nBlock, int nSlot) = nullptr;
    // True while the battle load timer drives the battle.
    bool (*pfnIsLoadTimerRunning)() = nullptr;
    // Around each pass of the battle loop (excludes the load timer).
    void (*pfnLockPass)() = nullptr;
    void (*pfnUnlockPass)() = nullptr;
    // ---- turn engine ----
    // One frame of a script block's slots (blocks 0-18 objects, 19 magic,
    // 20 control, 21 items).
    void (*pfnRunScriptBlock)(int nBlock) = nullptr;
    // ---- action-script engine ----
    bool (*pfnPopScriptMarkIs)(int nObj, int nBlock, int nSlot, BYTE byValue) = nullptr;
    void (*pfnStartMagicScript)(int nObj, int nEntry, int nSlot) = nullptr;
    void (*pfnStartItemScript)(int nObj, int nEntry, int nSlot) = nullptr;
    void (*pfnStartControlScript)(int nEntry, int nSlot) = nullptr;
    bool (*pfnIsBlockIdle)(int nBlock, int nSlot) = nullptr;
    void (*pfnClearScripts)() = nullptr;
    void (*pfnRunScripts)(bool* pbFirst) = nullptr;
    void (*pfnStopLoadTimer)() = nullptr;
    // Battle release: the load timer stops, script changes to shared
    // tables are undone.
    void (*pfnReleaseScripts)() = nullptr;
};

// Filled by the AT turn-order bar.
struct SBtTurnHooks {
    // The kind of the AT bonus at the head of the bar (0 none).
    int (*pfnGetBonusHeadKind)() = nullptr;
    // The object whose icon is at the head; 255 none.
    int (*pfnGetHeadObj)() = nullptr;
    void (*pfnAddObj)(int nObj) = nullptr;      // adds its icon and re-sorts
    void (*pfnRemoveObj)(int nObj) = nullptr;   // its icons leave the bar
    // The bar previews where the object's icon would go for the command.
    void (*pfnPreviewInit)(int nObj, WORD wCommand, WORD wMagic, bool bArts) = nullptr;
    void (*pfnUndoPreview)(int nObj) = nullptr;  // 255: every preview
    // ---- turn engine ----
    void (*pfnFixTurn)() = nullptr;             // the previews become the order
    // Every AT lowered by the head's; answers that amount.
    DWORD (*pfnAdvanceToHead)() = nullptr;
    // Settles the bar and re-sorts it without re-reading AT values.
    void (*pfnSettleOrder)() = nullptr;
    void (*pfnAdvanceBonus)() = nullptr;        // the bonus column moves one place up
    bool (*pfnIsMoving)() = nullptr;            // icons still sliding
    void (*pfnShiftOrder)() = nullptr;
    void (*pfnSetPreIcon)(int nIndex) = nullptr;
    void (*pfnClearInserted)(int nObj) = nullptr;
    // ---- enemy AI ----
    // The bar slot of the object's icon (0 the head); -1 when it has none.
    int (*pfnGetObjSlot)(int nObj) = nullptr;
    // A Z-Break turn of the object is inserted at the head.
    void (*pfnInsertZBreak)(int nObj, bool bNewTurn) = nullptr;
    // The object's icons are marked (0x100) and its first icon trades slot
    // and order with the other object's icon.
    void (*pfnSwapObjIcons)(int nObj, int nOther) = nullptr;
};

// Filled by the AT turn-order bar too: the pop-up pools, the messages and
// the gauges.
struct SBtPopupHooks {
    void (*pfnAddDamagePopup)(SBtChrDisp* pDisp, WORD wValue, BYTE byType) = nullptr;
    void (*pfnAddBonusPopup)(int nValue, int nArg, BYTE byType) = nullptr;
    void (*pfnClearPopups)() = nullptr;
    void (*pfnUpdatePopups)(float fMs) = nullptr;
    void (*pfnDrawPopups)() = nullptr;
    // A condition message ("GUARD", "RESIST", ...) over the object.
    void (*pfnOpenConditionMsg)(SBtObjWork* pObj, const char* pszText, DWORD dwColor) = nullptr;
    // System message 0 "MISS", 2 "DEAD", 3 "LEVEL UP".
    void (*pfnPrintSystemMsg)(SBtChrDisp* pDisp, int nType) = nullptr;
    bool (*pfnIsMsgActive)() = nullptr;
    // The object's HP gauge slides from the old value to the new one.
    void (*pfnSlideHpGauge)(int nObj, int nOld, int nNew, int nMax) = nullptr;
    void (*pfnResetGauges)() = nullptr;
    void (*pfnUpdateGauges)(float fMs) = nullptr;  // the 16 object gauges
    // The object's gauge holds (HP, maximum HP), hidden, on battle texture 0.
    void (*pfnInitObjectGauge)(int nObj, int nHp, int nMax) = nullptr;
};

// Gauges of the party panel.
enum EBtPanelGauge { BT_GAUGE_HP, BT_GAUGE_EP, BT_GAUGE_CP };

// Filled by the battle HUD.
struct SBtHudHooks {
    // A party panel gauge of objects 0-7 slides to its new value.
    void (*pfnSlidePanelGauge)(int nObj, int nGauge, int nOld, int nNew, int nMax) = nullptr;
    // CP gauge and Z-Break button of a party-side object.
    void (*pfnRefreshZBreak)(int nObj) = nullptr;
    void (*pfnDisableZBreak)(int nObj) = nullptr;
    void (*pfnRefreshPartyPanel)(int nObj) = nullptr;
    // The caption window with a text for a time.
    void (*pfnOpenCaption)(const char* pszText, int nMs) = nullptr;
    // The tutorial may change the CP a hit gives; unset: unchanged.
    int (*pfnKeepTutorialCp)(int nObj, int nCp) = nullptr;
    void (*pfnDamageVoice)(int nObj, int nKind) = nullptr;
    // ---- turn engine ----
    // A Z-Break button is pressed (clicked, or its number key held).
    bool (*pfnIsZBreakPressed)() = nullptr;
    // The Z-Break button group takes this logic step's trigger word.
    void (*pfnUpdateZBreakGroup)() = nullptr;
    // The group's pressed button is dropped (a chain craft starts).
    void (*pfnClearZBreakWindow)() = nullptr;
    // Windows polled and the command menu given the trigger word.
    void (*pfnPollInput)(DWORD dwTrigger) = nullptr;
    // The command caption closes.
    void (*pfnCloseCaption)() = nullptr;
    void (*pfnPlayVoice)(int nSound) = nullptr;
    // ---- battle HUD ----
    // Party panels, Z-Break buttons and the remote-ability strip.
    void (*pfnInitPartyPanels)() = nullptr;      // battle start: also balloons and voices
    void (*pfnSetupInterface)() = nullptr;       // panels, Z-Break buttons, command ring, strip
    void (*pfnSetPanelTurn)(int nObj) = nullptr;
    void (*pfnUpdateInterface)(float fMs) = nullptr;
    void (*pfnReleaseInterface)() = nullptr;     // ring, balloons and result windows hidden, Z-Break reset
    // After a device reset the object gauges and the party panels take the
    // new battle texture 0.
    void (*pfnRebindTextures)() = nullptr;
    void (*pfnClearZBreakReservations)() = nullptr;
    // Members without a registered Z-Break get a greyed button, the others
    // a refreshed one.
    void (*pfnUpdateZBreakButtons)() = nullptr;
    void (*pfnUpdateZBreakButton)(int nObj, bool bReset) = nullptr;
    void (*pfnCloseZBreakMenuItem)(int nObj) = nullptr;
    void (*pfnRefreshZBreakButtons)() = nullptr;
    void (*pfnUseZBreak)() = nullptr;
    bool (*pfnIsZBreakEffectPlaying)() = nullptr;
    void (*pfnResetZBreakPanel)() = nullptr;
    // The command ring: the chosen command (-1 none) and its state.
    void (*pfnCloseCommandMenu)() = nullptr;
    void (*pfnHideCommandMenu)() = nullptr;
    int (*pfnGetCommandChoice)() = nullptr;     // the ring's selection, negative none yet
    bool (*pfnIsCommandMenuOpen)() = nullptr;   // fully open
    void (*pfnOpenBalloon)(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs) = nullptr;
    // Tutorial help.
    bool (*pfnTestTutorialFlag)(WORD wBit) = nullptr;
    void (*pfnBeginTutorial)(WORD wBit) = nullptr;
    int (*pfnUpdateTutorial)() = nullptr;        // 1 once the help ended
    // ---- HUD operations of CBattle: tutorial end and the remote-ability strip ----
    void (*pfnEndTutorial)() = nullptr;
    void (*pfnOpenHudStrip)() = nullptr;
    void (*pfnUpdateHudStrip)(float fMs) = nullptr;
};

// Filled by the camp menus (a later part): unset they change nothing.
struct SBtMenuHooks {
    // Level of the craft in the character's learn record; 999 not listed.
    int (*pfnGetCraftLearnLevel)(int nChr, int nCraft) = nullptr;
    // The remote ability's HP (kind 11), EP (12) or CP (13) bonus.
    void (*pfnApplyRemoteRecovery)(int nKind, int* pnValue, int nMax) = nullptr;
    // The experience bonus (kind 9): the value grows by the ability's share,
    // at least 1, capped.
    void (*pfnApplyRemoteStatBonus)(int* pnValue, int nCap) = nullptr;
    // The Kiral bonus (kind 10): each non-zero counter of the seven grows
    // the same way.
    void (*pfnApplyRemoteKiralBonus)(WORD* pwCounters, int nCap) = nullptr;
    // The drop-rate bonus (kind 14), capped at 100.
    void (*pfnApplyRemoteRateBonus)(int* pnRate) = nullptr;
    // The camp's windows and its self-closing message window go.
    void (*pfnHideCampWindows)() = nullptr;
    void (*pfnHideCampTimedWindow)() = nullptr;
};

// Filled by the battle interface: what the battle's draw hook draws of it,
// and the windows the battle's menus open.
struct SBtDrawHooks {
    void (*pfnDrawAtBonusBar)() = nullptr;
    void (*pfnDrawAtBar)() = nullptr;
    void (*pfnDrawPartyPanels)() = nullptr;
    void (*pfnDrawGauge)(int nObj) = nullptr;     // the HP gauge over a shown object
    void (*pfnDrawHudStrip)() = nullptr;
    void (*pfnDrawCommandMenu)() = nullptr;
    void (*pfnDrawZBreakPanel)() = nullptr;
    void (*pfnMarkZBreakRedraw)() = nullptr;
    void (*pfnOpenCommandMenu)(int nActor) = nullptr;
    void (*pfnSetCaptionText)(const char* pszText) = nullptr;
    void (*pfnCloseAnalysis)() = nullptr;
    // Opens the analysis window (taken out of the window list first when
    // it is still in it).
    void (*pfnOpenAnalysis)(int x, int y, int nActor, int nObj, DWORD dwOptions, int nDetail) = nullptr;
};

// ---- data loading and life cycle ----
// Filled by the battle interface and the action-script engine: what the
// start, the results and the finish show and start. Unset entries do
// nothing; the questions answer "ended" so that a battle never waits on a
// window that does not exist.
struct SBtLifeHooks {
    // Start: the AT bar (enabled for normal sets), the AT bonus bar and the
    // battle-type flags of the set.
    void (*pfnSetupTurnBars)(DWORD dwSet, bool bAtBar) = nullptr;
    // The AT bars built and filled and the battle interface set up.
    void (*pfnInitBattleUi)() = nullptr;
    // The retry menu: open, the choice (-1 while open; 0 retry, 1 title,
    // 2 give up, 3 retry on easy), close and reset.
    void (*pfnOpenRetryMenu)(int nResult, int nVariant, float fValue) = nullptr;
    int (*pfnGetRetryChoice)() = nullptr;
    void (*pfnCloseRetryMenu)() = nullptr;
    void (*pfnResetRetryMenu)() = nullptr;
    // Result windows. Experience: per party object 0-3 its level and gain;
    // level -1 an empty window, -2 none.
    void (*pfnOpenExpWindows)(const int* pnLevel, const int* pnExp) = nullptr;
    bool (*pfnCountExpWindows)() = nullptr;       // true when the count has ended
    void (*pfnFixExpLevels)(const int* pnLevel) = nullptr;
    void (*pfnOpenCraftWindow)(int nChr, int nCraft) = nullptr;
    void (*pfnOpenKiralWindow)(const WORD* pwKiral) = nullptr;
    bool (*pfnCountKiralWindow)() = nullptr;      // true when the count has ended
    void (*pfnOpenItemWindow)(int nItem, int nCount) = nullptr;
    void (*pfnCloseResultWindows)() = nullptr;
    // A message box; true while it waits for a button.
    void (*pfnOpenMessage)(const char* pszText) = nullptr;
    bool (*pfnIsMessageOpen)() = nullptr;
    // The yes/no question of the Z-Break registration; true for yes.
    bool (*pfnAskYesNo)(const char* pszText) = nullptr;
    // A button was pressed this frame.
    bool (*pfnButtonPressed)() = nullptr;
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
