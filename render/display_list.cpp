/*
 * Collects pointers to battle characters, field characters and particles with a view depth, orders
 * them far to near and draws them through hooks their owners fill in. An add asks the owner's hook
 * for a position, GetViewDepth turns it into an integer, and Append stores the entry. Draw walks
 * the array as it stands, so Sort has to run between the last add and Draw. The entries hold bare
 * pointers, so an object must outlive its entry until the count is reset.
 */
#include "render/display_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "render/device_manager.h"
#include "render/state_cache.h"

SDispListHooks g_DispListHooks = {};
VRN_REGISTER_HOOK_TABLE(g_DispListHooks);
CDispList g_DispList[DISP_LIST_COUNT];

namespace {

// The usual luminance shares of red, green and blue; they add up to 1.0, so white keeps its
// brightness.
const float kGreyWeights[4] = {0.3f, 0.59f, 0.11f, 1.0f};

// Returns the new count, so the first entry gives 1 and 0 is free to mean that the list was full
// and the object was dropped.
int Append(CDispList& list, INT nKind, void* pObject, INT nDepth, BYTE byOrder, const char* pszWhat)
{
    if (list.m_nCount >= DISP_LIST_CAPACITY) {
        DebugTrace("AddDispObject Failed.  [%s]\n", pszWhat);
        return 0;
    }
    SDispObject& e = list.m_Entries[list.m_nCount++];
    e.nDepth = nDepth;
    e.byOrder = byOrder;
    e.nKind = nKind;
    e.pObject = pObject;
    return list.m_nCount;
}

} // namespace

INT GetViewDepth(const D3DXVECTOR3& v)
{
    D3DXMATRIX id;
    const D3DXMATRIX* m = g_DispListHooks.pfnGetViewProj ? g_DispListHooks.pfnGetViewProj() : nullptr;
    if (!m) {
        D3DXMatrixIdentity(&id);
        m = &id;
    }
    // The w component of the transformed point. With the identity matrix only _44 counts, so an
    // ordinary finite point gives 1000.
    const double w = (static_cast<double>(v.x) * m->_14 + static_cast<double>(v.y) * m->_24 +
                      static_cast<double>(v.z) * m->_34 + m->_44) *
                     1000.0;
    // True only for NaN, which clamp would let through to an undefined integer conversion.
    if (!(w == w))
        return 0;
    // Far-off points keep their order instead of wrapping.
    return static_cast<INT>(std::clamp(std::trunc(w), -2147483648.0, 2147483647.0));
}

// Compares instead of subtracting, since the difference of two extreme depths could overflow.
// Depths 5000 and 2000 give -1, so the farther one draws first.
int CompareDispObject(const SDispObject& a, const SDispObject& b)
{
    if (a.nDepth != b.nDepth)
        return b.nDepth > a.nDepth ? 1 : -1;
    return static_cast<int>(a.byOrder) - static_cast<int>(b.byOrder);
}

void CDispList::Clear()
{
    m_nCount = 0;
    std::memset(m_Entries, 0, sizeof(m_Entries));
}

int CDispList::AddDispObject(SBtChrDisp* p)
{
    D3DXVECTOR3 v(0, 0, 0);
    if (g_DispListHooks.pfnGetBattlePosition)
        g_DispListHooks.pfnGetBattlePosition(p, &v);
    return Append(*this, DISP_KIND_BATTLE, p, GetViewDepth(v), 0, "BtChr");
}

int CDispList::AddDispObject(SFieldChr* p)
{
    D3DXVECTOR3 v(0, 0, 0);
    DWORD dwFlags = 0;
    BYTE byOrder = 0;
    if (g_DispListHooks.pfnGetFieldChr)
        g_DispListHooks.pfnGetFieldChr(p, &v, &dwFlags, &byOrder);
    // Only party members keep their tie-break; the others use 0 and so come before a party member
    // with a higher one at equal depth.
    return Append(*this, DISP_KIND_FIELD_CHR, p, GetViewDepth(v), (dwFlags & FIELD_CHR_PARTY) ? byOrder : 0, "Chr");
}

int CDispList::AddDispObject(SParticleWork* p)
{
    D3DXVECTOR3 v(0, 0, 0);
    BYTE byOrder = 0;
    if (g_DispListHooks.pfnGetParticle)
        g_DispListHooks.pfnGetParticle(p, &v, &byOrder);
    return Append(*this, DISP_KIND_PARTICLE, p, GetViewDepth(v), byOrder, "CParticleOne");
}

void CDispList::Sort()
{
    if (m_nCount == 0)
        return;
    // std::sort is not stable: entries equal in both depth and tie-break may come out in either
    // order.
    std::sort(m_Entries, m_Entries + m_nCount,
              [](const SDispObject& a, const SDispObject& b) { return CompareDispObject(a, b) < 0; });
}

void CDispList::Draw()
{
    if (m_nCount == 0)
        return;
    const bool bSoftware = g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING;
    if (bSoftware) {
        ForgetCachedVertexShader();
        CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    }
    const bool bGrey = g_D3DDeviceMngr.m_bPixelShader && g_DispListHooks.pfnIsGrayAccessoryOn &&
                       g_DispListHooks.pfnIsGrayAccessoryOn(255);
    if (bGrey) {
        SetPixelShaderConst(0, kGreyWeights, 1);
        CacheSetPixelShader(g_D3DDeviceMngr.m_hPixelShader[0]);
    }
    for (int i = 0; i < m_nCount; ++i) {
        SDispObject& e = m_Entries[i];
        switch (e.nKind) {
        case DISP_KIND_BATTLE:
            if (g_DispListHooks.pfnDrawBattleObject)
                g_DispListHooks.pfnDrawBattleObject(static_cast<SBtChrDisp*>(e.pObject));
            break;
        case DISP_KIND_FIELD_CHR:
            if (g_DispListHooks.pfnDrawFieldChr)
                g_DispListHooks.pfnDrawFieldChr(static_cast<SFieldChr*>(e.pObject));
            break;
        case DISP_KIND_PARTICLE:
            if (g_DispListHooks.pfnDrawParticle)
                g_DispListHooks.pfnDrawParticle(static_cast<SParticleWork*>(e.pObject));
            break;
        default:
            break;
        }
    }
    if (bSoftware) {
        ForgetCachedVertexShader();
        CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    }
    // Unbinds the grey shader so that later drawing keeps its colours.
    if (bGrey)
        CacheSetPixelShader(0);
}

void InitDispLists()
{
    for (CDispList& l : g_DispList)
        l.m_nCount = 0;
}

void ClearDispLists()
{
    for (CDispList& l : g_DispList)
        l.Clear();
}
