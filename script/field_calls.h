// Calls into the field frame and the effect works that are still being
// built below this library. Each stand-in logs its name once and records
// what it was asked, so that the rules above them can be tested; the real
// calls replace the bodies as the field pieces land.
#pragma once

#include "win_types.h"

// What the stand-ins were asked, in order of arrival.
struct SFieldCallTrace {
    int nFramesDrawn = 0;
    int nMapEffects = 0;
    int nLastPlacement = -1;
    int nLastEffectValue = 0;
    int nHitFlashes = 0;
    int nLastHitActor = -1;
    float fLastHitHeight = 0;
    int nJewelEffects = 0;
    float vJewelPos[3] = {};
    // Whether the jewel effect still plays (the stand-in's answer).
    bool bJewelEffectRunning = false;
};
extern SFieldCallTrace g_FieldCallTrace;

// One field frame into the back buffer, not presented (DrawFieldFrame).
void DrawFieldFrameForSave();
// Starts the map-effect placement's effect at its position, rotation and
// scale and hands the new work the value; false when nothing started.
bool PutMapEffect(int nPlacement, int nValue);
// The hit flash on a field actor, the given height above its feet.
void StartHitFlash(int nActor, float fHeight);
// The jewel's effect at a point; whether it still plays.
void StartJewelEffect(const float (&vPos)[3]);
bool IsJewelEffectRunning();
