#include "render/display_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_fixture.h"

// Stand-ins for the owners' records.
struct SFieldChr {
    D3DXVECTOR3 pos;
    DWORD dwFlags;
    BYTE byOrder;
    int id;
};
struct SParticleWork {
    D3DXVECTOR3 pos;
    BYTE byOrder;
    int id;
};
struct SBtChrDisp {
    D3DXVECTOR3 pos;
    int id;
};

namespace {

std::vector<int> g_Drawn;

class DispListTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        g_Drawn.clear();
        g_DispListHooks = {};
        g_DispListHooks.pfnGetFieldChr = [](const SFieldChr* p, D3DXVECTOR3* v, DWORD* f, BYTE* o) {
            *v = p->pos;
            *f = p->dwFlags;
            *o = p->byOrder;
        };
        g_DispListHooks.pfnDrawFieldChr = [](SFieldChr* p) { g_Drawn.push_back(p->id); };
        g_DispListHooks.pfnGetParticle = [](SParticleWork* p, D3DXVECTOR3* v, BYTE* o) {
            *v = p->pos;
            *o = p->byOrder;
        };
        g_DispListHooks.pfnDrawParticle = [](SParticleWork* p) { g_Drawn.push_back(p->id); };
        g_DispListHooks.pfnGetBattlePosition = [](const SBtChrDisp* p, D3DXVECTOR3* v) { *v = p->pos; };
        g_DispListHooks.pfnDrawBattleObject = [](SBtChrDisp* p) { g_Drawn.push_back(p->id); };
        // View-projection whose w is the point's z.
        static D3DXMATRIX s_vp;
        D3DXMatrixIdentity(&s_vp);
        s_vp._34 = 1;
        // For a row vector w = x*_14 + y*_24 + z*_34 + _44, so the identity's 1 must go, or depths
        // would come out 1000 too large.
        s_vp._44 = 0;
        g_DispListHooks.pfnGetViewProj = []() -> const D3DXMATRIX* { return &s_vp; };
        ClearDispLists();
    }
    void TearDown() override
    {
        g_DispListHooks = {};
        g_D3DDeviceMngr.m_dwVPUsage = 0;
        g_D3DDeviceMngr.m_bPixelShader = 0;
        RenderTest::TearDown();
    }
};

TEST_F(DispListTest, DepthsTruncateTowardZero)
{
    // Depth is w times 1000 cut toward zero: 2.9996 gives 2999, and -0.0004 gives 0 rather than
    // -1. A value too big for an INT ends at its maximum.
    const struct {
        float z;
        INT depth;
    } kCases[] = {{2.9996f, 2999}, {-0.0004f, 0}, {-2.5f, -2500}, {3.0f, 3000}, {1e30f, 2147483647}};
    for (const auto& k : kCases)
        EXPECT_EQ(GetViewDepth(D3DXVECTOR3(5, 7, k.z)), k.depth) << k.z;
}

TEST_F(DispListTest, SortsFarToNearThenByTieBreak)
{
    SFieldChr a{{0, 0, 2}, FIELD_CHR_PARTY, 5, 1};
    SFieldChr b{{0, 0, 2}, FIELD_CHR_PARTY, 2, 2};
    SFieldChr c{{0, 0, 3}, 0, 0, 3};
    SFieldChr d{{0, 0, 2}, 0, 1, 4}; // not in the party: tie-break 0
    SParticleWork p{{0, 0, 2.5f}, 9, 5};
    SBtChrDisp bt{{0, 0, 1}, 6};
    CDispList& l = g_DispList[7];
    l.AddDispObject(&a);
    l.AddDispObject(&b);
    l.AddDispObject(&c);
    l.AddDispObject(&d);
    EXPECT_EQ(l.AddDispObject(&p), 5);
    l.AddDispObject(&bt);
    // Entries are still in the order they were added, so index 3 is d, whose own byOrder of 1 was
    // dropped.
    EXPECT_EQ(l.m_Entries[3].byOrder, 0);
    EXPECT_EQ(l.m_Entries[4].nKind, DISP_KIND_PARTICLE);
    l.Sort();
    l.Draw();
    // Depths 3000 and 2500 come first, then the three at 2000 by rising tie-break 0, 2 and 5, then
    // 1000.
    EXPECT_EQ(g_Drawn, (std::vector<int>{3, 5, 4, 2, 1, 6}));
}

TEST_F(DispListTest, FullListRefusesAndStillDraws)
{
    // Sized in full beforehand, because the list keeps pointers and a growing vector would move
    // the records.
    std::vector<SParticleWork> works(DISP_LIST_CAPACITY + 1);
    CDispList& l = g_DispList[0];
    for (int i = 0; i < DISP_LIST_CAPACITY; ++i) {
        works[i] = {{0, 0, 1}, 0, i};
        ASSERT_EQ(l.AddDispObject(&works[i]), i + 1);
    }
    EXPECT_EQ(l.AddDispObject(&works.back()), 0);
    l.Draw();
    EXPECT_EQ(g_Drawn.size(), size_t(DISP_LIST_CAPACITY));
    l.Clear();
    EXPECT_EQ(l.m_nCount, 0);
    // Clearing also wipes the entries, not just the count.
    EXPECT_EQ(l.m_Entries[5].pObject, nullptr);
}

TEST_F(DispListTest, GreyAccessoryAndSoftwareProcessingBracketTheDraw)
{
    SFieldChr a{{0, 0, 2}, 0, 0, 1};
    g_DispList[1].AddDispObject(&a);
    g_D3DDeviceMngr.m_dwVPUsage = D3DUSAGE_SOFTWAREPROCESSING;
    g_D3DDeviceMngr.m_bPixelShader = 1;
    g_D3DDeviceMngr.m_hPixelShader[0] = 77;
    g_DispListHooks.pfnIsGrayAccessoryOn = [](int) { return true; };
    Dev().ClearCalls();
    g_DispList[1].Draw();
    // The shader and software processing are each switched on once and off once, around the one
    // object.
    EXPECT_EQ(Dev().Count("SetPixelShaderConstant 0 1"), 1);
    EXPECT_EQ(Dev().Count("SetPixelShader 77"), 1);
    EXPECT_EQ(Dev().Count("SetPixelShader 0"), 1);
    EXPECT_EQ(Dev().Count("SetRenderState " + std::to_string(D3DRS_SOFTWAREVERTEXPROCESSING) + " 1"), 1);
    EXPECT_EQ(Dev().Count("SetRenderState " + std::to_string(D3DRS_SOFTWAREVERTEXPROCESSING) + " 0"), 1);
    EXPECT_EQ(g_Drawn, std::vector<int>{1});

    // An empty list changes nothing.
    Dev().ClearCalls();
    g_DispList[2].Draw();
    // Both modes are still enabled here, so an empty list must return before it touches any state.
    EXPECT_TRUE(Dev().m_Calls.empty());
}

} // namespace
