// Data tables for window tests: items, arts and quartz records filled in
// code, installed as the table look-up for the fixture's lifetime.
#pragma once

#include <array>
#include <map>
#include <string>

#include "ui/table_lookup.h"

// Serves look-ups from three maps keyed by item, art and quartz number, which a test may fill or
// change after construction. The constructor registers the object itself and the destructor sets
// the look-up to null rather than to an earlier one, so the lifetimes of two fixtures must not
// overlap.
class CTableFixture final : public ITableLookup {
public:
    struct SItem {
        int nKind;
        std::string name;
        std::string help;
    };
    struct SArt {
        int nElement;
        std::string help;
        std::array<WORD, ELEMENT_VALUE_COUNT> crystals;
    };
    struct SQuartz {
        int nElement;
        std::array<WORD, ELEMENT_VALUE_COUNT> values;
    };

    CTableFixture() { SetTableLookup(this); }
    ~CTableFixture() override { SetTableLookup(nullptr); }
    // The registered pointer is this object's address, and a copy's destructor would clear the
    // look-up while the original still lives.
    CTableFixture(const CTableFixture&) = delete;
    CTableFixture& operator=(const CTableFixture&) = delete;

    std::map<int, SItem> items;
    std::map<int, SArt> arts;
    std::map<int, SQuartz> quartz;

    int GetItemKind(int nItem) const override;
    const char* GetItemName(int nItem) const override;
    const char* GetItemHelp(int nItem) const override;
    int GetMagicElement(int nArt) const override;
    const char* GetMagicHelp(int nArt) const override;
    bool GetMagicCrystals(int nArt, WORD (&values)[ELEMENT_VALUE_COUNT]) const override;
    bool GetQuartz(int nQuartz, int* pnElement, WORD (&values)[ELEMENT_VALUE_COUNT]) const override;
};
