// Map objects: the models a field map places on its geometry (doors,
// chests, machinery, the sky dome), read from the map's object file with
// the map's step settings, fog, scene light and point lights; their
// key-frame animations, fades, world matrices and drawing passes.
#pragma once

#include <cstddef>

#include "render/obj_file.h"
#include "core/hook_table.h"

constexpr int MAP_OBJECT_MAX = 64;
constexpr size_t MAP_OBJECT_NAME_SIZE = 256;

// Object flags.
constexpr DWORD MOBJ_BILLBOARD = 0x1;
constexpr DWORD MOBJ_OPENED = 0x2;
constexpr DWORD MOBJ_HIDDEN = 0x4;
constexpr DWORD MOBJ_ANIMATING = 0x8;
constexpr DWORD MOBJ_DOOR = 0x10;
constexpr DWORD MOBJ_LOOP = 0x20;
constexpr DWORD MOBJ_SOLID = 0x40;
constexpr DWORD MOBJ_NO_SPHERE_TEST = 0x80;
constexpr DWORD MOBJ_NEVER_CULLED = 0x100;
constexpr DWORD MOBJ_POSE_AT_ZERO = 0x200;
constexpr DWORD MOBJ_HIT_FACES = 0x400;
constexpr DWORD MOBJ_SOUND = 0x800;
constexpr DWORD MOBJ_NO_CULL = 0x1000;
constexpr DWORD MOBJ_NO_BAKE = 0x4000;
constexpr DWORD MOBJ_CARRY_FACING = 0x8000;
constexpr DWORD MOBJ_SKY = 0x10000;
constexpr DWORD MOBJ_BOUNDS_HIT = 0x40000;
constexpr DWORD MOBJ_LATE = 0x200000;
constexpr DWORD MOBJ_NO_CONTACT = 0x400000;

// Fade flags.
constexpr BYTE MOBJ_FADE_ALPHA = 0x1;
constexpr BYTE MOBJ_FADE_COLOR = 0x2;

// Game flag word A bits the objects read or change.
constexpr DWORD GAME_FLAG_A_MAP_OBJECTS_40 = 0x40; // cleared at every object-file load
constexpr DWORD GAME_FLAG_A_FOG = 0x10;
constexpr DWORD GAME_FLAG_A_EVENT = 0x80;        // an event runs: doors do not open
constexpr DWORD GAME_FLAG_A_BATTLE = 0x40000;

// The map-object file.
constexpr char MAP_OBJECT_FILE_TAG[] = "VRNAC_OPSFILE_VER2.0";
constexpr size_t MAP_OBJECT_TAG_SIZE = 20;
constexpr size_t MAP_OBJECT_RECORD_SIZE = 332;
constexpr size_t MAP_SETTINGS_SIZE = 36;
constexpr size_t MAP_OBJECT_FILE_FIXED = 136; // bytes besides the records
constexpr int MAP_OBJECT_ARCHIVE = 50;
constexpr int MAP_OBJECT_MODEL_ARCHIVE = 42;

struct SMapObject {
    char szName[MAP_OBJECT_NAME_SIZE];
    D3DXVECTOR3 vPos;
    D3DXVECTOR3 vRot; // degrees: x yaw, y pitch, z roll
    D3DXVECTOR3 vScale;
    DWORD dwFlags;
    WORD wSound;
    DWORD dwElapsed;
    DWORD dwDuration;
    DWORD dwStartFrame;
    DWORD dwEndFrame;
    float fFrame;
    DWORD dwFrom;
    DWORD dwTo;
    DWORD dwColor;
    DWORD dwColorStart;
    DWORD dwColorTarget;
    BYTE byFade;
    BYTE byFps;
    CObjFile* pModel;
    D3DXMATRIX matWorld;
    float fAlpha;
    float fFadeElapsed;
    float fFadeDuration; // negative: a fade in
};

// The map settings block (36 bytes) as read from the file.
#pragma pack(push, 1)
struct SMapSettings {
    DWORD dwReserved0;
    float fSplitHeight;
    BYTE byUpperStep;
    BYTE byLowerStep;
    BYTE byReserved10[2];
    float fDarkening;  // read by the field frame's scene-texture pass
    float fChrValue;   // read by the field character drawing
    BYTE byReserved20[16];
};
#pragma pack(pop)
static_assert(sizeof(SMapSettings) == MAP_SETTINGS_SIZE);
static_assert(offsetof(SMapSettings, fSplitHeight) == 4);
static_assert(offsetof(SMapSettings, byUpperStep) == 8);
static_assert(offsetof(SMapSettings, byLowerStep) == 9);
static_assert(offsetof(SMapSettings, fDarkening) == 12);
static_assert(offsetof(SMapSettings, fChrValue) == 16);

// The object table.
extern SMapObject g_MapObjects[MAP_OBJECT_MAX];
extern WORD g_wMapObjectCount;
extern WORD g_wMapObjectLoaded;
extern BYTE g_byMapObjectOpening[MAP_OBJECT_MAX];
extern SMapSettings g_MapSettings;

// Calls into the scenario engine. Unset: nothing happens.
struct SMapObjectHooks {
    VRN_HOOK_TABLE(SMapObjectHooks);
    // The exit hook of a map object a character ran into.
    VRN_HOOK("scenes", pfnRunExitHook, void(int nObject));
};
extern SMapObjectHooks g_MapObjectHooks;

// Applies a map-object file image: objects, settings, game flags, fog,
// scene light and map lights. False (with a log line, the table reset) for
// a wrong tag or an image shorter than its counts need.
bool ApplyMapObjectFile(const BYTE* pData, size_t nSize, const char* pszName);
bool LoadMapObjects(const char* pszName);
void LoadMapObjectsXFile();
void FreeMapObjects(bool bKeepLinks);
void ResetMapObjects();
void UpdateMapObjects(float fDt);
void OpenMapObject(int i);
void CloseMapObject(int i);
void SetMapObjectOpened(int i);
void PlayMapObjectAnim(int i, DWORD dwTo);
void SetMapObjectFrame(int i, DWORD dwFrame);
void SetMapObjectFps(int i, BYTE byFps);
void RestoreMapObjectAnims();
void SetMapObjectFadeIn(SMapObject* pObj, float fMs);
void SetMapObjectFadeOut(SMapObject* pObj, float fMs);
void StartMapObjectColorFade(SMapObject* pObj, DWORD dwTarget, float fMs);
void GetMapObjectMatrix(int i, D3DXMATRIX* pOut);
SMapObject* GetMapObject(int i);
bool IsChestObject(int i);
bool IsDoorObject(int i);
void DrawMapObjects();
void DrawMapObjectsLate();
void DrawMapObjectsCulled();

// Operations the scenario commands map onto.
// The object's option byte: its frames per second.
void SetMapObjectByte(int i, BYTE byValue);
// Frames per second from a float rate (truncated, clamped to 0..255).
void SetMapObjectAnimRate(int i, float fRate);
// Rescales a running animation's duration by 1 / speed (speed <= 0: nothing).
void SetMapObjectAnimSpeed(int i, float fSpeed);
// Plays from one frame to another.
void StartMapObjectAnim(int i, DWORD dwFrom, float fTo);

