// The dice board's frame on the recording device: the passes of each game
// state (which sheet each part is drawn from, in order), the squares by
// type and their culling and zoom, the pieces culled 500 pixels from the
// centre and drawn lowest last, piece 14's own quad, the fork arrows from
// the third frame, the step panel and the mini-map.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dice_fixture.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/dice_status.h"
#include "render/shapes.h"
#include "testkit/draw_recorder.h"
#include "testkit/fake_screen_device.h"

namespace {

// Sets up board, pieces and game state in the globals, draws one frame with MiniGame07_Draw on a
// device that records every draw, and reads the records back. Each sheet pointer gets a small
// texture of its own with a name noted beside it, so a recorded texture pointer can be turned into
// the name of its sheet. From there the tests judge a draw by its place in the order, its texture
// corners, its colour and its centre. The globals outlast a test, so they are filled before Frame
// is called and cleared again in TearDown.
constexpr int kCharacter = 14;

class DiceDraw : public DiceTest {
protected:
    std::unique_ptr<testkit::DrawRecorder> m_pRec;
    // Keyed by the pointer the recorder stores with each draw. A key means something only while
    // its texture lives, which is from SetUp to the flush in TearDown.
    std::map<IDirect3DBaseTexture8*, std::string> m_Names;

    void SetUp() override
    {
        DiceTest::SetUp();
        // The recorder takes the place of the base fixture's device, so it has to come after the
        // base SetUp. TearDown puts m_pDevice back.
        m_pRec = testkit::MakeCurrentFakeDevice<testkit::DrawRecorder>(true);
        for (int i = 0; i < BOARD_TEXTURES; ++i)
            Make(&g_DiceBoard.m_pTexture[i], "slot" + std::to_string(i));
        Make(&g_DiceBoard.m_pCell[0][0], "cell");
        Make(&g_DiceBoard.m_pAreaPicture, "area");
        Make(&g_MiniGame07.m_pTitle, "title");
        Make(&g_MiniGame07.m_Face.m_pFace, "face");
        g_DiceGame.m_nCharacter = kCharacter;
        g_StatusPanel.Init();
        g_fFadeLevel = 0.0f;
    }
    // Undoes SetUp in reverse dependency order: first the pointers held by the globals, then the
    // textures in the cache, then the recorder, and last the base fixture, which needs its own
    // device current again.
    void TearDown() override
    {
        g_MiniGame07.m_Face.Reset();
        g_MiniGame07.m_pTitle = nullptr;
        g_StatusPanel.Reset();
        g_DiceBoard.m_pAreaPicture = nullptr;
        g_DiceBoard.m_pCell[0][0] = nullptr;
        // Taken by reference, so the table's own entries are cleared and no global keeps a pointer
        // into the cache past the flush.
        for (IDirect3DTexture8*& p : g_DiceBoard.m_pTexture)
            p = nullptr;
        g_TextureCache.Flush();
        m_pRec.reset();
        // The recorder is gone by now, so the global device pointer and the state cache must both
        // be turned back to the base device before the base TearDown runs.
        g_pd3dDevice = m_pDevice.get();
        BindDeviceStateCache(m_pDevice.get());
        DiceTest::TearDown();
    }
    void Make(IDirect3DTexture8** pp, const std::string& name)
    {
        // The sheets are 16 by 16 here, while the expected texture corners below are fractions of
        // 256 or 512 pixels. Those corners therefore do not follow from the size of the bound
        // texture.
        ASSERT_TRUE(SUCCEEDED(g_TextureCache.CreateTexture(16, 16, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, pp)));
        m_Names[*pp] = name;
    }
    // The sheets of the frame's draws in order, repeats folded.
    std::vector<std::string> Sheets() const
    {
        std::vector<std::string> v;
        for (const testkit::RecordedDraw& d : m_pRec->m_Draws) {
            auto it = m_Names.find(d.pTexture);
            const std::string n = it == m_Names.end() ? "other" : it->second;
            // Only neighbouring repeats fold: cell, cell, slot2, cell becomes cell, slot2, cell. A
            // texture without a name counts as "other" and also breaks a run.
            if (v.empty() || v.back() != n)
                v.push_back(n);
        }
        return v;
    }
    std::vector<testkit::RecordedDraw> DrawsOf(const std::string& name) const
    {
        std::vector<testkit::RecordedDraw> v;
        for (const testkit::RecordedDraw& d : m_pRec->m_Draws) {
            auto it = m_Names.find(d.pTexture);
            if (it != m_Names.end() && it->second == name)
                v.push_back(d);
        }
        return v;
    }
    static std::vector<SScreenVertex> V(const testkit::RecordedDraw& d) { return d.As<SScreenVertex>(); }
    // The quad's centre on the virtual screen.
    static std::pair<float, float> Centre(const testkit::RecordedDraw& d)
    {
        const auto v = V(d);
        // Vertices 0 and 3 are opposite corners. The half pixel makes up for the Direct3D 8 offset
        // between pixel and texel centres: a 128 wide quad at x 40 has its corners at -24.5 and
        // 103.5, whose middle 39.5 comes back as 40.
        return {(v[0].x + v[3].x) * 0.5f + 0.5f, (v[0].y + v[3].y) * 0.5f + 0.5f};
    }
    static bool HasUv(const testkit::RecordedDraw& d, float u0, float v0, float u1, float v1)
    {
        // Compared exactly, without tolerance. The corners asked for in these tests are binary
        // fractions such as 205/256, which a float holds exactly.
        const auto v = V(d);
        return v[0].u == u0 && v[0].v == v0 && v[3].u == u1 && v[3].v == v1;
    }
    void Frame()
    {
        // Drops the records of the frame before, so Sheets and DrawsOf speak of the latest frame
        // alone. The fixed frame delta makes timed fades advance by the same amount in each call.
        m_pRec->Forget();
        g_FrameTimer.m_fFrameDelta = 16.0f;
        MiniGame07_Draw();
    }
    // Board: cell (0, 0) present, two squares, the player in view.
    static void SmallBoard()
    {
        // Leaves the game state and the choice to the caller. The grid entry (0, 0) goes with the
        // "cell" texture that SetUp puts at the same index, and the player stands at (320, 240),
        // the middle of a 640 by 480 screen.
        CDiceBoard& b = g_DiceBoard;
        b.m_byGrid[0][0] = 1;
        b.m_nSquareCount = 2;
        b.m_Square[0].m_fX = 300;
        b.m_Square[0].m_fZ = 200;
        b.m_Square[0].m_nType = SQUARE_PLAIN;
        b.m_Square[1].m_fX = 400;
        b.m_Square[1].m_fZ = 200;
        b.m_Square[1].m_nType = SQUARE_CHECKPOINT;
        SBoardPiece& p = g_BoardPiece[kCharacter];
        p.m_nState = PIECE_ON_BOARD;
        p.m_nMaxHp = p.m_nHp = 14;
        p.m_fX = 320;
        p.m_fZ = 240;
    }
};

// Whether the names come in this order (others may stand between them).
bool InOrder(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    size_t i = 0;
    for (const std::string& n : got)
        if (i < want.size() && n == want[i])
            ++i;
    return i == want.size();
}

bool Has(const std::vector<std::string>& got, const std::string& name)
{
    return std::find(got.begin(), got.end(), name) != got.end();
}

}  // namespace

TEST_F(DiceDraw, EachGameStateDrawsItsOwnPasses)
{
    // Everything that could be drawn is made ready here: face, counters, status panel and step
    // panel. A sheet that is missing from a frame is then missing because of the game state, not
    // for want of data.
    SmallBoard();
    g_MiniGame07.m_Face.m_bActive = 1;
    g_MiniGame07.m_Face.m_nCharacter = kCharacter;
    g_MiniGame07.m_Face.m_nDrawX = 18;
    for (CBattleDrawBar& c : g_MiniGame07.m_Face.m_Counter)
        c.Init(10, 20, GAUGE_HP);
    g_StatusPanel.Open();
    g_BoardMove.m_bShowSteps = 1;
    g_BoardMove.m_fStepsAlpha = 1.0f;
    g_BoardMove.m_nState = MOVE_WALK;
    g_BoardMove.m_nSteps = 4;
    struct Case {
        const char* what;
        int nState, nChoice;
        std::vector<std::string> order;
        std::vector<std::string> absent;
    };
    // The order lists what must appear in sequence, the absent list what must not appear at all. A
    // sheet in neither list is left open, as slot0 is in the ability case.
    const Case cases[] = {
        {"title", DICE_STATE_TITLE, -1, {"title"}, {"cell", "slot2", "slot4", "face"}},
        {"select", DICE_STATE_SELECT, -1, {"slot4"}, {"title", "cell", "slot2", "face"}},
        {"play", DICE_STATE_PLAY, -1, {"cell", "slot2", "slot0", "face", "slot4"}, {"title", "slot1"}},
        {"play, map view", DICE_STATE_PLAY, DICE_CHOICE_MAP, {"cell", "slot2", "slot0", "face", "slot1", "slot4"},
         {"title"}},
        {"play, ability", DICE_STATE_PLAY, DICE_CHOICE_ABILITY, {"cell", "slot2", "face", "slot4"}, {"title", "slot1"}},
        {"game over", DICE_STATE_GAME_OVER, -1, {"cell", "slot2", "slot0", "face", "slot4"}, {"title", "slot1"}},
        {"goal", DICE_STATE_GOAL, -1, {"title"}, {"cell", "slot2", "slot4", "face"}},
        {"no state", 0, -1, {}, {"title", "cell", "slot2", "slot4", "face"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_DiceGame.m_nGameState = c.nState;
        g_DiceGame.m_nChoice = c.nChoice;
        Frame();
        const std::vector<std::string> got = Sheets();
        EXPECT_TRUE(InOrder(got, c.order)) << testing::PrintToString(got);
        for (const std::string& n : c.absent)
            EXPECT_FALSE(Has(got, n)) << n << " in " << testing::PrintToString(got);
        // Holds for the "no state" case too: a frame that draws none of the named sheets is still
        // presented.
        EXPECT_GE(m_pRec->Count("Present"), 1);
    }
    // The step panel shows in play unless an ability runs.
    g_DiceGame.m_nGameState = DICE_STATE_PLAY;
    for (int nChoice : {-1, DICE_CHOICE_ABILITY}) {
        g_DiceGame.m_nChoice = nChoice;
        // Set again before each frame, so that a change of the alpha during the previous frame
        // cannot decide whether the panel is seen.
        g_BoardMove.m_fStepsAlpha = 1.0f;
        Frame();
        bool bPanel = false;
        // Pieces and shadows use slot0 as well, so the panel is recognised by its own area of the
        // sheet, the left half from 0.5 to 0.75 down.
        for (const testkit::RecordedDraw& d : DrawsOf("slot0"))
            bPanel = bPanel || HasUv(d, 0, 0.5f, 0.5f, 0.75f);
        EXPECT_EQ(bPanel, nChoice == -1) << nChoice;
    }
}

TEST_F(DiceDraw, SquaresTakeTheirCellByTypeAndAreCulledAtTheirMargins)
{
    g_DiceGame.m_nGameState = DICE_STATE_PLAY;
    CDiceBoard& b = g_DiceBoard;
    struct Sq {
        float x, z;
        int nType;
    };
    // Types 0..7 in a row on the screen, then four at the culling margins.
    const std::vector<Sq> squares = {{40, 200, 0},  {110, 200, 1}, {180, 200, 2}, {250, 200, 3}, {320, 200, 4},
                                      {390, 200, 5}, {460, 200, 6}, {530, 200, 7}, {-100, 300, 1}, {-101, 300, 1},
                                      {740, 300, 1}, {741, 300, 1}, {300, 580, 1}, {300, 581, 1}};
    b.m_nSquareCount = static_cast<int>(squares.size());
    for (size_t i = 0; i < squares.size(); ++i) {
        b.m_Square[i].m_fX = squares[i].x;
        b.m_Square[i].m_fZ = squares[i].z;
        b.m_Square[i].m_nType = squares[i].nType;
    }
    Frame();
    const auto draws = DrawsOf("slot2");
    ASSERT_EQ(draws.size(), 11u);  // -101 and 741 across and 581 down are culled
    // Pixel offsets of 128 pixel cells on a 256 pixel sheet, indexed by square type. Types 0, 1, 2
    // and 7 share the first cell and types 3 and 4 the last one, so type 0 is told apart by its
    // darker colour only.
    const POINT cells[8] = {{0, 0}, {0, 0}, {0, 0}, {128, 128}, {128, 128}, {128, 0}, {0, 128}, {0, 0}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const float u = cells[i].x / 256.0f, v = cells[i].y / 256.0f;
        // Draw i can be paired with square i because squares are drawn in index order and the
        // first eight are all in view.
        EXPECT_TRUE(HasUv(draws[i], u, v, u + 0.5f, v + 0.5f));
        EXPECT_EQ(V(draws[i])[0].diffuse, i == 0 ? 0xDD999999u : 0xE5FFFFFFu);
        EXPECT_FLOAT_EQ(Centre(draws[i]).first, squares[i].x);
        EXPECT_FLOAT_EQ(V(draws[i])[1].x - V(draws[i])[0].x, 128.0f);
    }
    // At zoom 0.5 the quads are halved and the positions with them.
    g_BoardCamera.m_fZoom = 0.5f;
    Frame();
    const auto half = DrawsOf("slot2");
    ASSERT_FALSE(half.empty());
    EXPECT_FLOAT_EQ(V(half[0])[1].x - V(half[0])[0].x, 64.0f);
    EXPECT_FLOAT_EQ(Centre(half[0]).first, 20.0f);
}

TEST_F(DiceDraw, PiecesNearTheViewAreDrawnLowestLast)
{
    g_DiceGame.m_nGameState = DICE_STATE_PLAY;
    struct Pc {
        int n;
        float x, z;
        int nState;
        bool bDrawn;
    };
    // Enemy pieces around the view: 500 from the centre is in, 501 out.
    const Pc pieces[] = {
        {64, 320, 300, PIECE_ON_BOARD, true},   {65, 820, 100, PIECE_ON_BOARD, true},
        {66, 821, 100, PIECE_ON_BOARD, false},  {67, -180, 200, PIECE_ON_BOARD, true},
        {68, 320, 540, PIECE_ON_BOARD, true},   {69, 320, 541, PIECE_ON_BOARD, false},
        {70, 300, -60, PIECE_ON_BOARD, true},   {71, 200, 250, PIECE_FREE, false},
        {72, 400, 300, PIECE_ON_BOARD, true},
    };
    for (const Pc& p : pieces) {
        SBoardPiece& b = g_BoardPiece[p.n];
        b.m_nState = p.nState;
        b.m_fX = p.x;
        b.m_fZ = p.z;
        b.m_fAlpha = 1.0f;
    }
    const std::vector<int> order = MiniGame07_VisiblePieces();
    // By z; the two at z 300 keep their index order.
    EXPECT_EQ(order, (std::vector<int>{70, 65, 67, 64, 72, 68}));
    Frame();
    std::vector<std::pair<float, float>> shadows;
    // The shadow's small area of slot0 picks out one draw per visible piece, centred on the
    // piece's x and z. The sequence of shadows therefore shows the order in which the pieces were
    // really drawn.
    for (const testkit::RecordedDraw& d : DrawsOf("slot0"))
        if (HasUv(d, 0.5f, 0, 0.5625f, 0.0625f))
            shadows.push_back(Centre(d));
    ASSERT_EQ(shadows.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_FLOAT_EQ(shadows[i].first, g_BoardPiece[order[i]].m_fX) << i;
        EXPECT_FLOAT_EQ(shadows[i].second, g_BoardPiece[order[i]].m_fZ) << i;
    }
    // A chest: its row of the shared sheet by its frame, no shadow.
    for (const Pc& p : pieces)
        MiniGame07_ResetPieces(p.n);
    SBoardPiece& chest = g_BoardPiece[80];
    chest.m_nState = PIECE_CHEST;
    chest.m_fX = 300;
    chest.m_fZ = 200;
    chest.m_wPtn = 2;
    Frame();
    const auto draws = DrawsOf("slot0");
    ASSERT_EQ(draws.size(), 1u);
    // In pixels of a 512 sheet this is a 100 by 100 cell, 400 to 500 across and 200 to 300 down,
    // the top being frame 2 times 100.
    EXPECT_TRUE(HasUv(draws[0], 0.78125f, 200.0f / 512.0f, 0.9765625f, 300.0f / 512.0f));
}

TEST_F(DiceDraw, Piece14InItsCostumeTakesItsOwnQuadByFacing)
{
    const int want[8][2] = {{-128, -206}, {-177, -242}, {-128, -252}, {-79, -242},
                            {-60, -218},  {-80, -194},  {-128, -221}, {-176, -194}};
    for (int k = 0; k < 8; ++k) {
        // A facing covers 22.5 degrees to either side of its multiple of 45, so 22 off still
        // belongs to it. For k 0 the first angle is -22, which must wrap round to facing 0.
        for (float d : {-22.0f, 0.0f, 22.0f}) {
            const POINT c = MiniGame07_CostumeCorner(45.0f * static_cast<float>(k) + d);
            EXPECT_EQ(c.x, want[k][0]) << k << " " << d;
            EXPECT_EQ(c.y, want[k][1]) << k << " " << d;
        }
    }
    // -30 is the same as 330 degrees, which is nearest to 315, so it takes the last entry of the
    // table.
    EXPECT_EQ(MiniGame07_CostumeCorner(-30.0f).x, -176);
    // The sprite: piece 14 in animation 4 takes the corner of its facing,
    // any other piece (or 14 in another animation) the standard quad; both
    // scaled by the zoom plus the extra scale (0 across, -0.05 down).
    struct Sp {
        int n, nAnime;
        float l, t, r, b;
    };
    // Every quad is 256 by 256. At angle 90 the facing is 2, its corner is (-128, -252) and the
    // bottom edge is -252 + 256 = 4; the standard quad runs from -170 to 86.
    for (const Sp& c : {Sp{14, 4, -128, -252, 128, 4}, Sp{14, 1, -128, -170, 128, 86}, Sp{3, 4, -128, -170, 128, 86}}) {
        SCOPED_TRACE(testing::Message() << c.n << " in " << c.nAnime);
        MiniGame07_ResetPieces(c.n);
        SBoardPiece& p = g_BoardPiece[c.n];
        p.m_fX = 320;
        p.m_fZ = 240;
        p.m_fAngle = 90.0f;
        p.m_fShiftX = 4;
        p.m_nAnime = c.nAnime;
        g_BoardCamera.m_fZoom = 0.5f;
        g_BoardCamera.m_fScrollX = 0;
        g_BoardCamera.m_fScrollY = 0;
        SSprite s;
        MiniGame07_PieceSprite(c.n, 3.0f, &s);
        EXPECT_EQ(s.m_nLeft, c.l);
        EXPECT_EQ(s.m_nTop, c.t);
        EXPECT_EQ(s.m_nRight, c.r);
        EXPECT_EQ(s.m_nBottom, c.b);
        // The shift is added before the zoom, (320 + 4) * 0.5 = 162, but the height passed in is
        // added after it, 240 * 0.5 + 3 = 123.
        EXPECT_EQ(s.m_nX, 162);
        EXPECT_EQ(s.m_nY, 123);
        EXPECT_FLOAT_EQ(s.m_fScaleX, 0.5f);
        // The extra scale is added to the zoom and not multiplied: 0.5 - 0.05 = 0.45.
        EXPECT_FLOAT_EQ(s.m_fScaleY, 0.45f);
        MiniGame07_ResetPieces(c.n);
    }
}

TEST_F(DiceDraw, ForkArrowsShowFromTheThirdFrameAndFadeByTheirActiveByte)
{
    g_DiceGame.m_nGameState = DICE_STATE_PLAY;
    SBoardArrow& a = g_BoardMove.m_Arrow[0];
    a.m_bShown = 1;
    a.m_bActive = 1;
    a.m_fX = 300;
    a.m_fY = 200;
    a.m_fScale = 1.0f;
    a.m_fAngle = 90.0f;
    g_BoardMove.m_nState = MOVE_FORK;
    // Counts the arrow quads of the latest frame by their area of slot0, since other parts are
    // drawn from that sheet too.
    auto arrows = [&] {
        int n = 0;
        for (const testkit::RecordedDraw& d : DrawsOf("slot0"))
            n += HasUv(d, 0.25f, 0, 0.375f, 0.25f) ? 1 : 0;
        return n;
    };
    Frame();
    EXPECT_EQ(arrows(), 0);
    Frame();
    EXPECT_EQ(arrows(), 0);
    Frame();
    EXPECT_EQ(arrows(), 1);
    // One step of the frame delta, 16 * 0.01 = 0.16, so the two hidden frames before added
    // nothing. With the active byte at 0 the next frame takes the alpha back to 0.
    EXPECT_FLOAT_EQ(a.m_fAlpha, 0.16f);
    a.m_bActive = 0;
    Frame();
    EXPECT_FLOAT_EQ(a.m_fAlpha, 0.0f);
    // Away from the fork the count starts again.
    g_BoardMove.m_nState = MOVE_WALK;
    // One frame outside the fork state is enough to clear the count, so the next fork frame is a
    // first frame again and shows no arrow.
    Frame();
    g_BoardMove.m_nState = MOVE_FORK;
    a.m_bActive = 1;
    Frame();
    EXPECT_EQ(arrows(), 0);
    g_BoardMove.m_nState = MOVE_ROLL;
}

TEST_F(DiceDraw, TheMiniMapShowsTheBoardTheSquaresAndThePlayerAtATenth)
{
    SmallBoard();
    g_DiceGame.m_nGameState = DICE_STATE_PLAY;
    g_DiceGame.m_nChoice = DICE_CHOICE_MAP;
    g_MiniGame07.m_MapView.m_fAlpha = 0.7f;
    Frame();
    const auto map = DrawsOf("slot1");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_TRUE(HasUv(map[0], 0, 0, 0.80078125f, 0.80078125f));
    // 0.7 * 255 = 178.5, cut down to 178. The square icons have an alpha of their own, 0.5 * 255 =
    // 127.5, cut down to 127.
    EXPECT_EQ(V(map[0])[0].diffuse >> 24, 178u);
    // The squares' icons after the board's own (the last two of the sheet).
    const auto squares = DrawsOf("slot2");
    // Two draws for the squares on the board and two for their icons on the map, so index 2 is the
    // icon of square 0.
    ASSERT_EQ(squares.size(), 4u);
    // The map's origin is (115, 35) and board positions are divided by ten: square 0 at x 300
    // lands at 115 + 30, the player at (320, 240) at 115 + 32 and 35 + 24. The icon is 128 / 10 =
    // 12.8 wide.
    EXPECT_FLOAT_EQ(Centre(squares[2]).first, 115.0f + 30.0f);
    EXPECT_NEAR(V(squares[2])[1].x - V(squares[2])[0].x, 12.8f, 0.001f);
    EXPECT_EQ(V(squares[2])[0].diffuse >> 24, 127u);
    const auto icon = DrawsOf("slot3");
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_FLOAT_EQ(Centre(icon[0]).first, 115.0f + 32.0f);
    EXPECT_FLOAT_EQ(Centre(icon[0]).second, 35.0f + 24.0f);
}
