// Stand-ins for battle services that are being built elsewhere: the number
// renderer of the battle and the six battle system textures. Each logs its
// name once and does nothing more than is written here.
#pragma once

#include "win_types.h"

struct IDirect3DTexture8;

// A number of up to five digits on the 640 x 480 screen.
void DrawBattleNumber(int nValue, float x, float y, float fWidth, float fHeight, int nStyle, float fOverlap,
                      bool bCentred, DWORD dwColor, DWORD dwColor2);

// Battle system texture n (0..5; 3 is the symbol sheet); null when none.
IDirect3DTexture8* GetBattleTexture(int n);
void SetBattleTexture(int n, IDirect3DTexture8* pTexture);
