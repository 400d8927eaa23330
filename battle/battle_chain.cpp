// Chain crafts: who may join and what it costs, the partner and target
// choice (mode 29), the combination look-up, the staged joint attack
// (mode 30) and each member's part in it.
#include <algorithm>
#include <cstring>

#include "battle/battle_grid.h"
#include "battle/battle_placeholders.h"
#include "battle/battle_turn.h"
#include "core/debug_log.h"
#include "core/input.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "field/cut_in.h"
#include "field/effect_calls.h"
#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "render/fade.h"
#include "script/data_table.h"
#include "script/item_use.h"
#include "script/party.h"
#include "ui/message_box.h"

namespace {

// These slots keep three camera motions apart, so a distance, a target and a yaw movement started
// together in stage 2 can run side by side.
constexpr WORD SLOT_TARGET = 0, SLOT_YAW = 1, SLOT_DISTANCE = 2;
// As read here, a record holds four character words at 2 to 9, a byte at 10, four bytes at 12 and
// four line links at 16 to 23.
constexpr int kComboRecordSize = 24;
// Bounds the search when a list carries no end record.
constexpr int kComboSearchLimit = 1000;
constexpr int kReachMarker = 51;
constexpr float kStartGapMs = 650.0f;
constexpr DWORD kChainFlags = 0x42000;
constexpr int kChainMembersMax = 4;

// Offsets from the hit position, indexed by place in the chain. The actor, at place 0, stands
// foremost and the others are spread behind it.
const D3DXVECTOR3 kFormation[kChainMembersMax] = {
    {0.0f, 0.0f, -3.0f}, {-1.0f, 0.0f, -4.0f}, {2.0f, 0.0f, -4.0f}, {1.0f, 0.0f, -5.0f}};
// The row is the member count minus one and the column the place in the chain: three members use
// 128, 200 and 272.
const float kCutInX[kChainMembersMax][kChainMembersMax] = {
    {200.0f}, {160.0f, 260.0f}, {128.0f, 200.0f, 272.0f}, {80.0f, 160.0f, 240.0f, 320.0f}};
// Indexed by character number 0 to 15. Numbers 16 to 18 have no entry, and 14 may be given another
// picture in SetupChainCutIns.
const char* const kCutInName[16] = {"CTI00100", "CTI00112", "CTI04240", "CTI04260", "CTI00140", "CTI00150",
                                    "CTI00160", "CTI00170", "CTI04080", "CTI04090", "CTI04100", "CTI00270",
                                    "CTI04570", "CTI04140", "CTI04150", "CTI04510"};

bool IsCandidate(const CBattle& b, int n)
{
    // The list may hold null entries, so each is tested before its index is taken.
    for (int i = 0; i < b.m_sCandidateCount && i < BT_TARGET_MAX; ++i)
        if (b.m_pCandidate[i] && ObjIndex(b.m_pCandidate[i]) == n)
            return true;
    return false;
}

void AppendCandidate(CBattle& b, SBtObjWork* p)
{
    // A full list drops the newcomer silently.
    if (b.m_sCandidateCount >= BT_TARGET_MAX)
        return;
    b.m_pCandidate[b.m_sCandidateCount++] = p;
    // The null goes one past the last entry. With BT_TARGET_MAX candidates it lands at index
    // BT_TARGET_MAX, so the array needs one entry more than that limit.
    b.m_pCandidate[b.m_sCandidateCount] = nullptr;
}

// Does a list record name these members? Ordered: the four positions in
// order; unordered: every named character is a member and the counts agree.
bool ComboMatches(const BYTE* r, const WORD* pwChr, int nCount, bool bOrdered)
{
    // Unused places take part as BT_NONE, so an ordered match also fixes the number of members
    // without looking at nCount.
    if (bOrdered) {
        for (int k = 0; k < kChainMembersMax; ++k)
            if (ReadWord(r + 2 + 2 * k) != pwChr[k])
                return false;
        return true;
    }
    int nNamed = 0;
    for (int k = 0; k < kChainMembersMax; ++k) {
        const WORD c = ReadWord(r + 2 + 2 * k);
        if (c == BT_NONE)
            continue;
        ++nNamed;
        // Every named character must be found somewhere among the members, whatever its place.
        if (std::find(pwChr, pwChr + kChainMembersMax, c) == pwChr + kChainMembersMax)
            return false;
    }
    // Without this count a record naming only 1 and 3 would also match the chain 1, 2, 3: both
    // names are found, but 2 is not 3.
    return nNamed == nCount;
}

// A list has no stored length. A record whose four character words are all BT_NONE closes it, so
// such a record cannot stand for a combination.
bool IsListEnd(const BYTE* r)
{
    for (int k = 0; k < kChainMembersMax; ++k)
        if (ReadWord(r + 2 + 2 * k) != BT_NONE)
            return false;
    return true;
}

// The first matching record of the list at a block offset; -1 index when none.
const BYTE* SearchComboList(WORD wOffset, const WORD* pwChr, int nCount, bool bOrdered, int* pnIndex)
{
    const STableView& t = GetTextTable(T_CHAIN);
    for (int i = 0; i < kComboSearchLimit; ++i) {
        // Records lie back to back: index 2 is read 48 bytes after the start of the list.
        const BYTE* r = t.At(wOffset + static_cast<DWORD>(i) * kComboRecordSize, kComboRecordSize);
        if (!r || IsListEnd(r))
            return nullptr;
        // Earlier records win over later ones, so their order in the table matters. The index is
        // written only on a match.
        if (ComboMatches(r, pwChr, nCount, bOrdered)) {
            *pnIndex = i;
            return r;
        }
    }
    return nullptr;
}

// Stage 1 writes combination values into the craft record in place, which needs the table's memory
// to be writable. Whoever writes through this pointer must restore the old bytes afterwards.
BYTE* MutableRecord(const BYTE* p) { return const_cast<BYTE*>(p); }

}  // namespace

bool ReadChainLine(const BYTE* pLine, SChainLine* pOut)
{
    const STableView& t = GetTextTable(T_CHAIN);
    DWORD dwOff = 0;
    // The line must lie inside the chain table, because its offset is worked out from the pointer.
    // The six bytes before the text are checked before they are read, and on failure pOut stays
    // untouched.
    if (!pLine || !t.OffsetOf(pLine, &dwOff) || !t.Has(dwOff, 6))
        return false;
    const char* pszText = t.Text(dwOff + 6);
    // An absent text becomes an empty string, so callers may look at the first character without a
    // null test.
    pOut->pszText = pszText ? pszText : "";
    pOut->nMs = t.Word(dwOff + 2);
    pOut->nVoice = t.Word(dwOff + 4);
    return true;
}

// ---- joining ----

bool CBattle::CanJoinChain(const SBtObjWork* pObj, const BYTE* pRecord)
{
    if (!pObj || (pObj->wFlags & (BTF_ABSENT | BTF_GUEST)) || FindCondition(pObj, COND_NO_ZBREAK))
        return false;
    // The price is asked for the place the newcomer would take: with two members already in, that
    // is place 2. BtModeChainExec charges by the same place number.
    if (pObj->Status.m_wCP < GetChainCost(pRecord, m_sChainCount))
        return false;
    bool bHasChain = false;
    // Owning one chain craft of whatever size is enough; it need not be the one that will be used.
    for (const SBtActionEntry& e : pObj->CraftUse)
        bHasChain = bHasChain || IsChainCraftNo(e.Id());
    if (!bHasChain)
        return false;
    if (pObj->wChrId == 6 && CheckAccessory337(pObj->wChrId))
        return false;
    return true;
}

void CBattle::ListChainCandidates()
{
    ClearRangeCells();
    ClearCandidates();
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    // Targets are offered only from two members on. Below that the list holds nothing but possible
    // partners.
    if (m_sChainCount >= 2) {
        // Counts in how many members' passes each object turned up, since every pass reuses the
        // one candidate list.
        int nCount[BT_RULE_OBJ_COUNT] = {};
        for (int k = 0; k < m_sChainCount; ++k) {
            SBtObjWork* m = GetChainMember(k);
            if (!m)
                continue;
            PickAutoTarget(m, BTC_CHAIN, false);
            ListActionCells(a, a->wActType);
            for (int i = 0; i < m_sCandidateCount; ++i)
                if (m_pCandidate[i] && ObjIndex(m_pCandidate[i]) < BT_RULE_OBJ_COUNT)
                    ++nCount[ObjIndex(m_pCandidate[i])];
        }
        // The list still holds the last member's pass and must be emptied before the common result
        // is written.
        ClearCandidates();
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            if (nCount[n] == m_sChainCount)
                AppendCandidate(*this, &g_BtObjWork[n]);
    }
    const BYTE* r = GetBattleMagicData(a, a->wUseMagic);
    // The word at 12 caps the chain. Once it is reached no partner is added, but the targets
    // listed above stay selectable.
    if (!r || m_sChainCount >= ReadWord(r + 12))
        return;
    for (int n = 0; n < BT_GUEST_FIRST; ++n) {
        // Partners are appended after the targets, so one list serves both choices and the caller
        // tells them apart by object index.
        SBtObjWork* p = &g_BtObjWork[n];
        if (IsPresent(p) && n != m_nActor && !IsChainMember(n) && CanJoinChain(p, r))
            AppendCandidate(*this, p);
    }
}

void CBattle::MarkChainArea()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    // About 24.04, compared below by exact float equality. A reach worked out in another way could
    // miss the match.
    const float fFullField = std::sqrt(578.0f);
    // Lays the marker just above the ground, scaled to the diameter: a reach of 3 gives 6. The
    // reach is returned so the chain case can compare it.
    const auto mark = [this](int nSlot, SBtObjWork* p) {
        const float r = GetObjectActionRange(p, true);
        const D3DXVECTOR3 pos(DispVec(p).x, 0.05f, DispVec(p).z);
        const D3DXVECTOR3 scale(2.0f * r, 1.0f, 2.0f * r);
        PutEffectByIndex(&m_hMarkerFx[nSlot], p, &pos, nullptr, &scale, kReachMarker);
        return r;
    };
    switch (a->wActType) {
    case BTC_ATTACK:
    case BTC_CRAFT:
    case BTC_ITEM:
        ClearMarkers(0);
        mark(0, a);
        break;
    case BTC_CHAIN: {
        const BYTE* r = GetBattleMagicData(a, a->wUseMagic);
        // A value of 100 at offset 8 skips the marking altogether and leaves the markers as they
        // are.
        if (r && ReadShort(r + 8) == 100)
            break;
        for (int n = 0; n < BT_GUEST_FIRST; ++n) {
            // Clearing comes before the membership test, so the marker of a partner just taken
            // back by cancel disappears too.
            ClearMarkers(n);
            // One marker with the full reach covers what the others would show, so the loop stops
            // there.
            if (IsChainMember(n) && mark(n, &g_BtObjWork[n]) == fFullField)
                break;
        }
        break;
    }
    default:
        break;
    }
}

// ---- the chain's target cursor (answers -2 cancelled, 0 chosen, -1 choosing) ----

int CBattle::ChooseChainTarget(SBtObjWork* pActor, DWORD dwInput)
{
    // Cancel is tested first and wins over a cursor move or a confirm in the same frame.
    if (IsCancelPressed(dwInput)) {
        SoundEffectPlay(2, false, false, 0, false);
        return -2;
    }
    CursorNextObject(1, dwInput);
    // The target list, preview and tints are rebuilt only when the cursor reaches another object.
    // Code that changes the chain under a resting cursor must refresh them itself.
    if (m_nCursorObj != m_nPrevCursorObj) {
        ClearTint(pActor);
        // Only enemies get a target list and a damage preview; a party member under the cursor is
        // a possible partner. The old preview is undone before the new one starts.
        if (m_nCursorObj >= BT_ENEMY_FIRST && m_nCursorObj < BT_RULE_OBJ_COUNT) {
            MakeTargetList(pActor, m_nCursorObj, nullptr);
            BtUndoPreview(1);
            BtPreviewInit(pActor, pActor->wActType, pActor->wUseMagic, false);
        }
        MarkActionArea(pActor, m_nCursorObj, false);
        if (m_nCursorObj >= 0)
            TintMarked(pActor);
        m_nPrevCursorObj = m_nCursorObj;
    }
    m_nHoverObj = m_nCursorObj;
    // Confirming on an object outside the candidate list does nothing and the choice goes on.
    if (IsConfirmPressed(dwInput) && m_nCursorObj >= 0 && IsCandidate(*this, m_nCursorObj)) {
        SoundEffectPlay(1, false, false, 0, false);
        return 0;
    }
    return -1;
}

// ---- mode 29: partners and target ----

void CBattle::BtModeChainPartner()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    // Both the tutorial and the first step wait until the camera and the turn bar have come to
    // rest.
    const bool bStill = g_Camera.IsMotionDone(255) && !IsAtBarMoving();
    if (IsTutorialDue(0x100)) {
        if (bStill)
            BT_TURN_CALL(g_BtHudHooks, pfnBeginTutorial, 0x100);
        return;
    }
    if (m_nStep == 0)
        m_nStep = 1;
    if (m_nStep == 1) {
        if (!bStill)
            return;
        g_GameState.m_dwFlags &= ~GFA_CAMERA_LOCKED;
        // The actor enters the emptied chain first and so holds place 0, on which the costs, the
        // formation and the cut-ins depend.
        ClearChain();
        AddChainChr(m_nActor);
        m_sCandidateCount = 0;
        ListChainCandidates();
        m_nStep = 2;
        return;
    }
    // A shown message box waits for its button first.
    if (!UpdateMessageBox())
        return;
    const int r = ChooseChainTarget(a, g_dwKeyTrigger);
    // The object index decides what was chosen: an enemy starts the attack, a party member joins
    // the chain and the choice continues.
    if (r == 0) {
        BtEndEffect(&a->hMarker);
        if (m_nCursorObj >= BT_ENEMY_FIRST) {
            BT_TURN_CALL(g_BtDrawHooks, pfnCloseAnalysis);
            BtCloseCaption();
            if (m_sChainCount <= 1)
                MessageBoxf("連携させるキャラが選択されていません。");
            ClearTint(a);
            HideAllMarkers();
            ClearMarkers(-1);
            // Mode 30 begins at step 0, where the costs are paid. Nothing has been charged up to
            // here, which is why cancel needs no refund.
            m_nMode = BTM_CHAIN_EXEC;
            m_nStep = 0;
        } else if (m_nCursorObj >= 0 && m_nCursorObj < BT_GUEST_FIRST) {
            AddChainChr(m_nCursorObj);
            // One more member changes the price of the next place and the targets common to all,
            // so the candidates and markers are rebuilt.
            ListChainCandidates();
            MarkChainArea();
            BT_TURN_CALL(g_BtTurnHooks, pfnSetPreIcon, 0);
            BtPreviewInit(a, a->wActType, a->wUseMagic, false);
        }
        return;
    }
    if (r == -2) {
        ClearTint(a);
        // With only the actor left, cancel goes back to the craft menu. Otherwise each press takes
        // back one partner, the latest first.
        if (m_sChainCount <= 1) {
            BtEndEffect(&a->hMarker);
            ClearMarkers(-1);
            BT_TURN_CALL(g_BtDrawHooks, pfnCloseAnalysis);
            BtCloseCaption();
            BT_TURN_CALL(g_BtDrawHooks, pfnSetCaptionText, "クラフト");
            m_nMode = BTM_SUBMENU;
            m_nStep = 0;
            OpenSubMenu(m_bySubMenuKind);
            return;
        }
        PopChainChr();
        ListChainCandidates();
        MarkChainArea();
        BtUndoPreview(1);
        // The cursor has not moved, so ChooseChainTarget would not rebuild this by itself.
        MakeTargetList(a, m_nCursorObj, nullptr);
        MarkActionArea(a, m_nCursorObj, false);
        // A lone actor has no common targets yet, so nothing is tinted.
        if (m_sChainCount > 1)
            TintMarked(a);
        return;
    }
    OpenAnalysis();
}

// ---- combination look-up ----

const BYTE* CBattle::FindChainCombo(const WORD* pwChr)
{
    // The table's first two words are the offsets of the ordered and the unordered list. The
    // ordered one is searched first, so a special sequence wins over the same characters in free
    // order.
    const STableView& t = GetTextTable(T_CHAIN);
    int nCount = 0;
    for (int k = 0; k < kChainMembersMax; ++k)
        nCount += pwChr[k] != BT_NONE;
    int nIndex = -1;
    if (const BYTE* r = SearchComboList(t.Word(0), pwChr, nCount, true, &nIndex))
        return r;
    if (const BYTE* r = SearchComboList(t.Word(2), pwChr, nCount, false, &nIndex)) {
        DebugTrace("組み合わせ見っけ %d\n", nIndex);
        return r;
    }
    DebugTrace("この組み合わせはない\n");
    return nullptr;
}

// ---- mode 30: the staged joint attack ----

void CBattle::BtModeChainExec()
{
    SBtObjWork* a = BtObj(m_nActor);
    if (!a)
        return;
    if (m_nStep == 0) {
        // The actor alone runs as the two-member craft.
        const int nCount = std::clamp<int>(m_sChainCount, 1, kChainMembersMax);
        // Two members give the first chain craft, three the next and four the one after.
        const WORD wCraft = static_cast<WORD>(BT_CHAIN_CRAFT_FIRST + std::max(0, nCount - 2));
        a->wUseMagic = wCraft;
        const BYTE* r = GetBattleMagicData(a, wCraft);
        BT_TURN_CALL(g_BtHudHooks, pfnClearZBreakWindow);
        BT_TURN_CALL(g_BtHudHooks, pfnRefreshZBreakButtons);
        m_fChainTimer = 0.0f;
        m_nChainPos = 0;
        m_nChainLine = 0;
        CraftBegin();
        for (int k = 0; k < m_sChainCount; ++k) {
            SBtObjWork* m = GetChainMember(k);
            if (!m)
                continue;
            // Every member carries the craft number, because TogetherAttack picks the script entry
            // from it.
            m->wUseMagic = wCraft;
            AddAtDelay(m, GetActionAtDelay(m, BTC_CHAIN, wCraft, false));
            ResetToIdle(m, true);
            if (m != a) {
                // Partners take over the actor's whole target list, so all of them strike the same
                // objects.
                std::memcpy(m->wTarget, a->wTarget, sizeof(m->wTarget));
                m->byTargetNum = a->byTargetNum;
            }
            UseCp(m, GetChainCost(r, k), false);
        }
        g_Camera.StopMotions();
        g_GameState.m_dwFlags |= GFA_CAMERA_LOCKED;
        // There is no return here, so the first stage runs in the same frame as the preparation.
        m_nStep = 1;
    }
    // Stage 8 sets step 100 inside this call, and the test below then hands over to the action
    // mode without losing a frame.
    if (IsChainCraftNo(a->wUseMagic) && m_nStep != 100)
        StartChainCraft();
    if (m_nStep == 100) {
        g_Camera.StopMotions();
        m_nMode = BTM_ACTION;
        m_nStep = 0;
    }
}

void CBattle::SetupChainCutIns()
{
    const int nCount = std::clamp<int>(m_sChainCount, 1, kChainMembersMax);
    for (int k = 0; k < nCount; ++k) {
        const SBtObjWork* m = GetChainMember(k);
        if (!m || m->wChrId > 18)
            continue;
        CCutIn& c = g_CutIn[k];
        // The slot is emptied first, so a character without a picture does not show the one left
        // from an earlier chain.
        c.Close();
        c.ClearName();
        const char* pszName = m->wChrId < 16 ? kCutInName[m->wChrId] : nullptr;
        if (m->wChrId == 14 && CheckAltFace14())
            pszName = "CTI04470";
        if (pszName)
            c.Load(pszName);
        c.SetPos(kCutInX[nCount - 1][k], 0.0f);
    }
}

// Runs one stage per call, with m_nStep as the stage and m_fChainTimer as the milliseconds left to
// wait. Stages 1 and 2 prepare the scene, 3 opens the cut-ins, 4 and 5 show the targets and the
// spoken lines, 6 and 7 run the attacks, and 8 undoes it all.
void CBattle::StartChainCraft()
{
    SBtObjWork* a = BtObj(m_nActor);
    // There may be no first target; the places that use t test for it.
    SBtObjWork* t = a ? BtObj(a->wTarget[0]) : nullptr;
    if (!a)
        return;
    const int nCount = std::clamp<int>(m_sChainCount, 1, kChainMembersMax);
    m_fChainTimer -= g_fBtFrameTime;
    switch (m_nStep) {
    case 1: {
        m_bActed = 1;
        FadeFromCapture(0.5f);
        m_dwFlags |= kChainFlags;
        HideMapEffects();
        // Everything is hidden first and only the members are shown again below. The targets stay
        // hidden until stage 4.
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            HideObject(n);
        // Unfilled places must hold BT_NONE, because the look-up compares all four.
        WORD wChr[kChainMembersMax] = {BT_NONE, BT_NONE, BT_NONE, BT_NONE};
        for (int k = 0; k < m_sChainCount && k < kChainMembersMax; ++k) {
            SBtObjWork* m = GetChainMember(k);
            ShowObject(ObjIndex(m), true);
            RollHits(m);
            wChr[k] = m->wChrId;
        }
        SetupChainCutIns();
        m_pChainCombo = FindChainCombo(wChr);
        m_pChainRecord = MutableRecord(GetBattleMagicData(a, a->wUseMagic));
        if (m_pChainCombo && m_pChainRecord) {
            // Kept to be put back when the chain ends.
            m_byChainSaved[0] = m_pChainRecord[7];
            std::memcpy(m_byChainSaved + 1, m_pChainRecord + 24, 4);
            // These bytes belong to the craft's own table record, so the change would outlast this
            // chain if stage 8 did not put them back.
            m_pChainRecord[7] = m_pChainCombo[10];
            std::memcpy(m_pChainRecord + 24, m_pChainCombo + 12, 4);
        }
        g_GameState.m_dwFlags |= GFA_CAMERA_LOCKED;
        g_Camera.StopMotions();
        if (t) {
            // The actor is moved far out on a fixed diagonal before GetHitPosition is given it, so
            // the approach does not depend on where it stood. The formation loop then places it
            // properly.
            SetDispVec(a, DispVec(t) - D3DXVECTOR3(10000.0f, 0.0f, 10000.0f));
            D3DXVECTOR3 hit;
            GetHitPosition(&hit, a, t, t->fRadius);
            for (int k = 0; k < m_sChainCount && k < kChainMembersMax; ++k) {
                SBtObjWork* m = GetChainMember(k);
                SetDispVec(m, hit + kFormation[k]);
                SetFacing(m, 0.0f);
            }
            for (int i = 0; i < a->byTargetNum && i < BT_TARGET_MAX; ++i)
                if (SBtObjWork* o = BtObj(a->wTarget[i]))
                    SetFacing(o, 225.0f);
            g_Camera.SetTarget(DispVec(t) + D3DXVECTOR3(0.0f, 1.0f, -2.0f));
        }
        LoadEffect(&m_pChainFxData[0], "craft\\cr320_00.eff", false);
        LoadEffect(&m_pChainFxData[1], "craft\\cr320_01.eff", false);
        for (int k = 0; k < m_sChainCount; ++k)
            StartObjScript(ObjIndex(GetChainMember(k)), 33);
        m_nStep = 2;
        return;
    }
    case 2: {
        D3DXVECTOR3 mean(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < m_sChainCount; ++k)
            mean += DispVec(GetChainMember(k));
        // The lower bound of 1 avoids dividing by zero.
        mean /= static_cast<float>(std::max<int>(m_sChainCount, 1));
        g_Camera.SetEye(0.0f, 3.5f, -30.0f);
        g_Camera.SetDistance(0.75f);
        g_Camera.DistanceTo(0.65f, 3000, SLOT_DISTANCE);
        g_Camera.TargetTo(mean + D3DXVECTOR3(0.0f, 1.0f, 0.0f), 0, SLOT_TARGET);
        g_Camera.SetYaw(175.0f);
        // The turn lasts exactly as long as the cut-ins of stage 3. Three members take 200 + 200 +
        // 1500 = 1900 ms, and 200 * 3 + 1300 is also 1900.
        g_Camera.YawTo(185.0f, 200 * nCount + 1300, SLOT_YAW);
        m_nChainPos = 0;
        m_fChainTimer = 0.0f;
        m_nStep = 3;
        return;
    }
    case 3:
        if (m_fChainTimer > 0.0f)
            return;
        SoundEffectPlay(543, false, false, 0, false);
        g_CutIn[m_nChainPos].Open();
        m_fChainTimer = 200.0f;
        // After the last picture the longer wait replaces the 200 ms gap, so the full row stays in
        // view.
        if (++m_nChainPos >= nCount) {
            m_fChainTimer = 1500.0f;
            m_nStep = 4;
        }
        return;
    case 4: {
        if (m_fChainTimer > 0.0f)
            return;
        for (int i = 0; i < a->byTargetNum && i < BT_TARGET_MAX; ++i)
            if (a->wTarget[i] < BT_RULE_OBJ_COUNT)
                ShowObject(a->wTarget[i], true);
        if (m_pChainFxData[1] && t) {
            D3DXVECTOR3 c;
            const D3DXVECTOR3 scale(1.0f, 1.0f, 1.0f);
            BtPutEffect(&m_hChainFx, m_pChainFxData[1], t, GetObjectCentre(&c, t), nullptr, &scale);
        }
        g_Camera.SetEye(0.0f, 5.0f, -30.0f);
        g_Camera.SetDistance(1.1f);
        g_Camera.DistanceTo(1.0f, 2000, SLOT_DISTANCE);
        g_Camera.TargetTo(DispVec(GetChainMember(0)) + D3DXVECTOR3(0.0f, 1.0f, 0.0f), 0, SLOT_TARGET);
        g_Camera.SetYaw(90.0f);
        m_nChainPos = 0;
        m_fChainTimer = 0.0f;
        m_nStep = 5;
        return;
    }
    case 5: {
        if (m_fChainTimer > 0.0f)
            return;
        // Once each place has had its turn, the camera is widened to hold all members and targets
        // before the attacks start.
        if (m_nChainPos >= nCount) {
            g_Camera.ResetTargets();
            for (int k = 0; k < m_sChainCount; ++k)
                g_Camera.AddTarget(static_cast<WORD>(ObjIndex(GetChainMember(k))), nullptr, 0.0f);
            for (int i = 0; i < a->byTargetNum && i < BT_TARGET_MAX; ++i)
                g_Camera.AddTarget(a->wTarget[i], nullptr, 0.0f);
            g_Camera.FitTargetsOver(1000, 1.0f, 1.2f);
            m_nChainPos = 0;
            m_fChainTimer = 0.0f;
            m_nStep = 6;
            return;
        }
        const int k = m_nChainPos++;
        int nSpeaker = -1;
        const BYTE* pLine = nullptr;
        // A combination sets its own order of speakers, which can differ from the chain order.
        // Without one, members speak in chain order with lines from their own table row.
        if (m_pChainCombo) {
            const WORD wChr = ReadWord(m_pChainCombo + 2 + 2 * k);
            if (wChr == BT_NONE) {
                // An empty place costs a short pause and not the whole scene; a missing line or
                // speaker is passed over in the same way.
                m_fChainTimer = 50.0f;
                return;
            }
            nSpeaker = FindBtObjByChrNo(wChr);
            pLine = GetChainData(m_pChainCombo + 16 + 2 * k);
        } else if (SBtObjWork* m = GetChainMember(k); m && m->wChrId <= 18) {
            if (k == 0)
                m_nChainLine = 0;
            nSpeaker = ObjIndex(m);
            const int nRow = (m->wChrId == 8 && (g_GameState.m_dwFlags & 0x80)) ? 19 : m->wChrId;
            pLine = GetChainLink(nRow, k, m_nChainLine);
        }
        if (!pLine || nSpeaker < 0) {
            m_fChainTimer = 50.0f;
            return;
        }
        SChainLine line;
        if (!ReadChainLine(pLine, &line)) {
            m_fChainTimer = 50.0f;
            return;
        }
        BT_TURN_CALL(g_BtHudHooks, pfnOpenBalloon, &g_BtChrDisp[nSpeaker], line.pszText, static_cast<DWORD>(line.nMs));
        BT_TURN_CALL(g_BtHudHooks, pfnPlayVoice, line.nVoice);
        // The next line waits for this one's display time.
        m_fChainTimer = static_cast<float>(line.nMs);
        return;
    }
    // Starts one member per pass. Four members start at about 0, 650, 1300 and 1300 ms; two start
    // together.
    case 6: {
        if (m_fChainTimer > 0.0f)
            return;
        const int k = m_nChainPos++;
        if (SBtObjWork* m = GetChainMember(k)) {
            m->byChainPos = static_cast<BYTE>(k);
            SetActionType(14, m);
        }
        if (m_nChainPos >= m_sChainCount) {
            m_nStep = 7;
            return;
        }
        // The last member starts together with the one before it.
        m_fChainTimer = m_nChainPos == m_sChainCount - 1 ? 0.0f : kStartGapMs;
        // The direct call starts the last member in this same frame. It goes only one level deep,
        // since that pass moves on to stage 7.
        if (m_fChainTimer <= 0.0f)
            StartChainCraft();
        return;
    }
    // ActTogether moves a member out of state 14 when its script is done; the chain ends only
    // after the last has left.
    case 7:
        for (int k = 0; k < m_sChainCount; ++k)
            if (GetChainMember(k)->wActNo == 14)
                return;
        m_nStep = 8;
        return;
    case 8:
        if (IsBtMsgActive())
            return;
        FadeFromCapture(0.5f);
        BtEndEffect(&m_hChainFx);
        g_Camera.StopFollow();
        ShowMapEffects();
        ReleaseHeldEffectData();
        CEffectMngr::Release(&m_pChainFxData[0]);
        CEffectMngr::Release(&m_pChainFxData[1]);
        ResetZCraftChip();
        ResetRebuildZCraftChip();
        CloseCutIns();
        for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
            if (IsStanding(&g_BtObjWork[n]))
                ShowObject(n, true);
        // The same test as in stage 1, so bytes are restored only if they were saved. It must come
        // before the two pointers are cleared.
        if (m_pChainCombo && m_pChainRecord) {
            m_pChainRecord[7] = m_byChainSaved[0];
            std::memcpy(m_pChainRecord + 24, m_byChainSaved + 1, 4);
        }
        m_pChainCombo = nullptr;
        m_pChainRecord = nullptr;
        CraftEnd(true);
        m_dwFlags &= ~(BTL_REFLECTED | BTL_ALL_HIT);
        SetCamera(23, 0);
        if (t)
            g_Camera.FollowActor(static_cast<WORD>(ObjIndex(t)));
        m_nStep = 100;
        return;
    default:
        return;
    }
}

// ---- a member's joint attack (action state 14) ----

void CBattle::ActTogether(SBtObjWork* pObj)
{
    // First frame of the state. The count goes on from 1 to 2 and 100 in TogetherAttack, whose
    // first step follows at once.
    if (pObj->wActCount == 0) {
        pObj->byTargetCur = 0;
        m_bActed = 1;
        pObj->wActCount = 1;
    }
    TogetherAttack(pObj);
    // Leaving state 14 is what stage 7 waits for.
    if (pObj->wActCount == 100)
        SetActionType(24, pObj);
}

void TogetherAttack(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    const int n = ObjIndex(pObj);
    if (pObj->wActCount == 1) {
        DebugTrace("TogetherAttack %d %d\n", n, pObj->wUseMagic);
        // Chain crafts for two, three and four members use entries 30, 31 and 32; any other craft
        // uses entry 1.
        const int nEntry = IsChainCraftNo(pObj->wUseMagic) ? 30 + (pObj->wUseMagic - BT_CHAIN_CRAFT_FIRST) : 1;
        b.StartObjScript(n, nEntry);
        pObj->wActCount = 2;
    } else if (pObj->wActCount == 2 && b.IsScriptIdle(n, 0)) {
        // Entry 1 is started only after the attack script has gone idle. The count of 100 then
        // tells ActTogether that the member is finished.
        b.StartObjScript(n, 1);
        pObj->wActCount = 100;
    }
}

bool GetChainVoiceRecord(int nChr, int* pnSound, const char** ppszText, int* pnMs)
{
    if (nChr < 0 || nChr > 18)
        return false;
    SChainLine line;
    // An empty text counts as no record. The outputs are written only on success, so callers must
    // check the result first.
    if (!ReadChainLine(GetChainLink(nChr, 0, 8), &line) || !line.pszText[0])
        return false;
    *pnSound = line.nVoice;
    *ppszText = line.pszText;
    *pnMs = line.nMs;
    return true;
}
