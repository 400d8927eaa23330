// Money, medals, guild points and Kiral counters; the inventory with its
// stack limits and sort order; who may wear what; equipment changes and
// the quartz slot rules, with the refusals the player is told about.
#pragma once

#include "core/game_state_types.h"
#include "ui/table_lookup.h"
#include "core/hook_table.h"

constexpr DWORD MONEY_MAX = 99999999;
constexpr DWORD MEDAL_MAX = 999999;
constexpr DWORD POINTS_MAX = 99999999;
constexpr DWORD KIRAL_MAX = 9999;
constexpr int ITEM_KIND_NONE = 0;
constexpr BYTE EQUIP_SLOT_NONE = 255;
constexpr int KIRAL_ALL = 255;
constexpr int BATTLE_MEMBER_MAX = 4;

// Sound effects of accepted and refused changes.
constexpr int SE_EQUIP = 1;
constexpr int SE_REFUSE = 3;
constexpr int SE_QUARTZ = 10;

// Results of CheckQuartzSlot.
constexpr int QUARTZ_SLOT_OK = 0;
constexpr int QUARTZ_SLOT_BAD = -1;
constexpr int QUARTZ_SLOT_LEVEL = -2;
constexpr int QUARTZ_SLOT_ELEMENT = -3;
constexpr int QUARTZ_SLOT_FAMILY = -4;

// ---- counters: each returns the sum before the cap ----
int AddMoney(int n);
void SubMoney(int n);
int AddMedal(int n);
void SubMedal(int n);
int AddPoints(int n);
void SubPoints(int n);
// Elements 0..6; others change nothing.
int AddKiral(int nElement, int n);
// Element 255 adds to all seven.
void AddKiralAll(int nElement, int n);
void SubKiral(int nElement, int n);

// ---- items ----
int GetItemKind(int nItem);
DWORD GetItemPrice(int nItem);
DWORD CalcSellValue(DWORD dwPrice, int nCount);
DWORD GetItemSellPrice(int nItem, int nCount);
// First slot with the id (0: the first free slot); -1 when none.
int FindItemSlot(int nItem);
int FindItemSlotOrFree(int nItem);
int CountItemSlots();
// The count held; with the flag also one per equipment and quartz slot of
// a playable party member that holds it.
int GetItemCount(int nItem, bool bWithEquipped);
int GetItemRoom(int nItem);
// 0 not added, 1 added, 2 added up to the stack limit.
int AddItem(int nItem, int n);
// 1 taken, 0 when the slot holds fewer.
int TakeFromSlot(int nSlot, int n);
// From the inventory, else from the party's equipment; 1 removed, 0 not.
int RemoveItem(int nItem, int n);
// Empties n equipment slots of party members that hold the item (weapon
// slots get the empty weapon); 0 when done, -1 (nothing emptied) when fewer
// than n are worn.
int RemoveEquippedItem(int nItem, int n);
void RemoveAllQuartz();
// Orders the used slots by kind, then by the kind's key, then by id.
void SortItems();
// Below 0 when slot a sorts first.
int CompareItems(const SItemSlot& a, const SItemSlot& b);
// Position of a kind in the inventory order (unlisted kinds last).
int GetItemKindOrder(int nKind);

// ---- equipment ----
bool CanChrEquip(int nChr, int nItem);
WORD GetEquip(int nChr, int nSlot);
// 255 when the item cannot be worn.
int GetEquipSlot(int nItem);
// Slot 255: the item's own slot. Item 0 takes the slot's item off.
void ChangeEquip(int nChr, int nItem, int nSlot);
// Without touching the inventory: a quartz into quartz slot n, other items
// into the slot (255: the item's own).
void ForceEquip(int nChr, int nItem, int nSlot);
// While a battle runs the first argument and the out position name battle
// objects, whose copies are searched.
bool IsEquipped(int nChr, int nItem, int* pnSlot = nullptr);
bool IsEquippedInParty(int nItem, int* pnPosition = nullptr);
int CheckQuartzSlot(int nChr, int nQuartz, int nSlot);
bool SetQuartz(int nChr, int nQuartz, int nSlot);

// The members of the party list (character numbers, in list order) and
// the battle members among them (the first four playable characters).
int GetPartyChrs(int (&chrs)[PARTY_SLOT_COUNT]);
int GetBattleMemberChrs(int (&chrs)[BATTLE_MEMBER_MAX]);

// ---- what a battle lends ----
// A battle object's copies of equipment (5 ids) and quartz slots (7);
// null for an object that is absent or not a character. Set by the battle.
struct SBattleGearHooks {
    VRN_HOOK_TABLE(SBattleGearHooks);
    VRN_HOOK("battle", pfnGetEquip, const WORD*(int nObject));
    VRN_HOOK("battle", pfnGetQuartz, const SQuartzSlot*(int nObject));
};
void SetBattleGearHooks(const SBattleGearHooks& hooks);
const SBattleGearHooks& GetBattleGearHooks();
bool IsBattleRunning();

// ---- how the rules tell the player ----
// A sound effect and a message box that waits for confirmation; by default
// SoundEffectPlay and MessageBoxWait. Tests record them.
struct SRuleNoticeHooks {
    VRN_HOOK_TABLE(SRuleNoticeHooks);
    VRN_HOOK("item rules", pfnPlaySound, void(int nNo));
    VRN_HOOK("item rules", pfnShowMessage, void(const char* pszText));
};
void SetRuleNoticeHooks(const SRuleNoticeHooks& hooks);
void PlayRuleSound(int nNo);
// The message box, waiting for confirmation.
void ShowRuleMessage(const char* pszText);
// Sound effect 3 and the message with its control byte 6 in front.
void RefuseWithMessage(const char* pszText);
