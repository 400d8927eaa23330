// The windows of a won battle: one experience window per party member
// counting the experience up, a one-line window per item won or craft
// learned, and the crystal window in which the crystals won drop into rows.
#pragma once

#include "render/sprite.h"
#include "ui/window.h"

struct IDirect3DTexture8;

constexpr DWORD RESULT_EXP_CAP = 225000;
constexpr int RESULT_LEVEL_MAX = 150;
constexpr int KIRAL_ROWS = 7;
constexpr int KIRAL_STEPS = 38;

class CBattleExpWindow : public CWindow {
public:
    void Open(int nRow, int nLayout, IDirect3DTexture8** ppFace);
    using CWindow::Open;
    void ShowAtOnce();
    void CountUp();
    // Raises the shown level to the highest one the shown experience reaches.
    void LevelFor(int nRow, BYTE byLevel);
    void Update() override;
    void Draw() override;
    void DrawContents() override;

    IDirect3DTexture8** m_ppFace = nullptr;
    double m_dGained = 0.0;
    double m_dToCount = 0.0;
    DWORD m_dwTotalBefore = 0;
    DWORD m_dwShown = 0;
    BYTE m_byLevel = 0;
    int m_nRow = -1;
};

class CBattleGetWindow : public CWindow {
public:
    void Open(WORD wNumber, WORD wSecond, DWORD dwKind);
    using CWindow::Open;
    void Update() override;
    void DrawBackground() override;
    void DrawContents() override;

    WORD m_wNumber = 0;
    WORD m_wSecond = 0;
    DWORD m_dwKind = 0;
};

class CBattleKiralWindow : public CWindow {
public:
    void Open(const WORD* pwAmounts);
    using CWindow::Open;
    bool IsDone() const { return m_byStep >= KIRAL_STEPS; }
    void Finish();
    void Update() override;
    void Close() override;
    void Hide() override;
    void DrawContents() override;

    const WORD* m_pwAmounts = nullptr;
    WORD m_wAmounts[KIRAL_ROWS] = {};
    float m_fTargetX = 372.0f;
    float m_fTimer = 0.0f;
    BYTE m_byStep = 0;
    float m_fRowX[KIRAL_ROWS] = {};
    float m_fRowY[KIRAL_ROWS] = {};
    CSprite m_Crystal[KIRAL_ROWS][KIRAL_STEPS];

private:
    // Drops (or places at once) the crystals of one step; false when no row
    // got one.
    bool DropStep(bool bAtOnce);
};

extern CBattleExpWindow g_BattleExpWindow[4];
extern CBattleGetWindow g_BattleGetWindow;
extern CBattleKiralWindow g_BattleKiralWindow;

// Experience window nRow opened for a member: its gain, its experience
// before the battle and its level.
void OpenBattleExpWindow(int nRow, DWORD dwGained, DWORD dwExp, int nLevel);
// One count-up step of every open experience window; true while any counts.
bool CountUpBattleExp();
void CloseBattleResults();

// The level the experience reaches, not below the given one.
int LevelForExp(DWORD dwExp, int nLevel);
// The "Next" value: "------" from the top level on.
void FormatNextExp(int nLevel, char* pOut, int nSize);
