/*
 * Moves and draws the two status displays of the dice board: a command panel that slides in from
 * the right, and a face panel with the character's portrait and counters. The command panel is a
 * button group: opening it starts the slide, its update moves it and then sends the pointer to the
 * first button, and only from then on does input act. The face panel is set up for one character;
 * its update compares that piece's values with the last ones seen and rolls the counters toward
 * them. Both use the board's textures, but the portrait has a texture of its own.
 */
#include "minigame/action/dice_status.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/input.h"
#include "minigame/action/board.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_windows.h"
#include "render/pixel_helpers.h"
#include "render/texture_cache.h"

CStatusPanel g_StatusPanel;

namespace {

constexpr float kSheet = 256.0f;
// Share of the slide per ms: 1 / 0.004 gives 250 ms.
constexpr float kSlideRate = 0.004f;
constexpr float kOpenX = 700.0f;
constexpr float kShownX = 450.0f;
constexpr float kPanelY = 130.0f;
constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kGrey = 0xFF888888;

// The command panel's sheet (board texture 4): the back, the four rings
// below it, the buttons' normal and hovered cells in the right column.
constexpr int kButtonW = 80, kButtonH = 32;
constexpr float kButtonColumn = 176.0f;
constexpr float kRingRow = 196.0f, kRingCell = 44.0f;
struct SRing {
    float dx, dy, fRate;
};
// Offsets from the panel's corner, then degrees per ms: 0.025 is one turn in 14.4 s, the negative
// rate turns the other way and 0 stands still.
constexpr SRing kRing[STATUS_RINGS] = {{77, 76, 0.025f}, {53, 162, 0.01f}, {96, 98, -0.02f}, {42, 83, 0.0f}};
constexpr POINT kButtonAt[STATUS_BUTTONS] = {{65, 29}, {95, 61}, {65, 93}, {95, 125}};
constexpr POINT kButtonStart[STATUS_BUTTONS] = {{530, 120}, {556, 152}, {530, 184}, {556, 216}};

IDirect3DTexture8** PanelSheet() { return &g_DiceBoard.m_pTexture[4]; }

// Face panel: the face's expression cells, the gauge rows, the counters'
// digit column, the ability mark (battle sheet 0's condition icon 27).
constexpr int kFaceCell = 96;
constexpr POINT kFaceCellAt[4] = {{32, 16}, {32, 144}, {160, 16}, {160, 144}};
constexpr int kFaceSize = 256;
constexpr float kFaceSlideMs = 600.0f;
constexpr int kDigitW = 8, kDigitH = 16;
// The counters' digits end where the gauges end (the command description
// stands right of the panel); the money's row is below the gauges.
constexpr float kDigitEnd = 144.0f;
constexpr float kMarkU = 160.0f, kMarkV = 240.0f;
constexpr int kFaceEntry[BOARD_PLAYER_PIECES] = {0x2F002E, 0x2F0030, 0x2F0008, 0x2F0009, 0x2F000A, 0x2F000B,
                                                 0x2F000C, 0x2F000D, 0x2F0022, 0x2F0023, 0x2F0024, 0x2F0025,
                                                 0x2F0026, 0x2F0027, 0x2F0028, 0x2F0029};
constexpr int kCounterMax[FACE_COUNTERS] = {0, PIECE_DICE_MAX, STATUS_ABILITY_CP, PIECE_MONEY_MAX};
constexpr int kCounterKind[FACE_COUNTERS] = {GAUGE_HP, GAUGE_EP, GAUGE_CP, GAUGE_HP};

// Whole degrees only: 20000 ms at 0.025 is 500, which leaves 140. A negative rate gives a negative
// angle.
float Turn(float fTimer, float fRate) { return static_cast<float>(static_cast<int>(fTimer * fRate) % 360); }

const SBoardPiece* Player() { return GetBoardPiece(g_DiceGame.m_nCharacter); }

int RealCounter(const SBoardPiece& p, int k)
{
    switch (k) {
    case FACE_HP: return p.m_nHp;
    case FACE_DICE: return p.m_nDice;
    case FACE_CP: return p.m_nCp;
    default: return p.m_nMoney;
    }
}

}  // namespace

// ---- command panel ----

void CStatusButton::Draw()
{
    // A disabled button has lost its selectable flag but is still drawn, in grey; after Reset
    // neither flag is set and nothing appears.
    if (!(m_wButtonFlags & BUTTON_SELECTABLE) && !IsDisabled())
        return;
    const bool bHover = m_byState == BUTTON_STATE_HOVERED && !IsDisabled();
    // The normal cells stand above the hovered ones: command 1 is at v = 32, hovered at 32 + 128 =
    // 160.
    const float v = static_cast<float>(kButtonH * m_nCommand + (bHover ? kButtonH * STATUS_BUTTONS : 0));
    MiniGame07_Quad(PanelSheet(), m_Sprite.m_nX, m_Sprite.m_nY, -kButtonW / 2, -kButtonH / 2, kButtonW / 2, kButtonH / 2,
             kButtonColumn / kSheet, v / kSheet, (kButtonColumn + kButtonW) / kSheet, (v + kButtonH) / kSheet,
             IsDisabled() ? kGrey : kWhite);
}

void CStatusPanel::Init()
{
    for (int i = 0; i < STATUS_BUTTONS; ++i) {
        CStatusButton& b = m_Button[i];
        b.m_nCommand = i;
        b.m_Sprite.Set(-kButtonW / 2, -kButtonH / 2, kButtonW / 2, kButtonH / 2, 0, 0, 0, 0, kWhite, 0);
        b.m_Sprite.SetPos(static_cast<SHORT>(kButtonStart[i].x), static_cast<SHORT>(kButtonStart[i].y));
    }
    SetButtons(m_Button, STATUS_BUTTONS);
    m_Back.Set(0, 0, 176, 192, 0, 0, 176 / kSheet, 192 / kSheet, kWhite, 0);
    m_Back.SetPos(450, 100);
    // The rings' cells lie below the back, clear of the buttons' column.
    for (int i = 0; i < STATUS_RINGS; ++i) {
        const float u = kRingCell * static_cast<float>(i);
        m_Ring[i].Set(-32, -32, 32, 32, u / kSheet, kRingRow / kSheet, (u + kRingCell) / kSheet,
                      (kRingRow + kRingCell) / kSheet, kWhite, 0);
        m_Ring[i].SetScale(0.8f, 0.8f);
    }
    Reset();
}

void CStatusPanel::Reset()
{
    m_wFlags = 0;
    m_fElapsed = 0.0f;
    m_nCurrent = m_nDecided = m_nPrevious = BUTTON_NONE;
    m_fX = kOpenX;
    m_fY = kPanelY;
    for (CStatusButton& b : m_Button) {
        b.m_wButtonFlags = 0;
        b.m_byState = BUTTON_STATE_IDLE;
    }
}

void CStatusPanel::Open()
{
    g_bMouseActive = false;
    m_wFlags = STATUS_OPEN;
    m_fElapsed = 0.0f;
    m_nCurrent = m_nDecided = m_nPrevious = BUTTON_NONE;
    m_fX = kOpenX;
    m_fY = kPanelY;
    for (CStatusButton& b : m_Button) {
        b.m_byState = BUTTON_STATE_NORMAL;
        b.m_wButtonFlags = BUTTON_POINTER_SENSITIVE | BUTTON_SELECTABLE;
    }
    const SBoardPiece* p = Player();
    // The ability needs enough CP and no effect flag on the piece; a missing piece disables it
    // too.
    if (!p || p->m_nCp < STATUS_ABILITY_CP || p->m_nEffectFlags != 0)
        m_Button[1].m_wButtonFlags = static_cast<WORD>((m_Button[1].m_wButtonFlags & ~BUTTON_SELECTABLE) | BUTTON_DISABLED);
    PlaceButtons();
}

// Must follow each change of the panel's position, since the buttons carry screen positions of
// their own: with the panel at (450, 130), button 1 is centred on (545, 191).
void CStatusPanel::PlaceButtons()
{
    for (int i = 0; i < STATUS_BUTTONS; ++i)
        m_Button[i].m_Sprite.SetPos(static_cast<SHORT>(m_fX + static_cast<float>(kButtonAt[i].x)),
                                    static_cast<SHORT>(m_fY + static_cast<float>(kButtonAt[i].y)));
}

void CStatusPanel::Input(DWORD dwTrigger)
{
    if (!(m_wFlags & STATUS_OPENED) || (m_wFlags & (STATUS_CLOSING | STATUS_LOCKED)))
        return;
    // The button the cursor last entered: the first one after the slide.
    const SHORT nBefore = m_nPrevious;
    // The qualified name is needed: this class's own Update takes a float and hides the group's,
    // so a plain call would run the slide with the trigger bits as milliseconds.
    CButtonGroup::Update(dwTrigger);
    if (m_nCurrent != nBefore && m_nCurrent >= 0)
        g_CommandHelpWindow.SetCommand(m_nCurrent);
    if (m_nDecided >= 0)
        m_Button[m_nDecided].Press();
}

void CStatusPanel::Update(float fMs)
{
    if (m_wFlags == 0)
        return;
    Tick(fMs);
    const float t = std::min(m_fElapsed * kSlideRate, 1.0f);
    // Opening is tested first, so a closing flag set during the slide in has no effect until
    // STATUS_OPENED is set. Half way, at 125 ms, x is 700 - 250 * 0.5 = 575.
    if ((m_wFlags & STATUS_OPEN) && !(m_wFlags & STATUS_OPENED)) {
        m_fX = kOpenX + (kShownX - kOpenX) * t;
        m_fY = kPanelY;
        if (t >= 1.0f) {
            m_wFlags |= STATUS_OPENED;
            // The buttons must be in place before the pointer is sent to the first one.
            PlaceButtons();
            m_nCurrent = 0;
            m_Button[0].WarpPointer();
        }
    } else if (m_wFlags & STATUS_CLOSING) {
        // Runs on the same clock, so m_fElapsed has to be restarted when STATUS_CLOSING is set;
        // from 250 ms on, t is already 1 and the panel would vanish without sliding.
        m_fX = kShownX + (kOpenX - kShownX) * t;
        if (t >= 1.0f)
            m_wFlags = 0;
    }
    PlaceButtons();
}

void CStatusPanel::Draw()
{
    if (m_wFlags == 0)
        return;
    const float x = m_fX, y = m_fY, t = m_fElapsed;
    if (!*PanelSheet())
        return;
    // Position and texture go into copies, so the sprites from Init stay unchanged; the sheet is
    // looked up at each drawing, which picks up a reloaded texture.
    SSprite back = m_Back;
    back.SetPos(static_cast<SHORT>(x), static_cast<SHORT>(y));
    back.m_ppTexture = PanelSheet();
    back.Draw();
    for (int i = 0; i < STATUS_RINGS; ++i) {
        SSprite r = m_Ring[i];
        r.SetPos(static_cast<SHORT>(x + kRing[i].dx), static_cast<SHORT>(y + kRing[i].dy));
        r.SetRotation(Turn(t, kRing[i].fRate));
        r.m_ppTexture = PanelSheet();
        r.Draw();
    }
    for (CStatusButton& b : m_Button)
        b.Draw();
}

// ---- face panel ----

int FaceCell(int nHp, int nMaxHp)
{
    if (nHp < 1)
        return 3;
    // Cross-multiplied to avoid rounding, in 64 bits to avoid overflow: with a maximum of 150, 90
    // HP gives cell 0, 89 and 45 give 1, and 44 gives 2.
    const long long hp = nHp, max = nMaxHp;
    if (hp * 10 >= max * 6)
        return 0;
    return hp * 10 >= max * 3 ? 1 : 2;
}

DWORD HpColour(int nShown, int nMaxHp)
{
    if (static_cast<long long>(nShown) * 5 < nMaxHp)
        return COUNTER_LOW;
    return nShown == nMaxHp ? COUNTER_FULL : COUNTER_WHITE;
}

DWORD DiceColour(int nShown)
{
    if (nShown < 6)
        return COUNTER_LOW;
    return nShown == PIECE_DICE_MAX ? COUNTER_FULL : COUNTER_WHITE;
}

DWORD CpColour(int nShown)
{
    if (nShown == 0)
        return COUNTER_LOW;
    return nShown >= STATUS_ABILITY_CP ? COUNTER_CP_MAX : COUNTER_WHITE;
}

int CounterDigits(int nValue)
{
    int n = 1;
    // Zero and negative values count as one digit; the cap of 6 also stops limit at 1000000, well
    // inside an int.
    for (int limit = 10; n < 6 && nValue >= limit; limit *= 10)
        ++n;
    return n;
}

DWORD MiniGame07_FaceEntry(int nCharacter)
{
    // LoadFace takes 0 as having no picture to read.
    return nCharacter >= 0 && nCharacter < BOARD_PLAYER_PIECES ? static_cast<DWORD>(kFaceEntry[nCharacter]) : 0;
}

void CStatusFace::Reset()
{
    ReleaseFace();
    m_bActive = 0;
    m_fX = -200.0f;
    m_nDrawX = -192;
    m_nY = 398;
    m_nCharacter = -1;
    m_bFlag = 0;
    m_fTimer = 0.0f;
    m_byMode = 0;
    for (int k = 0; k < FACE_COUNTERS; ++k) {
        m_Counter[k] = CBattleDrawBar();
        m_anReal[k] = 0;
    }
}

void CStatusFace::Setup(int nCharacter)
{
    m_bActive = 1;
    m_nCharacter = nCharacter;
    const SBoardPiece* p = GetBoardPiece(nCharacter);
    for (int k = 0; k < FACE_COUNTERS; ++k) {
        const int nMax = k == FACE_HP ? (p ? p->m_nMaxHp : 0) : kCounterMax[k];
        // The counters start full and roll to the real values on the first
        // update.
        m_anReal[k] = -1;
        m_Counter[k].Init(static_cast<DWORD>(std::max(nMax, 0)), static_cast<DWORD>(std::max(nMax, 1)),
                          kCounterKind[k]);
        m_Counter[k].pTexture = g_DiceBoard.m_pTexture[8];
    }
    LoadFace(nCharacter);
}

bool CStatusFace::LoadFace(int nCharacter)
{
    const DWORD dwId = MiniGame07_FaceEntry(nCharacter);
    if (!m_pFace && FAILED(g_TextureCache.CreateTexture(kFaceSize, kFaceSize, 1, 0, D3DFMT_A1R5G5B5,
                                                        D3DPOOL_MANAGED, &m_pFace)))
        m_pFace = nullptr;
    static std::vector<BYTE> s_Buffer(kFaceSize * kFaceSize * 2 + 64);
    const DWORD dwSize = dwId ? LoadDataBZ(s_Buffer.data(), dwId, static_cast<DWORD>(s_Buffer.size())) : 0;
    const RECT rc = {0, 0, kFaceSize, kFaceSize};
    const POINT pt = {0, 0};
    // A full picture is 256 * 256 pixels of 2 bytes, 131072 bytes; a shorter read, such as the 0
    // for an unknown character, is refused before copying.
    if (!m_pFace || dwSize < static_cast<DWORD>(kFaceSize * kFaceSize * 2) ||
        !CopyRectToTexture(reinterpret_cast<const WORD*>(s_Buffer.data()), &rc, kFaceSize, m_pFace, &pt)) {
        DebugPrintf("Battle: LoadFaceData Failed. chr[%d] data[%x] \n", nCharacter, static_cast<unsigned>(dwId));
        return false;
    }
    return true;
}

void CStatusFace::ReleaseFace()
{
    if (m_pFace)
        g_TextureCache.ReleaseTexture(&m_pFace);
    m_pFace = nullptr;
}

void CStatusFace::RebuildFace()
{
    if (m_nCharacter >= 0)
        LoadFace(m_nCharacter);
    // The counters keep plain copies of the sheet's pointer, so this must run after the board's
    // textures are loaded again.
    for (CBattleDrawBar& c : m_Counter)
        c.pTexture = g_DiceBoard.m_pTexture[8];
}

void CStatusFace::SlideIn()
{
    m_byMode = FACE_SLIDING_IN;
    m_fX = -200.0f;
    m_nDrawX = -192;
    m_nY = 398;
    m_fTimer = 0.0f;
}

void CStatusFace::SlideOut()
{
    m_byMode = FACE_SLIDING_OUT;
    m_fX = 0.0f;
    m_fTimer = 0.0f;
}

void CStatusFace::Update(float fMs)
{
    if (!m_bActive)
        return;
    m_fTimer += fMs;
    const float t = std::min(m_fTimer / kFaceSlideMs, 1.0f);
    if (m_byMode == FACE_SLIDING_IN) {
        // Each pass covers the share t of what is left, so the slide lands exactly at t = 1: with
        // 100 ms passes x goes from -200 to about -167, then -111.
        m_fX += (0.0f - m_fX) * t;
        if (t >= 1.0f)
            m_byMode = FACE_SHOWN;
    } else if (m_byMode == FACE_SLIDING_OUT) {
        m_fX += (-200.0f - m_fX) * t;
    }
    m_nDrawX = static_cast<SHORT>(m_fX + 18.0f);
    if (const SBoardPiece* p = GetBoardPiece(m_nCharacter)) {
        for (int k = 0; k < FACE_COUNTERS; ++k) {
            const int nReal = RealCounter(*p, k);
            if (nReal == m_anReal[k])
                continue;
            m_anReal[k] = nReal;
            const int nMax = k == FACE_HP ? p->m_nMaxHp : kCounterMax[k];
            CBattleDrawBar& c = m_Counter[k];
            // The roll starts from the number on screen, so a change in mid-roll does not jump: if
            // 100 is rolling to 70 and HP changes at 85, the new roll starts at 85.
            c.SetValue(static_cast<DWORD>(std::max(0, static_cast<int>(c.fShown + 0.5f))),
                       static_cast<DWORD>(std::max(nReal, 0)), static_cast<DWORD>(std::max(nMax, 1)), c.nKind);
            c.bVisible = 1;
        }
    }
    for (CBattleDrawBar& c : m_Counter)
        c.Update(fMs);
}

void CStatusFace::Draw()
{
    const SBoardPiece* p = GetBoardPiece(m_nCharacter);
    if (!m_bActive || !p)
        return;
    const float x = m_nDrawX, y = m_nY;
    // The face follows the real HP at once, while the digits and their colours follow the rolling
    // value.
    const int nCell = FaceCell(p->m_nHp, p->m_nMaxHp);
    const POINT c = kFaceCellAt[nCell];
    MiniGame07_Quad(&m_pFace, x - 8, y - 8, 0, 0, 80, 80, c.x / 256.0f, c.y / 256.0f, (c.x + kFaceCell) / 256.0f,
             (c.y + kFaceCell) / 256.0f, nCell == 3 ? FACE_DOWN_TINT : kWhite);
    for (int k = 0; k < 3; ++k)
        m_Counter[k].Draw(x + 80, y + 16 + 16 * static_cast<float>(k), 64, 8);
    for (int k = 0; k < FACE_COUNTERS; ++k) {
        const int nShown = std::max(0, static_cast<int>(m_Counter[k].fShown + 0.5f));
        const DWORD dwColour = k == FACE_HP     ? HpColour(nShown, p->m_nMaxHp)
                               : k == FACE_DICE ? DiceColour(nShown)
                               : k == FACE_CP   ? CpColour(nShown)
                                                : COUNTER_WHITE;
        char sz[16];
        const int n = std::snprintf(sz, sizeof(sz), "%d", nShown);
        const int nDigits = std::min(n, CounterDigits(nShown));
        for (int i = 0; i < nDigits; ++i) {
            // The glyph row starts at the space, code 32, in cells 8 wide: '5' is 53, so its cell
            // begins at 168.
            const float u = static_cast<float>((sz[i] - 32) * 8) / 256.0f;
            // Right-aligned: three digits start at x + 120, x + 128 and x + 136 and end at x +
            // 144.
            MiniGame07_Quad(&g_DiceBoard.m_pTexture[BOARD_TEX_SHARED],
                            x + kDigitEnd - static_cast<float>(kDigitW * (nDigits - i)),
                     y + 12 + 16 * static_cast<float>(k), 0, 0, kDigitW, kDigitH, u, 208 / 256.0f,
                     u + kDigitW / 256.0f, 224 / 256.0f, dwColour);
        }
    }
    // Shown under the same flags that disable the ability button in Open.
    if (p->m_nEffectFlags != 0)
        MiniGame07_Quad(&g_DiceBoard.m_pTexture[8], x + 90, y - 6, -8, -8, 8, 8, kMarkU / 256.0f, kMarkV / 256.0f,
                 (kMarkU + 16) / 256.0f, (kMarkV + 16) / 256.0f, kWhite);
}
