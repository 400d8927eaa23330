// Test-side BZ encoder: writes streams in either chunk kind (or both, in
// turn) so that tests and benchmarks can build archive entries in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testkit {

enum class BZMode {
    ByteCoded,  // literals, runs and back references with length extensions
    BitCoded,   // flag-coded LZSS with lazily fetched flag words
    Alternate,  // chunks alternate between the two, starting byte-coded
};

struct BZOptions {
    BZMode mode = BZMode::ByteCoded;
    // Input bytes per chunk at most (0 = as many as fit a chunk's 16-bit size).
    size_t maxChunkInput = 0;
    bool useRuns = true;
    bool useMatches = true;
    // Back references may reach into the output of earlier chunks.
    bool crossChunkRefs = true;
};

std::vector<uint8_t> EncodeBZ(const uint8_t* data, size_t size, const BZOptions& options = {});
inline std::vector<uint8_t> EncodeBZ(const std::vector<uint8_t>& data, const BZOptions& options = {})
{
    return EncodeBZ(data.data(), data.size(), options);
}

// Writes chunks by hand, code by code, for streams no encoder would choose
// (corrupt ones, flag words at chosen places, given offsets).
class BZByteChunk {
public:
    void Literal(const std::vector<uint8_t>& bytes);  // short or long form by length
    void Run(uint8_t value, unsigned length);         // 4..4099
    void Ref(unsigned offset, unsigned length);       // length >= 4, extensions as needed
    void Raw(std::initializer_list<uint8_t> bytes);
    std::vector<uint8_t> body;
};

class BZBitChunk {
public:
    BZBitChunk();
    void Flag(bool f);
    void Byte(uint8_t b);
    void Literal(uint8_t b);
    void Ref(unsigned offset, unsigned length);  // short form below 256 (offset 1 only short), length 2..269
    void LongRef(unsigned offset, unsigned length);
    void Run(uint8_t value, unsigned length);    // 14..4109
    void End();
    std::vector<uint8_t> body;

private:
    void Length(unsigned length);
    size_t m_flagPos;
    int m_left;
    int m_used;
    int m_width;
};

// Frames chunk bodies into a stream: size, body, more byte.
std::vector<uint8_t> FrameBZ(const std::vector<std::vector<uint8_t>>& bodies);

} // namespace testkit
