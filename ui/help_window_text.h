// The texts of the shared help window: fixed lines per mode and tab, item
// descriptions with a quartz's element line, art help with its element and
// crystal amounts. Built into a bounded buffer before drawing.
#pragma once

#include <cstddef>

#include "win_types.h"
#include "core/hook_table.h"

// Help modes (the help window's frame style field).
constexpr int HELP_MODE_ITEM_LIST = 0;
constexpr int HELP_MODE_ARTS = 1;
constexpr int HELP_MODE_BATTLE_ARTS = 2;
constexpr int HELP_MODE_ART = 3;
constexpr int HELP_MODE_QUARTZ_SLOT = 4;
constexpr int HELP_MODE_SET_TEXT = 5;
constexpr int HELP_MODE_EQUIP_SLOT = 6;
constexpr int HELP_MODE_ITEM = 7;
// The help id of the "take off" line of the equipment lists.
constexpr int HELP_ID_UNEQUIP = 0xFFFF;
// The game-state flag under which battle rules apply.
constexpr DWORD GAME_FLAG_BATTLE_RUNNING = 0x40000;

constexpr size_t HELP_TEXT_SIZE = 1024;

enum class EHelpText {
    None,  // nothing is drawn
    Plain, // a line without codes
    Codes, // a text with '#' codes and line breaks
};

// What the help texts read of the battle: the current actor's help text of
// an art or craft number. Unset reads as "no text". Whether a battle runs is
// the game state's flag word (WindowGameFlagsA).
struct SHelpWindowHooks {
    VRN_HOOK_TABLE(SHelpWindowHooks);
    VRN_HOOK("battle", pfnGetCurActorMagicHelp, const char*(int nArt));
};
void SetHelpWindowHooks(const SHelpWindowHooks& hooks);

// The text for a mode, tab and help id (mode 5 draws its own text and
// gives None here). The result is always zero-terminated and never cut
// inside a double-byte character.
EHelpText BuildHelpText(int nMode, int nTab, int nHelpId, char* pszOut, size_t nSize);
// An item's description: for a quartz its element line first. Returns the
// length written.
size_t DrawElementLine(char* pszOut, size_t nSize, int nItem);
// Element names: of arts by element value 0..7, of quartz by element 0..6;
// "" outside.
const char* GetArtElementName(int nElement);
const char* GetQuartzElementName(int nElement);
