// The camp's formation page: the walking order of the party, the battle
// members' starting cells on the 7 x 5 formation grid, and the super
// technique each battle member has registered for the Z-Break.
#pragma once

#include "ui/menu.h"

constexpr int FORMATION_COLUMNS = 7;
constexpr int FORMATION_ROWS = 5;
constexpr int FORMATION_CELLS = FORMATION_COLUMNS * FORMATION_ROWS;
// Game flags A: the walking order may not change.
constexpr DWORD FORMATION_FLAG_WALK_LOCKED = 0x80000000;

class CWalkOrderMenu : public CMenu {
public:
    void Update() override;
    void Draw() override;
    void DrawBackground() override;
    void DrawContents() override;
    void GetCursorPoint(POINT* pPoint) override;
    void Deactivate() override;
    void DrawCursor() override;
    void DrawMarker() override;
    int GetRowAtPoint() override;
    void CursorLeft() override;
    void CursorUp() override {}
    void CursorRight() override;
    void CursorDown() override {}
    int m_nPicked = -1;
};

class CFormationGridMenu : public CMenu {
public:
    void Update() override;
    void Draw() override;
    void DrawBackground() override;
    void DrawContents() override;
    void GetCursorPoint(POINT* pPoint) override;
    void Deactivate() override;
    void DrawCursor() override {}
    void DrawMarker() override;
    int GetRowAtPoint() override;
    // The cursor cell when a battle member stands there, else -1.
    int GetSelectedIndex() override;
    void CursorLeft() override;
    void CursorUp() override;
    void CursorRight() override;
    void CursorDown() override;
    int m_nPicked = -1;
};

class CZBreakMenu : public CMenu {
public:
    void Update() override;
    void DrawContents() override;
    void GetCursorPoint(POINT* pPoint) override;
    void Activate() override;
    void DrawCursor() override;
    void DrawMarker() override {}
    int GetRowAtPoint() override;
    int GetSelectedIndex() override;
    void CursorUp() override;
    void CursorDown() override;
    int m_nPicked = -1;
    int m_nEditRow = -1;
};

class CZCraftListMenu : public CMenu {
public:
    void Update() override;
    void DrawCursor() override;
    int m_nIds[8] = {};
};

extern CMenu g_FormationMenu;
extern CWalkOrderMenu g_WalkOrderMenu;
extern CFormationGridMenu g_FormationGrid;
extern CZBreakMenu g_ZBreakMenu;
extern CZCraftListMenu g_ZCraftList;

void FormationMenu(bool bPlaceCursor);
void WalkOrder_Open();
void FormationGrid_Open();
void ZBreakList_Open();
void WalkOrder_Swap(int nPosition);
void FormationGrid_Move(int nPicked);
bool ChooseZCraft(int nPosition);
void ZBreakList_Register(int nId);
int FormationMenuHelp(int nTab, int nIndex, CWindow* pWindow);
int ZCraftHelp(int nTab, int nIndex, CWindow* pWindow);
// The grid cell a cursor key leads to from a cell (nKey: KEY_UP .. KEY_LEFT).
int FormationGridStep(int nCell, DWORD dwKey, int nCount);
// The cell a character starts on (7 x row + column), -1 when its place is
// off the grid.
int FormationCellOf(int nChr);
// The battle member standing on a cell, 255 none.
int FormationMemberAt(int nCell);
// The page's input (the camp's formation handler): 0 stay, 4 close.
int CampFormation_Run();
// The formation windows close (leaving the page).
void Formation_Close();
