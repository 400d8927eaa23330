// The equipment-device workshop (shop types 5 and 8): crystals open and
// upgrade the slots of a member's device and synthesise quartz; the
// crystal exchange of the shops is offered too. A type-8 workshop offers
// the quartz of the catalogue's workshops element by element.
#pragma once

#include "menu/shop.h"

// RunFactoryScreen's screens.
constexpr int FACTORY_SCREEN_SLOTS = 2;
constexpr int FACTORY_SCREEN_SYNTHESIS = 4;
constexpr int FACTORY_SCREEN_EXCHANGE = 6;
// ChooseMember on cancel, and when nobody can be chosen.
constexpr int FACTORY_NO_MEMBER = -2;

// Sound effects of the workshop.
constexpr int FACTORY_SE_REFUSED = 3;
constexpr int FACTORY_SE_SYNTHESISED = 21;
constexpr int FACTORY_SE_UPGRADED = 22;

// 1: the slots (a member chosen again after each slot screen); 2: synthesis.
void FactoryEntry(int nEntry);
// The party position chosen (rows are the playable members of positions
// 0..3), or FACTORY_NO_MEMBER. Without bKeepCursor the cursor starts on
// the first row for this call only; bListed: the chooser is already in
// the window list.
int ChooseMember(int x, int y, bool bKeepCursor, int nUnused1, int nUnused2, int nUnused3, bool bClose,
                 bool bListed);
void FactorySlotUpgrade(int nPosition, int nSlot);
void FactorySynthesize(int nItem);
void FactoryCatalogueSynthesis();

// The seven crystal costs of raising a slot from a level (0..2), read
// within the character's T_SLTGET record; false (all 0) when there is
// none or the block lies outside the table.
bool GetSlotUpgradeCosts(int nChr, int nSlot, int nLevel, int (&nCosts)[KIRAL_COUNT]);
// The slot screen's rows (the device menu's slot rows): along each line
// of the tree, level 1 or 2 can be upgraded, level 0 opened (and ends the
// line's walk), level 3 and anything past an unopened slot cannot.
void FactorySlotRows(int nChr);

// Elements (bits 0..6) of the quartz the catalogue's workshops sell, and
// that element's quartz (each once, at most 256) into g_ShopData; both
// over a shop table already read.
int CollectCatalogueElements(const BYTE* pTable, DWORD dwSize);
int CollectCatalogueQuartz(const BYTE* pTable, DWORD dwSize, int nElement);
// The synthesis list of the first nCount goods of g_ShopData, sorted.
void SynthesisList_Open(int nCount);

// What the crystal window shows in kind k's brackets in modes 2 (the
// selection is a slot of the member at the window's party position) and
// 3 (a quartz): the text (empty: nothing) and its colour.
struct SKiralCostCell {
    char szText[8] = {};
    int nColor = 0;
};
void GetKiralCostCells(int nMode, int nPosition, int nSelection, SKiralCostCell (&cells)[KIRAL_COUNT]);

// Selection callbacks.
int FactoryMenuHelp(int nTab, int nIndex, CWindow* pWindow);
int ChooseMemberHelp(int nTab, int nIndex, CWindow* pWindow);
int SlotHelp(int nTab, int nIndex, CWindow* pWindow);
int SynthesisHelp(int nTab, int nIndex, CWindow* pWindow);
int ElementHelp(int nTab, int nIndex, CWindow* pWindow);

extern CMenu g_FactoryMemberMenu;
extern CItemList g_SynthesisList;
