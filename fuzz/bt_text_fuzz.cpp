// Battle balloon and caption texts from arbitrary script bytes: the first
// two bytes choose the balloon time and which window takes the text, the
// rest is the text, at the very end of its own allocation. The balloon's
// formatted text must fit its buffer, end with the byte 2 and a zero and
// never split a double-byte character; the balloon and both captions must
// take it without reading past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "battle_script/bt_balloon.h"
#include "battle_script/bt_caption.h"
#include "core/frame_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const DWORD dwMs = static_cast<DWORD>(data[0]) * 97u;
    const uint8_t byWhich = data[1];
    // The text as a script hands it in: zero-ended, nothing after it.
    std::vector<char> text(data + 2, data + size);
    text.push_back(0);
    const char* pszText = text.data();

    char buf[BATTLE_BALLOON_TEXT + 1];
    std::memset(buf, 0x55, sizeof(buf));
    const int n = FormatBalloonText(buf, BATTLE_BALLOON_TEXT, pszText, dwMs);
    if (n < 1 || n + 1 > BATTLE_BALLOON_TEXT || buf[n - 1] != 2 || buf[n] != 0 ||
        static_cast<uint8_t>(buf[BATTLE_BALLOON_TEXT]) != 0x55)
        std::abort();
    // Every double-byte character kept whole: walk the text after the codes.
    const char* p = std::strchr(buf, 'A');
    if (!p)
        std::abort();
    const char* pEnd = buf + n - 1;
    for (++p; p < pEnd;) {
        if (!*p)
            std::abort();
        p += IsSjisLeadByte(static_cast<BYTE>(*p)) && p[1] ? 2 : 1;
    }
    if (p != pEnd)
        std::abort();

    switch (byWhich % 3) {
    case 0:
        BattleBalloon_Open(nullptr, pszText, dwMs);
        BattleBalloon_CloseAll();
        break;
    case 1:
        g_BattleCaptionWindow.Open(pszText, static_cast<int>(dwMs));
        g_BattleCaptionWindow.Hide();
        break;
    default:
        g_CommandCaptionWindow.SetText(pszText, 0);
        g_CommandCaptionWindow.Hide();
        break;
    }
    return 0;
}
