// Minimal stand-ins for services the presentation commands call before
// their owners are merged: position codes, effect slots, selectors,
// balloons, the caption line, battle voices and the battle music.
#include <cstdio>

#include "battle/battle_present.h"
#include "battle_script/bs_opcode.h"
#include "battle_script/bs_present_pending.h"
#include "core/debug_log.h"
#include "core/sound_effect.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "field/effect_work.h"

namespace {

SBtObjWork* TargetAtCursor(SBtObjWork* p)
{
    if (!p || p->byTargetCur >= p->byTargetNum || p->byTargetCur >= BT_TARGET_MAX)
        return nullptr;
    return BtObj(p->wTarget[p->byTargetCur]);
}

D3DXVECTOR3 Pos(const SBtObjWork* p)
{
    const float* v = p->pDisp->Chr.m_vPos;
    return D3DXVECTOR3(v[0], v[1], v[2]);
}

} // namespace

SBtObjWork* BsResolve(CBattle& bt, SBtObjWork* pActing, BYTE bySelector)
{
    switch (bySelector) {
    case 255:
        return pActing;
    case 254: {
        SBtObjWork* p = TargetAtCursor(pActing);
        if (!p)
            DebugTrace("Target Counter is Over.");
        return p;
    }
    case 234:
        return bt.GetChainMember(0);
    default:
        return bySelector <= 20 ? BtObj(bySelector) : nullptr;
    }
}

void CBattle::GetScriptPoint(SBtObjWork* pActing, SBtObjWork* pSelected, BYTE byCode, D3DXVECTOR3* pV)
{
    D3DXVECTOR3 c;
    if (byCode <= 20) {
        *pV += Pos(&g_BtObjWork[byCode]);
        return;
    }
    switch (byCode) {
    case 255:
        if (pActing)
            *pV += Pos(pActing);
        break;
    case 254:
        if (SBtObjWork* t = TargetAtCursor(pActing))
            *pV += Pos(t);
        break;
    case 249:
        if (pActing)
            *pV += Pos(pActing) + pActing->pDisp->vCentreOffset;
        break;
    case 248:
        if (SBtObjWork* t = TargetAtCursor(pActing))
            *pV += Pos(t) + t->pDisp->vCentreOffset;
        break;
    case 243:
        pV->x += 8.0f;
        pV->z += 8.0f;
        break;
    case 242:
    case 244:
    case 252:
        if (pActing) {
            GetTargetsCentre(&c, pActing, false);
            if (byCode == 242)
                c.y = 0.0f;
            *pV += c;
        }
        break;
    case 251:
        if (pActing) {
            pV->x += pActing->sTargetX;
            pV->z += pActing->sTargetZ;
        }
        break;
    case 250:
        g_Camera.GetTarget(&c);
        *pV += c;
        break;
    case 240:
        if (pSelected)
            *pV += pSelected->pDisp->vSavedPoint;
        break;
    case 238:
        if (pSelected)
            *pV += pSelected->vGoal;
        break;
    default:
        break;
    }
}

void CBattle::PlayBattleBgm() { DebugPrintf("PlayBattleBgm %u (stand-in)\n", m_dwBgmNo); }

SEffectData** GetEffectDataSlot(WORD wNumber, SBtObjWork* pActing)
{
    if (wNumber < EFFECT_SLOTS)
        return &g_EffectSlot[wNumber];
    if (wNumber == 128)
        return &g_EffectSlot[13];
    if (wNumber >= 256 && wNumber < 272 && pActing)
        return &pActing->hEffectData[wNumber - 256];
    return nullptr;
}

CBattleEffect** GetEffectHandleSlot(SBtObjWork* pObj, WORD wNumber)
{
    return pObj && wNumber < BT_OBJ_EFFECTS ? &pObj->hEffect[wNumber] : nullptr;
}

SBsPendingText g_BsPendingBalloon, g_BsPendingCaption;

namespace {

void Record(SBsPendingText& r, SBtChrDisp* pOwner, const char* pszText, DWORD dwMs)
{
    r.pOwner = pOwner;
    std::snprintf(r.szText, sizeof(r.szText), "%s", pszText ? pszText : "");
    r.dwMs = dwMs;
    ++r.nCount;
}

} // namespace

void BattleBalloon_Open(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs)
{
    Record(g_BsPendingBalloon, pOwner, pszText, dwMs);
}

bool BattleBalloon_IsAnyOpen() { return false; }

void BattleCaption_Open(const char* pszText, int nMs) { Record(g_BsPendingCaption, nullptr, pszText, nMs); }

bool BattleCaption_IsOpen() { return false; }

void BattleSePlay(WORD wNo) { SoundEffectPlay(wNo, true, false, 0, false); }
