// Turns the debug log on inside a scratch folder of the running test and
// reads back what was written.
#pragma once

#include <string>
#include <vector>

class CLogCapture {
public:
    // Makes and enters a folder named after the current test (so tests
    // running side by side never share a log), turns the log on and opens it.
    CLogCapture();
    // Closes the log, turns it off and goes back to the previous folder.
    ~CLogCapture();
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

    const std::string& Folder() const { return m_strFolder; }
    // Every byte of the named file in the folder (the log by default).
    std::string Bytes(const char* pszFile = nullptr) const;
    // The entries after the three header entries, each without its zero byte.
    std::vector<std::string> Entries() const;

private:
    std::string m_strFolder;
    std::string m_strPrevious;
};

// Bytes as "61 0D 0A 00", for readable failure output.
std::string HexBytes(const std::string& bytes);
