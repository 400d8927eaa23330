// Display lists: twelve fixed lists that order translucent, camera-facing
// things (battle characters, field characters, particles) far to near and
// draw them through their owners' routines.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"
#include "core/hook_table.h"

constexpr int DISP_LIST_COUNT = 12;
constexpr int DISP_LIST_CAPACITY = 1024;
constexpr INT DISP_KIND_BATTLE = 1;
constexpr INT DISP_KIND_FIELD_CHR = 2;
constexpr INT DISP_KIND_PARTICLE = 7;
constexpr DWORD FIELD_CHR_PARTY = 0x4000;

struct SBtChrDisp;
struct SFieldChr;
struct SParticleWork;

struct SDispObject {
    INT nDepth;
    BYTE byOrder;
    INT nKind;
    void* pObject;
};

// What the lists need from the battle, the field and the particles.
struct SDispListHooks {
    VRN_HOOK_TABLE(SDispListHooks);
    VRN_HOOK("battle", pfnGetBattlePosition, void(const SBtChrDisp* p, D3DXVECTOR3* pPos));
    VRN_HOOK("battle", pfnDrawBattleObject, void(SBtChrDisp* p));
    VRN_HOOK("field characters", pfnGetFieldChr, void(const SFieldChr* p, D3DXVECTOR3* pPos, DWORD* pdwFlags, BYTE* pbyOrder));
    VRN_HOOK("field characters", pfnDrawFieldChr, void(SFieldChr* p));
    VRN_HOOK("effects", pfnGetParticle, void(SParticleWork* p, D3DXVECTOR3* pPos, BYTE* pbyOrder));
    VRN_HOOK("effects", pfnDrawParticle, void(SParticleWork* p));
    VRN_HOOK("field", pfnIsGrayAccessoryOn, bool(int nWho));
    // The camera's view-projection matrix; unset: identity.
    VRN_HOOK("field camera", pfnGetViewProj, const D3DXMATRIX*());
};
extern SDispListHooks g_DispListHooks;

class CDispList {
public:
    void Clear();
    int AddDispObject(SBtChrDisp* p);
    int AddDispObject(SFieldChr* p);
    int AddDispObject(SParticleWork* p);
    void Sort();
    void Draw();

    SDispObject m_Entries[DISP_LIST_CAPACITY];
    INT m_nCount;
};

extern CDispList g_DispList[DISP_LIST_COUNT];

void InitDispLists();
void ClearDispLists();
// Depth along the view direction x 1000, truncated toward zero.
INT GetViewDepth(const D3DXVECTOR3& v);
// Negative when a draws before b: far first, then the smaller tie-break.
int CompareDispObject(const SDispObject& a, const SDispObject& b);
