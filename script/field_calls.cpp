/*
 * Answers requests for field drawing and effects by reporting a hook name to LogUnsetHook and
 * noting the call, with its latest arguments, in g_FieldCallTrace.
 */
#include "script/field_calls.h"

#include "script/game_state.h"

SFieldCallTrace g_FieldCallTrace;

void DrawFieldFrameForSave()
{
    LogUnsetHook("DrawFieldFrame");
    ++g_FieldCallTrace.nFramesDrawn;
}

bool PutMapEffect(int nPlacement, int nValue)
{
    LogUnsetHook("PutEffect");
    ++g_FieldCallTrace.nMapEffects;
    g_FieldCallTrace.nLastPlacement = nPlacement;
    g_FieldCallTrace.nLastEffectValue = nValue;
    // The result is false on each call, though the call is counted.
    return false;
}

void StartHitFlash(int nActor, float fHeight)
{
    LogUnsetHook("HitFlash");
    ++g_FieldCallTrace.nHitFlashes;
    g_FieldCallTrace.nLastHitActor = nActor;
    g_FieldCallTrace.fLastHitHeight = fHeight;
}

void StartJewelEffect(const float (&vPos)[3])
{
    LogUnsetHook("PutEffect");
    ++g_FieldCallTrace.nJewelEffects;
    for (int i = 0; i < 3; ++i)
        g_FieldCallTrace.vJewelPos[i] = vPos[i];
}

// StartJewelEffect leaves this flag alone; it has to be set in the trace directly.
bool IsJewelEffectRunning() { return g_FieldCallTrace.bJewelEffectRunning; }
