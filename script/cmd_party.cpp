// Script commands that change the party and its characters: party list,
// partner slots, presets and episodes, status fields, arts, crafts, quartz
// slots and equipment, money, counters and items, and the timed field
// effects; the queries answer in the result register.
#include <algorithm>
#include <cstring>

#include "core/debug_log.h"
#include "script/chr_status.h"
#include "script/cmd_handlers.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "script/party.h"
#include "script/party_effects.h"

namespace {

// Adding 18 and keeping the low byte maps id 238 to 0 (238 + 18 = 256) and id 253 to 15 (271 -
// 256).
constexpr int kPartnerIdToSlot = 18;  // partner ids 238..253 name slots 0..15 modulo 256
constexpr WORD kCraftsClear = 0xFFFF;
constexpr WORD kCraftsByLevel = 0;
constexpr SHORT kArtsClear = -1;
// The slot operand of Cmd_set_slot_level selects the form: 127 sets all slots to a given level,
// 128 to 135 set one slot, 255 raises all slots, and other values are taken as the number of one
// slot to raise.
constexpr BYTE kSlotAllWithLevel = 127;
constexpr BYTE kSlotOneWithLevel = 128;
constexpr BYTE kSlotOneWithLevelLast = 135;
constexpr BYTE kSlotAllRaise = 255;
constexpr BYTE kEquipStripAll = 255;
constexpr int kRemoteStoreSize = 5;
constexpr WORD kReviveCP = 200;

// The index is not tested here. Callers pass numbers that have already gone through IsChr, and new
// callers have to do the same.
SChrStatus& Status(int nChr) { return g_GameState.m_ChrStatus[nChr]; }
bool IsChr(int nChr) { return nChr >= 0 && nChr < CHR_COUNT; }

// After a rebuild the character stands at full HP and EP.
void FullHeal(int nChr)
{
    SChrStatus& s = Status(nChr);
    s.m_nHP = s.m_nMaxHP;
    s.m_wEP = s.m_wMaxEP;
}

// FullHeal copies the maxima as they stand, so it has to follow the recalculation; the other way
// round HP and EP would be filled to the old limits. CP and the condition bits are not healed.
void RecalcAndHeal(int nChr)
{
    RecalcChrStatus(nChr, false);
    FullHeal(nChr);
}

// Ids outside 238..253 come out as 16 or more, so they never alias one of the sixteen slots: id 0
// gives 18 and id 255 gives 17.
int PartnerSlot(BYTE byPartnerId) { return (byPartnerId + kPartnerIdToSlot) & 0xFF; }

// 255 (none) answers -1.
int OrMinusOne(int n) { return n == CHR_NONE ? -1 : n; }

// The battle members by party position.
template <typename F>
void ForBattleMembers(F f)
{
    // The count is taken once, before the first call, so the callback should not add or remove
    // members while the loop runs.
    const int n = GetBattleMemberCount();
    for (int pos = 0; pos < n; ++pos) {
        const int c = GetPartyMember(pos);
        // A position that holds no valid character is skipped, which keeps the callback's status
        // index in range.
        if (IsChr(c))
            f(c);
    }
}

// Expects a number that passed IsChr. Fields 2, 4, 5 and 253 are ignored for a character who is
// down, and field 250 works just for one who is; the rest apply in both states. Unknown fields
// change nothing.
void SetChrStatusField(int nChr, BYTE byField, DWORD dwValue)
{
    SChrStatus& s = Status(nChr);
    // Read once, before any case clears the condition or alters HP, so the tests below judge the
    // state the character had on entry.
    const bool bDown = IsChrDown(s);
    switch (byField) {
    // Field 16 differs from field 0 in one step: level 1 is stored first, so SetChrLevel finds
    // that instead of the old level. The fall through is intended.
    case 16:
        s.m_wLevel = 1;
        [[fallthrough]];
    case 0:
        // Changing the level also clears the condition and ends in a full heal, so a script that
        // wants particular HP or EP afterwards must set them after this field.
        s.m_dwCondition = 0;
        SetChrLevel(nChr, static_cast<int>(dwValue), true);
        RecalcAndHeal(nChr);
        break;
    // Changing the maximum leaves current HP alone; field 254 or 251 brings the two together.
    case 1: s.m_nMaxHP = static_cast<int>(dwValue); break;
    case 2:
        // The value is stored as given, without the limit to the maximum that field 253 applies.
        if (!bDown)
            s.m_nHP = static_cast<int>(dwValue);
        break;
    case 3: s.m_wMaxEP = static_cast<WORD>(dwValue); break;
    case 4:
        if (!bDown)
            s.m_wEP = static_cast<WORD>(dwValue);
        break;
    case 5:
        if (!bDown)
            s.m_wCP = static_cast<WORD>(dwValue);
        break;
    case 6: s.m_dwExp = dwValue; break;
    case 7: s.m_sBonus = static_cast<SHORT>(dwValue); break;
    case 250:
        // Brings a fallen character back with 1 HP; one who is still standing keeps HP and
        // condition.
        if (bDown) {
            s.m_dwCondition = 0;
            s.m_nHP = 1;
        }
        break;
    case 251:
        // Works whether or not the character is down: full HP and a fixed 200 CP, while EP stays
        // as it was.
        s.m_dwCondition = 0;
        s.m_nHP = s.m_nMaxHP;
        s.m_wCP = kReviveCP;
        break;
    case 252: s.m_dwCondition = 0; break;
    case 253:
        // Adds HP up to the maximum. The sum is formed in 64 bits so a large value cannot wrap
        // before the limit is applied: 900 HP plus 300 with a maximum of 1000 gives 1000.
        if (!bDown)
            s.m_nHP = static_cast<int>(std::min<long long>(static_cast<long long>(s.m_nHP) + dwValue, s.m_nMaxHP));
        break;
    case 254:
        // Clears the condition and fills HP and EP, but unlike field 251 leaves CP alone.
        s.m_dwCondition = 0;
        FullHeal(nChr);
        break;
    default: break;
    }
}

// The character answers of get_chr_status; fields 3, 4 and 7 answer 0.
int ChrStatusField(int nChr, BYTE byField)
{
    const SChrStatus& s = Status(nChr);
    switch (byField) {
    case 0: return s.m_wLevel;
    case 1: return s.m_nMaxHP;
    case 2: return s.m_nHP;
    case 5: return s.m_wCP;
    case 6: return static_cast<int>(s.m_dwExp);
    default:
        // Fields from 8 upwards index the stat array, so field 8 reads stat 0 and field 10 reads
        // stat 2. The upper bound keeps the index inside the array, and anything beyond it answers
        // 0.
        if (byField >= 8 && byField < 8 + STAT_COUNT)
            return s.m_sStat[byField - 8];
        return 0;
    }
}

} // namespace

// ---- party ----

bool Cmd_join_party(CScript&, SScriptThread& t, CScriptReader& r)
{
    // As in the other commands of this file, all operands are read before MovePC receives the
    // reader, and game state changes only after MovePC succeeds. Operands that are then rejected
    // must still be read.
    const BYTE byChr = r.U8();
    const BYTE byPartner = r.U8();
    const BYTE byPos = r.U8();
    if (!MovePC(t, r))
        return false;
    // 255 reloads the party's looks and empties the partner slot.
    if (!IsChr(byChr) && byChr != CHR_NONE)
        return true;
    // The same character number goes to the party and to the partner slot. Partner id 240, for
    // example, selects slot 2.
    JoinParty(byChr, byPos);
    SetPartnerSlot(byChr, PartnerSlot(byPartner));
    return true;
}

bool Cmd_leave_party(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    // This operand byte has no effect here but belongs to the command, so it still has to be
    // consumed.
    r.Skip(1);
    if (!MovePC(t, r))
        return false;
    // An invalid number is ignored, and the command still counts as done.
    if (IsChr(byChr))
        LeavePartyInPlace(byChr);
    return true;
}

bool Cmd_clear_party(CScript&, SScriptThread& t, CScriptReader& r)
{
    if (!MovePC(t, r))
        return false;
    ClearParty(true);
    return true;
}

bool Cmd_reset_party_follow(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byFlag = r.U8();
    if (!MovePC(t, r))
        return false;
    ResetPartyFollow(byFlag != 0);
    return true;
}

bool Cmd_party_position(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    if (!MovePC(t, r))
        return false;
    // Answers the position in the party, or -1 when the search returns 255.
    s.m_nResult = OrMinusOne(FindPartyMember(byChr));
    return true;
}

bool Cmd_partner_slot(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const BYTE byPartner = r.U8();
    // The character byte is present only in the setting form. Reading it for op 0 as well would
    // swallow the first byte of the next command.
    const BYTE byChr = byOp != 0 ? r.U8() : 0;
    if (!MovePC(t, r))
        return false;
    // The query hands GetPartner the partner id unchanged, whereas setting converts it first: id
    // 240 is queried as 240 but stored through slot 2.
    if (byOp == 0)
        s.m_nResult = OrMinusOne(GetPartner(byPartner));
    else if (IsChr(byChr) || byChr == CHR_NONE)  // 255 empties the slot
        SetPartnerSlot(byChr, PartnerSlot(byPartner));
    return true;
}

bool Cmd_backup_party(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byRestore = r.U8();
    if (!MovePC(t, r))
        return false;
    // Zero saves the current list and any other value restores the saved one, so a script has to
    // save before it restores.
    if (byRestore)
        RestorePartyList();
    else
        BackupPartyList();
    return true;
}

bool Cmd_party_preset(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const BYTE byPreset = r.U8();
    // Only op 1 carries a third byte; the other ops end after the preset number.
    const BYTE byChr = byOp == 1 ? r.U8() : 0;
    if (!MovePC(t, r))
        return false;
    switch (byOp) {
    case 0: UsePartyPreset(byPreset); break;
    case 1:
        // Unlike the partner slot, a preset does not accept 255 as a member.
        if (IsChr(byChr))
            AddPartyPresetMember(byPreset, byChr);
        break;
    case 2: ClearPartyPreset(byPreset); break;
    default: break;
    }
    return true;
}

bool Cmd_find_party_member(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byPreset = r.U8();
    const BYTE byChr = r.U8();
    if (!MovePC(t, r))
        return false;
    // Absent answers 255: the scripts test for that value.
    const int n = FindPartyPresetMember(byChr, byPreset);
    s.m_nResult = n == -1 ? -1 : (n & 0xFF);
    return true;
}

bool Cmd_episode(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    // Operands that an op does not carry stay 0.
    BYTE a = 0, b = 0;
    DWORD dwMask = 0;
    // The operand length depends on the op, so this switch has to agree with the one after MovePC:
    // an op added there needs its operands read here too, or the reader stops at the wrong place.
    switch (byOp) {
    case 0:
        a = r.U8();
        dwMask = r.U32();
        b = r.U8();
        break;
    case 1:
    case 5: a = r.U8(); break;
    case 4:
        a = r.U8();
        b = r.U8();
        break;
    default: break;
    }
    if (!MovePC(t, r))
        return false;
    switch (byOp) {
    // The mask sits between the two bytes in the script but is the last argument of the call.
    case 0: EpisodeIn(a, b, dwMask); break;
    case 1: EpisodeOut(a); break;
    case 4: SetEpisodeByte(a, b); break;
    // Op 5 is the one op here that writes the result register; the others leave the earlier answer
    // in place.
    case 5: s.m_nResult = GetEpisodeByte(a); break;
    default: break;
    }
    return true;
}

bool Cmd_chr_flag_op(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const BYTE n = r.U8();
    // Two operand bytes without effect, skipped to keep the command's length right.
    r.Skip(2);
    if (!MovePC(t, r))
        return false;
    switch (byOp) {
    case 0: SetChrFlagA(n); break;
    case 1: SetChrFlagB(n); break;
    case 2: ClearChrFlagB(n); break;
    default: break;
    }
    return true;
}

bool Cmd_remote_chr(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    // Ops 0 and 1 are followed by a store slot; op 2 has no further operand.
    const BYTE bySlot = byOp <= 1 ? r.U8() : 0;
    if (!MovePC(t, r))
        return false;
    // The store has five bytes; other slots would reach the fields behind it.
    BYTE* pStore = bySlot < kRemoteStoreSize ? &g_GameState.m_byRemoteStore[bySlot] : nullptr;
    switch (byOp) {
    case 0:
        // Saves the current choice for a later op 1. Nothing in effect changes, so no
        // recalculation is needed.
        if (pStore)
            *pStore = static_cast<BYTE>(GetRemoteAbilityChr());
        break;
    case 1:
        if (pStore) {
            // The restored character must be in place before the recalculation, so that the status
            // values are worked out with the new choice.
            SetRemoteAbilityChr(*pStore);
            RecalcAllChrStatus();
        }
        break;
    case 2:
        SetRemoteAbilityChr(CHR_NONE);
        RecalcAllChrStatus();
        break;
    default: break;
    }
    return true;
}

// ---- status ----

bool Cmd_set_chr_status(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const BYTE byField = r.U8();
    // The operand has 16 bits and is widened without sign, so a script can set at most 65535 here.
    // Signed fields get their sign back in the cast: 0xFFFF stored in field 7 becomes -1.
    const DWORD dwValue = r.U16();
    if (!MovePC(t, r))
        return false;
    // 255 addresses the battle members and supports just two fields, 249 and 254. Field 249 exists
    // only in this form; for a single character it falls into the default case and does nothing.
    if (byChr == CHR_NONE) {
        if (byField == 249)
            ForBattleMembers([](int c) { ReviveChr(c); });
        else if (byField == 254)
            ForBattleMembers([](int c) { SetChrStatusField(c, 254, 0); });
    } else if (IsChr(byChr)) {
        SetChrStatusField(byChr, byField, dwValue);
    }
    return true;
}

namespace {

bool ConditionBits(SScriptThread& t, CScriptReader& r, bool bSet)
{
    const BYTE byChr = r.U8();
    // With a 16-bit operand, scripts can reach only the low half of the condition word.
    const WORD wBits = r.U16();
    if (!MovePC(t, r))
        return false;
    if (IsChr(byChr)) {
        DWORD& dw = Status(byChr).m_dwCondition;
        // The complement is taken at 32 bits, so the upper half survives a clear: bits 0x0004 give
        // the mask 0xFFFFFFFB.
        dw = bSet ? (dw | wBits) : (dw & ~static_cast<DWORD>(wBits));
    }
    return true;
}

} // namespace

bool Cmd_set_condition_bits(CScript&, SScriptThread& t, CScriptReader& r) { return ConditionBits(t, r, true); }
bool Cmd_reSetCondition(CScript&, SScriptThread& t, CScriptReader& r) { return ConditionBits(t, r, false); }

bool Cmd_add_art(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const SHORT sArt = r.I16();
    if (!MovePC(t, r))
        return false;
    if (!IsChr(byChr))
        return true;
    // -1 is reserved as the clear request, so the id 0xFFFF cannot be added through this command.
    if (sArt == kArtsClear)
        ClearArtList(byChr);
    else
        AddArt(byChr, static_cast<WORD>(sArt));
    return true;
}

bool Cmd_add_craft(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const WORD wCraft = r.U16();
    if (!MovePC(t, r))
        return false;
    if (!IsChr(byChr))
        return true;
    // Two ids are reserved: 0xFFFF empties the list and 0 learns by level. The latter uses the
    // level stored at this moment, so a script that changes the level must do so first.
    if (wCraft == kCraftsClear)
        ClearCraftList(byChr);
    else if (wCraft == kCraftsByLevel)
        LearnCraftsByLevel(byChr, Status(byChr).m_wLevel);
    else
        LearnCraft(byChr, wCraft);
    return true;
}

bool Cmd_add_zcraft(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const WORD wId = r.U16();
    if (!MovePC(t, r))
        return false;
    if (IsChr(byChr))
        AddZCraft(byChr, wId);
    return true;
}

bool Cmd_set_slot_level(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const BYTE bySlot = r.U8();
    // The level byte follows only for slot operands 127 to 135. The raising forms end after the
    // slot, so this test decides how long the command is.
    const bool bWithLevel = bySlot == kSlotAllWithLevel || (bySlot >= kSlotOneWithLevel && bySlot <= kSlotOneWithLevelLast);
    const BYTE byLevel = bWithLevel ? r.U8() : 0;
    if (!MovePC(t, r))
        return false;
    if (!IsChr(byChr))
        return true;
    // Slot numbers that name no slot change no level; the rebuild still runs.
    if (bySlot == kSlotAllWithLevel) {
        for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s)
            SetSlotLevel(byChr, s, byLevel);
    } else if (bWithLevel) {
        // 128 is slot 0, so 130 sets slot 2 and 135 sets slot 7.
        SetSlotLevel(byChr, bySlot - kSlotOneWithLevel, byLevel);
    } else if (bySlot == kSlotAllRaise) {
        for (int s = 0; s < QUARTZ_SLOT_COUNT; ++s)
            RaiseSlotLevel(byChr, s);
    } else {
        RaiseSlotLevel(byChr, bySlot);
    }
    // Arts are rebuilt from the new slot levels before the status is recalculated. The command
    // also leaves the character at full HP and EP.
    RebuildChrArts(byChr);
    RecalcAndHeal(byChr);
    return true;
}

bool Cmd_equip(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const WORD wItem = r.U16();
    const BYTE bySlot = r.U8();
    if (!MovePC(t, r))
        return false;
    if (!IsChr(byChr))
        return true;
    // Stripping needs both item 0 and slot 255; either one alone goes to ForceEquip like a normal
    // request.
    if (wItem == 0 && bySlot == kEquipStripAll) {
        // Everything off; the items are not given back.
        for (SQuartzSlot& q : g_GameState.m_Quartz[byChr])
            q.m_wQuartz = 0;
        for (WORD& w : g_GameState.m_wEquip[byChr])
            w = 0;
    } else {
        ForceEquip(byChr, wItem, bySlot);
    }
    RecalcAndHeal(byChr);
    return true;
}

bool Cmd_strip_equipment(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    if (!MovePC(t, r))
        return false;
    if (!IsChr(byChr))
        return true;
    // Takes the slot by reference so it can empty it after returning the item. An id of 0 means an
    // empty slot, which is skipped so that no item 0 reaches the inventory.
    auto giveBack = [](WORD& wId) {
        if (wId != 0) {
            AddItem(wId, 1);
            wId = 0;
        }
    };
    // Slot 0 keeps its item and the quartz slots their levels.
    for (int s = 1; s < EQUIP_SLOT_COUNT; ++s)
        giveBack(g_GameState.m_wEquip[byChr][s]);
    for (SQuartzSlot& q : g_GameState.m_Quartz[byChr])
        giveBack(q.m_wQuartz);
    // Recalculates without healing, in contrast to Cmd_equip, which fills HP and EP afterwards.
    RecalcChrStatus(byChr, false);
    return true;
}

bool Cmd_has_art(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    // Read as signed, like the operand of Cmd_add_art, then turned into the unsigned type the list
    // stores; the bits stay the same.
    const WORD wArt = static_cast<WORD>(r.I16());
    if (!MovePC(t, r))
        return false;
    // Cleared first, so an invalid character answers 0 instead of leaving an older result behind.
    s.m_nResult = 0;
    if (IsChr(byChr))
        for (const SArtEntry& a : g_GameState.m_Arts[byChr])
            if (a.m_wId == wArt)
                s.m_nResult = 1;
    return true;
}

bool Cmd_has_slot(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const BYTE bySlot = r.U8();
    if (!MovePC(t, r))
        return false;
    // Both range tests come before the array access and cut it off when they fail. A slot at level
    // 0 counts as absent, whatever the slot holds.
    s.m_nResult = IsChr(byChr) && bySlot < QUARTZ_SLOT_COUNT && g_GameState.m_Quartz[byChr][bySlot].m_wLevel != 0;
    return true;
}

bool Cmd_get_chr_status(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const BYTE byField = r.U8();
    if (!MovePC(t, r))
        return false;
    // An invalid character answers 0, which a script cannot tell apart from a field whose value is
    // 0.
    s.m_nResult = IsChr(byChr) ? ChrStatusField(byChr, byField) : 0;
    return true;
}

bool Cmd_get_equip(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const BYTE bySlot = r.U8();
    if (!MovePC(t, r))
        return false;
    s.m_nResult = GetEquip(byChr, bySlot);
    return true;
}

bool Cmd_set_chr_data(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const BYTE bySub = r.U8();
    const int nValue = r.I32();
    if (!MovePC(t, r))
        return false;
    if (!IsChr(byChr))
        return true;
    SNameRecord& rec = g_GameState.m_NameRecord[byChr];
    const DWORD dw = static_cast<DWORD>(nValue);
    switch (bySub) {
    case 0: rec.m_dwPicture = dw; break;
    // Loads the looks from a name record by id. It overwrites the chips, patterns and picture
    // together, so single values from subs 0 and 2 to 5 must be set after it.
    case 1: {
        g_GameState.m_wNameRecordId[byChr] = static_cast<WORD>(nValue);
        // When no data is found the id is still recorded, but the looks stay as they were.
        if (const BYTE* p = GetNameData(nValue, false)) {
            SNameRecord src;
            // The data arrives as plain bytes, so it is copied into a real record first; reading
            // it through a cast pointer would assume an alignment that a byte pointer does not
            // promise.
            std::memcpy(&src, p, sizeof(src));
            std::memcpy(rec.m_dwChip, src.m_dwChip, sizeof(rec.m_dwChip));
            std::memcpy(rec.m_dwPattern, src.m_dwPattern, sizeof(rec.m_dwPattern));
            rec.m_dwPicture = src.m_dwPicture;
        }
        break;
    }
    case 2: rec.m_dwChip[0] = dw; break;
    case 3: rec.m_dwChip[1] = dw; break;
    case 4: rec.m_dwPattern[0] = dw; break;
    case 5: rec.m_dwPattern[1] = dw; break;
    case 6: g_GameState.m_wZBreak[byChr] = static_cast<WORD>(nValue); break;
    default: break;
    }
    return true;
}

bool Cmd_get_chr_data(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byChr = r.U8();
    const BYTE bySub = r.U8();
    const WORD wIndex = r.U16();
    if (!MovePC(t, r))
        return false;
    // An index outside the work values is dropped before the write, and the script carries on.
    if (!IsChr(byChr) || wIndex >= WORK_VALUE_COUNT)
        return true;
    int v = 0;
    if (bySub == 0)
        v = static_cast<int>(g_GameState.m_NameRecord[byChr].m_dwPicture);
    else if (bySub == 1)
        v = g_GameState.m_wNameRecordId[byChr];
    // This query answers in a work value chosen by the script, not in the result register. Subs
    // other than 0 and 1 store 0.
    g_GameState.m_nWork[wIndex] = v;
    return true;
}

// ---- money, counters and items ----

namespace {

// Shared body of the money and points commands. The amount is unsigned, 0 to 65535, so taking away
// needs its own command and cannot be done with a negative amount.
bool Counter(SScriptThread& t, CScriptReader& r, void (*pfn)(int))
{
    const WORD n = r.U16();
    if (!MovePC(t, r))
        return false;
    pfn(n);
    return true;
}

bool Kiral(SScriptThread& t, CScriptReader& r, void (*pfn)(int, int))
{
    const BYTE byElement = r.U8();
    const WORD n = r.U16();
    if (!MovePC(t, r))
        return false;
    pfn(byElement, n);
    return true;
}

// Passes on whatever the item function returns, so the script can read the outcome of adding or
// removing from the result register.
bool ItemCount(CScript& s, SScriptThread& t, CScriptReader& r, int (*pfn)(int, int))
{
    const WORD wItem = r.U16();
    const WORD n = r.U16();
    if (!MovePC(t, r))
        return false;
    s.m_nResult = pfn(wItem, n);
    return true;
}

} // namespace

bool Cmd_add_kiral(CScript&, SScriptThread& t, CScriptReader& r) { return Kiral(t, r, AddKiralAll); }
bool Cmd_sub_kiral(CScript&, SScriptThread& t, CScriptReader& r) { return Kiral(t, r, SubKiral); }
bool Cmd_add_money(CScript&, SScriptThread& t, CScriptReader& r)
{
    // The lambda gives AddMoney the exact void (int) shape that Counter's function pointer
    // requires.
    return Counter(t, r, [](int n) { AddMoney(n); });
}
bool Cmd_sub_money(CScript&, SScriptThread& t, CScriptReader& r) { return Counter(t, r, SubMoney); }
bool Cmd_add_points(CScript&, SScriptThread& t, CScriptReader& r)
{
    return Counter(t, r, [](int n) { AddPoints(n); });
}
bool Cmd_sub_points(CScript&, SScriptThread& t, CScriptReader& r) { return Counter(t, r, SubPoints); }
bool Cmd_add_item(CScript& s, SScriptThread& t, CScriptReader& r) { return ItemCount(s, t, r, AddItem); }
bool Cmd_remove_item(CScript& s, SScriptThread& t, CScriptReader& r) { return ItemCount(s, t, r, RemoveItem); }

bool Cmd_item_special(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wItem = r.U16();
    const WORD wArg = r.U16();
    if (!MovePC(t, r))
        return false;
    UseItemScript(wItem, wArg);
    return true;
}

bool Cmd_stash_inventory(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    if (!MovePC(t, r))
        return false;
    StashInventory(byOp);
    return true;
}

bool Cmd_add_timed_effect(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byRecord = r.U8();
    const BYTE byKind = r.U8();
    const SHORT sFlags = r.I16();
    const SHORT sAmount = r.I16();
    const SHORT sPlacement = r.I16();
    const BYTE byShape = r.U8();
    float f[6];
    // Reading in a loop fixes the order of the six values. Calls to K written directly as
    // arguments could be evaluated in any order.
    for (float& v : f)
        v = r.K();
    if (!MovePC(t, r))
        return false;
    AddFieldEffect(byRecord, byKind, sFlags, sAmount, sPlacement, byShape, f[0], f[1], f[2], f[3], f[4], f[5]);
    return true;
}

bool Cmd_modify_timed_effect(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byRecord = r.U8();
    const BYTE byOp = r.U8();
    const SHORT sValue = r.I16();
    const WORD wNumber = r.U16();
    if (!MovePC(t, r))
        return false;
    ModifyFieldEffect(byRecord, byOp, sValue, wNumber);
    return true;
}
