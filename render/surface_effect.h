// Which special material effects the device can show (metal, sphere
// environment map, reflection, screen copy, glow), decided once per device;
// the texture stages and constants of the map materials that use them; the
// drifting cloud shadow; and the plain set-up the effects return to.
#pragma once

#include "d3d8.h"
#include "d3dx8math.h"

struct SObjMaterial;

// Shader-table entries of the material effects.
constexpr int VS_MAP_ENV = 7;
constexpr int VS_SKN_ENV = 11;
constexpr int VS_MAP_REFLECT = 14;
constexpr int VS_MAP_METAL = 15;
constexpr int VS_SKN_METAL = 16;
constexpr int VS_MAP_METAL_SPOT = 17;
// Constant registers they load.
constexpr DWORD EFFECT_REG_SHARE = 1;
constexpr DWORD EFFECT_REG_VIEW = 18;

constexpr int CLOUD_SHADOW_ARCHIVE = 51;
constexpr const char* CLOUD_SHADOW_TEXTURE = "cloudsd._DS";

struct SSurfaceEffectSwitches {
    BYTE m_bMetal;
    BYTE m_bSphereEnv;
    BYTE m_bReflection;
    BYTE m_bScreenCopy;
    BYTE m_bGlow;
};
extern SSurfaceEffectSwitches g_SurfaceEffects;

// Set by the map-object and battle-object passes, cleared by the map pass:
// objects get a share of the scene's ambient light in the effects.
extern BYTE g_bObjectsDrawn;
// "cloudsd._DS", null when it could not be loaded.
extern IDirect3DTexture8* g_pCloudShadowTexture;

// The switches, and the cloud-shadow texture (device creation and rebuild).
// Also hands the effects below to model drawing where nothing else has.
void InitSurfaceEffects();
bool SupportsBumpMapping(IDirect3DDevice8* pDevice);
void ResetTextureStages();
void DisableStage1();
// Stage 1: the cloud shadow multiplied in, wrapping. Its coordinates are the
// world position x 0.02 plus the clock's drift, made by the vertex programs
// (and by the translucency sorter for its own vertices).
void SetCloudShadowStage();

// The material's base texture is slot 0's; the second texture is slot 1's,
// whose draw flags choose how it is combined (0x4 add, 0x40 multiply, else
// blend by its alpha); the effect parameter is slot 0's specular power.
// The world matrix is the model drawing's; the effects need none of their own.
void MetalEffect(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld);
void MetalEnvEffect(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld);
void SphereEnvEffect(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld);
// The reflected scene, drawn into the glow target, added on stage 1.
void ReflectionEffect(SObjMaterial* pMat, bool bSkinned, const D3DXMATRIX* pWorld);
