// Help texts from arbitrary table data (item kinds, quartz elements and
// values, help texts come from the data files): every mode's text is built
// and drawn into a help window's surface. Nothing may read past a table
// text or write past the text buffer or the surface.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/font.h"
#include "ui/help_window.h"
#include "ui/table_lookup.h"

namespace {

// Builds and draws help texts from table answers that the input decides. CFuzzTables stands in for
// the table look-up and gives the same kind, element, values and text whatever id is asked. The
// entry point fills it from the head of the input, installs it, and draws each help mode but the
// set-text one into a surface sized to the window. The fake tables, surface and icon sheet are
// lent by pointer, so they are taken back before the run ends.
class CFuzzTables final : public ITableLookup {
public:
    int nKind = 0;
    int nElement = 0;
    WORD values[ELEMENT_VALUE_COUNT] = {};
    std::string help;
    int GetItemKind(int) const override { return nKind; }
    const char* GetItemName(int) const override { return help.c_str(); }
    const char* GetItemHelp(int) const override { return help.c_str(); }
    int GetMagicElement(int) const override { return nElement; }
    const char* GetMagicHelp(int) const override { return help.c_str(); }
    bool GetMagicCrystals(int, WORD (&v)[ELEMENT_VALUE_COUNT]) const override
    {
        for (int i = 0; i < ELEMENT_VALUE_COUNT; ++i)
            v[i] = values[i];
        return true;
    }
    bool GetQuartz(int, int* pnElement, WORD (&v)[ELEMENT_VALUE_COUNT]) const override
    {
        *pnElement = nElement;
        return GetMagicCrystals(0, v);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Kind, element, the values, then id (two bytes), tab and columns; at exactly this size the
    // help text is empty.
    if (size < 2 + 2 * ELEMENT_VALUE_COUNT + 4)
        return 0;
    static std::vector<BYTE> s_Set;
    // The glyph set is built once and kept static, since g_Font goes on using it in later runs.
    if (s_Set.empty()) {
        s_Set.resize(GetFontFileSize(2));
        for (size_t i = 0; i < s_Set.size(); ++i)
            s_Set[i] = static_cast<BYTE>(i * 131 + 7);
        g_Font.SetGlyphSet(2, s_Set.data(), static_cast<DWORD>(s_Set.size()));
    }
    static std::vector<WORD> s_Sheet(256 * 256, 0xF0F0);
    SetIconSheet(s_Sheet.data());

    CFuzzTables tables;
    // An odd first byte forces the quartz kind, so half of all byte values reach it; an even one
    // is used as the kind itself.
    tables.nKind = (data[0] & 1) ? ITEM_KIND_QUARTZ : data[0];
    // Read as signed, so 0xFF gives element -1 and out-of-range elements are tried on both sides.
    tables.nElement = static_cast<int8_t>(data[1]);
    for (int i = 0; i < ELEMENT_VALUE_COUNT; ++i)
        tables.values[i] = static_cast<WORD>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
    const size_t nHead = 2 + 2 * ELEMENT_VALUE_COUNT;
    const int nId = static_cast<int16_t>(data[nHead] | (data[nHead + 1] << 8));
    const int nTab = static_cast<int8_t>(data[nHead + 2]);
    const int nColumns = 1 + data[nHead + 3] % 80;
    tables.help.assign(reinterpret_cast<const char*>(data + nHead + 4), size - nHead - 4);
    SetTableLookup(&tables);

    CHelpWindow w;
    SWindowLayout l = {0, 0, 3, nColumns, 1, 0, 0, 0, nullptr, nullptr};
    w.SetLayout(&l);
    // One row more than the window's height is allocated.
    std::vector<WORD> surface(static_cast<size_t>(w.m_nWidth) * (w.m_nHeight + 1));
    w.m_pLockedBits = surface.data();
    w.m_nPitch = w.m_nWidth;
    // Runs one past HELP_MODE_ITEM so that a mode beyond it is tried as well.
    for (int nMode = 0; nMode <= HELP_MODE_ITEM + 1; ++nMode) {
        if (nMode == HELP_MODE_SET_TEXT)
            continue;
        w.m_nFrameStyle = nMode;
        w.m_nDecided = nId;
        w.m_nTab = nTab;
        w.m_wState |= WINDOW_DIRTY;
        w.DrawContents();
        // The same text is built again into 64 bytes, so that long help texts meet a small buffer.
        char sz[64];
        BuildHelpText(nMode, nTab, nId, sz, sizeof(sz));
    }
    GetItemIcon(nId);
    // surface was declared after w and is destroyed first, so the window must not keep its
    // pointer.
    w.m_pLockedBits = nullptr;
    SetTableLookup(nullptr);
    SetIconSheet(nullptr);
    return 0;
}
