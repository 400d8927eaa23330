// Windows path to Linux path for the sound readers (backslashes, any letter
// case). Shift-JIS names are not expected among sound files.
#pragma once

#include <string>

std::string VrnSoundPath(const char* pszWindowsPath);
