/*
 * Keeps the party list and what must agree with it: the field actors in the first slots, partner
 * slots, presets and the copies made around an episode. m_dwParty leads: members stand at the
 * front without gaps, playable characters before the others, CHR_NONE behind. JoinParty and
 * LeavePartyInPlace change the list, rebuild the actors with PlacePartyActors and reload the
 * looks, while LeaveParty and NormalizeParty touch the list alone. Presets and the episode backup
 * are brought back by clearing the party and joining the members one by one.
 */
#include "script/party.h"

#include <cstdio>
#include <cstring>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "field/actor_move.h"
#include "field/chip_store.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/timed_action.h"
#include "script/game_state.h"
#include "script/item_rules.h"

namespace {

SLocationWindowHooks s_LocationWindowHooks;
VRN_REGISTER_HOOK_TABLE(s_LocationWindowHooks);

constexpr WORD PARTY_CHR_KIND = 0x4101;
constexpr WORD PARTY_ACTOR_FLAGS = 0x4020;
constexpr WORD CHR_KIND_DIR_LOCKED = 0x02;
constexpr WORD CHR_KIND_NEAR_LEADER = 0x40;
constexpr BYTE PARTY_CHR_BYTE152 = 13;
constexpr int CHR_WIDE_SPRITE = 7;
constexpr float WIDE_SPRITE_RATE = 1.02f;
constexpr float NEAR_LEADER = 0.5f;

// Free formation places, in the order a newcomer takes them.
constexpr BYTE kFormationFree[][2] = {{2, 3}, {4, 3}, {1, 1}, {5, 1}, {2, 2}, {4, 2}, {1, 0}, {5, 0}};

SGameState& G() { return g_GameState; }

bool ValidChr(int nChr) { return nChr >= 0 && nChr < CHR_COUNT; }
bool ValidPreset(int n) { return n >= 0 && n < PRESET_COUNT; }
bool ValidSlot(int n) { return n >= 0 && n < PRESET_MEMBERS; }

// As the list has no gaps, this position is also the number of members, which GetPartyCount relies
// on. -1 means the list is full.
int FirstEmptyPos()
{
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        if (G().m_dwParty[i] == CHR_NONE)
            return i;
    return -1;
}

void LoadPartyLooks()
{
    ReloadPartyChipPat();
}

// Flag n is bit n % 8 of byte n / 8: flag 19 is bit 3 of byte 2. Numbers out of range read as not
// set.
bool TestBit(const BYTE (&bits)[10], int n) { return n >= 0 && n < CHR_FLAG_COUNT && (bits[n / 8] & (1 << (n % 8))); }

void ChangeBits(BYTE (&bits)[10], int n, bool bSet)
{
    // Handled before the range check, so that the value for all flags is neither turned away nor
    // taken for a single flag.
    if (n == CHR_FLAG_ALL) {
        std::memset(bits, bSet ? 0xFF : 0, sizeof(bits));
        return;
    }
    if (n < 0 || n >= CHR_FLAG_COUNT)
        return;
    if (bSet)
        bits[n / 8] |= static_cast<BYTE>(1 << (n % 8));
    else
        bits[n / 8] &= static_cast<BYTE>(~(1 << (n % 8)));
}

// A newcomer sharing a battle member's formation place moves to the first
// free one of the usual places.
void FixFormation(int nChr)
{
    if (!ValidChr(nChr))
        return;
    SGameState& g = G();
    const int nMembers = GetBattleMemberCount();
    bool bClash = false;
    for (int i = 0; i < nMembers; ++i) {
        const DWORD o = g.m_dwParty[i];
        // Only other battle members count; the newcomer's own entry, already in the list, must not
        // clash with itself.
        if (o < CHR_COUNT && static_cast<int>(o) != nChr &&
            std::memcmp(g.m_byFormation[o], g.m_byFormation[nChr], 2) == 0)
            bClash = true;
    }
    if (!bClash)
        return;
    // At most four members can hold places and there are eight, so a free one turns up. A newcomer
    // who shares {2, 3} finds it held and gets {4, 3} if nobody stands there.
    for (const auto& place : kFormationFree) {
        bool bHeld = false;
        for (int i = 0; i < nMembers; ++i) {
            const DWORD o = g.m_dwParty[i];
            if (o < CHR_COUNT && static_cast<int>(o) != nChr && std::memcmp(g.m_byFormation[o], place, 2) == 0)
                bHeld = true;
        }
        if (!bHeld) {
            std::memcpy(g.m_byFormation[nChr], place, 2);
            return;
        }
    }
}

float AngleTo(const SFieldChr& from, float x, float z)
{
    // Only x and z count; a difference in height does not affect the direction.
    return GetAngleDeg(static_cast<double>(z) - from.m_vPos[2], static_cast<double>(x) - from.m_vPos[0]);
}

// A follower's walk to the leader on its thread 0 (speed 3.0, turning on).
void StartWalkToLeader(int nActor)
{
    StartWalkToChr(&G().m_FieldActor[nActor].m_Thread[0], static_cast<WORD>(nActor), 0, 0.0f, 3.0f, true, false);
}

// Field hooks.
int PartyCountForField() { return GetPartyCount(); }
bool QuartzInPartyForField(int nQuartz) { return IsQuartzInParty(nQuartz); }
void SetActorDirForField(int nActor, float fDeg)
{
    if (nActor >= 0 && nActor < FIELD_ACTOR_COUNT)
        SetActorDir(&G().m_FieldChr[nActor], fDeg);
}

bool PartyChipFiles(int nPos, DWORD (&adwFiles)[4])
{
    const int nChr = GetPartyMember(nPos);
    if (!ValidChr(nChr))
        return false;
    // The record in the game state serves when the table has no row for the current id. A row
    // found replaces the whole record, so it must have the layout and at least the size of
    // SNameRecord.
    SNameRecord rec = G().m_NameRecord[nChr];
    // The appearance table picks the record a character currently uses.
    if (const BYTE* p = GetNameData(G().m_wNameRecordId[nChr], false))
        std::memcpy(&rec, p, sizeof(rec));
    adwFiles[0] = rec.m_dwChip[0];
    adwFiles[1] = rec.m_dwChip[1];
    adwFiles[2] = rec.m_dwPattern[0];
    adwFiles[3] = rec.m_dwPattern[1];
    return true;
}

} // namespace

// ---- the party list ----

bool IsPlayableChr(int nChr) { return nChr >= 0 && nChr < PLAYABLE_CHR_COUNT; }

// Empties the list and marks the actors of the party slots unused. The leader's stored position
// and direction stay, and PlacePartyActors picks them up at the next join.
void ClearParty(bool bPartners)
{
    SGameState& g = G();
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i) {
        g.m_dwParty[i] = CHR_NONE;
        g.m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
        g.m_FieldChr[i].m_wKind = FIELD_CHR_UNUSED;
    }
    if (bPartners)
        ClearPartnerSlots();
}

// Closes the gap and keeps the order: A, B, C without B becomes A, C. Only the list changes, so
// the caller has to bring the actors into line.
void LeaveParty(int nChr)
{
    DWORD* party = G().m_dwParty;
    int n = 0;
    // n never runs ahead of i, so moving the entries within the same array loses none.
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        if (party[i] != static_cast<DWORD>(nChr))
            party[n++] = party[i];
    for (; n < PARTY_SLOT_COUNT; ++n)
        party[n] = CHR_NONE;
}

void NormalizeParty()
{
    DWORD* party = G().m_dwParty;
    DWORD sorted[PARTY_SLOT_COUNT];
    int n = 0;
    // The first pass takes the playable characters and the second the others, each in their old
    // order: guest G, then A, B becomes A, B, G. Code that treats the first positions as battle
    // members depends on this.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
            if (party[i] != CHR_NONE && IsPlayableChr(static_cast<int>(party[i])) == (pass == 0))
                sorted[n++] = party[i];
    for (int i = n; i < PARTY_SLOT_COUNT; ++i)
        sorted[i] = CHR_NONE;
    std::memcpy(party, sorted, sizeof(sorted));
}

// Rebuilds the actors of all party slots from the list, with every member on the leader's spot. A
// caller that wants members to stay where they stood must save and restore their places, as
// LeavePartyInPlace does.
void PlacePartyActors()
{
    SGameState& g = G();
    float vPos[3];
    // Read before the loop, because ResetActor is called on slot 0 as well.
    std::memcpy(vPos, g.m_FieldChr[0].m_vPos, sizeof(vPos));
    const float fDir = g.m_FieldActor[0].m_fDir;
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i) {
        // Comes before the test for an empty slot, so the actor of a departed member is reset too.
        ResetActor(i);
        const DWORD dwChr = g.m_dwParty[i];
        if (dwChr == CHR_NONE)
            continue;
        SFieldChr& c = g.m_FieldChr[i];
        SFieldActor& a = g.m_FieldActor[i];
        if (const char* pszName = ValidChr(static_cast<int>(dwChr)) ? GetNameText(static_cast<int>(dwChr), false) : nullptr)
            std::snprintf(c.m_szName, sizeof(c.m_szName), "%s", pszName);
        c.m_wKind = PARTY_CHR_KIND;
        c.m_byProperty40 = PARTY_CHR_BYTE152;
        c.m_wChrNo = static_cast<WORD>(dwChr);
        // Chip numbers rise by two for each slot and the draw order falls by one: slot 0 gets 0
        // and 32, slot 3 gets 6 and 29.
        c.m_wChip = static_cast<WORD>(2 * i);
        c.m_byDrawOrder = static_cast<BYTE>(32 - i);
        std::memcpy(c.m_vPos, vPos, sizeof(vPos));
        c.m_fDir = fDir;
        a.m_wFlags = PARTY_ACTOR_FLAGS;
        a.m_fDir = fDir;
        if (dwChr == CHR_WIDE_SPRITE)
            c.m_fAnimRate = WIDE_SPRITE_RATE;
    }
}

// Puts a character into the list, or moves one who is already in it, then brings actors, looks,
// follow trail and formation into line. CHR_NONE only reloads the looks.
void JoinParty(int nChr, int nPos)
{
    if (nChr == CHR_NONE) {
        LoadPartyLooks();
        return;
    }
    if (!ValidChr(nChr))
        return;
    // Leaving first prevents a double entry and frees a slot, so a full list turns away only
    // characters who were not in it.
    LeaveParty(nChr);
    const int nEmpty = FirstEmptyPos();
    // A full list takes nobody: inserting would push the last member out.
    if (nEmpty < 0)
        return;
    // A position past the first empty one would leave a gap, so the character goes to the end
    // instead.
    if (nPos < 0 || nPos > nEmpty)
        nPos = nEmpty;
    DWORD* party = G().m_dwParty;
    // Entries from nPos up to the empty slot move one back: inserting X at 1 into A, B, C moves
    // two entries and gives A, X, B, C. The ranges overlap, hence memmove.
    std::memmove(party + nPos + 1, party + nPos, sizeof(DWORD) * (nEmpty - nPos));
    party[nPos] = static_cast<DWORD>(nChr);
    // The requested position therefore holds only within its group: a guest put at 0 ends up
    // behind the playable characters.
    NormalizeParty();
    PlacePartyActors();
    LoadPartyLooks();
    // The actors have just been put on the leader's spot, so the trail has to start afresh from
    // there.
    g_FollowTrail.ResetToLeader();
    // A member who joins gives up the remote ability role, and the status values are worked out
    // again without it.
    if (GetRemoteAbilityChr() == nChr) {
        SetRemoteAbilityChr(CHR_NONE);
        RecalcAllChrStatus();
    }
    // Needs the finished list, since it compares the newcomer with the battle members.
    FixFormation(nChr);
}

// Removes a character while the others keep their places on the field. Positions are saved by
// character and not by slot, because members behind the one leaving move up a slot.
void LeavePartyInPlace(int nChr, int)
{
    SGameState& g = G();
    // Where each member stands now, by character.
    float vPos[CHR_COUNT][3];
    float fDir[CHR_COUNT];
    // Guards the two arrays above, which hold no value for characters outside the party.
    bool bHad[CHR_COUNT] = {};
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i) {
        const DWORD dw = g.m_dwParty[i];
        if (dw < CHR_COUNT && !bHad[dw]) {
            bHad[dw] = true;
            std::memcpy(vPos[dw], g.m_FieldChr[i].m_vPos, sizeof(vPos[dw]));
            fDir[dw] = g.m_FieldActor[i].m_fDir;
        }
    }
    LeaveParty(nChr);
    PlacePartyActors();
    // In A, B, C without B, C now has slot 1 and gets back the place it had in slot 2. Actor and
    // field character both carry the direction.
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i) {
        const DWORD dw = g.m_dwParty[i];
        if (dw < CHR_COUNT && bHad[dw]) {
            std::memcpy(g.m_FieldChr[i].m_vPos, vPos[dw], sizeof(vPos[dw]));
            g.m_FieldChr[i].m_fDir = fDir[dw];
            g.m_FieldActor[i].m_fDir = fDir[dw];
        }
    }
    LoadPartyLooks();
}

// Both a bad position and an entry that is no valid character give CHR_NONE, so callers need a
// single test.
int GetPartyMember(int nPos)
{
    if (nPos < 0 || nPos >= PARTY_SLOT_COUNT)
        return CHR_NONE;
    const DWORD dw = G().m_dwParty[nPos];
    return dw < CHR_COUNT ? static_cast<int>(dw) : CHR_NONE;
}

int FindPartyMember(int nChr)
{
    // Without this test CHR_NONE would match the first empty slot and look like a member.
    if (nChr == CHR_NONE)
        return CHR_NONE;
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        if (G().m_dwParty[i] == static_cast<DWORD>(nChr))
            return i;
    return CHR_NONE;
}

bool IsInParty(int nChr) { return FindPartyMember(nChr) != CHR_NONE; }

int GetPartyCount()
{
    const int n = FirstEmptyPos();
    return n < 0 ? PARTY_SLOT_COUNT : n;
}

// Counts playable characters up to four: six in the list still give 4. Empty slots and guests do
// not count.
int GetBattleMemberCount()
{
    int n = 0;
    for (DWORD dw : G().m_dwParty)
        n += dw < PLAYABLE_CHR_COUNT;
    return n < BATTLE_MEMBER_MAX ? n : BATTLE_MEMBER_MAX;
}

// Gathers the followers again, either at once on the leader's spot (bStack) or by letting them
// walk there.
void ResetPartyFollow(bool bStack)
{
    SGameState& g = G();
    g_FollowTrail.Reset(0);
    SFieldChr& leader = g.m_FieldChr[0];
    // Takes the actor's direction from the field character, so that both copies agree before the
    // trail is set up again.
    g.m_FieldActor[0].m_fDir = leader.m_fDir;
    const int nCount = GetPartyCount();
    for (int i = 1; i < nCount; ++i) {
        if (bStack) {
            std::memcpy(g.m_FieldChr[i].m_vPos, leader.m_vPos, sizeof(leader.m_vPos));
            g.m_FieldChr[i].m_fDir = leader.m_fDir;
            g.m_FieldActor[i].m_fDir = leader.m_fDir;
        } else {
            // Drops whatever the follower's thread 0 was doing before the walk is started on it.
            ResetThread(&g.m_FieldActor[i].m_Thread[0]);
            StartWalkToLeader(i);
        }
    }
    // Done last, when stacked followers already stand at their new place.
    g_FollowTrail.ResetToLeader();
}

void SetActorDir(SFieldChr* pChr, float fDeg)
{
    if (!pChr || (pChr->m_wKind & CHR_KIND_DIR_LOCKED))
        return;
    pChr->m_fDir = fDeg;
    // A character from the field table has a second direction in the actor of the same index,
    // which must follow. For a character outside the table only its own is set.
    const SFieldChr* pFirst = G().m_FieldChr;
    if (pChr >= pFirst && pChr < pFirst + FIELD_ACTOR_COUNT)
        G().m_FieldActor[pChr - pFirst].m_fDir = fDeg;
}

void TurnActorToActor(int nActor, int nOther)
{
    if (nActor < 0 || nActor >= FIELD_ACTOR_COUNT)
        return;
    SFieldChr& c = G().m_FieldChr[nActor];
    // If nOther is out of range these zeros remain and the actor turns towards the point 0, 0.
    float x = 0, z = 0;
    if (nOther >= 0 && nOther < FIELD_ACTOR_COUNT) {
        x = G().m_FieldChr[nOther].m_vPos[0];
        z = G().m_FieldChr[nOther].m_vPos[2];
    }
    SetActorDir(&c, AngleTo(c, x, z));
}

void TurnActorToPoint(int nActor, const float (&vPoint)[3])
{
    if (nActor < 0 || nActor >= FIELD_ACTOR_COUNT)
        return;
    SFieldChr& c = G().m_FieldChr[nActor];
    SetActorDir(&c, AngleTo(c, vPoint[0], vPoint[2]));
}

void SetChrAnimFrame(SFieldChr* pChr, int nFrame)
{
    if (!pChr)
        return;
    pChr->m_wFrame = static_cast<WORD>(nFrame);
    // The time runs at ten units a frame, so frame 3 is time 30. Both fields are set together to
    // keep them in step.
    pChr->m_fAnimTime = 10.0f * static_cast<float>(nFrame);
}

void SetLocationWindowHooks(const SLocationWindowHooks& hooks) { s_LocationWindowHooks = hooks; }

void ShowLocationWindow(int nPlace)
{
    if (G().m_dwFlags & GAME_FLAGS_A_NO_PLACE_WINDOW)
        return;
    const SLocationWindowHooks& h = s_LocationWindowHooks;
    // The four hooks are used as a set; if one is missing, the window is left alone and only the
    // log is told.
    if (!h.pfnIsShowing || !h.pfnGetPlace || !h.pfnClose || !h.pfnShow) {
        LogUnsetHook("CLocationWindow");
        return;
    }
    // Place 0 stands for the current one. It is replaced before the comparison below, so a window
    // already showing that place is not closed and opened again.
    if (nPlace == 0)
        nPlace = G().m_nPlaceId;
    if (h.pfnIsShowing()) {
        if (h.pfnGetPlace() == nPlace)
            return;
        h.pfnClose();
    }
    h.pfnShow(nPlace);
}

// ---- partner slots ----

void SetPartnerSlot(int nChr, int nSlot)
{
    if (nSlot >= 0 && nSlot < PARTY_SLOT_COUNT)
        G().m_wPartner[nSlot] = static_cast<WORD>(nChr);
}

// Takes the first free slot from nFirst to nLast, with both ends clamped to the array. Returns the
// slot, or CHR_NONE when the range is full or empty.
int AddPartnerSlot(int nChr, int nFirst, int nLast)
{
    if (nFirst < 0)
        nFirst = 0;
    if (nLast >= PARTY_SLOT_COUNT)
        nLast = PARTY_SLOT_COUNT - 1;
    for (int i = nFirst; i <= nLast; ++i) {
        if (G().m_wPartner[i] == CHR_NONE) {
            G().m_wPartner[i] = static_cast<WORD>(nChr);
            return i;
        }
    }
    return CHR_NONE;
}

void ClearPartnerSlots()
{
    for (WORD& w : G().m_wPartner)
        w = CHR_NONE;
}

int GetPartner(int nActorId)
{
    if (nActorId == CHR_NONE)
        return CHR_NONE;
    // An id outside the partner range gives 0 and not CHR_NONE, so only ids within it can report
    // an empty slot.
    if (nActorId < PARTNER_ACTOR_FIRST || nActorId > PARTNER_ACTOR_LAST)
        return 0;
    return G().m_wPartner[nActorId - PARTNER_ACTOR_FIRST];
}

int FindPartnerSlot(int nChr)
{
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        if (G().m_wPartner[i] == nChr)
            return i;
    return CHR_NONE;
}

// Searches all field actors, not just the party's, and returns the first with this number.
int FindActorByChr(int nChr)
{
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i)
        if (G().m_FieldChr[i].m_wChrNo == nChr)
            return i;
    return CHR_NONE;
}

// ---- presets ----

DWORD ChrBit(int nChr) { return ValidChr(nChr) ? 1u << nChr : 0; }
// Character 5 is bit 0x20. Characters that are not playable are never in a mask, even if their bit
// is set.
bool IsChrInMask(int nChr, DWORD dwMask) { return IsPlayableChr(nChr) && (dwMask & ChrBit(nChr)); }

void ClearPartyPreset(int nPreset)
{
    for (int p = 0; p < PRESET_COUNT; ++p) {
        // A number that is no valid preset stands for all of them.
        if (ValidPreset(nPreset) && p != nPreset)
            continue;
        for (WORD& w : G().m_wPreset[p])
            w = CHR_NONE;
        G().m_dwPresetMask[p] = 0;
    }
}

void SetPartyPresetMember(int nPreset, int nSlot, int nChr)
{
    // Leaves the preset's mask alone; PutPartyPresetMember also adds the character's bit.
    if (ValidPreset(nPreset) && ValidSlot(nSlot))
        G().m_wPreset[nPreset][nSlot] = static_cast<WORD>(nChr);
}

void PutPartyPresetMember(int nPreset, int nSlot, int nChr)
{
    if (!ValidPreset(nPreset) || !ValidSlot(nSlot))
        return;
    G().m_wPreset[nPreset][nSlot] = static_cast<WORD>(nChr);
    // Only adds a bit: that of a character who held the slot before stays set.
    G().m_dwPresetMask[nPreset] |= ChrBit(nChr);
}

void SetPartyPresetMask(int nPreset, DWORD dwMask)
{
    if (ValidPreset(nPreset))
        G().m_dwPresetMask[nPreset] = dwMask;
}

DWORD GetPartyPresetMask(int nPreset) { return ValidPreset(nPreset) ? G().m_dwPresetMask[nPreset] : 0; }

int GetPartyPresetMember(int nPreset, int nSlot)
{
    return ValidPreset(nPreset) && ValidSlot(nSlot) ? G().m_wPreset[nPreset][nSlot] : CHR_NONE;
}

int AddPartyPresetMember(int nPreset, int nChr)
{
    if (!ValidPreset(nPreset))
        return CHR_NONE;
    for (int s = 0; s < PRESET_MEMBERS; ++s) {
        if (G().m_wPreset[nPreset][s] == CHR_NONE) {
            G().m_wPreset[nPreset][s] = static_cast<WORD>(nChr);
            return s;
        }
    }
    return CHR_NONE;
}

// Returns the slot within the preset, not the preset; FindPresetOfMember gives that. An invalid
// nPreset searches all presets, the lowest first.
int FindPartyPresetMember(int nChr, int nPreset)
{
    for (int p = 0; p < PRESET_COUNT; ++p) {
        if (ValidPreset(nPreset) && p != nPreset)
            continue;
        for (int s = 0; s < PRESET_MEMBERS; ++s)
            if (G().m_wPreset[p][s] == nChr)
                return s;
    }
    return CHR_NONE;
}

int FindPresetOfMember(int nChr)
{
    for (int p = 0; p < PRESET_COUNT; ++p)
        for (WORD w : G().m_wPreset[p])
            if (w == nChr)
                return p;
    return CHR_NONE;
}

void UsePartyPreset(int nPreset)
{
    if (!ValidPreset(nPreset))
        return;
    // The partner slots are kept. The old leader's place survives as well, so the new party
    // appears where the old one stood.
    ClearParty(false);
    for (int s = 0; s < PRESET_MEMBERS; ++s) {
        const WORD w = G().m_wPreset[nPreset][s];
        // Gaps in the preset close up: with A, empty, C, the third asks for position 2 but the
        // first empty one is 1, so C goes there.
        if (w != CHR_NONE)
            JoinParty(w, s);
    }
    G().m_byPresetNo = static_cast<BYTE>(nPreset);
}

// Writes the current party back into the preset last taken up by UsePartyPreset. Guests are stored
// as empty slots, and the mask is not changed.
void StorePartyPreset()
{
    const int p = G().m_byPresetNo;
    if (!ValidPreset(p))
        return;
    for (int s = 0; s < PRESET_MEMBERS; ++s) {
        const DWORD dw = G().m_dwParty[s];
        G().m_wPreset[p][s] = IsPlayableChr(static_cast<int>(dw)) ? static_cast<WORD>(dw) : CHR_NONE;
    }
}

// ---- episodes ----

void BackupPartyList()
{
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i) {
        G().m_wPartyBackup[i] = static_cast<WORD>(G().m_dwParty[i]);
        G().m_wPartnerBackup[i] = G().m_wPartner[i];
    }
}

// Rebuilds the party by joining the saved members in order, which also sets up their actors and
// looks.
void RestorePartyList()
{
    WORD wParty[PARTY_SLOT_COUNT];
    std::memcpy(wParty, G().m_wPartyBackup, sizeof(wParty));
    ClearParty(true);
    for (WORD w : wParty)
        if (ValidChr(w))
            JoinParty(w, PARTY_POS_FIRST_EMPTY);
    // Has to follow ClearParty(true), which empties the partner slots.
    std::memcpy(G().m_wPartner, G().m_wPartnerBackup, sizeof(G().m_wPartner));
}

// Saves the state of the playable characters in dwMask, in ascending order, until the resume
// records run out. EpisodeOut writes it back.
void EpisodeIn(int nEpisode, BYTE byFlags, DWORD dwMask)
{
    SGameState& g = G();
    g.m_bySysWork66 = static_cast<BYTE>(nEpisode);
    for (SEpisodeResume& r : g.m_Episode) {
        std::memset(&r, 0, sizeof(r));
        // The zeroed record would name character 0, and EpisodeOut would then overwrite that
        // character with zeros. CHR_NONE marks it as unused.
        r.m_byChr = CHR_NONE;
    }
    int n = 0;
    for (int c = 0; c < PLAYABLE_CHR_COUNT && n < EPISODE_RESUME_COUNT; ++c) {
        if (!IsChrInMask(c, dwMask))
            continue;
        SEpisodeResume& r = g.m_Episode[n++];
        r.m_byChr = static_cast<BYTE>(c);
        r.m_wZBreak = g.m_wZBreak[c];
        r.m_Status = g.m_ChrStatus[c];
        std::memcpy(r.m_wEquip, g.m_wEquip[c], sizeof(r.m_wEquip));
        std::memcpy(r.m_Quartz, g.m_Quartz[c], sizeof(r.m_Quartz));
        std::memcpy(r.m_Crafts, g.m_Crafts[c], sizeof(r.m_Crafts));
        std::memcpy(r.m_wZCraft, g.m_wZCraft[c], sizeof(r.m_wZCraft));
    }
    // EpisodeOut must be given the same bit 2, or it would restore a party list that this call did
    // not save.
    if (!(byFlags & 2))
        BackupPartyList();
}

void EpisodeOut(BYTE byFlags)
{
    SGameState& g = G();
    for (const SEpisodeResume& r : g.m_Episode) {
        const int c = r.m_byChr;
        if (!ValidChr(c))
            continue;
        g.m_wZBreak[c] = r.m_wZBreak;
        g.m_ChrStatus[c] = r.m_Status;
        std::memcpy(g.m_wEquip[c], r.m_wEquip, sizeof(r.m_wEquip));
        std::memcpy(g.m_Quartz[c], r.m_Quartz, sizeof(r.m_Quartz));
        std::memcpy(g.m_Crafts[c], r.m_Crafts, sizeof(r.m_Crafts));
        std::memcpy(g.m_wZCraft[c], r.m_wZCraft, sizeof(r.m_wZCraft));
        // The arts are not part of the record; they are rebuilt, which has to wait until equipment
        // and quartz are back.
        RebuildChrArts(c);
    }
    if (!(byFlags & 2))
        RestorePartyList();
    g.m_bySysWork66 = EPISODE_NONE;
}

int GetEpisodeByte(int nPos) { return nPos >= 0 && nPos < EPISODE_BYTE_COUNT ? G().m_byEpisodeValue[nPos] : 0; }

void SetEpisodeByte(int nPos, int nValue)
{
    if (nPos >= 0 && nPos < EPISODE_BYTE_COUNT)
        G().m_byEpisodeValue[nPos] = static_cast<BYTE>(nValue);
}

// Setting a flag in set A sets it in B too, while ClearChrFlagB clears B alone, so A keeps what
// was once set. A number out of range skips A but still reaches B, where CHR_FLAG_ALL sets every
// flag.
void SetChrFlagA(int n)
{
    if (n >= 0 && n < CHR_FLAG_COUNT)
        ChangeBits(G().m_byFlagSetA, n, true);
    SetChrFlagB(n);
}

bool TestChrFlagA(int n) { return TestBit(G().m_byFlagSetA, n); }
void SetChrFlagB(int n) { ChangeBits(G().m_byFlagSetB, n, true); }
void ClearChrFlagB(int n) { ChangeBits(G().m_byFlagSetB, n, false); }
bool TestChrFlagB(int n) { return TestBit(G().m_byFlagSetB, n); }

// ---- looks and the rest ----

bool CheckAltFace2() { return G().m_wNameRecordId[2] == 24; }
bool CheckAltFace8() { return G().m_wNameRecordId[8] == 23; }
bool CheckAltFace14() { return G().m_wNameRecordId[14] == 22; }

bool GetFaceTile(int nChr, int* pnX, int* pnY)
{
    return GetFaceTile(G(), nChr, pnX, pnY);
}

bool GetFaceTile(const SGameState& g, int nChr, int* pnX, int* pnY)
{
    int x, y;
    // The two changed looks are tested first, because 8 and 14 would otherwise match the second
    // row: 14 normally lies at 192, 64, but with record 22 at 96, 128.
    if (nChr == 14 && g.m_wNameRecordId[14] == 22) {
        x = 96, y = 128;
    } else if (nChr == 8 && g.m_wNameRecordId[8] == 23) {
        x = 128, y = 128;
    } else if (nChr >= 0 && nChr < 8) {
        x = 32 * nChr, y = 0;
    } else if (nChr >= 8 && nChr < 16) {
        // Eight faces to a row, 32 apart, with rows 64 apart: character 10 is at 64, 64.
        x = 32 * (nChr - 8), y = 64;
    } else if (nChr >= 16 && nChr < PLAYABLE_CHR_COUNT) {
        x = 32 * (nChr - 16), y = 128;
    } else {
        return false;
    }
    // Either pointer may be null. When the result is false, neither has been written.
    if (pnX)
        *pnX = x;
    if (pnY)
        *pnY = y;
    return true;
}

void MarkNearActors()
{
    SGameState& g = G();
    // Monsters follow the NPCs in the actor table, so the end is the sum of both, cut to the
    // table's size.
    int nEnd = g.m_byNpcActorEnd + g.m_byMonsterCount;
    if (nEnd > FIELD_ACTOR_COUNT)
        nEnd = FIELD_ACTOR_COUNT;
    const SFieldChr& leader = g.m_FieldChr[0];
    for (int i = PARTY_SLOT_COUNT; i < nEnd; ++i) {
        SFieldChr& c = g.m_FieldChr[i];
        // Distance is taken over x and z only and must be below 0.5. The bit is only set here, not
        // cleared for actors farther away.
        if (Distance2D(c.m_vPos[0], c.m_vPos[2], leader.m_vPos[0], leader.m_vPos[2]) < NEAR_LEADER)
            c.m_wKind |= CHR_KIND_NEAR_LEADER;
    }
}

void InstallPartyHooks()
{
    // Single entries are assigned, so the other hooks in these two tables stay as they are.
    g_FieldScriptHooks.pfnGetPartyCount = PartyCountForField;
    g_FieldScriptHooks.pfnIsQuartzInParty = QuartzInPartyForField;
    g_FieldScriptHooks.pfnSetActorDir = SetActorDirForField;
    g_ChipStoreHooks.pfnGetPartyChipFiles = PartyChipFiles;
}
