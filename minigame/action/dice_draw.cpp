// A stand-in for the board's drawing until the game's shell draws it: the
// pass's updates of the pieces and effects, and a frame holding only the
// windows, the fade and the pointer.
#include "minigame/action/dice_draw.h"

#include "core/debug_log.h"
#include "core/mouse_cursor.h"
#include "field/field_frame.h"
#include "field/effect_work.h"
#include "minigame/action/board_piece.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "ui/window_manager.h"

void MiniGame07_UpdatePieces()
{
    const float fMs = MiniGame07_FrameMs();
    UpdateFade(fMs);
    for (int i = BOARD_FIRST_ENEMY_PIECE; i < BOARD_PIECES; ++i)
        if (g_BoardPiece[i].m_nState == PIECE_ON_BOARD)
            g_BoardPiece[i].UpdateCycle();
    UpdateEffects(fMs);
    for (SBoardPiece& p : g_BoardPiece)
        p.StepPresentation();
}

void MiniGame07_Draw()
{
    static bool s_bLogged;
    if (!s_bLogged) {
        s_bLogged = true;
        DebugPrintf("MiniGame07_Draw: stand-in until the board's drawing is built\n");
    }
    MiniGame07_UpdatePieces();
    if (!CheckDeviceLost() || !g_pd3dDevice)
        return;
    g_pd3dDevice->BeginScene();
    ClearScreen(0);
    DrawAllWindows();
    DrawFade(0);
    DrawMouseCursor();
    g_pd3dDevice->EndScene();
    g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}
