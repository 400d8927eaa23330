/*
 * Shows what is known of the target battle object, with most facts gated by bits of m_wOptions.
 * OpenAnalysisWindow stores the options and detail level; Open then sizes the window from them and
 * marks it dirty. DrawContents paints text and icons onto the surface only while that mark stands,
 * whereas Draw adds the condition icons on each call. Both look the target up again by its number
 * and stop if it is not found.
 */
#include "battle_script/bt_analysis.h"

#include <cstdio>
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_present.h"
#include "battle/battle_present_placeholders.h"
#include "battle_script/screen_util.h"
#include "script/game_state.h"
#include "ui/window_manager.h"

CBattleAnalysisWindow g_BattleAnalysisWindow;

namespace {

constexpr int FLAG_WIDE_VIEW = 9703;
constexpr int kWeight = 400;
const char kSeparator[] = "◆━━━━━━━━━━━━━━◆";
// The element-rate fields in the order shown (the rate table's index).
constexpr int kRateOrder[7] = {7, 6, 5, 4, 1, 3, 2};
// Each icon is 63 minus the kRateOrder entry at the same place (7 gives 56, 1 gives 62), so both
// tables keep one order.
constexpr int kCrystalIcon[7] = {56, 57, 58, 59, 62, 60, 61};

bool EpisodeRuns()
{
    const BYTE b = g_GameState.m_bySysWork66;
    return b != 255 && b != 16;
}

bool EpisodeKeepsWide(DWORD dwSet) { return dwSet == 900 || dwSet == 904 || dwSet == 905 || dwSet == 907; }

}  // namespace

void CBattleAnalysisWindow::Open(int x, int y, int nAttacker, int nTarget)
{
    SetFontSize(0);
    if (IsScenarioFlag(g_GameState, FLAG_WIDE_VIEW))
        m_wOptions |= ANALYSIS_WIDE;
    // Comes after the flag test, so a running episode overrides both the flag and a wide option
    // from the caller, except in the four battle sets that keep it.
    if (EpisodeRuns() && !EpisodeKeepsWide(g_Battle.m_dwBtlSetNo))
        m_wOptions &= static_cast<WORD>(~ANALYSIS_WIDE);
    const bool bWide = (m_wOptions & ANALYSIS_WIDE) != 0;
    // Wide mode adds four rows to make room for three more element rates.
    const int nRows = m_nDetail == 1 ? (bWide ? 28 : 24) : (bWide ? 15 : 11);
    SetGeometry(x, y, 32, nRows);
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, true);
    m_nAttacker = nAttacker;
    m_nTarget = nTarget;
    m_wState |= WINDOW_DIRTY;
}

void CBattleAnalysisWindow::Draw()
{
    CWindow::Draw();
    const SBtObjWork* p = BtObj(m_nTarget);
    if (!p)
        return;
    // Condition icons from the battle sheet, right to left.
    BindTexture0(GetBattleTexture(0));
    static const int kX[3] = {110, 94, 78};
    int k = 0;
    // Icons fill from x 110 leftwards in rising condition number; after the third, further
    // conditions are not shown.
    for (int i = 1; i <= 32 && k < 3; ++i) {
        const DWORD bit = ConditionBit(i);
        if (!bit || !FindCondition(p, bit))
            continue;
        DrawConditionIcon(i, m_fX + 16.0f + kX[k], m_fY + 16.0f + 34.0f, m_dwColor);
        ++k;
    }
}

void CBattleAnalysisWindow::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    SBtObjWork* p = BtObj(m_nTarget);
    if (!p)
        return;
    ClearSurface();
    char sz[96];
    SetFontSize(1);
    PutText(0, 0, p->pDisp ? p->pDisp->Chr.m_szName : p->szName, 0, kWeight);
    SetFontSize(0);
    PutText(0, 14, kSeparator, 8, kWeight);
    SetFontSize(1);
    PutText(0, 22, "HP:", 11, kWeight);
    if (m_wOptions & ANALYSIS_HP)
        std::snprintf(sz, sizeof(sz), "       %6d／%6d", p->Status.m_nHP, p->Status.m_nMaxHP);
    else
        std::snprintf(sz, sizeof(sz), "  ??????／??????");
    // Label and value share one origin but not one colour; the leading blanks of the value step
    // over the label.
    PutText(0, 22, sz, 0, kWeight);
    PutText(0, 36, "Condition:", 11, kWeight);
    const bool w = (m_wOptions & ANALYSIS_WIDE) != 0;
    if (m_wOptions & ANALYSIS_ELEMENTS) {
        PutText(0, 50, "属性攻撃有効率(%):", 11, kWeight);
        const int n = w ? 7 : 4;
        for (int i = 0; i < n; ++i) {
            const int nRate = p->wElementRate[kRateOrder[i]];
            const int y = 62 + 12 * i;
            std::snprintf(sz, sizeof(sz), "%3d", nRate);
            PutText(16, y, sz, 0, kWeight);
            // One icon for each full 25 percent, at most eight: a rate of 130 fills 5, and 200 or
            // more fills all 8.
            const int nFull = nRate / 25 < 8 ? nRate / 25 : 8;
            for (int c = 0; c < 8; ++c)
                DrawIcon(36 + 11 * c, y, c < nFull ? 82 + i : 81);
        }
    }
    if (m_nDetail != 1)
        return;
    if (m_wOptions & ANALYSIS_CP) {
        PutText(0, 34, "CP:", 11, kWeight);
        std::snprintf(sz, sizeof(sz), "              %3d／  %3d", p->Status.m_wCP, p->Status.m_wCPMax);
        PutText(108, 34, sz, 0, kWeight);
    }
    SetFontSize(0);
    // The lower part moves down 38 pixels in wide mode, where the last rate row is at 62 + 12 * 6
    // = 134 instead of 98.
    PutText(0, w ? 152 : 114, kSeparator, 8, kWeight);
    SetFontSize(1);
    PutText(0, w ? 160 : 122, "Exp:", 11, kWeight);
    if (m_wOptions & ANALYSIS_EXP) {
        std::snprintf(sz, sizeof(sz), "                 %4d", CalcExpGain(BtObj(m_nAttacker), p));
        PutText(0, w ? 160 : 122, sz, 0, kWeight);
    }
    PutText(0, w ? 172 : 134, "Kiral:", 11, kWeight);
    for (int i = 0; i < 7; ++i)
        DrawIcon(2 + 18 * i, w ? 184 : 146, kCrystalIcon[i]);
    FormatKiralRow(p->byKiralDrop, m_wOptions, sz, sizeof(sz));
    PutText(0, w ? 200 : 162, sz, 0, kWeight);
    SetFontSize(0);
    PutText(0, w ? 210 : 172, kSeparator, 8, kWeight);
    SetFontSize(1);
    if (m_wOptions & ANALYSIS_NOTE) {
        if (p->szText2[0])
            PutTextCodes(0, w ? 220 : 182, p->szText2, 0, kWeight, true);
    }
}

void OpenAnalysisWindow(int x, int y, int nAttacker, int nTarget, DWORD dwOptions, int nDetail)
{
    CBattleAnalysisWindow& a = g_BattleAnalysisWindow;
    RemoveWindow(&a);
    // Must be set before Open, which picks the row count from the options and detail level and may
    // change the wide bit.
    a.m_wOptions = static_cast<WORD>(dwOptions);
    a.m_nDetail = nDetail;
    a.Open(x, y, nAttacker, nTarget);
}

void CloseAnalysisWindow() { g_BattleAnalysisWindow.Close(); }

void FormatKiralRow(const BYTE* k, WORD wOptions, char* pOut, int nSize)
{
    // Each slot is three characters wide in both forms, which keeps the columns in step as long as
    // the amounts stay below 100.
    if (wOptions & ANALYSIS_KIRAL)
        std::snprintf(pOut, nSize, " %2d %2d %2d %2d %2d %2d %2d", k[0], k[1], k[2], k[3], k[4], k[5], k[6]);
    else
        std::snprintf(pOut, nSize, " ?? ?? ?? ?? ?? ?? ??");
}
