/*
 * Turns an icon number into its sheet cell: icon 7 is row 1, column 2, so left is 192.
 */
#include "menu/char_icon.h"

void GetCharIconRect(int nIcon, RECT* pRect)
{
    if (nIcon < 0 || nIcon >= CHAR_ICON_COUNT || !pRect)
        return;
    const int nRow = nIcon / 5;
    const int nColumn = nIcon % 5;
    pRect->left = nColumn * CHAR_ICON_WIDTH;
    pRect->right = pRect->left + CHAR_ICON_WIDTH;
    pRect->top = nRow * 129;
    pRect->bottom = nRow * 128 + 128;
}
