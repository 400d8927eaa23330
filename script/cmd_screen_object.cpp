// Staging commands of the map objects, their model materials and the
// script's effects: object and material indexes are checked against what
// is loaded, effect slots and works against their tables.
#include <cstring>

#include "core/debug_log.h"
#include "field/effect_work.h"
#include "field/map_cache.h"
#include "field/map_object.h"
#include "render/device_manager.h"
#include "render/zsort.h"
#include "script/cmd_handlers.h"
#include "script/cmd_screen.h"
#include "script/game_state.h"
#include "script/timed_action.h"

namespace {

// Puts script commands to work on map objects, their materials and running effects. Apart from the
// two waits, a handler reads its operands in script order and hands its action to GoAfter, so pc
// is already past the command when the action runs and an index that matches nothing simply leaves
// the command without effect. The waits return false with pc unmoved, which makes the thread meet
// the same command again. Effects are built from data in g_EffectSlot or from a placement in
// g_MapEffect, and the handle of a running one is kept in g_ScriptEffectWork or in the placement
// itself, where the stop, wait and parameter commands find it.
constexpr BYTE kMapModel = 255;
constexpr BYTE kAllObjects = 255;
constexpr BYTE kNoWork = 255;
constexpr int kFirstPlacement = 128;
constexpr int kFirstScreenEffect = 200;
constexpr float kScreenEffectDepth = 0.85f;
// Pre-roll time is cut into steps of this length, so the limit of 6000 steps below stands for
// 60,000 ms.
constexpr int kPrerollStepMs = 10;
// A pre-roll longer than a minute is cut there: it only warms particles up.
constexpr int kPrerollMaxSteps = 6000;
constexpr BYTE kMaterialCellShown = 4;
constexpr BYTE kMaterialModeLit = 7;
constexpr float kMaxCellGrid = 4096.0f;

// The index is signed so that a negative operand fails the test instead of turning into a large
// index. Testing against the loaded count, not the array size, also gives null for each number
// while no objects are loaded.
SMapObject* Object(int n) { return n >= 0 && n < g_wMapObjectCount ? &g_MapObjects[n] : nullptr; }

CObjFile* ObjectModel(int n)
{
    const SMapObject* o = Object(n);
    return o ? o->pModel : nullptr;
}

// Slot 0 of a material of the map model (object 255) or of an object's.
SObjTexSlot* Material(int nObject, DWORD dwMaterial)
{
    // 255 is tested before the object lookup, so it means the map model here even if that many
    // objects were loaded.
    CObjFile* pModel = nObject == kMapModel ? g_pMapModel : ObjectModel(nObject);
    // Numbers above the int range would turn negative in the cast below, so they are refused
    // first.
    if (!pModel || dwMaterial > 0x7FFFFFFF)
        return nullptr;
    int n = static_cast<int>(dwMaterial);
    SObjMaterial* m = pModel->GetMaterial(&n);
    return m ? &m->slot[0] : nullptr;
}

// At least one whole column keeps ShowCell from dividing by zero after it cuts the count to an
// int: 0.5 would become 0. The upper bound keeps that cast in range, and a NaN fails the
// comparisons too.
bool IsCellGrid(float fCols, float fRows)
{
    return fCols >= 1.0f && fCols <= kMaxCellGrid && fRows >= 1.0f && fRows <= kMaxCellGrid;
}

// Cells are numbered along the rows. In a 4 x 2 grid cell 5 is column 5 % 4 = 1 and row 5 / 4 = 1,
// giving offsets 1/4 = 0.25 and 1/2 = 0.5. The third matrix row is the translation of a 2D texture
// transform. Callers must have passed the grid through IsCellGrid.
void ShowCell(SObjTexSlot& s, int nCell, float fCols, float fRows)
{
    const int nCols = static_cast<int>(fCols);
    s.matUv._31 = static_cast<float>(nCell % nCols) / fCols;
    s.matUv._32 = static_cast<float>(nCell / nCols) / fRows;
}

// The three reads are separate declarators because these run left to right; as constructor
// arguments their order would be unspecified and x, y and z could be swapped.
D3DXVECTOR3 ReadK3(CScriptReader& r)
{
    const float x = r.K(), y = r.K(), z = r.K();
    return D3DXVECTOR3(x, y, z);
}

// Angles are unsigned 16-bit whole numbers and are not scaled by a thousandth as the K values are.
D3DXVECTOR3 ReadAngles(CScriptReader& r)
{
    const float x = r.U16(), y = r.U16(), z = r.U16();
    return D3DXVECTOR3(x, y, z);
}

// The script work a command names (0..7), null for none; a running effect
// in it is ended first.
CBattleEffect** TakeScriptWork(BYTE byWork)
{
    if (byWork >= EFFECT_SCRIPT_WORKS)
        return nullptr;
    EndEffect(&g_ScriptEffectWork[byWork]);
    return &g_ScriptEffectWork[byWork];
}

// The handle of a script work (0..7) or of a map placement's work
// (128..191); null for other numbers.
CBattleEffect** WorkHandle(BYTE byWork)
{
    if (byWork < EFFECT_SCRIPT_WORKS)
        return &g_ScriptEffectWork[byWork];
    if (byWork >= kFirstPlacement && byWork < kFirstPlacement + MAP_EFFECT_MAX)
        return &g_MapEffect[byWork - kFirstPlacement].m_pWork;
    return nullptr;
}

// Starts a map placement's effect from its own stored position, rotation and data, with the handle
// kept in the placement. The index is not tested here, so callers must have checked it against
// MAP_EFFECT_MAX.
CBattleEffect* RestartPlacement(int nPlacement, SObjFrame* pFrame)
{
    SMapEffect& m = g_MapEffect[nPlacement];
    const D3DXVECTOR3 pos(m.m_fPos[0], m.m_fPos[1], m.m_fPos[2]);
    const D3DXVECTOR3 rot(m.m_fRot[0], m.m_fRot[1], m.m_fRot[2]);
    return PutEffectAt(&m.m_pWork, nullptr, &pos, nullptr, nullptr, &rot, nullptr, pFrame, m.m_pData, nullptr, 0, 1,
                       0);
}

// Ages a new effect before it is first seen by running its updates in small equal steps. A null
// effect is accepted, so callers can pass on the result of a start that did not happen.
void Preroll(CBattleEffect* w, int nMs)
{
    if (!w || nMs <= 0)
        return;
    // Whole steps only: 25 ms gives 2 steps and drops the last 5 ms, and anything below 10 ms
    // gives none.
    const int nSteps = nMs / kPrerollStepMs < kPrerollMaxSteps ? nMs / kPrerollStepMs : kPrerollMaxSteps;
    for (int i = 0; i < nSteps; ++i)
        w->Update(static_cast<float>(kPrerollStepMs));
}

// Actor 255 stands for no character and is caught before the lookup, which returns a reference and
// so has no way to say none.
SFieldChr* EffectChr(WORD wActor) { return wActor == 255 ? nullptr : &TimedChr(wActor); }

// Without a device the size stays 640 x 480, which makes the scaling of screen positions in
// Cmd_play_effect a factor of one.
void BackBufferSize(int* pnW, int* pnH)
{
    *pnW = 640;
    *pnH = 480;
    if (g_pd3dDevice) {
        *pnW = static_cast<int>(g_D3DDeviceMngr.m_d3dpp.BackBufferWidth);
        *pnH = static_cast<int>(g_D3DDeviceMngr.m_d3dpp.BackBufferHeight);
    }
}

} // namespace

bool ShowMaterialCell(SObjTexSlot& s, int nCell)
{
    // The grid is the one left in fA and fB by mode 2 of SetMaterialAnim. In mode 1 the same
    // fields hold scroll amounts, so a slot scrolling by 50 thousandths holds 0.05 and is refused.
    if (!IsCellGrid(s.fA, s.fB))
        return false;
    s.byUvAnim = kMaterialCellShown;
    ShowCell(s, nCell, s.fA, s.fB);
    return true;
}

bool SetMaterialAnim(SObjTexSlot& s, int nMode, int a, int b, int c, BYTE byFirst, BYTE byLast)
{
    // Tested before the first write, so a refused grid leaves the running animation whole.
    if (nMode == 2 && !IsCellGrid(static_cast<float>(a), static_cast<float>(b)))
        return false;
    s.dwE = static_cast<DWORD>(c);
    s.byUvAnim = static_cast<BYTE>(nMode);
    if (nMode == 1) {
        // The operands are thousandths: 250 becomes 0.25.
        s.fA = a * 0.001f;
        s.fB = b * 0.001f;
    } else if (nMode == 2) {
        s.byLastCell = byLast;
        s.byLoopCell = byFirst;
        s.fA = static_cast<float>(a);
        s.fB = static_cast<float>(b);
        // The clock starts at the full frame time and the first cell is placed at once, so the
        // slot does not keep the offset of its former animation until the first step.
        s.dwClock = static_cast<DWORD>(c);
        ShowCell(s, byFirst, s.fA, s.fB);
    }
    return true;
}

// ---------------------------------------------------------------- map objects

bool Cmd_mapobj_frame(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wObject = r.U16();
    const DWORD dwFrame = r.U32();
    return GoAfter(t, r, [&] {
        if (CObjFile* pModel = ObjectModel(wObject)) {
            SetMapObjectFrame(wObject, dwFrame);
            // Poses the model at the new frame right away with the object's own world matrix, in
            // addition to setting the frame on the object.
            pModel->Update(&g_MapObjects[wObject].matWorld, static_cast<float>(dwFrame));
        }
    });
}

bool Cmd_mapobj_play(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wObject = r.U16();
    const int nFrame = r.I32();
    return GoAfter(t, r, [&] {
        if (ObjectModel(wObject))
            PlayMapObjectAnim(wObject, static_cast<DWORD>(nFrame));
    });
}

namespace {

// Shared body of the set and clear commands; change gets a reference to an object's flags and the
// operand bits. Capturing by reference is sound because GoAfter runs the action before it returns.
template <class F> bool ObjectFlags(SScriptThread& t, CScriptReader& r, F change)
{
    const BYTE byObject = r.U8();
    const DWORD dwBits = r.U32();
    return GoAfter(t, r, [&] {
        // 255 applies the change to each loaded object, so a single object of that number cannot
        // be addressed here.
        if (byObject == kAllObjects) {
            for (int i = 0; i < g_wMapObjectCount; ++i)
                change(g_MapObjects[i].dwFlags, dwBits);
        } else if (SMapObject* o = Object(byObject)) {
            change(o->dwFlags, dwBits);
        }
    });
}

} // namespace

// Adds bits and keeps the others: flags 5 with operand 3 become 7.
bool Cmd_mapobj_set_flags(CScript&, SScriptThread& t, CScriptReader& r)
{
    return ObjectFlags(t, r, [](DWORD& f, DWORD b) { f |= b; });
}

// Removes bits and keeps the others: flags 5 with operand 3 become 4.
bool Cmd_mapobj_clear_flags(CScript&, SScriptThread& t, CScriptReader& r)
{
    return ObjectFlags(t, r, [](DWORD& f, DWORD b) { f &= ~b; });
}

bool Cmd_mapobj_wait(CScript&, SScriptThread& t, CScriptReader& r)
{
    const SMapObject* o = Object(r.U16());
    // Only a loaded object that is still animating holds the thread. Operands that failed to read
    // and unknown objects fall through to MovePC, so they cannot wait forever.
    if (r.Ok() && o && (o->dwFlags & MOBJ_ANIMATING))
        return false;
    return MovePC(t, r);
}

bool Cmd_mapobj_material_cell(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wObject = r.U16();
    const DWORD dwMaterial = r.U32();
    const WORD wCell = r.U16();
    return GoAfter(t, r, [&] {
        if (SObjTexSlot* s = Material(wObject, dwMaterial))
            ShowMaterialCell(*s, wCell);
    });
}

bool Cmd_mapobj_material_mode(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byObject = r.U8();
    const DWORD dwMaterial = r.U32();
    const BYTE byMode = r.U8();
    return GoAfter(t, r, [&] {
        if (SObjTexSlot* s = Material(byObject, dwMaterial)) {
            s->byUvAnim = byMode;
            // Bit 0 of the draw flags follows the mode: mode 7 turns 6 into 7, another mode turns
            // 7 back into 6. The grid and frame time of an earlier animation are left as they
            // were.
            s->dwDrawFlags = (s->dwDrawFlags & ~1u) | (byMode == kMaterialModeLit ? 1u : 0u);
        }
    });
}

bool Cmd_mapobj_material_anim(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wObject = r.U16();
    const DWORD dwMaterial = r.U32();
    const WORD wMode = r.U16();
    const int a = r.I32(), b = r.I32(), c = r.I32();
    const BYTE byFirst = r.U8(), byLast = r.U8();
    return GoAfter(t, r, [&] {
        if (SObjTexSlot* s = Material(wObject, dwMaterial))
            SetMaterialAnim(*s, wMode, a, b, c, byFirst, byLast);
    });
}

bool Cmd_mapobj_material_flags(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8(), byObject = r.U8(), byMaterial = r.U8();
    // The value is present in the script only for operations 0 to 2. Reading it for others would
    // take bytes of the next command and leave pc in the wrong place.
    const int nValue = byOp <= 2 ? r.I32() : 0;
    return GoAfter(t, r, [&] {
        SObjTexSlot* s = Material(byObject, byMaterial);
        if (!s)
            return;
        if (byOp == 0)
            s->dwDrawFlags |= static_cast<DWORD>(nValue);
        else if (byOp == 1)
            s->dwDrawFlags &= ~static_cast<DWORD>(nValue);
        else if (byOp == 2)
            s->fD = nValue * 0.001f;
    });
}

bool Cmd_mapobj_anime(CScript&, SScriptThread& t, CScriptReader& r)
{
    // Read as signed, so -1 reaches Object as a negative number and is refused.
    const SHORT sObject = r.I16();
    const BYTE byValue = r.U8();
    return GoAfter(t, r, [&] {
        if (Object(sObject))
            SetMapObjectByte(sObject, byValue);
    });
}

bool Cmd_mapobj_control(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byObject = r.U8(), byOp = r.U8();
    // Both values are read whatever the operation, since the command has a fixed length of 10
    // bytes; only operation 3 uses b.
    const DWORD a = r.U32(), b = r.U32();
    return GoAfter(t, r, [&] {
        if (!Object(byObject))
            return;
        if (byOp == 1)
            SetMapObjectAnimRate(byObject, static_cast<float>(a));
        else if (byOp == 2)
            SetMapObjectAnimSpeed(byObject, static_cast<float>(a));
        else if (byOp == 3)
            StartMapObjectAnim(byObject, a, static_cast<float>(b));
    });
}

bool Cmd_mapobj_restart_anim(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byObject = r.U8();
    const WORD wTime = r.U16();
    return GoAfter(t, r, [&] {
        if (CObjFile* pModel = ObjectModel(byObject))
            ResetXFrameAnime(&pModel->m_Root, static_cast<float>(wTime));
    });
}

bool Cmd_load_map_objects(CScript&, SScriptThread& t, CScriptReader& r)
{
    const char* pszName = r.Name();
    return GoAfter(t, r, [&] {
        // Objects already loaded are kept, and the command then does nothing but move on.
        if (g_wMapObjectCount != 0)
            return;
        char szName[32];
        CopyNameOperand(szName, pszName);
        FreeMapObjects(false);
        LoadMapObjects(szName);
        LoadMapObjectsXFile();
        UpdateMapObjects(0.0f);
        RestoreMapObjectAnims();
        ClearMeshList();
        AllocMeshList();
    });
}

// ---------------------------------------------------------------- effects

bool Cmd_load_effect(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySlot = r.U8();
    const char* pszName = r.Name();
    return GoAfter(t, r, [&] {
        // Only the script's own slots can be loaded here, and an empty name leaves the slot's
        // present data alone.
        if (bySlot >= EFFECT_SCRIPT_SLOTS || !pszName[0])
            return;
        char szName[255];
        CopyNameOperand(szName, pszName);
        // The old data is released before the load, which puts its result in the same slot.
        CEffectMngr::Release(&g_EffectSlot[bySlot]);
        if (!LoadEffect(&g_EffectSlot[bySlot], szName, false))
            DebugPrintf("load_effect: [%s] : Failed!\n", szName);
    });
}

bool Cmd_play_effect(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byData = r.U8(), byWork = r.U8();
    // Actor operands go through SCP_GETACTOR with the running thread, so the number used below can
    // differ from the one written in the script.
    const WORD wOwner = SCP_GETACTOR(r.U16(), &t);
    const D3DXVECTOR3 v1 = ReadK3(r);
    const D3DXVECTOR3 rot = ReadAngles(r);
    const D3DXVECTOR3 v2 = ReadK3(r);
    const WORD wAttach = SCP_GETACTOR(r.U16(), &t);
    const D3DXVECTOR3 v3 = ReadK3(r);
    const int nPreroll = r.I32();
    return GoAfter(t, r, [&] {
        // The work is cleared before the data number is looked at, so its running effect ends even
        // if nothing new starts or a placement with its own handle is chosen.
        CBattleEffect** ppWork = byWork == kNoWork ? nullptr : TakeScriptWork(byWork);
        SFieldChr* pOwner = EffectChr(wOwner);
        CBattleEffect* w = nullptr;
        if (byData < EFFECT_SLOTS) {
            w = PutEffectAt(ppWork, pOwner, &v1, EffectChr(wAttach), &v3, &rot, &v2, nullptr, g_EffectSlot[byData],
                            nullptr, 0, 1, 0);
        } else if (byData >= kFirstScreenEffect) {
            int nW, nH;
            BackBufferSize(&nW, &nH);
            // Screen positions are written for 640 x 480 and scaled to the back buffer, after the
            // fraction is cut: x 320 on a width of 1280 becomes 320 * 1280 / 640 = 640. The depth
            // is fixed, so the third value is not used.
            const D3DXVECTOR3 pos(static_cast<float>(static_cast<int>(v1.x) * nW / 640),
                                  static_cast<float>(static_cast<int>(v1.y) * nH / 480), kScreenEffectDepth);
            w = PutEffectAt(ppWork, pOwner, &pos, nullptr, nullptr, &rot, &v2, nullptr,
                            g_EffectSlot[byData - kFirstScreenEffect], nullptr, 0, 0, 0);
        } else if (byData >= kFirstPlacement && byData < kFirstPlacement + MAP_EFFECT_MAX) {
            // A placement brings its own position and rotation, so the vectors of the command are
            // read but have no effect. Data number 130 is placement 2.
            w = RestartPlacement(byData - kFirstPlacement, nullptr);
        }
        Preroll(w, nPreroll);
    });
}

bool Cmd_play_effectF(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byData = r.U8(), byWork = r.U8(), byObject = r.U8();
    const char* pszFrame = r.Name();
    const D3DXVECTOR3 v1 = ReadK3(r);
    const D3DXVECTOR3 rot = ReadAngles(r);
    const D3DXVECTOR3 v2 = ReadK3(r);
    const int nPreroll = r.I32();
    return GoAfter(t, r, [&] {
        // This comes before the model test, so an object without a model still ends the effect in
        // the named work.
        CBattleEffect** ppWork = byWork == kNoWork ? nullptr : TakeScriptWork(byWork);
        CObjFile* pModel = ObjectModel(byObject);
        if (!pModel)
            return;
        char szFrame[128];
        CopyNameOperand(szFrame, pszFrame);
        SObjFrame* pFrame = pModel->FindFrame(szFrame);
        CBattleEffect* w = nullptr;
        if (byData < EFFECT_SLOTS)
            w = PutEffectAt(ppWork, nullptr, &v1, nullptr, nullptr, &rot, &v2, pFrame, g_EffectSlot[byData], nullptr,
                            0, 1, 0);
        else if (byData >= kFirstPlacement && byData < kFirstPlacement + MAP_EFFECT_MAX)
            w = RestartPlacement(byData - kFirstPlacement, pFrame);
        Preroll(w, nPreroll);
    });
}

bool Cmd_stop_effect(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byWork = r.U8(), byMode = r.U8();
    return GoAfter(t, r, [&] {
        CBattleEffect** pp = WorkHandle(byWork);
        if (!pp || !*pp)
            return;
        if (byMode == 2)
            FinishEffect(pp);
        else
            EndEffect(pp);
    });
}

bool Cmd_wait_effect(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byWork = r.U8(), byMode = r.U8();
    if (!r.Ok())
        return MovePC(t, r);
    // Only script works can be waited for; a placement's number gives null and the thread goes on.
    const CBattleEffect* w = byWork < EFFECT_SCRIPT_WORKS ? g_ScriptEffectWork[byWork] : nullptr;
    // Mode 0 waits until no flag of the effect is left, mode 2 only while its EWF_EVENTS bit is
    // set. Other modes do not wait.
    if (w && ((byMode == 0 && w->m_wFlags != 0) || (byMode == 2 && (w->m_wFlags & EWF_EVENTS))))
        return false;
    return MovePC(t, r);
}

bool Cmd_free_effect(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySlot = r.U8();
    return GoAfter(t, r, [&] {
        if (bySlot >= EFFECT_SCRIPT_SLOTS)
            return;
        SEffectData* pData = g_EffectSlot[bySlot];
        // Effects in the script works that use this data are ended before it is released, or they
        // would go on with a pointer to it. The loop variable is a reference so that EndEffect
        // receives the address of the real handle.
        for (CBattleEffect*& w : g_ScriptEffectWork)
            if (pData && w && w->m_pData == pData)
                EndEffect(&w);
        CEffectMngr::Release(&g_EffectSlot[bySlot]);
    });
}

bool Cmd_effect_param(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byWork = r.U8(), byWhich = r.U8();
    const int nValue = r.I32();
    return GoAfter(t, r, [&] {
        // Only placements can be changed: works 0 to 7 are turned away here although WorkHandle
        // would accept them.
        if (byWork < kFirstPlacement)
            return;
        CBattleEffect** pp = WorkHandle(byWork);
        if (!pp || !*pp)
            return;
        if (byWhich == 1)
            (*pp)->m_wDamage = static_cast<WORD>(nValue);
        else if (byWhich == 2)
            (*pp)->m_dwDamageWait = static_cast<DWORD>(nValue);
    });
}
