// Calls of the scene code into staging code that another change brings.
#pragma once

// Frees the four motion-path slots (timed actions).
void ClearMotionSlots();
