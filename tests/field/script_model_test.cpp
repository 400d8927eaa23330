/*
 * Exercises the script-controlled model objects 0 and 1, both directly through CScriptXFile and
 * through the functions that take an object number. Timed fades, moves, scales and the animation
 * frame advance only by the milliseconds passed to an update, so the tests can name the exact step
 * on which a target is reached. Drawing is checked through the mesh colours and the calls recorded
 * by the fake device, and reloading through a model file written to disk. The objects are global,
 * so the fixture closes and resets them around each test.
 */
#include "field/script_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/app_state.h"
#include "field/field_frame_color.h"
#include "field_fixture.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "testkit/model_writer.h"

namespace {

class ScriptModelTest : public FieldTest {
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        // Closing with -1 takes in both objects. The reset alone would not do, as it keeps the
        // file name for a later rebuild.
        CloseScriptXFile(-1);
        ResetScriptXFiles();
    }
    void TearDown() override
    {
        CloseScriptXFile(-1);
        ResetScriptXFiles();
        FieldTest::TearDown();
    }
    // Gives the object a quad model without reading a file, so its file name is not set and only
    // the model is in place.
    CScriptXFile& Loaded(int n)
    {
        CScriptXFile& o = g_ScriptXFile[n];
        o.m_pModel = MakeQuadModel();
        return o;
    }
    // Searches depth first, a frame's own meshes before its children, and returns null when the
    // tree has none. The pointer is borrowed from the frame and lasts only as long as the model.
    static SObjMesh* FirstMesh(SObjFrame& f)
    {
        if (!f.meshes.empty())
            return f.meshes[0].get();
        for (auto& c : f.children)
            if (SObjMesh* p = FirstMesh(*c))
                return p;
        return nullptr;
    }
    // Packs the channels in the order FadeTo takes them, with m_Color[0] as the high byte. That
    // byte is the alpha, whereas the mesh colours checked in the draw test keep alpha last.
    static DWORD ColorOf(const CScriptXFile& o)
    {
        return (DWORD(o.m_Color[0]) << 24) | (DWORD(o.m_Color[1]) << 16) | (DWORD(o.m_Color[2]) << 8) | o.m_Color[3];
    }
};

TEST_F(ScriptModelTest, TimedChangesReachTheirTargetOnTheLastStepAndZeroIsImmediate)
{
    CScriptXFile& o = Loaded(0);
    // Each case pairs a start with an exact test of its target, so one loop can put fade, move and
    // scale through the same steps.
    struct Case {
        const char* what;
        std::function<void(DWORD)> start;
        std::function<bool()> onTarget;
    };
    const Case cases[] = {
        {"fade", [&](DWORD ms) { o.FadeTo(0x80402010, ms); }, [&] { return ColorOf(o) == 0x80402010u; }},
        {"move", [&](DWORD ms) { o.MoveTo(10, 20, 30, ms); },
         [&] { return o.Position() == D3DXVECTOR3(10, 20, 30); }},
        {"scale", [&](DWORD ms) { o.ScaleTo(2, 3, 4, ms); }, [&] { return o.m_vScale == D3DXVECTOR3(2, 3, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        o.Reset();
        // The reset drops the model, so each run needs a new one.
        o.m_pModel = MakeQuadModel();
        c.start(500);
        // Four updates cover 400 of the 500 ms and must fall short; the fifth has to land on the
        // target exactly, since the checks compare without tolerance.
        for (int i = 1; i <= 4; ++i) {
            o.Update(100.0f);
            EXPECT_FALSE(c.onTarget()) << i;
        }
        o.Update(100.0f);
        EXPECT_TRUE(c.onTarget());
        o.Reset();
        o.m_pModel = MakeQuadModel();
        // With a time of 0 the target must hold before any update has run.
        c.start(0);
        EXPECT_TRUE(c.onTarget());
    }
    // Half way through a fade each channel is half way.
    o.Reset();
    o.m_pModel = MakeQuadModel();
    o.FadeTo(0x00000000, 400);
    o.Update(200.0f);
    // Half of -255 is -127.5, cut towards zero to -127, which leaves 128 or 0x80; rounding down
    // would give 0x7F.
    EXPECT_EQ(ColorOf(o), 0x80808080u);  // 255 + trunc(0.5 x -255)
    // The immediate move fixes the start at the origin, so 100 of 400 ms gives a quarter of the
    // way: 8 / 4 = 2.
    o.MoveTo(0, 0, 0, 0);
    o.MoveTo(8, 0, -8, 400);
    o.Update(100.0f);
    ExpectVec(o.Position(), D3DXVECTOR3(2, 0, -2));
}

TEST_F(ScriptModelTest, AnimationStopsExactlyOnTheTargetFromEitherSide)
{
    CScriptXFile& o = Loaded(1);
    struct Case {
        double from, to;
        std::vector<double> steps;
    };
    // Upwards, 9 + 3 would pass 10 and is held there; downwards, 1 - 3 would pass 0 and is held
    // there. The repeated last value shows that a further update does not move it, and equal ends
    // never start playing.
    const Case cases[] = {{0, 10, {3, 6, 9, 10, 10}}, {10, 0, {7, 4, 1, 0, 0}}, {5, 5, {5}}};
    for (const Case& c : cases) {
        o.SetFrame(c.from);
        o.PlayTo(c.to);
        EXPECT_EQ(o.IsPlaying(1), c.from != c.to);
        for (double want : c.steps) {
            o.Update(100.0f);  // 30 frames a second: 3 frames
            EXPECT_DOUBLE_EQ(o.m_dAnimTime, want);
        }
        EXPECT_FALSE(IsScriptXFilePlaying(1, 1));
    }
    o.PlayTo(20);
    EXPECT_TRUE(IsScriptXFilePlaying(1, 1));
    // With 0 as the second argument the answer is false even while the animation runs.
    EXPECT_FALSE(IsScriptXFilePlaying(1, 0));
    // The new rate applies to the animation already under way: 60 frames a second over 100 ms is 6
    // frames.
    SetScriptXFileFps(1, 60);
    o.Update(100.0f);
    EXPECT_DOUBLE_EQ(o.m_dAnimTime, 11);  // from 5 at 6 frames a step
    // Without a model the target and frame are not taken.
    CScriptXFile& empty = g_ScriptXFile[0];
    empty.PlayTo(5);
    empty.SetFrame(7);
    EXPECT_EQ(empty.m_dAnimTime, 0);
    EXPECT_EQ(empty.m_dAnimTarget, 0);
}

TEST_F(ScriptModelTest, ObjectNumbersOtherThanZeroAndOneDoNothing)
{
    Loaded(0);
    Loaded(1);
    // -1 is left out because CloseScriptXFile takes it to mean both objects.
    for (int n : {2, 3, -2, 100}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(LoadScriptXFile(n, "x.x"));
        PlayScriptXFileTo(n, 9);
        SetScriptXFileFrame(n, 9);
        FadeScriptXFile(n, 0, 0);
        SetScriptXFileRotation(n, 90, 0, 0);
        MoveScriptXFile(n, 1, 1, 1, 0);
        ScaleScriptXFile(n, 2, 2, 2, 0);
        SetScriptXFileFps(n, 1);
        SetScriptXFileAnimTime(n, 3);
        EXPECT_FALSE(IsScriptXFilePlaying(n, 1));
        EXPECT_EQ(GetScriptXFileModel(n), nullptr);
        CloseScriptXFile(n);
    }
    // Both objects must still have their models and default values, so no stray number was mapped
    // onto one of them.
    for (const CScriptXFile& o : g_ScriptXFile) {
        EXPECT_NE(o.m_pModel, nullptr);
        EXPECT_EQ(o.m_dAnimTarget, 0);
        EXPECT_EQ(ColorOf(o), 0xFFFFFFFFu);
        EXPECT_EQ(o.Position(), D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(o.m_vScale, D3DXVECTOR3(1, 1, 1));
        EXPECT_EQ(o.m_byAnimRate, 30);
    }
    CloseScriptXFile(-1);
    EXPECT_EQ(GetScriptXFileModel(0), nullptr);
    EXPECT_EQ(GetScriptXFileModel(1), nullptr);
}

TEST_F(ScriptModelTest, DrawsWithWhiteSceneColourAndSkipsClearObjects)
{
    CScriptXFile& a = Loaded(0);
    CScriptXFile& b = Loaded(1);
    a.FadeTo(0x80FF0000, 0);
    b.FadeTo(0x00FFFFFF, 0);
    UpdateScriptXFiles(16.0f);
    SetFieldSceneColor(D3DXVECTOR4(0.4f, 0.4f, 0.4f, 1.0f));
    // A marker colour: if the draw handed the clear object's colour to its meshes, 0.25 would be
    // overwritten.
    b.m_pModel->SetMeshColor(0.25f, 0.25f, 0.25f, 0.25f);
    // Set before the call log is cleared, so that only the draw's own two changes are counted.
    CacheSetRenderState(D3DRS_ALPHAREF, 20);
    Dev().ClearCalls();
    DrawScriptXFiles();
    // Only the visible object had its colour handed to its meshes.
    const float* pa = FirstMesh(a.m_pModel->m_Root)->color;
    EXPECT_EQ(pa[0], 1.0f);
    EXPECT_EQ(pa[1], 0.0f);
    EXPECT_FLOAT_EQ(pa[3], 128.0f / 255.0f);
    EXPECT_EQ(FirstMesh(b.m_pModel->m_Root)->color[0], 0.25f);
    EXPECT_EQ(GetFieldSceneColor(), D3DXVECTOR4(0.4f, 0.4f, 0.4f, 1.0f));
    // Alpha reference 8 for the draw, the previous one afterwards.
    std::vector<std::string> refs;
    // Matches calls that start with this text; the space after the state number keeps longer
    // numbers with the same leading digits out.
    for (const std::string& call : Dev().m_Calls)
        if (call.rfind("SetRenderState " + std::to_string(D3DRS_ALPHAREF) + " ", 0) == 0)
            refs.push_back(call);
    // Stops the test here on a wrong count, as the next lines index both entries.
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0], "SetRenderState " + std::to_string(D3DRS_ALPHAREF) + " 8");
    EXPECT_EQ(refs[1], "SetRenderState " + std::to_string(D3DRS_ALPHAREF) + " 20");
}

TEST_F(ScriptModelTest, ResetDestroysTheModelAndRebuildReloadsByName)
{
    const auto image = testkit::WriteModel(testkit::MakeStaticQuadModel());
    {
        // The file on disk is ship.x3 although the object is asked for ship.x; the load has to
        // find it under that name.
        FILE* f = std::fopen("ship.x3", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    const BYTE bArchive = g_bUseArchive;
    g_bUseArchive = 0;
    ASSERT_TRUE(LoadScriptXFile(0, "ship.x"));
    CScriptXFile& o = g_ScriptXFile[0];
    ASSERT_NE(o.m_pModel, nullptr);
    o.MoveTo(1, 2, 3, 0);
    // Releasing drops only the model. The name and position stay, which lets the rebuild load the
    // file again and leave the object where it was.
    ReleaseScriptXFiles();
    EXPECT_EQ(o.m_pModel, nullptr);
    RebuildScriptXFiles();  // object 1 has no name and stays empty
    EXPECT_NE(o.m_pModel, nullptr);
    EXPECT_EQ(g_ScriptXFile[1].m_pModel, nullptr);
    ExpectVec(o.Position(), D3DXVECTOR3(1, 2, 3));

    // A reset goes further than a release and clears the position too, but the name survives until
    // the object is closed.
    ResetScriptXFiles();
    EXPECT_EQ(o.m_pModel, nullptr);
    EXPECT_EQ(o.m_strFile, "ship.x");
    ExpectVec(o.Position(), D3DXVECTOR3(0, 0, 0));
    DrawScriptXFiles();  // nothing to draw and nothing to trip over

    EXPECT_FALSE(LoadScriptXFile(1, "nothing.x"));
    EXPECT_EQ(g_ScriptXFile[1].m_pModel, nullptr);
    CloseScriptXFile(0);
    EXPECT_EQ(o.m_strFile, "");
    // The file is still on disk, so the rebuild fails because the name is gone.
    EXPECT_FALSE(o.Rebuild());
    g_bUseArchive = bArchive;
    std::remove("ship.x3");
}

TEST_F(ScriptModelTest, AnimTimeResetsEveryFrameOfTheTree)
{
    CScriptXFile& o = Loaded(0);
    o.m_pModel->m_Root.track.fBlendDuration = 200;
    auto owned = std::make_unique<SObjFrame>();
    // Kept because the move below empties the owning pointer; the frame itself stays at the same
    // address in the tree.
    SObjFrame* pChild = owned.get();
    pChild->track.fBlendDuration = 100;
    pChild->track.fBlendElapsed = 50;
    o.m_pModel->m_Root.children.push_back(std::move(owned));
    // Both frames hold unfinished blend values, so the zeros below show that the call reaches the
    // child as well as the root.
    SetScriptXFileAnimTime(0, 12.0f);
    EXPECT_EQ(o.m_pModel->m_Root.track.fBlendDuration, 0);
    EXPECT_EQ(pChild->track.fBlendDuration, 0);
    EXPECT_EQ(pChild->track.fBlendElapsed, 0);
}

}  // namespace
