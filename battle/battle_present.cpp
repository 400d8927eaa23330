// The player's sub-menu of arts, crafts and items, where cursor and
// pointer start when targeting begins, the command ring's camera, the
// analysis window, and the number renderer.
#include "battle/battle_present.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "battle/battle_draw.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "battle/battle_present_placeholders.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "field/camera.h"
#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "script/party.h"
#include "ui/help_window.h"
#include "ui/list_window.h"
#include "ui/table_lookup.h"
#include "ui/window_manager.h"

// Builds the list of actions a player can pick, aims cursor and pointer at a target, and draws
// digits from a texture. OpenSubMenu collects rows from one of the three List functions and copies
// them into this global's parallel arrays. The list window keeps pointers into those arrays, so
// they must stay unchanged while it is open. OnSubMenuSelect turns the chosen row back into an id
// and stores it in the actor and the help window. FocusFirstTarget, with PickNearestCandidate,
// then sets the cursor cell and the mouse position.
SBtSubMenu g_BtSubMenu;

namespace {

constexpr int kListX = 160, kListY = 80, kListRows = 8, kListColumns = 37;
constexpr int kHelpX = 92, kHelpY = 288, kHelpColumns = 55, kHelpRows = 2;
constexpr int kAreaCentre = 13;
constexpr int kAreaOwnCell = 14;
constexpr int kAreaOwnCellFree = 15;
// Range kinds below 10 put the pointer on the target's stored screen centre, higher ones on its
// ground cell; 13, 14 and 15 are dealt with before that test.
constexpr int kAreaCells = 10;

void PointerTo(const D3DXVECTOR3& v)
{
    D3DXVECTOR3 s;
    ProjectToScreen(&v, &s, nullptr);
    SetMousePos(static_cast<int>(s.x), static_cast<int>(s.y));
}

D3DXVECTOR3 DispPos(int n)
{
    const float* p = g_BtChrDisp[n].Chr.m_vPos;
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

// One row before it is copied out. byIndex is the craft's slot in CraftUse; rows that need no slot
// hold BT_NO_TABLE_INDEX.
struct SEntry {
    const char* pszName;
    int nId;
    int nNumber;
    BYTE byIcon;
    BYTE byIndex;
    DWORD dwEnabled;
};

void ListArts(SBtObjWork& a, std::vector<SEntry>* pOut)
{
    // The first id 0 ends the table, so arts must be stored without gaps.
    for (int i = 0; i < BT_MAGIC_ENTRIES; ++i) {
        const int id = a.MagicUse[i].Id();
        if (id == 0)
            break;
        const BYTE* rec = GetBattleMagicData(&a, id);
        // The reduced cost is both the number shown and the one tested: with 30 EP, an art that
        // costs 30 after the cut is enabled and one that costs 31 is not.
        const int nCost = ApplyQuartzCut(a.wChrId, ReadShort(rec + 16));
        pOut->push_back({GetBattleMagicName(&a, id), id, nCost, static_cast<BYTE>(GetElementIcon(rec[4])),
                         BT_NO_TABLE_INDEX, nCost <= static_cast<int>(a.Status.m_wEP) ? 1u : 0u});
    }
}

void ListCrafts(SBtObjWork& a, std::vector<SEntry>* pOut)
{
    struct SCraft {
        int id;
        int index;
    };
    std::vector<SCraft> crafts;
    // Gaps are skipped here instead of ending the table, and the slot is saved because sorting
    // loses it.
    for (int i = 0; i < BT_CRAFT_ENTRIES; ++i)
        if (const int id = a.CraftUse[i].Id())
            crafts.push_back({id, i});
    // The comparator answers 1 for both orders of a tie; the table index
    // decides instead, so the order is one whatever the sort.
    std::stable_sort(crafts.begin(), crafts.end(), [&](const SCraft& x, const SCraft& y) {
        const int c = CompareBattleItems(&a, x.id, y.id);
        const int d = CompareBattleItems(&a, y.id, x.id);
        // An answer counts only if the reversed call gives the opposite sign. A non-playable actor
        // gets 0 both ways, so its crafts stay in slot order.
        if (c < 0 && d > 0)
            return true;
        if (c > 0 && d < 0)
            return false;
        return x.index < y.index;
    });
    const int nCp = a.Status.m_wCP;
    // With bNumber false the row shows 0, but the real cost still decides whether it is enabled.
    auto add = [&](int id, BYTE icon, BYTE index, bool bNumber) {
        const BYTE* rec = GetBattleMagicData(&a, id);
        const int nCost = ReadShort(rec + 16);
        pOut->push_back({GetBattleMagicName(&a, id), id, bNumber ? nCost : 0, icon, index, nCost <= nCp ? 1u : 0u});
    };
    // Two passes over the sorted crafts put the chain crafts first and keep the sorted order
    // within each group.
    for (const SCraft& c : crafts)
        if (IsChainCraftNo(c.id))
            add(c.id, '.', BT_NO_TABLE_INDEX, true);
    for (const SCraft& c : crafts)
        if (!IsChainCraftNo(c.id))
            add(c.id, ',', static_cast<BYTE>(c.index), true);
    for (int i = 0; i < BT_ZCRAFT_ENTRIES; ++i) {
        const int id = a.ZCraftUse[i].Id();
        if (id == 0)
            break;
        add(id, '*', BT_NO_TABLE_INDEX, false);
    }
    // Runs after all rows are added so that it overrides the CP test. It only disables: 260 and
    // 263 keep whatever the CP test gave them.
    if (a.wChrId == 6 && CheckAccessory337(a.wChrId))
        for (SEntry& e : *pOut)
            if (e.nId != 260 && e.nId != 263)
                e.dwEnabled = 0;
}

void ListItems(std::vector<SEntry>* pOut)
{
    // Sorting works on a copy, so the order of the inventory in the game state is left alone.
    std::vector<SItemSlot> slots;
    for (const SItemSlot& s : g_GameState.m_Items)
        if (s.m_wId != 0 && (GetItemData(s.m_wId)[2] & 0x01))
            slots.push_back(s);
    std::stable_sort(slots.begin(), slots.end(),
                     [](const SItemSlot& x, const SItemSlot& y) { return CompareItems(x, y) < 0; });
    for (const SItemSlot& s : slots)
        pOut->push_back({GetItemName(s.m_wId), s.m_wId, GetItemCount(s.m_wId, true), GetItemData(s.m_wId)[4],
                         BT_NO_TABLE_INDEX, 1});
}

}  // namespace

// ---- the sub-menu ----

int CompareBattleItems(const SBtObjWork* pObj, int nIdA, int nIdB)
{
    if (!pObj || !IsPlayableChr(pObj->wChrId))
        return 0;
    const SHORT a = ReadShort(GetBattleMagicData(pObj, nIdA) + 18);
    const SHORT b = ReadShort(GetBattleMagicData(pObj, nIdB) + 18);
    if (a != b)
        return a < b ? -1 : 1;
    // On equal sort values the lower learn level comes first: levels 10 and 20 give -1, while 20
    // and 20 give 1 in either order.
    const int la = BtGetCraftLearnLevel(pObj->wChrId, nIdA), lb = BtGetCraftLearnLevel(pObj->wChrId, nIdB);
    return la < lb ? -1 : 1;
}

// An unknown kind, or arts and crafts without an actor, still opens the window, but with no rows.
void CBattle::OpenSubMenu(int nKind)
{
    BT_DRAW(pfnMarkZBreakRedraw);
    m_bySubMenuKind = static_cast<BYTE>(nKind);
    g_GameState.m_dwFlags |= 0x20;
    const char* pszCaption = nKind == BT_SUBMENU_ARTS     ? "   アーツ   "
                             : nKind == BT_SUBMENU_CRAFTS ? "  クラフト  "
                             : nKind == BT_SUBMENU_ITEMS  ? "   道  具   "
                                                          : nullptr;
    if (pszCaption)
        BT_DRAW(pfnSetCaptionText, pszCaption);

    // -11 differs from the -1 that FocusFirstTarget stores when it finds no candidate. The two
    // hover fields are made equal, so OpenAnalysis does nothing until the hover changes.
    m_nCursorObj = m_nPrevCursorObj = -11;
    m_sCursorX = m_sCursorZ = m_sPrevCursorX = m_sPrevCursorZ = -1;
    m_nHoverObj = m_nShownHoverObj = -1;
    SBtObjWork* pActor = BtObj(m_nActor);
    if (pActor) {
        for (WORD& w : pActor->wTarget)
            w = BT_NONE;
        pActor->byTargetNum = 0;
    }
    g_nMouseWindow = 1;

    CListWindow& list = g_ListWindow;
    // The window goes first, because it may still point into the arrays that are wiped next.
    RemoveWindow(&list);
    list.SetFrameStyle(nKind);
    std::memset(&g_BtSubMenu, 0, sizeof(g_BtSubMenu));
    std::memset(list.m_byItemIcons, 0, sizeof(list.m_byItemIcons));
    std::memset(list.m_nItemValues, 0, sizeof(list.m_nItemValues));

    std::vector<SEntry> entries;
    int nHelpMode = 0;
    PFN_WINDOW_SELECT pfnSelect = OnSubMenuSelect;
    if (nKind == BT_SUBMENU_ITEMS) {
        ListItems(&entries);
        pfnSelect = ItemHelpCallback;
    } else if (nKind == BT_SUBMENU_ARTS && pActor) {
        ListArts(*pActor, &entries);
        nHelpMode = 1;
    } else if (nKind == BT_SUBMENU_CRAFTS && pActor) {
        ListCrafts(*pActor, &entries);
        nHelpMode = 2;
    }
    // Rows past the array size are dropped after sorting, so it is the end of the list that is
    // lost.
    const int nCount = std::min(static_cast<int>(entries.size()), BT_SUBMENU_MAX);
    for (int i = 0; i < nCount; ++i) {
        const SEntry& e = entries[i];
        g_BtSubMenu.pszName[i] = e.pszName;
        g_BtSubMenu.nId[i] = e.nId;
        g_BtSubMenu.dwEnabled[i] = e.dwEnabled;
        g_BtSubMenu.byTableIndex[i] = e.byIndex;
        list.m_byItemIcons[i] = e.byIcon;
        list.m_nItemValues[i] = static_cast<SHORT>(e.nNumber);
    }

    int nTop = 0, nCursor = 0;
    // Each of the first four actors has a remembered top row, cursor row and menu kind, used only
    // if the kind matches. Top 5 with cursor 3 means entry 8; if just 8 entries remain, the last
    // is 7 and both go back to 0.
    if (m_nActor >= 0 && m_nActor < 4 && list.m_nRemembered[2][m_nActor] == nKind) {
        nTop = list.m_nRemembered[0][m_nActor];
        nCursor = list.m_nRemembered[1][m_nActor];
        if (nTop + nCursor >= nCount)
            nTop = nCursor = 0;
    }
    const SWindowLayout layout = {kListX,  kListY, kListRows, kListColumns, nCount, nCursor,
                                  nTop,    0,      g_BtSubMenu.pszName,     g_BtSubMenu.dwEnabled};
    list.SetLayout(&layout);
    list.m_pnItemData = g_BtSubMenu.nId;
    list.m_pfnSelect = pfnSelect;
    list.Open(true, false, true);
    AddWindow(&list, 1, 0);
    g_HelpWindow.OpenFramed(kHelpX, kHelpY, kHelpColumns, kHelpRows, nHelpMode, 0);
}

int OnSubMenuSelect(int, int nIndex, CWindow* pList)
{
    g_HelpWindow.m_wState |= WINDOW_DIRTY;
    if (nIndex < 0) {
        g_HelpWindow.m_nDecided = 0;
        return 0;
    }
    // The row is checked against both the window's count and the array size before the id is read,
    // and a closing window chooses nothing.
    if (pList && !(pList->m_wState & WINDOW_CLOSING) && pList->m_pnItemData && nIndex < pList->m_nItemCount &&
        nIndex < BT_SUBMENU_MAX) {
        const int id = pList->m_pnItemData[nIndex];
        g_HelpWindow.m_nDecided = id;
        if (SBtObjWork* a = BtObj(g_Battle.m_nActor)) {
            a->wUseMagic = static_cast<WORD>(id);
            // Crafts and chain crafts share one list, so the chosen id decides which kind the
            // preview gets; the actor's own wActType is not changed here.
            int nKind = a->wActType;
            if (a->wActType == BTC_CRAFT || a->wActType == BTC_CHAIN)
                nKind = IsChainCraftNo(id) ? BTC_CHAIN : BTC_CRAFT;
            if (g_BtTurnHooks.pfnPreviewInit)
                g_BtTurnHooks.pfnPreviewInit(g_Battle.m_nActor, static_cast<WORD>(nKind), static_cast<WORD>(id),
                                             a->wActType == BTC_ARTS);
        }
    }
    if (pList)
        g_HelpWindow.m_nTab = pList->m_nHoverTab;
    return 0;
}

// ---- focus and targeting ----

void CBattle::FocusCommandCamera()
{
    g_GameState.m_dwFlags |= 0x20;
    SetCamera(6, 500);
    BT_DRAW(pfnOpenCommandMenu, m_nActor);
    g_nMouseWindow = 0;
}

void CBattle::FocusObject()
{
    // DispPos indexes its array unchecked, so a bad actor number must be stopped here; cursor and
    // pointer then stay put.
    if (m_nActor < 0 || m_nActor >= BT_OBJ_COUNT)
        return;
    const D3DXVECTOR3 p = DispPos(m_nActor);
    m_sCursorX = static_cast<SHORT>(p.x);
    m_sCursorZ = static_cast<SHORT>(p.z);
    PointerTo(p);
}

int CBattle::PickNearestCandidate(int nObj)
{
    const SBtObjWork* pObj = BtObj(nObj);
    if (!pObj)
        return BT_NONE;
    // The earlier target wins over any nearer one as long as it is still a candidate.
    if (pObj->wTarget2 != BT_NONE && IsInIndexList(pObj->wTarget2))
        return pObj->wTarget2;
    const D3DXVECTOR3 from = DispPos(nObj);
    float fBest = 99999.0f;
    int nBest = BT_NONE;
    for (int i = 0; i < m_sCandidateCount && i < BT_TARGET_MAX && m_pCandidate[i]; ++i) {
        const int c = ObjIndex(m_pCandidate[i]);
        const D3DXVECTOR3 d = DispPos(c) - from;
        // Squared lengths are enough for comparing. The starting limit of 99999 means a candidate
        // more than about 316 units away is not picked, and on a tie the earlier one stays.
        const float f = D3DXVec3LengthSq(&d);
        if (f < fBest) {
            fBest = f;
            nBest = c;
        }
    }
    return nBest;
}

void CBattle::FocusFirstTarget()
{
    SBtObjWork* pActor = BtObj(m_nActor);
    if (!pActor)
        return;
    WORD wKind = 0;
    float fSize = 0;
    GetActionRange(pActor, &wKind, &fSize);
    int nMouseX = 0, nMouseY = 0;
    GetLastMousePos(&nMouseX, &nMouseY);
    // This kind starts at cell (8, 8) wherever the actor and candidates stand.
    if (wKind == kAreaCentre) {
        m_sCursorX = m_sCursorZ = 8;
        PointerTo(D3DXVECTOR3(8, 0, 8));
        return;
    }
    if (wKind == kAreaOwnCell || wKind == kAreaOwnCellFree) {
        const D3DXVECTOR3 p = DispPos(m_nActor);
        // The cast drops the fraction, so an actor at x 5.7, z 9.2 gives cell (5, 9), and the
        // pointer goes to that cell at height 0.
        m_sCursorX = static_cast<SHORT>(p.x);
        m_sCursorZ = static_cast<SHORT>(p.z);
        PointerTo(D3DXVECTOR3(m_sCursorX, 0, m_sCursorZ));
        return;
    }
    const int n = PickNearestCandidate(m_nActor);
    // Without a candidate the cursor falls back to the actor's own position.
    if (n == BT_NONE) {
        m_nCursorObj = -1;
        FocusObject();
        return;
    }
    // The camera is brought up to date before a position is projected for the pointer.
    g_Camera.UpdateMotions();
    g_Camera.Update(false);
    const D3DXVECTOR3 p = DispPos(n);
    m_sCursorX = static_cast<SHORT>(p.x);
    m_sCursorZ = static_cast<SHORT>(p.z);
    m_nCursorObj = n;
    if (wKind < kAreaCells)
        SetMousePos(g_BtChrDisp[n].nScreenCX, g_BtChrDisp[n].nScreenCY);
    else
        PointerTo(D3DXVECTOR3(m_sCursorX, 0, m_sCursorZ));
}

void CBattle::OpenAnalysis()
{
    if (m_nHoverObj != m_nShownHoverObj) {
        BT_DRAW(pfnCloseAnalysis);
        m_nShownHoverObj = m_nHoverObj;
        // Bit 0x40 stands for an open analysis window, so it is cleared along with the close and
        // set again before the next opening.
        m_dwFlags &= ~0x40u;
        if (m_nHoverObj < 0)
            return;
    } else {
        return;
    }
    if (m_dwFlags & 0x40)
        return;
    m_dwFlags |= 0x40;
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    D3DXVECTOR3 s;
    const D3DXVECTOR3 p = DispPos(m_nHoverObj);
    ProjectToScreen(&p, &s, nullptr);
    // The window goes on the half away from the object. In a 1280-wide back buffer, 600 scales to
    // 300 and gives x 460, while 700 scales to 350 and gives 64.
    const int x = (s.x * 640.0f / static_cast<float>(w) < 320.0f) ? 460 : 64;
    bool bDetail = false;
    // Details need a target outside the party and one present object below BT_ENEMY_FIRST with any
    // of the four quartz; a single holder is enough.
    if (m_nHoverObj < BT_OBJ_COUNT && !(g_BtObjWork[m_nHoverObj].wFlags & BTF_PARTY))
        for (int n = 0; n < BT_ENEMY_FIRST && !bDetail; ++n)
            for (int q : {657, 747, 749, 726})
                if (IsPresent(&g_BtObjWork[n]) && ObjHasQuartz(&g_BtObjWork[n], q))
                    bDetail = true;
    BT_DRAW(pfnOpenAnalysis, x, 48, m_nActor, m_nHoverObj, bDetail ? 0x3Bu : 0x09u, bDetail ? 1 : 0);
}

// ---- numbers ----

void DrawBattleNumber(int nValue, float x, float y, float w, float h, int nStyle, float fOverlap, bool bCentred,
                      DWORD dwColor, DWORD dwColor2)
{
    // Larger values draw nothing, which keeps the digits within the five-element array; negative
    // ones are shown as 0.
    if (nValue > 99999 || !g_pd3dDevice)
        return;
    if (nValue < 1)
        nValue = 0;
    int nDigit[5];
    int o = 0;
    // The o == 0 test lets the value 0 still produce one digit. 407 is stored as 7, 0, 4 with o =
    // 3.
    for (int v = nValue; o == 0 || v > 0; v /= 10)
        nDigit[o++] = v % 10;  // ones digit first
    const float a = w * fOverlap;
    if (bCentred) {
        // Digits are placed as if right-aligned in five columns, so centring takes off the empty
        // columns plus half the drawn width. With 3 digits, w 16 and overlap 0.25 the step is 12
        // and the width 40; x drops by 32 + 20, and the first digit starts 20 left of the given x.
        x -= (5 - o) * w + (w + (o - 1) * (w - a)) / 2.0f;
        y -= h / 2.0f;
    }
    int sw = 640, sh = 480;
    GetBackBufferSize(&sw, &sh);
    const float kx = static_cast<float>(sw) / 640.0f, ky = static_cast<float>(sh) / 480.0f;

    struct SVertex {
        float x, y, z, rhw;
        DWORD dwColor;
        float u, v;
    };
    // Digit d's cell starts 16 d pixels right of the first.
    auto pass = [&](DWORD dwPassColor, float cellX, float cellY, float cellW, float cellH) {
        SVertex v[30];
        for (int k = 0; k < o; ++k) {
            // The ones digit is drawn first at the far right, so where digits overlap, the left
            // one is drawn over its right neighbour.
            const int i = o - 1 - k;  // place from the left of the k-th digit drawn
            // The half-pixel shift lines texels up with pixels, as Direct3D 8 needs for
            // pre-transformed vertices.
            const float l = (x + (5 - o) * w + i * (w - a) - 0.5f) * kx, t = (y - 0.5f) * ky;
            const float r = l + w * kx, b = t + h * ky;
            const float u0 = (cellX + 16.0f * nDigit[k]) / 256.0f, u1 = u0 + cellW / 256.0f;
            const float v0 = cellY / 256.0f, v1 = (cellY + cellH) / 256.0f;
            const SVertex q[6] = {{l, t, 0, 1, dwPassColor, u0, v0}, {r, t, 0, 1, dwPassColor, u1, v0},
                                  {l, b, 0, 1, dwPassColor, u0, v1}, {l, b, 0, 1, dwPassColor, u0, v1},
                                  {r, t, 0, 1, dwPassColor, u1, v0}, {r, b, 0, 1, dwPassColor, u1, v1}};
            std::memcpy(&v[k * 6], q, sizeof(q));
        }
        g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(o * 2), v, sizeof(SVertex));
    };
    CacheSetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    g_TextureCache.SetTexture(0, g_pBtTexture[2]);
    // The fill takes its alpha from dwColor so that both passes fade together: 0x80FF0000 with
    // 0xFFFFFFFF gives 0x80FFFFFF.
    const DWORD dwFill = (dwColor2 & 0xFFFFFF) | (dwColor & 0xFF000000);
    if (nStyle == 0) {
        pass(dwFill, 84.0f, 240.0f, 8.0f, 16.0f);
        return;
    }
    // The dwColor layer must come first, since the fill is drawn over it at the same place.
    pass(dwColor, 0.0f, nStyle == 1 ? 160.0f : 192.0f, 16.0f, 32.0f);
    pass(dwFill, 0.0f, 64.0f, 16.0f, 32.0f);
}
