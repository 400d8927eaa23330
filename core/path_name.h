// Taking apart the Windows-style paths loaders are given (either separator).
#pragma once

#include <string>

// The path without the extension of its file name: everything from the
// first dot after the last separator on (folder names may hold dots).
std::string PathWithoutExtension(const char* pszPath);
// The file name alone, without its extension.
std::string PathStem(const char* pszPath);
