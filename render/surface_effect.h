// Which special material effects the device can show (metal, sphere
// environment map, reflection, screen copy, glow), decided once per device,
// and the plain texture-stage set-up the effects return to.
#pragma once

#include "d3d8.h"

struct SSurfaceEffectSwitches {
    BYTE m_bMetal;
    BYTE m_bSphereEnv;
    BYTE m_bReflection;
    BYTE m_bScreenCopy;
    BYTE m_bGlow;
};
extern SSurfaceEffectSwitches g_SurfaceEffects;

void InitSurfaceEffects();
bool SupportsBumpMapping(IDirect3DDevice8* pDevice);
void ResetTextureStages();
void DisableStage1();
