/*
 * Fills a fixed table of placed models from a map's object file, then animates, fades, positions
 * and draws them. LoadMapObjects parses the records, settings, fog and lights, and
 * LoadMapObjectsXFile then attaches a model to each record it can. RestoreMapObjectAnims needs
 * those models, so it comes after both. UpdateMapObjects moves the frame, world matrix and fades
 * on, and the draw passes reuse the matrix and frame it stored. A load zeroes the table without
 * deleting models, so FreeMapObjects has to run before the next one. Objects are addressed by
 * table index throughout.
 */
#include "field/map_object.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/math_util.h"
#include "core/sound_effect.h"
#include "field/actor_physics.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/footstep.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/fog.h"
#include "render/load_xfile.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/zsort.h"

SMapObject g_MapObjects[MAP_OBJECT_MAX];
WORD g_wMapObjectCount;
// Counts the objects whose model loaded; it stays below g_wMapObjectCount when some models fail.
WORD g_wMapObjectLoaded;
// Runs parallel to g_MapObjects: 1 from OpenMapObject until AdvanceAnim sees that animation end.
BYTE g_byMapObjectOpening[MAP_OBJECT_MAX];
SMapSettings g_MapSettings;
SMapObjectHooks g_MapObjectHooks;
VRN_REGISTER_HOOK_TABLE(g_MapObjectHooks);

namespace {

constexpr float DEG_TO_RAD = 0.017453292f;
// Squared distance, compared without a square root: the leader has to be more than 10 units from a
// door before it closes.
constexpr float DOOR_CLOSE_DIST_SQ = 100.0f;
// Size of the read buffer, 10 MB, for both the archive and the loose-file path; the buffer is cut
// to the real size after the read.
constexpr size_t LOOSE_FILE_LIMIT = 0xA00000;

// Tests the table size as well as the count, so an index that passes can be used on g_MapObjects
// and g_byMapObjectOpening directly.
bool IsObject(int i) { return i >= 0 && i < MAP_OBJECT_MAX && i < g_wMapObjectCount; }

// Zero is the right start for all fields but two: a zero matrix would collapse the model to a
// point, and a zero alpha would keep DrawMapObjectsCulled from queuing it.
void ResetRecord(SMapObject& o)
{
    std::memset(&o, 0, sizeof(o));
    D3DXMatrixIdentity(&o.matWorld);
    o.fAlpha = 1.0f;
}

// Copies bytes instead of casting the pointer because file fields are not aligned: the first
// record starts at byte 22, so its flags lie at 22 + 292 = 314, which is no multiple of 4.
template <typename T> T Read(const BYTE* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Takes one 332-byte record by fixed offsets, since SMapObject has a different field order and
// extra runtime fields. Those runtime fields (model, matrix, fades, colours) keep the values
// ResetRecord gave them.
void ReadRecord(const BYTE* p, SMapObject& o)
{
    std::memcpy(o.szName, p, MAP_OBJECT_NAME_SIZE);
    // The name fills its field in the file and may lack a terminator; without this the loop below
    // could run past the array.
    o.szName[MAP_OBJECT_NAME_SIZE - 1] = '\0';
    // IsChestObject and IsDoorObject search for lower-case text, so a name stored as "T01BOX"
    // matches only after this.
    for (char* c = o.szName; *c; ++c)
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    std::memcpy(&o.vPos, p + 256, 12);
    std::memcpy(&o.vRot, p + 268, 12);
    std::memcpy(&o.vScale, p + 280, 12);
    o.dwFlags = Read<DWORD>(p + 292);
    o.dwElapsed = Read<DWORD>(p + 296);
    o.dwDuration = Read<DWORD>(p + 300);
    o.dwStartFrame = Read<DWORD>(p + 304);
    o.dwEndFrame = Read<DWORD>(p + 308);
    // The file holds the current frame as a whole number; in memory it is a float so that
    // AdvanceAnim can stop between key frames.
    o.fFrame = static_cast<float>(Read<DWORD>(p + 312));
    o.dwFrom = Read<DWORD>(p + 316);
    o.dwTo = Read<DWORD>(p + 320);
    o.wSound = Read<WORD>(p + 324);
    o.byFps = p[326];
}

// Step 1 of every load: no objects, no lights, the scene light reset.
void BeginMapObjectLoad()
{
    FieldRecord().m_dwFlags &= ~GAME_FLAG_A_MAP_OBJECTS_40;
    ResetMapObjects();
    ResetSceneLight();
}

} // namespace

// Overwrites the pModel pointers without deleting the models, so FreeMapObjects must have run
// first if any are loaded.
void ResetMapObjects()
{
    for (SMapObject& o : g_MapObjects)
        ResetRecord(o);
    g_wMapObjectCount = 0;
    g_wMapObjectLoaded = 0;
    std::memset(g_byMapObjectOpening, 0, sizeof(g_byMapObjectOpening));
}

bool ApplyMapObjectFile(const BYTE* pData, size_t nSize, const char* pszName)
{
    BeginMapObjectLoad();
    // The tag is compared over its 20 characters only, without the terminator; the object count
    // follows directly at byte 20.
    if (nSize < MAP_OBJECT_TAG_SIZE || std::memcmp(pData, MAP_OBJECT_FILE_TAG, MAP_OBJECT_TAG_SIZE) != 0) {
        DebugTrace("\"%s.ops\"はﾊﾞｰｼﾞｮﾝが違います。ﾏｯﾌﾟﾂｰﾙで保存し直して下さい", pszName);
        DebugPrintf("LoadMapObjects() : [%s] is not a map-object file\n", pszName);
        return false;
    }
    // The counts decide the size; a file shorter than they need is refused
    // before anything is taken from it.
    const size_t n = nSize >= 22 ? Read<WORD>(pData + 20) : 0;
    // 134 is the 22-byte head plus the 112 bytes of settings, flags, fog and scene light behind
    // the records. With n = 2 the light count lies at 134 + 664 = 798, and the file needs at least
    // 800 bytes.
    const size_t nLightAt = 134 + MAP_OBJECT_RECORD_SIZE * n;
    if (nSize < MAP_OBJECT_FILE_FIXED + MAP_OBJECT_RECORD_SIZE * n) {
        DebugPrintf("LoadMapObjects() : [%s] is too short (%u bytes)\n", pszName, static_cast<unsigned>(nSize));
        return false;
    }
    // Can be read only now: the test above proved that the two bytes of the light count are inside
    // the image.
    const size_t m = Read<WORD>(pData + nLightAt);
    if (nSize < MAP_OBJECT_FILE_FIXED + MAP_OBJECT_RECORD_SIZE * n + MAP_LIGHT_RECORD_SIZE * m) {
        DebugPrintf("LoadMapObjects() : [%s] is too short (%u bytes)\n", pszName, static_cast<unsigned>(nSize));
        return false;
    }
    if (n > MAP_OBJECT_MAX)
        DebugPrintf("LoadMapObjects() : [%s] has %u objects, the last %u are skipped\n", pszName,
                    static_cast<unsigned>(n), static_cast<unsigned>(n - MAP_OBJECT_MAX));
    if (m > MAP_LIGHT_MAX)
        DebugPrintf("LoadMapObjects() : [%s] has %u lights, the last %u are skipped\n", pszName,
                    static_cast<unsigned>(m), static_cast<unsigned>(m - MAP_LIGHT_MAX));

    const BYTE* p = pData + 22;
    g_wMapObjectCount = static_cast<WORD>(n < MAP_OBJECT_MAX ? n : MAP_OBJECT_MAX);
    for (WORD i = 0; i < g_wMapObjectCount; ++i)
        ReadRecord(p + MAP_OBJECT_RECORD_SIZE * i, g_MapObjects[i]);
    // Steps over all n records in the file, not just those kept. With n = 70, 64 are read but p
    // still moves 70 * 332 bytes, or the settings would be read from the middle of a record.
    p += MAP_OBJECT_RECORD_SIZE * n;

    std::memcpy(&g_MapSettings, p, MAP_SETTINGS_SIZE);
    const DWORD dwMapFlags = Read<DWORD>(p + 36);
    const DWORD dwFogColor = Read<DWORD>(p + 40);
    const float fFogStart = Read<float>(p + 44);
    const float fFogEnd = Read<float>(p + 48);
    const float fFogDensity = Read<float>(p + 52);
    std::memcpy(&g_SceneLight, p + 56, SCENE_LIGHT_SIZE);
    // The shift is applied to the copy just taken from the file, so it does not add up over
    // repeated loads.
    g_SceneLight.dir.vDir.x -= 0.2f;
    g_SceneLight.dir.vDir.z -= 0.4f;
    g_wMapLightCount = static_cast<WORD>(m < MAP_LIGHT_MAX ? m : MAP_LIGHT_MAX);
    // Only the clamped count is copied, as g_MapLights has room for MAP_LIGHT_MAX records.
    std::memcpy(g_MapLights, pData + nLightAt + 2, MAP_LIGHT_RECORD_SIZE * g_wMapLightCount);

    (void)fFogDensity;
    g_Fog.SetSceneDefaultRange(fFogStart, fFogEnd);
    SGameState& gs = FieldRecord();
    // The map's flags are added to the game flags and never clear one, so fog is also set up below
    // when the bit was already on before the load.
    gs.m_dwFlags |= dwMapFlags;
    if (gs.m_dwFlags & GAME_FLAG_A_FOG) {
        g_Fog.Set(dwFogColor, fFogStart, fFogEnd, 0.0f);
        g_Fog.Enable();
        FogOn();
    }
    SetMapStepEffect(g_MapSettings.byUpperStep, g_MapSettings.byLowerStep, g_MapSettings.fSplitHeight);
    return true;
}

bool LoadMapObjects(const char* pszName)
{
    DebugPrintf("LoadOPSFile( %s ) : \n", pszName);
    // ApplyMapObjectFile resets again, but this one also covers the early returns below: a map
    // whose file cannot be read ends up with an empty table, not the previous map's objects.
    BeginMapObjectLoad();
    char szPath[MAX_PATH];
    std::vector<BYTE> image;
    if (g_bUseArchive) {
        char szEntry[MAX_PATH];
        std::snprintf(szEntry, sizeof(szEntry), "%s._op", pszName);
        std::snprintf(szPath, sizeof(szPath), "%s", szEntry);
        image.resize(LOOSE_FILE_LIMIT);
        const DWORD dwSize = LoadDataNameBZ(image.data(), MAP_OBJECT_ARCHIVE, szEntry, LOOSE_FILE_LIMIT);
        if (dwSize == 0)
            return false;
        image.resize(dwSize);
    } else {
        const int nLen = std::snprintf(szPath, sizeof(szPath), "%sops2\\%s.ops", g_szProgramDir, pszName);
        if (nLen < 0 || static_cast<size_t>(nLen) >= sizeof(szPath)) {
            DebugPrintf("LoadMapObjects() : LoadOPS [%s] : Failed!\n", pszName);
            return false;
        }
        image.resize(LOOSE_FILE_LIMIT);
        const int nRead = GetFileTimeByName(szPath) == -1 ? -1 : LoadFile(image.data(), szPath, LOOSE_FILE_LIMIT);
        if (nRead <= 0) {
            DebugPrintf("LoadMapObjects() : LoadOPS [%s] : Failed!\n", szPath);
            return false;
        }
        image.resize(static_cast<size_t>(nRead));
    }
    if (!ApplyMapObjectFile(image.data(), image.size(), pszName))
        return false;
    DebugPrintf("LoadMapObjects() : LoadOPS [%s] : Success!\n", szPath);
    return true;
}

void LoadMapObjectsXFile()
{
    // The texture mode is a global that is set for the duration of this loop and put back to false
    // at the end, so later loads of other models do not inherit it.
    g_bMonoTexture = (FieldRecord().m_dwFlags2 & GAME_FLAG_B_MONO_TEXTURE) != 0;
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        SMapObject& o = g_MapObjects[i];
        char szPath[MAX_PATH];
        const int nLen = std::snprintf(szPath, sizeof(szPath), "%sMap\\x-file\\Objects\\%s", g_szProgramDir, o.szName);
        const bool bHit = (o.dwFlags & MOBJ_HIT_FACES) != 0;
        if (nLen < 0 || static_cast<size_t>(nLen) >= sizeof(szPath) ||
            !LoadXFile(szPath, &o.pModel, false, bHit, false, g_bUseArchive ? MAP_OBJECT_MODEL_ARCHIVE : -1)) {
            // A failed model leaves its object in place with a null pointer. Its index and those
            // after it stay valid, and the update and draw loops skip the null.
            o.pModel = nullptr;
            DebugTrace("LoadMapObjectsXFile:[%s] Error\n", szPath);
            continue;
        }
        ++g_wMapObjectLoaded;
        DebugTrace("LoadMapObjectsXFile:[%s] Atari[%d] OK\n", szPath, bHit ? 1 : 0);
    }
    g_bMonoTexture = false;
}

// Goes by g_wMapObjectCount to find the models, so it must run before ResetMapObjects sets that to
// 0.
void FreeMapObjects(bool bKeepLinks)
{
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        delete g_MapObjects[i].pModel;
        g_MapObjects[i].pModel = nullptr;
    }
    ResetActorLinks(bKeepLinks);
    for (SMapObject& o : g_MapObjects)
        o.pModel = nullptr;
}

// Plays from dwFrom, which SetMapObjectFrame sets, to dwTo. An animation that ends does not move
// dwFrom to the frame it reached, so set the frame first unless it should start from the old one.
void PlayMapObjectAnim(int i, DWORD dwTo)
{
    if (!IsObject(i))
        return;
    SMapObject& o = g_MapObjects[i];
    o.dwTo = dwTo;
    o.dwFlags |= MOBJ_ANIMATING;
    // Widened to signed 64 bits before subtracting, because playing backwards (30 to 0) would wrap
    // around in DWORD arithmetic.
    const long long nSpan = std::llabs(static_cast<long long>(o.dwFrom) - static_cast<long long>(dwTo));
    // Whole milliseconds per frame: at 30 fps 1000 / 30 gives 33, so 30 frames take 990 ms. A rate
    // of 0 gives duration 0, which AdvanceAnim treats as already finished.
    o.dwDuration = o.byFps ? static_cast<DWORD>(nSpan * (1000 / o.byFps)) : 0;
    o.dwElapsed = 0;
    if (o.dwFlags & MOBJ_SOUND)
        SoundEffectPlay(o.wSound, true, false, 0, false);
}

// Sets the shown frame and the start of the next animation together; AdvanceAnim interpolates from
// dwFrom and would overwrite a change to fFrame alone.
void SetMapObjectFrame(int i, DWORD dwFrame)
{
    if (!IsObject(i))
        return;
    g_MapObjects[i].fFrame = static_cast<float>(dwFrame);
    g_MapObjects[i].dwFrom = dwFrame;
}

void SetMapObjectFps(int i, BYTE byFps)
{
    if (IsObject(i))
        g_MapObjects[i].byFps = byFps;
}

// Ignored while the object is moving or already at its end frame, so repeated calls do not restart
// the motion or its sound.
void OpenMapObject(int i)
{
    if (!IsObject(i))
        return;
    SMapObject& o = g_MapObjects[i];
    if ((o.dwFlags & MOBJ_ANIMATING) || o.fFrame == static_cast<float>(o.dwEndFrame))
        return;
    // The sound bit has to be set before PlayMapObjectAnim, which tests it to decide whether to
    // play the sound.
    o.dwFlags |= MOBJ_SOUND | MOBJ_OPENED;
    SetMapObjectFrame(i, o.dwStartFrame);
    PlayMapObjectAnim(i, o.dwEndFrame);
    g_byMapObjectOpening[i] = 1;
}

// Mirror of OpenMapObject, but it clears the sound bit first, so closing is silent.
// UpdateMapObjects calls it on every update while the leader is far from a door, and the early
// return makes the repeats do nothing.
void CloseMapObject(int i)
{
    if (!IsObject(i))
        return;
    SMapObject& o = g_MapObjects[i];
    if (o.fFrame == static_cast<float>(o.dwStartFrame) || (o.dwFlags & MOBJ_ANIMATING))
        return;
    o.dwFlags &= ~(MOBJ_SOUND | MOBJ_OPENED);
    SetMapObjectFrame(i, o.dwEndFrame);
    PlayMapObjectAnim(i, o.dwStartFrame);
}

// Jumps straight to the end frame, with no animation or sound, for an object that should already
// be open.
void SetMapObjectOpened(int i)
{
    if (!IsObject(i))
        return;
    SetMapObjectFrame(i, g_MapObjects[i].dwEndFrame);
    g_MapObjects[i].dwFlags |= MOBJ_OPENED;
}

void RestoreMapObjectAnims()
{
    for (int i = (g_wMapObjectCount < MAP_OBJECT_MAX ? g_wMapObjectCount : MAP_OBJECT_MAX) - 1; i >= 0; --i) {
        SMapObject& o = g_MapObjects[i];
        if ((o.dwFlags & MOBJ_LOOP) && o.pModel) {
            SetMapObjectFrame(i, o.dwStartFrame);
            PlayMapObjectAnim(i, o.dwEndFrame);
        }
    }
}

// The sign of fFadeDuration carries the direction. Here it is negative and the elapsed time climbs
// from 0 to fMs; a fade out has a positive duration and counts down from fMs.
void SetMapObjectFadeIn(SMapObject* pObj, float fMs)
{
    pObj->fFadeDuration = -fMs;
    pObj->fFadeElapsed = 0.0f;
    pObj->byFade |= MOBJ_FADE_ALPHA;
}

void SetMapObjectFadeOut(SMapObject* pObj, float fMs)
{
    pObj->fFadeDuration = fMs;
    pObj->fFadeElapsed = fMs;
    pObj->byFade |= MOBJ_FADE_ALPHA;
}

// Starts from the colour shown now, so a fade begun in the middle of another does not jump. It
// uses the same timer fields as the alpha fades, so starting one replaces the timing of the other.
void StartMapObjectColorFade(SMapObject* pObj, DWORD dwTarget, float fMs)
{
    pObj->dwColorTarget = dwTarget;
    pObj->dwColorStart = pObj->dwColor;
    pObj->fFadeDuration = fMs;
    pObj->fFadeElapsed = 0.0f;
    pObj->byFade |= MOBJ_FADE_COLOR;
}

namespace {

void AdvanceAnim(int i, float fDt)
{
    SMapObject& o = g_MapObjects[i];
    bool bEnded = o.dwDuration == 0;
    if (!bEnded) {
        o.dwElapsed += static_cast<DWORD>(fDt);
        const float t = static_cast<float>(o.dwElapsed) / static_cast<float>(o.dwDuration);
        if (o.dwElapsed > o.dwDuration || t >= 1.0f)
            bEnded = true;
        else
            o.fFrame = Lerp(static_cast<float>(o.dwFrom), static_cast<float>(o.dwTo), t);
    }
    if (!bEnded)
        return;
    if (g_byMapObjectOpening[i]) {
        g_byMapObjectOpening[i] = 0;
        o.dwFlags |= MOBJ_OPENED;
    }
    // A loop restarts through PlayMapObjectAnim, which computes the duration again from the frame
    // rate and replays the sound if its bit is set.
    if (o.dwFlags & MOBJ_LOOP) {
        SetMapObjectFrame(i, o.dwFrom);
        PlayMapObjectAnim(i, o.dwTo);
    } else {
        o.dwFlags &= ~MOBJ_ANIMATING;
        // Lands exactly on the target frame; OpenMapObject and CloseMapObject compare fFrame for
        // equality and depend on it.
        o.fFrame = static_cast<float>(o.dwTo);
    }
}

void AdvanceFades(SMapObject& o, float fDt)
{
    if (o.byFade & MOBJ_FADE_COLOR) {
        o.fFadeElapsed += fDt;
        const float t = o.fFadeElapsed / o.fFadeDuration;
        if (t >= 1.0f) {
            o.dwColor = o.dwColorTarget;
            o.byFade &= ~MOBJ_FADE_COLOR;
        } else {
            o.dwColor = LerpColor(o.dwColorStart, o.dwColorTarget, t);
        }
    } else if (o.byFade & MOBJ_FADE_ALPHA) {
        if (o.fFadeDuration < 0.0f) {
            o.fFadeElapsed += fDt;
            if (o.fFadeElapsed > -o.fFadeDuration) {
                o.fAlpha = 1.0f;
                // A duration of 0 parks the alpha fade, since neither the negative nor the
                // positive branch is entered again.
                o.fFadeDuration = o.fFadeElapsed = 0.0f;
            } else {
                // With a fade in of 500 ms the duration is -500, so 125 ms in the alpha is 125 /
                // 500 = 0.25.
                o.fAlpha = o.fFadeElapsed / -o.fFadeDuration;
            }
        } else if (o.fFadeDuration > 0.0f) {
            o.fFadeElapsed -= fDt;
            if (o.fFadeElapsed > fDt) {
                o.fAlpha = o.fFadeElapsed / o.fFadeDuration;
            } else {
                o.fAlpha = o.fFadeDuration = o.fFadeElapsed = 0.0f;
            }
        }
    }
}

} // namespace

void UpdateMapObjects(float fDt)
{
    const SFieldChr& leader = FieldRecord().m_FieldChr[0];
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        SMapObject& o = g_MapObjects[i];
        if (o.dwFlags & MOBJ_ANIMATING)
            AdvanceAnim(i, fDt);
        // With the leader 6 units away in x and 8 in z the sum is exactly 100 and the door stays
        // open; one more unit in y makes 101 and it closes.
        if (o.dwFlags & MOBJ_DOOR) {
            const float dx = leader.m_vPos[0] - o.vPos.x;
            const float dy = leader.m_vPos[1] - o.vPos.y;
            const float dz = leader.m_vPos[2] - o.vPos.z;
            if (dx * dx + dy * dy + dz * dz > DOOR_CLOSE_DIST_SQ)
                CloseMapObject(i);
        }
        // A hidden object still animates and closes as a door, but its matrix, pose and fades
        // stand still until it is shown again.
        if (o.dwFlags & MOBJ_HIDDEN)
            continue;
        GetMapObjectMatrix(i, &o.matWorld);
        if (!o.pModel)
            continue;
        o.pModel->Update(&o.matWorld, o.fFrame);
        o.pModel->UpdateUVAnim(fDt);
        AdvanceFades(o, fDt);
    }
}

void GetMapObjectMatrix(int i, D3DXMATRIX* pOut)
{
    if (!IsObject(i)) {
        D3DXMatrixIdentity(pOut);
        return;
    }
    const SMapObject& o = g_MapObjects[i];
    if (o.dwFlags & MOBJ_BILLBOARD) {
        const D3DXMATRIX& v = *GetViewMatrix();
        D3DXMatrixIdentity(pOut);
        // The transpose of the view's rotation is its inverse, so it cancels the camera's turn and
        // the object faces the screen. The object's own rotation and scale are not used in this
        // mode.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                pOut->m[r][c] = v.m[c][r];
        pOut->_41 = o.vPos.x;
        pOut->_42 = o.vPos.y;
        pOut->_43 = o.vPos.z;
        return;
    }
    D3DXMATRIX s, r, t, sr;
    D3DXMatrixScaling(&s, o.vScale.x, o.vScale.y, o.vScale.z);
    D3DXMatrixRotationYawPitchRoll(&r, o.vRot.x * DEG_TO_RAD, o.vRot.y * DEG_TO_RAD, o.vRot.z * DEG_TO_RAD);
    if (o.dwFlags & MOBJ_SKY) {
        D3DXVECTOR3 target(0, 0, 0);
        if (g_RenderHooks.pfnGetCameraTarget)
            g_RenderHooks.pfnGetCameraTarget(&target);
        // The sky follows the camera target in x and z and keeps its own height, so the player
        // cannot walk towards its edge. Without the hook it stays at x = z = 0.
        D3DXMatrixTranslation(&t, target.x, o.vPos.y, target.z);
    } else {
        D3DXMatrixTranslation(&t, o.vPos.x, o.vPos.y, o.vPos.z);
    }
    // Row vectors apply the leftmost matrix first: scale, then rotate, then move. Another order
    // would skew the scale or swing the object around the origin.
    D3DXMatrixMultiply(&sr, &s, &r);
    D3DXMatrixMultiply(pOut, &sr, &t);
}

SMapObject* GetMapObject(int i) { return IsObject(i) ? &g_MapObjects[i] : nullptr; }

bool IsChestObject(int i) { return IsObject(i) && std::strstr(g_MapObjects[i].szName, "t01box") != nullptr; }

bool IsDoorObject(int i) { return IsObject(i) && std::strstr(g_MapObjects[i].szName, "p90dor") != nullptr; }

namespace {

void SetModelColor(CObjFile* pModel, float fAlphaFactor)
{
    // The fade factor multiplies the scene's alpha, so a fading object still follows the scene
    // colour.
    const D3DXVECTOR4 c = GetSceneColor();
    pModel->SetColor(c.x, c.y, c.z, c.w * fAlphaFactor);
}

// Poses the frame tree again from the stored matrix and frame; o.pModel must not be null.
void PoseForDrawing(SMapObject& o) { o.pModel->UpdateFrame(&o.pModel->m_Root, &o.matWorld, o.fFrame); }

} // namespace

void DrawMapObjects()
{
    SGameState& gs = FieldRecord();
    // Holds either the fog bit or 0, so OR-ing it back after the loop restores the flag as it was
    // while the sky is drawn without it.
    const DWORD dwFog = gs.m_dwFlags & GAME_FLAG_A_FOG;
    gs.m_dwFlags &= ~GAME_FLAG_A_FOG;
    const int nPass = g_nRenderPass;
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        SMapObject& o = g_MapObjects[i];
        if (!(o.dwFlags & MOBJ_SKY) || (o.dwFlags & MOBJ_HIDDEN) || !o.pModel)
            continue;
        SetModelColor(o.pModel, 1.0f);
        PoseForDrawing(o);
        g_nRenderPass = RENDER_PASS_OPAQUE;
        o.pModel->Draw(g_pd3dDevice, true);
        g_nRenderPass = RENDER_PASS_NO_ZTEST;
        o.pModel->Draw(g_pd3dDevice, true);
    }
    g_nRenderPass = nPass;
    gs.m_dwFlags |= dwFog;
}

void DrawMapObjectsLate()
{
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        SMapObject& o = g_MapObjects[i];
        if (!(o.dwFlags & MOBJ_LATE) || !o.pModel)
            continue;
        SetModelColor(o.pModel, 1.0f);
        PoseForDrawing(o);
        o.pModel->Draw(g_pd3dDevice, false);
    }
}

// Queues the ordinary objects through AddModelToMeshList instead of drawing them at once; sky and
// late objects belong to the other two passes.
void DrawMapObjectsCulled()
{
    g_bObjectsDrawn = 1;
    D3DXVECTOR3 vEye, vDir;
    float fHalf = 0, fDirLen = 0;
    // Without the hook, or when it returns false, no object is cone-tested and they all go on to
    // the alpha check.
    const bool bCone = g_ModelHooks.pfnGetViewCone && g_ModelHooks.pfnGetViewCone(&vEye, &fHalf, &vDir, &fDirLen);
    for (int i = 0; i < g_wMapObjectCount && i < MAP_OBJECT_MAX; ++i) {
        SMapObject& o = g_MapObjects[i];
        if ((o.dwFlags & (MOBJ_SKY | MOBJ_LATE | MOBJ_HIDDEN)) || !o.pModel)
            continue;
        if (bCone && !(o.dwFlags & (MOBJ_NEVER_CULLED | MOBJ_NO_CULL))) {
            D3DXVECTOR3 c;
            // The bounds centre is in model space and is moved into the world with the matrix from
            // the last UpdateMapObjects, so the update has to come before this pass.
            D3DXVec3TransformCoord(&c, &o.pModel->m_Bounds.vCenter, &o.matWorld);
            if (IsSphereOutsideCone(&c, o.pModel->m_Bounds.fRadius, &vEye, fHalf, &vDir, fDirLen))
                continue;
        }
        const bool bNoCull = g_bModelNoCull;
        // The global is switched on only while this object is queued and put back at the end of
        // the turn, so the next object does not inherit it.
        if (o.dwFlags & MOBJ_NO_CULL)
            g_bModelNoCull = true;
        if (o.fAlpha != 0.0f) {
            CacheSetRenderState(D3DRS_ALPHAREF, 8);
            SetModelColor(o.pModel, o.fAlpha);
            for (int k = 0; k < 4; ++k) {
                // Reorders a colour packed as alpha, red, green, blue into red, green, blue,
                // alpha: 0xFF804000 becomes about 0.50, 0.25, 0, 1.
                static const int kShift[4] = {16, 8, 0, 24};
                o.pModel->m_ExtraColor[k] = static_cast<float>((o.dwColor >> kShift[k]) & 0xFF) / 255.0f;
            }
            PoseForDrawing(o);
            AddModelToMeshList(&o.pModel->m_Root);
        }
        g_bModelNoCull = bNoCull;
    }
}

void SetMapObjectByte(int i, BYTE byValue) { SetMapObjectFps(i, byValue); }

namespace {

// A script's float as a whole number in 0..dwMax (NaN: 0).
DWORD ClampToWhole(float f, DWORD dwMax)
{
    // Written as a negated test because each comparison with NaN is false; f <= 0.0f would let it
    // through to the cast.
    if (!(f > 0.0f))
        return 0;
    // 0x7FFFFFFF rounds up to 2147483648 as a float, so the >= test returns the limit itself and
    // the cast sees only values that fit. For a limit of 255, 29.97 gives 29 and 300 gives 255.
    return f >= static_cast<float>(dwMax) ? dwMax : static_cast<DWORD>(f);
}

} // namespace

void SetMapObjectAnimRate(int i, float fRate) { SetMapObjectFps(i, static_cast<BYTE>(ClampToWhole(fRate, 255))); }

// Changes the duration but not the elapsed time: 990 ms at speed 2 becomes 495, and an animation
// 300 ms in jumps from 30% to 61%. PlayMapObjectAnim computes the duration anew, so call this
// after it.
void SetMapObjectAnimSpeed(int i, float fSpeed)
{
    if (!IsObject(i) || !(fSpeed > 0.0f))
        return;
    SMapObject& o = g_MapObjects[i];
    o.dwDuration = ClampToWhole(static_cast<float>(o.dwDuration) / fSpeed, 0x7FFFFFFF);
}

// The start frame must be set first, as PlayMapObjectAnim measures the duration from it.
void StartMapObjectAnim(int i, DWORD dwFrom, float fTo)
{
    SetMapObjectFrame(i, dwFrom);
    PlayMapObjectAnim(i, ClampToWhole(fTo, 0x7FFFFFFF));
}
