// Emotion balloons and the two talk markers: small animated pictures of
// 32 x 32 cells from one 256 x 256 texture, floating above characters.
#pragma once

#include "d3d8.h"
#include "d3dx8math.h"
#include "core/hook_table.h"

struct SEmotion {
    DWORD m_dwCycleTime;   // ms for one pass over the cells
    DWORD m_dwClock;       // game-clock ms the current stage began
    WORD m_wActor;         // 0xFFFF none
    BYTE m_byFirst;
    BYTE m_byLast;
    BYTE m_byState;        // EMOTION_OPENING .. EMOTION_FREE
    BYTE m_byLoops;
    BYTE m_byLoopLimit;    // 0 = endless
    INT m_nAlpha;
    float m_vOffset[3];    // billboard frame, or the position without an actor
    BYTE m_byHidden;
};

constexpr BYTE EMOTION_OPENING = 0;
constexpr BYTE EMOTION_SHOWING = 1;
constexpr BYTE EMOTION_CLOSING = 2;
constexpr BYTE EMOTION_FREE = 3;
constexpr int EMOTION_BALLOONS = 160;
constexpr int EMOTION_MARKERS = 2;
constexpr WORD EMOTION_NO_ACTOR = 0xFFFF;
constexpr DWORD EMOTION_TEXTURE_ID = 0x200006;
constexpr int EMOTION_POINT_TARGET = 128;  // marker 1 targets: actors below, points from here

// What the balloons need of the layers above: where battle characters
// stand, and a scene point record's marker position (thousandths).
struct SEmotionHooks {
    VRN_HOOK_TABLE(SEmotionHooks);
    VRN_HOOK("battle", pfnGetBattleChrPos, bool(int nActor, D3DXVECTOR3* pPos));
    VRN_HOOK("scenes", pfnGetPointMarker, bool(int nPoint, INT (&anPos)[3]));
};
extern SEmotionHooks g_EmotionHooks;

class CEmotion {
public:
    CEmotion();

    // Index of the balloon started, -1 when all are busy.
    int Add(WORD wActor, float x, float y, BYTE byFirst, BYTE byLast, DWORD dwFrameTime, BYTE byLoops);
    void Close(SHORT nActor);
    void Show(int nActor);
    void Hide(int nActor);
    void SetMarker(int nActor, int nTarget, BYTE byFirst, BYTE byLast, DWORD dwFrameTime);
    void Reset();
    void Draw();
    bool Rebuild();
    void ReleaseTexture();

    // Advances one balloon to now: the cell to draw.
    static int Step(SEmotion& e, DWORD dwNow);
    // Where the balloon (index below 162) stands in the world.
    D3DXVECTOR3 Position(int nIndex) const;

    IDirect3DTexture8* m_pTexture;
    SEmotion m_Items[EMOTION_BALLOONS + EMOTION_MARKERS];
    INT m_nMarkerActor;
    INT m_nMarkerTarget;
    float m_vMarkerPoint[3];

private:
    void CloseMarker(SEmotion& e);
    static void Start(SEmotion& e, BYTE byFirst, BYTE byLast, DWORD dwFrameTime, DWORD dwNow);
};

extern CEmotion g_Emotion;
