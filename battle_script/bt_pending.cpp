#include "battle_script/bt_pending.h"

#include "script/game_state.h"

namespace {
IDirect3DTexture8* s_pFace[8];
}

IDirect3DTexture8** GetBattleFaceSlot(int n) { return n >= 0 && n < 8 ? &s_pFace[n] : nullptr; }

void GetSymbolFaceCell(const SBtObjWork*, int* px, int* py)
{
    *px = 0;
    *py = 0;
}

int CalcExpGain(SBtObjWork*, SBtObjWork*)
{
    LogUnsetHook("CalcExpGain (pending)");
    return 0;
}

const char* GetBtObjNote(const SBtObjWork*) { return nullptr; }

void StartLevelUpEffect(SBtObjWork*) { LogUnsetHook("StartLevelUpEffect (pending)"); }
