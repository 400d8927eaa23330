// The wait of the games that speak through the field's message windows:
// whether every listed message window is done with its text.
#pragma once

// True when no message window is busy: the message window, when listed, is
// open with its text finished; every listed balloon of the pool is open,
// finished and not advancing its pages by itself. Sets the pointer shape of
// the mini-games.
bool PollWindowChoice();
