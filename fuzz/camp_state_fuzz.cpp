// Arbitrary game-state bytes (a loaded save may hold anything: the party,
// the formation cells, the Z-Crafts, the equipment, the camp's disable
// mask) through the camp's page fills: the party panel, the status view,
// the equipment candidates, the crafts, the item list, the formation grid
// and the field's buttons. The bytes repeat over the record so that far
// fields get values too.
#include <cstdint>
#include <cstring>

#include "menu/camp_item_list.h"
#include "menu/camp_menu.h"
#include "menu/formation.h"
#include "menu/hud_buttons.h"
#include "menu/party_panel.h"
#include "menu/status_window.h"
#include "script/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    BYTE* p = reinterpret_cast<BYTE*>(&g_GameState);
    for (size_t i = 0; i < sizeof(SGameState); ++i)
        p[i] = data[i % size];

    CPartyPanel& panel = g_CampPartyPanel;
    panel.FillMembers();
    for (int i = 0; i < panel.m_nMemberCount; ++i) {
        const int c = panel.GetChr(i);
        SStatusView v;
        ComputeStatusView(c, STATUS_MODE_EQUIP, data[0] % 6, g_GameState.m_wEquip[c % CHR_COUNT][0], &v);
        ComputeStatusView(c, STATUS_MODE_QUARTZ, data[0] % 8, g_GameState.m_Quartz[c % CHR_COUNT][0].m_wQuartz, &v);
        for (int s = 0; s < EQUIP_SLOT_COUNT; ++s)
            EquipCandidates_Fill(c, EquipSlotKind(s));
        CraftsWindow_Fill(c);
    }
    for (int t = 0; t < LIST_TAB_COUNT; ++t) {
        g_CampItemList.m_nTab = t;
        CampItemList_Fill();
        for (int i = 0; i < g_CampItemList.m_nItemCount; ++i) {
            bool bUse = false, bDiscard = false;
            GetItemActions(GetCampItemValue(i), &bUse, &bDiscard);
        }
    }
    for (int n = 0; n < FORMATION_CELLS + 1; ++n) {
        FormationMemberAt(n);
        g_FormationGrid.m_nCursor = (n * 7) % FORMATION_CELLS;
        FormationGrid_Move(n);
    }
    ZBreakList_Open();
    g_ZBreakMenu.m_wState |= WINDOW_DIRTY;
    ZCraftHelp(0, data[0] % 6, &g_ZBreakMenu);
    OpenHudButtons();
    g_CampMenuBar.m_byDisable = g_GameState.m_byCampMenu;
    for (int e = -2; e < 9; ++e)
        g_CampMenuBar.IsEntryEnabled(e);
    HideCampWindows();
    return 0;
}
