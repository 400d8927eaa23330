/*
 * Checks what the field loop decides, without running the loop: which request a pass picks from
 * keys, request code and flags, and what a battle's result does to the counters and to the monster
 * symbol met. It also pins the order of the world update's steps and which windows go around a
 * mini-game. The battle and window tests work on the program's globals, so they put those into a
 * known state before calling the function under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "field/minimap.h"
#include "game/field_loop.h"
#include "ui/caption_window.h"
#include "ui/menu_globals.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"
#include "script/game_state.h"

namespace {

// Rows that press two keys at once pin the priority between neighbours, and the last rows leave
// the keys up so that r decides. "request 11" yields FREQ_PARTY with flags2 at 0, so flag 0x200
// gates the party key but not the request code.
TEST(FieldRequests, KeysWinOverTheRequestCode)
{
    struct Case {
        const char* what;
        SFieldKeys keys;
        // -1 asks for nothing. 7 to 11 lead to the same screens as the keys; the other codes
        // tested are added to FREQ_CAMP, so 12 gives FREQ_CAMP + 12.
        int r;
        DWORD flags2;
        bool areaIcon;
        int expected;
    } cases[] = {
        {"nothing", {}, -1, 0, true, FREQ_NONE},
        {"party key without flag 0x200", {true, false, false, false, false}, -1, 0, true, FREQ_NONE},
        {"party key with flag 0x200", {true, false, false, false, false}, -1, 0x200, true, FREQ_PARTY},
        {"party before notebook", {true, true, false, false, false}, -1, 0x200, true, FREQ_PARTY},
        {"notebook before cooking", {false, true, true, false, false}, -1, 0, true, FREQ_NOTEBOOK},
        {"cooking before item shortcut", {false, false, true, true, false}, -1, 0, true, FREQ_COOKING},
        {"item shortcut before area map", {false, false, false, true, true}, -1, 0, true, FREQ_ITEM_SHORTCUT},
        {"area map", {false, false, false, false, true}, -1, 0, true, FREQ_AREA_MAP},
        {"area map refused by flag 0x1", {false, false, false, false, true}, -1, 0x1, true, FREQ_NONE},
        {"area map without its icon", {false, false, false, false, true}, -1, 0, false, FREQ_NONE},
        {"key before a camp request", {false, true, false, false, false}, 3, 0, true, FREQ_NOTEBOOK},
        {"request 7", {}, 7, 0, true, FREQ_NOTEBOOK},
        {"request 8", {}, 8, 0, true, FREQ_COOKING},
        {"request 9", {}, 9, 0, true, FREQ_ITEM_SHORTCUT},
        {"request 10", {}, 10, 0, true, FREQ_AREA_MAP},
        {"request 11", {}, 11, 0, true, FREQ_PARTY},
        {"request 0 is the camp menu", {}, 0, 0, true, FREQ_CAMP},
        {"request 4 is the camp menu on 4", {}, 4, 0, true, FREQ_CAMP + 4},
        {"request 12 is the camp menu on 12", {}, 12, 0, true, FREQ_CAMP + 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickFieldRequest(c.keys, c.r, c.flags2, c.areaIcon), c.expected) << c.what;
}

// Results 0, 1 and 2 count a win, a loss and an escape. Result 3 raises the battle count alone,
// and 5 raises nothing. The scenario flag is set by a win whose battle flags leave bit 0x1 clear.
TEST(FieldBattle, CountersAndScenarioFlag)
{
    struct Case {
        int result;
        DWORD battleFlags;
        // The check below reads flag 40 in every row, so the row with 0 here expects 40 to stay
        // clear.
        int flag;
        WORD battles, wins, losses, escapes;
        bool flagSet;
    } cases[] = {
        {0, 0, 0, 1, 1, 0, 0, false},
        {0, 0, 40, 1, 1, 0, 0, true},
        {0, 0x1, 40, 1, 1, 0, 0, false},  // the battle keeps its flag
        {1, 0, 40, 1, 0, 1, 0, false},
        {2, 0, 40, 1, 0, 0, 1, false},
        {5, 0, 40, 0, 0, 0, 0, false},  // not counted
        {3, 0, 40, 1, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // The counters add up from battle to battle, so each row needs a new state for its
        // expected counts to hold.
        NewGameState();
        SBattleOutcome o;
        o.nResult = c.result;
        o.dwBattleFlags = c.battleFlags;
        o.nScenarioFlag = c.flag;
        ApplyBattleCounters(o);
        EXPECT_EQ(g_GameState.m_wBattleCount, c.battles);
        EXPECT_EQ(g_GameState.m_wWinCount, c.wins);
        EXPECT_EQ(g_GameState.m_wLoseCount, c.losses);
        EXPECT_EQ(g_GameState.m_wEscapeCount, c.escapes);
        EXPECT_EQ(IsScenarioFlag(40), c.flagSet);
    }
}

// Result 2 leaves the symbol in place, held by its timers. The other results set 0x8000 in the
// actor's flags and 0x80 in the character's kind.
TEST(FieldBattle, TheSymbolIsStunnedAfterRunningAwayAndFreedOtherwise)
{
    for (int result : {0, 1, 2, 5}) {
        SCOPED_TRACE(result);
        NewGameState();
        SFieldActor& a = g_GameState.m_FieldActor[20];
        SFieldChr& c = g_GameState.m_FieldChr[20];
        // One bit is set beforehand, so the exact comparison after an escape shows that no flag
        // was added or lost.
        a.m_wFlags = 0x1000;
        c.m_wKind = 0;
        SettleMonsterSymbol(20, result);
        if (result == 2) {
            EXPECT_EQ(a.m_wMoveState, 6);
            EXPECT_EQ(a.m_dwTimer, 1000u);
            EXPECT_EQ(a.m_byEffectWait, 1);
            EXPECT_EQ(a.m_dwEffectWaitTime, 4000u);
            EXPECT_EQ(a.m_byHold, 255);
            EXPECT_EQ(a.m_wFlags, 0x1000);
            EXPECT_EQ(c.m_wKind & 0x80, 0);
        } else {
            EXPECT_EQ(a.m_wFlags & 0x8000, 0x8000);
            EXPECT_EQ(c.m_wKind & 0x80, 0x80);
        }
    }
    // Not an actor: nothing is touched.
    NewGameState();
    // The whole state is compared byte by byte, so a stray write through index 255 or -1 shows
    // wherever in the record it lands.
    const auto* p = reinterpret_cast<const BYTE*>(&g_GameState);
    const std::vector<BYTE> before(p, p + sizeof(SGameState));
    SettleMonsterSymbol(255, 0);
    SettleMonsterSymbol(-1, 0);
    EXPECT_EQ(std::memcmp(before.data(), p, sizeof(SGameState)), 0);
}

}  // namespace

// The world update runs its steps in this order: what moves things comes
// before what follows them (the camera after the actors, the effects after
// the camera).
TEST(FieldWorld, StepsRunInTheirOrder)
{
    const char* const expected[] = {
        "UpdateSceneColor",
        "UpdateSceneColor2",
        "UpdateLightDirection",
        "CFog::Update",
        "CScript::UpdateTimedActions(0)",
        "SyncActorsToMapObjects",
        "UpdateMapAnimation",
        "CScript::UpdateTimedActions(1)",
        "UpdateFieldActors",
        "UpdateFieldMovement",
        "UpdateMonsterSymbols",
        "UpdateChrFades",
        "CCamera::UpdateMotions",
        "CCamera::Update",
        "StepFieldEffects",
        "UpdateEffects",
        "CMiniMap::UpdateZoom",
        "UpdateFeedbackBlur",
    };
    const std::span<const SFieldWorldStep> steps = FieldWorldSteps();
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(steps.size(), std::size(expected));
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_STREQ(steps[i].pszName, expected[i]) << "step " << i;
        EXPECT_NE(steps[i].pfnRun, nullptr) << expected[i];
    }
}

// Around a mini-game: the field's texts, menus, group windows and caption
// go, and the status display (HUD buttons, minimap) comes back.
TEST(FieldWindows, AMiniGameClosesTheFieldsWindowsAndGivesBackItsStatusDisplay)
{
    CloseAllWindows();
    CWindow group, other;
    for (CWindow* w : {static_cast<CWindow*>(&g_ScriptMenus[0]), static_cast<CWindow*>(&g_CaptionWindow), &group,
                       &other}) {
        w->m_wState = WINDOW_OPEN;
        // The script menu and "group" go into group 1, the caption and "other" into group 0. The
        // caption must close although it is outside the field's group.
        AddWindow(w, (w == &other || w == &g_CaptionWindow) ? 0 : 1, 0);
    }
    g_MessageWindow.m_wState = WINDOW_OPEN;
    AddWindow(&g_MessageWindow, 1, 0);
    CloseAllMessageWindows();
    EXPECT_FALSE(IsWindowListed(&g_ScriptMenus[0]));
    EXPECT_FALSE(IsWindowListed(&g_MessageWindow));
    EXPECT_FALSE(IsWindowListed(&group));
    EXPECT_TRUE(IsWindowListed(&other));  // not of the field's group
    EXPECT_TRUE(g_CaptionWindow.m_wState & WINDOW_CLOSING);
    // "other" is still listed here and is a local, so the list has to let go of it before the test
    // returns.
    CloseAllWindows();
    g_CaptionWindow.Reset();

    // Both values differ from those expected below, so a reset that did nothing would fail.
    g_MiniMap.m_nState = MINIMAP_CLOSED;
    g_MiniMap.m_fZoom = 2.0f;
    ResetFieldStatusDisplay();
    EXPECT_EQ(g_MiniMap.m_nState, MINIMAP_OPENING);
    EXPECT_EQ(g_MiniMap.m_fZoom, 0.0f);
}
