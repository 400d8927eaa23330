// The battle object, the object and display records, their clears and
// their release.
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_placeholders.h"
#include "core/debug_log.h"
#include "field/effect_manager.h"
#include "render/obj_file.h"

// Defines the battle's global state and takes its records from blank to released. The object and
// display records with the same number point at each other, and the clear functions restore those
// links after zeroing. Clearing frees little: it ends condition effects and simply overwrites
// other pointers, so a record that owns models, buffers or effects must go through
// ReleaseBtObjWork, which frees them and then clears both records.
CBattle g_Battle;
SBtObjWork g_BtObjWork[BT_OBJ_COUNT];
SBtChrDisp g_BtChrDisp[BT_OBJ_COUNT];
SBtRequest g_BtRequest;
BYTE g_byBattleChr;
float g_fBtFrameTime;
DWORD g_dwBtElapsed;
DWORD g_dwBtClock;
int g_nLastDamage;

namespace {

// The arrays are cleared before the program starts, as the battle's
// static initialisers did.
struct SBtStaticInit {
    // Must stay defined after g_Battle: objects in one source file are constructed in order, and
    // the clears write into g_Battle's script blocks.
    SBtStaticInit()
    {
        InitBtObjWorkArray();
        InitBtChrDispArray();
    }
} s_BtStaticInit;

} // namespace

CBattle::CBattle()
{
    // Zeroing the whole object is only possible while no member depends on its own constructor;
    // the stacks are therefore set up by Init afterwards.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (SBtScriptBlock& b : m_ScriptBlock) {
        for (SBtScriptSlot& s : b.Slot) {
            s.RetStack.Init();
            s.MarkStack.Init();
        }
    }
    m_fTimeScale = 1.0f;
    // 0 is a valid object number, so -1 stands for nobody.
    m_nActor = m_nPrevActor = -1;
    m_nDefender = -1;
    m_byKnockPower = 255;
}

void InitBtObjWorkArray()
{
    for (int n = 0; n < BT_OBJ_COUNT; ++n)
        g_Battle.ClearObjWork(n);
}

void InitBtChrDispArray()
{
    for (int n = 0; n < BT_OBJ_COUNT; ++n)
        g_Battle.ClearDisp(n);
}

void CBattle::InitAllObjWork() { InitBtObjWorkArray(); }
void CBattle::InitAllDisp() { InitBtChrDispArray(); }

void CBattle::ClearObjWork(int n)
{
    if (n < 0 || n >= BT_OBJ_COUNT)
        return;
    SBtObjWork& o = g_BtObjWork[n];
    // The condition slots and their effects are emptied with the record.
    for (SBtCondition& c : o.Cond)
        BtEndEffect(&c.hEffect);
    std::memset(static_cast<void*>(&o), 0, sizeof(o));
    o.ChrNo = static_cast<WORD>(n);
    o.wFlags = BTF_ABSENT;
    o.wChrId = BT_NONE;
    o.wTransform = BT_NONE;
    o.wActType = BTC_NONE;
    // These fields hold object numbers, where 0 would mean the first object.
    o.wHpLink = o.wTarget2 = o.wWalkToward = o.wMaster = BT_NONE;
    o.wForcedTarget = BT_NONE;
    o.wAttacker = BT_NONE;
    for (WORD& w : o.wTarget)
        w = BT_NONE;
    o.byTargetNum = 0;
    o.sTargetX = o.sTargetZ = -1;
    // The same value as kNoTimer in the motion code, so StepKnockback sees no slide running.
    o.dwActTimer = 0xFFFFFFFF;
    o.pDisp = &g_BtChrDisp[n];
    // Only the first BT_SCRIPT_OBJ_COUNT objects have a script block; a higher number would index
    // past the array.
    if (n < BT_SCRIPT_OBJ_COUNT) {
        SBtScriptBlock& b = m_ScriptBlock[n];
        std::memset(static_cast<void*>(&b), 0, sizeof(b));
        for (SBtScriptSlot& s : b.Slot) {
            s.RetStack.Init();
            s.MarkStack.Init();
        }
    }
}

void CBattle::ClearDisp(int n)
{
    if (n < 0 || n >= BT_OBJ_COUNT)
        return;
    SBtChrDisp& d = g_BtChrDisp[n];
    // Model pointers are overwritten here, not deleted.
    std::memset(static_cast<void*>(&d), 0, sizeof(d));
    d.Chr.m_wKind = BTD_CLEAR;
    d.Chr.m_wChrNo = BT_NONE;
    d.Chr.m_dwColor = 0xFFFFFFFF;
    for (int i = 0; i < 3; ++i)
        d.Chr.m_vScale[i] = 1.0f;
    d.Chr.m_fFadeAlpha = 255.0f;
    for (int i = 0; i < 16; i += 2) {
        d.byColor[i] = 128;
        d.byColor[i + 1] = 189;
    }
    d.dDepth = 15.0;
    d.fScaleFactor[0] = d.fScaleFactor[1] = 1.3f;
    d.pObj = &g_BtObjWork[n];
    d.wScriptEntry = 0xFFFF;
}

void ReleaseBtObjWork(int n)
{
    SBtObjWork* p = BtObj(n);
    if (!p)
        return;
    SBtChrDisp& d = g_BtChrDisp[n];
    // Marked absent and not drawn before its parts are taken away.
    p->wFlags = BTF_ABSENT;
    d.Chr.m_wKind = BTD_NOT_DRAWN;
    for (CBattleEffect*& h : p->hEffect)
        BtEndEffect(&h);
    for (SBtCondition& c : p->Cond)
        BtEndEffect(&c.hEffect);
    BtEndEffect(&p->hMarker);
    for (SEffectData*& h : p->hEffectData) {
        if (h)
            CEffectMngr::Release(&h);
        h = nullptr;
    }
    // The loaders allocate models with new and chip buffers with new[].
    for (CObjFile*& m : d.pModel) {
        // Deleting a null pointer does nothing, so empty slots need no test.
        delete m;
        m = nullptr;
    }
    for (BYTE*& b : p->pChipBuf) {
        delete[] b;
        b = nullptr;
    }
    // Comes last, as both clears zero the pointers released above.
    g_Battle.ClearObjWork(n);
    g_Battle.ClearDisp(n);
    DebugTrace("SBtObjWork is Release[%d]\n", n);
}

void CBattle::Release()
{
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n)
        ReleaseBtObjWork(n);
}
