/*
 * Runs small hand-assembled battle scripts of display commands and checks what they leave in the
 * display records. Each test builds a Scene, presets the state a command will read, loads the
 * bytes with s.Load and steps them with s.Frame, which answers true while the script waits and
 * false once it has run through. Mark(n) leaves n in the acting object's byScriptVar, which shows
 * that control got past the command before it.
 */
#include <gtest/gtest.h>

#include "battle/battle_draw.h"
#include "field/effect_work.h"
#include "bs_present_scene.h"

namespace {

using bstest::Code;
using bstest::Mark;
using bstest::Scene;

TEST(BsDisplay, ModelAnimePlayChoosesStartAndDirection)
{
    struct Case {
        const char* name;
        // With 0xFFFFFFFF in to, from serves as the end frame: 40 with the animation at 25 plays
        // forward from 25 to 40.
        DWORD from, to;
        double current;
        double wantCurrent;
        DWORD wantEnd;
        double wantSign;
    };
    const Case cases[] = {
        {"forward from outside starts at from", 10, 20, 5, 10, 20, 1},
        {"forward from inside keeps the frame", 10, 20, 15, 15, 20, 1},
        {"backward from inside keeps the frame", 20, 10, 12, 12, 10, -1},
        {"backward from outside starts at from", 20, 10, 30, 20, 10, -1},
        {"to the end frame only: toward a later frame", 40, 0xFFFFFFFF, 25, 25, 40, 1},
        {"to the end frame only: toward an earlier frame", 5, 0xFFFFFFFF, 25, 25, 5, -1},
    };
    for (const Case& c : cases) {
        Scene s;
        SBtChrDisp& d = *s.acting->pDisp;
        d.dAnimTime = c.current;
        // Starts negative so that the forward cases prove the command sets the sign itself while
        // keeping the size of 30.
        d.dAnimSpeed = -30.0;
        d.Chr.m_wKind |= BTD_ANIM_END;
        s.Load(Code().u8(70).u8(255).u32(c.from).u32(c.to));
        s.Frame();
        EXPECT_EQ(d.dAnimTime, c.wantCurrent) << c.name;
        EXPECT_EQ(d.dwAnimEnd, c.wantEnd) << c.name;
        EXPECT_EQ(d.dAnimSpeed, 30.0 * c.wantSign) << c.name;
        EXPECT_FALSE(d.Chr.m_wKind & BTD_ANIM_END) << c.name << ": the hold bit is cleared";
    }
}

TEST(BsDisplay, ModelAnimeWaitEndsOnTheHoldBitOrTheEndFrame)
{
    Scene s;
    SBtChrDisp& d = *s.acting->pDisp;
    d.dAnimSpeed = 30.0;
    s.Load(Code().u8(70).u8(255).u32(0).u32(10).u8(71).u8(255).then(Mark(1)));
    EXPECT_TRUE(s.Frame());
    // Sets the time by hand: 9.5 is still short of end frame 10, so the wait yields again, and
    // 10.0 ends it.
    d.dAnimTime = 9.5;
    EXPECT_TRUE(s.Frame());
    d.dAnimTime = 10.0;
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(d.byScriptVar, 1);

    // model_anime_frame holds the animation on a frame.
    s.Load(Code().u8(69).u8(255).u32(42).u8(71).u8(255).then(Mark(2)));
    // No yield this time, because opcode 69 leaves the time on the end frame and raises the hold
    // bit before the wait looks.
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(d.dAnimTime, 42.0);
    EXPECT_EQ(d.dwAnimEnd, 42u);
    EXPECT_TRUE(d.Chr.m_wKind & BTD_ANIM_END);
    EXPECT_EQ(d.byScriptVar, 2);
}

TEST(BsDisplay, BytesThatIndexFixedTablesAreChecked)
{
    Scene s;
    SBtChrDisp& d = *s.acting->pDisp;
    SBtChrDisp before = d;
    // Anchor 8, sprite part 2: nothing is written (the bytes after the
    // arrays stay as they were).
    s.Load(Code().u8(50).u8(8).u8(0x55).u8(51).u8(8).u8(0x66).u8(98).u8(255).u8(2).u8(1).u8(2).u16(3).then(Mark(1)));
    s.Frame();
    EXPECT_EQ(d.byScriptVar, 1);
    // Mark wrote this byte, so it goes back to its starting value before the whole record is
    // compared.
    d.byScriptVar = 0;
    EXPECT_EQ(std::memcmp(&d, &before, sizeof(d)), 0);

    // In range they land where they belong.
    s.Load(Code().u8(50).u8(7).u8(0x55).u8(51).u8(0).u8(0x66).u8(98).u8(255).u8(1).u8(4).u8(5).u16(0x10));
    s.Frame();
    EXPECT_EQ(d.Chr.m_byAnchorX[7], 0x55);
    EXPECT_EQ(d.Chr.m_byAnchorY[0], 0x66);
    EXPECT_EQ(d.Part[1].wFlags, 0x410);
    EXPECT_EQ(d.Part[1].byChipEntry, 4);
    EXPECT_EQ(d.Part[1].byPattern, 5);
    EXPECT_EQ(d.Part[1].dwColor, 0xFFFFFFFFu);
    EXPECT_TRUE(d.wFlags2 & BTD2_PARTS);
}

TEST(BsDisplay, SetDispPattern)
{
    struct Case {
        const char* name;
        int n;
        WORD flags2;
        WORD wantModel;
        WORD wantChip;
    };
    const Case cases[] = {
        {"a pattern selects model and chip", 3, 0, 3, 33},
        {"16 changes nothing", 16, 0, 5, 0},
        {"16 still applies the pattern-zero rule", 16, 0x40, 0, 0},
        {"pattern-zero rule keeps the chip", 3, 0x40, 0, 33},
    };
    for (const Case& c : cases) {
        Scene s;
        SBtChrDisp& d = *s.acting->pDisp;
        // Slot i holds 30 + i, so the chip reveals which slot was read: pattern 3 must give 33.
        for (int i = 0; i < 16; ++i)
            d.byChipSlot[i] = static_cast<BYTE>(30 + i);
        d.wModelNo = 5;
        d.Chr.m_wChip = 0;
        d.wFlags2 = c.flags2;
        s.Load(Code().u8(27).u8(255).u8(c.n));
        s.Frame();
        EXPECT_EQ(d.wModelNo, c.wantModel) << c.name;
        EXPECT_EQ(d.Chr.m_wChip, c.wantChip) << c.name;
    }
}

TEST(BsDisplay, FlagsOnObjectsAndTargets)
{
    Scene s;
    SBtObjWork& a = s.Target(8, 1, 1);
    SBtObjWork& b = s.Target(9, 2, 2);
    // disp_flag_clear 252 clears on every target; obj_flag_set 252 sets
    // wFlags2 (which 0) on every target.
    a.pDisp->Chr.m_wKind |= 0x0100;
    b.pDisp->Chr.m_wKind |= 0x0100;
    // Opcode 129 with selector 255 sets its bit in the wFlags2 of the acting object's display
    // record, whereas 38 writes the wFlags2 of the object itself.
    s.Load(Code().u8(37).u8(0).u8(252).u16(0x0100).u8(38).u8(0).u8(252).u16(0x0004).u8(129).u8(0).u8(255).u16(0x0200));
    s.Frame();
    EXPECT_FALSE(a.pDisp->Chr.m_wKind & 0x0100);
    EXPECT_FALSE(b.pDisp->Chr.m_wKind & 0x0100);
    EXPECT_TRUE(a.wFlags2 & 0x0004);
    EXPECT_TRUE(b.wFlags2 & 0x0004);
    EXPECT_TRUE(s.acting->pDisp->wFlags2 & 0x0200);

    // Hiding the named object hides the acting object's effects.
    static CBattleEffect work;
    work.Clear();
    work.m_wFlags = EWF_PLAYING;
    s.acting->hMarker = &work;
    s.Load(Code().u8(36).u8(0).u8(8).u16(BTD_HIDDEN));
    s.Frame();
    EXPECT_TRUE(a.pDisp->Chr.m_wKind & BTD_HIDDEN);
    EXPECT_TRUE(work.IsHidden());
    // Takes the borrowed pointer off again so that nothing later reaches this test's work through
    // the object.
    s.acting->hMarker = nullptr;
}

TEST(BsDisplay, SelectorPastTheTargetCountSkipsTheCommand)
{
    Scene s;
    s.Target(8, 1, 1);
    s.acting->byTargetCur = 1;  // equal to the count
    // Selector 254 picks the target at byTargetCur; with one target only index 0 is valid. Had the
    // command run, its 9 would show in object 8's byScriptVar.
    s.Load(Code().u8(2).u8(254).u8(9).then(Mark(4)));
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(g_BtChrDisp[8].byScriptVar, 0);
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 4) << "operands consumed, the next opcode runs";
}

TEST(BsDisplay, WaitsRewindOntoThemselves)
{
    Scene s;
    s.acting->wActNo = 3;
    s.Load(Code().u8(155).u8(255).then(Mark(1)));
    EXPECT_TRUE(s.Frame());
    // The cursor is back on the wait's own opcode, so the next frame tests wActNo afresh.
    EXPECT_EQ(s.At(), 0);
    s.acting->wActNo = 0;
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 1);

    s.Load(Code().u8(93).u8(255).u32(100).u8(94).u8(255).then(Mark(2)));
    EXPECT_TRUE(s.Frame()) << "the fade runs";
    // A fade rate of zero is what ends opcode 94's wait; setting it here saves running the fade
    // out.
    s.acting->pDisp->Chr.m_fFadeRate = 0.0f;
    EXPECT_FALSE(s.Frame());
    EXPECT_EQ(s.acting->pDisp->byScriptVar, 2);
}

TEST(BsDisplay, DrawOptionAndMarks)
{
    Scene s;
    SBtChrDisp& d = *s.acting->pDisp;
    // Differs from the 1, 2, 3 written below in each field, so 7 and 9 at the end can only come
    // from this saved copy.
    d.SavedDrawOption = {7, 8, 9};
    s.Load(Code().u8(152).u8(255).u8(1).u32(2).u32(3));
    s.Frame();
    EXPECT_EQ(d.DrawOption.byKind, 1);
    EXPECT_EQ(d.DrawOption.dwA, 2u);
    EXPECT_EQ(d.DrawOption.dwB, 3u);
    s.Load(Code().u8(157).u8(255).u8(153).u8(255));
    s.Frame();
    EXPECT_EQ(d.DrawOption.byKind, 7);
    EXPECT_EQ(d.DrawOption.dwB, 9u);
    EXPECT_TRUE(d.Chr.m_wKind & 0x20);
}

}  // namespace
