// Arbitrary device trees, slot-cost and quartz tables, item records,
// slot levels, set quartz and held quartz: the tree read within its
// table, the line totals, the camp's slot, arts (plain and with a quartz
// tried) and quartz-list fills, the workshop's slot states and the costs
// the crystal window shows.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "menu/factory.h"
#include "menu/gearcore.h"
#include "script/data_table.h"
#include "script/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    for (DWORD& dw : g_GameState.m_dwParty)
        dw = 255;
    const int nChr = r.Byte() % 34 - 1;
    const int nCursor = r.Byte() % 9 - 1;
    const int nListRow = r.Byte() % 6 - 1;
    g_GameState.m_dwParty[0] = nChr < 0 ? 255 : static_cast<DWORD>(nChr);
    SQuartzSlot slots[QUARTZ_SLOT_COUNT];
    for (SQuartzSlot& q : slots) {
        q.m_wQuartz = r.Word();
        q.m_wLevel = static_cast<WORD>(r.Byte() % 5);
    }
    if (nChr >= 0 && nChr < CHR_COUNT)
        std::memcpy(g_GameState.m_Quartz[nChr], slots, sizeof(slots));
    const int nItems = r.Byte() % 8;
    for (int i = 0; i < nItems; ++i) {
        g_GameState.m_Items[i].m_wId = r.Word();
        g_GameState.m_Items[i].m_wCount = r.Byte();
    }
    for (DWORD& dw : g_GameState.m_dwKiral)
        dw = r.Word();
    // The tables, each copied so that reading past it is caught.
    const ETextTable tables[] = {T_GEC, T_SLTGET, T_QUARTZ, T_ITEM};
    std::vector<BYTE> blocks[4];
    for (int t = 0; t < 4; ++t) {
        const size_t n = std::min<size_t>(r.Word(), r.n);
        blocks[t].assign(r.p, r.p + n);
        r.p += n;
        r.n -= n;
        SetTextTable(tables[t], blocks[t].empty() ? nullptr : blocks[t].data(), static_cast<DWORD>(blocks[t].size()));
    }
    InstallDataTableLookup();

    SGearcoreTree tree;
    ReadGearcoreTree(nChr, &tree);
    SGearcoreLines lines;
    ComputeGearcoreLines(nChr, nCursor, &lines);
    const int nSlot = nCursor < 0 ? 0 : nCursor % QUARTZ_SLOT_COUNT;
    g_GearcoreMenu.m_nChr = nChr;
    g_GearcoreMenu.m_nCursor = nCursor;
    CampGearcore_FillSlots(nChr);
    if (nChr >= 0 && nChr < CHR_COUNT) {
        CampGearcore_FillQuartz(nChr, nSlot);
        g_QuartzListMenu.m_nTop = 0;
        g_QuartzListMenu.m_nCursor = nListRow;
        CampGearcore_FillArts(nChr, true);
    }
    FactorySlotRows(nChr);
    g_GearcoreLineWindow.m_nChr = nChr;
    g_GearcoreLineWindow.ComputeLines();
    int nCosts[KIRAL_COUNT];
    for (int l = -1; l <= 3; ++l)
        GetSlotUpgradeCosts(nChr, nSlot, l, nCosts);
    SKiralCostCell cells[KIRAL_COUNT];
    GetKiralCostCells(2, 0, nSlot, cells);
    GetKiralCostCells(3, 0, slots[0].m_wQuartz, cells);
    SQuartzInfo q;
    GetQuartzInfo(slots[1].m_wQuartz, &q);

    for (ETextTable t : tables)
        SetTextTable(t, nullptr, 0);
    return 0;
}
