/*
 * Steps the board's presentation once per pass and then draws the frame for the current game
 * state. MiniGame07_Draw updates first, so fades and floating numbers move on even when a lost
 * device or a failed BeginScene stops the drawing. Board positions mostly go through the camera's
 * projection and then MiniGame07_Quad, which turns them into one sprite. There is no depth test to
 * lean on: the order of the calls in each state is the layering, and render states set by one step
 * stay in force for the next.
 */
#include "minigame/action/dice_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/battle.h"
#include "battle_script/battle_popup.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/cut_in.h"
#include "field/effect_calls.h"
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "field/portrait.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_move.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_links.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/dice_windows.h"
#include "minigame/casino/sprite_number.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/fade.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "script/script.h"
#include "ui/message_box.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"
#include "win_base.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kPlainSquare = 0xDD999999;
constexpr DWORD kBlendTitle = 0x22;
constexpr DWORD kBlendEffects = 0x422;
constexpr DWORD kFvfScreen = 324;
// Board texture slots by role.
constexpr int kSquareSheet = 2;
constexpr int kIconSheet = 7;

// Consecutive frames the fork arrows have been wanted (they show from the
// third on).
int s_nArrowFrames = 0;

// Hands out the address of the slot, not the texture in it, so that MiniGame07_Quad can tell a
// sheet that did not load and always sees what the slot holds now.
IDirect3DTexture8** Board(int nSlot) { return &g_DiceBoard.m_pTexture[nSlot]; }

void Filters(DWORD dwFilter)
{
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, dwFilter);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, dwFilter);
}

// Leaves linear filtering, the effects' blend and an alpha reference of 8 behind. Whatever is
// drawn next must either want these or set its own, as the title and play states do.
void Effects()
{
    Filters(D3DTEXF_LINEAR);
    CacheSetVertexShader(kFvfScreen);
    for (CDispList& list : g_DispList) {
        list.Sort();
        list.Draw();
    }
    SetBlendMode(kBlendEffects, 0);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
}

void TitlePicture()
{
    MiniGame07_Quad(&g_MiniGame07.m_pTitle, 0, 0, 0, 0, 640, 480, 0, 0, 0.6240234375f, 0.4677734375f, kWhite);
}

float ShakeOffset()
{
    // The struct starts zeroed, so the shake is 0 if the getter has nothing to fill in.
    SDiceEventPicture pic{};
    MiniGame07_GetEventPicture(&pic);
    return pic.m_fShake;
}

void Project(float x, float z, float* px, float* py) { g_BoardCamera.BoardToScreen(x, z, px, py); }

// Arrows belong to a fork in the player's move, but also to the two route states of the camera,
// which can hold while no move is under way.
bool ArrowsWanted()
{
    const int s = g_BoardCamera.m_nState;
    return s == CAMERA_ROUTE || s == CAMERA_ROUTE_NEAR || g_BoardMove.m_nState == MOVE_FORK;
}

// What every pass ends with: the portraits, the windows, the command
// panel (where the state shows it) and the pointer.
void Overlays(bool bPanel)
{
    DrawPortraits();
    DrawAllWindows();
    if (bPanel)
        g_StatusPanel.Draw();
    DrawMouseCursor();
}

void FramePresent()
{
    DrawFpsCounter();
    g_pd3dDevice->EndScene();
    const bool bLimit = g_Config.byFpsMode == 1;
    // With the limit on, the wait comes after EndScene and before Present, so a finished picture
    // is held back until its time. Messages are pumped meanwhile to keep the window answering.
    if (bLimit)
        while (!g_FrameTimer.IsIntervalDone(FRAME_LIMIT_TIMER)) {
            PumpMessages();
            Sleep(0);
        }
    g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
    // The interval starts again only once the picture is out, so the next pass's own work counts
    // toward it instead of being added to it.
    if (bLimit)
        g_FrameTimer.SetInterval(FRAME_LIMIT_TIMER, FRAME_LIMIT_MS);
}

}  // namespace

void MiniGame07_Quad(IDirect3DTexture8** ppTexture, float x, float y, float l, float t, float r, float b, float u0,
                     float v0, float u1, float v1, DWORD dwColour, float sx, float sy, float fTurn)
{
    // A sheet that did not load draws nothing (not with the texture bound
    // before).
    if (ppTexture && !*ppTexture)
        return;
    SSprite s;
    // Corners are cut to whole pixels toward zero and are not clamped, so callers must keep them
    // within a SHORT. A side of 51.5 becomes 51.
    s.Set(static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(r), static_cast<SHORT>(b), u0, v0, u1, v1,
          dwColour, 0);
    // A position far off the view may not fit a SHORT, and such a conversion has no defined
    // result. Held at 30000 it fits and is still far outside the 640 by 480 screen.
    const auto clampPos = [](float v) { return static_cast<SHORT>(std::clamp(v, -30000.0f, 30000.0f)); };
    s.SetPos(clampPos(x), clampPos(y));
    s.SetScale(sx, sy);
    s.SetRotation(fTurn);
    s.m_ppTexture = ppTexture;
    s.Draw();
}

// ---- the pass's update ----

void MiniGame07_UpdatePresentation()
{
    // A script pause freezes every step below, fades included, while MiniGame07_Draw goes on to
    // draw the frozen picture.
    if (g_nScriptPause)
        return;
    const float fMs = MiniGame07_FrameMs();
    UpdateFade(fMs);
    UpdateLetterbox(fMs);
    UpdateCutIns(fMs);
    g_StatusPanel.Update(fMs);
    // The message window and the balloon step with the window list.
    MiniGame07_UpdateShake();
    MiniGame07_UpdateInfoText();
    g_MiniGame07.m_Face.Update(fMs);
    MiniGame07_UpdateBattleView();
    // Only pieces from the first enemy index on, and only those on the board, step their walk
    // cycle here; lower indices are left out.
    for (int i = BOARD_FIRST_ENEMY_PIECE; i < BOARD_PIECES; ++i)
        if (g_BoardPiece[i].m_nState == PIECE_ON_BOARD)
            g_BoardPiece[i].UpdateCycle();
    for (CBattleConditioMsg& m : g_BtConditionMsg)
        m.Update(fMs);
    UpdateEffects(fMs);
    // The pieces' fades, icons and floating numbers step here rather than
    // where they are drawn, so that the waits on them end in every state
    // and while the device is lost.
    for (SBoardPiece& p : g_BoardPiece)
        p.StepPresentation();
}

// ---- board parts ----

void MiniGame07_DrawCells()
{
    const float fZoom = g_BoardCamera.m_fZoom;
    // The extra pixel closes seams that the cutting to whole pixels would open. With neighbours
    // 50.5 apart at 10.9 and 61.4, the quads start at 10 and 61; a side of 50 would end at 60 and
    // leave a gap, 51 meets the next cell.
    const float fSide = fZoom * BOARD_CELL_SIZE + 1.0f;
    for (int col = 0; col < BOARD_GRID; ++col)
        for (int row = 0; row < BOARD_GRID; ++row) {
            if (g_DiceBoard.m_byGrid[col][row] != 1)
                continue;
            float x, y;
            Project(g_DiceBoard.m_afGridOrigin[col][row][0], g_DiceBoard.m_afGridOrigin[col][row][1], &x, &y);
            MiniGame07_Quad(&g_DiceBoard.m_pCell[col][row], x, y, 0, 0, fSide, fSide, 0, 0, 1, 1, kWhite);
        }
}

// Types outside 3 to 6 share the top left cell, so an unknown type still gets a valid icon. Each
// cell is 128 texels of 256: type 5 gives (128, 0), which the callers turn into u 0.5 to 1 and v 0
// to 0.5.
POINT MiniGame07_SquareCell(int nType)
{
    switch (nType) {
    case 3:
    case 4: return POINT{128, 128};
    case 5: return POINT{128, 0};
    case 6: return POINT{0, 128};
    default: return POINT{0, 0};
    }
}

void MiniGame07_DrawSquares()
{
    const CDiceBoard& b = g_DiceBoard;
    const float fZoom = g_BoardCamera.m_fZoom;
    const DWORD dwWhite = MakeAlphaWhite(0.9f);
    // The second bound keeps the loop inside the array even if the count is larger than it.
    for (int i = 0; i < b.m_nSquareCount && i < BOARD_SQUARES; ++i) {
        const SBoardSquare& sq = b.m_Square[i];
        float x, y;
        Project(sq.m_fX, sq.m_fZ, &x, &y);
        // A square reaches 64 pixels from its centre at zoom 1, so the margin of 100 drops only
        // squares wholly out of view. That holds up to a zoom of about 1.56; a nearer zoom would
        // need a wider margin.
        if (x < -100.0f || x > 740.0f || y < -100.0f || y > 580.0f)
            continue;
        const POINT c = MiniGame07_SquareCell(sq.m_nType);
        MiniGame07_Quad(Board(kSquareSheet), x, y, -64, -64, 64, 64, c.x / 256.0f, c.y / 256.0f, (c.x + 128) / 256.0f,
             (c.y + 128) / 256.0f, sq.m_nType == SQUARE_PLAIN ? kPlainSquare : dwWhite, fZoom, fZoom);
    }
}

void MiniGame07_DrawEventPicture()
{
    SDiceEventPicture pic{};
    MiniGame07_GetEventPicture(&pic);
    if (!pic.m_bShown)
        return;
    // The texture corners are 400/512 and 300/512, matching the 400 by 300 quad. The shake moves
    // only the height, and the scale works about the centre at (320, 200).
    MiniGame07_Quad(&g_DiceBoard.m_pAreaPicture, 320, 200 + pic.m_fShake, -200, -150, 200, 150, 0, 0, 0.78125f, 0.5859375f,
         MakeAlphaWhite(pic.m_fAlpha), pic.m_fScale, pic.m_fScale);
}

std::vector<int> MiniGame07_VisiblePieces()
{
    std::vector<int> v;
    for (int i = 0; i < BOARD_PIECES; ++i) {
        const SBoardPiece& p = g_BoardPiece[i];
        if (p.m_nState != PIECE_ON_BOARD && p.m_nState != PIECE_CHEST)
            continue;
        float x, y;
        Project(p.m_fX, p.m_fZ, &x, &y);
        // The test is on the piece's board point, not on its sprite's edges: x from -180 to 820
        // and y from -60 to 540 pass.
        if (std::fabs(x - 320.0f) <= 500.0f && std::fabs(y - 240.0f) <= 300.0f)
            v.push_back(i);
    }
    const float fScrollY = g_BoardCamera.m_fScrollY;
    std::stable_sort(v.begin(), v.end(), [fScrollY](int a, int b) {
        return g_BoardPiece[a].m_fZ - fScrollY < g_BoardPiece[b].m_fZ - fScrollY;
    });
    return v;
}

POINT MiniGame07_CostumeCorner(float fAngle)
{
    constexpr POINT kCorner[8] = {{-128, -206}, {-177, -242}, {-128, -252}, {-79, -242},
                                  {-60, -218},  {-80, -194},  {-128, -221}, {-176, -194}};
    // Adding half a sector centres each of the eight 45 degree sectors on its direction. 350
    // becomes 372, then 12, sector 0; 30 becomes 52, sector 1. The remainder keeps the sign, so
    // -30 gives -7, which the next step lifts to 353, sector 7.
    int a = static_cast<int>(fAngle + 22.5f) % 360;
    if (a < 0)
        a += 360;
    return kCorner[a / 45];
}

void MiniGame07_DrawPieces()
{
    const float fZoom = g_BoardCamera.m_fZoom;
    const float fShake = ShakeOffset();
    for (int i : MiniGame07_VisiblePieces()) {
        SBoardPiece& p = g_BoardPiece[i];
        // Hidden pieces are still in the list from MiniGame07_VisiblePieces; they drop out only
        // here.
        if (p.m_bHidden)
            continue;
        float x, y;
        Project(p.m_fX, p.m_fZ, &x, &y);
        const DWORD dwColour = MakeAlphaWhite(p.m_fAlpha);
        if (p.m_nState == PIECE_CHEST) {
            // Chest frames are stacked 100 texels apart in a column of the shared sheet: frame 2
            // runs from 200/512 to 300/512. Frames above 4 would reach past the sheet's end.
            const float v = static_cast<float>(p.m_wPtn) * 100.0f;
            MiniGame07_Quad(Board(BOARD_TEX_SHARED), x, y, -50, -70, 50, 30, 0.78125f, v / 512.0f, 0.9765625f,
                 (v + 100.0f) / 512.0f, dwColour, fZoom, fZoom);
            continue;
        }
        // Drawn first so that it lies under the chip. It takes neither the shake nor the piece's
        // shift, so it stays on the board point while the chip moves, and it shows even when the
        // chip has no texture.
        MiniGame07_Quad(Board(BOARD_TEX_SHARED), x, y, -16, -16, 16, 16, 0.5f, 0, 0.5625f, 0.0625f, dwColour, fZoom, fZoom);
        IDirect3DTexture8* pChip =
            MiniGame07_GetChipTexture(p.m_wChipSlot, MiniGame07_ChipFrame(p.m_wPtn, p.m_fAngle, p.m_bMoving != 0));
        if (!pChip)
            continue;
        // The piece's sprite carries no texture slot of its own, so the page is bound by hand, and
        // only after the small quad above, which uses another sheet.
        g_TextureCache.SetTexture(0, pChip);
        SSprite s;
        MiniGame07_PieceSprite(i, fShake, &s);
        s.Draw();
    }
}

void MiniGame07_PieceSprite(int nPiece, float fShake, SSprite* pSprite)
{
    const SBoardPiece& p = g_BoardPiece[nPiece];
    const float fZoom = g_BoardCamera.m_fZoom;
    float x, y;
    Project(p.m_fX, p.m_fZ, &x, &y);
    // A 256 square with the board point 170 down from its top edge, so that the figure stands on
    // the point instead of being centred on it.
    float l = -128, t = -170, r = 128, b = 86;
    if (nPiece == 14 && p.m_nAnime == 4) {
        const POINT c = MiniGame07_CostumeCorner(p.m_fAngle);
        l = static_cast<float>(c.x);
        t = static_cast<float>(c.y);
        r = l + 256;
        b = t + 256;
    }
    pSprite->Set(static_cast<SHORT>(l), static_cast<SHORT>(t), static_cast<SHORT>(r), static_cast<SHORT>(b), 0, 0, 1,
                 1, MakeAlphaWhite(p.m_fAlpha), 0);
    // The shift is in board units and grows with the zoom, while the shake is in screen pixels and
    // does not. The clamp serves the same end as in MiniGame07_Quad.
    pSprite->SetPos(static_cast<SHORT>(std::clamp(x + fZoom * p.m_fShiftX, -30000.0f, 30000.0f)),
                    static_cast<SHORT>(std::clamp(y + fZoom * p.m_fShiftZ + fShake, -30000.0f, 30000.0f)));
    // The extra scales are added to the zoom, not multiplied: zoom 0.8 with 0.25 extra draws at
    // 1.05.
    pSprite->SetScale(fZoom + p.m_fExtraScaleX, fZoom + p.m_fExtraScaleY);
}

void MiniGame07_DrawPieceIcons()
{
    const SBoardPiece* pPlayer = GetBoardPiece(g_DiceGame.m_nCharacter);
    // The current character's marker height lifts the icons of all pieces, not just its own; with
    // no such piece they are not lifted.
    const float fMarker = pPlayer ? static_cast<float>(pPlayer->m_nMarker) : 0.0f;
    for (SBoardPiece& p : g_BoardPiece) {
        if (p.m_nState == PIECE_ON_BOARD && p.m_bIconShown) {
            const int n = p.m_nIconCell;
            // Cells are 32 texels, eight to a row: cell 10 is column 2, row 1, so u is 64 and v is
            // 32.
            const float u = static_cast<float>(n % 8 * 32), v = static_cast<float>(n / 8 * 32);
            MiniGame07_Quad(Board(kIconSheet), p.m_fX - g_BoardCamera.m_fScrollX, p.m_fZ - fMarker - g_BoardCamera.m_fScrollY, -16,
                 -16, 16, 16, u / 256.0f, v / 256.0f, (u + 32) / 256.0f, (v + 32) / 256.0f, MakeAlphaWhite(p.m_fIconAlpha),
                 0.9f, 0.9f);
        }
        // Outside the test above, so the numbers of a piece that has left the board are still
        // handed to their drawing.
        for (const SBoardNumber& s : p.m_Number)
            s.Draw(Board(BOARD_TEX_SHARED));
    }
}

void MiniGame07_DrawArrows()
{
    if (!ArrowsWanted()) {
        // A single frame without arrows starts the count again, so each new showing waits its two
        // frames.
        s_nArrowFrames = 0;
        return;
    }
    if (++s_nArrowFrames < 3)
        return;
    const float fStep = MiniGame07_FrameMs() * 0.01f;
    for (SBoardArrow& a : g_BoardMove.m_Arrow) {
        if (!a.m_bShown)
            continue;
        // The arrows fade here and not in the presentation update, so their alpha holds still
        // whenever they are not drawn. A 16 ms frame moves it by 0.16, a full fade takes about 100
        // ms.
        a.m_fAlpha = a.m_bActive ? std::min(a.m_fAlpha + fStep, 1.0f) : std::max(a.m_fAlpha - fStep, 0.0f);
        MiniGame07_Quad(Board(BOARD_TEX_SHARED), a.m_fX - g_BoardCamera.m_fScrollX, a.m_fY - g_BoardCamera.m_fScrollY, -32, -64,
             32, 64, 0.25f, 0, 0.375f, 0.25f, MakeAlphaWhite(a.m_fAlpha), a.m_fScale, a.m_fScale, a.m_fAngle);
    }
}

void MiniGame07_DrawStepPanel()
{
    // Stepped before the flag is read, so a change to the panel shows in this same frame.
    MiniGame07_UpdateStepPanel();
    const CBoardMove& m = g_BoardMove;
    if (!m.m_bShowSteps)
        return;
    MiniGame07_Quad(Board(BOARD_TEX_SHARED), 404, 10, 0, 0, 256, 128, 0, 0.5f, 0.5f, 0.75f, MakeAlphaWhite(m.m_fStepsAlpha), 0.8f,
         0.8f);
    char sz[16];
    // The clamp keeps two digits: 7 prints as 07, 120 as 99 and -3 as 00.
    std::snprintf(sz, sizeof(sz), "%02d", std::clamp(m.m_nSteps, 0, 99));
    DrawSpriteNumber(485, 75, m.m_fStepsAlpha, nullptr, sz, *Board(BOARD_TEX_SHARED));
}

void MiniGame07_DrawMiniMap(float fAlpha)
{
    const CDiceBoard& b = g_DiceBoard;
    MiniGame07_Quad(Board(BOARD_TEX_MAP), 115, 35, 0, 0, 410, 410, 0, 0, 0.80078125f, 0.80078125f, MakeAlphaWhite(fAlpha));
    // Squares stay 0.2 fainter than the map, so in a fade they appear only once the map has passed
    // 0.2. The floor keeps the alpha from going negative.
    const DWORD dwSquare = MakeAlphaWhite(std::max(fAlpha - 0.2f, 0.0f));
    for (int i = 0; i < b.m_nSquareCount && i < BOARD_SQUARES; ++i) {
        const SBoardSquare& sq = b.m_Square[i];
        const POINT c = MiniGame07_SquareCell(sq.m_nType);
        // The map shows the board at a tenth of its size from the corner (115, 35): a square at
        // (2050, 1000) lands on (320, 135), and its 128 pixel icon shrinks to about 13.
        MiniGame07_Quad(Board(kSquareSheet), 115 + sq.m_fX * 0.1f, 35 + sq.m_fZ * 0.1f, -64, -64, 64, 64, c.x / 256.0f,
             c.y / 256.0f, (c.x + 128) / 256.0f, (c.y + 128) / 256.0f, dwSquare, 0.1f, 0.1f);
    }
    const SBoardPiece* p = GetBoardPiece(g_DiceGame.m_nCharacter);
    if (p && p->m_nState == PIECE_ON_BOARD)
        MiniGame07_Quad(Board(BOARD_TEX_ICON), 115 + p->m_fX * 0.1f, 35 + p->m_fZ * 0.1f, -16, -16, 16, 16, 0, 0, 1, 1,
             MakeAlphaWhite(fAlpha));
}

// ---- the frame ----

void MiniGame07_Draw()
{
    g_GameState.m_dwFlags &= ~DICE_FLAG_RELEASED;
    MiniGame07_UpdatePresentation();
    if (!CheckDeviceLost() || !g_pd3dDevice)
        return;
    // Returning here also skips FramePresent, so EndScene is not called for a scene that did not
    // begin.
    if (FAILED(g_pd3dDevice->BeginScene()))
        return;
    // The lists must be emptied before the effects go in, or the last frame's entries would be
    // drawn again by Effects.
    ClearDispLists();
    SubmitEffects(false);
    ClearScreen(0);
    // The board's sprites blend by their alpha whatever the last frame left.
    SetBlendMode(kBlendTitle, 0);
    const int nChoice = g_DiceGame.m_nChoice;
    switch (g_DiceGame.m_nGameState) {
    case DICE_STATE_TITLE:
        Effects();
        DrawLetterbox();
        // Effects has left its own blend set, so the title's is put back before the picture.
        SetBlendMode(kBlendTitle, 0);
        TitlePicture();
        DrawFade(0);
        Overlays(false);
        break;
    case DICE_STATE_SELECT:
        Effects();
        DrawLetterbox();
        DrawFade(0);
        Overlays(true);
        break;
    case DICE_STATE_PLAY:
        Filters(D3DTEXF_LINEAR);
        MiniGame07_DrawCells();
        Filters(D3DTEXF_LINEAR);
        CacheSetVertexShader(kFvfScreen);
        MiniGame07_DrawSquares();
        // During an ability the fade goes in here, over cells and squares but under the pieces, so
        // the board darkens and the figures stay bright. Otherwise it is drawn further down over
        // all of them; the two tests are opposites, so it is drawn once.
        if (nChoice == DICE_CHOICE_ABILITY)
            DrawFade(0);
        MiniGame07_DrawEventPicture();
        MiniGame07_DrawPieces();
        MiniGame07_DrawPieceIcons();
        MiniGame07_DrawArrows();
        if (nChoice != DICE_CHOICE_ABILITY)
            MiniGame07_DrawStepPanel();
        g_MiniGame07.m_Face.Draw();
        MiniGame07_DrawBattleGauges();
        g_Battle.DrawPopups();
        // The effects (the dice among them) over the pieces and panels.
        Effects();
        Filters(D3DTEXF_POINT);
        DrawCutIns();
        DrawLetterbox();
        if (nChoice != DICE_CHOICE_ABILITY)
            DrawFade(0);
        // Drawn after the fade, because opening the map dims the board with a partial fade that
        // must not darken the map itself.
        if (nChoice == DICE_CHOICE_MAP)
            MiniGame07_DrawMiniMap(g_MiniGame07.m_MapView.m_fAlpha);
        Overlays(true);
        break;
    case DICE_STATE_GAME_OVER:
        MiniGame07_DrawCells();
        MiniGame07_DrawSquares();
        MiniGame07_DrawEventPicture();
        MiniGame07_DrawPieces();
        MiniGame07_DrawPieceIcons();
        MiniGame07_DrawArrows();
        MiniGame07_DrawBattleGauges();
        Filters(D3DTEXF_POINT);
        DrawCutIns();
        DrawLetterbox();
        DrawFade(0);
        // Unlike in play, the face and the effects come after the fade here and keep their
        // brightness while the board is dimmed.
        g_MiniGame07.m_Face.Draw();
        Effects();
        Overlays(true);
        break;
    case DICE_STATE_GOAL:
        Effects();
        DrawLetterbox();
        SetBlendMode(kBlendEffects, 0);
        CacheSetRenderState(D3DRS_ALPHAREF, 8);
        TitlePicture();
        DrawFade(0);
        Overlays(false);
        break;
    default:
        break;
    }
    // Reached from the default case too, so an unknown state still ends its scene and shows the
    // cleared screen.
    FramePresent();
}
