// AI entries of battle objects built in code: the 24-byte entries of the
// attack entry and the magic-use, craft and Z-Craft tables, and the
// runaway rule.
#pragma once

#include <cstdint>

#include "battle/battle_records.h"

namespace testkit {

struct AiEntry {
    int trigger = 0;          // trigger kind; 0 never fires
    int chance = 0;           // percent
    int rule = 255;           // target rule; 255 keeps everything as it is
    int spare = 0;            // byte 3
    int castScript = 0;
    int actScript = 0;
    int magic = 0;
    uint32_t data0 = 0;
    int32_t data1 = 0;
    uint32_t data2 = 0;
    uint32_t data3 = 0;
};

SBtActionEntry MakeAiEntry(const AiEntry& e);

// Kind 1 HP low, 2 the lead enemy down, 3 always.
void SetRunaway(SBtObjWork& o, int nKind, int nChance, int nHpPercent);

} // namespace testkit
