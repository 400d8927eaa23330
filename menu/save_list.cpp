/*
 * Lists the save files page by page, shows the selected one in detail and runs the load and save
 * screens on top of both. A scan fills g_SaveList.rows and g_dwSaveListEnables for one page; the
 * selection callback makes LoadSaveDetail read the row's file into g_SaveWork, from which the
 * detail window draws. ScanSavePage uses g_SaveWork as its read buffer too, so a scan must be
 * followed by SaveDetail_Select, or the detail shows the wrong file. LoadGameMenu does not read
 * the save into the live record: it leaves the name in g_strSaveFileName and sets
 * GAME_FLAG_LOADED.
 */
#include "menu/save_list.h"
#include "menu/shop.h"
#include "script/scene.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "core/debug_log.h"
#include "core/file.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/settings.h"
#include "menu/camp_menu.h"
#include "menu/carry_over.h"
#include "menu/location_window.h"
#include "menu/menu_hooks.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/fade.h"
#include "render/texture_cache.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/save_file.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"
#include "win_file.h"

SSaveListState g_SaveList;
std::string g_strSaveFileName;
CSaveListMenu g_SaveListMenu;
CSaveDetailWindow g_SaveDetailWindow;

namespace {

constexpr int kListX = 320;
constexpr int kListY = 40;
constexpr int kListOpenY = 48;
constexpr int kListColumns = 42;
constexpr int kRowHeight = 28;
constexpr int kHeader = 34;
constexpr float kFadeRate = 0.8f;
constexpr int kDetailX = 32;
constexpr int kDetailY = 162;
constexpr char kRuleList[] = "◆━━━━━━━━━━━━━━━━━━━━━━━━━━━━━◆";
constexpr char kRuleDetail[] = "◆━━━━━━━━━━━━━━━━━━━━━━━━━━━━◆";
constexpr char kNoTime[] = "----/--/-- --:--:--";

// The save screens' pictures in the icon sheet (window picture 8).
struct SSheetRect {
    int x, y, w, h;
};
// Back ten, back one, forward one, forward ten; drawn at these x on the
// header band.
constexpr SSheetRect kPageButtons[4] = {{0, 240, 32, 16}, {32, 240, 32, 16}, {64, 240, 32, 16}, {96, 240, 32, 16}};
// CSaveListMenu::Input holds these x positions, each 32 wide, as plain numbers (24..55, 64..95,
// 160..191, 200..231); a moved button needs both changed.
constexpr int kPageButtonX[4] = {24, 64, 160, 200};
constexpr SSheetRect kFaceFrame = {128, 224, 32, 32};
constexpr SSheetRect kNoDataPicture = {96, 96, 160, 120};
// The face tile is the middle of the character's 32 x 32 portrait cell.
constexpr int kFaceSize = 26;
constexpr int kFaceX = 171;
// (32 - 26) / 2 = 3: the frame is drawn at x 168 and the face at 171, so the face sits in its
// middle.
constexpr int kFaceInset = (32 - kFaceSize) / 2;

// The scan of the list's current use (this title's saves, clear saves or
// the previous title's).
void (*s_pfnScan)(int) = ScanSavePage;

void SaveListSetLayout(CMenu* pMenu, const SWindowLayout* pLayout)
{
    pMenu->m_nHeader = kHeader;
    pMenu->SetLayout(pLayout);
    // SetLayout comes first and the row height is set over it, so both heights are worked out
    // again here: 34 + 28 * 10 = 314 for ten rows, 346 with the border.
    pMenu->m_nRowHeight = kRowHeight;
    std::fill(std::begin(pMenu->m_nRowHeights), std::end(pMenu->m_nRowHeights), kRowHeight);
    pMenu->m_nHeight = kHeader + kRowHeight * pMenu->m_nRows;
    pMenu->m_nOuterHeight = pMenu->m_nHeight + 32;
}

// Page of a header button or key step; 100 is the autosave page.
int StepPage(int nPage, int nDelta)
{
    // The pages form a ring with the autosave page between 99 and 0, and a step of ten stops there
    // instead of passing it: 95 + 10 gives 100 and 3 - 10 gives 100. From 100, a step forward of
    // either size gives 0.
    if (nDelta < 0)
        return nPage + nDelta < 0 ? AUTOSAVE_PAGE : nPage + nDelta;
    if (nPage >= AUTOSAVE_PAGE)
        return 0;
    return std::min(nPage + nDelta, static_cast<int>(AUTOSAVE_PAGE));
}

const char* TownName(int nPlace)
{
    const STableView& town = GetTextTable(T_TOWN);
    DWORD dwOffset = 0;
    const BYTE* p = GetTownData(nPlace);
    // A missing place, or one whose text can't be found, gives an empty name, so callers can pass
    // the result straight to %s.
    const char* psz = p && town.OffsetOf(p, &dwOffset) ? town.Text(dwOffset) : nullptr;
    return psz ? psz : "";
}

const char* TitleText(const char* psz) { return psz ? psz : ""; }

void FormatTime(char* psz, size_t n, const SYSTEMTIME& t)
{
    std::snprintf(psz, n, "%4d/%2d/%2d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// The selected row, or -1 when the cursor is on none; the detail functions test it before they
// index the rows.
int ListRow() { return g_SaveListMenu.m_nCursor >= 0 && g_SaveListMenu.m_nCursor < SAVE_ROWS ? g_SaveListMenu.m_nCursor : -1; }

} // namespace

void InstallMenuScreens()
{
    SetSaveListMenu(&g_SaveListMenu, SaveListSetLayout);
    InstallLocationWindowHooks();
    // The script's save command opens the save screen.
    g_SceneCommandHooks.pfnSaveGameMenu = [] { SaveGameMenu(); };
    g_SceneCommandHooks.pfnOpenShop = OpenShop;
    InstallCampMenuHooks();
}

// ---- names, reads and summaries ----

std::string MakeSaveFileName(int nPage, int nSlot)
{
    // A page or slot out of range gives an empty name, which SSaveFolder::Path passes on and
    // ReadExactFile refuses.
    if (nPage < 0 || nPage > AUTOSAVE_PAGE || nSlot < 0 || nSlot >= SAVE_ROWS)
        return std::string();
    char sz[SAVE_NAME_SIZE];
    MakeSaveFileName(sz, nPage, nSlot);
    return sz;
}

SSaveFolder GetSaveFolder(bool bPrevTitle)
{
    // Resolving one sample name gives the folder and the last three characters of a path, so a
    // scan asks for them once a page and not once a file.
    static const char kProbe[] = "SVDAT001.SAV";
    char path[MAX_PATH] = {}, folder[MAX_PATH] = {};
    if (bPrevTitle)
        GetPrevSavePath(path, folder, kProbe);
    else
        GetSavePath(path, folder, kProbe);
    SSaveFolder f;
    f.folder = folder;
    const size_t n = std::strlen(path);
    if (n >= 3 && f.folder.size() + 3 <= n)
        f.suffix.assign(path + n - 3);
    return f;
}

std::string SSaveFolder::Path(const std::string& name) const
{
    // Swaps the extension: the last three characters of the name are replaced by the suffix.
    // Without a suffix the name is used as it is, and an empty name stays empty.
    if (name.size() < 3 || suffix.empty())
        return name.empty() ? std::string() : folder + name;
    return folder + name.substr(0, name.size() - 3) + suffix;
}

std::string GetSaveFilePath(const std::string& name)
{
    char sz[MAX_PATH];
    GetSavePath(sz, nullptr, name.c_str());
    return sz;
}

std::string GetPrevSaveFilePath(const std::string& name)
{
    char sz[MAX_PATH];
    GetPrevSavePath(sz, nullptr, name.c_str());
    return sz;
}

bool ReadExactFile(const std::string& path, void* pBuffer, DWORD dwSize, SYSTEMTIME* pTime)
{
    if (path.empty())
        return false;
    CFile f;
    if (!f.OpenRead(path.c_str()))
        return false;
    // A time that can't be read becomes all zeros, which FindNewestSaveRow sorts before any real
    // date; the read itself goes on.
    if (pTime && !f.GetTime(pTime))
        std::memset(pTime, 0, sizeof(*pTime));
    // The size must match exactly, so a cut-off file or one of another length is refused before
    // pBuffer is touched. A short read can leave pBuffer partly filled, so its content must not be
    // used after false.
    DWORD dwHigh = 0;
    const DWORD dwLow = GetFileSize(f.GetHandle(), &dwHigh);
    // Read through the handle already open: a second open per slot would
    // double the cost of a search over 1,010 files.
    return dwHigh == 0 && dwLow == dwSize && f.Read(pBuffer, dwSize) == dwSize;
}

bool ReadSaveImage(const std::string& path, SGameState* pImage, SYSTEMTIME* pTime)
{
    return ReadExactFile(path, pImage, SAVE_FILE_SIZE, pTime);
}

bool IsClearSave(const SGameState& image)
{
    // All three conditions must hold; in load mode ScanSavePage disables such rows.
    return IsScenarioFlag(image, SCENARIO_FLAG_CLEARED) && image.m_nPlaceId == 349 && image.m_nScriptValue == 8;
}

int GetChapterTitle(const SGameState& image)
{
    // Any m_bySysWork66 but 255 gives title 10; otherwise the low byte counts, so 0x0103 gives 3.
    // The result is never negative, so DrawContents shows a row filled by ReadSaveSummary with
    // GetTitleName.
    return image.m_bySysWork66 != 255 ? 10 : (image.m_nScriptValue & 0xFF);
}

void ReadSaveSummary(const SGameState& image, const SYSTEMTIME& time, SSaveSummary* pRow)
{
    pRow->byValid = 1;
    pRow->nChapter = image.m_nScriptValue;
    pRow->nPlace = image.m_nPlaceId;
    pRow->nChapterTitle = GetChapterTitle(image);
    pRow->time = time;
    CFrameTimer::SplitPlayTime(image.m_dwPlayTime, &pRow->wHours, &pRow->wMinutes, &pRow->wSeconds);
}

void FindNewestSaveRow()
{
    g_SaveList.nNewest = -1;
    auto key = [](const SYSTEMTIME& t) {
        return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    };
    for (int i = 0; i < SAVE_ROWS; ++i) {
        const SSaveSummary& r = g_SaveList.rows[i];
        // With >= the later of two rows with equal times wins; times are compared down to the
        // millisecond. Empty rows are passed over, and nNewest stays -1 on a page without saves.
        if (r.byValid && (g_SaveList.nNewest < 0 || key(r.time) >= key(g_SaveList.rows[g_SaveList.nNewest].time)))
            g_SaveList.nNewest = i;
    }
}

// Undoes page * SAVE_ROWS + row as LoadGameMenu and SaveGameMenu store it: with ten rows, 237 is
// page 23, row 7.
void GetLastAccessSlot(int* pnPage, int* pnRow)
{
    // A hand-edited setting may hold anything.
    const int n = std::clamp(g_Config.nLastAccessFile, 0, SAVE_LAST_ACCESS_MAX);
    *pnPage = n / SAVE_ROWS;
    *pnRow = n % SAVE_ROWS;
}

void ScanSavePage(int nPage)
{
    g_SaveList.nPage = nPage;
    const SSaveFolder folder = GetSaveFolder(false);
    for (int i = 0; i < SAVE_ROWS; ++i) {
        SSaveSummary& r = g_SaveList.rows[i];
        // The row is reset first, so a slot without a readable save keeps byValid 0. It stays
        // enabled, since a new save may go there; LoadGameMenu answers it with a sound.
        r = SSaveSummary{};
        g_dwSaveListEnables[i] = 1;
        SYSTEMTIME t{};
        if (ReadSaveImage(folder.Path(MakeSaveFileName(nPage, i)), &g_SaveWork, &t)) {
            ReadSaveSummary(g_SaveWork, t, &r);
            if (g_SaveList.byMode == SAVE_MODE_LOAD && IsClearSave(g_SaveWork))
                g_dwSaveListEnables[i] = 0;
        }
    }
    g_SaveListMenu.m_wState |= WINDOW_DIRTY;
    FindNewestSaveRow();
}

// ---- the list ----

void SaveList_OpenAt(int nPage, int nRow, void (*pfnScan)(int nPage))
{
    CSaveListMenu& m = g_SaveListMenu;
    s_pfnScan = pfnScan;
    nPage = std::clamp(nPage, 0, static_cast<int>(AUTOSAVE_PAGE));
    // The scan runs before the layout because the autosave page opens on its newest row, known
    // only afterwards; the other pages keep nRow.
    pfnScan(nPage);
    if (nPage == AUTOSAVE_PAGE && g_SaveList.nNewest >= 0)
        nRow = g_SaveList.nNewest;
    nRow = std::clamp(nRow, 0, SAVE_ROWS - 1);
    m.SetFontSize(1);
    SWindowLayout l = {kListX, kListY, SAVE_ROWS, kListColumns, SAVE_ROWS, nRow, 0, 0, nullptr, g_dwSaveListEnables};
    SaveListSetLayout(&m, &l);
    m.m_fFadeRate = kFadeRate;
    m.m_nTabCount = SAVE_PAGE_COUNT;
    m.m_nTab = nPage;
    m.m_nPrevTab = nPage;
    m.m_pfnSelect = SaveDetail_Select;
    // LoadGameMenu and SaveGameMenu replace this one after opening with SaveList_OnSelect, which
    // scans the page as well.
    m.m_pfnTab = SaveDetail_Select;
    AddWindow(&m, 1, 0);
    m.Open(true, true, false);
    m.m_wState |= WINDOW_DIRTY;
}

void SaveList_Open(int)
{
    int nPage = 0, nRow = 0;
    GetLastAccessSlot(&nPage, &nRow);
    SaveList_OpenAt(nPage, nRow, ScanSavePage);
}

void CSaveListMenu::GoToPage(int nPage)
{
    m_nTab = nPage;
    m_nTop = 0;
    m_wState |= WINDOW_DIRTY;
    s_pfnScan(nPage);
}

void CSaveListMenu::CursorLeft()
{
    // The base class decides whether the page changes; only then are the files read again, as a
    // scan tries every slot of the page.
    const int nBefore = m_nTab;
    CMenu::CursorLeft();
    if (m_nTab != nBefore)
        s_pfnScan(m_nTab);
}

void CSaveListMenu::CursorRight()
{
    const int nBefore = m_nTab;
    CMenu::CursorRight();
    if (m_nTab != nBefore)
        s_pfnScan(m_nTab);
}

int CSaveListMenu::Input(DWORD dwTrigger, int nPointerX, int nPointerY)
{
    if ((m_wState & (WINDOW_GLIDE | WINDOW_REFADE | WINDOW_DIMMED | WINDOW_CLOSING)) || !(m_wState & WINDOW_OPEN))
        return MENU_NONE;
    if (IsConfirmPressed(dwTrigger) && (dwTrigger & MENU_CLICK)) {
        int vx, vy;
        BackBufferToVirtual(nPointerX, nPointerY, &vx, &vy);
        // Relative to the inside of the 16-pixel border: with the window at x 320, a click at 410
        // gives dx 74, which is back one page.
        const int dx = vx - static_cast<int>(m_fX) - 16, dy = vy - static_cast<int>(m_fY) - 16;
        if (dy >= 6 && dy <= 21) {
            int nDelta = 0;
            if (dx >= 64 && dx <= 95)
                nDelta = -1;
            else if (dx >= 160 && dx <= 191)
                nDelta = 1;
            else if (dx >= 24 && dx <= 55)
                nDelta = -10;
            else if (dx >= 200 && dx <= 231)
                nDelta = 10;
            if (nDelta != 0) {
                GoToPage(StepPage(m_nTab, nDelta));
                return MENU_TAB;
            }
        }
    }
    return CMenu::Input(dwTrigger, nPointerX, nPointerY);
}

int CSaveListMenu::GetRowAtPoint()
{
    const int nRow = CMenu::GetRowAtPoint();
    return nRow >= SAVE_ROWS ? -1 : nRow;
}

void CSaveListMenu::GetCursorPoint(POINT* pPoint)
{
    // Near the right edge, in the middle of the row: row 2 lies 16 + 34 + 56 + 14 = 120 below
    // m_fY. No cursor counts as row 0.
    const int nRow = std::max(0, m_nCursor);
    pPoint->x = static_cast<LONG>(m_fX) + 16 + m_nWidth - 8;
    pPoint->y = static_cast<LONG>(m_fY) + 16 + m_nHeader + nRow * kRowHeight + kRowHeight / 2;
}

void CSaveListMenu::Update()
{
    CMenu::Update();
    // Rises from the bottom edge with its alpha.
    const bool bMoving = (m_wState & WINDOW_CLOSING) || !(m_wState & WINDOW_OPEN);
    // A window that is open and not closing stays at 48 whatever its fade level. While it moves,
    // level 51 gives a = 0.2 and y = 480 - 432 * 0.2 = 393.6.
    const float a = bMoving ? m_fFadeLevel / 255.0f : 1.0f;
    m_fY = 480.0f + (static_cast<float>(kListOpenY) - 480.0f) * a;
}

void CSaveListMenu::DrawCursor()
{
    if (m_nCursor < 0 || m_nCursor >= SAVE_ROWS || (m_wState & WINDOW_GLIDE))
        return;
    int w, h;
    GetBackBufferSize(&w, &h);
    const float sx = static_cast<float>(w) / 640.0f, sy = static_cast<float>(h) / 480.0f;
    const float y0 = m_fY + 16.0f + static_cast<float>(m_nHeader + m_nCursor * kRowHeight);
    const float x0 = m_fX + 12.0f, x1 = m_fX + 20.0f + static_cast<float>(m_nWidth);
    DrawCursorBox(x0 * sx, y0 * sy, x1 * sx, (y0 + static_cast<float>(kRowHeight)) * sy);
}

void CSaveListMenu::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int nPage = m_nTab;
    char sz[128];
    // Pages count from 0 inside and from 1 on screen; the autosave page shows as 0.
    std::snprintf(sz, sizeof(sz), "Page %2d", nPage < AUTOSAVE_PAGE ? nPage + 1 : 0);
    // y counts from the first row, below the header, so header text needs m_nHeader taken off: 8 -
    // 34 = -26.
    PutText(108, 8 - m_nHeader, sz, 0, 0);
    if (const WORD* pSheet = GetIconSheet()) {
        for (int i = 0; i < 4; ++i) {
            const SSheetRect& r = kPageButtons[i];
            DrawSheetRect(pSheet, r.x, r.y, r.w, r.h, POINT{kPageButtonX[i], 4}, true);
        }
    }
    m_nFontSize = 0;  // the text size only: row metrics stay
    PutText(0, 26 - m_nHeader, kRuleList, 8, 0);
    m_nFontSize = 1;
    for (int i = 0; i < SAVE_ROWS; ++i) {
        const SSaveSummary& r = g_SaveList.rows[i];
        const int y = i * kRowHeight;
        int nColor = 0;
        // Disabled wins over newest, and the newest row is marked on the autosave page alone,
        // though nNewest is worked out for every scanned page.
        if (!g_dwSaveListEnables[i])
            nColor = WINDOW_DISABLED_COLOR;
        else if (nPage == AUTOSAVE_PAGE && i == g_SaveList.nNewest)
            nColor = 11;
        char szNo[16];
        // Numbers run on across the pages: page 2, row 4 is 2 * 10 + 4 + 1, shown as 025.
        if (nPage == AUTOSAVE_PAGE)
            std::snprintf(szNo, sizeof(szNo), "Auto%01d", i);
        else
            std::snprintf(szNo, sizeof(szNo), "%03d", nPage * SAVE_ROWS + i + 1);
        if (r.byValid) {
            const char* pszTitle =
                r.nChapterTitle >= 0 ? TitleText(GetTitleName(r.nChapterTitle)) : GetPrevChapterName(r.nChapter);
            std::snprintf(sz, sizeof(sz), "%s %-7s %-24s", szNo, pszTitle, TownName(r.nPlace));
            PutText(0, y, sz, nColor, 0);
            char szTime[40];
            FormatTime(szTime, sizeof(szTime), r.time);
            PutText(128, y + 13, szTime, nColor, 0);
        } else {
            PutText(0, y, szNo, nColor, 0);
            PutText(128, y + 13, kNoTime, nColor, 0);
        }
    }
}

// ---- the detail ----

CSaveDetailWindow::~CSaveDetailWindow() = default;

void SaveDetail_Open(int nMode)
{
    CSaveDetailWindow& w = g_SaveDetailWindow;
    w.m_nMode = nMode;
    w.SetFontSize(2);
    w.SetGeometry(kDetailX, kDetailY, 30, 10);
    w.m_fFadeRate = kFadeRate;
    w.m_nCursor = -1;
    w.m_bThumbnailDirty = true;
    AddWindow(&w, 1, 0);
    w.Open(false, false, false);
    w.m_wState |= WINDOW_DIRTY;
}

int SaveDetail_Select(int, int nIndex, CWindow*)
{
    // With no row selected g_SaveWork keeps its old image; the drawing code tests ListRow first
    // and shows the no-data picture.
    if (nIndex >= 0)
        LoadSaveDetail();
    g_SaveDetailWindow.m_wState |= WINDOW_DIRTY;
    g_SaveDetailWindow.m_bThumbnailDirty = true;
    return 0;
}

int SaveList_OnSelect(int nPage, int nIndex, CWindow* pWindow)
{
    ScanSavePage(nPage);
    return SaveDetail_Select(0, nIndex, pWindow);
}

void LoadSaveDetail()
{
    const int nRow = ListRow();
    if (nRow < 0 || !g_SaveList.rows[nRow].byValid) {
        // An all-zero image has m_nPlaceId 0, which Draw and DrawContents take as no data, so a
        // file that fails to load shows the empty picture and not the previous save.
        std::memset(static_cast<void*>(&g_SaveWork), 0, sizeof(g_SaveWork));
        return;
    }
    const std::string name = MakeSaveFileName(g_SaveList.nPage, nRow);
    if (g_SaveDetailWindow.m_nMode == SAVE_DETAIL_THIS) {
        if (!ReadSaveImage(GetSaveFilePath(name), &g_SaveWork, nullptr))
            std::memset(static_cast<void*>(&g_SaveWork), 0, sizeof(g_SaveWork));
    } else {
        static SPrevGameState s_Prev;
        // The older layout is converted into SGameState, so the drawing code reads one layout in
        // both modes.
        if (ReadPrevSave(GetPrevSaveFilePath(name), &s_Prev, nullptr))
            ConvertPrevSave(&g_SaveWork, s_Prev);
        else
            std::memset(static_cast<void*>(&g_SaveWork), 0, sizeof(g_SaveWork));
    }
}

// Members shown: the first party slots holding a playable character.
int CountDetailMembers(const SGameState& image)
{
    // Ids above 18 are passed over and may lie between members: 0, 255, 3, 255 counts 2. The
    // drawing loops therefore go through all four slots and count the shown ones apart.
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (image.m_dwParty[i] <= 18)
            ++n;
    return n;
}

void CSaveDetailWindow::Update()
{
    CWindow::Update();
    const bool bMoving = (m_wState & WINDOW_CLOSING) || !(m_wState & WINDOW_OPEN);
    const float a = bMoving ? m_fFadeLevel / 255.0f : 1.0f;
    // Slides in from just beyond the left edge to x 32, and back out, with the fade level; at rest
    // the level has no effect.
    const float fFrom = -static_cast<float>(m_nOuterWidth);
    m_fX = fFrom + (static_cast<float>(kDetailX) - fFrom) * a;
}

void CSaveDetailWindow::Release()
{
    if (m_pThumbnail) {
        m_pThumbnail->Release();
        m_pThumbnail = nullptr;
    }
    // A texture made later starts without the picture, so the next Draw has to copy the thumbnail
    // again.
    m_bThumbnailDirty = true;
    CWindow::Release();
}

void CSaveDetailWindow::Draw()
{
    CWindow::Draw();
    const int nRow = ListRow();
    if (nRow < 0 || !g_SaveList.rows[nRow].byValid || g_SaveWork.m_nPlaceId == 0 || !g_pd3dDevice)
        return;
    // Made on first need and tried again at the next Draw if it fails. The 160 x 120 picture fills
    // only part of the 256 x 128 texture, hence the fractions passed to DrawQuad.
    if (!m_pThumbnail &&
        FAILED(g_pd3dDevice->CreateTexture(256, 128, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &m_pThumbnail)))
        m_pThumbnail = nullptr;
    if (!m_pThumbnail)
        return;
    if (m_bThumbnailDirty) {
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(m_pThumbnail->LockRect(0, &lr, nullptr, 0))) {
            // Copied line by line because Pitch may be wider than a thumbnail row. The words go in
            // unchanged, so the save must hold them as A4R4G4B4.
            for (int y = 0; y < THUMBNAIL_HEIGHT; ++y)
                std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &g_SaveWork.m_wThumbnail[y * THUMBNAIL_WIDTH],
                            THUMBNAIL_WIDTH * sizeof(WORD));
            m_pThumbnail->UnlockRect(0);
        }
        m_bThumbnailDirty = false;
    }
    g_TextureCache.SetTexture(0, m_pThumbnail);
    SetBlendMode(0x22, 0);
    const float x = m_fX + 16.0f, y = m_fY + 16.0f + 40.0f;
    DrawQuad(x, y, x + 160.0f, y + 120.0f, 0.0f, 0.0f, 160.0f / 256.0f, 120.0f / 128.0f, m_dwColor, false);
    DrawFaces();
    g_TextureCache.SetTexture(0, nullptr);
}

// The members' portrait tiles inside their frames (the portraits live in
// the status picture, not in the window's own image).
void CSaveDetailWindow::DrawFaces()
{
    IDirect3DTexture8* pFaces = GetWindowTexture(WINDOW_PICTURE_STATUS);
    if (!pFaces)
        return;
    g_TextureCache.SetTexture(0, pFaces);
    const int n = CountDetailMembers(g_SaveWork);
    for (int i = 0, k = 0; i < 4 && k < n; ++i) {
        int fx = 0, fy = 0;
        if (!GetFaceTile(g_SaveWork, static_cast<int>(g_SaveWork.m_dwParty[i]), &fx, &fy))
            continue;
        // Each shown face moves the next one down by 32 pixels, in step with the frames and levels
        // of DrawContents, which start at the same 42.
        const float x = m_fX + 16.0f + kFaceX, y = m_fY + 16.0f + static_cast<float>(42 + 32 * k++);
        const float u = static_cast<float>(fx + kFaceInset) / 256.0f, v = static_cast<float>(fy + kFaceInset) / 256.0f;
        const float d = kFaceSize / 256.0f;
        DrawQuad(x, y, x + kFaceSize, y + kFaceSize, u, v, u + d, v + d, m_dwColor, false);
    }
}

void CSaveDetailWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    const int nRow = ListRow();
    const SGameState& s = g_SaveWork;
    m_nFontSize = 0;
    PutText(0, 18, kRuleDetail, 8, 0);
    PutText(0, 164, kRuleDetail, 8, 0);
    m_nFontSize = 1;
    PutText(56, 172, "SaveTime：", 0, 0);
    PutText(56, 188, "PlayTime：", 0, 0);
    char sz[160];
    const WORD* pSheet = GetIconSheet();
    if (nRow < 0 || !g_SaveList.rows[nRow].byValid || s.m_nPlaceId == 0) {
        if (pSheet) {
            const SSheetRect& r = kNoDataPicture;
            DrawSheetRect(pSheet, r.x, r.y, r.w, r.h, POINT{0, 40}, true);
        }
        PutText(120, 172, kNoTime, 0, 0);
        PutText(120, 188, "           --:--:--", 0, 0);
        // SaveDetail_Open chose size 2; both ways out of the drawing put it back.
        m_nFontSize = 2;
        return;
    }
    const SSaveSummary& r = g_SaveList.rows[nRow];
    const int n = CountDetailMembers(s);
    for (int i = 0, k = 0; i < 4 && k < n; ++i) {
        const DWORD dwChr = s.m_dwParty[i];
        if (dwChr > 18)
            continue;
        const int y = 42 + 32 * k++;
        if (pSheet) {
            const SSheetRect& r = kFaceFrame;
            DrawSheetRect(pSheet, r.x, r.y, r.w, r.h, POINT{kFaceX - kFaceInset, y - kFaceInset}, true);
        }
        PutText(208, y, "Level", 0, 0);
        std::snprintf(sz, sizeof(sz), "%3d", s.m_ChrStatus[dwChr].m_wLevel);
        PutText(220, y + 14, sz, 0, 0);
    }
    m_nFontSize = 2;
    if (m_nMode == SAVE_DETAIL_THIS) {
        const char* pszName = s.m_bySysWork66 == 255 ? GetTitleName(s.m_nScriptValue & 0xFF) : GetTitleHelp(s.m_bySysWork66);
        std::snprintf(sz, sizeof(sz), "%-7s %s", TitleText(GetTitleName(GetChapterTitle(s))), TitleText(pszName));
    } else {
        std::snprintf(sz, sizeof(sz), "%s ～%s～", GetPrevChapterName(s.m_nScriptValue),
                      GetPrevChapterSubtitle(s.m_nScriptValue));
    }
    PutText(0, 0, sz, 0, 0);
    m_nFontSize = 1;
    std::snprintf(sz, sizeof(sz), "%s", TownName(s.m_nPlaceId));
    PutText(4, 24, sz, 0, 0);
    FormatTime(sz, sizeof(sz), r.time);
    PutText(120, 172, sz, 0, 0);
    std::snprintf(sz, sizeof(sz), "           %02d:%02d:%02d", r.wHours, r.wMinutes, r.wSeconds);
    PutText(120, 188, sz, 0, 0);
    m_nFontSize = 2;
}

// ---- the screens ----

void SaveList_CloseAll()
{
    g_CampDataMenu.Close();
    g_SaveListMenu.Close();
    g_SaveDetailWindow.Close();
}

namespace {

void HideAll()
{
    CWindow::WaitWindowClose(&g_SaveListMenu);
    g_CampDataMenu.Hide();
    g_SaveListMenu.Hide();
    g_SaveDetailWindow.Hide();
}

} // namespace

bool LoadGameMenu(PFN_WINDOW_BACKDROP pfnBackdrop)
{
    // Set before SaveList_Open, whose scan disables clear saves only in this mode.
    g_SaveList.byMode = SAVE_MODE_LOAD;
    SaveList_Open(0);
    SaveDetail_Open(SAVE_DETAIL_THIS);
    g_SaveListMenu.m_pfnTab = SaveList_OnSelect;
    g_SaveListMenu.m_pfnBackdrop = pfnBackdrop;
    g_SaveDetailWindow.m_pfnBackdrop = pfnBackdrop;
    bool bLoaded = false;
    for (;;) {
        const int nResult = RunMenu(&g_SaveListMenu, true, 0, 0, 0, false);
        if (nResult == MENU_CANCEL) {
            g_SaveListMenu.Close();
            g_SaveDetailWindow.Close();
            break;
        }
        const int nRow = nResult;
        if (nRow < 0 || nRow >= SAVE_ROWS)
            continue;
        g_strSaveFileName = MakeSaveFileName(g_SaveList.nPage, nRow);
        if (g_SaveList.rows[nRow].byValid) {
            MenuSoundEffect(1);
            g_Config.nLastAccessFile = g_SaveList.nPage * SAVE_ROWS + nRow;
            SaveRegistry();
            g_GameState.m_dwFlags |= GAME_FLAG_LOADED;
            SaveList_CloseAll();
            bLoaded = true;
            break;
        }
        // An empty slot is answered with a sound, and the list is opened again for another choice.
        MenuSoundEffect(3);
        g_SaveListMenu.Open(true, true, false);
    }
    HideAll();
    return bLoaded;
}

bool SaveGameMenu()
{
    // Taken before any window of this screen opens, so none of them shows in the backdrop.
    CaptureTransitionFrame();
    g_SaveList.byMode = SAVE_MODE_SAVE;
    SaveList_Open(0);
    SaveDetail_Open(SAVE_DETAIL_THIS);
    g_SaveListMenu.m_pfnTab = SaveList_OnSelect;
    g_SaveListMenu.m_pfnBackdrop = DrawCaptureBackdrop;
    for (;;) {
        g_SaveListMenu.Open(true, true, false);
        // Scanned on every pass, so a save just written appears in its row.
        ScanSavePage(g_SaveList.nPage);
        SaveDetail_Select(0, g_SaveListMenu.m_nCursor, &g_SaveListMenu);
        const int nResult = RunMenu(&g_SaveListMenu, true, 0, 0, 0, false);
        if (nResult == MENU_CANCEL)
            break;
        const int nRow = nResult;
        if (nRow < 0 || nRow >= SAVE_ROWS)
            continue;
        if (g_SaveList.nPage == AUTOSAVE_PAGE) {
            MenuSoundEffect(3);
            char sz[128];
            std::snprintf(sz, sizeof(sz), "%cオートセーブ用です。ここにはセーブ出来ません。", 0x06);
            MessageBoxWait(sz, &g_SaveListMenu, -1, -1);
            continue;
        }
        const std::string name = MakeSaveFileName(g_SaveList.nPage, nRow);
        g_strSaveFileName = name;
        if (g_SaveList.rows[nRow].byValid) {
            MenuSoundEffect(1);
            // Answering no goes back to the list with nothing written, though g_strSaveFileName
            // already names the slot.
            if (!AskYesNoMessage(true, "上書きしますか？"))
                continue;
        }
        // Only a save that reached the disk is announced and remembered.
        if (SaveFile(name.c_str())) {
            MenuSoundEffect(8);
            g_Config.nLastAccessFile = g_SaveList.nPage * SAVE_ROWS + nRow;
            SaveRegistry();
        } else {
            MenuSoundEffect(3);
        }
    }
    g_SaveListMenu.Close();
    g_SaveDetailWindow.Close();
    HideAll();
    // The loop is left only by cancel, so several saves can be made in one visit, and the result
    // is false each time.
    return false;
}
