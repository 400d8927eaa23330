// A settings file through the configuration tool: read, shown on every page,
// collected back and saved; what is saved must read back as the collected
// record.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config_tool/d3d_enum.h"
#include "config_tool/dialog_templates.h"
#include "config_tool/input_pages.h"
#include "config_tool/settings_pages.h"
#include "core/settings.h"
#include "fuzz/scratch_folder.h"
#include "win_file.h"

namespace {

// Two adapters as the enumeration would leave them, without a provider.
void FillTable()
{
    // The table is a global that outlives a run, so whatever the last input left in it is wiped
    // before it is filled.
    std::memset(static_cast<void*>(&g_ToolD3D), 0, sizeof(g_ToolD3D));
    g_ToolD3D.dwAdapterCount = 2;
    for (int a = 0; a < 2; ++a) {
        SD3DAdapterInfo& ad = g_ToolD3D.Adapters[a];
        ad.nOrdinal = a;
        ad.Identifier.DeviceId = 0x100 + a;
        std::snprintf(ad.Identifier.Description, sizeof(ad.Identifier.Description), "Adapter %d", a);
        // Adapter 0 gets one device (HAL) and adapter 1 gets two (HAL, then REF), which is what
        // the loop below fills with d <= a.
        ad.dwDeviceCount = 1 + a;
        for (int d = 0; d <= a; ++d) {
            SD3DDeviceInfo& dev = ad.Devices[d];
            dev.DeviceType = d ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
            dev.pszName = d ? "REF" : "HAL";
            dev.Caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
            dev.dwModeCount = 3;
            dev.Modes[0] = {640, 480, D3DFMT_R5G6B5};
            dev.Modes[1] = {640, 480, D3DFMT_X8R8G8B8};
            dev.Modes[2] = {1024, 768, D3DFMT_R8G8B8};
            dev.bCanDoWindowed = TRUE;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The same file goes by two names: this host path for the C library, and its Windows form for
    // the settings calls.
    const std::string path = FuzzScratchFolder("vrn_config_tool_fuzz") + "/vrn_win3.ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    // Empty input still leaves an empty file to load; the write is skipped because data may be
    // null then.
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::string win = VrnToWindowsPath(path);

    // The adapter table and g_Config are both filled before the dialog models are created from
    // them.
    FillTable();
    LoadConfigFrom(&g_Config, win.c_str());
    CDialogModel* pages[] = {CreateDialogModel(BuildDialogTemplate(IDD_VIDEO), nullptr, VideoPageProc),
                             CreateDialogModel(BuildDialogTemplate(IDD_SOUND), nullptr, SoundPageProc),
                             CreateDialogModel(BuildDialogTemplate(IDD_INPUT), nullptr, InputPageProc)};
    // Collecting comes before the models are destroyed, while the pages still hold what was shown.
    CollectVideoSettings(&g_VideoPage);
    CollectSoundSettings(&g_SoundPage);
    CollectInputSettings(&g_InputPage);
    for (CDialogModel* p : pages)
        DestroyDialogModel(p);
    // The copy is taken after all three pages have been collected, so it is the reference for both
    // the save and the comparison.
    const SConfig collected = g_Config;
    if (!SaveConfigTo(&collected, win.c_str()))
        std::abort();
    SConfig back;
    LoadConfigFrom(&back, win.c_str());
    // The records are compared byte for byte, so a value that the save drops or the load changes
    // ends the run.
    if (std::memcmp(&collected, &back, sizeof(SConfig)) != 0)
        std::abort();
    return 0;
}
