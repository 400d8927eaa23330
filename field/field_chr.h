// Field characters as pictures: the direction pick for the chip sheet,
// alpha fades and the fading afterimages that characters leave behind.
// The battle uses the direction pick and the fades for its own characters.
#pragma once

#include "core/game_state_types.h"

constexpr WORD CHR_NO_DIRECTIONS = 0x0002;       // the frame alone picks the picture
constexpr DWORD GAME_FLAG_B_DIR_FROM_EYE = 0x80000;  // directions from the heading to the eye
constexpr int AFTERIMAGE_COUNT = 32;

// Picture index on the chip page: frame x 8 + direction (0..7).
int GetChrDirFrame(const SFieldChr& c, float fFacing, float fYaw);

// Fades of the colour's alpha. A time of 0 (or less) sets the end alpha at once.
void FadeInChr(SFieldChr& c, int nMs);
void FadeOutChr(SFieldChr& c, int nMs);
bool IsChrFadeDone(const SFieldChr& c);
void UpdateChrFade(SFieldChr& c, float fMs);

// Afterimages: every interval ms a copy of the character is left behind,
// fading out over the fade time. An interval of 0 is off.
void SetAfterimage(SFieldChr& c, int nIntervalMs, int nFadeMs);
void ClearAfterimage(SFieldChr& c);
void ClearAfterimages();
// One character's afterimage countdown, then its fade.
void UpdateAfterimageTimer(SFieldChr& c, float fMs);
// Every field character not hidden or left out (from the last down), then
// the afterimages; once a frame.
void UpdateChrFades(float fMs);
void UpdateAfterimages(float fMs);

// The copies; one flagged CHR_HIDDEN is free. All are free from the start.
extern SFieldChr g_Afterimages[AFTERIMAGE_COUNT];
