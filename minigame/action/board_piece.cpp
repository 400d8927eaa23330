// Piece animation: the chip chosen by the animation number, the walk cycle,
// pattern ranges, motion lists and their commands, fades, the icon, steering
// and the reset of a piece.
#include "minigame/action/board_piece.h"

#include <cmath>
#include <cstring>

#include "battle_script/bt_voice.h"
#include "core/debug_log.h"
#include "core/math_util.h"
#include "field/chip_store.h"
#include "menu/menu_hooks.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"

// Characters and other pieces share this table, and a piece's index is its identity: PlaceOnSquare
// derives it from the address.
SBoardPiece g_BoardPiece[BOARD_PIECES];

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHiddenAlpha = 0.0001f;
constexpr float kWalkCycle = 80.0f;
constexpr float kStartOffset = -30.0f;
constexpr float kTopOffset = -80.0f;

// A run of icon cells, both ends included, with the milliseconds per cell and the number of
// passes.
struct SIconPreset {
    int nFirst, nLast, nCellMs, nRepeat;
};
constexpr SIconPreset kIconPresets[] = {
    {40, 43, 150, 2}, {16, 18, 350, 1}, {2, 7, 150, 1},  {48, 50, 200, 2}, {51, 53, 200, 2}, {8, 9, 350, 2},
    {0, 1, 350, 2},   {12, 13, 350, 2}, {24, 27, 270, 2}, {38, 39, 400, 2}, {10, 11, 350, 2},
};
constexpr int kIconSound = 39;

// Relies on the command kinds being numbered without gaps from MOTION_STOP_EFFECT to MOTION_CHIP.
bool IsCommand(int nKind) { return nKind >= MOTION_STOP_EFFECT && nKind <= MOTION_CHIP; }

// The whole degree toward zero, wrapped to 0..359 (a facing outside any
// sane range counts as 0).
int WholeDegrees(float f)
{
    // Written as a negated range so that a NaN is caught too; converting such values to int would
    // be undefined.
    if (!(f > -1.0e7f && f < 1.0e7f))
        return 0;
    return WrapDegreesInt(static_cast<int>(f));
}

// Carries out one command entry of the motion list. Effects are placed in screen coordinates, so
// the camera's scroll is taken off the board position.
void RunCommand(SBoardPiece* p, int nStep)
{
    const int nValue = p->m_Motion[nStep].nValue;
    const CBoardCamera& cam = g_BoardCamera;
    switch (p->m_Motion[nStep].nKind) {
    case MOTION_CHIP:
        // Only the seven slots of the character set.
        if (nValue >= 0 && nValue < PIECE_CHIPS)
            p->m_wChipSlot = p->m_awChip[nValue];
        break;
    case MOTION_SOUND:
        MenuSoundEffect(nValue);
        break;
    case MOTION_VOICE:
        BattleSePlay(static_cast<WORD>(nValue));
        break;
    case MOTION_HIT:
        p->m_bHit = 1;
        break;
    case MOTION_EFFECT: {
        float x = p->m_fX + p->m_fShiftX - cam.m_fScrollX;
        float y = p->m_fZ + p->m_fShiftZ - cam.m_fScrollY - 20.0f;
        // These three effects have a direction: they are pushed 10 units along the facing, snapped
        // to 45 degrees, and get that angle. The others are passed -1 instead.
        if (nValue == 35 || nValue == 37 || nValue == 38) {
            const float fAngle = SnapAngle45(p->m_fAngle);
            float dx, dz;
            AngleStep(fAngle, 10.0f, false, &dx, &dz);
            MiniGame07_PutBoardEffect(x + dx, y - 10.0f + dz, nValue, fAngle);
        } else {
            MiniGame07_PutBoardEffect(x, y, nValue, -1.0f);
        }
        break;
    }
    case MOTION_EFFECT_AT_TARGET:
        // The target may not name a piece, in which case no effect is put.
        if (const SBoardPiece* t = GetBoardPiece(p->m_nTarget))
            MiniGame07_PutBoardEffect(t->m_fX - cam.m_fScrollX, t->m_fZ - cam.m_fScrollY - 20.0f, nValue, -1.0f);
        break;
    case MOTION_SHIFT:
        // Shifts are stored around a centre of 320 and 240, so 330 and 230 mean +10 and -10.
        p->m_fShiftX = static_cast<float>(nValue - 320);
        p->m_fShiftZ = static_cast<float>(p->m_Motion[nStep].nValue2 - 240);
        break;
    case MOTION_STOP_EFFECT:
        MiniGame07_StopBoardEffect(nValue);
        break;
    default:
        break;
    }
}

}  // namespace

// BOARD_PIECE_PLAYER stands for the current character's index. An index outside the table gives
// null, which callers have to test for.
SBoardPiece* GetBoardPiece(int nPiece)
{
    if (nPiece == BOARD_PIECE_PLAYER)
        nPiece = g_DiceGame.m_nCharacter;
    return nPiece >= 0 && nPiece < BOARD_PIECES ? &g_BoardPiece[nPiece] : nullptr;
}

// ---- animation ----

void SBoardPiece::SetAnimation(int n)
{
    // An unchanged number is ignored, so this can be called on every update without restarting the
    // animation.
    if (n < 0 || n >= PIECE_CHIPS || n == m_nAnime)
        return;
    m_nAnime = n;
    m_wChipSlot = m_awChip[n];
    if (n == 0 || n == 2 || n == 5)
        m_fRate = 1.0f;
    // Only these two restart at pattern 0; the others carry on from the current pattern unless the
    // caller clears it.
    if (n == 4 || n == 5)
        m_wPtn = 0;
}

// Starts the motion list from its first entry, even if the animation number is unchanged. Here 0
// repeats means without end and is stored as -1, because a stored 0 means finished.
void SBoardPiece::PlayMotion(int n, int nRepeat)
{
    SetAnimation(n);
    m_dwAnimeFrame = 0.0f;
    m_nMotionStep = 0;
    m_wPtn = 0;
    m_nRepeat = nRepeat == 0 ? -1 : nRepeat;
}

// Plays the patterns nFirst to nLast on a scale of ten units per pattern. Patterns 2 to 5 run from
// 20 to 59; at a rate of 1 that is 39 / 60 * 1000 = 650 ms.
void SBoardPiece::StartPattern(int nFirst, int nLast, float fRate, int nRepeat)
{
    m_nPtnFirst = nFirst;
    m_nPtnLast = nLast;
    m_fPtnFrom = static_cast<float>(nFirst * 10);
    // Ends one unit before the next pattern, so the last value still divides down to nLast.
    m_fPtnTo = static_cast<float>((nLast + 1) * 10 - 1);
    m_dwPtnElapsed = 0;
    m_dwAnimeFrame = m_fPtnFrom;
    const float fMs = fRate != 0.0f ? std::fabs(m_fPtnTo - m_fPtnFrom) / fRate / 60.0f * 1000.0f : 0.0f;
    // A rate of 0 or below gives no duration, which UpdatePattern treats as elapsed on every call.
    m_nPtnDuration = fMs > 0.0f && fMs < 1.0e9f ? static_cast<int>(fMs) : 0;
    m_nRepeat = nRepeat == 0 ? -1 : nRepeat;
}

// Advances the range by the frame time. True is returned when the last repeat has ended, with the
// piece back on pattern 0.
bool SBoardPiece::UpdatePattern()
{
    const float fMs = MiniGame07_FrameMs();
    // Time is kept in whole milliseconds, so a frame of 16.7 ms adds 16.
    m_dwPtnElapsed += fMs > 0.0f ? static_cast<DWORD>(fMs) : 0;
    if (m_nPtnDuration == 0 || m_dwPtnElapsed >= static_cast<DWORD>(m_nPtnDuration)) {
        m_dwAnimeFrame = m_fPtnTo;
        if (m_nRepeat > 0)
            --m_nRepeat;
        // Another pass is due, so it starts over from the first pattern.
        if (m_nRepeat != 0 && m_nPtnDuration != 0) {
            m_dwAnimeFrame = m_fPtnFrom;
            m_dwPtnElapsed = 0;
        }
    } else {
        m_dwAnimeFrame = Lerp(m_fPtnFrom, m_fPtnTo, static_cast<float>(m_dwPtnElapsed) / static_cast<float>(m_nPtnDuration));
    }
    const float fPtn = m_dwAnimeFrame * 0.1f;
    m_wPtn = fPtn > 0.0f && fPtn < 65535.0f ? static_cast<WORD>(fPtn) : 0;
    if (m_nRepeat != 0)
        return false;
    m_dwAnimeFrame = 0.0f;
    m_wPtn = 0;
    return true;
}

// The cycle has 80 units, eight patterns of ten. At a rate of 1, 100 ms add 10 units, or one
// pattern.
void SBoardPiece::UpdateCycle()
{
    const float t = m_dwAnimeFrame + MiniGame07_FrameMs() * m_fRate * 0.1f;
    m_dwAnimeFrame = t >= 0.0f && t < 1.0e9f ? std::fmod(t, kWalkCycle) : 0.0f;
    m_wPtn = static_cast<WORD>(static_cast<int>(m_dwAnimeFrame) / 10);
}

// With each entry set to the end mark, a list filled only in part ends after its last filled
// entry.
void SBoardPiece::ResetMotions()
{
    for (int i = 0; i < PIECE_MOTIONS; ++i) {
        m_Motion[i].nKind = MOTION_END;
        m_Motion[i].nValue = MOTION_DEFAULT_WAIT;
        m_Motion[i].nValue2 = 0;
        m_Motion[i].fFactor = 0.0f;
    }
}

// Advances the motion list by one update. It moves on time only; commands are left for
// ConvertAnime to run. True means that the last repeat has ended, or had ended before.
bool CharAnimation(SBoardPiece* p)
{
    if (p->m_nRepeat == 0)
        return true;
    int nStep = p->m_nMotionStep >= 0 && p->m_nMotionStep < PIECE_MOTIONS ? p->m_nMotionStep : PIECE_MOTIONS - 1;
    const int nKind = p->m_Motion[nStep].nKind;
    // A command takes no time; only a pattern entry's wait times the list.
    if (!IsCommand(nKind) && nKind != MOTION_END) {
        const int nWait = p->m_Motion[nStep].nValue > 0 ? p->m_Motion[nStep].nValue : MOTION_DEFAULT_WAIT;
        // An entry lasts nWait milliseconds and spans ten units. With a wait of 100, a 20 ms frame
        // adds 20 / 10 = 2 units, so five frames make one entry.
        const float t = p->m_dwAnimeFrame + MiniGame07_FrameMs() / (static_cast<float>(nWait) * 0.1f);
        p->m_dwAnimeFrame = t < 10.0f * PIECE_MOTIONS ? t : 10.0f * PIECE_MOTIONS;
        nStep = static_cast<int>(p->m_dwAnimeFrame) / 10;
        if (nStep >= PIECE_MOTIONS)
            nStep = PIECE_MOTIONS - 1;
        p->m_nMotionStep = nStep;
    }
    // The last slot counts as an end whatever it holds, which keeps the step inside the array.
    if (p->m_Motion[nStep].nKind == MOTION_END || nStep == PIECE_MOTIONS - 1) {
        p->m_dwAnimeFrame = 0.0f;
        p->m_nMotionStep = 0;
        p->m_wPtn = 0;
        const int nWas = p->m_nRepeat;
        if (p->m_nRepeat > 0)
            --p->m_nRepeat;
        // Only a count of 1 finishes here. An endless list holds -1, which is never lowered.
        return nWas == 1;
    }
    if (p->m_Motion[nStep].nKind >= 0)
        p->m_wPtn = static_cast<WORD>(p->m_Motion[nStep].nKind);
    return false;
}

// Runs all commands in a row at the current step, then shows the pattern after them, so commands
// take up no time of their own.
void ConvertAnime(SBoardPiece* p)
{
    int nStep = p->m_nMotionStep;
    while (nStep >= 0 && nStep < PIECE_MOTIONS - 1 && IsCommand(p->m_Motion[nStep].nKind)) {
        RunCommand(p, nStep);
        ++nStep;
        p->m_nMotionStep = nStep;
        // One unit past the start of the entry, so that the division by ten gives the same step
        // again: step 3 becomes 31, and 31 / 10 is 3.
        p->m_dwAnimeFrame = static_cast<float>(nStep * 10 + 1);
    }
    if (nStep >= 0 && nStep < PIECE_MOTIONS && p->m_Motion[nStep].nKind >= 0)
        p->m_wPtn = static_cast<WORD>(p->m_Motion[nStep].nKind);
}

// ---- floating numbers ----

void SBoardNumber::Reset()
{
    // State -1 makes Update skip the slot, and m_bShown at 0 lets ShowNumber take it again.
    m_nState = -1;
    m_bShown = 0;
    m_nKind = -1;
    m_nValue = 0;
    m_fX = m_fY = 0.0f;
    m_fOffset = 0.0f;
    m_fScaleX = m_fScaleY = 1.0f;
    m_fAlpha = 0.0f;
}

void SBoardNumber::Start(int nKind, int nValue, float x, float y)
{
    m_nKind = nKind;
    m_nValue = nValue;
    m_fX = x;
    m_fY = y;
    m_fScaleX = m_fScaleY = 1.0f;
    m_nState = 0;
    m_bShown = 1;
    m_fAlpha = 0.0f;
    m_fOffset = kStartOffset;
}

// State 0 fades in, 1 waits for the top and 2 fades out, after which Reset frees the slot. The
// number rises through all three. A fade takes 200 ms at 0.005 per ms; the way from -30 to -80
// takes 1000 ms at 0.05 per ms.
void SBoardNumber::Update(float fMs)
{
    if (m_nState == -1)
        return;
    m_fOffset -= 0.5f * fMs * 0.1f;
    const float fStep = 0.05f * fMs * 0.1f;
    if (m_nState == 0) {
        m_fAlpha += fStep;
        if (m_fAlpha >= 1.0f) {
            m_fAlpha = 1.0f;
            m_nState = 1;
        }
    } else if (m_nState == 1) {
        if (m_fOffset <= kTopOffset)
            m_nState = 2;
    } else if (m_nState == 2) {
        m_fAlpha -= fStep;
        if (m_fAlpha <= 0.0f)
            Reset();
    }
}

void SBoardPiece::StepPresentation()
{
    UpdateFade();
    UpdateIcon();
    UpdateNumbers();
}

void SBoardPiece::UpdateNumbers()
{
    const float fMs = MiniGame07_FrameMs();
    for (SBoardNumber& s : m_Number)
        s.Update(fMs);
}

// ---- fades ----

void SBoardPiece::UpdateFade()
{
    const float fStep = MiniGame07_FrameScale(m_fFadeSpeed);
    if (m_nFade == 1) {
        m_fAlpha += fStep;
        if (m_fAlpha >= 1.0f) {
            m_fAlpha = 1.0f;
            m_nFade = 0;
        }
    } else if (m_nFade == 2) {
        m_fAlpha -= fStep;
        if (m_fAlpha <= 0.0f) {
            m_fAlpha = 0.0f;
            m_nFade = 0;
        }
    }
    // Worked out on each call, even without a fade, so it follows an alpha set elsewhere.
    m_bHidden = m_fAlpha <= kHiddenAlpha ? 1 : 0;
}

// Moves the alpha toward any target without a fade request. The clamps stop it on the target,
// where a full step could swing past it.
void SBoardPiece::FadeTo(float fTarget)
{
    m_bHidden = m_fAlpha < fTarget ? 1 : 0;
    const float fStep = MiniGame07_FrameScale(m_fFadeSpeed);
    if (m_fAlpha < fTarget)
        m_fAlpha = m_fAlpha + fStep >= fTarget ? fTarget : m_fAlpha + fStep;
    else if (m_fAlpha > fTarget)
        m_fAlpha = m_fAlpha - fStep <= fTarget ? fTarget : m_fAlpha - fStep;
}

// ---- icon ----

void SBoardPiece::ResetIcon()
{
    m_bIconShown = 0;
    m_fIconTime = 0.0f;
    m_nIconCellMs = 0;
    m_nIconCell = 0;
    m_fIconAlpha = 0.0f;
    m_fIconFadeSpeed = 0.05f;
    m_nIconFirst = m_nIconLast = 0;
    m_nIconRepeat = 0;
}

void SBoardPiece::SetIconRange(int nFirst, int nLast, int nCellMs, int nRepeat)
{
    m_nIconFirst = nFirst;
    m_nIconLast = nLast;
    m_nIconCellMs = nCellMs;
    m_nIconRepeat = nRepeat;
    // Icon time uses ten units per cell, as patterns do.
    m_fIconTime = static_cast<float>(nFirst * 10);
    m_nIconCell = nFirst;
}

// An unknown preset leaves the icon cleared. The first UpdateIcon after a valid one makes it
// visible.
void SBoardPiece::SetIcon(int nPreset)
{
    ResetIcon();
    if (nPreset < 0 || nPreset >= static_cast<int>(sizeof(kIconPresets) / sizeof(kIconPresets[0])))
        return;
    const SIconPreset& i = kIconPresets[nPreset];
    SetIconRange(i.nFirst, i.nLast, i.nCellMs, i.nRepeat);
    if (nPreset == 2)
        MenuSoundEffect(kIconSound);
}

// While repeats are left the icon fades in and cycles; at 0 it fades out on its cell and is then
// reset. Preset 0 shows four cells for 150 ms each, so one pass lasts 600 ms and runs twice.
void SBoardPiece::UpdateIcon()
{
    const float fMs = MiniGame07_FrameMs();
    const float fStep = m_fIconFadeSpeed * fMs * 0.1f;
    if (m_nIconRepeat == 0) {
        if (!m_bIconShown)
            return;
        m_fIconAlpha -= fStep;
        if (m_fIconAlpha <= 0.0f)
            ResetIcon();
        return;
    }
    m_bIconShown = 1;
    m_fIconAlpha = m_fIconAlpha + fStep >= 1.0f ? 1.0f : m_fIconAlpha + fStep;
    if (m_nIconCellMs > 0)
        m_fIconTime += fMs / (static_cast<float>(m_nIconCellMs) * 0.1f);
    // A time too large to convert safely is sent past the last cell, so the wrap below starts the
    // range again.
    m_nIconCell = m_fIconTime < 1.0e7f ? static_cast<int>(m_fIconTime) / 10 : m_nIconLast + 1;
    if (m_nIconCell > m_nIconLast) {
        m_fIconTime = static_cast<float>(m_nIconFirst * 10);
        m_nIconCell = m_nIconFirst;
        // A negative count is never lowered, so the icon cycles until it is set anew.
        if (m_nIconRepeat > 0)
            --m_nIconRepeat;
    }
}

// ---- steering ----

float SBoardPiece::AngleTo(float x, float z) const
{
    // Degrees with 0 toward smaller z and 90 toward larger x. A point straight to the right gives
    // atan2(negative, 0) = -90, which the sign turns into 90.
    return -std::atan2(m_fX - x, m_fZ - z) * 180.0f / kPi;
}

// Without bAbsolute the result is the squared distance, not to be compared with plain lengths.
float SBoardPiece::DistanceTo(float x, float z, bool bAbsolute) const
{
    const float dx = m_fX - x, dz = m_fZ - z;
    const float d2 = dx * dx + dz * dz;
    return bAbsolute ? std::sqrt(d2) : d2;
}

bool SBoardPiece::IsWithin(float x, float z, float d) const { return DistanceTo(x, z, true) <= d; }

// Takes one step toward the point, scaled by the frame time, and returns whether the piece is then
// within fStop.
bool SBoardPiece::MoveToward(float x, float z, float fSpeed, float fStop, bool bTurn)
{
    const float fAngle = AngleTo(x, z);
    float dx, dz;
    AngleStep(fAngle, fSpeed, true, &dx, &dz);
    // A step never carries the piece past the point: a step longer than the
    // stop distance would swing it around the point for good.
    const float fLeft = DistanceTo(x, z, true);
    if (dx * dx + dz * dz >= fLeft * fLeft) {
        m_fX = x;
        m_fZ = z;
    } else {
        m_fX += dx;
        m_fZ += dz;
    }
    if (bTurn)
        m_fAngle = fAngle;
    return IsWithin(x, z, fStop);
}

// Adding half a sector rounds to the nearest 45 degrees: 70 gives 92 / 45 = 2, so 90, while 350
// gives 372, wrapped to 12, so 0.
float SnapAngle45(float fAngle) { return static_cast<float>(WholeDegrees(fAngle + 22.5f) / 45 * 45); }

// Turns an angle as AngleTo gives it back into an offset, so the two must keep the same
// convention. bScaled is for speeds; plain distances such as an arrow's reach pass false.
void AngleStep(float fAngle, float fLength, bool bScaled, float* pfX, float* pfZ)
{
    const float fLen = bScaled ? MiniGame07_FrameScale(fLength) : fLength;
    const float r = kPi - fAngle * kPi / 180.0f;
    *pfX = fLen * std::sin(r);
    *pfZ = fLen * std::cos(r);
}

// ---- reset and placement ----

void MiniGame07_ResetPieces(int nPiece)
{
    if (nPiece < 0 || nPiece >= BOARD_PIECES)
        return;
    SBoardPiece& p = g_BoardPiece[nPiece];
    // Clears the whole record, so any default that isn't zero has to be set after this line.
    std::memset(&p, 0, sizeof(p));
    p.m_pszName = "";
    p.m_fExtraScaleY = -0.05f;
    p.m_fAngle = 180.0f;
    p.m_fRate = 1.0f;
    p.m_fAlpha = 1.0f;
    p.m_fFadeSpeed = 0.05f;
    p.ResetMotions();
    p.ResetIcon();
    p.ResetNumbers();
}

// The character's name, chips and marker height stay: they are who the
// piece is, not where it stands.
void SBoardPiece::PlaceOnSquare(int nSquare)
{
    // Only right for a piece inside g_BoardPiece; a copy elsewhere would give a meaningless index.
    const int nIndex = static_cast<int>(this - g_BoardPiece);
    // The reset wipes the record, so what must survive is saved here and put back after it. Fields
    // not saved, such as m_nCp, start again from zero.
    const int nState = m_nState, nMaxHp = m_nMaxHp, nHp = m_nHp, nMoney = m_nMoney, nDice = m_nDice;
    const char* pszName = m_pszName;
    WORD awChip[PIECE_CHIPS];
    std::memcpy(awChip, m_awChip, sizeof(awChip));
    const int nMarker = m_nMarker;
    MiniGame07_ResetPieces(nIndex);
    m_nState = nState;
    m_nMaxHp = nMaxHp;
    m_nHp = nHp;
    m_nMoney = nMoney;
    m_nDice = nDice;
    m_pszName = pszName;
    m_nMarker = nMarker;
    std::memcpy(m_awChip, awChip, sizeof(awChip));
    // Set directly because the reset leaves m_nAnime at 0, so SetAnimation(0) would return without
    // choosing a chip.
    m_wChipSlot = m_awChip[0];
    // For a square outside the table the piece stays at the origin with square 0.
    if (nSquare >= 0 && nSquare < BOARD_SQUARES) {
        m_fX = g_DiceBoard.m_Square[nSquare].m_fX;
        m_fZ = g_DiceBoard.m_Square[nSquare].m_fZ;
        m_nSquare = nSquare;
    }
}

// ---- drawing helpers ----

int MiniGame07_ChipFrame(int nFrame, float fAngle, bool bFixed)
{
    if (bFixed)
        return nFrame;
    // Each frame has eight patterns, one per direction, with a quarter turn between the angle and
    // the chip's order. An angle of 180 gives 202 / 45 = 4, plus 2 is 6, so frame 3 uses pattern 3
    // * 8 + 6 = 30.
    const int d = (WholeDegrees(fAngle + 22.5f) / 45 + 2) % 8;
    return nFrame * 8 + d;
}

IDirect3DTexture8* MiniGame07_GetChipTexture(int nSlot, int nPattern)
{
    if (nSlot < 0 || nSlot >= CHR_SLOT_COUNT)
        return nullptr;
    return GetChrChipTexture(nullptr, nSlot, nPattern);
}

// The modal loops call this so that pattern animations keep running while they hold up the caller.
void MiniGame07_UpdateAnimatingPieces()
{
    for (SBoardPiece& p : g_BoardPiece)
        if (p.m_nState != PIECE_FREE && p.IsPatternPlaying())
            p.UpdatePattern();
}
