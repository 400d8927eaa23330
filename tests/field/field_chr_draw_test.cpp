// Field characters into the display lists and their quads, and the shadow
// pass, over a device that records what every draw saw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/math_util.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/octree.h"
#include "field/shadow_buffer.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/color_map.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/color_map_writer.h"
#include "testkit/draw_recorder.h"

namespace {

// A 512 x 512 viewport and a view that scales by 1/256: a point (x, y)
// lands on pixel (256 + x, 256 - y) exactly.
void ViewState(D3DVIEWPORT8* vp, D3DXMATRIX* proj, D3DXMATRIX* view)
{
    *vp = {0, 0, 512, 512, 0.0f, 1.0f};
    D3DXMatrixIdentity(proj);
    // One world unit is one pixel under this view, so the submission cases can be written as pixel
    // distances from the centre.
    D3DXMatrixScaling(view, 1.0f / 256.0f, 1.0f / 256.0f, 1.0f / 256.0f);
}

// One corner as the recorded draws are read back: position, two colours and a texture pair, 28
// bytes in all. The field order and size must match what the shadow drawing puts in its buffers.
// The tests compare the recorded stride with sizeof before or while reading through it.
struct SShadowVert {
    float x, y, z;
    DWORD diffuse, specular;
    float u, v;
};

// The drawing code works through globals: the device pointer, the camera, the hook tables, the
// display lists, the lights and the map flags. SetUp points them at objects owned here and gives
// them plain values, and TearDown clears or restores them so that no test sees another's
// leftovers. A test body makes characters with Live, calls a drawing function and reads the result
// from Dev().
class ChrDrawTest : public ::testing::Test {
protected:
    // The order matters in three places: the global device pointer is set before the sprite is
    // created, the camera and hook tables are copied before they are overwritten, and the recorder
    // forgets its draws last.
    void SetUp() override
    {
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        m_pDevice = std::make_unique<testkit::DrawRecorder>(&pp, 0);
        g_pd3dDevice = m_pDevice.get();
        BindDeviceStateCache(m_pDevice.get());
        ResetChipPageCache();
        ASSERT_TRUE(CreateChrSprite());

        m_pState = std::make_unique<SGameState>();
        // Live treats 0 in both of these fields as an ordinary character, so zeroed slots would
        // count as present. Marking them unused leaves only the characters a test makes itself.
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
            m_pState->m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
            m_pState->m_FieldChr[i].m_wKind = FIELD_CHR_UNUSED;
        }
        SetFieldGameRecord(m_pState.get());
        ResetSceneLight();
        g_wMapLightCount = 0;
        g_Config = SConfig{};
        g_ChrFrame = SChrFrameState{};
        g_nRenderPass = RENDER_PASS_BLENDED;
        // Copied before the lines below change the global camera; TearDown writes the copy back.
        m_savedCamera = std::make_unique<CCamera>(g_Camera);
        g_Camera.m_vEyePos = D3DXVECTOR3(0, 5, -20);
        g_Camera.m_vViewDir = D3DXVECTOR3(0, -5, 20);
        g_Camera.m_vViewDirUnit = D3DXVECTOR3(0, 0, 1);
        g_Camera.m_fViewDist = 0;  // no view cone: nothing culled
        D3DXMatrixIdentity(&g_Camera.m_matBillboard);
        m_savedListHooks = g_DispListHooks;
        m_savedDrawHooks = g_DrawHooks;
        g_DispListHooks = SDispListHooks{};
        g_DrawHooks = SDrawHooks{};  // identity camera matrices, white scene
        // Comes after both tables are emptied, because emptying them later would wipe the
        // callbacks again. The submission test depends on it when it draws a list and expects
        // character quads.
        InstallFieldChrHooks();
        ClearDispLists();
        ClearAfterimages();
        // Tests count draws exactly, often expecting just one, so anything recorded during set-up
        // must not be in the log.
        m_pDevice->Forget();
    }
    // Undoes SetUp and also what single tests switch on, since a failed ASSERT leaves a test body
    // before its own clean-up lines. Whatever needs the device goes first and the device goes
    // last.
    void TearDown() override
    {
        ClearAfterimages();
        // The list entries hold plain pointers to characters inside m_pState, which dies with the
        // fixture, so the lists are emptied while those pointers still hold.
        ClearDispLists();
        g_DispListHooks = m_savedListHooks;
        g_DrawHooks = m_savedDrawHooks;
        SetViewStateHook(nullptr);
        g_Camera = *m_savedCamera;
        g_Config = SConfig{};
        g_ChrFrame = SChrFrameState{};
        g_dwMapFlags = 0;
        g_pMapColorMap = nullptr;
        g_wMapLightCount = 0;
        ResetSceneLight();
        // The record is owned by m_pState and is destroyed after TearDown; the global access to it
        // is cut before that.
        SetFieldGameRecord(nullptr);
        // Buffers and textures belong to the device, so they are let go while it still exists.
        // Only then is the global pointer cleared and the recorder destroyed.
        ReleaseDeviceVertexBuffers();
        g_TextureCache.Flush();
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    // Makes slot i an ordinary sprite character at (x, y, z) and returns the slot itself, so a
    // test can go on changing it. The slot is rebuilt from defaults, which means a second call
    // drops earlier changes; the table tests rely on that to start each row afresh. Flags and
    // angles must be set after the call.
    SFieldChr& Live(int i, float x = 0, float y = 0, float z = 0)
    {
        m_pState->m_FieldActor[i].m_wFlags = 0;
        // With no map object the character is drawn as a sprite. The submission test puts a number
        // here to turn one into a model.
        m_pState->m_FieldActor[i].m_wMapObject = MAP_OBJECT_NONE;
        SFieldChr& c = m_pState->m_FieldChr[i];
        c = SFieldChr{};
        c.m_wKind = 0;
        c.m_dwIndex = static_cast<DWORD>(i);
        c.m_dwColor = 0xFFFFFFFF;
        c.m_vPos[0] = x;
        c.m_vPos[1] = y;
        c.m_vPos[2] = z;
        c.m_vScale[0] = c.m_vScale[1] = c.m_vScale[2] = 1.0f;
        c.m_fShadowSize = 0.85f;
        // The eight entries get the same anchor, so a test need not care which one the drawing
        // picks. Column 128 of 256 is the middle of the picture, and row 176 is 1 - 176 / 256 =
        // 0.3125 of its height above the lower edge.
        for (int d = 0; d < 8; ++d) {
            c.m_byAnchorX[d] = 128;
            c.m_byAnchorY[d] = 176;
        }
        return c;
    }
    testkit::DrawRecorder& Dev() { return *m_pDevice; }
    // Owns the recorder that g_pd3dDevice points to between SetUp and TearDown.
    std::unique_ptr<testkit::DrawRecorder> m_pDevice;
    std::unique_ptr<SGameState> m_pState;
    std::unique_ptr<CCamera> m_savedCamera;
    SDispListHooks m_savedListHooks;
    SDrawHooks m_savedDrawHooks;
};

// Takes v as a point, not a direction: the matrix's translation counts, and the result is divided
// by w. Directions and lengths are therefore found by transforming two points and subtracting.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

// Compares each component by itself, so eps bounds the error per axis and not the distance.
// Callers pass a wider eps where several rounded factors are multiplied.
void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// ---- submission ----

TEST_F(ChrDrawTest, SubmitsCharactersUpTo128PixelsOffScreen)
{
    // With this view x = -384 lands on pixel 256 - 384 = -128 and x = 384 on 640, which is 128
    // past the right edge at 512. Both are still submitted and one pixel more is not, so the
    // margin includes its end on all four sides.
    SetViewStateHook(ViewState);
    // SetUp and TearDown leave the screen size alone, so this test saves it and puts it back
    // itself.
    const int savedW = g_nScreenWidth, savedH = g_nScreenHeight;
    g_nScreenWidth = 512;
    g_nScreenHeight = 512;
    struct Case {
        const char* what;
        float x, y;
        bool submitted;
    } cases[] = {
        {"centre", 0, 0, true},
        {"128 left", -384, 0, true},
        {"129 left", -385, 0, false},
        {"128 right", 384, 0, true},
        {"129 right", 385, 0, false},
        {"128 above", 0, 384, true},
        {"129 above", 0, 385, false},
        {"128 below", 0, -384, true},
        {"129 below", 0, -385, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        ClearDispLists();
        Live(3, t.x, t.y, 0);
        SubmitFieldChrs();
        // An EXPECT and not an ASSERT: a failing case must not leave the function before the
        // screen size is restored below.
        EXPECT_EQ(g_DispList[FIELD_CHR_LIST].m_nCount, t.submitted ? 1 : 0);
    }
    g_nScreenWidth = savedW;
    g_nScreenHeight = savedH;
}

// Six slots take different ways through SubmitFieldChrs. Slot 0 goes to the normal list; slots 1
// and 2 are dropped by their kind flags, slot 3 because it has a map object, and slot 4 because
// its actor is unused although the character itself looks live. Slot 5 goes to the early list
// only.
TEST_F(ChrDrawTest, SubmissionSkipsHiddenAndModelCharactersAndAddsAfterimages)
{
    Live(0);
    Live(1).m_wKind = CHR_HIDDEN;
    Live(2).m_wKind = CHR_NO_CONTACT;
    Live(3);
    m_pState->m_FieldActor[3].m_wMapObject = 4;  // drawn as a model
    Live(4);
    m_pState->m_FieldActor[4].m_wFlags = ACTOR_UNUSED;
    SFieldChr& early = Live(5);
    early.m_wKind = CHR_EARLY_LIST | CHR_PARTY;
    early.m_byDrawOrder = 17;
    // A copy of character 0 has the same contents, so the checks below compare addresses to tell
    // the two entries apart.
    g_Afterimages[2] = m_pState->m_FieldChr[0];
    g_Afterimages[2].m_wKind = 0;

    SubmitFieldChrs();
    // An ASSERT, because the entries are read by index next. The order is checked too: characters
    // come before afterimages.
    ASSERT_EQ(g_DispList[FIELD_CHR_LIST].m_nCount, 2);
    EXPECT_EQ(g_DispList[FIELD_CHR_LIST].m_Entries[0].pObject, &m_pState->m_FieldChr[0]);
    EXPECT_EQ(g_DispList[FIELD_CHR_LIST].m_Entries[1].pObject, &g_Afterimages[2]);
    ASSERT_EQ(g_DispList[FIELD_CHR_EARLY_LIST].m_nCount, 1);
    EXPECT_EQ(g_DispList[FIELD_CHR_EARLY_LIST].m_Entries[0].pObject, &early);
    EXPECT_EQ(g_DispList[FIELD_CHR_EARLY_LIST].m_Entries[0].byOrder, 17);
    EXPECT_EQ(g_DispList[FIELD_CHR_EARLY_LIST].m_Entries[0].nKind, DISP_KIND_FIELD_CHR);

    // Drawing the list calls back into the character drawing.
    g_DispList[FIELD_CHR_LIST].Draw();
    // One quad for each of the two entries, which shows that the callback is reached for the
    // afterimage as well as for the character.
    EXPECT_EQ(Dev().m_Draws.size(), 2u);
}

// ---- the quad ----

struct QuadCase {
    // One row: the inputs are written to the character, the global pass, the settings and the game
    // flags, and the rest is what the recorder should show. In a row with no draws the three state
    // columns are not read.
    const char* what;
    WORD flags;
    DWORD color;
    int pass;
    bool chrTrans;
    DWORD flagsA;
    int draws;      // quads drawn
    DWORD zenable;  // of the last quad
    DWORD zwrite;
    // The reference is 8 except in the glow pass, where it follows the colour's alpha: 192 at 255,
    // and 128 x 192 / 255 = 96 at half alpha.
    DWORD alphaRef;
};

// Depth writes are off if the character is translucent or the pass is the characters' own, and the
// depth test is off only for the on-top flag. The second quad needs three things together: a party
// member, the see-through setting, and no game flag holding it off. Each has a row in which it
// alone is lacking.
TEST_F(ChrDrawTest, QuadStatesFollowFlagsPassAndAlpha)
{
    const QuadCase cases[] = {
        {"plain", 0, 0xFFFFFFFF, RENDER_PASS_BLENDED, false, 0, 1, TRUE, TRUE, 8},
        {"on top: no depth test", CHR_ON_TOP, 0xFFFFFFFF, RENDER_PASS_BLENDED, false, 0, 1, FALSE, TRUE, 8},
        {"characters' pass: no depth write", 0, 0xFFFFFFFF, RENDER_PASS_CHARACTERS, false, 0, 1, TRUE, FALSE, 8},
        {"translucent: no depth write", 0, 0x80FFFFFF, RENDER_PASS_BLENDED, false, 0, 1, TRUE, FALSE, 8},
        {"glow pass: reference from alpha", 0, 0xFFFFFFFF, RENDER_PASS_GLOW, false, 0, 1, TRUE, TRUE, 192},
        {"glow pass, half alpha", 0, 0x80FFFFFF, RENDER_PASS_GLOW, false, 0, 1, TRUE, FALSE, 96},
        {"left out of the glow pass", CHR_NO_GLOW, 0xFFFFFFFF, RENDER_PASS_GLOW, false, 0, 0, 0, 0, 0},
        {"party, see-through on", CHR_PARTY, 0xFFFFFFFF, RENDER_PASS_BLENDED, true, 0, 2, TRUE, TRUE, 8},
        {"party, see-through off", CHR_PARTY, 0xFFFFFFFF, RENDER_PASS_BLENDED, false, 0, 1, TRUE, TRUE, 8},
        {"see-through held off by the game", CHR_PARTY, 0xFFFFFFFF, RENDER_PASS_BLENDED, true,
         GAME_FLAG_A_NO_SEE_THROUGH, 1, TRUE, TRUE, 8},
        {"not a party member", 0, 0xFFFFFFFF, RENDER_PASS_BLENDED, true, 0, 1, TRUE, TRUE, 8},
    };
    for (const QuadCase& t : cases) {
        SCOPED_TRACE(t.what);
        Dev().Forget();
        ResetRenderStateCache();
        SFieldChr& c = Live(0, 1, 2, 3);
        c.m_wKind = t.flags;
        c.m_dwColor = t.color;
        g_nRenderPass = t.pass;
        g_Config.bChrTrans = t.chrTrans;
        m_pState->m_dwFlags = t.flagsA;
        DrawFieldChr(&c);
        ASSERT_EQ(static_cast<int>(Dev().m_Draws.size()), t.draws);
        // Nothing was recorded, so there is no last draw to look at.
        if (t.draws == 0)
            continue;
        // The last draw is the ordinary quad whether or not a see-through quad came before it, so
        // the same checks serve rows with one draw and with two.
        const testkit::RecordedDraw& d = Dev().m_Draws.back();
        EXPECT_EQ(d.type, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(d.nPrims, 2u);
        EXPECT_EQ(d.State(D3DRS_ZENABLE), t.zenable);
        EXPECT_EQ(d.State(D3DRS_ZWRITEENABLE), t.zwrite);
        EXPECT_EQ(d.State(D3DRS_ALPHAREF), t.alphaRef);
        EXPECT_EQ(d.State(D3DRS_ALPHATESTENABLE), static_cast<DWORD>(TRUE));
        if (t.draws == 2) {
            // First the dark shape through walls.
            const testkit::RecordedDraw& s = Dev().m_Draws.front();
            // Without the depth test the shape shows through whatever stands in front. Without the
            // depth write it leaves nothing behind that could hide the ordinary quad drawn next,
            // which covers it wherever the character is visible.
            EXPECT_EQ(s.State(D3DRS_ZENABLE), static_cast<DWORD>(FALSE));
            EXPECT_EQ(s.State(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE));
            EXPECT_EQ(s.State(D3DRS_ALPHAREF), 8u);
            // In bytes the alpha is 170 / 255 and the second colour register holds 64 / 255.
            EXPECT_FLOAT_EQ(s.Constant(CHR_REG_COLOR)[3], 0.6666667f);
            EXPECT_FLOAT_EQ(s.Constant(CHR_REG_COLOR)[0], 0.0f);
            EXPECT_FLOAT_EQ(s.Constant(CHR_REG_COLOR_B)[0], 0.2509804f);
        }
    }
    g_nRenderPass = RENDER_PASS_BLENDED;
    m_pState->m_dwFlags = 0;
}

// Takes the world matrix from the recorded constants and sends the anchor's spot on the quad
// through it. The result must be the character's position, plus its display offset unless it has
// its own rotation. Anchor (100, 200), for example, is the quad's point (-0.109375, 0.21875).
TEST_F(ChrDrawTest, AnchorStandsOnThePosition)
{
    // Identity camera matrices: registers 2-5 carry the world itself.
    struct Case {
        const char* what;
        BYTE ax, ay;
        float facing;
        DWORD flagsB;
        D3DXVECTOR3 offset;
        bool ownRotation = false;
    } cases[] = {
        {"default anchor", 128, 176, 0, 0, {0, 0, 0}},
        {"anchor at the picture's foot", 128, 248, 0, 0, {0, 0, 0}},
        {"anchor off centre, turned", 100, 200, 90, 0, {0, 0, 0}},
        {"display offset", 128, 176, 0, 0, {0.5f, 1.0f, -0.25f}},
        {"view billboard", 90, 230, 0, GAME_FLAG_B_VIEW_BILLBOARD, {0, 0, 0}},
        {"own rotation: on the position, the offset not used", 100, 200, 0, 0, {0.5f, 1.0f, -0.25f}, true},
    };
    // The billboard matrix is turned away from identity so that a row using it differs visibly
    // from one that does not; the anchor must stay put in both.
    D3DXMatrixRotationY(&g_Camera.m_matBillboard, 0.7f);
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Dev().Forget();
        SFieldChr& c = Live(0, 3, 1, -2);
        for (int d = 0; d < 8; ++d) {
            c.m_byAnchorX[d] = t.ax;
            c.m_byAnchorY[d] = t.ay;
        }
        c.m_fDir = t.facing;
        c.m_vOffset[0] = t.offset.x;
        c.m_vOffset[1] = t.offset.y;
        c.m_vOffset[2] = t.offset.z;
        // Angles about two axes, neither of them zero: the turn has to pivot on the anchor, or the
        // anchor would swing off the position.
        if (t.ownRotation) {
            c.m_wKind = CHR_OWN_ROTATION;
            c.m_vAngle[0] = 30;
            c.m_vAngle[1] = 20;
        }
        m_pState->m_dwFlags2 = t.flagsB;
        DrawFieldChr(&c);
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        const D3DXMATRIX world = Dev().m_Draws[0].ConstantMatrix(CHR_REG_WORLD_VIEW_PROJ);
        // The sprite quad spans x -0.5..0.5, y 0..1 (picture rows from the top).
        const D3DXVECTOR3 anchor(-0.5f + t.ax / 256.0f, 1.0f - t.ay / 256.0f, 0.0f);
        const D3DXVECTOR3 at = t.ownRotation ? D3DXVECTOR3(3, 1, -2)
                                             : D3DXVECTOR3(3 + t.offset.x, 1 + t.offset.y, -2 + t.offset.z);
        const D3DXVECTOR3 got = Transform(anchor, world);
        // The tolerance is just wide enough for the 0.3 shift in any direction. The exact check
        // follows with the shift taken out.
        EXPECT_NEAR(got.x, at.x, 0.35f);  // the quad sits 0.3 towards the eye
        EXPECT_NEAR(got.y, at.y, 0.35f);
        // Without the 0.3 lift the anchor is exactly on the point.
        const D3DXVECTOR3 lifted = Transform(D3DXVECTOR3(anchor.x, anchor.y, 0.3f), world);
        ExpectNear(lifted, at);
        // 4.6 world units per 256 pixels.
        const D3DXVECTOR3 top = Transform(D3DXVECTOR3(anchor.x, anchor.y + 1.0f, 0.3f), world);
        // One unit up the quad is the full 256 rows, so the distance between the two points is the
        // scale itself. It is measured as a length because the quad may be turned or tilted, which
        // spreads it over several axes.
        const D3DXVECTOR3 span = top - lifted;
        EXPECT_NEAR(D3DXVec3Length(&span), 4.6f, 1e-4f);
    }
    m_pState->m_dwFlags2 = 0;
}

// The character stands at (2, 1, 5). The half turn about x negates y and z, giving (2, -1, -5),
// and the lift of 3.0 - 0.7 = 2.3 brings the anchor to (2, 1.3, -5).
TEST_F(ChrDrawTest, ReflectionPassMirrorsTheQuad)
{
    SFieldChr& c = Live(0, 2, 1, 5);
    c.m_byAnchorY[2] = 176;
    // This flag and the height below select the mirrored drawing; SetUp resets both for the other
    // tests.
    g_ChrFrame.bSceneTexture = true;
    g_ChrFrame.fReflectionHeight = 3.0f;
    DrawFieldChr(&c);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    const testkit::RecordedDraw& d = Dev().m_Draws[0];
    // The half turn shows the quad's other side, which back-face culling could remove.
    EXPECT_EQ(d.State(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    const D3DXMATRIX world = d.ConstantMatrix(CHR_REG_WORLD_VIEW_PROJ);
    const D3DXVECTOR3 anchor(0.0f, 1.0f - 176.0f / 256.0f, 0.3f);
    // Turned over about x, then lifted by the reflection height - 0.7.
    ExpectNear(Transform(anchor, world), D3DXVECTOR3(2, -1 + 3.0f - 0.7f, -5));
}

TEST_F(ChrDrawTest, ColoursFromTheColourMapAndTheLights)
{
    // A 4 x 4 x 4 grid whose every cell is (0, 0, 0) / (0x40, 0x40, 0x40);
    // the map answers black lifted a fifth toward white: 51.
    const auto image =
        testkit::WriteColorMap(testkit::MakeUniformColorMap(4, 4, 4, 0xFF000000, 0xFF404040));
    CColorMap map;
    ASSERT_TRUE(map.Parse(image.data(), image.size(), "t.clm"));
    // A white scene light leaves the colours as they are, so the rows differ only by the map and
    // the point light.
    SetLightColor(1, 1, 1);
    // The character's colour is 0x80C8C8C8, 200 in each channel. Mixed half and half with the
    // map's 51 it gives (200 + 51) / 2 = 125. In the light's row a white light one unit above is
    // added to 200 and the result is expected at 1.0, not beyond it. Alpha stays 0x80 in all rows.
    struct Case {
        const char* what;
        WORD flags;
        bool colorMap;
        DWORD flagsA;
        bool light;
        float red;  // constant 8, red
        float alpha;
    } cases[] = {
        {"own colour", CHR_NO_LIGHTS, false, 0, false, 200 / 255.0f, 0x80 / 255.0f},
        {"colour map: half and half", CHR_NO_LIGHTS, true, 0, false, 125 / 255.0f, 0x80 / 255.0f},
        {"colour map not read in battle", CHR_NO_LIGHTS, true, GAME_FLAG_A_BATTLE, false, 200 / 255.0f,
         0x80 / 255.0f},
        {"a light adds", 0, false, 0, true, 1.0f, 0x80 / 255.0f},
        {"no lights for this one", CHR_NO_LIGHTS, false, 0, true, 200 / 255.0f, 0x80 / 255.0f},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Dev().Forget();
        SFieldChr& c = Live(0, 1, 1, 1);
        c.m_wKind = t.flags;
        c.m_dwColor = 0x80C8C8C8;
        g_pMapColorMap = t.colorMap ? &map : nullptr;
        g_dwMapFlags = t.colorMap ? MAP_FLAG_COLOR_MAP : 0;
        m_pState->m_dwFlags = t.flagsA;
        g_wMapLightCount = t.light ? 1 : 0;
        g_MapLights[0] = SMapLight{};
        g_MapLights[0].vPos = D3DXVECTOR3(1, 2, 1);
        g_MapLights[0].byRed = g_MapLights[0].byGreen = g_MapLights[0].byBlue = 255;
        g_MapLights[0].fIntensity = 1.0f;
        g_MapLights[0].fRange = 5.0f;
        DrawFieldChr(&c);
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        const auto k = Dev().m_Draws[0].Constant(CHR_REG_COLOR);
        // A byte and a half of room takes up rounding in the colour steps. Alpha is checked far
        // more tightly, since neither the map nor the lights may touch it.
        EXPECT_NEAR(k[0], t.red, 1.5f / 255.0f);
        EXPECT_NEAR(k[3], t.alpha, 1e-6f);
    }
    // The map is a local, so the global pointer to it is cleared before it goes out of scope.
    g_pMapColorMap = nullptr;
    g_dwMapFlags = 0;
    m_pState->m_dwFlags = 0;
}

// ---- shadows: what is drawn ----

struct PlanCase {
    // The inputs go straight to PlanChrShadow as arguments, with shadow and the kind flag set on
    // the character; nothing is drawn.
    const char* what;
    int quality;
    BYTE shadow;
    int actor;
    bool model;
    DWORD flagsB;
    EBlobShadow blob;
    bool cast;
};

// For sprites, quality 0 turns every request into a full blob, quality 1 lets actors below 16 cast
// and gives later ones a blob instead, and quality 2 lets actor 40 cast too. A blob beside a
// sprite's silhouette is halved so that the two do not darken the ground twice. Models cast only
// at quality 2 and only with the model flag, and their blob stays full.
TEST_F(ChrDrawTest, ShadowChoiceOverQualityFlagsActorAndKind)
{
    const BYTE S = CHR_SHADOW_SILHOUETTE, B = CHR_SHADOW_BLOB, M = CHR_SHADOW_MODEL;
    const PlanCase cases[] = {
        {"q0 sprite silhouette: blob", 0, S, 0, false, 0, BLOB_FULL, false},
        {"q0 sprite blob", 0, B, 0, false, 0, BLOB_FULL, false},
        {"q0 sprite, no shadow flags: blob", 0, 0, 0, false, 0, BLOB_FULL, false},
        {"q1 party silhouette", 1, S, 0, false, 0, BLOB_NONE, true},
        {"q1 silhouette plus blob: half blob", 1, S | B, 15, false, 0, BLOB_HALF, true},
        {"q1 actor 16 silhouette becomes a blob", 1, S, 16, false, 0, BLOB_FULL, false},
        {"q1 actor 40 silhouette becomes a blob", 1, S, 40, false, 0, BLOB_FULL, false},
        {"q1 blob only", 1, B, 3, false, 0, BLOB_FULL, false},
        {"q1 nothing asked: nothing", 1, 0, 3, false, 0, BLOB_NONE, false},
        {"q2 actor 40 silhouette", 2, S, 40, false, 0, BLOB_NONE, true},
        {"q2 model-picture blob: half", 2, M | B, 3, false, 0, BLOB_HALF, false},
        {"q1 model-picture blob: full", 1, M | B, 3, false, 0, BLOB_FULL, false},
        {"low-shadow flag adds a silhouette", 2, B, 40, false, GAME_FLAG_B_LOW_SHADOWS, BLOB_HALF, true},
        {"model q0: blob", 0, M, 0, true, 0, BLOB_FULL, false},
        {"model q1: blob, no cast", 1, M, 0, true, 0, BLOB_FULL, false},
        {"model q2 without blob flag: cast only", 2, M, 0, true, 0, BLOB_NONE, true},
        {"model q2 with blob flag: both", 2, M | B, 0, true, 0, BLOB_FULL, true},
        {"model q2, silhouette flag only: nothing", 2, S, 0, true, 0, BLOB_NONE, false},
    };
    for (const PlanCase& t : cases) {
        SCOPED_TRACE(t.what);
        SFieldChr& c = Live(t.actor);
        c.m_wKind = CHR_HAS_SHADOW;
        // Written after Live, which resets the character and would clear it again.
        ChrShadowFlags(c) = t.shadow;
        const SChrShadowPlan p = PlanChrShadow(c, t.actor, t.model, t.quality, t.flagsB);
        EXPECT_EQ(p.eBlob, t.blob);
        EXPECT_EQ(p.bCast, t.cast);
        // Without flag 0x0001 nothing at all.
        c.m_wKind = 0;
        const SChrShadowPlan none = PlanChrShadow(c, t.actor, t.model, t.quality, t.flagsB);
        EXPECT_EQ(none.eBlob, BLOB_NONE);
        EXPECT_FALSE(none.bCast);
    }
}

// Same rules as the plan table, now through DrawShadows. At quality 1 actor 20 is past the limit
// of 16, so its silhouette becomes a blob and joins actor 5's: two blobs and one silhouette. At
// quality 2 it casts, leaving one blob and two silhouettes.
TEST_F(ChrDrawTest, ShadowPassDrawsBlobsThenSilhouettesByQuality)
{
    // Actor 0 and actor 20 ask for silhouettes, actor 5 for a blob.
    for (int i : {0, 20, 5}) {
        SFieldChr& c = Live(i, static_cast<float>(i), 0, 0);
        c.m_wKind = CHR_HAS_SHADOW;
        ChrShadowFlags(c) = (i == 5) ? CHR_SHADOW_BLOB : CHR_SHADOW_SILHOUETTE;
    }
    Live(7).m_wKind = 0;  // no shadow
    // The light must slant: straight overhead the silhouette has no length and none is drawn.
    SetLightDirection(D3DXVECTOR3(1, -1, 0), 200, 0);
    struct Case {
        int quality;
        int blobs, silhouettes;
    } cases[] = {{0, 3, 0}, {1, 2, 1}, {2, 1, 2}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.quality);
        Dev().Forget();
        g_Config.byShadowQuality = static_cast<BYTE>(t.quality);
        // Set to a known value through the cache, so that the check after the pass can tell
        // whether it was put back.
        CacheSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        DrawShadows();
        int blobs = 0, silhouettes = 0;
        bool bSilhouetteSeen = false;
        for (const testkit::RecordedDraw& d : Dev().m_Draws) {
            ASSERT_EQ(d.nStride, sizeof(SShadowVert));
            // Blob corners carry this fixed height in their own space while silhouette corners lie
            // at 0, so an exact comparison tells the two kinds apart.
            const bool bBlob = d.As<SShadowVert>()[0].y == 0.051f;
            // At quality 1 slot 0 casts a silhouette and slot 5 has a blob, so drawing each
            // character's shadows in slot order would fail here.
            EXPECT_FALSE(bBlob && bSilhouetteSeen) << "blobs come first";
            blobs += bBlob;
            silhouettes += !bBlob;
            bSilhouetteSeen |= !bBlob;
        }
        EXPECT_EQ(blobs, t.blobs);
        EXPECT_EQ(silhouettes, t.silhouettes);
        // Depth writes are put back.
        EXPECT_EQ(CacheGetRenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    }
}

// Half of 255 is cut to 127. With the fade flag the alpha falls by about a fifth per unit of
// height, to 203 at one unit and to nothing at five, where no quad is drawn at all. The shadow
// colour in bytes is 0.2 x 255 = 0x33, then 0x66 and 0x99; a character without lights gets white
// instead.
TEST_F(ChrDrawTest, BlobAlphaHalvesAndFadesWithHeight)
{
    m_pState->m_dwFlags = GAME_FLAG_A_BATTLE;  // the ground is at height 0
    g_ChrFrame.vShadowColor = D3DXVECTOR3(0.2f, 0.4f, 0.6f);
    struct Case {
        const char* what;
        float y;
        BYTE shadow;
        WORD flags;
        bool half;
        int alpha;  // -1: not drawn
        DWORD rgb;
    } cases[] = {
        {"on the ground", 0, 0, 0, false, 255, 0x336699},
        {"half", 0, 0, 0, true, 127, 0x336699},
        {"plain colour", 0, 0, CHR_NO_LIGHTS, false, 255, 0xFFFFFF},
        {"1 unit up, fading", 1, CHR_SHADOW_HEIGHT_FADE, 0, false, 203, 0x336699},
        {"5 units up fades out", 5, CHR_SHADOW_HEIGHT_FADE, 0, false, -1, 0},
        {"5 units up, no fade", 5, 0, 0, false, 255, 0x336699},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Dev().Forget();
        SFieldChr& c = Live(2, 4, t.y, -1);
        c.m_wKind = t.flags;
        ChrShadowFlags(c) = t.shadow;
        c.m_fShadowSize = 1.2f;
        DrawChrBlobShadow(&c, t.half);
        EXPECT_FLOAT_EQ(c.m_vPos[1], t.y) << "the position is put back";
        if (t.alpha < 0) {
            EXPECT_TRUE(Dev().m_Draws.empty());
            continue;
        }
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        const auto v = Dev().m_Draws[0].As<SShadowVert>();
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].diffuse, (static_cast<DWORD>(t.alpha) << 24) | t.rgb);
        // The size is the full width, so 1.2 puts the corners at 0.6 either side. Corners 0 and 3
        // are opposite ones, which is enough to fix the quad and its texture cell, a quarter of
        // the texture wide and high.
        EXPECT_FLOAT_EQ(v[0].x, -0.6f);
        EXPECT_FLOAT_EQ(v[3].x, 0.6f);
        EXPECT_FLOAT_EQ(v[0].u, 0.0f);
        EXPECT_FLOAT_EQ(v[3].u, 0.25f);
        EXPECT_FLOAT_EQ(v[0].v, 0.5f);
        EXPECT_FLOAT_EQ(v[3].v, 0.75f);
        // Placed on the ground under the character.
        const D3DXVECTOR3 p = Transform(D3DXVECTOR3(0, 0, 0), Dev().m_Draws[0].world);
        // Height 0 holds for the rows with the character at 1 and 5 as well: the shadow stays down
        // when the character rises.
        ExpectNear(p, D3DXVECTOR3(4, 0, -1));
    }
    m_pState->m_dwFlags = 0;
}

TEST_F(ChrDrawTest, ShadowLengthsAndLightStrengths)
{
    EXPECT_FLOAT_EQ(GetShadowLength(D3DXVECTOR3(0, -1, 0)), 0.0f);
    // The direction is normalised first: (1, -1, 0) has a downward part of 0.7071, which leaves 5
    // - 3.5355 = 1.4645. A vertical light gives 0 and a level one the full 5.
    EXPECT_NEAR(GetShadowLength(D3DXVECTOR3(1, -1, 0)), 5.0f - 5.0f * 0.70710678f, 1e-5f);
    EXPECT_FLOAT_EQ(GetShadowLength(D3DXVECTOR3(0, 0, 1)), 5.0f);

    SMapLight l = {};
    l.fIntensity = 1.0f;
    l.fRange = 2.0f;
    // Here 110 is half of the capped 220; half of the uncapped 440 would still have been 220, so
    // the cap has to act before the fall-off. A positive y means the character is above the light,
    // and then nothing is cast.
    struct Case {
        const char* what;
        D3DXVECTOR3 d;  // character - light
        int alpha;
    } cases[] = {
        {"under the light: the cap, not 440", {0, 0, 0}, 220},
        {"squared distance 18: halved", {3, -3, 0}, 110},
        {"7 units away: nothing", {0, -7, 0}, 0},
        {"the light lower than the character", {1, 1, 0}, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(GetLightShadowAlpha(l, t.d), t.alpha);
    }
    // A quarter of the former range gives 220 x 0.5 = 110, which is under the cap and so shows
    // that the strength scales with the range.
    l.fRange = 0.5f;
    EXPECT_EQ(GetLightShadowAlpha(l, D3DXVECTOR3(0, 0, 0)), 110);
}

// The silhouette lies on the ground, slightly raised to 0.1, and slides along the light as the
// character rises. At 2 units up its origin is at x = 1 + 2 x 1.4645 x 0.7071 = 3.071, while on
// the ground it stays at the character's x of 1.
TEST_F(ChrDrawTest, SunSilhouetteStartsAtTheFeetAndMovesWithHeight)
{
    m_pState->m_dwFlags = GAME_FLAG_A_BATTLE;  // the ground is at height 0
    struct Case {
        const char* what;
        D3DXVECTOR3 light;
        float y;
        int draws;
    } cases[] = {
        {"sun overhead: no silhouette", {0, -1, 0}, 0, 0},
        {"45 degrees, on the ground", {1, -1, 0}, 0, 1},
        {"45 degrees, 2 units up", {1, -1, 0}, 2, 1},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Dev().Forget();
        SetLightDirection(t.light, 160, 0);
        SFieldChr& c = Live(0, 1, t.y, 2);
        ChrShadowFlags(c) = CHR_SHADOW_SILHOUETTE;
        DrawChrShadow(&c);
        EXPECT_FLOAT_EQ(c.m_vPos[1], t.y) << "the position is put back";
        ASSERT_EQ(static_cast<int>(Dev().m_Draws.size()), t.draws);
        if (!t.draws)
            continue;
        const testkit::RecordedDraw& d = Dev().m_Draws[0];
        // The same value GetShadowLength gives for a light at 45 degrees. It scales both the slide
        // and the picture's length.
        const float k = 5.0f - 5.0f * 0.70710678f;
        // The world's origin: the ground point moved h x k along the light.
        const D3DXVECTOR3 origin = Transform(D3DXVECTOR3(0, 0, 0), d.world);
        ExpectNear(origin, D3DXVECTOR3(1 + t.y * k * 0.70710678f, 0.1f, 2), 1e-3f);
        // Heading 90 (along +x): the picture's length lies along x.
        const D3DXVECTOR3 far = Transform(D3DXVECTOR3(0, 0, 1), d.world);
        // Size 0.85 from Live times 4.7 units, stretched by k: about 5.85 units for one picture
        // length.
        EXPECT_NEAR(far.x - origin.x, k * 0.85f * 4.7f, 1e-3f);
        EXPECT_NEAR(far.z - origin.z, 0.0f, 1e-3f);
        // The ambient byte (160) x full colour, less a fifth.
        const auto v = d.As<SShadowVert>();
        // The colour bytes are 0 and only the alpha carries the strength, 160 - 32 = 128.
        EXPECT_EQ(v[0].diffuse, static_cast<DWORD>(160 - 32) << 24);
        EXPECT_EQ(d.State(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE));
    }
    m_pState->m_dwFlags = 0;
}

// First a sprite's silhouette, whose corners shift with the anchor, then a model's, which ignores
// the anchor and carries its fade in another colour.
TEST_F(ChrDrawTest, SilhouetteCornersFollowTheAnchor)
{
    SFieldChr& c = Live(0, 0, 0, 0);
    c.m_byAnchorX[2] = 96;
    c.m_byAnchorY[2] = 240;
    c.m_fDir = 0;
    c.m_dwColor = 0x80FFFFFF;
    // Heading 0 as the yaw: the character faces the way the light goes.
    DrawChrSilhouetteShadow(&c, D3DXVECTOR3(0, 0, -1000), 200, 0.0f, 1.0f, false);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    const auto v = Dev().m_Draws[0].As<SShadowVert>();
    // The corners are moved so that the anchor falls on the local origin, where the feet are.
    // Column 96 is 32 left of the middle, so the quad moves right by 0.125; row 240 is 112 below
    // the middle, so it moves by 0.4375 along z.
    const float dx = 32.0f / 256.0f, dz = 112.0f / 256.0f;
    ExpectNear(D3DXVECTOR3(v[0].x, v[0].y, v[0].z), D3DXVECTOR3(-0.5f + dx, 0, 0.5f + dz));
    ExpectNear(D3DXVECTOR3(v[3].x, v[3].y, v[3].z), D3DXVECTOR3(0.5f + dx, 0, -0.5f + dz));
    EXPECT_FLOAT_EQ(v[1].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
    // 200 x 128 / 255 = 100, less a fifth = 80.
    EXPECT_EQ(v[0].diffuse, 80u << 24);
    EXPECT_EQ(v[0].specular, 0u);

    // A model's silhouette: the shadow target's picture, white, the fade in
    // the specular colour, and the target taken.
    Dev().Forget();
    ChrShadowFlags(c) = CHR_SHADOW_MODEL;
    c.m_fProperty41 = 150;  // 1.5 x
    // Starts away from the expected 0, so the check below proves that the drawing assigned it.
    c.m_byShadowTarget = 255;
    DrawChrSilhouetteShadow(&c, D3DXVECTOR3(0, 0, -1000), 200, 0.0f, 2.0f, false);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    const auto w = Dev().m_Draws[0].As<SShadowVert>();
    EXPECT_EQ(w[0].diffuse, 0xFFFFFFFFu);
    // The strength is the same 80 as for the sprite but stored the other way round, 255 - 80 = 175
    // in each channel, so a stronger shadow gives a darker value.
    EXPECT_EQ(w[0].specular, 0xFF000000u | (175u * 0x010101u));
    EXPECT_EQ(c.m_byShadowTarget, 0);
    // The anchor is still (96, 240) from above, yet the corners are centred.
    ExpectNear(D3DXVECTOR3(w[0].x, w[0].y, w[0].z), D3DXVECTOR3(-0.5f, 0, 0.5f));
    // Width 1.5 x 0.85 x 4.7, length max(1.5 x 2, 1.5) x 0.85 x 4.7.
    const D3DXMATRIX& m = Dev().m_Draws[0].world;
    EXPECT_NEAR(m._11, 1.5f * 0.85f * 4.7f, 1e-4f);
    EXPECT_NEAR(m._33, 3.0f * 0.85f * 4.7f, 1e-4f);
    EXPECT_EQ(Dev().m_Draws[0].State(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
}

// The sun is switched off by a game flag, so whatever is drawn comes from the three point lights.
// The first is at a squared distance of 18 and gives 110; the second is out of reach at 7 units;
// the third is close enough to cast but switched off. One draw must remain.
TEST_F(ChrDrawTest, PointLightsCastWithinReachOnly)
{
    m_pState->m_dwFlags = GAME_FLAG_A_NO_SUN_SHADOW | GAME_FLAG_A_BATTLE;
    g_wMapLightCount = 3;
    const D3DXVECTOR3 at(0, 0, 0);
    // Clears the whole entry first, so a slot keeps nothing from an earlier test.
    auto light = [](int i, D3DXVECTOR3 p, WORD flags) {
        g_MapLights[i] = SMapLight{};
        g_MapLights[i].vPos = p;
        g_MapLights[i].fIntensity = 1.0f;
        g_MapLights[i].fRange = 2.0f;
        g_MapLights[i].wFlags = flags;
    };
    light(0, D3DXVECTOR3(3, 3, 0), MAP_LIGHT_SHADOWS);                  // d.d = 18
    light(1, D3DXVECTOR3(0, 7, 0), MAP_LIGHT_SHADOWS);                  // too far
    light(2, D3DXVECTOR3(0, 1, 1), MAP_LIGHT_SHADOWS | MAP_LIGHT_OFF);  // switched off
    SFieldChr& c = Live(0, at.x, at.y, at.z);
    ChrShadowFlags(c) = CHR_SHADOW_SILHOUETTE;
    DrawChrShadow(&c);
    ASSERT_EQ(Dev().m_Draws.size(), 1u);
    // 110, then less a fifth: 88.
    EXPECT_EQ(Dev().m_Draws[0].As<SShadowVert>()[0].diffuse, 88u << 24);

    // A model silhouette takes no point-light shadows.
    Dev().Forget();
    ChrShadowFlags(c) = CHR_SHADOW_MODEL;
    DrawChrShadow(&c);
    EXPECT_TRUE(Dev().m_Draws.empty());
    m_pState->m_dwFlags = 0;
}

TEST_F(ChrDrawTest, ShadowMeshProbesZigZagAlongTheShadow)
{
    SFieldChr& c = Live(0, 10, 2, -3);
    D3DXVECTOR3 p[CHR_SHADOW_PROBES];
    D3DXMATRIX tex;
    GetOctreeShadowProbes(c, 0.0f, 1.0f, false, p, &tex);
    ExpectNear(p[0], D3DXVECTOR3(10, 2, -3));
    ExpectNear(p[1], D3DXVECTOR3(10 - 0.2f, 2, -3 + 0.2f));
    ExpectNear(p[2], D3DXVECTOR3(10 + 0.2f, 2, -3 + 0.5f));
    ExpectNear(p[9], D3DXVECTOR3(10, 2, -3 + 4.0f));
    // Heading 90 lays them along +x; the flip mirrors them sideways.
    GetOctreeShadowProbes(c, 90.0f, 1.0f, false, p, &tex);
    ExpectNear(p[9], D3DXVECTOR3(14, 2, -3));
    ExpectNear(p[2], D3DXVECTOR3(10.5f, 2, -3 - 0.2f));
    GetOctreeShadowProbes(c, 0.0f, 1.0f, true, p, &tex);
    ExpectNear(p[2], D3DXVECTOR3(10 - 0.2f, 2, -3 + 0.5f));

    // The texture matrix takes the picture's corners back to the unit square:
    // the shadow offset 160 shifts it sideways by (160 / 255 - 0.5) x 2.8.
    c.m_wShadowOffset = 160;
    GetOctreeShadowProbes(c, 0.0f, 2.0f, false, p, &tex);
    D3DXMATRIX pic;
    // The matrix leads from the world to the picture, so its inverse places a picture corner in
    // the world, where the expected numbers are easier to state.
    ASSERT_TRUE(D3DXMatrixInverse(&pic, nullptr, &tex));
    // About 0.357, which puts the corner at x = 10 + 0.857 x 1.9975 = 11.71. The length of 2
    // stretches only the other axis, to z = -3 + 1.9975.
    const float t = (160.0f / 255.0f - 0.5f) * 2.8f;
    const D3DXVECTOR3 corner = Transform(D3DXVECTOR3(0.5f, 0, -0.5f), pic);
    ExpectNear(corner, D3DXVECTOR3(10 + (0.5f + t) * 0.85f * 2.35f, 2, -3 + 0.5f * 2.0f * 0.85f * 2.35f), 1e-3f);
}

TEST_F(ChrDrawTest, SilhouetteOnTheShadowMeshDrawsTheProjectedTriangles)
{
    // A flat ground of 1 x 1 cells, 16 units square, facing up.
    std::vector<SMapFace> faces;
    for (int i = -8; i < 8; ++i)
        for (int j = -8; j < 8; ++j) {
            // The corner order decides which way a face looks: (b - a) x (c - a) and (c - a) x (d
            // - a) both point along +y. Two triangles for each of the 256 cells make 512 faces.
            const D3DXVECTOR3 a(float(i), 0, float(j)), b(float(i), 0, float(j + 1)), c(float(i + 1), 0, float(j + 1)),
                d(float(i + 1), 0, float(j));
            faces.push_back(SMapFace{{a, b, c}, 0});
            faces.push_back(SMapFace{{a, c, d}, 0});
        }
    COctree tree;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(tree.Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
    // The mesh shadow writes its triangles into this buffer, so it has to exist before the first
    // draw. It is freed at the end of the test, while the device is still there.
    ASSERT_TRUE(CreateShadowMeshBuffer());
    SFieldChr& c = Live(0, 0.5f, 0, 0.5f);
    ChrShadowFlags(c) = CHR_SHADOW_SILHOUETTE | CHR_SHADOW_ON_MESH;
    // A vector of length 1 (0.36 + 0.64), so a pull of 0.01 against it is exactly the (0, 0.006,
    // -0.008) expected below.
    g_Camera.m_vViewDirUnit = D3DXVECTOR3(0, -0.6f, 0.8f);

    // Without a shadow mesh nothing is drawn.
    g_pShadowOctree = nullptr;
    DrawChrOctreeShadow(&c, D3DXVECTOR3(0, 0, -1000), 200, 0.0f, 2.0f, false);
    EXPECT_TRUE(Dev().m_Draws.empty());

    g_pShadowOctree = &tree;
    struct Case {
        const char* what;
        DWORD flagsA;
        BYTE white;
    } cases[] = {{"field: the nodes under the probes", 0, 0}, {"battle: the whole mesh", GAME_FLAG_A_BATTLE, 1}};
    // Keeps the triangle count of the field row for the battle row to compare with, so the field
    // row has to stay first in the table. The whole mesh can never give fewer triangles than the
    // nodes under the probes.
    int nField = 0;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Dev().Forget();
        m_pState->m_dwFlags = t.flagsA;
        // Neither 0 nor 1, so either expected value proves that the drawing wrote it.
        g_bShadowWhite = 7;
        DrawChrOctreeShadow(&c, D3DXVECTOR3(0, 0, -1000), 200, 0.0f, 2.0f, false);
        EXPECT_EQ(g_bShadowWhite, t.white);
        ASSERT_EQ(Dev().m_Draws.size(), 1u);
        const testkit::RecordedDraw& d = Dev().m_Draws[0];
        EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
        EXPECT_EQ(static_cast<int>(d.nPrims), GetShadowTriangleCount());
        EXPECT_GT(d.nPrims, 0u);
        EXPECT_EQ(d.nStride, sizeof(SShadowVert));
        // Pulled a hundredth towards the eye.
        ExpectNear(Transform(D3DXVECTOR3(0, 0, 0), d.world), D3DXVECTOR3(0, 0.006f, -0.008f));
        if (!t.flagsA)
            nField = static_cast<int>(d.nPrims);
        else
            EXPECT_GE(static_cast<int>(d.nPrims), nField);
        // The picture is clamped while drawing and wraps again after.
        EXPECT_EQ(d.stage0.at(D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
        EXPECT_EQ(d.stage0.at(D3DTSS_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
        // d.stage0 holds the texture states as they were at the draw, m_Stage0 as they are now.
        // Left clamped, later draws that repeat a texture would smear its edge.
        EXPECT_EQ(Dev().m_Stage0.at(D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
    }
    m_pState->m_dwFlags = 0;
    // The tree is a local, so the global pointer to it is cleared before it is destroyed.
    g_pShadowOctree = nullptr;
    FreeShadowMeshBuffer();
}

}  // namespace
