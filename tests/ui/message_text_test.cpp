/*
 * Follows message bytes through the three stages that must agree on them: the token reader, the
 * layout that copies a text into the page buffer and measures it, and the typing that replays that
 * page onto a surface. The token and layout tests compare tables of short texts with expected
 * tokens, sizes, waits and state bits. The typing tests lay out a text, restart typing and call
 * PrintText directly, while the clock tests go through Advance with time and keys set by hand. A
 * change to how one stage reads a code usually has to be made in the others too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_timer.h"
#include "core/input.h"
#include "win_base.h"
#include "testkit/log_capture.h"
#include "testkit/message_text.h"
#include "ui/message_fixture.h"
#include "ui/message_text.h"

using testkit::MessageText;

namespace {

struct STokenCase {
    const char* name;
    std::string bytes;   // without the terminating zero
    // True reads script text, where '#nX' also takes the byte after it; false reads a laid-out
    // page, where that byte already holds the character to type and stays a token of its own.
    bool bSource;
    std::string kinds;   // one letter per token: E end, 2 char2, 1 char1, K control, C colour, I item, # code
    int nEndOffset;      // where the end token stands
};

char KindLetter(int k)
{
    // Indexed by the token kind's numeric value, so the letters must stay in the order of the
    // MSGTOK_ constants.
    static const char kLetters[] = "E21KCI#";
    return kLetters[k];
}

// Collects one letter per token up to and including the end token, and reports the offset at which
// that end token starts.
std::string Tokenize(const std::vector<char>& text, bool bSource, int* pnEnd)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
    std::string kinds;
    SMsgToken t;
    // The bound turns a reader that never reports the end into a failed comparison instead of a
    // test that hangs.
    for (int guard = 0; guard < 4096; ++guard) {
        p = ReadMessageToken(p, nullptr, bSource, &t);
        kinds += KindLetter(t.nKind);
        if (t.nKind == MSGTOK_END)
            break;
    }
    *pnEnd = static_cast<int>(t.pStart - reinterpret_cast<const BYTE*>(text.data()));
    return kinds;
}

}  // namespace

// Every text is read from the very end of its own allocation: a reader that
// goes past the zero is caught by the address sanitizer.
TEST(MessageTokenizer, TokensAndWhereTheTextEnds)
{
    // Strings holding a zero are built with an explicit length, or they would stop at that zero.
    // An incomplete code or lone lead byte gives no token of its own, and the end token stands on
    // the zero after it: "#12" ends at 3, not at 0. In "#65XzA" the code takes five bytes, 'A' is
    // the sixth, and the end is at 6.
    const STokenCase cases[] = {
        {"one-byte characters", "AB", true, "11E", 2},
        {"trail bytes that look like mode bytes", "\x83\x40\x83\x7C\x95\x5C", true, "222E", 6},
        {"colour 0 does not end the text", std::string("\x07\x00Z", 3), true, "C1E", 3},
        {"item id with a zero low byte", std::string("\x1F\x00\x01Z", 4), true, "I1E", 4},
        {"item id with a zero high byte", std::string("\x1F\x05\x00Z", 4), true, "I1E", 4},
        {"inert control bytes", "\x09\x0B\x19", true, "KKKE", 3},
        {"'#' at the end", "A#", true, "1E", 2},
        {"'#' and digits at the end", "#12", true, "E", 3},
        {"'#nX' at the end of the source", "#5X", true, "E", 3},
        {"'#nX' in the laid-out page", "#5X", false, "#E", 3},
        {"'#nX' takes the next byte in the source", "#65XzA", true, "#1E", 6},
        {"lead byte before the zero", "A\x83", true, "1E", 2},
        {"lead byte 0x80 counts as a lead byte", "\x80" "A", true, "2E", 2},
        {"open ruby ends with the text", "#2Rabc", true, "#E", 6},
        {"ruby ends at a line end", "#2Rab\x01" "c#", true, "#K1E", 8},
        {"closed ruby takes its '#'", "#2Rab#C", true, "#1E", 7},
        {"code with a number", "#12A", true, "#E", 4},
        {"single high bytes", "\xA0\xA2\xDF", true, "111E", 3},
    };
    for (const STokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> text = MessageText().Raw(c.bytes).Terminated();
        int nEnd = -1;
        EXPECT_EQ(Tokenize(text, c.bSource, &nEnd), c.kinds);
        // Checked besides the kinds, because a reader that took an argument's zero for the
        // terminator would stop too early, as at offset 1 instead of 3 in the colour 0 case.
        EXPECT_EQ(nEnd, c.nEndOffset);
    }
}

TEST(MessageTokenizer, CodeFields)
{
    struct SCase {
        std::string bytes;
        BYTE letter;
        // -1 stands for a code written without a number, which keeps "#A" apart from an explicit 0
        // as in "#0C".
        int n;
        bool bNumber;
        std::string payload;
    } cases[] = {
        {"#12A", 'A', 12, true, ""},
        {"#A", 'A', -1, false, ""},
        {"#0C", 'C', 0, true, ""},
        {"#2Rruby#", 'R', 2, true, "ruby"},
        {"#R#", 'R', -1, false, ""},
        {"#65Xz", 'X', 65, true, "z"},
        {"#99999999999999999999C", 'C', -1, true, ""},  // wraps without overflow; only checked not to crash
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<char> text = MessageText().Raw(c.bytes).Terminated();
        SMsgToken t;
        ReadMessageToken(reinterpret_cast<const BYTE*>(text.data()), nullptr, true, &t);
        ASSERT_EQ(t.nKind, MSGTOK_CODE);
        EXPECT_EQ(t.byValue, c.letter);
        EXPECT_EQ(t.bNumber, c.bNumber);
        EXPECT_GE(t.nNumber, -1);
        // Skips the exact value just for the row with too many digits, where bNumber is true but
        // the expected number is -1; that row still has to give -1 or more.
        if (c.n != -1 || !c.bNumber) {
            EXPECT_EQ(t.nNumber, c.n);
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.pPayload ? t.pPayload : reinterpret_cast<const BYTE*>("")),
                              static_cast<size_t>(t.nPayload)),
                  c.payload);
    }
}

TEST(MessageTokenizer, ExtentStopsArgumentsCutAtTheBufferEnd)
{
    // Neither array ends in a zero, so the extent passed as second argument is the only thing that
    // stops the reader.
    const BYTE colour[] = {'A', 0x07};
    const BYTE item[] = {0x1F, 0x05};
    SMsgToken t;
    const BYTE* p = ReadMessageToken(colour, colour + 2, true, &t);
    EXPECT_EQ(t.nKind, MSGTOK_CHAR1);
    ReadMessageToken(p, colour + 2, true, &t);
    EXPECT_EQ(t.nKind, MSGTOK_END);
    // The colour byte stands at offset 1 with its argument cut off, yet the end token is placed at
    // the extent, offset 2.
    EXPECT_EQ(t.pStart, colour + 2);
    ReadMessageToken(item, item + 2, true, &t);
    EXPECT_EQ(t.nKind, MSGTOK_END);

    // A text cut right after 0x1F and one byte: the zero is the item's high
    // byte, and the known extent ends the text.
    struct SCase {
        std::string bytes;
        // Terminated() adds one zero, which may serve as an argument. 0x1F, 'M' and that zero make
        // a whole item, so 4 bytes are laid out; 0x07 takes the zero as its colour, giving 3. 0x1F
        // with the zero alone is still one byte short, so only 'A' remains.
        int nLaidOut;
    } cases[] = {{std::string("A\x1F" "M", 3), 4}, {std::string("A\x07", 2), 3}, {std::string("A\x1F", 2), 1}};
    for (const SCase& c : cases) {
        const std::vector<char> text = MessageText().Raw(c.bytes).Terminated();
        CMessageText m;
        SMessageSize size{0, 0, 1, 1};
        const BYTE* pAfter = m.LayoutText(text.data(), "", true, &size, text.data() + text.size());
        EXPECT_EQ(m.m_nLayoutBytes, c.nLaidOut) << HexBytes(c.bytes);
        EXPECT_EQ(pAfter, reinterpret_cast<const BYTE*>(text.data() + text.size()));
    }
}

TEST(MessageTokenizer, SkipGoesPastTheZeroNotPastArgumentZeros)
{
    // The literals are split because a hex escape takes every hex digit after it, so "\x00c" would
    // be a single character. The skip passes the colour's zero at offset 3 and the item's at
    // offset 7, stops on the real one at 9 and returns offset 10.
    const std::string bytes = std::string("ab\x07\x00" "c\x1F\x05\x00" "d", 9) + std::string("\0next", 5);
    std::vector<char> v(bytes.begin(), bytes.end());
    v.push_back('\0');
    const BYTE* p = SkipMessageText(reinterpret_cast<const BYTE*>(v.data()), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(p), "next");
}

// ---- layout ----

struct SLayoutCase {
    const char* name;
    std::string text;
    const char* speaker;
    WORD wState;        // state before the layout (Start 0x0220, Show 0x0200)
    // Rows are the largest count on one page, not the sum over pages: "pages share rows" has pages
    // of one, two and one lines and expects 2.
    int nColumns, nRows, nWidth, nHeight;
    // In milliseconds: 500, plus 40 for a one-byte character and 60 for a two-byte one, over all
    // pages. "AB" gives 580 and two kanji 620. Icons, item names, ruby and the skipped high bytes
    // add nothing.
    DWORD dwWait;
    // Layout itself already acts on some codes: 0x06 clears the typing bit 0x0200, '#W' sets
    // 0x0100, '#1K' sets 0x0800 and a speaker name sets 0x0002.
    WORD wStateAfter;
    int nFace;
};

class MessageLayout : public MessageTest {};

TEST_F(MessageLayout, SizesWaitsAndStateOfGeneratedTexts)
{
    // A row is 24 pixels high at font size 2 and 32 once size 4 occurs in it, and a one-byte
    // character is 8 or 12 wide. So three lines give 72 and two lines at size 4 give 64, while a
    // single row is raised to 34. Item 5 is a 16-pixel icon plus six letters of 8, which makes 64.
    const SLayoutCase cases[] = {
        {"two one-byte characters", "AB", "", 0x0200, 4, 1, 16, 34, 580, 0x0200, -1},
        {"two kanji", "\x88\x9F\x88\x9F", "", 0x0200, 4, 1, 32, 34, 620, 0x0200, -1},
        {"long line sets the columns", MessageText().Fill('A', 10).Bytes(), "", 0x0200, 10, 1, 80, 34, 900, 0x0200, -1},
        {"three lines", "A\x01" "B\x0A" "C", "", 0x0200, 4, 3, 8, 72, 620, 0x0200, -1},
        {"pages share rows", "A\x03" "B\x01" "C\x04" "D", "", 0x0200, 4, 2, 8, 48, 660, 0x0200, -1},
        {"font size 4 grows the line", "\x14" "A\x01" "B", "", 0x0200, 4, 2, 12, 64, 580, 0x0200, -1},
        {"'#4S' in mid line grows it", "A#4SB", "", 0x0200, 4, 1, 20, 34, 580, 0x0200, -1},
        {"'#9S' is out of range and ignored", "A#9SB", "", 0x0200, 4, 1, 16, 34, 580, 0x0200, -1},
        {"space counts, skipped high bytes do not", " \xA0\xDE" "A", "", 0x0200, 4, 1, 32, 34, 580, 0x0200, -1},
        {"icons take 16 pixels and no columns", "#3I#5M", "", 0x0200, 4, 1, 32, 34, 500, 0x0200, -1},
        {"item: icon and name", MessageText().Item(5).Bytes(), "", 0x0200, 4, 1, 64, 34, 500, 0x0200, -1},
        {"unknown item: icon place only", MessageText().Item(77).Bytes(), "", 0x0200, 4, 1, 16, 34, 500, 0x0200, -1},
        {"ruby takes no width", MessageText().Ruby(2, "ab").Raw("AB").Bytes(), "", 0x0200, 4, 1, 16, 34, 580, 0x0200, -1},
        {"typing off acts at layout", "\x06" "A", "", 0x0200, 4, 1, 8, 34, 540, 0x0000, -1},
        {"'#W' keeps buttons from hurrying", "#W" "A", "", 0x0200, 4, 1, 8, 34, 540, 0x0300, -1},
        {"'#K' locks the waits", "#1K" "A", "", 0x0200, 4, 1, 8, 34, 540, 0x0A00, -1},
        {"name line", "A", "ABC", 0x0200, 8, 1, 32, 34, 540, 0x0202, -1},
        {"anchored is at least 112 wide", "A", "", 0x0220, 4, 1, 112, 34, 540, 0x0220, -1},
        {"face: three rows, 72 high, 128 wide", "#12F" "A", "", 0x0200, 4, 3, 128, 72, 540, 0x0200, 12},
        {"unknown letter is copied and ignored", "#3QA", "", 0x0200, 4, 1, 8, 34, 540, 0x0200, -1},
    };
    for (const SLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMessageText m;
        // The state has to be in place before the layout, which both reads it, as for the anchored
        // minimum width, and changes it.
        m.m_wMsgState = c.wState;
        SMessageSize size{0, 0, 1, 1};
        const std::vector<char> text = MessageText().Raw(c.text).Terminated();
        const BYTE* pAfter = m.LayoutText(text.data(), c.speaker, true, &size);
        // The returned pointer is one past the terminating zero, where a following text would
        // begin.
        EXPECT_EQ(pAfter, reinterpret_cast<const BYTE*>(text.data()) + text.size());
        EXPECT_EQ(size.nColumns, c.nColumns);
        EXPECT_EQ(size.nRows, c.nRows);
        EXPECT_EQ(size.nWidth, c.nWidth);
        EXPECT_EQ(size.nHeight, c.nHeight);
        EXPECT_EQ(m.m_dwAutoWait, c.dwWait);
        EXPECT_EQ(m.m_wMsgState, c.wStateAfter);
        EXPECT_EQ(m.m_nFace, c.nFace);
    }
}

// Checks codes that only store a value for the window. '#100P' stores placement 0 and clears the
// keep flag, '#P' without a number stores -1, and lower-case 'x' and 'y' are page offsets,
// unrelated to the upper-case 'X' code.
TEST_F(MessageLayout, PlacementAndPageOffsetCodes)
{
    struct SCase {
        const char* text;
        int nPlacement;
        BYTE bKeep;
        int nPageX, nPageY;
    } cases[] = {
        {"A", 0, 1, 0, 0},
        {"#7PA", 7, 1, 0, 0},
        {"#100PA", 0, 0, 0, 0},
        {"#PA", -1, 1, 0, 0},
        {"#20x#30yA", 0, 1, 20, 30},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        CMessageText m;
        SMessageSize size{0, 0, 1, 1};
        m.LayoutText(c.text, "", true, &size);
        EXPECT_EQ(m.m_nPlacement, c.nPlacement);
        EXPECT_EQ(m.m_bKeepPlacement, c.bKeep);
        EXPECT_EQ(m.m_nPageX, c.nPageX);
        EXPECT_EQ(m.m_nPageY, c.nPageY);
    }
}

TEST_F(MessageLayout, CodeXPutsItsNumberInPlaceOfTheNextByte)
{
    CMessageText m;
    SMessageSize size{0, 0, 1, 1};
    // 66 is the code of 'B', which overwrites the 'z'. The "#66X" stays in the page, so typing
    // must read the page with the source flag off or it would swallow the 'B' as well.
    m.LayoutText("#66XzA", "", true, &size);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.m_byPage), "#66XBA");
    EXPECT_EQ(size.nWidth, 16);  // 'B' and 'A' as typing will see them
}

TEST_F(MessageLayout, PageBufferHoldsWholeTokensAndLogsAnOverflow)
{
    // The page holds 1023 bytes and a zero. After 1022 letters a kanji would need byte 1024, and
    // after 1021 letters so would a three-byte item, so each is left out whole rather than leaving
    // half a token for typing to misread.
    struct SCase {
        const char* name;
        std::string text;
        int nBytes;
        bool bTruncated;
    } cases[] = {
        {"1023 bytes fit", MessageText().Fill('A', 1023).Bytes(), 1023, false},
        {"1024 bytes do not", MessageText().Fill('A', 1024).Bytes(), 1023, true},
        {"a kanji is not split", MessageText().Fill('A', 1022).Char2(0x88, 0x9F).Bytes(), 1022, true},
        {"an item is not split", MessageText().Fill('A', 1021).Item(5).Bytes(), 1021, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLogCapture log;
        CMessageText m;
        SMessageSize size{0, 0, 1, 1};
        const std::vector<char> text = MessageText().Raw(c.text).Terminated();
        const BYTE* pAfter = m.LayoutText(text.data(), "", true, &size);
        // Even when the page is cut, the source is read to its own end, so the caller still gets
        // the start of whatever follows.
        EXPECT_EQ(pAfter, reinterpret_cast<const BYTE*>(text.data()) + text.size());
        EXPECT_EQ(m.m_nLayoutBytes, c.nBytes);
        EXPECT_EQ(m.m_bTruncated, c.bTruncated);
        EXPECT_EQ(m.m_byPage[c.nBytes], 0);
        EXPECT_EQ(log.Entries().size(), c.bTruncated ? 1u : 0u);
    }
}

TEST_F(MessageLayout, LongSpeakerNameIsCutWithoutSplittingACharacter)
{
    CMessageText m;
    // The name holds 55 bytes: 54 letters and a kanji make 56, so the kanji goes entirely, while
    // 53 letters and a kanji just fit.
    const std::string name = MessageText().Fill('A', 54).Char2(0x88, 0x9F).Bytes();
    m.SetSpeakerName(name.c_str());
    EXPECT_EQ(std::string(m.m_szSpeaker), MessageText().Fill('A', 54).Bytes());
    const std::string fits = MessageText().Fill('A', 53).Char2(0x88, 0x9F).Bytes();
    m.SetSpeakerName(fits.c_str());
    EXPECT_EQ(std::string(m.m_szSpeaker), fits);
}

// ---- typing ----

class MessageTyping : public MessageTest {
protected:
    // Brings a message to the point where typing can start. The order matters: assigning a new
    // CMessageText drops the previous host and state, both must be set again before the layout,
    // and typing restarts on the finished page with a delay of 20 ms per character.
    void Load(const std::string& bytes, WORD wState)
    {
        m_Text = MessageText().Raw(bytes).Terminated();
        m = CMessageText();
        m.SetHost(&m_Host);
        m.m_wMsgState = wState;
        SMessageSize size{0, 0, 1, 1};
        m.LayoutText(m_Text.data(), "", true, &size);
        m.RestartTyping(20);
    }
    std::vector<char> m_Text;
    CFakeMessageHost m_Host;
    CMessageText m;
};

// The fourth call meets the end of the text, which sets MSG_FINISHED and puts the typed count back
// to 0, so a count of 0 here means done rather than not begun.
TEST_F(MessageTyping, OneCharacterPerCallWithTypingOn)
{
    Load("A B", MSG_TYPING);
    struct SStep {
        WORD wState;
        int nTyped;
    } steps[] = {
        {MSG_TYPING | MSG_CHAR_TYPED | MSG_APPEARED, 1},
        {MSG_TYPING | MSG_CHAR_TYPED, 2},  // a space appears without the sound
        {MSG_TYPING | MSG_CHAR_TYPED | MSG_APPEARED, 3},
        {MSG_TYPING | MSG_FINISHED, 0},
        {MSG_TYPING | MSG_FINISHED, 0},  // stays on the end
    };
    for (const SStep& s : steps) {
        m.PrintText(0, false);
        EXPECT_EQ(m.m_wMsgState, s.wState);
        EXPECT_EQ(m.m_wTypedCount, s.nTyped);
    }
    // The further call after the end must leave the read position on the zero, not step past it.
    EXPECT_EQ(*m.m_TextLine.m_pText, 0);
}

// A hurried call types on through 'C' and stops at the wait byte, so the count is 3 and 'D' stays
// untyped. Enter and space are left out of the hurry mask although they do end a wait.
TEST_F(MessageTyping, ButtonsInTheHurryMaskRunToTheWait)
{
    struct SCase {
        const char* name;
        DWORD dwButtons;
        bool bHurry;
        int nTyped;
    } cases[] = {
        {"no button", 0, false, 1},
        {"escape hurries", KEY_ESC, false, 3},
        {"right mouse hurries", KEY_MOUSE_CANCEL_REPEAT, false, 3},
        {"enter does not hurry", KEY_ENTER, false, 1},
        {"space does not hurry", KEY_SPACE, false, 1},
        {"hurry flag", 0, true, 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load("ABC\x02" "D", MSG_TYPING);
        m.PrintText(c.dwButtons, c.bHurry);
        EXPECT_EQ(m.m_wTypedCount, c.nTyped);
        EXPECT_EQ((m.m_wMsgState & MSG_WAITING) != 0, c.nTyped == 3);
    }
}

TEST_F(MessageTyping, TypingOffShowsThePageUpToTheWaitInOneCall)
{
    Load("\x06" "AB\x02" "CD", MSG_TYPING);
    m.PrintText(0, false);
    EXPECT_EQ(m.m_wTypedCount, 2);
    EXPECT_EQ(m.m_wMsgState, MSG_WAITING);
    // Clears the wait by hand, as a button press would through Advance; the next call then runs
    // through "CD" to the end, which resets the count.
    m.m_wMsgState &= static_cast<WORD>(~MSG_WAITING);
    m.PrintText(0, false);
    EXPECT_EQ(m.m_wTypedCount, 0);
    EXPECT_EQ(m.m_wMsgState, MSG_FINISHED);
}

TEST_F(MessageTyping, ControlBytesAndCodes)
{
    struct SCase {
        const char* name;
        std::string text;
        WORD wStateIn;
        WORD wStateOut;   // after typing everything with hurry
        int nClears, nCloses;
        DWORD dwDelay;
        // The wait comes from the layout, 500 plus 40 a character, unless '#A' replaces it: '#3A'
        // gives 3 x 100 ms, and '#A' without a number gives 0xFFFFFFFF and leaves MSG_AUTO off.
        DWORD dwAutoWait;
        int nColor;
    } cases[] = {
        {"auto-advance code with a number", "#3A" "A", MSG_TYPING, MSG_TYPING | MSG_AUTO | MSG_FINISHED, 0, 1, 20, 300, 0},
        {"auto-advance code without", "\x05#A" "A", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 0xFFFFFFFF, 0},
        {"'#W' without a number is 20 ms", "#W" "A", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 540, 0},
        {"'#50W'", "#50W" "A", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 50, 540, 0},
        {"page clears", "A\x03" "B\x04" "C", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 2, 0, 20, 620, 0},
        {"anchored closes at the end", "A", MSG_TYPING | MSG_ANCHORED, MSG_TYPING | MSG_ANCHORED | MSG_FINISHED, 0, 1, 20, 540, 0},
        {"arrow hidden", "\x18" "A", MSG_TYPING, MSG_TYPING | MSG_NO_ARROW | MSG_FINISHED, 0, 0, 20, 540, 0},
        {"typing on again", "\x06\x08" "A", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 540, 0},
        {"colour byte", std::string("\x07\x03" "A", 3), MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 540, 3},
        {"colour 0 byte", std::string("#5C\x07\x00" "A", 6), MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 540, 0},
        {"colour code", "#11CA", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 540, 11},
        {"keys locked then free", "#1K#K" "A", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 540, 0},
        {"unknown code skipped", "#7QA", MSG_TYPING, MSG_TYPING | MSG_FINISHED, 0, 0, 20, 540, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host zeroes the clear and close counters and the fade rate, so each case counts
        // only its own calls.
        m_Host = CFakeMessageHost();
        Load(c.text, c.wStateIn);
        // None of these texts contains a wait, so hurried calls alone must reach the end; the
        // limit of 20 keeps a failure from looping forever.
        for (int i = 0; i < 20 && !(m.m_wMsgState & MSG_FINISHED); ++i)
            m.PrintText(0, true);
        // The key lock and the two bits that report on the latest call are masked out, so the
        // table lists only the lasting state.
        EXPECT_EQ(m.m_wMsgState & ~(MSG_KEYS_LOCKED | MSG_CHAR_TYPED | MSG_APPEARED), c.wStateOut);
        EXPECT_EQ(m_Host.m_nClears, c.nClears);
        EXPECT_EQ(m_Host.m_nCloses, c.nCloses);
        EXPECT_EQ(m.m_dwCharDelay, c.dwDelay);
        EXPECT_EQ(m.m_dwAutoWait, c.dwAutoWait);
        EXPECT_EQ(m.m_TextLine.m_nColor, c.nColor);
        EXPECT_FLOAT_EQ(m_Host.m_fFadeRate, 2.4f);
    }
}

TEST_F(MessageTyping, CharactersSitOnTheLineBottomAndAdvanceAsMeasured)
{
    // Size 2 then size 4 on one line: the row is 32 high; every glyph's
    // bottom row lands on the row's last pixel line (18 + 32 - 1).
    Load("A\x14" "B\x01" "C", MSG_TYPING);
    // 'A' is drawn before the size change after it is typed, yet it must already sit at the bottom
    // of a 32-high row, so the row height has to be known in advance.
    m.PrintText(0, true);
    const int nBottom = MESSAGE_NAME_LINE + 32 - 1;
    EXPECT_TRUE(m_Host.Lit(0, nBottom));        // 'A' (8 wide) at x 0
    EXPECT_TRUE(m_Host.Lit(0, nBottom - 15));   // its top-left marker, 16 high
    EXPECT_TRUE(m_Host.Lit(8, nBottom - 23));   // 'B' at size 4 starts at x 8
    // 'B' is 24 high, so its top-left marker is 23 above the bottom; at 15 above there would be a
    // marker only if it had been drawn at size 2.
    EXPECT_FALSE(m_Host.Lit(8, nBottom - 15));
    // The second line (still size 4) starts at 32 + its own row.
    EXPECT_TRUE(m_Host.Lit(0, MESSAGE_NAME_LINE + 32 + 32 - 1));
    EXPECT_TRUE(m_Host.GuardsIntact());
}

TEST_F(MessageTyping, ItemIsItsIconThenItsNameInColourTwo)
{
    Load(MessageText().Code('C', 3).Item(5).Raw("A").Bytes(), MSG_TYPING);
    m.PrintText(0, false);  // the item is one step
    // The count rises by the six letters of "Potion" in a single call; the icon is not counted.
    EXPECT_EQ(m.m_wTypedCount, 6);
    const int y = MESSAGE_NAME_LINE;  // row 24, glyph 16: top at 18 + 8
    EXPECT_EQ(m_Host.At(0, y + 8), 0xF000 | 3);      // icon 3, bottom-aligned with the glyphs
    const WORD wName = m_Host.At(16, y + 8);          // 'P' marker in colour 2
    // The top four bits are alpha, so only the low twelve are compared with the colour table. The
    // name uses colour 2 for itself, and the text colour set by '#3C' must be back afterwards.
    EXPECT_EQ(wName & 0x0FFF, g_FontColors[2]);
    EXPECT_EQ(m.m_TextLine.m_nColor, 3);
    m.PrintText(0, false);
    // The name starts after the 16-pixel icon and takes 6 x 8 = 48, which puts 'A' at x 64.
    EXPECT_EQ(m_Host.At(16 + 48, y + 8) & 0x0FFF, g_FontColors[3]);  // 'A' after the name
}

// Bad values still take their place on the line, so typing stays in step with the measured width:
// an icon that cannot be drawn advances 16 pixels, and a 'Z' in a colour outside the table
// advances 8 without writing a pixel.
TEST_F(MessageTyping, OutOfRangeIconColourAndItemDrawNothing)
{
    struct SCase {
        const char* name;
        std::string text;
        int nX;  // where the next character starts
    } cases[] = {
        {"icon without a number", "#I", 16},
        {"icon 256", "#256I", 16},
        {"item icon of an unknown item", "#77M", 16},
        {"unknown item", MessageText().Item(999).Bytes(), 16},
        {"colour 22", "#22CZ", 8},
        {"colour without a number", "#CZ", 8},
        {"colour byte 200", std::string("\x07\xC8" "Z"), 8},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Host = CFakeMessageHost();
        Load(c.text, MSG_TYPING);
        m.PrintText(0, true);
        EXPECT_EQ(m_Host.CountWritten(), 0);
        EXPECT_EQ(m.m_nSaved[0], c.nX);
        EXPECT_TRUE(m_Host.GuardsIntact());
    }
}

TEST_F(MessageTyping, RubyIsDrawnLeftOfThePositionAndClippedToTheSurface)
{
    // '#2R' two half-widths (2 x 8) left of the position, at the line top,
    // in font size 0 (4 pixels a one-byte character).
    Load(MessageText().Raw("AAA").Ruby(2, "xy").Raw("B").Bytes(), MSG_TYPING);
    m.PrintText(0, true);
    // Three letters put the position at 24, and two half-widths back is 8. The second ruby letter
    // follows 4 pixels on, at 12.
    EXPECT_TRUE(m_Host.Lit(24 - 16, MESSAGE_NAME_LINE));
    EXPECT_TRUE(m_Host.Lit(24 - 12, MESSAGE_NAME_LINE));
    EXPECT_EQ(m.m_nSaved[0], 32);  // ruby takes no width
    EXPECT_EQ(m.GetFontSize(), 2);

    // At the start of a line the ruby would start left of the surface; at
    // its right edge it would run past it.
    struct SCase {
        const char* name;
        std::string text;
        int nWidth;
    } cases[] = {
        {"left of the surface", MessageText().Ruby(9, "abcdefgh").Raw("A").Bytes(), 64},
        {"past the right edge", MessageText().Fill('A', 7).Ruby(0, "abcdefghijkl").Bytes(), 60},
        {"ruby with '%' codes", MessageText().Raw("AA").Ruby(1, "%s%B%d3").Bytes(), 64},
        {"open ruby at the end", MessageText().Raw("AA").Ruby(1, "abc", false).Bytes(), 64},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Host = CFakeMessageHost(c.nWidth, 60);
        Load(c.text, MSG_TYPING);
        m.PrintText(0, true);
        EXPECT_TRUE(m_Host.GuardsIntact());
        EXPECT_TRUE(m.m_wMsgState & MSG_FINISHED);
    }
}

// Types a text with every kind of advance and compares the lines and widths actually reached with
// those the layout reported. If the two drifted apart, the window would be sized wrongly for its
// text.
TEST_F(MessageTyping, LayoutAndTypingAgreeOnLinesAndPages)
{
    const std::string text = MessageText()
                                 .Raw("AB\x83\x40")
                                 .NewLine()
                                 .Ruby(1, "r")
                                 .Code('I', 3)
                                 .Wait()
                                 .Page()
                                 .Raw("\x14" "C")
                                 .NewLine()
                                 .NewLine()
                                 .Item(5)
                                 .Bytes();
    Load(text, MSG_TYPING);
    int nWaits = 0, nMaxLine = 0, nWidest = 0;
    for (int i = 0; i < 200 && !(m.m_wMsgState & MSG_FINISHED); ++i) {
        m.PrintText(0, true);
        // The saved line index starts at 0 and starts over on a new page, so the largest one plus
        // 1 is compared with the row count: the first page has two lines and the second three.
        nMaxLine = std::max(nMaxLine, m.m_nSaved[3]);
        nWidest = std::max(nWidest, m.m_nSaved[0]);
        if (m.m_wMsgState & MSG_WAITING) {
            ++nWaits;
            m.m_wMsgState &= static_cast<WORD>(~MSG_WAITING);
        }
    }
    SMessageSize size{0, 0, 1, 1};
    CMessageText fresh;
    fresh.LayoutText(text.c_str(), "", true, &size);
    EXPECT_EQ(nWaits, 1);
    EXPECT_EQ(nMaxLine + 1, size.nRows);
    EXPECT_EQ(nWidest, size.nWidth);
    EXPECT_TRUE(m_Host.GuardsIntact());
}

// ---- the typing clock under driven time ----

class MessageClock : public MessageTyping {
protected:
    void SetUp() override
    {
        MessageTyping::SetUp();
        VrnClockSetManual(true);
        g_FrameTimer.m_dwGameTime = 10000;
        g_dwKeyTrigger = 0;

    }
    void TearDown() override
    {
        VrnClockSetManual(false);
        g_dwKeyTrigger = 0;
        MessageTyping::TearDown();
    }
    // Plays one frame: both clocks move by the same time, the game time in milliseconds and the
    // manual clock in microseconds, and the key is set before Advance reads it. Leaving out the
    // key clears the one from the frame before.
    void Frame(DWORD dwMs, DWORD dwTrigger = 0)
    {
        g_FrameTimer.m_dwGameTime += dwMs;
        VrnClockAdvanceUs(static_cast<uint64_t>(dwMs) * 1000);
        g_dwKeyTrigger = dwTrigger;
        m.Advance();
    }
};

TEST_F(MessageClock, CharactersPerFrameFollowTheDelay)
{
    Load("ABCDEFGH", MSG_TYPING);
    struct SStep {
        DWORD dwMs;
        int nTyped;
    } steps[] = {{0, 1}, {10, 1}, {10, 2}, {45, 4}, {15, 5}, {1000, 0}};
    // Characters fall due at 0, 20, 40, 60 and 80 ms of total time. The 45 ms step reaches 65 and
    // types two; the 5 ms left over must carry on, or the 15 ms step to 80 would type nothing.
    for (const SStep& s : steps) {
        Frame(s.dwMs);
        EXPECT_EQ(m.m_wTypedCount, s.nTyped) << s.dwMs;
    }
    EXPECT_TRUE(m.m_wMsgState & MSG_FINISHED);
}

TEST_F(MessageClock, DelayZeroShowsTheWholePageAtOnce)
{
    Load("ABCD\x02" "EF", MSG_TYPING);
    // Replaces the 20 ms delay set by Load. Even with no time passing, the page appears up to the
    // wait, but not beyond it.
    m.RestartTyping(0);
    Frame(0);
    EXPECT_EQ(m.m_wTypedCount, 4);
    EXPECT_TRUE(m.m_wMsgState & MSG_WAITING);
}

TEST_F(MessageClock, WaitsEndOnConfirmOrCancelButNotOnDirectionsOrWhenLocked)
{
    struct SCase {
        const char* name;
        const char* text;
        DWORD dwKey;
        bool bEnds;
    } cases[] = {
        {"enter", "A\x02" "B", KEY_ENTER, true},
        {"space", "A\x02" "B", KEY_SPACE, true},
        {"escape", "A\x02" "B", KEY_ESC, true},
        {"mouse confirm", "A\x02" "B", KEY_MOUSE_CONFIRM_REPEAT, true},
        {"direction", "A\x02" "B", KEY_DOWN, false},
        {"locked by '#1K'", "#1K" "A\x02" "B", KEY_ENTER, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.text, MSG_TYPING);
        Frame(0);
        // The first frame types 'A', and the wait byte is reached only when the next character
        // falls due 20 ms later.
        Frame(20);
        ASSERT_TRUE(m.m_wMsgState & MSG_WAITING);
        Frame(20, c.dwKey);
        EXPECT_EQ(g_dwKeyTrigger, 0u);  // the window takes the key while it waits
        EXPECT_EQ((m.m_wMsgState & MSG_WAITING) == 0, c.bEnds);
        if (c.bEnds) {
            Frame(20);
            EXPECT_EQ(m.m_wTypedCount, 2);
        }
    }
}

TEST_F(MessageClock, AutoAdvanceWaitsItsTimeThenTheNextWaitNeedsAButton)
{
    Load("#3A" "A\x02" "B\x02" "C", MSG_TYPING);
    Frame(0);   // 'A'
    Frame(20);  // the wait, timed with 300 ms
    ASSERT_EQ(m.m_wMsgState & (MSG_WAITING | MSG_AUTO_TIMED), MSG_WAITING | MSG_AUTO_TIMED);
    // 290 ms is still short of the 300; the next 20 bring it to 310, which ends the wait and also
    // clears MSG_AUTO, so '#3A' covers a single wait.
    Frame(290);
    EXPECT_TRUE(m.m_wMsgState & MSG_WAITING);
    Frame(20);
    EXPECT_FALSE(m.m_wMsgState & (MSG_WAITING | MSG_AUTO));
    Frame(20);  // 'B'
    Frame(20);  // the second wait is untimed
    EXPECT_EQ(m.m_wMsgState & (MSG_WAITING | MSG_AUTO_TIMED), MSG_WAITING);
    // Without MSG_AUTO_TIMED no amount of time ends the wait, only a button.
    Frame(5000);
    EXPECT_TRUE(m.m_wMsgState & MSG_WAITING);
    Frame(20, KEY_ENTER);
    EXPECT_FALSE(m.m_wMsgState & MSG_WAITING);
}

TEST_F(MessageClock, HurryNeedsTheGameFlagAndRespectsTheNoHurryCode)
{
    struct SCase {
        const char* name;
        const char* text;
        DWORD dwFlags;
        DWORD dwKey;
        int nTyped;  // after the frame with the key
    } cases[] = {
        {"flag clear: one character", "ABCDEF", 0, KEY_ESC, 2},
        {"flag set, escape: to the end", "ABCDEF", GAMEFLAG_HURRY_ALLOWED, KEY_ESC, 0},
        {"flag set, enter: one character", "ABCDEF", GAMEFLAG_HURRY_ALLOWED, KEY_ENTER, 2},
        {"flag set, '#W' text: one character", "#20WABCDEF", GAMEFLAG_HURRY_ALLOWED, KEY_ESC, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGameFlagsA() = c.dwFlags;
        Load(c.text, MSG_TYPING);
        Frame(0);
        Frame(20, c.dwKey);
        EXPECT_EQ(m.m_wTypedCount, c.nTyped);
    }
}

TEST_F(MessageClock, ClosingWindowTypesNothing)
{
    Load("AB", MSG_TYPING);
    // Closing is reported by the host and is not a bit of the message state, so it is set on the
    // fake after the text is loaded.
    m_Host.m_bClosing = true;
    Frame(100);
    EXPECT_EQ(m.m_wTypedCount, 0);
}
