// The roulette's board, money and wheel: every cell's pockets against the
// board's layout rules, the refusals and the medals kept between hand and
// board, winnings and their pay-out timing, the pocket under the ball with
// its edges, the motion at fixed steps, the keyboard walk (as a table and
// through the pointer), the rules windows, and the counters' sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "casino_fixture.h"
#include "core/frame_util.h"
#include "core/mouse_cursor.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/roulette.h"
#include "minigame/casino/roulette_board.h"
#include "minigame/casino/sprite_number.h"
#include "render/device_manager.h"
#include "render/shapes.h"
#include "render/texture_cache.h"
#include "testkit/draw_recorder.h"
#include "testkit/fake_screen_device.h"

namespace {

// Builds a pocket mask with bit n set for pocket n, so {0, 1} gives 3. Pockets run from 0 to 37,
// where 37 is the double zero. The 64-bit one matters: a plain int shifted by 32 or more is
// undefined, and pockets 32 to 37 need those bits.
uint64_t Pockets(std::initializer_list<int> l)
{
    uint64_t q = 0;
    for (int n : l)
        q |= uint64_t{1} << n;
    return q;
}
// The kind of bet sits in the top four bits, 60 to 63, clear of the pocket bits 0 to 37, so a mask
// and its kind can be ORed together and k must stay within 0 to 15.
uint64_t Kind(int k) { return static_cast<uint64_t>(k) << 60; }

// The expected masks, straight from the layout: numbers placed by their
// column and row, the in-between cells named by what surrounds them.
std::vector<uint64_t> ExpectedMasks()
{
    std::vector<uint64_t> m(ROULETTE_ROWS * ROULETTE_COLS, 0);
    // Numbers stand on odd rows and even columns; the cells between them keep 0. For 17, 16 % 3 is
    // 1 and 16 / 3 is 5, so it goes to row 3, column 10; 1 goes to row 5, column 0, and 36 to row
    // 1, column 22.
    int grid[6][23] = {};
    for (int n = 1; n <= 36; ++n)
        grid[5 - 2 * ((n - 1) % 3)][2 * ((n - 1) / 3)] = n;
    // Both helpers take the column first, while the vector and the grid are stored by row.
    const auto at = [&](int c, int r) -> uint64_t& { return m[r * ROULETTE_COLS + c]; };
    // Valid just for cells that hold a number: an empty grid entry is 0 and would quietly give the
    // bit of pocket 0.
    const auto num = [&](int c, int r) { return uint64_t{1} << grid[r][c]; };
    for (int r = 0; r <= 5; ++r)
        for (int c = 0; c <= 22; ++c) {
            const bool oddC = c & 1;
            if (r == 0) {
                // The top row bets on whole groups of three. An even column covers 3k+1 to 3k+3,
                // an odd one also takes the next group: column 9 has k = 4 and covers 13 to 18.
                // The last column, 22, is even, so no group runs past 36.
                const int k = c / 2;
                uint64_t q = 0;
                for (int n = 3 * k + 1; n <= 3 * k + (oddC ? 6 : 3); ++n)
                    q |= uint64_t{1} << n;
                at(c, r) = q | Kind(oddC ? 4 : 3);
            } else if (r & 1) {
                // On a number row an odd column lies between two numbers and joins its left and
                // right neighbours: cell 1,1 covers 3 and 6.
                at(c, r) = oddC ? num(c - 1, r) | num(c + 1, r) | Kind(2) : num(c, r) | Kind(1);
            } else {
                // On rows 2 and 4 an even column joins the numbers above and below, and an odd
                // column the four around its corner: cell 1,2 covers 3 and 6 above, 2 and 5 below.
                at(c, r) = oddC ? num(c - 1, r - 1) | num(c + 1, r - 1) | num(c - 1, r + 1) | num(c + 1, r + 1) | Kind(5)
                                : num(c, r - 1) | num(c, r + 1) | Kind(2);
            }
        }
    // Column 23 is the seam between the zeros and the first numbers, column 25 the zeros
    // themselves. Neither follows the grid's arithmetic, so both are written out by hand.
    at(23, 0) = Pockets({0, 37, 1, 2, 3}) | Kind(15);
    at(23, 1) = Pockets({3, 37}) | Kind(2);
    at(23, 2) = Pockets({2, 3, 37}) | Kind(14);
    at(23, 3) = Pockets({0, 2, 37}) | Kind(14);
    at(23, 4) = Pockets({0, 1, 2}) | Kind(14);
    at(23, 5) = Pockets({0, 1}) | Kind(2);
    at(25, 0) = Pockets({37}) | Kind(1);
    at(25, 1) = Pockets({0, 37}) | Kind(2);
    at(25, 2) = Pockets({0}) | Kind(1);
    const std::set<int> red = {1, 3, 5, 7, 9, 12, 14, 16, 18, 19, 21, 23, 25, 27, 30, 32, 34, 36};
    // Each number adds its bit to five outside bets. 17 goes to column bet row 1 (17 % 3 is 2), to
    // the second dozen (16 / 12 is 1), and to low, odd and black. The loop leaves out 0 and 37,
    // which is why both zeros lose all of these bets.
    for (int n = 1; n <= 36; ++n) {
        const uint64_t b = uint64_t{1} << n;
        at(24, n % 3 == 0 ? 0 : n % 3 == 2 ? 1 : 2) |= b;
        at((n - 1) / 12, 6) |= b;
        at(n <= 18 ? 0 : 5, 7) |= b;
        at(n % 2 == 0 ? 1 : 4, 7) |= b;
        at(red.count(n) ? 2 : 3, 7) |= b;
    }
    // The kinds go in after the loop, once the pocket bits have been gathered.
    for (int r = 0; r < 3; ++r)
        at(24, r) |= Kind(6);
    for (int c = 0; c < 3; ++c)
        at(c, 6) |= Kind(7);
    // Kinds by position in the bottom row, which reads low, even, red, black, odd, high. The kinds
    // pair up opposites instead (8 and 9 for low and high), so they don't rise with the column.
    const int evens[6] = {8, 10, 12, 13, 11, 9};
    for (int c = 0; c < 6; ++c)
        at(c, 7) |= Kind(evens[c]);
    return m;
}

TEST(RouletteBoard, EveryCellHoldsThePocketsAndKindOfItsPlace)
{
    const CRoulette r;
    const std::vector<uint64_t> want = ExpectedMasks();
    for (int row = 0; row < ROULETTE_ROWS; ++row)
        for (int c = 0; c < ROULETTE_COLS; ++c) {
            SCOPED_TRACE("cell " + std::to_string(c) + "," + std::to_string(row));
            // Compares all 64 bits, so a right set of pockets under a wrong kind fails too.
            EXPECT_EQ(r.m_qwMasks[row][c], want[row * ROULETTE_COLS + c]);
            const SCellPlace p = RouletteCellPlace(c, row);
            // Named cells have a rectangle; others are all zeros.
            EXPECT_EQ(p.x1 > p.x0, want[row * ROULETTE_COLS + c] != 0);
            if (!want[row * ROULETTE_COLS + c]) {
                const SCellPlace zero{};
                EXPECT_EQ(std::memcmp(&p, &zero, sizeof(p)), 0);
            }
        }
    // Two cells spelled out by hand, so that a mistake in ExpectedMasks shared with the board
    // would still show here.
    EXPECT_EQ(r.m_qwMasks[2][1] & ROULETTE_POCKET_BITS, Pockets({2, 3, 5, 6}));
    EXPECT_EQ(r.m_qwMasks[4][0] & ROULETTE_POCKET_BITS, Pockets({1, 2}));
}

TEST(RouletteBoard, PlacesAndRectanglesStandWhereTheBoardDrawsThem)
{
    // The place's values are the marker point x, y and then the rectangle x0, y0, x1, y1, all
    // relative to the board's origin. Some tops are negative, since the upper row's cells reach
    // above that origin.
    struct Case {
        int c, r;
        SCellPlace p;
    } cases[] = {
        {0, 0, {69, 0, 60, -12, 79, 13}},        {22, 5, {487, 125, 478, 113, 507, 151}},
        {23, 3, {50, 75, 41, 63, 60, 88}},       {24, 1, {526, 76, 507, 51, 545, 101}},
        {25, 0, {31, 38, 12, 1, 41, 63}},        {25, 2, {31, 113, 12, 88, 41, 151}},
        {2, 6, {431, 176, 355, 151, 507, 201}},  {5, 7, {469, 226, 431, 201, 507, 251}},
    };
    for (const Case& k : cases) {
        const SCellPlace p = RouletteCellPlace(k.c, k.r);
        EXPECT_EQ(std::memcmp(&p, &k.p, sizeof(p)), 0) << k.c << "," << k.r;
    }
    // No point answers for two cells, and each hit finds its own cell.
    const CRoulette r;
    for (int y = -20; y < 260; y += 1)
        for (int x = -10; x < 560; x += 1) {
            int nHits = 0;
            for (int row = 0; row < ROULETTE_ROWS; ++row)
                for (int c = 0; c < ROULETTE_COLS; ++c) {
                    const SCellPlace p = RouletteCellPlace(c, row);
                    // The rectangles are half open, so a shared border belongs to one cell: at y =
                    // 201 the dozens' row has ended and the bottom row begins. An unused cell's
                    // all-zero rectangle contains no point.
                    nHits += p.x0 <= x && x < p.x1 && p.y0 <= y && y < p.y1;
                }
            ASSERT_LE(nHits, 1) << x << "," << y;
        }
    int c = -1, row = -1;
    EXPECT_TRUE(r.FindCellAt(70, 30, &c, &row));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(row, 1);
    // Off the board: the nearest used cell's marker.
    EXPECT_FALSE(r.FindCellAt(600, 240, &c, &row));
    EXPECT_EQ(c, 5);
    EXPECT_EQ(row, 7);
    EXPECT_FALSE(r.FindCellAt(540, -100, &c, &row));
    EXPECT_EQ(c, 22);
    EXPECT_EQ(row, 0);
}

// Joins a board to a medal count owned by the fixture, so a test can watch the hand and the bets
// separately. GoogleTest builds a new fixture for each test, which gives every test an empty board
// and no medals.
class RouletteMoney : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The board changes the hand through this pointer, so it must be set before a test calls
        // AddMedals.
        m_r.m_pdwMedals = &m_dwMedals;
        SetMenuScreenSoundPlayer([](int n) { s_Sounds.push_back(n); });
        // The list is static because the sound hook takes a lambda without captures; it therefore
        // outlives a test and has to be emptied here.
        s_Sounds.clear();
    }
    // Takes the hook out again so that later tests don't write into this list.
    void TearDown() override { SetMenuScreenSoundPlayer(nullptr); }
    // A medal from hand onto a cell, as the betting does.
    bool Place(int c, int r)
    {
        // The medal leaves the hand after the bet has landed. A refusal from either call returns
        // before AddMedals, so the hand plus the board stays constant.
        if (m_r.CanPlaceBet(c, r) != BET_OK || !m_r.AddBet(c, r))
            return false;
        m_r.AddMedals(-1);
        return true;
    }
    int Held() const { return static_cast<int>(m_dwMedals); }

    static inline std::vector<int> s_Sounds;
    DWORD m_dwMedals = 0;
    CRoulette m_r;
};

// AddBet is called directly to fill the board with an empty hand: it doesn't ask for medals, that
// check is in CanPlaceBet. Cell 0,1 and columns 2 to 18 make ten cells in use, which is the limit.
TEST_F(RouletteMoney, RefusalsComeInTheirOrder)
{
    // No medals outranks a full cell; a full cell outranks too many cells.
    for (int i = 0; i < ROULETTE_STACK_MAX; ++i)
        m_r.AddBet(0, 1);
    for (int c = 2; c < 20; c += 2)
        m_r.AddBet(c, 1);
    EXPECT_EQ(m_r.CanPlaceBet(0, 1), BET_NO_MEDALS);
    m_dwMedals = 5;
    EXPECT_EQ(m_r.CanPlaceBet(0, 1), BET_CELL_FULL);
    // Cell 2,1 already holds a bet, so another medal there opens no new cell and passes, while
    // 20,1 would be the eleventh cell.
    EXPECT_EQ(m_r.CanPlaceBet(2, 1), BET_OK);
    EXPECT_EQ(m_r.CanPlaceBet(20, 1), BET_TOO_MANY_CELLS);
    // These two calls refuse on their own, without CanPlaceBet: one more medal on a full cell, and
    // taking a medal from an empty one.
    EXPECT_FALSE(m_r.AddBet(0, 1));
    EXPECT_FALSE(m_r.RemoveBet(20, 1));
}

TEST_F(RouletteMoney, HeldPlusBoardStaysWhatThePlayerBrought)
{
    m_dwMedals = 30;
    // Twelve tries on one cell: ten land and two are refused by the stack limit, leaving 20 medals
    // in hand.
    for (int i = 0; i < 12; ++i)
        Place(8, 3);
    EXPECT_EQ(m_r.m_nBets[3][8], 10);
    // Twelve more cells are tried, but one cell is in use already, so the first nine fit and the
    // last three are refused. That puts 19 on the board and leaves 11 in hand.
    for (int c = 0; c < 12; ++c)
        Place(c, 7 - (c / 6));
    EXPECT_EQ(Held() + m_r.SumBets(), 30);
    EXPECT_EQ(m_r.SumBets(), 19);  // ten on 17, nine more cells before the limit
    // RemoveBet takes the medal off the board but doesn't return it to the hand; the caller has to
    // add it back, as the next line does.
    ASSERT_TRUE(m_r.RemoveBet(8, 3));
    m_r.AddMedals(1);
    EXPECT_EQ(Held() + m_r.SumBets(), 30);
    // With true the bets go back to the hand. With false, as the tests below use it, they are
    // dropped and the hand keeps its count.
    m_r.ClearBets(true);
    EXPECT_EQ(Held(), 30);
    EXPECT_EQ(m_r.SumBets(), 0);
    // The count never leaves 0..999,999.
    m_r.AddMedals(-100);
    EXPECT_EQ(Held(), 0);
    m_dwMedals = 999990;
    m_r.AddMedals(50);
    EXPECT_EQ(Held(), ROULETTE_MEDAL_LIMIT);
}

TEST_F(RouletteMoney, WinningsOfEachBetOnTheZerosAndOnSeventeen)
{
    // One medal on cell c, r with the ball in the given pocket. The total includes the stake and
    // equals 36 divided by the pockets covered, rounded down: a split gives 18, a corner 9, and
    // the five-pocket cell 36 / 5 = 7.
    struct Case {
        int c, r, pocket, total;
    } cases[] = {
        {25, 1, 0, 18},  {25, 1, 37, 18}, {23, 0, 0, 7},  {23, 0, 37, 7}, {23, 0, 3, 7}, {23, 0, 4, 0},
        {0, 7, 0, 0},    {1, 7, 37, 0},   {2, 7, 0, 0},   {3, 7, 37, 0},  {4, 7, 0, 0},  {5, 7, 37, 0},
        {3, 7, 17, 2},   {24, 1, 35, 3},  {1, 6, 13, 3},  {9, 0, 18, 6},  {11, 2, 21, 9}, {23, 2, 37, 12},
    };
    for (const Case& k : cases) {
        m_r.ClearBets(false);
        // Written straight into the array, past the medal and cell limits, since just the payout
        // sums are tested here.
        m_r.m_nBets[k.r][k.c] = 1;
        m_r.ComputeWinnings(false, k.pocket);
        EXPECT_EQ(m_r.m_nTotalWin, k.total) << k.c << "," << k.r << " on " << k.pocket;
        EXPECT_EQ(m_r.m_nRowCount, k.total ? 1 : 0);
        EXPECT_EQ(m_r.m_nPayState, 0);
    }
    m_r.ClearBets(false);
    // Two medals at 36 give 72. The losing bet on even gets no row, so the list has one entry and
    // the next one is left at zero medals.
    m_r.m_nBets[3][10] = 2;  // 17 alone
    m_r.m_nBets[7][1] = 3;   // even loses
    m_r.ComputeWinnings(false, 17);
    EXPECT_EQ(m_r.m_nTotalWin, 72);
    ASSERT_EQ(m_r.m_nRowCount, 1);
    EXPECT_EQ(m_r.m_Rows[1].nMedals, 0);
    char sz[32];
    FormatWinRow(m_r.m_Rows[0], sz, sizeof(sz));
    EXPECT_STREQ(sz, "36x2");
    // The difference is taken against the stake passed in. With the two medals on 17 it is 72 - 2
    // = 70; the three lost on even don't enter it.
    FormatWinDifference(m_r.m_nTotalWin, m_r.m_nBets[3][10], sz, sizeof(sz));
    EXPECT_STREQ(sz, "(+70)");
    FormatWinDifference(2, 5, sz, sizeof(sz));
    EXPECT_STREQ(sz, "(-3)");
    // The first argument alone changes the pay state the winnings leave behind: -1 with true, 0
    // with false.
    m_r.ComputeWinnings(true, 17);
    EXPECT_EQ(m_r.m_nPayState, -1);
}

// Walks PayOut through its stages: rows revealed one by one, a wait until its first argument turns
// true, medals paid one at a time, a pause, and the fade. The time is passed in, so each boundary
// can be hit to the millisecond.
TEST_F(RouletteMoney, PayOutRevealsRowsThenPaysAtItsPace)
{
    struct Case {
        int nTotal;
        int nPressAt;  // ms into the pay-out; -1 never
        // The ms at which the first medals arrive. 40 medals come 50 ms apart, 1000 medals 16 ms
        // apart. A press at 20 leaves the medal due at 33 where it was, and from there they come
        // every 4 ms: 37, 41.
        std::vector<int> firstTimes;
    } cases[] = {
        {1, -1, {1}},
        {40, -1, {1, 51, 101}},
        {1000, -1, {1, 17, 33}},
        {1000, 20, {1, 17, 33, 37, 41}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.nTotal);
        m_dwMedals = 0;
        m_r.ClearBets(false);
        // Cell 0,2 is the split of 2 and 3, and cell 0,3 is 2 alone, so pocket 2 wins both and
        // gives two rows.
        m_r.m_nBets[2][0] = 1;
        m_r.m_nBets[3][0] = 1;
        m_r.ComputeWinnings(false, 2);  // two rows win
        // Replaces the computed sum so that the pace can be tested for any total; the two rows
        // stay for the reveal.
        m_r.m_nTotalWin = k.nTotal;
        DWORD t = 1000;
        // The first call starts the clock. A row then appears every 333 ms, so 332 still shows
        // none, 333 shows one, and 666 shows the second and moves the state to 2.
        EXPECT_EQ(m_r.PayOut(false, 1.0f, t, false), 0);
        EXPECT_EQ(m_r.PayOut(false, 1.0f, t + 332, false), 0);
        EXPECT_EQ(m_r.m_nRowsShown, 0);
        EXPECT_EQ(m_r.PayOut(false, 1.0f, t + 333, false), 0);
        EXPECT_EQ(m_r.m_nRowsShown, 1);
        EXPECT_EQ(m_r.PayOut(false, 1.0f, t + 666, false), 0);
        EXPECT_EQ(m_r.m_nPayState, 2);
        // The return value turns to 1 on the call after the last row. While the first argument is
        // false the state stays at 2, however much time passes.
        EXPECT_EQ(m_r.PayOut(false, 1.0f, t + 700, false), 1);
        EXPECT_EQ(m_r.m_nPayState, 2);
        t += 1000;
        // Drops what was heard during the reveal, so the count below covers the paying alone.
        s_Sounds.clear();
        EXPECT_EQ(m_r.PayOut(true, 1.0f, t, false), 1);
        std::vector<int> times;
        // Runs one pass per ms for as long as medals are being paid. The 60 second bound ends the
        // loop if they stop coming; 1000 medals at 16 ms apart need about 16 seconds.
        for (int ms = 0; ms < 60000 && m_r.m_nPayState == 3; ++ms) {
            const int nBefore = Held();
            m_r.PayOut(true, 1.0f, t + ms, ms == k.nPressAt);
            // Logs the time once per medal gained, so a pass that pays several appears several
            // times in the list.
            for (int i = nBefore; i < Held(); ++i)
                times.push_back(ms);
        }
        EXPECT_EQ(Held(), k.nTotal);
        EXPECT_EQ(std::vector<int>(times.begin(), times.begin() + k.firstTimes.size()), k.firstTimes);
        // One sound per paying pass, not per medal: the set folds medals paid in the same ms into
        // one.
        EXPECT_EQ(static_cast<int>(s_Sounds.size()), static_cast<int>(std::set<int>(times.begin(), times.end()).size()));
        // Held a second, then the fade.
        const DWORD tEnd = m_r.m_dwPayTimer;
        EXPECT_EQ(m_r.PayOut(true, 1.0f, tEnd + 999, false), 1);
        EXPECT_EQ(m_r.PayOut(true, 1.0f, tEnd + 1000, false), 1);
        EXPECT_EQ(m_r.PayOut(true, 1.0f, tEnd + 1125, false), 2);
        EXPECT_FLOAT_EQ(m_r.m_fWinAlpha, 0.5f);
    }
}

TEST(RouletteText, ResultNamesColourAndNumberInFullWidth)
{
    // The zeros carry no colour, and pocket 37 prints as two zeros, not as its number.
    struct Case {
        int pocket;
        const char* text;
    } cases[] = {{0, "０です。\x02"}, {37, "００です。\x02"}, {7, "赤の７です。\x02"}, {20, "黒の２０です。\x02"}};
    for (const Case& k : cases) {
        char sz[64];
        FormatRouletteResult(k.pocket, sz, sizeof(sz));
        EXPECT_STREQ(sz, k.text) << k.pocket;
    }
}

// The ball angle that puts the ball at a fraction of a wheel index.
float BallAngleAt(float fIndex) { return -90.0f - fIndex / 0.10555556f; }

TEST(RouletteWheel, PocketUnderTheBallByZoneAndSpeed)
{
    // The helper above inverts the wheel's mapping: 38 indexes over 360 degrees is 0.10555556 per
    // degree, counted backwards from -90. Index 19.5 is thus about -274.7 degrees. The whole part
    // picks the pocket, the fraction the zone: .5 is the middle, .1 the low edge, .9 the high
    // edge.
    struct Case {
        float fBall, fBallSpeed, fWheelSpeed;
        int pocket, code;
    } cases[] = {
        {BallAngleAt(0.5f), 0, 0, 0, 0},       {BallAngleAt(19.5f), 0, 0, 37, 0},
        {BallAngleAt(37.5f), 0, 0, 28, 0},     {BallAngleAt(5.1f), 0, 0, 4, 1},
        {BallAngleAt(5.9f), 0, 0, 4, 2},       {BallAngleAt(5.5f), 10, 20, 4, -1},
        {BallAngleAt(5.1f), 0, 30, 4, -2},     {BallAngleAt(5.9f), 44, 0, 4, -3},
        {BallAngleAt(5.5f), 45, 0, 4, -4},     {BallAngleAt(5.1f), 100, 100, 4, -5},
        {BallAngleAt(5.9f), 500, 0, 4, -6},    {BallAngleAt(5.5f) - 3600.0f, 0, 0, 4, 0},
        {BallAngleAt(5.5f) + 720.0f, 0, 0, 4, 0},
        // A hair short of a full turn rounds up to the turn: index 0, its low edge.
        {-90.0f + 1e-6f, 0, 0, 0, 1},
    };
    for (const Case& k : cases) {
        CRoulette r;
        r.m_fBallAngle = k.fBall;
        r.m_fBallSpeed = k.fBallSpeed;
        r.m_fWheelSpeed = k.fWheelSpeed;
        // Starts at an impossible pocket to show that the call writes one in every case, even
        // while the ball is moving.
        int nPocket = -1;
        EXPECT_EQ(r.GetPocketAt(&nPocket), k.code) << k.fBall;
        EXPECT_EQ(nPocket, k.pocket) << k.fBall;
    }
    // Every angle near the full turn stays on the wheel.
    CRoulette r;
    // Steps through each float around -90, the seam of the wheel. Just below it the index is
    // slightly above 0, pocket 0; just above it the index wraps to 37, pocket 28. An index rounded
    // up to 38 would fall outside the wheel.
    for (float a = -90.0f - 1e-3f; a < -90.0f + 1e-3f; a = std::nextafter(a, 0.0f)) {
        r.m_fBallAngle = a;
        int nPocket = -1;
        r.GetPocketAt(&nPocket);
        ASSERT_TRUE(nPocket == 0 || nPocket == 28) << a;
    }
}

TEST(RouletteWheel, MotionStepDecaysWrapsClampsAndNudges)
{
    CRoulette r;
    r.m_fWheelAngle = 355.0f;
    r.m_fWheelSpeed = 100.0f;
    r.m_fBallAngle = 1.0f;
    r.m_fBallSpeed = 100.0f;
    r.m_fBallRadius = 200.0f;
    // Wheel and ball turn opposite ways, and both move with the speed they had before the decay:
    // 355 + 10 wraps to 5, and 1 - 10 wraps to 351. After that the wheel slows by 0.1 * 0.8 * 75 =
    // 6 to 94, and the ball by 0.1 * 0.6 * 120 = 7.2 to 92.8.
    r.UpdateWheel(0.1f);
    EXPECT_FLOAT_EQ(r.m_fWheelAngle, 5.0f);
    EXPECT_FLOAT_EQ(r.m_fWheelSpeed, 100.0f - 0.1f * (0.2f + 0.6f) * 75.0f);
    EXPECT_FLOAT_EQ(r.m_fBallAngle, 351.0f);
    EXPECT_FLOAT_EQ(r.m_fBallSpeed, 100.0f - 0.1f * (0.4f + 0.2f) * 120.0f);
    // No time, no motion.
    const CRoulette before = r;
    r.UpdateWheel(0.0f);
    // Compares sixteen bytes starting at the wheel's angle, so it depends on the order of the
    // class's members: a field moved in or out of that run changes what is checked.
    EXPECT_EQ(std::memcmp(&before.m_fWheelAngle, &r.m_fWheelAngle, sizeof(float) * 4), 0);
    // Speeds never go below 0 by their decay.
    r.m_fWheelSpeed = 1.0f;
    r.UpdateWheel(1.0f);
    EXPECT_EQ(r.m_fWheelSpeed, 0.0f);

    // A fast ball is thrown against the rim and bounces back at half speed.
    CRoulette fast;
    // The outward push grows with speed times radius. Here it is roughly 2000 * 237 * 0.01 - 300,
    // so within 0.05 s the ball would pass the rim; it is held at the rim and its radial speed
    // changes sign.
    fast.m_fBallSpeed = 2000.0f;
    fast.m_fBallRadius = 237.0f;
    fast.UpdateWheel(0.05f);
    EXPECT_EQ(fast.m_fBallRadius, ROULETTE_RADIUS_MAX);
    EXPECT_LT(fast.m_fRadialSpeed, 0.0f);
    // A still ball drops onto the pocket ring and bounces up.
    CRoulette slow;
    slow.m_fBallAngle = BallAngleAt(3.5f);
    slow.m_fBallRadius = 189.0f;
    // Without ball speed just the inward pull of 300 is left: -300 * 0.05 = -15. That moves the
    // ball 0.75 inward, past the ring, so the radius is clamped and half the speed comes back as
    // +7.5. The angle is mid-pocket so that no edge push joins in.
    const float dv = (0.0f * 189.0f * 0.01f - 300.0f) * 0.05f;
    slow.UpdateWheel(0.05f);
    EXPECT_EQ(slow.m_fBallRadius, ROULETTE_RADIUS_MIN);
    EXPECT_FLOAT_EQ(slow.m_fRadialSpeed, dv * -0.5f);

    // Near a pocket's edges a slow ball is pushed off them.
    struct Nudge {
        float fIndex;
        float fDelta;
    } nudges[] = {{3.1f, 2.0f}, {3.5f, 0.0f}, {3.9f, -2.0f}};
    for (const Nudge& n : nudges) {
        CRoulette k;
        k.m_fBallAngle = BallAngleAt(n.fIndex);
        k.m_fBallSpeed = 3.0f;
        const float dt = 0.001f;
        // The decay alone takes 3 to about 2.975; the edge push is added after it. Ball speed
        // raises the index, so +2 carries the ball off the low edge and -2 holds it back from the
        // high one. The tiny dt keeps the ball within its zone during the step.
        const float fDecayed = 3.0f - dt * (3.0f * 0.004f + 0.2f) * 120.0f;
        k.UpdateWheel(dt);
        EXPECT_FLOAT_EQ(k.m_fBallSpeed, fDecayed + n.fDelta) << n.fIndex;
    }
}

TEST(RouletteWheel, SeededSpinsSettleInAPocketAndRepeat)
{
    // Plays one whole spin from a seed, either in passes of 33 ms or as a single pass of a minute,
    // and returns where the ball ended.
    const auto Spin = [](DWORD dwSeed, bool bOneLongPass) {
        SeedRandom(dwSeed);
        CRoulette r;
        r.StartSpin(0);
        // Two separate statements fix the order of the draws: ball first, then wheel. As arguments
        // of one call their order would be up to the compiler, and a seed could give another spin.
        const int b = 400 + Random() % 300;
        const int w = 500 + Random() % 200;
        r.SetSpinSpeeds(b, w, 0);
        DWORD t = 0;
        if (bOneLongPass) {
            r.StepWheel(60000);
        } else {
            // StepWheel takes the current time, not a duration, so t accumulates. The loop ends
            // when the code is no longer negative, meaning the ball has come to rest, or after
            // 1800 passes, about 59 seconds.
            for (int i = 0; i < 1800 && r.GetPocketAt(nullptr) < 0; ++i)
                r.StepWheel(t += 33);
        }
        int nPocket = -1;
        const int nCode = r.GetPocketAt(&nPocket);
        EXPECT_GE(r.m_fBallRadius, ROULETTE_RADIUS_MIN);
        EXPECT_LE(r.m_fBallRadius, ROULETTE_RADIUS_MAX);
        return std::make_pair(nCode, nPocket);
    };
    std::set<int> pockets;
    for (DWORD s : {1u, 2u, 77u, 12345u, 99999u}) {
        const auto [nCode, nPocket] = Spin(s, false);
        EXPECT_EQ(nCode, 0) << "seed " << s << " stopped on an edge or still moving";
        EXPECT_EQ(Spin(s, false), std::make_pair(nCode, nPocket));
        // The single long pass must also settle mid-pocket. Its pocket isn't compared, because
        // time is cut up differently there and the rounding may differ.
        EXPECT_EQ(Spin(s, true).first, 0);
        pockets.insert(nPocket);
    }
    // Guards against a wheel that ends in the same pocket whatever the seed.
    EXPECT_GT(pockets.size(), 1u);
}

TEST(RouletteWheel, LongPassIsCutIntoShortSteps)
{
    CRoulette a, b;
    for (CRoulette* r : {&a, &b}) {
        r->SetSpinSpeeds(500, 600, 0);
        r->m_fBallAngle = 10.0f;
    }
    // 100 ms in one call must equal three full steps and a shorter rest, done by hand on the twin.
    // Those four calls fit a step of 25 to 33 ms; with a constant outside that range the sequence
    // below has to be rewritten.
    a.StepWheel(100);
    b.UpdateWheel(ROULETTE_MOTION_STEP_MS * 0.001f);
    b.UpdateWheel(ROULETTE_MOTION_STEP_MS * 0.001f);
    b.UpdateWheel(ROULETTE_MOTION_STEP_MS * 0.001f);
    b.UpdateWheel((100.0f - 3 * ROULETTE_MOTION_STEP_MS) * 0.001f);
    EXPECT_FLOAT_EQ(a.m_fBallAngle, b.m_fBallAngle);
    EXPECT_FLOAT_EQ(a.m_fBallRadius, b.m_fBallRadius);
    EXPECT_FLOAT_EQ(a.m_fWheelSpeed, b.m_fWheelSpeed);
    // The remainder counts as used as well, so the next pass starts from 100 and no time is lost
    // or played twice.
    EXPECT_EQ(a.m_dwLastMotion, 100u);
}

TEST(RouletteKeys, DirectionOfTheTriggerWord)
{
    // Indexed by the low four bits: 1 up, 2 down, 4 right, 8 left. Opposite keys cancel, and up or
    // down wins over a sideways key. So 5 (up and right) gives up, 7 (up, down, right) gives
    // right, and 3, 12 and 15 give nothing.
    const int want[16] = {-1, MOVE_UP, MOVE_DOWN, -1, MOVE_RIGHT, MOVE_UP, MOVE_DOWN, MOVE_RIGHT,
                          MOVE_LEFT, MOVE_UP, MOVE_DOWN, MOVE_LEFT, -1, MOVE_UP, MOVE_DOWN, -1};
    for (DWORD w = 0; w < 16; ++w)
        EXPECT_EQ(KeyDirection(w | 0x30), want[w]) << w;
}

TEST(RouletteKeys, EveryMoveFromButtonsAndEachKindOfCell)
{
    const SBoardSpot start{ESpot::Start, 0, 0}, clear{ESpot::Clear, 0, 0}, quit{ESpot::Quit, 0, 0};
    const auto cell = [](int c, int r) { return SBoardSpot{ESpot::Cell, c, r}; };
    struct Case {
        SBoardSpot from;
        // The direction values are used as indexes here, so this order has to match the MOVE_
        // constants.
        SBoardSpot to[4];  // up, down, right, left
    } cases[] = {
        {start, {quit, cell(25, 0), cell(25, 0), cell(25, 0)}},
        {clear, {cell(25, 2), quit, cell(0, 6), cell(2, 6)}},
        {quit, {clear, start, cell(0, 7), cell(5, 7)}},
        {cell(0, 0), {start, cell(0, 1), cell(1, 0), cell(23, 0)}},
        {cell(22, 5), {cell(22, 4), cell(2, 6), cell(24, 2), cell(21, 5)}},
        {cell(17, 3), {cell(17, 2), cell(17, 4), cell(18, 3), cell(16, 3)}},
        {cell(22, 3), {cell(22, 2), cell(22, 4), cell(24, 1), cell(21, 3)}},
        {cell(8, 5), {cell(8, 4), cell(1, 6), cell(9, 5), cell(7, 5)}},
        {cell(23, 0), {start, cell(23, 1), cell(0, 0), cell(25, 0)}},
        {cell(23, 3), {cell(23, 2), cell(23, 4), cell(0, 3), cell(25, 1)}},
        {cell(23, 5), {cell(23, 4), clear, cell(0, 5), cell(25, 2)}},
        {cell(24, 0), {start, cell(24, 1), cell(25, 0), cell(22, 1)}},
        {cell(24, 2), {cell(24, 1), cell(24, 0), cell(25, 2), cell(22, 5)}},
        {cell(25, 0), {cell(23, 0), cell(25, 1), cell(23, 1), cell(24, 0)}},
        {cell(25, 2), {cell(25, 1), clear, cell(23, 5), cell(24, 2)}},
        {cell(0, 6), {cell(3, 5), cell(0, 7), cell(1, 6), clear}},
        {cell(2, 6), {cell(19, 5), cell(4, 7), clear, cell(1, 6)}},
        {cell(0, 7), {cell(0, 6), cell(1, 0), cell(1, 7), quit}},
        {cell(5, 7), {cell(2, 6), cell(21, 0), quit, cell(4, 7)}},
    };
    for (const Case& k : cases)
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(NextSpot(k.from, d), k.to[d]) << static_cast<int>(k.from.kind) << " " << k.from.c << ","
                                                   << k.from.r << " dir " << d;
}

TEST(RouletteRules, SeventeenPagesMakeFourteenWindows)
{
    std::vector<int> starts;
    // RulesWindowEnd gives the last page of the window that begins at p, so the next window starts
    // one later. The gaps in the list show the double windows: 4 with 5, 7 with 8, and 14 with 15,
    // which turns 17 pages into 14 windows.
    for (int p = 0; p < ROULETTE_RULES_PAGES; p = RulesWindowEnd(p) + 1)
        starts.push_back(p);
    EXPECT_EQ(starts, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 16}));
    char sz[1024];
    ComposeRulesWindow(4, sz, sizeof(sz));
    // Pages sharing a window are joined by the bytes 2 and 4, and the last page ends in 2 alone.
    EXPECT_EQ(std::string(sz), std::string(g_RouletteRules[4].pszText) + "\x02\x04" + g_RouletteRules[5].pszText + "\x02");
    ComposeRulesWindow(16, sz, sizeof(sz));
    EXPECT_EQ(std::string(sz), std::string(g_RouletteRules[16].pszText) + "\x02");
    // Every explained cell holds a bet.
    const CRoulette r;
    for (const SRulesPage& p : g_RouletteRules)
        if (p.c >= 0) {
            EXPECT_NE(r.m_qwMasks[p.r][p.c], 0u);
        }
}

}  // namespace

// ---- the counters' sprites ----

namespace {

// Draws against a recording device, so the numbers' quads can be read back as coordinates and
// colours.
class SpriteNumberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDevice = testkit::MakeCurrentFakeDevice<testkit::DrawRecorder>(false);
        // At this size a virtual pixel is one screen pixel, so the recorded vertices can be
        // compared without scaling.
        g_nScreenWidth = 640;
        g_nScreenHeight = 480;
        m_pDevice->Forget();
    }
    void TearDown() override
    {
        // The cached textures belong to the device, so they go first, then the global pointer, and
        // the device itself last.
        g_TextureCache.Flush();
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    // Each quad as left, top, right, bottom in virtual pixels, its first u and its colour.
    struct SQuad {
        float l, t, r, b, u0, v0, u1, v1;
        DWORD c;
    };
    std::vector<SQuad> Quads() const
    {
        std::vector<SQuad> q;
        for (const testkit::RecordedDraw& d : m_pDevice->m_Draws) {
            const auto v = d.As<SScreenVertex>();
            if (v.size() != 4)
                continue;
            // Vertex 0 is the top left corner and vertex 3 the bottom right. Adding 0.5 undoes the
            // half-pixel shift that Direct3D 9 needs to line texels up with pixels.
            q.push_back({v[0].x + 0.5f, v[0].y + 0.5f, v[3].x + 0.5f, v[3].y + 0.5f, v[0].u, v[0].v, v[3].u, v[3].v,
                         v[0].diffuse});
        }
        return q;
    }
    std::unique_ptr<testkit::DrawRecorder> m_pDevice;
};

TEST_F(SpriteNumberTest, GlyphCellsAdvanceTwentyAndScalesKeepTheBottom)
{
    // The expected screen rectangle, and the glyph's left edge and width in the texture. A glyph
    // reaches half its width, rounded down, to each side of its centre: width 17 gives 8, so 92 to
    // 108 around 100, while the texture still uses all 17. The next centres are 120 and 140.
    struct Glyph {
        float l, t, r, b;
        int gx, w;
    };
    struct Case {
        const char* text;
        std::vector<float> scales;  // empty: none
        std::vector<Glyph> want;
    } cases[] = {
        {"07", {}, {{92, 187, 108, 213, 0, 17}, {111, 187, 129, 213, 119, 18}}},
        // Unknown characters draw nothing and still take their step.
        {"1?x", {}, {{92, 187, 108, 213, 17, 16}, {134, 187, 146, 213, 170, 13}}},
        {"(+)", {}, {{94, 187, 106, 213, 209, 13}, {114, 187, 126, 213, 185, 13}, {134, 187, 146, 213, 221, 12}}},
        // Scale 2 doubles about a centre raised by 13: the bottom stays at
        // 213; at 1.5 the raise truncates to 6 and the bottom lands half a pixel low.
        {"9-", {2.0f, 1.5f}, {{84, 161, 116, 213, 153, 17}, {111, 174.5f, 129, 213.5f, 196, 13}}},
        {"", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        m_pDevice->Forget();
        // A null scale pointer draws everything at scale 1; otherwise the array needs an entry for
        // each character of the text.
        DrawSpriteNumber(100, 200, 0.5f, k.scales.empty() ? nullptr : k.scales.data(), k.text, nullptr);
        const std::vector<SQuad> q = Quads();
        ASSERT_EQ(q.size(), k.want.size());
        for (size_t i = 0; i < q.size(); ++i) {
            EXPECT_FLOAT_EQ(q[i].l, k.want[i].l) << i;
            EXPECT_FLOAT_EQ(q[i].t, k.want[i].t) << i;
            EXPECT_FLOAT_EQ(q[i].r, k.want[i].r) << i;
            EXPECT_FLOAT_EQ(q[i].b, k.want[i].b) << i;
            EXPECT_FLOAT_EQ(q[i].u0, k.want[i].gx / 256.0f);
            EXPECT_FLOAT_EQ(q[i].u1, (k.want[i].gx + k.want[i].w) / 256.0f);
            EXPECT_FLOAT_EQ(q[i].v0, 138.0f / 256.0f);
            EXPECT_FLOAT_EQ(q[i].v1, 164.0f / 256.0f);
            // Half alpha is 127.5 of 255 and is cut to 127, hence 7F and not 80.
            EXPECT_EQ(q[i].c, 0x7FFFFFFFu);
        }
    }
}

TEST(SpriteNumberColour, AlphaWhiteClampsAndReadsBack)
{
    EXPECT_EQ(MakeAlphaWhite(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(MakeAlphaWhite(2.0f), 0xFFFFFFFFu);
    EXPECT_EQ(MakeAlphaWhite(-1.0f), 0x00FFFFFFu);
    EXPECT_EQ(MakeAlphaWhite(0.5f), 0x7FFFFFFFu);
    // Just the top byte is read: 0x80 is 128, and the colour bits below it make no difference.
    EXPECT_FLOAT_EQ(ColourAlpha(0x80123456), 128.0f / 255.0f);
}

}  // namespace

// ---- the keyboard through the pointer ----

namespace {

class RouletteKeysOnScreen : public CasinoTest {};

TEST_F(RouletteKeysOnScreen, AMoveLeavesThePointerOnTheNextSpot)
{
    CRoulette r;
    r.m_nBoardY = 200;  // markers follow the board
    // Cell places are relative to the board, so the expected pointer positions have to add the
    // board's current origin.
    const auto marker = [&](int c, int row) {
        const SCellPlace p = RouletteCellPlace(c, row);
        return std::make_pair(r.m_nBoardX + p.x, r.m_nBoardY + p.y);
    };
    struct Case {
        int x, y;
        DWORD dwKey;
        std::pair<int, int> want;
    } cases[] = {
        {marker(10, 3).first, marker(10, 3).second, 4, marker(11, 3)},
        {marker(10, 3).first, marker(10, 3).second, 1 | 8, marker(10, 2)},
        {40, 40, 2, marker(25, 0)},                                   // from START
        {r.m_nBoardX - 7, r.m_nBoardY + 186, 1, marker(25, 2)},      // from CLEAR
        {r.m_nBoardX - 7, r.m_nBoardY + 235, 2, {32, 32}},           // QUIT down to START
        {620, 470, 4, marker(5, 7)},                                  // from nowhere: the nearest cell
    };
    for (const Case& k : cases) {
        m_Sounds.clear();
        SetMousePos640(k.x, k.y);
        r.MoveCursorByKey(k.dwKey);
        int x = 0, y = 0;
        GetMousePos640(&x, &y);
        EXPECT_EQ(std::make_pair(x, y), k.want) << k.x << "," << k.y << " key " << k.dwKey;
        // Exactly one sound, number 4, for each move.
        EXPECT_EQ(m_Sounds, std::vector<int>{4});
    }
    // Opposite keys move nothing and sound nothing.
    m_Sounds.clear();
    SetMousePos640(100, 300);
    r.MoveCursorByKey(1 | 2);
    int x = 0, y = 0;
    GetMousePos640(&x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(100, 300));
    EXPECT_TRUE(m_Sounds.empty());
}

}  // namespace

// ---- the board as drawn: the START glow and the counter's digit bump ----

namespace {

// Runs the real draw call on the global game at times chosen by the test. The glow and the bump
// advance from one draw to the next, so each draw is also a step of the animation and the times in
// a test must rise.
class RouletteDrawn : public CasinoTest {
protected:
    void SetUp() override
    {
        CasinoTest::SetUp();
        SetMedals(99);
        Roulette_Init();
    }
    void TearDown() override
    {
        // The game lets go of its resources before the base class takes the device away.
        Roulette_Release();
        CasinoTest::TearDown();
    }
    struct SQuad {
        float l, t, r, b, v0;
        DWORD c;
    };
    // The sprites of one Roulette_Draw at game time t.
    std::vector<SQuad> DrawAt(DWORD t)
    {
        // Sets the game clock by hand; the effects then see exactly the time between two calls.
        g_FrameTimer.m_dwGameTime = t;
        Forget();
        Roulette_Draw();
        std::vector<SQuad> q;
        for (const SCapturedDraw& d : Dev().m_Draws) {
            const auto v = d.As<SScreenVertex>();
            if (v.size() != 4)
                continue;
            // Starts from an inverted box and widens it over the four corners, so the result
            // doesn't depend on the order in which a sprite lists its vertices.
            SQuad s{1e9f, 1e9f, -1e9f, -1e9f, 1e9f, v[0].diffuse};
            for (const SScreenVertex& p : v) {
                s.l = std::min(s.l, p.x + 0.5f);
                s.t = std::min(s.t, p.y + 0.5f);
                s.r = std::max(s.r, p.x + 0.5f);
                s.b = std::max(s.b, p.y + 0.5f);
                s.v0 = std::min(s.v0, p.v);
            }
            q.push_back(s);
        }
        return q;
    }
    // The START button's alpha at game time t, -1 when it is not drawn.
    int StartAlpha(DWORD t)
    {
        for (const SQuad& q : DrawAt(t))
            if (q.l == 22.0f && q.t == 34.0f && q.r == 142.0f && q.b == 84.0f)
                return static_cast<int>(q.c >> 24);
        return -1;
    }
    // The scale of each of the medal counter's six digits at game time t
    // (their quads' height over the glyph row's 26 pixels).
    std::vector<float> CounterScales(DWORD t)
    {
        // The centre of the first digit and the counter's baseline row; the digits follow 20
        // pixels apart.
        const float x0 = static_cast<float>(ROULETTE_BOARD_X + 149), y = static_cast<float>(ROULETTE_BOARD_Y - 58);
        // A digit that isn't found keeps 0, so a missing one fails the comparison and doesn't pass
        // as scale 1.
        std::vector<float> s(6, 0.0f);
        for (const SQuad& q : DrawAt(t)) {
            const float cx = (q.l + q.r) / 2.0f, i = (cx - x0) / 20.0f;
            // Picks the counter's digits out of all sprites by glyph row, position and bottom
            // edge. The bottom is used because it stays 13 below the centre at any scale, within
            // the pixel that rounding may cost, while the top moves: at scale 2 the height is 52,
            // and 52 / 26 = 2.
            if (std::fabs(q.v0 - SPRITE_NUMBER_ROW_Y / 256.0f) > 1e-4f || i < -0.5f || i > 5.5f ||
                std::fabs(q.b - (y + 13.0f)) > 1.0f)
                continue;
            s[static_cast<size_t>(std::lround(i))] = (q.b - q.t) / 26.0f;
        }
        return s;
    }
};

TEST_F(RouletteDrawn, StartGlowsUnderThePointerFallsWhenLeftAndResumes)
{
    CRouletteGame& g = g_Roulette;
    g.m_bBetting = true;
    const DWORD t0 = 50000;
    struct Pass {
        DWORD dt;
        bool bOnStart;
        // The rise takes 63 ms from 192 to 255. From then on a wave runs down to 192 and up again,
        // about 256 ms each way: 128 ms after the top it is at 224, 255 ms after at 192, 384 ms
        // after at 224. The first draw after the pointer returns keeps the level, and counting
        // starts there.
        int nLevel;
    } passes[] = {
        {0, false, 192},   // at rest
        {10, true, 192},   // the rise starts from 192
        {40, true, 222},   // 1 per ms
        {73, true, 255},
        {74, true, 255},   // the wave's top
        {202, true, 224},  // falling first
        {329, true, 192},  // its bottom
        {458, true, 224},  // rising again
        {478, false, 204}, // left: 1 per ms down
        {488, false, 194},
        {498, true, 194},  // back: the rise resumes from there
        {518, true, 214},
        {700, false, 192}, // down to rest, no lower
    };
    for (const Pass& p : passes) {
        // 32,32 is the point where the keyboard walk leaves the pointer for START; 320,460 is away
        // from it.
        SetMousePos640(p.bOnStart ? 32 : 320, p.bOnStart ? 32 : 460);
        EXPECT_EQ(StartAlpha(t0 + p.dt), p.nLevel) << "at " << p.dt << " ms";
    }
    // The rules' START highlight glows it without the pointer.
    g.m_bStartHighlight = true;
    // This draw's value is unused: it starts the rise at 192, so that 30 ms later the level is
    // 222.
    StartAlpha(t0 + 1000);
    EXPECT_EQ(StartAlpha(t0 + 1030), 222);
    // The game object is global and outlives the test, so the flag is put back.
    g.m_bStartHighlight = false;
}

TEST_F(RouletteDrawn, CounterDigitsBumpWhenTheyChangeOnlyWhileTheBumpIsOn)
{
    CRouletteGame& g = g_Roulette;
    const DWORD t0 = 60000;
    const std::vector<float> ones(6, 1.0f);
    // Off: changes draw at scale 1.
    EXPECT_EQ(CounterScales(t0), ones);
    SetMedals(100);
    EXPECT_EQ(CounterScales(t0 + 10), ones);
    // On: 000100 -> 000135 changes the last two; they start at 2 and
    // shrink by 0.004 a ms back to 1 after 250 ms, the rest stay at 1.
    g.m_bDigitBump = true;
    // A draw with an unchanged count after switching the bump on: the change made while it was off
    // must not start one late.
    EXPECT_EQ(CounterScales(t0 + 300), ones);
    SetMedals(135);
    EXPECT_EQ(CounterScales(t0 + 320), (std::vector<float>{1, 1, 1, 1, 2, 2}));
    // 100 ms after the change the scale is 2 - 0.4 = 1.6. The tolerance leaves room for rounding
    // in the quad's height.
    const std::vector<float> mid = CounterScales(t0 + 420);
    EXPECT_NEAR(mid[4], 1.6f, 0.05f);
    EXPECT_NEAR(mid[5], 1.6f, 0.05f);
    EXPECT_EQ(mid[3], 1.0f);
    // A later change restarts only its own digit.
    SetMedals(136);
    // The last digit goes from 5 to 6 and starts again at 2. The one before it is 150 ms into its
    // own bump, 2 - 0.6 = 1.4, and isn't disturbed.
    const std::vector<float> again = CounterScales(t0 + 470);
    EXPECT_EQ(again[5], 2.0f);
    EXPECT_NEAR(again[4], 1.4f, 0.05f);
    EXPECT_EQ(CounterScales(t0 + 800), ones);
}

}  // namespace

// ---- the game run through its frame ----

namespace {

// Plays the whole game through Roulette_Run. A plan supplies one key whenever its condition holds,
// and a hook looks at the game on each pass.
class RouletteRun : public CasinoTest {
protected:
    void TearDown() override
    {
        // A finished run has released the game itself; one broken off by an exception has not.
        if (Roulette_IsActive())
            Roulette_Release();
        CasinoTest::TearDown();
    }
    static bool InStep(int n) { return Roulette_GetStep() == n; }
    // The step alone isn't enough: a key sent before the menu accepts input would be lost and the
    // plan would fall out of step.
    static bool StartMenuTakes() { return InStep(10) && Takes(g_Roulette.m_StartMenu); }
    // A rules window waiting at the end of a page.
    static bool RulesWait()
    {
        return InStep(151) && g_Roulette.m_nRulesState == 12 && (g_MessageWindow.GetState() & 0x2000);
    }
};

TEST_F(RouletteRun, TheRulesWalkFourteenWindowsOverTheirCellsThenTheWelcomeAgain)
{
    SetMedals(10);
    struct SShown {
        int nPage, nCol, nRow;
        bool bHighlight;
        bool operator==(const SShown&) const = default;
    };
    std::vector<SShown> shown;
    int nLastState = -1;
    bool bWelcomedAgain = false;
    // Records a window on the pass that enters state 12, not on each pass spent waiting there, so
    // each window is listed once. Leaving the rules is caught the same way, by the state dropping
    // to -1, and that is when the leftovers are checked.
    m_OnEachPass = [&] {
        const CRouletteGame& g = g_Roulette;
        const int nState = InStep(151) ? g.m_nRulesState : -1;
        if (nState == 12 && nLastState != 12)
            shown.push_back({g.m_nRulesPage, g.m_nExplainCol, g.m_nExplainRow, g.m_bStartHighlight});
        if (nLastState >= 0 && nState < 0)
            bWelcomedAgain = g.m_nExplainCol < 0 && !g.m_bStartHighlight && g.SumBets() == 0;
        nLastState = nState;
    };
    // The third line of the welcome's menu, a key at the end of every
    // page, then the menu cancelled and the farewell.
    std::vector<SPlanStep> plan = {{StartMenuTakes, KEY_DOWN}, {StartMenuTakes, KEY_DOWN}, {StartMenuTakes, KEY_ENTER}};
    // One key per page, 17 in all, though there are 14 windows: a window with two pages waits at
    // the end of each.
    for (int p = 0; p < ROULETTE_RULES_PAGES; ++p)
        plan.push_back({RulesWait, KEY_ENTER});
    plan.push_back({StartMenuTakes, KEY_ESC});
    plan.push_back({[] { return InStep(251); }, KEY_ENTER});
    Plan(plan);
    // Roulette_Run returns when the game ends. A plan that gets stuck surfaces as an exception,
    // and the message tells where.
    ASSERT_NO_THROW(Roulette_Run()) << "stopped at plan step " << m_nPlanStep << ", game step " << Roulette_GetStep();
    EXPECT_TRUE(PlanDone());
    std::vector<SShown> want;
    // The first page of each window decides the cell shown, and just the last window lights START.
    for (int p : {0, 1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13, 14, 16})
        want.push_back({p, g_RouletteRules[p].c, g_RouletteRules[p].r, p == 16});
    EXPECT_EQ(shown, want);
    EXPECT_TRUE(bWelcomedAgain) << "the rules left a cell, the highlight or bets behind";
    // Bets shown during the rules must not cost the player medals.
    EXPECT_EQ(Medals(), 10);
    EXPECT_FALSE(Roulette_IsActive());
}


TEST_F(RouletteRun, AWinningSpinSlidesTheBoardDownForItsListAndBackAfterThePayOut)
{
    // Red, black and the split 0-00: every pocket wins something.
    SetMedals(10);
    CRouletteGame& g = g_Roulette;
    const auto PointAt = [](int c, int r) {
        const SCellPlace p = RouletteCellPlace(c, r);
        SetMousePos640(ROULETTE_BOARD_X + p.x, ROULETTE_BOARD_Y + p.y);
    };
    // Waiting for the exact number of bets proves that the previous key placed its medal before
    // the pointer moves on.
    const auto Betting = [](int nBets) { return InStep(21) && g_Roulette.SumBets() == nBets; };
    struct SPass {
        int nStep;
        DWORD dwNow;
        int nBoardY, nRows;
    };
    std::vector<SPass> passes;
    m_OnEachPass = [&] { passes.push_back({Roulette_GetStep(), MiniGameNow(), g.m_nBoardY, g.m_nRowCount}); };
    Plan({{StartMenuTakes, KEY_ENTER},
          {[&] { return Betting(0) && (PointAt(2, 7), true); }, KEY_ENTER},
          {[&] { return Betting(1) && (PointAt(3, 7), true); }, KEY_ENTER},
          {[&] { return Betting(2) && (PointAt(25, 1), true); }, KEY_ENTER},
          {[&] { return Betting(3) && (SetMousePos640(32, 32), true); }, KEY_ENTER},
          {[] { return InStep(40); }, KEY_ENTER},
          {[] { return InStep(71); }, KEY_ENTER},
          {[] { return InStep(101) && Takes(g_Roulette.m_ContinueMenu); }, KEY_ESC},
          {[] { return InStep(251); }, KEY_ENTER}});
    ASSERT_NO_THROW(Roulette_Run()) << "stopped at plan step " << m_nPlanStep << ", game step " << Roulette_GetStep();
    EXPECT_TRUE(PlanDone());
    // Three of ten medals are bet, leaving 7. Pockets 1 to 36 are either red or black and pay 2; 0
    // and 00 lose both colours but win the split, which pays 18.
    EXPECT_TRUE(Medals() == 7 + 2 || Medals() == 7 + 18) << Medals();

    // Each pass's board position is the one the pass before it set, from
    // the ms since the step's timer (set in step 42 and in the last pass of
    // step 72).
    DWORD dwDown = 0, dwBack = 0;
    int nRows = 0, nDown = 0, nBack = 0;
    for (size_t i = 1; i < passes.size(); ++i) {
        const SPass& was = passes[i - 1];
        // Overwritten on each pass of the step, so it ends up holding the time of the last one,
        // from which the slide counts.
        if (was.nStep == 42)
            dwDown = was.dwNow;
        if (was.nStep == 72)
            dwBack = was.dwNow;
        if (was.nStep != 60 && was.nStep != 73)
            continue;
        nRows = std::max(nRows, passes[i].nRows);
        // The board makes room for the list at 37 pixels a row, up to 333, which is nine rows.
        // This spin wins one row, so it slides by 37.
        const int n = std::min(333, passes[i].nRows * 37);
        const float t = static_cast<float>(was.dwNow - (was.nStep == 60 ? dwDown : dwBack));
        // k falls from 1 to 0 over 500 ms, and squaring it makes the slide quick at first and slow
        // at its end. At 250 ms k is 0.5: going down the board is at 37 * 0.75, cut to 27, and
        // going back at 37 * 0.25, cut to 9.
        const float k = std::max(0.0f, 1.0f - 0.002f * t);
        int want = was.nStep == 60 ? ROULETTE_BOARD_Y + static_cast<int>(static_cast<float>(n) * (1.0f - k * k))
                                   : ROULETTE_BOARD_Y + static_cast<int>(static_cast<float>(n) * k * k);
        if (was.nStep == 73 && t >= 500.0f)
            want = ROULETTE_BOARD_Y;
        EXPECT_EQ(passes[i].nBoardY, want) << "step " << was.nStep << " at " << t << " ms";
        (was.nStep == 60 ? nDown : nBack)++;
    }
    EXPECT_GT(nRows, 0);
    // Makes sure both slides were really seen over many passes; without this the loop could
    // compare nothing and still succeed.
    EXPECT_GT(nDown, 10);
    EXPECT_GT(nBack, 10);
    EXPECT_EQ(passes.back().nBoardY, ROULETTE_BOARD_Y);
}

}  // namespace
