// The face look-ups now live with the party panels; this header only keeps
// its last includer building until that includer names bt_panel.h itself.
#pragma once

#include "battle_script/bt_panel.h"
