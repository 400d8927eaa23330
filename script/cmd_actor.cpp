// Actor commands that act at once: placing actors, their sprite sheets,
// frames and flag words, map-object binding, thread restarts, the looks of
// the party's sheets, the scene's monsters and the talk-target query.
#include <cstring>

#include "core/debug_log.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/chip_store.h"
#include "render/texture_cache.h"
#include "script/cmd_handlers.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/scene.h"

namespace {

constexpr int kLookSets = 6;
constexpr int kLooks = 32;
// Chip slots below this belong to the party's sheets and slots from here on to the scene's;
// LoadLook picks its loaders by this limit.
constexpr int kSceneChipBase = 64;
constexpr BYTE kSlotNext = 255;
constexpr WORD kChrIdFirst = 257;
constexpr WORD kChrIdLast = 257 + PLAYABLE_CHR_COUNT - 1;
constexpr WORD kTeamKind = 0x149;
constexpr BYTE kTeamByte152 = 9;
constexpr int kPresetMembers = 4;
constexpr WORD kTalkAnyPoint = 1255;
constexpr WORD kTalkPointBase = 1000;
constexpr int kMonstersClearLimit = 112;

struct SLook {
    DWORD dwChip;
    DWORD dwPattern;
};

// The looks of the playable characters' sheets by look set and name record;
// an entry of 0 holds no look.
constexpr SLook kLookTable[kLookSets][kLooks] = {
    {{0x270000, 0x270004}, {0x270388, 0x27038C}},
    {{0x270001, 0x270005}},
};

SGameState& G() { return g_GameState; }

// The actor a command acts on, resolved; 128 or more writes actor 0.
WORD RecordOf(WORD wId, const SScriptThread& t)
{
    const WORD w = SCP_GETACTOR(wId, &t);
    return w < FIELD_ACTOR_COUNT ? w : 0;
}

SFieldChr& Chr(WORD w) { return G().m_FieldChr[w]; }

// The name record of a character that may have looks, or -1.
int LookRow(int nChr)
{
    if (nChr < 0 || nChr >= PLAYABLE_CHR_COUNT)
        return -1;
    const int m = G().m_wNameRecordId[nChr];
    return m < kLooks ? m : -1;
}

// Loads look (set, row) into a chip slot; an empty look loads nothing.
void LoadLook(int nSet, int nRow, int nSlot)
{
    const SLook& l = kLookTable[nSet][nRow];
    // Both halves must be 0 for the look to count as empty. Set 1 with row 1 is such an entry: it
    // is logged and the slot keeps its sheet.
    if (!l.dwChip && !l.dwPattern) {
        DebugPrintf("load_chr: look set %d has no look %d\n", nSet, nRow);
        return;
    }
    if (nSlot >= kSceneChipBase) {
        LoadChrChip(l.dwChip, nSlot);
        LoadChrPat(l.dwPattern, nSlot);
    } else {
        LoadPartyChrChip(l.dwChip, nSlot);
        LoadPartyChrPat(l.dwPattern, nSlot);
    }
}

// Scripts number scene sheets from 0, so 5 becomes slot 69. The value 255 is passed through
// unchanged as a special request to the loaders.
int ChipSlot(BYTE byBase) { return byBase == kSlotNext ? kSlotNext : byBase + kSceneChipBase; }

bool FlagCommand(SScriptThread& t, CScriptReader& r, bool bActorRecord, bool bSet)
{
    const WORD wId = r.U16();
    const WORD wBits = r.U16();
    if (!r.Ok())
        return false;
    const WORD w = RecordOf(wId, t);
    // The same command body serves two words: the flags of the actor record, or the kind word of
    // the character record.
    WORD& wFlags = bActorRecord ? G().m_FieldActor[w].m_wFlags : Chr(w).m_wKind;
    if (bSet)
        wFlags |= wBits;
    else
        wFlags &= static_cast<WORD>(~wBits);
    return CmdGo(t, r);
}

bool PosCommand(SScriptThread& t, CScriptReader& r, bool bGround)
{
    const WORD wId = r.U16();
    // The declarators are evaluated in order, so x, y and z are read in script order. As arguments
    // of a single call their order would not be fixed.
    const float x = r.K(), y = r.K(), z = r.K();
    const WORD wAngle = r.U16();
    if (!r.Ok())
        return false;
    SFieldChr& c = Chr(RecordOf(wId, t));
    c.m_vPos[0] = x;
    c.m_vPos[1] = y;
    c.m_vPos[2] = z;
    c.m_fDir = static_cast<float>(wAngle);
    // Runs after the position is stored, because the function is given only the record and has to
    // find the new position there.
    if (bGround)
        PutChrOnGround(&c, true);
    return CmdGo(t, r);
}

void ResetActorThreads(WORD w)
{
    for (SScriptThread& th : G().m_FieldActor[w].m_Thread)
        ResetThread(&th);
}

} // namespace

bool Cmd_restart_actor(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD wId = r.U16();
    if (!r.Ok())
        return false;
    const WORD w = SCP_GETACTOR(wId, &t);
    // An actor that cannot be resolved is skipped here. RecordOf would turn it into actor 0 and
    // restart the wrong one.
    if (w >= FIELD_ACTOR_COUNT)
        return CmdGo(t, r);
    if (w < PARTY_SLOT_COUNT) {
        // The running thread may be among them: it finishes this frame's
        // commands and is idle from the next.
        ResetActorThreads(w);
        return CmdGo(t, r);
    }
    // The position is moved before the reset because t may be one of the threads about to be reset
    // and started again; moving it afterwards would disturb the fresh start.
    if (!MovePC(t, r))
        return false;
    ResetActorThreads(w);
    // Scene characters follow the party slots, so the actor number minus PARTY_SLOT_COUNT is the
    // index into the scene's list. Actors past that list are reset and stay idle.
    const int n = w - PARTY_SLOT_COUNT;
    if (n < s.NpcCount()) {
        const SSceneNpc* p = s.Npc(n);
        // A negative slot or function means there is no init function to start, and the threads
        // stay reset.
        if (p->m_sInitSlot >= 0 && p->m_sInitFunc >= 0)
            s.EventStart(&G().m_FieldActor[w].m_Thread[0], static_cast<BYTE>(p->m_sInitSlot),
                         static_cast<WORD>(p->m_sInitFunc), w);
    }
    return true;
}

bool Cmd_set_chr_chip(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wId = r.U16();
    const SHORT sChip = r.I16();
    if (!r.Ok())
        return false;
    const WORD w = RecordOf(wId, t);
    // For a party member, -1 restores its own sheet. Each member owns two slots, so actor 3 gets
    // 6. Other values count from the scene base, so 5 gives 69.
    Chr(w).m_wChip = static_cast<WORD>(sChip == -1 && w < GetPartyCount() ? 2 * w : sChip + kSceneChipBase);
    return CmdGo(t, r);
}

bool Cmd_set_chr_frame(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wId = r.U16();
    const WORD wFrame = r.U16();
    if (!r.Ok())
        return false;
    SFieldChr& c = Chr(RecordOf(wId, t));
    c.m_wFrame = wFrame;
    // Animation time runs 10 units per frame. Setting it with the frame keeps the two in step:
    // frame 3 gives 30.
    c.m_fAnimTime = 10.0f * wFrame;
    return CmdGo(t, r);
}

bool Cmd_set_chr_pos(CScript&, SScriptThread& t, CScriptReader& r) { return PosCommand(t, r, false); }
bool Cmd_set_chr_pos_ground(CScript&, SScriptThread& t, CScriptReader& r) { return PosCommand(t, r, true); }
bool Cmd_set_chr_flags(CScript&, SScriptThread& t, CScriptReader& r) { return FlagCommand(t, r, false, true); }
bool Cmd_clear_chr_flags(CScript&, SScriptThread& t, CScriptReader& r) { return FlagCommand(t, r, false, false); }
bool Cmd_set_actor_flags(CScript&, SScriptThread& t, CScriptReader& r) { return FlagCommand(t, r, true, true); }
bool Cmd_clear_actor_flags(CScript&, SScriptThread& t, CScriptReader& r) { return FlagCommand(t, r, true, false); }

bool Cmd_bind_chr_object(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wId = r.U16();
    const WORD wObject = r.U16();
    if (!r.Ok())
        return false;
    const WORD w = SCP_GETACTOR(wId, &t);
    if (w < FIELD_ACTOR_COUNT) {
        SFieldChr& c = Chr(w);
        G().m_FieldActor[w].m_wMapObject = wObject;
        c.m_wKind &= static_cast<WORD>(~0x0001);
        c.m_byProperty40 = 0;
        c.m_vAngle[0] = c.m_vAngle[1] = c.m_vAngle[2] = 0;
        // The sync comes last so that it works with the new binding and the cleared angles.
        SyncActorsToMapObjects();
    }
    return CmdGo(t, r);
}

bool Cmd_attach_chr(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = r.U16();
    const BYTE byObject = r.U8();
    const char* pszFrame = r.Name();
    if (!r.Ok())
        return false;
    // The id is taken as a record number directly, without SCP_GETACTOR, so special actor ids are
    // not resolved here.
    if (wActor < FIELD_ACTOR_COUNT)
        AttachChrToObject(wActor, byObject, pszFrame);
    return CmdGo(t, r);
}

bool Cmd_load_chip(CScript&, SScriptThread& t, CScriptReader& r)
{
    const DWORD dwChip = r.U32();
    const DWORD dwPattern = r.U32();
    const BYTE byBase = r.U8();
    if (!r.Ok())
        return false;
    const int nSlot = ChipSlot(byBase);
    LoadChrChip(dwChip, nSlot);
    LoadChrPat(dwPattern, nSlot);
    // The page cache is reset once both the sheet and its pattern are in the slot, not between the
    // two loads.
    ResetChipPageCache();
    return CmdGo(t, r);
}

bool Cmd_release_chip(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byBase = r.U8();
    if (!r.Ok())
        return false;
    // Uses the same mapping as Cmd_load_chip, so a script releases a sheet with the byte it loaded
    // it with.
    const int nSlot = ChipSlot(byBase);
    ReleaseChrChip(nSlot);
    ReleaseChrPat(nSlot);
    return CmdGo(t, r);
}

bool Cmd_reload_party_chips(CScript&, SScriptThread& t, CScriptReader& r)
{
    ReloadPartyChipPat();
    return CmdGo(t, r);
}

bool Cmd_load_chr(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wId = r.U16();
    const BYTE bySlot = r.U8();
    const BYTE bySet = r.U8();
    if (!r.Ok())
        return false;
    int nChr = -1;
    // Ids from 257 name a playable character directly, so 260 is character 3, whether or not an
    // actor shows it. Other ids go through the actor and take its character number.
    if (wId >= kChrIdFirst && wId <= kChrIdLast) {
        nChr = wId - kChrIdFirst;
    } else {
        const WORD w = SCP_GETACTOR(wId, &t);
        if (w < FIELD_ACTOR_COUNT && IsPlayableChr(Chr(w).m_wChrNo))
            nChr = Chr(w).m_wChrNo;
    }
    if (nChr < 0)
        return CmdGo(t, r);
    const int nRow = LookRow(nChr);
    // The slot is used as given, without the scene base, so a value below 64 replaces a party
    // sheet. An unknown set or row loads nothing and the script goes on.
    if (bySet < kLookSets && nRow >= 0)
        LoadLook(bySet, nRow, bySlot);
    ResetChipPageCache();
    return CmdGo(t, r);
}

bool Cmd_load_team_chr(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySetA = r.U8();
    const BYTE bySetB = r.U8();
    const BYTE byFlags = r.U8();
    if (!r.Ok())
        return false;
    if (byFlags & 1)
        ResetChrChipPatToParty();
    // The next free sheet slot, counted on across the presets. With four playable members in
    // preset 0 and bit 0 clear, preset 1 starts at slot 8.
    int c = 0;
    for (int p = 0; p < PRESET_COUNT; ++p) {
        for (int k = 0; k < kPresetMembers; ++k) {
            const int n = kPresetMembers * p + k;
            const int nChr = GetPartyPresetMember(p, k);
            if (!IsPlayableChr(nChr))
                continue;
            if (p != 0) {
                // The reset comes before the fields are filled in, so that it cannot undo them.
                ResetActor(n);
                G().m_FieldActor[n].m_wFlags = 0;
                SFieldChr& ch = Chr(static_cast<WORD>(n));
                ch.m_wKind = kTeamKind;
                ch.m_wChrNo = static_cast<WORD>(nChr);
                // Names the slot the first look of this member is about to be loaded into, so it
                // must be stored before c moves on.
                ch.m_wChip = static_cast<WORD>(c);
                ch.m_byProperty40 = kTeamByte152;
                if (const char* pszName = GetNameText(nChr, false))
                    std::snprintf(ch.m_szName, sizeof(ch.m_szName), "%s", pszName);
            } else if (!(byFlags & 1)) {
                c += 2;  // preset 0's sheets are already the party's
                continue;
            }
            const int nRow = LookRow(nChr);
            // A set number out of range takes no slot, so a member may use two, one or none. An
            // empty look still takes its slot, because c moves on after LoadLook either way.
            for (const BYTE bySet : {bySetA, bySetB}) {
                if (bySet >= kLookSets || nRow < 0)
                    continue;
                LoadLook(bySet, nRow, c);
                ++c;
            }
        }
    }
    ResetChipPageCache();
    return CmdGo(t, r);
}

bool Cmd_monsters(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byReload = r.U8();
    // The position is moved before the clearing loop, since the running thread may belong to an
    // actor that is wiped there.
    if (!MovePC(t, r))
        return false;
    if (byReload) {
        s.LoadMonsterSection();
        return true;
    }
    if (s.NpcCount() >= kMonstersClearLimit)
        return true;
    // Starts at the first actor behind the party slots and the scene's own characters, so neither
    // of those groups is touched.
    for (int a = PARTY_SLOT_COUNT + s.NpcCount(); a < FIELD_ACTOR_COUNT; ++a) {
        SFieldChr& c = G().m_FieldChr[a];
        SFieldActor& actor = G().m_FieldActor[a];
        std::memset(&c, 0, sizeof(c));
        std::memset(&actor, 0, sizeof(actor));
        // The free markers go in after the memsets, which would wipe them. The threads get a
        // proper reset on top of the zeroes.
        c.m_wKind = CHR_KIND_FREE;
        actor.m_wFlags = ACTOR_UNUSED;
        actor.m_wMapObject = MAP_OBJECT_NONE;
        for (SScriptThread& th : actor.m_Thread)
            ResetThread(&th);
    }
    return true;
}

bool Cmd_test_talk_target(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const WORD wId = r.U16();
    if (!r.Ok())
        return false;
    const int nTarget = g_nTalkTarget;
    // One number holds both kinds of target: values below FIELD_ACTOR_COUNT are actors, higher
    // ones are talk points. TALK_NONE is ruled out first so that it cannot pass for either.
    const bool bActor = nTarget != TALK_NONE && nTarget < FIELD_ACTOR_COUNT;
    const bool bPoint = nTarget != TALK_NONE && nTarget >= FIELD_ACTOR_COUNT;
    int nResult = 0;
    if (wId < kTalkPointBase) {
        const WORD w = SCP_GETACTOR(wId, &t);
        // An id that resolves to TALK_NONE asks whether any actor is the target; otherwise the
        // target has to be that very actor.
        nResult = w == TALK_NONE ? bActor : (bActor && nTarget == w);
    } else if (wId == kTalkAnyPoint) {
        nResult = bPoint;
    } else {
        // Point ids start at 1000 in scripts and at FIELD_ACTOR_COUNT in the target: with 128
        // actors, id 1003 matches target 131.
        nResult = bPoint && nTarget - FIELD_ACTOR_COUNT == wId - kTalkPointBase;
    }
    s.m_nResult = nResult;
    return CmdGo(t, r);
}
