/*
 * Runs the presentation commands of the battle scripts and checks what they leave behind: the
 * cursor, the acting object's display, the recorded texts, the letterbox, the music number and the
 * log. A test writes a Code, loads it into slot 0 through Scene and steps it with Frame; a Mark
 * placed behind a command tells whether, and in which frame, the script went on past it. Shown
 * texts land in the globals g_BsLastBalloon and g_BsLastCaption, which keep the last text until
 * they are cleared. The closing test uses the engine's own runner instead of Frame and lets
 * effects and camera play along.
 */
#include <gtest/gtest.h>

#include <memory>

#include "battle_script/bs_present_text.h"
#include "bs_present_scene.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "field/effect_work.h"
#include "testkit/battle_grid_writer.h"
#include "field/camera.h"
#include "field/field_record.h"
#include "render/fade.h"
#include "script/game_state.h"
#include "testkit/log_capture.h"

// The commands' texts are recorded, the balloon and caption windows stay
// closed (the interface's own tests open them).
const bool s_bTextRecordOnly = (g_bBsTextRecordOnly = true);

namespace {

using bstest::Code;
using bstest::Mark;
using bstest::Scene;

// The camera and the screen state the commands touch, given back after.
struct ScreenScene : Scene {
    // Copied while the members are initialised, before the constructor body resets the camera, so
    // it holds the state that the destructor gives back.
    std::unique_ptr<CCamera> saved = std::make_unique<CCamera>(g_Camera);
    SLetterbox letterbox = g_Letterbox;
    ScreenScene()
    {
        g_Camera = CCamera();
        // Set after the assignment, so that the pointer names the global camera's own parameters
        // and not whatever the assigned temporary carried.
        g_Camera.m_pParam = &g_Camera.m_DefaultParam;
        SetFieldGameRecord(&g_GameState);
    }
    ~ScreenScene()
    {
        // This runs before Scene's destructor, which then zeroes the battle's frame time.
        g_Camera = *saved;
        g_Letterbox = letterbox;
    }
};

// Appends 12 bytes, the values 1000, 2000 and 3000 as 32-bit thousandths. The Code comes in by
// value, so the caller's copy does not grow.
Code Xyz(Code c) { return c.milli(1).milli(2).milli(3); }

// Every command read with its operands, in forms that neither wait nor
// change the battle, followed by the mark: the mark only runs when the
// command took exactly its length.
TEST(BsPresent, EachCommandTakesItsLength)
{
    struct Case {
        Code cmd;
        // The length in bytes with the opcode, worked out apart from the emitter. Opcode 17, for
        // example, has 3 leading bytes, 12 from Xyz, 4 for the u32 and 1 at the end: 20.
        size_t len;
    };
    // Object selector 21 resolves to no object, so the rows that use it check that a command
    // without an object still steps over its operands. A string counts its closing zero: 18 with
    // "fx" is 1 + 2 + 3 = 6. For 142 and 171 the length depends on the sub number, which is why
    // they have several rows: 142 takes 7 bytes with the name "m.x" but 19 or 23 with numbers.
    const Case cases[] = {
        {Code().u8(3).u8(21).u16(90), 4},
        {Code().u8(4).u8(21).u8(1).u16(5), 5},
        {Code().u8(5).u8(21).u8(1).u32(5), 7},
        {Xyz(Code().u8(8).u8(21).u8(255)), 15},
        {Xyz(Code().u8(9).u8(21).u8(255)), 15},
        {Code().u8(10).u8(21).u8(2).u8(0).u32(0), 8},
        {Code().u8(11).u8(21).u8(255).u16(100), 5},
        {Code().u8(12).u8(21).u8(253).u16(5).u16(100).u8(1), 8},
        {Xyz(Code().u8(13).u8(21).u8(255)).u16(1000).u16(1000), 19},
        {Xyz(Code().u8(14).u8(21)).u16(1000).u16(1000), 18},
        {Code().u8(15).u16(1000).u16(1000), 5},
        {Code().u8(16).u16(1000).u16(0), 5},
        {Xyz(Code().u8(17).u8(21).u8(255)).u32(100).u8(3), 20},
        {Code().u8(18).u16(999).str("fx"), 6},
        {Code().u8(19).u16(999), 3},
        {Code().u8(20).u16(999), 3},
        {Code().u8(21).u8(21).u8(1), 3},
        {Code().u8(22).u8(21).u8(1), 3},
        {Code().u8(23).u8(21).u8(1), 3},
        {Xyz(Code().u8(24).u8(255).u8(0).u8(243).u16(999)).u16(1).u16(2).u16(3).u16(1).u16(1).u16(1).u8(255), 31},
        {Xyz(Code().u8(25).u8(255).u8(255).str("arm").u16(999)).u16(1).u16(2).u16(3).u16(1).u16(1).u16(1).u8(255),
         34},
        {Code().u8(27).u8(21).u8(1), 3},
        {Code().u8(32).u8(0).u8(21).u8(254).u8(0).u32(0).u32(1000), 13},
        {Code().u8(33).u8(0).u8(21).u32(1000).u32(1000), 11},
        {Code().u8(36).u8(0).u8(21).u16(8), 5},
        {Code().u8(37).u8(0).u8(21).u16(8), 5},
        {Code().u8(38).u8(0).u8(21).u16(8), 5},
        {Code().u8(39).u8(0).u8(21).u16(8), 5},
        {Code().u8(40).u8(21).str("hey").u32(100), 10},
        {Code().u8(41).u8(0), 2},
        {Code().u8(42).str("cap").u32(100), 9},
        {Code().u8(44).u8(21).u16(50).u16(200), 6},
        {Code().u8(45).u8(21), 2},
        {Xyz(Code().u8(46).u8(21)), 14},
        {Code().u8(48).u8(0).str("a").str("bc").str(""), 8},
        {Code().u8(50).u8(9).u8(1), 3},
        {Code().u8(51).u8(9).u8(1), 3},
        {Code().u8(52), 1},
        {Xyz(Code().u8(53).u8(253)).u32(0), 18},
        {Xyz(Code().u8(54)).u32(0), 17},
        {Xyz(Code().u8(55)).u32(0), 17},
        {Xyz(Code().u8(56)).u32(0), 17},
        {Code().u8(57).u32(10).u32(0), 9},
        {Code().u8(58).u32(10).u32(0), 9},
        {Code().u8(59).u32(1000).u32(0), 9},
        {Code().u8(60).u16(10).u32(0), 7},
        {Xyz(Code().u8(61)).u32(0), 17},
        {Code().u8(62).u32(500).u32(0), 9},
        {Code().u8(63).u8(9), 2},
        {Code().u8(65).u8(253), 2},
        {Code().u8(66).u8(21).u32(0).u8(1), 7},
        {Code().u8(67).u8(5).u32(0).u32(0), 10},
        {Code().u8(69).u8(21).u32(1), 6},
        {Code().u8(70).u8(21).u32(1).u32(2), 10},
        {Code().u8(71).u8(21), 2},
        {Code().u8(72).u8(21).u32(1), 6},
        {Code().u8(92).u8(21).u32(1), 6},
        {Code().u8(93).u8(21).u32(1), 6},
        {Code().u8(94).u8(21), 2},
        {Code().u8(95).u8(21).u8(1), 3},
        {Code().u8(96).u8(21), 2},
        {Code().u8(98).u8(21).u8(0).u8(1).u8(2).u16(3), 7},
        {Code().u8(99).u8(5).u32(0), 6},
        {Code().u8(105), 1},
        {Code().u8(119).u8(1), 2},
        {Code().u8(128).u32(0), 5},
        {Code().u8(129).u8(0).u8(21).u16(1), 5},
        {Code().u8(132).u8(21).u16(1).u16(2).u16(3).u32(0).u8(7), 13},
        {Code().u8(137).u8(21), 2},
        {Code().u8(142).u8(1).u8(5).str("m.x"), 7},
        {Code().u8(142).u8(13).u8(5).u32(0).u32(0).u32(0).u32(0).u32(0), 23},
        {Code().u8(142).u8(2).u8(5).u32(0).u32(0).u32(0).u32(0), 19},
        {Code().u8(142).u8(9).u8(5).u32(2).u32(0).u32(0).u32(0), 19},
        {Code().u8(142).u8(200).u8(0).u32(2).u32(0).u32(0).u32(0), 19},
        {Code().u8(145).u8(0), 2},
        {Xyz(Code().u8(146).u8(21).u8(253)).u16(90).u32(1000), 21},
        {Code().u8(147).u8(21).u8(253).str("bone"), 8},
        {Code().u8(148).u8(21).str("bone").u32(0), 11},
        {Code().u8(149), 1},
        {Code().u8(150).u8(240).str("bone").u16(0), 9},
        {Code().u8(152).u8(21).u8(1).u32(2).u32(3), 11},
        {Code().u8(153).u8(21), 2},
        {Code().u8(155).u8(21), 2},
        {Code().u8(157).u8(21), 2},
        {Code().u8(160).u8(21).u32(1).u16(256).str("bone"), 13},
        {Code().u8(165).u8(255).u8(9).u32(1000).u32(0).u8(0), 12},
        {Xyz(Code().u8(166).u8(0).u8(9).u8(0)).u32(0).u8(0), 21},
        {Code().u8(167).u8(0).u16(999), 4},
        {Code().u8(171).u8(2).u8(21).u8(0), 4},
        {Code().u8(171).u8(0).u8(21).u8(0).u32(1), 8},
        {Code().u8(171).u8(1).u8(21).u8(0).u32(1), 8},
        {Code().u8(172).u8(0).u8(9).u32(50).u32(0).u8(0), 12},
        {Code().u8(173).u8(2).u8(3).u32(1), 7},
        {Code().u8(176).u8(1).u16(5), 4},
    };
    for (const Case& c : cases) {
        // A fresh scene for each row, so that a 9 left by the row before cannot pass for this
        // one's mark.
        ScreenScene s;
        // A wrong row stops the test here; the checks after the run only report and let the next
        // row go on.
        ASSERT_EQ(c.cmd.size(), c.len) << "opcode " << int(c.cmd.b[0]) << ": the case itself";
        s.Load(Code().then(c.cmd).then(Mark(9)));
        // False because the zeroed block behind the mark reads as opcode 0, which ends the script.
        // A command that yielded would answer true.
        EXPECT_FALSE(s.Frame()) << "opcode " << int(c.cmd.b[0]);
        EXPECT_EQ(s.acting->pDisp->byScriptVar, 9) << "opcode " << int(c.cmd.b[0]);
        // The mark is 3 bytes long and Frame leaves the cursor on the ending zero, so a 20-byte
        // command gives 23.
        EXPECT_EQ(s.At(), static_cast<long>(c.len + 3)) << "opcode " << int(c.cmd.b[0]);
    }
}

TEST(BsPresent, OperandsPastTheBlockEndTheSlot)
{
    Scene s;
    // Even empty code clears the block and sets the running flag, without which Frame would return
    // before reading a byte. The cursor is then moved by hand.
    s.Load(Code());
    // A move_lerp whose operands would run past the block's last byte.
    s.slot.pCursor = s.blk.byData + BT_SCRIPT_BYTES - 5;
    // Five bytes are left with the opcode, while the command needs 20.
    s.slot.pCursor[0] = 17;
    s.slot.pCursor[1] = 255;
    const D3DXVECTOR3 before = Scene::Pos(*s.acting);
    EXPECT_FALSE(s.Frame());
    EXPECT_FALSE(s.Running());
    // Nothing from the half-read operands may reach the object, so the position has to be exactly
    // the same.
    EXPECT_EQ(Scene::Pos(*s.acting), before);

    // A string without its zero up to the block's end.
    s.Load(Code());
    // The opcode replaces the first 'a', leaving 299 characters and no zero. That is more than the
    // 255 a caption keeps, so the search for the string's end goes beyond the text limit and has
    // to stop at the block's end.
    const int at = BT_SCRIPT_BYTES - 300;
    std::memset(s.blk.byData + at, 'a', BT_SCRIPT_BYTES - at);
    s.slot.pCursor = s.blk.byData + at;
    s.slot.pCursor[0] = 42;
    EXPECT_FALSE(s.Frame());
    EXPECT_FALSE(s.Running());
}

TEST(BsPresent, BalloonRandomPicksAListedText)
{
    // Three choices and two texts: a pick of 2 names no text.
    int shown = 0, silent = 0;
    // 39 seeds, enough to meet both outcomes; the two counters checked after the loop prove that
    // neither branch was skipped.
    for (DWORD seed = 1; seed < 40; ++seed) {
        Scene s;
        // The pick is foretold by drawing once and seeding again, so the command draws the same
        // number. This holds only while the command's first draw is RandomBelow of its count
        // operand, and the scene has to be built before the seeding.
        SetRandomSeed(seed);
        const int pick = RandomBelow(3);
        SetRandomSeed(seed);
        g_BsLastBalloon = {};
        // The empty string closes the list. The command has to walk to it whatever the pick, or
        // the mark would not run.
        s.Load(Code().u8(48).u8(3).str("one").str("two").str("").then(Mark(1)));
        EXPECT_FALSE(s.Frame());
        EXPECT_EQ(s.acting->pDisp->byScriptVar, 1) << "the cursor is behind the empty text";
        if (pick < 2) {
            ++shown;
            EXPECT_EQ(g_BsLastBalloon.nCount, 1) << seed;
            EXPECT_STREQ(g_BsLastBalloon.szText, pick == 0 ? "one" : "two") << seed;
            EXPECT_EQ(g_BsLastBalloon.pOwner, s.acting->pDisp);
            // The command has no duration operand, so this time is its own.
            EXPECT_EQ(g_BsLastBalloon.dwMs, 1000u);
        } else {
            ++silent;
            EXPECT_EQ(g_BsLastBalloon.nCount, 0) << seed;
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(silent, 0);
}

TEST(BsPresent, TextsAreCutAtTheirLimits)
{
    struct Case {
        const char* name;
        Code cmd;
        size_t keep;
        bool caption;
    };
    // 300 characters are longer than both limits, 255 and 63.
    const std::string longText(300, 'x');
    // A double-byte character across the limit is left out whole.
    const std::string kanji = std::string(62, 'y') + "\x82\xa0" + "zz";
    const Case cases[] = {
        {"balloon", Code().u8(40).u8(255).str(longText).u32(100), 255, false},
        {"caption", Code().u8(42).str(longText).u32(100), 255, true},
        {"random balloon text", Code().u8(48).u8(1).str(longText).str(""), 63, false},
        {"random balloon text at a character boundary", Code().u8(48).u8(1).str(kanji).str(""), 62, false},
    };
    for (const Case& c : cases) {
        Scene s;
        g_BsLastBalloon = {};
        g_BsLastCaption = {};
        s.Load(Code().then(c.cmd).then(Mark(1)));
        s.Frame();
        // The cursor moves by the text's full length in the script, not by the shortened one;
        // otherwise the mark would not be reached.
        EXPECT_EQ(s.acting->pDisp->byScriptVar, 1) << c.name;
        const SBsShownText& r = c.caption ? g_BsLastCaption : g_BsLastBalloon;
        EXPECT_EQ(std::strlen(r.szText), c.keep) << c.name;
    }
}

// The wait yields even with nothing to wait for, but moves the cursor first. The mark therefore
// runs one frame later, and the command is not read twice.
TEST(BsPresent, CaptionWaitYieldsInTheFrameItFindsTheLineClosed)
{
    Scene s;
    s.Load(Code().u8(43).then(Mark(1)));
    EXPECT_TRUE(s.Frame());
    EXPECT_EQ(s.At(), 1) << "the cursor is behind the command";
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 0);
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 1);
}

TEST(BsPresent, ScreenAndMusic)
{
    ScreenScene s;
    s.Load(Code().u8(119).u8(0));
    s.Frame();
    EXPECT_EQ(g_Letterbox.m_byState, 1) << "the bars slide in";
    // Loaded into the same scene, so the state goes from 1 to 3 and not from a fresh letterbox.
    s.Load(Code().u8(119).u8(1));
    s.Frame();
    EXPECT_EQ(g_Letterbox.m_byState, 3);

    // Sub 1 comes second with another number: had it written the music too, 7 would stand here
    // instead of 42.
    s.Load(Code().u8(176).u8(0).u16(42).u8(176).u8(1).u16(7));
    s.Frame();
    EXPECT_EQ(g_Battle.m_dwBgmNo, 42u) << "only sub 0 sets the music";
}

TEST(BsPresent, ScriptModelNamesThatLeaveTheFolderAreRefused)
{
    CLogCapture log;
    Scene s;
    // The name climbs two folders up. The refusal is a log line and not the end of the script, so
    // the mark behind the command still runs.
    s.Load(Code().u8(142).u8(1).u8(0).str("..\\..\\x.x").then(Mark(1)));
    s.Frame();
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 1);
    EXPECT_NE(log.Bytes().find("refused"), std::string::npos);
}

}  // namespace

namespace {

// A short action through the engine's runner, the battle's walk and jump,
// the effect works and the camera's motions, frame by frame: walk to the
// target cell, jump ahead, put an effect on itself, bring the camera's
// target onto itself, wait for the camera, call out.
TEST(BsPresent, AShortActionPlaysThrough)
{
    testkit::SetBattleGrid(std::vector<std::string>(17, std::string(17, '.')));
    ScreenScene s;
    // Static because g_EffectSlot keeps its address, also when an ASSERT leaves the test before
    // the slot is emptied.
    static SEffectData data;
    data.m_Part[0].m_byEnable = EFFECT_PART_ENABLED;
    ResetEffectWorks();
    g_EffectSlot[5] = &data;
    g_GameState.m_dwFlags |= CAMFLAG_A_CONTROLLED;
    SBtObjWork& o = *s.acting;
    testkit::BattleFixture::SetStat(o, STAT_MOV, 30);
    o.pDisp->Chr.m_wKind &= static_cast<WORD>(~BTD_NOT_DRAWN);
    Scene::Place(o, 2, 0, 4);
    // The walk goes from (2, 4) to (6, 4); the jump then adds 2 along z and lands on (6, 6).
    o.sTargetX = 6;
    o.sTargetZ = 4;
    // Starts away from (6, 6), so only a finished camera motion can pass the check at the end.
    g_Camera.SetTarget(8, 0, 8);
    const Code code = Code()
                          .u8(126).u32(0)
                          .u8(14).u8(255).milli(0).milli(0).milli(2).u16(1000).u16(1000)
                          .u8(24).u8(255).u8(2).u8(255).u16(5).milli(0).milli(1).milli(0).u16(0).u16(0).u16(0)
                          .u16(1000).u16(1000).u16(1000).u8(0)
                          .u8(53).u8(255).milli(0).milli(0).milli(0).u32(500)
                          .u8(63).u8(0)
                          .u8(40).u8(255).str("Yah!").u32(1000);
    s.Load(code);
    // Load marked the slot as running; it is made idle again so that StartScript does the
    // starting.
    s.slot.wFlags = 0;
    StartScript(g_Battle, &o, s.blk.byData, 0, bstest::kCodeAt, 0);
    CBattleEffect* seen = nullptr;
    int n = 0;
    // The limit of 400 frames keeps a script that never ends from hanging the test.
    for (; n < 400 && !IsScriptIdle(&s.blk, 0); ++n) {
        // Three clocks move by the same 33 ms, because the script, the effects and the camera do
        // not share a single one.
        g_FrameTimer.m_dwGameTime += 33;
        g_FrameTimer.m_fFrameDelta = 33.0f;
        g_fBtFrameTime = 33.0f;
        RunScriptBlock(g_Battle, &o, &s.blk);
        g_Camera.UpdateMotions();
        // Keeps the first effect seen, so the check after the loop does not depend on the handle
        // still being set when the script ends.
        seen = seen ? seen : o.hEffect[0];
    }
    EXPECT_LT(n, 400) << "the action ends";
    EXPECT_GT(n, 30) << "walk, jump and camera take their time";
    const D3DXVECTOR3 p = Scene::Pos(o);
    EXPECT_NEAR(p.x, 6.0f, 1e-4);
    EXPECT_NEAR(p.y, 0.0f, 1e-4);
    EXPECT_NEAR(p.z, 6.0f, 1e-4);
    ASSERT_NE(seen, nullptr) << "the effect started on handle 0";
    EXPECT_EQ(seen->m_pAttach, &o);
    D3DXVECTOR3 t;
    g_Camera.GetTarget(&t);
    // The camera's point is taken from the object after its landing; taken earlier, it would not
    // be (6, 6).
    EXPECT_NEAR(t.x, 6.0f, 1e-3);
    EXPECT_NEAR(t.z, 6.0f, 1e-3);
    EXPECT_STREQ(g_BsLastBalloon.szText, "Yah!");
    EXPECT_EQ(g_BsLastBalloon.pOwner, o.pDisp);
    // The works go first, while the data they use is still in its slot.
    ResetEffectWorks();
    g_EffectSlot[5] = nullptr;
}

}  // namespace
