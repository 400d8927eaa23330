// Window tests over the recording fake device: a manual clock, an icon
// sheet whose cells carry their number, the game-state words, a recorder of
// menu sounds and a scripted held word per frame for the modal loops.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/app_state.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "render/draw_capture.h"
#include "render/font.h"
#include "render/shapes.h"
#include "ui/menu.h"
#include "ui/window.h"
#include "ui/window_manager.h"
#include "win_base.h"

class UiTest : public DrawTest {
protected:
    static inline UiTest* s_pCurrent = nullptr;

    std::vector<WORD> m_IconSheet = std::vector<WORD>(256 * 256);
    DWORD m_dwFlagsA = 0;
    DWORD m_dwFlagsB = 0;
    DWORD m_dwInputLock = 0;
    std::vector<int> m_Sounds;
    // Held words handed out one per frame; after the script the last word
    // stays 0. Each read also advances the clock by the frame length.
    std::deque<DWORD> m_Script;
    int m_nReads = 0;
    bool m_bPointerWasVisible = true;

    static void RecordSound(int n) { s_pCurrent->m_Sounds.push_back(n); }
    static DWORD ScriptedInput(CWindow*)
    {
        UiTest* t = s_pCurrent;
        ++t->m_nReads;
        if (t->m_nReads > 10000)
            throw std::runtime_error("scripted input ran out");
        if (t->m_Script.empty())
            return 0;
        const DWORD w = t->m_Script.front();
        t->m_Script.pop_front();
        return w;
    }

    void SetUp() override
    {
        DrawTest::SetUp();
        s_pCurrent = this;
        VrnClockSetManual(true);
        // Icon n: every pixel 0xF000 | n, so a copied cell shows its number.
        for (int n = 0; n < 256; ++n)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    m_IconSheet[((n / 16) * 16 + y) * 256 + (n % 16) * 16 + x] = static_cast<WORD>(0xF000 | n);
        SetIconSheet(m_IconSheet.data());
        SetWindowGameState(&m_dwFlagsA, &m_dwFlagsB, &m_dwInputLock);
        SetMenuSoundPlayer(RecordSound);
        SetMenuInputReader(ScriptedInput);
        CloseAllWindows();
        g_bActiveApp = 1;
        g_FrameTimer.m_bPaused = 0;
        g_FrameTimer.m_dwLastCount = 0;
        g_dwKeyHold = g_dwKeyTrigger = 0;
        g_ptLastMouse = POINT{0, 0};
        ResetKeyRepeat();
        // A hidden pointer's moves count as the last mouse position, as the
        // moves of a real pointer come back through the window messages.
        m_bPointerWasVisible = g_MouseCursor.m_bVisible;
        g_MouseCursor.m_bVisible = false;
    }
    void TearDown() override
    {
        CloseAllWindows();
        g_MouseCursor.m_bVisible = m_bPointerWasVisible;
        SetIconSheet(nullptr);
        SetWindowGameState(nullptr, nullptr, nullptr);
        SetMenuSoundPlayer(nullptr);
        SetMenuInputReader(nullptr);
        VrnClockSetManual(false);
        s_pCurrent = nullptr;
        DrawTest::TearDown();
    }

    // A window at (x, y) of cols x rows in the window's font size (size 2:
    // cells of 16 pixels, rows of 20), with its items.
    static void Place(CWindow& w, int x, int y, int nCols, int nRows, int nCount, const char* const* ppItems = nullptr)
    {
        SWindowLayout l = {x, y, nRows, nCols, nCount, 0, 0, 0, ppItems, nullptr};
        w.SetLayout(&l);
    }
    // Every captured draw's vertices as window vertices.
    std::vector<SWindowVertex> Verts(size_t nDraw) const { return m_pDevice->m_Draws.at(nDraw).As<SWindowVertex>(); }
};
