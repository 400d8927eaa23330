// Program entry. Until the start-up sequence is in place, the entry checks
// that the game's files are where the program looks for them and says
// clearly what is missing.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "win_base.h"

namespace {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    const std::string dir = VrnProgramDir();
    const char* firstArchive = "VRN_DT00.DIR";
    if (!FileExists(dir + "/" + firstArchive)) {
        std::fprintf(stderr,
                     "vrn_win3: the game's files were not found in %s (missing %s).\n"
                     "Pass the folder that holds the game's files as an argument, or set VRN_GAME_DIR.\n",
                     dir.c_str(), firstArchive);
        return 1;
    }
    std::fprintf(stderr, "vrn_win3: game files found in %s, but this build cannot start the game yet.\n",
                 dir.c_str());
    return 1;
}
