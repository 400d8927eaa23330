// The transitions into and out of a battle: picture wipes with a caption,
// the swirl and the wave of the captured frame, and the encounter model that
// carries the captured frame away over a backdrop. They run on the fade
// state of fade.h; the transition type picks one.
#pragma once

#include <cstddef>
#include <functional>

#include "d3d8.h"
#include "d3dx8math.h"
#include "win_types.h"
#include "core/hook_table.h"

class CObjFile;
struct SObjFrame;

constexpr BYTE FADE_TYPE_WIPE = 4;       // 4 to 14
constexpr BYTE FADE_TYPE_WIPE_LAST = 14;
constexpr BYTE FADE_TYPE_SWIRL = 30;
constexpr BYTE FADE_TYPE_WAVE = 31;

constexpr BYTE TRANSITION_FADE = 0;
constexpr BYTE TRANSITION_ZOOM_EFFECT = 3;
constexpr BYTE TRANSITION_LETTERBOX = 15;
constexpr BYTE TRANSITION_ENCOUNT = 16;
constexpr BYTE TRANSITION_SWIRL = 30;

// The wipe picture: 640 x 480 in the top left of 768 x 512, caption tiles
// to its right.
constexpr DWORD WIPE_PICTURE_ENTRY = 0x24000A;
constexpr int ENCOUNT_ARCHIVE = 32;
constexpr const char* ENCOUNT_MODEL = "encount.x3";
constexpr const char* ENCOUNT_BACKDROP = "ENCBACK._DS";
constexpr const char* ENCOUNT_SCREEN_MATERIAL = "screen.bmp";

// The swirl and the wave lay the captured frame on a grid of 40 x 40 cells.
constexpr int TRANSITION_GRID = 40;
constexpr int TRANSITION_GRID_VERTICES = TRANSITION_GRID * TRANSITION_GRID * 4;
constexpr int TRANSITION_GRID_INDICES = TRANSITION_GRID * TRANSITION_GRID * 6;

// Pre-transformed, coloured, one texture pair.
struct STransitionVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(STransitionVertex) == 28);
constexpr DWORD FVF_TRANSITION_VERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Calls into the field, the effects and the model code. Unset entries do
// nothing, except as named.
struct STransitionHooks {
    VRN_HOOK_TABLE(STransitionHooks);
    VRN_HOOK("field blur", pfnStopFeedbackBlur, void(int nMode));
    // The zoom's effect (effect slot 19) put at the encounter position.
    VRN_HOOK("effects", pfnPutZoomEffect, void(const D3DXVECTOR3* pPos));
    // The position of the field actor the encounter came from; false when
    // there is none (the camera target is used).
    VRN_HOOK("field", pfnGetEncountChrPosition, bool(D3DXVECTOR3* pPos));
    // Depth-only clear of the frame. Unset: the device's own clear.
    VRN_HOOK("field frame", pfnClearDepth, void());
    // The model loader (by name from an archive); false leaves *ppModel null.
    // A test seam: LoadXFile from the start, and when a test clears it.
    VRN_HOOK("render", pfnLoadModel, bool(const char* pszPath, CObjFile** ppModel, int nArchive));
    // Draws the posed model: the model's own drawing from the start, and
    // when a test clears it.
    VRN_HOOK("render", pfnDrawModel, void(CObjFile* pModel));
};
extern STransitionHooks g_TransitionHooks;

// Encounter model, backdrop and angle (degrees, 0..360).
struct SEncount {
    CObjFile* m_pModel;
    IDirect3DTexture8* m_pBackdrop;
    int m_nAngle;
};
extern SEncount g_Encount;

void StartTransitionOut();
void StartTransitionIn();
void StartWipe(float fSeconds);
void StartSwirlTransition();
void StartSwirlTransitionIn();
void StartWaveTransition(float fSeconds);

void DrawWipe(float fLevel);
void DrawSwirlTransition(float fLevel);
void DrawWaveTransition(float fLevel);

// Geometry of the swirl and the wave without drawing, in the order drawn;
// texture sizes of 0 give texture coordinates 0.
void BuildSwirlGrid(STransitionVertex* pVerts, float fLevel, int nWidth, int nHeight, int nTexWidth,
                    int nTexHeight);
void BuildWaveGrid(STransitionVertex* pVerts, float fLevel, int nWidth, int nHeight, int nTexWidth,
                   int nTexHeight);
const WORD* GetTransitionGridIndices();

void EncountInit();
void EncountTestInit();
void StartEncountTestFadeOut();
void StartEncountFadeIn();
void UpdateEncountMesh(int nAngle);
void MapCaptureOntoEncountMesh(int nAngle, SObjFrame* pFrame);
// For every "screen.bmp" material of the frame tree (children first): the
// capture becomes its texture and each vertex of its subsets gets the
// texture coordinates fnUV gives for its frame and model-space position
// (static 40-byte vertices only; a subset past its buffer is skipped with a
// log line naming the caller).
void MapScreenMaterials(SObjFrame* pFrame, const char* pszCaller,
                        const std::function<void(const SObjFrame&, const D3DXVECTOR3&, float*)>& fnUV);
void DrawEncount();
void ReleaseEncountMesh();
void ReleaseTransitionTextures();
void FadeRelease();
