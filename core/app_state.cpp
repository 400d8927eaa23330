/*
 * Gives the shared program state its defaults: full screen, archives on, logging off.
 */
#include "core/app_state.h"

const char g_szAppTitle[] = "ヴァルネル 風の環記 Tertia";

HWND g_hWnd = nullptr;
BYTE g_bActiveApp = 1;
BYTE g_bFullScreen = 1;
BYTE g_bLogOn = 0;
BYTE g_bUseArchive = 1;

char g_szProgramDir[PROGRAM_DIR_SIZE] = {};
char g_szDataDir[DATA_DIR_SIZE] = {};
