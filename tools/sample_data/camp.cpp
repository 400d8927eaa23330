// The camp menu's sample data: the menu sheet's pictures (the bar's band,
// gears, entries and labels, the formation grid's cells, the field's
// picture buttons), the camp picture, the party's big portraits and status
// faces, the camp's items (a weapon and a healing item) and the crafts the
// party learns. The hall gives them (hall_camp.cpp).
#include <cmath>
#include <string>

#include "canvas.h"
#include "menu/menu_sheet.h"
#include "sample_data.h"
#include "script/data_table.h"
#include "script/party.h"

namespace sample {

namespace {

constexpr uint32_t kMenuSheet = 0x200016;
constexpr uint32_t kStatusPicture = 0x200022;
constexpr uint32_t kCampPicture = 0x200019;
constexpr int kPortraitArchive = 0x28;
constexpr uint32_t kInk = 0xFFFFFFFF;
// The party's two and their colours (as the battle's faces have them).
constexpr int kParty[2] = {8, 9};
constexpr uint32_t kPartyColour[2] = {0xFFD08040, 0xFF6090D0};
constexpr const char* kPartyName[2] = {"ハル", "ナツ"};

const char* const kEntryLabels[7] = {"ステータス", "装備", "オーブメント", "アイテム", "隊列", "オプション", "セーブ"};
const char* const kEntryShort[7] = {"ST", "EQ", "OB", "IT", "FM", "OP", "SV"};

void Cut(CCanvas& c, const SSheetCut& r, uint32_t fill, uint32_t edge)
{
    c.Fill(r.x, r.y, r.w, r.h, fill);
    c.Box(r.x, r.y, r.w, r.h, 1, edge);
}

// A rectangle of the sheet given as texture fractions.
SSheetCut Frac(float u0, float v0, float u1, float v1)
{
    const auto P = [](float f) { return static_cast<int>(std::lround(f * 256.0f)); };
    return {P(u0), P(v0), P(u1) - P(u0), P(v1) - P(v0)};
}

// An oblique cell of the formation grid (a diamond) in the cut.
void Diamond(CCanvas& c, const SSheetCut& r, uint32_t fill, uint32_t edge)
{
    const float cx = r.x + r.w / 2.0f, cy = r.y + r.h / 2.0f, hw = r.w / 2.0f - 3, hh = r.h / 2.0f - 3;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const float d = std::abs(x + 0.5f - cx) / hw + std::abs(y + 0.5f - cy) / hh;
            if (d <= 1.0f)
                c.At(x, y) = d > 0.85f ? edge : fill;
        }
}

CCanvas MenuSheet()
{
    CCanvas c(256, 256, 0);
    // The band and its edge: a pattern of 14 texels.
    const SSheetCut& band = MENU_SHEET_BAND;
    c.Gradient(band.x, band.y, band.w, band.h, 0xE0304870, 0xE0182440);
    c.Fill(band.x, band.y, band.w, 2, 0xFFB0C8F0);
    const SSheetCut& edge = MENU_SHEET_BAND_EDGE;
    for (int x = 0; x < edge.w; ++x)
        for (int y = 0; y < edge.h; ++y)
            c.At(edge.x + x, edge.y + y) = (x % MENU_SHEET_BAND_PERIOD) < 7 ? 0xFFE0C060 : 0xFF806020;
    // The gear: a toothed wheel.
    const SSheetCut& g = MENU_SHEET_GEAR;
    const int gx = g.x + g.w / 2, gy = g.y + g.h / 2;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const double dx = g.x + x + 0.5 - gx, dy = g.y + y + 0.5 - gy;
            const double r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            const double rim = 26 + (std::fmod(a + 3.2, 0.5236) < 0.26 ? 5 : 0);
            if (r < rim && r > 8)
                c.At(g.x + x, g.y + y) = r > rim - 2 ? 0xFF605030 : 0xFFC0A060;
        }
    // The entries (half size; drawn twice as big), plain and lit, and their labels.
    for (int n = 0; n < 7; ++n) {
        for (bool lit : {false, true}) {
            const SSheetCut r = MenuSheetEntry(n, lit);
            Cut(c, r, lit ? 0xFFE0A040 : 0xFF406090, lit ? 0xFFFFF0C0 : 0xFFB0C8F0);
            c.TextCentred(r.x + r.w / 2, r.y + r.h / 2, 12, kEntryShort[n], lit ? 0xFF302010 : kInk);
        }
        const SSheetCut l = MenuSheetLabel(n);
        c.Fill(l.x, l.y, l.w, l.h, 0xC0101828);
        c.TextCentred(l.x + l.w / 2, l.y + l.h / 2, 11, kEntryLabels[n], 0xFFFFE080);
    }
    Diamond(c, MENU_SHEET_GRID_CELL, 0x80406080, 0xFF90B0E0);
    Diamond(c, MENU_SHEET_GRID_HIGHLIGHT, 0xC0E0C040, 0xFFFFF0A0);
    // The options' slider: track, end and knob.
    c.Fill(0, 228, 96, 8, 0xFF404860);
    c.Fill(96, 224, 16, 16, 0xFF8090B0);
    c.Disc(120, 232, 7, 0xFFE0E0F0);
    // The field's picture buttons.
    struct SButton {
        SSheetCut r;
        uint32_t colour;
        const char* text;
    } buttons[] = {
        {Frac(0.625f, 0.8125f, 0.8125f, 1.0f), 0xFF3060C0, "CAMP"},
        {Frac(0.8125f, 0.8125f, 1.0f, 1.0f), 0xFF30A060, "NOTE"},
        {Frac(0.4375f, 0.8125f, 0.625f, 1.0f), 0xFFC06030, "COOK"},
        {Frac(0.515625f, 0.703125f, 0.609375f, 0.796875f), 0xFF8040A0, "IT"},
        {Frac(0.890625f, 0.703125f, 0.984375f, 0.796875f), 0xFFC0C030, "JW"},
        {Frac(0.75f, 0.703125f, 0.84375f, 0.796875f), 0xFF30A0A0, "MAP"},
        {Frac(0.8125f, 0.5f, 1.0f, 0.6875f), 0xFFA03060, "PT"},
    };
    for (const SButton& b : buttons) {
        c.Fill(b.r.x, b.r.y, b.r.w, b.r.h, 0);
        c.Disc(b.r.x + b.r.w / 2, b.r.y + b.r.h / 2, b.r.w / 2 - 1, 0xFFF0F0F0);
        c.Disc(b.r.x + b.r.w / 2, b.r.y + b.r.h / 2, b.r.w / 2 - 3, b.colour);
        c.TextCentred(b.r.x + b.r.w / 2, b.r.y + b.r.h / 2, b.r.w > 30 ? 12 : 8, b.text, kInk);
    }
    return c;
}

// The status picture: the window frame it was, with the party's faces
// (and their fallen looks below them) in their tiles.
CCanvas StatusPicture()
{
    CCanvas c = FramePicture(9);
    for (int i = 0; i < 2; ++i) {
        int x = 0, y = 0;
        GetFaceTile(kParty[i], &x, &y);
        for (int down = 0; down < 2; ++down) {
            const int oy = y + 32 * down;
            c.Fill(x, oy, 32, 32, down ? 0xFF404040 : kPartyColour[i]);
            c.Disc(x + 16, oy + 15, 10, 0xFFF0D0B0);
            c.Fill(x + 11, oy + 12, 3, 3, 0xFF202020);
            c.Fill(x + 18, oy + 12, 3, 3, 0xFF202020);
        }
    }
    return c;
}

CCanvas Portrait(int i)
{
    CCanvas c(512, 512, 0);
    c.Disc(256, 230, 170, kPartyColour[i]);
    c.Disc(256, 200, 110, 0xFFF0D0B0);
    c.Disc(215, 185, 12, 0xFF202020);
    c.Disc(297, 185, 12, 0xFF202020);
    c.Fill(150, 400, 212, 112, kPartyColour[i]);
    c.TextCentred(256, 470, 48, kPartyName[i], kInk);
    return c;
}

CCanvas CampPicture()
{
    CCanvas c(256, 256, 0);
    c.Disc(160, 170, 90, 0xC0203050);
    c.Disc(160, 170, 80, 0xC0406080);
    c.TextCentred(160, 170, 20, "CAMP", kInk);
    c.TextCentred(160, 200, 12, "sample data", 0xFFFFE080);
    return c;
}

}  // namespace

uint32_t CampPortraitId(int nChr) { return static_cast<uint32_t>(kPortraitArchive) << 16 | static_cast<uint32_t>(nChr); }

void AddCampPictures(SFolder& f)
{
    f.archives.Put(kMenuSheet, "P200016._CH", MenuSheet().Argb4444());
    f.archives.Put(kStatusPicture, "P200022._CH", StatusPicture().Argb4444());
    f.archives.Put(kCampPicture, "P200019._CH", CampPicture().Argb4444());
    for (int i = 0; i < 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "PORTRAIT%02d._CH", kParty[i]);
        f.archives.Put(CampPortraitId(kParty[i]), name, Portrait(i).Argb4444());
    }
}

std::vector<SCampItem> CampItems()
{
    // A sword the leader wears (STR +5) and a medicine of the recovery
    // kind (HP +50, usable in the camp and discardable).
    // Both may be sold in the hall's shop (flag 0x08).
    return {{kCampWeapon, 1, 0x08, 0, 0, 200, "はがねのつるぎ", {{14, 5}}},
            {kCampPotion, 14, 0x0E, 3, 3, 20, "いやしのくすり", {{14, 50}}}};
}

std::vector<std::pair<size_t, std::string>> CampCraftTexts(int nId)
{
    if (nId == kCampCraftFirst)
        return {{28, Sjis("つよいいちげき")}, {30, Sjis("強い一撃を放つ。")}};
    if (nId == kCampCraftFirst + 1)
        return {{28, Sjis("まもりのかまえ")}, {30, Sjis("守りを固める。")}};
    return {};
}

std::vector<std::vector<std::pair<uint16_t, uint16_t>>> CampCraftRows()
{
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> rows(19);
    for (int c : kParty)
        rows[static_cast<size_t>(c)] = {{1, kCampCraftFirst}, {1, kCampCraftFirst + 1}};
    return rows;
}

}  // namespace sample
