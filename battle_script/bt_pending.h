// Services of the battle core and its data loader that the battle screen
// needs and that are not in this tree yet. Each stand-in answers from plain
// storage or as if nothing were there; the owners' code replaces them.
#pragma once

#include "d3d8.h"
#include "win_types.h"

struct SBtObjWork;

// The face-texture slot of party panel n (0..7); null outside.
IDirect3DTexture8** GetBattleFaceSlot(int n);
// The object's 32 x 32 face tile on the symbol sheet (battle texture 3).
void GetSymbolFaceCell(const SBtObjWork* pObj, int* px, int* py);
// Experience the attacker's side gets for defeating the target.
// The target's note text from its status data; null when none.
const char* GetBtObjNote(const SBtObjWork* pObj);
// The level-up effect at the member's display position.
void StartLevelUpEffect(SBtObjWork* pObj);
