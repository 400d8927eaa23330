// Where a name caption floats: a point between the party leader and the
// character, projected to the virtual screen and kept on it.
#pragma once

#include "d3dx8math.h"

// The farthest a caption's anchor lies from the leader toward its character.
constexpr float NAME_CAPTION_REACH = 20.0f;
// Height of the anchor above the character's position.
constexpr float NAME_CAPTION_RISE = 2.0f;

// On the horizontal line from the leader toward the character, at
// min(|character - leader|, reach) from the leader, at the character's
// height plus the rise.
D3DXVECTOR3 GetNameCaptionAnchor(const D3DXVECTOR3& chr, const D3DXVECTOR3& leader);
// The anchor projected with the view and projection onto the 640 x 480
// virtual screen (depth 0..1).
D3DXVECTOR3 ProjectNameCaptionAnchor(const D3DXVECTOR3& anchor, const D3DXMATRIX& view, const D3DXMATRIX& proj);
// The caption's top-left from the projected point: centred horizontally and
// kept inside the screen.
void PlaceNameCaption(float fProjX, float fProjY, int nOuterWidth, int nOuterHeight, float* pfX, float* pfY);
