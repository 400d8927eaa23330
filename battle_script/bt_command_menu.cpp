/*
 * Runs the battle command menu, six buttons beside turning rings that slide in from the right and
 * out again. Init builds the sprites and must come first; Open picks the object, greys the
 * commands GreyMask rules out and starts the slide. Update moves the whole menu according to
 * m_wFlags and m_fElapsed, and Draw paints the rings, then the buttons. When the menu has slid
 * out, the current button is stored for objects 0 to 7 and becomes the current one again at their
 * next opening.
 */
#include "battle_script/bt_command_menu.h"

#include <algorithm>
#include <cmath>

#include "battle/battle.h"
#include "battle/battle_placeholders.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/bt_tutorial.h"
#include "battle_script/screen_util.h"
#include "core/input.h"
#include "core/math_util.h"
#include "render/state_cache.h"
#include "script/game_state.h"
#include "script/item_use.h"

CBattleCommandMenu g_BattleCommandMenu;

namespace {

constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kGrey = 0xFF888888;
constexpr DWORD COND_NO_ATTACK = 0x40;
constexpr DWORD COND_NO_ARTS = 0x10;
constexpr DWORD BTL_NO_RUN = 0x04;

struct SCell {
    short u, v;
};
// Top left corners in sheet pixels; the hovered picture lies 32 below the normal one, hence the
// step of 64.
constexpr SCell kNormal[BT_COMMANDS] = {{0, 0}, {0, 64}, {0, 128}, {0, 192}, {80, 0}, {80, 64}};
// The places PlaceButtons gives for the open menu at (450, 100): button 0 at 450 + 80, 100 + 20
// and button 1 at 450 + 106, 100 + 52.
constexpr SCell kStart[BT_COMMANDS] = {{530, 120}, {556, 152}, {530, 184}, {556, 216}, {530, 248}, {556, 280}};

void SetSheetSprite(CSprite& s, SHORT l, SHORT t, SHORT r, SHORT b, float u0, float v0, float u1, float v1)
{
    s.Set(l, t, r, b, u0 / 256.0f, v0 / 256.0f, u1 / 256.0f, v1 / 256.0f, kWhite, 0);
    s.SetVisible(true);
}

void DrawSpriteAt(const CSprite& s, float x, float y, float fDeg, int nTexture)
{
    CSprite c = s;
    c.m_Sprite.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y));
    c.m_Sprite.SetRotation(fDeg);
    BindTexture0(GetBattleTexture(nTexture));
    c.m_Sprite.Draw();
}

float TurnAngle(float fClock, float fRate)
{
    // Whole degrees, and a negative rate keeps its sign: a clock of 20025 at -0.02 is cut to -400,
    // which gives -40.
    return static_cast<float>(static_cast<int>(fClock * fRate) % 360);
}

}  // namespace

void CBattleCommandButton::Tick(float fMs)
{
    m_fClock += fMs;
    // Open puts the buttons in the pressed state, so the first Tick turns them normal; a disabled
    // one does not get ENABLED back.
    if (m_byState == BUTTON_STATE_PRESSED) {
        m_byState = BUTTON_STATE_NORMAL;
        if (!IsDisabled())
            m_wButtonFlags |= CMD_FLAG_ENABLED;
    } else if (m_byState == BUTTON_STATE_RESET) {
        m_byState = BUTTON_STATE_IDLE;
        m_wButtonFlags &= static_cast<WORD>(~CMD_FLAG_SHOWN);
    }
    if (m_byState != BUTTON_STATE_HOVERED)
        m_Icon.m_Sprite.SetRotation(0.0f);
    CSprite::Update(fMs);
}

// Expects battle texture 4 to be bound already, as CBattleCommandMenu::Draw does.
void CBattleCommandButton::Draw()
{
    if (!(m_wButtonFlags & CMD_FLAG_SHOWN))
        return;
    const bool bGrey = IsDisabled();
    const DWORD c = bGrey ? kGrey : kWhite;
    const float x = m_Sprite.m_nX, y = m_Sprite.m_nY;
    const SCell n = kNormal[m_nCommand];
    const bool bHover = m_byState == BUTTON_STATE_HOVERED && !bGrey;
    const float v = n.v + (bHover ? 32.0f : 0.0f);
    DrawVirtualRect(x - 40, y - 16, x + 40, y + 16, n.u, v, n.u + 80.0f, v + 32.0f, c);
    CSprite icon = m_Icon;
    icon.m_Sprite.SetPos(static_cast<SHORT>(x - 24), static_cast<SHORT>(y));
    icon.m_Sprite.m_dwDiffuse = c;
    if (bHover) {
        icon.m_Sprite.SetScale(1.0f, 1.0f);
        // Swings 20 degrees to either side; a full swing takes 360 / 0.05 = 7200 ms of the
        // button's clock.
        icon.m_Sprite.SetRotation(20.0f * std::sin(m_fClock * 0.05f * 0.017453292f));
    } else {
        icon.m_Sprite.SetScale(0.8f, 0.8f);
        icon.m_Sprite.SetRotation(0.0f);
    }
    icon.m_Sprite.Draw();
}

void CBattleCommandMenu::Init()
{
    for (int i = 0; i < BT_COMMANDS; ++i) {
        CBattleCommandButton& b = m_Button[i];
        const SCell n = kNormal[i];
        b.Set(-40, -16, 40, 16, n.u / 256.0f, n.v / 256.0f, (n.u + 80) / 256.0f, (n.v + 32) / 256.0f, kWhite, 0);
        b.m_Sprite.SetPos(kStart[i].u, kStart[i].v);
        b.m_nCommand = i;
        b.m_byOption = (i == 0 || i == 3) ? 1 : 0;
        // The icons lie in pairs, one above the other: button 3 takes u 192, v 32.
        const float u = i < 2 ? 224.0f : (i < 4 ? 192.0f : 160.0f);
        const float v = (i % 2) ? 32.0f : 0.0f;
        SetSheetSprite(b.m_Icon, -8, -8, 8, 8, u, v, u + 32.0f, v + 32.0f);
        b.m_byState = BUTTON_STATE_PRESSED;  // opening
        b.m_fClock = 0.0f;
    }
    SetSheetSprite(m_Button[0].m_Marker, -8, -8, 8, 8, 80, 242, 96, 258);
    for (int& n : m_nRemembered)
        n = -1;
    SetButtons(m_Button, BT_COMMANDS);
    m_nCurrent = 0;
    m_nPrevious = BUTTON_NONE;
    m_nDecided = BUTTON_NONE;
    SetSheetSprite(m_RingBack, 0, 0, 176, 192, 0, 0, 176, 192);
    SetSheetSprite(m_InnerRing, -56, -56, 56, 56, 80, 128, 192, 240);
    SetSheetSprite(m_SmallRingA, -32, -32, 32, 32, 192, 192, 256, 256);
    SetSheetSprite(m_SmallRingB, -32, -32, 32, 32, 192, 128, 256, 192);
    SetSheetSprite(m_FixedPiece, 0, 0, 80, 112, 176, 0, 256, 112);
    m_wFlags = 0;
}

// Bit i greys button i. The rules only add bits, so their order does not matter; battle set 17 by
// itself gives 0x0C. An object that is not found gives 0, nothing greyed.
DWORD CBattleCommandMenu::GreyMask(int nObj)
{
    const SBtObjWork* p = BtObj(nObj);
    if (!p)
        return 0;
    DWORD m = 0;
    const CBattle& b = g_Battle;
    if (FindCondition(p, COND_NO_ATTACK))
        m |= 1u << 0 | 1u << 3;
    if (FindCondition(p, COND_NO_ARTS))
        m |= 1u << 2;
    if (b.m_dwFlags & BTL_NO_RUN)
        m |= 1u << 5;
    if (CheckAccessory337(p->wChrId)) {
        m |= 1u << 2;
        if ((p->dwStatusId & 0xFFFF) == 6)
            m |= 1u << 0;
    }
    if (b.m_dwBtlSetNo == 17 || b.m_dwBtlSetNo == 18)
        m |= 1u << 3;
    if (b.m_dwBtlSetNo == 17)
        m |= 1u << 2;
    if (b.m_wTutorialKinds & HELP_ZBREAK)
        m |= 1u << 2;
    if ((b.m_wTutorialKinds & HELP_CHAIN1) && TestTutorialFlag(HELP_CHAIN2))
        m |= 1u << 0 | 1u << 2;
    if ((g_GameState.m_dwFlags2 & GAME_FLAGS_B_GREY_WORLD) && !BtIsGrayAccessoryOn(255))
        m |= 0x1F;
    return m;
}

void CBattleCommandMenu::Open(int nObj)
{
    g_bMouseActive = false;
    // Assigning drops the full-open and closing bits of the last round, so the slide in starts
    // afresh.
    m_wFlags = CMD_MENU_OPEN;
    m_fElapsed = 0.0f;
    // A negative number slides the menu in again with the object and greying it already had.
    if (nObj < 0)
        return;
    m_nObj = nObj;
    m_nDecided = BUTTON_NONE;
    const DWORD dwGrey = GreyMask(nObj);
    for (int i = 0; i < BT_COMMANDS; ++i) {
        CBattleCommandButton& b = m_Button[i];
        b.m_wButtonFlags = CMD_FLAG_SHOWN | CMD_FLAG_ENABLED;
        if (dwGrey & (1u << i))
            b.m_wButtonFlags = static_cast<WORD>((b.m_wButtonFlags & ~CMD_FLAG_ENABLED) | CMD_FLAG_GREYED);
        b.m_byState = BUTTON_STATE_PRESSED;
    }
    m_fX = 700.0f;
    PlaceButtons();
}

void CBattleCommandMenu::Close() { HideWindow(this); }

void CBattleCommandMenu::PlaceButtons()
{
    // Even buttons form the left column and odd ones the right, each 32 pixels below the one
    // before: button 3 is at x + 106, y + 116.
    for (int k = 0; k < 3; ++k) {
        m_Button[2 * k].m_Sprite.SetPos(static_cast<SHORT>(m_fX + 80), static_cast<SHORT>(m_fY + 64 * k + 20));
        m_Button[2 * k + 1].m_Sprite.SetPos(static_cast<SHORT>(m_fX + 106), static_cast<SHORT>(m_fY + 64 * k + 52));
    }
}

void CBattleCommandMenu::Update(float fMs)
{
    if (m_wFlags == 0)
        return;
    Tick(fMs);
    // The slide is complete when m_fElapsed reaches 250, so that clock has to start from 0 for
    // each direction.
    const float p = std::min(m_fElapsed * 0.004f, 1.0f);
    m_fY = 100.0f;
    // While the menu is open but not fully in, this branch wins, so a closing bit set beside the
    // open bit waits until the slide in has ended.
    if ((m_wFlags & CMD_MENU_OPEN) && !(m_wFlags & CMD_MENU_OPEN_FULL)) {
        m_fX = CosineInterp(700.0f, 450.0f, p);
        if (p >= 1.0f) {
            m_wFlags |= CMD_MENU_OPEN_FULL;
            // The buttons must stand at their final places before WarpPointer is called on one of
            // them.
            PlaceButtons();
            const int nObj = m_nObj >= 0 && m_nObj < 8 ? m_nObj : -1;
            // Objects outside 0 to 7, and those with -1 stored, start on button 0.
            const int n = nObj >= 0 && m_nRemembered[nObj] >= 0 ? m_nRemembered[nObj] : 0;
            m_nCurrent = static_cast<SHORT>(n);
            m_Button[n].WarpPointer();
        }
    } else if (m_wFlags & CMD_MENU_CLOSING) {
        m_fX = CosineInterp(450.0f, 700.0f, p);
        if (p >= 1.0f) {
            m_wFlags &= static_cast<WORD>(~CMD_MENU_CLOSING);
            if (m_nObj >= 0 && m_nObj < 8 && m_nCurrent >= 0)
                m_nRemembered[m_nObj] = m_nCurrent;
            Hide();
        }
    }
    PlaceButtons();
}

void CBattleCommandMenu::Draw()
{
    if (m_wFlags == 0)
        return;
    SetLinearFilter0();
    const float x = m_fX, y = m_fY, t = m_fElapsed;
    // Drawn before the ring back, which therefore lies over it where they overlap.
    DrawSpriteAt(m_SmallRingA, x + 66, y + 202, TurnAngle(t, 0.025f), 5);
    DrawSpriteAt(m_RingBack, x, y, 0.0f, 5);
    DrawSpriteAt(m_InnerRing, x + 96, y + 96, TurnAngle(t, 0.01f), 4);
    DrawSpriteAt(m_SmallRingB, x + 120, y + 122, TurnAngle(t, -0.02f), 5);
    DrawSpriteAt(m_FixedPiece, x + 52, y + 104, 0.0f, 5);
    BindTexture0(GetBattleTexture(4));
    for (CBattleCommandButton& b : m_Button)
        b.Draw();
    // The rest of the interface draws its cells unfiltered.
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
}
