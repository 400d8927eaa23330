// What the text, talk and menu commands keep between commands: the script
// menus' item lines and enables, the pending layout of the list menus, the
// last opened menu and the facing saved by talk_begin; and what they ask of
// the camp menus.
#pragma once

#include "win_types.h"
#include "core/hook_table.h"

class CWindow;

constexpr int SCRIPT_MENU_LINES = 311;      // item lines of a script menu's text area
constexpr int SCRIPT_MENU_LINE_SIZE = 80;   // bytes per line, the zero included
constexpr int SCRIPT_MENU_WITH_ENABLES = 3;  // menus 0..2 have an enable array
constexpr int SCRIPT_MENU_ROWS = 14;        // rows shown by menu
constexpr int SCRIPT_LIST_MENU_ROWS = 12;   // rows shown by MenuOpen

// The camp item list that item_list opens and wait_list_choice reads; set
// by the menus at start-up. Unset: a log line once, and the wait goes on
// without a choice.
struct SCampItemListHooks {
    VRN_HOOK_TABLE(SCampItemListHooks);
    VRN_HOOK("menus", pfnGetWindow, CWindow*());
    VRN_HOOK("menus", pfnGetChoice, int());           // the chosen index, -1 while none
    VRN_HOOK("menus", pfnGetValue, int(int nIndex));  // the item id at an index
};
void SetCampItemListHooks(const SCampItemListHooks& hooks);
const SCampItemListHooks& GetCampItemListHooks();

// Where a menu lands: the placement both menu kinds share. x 10 or 0xFFFF
// centres it across the screen, y 0xFFFF down it; x 10 also places it in
// the upper half.
void PlaceScriptMenu(int x, int y, int nRows, int nColumns, int* pnX, int* pnY);
// Item line n of a script menu (tests and the menus' drawing).
const char* GetScriptMenuLine(int nMenu, int nLine);
int GetLastScriptMenu();

// A resolved actor below 128 whose character flags lack 0x10 takes the
// facing talk_begin saved (character and script-actor records).
void RestoreTalkFacing(WORD wActor);

// Back to the state before any command ran (scene reset and tests).
void ResetScriptTextState();
