// The board camera: the scroll of the 2-D board view with its zoom, the
// follow, the modal glides and zoom, and the route view whose arrows the
// player steps from square to square with keys or the mouse.
#pragma once

#include "win_types.h"

constexpr int CAMERA_STILL = 0;
constexpr int CAMERA_FOLLOW = 1;
constexpr int CAMERA_ROUTE = 2;
constexpr int CAMERA_ROUTE_NEAR = 3;
constexpr int CAMERA_GLIDE_PIECE = 4;
constexpr int CAMERA_GLIDE_POINT = 5;

class CBoardCamera {
public:
    float m_fScrollX, m_fScrollY;   // the view's top-left, zoomed units
    float m_fTargetX, m_fTargetY;
    int m_nState;
    int m_nRouteSquare;
    int m_nRouteArrow;
    int m_nMoved;
    float m_fZoom;
    // Set by a direction taken in the route view until no direction is
    // held: one move per press.
    BYTE m_bDirLatch;

    void Reset();
    // One update by state; returns the state for the glides (4, 5), else 0.
    int Update();
    // Modal: eases the zoom to the target (at once for a rate of 0).
    void ZoomTo(float fRate, float fZoom);
    void BoardToScreen(float x, float z, float* pfX, float* pfY) const;
    void Clamp();
    // The scroll's range at the current zoom.
    float MaxScrollX() const;
    float MaxScrollY() const;

private:
    void Glide(float fX, float fY, float fMinT);
    void RouteView();
};
extern CBoardCamera g_BoardCamera;
