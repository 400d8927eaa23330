// Placeholders of the scene code for staging code still to come; each logs
// its name once. Deleted when that code lands.
#include "script/game_state.h"
#include "script/scene_placeholders.h"

void ClearMotionSlots() { LogUnsetHook("ClearMotionSlots"); }
