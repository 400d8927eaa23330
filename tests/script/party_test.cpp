/*
 * Checks the party list and the state that hangs on it: field actors, formation places, partner
 * slots, presets, and the copies set aside while an episode runs. Nearly all of it lives in the
 * global g_GameState, which the fixture clears before each test and which tests clear again with a
 * party of their own. Changing the list and placing the actors are separate steps, so tests that
 * look at actors call PlacePartyActors once the list is set. Tests that install hooks take them
 * out again at the end, because the hook tables outlive the test. CHR_NONE marks an empty entry
 * and is also the answer of failed lookups.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "field/actor_move.h"
#include "field/chip_store.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/script_tables.h"

using namespace scripttest;

namespace {

// Returns the list without its trailing empty entries. Empty entries between members are kept, so
// a gap left in the list makes a comparison fail.
std::vector<int> Party()
{
    std::vector<int> v;
    for (DWORD dw : g_GameState.m_dwParty)
        v.push_back(static_cast<int>(dw));
    while (!v.empty() && v.back() == CHR_NONE)
        v.pop_back();
    return v;
}

class PartyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables.Set(T_STATUS, StatusTable());
        tables.Set(T_SLTGET, SltGetTable());
        ClearGameState();
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i)
            ResetActor(i);
        // Zero is a valid character number, so a zeroed partner slot would read as taken by
        // character 0.
        for (WORD& w : g_GameState.m_wPartner)
            w = CHR_NONE;
        ClearPartyPreset(ALL_PRESETS);
    }

    TableSet tables;
};

} // namespace

// Both joining and normalising are expected to leave a packed list, with playable characters ahead
// of the others, ascending or not. Joining {8, 20} with 4 at position 1 gives {8, 4, 20}, and a
// position past the end, such as 5 or 9, simply appends.
TEST_F(PartyTest, JoinLeaveAndNormalise)
{
    struct Case {
        std::vector<int> before;
        int join;  // -1: normalise only
        int pos;
        std::vector<int> after;
    } cases[] = {
        {{8}, 3, PARTY_POS_FIRST_EMPTY, {8, 3}},
        {{8}, 20, 5, {8, 20}},              // no empty entry stays between members
        {{8, 3}, 5, 0, {5, 8, 3}},           // inserted, the rest move on
        {{8, 3, 5}, 3, 0, {3, 8, 5}},        // a member moves, never doubled
        {{8, 20}, 4, 1, {8, 4, 20}},          // playable characters first
        {{20, 8}, -1, 0, {8, 20}},
        {{20, 25, 1, 30, 2}, -1, 0, {1, 2, 20, 25, 30}},
        {{}, 7, 9, {7}},
    };
    for (const Case& c : cases) {
        ClearGameState(c.before);
        if (c.join < 0)
            NormalizeParty();
        else
            JoinParty(c.join, c.pos);
        EXPECT_EQ(Party(), c.after) << c.join << " at " << c.pos;
    }
    // A full list takes nobody in (the last member would be lost).
    std::vector<int> full;
    // Uses 0 to 15 so that 20 is certainly not a member yet. Inserting at the front and appending
    // must both leave the list as it was.
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        full.push_back(i);
    ClearGameState(full);
    JoinParty(20, 0);
    EXPECT_EQ(Party(), full);
    JoinParty(20, PARTY_POS_FIRST_EMPTY);
    EXPECT_EQ(Party(), full);

    // Leaving removes every entry with that number, here both 8s, and closes the gaps. A character
    // who is not in the list changes nothing.
    ClearGameState({8, 3, 8, 5});
    LeaveParty(8);
    EXPECT_EQ(Party(), (std::vector<int>{3, 5}));
    LeaveParty(30);
    EXPECT_EQ(Party(), (std::vector<int>{3, 5}));
}

// Numbers up to 18 are playable. Of the six members only 20 is not, and the battle count stops at
// four of the remaining five.
TEST_F(PartyTest, QueriesAndBattleMembers)
{
    ClearGameState({8, 3, 20, 1, 2, 4});
    EXPECT_EQ(GetPartyCount(), 6);
    EXPECT_EQ(GetBattleMemberCount(), 4);  // five playable, four fight
    EXPECT_EQ(GetPartyMember(2), 20);
    // Position 6 is an empty entry, while -1 and 16 lie outside the list; all three give the same
    // answer.
    EXPECT_EQ(GetPartyMember(6), CHR_NONE);
    EXPECT_EQ(GetPartyMember(-1), CHR_NONE);
    EXPECT_EQ(GetPartyMember(16), CHR_NONE);
    EXPECT_EQ(FindPartyMember(1), 3);
    EXPECT_EQ(FindPartyMember(9), CHR_NONE);
    // The list has empty entries from position 6 on, yet a search for CHR_NONE must not report one
    // of them as a member.
    EXPECT_EQ(FindPartyMember(CHR_NONE), CHR_NONE);
    EXPECT_TRUE(IsInParty(4));
    EXPECT_FALSE(IsInParty(5));
    EXPECT_TRUE(IsPlayableChr(18));
    EXPECT_FALSE(IsPlayableChr(19));
    ClearGameState({20, 21});
    EXPECT_EQ(GetBattleMemberCount(), 0);
    EXPECT_EQ(GetPartyCount(), 2);
}

// Placement takes position and direction from actor 0 and gives them to the whole party. Other
// values depend on the party position: the chip is 2 x i, so 0 and 2, and the draw order 32 - i,
// so 32 and 31.
TEST_F(PartyTest, PlacingActorsFromTheLeader)
{
    ClearGameState({8, 7});
    SFieldChr& lead = g_GameState.m_FieldChr[0];
    lead.m_vPos[0] = 3, lead.m_vPos[1] = 1, lead.m_vPos[2] = -2;
    g_GameState.m_FieldActor[0].m_fDir = 135;
    PlacePartyActors();
    for (int i = 0; i < 2; ++i) {
        const SFieldChr& c = g_GameState.m_FieldChr[i];
        const SFieldActor& a = g_GameState.m_FieldActor[i];
        EXPECT_EQ(c.m_wKind, 0x4101);
        EXPECT_EQ(c.m_byProperty40, 13);
        EXPECT_EQ(c.m_wChip, 2 * i);
        EXPECT_EQ(c.m_byDrawOrder, 32 - i);
        EXPECT_EQ(a.m_wFlags, 0x4020);
        EXPECT_FLOAT_EQ(a.m_fDir, 135);
        EXPECT_FLOAT_EQ(c.m_vPos[0], 3);
        EXPECT_FLOAT_EQ(c.m_vPos[2], -2);
    }
    EXPECT_EQ(g_GameState.m_FieldChr[0].m_wChrNo, 8);
    // The animation rate goes with the character, 8 and 7 here, not with the position in the
    // party.
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[0].m_fAnimRate, 1.1f);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[1].m_fAnimRate, 1.02f);
    // Entries behind the last member are marked unused, so that no actor remains from an earlier,
    // longer party.
    EXPECT_EQ(g_GameState.m_FieldActor[2].m_wFlags, ACTOR_UNUSED);
    EXPECT_EQ(g_GameState.m_FieldChr[2].m_wChrNo, CHR_NONE);
}

// The three stand at x = 10, 20 and 30, facing 30, 60 and 90. When 3 leaves the middle, 5 moves
// from entry 2 to entry 1 and must bring its own x of 30 and direction of 90 along, instead of
// taking over those of the member who left.
TEST_F(PartyTest, LeavingInPlaceKeepsWhereTheOthersStand)
{
    ClearGameState({8, 3, 5});
    PlacePartyActors();
    for (int i = 0; i < 3; ++i) {
        g_GameState.m_FieldChr[i].m_vPos[0] = static_cast<float>(10 * (i + 1));
        g_GameState.m_FieldActor[i].m_fDir = static_cast<float>(30 * (i + 1));
    }
    LeavePartyInPlace(3, 99);
    EXPECT_EQ(Party(), (std::vector<int>{8, 5}));
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[0].m_vPos[0], 10);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[1].m_vPos[0], 30);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldActor[1].m_fDir, 90);
    // The test set the direction only in the actor record, so this also shows that it reaches the
    // character record.
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[1].m_fDir, 90);
    EXPECT_EQ(g_GameState.m_FieldChr[1].m_wChrNo, 5);
    EXPECT_EQ(g_GameState.m_FieldActor[2].m_wFlags, ACTOR_UNUSED);
}

// A newcomer whose place is held by a battle member is moved to a free one. With (2, 3) taken it
// goes to (4, 3); with that taken as well, to (1, 1).
TEST_F(PartyTest, JoiningMovesAClashingFormation)
{
    struct Case {
        std::vector<std::pair<int, std::pair<int, int>>> members;  // character, place
        int join;
        std::pair<int, int> start, expect;
    } cases[] = {
        {{{0, {2, 3}}}, 4, {2, 3}, {4, 3}},
        {{{0, {2, 3}}, {1, {4, 3}}}, 4, {2, 3}, {1, 1}},
        {{{0, {1, 1}}}, 4, {2, 3}, {2, 3}},  // no clash: kept
        {{{0, {2, 3}}, {20, {4, 3}}}, 4, {2, 3}, {4, 3}},  // only battle members count
    };
    for (const Case& c : cases) {
        std::vector<int> party;
        for (auto [chr, place] : c.members) {
            party.push_back(chr);
            g_GameState.m_byFormation[chr][0] = static_cast<BYTE>(place.first);
            g_GameState.m_byFormation[chr][1] = static_cast<BYTE>(place.second);
        }
        ClearGameState(party);
        for (auto [chr, place] : c.members) {
            g_GameState.m_byFormation[chr][0] = static_cast<BYTE>(place.first);
            g_GameState.m_byFormation[chr][1] = static_cast<BYTE>(place.second);
        }
        // The newcomer's place has to be written before the join, because JoinParty is what
        // compares it with the places of the others.
        g_GameState.m_byFormation[c.join][0] = static_cast<BYTE>(c.start.first);
        g_GameState.m_byFormation[c.join][1] = static_cast<BYTE>(c.start.second);
        JoinParty(c.join, PARTY_POS_FIRST_EMPTY);
        EXPECT_EQ(g_GameState.m_byFormation[c.join][0], c.expect.first) << c.members.size();
        EXPECT_EQ(g_GameState.m_byFormation[c.join][1], c.expect.second) << c.members.size();
    }
    // Every usual place taken: the newcomer keeps its own.
    ClearGameState({0, 1, 2});
    // These are the place the newcomer starts with and the two replacements seen in the table
    // above, all occupied by battle members.
    const BYTE taken[3][2] = {{2, 3}, {4, 3}, {1, 1}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(g_GameState.m_byFormation[i], taken[i], 2);
    std::memcpy(g_GameState.m_byFormation[5], taken[0], 2);
    JoinParty(5, PARTY_POS_FIRST_EMPTY);
    // The result is (5, 1), not the occupied (2, 3) stored just before the join.
    EXPECT_EQ(g_GameState.m_byFormation[5][0], 5);
    EXPECT_EQ(g_GameState.m_byFormation[5][1], 1);
}

// The remote character is reset only when that very character joins; 5 joining leaves 4 in place.
TEST_F(PartyTest, JoiningTheRemoteCharacterEndsItsAbility)
{
    ClearGameState({8});
    g_GameState.m_byRemoteChr = 3;
    JoinParty(3, PARTY_POS_FIRST_EMPTY);
    EXPECT_EQ(g_GameState.m_byRemoteChr, CHR_NONE);
    g_GameState.m_byRemoteChr = 4;
    JoinParty(5, PARTY_POS_FIRST_EMPTY);
    EXPECT_EQ(g_GameState.m_byRemoteChr, 4);
}

// Partner slots are addressed in two ways: by slot number, 0 to 15, and in GetPartner by an
// actor-style number that is 238 plus the slot. So 250 means slot 12 and 251 slot 13.
TEST_F(PartyTest, PartnerSlots)
{
    SetPartnerSlot(8, 12);
    SetPartnerSlot(9, 16);  // ignored
    EXPECT_EQ(GetPartner(238 + 12), 8);
    // The sum is 250 again, the same slot as in the line before.
    EXPECT_EQ(GetPartner(250 - 12 + 12 - 0), 8);
    EXPECT_EQ(GetPartner(251), CHR_NONE);  // slot 13 empty
    EXPECT_EQ(GetPartner(CHR_NONE), CHR_NONE);
    // Numbers outside 238 to 253 give 0, not CHR_NONE. 254 would be slot 16, just past the end.
    EXPECT_EQ(GetPartner(100), 0);
    EXPECT_EQ(GetPartner(254), 0);
    EXPECT_EQ(FindPartnerSlot(8), 12);
    EXPECT_EQ(FindPartnerSlot(9), CHR_NONE);

    // The last two arguments are the first and last slot to try. Slot 12 still holds 8, so the
    // range 11 to 13 has room for two, in 11 and 13, and the third add fails.
    EXPECT_EQ(AddPartnerSlot(4, 11, 13), 11);
    EXPECT_EQ(AddPartnerSlot(5, 11, 13), 13);
    EXPECT_EQ(AddPartnerSlot(6, 11, 13), CHR_NONE);  // nothing stored
    EXPECT_EQ(FindPartnerSlot(6), CHR_NONE);
    // The upper bound may lie beyond the 16 slots; the search still returns the first free one.
    EXPECT_EQ(AddPartnerSlot(6, 14, 40), 14);
    ClearPartnerSlots();
    EXPECT_EQ(FindPartnerSlot(4), CHR_NONE);

    // Two actors share a character number, and the one with the lower index is found.
    g_GameState.m_FieldChr[40].m_wChrNo = 22;
    g_GameState.m_FieldChr[70].m_wChrNo = 22;
    EXPECT_EQ(FindActorByChr(22), 40);
    EXPECT_EQ(FindActorByChr(23), CHR_NONE);
}

// There are four presets of four places, each with a mask of characters beside the places.
// PutPartyPresetMember fills the place and the mask bit, while SetPartyPresetMember fills only the
// place, which is why preset 2 holds 6 but has an empty mask.
TEST_F(PartyTest, Presets)
{
    ClearGameState({8, 3});
    ClearPartyPreset(ALL_PRESETS);
    PutPartyPresetMember(1, 0, 4);
    PutPartyPresetMember(1, 2, 20);
    SetPartyPresetMember(2, 0, 6);
    SetPartyPresetMember(4, 0, 6);  // ignored
    PutPartyPresetMember(1, 4, 6);  // ignored
    EXPECT_EQ(GetPartyPresetMask(1), (1u << 4) | (1u << 20));
    EXPECT_EQ(GetPartyPresetMask(2), 0u);
    EXPECT_EQ(GetPartyPresetMask(7), 0u);
    EXPECT_EQ(GetPartyPresetMember(2, 0), 6);
    EXPECT_EQ(GetPartyPresetMember(4, 0), CHR_NONE);
    EXPECT_EQ(FindPartyPresetMember(20, 1), 2);
    EXPECT_EQ(FindPartyPresetMember(6, 1), CHR_NONE);
    // The answer is the place within a preset, 0 here, even when all presets are searched.
    // FindPresetOfMember is the call that tells which preset it was.
    EXPECT_EQ(FindPartyPresetMember(6, ALL_PRESETS), 0);
    EXPECT_EQ(FindPresetOfMember(6), 2);
    EXPECT_EQ(FindPresetOfMember(9), CHR_NONE);
    // Places 0 and 2 are in use, so 9 takes the gap at 1. The result is the place, or CHR_NONE
    // when the preset number is out of range.
    EXPECT_EQ(AddPartyPresetMember(1, 9), 1);
    EXPECT_EQ(AddPartyPresetMember(5, 9), CHR_NONE);
    // 0x30 has bits 4 and 5 set, so character 4 is in the mask and 6 is not.
    SetPartyPresetMask(3, 0x30);
    EXPECT_TRUE(IsChrInMask(4, 0x30));
    EXPECT_FALSE(IsChrInMask(6, 0x30));
    EXPECT_FALSE(IsChrInMask(20, 1u << 20));  // playable characters only
    EXPECT_EQ(ChrBit(3), 8u);
    EXPECT_EQ(ChrBit(CHR_NONE), 0u);

    g_GameState.m_wPartner[0] = 8;
    // Using a preset replaces the whole list, 8 and 3 included, and remembers the preset number.
    // StorePartyPreset takes no argument and writes back to that remembered preset.
    UsePartyPreset(1);
    EXPECT_EQ(Party(), (std::vector<int>{4, 9, 20}));
    EXPECT_EQ(g_GameState.m_byPresetNo, 1);
    EXPECT_EQ(g_GameState.m_wPartner[0], 8);  // partner slots stay

    // 21 is not playable, so its place in the preset stays empty; 5 is not moved up but keeps
    // place 2.
    const DWORD party[] = {2, 21, 5, 255};
    std::memcpy(g_GameState.m_dwParty, party, sizeof(party));
    StorePartyPreset();
    EXPECT_EQ(GetPartyPresetMember(1, 0), 2);
    EXPECT_EQ(GetPartyPresetMember(1, 1), CHR_NONE);  // not playable
    EXPECT_EQ(GetPartyPresetMember(1, 2), 5);
    EXPECT_EQ(GetPartyPresetMember(1, 3), CHR_NONE);

    ClearPartyPreset(1);
    EXPECT_EQ(GetPartyPresetMember(1, 0), CHR_NONE);
    EXPECT_EQ(GetPartyPresetMember(2, 0), 6);
    ClearPartyPreset(ALL_PRESETS);
    EXPECT_EQ(GetPartyPresetMember(2, 0), CHR_NONE);
    EXPECT_EQ(GetPartyPresetMask(3), 0u);
}

// EpisodeIn keeps copies of the party list, the partner slots and the status, equipment, quartz
// and crafts of characters named in a mask; EpisodeOut puts them back. There are
// EPISODE_RESUME_COUNT records for characters, filled in ascending character number.
TEST_F(PartyTest, EpisodesSetAsideAndRestore)
{
    ClearGameState({8, 0, 20});
    g_GameState.m_wPartner[3] = 20;
    const int chrs[] = {1, 3, 4, 6, 9, 12};
    DWORD mask = 0;
    // Each value is a base plus the character number, such as 303 for the equipment of character
    // 3, so data restored to the wrong character would show.
    for (int c : chrs) {
        mask |= ChrBit(c);
        g_GameState.m_ChrStatus[c].m_nHP = 100 + c;
        g_GameState.m_wEquip[c][1] = static_cast<WORD>(300 + c);
        g_GameState.m_Quartz[c][2] = SQuartzSlot{static_cast<WORD>(600 + c), 2};
        g_GameState.m_Crafts[c][0] = SCraftEntry{static_cast<WORD>(150 + c), 1, 0};
        g_GameState.m_wZCraft[c][1] = static_cast<WORD>(230 + c);
        g_GameState.m_wZBreak[c] = static_cast<WORD>(240 + c);
    }
    const SGameState before = g_GameState;
    EpisodeIn(7, 0, mask | ChrBit(20));
    EXPECT_EQ(g_GameState.m_bySysWork66, 7);
    for (int i = 0; i < EPISODE_RESUME_COUNT; ++i)
        EXPECT_EQ(g_GameState.m_Episode[i].m_byChr, chrs[i]);
    EXPECT_EQ(g_GameState.m_wPartyBackup[0], 8);
    EXPECT_EQ(g_GameState.m_wPartyBackup[3], CHR_NONE);
    EXPECT_EQ(g_GameState.m_wPartnerBackup[3], 20);

    // The episode plays with others and changes everything.
    ClearParty(true);
    JoinParty(12, PARTY_POS_FIRST_EMPTY);
    // Everything saved is overwritten here, so the old values can only come back from the copies
    // EpisodeIn made.
    for (int c : chrs) {
        g_GameState.m_ChrStatus[c].m_nHP = 1;
        g_GameState.m_wEquip[c][1] = 0;
        g_GameState.m_Quartz[c][2] = SQuartzSlot{};
        g_GameState.m_Crafts[c][0] = SCraftEntry{};
        g_GameState.m_wZCraft[c][1] = 0;
        g_GameState.m_wZBreak[c] = 0;
    }
    EpisodeOut(0);
    EXPECT_EQ(g_GameState.m_bySysWork66, EPISODE_NONE);
    EXPECT_EQ(Party(), (std::vector<int>{8, 0, 20}));
    EXPECT_EQ(g_GameState.m_wPartner[3], 20);
    for (int i = 0; i < 6; ++i) {
        const int c = chrs[i];
        // A character who got no record comes out with what the episode left behind: 1 HP and
        // emptied slots.
        const bool bKept = i < EPISODE_RESUME_COUNT;
        EXPECT_EQ(g_GameState.m_ChrStatus[c].m_nHP, bKept ? 100 + c : 1) << c;
        EXPECT_EQ(g_GameState.m_wEquip[c][1], bKept ? before.m_wEquip[c][1] : 0) << c;
        EXPECT_EQ(g_GameState.m_Quartz[c][2].m_wQuartz, bKept ? 600 + c : 0) << c;
        EXPECT_EQ(g_GameState.m_Crafts[c][0].m_wId, bKept ? 150 + c : 0) << c;
        EXPECT_EQ(g_GameState.m_wZCraft[c][1], bKept ? 230 + c : 0) << c;
        EXPECT_EQ(g_GameState.m_wZBreak[c], bKept ? 240 + c : 0) << c;
    }

    // Flag bit 1 leaves the party list alone both ways.
    ClearGameState({5});
    // The 9 is a marker. If EpisodeIn saved the list it would become 5, and if EpisodeOut restored
    // the list the party would become 9.
    g_GameState.m_wPartyBackup[0] = 9;
    EpisodeIn(2, 2, 0);
    EXPECT_EQ(g_GameState.m_wPartyBackup[0], 9);
    EpisodeOut(2);
    EXPECT_EQ(Party(), std::vector<int>{5});
}

// Valid episode bytes are 0 to 34 and valid flags 0 to 79. Outside these ranges writes are
// dropped, and reads give 0 or false. Setting a flag in A also sets it in B, while B can be
// cleared by itself.
TEST_F(PartyTest, EpisodeBytesAndCharacterFlags)
{
    SetEpisodeByte(34, 9);
    SetEpisodeByte(35, 9);
    SetEpisodeByte(-1, 9);
    EXPECT_EQ(GetEpisodeByte(34), 9);
    EXPECT_EQ(GetEpisodeByte(35), 0);
    EXPECT_EQ(GetEpisodeByte(-1), 0);

    SetChrFlagA(79);
    EXPECT_TRUE(TestChrFlagA(79));
    EXPECT_TRUE(TestChrFlagB(79));
    EXPECT_FALSE(TestChrFlagA(80));
    ClearChrFlagB(79);
    EXPECT_FALSE(TestChrFlagB(79));
    SetChrFlagA(CHR_FLAG_ALL);  // all of B, none of A
    EXPECT_FALSE(TestChrFlagA(0));
    for (int n : {0, 40, 79})
        EXPECT_TRUE(TestChrFlagB(n)) << n;
    EXPECT_FALSE(TestChrFlagB(80));
    EXPECT_FALSE(TestChrFlagB(CHR_FLAG_ALL));
    ClearChrFlagB(CHR_FLAG_ALL);
    EXPECT_FALSE(TestChrFlagB(40));
    // 72 is 200 less 128, one flag that a number wrapped into a smaller range would hit.
    SetChrFlagA(200);
    EXPECT_FALSE(TestChrFlagB(72));
}

// Directions are in degrees, with 0 towards +z, 90 towards +x and 180 towards -z. A turn has to
// reach both the character record and the actor record.
TEST_F(PartyTest, FacingAndPortraitTiles)
{
    SFieldChr& c = g_GameState.m_FieldChr[3];
    g_GameState.m_FieldChr[5].m_vPos[0] = 2;  // due +x of actor 3
    TurnActorToActor(3, 5);
    EXPECT_NEAR(c.m_fDir, 90, 1e-3);
    EXPECT_NEAR(g_GameState.m_FieldActor[3].m_fDir, 90, 1e-3);
    c.m_vPos[2] = 4;
    // Actor 3 now stands at (0, 0, 4), so facing the origin means looking along -z.
    TurnActorToActor(3, -1);  // the map origin, due -z
    EXPECT_NEAR(c.m_fDir, 180, 1e-3);
    // Bit 0x02 of the kind locks the direction. The point lies towards +z, so an unlocked actor
    // would turn to 0, as it does once the kind is cleared.
    c.m_wKind |= 0x02;
    const float pt[3] = {0, 0, 10};
    TurnActorToPoint(3, pt);
    EXPECT_NEAR(c.m_fDir, 180, 1e-3);  // locked
    c.m_wKind = 0;
    TurnActorToPoint(3, pt);
    EXPECT_NEAR(c.m_fDir, 0, 1e-3);
    SetChrAnimFrame(&c, 4);
    EXPECT_EQ(c.m_wFrame, 4);
    // Setting a frame also moves the animation time, at 10 units per frame: 4 gives 40.
    EXPECT_FLOAT_EQ(c.m_fAnimTime, 40);

    struct Tile {
        int chr, x, y;
    } tiles[] = {{0, 0, 0}, {7, 224, 0}, {8, 0, 64}, {15, 224, 64}, {16, 0, 128}, {18, 64, 128}, {14, 192, 64}};
    for (const Tile& t : tiles) {
        int x = -1, y = -1;
        ASSERT_TRUE(GetFaceTile(t.chr, &x, &y));
        EXPECT_EQ(x, t.x) << t.chr;
        EXPECT_EQ(y, t.y) << t.chr;
    }
    EXPECT_FALSE(GetFaceTile(19, nullptr, nullptr));
    // Characters 14, 8 and 2 have a second portrait, chosen by their name record. For 8 it lies at
    // (128, 128), where the plain layout would put number 20, instead of (0, 64).
    g_GameState.m_wNameRecordId[14] = 22;
    g_GameState.m_wNameRecordId[8] = 23;
    g_GameState.m_wNameRecordId[2] = 24;
    EXPECT_TRUE(CheckAltFace2() && CheckAltFace8() && CheckAltFace14());
    int x = 0, y = 0;
    GetFaceTile(14, &x, &y);
    EXPECT_EQ(x, 96);
    GetFaceTile(8, &x, &y);
    EXPECT_EQ(x, 128);
    EXPECT_EQ(y, 128);
}

// The actors looked at start at 16 and end before 18 + 1 = 19, the NPC end plus the monster count.
// Of these, 16 and 18 are 0.4 and 0.1 from the leader and get bit 0x40, while 17 at 0.6 does not.
TEST_F(PartyTest, MarksActorsNearTheLeader)
{
    g_GameState.m_byNpcActorEnd = 18;
    g_GameState.m_byMonsterCount = 1;
    g_GameState.m_FieldChr[0].m_vPos[0] = 5;
    g_GameState.m_FieldChr[16].m_vPos[0] = 5.4f;
    g_GameState.m_FieldChr[17].m_vPos[0] = 5.6f;
    g_GameState.m_FieldChr[18].m_vPos[0] = 5.1f;
    g_GameState.m_FieldChr[19].m_vPos[0] = 5;  // past the actor count
    g_GameState.m_FieldChr[1].m_vPos[0] = 5;   // a party member
    MarkNearActors();
    EXPECT_TRUE(g_GameState.m_FieldChr[16].m_wKind & 0x40);
    EXPECT_FALSE(g_GameState.m_FieldChr[17].m_wKind & 0x40);
    EXPECT_TRUE(g_GameState.m_FieldChr[18].m_wKind & 0x40);
    EXPECT_FALSE(g_GameState.m_FieldChr[19].m_wKind & 0x40);
    EXPECT_FALSE(g_GameState.m_FieldChr[1].m_wKind & 0x40);
}

TEST_F(PartyTest, PlaceWindowShowsEachPlaceOnce)
{
    // The variables are static because the hooks are lambdas without captures, which can still
    // reach static locals.
    static std::vector<int> s_Shown;
    static int s_nPlace = 0;
    static bool s_bShowing = false;
    s_Shown.clear();
    SetLocationWindowHooks({[] { return s_bShowing; }, [] { return s_nPlace; }, [] { s_bShowing = false; },
                            [](int n) {
                                s_Shown.push_back(n);
                                s_bShowing = true;
                                s_nPlace = n;
                            }});
    g_GameState.m_nPlaceId = 12;
    // Place 0 stands for the current place, 12. Asking for 12 again while its window is open shows
    // nothing new, 30 replaces it, and the flag then blocks 40.
    ShowLocationWindow(0);
    ShowLocationWindow(12);
    ShowLocationWindow(30);
    g_GameState.m_dwFlags |= GAME_FLAGS_A_NO_PLACE_WINDOW;
    ShowLocationWindow(40);
    EXPECT_EQ(s_Shown, (std::vector<int>{12, 30}));
    // Takes the recording lambdas out again so that later tests do not call them.
    SetLocationWindowHooks({});
}

// With the flag, followers are put on the leader at once and take over its position and direction.
// Without it, they are sent there by their own script threads.
TEST_F(PartyTest, FollowersStandOnTheLeader)
{
    ClearGameState({8, 3, 5});
    PlacePartyActors();
    g_GameState.m_FieldChr[0].m_vPos[0] = 7;
    g_GameState.m_FieldChr[0].m_fDir = 45;
    ResetPartyFollow(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[i].m_vPos[0], 7) << i;
        EXPECT_FLOAT_EQ(g_GameState.m_FieldActor[i].m_fDir, 45) << i;
    }
    // Without the flag each follower's thread 0 starts a walk to the
    // leader: one standing on it is there at once, one away walks.
    g_GameState.m_FieldActor[1].m_Thread[0].m_byState = 27;
    g_GameState.m_FieldActor[1].m_Thread[0].m_wPC = 10;
    g_GameState.m_FieldChr[2].m_vPos[0] = 4;
    ResetPartyFollow(false);
    const SScriptThread& t1 = g_GameState.m_FieldActor[1].m_Thread[0];
    EXPECT_EQ(t1.m_byState, 27);
    EXPECT_EQ(t1.m_wPC, 0xFFFF);  // reset before the walk
    const SScriptThread& t2 = g_GameState.m_FieldActor[2].m_Thread[0];
    EXPECT_EQ(t2.m_byState, 6);   // walking, turning towards the leader
    // The walk's target x is the leader's 7. From x = 4 that is a distance of 3.
    EXPECT_FLOAT_EQ(t2.m_fParam[3], 7);
    EXPECT_EQ(t2.m_dwDuration, 1000u);  // 3.0 at 3.0 per second
}

// The chip file follows the name record, not the character number: records 8 and 3 give files 108
// and 103, although the second member is character 21.
TEST_F(PartyTest, AnswersTheFieldsQuestions)
{
    tables.Set(T_NAME, NameTable());
    ClearGameState({8, 21});
    g_GameState.m_wNameRecordId[8] = 8;
    g_GameState.m_wNameRecordId[21] = 3;  // another look
    InstallPartyHooks();
    DWORD files[4] = {};
    ASSERT_TRUE(g_ChipStoreHooks.pfnGetPartyChipFiles(0, files));
    EXPECT_EQ(files[0], 108u);
    ASSERT_TRUE(g_ChipStoreHooks.pfnGetPartyChipFiles(1, files));
    EXPECT_EQ(files[0], 103u);
    // Position 2 is an empty entry and 16 is past the end of the list; both are refused.
    EXPECT_FALSE(g_ChipStoreHooks.pfnGetPartyChipFiles(2, files));
    EXPECT_FALSE(g_ChipStoreHooks.pfnGetPartyChipFiles(16, files));
    EXPECT_EQ(g_FieldScriptHooks.pfnGetPartyCount(), 2);
    g_FieldScriptHooks.pfnSetActorDir(1, 45);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldChr[1].m_fDir, 45);
    EXPECT_FLOAT_EQ(g_GameState.m_FieldActor[1].m_fDir, 45);
    // The chip hooks are emptied as a whole, but in the field script hooks only single entries are
    // cleared, which leaves the rest of that table as it was.
    g_ChipStoreHooks = {};
    g_FieldScriptHooks.pfnGetPartyCount = nullptr;
    g_FieldScriptHooks.pfnSetActorDir = nullptr;
    g_FieldScriptHooks.pfnIsQuartzInParty = nullptr;
}
