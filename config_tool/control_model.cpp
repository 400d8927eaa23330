/*
 * Keeps dialogs and their controls in memory and turns user actions into messages for a dialog
 * procedure. The setters look a control up with Find, change its data and send nothing; the
 * user-action functions first pass Accepts, then change the state and call Send last, so the
 * procedure already reads the new state. A parent owns its children through m_Children, while a
 * top-level dialog lives until DestroyDialogModel deletes it. The global focus record points at a
 * dialog without owning it, so destruction has to clear it.
 */
#include "config_tool/control_model.h"

#include <algorithm>

#include "win_base.h"

SDialogFocus g_DialogFocus;

CDialogModel::CDialogModel(int nTemplate, int nWidth, int nHeight)
    : m_nTemplate(nTemplate), m_nWidth(nWidth), m_nHeight(nHeight)
{
}

// The reference points into m_Controls: a later Add can move the vector's storage and leave it,
// and pointers from Find, dangling.
SControl& CDialogModel::Add(SControl c)
{
    m_Controls.push_back(std::move(c));
    return m_Controls.back();
}

SControl* CDialogModel::Find(int nId)
{
    // Controls without an id all carry -1, so a search for a negative id would otherwise return
    // the first label or picture.
    if (nId < 0)
        return nullptr;
    for (SControl& c : m_Controls)
        if (c.nId == nId)
            return &c;
    return nullptr;
}

const SControl* CDialogModel::Find(int nId) const { return const_cast<CDialogModel*>(this)->Find(nId); }

void CDialogModel::Enable(int nId, bool bEnable)
{
    if (SControl* c = Find(nId))
        c->bEnabled = bEnable;
}

bool CDialogModel::IsEnabled(int nId) const
{
    const SControl* c = Find(nId);
    return c && c->bEnabled;
}

void CDialogModel::Check(int nId, bool bCheck)
{
    if (SControl* c = Find(nId))
        c->bChecked = bCheck;
}

bool CDialogModel::IsChecked(int nId) const
{
    const SControl* c = Find(nId);
    return c && c->bChecked;
}

// Touches just the two ids given, not those between them: CheckRadio(1013, 1016, 1016) clears 1013
// and checks 1016. An nCheck equal to neither clears both.
void CDialogModel::CheckRadio(int nFirst, int nLast, int nCheck)
{
    Check(nFirst, nFirst == nCheck);
    Check(nLast, nLast == nCheck);
}

void CDialogModel::SetText(int nId, const std::string& strText)
{
    if (SControl* c = Find(nId))
        c->strText = strText;
}

std::string CDialogModel::Text(int nId) const
{
    const SControl* c = Find(nId);
    return c ? c->strText : std::string();
}

void CDialogModel::ResetItems(int nId)
{
    if (SControl* c = Find(nId)) {
        c->Items.clear();
        // The old index would otherwise point into a list that no longer exists.
        c->nSel = -1;
    }
}

int CDialogModel::AddItem(int nId, const std::string& strText, int nValue)
{
    SControl* c = Find(nId);
    if (!c)
        return -1;
    c->Items.push_back({strText, nValue});
    return static_cast<int>(c->Items.size()) - 1;
}

void CDialogModel::SetSel(int nId, int nIndex)
{
    // An index outside the list clears the selection: with 3 items, index 3 gives -1.
    if (SControl* c = Find(nId))
        c->nSel = nIndex >= 0 && nIndex < static_cast<int>(c->Items.size()) ? nIndex : -1;
}

int CDialogModel::GetSel(int nId) const
{
    const SControl* c = Find(nId);
    return c ? c->nSel : -1;
}

int CDialogModel::ItemCount(int nId) const
{
    const SControl* c = Find(nId);
    return c ? static_cast<int>(c->Items.size()) : 0;
}

int CDialogModel::ItemValue(int nId, int nIndex) const
{
    const SControl* c = Find(nId);
    if (!c || nIndex < 0 || nIndex >= static_cast<int>(c->Items.size()))
        return -1;
    return c->Items[nIndex].nValue;
}

void CDialogModel::SetRange(int nId, int nMin, int nMax, int nTickFreq)
{
    if (SControl* c = Find(nId)) {
        c->nMin = nMin;
        c->nMax = nMax;
        c->nTickFreq = nTickFreq;
        // Pulls the old position into the new range. std::clamp requires nMin <= nMax. Until a
        // range is set both limits are 0, so SetPos can store only 0.
        c->nPos = std::clamp(c->nPos, nMin, nMax);
    }
}

void CDialogModel::SetPos(int nId, int nPos)
{
    if (SControl* c = Find(nId))
        c->nPos = std::clamp(nPos, c->nMin, c->nMax);
}

int CDialogModel::GetPos(int nId) const
{
    const SControl* c = Find(nId);
    return c ? c->nPos : 0;
}

void CDialogModel::SetTimer(UINT uElapse)
{
    m_bTimer = true;
    m_uTimerElapse = uElapse;
    m_dwTimerDue = timeGetTime() + uElapse;
}

void CDialogModel::KillTimer() { m_bTimer = false; }

void CDialogModel::Send(UINT uMsg, int nId)
{
    if (m_pfnProc)
        m_pfnProc(this, uMsg, nId);
}

CDialogModel* CreateDialogModel(std::unique_ptr<CDialogModel> pDlg, CDialogModel* pParent, DialogProc pfnProc)
{
    CDialogModel* p = pDlg.get();
    p->m_pfnProc = pfnProc;
    p->m_pParent = pParent;
    // The dialog joins its parent before the init message, so the procedure can already use
    // m_pParent. A top-level dialog is released from the smart pointer and stays alive until
    // DestroyDialogModel.
    if (pParent)
        pParent->m_Children.push_back(std::move(pDlg));
    else
        pDlg.release();
    p->Send(TOOL_WM_INITDIALOG, 0);
    return p;
}

void DestroyDialogModel(CDialogModel* pDlg)
{
    if (!pDlg)
        return;
    // Each call erases the child from this list, which is what ends the loop; back() is read
    // afresh each time.
    while (!pDlg->m_Children.empty())
        DestroyDialogModel(pDlg->m_Children.back().get());
    pDlg->Send(TOOL_WM_DESTROY, 0);
    pDlg->m_bTimer = false;
    if (g_DialogFocus.pDlg == pDlg)
        g_DialogFocus = {};
    if (CDialogModel* parent = pDlg->m_pParent) {
        auto& v = parent->m_Children;
        // Erasing the owning pointer frees the dialog, so pDlg must not be used after this.
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == pDlg; }), v.end());
    } else {
        delete pDlg;
    }
}

namespace {

bool Accepts(CDialogModel* pDlg, int nId, SControl** ppc)
{
    if (!pDlg || !pDlg->m_bVisible)
        return false;
    // A visible page inside a hidden parent takes no input either.
    for (CDialogModel* p = pDlg->m_pParent; p; p = p->m_pParent)
        if (!p->m_bVisible)
            return false;
    SControl* c = pDlg->Find(nId);
    if (!c || !c->bEnabled)
        return false;
    *ppc = c;
    return true;
}

}  // namespace

void ClickControl(CDialogModel* pDlg, int nId)
{
    SControl* c;
    if (!Accepts(pDlg, nId, &c))
        return;
    if (c->Kind == EControlKind::Check) {
        c->bChecked = !c->bChecked;
    } else if (c->Kind == EControlKind::Radio) {
        // The radio buttons from the group's first one up to the next group.
        auto& v = pDlg->m_Controls;
        // The group is found by position in m_Controls, not by id. On the video page a click on
        // 1020 walks back to 1025, which has bGroupStart, then forward until 1024 starts the next
        // group; the check box 1009 in between keeps its state because only radio buttons are
        // cleared.
        size_t i = c - v.data();
        size_t first = i;
        while (first > 0 && !v[first].bGroupStart)
            --first;
        for (size_t k = first; k < v.size(); ++k) {
            if (k > first && v[k].bGroupStart)
                break;
            if (v[k].Kind == EControlKind::Radio)
                v[k].bChecked = false;
        }
        c->bChecked = true;
    }
    // Focus is set before the message because the procedure may destroy the dialog, and
    // DestroyDialogModel then clears the record.
    SetDialogFocus(pDlg, nId);
    pDlg->Send(TOOL_WM_COMMAND, nId);
}

void ChooseItem(CDialogModel* pDlg, int nId, int nIndex)
{
    SControl* c;
    if (!Accepts(pDlg, nId, &c) || nIndex < 0 || nIndex >= static_cast<int>(c->Items.size()))
        return;
    c->nSel = nIndex;
    pDlg->Send(TOOL_WM_COMMAND, nId);
}

void OpenList(CDialogModel* pDlg, int nId)
{
    SControl* c;
    if (Accepts(pDlg, nId, &c))
        pDlg->Send(TOOL_WM_COMMAND, nId);
}

void MoveTrackbar(CDialogModel* pDlg, int nId, int nPos)
{
    SControl* c;
    if (!Accepts(pDlg, nId, &c))
        return;
    c->nPos = std::clamp(nPos, c->nMin, c->nMax);
    pDlg->Send(TOOL_WM_HSCROLL, nId);
}

void ChooseTab(CDialogModel* pDlg, int nId, int nIndex)
{
    SControl* c;
    if (!Accepts(pDlg, nId, &c) || nIndex < 0 || nIndex >= static_cast<int>(c->Items.size()))
        return;
    c->nSel = nIndex;
    pDlg->Send(TOOL_WM_NOTIFY, nId);
}

void RunDialogTimers(CDialogModel* pRoot, DWORD dwNow)
{
    if (!pRoot)
        return;
    // The signed difference survives the wrap of the millisecond clock: due at 5 with now
    // 0xFFFFFFFB gives -10, so the timer still waits. dwNow must come from the same clock as
    // timeGetTime.
    if (pRoot->m_bTimer && static_cast<int32_t>(dwNow - pRoot->m_dwTimerDue) >= 0) {
        // Counted from now, so missed ticks are not made up: elapse 10, due 100, run at 135 gives
        // one tick and the next at 145. It is set before Send so that a SetTimer in the procedure
        // wins.
        pRoot->m_dwTimerDue = dwNow + pRoot->m_uTimerElapse;
        pRoot->Send(TOOL_WM_TIMER, 1);
    }
    // A timer message may destroy children: walk a copy of the list.
    std::vector<CDialogModel*> kids;
    for (auto& k : pRoot->m_Children)
        kids.push_back(k.get());
    for (CDialogModel* k : kids) {
        // Compares addresses only, so a child already destroyed is never dereferenced.
        bool bStill = std::any_of(pRoot->m_Children.begin(), pRoot->m_Children.end(),
                                  [&](const auto& p) { return p.get() == k; });
        if (bStill)
            RunDialogTimers(k, dwNow);
    }
}

void SetDialogFocus(CDialogModel* pDlg, int nId)
{
    g_DialogFocus.pDlg = pDlg;
    g_DialogFocus.nId = nId;
}
