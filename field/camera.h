// The one camera of the game: its saved parameter block, eight timed motion
// slots, the player's turning, the collision-limited follow of the field
// leader, look targets kept in view, and the view matrices it publishes.
#pragma once

#include "core/camera_param.h"
#include "render/obj_file.h"
#include "core/hook_table.h"

class COctree;

constexpr int CAMERA_MOTION_SLOTS = 8;
constexpr int CAMERA_TARGETS = 16;
constexpr float CAMERA_DEFAULT_FOV = 0.2617994f;
constexpr float CAMERA_DEFAULT_NEAR = 2.0f;
constexpr float CAMERA_DEFAULT_FAR = 1000.0f;

// Motion types of a slot.
enum ECameraMotion : WORD {
    CAMMOT_IDLE = 0,
    CAMMOT_TARGET = 1,
    CAMMOT_YAW = 2,
    CAMMOT_DISTANCE = 4,
    CAMMOT_EYE = 5,
    CAMMOT_ROLL = 6,
    CAMMOT_SHAKE = 9,
    CAMMOT_FOV = 10,
    CAMMOT_LOOK_CHR = 11,
    CAMMOT_FOLLOW_CHR = 12,
    CAMMOT_LOOK_FRAME = 13,
    CAMMOT_FIT_TARGETS = 15,
    CAMMOT_PITCH = 16,
};

// Game-flag bits the camera reads or writes.
constexpr DWORD CAMFLAG_A_FOLLOW = 0x1;
constexpr DWORD CAMFLAG_A_CONTROLLED = 0x20; // event, battle or menu owns the camera
constexpr DWORD CAMFLAG_A_BATTLE = 0x40000;
constexpr DWORD CAMFLAG_B_MOTIONS = 0x20;
constexpr DWORD CAMFLAG_B_NO_SCROLL_CHECK = 0x40;

struct SCameraMotion {
    WORD m_wType;
    D3DXVECTOR3 m_vEye0, m_vTarget0;
    float m_fDistance0, m_fYaw0, m_fRoll0, m_fFov0, m_fPitch0;
    D3DXVECTOR3 m_vEye1, m_vTarget1;
    float m_fDistance1, m_fYaw1, m_fRoll1, m_fFov1, m_fPitch1;
    DWORD m_dwStart;
    DWORD m_dwDuration;
};

struct SCameraTarget {
    WORD m_wActor;
    char m_szFrame[66];
    SObjFrame* m_pFrame;
    float m_fRadius;
};

// What the camera needs of the battle. Unset entries: no position (false),
// no model, everything on screen, no keep-on-screen step.
struct SCameraHooks {
    VRN_HOOK_TABLE(SCameraHooks);
    // Battle character (246: the acting one with its partners, averaged):
    // position plus display offset; false when there is none.
    VRN_HOOK("battle", pfnGetBattleChrPosition, bool(int nChr, D3DXVECTOR3* pPos));
    // The same with only the display offset's y added (the follow target).
    VRN_HOOK("battle", pfnGetBattleChrFollowPosition, bool(int nChr, D3DXVECTOR3* pPos));
    VRN_HOOK("battle", pfnGetBattleChrModel, CObjFile*(int nChr));
    // The battle's on-screen tests: a box of +-radius at a point, and a
    // battle character.
    VRN_HOOK("battle", pfnIsPointOnScreen, bool(const D3DXVECTOR3* pPos, float fRadius));
    VRN_HOOK("battle", pfnIsBattleChrOnScreen, bool(int nChr));
    // The battle's keep-on-screen routine for a follow motion in the slot.
    VRN_HOOK("battle", pfnKeepChrOnScreen, void(int nSlot));
};
extern SCameraHooks g_CameraHooks;

class CCamera {
public:
    CCamera();

    // ---- parameters ----
    void SetParamBlock(SCameraParam* pParam);
    void SetEye(float x, float y, float z);
    void SetEye(const D3DXVECTOR3& v) { SetEye(v.x, v.y, v.z); }
    void SetTarget(float x, float y, float z);
    void SetTarget(const D3DXVECTOR3& v) { SetTarget(v.x, v.y, v.z); }
    void SetYaw(float fDeg);
    void SetDistance(float f) { m_pParam->m_fDistance = f; }
    void SetFov(float f) { m_pParam->m_fFov = f; }
    void SetRoll(float f) { m_pParam->m_fRoll = f; }
    void SetPitch(float f) { m_fPitch = f; }
    void SetUpAngles(const D3DXVECTOR3& v);
    void SetYawRange(WORD wMin, WORD wMax);
    void GetEye(D3DXVECTOR3* p) const;
    void GetTarget(D3DXVECTOR3* p) const;
    void GetViewPos(D3DXVECTOR3* p) const;
    void SetViewPos(const D3DXVECTOR3& v);
    bool HasYawRange() const { return m_pParam->m_wYawMin != m_pParam->m_wYawMax; }
    bool IsYawInRange() const;
    void SetClipPlanes(float fNear, float fFar);
    void SetEyeMode(WORD wRequest);
    void FollowActor(WORD wActor);
    void StopFollow();
    void SetOffset(float x, float y, float z);
    void ClearOffset();
    void SetOriginFromObject(float x, float y, float z);
    void PlaceTargetInFreeSpot();
    void FollowPoint(const D3DXVECTOR3& vGoal, float fFrameTime);

    // ---- look targets ----
    void ResetTargets();
    void AddTarget(WORD wActor, const char* pszFrame, float fRadius);
    void ResolveTargets(int nIndex);
    void ResolveAllTargets();
    void GetTargetsBox(D3DXVECTOR3* pCentre) const;
    float FitTargets(float fMin, float fMax);

    // ---- motions ----
    void TargetTo(const D3DXVECTOR3& v, DWORD dwMs, WORD wSlot);
    void YawTo(float fDeg, DWORD dwMs, WORD wSlot);
    void DistanceTo(float f, DWORD dwMs, WORD wSlot);
    void EyeTo(const D3DXVECTOR3& v, DWORD dwMs, WORD wSlot);
    void RollTo(float fDeg, DWORD dwMs, WORD wSlot);
    void PitchTo(float fDeg, DWORD dwMs, WORD wSlot);
    void FovTo(float f, DWORD dwMs, WORD wSlot);
    void Shake(float x, float y, float z, DWORD dwMs, WORD wSlot);
    void LookAtChr(WORD wActor, DWORD dwMs, WORD wSlot);
    void FollowChrTo(WORD wActor, DWORD dwMs, WORD wSlot);
    // The model is the battle object's current model.
    void LookAtFrame(CObjFile* pModel, const char* pszFrame, DWORD dwMs, WORD wSlot);
    void StartFitTargets(DWORD dwMs, float fMin, float fMax, WORD wSlot);
    void FitTargetsOver(DWORD dwMs, float fMin, float fMax);
    void StopMotion(WORD wSlot);
    void StopMotions();
    bool IsMotionDone(WORD wSlot) const;
    void UpdateMotions();

    // ---- per frame ----
    void UpdateRotation();
    void Update(bool bSnap);
    void AddYawSpeed(float fDeg);

    float GetYaw() const { return m_pParam->m_fYaw; }
    SCameraParam* GetParam() const { return m_pParam; }

    SCameraParam* m_pParam;
    float m_fYawSpeed;
    float m_fPitch;
    SCameraParam m_DefaultParam;
    WORD m_wFollow;
    SObjFrame* m_pFollowFrame;
    SCameraMotion m_Motion[CAMERA_MOTION_SLOTS];
    BYTE m_byEyeMode; // 0 orbit, 1 fixed eye
    D3DXVECTOR3 m_vOffset;
    float m_fShakeCount;
    float m_fNear, m_fFar;
    D3DXMATRIX m_matBillboard;
    D3DXVECTOR3 m_vViewDir;
    D3DXVECTOR3 m_vViewDirUnit;
    float m_fViewDist;
    D3DXMATRIX m_matProj, m_matView, m_matViewport, m_matScreen;
    SCameraTarget m_Targets[CAMERA_TARGETS];
    WORD m_wTargetCount;
    // The eye position of the last update (the view cone's apex).
    D3DXVECTOR3 m_vEyePos;

private:
    SCameraMotion* ClaimSlot(WORD wSlot, const char* pszWho);
    void UpdateMotion(int nSlot, float fFrameTime);
    void FitTargetsStep(SCameraMotion& m, float fFrameTime);
    bool GetActorPosition(WORD wActor, D3DXVECTOR3* pPos) const;
    void ResolveTarget(SCameraTarget& t);
    void EndMotion(SCameraMotion& m);
};

extern CCamera g_Camera;

extern D3DXMATRIX g_matView, g_matProj, g_matViewProj, g_matProjT, g_matDefaultProj;
extern D3DVIEWPORT8 g_Viewport;

void SetViewport(DWORD x, DWORD y, DWORD dwWidth, DWORD dwHeight);
void ApplyViewport(const D3DVIEWPORT8* pViewport);
// The player's turning from the held input word and the wheel.
void RotateCameraByInput(float fFrameTime);
// A ground probe of the scroll mesh from p straight down to its floor level
// + 0.1; true (and the ground in *pGround when given) when it finds ground.
bool ScrollProbe(const COctree* pTree, const D3DXVECTOR3& p, D3DXVECTOR3* pGround = nullptr);

// Fills the renderer's, the pointer's and the captions' readers of the
// camera. Called at start-up, and by tests.
void InstallCameraHooks();
