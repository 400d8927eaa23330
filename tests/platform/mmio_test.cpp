/*
 * Builds small RIFF images byte by byte and checks how the mmio functions walk, read and seek in
 * them. Chunk and Riff assemble an image and can write a size field that disagrees with the bytes
 * that follow. FindData opens such an image from memory and makes the two descents a WAVE reader
 * makes, first to the form and then to the data chunk. The second test repeats those descents on a
 * file on disk, opened by a path with backslashes and different letter case, and goes on to reads
 * and seeks.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mmsystem.h"
#include "testkit/bytes.h"

namespace {

using testkit::Put32;
using testkit::PutId;

// A negative claimed writes the true body size; any other value goes into the size field as it is,
// while the body stays the same.
void Chunk(std::vector<uint8_t>& v, const char* id, std::vector<uint8_t> body, int64_t claimed = -1)
{
    PutId(v, id);
    Put32(v, claimed < 0 ? uint32_t(body.size()) : uint32_t(claimed));
    v.insert(v.end(), body.begin(), body.end());
    // RIFF chunks start on even offsets, but the pad byte is not counted in the size: a body of 3
    // writes size 3 and then 4 bytes.
    if (body.size() & 1)
        v.push_back(0);
}
std::vector<uint8_t> Riff(const char* form, const std::vector<uint8_t>& chunks, int64_t claimed = -1)
{
    std::vector<uint8_t> v;
    PutId(v, "RIFF");
    // The RIFF size covers the form type and the chunks but not its own 8-byte header, hence
    // chunks plus 4.
    Put32(v, claimed < 0 ? uint32_t(chunks.size() + 4) : uint32_t(claimed));
    PutId(v, form);
    v.insert(v.end(), chunks.begin(), chunks.end());
    return v;
}

// Descends into RIFF/WAVE, then to "data"; returns the mmio result of the
// step that failed, or 0 with the data chunk.
MMRESULT FindData(const std::vector<uint8_t>& image, MMCKINFO& data)
{
    HMMIO h = VrnMmioOpenMemory(image.data(), DWORD(image.size()));
    EXPECT_NE(h, nullptr);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    MMRESULT r = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF);
    if (r == 0) {
        data = {};
        data.ckid = mmioFOURCC('d', 'a', 't', 'a');
        // Passing the RIFF chunk as parent bounds the search, so a data chunk that runs past its
        // parent can be told from a sound one.
        r = mmioDescend(h, &data, &riff, MMIO_FINDCHUNK);
    }
    mmioClose(h, 0);
    return r;
}

TEST(Mmio, FindsTheDataChunkAndRefusesLyingSizes)
{
    std::vector<uint8_t> fmt(16, 1), odd(3, 9), samples = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> good, padded, longData, noData;
    Chunk(good, "fmt ", fmt);
    Chunk(good, "data", samples);
    Chunk(padded, "LIST", {'I', 'N', 'F', 'O'});
    Chunk(padded, "junk", odd);
    Chunk(padded, "data", samples);
    Chunk(longData, "fmt ", fmt);
    // Claims 9 bytes where 8 follow, so the chunk ends one byte beyond the RIFF that holds it.
    Chunk(longData, "data", samples, 9);
    Chunk(noData, "fmt ", fmt);

    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        MMRESULT result;
        // Offset of the first sample byte from the start of the image. For the padded case that is
        // 12 for the RIFF header, 12 for LIST, 8 + 3 + 1 for junk and 8 for the data header, 44 in
        // total.
        DWORD offset;
    } cases[] = {
        {"plain", Riff("WAVE", good), 0, 12 + 24 + 8},
        {"odd chunk padded", Riff("WAVE", padded), 0, 12 + 12 + 12 + 8},
        {"RIFF larger than the file", Riff("WAVE", good, 1000), MMIOERR_CHUNKNOTFOUND, 0},
        {"data larger than RIFF", Riff("WAVE", longData), MMIOERR_INVALIDFILE, 0},
        {"no data chunk", Riff("WAVE", noData), MMIOERR_CHUNKNOTFOUND, 0},
        {"other form", Riff("AVI ", good), MMIOERR_CHUNKNOTFOUND, 0},
        {"truncated", {'R', 'I', 'F', 'F', 4, 0}, MMIOERR_CHUNKNOTFOUND, 0},
        {"empty", {}, MMIOERR_CHUNKNOTFOUND, 0},
        {"RIFF without form", {'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'}, MMIOERR_INVALIDFILE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MMCKINFO data{};
        MMRESULT r = FindData(c.image, data);
        // Where the chunk cannot be found either error will do; an expected MMIOERR_INVALIDFILE or
        // success must match exactly.
        if (c.result == MMIOERR_CHUNKNOTFOUND)
            EXPECT_TRUE(r == MMIOERR_CHUNKNOTFOUND || r == MMIOERR_INVALIDFILE) << r;
        else
            EXPECT_EQ(r, c.result);
        if (c.result == 0 && r == 0) {
            EXPECT_EQ(data.cksize, 8u);
            EXPECT_EQ(data.dwDataOffset, c.offset);
        }
    }
}

TEST(Mmio, ReadSeekAndOpenByWindowsPath)
{
    std::vector<uint8_t> body;
    Chunk(body, "data", {10, 20, 30, 40});
    auto image = Riff("WAVE", body);
    namespace fs = std::filesystem;
    fs::create_directories("Music/Sub");
    {
        std::ofstream f("Music/Sub/Piece.Wav", std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    // Folder and file names differ in case from those just created, so the open succeeds only if
    // the look-up ignores case.
    const std::string win = (fs::current_path() / "MUSIC\\sub\\piece.WAV").string();
    std::string path = win;
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
    HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff{}, data{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), 0u);
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), 0u);
    char buf[8] = {};
    EXPECT_EQ(mmioRead(h, buf, 2), 2);
    EXPECT_EQ(buf[1], 20);
    // The chunk holds 4 bytes, so offset 3 is the last one: the read of 8 that follows returns 1
    // byte, and the one after it returns 0.
    EXPECT_EQ(mmioSeek(h, LONG(data.dwDataOffset + 3), SEEK_SET), LONG(data.dwDataOffset + 3));
    EXPECT_EQ(mmioRead(h, buf, 8), 1);
    EXPECT_EQ(buf[0], 40);
    EXPECT_EQ(mmioRead(h, buf, 8), 0);
    // Seeks beyond either end are refused with -1.
    EXPECT_EQ(mmioSeek(h, 1, SEEK_END), -1);
    EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
    EXPECT_EQ(mmioRead(h, buf, -1), -1);
    EXPECT_EQ(mmioClose(h, 0), 0u);
    EXPECT_EQ(mmioOpenA("no\\such\\file.wav", nullptr, MMIO_READ), nullptr);
    EXPECT_EQ(mmioOpenA(path.c_str(), nullptr, MMIO_WRITE), nullptr);
}

} // namespace
