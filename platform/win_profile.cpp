// Private-profile files with Windows' reading and writing rules.
#include "win_profile.h"

#include <cstring>

#include "win_file.h"

namespace {

// Loads a profile file into a list of raw lines, answers queries by parsing those lines again on
// each call, and writes by changing lines in memory and saving the whole text. FindSection gives a
// header's index, SectionEnd the end of its body, and FindKey searches between the two. Comments,
// blank lines and the order of entries survive a write because untouched lines keep their text.
// The three profile functions at the end build a new VrnProfileFile for each call, so nothing is
// cached between them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Works on the half-open range from..to. `from` may equal the length, giving an empty string, but
// must not exceed it, because substr would throw.
std::string Trim(const std::string& s, size_t from = 0, size_t to = std::string::npos)
{
    if (to == std::string::npos || to > s.size())
        to = s.size();
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

// "[name]" -> name; false when the line is not a section header.
bool SectionName(const std::string& line, std::string* name)
{
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != '[')
        return false;
    // Without a closing bracket `close` is npos and Trim runs to the end of the line, so "[abc"
    // still names section abc. Text after the bracket is ignored.
    size_t close = line.find(']', i + 1);
    *name = Trim(line, i + 1, close);
    return true;
}

// "key = value" -> key and value; false for lines without '=' and comments.
bool KeyValue(const std::string& line, std::string* key, std::string* value)
{
    // The first '=' splits the line: "a=b=c" has key a and value b=c.
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    *key = Trim(line, 0, eq);
    // Tested after trimming, so an indented ';' also marks a comment. An empty key, as in "=5", is
    // accepted.
    if (!key->empty() && (*key)[0] == ';')
        return false;
    if (value) {
        *value = Trim(line, eq + 1);
        // A value in matching quotes is read without them.
        if (value->size() >= 2 && ((*value)[0] == '"' || (*value)[0] == '\'') && value->back() == (*value)[0])
            *value = value->substr(1, value->size() - 2);
    }
    return true;
}

// Copies a string into the caller's buffer, cut to fit: the length copied.
DWORD CopyCut(const std::string& s, LPSTR buf, DWORD size)
{
    // `size` must be at least 1, or size - 1 would wrap; GetString turns away 0 beforehand. A
    // 10-byte string in an 8-byte buffer gives 7 bytes and the zero.
    const size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    return static_cast<DWORD>(n);
}

// A list of names, each with its zero, and a final zero; cut lists end with
// two zeros and answer size - 2.
DWORD CopyList(const std::vector<std::string>& names, LPSTR buf, DWORD size)
{
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    std::string all;
    for (const auto& n : names) {
        all += n;
        all += '\0';
    }
    // "ab" and "cd" make 6 bytes with their zeros and need a buffer of 7; the answer is 6. With a
    // buffer of 6, four bytes are copied, two zeros follow and the answer is 4.
    if (all.size() + 1 <= size) {
        std::memcpy(buf, all.data(), all.size());
        buf[all.size()] = 0;
        if (all.empty() && size > 1)
            buf[1] = 0;
        return static_cast<DWORD>(all.size() == 0 ? 0 : all.size());
    }
    std::memcpy(buf, all.data(), size - 2);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

// Integer parsing as the profile reader does it: blanks, a sign, then a
// decimal number or one with a 0x, 0o or 0b prefix, up to the first
// character that is not a digit; overflow wraps.
UINT ParseInt(const std::string& s)
{
    size_t i = 0;
    // Skips control characters as well as spaces. The unsigned cast keeps bytes from 0x80 up from
    // comparing as negative and being skipped too.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    unsigned base = 10;
    // A prefix needs a character after the 0, so a lone "0" is read as decimal. "0x1F" gives 1 *
    // 16 + 15 = 31.
    if (i + 1 < s.size() && s[i] == '0') {
        const char p = Lower(s[i + 1]);
        if (p == 'x' || p == 'o' || p == 'b') {
            base = p == 'x' ? 16 : p == 'o' ? 8 : 2;
            i += 2;
        }
    }
    UINT v = 0;
    for (; i < s.size(); ++i) {
        const char c = Lower(s[i]);
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z')
            d = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        // Letters stand for 10 to 35, so this one test ends the number in any base: "12ab" stops
        // at a and gives 12, "0b102" stops at 2 and gives 2.
        if (d >= base)
            break;
        v = v * base + d;
    }
    // Negation is modulo 2^32: "-1" becomes 0xFFFFFFFF, which a caller reads back as -1 through a
    // signed type.
    return neg ? static_cast<UINT>(0u - v) : v;
}

} // namespace

// A missing file counts as an empty one and succeeds, which lets a write create it. False means a
// null name, a file that exists but does not open, or a failed read.
bool VrnProfileFile::Load(LPCSTR lpFileName)
{
    m_lines.clear();
    if (!lpFileName)
        return false;
    HANDLE h = CreateFileA(lpFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetFileAttributesA(lpFileName) == INVALID_FILE_ATTRIBUTES;  // missing = empty
    std::string text;
    char buf[65536];
    DWORD n = 0;
    bool ok = true;
    // Success with n == 0 is the end of the file; a failed read leaves ok false. What was read up
    // to then is still loaded.
    while ((ok = ReadFile(h, buf, sizeof(buf), &n, nullptr)) && n > 0)
        text.append(buf, n);
    CloseHandle(h);
    LoadText(text);
    return ok;
}

// Splits at '\n' and drops one '\r' before it. A final newline adds no empty line, and a last line
// without one is kept.
void VrnProfileFile::LoadText(const std::string& text)
{
    m_lines.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos)
            j = text.size();
        size_t end = j;
        if (end > i && text[end - 1] == '\r')
            --end;
        m_lines.push_back({text.substr(i, end - i)});
        i = j + 1;
    }
}

// Ends each line with CR LF, so a file with bare newlines is converted when it is saved.
std::string VrnProfileFile::Text() const
{
    std::string s;
    for (const auto& l : m_lines) {
        s += l.text;
        s += "\r\n";
    }
    return s;
}

// Writes a neighbouring .tmp file and moves it over the target, so a failed write leaves the old
// file as it was.
bool VrnProfileFile::Save(LPCSTR lpFileName) const
{
    if (!lpFileName)
        return false;
    const std::string text = Text();
    const std::string temp = std::string(lpFileName) + ".tmp";
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    // A short write counts as a failure. The flush comes before the move, so the old contents are
    // not replaced by data that has not been flushed.
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size() &&
                    FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok || !MoveFileExA(temp.c_str(), lpFileName, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(temp.c_str());
        return false;
    }
    return true;
}

// With duplicate sections the first one wins; later ones are still listed by GetString but their
// keys are not reached.
int VrnProfileFile::FindSection(const char* name) const
{
    std::string s;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (SectionName(m_lines[i].text, &s) && VrnEqualNoCase(s, name))
            return static_cast<int>(i);
    return -1;
}

// Index of the next header, or the line count for the last section; the body is section + 1 up to
// but not including it.
int VrnProfileFile::SectionEnd(int section) const
{
    std::string s;
    size_t i = static_cast<size_t>(section) + 1;
    while (i < m_lines.size() && !SectionName(m_lines[i].text, &s))
        ++i;
    return static_cast<int>(i);
}

int VrnProfileFile::FindKey(int section, const char* key) const
{
    std::string k;
    const int end = SectionEnd(section);
    for (int i = section + 1; i < end; ++i)
        if (KeyValue(m_lines[static_cast<size_t>(i)].text, &k, nullptr) && VrnEqualNoCase(k, key))
            return i;
    return -1;
}

DWORD VrnProfileFile::GetString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                DWORD nSize) const
{
    if (!lpReturnedString || nSize == 0)
        return 0;
    if (!lpAppName) {
        std::vector<std::string> names;
        std::string s;
        for (const auto& l : m_lines)
            if (SectionName(l.text, &s))
                names.push_back(s);
        return CopyList(names, lpReturnedString, nSize);
    }
    const int section = FindSection(lpAppName);
    if (!lpKeyName) {
        std::vector<std::string> names;
        if (section >= 0) {
            std::string k;
            const int end = SectionEnd(section);
            for (int i = section + 1; i < end; ++i)
                if (KeyValue(m_lines[static_cast<size_t>(i)].text, &k, nullptr))
                    names.push_back(k);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    const int key = section >= 0 ? FindKey(section, lpKeyName) : -1;
    // A key with an empty value counts as found and answers an empty string, not the default.
    if (key >= 0) {
        std::string k, v;
        KeyValue(m_lines[static_cast<size_t>(key)].text, &k, &v);
        return CopyCut(v, lpReturnedString, nSize);
    }
    // The default loses its trailing blanks.
    std::string def = lpDefault ? lpDefault : "";
    while (!def.empty() && def.back() == ' ')
        def.pop_back();
    return CopyCut(def, lpReturnedString, nSize);
}

UINT VrnProfileFile::GetInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) const
{
    if (!lpAppName || !lpKeyName)
        return static_cast<UINT>(nDefault);
    char buf[30];
    // The empty default makes a missing key and an empty value both return length 0, and so
    // nDefault. Text without digits, such as "abc", goes on to ParseInt and gives 0.
    if (GetString(lpAppName, lpKeyName, "", buf, sizeof(buf)) == 0)
        return static_cast<UINT>(nDefault);
    return ParseInt(buf);
}

// A null key deletes the section, a null string deletes the key, and otherwise the value is
// replaced or added. Only the lines in memory change until Save runs.
void VrnProfileFile::WriteString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString)
{
    if (!lpAppName)
        return;
    int section = FindSection(lpAppName);
    if (!lpKeyName) {
        if (section >= 0)
            m_lines.erase(m_lines.begin() + section, m_lines.begin() + SectionEnd(section));
        return;
    }
    const int key = section >= 0 ? FindKey(section, lpKeyName) : -1;
    if (!lpString) {
        if (key >= 0)
            m_lines.erase(m_lines.begin() + key);
        return;
    }
    if (key >= 0) {
        // The key keeps its spelling and place; only its value changes.
        std::string k;
        KeyValue(m_lines[static_cast<size_t>(key)].text, &k, nullptr);
        // The key comes back trimmed, so writing 2 over "Key = 1" leaves "Key=2".
        m_lines[static_cast<size_t>(key)].text = k + "=" + lpString;
        return;
    }
    const std::string line = std::string(lpKeyName) + "=" + lpString;
    if (section < 0) {
        m_lines.push_back({"[" + std::string(lpAppName) + "]"});
        m_lines.push_back({line});
        return;
    }
    // After the section's last line that is not blank.
    int at = SectionEnd(section);
    // Keeps the blank lines before the next header below the new entry. With the header at 3, a
    // key at 4, a blank at 5 and the next header at 6, `at` goes from 6 to 5. It stops right after
    // the section's own header.
    while (at > section + 1 && Trim(m_lines[static_cast<size_t>(at - 1)].text).empty())
        --at;
    m_lines.insert(m_lines.begin() + at, {line});
}

// Load's result is ignored: a file that cannot be opened has no lines, so the answer is nDefault.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    VrnProfileFile f;
    f.Load(lpFileName);
    return f.GetInt(lpAppName, lpKeyName, nDefault);
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName)
{
    VrnProfileFile f;
    f.Load(lpFileName);
    return f.GetString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpFileName)
        return FALSE;
    if (!lpAppName)
        return TRUE;  // flushing a cache this layer does not keep
    VrnProfileFile f;
    if (!f.Load(lpFileName))
        return FALSE;  // unreadable: do not replace what cannot be kept
    f.WriteString(lpAppName, lpKeyName, lpString);
    return f.Save(lpFileName);
}
