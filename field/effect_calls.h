// Effect calls the field frame makes directly; the effects library
// provides them.
#pragma once

void SubmitEffects();
void DrawEffectGlowList();
void DrawTrailBuffers();
void HideMapEffects();
void ShowMapEffects();
