// The camp menu over the recording fake device: the camp's tables and
// game state, a temporary save folder, the rules' notices recorded, and a
// script of held words and pointer places (one step a frame) with probes
// that look at the camp while it runs.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>

#include "menu/camp_item_list.h"
#include "menu/camp_menu.h"
#include "menu/formation.h"
#include "menu/hud_buttons.h"
#include "menu/party_panel.h"
#include "save_screen_fixture.h"
#include "script/item_rules.h"
#include "testkit/camp_fixture.h"
#include "menu/option_window.h"
#include "ui/yes_no.h"
#include "ui/help_window.h"

class CampScreenTest : public SaveScreenTest {
protected:
    struct SStep {
        DWORD dwKeys = 0;
        int x = -1, y = -1;  // the pointer on the 640 x 480 screen; -1 stays
        std::function<void()> probe;
        std::function<bool()> until;  // the step waits (idle frames) until it holds
    };

    void SetUp() override
    {
        SaveScreenTest::SetUp();
        s_pCamp = this;
        m_pCamp = std::make_unique<testkit::CampFixture>();
        SetRuleNoticeHooks({[](int n) { s_pCamp->m_Sounds.push_back(n); },
                            [](const char* p) { s_pCamp->m_Notices.push_back(p); }});
        SetMenuInputReader(StepInput);
        g_CampMenu.m_nChr = 255;
        g_CampMenu.m_nPage = CAMP_PAGE_NONE;
        g_CampMenuBar.m_nCursor = 0;
        g_CampMenuBar.m_nDecided = -1;
    }
    void TearDown() override
    {
        HideCampWindows();
        for (CWindow* w : CampWindows())
            w->Reset();
        g_CampMenu.m_nPage = CAMP_PAGE_NONE;
        SetRuleNoticeHooks({});
        m_pCamp.reset();
        s_pCamp = nullptr;
        SaveScreenTest::TearDown();
    }
    static std::vector<CWindow*> CampWindows()
    {
        return {&g_CampMenuBar,    &g_CampPicture,       &g_CampMoney,      &g_HelpWindow,  &g_CampNotebookIcon,
                &g_CampMenu.m_StatusWindow, &g_CampPartyPanel, &g_EquipSlots, &g_CraftsWindow, &g_EquipCandidates,
                &g_CampPortrait,   &g_CampItemList,      &g_ItemActionMenu, &g_KiralWindow, &g_FormationMenu,
                &g_WalkOrderMenu,  &g_FormationGrid,     &g_ZBreakMenu,     &g_ZCraftList,  &g_CampDataMenu,
                &g_CampExitMenu,   &g_HudButtons};
    }

    // ---- the script ----
    static DWORD StepInput(CWindow*)
    {
        CampScreenTest* t = s_pCamp;
        if (++t->m_nStepReads > 20000)
            throw std::runtime_error("the camp did not end");
        if (t->m_Steps.empty())
            return 0;
        if (t->m_Steps.front().until && !t->m_Steps.front().until())
            return 0;
        SStep s = std::move(t->m_Steps.front());
        t->m_Steps.pop_front();
        if (s.x >= 0) {
            int bx, by;
            VirtualToBackBuffer(s.x, s.y, &bx, &by);
            g_ptLastMouse = POINT{bx, by};
        } else if (g_MouseCursor.m_bVisible) {
            g_ptLastMouse = POINT{g_MouseCursor.m_nX, g_MouseCursor.m_nY};
        }
        if (s.probe)
            s.probe();
        return s.dwKeys;
    }
    void Wait(int n)
    {
        for (int i = 0; i < n; ++i)
            m_Steps.push_back({});
    }
    void WaitReady() { m_Steps.push_back({0, -1, -1, nullptr, testkit::CampWindowsReady}); }
    // The camp's windows and these have settled (none glides the pointer or
    // fades in): a key now is taken by the window it is meant for.
    static bool SettledWith(std::initializer_list<const CWindow*> windows)
    {
        for (const CWindow* w : windows) {
            const WORD s = w->GetState();
            if (IsWindowListed(w) && ((s & WINDOW_GLIDE) || ((s & WINDOW_OPENING) && !(s & WINDOW_OPEN))))
                return false;
        }
        return testkit::CampWindowsReady();
    }
    // A key pressed for one frame once the predicate holds, after a wait.
    void KeyWhen(bool (*pfnSettled)(), DWORD dwKey, int nWait)
    {
        Wait(nWait);
        m_Steps.push_back({0, -1, -1, nullptr, pfnSettled});
        Wait(4);
        m_Steps.push_back({dwKey});
        m_Steps.push_back({});
    }
    // A key pressed for one frame once the windows are ready, after a wait.
    void Key(DWORD dwKey, int nWait = 4)
    {
        Wait(nWait);
        WaitReady();
        Wait(2);
        m_Steps.push_back({dwKey});
        m_Steps.push_back({});
    }
    void Point(int x, int y, int nWait = 2)
    {
        m_Steps.push_back({0, x, y});
        Wait(nWait);
    }
    void Click(int x, int y, int nWait = 20)
    {
        Wait(nWait);
        m_Steps.push_back({0, x, y});
        m_Steps.push_back({KEY_MOUSE_CONFIRM, x, y});
        m_Steps.push_back({0, x, y});
    }
    void Probe(std::function<void()> fn, int nWait = 20)
    {
        Wait(nWait);
        m_Steps.push_back({0, -1, -1, std::move(fn)});
    }
    // Cancels until the camp has closed (each after a wait).
    void CancelOut(int nTimes = 4)
    {
        for (int i = 0; i < nTimes; ++i)
            Key(KEY_ESC, 25);
    }

    static inline CampScreenTest* s_pCamp = nullptr;
    std::unique_ptr<testkit::CampFixture> m_pCamp;
    std::deque<SStep> m_Steps;
    int m_nStepReads = 0;
    std::vector<std::string> m_Notices;
};
