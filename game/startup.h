// The program's entry and exit: the single-instance guard, the fixed
// start-up order, the top loop between the title and the field, shutdown,
// and the release and rebuild of every device resource around a device
// reset.
#pragma once

#include <string>
#include <vector>

#include "win_types.h"

// The start-up switches found on a command line.
struct SStartSwitches {
    BYTE bFullScreen = 1;
    BYTE bLogOn = 0;
    BYTE bUseArchive = 1;
    int nBattleDebug = 0;
};

// The argument vector a command line stands for (the program's own name
// is not part of it): blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(const char* pszCmdLine);
// Reads the switches of a command line over the given defaults. The
// substrings are searched in the raw line in a fixed order, so "/LIB"
// wins over "/NOLIB" wherever they stand; "/DEBUG n" must be two whole
// arguments.
void ParseStartSwitches(const char* pszCmdLine, SStartSwitches* pSwitches);
extern int g_nBattleDebug;

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);
bool RunGame(const char* pszCmdLine);
void ShutdownApp();

// Program folder and the sibling "data" folder; false when refused.
bool InitDataPath();
// Derives the data folder from a program folder ending in a separator.
void MakeDataDir(const char* pszProgramDir, char* pszDataDir, size_t nSize);
bool RefuseCdRomStart(const char* pszProgramPath);

// The IME does not exist here: the status is always unknown (-1), so it is
// never switched off or on again.
int GetImeStatus();
int EnableIme(HWND hWnd, int nOn);

bool LoadResources();
bool LoadWindow();
bool LoadMouse();
bool LoadMiniFont();
bool ReleaseResources();
bool RebuildResources();

// Work textures that hold the mouse sheet and the small font.
constexpr int WORK_TEXTURE_MOUSE = 14;
constexpr int WORK_TEXTURE_MINI_FONT = 15;

// Start-up reports each step it enters by name; tests record the order.
// The steps that can stop start-up also report when they fail.
void SetStartupRecorder(void (*pfnRecord)(const char* pszStep));
void StartupStep(const char* pszStep);

// A failed step names what it missed (the first one counts), as a phrase
// that names the file; the program then exits with 1.
void NoteMissing(const char* pszWhat);
// The archive file that keeps the entry from loading, and how.
void NoteMissingEntry(DWORD dwId);
bool StartupFailed();

// What start-up loads from the data archives, in order (the program-folder
// builder of the tests writes exactly these).
struct SStartupEntry {
    DWORD dwId;
    DWORD dwMinSize;  // bytes the loader needs
};
const std::vector<SStartupEntry>& GetStartupEntries();

// Fills every hook the libraries leave to start-up and calls each
// library's install function.
void InstallGameHooks();
// The hooks that are still unset, each as "owner: name".
std::vector<std::string> ListUnsetHooks();
