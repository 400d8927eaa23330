// The data tables come from the archives: arbitrary bytes stand for every
// table (each table gets the rest of the input from an offset of its own)
// and every look-up runs with ids taken from the input. No look-up may
// read outside its block, and the rules built on them (status rebuild, arts
// by quartz, crafts by level, the quartz slot check, the inventory sort)
// must stay inside the game state.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/table_lookup.h"

namespace {

// Feeds one input through the table look-ups and then through the game rules that read the same
// tables. The header gives eight ids and an offset for each table; the bytes after it are shared
// by the tables, which may overlap. LookUp reads through what each look-up returns, by way of
// Touch, so a bad pointer or length faults at once. The second half puts the same ids into the
// party, bag, equipment and quartz slots and runs the rules over them. The tables must be
// installed first and cleared before the run's buffer goes.
constexpr size_t kIdCount = 8;
// Two bytes for each id, low byte first, then one offset byte for each text table.
constexpr size_t kHeader = 2 * kIdCount + TEXT_TABLE_COUNT;

// Being volatile, it keeps the compiler from dropping reads whose results are otherwise unused.
volatile size_t g_nSink;

// strlen runs to the terminator, so a text without one inside its block is read past the end and
// caught.
void Touch(const char* p)
{
    if (p)
        g_nSink = g_nSink + std::strlen(p);
}

// A null record counts as not found and is passed over; otherwise each of its n bytes is read.
void Touch(const BYTE* p, size_t n)
{
    for (size_t i = 0; p && i < n; ++i)
        g_nSink = g_nSink + p[i];
}

void LookUp(int id)
{
    Touch(GetNameData(id, false), NAME_RECORD_SIZE);
    Touch(GetNameData(id, true), NAME_RECORD_SIZE);
    Touch(GetNameText(id, false));
    Touch(GetNameText(id, true));
    Touch(GetMagicData(id), MAGIC_RECORD_SIZE);
    Touch(GetMagicName(id));
    Touch(GetMagicHelp(id));
    Touch(GetItemData(id), ITEM_RECORD_SIZE);
    Touch(GetItemTextData(id), ITEM_TEXT_RECORD_SIZE);
    Touch(GetItemTextData2(id), ITEM_TEXT_RECORD_SIZE);
    Touch(GetItemName(id));
    Touch(GetItemHelp(id));
    const BYTE* pBlock = nullptr;
    const BYTE* set = GetBtlSet(id, &pBlock);
    Touch(set, BTSET_RECORD_SIZE);
    Touch(GetBtlSetEntry(set, id & 7), BTSET_ENTRY_SIZE);
    Touch(GetBtlSetEx(id), BTSET_EX_RECORD_SIZE);
    Touch(GetBtlSetInfo(id), 4);
    Touch(GetBtlSetName(id));
    Touch(GetBtlSetEntryData(id, id & 3), 1);
    // One id supplies every index: 0xB7 gives entry 3, then 5 from the next three bits and 1 from
    // the two above them.
    g_nSink = g_nSink + GetBtlSetValue(id, id & 3, (id >> 2) & 7, (id >> 5) & 3);
    Touch(GetTownData(id), 2);
    Touch(GetQuestData(id), QUEST_RECORD_SIZE);
    Touch(GetQuestName(id));
    Touch(GetQuestText(id));
    Touch(GetQuestString(id, id & 31));
    // An id of -1 gives 31 here and, shifted, stays -1, so a negative index is tried too.
    Touch(GetStatusData(id & 31, id >> 4), STATUS_ROW_SIZE);
    Touch(GetGearcoreTreeData(id), GEC_RECORD_SIZE);
    Touch(GetMagQrtData(id), MAGQRT_RECORD_SIZE);
    Touch(GetQuartzData(id), QUARTZ_RECORD_SIZE);
    Touch(GetCookData(id), COOK_RECORD_SIZE);
    Touch(GetCookName(id));
    Touch(GetCookHelp(id));
    Touch(GetSltGetData(id), SLTGET_RECORD_SIZE);
    Touch(GetCraftGet(id), 4);
    // The low bit of the id picks the selector, so odd and even ids read the memo data under
    // different settings.
    SetMemoTableSelector(static_cast<BYTE>(id & 1));
    Touch(GetMemoData(id), MEMO_RECORD_SIZE);
    Touch(GetMemoText(id));
    Touch(GetBookData(static_cast<DWORD>(id)), BOOK_RECORD_SIZE);
    const BYTE* link = GetChainLink(id & 15, id >> 4, id & 8);
    Touch(link, 2);
    Touch(GetChainData(link), 2);
    Touch(GetChainSubRecord(link, id & 7), 2);
    g_nSink = g_nSink + GetChainValue(link, id & 7);
    int pos = 0;
    Touch(GetDropItemData(id, &pos), DROP_RECORD_SIZE);
    Touch(GetTitleData(id), 1);
    Touch(GetTitleName(id));
    Touch(GetTitleHelp(id));
    Touch(FindMmtData(id), MMT_RECORD_SIZE);

    const ITableLookup& t = GetTableLookup();
    WORD values[ELEMENT_VALUE_COUNT];
    int nElement = 0;
    g_nSink = g_nSink + t.GetItemKind(id) + t.GetMagicElement(id) + t.GetMagicCrystals(id, values) +
              t.GetQuartz(id, &nElement, values) + GetItemIcon(id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    // A copy of its own makes the end of the tables the end of a heap block, where a read too far
    // can be noticed.
    std::vector<uint8_t> rest(data + kHeader, data + size);
    for (int i = 0; i < TEXT_TABLE_COUNT; ++i) {
        // The offset counts in steps of four and is clamped: byte 10 means 40, but with only 30
        // bytes left the table starts at 30 and is empty.
        const size_t from = std::min<size_t>(rest.size(), static_cast<size_t>(data[2 * kIdCount + i]) * 4);
        SetTextTable(static_cast<ETextTable>(i), rest.data() + from, static_cast<DWORD>(rest.size() - from));
    }
    InstallDataTableLookup();
    // Hooks that do nothing take the rules' notices while the run lasts.
    SetRuleNoticeHooks({[](int) {}, [](const char*) {}});

    // Six fixed ids cover the negative, zero and large cases whatever the input; the input's own
    // follow from index 6.
    int ids[kIdCount + 6] = {-1, 0, 255, 999, 9999, 10000};
    for (size_t i = 0; i < kIdCount; ++i)
        ids[6 + i] = data[2 * i] | (data[2 * i + 1] << 8);
    for (int id : ids)
        LookUp(id);

    // The rules that walk the records.
    std::memset(&g_GameState, 0, sizeof(g_GameState));
    // Character i stands at party position i and gets the id as an item, a piece of equipment and
    // a quartz; the remainders keep the slot numbers in range.
    for (size_t i = 0; i < kIdCount; ++i) {
        const int c = static_cast<int>(i);
        g_GameState.m_dwParty[i] = static_cast<DWORD>(c);
        g_GameState.m_Items[i] = SItemSlot{static_cast<WORD>(ids[6 + i]), 1};
        g_GameState.m_wEquip[c][i % EQUIP_SLOT_COUNT] = static_cast<WORD>(ids[6 + i]);
        g_GameState.m_Quartz[c][i % QUARTZ_SLOT_COUNT] = SQuartzSlot{static_cast<WORD>(ids[6 + i]), static_cast<WORD>(i & 3)};
    }
    for (int c = 0; c < static_cast<int>(kIdCount); ++c) {
        // The level is cut to 0-255 and set before the status, arts and crafts are worked out.
        SetChrLevel(c, ids[6 + c] & 0xFF, true);
        RecalcChrStatus(c, false);
        RebuildChrArts(c);
        LearnCraftsByLevel(c, 150);
        LearnCraft(c, ids[6 + c]);
        for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s)
            g_nSink = g_nSink + CheckQuartzSlot(c, ids[6 + c], s);
        g_nSink = g_nSink + ApplyQuartzCut(c, 100) + CanChrEquip(c, ids[6 + c]) + GetEquipSlot(ids[6 + c]);
    }
    SortItems();
    g_nSink = g_nSink + GetItemCount(ids[6], true) + GetItemRoom(ids[7]) + AddItem(ids[8], 3) + RemoveItem(ids[9], 1);
    UpdateQuartzRegen(2500.0f);

    SetRuleNoticeHooks({});
    SetTableLookup(nullptr);
    // The tables point into rest, which is freed on return, so they are cleared while it still
    // exists.
    ClearTextTables();
    return 0;
}
