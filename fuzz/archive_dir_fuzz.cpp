// The archive reader on arbitrary directory and data files. The input is a
// little-endian u32 directory length, the directory file, then the data
// file of archive 0. Every entry is loaded by id and by name into bounded
// buffers; nothing may be written past them.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/archive.h"
#include "win_base.h"

namespace {

std::string folder;

// Makes the temporary folder on the first call; later inputs overwrite the same two files in it.
std::string Folder()
{
    if (folder.empty()) {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/vrn_archive_fuzz_XXXXXX";
        if (!mkdtemp(tmpl))
            std::abort();
        folder = tmpl;
        // The files go first, since a folder must be empty to be removed. Registered after the
        // global string was constructed, the handler runs before that string is destroyed.
        std::atexit([] {
            std::remove((folder + "/VRN_DT00.DIR").c_str());
            std::remove((folder + "/VRN_DT00.DAT").c_str());
            std::remove(folder.c_str());
        });
        setenv("VRN_GAME_DIR", folder.c_str(), 1);
        VrnResetProgramDir();
    }
    return folder;
}

void Write(const std::string& path, const uint8_t* p, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    // With no bytes, opening for writing has already left an empty file, which is a case to test
    // too.
    if (n)
        std::fwrite(p, 1, n, f);
    std::fclose(f);
}

constexpr DWORD kReadSize = 1 << 16;
constexpr DWORD kOut = 4096;
// Bytes of 0xA5 behind each buffer that the reader is not told about; a changed one means a write
// past the end.
constexpr size_t kGuard = 32;

bool GuardIntact(const std::vector<BYTE>& v, size_t from)
{
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] != 0xA5)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<BYTE> table(ARCHIVE_DIR_TABLE_SIZE);
    static std::vector<BYTE> read(kReadSize + kGuard);
    const std::string folder = Folder();
    if (size < 4)
        return 0;
    uint32_t dirLen;
    std::memcpy(&dirLen, data, 4);
    data += 4;
    size -= 4;
    // A length beyond the input gives everything to the directory: with 10 bytes left and a length
    // of 50, the directory gets 10 and the data file 0.
    if (dirLen > size)
        dirLen = static_cast<uint32_t>(size);
    Write(folder + "/VRN_DT00.DIR", data, dirLen);
    Write(folder + "/VRN_DT00.DAT", data + dirLen, size - dirLen);

    std::fill(read.begin(), read.end(), 0xA5);
    SetArchiveWorkAreas(table.data(), read.data(), kReadSize);
    LoadArchiveDirs();
    std::vector<BYTE> out(kOut + kGuard, 0xA5);
    const DWORD count = GetArchiveEntryCount(0);
    for (DWORD i = 0; i < count && i < 32; ++i) {
        LoadDataBZ(out.data(), MakeEntryId(0, i), kOut);
        // Starts 100 bytes in, so 3996 bytes remain before the end pointer.
        BYTE* cur = out.data() + 100;
        LoadDataBZnext(&cur, MakeEntryId(0, i), out.data() + kOut);
        const SArchiveEntry* e = GetArchiveEntry(MakeEntryId(0, i));
        char name[14];
        // The stored name may fill all 13 bytes, so the terminator is added here.
        std::memcpy(name, e->szName, 13);
        name[13] = 0;
        FindArchiveEntry(0, name);
        LoadDataNameBZ(out.data(), -1, name, kOut);
    }
    // One past the last index, to try an entry that the directory does not hold.
    LoadDataBZ(out.data(), MakeEntryId(0, count), kOut);
    if (!GuardIntact(out, kOut) || !GuardIntact(read, kReadSize))
        std::abort();
    SetArchiveWorkAreas(nullptr, nullptr, 0);
    return 0;
}
