// A battle scene for the action tests: the grid scene with the script
// engine's calls recorded in detail (slot, option, stops, popped marks),
// the damage voice, and the battle frame delta under the test's control.
#pragma once

#include <deque>
#include <map>
#include <tuple>
#include <vector>

#include "grid_scene.h"

namespace exectest {

struct ScriptStart {
    int obj, entry, slot;
    WORD option;
    bool operator==(const ScriptStart&) const = default;
};

struct ExecScene : gridtest::GridScene {
    std::vector<ScriptStart> starts;
    std::vector<std::pair<int, int>> stops;     // object, slot
    std::map<int, std::deque<int>> marks;       // per object: marks the slots pop, in order
    std::vector<std::pair<int, int>> voices;    // object, kind
    std::map<int, bool> busy;                   // objects (or blocks) whose slots run

    ExecScene()
    {
        s_pScene = this;
        g_BtScriptHooks.pfnIsScriptIdle = [](int o, int) { return !s_pScene->busy[o]; };
        g_BtScriptHooks.pfnStartObjScript = [](int o, int e, int s, WORD w) {
            s_pScene->starts.push_back({o, e, s, w});
        };
        g_BtScriptHooks.pfnStopScript = [](int o, int s) { s_pScene->stops.push_back({o, s}); };
        g_BtScriptHooks.pfnPopScriptMark = [](int o, int, int) {
            std::deque<int>& q = s_pScene->marks[o];
            if (q.empty())
                return -1;
            const int m = q.front();
            q.pop_front();
            return m;
        };
        g_BtHudHooks.pfnDamageVoice = [](int o, int k) { s_pScene->voices.push_back({o, k}); };
        g_fBtFrameTime = 0.0f;
        g_Battle.m_byKnockPower = 255;
    }
    ~ExecScene()
    {
        g_fBtFrameTime = 0.0f;
        s_pScene = nullptr;
    }
    ExecScene(const ExecScene&) = delete;
    ExecScene& operator=(const ExecScene&) = delete;

    // Script entries started for an object, in order.
    std::vector<int> Entries(int obj) const
    {
        std::vector<int> v;
        for (const ScriptStart& s : starts)
            if (s.obj == obj)
                v.push_back(s.entry);
        return v;
    }
    // One battle frame of the object's action state, dt ms long.
    void Frame(SBtObjWork& o, float dt = 0.0f)
    {
        g_fBtFrameTime = dt;
        g_Battle.UpdateAction(&o);
    }

    static inline ExecScene* s_pScene = nullptr;
};

} // namespace exectest
