// Field characters as pictures: the direction pick for the chip sheet,
// alpha fades and the fading afterimages that characters leave behind, the
// camera-facing quads of the display lists and the shadow pass (blobs and
// silhouettes cast by the sun and the map's lights). The battle uses the
// direction pick, the fades and the shadow routines for its own characters.
#pragma once

#include "core/game_state_types.h"
#include "d3d8.h"
#include "d3dx8math.h"

struct SMapLight;

// Bits of the character's flags word read by the drawing.
constexpr WORD CHR_HAS_SHADOW = 0x0001;
constexpr WORD CHR_NO_DIRECTIONS = 0x0002;       // the frame alone picks the picture
constexpr WORD CHR_OWN_ROTATION = 0x0100;        // its rotation angles instead of facing the camera
constexpr WORD CHR_NO_GLOW = 0x0200;             // left out of the glow pass
constexpr WORD CHR_ON_TOP = 0x0800;              // no depth test, the second blend preset
constexpr WORD CHR_NO_LIGHTS = 0x2000;           // no map lights, plain shadow colour
constexpr WORD CHR_EARLY_LIST = 0x8000;          // drawn from the early list

// The shadow flags byte.
constexpr BYTE CHR_SHADOW_SILHOUETTE = 0x01;
constexpr BYTE CHR_SHADOW_MODEL = 0x02;          // from the shadow target; no point-light shadows
constexpr BYTE CHR_SHADOW_ON_MESH = 0x04;        // laid onto the map's shadow mesh
constexpr BYTE CHR_SHADOW_BLOB = 0x08;
constexpr BYTE CHR_SHADOW_KEEP_HEIGHT = 0x10;    // not dropped to the ground
constexpr BYTE CHR_SHADOW_FLIP = 0x20;
constexpr BYTE CHR_SHADOW_HEIGHT_FADE = 0x40;
constexpr BYTE CHR_SHADOW_MODEL_BLEND = 0x80;

constexpr DWORD GAME_FLAG_A_NO_SUN_SHADOW = 0x40;
constexpr DWORD GAME_FLAG_A_NO_SEE_THROUGH = 0x10000;
constexpr DWORD GAME_FLAG_B_LOW_SHADOWS = 0x2;      // shadow quality 1, every caster a silhouette
constexpr DWORD GAME_FLAG_B_VIEW_BILLBOARD = 0x20000;
constexpr DWORD GAME_FLAG_B_DIR_FROM_EYE = 0x80000;  // directions from the heading to the eye
constexpr int AFTERIMAGE_COUNT = 32;
constexpr int FIELD_CHR_EARLY_LIST = 1;
constexpr int FIELD_CHR_LIST = 7;
constexpr float CHR_SUBMIT_MARGIN = 128.0f;      // pixels beyond the screen still submitted
constexpr int CHR_SILHOUETTE_ACTORS = 16;        // below quality 2 only these cast silhouettes
constexpr int CHR_SHADOW_PROBES = 10;

// The shadow flags byte and the models' shadow length factor (hundredths).
inline BYTE& ChrShadowFlags(SFieldChr& c) { return c.m_byProperty40; }
inline BYTE ChrShadowFlags(const SFieldChr& c) { return c.m_byProperty40; }
inline float ChrShadowLength(const SFieldChr& c) { return c.m_fProperty41; }

// What the field frame tells the character drawing about the pass it runs.
struct SChrFrameState {
    // The scene-texture pass renders the mirrored scene for reflections.
    bool bSceneTexture = false;
    // The leader's height that pass remembered.
    float fReflectionHeight = 0;
    // Blob shadows take this colour (0..1 per channel).
    D3DXVECTOR3 vShadowColor = D3DXVECTOR3(0, 0, 0);
    // The blob picture sits at u 0..0.25, v 0.5..0.75 of this texture.
    IDirect3DTexture8* pShadowTexture = nullptr;
};
extern SChrFrameState g_ChrFrame;

// Picture index on the chip page: frame x 8 + direction (0..7).
int GetChrDirFrame(const SFieldChr& c, float fFacing, float fYaw);

// Fades of the colour's alpha. A time of 0 (or less) sets the end alpha at once.
void FadeInChr(SFieldChr& c, int nMs);
void FadeOutChr(SFieldChr& c, int nMs);
bool IsChrFadeDone(const SFieldChr& c);
void UpdateChrFade(SFieldChr& c, float fMs);

// Afterimages: every interval ms a copy of the character is left behind,
// fading out over the fade time. An interval of 0 is off.
void SetAfterimage(SFieldChr& c, int nIntervalMs, int nFadeMs);
void ClearAfterimage(SFieldChr& c);
void ClearAfterimages();
// One character's afterimage countdown, then its fade.
void UpdateAfterimageTimer(SFieldChr& c, float fMs);
// Every field character not hidden or left out (from the last down), then
// the afterimages; once a frame.
void UpdateChrFades(float fMs);
void UpdateAfterimages(float fMs);

// The copies; one flagged CHR_HIDDEN is free. All are free from the start.
extern SFieldChr g_Afterimages[AFTERIMAGE_COUNT];

// The live sprite characters near the screen go to list 1 (flag
// CHR_EARLY_LIST) or 7, every afterimage to list 7. Once a frame, after the
// lists are cleared.
void SubmitFieldChrs();
// One character's quad; the display lists' callback.
void DrawFieldChr(SFieldChr* pChr);
// Fills the display lists' hooks for field characters.
void InstallFieldChrHooks();

// The shadow pass of the field frame: blobs first, then silhouettes.
void DrawShadows();
// The blob picture of g_ChrFrame: a round white disc whose alpha falls
// towards its rim, made once the device exists (no data file holds it).
bool CreateChrShadowTexture();
void ReleaseChrShadowTexture();
// The sun's and the lights' silhouettes of one character.
void DrawChrShadow(SFieldChr* pChr);
// The round shadow under one character, at half strength when bHalf.
void DrawChrBlobShadow(SFieldChr* pChr, bool bHalf);
void DrawChrSilhouetteShadow(SFieldChr* pChr, const D3DXVECTOR3& vLight, int nAlpha, float fHeading, float fLength,
                             bool bFlip);
void DrawChrOctreeShadow(SFieldChr* pChr, const D3DXVECTOR3& vLight, int nAlpha, float fHeading, float fLength,
                         bool bFlip);

// What the shadow pass draws for one character: a blob (none, full or
// half) now, and silhouettes in the second loop.
enum EBlobShadow { BLOB_NONE, BLOB_FULL, BLOB_HALF };
struct SChrShadowPlan {
    EBlobShadow eBlob;
    bool bCast;
    BYTE byFlags;  // the shadow flags as adjusted for the quality
};
SChrShadowPlan PlanChrShadow(const SFieldChr& c, int nActor, bool bModel, int nQuality, DWORD dwFlagsB);
// Length of a shadow cast from direction d: 0 straight down, 5 flat.
float GetShadowLength(const D3DXVECTOR3& d);
// A shadow-casting light's strength over a character d = position - light
// away; 0 when it casts nothing there.
int GetLightShadowAlpha(const SMapLight& light, const D3DXVECTOR3& d);
// The character's position, the probe points of the shadow mesh (the first
// is the position) and the texture matrix of the picture laid onto it.
void GetOctreeShadowProbes(const SFieldChr& c, float fHeading, float fLength, bool bFlip,
                           D3DXVECTOR3 aProbes[CHR_SHADOW_PROBES], D3DXMATRIX* pTexture);
