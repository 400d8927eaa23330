// Program-wide switches and names that many modules share.
#pragma once

#include "win_types.h"

// The game's title: the single-instance mutex name, the window title and
// the caption of the program's message boxes (Shift-JIS).
extern const char g_szAppTitle[];

extern HWND g_hWnd;          // the main window; empty until it is created
extern BYTE g_bActiveApp;    // 1 while the program is the active application
extern BYTE g_bFullScreen;   // 1 full screen, 0 windowed (/WINDOW_MODE)
extern BYTE g_bLogOn;        // the debug log is written (/LOG)
extern BYTE g_bUseArchive;   // read data from the archives (/LIB, /NOLIB)

// The program folder with its final backslash (Windows form, Shift-JIS).
constexpr int PROGRAM_DIR_SIZE = 256;
extern char g_szProgramDir[PROGRAM_DIR_SIZE];
// The data folder with its final backslash (Windows form, Shift-JIS): loose
// maps, models and effects are read below it. Set at start-up.
constexpr int DATA_DIR_SIZE = 260;
extern char g_szDataDir[DATA_DIR_SIZE];
