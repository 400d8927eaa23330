/*
 * Turns a mode, a tab and a help id into one text in the caller's buffer. Fixed lines come from
 * the arrays here, descriptions from the table lookup, and battle help from a hook. The pieces go
 * through CBoundedText, which keeps the buffer terminated and within its size. The EHelpText
 * result tells the caller whether to write the text plainly, with codes, or not at all.
 */
#include "ui/help_window_text.h"

#include <cstdio>
#include <cstring>

#include "core/frame_util.h"
#include "ui/table_lookup.h"
#include "ui/window.h"

namespace {

SHelpWindowHooks s_HelpWindowHooks{};
VRN_REGISTER_HOOK_TABLE(s_HelpWindowHooks);

const char* const s_ItemTabTexts[8] = {
    "全てのアイテムを表示します。",     "武器を表示します。",
    "防具とアクセサリーを表示します。", "薬と携帯食糧を表示します。",
    "クオーツを表示します。",           "イベントアイテムを表示します。",
    "食材を表示します。",               "書物を表示します。",
};
const char* const s_EquipSlotTexts[5] = {
    "武器を装備できます。", "衣服を装備できます。", "靴を装備できます。",
    "装飾品を装備できます。", "装飾品を装備できます。",
};
// Arts and quartz number their elements differently, so the two arrays cannot stand in for each
// other: 時 is 7 for arts but 4 for quartz, and arts have a blank entry at 0.
const char* const s_ArtElementNames[8] = {"　", "地", "水", "火", "風", "空", "幻", "時"};
const char* const s_QuartzElementNames[7] = {"地", "水", "火", "風", "時", "空", "幻"};

// Appends to a zero-terminated buffer; what does not fit is dropped at a
// character boundary.
class CBoundedText {
public:
    CBoundedText(char* pszOut, size_t nSize) : m_pszOut(pszOut), m_nSize(nSize)
    {
        if (m_nSize)
            m_pszOut[0] = '\0';
    }
    void Append(const char* pszText)
    {
        // Once a piece was cut, later ones are refused too, so a short text cannot follow a gap.
        if (!pszText || m_bFull || !m_nSize)
            return;
        for (const BYTE* p = reinterpret_cast<const BYTE*>(pszText); *p;) {
            const size_t n = (IsSjisLeadByte(*p) && p[1]) ? 2 : 1;
            // Equality counts as full because the terminator needs a byte: with size 4 and 2 bytes
            // written, a double-byte character is dropped, while a single byte still fits.
            if (m_nLength + n >= m_nSize) {
                m_bFull = true;
                break;
            }
            std::memcpy(m_pszOut + m_nLength, p, n);
            m_nLength += n;
            p += n;
        }
        m_pszOut[m_nLength] = '\0';
    }
    void Format(const char* pszFormat, int a, const char* s)
    {
        char sz[64];
        // Pieces have to stay below 64 bytes, since snprintf cuts by bytes and not at characters.
        std::snprintf(sz, sizeof(sz), pszFormat, a, s);
        Append(sz);
    }
    void Format(const char* pszFormat, int a, int b)
    {
        char sz[64];
        std::snprintf(sz, sizeof(sz), pszFormat, a, b);
        Append(sz);
    }
    size_t Length() const { return m_nLength; }

private:
    char* m_pszOut;
    size_t m_nSize;
    size_t m_nLength = 0;
    bool m_bFull = false;
};

void AppendElementValues(CBoundedText& text, const WORD (&values)[ELEMENT_VALUE_COUNT], bool* pbAny)
{
    *pbAny = false;
    for (int i = 0; i < ELEMENT_VALUE_COUNT; ++i) {
        // Zero amounts are left out; pbAny tells the caller whether any was written.
        if (values[i] == 0)
            continue;
        text.Format("#%dI%d ", GetCrystalIcon(i), values[i]);
        *pbAny = true;
    }
}

void AppendItemDescription(CBoundedText& text, int nItem)
{
    const ITableLookup& tables = GetTableLookup();
    if (tables.GetItemKind(nItem) == ITEM_KIND_QUARTZ) {
        int nElement = 0;
        WORD values[ELEMENT_VALUE_COUNT] = {};
        // An id outside the quartz table has no element line.
        if (nItem >= QUARTZ_ITEM_BASE && tables.GetQuartz(nItem - QUARTZ_ITEM_BASE, &nElement, values)) {
            text.Format("【属性:#%dI%s 属性値:", GetQuartzIcon(nElement), GetQuartzElementName(nElement));
            bool bAny = false;
            AppendElementValues(text, values, &bAny);
            // A quartz without amounts says so with なし. The line break puts the item's help on the
            // next line.
            text.Append(bAny ? "】\n" : "なし】\n");
        }
    }
    text.Append(tables.GetItemHelp(nItem));
}

} // namespace

void SetHelpWindowHooks(const SHelpWindowHooks& hooks)
{
    // The whole table is replaced, so a hook left null in the new one becomes unset.
    s_HelpWindowHooks = hooks;
}

const char* GetArtElementName(int nElement)
{
    return nElement >= 0 && nElement < 8 ? s_ArtElementNames[nElement] : "";
}

const char* GetQuartzElementName(int nElement)
{
    return nElement >= 0 && nElement < 7 ? s_QuartzElementNames[nElement] : "";
}

size_t DrawElementLine(char* pszOut, size_t nSize, int nItem)
{
    CBoundedText text(pszOut, nSize);
    AppendItemDescription(text, nItem);
    return text.Length();
}

EHelpText BuildHelpText(int nMode, int nTab, int nHelpId, char* pszOut, size_t nSize)
{
    // Constructed before any return, so that a None result leaves an empty string in a buffer of
    // nonzero size.
    CBoundedText text(pszOut, nSize);
    if (nHelpId < 0)
        return EHelpText::None;
    const ITableLookup& tables = GetTableLookup();
    switch (nMode) {
    case HELP_MODE_ITEM_LIST:
        // A hovered tab wins over the item, so the item's text appears only with a tab outside 0
        // to 7, such as the -1 for no tab.
        if (nTab >= 0 && nTab < 8) {
            text.Append(s_ItemTabTexts[nTab]);
            return EHelpText::Plain;
        }
        // Tested before the item lookup, which would otherwise take 0xFFFF for an item number.
        if (nHelpId == HELP_ID_UNEQUIP) {
            text.Append("装備をはずします。");
            return EHelpText::Plain;
        }
        if (nHelpId < 1)
            return EHelpText::None;
        AppendItemDescription(text, nHelpId);
        return EHelpText::Codes;
    case HELP_MODE_ARTS: {
        if (nHelpId < 1)
            return EHelpText::None;
        const int nElement = tables.GetMagicElement(nHelpId);
        // A negative element leaves out the bracketed part and shows the help alone.
        if (nElement >= 0) {
            text.Format("【#%dI%s: ", GetElementIcon(nElement), GetArtElementName(nElement));
            WORD values[ELEMENT_VALUE_COUNT] = {};
            bool bAny = false;
            if (tables.GetMagicCrystals(nHelpId, values))
                AppendElementValues(text, values, &bAny);
            text.Append("】");
        }
        text.Append(tables.GetMagicHelp(nHelpId));
        return EHelpText::Codes;
    }
    case HELP_MODE_BATTLE_ARTS:
        if (nHelpId < 1)
            return EHelpText::None;
        if (WindowGameFlagsA() & GAME_FLAG_BATTLE_RUNNING) {
            // Without the hook the text stays empty, yet the result is still Codes.
            if (s_HelpWindowHooks.pfnGetCurActorMagicHelp)
                text.Append(s_HelpWindowHooks.pfnGetCurActorMagicHelp(nHelpId));
        } else {
            text.Append(tables.GetMagicHelp(nHelpId));
        }
        return EHelpText::Codes;
    case HELP_MODE_ART:
        if (nHelpId < 1)
            return EHelpText::None;
        text.Append(tables.GetMagicHelp(nHelpId));
        return EHelpText::Codes;
    case HELP_MODE_QUARTZ_SLOT:
        text.Append("クオーツを装着できます。");
        return EHelpText::Plain;
    case HELP_MODE_EQUIP_SLOT:
        // Slot 0 is valid here, unlike id 0 in the item and art modes; negative ids were turned
        // away above.
        if (nHelpId > 4)
            return EHelpText::None;
        text.Append(s_EquipSlotTexts[nHelpId]);
        return EHelpText::Plain;
    case HELP_MODE_ITEM:
        if (nHelpId < 1)
            return EHelpText::None;
        AppendItemDescription(text, nHelpId);
        return EHelpText::Codes;
    default:
        return EHelpText::None;
    }
}
