// The scene light and the map's point lights, baked into the vertex colours
// of the map model and the map-object models, and asked by characters and
// particles at their own positions.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "render/obj_file.h"

constexpr int MAP_LIGHT_MAX = 64;
constexpr size_t SCENE_LIGHT_SIZE = 56;
constexpr size_t MAP_LIGHT_RECORD_SIZE = 32;

constexpr DWORD SCENE_LIGHT_LINEAR = 0x1;
constexpr WORD MAP_LIGHT_BY_NORMAL = 0x1;
constexpr WORD MAP_LIGHT_OFF = 0x2;
constexpr WORD MAP_LIGHT_SHADOWS = 0x4;
constexpr BYTE MAP_LIGHT_ALL = 255;

// Slot-0 draw flags of a material the baking reads.
constexpr DWORD BAKE_SKIP_SUBSET = 0x1000; // slot-0 draw flag: left unbaked
constexpr DWORD BAKE_NO_SPECULAR = 0x4;    // slot-0 draw flag: specular 0

#pragma pack(push, 1)
// The 32 bytes a direction change writes.
struct SLightDirection {
    D3DXVECTOR3 vDir;
    float fReserved[4];
    BYTE byAmbient;
    BYTE byReserved[3];
};
static_assert(sizeof(SLightDirection) == 32);

struct SSceneLight {
    DWORD dwMode;
    float fColor[3];
    float fReserved16;
    float fOverflow;
    SLightDirection dir;
};
static_assert(sizeof(SSceneLight) == SCENE_LIGHT_SIZE);
static_assert(offsetof(SSceneLight, fOverflow) == 20);
static_assert(offsetof(SSceneLight, dir) == 24);

struct SMapLight {
    D3DXVECTOR3 vPos;
    BYTE byReserved;
    BYTE byRed;
    BYTE byGreen;
    BYTE byBlue;
    float fIntensity;
    float fRange;
    float fReserved;
    WORD wFlags;
    WORD wReserved;
};
static_assert(sizeof(SMapLight) == MAP_LIGHT_RECORD_SIZE);
static_assert(offsetof(SMapLight, byRed) == 13);
static_assert(offsetof(SMapLight, fIntensity) == 16);
static_assert(offsetof(SMapLight, wFlags) == 28);
#pragma pack(pop)

struct SLightTurn {
    DWORD dwRunning;
    float fElapsed;
    float fDuration;
    SLightDirection start;
    SLightDirection target;
};

extern SSceneLight g_SceneLight;
extern SLightTurn g_LightTurn;
extern SMapLight g_MapLights[MAP_LIGHT_MAX];
extern WORD g_wMapLightCount;

void ResetSceneLight();
void SetLightColor(float r, float g, float b);
void SetLightDirection(const D3DXVECTOR3& vDir, BYTE byAmbient, DWORD dwMs);
void UpdateLightDirection(float fDt);
void SetMapLightFlags(BYTE byLight, WORD wBits);
void ClearMapLightFlags(BYTE byLight, WORD wBits);
void CalcLightAtVertex(const D3DXVECTOR3& vPos, const D3DXVECTOR3* pNormal, DWORD* pdwDiffuse, DWORD* pdwSpecular);
void CalcLightAtPoint(float x, float y, float z, DWORD* pdwDiffuse, DWORD* pdwSpecular);
// Bakes every vertex of the frame tree from the base colours (one pair per
// vertex, meshes in depth-first order; *pnBase counts through them).
void BakeLightsIntoModel(SObjFrame* pFrame, const std::vector<std::pair<DWORD, DWORD>>& base, size_t* pnBase,
                         const D3DXMATRIX& parent);
void BurnMapLight();
void MakeMapColorsGrey();

// Sets the hooks through which model drawing and surface effects read the
// light: the ambient level, the light vector and the scene's mesh count.
void InstallMapLightHooks();
