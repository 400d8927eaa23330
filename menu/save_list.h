// Save files by page and slot, the page summaries, the slot list with its
// detail window, and the load and save screens.
#pragma once

#include <string>

#include "core/game_state_types.h"
#include "script/save_file.h"
#include "ui/menu.h"

constexpr int SAVE_ROWS = 10;
constexpr int SAVE_PAGE_COUNT = 101;
constexpr int SAVE_LAST_ACCESS_MAX = SAVE_PAGE_COUNT * SAVE_ROWS - 1;

constexpr BYTE SAVE_MODE_SAVE = 0;
constexpr BYTE SAVE_MODE_LOAD = 1;
// Detail window modes.
constexpr int SAVE_DETAIL_PREV = 0;
constexpr int SAVE_DETAIL_THIS = 1;

constexpr DWORD GAME_FLAG_LOADED = 0x200000;

// One row of the shown page.
struct SSaveSummary {
    BYTE byValid;
    int nChapter;
    int nPlace;
    int nChapterTitle;  // T_TITLE record; -1 for the previous title's saves
    SYSTEMTIME time;    // the file's last write, local
    WORD wHours, wMinutes, wSeconds;
};

// The list's page state, rebuilt by every scan.
struct SSaveListState {
    SSaveSummary rows[SAVE_ROWS];
    DWORD dwEnables[SAVE_ROWS];
    int nNewest;  // -1 none
    int nPage;
    BYTE byMode;
};
extern SSaveListState g_SaveList;

// The file name (not the path) of the slot chosen last for loading or
// saving; the title and the field loop hand it to LoadSaveFile.
extern std::string g_strSaveFileName;

class CSaveListMenu : public CMenu {
public:
    void Update() override;
    void DrawContents() override;
    void DrawCursor() override;
    int Input(DWORD dwTrigger, int nPointerX, int nPointerY) override;
    int GetRowAtPoint() override;
    void GetCursorPoint(POINT* pPoint) override;
    void CursorLeft() override;
    void CursorRight() override;
    // Goes to a page; the page callback rescans it.
    void GoToPage(int nPage);
};

class CSaveDetailWindow : public CWindow {
public:
    ~CSaveDetailWindow() override;
    void Update() override;
    void Draw() override;
    void DrawContents() override;
    void Release() override;
    void DrawFaces();

    int m_nMode = SAVE_DETAIL_THIS;
    IDirect3DTexture8* m_pThumbnail = nullptr;
    bool m_bThumbnailDirty = true;
};

extern CSaveListMenu g_SaveListMenu;
extern CSaveDetailWindow g_SaveDetailWindow;

// "SVDAT%03d.SAV" (number page x 10 + slot + 1) or, on the autosave page,
// "Auto%01d.sav"; slot and page out of range give an empty name.
std::string MakeSaveFileName(int nPage, int nSlot);
// A save folder worked out once (the user folder look-up is slow), with the
// file-name ending the LOG_ID setting gives; Path is what GetSavePath or
// GetPrevSavePath would give for the name.
struct SSaveFolder {
    std::string folder;
    std::string suffix;
    std::string Path(const std::string& name) const;
};
SSaveFolder GetSaveFolder(bool bPrevTitle);
// Full path of a save of this title or of the previous one.
std::string GetSaveFilePath(const std::string& name);
std::string GetPrevSaveFilePath(const std::string& name);
// Reads a file of exactly dwSize bytes whole; its write time when asked.
bool ReadExactFile(const std::string& path, void* pBuffer, DWORD dwSize, SYSTEMTIME* pTime);
bool ReadSaveImage(const std::string& path, SGameState* pImage, SYSTEMTIME* pTime);
// A game-state image's clear test: cleared flag, the last place and chapter.
bool IsClearSave(const SGameState& image);
// The chapter-title record of an image (10 for an episode).
int GetChapterTitle(const SGameState& image);
void ReadSaveSummary(const SGameState& image, const SYSTEMTIME& time, SSaveSummary* pRow);
// Marks the newest valid row (later slots win equal times).
void FindNewestSaveRow();
// Page and row of the LastAccessFile setting, clamped to the pages.
void GetLastAccessSlot(int* pnPage, int* pnRow);

void ScanSavePage(int nPage);
void SaveList_Open(int nUnused);
// Opens the list on a page and row after scanning it with pfnScan (the
// newest row on the autosave page).
void SaveList_OpenAt(int nPage, int nRow, void (*pfnScan)(int nPage));
void SaveDetail_Open(int nMode);
int SaveDetail_Select(int nTab, int nIndex, CWindow* pWindow);
int SaveList_OnSelect(int nPage, int nIndex, CWindow* pWindow);
void LoadSaveDetail();
// Closes and hides the list, the detail and the camp data sub-menu.
void SaveList_CloseAll();

// The load screen: true when a save was chosen (its name in
// g_strSaveFileName).
bool LoadGameMenu(PFN_WINDOW_BACKDROP pfnBackdrop);
// The save screen of the script's save command; always false.
bool SaveGameMenu();

// Start-up (before InitMenuGlobals): hands the save list and its layout
// operation to the shared menus.
void InstallMenuScreens();
