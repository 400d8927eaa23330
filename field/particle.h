// Particle works: one live instance of an effect part with its own random
// draws, keyed channels, motion, texture animation and events; and the
// trail buffers particles with the trail flag write their edges into.
#pragma once

#include "d3dx8math.h"
#include "field/effect_data.h"

class CBattleEffect;
struct SBtObjWork;

struct SParticleWork;

constexpr int TRAIL_BUFFERS = 128;
constexpr int TRAIL_VERTICES = 256;

// Particle flags.
constexpr BYTE PWF_ACTIVE = 0x1;
constexpr BYTE PWF_IN_USE = 0x10;
constexpr BYTE PWF_WORLD = 0x20;

// Channels: index of the progress/rate pair and of the key number.
enum EParticleChannel { PCH_POS = 0, PCH_ROT, PCH_ORBIT, PCH_SCALE, PCH_COLOR1, PCH_COLOR2, PCH_COUNT };
// Finished-channel bits.
constexpr BYTE PFIN_POS = 0x1, PFIN_ROT = 0x2, PFIN_SCALE = 0x4, PFIN_COLOR1 = 0x8, PFIN_COLOR2 = 0x10,
               PFIN_ORBIT = 0x20;

// Trail-buffer flags.
constexpr WORD TRAIL_TAKEN = 0x1;   // no edge yet; also the hidden bit while emitting
constexpr WORD TRAIL_EMITTING = 0x4;

struct STrailVertex {
    float x, y, z;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(STrailVertex) == 24);

struct STrailBuffer {
    IDirect3DTexture8* const* m_ppTexture;
    int m_nCount;
    float m_fInterval;
    float m_fIntervalTimer;
    float m_fLife;
    float m_fVertexLife[TRAIL_VERTICES];
    WORD m_wFlags;
    STrailVertex m_Vertex[TRAIL_VERTICES];
    BYTE m_byColor[4]; // A, R, G, B
    // The particle writing into the buffer: a buffer freed and taken by
    // another particle is no longer its.
    const SParticleWork* m_pOwner;

    void Start(IDirect3DTexture8* const* ppTexture);
    void Emit(IDirect3DTexture8* const* ppTexture, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float u1, float v1,
              float u2, float v2, DWORD dwColor, float fLife);
    void Update(float dt);
    void Free();
    void Clear() { m_ppTexture = nullptr; }
    void SetTexture(IDirect3DTexture8* const* ppTexture) { m_ppTexture = ppTexture; }
};
extern STrailBuffer g_TrailBuffer[TRAIL_BUFFERS];

STrailBuffer* FindFreeTrailBuffer();
void DrawTrailBuffer(const STrailBuffer& b);
void DrawTrailBuffers();
// Frees every trail buffer (scene reset, tests).
void ResetTrailBuffers();

struct SObjFrame;
// Every "screen.bmp" material of the frame tree shows the screen capture:
// each vertex gets the capture's texture coordinates of the point it is
// projected to on the screen (the frame's combined matrix, the current view).
void SetScreenMaterialUV(SObjFrame* pFrame);

struct SParticleEventState {
    BYTE m_byArmed;
    float m_fTimer;
    BYTE m_byFired;
};

struct SParticleWork {
    BYTE m_bySpawnIndex;
    BYTE m_byFlags;
    SParticleWork* m_pSpawner;
    STrailBuffer* m_pTrail;
    float m_fProgress[PCH_COUNT];
    float m_fRate[PCH_COUNT];
    BYTE m_byKey[PCH_COUNT];
    BYTE m_byFinished;
    BYTE m_byBeamPhase;
    short m_sBeamCount;
    float m_fSpeed;
    // Start and end values of the vector channels (position, rotation, orbit, scale).
    D3DXVECTOR3 m_vFrom[4];
    D3DXVECTOR3 m_vTo[4];
    BYTE m_byColorFrom[2][4];
    BYTE m_byColorTo[2][4];
    float m_fLife;
    float m_fAge;
    float m_fTimer;
    float m_fLifeRate;
    float m_fLifeProgress;
    D3DXVECTOR3 m_vSpawnPos;
    D3DXVECTOR3 m_vPos;
    D3DXVECTOR3 m_vScale;
    D3DXVECTOR3 m_vRot;
    D3DXVECTOR3 m_vOrbit;
    BYTE m_byColor[2][4]; // A, R, G, B
    D3DXVECTOR3 m_vPrevPos;
    D3DXVECTOR3 m_vWorldPos;
    D3DXVECTOR3 m_vPrevWorldPos;
    D3DXVECTOR3 m_vWobbleAmp;
    D3DXVECTOR3 m_vWobblePeriod;
    D3DXMATRIX m_matWorld;
    D3DXMATRIX m_matBase;
    short m_sWobblePhase[3];
    CBattleEffect* m_pWork;
    const SEffectPart* m_pPart;
    const SEffectEvent* m_pEvents;
    SParticleEventState m_Event[EFFECT_EVENTS];
    BYTE m_byFinishRequest;
    BYTE m_byPending;
    SBtObjWork* m_pTarget;
    int m_nFrameTimer;
    float m_fTexOffset[2];
    BYTE m_byTexFrame;
    bool m_bBounced; // this step landed and bounced

    SParticleWork* Start(const D3DXVECTOR3& vPos, const D3DXVECTOR3* pDir, BYTE bySpawnIndex,
                         SParticleWork* pSpawner, const SEffectPart* pPart, const SEffectEvent* pEvents,
                         CBattleEffect* pWork, SBtObjWork* pTarget, BYTE byFlags);
    void Update(float dt);
    void Stop();
    D3DXVECTOR3 GetPosition() const { return D3DXVECTOR3(m_matWorld._41, m_matWorld._42, m_matWorld._43); }
    void ReleaseTrailTexture();
    void RebuildTrailTexture();
    bool IsActive() const { return (m_byFlags & PWF_ACTIVE) != 0; }
    bool InUse() const { return m_byFlags != 0; }

    // Placement and drawing.
    void Simulate(float dt);
    void EmitTrail(float dt);
    void Draw();
    void SetTextureOffset();
    void SetupScreenMaterial();

    // The motion type as played: 3 and 6 without a spawning particle act as 0,
    // ballistic types with gravity 0 as their keyed twins.
    BYTE Motion() const;

private:
    void SampleKeyPosition(int k, D3DXVECTOR3* pOut);
    void SampleKeyScale(int k, D3DXVECTOR3* pOut);
    void SampleKeyRotation(int k, D3DXVECTOR3* pOut);
    void SampleKeyOrbit(int k, D3DXVECTOR3* pOut);
    void StepVectorKey(int nChannel);
    void StepColorKey(int nWhich);
    void StepAllKeys();
    void SetLife(float ms);
    void StartBallistic();
    void UpdateTextureAnim(float dt);
    void ApplyWobble();
    void UpdateEvents(float dt);
    // Part flags 2 bit 0x200: the attached character (or the target's display
    // record) moves halfway toward this particle's colours.
    void TintAttached();
    void Fire(const SEffectEvent& e, BYTE bySpawnIndex);
    void AdvanceChannels(float dt);
    void Interpolate();
};

// Random in [a, b] as the particles draw it: a + (Random() mod 100) (b - a) / 100.
float RandomIn(float a, float b);
// The vector toward the viewer: the camera's view direction reversed, normalised, x 0.35.
D3DXVECTOR3 GetViewerPull();
