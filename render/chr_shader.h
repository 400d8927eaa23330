// The character vertex shader of billboarded sprites and the flat
// primitives: which program of the shader table, and its constants.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

// Shader-table entries the character drawing picks from.
constexpr int VS_CHR = 0;
constexpr int VS_CHR_SPOT = 1;
constexpr int VS_CHR_SPOT2 = 2;
constexpr int VS_CHR_GRADIENT = 8;
constexpr int VS_CHR2 = 21;

// Flag-word bits read here beyond the blend presets.
constexpr DWORD CHR_FLAG_PLAIN_LIGHT = 0x1000;
constexpr DWORD CHR_FLAG_GRADIENT = 0x2000;

// Constant registers of the character programs.
constexpr DWORD CHR_REG_ZERO1 = 1;
constexpr DWORD CHR_REG_WORLD_VIEW_PROJ = 2;  // 4 registers
constexpr DWORD CHR_REG_SCREEN_MAP = 6;
constexpr DWORD CHR_REG_COLOR_B = 7;
constexpr DWORD CHR_REG_COLOR = 8;
constexpr DWORD CHR_REG_WORLD = 9;  // 4 registers
constexpr DWORD CHR_REG_ZERO17 = 17;
constexpr DWORD CHR_REG_ONE = 22;

// World null means identity. Brightness scales all four colour channels.
void SetChrSpriteShader(const D3DXMATRIX* pWorld, DWORD dwFlags, BYTE bNoSpot, float fBrightness);
// Two colours (r, g, b, a floats, 0..1) for registers 8 and 7.
void SetChrSpriteShader2(const D3DXMATRIX* pWorld, DWORD dwFlags, const D3DXVECTOR4* pColorA,
                         const D3DXVECTOR4* pColorB, BYTE bNoSpot);
