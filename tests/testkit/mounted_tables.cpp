/*
 * Builds an archive of tables in a folder of the running test and makes the archive code read from
 * it while the object lives. The constructor writes the files first, then redirects the program
 * folder, lends its two buffers and reads the directories last. The destructor restores the saved
 * folder and withdraws the buffers.
 */
#include "testkit/mounted_tables.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/app_state.h"
#include "core/archive.h"
#include "testkit/archive_writer.h"
#include "testkit/data_table_writer.h"
#include "testkit/real_device.h"
#include "win_base.h"
#include "win_file.h"

namespace testkit {

MountedTables::MountedTables(const std::map<int, std::vector<uint8_t>>& tables)
    : m_dirTable(ARCHIVE_DIR_TABLE_SIZE), m_readBuffer(ARCHIVE_READ_BUFFER_SIZE)
{
    // Absolute: a test may change the working folder (the log capture).
    const std::string folder = std::filesystem::absolute(MakeGameFolder()).string();
    ArchiveWriter w;
    AddTableArchive(w, tables);
    w.Write(folder);
    m_savedProgramDir = g_szProgramDir;
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(folder).c_str());
    SetArchiveWorkAreas(m_dirTable.data(), m_readBuffer.data(), static_cast<DWORD>(m_readBuffer.size()));
    LoadArchiveDirs();
}

MountedTables::~MountedTables()
{
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_savedProgramDir.c_str());
    // The buffers are members and are freed right after this body, so the global pointers to them
    // must be cleared first.
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}

}  // namespace testkit
