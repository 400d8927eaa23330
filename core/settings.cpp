// Settings file: placeholder bodies until the reader and writer land.
#include "core/settings.h"

#include <cstring>

SConfig g_Config;
char g_szConfigPath[MAX_PATH];

bool LoadRegistry()
{
    std::memset(&g_Config, 0, sizeof(g_Config));
    return true;
}
bool SaveRegistry() { return false; }
void LoadConfigFrom(SConfig* pConfig, const char*) { std::memset(pConfig, 0, sizeof(*pConfig)); }
bool SaveConfigTo(const SConfig*, const char*) { return false; }
bool WriteProfileInt(const char*, const char*, int) { return false; }
bool WriteProfileData(const char*, const char*, const BYTE*, int) { return false; }
BYTE ReadProfileData(const char*) { return 0; }
