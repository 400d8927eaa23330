#include "ui/menu.h"

CMenu::CMenu() {}
CMenu::~CMenu() {}
void CMenu::Poll() {}
void CMenu::Draw() { CWindow::Draw(); }
void CMenu::DrawContents() {}
void CMenu::DrawCursor() {}
void CMenu::DrawMarker() {}
void CMenu::PlayInputSound(int, bool) {}
int CMenu::Input(DWORD, int, int) { return MENU_NONE; }
void CMenu::StartEffect(int) {}
void CMenu::ResetEffect() {}
int CMenu::Navigate(DWORD) { return MENU_NONE; }
int CMenu::GetRowAtPoint() { return -1; }
int CMenu::HitTestScroll(POINT) { return MENU_ZONE_OUTSIDE; }
int CMenu::GetSelectedIndex() { return m_nCursor < 0 ? -1 : m_nTop + m_nCursor; }
void CMenu::CursorLeft() {}
void CMenu::CursorUp() {}
void CMenu::CursorRight() {}
void CMenu::CursorDown() {}
void CMenu::PageUp() {}
void CMenu::PageDown() {}
bool CMenu::HandleDirection(DWORD) { return false; }
bool CMenu::IsPointInClient(POINT) { return false; }
void CMenu::DrawItems() {}
void CMenu::SetMenuItemEnable(int, DWORD) {}
int CMenu::GetMenuItemData(int) { return 0; }
int CMenu::ScrollTrackLength() const { return 0; }
int CMenu::ScrollThumbLength() const { return 0; }
int CMenu::ScrollThumbOffset() const { return 0; }

int RunMenu(CMenu*, bool, int, int, DWORD, bool) { return MENU_NONE; }
int ProcessMenuInput(CMenu*, bool) { return MENU_NONE; }
void DrawMenuScreen(CWindow*) {}
void UpdateInputLock() {}
void SetMenuInputReader(DWORD (*)(CWindow*)) {}
DWORD ReadMenuInput(CWindow*) { return 0; }
