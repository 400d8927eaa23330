/*
 * Checks how the text writer formats numbers, expands percent codes, breaks lines, switches modes
 * and stays inside its surface. The drawing tests share a fixture that aims one writer at a 128 by
 * 120 fake surface, then judge the result by lit pixels, end positions or guard areas. Font size
 * and line mode are state of the writer that outlasts a call, so earlier draws in a test affect
 * later ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/glyph_writer.h"
#include "ui/message_fixture.h"

// The lowest nDigits digits are kept, and leading zeros become blanks or vanish: 1005 in 3 leaves
// 005, shown as two blanks and a 5. Negative input prints as 0, and a width of 0 still yields one
// digit.
TEST(GlyphWriter, FormatNumber)
{
    struct SCase {
        int nValue, nDigits;
        bool bNoPadding;
        const char* expected;
    } cases[] = {
        {7, 3, false, "  7"},
        {7, 3, true, "7"},
        {1234, 3, true, "234"},
        {1234, 3, false, "234"},
        {1005, 3, false, "  5"},
        {0, 3, false, "  0"},
        {0, 5, true, "0"},
        {2147483647, 10, true, "2147483647"},
        {-5, 3, true, "0"},
        {42, 0, true, "2"},
    };
    for (const SCase& c : cases) {
        char sz[12];
        CTextLine::FormatNumber(sz, c.nValue, c.nDigits, c.bNoPadding);
        EXPECT_STREQ(sz, c.expected) << c.nValue << " in " << c.nDigits;
    }
}

class GlyphWriterDraw : public MessageTest {
protected:
    void SetUp() override
    {
        MessageTest::SetUp();
        m_Writer.SetSurface(m_Host.LockMessageSurface());
        m_Writer.SetFontSize(2);
    }
    // x positions of the half-width cell markers on the top row y.
    std::string Cells(int y)
    {
        // Samples one pixel per 8-pixel cell and drops trailing dark cells. A two-byte glyph marks
        // just its first cell, so the end position has to be compared separately.
        std::string s;
        for (int x = 0; x < m_Host.m_nW; x += 8)
            s += m_Host.Lit(x, y) ? '#' : '.';
        while (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    CFakeMessageHost m_Host{128, 120};
    CTextLine m_Writer;
};

TEST_F(GlyphWriterDraw, PercentCodesTakeTypedArguments)
{
    const BYTE by = 42;
    const WORD w = 7;
    const INT l = 123;
    // Arguments of the nested string itself: x%d1y takes its 5 from here.
    const STextArg nestedArgs[] = {{5}};
    struct SCase {
        const char* name;
        const char* text;
        std::vector<STextArg> args;
        std::string cells;
        int nEndX;
    } cases[] = {
        {"padded digits", "%.%d3", {{7}}, "..#", 24},
        {"unpadded", "%d3", {{1234}}, "###", 24},
        {"%b %w %l", "%b%w", {{1}, {22}}, "###", 24},
        {"%B %W %L through pointers", "%B%W%L", {{0, &by}, {0, &w}, {0, &l}}, "######", 48},
        {"%c one byte", "%c", {{'A'}}, "#", 8},
        {"%c two bytes", "%c", {{0x9F88}}, "#", 16},
        {"%%", "%%", {}, "#", 8},
        {"%s nests with its own arguments", "%sA", {{0, "x%d1y", nestedArgs, 1}}, "####", 32},
        {"%$ field width", "%$6%sA", {{0, "xy"}}, "##.#", 32},
        {"missing arguments print nothing or zero", "%s%d1", {}, "#", 8},
        {"unknown code", "%qA", {}, "#", 8},
        {"mode bytes are not printed", "A@|B\xA3" "C", {}, "###", 24},
        {"'%' at the end", "A%", {}, "#", 8},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Host.Clear();
        const int x = m_Writer.PutLine(0, 0, c.text, c.args.data(), static_cast<int>(c.args.size()));
        EXPECT_EQ(Cells(0), c.cells);
        EXPECT_EQ(x, c.nEndX);
    }
}

TEST_F(GlyphWriterDraw, LineBreaksStepByFontSize)
{
    struct SCase {
        int nSize, nStep;
    } cases[] = {{0, 20}, {2, 36}, {4, 40}};
    for (const SCase& c : cases) {
        m_Host.Clear();
        m_Writer.SetFontSize(c.nSize);
        m_Writer.PutLine(0, 0, "A\x01" "B");
        EXPECT_EQ(m_Writer.GetLineY(), c.nStep);
        EXPECT_TRUE(m_Host.Lit(0, c.nStep)) << c.nSize;
    }
    m_Writer.SetFontSize(0);
    m_Writer.PutLine(0, 0, "\x0B" "A");
    EXPECT_EQ(m_Writer.GetFontSize(), 2);
    m_Writer.PutLine(0, 0, "\x0E" "A");
    EXPECT_EQ(m_Writer.GetFontSize(), 1);
}

TEST_F(GlyphWriterDraw, LineModeTwoPrintsEveryByteAsOneByteGlyph)
{
    // In mode 2 the pair 0x88 0x9F makes two glyphs of 8 pixels. After 0xA2 the mode is 1 and the
    // same pair is one glyph of 16, so x ends at 32.
    const BYTE text[] = {'|', 0x88, 0x9F, 0xA2, 0x88, 0x9F, 0};
    const BYTE* p = text;
    int x = 0;
    while (*p)
        x = m_Writer.PutTextChar(x, 0, p);
    EXPECT_EQ(m_Writer.GetLineMode(), 1);
    EXPECT_EQ(x, 8 + 8 + 16);
}

TEST_F(GlyphWriterDraw, NothingIsWrittenOutsideTheSurface)
{
    const int xs[] = {-100, -4, 120, 127, 128, 1000};
    for (int x : xs) {
        m_Writer.PutLine(x, 110, "\x88\x9F" "AB%d3", std::vector<STextArg>{{123}}.data(), 1);
        m_Writer.PutPlain(x, -8, reinterpret_cast<const BYTE*>("abc"), reinterpret_cast<const BYTE*>("abc") + 3);
    }
    EXPECT_TRUE(m_Host.GuardsIntact());
}
