// The small pieces of the battle screen: battle-type flags and the help
// word of the saved game, the CP guard of the Z-Break lesson, a help's
// pages through the real message box, damage voices through the sound
// effects, battle balloons and the caption windows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "battle/battle_hooks.h"
#include "battle_script/at_turn_window.h"
#include "battle_script/battle_script_hooks.h"
#include "battle_script/bt_balloon.h"
#include "battle_script/bt_caption.h"
#include "battle_script/bt_panel.h"
#include "battle_script/bt_tutorial.h"
#include "battle_script/bt_voice.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "script/game_state.h"
#include "testkit/battle_fixture.h"
#include "testkit/bytes.h"
#include "ui/message_box.h"

namespace {

class BattleHud : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallBattleHudHooks();
        g_Battle.m_wTutorialKinds = 0;
        g_GameState.m_wTutorialBits = 0;
        g_dwKeyTrigger = 0;
    }
    void TearDown() override
    {
        g_GameState.m_wTutorialBits = 0;
        g_Battle.m_wTutorialKinds = 0;
        g_Battle.m_dwFlags = 0;
        g_Battle.m_dwBtlSetNo = 0;
        g_dwKeyTrigger = 0;
    }
    testkit::BattleFixture fx;
};

// ---- battle-type flags ----

TEST_F(BattleHud, BattleSetsGiveTheirHelps)
{
    struct Case {
        DWORD set;
        WORD kinds;
        DWORD at0, at8;   // AT of objects 0 and 8 (unchanged: 500)
        WORD cp;          // CP of objects 0 and 1 afterwards (from 10)
    } cases[] = {
        {16, 0x180, 0, 10, 40}, {17, 0x07, 500, 500, 10}, {18, 0x08, 500, 500, 10},
        {19, 0x30, 0, 10, 98},  {20, 0x00, 500, 500, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        for (int n : {0, 1, 8, 9}) {
            SBtObjWork& o = fx.Obj(n, n < 8 ? BTF_PARTY : BTF_ENEMY);
            o.dwAt = 500;
            o.Status.m_wCP = 10;
        }
        g_Battle.m_wTutorialKinds = 0;
        g_Battle.m_dwBtlSetNo = c.set;
        BattleSetupByType();
        EXPECT_EQ(g_Battle.m_wTutorialKinds, c.kinds);
        EXPECT_EQ(g_BtObjWork[0].dwAt, c.at0);
        EXPECT_EQ(g_BtObjWork[8].dwAt, c.at8);
        EXPECT_EQ(g_BtObjWork[9].dwAt, c.at8 == 10 ? 11u : 500u);
        EXPECT_EQ(g_BtObjWork[0].Status.m_wCP, c.cp);
        EXPECT_EQ(g_BtObjWork[1].Status.m_wCP, c.cp);
    }
}

TEST_F(BattleHud, GuestHelpOnlyWhileAGuestStandsAndNotShownYet)
{
    g_Battle.m_dwBtlSetNo = 500;
    BattleSetupByType();
    EXPECT_EQ(g_Battle.m_wTutorialKinds, 0);
    SBtObjWork& guest = fx.Obj(4, BTF_PARTY | BTF_GUEST);
    BattleSetupByType();
    EXPECT_EQ(g_Battle.m_wTutorialKinds, HELP_GUEST);
    g_Battle.m_wTutorialKinds = 0;
    guest.wFlags2 |= BTF2_LEFT;
    BattleSetupByType();
    EXPECT_EQ(g_Battle.m_wTutorialKinds, 0);
    guest.wFlags2 = 0;
    g_GameState.m_wTutorialBits = HELP_GUEST;
    BattleSetupByType();
    EXPECT_EQ(g_Battle.m_wTutorialKinds, 0);
}

TEST_F(BattleHud, TutorialFlagAgainstTheSavedWord)
{
    g_Battle.m_dwBtlSetNo = 17;
    BattleSetupByType();
    g_GameState.m_wTutorialBits = HELP_AT_BAR;  // a loaded save showed it
    EXPECT_FALSE(TestTutorialFlag(HELP_AT_BAR));
    EXPECT_TRUE(TestTutorialFlag(HELP_ATTACK));
    EXPECT_FALSE(TestTutorialFlag(HELP_ARTS));  // not asked for by this battle

    g_Battle.m_nMode = 12;
    g_Battle.m_nStep = 3;
    BeginTutorial(HELP_ATTACK);
    EXPECT_EQ(g_GameState.m_wTutorialBits, HELP_AT_BAR | HELP_ATTACK);
    EXPECT_FALSE(TestTutorialFlag(HELP_ATTACK));  // shown from the moment it starts
    EXPECT_EQ(g_Battle.m_nMode, BT_MODE_TUTORIAL);
    EXPECT_NE(g_Battle.m_dwFlags & 0x10, 0u);
    g_Battle.m_nStep = 9;
    EndTutorial();
    EXPECT_EQ(g_Battle.m_nMode, 12u);
    EXPECT_EQ(g_Battle.m_nStep, 3u);
    EXPECT_EQ(g_Battle.m_dwFlags & 0x10, 0u);
}

TEST_F(BattleHud, ZBreakLessonKeepsCpAt100)
{
    SBtObjWork& pupil = fx.Obj(0, BTF_PARTY);
    SBtObjWork& enemy = fx.Obj(8, BTF_ENEMY);
    g_Battle.m_dwBtlSetNo = 19;
    BattleSetupByType();
    ASSERT_EQ(pupil.Status.m_wCP, 98);
    struct Case {
        SBtObjWork* obj;
        int cp, change, want;
    } cases[] = {
        {&pupil, 98, 1, 2}, {&pupil, 98, 30, 30}, {&pupil, 100, -40, 0}, {&enemy, 0, 5, 5},
    };
    for (const Case& c : cases) {
        c.obj->Status.m_wCP = static_cast<WORD>(c.cp);
        EXPECT_EQ(BtKeepTutorialCp(ObjIndex(c.obj), c.change), c.want) << c.cp << " " << c.change;
    }
    // Once the lesson was shown the change stays as it is.
    g_GameState.m_wTutorialBits = HELP_ZBREAK;
    pupil.Status.m_wCP = 98;
    EXPECT_EQ(BtKeepTutorialCp(0, 1), 1);
}

TEST_F(BattleHud, HelpPagesThroughTheMessageBox)
{
    g_Battle.m_dwBtlSetNo = 17;
    BattleSetupByType();
    BeginTutorial(HELP_ATTACK);
    // The marker pops up first; no text until it has finished.
    EXPECT_EQ(UpdateTutorial(), 0);
    EXPECT_TRUE(IsBattleHelpPopupActive());
    EXPECT_FALSE(IsMessageBoxOpen());
    for (int i = 0; i < 100 && IsBattleHelpPopupActive(); ++i)
        UpdateBattleHelpPopup(50.0f);
    ASSERT_FALSE(IsBattleHelpPopupActive());
    EXPECT_EQ(UpdateTutorial(), 0);
    EXPECT_TRUE(IsMessageBoxOpen());
    // Three texts, each after a button; then the box closes and the help ends.
    for (int page = 1; page < 3; ++page) {
        EXPECT_EQ(UpdateTutorial(), 0);
        g_dwKeyTrigger = KEY_ENTER;
        EXPECT_EQ(UpdateTutorial(), 0);
        g_dwKeyTrigger = 0;
        EXPECT_TRUE(IsMessageBoxOpen()) << page;
    }
    g_dwKeyTrigger = KEY_ENTER;
    EXPECT_EQ(UpdateTutorial(), 0);
    g_dwKeyTrigger = 0;
    g_FrameTimer.m_dwLastCount = 100;
    int nEnded = 0;
    for (int i = 0; i < 50 && !nEnded; ++i) {
        g_MessageBox.Update();
        nEnded = UpdateTutorial();
    }
    EXPECT_EQ(nEnded, 1);
    EXPECT_NE(g_Battle.m_nMode, BT_MODE_TUTORIAL);
}

// ---- voices ----

class Voices : public BattleHud {
protected:
    static constexpr int kA = 1023, kB = 1024;
    static std::vector<BYTE> Wave()
    {
        std::vector<BYTE> fmt, data(44100 * 2, 1), v;
        testkit::Put16(fmt, 1);
        testkit::Put16(fmt, 1);
        testkit::Put32(fmt, 44100);
        testkit::Put32(fmt, 88200);
        testkit::Put16(fmt, 2);
        testkit::Put16(fmt, 16);
        testkit::PutId(v, "RIFF");
        testkit::Put32(v, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
        testkit::PutId(v, "WAVE");
        testkit::PutId(v, "fmt ");
        testkit::Put32(v, static_cast<uint32_t>(fmt.size()));
        v.insert(v.end(), fmt.begin(), fmt.end());
        testkit::PutId(v, "data");
        testkit::Put32(v, static_cast<uint32_t>(data.size()));
        v.insert(v.end(), data.begin(), data.end());
        return v;
    }
    void SetUp() override
    {
        BattleHud::SetUp();
        g_Config = SConfig{};
        m_Table.assign(SE_MAX, SSeEntry{});
        for (int n : {kA, kB})
            m_Table[n] = SSeEntry{0, 1, static_cast<DWORD>(n), 0, 0, 0};
        VrnDirectSoundSetOffline(true);
        SetSeDataReader([](DWORD, std::vector<BYTE>& out) {
            out = Wave();
            return true;
        });
        SetSeTable(m_Table.data(), static_cast<DWORD>(m_Table.size()));
        ASSERT_TRUE(DirectSoundEnable());
        InitSoundEffect();
        ResetDamageVoices();
        g_GameState.m_dwFlags2 = 0;
    }
    void TearDown() override
    {
        ReleaseSoundEffects();
        SetSeTable(nullptr, 0);
        SetSeDataReader(nullptr);
        VrnDirectSoundSetOffline(false);
        g_Config = SConfig{};
        g_GameState.m_dwFlags2 = 0;
        g_dwBtElapsed = 0;
        BattleHud::TearDown();
    }
    static bool Playing(int n)
    {
        for (const SSeVoice& v : g_SoundEffect.voice) {
            DWORD st = 0;
            if (v.nNo == n && v.pBuffer && SUCCEEDED(v.pBuffer->GetStatus(&st)) && (st & DSBSTATUS_PLAYING))
                return true;
        }
        return false;
    }
    static bool AnyVoice() { return Playing(kA) || Playing(kB); }
    static void StopVoices()
    {
        SoundEffectStop(kA);
        SoundEffectStop(kB);
    }
    std::vector<SSeEntry> m_Table;
};

TEST_F(Voices, MutedByFlagOrSetting)
{
    BattleSePlay(kA);
    EXPECT_TRUE(Playing(kA));
    StopVoices();
    g_GameState.m_dwFlags2 = 0x100;
    BattleSePlay(kA);
    EXPECT_FALSE(Playing(kA));
    g_GameState.m_dwFlags2 = 0;
    g_Config.bBtVoiceOff = 1;
    BattleSePlay(kA);
    EXPECT_FALSE(Playing(kA));
}

TEST_F(Voices, DamageVoiceTiming)
{
    SBtObjWork& o = fx.Obj(0, BTF_PARTY);
    o.dwStatusId = 0x310001;
    struct Hit {
        DWORD time;
        bool force;
        bool voice;
    } hits[] = {
        {1000, false, true},   // first hit
        {1500, false, false},  // 500 ms after the last hit
        {2200, false, true},   // 700 ms after both
        {2400, true, false},   // forced, but the last voice was 200 ms ago
        {2950, true, true},    // forced 550 ms after a hit, 750 ms after the voice
        {3100, false, false},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(h.time);
        StopVoices();
        g_dwBtElapsed = h.time;
        DamageVoice(&o, h.force);
        EXPECT_EQ(AnyVoice(), h.voice);
    }
    // Through the battle's hook; no row for another data id; no voice for 16 up.
    StopVoices();
    g_dwBtElapsed = 9000;
    g_BtHudHooks.pfnDamageVoice(0, 0);
    EXPECT_TRUE(AnyVoice());
    StopVoices();
    o.dwStatusId = 0x319999;
    g_dwBtElapsed = 20000;
    DamageVoice(&o, true);
    EXPECT_FALSE(AnyVoice());
    SBtObjWork& actor = g_BtObjWork[16];
    actor.dwStatusId = 0x310001;
    DamageVoice(&actor, true);
    EXPECT_FALSE(AnyVoice());
}

// ---- balloons ----

TEST(BalloonText, CodesDelayAndCutting)
{
    struct Case {
        std::string text;
        DWORD ms;
        std::string want;  // without the final 02 and zero
    } cases[] = {
        {"Ha!", 3000, "#5P#050W#30AHa!"},
        {"Ha!", 3050, "#5P#050W#30AHa!"},
        {"", 99, "#5P#050W#0A"},
        // 64 bytes in all: 12 of codes, 50 of text, the 02 and the zero.
        {std::string(60, 'a'), 3000, "#5P#050W#30A" + std::string(50, 'a')},
        // A double-byte character that would straddle the end is left out.
        {std::string(49, 'a') + "\x82\xa0" "b", 3000, "#5P#050W#30A" + std::string(49, 'a')},
        {std::string(48, 'a') + "\x82\xa0" "b", 3000, "#5P#050W#30A" + std::string(48, 'a') + "\x82\xa0"},
        // A lead byte at the very end has no second byte: it is dropped.
        {"ab\x82", 100, "#5P#050W#1Aab"},
    };
    for (const Case& c : cases) {
        char buf[BATTLE_BALLOON_TEXT + 8];
        std::memset(buf, 0x55, sizeof(buf));
        const int n = FormatBalloonText(buf, BATTLE_BALLOON_TEXT, c.text.c_str(), c.ms);
        ASSERT_LE(n + 1, BATTLE_BALLOON_TEXT);
        EXPECT_EQ(std::string(buf, n - 1), c.want);
        EXPECT_EQ(buf[n - 1], 2);
        EXPECT_EQ(buf[n], 0);
        EXPECT_EQ(static_cast<BYTE>(buf[BATTLE_BALLOON_TEXT]), 0x55);  // nothing past the buffer
    }
}

TEST_F(BattleHud, BalloonsPerOwnerAndWhenAllBusy)
{
    BattleBalloon_CloseAll();
    BattleBalloon_ResetAll();
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    SBtObjWork& b = fx.Obj(8, BTF_ENEMY);
    a.pDisp->Chr.m_vPos[0] = 3.0f;
    BattleBalloon_Open(a.pDisp, "One", 3000);
    CBattleBalloon& first = g_BattleBalloon[0];
    EXPECT_EQ(first.m_pOwner, a.pDisp);
    EXPECT_EQ(first.m_Speaker.m_vPos[0], 3.0f);
    EXPECT_EQ(first.m_Speaker.m_wChrNo, 0);
    EXPECT_STREQ(first.m_szText, "#5P#050W#30AOne\x02");
    EXPECT_NE(first.m_wState, 0);

    // Once faded in, a second balloon for the same owner closes it.
    g_FrameTimer.m_dwLastCount = 200;
    first.Update();
    ASSERT_NE(first.m_wState & WINDOW_OPEN, 0);
    BattleBalloon_Open(a.pDisp, "Two", 3000);
    EXPECT_NE(first.m_wState & WINDOW_CLOSING, 0);
    EXPECT_EQ(g_BattleBalloon[1].m_pOwner, a.pDisp);

    // The balloon follows its owner when drawn.
    a.pDisp->Chr.m_vPos[0] = 7.0f;
    g_BattleBalloon[1].Render();
    EXPECT_EQ(g_BattleBalloon[1].m_Speaker.m_vPos[0], 7.0f);

    for (int i = 2; i < BATTLE_BALLOON_COUNT; ++i)
        BattleBalloon_Open(nullptr, "x", 1000);
    // All 19 busy: the new one is not shown, nothing else changes.
    BattleBalloon_Open(b.pDisp, "lost", 1000);
    for (const CBattleBalloon& w : g_BattleBalloon)
        EXPECT_NE(w.m_pOwner, b.pDisp);
    BattleBalloon_CloseAll();
    for (const CBattleBalloon& w : g_BattleBalloon)
        EXPECT_EQ(w.m_wState, 0);
}

// ---- captions ----

TEST_F(BattleHud, CaptionsCentreAndClose)
{
    g_FrameTimer.m_dwGameTime = 1000;
    g_BattleCaptionWindow.Open("Zcraft start!!", 500);
    CBattleCaptionWindow& t = g_BattleCaptionWindow;
    EXPECT_EQ(t.m_nColumns, 14);
    EXPECT_EQ(t.m_nOuterWidth, t.m_nWidth + 32);
    EXPECT_EQ(t.m_fX, static_cast<float>(320 - t.m_nOuterWidth / 2));
    EXPECT_EQ(t.m_fY, 16.0f);
    EXPECT_NE(t.m_wState & WINDOW_READY, 0);
    g_FrameTimer.m_dwLastCount = 0;
    g_FrameTimer.m_dwGameTime = 1499;
    t.Update();
    EXPECT_EQ(t.m_wState & WINDOW_CLOSING, 0);
    g_FrameTimer.m_dwGameTime = 1500;
    t.Update();
    EXPECT_NE(t.m_wState & WINDOW_CLOSING, 0);

    // Opened for 0 ms it starts closing at its first update.
    g_BattleCaptionWindow.Hide();
    g_BattleCaptionWindow.Open("twelve bytes", 0);
    EXPECT_EQ(t.m_nColumns, 12);
    t.Update();
    EXPECT_NE(t.m_wState & WINDOW_CLOSING, 0);
    g_BattleCaptionWindow.Hide();

    // The command caption keeps its first text while open, until closed.
    CBattleCommandCaption& c = g_CommandCaptionWindow;
    c.Hide();
    g_BtDrawHooks.pfnSetCaptionText("Attack");
    c.m_wState |= WINDOW_OPEN;
    g_BtDrawHooks.pfnSetCaptionText("Move longer");
    EXPECT_EQ(c.m_nColumns, 6);
    g_FrameTimer.m_dwGameTime = 900000;
    c.Update();
    EXPECT_EQ(c.m_wState & WINDOW_CLOSING, 0);
    c.Close();
    EXPECT_NE(c.m_wState & WINDOW_CLOSING, 0);
    c.Hide();
}

}  // namespace

// ---- the interface's frame step ----

// The turn bar moves with the interface's frame step: icons fading in at
// the start settle, and the battle's turn can go on.
TEST_F(BattleHud, FrameStepMovesTheTurnBar)
{
    fx.Obj(0, BTF_PARTY);
    fx.Obj(8, BTF_ENEMY);
    g_ActTurnWindow.Init(1);
    g_ActTurnWindow.Initialize();
    ASSERT_TRUE(g_ActTurnWindow.IsMoving());
    for (int i = 0; i < 600 && g_ActTurnWindow.IsMoving(); ++i)
        g_BtHudHooks.pfnUpdateInterface(16.0f);
    EXPECT_FALSE(g_ActTurnWindow.IsMoving());
    g_ActTurnWindow.Init(0);
}
