// Message text: Shift-JIS characters mixed with control bytes and '#' codes.
// One tokenizer reads it; the layout (sizes, waits) and the typing (glyphs
// into the text surface) both consume its tokens, so they cannot disagree.
#pragma once

#include "ui/glyph_writer.h"
#include "win_types.h"

constexpr int MESSAGE_PAGE_SIZE = 1024;
constexpr int MESSAGE_NAME_SIZE = 56;
constexpr int MESSAGE_NAME_LINE = 18;  // pixels of the speaker-name line above the text

// Message state bits.
constexpr WORD MSG_OPAQUE = 0x0001;       // opaque while fading in
constexpr WORD MSG_NAME = 0x0002;         // name line shown
constexpr WORD MSG_TAIL_LEFT = 0x0004;    // left-pointing tail
constexpr WORD MSG_FINISH_ALL = 0x0008;   // set by FinishAllMessages
constexpr WORD MSG_AUTO_TIMED = 0x0010;   // an automatic page advance is timed
constexpr WORD MSG_ANCHORED = 0x0020;     // balloon following its speaker
constexpr WORD MSG_FACE_RIGHT = 0x0040;   // face and tail on the right
constexpr WORD MSG_AUTO = 0x0080;         // automatic page advance on
constexpr WORD MSG_NO_HURRY = 0x0100;     // buttons do not hurry the typing
constexpr WORD MSG_TYPING = 0x0200;       // one character per step
constexpr WORD MSG_NO_ARROW = 0x0400;     // next-page arrow hidden
constexpr WORD MSG_KEYS_LOCKED = 0x0800;  // buttons cannot end waits
constexpr WORD MSG_CHAR_TYPED = 0x1000;   // one character typed in this step
constexpr WORD MSG_WAITING = 0x2000;      // waiting for a button or the advance
constexpr WORD MSG_APPEARED = 0x4000;     // a visible character appeared
constexpr WORD MSG_FINISHED = 0x8000;     // the text is finished

// Buttons that hurry the typing (mouse buttons and the cancel keys) and
// buttons that end a wait (any confirm or cancel).
constexpr DWORD MSG_HURRY_MASK = 0x0C000190;
constexpr DWORD MSG_WAIT_END_MASK = 0x0C0001F0;

enum EMsgTokenKind {
    MSGTOK_END,      // the terminating zero (or a text cut inside a token)
    MSGTOK_CHAR2,    // two-byte character: wValue = lead << 8 | trail
    MSGTOK_CHAR1,    // one-byte character: byValue
    MSGTOK_CONTROL,  // control byte below 0x20: byValue
    MSGTOK_COLOR,    // 0x07 nn: byValue = nn
    MSGTOK_ITEM,     // 0x1F lo hi: wValue = item id
    MSGTOK_CODE,     // '#' digits letter: byValue = letter, nNumber
};

struct SMsgToken {
    int nKind = MSGTOK_END;
    const BYTE* pStart = nullptr;  // first byte; for the end: the zero or the extent
    int nLength = 0;
    BYTE byValue = 0;
    WORD wValue = 0;
    int nNumber = -1;              // '#' code number, -1 without digits
    bool bNumber = false;
    const BYTE* pPayload = nullptr;  // ruby text, or the byte after '#nX'
    int nPayload = 0;
};

// ---- what the text reads of other tables ----
// The item's name, null when the id has no record.
const char* LookupItemName(int nItem);
// The item's icon, -1 when the id has no record (nothing is drawn).
int LookupItemIcon(int nItem);
// Bits of the game state's flag words (WindowGameFlagsA / B) that message
// windows read.
constexpr DWORD GAMEFLAG_HURRY_ALLOWED = 0x8000;      // first word: buttons may hurry the typing
constexpr DWORD GAMEFLAG2_NO_MESSAGE_FRAME = 0x0800;  // second word: no frame, arrow after the text
constexpr DWORD GAMEFLAG2_LONG_NAMES = 0x4000;        // second word: long speaker names
// Copies icon n of the icon sheet to (x, y) of the image, clipped to it;
// icons outside 0..255 draw nothing.
void CopyIconCell(int nIcon, int x, int y, const SFontImage* pImage);

// Reads one token at p. pEnd bounds the buffer (null: the text is only
// bounded by its zero). A zero, or the extent, where a letter, a payload
// byte, a ruby byte or a second byte is expected ends the text; the
// argument bytes of 0x07 and 0x1F may be zero and are always taken. With
// bSource, '#nX' takes the following byte as its payload (the text as
// written); in the laid-out page it does not (layout has already put n in
// that byte's place). Returns the position after the token (the same
// position for the end).
const BYTE* ReadMessageToken(const BYTE* p, const BYTE* pEnd, bool bSource, SMsgToken* pToken);

// The position just past the text's terminating zero, reading by tokens.
const BYTE* SkipMessageText(const BYTE* p, const BYTE* pEnd);

// Pixel width of a plain Shift-JIS text in a font size.
int MeasureTextWidth(const char* psz, int nSize);
// Pixel width and columns that a token takes in a font size.
int GetTokenWidth(const SMsgToken& token, int nSize);
int GetTokenColumns(const SMsgToken& token);
// Whether a one-byte character has a glyph (the rest are skipped).
inline bool IsPrintedSingleByte(BYTE by) { return by < 0x80 || (by >= 0xA1 && by <= 0xDD); }

// The window's side of the text: what typing needs from the window.
class IMessageHost {
public:
    virtual ~IMessageHost() = default;
    virtual void ClearMessagePage() = 0;       // clear the surface and redraw the name
    virtual void CloseMessage() = 0;           // fade out (end of an anchored or auto text)
    virtual void ApplyMessageFontSize(int nSize) = 0;
    virtual bool IsMessageClosing() const = 0;
    virtual bool IsMessageOpen() const = 0;
    virtual void SetMessageFadeRate(float fRate) = 0;
    virtual void MarkMessageDirty() = 0;
    virtual void UnlockMessageSurface() = 0;
    // The locked text surface, including the name line; null = none.
    virtual const SFontImage* LockMessageSurface() = 0;
};

// Window sizes that the layout reads and writes.
struct SMessageSize {
    int nColumns = 0;
    int nRows = 0;
    int nWidth = 0;
    int nHeight = 0;
};

// The text state of a message window: layout, page buffer and typing.
class CMessageText {
public:
    CMessageText();
    void SetHost(IMessageHost* pHost) { m_pHost = pHost; }

    // Copies the text into the page buffer and measures it; with bSetSize
    // the sizes are grown to fit. Returns the position past the text's zero.
    // pszTextEnd, when the caller knows it, bounds the text's buffer (an
    // argument of 0x07 or 0x1F may be a zero, so only the extent stops a
    // text cut right after them).
    const BYTE* LayoutText(const char* pszText, const char* pszName, bool bSetSize, SMessageSize* pSize,
                           const char* pszTextEnd = nullptr);
    // Types from the current position; returns the new position.
    const BYTE* PrintText(DWORD dwButtons, bool bHurry);
    // The typing clock, once per drawing of the window.
    void Advance();
    // Typing starts over at the top of the page buffer.
    void RestartTyping(DWORD dwDelay);
    // The buffer the layout copies into and typing reads: the page buffer
    // unless a caller gives its own (null gives the page buffer back). With
    // bNoItemCodes the item control byte shows nothing and '#I' and '#M'
    // count as unknown codes (the book window's text).
    void SetBuffer(BYTE* pBuffer, int nCapacity, bool bNoItemCodes);
    BYTE* GetBuffer() { return m_pBuffer ? m_pBuffer : m_byPage; }
    const BYTE* GetBuffer() const { return m_pBuffer ? m_pBuffer : m_byPage; }
    int GetBufferSize() const { return m_pBuffer ? m_nBufferSize : MESSAGE_PAGE_SIZE; }

    void SetFontSize(int nSize);
    int GetFontSize() const { return m_nFontSize; }
    int GetRowHeight(int nLine) const;
    void SetSpeakerName(const char* pszName);

    IMessageHost* m_pHost = nullptr;
    CTextLine m_TextLine;          // its text field is the typing position
    bool m_bTallLines = true;
    int m_nFontSize = 2;
    int m_nPlacement = 0;
    BYTE m_bKeepPlacement = 1;
    int m_nSaved[4] = {0, 0, 0, 0};  // x (pixels), line top, columns, line index
    short m_sLastX = 0;              // end of the last character, in surface bytes
    short m_sLastY = 0;
    WORD m_wMsgState = 0;
    DWORD m_dwPending = 0;
    DWORD m_dwTypeStart = 0;
    DWORD m_dwCharDelay = 0;
    WORD m_wTypedCount = 0;
    DWORD m_dwAutoWait = 500;
    BYTE m_byPage[MESSAGE_PAGE_SIZE];
    char m_szSpeaker[MESSAGE_NAME_SIZE];
    int m_nNameLength = 0;
    int m_nFace = -1;
    int m_nPageX = 0;
    int m_nPageY = 0;
    int m_nLayoutBytes = 0;          // bytes of the text laid out (without the zero)
    bool m_bTruncated = false;       // the text did not fit the page buffer
    // Height of each line of a page, from the layout.
    int m_nRowHeight[MESSAGE_PAGE_SIZE];

private:
    void TypeItem(WORD wItem, int& x, int y);
    // The token's width, without the codes this buffer does not know.
    int TokenWidth(const SMsgToken& t, int nSize) const;
    // Whether p lies in the buffer (typing reads up to its end).
    const BYTE* BufferEndFor(const BYTE* p) const;
    BYTE* m_pBuffer = nullptr;
    int m_nBufferSize = 0;
    bool m_bNoItemCodes = false;
    int CharTop(int nLineTop, int nLine) const;
};
