// The episode notebook: the party's quests and episodes by tab, one entry
// per double page, the record page with the battle counters and the memo
// pages, with page turns between entries.
#pragma once

#include "ui/menu.h"

constexpr int SCHEDULE_TAB_MAX = 14;
constexpr int SCHEDULE_ENTRY_MAX = 24;
constexpr int SCHEDULE_QUEST_MAX = 98;
constexpr int SCHEDULE_LABEL_BYTES = 8;
constexpr int SCHEDULE_TURN_SLOTS = 24;
constexpr int SCHEDULE_REMEMBERED_TABS = 16;
constexpr DWORD SCHEDULE_TURN_MS = 360;  // 180 steps of 2 ms
constexpr DWORD SCHEDULE_SHEET_ENTRY = 0x200020;
// An episode's picture n is entry 0x24009F + n, 207 x 175 pixels.
constexpr DWORD SCHEDULE_EPISODE_PICTURE_FIRST = 0x24009F;
constexpr int SCHEDULE_EPISODE_PICTURE_W = 207;
constexpr int SCHEDULE_EPISODE_PICTURE_H = 175;

// Quest state flags the notebook reads.
constexpr WORD QUEST_KNOWN = 0x02;
constexpr WORD QUEST_NOTED = 0x04;
constexpr WORD QUEST_UNDER_WAY = 0x08;
constexpr WORD QUEST_REPORTED = 0x10;
constexpr WORD QUEST_FINISHED = 0x20;
constexpr WORD QUEST_LISTED_MASK = 0x36;
// T_QUEST record fields.
constexpr int QUEST_KIND = 2;
constexpr int QUEST_PICTURE = 3;
constexpr int QUEST_SORT = 4;
constexpr int QUEST_REWARD = 6;
constexpr int QUEST_STRINGS = 22;  // steps, or episode line, place, question, answer, contents, bonus, title
constexpr int QUEST_EPISODE_KIND = 11;

// Status marks (cells of the picture sheet).
constexpr int SCHEDULE_MARK_UNDER_WAY = 0;
constexpr int SCHEDULE_MARK_FINISHED = 1;
constexpr int SCHEDULE_MARK_NONE = 4;

// What the notebook shows now.
struct SScheduleState {
    int nTabs[SCHEDULE_TAB_MAX] = {};
    int nTabCount = 0;
    int nListed[SCHEDULE_QUEST_MAX] = {};
    int nListedCount = 0;
    int nTab = 0;
    int nEntries[SCHEDULE_ENTRY_MAX] = {};
    char szLabels[SCHEDULE_ENTRY_MAX][SCHEDULE_LABEL_BYTES + 1] = {};
    const char* pszLabels[SCHEDULE_ENTRY_MAX] = {};
    int nEntryCount = 0;
    int nRow = 0;
    // Page turns: start times (0 idle), direction and width of each.
    DWORD dwTurnStart[SCHEDULE_TURN_SLOTS] = {};
    bool bTurnBack[SCHEDULE_TURN_SLOTS] = {};
    bool bTurnWide[SCHEDULE_TURN_SLOTS] = {};
    int nNextTurn = 0;
};
extern SScheduleState g_Schedule;

// The notebook's windows are written on its pictures: none has a frame.
class CScheduleList : public CMenu {
public:
    void DrawBackground() override {}
    void DrawContents() override;
    void DrawCursor() override;
};

// One page of the double page; the right one also draws the turns.
class CSchedulePage : public CWindow {
public:
    void DrawBackground() override {}
    void Draw() override;
    bool m_bRight = false;
};

// The book's background (768 x 512) with the tab icons.
class CScheduleBack : public CWindow {
public:
    void DrawBackground() override {}
    void Draw() override;
    void DrawContents() override;
    int m_nPicture = -1;
    int m_nShown = -1;
};

extern CScheduleList g_ScheduleList;
extern CSchedulePage g_ScheduleLeft;
extern CSchedulePage g_ScheduleRight;
extern CScheduleBack g_ScheduleBack;

// Tabs [0, 1] and one per kind of the listed quests, sorted; the listed
// quests (any of the mask's flags), from index 1 to the table's end.
void Schedule_BuildTabs();
// The entries of a tab: quests of its kind by sort key, or the memo rows.
void Schedule_FillEntries(int nTab);
// The tab's remembered row when valid, else 0.
int Schedule_RememberedRow(int nTab);
int GetScheduleMark(int nQuest);
const char* GetScheduleStatusText(int nQuest);
// The episode's reward line.
const char* FormatScheduleReward(int nQuest, char (&sz)[64]);
// Starts n page turns 30 ms apart from now.
void Schedule_StartTurns(int nCount, bool bBack, bool bWideEveryOther, DWORD dwNow);
// Frees finished turns; the number still running.
int Schedule_UpdateTurns(DWORD dwNow);
// The background picture entry of index n (0..27); 0 outside.
DWORD GetScheduleBackEntry(int n);

void Schedule_Open(int nMode);
// The notebook's windows opened on its remembered tab; false, with
// nothing open, when its picture sheet cannot be loaded.
bool Schedule_Show(const int* pnListed, int nCount);
// Closes them, frees the sheet and remembers the tab.
void Schedule_Hide();
// Shows the notebook until cancel.
void Schedule_Main(const int* pnListed, int nCount);
void Schedule_DrawPage(int nQuest);
