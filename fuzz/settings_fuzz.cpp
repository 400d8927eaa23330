// The settings reader on arbitrary files, and the writer after it: what is
// saved from a record must read back as the same record.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "win_file.h"

namespace {

std::string folder;

std::string Folder()
{
    if (folder.empty()) {
        char tmpl[] = "/tmp/vrn_settings_fuzz_XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        folder = tmpl;
        std::atexit([] {
            std::remove((folder + "/vrn_win3.ini").c_str());
            std::remove((folder + "/vrn_win3.ini.tmp").c_str());
            std::remove(folder.c_str());
        });
    }
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Folder() + "/vrn_win3.ini";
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
