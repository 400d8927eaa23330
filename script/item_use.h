// Items and healing arts used outside battle (from the camp menu or a
// script), the key items that open their screens, the jewel's warp
// sequence and the inventory stash.
#pragma once

#include "core/game_state_types.h"
#include "core/hook_table.h"

class CBattleEffect;

// Use effects of an item or art.
constexpr int USE_EFFECT_HP = 3;
constexpr int USE_EFFECT_EP = 4;
constexpr int USE_EFFECT_REVIVE = 41;
constexpr int USE_EFFECT_REVIVE_HP = 48;
constexpr int USE_EFFECT_CP = 62;
constexpr int USE_MEMBER_CANCELLED = -2;
constexpr int USE_ALL_MEMBERS = -1;
constexpr int ITEM_RECIPE_BOOK = 525;
constexpr int ITEM_JEWEL = 529;
constexpr int SE_RECOVER = 11;
constexpr int SE_LEARN = 17;

// Game flags B of the field use.
constexpr DWORD GAME_FLAGS_B_GREY_WORLD = 0x01;
constexpr DWORD GAME_FLAGS_B_ACCESSORY_337 = 0x08;
constexpr DWORD GAME_FLAGS_B_FIELD_USE = 0x20;
constexpr DWORD GAME_FLAGS_B_NO_FIELD_USE = 0x1000;

void ApplyItemEffect(SChrStatus* pStatus, int nCode, int nAmount1, int nAmount2, bool bWholeParty);
// 1 used, 0 refused (sound effect 3).
int UseRecoveryItem(int nItem, SChrStatus* pStatus);
void LearnRecipeFromItem(int nItem);
void RunItemEvent(const BYTE* pItem);
// The camp menu's use; nChr is the member's character, -2 = cancelled.
void UseItem(int nItem, int nChr);
// The script command's use.
void UseItemScript(int nItem, int nChr);
// nTarget: a character, or -1 for every battle member. False when refused.
bool UseFieldArt(int nArt, int nCaster, int nTarget);
// Character 255: anyone in the party.
bool IsGrayAccessoryOn(int nChr);
bool CheckAccessory337(int nChr);
// Gives the renderer's grey-world question to IsGrayAccessoryOn.
void InstallItemUseHooks();

// 0 the inventory, 1 the stash.
void ClearInventoryBlock(int nBlock);
// 0 sets the inventory, money, medals and Kiral counters aside (refused,
// with a log line, while the stash holds anything); 1 brings them back.
void StashInventory(int nMode);

// ---- the jewel sequence ----
struct SFieldUseState {
    int nDestination = -1;
    bool bBusy = false;
    int nStep = 0;
    float fCountdown = 0;
    float fFov = 0;
    float fDistance = 0;
    // The jewel's effect while it plays (the effect works clear it when it
    // ends).
    CBattleEffect* pEffect = nullptr;
};
extern SFieldUseState g_FieldUse;
void PrepareFieldUse();
bool BeginFieldUse(int nDestination);
void PlayFieldUseEffect(float fFrameMs);

// ---- the screens item use opens (menus and mini-games) ----
// Unset: logged once; screens do nothing, the jewel screen chooses none.
struct SItemScreenHooks {
    VRN_HOOK_TABLE(SItemScreenHooks);
    VRN_HOOK("menus", pfnCaptureMenuBackdrop, void());
    VRN_HOOK("menus", pfnHideCampWindows, void());
    VRN_HOOK("menus", pfnHousekiUse, int());                // destination id or -1
    VRN_HOOK("menus", pfnScheduleOpen, void(int nMode));
    VRN_HOOK("menus", pfnOpenRecipeList, void(int x, int y));
    VRN_HOOK("mini-games", pfnFishBookRun, void(int x, int y));
    VRN_HOOK("menus", pfnAreaMapByItem, void(DWORD dwPicture));
    VRN_HOOK("menus", pfnReadBook, void(int nItem, int nMode, float x, float y, int a, int b));
};
void SetItemScreenHooks(const SItemScreenHooks& hooks);
// Several libraries fill parts of the table: read, change, set.
const SItemScreenHooks& GetItemScreenHooks();
