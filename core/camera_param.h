// The camera's parameter block: the part of the camera state that is saved
// with the game (the game state holds one; the camera keeps a built-in one
// until a game is entered). A stored layout of 184 bytes.
#pragma once

#include <cstddef>

#include "win_types.h"

// Flags value while a shake moves the view.
constexpr WORD CAMERA_PARAM_VIEW_OFFSET = 2;

struct SCameraParam {
    WORD m_wFlags;
    WORD m_wPad;
    float m_vEye[3];      // orbit mode: relative to the target; fixed-eye mode: a world position
    float m_vTarget[3];
    float m_vUpAngle[3];  // yaw, pitch, roll applied to the up vector, degrees
    float m_fDistance;    // scale of the eye vector
    float m_fYaw;         // degrees, [0, 360), 0 = +z
    float m_fFov;         // vertical, radians
    float m_fRoll;        // degrees, after the look-at
    float m_vViewPos[3];  // the eye of the last update
    WORD m_wYawMin;
    WORD m_wYawMax;
    BYTE m_byReserved[112];
};
static_assert(sizeof(SCameraParam) == 184);
static_assert(offsetof(SCameraParam, m_wFlags) == 0);
static_assert(offsetof(SCameraParam, m_wPad) == 2);
static_assert(offsetof(SCameraParam, m_vEye) == 4);
static_assert(offsetof(SCameraParam, m_vTarget) == 16);
static_assert(offsetof(SCameraParam, m_vUpAngle) == 28);
static_assert(offsetof(SCameraParam, m_fDistance) == 40);
static_assert(offsetof(SCameraParam, m_fYaw) == 44);
static_assert(offsetof(SCameraParam, m_fFov) == 48);
static_assert(offsetof(SCameraParam, m_fRoll) == 52);
static_assert(offsetof(SCameraParam, m_vViewPos) == 56);
static_assert(offsetof(SCameraParam, m_wYawMin) == 68);
static_assert(offsetof(SCameraParam, m_wYawMax) == 70);
static_assert(offsetof(SCameraParam, m_byReserved) == 72);
