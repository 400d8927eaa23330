// The configuration tool with scripted user actions, for the tests that run
// it as a real process: each argument is one action, taken one a frame once
// the main dialog is up.
//   click:ID   a click on a button of the main dialog
//   wait:PATH  waits until the file exists
//   close      the caption's close box
//   fail-d3d   (first) Direct3D 8 is missing
#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config_tool/tool_shell.h"
#include "config_tool/tool_view.h"
#include "render/device_manager.h"
#include "win_sync.h"
#include "win_window.h"

namespace {

std::vector<std::string> g_actions;
size_t g_next;
bool g_announced;

void Step()
{
    if (!g_hMainDlg)
        return;
    if (!g_announced) {
        std::fprintf(stderr, "main dialog shown\n");
        g_announced = true;
    }
    if (g_next >= g_actions.size())
        return;
    const std::string& a = g_actions[g_next];
    if (a.rfind("click:", 0) == 0) {
        ++g_next;
        ClickControl(g_hMainDlg, std::atoi(a.c_str() + 6));
    } else if (a.rfind("wait:", 0) == 0) {
        struct stat st;
        if (stat(a.c_str() + 5, &st) == 0)
            ++g_next;
        SDL_Delay(10);
    } else if (a == "close") {
        ++g_next;
        PostMessageA(g_hToolWindow, WM_CLOSE, 0, 0);
    } else {
        ++g_next;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "fail-d3d") == 0)
            SetDirect3DCreateHook([](UINT) -> IDirect3D8* { return nullptr; });
        else
            g_actions.push_back(argv[i]);
    }
    SetToolFrameHook(Step);
    const int rc = ConfigToolMain(nullptr, SW_SHOWNORMAL);
    std::fprintf(stderr, "raised %d\n", VrnRaiseRequestCount());
    return rc;
}
