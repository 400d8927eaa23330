// What windows read of the game's data tables: item kinds, names and help
// texts, art elements and help texts, crystal amounts of arts, quartz
// elements and values. The game state installs its tables at start-up;
// tests install fixtures. Also the icon helpers that depend on them.
#pragma once

#include "win_types.h"

// A quartz item's quartz record is its item id less this base.
constexpr int QUARTZ_ITEM_BASE = 600;
constexpr int ITEM_KIND_QUARTZ = 18;
constexpr int ELEMENT_VALUE_COUNT = 7;

class ITableLookup {
public:
    virtual ~ITableLookup() = default;
    // The item record's kind byte; -1 when the id has no record.
    virtual int GetItemKind(int nItem) const = 0;
    // Zero-terminated Shift-JIS texts; null when there is none.
    virtual const char* GetItemName(int nItem) const = 0;
    virtual const char* GetItemHelp(int nItem) const = 0;
    // The art record's element byte (0..7); -1 when the number has no record.
    virtual int GetMagicElement(int nArt) const = 0;
    virtual const char* GetMagicHelp(int nArt) const = 0;
    // The crystal amounts shown in an art's help; false when none.
    virtual bool GetMagicCrystals(int nArt, WORD (&values)[ELEMENT_VALUE_COUNT]) const = 0;
    // Quartz record q (item id - QUARTZ_ITEM_BASE): its element (0..6) and
    // element values; false when there is no such record.
    virtual bool GetQuartz(int nQuartz, int* pnElement, WORD (&values)[ELEMENT_VALUE_COUNT]) const = 0;
};

// Null restores the empty tables (every look-up finds nothing).
void SetTableLookup(const ITableLookup* pTables);
// Never null.
const ITableLookup& GetTableLookup();

inline int GetElementIcon(int nElement) { return 55 + nElement; }
inline int GetQuartzIcon(int nElement) { return 89 + nElement; }
inline int GetCrystalIcon(int nElement) { return 185 + nElement; }
// The item's kind byte, which doubles as its icon number; a quartz shows the
// icon of its element. An id without a record, or a quartz id without a
// quartz record, gives icon 0.
int GetItemIcon(int nItem);
// Whether an item kind belongs to a tab (category 0..7) of the item lists.
bool IsItemInCategory(int nCategory, int nKind);
