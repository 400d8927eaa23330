/*
 * Picks a character's picture for the viewing direction and runs alpha fades and afterimages. A
 * fade keeps its exact alpha in m_fFadeAlpha and writes the whole part into the top byte of
 * m_dwColor, which the drawing reads. Once a frame UpdateChrFades counts down the characters'
 * timers, which drop fading copies into the shared g_Afterimages pool, and then fades the copies
 * and frees those that have reached alpha 0.
 */
#include "field/field_chr.h"

#include <cmath>

#include "core/math_util.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/field_state.h"

SFieldChr g_Afterimages[AFTERIMAGE_COUNT];

namespace {

// The copies start free: a zeroed copy would count as a character in use.
struct AfterimagesFreeAtStart {
    // Objects of one source file are constructed in the order they are defined, so g_Afterimages
    // has to stay above this one.
    AfterimagesFreeAtStart() { ClearAfterimages(); }
} s_afterimagesFree;

void LeaveAfterimage(const SFieldChr& c)
{
    // The first free slot is taken; with all 32 in use, no copy is left this time.
    for (SFieldChr& copy : g_Afterimages) {
        if (copy.m_wKind & CHR_HIDDEN) {
            copy = c;
            FadeOutChr(copy, c.m_sAfterimageFade);
            return;
        }
    }
}

}  // namespace

int GetChrDirFrame(const SFieldChr& c, float fFacing, float fYaw)
{
    if (c.m_wKind & CHR_NO_DIRECTIONS)
        return c.m_wFrame;
    int nDir;
    if (FieldGameFlagsB() & GAME_FLAG_B_DIR_FROM_EYE) {
        D3DXVECTOR3 d(g_Camera.m_vEyePos.x - c.m_vPos[0], g_Camera.m_vEyePos.y - c.m_vPos[1],
                      g_Camera.m_vEyePos.z - c.m_vPos[2]);
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len > 0)
            d = D3DXVECTOR3(d.x / len, d.y / len, d.z / len);
        const float h = GetAngleDeg(d.z, d.x);
        // The added 22.5 centres each 45 degree sector on its direction.
        const int a = WrapDegreesInt(static_cast<int>(std::floor(fFacing + 22.5f - h)));
        nDir = (a / 45 + 6) % 8;
    } else {
        // Facing 90 with yaw 0 gives 112, sector 2 and direction 4.
        const int a = WrapDegreesInt(static_cast<int>(std::floor(fFacing + 22.5f - fYaw)) % 360);
        nDir = (a / 45 + 2) % 8;
    }
    return c.m_wFrame * 8 + nDir;
}

void FadeInChr(SFieldChr& c, int nMs)
{
    if (nMs > 0) {
        c.m_fFadeAlpha = 0;
        c.m_fFadeRate = 255.0f / static_cast<float>(nMs);
        // A tiny first step writes the starting alpha into the colour at once, so the character
        // doesn't show at its old alpha until the next update.
        UpdateChrFade(c, 0.1f);
    } else {
        c.m_fFadeAlpha = 255;
        c.m_fFadeRate = 0;
        c.m_dwColor = SetColorAlpha(c.m_dwColor, 0xFF000000u);
    }
}

void FadeOutChr(SFieldChr& c, int nMs)
{
    if (nMs > 0) {
        // The fade starts at the present alpha but runs at the rate for a full 255, so a character
        // at 128 is gone in about half of nMs.
        c.m_fFadeAlpha = static_cast<float>(c.m_dwColor >> 24);
        c.m_fFadeRate = -255.0f / static_cast<float>(nMs);
        UpdateChrFade(c, 0.1f);
    } else {
        c.m_fFadeAlpha = 0;
        c.m_fFadeRate = 0;
        c.m_dwColor = SetColorAlpha(c.m_dwColor, 0);
    }
}

bool IsChrFadeDone(const SFieldChr& c) { return c.m_fFadeRate == 0; }

void UpdateChrFade(SFieldChr& c, float fMs)
{
    // With no fade running the colour is left alone, so an alpha set elsewhere survives.
    if (c.m_fFadeRate == 0)
        return;
    c.m_fFadeAlpha += c.m_fFadeRate * fMs;
    if (c.m_fFadeAlpha >= 255) {
        c.m_fFadeAlpha = 255;
        c.m_fFadeRate = 0;
    } else if (c.m_fFadeAlpha <= 0) {
        c.m_fFadeAlpha = 0;
        c.m_fFadeRate = 0;
    }
    c.m_dwColor = SetColorAlpha(c.m_dwColor, static_cast<DWORD>(c.m_fFadeAlpha) << 24);
}

void SetAfterimage(SFieldChr& c, int nIntervalMs, int nFadeMs)
{
    // With the time at 0 the next update leaves the first copy without waiting for an interval.
    c.m_fAfterimageTime = 0;
    c.m_sAfterimageInterval = static_cast<SHORT>(nIntervalMs);
    c.m_sAfterimageFade = static_cast<SHORT>(nFadeMs);
}

void ClearAfterimage(SFieldChr& c)
{
    c.m_sAfterimageInterval = 0;
    c.m_sAfterimageFade = 0;
}

void ClearAfterimages()
{
    for (SFieldChr& copy : g_Afterimages)
        copy.m_wKind |= CHR_HIDDEN;
}

void UpdateAfterimageTimer(SFieldChr& c, float fMs)
{
    if (c.m_sAfterimageInterval != 0) {
        c.m_fAfterimageTime -= fMs;
        if (c.m_fAfterimageTime < 0) {
            // The overshoot is dropped and at most one copy is left per call. An interval of 100
            // ms at 16 ms a frame gives a copy every 7 frames.
            c.m_fAfterimageTime = c.m_sAfterimageInterval;
            LeaveAfterimage(c);
        }
    }
    UpdateChrFade(c, fMs);
}

void UpdateChrFades(float fMs)
{
    SFieldChr* chrs = FieldRecord().m_FieldChr;
    for (int i = FIELD_ACTOR_COUNT - 1; i >= 0; --i) {
        if (chrs[i].m_wKind & (CHR_HIDDEN | CHR_NO_CONTACT))
            continue;
        UpdateAfterimageTimer(chrs[i], fMs);
    }
    UpdateAfterimages(fMs);
}

void UpdateAfterimages(float fMs)
{
    for (SFieldChr& copy : g_Afterimages) {
        if (copy.m_wKind & CHR_HIDDEN)
            continue;
        UpdateChrFade(copy, fMs);
        if (copy.m_fFadeAlpha <= 0)
            copy.m_wKind |= CHR_HIDDEN;
    }
}
