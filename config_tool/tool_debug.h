// The tool's debug lines: formatted into 256 bytes (longer text is cut, never
// overflowed) and written to standard error when not empty.
#pragma once

void ConfigDebugPrint(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
