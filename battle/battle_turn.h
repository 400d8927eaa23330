// What the turn engine's files share: calls through the interface's hook
// tables with their neutral answers, and small record tests.
#pragma once

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "script/game_state.h"

// Runs a hook entry when set, else logs its name once.
#define BT_TURN_CALL(table, entry, ...)                 \
    do {                                                \
        if ((table).entry)                              \
            (table).entry(__VA_ARGS__);                 \
        else                                            \
            LogUnsetHook(#table "." #entry);            \
    } while (0)

// The entry's answer when set, else the neutral one (logged once).
template <class R, class F, class... A>
R BtTurnAsk(F pfn, const char* pszName, R neutral, A... args)
{
    if (!pfn) {
        LogUnsetHook(pszName);
        return neutral;
    }
    return static_cast<R>(pfn(args...));
}
#define BT_TURN_ASK(table, entry, neutral, ...) BtTurnAsk((table).entry, #table "." #entry, neutral, ##__VA_ARGS__)

// Modes of the running phase.
enum EBtMode : DWORD {
    BTM_AT_BONUS = 8, BTM_ACTION = 9, BTM_COMMAND = 11, BTM_CURSOR_SETUP = 12, BTM_TARGET = 13,
    BTM_SUBMENU = 14, BTM_MOVE = 15, BTM_NEW_TURN = 16, BTM_NEXT_ACTOR = 17, BTM_LAST_CRAFT = 19,
    BTM_DEATH = 21, BTM_CONDITION_DAMAGE = 23, BTM_SETTLE = 24, BTM_CONDITION_TURNS = 25, BTM_PASS = 26,
    BTM_JUDGE = 27, BTM_TURN_START = 28, BTM_CHAIN_PARTNER = 29, BTM_CHAIN_EXEC = 30, BTM_ENDED = 32,
    BTM_TUTORIAL = 47, BTM_DAMAGE_ANIME = 48
};

// Battle flags the turn engine reads and writes beyond the shared ones.
constexpr DWORD BTL_NO_RUN = 0x00000004;
constexpr DWORD BTL_GONE_IS_8 = 0x00000002;
constexpr DWORD BTL_FROZEN = 0x00000010;
constexpr DWORD BTL_NO_UI = 0x00000200;
constexpr DWORD BTL_PARTY_ZBREAK = 0x00000400;
constexpr DWORD BTL_OWN_CELL_BLOCKED = 0x00200000;
constexpr DWORD BTL_EASY_RETRY = 0x00400000;

// Game flags A: the camera is the program's (the player may not turn it).
constexpr DWORD GFA_CAMERA_LOCKED = 0x20;

constexpr int BT_CHAIN_CRAFT_FIRST = 140;
constexpr int BT_DEATH_PACE_MS = 600;

inline bool IsDownObj(const SBtObjWork* p) { return FindCondition(p, COND_KO) != nullptr; }
inline bool IsVanishedObj(const SBtObjWork* p) { return FindCondition(p, COND_VANISH) != nullptr; }
inline bool IsStanding(const SBtObjWork* p) { return IsPresent(p) && !IsDownObj(p); }

// The AT bar's and the command ring's calls the modes make often.
inline bool IsAtBarMoving() { return BT_TURN_ASK(g_BtTurnHooks, pfnIsMoving, false); }
inline bool IsBtMsgActive() { return BT_TURN_ASK(g_BtPopupHooks, pfnIsMsgActive, false); }
inline bool IsTutorialDue(int nKind) { return BT_TURN_ASK(g_BtHudHooks, pfnTestTutorialFlag, false, nKind); }
void BtUndoPreview(int nObj);
void BtPreviewInit(SBtObjWork* pObj, WORD wCommand, WORD wMagic, bool bArts);
void BtCloseCaption();

// A line of the chain table: the balloon's text, its time in ms, the voice.
struct SChainLine {
    const char* pszText;
    int nMs;
    int nVoice;
};
// False when the record does not lie whole inside the chain table.
bool ReadChainLine(const BYTE* pLine, SChainLine* pOut);
