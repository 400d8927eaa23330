// The party panels along the bottom of the battle screen (face, HP, EP and
// CP gauges, condition icons), the compact guest panels at the top right,
// and the Z-Break buttons that let a member with 100 CP act at once.
#pragma once

#include "battle/battle_records.h"
#include "battle_script/battle_gauge.h"
#include "render/sprite.h"
#include "ui/button.h"

class CBattleEffect;

constexpr int BT_PANEL_COUNT = 8;
constexpr WORD PANEL_FULL = 0x01;
constexpr WORD PANEL_COMPACT = 0x02;
constexpr WORD PANEL_IN_USE = 0x04;

class CBattlePartyPanel {
public:
    void Init();
    // Gauges and sprites of a panel in use.
    void SetUp();
    void Update(float fMs);
    void Draw();
    void SetTexture();

    SHORT nX = 0, nY = 0;
    CBattleDrawBar Gauge[3];
    SBtObjWork* pOwner = nullptr;
    int nIndex = 0;
    WORD wFlags = 0;
    CSprite Face, Frame, Label[3], Badge;

private:
    void DrawFull();
    void DrawCompact();
};

extern CBattlePartyPanel g_PartyPanel[BT_PANEL_COUNT];
extern int g_nPanelTurnObj;  // -1 none

void BattlePartyPanel_InitAll();
void BattlePartyPanel_Setup();
void BattlePartyPanel_SetTurn(int nObj);
void BattlePartyPanel_UpdateAll(float fMs);
void BattlePartyPanel_DrawAll();
void BattlePartyPanel_SetTextureAll();
// A gauge of a party panel slides to its new value.
void BattlePartyPanel_SlideGauge(int nObj, int nGauge, int nOld, int nNew, int nMax);

// The colour of a panel value: HP and EP red below 20 % (EP also at 0),
// yellow at the maximum; CP red at 0, white below half the object's
// maximum, orange from half.
DWORD PanelValueColor(int nGauge, int nValue, int nMax);
// The face cell by HP share: (16, 32) from 60 %, (144, 32) from 30 %,
// (16, 160) below, (144, 160) knocked out.
void PanelFaceCell(int nHp, int nMaxHp, bool bKnockedOut, int* pu, int* pv);
// The face-texture slot of party panel n: the battle loads faces for the
// party slots 0..3 only; null for every other panel.
IDirect3DTexture8** GetBattleFaceSlot(int n);
// The object's 32 x 32 face tile on the symbol sheet (battle texture 3):
// eight tiles a row by object number.
void GetSymbolFaceCell(const SBtObjWork* pObj, int* px, int* py);

// ---- Z-Break ----
constexpr BYTE ZB_IDLE = 0, ZB_OPENING = 1, ZB_SHOWN = 2, ZB_HOVERED = 3, ZB_CLOSED = 5;
constexpr WORD ZB_FLAG_SHOWN = 0x01, ZB_FLAG_GREYED = 0x02, ZB_FLAG_USABLE = 0x04;
constexpr WORD ZB_GROUP_SETUP = 0x01, ZB_GROUP_LOCKED = 0x02;
constexpr int ZB_EFFECT_LEVEL1 = 58, ZB_EFFECT_LEVEL2 = 10, ZB_EFFECT_USED = 59;
constexpr int ZB_SOUND_USED = 546;

class CZBreakButton : public CSpriteButton {
public:
    void Setup(int nSlot);
    void Tick(float fMs) override;
    void Draw() override;
    void Reset();
    // Fades in (nothing when shown or greyed).
    void Open();
    void SetLevel(BYTE byLevel);
    void CloseButton(bool bWithEffect);
    bool IsUsable(bool bLocked) const;

    CSprite m_Overlay;
    CBattleEffect* m_hEffect = nullptr;
    BYTE byLevel = 0;
    BYTE byEffectLevel = 0;
    float fClock = 0.0f;
    float fAlpha = 0.0f;
    int m_nLastEffect = -1;  // the system effect it started last (-1 none)
    bool m_bEffectPlaying = false;

private:
    void StartEffect(int nNo);
    void FinishEffect();
};

class CZBreakPanel : public CButtonGroup {
public:
    void Setup();
    void Draw();
    bool HandleDirection(DWORD dwTrigger) override;
    void Disable(int n);
    bool IsEffectPlaying() const;
    void Reset();
    CZBreakButton& Button(int n) { return m_Button[n]; }
    bool IsLocked() const { return (m_wFlags & ZB_GROUP_LOCKED) != 0; }

    CZBreakButton m_Button[4];

private:
    void Step(int nDir);
};

extern CZBreakPanel g_ZBreakPanel;

// The battle's Z-Break operations on the panel.
void ClearZBreakReservations();
void UpdateZBreakButtons();
void UpdateZBreakButton(SBtObjWork* pObj, bool bReset);
void CloseZBreakMenuItem(SBtObjWork* pObj);
void RefreshZBreakButtons();
void UseZBreak();
