// Linux entry point of the game: turns the argument vector into the
// Windows command line the game parses, after taking out the game folder.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "sjis.h"
#include "win_base.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

int main(int argc, char** argv)
{
    std::string cmdLine;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An argument naming an existing folder is the folder of the game's
        // files; the game's own switches ("/LOG", "/WINDOW_MODE", ...) are
        // not folders.
        struct stat st {};
        if (stat(arg.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            setenv("VRN_GAME_DIR", arg.c_str(), 1);
            VrnResetProgramDir();
            continue;
        }
        if (!cmdLine.empty())
            cmdLine += ' ';
        cmdLine += VrnUtf8ToSjis(arg);
    }
    return WinMain(nullptr, nullptr, cmdLine.data(), 1);
}
