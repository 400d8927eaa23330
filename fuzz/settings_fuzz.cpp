// The settings reader on arbitrary files, and the writer after it: what is
// saved from a record must read back as the same record.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "fuzz/scratch_folder.h"
#include "win_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzScratchFolder("vrn_settings_fuzz") + "/vrn_win3.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::string win = VrnToWindowsPath(path);

    SConfig first, second;
    LoadConfigFrom(&first, win.c_str());
    if (!SaveConfigTo(&first, win.c_str()))
        std::abort();
    LoadConfigFrom(&second, win.c_str());
    if (std::memcmp(&first, &second, sizeof(SConfig)) != 0)
        std::abort();
    return 0;
}
