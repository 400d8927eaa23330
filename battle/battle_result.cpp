// Outcomes, rewards and the end of a battle: the outcome tests, experience,
// item and Kiral drops, crafts learned by level, the results phase, the
// finish that writes the outcome into the game state (or restores it), and
// the transformation of an object into another form and back.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "battle/battle_turn.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/sound_effect.h"
#include "render/fade.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/script.h"

namespace {

// Ceiling for the experience one member can gather in a battle. CalcExpGain stops its raises here,
// AddGetExp holds the running sum to it, and ShowResults clamps to it again after the bonus hook.
constexpr WORD kExpCap = 9999;
constexpr WORD kKiralCap = 300;
// Counts pieces over all stacks, not stacks: three of one item and five of another already fill
// the list.
constexpr int kDropPieces = 8;
constexpr int kLevelCap = 150;

SGameState& G() { return g_GameState; }

bool IsDown(const SBtObjWork& o) { return (o.Status.m_dwCondition & COND_KO) != 0; }
bool IsVanished(const SBtObjWork& o) { return (o.Status.m_dwCondition & COND_VANISH) != 0; }
bool IsGuest(const SBtObjWork& o) { return (o.wFlags & BTF_GUEST) != 0; }
// Tests only presence and the guest flag, so a present enemy passes as well. Callers must limit
// the slot themselves, as the loops over slots 0-3 do.
bool IsPartyMember(const SBtObjWork& o) { return IsPresent(&o) && !IsGuest(o); }

// Without a hook this is always false, so a state that waits for nothing but the button does not
// move on.
bool ButtonPressed() { return g_BtLifeHooks.pfnButtonPressed && g_BtLifeHooks.pfnButtonPressed(); }

} // namespace

// ---- outcome tests ----

bool CBattle::IsPartyDown()
{
    // The party counts as beaten when slots 0-3 hold no member who is present, not a guest, not
    // knocked out and not vanished. A guest left standing does not keep the battle going, and four
    // empty slots also give true.
    for (int n = 0; n < BT_GUEST_FIRST; ++n) {
        const SBtObjWork& o = g_BtObjWork[n];
        if (IsPresent(&o) && !IsGuest(o) && !IsDown(o) && !IsVanished(o))
            return false;
    }
    return true;
}

bool CBattle::AreEnemiesDown()
{
    // Enemies flagged BTF2_MARKED or BTF2_NOT_NEEDED are passed over, so the battle can be won
    // while they still stand. With no other enemy present the answer is true.
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork& o = g_BtObjWork[n];
        if (!IsPresent(&o) || !(o.wFlags & BTF_ENEMY) || (o.wFlags2 & (BTF2_MARKED | BTF2_NOT_NEEDED)))
            continue;
        if (!IsDown(o) && !IsVanished(o))
            return false;
    }
    return true;
}

bool CBattle::AreEnemiesGone()
{
    // Stricter than AreEnemiesDown: a knockout is not enough, each present enemy must have
    // vanished, and no flag excuses one. Even then m_bEnemyRanAway decides, so enemies that
    // vanished for another reason do not count as an escape.
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork& o = g_BtObjWork[n];
        if (IsPresent(&o) && (o.wFlags & BTF_ENEMY) && !IsVanished(o))
            return false;
    }
    return m_bEnemyRanAway != 0;
}

// A limit of 0 means no limit. The turn in progress counts as used: with a limit of 10 this turns
// true at a count of 9.
bool CBattle::IsTurnLimitReached() { return m_dwTurnLimit != 0 && m_dwTurnCount + 1 >= m_dwTurnLimit; }

int CBattle::FindDyingObject()
{
    // Finds an object whose HP has run out but whose knockout condition is not set yet. The lowest
    // slot wins, so with several dying at once the caller gets the others only after the first has
    // been marked; -1 means none.
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        const SBtObjWork& o = g_BtObjWork[n];
        if (IsPresent(&o) && !IsDown(o) && o.Status.m_nHP <= 0)
            return n;
    }
    return -1;
}

// ---- experience ----

WORD CalcExpGain(const SBtObjWork* pMember, const SBtObjWork* pEnemy)
{
    if (!IsPresent(pMember) || IsGuest(*pMember) || !pEnemy)
        return 0;
    // Only the low 16 bits of the experience word are used. Each level the member is above the
    // enemy halves the value, and each level below adds a quarter, rounded down. For 100 points, a
    // member two levels higher gets 100, 50, 25; one two levels lower gets 100, 125, 156.
    DWORD x = pEnemy->BaseStatus.m_dwExp & 0xFFFF;
    const int nMine = pMember->Status.m_wLevel, nTheirs = pEnemy->BaseStatus.m_wLevel;
    for (int i = nTheirs; i < nMine; ++i)
        x >>= 1;
    for (int i = nMine; i < nTheirs; ++i) {
        // The cap is tested inside the loop, so a large level gap stops early instead of growing
        // until the 32-bit value overflows.
        x += x / 4;
        if (x > kExpCap)
            return kExpCap;
    }
    // Halving can reach 0, as can an enemy worth nothing; a valid pair still yields at least 1
    // point.
    return static_cast<WORD>(x ? x : 1);
}

void AddGetExp(SBtObjWork* pMember, int n)
{
    // Members who are down when the points are handed out gather nothing, nor do those already at
    // level 150.
    if (!IsPresent(pMember) || IsGuest(*pMember) || IsDown(*pMember) || pMember->Status.m_wLevel >= kLevelCap)
        return;
    // A negative n counts as 0, so the gathered sum never shrinks here. The sum is formed as an
    // int and capped before it is narrowed to a WORD.
    pMember->wExpGain = static_cast<WORD>(std::min<int>(pMember->wExpGain + std::max(n, 0), kExpCap));
    DebugTrace("AddGetExp chr[%d] Exp[%d] =+ %d\n", ObjIndex(pMember), pMember->wExpGain, n);
}

// ---- item drops ----

bool AddDropItem(WORD wItem)
{
    CBattle& b = g_Battle;
    // Entries with item number 0 are free, so their counts are left out of the total.
    int nPieces = 0;
    for (const auto& e : b.m_DropItem)
        if (e.wItem)
            nPieces += e.wCount;
    if (nPieces >= kDropPieces)
        return false;
    // An existing stack is looked for before a free entry is taken, which keeps each item number
    // in one entry and one result window.
    for (auto& e : b.m_DropItem) {
        if (e.wItem == wItem) {
            ++e.wCount;
            return true;
        }
    }
    for (auto& e : b.m_DropItem) {
        if (e.wItem == 0) {
            e.wItem = wItem;
            e.wCount = 1;
            return true;
        }
    }
    return false;
}

void AddGetItemUp(SBtObjWork* pEnemy)
{
    // An enemy that has been stolen from drops nothing. Otherwise the rows are tried in order and
    // the first one that stores an item ends the search, so an enemy gives at most one item.
    if (!pEnemy || pEnemy->bStolen)
        return;
    for (int row = 0; row < BT_DROP_ROWS; ++row) {
        const WORD wRow = pEnemy->wDropItem[row];
        if (wRow == 0 || wRow == 0xFFFF)
            continue;
        int nChance = pEnemy->byDropRate[row];
        const SBtObjWork* pKiller = BtObj(pEnemy->wAttacker);
        // Only an attacker in slots 0-7 raises the chance. The two quartz numbers share one bonus
        // of 30 and the equipment adds another 30, so a rate of 10 can become 70. The clamp to 100
        // comes before the hook, which may still change the value.
        if (pKiller && pEnemy->wAttacker < BT_ENEMY_FIRST) {
            if (ObjHasQuartz(pKiller, 729) || ObjHasQuartz(pKiller, 749))
                nChance += 30;
            if (ObjHasEquip(pKiller, 302))
                nChance += 30;
            nChance = std::min(nChance, 100);
            DebugTrace("AddGetItemUp %d %d rate= %d\n", ObjIndex(pEnemy), wRow, nChance);
            BT_TURN_CALL(g_BtMenuHooks, pfnApplyRemoteRateBonus, &nChance);
        }
        // Set after all other bonuses, so it overrides them: a chance of 100 passes against any
        // draw below 100.
        if (BtGetBonusHeadKind() == 17)
            nChance = 100;
        if (RandomBelow(100) >= nChance)
            continue;
        const BYTE* p = GetDropItemData(wRow);
        if (!p)
            continue;
        // The row holds eight item words from byte 4 and eight weight bytes from byte 20. The
        // weights need not add up to 100, since the draw is made below their actual sum.
        int nSum = 0;
        for (int i = 0; i < 8; ++i) {
            const WORD w = ReadWord(p + 4 + 2 * i);
            if (w && w != 0xFFFF)
                nSum += p[20 + i];
        }
        if (nSum == 0)
            continue;
        const int r = RandomBelow(static_cast<WORD>(nSum));
        int nRun = 0;
        WORD wItem = 0;
        // Walks the running sum until it passes the draw. With weights 50, 30 and 20 and a draw of
        // 60, the sums are 50 and 80, so the second item is taken. This loop must skip the same
        // entries as the summing loop, or draw and sum would no longer match.
        for (int i = 0; i < 8 && !wItem; ++i) {
            const WORD w = ReadWord(p + 4 + 2 * i);
            if (!w || w == 0xFFFF || !p[20 + i])
                continue;
            nRun += p[20 + i];
            if (r < nRun)
                wItem = w;
        }
        // The effect appears only for an item that was really stored. If the list is full, the
        // next row is still tried.
        if (wItem && AddDropItem(wItem)) {
            D3DXVECTOR3 c;
            GetObjectCentre(&c, pEnemy);
            g_Battle.PutEffectOnObject(nullptr, pEnemy, &c, 57);
            return;
        }
    }
}

// ---- Kiral ----

int CBattle::AddKiralCount(int nElement, int n)
{
    if (nElement < 0 || nElement >= KIRAL_COUNT || n <= 0)
        return 0;
    // Returns what was really added, not what was asked for: at 295, a request for 12 stores 5 and
    // returns 5. DropKiral sizes its effects by this result, so nothing is shown for an element
    // that is already full.
    const int nAdd = std::min<int>(n, kKiralCap - m_wKiral[nElement]);
    m_wKiral[nElement] = static_cast<WORD>(m_wKiral[nElement] + nAdd);
    return nAdd;
}

void CBattle::DropKiral(SBtObjWork* pHit, int nAttacker, bool bForced, bool bFull)
{
    // Scripted battles neither give nor take Kiral, and hitting oneself has no effect.
    if (!pHit || (m_dwFlags & BTL_SCRIPTED) || ObjIndex(pHit) == nAttacker)
        return;
    const SBtObjWork* pAtt = BtObj(nAttacker);
    // Three ways lead to a drop: the caller forces it, the bonus kind is 11, or an attacker in
    // slots 0-7 wears equipment 301 and wins a draw below 50.
    bool bGo = bForced || BtGetBonusHeadKind() == 11;
    if (!bGo && pAtt && nAttacker < BT_ENEMY_FIRST && ObjHasEquip(pAtt, 301) && RandomBelow(100) < 50)
        bGo = true;
    if (!bGo)
        return;
    const int nHit = ObjIndex(pHit);
    // A party member who is hit loses Kiral instead of dropping it. The loss comes straight out of
    // the game state, not out of m_wKiral, and WriteBackOutcome carries the reduced stock over.
    if (nHit < BT_GUEST_FIRST && IsPresent(pHit) && !IsGuest(*pHit)) {
        for (int e = 0; e < KIRAL_COUNT; ++e) {
            const DWORD c = G().m_dwKiral[e];
            if (c == 0 || RandomBelow(100) <= 30)
                continue;
            // One two-hundredth is lost: 1000 pieces lose 5. Below 200 the division gives 0, and a
            // second draw then decides whether a single piece goes.
            int nLoss = static_cast<int>(c / 200);
            if (nLoss == 0 && RandomBelow(100) > 70)
                nLoss = 1;
            if (nLoss)
                SubKiral(e, nLoss);
        }
        return;
    }
    // The quartz bonus looks at the object whose action is running, m_nActor, which need not be
    // nAttacker.
    const SBtObjWork* pActor = BtObj(m_nActor);
    const bool bBonus = pActor && m_nActor < BT_ENEMY_FIRST && (ObjHasQuartz(pActor, 725) || ObjHasQuartz(pActor, 749));
    D3DXVECTOR3 c;
    GetObjectCentre(&c, pHit);
    int nPieces = 0;
    for (int e = 0; e < KIRAL_COUNT; ++e) {
        const int nByte = pHit->byKiralDrop[e];
        // A normal hit gives a tenth of the enemy's value, a full drop all of it: 37 gives 3 or
        // 37. A value of 1-9 would round to nothing, so a draw above 30 still gives one piece.
        int n = bFull ? nByte : nByte / 10;
        if (!bFull && n == 0 && nByte && RandomBelow(100) > 30)
            n = 1;
        if (bBonus && nByte)
            n += 1 + RandomBelow(2);
        n = AddKiralCount(e, n);
        // Large pieces of ten, one medium of five, small ones for the rest.
        int nLarge = n / 10, nRest = n % 10, nMedium = 0;
        // A rest of 4 is also shown as a medium piece, which leaves -1 and is why the rest is
        // raised to 0 below. So 17 shows one large, one medium and two small pieces, and 24 shows
        // two large and one medium.
        if (nRest > 3) {
            nMedium = 1;
            nRest -= 5;
        }
        nRest = std::max(nRest, 0);
        // nPieces runs on across all elements, so one hit shows at most ten pieces. This limits
        // only the display; the full amount has already been added to m_wKiral.
        for (int i = 0; i < nLarge && nPieces < 10; ++i, ++nPieces)
            PutEffectOnObject(nullptr, pHit, &c, 44 + e);
        for (int i = 0; i < nMedium && nPieces < 10; ++i, ++nPieces)
            PutEffectOnObject(nullptr, pHit, &c, 37 + e);
        for (int i = 0; i < nRest && nPieces < 10; ++i, ++nPieces)
            PutEffectOnObject(nullptr, pHit, &c, 30 + e);
    }
}

// ---- crafts learned by level ----

void CBattle::AddLearnedCraft(int nChr, int nCraft)
{
    // A craft number of 0xFFFF marks a free entry. Filling from the front keeps the list without
    // gaps, which ShowResults needs because it stops at the first free entry. When the list is
    // full the craft is learned but not announced.
    for (auto& e : m_LearnedCraft) {
        if (e.wCraft == 0xFFFF) {
            e.wChr = static_cast<WORD>(nChr);
            e.wCraft = static_cast<WORD>(nCraft);
            return;
        }
    }
}

void CBattle::LearnCraftsByLevel(int nChr, int nLevel)
{
    if (nChr < 0 || nChr >= CHR_COUNT)
        return;
    const BYTE* p = GetCraftGet(nChr);
    const STableView& t = GetTextTable(T_CRFGET);
    DWORD off = 0;
    if (!p || !t.OffsetOf(p, &off))
        return;
    // Each entry is a level word followed by a craft word. The walk ends after 20 entries, at the
    // end of the table, or at an entry with both words 0xFFFF. Every level up to nLevel is
    // considered, so crafts from several levels gained at once are all picked up.
    for (int i = 0; i < 20 && t.Has(off + 4 * i, 4); ++i) {
        const WORD wLevel = t.Word(off + 4 * i), wCraft = t.Word(off + 4 * i + 2);
        if (wLevel == 0xFFFF && wCraft == 0xFFFF)
            break;
        if (wCraft == 0 || wCraft == 0xFFFF || wLevel > nLevel || FindCraftEx(nChr, wCraft) != 0)
            continue;
        // Accepted when the craft or Z-Craft list changed.
        SCraftEntry crafts[CRAFT_SLOT_COUNT];
        WORD zcrafts[ZCRAFT_SLOT_COUNT];
        // Both lists are copied before LearnCraft because the comparison afterwards is what tells
        // whether the craft was taken.
        std::memcpy(crafts, G().m_Crafts[nChr], sizeof(crafts));
        std::memcpy(zcrafts, G().m_wZCraft[nChr], sizeof(zcrafts));
        LearnCraft(nChr, wCraft);
        if (std::memcmp(crafts, G().m_Crafts[nChr], sizeof(crafts)) ||
            std::memcmp(zcrafts, G().m_wZCraft[nChr], sizeof(zcrafts)))
            AddLearnedCraft(nChr, wCraft);
    }
}

void CBattle::AskZBreakRegistration(int nChr, int nCraft)
{
    // Asks only for a Z-Craft that is not already this character's registered one; anything else
    // returns without a question.
    if (!IsZCraftNo(nCraft) || nChr < 0 || nChr >= CHR_COUNT || G().m_wZBreak[nChr] == nCraft)
        return;
    const char* pszName = GetMagicName(nCraft);
    char szText[512];
    std::snprintf(szText, sizeof(szText), "%c%c%s%c%cをＺブレイク用に設定しますか？", 7, 2, pszName ? pszName : "", 7,
                  0);
    if (!g_BtLifeHooks.pfnAskYesNo || !g_BtLifeHooks.pfnAskYesNo(szText))
        return;
    // Written to the live game state at once. BattleFinish saves m_wZBreak around its restore, so
    // the choice survives even a retry.
    G().m_wZBreak[nChr] = static_cast<WORD>(nCraft);
    std::snprintf(szText, sizeof(szText),
                  "%c%c%s%c%cをＺブレイク用に設定しました。\n\t\t\t\t\t\t\t\tキャンプ画面の[%c%c%s%c%c]で変更出来ます。", 7, 2,
                  pszName ? pszName : "", 7, 0, 7, 3, "Tactics", 7, 0);
    if (g_BtLifeHooks.pfnOpenMessage)
        g_BtLifeHooks.pfnOpenMessage(szText);
}

// ---- results ----

bool CBattle::ShowResults()
{
    // Called repeatedly while it returns true; m_nMode must be 32 on the first call. A victory
    // runs through modes 32 to 37, then 43 and 44 once per learned craft, 39 and 40 for Kiral, 41
    // and 42 once per item, and 46, which closes the windows and returns false.
    const bool bScripted = (m_dwFlags & BTL_SCRIPTED) != 0;
    const BYTE r = m_byResult;
    if (r == 1 || r == 8 || (r == 4 && !bScripted)) {
        G().m_dwFlags |= 0x20;
        return false;
    }
    if (r == 6 || r == 7 || r > 8)
        return false;
    if (r == 2) {
        if (m_nMode == 32) {
            if (g_BtLifeHooks.pfnOpenMessage)
                g_BtLifeHooks.pfnOpenMessage("パーティは退却しました・・・");
            m_nMode = 33;
            return true;
        }
        return !ButtonPressed();
    }
    if (r == 5) {
        if (m_nMode == 32) {
            G().m_dwFlags |= 0x20;
            for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
                SBtObjWork& o = g_BtObjWork[n];
                if (IsPresent(&o) && !IsDown(o)) {
                    RecoverCondition(&o, 0xFFFFFFFF & ~COND_KO);
                    ResetToIdle(&o, true);
                }
            }
            if (!(m_dwFlags & 0x10000))
                PlayBgm(158, 0);
            SetCamera(15, 0);
            g_dwBtElapsed = 0;
            m_nMode = 33;
        }
        return g_dwBtElapsed < 1000;
    }
    // Victory (0, 3, and 4 in scripted battles).
    int nPose = m_nActor >= 0 && m_nActor < BT_ENEMY_FIRST && (g_BtObjWork[m_nActor].wFlags & BTF_PARTY) ? m_nActor : -1;
    for (int n = 0; n < BT_ENEMY_FIRST && nPose < 0; ++n)
        if (IsPresent(&g_BtObjWork[n]) && !IsDown(g_BtObjWork[n]))
            nPose = n;
    // One cell, x and z, for each of the slots 0-7. Raising the number of slots on the player's
    // side would need more rows here.
    static const int kVictoryCell[8][2] = {{8, 8}, {9, 7}, {7, 9}, {10, 10}, {8, 11}, {11, 8}, {9, 5}, {5, 7}};
    switch (m_nMode) {
    case 32:
        G().m_dwFlags |= 0x20;
        for (int n = 0; n < BT_ENEMY_FIRST; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            if (!IsPresent(&o))
                continue;
            // The old form must come back first: EndTransform reloads the object and replaces its
            // status, position and scripts, so recovery, idle pose and victory cell would be lost
            // if they were set before it.
            EndTransform(&o);
            if (!IsDown(o)) {
                RecoverCondition(&o, 0xFFFFFFFF & ~COND_KO);
                ResetToIdle(&o, true);
            }
            o.pDisp->Chr.m_vPos[0] = static_cast<float>(kVictoryCell[n][0]);
            o.pDisp->Chr.m_vPos[2] = static_cast<float>(kVictoryCell[n][1]);
            SetFacing(&o, 225.0f);
        }
        for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT; ++n)
            if (IsPresent(&g_BtObjWork[n]))
                HideObject(n);
        if (!(m_dwFlags & 0x10000))
            PlayBgm(158, 0);
        SetCamera(15, 0);
        m_nMode = 33;
        return true;
    case 33:
        // The time is zeroed one call after the setup, so the 500 in the next mode is counted from
        // here.
        g_dwBtElapsed = 0;
        m_nMode = 34;
        return true;
    case 34:
        if (g_dwBtElapsed >= 500) {
            if (nPose >= 0 && !IsDown(g_BtObjWork[nPose]))
                SetActionType(23, &g_BtObjWork[nPose]);
            m_nMode = 35;
        }
        return true;
    case 35: {
        // Waits for the pose's scripts to finish; the button cuts this short.
        if (!ButtonPressed() && nPose >= 0 && !IsScriptIdle(nPose, 255))
            return true;
        int nLevel[4], nExp[4];
        for (int n = 0; n < 4; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            // The windows receive -1 for an empty slot, -2 for a guest and the real level for a
            // member.
            nLevel[n] = -1;
            nExp[n] = 0;
            if (!IsPresent(&o))
                continue;
            if (IsGuest(o)) {
                nLevel[n] = -2;
                continue;
            }
            // The bonus is written back to wExpGain because mode 37 pays out that same field. It
            // is applied once only, as the mode moves on in this call.
            int nGain = o.wExpGain;
            BT_TURN_CALL(g_BtMenuHooks, pfnApplyRemoteStatBonus, &nGain, static_cast<int>(kExpCap));
            o.wExpGain = static_cast<WORD>(std::clamp(nGain, 0, static_cast<int>(kExpCap)));
            nLevel[n] = o.Status.m_wLevel;
            nExp[n] = IsDown(o) ? 0 : o.wExpGain;
        }
        if (g_BtLifeHooks.pfnOpenExpWindows)
            g_BtLifeHooks.pfnOpenExpWindows(nLevel, nExp);
        g_dwBtElapsed = 0;
        m_nMode = 36;
        return true;
    }
    case 36:
        if (ButtonPressed())
            m_nMode = 37;
        return true;
    case 37: {
        // The count function is called on each pass until it reports the end; the button is looked
        // at only after that.
        const bool bDone = !g_BtLifeHooks.pfnCountExpWindows || g_BtLifeHooks.pfnCountExpWindows();
        if (!bDone || !ButtonPressed())
            return true;
        int nLevel[4] = {-1, -1, -1, -1};
        for (int n = 0; n < 4; ++n) {
            SBtObjWork& o = g_BtObjWork[n];
            if (!IsPartyMember(o))
                continue;
            // Experience goes to the battle object's status; WriteBackOutcome copies it to the
            // game state later. It must be added before the levels are read and LearnCraftsByLevel
            // runs, since both use the new level.
            if (!IsDown(o))
                AddExp(&o.Status, o.wExpGain);
            nLevel[n] = o.Status.m_wLevel;
        }
        if (g_BtLifeHooks.pfnFixExpLevels)
            g_BtLifeHooks.pfnFixExpLevels(nLevel);
        for (int n = 0; n < 4; ++n)
            if (IsPartyMember(g_BtObjWork[n]))
                LearnCraftsByLevel(g_BtObjWork[n].wChrId, g_BtObjWork[n].Status.m_wLevel);
        m_wLoopIndex = 0;
        m_nMode = 43;
        return true;
    }
    case 43:
        // Modes 43 and 44 alternate, one learned craft per round, with m_wLoopIndex as the shared
        // position. After the last one the Kiral bonus is applied to m_wKiral in place, so the
        // window and the later payout use the same numbers.
        if (m_wLoopIndex < 170 && m_LearnedCraft[m_wLoopIndex].wCraft != 0xFFFF) {
            SoundEffectPlay(542, false, false, 0, false);
            if (g_BtLifeHooks.pfnOpenCraftWindow)
                g_BtLifeHooks.pfnOpenCraftWindow(m_LearnedCraft[m_wLoopIndex].wChr, m_LearnedCraft[m_wLoopIndex].wCraft);
            m_nMode = 44;
            return true;
        }
        BT_TURN_CALL(g_BtMenuHooks, pfnApplyRemoteKiralBonus, m_wKiral, static_cast<int>(kKiralCap));
        if (g_BtLifeHooks.pfnOpenKiralWindow)
            g_BtLifeHooks.pfnOpenKiralWindow(m_wKiral);
        m_nMode = 39;
        return true;
    case 44:
        if (ButtonPressed()) {
            AskZBreakRegistration(m_LearnedCraft[m_wLoopIndex].wChr, m_LearnedCraft[m_wLoopIndex].wCraft);
            ++m_wLoopIndex;
            m_nMode = 43;
        }
        return true;
    case 39:
        if (ButtonPressed() || !g_BtLifeHooks.pfnCountKiralWindow || g_BtLifeHooks.pfnCountKiralWindow())
            m_nMode = 40;
        return true;
    case 40:
        if (ButtonPressed()) {
            m_wLoopIndex = 0;
            m_nMode = 41;
        }
        return true;
    case 41: {
        // The index reaches 8 after a full list, so it is held to 7 to keep the reference inside
        // the array; the test below then ends the loop.
        const auto& e = m_DropItem[std::min<int>(m_wLoopIndex, 7)];
        if (m_wLoopIndex >= 8 || e.wItem == 0 || e.wItem == 0xFFFF || e.wCount == 0) {
            m_nMode = 46;
            return true;
        }
        SoundEffectPlay(17, false, false, 0, false);
        if (g_BtLifeHooks.pfnOpenItemWindow)
            g_BtLifeHooks.pfnOpenItemWindow(e.wItem, e.wCount);
        g_dwBtElapsed = 0;
        m_nMode = 42;
        return true;
    }
    case 42:
        // Each item window stays up until g_dwBtElapsed reaches 800, even if the button is pressed
        // earlier.
        if (g_dwBtElapsed >= 800 && ButtonPressed()) {
            ++m_wLoopIndex;
            m_nMode = 41;
        }
        return true;
    default:
        if (g_BtLifeHooks.pfnCloseResultWindows)
            g_BtLifeHooks.pfnCloseResultWindows();
        return false;
    }
}

// ---- the finish ----

namespace {

// What a finish keeps of the game state as the battle left it.
struct SKept {
    // WriteBackOutcome replaces the whole game state, so these fields are all it carries over
    // besides what it reads from the battle objects. Anything else a battle changes in the game
    // state has to be added here, or it is lost.
    SItemSlot items[ITEM_SLOT_COUNT];
    DWORD kiral[KIRAL_COUNT];
    WORD wDownCount;
    SCraftEntry crafts[CHR_COUNT][CRAFT_SLOT_COUNT];
    WORD zcraft[CHR_COUNT][ZCRAFT_SLOT_COUNT];
    BYTE learn[LEARN_FLAG_COUNT / 8];
};

void ApplyRecovery(int nKind, int* pn, int nMax)
{
    if (g_BtMenuHooks.pfnApplyRemoteRecovery)
        g_BtMenuHooks.pfnApplyRemoteRecovery(nKind, pn, nMax);
}

void WriteBackOutcome()
{
    CBattle& b = g_Battle;
    SGameState& g = G();
    static SKept k;
    // The order matters: copy what the battle changed, put back g_RetryGameState, then lay the
    // copies and the party's status over it.
    std::memcpy(k.items, g.m_Items, sizeof(k.items));
    std::memcpy(k.kiral, g.m_dwKiral, sizeof(k.kiral));
    k.wDownCount = g.m_wDownCount;
    std::memcpy(k.crafts, g.m_Crafts, sizeof(k.crafts));
    std::memcpy(k.zcraft, g.m_wZCraft, sizeof(k.zcraft));
    std::memcpy(k.learn, g.m_byLearnFlags, sizeof(k.learn));
    g_Script.ResetScene();
    g = g_RetryGameState;
    for (int n = 0; n < BT_GUEST_FIRST; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        if (!IsPartyMember(o) || o.wChrId >= CHR_COUNT)
            continue;
        b.EndTransform(&o);
        const int c = o.wChrId;
        // Read from the restored state before it is overwritten; comparing it with the battle's
        // level is the only sign here that the member went up.
        const WORD wOldLevel = g.m_ChrStatus[c].m_wLevel;
        g.m_ChrStatus[c] = o.Status;
        SChrStatus& s = g.m_ChrStatus[c];
        // A level gained refills HP and EP to the recalculated maximum; CP stays as the battle
        // left it.
        if (s.m_wLevel != wOldLevel) {
            SetChrLevel(c, s.m_wLevel, true);
            RecalcChrStatus(c, false);
            s.m_nHP = s.m_nMaxHP;
            s.m_wEP = s.m_wMaxEP;
        }
        if (IsDown(o)) {
            s.m_dwCondition |= CONDITION_DOWN;
        } else {
            int hp = s.m_nHP, ep = s.m_wEP, cp = s.m_wCP;
            ApplyRecovery(11, &hp, s.m_nMaxHP);
            ApplyRecovery(12, &ep, s.m_wMaxEP);
            ApplyRecovery(13, &cp, s.m_wCPMax);
            s.m_nHP = hp;
            s.m_wEP = static_cast<WORD>(ep);
            s.m_wCP = static_cast<WORD>(cp);
        }
    }
    // Brings back the stock as the battle left it, so items used during the battle stay used. The
    // rewards must be added after this copy, which would otherwise overwrite them.
    std::memcpy(g.m_Items, k.items, sizeof(k.items));
    std::memcpy(g.m_dwKiral, k.kiral, sizeof(k.kiral));
    // A victory over a marked enemy shows the same rewards as any other.
    if (b.m_byResult == 0 || b.m_byResult == 3) {
        for (const auto& e : b.m_DropItem)
            if (e.wItem && e.wItem != 0xFFFF && e.wCount)
                AddItem(e.wItem, e.wCount);
        for (int e = 0; e < KIRAL_COUNT; ++e)
            if (b.m_wKiral[e])
                AddKiralAll(e, b.m_wKiral[e]);
    }
    // Copied after the status loop, so the lists end as the battle and the results phase left
    // them, whatever SetChrLevel did to them.
    std::memcpy(g.m_Crafts, k.crafts, sizeof(k.crafts));
    std::memcpy(g.m_wZCraft, k.zcraft, sizeof(k.zcraft));
    for (int n = 0; n < BT_GUEST_FIRST; ++n) {
        const SBtObjWork& o = g_BtObjWork[n];
        if (!IsPartyMember(o) || o.wChrId >= CHR_COUNT)
            continue;
        std::memcpy(g.m_wEquip[o.wChrId], o.wEquip, sizeof(o.wEquip));
        // Only the quartz number is taken from the battle object; the rest of each slot stays as
        // the restored state has it.
        for (int q = 0; q < QUARTZ_SLOT_COUNT; ++q)
            g.m_Quartz[o.wChrId][q].m_wQuartz = o.wQuartz[q].m_wQuartz;
    }
    std::memcpy(g.m_byLearnFlags, k.learn, sizeof(k.learn));
    g.m_wDownCount = k.wDownCount;
}

} // namespace

bool BattleFinish()
{
    CBattle& b = g_Battle;
    SGameState& g = G();
    const bool bScripted = (b.m_dwFlags & BTL_SCRIPTED) != 0;
    // Called repeatedly until it returns true. Step 0 may open the retry menu, 1 waits for the
    // choice, 2 starts the fades, 3 waits for the fade, and step 4 falls to the default and does
    // the work below the switch.
    switch (b.m_nStep) {
    case 0: {
        if (g_BtHudHooks.pfnResetZBreakPanel)
            g_BtHudHooks.pfnResetZBreakPanel();
        if (g_BtHudHooks.pfnHideCommandMenu)
            g_BtHudHooks.pfnHideCommandMenu();
        b.m_bRetrySel = b.m_bToTitle = b.m_bEasyRetry = 0;
        const BYTE* pSet = b.m_dwBtlSetNo < 10000 ? GetBtlSet(static_cast<int>(b.m_dwBtlSetNo)) : nullptr;
        const bool bNoRetry = pSet && (pSet[2] & 0x20);
        // The menu opens only for result 1 or 4 in an unscripted battle whose set data does not
        // carry bit 0x20 in its third byte. In all other cases step 1 is skipped and the three
        // choice flags stay 0.
        if ((b.m_byResult == 1 || b.m_byResult == 4) && !bScripted && !bNoRetry && g_BtLifeHooks.pfnOpenRetryMenu) {
            g_BtLifeHooks.pfnOpenRetryMenu(b.m_byResult, pSet && (pSet[3] & 0x01) ? 20 : 4, -1.0f);
            b.m_nStep = 1;
        } else {
            b.m_nStep = 2;
        }
        return false;
    }
    case 1: {
        // A negative choice means the menu is still open. 0 retries, 3 retries with the easy flag
        // as well, 1 goes to the title, and 2, also used when there is no hook, just accepts the
        // outcome.
        const int nChoice = g_BtLifeHooks.pfnGetRetryChoice ? g_BtLifeHooks.pfnGetRetryChoice() : 2;
        if (nChoice < 0)
            return false;
        if (nChoice == 0 || nChoice == 3)
            b.m_bRetrySel = 1;
        if (nChoice == 3)
            b.m_bEasyRetry = 1;
        if (nChoice == 1)
            b.m_bToTitle = 1;
        b.m_nStep = 2;
        return false;
    }
    case 2:
        b.m_fTimeScale = 1.0f;
        if (b.m_dwBtlSetNo != 3606)
            FadeOut(0.4f, 255, 0xFF000000);
        if (g_BtLifeHooks.pfnCloseRetryMenu)
            g_BtLifeHooks.pfnCloseRetryMenu();
        // With flag 0x10000 the music plays on past the battle, except when the player retries or
        // leaves for the title.
        if (!(b.m_dwFlags & 0x10000) || b.m_bRetrySel || b.m_bToTitle)
            FadeOutBgm(-1, 1000, 0);
        b.m_nStep = 3;
        return false;
    case 3:
        if (IsFading())
            return false;
        b.m_nStep = 4;
        return false;
    default:
        break;
    }
    // Saved before either restore below and put back after it, so a Z-Break registration is kept
    // whatever the outcome.
    WORD zbreak[CHR_COUNT];
    std::memcpy(zbreak, g.m_wZBreak, sizeof(zbreak));
    if (!b.m_bToTitle) {
        // In an event battle a fallen ally changes the result to 4. This comes after the retry
        // menu was decided, so it opens no menu, but it does keep WriteBackOutcome from paying out
        // items and Kiral.
        if ((b.m_dwFlags & BTL_EVENT) && b.m_bAllyFell)
            b.m_byResult = 4;
        const WORD wTutorial = g.m_wTutorialBits;
        // A scripted battle or a retry drops everything the battle did to the game state, apart
        // from the tutorial bits and the Z-Break choices.
        if (bScripted || b.m_bRetrySel) {
            g_Script.ResetScene();
            g = g_RetryGameState;
        } else {
            WriteBackOutcome();
        }
        g.m_wTutorialBits = wTutorial;
    }
    std::memcpy(g.m_wZBreak, zbreak, sizeof(zbreak));
    if (g_BtLifeHooks.pfnResetRetryMenu)
        g_BtLifeHooks.pfnResetRetryMenu();
    b.Release();
    DebugPrintf("BattleFinish ENd\n");
    // A retry returns true like any other end; m_nPhase at 0 and m_bRetrySel are what set it
    // apart.
    if (b.m_bRetrySel)
        b.m_nPhase = 0;
    return true;
}

// ---- transformation ----

int CBattle::Transform(SBtObjWork* pObj)
{
    // Works only from step 0 and does the whole change in one call. While the load timer runs it
    // returns 0, so the caller can try again; after a finished change it returns -1 until a new
    // request resets the step.
    if (!pObj || m_Transform.nStep != 0 ||
        (g_BtScriptHooks.pfnIsLoadTimerRunning && g_BtScriptHooks.pfnIsLoadTimerRunning()))
        return m_Transform.nStep;
    const int n = ObjIndex(pObj);
    // Release and load overwrite the record in place, so everything the new form inherits has to
    // come from these copies. They are static and shared by all calls, so a nested call would
    // overwrite them.
    static SBtObjWork s_Old;
    static SBtChrDisp s_OldDisp;
    std::memcpy(static_cast<void*>(&s_Old), pObj, sizeof(s_Old));
    std::memcpy(static_cast<void*>(&s_OldDisp), pObj->pDisp, sizeof(s_OldDisp));
    StopScript(n, 255);
    HideObject(n);
    // The frame timer stands still during the load. Each way out from here on must pass the Resume
    // below.
    g_FrameTimer.Pause();
    ReleaseChrWork(n);
    // The models now belong to the new form's load; the old ones go.
    ReleaseBtObjWork(n);
    const bool bLoaded = StatusDataLoad(m_Transform.dwStatusId, n);
    SBtObjWork& o = *pObj;
    SBtChrDisp& d = *o.pDisp;
    // All flags come from the old form, so the object keeps its side; the absent and not-drawn
    // marks are then cleared.
    o.wFlags = s_Old.wFlags;
    d.Chr.m_wKind &= static_cast<WORD>(~BTD_NOT_DRAWN);
    o.wFlags &= static_cast<WORD>(~BTF_ABSENT);
    std::memcpy(d.Chr.m_vPos, s_OldDisp.Chr.m_vPos, sizeof(d.Chr.m_vPos));
    o.vGoal = s_Old.vGoal;
    o.fDir = s_Old.fDir;
    d.Chr.m_fDir = s_OldDisp.Chr.m_fDir;
    if (!bLoaded)
        DebugPrintf("Battle: transformation of object %d could not load [%x]\n", n, m_Transform.dwStatusId);
    const SChrStatus& ob = s_Old.BaseStatus;
    const SChrStatus& os = s_Old.Status;
    if (m_Transform.nMode == 0) {
        SChrStatus& b = o.BaseStatus;
        // In mode 0 the loaded status holds percentages of the old BaseStatus: a loaded 150 with
        // an old maximum of 2000 HP gives 3000. The product is formed in 64 bits so that large HP
        // values do not overflow before the division.
        auto pct = [](DWORD a, DWORD b) { return static_cast<DWORD>(static_cast<unsigned long long>(a) * b / 100); };
        b.m_nMaxHP = static_cast<int>(pct(b.m_nMaxHP, ob.m_nMaxHP));
        b.m_nHP = static_cast<int>(pct(b.m_nHP, ob.m_nHP));
        b.m_wMaxEP = static_cast<WORD>(pct(b.m_wMaxEP, ob.m_wMaxEP));
        b.m_wEP = static_cast<WORD>(pct(b.m_wEP, ob.m_wEP));
        b.m_wCP = static_cast<WORD>(pct(b.m_wCP, ob.m_wCP));
        b.m_wCPMax = static_cast<WORD>(pct(b.m_wCPMax, ob.m_wCPMax));
        for (int e : {STAT_SPD, STAT_STR, STAT_DEF, STAT_ATS, STAT_ADF})
            b.m_sStat[e] = static_cast<SHORT>(pct(static_cast<WORD>(b.m_sStat[e]), static_cast<WORD>(ob.m_sStat[e])));
        b.m_dwExp = ob.m_dwExp;
        o.Status = b;
        // Remembers which character to return to; EndTransform looks up its status data by this
        // number.
        o.wTransform = s_Old.wChrId;
    } else {
        const int c = m_Transform.nChr;
        if (c >= 0 && c < PLAYABLE_CHR_COUNT) {
            o.wChrId = static_cast<WORD>(c);
            // Mode 1 returns to a character: the status comes from the game state, and then HP, EP
            // and CP take the same share of the new maximum that they had of the old. With 300 of
            // 1200 HP and a new maximum of 800, 200 are left.
            o.Status = G().m_ChrStatus[c];
            MakeBaseStatus(&o.BaseStatus, c, G().m_ChrStatus[c]);
            InitPartyStats(&o);
            SChrStatus& s = o.Status;
            // An old maximum of 0 gives the new maximum.
            auto scale = [](DWORD v, DWORD newMax, DWORD oldMax) {
                return oldMax ? static_cast<DWORD>(static_cast<unsigned long long>(newMax) * v / oldMax) : newMax;
            };
            s.m_nHP = static_cast<int>(scale(static_cast<DWORD>(os.m_nHP), static_cast<DWORD>(s.m_nMaxHP),
                                             static_cast<DWORD>(os.m_nMaxHP)));
            s.m_wEP = static_cast<WORD>(scale(os.m_wEP, s.m_wMaxEP, os.m_wMaxEP));
            s.m_wCP = static_cast<WORD>(scale(os.m_wCP, s.m_wCPMax, os.m_wCPMax));
        }
        o.wTransform = BT_NONE;
        if (n < BT_ENEMY_FIRST) {
            o.wFlags |= BTF_PARTY;
            d.Chr.m_wKind |= BTF_PARTY;
        }
    }
    // Put back after both modes, so the object keeps its character number, command, delay and busy
    // mark across the change. wTransform alone tells a changed form from the usual one.
    o.wChrId = s_Old.wChrId;
    o.wActType = s_Old.wActType;
    o.wUseMagic = s_Old.wUseMagic;
    o.dwAt = s_Old.dwAt;
    o.bBusy = s_Old.bBusy;
    ShowObject(n, true);
    StartObjScript(n, 0, 0);
    StartObjScript(n, 1, 1);
    g_FrameTimer.Resume(0);
    if (n < BT_ENEMY_FIRST) {
        BtSlidePanelGauge(n, BT_GAUGE_HP, o.Status.m_nHP, o.Status.m_nHP, o.Status.m_nMaxHP);
        BtSlidePanelGauge(n, BT_GAUGE_EP, o.Status.m_wEP, o.Status.m_wEP, o.Status.m_wMaxEP);
        BtSlidePanelGauge(n, BT_GAUGE_CP, o.Status.m_wCP, o.Status.m_wCP, 100);
        BtRefreshZBreak(n);
    }
    o.wActCount = 100;
    m_Transform.nStep = -1;
    return -1;
}

void CBattle::EndTransform(SBtObjWork* pObj)
{
    // Does nothing for an object that is not transformed, so callers may use it on each member
    // without testing first.
    if (!IsPresent(pObj) || pObj->wChrId > 18 || pObj->wTransform == BT_NONE)
        return;
    const DWORD dwId = GetPartyStatusId(pObj->wTransform, nullptr);
    if (dwId == 0)
        return;
    DebugTrace("変身解ける\n");
    // Resets the step to 0, without which Transform would return at once after an earlier change,
    // and asks for mode 1 with the remembered character.
    m_Transform = {0, dwId, 1, pObj->wTransform};
    Transform(pObj);
}
