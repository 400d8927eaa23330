// Arbitrary quest and memo tables (T_QUEST, T_MEMO) and the notebook's
// game-state fields (quest records, last tab and rows) through the tabs,
// the entries of every tab, the marks, status and reward texts and the
// page turns.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "menu/notebook.h"
#include "script/data_table.h"
#include "script/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    for (int i = 0; i < 100; ++i) {
        g_GameState.m_Quest[i].m_wFlags = r.Byte();
        g_GameState.m_Quest[i].m_sCounterB = static_cast<SHORT>(r.Word());
        g_GameState.m_Quest[i].m_wFlagWord = r.Word();
    }
    g_GameState.m_nNotebookValue[0] = static_cast<int>(r.Dword());
    for (BYTE& b : g_GameState.m_byNotebook)
        b = r.Byte();
    const size_t nQuest = r.Word() % (r.n + 1);
    const std::vector<BYTE> quests(r.p, r.p + nQuest);
    const std::vector<BYTE> memos(r.p + nQuest, r.p + r.n);
    SetTextTable(T_QUEST, quests.data(), static_cast<DWORD>(quests.size()));
    SetTextTable(T_MEMO, memos.data(), static_cast<DWORD>(memos.size()));
    Schedule_BuildTabs();
    for (int t = 0; t < g_Schedule.nTabCount; ++t) {
        Schedule_FillEntries(t);
        Schedule_RememberedRow(t);
        for (int i = 0; i < g_Schedule.nEntryCount; ++i) {
            const int q = g_Schedule.nEntries[i];
            char sz[64];
            GetScheduleMark(q);
            GetScheduleStatusText(q);
            FormatScheduleReward(q, sz);
        }
    }
    Schedule_StartTurns(data[0] % 40, (data[0] & 1) != 0, true, 1000);
    Schedule_UpdateTurns(1000 + data[0]);
    g_Schedule = SScheduleState{};
    ClearTextTables();
    return 0;
}
