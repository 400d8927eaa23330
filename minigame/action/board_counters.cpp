// The pieces' counters and the floating numbers that show their changes.
#include <cstdio>
#include <cstdlib>

#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_modal.h"
#include "minigame/casino/minigame_frame.h"
#include "minigame/casino/sprite_number.h"
#include "render/sprite.h"

namespace {

// Sheet width and height in texels, used to turn texel positions into texture fractions.
constexpr float kSheet = 512.0f;
constexpr DWORD kLossColour = 0xFF6029;
constexpr DWORD kGainColour = 0x26FF4A;
constexpr DWORD kPictureColour = 0xFF7799FF;

// Builds and draws one sprite from the sheet. l, t, r and b are corner offsets around (x, y), so a
// quad can hang to the left of its position with a negative l.
void DrawQuad(IDirect3DTexture8** ppSheet, float x, float y, int l, int t, int r, int b, float u0, float v0, float u1,
              float v1, DWORD dwColour, float sx, float sy)
{
    SSprite s;
    s.Set(static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(r), static_cast<SHORT>(b), u0, v0, u1, v1,
          dwColour, 0);
    // Positions are cast to SHORT below, so a value outside this range becomes 0. A NaN fails both
    // comparisons and also becomes 0.
    const float fx = x > -30000.0f && x < 30000.0f ? x : 0.0f;
    const float fy = y > -30000.0f && y < 30000.0f ? y : 0.0f;
    s.SetPos(static_cast<SHORT>(fx), static_cast<SHORT>(fy));
    s.SetScale(sx, sy);
    s.m_ppTexture = ppSheet;
    s.Draw();
}

// The common body of the four counter changes; pCounter picks the field to alter. ShowNumber is
// modal and runs first, so the frames drawn while it waits for a slot still see the old counter.
void Change(int nPiece, int nKind, int nAmount, bool bShow, int SBoardPiece::*pCounter, int nMax)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (!p)
        return;
    // PIECE_HP_FULL is a marker, not an amount. It is replaced by the piece's maximum, so the
    // clamp below fills the counter whatever it held.
    if (nKind == NUMBER_HP && nAmount == PIECE_HP_FULL)
        nAmount = p->m_nMaxHp;
    // The scroll is taken off once, here, so the number keeps its screen place even if the camera
    // moves afterwards.
    if (bShow)
        p->ShowNumber(nKind, nAmount, p->m_fX - g_BoardCamera.m_fScrollX, p->m_fZ - g_BoardCamera.m_fScrollY);
    // Added in 64 bits so that a large amount can't overflow before the clamps. With a maximum of
    // 99, 95 + 10 stores 99, and 3 - 5 stores 0.
    long long n = static_cast<long long>(p->*pCounter) + nAmount;
    if (n > nMax)
        n = nMax;
    p->*pCounter = n <= 0 ? 0 : static_cast<int>(n);
}

}  // namespace

// A value of 0 draws nothing, though its slot stays taken until Update has run its course.
void SBoardNumber::Draw(IDirect3DTexture8** ppSheet) const
{
    if (!m_bShown || m_nKind == -1 || m_nValue == 0)
        return;
    const DWORD dwAlpha = MakeAlphaWhite(m_fAlpha);
    const float x = m_fX, y = m_fY + m_fOffset;
    const float sx = m_fScaleX, sy = m_fScaleY;
    if (m_nKind == NUMBER_PICTURE) {
        DrawQuad(ppSheet, x, y, -110, 0, 82, 32, 0.625f, 0.5f, 1.0f, 0.5625f, SetColorAlpha(kPictureColour, dwAlpha),
                 sx, sy);
        return;
    }
    if (m_nKind == NUMBER_GUARD) {
        DrawQuad(ppSheet, x, y, -32, 0, 32, 32, 0.875f, 0.5f, 1.0f, 0.5625f, dwAlpha, sx, sy);
        return;
    }
    if (m_nKind < NUMBER_HP || m_nKind > NUMBER_DICE)
        return;
    // The value is widened before its sign is dropped, because the magnitude of the smallest int
    // doesn't fit an int. Ten digits and the terminator fit the buffer.
    char szDigits[16];
    const int n = std::snprintf(szDigits, sizeof(szDigits), "%lld", std::llabs(static_cast<long long>(m_nValue)));
    const int w = m_nKind <= NUMBER_CP ? 96 : 80;
    // Half the width of label, sign and digits together, to centre the row on x. For 25 with a 96
    // wide label, (32 + 96 + 16) / 2 = 72: the label starts at x - 72, the sign at x - 14 and the
    // digits at x + 4 and x + 18.
    const float h = static_cast<float>((16 * n + w + 16) / 2);
    const DWORD dwColour = SetColorAlpha(m_nValue < 0 ? kLossColour : kGainColour, dwAlpha);
    const float v = static_cast<float>((m_nKind + 8) * 32) / kSheet;
    DrawQuad(ppSheet, x - h, y, 0, 0, 64, 32, 0.5f, v, 0.625f, v + 32.0f / kSheet, dwColour, sx, sy);
    const float u = (m_nValue < 0 ? 288.0f : 256.0f) / kSheet;
    DrawQuad(ppSheet, x + 58.0f - h, y, 0, 0, 32, 32, u, 0.75f, u + 32.0f / kSheet, 0.8125f, dwColour, sx, sy);
    for (int i = 0; i < n; ++i) {
        // The glyphs lie in ASCII order from the space, 16 texels each: '0' is 48, so its cell
        // starts at (48 - 32) * 16 = 256. Digits advance by 14, overlapping by 2.
        const float gu = static_cast<float>((szDigits[i] - 32) * 16) / kSheet;
        DrawQuad(ppSheet, x + 76.0f - h + 14.0f * static_cast<float>(i), y, 0, 0, 16, 32, gu, 0.8125f,
                 gu + 16.0f / kSheet, 0.875f, dwColour, sx, sy);
    }
}

// Modal: runs whole frames until the numbers already shown have risen clear of the start, then
// takes the first free slot. The slots must age during these frames, or the wait would not end.
void SBoardPiece::ShowNumber(int nKind, int nValue, float x, float y)
{
    SetCursorShape(DICE_CURSOR);
    for (;;) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        MiniGame07_UpdateAnimatingPieces();
        MiniGame07_Draw();
        bool bWait = false;
        // Offsets fall as a number rises, so one at or above the gate is still too near the place
        // where the new one appears.
        for (const SBoardNumber& s : m_Number)
            if (s.m_bShown && s.m_fOffset >= NUMBER_START_GATE)
                bWait = true;
        if (bWait)
            continue;
        for (SBoardNumber& s : m_Number)
            if (!s.m_bShown) {
                s.Start(nKind, nValue, x, y);
                return;
            }
        // Every slot still shows a number: this one is lost.
        return;
    }
}

bool SBoardPiece::AreNumbersIdle() const
{
    for (const SBoardNumber& s : m_Number)
        if (s.m_bShown)
            return false;
    return true;
}

// Each call also ages the numbers by one frame time, as StepPresentation does, so the number of
// calls sets their speed.
void SBoardPiece::DrawNumbers(IDirect3DTexture8** ppSheet)
{
    UpdateNumbers();
    for (const SBoardNumber& s : m_Number)
        s.Draw(ppSheet);
}

void SBoardPiece::ResetNumbers()
{
    for (SBoardNumber& s : m_Number)
        s.Reset();
}

// The piece is looked up here as well as in Change because its HP limit is its own, while the
// other counters have fixed limits.
void MiniGame07_ChangeHp(int nPiece, int nAmount, bool bShow)
{
    SBoardPiece* p = GetBoardPiece(nPiece);
    if (p)
        Change(nPiece, NUMBER_HP, nAmount, bShow, &SBoardPiece::m_nHp, p->m_nMaxHp);
}

void MiniGame07_ChangeCp(int nPiece, int nAmount, bool bShow)
{
    Change(nPiece, NUMBER_CP, nAmount, bShow, &SBoardPiece::m_nCp, PIECE_CP_MAX);
}

void MiniGame07_ChangeMoney(int nPiece, int nAmount, bool bShow)
{
    Change(nPiece, NUMBER_MONEY, nAmount, bShow, &SBoardPiece::m_nMoney, PIECE_MONEY_MAX);
}

void MiniGame07_ChangeDice(int nPiece, int nAmount, bool bShow)
{
    Change(nPiece, NUMBER_DICE, nAmount, bShow, &SBoardPiece::m_nDice, PIECE_DICE_MAX);
}
