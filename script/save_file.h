// Save files: the game-state record written whole (with a thumbnail of the
// field and the play time), read back only after its size and its index
// fields have been checked, and the ten rotating autosaves.
#pragma once

#include <cstddef>

#include "core/game_state_types.h"

constexpr DWORD SAVE_FILE_SIZE = sizeof(SGameState);
constexpr int AUTOSAVE_PAGE = 100;
constexpr int AUTOSAVE_SLOTS = 10;
constexpr BYTE AUTOSAVE_CHOOSING = 255;
constexpr size_t SAVE_NAME_SIZE = 16;
constexpr WORD THUMBNAIL_BLACK = 0xF000;

// Page 100: "Auto%01d.sav" with the slot; other pages "SVDAT%03d.SAV" with
// page x 10 + slot + 1. pszOut holds SAVE_NAME_SIZE bytes.
void MakeSaveFileName(char* pszOut, int nPage, int nSlot);

// Writes the live record (thumbnail and play time first) through a
// temporary file; a failure keeps the previous file and shows a message box.
// Stale temporary files of earlier saves cut off by a kill go first.
bool SaveFile(const char* pszName);
// Reads a save into the live record: only a whole, well-formed record is
// taken, then the clock, the inventory order and every status follow.
// False (and nothing changed) for a missing, short, long or damaged file.
bool LoadSaveFile(const char* pszName);
bool DeleteSaveFile(const char* pszName);

// Reads and checks a save file into *pOut without touching anything else
// (the load screen's preview). False, with a log line, on any fault; *pOut
// is then undefined.
bool ReadSaveRecord(const char* pszName, SGameState* pOut);
// The checks of a save image: exactly one record whose list and index
// fields lie in range, whose character positions are numbers and, once the
// archive directories are loaded, whose scene is in them. Logs the first
// fault.
bool CheckSaveImage(const void* pData, size_t nSize);

// Picks the next autosave slot. Start-up and a new game come here first,
// so it also removes the temporary files of saves cut off by a kill, as
// every save does.
void ChooseAutoSaveSlot();
// Writes the current autosave slot, then moves to the next (also after a
// failed write).
bool AutoSave();
// The autosave with the game clock held still while it writes, and the
// corner label that tells the player.
void AutoSaveWithClockHeld();
int GetAutoSaveSlot();

void SaveDataImageInit();
void SaveDataImageRelease();
void TakeSaveDataImage();
