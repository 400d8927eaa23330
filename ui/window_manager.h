// The one list of 32 drawable objects: slot order is drawing order, later
// entries lie on top. Updated by the frame clock, drawn by every drawing
// pass, released and restored around a device reset.
#pragma once

#include "ui/draw_object.h"
#include "win_types.h"

constexpr int WINDOW_LIST_SIZE = 32;
// Interval timer of the frame clock that the drawing pass restarts.
constexpr DWORD WINDOW_LIST_INTERVAL = 9;

extern CDrawObject* g_WindowList[WINDOW_LIST_SIZE];

// Wires the list into the frame clock (UpdateAllWindows on every
// measurement), the device rebuild (release and restore) and the input's
// pointer zones (a menu's scroll strip and text area). Called once at
// start-up, after the clock and before the first window is shown.
void InitWindowManager();

// A full list refuses silently; the object is then not drawn.
void AddWindow(CDrawObject* pObject, BYTE byGroup, BYTE byCancel);
void RemoveWindow(CDrawObject* pObject);
bool IsWindowListed(const CDrawObject* pObject);
// Callers of the camp screens pass two further values; they change nothing.
void RaiseWindow(CDrawObject* pObject, BYTE byUnused1 = 0, BYTE byUnused2 = 0);
void PackWindowList();
void CloseAllWindows();
// Every listed object whose group flag is set.
void CloseGroupWindows();
// Every listed object of the one group (its group flag equal to byGroup, not 0).
void CloseGroupWindows(BYTE byGroup);
void UpdateAllWindows();
void DrawAllWindows();
void PollAllWindows();
void ReleaseAllWindows();
// False at the first object whose Create fails.
bool RestoreAllWindows();
