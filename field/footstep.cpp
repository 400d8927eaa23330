/*
 * Puts footstep effects and plays footstep sounds from a table of step types, with one type for
 * heights at or above a split and one for those below. SetMapStepEffect picks both types and loads
 * their effects; UpdateGroundType then follows an actor's animation frame and acts when it changes
 * to certain values. The two share g_StepState.
 */
#include "field/footstep.h"

#include <cstdio>
#include <cstring>

#include "core/sound_effect.h"
#include "field/actor_physics.h"
#include "field/effect_work.h"
#include "field/field_record.h"

const SStepType g_StepTypes[STEP_TYPES] = {
    {{26, 27, 28, 29}, 0.055f, "snddst0"}, {{26, 27, 28, 29}, 0.0f, nullptr},
    {{26, 27, 28, 29}, 0.0f, "snddst0"},   {{26, 27, 28, 29}, 0.0f, "step03"},
    {{34, 35, 36, 37}, 0.0f, "step04"},    {{34, 35, 36, 37}, 0.0f, "step05"},
    {{26, 27, 28, 29}, 0.0f, nullptr},
};

SStepState g_StepState = {1, 1, -99999.0f, nullptr, nullptr, 0, {}, -1};

namespace {

// A changed type below 7 swaps its loaded effect for the new row's.
void ChangeStepType(BYTE* pbyType, SEffectData** ppEffect, BYTE byNew)
{
    // A value of 7 or more leaves the old type and its effect in place.
    if (byNew == *pbyType || byNew >= STEP_TYPES)
        return;
    *pbyType = byNew;
    CEffectMngr::Release(ppEffect);
    *ppEffect = nullptr;
    if (const char* pszName = g_StepTypes[byNew].pszEffect) {
        char szPath[64];
        std::snprintf(szPath, sizeof(szPath), "map\\%s.eff", pszName);
        LoadEffect(ppEffect, szPath, false);
    }
}

} // namespace

void ResetGroundTypes()
{
    g_StepState.fSplit = -99999.0f;
    g_StepState.byUpper = 1;
    g_StepState.byLower = 1;
    g_StepState.byCounter = 0;
    std::memset(g_StepState.byLastFrame, 0, sizeof(g_StepState.byLastFrame));
}

void SetMapStepEffect(BYTE byUpper, BYTE byLower, float fSplit)
{
    ChangeStepType(&g_StepState.byUpper, &g_StepState.pUpperEffect, byUpper);
    ChangeStepType(&g_StepState.byLower, &g_StepState.pLowerEffect, byLower);
    g_StepState.fSplit = fSplit;
}

void UpdateGroundType(int nActor)
{
    if (nActor < 0 || nActor > 16)
        return;
    const SFieldChr* c = GetFieldChr(nActor);
    const BYTE byFrame = static_cast<BYTE>(c->m_wFrame);
    // A frame held over several updates acts only once.
    if (byFrame == g_StepState.byLastFrame[nActor])
        return;
    g_StepState.byLastFrame[nActor] = byFrame;
    const bool bUpper = c->m_vPos[1] >= g_StepState.fSplit;
    const SStepType& row = g_StepTypes[bUpper ? g_StepState.byUpper : g_StepState.byLower];
    // Effects go to any actor faster than the row's minimum speed; the sounds further down are for
    // actor 0 alone, at any speed.
    if (byFrame == 2 || byFrame == 6) {
        SEffectData* pEffect = bUpper ? g_StepState.pUpperEffect : g_StepState.pLowerEffect;
        const SFieldActor& a = FieldRecord().m_FieldActor[nActor];
        if (a.m_fSpeed > row.fMinSpeed && pEffect) {
            const D3DXVECTOR3 pos(c->m_vPos[0], c->m_vPos[1] + 0.1f, c->m_vPos[2]);
            const D3DXVECTOR3 rot(c->m_fDir, 0, 0), scale(1, 1, 1);
            PutEffectAt(nullptr, nullptr, &pos, nullptr, nullptr, &rot, &scale, nullptr, pEffect, nullptr, 0, 1, 0);
        }
    }
    if (nActor == 0 && (byFrame == 3 || byFrame == 7)) {
        // The counter moves before it is used, so after a reset type 1 plays 27, 28, 29 and then
        // 26.
        g_StepState.byCounter = static_cast<BYTE>((g_StepState.byCounter + 1) % 4);
        g_StepState.nLastSound = row.nSound[g_StepState.byCounter];
        SoundEffectPlay(g_StepState.nLastSound, false, false, 0, false);
    }
}
