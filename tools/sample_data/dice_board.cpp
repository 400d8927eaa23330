// The dice board game's sample: a short board (start, two squares, a
// checkpoint, one square, the goal) whose opening event fights a 1-HP
// enemy and then puts the piece one square before the goal with one step
// pending; the event tables of the four characters the select offers,
// their character sets and icons, the enemy's chips, the board's 48
// effects (squares of a colour each) and its sheets, cells and picture
// sheet; the title picture, the select's portraits, the offered
// characters' faces and the command panel's sheet.
#include <algorithm>
#include <cstdio>

#include "canvas.h"
#include "field/effect_manager.h"
#include "minigame/action/board.h"
#include "menu/char_icon.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_status.h"
#include "minigame/casino/casino_sheets.h"
#include "sample_data.h"
#include "testkit/chip_writer.h"
#include "testkit/dice_board_writer.h"
#include "testkit/sheet_writer.h"

namespace sample {

namespace {

constexpr int kOffered[] = {14, 3, 0, 15};
constexpr uint32_t kEnemyChip = 0x270200;
constexpr uint32_t kEnemyPattern = 0x270201;
constexpr int kTitleEvent = 171;
constexpr int kCommonScripts = 16;
constexpr int kPictureArchive = 0x20;

// An event script: opcodes and their 16-bit operands.
class CEvent {
public:
    CEvent& Op(uint8_t byOp, std::initializer_list<int> operands)
    {
        m_bytes.push_back(byOp);
        for (int v : operands) {
            m_bytes.push_back(static_cast<uint8_t>(v));
            m_bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        return *this;
    }
    std::vector<uint8_t> End()
    {
        m_bytes.push_back(0);
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
};

testkit::BoardTables Tables()
{
    using Row = testkit::BoardSquareRow;
    const std::vector<Row> squares = {{0, 0, 0, 0, 1000, 1200, SQUARE_PLAIN}, {0, 0, 0, 0, 1150, 1200, SQUARE_PLAIN},
                                      {0, 0, 0, 0, 1300, 1200, SQUARE_PLAIN}, {1, 0, 0, 0, 1450, 1200, SQUARE_CHECKPOINT},
                                      {0, 0, 0, 0, 1600, 1200, SQUARE_PLAIN}, {2, 0, 0, 0, 1750, 1200, SQUARE_GOAL}};
    testkit::BoardTables t;
    t.squares = testkit::BoardTable(squares, std::vector<testkit::BoardPlacementRow>(squares.size()));
    // The opening event: the enemy loaded into piece 64, the two placed
    // for battle and fought, then the piece one square before the goal
    // with one step to walk.
    std::vector<std::vector<uint8_t>> events(kTitleEvent + 1, std::vector<uint8_t>{0});
    events[0] = CEvent()
                    .Op(70, {BOARD_FIRST_ENEMY_PIECE, 1})
                    .Op(102, {BOARD_PIECE_PLAYER, BOARD_FIRST_ENEMY_PIECE, 0})
                    .Op(71, {0})
                    .Op(36, {BOARD_PIECE_PLAYER, 4})
                    .Op(39, {1})
                    .End();
    t.events = testkit::BoardOffsetTable(events);
    t.common = testkit::BoardOffsetTable(std::vector<std::vector<uint8_t>>(kCommonScripts, std::vector<uint8_t>{0}));
    testkit::BoardEnemyRow slime;
    slime.id = 1;
    slime.hp = 1;
    slime.first = 1;
    slime.second = 6;
    for (auto& pair : slime.chips) {
        pair[0] = kEnemyChip;
        pair[1] = kEnemyPattern;
    }
    slime.name = Sjis("スライム");
    t.enemies = testkit::BoardEnemyTable({slime});
    // Motions of types 4 (attack), 5 (hit), 6 (down) and 10 for every
    // character, and of the enemy's class 0.
    const std::vector<uint8_t> attack = testkit::MotionScript().Pattern(0, 120).Hit().Pattern(1, 120).Bytes();
    const std::vector<uint8_t> hit = testkit::MotionScript().Pattern(2, 240).Bytes();
    const std::vector<uint8_t> down = testkit::MotionScript().Pattern(3, 400).Bytes();
    const std::vector<uint8_t> show = testkit::MotionScript().Pattern(0, 200).Bytes();
    std::vector<std::vector<uint8_t>> player;
    for (int c = 0; c < BOARD_PLAYER_PIECES; ++c)
        player.insert(player.end(), {attack, hit, down, show});
    t.playerMotion = testkit::BoardOffsetTable(player);
    t.enemyMotion = testkit::BoardOffsetTable({attack, hit, down});
    return t;
}

// A 64 x 64 board cell: a ground colour of its own with a darker border.
std::vector<uint8_t> CellPicture(int n)
{
    const uint32_t ground = 0xFF000000 | static_cast<uint32_t>(0x30 + (n % 8) * 8) << 16 |
                            static_cast<uint32_t>(0x70 + (n / 8) * 8) << 8 | 0x40;
    std::vector<uint32_t> px(64 * 64, ground);
    for (int i = 0; i < 64; ++i)
        px[i] = px[63 * 64 + i] = px[i * 64] = px[i * 64 + 63] = 0xFF203020;
    return testkit::DdsFile(64, 64, px);
}

std::vector<uint8_t> Dds(const CCanvas& c)
{
    std::vector<uint32_t> px(static_cast<size_t>(c.Width()) * c.Height());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            px[static_cast<size_t>(y) * c.Width() + x] = c.Get(x, y);
    return testkit::DdsFile(c.Width(), c.Height(), px);
}

constexpr uint32_t kKey = 0xFFFF0000;
constexpr int kTitleArchive = 36;
// The offered characters' colours and names.
constexpr uint32_t kCharColour[4] = {0xFFE0A040, 0xFF4080E0, 0xFF60C060, 0xFFC060C0};
const char* const kCharName[4] = {"14", "3", "0", "15"};

// The title: a board of squares under the game's name, in the 640 x 480
// corner of a 1024 x 512 picture.
std::vector<uint8_t> TitlePicture()
{
    CCanvas c(1024, 512, 0xFF000000);
    c.Gradient(0, 0, 640, 480, 0xFF203860, 0xFF102030);
    for (int i = 0; i < 8; ++i)
        c.Fill(80 + 64 * i, 300, 48, 48, i % 2 ? 0xFFE0E0E0 : 0xFFE0C040);
    c.TextCentred(320, 160, 64, "ダイスゲーム", 0xFFFFF0A0);
    return c.Argb1555();
}

// The select's portraits at the character sheet's cells.
std::vector<uint8_t> PortraitSheet()
{
    CCanvas c(512, 512, 0xFF283848);
    for (int i = 0; i < 4; ++i) {
        RECT r{};
        GetCharIconRect(kOffered[i], &r);
        c.Fill(r.left, r.top, r.right - r.left, r.bottom - r.top, kCharColour[i]);
        c.Disc((r.left + r.right) / 2, r.top + 50, 30, 0xFFF0D0B0);
        c.TextCentred((r.left + r.right) / 2, r.top + 104, 24, kCharName[i], 0xFF000000);
    }
    return c.Argb4444();
}

// A face picture: the four expressions (fine, hurt, weak, down) in their
// 96-pixel cells.
std::vector<uint8_t> FacePicture(int nOffered)
{
    CCanvas c(256, 256, 0xFF000000);
    const int cell[4][2] = {{32, 16}, {32, 144}, {160, 16}, {160, 144}};
    const uint32_t mood[4] = {0xFF40C040, 0xFFE0C040, 0xFFE06040, 0xFF606060};
    for (int k = 0; k < 4; ++k) {
        c.Fill(cell[k][0], cell[k][1], 96, 96, kCharColour[nOffered]);
        c.Disc(cell[k][0] + 48, cell[k][1] + 44, 30, 0xFFF0D0B0);
        c.Fill(cell[k][0] + 28, cell[k][1] + 78, 40, 10, mood[k]);
    }
    return c.Argb1555();
}

// The command panel's sheet: the back, four rings of 44 below it and the
// buttons' normal and hovered cells in the right column.
std::vector<uint8_t> PanelSheet()
{
    CCanvas c(256, 256, kKey);
    c.Fill(0, 0, 176, 192, 0xFF304060);
    c.Box(0, 0, 176, 192, 4, 0xFFC0A060);
    for (int i = 0; i < 4; ++i) {
        c.Disc(44 * i + 22, 218, 20, 0xFFC0A060);
        c.Disc(44 * i + 22, 218, 14, kKey);
    }
    const char* const kLabel[4] = {"ダイス", "Ｚクラフト", "マップ", "諦める"};
    for (int i = 0; i < 4; ++i)
        for (int hover = 0; hover < 2; ++hover) {
            const int y = 32 * i + 128 * hover;
            c.Fill(176, y, 80, 32, hover ? 0xFFE0C040 : 0xFF406080);
            c.Box(176, y, 80, 32, 2, 0xFFFFFFFF);
            c.TextCentred(216, y + 16, 14, kLabel[i], hover ? 0xFF000000 : 0xFFFFFFFF);
        }
    return Dds(c);
}

// Square icons by type: plain, checkpoint, type 6 and the stops.
std::vector<uint8_t> SquareSheet()
{
    CCanvas c(256, 256, kKey);
    const uint32_t colour[4] = {0xFFF0F0F0, 0xFF4080F0, 0xFF40C060, 0xFFE04040};
    const int cell[4][2] = {{0, 0}, {128, 0}, {0, 128}, {128, 128}};
    for (int k = 0; k < 4; ++k)
        c.Disc(cell[k][0] + 64, cell[k][1] + 64, 40, colour[k]);
    return Dds(c);
}

// The map view's picture: the board's ground with the squares' path.
std::vector<uint8_t> MapPicture()
{
    CCanvas c(512, 512, 0xFF305030);
    c.Box(0, 0, 410, 410, 3, 0xFFC0C080);
    return Dds(c);
}

void AddSheet(SFolder& f, const char* pszName, uint32_t argb)
{
    CCanvas c(64, 64, argb);
    c.Box(0, 0, 64, 64, 2, 0xFF000000);
    std::vector<uint32_t> px(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            px[static_cast<size_t>(y) * 64 + x] = c.Get(x, y);
    f.archives.Append(SHEET_ARCHIVE, std::string(pszName) + "._DS", testkit::DdsFile(64, 64, px));
}

}  // namespace

void AddDiceBoard(SFolder& f)
{
    const testkit::BoardTables t = Tables();
    for (int c : kOffered)
        for (const auto& [index, bytes] : testkit::BoardTableEntries(c, t)) {
            char szName[16];
            std::snprintf(szName, sizeof(szName), "DT22_%02X.TBL", index);
            f.archives.Put(0x220000 | static_cast<uint32_t>(index), szName, bytes);
        }
    // The character sets of the offered characters and the enemy's pair.
    const testkit::DirectionSheet sheet = testkit::MakeDirectionSheet();
    for (int c : kOffered) {
        for (int k = 0; k < PIECE_CHIPS; ++k) {
            DWORD dwChip, dwPattern;
            MiniGame07_GetCharSetPair(c, k, false, &dwChip, &dwPattern);
            f.archives.Put(dwChip, "DICECHR._CP", sheet.chips);
            f.archives.Put(dwPattern, "DICECHR._PT", sheet.patterns);
        }
        CCanvas icon(32, 32, 0xFF000000 | static_cast<uint32_t>(0x40 + 8 * c) << 16 | 0x80C0);
        icon.Box(0, 0, 32, 32, 2, 0xFFFFFFFF);
        f.archives.Put(MiniGame07_CharIconId(c), "DICEICON._CH", icon.Argb4444());
    }
    f.archives.Put(kEnemyChip, "SLIME._CP", sheet.chips);
    f.archives.Put(kEnemyPattern, "SLIME._PT", sheet.patterns);
    // The 48 effects: the tumbling dice white, the faces and the rest in
    // colours of their own.
    std::vector<std::string> made;
    for (int i = 0; i < BOARD_EFFECTS; ++i) {
        const std::string file = std::string("minigame\\") + MiniGame07_EffectName(i) + ".eff";
        const std::string entry = EffectEntryName(file.c_str());
        if (std::find(made.begin(), made.end(), entry) != made.end())
            continue;
        made.push_back(entry);
        const bool bTumbling = i == 0 || i == 14 || i == 20 || i == 25 || i == 29;
        const uint32_t argb = bTumbling ? 0xFFFFFFFF : testkit::SheetCellColour(100 + i);
        f.archives.Append(EFFECT_ARCHIVE, entry, SquareEffectFile(MiniGame07_EffectName(i), 0.5f, 100000.0f, argb));
    }
    // The board's sheets and its 64 cells.
    f.archives.Append(SHEET_ARCHIVE, "m07_0200._DS", MapPicture());
    f.archives.Append(SHEET_ARCHIVE, "m07_0201._DS", PanelSheet());
    AddSheet(f, "m07_0202", 0xFF806040);
    f.archives.Append(SHEET_ARCHIVE, "m07_0203._DS", SquareSheet());
    for (int row = 0; row < BOARD_GRID; ++row)
        for (int col = 0; col < BOARD_GRID; ++col) {
            char szName[32];
            MiniGame07_CellName(col, row, szName);
            f.archives.Append(SHEET_ARCHIVE, szName, CellPicture(8 * row + col));
        }
    f.archives.Append(kPictureArchive, "C_PASELE._CH", PortraitSheet());
    f.archives.Append(kTitleArchive, "C_TITLE0._CH", TitlePicture());
    for (int i = 0; i < 4; ++i)
        f.archives.Put(MiniGame07_FaceEntry(kOffered[i]), "DICEFACE._CH", FacePicture(i));
}

}  // namespace sample
