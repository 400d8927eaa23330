// The menu loop's part of the loading picture's and the movie player's hooks.
#pragma once

// The backdrop of modal waits (the yes/no menu, the default redraw window)
// and the input lock-out of the menu loop.
void InstallMenuScreenHooks();
