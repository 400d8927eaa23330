// Scene files on arbitrary bytes: the input is what the archive read puts
// into slot 0; a file the check accepts is bound and its sections set up
// the actors, the load-time functions run and the party is placed by the
// first scene record. Nothing may read outside the slot or the actor table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "field/camera.h"
#include "script/game_state.h"
#include "script/scene.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bInit = g_Script.Init();
    if (!s_bInit || size > SCRIPT_SLOT_SIZE)
        return 0;
    std::memset(&g_GameState, 0, sizeof(g_GameState));
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a)
        ResetActor(a);
    for (DWORD& d : g_GameState.m_dwParty)
        d = CHR_NONE;
    g_GameState.m_dwParty[0] = 0;
    ResetThread(&g_GameState.m_EventThread);
    ResetThread(&g_SystemThread);
    g_Camera.SetParamBlock(&g_GameState.m_CameraParam);
    g_Script.ClearSlots();
    g_Script.SetSlotImage(0, data, static_cast<DWORD>(size));
    if (CheckSceneFile(g_Script.SlotBase(0), g_Script.SlotSize(0)) != ESceneCheck::Ok)
        return 0;
    g_Script.BindSceneSections();
    g_Script.m_nScene = 1;
    g_Script.RunActorInits();
    g_Script.SetSceneStart(0, false);
    g_Script.LoadPlayerSection();
    g_Script.LoadMonsterSection();
    g_Script.RunInitSection();
    g_Script.StartAutoEvent();
    g_Script.Update();
    return 0;
}
