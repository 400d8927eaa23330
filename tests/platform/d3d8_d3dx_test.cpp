// D3DX texture loading: colour key, sizes, formats, mip chains, bad files,
// and DDS files written by ImageMagick.
#include <cstdio>
#include <fstream>

#include "d3d8_test_util.h"
#include "d3dx8tex.h"

using namespace d3dtest;

namespace {

// 24-bit BMP of ARGB pixels (alpha dropped), rows bottom-up.
std::vector<BYTE> MakeBmp(UINT w, UINT h, const std::vector<DWORD>& px)
{
    // BMP rows are padded to a multiple of four bytes. A width of 6 needs 18 bytes of colour, and
    // (18 + 3) & ~3 gives a row of 20.
    const UINT row = (w * 3 + 3) & ~3u;
    const UINT size = 54 + row * h;
    // The buffer starts as zeros, so header fields not set below, such as the compression type,
    // read as 0 (uncompressed), and the row padding is zero too.
    std::vector<BYTE> b(size, 0);
    // The header offsets 2, 10 and so on are not aligned to four bytes, so values go in with
    // memcpy. This stores them little-endian, as BMP wants, on a little-endian host.
    auto w32 = [&](size_t at, DWORD v) { memcpy(&b[at], &v, 4); };
    b[0] = 'B';
    b[1] = 'M';
    w32(2, size);
    w32(10, 54);
    w32(14, 40);
    w32(18, w);
    // A positive height marks the rows as bottom-up, which the loop below relies on.
    w32(22, h);
    b[26] = 1;
    b[28] = 24;
    w32(34, row * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            // File row y holds picture row h - 1 - y. With h = 3, file row 0 is taken from px row
            // 2, so callers can pass their pixels top row first.
            const DWORD c = px[static_cast<size_t>(h - 1 - y) * w + x];
            BYTE* d = &b[54 + static_cast<size_t>(y) * row + x * 3];
            // BMP stores blue, green, red, which is the order of the ARGB value's bytes from the
            // lowest up.
            d[0] = static_cast<BYTE>(c);
            d[1] = static_cast<BYTE>(c >> 8);
            d[2] = static_cast<BYTE>(c >> 16);
        }
    return b;
}

// Builds an n by n picture, top row first, with a top left, b top right, c bottom left and d
// bottom right. The split is at n / 2, so n must be even for equal quarters.
std::vector<DWORD> Quadrants(UINT n, DWORD a, DWORD b, DWORD c, DWORD d)
{
    std::vector<DWORD> px(static_cast<size_t>(n) * n);
    for (UINT y = 0; y < n; ++y)
        for (UINT x = 0; x < n; ++x)
            px[static_cast<size_t>(y) * n + x] = y < n / 2 ? (x < n / 2 ? a : b) : (x < n / 2 ? c : d);
    return px;
}

// A file that cannot be opened gives an empty vector rather than an error, so the caller has to
// check the size.
std::vector<BYTE> Slurp(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Replaces a file of the same name. The stream closes on return, so the loader or converter that
// runs next sees the whole content.
void Spit(const char* path, const std::vector<BYTE>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Works for formats of four bytes per texel. The level must not be locked on entry, because a
// second lock is refused. EXPECT is used because ASSERT cannot return from a function that has a
// result.
DWORD Texel32(IDirect3DTexture8* t, UINT level, UINT x, UINT y)
{
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    DWORD v;
    memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    t->UnlockRect(level);
    return v;
}

// The counterpart of Texel32 for two-byte formats, fixed to level 0.
WORD Texel16(IDirect3DTexture8* t, UINT x, UINT y)
{
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    WORD v;
    memcpy(&v, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 2, 2);
    t->UnlockRect(0);
    return v;
}

// The mirror flags make the filter reflect at the picture's edges instead of wrapping round, so
// opposite edges do not bleed into one another when a picture is resized.
constexpr DWORD kFilter = D3DX_FILTER_LINEAR | D3DX_FILTER_MIRROR_U | D3DX_FILTER_MIRROR_V;

} // namespace

class D3DXTest : public DeviceTest {};

TEST_F(D3DXTest, ColourKeyTurnsRedIntoTransparentBlack)
{
    // The red quarter is the one that matches the key. The points sampled below, (1,1), (6,1) and
    // (1,6), lie inside the red, white and green quarters.
    const auto bmp = MakeBmp(8, 8, Quadrants(8, 0xFFFF0000, 0xFFFFFFFF, 0xFF00FF00, 0xFF0000FF));
    struct Case {
        D3DFORMAT fmt;
        DWORD red, white, green;  // 32-bit results, or 16-bit values
    };
    // Keyed texels lose their colour as well as their alpha, so red in A1R5G5B5 is 0x0000 and not
    // 0x7C00. Green stays opaque: 0x8000 | 31 << 5 = 0x83E0.
    const Case cases[] = {
        {D3DFMT_UNKNOWN, 0x00000000, 0xFFFFFFFF, 0xFF00FF00},
        {D3DFMT_A8R8G8B8, 0x00000000, 0xFFFFFFFF, 0xFF00FF00},
        {D3DFMT_A1R5G5B5, 0x0000, 0xFFFF, 0x83E0},
        {D3DFMT_A4R4G4B4, 0x0000, 0xFFFF, 0xF0F0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        IDirect3DTexture8* t = nullptr;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_dev, bmp.data(), static_cast<UINT>(bmp.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 1, 0, c.fmt, D3DPOOL_MANAGED, kFilter, kFilter,
                                                      0xFFFF0000, &info, nullptr, &t),
                  D3D_OK);
        // The info block describes the source file, not the texture made from it.
        EXPECT_EQ(info.Width, 8u);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
        D3DSURFACE_DESC d{};
        t->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Format, c.fmt == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : c.fmt);
        // The texel size decides which reader fits. Texel32 on a 16-bit level would fetch two
        // texels at once.
        if (d.Format == D3DFMT_A1R5G5B5 || d.Format == D3DFMT_A4R4G4B4) {
            EXPECT_EQ(Texel16(t, 1, 1), c.red);
            EXPECT_EQ(Texel16(t, 6, 1), c.white);
            EXPECT_EQ(Texel16(t, 1, 6), c.green);
        } else {
            EXPECT_EQ(Texel32(t, 0, 1, 1), c.red);
            EXPECT_EQ(Texel32(t, 0, 6, 1), c.white);
            EXPECT_EQ(Texel32(t, 0, 1, 6), c.green);
        }
        t->Release();
    }
}

TEST_F(D3DXTest, DefaultSizesRoundUpAndMipChainsFollow)
{
    // The 18 pixels are 6 x 3. Neither side is a power of two, so the default size has to grow to
    // 8 x 4.
    const auto bmp = MakeBmp(6, 3, std::vector<DWORD>(18, 0xFF808080));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_dev, bmp.data(), static_cast<UINT>(bmp.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, kFilter,
                                                  kFilter, 0xFFFF0000, nullptr, nullptr, &t),
              D3D_OK);
    D3DSURFACE_DESC d{};
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 4u);
    // Asking for 0 levels gives the full chain: 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(t->GetLevelCount(), 4u);
    // A flat picture stays flat through the filter (mirrored edges) and the mips.
    EXPECT_EQ(Texel32(t, 0, 7, 3), 0xFF808080u);
    EXPECT_EQ(Texel32(t, 3, 0, 0), 0xFF808080u);
    t->Release();
    // The given size wins (LowTexture's 128).
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_dev, bmp.data(), static_cast<UINT>(bmp.size()), 128, 128, 1, 0,
                                                  D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, kFilter, kFilter, 0, nullptr,
                                                  nullptr, &t),
              D3D_OK);
    // The same 6 x 3 file is stretched to the requested size. The colour key of 0 turns keying off
    // here.
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, 128u);
    EXPECT_EQ(d.Height, 128u);
    t->Release();
}

TEST_F(D3DXTest, DamagedFilesFailWithoutATexture)
{
    const auto bmp = MakeBmp(8, 8, std::vector<DWORD>(64, 0xFF112233));
    // A DDS file begins with a 4-byte mark and a 124-byte header, 128 bytes before the first
    // block.
    std::vector<BYTE> dds(128, 0);
    memcpy(dds.data(), "DDS ", 4);
    auto w32 = [&](size_t at, DWORD v) { memcpy(&dds[at], &v, 4); };
    // The variants below overwrite single header fields at fixed offsets: rows at 12, mip levels
    // at 28 and the format code at 84.
    w32(4, 124);
    w32(8, 0x1007 | 0x20000);
    w32(12, 8);
    w32(16, 8);
    w32(28, 1);
    w32(76, 32);
    w32(80, 0x4);
    w32(84, D3DFMT_DXT1);
    std::vector<BYTE> ddsOk = dds;
    ddsOk.resize(128 + 32, 0);  // 8x8 DXT1: four 8-byte blocks
    std::vector<BYTE> ddsMips = ddsOk;
    // An 8x8 picture has at most 4 levels (8, 4, 2, 1), so a count of 9 must be refused.
    memcpy(&ddsMips[28], "\x09\0\0\0", 4);  // 9 levels for 8x8
    std::vector<BYTE> ddsHuge = ddsOk;
    memcpy(&ddsHuge[12], "\0\0\x01\0", 4);  // 65536 rows
    std::vector<BYTE> ddsOdd = ddsOk;
    memcpy(&ddsOdd[84], "ATI2", 4);
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // Apart from the garbage, each entry is a well-formed file with one thing wrong. The BMP keeps
    // its 54-byte header and 6 of 192 pixel bytes; the short DDS has 159 of 160 bytes.
    const Case bad[] = {
        {"garbage", std::vector<BYTE>(100, 0x5A)},
        {"truncated bmp", std::vector<BYTE>(bmp.begin(), bmp.begin() + 60)},
        {"dds header only", std::vector<BYTE>(dds.begin(), dds.begin() + 100)},
        {"dds without data", dds},
        {"dds data short", std::vector<BYTE>(ddsOk.begin(), ddsOk.end() - 1)},
        {"dds mip count", ddsMips},
        {"dds size", ddsHuge},
        {"dds fourcc", ddsOdd},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        // The pointer starts as a non-null dummy that is never followed. The null check below then
        // proves that the loader cleared it on failure.
        IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_dev, c.bytes.data(), static_cast<UINT>(c.bytes.size()),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                      D3DPOOL_MANAGED, kFilter, kFilter, 0, nullptr, nullptr, &t),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(t, nullptr);
    }
    // The unmodified DDS must load; otherwise the failures above could come from a mistake in the
    // shared header.
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_dev, ddsOk.data(), static_cast<UINT>(ddsOk.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, kFilter,
                                                  kFilter, 0, nullptr, nullptr, &t),
              D3D_OK);
    if (t)
        t->Release();
    // A missing file has its own error code, distinct from the one for unreadable contents.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(m_dev, "no\\such\\file.bmp", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, kFilter, kFilter, 0, nullptr, nullptr,
                                           &t),
              D3DERR_NOTFOUND);
}

TEST_F(D3DXTest, LoadsFromAFileWithABackslashPath)
{
    Spit("pic.bmp", MakeBmp(4, 4, std::vector<DWORD>(16, 0xFF00FFFF)));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileExA(m_dev, ".\\pic.bmp", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, kFilter, kFilter, 0xFFFF0000, nullptr,
                                           nullptr, &t),
              D3D_OK);
    // Cyan is not the key colour, so it stays opaque: 0x8000 | 0x03E0 | 0x001F = 0x83FF.
    EXPECT_EQ(Texel16(t, 2, 2), 0x83FF);
    t->Release();
}

// DDS files written by ImageMagick, not by our code.
TEST_F(D3DXTest, ImageMagickDdsFilesLoadWithTheirPixels)
{
    // The converter is an outside program, so the test is skipped where it cannot be run.
    if (system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/setup.sh installs it)";
    Spit("quad.bmp", MakeBmp(16, 16, Quadrants(16, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF)));
    struct Case {
        const char* name;
        const char* args;
        D3DFORMAT asked;
    };
    // An unknown format expects the file to be decoded to 32 bits, while asking for DXT1 covers a
    // texture in that format. The latter is judged by its drawn pixels alone.
    const Case cases[] = {
        {"dxt1", "-define dds:compression=dxt1", D3DFMT_UNKNOWN},
        {"dxt1 kept", "-define dds:compression=dxt1", D3DFMT_DXT1},
        {"dxt5", "-define dds:compression=dxt5", D3DFMT_UNKNOWN},
        {"uncompressed", "-define dds:compression=none", D3DFMT_UNKNOWN},
        {"uncompressed with alpha", "-alpha set -define dds:compression=none", D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cmd = std::string("convert quad.bmp ") + c.args + " out.dds";
        ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
        auto bytes = Slurp("out.dds");
        // Slurp returns nothing for a missing file, so this also catches a converter that wrote no
        // output.
        ASSERT_GT(bytes.size(), 128u);
        IDirect3DTexture8* t = nullptr;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(m_dev, bytes.data(), static_cast<UINT>(bytes.size()),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, c.asked,
                                                      D3DPOOL_MANAGED, kFilter, kFilter, 0, &info, nullptr, &t),
                  D3D_OK);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
        EXPECT_EQ(info.Width, 16u);
        // The chain is 16, 8, 4, 2, 1.
        EXPECT_EQ(t->GetLevelCount(), 5u);
        // Draw it texel for pixel and read the screen back.
        m_dev->SetTexture(0, t);
        m_dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_dev->BeginScene();
        m_dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawRect(0, 0, 16, 16, 0xFFFFFFFF);
        m_dev->EndScene();
        auto px = ReadBack();
        // Exact equality holds even for DXT files: the quarters are 8 pixels wide, so every 4x4
        // block has a single colour, and these pure colours survive the 5- and 6-bit endpoints.
        EXPECT_EQ(Pixel(px, 2, 2), 0xFFFF0000u);
        EXPECT_EQ(Pixel(px, 13, 2), 0xFF00FF00u);
        EXPECT_EQ(Pixel(px, 2, 13), 0xFF0000FFu);
        EXPECT_EQ(Pixel(px, 13, 13), 0xFFFFFFFFu);
        if (c.asked == D3DFMT_UNKNOWN) {
            D3DSURFACE_DESC d{};
            t->GetLevelDesc(0, &d);
            EXPECT_TRUE(d.Format == D3DFMT_A8R8G8B8 || d.Format == D3DFMT_X8R8G8B8) << d.Format;
            // The top byte of an X8R8G8B8 texel has no defined value, so it is forced to 0xFF
            // before comparing.
            EXPECT_EQ(Texel32(t, 0, 2, 2) | 0xFF000000u, 0xFFFF0000u);
        }
        m_dev->SetTexture(0, nullptr);
        t->Release();
    }
}
