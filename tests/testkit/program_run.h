// Runs the real program (or any command line) headless, with a user folder
// of its own, and gives back what it wrote.
#pragma once

#include <string>

namespace testkit {

// The environment of a headless run whose user, data, settings and runtime
// folders are all home (made private first, or the runtime folder would not
// count), with the sanitizers' default checks: "HOME=... SDL_...=... ".
std::string HeadlessEnvironment(const std::string& home);

// Runs the shell command line; its standard output and error together.
// *pnExitCode is its exit code, or -1 when it did not exit by itself.
std::string RunCommand(const std::string& commandLine, int* pnExitCode);

// Whether the output holds a sanitizer's report.
bool HasSanitizerReport(const std::string& output);

}  // namespace testkit
