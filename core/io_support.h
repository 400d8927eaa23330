// What the file and archive code needs of the rest of the core: the log,
// the message pump and the game clock's pause, in one place.
#pragma once

#include "win_types.h"

void IoLog(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void IoPumpMessages();
// Pauses the game clock; true when it was running (and Resume is due).
bool IoPauseClock();
void IoResumeClock();
