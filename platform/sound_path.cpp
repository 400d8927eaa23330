/*
 * Returns the path with its slashes turned if stat finds it, and otherwise rebuilds it component
 * by component, listing each directory under the spelling already found.
 */
#include "sound_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

std::string VrnSoundPath(const char* pszWindowsPath)
{
    std::string p = pszWindowsPath ? pszWindowsPath : "";
    for (char& c : p)
        if (c == '\\')
            c = '/';
    struct stat st {};
    if (p.empty() || stat(p.c_str(), &st) == 0)
        return p;
    // Match each component without regard to case.
    std::string out = p[0] == '/' ? "" : ".";
    size_t i = p[0] == '/' ? 1 : 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        const std::string part = p.substr(i, j - i);
        i = j + 1;
        if (part.empty())
            continue;
        const std::string dir = out.empty() ? "/" : out;
        // Keeps the requested spelling when nothing matches or the directory cannot be read, so
        // the result may name no file.
        std::string found = part;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcasecmp(e->d_name, part.c_str()) == 0) {
                    found = e->d_name;
                    if (found == part)
                        break;
                }
            }
            closedir(d);
        }
        out += "/" + found;
    }
    // Drops the "." that only gave the search a starting directory: "./bgm/a.wav" becomes
    // "bgm/a.wav".
    if (p[0] != '/' && out.rfind("./", 0) == 0)
        out.erase(0, 2);
    return out;
}
