// Requests to the single-instance server come from any process of the user:
// a malformed one is refused, a complete one gets an answer of its kind, and
// nothing reads past the bytes received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "win_sync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bPublished = [] {
        VrnPublishWindow(reinterpret_cast<HWND>(0x1000), "Tarsil", "title");
        return true;
    }();
    (void)s_bPublished;
    if (size > kMaxInstanceRequest)
        size = kMaxInstanceRequest;
    const int need = VrnInstanceRequestSize(data, size);
    if (need > static_cast<int>(size))
        std::abort();
    if (need > 0) {
        const std::string answer = VrnAnswerInstanceRequest(data, static_cast<size_t>(need));
        const size_t want = data[0] == 'F' ? 8 : 1;
        if (answer.size() != want)
            std::abort();
    } else if (!VrnAnswerInstanceRequest(data, size).empty()) {
        std::abort();
    }
    VrnTakeRaiseRequests([](HWND) {});
    return 0;
}
