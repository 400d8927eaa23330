// Cut-in pictures: a wide picture band that slides in from the right, flashes,
// holds and slides out (500 ms per state) over a scrolling background band.
#pragma once

#include "d3d8.h"
#include "win_types.h"

constexpr int CUT_IN_COUNT = 4;
constexpr int CUT_IN_NAME_SIZE = 16;
constexpr int CUT_IN_ARCHIVE = 47;
constexpr int CUT_IN_SOUND = 543;
constexpr float CUT_IN_STATE_MS = 500.0f;

enum ECutInState : BYTE {
    CUT_IN_CLOSED = 0,
    CUT_IN_SLIDE_IN = 1,
    CUT_IN_FLASH = 2,
    CUT_IN_HOLD = 4,
    CUT_IN_SLIDE_OUT = 5,
};

class CCutIn {
public:
    // False (and the name unchanged) for a name that does not fit.
    bool Load(const char* pszName);
    void Rebuild();
    void Open();
    void SetPos(float x, float y);
    void Update(float fDelta);
    void Draw();
    void Close();
    void ClearName() { m_szName[0] = '\0'; }
    void ReleaseTexture();

    char m_szName[CUT_IN_NAME_SIZE] = {};
    IDirect3DTexture8* m_pTexture = nullptr;
    float m_fTimer = 0.0f;
    BYTE m_bState = CUT_IN_CLOSED;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

extern CCutIn g_CutIn[CUT_IN_COUNT];

void ShowCutIn(const char* pszName);
void UpdateCutIns(float fDelta);
void DrawCutIns();
void CloseCutIns();
void ClearCutInNames();
void ReleaseCutIns();
void RebuildCutIns();
