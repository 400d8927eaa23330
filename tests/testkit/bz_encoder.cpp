// Greedy BZ encoder with hash chains; good enough ratios for fixtures and
// benchmarks, and it exercises every code form.
#include "testkit/bz_encoder.h"

#include <algorithm>
#include <stdexcept>

namespace testkit {

namespace {

// FrameBZ counts its own two size bytes in the 16-bit chunk size, so a body may hold 65533 bytes:
// 65533 + 2 = 65535.
constexpr size_t kMaxBody = 65533;
// The largest offset that fits the 13 bits a long reference has for it, five beside the code bits
// and eight in a byte.
constexpr unsigned kWindow = 8191;
constexpr int kHashBits = 15;
constexpr int kChainDepth = 24;

// Hash chains over three-byte prefixes. head gives the newest position for a hash, prev links each
// position to the next older one with that hash, and -1 ends a chain. The insertion mark only
// moves forward, so searches must come in rising order of position.
struct MatchFinder {
    const uint8_t* data;
    size_t size;
    std::vector<int32_t> head;
    std::vector<int32_t> prev;
    size_t inserted = 0;

    MatchFinder(const uint8_t* d, size_t n) : data(d), size(n), head(1u << kHashBits, -1), prev(n, -1) {}

    // Reads three bytes, so i + 3 must not exceed size; both callers check that first.
    uint32_t Hash(size_t i) const
    {
        uint32_t v = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    // Enters only positions below pos, so a search cannot find itself. Positions passed over by a
    // run or a match are caught up here at the next search.
    void InsertUpTo(size_t pos)
    {
        for (; inserted < pos; ++inserted) {
            if (inserted + 3 > size)
                continue;
            uint32_t h = Hash(inserted);
            prev[inserted] = head[h];
            head[h] = static_cast<int32_t>(inserted);
        }
    }
    // Longest match at pos with offset <= window and >= minPos distance rule.
    void Find(size_t pos, size_t limitStart, unsigned maxLen, unsigned& bestLen, unsigned& bestOff)
    {
        bestLen = 0;
        bestOff = 0;
        if (pos + 3 > size)
            return;
        InsertUpTo(pos);
        int32_t cand = head[Hash(pos)];
        int depth = kChainDepth;
        size_t avail = std::min<size_t>(maxLen, size - pos);
        while (cand >= 0 && depth-- > 0) {
            size_t c = static_cast<size_t>(cand);
            // A chain goes from near to far, so the first candidate that is too distant or lies
            // before limitStart ends the search.
            if (pos - c > kWindow || c < limitStart)
                break;
            unsigned l = 0;
            // The source may run past pos into the bytes being matched, so a repeated byte matches
            // itself at offset 1.
            while (l < avail && data[c + l] == data[pos + l])
                ++l;
            // Only a longer match replaces the best one, so equal lengths keep the smaller offset.
            // A hash collision can leave a length below three.
            if (l > bestLen) {
                bestLen = l;
                bestOff = static_cast<unsigned>(pos - c);
                if (l == avail)
                    break;
            }
            cand = prev[c];
        }
    }
};

unsigned RunLength(const uint8_t* d, size_t pos, size_t end, unsigned maxLen)
{
    unsigned l = 1;
    while (pos + l < end && l < maxLen && d[pos + l] == d[pos])
        ++l;
    return l;
}

} // namespace

// ---- hand-made chunks ----

void BZByteChunk::Literal(const std::vector<uint8_t>& bytes)
{
    size_t n = bytes.size();
    if (n < 32) {
        body.push_back(static_cast<uint8_t>(n));
    } else {
        if (n > 8191)
            throw std::invalid_argument("literal too long");
        // The length takes 13 bits, high part first: 300 bytes (0x12C) give 0x21 0x2C.
        body.push_back(static_cast<uint8_t>(0x20 | (n >> 8)));
        body.push_back(static_cast<uint8_t>(n & 0xFF));
    }
    body.insert(body.end(), bytes.begin(), bytes.end());
}

void BZByteChunk::Run(uint8_t value, unsigned length)
{
    if (length < 4 || length > 4099)
        throw std::invalid_argument("run length");
    if (length <= 19) {
        body.push_back(static_cast<uint8_t>(0x40 | (length - 4)));
    } else {
        // Twelve bits hold length - 4, hence the limit of 4099. A run of 20 stores 16 and becomes
        // 0x50 0x10 and the value.
        body.push_back(static_cast<uint8_t>(0x50 | ((length - 4) >> 8)));
        body.push_back(static_cast<uint8_t>((length - 4) & 0xFF));
    }
    body.push_back(value);
}

void BZByteChunk::Ref(unsigned offset, unsigned length)
{
    if (length < 4 || offset > 8191)
        throw std::invalid_argument("reference");
    // The first code has two bits for lengths 4 to 7, and extension codes add up to 31 each.
    // Offset 300 with length 40 gives 0xE1 0x2C, then 0x7F and 0x62 for the other 33.
    unsigned first = std::min(length, 7u);
    body.push_back(static_cast<uint8_t>(0x80 | ((first - 4) << 5) | (offset >> 8)));
    body.push_back(static_cast<uint8_t>(offset & 0xFF));
    unsigned rest = length - first;
    while (rest > 0) {
        unsigned e = std::min(rest, 31u);
        body.push_back(static_cast<uint8_t>(0x60 | e));
        rest -= e;
    }
}

void BZByteChunk::Raw(std::initializer_list<uint8_t> bytes) { body.insert(body.end(), bytes); }

// The first flag word has just eight usable flags, all in its second byte; the first byte stays 0.
// Later words carry 16.
BZBitChunk::BZBitChunk() : m_flagPos(1), m_left(8), m_used(0), m_width(8)
{
    body.push_back(0);
    body.push_back(0);
}

void BZBitChunk::Flag(bool f)
{
    // The new word is reserved when the next flag is needed, not when the last one is used up.
    // Data bytes written in between therefore come before it, and changing the order of Flag and
    // Byte calls changes the stream.
    if (m_left == 0) {
        // Reserved where the decoder will fetch it: at the current end.
        m_flagPos = body.size();
        body.push_back(0);
        body.push_back(0);
        m_left = 16;
        m_used = 0;
        m_width = 16;
    }
    if (f)
        body[m_flagPos + m_used / 8] |= static_cast<uint8_t>(1u << (m_used % 8));
    ++m_used;
    --m_left;
}

void BZBitChunk::Byte(uint8_t b) { body.push_back(b); }

void BZBitChunk::Literal(uint8_t b)
{
    Flag(false);
    Byte(b);
}

void BZBitChunk::Length(unsigned length)
{
    if (length < 2 || length > 269)
        throw std::invalid_argument("bit-coded length");
    // Lengths 2 to 5 are length - 2 zeros and a one. Lengths 6 to 13 are four zeros, a one and
    // three bits, so 10 gives 00001 100. From 14 on, five zeros precede a byte of length - 14,
    // which ends at 269.
    if (length <= 5) {
        for (unsigned i = 2; i < length; ++i)
            Flag(false);
        Flag(true);
    } else if (length <= 13) {
        for (int i = 0; i < 4; ++i)
            Flag(false);
        Flag(true);
        unsigned n = length - 6;
        for (int i = 2; i >= 0; --i)
            Flag((n >> i) & 1);
    } else {
        for (int i = 0; i < 5; ++i)
            Flag(false);
        Byte(static_cast<uint8_t>(length - 14));
    }
}

void BZBitChunk::Ref(unsigned offset, unsigned length)
{
    if (offset >= 256) {
        LongRef(offset, length);
        return;
    }
    Flag(true);
    Flag(false);
    Byte(static_cast<uint8_t>(offset));
    Length(length);
}

void BZBitChunk::LongRef(unsigned offset, unsigned length)
{
    // With offset 0 or 1 this prefix is the same as the one End or Run writes, so those offsets
    // have no long form.
    Flag(true);
    Flag(true);
    for (int i = 4; i >= 0; --i)
        Flag((offset >> (8 + i)) & 1);
    Byte(static_cast<uint8_t>(offset & 0xFF));
    Length(length);
}

void BZBitChunk::Run(uint8_t value, unsigned length)
{
    if (length < 14 || length > 4109)
        throw std::invalid_argument("bit-coded run");
    Flag(true);
    Flag(true);
    for (int i = 0; i < 5; ++i)
        Flag(false);
    Byte(1);
    // Up to 15 the remainder fits four flags after a 0. Above that, a 1 and four high flags
    // precede a low byte: length 300 leaves 286 (0x11E), so the flags are 1 0001 and the byte
    // 0x1E.
    unsigned n = length - 14;
    if (n <= 15) {
        Flag(false);
        for (int i = 3; i >= 0; --i)
            Flag((n >> i) & 1);
    } else {
        Flag(true);
        for (int i = 3; i >= 0; --i)
            Flag((n >> (8 + i)) & 1);
        Byte(static_cast<uint8_t>(n & 0xFF));
    }
    Byte(value);
}

void BZBitChunk::End()
{
    Flag(true);
    Flag(true);
    for (int i = 0; i < 5; ++i)
        Flag(false);
    Byte(0);
}

std::vector<uint8_t> FrameBZ(const std::vector<std::vector<uint8_t>>& bodies)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The stored size covers itself and the body but not the more byte after them; a 5-byte
        // body is stored with size 7.
        size_t size = bodies[i].size() + 2;
        if (size > 0xFFFF)
            throw std::invalid_argument("chunk too large");
        out.push_back(static_cast<uint8_t>(size & 0xFF));
        out.push_back(static_cast<uint8_t>(size >> 8));
        out.insert(out.end(), bodies[i].begin(), bodies[i].end());
        out.push_back(i + 1 < bodies.size() ? 1 : 0);
    }
    return out;
}

// ---- the encoder ----

std::vector<uint8_t> EncodeBZ(const uint8_t* data, size_t size, const BZOptions& options)
{
    std::vector<std::vector<uint8_t>> bodies;
    // One finder lives across all chunks, which is what lets a reference reach earlier output;
    // limitStart shuts that off when asked.
    MatchFinder mf(data, size);
    size_t pos = 0;
    bool bitNext = options.mode == BZMode::BitCoded;
    // The body runs at least once, so empty input still yields one chunk.
    do {
        const size_t chunkStart = pos;
        const size_t spanEnd = options.maxChunkInput ? std::min(size, pos + options.maxChunkInput) : size;
        const size_t limitStart = options.crossChunkRefs ? 0 : chunkStart;
        const bool bit = bitNext;
        if (options.mode == BZMode::Alternate)
            bitNext = !bitNext;

        if (bit) {
            BZBitChunk c;
            // Worst code: run or long reference with a fresh flag word, < 16 bytes.
            while (pos < spanEnd && c.body.size() + 16 <= kMaxBody) {
                // Runs are tried before matches. Those shorter than 14 have no run code here and
                // end up as a literal and a match at offset 1.
                unsigned run = options.useRuns ? RunLength(data, pos, spanEnd, 4109) : 0;
                if (run >= 14) {
                    c.Run(data[pos], run);
                    pos += run;
                    continue;
                }
                unsigned len = 0, off = 0;
                if (options.useMatches)
                    mf.Find(pos, limitStart, static_cast<unsigned>(std::min<size_t>(269, spanEnd - pos)), len,
                            off);
                // Two bytes are worth a short reference: three flags and a byte make 11 bits,
                // against 18 for two literals.
                if (len >= 3 || (len == 2 && off < 256)) {
                    c.Ref(off, len);
                    pos += len;
                } else {
                    c.Literal(data[pos]);
                    ++pos;
                }
            }
            c.End();
            bodies.push_back(std::move(c.body));
        } else {
            BZByteChunk c;
            // Bytes from litStart to pos are pending literals. They are written only before a run
            // or reference or at the end of the chunk, so neighbours share one header.
            size_t litStart = pos;
            auto flush = [&](size_t upTo) {
                while (litStart < upTo) {
                    size_t n = std::min<size_t>(upTo - litStart, 8191);
                    c.Literal(std::vector<uint8_t>(data + litStart, data + litStart + n));
                    litStart += n;
                }
            };
            while (pos < spanEnd) {
                size_t pending = pos - litStart;
                // Pending bytes are not in the body yet, so they count here with two header bytes
                // per started 8191. The 16 spare bytes cover the next code, at most 10 for a
                // reference of length 255.
                if (c.body.size() + pending + 2 * (pending / 8191 + 1) + 16 > kMaxBody)
                    break;
                unsigned run = options.useRuns ? RunLength(data, pos, spanEnd, 4099) : 0;
                if (run >= 4) {
                    flush(pos);
                    c.Run(data[pos], run);
                    pos += run;
                    litStart = pos;
                    continue;
                }
                unsigned len = 0, off = 0;
                if (options.useMatches)
                    mf.Find(pos, limitStart, static_cast<unsigned>(std::min<size_t>(255, spanEnd - pos)), len,
                            off);
                // Three-byte matches are found too but stay literals, since a byte-coded reference
                // starts at length 4.
                if (len >= 4) {
                    flush(pos);
                    c.Ref(off, len);
                    pos += len;
                    litStart = pos;
                } else {
                    ++pos;
                }
            }
            // The tail must go out before the body is moved away, as the next chunk starts its
            // literals at pos.
            flush(pos);
            if (c.body.empty())
                c.Raw({0x20, 0x00});  // empty output: a long literal of no bytes
            bodies.push_back(std::move(c.body));
        }
    } while (pos < size);
    return FrameBZ(bodies);
}

} // namespace testkit
