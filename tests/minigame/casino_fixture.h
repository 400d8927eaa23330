// The casino games over the recording fake device: the casino sheets in a
// game folder, the manual clock stepped by each read of the scripted held
// word, the menus' and games' sounds recorded, the game state kept, and
// the program's hooks recorded.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/archive.h"
#include "menu/menu_hooks.h"
#include "minigame/casino/minigame_frame.h"
#include "render/fade.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "testkit/archive_writer.h"
#include "testkit/real_device.h"
#include "testkit/sheet_writer.h"
#include "ui/message_window.h"
#include "ui/ui_fixture.h"
#include "win_base.h"
#include "win_file.h"

class CasinoTest : public UiTest {
protected:
    static inline CasinoTest* s_pCasino = nullptr;

    std::string m_strFolder;
    std::string m_strSavedProgramDir;
    std::vector<BYTE> m_DirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> m_ReadBuffer = std::vector<BYTE>(ARCHIVE_READ_BUFFER_SIZE);
    std::vector<BYTE> m_TextureWork = std::vector<BYTE>(1u << 20);
    std::unique_ptr<SGameState> m_pSavedState;
    std::vector<std::string> m_HookCalls;
    // Game time one read of the held word moves the clock on by.
    uint64_t m_nPassUs = 10000;
    // Run at each read, before the word is taken.
    std::function<void()> m_OnPass;
    int m_nPasses = 0;

    void SetUp() override
    {
        UiTest::SetUp();
        s_pCasino = this;
        m_strFolder = testkit::MakeGameFolder();
        m_strSavedProgramDir = g_szProgramDir;
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s\\", VrnToWindowsPath(m_strFolder).c_str());
        testkit::ArchiveWriter w;
        testkit::AddCasinoSheets(w);
        w.Write(m_strFolder);
        SetArchiveWorkAreas(m_DirTable.data(), m_ReadBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
        SetTextureLoadBuffer(m_TextureWork.data(), static_cast<DWORD>(m_TextureWork.size()));
        m_pSavedState = std::make_unique<SGameState>(g_GameState);
        SetMenuScreenSoundPlayer(RecordSound);
        SetMenuInputReader(ReadPass);
        g_MiniGameHooks.pfnCloseAllMessageWindows = [] { s_pCasino->m_HookCalls.push_back("close windows"); };
        g_MiniGameHooks.pfnResetFieldStatusDisplay = [] { s_pCasino->m_HookCalls.push_back("status display"); };
        InitFade();
        g_fFadeLevel = 0.0f;
        g_FrameTimer.m_dwGameTime = 1000;
        g_FrameTimer.m_dAccumTime = 1000.0;
        g_FrameTimer.m_dwLogicMark = 1000;
    }
    void TearDown() override
    {
        g_MessageWindow.Hide();
        g_MiniGameHooks = SMiniGameHooks{};
        SetMenuScreenSoundPlayer(nullptr);
        g_GameState = *m_pSavedState;
        StopFade();
        g_fFadeLevel = 0.0f;
        g_TextureCache.Flush();
        SetTextureLoadBuffer(nullptr, 0);
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_strSavedProgramDir.c_str());
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        s_pCasino = nullptr;
        UiTest::TearDown();
    }

    static DWORD ReadPass(CWindow* pWindow)
    {
        CasinoTest* t = s_pCasino;
        ++t->m_nPasses;
        if (t->m_OnPass)
            t->m_OnPass();
        VrnClockAdvanceUs(t->m_nPassUs);
        // A hidden pointer's warps are its moves (as the window messages
        // bring a real pointer's).
        return ScriptedInput(pWindow);
    }

    // A key pressed once after some idle passes (of 10 ms).
    void Press(DWORD dwKey, int nWait = 1)
    {
        for (int i = 0; i < nWait; ++i)
            m_Script.push_back(0);
        // Held over a 30 Hz tick, then released over the next.
        for (int i = 0; i < 4; ++i)
            m_Script.push_back(dwKey);
        for (int i = 0; i < 4; ++i)
            m_Script.push_back(0);
    }
    // A key for each step of the plan, pressed on the first pass its
    // condition holds once the keys before it were taken.
    struct SPlanStep {
        std::function<bool()> when;
        DWORD dwKey;
    };
    void Plan(std::vector<SPlanStep> steps)
    {
        m_Plan = std::move(steps);
        m_nPlanStep = 0;
        m_OnPass = [this] {
            if (m_OnEachPass)
                m_OnEachPass();
            if (m_nPlanStep < m_Plan.size() && m_Script.empty() && m_Plan[m_nPlanStep].when())
                Press(m_Plan[m_nPlanStep++].dwKey, 0);
        };
    }
    bool PlanDone() const { return m_nPlanStep == m_Plan.size(); }
    std::vector<SPlanStep> m_Plan;
    size_t m_nPlanStep = 0;
    // Run at each pass under a plan, before its step.
    std::function<void()> m_OnEachPass;

    // A window the game is taking input through (its fades over).
    static bool Takes(const CWindow& w)
    {
        return (w.m_wState & WINDOW_OPEN) && !(w.m_wState & WINDOW_GLIDE) && !IsFading();
    }
    int Count(int nSound) const { return static_cast<int>(std::count(m_Sounds.begin(), m_Sounds.end(), nSound)); }
    static void SetMedals(int n) { g_GameState.m_dwMedals = static_cast<DWORD>(n); }
    static int Medals() { return static_cast<int>(g_GameState.m_dwMedals); }
};
