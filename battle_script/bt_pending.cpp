#include "battle_script/bt_pending.h"

#include "battle/battle.h"
#include "script/game_state.h"

namespace {
IDirect3DTexture8* s_pGuestFace[8 - BT_FACE_SLOTS];
}

// The party's faces are the ones the battle loaded; guests have none yet.
IDirect3DTexture8** GetBattleFaceSlot(int n)
{
    if (n >= 0 && n < BT_FACE_SLOTS)
        return &g_pBtFaceTexture[n];
    return n >= BT_FACE_SLOTS && n < 8 ? &s_pGuestFace[n - BT_FACE_SLOTS] : nullptr;
}

void GetSymbolFaceCell(const SBtObjWork*, int* px, int* py)
{
    *px = 0;
    *py = 0;
}


const char* GetBtObjNote(const SBtObjWork*) { return nullptr; }

void StartLevelUpEffect(SBtObjWork*) { LogUnsetHook("StartLevelUpEffect (pending)"); }
