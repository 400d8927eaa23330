// Fog control: the parameters the device and the translucency sorter use,
// device fog on and off, and fades of the fog range over time.
#pragma once

#include "core/fog_param.h"
#include "win_types.h"

class CFog {
public:
    CFog();
    void Set(DWORD dwColor, float fStart, float fEnd, float fDensity);
    void Enable();
    void Apply();
    // 0.0 keeps the scene's default for that end of the range.
    void FadeTo(float fStart, float fEnd, DWORD dwMs);
    void Update(float fElapsedMs);
    // The scene's block (the game state keeps it); null detaches.
    void SetActiveParam(SFogParam* pParam) { m_pParam = pParam; }
    SFogParam* GetActiveParam() const { return m_pParam; }
    void SetSceneDefaultRange(float fStart, float fEnd)
    {
        m_fDefaultStart = fStart;
        m_fDefaultEnd = fEnd;
    }
    bool IsFading() const { return m_bFading != 0; }
    // Back to the default block, no fade (a fresh run).
    void Reset();

private:
    BYTE m_bFading;
    float m_fDuration;
    float m_fElapsed;
    SFogParam m_Origin;
    float m_fTargetStart;
    float m_fTargetEnd;
    float m_fDefaultStart;
    float m_fDefaultEnd;
    SFogParam* m_pParam;
};

extern CFog g_Fog;

void SetFogRangeUnit();
void FogOn();
void FogOff();
