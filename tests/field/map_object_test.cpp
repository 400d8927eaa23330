// Map objects: reading the map-object file, the animation, door and fade
// tables, world matrices and the drawing passes, on real models built by
// the test kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/app_state.h"
#include "field/actor_physics.h"
#include "field/field_record.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "render/blend_mode.h"
#include "render/fog.h"
#include "render/render_hooks.h"
#include "render/surface_effect.h"
#include "render/zsort.h"
#include "field_fixture.h"
#include "testkit/bytes.h"
#include <fstream>
#include "testkit/log_capture.h"
#include "testkit/map_object_writer.h"
#include "testkit/model_writer.h"
#include "testkit/real_device.h"
#include "win_file.h"

namespace fs = std::filesystem;

namespace {

// Feeds map-object files to the reader from memory and fills the global object table by hand for
// tests that need no file. The camera hooks are cleared before the base tears down, because they
// are global and would otherwise lead later tests to this one's view and target.
class MapObjectTest : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        InstallMapLightHooks();
    }
    void TearDown() override
    {
        g_RenderHooks.pfnGetCameraTarget = nullptr;
        g_DrawHooks.pfnGetCameraMatrices = nullptr;
        FieldTest::TearDown();
    }
    bool Apply(const testkit::OpsFile& f)
    {
        // The bytes are gone when this returns, so whatever the tests read from the tables
        // afterwards must have been copied out of the file.
        const auto bytes = testkit::WriteMapObjectFile(f);
        return ApplyMapObjectFile(bytes.data(), bytes.size(), "m01");
    }
    // n objects with models, fps 30, frames 0 to 45.
    void MakeObjects(int n)
    {
        g_wMapObjectCount = static_cast<WORD>(n);
        for (int i = 0; i < n; ++i) {
            SMapObject& o = g_MapObjects[i];
            // A scale of 0 would collapse the model to a point in its world matrix, so objects
            // made without a file need it set.
            o.vScale = D3DXVECTOR3(1, 1, 1);
            o.byFps = 30;
            o.dwEndFrame = 45;
            o.pModel = MakeQuadModel();
        }
    }
};

testkit::OpsObject Obj(const char* name, uint32_t flags = 0)
{
    testkit::OpsObject o;
    o.name = name;
    o.flags = flags;
    return o;
}

} // namespace

// Sets a value of its own in nearly every part of the file and looks for it in the global that
// should receive it. Object names come out in lower case. Index 2 is just past the two objects and
// is answered with false by IsChestObject.
TEST_F(MapObjectTest, ReadsObjectsSettingsFlagsFogAndLights)
{
    testkit::OpsFile f;
    f.objects = {Obj("Map\\T01BOX_a.x", 0x40), Obj("p90dor.x", 0x10)};
    f.objects[0].pos = {1, 2, 3};
    f.objects[0].frame = 7;
    f.objects[0].fps = 24;
    f.objects[0].sound = 33;
    f.splitHeight = 2.5f;
    f.upperStep = 3;
    f.lowerStep = 4;
    f.mapFlags = 0x10 | 0x100;
    f.fogColor = 0xFF112233;
    f.fogStart = 5;
    f.fogEnd = 50;
    f.fogDensity = 0.5f;
    f.lightDir = {1.0f, -1.0f, 1.0f};
    f.ambient = 90;
    testkit::OpsLight l;
    l.pos = {4, 5, 6};
    l.range = 3;
    f.lights = {l};
    // 0x40 stands for a flag that must not outlive the map change, and 0x1 for one that must;
    // neither is in the file's own map flags, so the sum afterwards tells them apart.
    m_pState->m_dwFlags = 0x40 | 0x1;

    ASSERT_TRUE(Apply(f));
    EXPECT_EQ(g_wMapObjectCount, 2);
    EXPECT_STREQ(g_MapObjects[0].szName, "map\\t01box_a.x");
    EXPECT_TRUE(IsChestObject(0));
    EXPECT_FALSE(IsDoorObject(0));
    EXPECT_TRUE(IsDoorObject(1));
    EXPECT_FALSE(IsChestObject(2));
    EXPECT_FLOAT_EQ(g_MapObjects[0].vPos.z, 3.0f);
    EXPECT_FLOAT_EQ(g_MapObjects[0].fFrame, 7.0f);
    EXPECT_EQ(g_MapObjects[0].byFps, 24);
    EXPECT_EQ(g_MapObjects[0].wSound, 33);
    // Flag 0x40 is cleared first, the map's flags OR-ed in.
    EXPECT_EQ(m_pState->m_dwFlags, 0x1u | 0x10 | 0x100);
    // Fog is on with the block's colour and range and no density.
    const SFogParam* pFog = g_Fog.GetActiveParam();
    EXPECT_EQ(pFog->m_dwColor, 0xFF112233u);
    EXPECT_FLOAT_EQ(pFog->m_fStart, 5.0f);
    EXPECT_FLOAT_EQ(pFog->m_fDensity, 0.0f);
    // The direction is lowered as it is read.
    EXPECT_FLOAT_EQ(g_SceneLight.dir.vDir.x, 0.8f);
    EXPECT_FLOAT_EQ(g_SceneLight.dir.vDir.y, -1.0f);
    EXPECT_FLOAT_EQ(g_SceneLight.dir.vDir.z, 0.6f);
    EXPECT_EQ(g_SceneLight.dir.byAmbient, 90);
    EXPECT_EQ(GetAmbientLevel(), 90);
    ASSERT_EQ(g_wMapLightCount, 1);
    EXPECT_FLOAT_EQ(g_MapLights[0].vPos.y, 5.0f);
    EXPECT_FLOAT_EQ(g_MapLights[0].fRange, 3.0f);
    // The step settings go on to the footstep effects.
    EXPECT_EQ(g_byMapStepUpper, 3);
    EXPECT_EQ(g_byMapStepLower, 4);
    EXPECT_FLOAT_EQ(g_fMapStepSplit, 2.5f);
    EXPECT_FLOAT_EQ(g_MapSettings.fSplitHeight, 2.5f);
    // Fog is global, so it is put back before the next test.
    g_Fog.Reset();
}

// The file carries a fog colour but leaves the map flags at their default. Resetting first makes
// sure that the colour compared below can only have come from this file.
TEST_F(MapObjectTest, WithoutTheFogBitFogStaysOff)
{
    testkit::OpsFile f;
    f.fogColor = 0xFF445566;
    g_Fog.Reset();
    ASSERT_TRUE(Apply(f));
    EXPECT_NE(g_Fog.GetActiveParam()->m_dwColor, 0xFF445566u);
}

// The tag is checked before anything is taken over, so a refused file leaves no objects. The
// length is checked against what the counts ask for: a header of 136 bytes, 332 for an object and
// 32 for a light, here 136 + 664 + 96 = 896.
TEST_F(MapObjectTest, RefusesWrongTagsAndShortFiles)
{
    // Any single changed character of the tag refuses the file.
    for (int i : {0, 6, 17, 19}) {
        testkit::OpsFile f;
        f.objects = {Obj("a.x")};
        f.tag[i] = static_cast<char>(f.tag[i] ^ 1);
        SCOPED_TRACE(f.tag);
        EXPECT_FALSE(Apply(f));
        EXPECT_EQ(g_wMapObjectCount, 0);
    }

    testkit::OpsFile f;
    f.objects = {Obj("a.x"), Obj("b.x")};
    f.lights.resize(3);
    const auto whole = testkit::WriteMapObjectFile(f);
    ASSERT_EQ(whole.size(), 136u + 332 * 2 + 32 * 3);
    EXPECT_TRUE(ApplyMapObjectFile(whole.data(), whole.size(), "m"));
    // The cuts fall at nothing, inside the tag, just behind it, one byte short of the header, of
    // the last object (799) and of the last light (895). The whole file was read just before, so
    // counts of 0 show that a refused file also empties the tables.
    for (size_t n : {size_t{0}, size_t{19}, size_t{21}, size_t{135}, size_t{136 + 332 * 2 - 1}, whole.size() - 1}) {
        SCOPED_TRACE(n);
        // A buffer of its own, so reading past the given size leaves the allocation instead of
        // finding the rest of the file. For size 0 its data pointer may be null.
        std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<long>(n));
        EXPECT_FALSE(ApplyMapObjectFile(cut.data(), cut.size(), "m"));
        EXPECT_EQ(g_wMapObjectCount, 0);
        EXPECT_EQ(g_wMapLightCount, 0);
    }

    // The smallest file: no objects, no lights.
    EXPECT_TRUE(Apply(testkit::OpsFile{}));
}

// The tables hold 64 entries. Surplus records are stepped over by their size, 2 x 332 bytes for
// the objects, and not stored; stopping after the 64th would shift what comes behind them. Light
// 63, the last one kept, has a range unlike light 64's, so an entry written over it would show.
TEST_F(MapObjectTest, ReadsAtMost64ObjectsAndLightsAndEndsEveryName)
{
    testkit::OpsFile f;
    for (int i = 0; i < 66; ++i)
        f.objects.push_back(Obj(i == 0 ? "" : "b.x"));
    f.objects[0].terminate = false; // 256 letters, no zero
    f.objects[65].pos = {9, 9, 9};
    f.lights.resize(65);
    f.lights[64].range = 77;
    f.lights[63].range = 63;
    f.mapFlags = 0x200;
    bool bLogged = false;
    {
        // The capture is kept to this block, around the one call whose log entry matters.
        CLogCapture log;
        ASSERT_TRUE(Apply(f));
        for (const std::string& e : log.Entries())
            bLogged |= e.find("66 objects, the last 2 are skipped") != std::string::npos;
    }
    EXPECT_TRUE(bLogged);
    EXPECT_EQ(g_wMapObjectCount, 64);
    EXPECT_EQ(g_wMapLightCount, 64);
    EXPECT_FLOAT_EQ(g_MapLights[63].fRange, 63.0f);
    // What follows the surplus records is still read from its place.
    EXPECT_EQ(m_pState->m_dwFlags & 0x200, 0x200u);
    // The name field is 256 bytes and the file fills it without a zero, so the last letter has to
    // give way to the terminator: 255 are left.
    EXPECT_EQ(std::strlen(g_MapObjects[0].szName), 255u);
}

// With g_bUseArchive at 0 the files come from the folder in g_szProgramDir, which ends in a
// backslash because paths are appended to it. The object named Box.x finds its model in box.x3. An
// object whose model is not found stays in the table with a null pModel and is not counted as
// loaded.
TEST_F(MapObjectTest, LoadsTheLooseFileAndItsModels)
{
    const std::string dir = testkit::MakeGameFolder();
    const std::string saved = g_szProgramDir;
    const BYTE bArchive = g_bUseArchive;
    g_bUseArchive = 0;
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(dir).c_str());
    fs::create_directories(dir + "/ops2");
    fs::create_directories(dir + "/Map/x-file/Objects");
    testkit::OpsFile f;
    f.objects = {Obj("Box.x", MOBJ_HIT_FACES), Obj("missing.x")};
    const auto bytes = testkit::WriteMapObjectFile(f);
    {
        // The block closes both streams, which writes out what they still buffer, before the
        // loader opens the files.
        std::ofstream out(dir + "/ops2/m02.ops", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const auto model = testkit::WriteModel(testkit::MakeStaticQuadModel());
        std::ofstream m(dir + "/Map/x-file/Objects/box.x3", std::ios::binary);
        m.write(reinterpret_cast<const char*>(model.data()), static_cast<std::streamsize>(model.size()));
    }
    // A map without a file fails and leaves the table empty.
    EXPECT_FALSE(LoadMapObjects("nothere"));
    EXPECT_EQ(g_wMapObjectCount, 0);
    ASSERT_TRUE(LoadMapObjects("m02"));
    LoadMapObjectsXFile();
    EXPECT_EQ(g_wMapObjectLoaded, 1);
    EXPECT_NE(g_MapObjects[0].pModel, nullptr);
    EXPECT_EQ(g_MapObjects[1].pModel, nullptr);
    FreeMapObjects(false);
    EXPECT_EQ(g_MapObjects[0].pModel, nullptr);
    // The folder, the archive switch and the environment variable belong to the whole process and
    // are put back for the tests that follow.
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", saved.c_str());
    g_bUseArchive = bArchive;
    unsetenv("VRN_GAME_DIR");
}

// The duration is the number of frames times the whole milliseconds of one frame. Because the
// division comes first, 45 frames at rate 30 take 45 x 33 = 1485 ms and not 1500. Rate 0 gives a
// duration of 0 instead of a division by zero.
TEST_F(MapObjectTest, AnimationDurations)
{
    struct Case {
        BYTE byFps;
        DWORD dwFrom, dwTo, dwMs;
    } const kCases[] = {
        {30, 0, 45, 1485}, // 1000 div 30 = 33 ms a frame
        {24, 10, 0, 410},  // backwards, 41 ms a frame
        {60, 5, 5, 0},
        {0, 0, 45, 0},     // instant
    };
    MakeObjects(1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dwMs);
        g_MapObjects[0].byFps = c.byFps;
        SetMapObjectFrame(0, c.dwFrom);
        PlayMapObjectAnim(0, c.dwTo);
        EXPECT_EQ(g_MapObjects[0].dwDuration, c.dwMs);
        // Even an animation of 0 ms is marked as running; the next update is what ends it and puts
        // the frame in place.
        EXPECT_TRUE(g_MapObjects[0].dwFlags & MOBJ_ANIMATING);
    }
    // Rate 0 ends on the next update at the to-frame.
    UpdateMapObjects(1.0f);
    EXPECT_FALSE(g_MapObjects[0].dwFlags & MOBJ_ANIMATING);
    EXPECT_FLOAT_EQ(g_MapObjects[0].fFrame, 45.0f);

    // 1485 ms from 0 to 45: half-way after 742 ms, done after 1486.
    g_MapObjects[0].byFps = 30;
    SetMapObjectFrame(0, 0);
    PlayMapObjectAnim(0, 45);
    // In whole milliseconds the elapsed time is 742, then 1484, which is one short of the duration
    // and still runs; the next 1 ms reaches 1485 and ends it.
    UpdateMapObjects(742.9f); // whole ms only
    EXPECT_NEAR(g_MapObjects[0].fFrame, 45.0f * 742 / 1485, 1e-4);
    UpdateMapObjects(742.0f);
    EXPECT_TRUE(g_MapObjects[0].dwFlags & MOBJ_ANIMATING);
    UpdateMapObjects(1.0f);
    EXPECT_FALSE(g_MapObjects[0].dwFlags & MOBJ_ANIMATING);
    EXPECT_FLOAT_EQ(g_MapObjects[0].fFrame, 45.0f);
}

// MOBJ_OPENED changes when the movement starts, not when it ends: opening sets it at once and
// closing clears it at once. g_byMapObjectOpening tells the two phases apart, as it is 1 only
// while the opening runs.
TEST_F(MapObjectTest, OpenAndCloseGuardsAndLoops)
{
    MakeObjects(2);
    SMapObject& o = g_MapObjects[0];
    OpenMapObject(0);
    EXPECT_EQ(o.dwFlags & (MOBJ_ANIMATING | MOBJ_OPENED | MOBJ_SOUND),
              MOBJ_ANIMATING | MOBJ_OPENED | MOBJ_SOUND);
    EXPECT_EQ(g_byMapObjectOpening[0], 1);
    // During the animation neither open nor close does anything.
    UpdateMapObjects(100);
    const float fMid = o.fFrame;
    OpenMapObject(0);
    CloseMapObject(0);
    EXPECT_FLOAT_EQ(o.fFrame, fMid);
    EXPECT_EQ(o.dwTo, 45u);
    UpdateMapObjects(2000);
    EXPECT_EQ(g_byMapObjectOpening[0], 0);
    EXPECT_TRUE(o.dwFlags & MOBJ_OPENED);
    EXPECT_FLOAT_EQ(o.fFrame, 45.0f);
    // At its end frame it does not open again.
    OpenMapObject(0);
    EXPECT_FALSE(o.dwFlags & MOBJ_ANIMATING);
    CloseMapObject(0);
    EXPECT_EQ(o.dwFlags & (MOBJ_ANIMATING | MOBJ_OPENED), MOBJ_ANIMATING);
    UpdateMapObjects(2000);
    EXPECT_FLOAT_EQ(o.fFrame, 0.0f);
    // At its start frame it does not close again.
    CloseMapObject(0);
    EXPECT_FALSE(o.dwFlags & MOBJ_ANIMATING);
    // Goes straight to the end frame, with no animation to wait for.
    SetMapObjectOpened(0);
    EXPECT_FLOAT_EQ(o.fFrame, 45.0f);
    EXPECT_TRUE(o.dwFlags & MOBJ_OPENED);

    // A loop restarts from its from-frame when it reaches its to-frame.
    SMapObject& l = g_MapObjects[1];
    l.dwFlags |= MOBJ_LOOP;
    l.byFps = 10;
    l.dwEndFrame = 5;
    // Starts the looping object without a call to play it. Rate 10 is 100 ms a frame, so 5 frames
    // take 500 ms and 400 ms reach frame 4.
    RestoreMapObjectAnims();
    EXPECT_EQ(l.dwDuration, 500u);
    UpdateMapObjects(400);
    EXPECT_FLOAT_EQ(l.fFrame, 4.0f);
    // 501 ms are 1 beyond the end, and that rest is dropped: the new round starts at 0 elapsed.
    UpdateMapObjects(101);
    EXPECT_TRUE(l.dwFlags & MOBJ_ANIMATING);
    EXPECT_FLOAT_EQ(l.fFrame, 0.0f);
    EXPECT_EQ(l.dwElapsed, 0u);
    // Out-of-range indexes are ignored.
    OpenMapObject(2);
    OpenMapObject(-1);
    EXPECT_EQ(GetMapObject(2), nullptr);
    EXPECT_EQ(GetMapObject(64), nullptr);
    EXPECT_EQ(GetMapObject(1), &l);
}

// The distance is taken from the door to the leader, character 0, and the door closes only when it
// is above 10. At (6, 8) it is exactly 10 and the door stays open. The door stands off the origin
// on purpose: measured from the origin the first position would be about 12.2 away and would close
// it.
TEST_F(MapObjectTest, DoorClosesItselfJustBeyondTenUnits)
{
    MakeObjects(1);
    SMapObject& o = g_MapObjects[0];
    o.dwFlags |= MOBJ_DOOR;
    o.vPos = D3DXVECTOR3(1, 0, 2);
    SetMapObjectOpened(0);
    SFieldChr& leader = m_pState->m_FieldChr[0];
    leader.m_vPos[0] = 1 + 6.0f; // 6, 0, 8: exactly 10 away
    leader.m_vPos[2] = 2 + 8.0f;
    UpdateMapObjects(16);
    EXPECT_TRUE(o.dwFlags & MOBJ_OPENED);
    EXPECT_FALSE(o.dwFlags & MOBJ_ANIMATING);
    leader.m_vPos[2] = 2 + 8.001f;
    UpdateMapObjects(16);
    EXPECT_FALSE(o.dwFlags & MOBJ_OPENED);
    EXPECT_TRUE(o.dwFlags & MOBJ_ANIMATING);
    EXPECT_EQ(o.dwTo, 0u);
}

TEST_F(MapObjectTest, AlphaAndColourFades)
{
    MakeObjects(1);
    SMapObject& o = g_MapObjects[0];
    SetMapObjectFadeIn(&o, 100);
    // Set after the call, so the fade is known to start from 0 whatever the call itself does to
    // the alpha.
    o.fAlpha = 0;
    UpdateMapObjects(50);
    EXPECT_FLOAT_EQ(o.fAlpha, 0.5f);
    UpdateMapObjects(60);
    EXPECT_FLOAT_EQ(o.fAlpha, 1.0f);
    EXPECT_FLOAT_EQ(o.fFadeDuration, 0.0f);

    SetMapObjectFadeOut(&o, 100);
    UpdateMapObjects(30);
    EXPECT_FLOAT_EQ(o.fAlpha, 0.7f);
    UpdateMapObjects(30);
    EXPECT_FLOAT_EQ(o.fAlpha, 0.4f);
    // Plain steps of 0.3 would leave 0.1 here, but the fade-out ends on this update and sets 0. A
    // fFadeDuration of 0 then means that no alpha fade is left.
    UpdateMapObjects(30); // 10 left, not above the frame time
    EXPECT_FLOAT_EQ(o.fAlpha, 0.0f);
    EXPECT_FLOAT_EQ(o.fFadeDuration, 0.0f);

    o.dwColor = 0xFF000000;
    // Half-way each changing channel is 127.5, cut to 0x7F, while blue and alpha have equal ends
    // and stay. Reaching the full time sets the exact target colour and clears MOBJ_FADE_COLOR.
    StartMapObjectColorFade(&o, 0xFFFFFF00, 100);
    UpdateMapObjects(50);
    EXPECT_EQ(o.dwColor, 0xFF7F7F00u);
    UpdateMapObjects(50);
    EXPECT_EQ(o.dwColor, 0xFFFFFF00u);
    EXPECT_FALSE(o.byFade & MOBJ_FADE_COLOR);
    // The alpha fade waits while a colour fade runs.
    o.fAlpha = 1;
    SetMapObjectFadeOut(&o, 100);
    StartMapObjectColorFade(&o, 0xFF000000, 100);
    UpdateMapObjects(50);
    EXPECT_FLOAT_EQ(o.fAlpha, 1.0f);
}

namespace {

D3DXMATRIX s_View;
D3DXVECTOR3 s_Target;

// Hands out pointers and not copies, so the matrices have static storage and a test can change
// s_View after the hook is set.
void ViewMatrices(D3DXMATRIX** ppView, D3DXMATRIX** ppProj, D3DXMATRIX** ppViewProj)
{
    static D3DXMATRIX s_Id = [] {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }();
    *ppView = &s_View;
    *ppProj = &s_Id;
    *ppViewProj = &s_Id;
}

void Target(D3DXVECTOR3* p) { *p = s_Target; }

// Takes v as a point, so the matrix's translation counts as well as its rotation and scale.
D3DXVECTOR3 Moved(const D3DXMATRIX& m, D3DXVECTOR3 v)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

} // namespace

// Each rotation is set alone at 90 degrees and followed with one axis point. Scale must come
// first: +x is doubled and then turned to -z, giving 30 - 2 = 28, whereas scaling after the turn
// would use the z scale of 1 and give 29.
TEST_F(MapObjectTest, WorldMatrices)
{
    MakeObjects(3);
    // Normal: scale, then yaw from rotation x, pitch from y, then position.
    SMapObject& n = g_MapObjects[0];
    n.vPos = D3DXVECTOR3(10, 20, 30);
    n.vScale = D3DXVECTOR3(2, 3, 1);
    n.vRot = D3DXVECTOR3(90, 0, 0);
    D3DXMATRIX m;
    GetMapObjectMatrix(0, &m);
    ExpectVec(Moved(m, {1, 0, 0}), {10, 20, 28}); // +x turns to -z
    n.vRot = D3DXVECTOR3(0, 90, 0);
    GetMapObjectMatrix(0, &m);
    ExpectVec(Moved(m, {0, 1, 0}), {10, 20, 33}); // +y pitches to +z
    n.vRot = D3DXVECTOR3(0, 0, 90);
    GetMapObjectMatrix(0, &m);
    ExpectVec(Moved(m, {1, 0, 0}), {10, 22, 30}); // +x rolls to +y

    // Billboard: the view's rotation undone, scale and rotation ignored.
    SMapObject& b = g_MapObjects[1];
    b.dwFlags = MOBJ_BILLBOARD;
    b.vPos = D3DXVECTOR3(1, 2, 3);
    b.vScale = D3DXVECTOR3(5, 5, 5);
    b.vRot = D3DXVECTOR3(45, 45, 45);
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 0.5f);
    s_View = turn;
    s_View._41 = 100; // the view's translation plays no part
    g_DrawHooks.pfnGetCameraMatrices = ViewMatrices;
    GetMapObjectMatrix(1, &m);
    D3DXMATRIX back;
    // Applying the view's turn after the billboard matrix has to cancel its rotation: +x is still
    // +x, and what remains is the turned position. The scale of 5, the 45-degree angles or the 100
    // in _41 would each show up as a difference.
    D3DXMatrixMultiply(&back, &m, &turn);
    ExpectVec(Moved(back, {1, 0, 0}), Moved(turn, {1, 2, 3}) + D3DXVECTOR3(1, 0, 0));

    // Sky: placed at the camera target in x and z.
    SMapObject& s = g_MapObjects[2];
    s.dwFlags = MOBJ_SKY;
    s.vPos = D3DXVECTOR3(7, 8, 9);
    // The target's height of 50 must not be taken over; the sky object keeps its own y of 8.
    s_Target = D3DXVECTOR3(-4, 50, 6);
    g_RenderHooks.pfnGetCameraTarget = Target;
    GetMapObjectMatrix(2, &m);
    ExpectVec(Moved(m, {0, 0, 0}), {-4, 8, 6});
}

// Drawing an object poses its model with its world matrix, so the height in matCombined tells
// which were drawn; the heights 1 to 5 keep them apart. The first pass takes the sky object, the
// late pass the MOBJ_LATE one even though it is hidden, and the culled pass only object 1, which
// is neither hidden nor at alpha 0.
TEST_F(MapObjectTest, EachPassDrawsItsObjects)
{
    MakeObjects(5);
    const DWORD kFlags[5] = {0, 0, MOBJ_SKY, MOBJ_LATE | MOBJ_HIDDEN, MOBJ_HIDDEN};
    const float kAlpha[5] = {0, 1, 0, 0, 1};
    for (int i = 0; i < 5; ++i) {
        g_MapObjects[i].dwFlags = kFlags[i];
        g_MapObjects[i].vPos = D3DXVECTOR3(0, static_cast<float>(i + 1), 0);
        g_MapObjects[i].fAlpha = kAlpha[i];
        // The passes are called without an update before them, so the world matrices are worked
        // out here.
        GetMapObjectMatrix(i, &g_MapObjects[i].matWorld);
    }
    auto posed = [](int i) { return g_MapObjects[i].pModel->m_Root.children[0]->matCombined._42 == i + 1.0f; };
    ASSERT_FALSE(posed(1));

    m_pState->m_dwFlags = GAME_FLAG_A_FOG;
    DrawMapObjects();
    // The pass may change the fog flag while it draws, but must leave the game flags as it found
    // them.
    EXPECT_EQ(m_pState->m_dwFlags, GAME_FLAG_A_FOG);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(posed(i), i == 2) << i;
    DrawMapObjectsLate();
    EXPECT_TRUE(posed(3));
    EXPECT_FALSE(posed(1));

    // The culled pass enters the models it draws in the mesh list, so the list is allocated before
    // it.
    ASSERT_GT(AllocMeshList(), 0);
    g_bObjectsDrawn = 0;
    DrawMapObjectsCulled();
    EXPECT_EQ(g_bObjectsDrawn, 1);
    ASSERT_EQ(GetMeshListCount(), 1);
    EXPECT_EQ(GetMeshListEntry(0)->pModel, g_MapObjects[1].pModel);
    EXPECT_TRUE(posed(1));
    EXPECT_FALSE(posed(0));
    EXPECT_FALSE(posed(4));
    ClearMeshList();
}

// The rate is stored in a byte: 20.7 is cut to 20 and 1000 is held at 255, where a plain cast
// would wrap to 232. From frame 4 to 14 at rate 10 is 10 x 100 = 1000 ms, and speed 2 halves that.
// Speed 0 is ignored, since the duration is divided by it.
TEST_F(MapObjectTest, ScriptAnimationOperations)
{
    MakeObjects(1);
    SMapObject& o = g_MapObjects[0];
    SetMapObjectByte(0, 10);
    EXPECT_EQ(o.byFps, 10);
    SetMapObjectAnimRate(0, 20.7f);
    EXPECT_EQ(o.byFps, 20);
    SetMapObjectAnimRate(0, 1000.0f);
    EXPECT_EQ(o.byFps, 255);
    o.byFps = 10;
    StartMapObjectAnim(0, 4, 14.0f);
    EXPECT_FLOAT_EQ(o.fFrame, 4.0f);
    EXPECT_EQ(o.dwTo, 14u);
    EXPECT_EQ(o.dwDuration, 1000u);
    SetMapObjectAnimSpeed(0, 2.0f);
    EXPECT_EQ(o.dwDuration, 500u);
    SetMapObjectAnimSpeed(0, 0.0f);
    EXPECT_EQ(o.dwDuration, 500u);
}
