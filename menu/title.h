// The title screen: the animated picture with its logo, title effects and a
// column of sprite buttons; new game (after the carry-over offers), load,
// options, the movie gallery and quit.
#pragma once

#include "field/effect_data.h"
#include "ui/button.h"
#include "ui/window.h"

constexpr int TITLE_BUTTON_MAX = 6;
constexpr int TITLE_PICTURE_COUNT = 6;
constexpr int TITLE_SHEET_COUNT = 3;
constexpr int TITLE_EFFECT_COUNT = 3;
constexpr int TITLE_GALLERY_COUNT = 5;

// Choices.
constexpr BYTE TITLE_NEW_GAME = 0;
constexpr BYTE TITLE_LOAD = 1;
constexpr BYTE TITLE_OPTIONS = 2;
constexpr BYTE TITLE_MOVIES = 3;
constexpr BYTE TITLE_QUIT = 4;

// Group flags of the title.
constexpr WORD TITLE_INPUT = 0x01;
constexpr WORD TITLE_ACTING = 0x02;
constexpr WORD TITLE_FADING_OUT = 0x08;

// Button flags.
constexpr WORD TITLE_BUTTON_STARTED = 0x01;
constexpr WORD TITLE_BUTTON_BUSY = 0x02;
constexpr WORD TITLE_BUTTON_SHOWN = 0x04;
constexpr WORD TITLE_BUTTON_HOVERED = 0x08;

// Game flags the title sets.
constexpr DWORD GAME_FLAG_TITLE = 0x800000;
constexpr DWORD GAME_FLAG_CAMP_ALLOWED = 0x1000000;
constexpr DWORD TITLE_NEW_GAME_MAP = 0x2103BC;
constexpr int TITLE_NEW_GAME_ENTRY = 100;
constexpr int TITLE_NEW_GAME_FLAG = 9477;

// Results of TitleMain.
constexpr int TITLE_RESULT_AGAIN = 0;
constexpr int TITLE_RESULT_PLAY = 1;
constexpr int TITLE_RESULT_QUIT = 2;

class CTitleButton : public CSpriteButton {
public:
    // In the press slot: slides in from the right edge.
    bool Press() override;
    void HoverEnter() override;
    void HoverLeave() override;
    void Tick(float fElapsedMs) override;
    void Draw() override;
    void Hide() { m_byState = 5; }

    SHORT m_nIndex = 0;
    BYTE m_byChoice = 0;
};

class CTitleMenu : public CButtonGroup {
public:
    void Init();
    void Reset();
    // The intro, the buttons, the sprites and effects for one frame.
    void Update(float fElapsedMs);
    using CButtonGroup::Update;
    void Render();
    void DrawScene();
    void DrawPictures();
    void DrawButtons();
    void StartFadeOut();
    bool AllButtonsShown() const;

    CTitleButton m_Buttons[TITLE_BUTTON_MAX];
    CSprite m_Overlay;
    CSprite m_Logo;
    CSprite m_Pictures[TITLE_PICTURE_COUNT];
    // Button sheet, background sheet, picture sheet.
    IDirect3DTexture8* m_pSheets[TITLE_SHEET_COUNT] = {};
    BYTE m_byIntroStep = 0;
    float m_fIntroClock = 0.0f;
    SEffectData* m_pEffects[TITLE_EFFECT_COUNT] = {};
};

extern CTitleMenu g_TitleMenu;

// 1 a game is ready for the field, 2 quit; 0 (the title again) when a
// chosen save could not be loaded.
int TitleMain();
// Backdrop of every window a title choice opens: the title scene.
void Title_DrawBackdrop(CWindow* pWindow);
bool Title_NewGame();
bool Title_Load();
bool Title_Options();
bool Title_Movies();
void Title_Release();
// Loads the three sheets in order, stopping at the first that fails;
// device loss releases and reloads them while the title runs.
void Title_LoadSheets();
void Title_ReleaseSheets();
