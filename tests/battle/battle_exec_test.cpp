/*
 * Steps the battle's action executor one frame at a time and checks what it starts, counts and
 * ends. The executor tests choose an action with Act, run Frame, and then read wActNo, wActCount
 * and the recorded script entries. The scene's busy map answers whether a slot is idle, so setting
 * an entry holds an action in place and clearing it lets the action go on. CraftBegin, CraftEnd
 * and CopyItemToMagicSlot are called directly, without a frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "battle_exec_fixture.h"
#include "field/camera.h"
#include "render/fade.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/log_capture.h"

namespace {

using exectest::ExecScene;

// A party member 0 at (4,4) about to act with a magic number.
struct ActScene : ExecScene {
    // Initialised after the ExecScene base, so the object is already on the grid when the
    // constructor body runs.
    SBtObjWork& a = Put(0, BTF_PARTY, 4, 4);
    ActScene()
    {
        // Only 230 has a cost here. ZCraftLevelUsesEveryCp still plays it with 99 CP, so that cost
        // of 200 must not stop it.
        fx.SetMagic({{0, {}}, {5, {}}, {140, {}}, {230, {.cost = 200}}, {309, {}}});
        g_Battle.m_nActor = 0;
    }
    void Act(WORD wState, WORD wCommand, WORD wMagic)
    {
        a.wActType = wCommand;
        a.wUseMagic = wMagic;
        g_Battle.SetActionType(wState, &a);
        // Cleared after SetActionType, so a 1 read later was set by a frame.
        a.bActDone = 0;
    }
};

TEST(Executor, NumbersWithoutRoutineEndOnTheFirstFrame)
{
    // Of these numbers only 0 and 309 are among the records ActScene sets; with or without a
    // record, the action must end in the same way.
    for (WORD n : {0, 3, 4, 6, 8, 300, 301, 302, 305, 306, 307, 309, 410, 999}) {
        for (WORD state : {5, 7, 13}) {
            ActScene s;
            s.Act(state, state == 7 ? BTC_ARTS : BTC_ATTACK, n);
            s.Frame(s.a);
            EXPECT_EQ(s.a.wActNo, 24) << n << " in state " << state;
            EXPECT_EQ(s.a.bActDone, 1) << n;
            EXPECT_TRUE(s.starts.empty()) << n;
        }
    }
}

TEST(Executor, OwnCrafts)
{
    // Record 1003 begins with 140: the craft routine plays it (the camera
    // turns first); a character without a base then ends it.
    ActScene s;
    // Craft numbers from 1000 up select a record by the remainder: 1003 reads record 3, and 1016
    // below would need record 16 where the last is 15.
    s.a.OwnCraft[3][0] = 140;
    s.a.wChrId = 255;
    s.Act(9, BTC_CRAFT, 1003);
    s.Frame(s.a);
    EXPECT_EQ(g_Battle.m_sCameraType, 6);
    EXPECT_EQ(s.a.wActNo, 9);
    EXPECT_EQ(s.a.wActCount, 2);
    // Ends the camera turn by hand, so that the next frame gets past the step that waits for it.
    g_Camera.StopMotions();
    {
        CLogCapture log;
        s.Frame(s.a);
        EXPECT_EQ(s.a.wActNo, 24);
        const std::vector<std::string> e = log.Entries();
        EXPECT_TRUE(std::any_of(e.begin(), e.end(),
                                [](const std::string& l) { return l.find("MagScriptCraft") != std::string::npos; }));
    }
    // Past the sixteen records there is nothing to play.
    ActScene t;
    CLogCapture log;
    t.Act(9, BTC_CRAFT, 1016);
    t.Frame(t.a);
    EXPECT_EQ(t.a.wActNo, 24);
    const std::vector<std::string> e = log.Entries();
    EXPECT_TRUE(std::any_of(e.begin(), e.end(),
                            [](const std::string& l) { return l.find("own craft 1016") != std::string::npos; }));
}

TEST(Executor, ZCraftLevelUsesEveryCp)
{
    struct Case {
        WORD cp;
        BYTE level;
    };
    // The cases fit one level per full 100 CP: 250 gives 2, 199 gives 1 and 99 gives 0. The
    // remainder is spent too, as CP must read 0 each time.
    for (const Case c : {Case{250, 2}, Case{199, 1}, Case{99, 0}}) {
        ActScene s;
        s.a.Status.m_wCP = c.cp;
        s.a.Status.m_wCPMax = 250;
        g_Battle.m_byZBreakReserve[0] = 1;
        // Keeps the script running, so the checks after the first frame see the Z-Craft still in
        // progress.
        s.busy[0] = true;
        s.Act(10, BTC_ZCRAFT, 230);
        s.Frame(s.a);
        EXPECT_EQ(s.a.byZCraftLevel, c.level) << c.cp;
        EXPECT_EQ(s.a.Status.m_wCP, 0) << c.cp;
        EXPECT_EQ(g_Battle.m_byZBreakReserve[0], 0);
        EXPECT_EQ(g_Battle.m_bZCraftRun, 1);
        EXPECT_TRUE(g_Battle.m_dwFlags & 0x20000);
        EXPECT_TRUE(g_GameState.m_dwFlags & 0x20000000);
        EXPECT_EQ(s.Entries(0), std::vector<int>{26}) << "character 0's first Z-Craft";
        // The script ends: the scene comes back and the object settles.
        s.busy[0] = false;
        s.Frame(s.a);
        EXPECT_EQ(s.a.wActCount, 101);
        EXPECT_EQ(g_Battle.m_bZCraftRun, 0);
        EXPECT_FALSE(g_GameState.m_dwFlags & 0x20000000);
        s.Frame(s.a);
        EXPECT_EQ(s.a.wActNo, 10) << "the screen is still fading";
        // The object settles only after the fade is over; stopping it replaces waiting for it.
        StopFade();
        s.Frame(s.a);
        EXPECT_EQ(s.a.wActNo, 24);
    }
}

TEST(Executor, CraftBeginAndEnd)
{
    // Position, direction and colours come back only with bRestore. The offset, the kind bits,
    // wFlags2 and the craft option are put back in both cases.
    for (bool bRestore : {true, false}) {
        ActScene s;
        SBtObjWork& e = s.Put(8, BTF_ENEMY, 7, 7);
        SBtChrDisp& d = *e.pDisp;
        // The alpha starts at 0x80 to show that a restore keeps the colour 112233 but raises the
        // alpha to 0xFF.
        d.Chr.m_dwColor = 0x80112233;
        d.Chr.m_dwColor2 = 0x445566;
        d.Chr.m_fDir = 30.0f;
        d.Chr.m_vOffset[1] = 0.5f;
        const WORD wKind = d.Chr.m_wKind;
        e.wActNo = 6;
        CraftBegin();
        EXPECT_EQ(d.Chr.m_dwColor, 0xFFFFFFFFu);
        EXPECT_EQ(d.Chr.m_dwColor2, 0u);
        // What an action's scripts do to the scene.
        d.Chr.m_vPos[0] = 12.0f;
        d.Chr.m_fDir = 90.0f;
        d.Chr.m_vOffset[1] = 3.0f;
        d.Chr.m_wKind |= BTD_HIDDEN;
        e.wFlags2 |= BTF2_NO_BLOCK;
        g_Battle.m_wCraftOption = 1;
        // Added after CraftBegin, so it was not there when the action began; CraftEnd has to mark
        // it absent.
        s.Put(17, BTF_ENEMY, 1, 1);
        CraftEnd(bRestore);
        EXPECT_FLOAT_EQ(d.Chr.m_vPos[0], bRestore ? 7.0f : 12.0f);
        EXPECT_FLOAT_EQ(d.Chr.m_fDir, bRestore ? 30.0f : 90.0f);
        // Every object is faded in at once afterwards.
        EXPECT_EQ(d.Chr.m_dwColor, bRestore ? 0xFF112233u : 0xFFFFFFFFu);
        EXPECT_EQ(d.Chr.m_dwColor2, bRestore ? 0x445566u : 0u);
        EXPECT_FLOAT_EQ(d.Chr.m_vOffset[1], 0.5f);
        EXPECT_EQ(d.Chr.m_wKind, wKind);
        EXPECT_EQ(e.wFlags2, 0);
        EXPECT_EQ(e.wSaveActNo, 6);
        EXPECT_EQ(g_Battle.m_wCraftOption, 0);
        EXPECT_TRUE(g_BtObjWork[17].wFlags & BTF_ABSENT);
    }
}

TEST(Executor, CopyItemToMagicSlot)
{
    ActScene s;
    s.fx.SetMagic({{3, {.flags = 0x1234, .area = 9}}});
    s.fx.SetItems({{.id = 40,
                    .bytes = {{2, 0x30}, {5, 7}, {6, 8}, {9, 11}},
                    .words = {{10, 1010}, {12, 1212}, {14, 1414}, {16, 1616}, {18, 1818}, {20, 2020}}},
                   {.id = 41, .bytes = {{2, 0x40}}}});
    CopyItemToMagicSlot(40, 3);
    // The pointer is read again after the second copy, so the copy must write into the record in
    // place.
    const BYTE* m = GetMagicData(3);
    EXPECT_EQ(m[6], 7);
    EXPECT_EQ(m[7], 8);
    EXPECT_EQ(m[5], 11);
    EXPECT_EQ(ReadWord(m + 8), 1010);
    EXPECT_EQ(ReadWord(m + 10), 1212);
    EXPECT_EQ(ReadWord(m + 20), 1414);
    EXPECT_EQ(ReadWord(m + 22), 1616);
    EXPECT_EQ(ReadWord(m + 24), 1818);
    EXPECT_EQ(ReadWord(m + 26), 2020);
    EXPECT_EQ(ReadWord(m + 2), 0x0030);
    CopyItemToMagicSlot(41, 3);
    EXPECT_EQ(ReadWord(m + 2), 0x00C0) << "not offensive: 0x80, with 0x40 kept";
}

TEST(Executor, ArtsPlaysTheActionScript)
{
    ActScene s;
    s.fx.SetMagic({{20, {.flags = 0x10, .area = 1, .reach = 9, .cost = 30}}});
    s.Put(8, BTF_ENEMY, 6, 7);
    s.a.wTarget[0] = 8;
    s.a.byTargetNum = 1;
    s.a.byActScp = 33;
    s.Act(7, BTC_ARTS, 20);
    s.Frame(s.a);
    EXPECT_EQ(s.a.Status.m_wEP, 70);
    EXPECT_EQ(s.a.sTargetX, 6);
    EXPECT_EQ(s.a.sTargetZ, 7);
    EXPECT_TRUE(g_GameState.m_dwFlags & 0x20);
    EXPECT_EQ(g_Battle.m_bActed, 1);
    // The script starts after 500 ms: 499 is too early, and the 1 ms frame below completes it.
    s.Frame(s.a, 499.0f);
    EXPECT_TRUE(s.Entries(0).empty());
    s.busy[BT_BLOCK_MAGIC] = true;
    s.Frame(s.a, 1.0f);
    EXPECT_EQ(s.Entries(0), std::vector<int>{33});
    EXPECT_EQ(g_Battle.m_sCameraType, 9);
    s.Frame(s.a);
    EXPECT_EQ(s.a.wActNo, 7) << "the magic block still runs";
    s.busy[BT_BLOCK_MAGIC] = false;
    s.Frame(s.a);
    EXPECT_EQ(s.Entries(0), (std::vector<int>{33, 1}));
    EXPECT_EQ(s.a.wActNo, 24);
}

TEST(Executor, ApproachWalksThenStrikes)
{
    ActScene s;
    s.Put(8, BTF_ENEMY, 9, 4);
    s.fx.SetMagic({{1, {}}});
    s.a.wTarget[0] = 8;
    s.a.byTargetNum = 1;
    s.Act(11, BTC_ATTACK, 1);
    s.Frame(s.a);
    EXPECT_EQ(s.a.wActCount, 1) << "waits for the camera";
    g_Camera.StopMotions();
    s.Frame(s.a);
    EXPECT_EQ(s.a.wActCount, 4);
    // At most 300 frames of 33 ms, about 9.9 seconds, so a walk that never arrives fails the
    // checks below instead of hanging.
    for (int i = 0; i < 300 && s.a.wActNo == 11; ++i)
        s.Frame(s.a, 33.0f);
    EXPECT_EQ(s.a.wActNo, 24);
    EXPECT_EQ(s.Entries(0), (std::vector<int>{2, 10, 1, 1}));
}

} // namespace
