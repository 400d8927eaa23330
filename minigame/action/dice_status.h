// The dice board's head-up display: the command panel of a turn start
// (roll, ability, map view, give up) that slides in from the right, and the
// face panel at the lower left with the character's expression, its four
// rolling counters and the mark of an ability at work.
#pragma once

#include "battle_script/battle_gauge.h"
#include "render/sprite.h"
#include "ui/button.h"

struct IDirect3DTexture8;

// Flags of the command panel.
constexpr WORD STATUS_OPENED = BUTTON_GROUP_ACTIVE;
constexpr WORD STATUS_LOCKED = BUTTON_GROUP_SUSPEND;
constexpr WORD STATUS_OPEN = BUTTON_GROUP_OPEN;
constexpr WORD STATUS_CLOSING = BUTTON_GROUP_CLOSING;
constexpr WORD STATUS_CANCEL = BUTTON_GROUP_CANCEL;

constexpr int STATUS_BUTTONS = 4;
constexpr int STATUS_RINGS = 4;
// An ability costs this much CP.
constexpr int STATUS_ABILITY_CP = 100;

class CStatusButton : public CSpriteButton {
public:
    void Draw() override;
    int m_nCommand = 0;
};

class CStatusPanel : public CButtonGroup {
public:
    void Init();
    // A turn start: the panel slides in with every button enabled but the
    // ability's when the character cannot pay it or has an effect at work.
    void Open();
    // The trigger word moves the cursor (telling the command description)
    // and decides.
    void Input(DWORD dwTrigger);
    void Update(float fMs);
    void Draw();
    void Reset();
    bool IsClosing() const { return (m_wFlags & STATUS_CLOSING) != 0; }
    // The slide's position.
    float X() const { return m_fX; }
    float Y() const { return m_fY; }

    CStatusButton m_Button[STATUS_BUTTONS];
    SSprite m_Back;
    SSprite m_Ring[STATUS_RINGS];
    float m_fX = 700.0f, m_fY = 130.0f;

private:
    void PlaceButtons();
};
extern CStatusPanel g_StatusPanel;

// Face expression cells and counter colours (the rules the face draws by).
constexpr DWORD FACE_DOWN_TINT = 0xFF888888;
constexpr DWORD COUNTER_LOW = 0xFFFF4444;
constexpr DWORD COUNTER_FULL = 0xFFFFE35D;
constexpr DWORD COUNTER_CP_MAX = 0xFFFF7E04;
constexpr DWORD COUNTER_WHITE = 0xFFFFFFFF;
// 0..3 by HP against max HP.
int FaceCell(int nHp, int nMaxHp);
// The colours of the shown HP, dice and CP.
DWORD HpColour(int nShown, int nMaxHp);
DWORD DiceColour(int nShown);
DWORD CpColour(int nShown);
// Digits drawn for a counter: 1 below 10 ... 5 below 100000 (6 beyond).
int CounterDigits(int nValue);

constexpr int FACE_COUNTERS = 4;
constexpr int FACE_HP = 0, FACE_DICE = 1, FACE_CP = 2, FACE_MONEY = 3;
constexpr BYTE FACE_SLIDING_IN = 1;
constexpr BYTE FACE_SHOWN = 2;
constexpr BYTE FACE_SLIDING_OUT = 3;

class CStatusFace {
public:
    void Reset();
    // The character's face and counters (counters full until the first
    // update rolls them to the real values).
    void Setup(int nCharacter);
    bool LoadFace(int nCharacter);
    void ReleaseFace();
    void RebuildFace();
    void SlideIn();
    void SlideOut();
    void Update(float fMs);
    void Draw();

    BYTE m_bActive = 0;
    float m_fX = -200.0f;
    SHORT m_nDrawX = -192;
    SHORT m_nY = 398;
    CBattleDrawBar m_Counter[FACE_COUNTERS];
    int m_anReal[FACE_COUNTERS] = {};
    int m_nCharacter = -1;
    BYTE m_bFlag = 0;
    IDirect3DTexture8* m_pFace = nullptr;
    float m_fTimer = 0.0f;
    BYTE m_byMode = 0;
};

// What the face archive holds of a character (0 outside 0..15).
DWORD MiniGame07_FaceEntry(int nCharacter);
// The face panel of the game (slides of the events and abilities).
CStatusFace& MiniGame07_Face();
