// The save and load screens over the recording fake device, a temporary
// save folder, the settings file in it and scripted keys.
#pragma once

#include "core/settings.h"
#include "menu/menu_hooks.h"
#include "menu/save_calls.h"
#include "menu/save_list.h"
#include "menu_saves.h"
#include "menu_town.h"
#include "testkit/menu_save_folder.h"
#include "ui/menu_globals.h"
#include "ui/yes_no.h"
#include "ui/ui_fixture.h"

class SaveScreenTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        m_SavedConfig = g_Config;
        LoadRegistry();
        InitMenuGlobals();
        SetMenuScreenSoundPlayer(RecordSound);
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
    // A key pressed once after the screen has had time to open.
    void Press(DWORD dwKey, int nWait = 40)
    {
        for (int i = 0; i < nWait; ++i)
            m_Script.push_back(0);
        m_Script.push_back(dwKey);
        m_Script.push_back(0);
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
