// Stand-ins until the character drawing lands: each logs its name once.
#include "core/debug_log.h"
#include "field/field_frame_calls.h"

void SubmitFieldChrs()
{
    static bool s_bDone = false;
    if (!s_bDone)
        DebugPrintf("SubmitFieldChrs: not built yet\n");
    s_bDone = true;
}

void DrawShadows()
{
    static bool s_bDone = false;
    if (!s_bDone)
        DebugPrintf("DrawShadows: not built yet\n");
    s_bDone = true;
}
