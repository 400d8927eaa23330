// The scene reset, the scene-change request, the examine event of point
// records, the map-object sync, and the services the field loop and the
// field world call on the scene (through InstallScriptFieldHooks).
#include <algorithm>
#include <cstring>

#include "core/archive.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/cut_in.h"
#include "field/effect_work.h"
#include "field/emotion.h"
#include "field/feedback_blur.h"
#include "field/field_chr.h"
#include "field/field_frame.h"
#include "field/field_frame_color.h"
#include "field/footstep.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "field/place_name.h"
#include "field/portrait.h"
#include "field/script_model.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/party_effects.h"
#include "script/scene.h"
#include "script/timed_action.h"
#include "ui/caption_window.h"
#include "ui/menu_globals.h"
#include "ui/message_window.h"

// Carries a scene through its end and restart, and answers the field's questions about the scene
// that is bound. A change goes from RequestNewScene to NewSceneInit, which starts the fade and
// records the target in the game state; ResetScene puts threads, actors, camera, light and effects
// back to their defaults. The helpers in the unnamed namespace read g_Script's bound records and
// check the index first, so a stale number gives null or false. InstallScriptFieldHooks connects
// them to the field and render hook tables and has to run before those hooks are used.
SSceneCommandHooks g_SceneCommandHooks;
VRN_REGISTER_HOOK_TABLE(g_SceneCommandHooks);

namespace {

constexpr int kScenarioFlagBytesReset = 32;
constexpr BYTE kTransitionTypeReset = 16;
constexpr BYTE kShadowAmbient = 128;
constexpr float kDefaultFogStart = 20.0f;
constexpr float kDefaultFogEnd = 120.0f;
constexpr float kNearClip = 2.0f;
constexpr float kFarClip = 1000.0f;
constexpr int kSceneBgmFadeMs = 1500;
constexpr BYTE kPointDisabled = 0x01;
constexpr BYTE kPointMarkerLook = 0x02;
constexpr WORD kChrKindFacesObject = 0x0100;

SGameState& G() { return g_GameState; }

// The field's view of the scene's records (points as the talk search reads
// them, monster records with their battle-set word).
SScenePoint s_FieldPoint;
SMonsterRecord s_FieldMonster;

int PointCount() { return g_Script.PointCount(); }

// The result points at one shared static that the next call overwrites, so a caller must copy what
// it wants to keep from two points.
const SScenePoint* GetPoint(int n)
{
    if (n < 0 || n >= g_Script.PointCount())
        return nullptr;
    const SScenePointRecord& r = *g_Script.Point(n);
    int v[4];
    // The talk data is a raw byte array in the record, so its four ints are copied out instead of
    // being read through a cast pointer.
    std::memcpy(v, r.m_byTalk, sizeof(v));
    s_FieldPoint = {v[0], v[1], v[2], v[3], r.m_byFlags};
    return &s_FieldPoint;
}

int NpcCount() { return g_Script.NpcCount(); }
int MonsterCount() { return G().m_byMonsterCount; }

const SMonsterRecord* GetMonsterRecord(int n)
{
    // The bound here is the count of records bound from the file, while MonsterCount reports the
    // game state's count; a loop over the latter must accept null.
    if (n < 0 || n >= g_Script.MonsterCount())
        return nullptr;
    static_assert(sizeof(SMonsterRecord) == sizeof(SSceneMonster));
    std::memcpy(&s_FieldMonster, g_Script.Monster(n), sizeof(s_FieldMonster));
    return &s_FieldMonster;
}

// The symbol fields of a battle-set record: the flags byte at 2, then the
// range, view angle and movement type as u16 at 4, 6 and 8.
bool GetSymbolBtlSet(WORD wId, SSymbolBtlSet* pOut)
{
    const BYTE* p = GetBtlSet(wId);
    if (!p)
        return false;
    // Built byte by byte, low byte first, so the record needs no alignment: bytes 2C 01 give 300.
    auto u16 = [p](int at) { return static_cast<WORD>(p[at] | (p[at + 1] << 8)); };
    pOut->byFlags = p[2];
    pOut->wRange = u16(4);
    pOut->wViewAngle = u16(6);
    pOut->wMoveType = u16(8);
    return true;
}

bool GetPointMarker(int n, INT (&an)[3])
{
    if (n < 0 || n >= g_Script.PointCount())
        return false;
    // The position stays in integer thousandths, unlike in StartPointEvent, which scales it. The
    // array is passed by reference, so sizeof covers all three ints.
    std::memcpy(an, g_Script.Point(n)->m_nPos, sizeof(an));
    return true;
}

// Empty until a scene is bound; afterwards the pointer leads into slot 0, so it holds only as long
// as that slot's contents do.
const char* SceneName() { return g_Script.m_pHeader ? g_Script.m_pHeader->m_szMapFile : ""; }

void ResetAllThreads()
{
    ResetThread(&G().m_EventThread);
    ResetThread(&g_SystemThread);
    for (SFieldActor& a : G().m_FieldActor)
        for (SScriptThread& t : a.m_Thread)
            ResetThread(&t);
}

} // namespace

void CScript::ResetScene()
{
    SGameState& g = G();
    // Neither mask contains GFA_REENTRY, so clearing these flags does not drop a scene request
    // that is still pending.
    g.m_dwFlags2 &= ~GFB_SCENE_RESET;
    g.m_dwFlags &= ~(GFA_EVENT | GFA_SCENE_RESET);
    g_Emotion.Reset();
    CCamera& cam = g_Camera;
    cam.StopMotions();
    cam.StopFollow();
    cam.SetEyeMode(1);
    cam.SetRoll(0);
    cam.SetUpAngles(D3DXVECTOR3(cam.m_DefaultParam.m_vUpAngle[0], cam.m_DefaultParam.m_vUpAngle[1],
                                cam.m_DefaultParam.m_vUpAngle[2]));
    cam.SetClipPlanes(kNearClip, kFarClip);
    ResetAllThreads();
    ClearExitHooks();
    // The marker names a thread and its pc, both meaningless now that the threads were reset.
    ClearEventEnd();
    g_nScriptPause = 0;
    HideAllMessages();
    HideScriptMenus();
    HideNameCaptions();
    // Clears just the first 32 bytes of the scenario flags; whatever is stored behind them
    // outlives the scene.
    std::memset(g.m_byScenarioFlags, 0, kScenarioFlagBytesReset);
    std::memset(g.m_nWork, 0, sizeof(g.m_nWork));
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a) {
        SFieldChr& c = g.m_FieldChr[a];
        SFieldActor& actor = g.m_FieldActor[a];
        // Party slots keep their kind and flags across the reset. The places behind them are
        // marked unused in both arrays, so that neither view of an actor still shows it as
        // present.
        if (a >= PARTY_SLOT_COUNT) {
            c.m_wKind = FIELD_CHR_UNUSED;
            actor.m_wFlags = ACTOR_UNUSED;
        }
        // The binding is an index into the map objects. Kept over a map change, it would let
        // SyncActorsToMapObjects move an unrelated object of the new map.
        actor.m_wMapObject = MAP_OBJECT_NONE;
        c.m_sAnimNo = 0;
        c.m_wFrame = 0;
        ClearAfterimage(c);
    }
    InitChrChipPatLoadNPL(false);
    ClearAfterimages();
    ClearTriggerState();
    StopFeedbackBlur(0);
    SetFieldSceneColor(D3DXVECTOR4(1.0f, 1.0f, 1.0f, 1.0f));
    SetLightColor(1.0f, 1.0f, 1.0f);
    FogOff();
    // Fog is off, yet the default range of 20 to 120 goes to the game state and the renderer
    // alike, so both hold the same values.
    g.m_Fog.m_fStart = kDefaultFogStart;
    g.m_Fog.m_fEnd = kDefaultFogEnd;
    g_Fog.SetSceneDefaultRange(kDefaultFogStart, kDefaultFogEnd);
    ResetSpotMode();
    g.m_bySpotMode = 0;
    ResetActorLinks(false);
    EndAllEffects();
    ClearMapEffects();
    g_MessageWindow.SetDefaultPos(72, 320, 56, 3);
    SetLightDirection(D3DXVECTOR3(-0.5f, -1.0f, -0.5f), kShadowAmbient, 0);
    ResetSceneLight();
    ResetGroundTypes();
    ClearFieldEffects();
    ResetPortraits();
    g_PlaceName.Close();
    ClearMotionSlots();
    ResetScriptXFiles();
    CloseCutIns();
    ClearChrChipLists();
    // What the renderer expects of a fresh scene.
    g_nTransitionType = kTransitionTypeReset;
    g_bMapCloudShadow = false;
}

// Sets GFA_REENTRY itself but does not test it, so a direct call replaces a pending request;
// RequestNewScene is the entry that respects one.
void NewSceneInit(int nFile, int nEntry, int nFade, int nFlags)
{
    SGameState& g = G();
    FinishAllMessages();
    HideScriptMenus();
    g.m_dwFlags |= GFA_REENTRY;
    // Bit 0 forgets the current scene and must come before the comparison below: with scene 300
    // loaded, a request for 300 then compares 300 with -1 and is handled as a change of scene.
    if (nFlags & 1) {
        g.m_nSceneId = -1;
        g_Script.m_nScene = -1;
    }
    if (nFile != g.m_nSceneId && !(g.m_dwFlags & (GFA_KEEP_MUSIC_A | GFA_KEEP_MUSIC_B))) {
        // Only the target's header is needed: its music.
        static BYTE s_Scratch[SCENE_FILE_CAPACITY];
        // Read into a scratch buffer because slot 0 still holds the running scene. A result
        // shorter than a header leaves the music as it is.
        const DWORD n = LoadDataBZ(s_Scratch, static_cast<DWORD>(nFile), sizeof(s_Scratch));
        if (n >= sizeof(SSceneHeader)) {
            SSceneHeader h;
            std::memcpy(&h, s_Scratch, sizeof(h));
            // A target with the same track lets it play on without a break; a different number, 0
            // included, fades the old one out over 1500 ms.
            if (h.m_wBgm != GetBgmNo())
                StopBgm(kSceneBgmFadeMs);
        }
    }
    // Milliseconds to seconds: the initial 500 becomes 0.5.
    const float fSeconds = static_cast<float>(g_Script.m_dwSceneFadeMs) * 0.001f;
    // Kind 0 fades to black and 20 to white; other kinds blend from a captured picture.
    if (nFade == 0)
        FadeOut(fSeconds, 255, 0xFF000000);
    else if (nFade == 20)
        FadeOut(fSeconds, 255, 0xFFFFFFFF);
    else
        FadeFromCapture(fSeconds);
    g_Script.m_nFadeKind = nFade;
    g_MiniMap.Close();
    g_PlaceName.Close();
    // Has to be saved before m_nSceneEntry is overwritten two lines further down.
    g_Script.m_nPrevEntry = g.m_nSceneEntry;
    g.m_nSceneId = nFile;
    g.m_nSceneEntry = nEntry;
    SetCursorShape(-1);
}

void RequestNewScene(int nFile, int nEntry, int nFade, int nFlags, SScriptThread* pThread)
{
    // A refused request returns before the thread is touched, so its script goes on instead of
    // waiting. Without a thread the request is recorded and nobody waits.
    if (G().m_dwFlags & GFA_REENTRY)
        return;
    if (pThread)
        pThread->m_byState = THREAD_SCENE_WAIT;
    NewSceneInit(nFile, nEntry, nFade, nFlags);
}

void CScript::StartPointEvent(int nPoint)
{
    if (nPoint < 0 || nPoint >= m_wPointCount)
        return;
    const SScenePointRecord& r = m_pPoint[nPoint];
    // Leaves before GFA_NO_TRIGGERS is set; otherwise a point without an event would block the
    // triggers with no event started.
    if ((r.m_byFlags & kPointDisabled) || r.m_wFunc == 0xFFFF)
        return;
    SGameState& g = G();
    g.m_dwFlags |= GFA_NO_TRIGGERS;
    // Records hold thousandths, so 2500 becomes 2.5 world units.
    const float v[3] = {r.m_nPos[0] * 0.001f, r.m_nPos[1] * 0.001f, r.m_nPos[2] * 0.001f};
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a)
        if (!(g.m_FieldActor[a].m_wFlags & ACTOR_UNUSED))
            TurnActorToPoint(a, v);
    SetPartyAnim(0);
    EventStart(&g.m_EventThread, r.m_bySlot, r.m_wFunc, SCRIPT_VALUE_NONE);
}

int GetNpcActorEnd() { return G().m_byNpcActorEnd; }

void ResetNpcChips() { InitChrChipPatLoadNPL(false); }

void SyncActorsToMapObjects()
{
    SGameState& g = G();
    // The total is a plain public int, so it is clamped before it serves as a bound for the actor
    // arrays.
    const int nEnd = std::clamp(g_Script.m_nTotalActors, 0, FIELD_ACTOR_COUNT);
    for (int a = 0; a < nEnd; ++a) {
        const SFieldActor& actor = g.m_FieldActor[a];
        // An object number at or above the current count is skipped, which keeps the writes below
        // inside the loaded objects.
        if ((actor.m_wFlags & ACTOR_UNUSED) || actor.m_wMapObject >= g_wMapObjectCount)
            continue;
        const SFieldChr& c = g.m_FieldChr[a];
        SMapObject& o = g_MapObjects[actor.m_wMapObject];
        o.vPos = D3DXVECTOR3(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
        // With this kind bit the object takes the actor's single facing as its first angle and
        // zero for the others; without it, all three angles are copied.
        if (c.m_wKind & kChrKindFacesObject)
            o.vRot = D3DXVECTOR3(c.m_fDir, 0, 0);
        else
            o.vRot = D3DXVECTOR3(c.m_vAngle[0], c.m_vAngle[1], c.m_vAngle[2]);
    }
}

bool IsEventBoxFlag2(int nBox)
{
    // The talk marker asks with a point record's index.
    return nBox >= 0 && nBox < g_Script.PointCount() && (g_Script.Point(nBox)->m_byFlags & kPointMarkerLook);
}

void ReleaseScriptEngine()
{
    // Drops the pointers into slot 0 before its buffer goes. The slots are nulled afterwards, so
    // the destructor's delete does nothing and a later Init can allocate again.
    g_Script.ClearSlots();
    for (BYTE*& p : g_Script.m_pSlot) {
        delete[] p;
        p = nullptr;
    }
}

void ReturnToTitle(BYTE bySaveSettings)
{
    HideLetterbox();
    // Only the value 1 saves the settings; the request itself is made in either case.
    if (bySaveSettings == 1) {
        g_Config.bMenu = 1;
        SaveRegistry();
    }
    g_Script.m_byReturnToTitle = 1;
    ResetThread(&G().m_EventThread);
}

bool IsReturnToTitleRequested() { return g_Script.m_byReturnToTitle != 0; }
void ClearReturnToTitle() { g_Script.m_byReturnToTitle = 0; }

void InstallScriptFieldHooks()
{
    InstallScriptEngineHooks();
    SFieldScriptHooks& h = g_FieldScriptHooks;
    h.pfnStartPointEvent = [](int n) { g_Script.StartPointEvent(n); };
    h.pfnGetPointCount = PointCount;
    h.pfnGetPoint = GetPoint;
    h.pfnGetNpcCount = NpcCount;
    h.pfnGetMonsterCount = MonsterCount;
    h.pfnGetMonsterRecord = GetMonsterRecord;
    h.pfnGetBtlSet = GetSymbolBtlSet;
    g_MapObjectHooks.pfnRunExitHook = [](int nObject) {
        // The key is narrowed to a byte, so the range is checked first: 256 would turn into 0 and
        // run object 0's hook, and 255 marks a free place.
        if (nObject >= 0 && nObject < EXIT_HOOK_FREE)
            g_Script.RunExitHook(1, static_cast<BYTE>(nObject));
    };
    g_EmotionHooks.pfnGetPointMarker = GetPointMarker;
    g_RenderHooks.pfnGetSceneName = SceneName;
}
