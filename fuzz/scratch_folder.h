// A private scratch folder in /tmp for fuzz targets that go through files;
// it holds one settings file and is removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string FuzzScratchFolder(const char* pszPrefix)
{
    static std::string folder;
    if (folder.empty()) {
        std::string tmpl = std::string("/tmp/") + pszPrefix + "_XXXXXX";
        if (!mkdtemp(tmpl.data()))
            std::abort();
        folder = tmpl;
        std::atexit([] {
            std::remove((folder + "/vrn_win3.ini").c_str());
            std::remove((folder + "/vrn_win3.ini.tmp").c_str());
            std::remove(folder.c_str());
        });
    }
    return folder;
}
