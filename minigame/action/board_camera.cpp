/*
 * Scrolls and zooms the view over the board and lets the player step along the squares by arrows.
 * Update picks the view by m_nState: it follows the character, runs RouteView, or calls Glide,
 * which keeps drawing frames itself until the view has arrived. Scroll values are in zoomed board
 * pixels, so ZoomTo calls Update after each zoom change. RouteView fills the arrows in g_BoardMove
 * and takes input only once the view has settled.
 */
#include "minigame/action/board_camera.h"

#include <cmath>

#include "core/input.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "minigame/action/board.h"
#include "minigame/action/board_move.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_modal.h"
#include "minigame/casino/minigame_frame.h"

CBoardCamera g_BoardCamera;

namespace {

constexpr float kHalfW = 320.0f;
constexpr float kHalfH = 240.0f;
constexpr float kArrowReach = 80.0f;
constexpr float kPickRadius = 30.0f;
constexpr float kSettled = 10.0f;
constexpr DWORD kDirections = 0xF;
constexpr DWORD kLeftButton = 0x8000000;

// A view larger than the zoomed board makes fMax negative; the result is then 0, not fMax.
float ClampTo(float v, float fMax) { return v > fMax ? (fMax > 0.0f ? fMax : 0.0f) : (v < 0.0f ? 0.0f : v); }

}  // namespace

void CBoardCamera::Reset()
{
    m_fScrollX = m_fScrollY = 0.0f;
    m_fTargetX = m_fTargetY = 0.0f;
    m_nState = CAMERA_FOLLOW;
    m_nRouteSquare = 0;
    m_nRouteArrow = 0;
    m_nMoved = 0;
    m_fZoom = 1.0f;
    m_bDirLatch = 0;
}

// Scroll is the view's left edge, so at zoom 1 it ends at 4096 - 640 = 3456.
float CBoardCamera::MaxScrollX() const { return m_fZoom * BOARD_SIZE - 2.0f * kHalfW; }

float CBoardCamera::MaxScrollY() const { return m_fZoom * BOARD_SIZE - 2.0f * kHalfH; }

void CBoardCamera::Clamp()
{
    m_fScrollX = ClampTo(m_fScrollX, MaxScrollX());
    m_fScrollY = ClampTo(m_fScrollY, MaxScrollY());
}

void CBoardCamera::BoardToScreen(float x, float z, float* pfX, float* pfY) const
{
    *pfX = x * m_fZoom - m_fScrollX;
    *pfY = z * m_fZoom - m_fScrollY;
}

// Each pass blends from the current position, not from the start. t grows by 0.0002 per unit of
// frame time, so an fMinT of 0.2 holds the loop until frame times add up to 1000, even when the
// view is already there.
void CBoardCamera::Glide(float fX, float fY, float fMinT)
{
    SetCursorShape(DICE_CURSOR);
    float t = 0.0f;
    for (;;) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        MiniGame07_Draw();
        t += MiniGame07_FrameMs() * 0.0002f;
        if (t > 1.0f)
            t = 1.0f;
        m_fScrollX = CosineInterp(m_fScrollX, fX, t);
        m_fScrollY = CosineInterp(m_fScrollY, fY, t);
        if (std::fabs(m_fScrollX - fX) < 1.0f && std::fabs(m_fScrollY - fY) < 1.0f && t >= fMinT)
            break;
    }
    m_fScrollX = fX;
    m_fScrollY = fY;
}

int CBoardCamera::Update()
{
    const SBoardPiece* p = GetBoardPiece(g_DiceGame.m_nCharacter);
    // The scroll that centres the piece: x 1000 at zoom 1 gives 1000 - 320 = 680.
    const float px = p ? p->m_fX * m_fZoom - kHalfW : 0.0f;
    const float py = p ? p->m_fZ * m_fZoom - kHalfH : 0.0f;
    switch (m_nState) {
    case CAMERA_FOLLOW:
        m_fTargetX = m_fScrollX = px;
        m_fTargetY = m_fScrollY = py;
        break;
    case CAMERA_ROUTE:
    case CAMERA_ROUTE_NEAR:
        RouteView();
        break;
    case CAMERA_GLIDE_PIECE:
        Glide(px, py, 0.2f);
        break;
    case CAMERA_GLIDE_POINT:
        Glide(ClampTo(m_fTargetX, MaxScrollX()), ClampTo(m_fTargetY, MaxScrollY()), 0.0f);
        break;
    default:
        break;
    }
    // Makes the first settled route frame put the pointer on an arrow.
    if (m_nState != CAMERA_ROUTE && m_nState != CAMERA_ROUTE_NEAR)
        m_nMoved = 1;
    if (m_nState == CAMERA_GLIDE_PIECE || m_nState == CAMERA_GLIDE_POINT)
        return m_nState;
    Clamp();
    return 0;
}

// Blocks until the zoom is reached; a rate of 0 or less jumps straight to it.
void CBoardCamera::ZoomTo(float fRate, float fZoom)
{
    SetCursorShape(DICE_CURSOR);
    float t = 0.0f;
    while (fRate > 0.0f && std::fabs(m_fZoom - fZoom) >= 0.01f) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        t += MiniGame07_FrameMs() * fRate * 0.1f;
        if (t > 1.0f)
            t = 1.0f;
        m_fZoom = CosineInterp(m_fZoom, fZoom, t);
        Update();
        MiniGame07_Draw();
    }
    m_fZoom = fZoom;
    Update();
}

void CBoardCamera::RouteView()
{
    const CDiceBoard& b = g_DiceBoard;
    SBoardArrow* pArrow = g_BoardMove.m_Arrow;
    if (!b.IsSquare(m_nRouteSquare))
        return;
    const SBoardSquare& sq = b.m_Square[m_nRouteSquare];
    const bool bNearOnly = m_nState == CAMERA_ROUTE_NEAR;
    // Forward, second way, back.
    int anWay[BOARD_ARROWS] = {-1, -1, -1};
    // An explicit link counts on any square type. The implied next index is not offered on a
    // SQUARE_STOP square, nor on the goal unless only near squares are shown.
    if (sq.IsFork()) {
        anWay[0] = sq.m_nNext;
        anWay[1] = sq.m_nBranch;
    } else if (sq.m_nNext) {
        anWay[0] = sq.m_nNext;
    } else if (sq.m_nType != SQUARE_STOP && (bNearOnly || sq.m_nType != SQUARE_GOAL)) {
        anWay[0] = m_nRouteSquare + 1;
    }
    // On square 0 without a link this is -1, which hides the back arrow.
    anWay[2] = sq.m_nBack ? sq.m_nBack : m_nRouteSquare - 1;
    const float sx = sq.m_fX * m_fZoom, sy = sq.m_fZ * m_fZoom;
    for (int i = 0; i < BOARD_ARROWS; ++i) {
        SBoardArrow& a = pArrow[i];
        a.m_bActive = 1;
        const int n = anWay[i];
        const bool bWay = b.IsSquare(n) && (!bNearOnly || b.m_Square[n].m_bNear);
        a.m_bShown = bWay ? 1 : 0;
        a.m_nSquare = bWay ? n : -1;
        if (!bWay)
            continue;
        // Pointing from the square toward the way.
        const float fAngle = -std::atan2(sq.m_fX - b.m_Square[n].m_fX, sq.m_fZ - b.m_Square[n].m_fZ) * 180.0f /
                             3.14159265358979f;
        float dx, dz;
        // Angle 0 points toward smaller z and 90 toward larger x: a way 100 units to the right
        // gives atan2(-100, 0) = -90, negated to 90.
        AngleStep(fAngle, kArrowReach, false, &dx, &dz);
        a.m_fAngle = fAngle;
        // Kept in zoomed board pixels without the scroll, which the pointer code below subtracts.
        a.m_fX = (sq.m_fX + dx) * m_fZoom;
        a.m_fY = (sq.m_fZ + dz) * m_fZoom;
    }
    // Covers a hundredth of the remaining way per unit of frame time: 16 gives 0.16, so the view
    // slows as it nears.
    const float fStep = MiniGame07_FrameMs() * 0.1f * 0.1f;
    m_fScrollX += (sx - kHalfW - m_fScrollX) * fStep;
    m_fScrollY += (sy - kHalfH - m_fScrollY) * fStep;
    Clamp();
    // The view settles where the clamp lets it come, so a square near the
    // board's edge still takes input.
    const float fEndX = ClampTo(sx - kHalfW, MaxScrollX()), fEndY = ClampTo(sy - kHalfH, MaxScrollY());
    // The latch opens once no direction is held.
    if (!(g_dwKeyHold & kDirections))
        m_bDirLatch = 0;
    // While the view is still moving the arrows are inactive, and no press is read.
    if (std::hypot(m_fScrollX - fEndX, m_fScrollY - fEndY) >= kSettled) {
        for (int i = 0; i < BOARD_ARROWS; ++i)
            pArrow[i].m_bActive = pArrow[i].m_bSelected = 0;
        return;
    }
    // Once per move the pointer goes to the arrow with the index last taken, so after a step
    // forward it is back at the forward arrow.
    if (m_nMoved) {
        const SBoardArrow& a = pArrow[m_nRouteArrow >= 0 && m_nRouteArrow < BOARD_ARROWS ? m_nRouteArrow : 0];
        SetMousePos640(static_cast<int>(a.m_fX - m_fScrollX), static_cast<int>(a.m_fY - m_fScrollY));
        m_nMoved = 0;
    }
    int nTake = -1;
    const DWORD dwPressed = g_dwKeyTrigger & kDirections;
    // One press takes one step; the latch ignores further presses until the directions are
    // released.
    if (dwPressed && !m_bDirLatch) {
        m_bDirLatch = 1;
        // Takes the shown arrow lying furthest from the square in the pressed direction. Later
        // calls overwrite nTake, so when 0x8 and 0x1 are pressed together and both find an arrow,
        // 0x1 wins.
        const auto pick = [&](DWORD dwBit, auto better) {
            if (!(dwPressed & dwBit))
                return;
            int nBest = -1;
            for (int i = 0; i < BOARD_ARROWS; ++i)
                if (pArrow[i].m_bShown && better(pArrow[i], nBest < 0 ? nullptr : &pArrow[nBest]))
                    nBest = i;
            if (nBest >= 0)
                nTake = nBest;
        };
        pick(0x8, [&](const SBoardArrow& a, const SBoardArrow* pBest) {
            return a.m_fX < sx && (!pBest || a.m_fX < pBest->m_fX);
        });
        pick(0x4, [&](const SBoardArrow& a, const SBoardArrow* pBest) {
            return a.m_fX > sx && (!pBest || a.m_fX > pBest->m_fX);
        });
        pick(0x1, [&](const SBoardArrow& a, const SBoardArrow* pBest) {
            return a.m_fY < sy && (!pBest || a.m_fY < pBest->m_fY);
        });
        pick(0x2, [&](const SBoardArrow& a, const SBoardArrow* pBest) {
            return a.m_fY > sy && (!pBest || a.m_fY > pBest->m_fY);
        });
    }
    int mx, my;
    GetMousePos640(&mx, &my);
    int nHover = -1;
    for (int i = 0; i < BOARD_ARROWS; ++i) {
        SBoardArrow& a = pArrow[i];
        const float dx = a.m_fX - m_fScrollX - static_cast<float>(mx);
        const float dy = a.m_fY - m_fScrollY - static_cast<float>(my);
        const bool bNear = a.m_bShown && dx * dx + dy * dy <= kPickRadius * kPickRadius;
        if (bNear && nHover < 0) {
            nHover = i;
            a.m_bSelected = 1;
        } else if (!bNear) {
            a.m_bSelected = 0;
        }
    }
    if (nTake < 0 && nHover >= 0 && (g_dwKeyTrigger & kLeftButton))
        nTake = nHover;
    if (nTake >= 0) {
        // Only a shown arrow can be taken, so m_nSquare is a valid index here; the next call
        // scrolls toward it.
        m_nRouteSquare = pArrow[nTake].m_nSquare;
        m_nRouteArrow = nTake;
        m_nMoved = 1;
    }
}
