/*
 * Helps tests run a command line and judge its result. HeadlessEnvironment prepares the user
 * folder and returns assignments to put before a command, RunCommand gathers the output and exit
 * code, and HasSanitizerReport searches that output.
 */
#include "testkit/program_run.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace testkit {

std::string HeadlessEnvironment(const std::string& home)
{
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all, ec);
    // The trailing space lets a command follow directly. The empty ASAN_OPTIONS overrides one
    // inherited from the test's own environment.
    return "HOME=" + home + " XDG_DATA_HOME=" + home + " XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
           " ASAN_OPTIONS= SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ";
}

std::string RunCommand(const std::string& commandLine, int* pnExitCode)
{
    *pnExitCode = -1;
    FILE* p = popen((commandLine + " 2>&1").c_str(), "r");
    if (!p)
        return "cannot run: " + commandLine;
    std::string out;
    std::array<char, 256> buf;
    // A line longer than 255 characters arrives in several pieces, which the appending joins
    // again.
    while (fgets(buf.data(), buf.size(), p))
        out += buf.data();
    const int status = pclose(p);
    // pclose returns a wait status, from which the exit code must be extracted.
    if (WIFEXITED(status))
        *pnExitCode = WEXITSTATUS(status);
    return out;
}

bool HasSanitizerReport(const std::string& output)
{
    return output.find("ERROR: AddressSanitizer") != std::string::npos ||
           output.find("ERROR: LeakSanitizer") != std::string::npos ||
           output.find("runtime error") != std::string::npos ||
           output.find("WARNING: ThreadSanitizer") != std::string::npos;
}

}  // namespace testkit
