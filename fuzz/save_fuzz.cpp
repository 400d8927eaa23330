// Save files come from the user's folder: arbitrary bytes of any size go
// through the save checks, and an accepted image becomes the live record
// and goes through what a load does next (the inventory sort and the
// status rebuild of every character).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/save_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!CheckSaveImage(data, size))
        return 0;
    std::memcpy(&g_GameState, data, SAVE_FILE_SIZE);
    SortItems();
    RecalcAllChrStatus();
    return 0;
}
