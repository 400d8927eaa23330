// Archives written by a test into a game folder and mounted as the
// program's, with a text-table area of the game's size; all undone at the
// end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/work_memory.h"
#include "script/data_table.h"
#include "testkit/archive_writer.h"
#include "testkit/real_device.h"
#include "win_base.h"
#include "win_file.h"

class MountedArchives {
public:
    explicit MountedArchives(const testkit::ArchiveWriter& w)
    {
        // Absolute: log captures change the working folder.
        m_strFolder = std::filesystem::absolute(testkit::MakeGameFolder()).string();
        m_strSavedDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(m_strFolder).c_str());
        g_pTextTable = m_Area.data();
        w.Write(m_strFolder);
        SetArchiveWorkAreas(m_DirTable.data(), m_ReadBuffer.data(), static_cast<DWORD>(m_ReadBuffer.size()));
        LoadArchiveDirs();
    }
    ~MountedArchives()
    {
        ClearTextTables();
        g_pTextTable = nullptr;
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_strSavedDir.c_str());
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
    }
    MountedArchives(const MountedArchives&) = delete;
    MountedArchives& operator=(const MountedArchives&) = delete;

    std::vector<BYTE> m_Area = std::vector<BYTE>(WORK_TEXT_TABLE_SIZE);

private:
    std::string m_strFolder, m_strSavedDir;
    std::vector<BYTE> m_DirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> m_ReadBuffer = std::vector<BYTE>(2 << 20);
};
