// The small label in the lower left corner that fades in and out after an
// autosave.
#pragma once

#include "render/sprite.h"
#include "win_types.h"

enum ECornerLabelState : SHORT {
    CORNER_LABEL_HIDDEN = 0,
    CORNER_LABEL_START = 1,
    CORNER_LABEL_FADING_IN = 2,
    CORNER_LABEL_FADING_OUT = 3,
};
constexpr float CORNER_LABEL_FADE_IN_MS = 800.0f;
constexpr float CORNER_LABEL_FADE_OUT_MS = 1000.0f;

struct SCornerLabel {
    CSprite sprite;
    SHORT nState = CORNER_LABEL_HIDDEN;
};
extern SCornerLabel g_CornerLabel;

void ShowCornerLabel();
void UpdateCornerLabel(float fElapsed);
void DrawCornerLabel();
void HideCornerLabel();
