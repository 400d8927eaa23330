// Field characters on the map: step length and walk cycle, where a
// character may stand (ground, walls, other characters, map objects), the
// forward move with pushing and sliding, grounding and falls, and the
// contact of characters with map objects (riding them, being attached to
// a frame of their models, doors).
#pragma once

#include "core/game_state_types.h"
#include "render/obj_file.h"
#include "core/hook_table.h"

// SFieldActor flags.
constexpr WORD ACTOR_FALLING = 0x0800;
constexpr WORD ACTOR_SOLID = 0x0040;
constexpr WORD ACTOR_OBJECT_CONTACT = 0x0020;

// SFieldChr flags (the kind and display flags word).
constexpr WORD CHR_HIDDEN = 0x0080;
constexpr WORD CHR_NO_COLLISION = 0x0040;
constexpr WORD CHR_PARTY = 0x4000;
constexpr WORD CHR_FIXED_WALK = 0x1000;
constexpr WORD CHR_GROUNDED = 0x0400;
constexpr WORD CHR_ATTACHED = 0x0004;
constexpr WORD CHR_ANIM_HELD = 0x0020;

constexpr float CHR_HEIGHT_OFFSET = 0.75f;
constexpr float CHR_BLOCK_DISTANCE = 0.6f;
constexpr float FALL_GRAVITY = 9.81f;
constexpr float FALL_TIME_SCALE = 0.0025f;
constexpr DWORD DOOR_INPUT_LOCK_MS = 150;

// What a character stands on or is attached to, per actor: a face or a
// frame of a map object's model.
struct SObjectContact {
    SObjFrame* pFrame;   // the frame touched or attached to, null: none
    WORD wObject;        // 0xFFFF: none
    SHORT sIndex;        // face or frame index, -1: none
};
extern SObjectContact g_ObjectContact[FIELD_ACTOR_COUNT];

// The actor of a character (its own index), or of an actor its character.
SFieldChr* GetFieldChr(int nActor);
SFieldActor* GetChrActor(const SFieldChr* pChr);

float GetActorStep(const SFieldActor* pActor);
void AdvanceChrAnim(SFieldChr* pChr);
void SetChrWalkAnim(SFieldActor* pActor);
// bReserved: the scenario commands' fifth argument, not read.
bool CanChrMoveTo(SFieldChr* pChr, float x, float y, float z, int nReserved = 0);
bool IsChrSpotFree(const SFieldChr* pChr, float x, float y, float z);
SFieldChr* FindChrNear(const SFieldChr* pChr, float x, float y, float z);
bool IsChrFreeOfObjects(SFieldChr* pChr, float x, float y, float z);
// The opposite sense: true when a map object is in the way.
bool IsChrBlockedByObjects(SFieldChr* pChr, float x, float y, float z);
bool MoveActorForward(SFieldActor* pActor);
bool PutChrOnGround(SFieldChr* pChr, bool bHigh);
void DropChrToGround(SFieldChr* pChr);
void StartChrFall(SFieldActor* pActor);
void EndChrFall(SFieldActor* pActor);
float GetChrFallHeight(SFieldActor* pActor);
float GetChrAngleTo(const SFieldChr* pA, const SFieldChr* pB);
float GetChrDistance(const SFieldChr* pA, const SFieldChr* pB);
void AttachChrToObject(int nActor, int nObject, const char* pszFrame);
void RelinkChrAttachments();
void UpdateFieldActors();
void CheckMapObjectContact();
// Clears the contact records; unless bKeep, their object and index too.
void ResetActorLinks(bool bKeep);

// Map-object ground and walls along a probe (actors in contact only).
bool FindMapObjectGround(SFieldChr* pChr, const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* pOut);
bool FindMapObjectWall(SFieldChr* pChr, const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DXVECTOR3* pOut);

// The party movement's follow trail, until it is built in this library.
// Unset: nothing.
struct SActorPhysicsHooks {
    VRN_HOOK_TABLE(SActorPhysicsHooks);
    // The leader was carried to a new point: push it onto the follow trail.
    VRN_HOOK("field", pfnPushLeaderTrail, void());
};
extern SActorPhysicsHooks g_ActorPhysicsHooks;
