/*
 * Runs the game-over screen as a small state machine over one shared state. Open takes the still,
 * starts the music and sets the timer; Update, called with the elapsed time, darkens the still and
 * moves from the message to the picture and then to the menu or a key wait. With the menu, Update
 * keeps returning false and the answer comes from GetChoice. Close ends the picture, music and
 * menu but leaves the active flag set, so Draw goes on until Reset.
 */
#include "battle_script/game_over.h"

#include <cstring>

#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "render/fade.h"
#include "render/screen_capture.h"
#include "script/game_state.h"
#include "ui/info_window.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"

namespace GameOver {

namespace {

constexpr int BGM_GAME_OVER = 159;
constexpr int PICTURE_GAME_OVER = 0x240007;
constexpr int CURSOR_ARROW = 24;
constexpr BYTE STEP_MESSAGE = 0, STEP_DARKEN = 1, STEP_MENU = 2, STEP_WAIT_KEY = 3, STEP_CLOSED = 4;

// Counting two columns for a full-width character, the rows of a set are equally long: 14, 24 and
// 18. OpenMenu measures just the first row, so a new row needs the same padding.
const char* const kRowsDefault[] = {"   リトライ   ", "タイトルに戻る"};
const char* const kRowsRetire[] = {"　　　　リトライ        ", "エピソードをリタイアする"};
const char* const kRowsEasy[] = {"     リトライ     ", "リトライ(ＥＡＳＹ)", "  タイトルに戻る  "};

struct SState {
    WORD wFlags;
    float fTimeLeft;
    float fDarkness;
    BYTE byStep;
    BYTE bMessage;
};
SState s;
CMenu s_Menu;

void OpenMenu()
{
    const char* const* pRows = kRowsDefault;
    int nRows = 2;
    // Retire wins when both flags are set. GetChoice tests the flags in the same order, so that a
    // row number maps to the text shown.
    if (s.wFlags & FLAG_RETIRE) {
        pRows = kRowsRetire;
    } else if (s.wFlags & FLAG_EASY) {
        pRows = kRowsEasy;
        nRows = 3;
    }
    SWindowLayout layout{};
    layout.x = 240;
    layout.y = 296;
    layout.nRows = nRows;
    layout.nColumns = static_cast<int>(std::strlen(pRows[0]));
    layout.nItemCount = nRows;
    layout.ppItems = pRows;
    SetCursorShape(CURSOR_ARROW);
    s_Menu.SetLayout(&layout);
    s_Menu.Center(true, false);
    AddWindow(&s_Menu, 1, 0);
    s_Menu.Open(true, false, true);
    // Key presses made before the menu opened are dropped, so they cannot decide a row.
    g_dwKeyTrigger = 0;
    g_dwKeyHold = 0;
    g_GameState.m_dwInputLock = 20;
}

}  // namespace

void Reset() { s = SState{}; }
void ResetAll() { Reset(); }

void Open(BYTE byType, WORD wOptions, float fMs)
{
    if (g_pfnCaptureFieldFrame)
        g_pfnCaptureFieldFrame(false);
    else
        CaptureScreen(false);
    s.wFlags = static_cast<WORD>(wOptions | FLAG_ACTIVE | FLAG_DARKENING);
    s.bMessage = 0;
    if (byType == 1 || byType == 3) {
        SetCursorShape(CURSOR_ARROW);
        MessageBoxf("%s", byType == 1 ? "パーティは全滅しました・・・" : "敵に逃げられました・・・");
        s.bMessage = 1;
    }
    PlayBgm(BGM_GAME_OVER, 0);
    // Exactly -1 selects the default time; other values are taken as given.
    s.fTimeLeft = fMs == -1.0f ? DEFAULT_MS : fMs;
    s.fDarkness = 0.0f;
    s.byStep = STEP_MESSAGE;
    DebugTrace("GameOver::Open\n");
}

// The exact comparison works because Update assigns 1.0f itself when the time runs out.
bool IsDark() { return (s.wFlags & FLAG_ACTIVE) && s.fDarkness == 1.0f; }

bool Update(float fMs)
{
    if (!(s.wFlags & FLAG_ACTIVE))
        return false;
    if (s.wFlags & FLAG_DARKENING) {
        s.fTimeLeft -= fMs;
        if (s.fTimeLeft > 0.0f) {
            // The divisor is the default time, whatever Open was given: 750 ms left gives 0.75,
            // and a 1500 ms run starts about half dark.
            s.fDarkness = 1.0f - s.fTimeLeft / DEFAULT_MS;
        } else {
            s.fDarkness = 1.0f;
            s.wFlags &= static_cast<WORD>(~FLAG_DARKENING);
        }
    }
    // The timer above also runs while the message waits. If it has run out by the time a button is
    // pressed, this same call goes on through the darkening step and opens the menu.
    if (s.byStep == STEP_MESSAGE) {
        if (s.bMessage) {
            if (!IsAnyButtonPressed())
                return false;
            CloseMessageBox();
        }
        g_InfoWindow.Open(0, 0, 0.4f, PICTURE_GAME_OVER);
        s.byStep = STEP_DARKEN;
    }
    if (s.byStep == STEP_DARKEN) {
        if (IsDark()) {
            if (s.wFlags & FLAG_MENU) {
                OpenMenu();
                s.byStep = STEP_MENU;
            } else {
                s.byStep = STEP_WAIT_KEY;
            }
        }
        return false;
    }
    if (s.byStep == STEP_WAIT_KEY && IsAnyButtonPressed()) {
        Close();
        // Closed by itself once: later presses are not a second close.
        s.byStep = STEP_CLOSED;
        return true;
    }
    return false;
}

int GetChoice()
{
    // A negative row means that nothing has been decided yet.
    if (s.byStep != STEP_MENU || s_Menu.m_nDecided < 0)
        return CHOICE_NONE;
    const int nRow = s_Menu.m_nDecided;
    if (s.wFlags & FLAG_RETIRE) {
        static const int kMap[] = {CHOICE_RETRY, CHOICE_RETIRE};
        return nRow < 2 ? kMap[nRow] : CHOICE_NONE;
    }
    if (s.wFlags & FLAG_EASY) {
        static const int kMap[] = {CHOICE_RETRY, CHOICE_RETRY_EASY, CHOICE_TITLE};
        return nRow < 3 ? kMap[nRow] : CHOICE_NONE;
    }
    static const int kMap[] = {CHOICE_RETRY, CHOICE_TITLE};
    return nRow < 2 ? kMap[nRow] : CHOICE_NONE;
}

void Close()
{
    if (!(s.wFlags & FLAG_ACTIVE))
        return;
    g_InfoWindow.CloseWithRate(0.8f);
    StopBgm(1000);
    s_Menu.Close();
    s_Menu.Hide();
}

void Draw()
{
    if (!(s.wFlags & FLAG_ACTIVE))
        return;
    // Darkness becomes the alpha of the grey still: 0.5 gives 127, so the colour is 0x7FA0A0A0.
    const DWORD dwAlpha = static_cast<DWORD>(s.fDarkness * 255.0f);
    DrawCapture((dwAlpha << 24) | 0xA0A0A0);
}

WORD GetFlags() { return s.wFlags; }
BYTE GetStep() { return s.byStep; }
float GetDarkness() { return s.fDarkness; }
CMenu& GetMenu() { return s_Menu; }

}  // namespace GameOver
