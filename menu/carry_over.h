// Carry-over of clear data into a new game: the search for a clear save of
// this title and of the previous one, the offer, the pick in the slot list,
// and the previous title's record as far as it is read.
#pragma once

#include <string>

#include "core/game_state_types.h"
#include "ui/window.h"

constexpr DWORD PREV_SAVE_FILE_SIZE = PREV_GAME_STATE_SIZE;

// Fields of the previous title's record.
constexpr DWORD PREV_STATE_PLAY_TIME = 20;
constexpr DWORD PREV_STATE_THUMBNAIL = 44;
constexpr DWORD PREV_STATE_PARTY = 128044;
constexpr DWORD PREV_STATE_STATUS = 128076;
constexpr DWORD PREV_STATE_CHAPTER = 152444;
constexpr DWORD PREV_STATE_PLACE = 152448;
constexpr DWORD PREV_STATE_PROGRESS = 153697;

extern SPrevGameState g_PrevSaveImage;

bool ReadPrevSave(const std::string& path, SPrevGameState* pRecord, SYSTEMTIME* pTime);
bool IsPrevClearSave(const SPrevGameState& record);
// What the detail window shows of a previous-title save.
void ConvertPrevSave(SGameState* pNew, const SPrevGameState& old);
bool FindPrevClearSave(int nPage, int nSlot);
bool FindClearSave(int nPage, int nSlot);
// The first slot, page-major, whose save passes the test; false when none.
bool SearchClearSave(bool bPrevTitle, int* pnPage, int* pnSlot);

void ScanPrevSavePage(int nPage);
void ScanClearSavePage(int nPage);
void PrevSaveList_Open(int nPage, int nSlot);
void ClearSaveList_Open(int nPage, int nSlot);
int PrevSaveList_OnSelect(int nPage, int nIndex, CWindow* pWindow);
int ClearSaveList_OnSelect(int nPage, int nIndex, CWindow* pWindow);

// The two offers; both always true.
bool ThirdChpGameClear_LoadMenu(PFN_WINDOW_BACKDROP pfnBackdrop);
bool SecondChp_LoadMenu(PFN_WINDOW_BACKDROP pfnBackdrop);

// The previous title's chapter name and subtitle of a chapter: story texts
// the program does not hold, so empty.
const char* GetPrevChapterName(int nChapter);
const char* GetPrevChapterSubtitle(int nChapter);
