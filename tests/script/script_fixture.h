// A fresh scenario engine for each test: slots allocated, a scene marked
// as loaded, every actor reset and every thread idle, the clock at one
// 30 Hz tick per frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "core/frame_timer.h"
#include "field/camera.h"
#include "script/cmd_text.h"
#include "render/fade.h"
#include "render/state_cache.h"
#include "script/game_state.h"
#include "script/script.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/script_asm.h"
#include "ui/window_manager.h"

namespace scripttest {

using testkit::ScriptAsm;
using testkit::ScriptBytes;
using testkit::ScriptExpr;
using testkit::ScriptLabel;
using testkit::SceneSpec;

// The render states that staging commands set reach a fake device that
// lives as long as the test program (a device of an earlier test is gone).
inline void BindStateDevice()
{
    static testkit::FakeDevice* s_pDevice = [] {
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        return new testkit::FakeDevice(&pp, 0);
    }();
    BindDeviceStateCache(s_pDevice);
}

inline void ResetScriptEngine()
{
    BindStateDevice();
    g_Fade.m_byState = FADE_IDLE;
    std::memset(&g_GameState, 0, sizeof(g_GameState));
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a)
        ResetActor(a);
    ResetThread(&g_GameState.m_EventThread);
    ResetThread(&g_SystemThread);
    for (DWORD& d : g_GameState.m_dwParty)
        d = CHR_NONE;
    for (WORD& w : g_GameState.m_wPartner)
        w = CHR_NONE;
    ASSERT_TRUE(g_Script.Init());
    g_Script.m_nScene = 1;
    g_Script.ClearExitHooks();
    g_Script.ClearEventEnd();
    ClearTriggerState();
    ResetMapEntries();
    for (auto& pfn : g_pfnTimedAction)
        pfn = nullptr;
    g_nScriptPause = 0;
    g_FrameTimer.m_fFrameDelta = FRAME_MAX_DELTA;
    g_Camera.SetParamBlock(&g_GameState.m_CameraParam);
    g_Camera.StopMotions();
    // The windows and menus the text commands leave behind.
    CloseAllWindows();
    ResetScriptTextState();
}

// A file whose function 0 is the given code and nothing follows it.
inline ScriptBytes RawFile(const ScriptBytes& code)
{
    ScriptBytes b(SCENE_RECORD_AT, 0);
    b[SCRIPT_FUNC_TABLE_AT] = 98;  // the table: one entry at 98
    b[98] = SCENE_RECORD_AT;
    b.insert(b.end(), code.begin(), code.end());
    return b;
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { ResetScriptEngine(); }

    // Puts a file into a slot; slot 0 also binds the scene's sections.
    void Load(int nSlot, const ScriptAsm& a, const SceneSpec* pScene = nullptr)
    {
        const ScriptBytes b = a.Build(pScene);
        ASSERT_TRUE(g_Script.SetSlotImage(nSlot, b.data(), static_cast<DWORD>(b.size())));
        if (nSlot == 0)
            g_Script.BindSceneSections();
    }
    void LoadBytes(int nSlot, const ScriptBytes& b)
    {
        ASSERT_TRUE(g_Script.SetSlotImage(nSlot, b.data(), static_cast<DWORD>(b.size())));
    }
    SScriptThread& Start(SScriptThread& t, int nSlot = 0, int nFunc = 0, WORD wValue = SCRIPT_VALUE_NONE)
    {
        g_Script.EventStart(&t, static_cast<BYTE>(nSlot), static_cast<WORD>(nFunc), wValue);
        return t;
    }
    SScriptThread& Event() { return g_GameState.m_EventThread; }
    SScriptThread& ActorThread(int a, int n) { return g_GameState.m_FieldActor[a].m_Thread[n]; }
    int& Work(int n) { return g_GameState.m_nWork[n]; }
};

} // namespace scripttest
