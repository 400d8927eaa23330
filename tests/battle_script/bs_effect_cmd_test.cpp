/*
 * Checks the script commands that start, change, wait for and end battle effects. An EffectScene
 * puts one shared piece of effect data into a system slot and clears the global effect works
 * before and after each case, so whatever plays was started by that case. Scripts are built as
 * bytes, stepped with Frame() and judged by the state of the work and by the handle that points to
 * it. A Mark at the end of a script shows in byScriptVar that the cursor came out right behind the
 * command.
 */
#include <gtest/gtest.h>

#include "battle/battle_present.h"
#include "bs_present_scene.h"
#include "core/main_window.h"
#include "field/effect_work.h"
#include "testkit/log_capture.h"

namespace {

using bstest::Code;
using bstest::Mark;
using bstest::Scene;

constexpr int kFx = 5;

// A scene with playable effect data in system slot 5 and no work busy.
struct EffectScene : Scene {
    SEffectData& data = Data();
    EffectScene()
    {
        ResetEffectWorks();
        // The data is one static object shared by all scenes, so flags left by an earlier case
        // have to be cleared.
        data.m_wFlags = 0;
        g_EffectSlot[kFx] = &data;
    }
    ~EffectScene()
    {
        // Works still playing use the data in the slot, so they are ended before the slot is
        // emptied. Doing this in the destructor also covers a test that leaves early through an
        // ASSERT.
        ResetEffectWorks();
        g_EffectSlot[kFx] = nullptr;
        SetBackBufferSizeHook(nullptr);
    }
    static SEffectData& Data()
    {
        // Static because works and the slot keep pointers to it, so it must outlive the call and
        // the scene.
        static SEffectData d;
        d.m_Part[0].m_byEnable = EFFECT_PART_ENABLED;
        return d;
    }
    // The one work that plays.
    static CBattleEffect* Playing()
    {
        // Returns null when nothing plays. A second busy work is reported as a failure, which lets
        // callers count on the result being the only one.
        CBattleEffect* found = nullptr;
        for (CBattleEffect& w : g_EffectWork)
            if (!w.IsFree()) {
                EXPECT_EQ(found, nullptr) << "more than one work plays";
                found = &w;
            }
        return found;
    }
    // Starts an effect directly, without a script, so that a command finds one already playing. ph
    // is the handle that will hold it; null starts one that no handle knows.
    static void Start(CBattleEffect** ph)
    {
        const D3DXVECTOR3 zero(0, 0, 0), one(1, 1, 1);
        PutEffect(ph, nullptr, nullptr, &zero, nullptr, nullptr, &zero, &one, nullptr, &Data(), nullptr, 0, 0, 0);
    }
};

// effect_put: owner, mode, origin, fx, offset, angles (y, x, z), scale, h.
Code EffectPut(int owner, int mode, int origin, D3DXVECTOR3 off, int sx, int sy, int sz, int h)
{
    // The angles go in as y 10, x 20, z 30, so a work that stores them as x, y, z must show (20,
    // 10, 30). Scales are in thousandths, except that -1 asks for the scale of the origin object.
    return Code().u8(24).u8(owner).u8(mode).u8(origin).u16(kFx).milli(off.x).milli(off.y).milli(off.z)
        .u16(10).u16(20).u16(30).u16(sx).u16(sy).u16(sz).u8(h);
}

// Compares with a small tolerance, as the values pass through thousandths and float sums.
void Expect3(const D3DXVECTOR3& got, const D3DXVECTOR3& want, const char* what, const char* name)
{
    EXPECT_NEAR(got.x, want.x, 1e-5) << name << ": " << what;
    EXPECT_NEAR(got.y, want.y, 1e-5) << name << ": " << what;
    EXPECT_NEAR(got.z, want.z, 1e-5) << name << ": " << what;
}

// Twice 640 x 480 in both directions, so a position scaled to the screen doubles in x and y.
void Size1280(int* w, int* h)
{
    *w = 1280;
    *h = 960;
}

// With an attached object the stored position is relative to it, so the acting object's place (2,
// 0, 2) does not show up. Its centre offset (0.5, 1, 0.25) plus (1, 2, 3) gives (1.5, 3, 3.25) in
// mode 0; mode 1 drops the centre's height and gives y = 2; mode 2 leaves the centre out. Without
// an object the position is absolute: cell (3, 5) plus the offset is (4, 2, 8).
TEST(BsEffect, EffectPutPlacesOwnsAndScales)
{
    struct Case {
        const char* name;
        int mode, origin;
        int sx;              // -1 takes the origin object's scale
        bool bigScreen;
        bool shrunk;         // the origin object (the target) is shrunk at level 2
        D3DXVECTOR3 pos;
        int attach;          // -1 none
        D3DXVECTOR3 scale;
    };
    const D3DXVECTOR3 off(1, 2, 3);
    const Case cases[] = {
        {"grid centre", 0, 243, 500, false, false, {9, 2, 11}, -1, {0.5f, 0.5f, 0.5f}},
        {"target cell", 0, 251, 500, false, false, {4, 2, 8}, -1, {0.5f, 0.5f, 0.5f}},
        {"targets' centre on the ground", 0, 242, 500, false, false, {7, 2, 7}, -1, {0.5f, 0.5f, 0.5f}},
        {"screen, mode 0", 0, 253, 500, true, false, {1, 2, 3}, -1, {0.5f, 0.5f, 0.5f}},
        {"screen, mode 2 on 1280 x 960 doubles x and y", 2, 253, 500, true, false, {2, 4, 3}, -1, {0.5f, 0.5f, 0.5f}},
        {"on the acting object with its centre", 0, 255, 500, false, false, {1.5f, 3, 3.25f}, 0, {0.5f, 0.5f, 0.5f}},
        {"on the acting object, centre on the ground", 1, 255, 500, false, false, {1.5f, 2, 3.25f}, 0,
         {0.5f, 0.5f, 0.5f}},
        {"on the acting object without the centre", 2, 255, 500, false, false, {1, 2, 3}, 0, {0.5f, 0.5f, 0.5f}},
        {"scale -1 takes the target's scale", 2, 254, -1, false, false, {1, 2, 3}, 8, {3, 3, 3}},
        {"a shrunk target halves that scale and the offset", 2, 254, -1, false, true, {0.5f, 1, 1.5f}, 8,
         {1.5f, 1.5f, 1.5f}},
    };
    for (const Case& c : cases) {
        EffectScene s;
        Scene::Place(*s.acting, 2, 0, 2);
        s.acting->pDisp->vCentreOffset = D3DXVECTOR3(0.5f, 1, 0.25f);
        s.acting->sTargetX = 3;
        s.acting->sTargetZ = 5;
        SBtObjWork& t = s.Target(8, 6, 4);
        // A scale other than 1 shows whether -1 really reads it from the target; shrunk, 3 becomes
        // 1.5.
        for (float& f : t.pDisp->Chr.m_vScale)
            f = 3.0f;
        // The condition is entered both in the list, which carries the level, and as a bit in the
        // status.
        if (c.shrunk) {
            t.Cond[0].dwKind = COND_SHRINK;
            t.Cond[0].sValue = 2;
            t.Status.m_dwCondition |= COND_SHRINK;
        }
        if (c.bigScreen)
            SetBackBufferSizeHook(Size1280);
        s.Load(EffectPut(255, c.mode, c.origin, off, c.sx, c.sx, c.sx, 3));
        s.Frame();
        CBattleEffect* w = EffectScene::Playing();
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(s.acting->hEffect[3], w) << c.name << ": the owner's handle holds it";
        EXPECT_EQ(w->m_pSource, s.acting) << c.name;
        EXPECT_EQ(w->m_pAttach, c.attach < 0 ? nullptr : &g_BtObjWork[c.attach]) << c.name;
        D3DXVECTOR3 want = c.pos;
        // For this origin the expected place comes from GetTargetsCentre itself, with the height
        // set to 0 before the offset is added. The pos in the case table is not used.
        if (c.origin == 242) {
            GetTargetsCentre(&want, s.acting, true);
            want.y = 0;
            want += off;
        }
        Expect3(w->m_vOffset, want, "position", c.name);
        Expect3(w->m_vScale, c.scale, "scale", c.name);
        Expect3(w->m_vRotOffset, D3DXVECTOR3(20, 10, 30), "angles", c.name);
    }
}

// Covers the link in both directions: the handle points to the work, and the work remembers the
// address of that handle in m_ppOwner. Handle number 255 and owner 253 each leave the work without
// a handle.
TEST(BsEffect, EffectPutHandles)
{
    struct Case {
        const char* name;
        int owner, h;
    };
    const Case cases[] = {
        {"handle 2 of the target", 254, 2},
        {"the shared handle", 255, 128},
        {"no handle", 255, 255},
        {"no owner keeps no handle", 253, 4},
    };
    for (const Case& c : cases) {
        EffectScene s;
        SBtObjWork& t = s.Target(8, 6, 4);
        s.Load(EffectPut(c.owner, 2, 243, D3DXVECTOR3(0, 0, 0), 1000, 1000, 1000, c.h));
        s.Frame();
        CBattleEffect* w = EffectScene::Playing();
        ASSERT_NE(w, nullptr) << c.name;
        // 128 is tested first because the shared handle belongs to the battle and not to an
        // object. Only the case with owner 254 reaches the last branch, which is why it can index
        // the target's handles.
        CBattleEffect** want = c.h == 128 ? &g_Battle.m_hSharedFx
                               : c.h == 255 || c.owner == 253 ? nullptr
                                                               : &t.hEffect[c.h];
        EXPECT_EQ(w->m_ppOwner, want) << c.name;
        if (want) {
            EXPECT_EQ(*want, w) << c.name;
        }
        EXPECT_EQ(w->m_pSource, c.owner == 253 ? nullptr : c.owner == 254 ? &t : s.acting) << c.name;
    }
}

TEST(BsEffect, EffectPutEndsTheSharedHandlesEffect)
{
    EffectScene s;
    // Fills the shared handle first, so the command has to deal with an effect that is already
    // there.
    EffectScene::Start(&g_Battle.m_hSharedFx);
    s.Load(EffectPut(255, 2, 243, D3DXVECTOR3(0, 0, 0), 1000, 1000, 1000, 128));
    s.Frame();
    // One work plays: the old one ended before the new one started.
    CBattleEffect* w = EffectScene::Playing();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(g_Battle.m_hSharedFx, w);
    EXPECT_EQ(w->m_ppOwner, &g_Battle.m_hSharedFx);
}

TEST(BsEffect, MissingDataStartsNothing)
{
    EffectScene s;
    // Empties the slot the scene has just filled. The command must then start nothing and still
    // step over all its operands, so that the Mark runs in the same frame.
    g_EffectSlot[kFx] = nullptr;
    s.Load(EffectPut(255, 2, 243, D3DXVECTOR3(0, 0, 0), 1000, 1000, 1000, 3).then(Mark(1)));
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(EffectScene::Playing(), nullptr);
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 1);
}

// The first frame counts as time 0. With 30 ms frames the change yields at 0, 30, 60 and 90 ms and
// is done at 120, which makes 4 yields for 100 ms. The last step overshoots, so the goal must be
// set outright. A duration of 0 never yields.
TEST(BsEffect, TimedChangesEndExactlyOnTheGoal)
{
    struct Case {
        const char* name;
        Code cmd;
        int yields;
    };
    const Case cases[] = {
        {"scale over 100 ms", Code().u8(165).u8(255).u8(3).milli(2).u32(100).u8(0), 4},
        {"scale at once", Code().u8(165).u8(255).u8(3).milli(2).u32(0).u8(0), 0},
        {"position over 100 ms", Code().u8(166).u8(255).u8(3).u8(0).milli(1).milli(2).milli(3).u32(100).u8(0), 4},
        {"fade over 100 ms, level cut at 100", Code().u8(172).u8(255).u8(3).u32(150).u32(100).u8(0), 4},
    };
    for (const Case& c : cases) {
        EffectScene s;
        EffectScene::Start(&s.acting->hEffect[3]);
        CBattleEffect* w = s.acting->hEffect[3];
        // Starts the fade away from its goal of 1.0, so the exact result cannot be there
        // beforehand.
        w->m_fColor1[3] = 0.2f;
        g_fBtFrameTime = 30;
        s.Load(Code().then(c.cmd).then(Mark(1)));
        int n = 0;
        // The limit of 20 keeps a command that never finishes from hanging the test.
        while (s.Frame() && n < 20)
            ++n;
        EXPECT_EQ(n, c.yields) << c.name;
        EXPECT_EQ(s.acting->pDisp->byScriptVar, 1) << c.name;
        if (c.cmd.b[0] == 165) {
            // Exact comparison works because the expected value is built as 2000 * 0.001f, with
            // the same rounding, and not written as 2.0f.
            EXPECT_EQ(w->m_vScale, D3DXVECTOR3(2000 * 0.001f, 2000 * 0.001f, 2000 * 0.001f)) << c.name;
        }
        if (c.cmd.b[0] == 166) {
            EXPECT_EQ(w->m_vOffset, D3DXVECTOR3(1000 * 0.001f, 2000 * 0.001f, 3000 * 0.001f)) << c.name;
        }
        // The level 150 is cut to 100, which is 1.0 in each component.
        if (c.cmd.b[0] == 172) {
            for (float f : w->m_fColor1) {
                EXPECT_EQ(f, 1.0f) << c.name;
            }
        }
    }
}

TEST(BsEffect, TimedChangeMidwayAndEndingTheEffect)
{
    EffectScene s;
    EffectScene::Start(&s.acting->hEffect[3]);
    CBattleEffect* w = s.acting->hEffect[3];
    w->m_fColor1[3] = 1.0f;
    g_fBtFrameTime = 50;
    // Fade from 1.0 to 0.0 over 100 ms, then end the effect (flag 2).
    s.Load(Code().u8(172).u8(255).u8(3).u32(0).u32(100).u8(2));
    EXPECT_TRUE(s.Frame());
    // The second frame stands at 50 of 100 ms, halfway from 1.0 to 0.0. The third reaches 100 ms,
    // finishes and ends the effect, which also clears the handle.
    EXPECT_TRUE(s.Frame());
    for (float f : w->m_fColor1)
        EXPECT_FLOAT_EQ(f, 0.5f);
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->hEffect[3], nullptr) << "ended when done";
}

// A timed change with nothing to act on must not sit out its duration: the script reaches the Mark
// and its end within one frame.
TEST(BsEffect, TimedChangesWithoutAnEffectEndAtOnce)
{
    struct Case {
        const char* name;
        Code cmd;
    };
    const Case cases[] = {
        {"scale on an empty handle", Code().u8(165).u8(255).u8(3).milli(2).u32(100).u8(0)},
        {"scale with another selector", Code().u8(165).u8(0).u8(4).milli(2).u32(100).u8(0)},
        {"position on an empty handle", Code().u8(166).u8(255).u8(3).u8(0).milli(1).milli(2).milli(3).u32(9).u8(0)},
        {"fade with another selector", Code().u8(172).u8(254).u8(4).u32(50).u32(100).u8(0)},
        {"fade of a system effect past the list", Code().u8(172).u8(255).u8(100).u32(50).u32(100).u8(1)},
    };
    for (const Case& c : cases) {
        EffectScene s;
        // Handle 4 is filled on purpose. If a command with another selector took its 4 as a handle
        // of the acting object, it would find this effect and yield.
        EffectScene::Start(&s.acting->hEffect[4]);
        s.Load(Code().then(c.cmd).then(Mark(1)));
        EXPECT_FALSE(s.Frame()) << c.name;
        EXPECT_EQ(s.acting->pDisp->byScriptVar, 1) << c.name;
        EXPECT_FALSE(s.Running()) << c.name;
    }
}

TEST(BsEffect, WaitsAndEnds)
{
    EffectScene s;
    EffectScene::Start(&s.acting->hMarker);
    // effect_wait 16 waits for the looping handle; 17 is refused and goes on.
    s.Load(Code().u8(21).u8(255).u8(16).then(Mark(1)));
    // The handle is still held, so the script waits; it goes on once EndEffect has released it.
    EXPECT_TRUE(s.Frame());
    EndEffect(&s.acting->hMarker);
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 1);
    s.Load(Code().u8(21).u8(255).u8(17).then(Mark(2)));
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 2);

    // effect_end_now 16 ends all 16 handles.
    for (int h : {0, 7, 15})
        EffectScene::Start(&s.acting->hEffect[h]);
    s.Load(Code().u8(22).u8(255).u8(16));
    s.Frame();
    for (CBattleEffect* h : s.acting->hEffect)
        EXPECT_EQ(h, nullptr);
    // Nothing is left playing at all, so no work goes on without its handle.
    EXPECT_EQ(EffectScene::Playing(), nullptr);

    // effect_wait_data waits while any work plays the slot's data.
    EffectScene::Start(nullptr);
    s.Load(Code().u8(20).u16(kFx).then(Mark(3)));
    EXPECT_TRUE(s.Frame());
    EndAllEffects();
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 3);
}

TEST(BsEffect, PrerollAlwaysYieldsAfterItsOperands)
{
    EffectScene s;
    EffectScene::Start(&s.acting->hEffect[1]);
    CBattleEffect* w = s.acting->hEffect[1];
    const float before = w->m_fClock;
    // The instruction takes 4 bytes: opcode, handle and a two-byte time.
    s.Load(Code().u8(26).u8(1).u16(35).then(Mark(1)));
    EXPECT_TRUE(s.Frame());
    // The cursor already stands behind the instruction when it yields, so the next frame starts at
    // the Mark and the effect is not moved forward twice.
    EXPECT_EQ(s.At(), 4);
    EXPECT_GT(w->m_fClock, before);
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 1);
}

// Tries names that climb out with "..", at the start or after a folder, names that begin at the
// root with either slash, and one with a drive letter. Each must leave the data handle null and
// write a log line.
TEST(BsEffect, EffectNamesThatLeaveTheFolderAreRefused)
{
    for (const char* psz : {"..\\save\\x.eff", "/etc/x.eff", "\\x.eff", "c:x.eff", "battle\\..\\..\\x"}) {
        EffectScene s;
        CLogCapture log;
        SBtObjWork& o = *s.acting;
        // Cleared first so that a null afterwards tells something; the command's number 258 stands
        // for entry 2 of this object's own data.
        o.hEffectData[2] = nullptr;
        s.Load(Code().u8(18).u16(258).str(psz).then(Mark(1)));
        EXPECT_FALSE(s.Frame()) << psz;
        EXPECT_EQ(o.hEffectData[2], nullptr) << psz;
        EXPECT_EQ(o.pDisp->byScriptVar, 1) << psz << ": the cursor is behind the name";
        // The log text tells a refusal of the name from a file that just could not be found.
        EXPECT_NE(log.Bytes().find("refused"), std::string::npos) << psz;
    }
}

}  // namespace
