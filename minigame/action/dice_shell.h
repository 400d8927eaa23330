// The dice board game as the scripts start it: its frame loop from the
// opening fade to the closing one, the character select, the title, the
// turns of the play state with its four commands, the game over with its
// retry, the goal, the map view, the debug keys, and what a device reset
// releases and rebuilds of it.
#pragma once

#include "minigame/action/dice_game.h"
#include "minigame/action/dice_status.h"
#include "ui/menu.h"

struct IDirect3DTexture8;

// Run states.
constexpr BYTE DICE_RUN_IDLE = 0;
constexpr BYTE DICE_RUN_STARTING = 1;
constexpr BYTE DICE_RUN_RUNNING = 2;
constexpr BYTE DICE_RUN_CLOSING = 3;
constexpr BYTE DICE_RUN_FADING = 4;

// Play sub-states (the model's mode word).
constexpr int PLAY_TURN_START = 0;
constexpr int PLAY_CHOOSE = 1;
constexpr int PLAY_ACT = 2;
constexpr int PLAY_OPEN_PANEL = 4;

// Game-over sub-states.
constexpr int OVER_START = 0;
constexpr int OVER_MENU = 2;
constexpr int OVER_CHOOSE = 3;
constexpr int OVER_RETRY = 4;
constexpr int OVER_LEAVE = 5;

// The script's result word when the goal was not reached.
constexpr int DICE_RESULT_NONE = 255;
// Bits of the game flags the game sets.
constexpr DWORD DICE_FLAG_PLAYED = 0x1000;      // game flags A, after the game
constexpr DWORD DICE_FLAG_RELEASED = 0x10;      // game flags A, at its release
constexpr DWORD DICE_FLAG2_TITLE_LOAD = 0x800;  // game flags B, while the title loads

// The map view of the play state's third command.
class CMapViewCtrl {
public:
    void Reset();
    void Step();
    DWORD m_dwState = 0;
    float m_fAlpha = 0.0f;
    float m_fT = 0.0f;
};

class CMiniGame07 : public CMenu {
public:
    void Run();
    void Init();
    void ReleaseResources();
    bool Step();

    void SelectState();
    void TitleState();
    void PlayState();
    void GameOverState();
    void GoalState();
    void DebugKeys();
    void OpenTitleMenu();
    void OpenGameOverMenu(bool bRetry);
    bool LoadTitlePicture();
    void ReleaseTitlePicture();

    CMapViewCtrl m_MapView;
    CStatusFace m_Face;
    CMenu m_GameOverMenu;
    IDirect3DTexture8* m_pTitle = nullptr;
    BYTE m_byRunState = DICE_RUN_IDLE;
    int m_nGameOverSub = 0;
    BYTE m_bGoal = 0;
    // Armed while no direction is held (one debug action per press).
    BYTE m_bDebugLatch = 1;
};
extern CMiniGame07 g_MiniGame07;

// The script's entry (system 25).
void MiniGame07_Run();
// A device reset: nothing unless the game runs.
void MiniGame07_ReleaseResources();
void MiniGame07_Rebuild();
void MiniGame07_SetRunState(BYTE byState);
bool MiniGame07_IsRunning();

// The chosen character's piece with its start values.
void MiniGame07_SetUpCharacter(int nCharacter);
// The board of the loaded tables with the piece on its first square, the
// pieces around it, the view on it.
void MiniGame07_BuildStartBoard(int nCharacter);
// Start values of a character.
int MiniGame07_StartHp(int nCharacter);
int MiniGame07_MarkerHeight(int nCharacter);
