// Shift-JIS text helpers and the Shift-JIS <-> UTF-8 conversion on arbitrary
// bytes: nothing may crash or write past its buffer, and ASCII survives a
// round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/frame_util.h"
#include "sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Conversions both ways, and back again.
    const std::string utf8 = VrnSjisToUtf8(bytes);
    const std::string sjis = VrnUtf8ToSjis(bytes);
    const std::string back = VrnUtf8ToSjis(utf8);
    VrnSjisToUtf8(sjis);
    bool ascii = true;
    for (unsigned char c : bytes)
        ascii = ascii && c < 0x80;
    if (ascii && (utf8 != bytes || sjis != bytes || back != bytes))
        std::abort();

    // Base names and joined paths from a zero-terminated copy.
    const std::string text(bytes.c_str());
    char szBase[BASE_NAME_MAX + 1];
    CopyBaseName(szBase, text.c_str());
    const size_t nBase = std::strlen(szBase);
    if (nBase > BASE_NAME_MAX || text.compare(0, nBase, szBase) != 0)
        std::abort();
    if (nBase < text.size() && nBase < BASE_NAME_MAX && text[nBase] != '.')
        std::abort();

    std::string joined(text.size() * 2 + 1, '\0');
    std::memcpy(joined.data(), text.c_str(), text.size() + 1);
    ConcatPath(joined.data(), szBase, joined.data());
    if (std::strlen(joined.c_str()) != text.size() + nBase)
        std::abort();
    return 0;
}
