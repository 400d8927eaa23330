// The save and load screens over the recording fake device, a temporary
// save folder, the settings file in it and scripted keys.
#pragma once

#include <algorithm>

#include "core/settings.h"
#include "menu/menu_hooks.h"
#include "menu/save_list.h"
#include "menu_saves.h"
#include "menu_town.h"
#include "script/save_file.h"
#include "testkit/menu_save_folder.h"
#include "ui/menu_globals.h"
#include "ui/ui_fixture.h"
#include "ui/yes_no.h"

class SaveScreenTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_SavedConfig = g_Config;
        LoadRegistry();
        InitMenuGlobals();
        SetMenuScreenSoundPlayer(RecordSound);
        SetMenuInputReader(ScriptedPointerInput);
        menutest::SetTowns(m_Tables, {{"", 0}, {"Town", 0}});
        m_SavedState = std::make_unique<SGameState>(g_GameState);
    }
    void TearDown() override
    {
        for (CWindow* w : {static_cast<CWindow*>(&g_SaveListMenu), static_cast<CWindow*>(&g_SaveDetailWindow)})
            w->Reset();
        g_YesNoMenu.Reset();
        SetMenuScreenSoundPlayer(nullptr);
        g_Config = m_SavedConfig;
        g_GameState = *m_SavedState;
        UiTest::TearDown();
    }
    // The scripted keys; a shown pointer's warps come back as pointer
    // moves, as a real pointer's do through the window messages.
    static DWORD ScriptedPointerInput(CWindow* pWindow)
    {
        if (g_MouseCursor.m_bVisible)
            g_ptLastMouse = POINT{g_MouseCursor.m_nX, g_MouseCursor.m_nY};
        return ScriptedInput(pWindow);
    }
    // A key pressed once after the screen has had time to open.
    void Press(DWORD dwKey, int nWait = 40)
    {
        for (int i = 0; i < nWait; ++i)
            m_Script.push_back(0);
        m_Script.push_back(dwKey);
        m_Script.push_back(0);
    }
    // Every scripted key was taken (only idle frames may be left).
    bool ScriptDone() const
    {
        return std::all_of(m_Script.begin(), m_Script.end(), [](DWORD w) { return w == 0; });
    }
    // The list open and taking input at once.
    static void Ready()
    {
        g_SaveListMenu.m_wState |= WINDOW_OPEN;
        g_SaveListMenu.m_wState &= static_cast<WORD>(~WINDOW_GLIDE);
    }
    const std::string& Saves() const { return m_Folder.Saves(); }

    testkit::MenuSaveFolder m_Folder;
    scripttest::TableSet m_Tables;
    SConfig m_SavedConfig{};
    std::unique_ptr<SGameState> m_SavedState;
};
