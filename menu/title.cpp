/*
 * Runs the title screen: a timed intro brings in picture, logo and buttons, then the picked button
 * opens its dialog or leaves the title. TitleMain owns the loop; on a due frame it steps the
 * animation, draws, and moves a small state machine through waiting, input, choice and fade-out.
 * The global g_TitleMenu is the shared state, and its flags tie the loop to animation and drawing.
 * The dialogs are modal and get the title as their backdrop through Title_DrawBackdrop, which
 * draws it without advancing it. Init has to come before the first frame and Title_Release after
 * the last.
 */
#include "menu/title.h"

#include <cmath>

#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/movie.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "menu/carry_over.h"
#include "menu/menu_hooks.h"
#include "menu/option_window.h"
#include "menu/save_list.h"
#include "render/blend_mode.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "script/save_file.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"
#include "win_base.h"

CTitleMenu g_TitleMenu;

namespace {

struct SChoice {
    float v0, v1;  // label rows on the button sheet
};
// Indexed by the choice value a button carries, not by its row, because the rows differ when the
// movies entry is left out. On the 512 pixel high sheet the first entry covers rows 344 to 377.
constexpr SChoice kChoices[] = {
    {0.671875f, 0.736328125f}, {0.736328125f, 0.802734375f}, {0.802734375f, 0.8671875f},
    {0.93359375f, 0.99609375f}, {0.869140625f, 0.931640625f},
};
constexpr float kLabelU0 = 0.03125f, kLabelU1 = 0.310546875f;

struct SSheet {
    const char* pszName;
    int nWidth, nHeight;
    D3DFORMAT format;
};
constexpr int kSheetArchive = 0x24;
// Kept in the order of the SHEET_ constants below, which index m_pSheets as this table does.
constexpr SSheet kSheets[TITLE_SHEET_COUNT] = {
    {"C_TITLE1._CH", 512, 512, D3DFMT_A4R4G4B4},
    {"C_TITLE5._CH", 1024, 512, D3DFMT_A1R5G5B5},
    {"C_TITLE6._CH", 1024, 512, D3DFMT_A1R5G5B5},
};
enum { SHEET_BUTTONS, SHEET_BACKGROUND, SHEET_PICTURE };

const char* const kEffectFiles[TITLE_EFFECT_COUNT] = {"screen\\title00.eff", "screen\\title01.eff",
                                                      "screen\\title02.eff"};

struct SGalleryEntry {
    const char* pszFile;
    bool bSound;
    int nBgm;
};
// The row picked in the gallery menu indexes this table, so its order must match kGalleryTexts.
constexpr SGalleryEntry kGallery[TITLE_GALLERY_COUNT] = {
    {"vrn_3_op.avi", false, 201}, {"vrn_dt48.dat", true, 153}, {"vrn_dt49.dat", true, 204},
    {"vrn_dt50.dat", true, 212},  {"vrn_dt51.dat", false, 202},
};
// The list texts are story titles the program does not hold.
const char* const kGalleryTexts[TITLE_GALLERY_COUNT] = {"", "", "", "", ""};

constexpr float kPictureU1 = 0.6240234375f, kPictureV1 = 0.4677734375f;
constexpr int kButtonX = 520;
// A label reaches 72 pixels to either side, so a button waiting here covers x 668 to 812, outside
// the 640 wide layout, until Press slides it to kButtonX.
constexpr int kButtonStartX = 740;
constexpr int kQuitY = 416;
// pi / 12, that is 15 degrees in radians.
constexpr float kTitleFov = 0.2617994f;

// The three title effects, placed on the screen: the first at its top
// left, the others under the picture.
void StartTitleEffects()
{
    // The layout counts in 640 x 480, the effects in back buffer pixels: on a 1280 x 960 buffer
    // the point (320, 400) becomes (640, 800). An effect that failed to load has a null slot and
    // is skipped.
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    const D3DXVECTOR3 one(1.0f, 1.0f, 1.0f);
    const D3DXVECTOR3 at[TITLE_EFFECT_COUNT] = {
        D3DXVECTOR3(0.0f, 0.0f, 0.85f),
        D3DXVECTOR3(static_cast<float>(w * 320 / 640), static_cast<float>(h * 400 / 480), 0.85f),
        D3DXVECTOR3(static_cast<float>(w * 320 / 640), static_cast<float>(h * 400 / 480), 0.85f),
    };
    for (int i = 0; i < TITLE_EFFECT_COUNT; ++i)
        if (SEffectData* pData = g_TitleMenu.m_pEffects[i])
            PutEffectAt(nullptr, nullptr, &at[i], nullptr, nullptr, nullptr, &one, nullptr, pData, nullptr, 0, 0, 0);
}

void StepTitleEffects(float fElapsedMs) { UpdateEffects(fElapsedMs); }

// The effects' particles, in the lists their parts name.
void DrawTitleEffects()
{
    // The display lists are global, so they are emptied before this frame's particles go in;
    // sorting has to wait until all of them are submitted.
    SetSceneShaderConstants();
    ClearDispLists();
    SubmitEffects(true);
    for (CDispList& list : g_DispList) {
        list.Sort();
        list.Draw();
    }
}

void SetupCamera()
{
    g_Camera.StopMotions();
    g_Camera.SetEye(0.0f, 0.0f, -10.0f);
    g_Camera.SetTarget(0.0f, 0.0f, 0.0f);
    g_Camera.SetDistance(4.0f);
    g_Camera.SetRoll(0.0f);
    g_Camera.SetYaw(0.0f);
    g_Camera.SetFov(kTitleFov);
    g_Camera.SetClipPlanes(2.0f, 1000.0f);
    g_Camera.SetEyeMode(0);
}

// Takes back the dimming put up for a dialog and returns the pointer to the current button, or to
// row 0 if the index is out of range. With TITLE_ACTING dropped, state 0 of TitleMain does not
// wait for the 200 ms the overlay needs to clear.
void RestoreAfterChoice(CTitleMenu& t)
{
    t.m_wFlags &= static_cast<WORD>(~TITLE_ACTING);
    t.m_Overlay.ColorTo(0x00000000, 200.0f);
    if (t.m_nCurrent < 0 || t.m_nCurrent >= t.m_nCount)
        t.m_nCurrent = 0;
    if (CSpriteButton* b = t.GetButton(t.m_nCurrent))
        b->WarpPointer();
}

// One pass of a modal loop: false when no frame is due.
bool StepTitleFrame()
{
    Sleep(0);
    PumpMessages();
    // Messages are pumped before this test, so an inactive program still handles them. While it is
    // inactive StepFrame is not reached and the title stands still.
    return CheckAppActive() && g_FrameTimer.StepFrame();
}

} // namespace

// ---- buttons ----

bool CTitleButton::Press()
{
    // Starts the slide-in from the right; the intro calls this for the whole column at once. The
    // duration grows with the row, so the buttons arrive one after the other: row 0 after 400 ms,
    // row 4 after 800 ms. Tick notices the arrival through m_byState 1.
    MoveTo(static_cast<float>(kButtonX), static_cast<float>(m_Sprite.m_nY), 400.0f + 100.0f * m_nIndex, true);
    m_wButtonFlags |= TITLE_BUTTON_STARTED;
    m_byState = 1;
    return true;
}

void CTitleButton::HoverEnter()
{
    m_Sprite.SetScale(1.1f, 1.1f);
    m_wButtonFlags |= TITLE_BUTTON_HOVERED;
    MenuSoundEffect(0, true);
}

void CTitleButton::HoverLeave()
{
    ScaleTo(1.0f, 1.0f, 200.0f, false);
    m_wButtonFlags &= static_cast<WORD>(~TITLE_BUTTON_HOVERED);
}

void CTitleButton::Tick(float fElapsedMs)
{
    m_fElapsed += fElapsedMs;
    CSprite::Update(fElapsedMs);
    // State 1 lasts until the slide has ended; only then does the button count as shown, which
    // AllButtonsShown and through it the main loop wait for. State 5 wipes the flags, so the
    // button is neither drawn nor counted as shown until Press is called again.
    if (m_byState == 1 && !IsAnimating(255)) {
        m_byState = 2;
        if (!(m_wButtonFlags & TITLE_BUTTON_BUSY))
            m_wButtonFlags |= TITLE_BUTTON_SHOWN;
    } else if (m_byState == 5) {
        m_fElapsed = 0.0f;
        m_byState = 0;
        m_wButtonFlags = 0;
    }
}

void CTitleButton::Draw()
{
    if (!(m_wButtonFlags & TITLE_BUTTON_STARTED))
        return;
    SetBlendMode(0x22, 0);
    // The plate is a copy of the label sprite, so it keeps the label's texture and scale and grows
    // with it under the pointer. Only the rectangle, the sheet area and the position, 8 right and
    // 4 down, are changed, and the button's own sprite stays untouched.
    SSprite plate = m_Sprite;
    plate.m_nLeft = -72;
    plate.m_nTop = -16;
    plate.m_nRight = 72;
    plate.m_nBottom = 16;
    plate.SetUV(0.46875f, 0.59375f, 0.748046875f, 0.654296875f);
    plate.SetPos(static_cast<SHORT>(m_Sprite.m_nX + 8), static_cast<SHORT>(m_Sprite.m_nY + 4));
    plate.Draw();
    m_Sprite.Draw();
    // A hovered label is drawn a second time in another blend mode. That mode stays set
    // afterwards, which is why each started button and the overlay set theirs again first.
    if (m_wButtonFlags & TITLE_BUTTON_HOVERED) {
        SetBlendMode(0x24, 0);
        m_Sprite.Draw();
    }
}

// ---- the title object ----

void Title_LoadSheets()
{
    CTitleMenu& t = g_TitleMenu;
    for (int i = 0; i < TITLE_SHEET_COUNT; ++i) {
        // Sheets already held are kept, so a repeated call only fills the empty slots.
        if (t.m_pSheets[i])
            continue;
        const SSheet& s = kSheets[i];
        HRESULT hr = LoadTextureLB_G32(s.pszName, &t.m_pSheets[i], kSheetArchive, s.format, s.nWidth, s.nHeight);
        // The 1024 wide sheets are tried again in X1R5G5B5 when the device refuses the format with
        // alpha. If that fails too, loading stops: a failure of the second sheet leaves the third
        // untried. The drawing therefore tests each slot before it uses it.
        if (FAILED(hr) && s.format == D3DFMT_A1R5G5B5)
            hr = LoadTextureLB_G32(s.pszName, &t.m_pSheets[i], kSheetArchive, D3DFMT_X1R5G5B5, s.nWidth, s.nHeight);
        if (FAILED(hr) || !t.m_pSheets[i]) {
            DebugPrintf("Title_LoadSheets: %s is not loaded\n", s.pszName);
            t.m_pSheets[i] = nullptr;
            break;
        }
    }
}

void Title_ReleaseSheets()
{
    for (IDirect3DTexture8*& p : g_TitleMenu.m_pSheets)
        if (p)
            FreeTexture(&p);
}

void Title_Release()
{
    Title_ReleaseSheets();
    for (SEffectData*& p : g_TitleMenu.m_pEffects)
        if (p)
            CEffectMngr::Release(&p);
}

void CTitleMenu::Init()
{
    Title_LoadSheets();
    m_fIntroClock = 0.0f;
    m_byIntroStep = 0;
    m_nPrevious = BUTTON_NONE;
    static const BYTE kWithMovies[] = {TITLE_NEW_GAME, TITLE_LOAD, TITLE_OPTIONS, TITLE_MOVIES, TITLE_QUIT};
    static const BYTE kPlain[] = {TITLE_NEW_GAME, TITLE_LOAD, TITLE_OPTIONS, TITLE_QUIT};
    const bool bMovies = g_Config.bMenu != 0;
    const BYTE* pChoices = bMovies ? kWithMovies : kPlain;
    const int nCount = bMovies ? 5 : 4;
    // Counted upwards from the bottom row, so the last button sits at y 416 in both sets: five
    // buttons start at 416 - 34 * 4 = 280, four at 314.
    const int nFirstY = kQuitY - 34 * (nCount - 1);
    for (int i = 0; i < TITLE_BUTTON_MAX; ++i)
        m_Buttons[i] = CTitleButton();
    for (int i = 0; i < nCount; ++i) {
        CTitleButton& b = m_Buttons[i];
        const SChoice& c = kChoices[pChoices[i]];
        b.Set(-72, -16, 72, 16, kLabelU0, c.v0, kLabelU1, c.v1, 0xFFFFFFFF, 0);
        // The sprites hold the address of the slot, not the texture, so a sheet can be released
        // and loaded again without touching them.
        b.m_Sprite.m_ppTexture = &m_pSheets[SHEET_BUTTONS];
        b.m_nIndex = static_cast<SHORT>(i);
        // TitleMain decides by this value, because the same row can mean different things: row 3
        // is the movies in one set and quit in the other.
        b.m_byChoice = pChoices[i];
        b.m_Sprite.SetPos(kButtonStartX, static_cast<SHORT>(nFirstY + 34 * i));
    }
    SetButtons(m_Buttons, nCount);
    // Opaque black and without a texture, it hides the scene until intro step 0 fades it out. The
    // logo and the pictures start with alpha 0 for their own fades.
    m_Overlay.Set(0, 0, 640, 480, 0.0f, 0.0f, 1.0f, 1.0f, 0xFF000000, 0);
    m_Overlay.m_Sprite.m_ppTexture = nullptr;
    m_Logo.Set(-192, -64, 191, 64, 0.0f, 0.0f, 0.748046875f, 0.248046875f, 0, 0);
    m_Logo.m_Sprite.m_ppTexture = &m_pSheets[SHEET_BUTTONS];
    for (CSprite& p : m_Pictures)
        p.Set(-320, -240, 320, 240, 0.0f, 0.0f, kPictureU1, kPictureV1, 0, 0);
    m_Pictures[0].m_Sprite.SetPos(320, 240);
    m_Pictures[0].m_Sprite.m_ppTexture = &m_pSheets[SHEET_PICTURE];
    for (int i = 0; i < TITLE_EFFECT_COUNT; ++i)
        if (!m_pEffects[i] && !LoadEffect(&m_pEffects[i], kEffectFiles[i], false))
            m_pEffects[i] = nullptr;
    SetupCamera();
}

// Render draws nothing while the flags are 0, so they must be set before the first frame. Row 1,
// where the pointer first lands, is the load choice in both button sets.
void CTitleMenu::Reset()
{
    m_wFlags = 0x1005;
    m_fElapsed = 0.0f;
    m_nCurrent = 1;
}

bool CTitleMenu::AllButtonsShown() const
{
    for (int i = 0; i < m_nCount; ++i) {
        const WORD f = m_Buttons[i].m_wButtonFlags;
        if (!(f & TITLE_BUTTON_SHOWN) || (f & TITLE_BUTTON_BUSY))
            return false;
    }
    return true;
}

// Replaces the flags instead of adding to them, so TITLE_ACTING goes as well. Update clears
// TITLE_FADING_OUT once the overlay is black, which leaves the flags at 0, stops Render and lets
// TitleMain leave its loop.
void CTitleMenu::StartFadeOut()
{
    m_Overlay.ColorTo(0xFF000000, 1000.0f);
    m_wFlags = TITLE_FADING_OUT;
    m_fElapsed = 0.0f;
    for (int i = 0; i < m_nCount; ++i)
        m_Buttons[i].Hide();
}

void CTitleMenu::Update(float fElapsedMs)
{
    Tick(fElapsedMs);
    g_Camera.Update(false);
    m_fIntroClock += fElapsedMs;
    // A step that completes starts the next in the same call.
    for (bool bNext = true; bNext;) {
        bNext = false;
        // Ends a step once its wait is over. The clock restarts at 0 and the excess is dropped, so
        // a long frame cannot skip several waits: at 1016 ms step 1 ends, and step 2 still waits
        // its full 200 ms. The buttons thus start to slide no earlier than 2300 ms after step 0.
        auto done = [&](float fAfter) {
            if (m_fIntroClock < fAfter)
                return false;
            m_fIntroClock = 0.0f;
            ++m_byIntroStep;
            bNext = true;
            return true;
        };
        switch (m_byIntroStep) {
        case 0:
            m_Overlay.ColorTo(0x00000000, 1000.0f);
            m_fIntroClock = 0.0f;
            m_byIntroStep = 1;
            break;
        case 1:
            if (done(1000.0f)) {
                StartTitleEffects();
                // White with alpha 0, so that only the alpha changes during the fade. From the 0
                // set in Init the colour would rise as well and the picture would look too dark
                // halfway.
                m_Pictures[0].m_Sprite.m_dwDiffuse = 0x00FFFFFF;
                m_Pictures[0].ColorTo(0xFFFFFFFF, 1500.0f);
            }
            break;
        case 2:
            if (done(200.0f)) {
                m_Logo.m_Sprite.SetPos(456, 96);
                m_Logo.m_Sprite.SetScale(1.2f, 1.2f);
                m_Logo.ScaleTo(1.0f, 1.0f, 1000.0f, false);
                m_Logo.m_Sprite.m_dwDiffuse = 0x00FFFFFF;
                m_Logo.ColorTo(0xFFFFFFFF, 1000.0f);
            }
            break;
        case 3:
            done(1000.0f);
            break;
        case 4:
            if (done(100.0f))
                for (int i = 0; i < m_nCount; ++i)
                    m_Buttons[i].Press();
            break;
        case 5:
            if (AllButtonsShown()) {
                if (m_nCurrent < 0 || m_nCurrent >= m_nCount)
                    m_nCurrent = 0;
                if (CSpriteButton* b = GetButton(m_nCurrent))
                    b->WarpPointer();
                m_fIntroClock = 0.0f;
                m_byIntroStep = 7;
            }
            break;
        case 7:
            if (m_fIntroClock >= 30000.0f) {
                m_fIntroClock = 0.0f;
                m_byIntroStep = 6;
            }
            break;
        default:
            m_byIntroStep = 7;
            break;
        }
    }
    for (CSprite& p : m_Pictures)
        p.Update(fElapsedMs);
    m_Logo.Update(fElapsedMs);
    m_Overlay.Update(fElapsedMs);
    StepTitleEffects(fElapsedMs);
    // Tested after the overlay's own update, so the flag falls in the same frame in which the fade
    // ends.
    if ((m_wFlags & TITLE_FADING_OUT) && !m_Overlay.IsAnimating(255))
        m_wFlags &= static_cast<WORD>(~TITLE_FADING_OUT);
}

void CTitleMenu::DrawPictures()
{
    SetBlendMode(0x22, 0);
    if (m_pSheets[SHEET_BACKGROUND]) {
        SSprite back;
        back.Set(0, 0, 640, 480, 0.0f, 0.0f, kPictureU1, kPictureV1, 0xFFFFFFFF, 0);
        back.m_ppTexture = &m_pSheets[SHEET_BACKGROUND];
        back.Draw();
    }
    if (m_pSheets[SHEET_PICTURE])
        m_Pictures[0].Draw();
    if (m_pSheets[SHEET_BUTTONS])
        m_Logo.Draw();
}

void CTitleMenu::DrawButtons()
{
    if (!m_pSheets[SHEET_BUTTONS])
        return;
    g_TextureCache.SetTexture(0, m_pSheets[SHEET_BUTTONS]);
    for (int i = 0; i < m_nCount; ++i)
        m_Buttons[i].Draw();
}

// Draws from back to front. The overlay comes after the buttons but before the windows and the
// cursor, so it darkens the title while an open dialog stays bright. Beginning the scene and
// presenting it are left to the caller, since this also serves as a window backdrop.
void CTitleMenu::DrawScene()
{
    IDirect3DDevice8* pDevice = g_pd3dDevice;
    if (!pDevice)
        return;
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    DrawPictures();
    DrawTitleEffects();
    DrawButtons();
    SetBlendMode(0x22, 0);
    g_TextureCache.SetTexture(0, nullptr);
    m_Overlay.Draw();
    DrawAllWindows();
    DrawMouseCursor();
}

void CTitleMenu::Render()
{
    if (m_wFlags == 0 || !CheckDeviceLost() || !g_pd3dDevice)
        return;
    SetRenderTargetIndex(RENDER_TARGET_BACKBUFFER);
    g_pd3dDevice->BeginScene();
    DrawScene();
    g_pd3dDevice->EndScene();
    g_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void Title_DrawBackdrop(CWindow*)
{
    // Only what is already made: the loading picture's timer thread calls
    // this while the main thread reads files.
    g_TitleMenu.DrawScene();
}

// ---- choices ----

bool Title_NewGame()
{
    // Nothing the two load menus return is used: the new game goes ahead however the player leaves
    // them. The fade starts here, and state 3 of TitleMain sees its flag and does not start it
    // again.
    g_TitleMenu.m_wFlags |= TITLE_ACTING;
    ThirdChpGameClear_LoadMenu(Title_DrawBackdrop);
    SecondChp_LoadMenu(Title_DrawBackdrop);
    HideMouseCursor();
    SetCursorShape(-1);
    g_TitleMenu.StartFadeOut();
    return true;
}

// Only the choice is made here; TitleMain reads the save after the title has faded out and been
// released. False brings the player back to the buttons.
bool Title_Load() { return LoadGameMenu(Title_DrawBackdrop); }

bool Title_Options()
{
    OptionWindow_Open(true);
    g_OptionWindow.m_pfnBackdrop = Title_DrawBackdrop;
    // The window is run again after each changed row, until the player cancels. Other negative
    // results change nothing.
    for (;;) {
        g_OptionWindow.Open(false, false, true);
        const int nRow = RunMenu(&g_OptionWindow, true, 0, 0, 0, true);
        if (nRow == MENU_CANCEL)
            break;
        if (nRow >= 0)
            OptionWindow_Change(nRow, true);
    }
    g_OptionWindow.Close();
    g_OptionWindow.m_fFadeRate = 2.0f;
    SaveRegistry();
    CWindow::WaitWindowClose(&g_OptionWindow);
    g_OptionWindow.Hide();
    // The window is a global that outlives the title, so it must not keep the title as its
    // backdrop.
    g_OptionWindow.m_pfnBackdrop = nullptr;
    return true;
}

bool Title_Movies()
{
    CMenu& m = g_MovieGalleryMenu;
    SWindowLayout l = {64, 0, 5, 20, TITLE_GALLERY_COUNT, 0, 0, 0, kGalleryTexts, nullptr};
    m.SetLayout(&l);
    // Read after SetLayout, so that the height is that of this list; it leaves 16 pixels below the
    // window. A height of 120 gives y 344.
    m.m_fY = static_cast<float>(480 - (m.m_nOuterHeight + 16));
    m.m_pfnBackdrop = Title_DrawBackdrop;
    AddWindow(&m, 1, 0);
    ShowMouseCursor();
    m.Open(true, true, false);
    int nEntry = RunMenu(&m, true, 0, 0, 0, true);
    m.Close();
    while (nEntry != MENU_CANCEL) {
        if (nEntry >= 0 && nEntry < TITLE_GALLERY_COUNT) {
            HideMouseCursor();
            FadeOut(0.8f, 255, 0);
            CWindow::WaitScreenFade(&m);
            // Removed only after the fade-out, which still waits on this window, and added again
            // once the fade-in is over.
            RemoveWindow(&m);
            const SGalleryEntry& e = kGallery[nEntry];
            if (PlayMovie(e.pszFile, e.bSound, e.nBgm, true)) {
                StopBgm(500);
            } else {
                // Reached when PlayMovie returns false: waits for the music to end, and a confirm
                // or cancel press cuts it short. The keys have to be read here because no menu is
                // running.
                while (!WaitBgm()) {
                    Sleep(10);
                    g_dwKeyHold = ReadMenuInput(nullptr);
                    g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
                    PumpMessages();
                    if (IsConfirmPressed(g_dwKeyTrigger) || IsCancelPressed(g_dwKeyTrigger)) {
                        StopBgm(500);
                        break;
                    }
                }
            }
            PlayBgm(200, 0);
            g_fFadeLevel = 255.0f;
            FadeIn(0.8f, 0);
            CWindow::WaitScreenFade(&m);
            AddWindow(&m, 1, 0);
            ShowMouseCursor();
        }
        m.Open(true, true, false);
        nEntry = RunMenu(&m, true, 0, 0, 0, true);
        m.Close();
    }
    CWindow::WaitWindowClose(&m);
    m.Hide();
    return true;
}

// ---- the loop ----

int TitleMain()
{
    CTitleMenu& t = g_TitleMenu;
    t.Init();
    t.Reset();
    FogOff();
    StopAllSoundEffects();
    PlayBgm(200, 0);
    NewGameState();
    HideMouseCursor();
    // Set after NewGameState, so that resetting the game state cannot wipe it.
    g_GameState.m_dwFlags |= GAME_FLAG_TITLE;
    // 0 waits for the buttons, 1 reads input, 2 runs the choice, 3 starts the fade-out, 4 waits
    // for its end. The tests are separate ifs, so one frame can pass through several states; a
    // continue holds the state until the next frame.
    int nState = 0;
    BYTE byChoice = TITLE_QUIT;
    for (;;) {
        if (!StepTitleFrame())
            continue;
        t.Update(g_FrameTimer.m_fFrameDelta);
        t.Render();
        if (nState == 0) {
            if ((t.m_wFlags & TITLE_ACTING) && t.m_Overlay.IsAnimating(255))
                continue;
            if (!t.AllButtonsShown())
                continue;
            ShowMouseCursor();
            SetCursorShape(24);
            nState = 1;
        }
        if (nState == 1) {
            g_dwKeyHold = ReadMenuInput(nullptr);
            g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
            UpdateInputLock();
            // The qualified name picks the button group's key handling; a plain t.Update would
            // step the animation with the key bits as its time.
            if (!t.CButtonGroup::Update(g_dwKeyTrigger) || t.m_nDecided < 0)
                continue;
            byChoice = t.m_Buttons[t.m_nDecided].m_byChoice;
            if (byChoice <= TITLE_MOVIES) {
                t.m_wFlags |= TITLE_ACTING;
                // Dims the title to about 53 percent black (0x88 is 136 of 255) behind the dialog.
                // State 2 waits for this to finish, since the choice then blocks the loop.
                t.m_Overlay.ColorTo(0x88000000, 200.0f);
            }
            nState = 2;
        }
        if (nState == 2) {
            if (t.m_Overlay.IsAnimating(255))
                continue;
            bool bLeave = false;
            switch (byChoice) {
            case TITLE_NEW_GAME: bLeave = Title_NewGame(); break;
            case TITLE_LOAD: bLeave = Title_Load(); break;
            case TITLE_OPTIONS: Title_Options(); break;
            case TITLE_MOVIES: Title_Movies(); break;
            default: bLeave = true; break;
            }
            if (!bLeave) {
                RestoreAfterChoice(t);
                nState = 0;
                continue;
            }
            nState = 3;
        }
        if (nState == 3) {
            HideMouseCursor();
            if (!(t.m_wFlags & TITLE_FADING_OUT))
                t.StartFadeOut();
            // The music takes 2000 ms and the picture 1000, and state 4 waits for the picture
            // alone.
            FadeOutBgm(-1, 2000, 0);
            nState = 4;
            continue;
        }
        if (nState == 4 && !(t.m_wFlags & TITLE_FADING_OUT))
            break;
    }
    // Safe to free only now that the loop has drawn its last frame.
    Title_Release();
    g_GameState.m_dwFlags &= ~GAME_FLAG_TITLE;
    if (byChoice != TITLE_NEW_GAME)
        ShowMouseCursor();
    g_fFadeLevel = 255.0f;
    if (byChoice == TITLE_NEW_GAME) {
        g_GameState.m_dwFlags |= GAME_FLAG_CAMP_ALLOWED;
        g_FrameTimer.ClearTotal();
        g_GameState.m_nSceneId = static_cast<int>(TITLE_NEW_GAME_MAP);
        g_GameState.m_nSceneEntry = TITLE_NEW_GAME_ENTRY;
        // The scene and this flag are in the game state before MenuSceneEntry is called. The state
        // is not reset again here, so whatever the load menus of Title_NewGame put into it is
        // kept.
        SetScenarioFlag(TITLE_NEW_GAME_FLAG);
        MenuSceneEntry(static_cast<int>(TITLE_NEW_GAME_MAP), TITLE_NEW_GAME_ENTRY);
        return TITLE_RESULT_PLAY;
    }
    if (byChoice == TITLE_LOAD) {
        g_GameState.m_dwFlags &= ~GAME_FLAG_LOADED;
        MenuResetScene();
        // A save that vanished or broke after it was chosen: back to the
        // title rather than a scene entered from the reset state.
        if (!LoadSaveFile(g_strSaveFileName.c_str())) {
            MessageBoxWait("セーブデータを読み込めませんでした。", nullptr, -1, -1);
            return TITLE_RESULT_AGAIN;
        }
        // The scene id is read only after LoadSaveFile has succeeded, so that it is the one from
        // the save.
        MenuLoadEntry(g_GameState.m_nSceneId);
        return TITLE_RESULT_PLAY;
    }
    return TITLE_RESULT_QUIT;
}
