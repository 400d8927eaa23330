/*
 * Plays effects from a fixed pool of works, each running one cached record with its own particles
 * and child effects. PutEffect and PutEffectAt take a free work, set up its place and rotation and
 * spawn part 0. UpdateEffects then moves every work and its particles and lets CheckEnd retire
 * those with nothing left to do, while SubmitEffects hands visible particles to the display lists,
 * which draw them through the hooks set in InstallEffectHooks. Works point into their record, so
 * they must be ended before it is freed. Battle objects are reached only through g_EffectHooks.
 */
#include "field/effect_work.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/game_state_types.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/field_state.h"
#include "render/device_manager.h"
#include "render/display_list.h"
#include "render/load_xfile.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "render/transition.h"

// Handles are plain pointers into this pool, so a handle that is not cleared when its work ends
// would later point at some other effect.
CBattleEffect g_EffectWork[EFFECT_WORKS];
// Each filled slot holds one counted reference to a cache record. The first EFFECT_SCRIPT_SLOTS
// slots are also given back by ReleaseHeldEffectData.
SEffectData* g_EffectSlot[EFFECT_SLOTS];
CBattleEffect* g_ScriptEffectWork[EFFECT_SCRIPT_WORKS];
SMapEffect g_MapEffect[MAP_EFFECT_MAX];
int g_nMapEffectCount = 0;
// Valid for the last SubmitEffects call: cleared at its start and set by SubmitParts when a
// submitted particle's part has EFD_SCREEN_TEXTURE.
bool g_bEffectScreenTexture = false;
SEffectHooks g_EffectHooks = {};
VRN_REGISTER_HOOK_TABLE(g_EffectHooks);

// The position is the slot number in g_EffectSlot, so inserting or moving a name changes what a
// slot plays. An empty name is skipped in loading. A name may stand twice: slots 11 and 12 both
// name sysheal0.eff and share one cache record, counted twice.
const char* const g_pszSystemEffect[EFFECT_SLOTS] = {
    "", "", "", "", "", "", "", "",
    "battle\\damage0.eff", "battle\\damage1.eff", "screen\\zbkopen2.eff", "battle\\sysheal0.eff",
    "battle\\sysheal0.eff", "", "battle\\trapdmg.eff", "battle\\exok.eff", "battle\\itemuse.eff",
    "map\\snddst0.eff", "map\\snddst1.eff", "", "battle\\mgBlood2.eff", "map\\mp252_03.eff",
    "battle\\mgBlood.eff", "", "condition\\stone.eff", "condition\\freeze.eff", "condition\\paralyze.eff",
    "condition\\poison.eff", "condition\\blind.eff", "condition\\death.eff", "battle\\kiral00.eff",
    "battle\\kiral01.eff", "battle\\kiral02.eff", "battle\\kiral03.eff", "battle\\kiral06.eff",
    "battle\\kiral04.eff", "battle\\kiral05.eff", "battle\\kiral10.eff", "battle\\kiral11.eff",
    "battle\\kiral12.eff", "battle\\kiral13.eff", "battle\\kiral16.eff", "battle\\kiral14.eff",
    "battle\\kiral15.eff", "battle\\kiral20.eff", "battle\\kiral21.eff", "battle\\kiral22.eff",
    "battle\\kiral23.eff", "battle\\kiral26.eff", "battle\\kiral24.eff", "battle\\kiral25.eff",
    "battle\\range0.eff", "battle\\range1.eff", "battle\\range2.eff", "battle\\range0b.eff",
    "battle\\range1b.eff", "battle\\levelup.eff", "battle\\getitem.eff", "screen\\zbkopen.eff",
    "screen\\zbkicon.eff", "map\\snddst0.eff", "map\\step04.eff",
};

namespace {

constexpr float DEG = 0.017453292f;
// The order is the search order: the first folder whose file loads wins. Each name needs its
// trailing backslash, as file names are looked up directly behind it.
const char* const kSearchFolders[] = {"texture\\", "map\\",     "battle\\",    "magic\\", "zcraft\\",
                                      "craft\\",   "monster\\", "condition\\", "xfile\\"};
const char* const kMapFolders[] = {"map", "battle", "minigame", "test"};
// Room for 4 bytes, a full list of MAP_EFFECT_MAX records and 4096 bytes to spare.
constexpr DWORD MAP_LIST_LIMIT = 4 + MAP_EFFECT_MAX * MAP_EFFECT_SIZE + 0x1000;

void Ypr(D3DXMATRIX* m, const D3DXVECTOR3& a)
{
    // Angle vectors are in degrees with x as yaw, y as pitch and z as roll, not as turns about the
    // axes of the same letter.
    D3DXMatrixRotationYawPitchRoll(m, a.x * DEG, a.y * DEG, a.z * DEG);
}

D3DXVECTOR3 ChrPos(const SFieldChr* c)
{
    return D3DXVECTOR3(c->m_vPos[0], c->m_vPos[1], c->m_vPos[2]);
}

void CopyFrameName(char* pszOut, const SObjFrame* pFrame)
{
    pszOut[0] = 0;
    if (!pFrame)
        return;
    // The source may fill its array without a terminator, hence strnlen. At most 255 characters
    // are copied, so pszOut must have room for 256 bytes unless the source array is smaller.
    const size_t n = strnlen(pFrame->szName, std::min<size_t>(sizeof(pFrame->szName), 255));
    std::memcpy(pszOut, pFrame->szName, n);
    pszOut[n] = 0;
}

CBattleEffect* FindFreeWork()
{
    for (CBattleEffect& w : g_EffectWork)
        if (w.IsFree())
            return &w;
    return nullptr;
}

// The checks both start functions share; the free work or null.
CBattleEffect* TakeWork(const SEffectData* pData)
{
    if (!pData) {
        DebugTrace("PutEffect::エフェクトデータがありません\n");
        return nullptr;
    }
    // Both start functions begin by spawning part 0; a record where it is disabled would start
    // nothing, so it gets no work.
    if (!pData->m_Part[0].IsEnabled())
        return nullptr;
    CBattleEffect* w = FindFreeWork();
    if (!w)
        DebugTrace("EffectWork がたりない\n");
    return w;
}

// Texture, mesh and sub-effect loading from the nine folders.
void LoadEffectTexture(const char* pszName, IDirect3DTexture8** ppTexture)
{
    *ppTexture = nullptr;
    if (!pszName[0])
        return;
    // The archive has no folders: one lookup by base name, "spark.dds" becoming "spark._DS", and
    // no search after a failure.
    if (g_bUseArchive) {
        char szBase[EFFECT_NAME_BUFFER];
        std::snprintf(szBase, sizeof(szBase), "%s", pszName);
        if (char* pDot = std::strrchr(szBase, '.'))
            *pDot = 0;
        char szEntry[EFFECT_NAME_BUFFER + 8];
        std::snprintf(szEntry, sizeof(szEntry), "%s._DS", szBase);
        if (FAILED(g_TextureCache.LoadTextureLB(1, szEntry, ppTexture, EFFECT_ARCHIVE, 0)))
            *ppTexture = nullptr;
        return;
    }
    for (const char* pszSub : kSearchFolders) {
        char szFolder[MAX_PATH];
        MakeEffectPath(szFolder, sizeof(szFolder), pszSub);
        CFile f;
        if (!f.Find(szFolder, pszName, false))
            continue;
        // A file that is found but cannot be loaded does not end the search; the next folder is
        // tried.
        if (SUCCEEDED(g_TextureCache.LoadTexture(1, f.GetPath(), ppTexture, D3DFMT_UNKNOWN)) && *ppTexture)
            return;
        *ppTexture = nullptr;
    }
}

void LoadPartModel(SEffectPart& p)
{
    // Overwritten without a delete, so an earlier model must already have been freed, as
    // ReleaseEffectDataDevice does before a rebuild.
    p.m_pModel = nullptr;
    if (p.m_byKind != EFK_MESH || !p.m_szMesh[0])
        return;
    char szBase[EFFECT_NAME_BUFFER];
    std::snprintf(szBase, sizeof(szBase), "%s", p.m_szMesh);
    if (g_bUseArchive) {
        if (char* pDot = std::strrchr(szBase, '.'))
            *pDot = 0;
        char szEntry[EFFECT_NAME_BUFFER + 8];
        std::snprintf(szEntry, sizeof(szEntry), "%s._X3", szBase);
        if (!LoadXFile(szEntry, &p.m_pModel, false, false, false, EFFECT_ARCHIVE))
            p.m_pModel = nullptr;
        return;
    }
    for (const char* pszSub : kSearchFolders) {
        char szFolder[MAX_PATH];
        MakeEffectPath(szFolder, sizeof(szFolder), pszSub);
        CFile f;
        // The -1 stands where the archive branch passes its archive number; here the model comes
        // from the path just found.
        if (f.Find(szFolder, p.m_szMesh, false) && LoadXFile(f.GetPath(), &p.m_pModel, false, false, false, -1))
            return;
        p.m_pModel = nullptr;
    }
}

void LoadSubEffect(const char* pszName, SEffectData** ppSub)
{
    *ppSub = nullptr;
    if (!pszName[0])
        return;
    if (g_bUseArchive) {
        // bForceNew gives every parent its own entry, even when the same base name is cached
        // already. A record with two simple sub-effects therefore takes three cache entries.
        CEffectMngr::Load(ppSub, g_szDataDir, pszName, true);
        return;
    }
    char szPattern[EFFECT_NAME_BUFFER + 8];
    // Load appends ".eff" itself, so the extension is added here only for the search, and pszName
    // is passed on unchanged below.
    std::snprintf(szPattern, sizeof(szPattern), std::strchr(pszName, '.') ? "%s" : "%s.eff", pszName);
    for (const char* pszSub : kSearchFolders) {
        char szFolder[MAX_PATH];
        MakeEffectPath(szFolder, sizeof(szFolder), pszSub);
        CFile f;
        if (!f.Find(szFolder, szPattern, true))
            continue;
        // The folder of the file found.
        char szFound[MAX_PATH];
        std::snprintf(szFound, sizeof(szFound), "%s", f.GetPath());
        // Cuts behind the last backslash: "effect2\magic\fire.eff" leaves "effect2\magic\", the
        // form Load needs, since it joins folder and name without a separator.
        if (char* pSlash = std::strrchr(szFound, '\\'))
            pSlash[1] = 0;
        if (CEffectMngr::Load(ppSub, szFound, pszName, true))
            return;
    }
}

void ResolveTexturesAndMeshes(SEffectData* pData)
{
    for (int i = 0; i < EFFECT_TEXTURES; ++i)
        LoadEffectTexture(pData->m_szTexture[i], &pData->m_pTexture[i]);
    char szPath[MAX_PATH];
    MakeEffectPath(szPath, sizeof(szPath), "texture\\");
    // The texture path is a shared setting: it has to be in place before the models load and is
    // emptied afterwards, so that it does not stay in force for later loads.
    SetTexturePath(szPath);
    for (SEffectPart& p : pData->m_Part)
        LoadPartModel(p);
    SetTexturePath("");
}

} // namespace

// ---------------------------------------------------------------- hooks

void LogUnsetEffectHook(const char* pszName)
{
    static std::set<std::string> s_Logged;
    // insert reports whether the name is new, so a hook that is asked for every frame is logged
    // once.
    if (s_Logged.insert(pszName).second)
        DebugPrintf("%s: hook not set\n", pszName);
}

bool GetEffectObjView(const SBtObjWork* p, SEffectObjView* v)
{
    *v = SEffectObjView{};
    // The order of the tests matters: a null object is turned down before the hook is looked at,
    // so it logs nothing. For a null object or an unset hook the view stays in its default state.
    return p && EffectHookSet(g_EffectHooks.pfnGetObjView, "g_EffectHooks.pfnGetObjView") &&
           g_EffectHooks.pfnGetObjView(p, v);
}

// ---------------------------------------------------------------- resources

void ResolveEffectResources(SEffectData* pData)
{
    if (!pData)
        return;
    ResolveTexturesAndMeshes(pData);
    // Comes after the record's own resources and only on a first load. A rebuild must not pass
    // here, as the handles to the sub-effects would be overwritten without a release.
    for (int i = 0; i < EFFECT_SUB_EFFECTS; ++i)
        LoadSubEffect(pData->m_szSubEffect[i], &pData->m_pSubEffect[i]);
}

void ReleaseEffectDataDevice(SEffectData* pData)
{
    if (!pData)
        return;
    for (IDirect3DTexture8*& pTexture : pData->m_pTexture)
        if (pTexture)
            g_TextureCache.DropRef(&pTexture);
    for (SEffectPart& p : pData->m_Part) {
        delete p.m_pModel;
        // Nulled because the same record can be visited twice, once as a cache entry and once
        // through its parent; the second delete then meets a null pointer.
        p.m_pModel = nullptr;
    }
    for (SEffectData* pSub : pData->m_pSubEffect)
        ReleaseEffectDataDevice(pSub);
}

void CEffectMngr::ReleaseDeviceObjects()
{
    // Goes by the name, so entries are covered whatever their count. Free entries are skipped.
    for (SEffectCacheEntry& e : g_EffectCache)
        if (e.m_szName[0])
            ReleaseEffectDataDevice(&e.m_Data);
    for (CBattleEffect& w : g_EffectWork)
        w.ReleaseDeviceObjects();
}

bool CEffectMngr::RebuildEffect()
{
    DebugPrintf("CEffectMngr::RebuildEffect\n");
    // Sub-effects are cache entries of their own and are rebuilt as such;
    // their handles were kept over the release.
    for (SEffectCacheEntry& e : g_EffectCache)
        if (e.m_szName[0])
            ResolveTexturesAndMeshes(&e.m_Data);
    for (CBattleEffect& w : g_EffectWork)
        w.RebuildDeviceObjects();
    return true;
}

// ---------------------------------------------------------------- the work

void CBattleEffect::Clear()
{
    // Wipes the work with all its particles at once, which works only while the members are plain
    // data that may be all zero. Nothing is stopped and no handle is cleared, so a running work
    // needs End first.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (float& f : m_fMaterial)
        f = 1.0f;
}

void CBattleEffect::ThroughWork(const D3DXVECTOR3& v, D3DXVECTOR3* pOut) const
{
    // Turns the point first and scales it afterwards along the world axes; m_matScaleRotTrans does
    // it the other way round. The two differ once the scale is uneven.
    D3DXVec3TransformCoord(pOut, &v, &m_matRotScale);
    *pOut += m_vPos;
}

void CBattleEffect::Begin(SEffectData* pData, SObjFrame* pFrame, CBattleEffect* pParent, CBattleEffect** ppOwner,
                          bool bPersistent, const D3DXVECTOR3* pOffset, const D3DXVECTOR3* pAim,
                          const D3DXVECTOR3* pRotOffset, const D3DXVECTOR3* pScale)
{
    m_pParent = pParent;
    m_ppOwner = ppOwner;
    // Assigned, not added, so flags set before Begin are lost; the start functions add theirs
    // after it.
    m_wFlags = EWF_PLAYING;
    for (int i = 0; i < 4; ++i) {
        // Neutral start values; for records with EFH_BATTLE_COLOR they are replaced in
        // UpdateEffectColors.
        m_fColor1[i] = 1.0f;
        m_fColor2[i] = 0.0f;
    }
    m_dwDamageWait = 500;
    m_pData = pData;
    // Parts and events are not copied. The work reads them from the record as long as it plays.
    m_pParts = pData->m_Part;
    m_pEvents = pData->m_Event;
    m_pFrame = pFrame;
    CopyFrameName(m_szFrameName, pFrame);
    if (pData->m_wFlags & EFH_FOLLOW)
        m_wFlags |= EWF_FOLLOW;
    if (pParent)
        m_wFlags |= EWF_CHILD;
    if (bPersistent)
        m_wFlags |= EWF_PERSISTENT;
    m_vOffset = pOffset ? *pOffset : D3DXVECTOR3(0, 0, 0);
    m_vAim = pAim ? *pAim : D3DXVECTOR3(0, 0, 0);
    m_vRotOffset = pRotOffset ? *pRotOffset : D3DXVECTOR3(0, 0, 0);
    // Left-out vectors mean no offset and no turn, but scale 1; a zero scale would shrink the
    // effect to a point.
    m_vScale = pScale ? *pScale : D3DXVECTOR3(1, 1, 1);
}

void CBattleEffect::Start(SBtObjWork* pSource, SBtObjWork* pAttach, const D3DXVECTOR3* pOffset, SBtObjWork* pTarget,
                          const D3DXVECTOR3* pAim, const D3DXVECTOR3* pRotOffset, const D3DXVECTOR3* pScale,
                          SObjFrame* pFrame, SEffectData* pData, CBattleEffect* pParent, CBattleEffect** ppOwner,
                          BYTE bySpawnIndex, bool bTurn, bool bPersistent)
{
    if (m_wFlags & EWF_PLAYING)
        return;
    // Must come before any field is set, as it also removes what the slot's last effect left
    // behind.
    Clear();
    m_pSource = pSource;
    m_pAttach = pAttach;
    m_pTargetObj = pTarget;
    Begin(pData, pFrame, pParent, ppOwner, bPersistent, pOffset, pAim, pRotOffset, pScale);
    SEffectObjView src;
    if (GetEffectObjView(pSource, &src)) {
        // Only records that take the battle colors start hidden with a hidden source; others show
        // regardless.
        if (src.bHidden && (pData->m_wFlags & EFH_BATTLE_COLOR))
            m_wFlags |= EWF_HIDDEN;
        // Limited before the copy, because the count from the view sets how many bytes memcpy
        // moves into m_byTargets.
        m_byTargetCount = std::min<BYTE>(src.byTargetCount, EFFECT_TARGETS);
        std::memcpy(m_byTargets, src.byTargets, m_byTargetCount);
        m_byTargetCursor = src.byTargetCursor;
    }
    // Needed before the origin is worked out, since the offset is turned by m_matRot below.
    UpdateRotation(true);
    SEffectObjView att;
    if (GetEffectObjView(pAttach, &att) && bTurn) {
        D3DXVec3TransformCoord(&m_vOrigin, &m_vOffset, &m_matRot);
        m_vOrigin += att.vPos;
    } else {
        m_vOrigin = m_vOffset;
    }
    // A frame decides the start place only if the effect neither follows nor faces its object: the
    // frame's position plus the offset turned by the frame's rotation. This replaces the origin
    // found above.
    if (pFrame && !(pData->m_wFlags & (EFH_FACE_ATTACH | EFH_FOLLOW))) {
        D3DXVECTOR3 v;
        D3DXVec3TransformCoord(&v, &m_vOffset, &pFrame->matRotChain);
        m_vOrigin = D3DXVECTOR3(pFrame->matCombined._41, pFrame->matCombined._42, pFrame->matCombined._43) + v;
    }
    // UpdateTransform leaves m_vPos alone unless the effect follows something or is placed on the
    // screen, so the start position has to be set here.
    m_vPos = m_vOrigin;
    UpdateTransform();
    // pAttach takes the place of SpawnPart's target, so the battle hooks for the first part act on
    // the object the effect is attached to. The transform is ready by now, as aimed parts measure
    // their direction from m_vPos.
    SpawnPart(pSource, D3DXVECTOR3(0, 0, 0), nullptr, 0, bySpawnIndex, pAttach, pTarget, 0);
}

void CBattleEffect::StartAt(SFieldChr* pChr, const D3DXVECTOR3* pPos, SFieldChr* pTargetChr, const D3DXVECTOR3* pAim,
                            const D3DXVECTOR3* pRotOffset, const D3DXVECTOR3* pScale, SObjFrame* pFrame,
                            SEffectData* pData, CBattleEffect* pParent, CBattleEffect** ppOwner, BYTE bySpawnIndex,
                            bool bPersistent)
{
    if (m_wFlags & EWF_PLAYING)
        return;
    Clear();
    m_pAttachChr = pChr;
    m_pTargetChr = pTargetChr;
    Begin(pData, pFrame, pParent, ppOwner, bPersistent, pPos, pAim, pRotOffset, pScale);
    // A child follows when its parent does, even if its own record lacks EFH_FOLLOW. Begin has
    // just assigned the flags, so this must come after it.
    if (pParent)
        m_wFlags |= pParent->m_wFlags & EWF_FOLLOW;
    UpdateRotation(true);
    if (pChr) {
        D3DXVec3TransformCoord(&m_vPos, &m_vOffset, &m_matRot);
        m_vPos += ChrPos(pChr);
    } else {
        m_vPos = m_vOffset;
    }
    // Keeps the raw offset rather than the world position: for EFH_SCREEN records it is the screen
    // point that UpdateTransform turns into a world position on each update.
    m_vOrigin = m_vOffset;
    UpdateTransform();
    SpawnPart(nullptr, D3DXVECTOR3(0, 0, 0), nullptr, 0, bySpawnIndex, nullptr, nullptr, 0);
}

void CBattleEffect::UpdateRotation(bool bStart)
{
    // The two facing bits select one of four ways: none keeps the start rotation, EFH_FACE_ATTACH
    // alone takes the yaw, EFH_FACE_EIGHT alone takes the yaw in steps of 45 degrees relative to
    // the camera, and both together take all three angles.
    const WORD wBits = m_pData->m_wFlags & (EFH_FACE_EIGHT | EFH_FACE_ATTACH);
    D3DXVECTOR3 rot(0, 0, 0);
    if (!bStart && wBits == 0) {
        // Restores the rotation stored at the start. UpdateTransform multiplies the camera
        // rotation into m_matRot, which would pile up from step to step without this.
        m_matRot = m_matStartRot;
        return;
    }
    float fFacing = 0;
    D3DXVECTOR3 angles(0, 0, 0);
    SEffectObjView att;
    const bool bObj = GetEffectObjView(m_pAttach, &att);
    // A battle object comes before a field character; with neither, facing and angles stay 0.
    if (bObj) {
        fFacing = att.vAngles.x;
        angles = att.vAngles;
    } else if (m_pAttachChr) {
        fFacing = m_pAttachChr->m_fDir;
        angles = D3DXVECTOR3(m_pAttachChr->m_vAngle[0], m_pAttachChr->m_vAngle[1], m_pAttachChr->m_vAngle[2]);
    }
    if (wBits == (EFH_FACE_EIGHT | EFH_FACE_ATTACH)) {
        rot = angles;
    } else if (wBits == EFH_FACE_EIGHT) {
        const float fCamYaw = g_Camera.m_pParam ? g_Camera.GetYaw() : 0.0f;
        // Adding 22.5 rounds to the nearest step instead of down. Facing 100 with camera yaw 30
        // gives 92.5, cut to 92, step 2, and so a yaw of 90 + 30 = 120.
        int d = WrapDegreesInt(static_cast<int>(fFacing + 22.5f - fCamYaw));
        d = (d / 45) % 8;
        rot.x = static_cast<float>(d * 45) + fCamYaw;
    } else if (wBits == EFH_FACE_ATTACH) {
        rot.x = fFacing;
    }
    // At the start on a battle object's frame, the object's yaw is used whichever facing bits are
    // set.
    if (bStart && bObj && m_pFrame)
        rot.x = att.vAngles.x;
    rot += m_vRotOffset;
    // Stored before the half turn for EFH_FRAME_YAW_180, so m_vRot never contains it.
    m_vRot = rot;
    // The frame's rotation counts at the start, and later only for records with EFH_FACE_ATTACH.
    // An effect with EFH_FACE_EIGHT alone drops it on its first update, which for new works
    // already happens inside the start function.
    if (!m_pFrame || (!bStart && !(m_pData->m_wFlags & EFH_FACE_ATTACH))) {
        Ypr(&m_matRot, rot);
    } else {
        if (m_pData->m_wFlags & EFH_FRAME_YAW_180)
            rot.x -= 180.0f;
        Ypr(&m_matRot, rot);
        // The effect's own rotation stands on the left and is applied first, then the frame's
        // whole chain.
        if (!(m_pData->m_wFlags & EFH_NO_FRAME_ROT))
            D3DXMatrixMultiply(&m_matRot, &m_matRot, &m_pFrame->matRotChain);
    }
    // Saved before UpdateTransform adds the camera, so the stored rotation is free of it.
    m_matStartRot = m_matRot;
}

void CBattleEffect::UpdateTransform()
{
    if (!m_pData)
        return;
    D3DXVECTOR3 v = m_vOffset;
    UpdateRotation(false);
    const WORD wData = m_pData->m_wFlags;
    if (wData & EFH_FACE_CAMERA) {
        D3DXMATRIX t;
        // For a pure rotation the transpose is the inverse, so the view matrix turned over rotates
        // the effect towards the camera. Transposing also moves the view's translation into the
        // fourth column, which is why that column and the last row are reset.
        D3DXMatrixTranspose(&t, &g_Camera.m_matView);
        t._14 = t._24 = t._34 = 0;
        t._41 = t._42 = t._43 = 0;
        t._44 = 1;
        D3DXMatrixMultiply(&m_matRot, &m_matRot, &t);
    }
    if (wData & EFH_SCREEN) {
        // Without a device, a 640 by 480 viewport and the camera's own matrices stand in.
        D3DVIEWPORT8 vp = {0, 0, 640, 480, 0, 1};
        D3DXMATRIX proj, view, world;
        if (g_pd3dDevice) {
            g_pd3dDevice->GetViewport(&vp);
            g_pd3dDevice->GetTransform(D3DTS_PROJECTION, &proj);
            g_pd3dDevice->GetTransform(D3DTS_VIEW, &view);
        } else {
            proj = g_Camera.m_matProj;
            view = g_Camera.m_matView;
        }
        D3DXMatrixIdentity(&world);
        D3DXVECTOR3 p;
        // m_vOrigin holds pixels in x and y and depth in z. Unprojecting it anew on each update
        // keeps the effect at the same screen place while the camera moves. If it fails, the last
        // position stays.
        if (D3DXVec3Unproject(&p, &m_vOrigin, &vp, &proj, &view, &world))
            m_vPos = p;
    }
    // A child's offset is used as it is; for other effects it turns with the effect.
    if (!(m_wFlags & EWF_CHILD))
        D3DXVec3TransformCoord(&v, &v, &m_matRot);
    D3DXMatrixScaling(&m_matScale, m_vScale.x, m_vScale.y, m_vScale.z);
    if (m_wFlags & EWF_FOLLOW) {
        D3DXVECTOR3 base(0, 0, 0);
        SEffectObjView att;
        // First match wins: frame, battle object, field character, else the world origin. An
        // effect whose frame was dropped for a device reset therefore goes on following its object
        // or character.
        if (m_pFrame)
            base = D3DXVECTOR3(m_pFrame->matCombined._41, m_pFrame->matCombined._42, m_pFrame->matCombined._43);
        else if (GetEffectObjView(m_pAttach, &att))
            base = att.vPos;
        else if (m_pAttachChr)
            base = ChrPos(m_pAttachChr);
        // Only the height of what is followed is dropped; the offset's own height still counts.
        if (wData & EFH_FOLLOW_NO_HEIGHT)
            base.y = 0;
        m_vPos = base + v;
    }
    D3DXMatrixTranslation(&m_matTrans, m_vPos.x, m_vPos.y, m_vPos.z);
    // Factors on the left are applied first. This product serves ThroughWork, while the next two
    // lines build scale, rotation and translation in that order.
    D3DXMatrixMultiply(&m_matRotScale, &m_matRot, &m_matScale);
    D3DXMatrixMultiply(&m_matScaleRotTrans, &m_matScale, &m_matRot);
    D3DXMatrixMultiply(&m_matScaleRotTrans, &m_matScaleRotTrans, &m_matTrans);
}

void CBattleEffect::Update(float dt)
{
    if (!m_pData)
        return;
    // Shortens the step so that the clock halts exactly at the stop time: with stop 1000, clock
    // 995 and dt 10 the step is 5, and after that 0. The particles are still called, with no time
    // passing. A stop time of 0 means none.
    if (m_fStopTime != 0 && m_fStopTime <= m_fClock + dt)
        dt = m_fStopTime - m_fClock;
    m_fClock += dt;
    if (!(m_wFlags & EWF_PLAYING))
        return;
    // Goes first, so the particles of this step see the work's new place.
    UpdateTransform();
    for (SParticleWork& p : m_Particle)
        p.Update(dt);
    CheckEnd();
}

void CBattleEffect::CheckEnd()
{
    // The stages are checked in order, and each returns while something is left: pending events,
    // used particles, children, persistence. A flag is dropped once its stage is empty, which
    // saves the scan on later steps.
    if (m_wFlags & EWF_EVENTS) {
        for (const SParticleWork& p : m_Particle)
            if (p.m_byPending)
                return;
        m_wFlags &= ~EWF_EVENTS;
    }
    if (m_wFlags & EWF_PARTICLES) {
        for (const SParticleWork& p : m_Particle)
            if (p.InUse())
                return;
        m_wFlags &= ~EWF_PARTICLES;
    }
    // A child keeps its parent playing until its handle here is null.
    for (CBattleEffect* c : m_pChild)
        if (c)
            return;
    // A persistent work stays in the pool with nothing to show until Finish takes the flag away.
    if (m_wFlags & EWF_PERSISTENT) {
        m_wFlags &= ~EWF_EVENTS;
        return;
    }
    // Only the flags go; m_pData stays set. Code looking for running works must therefore test
    // m_wFlags as well, as StopEffectsOfData does.
    m_wFlags = 0;
    if (m_ppOwner)
        *m_ppOwner = nullptr;
}

void CBattleEffect::Finish()
{
    // Without this, CheckEnd would keep the work playing after its last particle is gone.
    m_wFlags &= ~EWF_PERSISTENT;
    for (SParticleWork& p : m_Particle)
        p.m_byFinishRequest = 1;
    for (CBattleEffect*& c : m_pChild)
        FinishEffect(&c);
    // The owner loses its handle at once, though the work plays on until its particles are done;
    // it can no longer be hidden or ended through that handle.
    if (m_ppOwner)
        *m_ppOwner = nullptr;
}

void CBattleEffect::End()
{
    // A work that holds no effect has no particle running (ending or
    // clearing stopped them all), so its particles are not even read: the
    // idle works' pages stay untouched.
    if (m_pData || m_wFlags)
        for (SParticleWork& p : m_Particle)
            p.Stop();
    // Comes before m_pData is cleared, as the trace reads the name from the record.
    DebugTrace("CBattleEffect::End() '%s'\n", m_pData ? m_pData->m_szName : "");
    m_wFlags = 0;
    m_pData = nullptr;
    for (CBattleEffect*& c : m_pChild)
        EndEffect(&c);
    if (m_ppOwner)
        *m_ppOwner = nullptr;
}

void CBattleEffect::Preroll(int ms)
{
    // Whole steps only: 95 gives 9 steps, 90 in all, and the remainder is dropped. A value below
    // 10 does nothing.
    for (int i = 0; i < ms / 10; ++i)
        Update(10.0f);
}

CBattleEffect** CBattleEffect::FindEmptyChildEffectWork()
{
    // Returns the address of the handle and not a work, so it can be passed on as a new effect's
    // ppOwner.
    for (CBattleEffect*& c : m_pChild)
        if (!c)
            return &c;
    DebugTrace("FindEmptyChildEffectWork::子エフェクト用の再生ワークがありません\n");
    return nullptr;
}

BYTE CBattleEffect::GetTarget(BYTE byEntry) const
{
    // 255 asks for the cursor's own value, which is not used as an index. With three targets,
    // entry 2 reads the list and entry 3 gives 0.
    if (byEntry == 255)
        return m_byTargetCursor;
    return byEntry < m_byTargetCount ? m_byTargets[byEntry] : 0;
}

void CBattleEffect::SpawnPart(SBtObjWork* pSource, const D3DXVECTOR3& vPos, SParticleWork* pSpawner, int nPart,
                              BYTE bySpawnIndex, SBtObjWork* pTarget, SBtObjWork* pThird, BYTE byFlags)
{
    (void)pThird;
    if (nPart < 0 || nPart >= EFFECT_PARTS)
        return;
    const SEffectPart& part = m_pParts[nPart];
    if (!part.IsEnabled())
        return;
    const SEffectHooks& h = g_EffectHooks;
    const bool bBattle = (FieldGameFlagsA() & GAME_FLAG_A_BATTLE) != 0;
    // The hooks run before a particle is looked for, so their effects on the battle happen even if
    // the pool turns out to be full.
    if (bBattle) {
        const DWORD f = part.m_dwFlags;
        if ((f & EFP_DAMAGE_REACTION) && EffectHookSet(h.pfnStartDamageAnime, "g_EffectHooks.pfnStartDamageAnime"))
            h.pfnStartDamageAnime(pTarget, pSource, 0, (f & EFP_DAMAGE_OPTION) ? 1 : 0, 0, 1, 50);
        const bool bMarked = pSource && pTarget && EffectHookSet(h.pfnIsHitMarked, "g_EffectHooks.pfnIsHitMarked") &&
                             h.pfnIsHitMarked(pSource, pTarget);
        // For a pair already marked, the action is applied and no particle appears. An unmarked
        // pair has it applied further down and goes on to the particle.
        if ((f & EFP_HIT) && bMarked) {
            if (EffectHookSet(h.pfnApplyActionEffects, "g_EffectHooks.pfnApplyActionEffects"))
                h.pfnApplyActionEffects(pSource, pTarget);
            return;
        }
        if ((f & EFP_MARK_TARGET) && pTarget && EffectHookSet(h.pfnSetMark1, "g_EffectHooks.pfnSetMark1"))
            h.pfnSetMark1(pTarget);
        if ((f & EFP_SKIP_MARKED) && pSource) {
            SEffectObjView src, tgt;
            if (GetEffectObjView(pSource, &src) && GetEffectObjView(pTarget, &tgt)) {
                // Skips the part if the target is marked and its number is in the source's target
                // list; the list alone is not enough.
                for (int i = 0; i < src.byTargetCount && i < EFFECT_TARGETS; ++i)
                    if (src.byTargets[i] == tgt.byNumber && bMarked)
                        return;
            }
        }
        if ((f & EFP_HIT) && EffectHookSet(h.pfnApplyActionEffects, "g_EffectHooks.pfnApplyActionEffects"))
            h.pfnApplyActionEffects(pSource, pTarget);
    }
    SParticleWork* pFree = nullptr;
    for (SParticleWork& p : m_Particle) {
        if (!(p.m_byFlags & PWF_IN_USE)) {
            pFree = &p;
            break;
        }
    }
    if (!pFree) {
        DebugTrace("Particleワークがない\n");
        DebugConsolePrintf("Not Enough Particle Work\n");
        return;
    }
    D3DXVECTOR3 dir;
    const D3DXVECTOR3* pDir = nullptr;
    // Outside battle these parts start without a direction.
    if (bBattle && (part.m_byMotion == EFMOVE_SPEED_AIMED || part.m_byMotion == EFMOVE_BALLISTIC_AIMED) &&
        EffectHookSet(h.pfnGetObject, "g_EffectHooks.pfnGetObject")) {
        const BYTE byNo = GetTarget(255);
        // The target passed in is replaced by the object at the source's target cursor, and its
        // number also becomes the spawn index.
        pTarget = h.pfnGetObject(byNo);
        SEffectObjView tv;
        GetEffectObjView(pTarget, &tv);
        // From the work's position to the target's centre, which the view gives relative to the
        // target's position.
        dir = tv.vPos + tv.vCentre - m_vPos;
        pDir = &dir;
        bySpawnIndex = byNo;
    }
    // Parts and events run in parallel, so event nPart belongs to part nPart. pDir points to a
    // local here and is good only during this call.
    pFree->Start(vPos, pDir, bySpawnIndex, pSpawner, &part, m_pEvents[nPart], this, pTarget, byFlags);
}

void CBattleEffect::SubmitParts()
{
    if (IsHidden())
        return;
    for (SParticleWork& p : m_Particle) {
        if (!p.IsActive() || !p.m_pPart)
            continue;
        if (p.m_pPart->m_wDrawFlags & EFD_SCREEN_TEXTURE)
            g_bEffectScreenTexture = true;
        // The list number comes from the record, so it is checked before it indexes g_DispList.
        // The list gets the particle's address, not a copy.
        if (p.m_pPart->m_byList < DISP_LIST_COUNT)
            g_DispList[p.m_pPart->m_byList].AddDispObject(&p);
    }
}

void CBattleEffect::ReleaseDeviceObjects()
{
    if ((m_wFlags & EWF_PLAYING) != EWF_PLAYING)
        return;
    for (SParticleWork& p : m_Particle)
        p.ReleaseTrailTexture();
    // RebuildDeviceObjects does not bring the frame back; from here on UpdateTransform falls back
    // to the object or character.
    m_pFrame = nullptr;
}

void CBattleEffect::RebuildDeviceObjects()
{
    if ((m_wFlags & EWF_PLAYING) != EWF_PLAYING)
        return;
    for (SParticleWork& p : m_Particle)
        p.RebuildTrailTexture();
}

// ---------------------------------------------------------------- starting

CBattleEffect* PutEffect(CBattleEffect** ppOwner, SBtObjWork* pSource, SBtObjWork* pAttach, const D3DXVECTOR3* pOffset,
                         SBtObjWork* pTarget, const D3DXVECTOR3* pAim, const D3DXVECTOR3* pRotOffset,
                         const D3DXVECTOR3* pScale, SObjFrame* pFrame, SEffectData* pData, CBattleEffect* pParent,
                         BYTE bySpawnIndex, BYTE byTurn, BYTE byPersistent)
{
    // On failure the result is null, but *ppOwner keeps its old value, so callers cannot judge by
    // the handle alone.
    CBattleEffect* w = TakeWork(pData);
    if (!w)
        return nullptr;
    // Set before Start, so the handle is valid for whatever runs inside it. The work keeps this
    // address and writes null through it later, so the handle must stay in place while the effect
    // plays.
    if (ppOwner)
        *ppOwner = w;
    w->Start(pSource, pAttach, pOffset, pTarget, pAim, pRotOffset, pScale, pFrame, pData, pParent, ppOwner,
             bySpawnIndex, byTurn != 0, byPersistent != 0);
    return w;
}

CBattleEffect* PutEffectAt(CBattleEffect** ppOwner, SFieldChr* pChr, const D3DXVECTOR3* pPos, SFieldChr* pTargetChr,
                           const D3DXVECTOR3* pAim, const D3DXVECTOR3* pRotOffset, const D3DXVECTOR3* pScale,
                           SObjFrame* pFrame, SEffectData* pData, CBattleEffect* pParent, BYTE bySpawnIndex,
                           BYTE byIgnored, BYTE byPersistent)
{
    (void)byIgnored;
    CBattleEffect* w = TakeWork(pData);
    if (!w)
        return nullptr;
    if (ppOwner)
        *ppOwner = w;
    w->StartAt(pChr, pPos, pTargetChr, pAim, pRotOffset, pScale, pFrame, pData, pParent, ppOwner, bySpawnIndex,
               byPersistent != 0);
    return w;
}

// ---------------------------------------------------------------- control

void FinishEffect(CBattleEffect** ppWork)
{
    if (!ppWork || !*ppWork)
        return;
    // Copied first: Finish clears the owner's handle, and that is often the very one ppWork points
    // to.
    CBattleEffect* w = *ppWork;
    DebugTrace("FinishEffect %s\n", w->m_pData ? w->m_pData->m_szName : "");
    w->Finish();
    *ppWork = nullptr;
}

void EndEffect(CBattleEffect** ppWork)
{
    if (!ppWork || !*ppWork)
        return;
    (*ppWork)->End();
    *ppWork = nullptr;
}

void HideEffect(CBattleEffect** ppWork)
{
    // Hidden works go on updating and can end; they are only left out of drawing and color
    // updates.
    if (ppWork && *ppWork)
        (*ppWork)->m_wFlags |= EWF_HIDDEN;
}

void ShowEffect(CBattleEffect** ppWork)
{
    if (ppWork && *ppWork)
        (*ppWork)->m_wFlags &= ~EWF_HIDDEN;
}

void HideMapEffects()
{
    for (SMapEffect& m : g_MapEffect)
        HideEffect(&m.m_pWork);
}

void ShowMapEffects()
{
    for (SMapEffect& m : g_MapEffect)
        ShowEffect(&m.m_pWork);
}

void EndAllEffects()
{
    for (CBattleEffect& w : g_EffectWork)
        w.End();
}

void ResetEffectWorks()
{
    // Clear does not reach the owners' handles, so the script handles are nulled by hand below;
    // any other handle has to be dropped by its holder.
    for (CBattleEffect& w : g_EffectWork)
        w.Clear();
    for (CBattleEffect*& p : g_ScriptEffectWork)
        p = nullptr;
    ResetTrailBuffers();
}

bool IsEffectDataActive(const SEffectData* pData)
{
    for (const CBattleEffect& w : g_EffectWork)
        if (w.m_wFlags && w.m_pData == pData)
            return true;
    return false;
}

void StopEffectsOfData(const SEffectData* pData, bool bFinish)
{
    for (CBattleEffect& w : g_EffectWork) {
        if (!w.m_wFlags || w.m_pData != pData)
            continue;
        // With bFinish the works play out and still read the record, so this way is not for a
        // record about to be freed; Release asks for the immediate end.
        if (bFinish)
            w.Finish();
        else
            w.End();
    }
}

// ---------------------------------------------------------------- per step

void UpdateEffects(float dt)
{
    // Works go first, so the trail buffers are updated after the particles have moved.
    for (CBattleEffect& w : g_EffectWork)
        w.Update(dt);
    for (STrailBuffer& b : g_TrailBuffer)
        b.Update(dt);
}

void UpdateFlaggedEffects(float dt)
{
    // Steps only the records marked for the menu; other works and all trail buffers stand still.
    for (CBattleEffect& w : g_EffectWork)
        if (w.m_pData && (w.m_pData->m_wFlags & EFH_IN_MENU))
            w.Update(dt);
}

void UpdateEffectColors()
{
    for (CBattleEffect& w : g_EffectWork) {
        if (!w.m_pData || !(w.m_pData->m_wFlags & EFH_BATTLE_COLOR) || w.IsHidden() || !w.m_pAttach)
            continue;
        SEffectObjView v;
        if (!GetEffectObjView(w.m_pAttach, &v))
            continue;
        // The packed colors hold alpha in the top byte, then red, green and blue, while the output
        // order is red, green, blue, alpha. 0x80FF4000 becomes 1.0, 0.25, 0, 0.5, rounded.
        const DWORD c[2] = {v.dwColor1, v.dwColor2};
        float* out[2] = {w.m_fColor1, w.m_fColor2};
        for (int k = 0; k < 2; ++k) {
            out[k][0] = ((c[k] >> 16) & 0xFF) / 255.0f;
            out[k][1] = ((c[k] >> 8) & 0xFF) / 255.0f;
            out[k][2] = (c[k] & 0xFF) / 255.0f;
            out[k][3] = ((c[k] >> 24) & 0xFF) / 255.0f;
        }
    }
}

void SubmitEffects(bool bMenuOnly)
{
    g_bEffectScreenTexture = false;
    D3DXVECTOR3 vEye, vDir;
    float fHalf = 0, fDirLen = 0;
    // Without the hook, or when it returns false, nothing is culled.
    const bool bCone = g_ModelHooks.pfnGetViewCone && g_ModelHooks.pfnGetViewCone(&vEye, &fHalf, &vDir, &fDirLen);
    for (CBattleEffect& w : g_EffectWork) {
        if (!(w.m_wFlags & EWF_PARTICLES) || !w.m_pData)
            continue;
        if (bMenuOnly && !(w.m_pData->m_wFlags & EFH_IN_MENU))
            continue;
        // Radius 0 means the work is never culled.
        if (w.m_byCullRadius && bCone &&
            IsSphereOutsideCone(&w.m_vPos, w.m_byCullRadius, &vEye, fHalf, &vDir, fDirLen))
            continue;
        w.SubmitParts();
    }
}

void DrawEffectGlowList()
{
    // Leaves early so that an empty list changes no render states.
    if (g_DispList[2].m_nCount == 0)
        return;
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    g_DispList[2].Draw();
    // Only the fill mode is set again after drawing; the filter, alpha and blend states from above
    // stay as they are.
    CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

// ---------------------------------------------------------------- map effects

void ClearMapEffectList()
{
    for (SMapEffect& m : g_MapEffect)
        m = SMapEffect{};
}

void ClearMapEffects()
{
    for (SMapEffect& m : g_MapEffect)
        CEffectMngr::Release(&m.m_pData);
    // Ends every work in the pool, not just those the map list started.
    for (CBattleEffect& w : g_EffectWork) {
        w.m_wFlags &= ~EWF_PERSISTENT;
        w.End();
    }
    g_nMapEffectCount = 0;
    // Comes last: clearing the list earlier would lose the handles that Release needs.
    ClearMapEffectList();
}

namespace {

bool ReadMapList(const char* pszMap, std::vector<BYTE>& image, DWORD* pdwSize)
{
    // Zero-filled, so bytes that a short list does not reach read as 0.
    image.assign(MAP_LIST_LIMIT, 0);
    if (g_bUseArchive) {
        char szEntry[MAX_PATH];
        std::snprintf(szEntry, sizeof(szEntry), "%s._EP", pszMap);
        *pdwSize = LoadDataNameBZ(image.data(), EFFECT_ARCHIVE, szEntry, MAP_LIST_LIMIT);
        return *pdwSize != 0;
    }
    char szPath[MAX_PATH];
    const int nLen = std::snprintf(szPath, sizeof(szPath), "%seffect2\\eps\\%s.eps", g_szDataDir, pszMap);
    CFile f;
    if (nLen < 0 || static_cast<size_t>(nLen) >= sizeof(szPath) || !f.OpenRead(szPath)) {
        DebugPrintf("LoadEPS [%s] : Failed!\n", pszMap);
        return false;
    }
    *pdwSize = f.Read(image.data(), MAP_LIST_LIMIT);
    f.Close();
    return true;
}

} // namespace

void LoadMapEffects(const char* pszMap)
{
    std::vector<BYTE> image;
    DWORD dwSize = 0;
    // If the list cannot be read, g_MapEffect keeps its old content.
    if (!pszMap || !ReadMapList(pszMap, image, &dwSize))
        return;
    const int n = ReadMapEffectList(image.data(), dwSize, g_MapEffect);
    for (int i = n; i < MAP_EFFECT_MAX; ++i)
        g_MapEffect[i] = SMapEffect{};
    DebugPrintf("LoadEPS [%s] : Success!\n", pszMap);
    for (int i = 0; i < n; ++i) {
        SMapEffect& m = g_MapEffect[i];
        // Cleared without a release, and the counter further down is only added to, so
        // ClearMapEffects has to run before another map is loaded.
        m.m_pWork = nullptr;
        m.m_pData = nullptr;
        if (g_bUseArchive) {
            CEffectMngr::Load(&m.m_pData, g_szDataDir, m.m_szName, false);
        } else {
            bool bOk = false;
            for (const char* pszSub : kMapFolders) {
                char szFolder[MAX_PATH];
                const int nLen = std::snprintf(szFolder, sizeof(szFolder), "%seffect2\\%s\\", g_szDataDir, pszSub);
                // The first folder that loads wins. The base name is the cache key, so a record
                // already cached is shared at the first folder tried, whatever folder it came
                // from.
                if (nLen > 0 && static_cast<size_t>(nLen) < sizeof(szFolder) &&
                    (bOk = CEffectMngr::Load(&m.m_pData, szFolder, m.m_szName, false)))
                    break;
            }
            if (!bOk) {
                DebugPrintf("LoadMapEffects: [%s] : Failed!\n", m.m_szName);
                DebugTrace("LoadMapEffects [%s] : Failed!\n", m.m_szName);
            }
        }
    }
    int nW = 640, nH = 480;
    if (g_pd3dDevice) {
        nW = static_cast<int>(g_D3DDeviceMngr.m_d3dpp.BackBufferWidth);
        nH = static_cast<int>(g_D3DDeviceMngr.m_d3dpp.BackBufferHeight);
    }
    for (int i = 0; i < n; ++i) {
        SMapEffect& m = g_MapEffect[i];
        if (!m.m_pData)
            continue;
        // Counts each entry whose record loaded, including those that are not started.
        ++g_nMapEffectCount;
        if (m.m_byFlags & MEF_NO_START)
            continue;
        const bool bScreen = (m.m_pData->m_wFlags & EFH_SCREEN) != 0;
        D3DXVECTOR3 pos(m.m_fPos[0], m.m_fPos[1], m.m_fPos[2]);
        // Screen positions are given for 640 by 480; the factors are 1/640 and 1/480. On a 1280 by
        // 960 back buffer, 320, 240 becomes 640, 480.
        if (bScreen)
            pos = D3DXVECTOR3(pos.x * nW * 0.0015625f, pos.y * nH * 0.0020833334f, pos.z);
        const D3DXVECTOR3 rot(m.m_fRot[0], m.m_fRot[1], m.m_fRot[2]);
        const D3DXVECTOR3 scale(m.m_fScale[0], m.m_fScale[1], m.m_fScale[2]);
        CBattleEffect* w = PutEffectAt(&m.m_pWork, nullptr, &pos, nullptr, nullptr, &rot, &scale, nullptr,
                                       m.m_pData, nullptr, 0, 1, 0);
        if (!w)
            continue;
        const BYTE byData = m.m_pData->m_byCullRadius;
        if ((m.m_byFlags & MEF_NEVER_CULL) || bScreen || byData == EFFECT_CULL_NEVER)
            w->m_byCullRadius = 0;
        else
            w->m_byCullRadius = byData == 0 ? 3 : byData;
    }
    // Runs 5000 time units ahead in steps of 10, so the map's effects are already in full course
    // when first seen. All works and trail buffers advance, not only the map's.
    for (int i = 0; i < 500; ++i)
        UpdateEffects(10.0f);
}

// ---------------------------------------------------------------- system table

void LoadSystemEffects()
{
    // Gives back the old references first; loading over filled slots would raise the counts with
    // no handle left to lower them.
    ReleaseSystemEffects();
    char szFolder[MAX_PATH];
    MakeEffectPath(szFolder, sizeof(szFolder), nullptr);
    for (int i = 0; i < EFFECT_SLOTS; ++i)
        if (g_pszSystemEffect[i][0])
            CEffectMngr::Load(&g_EffectSlot[i], szFolder, g_pszSystemEffect[i], false);
}

void ReleaseSystemEffects()
{
    for (SEffectData*& p : g_EffectSlot)
        CEffectMngr::Release(&p);
}

void ReleaseHeldEffectData()
{
    // Release nulls each handle, so a later ReleaseSystemEffects passes over these slots.
    for (int i = 0; i < EFFECT_SCRIPT_SLOTS; ++i)
        CEffectMngr::Release(&g_EffectSlot[i]);
    if (!EffectHookSet(g_EffectHooks.pfnGetHeldEffects, "g_EffectHooks.pfnGetHeldEffects"))
        return;
    for (int n = 0; n < BATTLE_OBJECTS; ++n)
        if (SEffectData** pp = g_EffectHooks.pfnGetHeldEffects(n))
            for (int k = 0; k < BATTLE_HELD_EFFECTS; ++k)
                CEffectMngr::Release(&pp[k]);
}

// ---------------------------------------------------------------- hooks

void InstallEffectHooks()
{
    // The render code reaches effects only through these pointers, so this must run before the
    // first particle is sorted or drawn.
    g_DispListHooks.pfnGetParticle = [](SParticleWork* p, D3DXVECTOR3* pPos, BYTE* pbyOrder) {
        *pPos = p->GetPosition();
        *pbyOrder = p->m_pPart ? p->m_pPart->m_byOrder : 0;
    };
    g_DispListHooks.pfnDrawParticle = [](SParticleWork* p) { p->Draw(); };
    g_RenderHooks.pfnReleaseEffectDeviceObjects = [] { CEffectMngr::ReleaseDeviceObjects(); };
    g_TransitionHooks.pfnPutZoomEffect = [](const D3DXVECTOR3* pPos) {
        const D3DXVECTOR3 rot(0, 0, 0), scale(1, 1, 1);
        // The slot is read at the time of the call, so a reloaded table is picked up; while the
        // slot is null, PutEffectAt starts nothing.
        PutEffectAt(nullptr, nullptr, pPos, nullptr, nullptr, &rot, &scale, nullptr, g_EffectSlot[EFFECT_SLOT_ZOOM],
                    nullptr, 0, 1, 0);
    };
}
