/*
 * Animates and draws horizontal value bars that show a change as a coloured stretch. SetValue
 * starts a slide from an old to a new value, Update advances it through holding and collapsing,
 * and Draw asks Layout for the level and the stretch before it builds three quads from them. The
 * free functions work on g_BtGauge, indexed by object number, and ignore numbers outside it. Those
 * gauges are hidden by default, so only a running state makes them appear. Each needs
 * InitObjectGauge first for its texture, then Update once per frame.
 */
#include "battle_script/battle_gauge.h"

#include <algorithm>
#include <cmath>

#include "battle/battle_present_placeholders.h"
#include "battle_script/screen_util.h"
#include "core/debug_log.h"
#include "render/device_manager.h"
#include "render/shapes.h"
#include "render/state_cache.h"

CBattleDrawBar g_BtGauge[BT_GAUGE_COUNT];

namespace {

// Four corner colours in the vertex order of Draw: top left, top right, bottom left, bottom right.
// A CP level's empty colour is the filled colour of the level below, so an overflowing bar seems
// to grow over the full one.
struct SLevelColors {
    DWORD filled[4];
    DWORD empty[4];
};

constexpr DWORD kHp0[4] = {0xFFFFA800, 0xFFFFFF00, 0xFFFFA800, 0xFFFF8800};
constexpr DWORD kEp0[4] = {0xFF0080E0, 0xFF88FFFF, 0xFF0080E0, 0xFF0080E0};
constexpr DWORD kCp0[4] = {0xFFDCD000, 0xFFDCFF00, 0xFFDCD000, 0xFFDCD000};
constexpr DWORD kCp1[4] = {0xFF88B800, 0xFF88FF00, 0xFF88B800, 0xFF88B800};
constexpr DWORD kCp2[4] = {0xFFFF0000, 0xFFC83C80, 0xFFB45500, 0xFFFF8000};
constexpr DWORD kClear[4] = {0, 0, 0, 0};

#define FOUR(c) {c, c, c, c}
#define COPY4(a) {a[0], a[1], a[2], a[3]}

// By kind and level; HP and EP have no third level of their own, so the CP
// row stands in (their value never reaches it).
const SLevelColors kColors[3][GAUGE_LEVELS] = {
    {{COPY4(kHp0), FOUR(0xFF331100)}, {COPY4(kClear), COPY4(kHp0)}, {COPY4(kCp2), COPY4(kCp1)}},
    {{COPY4(kEp0), FOUR(0xFF000033)}, {COPY4(kClear), COPY4(kEp0)}, {COPY4(kCp2), COPY4(kCp1)}},
    {{COPY4(kCp0), FOUR(0xFF002000)}, {COPY4(kCp1), COPY4(kCp0)}, {COPY4(kCp2), COPY4(kCp1)}},
};
constexpr DWORD kLossColor[3] = {0xFFFF0000, 0xFFC83C80, 0xFFB45500};
constexpr DWORD kGainColor[3] = {0xFFFF8000, 0xFF0080FF, 0xFF888800};

int KindIndex(int nKind) { return nKind >= 0 && nKind < 3 ? nKind : 0; }

}  // namespace

CBattleDrawBar::CBattleDrawBar()
    : byState(0), bVisible(0), fHold(0), fSlide(0), fSpeed(0), fTarget(0), fShown(0), fMax(1), fScale(0),
      nKind(0), pTexture(nullptr)
{
}

void CBattleDrawBar::Init(DWORD dwValue, DWORD dwMax, int nKindIn)
{
    byState = 0;
    bVisible = 1;
    fShown = fTarget = static_cast<float>(dwValue);
    fMax = static_cast<float>(dwMax);
    nKind = nKindIn;
    fScale = 1.0f;
}

// Turning it on sets state 1 without starting the timers. With fHold at 0 the next Update goes
// straight to state 2, where a visible gauge stays at full scale.
void CBattleDrawBar::SetVisible(BYTE bOn)
{
    bVisible = bOn ? 1 : 0;
    byState = bOn ? 1 : 0;
    fScale = bOn ? 1.0f : 0.0f;
}

void CBattleDrawBar::SetValue(DWORD dwOld, DWORD dwNew, DWORD dwMax, int nKindIn)
{
    byState = 1;
    fScale = 1.0f;
    // Slide and hold count down together, so the final value stands still for the last 500 of the
    // 1500 ms. The 0.001 in fSpeed is one over this slide time and must change with it: 300 to 200
    // gives -0.1 per ms. Both values become floats before the subtraction because an unsigned
    // difference would wrap on a loss.
    fSlide = GAUGE_SLIDE_MS;
    fHold = GAUGE_HOLD_MS;
    fShown = static_cast<float>(dwOld);
    fTarget = static_cast<float>(dwNew);
    // Signed: a loss slides down.
    fSpeed = (static_cast<float>(dwNew) - static_cast<float>(dwOld)) * 0.001f;
    fMax = static_cast<float>(dwMax);
    nKind = nKindIn;
}

int CBattleDrawBar::Update(float fMs)
{
    if (byState == 1) {
        fHold -= fMs;
        if (fHold > 0.0f) {
            fSlide -= fMs;
            if (fSlide > 0.0f)
                fShown += fMs * fSpeed;
            else
                fShown = fTarget;
        } else {
            // Snapping to the target covers a frame long enough to skip the whole slide.
            fShown = fTarget;
            byState = 2;
            // From here fHold changes its meaning and counts the elapsed collapse time upwards
            // from 0.
            fSlide = GAUGE_COLLAPSE_MS;
            fHold = 0.0f;
        }
    } else if (byState == 2 && !bVisible) {
        fHold += fMs;
        fScale = 1.0f - fHold / GAUGE_COLLAPSE_MS;
        if (fHold >= GAUGE_COLLAPSE_MS) {
            fScale = 0.0f;
            byState = 0;
        }
    }
    return byState == 0 && !bVisible ? 1 : 0;
}

bool CBattleDrawBar::Layout(float fWidth, SGaugeLayout* pOut) const
{
    // A maximum of 0 would divide by zero, so it counts as 1.
    const float max = fMax == 0.0f ? 1.0f : fMax;
    const float px = fWidth / max;
    int level = static_cast<int>(std::floor(fShown / max));
    // A value of exactly one maximum would floor to level 1 and look empty there; it is pulled
    // back to a full level 0.
    if (fShown == max)
        level -= 1;
    level = std::max(level, 0);
    if (level >= GAUGE_LEVELS) {
        DebugTrace("CBattleDrawBar::Draw() : Level Error %d[%d] %f %f\n", level, nKind, fShown, max);
        return false;
    }
    // The stretch is cut to the level of the shown value. With a maximum of 100 and a width of 50,
    // a loss from 120 to 80 starts on level 1 with fA 0 and fB 10. Once the shown value reaches
    // 100, level 0 takes over with fA 40 and fB 50.
    const float base = static_cast<float>(level) * max;
    pOut->nLevel = level;
    pOut->bLoss = fTarget < fShown;
    if (pOut->bLoss) {
        pOut->fA = std::max(0.0f, (fTarget - base) * px);
        pOut->fB = std::max(0.0f, (fShown - base) * px);
    } else {
        pOut->fA = std::min(fWidth, (fShown - base) * px);
        pOut->fB = std::min(fWidth, (fTarget - base) * px);
    }
    return true;
}

void CBattleDrawBar::Draw(float x, float y, float fWidth, float fHeight) const
{
    if (!bVisible && byState == 0)
        return;
    SGaugeLayout l;
    if (!Layout(fWidth, &l))
        return;
    const float sx = VirtualScaleX(), sy = VirtualScaleY();
    // Edges along x (640 x 480 units from x) and their back-buffer pixels.
    const float off[4] = {0.0f, l.fA * fScale, l.fB * fScale, fWidth * fScale};
    // The half pixel lines texels up with pixels, as Direct3D 8 needs for pretransformed vertices.
    // Since x and y are not scaled, a collapsing bar shrinks towards its top left corner.
    float ex[4];
    for (int i = 0; i < 4; ++i)
        ex[i] = (x + off[i]) * sx - 0.5f;
    const float top = y * sy - 0.5f, bottom = (y + fHeight * fScale) * sy - 0.5f;

    BindTexture0(nullptr);
    // Shadow and frame are drawn untextured and first, so the bar covers their middle.
    DrawRect2D(ex[0] + 1.0f, top + 1.0f, ex[3] + 3.0f, bottom + 3.0f, 0, 0, 0, 0, 0xAA000000, 0);
    DrawRect2D(ex[0] - 1.0f, top - 1.0f, ex[3] + 1.0f, bottom + 1.0f, 0, 0, 0, 0, 0xFFC89A5A, 0);

    const int k = KindIndex(nKind);
    const SLevelColors& c = kColors[k][l.nLevel];
    const DWORD stretch = l.bLoss ? kLossColor[k] : kGainColor[k];
    const DWORD stretch4[4] = {stretch, stretch, stretch, stretch};
    const DWORD* quadColors[3] = {c.filled, stretch4, c.empty};
    SScreenVertex v[12];
    WORD idx[18];
    const float v0 = 184.0f / 256.0f, v1 = 200.0f / 256.0f;
    // Filled part, changed stretch and empty part share their edges. A part of zero width simply
    // covers no pixels, so all three are always built.
    for (int q = 0; q < 3; ++q) {
        const float u0 = (176.0f + off[q]) / 256.0f, u1 = (176.0f + off[q + 1]) / 256.0f;
        const DWORD* col = quadColors[q];
        v[4 * q + 0] = {ex[q], top, 0.0f, 1.0f, col[0], 0, u0, v0};
        v[4 * q + 1] = {ex[q + 1], top, 0.0f, 1.0f, col[1], 0, u1, v0};
        v[4 * q + 2] = {ex[q], bottom, 0.0f, 1.0f, col[2], 0, u0, v1};
        v[4 * q + 3] = {ex[q + 1], bottom, 0.0f, 1.0f, col[3], 0, u1, v1};
        const WORD b = static_cast<WORD>(4 * q);
        const WORD tri[6] = {b, static_cast<WORD>(b + 1), static_cast<WORD>(b + 2), static_cast<WORD>(b + 2),
                             static_cast<WORD>(b + 1), static_cast<WORD>(b + 3)};
        std::copy(tri, tri + 6, idx + 6 * q);
    }
    BindTexture0(pTexture);
    if (!g_pd3dDevice)
        return;
    CacheSetVertexShader(FVF_SCREEN_VERTEX);
    g_pd3dDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 12, 6, idx, D3DFMT_INDEX16, v, sizeof(SScreenVertex));
}

void CBattleDrawBar::DrawAt(const D3DXVECTOR3* pPoint, float fWidth) const
{
    float x, y;
    ProjectToVirtual(*pPoint, &x, &y);
    Draw(x - fWidth * 0.5f, y, fWidth, 8.0f);
}

void ResetGauges()
{
    // Only the state changes. A gauge with bVisible 0 disappears at once, while its values and
    // texture stay.
    for (CBattleDrawBar& g : g_BtGauge)
        g.byState = 0;
}

void InitObjectGauge(int nObj, int nHp, int nMax)
{
    if (nObj < 0 || nObj >= BT_GAUGE_COUNT)
        return;
    CBattleDrawBar& g = g_BtGauge[nObj];
    // Negative numbers are raised to 0 first, since the cast to DWORD would make them huge.
    // SetVisible has to follow Init, which switches the gauge on.
    g.Init(static_cast<DWORD>(std::max(nHp, 0)), static_cast<DWORD>(std::max(nMax, 0)), GAUGE_HP);
    g.SetVisible(0);
    g.pTexture = GetBattleTexture(0);
}

void RebindGaugeTextures()
{
    for (CBattleDrawBar& g : g_BtGauge)
        g.pTexture = GetBattleTexture(0);
}

void SlideObjectGauge(int nObj, int nOld, int nNew, int nMax)
{
    if (nObj < 0 || nObj >= BT_GAUGE_COUNT)
        return;
    // SetValue leaves bVisible alone, so a hidden gauge shows through its state and vanishes again
    // after the collapse.
    g_BtGauge[nObj].SetValue(static_cast<DWORD>(std::max(nOld, 0)), static_cast<DWORD>(std::max(nNew, 0)),
                             static_cast<DWORD>(std::max(nMax, 0)), GAUGE_HP);
}
