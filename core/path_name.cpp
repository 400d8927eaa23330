/*
 * Strips folders and extensions by plain text search, without touching the disk; PathStem builds
 * on PathWithoutExtension.
 */
#include "core/path_name.h"

std::string PathWithoutExtension(const char* pszPath)
{
    std::string s = pszPath;
    const size_t nSep = s.find_last_of("\\/");
    // "a.b/c.tar.gz" becomes "a.b/c".
    const size_t nDot = s.find('.', nSep == std::string::npos ? 0 : nSep + 1);
    if (nDot != std::string::npos)
        s.erase(nDot);
    return s;
}

std::string PathStem(const char* pszPath)
{
    const std::string s = PathWithoutExtension(pszPath);
    const size_t nSep = s.find_last_of("\\/");
    return nSep == std::string::npos ? s : s.substr(nSep + 1);
}
