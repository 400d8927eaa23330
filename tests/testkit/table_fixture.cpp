/*
 * Answers item, art and quartz look-ups from the maps that a test fills in the fixture. The
 * getters search with find, so looking up an absent key adds no record and yields -1, a null
 * pointer or false. Text results point into the stored strings and hold only until that record is
 * changed or erased.
 */
#include "testkit/table_fixture.h"

int CTableFixture::GetItemKind(int nItem) const
{
    auto it = items.find(nItem);
    return it == items.end() ? -1 : it->second.nKind;
}

const char* CTableFixture::GetItemName(int nItem) const
{
    auto it = items.find(nItem);
    return it == items.end() ? nullptr : it->second.name.c_str();
}

const char* CTableFixture::GetItemHelp(int nItem) const
{
    auto it = items.find(nItem);
    return it == items.end() ? nullptr : it->second.help.c_str();
}

int CTableFixture::GetMagicElement(int nArt) const
{
    auto it = arts.find(nArt);
    return it == arts.end() ? -1 : it->second.nElement;
}

const char* CTableFixture::GetMagicHelp(int nArt) const
{
    auto it = arts.find(nArt);
    return it == arts.end() ? nullptr : it->second.help.c_str();
}

bool CTableFixture::GetMagicCrystals(int nArt, WORD (&values)[ELEMENT_VALUE_COUNT]) const
{
    auto it = arts.find(nArt);
    if (it == arts.end())
        return false;
    for (int i = 0; i < ELEMENT_VALUE_COUNT; ++i)
        values[i] = it->second.crystals[i];
    return true;
}

bool CTableFixture::GetQuartz(int nQuartz, int* pnElement, WORD (&values)[ELEMENT_VALUE_COUNT]) const
{
    // When the key is absent, both outputs keep what the caller had in them.
    auto it = quartz.find(nQuartz);
    if (it == quartz.end())
        return false;
    *pnElement = it->second.nElement;
    for (int i = 0; i < ELEMENT_VALUE_COUNT; ++i)
        values[i] = it->second.values[i];
    return true;
}
