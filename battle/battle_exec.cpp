// The executors of the action states that play an action (arts, attack and
// immediate craft, Z-Craft, approach, an object's last action), the
// dispatch to the per-magic routine, the scene kept around an action and
// the copy of an item's effects into a magic record.
#include <cstdio>
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_magic_routine.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "field/camera.h"
#include "field/cut_in.h"
#include "field/effect_work.h"
#include "field/field_chr.h"
#include "field/field_frame_color.h"
#include "field/map_light.h"
#include "field/script_model.h"
#include "render/fade.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

constexpr DWORD GAME_FLAG_BATTLE_BUSY = 0x20;
constexpr DWORD GAME_FLAG_ZCRAFT = 0x20000000;
constexpr DWORD BTL_ZCRAFT = 0x20000;
constexpr WORD BTF2_LINKED = 0x0080;
// Routines and executors talk through wActCount: 0 asks for the one-time setup, the values after
// it belong to the routine, and this one tells the executor to clean up and move on.
constexpr WORD STEP_END = 100;

const BYTE* Record(const SBtObjWork* p) { return GetBattleMagicData(p, p->wUseMagic); }
int Cost(const SBtObjWork* p) { return ReadShort(Record(p) + 16); }
// An empty list gives BT_NONE, so callers test what BtObj returns before using it.
int FirstTarget(const SBtObjWork* p) { return p->byTargetNum ? p->wTarget[0] : BT_NONE; }

void BusyMarks(SBtObjWork* p)
{
    p->byTargetCur = 0;
    g_GameState.m_dwFlags |= GAME_FLAG_BATTLE_BUSY;
    g_Battle.m_bActed = 1;
}

// The target list again, as the world stands now.
void Relist(SBtObjWork* p)
{
    // Byte 5 of the record tells how the action aims: below 10 at an object, from 10 up at the
    // stored cell. The first target is read from the old list before that list is rebuilt.
    if (Record(p)[5] < 10) {
        g_Battle.MakeTargetList(p, FirstTarget(p), nullptr);
    } else {
        const SHORT cell[2] = {p->sTargetX, p->sTargetZ};
        g_Battle.MakeTargetList(p, -1, cell);
    }
}

void Caption(const SBtObjWork* p)
{
    const char* psz = GetBattleMagicName(p, p->wUseMagic);
    if (!psz || !*psz)
        return;
    // snprintf cuts a long name to fit the buffer, and an unnamed action opens no caption.
    char sz[64];
    std::snprintf(sz, sizeof(sz), "　%s　", psz);
    BtOpenCaption(sz, 1500);
}

void LetHandlesFinish(SBtObjWork* p)
{
    ReleaseObjectEffects(p, false, 0);
    ReleaseObjectEffects(p, false, 1);
}

void EndHandles2To9(SBtObjWork* p)
{
    for (int i = 2; i <= 9; ++i)
        ReleaseObjectEffects(p, true, i);
}

void ResetChipAreas()
{
    ResetZCraftChip();
    ResetRebuildZCraftChip();
}

// Returns a reference so that callers can set and clear bits in place. It checks no range, so the
// index must be valid beforehand.
WORD& Kind(int n) { return g_BtChrDisp[n].Chr.m_wKind; }

} // namespace

// ---- the routine of the action ----

void AlgoMagic(SBtObjWork* pObj)
{
    int n = pObj->wUseMagic;
    // Numbers from BT_OWN_CRAFT_FIRST up are slots of the object's own crafts, not magic ids. The
    // first word of the slot holds the id that the routine table knows.
    if (n >= BT_OWN_CRAFT_FIRST) {
        if (n >= BT_OWN_CRAFT_FIRST + BT_OWN_CRAFTS) {
            DebugPrintf("AlgoMagic: chr[%d] own craft %d does not exist\n", ObjIndex(pObj), n);
            // Ending the action here lets the executor run its normal cleanup. Without it,
            // wActCount would never reach STEP_END and the object would stay in this state.
            pObj->wActCount = STEP_END;
            return;
        }
        n = ReadWord(pObj->OwnCraft[n - BT_OWN_CRAFT_FIRST]);
    }
    // The routine is called again on every pass until it ends the action, with the after effect
    // run behind it each time.
    if (const MagRoutine f = GetMagicRoutine(n)) {
        f(pObj);
        g_Battle.RunAfterEffect(pObj);
        return;
    }
    DebugTrace("AlgoMagic():[%d]番の関数テーブルが登録されていません。", n);
    pObj->wActCount = STEP_END;
}

// ---- executors ----

int CBattle::ExecArtsAction(SBtObjWork* pObj)
{
    // Setup runs once and falls through, so the routine gets its first step in the same call.
    if (pObj->wActCount == 0) {
        BusyMarks(pObj);
        Relist(pObj);
        // For an action aimed at an object, the cell is filled from where that object stands now,
        // so sTargetX and sTargetZ are usable with either way of aiming.
        if (Record(pObj)[5] < 10) {
            if (const SBtObjWork* t = BtObj(FirstTarget(pObj))) {
                pObj->sTargetX = static_cast<SHORT>(t->pDisp->Chr.m_vPos[0]);
                pObj->sTargetZ = static_cast<SHORT>(t->pDisp->Chr.m_vPos[2]);
            }
        }
        // Takes its snapshot of colours and light before DimScene below changes the scene.
        CraftBegin();
        Caption(pObj);
        BtEndEffect(&pObj->hMarker);
        HideAllMarkers();
        LetHandlesFinish(pObj);
        UseEp(pObj, Cost(pObj), false);
        RollHits(pObj);
        DimScene(0, 1, 1500);
        pObj->wActCount = 1;
    }
    AlgoMagic(pObj);
    if (pObj->wActCount == STEP_END) {
        g_Camera.StopMotions();
        UndimScene(1000);
        EndHandles2To9(pObj);
        // Hands the object to action type 24, which also ends the use of this executor for the
        // action.
        SetActionType(24, pObj);
        ReleaseHeldEffectData();
    }
    return 1;
}

// Plays plain attacks and the crafts that start at once. Only crafts and Z-Crafts show a caption
// and pay CP; a plain attack goes straight to its routine. Setup, routine and cleanup follow the
// same steps as the arts executor.
int AlgoAttack(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    if (pObj->wActCount == 0) {
        BusyMarks(pObj);
        DebugTrace("AlgoAttack 再ﾘｽﾄアップ%d\n", ObjIndex(pObj));
        Relist(pObj);
        if (pObj->wActType == BTC_CRAFT || pObj->wActType == BTC_ZCRAFT) {
            LetHandlesFinish(pObj);
            Caption(pObj);
            b.UseCp(pObj, Cost(pObj), false);
        }
        b.SetKnockbackBase(pObj, 0.0f, 0.0f, 0);
        DebugTrace("AlgoAttack %d %d \n", ObjIndex(pObj), pObj->wUseMagic);
        CraftBegin();
        pObj->wActCount = 1;
    }
    AlgoMagic(pObj);
    if (pObj->wActCount == STEP_END) {
        // Cleared by hand because this path ends without CraftEnd, which would otherwise write the
        // saved flags back.
        pObj->pDisp->wFlags2 &= static_cast<WORD>(~0x0001);
        g_Camera.StopMotions();
        g_Camera.StopFollow();
        ResetChipAreas();
        ReleaseHeldEffectData();
        CloseScriptXFile(-1);
        b.SetActionType(24, pObj);
    }
    return 1;
}

// Plays a Z-Craft in three phases: step 0 saves and clears the stage, the routine then runs until
// STEP_END, and step 101 waits for the fade before handing over. Objects hidden at the start are
// brought back between the last two.
int CBattle::ExecCraftAction(SBtObjWork* pObj)
{
    const int a = ObjIndex(pObj);
    if (pObj->wActCount == 0) {
        m_fTimeScale = 1.0f;
        FadeFromCapture(1.0f);
        BusyMarks(pObj);
        Relist(pObj);
        EndHandles2To9(pObj);
        FaceObject(pObj, FirstTarget(pObj), false);
        g_GameState.m_dwFlags |= GAME_FLAG_ZCRAFT;
        // Must come before the hiding and the 0x2000 marks below, since CraftEnd writes back the
        // m_wKind saved here.
        CraftBegin();
        pObj->pDisp->byEffectMode = 0;
        RollHits(pObj);
        for (int i = 0; i < BT_SCRIPT_OBJ_COUNT; ++i)
            HideObject(i);
        Kind(a) |= 0x2000;
        // Both limits are needed: the count must stay inside wTarget, and Kind indexes its array
        // unchecked.
        for (int i = 0; i < pObj->byTargetNum && i < BT_TARGET_MAX; ++i)
            if (pObj->wTarget[i] < BT_OBJ_COUNT)
                Kind(pObj->wTarget[i]) |= 0x2000;
        // An object linked to the first target has just been hidden with the rest, so it is marked
        // and made visible again along with its partner.
        if (const SBtObjWork* f = BtObj(FirstTarget(pObj)); f && (f->wFlags2 & BTF2_LINKED)) {
            const int l = GetLinkedObject(FirstTarget(pObj));
            if (BtObj(l)) {
                Kind(l) |= 0x2000;
                Kind(l) &= static_cast<WORD>(~BTD_HIDDEN);
            }
        }
        for (int i = 0; i < pObj->byTargetNum && i < BT_TARGET_MAX; ++i) {
            const SBtObjWork* t = BtObj(pObj->wTarget[i]);
            if (t && t != pObj && !FindCondition(t, COND_KO))
                StartObjScript(pObj->wTarget[i], 1, 0);
        }
        Caption(pObj);
        if (Cost(pObj) != 0) {
            // A Z-Craft takes every CP there is; the level is in hundreds.
            const int cp = pObj->Status.m_wCP;
            // Integer division: 150 CP gives level 1 and 200 gives level 2, the level that effect
            // kinds 70 and 90 test for. With a cost of 0, neither the level nor the CP is touched.
            pObj->byZCraftLevel = static_cast<BYTE>(cp / 100);
            UseCp(pObj, cp, false);
        }
        if (a < BT_RULE_OBJ_COUNT)
            m_byZBreakReserve[a] = 0;
        m_dwFlags |= BTL_ZCRAFT;
        m_bZCraftRun = 1;
        pObj->wActCount = 1;
    }
    // Tested ahead of AlgoMagic so that the finished routine is not entered again while the colour
    // change and fade run out.
    if (pObj->wActCount == 101) {
        if (IsSceneColorMoving() || IsFading())
            return 1;
        Kind(a) &= static_cast<WORD>(~0x2000);
        if (BtObj(FirstTarget(pObj)))
            Kind(FirstTarget(pObj)) &= static_cast<WORD>(~0x2000);
        SetActionType(24, pObj);
        m_fTimeScale = 1.0f;
        return 1;
    }
    AlgoMagic(pObj);
    if (pObj->wActCount != STEP_END)
        return 1;
    g_Camera.StopMotions();
    g_Camera.StopFollow();
    // A routine can set bit 0 of m_wCraftOption to keep the positions, angles, scales and colours
    // it left behind. The option is read before CraftEnd resets it.
    CraftEnd(!(m_wCraftOption & 1));
    // Has to follow CraftEnd, which restores wFlags2 and could bring the bit back.
    pObj->pDisp->wFlags2 &= static_cast<WORD>(~0x0001);
    m_dwFlags &= ~BTL_ZCRAFT;
    m_bZCraftRun = 0;
    CloseCutIns();
    for (int i = 0; i < BT_SCRIPT_OBJ_COUNT; ++i) {
        SBtObjWork& o = g_BtObjWork[i];
        if (!IsPresent(&o))
            continue;
        if (!FindCondition(&o, COND_KO))
            ShowObject(i, true);
        // Only the objects the save covered have a state to go back to.
        if (i != a && i < BT_RULE_OBJ_COUNT) {
            o.wActNo = o.wSaveActNo;
            ResumeAfterHit(&o);
        }
    }
    g_GameState.m_dwFlags &= ~GAME_FLAG_ZCRAFT;
    SetCamera(23, 0);
    StartObjScript(a, 1, 0);
    ResetChipAreas();
    ReleaseHeldEffectData();
    CloseScriptXFile(-1);
    // The hand-over waits for step 101, because the scene may still be changing colour or fading.
    pObj->wActCount = 101;
    return 1;
}

// Walks the object through MagScriptWalk instead of a routine from the magic table. The walk is
// stepped from the first call on, also while the camera is still moving.
int CBattle::ExecApproach(SBtObjWork* pObj)
{
    if (pObj->wActCount == 0) {
        g_GameState.m_dwFlags |= GAME_FLAG_BATTLE_BUSY;
        pObj->byTargetCur = 0;
        g_Camera.StopMotions();
        SetCamera(18, 300);
        pObj->wActCount = 1;
    }
    // Step 1 lasts until the camera motion is done, then jumps to 3. A walk that has already moved
    // the count on is not disturbed.
    if (pObj->wActCount == 1 && g_Camera.IsMotionDone(255))
        pObj->wActCount = 3;
    MagScriptWalk(pObj);
    if (pObj->wActCount == STEP_END) {
        StopScript(ObjIndex(pObj), 255);
        StartObjScript(ObjIndex(pObj), 1, 0);
        SetActionType(24, pObj);
        ReleaseHeldEffectData();
    }
    return 1;
}

// Plays an object's last action. Its target is chosen here at step 0, not taken from an earlier
// decision, using the craft or magic entry that the action came from.
int AlgoDieMagic(SBtObjWork* pObj)
{
    CBattle& b = g_Battle;
    if (pObj->wActCount == 0) {
        g_GameState.m_dwFlags |= GAME_FLAG_BATTLE_BUSY;
        b.m_bActed = 1;
        SBtActionEntry* e = nullptr;
        if (pObj->wActType == BTC_CRAFT && pObj->wTableIndex < BT_CRAFT_ENTRIES)
            e = &pObj->CraftUse[pObj->wTableIndex];
        else if (pObj->wActType == BTC_ARTS && pObj->wTableIndex < BT_MAGIC_ENTRIES)
            e = &pObj->MagicUse[pObj->wTableIndex];
        // The entry stays null when the type or the table index does not fit, and then no target
        // is decided. Summon is tried only once a target was found. A failure is traced, and the
        // action still goes on to its routine.
        if (e) {
            if (b.DecideActionTarget(pObj, e->byData[2], pObj->wUseMagic, pObj->wActType, e) &&
                b.Summon(pObj, e->Id(), e)) {
                LetHandlesFinish(pObj);
                Caption(pObj);
            } else {
                DebugTrace("AlgoDieMagic : chr[%d] is cant use magic %d", ObjIndex(pObj), e->Id());
            }
        }
        b.RollHits(pObj);
        b.UseCp(pObj, Cost(pObj), false);
        pObj->wActCount = 1;
    }
    AlgoMagic(pObj);
    if (pObj->wActCount == STEP_END) {
        ReleaseHeldEffectData();
        b.SetActionType(24, pObj);
    }
    return 1;
}

// ---- the scene around an action ----

void CraftBegin()
{
    CBattle& b = g_Battle;
    // The snapshot goes by the battle's current actor, which may be absent, so the pointer is
    // tested before the swap.
    SBtObjWork* a = BtObj(b.m_nActor);
    if (a)
        b.SwapMarkedTargets(a);
    // CraftEnd walks the same range and copies the same fields back, so a field added to one side
    // must be added to the other.
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        if (!IsPresent(&o))
            continue;
        SBtChrDisp& d = g_BtChrDisp[n];
        SBtChrDisp::SCraftSave& s = d.CraftSave;
        std::memcpy(s.vPos, d.Chr.m_vPos, sizeof(s.vPos));
        std::memcpy(s.vAngle, d.Chr.m_vAngle, sizeof(s.vAngle));
        std::memcpy(s.vScale, d.Chr.m_vScale, sizeof(s.vScale));
        s.fDir = d.Chr.m_fDir;
        s.dwColor[0] = d.Chr.m_dwColor;
        s.dwColor[1] = d.Chr.m_dwColor2;
        s.wKind = d.Chr.m_wKind;
        s.wFlags2 = d.wFlags2;
        std::memcpy(s.vOffset, d.Chr.m_vOffset, sizeof(s.vOffset));
        o.wSaveFlags = o.wFlags;
        o.wSaveFlags2 = o.wFlags2;
        o.wSaveActNo = o.wActNo;
        // Colours are reset only after they were saved, so the action starts with neutral ones and
        // CraftEnd can still return the old.
        d.Chr.m_dwColor = 0xFFFFFFFF;
        d.Chr.m_dwColor2 = 0;
    }
    b.m_SavedCamera = *g_Camera.m_pParam;
    // Stored inverted: eye mode 0 is kept as 1, any other mode as 0.
    b.m_bySavedEyeMode = g_Camera.m_byEyeMode == 0 ? 1 : 0;
    b.SetKnockbackBase(a, 0.0f, 0.0f, 0);
    static_assert(sizeof(b.m_LightSave) == sizeof(g_SceneLight.dir));
    std::memcpy(b.m_LightSave, &g_SceneLight.dir, sizeof(b.m_LightSave));
    b.m_wCraftOption = 0;
}

// Undoes what CraftBegin saved. Placement and colours return only with bRestore, while kind,
// flags, offset and light always do, so flag changes made during the action do not survive it. The
// saved action number is left to ExecCraftAction.
void CraftEnd(bool bRestore)
{
    CBattle& b = g_Battle;
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork& o = g_BtObjWork[n];
        if (!IsPresent(&o))
            continue;
        SBtChrDisp& d = g_BtChrDisp[n];
        const SBtChrDisp::SCraftSave& s = d.CraftSave;
        if (bRestore) {
            std::memcpy(d.Chr.m_vPos, s.vPos, sizeof(s.vPos));
            std::memcpy(d.Chr.m_vAngle, s.vAngle, sizeof(s.vAngle));
            std::memcpy(d.Chr.m_vScale, s.vScale, sizeof(s.vScale));
            d.Chr.m_fDir = s.fDir;
            d.Chr.m_dwColor = s.dwColor[0];
            d.Chr.m_dwColor2 = s.dwColor[1];
        }
        d.Chr.m_wKind = s.wKind;
        d.wFlags2 = s.wFlags2;
        o.wFlags = o.wSaveFlags;
        o.wFlags2 = o.wSaveFlags2;
        // Looked up after the flags are back, so a vanished object stays hidden and the others
        // reappear at once.
        if (FindCondition(&o, COND_VANISH))
            b.HideObject(n);
        else
            FadeInChr(d.Chr, 0);
        std::memcpy(d.Chr.m_vOffset, s.vOffset, sizeof(s.vOffset));
        DebugTrace("CraftEnd chr[%d] [%d]\n", n, o.wActNo);
    }
    // The action scripts' own actors go; their models with them.
    ReleaseBtObjWork(17);
    ReleaseBtObjWork(18);
    b.UpdateObjectModels();
    std::memcpy(&g_SceneLight.dir, b.m_LightSave, sizeof(b.m_LightSave));
    b.m_wCraftOption = 0;
    // Fixed values, not ones taken from the snapshot.
    g_Camera.SetClipPlanes(2.0f, 1000.0f);
}

// ---- items as magic ----

void CopyItemToMagicSlot(WORD wItem, WORD wIndex)
{
    const BYTE* i = GetItemData(wItem);
    // The loaded table is the one copy the battle reads; item actions
    // rewrite its scratch record in place.
    BYTE* m = const_cast<BYTE*>(GetMagicData(wIndex));
    if (!i || !m) {
        DebugPrintf("CopyItemToMagicSlot: item %d or magic record %d missing\n", wItem, wIndex);
        return;
    }
    // Writes the low byte first, so 0x1234 is stored as 34 12 whatever the alignment of the
    // offset.
    auto put = [m](int at, WORD v) {
        m[at] = static_cast<BYTE>(v);
        m[at + 1] = static_cast<BYTE>(v >> 8);
    };
    // Kinds go to bytes 6 and 7 and their words to 20 and 24, exactly where ApplyActionEffects
    // looks. Fields not written here, such as the cost at 16, keep what the record already held.
    m[6] = i[5];
    put(20, ReadWord(i + 14));
    put(22, ReadWord(i + 16));
    m[7] = i[6];
    put(24, ReadWord(i + 18));
    put(26, ReadWord(i + 20));
    // Byte 5 is the aiming kind that Relist compares with 10.
    m[5] = i[9];
    put(8, ReadWord(i + 10));
    put(10, ReadWord(i + 12));
    // Item bit 0x10 chooses between two flags, while 0x20 and 0x40 carry over unchanged: 0x30
    // gives 0x0030, and 0x40 gives 0x00C0.
    WORD f = (i[2] & 0x10) ? 0x0010 : 0x0080;
    f |= i[2] & 0x60;
    put(2, f);
}
