/*
 * Runs the dice board game from the moment it takes over from the field until it hands back a
 * result. Run sets everything up, then loops: each pass steps the current state and draws, until a
 * closing fade has ended. m_byRunState governs that life span, while g_DiceGame holds the game
 * state and a sub-state that the states share, so each one must leave it ready for the next. Many
 * steps wait inside themselves for fades, messages or dice. The functions at the end free and
 * reload textures around a device reset without touching the game's progress.
 */
#include "minigame/action/dice_game.h"

#include <cstdio>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "field/chip_store.h"
#include "field/effect_work.h"
#include "field/map_object.h"
#include "menu/menu_hooks.h"
#include "minigame/action/board.h"
#include "minigame/action/board_camera.h"
#include "minigame/action/board_dice.h"
#include "minigame/action/board_event.h"
#include "minigame/action/board_move.h"
#include "minigame/action/board_piece.h"
#include "minigame/action/dice_draw.h"
#include "minigame/action/dice_links.h"
#include "minigame/action/dice_modal.h"
#include "minigame/action/dice_shell.h"
#include "minigame/action/dice_windows.h"
#include "minigame/casino/minigame_frame.h"
#include "render/fade.h"
#include "render/texture_cache.h"
#include "render/zsort.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/script.h"
#include "ui/info_window.h"
#include "ui/message_box.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"
#include "core/math_util.h"
#include <algorithm>

SDiceGame g_DiceGame;
CMiniGame07 g_MiniGame07;

namespace {

// Starting hit points by character index; the table must keep one entry for each player piece.
constexpr int kStartHp[BOARD_PLAYER_PIECES] = {16, 15, 14, 12, 11, 17, 10, 20, 15, 16, 15, 17, 18, 15, 14, 10};
constexpr int kStartMoney = 100;
constexpr int kStartDice = 30;
// Written as one raw byte in front of a message's text, not as a digit.
constexpr int kAskColour = 6;
constexpr int kTitleEvent = 171;
constexpr int kOpeningEvent = 0;
constexpr int kSelectMusic = 72;
constexpr int kTitleMusic = 1;
constexpr int kGameOverMusic = 48;
constexpr int kTitleArchive = 36;
constexpr DWORD kGameOverPicture = 0x240007;
constexpr int kWaitTimer = 11;
constexpr int kScanY = 0x15;
constexpr DWORD kDirections = 0xF;
constexpr DWORD kKeypad0 = 0x100;

SBoardPiece* Player() { return GetBoardPiece(g_DiceGame.m_nCharacter); }

void Say(const char* pszText) { MiniGame07_ShowMessage(pszText, nullptr, -1, -1); }

bool Ask(const char* pszText)
{
    char sz[256];
    // The code byte and the terminator leave 254 bytes for the text; anything longer is cut off.
    std::snprintf(sz, sizeof(sz), "%c%s", kAskColour, pszText);
    return MiniGame07_AskYesNo(true, sz);
}

void RunEvent(int n)
{
    DWORD dwSize = 0;
    // An event without a script is passed over, and the caller goes on as if it had run.
    if (const BYTE* p = MiniGame07_GetEventScript(n, &dwSize))
        MiniGame07_RunEvent(p, dwSize, true);
}

// The camera block the field gets back (the game leaves it as the board
// set it, but for the eye and the view's angle).
void SetCameraBlock(bool bInit)
{
    SCameraParam& c = g_GameState.m_CameraParam;
    c.m_vEye[0] = 0.0f;
    c.m_vEye[1] = 9.5f;
    c.m_vEye[2] = -10.0f;
    if (!bInit) {
        c.m_fFov = 0.2617994f;
        return;
    }
    c.m_vTarget[0] = c.m_vTarget[1] = c.m_vTarget[2] = 0.0f;
    c.m_fDistance = 2.8f;
    c.m_fYaw = 45.0f;
    c.m_fFov = 10.0f;
    c.m_fRoll = 0.0f;
    c.m_vViewPos[0] = c.m_vViewPos[1] = 0.0f;
    // Equal limits leave the yaw no room to turn away from the 45 degrees set above.
    c.m_wYawMin = c.m_wYawMax = 45;
}

void HidePanel()
{
    HideWindow(&g_StatusPanel);
    g_CommandHelpWindow.CloseWithRate(0.8f);
}

void CloseFieldWindows()
{
    // The field is reached through hooks that may be unset, in which case nothing is closed.
    if (g_MiniGameHooks.pfnCloseAllMessageWindows)
        g_MiniGameHooks.pfnCloseAllMessageWindows();
}

void ReopenFieldDisplay()
{
    if (g_MiniGameHooks.pfnResetFieldStatusDisplay)
        g_MiniGameHooks.pfnResetFieldStatusDisplay();
}

}  // namespace

int MiniGame07_StartHp(int nCharacter)
{
    // An index outside the table gives 0 instead of reading past its end.
    return nCharacter >= 0 && nCharacter < BOARD_PLAYER_PIECES ? kStartHp[nCharacter] : 0;
}

int MiniGame07_MarkerHeight(int nCharacter) { return nCharacter == 7 ? 100 : 90; }

void MiniGame07_SetRunState(BYTE byState) { g_MiniGame07.m_byRunState = byState; }

bool MiniGame07_IsRunning() { return g_MiniGame07.m_byRunState != DICE_RUN_IDLE; }

CStatusFace& MiniGame07_Face() { return g_MiniGame07.m_Face; }

void MiniGame07_Run() { g_MiniGame07.Run(); }

// ---- frame loop ----

void CMiniGame07::Run()
{
    CloseFieldWindows();
    Init();
    for (;;) {
        // A pass that is refused is skipped whole: nothing is stepped or drawn, and the loop tries
        // again.
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        if (m_byRunState == DICE_RUN_STARTING)
            m_byRunState = DICE_RUN_RUNNING;
        if (m_byRunState == DICE_RUN_RUNNING)
            Step();
        // Tested after Step, so a close asked for there starts its fade in the same pass. Moving
        // on to FADING at once keeps the fade from being started anew on every pass.
        if (m_byRunState == DICE_RUN_CLOSING) {
            FadeOut(0.3f, 255, 0);
            m_byRunState = DICE_RUN_FADING;
        }
        if (m_byRunState == DICE_RUN_FADING && !IsFadingOut())
            break;
        // This also advances the fade, through the presentation update, so the loop could not
        // reach its end without it. Step no longer runs while closing, and the last state's
        // picture fades out.
        MiniGame07_Draw();
    }
    SetCameraBlock(false);
    // Must come before ReleaseResources, which clears g_DiceGame and with it the character number.
    g_Script.m_nResult = m_bGoal ? g_DiceGame.m_nCharacter : DICE_RESULT_NONE;
    ReleaseResources();
    g_GameState.m_dwFlags |= DICE_FLAG_PLAYED;
    // The board took the field's meshes, map objects and character chips:
    // the scene the flag enters again must be loaded anew, not only
    // re-entered.
    g_Script.m_nScene = -1;
    ReopenFieldDisplay();
}

void CMiniGame07::Init()
{
    // While idle, the texture release and rebuild functions below do nothing, so neither can act
    // on a half-built game. The state moves on only after the textures have been loaded.
    m_byRunState = DICE_RUN_IDLE;
    SetCameraBlock(true);
    ClearMeshList();
    FreeMapObjects(false);
    InitChrChipPatLoadNPL(true);
    ResetEffectWorks();
    MiniGame07_ResetBoard();
    for (int i = 0; i < BOARD_PIECES; ++i)
        MiniGame07_ResetPieces(i);
    MiniGame07_MoveReset();
    MiniGame07_ResetEvent();
    MiniGame07_ResetBattle();
    g_BoardCamera.Reset();
    g_Dice.Reset();
    g_MessageBox.Hide();
    MiniGame07_ResetAbility();
    g_StatusPanel.Init();
    m_Face.Reset();
    m_MapView.Reset();
    // Puts every field back to its default, so nothing of an earlier game carries over; the state
    // to begin with is set at the end.
    g_DiceGame = SDiceGame{};
    MiniGame07_LoadTextures();
    m_byRunState = DICE_RUN_STARTING;
    m_nGameOverSub = 0;
    m_bGoal = 0;
    m_bDebugLatch = 1;
    FadeIn(0.3f, 0);
    MiniGame07_PlayBoardMusic(0);
    g_DiceGame.m_nGameState = DICE_STATE_SELECT;
}

// Runs one state per pass. A state that switches to another returns first, so the new one begins
// in the next pass. The result is always true and Run does not use it.
bool CMiniGame07::Step()
{
    switch (g_DiceGame.m_nGameState) {
    case DICE_STATE_SELECT: SelectState(); break;
    case DICE_STATE_TITLE: TitleState(); break;
    case DICE_STATE_PLAY: PlayState(); break;
    case DICE_STATE_GAME_OVER: GameOverState(); break;
    case DICE_STATE_GOAL: GoalState(); break;
    default: break;
    }
    return true;
}

// ---- character select ----

void CMiniGame07::SelectState()
{
    SDiceGame& g = g_DiceGame;
    // Entry work, done once: the sub-state is raised before the fade is waited for, and later
    // passes go straight to the window.
    if (g.m_nSubState == 0) {
        g.m_nSubState = 1;
        MiniGame07_PlayBoardMusic(kSelectMusic);
        FadeIn(1.0f, 0);
        MiniGame07_WaitFade(true);
        DebugPrintf("MiniGame07: every character plays the events of its own table\n");
    }
    const int c = g_CharSelectWindow.Run();
    // Any value outside the character range means that no choice has been made yet.
    if (c < 0 || c >= BOARD_PLAYER_PIECES)
        return;
    // The title state reads the same sub-state to do its own entry work, so it has to go back to
    // 0.
    g.m_nSubState = 0;
    MiniGame07_SetUpCharacter(c);
    MiniGame07_ResetEvent();
    m_Face.Setup(c);
    m_Face.SlideIn();
    // A board whose tables do not load cannot be played: the game ends as
    // if the player had gone back.
    if (!MiniGame07_LoadTextTable(c)) {
        DebugPrintf("MiniGame07: the board tables of character %d could not be loaded\n", c);
        m_bGoal = 0;
        m_byRunState = DICE_RUN_CLOSING;
        return;
    }
    // Only after the character's tables have loaded; the check above keeps the board from being
    // built without them.
    MiniGame07_BuildStartBoard(c);
    g.m_nGameState = DICE_STATE_TITLE;
}

// Gives the character a fresh start: full hit points, no CP, and the starting money and dice. An
// index out of range changes nothing, not even the current character.
void MiniGame07_SetUpCharacter(int c)
{
    if (c < 0 || c >= BOARD_PLAYER_PIECES)
        return;
    g_DiceGame.m_nCharacter = c;
    SBoardPiece& p = g_BoardPiece[c];
    p.m_nState = PIECE_ON_BOARD;
    p.m_nMaxHp = p.m_nHp = kStartHp[c];
    p.m_nCp = 0;
    p.m_nMoney = kStartMoney;
    p.m_nDice = kStartDice;
    p.m_nMarker = MiniGame07_MarkerHeight(c);
    p.m_nMotionStep = 0;
}

void MiniGame07_BuildStartBoard(int c)
{
    SBoardPiece* p = GetBoardPiece(c);
    if (!p)
        return;
    // The squares must be filled first, because the start position is read from square 0 right
    // after.
    MiniGame07_FillSquares();
    const SBoardSquare& start = g_DiceBoard.m_Square[0];
    p->m_fX = start.m_fX;
    p->m_fZ = start.m_fZ;
    p->m_nSquare = 0;
    // Puts the start square in the middle of the screen: at x 1000 the scroll is 680, which leaves
    // 320 on screen.
    g_BoardCamera.m_fScrollX = start.m_fX - 320.0f;
    g_BoardCamera.m_fScrollY = start.m_fZ - 240.0f;
    MiniGame07_BuildBoard(c);
    MiniGame07_MarkGridCells();
    g_BoardCamera.Update();
    MiniGame07_LoadCharIcon(c);
}

// ---- title ----

bool CMiniGame07::LoadTitlePicture()
{
    // A picture already held is kept, so this can be called again without loading it twice or
    // losing the first.
    if (m_pTitle)
        return true;
    // A load that reports success but gives no texture counts as failed too. The title state goes
    // on either way, since the quad skips an empty slot and the menu does not need the picture.
    if (FAILED(LoadTextureLB_G32("C_TITLE0._CH", &m_pTitle, kTitleArchive, D3DFMT_A1R5G5B5, 1024, 512)) ||
        !m_pTitle) {
        m_pTitle = nullptr;
        DebugPrintf("MiniGame07: C_TITLE0._CH could not be loaded\n");
        return false;
    }
    return true;
}

void CMiniGame07::ReleaseTitlePicture()
{
    if (m_pTitle)
        g_TextureCache.ReleaseTexture(&m_pTitle);
    m_pTitle = nullptr;
}

void CMiniGame07::OpenTitleMenu()
{
    // Static, so the list outlives this call in case the window keeps pointing to it.
    static const char* const s_Items[3] = {"【スタート】", "【　説明　】", "【　終了　】"};
    SetFontSize(2);
    SWindowLayout l = {256, 336, 3, 12, 3, 0, 0, 0, s_Items, nullptr};
    SetLayout(&l);
    // TitleState plays the decision sound itself.
    m_bDecideSound = 0;
    AddWindow(this, 1, 0);
    Open(true, false, false);
}

void CMiniGame07::TitleState()
{
    SDiceGame& g = g_DiceGame;
    // Entry work: event, music and picture come first, then the fade in, and the menu opens only
    // when that is over, so no choice can be made on a dark screen.
    if (g.m_nSubState == 0) {
        g_GameState.m_dwFlags2 |= DICE_FLAG2_TITLE_LOAD;
        RunEvent(kTitleEvent);
        MiniGame07_PlayBoardMusic(kTitleMusic);
        LoadTitlePicture();
        g_GameState.m_dwFlags2 &= ~DICE_FLAG2_TITLE_LOAD;
        FadeIn(1.0f, 0);
        MiniGame07_WaitFade(true);
        OpenTitleMenu();
        g.m_nSubState = 1;
        return;
    }
    int x, y;
    GetLastMousePos(&x, &y);
    const int r = Input(g_dwKeyTrigger, x, y);
    // Anything outside the three items means no decision in this pass.
    if (r < 0 || r > 2)
        return;
    MenuSoundEffect(1);
    switch (r) {
    case 0:
        g.m_nSubState = 0;
        CloseWithRate(0.8f);
        FadeOut(1.0f, 255, 0);
        MiniGame07_WaitFade(false);
        // The frames drawn during the wait still show the title picture, so it may be released
        // only once the screen is dark.
        ReleaseTitlePicture();
        // Switched before the fade in, so the frames drawn while waiting show the board and no
        // longer the title.
        g.m_nGameState = DICE_STATE_PLAY;
        FadeIn(1.0f, 0);
        MiniGame07_WaitFade(true);
        RunEvent(kOpeningEvent);
        g_InfoWindow.CloseWithRate(0.8f);
        m_GameOverMenu.CloseWithRate(0.8f);
        // Ends dark on purpose: the first turn start in PlayState fades the board in.
        FadeOut(1.0f, 255, 0);
        MiniGame07_WaitFade(false);
        break;
    case 1: {
        CloseWithRate(0.8f);
        char sz[512];
        std::snprintf(sz, sizeof(sz),
                      "%c#0Cダイスを振ってゴールを目指してください。\n"
                      "ＨＰかダイスの数が０になるとゲームオーバーです。\n"
                      "ＨＰは戦闘やイベントで増えたり減ったりします。\n"
                      "ダイスは振るたびに一つずつ減っていきます。\n"
                      "ＨＰが０になった時は、ダイスを一つ使って\n"
                      "近くの関所からやり直すことができますが、\n"
                      "ダイスが０の時はやり直せません。",
                      kAskColour);
        Say(sz);
        // The menu was closed for the explanation and is opened again with the title still up,
        // since the sub-state stays 1.
        OpenTitleMenu();
        break;
    }
    default:
        CloseWithRate(0.8f);
        m_byRunState = DICE_RUN_CLOSING;
        break;
    }
}

// ---- play ----

void CMiniGame07::DebugKeys()
{
    SBoardPiece* p = Player();
    const DWORD dwHeld = g_dwKeyHold;
    // The latch is set again only when all directions are let go, so one press gives one change
    // and not one in every pass.
    if (!(dwHeld & kDirections)) {
        m_bDebugLatch = 1;
    } else if (g_bActiveApp && IsScanKeyDown(kScanY) && m_bDebugLatch && p) {
        m_bDebugLatch = 0;
        const int c = g_DiceGame.m_nCharacter;
        // The directions are tested in the order 4, 8, 1, 2 and only the first one held counts.
        if (dwHeld & 4) {
            MiniGame07_ChangeCp(c, 100, true);
            MiniGame07_ChangeMoney(c, 1000, true);
        } else if (dwHeld & 8) {
            g_StatusPanel.Open();
        } else if (dwHeld & 1) {
            MiniGame07_ChangeDice(c, -10, false);
        } else if (dwHeld & 2) {
            MiniGame07_ChangeHp(c, -5, true);
        }
    }
    if (dwHeld & kKeypad0) {
        // Quarter speed lasts as long as the key is held. The branch below puts the speed back to
        // 1 in every pass of play, so a speed set elsewhere does not survive here.
        g_FrameTimer.m_fSpeed = 0.25f;
        if (dwHeld & 4)
            g_BoardMove.m_nSteps = 6;
        else if (dwHeld & 8)
            g_BoardMove.m_nSteps = 1;
    } else {
        g_FrameTimer.m_fSpeed = 1.0f;
    }
}

void CMiniGame07::PlayState()
{
    SDiceGame& g = g_DiceGame;
    SBoardPiece* p = Player();
    if (!p)
        return;
    DebugKeys();
    // The stages are separate tests, not an else chain: a turn with nothing left to wait for goes
    // from its start through opening the panel to choosing within one pass.
    if (g.m_nSubState == PLAY_TURN_START) {
        // Hit points and dice are judged only here, so a loss during a move or event ends the game
        // once the turn has come back to its start.
        if (p->m_nHp <= 0 || p->m_nDice <= 0) {
            g.m_nGameState = DICE_STATE_GAME_OVER;
            return;
        }
        FadeIn(1.0f, 0);
        MiniGame07_WaitFade(true);
        // While numbers still float over the piece the stage stays as it is, and the panel opens
        // in a later pass.
        if (p->AreNumbersIdle())
            g.m_nSubState = PLAY_OPEN_PANEL;
    }
    if (g.m_nSubState == PLAY_OPEN_PANEL) {
        MiniGame07_PlayBoardMusic(-1);
        g_StatusPanel.Open();
        g_CommandHelpWindow.Open(g.m_nCharacter);
        g_BoardCamera.ZoomTo(0.005f, 1.0f);
        g.m_nChoice = -1;
        g.m_nSubState = PLAY_CHOOSE;
    }
    if (g.m_nSubState == PLAY_CHOOSE) {
        // Taken before this pass's input, so a decision made now is acted on in the next pass.
        g.m_nChoice = g_StatusPanel.m_nDecided;
        g_StatusPanel.Input(g_dwKeyTrigger);
    }
    if (g.m_nSubState == PLAY_CHOOSE || g.m_nSubState == PLAY_ACT) {
        // True in the pass that brings the choice. A case does its entry work then and moves to
        // PLAY_ACT, so that the work is not repeated.
        const bool bEntry = g.m_nSubState == PLAY_CHOOSE;
        switch (g.m_nChoice) {
        case DICE_CHOICE_ROLL:
            if (bEntry) {
                HidePanel();
                g_Dice.Reset();
                g_BoardCamera.ZoomTo(0.005f, 0.5f);
                g.m_nSubState = PLAY_ACT;
            }
            // The move does not begin until the panel has finished closing; until then the passes
            // only draw.
            if (!g_StatusPanel.IsClosing()) {
                MiniGame07_MoveStep(g.m_nCharacter);
                if (g_BoardMove.m_nState == MOVE_DONE) {
                    MiniGame07_MoveReset();
                    g.m_nSubState = PLAY_TURN_START;
                }
            }
            break;
        case DICE_CHOICE_ABILITY:
            if (bEntry) {
                for (SBoardSquare& sq : g_DiceBoard.m_Square)
                    sq.m_bReach = 0;
                MiniGame07_WaitPiecesFaded();
                HidePanel();
                g.m_nSubState = PLAY_ACT;
            }
            MiniGame07_UseZCraft(g.m_nCharacter);
            break;
        case DICE_CHOICE_MAP:
            if (bEntry) {
                // A partial fade: the board stays faintly visible behind the map, which is drawn
                // over the fade.
                FadeOut(0.5f, 150, 0);
                HidePanel();
                m_Face.SlideOut();
                g.m_nSubState = PLAY_ACT;
            }
            // The map view ends this stage itself by setting the sub-state back to the turn start.
            m_MapView.Step();
            break;
        case DICE_CHOICE_GIVE_UP:
            if (bEntry) {
                HidePanel();
                if (Ask("#0Cゲームを諦めて扉の前に戻ります。\n　　　よろしいですか？")) {
                    char sz[64];
                    std::snprintf(sz, sizeof(sz), "%c#0C扉の前へ戻ります。", kAskColour);
                    Say(sz);
                    // m_bGoal is still 0, so Run reports no result. The game state stays at play,
                    // which keeps the board on screen during the closing fade.
                    m_byRunState = DICE_RUN_CLOSING;
                    break;
                }
                g.m_nSubState = PLAY_ACT;
            }
            // Reached in the same pass when the player answers no, so the turn simply starts over.
            g_BoardCamera.m_nState = CAMERA_FOLLOW;
            g.m_nSubState = PLAY_TURN_START;
            break;
        case -1:
            break;
        default:
            if (g_StatusPanel.m_nCurrent >= 0)
                MenuSoundEffect(2);
            break;
        }
    }
    g_BoardCamera.Update();
}

// ---- map view ----

void CMapViewCtrl::Reset()
{
    m_dwState = 0;
    m_fAlpha = 0.0f;
    m_fT = 0.0f;
}

void CMapViewCtrl::Step()
{
    const float fMs = MiniGame07_FrameMs();
    switch (m_dwState) {
    case 0:
        // The map waits for the command panel to finish closing before it fades in.
        if (!g_StatusPanel.IsClosing()) {
            m_fT = 0.0f;
            m_dwState = 1;
        }
        break;
    case 1:
        m_fT = std::min(m_fT + fMs * 0.001f, 1.0f);
        // Eases from the alpha reached so far and not from 0, so the gap closes faster than the
        // one second that m_fT takes to reach 1. Within 0.01 of the end it snaps, and m_fT goes
        // back to 0 for the fade out.
        m_fAlpha = CosineInterp(m_fAlpha, 1.0f, m_fT);
        if (1.0f - m_fAlpha < 0.01f) {
            m_fAlpha = 1.0f;
            m_fT = 0.0f;
            m_dwState = 2;
        }
        break;
    case 2:
        if (IsCancelPressed(g_dwKeyTrigger))
            m_dwState = 3;
        break;
    case 3:
        FadeIn(0.5f, 0);
        m_fT = std::min(m_fT + fMs * 0.001f, 1.0f);
        m_fAlpha = CosineInterp(m_fAlpha, 0.0f, m_fT);
        if (m_fAlpha < 0.01f) {
            m_fAlpha = 0.0f;
            m_fT = 0.0f;
            m_dwState = 4;
        }
        break;
    case 4:
        MiniGame07_WaitFade(true);
        g_MiniGame07.m_Face.SlideIn();
        // Puts the view back to its first stage, ready for the next opening; without it the next
        // choice of the map would land in this last stage again.
        Reset();
        g_BoardCamera.m_nState = CAMERA_FOLLOW;
        g_DiceGame.m_nSubState = PLAY_TURN_START;
        break;
    default: break;
    }
}

// ---- game over ----

void CMiniGame07::OpenGameOverMenu(bool bRetry)
{
    static const char* const s_Retry[2] = {" リトライ ", "扉前に戻る"};
    static const char* const s_Leave[1] = {"扉前に戻る"};
    CMenu& m = m_GameOverMenu;
    m.SetFontSize(2);
    // Without a retry the menu has a single row, so row 0 then means leaving. GameOverState has to
    // tell the two layouts apart.
    SWindowLayout l = {264, 296, bRetry ? 2 : 1, 10, bRetry ? 2 : 1, 0, 0, 0, bRetry ? s_Retry : s_Leave, nullptr};
    m.SetLayout(&l);
    m.m_bDecideSound = 0;
    AddWindow(&m, 1, 0);
    m.Open(true, false, false);
}

void CMiniGame07::GameOverState()
{
    SDiceGame& g = g_DiceGame;
    SBoardPiece* p = Player();
    if (!p)
        return;
    const int c = g.m_nCharacter;
    switch (m_nGameOverSub) {
    case OVER_START:
        MiniGame07_PlayBoardMusic(kGameOverMusic);
        p->PlayMotion(6, 1);
        MiniGame07_LoadPlayerMotion(c, 6);
        // Played to its end before the dimming starts, so the fall is seen in full light.
        MiniGame07_PlayMotionToEnd(c);
        p->m_wPtn = 3;
        g_BoardCamera.Update();
        m_Face.SlideOut();
        FadeOut(3.0f, 100, 0);
        m_nGameOverSub = OVER_MENU;
        break;
    case OVER_MENU:
        Say("パーティは全滅しました・・・");
        g_InfoWindow.Open(0, 0, 0.4f, static_cast<int>(kGameOverPicture));
        // A retry costs one die, and a turn that starts with none is game over again, so at least
        // two are needed to offer it.
        OpenGameOverMenu(p->m_nDice > 1);
        m_nGameOverSub = OVER_CHOOSE;
        break;
    case OVER_CHOOSE: {
        int x, y;
        GetLastMousePos(&x, &y);
        const int r = m_GameOverMenu.Input(g_dwKeyTrigger, x, y);
        // Any other value means that nothing has been chosen yet.
        if (r != 0 && r != 1)
            break;
        // Row 0 is the retry only if the menu offered it; the dice test repeats the condition it
        // was opened with. With one die left, row 0 leads to OVER_LEAVE.
        m_nGameOverSub = r == 0 && p->m_nDice >= 2 ? OVER_RETRY : OVER_LEAVE;
        g_InfoWindow.CloseWithRate(0.8f);
        m_GameOverMenu.CloseWithRate(0.8f);
        FadeOut(1.0f, 255, 0);
        // The board is rebuilt in the next pass, so the screen must be fully dark first.
        MiniGame07_WaitFade(false);
        break;
    }
    case OVER_RETRY: {
        // Searched from the square where the player fell, so it has to come before PlaceOnSquare
        // changes that square.
        const int s = MiniGame07_FindCheckpointBack(p->m_nSquare);
        MiniGame07_MoveReset();
        MiniGame07_ResetEvent();
        MiniGame07_ResetBattle();
        g_BoardCamera.Reset();
        p->PlaceOnSquare(s);
        // The player's piece is spared, which keeps its dice, money and CP; all others are reset
        // before the board is built again.
        for (int i = 0; i < BOARD_PIECES; ++i)
            if (i != c)
                MiniGame07_ResetPieces(i);
        g_BoardCamera.Update();
        MiniGame07_ReleaseAreaPicture();
        MiniGame07_BuildBoard(c);
        Say("ダイスを一つ振り\n出た目の数値分ＨＰを回復します。\n\nダイスを１つ消費します。");
        g_FrameTimer.SetInterval(kWaitTimer, 500);
        MiniGame07_WaitTimer(kWaitTimer);
        g_Dice.Reset();
        g_Dice.SetDie(0.0f, 0.0f, -5.0f, 315.0f, 0, 0);
        g_Dice.RollModal();
        const int nRoll = g_Dice.GetResult(0);
        g_Dice.Reset();
        char sz[96];
        std::snprintf(sz, sizeof(sz), "ダイスを１つ消費し、\nＨＰを%dｐ回復しました。", nRoll);
        Say(sz);
        // With two or more dice in hand, only lost hit points can have led here. The roll has to
        // lift them above 0, or the next turn start would end the game again.
        MiniGame07_ChangeHp(c, nRoll, true);
        MiniGame07_ChangeDice(c, -1, false);
        m_byRunState = DICE_RUN_RUNNING;
        g.m_nGameState = DICE_STATE_PLAY;
        g.m_nSubState = PLAY_TURN_START;
        g.m_nChoice = 0;
        FadeIn(1.0f, 0);
        MiniGame07_WaitFade(true);
        m_Face.SlideIn();
        // Back to the first stage, so that another game over plays from its beginning.
        m_nGameOverSub = OVER_START;
        break;
    }
    case OVER_LEAVE:
        m_byRunState = DICE_RUN_CLOSING;
        // Makes Run report no result, the same as giving up.
        m_bGoal = 0;
        m_nGameOverSub = OVER_START;
        g.m_nGameState = DICE_STATE_SELECT;
        break;
    default: break;
    }
}

void CMiniGame07::GoalState()
{
    // Takes a single pass: Run sees the closing state right after this step, and m_bGoal makes it
    // report the character's number as the result.
    m_byRunState = DICE_RUN_CLOSING;
    m_bGoal = 1;
}

// ---- release and device resets ----

void CMiniGame07::ReleaseResources()
{
    g_GameState.m_dwFlags |= DICE_FLAG_RELEASED;
    g_GameState.m_dwFlags2 &= ~DICE_FLAG2_TITLE_LOAD;
    MiniGame07_ReleaseBoard();
    g_BoardCamera.Reset();
    for (int i = 0; i < BOARD_PIECES; ++i)
        MiniGame07_ResetPieces(i);
    MiniGame07_MoveReset();
    MiniGame07_ResetEvent();
    MiniGame07_ResetBattle();
    g_Dice.Reset();
    g_MessageBox.Hide();
    Hide();
    m_GameOverMenu.Hide();
    g_CommandHelpWindow.Hide();
    g_DiceNumberMenu.Hide();
    g_StatusPanel.Reset();
    LoadTextTables();
    HideLetterbox();
    ResetLetterbox();
    g_InfoWindow.Hide();
    // From here on the texture release and rebuild functions for a device reset have no effect.
    m_byRunState = DICE_RUN_IDLE;
    g_DiceGame = SDiceGame{};
    m_nGameOverSub = 0;
    m_Face.Reset();
    ReleaseTitlePicture();
    // The game may close while the slow key is still held, and the field would otherwise go on at
    // quarter speed.
    g_FrameTimer.m_fSpeed = 1.0f;
}

// Lets go of the textures only. Pieces, states and menus stay as they are, so MiniGame07_Rebuild
// can take up the same game; outside a running game it does nothing.
void MiniGame07_ReleaseResources()
{
    CMiniGame07& g = g_MiniGame07;
    if (g.m_byRunState == DICE_RUN_IDLE)
        return;
    g.ReleaseTitlePicture();
    g.m_Face.ReleaseFace();
    MiniGame07_ReleaseTextures();
}

void MiniGame07_Rebuild()
{
    CMiniGame07& g = g_MiniGame07;
    if (g.m_byRunState == DICE_RUN_IDLE)
        return;
    g_MessageWindow.Create();
    MiniGame07_LoadTextures();
    // The reset emptied the pieces' chip slots; a field scene still counted
    // as loaded may have reloaded them, a game with none has not.
    ReloadChrChips();
    ReloadChrPats();
    const int nState = g_DiceGame.m_nGameState;
    // The picture is loaded again only for the states that draw it, here for the title and at the
    // end for the goal.
    if (nState == DICE_STATE_TITLE)
        g.LoadTitlePicture();
    // Relies on title, play and game over being neighbours in the enum's order. Character select
    // stays out, as no board has been built for a character by then.
    if (nState >= DICE_STATE_TITLE && nState <= DICE_STATE_GAME_OVER) {
        g.m_Face.RebuildFace();
        g_BoardCamera.Update();
        MiniGame07_LoadCharIcon(g_DiceGame.m_nCharacter);
        MiniGame07_MarkGridCells();
        MiniGame07_RebuildBattleView();
        MiniGame07_LoadAreaPicture(-1);
        MiniGame07_RebuildAbilityView();
    }
    if (nState == DICE_STATE_GOAL)
        g.LoadTitlePicture();
}
