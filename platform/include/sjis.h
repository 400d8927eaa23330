// Shift-JIS (code page 932) <-> UTF-8 at the operating system's edge:
// file names, window titles, message boxes.
#pragma once

#include <string>
#include <string_view>

// Bytes that do not convert are kept as they are, so nothing is lost.
std::string VrnSjisToUtf8(std::string_view sjis);
std::string VrnUtf8ToSjis(std::string_view utf8);
