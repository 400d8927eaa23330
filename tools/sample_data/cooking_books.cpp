// Cooking, a book and the episode notebook in the sample: the recipe book,
// the two notebooks, an ingredient and the dish its one recipe makes, a
// book with two pages; the recipe, book, quest and memo tables; the
// cooking picture, the dish and its plate, the book's page, the notebook's
// sheet, its page pictures and an episode's picture. The hall gives the items (hall_cooking_books.cpp).
#include <string>

#include "canvas.h"
#include "menu/book_reader.h"
#include "menu/cooking.h"
#include "menu/notebook.h"
#include "sample_data.h"
#include "script/data_table.h"
#include "testkit/data_table_writer.h"
#include "testkit/sheet_writer.h"

namespace sample {

namespace {

constexpr uint32_t kCookingPicture = 0x240005;
constexpr uint32_t kInk = 0xFFFFFFFF;
// Darker than the white of a turning page.
constexpr uint32_t kPaper = 0xFFC8B088;
constexpr uint32_t kPaperInk = 0xFF604830;
constexpr uint32_t kColourKey = 0xFFFF0000;  // transparent in a dish picture
// The book's text table, at an index of the data-table archive no table uses.
constexpr uint32_t kBookTextEntry = 0x220100;
constexpr int kKeyItemFlags = 0x02 | 0x40;  // used in the camp, on nobody
constexpr int kKindKey = 21;
constexpr int kKindDish = 19;
constexpr int kKindIngredient = 22;
constexpr int kMemoCount = 70;
constexpr uint16_t kEpisodeReward = 500;

// A labelled picture: its colour, a name and the sample's mark.
CCanvas Marked(int w, int h, uint32_t top, uint32_t bottom, const std::string& label)
{
    CCanvas c(w, h, 0);
    c.Gradient(0, 0, w, h, top, bottom);
    c.Box(0, 0, w, h, 4, 0xFFE0C060);
    c.TextCentred(w / 2, h - 40, 16, label, kInk);
    c.TextCentred(w / 2, h - 20, 12, "sample data", 0xFFFFE080);
    return c;
}

std::vector<uint8_t> Dds(const CCanvas& c)
{
    std::vector<uint32_t> px(static_cast<size_t>(c.Width()) * static_cast<size_t>(c.Height()));
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(c.Width()) + static_cast<size_t>(x)] = c.Get(x, y);
    return testkit::DdsFile(c.Width(), c.Height(), px);
}

// The dish (a bowl of stew) and its plate, on the colour key.
CCanvas DishPicture(bool bPlate)
{
    CCanvas c(256, 256, kColourKey);
    if (bPlate) {
        c.Disc(128, 140, 120, 0xFFE8E8F0);
        c.Disc(128, 140, 100, 0xFFC8C8D8);
        return c;
    }
    c.Disc(128, 128, 80, 0xFF804020);
    c.Disc(128, 128, 66, 0xFFD08030);
    c.Disc(104, 112, 14, 0xFF40A040);
    c.Disc(150, 140, 16, 0xFFF0C060);
    return c;
}

// Where the notebook draws its tab icons, status marks and pages from.
CCanvas NotebookSheet()
{
    CCanvas c(256, 256, 0);
    // The marks: under way, finished, and (cell 4) none.
    c.Disc(8, 8, 6, 0xFFE0A020);
    c.Disc(24, 8, 6, 0xFF40C060);
    c.Box(64, 0, 16, 16, 1, 0x80FFFFFF);
    // The tab icons of the two fixed pages and of the investigation kind.
    const struct {
        int x, y;
        uint32_t colour;
        const char* text;
    } tabs[] = {{224, 192, 0xFF3070C0, "R"},
                {224, 224, 0xFF30A070, "M"},
                {32, 192, 0xFFC06030, "Q"},
                {32, 160, 0xFFA040A0, "E"}};
    for (const auto& t : tabs) {
        c.Fill(t.x, t.y, 28, 28, t.colour);
        c.Box(t.x, t.y, 28, 28, 2, kInk);
        c.TextCentred(t.x + 14, t.y + 14, 16, t.text, kInk);
    }
    return c;
}

// A notebook page picture: the open book's two pages on the desk.
CCanvas NotebookPages(const std::string& label)
{
    CCanvas c(768, 512, 0xFF302018);
    c.Fill(100, 24, 524, 470, kPaper);
    c.Fill(360, 24, 4, 470, 0xFFB0A080);
    c.Box(100, 24, 524, 470, 3, 0xFF806040);
    c.Text(116, 470, 12, label + " - sample data", kPaperInk);
    return c;
}

// The episode's picture: a pond under a night sky.
CCanvas EpisodePicture()
{
    CCanvas c(SCHEDULE_EPISODE_PICTURE_W, SCHEDULE_EPISODE_PICTURE_H, 0xFF182848);
    c.Fill(0, 110, SCHEDULE_EPISODE_PICTURE_W, 65, 0xFF306030);
    c.Disc(104, 140, 40, 0xFF3060C0);
    c.Disc(160, 40, 16, 0xFFF0F0A0);
    c.Box(0, 0, SCHEDULE_EPISODE_PICTURE_W, SCHEDULE_EPISODE_PICTURE_H, 2, 0xFF806040);
    return c;
}

CCanvas BookPage()
{
    CCanvas c(768, 512, 0xFF201810);
    c.Fill(60, 20, 520, 440, kPaper);
    c.Box(60, 20, 520, 440, 6, 0xFF805030);
    c.Text(80, 436, 12, "book - sample data", kPaperInk);
    return c;
}

}  // namespace

std::vector<SCampItem> CookingBookItems()
{
    return {{kNotebookItem, kKindKey, kKeyItemFlags, 0, 0, 0, "てちょう", {}},
            {kScheduleItem, kKindKey, kKeyItemFlags, 0, 1, 0, "エピソード手帳", {}},
            {kRecipeBookItem, kKindKey, kKeyItemFlags, 0, 2, 0, "料理手帳", {}},
            {kSampleBook, kKindKey, kKeyItemFlags, 0, 3, 0, "旅の本", {}},
            {kCookIngredient, kKindIngredient, 0x04, 0, 0, 5, "やさい", {}},
            {kCookDish, kKindDish, 0x06, 3, 0, 40, "やさいシチュー", {{14, 80}}}};
}

std::vector<uint8_t> CookingBookTable(int nTable)
{
    switch (nTable) {
    case T_COOK2:
        return testkit::CookTable({{kCookRecipe,
                                    {{kCookIngredient, kCookIngredientsEach}},
                                    COOK_MAKES_ITEMS,
                                    kCookDish,
                                    80,
                                    Sjis("やさいシチュー"),
                                    Sjis("やさいを煮こんだシチュー。\nＨＰを８０回復する。")}});
    case T_BOOK00:
        return testkit::BookTable({{static_cast<uint32_t>(kSampleBook), kBookTextEntry, 0}});
    case T_QUEST:
        return testkit::QuestTable({{kSampleQuest,
                                     static_cast<uint16_t>(kSampleQuest),
                                     kSampleQuestKind,
                                     255,
                                     0,
                                     0,
                                     Sjis("池のなぞ"),
                                     Sjis("広間の池にふしぎな光が\n見えるという。"),
                                     {Sjis("池のほとりを調べる。"), Sjis("世話役に話を聞く。")}},
                                    {kSampleEpisode,
                                     static_cast<uint16_t>(kSampleEpisode),
                                     kSampleEpisodeKind,
                                     0,
                                     0,
                                     kEpisodeReward,
                                     Sjis("広間の一日"),
                                     "",
                                     {Sjis("広間で遊んだ一日。"), Sjis("遊びの広間"), Sjis("世話役の名前は？"),
                                      Sjis("まだ知らない。"), Sjis("くじを引いて遊んだ。"), Sjis("ふくが当たる。"),
                                      Sjis("広間の一日")}}});
    case T_MEMO:
        return testkit::MemoTable({{0, Sjis("記録")},
                                   {30, Sjis("― 旅の記録 ―")},
                                   {37, Sjis("戦闘回数")},
                                   {38, Sjis("勝利回数")},
                                   {39, Sjis("全滅回数")},
                                   {40, Sjis("逃走回数")},
                                   {50, Sjis("― メモ ―")},
                                   {51, Sjis("広間で遊べる。")}},
                                  kMemoCount);
    default:
        return {};
    }
}

void AddCookingBookPictures(SFolder& f)
{
    f.archives.Put(kCookingPicture, "P240005._CH",
                   Marked(512, 512, 0xC0603018, 0xC0301808, "COOKING").Argb4444());
    f.archives.Append(SHEET_ARCHIVE, "COOK00._DS", Dds(DishPicture(true)));
    char name[32];
    std::snprintf(name, sizeof(name), "COOK%02d._DS", kCookRecipe);
    f.archives.Append(SHEET_ARCHIVE, name, Dds(DishPicture(false)));
    f.archives.Put(BOOK_PICTURE_ENTRY, "P240004._CH", BookPage().Argb1555());
    f.archives.Put(kBookTextEntry, "BOOK00.TBL",
                   testkit::BookTextTable({Sjis("旅の本　第一のページ\n\n広間には世話役がいて、\n遊びを選ばせてくれる。") +
                                           "\x02" +
                                           Sjis("旅の本　第二のページ\n\n池のほとりには\nふしぎな光が見える。")}));
    f.archives.Put(SCHEDULE_SHEET_ENTRY, "P200020._CH", NotebookSheet().Argb4444());
    f.archives.Put(SCHEDULE_EPISODE_PICTURE_FIRST, "P24009F._CH", EpisodePicture().Argb4444());
    // The quest's double page (picture 0), the record pages (1 to 15) and
    // the memo pages (16 to 27): one look for each.
    const std::vector<uint8_t> pages[3] = {NotebookPages("episode").Argb4444(), NotebookPages("record").Argb4444(),
                                           NotebookPages("memo").Argb4444()};
    for (int n = 0; n < 28; ++n) {
        std::snprintf(name, sizeof(name), "P%06X._CH", static_cast<unsigned>(GetScheduleBackEntry(n)) & 0xFFFFFF);
        f.archives.Put(GetScheduleBackEntry(n), name, pages[n == 0 ? 0 : n < 16 ? 1 : 2]);
    }
}

}  // namespace sample
