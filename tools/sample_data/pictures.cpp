// The pictures of the sample: window frames, pointer sheet, mini font,
// background, title sheets, loading pictures, faces, balloons, markers, the
// minimap frame and the logo movie. Every picture that fills the screen says
// "sample data".
#include <cmath>
#include <cstdio>

#include "canvas.h"
#include "game/startup.h"
#include "sample_data.h"
#include "testkit/movie_writer.h"

namespace sample {

namespace {

constexpr uint32_t kInk = 0xFFFFFFFF;
constexpr uint32_t kShade = 0xFF000000;
constexpr uint32_t kPanel = 0xD0203050;
constexpr uint32_t kEdge = 0xFFB0C8F0;
constexpr const char* kLabel = "SAMPLE DATA";
constexpr const char* kLabelJa = "サンプルデータ";

// The pointer sheet: 8 x 8 cells of 32 x 32, each an arrow whose point is
// the cell's top left; shapes differ by colour.
CCanvas PointerSheet()
{
    CCanvas c(256, 256, 0);
    for (int cell = 0; cell < 64; ++cell) {
        const int ox = (cell % 8) * 32, oy = (cell / 8) * 32;
        const uint32_t fill = 0xFF000000 | ((cell * 0x3F5A7u) & 0xFFFFFF) | 0x808080;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x <= y / 2 + 1 && x < 12; ++x) {
                const bool edge = x == 0 || x == y / 2 + 1 || y == 19;
                c.At(ox + x, oy + y) = edge ? kShade : fill;
            }
    }
    return c;
}

CCanvas MiniFont()
{
    CCanvas c(256, 256, 0);
    for (int d = 0; d < 10; ++d) {
        const std::vector<uint8_t> cell = RenderGlyphCell(static_cast<uint32_t>('0' + d), 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                c.At(128 + 8 * d + x, y) = Blend(0, kInk, cell[static_cast<size_t>(y) * 8 + x]);
    }
    return c;
}

// A full-screen picture with the sample label.
CCanvas Backdrop(int w, int h, uint32_t top, uint32_t bottom, const std::string& title)
{
    CCanvas c(w, h);
    c.Gradient(0, 0, w, h, top, bottom);
    for (int x = 0; x < w; x += 64)
        c.Fill(x, 0, 1, h, 0x30FFFFFF);
    c.TextCentred(std::min(w, 640) / 2, std::min(h, 480) / 2 - 24, 40, title, kInk);
    c.TextCentred(std::min(w, 640) / 2, std::min(h, 480) / 2 + 30, 24, kLabelJa, 0xFFFFE080);
    return c;
}

}  // namespace

// A window frame picture: 32 x 32 cells, each a panel with a light edge,
// so every piece a window takes from it shows a bordered panel.
CCanvas FramePicture(int n)
{
    CCanvas c(256, 256, 0);
    const uint32_t tint = 0xD0000000 | (static_cast<uint32_t>(0x20 + n * 8) << 16) | 0x3050;
    for (int y = 0; y < 256; y += 32)
        for (int x = 0; x < 256; x += 32) {
            c.Fill(x, y, 32, 32, tint == 0 ? kPanel : tint);
            c.Box(x, y, 32, 32, 2, kEdge);
        }
    return c;
}

void AddStartupPictures(SFolder& f)
{
    constexpr uint32_t kMouse = 0x200000, kMiniFont = 0x200001, kBack = 0x240001;
    int nFrame = 0;
    for (const SStartupEntry& e : GetStartupEntries()) {
        char name[32];
        std::snprintf(name, sizeof(name), "P%06X._CH", static_cast<unsigned>(e.dwId) & 0xFFFFFF);
        if (e.dwId == kMouse)
            f.archives.Put(e.dwId, name, PointerSheet().Argb4444());
        else if (e.dwId == kMiniFont)
            f.archives.Put(e.dwId, name, MiniFont().Argb4444());
        else if (e.dwId == kBack)
            f.archives.Put(e.dwId, name, Backdrop(768, 512, 0xFF304060, 0xFF102030, kLabel).Argb1555());
        else if (e.dwMinSize == 256 * 256 * 2)
            f.archives.Put(e.dwId, name, FramePicture(nFrame++).Argb4444());
    }
}

void AddTitleAndLoading(SFolder& f)
{
    constexpr int kTitleArchive = 0x24;
    // Buttons and logo: the logo at the top left (383 x 127), the labels in
    // rows from y 344, 144 pixels wide from x 16.
    CCanvas buttons(512, 512, 0);
    buttons.Fill(0, 0, 383, 127, 0xC0102040);
    buttons.Box(0, 0, 383, 127, 3, 0xFFE0C060);
    buttons.TextCentred(191, 44, 36, kLabel, kInk);
    buttons.TextCentred(191, 92, 22, kLabelJa, 0xFFFFE080);
    const struct {
        int y0, y1;
        const char* text;
    } labels[] = {{344, 377, "はじめから"}, {377, 411, "つづきから"}, {411, 444, "オプション"},
                  {478, 510, "ムービー"},   {445, 477, "おわる"}};
    for (const auto& l : labels) {
        buttons.Fill(16, l.y0 + 1, 144, l.y1 - l.y0 - 2, 0xA0203860);
        buttons.Box(16, l.y0 + 1, 144, l.y1 - l.y0 - 2, 1, kEdge);
        buttons.TextCentred(88, (l.y0 + l.y1) / 2, 20, l.text, kInk);
    }
    f.archives.Append(kTitleArchive, "C_TITLE1._CH", buttons.Argb4444());
    // Background and picture: the first 640 x 480 of a 1024 x 512 sheet.
    CCanvas back(1024, 512);
    back.Gradient(0, 0, 640, 480, 0xFF203870, 0xFF081028);
    for (int x = 0; x < 640; x += 64)
        back.Fill(x, 0, 1, 480, 0x30FFFFFF);
    back.Text(16, 440, 20, std::string(kLabel) + " / " + kLabelJa, 0xFFFFE080);
    f.archives.Append(kTitleArchive, "C_TITLE5._CH", back.Argb1555());
    CCanvas picture(1024, 512, 0);
    picture.Disc(200, 260, 120, 0xFF4080C0);
    picture.Disc(200, 260, 100, 0xFF80C0F0);
    picture.TextCentred(200, 260, 28, kLabel, 0xFF102040);
    f.archives.Append(kTitleArchive, "C_TITLE6._CH", picture.Argb1555());

    // Loading pictures: four 128 x 128 frames of a turning dot.
    for (int n = 0; n < 16; ++n) {
        CCanvas c(256, 256, 0);
        for (int q = 0; q < 4; ++q) {
            const int ox = (q & 1) * 128, oy = (q & 2) ? 128 : 0;
            c.Fill(ox + 8, oy + 8, 112, 112, 0x80000000);
            const double a = (q + n * 0.25) * 1.5707963;
            c.Disc(ox + 64 + static_cast<int>(36 * std::cos(a)), oy + 64 + static_cast<int>(36 * std::sin(a)), 10,
                   0xFFFFFFFF);
            c.TextCentred(ox + 64, oy + 100, 12, "LOADING", kInk);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "C_LOAD%02d._CH", n);
        f.archives.Append(kTitleArchive, name, c.Argb4444());
    }
}

void AddLogoMovie(SFolder& f)
{
    const CCanvas logo = Backdrop(320, 240, 0xFF000000, 0xFF203050, "LOGO");
    testkit::MovieSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.fps = 30;
    spec.frames = 30;
    spec.codec = testkit::MovieCodec::Mjpeg;
    spec.pixel = [&logo, &spec](int frame, int x, int y) {
        // Fades in over the first third and out over the last.
        const int third = spec.frames / 3;
        const int level = frame < third ? 255 * (frame + 1) / third
                          : frame >= spec.frames - third ? 255 * (spec.frames - frame) / third : 255;
        const uint32_t c = logo.Get(x * logo.Width() / spec.width, y * logo.Height() / spec.height);
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
            out |= (((c >> shift) & 0xFF) * static_cast<uint32_t>(level) / 255) << shift;
        return out;
    };
    if (!testkit::WriteMovieFile(f.dir + "vrn_3_logo.avi", spec))
        std::fprintf(stderr, "sample data: the logo movie could not be encoded\n");
}

std::vector<uint32_t> AddFacesAndMarkers(SFolder& f)
{
    std::vector<uint32_t> ids;
    const uint32_t colours[kFaceCount] = {0xFFE0A070, 0xFF70A0E0, 0xFFA0E070, 0xFFE070A0};
    for (int n = 0; n < kFaceCount; ++n) {
        CCanvas c(128, 128, 0);
        c.Disc(64, 60, 46, colours[n]);
        c.Disc(48, 52, 6, kShade);
        c.Disc(80, 52, 6, kShade);
        c.Fill(48, 80, 32, 4, kShade);
        c.TextCentred(64, 116, 14, "FACE " + std::to_string(n), kInk);
        char name[32];
        std::snprintf(name, sizeof(name), "FACE%02d._CH", n);
        ids.push_back(f.archives.Append(kFaceArchive, name, c.Argb4444()));
    }
    // Balloons and markers: 8 x 8 cells of 32 x 32, each a white balloon
    // with a sign in it.
    static const char* const kSigns[] = {"!", "?", "♪", "…", "♥", "＊", "+", "×"};
    CCanvas sheet(256, 256, 0);
    for (int cell = 0; cell < 64; ++cell) {
        const int ox = (cell % 8) * 32, oy = (cell / 8) * 32;
        sheet.Disc(ox + 16, oy + 14, 12, 0xFF303030);
        sheet.Disc(ox + 16, oy + 14, 11, 0xFFFFFFFF);
        sheet.Fill(ox + 14, oy + 25, 4, 5, 0xFFFFFFFF);
        sheet.TextCentred(ox + 16, oy + 14, 16, kSigns[cell % 8], cell < 32 ? 0xFFD02020 : 0xFF2040D0);
    }
    constexpr uint32_t kBalloons = 0x200006;
    f.archives.Put(kBalloons, "BALLOON._CH", sheet.Argb4444());

    // The minimap's frame: a dark translucent square with a light edge.
    CCanvas frame(256, 256, 0);
    frame.Fill(0, 0, 128, 128, 0xFFC0D0E0);
    frame.Fill(2, 2, 124, 124, 0xA0102030);
    constexpr uint32_t kMinimapFrame = 0x200014;
    f.archives.Put(kMinimapFrame, "MINIMAP._CH", frame.Argb4444());
    return ids;
}

}  // namespace sample
