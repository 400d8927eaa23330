// Shift-JIS <-> UTF-8 through iconv.
#include "sjis.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

namespace {

// Converts with one iconv descriptor; a byte sequence that does not convert
// is copied through unchanged and conversion resumes after it.
std::string Convert(const char* to, const char* from, std::string_view in)
{
    std::string out;
    if (in.empty())
        return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(in);
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[256];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof(buf);
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: keep the offending byte and go on.
            out.push_back(*src);
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string VrnSjisToUtf8(std::string_view sjis)
{
    for (unsigned char c : sjis)
        if (c >= 0x80)
            return Convert("UTF-8", "CP932", sjis);
    return std::string(sjis);
}

std::string VrnUtf8ToSjis(std::string_view utf8)
{
    for (unsigned char c : utf8)
        if (c >= 0x80)
            return Convert("CP932", "UTF-8", utf8);
    return std::string(utf8);
}
