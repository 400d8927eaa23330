// The dice board game's frame, which every modal step of the game calls
// once a pass; it first runs the pass's update of the presentation.
#pragma once

void MiniGame07_Draw();
// What the frame updates of the board's pieces and effects each pass:
// the screen fade, the effects, the walk cycle of the board's pieces, and
// every piece's fade, icon and floating numbers.
void MiniGame07_UpdatePieces();
