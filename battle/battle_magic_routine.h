// The per-magic routines: each plays one kind of action on the screen, one
// step per frame on the acting object's step counter (100 ends it).
#pragma once

#include "battle/battle_records.h"

using MagRoutine = void (*)(SBtObjWork* pObj);

constexpr int BT_MAGIC_ROUTINES = 410;

// The routine of magic number n; null when it has none (or n is past the table).
MagRoutine GetMagicRoutine(int n);

// Script numbers of crafts and Z-Crafts; -1 when the character has no base.
int GetCraftScriptNo(const SBtObjWork* pObj, int nCraft);
int GetZCraftScriptNo(const SBtObjWork* pObj, int nCraft);

void MagScript0(SBtObjWork* pObj);
void MagScriptAttack(SBtObjWork* pObj);
void MagScriptCraft(SBtObjWork* pObj);
void MagScriptZCraft(SBtObjWork* pObj);
void MagScript5(SBtObjWork* pObj);
void MagScript7(SBtObjWork* pObj);
void MagScript303(SBtObjWork* pObj);
void MagScript304(SBtObjWork* pObj);
void MagScript308(SBtObjWork* pObj);
void MagScriptWalk(SBtObjWork* pObj);
