/*
 * Applies items and healing arts outside battle, sets the inventory aside and runs the jewel's
 * warp. UseItem and UseItemScript choose by the item's kind; recovery items and dishes meet in
 * UseRecoveryItem, which checks the target, takes one item and hands both effect codes to
 * ApplyItemEffect, as UseFieldArt does for arts. Menu and mini-game screens are reached through a
 * hook table. The warp is a state machine in g_FieldUse: BeginFieldUse arms it and
 * PlayFieldUseEffect advances it by the milliseconds it is given.
 */
#include "script/item_use.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "field/actor_move.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "field/field_chr.h"
#include "field/field_frame.h"
#include "render/display_list.h"
#include "render/zsort.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "script/script.h"
#include "ui/info_window.h"

// BeginFieldUse arms it; PlayFieldUseEffect does nothing while bBusy is false and takes nStep from
// 0 to 3.
SFieldUseState g_FieldUse;

namespace {

SItemScreenHooks s_ItemScreenHooks;
VRN_REGISTER_HOOK_TABLE(s_ItemScreenHooks);

constexpr BYTE kMsgControl = 6;
constexpr BYTE FLAG_USABLE_ON_DOWN = 0x20;
constexpr int ITEM_KIND_RECOVERY = 14;
constexpr int ITEM_KIND_EVENT = 15;
constexpr int ITEM_KIND_JEWEL = 16;
constexpr int ITEM_KIND_DISH = 19;
constexpr int ITEM_KIND_KEY = 21;
constexpr int ITEM_KIND_INGREDIENT = 22;
constexpr int RECIPE_COUNT = 100;
constexpr int HEAL_LINES_MAX = 4;
constexpr DWORD GAME_FLAGS_A_CAMERA_HELD = 0x80;
constexpr DWORD GAME_FLAGS_A_FIELD_USE = 0x08000000;
constexpr DWORD GAME_FLAGS_A_MENU_SCREEN = 0x10000;
constexpr WORD CAMERA_SLOT_TARGET = 0;
constexpr WORD CAMERA_SLOT_FOV = 4;
constexpr const char* kNothingHappened = "何も起こらなかった……";

SGameState& G() { return g_GameState; }

// A value above its maximum counts as full too.
bool IsFull(int nValue, int nMax) { return nValue >= nMax; }

// The character a status record belongs to (the record's place in the
// table; a copy names itself).
int ChrOfStatus(const SChrStatus* p)
{
    const SChrStatus* pFirst = G().m_ChrStatus;
    if (p >= pFirst && p < pFirst + CHR_COUNT)
        return static_cast<int>(p - pFirst);
    return p->m_wChrNo;
}

// The result is never null and can go straight to a %s: a number out of range or a missing name
// gives an empty string.
const char* ChrName(int nChr)
{
    const char* psz = nChr >= 0 && nChr < CHR_COUNT ? GetNameText(nChr, false) : nullptr;
    return psz ? psz : "";
}

std::string HealLine(int nChr, int nGained)
{
    char sz[96];
    // The widths are minimums: a gain of 50 is padded to four characters, while a longer name is
    // printed whole and pushes the rest along. The buffer cuts the line at 95 bytes.
    std::snprintf(sz, sizeof(sz), "%c%8sのＨＰを、%4d回復した。", kMsgControl, ChrName(nChr), nGained);
    return sz;
}

// Measures the gain from the HP before and after, so the message tells what really arrived: going
// from 450 to 500 reports 50 even when n was 200.
int Heal(SChrStatus* p, int n)
{
    const int nOld = p->m_nHP;
    AddHP(p, n);
    return p->m_nHP - nOld;
}

// A screen of the menus or mini-games; unset, its name is logged once.
template <class Fn, class... Args>
void OpenScreen(Fn pfn, const char* pszName, Args... args)
{
    if (pfn)
        pfn(args...);
    else
        LogUnsetHook(pszName);
}

void CaptureBackdrop() { OpenScreen(s_ItemScreenHooks.pfnCaptureMenuBackdrop, "CaptureMenuBackdrop"); }

void ReadBook(int nItem, int nMode, float x, float y)
{
    OpenScreen(s_ItemScreenHooks.pfnReadBook, "ReadBook", nItem, nMode, x, y, 50, 14);
}

// Whether a target cannot take the use at all.
bool IsBlocked(const SChrStatus& s, BYTE byFlags, int nEffect1, int nEffect2)
{
    // Being down settles it before the HP and EP tests, unless the item or art carries the flag
    // for downed targets.
    if (IsChrDown(s) && !(byFlags & FLAG_USABLE_ON_DOWN))
        return true;
    // One full pool named by either effect blocks the target, even if the other effect could still
    // do something: full HP refuses an HP and EP art although EP is missing.
    const bool bHP = nEffect1 == USE_EFFECT_HP || nEffect2 == USE_EFFECT_HP;
    const bool bEP = nEffect1 == USE_EFFECT_EP || nEffect2 == USE_EFFECT_EP;
    return (bHP && IsFull(s.m_nHP, s.m_nMaxHP)) || (bEP && IsFull(s.m_wEP, s.m_wMaxEP));
}

void SuspendAllThreads()
{
    // The earlier state of the bit is not kept, so a thread that was already held cannot be told
    // from the others afterwards.
    G().m_EventThread.m_byFlags |= 1;
    for (SFieldActor& a : G().m_FieldActor)
        for (SScriptThread& t : a.m_Thread)
            t.m_byFlags |= 1;
}

} // namespace

// Replaces the whole table. An entry left unset in the argument drops a hook that was set before.
void SetItemScreenHooks(const SItemScreenHooks& hooks) { s_ItemScreenHooks = hooks; }
const SItemScreenHooks& GetItemScreenHooks() { return s_ItemScreenHooks; }

// Carries out one effect code. Callers call it once for each of the two codes of an item or art,
// and a code not listed does nothing. The HP, EP and CP effects each play a sound and wait on a
// message, so two such effects show two boxes. It does not ask whether the target may take the
// effect; callers must refuse first.
void ApplyItemEffect(SChrStatus* pStatus, int nCode, int nAmount1, int nAmount2, bool bWholeParty)
{
    (void)nAmount2;
    char sz[256];
    switch (nCode) {
    case USE_EFFECT_EP: {
        const int nOld = pStatus->m_wEP;
        AddEP(pStatus, nAmount1);
        PlayRuleSound(SE_RECOVER);
        // The difference, not nAmount1, is shown, so the text agrees with what AddEP really
        // changed.
        std::snprintf(sz, sizeof(sz), "%dＥＰをチャージした。", pStatus->m_wEP - nOld);
        ShowRuleMessage(sz);
        return;
    }
    case USE_EFFECT_REVIVE:
        // Only the condition bit goes; HP stays as it was, and there is no sound or message.
        pStatus->m_dwCondition &= ~CONDITION_DOWN;
        return;
    case USE_EFFECT_REVIVE_HP:
        // Clears the bit of pStatus alone, then heals along the HP path below.
        pStatus->m_dwCondition &= ~CONDITION_DOWN;
        [[fallthrough]];
    case USE_EFFECT_HP: {
        std::string text;
        // A party heal finds its own targets in the party list and leaves pStatus out of the
        // healing.
        if (bWholeParty) {
            const int nMembers = GetBattleMemberCount();
            int nLines = 0;
            // Positions 0 to nMembers - 1 are the battle members because NormalizeParty keeps
            // playable characters at the front of the list.
            for (int i = 0; i < nMembers && nLines < HEAL_LINES_MAX; ++i) {
                const int nChr = GetPartyMember(i);
                if (!IsPlayableChr(nChr))
                    continue;
                SChrStatus& s = G().m_ChrStatus[nChr];
                // A member at 0 HP is not revived by a party heal.
                const int nGained = s.m_nHP > 0 && !IsFull(s.m_nHP, s.m_nMaxHP) ? Heal(&s, nAmount1) : 0;
                // The old count is tested, so a line break comes between members and not before
                // the first. Members who gain 0 still get a line.
                if (nLines++)
                    text += "\n";
                text += HealLine(nChr, nGained);
            }
        } else {
            text = HealLine(ChrOfStatus(pStatus), Heal(pStatus, nAmount1));
        }
        PlayRuleSound(SE_RECOVER);
        ShowRuleMessage(text.c_str());
        return;
    }
    case USE_EFFECT_CP: {
        const int nGained = AddCP(pStatus, nAmount1);
        PlayRuleSound(SE_RECOVER);
        std::snprintf(sz, sizeof(sz), "%dＣＰが上昇した。", nGained);
        ShowRuleMessage(sz);
        return;
    }
    default:
        return;
    }
}

// Every refusal comes before RemoveItem, so a refused use costs no item. A null status or an
// unknown item is refused as well, which lets callers pass on what GetChrStatus returns.
int UseRecoveryItem(int nItem, SChrStatus* pStatus)
{
    const BYTE* p = FindItemData(nItem);
    if (!p || !pStatus) {
        PlayRuleSound(SE_REFUSE);
        return 0;
    }
    const int nKind = p[4], e1 = p[5], e2 = p[6];
    const bool bDownRefused = IsChrDown(*pStatus) && !(p[2] & FLAG_USABLE_ON_DOWN);
    // A dish is eaten even on a full stomach.
    const bool bHPFull = (e1 == USE_EFFECT_HP || e2 == USE_EFFECT_HP) && IsFull(pStatus->m_nHP, pStatus->m_nMaxHP) &&
                         nKind != ITEM_KIND_DISH;
    // The exception for dishes covers HP only: a dish with an EP effect is still refused at full
    // EP.
    const bool bEPFull = (e1 == USE_EFFECT_EP || e2 == USE_EFFECT_EP) && IsFull(pStatus->m_wEP, pStatus->m_wMaxEP);
    if (bDownRefused || bHPFull || bEPFull) {
        PlayRuleSound(SE_REFUSE);
        return 0;
    }
    RemoveItem(nItem, 1);
    ApplyItemEffect(pStatus, e1, ReadShort(p + 14), ReadShort(p + 16), false);
    ApplyItemEffect(pStatus, e2, ReadShort(p + 18), ReadShort(p + 18), false);
    // Works from the id alone, so it does not matter that the last piece may just have been
    // removed.
    LearnRecipeFromItem(nItem);
    return 1;
}

// Teaches the recipes whose data names this item, but only for dishes and ingredients and only
// while the recipe book is in the inventory.
void LearnRecipeFromItem(int nItem)
{
    const int nKind = GetItemKind(nItem);
    if ((nKind != ITEM_KIND_DISH && nKind != ITEM_KIND_INGREDIENT) || GetItemCount(ITEM_RECIPE_BOOK, false) <= 0)
        return;
    for (int n = 0; n < RECIPE_COUNT; ++n) {
        const BYTE* p = GetCookData(n);
        // The loop goes on after a match, so an item named by two recipes teaches both, each with
        // its own message. Recipes already known are skipped and are not announced again.
        if (!p || ReadWord(p + 36) != nItem || IsLearnFlag(n))
            continue;
        SetLearnFlag(n);
        CaptureBackdrop();
        const char* pszName = GetCookName(n);
        char sz[128];
        std::snprintf(sz, sizeof(sz), "『%s』のレシピを覚えた。", pszName ? pszName : "");
        PlayRuleSound(SE_LEARN);
        ShowRuleMessage(sz);
    }
}

void RunItemEvent(const BYTE* pItem)
{
    if (!pItem)
        return;
    // A script function for items takes over completely; the message below is only the fallback
    // for items whose byte 9 is 1.
    if (g_Script.HasItemFunc()) {
        g_Script.RunItemFunc();
        return;
    }
    if (pItem[9] == 1)
        ShowRuleMessage(kNothingHappened);
}

void UseItem(int nItem, int nChr)
{
    // Stored before the test for cancelling, so a cancelled use is recorded too.
    G().m_dwLastItem = static_cast<DWORD>(nItem);
    if (nChr == USE_MEMBER_CANCELLED)
        return;
    switch (GetItemKind(nItem)) {
    case ITEM_KIND_RECOVERY:
    case ITEM_KIND_DISH:
        UseRecoveryItem(nItem, GetChrStatus(nChr));
        return;
    case ITEM_KIND_EVENT:
        RunItemEvent(FindItemData(nItem));
        return;
    case ITEM_KIND_JEWEL: {
        // Other items of this kind do nothing when used.
        if (nItem != ITEM_JEWEL)
            return;
        int nDest = -1;
        if (s_ItemScreenHooks.pfnHousekiUse)
            nDest = s_ItemScreenHooks.pfnHousekiUse();
        else
            LogUnsetHook("HousekiUse");
        // A negative destination means nothing was chosen and ends quietly. The message appears
        // only when a chosen destination is turned down by BeginFieldUse.
        if (nDest >= 0 && !BeginFieldUse(nDest))
            ShowRuleMessage(kNothingHappened);
        return;
    }
    case ITEM_KIND_KEY:
        break;
    default:
        return;
    }
    switch (nItem) {
    case 520:
    case 522:
        OpenScreen(s_ItemScreenHooks.pfnScheduleOpen, "Schedule_Open", nItem == 520 ? 0 : 1);
        return;
    case ITEM_RECIPE_BOOK:
        OpenScreen(s_ItemScreenHooks.pfnOpenRecipeList, "OpenRecipeList", 200, 88);
        return;
    case 526:
        OpenScreen(s_ItemScreenHooks.pfnFishBookRun, "FishBook_Run", 155, 48);
        return;
    case 811:
        OpenScreen(s_ItemScreenHooks.pfnAreaMapByItem, "AreaMapByItem", DWORD{0x2400C8});
        return;
    case 812:
    case 813:
    case 814:
        // Consecutive pictures: 812 shows 0x2400C9, 813 shows 0x2400CA and 814 shows 0x2400CB.
        ShowInfoWindowWait(0x2400C9 + (nItem - 812), 0, 0);
        return;
    default:
        // Any key item without a case above is opened as a book.
        ReadBook(nItem, 1, 192.0f, 40.0f);
        return;
    }
}

// Narrower than UseItem: event items and jewels do nothing here, and m_dwLastItem is left alone.
void UseItemScript(int nItem, int nChr)
{
    if (nChr == USE_MEMBER_CANCELLED)
        return;
    const int nKind = GetItemKind(nItem);
    if (nKind == ITEM_KIND_RECOVERY || nKind == ITEM_KIND_DISH) {
        UseRecoveryItem(nItem, GetChrStatus(nChr));
        return;
    }
    if (nKind != ITEM_KIND_KEY)
        return;
    // These key items do nothing from a script; the remaining ones are opened as books, with mode
    // 0 and at another place than from the menu.
    if (nItem == 520 || nItem == ITEM_RECIPE_BOOK || nItem == 526 || nItem == 811 || (nItem >= 855 && nItem <= 861))
        return;
    CaptureBackdrop();
    ReadBook(nItem, 0, 112.0f, 40.0f);
}

// Gathers the targets, refuses if none of them can take the art, then charges the caster and
// applies both effects. EP is spent only once the use is certain.
bool UseFieldArt(int nArt, int nCaster, int nTarget)
{
    const BYTE* p = GetMagicData(nArt);
    SChrStatus* pCaster = GetChrStatus(nCaster);
    if (!p || !pCaster)
        return false;
    const BYTE byFlags = p[2];
    const int e1 = p[6], e2 = p[7];
    int targets[BATTLE_MEMBER_MAX];
    int nTargets = 0;
    if (nTarget == USE_ALL_MEMBERS) {
        // The count is capped at BATTLE_MEMBER_MAX, so the targets array cannot overflow.
        const int nMembers = GetBattleMemberCount();
        for (int i = 0; i < nMembers; ++i)
            if (GetPartyMember(i) < CHR_COUNT)
                targets[nTargets++] = GetPartyMember(i);
    } else if (GetChrStatus(nTarget)) {
        targets[nTargets++] = nTarget;
    }
    // Refused when no target can take it (a target blocked twice over
    // still counts once).
    int nBlocked = 0;
    for (int i = 0; i < nTargets; ++i)
        nBlocked += IsBlocked(G().m_ChrStatus[targets[i]], byFlags, e1, e2);
    // With three of four members at full HP a healing art still goes ahead; only four of four
    // refuses. The empty case must stop here too, because targets[0] is read below.
    if (nTargets == 0 || nBlocked == nTargets) {
        PlayRuleSound(SE_REFUSE);
        return false;
    }
    SubEP(pCaster, ApplyQuartzCut(nCaster, ReadWord(p + 16)));
    // With this set, one call of ApplyItemEffect heals the battle members together and shows a
    // single message box instead of one for each member.
    const bool bAll = nTarget == USE_ALL_MEMBERS;
    SChrStatus* pTarget = &G().m_ChrStatus[targets[0]];
    ApplyItemEffect(pTarget, e1, ReadShort(p + 20), ReadShort(p + 22), bAll);
    ApplyItemEffect(pTarget, e2, ReadShort(p + 24), ReadShort(p + 26), bAll);
    return true;
}

bool IsGrayAccessoryOn(int nChr)
{
    constexpr int ITEM_GREY_ACCESSORY = 336;
    if (!(G().m_dwFlags2 & GAME_FLAGS_B_GREY_WORLD))
        return false;
    if (nChr == CHR_NONE)
        return IsEquippedInParty(ITEM_GREY_ACCESSORY);
    return IsEquipped(nChr, ITEM_GREY_ACCESSORY);
}

bool CheckAccessory337(int nChr)
{
    // True when the flag is set and the character does not wear the item, so true means the
    // accessory is lacking.
    return (G().m_dwFlags2 & GAME_FLAGS_B_ACCESSORY_337) && !IsEquipped(nChr, 337);
}

void InstallItemUseHooks()
{
    g_ZSortHooks.pfnIsGrayAccessoryOn = IsGrayAccessoryOn;
    g_DispListHooks.pfnIsGrayAccessoryOn = IsGrayAccessoryOn;
    g_FieldFrameHooks.pfnIsGrayAccessoryOn = IsGrayAccessoryOn;
}

// ---- the stash ----

void ClearInventoryBlock(int nBlock)
{
    // Clears item slots only; money, medals and Kiral of that side stay. Other block numbers do
    // nothing.
    if (nBlock == 0)
        std::memset(G().m_Items, 0, sizeof(G().m_Items));
    else if (nBlock == 1)
        std::memset(G().m_StashItems, 0, sizeof(G().m_StashItems));
}

namespace {

// The inventory, money, medals and Kiral counters of one side of the stash.
struct SPurse {
    // Points into the game state and owns nothing. pItems must have ITEM_SLOT_COUNT entries and
    // pKiral KIRAL_COUNT.
    SItemSlot* pItems;
    DWORD* pMoney;
    DWORD* pMedals;
    DWORD* pKiral;
};

// Everything of one side moves to the other; the first is left empty.
void MovePurse(const SPurse& from, const SPurse& to)
{
    // Each part is copied before its source is cleared. The two sides must be different memory, or
    // the clearing would wipe what was just copied.
    std::memcpy(to.pItems, from.pItems, sizeof(SItemSlot) * ITEM_SLOT_COUNT);
    std::memset(from.pItems, 0, sizeof(SItemSlot) * ITEM_SLOT_COUNT);
    *to.pMoney = *from.pMoney;
    *to.pMedals = *from.pMedals;
    *from.pMoney = *from.pMedals = 0;
    std::memcpy(to.pKiral, from.pKiral, sizeof(DWORD) * KIRAL_COUNT);
    std::memset(from.pKiral, 0, sizeof(DWORD) * KIRAL_COUNT);
}

} // namespace

void StashInventory(int nMode)
{
    SGameState& g = G();
    const SPurse live = {g.m_Items, &g.m_dwMoney, &g.m_dwMedals, g.m_dwKiral};
    const SPurse stash = {g.m_StashItems, &g.m_dwStashMoney, &g.m_dwStashMedals, g.m_dwStashKiral};
    if (nMode == 0) {
        // A second stash would overwrite the first and lose it.
        for (const SItemSlot& s : g.m_StashItems) {
            if (s.m_wId != 0) {
                DebugPrintf("StashInventory: the stash is in use; nothing set aside\n");
                return;
            }
        }
        MovePurse(live, stash);
    } else if (nMode == 1) {
        // Replaces the live side instead of adding to it: with 500 money live and 2000 set aside,
        // 2000 remain.
        MovePurse(stash, live);
    }
}

// ---- the jewel sequence ----

void PrepareFieldUse()
{
    SGameState& g = G();
    if (g.m_dwFlags2 & GAME_FLAGS_B_NO_FIELD_USE)
        return;
    // The leader turns opposite to the camera's yaw: 270 becomes 450, which wraps to 90.
    SetActorDir(&g.m_FieldChr[0], WrapDegrees(g_Camera.GetYaw() + 180.0f));
    // Copies the leader's place and direction to the followers, so it must come after the turn
    // above.
    ResetPartyFollow(true);
    SetPartyAnim(0);
    OpenScreen(s_ItemScreenHooks.pfnHideCampWindows, "HideCampWindows");
    g.m_dwFlags |= GAME_FLAGS_A_MENU_SCREEN;
    CaptureBackdrop();
}

bool BeginFieldUse(int nDestination)
{
    SGameState& g = G();
    // Nothing has been changed yet at this point, so a refusal leaves the game as it was.
    if (g.m_dwFlags2 & GAME_FLAGS_B_NO_FIELD_USE)
        return false;
    g_FieldUse.nDestination = nDestination;
    g_FieldUse.bBusy = true;
    g_FieldUse.nStep = 0;
    // Keeps the event and actor scripts from running on while the warp plays.
    SuspendAllThreads();
    SetCursorShape(-1);
    g.m_dwFlags &= ~(0x02000000u | 0x00100000u);
    g.m_dwFlags |= GAME_FLAGS_A_FIELD_USE | GAME_FLAGS_A_CAMERA_HELD;
    return true;
}

// Step 0 sets up the camera and starts the effect, step 1 counts down and then fades the party
// out, step 2 waits for the effect to end and changes the scene. At most one step is handled in a
// call.
void PlayFieldUseEffect(float fFrameMs)
{
    SFieldUseState& u = g_FieldUse;
    if (!u.bBusy)
        return;
    SGameState& g = G();
    switch (u.nStep) {
    case 0: {
        g.m_dwFlags2 |= GAME_FLAGS_B_FIELD_USE;
        // Motions stop before the field of view is read, so the value kept for step 1 is not one
        // that a running motion is still changing.
        g_Camera.StopMotions();
        u.fFov = g.m_CameraParam.m_fFov;
        u.fDistance = g.m_CameraParam.m_fDistance;
        g_Camera.SetEyeMode(0);
        // A field of view of 40 narrows to 38 here; step 1 brings it back to the stored 40.
        g_Camera.FovTo(u.fFov * 0.95f, 2000, CAMERA_SLOT_FOV);
        const SFieldChr& lead = g.m_FieldChr[0];
        const D3DXVECTOR3 pos(lead.m_vPos[0], lead.m_vPos[1] - 0.3f, lead.m_vPos[2]), rot(0, 0, 0), scale(1, 1, 1);
        // The effect is tied to u.pEffect, whose return to null is what step 2 waits for.
        PutEffectAt(&u.pEffect, nullptr, &pos, nullptr, nullptr, &rot, &scale, nullptr, g_EffectSlot[EFFECT_SLOT_JEWEL],
                    nullptr, 0, 0, 0);
        g.m_dwFlags &= ~(0x00100000u | 0x01u);
        u.fCountdown = 1700;
        u.nStep = 1;
        return;
    }
    case 1: {
        // With 16 ms a call, 106 calls leave 4 of the 1700 ms and the 107th goes on.
        u.fCountdown -= fFrameMs;
        if (u.fCountdown > 0)
            return;
        D3DXVECTOR3 v;
        g_Camera.GetTarget(&v);
        v.y += 1.5f;
        g_Camera.TargetTo(v, 2000, CAMERA_SLOT_TARGET);
        g_Camera.FovTo(u.fFov, 2000, CAMERA_SLOT_FOV);
        const int nCount = GetPartyCount();
        for (int i = 0; i < nCount; ++i)
            FadeOutChr(g.m_FieldChr[i], 200);
        u.nStep = 2;
        return;
    }
    case 2: {
        if (u.pEffect)
            return;
        if (const BYTE* row = FindMmtData(u.nDestination)) {
            NewSceneInit(static_cast<int>(ReadDword(row + 4)), row[3], 0, 1);
            g.m_dwFlags &= ~GAME_FLAGS_A_FIELD_USE;
        }
        u.bBusy = false;
        // Step 3 has no case of its own; the next BeginFieldUse sets the step back to 0.
        u.nStep = 3;
        return;
    }
    default:
        return;
    }
}
