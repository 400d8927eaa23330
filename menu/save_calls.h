// The game-state record's save and load, as the save screens call them:
// the file name is turned into a path in the save folder by the callee.
#pragma once

// Writes the live record; false (after its own message) when the write
// failed.
bool SaveFile(const char* pszFileName);
// Reads a 167,792-byte save into the live record; false when the file
// could not be opened or read.
bool LoadSaveFile(const char* pszFileName);
