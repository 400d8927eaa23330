// Battle balloons: speech windows that float over a battle object for a
// given time (battle cries of action scripts and chain attacks), and the
// remote-ability strip that slides in at the top right.
#pragma once

#include "battle/battle_records.h"
#include "ui/message_window.h"

constexpr int BATTLE_BALLOON_COUNT = 19;
constexpr int BATTLE_BALLOON_TEXT = 64;

class CBattleBalloon : public CMessageWindow {
public:
    CBattleBalloon();
    // Follows the owner's world position, then types as a message window.
    void Render() override;

    SFieldChr m_Speaker{};           // zero but for the owner's position and number
    SBtChrDisp* m_pOwner = nullptr;  // null: free of an owner
    char m_szText[BATTLE_BALLOON_TEXT] = {};
};

extern CBattleBalloon g_BattleBalloon[BATTLE_BALLOON_COUNT];

// A balloon over the owner showing the text for ms; a balloon the owner
// already has starts closing. Every balloon busy: nothing is shown.
void BattleBalloon_Open(SBtChrDisp* pOwner, const char* pszText, DWORD dwMs);
// Battle start: no owners, font size 2.
void BattleBalloon_ResetAll();
// Battle release: every balloon hidden at once.
void BattleBalloon_CloseAll();
// The balloon's message text "#5P#050W#<ms/100>A<text>" ended by the byte 2
// and a zero, cut at a character boundary so that all of it fits in
// nSize bytes. Returns the length without the zero.
int FormatBalloonText(char* pOut, int nSize, const char* pszText, DWORD dwMs);

// The remote-ability strip (nothing while no remote ability is active).
struct SBtHudStrip {
    SHORT sX, sStart, sEnd;
    float fElapsed, fDuration;
};
extern SBtHudStrip g_BtHudStrip;
void OpenHudStrip();
void UpdateHudStrip(float fMs);
void DrawHudStrip();
