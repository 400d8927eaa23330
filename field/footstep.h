// Footstep effects and sounds of the party, by the map's step types.
#pragma once

#include "win_types.h"

struct SEffectData;

constexpr int STEP_TYPES = 7;

struct SStepType {
    int nSound[4];
    float fMinSpeed;
    const char* pszEffect; // null: none
};
extern const SStepType g_StepTypes[STEP_TYPES];

// Step-effect state: the upper and lower types, the split height between
// them, their loaded effects, the footstep counter and the frame last seen
// for actors 0..16.
struct SStepState {
    BYTE byUpper, byLower;
    float fSplit;
    SEffectData* pUpperEffect;  // null: none loaded
    SEffectData* pLowerEffect;
    BYTE byCounter;
    BYTE byLastFrame[17];
    int nLastSound; // the last footstep sound asked for, -1: none yet
};
extern SStepState g_StepState;

void ResetGroundTypes();
void SetMapStepEffect(BYTE byUpper, BYTE byLower, float fSplit);
void UpdateGroundType(int nActor);

