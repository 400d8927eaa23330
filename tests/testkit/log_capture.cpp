/*
 * Gives the running test a folder of its own, has the debug log written there and splits the file
 * back into entries. The constructor remembers the working directory before entering the folder,
 * and the destructor closes the log and returns. The working directory and g_bLogOn belong to the
 * whole process, so captures should not overlap.
 */
#include "testkit/log_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/app_state.h"
#include "core/debug_log.h"

CLogCapture::CLogCapture()
{
    char szCwd[4096];
    if (getcwd(szCwd, sizeof(szCwd)))
        m_strPrevious = szCwd;
    const char* pszWork = std::getenv("VRN_TEST_WORK");
    std::string base = pszWork ? pszWork : (m_strPrevious.empty() ? "." : m_strPrevious);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "log";
    // Parameterised tests have '/' in their names, which would ask for nested folders that a
    // single mkdir cannot make.
    for (char& c : name)
        if (c == '/')
            c = '_';
    m_strFolder = base + "/" + name;
    // The result is ignored because the folder may remain from an earlier run; if there is none to
    // enter, the chdir below reports it.
    mkdir(m_strFolder.c_str(), 0755);
    if (chdir(m_strFolder.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << m_strFolder;
    // An old log must go before the new one is opened, so that its entries cannot mix with this
    // test's.
    std::remove("VRN_WIN.LOG");
    g_bLogOn = 1;
    OpenDebugLog();
}

CLogCapture::~CLogCapture()
{
    CloseDebugLog();
    g_bLogOn = 0;
    if (!m_strPrevious.empty() && chdir(m_strPrevious.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << m_strPrevious;
}

std::string CLogCapture::Bytes(const char* pszFile) const
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(m_strFolder + "/" + (pszFile ? pszFile : "VRN_WIN.LOG"), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> CLogCapture::Entries() const
{
    std::vector<std::string> entries;
    const std::string bytes = Bytes();
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0') {
            entries.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < bytes.size())
        entries.push_back(bytes.substr(start));  // an unterminated tail shows up as a last entry
    constexpr size_t kHeaderEntries = 3;
    // Fewer than three entries would put the start of the range past its end.
    if (entries.size() < kHeaderEntries)
        return {};
    return std::vector<std::string>(entries.begin() + kHeaderEntries, entries.end());
}

std::string HexBytes(const std::string& bytes)
{
    std::string out;
    char sz[4];
    // The unsigned type stops sign extension, so byte 0xFF prints as FF.
    for (unsigned char c : bytes) {
        std::snprintf(sz, sizeof(sz), "%02X", c);
        if (!out.empty())
            out += ' ';
        out += sz;
    }
    return out;
}
