#include "minigame/casino/casino_sheets.h"

#include <cstring>

namespace {

struct SCellList {
    SSheetCell* pCells;
    int nMax;
    int nCount = 0;
    void Add(const SSheetCell& c)
    {
        if (nCount < nMax)
            pCells[nCount] = c;
        ++nCount;
    }
};

}  // namespace

int ListSheetCells(const char* pszSheet, SSheetCell* pCells, int nMax)
{
    SCellList l{pCells, nMax};
    if (std::strcmp(pszSheet, CARD_SHEET) == 0) {
        l.Add(CARD_BACK_CELL);
        l.Add(CARD_FACE_CELL);
        for (int s = 0; s < 4; ++s)
            l.Add(CardSuitCell(s));
        for (int row = 0; row < 2; ++row)
            for (int r = 1; r <= 13; ++r)
                l.Add(CardRankCell(r, row));
        for (int s = 0; s < 4; ++s)
            l.Add(CardAceCell(s));
        for (int s = 0; s < 4; ++s)
            l.Add(CardPictureCell(s));
        for (int s = 0; s < 4; ++s)
            l.Add(CardSmallSuitCell(s));
    } else if (std::strcmp(pszSheet, TABLE_SHEET) == 0) {
        l.Add(TABLE_CELL);
        l.Add(PLAYER_PLATE_CELL);
        l.Add(DEALER_PLATE_CELL);
    } else if (std::strcmp(pszSheet, SHARED_SHEET) == 0) {
        for (int b = 0; b < 4; ++b) {
            l.Add(PanelButtonCell(b, true));
            l.Add(PanelButtonCell(b, false));
        }
        l.Add(PLAYER_LABEL_CELL);
        l.Add(DEALER_LABEL_CELL);
        for (int d = 0; d < 10; ++d)
            l.Add(DigitCell(d));
    } else if (std::strcmp(pszSheet, BANNER_SHEET) == 0) {
        for (int r = 0; r < BANNER_ROWS; ++r)
            l.Add(BannerCell(r));
    } else if (std::strcmp(pszSheet, ROUND_SHEET) == 0) {
        for (int m = 0; m < 3; ++m)
            l.Add(RoundMarkCell(m));
        for (int r = 0; r < 7; ++r)
            l.Add(RoundIndexCell(r));
    }
    return l.nCount;
}
