// Effect calls the field frame makes directly; the effects library
// provides them.
#pragma once

// Adds the live particles to the display lists; with bMenuOnly only those of
// effects that keep moving in menus.
void SubmitEffects(bool bMenuOnly = false);
void DrawEffectGlowList();
void DrawTrailBuffers();
void HideMapEffects();
void ShowMapEffects();
