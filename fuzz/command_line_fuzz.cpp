// The command line and the program path as start-up reads them: switches,
// the "/DEBUG n" pair, argument splitting and the data folder derived from
// the program folder. Nothing may crash or write past a buffer; the data
// folder always ends in "data\" or is empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // First byte: where the program path ends and the command line begins.
    if (size == 0)
        return 0;
    const size_t split = data[0] % size;
    const std::string path(reinterpret_cast<const char*>(data + 1), split > 0 ? split - 1 : 0);
    const std::string line(reinterpret_cast<const char*>(data + 1 + path.size()), size - 1 - path.size());
    const std::string pathZ(path.c_str());
    const std::string lineZ(line.c_str());

    SStartSwitches sw;
    ParseStartSwitches(lineZ.c_str(), &sw);
    if (sw.bFullScreen > 1 || sw.bLogOn > 1 || sw.bUseArchive > 1)
        std::abort();
    if (lineZ.find("/LIB") != std::string::npos && sw.bUseArchive != 1)
        std::abort();
    for (const std::string& arg : SplitCommandLine(lineZ.c_str()))
        if (arg.find_first_of(" \t") != std::string::npos && lineZ.find('"') == std::string::npos)
            std::abort();

    for (size_t cap : {size_t{1}, size_t{8}, size_t{64}, size_t{260}}) {
        char buf[300];
        std::memset(buf, 0x55, sizeof(buf));
        MakeDataDir(pathZ.c_str(), buf, cap);
        const size_t n = strnlen(buf, cap);
        if (n >= cap || buf[cap] != 0x55)
            std::abort();
        if (n != 0 && (n < 5 || std::strcmp(buf + n - 5, "data\\") != 0))
            std::abort();
    }
    return 0;
}
