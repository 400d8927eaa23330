// The place-name window: one line near the top of the screen with the
// place's name (and a subtitle above it) that fades in on entering a place,
// holds and fades away by itself.
#pragma once

#include <string>

#include "ui/window.h"

// Hold time once fully open, in ms scaled by the fade rate.
constexpr float LOCATION_HOLD_MS = 3000.0f;

class CLocationWindow : public CWindow {
public:
    CLocationWindow();

    // False (nothing shown) when the place has no name.
    bool Show(int nPlace);
    void Update() override;
    void DrawContents() override;

    int m_nPlace;
    float m_fHold;
    // What Show found in the town table (bounded copies).
    std::string m_Name;
    const char* m_pszSubtitle;
};

extern CLocationWindow g_LocationWindow;

// Gives the party's place-window questions to g_LocationWindow.
void InstallLocationWindowHooks();

// The subtitle texts the town records' subtitle byte indexes (1 is the
// first entry). They are story data handed in at start-up; until then
// (and for a byte past the table) a place shows no subtitle.
void SetLocationSubtitles(const char* const* ppTexts, int nCount);
