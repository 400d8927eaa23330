// The analysis window: what the party knows of the battle object under the
// cursor (name, HP, conditions, element rates; with the right quartz also
// its experience value, crystal drops and a note).
#pragma once

#include "ui/window.h"

constexpr WORD ANALYSIS_HP = 0x01;
constexpr WORD ANALYSIS_EXP = 0x02;
constexpr WORD ANALYSIS_ELEMENTS = 0x08;
constexpr WORD ANALYSIS_NOTE = 0x10;
constexpr WORD ANALYSIS_KIRAL = 0x20;
constexpr WORD ANALYSIS_CP = 0x100;
constexpr WORD ANALYSIS_WIDE = 0x200;

class CBattleAnalysisWindow : public CWindow {
public:
    virtual void Open(int x, int y, int nAttacker, int nTarget);
    using CWindow::Open;
    void Draw() override;
    void DrawContents() override;

    int m_nAttacker = -1;
    int m_nTarget = -1;
    int m_nDetail = 0;
    WORD m_wOptions = 0;
};

extern CBattleAnalysisWindow g_BattleAnalysisWindow;

// The analysis from the battle's hover: options and detail level first.
void OpenAnalysisWindow(int x, int y, int nAttacker, int nTarget, DWORD dwOptions, int nDetail);
void CloseAnalysisWindow();
// The crystal-drop row: seven amounts with 0x20, else one "??" per crystal.
void FormatKiralRow(const BYTE* pbyDrops, WORD wOptions, char* pOut, int nSize);
