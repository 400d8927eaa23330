// One HP, EP or CP gauge: it slides from an old to a new value, shows the
// changed stretch in a colour of its own, and overflows into a second and
// third level (CP above one bar's worth). The battle keeps one per object
// 0-15, shown over the object after a change; the party panel keeps three
// per member, always shown.
#pragma once

#include "d3dx8math.h"
#include "win_types.h"

struct IDirect3DTexture8;

enum EGaugeKind { GAUGE_HP = 0, GAUGE_EP = 1, GAUGE_CP = 2 };

constexpr float GAUGE_SLIDE_MS = 1000.0f;
constexpr float GAUGE_HOLD_MS = 1500.0f;
constexpr float GAUGE_COLLAPSE_MS = 150.0f;
constexpr int GAUGE_LEVELS = 3;

// Where the three parts of a gauge end, in units of the bar's width.
struct SGaugeLayout {
    int nLevel;       // 0..2
    float fA, fB;     // the changing stretch runs from a to b
    bool bLoss;       // the target lies below the shown value
};

class CBattleDrawBar {
public:
    CBattleDrawBar();

    void Init(DWORD dwValue, DWORD dwMax, int nKind);
    void SetVisible(BYTE bOn);
    void SetValue(DWORD dwOld, DWORD dwNew, DWORD dwMax, int nKind);
    void Hide() { byState = 0; }
    // 1 when idle and not always shown, else 0.
    int Update(float fMs);
    // x, y, width and height on the 640 x 480 screen.
    void Draw(float x, float y, float fWidth, float fHeight) const;
    // An 8-pixel-high gauge centred under the point's place on the screen.
    void DrawAt(const D3DXVECTOR3* pPoint, float fWidth) const;
    // The level and the stretch for a bar of the width; false when the
    // value lies beyond the third level (nothing is drawn).
    bool Layout(float fWidth, SGaugeLayout* pOut) const;

    BYTE byState;     // 0 idle, 1 sliding and holding, 2 collapsing
    int bVisible;
    float fHold;      // ms left to show (state 2: ms elapsed)
    float fSlide;     // ms left of the slide (state 2: the collapse time)
    float fSpeed;     // value per ms
    float fTarget;
    float fShown;
    float fMax;       // one level's worth
    float fScale;
    int nKind;
    IDirect3DTexture8* pTexture;
};

// The battle's gauges, one per object 0-15.
constexpr int BT_GAUGE_COUNT = 16;
extern CBattleDrawBar g_BtGauge[BT_GAUGE_COUNT];

// All 16 to state 0 (battle start, pop-up reset).
void ResetGauges();
// The object's gauge slides from old to new and shows for a while.
void SlideObjectGauge(int nObj, int nOld, int nNew, int nMax);
// A battle's start: the gauge holds (HP, maximum HP), hidden, on battle
// texture 0.
void InitObjectGauge(int nObj, int nHp, int nMax);
// After a device reset every gauge takes the new battle texture 0.
void RebindGaugeTextures();
