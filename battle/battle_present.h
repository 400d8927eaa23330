// What the player sees of the battle beyond the objects: the arts, crafts
// and items sub-menu, the number renderer, the aim points of the camera,
// and the condition icons.
#pragma once

#include "battle/battle.h"

class CWindow;

constexpr int BT_SUBMENU_ARTS = 1;
constexpr int BT_SUBMENU_CRAFTS = 2;
constexpr int BT_SUBMENU_ITEMS = 5;
constexpr int BT_SUBMENU_MAX = 1800;
constexpr BYTE BT_NO_TABLE_INDEX = 0xFF;

// The sub-menu's entries beside the list window's own columns.
struct SBtSubMenu {
    const char* pszName[BT_SUBMENU_MAX];
    int nId[BT_SUBMENU_MAX];
    DWORD dwEnabled[BT_SUBMENU_MAX];
    BYTE byTableIndex[BT_SUBMENU_MAX];
};
extern SBtSubMenu g_BtSubMenu;

// Order of two craft entries (id, table index) for the comparator object:
// sort word, then learn level; -1, 0 or 1.
int CompareBattleItems(const SBtObjWork* pObj, int nIdA, int nIdB);
// Selection callback of the arts and craft lists.
int OnSubMenuSelect(int nTab, int nIndex, CWindow* pList);

// A number of up to five digits from battle texture 2 (styles 0-2).
void DrawBattleNumber(int nValue, float x, float y, float w, float h, int nStyle, float fOverlap, bool bCentred,
                      DWORD dwColor, DWORD dwColor2);

// Mean aim point of the object's targets (y 0 when flattened).
D3DXVECTOR3* GetTargetsCentre(D3DXVECTOR3* pOut, const SBtObjWork* pObj, bool bFlatten);

// One condition icon (table index 1-32) at a virtual-screen point.
void DrawConditionIcon(int nIndex, float x, float y, DWORD dwColor);
