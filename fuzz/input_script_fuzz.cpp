// The input-script reader on arbitrary text: nothing may crash, a script
// either reads or names the line it stopped at, and what reads stays
// within the ranges the runner relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<SInputCommand> commands;
    std::string error;
    if (!ParseInputScript(text, &commands, &error)) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    for (const SInputCommand& c : commands) {
        switch (c.kind) {
        case SInputCommand::Move:
            if (c.nA < 0 || c.nA > 639 || c.nB < 0 || c.nB > 479)
                std::abort();
            break;
        case SInputCommand::Wait:
        case SInputCommand::Timeout:
        case SInputCommand::Step:
            if (c.nA < 0)
                std::abort();
            break;
        case SInputCommand::Resize:
        case SInputCommand::WindowSize:
            if (c.nA < 64 || c.nA > 8192 || c.nB < 64 || c.nB > 8192)
                std::abort();
            break;
        case SInputCommand::WaitLog:
        case SInputCommand::Capture:
            if (c.strText.empty())
                std::abort();
            break;
        case SInputCommand::DeviceLost:
        case SInputCommand::Quit:
            if (c.nA != 0 || c.nB != 0 || !c.strText.empty())
                std::abort();
            break;
        default:
            break;
        }
    }
    return 0;
}
