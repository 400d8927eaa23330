/*
 * Checks that UnpackBZ rebuilds the exact bytes, moves its cursors to the right places, refuses
 * damaged streams and does not write past its destination. The streams are hand-written bytes,
 * chunks put together with the testkit builders and framed by FrameBZ, or the output of EncodeBZ.
 * Apart from the back-to-back test they pass through Decode, which puts guard bytes behind the
 * destination and reports what happened. Expected output is built by simple loops beside the
 * stream, not taken from the decoder. Random data comes from fixed seeds, so a failure can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/bz_decode.h"
#include "testkit/bz_encoder.h"

using testkit::BZMode;
using testkit::BZOptions;
using Bytes = std::vector<uint8_t>;

namespace {

// Decodes into a destination of the given capacity followed by guard bytes
// that must never change. With noCapacity the decoder's limit lies past the
// guard, as when the caller gives no capacity and vouches for the destination.
struct Decoded {
    // On failure out stays empty and inputUsed stays 0, but guardIntact is filled in either way,
    // so tests can check it for streams that must be refused.
    bool ok = false;
    Bytes out;
    size_t inputUsed = 0;
    bool guardIntact = true;
};

// Fills the destination and 64 further bytes with 0xCD, then looks for changes beyond the
// capacity. When noCapacity is set, the limit passed is the end of the guard, so a write that runs
// over is not refused but lands in the guard and is seen there.
Decoded Decode(const Bytes& in, size_t capacity, bool noCapacity = false)
{
    constexpr size_t kGuard = 64;
    Bytes buf(capacity + kGuard, 0xCD);
    BYTE* o = buf.data();
    const BYTE* i = in.data();
    DWORD size = 0;
    Decoded d;
    d.ok = UnpackBZ(&o, buf.data() + (noCapacity ? buf.size() : capacity), &i, in.data() + in.size(), &size,
                   !noCapacity);
    for (size_t k = capacity; k < buf.size(); ++k)
        d.guardIntact &= buf[k] == 0xCD;
    if (d.ok) {
        // The decoder reports its output twice, by moving o and through size, and the two must
        // agree. Neither is looked at after a failure.
        EXPECT_EQ(static_cast<size_t>(o - buf.data()), size);
        d.out.assign(buf.begin(), buf.begin() + size);
        d.inputUsed = static_cast<size_t>(i - in.data());
    }
    return d;
}

Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }

// Fixes the format independently of the encoder: if encoder and decoder shared a mistake, round
// trips would still pass, but these bytes would not. Each case gets a destination of exactly the
// expected size, and the whole input must be used up.
TEST(BZDecode, KnownVectors)
{
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    } cases[] = {
        {"byte-coded literal", {0x04, 0x00, 0x01, 0xAA, 0x00}, {0xAA}},
        {"bit-coded end only", {0x05, 0x00, 0x00, 0x03, 0x00, 0x00}, {}},
        {"overlapping reference", {0x06, 0x00, 0x01, 0x41, 0xE0, 0x01, 0x00}, Repeat(0x41, 8)},
        {"short run", {0x04, 0x00, 0x41, 0x5A, 0x00}, Repeat(0x5A, 5)},
        {"run with X bit set", {0x04, 0x00, 0x61, 0x5A, 0x00}, Repeat(0x5A, 5)},
        {"long run", {0x05, 0x00, 0x5F, 0xFF, 0x33, 0x00}, Repeat(0x33, 4099)},
        {"reference with extensions", {0x08, 0x00, 0x01, 0x41, 0xE0, 0x01, 0x7F, 0x62, 0x00}, Repeat(0x41, 41)},
        {"bit-coded flag word inside a code",
         {0x0A, 0x00, 0x00, 0x04, 0x41, 0x42, 0x02, 0x31, 0x00, 0x00, 0x00},
         {'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'}},
        {"empty long literal", {0x04, 0x00, 0x20, 0x00, 0x00}, {}},
        {"two chunks", {0x04, 0x00, 0x01, 0xAA, 0x01, 0x05, 0x00, 0x02, 0xBB, 0xCC, 0x00}, {0xAA, 0xBB, 0xCC}},
        {"reference into the previous chunk",
         {0x05, 0x00, 0x02, 0x10, 0x20, 0x01, 0x04, 0x00, 0x80, 0x02, 0x00},
         {0x10, 0x20, 0x10, 0x20, 0x10, 0x20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.in, c.out.size());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.out, c.out);
        EXPECT_EQ(d.inputUsed, c.in.size());
        EXPECT_TRUE(d.guardIntact);
    }
}

// Entries packed one after another can be read without knowing their stored sizes, because each
// call leaves both cursors where the next one starts. The first entry gives 5 bytes and the second
// 100, so the output ends at 105, well inside the 200 available.
TEST(BZDecode, CursorsAdvanceSoEntriesDecodeBackToBack)
{
    Bytes a = testkit::EncodeBZ(Bytes{1, 2, 3, 4, 5});
    Bytes b = testkit::EncodeBZ(Repeat(9, 100), {.mode = BZMode::BitCoded});
    Bytes in = a;
    in.insert(in.end(), b.begin(), b.end());
    Bytes out(200);
    BYTE* o = out.data();
    const BYTE* i = in.data();
    ASSERT_TRUE(UnpackBZ(&o, out.data() + out.size(), &i, in.data() + in.size()));
    EXPECT_EQ(i, in.data() + a.size());
    EXPECT_EQ(o, out.data() + 5);
    ASSERT_TRUE(UnpackBZ(&o, out.data() + out.size(), &i, in.data() + in.size()));
    EXPECT_EQ(i, in.data() + in.size());
    EXPECT_EQ(o, out.data() + 105);
    EXPECT_EQ(out[104], 9);
}

// The last copy of the output (a run or a back reference) ends it 1 to 8
// bytes short of a word, measured from the copy's start and from the
// destination's: with an exactly sized destination as the capacity, or with
// no capacity, nothing after the output changes.
TEST(BZDecode, OutputEndsExactlyAfterItsLastCopy)
{
    // Tells what the final copy is. A run ignores the offset column, which is why it holds 0 in
    // those cases.
    enum Last { kRef, kRun };
    struct Case {
        const char* name;
        bool bitCoded;
        Last last;
        unsigned offset;  // of the reference
        unsigned minLen;  // lengths minLen to minLen + 15
        bool tailChunk;   // a chunk of the other kind with one literal follows
    } cases[] = {
        {"byte-coded reference copied in words", false, kRef, 8, 4, false},
        {"byte-coded far reference", false, kRef, 300, 4, false},
        {"byte-coded overlapping reference", false, kRef, 3, 4, false},
        {"byte-coded reference repeating one byte", false, kRef, 1, 4, false},
        {"byte-coded run", false, kRun, 0, 4, false},
        {"bit-coded reference copied in words", true, kRef, 8, 2, false},
        {"bit-coded long reference", true, kRef, 300, 2, false},
        {"bit-coded overlapping reference", true, kRef, 5, 2, false},
        {"bit-coded run", true, kRun, 0, 14, false},
        {"byte-coded reference, then a bit-coded chunk of one byte", false, kRef, 9, 4, true},
        {"bit-coded reference, then a byte-coded chunk of one byte", true, kRef, 9, 2, true},
    };
    for (const auto& c : cases) {
        // Eight leads shift where the final copy starts by one byte each, and sixteen lengths
        // shift where it ends. Together they meet each combination of start and end within an
        // 8-byte word, which matters to a decoder that copies whole words and could write beyond
        // the end.
        for (unsigned lead = 0; lead < 8; ++lead) {
            for (unsigned len = c.minLen; len < c.minLen + 16; ++len) {
                SCOPED_TRACE(std::string(c.name) + " lead " + std::to_string(lead) + " length " + std::to_string(len));
                Bytes expect;
                // At least offset + 8 literals come first, so the reference stays inside the
                // output even with lead 0. Since 37 is odd, the values repeat only after 256 bytes
                // and a copy from a wrong place is noticed.
                for (unsigned i = 0; i < c.offset + 8 + lead; ++i)
                    expect.push_back(static_cast<uint8_t>(i * 37 + lead + 1));
                std::vector<Bytes> bodies;
                if (c.bitCoded) {
                    testkit::BZBitChunk b;
                    for (uint8_t v : expect)
                        b.Literal(v);
                    if (c.last == kRun)
                        b.Run(0x77, len);
                    else
                        b.Ref(c.offset, len);
                    // A bit-coded chunk needs its end marker, as the decoder finds its end in no
                    // other way. The byte-coded branch below has no such call, because there the
                    // size field sets the end.
                    b.End();
                    bodies.push_back(b.body);
                } else {
                    testkit::BZByteChunk b;
                    b.Literal(expect);
                    if (c.last == kRun)
                        b.Run(0x77, len);
                    else
                        b.Ref(c.offset, len);
                    bodies.push_back(b.body);
                }
                // The source is looked up again for each byte while expect grows, so a reference
                // longer than its offset repeats what it has just written: offset 3 and length 4
                // after a, b, c give a, b, c, a.
                for (unsigned k = 0; k < len; ++k)
                    expect.push_back(c.last == kRun ? 0x77 : expect[expect.size() - c.offset]);
                // Now the copy is no longer the last output. One byte from a chunk of the other
                // kind must land directly after it, so any excess written by the copy has to be
                // overwritten properly or not happen at all.
                if (c.tailChunk) {
                    if (c.bitCoded) {
                        testkit::BZByteChunk b;
                        b.Literal({0x5E});
                        bodies.push_back(b.body);
                    } else {
                        testkit::BZBitChunk b;
                        b.Literal(0x5E);
                        b.End();
                        bodies.push_back(b.body);
                    }
                    expect.push_back(0x5E);
                }
                const Bytes in = testkit::FrameBZ(bodies);
                // The same stream runs with the exact size as its limit and without a limit. Only
                // the first can rely on the limit to stop an overrun, so the second shows that the
                // copy itself ends in time.
                for (bool noCapacity : {false, true}) {
                    Decoded d = Decode(in, expect.size(), noCapacity);
                    ASSERT_TRUE(d.ok) << noCapacity;
                    EXPECT_EQ(d.out, expect) << noCapacity;
                    EXPECT_EQ(d.inputUsed, in.size()) << noCapacity;
                    ASSERT_TRUE(d.guardIntact) << noCapacity;
                }
            }
        }
    }
}

// Only a byte-coded chunk is bounded by its size field; a bit-coded chunk
// ends at its end marker, whatever its size field holds.
TEST(BZDecode, BitCodedChunkSizeFieldIsNotUsed)
{
    testkit::BZByteChunk first;
    first.Literal({1, 2, 3, 4, 5, 6, 7, 8, 9});
    testkit::BZBitChunk second;
    second.Literal(0x40);
    second.Ref(9, 12);
    second.Run(0x41, 20);
    second.End();
    testkit::BZByteChunk third;
    third.Literal({0x42});
    third.Ref(2, 5);
    // Ref(9, 12) starts when ten bytes are out, so it begins at the 2, takes 2 to 9 and 0x40, then
    // goes on into its own output with 2, 3, 4.
    Bytes expect = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x40, 2, 3, 4, 5, 6, 7, 8, 9, 0x40, 2, 3, 4};
    expect.insert(expect.end(), 20, 0x41);
    // The third chunk writes 0x42 and then refers back two bytes, to the last 0x41 of the chunk
    // before. This only works if the second chunk ended exactly where it should.
    expect.insert(expect.end(), {0x42, 0x41, 0x42, 0x41, 0x42, 0x41});
    // The first chunk takes 2 bytes of size and its body, and one more byte announces that another
    // chunk follows.
    const size_t at = 2 + first.body.size() + 1;  // the second chunk's size field
    // Three values too small to cover a chunk and one far beyond the input. A decoder that used
    // the field would fail or continue at the wrong place.
    for (unsigned size : {0u, 1u, 2u, 0xFFFFu}) {
        for (bool lastChunk : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (lastChunk ? " last" : " middle"));
            Bytes in = lastChunk ? testkit::FrameBZ({first.body, second.body}) : testkit::FrameBZ({first.body, second.body, third.body});
            in[at] = static_cast<uint8_t>(size);
            in[at + 1] = static_cast<uint8_t>(size >> 8);
            // Without the third chunk its six bytes are missing: the literal and the five copied
            // ones.
            const Bytes want = lastChunk ? Bytes(expect.begin(), expect.end() - 6) : expect;
            Decoded d = Decode(in, want.size());
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.out, want);
            EXPECT_EQ(d.inputUsed, in.size());
            EXPECT_TRUE(d.guardIntact);
        }
    }
}

// Each stream breaks one rule, and the 4096 bytes of room are far more than these short streams
// produce, so the refusal comes from the stream and not from the capacity. Sizes 0 and 2 are
// refused here for later byte-coded chunks, whereas the test above accepts them for bit-coded
// ones.
TEST(BZDecode, CorruptAndTruncatedStreamsFail)
{
    struct Case {
        const char* name;
        Bytes in;
    } cases[] = {
        {"empty input", {}},
        {"size only", {0x04, 0x00}},
        {"size below three", {0x02, 0x00, 0x01, 0x00}},
        {"later byte-coded chunk of size 2", {0x04, 0x00, 0x01, 0xAA, 0x01, 0x02, 0x00, 0x01, 0x00}},
        {"later byte-coded chunk of size 0", {0x04, 0x00, 0x01, 0xAA, 0x01, 0x00, 0x00, 0x01, 0xBB, 0x00}},
        {"byte-coded chunk past the input", {0x09, 0x00, 0x01, 0xAA, 0x00}},
        {"literal past the chunk", {0x04, 0x00, 0x02, 0xAA, 0xBB, 0x00}},
        {"long literal count past the chunk", {0x03, 0x00, 0x20, 0x00}},
        {"reference without its offset byte", {0x05, 0x00, 0x01, 0xAA, 0x80, 0x00}},
        {"reference offset 0", {0x06, 0x00, 0x01, 0xAA, 0x80, 0x00, 0x00}},
        {"reference before the output", {0x06, 0x00, 0x01, 0xAA, 0x80, 0x02, 0x00}},
        {"reference with nothing output", {0x04, 0x00, 0x80, 0x01, 0x00}},
        {"short run without value", {0x03, 0x00, 0x41, 0x00}},
        {"long run without value", {0x04, 0x00, 0x51, 0x00, 0x00}},
        {"missing more byte", {0x04, 0x00, 0x01, 0xAA}},
        {"more byte promises a chunk", {0x04, 0x00, 0x01, 0xAA, 0x01}},
        {"bit-coded without flags", {0x03, 0x00, 0x00}},
        {"bit-coded without end marker", {0x05, 0x00, 0x00, 0x00, 0x41}},
        {"bit-coded short reference offset 0", {0x07, 0x00, 0x00, 0x02, 0x41, 0x00, 0x01}},
        {"bit-coded reference before the output", {0x07, 0x00, 0x00, 0x12, 0x41, 0x02, 0x00}},
        {"bit-coded flag word cut", {0x05, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = Decode(c.in, 4096);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.guardIntact);
    }
}

// Every stream one byte too large for the capacity fails, and the byte past
// the capacity is never written, whatever code form reaches it.
TEST(BZDecode, CapacityIsNeverPassed)
{
    std::mt19937 rng(7);
    Bytes text;
    const char* words[] = {"the ", "wind ", "ring ", "of ", "tertia ", "sails ", "\r\n"};
    // The size is checked only between rounds of the word list, so the text may end a little over
    // 20000 bytes. Each word is left out about one time in three, which keeps the rounds from
    // being identical.
    while (text.size() < 20000)
        for (const char* w : words)
            if (rng() % 3)
                text.insert(text.end(), w, w + std::strlen(w));
    Bytes runs;
    for (int i = 0; i < 40; ++i)
        runs.insert(runs.end(), 4 + rng() % 5000, static_cast<uint8_t>(rng()));
    Bytes noise(3000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    for (const Bytes* src : {&text, &runs, &noise}) {
        for (BZMode mode : {BZMode::ByteCoded, BZMode::BitCoded}) {
            Bytes in = testkit::EncodeBZ(*src, {.mode = mode});
            // Decoding with the full size first shows that the stream itself is valid, so the
            // failures below are due to the capacity alone.
            Decoded full = Decode(in, src->size());
            ASSERT_TRUE(full.ok);
            ASSERT_EQ(full.out, *src);
            // Each prefix length of a few sizes: the decode must fail cleanly.
            for (size_t cap : {src->size() - 1, src->size() / 2, size_t(1), size_t(0)}) {
                Decoded d = Decode(in, cap);
                EXPECT_FALSE(d.ok) << cap;
                EXPECT_TRUE(d.guardIntact) << cap;
            }
        }
    }
}

// Makes n bytes of one kind of data. The generators may go past n in their last step and are cut
// back by resize. The generator is passed by reference, so repeated calls continue its sequence,
// and changing one call changes the random data of those after it.
Bytes Corpus(int kind, size_t n, std::mt19937& rng)
{
    Bytes v;
    v.reserve(n);
    switch (kind) {
    case 0: {  // text
        static const char* words[] = {"field ", "battle ", "wind ", "ring ", "menu ", "\x82\xa0", "\x82\xa2", "\r\n"};
        while (v.size() < n) {
            const char* w = words[rng() % 8];
            v.insert(v.end(), w, w + std::strlen(w));
        }
        v.resize(n);
        break;
    }
    case 1:  // zeros
        v.assign(n, 0);
        break;
    case 2:  // random
        for (size_t i = 0; i < n; ++i)
            v.push_back(static_cast<uint8_t>(rng()));
        break;
    case 3: {  // 16-bit picture: gradients with flat areas
        for (size_t i = 0; v.size() < n; ++i) {
            size_t x = i % 256, y = i / 256;
            // Rows come in bands of 32: a gradient, then a flat area of 0xF000, and so on. The
            // pixel is stored low byte first.
            uint16_t px = (y / 32 % 2) ? 0xF000 : static_cast<uint16_t>(0xF000 | (x / 16) << 8 | (y % 16) << 4 | (x % 16));
            v.push_back(static_cast<uint8_t>(px));
            v.push_back(static_cast<uint8_t>(px >> 8));
        }
        v.resize(n);
        break;
    }
    case 4:  // long runs of every length class
        while (v.size() < n) {
            // One run in four has 4000 to 4199 bytes, the others 1 to 40. With only four byte
            // values, neighbouring runs can merge into longer ones.
            size_t len = (rng() % 4) == 0 ? 4000 + rng() % 200 : 1 + rng() % 40;
            v.insert(v.end(), len, static_cast<uint8_t>(rng() % 4));
        }
        v.resize(n);
        break;
    case 5: {  // overlapping references: short patterns repeated, far repeats
        while (v.size() < n) {
            size_t period = 1 + rng() % 9;
            size_t len = 2 + rng() % 300;
            size_t start = v.size();
            for (size_t k = 0; k < period; ++k)
                v.push_back(static_cast<uint8_t>(rng()));
            // Repeats the 1 to 9 fresh bytes in a circle, which an encoder can express as a
            // reference that overlaps its own output.
            for (size_t k = 0; k < len; ++k)
                v.push_back(v[start + k % period]);
            if (v.size() > 8200 && rng() % 2) {
                // Repeats 50 bytes from a distance of 8189 to 8191. Both ends move together while
                // bytes are added, so the distance stays the same. The check for more than 8200
                // bytes keeps the start inside the vector.
                size_t from = v.size() - (8191 - rng() % 3);
                for (size_t k = 0; k < 50; ++k)
                    v.push_back(v[from + k]);
            }
        }
        v.resize(n);
        break;
    }
    }
    return v;
}

TEST(BZRoundTrip, VariedDataThroughBothChunkKindsAndAcrossChunks)
{
    // The names are only labels for failures and must keep the order of the cases in Corpus.
    const char* kinds[] = {"text", "zeros", "random", "picture", "runs", "overlaps"};
    struct Setup {
        // Turning off runs and matches makes the encoder use one code form at a time, so a fault
        // in a single form is not hidden by the others. The small chunk limits put many chunk
        // borders, and references across them, into the data.
        const char* name;
        BZOptions opt;
    } setups[] = {
        {"byte-coded", {.mode = BZMode::ByteCoded}},
        {"bit-coded", {.mode = BZMode::BitCoded}},
        {"alternating small chunks", {.mode = BZMode::Alternate, .maxChunkInput = 777}},
        {"alternating, no cross-chunk refs", {.mode = BZMode::Alternate, .maxChunkInput = 5000, .crossChunkRefs = false}},
        {"byte-coded literals only", {.mode = BZMode::ByteCoded, .useRuns = false, .useMatches = false}},
        {"bit-coded literals only", {.mode = BZMode::BitCoded, .useRuns = false, .useMatches = false}},
        {"byte-coded matches only", {.mode = BZMode::ByteCoded, .useRuns = false}},
    };
    std::mt19937 rng(1234);
    for (int kind = 0; kind < 6; ++kind) {
        // No data, a single byte, and two sizes above 65535. A chunk's size field has 16 bits, so
        // incompressible data of that length must be spread over several chunks.
        for (size_t n : {size_t(0), size_t(1), size_t(70000), size_t(200000)}) {
            Bytes src = Corpus(kind, n, rng);
            for (const auto& s : setups) {
                SCOPED_TRACE(std::string(kinds[kind]) + " " + std::to_string(n) + " " + s.name);
                Bytes in = testkit::EncodeBZ(src, s.opt);
                // The loader's check: first chunk size non-zero and within the stored size.
                size_t first = in[0] | (in[1] << 8);
                EXPECT_GT(first, 0u);
                EXPECT_LE(first, in.size());
                Decoded d = Decode(in, src.size());
                ASSERT_TRUE(d.ok);
                EXPECT_EQ(d.out, src);
                EXPECT_EQ(d.inputUsed, in.size());
                EXPECT_TRUE(d.guardIntact);
            }
        }
    }
}

// Hand-made bit-coded chunks put flag words at every place inside a code.
TEST(BZRoundTrip, BitCodedCodesAtEveryFlagPosition)
{
    // Each extra literal moves the code under test one place further in the flag bits, so a new
    // flag word has to be fetched at a different point inside it.
    for (int lead = 0; lead < 20; ++lead) {
        for (int form = 0; form < 6; ++form) {
            SCOPED_TRACE(std::to_string(lead) + "/" + std::to_string(form));
            testkit::BZBitChunk c;
            Bytes expect;
            // Literals to fill a first output that long references can reach.
            for (int i = 0; i < 300 + lead; ++i) {
                uint8_t v = static_cast<uint8_t>(i * 7 + lead);
                c.Literal(v);
                expect.push_back(v);
            }
            // Builds the expected copy byte by byte. At least 300 literals come first, which is
            // enough for the largest offset used here, 256.
            auto copy = [&](unsigned off, unsigned len) {
                for (unsigned k = 0; k < len; ++k)
                    expect.push_back(expect[expect.size() - off]);
            };
            switch (form) {
            case 0: c.Ref(1, 2); copy(1, 2); break;
            case 1: c.Ref(255, 13); copy(255, 13); break;
            case 2: c.LongRef(256, 269); copy(256, 269); break;
            case 3: c.LongRef(2, 14); copy(2, 14); break;
            case 4: c.Run(0x77, 29); expect.insert(expect.end(), 29, 0x77); break;
            case 5: c.Run(0x78, 4109); expect.insert(expect.end(), 4109, 0x78); break;
            }
            // A literal after the code shows that the decoder is still in step: with one flag bit
            // too many or too few read, this byte or the end marker would come out wrong.
            c.Literal(0x99);
            expect.push_back(0x99);
            c.End();
            Bytes in = testkit::FrameBZ({c.body});
            Decoded d = Decode(in, expect.size());
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.out, expect);
        }
    }
}

TEST(BZRoundTrip, ByteCodedReferencesAcrossTheExtensionBoundary)
{
    // Lengths 7 and 8, and 38 and 39, are neighbours that need a different number of extension
    // bytes, and 1000 needs many of them.
    for (unsigned len : {4u, 7u, 8u, 38u, 39u, 255u, 1000u}) {
        // Offsets 255 and 256 lie on both sides of what one byte can hold, and 8191 is the largest
        // number that fits in 13 bits.
        for (unsigned off : {1u, 2u, 255u, 256u, 8191u}) {
            SCOPED_TRACE(std::to_string(len) + "@" + std::to_string(off));
            testkit::BZByteChunk c;
            Bytes lit;
            // Exactly off literals are written, so the reference points at the very first output
            // byte. An offset read one too large would reach before the output and fail.
            for (unsigned i = 0; i < off; ++i)
                lit.push_back(static_cast<uint8_t>(i * 13 + 1));
            // A single literal is kept to at most 8191 bytes. With the offsets used here the loop
            // runs once; larger ones would be split.
            for (size_t i = 0; i < lit.size(); i += 8191)
                c.Literal(Bytes(lit.begin() + i, lit.begin() + std::min<size_t>(lit.size(), i + 8191)));
            c.Ref(off, len);
            Bytes expect = lit;
            for (unsigned k = 0; k < len; ++k)
                expect.push_back(expect[expect.size() - off]);
            Decoded d = Decode(testkit::FrameBZ({c.body}), expect.size());
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.out, expect);
        }
    }
}

} // namespace
