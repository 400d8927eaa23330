// The party list and the lists around it: partner slots, the party-editing
// presets, the episode backup and resume records, and the placement of the
// party actors on the field. Party position n is field actor n.
#pragma once

#include "core/game_state_types.h"
#include "core/hook_table.h"

constexpr int PARTY_POS_FIRST_EMPTY = 255;
constexpr int PARTNER_ACTOR_FIRST = 238;   // script actor ids 238..253
constexpr int PARTNER_ACTOR_LAST = 253;
constexpr int CHR_FLAG_COUNT = 80;
constexpr int CHR_FLAG_ALL = 255;
constexpr int EPISODE_BYTE_COUNT = 35;
constexpr int ALL_PRESETS = 255;
// The episode number while an episode runs (system work 66).
constexpr BYTE EPISODE_NONE = 255;
// Game flag A: the place window is not shown.
constexpr DWORD GAME_FLAGS_A_NO_PLACE_WINDOW = 0x10000000;

// ---- the party list ----
void ClearParty(bool bPartners);
// Position 255: the first empty one; a position past the last member
// takes the first empty one too. Character 255 only reloads the party's
// chips and patterns.
void JoinParty(int nChr, int nPos);
void LeaveParty(int nChr);
// The remaining members stay where they stood, facing as they did.
void LeavePartyInPlace(int nChr, int nUnused = 0);
// Playable characters first, then the others, then the empty entries.
void NormalizeParty();
void PlacePartyActors();
int GetPartyMember(int nPos);   // 255 outside 0..15 or empty
int FindPartyMember(int nChr);  // 255 when not there
bool IsInParty(int nChr);
int GetPartyCount();            // entries before the first empty one
int GetBattleMemberCount();     // entries below 19, at most 4
bool IsPlayableChr(int nChr);

void ResetPartyFollow(bool bStack);
// Other actor outside 0..127: the map origin.
void TurnActorToActor(int nActor, int nOther);
void TurnActorToPoint(int nActor, const float (&vPoint)[3]);
// Ignored while the record's kind has 0x02 (facing locked).
void SetActorDir(SFieldChr* pChr, float fDeg);
void SetChrAnimFrame(SFieldChr* pChr, int nFrame);
// Place 0: the current place.
void ShowLocationWindow(int nPlace);

// ---- partner slots ----
void SetPartnerSlot(int nChr, int nSlot);
// The slot stored into, 255 when none of first..last was empty.
int AddPartnerSlot(int nChr, int nFirst, int nLast);
void ClearPartnerSlots();
// Ids 238..253: the slot's character; 255: 255; others 0.
int GetPartner(int nActorId);
int FindPartnerSlot(int nChr);
int FindActorByChr(int nChr);

// ---- presets ----
// Preset above 3: all four.
void ClearPartyPreset(int nPreset);
void SetPartyPresetMember(int nPreset, int nSlot, int nChr);
void PutPartyPresetMember(int nPreset, int nSlot, int nChr);
void SetPartyPresetMask(int nPreset, DWORD dwMask);
DWORD GetPartyPresetMask(int nPreset);
int GetPartyPresetMember(int nPreset, int nSlot);
// The slot taken, 255 when none (or the preset is above 3).
int AddPartyPresetMember(int nPreset, int nChr);
// Preset above 3: every preset in order. The slot, or 255.
int FindPartyPresetMember(int nChr, int nPreset);
int FindPresetOfMember(int nChr);
void UsePartyPreset(int nPreset);
void StorePartyPreset();
bool IsChrInMask(int nChr, DWORD dwMask);
DWORD ChrBit(int nChr);

// ---- episodes ----
void EpisodeIn(int nEpisode, BYTE byFlags, DWORD dwMask);
void EpisodeOut(BYTE byFlags);
void BackupPartyList();
void RestorePartyList();
int GetEpisodeByte(int nPos);
void SetEpisodeByte(int nPos, int nValue);
void SetChrFlagA(int n);
bool TestChrFlagA(int n);
void SetChrFlagB(int n);
void ClearChrFlagB(int n);
bool TestChrFlagB(int n);

// ---- looks and the rest ----
bool CheckAltFace2();
bool CheckAltFace8();
bool CheckAltFace14();
// The top-left corner of the character's 32 x 32 portrait tile; false for
// characters above 18.
bool GetFaceTile(int nChr, int* pnX, int* pnY);
// The same for the looks recorded in another game state (a save's).
bool GetFaceTile(const SGameState& g, int nChr, int* pnX, int* pnY);
void MarkNearActors();

// ---- what the party asks of the menus ----
// The one-line place window. Unset: logged once, nothing shown.
struct SLocationWindowHooks {
    VRN_HOOK_TABLE(SLocationWindowHooks);
    VRN_HOOK("menus", pfnIsShowing, bool());
    VRN_HOOK("menus", pfnGetPlace, int());
    VRN_HOOK("menus", pfnClose, void());
    VRN_HOOK("menus", pfnShow, void(int nPlace));
};
void SetLocationWindowHooks(const SLocationWindowHooks& hooks);

// Fills the field world's questions about the party (count, quartz, facing
// and the party's chip files).
void InstallPartyHooks();
