/*
 * Takes the tool from its entry to its exit and handles the main dialog's messages. ConfigToolMain
 * lets one instance through by a named mutex, works out the program folder and hands over to
 * RunToolView, whose loop runs while g_hMainDlg is set. MainDlgProc sets that pointer on
 * initialisation and clears it on destruction, which ends the loop. Posted commands wait in
 * s_Posted until the loop delivers them, and child processes are started without waiting and
 * reaped from the same loop.
 */
#include "config_tool/tool_shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "config_tool/d3d_enum.h"
#include "config_tool/dialog_templates.h"
#include "config_tool/input_pages.h"
#include "config_tool/settings_pages.h"
#include "config_tool/tool_debug.h"
#include "config_tool/tool_view.h"
#include "core/file.h"
#include "core/settings.h"
#include "sjis.h"
#include "win_base.h"
#include "win_file.h"
#include "win_sync.h"
#include "win_window.h"

extern char** environ;

const char g_szToolWindowClass[] = "Optool3";
const char g_szToolCaption[] = "風の環記 Tertia 環境設定";

CDialogModel* g_hMainDlg;
HWND g_hToolWindow;
char g_szProgramFolder[MAX_PATH];
CSplashWindow g_SplashWindow;

namespace {

void (*s_pfnPresentSplash)();
// Entries can outlive their dialog, so DeliverPostedCommands compares the pointer with g_hMainDlg
// before it uses it.
std::vector<std::pair<CDialogModel*, int>> s_Posted;

// Does not wait for the child: true means only that it was started, and ReapChildren later drops
// its exit status.
bool Spawn(const char* pszFile, bool bSearchPath, const std::vector<std::string>& args, std::string* pstrError)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The spawn functions need a null pointer as the end mark of argv; the other entries borrow
    // the buffers of args.
    argv.push_back(nullptr);
    pid_t pid;
    const int err = bSearchPath ? posix_spawnp(&pid, pszFile, nullptr, nullptr, argv.data(), environ)
                                : posix_spawn(&pid, pszFile, nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        if (pstrError)
            *pstrError = std::strerror(err);
        ConfigDebugPrint("cannot start %s: %s\n", pszFile, std::strerror(err));
        return false;
    }
    return true;
}

}  // namespace

void ConfigDebugPrint(const char* pszFormat, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, pszFormat);
    std::vsnprintf(buf, sizeof(buf), pszFormat, ap);
    va_end(ap);
    if (buf[0])
        std::fputs(buf, stderr);
}

// ---- splash ----

void SetSplashPresenter(void (*pfnPresent)()) { s_pfnPresentSplash = pfnPresent; }

bool CSplashWindow::Show()
{
    if (!m_hWnd)
        CreateDialogModel(BuildDialogTemplate(IDD_SPLASH), nullptr, SplashDlgProc);
    // Created by SplashDlgProc through the object it was given.
    if (!m_hWnd)
        return false;
    m_hWnd->m_bVisible = true;
    // Drawn now, because the loop that draws frames starts only after the main dialog has been
    // initialised.
    if (s_pfnPresentSplash)
        s_pfnPresentSplash();
    return true;
}

void CSplashWindow::Close()
{
    if (m_hWnd)
        DestroyDialogModel(m_hWnd);
    m_hWnd = nullptr;
}

void SplashDlgProc(CDialogModel* pDlg, UINT uMsg, int)
{
    if (uMsg == TOOL_WM_INITDIALOG)
        g_SplashWindow.m_hWnd = pDlg;
}

// ---- main dialog ----

void PostDialogCommand(CDialogModel* pDlg, int nId) { s_Posted.push_back({pDlg, nId}); }

void DeliverPostedCommands()
{
    // Taking the list out first keeps a command that a handler posts for the next call.
    auto posted = std::move(s_Posted);
    s_Posted.clear();
    for (auto& [dlg, id] : posted)
        if (dlg && dlg == g_hMainDlg)
            dlg->Send(TOOL_WM_COMMAND, id);
}

namespace {

// Reads the page controls, so it has to run before SaveRegistry and before the dialog is
// destroyed.
void CollectAll()
{
    CollectVideoSettings(&g_VideoPage);
    CollectSoundSettings(&g_SoundPage);
    CollectInputSettings(&g_InputPage);
}

}  // namespace

void MainDlgProc(CDialogModel* pDlg, UINT uMsg, int nId)
{
    switch (uMsg) {
    case TOOL_WM_INITDIALOG:
        g_hMainDlg = pDlg;
        g_SplashWindow.Show();
        // The pages copy the settings into their controls once, so loading them precedes
        // g_MainTabs.Create.
        LoadRegistry();
        CreateDirect3D();
        CreatePadDeviceList(g_hToolWindow);
        pDlg->m_bVisible = true;
        g_MainTabs.Create(pDlg, 1037, 3);
        g_SplashWindow.Close();
        break;
    case TOOL_WM_COMMAND:
        switch (nId) {
        case 1014: {
            if (g_hToolWindow)
                SetForegroundWindow(g_hToolWindow);
            CollectAll();
            SaveRegistry();
            std::string err;
            // The settings are saved by now, and the dialog closes whether or not the start
            // succeeds.
            if (!LaunchGame(&err)) {
                const std::string text = "ゲームを起動できませんでした。\n" + VrnUtf8ToSjis(err);
                MessageBoxA(nullptr, text.c_str(), g_szToolCaption, MB_ICONERROR | MB_SETFOREGROUND);
            }
            DestroyDialogModel(pDlg);
            break;
        }
        case 1103:
            CollectAll();
            SaveRegistry();
            DestroyDialogModel(pDlg);
            break;
        case 1104:
            DestroyDialogModel(pDlg);
            break;
        case 1105: {
            char path[MAX_PATH], folder[MAX_PATH];
            GetSavePath(path, folder, "vrn_win3.ini");
            OpenFolderInBrowser(folder);
            break;
        }
        default:
            break;
        }
        break;
    case TOOL_WM_NOTIFY:
        if (nId == 1037)
            g_MainTabs.OnSelChange(TOOL_TCN_SELCHANGE);
        break;
    case TOOL_WM_CLOSE:
        // Posted, not sent, so that the dialog is destroyed from the loop and not inside the
        // window procedure that reported the close.
        PostDialogCommand(pDlg, 1104);
        break;
    case TOOL_WM_DESTROY:
        ReleaseDirect3D();
        ReleasePadDevices();
        g_hMainDlg = nullptr;
        break;
    default:
        break;
    }
}

CDialogModel* CreateMainDialog()
{
    return CreateDialogModel(BuildDialogTemplate(IDD_MAIN), nullptr, MainDlgProc);
}

// ---- processes ----

bool LaunchGame(std::string* pstrError)
{
    const std::string path = VrnProgramDir() + "/vrn_win3";
    return Spawn(path.c_str(), false, {path}, pstrError);
}

bool OpenFolderInBrowser(const char* pszFolder)
{
    std::string folder = VrnResolvePath(pszFolder);
    return Spawn("xdg-open", true, {"xdg-open", folder}, nullptr);
}

void ReapChildren()
{
    // waitpid gives 0 while the remaining children still run and -1 when there are none; both end
    // the loop without blocking.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// ---- entry ----

int ConfigToolMain(HINSTANCE, int nShowCmd)
{
    // One atomic create-and-test: of two tools started together only one
    // holds the mutex.
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, TOOL_MUTEX_NAME);
    // CreateMutexA returns a valid handle even when the name already exists, so only the last
    // error, read at once, reveals a second start.
    if (hMutex && VrnSyncLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(hMutex);
        if (HWND h = FindWindowA(g_szToolWindowClass, g_szToolCaption))
            SetForegroundWindow(h);
        return 0;
    }
    if (!hMutex)
        ConfigDebugPrint("the single-instance lock is not available\n");

    GetModuleFileNameA(nullptr, g_szProgramFolder, MAX_PATH);
    if (char* slash = std::strrchr(g_szProgramFolder, '\\'))
        slash[1] = 0;

    const int rc = RunToolView(nShowCmd);
    if (hMutex)
        CloseHandle(hMutex);
    return rc;
}
