// The item list of the camp (and of scripts that ask the player for an
// item): the inventory under eight category tabs with icons and counts,
// and what a chosen item does (use on a member, discard). The shops' lists
// derive from it; the crystal window shows the held Kiral.
#pragma once

#include "ui/list_window.h"

// Item record flag bits.
constexpr BYTE ITEM_FLAG_CAMP_USE = 0x02;
constexpr BYTE ITEM_FLAG_DISCARD = 0x04;
constexpr BYTE ITEM_FLAG_NO_TARGET = 0x40;
constexpr int ITEM_KIND_KEY = 21;

class CItemList : public CListWindow {
public:
    void Update() override;
    // x the list slides in to from the right edge while it opens.
    float m_fOpenX = 192.0f;
    int m_nIds[WINDOW_MAX_ITEMS] = {};
    DWORD m_dwEnables[WINDOW_MAX_ITEMS] = {};
};

// A list slides in from the right edge to fOpenX with its fade.
void SlideFromRight(CWindow* pWindow, float fOpenX);

// Rows of the inventory slots whose kind belongs to the tab, with icon
// (quartz: its element's), count and name; pfnEnable decides each row
// (null: all). Returns the row count.
int FillItemRows(CItemList* pList, int nTab, bool (*pfnEnable)(int nItem));

// The camp's list: rows enabled when the item may be used or discarded.
void CampItemList_Fill();
// Lays the list out, lists and opens it (the pointer onto its cursor when
// asked).
void CampItemList_Show(bool bPlaceCursor);
// The script's item_list: the list filled and shown; a decided row is the
// choice (cancel counts as choosing no item).
void OpenCampItemList();
int GetCampItemChoice();
int GetCampItemValue(int nIndex);

// The use/discard menu for an item, and the use.
void CampItemTarget(int x, int y, int nItem);
// What the action menu offers (use, discard) for an item's flags.
void GetItemActions(int nItem, bool* pbUse, bool* pbDiscard);

extern CItemList g_CampItemList;
extern CMenu g_ItemActionMenu;

// The held crystals; mode 0 counts only.
class CKiralWindow : public CWindow {
public:
    void Open(int x, int y, int nMode);
    void DrawContents() override;
    int m_nMode = 0;
    int m_nSelection = -1;
    int m_nChr = 255;
};
extern CKiralWindow g_KiralWindow;
