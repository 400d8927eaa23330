/*
 * Turns message bytes, Shift-JIS characters mixed with control bytes and '#' codes, into sized
 * pages and then into glyphs on a window's text surface. LayoutText copies a text into the page
 * buffer and measures that copy; RestartTyping puts the typing position at its start; Advance then
 * works out from the game clock how many steps are due and calls PrintText for each. Layout and
 * typing read through the same ReadMessageToken, so a code has the same length in both. Between
 * calls the position, colour, pen and state bits live in CMessageText, and the window is reached
 * through IMessageHost.
 */
#include "ui/message_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/sound_effect.h"
#include "render/font.h"
#include "core/archive.h"
#include "ui/table_lookup.h"
#include "ui/window.h"

namespace {
// Colours come straight from the text, so they can be -1 ('#C' without digits) or as high as 255
// (the byte after 0x07). Characters in such a colour are not drawn but still take their width.
bool IsValidColor(int n) { return n >= 0 && n < FONT_COLOR_COUNT; }
void FetchFacePicture(int nFace) { GetFacePicture(nFace); }
DWORD GetGameFlags() { return WindowGameFlagsA(); }
}  // namespace

const char* LookupItemName(int nItem) { return GetTableLookup().GetItemName(nItem); }

// A negative kind means that the id has no record. The -1 returned for it is rejected by
// CopyIconCell, so callers pass it on unchecked.
int LookupItemIcon(int nItem)
{
    return GetTableLookup().GetItemKind(nItem) < 0 ? -1 : GetItemIcon(nItem);
}

void CopyIconCell(int nIcon, int x, int y, const SFontImage* pImage)
{
    const WORD* pSheet = GetIconSheet();  // 256 x 256 pixels
    if (nIcon < 0 || nIcon > 255 || !pSheet || !pImage || !pImage->pPixels)
        return;
    // The sheet holds 16 icons a row, each 16 x 16. Icon 35 is column 3, row 2, so its cell starts
    // at (48, 32).
    const int sx = (nIcon % 16) * 16, sy = (nIcon / 16) * 16;
    for (int row = 0; row < 16; ++row) {
        const int dy = y + row;
        if (dy < 0 || dy >= pImage->nHeight)
            continue;
        // The sheet is indexed in pixels, but the image's pitch is in bytes, so the target row is
        // found through a BYTE pointer. Every pixel of the cell inside the image is copied, with
        // no transparent colour.
        const WORD* pSrc = pSheet + (sy + row) * 256 + sx;
        WORD* pDst = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(pImage->pPixels) +
                                             static_cast<size_t>(dy) * pImage->nPitch);
        for (int col = 0; col < 16; ++col) {
            const int dx = x + col;
            if (dx >= 0 && dx < pImage->nWidth)
                pDst[dx] = pSrc[col];
        }
    }
}

const BYTE* ReadMessageToken(const BYTE* p, const BYTE* pEnd, bool bSource, SMsgToken* pToken)
{
    SMsgToken& t = *pToken;
    t = SMsgToken{};
    t.pStart = p;
    // With a null pEnd every position counts as inside the text, and the zero byte is then the
    // only stop.
    auto has = [pEnd](const BYTE* q) { return !pEnd || q < pEnd; };
    auto end = [&t](const BYTE* q) {
        t.nKind = MSGTOK_END;
        t.pStart = q;
        t.nLength = 0;
        return q;
    };
    if (!p || !has(p) || *p == 0)
        return end(p);
    const BYTE b = *p;
    if (b < 0x20) {
        if (b == 0x07) {
            // A cut argument reports the extent itself as the end, not the control byte, so
            // SkipMessageText knows there is no zero to step over.
            if (!has(p + 1))
                return end(pEnd);
            t.nKind = MSGTOK_COLOR;
            t.byValue = p[1];
            t.nLength = 2;
        } else if (b == 0x1F) {
            if (!has(p + 1) || !has(p + 2))
                return end(pEnd);
            t.nKind = MSGTOK_ITEM;
            // Low byte first: 1F 34 12 names item 0x1234.
            t.wValue = static_cast<WORD>(p[1] | (p[2] << 8));
            t.nLength = 3;
        } else {
            t.nKind = MSGTOK_CONTROL;
            t.byValue = b;
            t.nLength = 1;
        }
        return p + t.nLength;
    }
    if (b == '#') {
        const BYTE* q = p + 1;
        // Unsigned, so a long row of digits wraps instead of overflowing. The mask below then
        // keeps the result from being negative, which leaves -1 to mean "no digits" alone.
        DWORD n = 0;
        while (has(q) && *q >= '0' && *q <= '9') {
            n = n * 10 + static_cast<DWORD>(*q - '0');
            t.bNumber = true;
            ++q;
        }
        if (!has(q) || *q == 0)
            return end(q);
        t.nKind = MSGTOK_CODE;
        t.nNumber = t.bNumber ? static_cast<int>(n & 0x7FFFFFFF) : -1;
        t.byValue = *q++;
        if (t.byValue == 'R') {
            // Ruby runs to the next '#' (taken with it); a line end or the
            // end of the text also ends it.
            t.pPayload = q;
            // A line end is left unread so that it still breaks the line as a token of its own.
            // Searching byte by byte cannot hit half a character, since Shift-JIS second bytes
            // start at 0x40, above '#'.
            while (has(q) && *q && *q != '#' && *q != 0x01 && *q != 0x0A)
                ++q;
            t.nPayload = static_cast<int>(q - t.pPayload);
            if (has(q) && *q == '#')
                ++q;
        } else if (t.byValue == 'X' && bSource) {
            if (!has(q) || *q == 0)
                return end(q);
            t.pPayload = q++;
            t.nPayload = 1;
        }
        t.nLength = static_cast<int>(q - p);
        return q;
    }
    // A lead byte followed by the zero ends the text at that zero, not at the lead byte, so that
    // the position after the text is still right.
    if (IsSjisLeadByte(b)) {
        if (!has(p + 1) || p[1] == 0)
            return end(p + 1);
        t.nKind = MSGTOK_CHAR2;
        t.wValue = static_cast<WORD>((b << 8) | p[1]);
        t.nLength = 2;
        return p + 2;
    }
    t.nKind = MSGTOK_CHAR1;
    t.byValue = b;
    t.nLength = 1;
    return p + 1;
}

// A search for the first zero would stop too early, because the arguments of 0x07 and 0x1F may be
// zero: 07 00 41 00 is one text of four bytes. When the extent ended the text there is no zero,
// and the extent itself is returned; a null p gives null.
const BYTE* SkipMessageText(const BYTE* p, const BYTE* pEnd)
{
    SMsgToken t;
    for (;;) {
        const BYTE* q = ReadMessageToken(p, pEnd, true, &t);
        if (t.nKind == MSGTOK_END)
            return (t.pStart && (!pEnd || t.pStart < pEnd)) ? t.pStart + 1 : t.pStart;
        p = q;
    }
}

// One-byte characters take half a font width, two-byte ones a whole one. Null measures 0, and a
// lead byte without its second byte ends the count.
int MeasureTextWidth(const char* psz, int nSize)
{
    if (!psz)
        return 0;
    const int w = GetFontWidth(nSize);
    int px = 0;
    for (const BYTE* p = reinterpret_cast<const BYTE*>(psz); *p;) {
        if (IsSjisLeadByte(*p)) {
            if (!p[1])
                break;
            px += w;
            p += 2;
        } else {
            px += w / 2;
            ++p;
        }
    }
    return px;
}

// These widths must match what PrintText adds to its pen, or the window would be sized for a
// different text from the one typed. An item without a name still takes its 16 pixels of icon;
// ruby and the other codes take none.
int GetTokenWidth(const SMsgToken& t, int nSize)
{
    switch (t.nKind) {
    case MSGTOK_CHAR2: return GetFontWidth(nSize);
    case MSGTOK_CHAR1: return GetFontWidth(nSize) / 2;
    case MSGTOK_ITEM: return 16 + MeasureTextWidth(LookupItemName(t.wValue), nSize);
    case MSGTOK_CODE: return (t.byValue == 'I' || t.byValue == 'M') ? 16 : 0;
    default: return 0;
    }
}

int GetTokenColumns(const SMsgToken& t)
{
    return t.nKind == MSGTOK_CHAR2 ? 2 : (t.nKind == MSGTOK_CHAR1 ? 1 : 0);
}

CMessageText::CMessageText()
{
    std::memset(m_byPage, 0, sizeof(m_byPage));
    std::memset(m_szSpeaker, 0, sizeof(m_szSpeaker));
    // A stand-by height for rows read before the first LayoutText, which replaces all of them.
    for (int& h : m_nRowHeight)
        h = 24;
}

// A size out of range leaves the current one. The text line has its own copy, and both are set
// here so that glyph drawing and advance widths agree.
void CMessageText::SetFontSize(int nSize)
{
    if (nSize < 0 || nSize >= FONT_SIZE_COUNT)
        return;
    m_nFontSize = nSize;
    m_TextLine.SetFontSize(nSize);
}

// A caller's own buffer can be larger than a page and hold more lines than there are recorded
// rows; those lines get the current font's default height.
int CMessageText::GetRowHeight(int nLine) const
{
    if (nLine < 0 || nLine >= MESSAGE_PAGE_SIZE)
        return GetFontLineHeight(m_nFontSize, m_bTallLines);
    return m_nRowHeight[nLine];
}

// The field is zeroed first, so null clears the name and a cut name is still terminated. At most
// 55 bytes are kept: after 54 one-byte characters a two-byte one would need 56, so it is dropped
// whole.
void CMessageText::SetSpeakerName(const char* pszName)
{
    std::memset(m_szSpeaker, 0, sizeof(m_szSpeaker));
    if (!pszName)
        return;
    // Two-byte characters stay whole; a name too long for the field is cut.
    int n = 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(pszName);
    while (p[n]) {
        const int len = (IsSjisLeadByte(p[n]) && p[n + 1]) ? 2 : 1;
        if (n + len > MESSAGE_NAME_SIZE - 1)
            break;
        n += len;
    }
    std::memcpy(m_szSpeaker, pszName, static_cast<size_t>(n));
}

// Works in two passes: the first copies the source text, the second measures the copy and applies
// the codes that must be known before typing, such as face and placement. Of the sizes, the width
// never drops below the value passed in, while columns, rows and height are set anew. The name's
// text is not stored here, just its length.
const BYTE* CMessageText::LayoutText(const char* pszText, const char* pszName, bool bSetSize, SMessageSize* pSize,
                                     const char* pszTextEnd)
{
    const int nDefaultRow = GetFontLineHeight(m_nFontSize, m_bTallLines);
    for (int& h : m_nRowHeight)
        h = nDefaultRow;
    m_dwAutoWait = 500;
    m_nNameLength = (pszName && *pszName) ? static_cast<int>(std::strlen(pszName)) + 1 : 0;
    m_nPlacement = 0;

    // Copy by whole tokens; '#nX' puts n in place of the byte after it.
    BYTE* pBuffer = GetBuffer();
    const int nCapacity = GetBufferSize();
    const BYTE* src = reinterpret_cast<const BYTE*>(pszText ? pszText : "");
    const BYTE* pSrcEnd = pszText ? reinterpret_cast<const BYTE*>(pszTextEnd) : nullptr;
    int out = 0;
    m_bTruncated = false;
    SMsgToken t;
    for (;;) {
        const BYTE* next = ReadMessageToken(src, pSrcEnd, true, &t);
        if (t.nKind == MSGTOK_END)
            break;
        // The extra 1 keeps room for the closing zero. With 1024 bytes, a two-byte token still
        // fits at 1021 (the zero goes to 1023) but not at 1022, and it is left out whole.
        if (out + t.nLength + 1 > nCapacity) {
            m_bTruncated = true;
            break;
        }
        std::memcpy(pBuffer + out, src, static_cast<size_t>(t.nLength));
        // The payload is the last byte of the token: '#65X?' is stored as '#65XA'. In the page the
        // code ends at its letter, so the byte put in is then read as the start of an ordinary
        // token.
        if (t.nKind == MSGTOK_CODE && t.byValue == 'X' && t.nPayload == 1)
            pBuffer[out + t.nLength - 1] = static_cast<BYTE>(t.nNumber & 0xFF);
        out += t.nLength;
        src = next;
    }
    pBuffer[out] = 0;
    m_nLayoutBytes = out;
    // Starts from where copying stopped, so a truncated text is still skipped to its real end and
    // the caller can go on to what follows it.
    const BYTE* pAfter = SkipMessageText(src, pSrcEnd);
    if (m_bTruncated) {
        DebugTrace("メッセージテキストが大きすぎます。(%dByte Over)", nCapacity);
        DebugPrintf("メッセージテキストが大きすぎます。(%dByte Over)\n", nCapacity);
    }

    // Measure the page buffer, the same bytes that typing reads.
    bool bRecorded[MESSAGE_PAGE_SIZE] = {};
    int nSize = m_nFontSize, nLine = 0, nMaxLine = 0, nCols = 0, nMaxCols = 0, nPx = 0, nMaxPx = 0;
    int nLineHeight = nDefaultRow;
    auto endLine = [&]() {
        if (nLine < MESSAGE_PAGE_SIZE) {
            // Pages share rows: a row is as tall as its tallest line on any page.
            m_nRowHeight[nLine] = bRecorded[nLine] ? std::max(m_nRowHeight[nLine], nLineHeight) : nLineHeight;
            bRecorded[nLine] = true;
        }
        nMaxCols = std::max(nMaxCols, nCols);
        nMaxPx = std::max(nMaxPx, nPx);
        nCols = 0;
        nPx = 0;
        // A font size stays in force over line ends, so the next line starts from the current size
        // and not from the default.
        nLineHeight = GetFontLineHeight(nSize, m_bTallLines);
    };
    const BYTE* p = pBuffer;
    const BYTE* pEnd = pBuffer + nCapacity;
    for (;;) {
        const BYTE* next = ReadMessageToken(p, pEnd, false, &t);
        if (t.nKind == MSGTOK_END)
            break;
        nCols += GetTokenColumns(t);
        nPx += TokenWidth(t, nSize);
        switch (t.nKind) {
        // The automatic wait grows with the whole text, not with one page: ten two-byte characters
        // and five printed one-byte ones give 500 + 600 + 200 = 1300.
        case MSGTOK_CHAR2: m_dwAutoWait += 60; break;
        case MSGTOK_CHAR1:
            if (IsPrintedSingleByte(t.byValue))
                m_dwAutoWait += 40;
            break;
        case MSGTOK_CONTROL:
            switch (t.byValue) {
            case 0x01:
            case 0x0A:
                endLine();
                ++nLine;
                nMaxLine = std::max(nMaxLine, nLine);
                break;
            case 0x03:
            case 0x04:
                // The next page starts at row 0 again, but nMaxLine is kept, so the window fits
                // the page with the most lines.
                endLine();
                nLine = 0;
                if (t.byValue == 0x04) {
                    m_sLastX = 0;
                    m_sLastY = 0;
                }
                break;
            // Applied already at layout, so a 0x06 late in the text clears the bit before its
            // first character is typed.
            case 0x06: m_wMsgState &= static_cast<WORD>(~MSG_TYPING); break;
            case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:
                nSize = t.byValue - 0x10;
                // A size change inside a line can raise the line's height but not lower it, since
                // larger characters may already stand in it.
                nLineHeight = std::max(nLineHeight, GetFontLineHeight(nSize, m_bTallLines));
                break;
            default: break;
            }
            break;
        case MSGTOK_CODE:
            switch (t.byValue) {
            case 'F':
                m_nFace = t.nNumber;
                if (m_nFace != -1)
                    FetchFacePicture(m_nFace);
                break;
            // The lock is set at layout whatever the number. Typing later follows the number when
            // it reaches the code: '#1K' locks, a bare '#K' unlocks.
            case 'K': m_wMsgState |= MSG_KEYS_LOCKED; break;
            case 'P':
                if (t.nNumber == 100)
                    m_bKeepPlacement = 0;
                else
                    m_nPlacement = t.nNumber;
                break;
            case 'S':
                // '#S' without digits gives -1, fails this test and leaves the size alone.
                if (t.nNumber >= 0 && t.nNumber < FONT_SIZE_COUNT) {
                    nSize = t.nNumber;
                    nLineHeight = std::max(nLineHeight, GetFontLineHeight(nSize, m_bTallLines));
                }
                break;
            case 'W': m_wMsgState |= MSG_NO_HURRY; break;
            case 'x': m_nPageX = t.nNumber; break;
            case 'y': m_nPageY = t.nNumber; break;
            case 'I': case 'M':
                if (m_bNoItemCodes)
                    DebugTrace("CMessageWindow::PrintText : メッセージ内に未知のコマンド\n");
                break;
            // These change no size. They are listed so that they are not reported as unknown.
            case 'A': case 'C': case 'R': case 'X': break;
            default: DebugTrace("CMessageWindow::PrintText : メッセージ内に未知のコマンド\n"); break;
            }
            break;
        default: break;
        }
        p = next;
    }
    // The last line has no line end of its own; without this call its height and width would be
    // lost.
    endLine();

    if (bSetSize && pSize) {
        // m_nNameLength counts one more than the name's bytes: a 10-byte name gives 11, so at
        // least 15 columns here and 88 pixels below.
        pSize->nColumns = std::max(nMaxCols, m_nNameLength + 4);
        pSize->nRows = nMaxLine + 1;
        if (m_nNameLength)
            m_wMsgState |= MSG_NAME;
        // A face needs the height of three rows, so shorter texts are given empty rows.
        if (m_nFace != -1)
            pSize->nRows = std::max(pSize->nRows, 3);
        int h = 0;
        for (int i = 0; i < pSize->nRows && i < MESSAGE_PAGE_SIZE; ++i)
            h += m_nRowHeight[i];
        pSize->nHeight = std::max(h, 34);
        pSize->nWidth = std::max({pSize->nWidth, nMaxPx, m_nNameLength * 8});
        if (m_wMsgState & MSG_ANCHORED)
            pSize->nWidth = std::max(pSize->nWidth, 112);
        if (m_nFace != -1) {
            pSize->nHeight = std::max(pSize->nHeight, 3 * GetFontLineHeight(2, TRUE));
            pSize->nWidth = std::max(pSize->nWidth, 128);
        }
    }
    return pAfter;
}

// Pointer and size are set or cleared together, so a null buffer or a capacity of 0 falls back to
// the page buffer. The buffer stays the caller's and must outlive the typing from it. The typing
// position still points into the previous buffer until RestartTyping is called.
void CMessageText::SetBuffer(BYTE* pBuffer, int nCapacity, bool bNoItemCodes)
{
    m_pBuffer = pBuffer && nCapacity > 0 ? pBuffer : nullptr;
    m_nBufferSize = m_pBuffer ? nCapacity : 0;
    m_bNoItemCodes = bNoItemCodes;
}

int CMessageText::TokenWidth(const SMsgToken& t, int nSize) const
{
    if (m_bNoItemCodes && (t.nKind == MSGTOK_ITEM || t.nKind == MSGTOK_CODE))
        return 0;
    return GetTokenWidth(t, nSize);
}

// Null for a position outside the current buffer, which ReadMessageToken takes as "bounded by the
// zero only".
const BYTE* CMessageText::BufferEndFor(const BYTE* p) const
{
    const BYTE* b = GetBuffer();
    return (p >= b && p < b + GetBufferSize()) ? b + GetBufferSize() : nullptr;
}

void CMessageText::RestartTyping(DWORD dwDelay)
{
    m_TextLine.m_pText = GetBuffer();
    m_wTypedCount = 0;
    m_dwPending = 0;
    for (int& n : m_nSaved)
        n = 0;
    m_sLastX = 0;
    m_sLastY = 0;
    m_dwCharDelay = dwDelay;
    // The clock starts one delay in the past so that the first step is due at once: at time 1000
    // with delay 20 it starts at 980. The state bits are not touched here.
    m_dwTypeStart = g_FrameTimer.m_dwGameTime - dwDelay;
}

// In tall rows characters stand on the row's bottom edge, so different sizes share it: a row of 30
// at top 0 puts a 16-pixel glyph at 0 + 30 - 16 + 18 = 32. Otherwise the glyph is centred in the
// line height of its own font size. Both leave room for the name line.
int CMessageText::CharTop(int nLineTop, int nLine) const
{
    const int g = GetFontHeight(m_nFontSize);
    if (m_bTallLines)
        return nLineTop + GetRowHeight(nLine) - g + MESSAGE_NAME_LINE;
    return nLineTop + (GetFontLineHeight(m_nFontSize, FALSE) - g) / 2 + MESSAGE_NAME_LINE;
}

// Draws an item's icon and then its name, all in one step. The pen moves past the icon even when
// none is drawn, and the name is drawn in colour 2 with the text's own colour put back afterwards.
void CMessageText::TypeItem(WORD wItem, int& x, int y)
{
    const SFontImage& img = m_TextLine.GetSurface();
    // Lines up the bottom of the 16-pixel icon with the bottom of the glyphs.
    CopyIconCell(LookupItemIcon(wItem), x, y + GetFontHeight(m_nFontSize) - 16, &img);
    x += 16;
    const char* pszName = LookupItemName(wItem);
    if (!pszName)
        return;
    const int nColor = m_TextLine.m_nColor;
    m_TextLine.m_nColor = 2;
    const BYTE* p = reinterpret_cast<const BYTE*>(pszName);
    while (*p) {
        const int w = IsSjisLeadByte(*p) && p[1] ? GetFontWidth(m_nFontSize) : GetFontWidth(m_nFontSize) / 2;
        if (IsSjisLeadByte(*p) && p[1]) {
            m_TextLine.PutGlyph(x, y, p, 2);
            p += 2;
        } else {
            if (IsPrintedSingleByte(*p) && *p >= 0x20)
                m_TextLine.PutChar(x, y, *p, 2);
            ++p;
        }
        x += w;
        ++m_wTypedCount;
    }
    m_TextLine.m_nColor = nColor;
}

// Types from the saved pen and position until a stop bit comes up, then saves both again. Called
// during a wait it would type on past it, because the stop bits are cleared at the start; Advance
// holds it back until the wait is over.
const BYTE* CMessageText::PrintText(DWORD dwButtons, bool bHurry)
{
    const BYTE* p = m_TextLine.m_pText;
    if (!p || (m_pHost && m_pHost->IsMessageClosing()))
        return p;
    int x = m_nSaved[0], nTop = m_nSaved[1], nCols = m_nSaved[2], nLine = m_nSaved[3];
    // The top four bits (character typed, waiting, appeared, finished) report on a single call, so
    // each call starts without them.
    m_wMsgState &= 0x0FFF;
    const SFontImage* pImage = m_pHost ? m_pHost->LockMessageSurface() : nullptr;
    // Stands in when there is no surface: the text still advances and changes state, but nothing
    // is drawn.
    static const SFontImage kNone = {0, nullptr, 0, 0};
    const SFontImage& image = pImage ? *pImage : kNone;
    m_TextLine.SetSurface(&image);
    const BYTE* pEnd = BufferEndFor(p);
    const bool bFast = (dwButtons & MSG_HURRY_MASK) || bHurry;
    // Plain characters in a row on one line go to the font as one run: a
    // whole page typed at once costs about what drawing its glyphs costs.
    char szRun[MESSAGE_PAGE_SIZE + 1];
    int nRun = 0, nRunX = 0, nRunY = 0;
    auto flush = [&]() {
        if (nRun == 0)
            return;
        szRun[nRun] = '\0';
        g_Font.m_nSize = m_nFontSize;
        DrawFontTextAt(szRun, nRunX, nRunY, &image, m_TextLine.m_nColor);
        nRun = 0;
    };
    SMsgToken t;
    for (;;) {
        // A hurried call runs on to a wait or the end. A normal one stops at any of the four bits,
        // which means after one character while MSG_TYPING is set; without MSG_TYPING plain
        // characters set none, so it too runs on.
        if (bFast ? (m_wMsgState & (MSG_FINISHED | MSG_WAITING)) : (m_wMsgState & 0xF000))
            break;
        const BYTE* next = ReadMessageToken(p, pEnd, false, &t);
        // Other tokens may change the colour, size or pen, or clear the page, so the characters
        // collected so far must be drawn before they take effect.
        if (t.nKind != MSGTOK_CHAR1 && t.nKind != MSGTOK_CHAR2)
            flush();
        switch (t.nKind) {
        case MSGTOK_END:
            m_wMsgState |= MSG_FINISHED;
            m_wTypedCount = 0;
            if (m_pHost) {
                m_pHost->SetMessageFadeRate(2.4f);
                if (m_wMsgState & (MSG_ANCHORED | MSG_AUTO))
                    m_pHost->CloseMessage();
            }
            m_wMsgState &= static_cast<WORD>(~MSG_NO_HURRY);
            next = p;  // the position stays on the end
            break;
        case MSGTOK_CHAR1:
        case MSGTOK_CHAR2: {
            ++m_wTypedCount;
            if (m_wMsgState & MSG_TYPING) {
                m_wMsgState |= MSG_CHAR_TYPED;
                // 0x8140 is the full-width space. A space uses up a typing step but does not count
                // as appeared, so by itself it does not bring on the typing sound in Advance.
                const bool bSpace = t.nKind == MSGTOK_CHAR1 ? t.byValue == ' ' : t.wValue == 0x8140;
                if (!bSpace)
                    m_wMsgState |= MSG_APPEARED;
            }
            const int y = CharTop(nTop, nLine);
            const bool bColor = IsValidColor(m_TextLine.m_nColor);
            const bool bModeByte = t.nKind == MSGTOK_CHAR1 && (t.byValue == 0x40 || t.byValue == 0x7C ||
                                                              t.byValue == 0xA2 || t.byValue == 0xA3);
            const bool bBlank = t.nKind == MSGTOK_CHAR1 ? t.byValue == ' ' : t.wValue == 0x8140;
            if (nRun + t.nLength > MESSAGE_PAGE_SIZE)
                flush();
            if (bColor && m_TextLine.m_nLineMode != 2 && !bModeByte && !bBlank && pImage) {
                if (nRun == 0) {
                    nRunX = x;
                    nRunY = y;
                }
                std::memcpy(szRun + nRun, t.pStart, static_cast<size_t>(t.nLength));
                nRun += t.nLength;
            } else {
                flush();
            }
            // An out-of-range colour draws nothing; the character still takes its place.
            m_TextLine.SetSurface(bColor ? &image : nullptr);
            // The branch above either added this character to the run or flushed the run to empty,
            // so a non-empty run means that the character is already taken care of.
            if (nRun > 0) {
                // in the run
            } else if (t.nKind == MSGTOK_CHAR2 && m_TextLine.m_nLineMode == 2) {
                const int h = m_TextLine.PutChar(x, y, t.pStart[0], m_TextLine.m_nColor);
                m_TextLine.PutChar(h, y, t.pStart[1], m_TextLine.m_nColor);
            } else if (t.nKind == MSGTOK_CHAR2) {
                m_TextLine.PutGlyph(x, y, t.pStart, m_TextLine.m_nColor);
            } else {
                const BYTE* c = t.pStart;
                m_TextLine.PutTextChar(x, y, c);
            }
            m_TextLine.SetSurface(&image);
            x += GetTokenWidth(t, m_nFontSize);
            nCols += GetTokenColumns(t);
            // Two bytes a pixel: x = 100 is stored as 200. The limit keeps a very long line from
            // wrapping the short.
            m_sLastX = static_cast<short>(std::min(x * 2, 0x7FFF));
            m_sLastY = static_cast<short>(std::min(y, 0x7FFF));
            break;
        }
        case MSGTOK_CONTROL:
            switch (t.byValue) {
            case 0x01:
            case 0x0A:
                x = 0;
                nCols = 0;
                nTop += GetRowHeight(nLine);
                ++nLine;
                break;
            case 0x02:
                if (m_wMsgState & MSG_AUTO) {
                    // Advance watches the same interval 5 to end this wait. The bits set here
                    // choose between its timed and its button branch.
                    g_FrameTimer.SetInterval(5, m_dwAutoWait);
                    m_wMsgState |= MSG_AUTO_TIMED;
                    SuppressMouseClick();
                    m_dwPending = 0;
                }
                m_wMsgState &= static_cast<WORD>(~MSG_NO_HURRY);
                m_wMsgState |= MSG_WAITING;
                break;
            case 0x03:
            case 0x04:
                if (m_pHost)
                    m_pHost->ClearMessagePage();
                x = nTop = nCols = nLine = 0;
                m_wTypedCount = 0;
                m_dwPending = 0;
                break;
            case 0x05: m_wMsgState |= MSG_AUTO; break;
            case 0x06: m_wMsgState &= static_cast<WORD>(~MSG_TYPING); break;
            case 0x08: m_wMsgState |= MSG_TYPING; break;
            case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:
                SetFontSize(t.byValue - 0x10);
                if (m_pHost)
                    m_pHost->ApplyMessageFontSize(m_nFontSize);
                break;
            case 0x18: m_wMsgState |= MSG_NO_ARROW; break;
            default: break;
            }
            break;
        case MSGTOK_COLOR: m_TextLine.m_nColor = t.byValue; break;
        case MSGTOK_ITEM: {
            if (m_bNoItemCodes)
                break;
            const int y = CharTop(nTop, nLine);
            const int x0 = x;
            TypeItem(t.wValue, x, y);
            // The advance is the measured one, whatever was drawn.
            x = x0 + GetTokenWidth(t, m_nFontSize);
            // An item counts as one typed character however long its name is.
            if (m_wMsgState & MSG_TYPING)
                m_wMsgState |= MSG_CHAR_TYPED | MSG_APPEARED;
            break;
        }
        case MSGTOK_CODE: {
            const int n = t.nNumber;
            switch (t.byValue) {
            case 'A':
                // The number replaces the wait estimated by layout: '#15A' waits 1500.
                if (t.bNumber) {
                    m_dwAutoWait = static_cast<DWORD>(n) * 100;
                    m_wMsgState |= MSG_AUTO;
                } else {
                    m_wMsgState &= static_cast<WORD>(~MSG_AUTO);
                    m_dwAutoWait = 0xFFFFFFFF;
                }
                break;
            case 'C': m_TextLine.m_nColor = n; break;
            case 'F':
                m_nFace = n;
                if (n != -1)
                    FetchFacePicture(n);
                break;
            case 'I':
                if (m_bNoItemCodes) {
                    DebugTrace("CMessageWindow::PrintText %c %d: メッセージ内に未知のコマンド\n", t.byValue, n);
                    break;
                }
                CopyIconCell(n, x, CharTop(nTop, nLine) + GetFontHeight(m_nFontSize) - 16, &image);
                x += 16;
                break;
            case 'K':
                if (t.bNumber)
                    m_wMsgState |= MSG_KEYS_LOCKED;
                else
                    m_wMsgState &= static_cast<WORD>(~MSG_KEYS_LOCKED);
                break;
            case 'M':
                if (m_bNoItemCodes) {
                    DebugTrace("CMessageWindow::PrintText %c %d: メッセージ内に未知のコマンド\n", t.byValue, n);
                    break;
                }
                CopyIconCell(LookupItemIcon(n), x, CharTop(nTop, nLine) + GetFontHeight(m_nFontSize) - 16, &image);
                x += 16;
                break;
            case 'R': {
                // Ruby goes above text already typed: '#4R' at x = 64 with a half width of 8
                // starts at 32. Just the text line's size is changed, so m_nFontSize and the pen
                // stay as they were.
                const int nHalf = GetFontWidth(m_nFontSize) / 2;
                const int nSaved = m_nFontSize;
                if (IsValidColor(m_TextLine.m_nColor)) {
                    // The count comes from the text: place the ruby in 64 bits and keep it where the
                    // writer's own advances cannot overflow (it clips to the surface anyway).
                    constexpr int64_t kFar = 1 << 24;
                    const int xRuby = static_cast<int>(
                        std::clamp(static_cast<int64_t>(x) - static_cast<int64_t>(n) * nHalf, -kFar, kFar));
                    m_TextLine.SetFontSize(0);
                    m_TextLine.PutPlain(xRuby, nTop + MESSAGE_NAME_LINE, t.pPayload, t.pPayload + t.nPayload);
                    m_TextLine.SetFontSize(nSaved);
                }
                break;
            }
            case 'S':
                if (n >= 0 && n < FONT_SIZE_COUNT) {
                    SetFontSize(n);
                    if (m_pHost)
                        m_pHost->ApplyMessageFontSize(n);
                }
                break;
            case 'W': m_dwCharDelay = t.bNumber ? static_cast<DWORD>(n) : 20; break;
            case 'x': m_nPageX = n; break;
            case 'y': m_nPageY = n; break;
            // Layout has already dealt with these: the placement is stored, and the byte of '#nX'
            // is in the buffer.
            case 'P': case 'X': break;
            default:
                DebugTrace("CMessageWindow::PrintText %c %d: メッセージ内に未知のコマンド\n", t.byValue, n);
                break;
            }
            break;
        }
        default: break;
        }
        p = next;
    }
    // The run lives in this call, so what is left of it must be drawn before returning.
    flush();
    m_nSaved[0] = x;
    m_nSaved[1] = nTop;
    m_nSaved[2] = nCols;
    m_nSaved[3] = nLine;
    m_TextLine.m_pText = p;
    return p;
}

// Collects buttons, ends a wait if it may, then types as many steps as the clock allows. Early
// returns keep m_dwPending, so a press that falls between two steps still counts at the next one.
void CMessageText::Advance()
{
    if (!m_TextLine.m_pText)
        return;
    // 0x1F0 has bits of both the hurry and the wait-end mask, so a cancel press works for either.
    if (m_pHost && m_pHost->IsMessageOpen() && !(m_wMsgState & MSG_NO_HURRY) && IsCancelPressed(g_dwKeyTrigger))
        m_dwPending |= 0x1F0;
    m_dwPending |= g_dwKeyTrigger;
    const DWORD now = g_FrameTimer.m_dwGameTime;
    if (m_wMsgState & MSG_WAITING) {
        // Takes the presses away from whatever reads the trigger later in the frame; m_dwPending
        // already has them. The lock is tested before the timer, so it holds up timed waits as
        // well.
        g_dwKeyTrigger = 0;
        if (m_wMsgState & MSG_KEYS_LOCKED)
            return;
        if (m_wMsgState & MSG_AUTO_TIMED) {
            if (!g_FrameTimer.IsIntervalDone(5))
                return;
            m_dwPending = 0;
            // MSG_AUTO goes too, so the next 0x02 waits for a button unless the text turns the
            // automatic advance on again.
            m_wMsgState &= static_cast<WORD>(~(MSG_WAITING | MSG_AUTO | MSG_AUTO_TIMED));
            m_wMsgState |= MSG_APPEARED;
            SuppressMouseClick();
            m_dwTypeStart = now;
        } else {
            if (!(m_dwPending & MSG_WAIT_END_MASK))
                return;
            m_wMsgState &= static_cast<WORD>(~(MSG_WAITING | MSG_AUTO_TIMED));
            m_wMsgState |= MSG_APPEARED;
            m_dwPending = 0;
            SuppressMouseClick();
            // Restarts the clock so that the time spent waiting is not made up for in typed
            // characters.
            m_dwTypeStart = now;
            SoundEffectPlay(0, true, false, 0, false);
        }
    }
    const DWORD elapsed = now - m_dwTypeStart;
    if (elapsed < m_dwCharDelay)
        return;
    // A late frame catches up: 50 elapsed at delay 20 gives two steps, and the remaining 10 carry
    // over to the next call. A delay of 0 allows up to 1000 steps at once.
    const DWORD n = m_dwCharDelay ? elapsed / m_dwCharDelay : 1000;
    m_dwTypeStart += m_dwCharDelay * n;
    // A finished text at its end types nothing more (its end still closes an
    // anchored window once open): the surface, and the tiles it is uploaded
    // to, stay as they are.
    bool bAtEnd = false;
    if (m_wMsgState & MSG_FINISHED) {
        SMsgToken t;
        const BYTE* p = m_TextLine.m_pText;
        // The bit alone does not prove it, since RestartTyping leaves MSG_FINISHED set; the token
        // at the position decides.
        ReadMessageToken(p, BufferEndFor(p), false, &t);
        bAtEnd = t.nKind == MSGTOK_END;
    }
    if (m_pHost && !bAtEnd)
        m_pHost->MarkMessageDirty();
    const bool bHurryAllowed = (GetGameFlags() & GAMEFLAG_HURRY_ALLOWED) != 0;
    for (DWORD i = 0; i < n; ++i) {
        DWORD dwButtons = 0;
        bool bHurry = false;
        if (bHurryAllowed) {
            // While typing character by character, MSG_NO_HURRY hides the buttons from PrintText.
            // Otherwise the call is hurried with or without a button.
            if (m_wMsgState & MSG_TYPING)
                dwButtons = (m_wMsgState & MSG_NO_HURRY) ? 0 : m_dwPending;
            else {
                dwButtons = m_dwPending;
                bHurry = true;
            }
        }
        // The loop must stop at a wait, because another call would clear MSG_WAITING and type on
        // into the next page.
        PrintText(dwButtons, bHurry);
        // A finished text types nothing more.
        if (m_wMsgState & (MSG_WAITING | MSG_FINISHED))
            break;
    }
    if (m_pHost)
        m_pHost->UnlockMessageSurface();
    // One sound for the whole call, however many characters its steps typed.
    if (m_wMsgState & MSG_APPEARED)
        SoundEffectPlay(5, true, false, 0, false);
    m_dwPending = 0;
}
