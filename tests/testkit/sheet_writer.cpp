/*
 * Paints test pictures for the casino sheets from the games' cell tables and wraps them as DDS
 * files. SheetFile() is the main path: SheetCells() fetches the rectangles, FirstColour() finds
 * where the sheet's colours begin, SheetPixels() paints and DdsFile() adds the header.
 * SheetColour() repeats the same colour arithmetic without painting, so a test can predict the
 * pixel of a cell. Both depend on the order of CasinoSheetNames() and of the cells within each
 * sheet.
 */
#include "testkit/sheet_writer.h"

#include "testkit/archive_writer.h"

namespace testkit {

namespace {

// Opaque red in ARGB order, the background wherever no cell is painted.
constexpr uint32_t kKey = 0xFFFF0000;

// Digits of three by five pixels, a row of three bits each.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Pixels outside the sheet are dropped, so a cell that crosses the edge is clipped instead of
// wrapping into the next row.
void Put(std::vector<uint32_t>& px, int x, int y, uint32_t c)
{
    if (x >= 0 && y >= 0 && x < SHEET_SIZE && y < SHEET_SIZE)
        px[static_cast<size_t>(y) * SHEET_SIZE + x] = c;
}

// Halves the three colour channels at once; the mask removes the bit each channel would shift into
// its neighbour. For example 0xFF2882D2 becomes 0xFF144169.
uint32_t Darker(uint32_t c) { return 0xFF000000 | ((c >> 1) & 0x7F7F7F); }

}  // namespace

std::vector<uint8_t> DdsFile(int w, int h, const std::vector<uint32_t>& argb)
{
    // 128 bytes are the four-byte magic plus the 124-byte header; fields not set below stay zero.
    std::vector<uint8_t> v(128 + static_cast<size_t>(w) * h * 4, 0);
    // Writes byte by byte, so the file is little-endian on any host.
    auto put = [&v](size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i)
            v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    put(0, 0x20534444);  // "DDS "
    put(4, 124);
    put(8, 0x100F);      // caps, height, width, pitch, pixel format
    put(12, static_cast<uint32_t>(h));
    put(16, static_cast<uint32_t>(w));
    put(20, static_cast<uint32_t>(w) * 4);
    put(76, 32);
    put(80, 0x41);       // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000);
    put(108, 0x1000);
    // A short argb leaves the remaining pixels zero, and surplus entries are ignored.
    for (size_t i = 0; i < static_cast<size_t>(w) * h && i < argb.size(); ++i)
        put(128 + i * 4, argb[i]);
    return v;
}

uint32_t SheetCellColour(int nCell)
{
    // Each channel lies in 40..239, so no result can equal the red key, whose green and blue are
    // zero. Cell 0 gives 40, 130 and 210.
    const uint32_t r = 40 + static_cast<uint32_t>(nCell * 67) % 200;
    const uint32_t g = 40 + static_cast<uint32_t>(nCell * 151 + 90) % 200;
    const uint32_t b = 40 + static_cast<uint32_t>(nCell * 23 + 170) % 200;
    return 0xFF000000 | r << 16 | g << 8 | b;
}

std::vector<uint32_t> SheetPixels(const std::vector<SSheetCell>& cells, int nFirstColour)
{
    std::vector<uint32_t> px(static_cast<size_t>(SHEET_SIZE) * SHEET_SIZE, kKey);
    for (size_t n = 0; n < cells.size(); ++n) {
        const SSheetCell& c = cells[n];
        // The colour runs on from nFirstColour, while the number drawn below restarts at 0 for
        // each sheet.
        const uint32_t colour = SheetCellColour(nFirstColour + static_cast<int>(n));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool bRim = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1;
                Put(px, c.x + x, c.y + y, bRim ? Darker(colour) : colour);
            }
        // The number, when the cell has room for it.
        const std::string s = std::to_string(n);
        // A digit takes 3 pixels and a gap of 1, with a margin of 2 around the text: one digit
        // needs a width of 7, two need 11, and the height is 5 + 4 = 9.
        if (c.w < static_cast<int>(4 * s.size() + 3) || c.h < 9)
            continue;
        for (size_t k = 0; k < s.size(); ++k)
            for (int row = 0; row < 5; ++row)
                for (int bit = 0; bit < 3; ++bit)
                    if (kDigits[s[k] - '0'][row] & (4 >> bit))
                        Put(px, c.x + 2 + static_cast<int>(4 * k) + bit, c.y + 2 + row, 0xFF000000);
    }
    return px;
}

std::vector<SSheetCell> SheetCells(const char* pszSheet)
{
    // The first call, without a buffer, supplies the count that sizes the vector for the second.
    const int n = ListSheetCells(pszSheet, nullptr, 0);
    std::vector<SSheetCell> cells(static_cast<size_t>(n));
    ListSheetCells(pszSheet, cells.data(), n);
    return cells;
}

namespace {

// The palette runs on from sheet to sheet.
int FirstColour(const char* pszSheet)
{
    // Adds up the cells of the sheets listed before this one. A name not in the list gets the
    // total, the first number after all casino colours.
    int n = 0;
    for (const std::string& s : CasinoSheetNames()) {
        if (s == pszSheet)
            return n;
        n += static_cast<int>(SheetCells(s.c_str()).size());
    }
    return n;
}

}  // namespace

std::vector<uint8_t> SheetFile(const char* pszSheet)
{
    return DdsFile(SHEET_SIZE, SHEET_SIZE, SheetPixels(SheetCells(pszSheet), FirstColour(pszSheet)));
}

uint32_t SheetColour(const char* pszSheet, const SSheetCell& cell)
{
    const int n = SheetCellIndex(pszSheet, cell);
    // 0 cannot be mistaken for a palette colour, since those have full alpha.
    return n < 0 ? 0 : SheetCellColour(FirstColour(pszSheet) + n);
}

int SheetCellIndex(const char* pszSheet, const SSheetCell& cell)
{
    const std::vector<SSheetCell> cells = SheetCells(pszSheet);
    // All four fields must match; of identical cells the first one wins.
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].x == cell.x && cells[i].y == cell.y && cells[i].w == cell.w && cells[i].h == cell.h)
            return static_cast<int>(i);
    return -1;
}

const std::vector<std::string>& CasinoSheetNames()
{
    // The order fixes each sheet's colours: inserting or moving a name shifts those of the sheets
    // after it.
    static const std::vector<std::string> s_Names = {CARD_SHEET, TABLE_SHEET, SHARED_SHEET, BANNER_SHEET,
                                                     ROUND_SHEET, SLOT_FRAME_SHEET, SLOT_BUTTON_SHEET,
                                                     SLOT_SYMBOL_SHEET, SLOT_BODY_SHEET,
                                                     ROULETTE_BOARD_SHEET, ROULETTE_PARTS_SHEET,
                                                     ROULETTE_WHEEL_FIXED_SHEET, ROULETTE_WHEEL_LOWER_SHEET,
                                                     ROULETTE_WHEEL_UPPER_SHEET, ROULETTE_BACKGROUND_SHEET,
                                                     POKER_TABLE_SHEET, POKER_PARTS_SHEET, POKER_NAMES_SHEET,
                                                     DUEL_TABLE_SHEET};
    return s_Names;
}

void AddCasinoSheets(ArchiveWriter& w)
{
    for (const std::string& s : CasinoSheetNames())
        w.Add(SHEET_ARCHIVE, s + "._DS", SheetFile(s.c_str()));
}

}  // namespace testkit
