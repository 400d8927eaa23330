// Little-endian writers for building binary fixtures (RIFF chunks, headers)
// in code, and reading a whole file back.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testkit {

inline void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// A little-endian 16-bit value written over the bytes at an offset (which
// must already exist).
inline void Set16At(std::vector<uint8_t>& v, size_t at, int x)
{
    v.at(at) = uint8_t(x);
    v.at(at + 1) = uint8_t(x >> 8);
}
// A four-character chunk id ("RIFF", "fmt ").
inline void PutId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

// Every byte of the file ("" when it cannot be opened).
inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace testkit
