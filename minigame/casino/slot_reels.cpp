/*
 * Models the slot machine's reels apart from any drawing: symbol strips, pay table, bet lines and
 * the timing of a spin. SetUpSlotReels gives the reels different strips, Start and repeated
 * Advance calls turn them, and RequestReelStop brings one to rest. Once AllReelsStopped holds,
 * SlotMachine_MatchLine looks up a line's three symbols.
 */
#include "minigame/casino/slot_reels.h"

#include "core/frame_util.h"

const BYTE g_bySlotStrips[SLOT_STRIPS][SLOT_STRIP_LENGTH] = {
    {0, 1, 2, 0, 3, 1, 4, 0, 5, 4, 0, 1, 2, 3}, {1, 0, 1, 2, 4, 2, 0, 5, 3, 0, 1, 3, 0, 3},
    {3, 2, 0, 4, 3, 0, 1, 5, 1, 0, 4, 0, 2, 1}, {2, 1, 5, 0, 4, 0, 1, 3, 1, 0, 3, 2, 3, 0},
    {1, 0, 2, 1, 3, 2, 1, 0, 3, 2, 0, 5, 0, 4}, {5, 1, 2, 0, 1, 3, 0, 2, 0, 1, 3, 0, 2, 4},
};

// A cell holds a symbol number plus one, and 0 fits any symbol. Rows go from the highest pay down
// because the first fitting row wins: {1, 0, 0} placed first would hide {1, 1, 1}.
const BYTE g_bySlotPayCells[SLOT_PAY_ROWS][SLOT_REELS] = {
    {6, 6, 6}, {5, 5, 5}, {4, 4, 4}, {3, 3, 3}, {2, 2, 2}, {5, 5, 0}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0},
};
const int g_nSlotPays[SLOT_PAY_ROWS] = {100, 50, 30, 20, 10, 8, 5, 2, 1};

const BYTE g_bySlotLines[SLOT_LINES][SLOT_REELS] = {
    {REEL_MIDDLE, REEL_MIDDLE, REEL_MIDDLE}, {REEL_TOP, REEL_TOP, REEL_TOP},
    {REEL_BOTTOM, REEL_BOTTOM, REEL_BOTTOM}, {REEL_TOP, REEL_MIDDLE, REEL_BOTTOM},
    {REEL_BOTTOM, REEL_MIDDLE, REEL_TOP},
};

void SSlotReel::SetUp(int nStrip, int nBottom)
{
    for (int i = 0; i < SLOT_STRIP_LENGTH; ++i)
        m_wStrip[i] = g_bySlotStrips[nStrip][i];
    for (int r = 0; r < 4; ++r)
        m_wWindow[r] = static_cast<WORD>((nBottom + r) % SLOT_STRIP_LENGTH);
    m_byState = REEL_STOPPED;
    m_fSpeed = 1.0f;
    m_dwStepStart = 0;
    m_dwFlashStart = 0;
}

void SSlotReel::Start(DWORD dwNow)
{
    m_byState = REEL_SPINNING;
    m_fSpeed = 1.0f;
    m_dwStepStart = dwNow;
}

float SSlotReel::Travel(DWORD dwNow) const
{
    if (m_byState == REEL_STOPPED)
        return 0.0f;
    return static_cast<float>(dwNow - m_dwStepStart) / m_fSpeed;
}

bool SSlotReel::Advance(DWORD dwNow)
{
    if (m_byState == REEL_STOPPED || Travel(dwNow) < SLOT_SYMBOL_PIXELS)
        return false;
    for (WORD& w : m_wWindow)
        w = static_cast<WORD>((w + 1) % SLOT_STRIP_LENGTH);
    // Moving the start by one symbol's time instead of to dwNow carries the surplus over. A
    // stopping reel comes to rest only here, on a whole symbol.
    m_dwStepStart += static_cast<DWORD>(SLOT_SYMBOL_PIXELS * m_fSpeed);
    if (m_byState == REEL_STOPPING)
        m_byState = REEL_STOPPED;
    return true;
}

void ChooseSlotStrips(int* pnStrips, WORD (*pfnBelow)(WORD))
{
    const auto RandomBelow = [pfnBelow](WORD w) { return pfnBelow ? pfnBelow(w) : ::RandomBelow(w); };
    const int a = RandomBelow(SLOT_STRIPS);
    int b = -1, c = -1;
    int nDraws = 0;
    while (++nDraws <= 10) {
        if (b < 0) {
            const int n = RandomBelow(SLOT_STRIPS);
            if (n != a)
                b = n;
            continue;
        }
        const int n = RandomBelow(SLOT_STRIPS);
        if (n != a && n != b) {
            c = n;
            break;
        }
    }
    if (c >= 0) {
        pnStrips[0] = a;
        pnStrips[1] = b;
        pnStrips[2] = c;
        return;
    }
    // When ten draws haven't found two more strips, neighbours from a random start serve, still
    // distinct: 5 gives 5, 0, 1.
    const int s = RandomBelow(SLOT_STRIPS);
    for (int i = 0; i < SLOT_REELS; ++i)
        pnStrips[i] = (s + i) % SLOT_STRIPS;
}

void SetUpSlotReels(SSlotReel* pReels)
{
    int nStrips[SLOT_REELS];
    ChooseSlotStrips(nStrips);
    for (int i = 0; i < SLOT_REELS; ++i)
        pReels[i].SetUp(nStrips[i], RandomBelow(SLOT_STRIP_LENGTH));
}

void RequestReelStop(SSlotReel* pReels, int nReel)
{
    // A repeated request must not speed up the others again; after two stops the last reel runs at
    // 0.81.
    if (pReels[nReel].m_byState != REEL_SPINNING)
        return;
    for (int i = 0; i < SLOT_REELS; ++i)
        if (i != nReel)
            pReels[i].m_fSpeed *= 0.9f;
    pReels[nReel].m_byState = REEL_STOPPING;
}

bool AllReelsStopped(const SSlotReel* pReels)
{
    for (int i = 0; i < SLOT_REELS; ++i)
        if (pReels[i].m_byState != REEL_STOPPED)
            return false;
    return true;
}

// Symbols 4, 4, 2 are compared as 5, 5, 3 and fit row 5 ({5, 5, 0}), which pays 8; -1 means no row
// fits.
int SlotMachine_MatchLine(int s1, int s2, int s3)
{
    const int s[SLOT_REELS] = {s1, s2, s3};
    for (int row = 0; row < SLOT_PAY_ROWS; ++row) {
        bool bMatch = true;
        for (int i = 0; i < SLOT_REELS && bMatch; ++i)
            bMatch = g_bySlotPayCells[row][i] == 0 || g_bySlotPayCells[row][i] == s[i] + 1;
        if (bMatch)
            return row;
    }
    return -1;
}

// Rows 0 and 1 (pays 100 and 50) share a sound, rows 2 to 4 (30 to 10) another, and the lower rows
// a third.
int SlotRowSound(int nRow) { return nRow <= 1 ? 265 : nRow <= 4 ? 264 : 263; }
