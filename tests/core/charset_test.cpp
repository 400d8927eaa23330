/*
 * Checks that narrow literals reach the program as Shift-JIS bytes, that the title survives
 * conversion to UTF-8 and back, and that IsSjisLeadByte marks the bytes that open a two-byte
 * character.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app_state.h"
#include "core/frame_util.h"
#include "sjis.h"
#include "testkit/log_capture.h"

namespace {

// Game code keeps narrow literals in Shift-JIS.
TEST(Charset, LogTextLiteralIsShiftJis)
{
    const std::string text = "メモリ確保[今回%8xh][合計%8xh]\n";
    EXPECT_EQ(HexBytes(text),
              "83 81 83 82 83 8A 8A 6D 95 DB 5B 8D A1 89 F1 25 38 78 68 5D 5B 8D 87 8C 76 25 38 78 68 5D 0A");
}

TEST(Charset, TitleIsShiftJisAndConvertsBackToUtf8)
{
    EXPECT_EQ(HexBytes(g_szAppTitle), "83 94 83 40 83 8B 83 6C 83 8B 20 95 97 82 CC 8A C2 8B 4C 20 54 65 72 74 69 61");
    // The u8 prefix keeps this literal in UTF-8 whatever encoding narrow literals get, so it can
    // stand as the other side of the conversion.
    const char8_t utf8[] = u8"ヴァルネル 風の環記 Tertia";
    EXPECT_EQ(VrnSjisToUtf8(g_szAppTitle), std::string(reinterpret_cast<const char*>(utf8)));
    EXPECT_EQ(VrnUtf8ToSjis(reinterpret_cast<const char*>(utf8)), std::string(g_szAppTitle));
}

TEST(Charset, SjisLeadBytes)
{
    struct Case {
        BYTE by;
        bool lead;
    };
    const Case cases[] = {
        {0x00, false}, {0x41, false}, {0x7F, false}, {0x80, true}, {0x81, true}, {0x9F, true},
        {0xA0, false}, {0xB1, false}, {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFF, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSjisLeadByte(c.by), c.lead) << std::hex << int(c.by);
    // Every double-byte character of the title starts with a lead byte;
    // the half-width characters do not.
    const std::string title = g_szAppTitle;
    // The title's 26 bytes make 17 characters: nine take two bytes each, and the two spaces and
    // six Latin letters take one.
    size_t chars = 0;
    for (size_t i = 0; i < title.size(); ++chars)
        i += IsSjisLeadByte(static_cast<BYTE>(title[i])) ? 2 : 1;
    EXPECT_EQ(chars, 17u);
}

} // namespace
