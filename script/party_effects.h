// Area effects a script lays on a field map: healing springs, damaging
// floors and places that keep starting a map effect at random intervals.
// They live beside the engine (not saved) and are cleared at scene resets.
#pragma once

#include <cstddef>

#include "win_types.h"

constexpr int FIELD_EFFECT_COUNT = 32;
constexpr WORD FIELD_EFFECT_ACTIVE = 0x02;
constexpr BYTE FIELD_EFFECT_DAMAGE = 1;
constexpr BYTE FIELD_EFFECT_SPAWN = 2;
constexpr BYTE FIELD_EFFECT_HEAL = 4;
constexpr BYTE FIELD_AREA_NONE = 0;
constexpr BYTE FIELD_AREA_CYLINDER = 1;
constexpr BYTE FIELD_AREA_BOX = 2;
constexpr BYTE FIELD_AREA_BELOW = 3;
constexpr float FIELD_EFFECT_WAIT_MS = 500;

// One area effect (40 bytes).
struct SFieldEffect {
    WORD m_wFlags;       // 0 = not in use
    WORD m_wAmount;      // heal percent, damage HP, or the spawned work's value
    WORD m_wPlacement;   // spawn: the map-effect placement
    WORD m_wMinMs;       // spawn: shortest interval
    WORD m_wMaxMs;       // spawn: longest interval
    BYTE m_byKind;
    BYTE m_byShape;
    float m_fArea[6];    // by shape (see AddFieldEffect)
    float m_fCountdown;  // spawn: ms to the next spawn
};
static_assert(sizeof(SFieldEffect) == 40);
static_assert(offsetof(SFieldEffect, m_byKind) == 10);
static_assert(offsetof(SFieldEffect, m_byShape) == 11);
static_assert(offsetof(SFieldEffect, m_fArea) == 12);
static_assert(offsetof(SFieldEffect, m_fCountdown) == 36);

extern SFieldEffect g_FieldEffects[FIELD_EFFECT_COUNT];

void InitFieldEffects();
void ClearFieldEffects();
bool AddFieldEffect(int nIndex, int nKind, int nFlags, int nAmount, int nPlacement, int nShape, float a, float b,
                    float c, float d, float e, float f);
// Operation 0 ORs the value into the flags, 1 clears those bits, 2 stores
// the number into 16-bit field `value` (0 amount, 1 placement, 2 shortest,
// 3 longest).
void ModifyFieldEffect(int nIndex, int nOp, int nValue, WORD wNumber);
void RerollFieldEffects();
void ApplyFieldEffects(float fFrameMs);
void StepFieldEffects(float fFrameMs);
inline void UpdateFieldEffects(float fFrameMs) { StepFieldEffects(fFrameMs); }
void ApplyFieldEffectTo(int nPos, SFieldEffect& e, float fFrameMs);
void FieldEffectHeal(int nPos, int nPercent, float fWaitMs);
void FieldEffectDamage(int nPos, int nAmount, float fWaitMs);
// Gives the effect works the party: the battle members, their field
// characters and the damage of effects that hurt the party (through
// FieldEffectDamage).
void InstallFieldEffectHooks();
