/*
 * Finds a book's text in an archive table and runs a modal loop that shows it one page at a time
 * over a picture. ReadBook drives it all: Book_LoadTextTable must succeed before GetBookText can
 * find the text, and Show must lay that text out before PrintPage can print from it. The
 * file-level table variables link the first pair, and m_pRest links the second by marking where
 * the next page begins. While the loop runs, it pumps messages, reads input and draws by itself,
 * and returns to the caller only when the book is closed.
 */
#include "menu/book_reader.h"

#include <cstring>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/work_memory.h"
#include "menu/menu_hooks.h"
#include "render/device_resources.h"
#include "render/picture_loader.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/data_table.h"
#include "ui/menu.h"
#include "ui/window_manager.h"
#include "win_base.h"

CBookWindow g_BookWindow;

namespace {

constexpr int kSoundPage = 18;
constexpr DWORD kTypingDelay = 20;
// The picture's 640 x 480 of the 1024 x 512 visual texture.
constexpr float kPictureU = 0.625f;
constexpr float kPictureV = 0.9375f;

// The loaded book table: where it starts and ends in the text-table area.
const BYTE* s_pBookTable = nullptr;
// Size and entry mean something only while s_pBookTable is set; the entry tells GetBookText whose
// table is loaded.
DWORD s_dwBookTableSize = 0;
DWORD s_dwBookEntry = 0;

}  // namespace

bool Book_LoadTextTable(DWORD dwBook)
{
    const BYTE* p = GetBookData(dwBook);
    if (!p)
        return false;
    // The book record holds the archive entry of its table at byte 4 and the text's index in that
    // table at byte 8.
    const DWORD dwEntry = ReadDword(p + 4);
    BYTE* pStart = GetTextTableFreePos();
    // The old table is forgotten before the read because the load may overwrite its bytes. A
    // failed load thus leaves no table, while an unknown book returned earlier and left the old
    // one in place.
    s_pBookTable = nullptr;
    s_dwBookTableSize = 0;
    if (!pStart || !g_pTextTable) {
        DebugPrintf("LoadTextTable ERROR [BOOK]\n");
        return false;
    }
    // Only the area's free space is written: a table that does not fit is
    // refused before it lands beyond the limit.
    BYTE* pLimit = g_pTextTable + WORK_TEXT_TABLE_LIMIT;
    BYTE* pCursor = pStart;
    // The load moves pCursor past the last byte written, so the distance from pStart is the
    // table's size.
    if (pStart < pLimit && LoadDataBZnext(&pCursor, dwEntry, pLimit)) {
        s_pBookTable = pStart;
        s_dwBookTableSize = static_cast<DWORD>(pCursor - pStart);
        s_dwBookEntry = dwEntry;
        return true;
    }
    // Tell a table too large for the room (read once more into the area's
    // reserve, which nothing else uses) from one that cannot be read.
    pCursor = pStart;
    // This second read serves only the log message: even when it succeeds, the table is not
    // adopted and the result is false.
    if (pStart < g_pTextTable + WORK_TEXT_TABLE_SIZE &&
        LoadDataBZnext(&pCursor, dwEntry, g_pTextTable + WORK_TEXT_TABLE_SIZE))
        DebugPrintf("TextTable Size over ERROR [BOOK] %xbyte\n", static_cast<unsigned>(pCursor - g_pTextTable));
    else
        DebugPrintf("LoadTextTable ERROR [BOOK]\n");
    return false;
}

const char* GetBookText(DWORD dwBook, const char** ppszEnd)
{
    const BYTE* p = GetBookData(dwBook);
    // The comparison keeps a book from being read out of another book's table; books that name the
    // same entry can share one load.
    if (!p || !s_pBookTable || s_dwBookEntry != ReadDword(p + 4))
        return nullptr;
    const STableView t{s_pBookTable, s_dwBookTableSize};
    const DWORD dwIndex = ReadWord(p + 8);
    // The table opens with 16-bit text offsets, so index 3 is read from bytes 6 and 7. An index
    // beyond the table gives null.
    if (!t.Has(2 * dwIndex, 2))
        return nullptr;
    const char* psz = t.Text(t.Word(2 * dwIndex));
    // The end handed out is that of the whole table, not of this text, and it is left untouched
    // when no text is found.
    if (psz && ppszEnd)
        *ppszEnd = reinterpret_cast<const char*>(s_pBookTable + s_dwBookTableSize);
    return psz;
}

void CBookWindow::LoadBackground()
{
    LoadVisual(BOOK_PICTURE_ENTRY);
    m_fFaceX = m_fFaceY = 0.0f;
}

const BYTE* CBookWindow::Show(float x, float y, int nColumns, int nRows, const char* pszText, DWORD dwDelay,
                              const char* pszTextEnd)
{
    std::memset(m_byBook, 0, MESSAGE_PAGE_SIZE);
    m_fFaceX = m_fFaceY = 0.0f;
    // Must come before the base Show, which lays the text out into whichever buffer is set.
    m_Text.SetBuffer(m_byBook, BOOK_BUFFER_SIZE, true);
    const BYTE* pAfter = CMessageWindow::Show(x, y, nColumns, nRows, pszText, dwDelay, pszTextEnd);
    // A window kept from an earlier book is listed and placed again.
    if (!IsWindowListed(this))
        AddWindow(this, 1, 0);
    SetPosition(x, y);
    // Show prints no page for the reader; it only puts the mark back at the start, and PrintPage
    // has to follow.
    m_pRest = m_byBook;
    return pAfter;
}

void CBookWindow::PrintPage()
{
    if (!m_pRest)
        return;
    m_wState |= WINDOW_READY;
    ClearPage();
    for (int& n : m_Text.m_nSaved)
        n = 0;
    // A finished bit left from the page before would make the test below end the book too early.
    m_Text.m_wMsgState &= static_cast<WORD>(~(MSG_WAITING | MSG_FINISHED));
    m_Text.m_TextLine.m_pText = m_pRest;
    const BYTE* p = m_Text.PrintText(0x1F0, true);
    SMsgToken t;
    // Looks at what follows the printed page without printing it. If that is the end of the text,
    // m_pRest becomes null now, so the last page does not lead on to an empty one.
    ReadMessageToken(p, m_byBook + BOOK_BUFFER_SIZE, false, &t);
    m_pRest = (m_Text.m_wMsgState & MSG_FINISHED) || t.nKind == MSGTOK_END ? nullptr : p;
    UnlockSurface();
    // ReadBook does the waiting for a key itself, so the message window must not be left in its
    // own waiting state.
    m_Text.m_wMsgState &= static_cast<WORD>(~MSG_WAITING);
    m_wState |= WINDOW_DIRTY;
}

bool CBookWindow::Create()
{
    if (!CMessageWindow::Create())
        return false;
    LoadBackground();
    // A rebuilt window starts the book over.
    m_Text.m_TextLine.m_pText = m_byBook;
    m_pRest = m_byBook;
    PrintPage();
    return true;
}

void CBookWindow::Render()
{
    if (m_wState & WINDOW_CLOSED) {
        RenderBody();  // unlists it
        return;
    }
    // Without the picture the text is still drawn.
    IDirect3DTexture8* pPicture = g_WorkTextures[WORK_TEXTURE_VISUAL];
    if (pPicture) {
        g_TextureCache.SetTexture(0, pPicture);
        CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        const float x0 = m_fX - 40.0f;
        // The colour is forced to white and only the window's alpha is kept, so the picture fades
        // with the window. A window at x = 40 puts the picture at 0 to 640.
        DrawQuad(x0, 0.0f, x0 + 640.0f, 480.0f, 0.0f, 0.0f, kPictureU, kPictureV, m_dwColor | 0x00FFFFFF, false);
    }
    // The pages are printed whole: no typing here.
    RenderBody();
}

int ReadBook(DWORD dwBook, bool bCancel, float x, float y, int nColumns, int nRows)
{
    const char* pszEnd = nullptr;
    if (!Book_LoadTextTable(dwBook))
        return 0;
    const char* pszText = GetBookText(dwBook, &pszEnd);
    if (!pszText)
        return 0;
    CBookWindow& w = g_BookWindow;
    w.LoadBackground();
    w.Show(x, y, nColumns, nRows, pszText, kTypingDelay, pszEnd);
    MenuSoundEffect(kSoundPage);
    w.PrintPage();
    for (;;) {
        Sleep(0);
        PumpMessages();
        // While the program is inactive or no frame is due, neither input nor drawing happens, but
        // messages are still pumped.
        if (!CheckAppActive() || !g_FrameTimer.StepFrame())
            continue;
        g_dwKeyHold = ReadMenuInput(&w);
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        UpdateInputLock();
        if (IsConfirmPressed(g_dwKeyTrigger)) {
            // HasMore is already false while the last page is showing, so the confirm that follows
            // closes the book.
            if (!w.HasMore())
                break;
            MenuSoundEffect(kSoundPage);
            w.PrintPage();
        } else if (bCancel && IsCancelPressed(g_dwKeyTrigger)) {
            break;
        }
        DrawMenuScreen(&w);
    }
    MenuSoundEffect(kSoundPage);
    w.Close();
    // Cleared so that the key press that closed the book is not taken again by the menu
    // underneath.
    g_dwKeyHold = g_dwKeyTrigger = 0;
    return 1;
}
