#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testkit/table_fixture.h"
#include "core/frame_util.h"
#include "ui/help_window_text.h"
#include "ui/window.h"

namespace {

const char* ActorHelp(int nArt) { return nArt == 12 ? "actor help" : nullptr; }

class HelpTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowGameFlagsA() = 0;
        SetHelpWindowHooks({ActorHelp});
        tables.items[3] = {7, "Sword", "A plain sword."};
        tables.items[601] = {ITEM_KIND_QUARTZ, "Quartz", "Raises defence."};
        tables.quartz[1] = {2, {0, 0, 5, 0, 0, 0, 1}};
        tables.items[602] = {ITEM_KIND_QUARTZ, "Blank", "Nothing."};
        tables.quartz[2] = {6, {}};
        tables.items[40] = {ITEM_KIND_QUARTZ, "Stray", "No record."};
        tables.arts[12] = {3, "Fire art.", {0, 0, 4, 0, 0, 0, 0}};
        tables.arts[13] = {0, "Plain art.", {}};
    }
    void TearDown() override
    {
        SetHelpWindowHooks({});
        WindowGameFlagsA() = 0;
    }

    std::string Build(int nMode, int nTab, int nId, EHelpText* pKind = nullptr)
    {
        char sz[HELP_TEXT_SIZE];
        EHelpText kind = BuildHelpText(nMode, nTab, nId, sz, sizeof(sz));
        if (pKind)
            *pKind = kind;
        return kind == EHelpText::None ? std::string("<none>") : std::string(sz);
    }

    CTableFixture tables;
};

} // namespace

TEST_F(HelpTextTest, TextsPerModeTabAndId)
{
    struct Case {
        int nMode, nTab, nId;
        const char* pszText;
    } cases[] = {
        // Item lists: a hovered tab shows its line, else the item.
        {0, 0, 3, "全てのアイテムを表示します。"},
        {0, 3, 0, "薬と携帯食糧を表示します。"},
        {0, 7, 3, "書物を表示します。"},
        {0, -1, 0xFFFF, "装備をはずします。"},
        {0, -1, 3, "A plain sword."},
        {0, -1, 0, "<none>"},
        {0, 2, -1, "<none>"}, // a negative id draws nothing at all
        // Arts: element icon and name, crystal amounts that are not 0.
        {1, 0, 12, "【#58I火: #187I4 】Fire art."},
        {1, 0, 13, "【#55I　: 】Plain art."},
        {1, 0, 0, "<none>"},
        {1, 0, 99, ""}, // no record: no element line and no help
        {2, 0, 12, "Fire art."},
        {3, 0, 13, "Plain art."},
        {3, 0, 0, "<none>"},
        {4, 0, 0, "クオーツを装着できます。"},
        {5, 0, 3, "<none>"},
        {6, 0, 0, "武器を装備できます。"},
        {6, 0, 1, "衣服を装備できます。"},
        {6, 0, 2, "靴を装備できます。"},
        {6, 0, 3, "装飾品を装備できます。"},
        {6, 0, 4, "装飾品を装備できます。"},
        {6, 0, 5, "<none>"},
        {7, 0, 3, "A plain sword."},
        // Quartz descriptions: element line, then the item's help.
        {7, 0, 601, "【属性:#91I火 属性値:#187I5 #191I1 】\nRaises defence."},
        {7, 0, 602, "【属性:#95I幻 属性値:なし】\nNothing."},
        {7, 0, 40, "No record."},
        {8, 0, 3, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Build(c.nMode, c.nTab, c.nId), c.pszText) << c.nMode << "/" << c.nTab << "/" << c.nId;
}

TEST_F(HelpTextTest, BattleArtsTakeTheActorsHelpDuringBattle)
{
    WindowGameFlagsA() = GAME_FLAG_BATTLE_RUNNING;
    EXPECT_EQ(Build(2, 0, 12), "actor help");
    EXPECT_EQ(Build(2, 0, 13), ""); // the actor has no text for it
    EXPECT_EQ(Build(3, 0, 12), "Fire art.");
}

TEST_F(HelpTextTest, LineKinds)
{
    EHelpText kind;
    Build(0, 1, 3, &kind);
    EXPECT_EQ(kind, EHelpText::Plain);
    Build(0, -1, 601, &kind);
    EXPECT_EQ(kind, EHelpText::Codes);
    Build(1, 0, 12, &kind);
    EXPECT_EQ(kind, EHelpText::Codes);
}

TEST_F(HelpTextTest, LongHelpIsCutAtACharacterBoundary)
{
    std::string help;
    for (int i = 0; i < 200; ++i)
        help += "あ";
    tables.items[3].help = help;
    char sz[33];
    std::memset(sz, 0x7F, sizeof(sz));
    EXPECT_EQ(DrawElementLine(sz, sizeof(sz), 3), 32u);
    EXPECT_EQ(sz[32], '\0');
    // A size that would split a character keeps the whole ones only.
    char szOdd[32];
    EXPECT_EQ(DrawElementLine(szOdd, sizeof(szOdd), 3), 30u);
    EXPECT_EQ(std::string(szOdd), help.substr(0, 30));
}

// The cut follows the same two-byte rule as the window's text drawing: a
// byte it reads as the first of a pair is never left alone at the end.
TEST_F(HelpTextTest, CutAgreesWithTheDrawingsTwoByteRule)
{
    for (const BYTE lead : {BYTE{0x80}, BYTE{0x81}, BYTE{0xE0}, BYTE{0xFD}, BYTE{0xFF}}) {
        SCOPED_TRACE(static_cast<int>(lead));
        ASSERT_TRUE(IsSjisLeadByte(lead));
        tables.items[3].help = std::string("ab") + static_cast<char>(lead) + "A";
        char sz[4];
        EXPECT_EQ(DrawElementLine(sz, sizeof(sz), 3), 2u);
        EXPECT_EQ(std::string(sz), "ab");
    }
}

TEST(HelpElementNames, Tables)
{
    EXPECT_STREQ(GetArtElementName(0), "　");
    EXPECT_STREQ(GetArtElementName(7), "時");
    EXPECT_STREQ(GetArtElementName(8), "");
    EXPECT_STREQ(GetQuartzElementName(4), "時");
    EXPECT_STREQ(GetQuartzElementName(7), "");
    EXPECT_STREQ(GetQuartzElementName(-1), "");
}
