// Runs a program of the build in a process of its own, on the generated
// sample folder with a user folder of its own, and collects the "key value"
// lines it prints. For the benchmarks that measure a whole process: start-up
// time and resident memory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"

extern char** environ;

struct SChildRun {
    bool bOk = false;        // ran and exited with status 0
    std::string strError;    // why not
    double dSpawned = 0.0;   // BenchNow() just before the process was made
    std::multimap<std::string, std::string> lines;  // "key value" lines of standard output

    double Number(const std::string& key) const
    {
        auto it = lines.find(key);
        return it == lines.end() ? 0.0 : std::atof(it->second.c_str());
    }
};

// Runs path with the arguments; VRN_GAME_DIR names the sample folder and
// HOME and the XDG folders a fresh temporary folder, removed afterwards.
// A process that runs longer than nTimeoutSeconds is killed.
inline SChildRun RunSampleChild(const std::string& path, const std::vector<std::string>& args,
                                int nTimeoutSeconds = 120)
{
    SChildRun run;
    char szHome[] = "/tmp/vrn_bench_child_XXXXXX";
    if (!mkdtemp(szHome)) {
        run.strError = "no user folder";
        return run;
    }
    const std::string home = szHome;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        static const char* const kOwn[] = {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "VRN_GAME_DIR=",
                                           "VRN_INPUT_SCRIPT="};
        bool bOwn = false;
        for (const char* k : kOwn)
            bOwn = bOwn || std::strncmp(*e, k, std::strlen(k)) == 0;
        if (!bOwn)
            env.emplace_back(*e);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    env.push_back(std::string("VRN_GAME_DIR=") + VRN_SAMPLE_DATA_DIR);
    if (!std::getenv("SDL_VIDEODRIVER"))
        env.push_back("SDL_VIDEODRIVER=offscreen");
    if (!std::getenv("SDL_AUDIODRIVER"))
        env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::filesystem::remove_all(home);
        run.strError = "no pipe";
        return run;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addchdir_np(&fa, home.c_str());
    pid_t pid = 0;
    run.dSpawned = BenchNow();
    const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        const double dEnd = BenchNow() + nTimeoutSeconds;
        char buf[4096];
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            const double dLeft = dEnd - BenchNow();
            if (dLeft <= 0) {
                kill(pid, SIGKILL);
                run.strError = "timed out";
                break;
            }
            if (poll(&p, 1, static_cast<int>(dLeft * 1000) + 1) <= 0)
                continue;
            const ssize_t n = read(fds[0], buf, sizeof(buf));
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (run.strError.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            run.strError = path.substr(path.rfind('/') + 1) + " failed";
    } else {
        run.strError = "cannot start " + path;
    }
    close(fds[0]);
    std::filesystem::remove_all(home);
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        if (sp != std::string::npos)
            run.lines.emplace(line.substr(0, sp), line.substr(sp + 1));
    }
    run.bOk = run.strError.empty();
    return run;
}
