// Effect works: a fixed pool of 384 playing effects, each attached to a
// battle object, a field character, a model frame or a fixed place, running
// up to 128 particle works and 32 child effects; the system effect table,
// the map's placed effects and the hooks the effects need from the battle
// and the scenario engine.
#pragma once

#include "d3dx8math.h"
#include "field/effect_calls.h"
#include "field/effect_manager.h"
#include "field/map_object.h"  // the game flags
#include "field/particle.h"
#include "core/hook_table.h"

struct SFieldChr;
struct SObjFrame;
struct SBtObjWork; // a battle object; opaque here

constexpr int EFFECT_WORKS = 384;
constexpr int EFFECT_PARTICLES = 128;
constexpr int EFFECT_CHILDREN = 32;
constexpr int EFFECT_TARGETS = 64;
constexpr int EFFECT_SLOTS = 62;
constexpr int EFFECT_SCRIPT_SLOTS = 8;
constexpr int EFFECT_SCRIPT_WORKS = 8;
constexpr int BATTLE_OBJECTS = 21;
constexpr int BATTLE_HELD_EFFECTS = 8;
constexpr int EFFECT_SLOT_STEP = 61;  // map\step04.eff
constexpr int EFFECT_SLOT_ZOOM = 19;  // the encounter zoom (empty in the table)
constexpr int EFFECT_SLOT_FIELD_DAMAGE = 14;  // battle\trapdmg.eff: the hit flash of a damage floor
constexpr int EFFECT_SLOT_JEWEL = 21;         // map\mp252_03.eff: the jewel's warp

// Work flags.
constexpr WORD EWF_EVENTS = 0x1;
constexpr WORD EWF_PARTICLES = 0x2;
constexpr WORD EWF_LIVE = 0x4;
constexpr WORD EWF_PLAYING = 0x7;
constexpr WORD EWF_PERSISTENT = 0x8;
constexpr WORD EWF_FOLLOW = 0x10;
constexpr WORD EWF_CHILD = 0x20;
constexpr WORD EWF_HIDDEN = 0x40;

constexpr DWORD GAME_FLAG_B_NO_SCREEN_TEXTURE = 0x1;

// What a battle object shows the effects: its display record and target list.
struct SEffectObjView {
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vAngles; // x: the facing (yaw), y pitch, z roll, degrees
    D3DXVECTOR3 vCentre; // centre offset
    bool bHidden;
    DWORD dwColor1, dwColor2; // ARGB
    BYTE byNumber;
    BYTE byTargets[EFFECT_TARGETS]; // low bytes of the target-list entries
    BYTE byTargetCount;
    BYTE byTargetCursor;
};

// Calls into the battle and the scenario engine. Unset entries log their
// name once and answer: no object, no view, no mark, no party.
struct SEffectHooks {
    VRN_HOOK_TABLE(SEffectHooks);
    VRN_HOOK("battle", pfnGetObjView, bool(const SBtObjWork* pObj, SEffectObjView* pView));
    VRN_HOOK("battle", pfnGetObject, SBtObjWork*(BYTE byNumber));
    // The source's aimed point (x, z; y 0).
    VRN_HOOK("battle", pfnGetAimedPoint, bool(const SBtObjWork* pSource, D3DXVECTOR3* pPoint));
    VRN_HOOK("battle", pfnIsHitMarked, bool(const SBtObjWork* pSource, const SBtObjWork* pTarget));
    VRN_HOOK("battle", pfnSetMark1, void(SBtObjWork* pTarget));
    VRN_HOOK("battle", pfnStartDamageAnime, void(SBtObjWork* pTarget, SBtObjWork* pSource, int a, int nOption, int b, int c, int d));
    VRN_HOOK("battle", pfnApplyActionEffects, void(SBtObjWork* pSource, SBtObjWork* pTarget));
    // Writes the two colours of the object's display record.
    VRN_HOOK("battle", pfnSetObjColors, void(SBtObjWork* pObj, DWORD dwColor1, DWORD dwColor2));
    // The 8 effect handles battle object n (0..20) holds.
    VRN_HOOK("battle", pfnGetHeldEffects, SEffectData**(int nObj));
    VRN_HOOK("party", pfnGetBattleMemberCount, int());
    VRN_HOOK("party", pfnGetPartyChr, SFieldChr*(int nMember));
    VRN_HOOK("party", pfnFieldEffectDamage, void(int nMember, WORD wAmount, DWORD dwWait));
};
extern SEffectHooks g_EffectHooks;

// Logs the name of an unset effect hook, once per name.
void LogUnsetEffectHook(const char* pszName);
// True when the hook is set; otherwise its name is logged once.
template <class F>
bool EffectHookSet(F pfn, const char* pszName)
{
    if (pfn)
        return true;
    LogUnsetEffectHook(pszName);
    return false;
}
// The battle object's view; false (a cleared view) for none.
bool GetEffectObjView(const SBtObjWork* pObj, SEffectObjView* pView);

class CBattleEffect {
public:
    SBtObjWork* m_pSource;
    SBtObjWork* m_pAttach;
    SBtObjWork* m_pTargetObj;
    SFieldChr* m_pAttachChr;
    SFieldChr* m_pTargetChr;
    SObjFrame* m_pFrame;
    float m_fClock;
    float m_fStopTime;
    char m_szFrameName[256];
    SParticleWork m_Particle[EFFECT_PARTICLES];
    CBattleEffect* m_pParent;
    CBattleEffect* m_pChild[EFFECT_CHILDREN];
    CBattleEffect** m_ppOwner;
    SEffectData* m_pData;
    SEffectPart* m_pParts;
    SEffectEvent (*m_pEvents)[EFFECT_EVENTS];
    BYTE m_byTargets[EFFECT_TARGETS];
    BYTE m_byTargetCount;
    BYTE m_byTargetCursor;
    BYTE m_byCullRadius;
    DWORD m_dwDamageWait;
    WORD m_wDamage;
    WORD m_wFlags;
    D3DXVECTOR3 m_vOrigin;
    D3DXVECTOR3 m_vPos;
    D3DXVECTOR3 m_vRotOffset;
    D3DXVECTOR3 m_vRot;
    D3DXVECTOR3 m_vScale;
    D3DXVECTOR3 m_vOffset;
    D3DXVECTOR3 m_vAim;
    float m_fColor1[4];
    float m_fColor2[4];
    D3DXMATRIX m_matStartRot;
    D3DXMATRIX m_matTrans;
    D3DXMATRIX m_matRot;
    D3DXMATRIX m_matScale;
    float m_fMaterial[4];
    // Products kept for the particles of this step: rotation x scale, and
    // scale x rotation x translation.
    D3DXMATRIX m_matRotScale;
    D3DXMATRIX m_matScaleRotTrans;

    void Clear();
    void Start(SBtObjWork* pSource, SBtObjWork* pAttach, const D3DXVECTOR3* pOffset, SBtObjWork* pTarget,
               const D3DXVECTOR3* pAim, const D3DXVECTOR3* pRotOffset, const D3DXVECTOR3* pScale, SObjFrame* pFrame,
               SEffectData* pData, CBattleEffect* pParent, CBattleEffect** ppOwner, BYTE bySpawnIndex, bool bTurn,
               bool bPersistent);
    void StartAt(SFieldChr* pChr, const D3DXVECTOR3* pPos, SFieldChr* pTargetChr, const D3DXVECTOR3* pAim,
                 const D3DXVECTOR3* pRotOffset, const D3DXVECTOR3* pScale, SObjFrame* pFrame, SEffectData* pData,
                 CBattleEffect* pParent, CBattleEffect** ppOwner, BYTE bySpawnIndex, bool bPersistent);
    void UpdateRotation(bool bStart);
    void UpdateTransform();
    void Update(float dt);
    void CheckEnd();
    void Finish();
    void End();
    void Preroll(int ms);
    void SubmitParts();
    void SpawnPart(SBtObjWork* pSource, const D3DXVECTOR3& vPos, SParticleWork* pSpawner, int nPart,
                   BYTE bySpawnIndex, SBtObjWork* pTarget, SBtObjWork* pThird, BYTE byFlags);
    CBattleEffect** FindEmptyChildEffectWork();
    BYTE GetTarget(BYTE byEntry) const;
    void ReleaseDeviceObjects();
    void RebuildDeviceObjects();

    bool IsFree() const { return m_wFlags == 0; }
    bool IsHidden() const { return (m_wFlags & EWF_HIDDEN) != 0; }
    // v through the work's rotation x scale, plus its position.
    void ThroughWork(const D3DXVECTOR3& v, D3DXVECTOR3* pOut) const;

private:
    // What both start functions set up alike.
    void Begin(SEffectData* pData, SObjFrame* pFrame, CBattleEffect* pParent, CBattleEffect** ppOwner,
               bool bPersistent, const D3DXVECTOR3* pOffset, const D3DXVECTOR3* pAim, const D3DXVECTOR3* pRotOffset,
               const D3DXVECTOR3* pScale);
};

extern CBattleEffect g_EffectWork[EFFECT_WORKS];
extern SEffectData* g_EffectSlot[EFFECT_SLOTS];
extern CBattleEffect* g_ScriptEffectWork[EFFECT_SCRIPT_WORKS];
extern SMapEffect g_MapEffect[MAP_EFFECT_MAX];
extern int g_nMapEffectCount;
extern bool g_bEffectScreenTexture;
extern const char* const g_pszSystemEffect[EFFECT_SLOTS];

// ---- starting ----
CBattleEffect* PutEffect(CBattleEffect** ppOwner, SBtObjWork* pSource, SBtObjWork* pAttach, const D3DXVECTOR3* pOffset,
                         SBtObjWork* pTarget, const D3DXVECTOR3* pAim, const D3DXVECTOR3* pRotOffset,
                         const D3DXVECTOR3* pScale, SObjFrame* pFrame, SEffectData* pData, CBattleEffect* pParent,
                         BYTE bySpawnIndex, BYTE byTurn, BYTE byPersistent);
CBattleEffect* PutEffectAt(CBattleEffect** ppOwner, SFieldChr* pChr, const D3DXVECTOR3* pPos, SFieldChr* pTargetChr,
                           const D3DXVECTOR3* pAim, const D3DXVECTOR3* pRotOffset, const D3DXVECTOR3* pScale,
                           SObjFrame* pFrame, SEffectData* pData, CBattleEffect* pParent, BYTE bySpawnIndex,
                           BYTE byIgnored, BYTE byPersistent);

// ---- controlling (null pointers and null handles are ignored) ----
void FinishEffect(CBattleEffect** ppWork);
void EndEffect(CBattleEffect** ppWork);
void HideEffect(CBattleEffect** ppWork);
void ShowEffect(CBattleEffect** ppWork);
void EndAllEffects();
void ResetEffectWorks();
bool IsEffectDataActive(const SEffectData* pData);
void StopEffectsOfData(const SEffectData* pData, bool bFinish);

// ---- per step and frame ----
void UpdateEffects(float dt);
void UpdateFlaggedEffects(float dt);
void UpdateEffectColors();

// ---- map and system effects ----
void LoadMapEffects(const char* pszMap);
void ClearMapEffectList();
void ClearMapEffects();
void LoadSystemEffects();
void ReleaseSystemEffects();
void ReleaseHeldEffectData();

// ---- resources and device loss ----
void ResolveEffectResources(SEffectData* pData);
void ReleaseEffectDataDevice(SEffectData* pData);

// Sets the display-list, device-release and transition hooks the effects fill.
void InstallEffectHooks();
