// The tool's shell: single instance, the main dialog with its four buttons,
// the start-up splash, the start of the game and the save folder.
#pragma once

#include <string>

#include "config_tool/control_model.h"

// Class name and caption (Shift-JIS) of the tool's window; a second start
// finds the running tool by them.
extern const char g_szToolWindowClass[];
extern const char g_szToolCaption[];
constexpr const char* TOOL_MUTEX_NAME = "vrn3_config";

// The main dialog (null once destroyed) and the window it is drawn in.
extern CDialogModel* g_hMainDlg;
extern HWND g_hToolWindow;
// The program folder: the tool's path up to and including its last
// backslash (Windows form).
extern char g_szProgramFolder[MAX_PATH];

class CSplashWindow {
public:
    bool Show();
    void Close();
    CDialogModel* m_hWnd = nullptr;
};
extern CSplashWindow g_SplashWindow;
// Called when the splash is shown, so that a view can draw it at once.
void SetSplashPresenter(void (*pfnPresent)());

void MainDlgProc(CDialogModel* pDlg, UINT uMsg, int nId);
void SplashDlgProc(CDialogModel* pDlg, UINT uMsg, int nId);
// Creates and initialises the main dialog (TOOL_WM_INITDIALOG).
CDialogModel* CreateMainDialog();
// Commands posted to a dialog (the close box posts "キャンセル"), delivered
// by the loop.
void PostDialogCommand(CDialogModel* pDlg, int nId);
void DeliverPostedCommands();

// Starts the game program of the program folder by absolute path, with no
// arguments and without waiting; false (with the reason in pstrError) when
// it could not be started.
bool LaunchGame(std::string* pstrError);
// Opens a folder (a Windows path) in the file browser through xdg-open with
// an argument vector.
bool OpenFolderInBrowser(const char* pszFolder);
// Collects zombie children (the browser opener).
void ReapChildren();

// The program's entry: single-instance guard, main dialog, loop. 0 when the
// tool ran or another one was raised.
int ConfigToolMain(HINSTANCE hInstance, int nShowCmd);
