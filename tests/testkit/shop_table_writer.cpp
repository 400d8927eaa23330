#include "testkit/shop_table_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/archive.h"
#include "core/app_state.h"
#include "testkit/archive_writer.h"
#include "testkit/data_table_writer.h"
#include "testkit/real_device.h"
#include "win_base.h"
#include "win_file.h"

namespace testkit {

namespace {

void PutWord(std::vector<uint8_t>& b, size_t at, size_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::vector<uint8_t> BuildShopTable(const std::vector<ShopSpec>& shops)
{
    const size_t nShops = shops.size();
    std::vector<uint8_t> b(2 * nShops + 18 * nShops, 0);
    for (size_t i = 0; i < nShops; ++i) {
        const ShopSpec& s = shops[i];
        const size_t at = 2 * nShops + 18 * i;
        if (s.present)
            PutWord(b, 2 * i, at);
        PutWord(b, at, s.id);
        PutWord(b, at + 2, s.type);
        PutWord(b, at + 4, s.count == 0xFFFF ? s.goods.size() : s.count);
        for (int k = 0; k < 8; ++k)
            b[at + 6 + k] = s.params[k];
        PutWord(b, at + 14, b.size());
        for (uint16_t g : s.goods) {
            b.push_back(static_cast<uint8_t>(g));
            b.push_back(static_cast<uint8_t>(g >> 8));
        }
        PutWord(b, at + 16, b.size());
        b.insert(b.end(), s.name.begin(), s.name.end());
        b.push_back(0);
    }
    return b;
}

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
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}

}  // namespace testkit
