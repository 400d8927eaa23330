// The ImGui view headless: each page and a running capture as pictures in
// the scratch folder, with checks of where controls sit and that clicks
// reach the model.
#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "config_tool/tool_shell.h"
#include "config_tool/tool_view.h"
#include "testkit/screen_shot.h"
#include "tool_fixture.h"
#include "win_window.h"

using namespace tooltest;

namespace {

// Each test gets its own fake provider and a newly created main dialog. The members rgba, w and h
// hold the last picture read back by Frames, and Pixel, DarkPixels and Save look only at that
// copy. A change to the model therefore shows in the checks only after another call of Frames.
struct ToolView : ::testing::Test {
    testkit::FakeD3D fake;
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;

    void SetUp() override
    {
        // The last argument 0 keeps a video driver already named in the environment. This has to
        // come before InitToolView, which needs the driver chosen.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const std::string home = testkit::WorkPath("view_home");
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        // The data home is emptied and then forced with overwrite 1, so neither the user's own
        // files nor those of an earlier run under this path take part.
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        fake.m_Adapters = {StandardAdapter("Test adapter", 0x1111)};
        g_pFake = &fake;
        // Unlike in Enumerate, the hook stays set until TearDown, so the tool meets the fake for
        // the whole test.
        SetDirect3DCreateHook(CreateFake);
        ASSERT_TRUE(InitToolView());
        SetToolViewKeepFrames(true);
        ASSERT_NE(CreateMainDialog(), nullptr);
        Frames(3);
    }
    void TearDown() override
    {
        // The dialog may already be gone when a test ends, hence the check. It is destroyed while
        // the view still exists.
        if (g_hMainDlg)
            DestroyDialogModel(g_hMainDlg);
        ShutdownToolView();
        SetDirect3DCreateHook(nullptr);
        SetToolViewKeepFrames(false);
        VrnResetInputState();
    }
    void Frames(int n)
    {
        // Only the last of the n frames is read back; the earlier ones let the view settle.
        for (int i = 0; i < n; ++i)
            RunToolFrame();
        ASSERT_TRUE(ReadToolViewPixels(&rgba, &w, &h));
    }
    DWORD Pixel(int x, int y) const
    {
        // Rows lie one after another with four bytes per pixel: with w = 10, the point (2, 1)
        // starts at byte 48. The result is 0xRRGGBB and the fourth byte is dropped. The point must
        // lie inside the picture.
        const unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        return (static_cast<DWORD>(p[0]) << 16) | (p[1] << 8) | p[2];
    }
    // Pixels clearly darker than the dialog face inside a rectangle: text.
    int DarkPixels(float x, float y, float cw, float ch) const
    {
        int n = 0;
        for (int yy = static_cast<int>(y); yy < static_cast<int>(y + ch) && yy < h; ++yy)
            for (int xx = static_cast<int>(x); xx < static_cast<int>(x + cw) && xx < w; ++xx) {
                const DWORD p = Pixel(xx, yy);
                // The three channels are summed: 99 each gives 297 and counts as dark, a mid grey
                // of 128 each gives 384 and does not.
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300)
                    ++n;
            }
        return n;
    }
    void Save(const char* pszName)
    {
        std::vector<DWORD> px(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = Pixel(static_cast<int>(i % w), static_cast<int>(i / w));
        EXPECT_TRUE(testkit::WritePng(pszName, px, w, h));
    }
    // dx and dy are the origin, in window pixels, of the dialog that owns the control. The control
    // must be visible and drawn with dark text, since a greyed one would fail the last check.
    void ExpectPlaced(const CDialogModel* d, int nId, float dx, float dy)
    {
        float x, y, cw, ch;
        ASSERT_TRUE(GetControlScreenRect(d, nId, &x, &y, &cw, &ch)) << nId;
        const SControl* c = d->Find(nId);
        EXPECT_FLOAT_EQ(x, dx + c->x * TOOL_DIALOG_SCALE) << nId;
        EXPECT_FLOAT_EQ(y, dy + c->y * TOOL_DIALOG_SCALE) << nId;
        EXPECT_FLOAT_EQ(cw, c->w * TOOL_DIALOG_SCALE) << nId;
        EXPECT_GT(DarkPixels(x, y, cw, ch), 4) << "no text in control " << nId;
    }
    // Move, press and release each get a frame of their own, so the view sees the pointer over the
    // control before the button goes down.
    void Click(float x, float y)
    {
        SDL_Window* win = GetToolViewWindow();
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(win);
        e.motion.x = static_cast<int>(x);
        e.motion.y = static_cast<int>(y);
        SDL_PushEvent(&e);
        Frames(1);
        // SDL_Event is a union, so the motion fields are cleared before the button fields are
        // filled.
        e = {};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(win);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = static_cast<int>(x);
        e.button.y = static_cast<int>(y);
        SDL_PushEvent(&e);
        Frames(1);
        // Window, button and position stay from the press, so the release lands on the same
        // control.
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        Frames(2);
    }
};

}  // namespace

TEST_F(ToolView, PagesArePlacedAtTheirDialogUnits)
{
    ASSERT_EQ(w, static_cast<int>(211 * TOOL_DIALOG_SCALE));
    ASSERT_EQ(h, static_cast<int>(309 * TOOL_DIALOG_SCALE));
    Save("tool_video.png");
    for (int id : {1014, 1105, 1103, 1104})
        ExpectPlaced(g_hMainDlg, id, 0, 0);
    // Page positions are in dialog units relative to the main dialog, so they are scaled like the
    // controls.
    const float px = g_VideoPage.m_hWnd->m_nX * TOOL_DIALOG_SCALE, py = g_VideoPage.m_hWnd->m_nY * TOOL_DIALOG_SCALE;
    for (int id : {1000, 1002, 1006, 1009, 1010, 1007, 1011, 1032, 1035})
        ExpectPlaced(g_VideoPage.m_hWnd, id, px, py);
    // A spot of the tab's display area with no control keeps the face colour.
    EXPECT_EQ(DarkPixels(px + 180 * TOOL_DIALOG_SCALE, py + 150 * TOOL_DIALOG_SCALE, 20, 20), 0);

    ChooseTab(g_hMainDlg, 1037, 1);
    Frames(2);
    Save("tool_sound.png");
    for (int id : {1026, 1034, 1036, 1030})
        ExpectPlaced(g_SoundPage.m_hWnd, id, px, py);
    float x, y, cw, ch;
    // A control of a page that is no longer the chosen tab has no screen rectangle.
    EXPECT_FALSE(GetControlScreenRect(g_VideoPage.m_hWnd, 1000, &x, &y, &cw, &ch));

    ChooseTab(g_hMainDlg, 1037, 2);
    Frames(2);
    Save("tool_keyboard.png");
    // The keyboard page sits inside the input page, which sits inside the main dialog, so the two
    // offsets add up.
    const float ix = px + g_KeyboardPage.m_hWnd->m_nX * TOOL_DIALOG_SCALE;
    const float iy = py + g_KeyboardPage.m_hWnd->m_nY * TOOL_DIALOG_SCALE;
    for (int id : {1055, 1080, 1070, 1102, 1060, 1050})
        ExpectPlaced(g_KeyboardPage.m_hWnd, id, ix, iy);
    // The input page's own controls stay visible around the nested page and are measured from its
    // origin, not from the nested one.
    for (int id : {1053, 1045, 1051})
        ExpectPlaced(g_InputPage.m_hWnd, id, px, py);

    ChooseTab(g_InputPage.m_hWnd, 1048, 1);
    Frames(2);
    Save("tool_mouse.png");
    for (int id : {1019, 1075, 1044, 1039})
        ExpectPlaced(g_MousePage.m_hWnd, id, ix, iy);

    ChooseTab(g_InputPage.m_hWnd, 1048, 2);
    Frames(2);
    Save("tool_gamepad.png");
    // Without controllers only the refresh button is live.
    for (int id : {1073})
        ExpectPlaced(g_GamePadPage.m_hWnd, id, ix, iy);
}

TEST_F(ToolView, RunningCaptureAndAClickThroughTheView)
{
    ChooseTab(g_hMainDlg, 1037, 2);
    Frames(2);
    float x, y, cw, ch;
    ASSERT_TRUE(GetControlScreenRect(g_KeyboardPage.m_hWnd, 1080, &x, &y, &cw, &ch));
    // Proves that the slot shows text beforehand; otherwise finding no dark pixels later would
    // mean nothing.
    const int before = DarkPixels(x, y, cw, ch);
    EXPECT_GT(before, 4);  // "Space"
    ASSERT_TRUE(GetControlScreenRect(g_KeyboardPage.m_hWnd, 1055, &x, &y, &cw, &ch));
    Click(x + cw / 2, y + ch / 2);
    EXPECT_TRUE(IsCaptureActive());
    EXPECT_FALSE(g_KeyboardPage.m_hWnd->IsEnabled(1057));
    // The capture advances by timer, so real time has to pass before the next frame can serve it.
    SDL_Delay(20);
    Frames(1);  // nothing held: the capture is armed
    Save("tool_capture.png");
    ASSERT_TRUE(GetControlScreenRect(g_KeyboardPage.m_hWnd, 1080, &x, &y, &cw, &ch));
    EXPECT_EQ(DarkPixels(x, y, cw, ch), 0);  // the slot's name is cleared
    // Greyed slot buttons draw grey text, no black.
    ASSERT_TRUE(GetControlScreenRect(g_KeyboardPage.m_hWnd, 1057, &x, &y, &cw, &ch));
    // Two pixels are left out on each side to keep the button's border out of the count.
    EXPECT_LT(DarkPixels(x + 2, y + 2, cw - 4, ch - 4), 3);
    // Enter does not press "ゲーム開始" during a capture.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(GetToolViewWindow());
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.sym = SDLK_RETURN;
    SDL_PushEvent(&e);
    Frames(2);
    ASSERT_NE(g_hMainDlg, nullptr);
    SDL_Delay(20);
    Frames(1);  // the timer takes Enter and refuses it
    // The first slot still holds its old code, so the refused key changed nothing.
    EXPECT_EQ(g_KeyboardPage.m_byKeys[0], 0x20);
    // The event still carries Enter's window and key, so only the type changes. The end of the
    // capture is checked after this release.
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    SDL_Delay(20);
    Frames(2);
    EXPECT_FALSE(IsCaptureActive());

    // A click on a check box of the sound page reaches the model.
    ChooseTab(g_hMainDlg, 1037, 1);
    Frames(2);
    ASSERT_TRUE(GetControlScreenRect(g_SoundPage.m_hWnd, 1034, &x, &y, &cw, &ch));
    // The box is at the left end of the control, so the click goes there and not to the centre.
    Click(x + 8, y + ch / 2);
    EXPECT_TRUE(g_SoundPage.m_hWnd->IsChecked(1034));
    EXPECT_FALSE(g_SoundPage.m_hWnd->IsEnabled(1017));
}
