/*
 * Keeps and draws the party panels and the Z-Break buttons. A panel points at its owner's work and
 * reads the status when drawn, while its gauges hold their own shown values, which UpdateAll moves
 * on. Setup must assign owners and flags before anything shows. For Z-Break, CP sets a button's
 * level, RefreshZBreakButtons decides which buttons may be used, and UseZBreak turns a choice into
 * a turn insertion and a reservation. That reservation keeps the button from being updated until
 * ClearZBreakReservations.
 */
#include "battle_script/bt_panel.h"

#include <cmath>

#include "battle/battle.h"
#include "battle/battle_grid.h"
#include "battle/battle_placeholders.h"
#include "battle/battle_present.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/screen_util.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/sound_effect.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"

CBattlePartyPanel g_PartyPanel[BT_PANEL_COUNT];
// Number of the object whose full panel pulses; -1 matches no owner.
int g_nPanelTurnObj = -1;
CZBreakPanel g_ZBreakPanel;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kGrey = 0xFF888888;
constexpr DWORD BTL_TIME_FROZEN = 0x10;
// While the acting object is in this action, RefreshZBreakButtons locks the whole group.
constexpr WORD ACT_ZBREAK_LOCK = 21;
constexpr WORD ACT_ZBREAK_CAST = 24;

DWORD GameClock() { return g_FrameTimer.m_dwGameTime; }

// A sprite cell of a 256 x 256 sheet over a 640 x 480 rectangle.
void DrawCell(float l, float t, float r, float b, float u0, float v0, float u1, float v1, DWORD dwColor,
              DWORD dwSpecular = 0)
{
    DrawVirtualRect(l, t, r, b, u0, v0, u1, v1, dwColor, dwSpecular);
}

// Up to n condition icons of the object, in kind order, 16 px apart.
void DrawObjConditions(const SBtObjWork* pObj, float x, float y, int nMax)
{
    // k counts icons drawn, not kinds tried, so the row has no gaps: kinds 3 and 9 land at x and x
    // + 16.
    int k = 0;
    for (int i = 1; i <= 32 && k < nMax; ++i) {
        const DWORD bit = ConditionBit(i);
        if (!bit || !FindCondition(pObj, bit))
            continue;
        DrawConditionIcon(i, x + 16.0f * static_cast<float>(k), y, kWhite);
        ++k;
    }
}

CZBreakButton* ButtonOf(const SBtObjWork* pObj)
{
    // Only objects 0 to 3 have a button; null or a higher number gives nullptr, which callers test
    // for.
    const int n = pObj ? ObjIndex(pObj) : -1;
    return n >= 0 && n < 4 ? &g_ZBreakPanel.m_Button[n] : nullptr;
}

}  // namespace

// ---- party panels ----

DWORD PanelValueColor(int nGauge, int nValue, int nMax)
{
    if (nGauge == GAUGE_CP) {
        if (nValue == 0)
            return 0xFFFF4444;
        // CP turns orange from half up: with a maximum of 200, 99 is white and 100 orange.
        return nValue * 2 < nMax ? kWhite : 0xFFFF7E04;
    }
    // Red below a fifth: 19 of 100 gives 95 < 100, while 20 doesn't. Zero EP needs its own test,
    // since with a maximum of 0 it would fail the first one and come out in the colour for full.
    if (nValue * 5 < nMax || (nGauge == GAUGE_EP && nValue == 0))
        return 0xFFFF4444;
    if (nValue >= nMax)
        return 0xFFFFE35D;
    return kWhite;
}

// Gives the top left texel of a 96 x 96 face. The bounds are 60 and 30 percent, both inclusive: of
// 100 HP, 60 picks the first face, 59 and 30 the second, 29 the third. A knocked-out owner gets
// the fourth whatever the HP.
void PanelFaceCell(int nHp, int nMaxHp, bool bKnockedOut, int* pu, int* pv)
{
    if (bKnockedOut) {
        *pu = 144, *pv = 160;
    } else if (nHp * 10 >= nMaxHp * 6) {
        *pu = 16, *pv = 32;
    } else if (nHp * 10 >= nMaxHp * 3) {
        *pu = 144, *pv = 32;
    } else {
        *pu = 16, *pv = 160;
    }
}

void CBattlePartyPanel::Init()
{
    pOwner = nullptr;
    wFlags = 0;
    for (CBattleDrawBar& g : Gauge)
        g.Hide();
}

// wFlags and pOwner must be set before the call: PANEL_FULL decides whether EP, CP and the sprites
// are prepared, and a panel without an owner is left as it is.
void CBattlePartyPanel::SetUp()
{
    if (!pOwner)
        return;
    const SChrStatus& s = pOwner->Status;
    Gauge[0].Init(static_cast<DWORD>(s.m_nHP), static_cast<DWORD>(s.m_nMaxHP), GAUGE_HP);
    if (wFlags & PANEL_FULL) {
        Gauge[1].Init(s.m_wEP, s.m_wMaxEP, GAUGE_EP);
        // CP is gauged against 100, the cost of one button level, not m_wCPMax;
        // BattlePartyPanel_SlideGauge uses the same scale.
        Gauge[2].Init(s.m_wCP, 100, GAUGE_CP);
        Frame.Set(0, 0, 144, 64, 0, 0, 144, 64, kWhite, 0);
        Face.Set(0, 0, 96, 96, 0, 0, 96, 96, kWhite, 0);
        for (int k = 0; k < 3; ++k)
            Label[k].Set(0, 0, 16, 16, 208.0f + 16.0f * k, 224, 224.0f + 16.0f * k, 240, kWhite, 0);
        Badge.Set(0, 0, 48, 32, 160, 64, 208, 96, kWhite, 0);
    }
    SetTexture();
}

// The gauges hold a plain texture pointer, so this has to run again whenever sheet 0 is replaced.
void CBattlePartyPanel::SetTexture()
{
    if (!(wFlags & PANEL_IN_USE))
        return;
    for (CBattleDrawBar& g : Gauge)
        g.pTexture = GetBattleTexture(0);
}

void CBattlePartyPanel::Update(float fMs)
{
    if (!(wFlags & PANEL_IN_USE))
        return;
    for (CBattleDrawBar& g : Gauge)
        g.Update(fMs);
}

void CBattlePartyPanel::Draw()
{
    if (!(wFlags & PANEL_IN_USE))
        return;
    // A full panel is drawn even without an owner, as a bare frame; a compact one needs an owner.
    if (wFlags & PANEL_FULL)
        DrawFull();
    else if (pOwner)
        DrawCompact();
}

void CBattlePartyPanel::DrawFull()
{
    const float x = nX, y = nY;
    BindTexture0(GetBattleTexture(0));
    DWORD dwSpecular = 0;
    if (pOwner && ObjIndex(pOwner) == g_nPanelTurnObj && !(g_Battle.m_dwFlags & BTL_TIME_FROZEN)) {
        // One degree per 4 clock units, so a pulse takes 1440. At clock 360 the angle is 90
        // degrees, f is 1 and the specular is 0x0080FF: full blue, half green, no red.
        const float a = static_cast<float>((GameClock() / 4) % 360) * kDegToRad;
        const float f = (std::sin(a) + 1.0f) / 2.0f;
        dwSpecular = (static_cast<DWORD>(f * 128.0f) << 8) | static_cast<DWORD>(f * 255.0f);
    }
    DrawCell(x, y + 16, x + 144, y + 80, 0, 0, 144, 64, kWhite, dwSpecular);
    if (!pOwner)
        return;
    SetLinearFilter0();
    const SChrStatus& s = pOwner->Status;
    const bool bDown = FindCondition(pOwner, COND_KO) != nullptr;
    int u, v;
    PanelFaceCell(s.m_nHP, s.m_nMaxHP, bDown, &u, &v);
    IDirect3DTexture8** ppFace = GetBattleFaceSlot(nIndex);
    // Two things can be absent, the slot for this index and the texture in it; either way the
    // panel goes on without a face.
    if (ppFace && *ppFace) {
        BindTexture0(*ppFace);
        DrawCell(x - 16, y - 22, x + 80, y + 74, u, v, u + 96.0f, v + 96.0f, bDown ? kGrey : kWhite);
    }
    BindTexture0(GetBattleTexture(0));
    // These maxima serve only the number colours, so CP is judged against its real maximum here
    // and not the gauge's 100.
    const int nMax[3] = {s.m_nMaxHP, s.m_wMaxEP, s.m_wCPMax};
    for (int k = 0; k < 3; ++k) {
        Gauge[k].Draw(x + 80, y + 32 + 16 * k, 64, 8);
        DrawCell(x + 63, y + 26 + 16 * k, x + 79, y + 42 + 16 * k, 208.0f + 16 * k, 224, 224.0f + 16 * k, 240,
                 kWhite);
        // The figure follows the gauge's shown value, so digits and colour move together with the
        // bar.
        const int nValue = static_cast<int>(Gauge[k].fShown);
        const DWORD c = PanelValueColor(k, nValue, nMax[k]);
        DrawBattleNumber(nValue, x + 103, y + 26 + 16 * k, 8, 16, 0, 0.0f, false, c, c);
    }
    BindTexture0(GetBattleTexture(0));
    DrawObjConditions(pOwner, x + 90, y + 10, 3);
    BindTexture0(GetBattleTexture(4));
    DrawCell(x + 48, y - 16, x + 96, y + 16, 160, 64, 208, 96, kWhite);
}

void CBattlePartyPanel::DrawCompact()
{
    const float x = nX, y = nY;
    BindTexture0(GetBattleTexture(0));
    DrawCell(x, y, x + 64, y + 32, 192, 49, 255, 79, kWhite);
    Gauge[0].Draw(x + 32, y + 22, 32, 4);
    DrawObjConditions(pOwner, x + 32, y, 2);
    // The owner's face tile from the symbol sheet, mirrored.
    int fx = 0, fy = 0;
    GetSymbolFaceCell(pOwner, &fx, &fy);
    BindTexture0(GetBattleTexture(3));
    // The flip comes from passing fx + 32 as the left texture edge and fx as the right one.
    DrawCell(x, y + 3, x + 28, y + 31, fx + 32.0f, fy, fx, fy + 32.0f, kWhite);
}

// Returns the slot's address and not the texture, so the caller sees what is loaded at that
// moment; out of range gives nullptr.
IDirect3DTexture8** GetBattleFaceSlot(int n)
{
    return n >= 0 && n < BT_FACE_SLOTS ? &g_pBtFaceTexture[n] : nullptr;
}

void GetSymbolFaceCell(const SBtObjWork* pObj, int* px, int* py)
{
    // Tiles lie eight to a row, 32 texels each: object 10 is column 2, row 1, so (64, 32). A null
    // object falls back to tile 0.
    const int n = pObj ? ObjIndex(pObj) : 0;
    *px = (n & 7) * 32;
    *py = (n / 8) * 32;
}

void BattlePartyPanel_InitAll()
{
    for (CBattlePartyPanel& p : g_PartyPanel)
        p.Init();
    g_nPanelTurnObj = -1;
}

void BattlePartyPanel_Setup()
{
    for (int i = 0; i < 4; ++i) {
        CBattlePartyPanel& p = g_PartyPanel[i];
        SBtObjWork* o = &g_BtObjWork[i];
        p.nIndex = i;
        // An absent member leaves the owner null but the panel in use, so its frame still holds
        // its place. The four panels start at x 8, 168, 328 and 488.
        p.pOwner = IsPresent(o) && (o->wFlags & BTF_PARTY) ? o : nullptr;
        p.wFlags = PANEL_FULL | PANEL_IN_USE;
        p.nX = static_cast<SHORT>(8 + 160 * i);
        p.nY = 398;
        p.SetUp();
    }
    // Counted first because the row is aligned to the right: two guests start at 492 and 564, and
    // the last 64 px panel ends at 628. k counts guests placed, not slots, so an empty slot leaves
    // no hole.
    const int nGuests = g_Battle.CountGuests(false);
    int k = 0;
    for (int i = 4; i < 8; ++i) {
        CBattlePartyPanel& p = g_PartyPanel[i];
        SBtObjWork* o = &g_BtObjWork[i];
        p.nIndex = i;
        if (!IsPresent(o) || !(o->wFlags & BTF_PARTY)) {
            p.Init();
            continue;
        }
        p.pOwner = o;
        p.wFlags = PANEL_COMPACT | PANEL_IN_USE;
        p.nX = static_cast<SHORT>(636 - 72 * nGuests + 72 * k);
        p.nY = 4;
        p.SetUp();
        ++k;
    }
    g_nPanelTurnObj = -1;
}

// Needs no range check, as the number is only compared with an owner's index; -1 stops the pulse.
void BattlePartyPanel_SetTurn(int nObj) { g_nPanelTurnObj = nObj; }

void BattlePartyPanel_UpdateAll(float fMs)
{
    for (CBattlePartyPanel& p : g_PartyPanel)
        p.Update(fMs);
}

void BattlePartyPanel_DrawAll()
{
    for (CBattlePartyPanel& p : g_PartyPanel)
        p.Draw();
}

void BattlePartyPanel_SetTextureAll()
{
    for (CBattlePartyPanel& p : g_PartyPanel)
        p.SetTexture();
}

void BattlePartyPanel_SlideGauge(int nObj, int nGauge, int nOld, int nNew, int nMax)
{
    if (nObj < 0 || nObj >= BT_PANEL_COUNT || nGauge < 0 || nGauge > 2)
        return;
    CBattlePartyPanel& p = g_PartyPanel[nObj];
    if (!(p.wFlags & PANEL_IN_USE) || !p.pOwner)
        return;
    // A compact panel has only its HP gauge set up, so EP and CP changes are dropped.
    if (nGauge > 0 && !(p.wFlags & PANEL_FULL))
        return;
    p.Gauge[nGauge].SetValue(static_cast<DWORD>(nOld), static_cast<DWORD>(nNew),
                             static_cast<DWORD>(nGauge == GAUGE_CP ? 100 : nMax), nGauge);
}

// ---- Z-Break buttons ----

void CZBreakButton::Setup(int nSlot)
{
    Set(-24, -16, 24, 16, 208, 64, 256, 96, kWhite, 0);
    // Centres the button on the badge that DrawFull draws: panel x 8 + 160 * slot plus 72 is 80 +
    // 160 * slot, at the same height of 398.
    m_Sprite.SetPos(static_cast<SHORT>(80 + 160 * nSlot), 398);
    Reset();
}

void CZBreakButton::StartEffect(int nNo)
{
    const D3DXVECTOR3 pos(m_Sprite.m_nX, m_Sprite.m_nY, 0.85f);
    const D3DXVECTOR3 scale(1.0f, 1.0f, 1.0f);
    g_Battle.PutEffectByIndex(&m_hEffect, nullptr, &pos, nullptr, &scale, nNo);
    m_nLastEffect = nNo;
    m_bEffectPlaying = true;
}

void CZBreakButton::FinishEffect()
{
    if (m_hEffect)
        BtFinishEffect(&m_hEffect);
    m_bEffectPlaying = false;
}

// Clears the greyed flag too, so UpdateZBreakButtons must run afterwards to grey unregistered
// members again.
void CZBreakButton::Reset()
{
    m_byState = ZB_IDLE;
    byLevel = 0;
    byEffectLevel = 0;
    if (m_hEffect)
        BtEndEffect(&m_hEffect);
    m_bEffectPlaying = false;
    m_nLastEffect = -1;
    m_wButtonFlags = 0;
    fAlpha = 0.0f;
    fClock = 0.0f;
}

void CZBreakButton::Open()
{
    // UpdateZBreakButton calls this each time CP is at 100 or more; without the test a shown
    // button would restart its fade.
    if (m_wButtonFlags & (ZB_FLAG_SHOWN | ZB_FLAG_GREYED))
        return;
    m_byState = ZB_OPENING;
    m_wButtonFlags |= ZB_FLAG_SHOWN;
    fClock = 0.0f;
    fAlpha = 0.0f;
}

void CZBreakButton::SetLevel(BYTE byNew)
{
    // A hidden button ignores levels, so Open has to come before SetLevel.
    if (!(m_wButtonFlags & ZB_FLAG_SHOWN) || (m_wButtonFlags & ZB_FLAG_GREYED))
        return;
    // The equal case restarts an effect after a drop. Going from 2 to 1 finishes the effect but
    // leaves byEffectLevel at 2, so the next SetLevel(1) finds 1 against 2 and starts the level 1
    // effect.
    if (byNew > byLevel || (byNew == byLevel && byNew != byEffectLevel)) {
        if (byNew >= 1) {
            StartEffect(byNew == 1 ? ZB_EFFECT_LEVEL1 : ZB_EFFECT_LEVEL2);
            byEffectLevel = byNew;
        }
    } else if (byNew < byLevel) {
        FinishEffect();
    }
    byLevel = byNew;
}

void CZBreakButton::CloseButton(bool bWithEffect)
{
    const BYTE byWas = m_byState;
    m_wButtonFlags &= static_cast<WORD>(~(ZB_FLAG_SHOWN | ZB_FLAG_USABLE));
    fAlpha = 0.0f;
    byLevel = 0;
    // Must precede StartEffect below, which uses the same handle; the other way round the new
    // effect would be finished at once.
    FinishEffect();
    // A button that wasn't on screen closes without effect or sound.
    if (bWithEffect && (byWas == ZB_OPENING || byWas == ZB_SHOWN || byWas == ZB_HOVERED)) {
        StartEffect(ZB_EFFECT_USED);
        SoundEffectPlay(ZB_SOUND_USED, true, false, 0, false);
    }
    m_byState = ZB_CLOSED;
    SetVisible(false);
}

bool CZBreakButton::IsUsable(bool bLocked) const
{
    return !bLocked && (m_wButtonFlags & ZB_FLAG_USABLE) && !(m_wButtonFlags & ZB_FLAG_GREYED);
}

void CZBreakButton::Tick(float fMs)
{
    if (!(m_wButtonFlags & ZB_FLAG_SHOWN))
        return;
    fClock += fMs;
    if (m_byState == ZB_OPENING) {
        // The fade takes 200 ms: at 100 ms fAlpha is 0.5.
        fAlpha = fClock * 0.005f;
        if (fClock >= 200.0f) {
            fAlpha = 1.0f;
            m_byState = ZB_SHOWN;
        }
    }
    SetVisible(true);
    m_Sprite.SetScale(1.0f, 1.0f);
    // The added white falls as the opacity rises, so the button appears out of a flash: at fAlpha
    // 0.5, g is 128 and the diffuse alpha 127.
    const DWORD g = 255 - static_cast<DWORD>(255.0f * fAlpha);
    m_Sprite.m_dwSpecular = (g << 16) | (g << 8) | g;
    m_Sprite.m_dwDiffuse = (static_cast<DWORD>(fAlpha * 255.0f) << 24) | 0xFFFFFF;
    CSprite::Update(fMs);
}

void CZBreakButton::Draw()
{
    const float x = m_Sprite.m_nX, y = m_Sprite.m_nY;
    const float l = x - 24, t = y - 16, r = x + 24, b = y + 16;
    if (m_wButtonFlags & ZB_FLAG_GREYED) {
        DrawCell(l, t, r, b, 208, 160, 256, 192, kWhite);
        return;
    }
    if (!(m_wButtonFlags & ZB_FLAG_SHOWN))
        return;
    const DWORD c = m_Sprite.m_dwDiffuse, spec = m_Sprite.m_dwSpecular;
    if (byLevel > 0)
        DrawCell(l, t, r, b, 208, 64, 256, 96, c, spec);
    if (m_byState == ZB_HOVERED) {
        DrawCell(l, t, r, b, 160, 96, 208, 128, c, spec);
        DrawCell(l, t, r, b, 208, 96, 256, 128, c, spec);
    }
    // The glow beats five times as fast from level 2 on; g swings between 0 and 128.
    const float k = byLevel <= 1 ? 0.002f : 0.01f;
    const DWORD g = static_cast<DWORD>((std::sin(static_cast<float>(GameClock()) * k) + 1.0f) * 64.0f);
    SetBlendMode(36, 0);
    DrawCell(l, t, r, b, 160, 96, 208, 128, c, (g << 16) | (g << 8) | g);
    SetBlendMode(34, 0);
    if (!IsUsable(g_ZBreakPanel.IsLocked()))
        DrawCell(l, t, r, b, 208, 128, 256, 160, c);
}

void CZBreakPanel::Setup()
{
    for (int i = 0; i < 4; ++i)
        m_Button[i].Setup(i);
    SetButtons(m_Button, 4);
    // Plain assignment, so a lock left from before is dropped as well.
    m_wFlags = ZB_GROUP_SETUP;
    m_nDecided = BUTTON_NONE;
    m_nCurrent = BUTTON_NONE;
    m_nPrevious = BUTTON_NONE;
}

void CZBreakPanel::Draw()
{
    BindTexture0(GetBattleTexture(4));
    for (CZBreakButton& b : m_Button)
        b.Draw();
    SetBlendMode(34, 0);
}

void CZBreakPanel::Step(int nDir)
{
    for (int k = 1; k <= 4; ++k) {
        // With nothing selected, right starts at button 0 and left at 3: (0 - 1 + 8) % 4. Adding 8
        // keeps the operand positive. The fourth step comes back to the start, so with no usable
        // button the cursor stays where it was.
        const int n = ((m_nCurrent < 0 ? (nDir > 0 ? -1 : 0) : m_nCurrent) + nDir * k + 8) % 4;
        const CZBreakButton& b = m_Button[n];
        if ((b.m_wButtonFlags & ZB_FLAG_USABLE) && !(b.m_wButtonFlags & ZB_FLAG_GREYED)) {
            m_nCurrent = static_cast<SHORT>(n);
            return;
        }
    }
}

bool CZBreakPanel::HandleDirection(DWORD dwTrigger)
{
    const SHORT nBefore = m_nCurrent;
    const int nDir = GetCursorDirection(dwTrigger);
    if (nDir == BT_DIR_RIGHT)
        Step(1);
    else if (nDir == BT_DIR_LEFT)
        Step(-1);
    else
        return false;
    // True only if the cursor moved; with a single usable button already selected, Step wraps back
    // to it and this is false.
    return m_nCurrent != nBefore;
}

// 255 stands for all four buttons. The change lasts until RefreshZBreakButtons sets the flags
// again from CanZBreak.
void CZBreakPanel::Disable(int n)
{
    for (int i = 0; i < 4; ++i)
        if (n == 255 || n == i)
            m_Button[i].m_wButtonFlags &= static_cast<WORD>(~ZB_FLAG_USABLE);
}

bool CZBreakPanel::IsEffectPlaying() const
{
    for (const CZBreakButton& b : m_Button)
        if (b.m_bEffectPlaying && b.m_hEffect)
            return true;
    return false;
}

void CZBreakPanel::Reset()
{
    // Also drops ZB_GROUP_SETUP, so UseZBreak does nothing until Setup has run again.
    m_wFlags = 0;
    for (CZBreakButton& b : m_Button)
        b.Reset();
}

// ---- the battle's Z-Break operations ----

void ClearZBreakReservations()
{
    for (BYTE& b : g_Battle.m_byZBreakReserve)
        b = 0;
    g_Battle.m_bNewTurn = 1;
}

void UpdateZBreakButtons()
{
    for (int i = 0; i < 4; ++i) {
        SBtObjWork* p = &g_BtObjWork[i];
        if (!IsPresent(p) || (p->wFlags & BTF_GUEST))
            continue;
        CZBreakButton& b = g_ZBreakPanel.m_Button[i];
        if (!IsZBreakRegistered(i))
            b.m_wButtonFlags |= ZB_FLAG_GREYED;
        else
            UpdateZBreakButton(p, false);
    }
}

void UpdateZBreakButton(SBtObjWork* pObj, bool bReset)
{
    CZBreakButton* b = ButtonOf(pObj);
    // A reserved member's button was closed by UseZBreak and must not reopen while the reservation
    // stands.
    if (!b || g_Battle.m_byZBreakReserve[ObjIndex(pObj)])
        return;
    // Going through 0 makes the level count as a rise, so the effect plays again even if CP hasn't
    // changed.
    if (bReset)
        b->SetLevel(0);
    // Whole hundreds of CP: 99 gives 0, 199 gives 1, 200 gives 2.
    const BYTE byLevel = static_cast<BYTE>(pObj->Status.m_wCP / 100);
    if (byLevel >= 1)
        b->Open();
    b->SetLevel(byLevel);
    RefreshZBreakButtons();
}

void CloseZBreakMenuItem(SBtObjWork* pObj)
{
    CZBreakButton* b = ButtonOf(pObj);
    if (!b)
        return;
    if (pObj->Status.m_wCP < 100) {
        DebugTrace("CloseZBreakMenuItem %d\n", ObjIndex(pObj));
        b->CloseButton(false);
    }
    // After CloseButton this returns at once, as the button is no longer shown. With CP left, say
    // 220 down to 120, it lowers the level from 2 to 1.
    b->SetLevel(static_cast<BYTE>(pObj->Status.m_wCP / 100));
}

void RefreshZBreakButtons()
{
    const SBtObjWork* pActor = BtObj(g_Battle.m_nActor);
    // The usable flags stay as they were under the lock, since IsUsable tests the lock first; they
    // are worked out again once it is lifted.
    if (pActor && pActor->wActNo == ACT_ZBREAK_LOCK) {
        g_ZBreakPanel.m_wFlags |= ZB_GROUP_LOCKED;
        return;
    }
    g_ZBreakPanel.m_wFlags &= static_cast<WORD>(~ZB_GROUP_LOCKED);
    for (int i = 0; i < 4; ++i) {
        CZBreakButton& b = g_ZBreakPanel.m_Button[i];
        if (g_Battle.CanZBreak(i))
            b.m_wButtonFlags |= ZB_FLAG_USABLE;
        else
            b.m_wButtonFlags &= static_cast<WORD>(~ZB_FLAG_USABLE);
    }
}

void UseZBreak()
{
    CZBreakPanel& panel = g_ZBreakPanel;
    if (!(panel.m_wFlags & ZB_GROUP_SETUP))
        return;
    int c = panel.m_nDecided;
    const int nKey = GetPadDirection(0xFFFFFFFF);
    // Pad directions 1 to 4 name buttons 0 to 3 and override the panel's choice, but only if that
    // button can be used.
    if (nKey >= 1 && nKey <= 4 && panel.m_Button[nKey - 1].IsUsable(panel.IsLocked()))
        c = nKey - 1;
    if (c < 0 || c > 3 || g_Battle.m_byZBreakReserve[c])
        return;
    SBtObjWork* p = &g_BtObjWork[c];
    const auto casting = [](WORD w) { return w == 6 || w == 8; };
    if (casting(p->wActNo) || casting(p->wPrevActNo)) {
        g_Battle.ResetToIdle(p, false);
        g_Battle.SetActionType(ACT_ZBREAK_CAST, p);
    }
    // The choice is consumed here, or the next call would find it again.
    panel.m_nDecided = BUTTON_NONE;
    panel.m_Button[c].CloseButton(true);
    p->dwAt = 0;
    g_ActTurnWindow.InsertZBreak(p, g_Battle.m_bNewTurn);
    // Blocks a second use by the same member and keeps UpdateZBreakButton away from the closed
    // button until ClearZBreakReservations.
    g_Battle.m_byZBreakReserve[c] = 1;
}
