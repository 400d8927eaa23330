// Books over the recording fake device: the book rows and their text
// tables in a mounted archive, loaded into a text-table area of the real
// size; the pages through scripted keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "core/archive.h"
#include "core/work_memory.h"
#include "menu/book_reader.h"
#include "menu/camp_menu.h"
#include "menu/cooking.h"
#include "menu/menu_hooks.h"
#include "menu/notebook.h"
#include "mounted_archives.h"
#include "script/data_table.h"
#include "script/item_use.h"
#include "testkit/archive_writer.h"
#include "testkit/battle_fixture.h"
#include "testkit/camp_fixture.h"
#include "testkit/data_table_writer.h"
#include "testkit/log_capture.h"
#include "ui/ui_fixture.h"
#include "win_base.h"

namespace {

constexpr int kArchive = 0x25;
constexpr DWORD Entry(int n) { return (static_cast<DWORD>(kArchive) << 16) | static_cast<DWORD>(n); }

// Book ids.
constexpr DWORD kOnePage = 700;
constexpr DWORD kTwoPages = 701;
constexpr DWORD kLong = 702;
constexpr DWORD kNoText = 703;     // its index is past the table's offsets
constexpr DWORD kNoTable = 704;    // its table entry is not in the archive
constexpr DWORD kHuge = 705;       // a text longer than the book buffer
constexpr DWORD kFitsLimit = 706;  // a table that fills the area to its limit
constexpr DWORD kOverLimit = 707;  // one byte more
constexpr DWORD kOverArea = 708;   // more than the whole area

std::string LongText(size_t n, const std::string& head)
{
    std::string s = head;
    while (s.size() < n)
        s += "abcdefghij\n";
    s.resize(n);
    return s;
}

// Pages of four lines of two-byte characters behind one one-byte
// character, longer than the book buffer: a cut inside a character would
// fall on an odd byte.
std::string HugeText()
{
    std::string s = "a";
    while (s.size() < 0x9000) {
        for (int line = 0; line < 4; ++line) {
            for (int c = 0; c < 20; ++c)
                s += "\x82\xA0";
            s += "\n";
        }
        s += "\x02\x03";
    }
    return s;
}

class BookTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        SetMenuScreenSoundPlayer(RecordSound);
        testkit::ArchiveWriter w;
        w.Add(kArchive, "BOOK0.DAT", testkit::BookTextTable({"One page only.", "First page.\x02Second page."}));
        w.Add(kArchive, "BOOK1.DAT", testkit::BookTextTable({LongText(1500, "Long:")}));
        w.Add(kArchive, "BOOK2.DAT", testkit::BookTextTable({HugeText()}));
        w.Add(kArchive, "BOOK3.DAT", std::vector<uint8_t>(WORK_TEXT_TABLE_LIMIT, 0));
        w.Add(kArchive, "BOOK4.DAT", std::vector<uint8_t>(WORK_TEXT_TABLE_LIMIT + 1, 0));
        w.Add(kArchive, "BOOK5.DAT", std::vector<uint8_t>(WORK_TEXT_TABLE_SIZE + 1, 0));
        m_pMount = std::make_unique<MountedArchives>(w);
        m_Books = testkit::BookTable({{kOnePage, Entry(0), 0},
                                      {kTwoPages, Entry(0), 1},
                                      {kLong, Entry(1), 0},
                                      {kNoText, Entry(0), 9},
                                      {kNoTable, Entry(40), 0},
                                      {kHuge, Entry(2), 0},
                                      {kFitsLimit, Entry(3), 0},
                                      {kOverLimit, Entry(4), 0},
                                      {kOverArea, Entry(5), 0}});
        SetTextTable(T_BOOK00, m_Books.data(), static_cast<DWORD>(m_Books.size()));
    }
    void TearDown() override
    {
        g_BookWindow.Reset();
        RemoveWindow(&g_BookWindow);
        m_pMount.reset();
        SetMenuScreenSoundPlayer(nullptr);
        UiTest::TearDown();
    }
    // A key after the window has had time to open.
    void Press(DWORD dwKey, int nWait = 20)
    {
        for (int i = 0; i < nWait; ++i)
            m_Script.push_back(0);
        m_Script.push_back(dwKey);
        m_Script.push_back(0);
    }
    // Keys the book did not take.
    size_t KeysLeft() const { return static_cast<size_t>(std::count_if(m_Script.begin(), m_Script.end(), [](DWORD w) { return w != 0; })); }
    int Read(DWORD dwBook, bool bCancel) { return ReadBook(dwBook, bCancel, 192.0f, 40.0f, 50, 14); }

    std::unique_ptr<MountedArchives> m_pMount;
    std::vector<uint8_t> m_Books;
};

TEST_F(BookTest, BooksAreFoundByIdAndTheirTextsInTheirTables)
{
    const struct {
        DWORD dwBook;
        bool bLoads;
        const char* pszText;  // null: no text
    } cases[] = {
        {kOnePage, true, "One page only."},
        {kTwoPages, true, "First page.\x02Second page."},
        {kNoText, true, nullptr},
        {kNoTable, false, nullptr},
        {999, false, nullptr},  // no such book
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwBook);
        CLogCapture log;
        EXPECT_EQ(Book_LoadTextTable(c.dwBook), c.bLoads) << ::testing::PrintToString(log.Entries());
        const char* psz = GetBookText(c.dwBook, nullptr);
        if (c.pszText)
            EXPECT_STREQ(psz, c.pszText);
        else
            EXPECT_EQ(psz, nullptr);
    }
    // A book without its text shows nothing.
    EXPECT_EQ(Read(kNoText, true), 0);
    EXPECT_EQ(Read(kNoTable, true), 0);
    EXPECT_TRUE(m_Sounds.empty());
    EXPECT_FALSE(IsWindowListed(&g_BookWindow));
}

TEST_F(BookTest, ATableLoadsOnlyWithinTheAreasLimit)
{
    const struct {
        DWORD dwBook;
        bool bLoads;
        const char* pszLog;
    } cases[] = {
        {kFitsLimit, true, nullptr},
        {kOverLimit, false, "TextTable Size over ERROR [BOOK] 70001byte"},
        {kOverArea, false, "LoadTextTable ERROR [BOOK]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwBook);
        std::fill(m_pMount->m_Area.begin(), m_pMount->m_Area.end(), 0xEE);
        CLogCapture log;
        EXPECT_EQ(Book_LoadTextTable(c.dwBook), c.bLoads);
        if (c.pszLog) {
            const std::vector<std::string> e = log.Entries();
            EXPECT_TRUE(std::any_of(e.begin(), e.end(),
                                    [&](const std::string& s) { return s.find(c.pszLog) != std::string::npos; }))
                << ::testing::PrintToString(e);
        }
        // The area is exactly as large as the game's: the sanitizer
        // catches a write past it.
    }
}

TEST_F(BookTest, AOnePageBookClosesOnTheFirstConfirm)
{
    Press(KEY_ENTER);
    EXPECT_EQ(Read(kOnePage, true), 1);
    EXPECT_EQ(m_Sounds, (std::vector<int>{18, 18}));
    EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(BookTest, PagesTurnOnConfirmAndOnlyItemUseMayCancel)
{
    // From a script: cancel is ignored, two confirms page to the end.
    Press(KEY_ESC);
    Press(KEY_ENTER);
    Press(KEY_ESC);
    Press(KEY_ENTER);
    EXPECT_EQ(Read(kTwoPages, false), 1);
    EXPECT_EQ(m_Sounds, (std::vector<int>{18, 18, 18}));
    EXPECT_EQ(KeysLeft(), 0u);
    // From an item: cancel closes on the first page.
    m_Sounds.clear();
    Press(KEY_ESC);
    Press(KEY_ENTER);
    EXPECT_EQ(Read(kTwoPages, true), 1);
    EXPECT_EQ(m_Sounds, (std::vector<int>{18, 18}));
    EXPECT_EQ(KeysLeft(), 1u);
}

TEST_F(BookTest, LongTextsAreKeptWholeAndOverlongOnesCutOnACharacter)
{
    Press(KEY_ESC, 2);
    EXPECT_EQ(Read(kLong, true), 1);
    const CMessageText& t = g_BookWindow.m_Text;
    EXPECT_FALSE(t.m_bTruncated);
    EXPECT_EQ(t.m_nLayoutBytes, 1500);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_BookWindow.m_byBook)), LongText(1500, "Long:"));

    Press(KEY_ESC, 2);
    {
        CLogCapture log;
        EXPECT_EQ(Read(kHuge, true), 1);
    }
    EXPECT_TRUE(t.m_bTruncated);
    const int n = t.m_nLayoutBytes;
    EXPECT_LT(n, BOOK_BUFFER_SIZE);
    EXPECT_GT(n, BOOK_BUFFER_SIZE - 3);
    const std::string huge = HugeText();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_BookWindow.m_byBook)), huge.substr(0, static_cast<size_t>(n)));
    int i = 0;
    while (i < n)
        i += (static_cast<BYTE>(huge[static_cast<size_t>(i)]) == 0x82) ? 2 : 1;
    EXPECT_EQ(i, n);
}

TEST_F(BookTest, ARebuiltWindowShowsTheFirstPageAgain)
{
    ASSERT_TRUE(Book_LoadTextTable(kTwoPages));
    CBookWindow& w = g_BookWindow;
    w.Show(192.0f, 40.0f, 50, 14, GetBookText(kTwoPages, nullptr), 20, nullptr);
    w.PrintPage();
    const BYTE* pSecond = w.m_pRest;
    ASSERT_NE(pSecond, nullptr);
    w.PrintPage();
    EXPECT_FALSE(w.HasMore());
    w.Release();
    ASSERT_TRUE(w.Create());
    EXPECT_EQ(w.m_pRest, pSecond);
}

// A book item used from the camp goes through the item rules' use and the
// camp's hook to the reader; the recipe book and the notebook items reach
// their screens the same way.
TEST_F(BookTest, ItemsOpenTheirScreensThroughTheRealUse)
{
    testkit::CampHookGuard guard;
    const std::vector<uint8_t> items = testkit::ItemTable({{static_cast<int>(kTwoPages), {{4, 21}}, {{30, 99}}},
                                                           {ITEM_RECIPE_BOOK, {{4, 21}}, {{30, 99}}},
                                                           {520, {{4, 21}}, {{30, 99}}}});
    SetTextTable(T_ITEM, items.data(), static_cast<DWORD>(items.size()));
    InstallCampMenuHooks();
    Press(KEY_ENTER);
    Press(KEY_ENTER);
    UseItem(static_cast<int>(kTwoPages), 0);
    EXPECT_EQ(m_Sounds, (std::vector<int>{18, 18, 18}));
    EXPECT_EQ(KeysLeft(), 0u);
    // The recipe book: the list at (200, 88), left with cancel.
    Press(KEY_ESC, 30);
    UseItem(ITEM_RECIPE_BOOK, 0);
    EXPECT_EQ(static_cast<int>(g_RecipeList.m_fX), 200);
    EXPECT_EQ(KeysLeft(), 0u);
    g_RecipeList.Reset();
    g_RecipeDetail.Reset();
    g_CookingPicture.Reset();
    // The notebook item 520 reads the second memo table; without its
    // picture sheet the notebook does not open.
    {
        CLogCapture log;
        UseItem(520, 0);
        const std::vector<std::string> e = log.Entries();
        EXPECT_NE(std::find(e.begin(), e.end(), "Schedule Start\r\n"), e.end()) << ::testing::PrintToString(e);
    }
    EXPECT_EQ(GetMemoTableSelector(), 0);
    SetMemoTableSelector(1);
    EXPECT_FALSE(IsWindowListed(&g_ScheduleList));
}

}  // namespace
