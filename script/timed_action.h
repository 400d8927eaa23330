// Timed actions of script threads: the walks, turns, jumps, circle walks,
// motion paths, animation ranges, sways, colour and sprite-angle fades,
// camera moves and effect-colour fades that a thread runs over several
// frames, their start routines and their per-frame updaters, and the four
// motion-path slots.
#pragma once

#include "core/game_state_types.h"

// Timed-action states (the thread's state byte while one runs).
constexpr BYTE TA_WALK_RANDOM = 3;
constexpr BYTE TA_WALK_TURN = 4;
constexpr BYTE TA_WALK = 5;
constexpr BYTE TA_WALK_CHR_TURN = 6;
constexpr BYTE TA_WALK_CHR = 7;
constexpr BYTE TA_TURN_CHR = 8;
constexpr BYTE TA_TURN = 9;
constexpr BYTE TA_JUMP = 10;
constexpr BYTE TA_WALK_AROUND = 11;
constexpr BYTE TA_MOTION = 12;
constexpr BYTE TA_ANIME_RANGE = 13;
constexpr BYTE TA_SWAY = 14;
constexpr BYTE TA_COLOR = 15;
constexpr BYTE TA_COLOR2 = 16;
constexpr BYTE TA_CAMERA_MOVE = 18;
constexpr BYTE TA_CAMERA_LOOK_AT = 19;
constexpr BYTE TA_CAMERA_DISTANCE = 20;
constexpr BYTE TA_CAMERA_ROTATE = 21;
constexpr BYTE TA_CAMERA_FOV = 23;
constexpr BYTE TA_CAMERA_ROLL = 24;
constexpr BYTE TA_CHR_ROTATE = 25;
constexpr BYTE TA_EFFECT_COLOR = 26;

constexpr int MOTION_SLOT_COUNT = 4;

// Fills the engine's updater table with the updaters of states 3..26.
void InstallTimedActions();

// ---- motion-path slots ----
void InitMotionSlots();
// Frees all four (the scene reset).
void ClearMotionSlots();
// The first free slot (no points), -1 when all four are in use.
int AllocMotionSlot();
// The slot a thread holds (its work word), null for none.
struct CShortPath;
CShortPath* GetMotionSlot(const SScriptThread* pThread);
void BindMotionSlot(SScriptThread* pThread, WORD wActor);
void SetMotionSlot(SScriptThread* pThread, float x, float y, float z);

// ---- start routines (actor: a resolved script actor) ----
// Those returning bool report whether an action was started; when not, its
// end value is already applied.
void StartWalkRandom(SScriptThread* pThread, WORD wActor, float x1, float z1, float x2, float z2, float fSpeed);
void StartWalkTo(SScriptThread* pThread, WORD wActor, const float* pTarget, float fSpeed, bool bTurn,
                 bool bKeepPose);
void StartWalkToChr(SScriptThread* pThread, WORD wActor, WORD wOther, float fDistance, float fSpeed, bool bTurn,
                    bool bKeepPose);
void StartWalkDir(SScriptThread* pThread, WORD wActor, float fAngle, float fDistance, float fSpeed, bool bTurn,
                  bool bKeepPose);
bool StartTurn(SScriptThread* pThread, WORD wActor, float fAngle, float fSpeed);
bool StartTurnToChr(SScriptThread* pThread, WORD wActor, WORD wOther, float fSpeed);
bool StartTurnToPos(SScriptThread* pThread, WORD wActor, float x, float z, float fSpeed);
void StartJump(SScriptThread* pThread, WORD wActor, const float* pOffset, float fHeight, float fGravity);
void StartWalkAround(SScriptThread* pThread, WORD wActor, float cx, float cz, float fAngle, float fSpeed,
                     int nFacing);
bool StartMotion(SScriptThread* pThread, WORD wActor, float fSpeed, BYTE byFlags);
void StartAnimeRange(SScriptThread* pThread, WORD wActor, BYTE byFirst, BYTE byLast, float fRate);
void StartChrSway(SScriptThread* pThread, WORD wActor, float fAmplitude, float fHeight, DWORD dwMs, float fRate);
bool StartChrColor(SScriptThread* pThread, WORD wActor, BYTE r, BYTE g, BYTE b, BYTE a, DWORD dwMs);
bool StartChrColor2(SScriptThread* pThread, WORD wActor, BYTE r, BYTE g, BYTE b, DWORD dwMs);
bool StartCameraMove(SScriptThread* pThread, const float* pPoint, DWORD dwMs);
bool StartCameraLookAt(SScriptThread* pThread, const float* pPoint, DWORD dwMs);
bool StartCameraLookAtChr(SScriptThread* pThread, WORD wActor, DWORD dwMs);
bool StartCameraDistance(SScriptThread* pThread, float fValue, DWORD dwMs);
bool StartCameraFov(SScriptThread* pThread, float fValue, DWORD dwMs);
bool StartCameraRoll(SScriptThread* pThread, float fValue, DWORD dwMs);
bool StartCameraRotate(SScriptThread* pThread, float fValue, DWORD dwMs);
bool StartChrRotate(SScriptThread* pThread, WORD wActor, float a, float b, float c, DWORD dwMs);
bool ScpEffectColorInit(SScriptThread* pThread, BYTE bySet, BYTE byWork, BYTE r, BYTE g, BYTE b, BYTE a,
                        DWORD dwMs);
// The camera's eye parameter := the actor's position minus the target.
void CameraFollowChr(WORD wActor);

// ---- helpers shared with the actor commands ----
// The records a resolved actor moves (actor 0's for 128 and above).
SFieldChr& TimedChr(WORD wActor);
SFieldActor& TimedActor(WORD wActor);
// Moves the character when the spot is free (and, with bCheck, reachable).
bool MoveActorChecked(WORD wActor, float x, float y, float z, bool bCheck);
// The 45-degree sector of a heading relative to the camera (0..7).
int GetDir8(float fAngle);
