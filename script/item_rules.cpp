/*
 * Applies the rules for the inventory, equipment, quartz slots and capped counters held in the
 * live game state. The inventory is kept packed, with id 0 marking the first free slot, and
 * searching, counting, sorting and removal all rely on that. A change of gear or quartz takes the
 * new item out of the inventory, puts the old one back, and undoes the first step if the old one
 * does not fit. Refusals are reported through replaceable sound and message hooks. Equipment
 * searches switch to a battle's own copies while one runs, but the changes themselves go to the
 * live record.
 */
#include "script/item_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/debug_log.h"
#include "core/sound_effect.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "ui/message_box.h"
#include "ui/table_lookup.h"

namespace {

SBattleGearHooks s_BattleGearHooks;
VRN_REGISTER_HOOK_TABLE(s_BattleGearHooks);
void PlayRuleSoundDefault(int nNo) { SoundEffectPlay(nNo, false, false, 0, false); }
void ShowRuleMessageDefault(const char* pszText) { MessageBoxWait(pszText, nullptr, -1, -1); }
SRuleNoticeHooks s_RuleNoticeHooks = {PlayRuleSoundDefault, ShowRuleMessageDefault};
VRN_REGISTER_HOOK_TABLE(s_RuleNoticeHooks);

constexpr BYTE kMsgControl = 6;
// Byte offsets into an item's data record, as is the price field below.
constexpr int kStackLimitField = 30;
constexpr int kPriceField = 32;

// Who may wear each equip class (bit n = character n).
constexpr WORD kEquipMask[19] = {
    0xFFFF,
    1 << 0,
    1 << 1,
    1 << 2,
    (1 << 3) | (1 << 10),
    (1 << 4) | (1 << 13),
    (1 << 5) | (1 << 12),
    1 << 6,
    1 << 7,
    1 << 8,
    (1 << 9) | (1 << 11),
    1 << 14,
    1 << 15,
    1 << 9,
    (1 << 1) | (1 << 3) | (1 << 5) | (1 << 7) | (1 << 8) | (1 << 11) | (1 << 12),
    (1 << 0) | (1 << 2) | (1 << 4) | (1 << 6) | (1 << 9) | (1 << 10) | (1 << 13) | (1 << 14) | (1 << 15),
    (1 << 3) | (1 << 6) | (1 << 10),
    (1 << 9) | (1 << 14) | (1 << 15),
    1 << 9,
};

// A kind's position here is its sort rank: kind 9 gets 0 and kind 18 gets 17. Kinds not listed get
// 28, the table's length, and so sort last.
constexpr BYTE kKindOrder[] = {9, 28, 1, 2, 3, 4, 5, 6, 7, 8, 11, 30, 31, 26, 10, 12, 13, 18, 14, 19, 20, 22, 24, 23, 25, 15, 16, 21};

bool ValidChr(int c) { return c >= 0 && c < CHR_COUNT; }

// A counter: the sum before the cap is returned; the stored value stays in
// 0..cap.
int AddCapped(DWORD& dw, int n, DWORD dwCap)
{
    // Worked out in 64 bits because adding a negative int to a DWORD would wrap. With 50 held,
    // adding -80 stores 0 and returns -30; with a cap of 100 and 90 held, adding 20 stores 100 and
    // returns 110, so the caller can see the excess.
    const long long sum = static_cast<long long>(dw) + n;
    dw = static_cast<DWORD>(std::clamp<long long>(sum, 0, dwCap));
    return static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX));
}

void SubFloored(DWORD& dw, int n)
{
    // Signed and wide so that taking more than is held goes negative and is floored: 30 less 50
    // stores 0.
    const long long v = static_cast<long long>(dw) - n;
    dw = static_cast<DWORD>(std::max<long long>(v, 0));
}

// An item without data has limit 0, which AddItem refuses and GetItemRoom reports as no room.
int StackLimit(const BYTE* p) { return p ? ReadWord(p + kStackLimitField) : 0; }

// The slot table a search reads: the live record, or a battle object's
// copy while a battle runs.
const WORD* EquipOf(int nChr)
{
    // During a battle the number goes to the hook as it is, and IsEquippedInParty passes battle
    // positions, not character numbers. A null result makes IsEquipped answer false.
    if (IsBattleRunning()) {
        if (!s_BattleGearHooks.pfnGetEquip) {
            LogUnsetHook("BattleGear");
            return nullptr;
        }
        return s_BattleGearHooks.pfnGetEquip(nChr);
    }
    return ValidChr(nChr) ? g_GameState.m_wEquip[nChr] : nullptr;
}

// The sort key of a slot: kind position, the kind's keys, the id.
unsigned long long SortKey(const SItemSlot& slot)
{
    // Packs four 16-bit fields so that one integer comparison orders by kind rank, then k1, then
    // k2, then id. An item of kind 13 (rank 16) with byte 9 equal to 2 sorts after one with 1,
    // whatever their ids. An id without data counts as kind 0, which is unlisted and goes last.
    const BYTE* p = GetItemData(slot.m_wId);
    const int nKind = p ? p[4] : 0;
    unsigned k1 = 0, k2 = 0;
    if (p) {
        switch (nKind) {
        case 13: case 20: case 24: case 25:
            k1 = p[9];
            break;
        case 14:
            k1 = ReadWord(p + 28);
            break;
        case 18: {
            // Quartz without quartz data gets the highest first key and so ends up behind the
            // other quartz.
            const BYTE* q = slot.m_wId >= QUARTZ_ITEM_BASE ? GetQuartzData(slot.m_wId - QUARTZ_ITEM_BASE) : nullptr;
            k1 = q ? ReadWord(q) : 0xFFFF;
            k2 = p[6];
            break;
        }
        case 15: case 16:
            k1 = p[6];
            break;
        case 19:
            // Inverted so that larger values come first: 300 becomes 65235 and 100 becomes 65435.
            k1 = 0xFFFFu - ReadWord(p + 14);
            k2 = p[6];
            break;
        case 21:
            k1 = p[5];
            k2 = p[6];
            break;
        default:
            if (nKind <= 12 || nKind == 26 || nKind == 28 || nKind == 30)
                k1 = p[7];
            break;
        }
    }
    return (static_cast<unsigned long long>(GetItemKindOrder(nKind)) << 48) |
           (static_cast<unsigned long long>(k1) << 32) | (static_cast<unsigned long long>(k2) << 16) | slot.m_wId;
}

} // namespace

// ---- notices ----

void SetRuleNoticeHooks(const SRuleNoticeHooks& hooks) { s_RuleNoticeHooks = hooks; }

// A hook table with an empty entry falls back to the default, so callers can show messages without
// checking.
void ShowRuleMessage(const char* pszText)
{
    (s_RuleNoticeHooks.pfnShowMessage ? s_RuleNoticeHooks.pfnShowMessage : ShowRuleMessageDefault)(pszText);
}

void PlayRuleSound(int nNo)
{
    (s_RuleNoticeHooks.pfnPlaySound ? s_RuleNoticeHooks.pfnPlaySound : PlayRuleSoundDefault)(nNo);
}

void RefuseWithMessage(const char* pszText)
{
    // The sound comes first so that it is not held back until the message call returns.
    PlayRuleSound(SE_REFUSE);
    char sz[256];
    // The buffer takes the control byte, up to 254 bytes of text and the terminator; longer text
    // is cut.
    std::snprintf(sz, sizeof(sz), "%c%s", kMsgControl, pszText);
    ShowRuleMessage(sz);
}

// ---- battle copies ----

void SetBattleGearHooks(const SBattleGearHooks& hooks) { s_BattleGearHooks = hooks; }
const SBattleGearHooks& GetBattleGearHooks() { return s_BattleGearHooks; }
bool IsBattleRunning() { return (g_GameState.m_dwFlags & GAME_FLAGS_A_BATTLE) != 0; }

// ---- party ----

int GetPartyChrs(int (&chrs)[PARTY_SLOT_COUNT])
{
    // The result is packed, so an index into chrs is not a party slot: slots holding 8, an empty
    // entry and 3 give {8, 3} and a count of 2. Entries past the count are not written.
    int n = 0;
    for (DWORD dw : g_GameState.m_dwParty)
        if (dw < CHR_COUNT)
            chrs[n++] = static_cast<int>(dw);
    return n;
}

int GetBattleMemberChrs(int (&chrs)[BATTLE_MEMBER_MAX])
{
    // Narrower than GetPartyChrs: only playable characters, and no more than the smaller array can
    // hold.
    int n = 0;
    for (DWORD dw : g_GameState.m_dwParty)
        if (dw < PLAYABLE_CHR_COUNT && n < BATTLE_MEMBER_MAX)
            chrs[n++] = static_cast<int>(dw);
    return n;
}

// ---- counters ----

int AddMoney(int n) { return AddCapped(g_GameState.m_dwMoney, n, MONEY_MAX); }
void SubMoney(int n) { SubFloored(g_GameState.m_dwMoney, n); }
int AddMedal(int n) { return AddCapped(g_GameState.m_dwMedals, n, MEDAL_MAX); }
void SubMedal(int n) { SubFloored(g_GameState.m_dwMedals, n); }
int AddPoints(int n) { return AddCapped(g_GameState.m_dwPoints, n, POINTS_MAX); }
void SubPoints(int n) { SubFloored(g_GameState.m_dwPoints, n); }

int AddKiral(int nElement, int n)
{
    // An unknown element changes nothing and returns 0; otherwise the return value is the sum
    // before the cap, as for the other counters.
    if (nElement < 0 || nElement >= KIRAL_COUNT)
        return 0;
    return AddCapped(g_GameState.m_dwKiral[nElement], n, KIRAL_MAX);
}

void AddKiralAll(int nElement, int n)
{
    // KIRAL_ALL is a marker and not an index, so it must be caught before AddKiral, whose range
    // test handles the other values.
    if (nElement != KIRAL_ALL) {
        AddKiral(nElement, n);
        return;
    }
    for (int e = 0; e < KIRAL_COUNT; ++e)
        AddKiral(e, n);
}

void SubKiral(int nElement, int n)
{
    if (nElement >= 0 && nElement < KIRAL_COUNT)
        SubFloored(g_GameState.m_dwKiral[nElement], n);
}

// ---- items ----

int GetItemKind(int nItem)
{
    const BYTE* p = GetItemData(nItem);
    return p ? p[4] : ITEM_KIND_NONE;
}

DWORD GetItemPrice(int nItem)
{
    const BYTE* p = GetItemData(nItem);
    return p ? ReadDword(p + kPriceField) : 0;
}

DWORD CalcSellValue(DWORD dwPrice, int nCount)
{
    // The quarter price is rounded down per unit before multiplying, and never falls below 1.
    // Price 10 sold three times gives 2 * 3 = 6; price 3, or an item without data, gives 1 each.
    const DWORD dwUnit = dwPrice / 4;
    return static_cast<DWORD>(nCount) * (dwUnit ? dwUnit : 1);
}

DWORD GetItemSellPrice(int nItem, int nCount) { return CalcSellValue(GetItemPrice(nItem), nCount); }

int FindItemSlot(int nItem)
{
    // Searching for id 0 finds the first free slot, which FindItemSlotOrFree and CountItemSlots
    // make use of.
    for (int i = 0; i < ITEM_SLOT_COUNT; ++i)
        if (g_GameState.m_Items[i].m_wId == nItem)
            return i;
    return -1;
}

int FindItemSlotOrFree(int nItem)
{
    // An existing stack is preferred so that one item never spreads over two slots. Returns -1
    // when the item is not held and no slot is free.
    const int n = FindItemSlot(nItem);
    return n >= 0 ? n : FindItemSlot(0);
}

int CountItemSlots()
{
    // Because used slots have no gaps, the index of the first free one is also the number in use.
    const int n = FindItemSlot(0);
    return n >= 0 ? n : ITEM_SLOT_COUNT;
}

int GetItemCount(int nItem, bool bWithEquipped)
{
    if (nItem <= 0)
        return 0;
    int nCount = 0;
    const int nSlot = FindItemSlot(nItem);
    if (nSlot >= 0)
        nCount = g_GameState.m_Items[nSlot].m_wCount;
    if (!bWithEquipped)
        return nCount;
    // Worn copies count only for playable characters now in the party; gear on anyone else is left
    // out.
    int chrs[PARTY_SLOT_COUNT];
    const int n = GetPartyChrs(chrs);
    for (int i = 0; i < n; ++i) {
        if (chrs[i] >= PLAYABLE_CHR_COUNT)
            continue;
        for (WORD w : g_GameState.m_wEquip[chrs[i]])
            nCount += w == nItem;
        for (const SQuartzSlot& q : g_GameState.m_Quartz[chrs[i]])
            nCount += q.m_wQuartz == nItem;
    }
    return nCount;
}

int GetItemRoom(int nItem)
{
    // Worn copies use up the limit here: with a limit of 99, 95 in the inventory and 2 worn leave
    // room for 2. The floor covers holdings already above the limit.
    return std::max(StackLimit(GetItemData(nItem)) - GetItemCount(nItem, true), 0);
}

int AddItem(int nItem, int n)
{
    if (nItem <= 0 || nItem > 0xFFFF || n < 0)
        return 0;
    // Returns 0 when nothing was added, 1 when all fitted below the limit, and 2 when the stack is
    // now at its limit. With 95 held and a limit of 99, adding 3 returns 1, while adding 4 or 10
    // returns 2 and stores 99. Callers here treat any non-zero result as success.
    const int nSlot = FindItemSlotOrFree(nItem);
    const BYTE* p = GetItemData(nItem);
    const int nLimit = StackLimit(p);
    if (!p || p[4] == ITEM_KIND_NONE || nLimit == 0 || nSlot < 0)
        return 0;
    // Set before the full-stack test, so an item refused because its stack is full still becomes
    // the last item.
    g_GameState.m_dwLastItem = static_cast<DWORD>(nItem);
    SItemSlot& s = g_GameState.m_Items[nSlot];
    if (s.m_wId == nItem && s.m_wCount >= nLimit)
        return 0;
    s.m_wId = static_cast<WORD>(nItem);
    // Adding to the old count also works for a new entry because a free slot holds count 0, which
    // TakeFromSlot keeps true by clearing the slot it vacates.
    if (s.m_wCount + n < nLimit) {
        s.m_wCount = static_cast<WORD>(s.m_wCount + n);
        return 1;
    }
    s.m_wCount = static_cast<WORD>(nLimit);
    return 2;
}

int TakeFromSlot(int nSlot, int n)
{
    if (nSlot < 0 || nSlot >= ITEM_SLOT_COUNT || n < 0)
        return 0;
    SItemSlot* items = g_GameState.m_Items;
    // All or nothing: asking for more than the slot holds returns 0 and leaves it alone. Asking
    // for exactly the count falls through to the removal below.
    if (n < items[nSlot].m_wCount) {
        items[nSlot].m_wCount = static_cast<WORD>(items[nSlot].m_wCount - n);
        return 1;
    }
    if (n > items[nSlot].m_wCount)
        return 0;
    // Closes the gap so that the used slots stay packed and in order. Later items move down by
    // one, so slot numbers found earlier must be looked up again. memmove is needed because the
    // ranges overlap.
    std::memmove(&items[nSlot], &items[nSlot + 1], sizeof(SItemSlot) * (ITEM_SLOT_COUNT - 1 - nSlot));
    // Without this the last entry would remain as a duplicate after the shift.
    items[ITEM_SLOT_COUNT - 1] = SItemSlot{};
    return 1;
}

int RemoveEquippedItem(int nItem, int n)
{
    // Success is 0 and failure -1, unlike the 1 and 0 of RemoveItem, which translates between
    // them.
    if (nItem <= 0)
        return -1;
    int chrs[PARTY_SLOT_COUNT];
    const int nChrs = GetPartyChrs(chrs);
    // Counted first: nothing is taken unless n are worn.
    int nFound = 0;
    for (int i = 0; i < nChrs; ++i)
        for (WORD w : g_GameState.m_wEquip[chrs[i]])
            nFound += w == nItem;
    if (nFound < n)
        return -1;
    int nLeft = n;
    for (int i = 0; i < nChrs && nLeft > 0; ++i) {
        WORD* equip = g_GameState.m_wEquip[chrs[i]];
        for (int s = 0; s < EQUIP_SLOT_COUNT && nLeft > 0; ++s) {
            if (equip[s] == nItem) {
                // The weapon slot is never left at 0: it falls back to the empty-weapon id, while
                // the other slots use 0.
                equip[s] = s == 0 ? ITEM_EMPTY_WEAPON : 0;
                --nLeft;
            }
        }
        RecalcChrStatus(chrs[i], false);
    }
    return 0;
}

int RemoveItem(int nItem, int n)
{
    if (nItem <= 0)
        return 0;
    const int nSlot = FindItemSlot(nItem);
    // Takes from one place only. If the inventory holds one and two are asked for, the call fails,
    // even when another is worn; worn copies are used only when the item has no inventory slot.
    const bool bDone = nSlot >= 0 ? TakeFromSlot(nSlot, n) == 1 : RemoveEquippedItem(nItem, n) == 0;
    if (!bDone)
        return 0;
    g_GameState.m_dwLastItem = static_cast<DWORD>(nItem);
    return 1;
}

void RemoveAllQuartz()
{
    for (int i = 0; i < ITEM_SLOT_COUNT && g_GameState.m_Items[i].m_wId != 0;) {
        const SItemSlot& s = g_GameState.m_Items[i];
        if (GetItemKind(s.m_wId) == ITEM_KIND_QUARTZ)
            TakeFromSlot(i, s.m_wCount);
        else
            ++i;
    }
    for (int c = 0; c < CHR_COUNT; ++c) {
        // Covers every character, in the party or not. Only the quartz id is cleared, so raised
        // slot levels survive. The art list is emptied before the status is worked out again.
        for (SQuartzSlot& q : g_GameState.m_Quartz[c])
            q.m_wQuartz = 0;
        ClearArtList(c);
        RecalcChrStatus(c, false);
    }
}

int GetItemKindOrder(int nKind)
{
    for (int i = 0; i < static_cast<int>(sizeof(kKindOrder)); ++i)
        if (kKindOrder[i] == nKind)
            return i;
    return static_cast<int>(sizeof(kKindOrder));
}

int CompareItems(const SItemSlot& a, const SItemSlot& b)
{
    // The id is the key's lowest part, so 0 means both slots hold the same item.
    const unsigned long long ka = SortKey(a), kb = SortKey(b);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void SortItems()
{
    // Each slot's key is looked up once, not at every comparison.
    struct SKeyed {
        unsigned long long key;
        SItemSlot slot;
    };
    // Only the used part is sorted. Including free slots would mix id 0 entries into the order and
    // break the packing.
    const int nUsed = CountItemSlots();
    std::vector<SKeyed> keyed(static_cast<size_t>(nUsed));
    for (int i = 0; i < nUsed; ++i)
        keyed[i] = {SortKey(g_GameState.m_Items[i]), g_GameState.m_Items[i]};
    std::stable_sort(keyed.begin(), keyed.end(), [](const SKeyed& a, const SKeyed& b) { return a.key < b.key; });
    for (int i = 0; i < nUsed; ++i)
        g_GameState.m_Items[i] = keyed[i].slot;
}

// ---- equipment ----

bool CanChrEquip(int nChr, int nItem)
{
    const BYTE* p = GetItemData(nItem);
    // No restriction applies to an item without data, to characters 16 and up, who have no bit in
    // the 16-bit masks, or to classes beyond the 19 rows. These tests also keep the table index
    // and the shift below in range.
    if (!p || p[4] == ITEM_KIND_NONE || nChr >= 16 || p[3] >= 19)
        return true;
    // For class 4 the mask has bits 3 and 10, so only characters 3 and 10 pass. The negative test
    // must come before the shift.
    return nChr >= 0 && (kEquipMask[p[3]] & (1 << nChr)) != 0;
}

WORD GetEquip(int nChr, int nSlot)
{
    return ValidChr(nChr) && nSlot >= 0 && nSlot < EQUIP_SLOT_COUNT ? g_GameState.m_wEquip[nChr][nSlot] : 0;
}

int GetEquipSlot(int nItem)
{
    // Item 0 means taking gear off and belongs to no kind, so the caller of ChangeEquip has to
    // name the slot in that case.
    if (nItem == 0)
        return EQUIP_SLOT_NONE;
    switch (GetItemKind(nItem)) {
    case 10:
        return 1;
    case 12:
        return 2;
    case 13:
        return 3;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 26: case 28: case 30: case 31:
        return 0;
    default:
        return EQUIP_SLOT_NONE;
    }
}

void ChangeEquip(int nChr, int nItem, int nSlot)
{
    if (!ValidChr(nChr))
        return;
    if (nSlot == EQUIP_SLOT_NONE)
        nSlot = GetEquipSlot(nItem);
    if (nSlot < 0 || nSlot >= EQUIP_SLOT_COUNT)
        return;
    WORD& wSlot = g_GameState.m_wEquip[nChr][nSlot];
    const WORD wOld = wSlot;
    if (nItem != 0) {
        // Only from the inventory: an item that is not held is refused.
        const int nInv = FindItemSlot(nItem);
        if (nInv < 0) {
            DebugPrintf("ChangeEquip: item %d is not in the inventory\n", nItem);
            PlayRuleSound(SE_REFUSE);
            return;
        }
        // Taken out before the old item goes back: if this was the last copy, its slot closes and
        // frees a place, so a swap can succeed even with a full inventory.
        TakeFromSlot(nInv, 1);
        // Neither 0 nor the empty weapon is a real item, so they are dropped and not returned to
        // the inventory.
        if (wOld == 0 || wOld == ITEM_EMPTY_WEAPON || AddItem(wOld, 1) != 0) {
            wSlot = static_cast<WORD>(nItem);
            PlayRuleSound(SE_EQUIP);
        } else {
            // Undoes the removal above. The equipment slot has not been written yet, so the
            // refused change leaves the old gear on.
            AddItem(nItem, 1);
            RefuseWithMessage("現在の装備品をこれ以上持てないので、装備を変更できません。");
            return;
        }
    } else {
        // The old item must be back in the inventory before the slot is overwritten, or a full
        // stack would lose it.
        if (wOld != 0 && wOld != ITEM_EMPTY_WEAPON && AddItem(wOld, 1) == 0) {
            RefuseWithMessage("現在の装備品をこれ以上持てないので、装備をはずせません。");
            return;
        }
        PlayRuleSound(SE_EQUIP);
        wSlot = nSlot == 0 ? ITEM_EMPTY_WEAPON : 0;
    }
    RecalcChrStatus(nChr, false);
}

void ForceEquip(int nChr, int nItem, int nSlot)
{
    if (!ValidChr(nChr))
        return;
    // Bypasses the inventory: nothing is taken from it, the replaced item is not returned, and no
    // sound or message is given. The equipment branch only writes the slot and does not
    // recalculate the status.
    const BYTE* p = FindItemData(nItem);
    if (p && p[4] == ITEM_KIND_QUARTZ) {
        if (nSlot < 0 || nSlot >= QUARTZ_SLOT_COUNT)
            return;
        SQuartzSlot& q = g_GameState.m_Quartz[nChr][nSlot];
        // Raises the slot towards the level the quartz needs in byte 9, with at most three steps
        // so that the loop ends even if the level stops rising.
        for (int i = 0; i < 3 && q.m_wLevel < p[9]; ++i)
            RaiseSlotLevel(nChr, nSlot);
        q.m_wQuartz = static_cast<WORD>(nItem);
        RebuildChrArts(nChr);
        return;
    }
    if (nSlot == EQUIP_SLOT_NONE)
        nSlot = GetEquipSlot(nItem);
    if (nSlot >= 0 && nSlot < EQUIP_SLOT_COUNT)
        g_GameState.m_wEquip[nChr][nSlot] = static_cast<WORD>(nItem);
}

bool IsEquipped(int nChr, int nItem, int* pnSlot)
{
    // Item 0 is turned away because empty slots hold 0 and would match. The slot output is written
    // only on success.
    const WORD* equip = nItem != 0 ? EquipOf(nChr) : nullptr;
    for (int s = 0; equip && s < EQUIP_SLOT_COUNT; ++s) {
        if (equip[s] == nItem) {
            if (pnSlot)
                *pnSlot = s;
            return true;
        }
    }
    return false;
}

bool IsEquippedInParty(int nItem, int* pnPosition)
{
    if (IsBattleRunning()) {
        // The position reported is the battle member's number here, but the party slot outside
        // battle.
        for (int o = 0; o < BATTLE_MEMBER_MAX; ++o) {
            if (IsEquipped(o, nItem)) {
                if (pnPosition)
                    *pnPosition = o;
                return true;
            }
        }
        return false;
    }
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i) {
        const DWORD dw = g_GameState.m_dwParty[i];
        if (dw < CHR_COUNT && IsEquipped(static_cast<int>(dw), nItem)) {
            if (pnPosition)
                *pnPosition = i;
            return true;
        }
    }
    return false;
}

int CheckQuartzSlot(int nChr, int nQuartz, int nSlot)
{
    if (!ValidChr(nChr) || nSlot < 0 || nSlot >= QUARTZ_SLOT_COUNT)
        return QUARTZ_SLOT_BAD;
    // Emptying a valid slot is always allowed, whatever its level or element.
    if (nQuartz == 0)
        return QUARTZ_SLOT_OK;
    const BYTE* p = GetItemData(nQuartz);
    const SQuartzSlot* slots = g_GameState.m_Quartz[nChr];
    // The tests run in the order level, family, element, and the first failure is the one
    // reported, which decides the message SetQuartz shows.
    if (p && slots[nSlot].m_wLevel < p[9])
        return QUARTZ_SLOT_LEVEL;
    if (p && p[6] != 0) {
        for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s) {
            // The target slot is skipped because its quartz is about to be replaced, so a quartz
            // may give way to another of its own family. Family 0 never conflicts.
            if (s == nSlot || slots[s].m_wQuartz == 0)
                continue;
            const BYTE* other = GetItemData(slots[s].m_wQuartz);
            if (other && other[6] == p[6])
                return QUARTZ_SLOT_FAMILY;
        }
    }
    const BYTE* tree = GetGearcoreTreeData(GetGearcoreTreeIndex(nChr));
    // Tree byte 0 accepts any element; other values are the element plus one. A byte of 3
    // therefore accepts only quartz whose first word is 2. Quartz without data cannot go into such
    // a slot.
    const int nSlotElement = tree ? tree[nSlot] : 0;
    if (nSlotElement != 0) {
        const BYTE* q = nQuartz >= QUARTZ_ITEM_BASE ? GetQuartzData(nQuartz - QUARTZ_ITEM_BASE) : nullptr;
        if (!q || nSlotElement != ReadWord(q) + 1)
            return QUARTZ_SLOT_ELEMENT;
    }
    return QUARTZ_SLOT_OK;
}

bool SetQuartz(int nChr, int nQuartz, int nSlot)
{
    // The slot is checked before anything else: the table has seven.
    const int nCheck = CheckQuartzSlot(nChr, nQuartz, nSlot);
    if (nCheck == QUARTZ_SLOT_BAD) {
        PlayRuleSound(SE_REFUSE);
        return false;
    }
    if (nQuartz != 0) {
        switch (nCheck) {
        case QUARTZ_SLOT_FAMILY:
            RefuseWithMessage("同系統のクオーツは、同時に装備できません。");
            return false;
        case QUARTZ_SLOT_ELEMENT:
            RefuseWithMessage("そのクオーツは、スロットの属性と合わないため装備できません。");
            return false;
        case QUARTZ_SLOT_LEVEL:
            RefuseWithMessage("そのクオーツをはめるには、スロットのレベルが足りません。");
            return false;
        default:
            break;
        }
        const int nInv = FindItemSlot(nQuartz);
        if (nInv < 0) {
            DebugPrintf("SetQuartz: quartz %d is not in the inventory\n", nQuartz);
            PlayRuleSound(SE_REFUSE);
            return false;
        }
        // As in ChangeEquip, the new quartz leaves the inventory first, which may free the place
        // the old one needs.
        TakeFromSlot(nInv, 1);
    }
    SQuartzSlot& q = g_GameState.m_Quartz[nChr][nSlot];
    // An empty slot has nothing to return. Otherwise the old quartz must fit back before its id is
    // overwritten.
    if (q.m_wQuartz == 0 || AddItem(q.m_wQuartz, 1) != 0) {
        q.m_wQuartz = static_cast<WORD>(nQuartz);
        PlayRuleSound(SE_QUARTZ);
        RecalcChrStatus(nChr, false);
        return true;
    }
    // If the old quartz's stack is at its limit, the new one goes back and the slot keeps the old
    // id. When only removing, nothing was taken, so nothing is returned.
    if (nQuartz != 0)
        AddItem(nQuartz, 1);
    RefuseWithMessage("装備しているクオーツをこれ以上持てないので、\nギアコアからはずせません。");
    return false;
}
