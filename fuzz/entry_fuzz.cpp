// Map entry files on arbitrary bytes: the count and records are read into
// the 64-entry table, and every record kept writes the scene record the
// party starts from.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/scene.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bInit = g_Script.Init();
    if (!s_bInit || size > SCRIPT_SLOT_SIZE)
        return 0;
    // A bare scene: a header and one scene record.
    static BYTE s_Scene[SCENE_RECORD_AT + sizeof(SSceneRecord)];
    g_Script.SetSlotImage(0, s_Scene, sizeof(s_Scene));
    g_Script.BindSceneSections();
    ResetMapEntries();
    const int n = ParseEntryFile(data, static_cast<DWORD>(size), "fuzz");
    for (int i = 0; i < n; ++i)
        g_Script.SetEntryStart(i);
    return 0;
}
