/*
 * Plays flip-book pictures that fade in, cycle through a range of texture cells, fade out and then
 * give their slot back. Add claims a free balloon slot and SetMarker drives the two marker slots
 * behind the balloons; both only record state and a start time from the game clock. Draw does the
 * rest: Step turns the time since that start into a cell and an alpha, and Position finds the
 * world point for the quad. Closing merely starts the fade, and the slot becomes free when a later
 * Draw has stepped it to the end.
 */
#include "field/emotion.h"

#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/game_state_types.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/shadow_buffer.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"

CEmotion g_Emotion;
SEmotionHooks g_EmotionHooks = {};
VRN_REGISTER_HOOK_TABLE(g_EmotionHooks);

namespace {

// The markers sit right behind the balloons, at 160 and 161, so loops that stop at
// EMOTION_BALLOONS leave them alone.
constexpr int kMarker0 = EMOTION_BALLOONS;
constexpr int kMarker1 = EMOTION_BALLOONS + 1;

// Every balloon and marker free: a zeroed one would count as opening over
// actor 0.
void Free(SEmotion& e)
{
    std::memset(&e, 0, sizeof(e));
    e.m_byState = EMOTION_FREE;
}

// A closing entry does not count as live, so closing it again cannot restart its fade.
bool IsLive(const SEmotion& e) { return e.m_byState == EMOTION_OPENING || e.m_byState == EMOTION_SHOWING; }

D3DXVECTOR3 ChrPos(int nActor)
{
    // An index outside the field record falls back to actor 0 instead of reading past the array.
    if (nActor < 0 || nActor >= FIELD_ACTOR_COUNT)
        nActor = 0;
    const float* p = FieldRecord().m_FieldChr[nActor].m_vPos;
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

} // namespace

CEmotion::CEmotion() : m_pTexture(nullptr)
{
    Reset();
}

// Drops all balloons and markers at once, without a fade. The texture stays loaded.
void CEmotion::Reset()
{
    for (SEmotion& e : m_Items)
        Free(e);
    m_nMarkerActor = -1;
    m_nMarkerTarget = -1;
    m_vMarkerPoint[0] = m_vMarkerPoint[1] = m_vMarkerPoint[2] = 0;
}

// Expects byLast not below byFirst, as the cell count goes into an unsigned product: cells 8 to 11
// at 100 ms give a cycle of 400 ms. Loop limit, offset and actor are left to the caller.
void CEmotion::Start(SEmotion& e, BYTE byFirst, BYTE byLast, DWORD dwFrameTime, DWORD dwNow)
{
    e.m_byFirst = byFirst;
    e.m_byLast = byLast;
    e.m_dwCycleTime = static_cast<DWORD>(byLast - byFirst + 1) * dwFrameTime;
    e.m_dwClock = dwNow;
    e.m_byState = EMOTION_OPENING;
    e.m_byLoops = 0;
    e.m_nAlpha = 0;
}

// Takes the first free slot without looking for the actor, so one actor can have several balloons
// at once. With no slot free, nothing changes.
int CEmotion::Add(WORD wActor, float x, float y, BYTE byFirst, BYTE byLast, DWORD dwFrameTime, BYTE byLoops)
{
    // Only the balloons: the markers are never taken.
    for (int i = 0; i < EMOTION_BALLOONS; ++i) {
        SEmotion& e = m_Items[i];
        if (e.m_byState != EMOTION_FREE)
            continue;
        Start(e, byFirst, byLast, dwFrameTime, g_FrameTimer.m_dwGameTime);
        e.m_wActor = wActor;
        e.m_byLoopLimit = byLoops;
        e.m_vOffset[0] = x;
        e.m_vOffset[1] = y;
        e.m_vOffset[2] = 0;
        // The slot may still carry the hidden flag of its previous balloon.
        e.m_byHidden = 0;
        return i;
    }
    return -1;
}

// An nActor of -1 closes the balloons of all actors; the markers are not touched.
void CEmotion::Close(SHORT nActor)
{
    for (int i = 0; i < EMOTION_BALLOONS; ++i) {
        SEmotion& e = m_Items[i];
        if (IsLive(e) && (nActor == -1 || e.m_wActor == static_cast<WORD>(nActor))) {
            e.m_byState = EMOTION_CLOSING;
            e.m_dwClock = g_FrameTimer.m_dwGameTime;
        }
    }
}

void CEmotion::Show(int nActor)
{
    // Cast to WORD, -1 would equal EMOTION_NO_ACTOR and match the balloons without an actor.
    if (nActor == -1)
        return;
    for (int i = 0; i < EMOTION_BALLOONS; ++i)
        if (m_Items[i].m_wActor == static_cast<WORD>(nActor))
            m_Items[i].m_byHidden = 0;
}

void CEmotion::Hide(int nActor)
{
    if (nActor == -1)
        return;
    for (int i = 0; i < EMOTION_BALLOONS; ++i)
        if (m_Items[i].m_wActor == static_cast<WORD>(nActor))
            m_Items[i].m_byHidden = 1;
}

void CEmotion::CloseMarker(SEmotion& e)
{
    if (IsLive(e)) {
        e.m_byState = EMOTION_CLOSING;
        e.m_dwClock = g_FrameTimer.m_dwGameTime;
    }
}

// Can be called repeatedly with the same arguments: a live marker with the same actor and cells
// keeps running, while a change of either starts it anew. The frame time is not compared. Passing
// -1 fades the marker out.
void CEmotion::SetMarker(int nActor, int nTarget, BYTE byFirst, BYTE byLast, DWORD dwFrameTime)
{
    const DWORD dwNow = g_FrameTimer.m_dwGameTime;
    SEmotion& m0 = m_Items[kMarker0];
    if (nActor == -1) {
        CloseMarker(m0);
        // The actor is kept during the fade because Position still needs it; a later call with -1
        // clears it once the marker is free.
        if (m0.m_byState == EMOTION_FREE)
            m_nMarkerActor = -1;
    } else if (!(m_nMarkerActor == nActor && IsLive(m0) && m0.m_byFirst == byFirst && m0.m_byLast == byLast)) {
        Start(m0, byFirst, byLast, dwFrameTime, dwNow);
        m0.m_byLoopLimit = 0;
        m0.m_vOffset[0] = 0;
        m0.m_vOffset[1] = 2.1f;
        m0.m_vOffset[2] = 0;
        m_nMarkerActor = nActor;
    }
    SEmotion& m1 = m_Items[kMarker1];
    if (nTarget == -1) {
        CloseMarker(m1);
        if (m1.m_byState == EMOTION_FREE)
            m_nMarkerTarget = -1;
    } else if (!(m_nMarkerTarget == nTarget && IsLive(m1) && m1.m_byFirst == byFirst && m1.m_byLast == byLast)) {
        Start(m1, byFirst, byLast, dwFrameTime, dwNow);
        m1.m_byLoopLimit = 0;
        m1.m_vOffset[0] = 0;
        m1.m_vOffset[1] = 2.1f;
        m1.m_vOffset[2] = 0;
        m_nMarkerTarget = nTarget;
        // Target 130 means point 2. Its position is read only here, when the marker starts, and
        // stays at the origin if the hook is unset. A coordinate of 1500 becomes 1.5.
        if (nTarget >= EMOTION_POINT_TARGET) {
            INT an[3] = {0, 0, 0};
            if (g_EmotionHooks.pfnGetPointMarker)
                g_EmotionHooks.pfnGetPointMarker(nTarget - EMOTION_POINT_TARGET, an);
            for (int i = 0; i < 3; ++i)
                m_vMarkerPoint[i] = static_cast<float>(an[i]) / 1000.0f;
            m1.m_vOffset[1] = 0.5f;
        }
    }
}

int CEmotion::Step(SEmotion& e, DWORD dwNow)
{
    // The unsigned difference stays right even when the millisecond clock wraps around.
    const DWORD dwElapsed = dwNow - e.m_dwClock;
    switch (e.m_byState) {
    case EMOTION_OPENING:
        // Alpha rises by one per millisecond, so opening takes 255 ms, with the first cell held.
        e.m_nAlpha = static_cast<INT>(dwElapsed > 255 ? 255 : dwElapsed);
        if (e.m_nAlpha >= 255) {
            e.m_nAlpha = 255;
            // Restarting the clock makes the animation begin at its first cell, not 255 ms into
            // the cycle.
            e.m_dwClock = dwNow;
            e.m_byState = EMOTION_SHOWING;
        }
        return e.m_byFirst;
    case EMOTION_SHOWING: {
        // A cycle time of zero counts as a finished pass, which avoids the division by zero.
        const float x = e.m_dwCycleTime ? static_cast<float>(dwElapsed) / static_cast<float>(e.m_dwCycleTime) : 1.0f;
        const int nCount = e.m_byLast - e.m_byFirst + 1;
        // With cells 8 to 11, a 400 ms cycle and 250 ms elapsed, x is 0.625 and 4 * 0.625 floors
        // to 2, giving cell 10. At x = 1 the result would be 12, hence the clamp to the last cell.
        int nCell = e.m_byFirst + static_cast<int>(std::floor(static_cast<float>(nCount) * x));
        if (nCell > e.m_byLast)
            nCell = e.m_byLast;
        if (nCell < e.m_byFirst)
            nCell = e.m_byFirst;
        if (x >= 1.0f) {
            // Time beyond the end of the pass is dropped, so a late step counts as one loop. If
            // the loop limit is reached, the closing fade is timed from this same moment.
            e.m_dwClock = dwNow;
            ++e.m_byLoops;
            if (e.m_byLoopLimit != 0 && e.m_byLoops >= e.m_byLoopLimit)
                e.m_byState = EMOTION_CLOSING;
        }
        return nCell;
    }
    case EMOTION_CLOSING: {
        const INT n = 255 - static_cast<INT>(dwElapsed > 255 ? 255 : dwElapsed);
        e.m_nAlpha = n;
        if (n <= 0) {
            e.m_nAlpha = 0;
            e.m_byState = EMOTION_FREE;
        }
        return e.m_byLast;
    }
    default:
        return e.m_byLast;
    }
}

D3DXVECTOR3 CEmotion::Position(int nIndex) const
{
    const SEmotion& e = m_Items[nIndex];
    if (nIndex >= EMOTION_BALLOONS) {
        if (nIndex == kMarker1 && m_nMarkerTarget >= EMOTION_POINT_TARGET)
            return D3DXVECTOR3(m_vMarkerPoint[0] + e.m_vOffset[0], m_vMarkerPoint[1] + e.m_vOffset[1],
                               m_vMarkerPoint[2]);
        int n = nIndex == kMarker0 ? m_nMarkerActor : m_nMarkerTarget;
        // Marker actors outside 0 to 127 fall back to actor 0.
        if (n >= 255 || n > 127 || n < 0)
            n = 0;
        const D3DXVECTOR3 p = ChrPos(n);
        return D3DXVECTOR3(p.x + e.m_vOffset[0], p.y + e.m_vOffset[1], p.z);
    }
    // The offset lies in the camera's billboard frame.
    D3DXVECTOR3 v(e.m_vOffset[0], e.m_vOffset[1], e.m_vOffset[2]);
    D3DXVECTOR3 off;
    // Transforming as a normal leaves out the matrix's translation, so the result is a pure
    // displacement to add to the character's position.
    D3DXVec3TransformNormal(&off, &v, &g_Camera.m_matBillboard);
    if (FieldGameFlagsA() & GAME_FLAGS_A_BATTLE) {
        D3DXVECTOR3 p(0, 0, 0);
        // A balloon without an actor in battle stands where its offset says.
        if (e.m_wActor != EMOTION_NO_ACTOR && g_EmotionHooks.pfnGetBattleChrPos)
            g_EmotionHooks.pfnGetBattleChrPos(e.m_wActor, &p);
        return p + off;
    }
    if (e.m_wActor == EMOTION_NO_ACTOR)
        return off;
    return ChrPos(e.m_wActor) + off;
}

void CEmotion::Draw()
{
    // Hidden balloons keep running: every live one is stepped each frame.
    const DWORD dwNow = g_FrameTimer.m_dwGameTime;
    int anCell[EMOTION_BALLOONS + EMOTION_MARKERS];
    bool abDraw[EMOTION_BALLOONS + EMOTION_MARKERS];
    for (int i = 0; i < EMOTION_BALLOONS + EMOTION_MARKERS; ++i) {
        SEmotion& e = m_Items[i];
        // Decided before Step runs, so a picture that becomes free in this frame is still drawn
        // once, at alpha 0.
        abDraw[i] = e.m_byState != EMOTION_FREE && !(i < EMOTION_BALLOONS && e.m_byHidden);
        anCell[i] = e.m_byState != EMOTION_FREE ? Step(e, dwNow) : 0;
    }
    // Checked only after the stepping, so fades and loop counts advance even without a device.
    if (!g_pd3dDevice)
        return;
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    SetBlendMode(0x422, 0);
    g_TextureCache.SetTexture(0, m_pTexture);
    for (int i = 0; i < EMOTION_BALLOONS + EMOTION_MARKERS; ++i) {
        if (!abDraw[i])
            continue;
        const SEmotion& e = m_Items[i];
        const int nCell = anCell[i];
        const D3DXVECTOR3 pos = Position(i);
        D3DXMATRIX world;
        const D3DXVECTOR3 scale(1, 1, 1), angles(0, 0, 0);
        BuildBillboardMatrix(&world, &pos, &scale, &angles);
        SetChrSpriteShader(&world, 0, 0, 1.0f);
        // The sheet holds 8 cells per row: cell 10 is column 2, row 1, so u0 is 64 / 256 = 0.25
        // and v0 is 32 / 256 = 0.125.
        const float u0 = static_cast<float>((nCell % 8) * 32) / 256.0f;
        const float v0 = static_cast<float>((nCell / 8) * 32) / 256.0f;
        const float u1 = u0 + 32.0f / 256.0f, v1 = v0 + 32.0f / 256.0f;
        // White with the fade in the top byte: an alpha of 128 gives 0x80FFFFFF.
        const DWORD c = (static_cast<DWORD>(e.m_nAlpha & 0xFF) << 24) | 0xFFFFFF;
        // Half a unit wide and high, centred on the position, with corners in triangle-strip
        // order.
        const SShadowVertex v[4] = {{-0.25f, 0.25f, 0, c, 0, u0, v0},
                                    {0.25f, 0.25f, 0, c, 0, u1, v0},
                                    {-0.25f, -0.25f, 0, c, 0, u0, v1},
                                    {0.25f, -0.25f, 0, c, 0, u1, v1}};
        g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SShadowVertex));
    }
}

bool CEmotion::Rebuild()
{
    WriteLog("Emotion Init : ");
    // A raw 256 x 256 picture, A4R4G4B4 like the other raw pictures.
    if (!FillTextureFromArchive(&m_pTexture, EMOTION_TEXTURE_ID, 256, 256)) {
        m_pTexture = nullptr;
        return false;
    }
    return true;
}

void CEmotion::ReleaseTexture()
{
    // The pointer is null after a failed Rebuild or an earlier release, so repeated calls do
    // nothing.
    if (m_pTexture)
        g_TextureCache.ReleaseTexture(&m_pTexture);
    m_pTexture = nullptr;
}
