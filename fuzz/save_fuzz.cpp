// Save files come from the user's folder: arbitrary bytes of any size go
// through the save checks (against a scene archive of four scenes), and an
// accepted image becomes the live record and goes through what a load does
// next: the game clock set to its play time and run on, the inventory sort
// and the status rebuild of every character.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/frame_timer.h"
#include "fuzz/scratch_folder.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/save_file.h"
#include "win_file.h"

namespace {

constexpr DWORD kSceneArchive = 0x21;
constexpr DWORD kScenes = 4;

// The directory of the scene archive: scenes 0x210000 to 0x210003, the
// third of them empty.
void MountSceneArchive()
{
    static std::string s_strDir;
    static std::vector<BYTE> s_DirTable(ARCHIVE_DIR_TABLE_SIZE), s_ReadBuffer(4096);
    const std::string folder = FuzzScratchFolder("vrn_save_fuzz");
    s_strDir = folder + "/VRN_DT21.DIR";
    std::vector<uint8_t> dir(16 + kScenes * ARCHIVE_ENTRY_SIZE, 0);
    std::memcpy(dir.data() + 8, &kScenes, 4);
    for (DWORD i = 0; i < kScenes; ++i) {
        SArchiveEntry e{};
        std::snprintf(e.szName, sizeof(e.szName), "SCENE%u  ._SN", static_cast<unsigned>(i));
        e.dwSize = i == 2 ? 0 : 100;
        e.dwOffset = i * 100;
        std::memcpy(dir.data() + 16 + i * ARCHIVE_ENTRY_SIZE, &e, sizeof(e));
    }
    FILE* f = std::fopen(s_strDir.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(dir.data(), 1, dir.size(), f);
    std::fclose(f);
    // Runs before the scratch folder's own clean-up, which removes the folder.
    std::atexit([] { std::remove(s_strDir.c_str()); });
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
    SetArchiveWorkAreas(s_DirTable.data(), s_ReadBuffer.data(), static_cast<DWORD>(s_ReadBuffer.size()));
    LoadArchiveDirs();
    if (GetArchiveEntryCount(kSceneArchive) != kScenes)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bMounted = (MountSceneArchive(), true);
    (void)s_bMounted;
    if (!CheckSaveImage(data, size))
        return 0;
    std::memcpy(&g_GameState, data, SAVE_FILE_SIZE);
    // The clock from the play time, as a load sets it, and run on for a few
    // long passes with the field's logic steps.
    CFrameTimer& t = g_FrameTimer;
    t.m_dwGameTime = t.m_dwSavedTime = g_GameState.m_dwPlayTime;
    t.m_dAccumTime = g_GameState.m_dwPlayTime;
    t.m_dwLogicMark = g_GameState.m_dwPlayTime - 40;
    t.m_bPaused = 0;
    t.m_fSpeed = 1.0f;
    for (int i = 0; i < 3; ++i) {
        t.m_fPending = 100.0f;
        if (t.IsLogicStep()) {
            t.Accumulate();
            t.AdvanceLogicMark();
        }
    }
    SortItems();
    RecalcAllChrStatus();
    return 0;
}
