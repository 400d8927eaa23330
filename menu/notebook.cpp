/*
 * Runs the notebook screen: tabs of entries, two text pages and a background, all driven by
 * g_Schedule. Schedule_Open builds the tabs from the quest flags and enters Schedule_Main, whose
 * loop reads input, changes tab or row and starts the page-turn animation until cancelled. A tab
 * change goes through ShowTab, which refills the list and restores the remembered row; a row
 * change rewrites just the pages. Page text goes straight into the window images when the
 * selection changes, so PlacePages must create and clear them first. The sheet texture lives from
 * Schedule_Show to Schedule_Hide.
 */
#include "menu/notebook.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "battle_script/screen_util.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "render/texture_cache.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "ui/window_manager.h"
#include "win_base.h"

SScheduleState g_Schedule;
CScheduleList g_ScheduleList;
CSchedulePage g_ScheduleLeft;
CSchedulePage g_ScheduleRight;
CScheduleBack g_ScheduleBack;

namespace {

// In a quest record's first word this ends the list; the same number in a memo record (below)
// marks one memo as absent.
constexpr WORD kQuestEnd = 999;
constexpr WORD kMemoAbsent = 999;
// The first two tabs show numbered memos; the later ones each show the quests of one kind.
constexpr int kFixedTabs = 2;
// Turning pages are hinged at this x. Their free edge travels to 608 - 478 = 130, or to 56 for a
// wide one.
constexpr float kHingeX = 608.0f;
constexpr float kSwing = 478.0f;
constexpr float kWideSwing = 552.0f;
constexpr DWORD kTurnStagger = 30;
constexpr BYTE kNoPicture = 255;

// Owned here between Schedule_Show and Schedule_Hide; the draws that use it are skipped while it
// is null.
IDirect3DTexture8* s_pSheet = nullptr;

// Entry 0 backs the quest pages, 1 to 15 the rows of the first tab and 16 to 27 those of the
// second.
constexpr DWORD kBackEntries[28] = {
    0x24003C, 0x24003D, 0x24004B, 0x24004C, 0x24004D, 0x24004E, 0x24004F, 0x240050, 0x240051, 0x240052,
    0x240053, 0x240056, 0x240058, 0x240059, 0x24005A, 0x2400CC, 0x240041, 0x240042, 0x240043, 0x240044,
    0x240045, 0x24005B, 0x240046, 0x240047, 0x240048, 0x240049, 0x24004A, 0x24005C,
};
// The tab icons' 28 x 28 cells on the sheet, by tab value.
constexpr int kTabIcon[SCHEDULE_TAB_MAX][2] = {
    {224, 192}, {224, 224}, {0, 192}, {32, 192}, {64, 192}, {96, 192}, {128, 192},
    {0, 224},   {32, 224},  {64, 224}, {96, 224}, {0, 160},  {32, 160}, {64, 160},
};

SQuestState* QuestState(int nQuest)
{
    return nQuest >= 0 && nQuest < QUEST_RECORD_COUNT ? &g_GameState.m_Quest[nQuest] : nullptr;
}

// A number out of range has no flags, so it reads as unlisted and without progress.
WORD QuestFlags(int nQuest)
{
    const SQuestState* q = QuestState(nQuest);
    return q ? q->m_wFlags : 0;
}

bool IsEpisode(const BYTE* p) { return p && p[QUEST_KIND] >= QUEST_EPISODE_KIND; }

// Takes a tab's position, which works because values 0 and 1 sort to the front.
bool IsFixedTab(int nTab) { return nTab < kFixedTabs; }

// The first bytes of a label, never half a two-byte character.
void CutLabel(const char* psz, char (&out)[SCHEDULE_LABEL_BYTES + 1])
{
    int n = 0;
    const BYTE* p = reinterpret_cast<const BYTE*>(psz ? psz : "");
    while (p[n]) {
        // A lead byte right before the terminator counts as one byte, so the loop cannot step over
        // the end of the string.
        const int len = IsSjisLeadByte(p[n]) && p[n + 1] ? 2 : 1;
        // With one byte of room left, a two-byte character is dropped whole.
        if (n + len > SCHEDULE_LABEL_BYTES)
            break;
        n += len;
    }
    std::memcpy(out, p, static_cast<size_t>(n));
    out[n] = 0;
}

DWORD& LastTab() { return reinterpret_cast<DWORD&>(g_GameState.m_nNotebookValue[0]); }

}  // namespace

// ---- tabs, entries, marks and texts ----

void Schedule_BuildTabs()
{
    SScheduleState& s = g_Schedule;
    s.nTabs[0] = 0;
    s.nTabs[1] = 1;
    s.nTabCount = kFixedTabs;
    s.nListedCount = 0;
    for (int i = 1; i <= SCHEDULE_QUEST_MAX && i < QUEST_RECORD_COUNT; ++i) {
        const BYTE* p = GetQuestData(i);
        if (!p || ReadWord(p) == kQuestEnd)
            break;
        if (!(QuestFlags(i) & QUEST_LISTED_MASK))
            continue;
        s.nListed[s.nListedCount++] = i;
        const int nKind = p[QUEST_KIND];
        // A kind gets one tab however many quests share it. Once the tabs are full further kinds
        // get none, though their quests stay in nListed.
        if (std::find(s.nTabs, s.nTabs + s.nTabCount, nKind) == s.nTabs + s.nTabCount && s.nTabCount < SCHEDULE_TAB_MAX)
            s.nTabs[s.nTabCount++] = nKind;
    }
    // Quests of kinds 5, 3 and 5 give the tabs 0, 1, 3, 5.
    std::sort(s.nTabs, s.nTabs + s.nTabCount);
}

void Schedule_FillEntries(int nTab)
{
    SScheduleState& s = g_Schedule;
    s.nEntryCount = 0;
    if (nTab < 0 || nTab >= s.nTabCount)
        return;
    if (IsFixedTab(nTab)) {
        // Memos 0 to 14 belong to the first tab and 15 to 26 to the second, the same 15 and 12
        // rows the background table has.
        const int nFirst = nTab == 0 ? 0 : 15, nCount = nTab == 0 ? 15 : 12;
        for (int i = 0; i < nCount; ++i) {
            s.nEntries[i] = nFirst + i;
            CutLabel(GetMemoText(nFirst + i), s.szLabels[i]);
        }
        s.nEntryCount = nCount;
    } else {
        const int nKind = s.nTabs[nTab];
        int n = 0;
        int found[SCHEDULE_QUEST_MAX];
        // A kind without a cell in kTabIcon leaves the tab empty.
        for (int i = 0; i < s.nListedCount && nKind < SCHEDULE_TAB_MAX; ++i) {
            const BYTE* p = GetQuestData(s.nListed[i]);
            if (p && p[QUEST_KIND] == nKind)
                found[n++] = s.nListed[i];
        }
        // Stable, so quests with equal sort bytes keep the order of nListed. The records were
        // checked for null when they were collected.
        std::stable_sort(found, found + n,
                         [](int a, int b) { return GetQuestData(a)[QUEST_SORT] < GetQuestData(b)[QUEST_SORT]; });
        // Cut after sorting, so what does not fit is the end of the sorted order.
        n = std::min(n, SCHEDULE_ENTRY_MAX);
        for (int i = 0; i < n; ++i) {
            s.nEntries[i] = found[i];
            CutLabel(GetQuestName(found[i]), s.szLabels[i]);
        }
        s.nEntryCount = n;
    }
    for (int i = 0; i < s.nEntryCount; ++i)
        s.pszLabels[i] = s.szLabels[i];
}

int Schedule_RememberedRow(int nTab)
{
    if (nTab < 0 || nTab >= SCHEDULE_REMEMBERED_TABS)
        return 0;
    const int r = g_GameState.m_byNotebook[nTab];
    // Checked against the entries now loaded, so Schedule_FillEntries must run first. A remembered
    // row 7 on a tab of 5 entries gives 0.
    return r < SCHEDULE_ENTRY_MAX && r < g_Schedule.nEntryCount ? r : 0;
}

int GetScheduleMark(int nQuest)
{
    const WORD f = QuestFlags(nQuest);
    if (f & QUEST_FINISHED)
        return SCHEDULE_MARK_FINISHED;
    // Being under way earns an episode its mark; other quests need QUEST_REPORTED.
    const WORD wUnderWay = IsEpisode(GetQuestData(nQuest)) ? (QUEST_REPORTED | QUEST_UNDER_WAY) : QUEST_REPORTED;
    return (f & wUnderWay) ? SCHEDULE_MARK_UNDER_WAY : SCHEDULE_MARK_NONE;
}

const char* GetScheduleStatusText(int nQuest)
{
    // Several flags may be set at once, so the furthest state is tested first.
    const WORD f = QuestFlags(nQuest);
    if (!IsEpisode(GetQuestData(nQuest))) {
        if (f & QUEST_FINISHED)
            return "調査済み";
        return (f & QUEST_UNDER_WAY) ? "調査中" : "--------";
    }
    if (f & QUEST_FINISHED)
        return "達成済み";
    if (f & (QUEST_REPORTED | QUEST_UNDER_WAY))
        return "閲覧済み";
    return (f & QUEST_KNOWN) ? "未閲覧  " : "--------";
}

const char* FormatScheduleReward(int nQuest, char (&sz)[64])
{
    const BYTE* p = GetQuestData(nQuest);
    const SQuestState* q = QuestState(nQuest);
    const WORD wReward = p ? ReadWord(p + QUEST_REWARD) : 0;
    // The leading blanks push the amount to the right, because Schedule_DrawPage prints the label
    // and this text at the same position.
    if (q && (q->m_wFlags & QUEST_REPORTED) && wReward != 0) {
        // 0xFFFF stands for 100000, which a WORD cannot hold, and ignores the counter. Otherwise a
        // reward of 500 with a counter of 20 shows 520.
        const int n = wReward == 0xFFFF ? 100000 : wReward + q->m_sCounterB;
        std::snprintf(sz, sizeof(sz), "　　　　　   %d", n);
    } else {
        std::snprintf(sz, sizeof(sz), "　　　　　　 --------");
    }
    return sz;
}

void Schedule_StartTurns(int nCount, bool bBack, bool bWideEveryOther, DWORD dwNow)
{
    SScheduleState& s = g_Schedule;
    for (int i = 0; i < nCount; ++i) {
        const int k = s.nNextTurn;
        // The slots form a ring: when they are all in use, a new turn replaces an older one.
        s.nNextTurn = (s.nNextTurn + 1) % SCHEDULE_TURN_SLOTS;
        // Successive turns follow 30 ms apart, each a little jittered.
        DWORD dw = dwNow + RandomBelow(20) - 20 - kTurnStagger * static_cast<DWORD>(i);
        // Later turns are dated further back, so they are further along when drawn: jitter aside,
        // turn 2 starts 60 ms before turn 0. A start of 0 means a free slot, so a time that lands
        // on 0 becomes 1.
        s.dwTurnStart[k] = dw ? dw : 1;
        s.bTurnBack[k] = bBack;
        s.bTurnWide[k] = bWideEveryOther && (i % 2) == 1;
    }
}

int Schedule_UpdateTurns(DWORD dwNow)
{
    SScheduleState& s = g_Schedule;
    int n = 0;
    for (int k = 0; k < SCHEDULE_TURN_SLOTS; ++k) {
        if (s.dwTurnStart[k] == 0)
            continue;
        // The signed difference stays right when the millisecond clock wraps, and a start slightly
        // ahead of now counts as still running.
        if (static_cast<int>(dwNow - s.dwTurnStart[k]) >= static_cast<int>(SCHEDULE_TURN_MS))
            s.dwTurnStart[k] = 0;
        else
            ++n;
    }
    return n;
}

DWORD GetScheduleBackEntry(int n) { return n >= 0 && n < 28 ? kBackEntries[n] : 0; }

// ---- windows ----

void CScheduleList::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const SScheduleState& s = g_Schedule;
    const bool bFixed = IsFixedTab(s.nTab);
    for (int i = 0; i < s.nEntryCount; ++i) {
        const int y = i * m_nRowHeight;
        // The selected memo has its own colour, which is why a row change must mark the list
        // dirty.
        const int nColor = bFixed ? (i == s.nRow ? 10 : 11) : 5;
        PutText(18, y, s.szLabels[i], nColor, 0);
    }
}

void CScheduleList::DrawCursor()
{
    const SScheduleState& s = g_Schedule;
    if (!s_pSheet || m_nCursor < 0)
        return;
    BindTexture0(s_pSheet);
    const DWORD a = static_cast<DWORD>(m_fFadeLevel) << 24;
    const bool bFixed = IsFixedTab(s.nTab);
    for (int i = 0; i < s.nEntryCount; ++i) {
        // On the fixed tabs the entries are memo numbers; looking them up as quests would show the
        // marks of unrelated ones.
        const int nMark = bFixed ? SCHEDULE_MARK_NONE : GetScheduleMark(s.nEntries[i]);
        // Marks are 16-texel cells along the top of the sheet: mark 2 starts at u = 32.
        const float u = static_cast<float>(nMark % 16 * 16), v = 0.0f;
        const float x = m_fX + 16.0f, y = m_fY + 16.0f + static_cast<float>(i * m_nRowHeight);
        DrawVirtualRect(x, y, x + 16.0f, y + 16.0f, u, v, u + 16.0f, v + 16.0f, a | 0xFFFFFF);
    }
    CMenu::DrawCursor();
}

void CSchedulePage::Draw()
{
    CWindow::Draw();
    // Both pages share this class, and the turns cover both, so one page draws them or they would
    // appear twice.
    if (!m_bRight)
        return;
    const SScheduleState& s = g_Schedule;
    const DWORD now = timeGetTime();
    BindTexture0(nullptr);
    for (int k = 0; k < SCHEDULE_TURN_SLOTS; ++k) {
        // A turn dated ahead of now waits; taken as unsigned, its age would be huge and it would
        // show as finished.
        if (s.dwTurnStart[k] == 0 || static_cast<int>(now - s.dwTurnStart[k]) < 0)
            continue;
        const float t = std::min(1.0f, static_cast<float>(now - s.dwTurnStart[k]) / SCHEDULE_TURN_MS);
        // A narrow forward turn moves its edge from 608 to 130 and is at 369 halfway; a backward
        // one runs from 130 to 608.
        const float fSwing = s.bTurnWide[k] ? kWideSwing : kSwing;
        // A page hinged at the spine: its free edge swings across and it fades.
        const float fEdge = s.bTurnBack[k] ? kHingeX - fSwing + fSwing * t : kHingeX - fSwing * t;
        const DWORD a = static_cast<DWORD>((1.0f - t) * 160.0f) << 24;
        const float l = std::min(fEdge, kHingeX), r = std::max(fEdge, kHingeX);
        // The sheet bulges most halfway, by 20 pixels at top and bottom, and lies flat at both
        // ends.
        const float h = 20.0f * std::sin(t * 3.14159265f);
        const DWORD c[4] = {a | 0xF0E8D8, a | 0xF0E8D8, a | 0xC8C0B0, a | 0xC8C0B0};
        DrawVirtualRectGradient(l, 40.0f - h, r, 440.0f + h, 0.0f, 0.0f, 1.0f, 1.0f, c);
    }
}

void CScheduleBack::DrawContents()
{
    // A changed picture number is enough to reload; the dirty flag is not needed for that.
    if (!(m_wState & WINDOW_DIRTY) && m_nShown == m_nPicture)
        return;
    const DWORD dwEntry = GetScheduleBackEntry(m_nPicture);
    if (!dwEntry)
        return;
    // The picture is 768 x 512 with 16 bits a texel, and a load of any other size counts as
    // failed.
    std::vector<BYTE> pixels(768 * 512 * 2);
    if (LoadDataBZ(pixels.data(), dwEntry, static_cast<DWORD>(pixels.size())) != pixels.size()) {
        // A missing picture leaves the previous one.
        DebugPrintf("Schedule: background %x not loaded\n", static_cast<unsigned>(dwEntry));
        // Recorded even though nothing was loaded, so the archive is not read again on each draw
        // for the same missing picture.
        m_nShown = m_nPicture;
        return;
    }
    m_nShown = m_nPicture;
    WORD* pBits = LockSurface();
    if (!pBits)
        return;
    // Copied row by row because the surface's pitch, counted in WORDs here, need not equal the
    // picture's width.
    for (int y = 0; y < 512 && y < m_nHeight; ++y)
        std::memcpy(pBits + y * m_nPitch, pixels.data() + static_cast<size_t>(y) * 768 * 2,
                    static_cast<size_t>(std::min(m_nWidth, 768)) * 2);
}

void CScheduleBack::Draw()
{
    CWindow::Draw();
    const SScheduleState& s = g_Schedule;
    if (!s_pSheet)
        return;
    BindTexture0(s_pSheet);
    const DWORD a = static_cast<DWORD>(m_fFadeLevel);
    for (int i = 0; i < s.nTabCount; ++i) {
        const int v = s.nTabs[i];
        // Such a value has no cell in kTabIcon, so reading it would run past the table.
        if (v < 0 || v >= SCHEDULE_TAB_MAX)
            continue;
        const bool bCurrent = i == s.nTab;
        const float u = static_cast<float>(kTabIcon[v][0]), vv = static_cast<float>(kTabIcon[v][1]);
        // The other tabs are cropped, not squeezed: 26 pixels show 26 x 28 / 32 = 22.75 texels,
        // the same scale as 28 texels on 32 pixels.
        const float w = bCurrent ? 32.0f : 26.0f;
        const DWORD c = bCurrent ? (a << 24) | 0xFFFFFF : (a << 24) | 0x808080;
        // TabAtPointer uses the same start of 52 and step of 28; change them together.
        const float y = 52.0f + 28.0f * static_cast<float>(i);
        DrawVirtualRect(29.0f, y, 29.0f + w, y + 28.0f, u, vv, u + w * 28.0f / 32.0f, vv + 28.0f, c);
    }
}

// ---- pages ----

namespace {

void PlacePages(bool bFixed)
{
    for (CSchedulePage* p : {&g_ScheduleLeft, &g_ScheduleRight}) {
        p->SetFontSize(2);
        // Memo pages sit 12 pixels further left than quest pages. The side comes from m_bRight,
        // which must be set before the first call.
        p->SetGeometry(p->m_bRight ? (bFixed ? 345 : 357) : (bFixed ? 128 : 140), 49, 26, 24);
        p->m_nCursor = -1;
        p->m_wState |= WINDOW_DIRTY;
        if (!IsWindowListed(p))
            AddWindow(p, 1, 0);
        // The page is written now, not in a draw: its image must exist.
        p->CreateImage();
        // Wipes the previous selection's text, as the callers only add to the image.
        p->ClearSurface();
    }
}

int PutLines(CSchedulePage& page, int x, int y, const char* psz, int nColor)
{
    // A missing text prints nothing and counts as 0, so the callers' line sums still work.
    return psz ? page.PutTextCodes(x, y, psz, nColor, 0, false) : 0;
}

const char* HiddenUnless(const char* psz, bool bShown) { return bShown ? (psz ? psz : "") : "？？？"; }

// The episode's picture into the top left of the page's image; one that
// cannot be loaded leaves the page as it is.
void CopyEpisodePicture(CSchedulePage& page, int nPicture)
{
    const DWORD dwEntry = SCHEDULE_EPISODE_PICTURE_FIRST + static_cast<DWORD>(nPicture);
    std::vector<BYTE> pixels(SCHEDULE_EPISODE_PICTURE_W * SCHEDULE_EPISODE_PICTURE_H * 2);
    if (LoadDataBZ(pixels.data(), dwEntry, static_cast<DWORD>(pixels.size())) != pixels.size()) {
        DebugPrintf("Schedule: episode picture %x not loaded\n", static_cast<unsigned>(dwEntry));
        return;
    }
    // The page may already be locked by the text calls; in that case the lock is left as it was
    // found.
    const bool bWasLocked = page.m_pLockedBits != nullptr;
    WORD* pBits = page.LockSurface();
    if (!pBits)
        return;
    // Clipped to the page, so a larger picture cannot write outside the image.
    const int w = std::min(SCHEDULE_EPISODE_PICTURE_W, page.m_nWidth), h = std::min(SCHEDULE_EPISODE_PICTURE_H, page.m_nHeight);
    for (int y = 0; y < h; ++y)
        std::memcpy(pBits + y * page.m_nPitch, pixels.data() + static_cast<size_t>(y) * SCHEDULE_EPISODE_PICTURE_W * 2,
                    static_cast<size_t>(w) * 2);
    if (!bWasLocked)
        page.UnlockSurface();
}

void DrawFixedPage()
{
    SScheduleState& s = g_Schedule;
    PlacePages(true);
    // Row 3 is picture 4 on the first tab and picture 19 on the second.
    g_ScheduleBack.m_nPicture = (s.nTab == 0 ? 1 : 16) + s.nRow;
    g_ScheduleList.m_fFadeLevel = 255.0f;
    // The first row of the first tab alone has text and counters; the other memo rows are just
    // their background picture.
    if (s.nTab != 0 || s.nRow != 0)
        return;
    CSchedulePage& l = g_ScheduleLeft;
    CSchedulePage& r = g_ScheduleRight;
    l.SetFontSize(1);
    r.SetFontSize(1);
    // Memo 30 is at y 180 with 16 pixels a line, so memo 37 is at 292, where the battle counters
    // below begin. Moving one block means moving the other.
    for (int i = 30; i <= 40; ++i)
        if (const char* psz = GetMemoText(i))
            l.PutText(8, 180 + 16 * (i - 30), psz, 16, 0);
    const WORD counts[4] = {g_GameState.m_wBattleCount, g_GameState.m_wWinCount, g_GameState.m_wDownCount,
                            g_GameState.m_wEscapeCount};
    for (int i = 0; i < 4; ++i) {
        char sz[16];
        std::snprintf(sz, sizeof(sz), "% 4d", counts[i]);
        l.PutText(92, 292 + 16 * i, sz, 16, 0);
    }
    for (int i = 50; i <= 69; ++i) {
        const BYTE* p = GetMemoData(i);
        // An absent memo leaves a gap, because y comes from the number: memo 53 stays at 54
        // whatever is missing above it.
        if (!p || ReadWord(p) == kMemoAbsent)
            continue;
        r.PutText(8, i == 50 ? 0 : 18 * (i - 50), GetMemoText(i), 16, 0);
    }
}

}  // namespace

void Schedule_DrawPage(int nQuest)
{
    PlacePages(false);
    g_ScheduleBack.m_nPicture = 0;
    const BYTE* p = GetQuestData(nQuest);
    // The pages are already cleared, so a quest without a record shows blank ones.
    if (!p)
        return;
    CSchedulePage& l = g_ScheduleLeft;
    CSchedulePage& r = g_ScheduleRight;
    const WORD f = QuestFlags(nQuest);
    const bool bEpisode = IsEpisode(p);
    // Ruled lines go in first, so the text lies over them. On an episode they start at 200,
    // leaving the top of the page to the picture.
    for (int y = bEpisode ? 200 : 5; y <= 365; y += 15)
        r.PutText(0, y, "―――――――――――――", 16, 0);
    if (!bEpisode) {
        const SQuestState* q = QuestState(nQuest);
        int y = 0;
        for (int b = 0; b < 16; ++b) {
            // Each set bit reveals one string, found through a 2-byte slot: bit 3 uses
            // QUEST_STRINGS + 6. Clear bits take no space, so the shown texts close up.
            if (!q || !(q->m_wFlagWord & (1 << b)))
                continue;
            const int n = PutLines(r, 0, y, GetQuestString(nQuest, QUEST_STRINGS + 2 * b), b % 2 ? 16 : 17);
            // The result counts the lines after the first: a result of 1 moves the next text down
            // by 30.
            y += (n + 1) * 15;
        }
    }
    l.PutText(0, 304, "　状況　　：", 16, 0);
    l.PutText(104, 304, GetScheduleStatusText(nQuest), 16, 0);
    if (bEpisode) {
        char sz[64];
        l.PutText(0, 323, "　取得ベルク：", 16, 0);
        l.PutText(0, 323, FormatScheduleReward(nQuest, sz), 16, 0);
    }
    // Offset 12 is string 6 of the record, after the six strings (0 to 5) the episode sections
    // use.
    l.PutText(9, 11, bEpisode ? GetQuestString(nQuest, QUEST_STRINGS + 12) : GetQuestName(nQuest), 17, 0);
    if (!bEpisode) {
        PutLines(l, 0, 42, GetQuestText(nQuest), 17);
    } else {
        const auto str = [nQuest](int k) { return GetQuestString(nQuest, QUEST_STRINGS + 2 * k); };
        l.PutText(4, 38, "【エピソード】", 17, 0);
        // Sections open up with progress: this title at any of the three flags, the answer while
        // QUEST_UNDER_WAY is set, the content with that or QUEST_REPORTED, and the bonus with
        // QUEST_FINISHED. A hidden one still prints its heading.
        PutLines(l, 16, 56, HiddenUnless(str(0), f & (QUEST_UNDER_WAY | QUEST_REPORTED | QUEST_FINISHED)), 17);
        l.PutText(4, 88, "【場所】", 17, 0);
        PutLines(l, 16, 104, str(1), 17);
        l.PutText(4, 128, "【問い】", 17, 0);
        PutLines(l, 16, 144, str(2), 17);
        int y = 194;
        r.PutText(4, y, "【問いの答え】", 17, 0);
        // One heading line plus the text's n + 1 lines: from 194, a result of 1 puts the next
        // heading at 239.
        y += 15 * (PutLines(r, 16, y + 15, HiddenUnless(str(3), f & QUEST_UNDER_WAY), 16) + 2);
        r.PutText(4, y, "【内容】", 17, 0);
        y += 15 * (PutLines(r, 16, y + 15, HiddenUnless(str(4), f & (QUEST_UNDER_WAY | QUEST_REPORTED)), 16) + 2);
        r.PutText(4, y, "【ボーナス】", 17, 0);
        PutLines(r, 16, y + 15, HiddenUnless(str(5), f & QUEST_FINISHED), 16);
    }
    l.PutText(0, 76, "◆━━━━━━━━━━━━━━━━━━━━━━━◆", 16, 0);
    l.PutText(0, 283, "◆━━━━━━━━━━━━━━━━━━━━━━━◆", 16, 0);
    if (bEpisode && (f & (QUEST_UNDER_WAY | QUEST_REPORTED)) && p[QUEST_PICTURE] != kNoPicture)
        CopyEpisodePicture(r, p[QUEST_PICTURE]);
}

// ---- the screen ----

namespace {

void DrawCurrentPage()
{
    SScheduleState& s = g_Schedule;
    if (IsFixedTab(s.nTab))
        DrawFixedPage();
    else if (s.nEntryCount == 0)
        PlacePages(true);
    else
        Schedule_DrawPage(s.nEntries[s.nRow]);
    g_ScheduleBack.m_wState |= WINDOW_DIRTY;
}

void ShowTab(int nTab)
{
    SScheduleState& s = g_Schedule;
    s.nTab = nTab;
    Schedule_FillEntries(nTab);
    // Follows the fill, because the remembered row is checked against the new entry count.
    s.nRow = Schedule_RememberedRow(nTab);
    CScheduleList& m = g_ScheduleList;
    SWindowLayout l = {60, 40, SCHEDULE_ENTRY_MAX, 8, s.nEntryCount, s.nRow, 0, 0, s.pszLabels, nullptr};
    m.SetFontSize(1);
    m.SetLayout(&l);
    m.m_wState |= WINDOW_DIRTY;
    RaiseWindow(&m);
    DrawCurrentPage();
}

// The tab under the pointer, -1 when none.
int TabAtPointer()
{
    int bx, by, x, y;
    GetLastMousePos(&bx, &by);
    BackBufferToVirtual(bx, by, &x, &y);
    // The test for y < 52 is needed: the division below rounds toward zero, so y 40 would
    // otherwise hit tab 0.
    if (x < 30 || x >= 62 || y < 52)
        return -1;
    // A pointer at y 110 gives 58 / 28 = 2, the third tab.
    const int i = (y - 52) / 28;
    return i < g_Schedule.nTabCount ? i : -1;
}

}  // namespace

bool Schedule_Show(const int* pnListed, int nCount)
{
    DebugPrintf("Schedule Start\n");
    if (!FillTextureFromArchive(&s_pSheet, SCHEDULE_SHEET_ENTRY, 256, 256)) {
        // A failed load may still have created the texture, so it is released here.
        if (s_pSheet)
            FreeTexture(&s_pSheet);
        s_pSheet = nullptr;
        return false;
    }
    SScheduleState& s = g_Schedule;
    // Schedule_Open passes the state's own list, which needs no copy. Another list is cut to the
    // room there is.
    if (pnListed != s.nListed) {
        s.nListedCount = std::clamp(nCount, 0, SCHEDULE_QUEST_MAX);
        std::copy(pnListed, pnListed + s.nListedCount, s.nListed);
    }
    // A stored tab that this opening does not have opens the record page.
    int nTab = static_cast<int>(LastTab());
    if (nTab < 0 || nTab >= s.nTabCount)
        nTab = 0;
    CScheduleBack& back = g_ScheduleBack;
    back.SetFontSize(2);
    back.SetGeometry(-16, -18, 2, 1);
    // Replaces the tiny size SetGeometry gave with the picture's own; the outer size adds 16
    // pixels a side, which the x of -16 takes off the screen.
    back.m_nWidth = 768;
    back.m_nHeight = 512;
    back.m_nOuterWidth = 768 + 32;
    back.m_nOuterHeight = 512 + 32;
    back.m_nCursor = -1;
    // No picture has this number, so the first draw loads one.
    back.m_nShown = -1;
    if (!IsWindowListed(&back))
        AddWindow(&back, 1, 0);
    back.Open(false, false, false);
    // Must come before ShowTab, which places the pages by this flag.
    g_ScheduleRight.m_bRight = true;
    CScheduleList& m = g_ScheduleList;
    m.m_fFadeRate = 2.0f;
    if (!IsWindowListed(&m))
        AddWindow(&m, 1, 1);
    ShowTab(nTab);
    m.Open(true, false, false);
    g_ScheduleLeft.Open(false, false, false);
    g_ScheduleRight.Open(false, false, false);
    return true;
}

void Schedule_Hide()
{
    g_ScheduleList.Close();
    g_ScheduleLeft.Close();
    g_ScheduleRight.Close();
    g_ScheduleBack.Close();
    FreeTexture(&s_pSheet);
    // Null keeps a later draw of these windows from using the freed sheet.
    s_pSheet = nullptr;
    LastTab() = static_cast<DWORD>(g_Schedule.nTab);
}

void Schedule_Main(const int* pnListed, int nCount)
{
    if (!Schedule_Show(pnListed, nCount))
        return;
    SScheduleState& s = g_Schedule;
    CScheduleList& m = g_ScheduleList;
    for (;;) {
        Sleep(0);
        PumpMessages();
        // While the program is inactive or no frame is due, input is not read, so no key press is
        // handled twice.
        if (!CheckAppActive() || !g_FrameTimer.StepFrame())
            continue;
        g_dwKeyHold = ReadMenuInput(&m);
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        UpdateInputLock();
        int px, py;
        GetLastMousePos(&px, &py);
        const int nOldRow = m.m_nCursor;
        // Left and right are held back from the list because they change the tab here.
        const int r = m.Input(g_dwKeyTrigger & ~(KEY_LEFT | KEY_RIGHT), px, py);
        int nNewTab = s.nTab;
        // A click on a tab wins over the arrow keys in the same frame. The arrows stop at the
        // first and last tab.
        if ((g_dwKeyTrigger & KEY_MOUSE_CONFIRM_EDGE) && TabAtPointer() >= 0)
            nNewTab = TabAtPointer();
        else if (g_dwKeyTrigger & KEY_LEFT)
            nNewTab = std::max(0, s.nTab - 1);
        else if (g_dwKeyTrigger & KEY_RIGHT)
            nNewTab = std::min(s.nTabCount - 1, s.nTab + 1);
        const DWORD now = timeGetTime();
        if (nNewTab != s.nTab) {
            MenuSoundEffect(18);
            ShowTab(nNewTab);
            // Two sheets turn on a tab change, the second one wide.
            Schedule_StartTurns(2, false, true, now);
        } else {
            if ((g_dwKeyTrigger & (KEY_DIRECTIONS | KEY_WHEEL_UP | KEY_WHEEL_DOWN)) && m.m_nCursor != nOldRow)
                MenuSoundEffect(4);
            if (r == MENU_CANCEL) {
                m.PlayInputSound(MENU_CANCEL, true);
                break;
            }
            const int nRow = r;
            // Rejects the negative menu codes and the row already open, so the pages are rewritten
            // only for a real change.
            if (nRow >= 0 && nRow < s.nEntryCount && nRow != s.nRow) {
                MenuSoundEffect(18);
                // One sheet more than the rows crossed: going from row 2 to 5 turns four forward,
                // and from 5 to 2 four back.
                Schedule_StartTurns(std::abs(s.nRow - nRow) + 1, nRow < s.nRow, false, now);
                s.nRow = nRow;
                // The saved array has room for the first tabs only; the others open at row 0.
                if (s.nTab < SCHEDULE_REMEMBERED_TABS)
                    g_GameState.m_byNotebook[s.nTab] = static_cast<BYTE>(nRow);
                m.m_wState |= WINDOW_DIRTY;
                DrawCurrentPage();
            }
        }
        Schedule_UpdateTurns(now);
        DrawMenuScreen(&m);
    }
    Schedule_Hide();
    // Cleared so the key that closed the notebook does not also act on the screen underneath.
    g_dwKeyHold = g_dwKeyTrigger = 0;
}

void Schedule_Open(int nMode)
{
    // Chosen first, since the memo texts read later depend on the selected table.
    SetMemoTableSelector(static_cast<BYTE>(nMode));
    Schedule_BuildTabs();
    Schedule_Main(g_Schedule.nListed, g_Schedule.nListedCount);
}
