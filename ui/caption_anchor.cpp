/*
 * Finds the place of a name caption in three steps: a world point near the character, its
 * projection to 640 x 480, and a clamped top-left corner.
 */
#include "ui/caption_anchor.h"

#include <algorithm>
#include <cmath>

#include "core/math_util.h"

D3DXVECTOR3 GetNameCaptionAnchor(const D3DXVECTOR3& chr, const D3DXVECTOR3& leader)
{
    const D3DXVECTOR3 d(chr.x - leader.x, chr.y - leader.y, chr.z - leader.z);
    // At equal heights, a character 50 away gets an anchor 20 from the leader, and one 5 away gets
    // it above its own position.
    const float fDistance = std::min(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), NAME_CAPTION_REACH);
    // The heading points from the character to the leader; stepping back
    // along it from the leader goes toward the character.
    const float fHeading = GetAngleToPoint(&chr, &leader) * (D3DX_PI / 180.0f);
    return D3DXVECTOR3(leader.x - fDistance * std::sin(fHeading), chr.y + NAME_CAPTION_RISE,
                       leader.z - fDistance * std::cos(fHeading));
}

D3DXVECTOR3 ProjectNameCaptionAnchor(const D3DXVECTOR3& anchor, const D3DXMATRIX& view, const D3DXMATRIX& proj)
{
    D3DVIEWPORT8 vp{0, 0, 640, 480, 0.0f, 1.0f};
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    D3DXVECTOR3 out;
    // The anchor is already in world space, hence the identity matrix. This call takes the
    // projection before the view.
    D3DXVec3Project(&out, &anchor, &vp, &proj, &view, &world);
    return out;
}

void PlaceNameCaption(float fProjX, float fProjY, int nOuterWidth, int nOuterHeight, float* pfX, float* pfY)
{
    float x = fProjX - static_cast<float>(nOuterWidth / 2);
    x = std::min(x, static_cast<float>(640 - nOuterWidth));
    // The left edge is tested last, so a caption wider than 640 keeps its start visible. Width 100
    // projected at 630 gives 580, then 540.
    x = std::max(x, 0.0f);
    float y = fProjY < 0.0f ? 0.0f : fProjY;
    y = std::min(y, static_cast<float>(480 - nOuterHeight));
    *pfX = x;
    *pfY = y;
}
