// Battle objects into the display lists and on a device that records each
// draw: the submission filter, the colour rules of target choice and of
// fallen objects, part fades, the chip mesh, models and frame bindings.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "battle/battle_draw.h"
#include "battle/battle_present_placeholders.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "render/chr_shader.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "draw_fixture.h"
#include "testkit/battle_fixture.h"
#include "testkit/draw_recorder.h"
#include "testkit/fake_screen_device.h"
#include "testkit/model_writer.h"

namespace {

// The recorder, also keeping indexed draws from memory (the chip mesh).
class MeshRecorder : public testkit::DrawRecorder {
public:
    using DrawRecorder::DrawRecorder;
    // Data passed to a UP draw belongs to the caller and need not outlive the call, so the
    // vertices are copied here together with the device state of that moment. The entry joins the
    // same list as the other draws, which keeps their order.
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT nMin, UINT nVerts, UINT nPrims, const void* pIdx,
                                   D3DFORMAT fmt, const void* pData, UINT nStride) override
    {
        // Filled by position, so the order must follow the fields of RecordedDraw.
        testkit::RecordedDraw d{type, nPrims, nStride, {}, m_World, m_pTextures[0], m_dwShader, m_States, m_Stage0,
                                m_Constants};
        const BYTE* p = static_cast<const BYTE*>(pData);
        // Indices count from the start of the data, so the copy begins there and takes in the nMin
        // vertices before the lowest one used. The indices themselves are not kept.
        d.verts.assign(p, p + (nMin + nVerts) * nStride);
        m_Draws.push_back(std::move(d));
        return FakeDevice::DrawIndexedPrimitiveUP(type, nMin, nVerts, nPrims, pIdx, fmt, pData, nStride);
    }
};

class BattleDrawTest : public ::testing::Test {
protected:
    // The device comes first. The camera is copied before a test can move it, and the blended pass
    // is the starting point for tests that do not choose one. Forget then drops what the set-up
    // drew.
    void SetUp() override
    {
        m_pDevice = testkit::MakeCurrentFakeDevice<MeshRecorder>(true);
        m_pBattle = std::make_unique<testkit::BattleFixture>();
        m_savedCamera = std::make_unique<CCamera>(g_Camera);
        SetFieldGameRecord(&g_GameState);
        g_nRenderPass = RENDER_PASS_BLENDED;
        ClearDispLists();
        ClearAfterimages();
        ClearFrameBindings();
        m_pDevice->Forget();
    }
    void TearDown() override
    {
        ClearDispLists();
        ClearFrameBindings();
        // Tests put the addresses of local models here. If an ASSERT ends a test early, its own
        // clean-up is skipped, and this loop drops the stale pointers before the battle is taken
        // down.
        for (SBtChrDisp& d : g_BtChrDisp)
            std::fill(std::begin(d.pModel), std::end(d.pModel), nullptr);
        SetFieldGameRecord(nullptr);
        g_Camera = *m_savedCamera;
        m_pBattle.reset();
        g_TextureCache.Flush();
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    SBtChrDisp& Shown(int n, WORD wSide, float x = 0, float z = 0) { return ShownObject(*m_pBattle, n, wSide, x, z); }
    // Finds the object by the address of its display record and returns the first list that holds
    // it, or -1 if it was not submitted.
    int ListOf(const SBtChrDisp& d) const
    {
        for (int l = 0; l < DISP_LIST_COUNT; ++l)
            for (int i = 0; i < g_DispList[l].m_nCount; ++i)
                if (g_DispList[l].m_Entries[i].pObject == &d)
                    return l;
        return -1;
    }

    std::unique_ptr<MeshRecorder> m_pDevice;
    std::unique_ptr<testkit::BattleFixture> m_pBattle;
    std::unique_ptr<CCamera> m_savedCamera;
};

}  // namespace

TEST_F(BattleDrawTest, SubmissionFilter)
{
    // One reason a row. Glow wins over late when both bits are set, and the alpha test asks for
    // more than 0, so 0.5 still goes in.
    struct Case {
        WORD wKind, wFlags2;
        float fAlpha;
        int nList;  // -1 not submitted
    } cases[] = {
        {0, 0, 255, BT_LIST_MAIN},
        {0, BTD2_LATE, 255, BT_LIST_LATE},
        {0, BTD2_GLOW | BTD2_LATE, 255, BT_LIST_GLOW},
        {0, 0, 0, -1},  // alpha 0, whatever the flags say
        {0, BTD2_GLOW, 0, -1},
        {BTD_NOT_DRAWN, 0, 255, -1},
        {BTD_HIDDEN, 0, 255, -1},
        {0, BTD2_CAMERA_HIDDEN, 255, -1},
        {0, 0, 0.5f, BT_LIST_MAIN},
    };
    for (const Case& c : cases) {
        // Lists keep their entries until cleared; without this ListOf would find the object from
        // the previous row.
        ClearDispLists();
        SBtChrDisp& d = Shown(18, BTF_ENEMY);
        d.Chr.m_wKind = c.wKind;
        d.wFlags2 = c.wFlags2;
        d.Chr.m_fFadeAlpha = c.fAlpha;
        g_Battle.SubmitObjects();
        EXPECT_EQ(ListOf(d), c.nList) << c.wKind << " " << c.wFlags2 << " " << c.fAlpha;
    }
    // Record 19 (a summon template) is never drawn.
    ClearDispLists();
    // Given a kind that would be drawn, so it is the record number that keeps it out.
    g_BtChrDisp[19].Chr.m_wKind = 0;
    g_Battle.SubmitObjects();
    EXPECT_EQ(ListOf(g_BtChrDisp[19]), -1);
}

TEST_F(BattleDrawTest, PartFadeTakesItsTimeThenSwitchesThePartOff)
{
    SBtChrDisp& d = Shown(2, BTF_PARTY);
    d.Part[0].wFlags = 0;
    // The low 24 bits must survive the fade. Only the top byte is replaced by the part's alpha.
    d.Part[0].dwColor = 0xFF123456;
    d.Part[1].wFlags = BTP_GREY;
    // Object, part, duration in milliseconds. Starting a fade also sets the bit that shows the
    // object's parts.
    g_Battle.SetObjectFade(2, 0, 1000);
    g_Battle.SetObjectFade(2, 1, 1000);
    EXPECT_TRUE(d.wFlags2 & BTD2_PARTS);
    // Four updates of 250 ms make up the 1000 ms, each taking 63.75 off the alpha of 255.
    g_fBtFrameTime = 250.0f;
    g_Battle.UpdateFades();
    g_Battle.UpdateFades();
    // Half the time leaves 127.5, which is cut to 127 = 0x7F in the colour word.
    EXPECT_FLOAT_EQ(d.Part[0].fAlpha, 127.5f);
    EXPECT_EQ(d.Part[0].dwColor, 0x7F123456u);
    // A grey part carries the alpha in red, green and blue and leaves the top byte 0.
    EXPECT_EQ(d.Part[1].dwColor, 0x7F7F7Fu);  // grey-scale alpha
    g_Battle.UpdateFades();
    EXPECT_FLOAT_EQ(d.Part[0].fAlpha, 63.75f);
    EXPECT_FALSE(d.Part[0].wFlags & BTP_OFF);
    // The bit stays as long as a part is still fading.
    EXPECT_TRUE(d.wFlags2 & BTD2_PARTS);
    g_Battle.UpdateFades();  // 1000 ms
    EXPECT_EQ(d.Part[0].fAlpha, 0.0f);
    EXPECT_TRUE(d.Part[0].wFlags & BTP_OFF);
    EXPECT_EQ(d.Part[0].byActive, 0);
    // Both parts ended in the same update, so none is left to show and the object's bit goes too.
    EXPECT_FALSE(d.wFlags2 & BTD2_PARTS);
    // A fade of 0 clears at once.
    g_Battle.SetObjectFade(2, 0, 1000);
    // Takes effect inside the call; no UpdateFades is needed.
    g_Battle.SetObjectFade(2, 0, 0);
    EXPECT_EQ(d.Part[0].fAlpha, 0.0f);
    EXPECT_FALSE(d.wFlags2 & BTD2_PARTS);
}

TEST_F(BattleDrawTest, TargetChoiceDimsAllButActorCandidatesAndTargets)
{
    for (int n : {0, 1})
        Shown(n, BTF_PARTY);
    for (int n : {8, 9, 10, 11})
        Shown(n, BTF_ENEMY);
    // Known base colours for the whole range, so that both the dimming and the return to the base
    // can be checked exactly.
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
        g_BtChrDisp[n].Chr.m_dwColor = 0xFFC8A064;
        g_BtChrDisp[n].Chr.m_dwColor2 = 0xFF101010;
    }
    CBattle& b = g_Battle;
    b.m_nMode = 13;
    b.m_nActor = 0;
    g_BtObjWork[0].wActType = BTC_ATTACK;
    // Object 9 is a candidate but not a target: it keeps its colours and gets no tint.
    b.m_pCandidate[0] = &g_BtObjWork[9];
    b.m_sCandidateCount = 1;
    SBtObjWork& a = g_BtObjWork[0];
    // One target from either side: the enemy 10 is tinted red and the party member 1 blue, both
    // through the second colour.
    a.wTarget[0] = 10;
    a.wTarget[1] = 1;
    a.wTarget[2] = 11;  // the cursor object, not a candidate: left dimmed
    a.byTargetNum = 3;
    b.m_nCursorObj = 11;
    // Each frame must start from the kept base colour. Dimming the last result again would take
    // the blue of 100 to 30, then 9, then 2.
    for (int frame = 0; frame < 3; ++frame)  // the dimming does not build up
        b.UpdateSelectPulse();
    // Going 0.7 of the way to black leaves three tenths: red 200 becomes 60 and blue 100 becomes
    // 30. The alpha stays 0xFF.
    const DWORD dim = LerpColor(0xFFC8A064, 0xFF000000, 0.7f);
    struct Case {
        int n;
        DWORD c1, c2;
    } cases[] = {
        {0, 0xFFC8A064, 0xFF101010}, {9, 0xFFC8A064, 0xFF101010}, {10, 0xFFC8A064, 0xFFFF0000},
        {1, 0xFFC8A064, 0xFF0000FF}, {11, dim, 0},                {8, dim, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_BtChrDisp[c.n].Chr.m_dwColor, c.c1) << c.n;
        EXPECT_EQ(g_BtChrDisp[c.n].Chr.m_dwColor2, c.c2) << c.n;
    }
    EXPECT_EQ(dim & 0xFF, 0x64u * 3 / 10);
    // Leaving the choice gives every object its colours back.
    b.m_nMode = 9;
    // One update outside the choice is enough to put back both colours, for dimmed and tinted
    // objects alike.
    b.UpdateSelectPulse();
    EXPECT_EQ(g_BtChrDisp[8].Chr.m_dwColor, 0xFFC8A064u);
    EXPECT_EQ(g_BtChrDisp[10].Chr.m_dwColor2, 0xFF101010u);
}

TEST_F(BattleDrawTest, FallenObjectsTurnGrey)
{
    // Grey needs three things together: the KO condition, action number 0 and no BTD2_KEEP_COLOR.
    // Rows two to four each take one of them away.
    struct Case {
        bool bDown;
        WORD wActNo, wFlags2;
        DWORD dwColor;
    } cases[] = {
        {true, 0, 0, 0xFF888888},
        {true, 0, BTD2_KEEP_COLOR, 0xFFFFFFFF},
        {true, 3, 0, 0xFFFFFFFF},
        {false, 0, 0, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // Set up anew for each row. The last one relies on the KO of the rows before it being
        // gone.
        SBtChrDisp& d = Shown(3, BTF_PARTY);
        d.wFlags2 = c.wFlags2;
        d.Chr.m_dwColor = 0xFFFFFFFF;
        g_BtObjWork[3].wActNo = c.wActNo;
        if (c.bDown)
            SetCondition(&g_BtObjWork[3], COND_KO, 0, 0);
        g_fBtFrameTime = 0;
        g_Battle.UpdateSelectPulse();
        EXPECT_EQ(d.Chr.m_dwColor, c.dwColor) << c.bDown << " " << c.wActNo << " " << c.wFlags2;
    }
}

TEST_F(BattleDrawTest, WobbleAndStretchOfTheChipMesh)
{
    SBtChrDisp& d = Shown(5, BTF_GUEST);
    SBtMeshVertex scratch[BT_MESH_VERTICES];
    // With nothing to change, the shared mesh itself is returned and not a copy, so callers must
    // not write through the result.
    EXPECT_EQ(BuildObjectMesh(d, scratch), g_BtChipMesh);

    d.byEffectMode = 1;
    // The amplitude in thousandths: 100 moves the vertices by up to 0.1.
    d.nEffectParam = 100;
    g_dwBtElapsed = 1000;
    const SBtMeshVertex* p = BuildObjectMesh(d, scratch);
    ASSERT_EQ(p, scratch);
    for (int k : {0, 7, 24}) {
        // The phase adds 45 degrees per vertex counted back from 24, 0.002 radians per millisecond
        // and 10 radians per object number, so that neighbours do not sway together. For vertex 24
        // that is sin(0 + 2 + 50), about 0.987, a shift of 0.0987.
        const float s = 0.1f * std::sin((24 - k) * 0.7853982f + 1000 * 0.002f + 5 * 10.0f);
        EXPECT_NEAR(p[k].x, g_BtChipMesh[k].x + s, 1e-5) << k;
        // The same shift goes to x and y, so a vertex moves along a diagonal.
        EXPECT_NEAR(p[k].y, g_BtChipMesh[k].y + s, 1e-5) << k;
    }

    // The wobble is turned off first, or its shift would be mixed into the widths checked next.
    d.byEffectMode = 0;
    SetCondition(&g_BtObjWork[5], COND_SHRINK, 10, 0);
    p = BuildObjectMesh(d, scratch);
    ASSERT_EQ(p, scratch);
    for (int k = 0; k < BT_MESH_VERTICES; ++k) {
        // Only the row at half height is widened, by 1.6; the other rows keep their x. The exact
        // comparison works because 0.5 has an exact float value.
        const bool bRow = g_BtChipMesh[k].y == 0.5f;
        EXPECT_FLOAT_EQ(p[k].x, g_BtChipMesh[k].x * (bRow ? 1.6f : 1.0f)) << k;
    }
    g_Battle.m_bZCraftRun = 1;  // not during a Z-Craft
    EXPECT_EQ(BuildObjectMesh(d, scratch), g_BtChipMesh);
    // The mesh's own layout: u = x + 0.5, v = 1 - y.
    for (const SBtMeshVertex& v : g_BtChipMesh) {
        EXPECT_FLOAT_EQ(v.u, v.x + 0.5f);
        EXPECT_FLOAT_EQ(v.v, 1.0f - v.y);
    }
}

TEST_F(BattleDrawTest, ChipSpriteDrawsWithOutlineForTheActingMember)
{
    SBtChrDisp& d = Shown(0, BTF_PARTY);
    // Half transparent, which turns depth writes off and lowers the alpha reference in the
    // characters pass.
    d.Chr.m_dwColor = 0x80FFFFFF;
    CBattle& b = g_Battle;
    b.m_nActor = 0;
    // Mode 11 adds the outline for the acting member. The alpha reference is 8 in the blended pass
    // but follows the sprite's alpha in the characters pass: 128 * 192 / 255 = 96.
    struct Case {
        DWORD nMode;
        int nPass;
        size_t nDraws;
        DWORD dwRef;
    } cases[] = {
        {9, RENDER_PASS_BLENDED, 1, 8},
        {11, RENDER_PASS_BLENDED, 5, 8},              // four outline copies, then the sprite
        {11, RENDER_PASS_CHARACTERS, 5, 0x80 * 192 / 255},
    };
    for (const Case& c : cases) {
        m_pDevice->Forget();
        b.m_nMode = c.nMode;
        g_nRenderPass = c.nPass;
        b.DrawObject(&d);
        ASSERT_EQ(m_pDevice->m_Draws.size(), c.nDraws) << c.nMode;
        // The outline copies go first so that the sprite covers their middle. The last draw is
        // therefore the sprite in either mode.
        const testkit::RecordedDraw& last = m_pDevice->m_Draws.back();
        EXPECT_EQ(last.type, D3DPT_TRIANGLELIST);
        EXPECT_EQ(last.nPrims, static_cast<UINT>(BT_MESH_TRIANGLES));
        EXPECT_EQ(last.State(D3DRS_ALPHAREF), c.dwRef);
        EXPECT_EQ(last.State(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE));  // alpha below 255
        if (c.nDraws == 5) {
            const auto o = m_pDevice->m_Draws[0].Constant(CHR_REG_COLOR);
            // The outline's red follows the pulse of the battle clock while its blue stays full,
            // so the colour swings without going dark.
            const DWORD p = SelectPulse(g_dwBtClock);
            EXPECT_NEAR(o[0], p / 255.0f, 1e-4);
            EXPECT_NEAR(o[2], 1.0f, 1e-6);
            EXPECT_EQ(m_pDevice->m_Draws[0].State(D3DRS_ALPHAREF), 8u);
        }
    }
    EXPECT_TRUE(g_bModelNoCull);
    EXPECT_EQ(g_bObjectsDrawn, 1);
    // An opaque sprite writes depth only where its blend word lets it (the
    // characters pass).
    d.Chr.m_dwColor = 0xFFFFFFFF;
    // Out of the outline mode again, so that the last draw is also the first.
    b.m_nMode = 9;
    for (int nPass : {RENDER_PASS_CHARACTERS, RENDER_PASS_BLENDED}) {
        m_pDevice->Forget();
        g_nRenderPass = nPass;
        b.DrawObject(&d);
        ASSERT_FALSE(m_pDevice->m_Draws.empty());
        EXPECT_EQ(m_pDevice->m_Draws.back().State(D3DRS_ZWRITEENABLE),
                  static_cast<DWORD>(nPass == RENDER_PASS_CHARACTERS ? TRUE : FALSE))
            << nPass;
    }
    // Translucent again for the dark-world part, as in the table above.
    d.Chr.m_dwColor = 0x80FFFFFF;
    // Dark world without the grey accessory: only objects that glow in the dark.
    m_pDevice->Forget();
    // With this bit set an object without BTD_IN_DARK is skipped altogether. Once marked it is
    // drawn, with its red brought down to 0x22.
    g_GameState.m_dwFlags2 |= 0x1;
    b.m_nMode = 9;
    g_nRenderPass = RENDER_PASS_BLENDED;
    b.DrawObject(&d);
    EXPECT_TRUE(m_pDevice->m_Draws.empty());
    d.Chr.m_wKind |= BTD_IN_DARK;
    b.DrawObject(&d);
    ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
    EXPECT_NEAR(m_pDevice->m_Draws[0].Constant(CHR_REG_COLOR)[0], 0x22 / 255.0f, 1e-4);
}

// Four clock units make one degree, so the wave repeats after 1440. It swings round 191.5 by 63.5,
// and the middle value is cut to 191.
TEST_F(BattleDrawTest, SelectPulseRange)
{
    EXPECT_EQ(SelectPulse(0), 191u);            // sin 0
    EXPECT_EQ(SelectPulse(90 * 4), 255u);       // sin 90
    EXPECT_EQ(SelectPulse(270 * 4), 128u);      // sin 270
    EXPECT_EQ(SelectPulse(360 * 4), SelectPulse(0));
}

TEST_F(BattleDrawTest, ModelAnimationStopsAtItsEnd)
{
    // An empty model is enough, since the test looks at the time kept in the display record and
    // not at a picture.
    CObjFile model;
    SBtChrDisp& d = Shown(4, BTF_GUEST);
    d.pModel[0] = &model;
    d.wModelNo = 0;
    // The speed counts per second and its sign gives the direction. From 8, five seconds at 1.0
    // would reach 13 and are held at 10; from 4, one second at -2.0 would reach 2 and is held at
    // 3.
    struct Case {
        double dSpeed;
        DWORD dwEnd;
        double dStart;
        float fMs;
        double dTime;
        bool bEnded;
    } cases[] = {
        {1.0, 10, 0, 5000, 5.0, false},
        {1.0, 10, 8, 5000, 10.0, true},
        {-2.0, 3, 8, 2000, 4.0, false},
        {-2.0, 3, 4, 1000, 3.0, true},
        {0.0, 0, 0, 100, 0.0, true},  // speed 0 at its end frame
    };
    for (const Case& c : cases) {
        // Clears the end bit of the previous row, without which the time would not move any more.
        d.Chr.m_wKind = 0;
        d.dAnimSpeed = c.dSpeed;
        d.dwAnimEnd = c.dwEnd;
        d.dAnimTime = c.dStart;
        g_Battle.PlaceObjectModel(4, c.fMs);
        EXPECT_DOUBLE_EQ(d.dAnimTime, c.dTime) << c.dSpeed << " " << c.dStart;
        EXPECT_EQ((d.Chr.m_wKind & BTD_ANIM_END) != 0, c.bEnded) << c.dSpeed << " " << c.dStart;
    }
    // Once ended it stays.
    d.dAnimSpeed = 1.0;
    d.dwAnimEnd = 100;
    g_Battle.PlaceObjectModel(4, 1000);
    EXPECT_DOUBLE_EQ(d.dAnimTime, 0.0);
    // The model is a local object, so the record must let go of it before the function returns.
    d.pModel[0] = nullptr;
}

TEST_F(BattleDrawTest, BindingToAModelFrame)
{
    testkit::ModelDesc desc;
    testkit::ModelFrame root;
    root.name = "root";
    testkit::ModelFrame hand;
    hand.name = "Hand_R";
    // Elements 12 to 14 are the translation of a row-major matrix, so the hand sits at (2, 1, -3).
    hand.matrix[12] = 2.0f;
    hand.matrix[13] = 1.0f;
    hand.matrix[14] = -3.0f;
    root.children.push_back(hand);
    desc.frames.push_back(root);
    const std::vector<uint8_t> image = testkit::WriteModel(desc);
    CObjFile model;
    ASSERT_TRUE(model.Create(g_pd3dDevice, image.data(), image.size(), "owner.x", false));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Sets the frames' matrices once from an identity placement, before anything is bound to them.
    model.Update(&identity, 0);

    // Object 8 carries the model. Object 16 has none and is moved along with the frame.
    Shown(8, BTF_ENEMY).pModel[0] = &model;
    Shown(16, 0);
    CBattle& b = g_Battle;
    b.BindModelFrame(16, 8, "hand_r");  // names match whatever the case
    ASSERT_NE(g_BtFrameBinding[16].pFrame, nullptr);
    EXPECT_EQ(g_BtFrameBinding[16].wOwner, 8);
    // Copies the frame's place into the bound object. The owner stands at the origin, so the
    // result is the hand's own translation.
    b.UpdateObjectModels();
    EXPECT_FLOAT_EQ(g_BtChrDisp[16].Chr.m_vPos[0], 2.0f);
    EXPECT_FLOAT_EQ(g_BtChrDisp[16].Chr.m_vPos[1], 1.0f);
    EXPECT_FLOAT_EQ(g_BtChrDisp[16].Chr.m_vPos[2], -3.0f);

    // After a device reset the frame is found again by its index.
    g_BtFrameBinding[16].pFrame = nullptr;
    b.RebuildFrameBindings();
    EXPECT_EQ(g_BtFrameBinding[16].pFrame, model.FindFrame("Hand_R"));

    // Kept to show that a call with a bad owner leaves the old binding alone instead of clearing
    // it.
    const SBtFrameBinding kept = g_BtFrameBinding[16];
    for (int nOwner : {21, 50, 99}) {  // no such owner: nothing changes
        b.BindModelFrame(16, nOwner, "root");
        EXPECT_EQ(g_BtFrameBinding[16].pFrame, kept.pFrame) << nOwner;
        EXPECT_EQ(g_BtFrameBinding[16].wOwner, kept.wOwner) << nOwner;
    }
    // With a valid owner but an unknown name the old frame is dropped while the owner stays
    // recorded.
    b.BindModelFrame(16, 8, "missing");
    EXPECT_EQ(g_BtFrameBinding[16].pFrame, nullptr);
    EXPECT_EQ(g_BtFrameBinding[16].wOwner, 8);
    b.BindModelFrame(16, 8, "");
    EXPECT_EQ(g_BtFrameBinding[16].wOwner, BT_BIND_NONE);
    // Bound again first, so that the null name has a frame to clear.
    b.BindModelFrame(16, 8, "Hand_R");
    b.BindModelFrame(16, 8, nullptr);
    EXPECT_EQ(g_BtFrameBinding[16].pFrame, nullptr);
    g_BtChrDisp[8].pModel[0] = nullptr;
}

TEST_F(BattleDrawTest, SpritePartsStopAtTheFirstOffPart)
{
    SBtChrDisp& d = Shown(6, BTF_GUEST);
    d.byChipSlot[3] = 7;
    // An active part in front of one that is off, so exactly one quad is expected.
    d.Part[0] = {0x22, 2, 1, 0x80FF8000, 0, 128, 3};
    d.Part[1] = {BTP_OFF, 0, 0, 0xFFFFFFFF, 0, 255, 0};
    d.wFlags2 = BTD2_PARTS;
    g_Battle.DrawObjectPart(&d);
    ASSERT_EQ(m_pDevice->m_Draws.size(), 1u);
    const testkit::RecordedDraw& r = m_pDevice->m_Draws[0];
    EXPECT_EQ(r.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(r.nPrims, 2u);
    // The register holds red, green, blue, alpha, each divided by 255, while the colour word
    // starts with alpha: 0x80FF8000 becomes 1.0, 0.5, 0, 0.5, rounded.
    const auto c = r.Constant(CHR_REG_COLOR);  // the part's colour as it is
    EXPECT_NEAR(c[0], 1.0f, 1e-6);
    EXPECT_NEAR(c[1], 0x80 / 255.0f, 1e-6);
    EXPECT_NEAR(c[3], 0x80 / 255.0f, 1e-6);
    const auto v = r.As<SBtMeshVertex>();
    ASSERT_EQ(v.size(), 4u);
    // The strip starts at the top left corner and ends at the bottom right one, where u and v are
    // both 1.
    EXPECT_EQ(v[0].x, -0.5f);
    EXPECT_EQ(v[0].y, 1.0f);
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    // Without the parts-shown bit, or with the first part off: nothing.
    m_pDevice->Forget();
    d.wFlags2 = 0;
    g_Battle.DrawObjectPart(&d);
    d.wFlags2 = BTD2_PARTS;
    d.Part[0].wFlags = BTP_OFF;
    // The second part is on while the first is off. Still nothing is drawn, so the walk ends at an
    // off part rather than skipping it.
    d.Part[1].wFlags = 0;
    g_Battle.DrawObjectPart(&d);
    EXPECT_TRUE(m_pDevice->m_Draws.empty());
}

TEST_F(BattleDrawTest, GlowingModelsOnlyInTheirPasses)
{
    CObjFile model;  // no meshes: the colour it is given shows the draw
    SBtChrDisp& d = Shown(12, BTF_ENEMY);
    d.pModel[0] = &model;
    d.wFlags2 = BTD2_GLOW;
    d.Chr.m_dwColor = 0x80402010;
    // Runs through the passes from 0 to the glow pass, because the rule is as much about where the
    // model stays away as about where it is drawn.
    for (int nPass = 0; nPass <= RENDER_PASS_GLOW; ++nPass) {
        // Black as a marker: the object's red is 0x40, so a value other than 0 afterwards means
        // that DrawObject reached the model in this pass.
        model.SetColor(0, 0, 0, 0);
        g_nRenderPass = nPass;
        g_Battle.DrawObject(&d);
        const bool bDrawn = model.m_ExtraColor[0] != 0.0f;
        EXPECT_EQ(bDrawn, nPass == 0 || nPass == 1 || nPass == 6) << nPass;
        if (bDrawn) {
            EXPECT_NEAR(model.m_ExtraColor[0], 0x40 / 255.0f, 1e-6);
            EXPECT_NEAR(model.m_ExtraColor[3], 0x80 / 255.0f, 1e-6);
        }
    }
    d.pModel[0] = nullptr;
}

TEST_F(BattleDrawTest, ObjectsInFrontOfTheActorAreHiddenForTheCamera)
{
    // The camera looks along +z from z = -10 to the actor at z = 8, so a smaller z is nearer to
    // the camera.
    Shown(0, BTF_PARTY, 8, 8);
    Shown(8, BTF_ENEMY, 8, 6).pObj->wFlags2 |= BTF2_OWN_MOVE;   // between camera and actor
    Shown(9, BTF_ENEMY, 8, 10).pObj->wFlags2 |= BTF2_OWN_MOVE;  // behind the actor
    // Stands in the line of sight as well but lacks BTF2_OWN_MOVE, and so stays visible.
    Shown(10, BTF_ENEMY, 8, 5);                                 // may not be hidden
    g_Camera = CCamera();
    // Set after the assignment so that the camera points at its own parameters and not at those of
    // the temporary it was copied from.
    g_Camera.m_pParam = &g_Camera.m_DefaultParam;
    g_Camera.SetEyeMode(0);
    g_Camera.SetEye(8, 10, -10);
    g_Camera.SetTarget(8, 0, 8);
    g_Battle.m_nActor = 0;
    g_Battle.HideOccludingObjects();
    EXPECT_TRUE(g_BtChrDisp[8].wFlags2 & BTD2_CAMERA_HIDDEN);
    EXPECT_FALSE(g_BtChrDisp[9].wFlags2 & BTD2_CAMERA_HIDDEN);
    EXPECT_FALSE(g_BtChrDisp[10].wFlags2 & BTD2_CAMERA_HIDDEN);
    SetCondition(&g_BtObjWork[8], COND_VANISH, 3, 0);  // a vanished object stays hidden
    // Both objects are marked hidden by hand, so the difference afterwards comes from the vanish
    // condition alone.
    g_BtChrDisp[8].wFlags2 |= BTD2_CAMERA_HIDDEN;
    g_BtChrDisp[9].wFlags2 |= BTD2_CAMERA_HIDDEN;
    g_Battle.ShowOccludedObjects();
    EXPECT_TRUE(g_BtChrDisp[8].wFlags2 & BTD2_CAMERA_HIDDEN);
    EXPECT_FALSE(g_BtChrDisp[9].wFlags2 & BTD2_CAMERA_HIDDEN);
}

TEST_F(BattleDrawTest, CameraReadsObjectPositions)
{
    // Different offsets for the two objects, with a sideways part on object 1 to tell the two
    // position hooks apart.
    Shown(0, BTF_PARTY, 2, 2).vCentreOffset = D3DXVECTOR3(0, 1, 0);
    Shown(1, BTF_PARTY, 4, 6).vCentreOffset = D3DXVECTOR3(0.5f, 1, 0);
    ASSERT_NE(g_CameraHooks.pfnGetBattleChrPosition, nullptr);
    D3DXVECTOR3 p;
    ASSERT_TRUE(g_CameraHooks.pfnGetBattleChrPosition(1, &p));
    // The plain position adds the whole centre offset: 4 + 0.5, 0 + 1, 6 + 0.
    EXPECT_EQ(p, D3DXVECTOR3(4.5f, 1, 6));
    ASSERT_TRUE(g_CameraHooks.pfnGetBattleChrFollowPosition(1, &p));
    // The follow position takes the height of the offset but not its sideways part, so x stays 4.
    EXPECT_EQ(p, D3DXVECTOR3(4, 1, 6));
    // 246: the acting object with its chain partners.
    EXPECT_FALSE(g_CameraHooks.pfnGetBattleChrPosition(246, &p));
    // Before an actor and a chain were set, 246 had no position to give and the hook returned
    // false.
    g_Battle.m_nActor = 0;
    AddChainChr(0);
    AddChainChr(1);
    ASSERT_TRUE(g_CameraHooks.pfnGetBattleChrPosition(246, &p));
    // The mean of the two centres: (2, 1, 2) and (4.5, 1, 6) give (3.25, 1, 4).
    EXPECT_EQ(p, D3DXVECTOR3(3.25f, 1, 4));
    // A number that stands for no object is refused, and an object without a model gives a null
    // model pointer.
    EXPECT_FALSE(g_CameraHooks.pfnGetBattleChrPosition(21, &p));
    EXPECT_EQ(g_CameraHooks.pfnGetBattleChrModel(1), nullptr);
}
