/*
 * Collects entries per archive number in memory and writes each archive as a directory file and a
 * data file. Adding an entry appends its bytes to the archive's data and records where they lie;
 * the directory image is built from these records only when it is asked for, so sizes, offsets and
 * the count can still be changed before that.
 */
#include "testkit/archive_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace testkit {

namespace {

// Overwrites in place, so the four bytes must already exist in v.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open shows here too, because writing to an unopened stream sets its error state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace

// Splits at the last dot, then pads or cuts the parts to 8 and 3 characters. The result is always
// 12 characters long, which DirBytes relies on when it copies the name.
std::string ArchiveWriter::PaddedName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base.substr(0, 8) + "." + ext.substr(0, 3);
}

int ArchiveWriter::Add(int archive, const std::string& name, const std::vector<uint8_t>& data,
                       const BZOptions& options)
{
    return AddRaw(archive, name, EncodeBZ(data, options));
}

int ArchiveWriter::AddRaw(int archive, const std::string& name, const std::vector<uint8_t>& stored)
{
    Archive& a = m_archives[archive];
    Entry e;
    e.name = PaddedName(name);
    e.size = static_cast<uint32_t>(stored.size());
    // Taken before the insert, so it is the position where the new bytes will begin.
    e.offset = static_cast<uint32_t>(a.dat.size());
    a.dat.insert(a.dat.end(), stored.begin(), stored.end());
    a.entries.push_back(e);
    return static_cast<int>(a.entries.size() - 1);
}

int ArchiveWriter::AddEmpty(int archive, const std::string& name)
{
    Archive& a = m_archives[archive];
    Entry e;
    e.name = PaddedName(name);
    a.entries.push_back(e);
    return static_cast<int>(a.entries.size() - 1);
}

void ArchiveWriter::SetEntry(int archive, int index, uint32_t size, uint32_t offset)
{
    // Both lookups throw std::out_of_range when the archive or the index doesn't exist.
    Entry& e = m_archives.at(archive).entries.at(static_cast<size_t>(index));
    e.size = size;
    e.offset = offset;
}

std::vector<uint8_t> ArchiveWriter::DirBytes(int archive) const
{
    const Archive& a = m_archives.at(archive);
    std::vector<uint8_t> dir(16 + 36 * a.entries.size(), 0);
    // A negative headerCount means no override. The field is 64 bits wide, so any 32-bit count, 0
    // included, can be forced.
    Put32(dir, 8, a.headerCount >= 0 ? static_cast<uint32_t>(a.headerCount) : static_cast<uint32_t>(a.entries.size()));
    for (size_t i = 0; i < a.entries.size(); ++i) {
        // A 16-byte header, then 36 bytes per entry: entry 2 starts at 88. Bytes not set below
        // stay 0.
        const size_t at = 16 + 36 * i;
        for (size_t k = 0; k < 12; ++k)
            dir[at + k] = static_cast<uint8_t>(a.entries[i].name[k]);
        Put32(dir, at + 16, a.entries[i].size);
        Put32(dir, at + 32, a.entries[i].offset);
    }
    return dir;
}

void ArchiveWriter::Write(const std::string& folder) const
{
    for (const auto& [number, a] : m_archives) {
        char name[32];
        // The number is written as lower-case hex: archive 26 gives VRN_DT1a.
        std::snprintf(name, sizeof(name), "/VRN_DT%02x.DIR", number);
        WriteFile(folder + name, DirBytes(number));
        std::snprintf(name, sizeof(name), "/VRN_DT%02x.DAT", number);
        WriteFile(folder + name, a.dat);
    }
}

} // namespace testkit
