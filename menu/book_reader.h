// Books: an item's text shown page by page in a message window over a
// full-screen book picture. The book's text table is loaded behind the
// data tables and stays there until the next book is read.
#pragma once

#include "ui/message_window.h"

constexpr int BOOK_BUFFER_SIZE = 0x8000;
constexpr DWORD BOOK_PICTURE_ENTRY = 0x240004;

class CBookWindow : public CMessageWindow {
public:
    void Render() override;
    bool Create() override;

    void LoadBackground();
    // The next page at once; nothing when the book is finished.
    void PrintPage();
    // The message window's show, laying the text out into the book buffer.
    const BYTE* Show(float x, float y, int nColumns, int nRows, const char* pszText, DWORD dwDelay,
                     const char* pszTextEnd);
    bool HasMore() const { return m_pRest != nullptr; }

    // The rest of the text; null once the book is finished.
    const BYTE* m_pRest = nullptr;
    BYTE m_byBook[BOOK_BUFFER_SIZE] = {};
    float m_fFaceX = 0.0f;
    float m_fFaceY = 0.0f;
};

extern CBookWindow g_BookWindow;

// Loads the book's text table at the free end of the text-table area;
// false (with its log line) when the book, its table or the room is missing.
bool Book_LoadTextTable(DWORD dwBook);
// The book's text in its loaded table; null when it is not there.
const char* GetBookText(DWORD dwBook, const char** ppszEnd);
// Shows the book until its last page is confirmed (or cancel, when
// allowed); 0 when the book or its text cannot be found, else 1.
int ReadBook(DWORD dwBook, bool bCancel, float x, float y, int nColumns, int nRows);
