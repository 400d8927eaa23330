// Scenario scripts on arbitrary bytes: the input is a slot image (also put
// into the slots its first byte names, so calls across slots land in the
// same bytes); the event, system and one actor thread start at functions 0,
// 1 and 2 and the engine runs a few frames. Nothing may read outside a slot
// or the game state, and nothing may hang.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/frame_timer.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "script/game_state.h"
#include "script/script.h"
#include "script/timed_action.h"

namespace {

void ResetEngine()
{
    std::memset(&g_GameState, 0, sizeof(g_GameState));
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a)
        ResetActor(a);
    ResetThread(&g_GameState.m_EventThread);
    ResetThread(&g_SystemThread);
    for (DWORD& d : g_GameState.m_dwParty)
        d = CHR_NONE;
    g_GameState.m_dwParty[0] = 0;
    for (WORD& w : g_GameState.m_wPartner)
        w = CHR_NONE;
    g_Script.ClearSlots();
    g_Script.ClearExitHooks();
    g_Script.ClearEventEnd();
    ClearTriggerState();
    ResetMapEntries();
    g_Script.m_wEntryCount = 0;
    g_nScriptPause = 0;
    g_Camera.SetParamBlock(&g_GameState.m_CameraParam);
    g_Camera.StopMotions();
    g_Camera.m_byEyeMode = 0;
    g_FrameTimer.m_fFrameDelta = FRAME_MAX_DELTA;
    ClearMotionSlots();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bInit = [] {
        SetFieldGameRecord(&g_GameState);
        InstallTimedActions();
        return g_Script.Init();
    }();
    if (!s_bInit || size < 2 || size - 2 > SCRIPT_SLOT_SIZE)
        return 0;
    ResetEngine();
    const BYTE bySlots = data[0];
    const int nFrames = 1 + (data[1] & 3);
    const DWORD dwSize = static_cast<DWORD>(size - 2);
    g_Script.SetSlotImage(0, data + 2, dwSize);
    for (int s = 1; s < SCRIPT_SLOT_COUNT; ++s)
        if (bySlots & (1 << s))
            g_Script.SetSlotImage(s, data + 2, dwSize);
    g_Script.BindSceneSections();
    g_Script.m_wEntryCount = static_cast<WORD>(data[1] >> 2);  // default boxes around the leader
    g_Script.m_nScene = 1;
    g_Script.EventStart(&g_GameState.m_EventThread, 0, 0, SCRIPT_VALUE_NONE);
    g_Script.EventStart(&g_SystemThread, 0, 1, SCRIPT_VALUE_NONE);
    g_Script.EventStart(&g_GameState.m_FieldActor[0].m_Thread[0], 0, 2, 0);
    for (int f = 0; f < nFrames; ++f) {
        g_Script.Update();
        g_Script.UpdateTimedActions(0);
        g_Script.UpdateTimedActions(1);
    }
    return 0;
}
