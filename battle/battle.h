// The battle object and the rules every other battle part builds on:
// damage, hits, AT delays and reach, the effects of an action on its
// target, HP/EP/CP changes, conditions, the accessors of objects and
// magic records, object visibility and the chain member list.
#pragma once

#include "battle/battle_records.h"
#include "core/camera_param.h"

struct SCameraMotion;

// Effect kinds of a magic record's entries that a full guard stops.
constexpr int BT_MAGIC_ITEM_RECORD = 3;  // an item's effect is copied here
constexpr int BT_MAGIC_RUN_AWAY = 4;
constexpr int BT_MAGIC_WAIT = 6;
constexpr int BT_MAGIC_BONUS = 8;        // the AT bonus's third effect
constexpr DWORD BT_AT_MAX = 9999;

// Condition bits the rules read.
constexpr DWORD COND_POISON = 0x1;
constexpr DWORD COND_PETRIFY = 0x4;
constexpr DWORD COND_SLEEP = 0x8;
constexpr DWORD COND_BLIND = 0x20;
constexpr DWORD COND_DEF_DOWN_A = 0x400;
constexpr DWORD COND_CHARM = 0x800;
constexpr DWORD COND_ARTS_GUARD = 0x1000;
constexpr DWORD COND_CRAFT_GUARD = 0x2000;
constexpr DWORD COND_MOV_UP = 0x4000;
constexpr DWORD COND_MOV_DOWN = 0x8000;
constexpr DWORD COND_STR_UP = 0x10000;
constexpr DWORD COND_STR_DOWN = 0x20000;
constexpr DWORD COND_DEF_UP = 0x40000;
constexpr DWORD COND_DEF_DOWN = 0x80000;
constexpr DWORD COND_SPD_UP = 0x100000;
constexpr DWORD COND_SPD_DOWN = 0x200000;
constexpr DWORD COND_ADF_UP = 0x400000;
constexpr DWORD COND_ADF_DOWN = 0x800000;
constexpr DWORD COND_AGL_UP = 0x1000000;
constexpr DWORD COND_AGL_DOWN = 0x2000000;
constexpr DWORD COND_MAX_GUARD = 0x4000000;
constexpr DWORD COND_VANISH = 0x8000000;
constexpr DWORD COND_COND_GUARD = 0x10000000;
constexpr DWORD COND_SHRINK = 0x20000000;
constexpr DWORD COND_ATS_UP = 0x40000000;
constexpr DWORD COND_KO = 0x80000000;
constexpr DWORD COND_DISABLING = 0x8800030E;
constexpr DWORD COND_NO_ZBREAK = 0x880003CE;
constexpr int COND_TABLE_SIZE = 33;

// The debug word of "/DEBUG n" as the battle rules read it.
constexpr DWORD BTDBG_FREE_EP = 0x04;
constexpr DWORD BTDBG_FREE_CP = 0x08;
constexpr DWORD BTDBG_NO_CAST = 0x10;
constexpr DWORD BTDBG_STR_9000 = 0x200;
constexpr DWORD BTDBG_ALL_MISS = 0x400;
constexpr DWORD BTDBG_ALL_HIT = 0x1000;
constexpr DWORD BTDBG_ALL_RESIST = 0x2000;
constexpr DWORD BTDBG_BLIND = 0x4000;

// An effect placed for an object (the boss routines' effect request).
struct SBtEffectRequest {
    WORD wObj;
    BYTE byAnchor;            // 1: the offset is added to the target's centre
    WORD wSource, wTarget;    // 255 the object, 254 its target, 253 none, 234 the chain cursor's member
    WORD wEffect;             // 128 the special effect, 256..263 the object's own data, else a system effect
    D3DXVECTOR3 vOffset;
    D3DXVECTOR3 vScale;
    BYTE bySlot;              // the object's effect slot for the handle; 255 none
};

// A list of grid cells ((-1, -1) when empty).
struct SBtCellList {
    SHORT sCell[BT_GRID_CELLS][2];
    DWORD dwCount;
};

class CBattle {
public:
    CBattle();

    // ---- records ----
    void InitAllObjWork();
    void InitAllDisp();
    void ClearObjWork(int n);
    void ClearDisp(int n);
    // Objects 0-18 through ReleaseBtObjWork.
    void Release();

    // ---- damage, hits, AT, reach ----
    void ApplyCritical(SBtObjWork* pTarget, int* pnAmount);
    int ShowCritical(SBtObjWork* pTarget, int nAmount);
    void ShowAttGuard(SBtObjWork* pTarget, int nElement);
    void RollHits(SBtObjWork* pActor);
    float GetActionRange(SBtObjWork* pObj, WORD* pwKind, float* pfSize);
    void ApplyActionEffects(SBtObjWork* pActor, SBtObjWork* pTarget);
    int ApplyPhysicalDamage(BYTE byKind, SBtObjWork* pActor, SBtObjWork* pTarget);
    bool HasCostPoints(SBtObjWork* pObj, WORD wCommand, WORD wNumber);
    int UseEp(SBtObjWork* pObj, int n, bool bExact);
    int UseCp(SBtObjWork* pObj, int n, bool bPopup);
    void ChangeHp(SBtObjWork* pObj, int n, bool bPopup);
    void ChangeEp(SBtObjWork* pObj, int n, bool bPopup);
    void AddCp(SBtObjWork* pObj, int n);
    void AddCpWithPopup(SBtObjWork* pObj, int n, bool bPopup);
    void OnHpChanged(SBtObjWork* pObj, int nDelta, int nOld, bool bPopup);
    void OnEpChanged(SBtObjWork* pObj, int nDelta, int nOld, bool bPopup);
    void LoseHp(SBtObjWork* pObj, int n);
    bool StealItem(SBtObjWork* pActor, SBtObjWork* pTarget);
    void ArrangeTargetsAround(SBtObjWork* pObj, bool bKeepFacing);

    // ---- action state, facing, hit damage ----
    void SetActionType(WORD wState, SBtObjWork* pObj);
    void ResetToIdle(SBtObjWork* pObj, bool bToIdle);
    void SetRunAway(SBtObjWork* pObj);
    void SetFacing(SBtObjWork* pObj, float fAngle);
    void FacePosition(SBtObjWork* pObj, float x, float z);
    void FaceObject(SBtObjWork* pObj, int nOther, bool bForce);
    void ApplyHpDamage(SBtObjWork* pTarget, SBtObjWork* pAttacker, int nDamage);

    // ---- reflect, guard and defensive quartz ----
    bool IsAttackReflected(const SBtObjWork* pAttacker, const SBtObjWork* pTarget);
    bool IsArtsReflected(const SBtObjWork* pAttacker, const SBtObjWork* pTarget);
    bool IsAttackGuarded(const SBtObjWork* pAttacker, const SBtObjWork* pTarget);
    bool IsArtsGuarded(const SBtObjWork* pAttacker, const SBtObjWork* pTarget);
    bool IsConditionBlocked(const SBtObjWork* pAttacker, const SBtObjWork* pTarget, DWORD dwBits);
    void ApplyQuartzOnHit(SBtObjWork* pTarget, SBtObjWork* pAttacker);

    // ---- conditions ----
    void RecoverCondition(SBtObjWork* pObj, DWORD dwMask);
    void RecoverBadConditions(SBtObjWork* pObj);
    void ClearConditionsKeepKo(SBtObjWork* pObj);
    void CountDownConditions(SBtObjWork* pObj, DWORD dwAmount, int nMode, DWORD dwKind);
    bool ConditionDamage(SBtObjWork* pObj);
    void EndVanish(SBtObjWork* pObj);
    void ReviveByEffect(SBtObjWork* pObj);
    void ShowConditionEffects(SBtObjWork* pObj);
    void HideConditionEffects(SBtObjWork* pObj);
    // A free cell for an object that reappears (the grid search).
    bool PlaceRevived(SBtObjWork* pObj);

    // ---- scripts (through the action-script engine's hooks) ----
    bool IsScriptIdle(int nObj, int nSlot);
    void StartObjScript(int nObj, int nEntry, int nSlot = 0, WORD wOption = 0);
    void StopScript(int nObj, int nSlot);

    // ---- action-script engine ----
    // Thin members over g_BtScriptHooks (the engine sits above the battle).
    // Slot -1: pops slots 0-3 in turn until a mark equals the value.
    bool PopScriptMark(int nObj, int nBlock, int nSlot, BYTE byValue);
    void StartMagicScript(int nObj, int nEntry, int nSlot);
    void StartItemScript(int nObj, int nEntry, int nSlot);
    void StartControlScript(int nEntry, int nSlot);
    // Block 19-21 (shared) or an object's; slot -1 any slot.
    bool IsBlockIdle(int nBlock, int nSlot);
    void ClearScripts();
    // The frame's script pass: objects 18-0 (action, then block), the
    // first update's pre-roll (sets *pbFirst), the magic and item blocks
    // with the actor, the control block.
    void RunScripts(bool* pbFirst);
    bool IsLoadTimerRunning();
    // Stops the battle load timer (before the device's release).
    void StopLoadTimer();
    // At battle release: stops the load timer, undoes script changes to
    // shared tables.
    void ReleaseScripts();
    BYTE m_byMemberCur;       // chain member cursor of the action scripts

    // ---- pop-ups, effects, tints ----
    void ClearPopups();
    void AddDamagePopup(SBtChrDisp* pDisp, WORD wValue, BYTE byType);
    void AddBonusPopup(int nValue, int nArg, BYTE byType);
    void UpdatePopups();
    void DrawPopups();
    CBattleEffect* PutEffectOnObject(CBattleEffect** ph, SBtObjWork* pOwner, const D3DXVECTOR3* pPos, int nIndex);
    CBattleEffect* PutEffectByIndex(CBattleEffect** ph, SBtObjWork* pOwner, const D3DXVECTOR3* pPos,
                                    const D3DXVECTOR3* pRot, const D3DXVECTOR3* pScale, int nIndex);
    void TintMarked(SBtObjWork* pObj);
    void ClearTint(SBtObjWork* pObj);

    // ---- accessors ----
    int CountGuests(bool bOnlyStanding);
    int GetLinkedObject(int n);
    void SetKnockbackBase(SBtObjWork* pObj, float x, float z, BYTE byMode);
    D3DXVECTOR3* GetKnockbackBase(D3DXVECTOR3* pOut, const SBtObjWork* pObj);
    void UpdateScreenPositions();

    // ---- visibility ----
    void ShowObject(int n, bool bWithEffects);
    void HideObject(int n);
    void HideMarker(int n);
    void ShowMarker(int n);
    void HideAllMarkers();
    void ShowAllMarkers();

    // ---- chains ----
    WORD PopChainChr();
    void ClearChain();
    SBtObjWork* GetChainMember(int nPos);
    bool IsChainMember(int n);
    WORD GetChainCost(const BYTE* pRecord, int nPos);
    void SetDamageModifier(int n, SHORT sKind, DWORD dwValue);
    void ClearDamageModifiers();

    // ---- action execution, executors and per-magic routines ----
    void UpdateAction(SBtObjWork* pObj);
    void ActIdle(SBtObjWork* pObj);
    void ActMove(SBtObjWork* pObj);
    void ActDamage(SBtObjWork* pObj);
    void ResumeAfterHit(SBtObjWork* pObj);
    void StartDamageAnime(SBtObjWork* pTarget, SBtObjWork* pAttacker, int nKnock, int nFace, int nKnockTime);
    void ActDown(SBtObjWork* pObj);
    void ActRunAway(SBtObjWork* pObj);
    void ActEscape(SBtObjWork* pObj);
    void ActWaitIdle(SBtObjWork* pObj);
    void ActWaitShort(SBtObjWork* pObj);
    void ActScriptPose(SBtObjWork* pObj);
    bool RetargetCraft(SBtObjWork* pObj, bool bForce);
    void RetargetPending(SBtObjWork* pObj);
    // Slot -1: slots 0-3 pop one mark each in turn until one equals the value.
    bool PopScriptMark(SBtObjWork* pObj, int nBlock, int nSlot, BYTE byValue);
    int ExecArtsAction(SBtObjWork* pObj);
    int ExecCraftAction(SBtObjWork* pObj);
    int ExecApproach(SBtObjWork* pObj);

    // ---- members ----
    SBtObjWork* m_pCandidate[BT_TARGET_MAX + 1];
    SHORT m_sCandidateCount;
    BYTE m_byZBreakReserve[BT_RULE_OBJ_COUNT];
    BYTE m_bNewTurn;
    BYTE m_bZBreakLock;
    BYTE m_bZCraftRun;
    BYTE m_bAllyFell;
    BYTE m_bEnemyRanAway;
    BYTE m_bPartyRanAway;
    BYTE m_bReflecting;
    BYTE m_bMarkedDown;
    BYTE m_bCriticalPending;
    BYTE m_bRetry;
    SBtScriptBlock m_ScriptBlock[BT_SCRIPT_BLOCKS];
    BYTE m_LightSave[32];
    DWORD m_dwBtlSetNo;
    DWORD m_dwCtrlScpNo;
    DWORD m_dwBattleNo;
    BYTE m_byMonsterSet;
    BYTE m_byEncounter;
    BYTE m_byResult;
    BYTE m_bySummonCount;
    BYTE m_bEasy;
    float m_fTurnTimer;
    SHORT m_wLoopIndex;
    WORD m_wMapHitHeader[2];
    BYTE m_MapHit[BT_GRID_CELLS];
    DWORD m_nPhase;
    DWORD m_nMode;
    DWORD m_nStep;
    int m_nActor;
    int m_nPrevActor;
    int m_nCursorObj;
    int m_nPrevCursorObj;
    int m_nHoverObj;
    int m_nShownHoverObj;
    SHORT m_sCursorX, m_sCursorZ, m_sPrevCursorX, m_sPrevCursorZ;
    DWORD m_dwScriptDamage;
    DWORD m_dwForcedActor;
    DWORD m_nSavedMode;
    DWORD m_nSavedStep;
    int m_nDefender;
    WORD m_wKiral[KIRAL_COUNT];
    struct { WORD wItem, wCount; } m_DropItem[8];
    struct { WORD wChr, wCraft; } m_LearnedCraft[170];
    BYTE m_bPinchBgm;
    BYTE m_bHpLost;
    BYTE m_bHpChanged;
    DWORD m_dwBgmNo;
    DWORD m_dwFlags;
    WORD m_wWaitKind;
    WORD m_wSetFlags;
    WORD m_wTutorialKinds;
    WORD m_wTutorialShown;
    SHORT m_sCameraType;
    SHORT m_sCameraObj;
    float m_fDefaultYaw;
    BYTE m_bRetrySel;
    BYTE m_bToTitle;
    BYTE m_bEasyRetry;
    BYTE m_bDiedAgain;
    CBattleEffect* m_hFog;
    CBattleEffect* m_hAtBonusFx;
    D3DXVECTOR3 m_vKnockBase;
    BYTE m_byKnockMode;
    BYTE m_byKnockPower;
    BYTE m_bySubMenuKind;
    BYTE m_bySlowState;
    float m_fSlowTimer;
    CBattleEffect* m_hEffect[128];
    WORD m_wStolenItem;
    WORD m_wCraftOption;
    BYTE m_ScriptByte[64];
    SHORT m_sHitCount, m_sReactCount;
    BYTE m_byHitMark[BT_RULE_OBJ_COUNT];    // hit in this turn
    BYTE m_byReactMark[BT_RULE_OBJ_COUNT];
    DWORD m_dwAtAdvanceTotal;
    DWORD m_dwAtAdvance;
    float m_fTimeScale;
    float m_fPinchTimer;
    SHORT m_sChainCount;
    WORD m_wChain[BT_CHAIN_MAX];
    DWORD m_dwCallResult;
    DWORD m_dwTurnLimit;
    DWORD m_dwTurnCount;
    DWORD m_dwTurnEffects[BT_RULE_OBJ_COUNT];
    BYTE m_bActed;
    DWORD m_dwForcedCond;     // condition kinds the current action forces through resistances

    // ==== grid: map hit, floor, path search, targets, cursor, motions ====
    // map hit and floor
    bool LoadBattleMapGeometry(const char* pszFolder, const char* pszName);
    bool LoadBattleMapHit(const char* pszFolder, const char* pszName);
    void CalcMapBounds();
    bool LoadFog();
    void ReleaseFog();
    BYTE GetMapHit(int x, int z) const { return m_MapHit[z * BT_GRID + x]; }
    bool BossTileBreakPattern(SBtObjWork* pObj, int nMode);
    bool BossFloorFade(SBtObjWork* pObj, int nMode, float fValue);
    void BossFloorEffects(SBtObjWork* pObj, int nMode);
    // distance tables and routes
    void ClearDistTables();
    void InitDistTable();
    void MarkGridCells(SBtObjWork* pMover, SBtObjWork* pTarget, int* pTable, bool bLimitToMov, bool bFreeOwnCell);
    bool ObjectCoversCell(const SBtObjWork* pMover, const SBtObjWork* pOther, int x, int z) const;
    void MakeCommandDistanceTable(SBtObjWork* pMover);
    bool CanReachCell(SBtObjWork* pMover, int x, int z);
    bool FindApproachCell(SBtObjWork* pMover, SBtObjWork* pTarget, D3DXVECTOR3* pOut);
    bool CanReachObject(SBtObjWork* pMover, SBtObjWork* pTarget, D3DXVECTOR3* pOut);
    void MakeDangerTable(SBtObjWork* pMover);
    void ChooseSafeCell(SBtObjWork* pMover, bool bKeepInRange);
    void FindSafeCell(SBtObjWork* pMover, bool bKeepInRange);
    void ChooseWanderCell(SBtObjWork* pMover);
    bool ChooseChargeSide(SBtObjWork* pObj);
    void SwapMarkedTargets(SBtObjWork* pActor);
    // cell finders of the enemy AI
    bool FindTeleportCell(SBtObjWork* pObj, int nMode, int nRange);
    bool FindChargeCell(SBtObjWork* pObj, int nMinimum, int nExtra, int nReach);
    bool PickBreakCell(SBtObjWork* pObj);
    void ChooseMoveCellToward(SBtObjWork* pObj, SBtObjWork* pGoal);
    int PickAttackTarget(SBtObjWork* pObj, int nSide, bool bNeedReach);
    // targets and cell lists
    void MakeTargetList(SBtObjWork* pActor, int nTarget, const SHORT* pCell);
    void MakeSpecialArea(SBtObjWork* pActor, const SHORT* pCell);
    void PickAutoTarget(SBtObjWork* pActor, WORD wCommand, bool bNoMove);
    void ClearCandidates();
    bool IsInTargetList(const SBtObjWork* pActor, int nObj) const;
    void ClearRangeCells();
    void ClearAreaCells();
    void AddRangeCell(int x, int z);
    void AddAreaCell(int x, int z);
    void ListActionCells(SBtObjWork* pActor, WORD wCommand);
    bool CanActOnCell(SBtObjWork* pMover, int x, int z, bool bFreeOnly, bool bFromHere, D3DXVECTOR3* pOut);
    void ListRingCells(SBtObjWork* pMover);
    void ListCandidateCells();
    bool CanZBreak(int n);
    D3DXVECTOR3* GetHitPosition(D3DXVECTOR3* pOut, const SBtObjWork* pObj, const SBtObjWork* pTarget, float fDistance);
    void MarkActionArea(SBtObjWork* pActor, int nObj, bool bForOther);
    void UpdateMarkers();
    void ClearMarkers(int n);
    // grid cursor
    bool StepGridCursor(DWORD dwInput);
    void PickCellAtMouse(SHORT* pOut);
    int PickObjectAtMouse();
    bool CursorNextObject(int nSideMode, DWORD dwInput);
    int MoveCursorMove(DWORD dwInput);
    int MoveCursorFreeCell(SBtObjWork* pActor, DWORD dwInput);
    int MoveCursorObject(SBtObjWork* pActor, DWORD dwInput);
    int MoveAreaCursor(SBtObjWork* pActor, DWORD dwInput);
    // timed motions
    DWORD SetJump(SBtObjWork* pObj, const D3DXVECTOR3* pGoal, float fHeight, float fGravity);
    DWORD SetJumpBy(SBtObjWork* pObj, const D3DXVECTOR3* pOffset, float fHeight, float fGravity);
    int StepJump(SBtObjWork* pObj, float fGravity);
    void SetTurn(SBtObjWork* pObj, float fAngle, float fSpeed);
    int StepTurn(SBtObjWork* pObj, bool bEased);
    void SetWalkTo(SBtObjWork* pObj, const D3DXVECTOR3* pGoal);
    int StepWalk(SBtObjWork* pObj);
    void SetWalkToTarget(SBtObjWork* pObj, float fSpeed, bool bDust);
    int StepWalkToTarget(SBtObjWork* pObj) { return StepWalk(pObj); }
    int StepMove(SBtObjWork* pObj);
    int SetCircleMove(SBtObjWork* pObj, float cx, float cy, float cz, float fAngle, float fSpeed);
    int StepCircleMove(SBtObjWork* pObj);
    void SetKnockback(SBtObjWork* pObj, float fAngle, int nCells, int nTime, int nFlag);
    int StepKnockback(SBtObjWork* pObj);
    float GetWalkHeading(SBtObjWork* pObj);

    BYTE m_byMapHitTail;      // the map-hit block's last byte (kept, unused)
    BYTE m_byMapBounds[4];    // smallest free x, largest + 1, smallest z, largest + 1
    SEffectData* m_hFogData;
    int m_nDistWork[BT_GRID_CELLS];
    int m_nDistSearch[BT_GRID_CELLS];
    int m_nDanger[BT_GRID_CELLS];
    SBtCellList m_RangeCells; // cells the player's cursor may use
    SBtCellList m_AreaCells;  // cells an area of kind 18 covers
    CBattleEffect* m_hMarkerFx[BT_RULE_OBJ_COUNT];  // chain and reach markers
    D3DXVECTOR3 m_vRectCorner[4];                   // the last rectangle area
    BYTE m_bBreakMapInUse;
    WORD m_wClone[2];

    // ==== presentation: sub-menus, focus, camera, drawing ====
    void OpenSubMenu(int nKind);
    void FocusCommandCamera();
    void FocusObject();
    int PickNearestCandidate(int nObj);
    void FocusFirstTarget();
    void OpenAnalysis();
    void OpenAnalysis(int) { OpenAnalysis(); }

    void SetCamera(int nType, DWORD dwMs);
    void CameraLookAtObject(int n, bool bWithMap, DWORD dwMs);
    // The follow motion's step; true when it moved the camera's target.
    bool CameraKeepOnScreen(SCameraMotion* pMotion);
    float FitCameraDistance();
    void HideOccludingObjects();
    void ShowOccludedObjects();

    void SubmitObjects();
    void DrawObject(SBtChrDisp* pDisp);
    void DrawObjectPart(SBtChrDisp* pDisp);
    void SetObjectFade(int n, int nPart, DWORD dwMs);
    void UpdateFades();
    void UpdateSelectPulse();
    void DrawShadows();
    void PlaceObjectModel(int n, float fMs);
    void BindModelFrame(int n, int nOwner, const char* pszFrame);
    void RebuildFrameBindings();
    void FollowBoundFrame(int n);
    void UpdateObjectModels();

    void DrawHook();
    void DrawRangeOverlay();
    void DrawTargetMarks();
    void DrawTargetArrow(const D3DXVECTOR3& vAt, bool bPrimary);
    void DrawConditionIcons();
    void DrawChainMarkers();

    SCameraParam m_SavedCamera;   // the camera kept while a craft plays
    BYTE m_bySavedEyeMode;
    WORD m_wLiveObj[BT_RULE_OBJ_COUNT];  // living objects the distance fitting keeps on screen
    int m_nLiveObjCount;
    BYTE m_bIconSuppress;         // no condition icons
    DWORD m_dwSavedColor[BT_SCRIPT_OBJ_COUNT][2];  // colours kept during target choice
    BYTE m_bDimmed;

    // ==== data loading and life cycle ====
    // loading
    bool StatusDataLoad(DWORD dwId, int n);
    bool LoadChrData(int n, DWORD dwId);
    void ReleaseChipSlot(BYTE bySlot);
    void ReleaseChrWork(int n);
    void InitPartyStats(SBtObjWork* pObj);
    bool LoadParty(int nSource);
    bool LoadMonsterSet(const DWORD* pdwList, WORD wSetFlags);
    bool LoadObjectStatus(DWORD dwId, int n);
    bool LoadSpecialParty(const DWORD* pdwList);
    bool LoadAll();
    void ReloadZCraftChips();
    void ReleaseDeviceObjects();
    bool RebuildDeviceObjects();
    // life cycle
    void Begin();
    void Reset(DWORD dwFlags);
    void Restart(bool bRetry);
    bool Start(DWORD dwSet);
    void UpdateFrameTime();
    bool IntroCamera();
    void InitBattleUi();
    void UpdatePinchBgm(bool bForce);
    void UpdateSlowMotion(float fDelta);
    void PlayBattleBgm();
    // outcomes, rewards, results, finish
    // ==== turn engine: the battle loop, phases and modes, judgement, chains, defence ====
    // The battle loop until the battle is over (back to the field).
    void Run();
    // One pass of the loop; false when the loop returns.
    bool RunPass(bool* pbFirst);
    void Update(bool* pbFirst);
    void UpdateMode();
    void BtModeNewTurn();
    void BtModeNextActor();
    void BtModeAtBonus();
    void BtModeTurnStart();
    void BtModeCommand();
    void BtModeSubMenu();
    void BtModeCursorSetup();
    void BtModeMoveCursor();
    void BtModeTargetCursor();
    void BtModeChainPartner();
    void BtModeChainExec();
    void BtModeAction();
    void BtModeActionSettle();
    void BtModeConditionTurns();
    void BtModeConditionDamage();
    void BtModeLastCraft();
    void BtModeDeath();
    void BtModeDamageAnime();
    void BtModeJudge();
    bool StartPartyZBreak(int n);
    bool StartEnemyZBreak(int n);
    void SyncLinkedHp();
    bool IsObjectBusy(const SBtObjWork* pObj, bool bSkipMarked);
    bool IsAnyObjectBusy(bool bSkipMarked);
    // outcome tests
    bool IsPartyDown();
    bool AreEnemiesDown();
    bool AreEnemiesGone();
    bool IsTurnLimitReached();
    int FindDyingObject();
    bool ShowResults();
    void LearnCraftsByLevel(int nChr, int nLevel);
    void AddLearnedCraft(int nChr, int nCraft);
    void AskZBreakRegistration(int nChr, int nCraft);
    void DropKiral(SBtObjWork* pHit, int nAttacker, bool bForced, bool bFull);
    int AddKiralCount(int nElement, int n);
    // transformation
    int Transform(SBtObjWork* pObj);
    void EndTransform(SBtObjWork* pObj);

    static constexpr int CHR_CACHE_ENTRIES = 128;
    DWORD m_dwChipCache[CHR_CACHE_ENTRIES];  // chip file id per store slot, 0xFFFFFFFF free
    WORD m_wChipUse[CHR_CACHE_ENTRIES];      // objects drawing from the slot
    DWORD m_dwBattleBgm;                     // the battle music to return to after pinch music
    DWORD m_dwFieldBgm;                      // the music playing before the battle
    int m_nBgmLoopPos;                       // start position kept from the music fades
    int m_nEasyLevel;                        // 1 in an eased retry
    // The post-action record of a transformation (kind 8).
    struct STransformReq {
        int nStep;
        DWORD dwStatusId;
        int nMode;            // 0 percentages, 1 back to a party character
        int nChr;
    } m_Transform;
    // chains
    bool CanJoinChain(const SBtObjWork* pObj, const BYTE* pRecord);
    void ListChainCandidates();
    int ChooseChainTarget(SBtObjWork* pActor, DWORD dwInput);
    void MarkChainArea();
    void StartChainCraft();
    void SetupChainCutIns();
    // The combination record of four character numbers (255 none); null when none.
    const BYTE* FindChainCombo(const WORD* pwChr);
    void ActTogether(SBtObjWork* pObj);
    // reflect, revive item, defence quartz
    void PlayReflect(SBtObjWork* pObj);
    bool CheckDefenseQuartz(SBtObjWork* pActor);
    bool CheckReviveItem(SBtObjWork* pObj);

    DWORD m_dwRunAccum;           // a logic step is due this pass
    float m_fChainTimer;          // chain staging: ms until the next step of it
    int m_nChainPos;              // chain staging: the member being handled
    int m_nChainLine;             // chain staging: line choice of the members' own lines
    const BYTE* m_pChainCombo;    // the combination found for this chain
    BYTE* m_pChainRecord;         // the chain craft's record while the combination holds it
    BYTE m_byChainSaved[5];       // its byte 7 and words 24 and 26 before the combination
    CBattleEffect* m_hChainFx;
    SEffectData* m_pChainFxData[2];  // the staging's two effect files

    // ---- turn engine: built by other parts (stand-ins until they land) ----

    // ==== enemy AI, post-action effects, bosses, summons and clones ====
    // the AI turn
    void EnemyIdle(SBtObjWork* pObj);
    void EnemyWaitTurn(SBtObjWork* pObj);
    void EnemyForcedAttack(SBtObjWork* pObj);
    void EnemyContinueCast(SBtObjWork* pObj);
    bool CheckDamageReaction(SBtObjWork* pObj);
    void CooperativeTechnique(SBtObjWork* pObj);
    bool CheckZBreakTrigger(SBtObjWork* pObj, SBtActionEntry* pEntry);
    bool DecideActionTarget(SBtObjWork* pObj, BYTE byRule, WORD wMagic, WORD wCommand, SBtActionEntry* pEntry);
    int PickTargetByRule(SBtObjWork* pObj, int nKind, DWORD p1, DWORD p2);
    void PickAreaTarget(SBtObjWork* pObj);
    void StartSlowMotion();
    // the preparation step of a magic: summons and splits set up their object
    bool Summon(SBtObjWork* pActor, WORD wNumber, SBtActionEntry* pEntry = nullptr);
    bool IsSummonTemplateReady(int t);
    bool PlaceClones(SBtObjWork* pObj);
    // post-action effects
    void RunAfterEffect(SBtObjWork* pObj);
    SHORT AfterWhirl(SBtObjWork* pObj);
    SHORT AfterPullIn(SBtObjWork* pObj);
    SHORT AfterSpiralVanish(SBtObjWork* pObj);
    SHORT AfterBreakFloor(SBtObjWork* pObj);
    SHORT AfterRandomWarp(SBtObjWork* pObj);
    SHORT AfterHold(SBtObjWork* pObj);
    SHORT ShowStealResult(SBtObjWork* pObj);
    SHORT AfterBlowAway(SBtObjWork* pObj);
    // the pillar boss
    int BossUseMove(SBtObjWork* pObj, int nMove, bool bExecute);
    int CooperativeCheck(SBtObjWork* pObj, bool bTest);
    void BossRecallPillars(SBtObjWork* pObj);
    void BossSummonPillars(SBtObjWork* pObj, int nOperand);
    void BossPillarsCast(SBtObjWork* pObj);
    void BossChangeElement(SBtObjWork* pObj);
    void BossPillarBarrier(SBtObjWork* pObj, bool bFlag);
    bool BossSummon(SBtObjWork* pObj, int nMode, int nVariant);
    bool FindSummonCell(SBtObjWork* pObj, D3DXVECTOR3* pOut);
    void BossChangeTexture(SBtObjWork* pObj);
    CBattleEffect* PutObjectEffect(const SBtEffectRequest* pRequest);

    SHORT m_sAfterStep;       // 0 start, 1.. running, -1 done
    SHORT m_sAfterKind;       // 1..10; 0 none
    DWORD m_dwAfterArg[3];
    D3DXVECTOR3 m_vAfterFxSave[BT_TARGET_MAX][BT_OBJ_EFFECTS];
    BYTE m_bySummoned[8];     // objects a boss summon brought in
    BYTE m_bySummonedCount;
    WORD m_wAfterMoving;      // targets of a post-action effect still moving (bit per list entry)
    // ---- action-script presentation ----
    CBattleEffect* m_hSharedFx;   // the one effect handle every script shares

    // ==== HUD operations: Z-Break buttons, tutorial help, remote-ability strip ====
    // Each calls the battle interface through g_BtHudHooks / g_BtDrawHooks.
    void ClearZBreakReservations();
    void UpdateZBreakButtons();
    void UpdateZBreakButton(SBtObjWork* pObj, bool bReset);
    void RefreshZBreakButtons();
    void UseZBreak();
    bool TestTutorialFlag(WORD wBit);
    void BeginTutorial(WORD wBit);
    void EndTutorial();
    int UpdateTutorial();                             // 1 once the help ended
    void KeepTutorialCp(SBtObjWork* pObj, int* pnChange);
    void OpenHudStrip();
    void UpdateHudStrip(float fMs);
    void DrawHudStrip();
};

extern CBattle g_Battle;
extern SBtObjWork g_BtObjWork[BT_OBJ_COUNT];
extern SBtChrDisp g_BtChrDisp[BT_OBJ_COUNT];

// The pending battle request and the battle's clocks.
struct SBtRequest {
    WORD wFlags;
    DWORD dwBattleSet;
    DWORD dwControlScript;
    BYTE byEncounter;
};
extern SBtRequest g_BtRequest;
extern BYTE g_byBattleChr;
extern float g_fBtFrameTime;
extern DWORD g_dwBtElapsed;
extern DWORD g_dwBtClock;
// The last damage dealt by a damage effect (read by the drain effects).
extern int g_nLastDamage;

void InitBtObjWorkArray();
void InitBtChrDispArray();
void ReleaseBtObjWork(int n);

// ---- rules ----
int GetDamage(SBtObjWork* pAttacker, SBtObjWork* pTarget, BYTE byKind);
// The spread of a raw damage value (6 STR - 5 DEF) / 2 against the final DEF.
long long SpreadRawDamage(long long raw, long long def);
bool RollHit(SBtObjWork* pAttacker, SBtObjWork* pTarget);
DWORD CalcAtDelay(const SBtObjWork* pObj, DWORD dwBase);
void AddAtDelay(SBtObjWork* pObj, DWORD dwBase);
void AdvanceAt(SBtObjWork* pObj, DWORD n);
WORD GetActionAtDelay(SBtObjWork* pObj, WORD wCommand, WORD wNumber, bool bStarting);
float GetObjectActionRange(SBtObjWork* pObj, bool bWithMove);
float GetModifiedMov(const SBtObjWork* pObj);
float GetMoveSpeed(const SBtObjWork* pObj);
bool MagicAddition(SBtObjWork* pActor, SBtObjWork* pTarget, BYTE byKind, const BYTE* pEntry);
int FindFreeEnemySlot();
WORD GetCastTime(const SBtObjWork* pObj, int nMagic);
void ApplyElementAccessories();
int GetEquipElements(const SBtObjWork* pObj);

// ---- conditions ----
DWORD ConditionBit(int nKind);
int ConditionKindNumber(DWORD dwBit);
SBtCondition* FindCondition(SBtObjWork* pObj, DWORD dwMask);
const SBtCondition* FindCondition(const SBtObjWork* pObj, DWORD dwMask);
SBtCondition* FindFreeConditionSlot(SBtObjWork* pObj);
void SetCondition(SBtObjWork* pObj, DWORD dwKind, DWORD dwTurns, SHORT sValue);
bool RequestCondition(SBtObjWork* pActor, SBtObjWork* pTarget, DWORD dwMask, DWORD dwTurns, SHORT sValue);
void RemoveCondition(SBtObjWork* pObj, DWORD dwMask);
void ClearAllConditionSlots(SBtObjWork* pObj);
void SetConditionChrAnime(SBtObjWork* pObj);
void SetConditionBalloon(SBtObjWork* pObj, DWORD dwKind, SBtCondition* pSlot);

// ---- accessors ----
const BYTE* GetBattleMagicData(const SBtObjWork* pObj, int n);
const char* GetBattleMagicName(const SBtObjWork* pObj, int n);
const char* GetBattleMagicHelp(const SBtObjWork* pObj, int n);
const char* GetCurActorMagicHelp(int n);
int FindBtObjByChrNo(int nChr);
int ListPartyObjects(WORD* pOut, bool bWithDowned);
int ListLivingEnemies(WORD* pOut);
bool IsObjectOnScreen(const SBtChrDisp* pDisp);
int HitTestObjectSprite(const SBtChrDisp* pDisp, float x, float y);
D3DXVECTOR3* GetObjectCentre(D3DXVECTOR3* pOut, const SBtObjWork* pObj);
D3DXVECTOR3* GetObjectCentreXZ(D3DXVECTOR3* pOut, const SBtObjWork* pObj);
void ClearMissMarks();
int GetPointSide(const SBtObjWork* pObj, const D3DXVECTOR3* pPoint);
int GetTargetCellSide(const SBtObjWork* pObj);
int GetWalkTowardSide(const SBtObjWork* pObj);
void SetObjectTint(int nObj, DWORD dwColor);
void ProjectObjectToScreen(SBtChrDisp* pDisp);
float ObjDistanceSq(const SBtObjWork* pA, const SBtObjWork* pB);

// ---- effects of objects ----
void HideObjectEffects(SBtObjWork* pObj);
void ShowObjectEffects(SBtObjWork* pObj);
void ReleaseObjectEffects(SBtObjWork* pObj, bool bEndNow, int nIndex);
void SetObjectEffectPos(SBtObjWork* pObj, int nIndex, const D3DXVECTOR3* pPos);

// ---- chains ----
void AddChainChr(int n);
// The chain-voice record of a character (0-18): its sound, text and time;
// false when the character has none with a text.
bool GetChainVoiceRecord(int nChr, int* pnSound, const char** ppszText, int* pnMs);
bool IsChainCraftNo(int n);
bool IsZCraftNo(int n);

// ---- turn engine ----
void TogetherAttack(SBtObjWork* pObj);
// Built by other parts (stand-ins until they land).
void EnemyThink(SBtObjWork* pObj);
bool EnemyThinkZBreak(SBtObjWork* pObj);
void ShiftEventHistory(SBtObjWork* pObj);
// The magic number of the object's attack entry.
WORD GetAttackMagic(const SBtObjWork* pObj);

// Small helpers of the rules.
inline bool IsPresent(const SBtObjWork* p) { return p && !(p->wFlags & BTF_ABSENT); }
inline int ObjIndex(const SBtObjWork* p) { return static_cast<int>(p - g_BtObjWork); }
inline SBtObjWork* BtObj(int n) { return n >= 0 && n < BT_OBJ_COUNT ? &g_BtObjWork[n] : nullptr; }

// The object's own copies of quartz and equipment (what the quartz and
// equipment searches read while a battle runs).
inline bool ObjHasQuartz(const SBtObjWork* p, int nQuartz)
{
    for (const SQuartzSlot& q : p->wQuartz)
        if (nQuartz != 0 && q.m_wQuartz == nQuartz)
            return true;
    return false;
}
inline bool ObjHasEquip(const SBtObjWork* p, int nItem)
{
    for (WORD w : p->wEquip)
        if (nItem != 0 && w == nItem)
            return true;
    return false;
}

// ---- data loading and life cycle ----
// The four face textures of party objects 0-3.
struct IDirect3DTexture8;
constexpr int BT_FACE_SLOTS = 4;
extern IDirect3DTexture8* g_pBtFaceTexture[BT_FACE_SLOTS];

// A battle request from the field loop (flags 0, control script 0) or the
// scenario's battle command (flags with bit 0 set).
void BattleEntry(DWORD dwSet, DWORD dwControl, BYTE byType, BYTE byChr, WORD wFlags);
bool BattleEntrySub(DWORD dwSet, BYTE byMonsterSet, DWORD dwControl, BYTE byType);
bool BattleFinish();
// The start's placement of objects 0-15 and their first AT delays.
void PlaceBattleObjects(DWORD dwSet);
void AddStartAtDelays();

// Status-data blocks: the values are read within dwSize bytes; false (with
// a log line) when the block is damaged. Symbol and character data are not
// loaded here.
bool ParseStatusBlock(const BYTE* pData, DWORD dwSize, int n, int nEasyLevel);
bool LoadSystemData();
bool LoadFaceData();
bool LoadSymbolTexture(DWORD dwId, int n);
bool LoadChrChipPtnData(int n);
// The layout of a character-data block: its anchors, at most 16 chip pairs
// (more are counted and skipped), model names and linked-object frame
// names; false when any of it lies outside the block.
constexpr int BT_CHR_CHIPS = 16;
struct SBtChrDataLayout {
    WORD wAnchor = 0;
    int nChips = 0, nSkipped = 0;
    DWORD dwChip[BT_CHR_CHIPS] = {}, dwPat[BT_CHR_CHIPS] = {};
    int nModels = 0;
    char szModel[BT_OBJ_MODELS][24] = {};
    int nFrames = 0;
};
bool ParseChrDataBlock(const BYTE* pData, DWORD dwSize, SBtChrDataLayout* pOut);
// A battle set's enemy list (and a special set's party list) for the
// monster set, and the set's flags word; false when the set is missing.
bool GetBattleSetLists(DWORD dwSet, BYTE byMonsterSet, DWORD* pdwEnemy, DWORD* pdwParty, WORD* pwFlags);
SHORT LoadChipPtn(DWORD dwChip, DWORD dwPattern);
BYTE FindFreeChipCacheSlot();
DWORD GetPartyStatusId(int nChr, int* pnKind);
// The face entry of a character (alternate looks applied); 0 for none.
DWORD GetFaceEntry(int nChr);
bool LoadMagicScp();
bool LoadItemScp();
bool LoadControlScp();
bool LoadZCraftChip(SBtObjWork* pObj, int k, DWORD dwChip, DWORD dwPattern);
void ResetZCraftChip();
void ResetRebuildZCraftChip();
void RebuildZCraftChip();

// Rewards.
WORD CalcExpGain(const SBtObjWork* pMember, const SBtObjWork* pEnemy);
void AddGetExp(SBtObjWork* pMember, int n);
void AddGetItemUp(SBtObjWork* pEnemy);
bool AddDropItem(WORD wItem);
// ---- action execution, executors and per-magic routines ----
void DieInit(SBtObjWork* pObj);
int AlgoAriaMagic(SBtObjWork* pObj);
int AlgoAttack(SBtObjWork* pObj);
int AlgoDieMagic(SBtObjWork* pObj);
void AlgoMagic(SBtObjWork* pObj);
// Save and restore the scene around an action of m_nActor.
void CraftBegin();
void CraftEnd(bool bRestore);
// The item's effect fields into magic record wIndex of the loaded table.
void CopyItemToMagicSlot(WORD wItem, WORD wIndex);
// Fills the effect parts' calls into the battle (hit reactions, effects).
void InstallActionHooks();

// ---- action-script engine: battle-core operations the scripts call ----
// The magic number of the object's attack entry.
WORD GetAttackMagic(const SBtObjWork* pObj);
