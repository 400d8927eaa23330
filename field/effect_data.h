// Effect records (".eff" / "._EF") and map effect lists (".eps" / "._EP").
// The files are fixed little-endian images that once held 32-bit handle slots;
// they are read field by field into these runtime records, and the handle
// slots of the image are never used: the loader fills the runtime ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_base.h"

struct IDirect3DTexture8;
class CObjFile;
class CBattleEffect;

constexpr size_t EFFECT_FILE_SIZE = 19408;
constexpr size_t EFFECT_PART_SIZE = 1012;
constexpr size_t EFFECT_KEY_SIZE = 36;
constexpr size_t EFFECT_COLOR_KEY_SIZE = 16;
constexpr size_t EFFECT_EVENT_SIZE = 24;
constexpr size_t MAP_EFFECT_SIZE = 76;

constexpr int EFFECT_TEXTURES = 4;
constexpr int EFFECT_PARTS = 16;
constexpr int EFFECT_EVENTS = 8;
constexpr int EFFECT_SUB_EFFECTS = 2;
constexpr int EFFECT_KEYS = 4;
constexpr int EFFECT_NAME_SIZE = 16;     // the file's name fields
constexpr int EFFECT_NAME_BUFFER = 24;   // room for a full field, ".eff" and the terminator
constexpr int MAP_EFFECT_MAX = 64;
constexpr int MAP_EFFECT_NUMBER_BASE = 128; // scripts address placement i as 128 + i

// Header flags.
constexpr WORD EFH_FACE_EIGHT = 0x1;
constexpr WORD EFH_FACE_ATTACH = 0x2;
constexpr WORD EFH_FOLLOW = 0x4;
constexpr WORD EFH_UNLIT = 0x8;
constexpr WORD EFH_FACE_CAMERA = 0x10;
constexpr WORD EFH_SCREEN = 0x20;
constexpr WORD EFH_BATTLE_COLOR = 0x40;
constexpr WORD EFH_IN_MENU = 0x80;
constexpr WORD EFH_NO_FRAME_ROT = 0x100;
constexpr WORD EFH_FRAME_YAW_180 = 0x200;
constexpr WORD EFH_FOLLOW_NO_HEIGHT = 0x400;

constexpr BYTE EFFECT_CULL_NEVER = 255;
constexpr BYTE EFFECT_PART_ENABLED = 0x2;

// Part flags.
constexpr DWORD EFP_HIT = 0x1;
constexpr DWORD EFP_TOWARD_VIEWER = 0x8;
constexpr DWORD EFP_BILLBOARD = 0x10;
constexpr DWORD EFP_SHAKE = 0x20;
constexpr DWORD EFP_TRAIL = 0x40;
constexpr DWORD EFP_SKIP_MARKED = 0x100;
constexpr DWORD EFP_MESH_MATERIAL = 0x200;
constexpr DWORD EFP_DAMAGE_OPTION = 0x400;
constexpr DWORD EFP_LOOP = 0x800;
constexpr DWORD EFP_PITCH_ROLL = 0x1000;
constexpr DWORD EFP_DAMAGE_REACTION = 0x2000;
constexpr DWORD EFP_YAW_ONLY = 0x8000;
constexpr DWORD EFP_BEFORE_CAMERA = 0x10000;
constexpr DWORD EFP_PARTY_DAMAGE = 0x20000;
constexpr DWORD EFP_SCREEN_MATERIAL = 0x40000;
constexpr DWORD EFP_MARK_TARGET = 0x80000;
constexpr DWORD EFP_FACING_FADE = 0x100000;
constexpr DWORD EFP_MESH_AGE_TIME = 0x200000;
constexpr DWORD EFP_TIMER_LOOP = 0x400000;
constexpr DWORD EFP_MESH_FIXED_TIME = 0x800000;
constexpr DWORD EFP_SOUND_3D = 0x1000000; // set by the loader only

// Part flags 2.
constexpr WORD EFP2_WORLD = 0x1;
constexpr WORD EFP2_TRAVEL_DIR = 0x10;
constexpr WORD EFP2_TINT_CHR = 0x200;
constexpr WORD EFP2_ONE_BOUNCE = 0x800;

// Draw-flag bits the particle drawer reads.
constexpr WORD EFD_NEVER = 0x1;
constexpr WORD EFD_SKIP_ZERO_ALPHA = 0x2;
constexpr WORD EFD_SCREEN_TEXTURE = 0x2000;
constexpr DWORD EFM_GLOW = 0x40000;

// Kinds.
enum : BYTE {
    EFK_RING = 1, EFK_TRIANGLE, EFK_SPHERE, EFK_DOME, EFK_BAND_SPHERE, EFK_HALF_CYLINDER, EFK_QUAD_PAIR,
    EFK_HELIX, EFK_CYLINDER, EFK_MESH, EFK_STRIP, EFK_STRIP_FLOAT, EFK_HEXAGON, EFK_FULL_SCREEN, EFK_BEAM,
    EFK_GRADED_DOME, EFK_DIVIDED_QUAD, EFK_GROWING_CYLINDER
};

// Motion types.
enum : BYTE {
    EFMOVE_PATH = 0, EFMOVE_SPEED, EFMOVE_BALLISTIC, EFMOVE_RELATIVE, EFMOVE_SPEED_AIMED, EFMOVE_BALLISTIC_AIMED,
    EFMOVE_AT_SPAWNER
};

// Event triggers and limits.
constexpr BYTE EFE_TIMED = 0;
constexpr BYTE EFE_BOUNCE = 1;
constexpr BYTE EFE_END = 2;
constexpr BYTE EFE_LIMIT_TARGETS = 254;
constexpr BYTE EFE_LIMIT_NONE = 255;

// Placement flags.
constexpr BYTE MEF_NO_START = 0x2;
constexpr BYTE MEF_NEVER_CULL = 0x4;

struct SEffectKey {
    BYTE m_byFlags = 0;
    DWORD m_dwTime = 0;
    float m_fMin[3] = {};
    float m_fMax[3] = {};
};

struct SEffectColorKey {
    DWORD m_dwTime = 0;
    WORD m_wRandTime = 0;
    BYTE m_byColor[4] = {}; // A, R, G, B
};

struct SEffectChannel {
    SEffectKey m_Key[EFFECT_KEYS];
    BYTE m_byCount = 0; // at most EFFECT_KEYS
};

struct SEffectColorChannel {
    SEffectColorKey m_Key[EFFECT_KEYS];
    BYTE m_byCount = 0; // at most EFFECT_KEYS
};

struct SEffectEvent {
    BYTE m_byWhat = 0;  // 0 a part, else a sub-effect
    BYTE m_byNumber = 0;
    BYTE m_byLimit = 0;
    BYTE m_byStarts = 0;
    float m_fStart = 0;
    float m_fInterval = 0;
    float m_fRandInterval = 0;
    BYTE m_byTrigger = 0;
    BYTE m_byPlace = 0;
    float m_fTimerStart = 0;
    // False for an event naming a part or sub-effect that does not exist: it never fires.
    bool m_bValid = false;
};

struct SEffectPart {
    char m_szMesh[EFFECT_NAME_BUFFER] = {};
    BYTE m_byTexture = 0; // 0..3; larger values mean no texture
    float m_fShape[6] = {};
    float m_fTexRect[4] = {};
    BYTE m_byOrder = 0;
    WORD m_wDrawFlags = 0;
    BYTE m_byEnable = 0;
    DWORD m_dwFlags = 0;
    BYTE m_byKind = 0;
    float m_fLife = 0;
    float m_fTrailLife = 0;
    float m_fRotation[3] = {};
    float m_fWobble[3] = {};
    WORD m_wWobblePhase[3] = {};
    float m_fWobblePeriodMin[3] = {};
    float m_fWobblePeriodMax[3] = {};
    DWORD m_dwTimerStart = 0;
    DWORD m_dwDrawMode = 0;
    DWORD m_dwTimerEnd = 0;
    float m_fBrightness = 0;
    float m_fSpeedMin = 0;
    float m_fSpeedMax = 0;
    float m_fGravity = 0;
    float m_fFadeBias = 0;
    BYTE m_byMotion = 0;
    float m_fBounce = 0;
    float m_fRadius = 0;
    float m_fShake[3] = {};
    WORD m_wSound = 0;
    BYTE m_byList = 0;
    WORD m_wFlags2 = 0;
    SEffectChannel m_Pos;
    SEffectChannel m_Rot;
    SEffectChannel m_Scale;
    SEffectChannel m_Orbit;
    SEffectColorChannel m_Color1;
    SEffectColorChannel m_Color2;
    WORD m_wTexMode = 0;
    float m_fTexStep[2] = {};
    DWORD m_dwFrameTime = 0;
    BYTE m_byLastFrame = 0;
    BYTE m_byWrapFrame = 0;

    // Filled by the loader for kind 10 with a mesh name.
    CObjFile* m_pModel = nullptr;

    bool IsEnabled() const { return (m_byEnable & EFFECT_PART_ENABLED) != 0; }
    bool HasTexture() const { return m_byTexture < EFFECT_TEXTURES; }
};

struct SEffectData {
    char m_szTexture[EFFECT_TEXTURES][EFFECT_NAME_BUFFER] = {};
    char m_szName[EFFECT_NAME_BUFFER] = {};
    WORD m_wFlags = 0;
    BYTE m_byCullRadius = 0;
    SEffectPart m_Part[EFFECT_PARTS];
    SEffectEvent m_Event[EFFECT_PARTS][EFFECT_EVENTS];
    char m_szSubEffect[EFFECT_SUB_EFFECTS][EFFECT_NAME_BUFFER] = {};

    // Filled by the loader; never taken from the file.
    IDirect3DTexture8* m_pTexture[EFFECT_TEXTURES] = {};
    SEffectData* m_pSubEffect[EFFECT_SUB_EFFECTS] = {};

    // The part's texture, or null for a texture number above 3.
    IDirect3DTexture8* PartTexture(int nPart) const
    {
        const SEffectPart& p = m_Part[nPart];
        return p.HasTexture() ? m_pTexture[p.m_byTexture] : nullptr;
    }
};

// One map effect placement.
struct SMapEffect {
    CBattleEffect* m_pWork = nullptr;  // the playing work (its owner handle), null = none
    SEffectData* m_pData = nullptr;    // null when the name is empty or the effect cannot be loaded
    char m_szName[EFFECT_NAME_BUFFER] = {};
    float m_fPos[3] = {};
    float m_fRot[3] = {};
    float m_fScale[3] = {};
    BYTE m_byFlags = 0;
};

// Reads an effect record. Images shorter than EFFECT_FILE_SIZE are refused
// (false, logged); bytes past it are ignored. Every loader-filled slot of
// *pData is cleared. Key counts clamp to 4; events naming a part above 15 or
// a sub-effect above 1 are kept but marked invalid.
bool ReadEffectData(const BYTE* pData, size_t nSize, SEffectData* pOut);

// Reads a map effect list: the count clamps to MAP_EFFECT_MAX and to the
// placements the bytes hold. Returns the number of placements read (0 for a
// list too short for its count word, which is logged).
int ReadMapEffectList(const BYTE* pData, size_t nSize, SMapEffect* pOut /*[MAP_EFFECT_MAX]*/);

// Copies a fixed name field of n bytes into a terminated buffer of at least n+1.
void CopyEffectName(char* pszOut, const BYTE* pField, size_t n);
