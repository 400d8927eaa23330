// The dice board game's frame, which every modal step of the game calls
// once a pass: the pass's update of the presentation, then the drawing of
// the game state (the select and title over black, the board with its
// cells, squares, pieces, arrows and panels, the map view, the goal).
#pragma once

#include <vector>

#include "win_types.h"

struct IDirect3DTexture8;

// A quad around (x, y) on the virtual screen from (l, t) to (r, b), scaled
// and turned about that point; a texture that did not load draws nothing.
void MiniGame07_Quad(IDirect3DTexture8** ppTexture, float x, float y, float l, float t, float r, float b, float u0,
                     float v0, float u1, float v1, DWORD dwColour, float sx = 1.0f, float sy = 1.0f, float fTurn = 0.0f);

void MiniGame07_Draw();
// What changes each pass before the drawing: fades, letterbox, cut-ins,
// panels, windows, the board battle's view, the pieces' walk cycles,
// fades, icons and floating numbers, the effects.
void MiniGame07_UpdatePresentation();

// ---- the parts of a board frame (the passes call them in their order) ----
void MiniGame07_DrawCells();
void MiniGame07_DrawSquares();
void MiniGame07_DrawEventPicture();
// The pieces in state 2 or 3 near the view, lowest on the screen last.
void MiniGame07_DrawPieces();
void MiniGame07_DrawPieceIcons();
void MiniGame07_DrawArrows();
void MiniGame07_DrawStepPanel();
void MiniGame07_DrawMiniMap(float fAlpha);

// The pieces a frame draws, in drawing order (what MiniGame07_DrawPieces
// draws): state 2 or 3, within 500 pixels across and 300 down of the
// screen's centre, sorted by board z less the scroll (equal keys keep
// their index order).
std::vector<int> MiniGame07_VisiblePieces();
// The chip sprite of a piece as the frame draws it (the caller binds its
// chip page): its quad, place (moved down by the shake) and scale.
void MiniGame07_PieceSprite(int nPiece, float fShake, struct SSprite* pSprite);
// The corner of piece 14's own quad while it plays animation 4, by its
// facing.
POINT MiniGame07_CostumeCorner(float fAngle);
// Square-icon cell (texels of the 256 sheet) of a square type.
POINT MiniGame07_SquareCell(int nType);
