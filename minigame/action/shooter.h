// The shooter: a fixed gun inside its own field scene, enemy ships that fly
// spline paths and shoot back, a boss with programmed attacks; the scene's
// script drives the stages through its event command.
#pragma once

#include "core/math_util.h"
#include "d3dx8math.h"
#include "render/sprite.h"
#include "win_types.h"

class CBattleEffect;
class CObjFile;
class CScript;
struct IDirect3DTexture8;
struct SEffectData;
struct SFieldChr;
struct SScriptThread;

constexpr int SHOOTER_TYPES = 14;
constexpr int SHOOTER_SHIPS = 20;
constexpr int SHOOTER_CHIP_SLOTS = 12;
constexpr int SHOOTER_GUN_SHOTS = 10;
constexpr int SHOOTER_SMOKES = 3;
constexpr int SHOOTER_SYSTEM_EFFECTS = 6;
constexpr int SHIP_EFFECTS = 7;
constexpr int SHIP_SHOTS = 32;
// One buffer serves every path read; each read is cut to its own limit.
constexpr int SHIP_PATH_POINTS = 32;
constexpr int SHOOTER_NAME_SIZE = 32;

constexpr WORD SHOOTER_SHIELD_FULL = 400;
constexpr float SHOOTER_ENERGY_FULL = 20000.0f;
constexpr WORD SHOOTER_COUNTER_START = 9000;
constexpr DWORD SHOOTER_TABLE_ID = 0x22003D;
constexpr int SHOOTER_SCENE_FILE = 0x2102B2;
constexpr BYTE SHOOTER_NO_STAGE = 255;
constexpr BYTE SHOOTER_STAGE_OVER = 255;
constexpr DWORD SHOOTER_LASER_ID = 50001;

// Run states.
constexpr BYTE MG05_OPENING = 0;
constexpr BYTE MG05_PLAY = 1;
constexpr BYTE MG05_LEAVE = 200;
constexpr BYTE MG05_LEAVING = 201;

// Game flags.
constexpr BYTE MG05_ENDED = 0x01;
constexpr BYTE MG05_DESTROYED = 0x02;
constexpr BYTE MG05_GAME_OVER = 0x04;
constexpr BYTE MG05_RETRY = 0x08;
constexpr BYTE MG05_GAVE_UP = 0x10;

// Ship type flags.
constexpr BYTE SHIP_TYPE_NO_FALL = 0x01;
constexpr BYTE SHIP_TYPE_INDESTRUCTIBLE = 0x02;
// Ship effect roles.
enum EShipEffect { SE_SHOT, SE_EXPLOSION, SE_SMOKE, SE_SPAWN, SE_CHARGE, SE_BEAM, SE_ESCAPE };

// Ship flags and states.
constexpr BYTE SHIP_ACTIVE = 0x01;
constexpr BYTE SHIP_PATH = 0x02;
constexpr BYTE SHIP_FACE_CRAFT = 0x04;
constexpr BYTE SHIP_TRACK = 0x08;
constexpr BYTE SHIP_FALLING = 253;
constexpr BYTE SHIP_VANISHING = 254;
constexpr BYTE SHIP_ROUTE_DEFAULT = 255;
constexpr BYTE SHIP_ROUTE_BOSS = 7;

// Record sizes in the table.
constexpr DWORD MG05_TYPE_RECORD = 33;
constexpr DWORD MG05_SPAWN_RECORD = 28;

struct SEnemyShipType {
    BYTE m_byKind;
    BYTE m_byFlags;
    BYTE m_byChipSlot;  // 255 none
    BYTE m_byRoute;
    BYTE m_byPoints;
    BYTE m_byDamage;
    int m_nPathOffset;  // byte offset into the table
    int m_nParam;       // child type of route 4, homing step (thousandths) of route 6
    float m_fSpeed;     // units per ms
    float m_fRadius;
    BYTE m_byPattern[2];
    int m_nChipFile;
    int m_nPatFile;
    WORD m_wHP;
    WORD m_wEngineSound;
    WORD m_wUnused;
    char m_szEffect[SHIP_EFFECTS][SHOOTER_NAME_SIZE];
    SEffectData* m_pEffect[SHIP_EFFECTS];
};

// One entry of a stage's spawn list as the table holds it.
struct SShooterSpawn {
    int nDelay;
    int nKind;  // 1 ship, 2 end of stage, 0 end of the list
    int nType;
    int nRoute;
    int x, y, z;
};

struct SShipShot {
    CBattleEffect* pEffect;
    BYTE byKeep;
    DWORD dwId;
};

class CEnemyShip {
public:
    CEnemyShip() = default;
    CEnemyShip(const CEnemyShip&) = delete;
    CEnemyShip& operator=(const CEnemyShip&) = delete;

    void Reset(int nSlot);
    void Spawn(int nSlot, SEnemyShipType* pType, BYTE byRoute, const D3DXVECTOR3& vPos, const D3DXVECTOR3& vDir);
    void Update(float dt);
    void AnimateActor();
    bool TakeDamage(int nDamage, const D3DXVECTOR3& vHit);
    void Explode(bool bFinish);
    void Vanish();
    void Release();
    void Free();
    SShipShot* FindFreeShotSlot();
    void FinishShotsById(DWORD dwId);

    // Paths: n of the type's path table, cut to nMax points (and to the
    // table); pOrigin null offsets by the spawn reference; speed below 0 is
    // the type's. False when the path is not in the table.
    bool LoadPath(int n, const D3DXVECTOR3* pOrigin, float fSpeed, int nMax);
    // A boss path record: its own speed; bFirstRelative takes the first
    // point relative to the ship, bPutOnFirst puts the ship there; points
    // after the first mirrored by the mask (1 x, 2 y) when the ship stands
    // at positive x.
    bool LoadProgramPath(int n, int nMax, bool bFirstRelative, bool bPutOnFirst, int nMirror, bool bStartAtShip);
    void SetPath(const D3DXVECTOR3* pPoints, int nCount, float fSpeed);
    // The table offset of path n's record; false (logged) outside the table.
    bool FindPathRecord(int n, DWORD* pdwRecord) const;
    void Move(float dt);
    void Orient(float dt, const D3DXVECTOR3& vDir);
    void TurnTo(float fHeading, float fPitch, float fRoll, float fRate);
    void TurnToward(const D3DXVECTOR3& vDir, float fRate);
    void StartBank();
    void FireAtPlayer();
    void OnHit(const D3DXVECTOR3& vHit);
    void StartFall();
    void Fall(float dt);
    void PlayVoice(int nVoice);
    void Think(float dt);

    bool IsActive() const { return (m_byFlags & SHIP_ACTIVE) != 0; }
    bool IsPathDone() const { return !(m_byFlags & SHIP_PATH); }
    bool IsTurnDone() const { return m_fTurnDuration <= 0.0f; }
    D3DXVECTOR3 HitCentre() const { return m_vPos + m_vWobble; }

    SEnemyShipType* m_pType = nullptr;
    CSpline m_Path;
    SFieldChr* m_pActor = nullptr;
    float m_fPathRatio = 0, m_fPathElapsed = 0, m_fPathDuration = 0;
    float m_fTurnElapsed = 0, m_fTurnDuration = 0;
    float m_fBankElapsed = 0, m_fBankDuration = 0;
    float m_fWobbleX = 0, m_fWobbleY = 0;
    float m_fVoiceTimer = 0;
    DWORD m_dwWork[4] = {};
    BYTE m_bySlot = 0, m_bySubStep = 0, m_byState = 0, m_byCounter = 0, m_byPrevCounter = 0;
    BYTE m_byFlags = 0, m_byProgram = 0, m_byRoute = 0;
    WORD m_wHP = 0;
    int m_nEngineVoice = -1;
    WORD m_wLastVoice = 0;
    D3DXMATRIX m_matRot;
    CBattleEffect* m_pEffect[SHIP_EFFECTS] = {};
    SShipShot m_Shot[SHIP_SHOTS] = {};
    D3DXVECTOR3 m_vSpawn{0, 0, 0};
    D3DXVECTOR3 m_vVelocity{0, 0, 0}, m_vFallVelocity{0, 0, 0};
    D3DXVECTOR3 m_vForward{0, 0, 1}, m_vPos{0, 0, 0}, m_vAngles{0, 0, 0};
    D3DXVECTOR3 m_vTurnTarget{0, 0, 0}, m_vTurnStart{0, 0, 0};
    D3DXVECTOR3 m_vWobble{0, 0, 0};
    D3DXVECTOR3 m_vBankStart{0, 0, 0};
    float m_fFallSpeed = 0;
    // The fall's own clock (the path timer runs beside it).
    float m_fFallElapsed = 0, m_fFallDuration = 0;
    // State 220 resumes the program at the step after the interrupted one.
    BYTE m_byResumeCounter = 0;

private:
    void RouteCruise();
    void RouteAttack();
    void RouteStrafe();
    void RouteLaunch();
    void RouteHoming();
    void RouteSwing();
    void NextStep();
    void EnterState(BYTE byState);
    void PutEffect(int nRole, int nHandle, bool bAttached, float fScale, const D3DXVECTOR3* pOffset);
    void FireShot(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vDir, DWORD dwId, bool bKeep);
    void EndLaser(bool bAbort);
    void BossMissiles(float dt);
    void BossReposition(float fX, float fY, float fZ, int nRef);
    void BossRapidFire(float dt);
    void BossLaser(float dt);
    void BossEscape();
    void BossDeath(float dt);
    bool PathAndTurnDone() const { return IsPathDone() && IsTurnDone(); }
};

// The angle from a to b the shortest way, in -180..180.
float ShooterAngleDelta(float a, float b);

class CMiniGame05 {
public:
    CMiniGame05();
    ~CMiniGame05();
    CMiniGame05(const CMiniGame05&) = delete;
    CMiniGame05& operator=(const CMiniGame05&) = delete;

    int Run();
    void Initialize();
    bool LoadTextTable();
    void LoadScene();
    void DataLoad();
    BYTE LoadShipChip(int nChip, int nPat);
    void Rebuild();
    void ReleaseData();
    void Update(float dt);
    bool Step();
    void Restart();
    void ResetPlay();
    void StartSounds();
    void RefillShield();
    void Shutdown();
    void ReleaseAllShips();
    void EndShots();
    void ExplodeAllShips();

    // Spawns.
    bool StartStage(int n);
    bool SelectStageList(int n);
    void UpdateSpawns(float dt);
    void NextSpawn();
    bool ReadSpawn(DWORD dwOffset, SShooterSpawn* pOut) const;
    void GenerateEnemy(int nType, int nRoute, const D3DXVECTOR3& vPos, const D3DXVECTOR3& vDir);
    void UpdateShips(float dt);

    // The gun and the craft.
    void Fire();
    void StartRecoil();
    void Recharge(float dt);
    void UpdateCockpitAnim(float dt);
    void UpdateCraft();
    void UpdateWarning();
    float GetAimAssist(const D3DXVECTOR3& vShip) const;
    void CheckHits();
    void DamagePlayer(int nDamage, const D3DXVECTOR3& vHit);
    void OnPlayerDestroyed();
    void EndGame(int nType);
    D3DXVECTOR3 GetPlayerPos() const { return m_vCraftPos; }
    D3DXVECTOR3 GetEyePos() const { return m_vCraftPos + m_vEyeOffset; }
    bool IsZoomed() const { return m_byZoom != 0; }
    bool IsStageRunning() const { return m_byStageStatus != SHOOTER_STAGE_OVER; }
    bool IsPlayEnded() const { return (m_byFlags & MG05_ENDED) != 0; }

    // The script's event command at the thread's pc.
    bool Event(CScript& script, SScriptThread& thread);

    // View, camera and drawing.
    void CheckOptionKey();
    void CenterMouse640();
    void RunViewControlWindow();
    void ControlView(float dt);
    void StartViewReturn(float fMs);
    void ResetCamera();
    void UpdateCamera();
    void DrawScope();
    void DrawHud();
    void DrawHudText(const char* pszText, int x, int y, DWORD dwColor);
    float HudAlpha() const;
    DWORD HudColor() const;

    // The table (bounded by its loaded length).
    const BYTE* m_pTable = nullptr;
    DWORD m_dwTableSize = 0;

    SEnemyShipType m_Type[SHOOTER_TYPES] = {};
    D3DXMATRIX m_matCraft;
    int m_nChipSlot[SHOOTER_CHIP_SLOTS];
    CEnemyShip m_Ship[SHOOTER_SHIPS];
    BYTE m_byStage = SHOOTER_NO_STAGE, m_byRunState = MG05_OPENING, m_byStageStatus = SHOOTER_STAGE_OVER;
    BYTE m_byFlags = 0;
    WORD m_wCounter = SHOOTER_COUNTER_START;
    DWORD m_dwSavedFlags = 0, m_dwSavedFlags2 = 0;
    float m_fHudTimer = 1000;
    float m_fPitch = 0, m_fYaw = 0, m_fPitchStart = 0, m_fYawStart = 0;
    float m_fEnergy = SHOOTER_ENERGY_FULL, m_fSinceShot = 2000, m_fPlayTime = 0, m_fSpawnTimer = 0, m_fCoolDown = 0;
    CObjFile* m_pGauge = nullptr;
    CObjFile* m_pGun = nullptr;
    CObjFile* m_pCockpit = nullptr;
    DWORD m_dwSpawnCursor = 0;  // byte offset of the next entry; 0 none
    D3DXVECTOR3 m_vEyeOffset{0, 0, 0}, m_vMuzzle{0, 0, 0}, m_vCraftPos{0, 0, 0}, m_vCraftDir{0, 0, 1};
    D3DXVECTOR3 m_vBob{0, 0, 0}, m_vGunShake{0, 0, 0};
    BYTE m_byFired = 0, m_byZoom = 0;
    CSprite m_Sight, m_Warning;
    BYTE m_byWarning = 0;
    float m_fRecoilDuration = 0, m_fRecoilElapsed = 0, m_fRecoil = 0;
    float m_fReturnDuration = 0, m_fReturnElapsed = 0, m_fReturn = 1;
    double m_dCockpitTime = 30;
    IDirect3DTexture8* m_pTexture[5] = {};
    IDirect3DTexture8* m_pFontTexture = nullptr;
    CBattleEffect* m_pShot[SHOOTER_GUN_SHOTS] = {};
    CBattleEffect* m_pSmoke[SHOOTER_SMOKES] = {};
    SEffectData* m_pSystemEffect[SHOOTER_SYSTEM_EFFECTS] = {};
    // Where the field goes when the game ends (event 5); -1 none.
    int m_nNextScene = -1, m_nNextEntry = 0;
};

extern CMiniGame05* g_pMiniGame05;
extern WORD g_wMg05Shield;
extern BYTE g_byMg05Difficulty;

// The entries the program and the script reach.
int MiniGame05_Run();
void MiniGame05_RunHook();
void MiniGame05_Delete();
void MiniGame05_ReleaseResources();
void MiniGame05_Rebuild();
bool MiniGame05_Event(CScript& script, SScriptThread& thread);
bool MiniGame05_IsRunning();
void MiniGame05_DrawOverlay();

// The sensitivity factor of the view for the setting -10..10.
float Mg05SensitivityFactor(int nSensitive);
// The keyboard's direction bits as an angle in degrees; false for the
// combinations that cancel (and no bits).
bool Mg05KeyAngle(DWORD dwBits, float* pfDeg);
// The view's turn rates this frame from the pad, the keys or the mouse.
struct SMg05ViewInput {
    bool bPad = false;
    int nPadX = 0, nPadY = 0, nDeadZone = 0;
    DWORD dwHeld = 0;
    int nMouseX = 0, nMouseY = 0;  // cursor, client pixels
    int nWidth = 640, nHeight = 480;
    bool bInvert = false;
};
// Rates (yaw, pitch); bMouse tells the caller to re-centre the cursor.
void Mg05ViewRates(const SMg05ViewInput& in, float* pfYaw, float* pfPitch, bool* pbMouse);
// The slider's value for a cursor x on the 640 screen.
int Mg05SliderValue(int nCursorX, int nWindowX);

// The glyph cells DrawHudText uses (for tests): at most 8 characters, the
// codes below 32 skipped; returns the count written.
struct SHudGlyph {
    int x, y;    // screen
    int u, v;    // texel of the cell
};
int Mg05HudGlyphs(const char* pszText, int x, int y, SHudGlyph* pOut);
