// The 2-D drawing primitive: a textured, coloured quad on the 640 x 480
// virtual screen, scaled and rotated about its position; and the animated
// sprite with timed move, scale, rotation and colour.
#pragma once

#include "d3d8.h"

struct SSprite {
    SHORT m_nX, m_nY;
    SHORT m_nLeft, m_nTop, m_nRight, m_nBottom;
    float m_fU0, m_fV0, m_fU1, m_fV1;
    float m_fScaleX, m_fScaleY;
    float m_fRotation;
    DWORD m_dwDiffuse;
    DWORD m_dwSpecular;
    // Where the texture is kept (so a texture re-created after device loss
    // is picked up); null: the caller binds stage 0.
    IDirect3DTexture8** m_ppTexture;

    SSprite();
    void Clear();
    void Set(SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, float u0, float v0, float u1, float v1,
             DWORD dwDiffuse, DWORD dwSpecular);
    void SetPos(SHORT x, SHORT y)
    {
        m_nX = x;
        m_nY = y;
    }
    void SetScale(float sx, float sy)
    {
        m_fScaleX = sx;
        m_fScaleY = sy;
    }
    void SetRotation(float fDegrees) { m_fRotation = fDegrees; }
    void SetUV(float u0, float v0, float u1, float v1)
    {
        m_fU0 = u0;
        m_fV0 = v0;
        m_fU1 = u1;
        m_fV1 = v1;
    }
    void Draw() const;
    // A back-buffer pixel inside the scaled, unrotated rectangle.
    bool HitTest(SHORT px, SHORT py) const;
};

constexpr WORD SPRITE_VISIBLE = 0x0002;
constexpr WORD SPRITE_ROTATING = 0x0010;
constexpr WORD SPRITE_SCALING = 0x0020;
constexpr WORD SPRITE_COLORING = 0x0040;
constexpr WORD SPRITE_MOVING = 0x0080;
constexpr WORD SPRITE_EASED = 0x0100;

class CSprite {
public:
    CSprite();
    virtual ~CSprite() = default;
    virtual void Set(SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, float u0, float v0, float u1, float v1,
                     DWORD dwDiffuse, DWORD dwSpecular);
    void Clear();
    void RotateTo(float fDegrees, float fDuration);
    void ScaleTo(float sx, float sy, float fDuration, bool bEased);
    void MoveTo(float x, float y, float fDuration, bool bEased);
    void MoveBy(float dx, float dy, float fDuration, bool bEased);
    void ColorTo(DWORD dwArgb, float fDuration);
    void ColorTo4(BYTE r, BYTE g, BYTE b, BYTE a, float fDuration);
    void AlphaTo(BYTE a, float fDuration);
    // 0 moving, 1 scaling, 2 rotating, 3 colour, 255 any.
    bool IsAnimating(BYTE which) const;
    void Update(float fElapsedMs);
    void Draw() const;
    bool IsVisible() const { return (m_wFlags & SPRITE_VISIBLE) != 0; }
    void SetVisible(bool bVisible)
    {
        m_wFlags = static_cast<WORD>(bVisible ? m_wFlags | SPRITE_VISIBLE : m_wFlags & ~SPRITE_VISIBLE);
    }

    SSprite m_Sprite;
    WORD m_wFlags;
    float m_fMoveStartX, m_fMoveStartY;
    float m_fMoveTargetX, m_fMoveTargetY;
    float m_fScaleStartX, m_fScaleStartY;
    float m_fScaleTargetX, m_fScaleTargetY;
    BYTE m_ColorStart[4];   // A, R, G, B
    BYTE m_ColorTarget[4];  // A, R, G, B
    float m_fRotStart, m_fRotTarget;
    float m_fRotElapsed, m_fScaleElapsed, m_fColorElapsed, m_fMoveElapsed;
    float m_fRotDuration, m_fScaleDuration, m_fColorDuration, m_fMoveDuration;
};
