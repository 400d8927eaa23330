// Arbitrary save files of both sizes through the slot summary, the detail
// window's look-ups and the previous title's conversion. The first byte
// picks the size the rest is cut or padded to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "menu/carry_over.h"
#include "menu/save_list.h"
#include "script/game_state.h"
#include "win_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool bPrev = data[0] & 1;
    const DWORD dwSize = bPrev ? PREV_SAVE_FILE_SIZE : SAVE_FILE_SIZE;
    std::vector<uint8_t> bytes(dwSize, 0);
    // The rest repeats over the record so that far fields get values too.
    if (size > 1)
        for (DWORD i = 0; i < dwSize; ++i)
            bytes[i] = data[1 + i % (size - 1)];
    const std::string path = FuzzScratchFolder("vrn_menu_save_fuzz") + "/save.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string win = VrnToWindowsPath(path);

    g_SaveListMenu.m_nCursor = 0;
    g_SaveList = SSaveListState{};
    SYSTEMTIME t{};
    if (bPrev) {
        static SPrevGameState s_Record;
        if (ReadPrevSave(win, &s_Record, &t)) {
            IsPrevClearSave(s_Record);
            ConvertPrevSave(&g_SaveWork, s_Record);
            g_SaveList.rows[0].byValid = 1;
            g_SaveDetailWindow.m_nMode = SAVE_DETAIL_PREV;
        }
    } else if (ReadSaveImage(win, &g_SaveWork, &t)) {
        ReadSaveSummary(g_SaveWork, t, &g_SaveList.rows[0]);
        IsClearSave(g_SaveWork);
        g_SaveDetailWindow.m_nMode = SAVE_DETAIL_THIS;
    }
    // The detail's look-ups (no device: nothing is drawn).
    g_SaveDetailWindow.m_wState |= WINDOW_DIRTY;
    g_SaveDetailWindow.DrawContents();
    g_SaveListMenu.m_wState |= WINDOW_DIRTY;
    g_SaveListMenu.DrawContents();
    std::remove(path.c_str());
    return 0;
}
