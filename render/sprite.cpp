/*
 * Draws textured screen quads laid out on a 640 by 480 grid, and animates them over time. SSprite
 * holds the quad's current state, scales, turns and moves its corners, then stretches them to the
 * real screen size. CSprite wraps one and adds timed changes of position, scale, rotation and
 * colour: each request records start and target and raises a flag, and Update writes the values in
 * between back into the quad until time runs out. Update's dt and the durations must use the same
 * unit.
 */
#include "render/sprite.h"

#include <cmath>

#include "core/math_util.h"
#include "render/device_manager.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

namespace {
// These are 1/640 and 1/480. On a screen 1280 wide the factor W becomes 2, so x = 320 lands at
// pixel 640.
constexpr float kToScreenX = 0.0015625f;
constexpr float kToScreenY = 0.0020833334f;

// Toward zero, kept inside the 16-bit range a position can hold.
SHORT TruncShort(float f)
{
    // Only NaN differs from itself. NaN and out-of-range values are handled before the cast
    // because converting them to SHORT is undefined.
    if (!(f == f))
        return 0;
    if (f >= 32767.0f)
        return 32767;
    if (f <= -32768.0f)
        return -32768;
    return static_cast<SHORT>(std::trunc(f));
}
}  // namespace

SSprite::SSprite()
{
    Clear();
}

void SSprite::Clear()
{
    m_nX = m_nY = 0;
    m_nLeft = m_nTop = m_nRight = m_nBottom = 0;
    m_fU0 = m_fV0 = m_fU1 = m_fV1 = 0.0f;
    m_fScaleX = m_fScaleY = 1.0f;
    m_fRotation = 0.0f;
    m_dwDiffuse = 0;
    m_dwSpecular = 0;
    m_ppTexture = nullptr;
}

// Position, scale and rotation go back to their defaults, so set them after this call. The texture
// pointer is kept.
void SSprite::Set(SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, float u0, float v0, float u1, float v1,
                  DWORD dwDiffuse, DWORD dwSpecular)
{
    m_nLeft = nLeft;
    m_nTop = nTop;
    m_nRight = nRight;
    m_nBottom = nBottom;
    SetUV(u0, v0, u1, v1);
    m_dwDiffuse = dwDiffuse;
    m_dwSpecular = dwSpecular;
    m_nX = m_nY = 0;
    m_fScaleX = m_fScaleY = 1.0f;
    m_fRotation = 0.0f;
}

void SSprite::Draw() const
{
    // The edges are offsets from the sprite's position, and that position is the pivot. Edges of
    // -16 and 16 turn about the centre, while 0 and 32 turn about a corner.
    const float cx[4] = {m_nLeft * m_fScaleX, m_nRight * m_fScaleX, m_nLeft * m_fScaleX, m_nRight * m_fScaleX};
    const float cy[4] = {m_nTop * m_fScaleY, m_nTop * m_fScaleY, m_nBottom * m_fScaleY, m_nBottom * m_fScaleY};
    const float u[4] = {m_fU0, m_fU1, m_fU0, m_fU1}, v[4] = {m_fV0, m_fV0, m_fV1, m_fV1};
    const float W = static_cast<float>(g_nScreenWidth) * kToScreenX;
    const float H = static_cast<float>(g_nScreenHeight) * kToScreenY;
    SScreenVertex q[4];
    for (int i = 0; i < 4; ++i) {
        float p[2] = {cx[i], cy[i]};
        // Rotation comes after scaling but before the move and the stretch to the screen. Moving
        // first would swing the sprite around the screen's origin.
        RotateXY(p, m_fRotation);
        p[0] += m_nX;
        p[1] += m_nY;
        q[i] = SScreenVertex{p[0] * W - 0.5f, p[1] * H - 0.5f, 0.0f, 1.0f, m_dwDiffuse, m_dwSpecular, u[i], v[i]};
    }
    // The texture is looked up through two pointers at each draw, so a texture replaced behind
    // m_ppTexture is picked up. With none, whatever stage 0 already holds stays in use.
    if (m_ppTexture && *m_ppTexture)
        g_TextureCache.SetTexture(0, *m_ppTexture);
    if (!g_pd3dDevice)
        return;
    CacheSetVertexShader(FVF_SCREEN_VERTEX);
    g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(SScreenVertex));
    CountDraw(2, 4);
}

// Takes screen pixels, not grid units, and counts the edges as inside. Rotation is ignored, so a
// turned sprite is tested by its upright box. A negative scale swaps the edges and nothing hits.
bool SSprite::HitTest(SHORT px, SHORT py) const
{
    const float W = static_cast<float>(g_nScreenWidth) * kToScreenX;
    const float H = static_cast<float>(g_nScreenHeight) * kToScreenY;
    const float l = (m_nX + m_nLeft * m_fScaleX) * W, r = (m_nX + m_nRight * m_fScaleX) * W;
    const float t = (m_nY + m_nTop * m_fScaleY) * H, b = (m_nY + m_nBottom * m_fScaleY) * H;
    return l <= px && px <= r && t <= py && py <= b;
}

CSprite::CSprite()
{
    Clear();
}

void CSprite::Clear()
{
    m_Sprite.Clear();
    // Overrides the scale of 1 that SSprite::Clear just set. A cleared sprite has no area and no
    // visible flag until Set restores both.
    m_Sprite.m_fScaleX = m_Sprite.m_fScaleY = 0.0f;
    m_wFlags = 0;
    m_fMoveStartX = m_fMoveStartY = m_fMoveTargetX = m_fMoveTargetY = 0.0f;
    m_fScaleStartX = m_fScaleStartY = m_fScaleTargetX = m_fScaleTargetY = 0.0f;
    for (int i = 0; i < 4; ++i)
        m_ColorStart[i] = m_ColorTarget[i] = 0;
    m_fRotStart = m_fRotTarget = 0.0f;
    m_fRotElapsed = m_fScaleElapsed = m_fColorElapsed = m_fMoveElapsed = 0.0f;
    m_fRotDuration = m_fScaleDuration = m_fColorDuration = m_fMoveDuration = 0.0f;
}

void CSprite::Set(SHORT nLeft, SHORT nTop, SHORT nRight, SHORT nBottom, float u0, float v0, float u1, float v1,
                  DWORD dwDiffuse, DWORD dwSpecular)
{
    // Assigning instead of adding the flag drops running animations and easing.
    m_wFlags = SPRITE_VISIBLE;
    m_Sprite.Set(nLeft, nTop, nRight, nBottom, u0, v0, u1, v1, dwDiffuse, dwSpecular);
}

// Starts from the current angle, so a new request can take over mid-turn. With no duration the
// angle is set at once and the flag is cleared; otherwise a turn in progress would overwrite it at
// the next Update.
void CSprite::RotateTo(float fDegrees, float fDuration)
{
    if (fDuration == 0.0f) {
        m_Sprite.m_fRotation = fDegrees;
        m_wFlags &= static_cast<WORD>(~SPRITE_ROTATING);
        return;
    }
    m_fRotStart = m_Sprite.m_fRotation;
    m_fRotTarget = fDegrees;
    m_fRotElapsed = 0.0f;
    m_fRotDuration = fDuration;
    m_wFlags |= SPRITE_ROTATING;
}

void CSprite::ScaleTo(float sx, float sy, float fDuration, bool bEased)
{
    if (fDuration == 0.0f) {
        m_Sprite.SetScale(sx, sy);
        m_wFlags &= static_cast<WORD>(~SPRITE_SCALING);
        return;
    }
    m_fScaleStartX = m_Sprite.m_fScaleX;
    m_fScaleStartY = m_Sprite.m_fScaleY;
    m_fScaleTargetX = sx;
    m_fScaleTargetY = sy;
    m_fScaleElapsed = 0.0f;
    m_fScaleDuration = fDuration;
    m_wFlags |= SPRITE_SCALING;
    // One easing bit serves both scaling and moving, and passing false leaves it as it was.
    if (bEased)
        m_wFlags |= SPRITE_EASED;
}

void CSprite::MoveTo(float x, float y, float fDuration, bool bEased)
{
    if (fDuration == 0.0f) {
        m_Sprite.SetPos(TruncShort(x), TruncShort(y));
        m_wFlags &= static_cast<WORD>(~SPRITE_MOVING);
        return;
    }
    // The start is the whole-number position last stored, not the fraction a running move had
    // reached.
    m_fMoveStartX = m_Sprite.m_nX;
    m_fMoveStartY = m_Sprite.m_nY;
    m_fMoveTargetX = x;
    m_fMoveTargetY = y;
    m_fMoveElapsed = 0.0f;
    m_fMoveDuration = fDuration;
    m_wFlags |= SPRITE_MOVING;
    if (bEased)
        m_wFlags |= SPRITE_EASED;
}

void CSprite::MoveBy(float dx, float dy, float fDuration, bool bEased)
{
    // Counts from the current position, not from a running move's target. Two timed calls of +10
    // with no Update between them end 10 further on, not 20.
    MoveTo(static_cast<float>(m_Sprite.m_nX) + dx, static_cast<float>(m_Sprite.m_nY) + dy, fDuration, bEased);
}

void CSprite::ColorTo(DWORD dwArgb, float fDuration)
{
    ColorTo4(static_cast<BYTE>(dwArgb >> 16), static_cast<BYTE>(dwArgb >> 8), static_cast<BYTE>(dwArgb),
             static_cast<BYTE>(dwArgb >> 24), fDuration);
}

void CSprite::ColorTo4(BYTE r, BYTE g, BYTE b, BYTE a, float fDuration)
{
    if (fDuration == 0.0f) {
        m_Sprite.m_dwDiffuse = (static_cast<DWORD>(a) << 24) | (static_cast<DWORD>(r) << 16) |
                               (static_cast<DWORD>(g) << 8) | b;
        m_wFlags &= static_cast<WORD>(~SPRITE_COLORING);
        return;
    }
    const DWORD c = m_Sprite.m_dwDiffuse;
    // The channel arrays are stored alpha, red, green, blue, unlike this function's argument
    // order. Update packs them back in that order.
    m_ColorStart[0] = static_cast<BYTE>(c >> 24);
    m_ColorStart[1] = static_cast<BYTE>(c >> 16);
    m_ColorStart[2] = static_cast<BYTE>(c >> 8);
    m_ColorStart[3] = static_cast<BYTE>(c);
    m_ColorTarget[0] = a;
    m_ColorTarget[1] = r;
    m_ColorTarget[2] = g;
    m_ColorTarget[3] = b;
    m_fColorElapsed = 0.0f;
    m_fColorDuration = fDuration;
    m_wFlags |= SPRITE_COLORING;
}

void CSprite::AlphaTo(BYTE a, float fDuration)
{
    const DWORD c = m_Sprite.m_dwDiffuse;
    // The current colour becomes the target too, so a colour fade in progress stops where it is
    // and only alpha goes on changing.
    ColorTo4(static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), a, fDuration);
}

bool CSprite::IsAnimating(BYTE which) const
{
    switch (which) {
    case 0: return (m_wFlags & SPRITE_MOVING) != 0;
    case 1: return (m_wFlags & SPRITE_SCALING) != 0;
    case 2: return (m_wFlags & SPRITE_ROTATING) != 0;
    case 3: return (m_wFlags & SPRITE_COLORING) != 0;
    // 255 asks about the four kinds at once.
    case 255: return (m_wFlags & (SPRITE_MOVING | SPRITE_SCALING | SPRITE_ROTATING | SPRITE_COLORING)) != 0;
    default: return false;
    }
}

// Advances one animation; its t for this step, with the flag cleared when
// it ends.
static float Step(WORD& wFlags, WORD wBit, float& fElapsed, float fDuration, float dt)
{
    // With a duration of 0.5 and dt = 0.2, t goes 0.4, 0.8, then 1.2 cut to 1. The caller rules
    // out a zero duration before this division.
    fElapsed += dt;
    float t = fElapsed / fDuration;
    if (t >= 1.0f) {
        t = 1.0f;
        wFlags &= static_cast<WORD>(~wBit);
    }
    return t;
}

void CSprite::Update(float dt)
{
    const bool bEased = (m_wFlags & SPRITE_EASED) != 0;
    // Rotation ignores easing and doesn't wrap: going from 350 to 10 degrees turns back through
    // 340.
    if ((m_wFlags & SPRITE_ROTATING) && m_fRotDuration != 0.0f) {
        const float t = Step(m_wFlags, SPRITE_ROTATING, m_fRotElapsed, m_fRotDuration, dt);
        m_Sprite.m_fRotation = Lerp(m_fRotStart, m_fRotTarget, t);
    }
    if ((m_wFlags & SPRITE_SCALING) && m_fScaleDuration != 0.0f) {
        const float t = Step(m_wFlags, SPRITE_SCALING, m_fScaleElapsed, m_fScaleDuration, dt);
        m_Sprite.m_fScaleX = bEased ? CosineInterp(m_fScaleStartX, m_fScaleTargetX, t)
                                    : Lerp(m_fScaleStartX, m_fScaleTargetX, t);
        m_Sprite.m_fScaleY = bEased ? CosineInterp(m_fScaleStartY, m_fScaleTargetY, t)
                                    : Lerp(m_fScaleStartY, m_fScaleTargetY, t);
    }
    if ((m_wFlags & SPRITE_COLORING) && m_fColorDuration != 0.0f) {
        const float t = Step(m_wFlags, SPRITE_COLORING, m_fColorElapsed, m_fColorDuration, dt);
        BYTE c[4];
        LerpColorChannels(c, m_ColorStart, m_ColorTarget, t);
        m_Sprite.m_dwDiffuse = (static_cast<DWORD>(c[0]) << 24) | (static_cast<DWORD>(c[1]) << 16) |
                               (static_cast<DWORD>(c[2]) << 8) | c[3];
    }
    if ((m_wFlags & SPRITE_MOVING) && m_fMoveDuration != 0.0f) {
        const float t = Step(m_wFlags, SPRITE_MOVING, m_fMoveElapsed, m_fMoveDuration, dt);
        // Step has just cleared the flag, so this is the last step. Using the target directly
        // avoids an interpolated 99.9999 being cut to 99.
        if (!(m_wFlags & SPRITE_MOVING)) {
            m_Sprite.SetPos(TruncShort(m_fMoveTargetX), TruncShort(m_fMoveTargetY));
        } else {
            const float x = bEased ? CosineInterp(m_fMoveStartX, m_fMoveTargetX, t)
                                   : Lerp(m_fMoveStartX, m_fMoveTargetX, t);
            const float y = bEased ? CosineInterp(m_fMoveStartY, m_fMoveTargetY, t)
                                   : Lerp(m_fMoveStartY, m_fMoveTargetY, t);
            // The cut to whole units doesn't build up, because each step is computed from the
            // stored start and target.
            m_Sprite.SetPos(TruncShort(x), TruncShort(y));
        }
    }
}

void CSprite::Draw() const
{
    if (IsVisible())
        m_Sprite.Draw();
}
