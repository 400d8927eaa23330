/*
 * Offers to carry a finished game's data over, either from this title's saves or from the previous
 * title's. RunOffer drives both offers: SearchClearSave finds the first clear save, the player
 * answers a yes/no question and picks a row in the slot list, and the picked file is then read
 * again and imported. The page scans fill g_SaveList and g_dwSaveListEnables, the shared rows
 * behind that list, and the select handlers rescan for the page they are given. The previous
 * title's record is handled as raw bytes, read at the PREV_STATE offsets.
 */
#include "menu/carry_over.h"

#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/loading.h"
#include "core/mouse_cursor.h"
#include "menu/save_list.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

SPrevGameState g_PrevSaveImage;

namespace {

// No range check is made, so the offset plus four bytes must stay within the record.
DWORD Dword(const SPrevGameState& r, DWORD dwOffset) { return ReadDword(r.m_byData + dwOffset); }

// The backdrop the loading picture draws from the timer thread while the
// search reads files.
PFN_WINDOW_BACKDROP s_pfnLoadingBackdrop = nullptr;
void DrawLoadingBackdrop(void*)
{
    if (s_pfnLoadingBackdrop)
        s_pfnLoadingBackdrop(nullptr);
}

// What sets the two offers apart: bPrev picks the folder, the list and the import, and the strings
// go to the log and the question.
struct SOffer {
    bool bPrev;
    const char* pszBegin;
    const char* pszEnd;
    const char* pszNotFound;
    const char* pszQuestion;
};

// Both offers: search, ask, pick, carry over. Always true.
bool RunOffer(const SOffer& o, PFN_WINDOW_BACKDROP pfnBackdrop)
{
    DebugPrintf("%s", o.pszBegin);
    // Set before the timer begins and cleared after it ends, because DrawLoadingBackdrop reads it
    // from the timer thread.
    s_pfnLoadingBackdrop = pfnBackdrop;
    g_LoadingTimer.Begin(DrawLoadingBackdrop);
    HideMouseCursor();
    int nPage = 0, nSlot = 0;
    const bool bFound = SearchClearSave(o.bPrev, &nPage, &nSlot);
    g_LoadingTimer.End();
    s_pfnLoadingBackdrop = nullptr;
    DebugPrintf("%s", o.pszEnd);
    if (!bFound) {
        DebugPrintf("%s", o.pszNotFound);
        return true;
    }
    ShowMouseCursor();
    // The message box is shared, so its former backdrop is kept here and put back once the
    // question is answered.
    const PFN_WINDOW_BACKDROP pfnOldBox = g_MessageBox.m_pfnBackdrop;
    g_MessageBox.m_pfnBackdrop = pfnBackdrop;
    const bool bYes = AskYesNoMessage(false, o.pszQuestion);
    g_MessageBox.m_pfnBackdrop = pfnOldBox;
    if (bYes) {
        if (o.bPrev) {
            PrevSaveList_Open(nPage, nSlot);
            SaveDetail_Open(SAVE_DETAIL_PREV);
            // The tab handler must belong to the same title as the list, or changing the page
            // would rescan the other title's folder.
            g_SaveListMenu.m_pfnTab = PrevSaveList_OnSelect;
        } else {
            ClearSaveList_Open(nPage, nSlot);
            SaveDetail_Open(SAVE_DETAIL_THIS);
            g_SaveListMenu.m_pfnTab = ClearSaveList_OnSelect;
        }
        g_SaveListMenu.m_pfnBackdrop = pfnBackdrop;
        g_SaveDetailWindow.m_pfnBackdrop = pfnBackdrop;
        for (;;) {
            const int nResult = RunMenu(&g_SaveListMenu, true, 0, 0, 0, true);
            if (nResult == MENU_CANCEL) {
                g_SaveListMenu.Close();
                g_SaveDetailWindow.Close();
                break;
            }
            // A result that is neither cancel nor a row names no save, so the menu simply runs
            // again.
            if (nResult < 0 || nResult >= SAVE_ROWS)
                continue;
            // The page comes from g_SaveList, which ScanRows updates, and not from nPage: the
            // player may have changed the page since the list opened.
            const std::string name = MakeSaveFileName(g_SaveList.nPage, nResult);
            if (o.bPrev) {
                if (!ReadPrevSave(GetPrevSaveFilePath(name), &g_PrevSaveImage, nullptr)) {
                    // A failed read imports nothing and goes back to the list. That is why the
                    // windows are closed further down, after the read has succeeded.
                    g_SaveListMenu.Open(true, true, false);
                    continue;
                }
                SaveList_CloseAll();
                ImportPrevTitleData(g_PrevSaveImage);
            } else {
                static SGameState s_Image;
                if (!ReadSaveImage(GetSaveFilePath(name), &s_Image, nullptr)) {
                    g_SaveListMenu.Open(true, true, false);
                    continue;
                }
                SaveList_CloseAll();
                ImportClearData(&g_GameState, s_Image);
            }
            break;
        }
    }
    // Reached after a "no" as well as after a cancel or an import.
    CWindow::WaitWindowClose(&g_SaveListMenu);
    g_CampDataMenu.Hide();
    g_SaveListMenu.Hide();
    g_SaveDetailWindow.Hide();
    if (!o.bPrev)
        g_MessageBox.Hide();
    g_MessageBox.m_pfnBackdrop = pfnOldBox;
    return true;
}

// A scan of ten rows through a reader and a clear test.
template <class Read>
void ScanRows(int nPage, Read read)
{
    // Each row is reset before its read, so an unreadable file leaves nothing of the former page
    // behind. The reader may fill the summary and still return false: a readable save that is no
    // clear save keeps its details but is disabled.
    g_SaveList.nPage = nPage;
    for (int i = 0; i < SAVE_ROWS; ++i) {
        g_SaveList.rows[i] = SSaveSummary{};
        g_dwSaveListEnables[i] = read(i, &g_SaveList.rows[i]) ? 1 : 0;
    }
    g_SaveListMenu.m_wState |= WINDOW_DIRTY;
    FindNewestSaveRow();
}

} // namespace

const char* GetPrevChapterName(int) { return ""; }
const char* GetPrevChapterSubtitle(int) { return ""; }

bool ReadPrevSave(const std::string& path, SPrevGameState* pRecord, SYSTEMTIME* pTime)
{
    return ReadExactFile(path, pRecord, PREV_SAVE_FILE_SIZE, pTime);
}

// All three conditions must hold. A save at place 299 with the progress bit set is still refused
// if its chapter is 8.
bool IsPrevClearSave(const SPrevGameState& r)
{
    return (r.m_byData[PREV_STATE_PROGRESS] & 0x40) && Dword(r, PREV_STATE_PLACE) == 299 &&
           Dword(r, PREV_STATE_CHAPTER) == 9;
}

// Starts from an all-zero state, so every field not copied below stays 0. A record that is no
// clear save gives just that blank state.
void ConvertPrevSave(SGameState* pNew, const SPrevGameState& old)
{
    std::memset(static_cast<void*>(pNew), 0, sizeof(*pNew));
    if (!IsPrevClearSave(old)) {
        pNew->m_nPlaceId = 0;
        return;
    }
    pNew->m_nScriptValue = static_cast<int>(Dword(old, PREV_STATE_CHAPTER));
    pNew->m_nPlaceId = static_cast<int>(Dword(old, PREV_STATE_PLACE));
    for (int i = 0; i < 4; ++i)
        pNew->m_dwParty[i] = Dword(old, PREV_STATE_PARTY + 4 * i);
    // Each member's own record: the party holds character ids, and the
    // detail window reads the level of the character it shows.
    for (int i = 0; i < 4; ++i) {
        const DWORD dwChr = pNew->m_dwParty[i];
        // The id is unsigned, so a slot holding -1 reads as 4294967295 and is skipped like any id
        // above 18. Id 3 takes its level from offset 128076 + 60 * 3 = 128256.
        if (dwChr <= 18)
            pNew->m_ChrStatus[dwChr].m_wLevel = ReadWord(old.m_byData + PREV_STATE_STATUS + 60 * dwChr);
    }
    // The length is that of the destination, so both thumbnails must share one layout.
    std::memcpy(pNew->m_wThumbnail, old.m_byData + PREV_STATE_THUMBNAIL, sizeof(pNew->m_wThumbnail));
}

namespace {

bool FindPrevClearSaveIn(const SSaveFolder& folder, int nPage, int nSlot)
{
    // Static because the record is over 150 KB, a lot for the stack. Calls share it, so two
    // threads must not run this at once.
    static SPrevGameState s_Record;
    return ReadPrevSave(folder.Path(MakeSaveFileName(nPage, nSlot)), &s_Record, nullptr) && IsPrevClearSave(s_Record);
}

bool FindClearSaveIn(const SSaveFolder& folder, int nPage, int nSlot)
{
    static SGameState s_Image;
    return ReadSaveImage(folder.Path(MakeSaveFileName(nPage, nSlot)), &s_Image, nullptr) && IsClearSave(s_Image);
}

} // namespace

bool FindPrevClearSave(int nPage, int nSlot) { return FindPrevClearSaveIn(GetSaveFolder(true), nPage, nSlot); }
bool FindClearSave(int nPage, int nSlot) { return FindClearSaveIn(GetSaveFolder(false), nPage, nSlot); }

// The folder is looked up once for the whole search instead of once per file. Without a hit,
// *pnPage and *pnSlot keep their old values.
bool SearchClearSave(bool bPrevTitle, int* pnPage, int* pnSlot)
{
    const SSaveFolder folder = GetSaveFolder(bPrevTitle);
    for (int p = 0; p < SAVE_PAGE_COUNT; ++p)
        for (int s = 0; s < SAVE_ROWS; ++s)
            if (bPrevTitle ? FindPrevClearSaveIn(folder, p, s) : FindClearSaveIn(folder, p, s)) {
                *pnPage = p;
                *pnSlot = s;
                return true;
            }
    return false;
}

void ScanPrevSavePage(int nPage)
{
    static SPrevGameState s_Record;
    const SSaveFolder folder = GetSaveFolder(true);
    ScanRows(nPage, [&](int i, SSaveSummary* r) {
        SYSTEMTIME t{};
        if (!ReadPrevSave(folder.Path(MakeSaveFileName(nPage, i)), &s_Record, &t))
            return false;
        r->byValid = 1;
        r->nChapter = static_cast<int>(Dword(s_Record, PREV_STATE_CHAPTER));
        r->nPlace = static_cast<int>(Dword(s_Record, PREV_STATE_PLACE));
        r->nChapterTitle = -1;
        r->time = t;
        CFrameTimer::SplitPlayTime(Dword(s_Record, PREV_STATE_PLAY_TIME), &r->wHours, &r->wMinutes, &r->wSeconds);
        return IsPrevClearSave(s_Record);
    });
}

// Reads through the shared g_SaveWork, so a scan overwrites whatever that held.
void ScanClearSavePage(int nPage)
{
    const SSaveFolder folder = GetSaveFolder(false);
    ScanRows(nPage, [&](int i, SSaveSummary* r) {
        SYSTEMTIME t{};
        if (!ReadSaveImage(folder.Path(MakeSaveFileName(nPage, i)), &g_SaveWork, &t))
            return false;
        ReadSaveSummary(g_SaveWork, t, r);
        return IsClearSave(g_SaveWork);
    });
}

void PrevSaveList_Open(int nPage, int nSlot) { SaveList_OpenAt(nPage, nSlot, ScanPrevSavePage); }
void ClearSaveList_Open(int nPage, int nSlot) { SaveList_OpenAt(nPage, nSlot, ScanClearSavePage); }

// The rescan comes first so that the shared rows belong to nPage when SaveDetail_Select runs.
int PrevSaveList_OnSelect(int nPage, int nIndex, CWindow* pWindow)
{
    ScanPrevSavePage(nPage);
    return SaveDetail_Select(0, nIndex, pWindow);
}

int ClearSaveList_OnSelect(int nPage, int nIndex, CWindow* pWindow)
{
    ScanClearSavePage(nPage);
    return SaveDetail_Select(0, nIndex, pWindow);
}

bool ThirdChpGameClear_LoadMenu(PFN_WINDOW_BACKDROP pfnBackdrop)
{
    return RunOffer({false, "ThirdChpGameClear_LoadMenu is begin.\n", "ThirdChpGameClear_LoadMenu is end.\n",
                     "ThirdChpGameClear_LoadMenu(): GameClearSaveData is not found.\n",
                     "クリアデータが見つかりました。引き継ぎますか？"},
                    pfnBackdrop);
}

// With bPrev true the pick goes to ImportPrevTitleData. The returned true does not tell whether
// anything was imported.
bool SecondChp_LoadMenu(PFN_WINDOW_BACKDROP pfnBackdrop)
{
    return RunOffer({true, "SecondChp_LoadMenu is begin.\n", "SecondChp_LoadMenu is end.\n",
                     "SecondChp_LoadMenu() : SecondChapterSaveData is not found.\n",
                     "ＫＺのクリアセーブデータが見つかりました。引き継ぎますか？"},
                    pfnBackdrop);
}
