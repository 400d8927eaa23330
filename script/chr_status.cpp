/*
 * Rebuilds a character's stats in g_GameState from the level table, layers equipment, quartz and
 * the remote bonus on top, and fills the art, craft and Z-craft lists from the data tables.
 * RecalcChrStatus runs the status chain: SetChrLevel restores the plain table values,
 * ApplyEquipStatus and ApplyRemoteBonus add to them, and HP and EP are cut to the new maxima last.
 * Changing a slot level, a quartz or the experience refreshes nothing derived from it, so
 * RecalcChrStatus, and RebuildChrArts for arts, must run afterwards. The quartz queries read the
 * battle's slots through a hook while a battle runs and g_GameState otherwise.
 */
#include "script/chr_status.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "core/frame_timer.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "ui/table_lookup.h"

namespace {

SRemoteAbilityHooks s_RemoteAbilityHooks;
VRN_REGISTER_HOOK_TABLE(s_RemoteAbilityHooks);
// Milliseconds until the next regeneration step, one timer for the whole party. It starts at a
// full interval, so the first step comes after 2,000 ms.
float s_fRegenLeft = 2000.0f;

constexpr float kRegenInterval = 2000.0f;
// Ids 140 to 142 share a single craft entry: AddCraft lets a higher id replace a lower one and
// ignores the reverse.
constexpr int kChainFirst = 140;
constexpr int kChainLast = 142;
constexpr int kZCraftFirst = 230;
constexpr int kZCraftLast = 299;
constexpr int kNoArtA = 130;
constexpr int kNoArtB = 131;

bool ValidChr(int c) { return c >= 0 && c < CHR_COUNT; }
bool ValidSlot(int s) { return s >= 0 && s < QUARTZ_SLOT_COUNT; }

// A percentage share: truncated, but never 0 for a value that is not.
int Share(int nValue, int nBase)
{
    // Integer division drops the fraction: 15 percent of 130 gives 19. 5 percent of 10 would give
    // 0 and is raised to 1, and -5 percent of 10 gives -1.
    const int n = nValue * nBase / 100;
    if (n == 0 && nValue != 0)
        return nValue > 0 ? 1 : -1;
    return n;
}

// Clamping before the cast keeps a penalty larger than the stat at 0 and stops a large sum from
// wrapping to a negative value.
SHORT ClampStat(int n) { return static_cast<SHORT>(std::clamp(n, 0, SHRT_MAX)); }
WORD ClampWord(int n) { return static_cast<WORD>(std::clamp(n, 0, 0xFFFF)); }

const BYTE* QuartzRecordOf(int nItem)
{
    // Item ids below QUARTZ_ITEM_BASE have no quartz record and give null, so the result must be
    // tested before use.
    return nItem >= QUARTZ_ITEM_BASE ? GetQuartzData(nItem - QUARTZ_ITEM_BASE) : nullptr;
}

bool IsChainCraft(int nId) { return nId >= kChainFirst && nId <= kChainLast; }
bool IsZCraft(int nId) { return nId >= kZCraftFirst && nId <= kZCraftLast; }

BYTE MagicByte16(int nId)
{
    const BYTE* p = GetMagicData(nId);
    return p ? p[16] : 0;
}

// Character 2 in its other look learns only its own three crafts.
bool IsAlternateLook(int nChr) { return g_GameState.m_wNameRecordId[nChr] != nChr; }

} // namespace

SChrStatus* GetChrStatus(int nChr) { return ValidChr(nChr) ? &g_GameState.m_ChrStatus[nChr] : nullptr; }
bool IsChrDown(const SChrStatus& s) { return (s.m_dwCondition & CONDITION_DOWN) != 0; }

void SetRemoteAbilityHooks(const SRemoteAbilityHooks& hooks) { s_RemoteAbilityHooks = hooks; }
const SRemoteAbilityHooks& GetRemoteAbilityHooks() { return s_RemoteAbilityHooks; }
int GetRemoteAbilityChr() { return g_GameState.m_byRemoteChr; }
void SetRemoteAbilityChr(int nChr) { g_GameState.m_byRemoteChr = static_cast<BYTE>(nChr); }

// ---- status ----

void SetChrLevel(int nChr, int nLevel, bool bFullHeal)
{
    if (!ValidChr(nChr))
        return;
    const BYTE* row = GetStatusData(nChr, nLevel);
    if (!row)
        return;
    SChrStatus& s = g_GameState.m_ChrStatus[nChr];
    s.m_wChrNo = static_cast<WORD>(nChr);
    // Experience is set only when the level really rises. RecalcChrStatus passes the current
    // level, and without this test every recalculation would discard the experience gained since
    // that level was reached.
    if (nLevel > s.m_wLevel)
        s.m_dwExp = CalcLevelExp(nLevel);
    // An equal level is let through on purpose: it puts the plain table values back, so bonuses
    // added by the last recalculation do not pile up. A lower level leaves level and stats as they
    // are.
    if (nLevel >= s.m_wLevel) {
        s.m_wLevel = static_cast<WORD>(nLevel);
        s.m_nMaxHP = ReadWord(row + 2);
        s.m_wMaxEP = ReadWord(row + 4);
        s.m_wCPMax = CP_CAP;
        for (int k = 0; k < STAT_COUNT; ++k)
            s.m_sStat[k] = ReadShort(row + 6 + 2 * k);
        s.m_sRNG = 0;
    }
    // Overwrites the maximum EP just read from the row with the sum from the slots, so it has to
    // follow that block and precede the full heal, which copies the maximum.
    RecalcSlotBonus(nChr);
    if (bFullHeal) {
        s.m_nHP = s.m_nMaxHP;
        s.m_wEP = s.m_wMaxEP;
    }
}

// Derives the maximum EP from the opened slot levels. The table holds 52 bytes per slot and 16 per
// level, and half of the word at offset 6 is added for each level reached. A slot at level 2 with
// words 20 and 31 adds 10 + 15 = 25, as each half is truncated by itself. Without a table record
// the maximum becomes 0.
void RecalcSlotBonus(int nChr)
{
    if (!ValidChr(nChr))
        return;
    const BYTE* p = GetSltGetData(nChr);
    int nSum = 0;
    for (int s = 0; p && s < QUARTZ_SLOT_COUNT; ++s) {
        const int nLevel = std::min<int>(g_GameState.m_Quartz[nChr][s].m_wLevel, SLOT_LEVEL_MAX);
        for (int j = 0; j < nLevel; ++j)
            nSum += ReadWord(p + 52 * s + 16 * j + 6) / 2;
    }
    g_GameState.m_ChrStatus[nChr].m_wMaxEP = ClampWord(nSum);
}

void ApplyEquipStatus(int nChr, SChrStatus* pOut, const SChrStatus& base)
{
    *pOut = base;
    if (!ValidChr(nChr))
        return;
    // Sums are kept in ints and clamped once at the end, so a large penalty followed by a bonus is
    // not cut to 0 half way.
    int stat[STAT_COUNT];
    for (int k = 0; k < STAT_COUNT; ++k)
        stat[k] = base.m_sStat[k];
    int nRng = base.m_sRNG, nMaxHP = base.m_nMaxHP, nMaxEP = base.m_wMaxEP;
    for (WORD wItem : g_GameState.m_wEquip[nChr]) {
        const BYTE* p = wItem ? FindItemData(wItem) : nullptr;
        // Quartz is counted from its own slots in the next loop, so a quartz item among the
        // equipment adds nothing here.
        if (!p || p[5] == 3 || p[4] == ITEM_KIND_QUARTZ)
            continue;
        nRng += ReadShort(p + 10);
        for (int k = 0; k < STAT_COUNT; ++k)
            stat[k] += ReadShort(p + 14 + 2 * k);
    }
    for (const SQuartzSlot& q : g_GameState.m_Quartz[nChr]) {
        const BYTE* p = q.m_wQuartz ? FindItemData(q.m_wQuartz) : nullptr;
        if (!p)
            continue;
        const int nValue = ReadShort(p + 14);
        // Byte 6 picks what the quartz changes: 2 is maximum HP, 3 is maximum EP, and other values
        // go to the stats. Shares are taken from base and not from the running sum, so two quartz
        // of 10 percent on 200 HP give 240, not 242.
        if (p[6] == 2) {
            nMaxHP += Share(nValue, base.m_nMaxHP);
        } else if (p[6] == 3) {
            nMaxEP += Share(nValue, base.m_wMaxEP);
        } else {
            stat[STAT_STR] += Share(nValue, base.m_sStat[STAT_STR]);
            stat[STAT_DEF] += Share(ReadShort(p + 16), base.m_sStat[STAT_DEF]);
            stat[STAT_ATS] += Share(ReadShort(p + 18), base.m_sStat[STAT_ATS]);
            stat[STAT_SPD] += Share(ReadShort(p + 28), base.m_sStat[STAT_SPD]);
            // SetChrLevel sets the base range to 0, so on that path the minimum in Share decides:
            // a non-zero value here moves the range by exactly 1, whatever its size.
            nRng += Share(ReadShort(p + 10), base.m_sRNG);
            // From here on the values are plain points, not percentages.
            stat[STAT_ADF] += ReadShort(p + 20);
            stat[STAT_DEX] += ReadShort(p + 22);
            stat[STAT_AGL] += ReadShort(p + 24);
            stat[STAT_MOV] += ReadShort(p + 26);
        }
    }
    for (int k = 0; k < STAT_COUNT; ++k)
        pOut->m_sStat[k] = ClampStat(stat[k]);
    pOut->m_sRNG = ClampStat(nRng);
    pOut->m_nMaxHP = std::max(nMaxHP, 0);
    pOut->m_wMaxEP = ClampWord(nMaxEP);
    // Only the lower end is fixed here. Cutting HP to the new maximum is left to the caller, as
    // RecalcChrStatus does.
    pOut->m_nHP = std::max(pOut->m_nHP, 0);
}

void ApplyRemoteBonus(SChrStatus* pOut, const SChrStatus& base)
{
    const int nRemote = g_GameState.m_byRemoteChr;
    if (nRemote == CHR_NONE)
        return;
    if (!s_RemoteAbilityHooks.pfnGetRemoteAbilityBonus) {
        LogUnsetHook("GetRemoteAbilityBonus");
        return;
    }
    const SRemoteAbilityBonus* row = s_RemoteAbilityHooks.pfnGetRemoteAbilityBonus(nRemote);
    if (!row)
        return;
    // Kinds 1..7 are percentages of these stats, in this order.
    static constexpr int kKindStat[7] = {STAT_STR, STAT_DEF, STAT_ATS, STAT_ADF, STAT_SPD, STAT_AGL, STAT_DEX};
    for (int i = 0; i < 3; ++i) {
        const DWORD dwKind = row[i].dwKind;
        const int nAmount = row[i].sAmount;
        if (dwKind >= 1 && dwKind <= 7) {
            const int k = kKindStat[dwKind - 1];
            // The share comes from the stat before equipment but is added to the stat that already
            // includes it: 10 percent with a base of 150 and an equipped value of 180 gives 195.
            int nShare = nAmount * base.m_sStat[k] / 100;
            if (nShare == 0)
                nShare = nAmount > 0 ? 1 : -1;
            pOut->m_sStat[k] = ClampStat(pOut->m_sStat[k] + nShare);
        } else if (dwKind == 8) {
            // Kind 8 adds plain points of movement. Kinds outside 1 to 8 are ignored.
            pOut->m_sStat[STAT_MOV] = ClampStat(pOut->m_sStat[STAT_MOV] + nAmount);
        }
    }
}

void RecalcChrStatus(int nChr, bool bNoRemote)
{
    if (!ValidChr(nChr))
        return;
    SChrStatus& s = g_GameState.m_ChrStatus[nChr];
    SetChrLevel(nChr, s.m_wLevel, false);
    // This has to be a copy: ApplyEquipStatus writes its result into s, and ApplyRemoteBonus still
    // needs the values from before equipment.
    const SChrStatus base = s;
    ApplyEquipStatus(nChr, &s, base);
    if (!bNoRemote)
        ApplyRemoteBonus(&s, base);
    // The maxima are final only now. Current values are cut and never raised: 90 EP stays 90 under
    // a maximum of 100 and becomes 80 under a maximum of 80.
    s.m_nHP = std::min(s.m_nHP, s.m_nMaxHP);
    s.m_wEP = std::min(s.m_wEP, s.m_wMaxEP);
}

void RecalcAllChrStatus()
{
    for (int c = 0; c < CHR_COUNT; ++c)
        RecalcChrStatus(c, false);
}

void MakeBaseStatus(SChrStatus* pOut, int nChr, const SChrStatus& src)
{
    // Copied first because src may be the same object as *pOut, which the next line clears.
    const SChrStatus in = src;
    *pOut = SChrStatus{};
    const BYTE* row = GetStatusData(nChr, in.m_wLevel);
    if (!row)
        return;
    pOut->m_wLevel = in.m_wLevel;
    // HP is filled up from the level row, while both EP values are carried over, since the maximum
    // EP depends on the slots and not on the level alone. Fields not assigned below keep their
    // defaults.
    pOut->m_nMaxHP = pOut->m_nHP = ReadWord(row + 2);
    pOut->m_wMaxEP = in.m_wMaxEP;
    pOut->m_wEP = in.m_wEP;
    pOut->m_dwExp = in.m_dwExp;
    for (int k = 0; k < STAT_COUNT; ++k)
        pOut->m_sStat[k] = ReadShort(row + 6 + 2 * k);
    pOut->m_wCPMax = CP_CAP;
    pOut->m_sBonus = in.m_sBonus;
    pOut->m_dwCondition = in.m_dwCondition;
}

// The sum is made in 64 bits so that a very large heal cannot overflow before it is cut to the
// maximum.
void AddHP(SChrStatus* p, int n) { p->m_nHP = static_cast<int>(std::min<long long>(static_cast<long long>(p->m_nHP) + n, p->m_nMaxHP)); }
void AddEP(SChrStatus* p, int n) { p->m_wEP = ClampWord(std::min(p->m_wEP + n, static_cast<int>(p->m_wMaxEP))); }
void SubEP(SChrStatus* p, int n) { p->m_wEP = ClampWord(p->m_wEP - n); }
void SubCP(SChrStatus* p, int n) { p->m_wCP = ClampWord(p->m_wCP - n); }

int AddCP(SChrStatus* p, int n)
{
    // Returns what was really gained: adding 30 to 190 with a maximum of 200 returns 10.
    const int nOld = p->m_wCP;
    p->m_wCP = ClampWord(std::min(nOld + n, static_cast<int>(p->m_wCPMax)));
    return p->m_wCP - nOld;
}

// A loss equal to the current HP also leaves 1, so 10 HP minus 10 gives 1.
void SubHP(SChrStatus* p, int n) { p->m_nHP = p->m_nHP > n ? p->m_nHP - n : 1; }

bool AddHPIfAlive(SChrStatus* p, int n)
{
    if (IsChrDown(*p))
        return false;
    AddHP(p, n);
    return true;
}

bool AddCPIfAlive(SChrStatus* p, int n)
{
    if (IsChrDown(*p))
        return false;
    AddCP(p, n);
    return true;
}

void AddExp(SChrStatus* p, WORD wAmount)
{
    p->m_dwExp = std::min<DWORD>(p->m_dwExp + wAmount, EXP_MAX);
    // The level is counted up again from 0, which lets one large award pass several levels. Only
    // the level number is raised here; the stats follow with the next RecalcChrStatus.
    int nLevel = 0;
    while (nLevel < STATUS_LEVEL_MAX && CalcLevelExp(nLevel + 1) <= p->m_dwExp)
        ++nLevel;
    if (nLevel > p->m_wLevel)
        p->m_wLevel = static_cast<WORD>(nLevel);
}

void ReviveChr(int nChr)
{
    SChrStatus* p = GetChrStatus(nChr);
    // Either the down condition or an HP of 0 is enough. Every condition bit is cleared, not just
    // the down bit, and a character who is neither is left untouched.
    if (p && (IsChrDown(*p) || p->m_nHP == 0)) {
        p->m_dwCondition = 0;
        p->m_nHP = 1;
    }
}

// ---- arts ----

void ClearArtList(int nChr)
{
    if (ValidChr(nChr))
        std::fill(std::begin(g_GameState.m_Arts[nChr]), std::end(g_GameState.m_Arts[nChr]), SArtEntry{});
}

int AddArt(int nChr, int nId)
{
    if (!ValidChr(nChr))
        return -1;
    SArtEntry* arts = g_GameState.m_Arts[nChr];
    int nFree = -1;
    // The whole list is searched for the id before the free entry is used, because a free entry
    // may come before the one that already holds the art.
    for (int i = 0; i < ART_SLOT_COUNT; ++i) {
        if (arts[i].m_wId == nId)
            return i;
        if (nFree < 0 && arts[i].m_wId == 0)
            nFree = i;
    }
    if (nFree >= 0)
        arts[nFree] = SArtEntry{static_cast<WORD>(nId), 1, 0};
    return nFree;
}

int CountChrArts(int nChr)
{
    if (!ValidChr(nChr))
        return 0;
    return static_cast<int>(std::count_if(std::begin(g_GameState.m_Arts[nChr]), std::end(g_GameState.m_Arts[nChr]),
                                          [](const SArtEntry& a) { return a.m_wId != 0; }));
}

void SortChrArts(int nChr)
{
    if (!ValidChr(nChr))
        return;
    SArtEntry* arts = g_GameState.m_Arts[nChr];
    // Used entries first, by the art's order word, then by id.
    auto key = [](const SArtEntry& a) {
        // An art without a record gets the highest order value and so sorts behind those with a
        // lower order word.
        const BYTE* p = GetMagicData(a.m_wId);
        return p ? ReadWord(p + 18) : 0xFFFF;
    };
    std::stable_sort(arts, arts + ART_SLOT_COUNT, [&](const SArtEntry& a, const SArtEntry& b) {
        if ((a.m_wId == 0) != (b.m_wId == 0))
            return a.m_wId != 0;
        // Two empty entries must compare as equal; returning true in both directions would break
        // the ordering std::stable_sort relies on.
        if (a.m_wId == 0)
            return false;
        const int ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a.m_wId < b.m_wId;
    });
}

void GrantArtsByElements(int nChr, const int (&sums)[QUARTZ_SLOT_COUNT])
{
    for (int i = 0; i < MAGQRT_MAX_RECORDS; ++i) {
        // The list ends at the first missing record or at the end mark, whichever comes first.
        const BYTE* p = GetMagQrtData(i);
        if (!p || ReadWord(p) == MAGQRT_END)
            return;
        const int nArt = ReadWord(p);
        if (nArt == kNoArtA || nArt == kNoArtB)
            continue;
        bool bMet = true;
        // Every element has to reach its requirement; a surplus in one does not make up for a lack
        // in another.
        for (int k = 0; k < QUARTZ_SLOT_COUNT && bMet; ++k)
            bMet = sums[k] >= ReadWord(p + 2 + 2 * k);
        // Several device lines may qualify for the same art. AddArt returns the existing entry
        // then, so no duplicate appears.
        if (bMet)
            AddArt(nChr, nArt);
    }
}

void RebuildChrArts(int nChr)
{
    if (!ValidChr(nChr))
        return;
    ClearArtList(nChr);
    const STableView& t = GetTextTable(T_GEC);
    const BYTE* tree = GetGearcoreTreeData(GetGearcoreTreeIndex(nChr));
    DWORD dwTree;
    if (tree && t.OffsetOf(tree, &dwTree)) {
        const int nLines = tree[9];
        for (int i = 0; i < nLines; ++i) {
            // The line count is byte 9 of the tree record, and the lines start at byte 10, eight
            // bytes apart. Each line lists slot numbers, with 255 as an early end.
            const BYTE* line = t.At(dwTree + 10 + 8 * static_cast<DWORD>(i), QUARTZ_SLOT_COUNT);
            if (!line)
                break;
            // The sums start again for each line, so quartz in different lines do not combine
            // towards one art.
            int sums[QUARTZ_SLOT_COUNT] = {};
            for (int k = 0; k < QUARTZ_SLOT_COUNT && line[k] != 255; ++k) {
                if (!ValidSlot(line[k]))
                    continue;
                const SQuartzSlot& q = g_GameState.m_Quartz[nChr][line[k]];
                // A slot at level 0 counts as closed, and quartz in it gives no elements.
                const BYTE* rec = q.m_wLevel >= 1 && q.m_wQuartz ? QuartzRecordOf(q.m_wQuartz) : nullptr;
                for (int e = 0; rec && e < QUARTZ_SLOT_COUNT; ++e)
                    sums[e] += ReadWord(rec + 18 + 2 * e);
            }
            GrantArtsByElements(nChr, sums);
        }
    }
    SortChrArts(nChr);
}

// ---- crafts ----

void ClearCraftList(int nChr)
{
    if (!ValidChr(nChr))
        return;
    std::fill(std::begin(g_GameState.m_Crafts[nChr]), std::end(g_GameState.m_Crafts[nChr]), SCraftEntry{});
    std::fill(std::begin(g_GameState.m_wZCraft[nChr]), std::end(g_GameState.m_wZCraft[nChr]), WORD{0});
}

namespace {

int FirstFreeCraft(int nChr)
{
    for (int i = 0; i < CRAFT_SLOT_COUNT; ++i)
        if (g_GameState.m_Crafts[nChr][i].m_wId == 0)
            return i;
    return -1;
}

void PutCraft(int nChr, int nEntry, int nId)
{
    g_GameState.m_Crafts[nChr][nEntry] = SCraftEntry{static_cast<WORD>(nId), 1, MagicByte16(nId)};
}

// The entry holding the id or its upgraded form.
int FindKnownCraft(int nChr, int nId)
{
    for (int i = 0; i < CRAFT_SLOT_COUNT; ++i) {
        const int nHeld = g_GameState.m_Crafts[nChr][i].m_wId;
        // Works in one direction only. For character 1, a held 166 maps to 161, so learning 161
        // finds it; a held 161 is not reported for 166, which leaves LearnCraft free to upgrade
        // it.
        if (nHeld != 0 && (nHeld == nId || MapCraftId(nChr, nHeld) == nId))
            return i;
    }
    return -1;
}

} // namespace

void AddCraft(int nChr, int nId)
{
    if (!ValidChr(nChr) || !IsChainCraft(nId))
        return;
    for (int i = 0; i < CRAFT_SLOT_COUNT; ++i) {
        // At most one chain craft is kept. 141 replaces 140 in the same entry, while learning 140
        // with 141 held changes nothing.
        if (IsChainCraft(g_GameState.m_Crafts[nChr][i].m_wId)) {
            if (nId > g_GameState.m_Crafts[nChr][i].m_wId)
                PutCraft(nChr, i, nId);
            return;
        }
    }
    const int nFree = FirstFreeCraft(nChr);
    if (nFree >= 0)
        PutCraft(nChr, nFree, nId);
}

int FindCraft(int nChr, int nId)
{
    if (!ValidChr(nChr) || nId == 0)
        return -1;
    for (int i = 0; i < CRAFT_SLOT_COUNT; ++i)
        if (g_GameState.m_Crafts[nChr][i].m_wId == nId)
            return i;
    return -1;
}

int FindCraftEx(int nChr, int nId)
{
    if (!ValidChr(nChr) || nId == 0)
        return 0;
    // Both sides are mapped to the lower form, so the search works in both directions: for
    // character 1, 161 and 166 find each other. The result is the usable flag of the match and not
    // an index as in FindCraft.
    const int nBase = MapCraftId(nChr, nId);
    for (const SCraftEntry& e : g_GameState.m_Crafts[nChr])
        if (e.m_wId != 0 && (e.m_wId == nId || MapCraftId(nChr, e.m_wId) == nBase))
            return e.m_byUsable;
    return IsZCraftLearned(nChr, nId) ? 1 : 0;
}

void LearnCraft(int nChr, int nId)
{
    if (!ValidChr(nChr) || nId == 0)
        return;
    // These three ids belong to the alternate look of character 2. The comparison below refuses
    // them to everyone else and refuses other ids to that look.
    const bool bOwn = nId == 178 || nId == 179 || nId == 242;
    const bool bAlternate = nChr == 2 && IsAlternateLook(nChr);
    if (bOwn != bAlternate)
        return;
    if (IsChainCraft(nId)) {
        AddCraft(nChr, nId);
        return;
    }
    if (IsZCraft(nId)) {
        AddZCraft(nChr, nId);
        return;
    }
    if (FindKnownCraft(nChr, nId) >= 0)
        return;
    const int nVariant = MapCraftId(nChr, nId);
    // An upgrade takes over the entry of its lower form, so it keeps its place and needs no free
    // entry: for character 1, 166 replaces 161.
    int nEntry = nVariant != nId ? FindCraft(nChr, nVariant) : -1;
    if (nEntry < 0)
        nEntry = FirstFreeCraft(nChr);
    if (nEntry >= 0)
        PutCraft(nChr, nEntry, nId);
}

void LearnCraftsByLevel(int nChr, int nLevel)
{
    if (!ValidChr(nChr))
        return;
    const STableView& t = GetTextTable(T_CRFGET);
    DWORD dwAt;
    if (!t.OffsetOf(GetCraftGet(nChr), &dwAt))
        return;
    for (int i = 0; i < 20; ++i) {
        const BYTE* pair = t.At(dwAt + 4 * static_cast<DWORD>(i), 4);
        // Up to 20 pairs of needed level and craft id are read, ending early at a pair of 0xFFFF.
        // A pair with a 0 in either half is passed over.
        if (!pair || (ReadWord(pair) == 0xFFFF && ReadWord(pair + 2) == 0xFFFF))
            return;
        const int nNeed = ReadWord(pair), nCraft = ReadWord(pair + 2);
        if (nCraft != 0 && nNeed != 0 && nNeed <= nLevel && !FindCraftEx(nChr, nCraft))
            LearnCraft(nChr, nCraft);
    }
}

// Maps an upgraded craft id to its lower form, 5 below. The threshold moves by 10 per character:
// for character 1 it is 165, so 166 gives 161 while 161 stays.
int MapCraftId(int nChr, int nId)
{
    if (nId >= 150 && nId <= 230)
        return nId >= 10 * nChr + 155 ? nId - 5 : nId;
    if (nId >= 310 && nId <= 389)
        return nId >= 10 * nChr + 235 ? nId - 5 : nId;
    return nId;
}

int MapZCraftId(int nChr, int nId)
{
    if (nId >= 230 && nId <= 269) {
        int r = nId;
        // These ids are first moved down by one. For character 1 the threshold is 238, so 238
        // becomes 237 and stops there, while 239 gives 236.
        if (r == 233 || r == 238 || r == 258 || r == 268)
            --r;
        return r >= 5 * nChr + 233 ? r - 3 : r;
    }
    // Characters 8 to 15 have blocks of two ids: for character 9, 273 maps to 272 and 272 stays.
    // The four ids listed below are kept unchanged.
    if (nId >= 270 && nId <= 299 && nChr >= 8 && nChr <= 15) {
        if (nId == 271 || nId == 277 || nId == 283 || nId == 285)
            return nId;
        return nId >= 2 * nChr + 255 ? nId - 1 : nId;
    }
    return nId;
}

int FindZCraft(int nChr, int nId)
{
    if (!ValidChr(nChr) || nId == 0)
        return -1;
    for (int i = 0; i < ZCRAFT_SLOT_COUNT; ++i)
        if (g_GameState.m_wZCraft[nChr][i] == nId)
            return i;
    return -1;
}

bool IsZCraftLearned(int nChr, int nId)
{
    if (!ValidChr(nChr) || nId == 0)
        return false;
    for (WORD w : g_GameState.m_wZCraft[nChr])
        if (w != 0 && (w == nId || MapZCraftId(nChr, w) == nId))
            return true;
    return false;
}

void AddZCraft(int nChr, int nId)
{
    if (!ValidChr(nChr) || nId == 0 || FindZCraft(nChr, nId) >= 0)
        return;
    const int nVariant = MapZCraftId(nChr, nId);
    int nEntry = nVariant != nId ? FindZCraft(nChr, nVariant) : -1;
    if (nEntry >= 0) {
        // The selected Z-craft is stored by id, so it must follow the upgrade; otherwise it would
        // name an id that is no longer in the list.
        if (g_GameState.m_wZBreak[nChr] == nVariant)
            g_GameState.m_wZBreak[nChr] = static_cast<WORD>(nId);
    } else {
        for (int i = 0; i < ZCRAFT_SLOT_COUNT && nEntry < 0; ++i)
            if (g_GameState.m_wZCraft[nChr][i] == 0)
                nEntry = i;
    }
    if (nEntry >= 0)
        g_GameState.m_wZCraft[nChr][nEntry] = static_cast<WORD>(nId);
}

// ---- quartz slots ----

void RaiseSlotLevel(int nChr, int nSlot)
{
    if (ValidChr(nChr) && ValidSlot(nSlot)) {
        WORD& w = g_GameState.m_Quartz[nChr][nSlot].m_wLevel;
        if (w < SLOT_LEVEL_MAX)
            ++w;
    }
}

void SetSlotLevel(int nChr, int nSlot, int nLevel)
{
    if (!ValidChr(nChr) || !ValidSlot(nSlot))
        return;
    WORD& w = g_GameState.m_Quartz[nChr][nSlot].m_wLevel;
    // 0 closes the slot. Any other level can only raise it, up to SLOT_LEVEL_MAX: with level 2
    // set, 1 is ignored and 5 gives 3.
    if (nLevel == 0)
        w = 0;
    else if (nLevel > w)
        w = static_cast<WORD>(std::min(nLevel, SLOT_LEVEL_MAX));
}

int GetSlotLevel(int nChr, int nSlot)
{
    return ValidChr(nChr) && ValidSlot(nSlot) ? g_GameState.m_Quartz[nChr][nSlot].m_wLevel : 0;
}

int GetElementBits(int nElement)
{
    // Elements 1 to 6 give bits 0x01 to 0x20. Element 7 gives 0x80, so 0x40 is not used, and other
    // values give 0.
    if (nElement >= 1 && nElement <= 6)
        return 1 << (nElement - 1);
    return nElement == 7 ? 0x80 : 0;
}

// ---- quartz effects ----

bool IsQuartzSet(int nChr, int nQuartz, int* pnSlot)
{
    const SQuartzSlot* slots = nullptr;
    // In battle nChr goes to the hook unchecked, and IsQuartzInParty passes member positions
    // there. Outside battle it is a character number.
    if (IsBattleRunning()) {
        const SBattleGearHooks& h = GetBattleGearHooks();
        if (!h.pfnGetQuartz)
            LogUnsetHook("BattleGear");
        else
            slots = h.pfnGetQuartz(nChr);
    } else if (ValidChr(nChr)) {
        slots = g_GameState.m_Quartz[nChr];
    }
    for (int s = 0; slots && nQuartz != 0 && s < QUARTZ_SLOT_COUNT; ++s) {
        if (slots[s].m_wQuartz == nQuartz) {
            if (pnSlot)
                *pnSlot = s;
            return true;
        }
    }
    return false;
}

bool IsQuartzInParty(int nQuartz, int* pnPosition)
{
    if (IsBattleRunning()) {
        for (int o = 0; o < BATTLE_MEMBER_MAX; ++o) {
            if (IsQuartzSet(o, nQuartz)) {
                if (pnPosition)
                    *pnPosition = o;
                return true;
            }
        }
        return false;
    }
    int chrs[BATTLE_MEMBER_MAX];
    // The position returned is the index in this member list, not the character number.
    const int n = GetBattleMemberChrs(chrs);
    for (int i = 0; i < n; ++i) {
        if (IsQuartzSet(chrs[i], nQuartz)) {
            if (pnPosition)
                *pnPosition = i;
            return true;
        }
    }
    return false;
}

int ApplyQuartzCut(int nChr, int nValue)
{
    if (!ValidChr(nChr))
        return nValue;
    for (const SQuartzSlot& q : g_GameState.m_Quartz[nChr]) {
        if (q.m_wQuartz < 712 || q.m_wQuartz > 716)
            continue;
        const BYTE* p = FindItemData(q.m_wQuartz);
        const int nPercent = p ? ReadWord(p + 12) : 0;
        // Cuts apply one after the other to the value already reduced: two of 50 percent turn 100
        // into 50 and then 25. A cut by itself does not go below 1.
        nValue = std::max(nValue - nValue * nPercent / 100, 1);
    }
    return std::max(nValue, 0);
}

void UpdateQuartzRegen(float fElapsedMs)
{
    s_fRegenLeft -= fElapsedMs;
    if (s_fRegenLeft > 0.0f)
        return;
    // The timer restarts at a full interval and drops any overshoot, so one very long frame gives
    // a single step.
    s_fRegenLeft = kRegenInterval;
    int chrs[BATTLE_MEMBER_MAX];
    const int n = GetBattleMemberChrs(chrs);
    for (int i = 0; i < n; ++i) {
        SChrStatus& s = g_GameState.m_ChrStatus[chrs[i]];
        if (IsChrDown(s))
            continue;
        // Holding both quartz still gives 2 HP once, whereas the two EP quartz below add up, each
        // by its own item value.
        if (IsQuartzSet(chrs[i], 724) || IsQuartzSet(chrs[i], 727))
            AddHP(&s, 2);
        for (int nQuartz : {730, 748}) {
            if (!IsQuartzSet(chrs[i], nQuartz))
                continue;
            const BYTE* p = FindItemData(nQuartz);
            AddEP(&s, p ? ReadWord(p + 12) : 0);
        }
    }
}

void UpdateQuartzRegen() { UpdateQuartzRegen(g_FrameTimer.m_fFrameDelta); }
