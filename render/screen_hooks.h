// The renderer's part of the loading picture's and the movie player's hooks.
#pragma once

// Sets every renderer entry of the screen hooks (device, state cache,
// texture cache, sprites, fog, fades, device loss) and plain defaults for
// the field frame's clears, which the field frame replaces.
void InstallScreenHooks();
