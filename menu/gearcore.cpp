// The equipment device's data as the screen reads it (the tree of a
// character within its table, quartz records, line totals) and the rows,
// keys and pointer of the slot-and-arts menu.
#include "menu/gearcore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/debug_log.h"
#include "core/input.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "ui/table_lookup.h"

// Turns raw tree and quartz records into totals for each line, and runs a menu whose rows hold the
// slots first and the arts after them. ReadGearcoreTree feeds ComputeGearcoreLines, which adds up
// the quartz set along a character's lines. In the menu the slots stay put while the arts scroll
// by m_nArtsTop, so keys, pointer and scroll bar convert between row and panel position through
// it. CArtsView presents the arts alone to the framework's scroll bar code, and Input relies on it
// for dragging and paging. SetRowCount brings cursor and scroll position back into range when the
// number of rows changes.
CGearcoreMenu g_GearcoreMenu;
CQuartzListMenu g_QuartzListMenu;
CGearcoreLineWindow g_GearcoreLineWindow;

namespace {

// Slot centres in virtual screen coordinates. SlotAtPoint tests the pointer against the same
// numbers that GetGearcoreSlotPoint hands out, so moving a slot here moves its hit area too.
constexpr int kSlotPoints[GEARCORE_SLOTS][2] = {{528, 270}, {448, 320}, {448, 224}, {528, 174},
                                                {608, 224}, {608, 320}, {528, 366}};
constexpr DWORD kDiscColors[7] = {0xffcb820c, 0xff335bcb, 0xffcb0a0a, 0xff248b0a,
                                  0xff63757e, 0xffcb7103, 0xffbfbfbf};
constexpr DWORD kLineColors[GEARCORE_LINES_MAX][2] = {
    {0xffff8800, 0xff884400}, {0xff4488ff, 0xff224488}, {0xff00aa33, 0xff004411}, {0xffff8888, 0xff882222}};
// A line's slot numbers take 8 bytes; seven are read.
constexpr DWORD kLineBytes = 8;
constexpr BYTE kLineEnd = 255;
// More rows than this in the menu: Right pages the arts panel.
constexpr int kPagingRows = 20;

// The text passes through "%s" so that a percent sign in it is not read as a format.
void Fatal(const char* pszText) { RaiseError("%s", pszText); }

}  // namespace

// ---- the device's data ----

bool ReadGearcoreTree(int nChr, SGearcoreTree* pTree)
{
    *pTree = SGearcoreTree{};
    // Checked before the lookup; a true result also tells ComputeGearcoreLines that nChr can index
    // the party's quartz.
    if (nChr < 0 || nChr >= CHR_COUNT)
        return false;
    const STableView& t = GetTextTable(T_GEC);
    const BYTE* p = GetGearcoreTreeData(GetGearcoreTreeIndex(nChr));
    DWORD dwAt = 0;
    // The offset within the table lets each line below be fetched through At, which can refuse it,
    // instead of by bare pointer arithmetic.
    if (!p || !t.OffsetOf(p, &dwAt))
        return false;
    std::copy(p, p + GEARCORE_SLOTS, pTree->byRestrict);
    const int nLines = std::min<int>(p[9], GEARCORE_LINES_MAX);
    for (int i = 0; i < nLines; ++i) {
        const BYTE* line = t.At(dwAt + 10 + kLineBytes * static_cast<DWORD>(i), GEARCORE_SLOTS);
        if (!line)
            break;
        int n = 0;
        // The end mark stops the line, while another number outside the slot range is merely
        // skipped. The stored slots therefore stay packed and can index arrays of GEARCORE_SLOTS
        // without a further check.
        for (int k = 0; k < GEARCORE_SLOTS && line[k] != kLineEnd; ++k)
            if (line[k] < GEARCORE_SLOTS)
                pTree->nSlots[i][n++] = line[k];
        pTree->nLineSlots[i] = n;
        // Raised line by line, so a refused read leaves the count at the lines already filled.
        pTree->nLines = i + 1;
    }
    return true;
}

// Slot 0, a negative slot and a slot found on no line all give 0, the same answer as a slot on the
// first line. A slot listed on several lines gets the last of them, as the search does not stop at
// a match.
int GetSlotLineNo(const SGearcoreTree& tree, int nSlot)
{
    int nLine = 0;
    if (nSlot <= 0)
        return 0;
    for (int l = 0; l < tree.nLines; ++l)
        for (int k = 0; k < tree.nLineSlots[l]; ++k)
            if (tree.nSlots[l][k] == nSlot)
                nLine = l;
    return nLine;
}

// The element is the record's first word, as the slot rules and the item
// order read it.
bool GetQuartzInfo(int nItem, SQuartzInfo* pInfo)
{
    *pInfo = SQuartzInfo{};
    // Quartz items are numbered from QUARTZ_ITEM_BASE while their records count from 0; a lower
    // item number is never looked up.
    const BYTE* q = nItem >= QUARTZ_ITEM_BASE ? GetQuartzData(nItem - QUARTZ_ITEM_BASE) : nullptr;
    if (!q)
        return false;
    pInfo->nElement = ReadWord(q);
    // Costs and values are two runs of words, at bytes 4 and 18. Element 2, for example, has its
    // cost at byte 8 and its value at byte 22.
    for (int k = 0; k < GEARCORE_ELEMENTS; ++k) {
        pInfo->nCost[k] = ReadWord(q + 4 + 2 * k);
        pInfo->nValue[k] = ReadWord(q + 18 + 2 * k);
    }
    return true;
}

int GetQuartzRowIcon(int nItem)
{
    SQuartzInfo q;
    if (!GetQuartzInfo(nItem, &q) || q.nElement < 0 || q.nElement >= GEARCORE_ELEMENTS)
        return 0;
    return GetQuartzIcon(q.nElement);
}

// The mark is byte 9 of the item's record, 0 when there is no item or no record.
int GetQuartzMark(int nItem)
{
    const BYTE* p = nItem > 0 ? FindItemData(nItem) : nullptr;
    return p ? p[9] : 0;
}

void ComputeGearcoreLines(int nChr, int nCursorSlot, SGearcoreLines* pLines)
{
    *pLines = SGearcoreLines{};
    SGearcoreTree tree;
    if (!ReadGearcoreTree(nChr, &tree))
        return;
    pLines->nLines = tree.nLines;
    for (int l = 0; l < tree.nLines; ++l) {
        int* totals = pLines->nTotals[l];
        for (int k = 0; k < tree.nLineSlots[l]; ++k) {
            const SQuartzSlot& q = g_GameState.m_Quartz[nChr][tree.nSlots[l][k]];
            // A slot at level 0 ends the line's sum: quartz further along is not counted. An open
            // slot without quartz adds nothing but lets the sum go on.
            if (q.m_wLevel == 0)
                break;
            SQuartzInfo info;
            if (q.m_wQuartz != 0 && GetQuartzInfo(q.m_wQuartz, &info))
                for (int e = 0; e < GEARCORE_ELEMENTS; ++e)
                    totals[e] += info.nValue[e];
        }
        char* psz = pLines->szText[l];
        const size_t nSize = sizeof(pLines->szText[l]);
        size_t n = 0;
        // snprintf returns the length it wanted, so n can pass nSize when the text is cut. The
        // loop test then stops before nSize - n would wrap round to a huge size.
        for (int e = 0; e < GEARCORE_ELEMENTS && n < nSize; ++e) {
            const int w = std::snprintf(psz + n, nSize - n, " %2d", totals[e]);
            n += w > 0 ? static_cast<size_t>(w) : 0;
        }
        // Separate from the sum above, so a slot beyond a closed one still highlights its line.
        // Slot 0 sets no highlight, and on a shared slot the last line wins, as in GetSlotLineNo.
        if (nCursorSlot > 0 && nCursorSlot < GEARCORE_SLOTS)
            for (int k = 0; k < tree.nLineSlots[l]; ++k)
                if (tree.nSlots[l][k] == nCursorSlot)
                    pLines->nHighlight = l;
    }
}

DWORD GetGearcoreLineColor(int nLine, bool bBright)
{
    return kLineColors[std::clamp(nLine, 0, GEARCORE_LINES_MAX - 1)][bBright ? 0 : 1];
}

DWORD GetGearcoreDiscColor(int nElement)
{
    // Elements count from 1 here and the table from 0; a number outside 1 to 7 gives dark grey.
    return nElement >= 1 && nElement <= 7 ? kDiscColors[nElement - 1] : 0xff404040;
}

int GetKindElementIcon(int nKind)
{
    // Kinds 0 to 3 map to the next number up, but kind 4 maps to 7, while 5 and 6 keep their own
    // numbers.
    constexpr int kElements[GEARCORE_ELEMENTS] = {1, 2, 3, 4, 7, 5, 6};
    return GetElementIcon(kElements[std::clamp(nKind, 0, GEARCORE_ELEMENTS - 1)]);
}

POINT GetGearcoreSlotPoint(int nSlot)
{
    const int s = std::clamp(nSlot, 0, GEARCORE_SLOTS - 1);
    return POINT{kSlotPoints[s][0], kSlotPoints[s][1]};
}

// ---- the menu's rows ----

CGearcoreMenu::CGearcoreMenu()
{
    // The base menu reads its rows through these pointers, which lead into this object's own
    // arrays.
    m_ppItems = m_pszRows;
    m_pdwEnables = m_dwEnables;
    m_pnItemData = m_nValues;
    // Rows start as empty strings, so a row not yet filled is no null pointer.
    for (const char*& p : m_pszRows)
        p = "";
}

void CGearcoreMenu::SetRowCount(int nRows)
{
    m_nItemCount = std::clamp(nRows, 0, GEARCORE_ROWS);
    m_ppItems = m_pszRows;
    m_pdwEnables = m_dwEnables;
    m_pnItemData = m_nValues;
    m_nTop = 0;
    // With no rows the cursor becomes -1, which the key handlers and GetCursorPoint allow for.
    m_nCursor = std::min(m_nCursor, m_nItemCount - 1);
    // Scrolls to the present position merely to clamp it, since a shorter list may no longer reach
    // that far. It needs the new row count, so it comes after it.
    ScrollArtsTo(m_nArtsTop);
    m_wState |= WINDOW_DIRTY;
}

int CGearcoreMenu::GetLineNo(int nSlot) const
{
    if (nSlot < 0 || nSlot >= GEARCORE_SLOTS)
        Fatal("CGearcoreMenu: GetLineNo() is Failed.\n");
    return m_byLines[nSlot];
}

void CGearcoreMenu::SetLineNo(int nSlot, int nLine)
{
    if (nSlot < 0 || nSlot >= GEARCORE_SLOTS)
        Fatal("CGearcoreMenu: GetLineNo() is Failed.\n");
    // One byte is kept, so a number above 255 would lose its high bits.
    m_byLines[nSlot] = static_cast<BYTE>(nLine);
}

int CGearcoreMenu::GetSltIcon(int nRow) const
{
    if (nRow < 0 || nRow >= GEARCORE_ROWS)
        Fatal("CGearcoreMenu: GetSltIcon() is Failed.\n");
    return m_byIcons[nRow];
}

void CGearcoreMenu::SetSltIcon(int nRow, int nIcon)
{
    if (nRow < 0 || nRow >= GEARCORE_ROWS)
        Fatal("CGearcoreMenu: GetSltIcon() is Failed.\n");
    m_byIcons[nRow] = static_cast<BYTE>(nIcon);
}

int CGearcoreMenu::GetStlLv(int nRow) const
{
    if (nRow < 0 || nRow >= GEARCORE_ROWS)
        Fatal("CGearcoreMenu: GetStlLv() is Failed.\n");
    return m_byMarks[nRow];
}

void CGearcoreMenu::SetStlLv(int nRow, int nMark)
{
    if (nRow < 0 || nRow >= GEARCORE_ROWS)
        Fatal("CGearcoreMenu: GetStlLv() is Failed.\n");
    m_byMarks[nRow] = static_cast<BYTE>(nMark);
}

int CGearcoreMenu::GetMP(int nRow) const
{
    if (nRow < 0 || nRow >= GEARCORE_ROWS)
        Fatal("CGearcoreMenu: SetMP() is Failed.\n");
    return m_wCosts[nRow];
}

void CGearcoreMenu::SetMP(int nRow, int nCost)
{
    if (nRow < 0 || nRow >= GEARCORE_ROWS)
        Fatal("CGearcoreMenu: SetMP() is Failed.\n");
    // Clamped rather than cut to a word: 70000 is kept as 65535 and a negative cost as 0.
    m_wCosts[nRow] = static_cast<WORD>(std::clamp(nCost, 0, 0xFFFF));
}

int CGearcoreMenu::GetCursorSlot() const { return m_nCursor >= 0 && m_nCursor < GEARCORE_SLOTS ? m_nCursor : -1; }

// What is left of the window's rows below the start of the arts, at least 1 so that paging still
// moves. It works from m_nRows, so it must not be called while a CArtsView has that swapped.
int CGearcoreMenu::VisibleArts() const { return std::max(1, m_nRows - GEARCORE_PANEL_ARTS_ROW); }

void CGearcoreMenu::ScrollArtsTo(int nTop)
{
    // The last page stays full: with 15 arts and 6 visible the top stops at 9, so a request for 12
    // gives 9. When the arts all fit, the top is 0.
    const int nTopMax = std::max(0, ArtsCount() - VisibleArts());
    const int n = std::clamp(nTop, 0, nTopMax);
    if (n != m_nArtsTop)
        m_wState |= WINDOW_DIRTY;
    m_nArtsTop = n;
}

int CGearcoreMenu::SlotAtPoint(int vx, int vy)
{
    // The reach is a square around the centre, edges included; where two squares overlap, the
    // lower slot number wins.
    for (int s = 0; s < GEARCORE_SLOTS; ++s)
        if (std::abs(vx - kSlotPoints[s][0]) <= GEARCORE_SLOT_REACH &&
            std::abs(vy - kSlotPoints[s][1]) <= GEARCORE_SLOT_REACH)
            return s;
    return -1;
}

DWORD CGearcoreMenu::PictureEntry(int nChr)
{
    // The entries are not continuous: 12 ends at 0x240018 and 13 begins at 0x24001A. Other
    // characters get 0.
    if (nChr >= 0 && nChr <= 12)
        return 0x24000C + static_cast<DWORD>(nChr);
    if (nChr >= 13 && nChr <= 15)
        return 0x24001A + static_cast<DWORD>(nChr - 13);
    return 0;
}

// ---- keys ----

void CGearcoreMenu::CursorUp()
{
    if (m_nItemCount <= 0)
        return;
    const int n = m_nCursor;
    if (m_nMode == GEARCORE_MODE_SLOTS) {
        // A cursor left on an art row is first brought back to GEARCORE_SLOTS, so Up lands on the
        // last slot.
        m_nCursor = n <= 0 ? GEARCORE_SLOTS - 1 : std::min(n, GEARCORE_SLOTS) - 1;
        return;
    }
    if (n < 0) {
        m_nCursor = 0;
    } else if (n == 0) {
        // Round to the last art, the panel scrolled to show it.
        m_nCursor = m_nItemCount - 1;
        ScrollArtsTo(ArtsCount() - VisibleArts());
    } else if (n >= GEARCORE_ARTS_FIRST && n - GEARCORE_ARTS_FIRST <= m_nArtsTop) {
        if (m_nArtsTop > 0) {
            ScrollArtsTo(m_nArtsTop - 1);
            m_nCursor = GEARCORE_ARTS_FIRST + m_nArtsTop;
        } else {
            m_nCursor = GEARCORE_SLOTS - 1;
        }
    } else {
        m_nCursor = n - 1;
    }
}

void CGearcoreMenu::CursorDown()
{
    if (m_nItemCount <= 0)
        return;
    const int n = m_nCursor;
    if (m_nMode == GEARCORE_MODE_SLOTS) {
        m_nCursor = n < 0 || n >= GEARCORE_SLOTS - 1 ? 0 : n + 1;
        return;
    }
    const int nArts = ArtsCount();
    // Row of the lowest art on the panel. With 6 visible, 15 arts and the top at 2, that is art 7
    // counted from 0.
    const int nLastShown = GEARCORE_ARTS_FIRST + std::min(m_nArtsTop + VisibleArts(), nArts) - 1;
    if (n < 0) {
        m_nCursor = 0;
    } else if (n >= GEARCORE_ARTS_FIRST && n >= nLastShown) {
        if (m_nArtsTop + VisibleArts() < nArts) {
            ScrollArtsTo(m_nArtsTop + 1);
            m_nCursor = n + 1;
        } else {
            // Past the last art the cursor goes round to slot 0 and the panel returns to its
            // start.
            m_nCursor = 0;
            ScrollArtsTo(0);
        }
    } else if (n == GEARCORE_SLOTS - 1) {
        // Enters at the first art shown, not the first of the list, so the panel does not jump.
        m_nCursor = nArts > 0 ? GEARCORE_ARTS_FIRST + m_nArtsTop : 0;
    } else {
        m_nCursor = n + 1;
    }
}

void CGearcoreMenu::CursorLeft()
{
    if (m_nItemCount <= 0)
        return;
    const int n = m_nCursor;
    // Left retreats in stages. With the top at 4 and the cursor on art 7, repeated presses reach
    // art 4, art 0, the last slot and then slot 0.
    if (m_nMode == GEARCORE_MODE_SLOTS || n < GEARCORE_ARTS_FIRST) {
        m_nCursor = 0;
        ScrollArtsTo(0);
    } else if (n - GEARCORE_ARTS_FIRST > m_nArtsTop) {
        m_nCursor = GEARCORE_ARTS_FIRST + m_nArtsTop;
    } else if (m_nArtsTop > 0) {
        ScrollArtsTo(0);
        m_nCursor = GEARCORE_ARTS_FIRST;
    } else {
        m_nCursor = GEARCORE_SLOTS - 1;
    }
}

void CGearcoreMenu::CursorRight()
{
    if (m_nItemCount <= 0)
        return;
    const int n = m_nCursor;
    if (m_nMode == GEARCORE_MODE_SLOTS || n < GEARCORE_SLOTS - 1) {
        m_nCursor = GEARCORE_SLOTS - 1;
        return;
    }
    const int nArts = ArtsCount();
    if (n == GEARCORE_SLOTS - 1) {
        if (nArts > 0)
            m_nCursor = GEARCORE_ARTS_FIRST + m_nArtsTop;
        return;
    }
    if (m_nItemCount <= kPagingRows) {
        m_nCursor = m_nItemCount - 1;
        return;
    }
    // Longer lists go by pages. Once the last page is up, Right goes to its bottom art.
    const int nTopMax = std::max(0, nArts - VisibleArts());
    if (m_nArtsTop >= nTopMax) {
        m_nCursor = GEARCORE_ARTS_FIRST + std::min(m_nArtsTop + VisibleArts(), nArts) - 1;
        return;
    }
    const int nBefore = m_nArtsTop;
    ScrollArtsTo(m_nArtsTop + VisibleArts());
    // Moves by what the panel really scrolled, not by a whole page. With 15 arts, 6 visible and
    // the top at 6, the top stops at 9 and the cursor advances 3, keeping its panel row.
    m_nCursor = std::min(n + (m_nArtsTop - nBefore), m_nItemCount - 1);
}

// Pages of the arts panel; the cursor keeps its place on the panel.
void CGearcoreMenu::PageUp()
{
    if (m_nMode != GEARCORE_MODE_ARTS || ArtsCount() == 0)
        return;
    const int nBefore = m_nArtsTop;
    ScrollArtsTo(m_nArtsTop - VisibleArts());
    // A cursor on a slot stays there while the arts page beneath it.
    if (m_nCursor >= GEARCORE_ARTS_FIRST)
        m_nCursor = std::max(GEARCORE_ARTS_FIRST, m_nCursor - (nBefore - m_nArtsTop));
}

void CGearcoreMenu::PageDown()
{
    if (m_nMode != GEARCORE_MODE_ARTS || ArtsCount() == 0)
        return;
    const int nBefore = m_nArtsTop;
    ScrollArtsTo(m_nArtsTop + VisibleArts());
    if (m_nCursor >= GEARCORE_ARTS_FIRST)
        m_nCursor = std::min(m_nItemCount - 1, m_nCursor + (m_nArtsTop - nBefore));
}

// ---- the pointer ----

int CGearcoreMenu::GetRowAtPoint()
{
    int vx, vy;
    BackBufferToVirtual(m_nPointerX, m_nPointerY, &vx, &vy);
    // The slot pictures are tried first, so they win over a panel row under the same point.
    const int nSlot = SlotAtPoint(vx, vy);
    if (nSlot >= 0)
        return nSlot;
    const int dx = vx - static_cast<int>(m_fX) - 16;
    const int dy = vy - static_cast<int>(m_fY) - 16 - m_nHeader;
    // A negative dy must be refused before the division, which rounds toward zero and would turn a
    // point just above the rows into row 0.
    if (dx < 0 || dx >= m_nWidth || dy < 0 || m_nRowHeight <= 0)
        return -1;
    const int nPanelRow = dy / m_nRowHeight;
    if (nPanelRow >= GEARCORE_PANEL_SLOT_ROW && nPanelRow < GEARCORE_PANEL_SLOT_ROW + GEARCORE_SLOTS)
        return nPanelRow - GEARCORE_PANEL_SLOT_ROW;
    if (m_nMode != GEARCORE_MODE_ARTS || nPanelRow < GEARCORE_PANEL_ARTS_ROW ||
        nPanelRow >= GEARCORE_PANEL_ARTS_ROW + VisibleArts())
        return -1;
    const int nRow = GEARCORE_ARTS_FIRST + m_nArtsTop + nPanelRow - GEARCORE_PANEL_ARTS_ROW;
    // The panel can have blank rows below the last art; these give -1.
    return nRow < m_nItemCount ? nRow : -1;
}

// Widens the window's hit area by the slot pictures, which count only while the window is open.
bool CGearcoreMenu::HitTest(POINT pt)
{
    if (CWindow::HitTest(pt))
        return true;
    if (!(m_wState & WINDOW_OPEN))
        return false;
    int vx, vy;
    BackBufferToVirtual(pt.x, pt.y, &vx, &vy);
    return SlotAtPoint(vx, vy) >= 0;
}

void CGearcoreMenu::GetCursorPoint(POINT* pPoint)
{
    const int n = std::max(0, m_nCursor);
    // Slots sit one panel row below their number. Arts sit two below and move with the scroll: art
    // row 12 with the top at 3 is on panel row 11. A cursor of -1 is placed as slot 0.
    const int nPanelRow = n < GEARCORE_ARTS_FIRST ? n + 1 : n - m_nArtsTop + 2;
    pPoint->x = static_cast<LONG>(m_fX) + 6 * m_nColumns + 4;
    pPoint->y = static_cast<LONG>(m_fY) + 16 + m_nRowHeight * nPanelRow + m_nRowHeight / 2;
}

namespace {

// The menu seen as the arts panel alone, for the scroll bar that the
// framework draws and measures: rows, count, top and header swapped in
// for the lifetime of the view.
class CArtsView {
public:
    // The initialiser list saves the old values before the body overwrites them. VisibleArts reads
    // m_nRows, so it is called once, before the swap.
    explicit CArtsView(CGearcoreMenu* p)
        : m_p(p), m_nRows(p->m_nRows), m_nCount(p->m_nItemCount), m_nTop(p->m_nTop), m_nHeader(p->m_nHeader)
    {
        p->m_nRows = p->VisibleArts();
        p->m_nItemCount = p->ArtsCount();
        p->m_nTop = p->m_nArtsTop;
        p->m_nHeader = m_nHeader + GEARCORE_PANEL_ARTS_ROW * p->m_nRowHeight;
    }
    ~CArtsView()
    {
        m_p->m_nRows = m_nRows;
        m_p->m_nItemCount = m_nCount;
        m_p->m_nTop = m_nTop;
        m_p->m_nHeader = m_nHeader;
    }
    // Not copyable, as a copy's destructor would put the menu's values back a second time, perhaps
    // too early.
    CArtsView(const CArtsView&) = delete;
    CArtsView& operator=(const CArtsView&) = delete;

private:
    CGearcoreMenu* m_p;
    int m_nRows, m_nCount, m_nTop, m_nHeader;
};

}  // namespace

void CGearcoreMenu::DrawScrollBar()
{
    if (m_nMode != GEARCORE_MODE_ARTS)
        return;
    CArtsView view(this);
    CMenu::DrawScrollBar();
}

int CGearcoreMenu::HitTestScroll(POINT pt)
{
    if (m_nMode == GEARCORE_MODE_ARTS) {
        CArtsView view(this);
        // Without a drag, arts that all fit have no scroll zone. A running drag is tested
        // regardless.
        if (m_bDragging || m_nItemCount > m_nRows) {
            const int nZone = CMenu::HitTestScroll(pt);
            if (nZone == MENU_ZONE_SCROLL)
                return nZone;
        }
    }
    // The view has ended by here, so this test sees the whole menu again. A slot picture outside
    // the client area still counts as text.
    if (IsPointInClient(pt))
        return MENU_ZONE_TEXT;
    int vx, vy;
    BackBufferToVirtual(pt.x, pt.y, &vx, &vy);
    return SlotAtPoint(vx, vy) >= 0 ? MENU_ZONE_TEXT : MENU_ZONE_OUTSIDE;
}

int CGearcoreMenu::Input(DWORD dwTrigger, int nPointerX, int nPointerY)
{
    if (!TakeInput(nPointerX, nPointerY))
        return MENU_NONE;
    // A drag comes before every key, so cancel and confirm are not looked at until the button is
    // let go.
    if (m_bDragging) {
        // The thumb follows the pointer: the top in proportion.
        CArtsView view(this);
        const int F = ScrollTrackLength() - ScrollThumbLength();
        if (F > 0 && m_nItemCount > m_nRows) {
            int vx, vy, sx, sy;
            BackBufferToVirtual(nPointerX, nPointerY, &vx, &vy);
            BackBufferToVirtual(m_nDragStartX, m_nDragStartY, &sx, &sy);
            // Measured from where the grab began, so rounding does not add up from frame to frame.
            // With 9 arts hidden and 90 units of free track, a pull of 30 gives 30 * 9 / 90 = 3
            // rows. F above 0 guards the division.
            m_nTop = std::clamp(m_nDragStartTop + (vy - sy) * (m_nItemCount - m_nRows) / F, 0,
                                m_nItemCount - m_nRows);
        }
        const int nTop = m_nTop;
        // Tested after the new top is worked out, so the frame of the release still applies its
        // position.
        if (!(g_dwKeyHold & MENU_HELD_DRAG))
            m_bDragging = 0;
        // Kept in m_nArtsTop because the view's destructor puts the old m_nTop back on return.
        m_nArtsTop = nTop;
        m_wState |= WINDOW_DIRTY;
        return MENU_NONE;
    }
    if (IsCancelPressed(dwTrigger)) {
        ResetEffect();
        return MENU_CANCEL;
    }
    const POINT pt = {nPointerX, nPointerY};
    if (m_nMode == GEARCORE_MODE_ARTS && (dwTrigger & MENU_CLICK) && HitTestScroll(pt) == MENU_ZONE_SCROLL) {
        // A click on the thumb grabs it; above or below it pages.
        int nTop = m_nArtsTop, nPage = 0;
        {
            CArtsView view(this);
            int vx, vy;
            BackBufferToVirtual(nPointerX, nPointerY, &vx, &vy);
            const float fStart = m_fY + static_cast<float>(m_nHeader + ScrollThumbOffset()) - 0.5f;
            const float fEnd = fStart + static_cast<float>(ScrollThumbLength()) + 32.0f;
            const float fAt = static_cast<float>(vy);
            if (fAt >= fStart && fAt < fEnd) {
                m_bDragging = 1;
                m_nDragStartX = nPointerX;
                m_nDragStartY = nPointerY;
                // Inside the view m_nTop is the arts' top, the same scale the drag computes in.
                m_nDragStartTop = m_nTop;
                return MENU_NONE;
            }
            nPage = fAt < fStart ? -m_nRows : m_nRows;
            nTop = m_nTop + nPage;
        }
        const int nBefore = m_nArtsTop;
        // Must wait until the view's block has closed: ScrollArtsTo uses VisibleArts, which would
        // otherwise subtract the slot rows from an already reduced m_nRows.
        ScrollArtsTo(nTop);
        if (m_nCursor >= GEARCORE_ARTS_FIRST)
            m_nCursor = std::clamp(m_nCursor + m_nArtsTop - nBefore, GEARCORE_ARTS_FIRST, m_nItemCount - 1);
        return MENU_TAB;
    }
    if (!IsConfirmPressed(dwTrigger))
        return Navigate(dwTrigger);
    if (m_nCursor < 0 || m_nCursor >= m_nItemCount) {
        m_nDecided = -1;
        return MENU_NONE;
    }
    // A disabled row is remembered as decided too; only the return value and the effect tell the
    // two cases apart.
    m_nDecided = m_nCursor;
    const int nResult = m_dwEnables[m_nCursor] == 0 ? MENU_DISABLED : m_nCursor;
    StartEffect(nResult == MENU_DISABLED ? MENU_EFFECT_DISABLED : MENU_EFFECT_DECIDED);
    return nResult;
}

// ---- the quartz list ----

int CQuartzListMenu::QuartzAt(int nRow) const
{
    // Row 0 holds no quartz and gives 0, as does a row past the list or past the room in m_nIds.
    return nRow > 0 && nRow < m_nItemCount && nRow < WINDOW_MAX_ITEMS ? m_nIds[nRow] : 0;
}
