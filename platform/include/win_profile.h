// Private-profile (.ini) files, read and written with Windows' rules:
// section and key names without regard to case, blanks around names and
// values trimmed, a value in matching quotes loses them, the first of
// duplicate sections and keys wins, values cut to the caller's buffer,
// integers with a sign and a 0x prefix. Writes change only the line of the
// key (or append to the section, or append the section), keep every other
// byte, and replace the file through a temporary file.
#pragma once

#include <string>
#include <vector>

#include "win_types.h"

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
// A null key deletes the section, a null value deletes the key.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// One profile file in memory, for callers that read or write many keys at
// once: the functions above are Load + one call + Save.
class VrnProfileFile {
public:
    // Reads the file (a missing file is an empty profile). lpFileName is a
    // Windows path.
    bool Load(LPCSTR lpFileName);
    void LoadText(const std::string& text);
    // Writes through a temporary file, flushed and renamed over the old one.
    bool Save(LPCSTR lpFileName) const;
    std::string Text() const;

    // The same results and buffer rules as the A-functions.
    DWORD GetString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString, DWORD nSize) const;
    UINT GetInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) const;
    void WriteString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);

private:
    struct Line {
        std::string text;    // raw, without the line end
    };
    int FindSection(const char* name) const;
    int FindKey(int section, const char* key) const;
    int SectionEnd(int section) const;
    std::vector<Line> m_lines;
};
