// Runs a fuzz target over every file of its seed corpus, so that the corpus
// is checked by ordinary builds without libFuzzer. With --max-seconds=S a
// seed that takes more than S seconds of processor time fails the run: the
// fuzzer loads every seed before it starts, and a slow one on a loaded
// machine makes it time out before it has fuzzed anything.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Processor time of the whole process (a target's own threads count too);
// unlike the wall clock it does not grow with the machine's load.
double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    double dMaxSeconds = 0;
    std::vector<const char*> dirs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--max-seconds=", 14) == 0)
            dMaxSeconds = std::atof(argv[i] + 14);
        else
            dirs.push_back(argv[i]);
    }
    if (dirs.empty()) {
        std::fprintf(stderr, "usage: %s [--max-seconds=S] CORPUS_DIR...\n", argv[0]);
        return 2;
    }
    // An empty input first, as the fuzzer runs one: a target's one-time
    // set-up is not any seed's time.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(&kNothing, 0);
    int files = 0, slow = 0;
    double dSlowest = 0;
    std::string slowest;
    for (const char* dir : dirs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(dir, ec)) {
            std::fprintf(stderr, "replay: no corpus folder %s\n", dir);
            return 1;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const double t0 = CpuSeconds();
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            const double dSeconds = CpuSeconds() - t0;
            if (dSeconds >= dSlowest) {
                dSlowest = dSeconds;
                slowest = entry.path().filename().string();
            }
            if (dMaxSeconds > 0 && dSeconds > dMaxSeconds) {
                std::fprintf(stderr, "replay: %s took %.2f s of processor time (at most %.2f s)\n",
                             entry.path().c_str(), dSeconds, dMaxSeconds);
                ++slow;
            }
            ++files;
        }
    }
    std::printf("replayed %d corpus files; the slowest, %s, took %.3f s\n", files, slowest.c_str(), dSlowest);
    return files > 0 && slow == 0 ? 0 : 1;
}
