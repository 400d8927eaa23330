// The battle tutorial: help kinds asked for by the battle-type flags, shown
// once per saved game; the guard that keeps CP at 100 during the Z-Break
// lesson; the help marker and the pulsing highlight window.
#pragma once

#include "render/sprite.h"
#include "ui/window.h"
#include "win_types.h"

struct SBtObjWork;

constexpr WORD HELP_AT_BAR = 0x01;
constexpr WORD HELP_ATTACK = 0x02;
constexpr WORD HELP_AT_BONUS = 0x04;
constexpr WORD HELP_ARTS = 0x08;
constexpr WORD HELP_CRAFT = 0x10;
constexpr WORD HELP_ZBREAK = 0x20;
constexpr WORD HELP_GUEST = 0x40;
constexpr WORD HELP_CHAIN1 = 0x80;
constexpr WORD HELP_CHAIN2 = 0x100;
constexpr DWORD BT_MODE_TUTORIAL = 47;

void BattleSetupByType();
bool TestTutorialFlag(WORD wBit);
void BeginTutorial(WORD wBit);
void EndTutorial();
// Runs the current help's pages (mode 47, every frame); 1 once it ended.
int UpdateTutorial();
// The CP change for the object, raised while the Z-Break lesson is pending
// so that a party object's CP stays at least 100.
int KeepTutorialCp(SBtObjWork* pObj, int nChange);

// The help marker over the mouse-cursor sheet.
class CBattleHelpPopup : public CSprite {
public:
    BYTE m_byState = 0;
};
extern CBattleHelpPopup g_BattleHelpPopup;
void OpenBattleHelpPopup(int x, int y);
void UpdateBattleHelpPopup(float fMs);
void DrawBattleHelpPopup();
bool IsBattleHelpPopupActive();

// The highlight: a cut of a picture pulsing over the part explained.
class CBattleHelpWindow : public CWindow {
public:
    void Open(int nPicture, int x, int y, int u, int v, int w, int h);
    using CWindow::Open;
    bool Create() override;
    void Release() override;
    void Draw() override;
    void Close() override;
    void DrawTitleBackground() override {}

    int m_nPicture = 0;
    int m_nU = 0, m_nV = 0;
    IDirect3DTexture8* m_pVisual = nullptr;
};
extern CBattleHelpWindow g_BattleHelpWindow;
