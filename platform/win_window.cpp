// Windows on SDL2. Each HWND is a record of ours holding the Win32 view of
// the window (class, styles, outer rectangle) and the SDL window that shows
// its client area. SDL events become posted WM_* messages; key and button
// state is kept here from the same events, so that GetAsyncKeyState and the
// DirectInput layer agree with the messages.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/input_script.h"
#include "sjis.h"
#include "win_sync.h"
#include "win_window.h"

namespace {

// Stored in g_classes under the lower-cased name; the field name keeps the spelling it was
// registered with, which CreateWindowExA copies into each window's record.
struct SWindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
};

// The address of a record is its HWND, so a record must stay where it was allocated for as long as
// the window exists. DestroyWindow frees the SDL window and then the record.
struct SWindow {
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG userData = 0;
    RECT rcWindow{}; // outer rectangle, screen coordinates
    SDL_Window* pSdl = nullptr;
    // Matches SDL events to the record in VrnWindowFromSdlId; 0 is SDL's "no window" and matches
    // nothing there.
    uint32_t sdlId = 0;
    int logicalW = 0, logicalH = 0; // 0: the SDL window's own size
    // Shown over the whole desktop by the Direct3D layer: the client area
    // is then the display the program asked for, at (0, 0).
    bool bFullScreen = false;
};

// Keyed by Lower(name), so that class names compare without regard to ASCII case, as in Win32.
std::map<std::string, SWindowClass> g_classes;
// Held by unique_ptr so that growing or erasing in the vector leaves the other records at their
// addresses, which are in use as handles.
std::vector<std::unique_ptr<SWindow>> g_windows;
// Activate sets both handles together before it posts anything, so a handler that runs later
// already sees the new state. DestroyWindow clears whichever of them names the dying window.
HWND g_hActive = nullptr;
HWND g_hFocus = nullptr;

// The cursor shows while this is 0 or more: two ShowCursor(FALSE) calls take it to -2 and need two
// ShowCursor(TRUE) calls to undo. SetCursor(nullptr) hides it independently through g_bCursorNull.
int g_nShowCursorCount = 0;
bool g_bCursorNull = false;
// Screen position in the program's pixels: the client area's origin plus the client pixel, after
// any scaling of the picture is undone. SetCursorPos stores its point here unchanged.
POINT g_ptCursor{};

// Indexed by virtual key, 1 while down. SDL keys fill the left and right codes of Shift, Ctrl and
// Alt; the generic codes are filled when keybd_event is given one, so VkDown looks at all three.
BYTE g_vkDown[256];
// Indexed by DirectInput scan code, 0x80 while down, the form a DirectInput keyboard state has.
// VrnKeyStateByScanCode hands out this array itself.
BYTE g_scanDown[256];
// The current buttons: bit 0 left, 1 right, 2 middle, 3 and 4 the X buttons, as MouseButtonBit
// numbers them.
DWORD g_dwButtons = 0;
// Button states the DirectInput mouse has not read yet, oldest first. A read
// moves on by one, so a click shorter than a frame still shows as one press.
std::deque<DWORD> g_buttonQueue;
// The state last handed out by VrnTakeMouseButtons, repeated while the queue is empty. It also
// takes in states that drop off a full queue.
DWORD g_dwButtonsRead = 0;
// Bounds the queue when nobody reads the mouse; beyond it the oldest state counts as read.
constexpr size_t kMaxQueuedButtons = 64;
// Motion summed since the last VrnTakeMouseMotion. x and y are SDL's relative counts, not scaled
// to client pixels; z is in units of WHEEL_DELTA.
LONG g_lMouseDx = 0, g_lMouseDy = 0, g_lMouseDz = 0;

// Read when a window is created, so a change has no effect on windows that exist already.
bool g_bOpenGLWindows = true;
bool g_bWorkAreaOverride = false;
// Meaningful while g_bWorkAreaOverride is true.
RECT g_rcWorkArea{};

// The flag is true for an added device. The number is SDL's "which": a device index when added,
// but an instance id when removed, so the two must not be compared.
void (*g_pfnJoystickHook)(bool, int32_t) = nullptr;
// Sees polled events before they are translated; scripted events do not pass through it.
void (*g_pfnEventObserver)(const SDL_Event&) = nullptr;

// Non-client metrics of the classic Windows theme; the window manager draws
// the real frame, these only keep the Win32 arithmetic of the callers whole.
constexpr LONG kCaption = 19;
constexpr LONG kMenu = 19;
constexpr LONG kDlgFrame = 3;
constexpr LONG kThickFrame = 4;
constexpr LONG kBorder = 1;

// Compares addresses and does not dereference h, so a null, foreign or already destroyed handle
// may be passed in. The other functions rely on this as their handle check.
SWindow* Find(HWND h)
{
    for (auto& w : g_windows)
        if (reinterpret_cast<HWND>(w.get()) == h)
            return w.get();
    return nullptr;
}

HWND HandleOf(SWindow* w) { return reinterpret_cast<HWND>(w); }

// Changes A to Z alone, whatever the locale, so a key made at registration matches one made later.
std::string Lower(std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Frame widths between the outer rectangle and the client area. A captioned window gets 3 on the
// left, right and bottom and 3 + 19 = 22 on top, so a 640 x 480 client area needs an outer size of
// 646 x 505. A menu adds 19 more on top.
RECT Insets(DWORD style, DWORD exStyle, bool menu)
{
    RECT r{0, 0, 0, 0};
    LONG frame = 0;
    // WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window takes this branch even when
    // it also has WS_THICKFRAME.
    if (style & WS_DLGFRAME)
        frame = kDlgFrame;
    else if (style & WS_THICKFRAME)
        frame = kThickFrame;
    else if (style & WS_BORDER)
        frame = kBorder;
    r.left = r.right = r.top = r.bottom = frame;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; both must be set, or a plain border would
    // count as a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        r.top += kCaption;
    if (menu)
        r.top += kMenu;
    (void)exStyle;
    return r;
}

// The one place that turns a record into its client area in screen coordinates; sizes, messages
// and cursor positions are all built on it. The menu is left out, as GetMenu reports none.
RECT ClientScreenRect(const SWindow& w)
{
    if (w.bFullScreen) {
        // Full screen ignores rcWindow, which still holds the windowed place. Without a logical
        // size the SDL window's present size stands in.
        int cw = w.logicalW, ch = w.logicalH;
        if (cw <= 0 || ch <= 0)
            SDL_GetWindowSize(w.pSdl, &cw, &ch);
        return RECT{0, 0, cw, ch};
    }
    RECT in = Insets(w.style, w.exStyle, false);
    RECT r{w.rcWindow.left + in.left, w.rcWindow.top + in.top, w.rcWindow.right - in.right,
           w.rcWindow.bottom - in.bottom};
    // An outer rectangle smaller than its frame gives an empty client area instead of a negative
    // one: with a frame of 3, left 10 and right 14 become 13 and 11, and right is raised to 13.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// The client area's size in the pixels the program works in.
POINT ClientExtent(const SWindow& w)
{
    // The logical size is what mouse positions are expressed in, so it comes before the size of
    // the window on the screen.
    if (w.logicalW > 0 && w.logicalH > 0)
        return POINT{w.logicalW, w.logicalH};
    const RECT c = ClientScreenRect(w);
    return POINT{c.right - c.left, c.bottom - c.top};
}

bool VideoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The offscreen driver has one display of 1024 x 768; VRN_DESKTOP_SIZE
// ("1280x1024") gives a headless run another desktop, so that larger window
// sizes and full screen with bars can be run without a display.
bool SimulatedDesktop(int* pW, int* pH)
{
    const char* pszSize = std::getenv("VRN_DESKTOP_SIZE");
    // The driver has a name only once video is running, so before InitVideo the variable has no
    // effect.
    const char* pszDriver = VideoReady() ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!pszSize || !pszDriver || std::strcmp(pszDriver, "offscreen") != 0)
        return false;
    int w = 0, h = 0;
    char x = 0;
    // All three conversions must succeed and the size must lie between 320 x 240 and 16384 x
    // 16384. On any failure the outputs stay untouched, which SystemParametersInfoA relies on for
    // its default.
    if (std::sscanf(pszSize, "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 320 || h < 240 || w > 16384 ||
        h > 16384)
        return false;
    *pW = w;
    *pH = h;
    return true;
}

// May be called repeatedly. CreateWindowExA and SystemParametersInfoA both come through here, so
// whichever runs first starts SDL.
bool InitVideo()
{
    // Video may have been started elsewhere; the event pump still has to be installed, or no SDL
    // event would become a message.
    if (VideoReady()) {
        VrnSetEventPump(VrnPumpPlatformEvents);
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "vrn: cannot start the video system: %s\n", SDL_GetError());
        return false;
    }
    VrnSetEventPump(VrnPumpPlatformEvents);
    // Keys are game buttons here, not text: no input method in the way.
    SDL_StopTextInput();
    return true;
}

// Does nothing before video is up. CreateWindowExA calls it again, so a cursor hidden before the
// first window existed is hidden then.
void ApplySdlCursor()
{
    if (VideoReady())
        SDL_ShowCursor(VrnIsSystemCursorShown() ? SDL_ENABLE : SDL_DISABLE);
}

// Moves the SDL window so that it shows the client area of the record.
// A captioned window the Direct3D layer scales its picture into may be
// resized by the user.
void ApplyResizable(SWindow& w)
{
    // Testing the width is enough: VrnSetLogicalClientSize sets both dimensions or clears both.
    if (w.pSdl)
        SDL_SetWindowResizable(w.pSdl, (w.style & WS_CAPTION) && w.logicalW > 0 ? SDL_TRUE : SDL_FALSE);
}

// Pushes the record's client area to the SDL window. It must be called after a change to the style
// or the outer rectangle; the messages to the program are left to the caller.
void SyncSdlGeometry(SWindow& w)
{
    if (!w.pSdl)
        return;
    ApplyResizable(w);
    // The windowed geometry must not disturb a full-screen window. VrnShowFullScreen clears the
    // flag and calls this again on the way back.
    if (w.bFullScreen)
        return;
    RECT c = ClientScreenRect(w);
    // An SDL window needs at least one pixel each way, while the record's client area may be
    // empty.
    int cw = std::max<LONG>(1, c.right - c.left), ch = std::max<LONG>(1, c.bottom - c.top);
    int curW = 0, curH = 0, curX = 0, curY = 0;
    SDL_GetWindowSize(w.pSdl, &curW, &curH);
    SDL_GetWindowPosition(w.pSdl, &curX, &curY);
    // Size and position are requested when they differ, so an unchanged window is not asked to
    // move or resize again.
    if (curW != cw || curH != ch)
        SDL_SetWindowSize(w.pSdl, cw, ch);
    if (curX != c.left || curY != c.top)
        SDL_SetWindowPosition(w.pSdl, c.left, c.top);
    SDL_SetWindowBordered(w.pSdl, (w.style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
}

// Where the client area's pixels lie in the SDL window: the picture the
// program draws at its own size, scaled to fit the window with its shape
// kept and centred (the Direct3D layer presents it so). Without a size of
// its own the client area is the SDL window, pixel for pixel.
struct SClientView {
    int w, h;      // client pixels
    double ox, oy; // the picture's top-left corner, window coordinates
    double sx, sy; // window coordinates per client pixel
};

// False means that no scaling applies and the caller keeps its coordinates. Example: a 1280 x 720
// window with an equal drawable and a 640 x 480 picture gives a fit 960 wide at x = 160, so ox =
// 160, oy = 0 and sx = sy = 1.5.
bool GetClientView(const SWindow& w, SClientView* pView)
{
    if (w.logicalW <= 0 || w.logicalH <= 0 || !w.pSdl)
        return false;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w.pSdl, &ww, &wh);
    if (ww <= 0 || wh <= 0)
        return false;
    // On a high-density display the drawable has more pixels than the window has coordinates. The
    // fit is made in drawable pixels, and kx and ky bring it back to window coordinates.
    SDL_GL_GetDrawableSize(w.pSdl, &dw, &dh);
    // Without a usable drawable size, one pixel per window coordinate is assumed.
    if (dw <= 0 || dh <= 0) {
        dw = ww;
        dh = wh;
    }
    const RECT r = VrnFitPicture(dw, dh, w.logicalW, w.logicalH);
    const double kx = static_cast<double>(ww) / dw, ky = static_cast<double>(wh) / dh;
    pView->w = w.logicalW;
    pView->h = w.logicalH;
    pView->ox = r.left * kx;
    pView->oy = r.top * ky;
    pView->sx = (r.right - r.left) * kx / w.logicalW;
    pView->sy = (r.bottom - r.top) * ky / w.logicalH;
    // In a tiny window the fitted picture can round to nothing: 640 x 480 into 1 x 1 gives a
    // height of 0. WindowToClient divides by these scales, so such a view is refused.
    return pView->sx > 0 && pView->sy > 0;
}

// A point of the SDL window in client pixels: the pixel under the point's
// centre; a point on the bars beside the picture is taken to its edge.
void WindowToClient(const SWindow& w, int& x, int& y)
{
    // With ox = 160 and a scale of 1.5, window x = 400 gives (400.5 - 160) / 1.5 = 160.3, client
    // pixel 160. x = 50, on the left bar, gives -73 and is clamped to 0.
    SClientView v;
    if (!GetClientView(w, &v))
        return;
    x = std::clamp(static_cast<int>(std::floor((x + 0.5 - v.ox) / v.sx)), 0, v.w - 1);
    y = std::clamp(static_cast<int>(std::floor((y + 0.5 - v.oy) / v.sy)), 0, v.h - 1);
}

// The SDL window's point under the centre of a client pixel.
void ClientToWindow(const SWindow& w, int& x, int& y)
{
    // The reverse of WindowToClient: with ox = 160 and a scale of 1.5, client x = 160 gives 160 +
    // 160.5 * 1.5 = 400.75, window x 400, which maps back to 160.
    SClientView v;
    if (!GetClientView(w, &v))
        return;
    x = static_cast<int>(std::floor(v.ox + (x + 0.5) * v.sx));
    y = static_cast<int>(std::floor(v.oy + (y + 0.5) * v.sy));
}

// Each coordinate is cut to 16 bits, so a negative one survives as two's complement (-5 becomes
// 0xFFFB) and the receiver has to sign-extend it.
LPARAM PackPoint(LONG x, LONG y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Sent, not posted, so that the window procedure has seen the new geometry before SetWindowPos
// returns. Both messages carry the client area, not the outer rectangle.
void SendMoveSize(SWindow& w, bool moved, bool sized)
{
    // Taken once before the first message, so a WM_MOVE handler that changes the window does not
    // alter the size packed below.
    RECT c = ClientScreenRect(w);
    HWND h = HandleOf(&w);
    if (moved)
        SendMessageA(h, WM_MOVE, 0, PackPoint(c.left, c.top));
    if (sized)
        SendMessageA(h, WM_SIZE, 0, PackPoint(c.right - c.left, c.bottom - c.top));
}

// ---- key tables ----

struct SKeyMap {
    int sdl;
    BYTE scan; // DirectInput scan code (0x80 = extended)
    BYTE vk;
};

// The order matters where a virtual key or scan code occurs twice, as the reverse tables keep the
// first entry: VK_RETURN maps to 0x1C, the main Enter, and not to the keypad's 0x9C; 0xDC maps to
// 0x2B and not to 0x7D.
constexpr SKeyMap kKeys[] = {
    {SDL_SCANCODE_A, 0x1E, 'A'}, {SDL_SCANCODE_B, 0x30, 'B'}, {SDL_SCANCODE_C, 0x2E, 'C'},
    {SDL_SCANCODE_D, 0x20, 'D'}, {SDL_SCANCODE_E, 0x12, 'E'}, {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'}, {SDL_SCANCODE_H, 0x23, 'H'}, {SDL_SCANCODE_I, 0x17, 'I'},
    {SDL_SCANCODE_J, 0x24, 'J'}, {SDL_SCANCODE_K, 0x25, 'K'}, {SDL_SCANCODE_L, 0x26, 'L'},
    {SDL_SCANCODE_M, 0x32, 'M'}, {SDL_SCANCODE_N, 0x31, 'N'}, {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'}, {SDL_SCANCODE_Q, 0x10, 'Q'}, {SDL_SCANCODE_R, 0x13, 'R'},
    {SDL_SCANCODE_S, 0x1F, 'S'}, {SDL_SCANCODE_T, 0x14, 'T'}, {SDL_SCANCODE_U, 0x16, 'U'},
    {SDL_SCANCODE_V, 0x2F, 'V'}, {SDL_SCANCODE_W, 0x11, 'W'}, {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_Y, 0x15, 'Y'}, {SDL_SCANCODE_Z, 0x2C, 'Z'},
    {SDL_SCANCODE_1, 0x02, '1'}, {SDL_SCANCODE_2, 0x03, '2'}, {SDL_SCANCODE_3, 0x04, '3'},
    {SDL_SCANCODE_4, 0x05, '4'}, {SDL_SCANCODE_5, 0x06, '5'}, {SDL_SCANCODE_6, 0x07, '6'},
    {SDL_SCANCODE_7, 0x08, '7'}, {SDL_SCANCODE_8, 0x09, '8'}, {SDL_SCANCODE_9, 0x0A, '9'},
    {SDL_SCANCODE_0, 0x0B, '0'},
    {SDL_SCANCODE_RETURN, 0x1C, VK_RETURN}, {SDL_SCANCODE_ESCAPE, 0x01, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, 0x0E, VK_BACK}, {SDL_SCANCODE_TAB, 0x0F, VK_TAB},
    {SDL_SCANCODE_SPACE, 0x39, VK_SPACE}, {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, 0xBB}, {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD}, {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0x2B, 0xDC}, {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE}, {SDL_SCANCODE_GRAVE, 0x29, 0xC0},
    {SDL_SCANCODE_COMMA, 0x33, 0xBC}, {SDL_SCANCODE_PERIOD, 0x34, 0xBE}, {SDL_SCANCODE_SLASH, 0x35, 0xBF},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, VK_CAPITAL},
    {SDL_SCANCODE_F1, 0x3B, 0x70}, {SDL_SCANCODE_F2, 0x3C, 0x71}, {SDL_SCANCODE_F3, 0x3D, 0x72},
    {SDL_SCANCODE_F4, 0x3E, 0x73}, {SDL_SCANCODE_F5, 0x3F, 0x74}, {SDL_SCANCODE_F6, 0x40, 0x75},
    {SDL_SCANCODE_F7, 0x41, 0x76}, {SDL_SCANCODE_F8, 0x42, 0x77}, {SDL_SCANCODE_F9, 0x43, 0x78},
    {SDL_SCANCODE_F10, 0x44, 0x79}, {SDL_SCANCODE_F11, 0x57, 0x7A}, {SDL_SCANCODE_F12, 0x58, 0x7B},
    {SDL_SCANCODE_F13, 0x64, 0x7C}, {SDL_SCANCODE_F14, 0x65, 0x7D}, {SDL_SCANCODE_F15, 0x66, 0x7E},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, 0x46, VK_SCROLL},
    {SDL_SCANCODE_PAUSE, 0xC5, VK_PAUSE}, {SDL_SCANCODE_INSERT, 0xD2, VK_INSERT},
    {SDL_SCANCODE_HOME, 0xC7, VK_HOME}, {SDL_SCANCODE_PAGEUP, 0xC9, VK_PRIOR},
    {SDL_SCANCODE_DELETE, 0xD3, VK_DELETE}, {SDL_SCANCODE_END, 0xCF, VK_END},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, VK_NEXT}, {SDL_SCANCODE_RIGHT, 0xCD, VK_RIGHT},
    {SDL_SCANCODE_LEFT, 0xCB, VK_LEFT}, {SDL_SCANCODE_DOWN, 0xD0, VK_DOWN}, {SDL_SCANCODE_UP, 0xC8, VK_UP},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, VK_NUMLOCK}, {SDL_SCANCODE_KP_DIVIDE, 0xB5, VK_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, VK_MULTIPLY}, {SDL_SCANCODE_KP_MINUS, 0x4A, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, 0x4E, VK_ADD}, {SDL_SCANCODE_KP_ENTER, 0x9C, VK_RETURN},
    {SDL_SCANCODE_KP_1, 0x4F, VK_NUMPAD1}, {SDL_SCANCODE_KP_2, 0x50, VK_NUMPAD2},
    {SDL_SCANCODE_KP_3, 0x51, VK_NUMPAD3}, {SDL_SCANCODE_KP_4, 0x4B, VK_NUMPAD4},
    {SDL_SCANCODE_KP_5, 0x4C, VK_NUMPAD5}, {SDL_SCANCODE_KP_6, 0x4D, VK_NUMPAD6},
    {SDL_SCANCODE_KP_7, 0x47, VK_NUMPAD7}, {SDL_SCANCODE_KP_8, 0x48, VK_NUMPAD8},
    {SDL_SCANCODE_KP_9, 0x49, VK_NUMPAD9}, {SDL_SCANCODE_KP_0, 0x52, VK_NUMPAD0},
    {SDL_SCANCODE_KP_PERIOD, 0x53, VK_DECIMAL}, {SDL_SCANCODE_KP_EQUALS, 0x8D, 0x92},
    {SDL_SCANCODE_KP_COMMA, 0xB3, 0xC2}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
    {SDL_SCANCODE_APPLICATION, 0xDD, VK_APPS},
    // Japanese 106-key keyboard: ro, katakana/hiragana, yen, henkan, muhenkan.
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, 0xC1}, {SDL_SCANCODE_INTERNATIONAL2, 0x70, VK_KANA},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, 0xDC}, {SDL_SCANCODE_INTERNATIONAL4, 0x79, VK_CONVERT},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, VK_NONCONVERT}, {SDL_SCANCODE_LANG5, 0x94, VK_KANJI},
    {SDL_SCANCODE_LCTRL, 0x1D, VK_LCONTROL}, {SDL_SCANCODE_LSHIFT, 0x2A, VK_LSHIFT},
    {SDL_SCANCODE_LALT, 0x38, VK_LMENU}, {SDL_SCANCODE_LGUI, 0xDB, VK_LWIN},
    {SDL_SCANCODE_RCTRL, 0x9D, VK_RCONTROL}, {SDL_SCANCODE_RSHIFT, 0x36, VK_RSHIFT},
    {SDL_SCANCODE_RALT, 0xB8, VK_RMENU}, {SDL_SCANCODE_RGUI, 0xDC, VK_RWIN},
};

// Lookup tables in both directions, built from kKeys. An entry of 0 means that there is no such
// key, and KeyTransition skips the part whose code is 0.
struct SKeyTables {
    BYTE scanOfSdl[SDL_NUM_SCANCODES]{};
    BYTE vkOfSdl[SDL_NUM_SCANCODES]{};
    BYTE scanOfVk[256]{};
    BYTE vkOfScan[256]{};
    SKeyTables()
    {
        for (const auto& k : kKeys) {
            scanOfSdl[k.sdl] = k.scan;
            vkOfSdl[k.sdl] = k.vk;
            // The first entry wins, so a later duplicate in kKeys does not replace the usual key.
            if (!scanOfVk[k.vk])
                scanOfVk[k.vk] = k.scan;
            if (!vkOfScan[k.scan])
                vkOfScan[k.scan] = k.vk;
        }
        // kKeys lists just the left and right modifiers; the generic codes get the left key's scan
        // code.
        scanOfVk[VK_SHIFT] = 0x2A;
        scanOfVk[VK_CONTROL] = 0x1D;
        scanOfVk[VK_MENU] = 0x38;
    }
};

// Built on first use, so it can also be called while static objects are still being constructed.
const SKeyTables& Tables()
{
    static const SKeyTables t;
    return t;
}

// Window messages carry the generic modifier code, while g_vkDown tells left from right.
BYTE GenericVk(BYTE vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

// A generic modifier is down if either side is, or if keybd_event pressed the generic code itself.
// Mouse buttons come from g_dwButtons, as button events do not touch g_vkDown.
bool VkDown(int vk)
{
    switch (vk) {
    case VK_SHIFT:
        return g_vkDown[VK_LSHIFT] || g_vkDown[VK_RSHIFT] || g_vkDown[VK_SHIFT];
    case VK_CONTROL:
        return g_vkDown[VK_LCONTROL] || g_vkDown[VK_RCONTROL] || g_vkDown[VK_CONTROL];
    case VK_MENU:
        return g_vkDown[VK_LMENU] || g_vkDown[VK_RMENU] || g_vkDown[VK_MENU];
    case VK_LBUTTON:
        return g_dwButtons & 1;
    case VK_RBUTTON:
        return g_dwButtons & 2;
    case VK_MBUTTON:
        return g_dwButtons & 4;
    default:
        // The range test lets callers pass any int, as GetAsyncKeyState does.
        return vk >= 0 && vk < 256 && g_vkDown[vk];
    }
}

// Records one key transition and posts the message Windows would send:
// with Alt held (and no Ctrl) keys become system keys, as does F10.
void KeyTransition(HWND target, BYTE vk, BYTE scan, bool down, bool repeat)
{
    // Read before the table is overwritten: it becomes the "previously down" bit of the message.
    bool wasDown = vk && g_vkDown[vk];
    // An auto-repeat leaves both tables alone. So after VrnResetInputState a key that is still
    // held stays up here until it is pressed anew.
    if (!repeat) {
        if (vk)
            g_vkDown[vk] = down ? 1 : 0;
        if (scan)
            g_scanDown[scan] = down ? 0x80 : 0;
    }
    // The state is recorded even with no window to tell, so polling through GetAsyncKeyState or
    // the scan codes still works. A key without a virtual key changes the scan table alone.
    if (!target || !vk)
        return;
    // These read the state after the update, so a pressed Alt counts for its own message, while a
    // released one no longer does and needs altContext.
    bool alt = VkDown(VK_MENU);
    bool ctrl = VkDown(VK_CONTROL);
    BYTE gvk = GenericVk(vk);
    // Releasing Alt itself still counts as a system key.
    bool altContext = alt || (!down && gvk == VK_MENU);
    bool sys = (altContext && !ctrl) || gvk == VK_F10;
    // The lParam of a key message: repeat count 1, scan code in bits 16 to 22, extended key in bit
    // 24, Alt in bit 29, previously down in bit 30, release in bit 31. The up arrow, scan 0xC8,
    // gives 0x01480001 when pressed and 0xC1480001 when released.
    LPARAM lp = 1 | (static_cast<LPARAM>(scan & 0x7F) << 16);
    if (scan & 0x80)
        lp |= 1L << 24;
    if (altContext)
        lp |= 1L << 29;
    // A release has this bit set regardless of the table; a press has it if the key was already
    // down or is repeating.
    if (down ? (wasDown || repeat) : true)
        lp |= 1L << 30;
    if (!down)
        lp = static_cast<LPARAM>(static_cast<DWORD>(lp) | 0x80000000u);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    PostMessageA(target, msg, gvk, lp);
}

// Reads the state as it is now, so callers update g_dwButtons first: a left press then carries
// MK_LBUTTON and its release does not. The X buttons have no flag here.
WPARAM MouseKeyState()
{
    WPARAM w = 0;
    if (g_dwButtons & 1)
        w |= MK_LBUTTON;
    if (g_dwButtons & 2)
        w |= MK_RBUTTON;
    if (g_dwButtons & 4)
        w |= MK_MBUTTON;
    if (VkDown(VK_SHIFT))
        w |= MK_SHIFT;
    if (VkDown(VK_CONTROL))
        w |= MK_CONTROL;
    return w;
}

// Makes h both active and focused, and posts the loss to the old window ahead of the gain to the
// new one. If h is already active nothing is posted, so SDL's focus event following a
// SetForegroundWindow has no second effect.
void Activate(HWND h)
{
    if (g_hActive == h)
        return;
    HWND old = g_hActive;
    g_hActive = h;
    g_hFocus = h;
    if (old && Find(old))
        PostMessageA(old, WM_ACTIVATEAPP, FALSE, 0);
    if (h)
        PostMessageA(h, WM_ACTIVATEAPP, TRUE, 0);
}

// A loss reported for a window that is no longer the active one is ignored; otherwise it would
// wipe the input state of the window that took over.
void Deactivate(HWND h)
{
    if (g_hActive != h)
        return;
    g_hActive = nullptr;
    g_hFocus = nullptr;
    // Keys released while another program has the focus are never seen.
    VrnResetInputState();
    PostMessageA(h, WM_ACTIVATEAPP, FALSE, 0);
}

void HandleWindowEvent(const SDL_WindowEvent& e, bool& closePosted)
{
    HWND h = VrnWindowFromSdlId(e.windowID);
    SWindow* w = Find(h);
    // Events can still arrive for a window that was destroyed in the meantime; they are dropped.
    if (!w)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        PostMessageA(h, WM_CLOSE, 0, 0);
        // SDL follows the closing of its last window with SDL_QUIT. The flag keeps TranslateEvent
        // from posting a second WM_CLOSE for that.
        closePosted = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Activate(h);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Deactivate(h);
        break;
    // In full screen the record keeps the window's own place and size, to
    // go back to.
    case SDL_WINDOWEVENT_MOVED: {
        if (!w->bFullScreen) {
            // SDL reports the client area's corner, while the record holds the outer rectangle.
            // For a captioned window whose client area is at (100, 100) the outer corner is (97,
            // 78); the size is carried over.
            RECT in = Insets(w->style, w->exStyle, false);
            LONG ow = w->rcWindow.right - w->rcWindow.left, oh = w->rcWindow.bottom - w->rcWindow.top;
            w->rcWindow.left = e.data1 - in.left;
            w->rcWindow.top = e.data2 - in.top;
            w->rcWindow.right = w->rcWindow.left + ow;
            w->rcWindow.bottom = w->rcWindow.top + oh;
        }
        const RECT c = ClientScreenRect(*w);
        PostMessageA(h, WM_MOVE, 0, PackPoint(c.left, c.top));
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        if (!w->bFullScreen) {
            RECT in = Insets(w->style, w->exStyle, false);
            // The top-left corner stays and the outer size is rebuilt around the new client size:
            // 800 x 600 in a captioned window becomes 806 x 625.
            w->rcWindow.right = w->rcWindow.left + in.left + e.data1 + in.right;
            w->rcWindow.bottom = w->rcWindow.top + in.top + e.data2 + in.bottom;
        }
        // In full screen this is the logical size if one is set, so the program is told the
        // display size it asked for and not the desktop's.
        const RECT c = ClientScreenRect(*w);
        PostMessageA(h, WM_SIZE, 0, PackPoint(c.right - c.left, c.bottom - c.top));
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        PostMessageA(h, WM_PAINT, 0, 0);
        break;
    default:
        break;
    }
}

// SDL numbers the middle button before the right one; here right is bit 1 and middle bit 2, the
// order that kDown, kUp and VkDown expect.
int MouseButtonBit(Uint8 b)
{
    switch (b) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

void TranslateEvent(const SDL_Event& ev, bool& closePosted)
{
    switch (ev.type) {
    case SDL_QUIT:
        // Skipped if a close was already posted during this pump; otherwise every window is asked
        // to close.
        if (!closePosted)
            for (auto& w : g_windows)
                PostMessageA(HandleOf(w.get()), WM_CLOSE, 0, 0);
        closePosted = true;
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(ev.window, closePosted);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int sc = ev.key.keysym.scancode;
        // The scancode indexes the key tables below, so it must be inside them.
        if (sc < 0 || sc >= SDL_NUM_SCANCODES)
            break;
        HWND h = VrnWindowFromSdlId(ev.key.windowID);
        // An event without a window of ours goes to the focused window. With no focus either,
        // KeyTransition still records the key.
        if (!h)
            h = g_hFocus;
        KeyTransition(h, Tables().vkOfSdl[sc], Tables().scanOfSdl[sc], ev.type == SDL_KEYDOWN, ev.key.repeat != 0);
        break;
    }
    case SDL_MOUSEMOTION: {
        HWND h = VrnWindowFromSdlId(ev.motion.windowID);
        // Relative motion is summed even when the event belongs to no window of ours, since the
        // DirectInput side reads it without a window.
        g_lMouseDx += ev.motion.xrel;
        g_lMouseDy += ev.motion.yrel;
        if (SWindow* w = Find(h)) {
            // The cursor is kept as client origin plus client pixel, so that GetCursorPos followed
            // by ScreenToClient gives the same point as the message.
            RECT c = ClientScreenRect(*w);
            int x = ev.motion.x, y = ev.motion.y;
            WindowToClient(*w, x, y);
            g_ptCursor.x = c.left + x;
            g_ptCursor.y = c.top + y;
            // WM_SETCURSOR goes ahead of the move, as in Windows, so the program can choose its
            // cursor first.
            PostMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            PostMessageA(h, WM_MOUSEMOVE, MouseKeyState(), PackPoint(x, y));
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int bit = MouseButtonBit(ev.button.button);
        if (bit < 0)
            break;
        bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        if (down)
            g_dwButtons |= 1u << bit;
        else
            g_dwButtons &= ~(1u << bit);
        // Each transition is queued, not just the newest state: a press and release between two
        // reads leaves 1 and then 0 in the queue.
        g_buttonQueue.push_back(g_dwButtons);
        // The 65th unread state pushes out the oldest, which becomes the last one read, so the
        // reader's view still moves forward in order.
        if (g_buttonQueue.size() > kMaxQueuedButtons) {
            g_dwButtonsRead = g_buttonQueue.front();
            g_buttonQueue.pop_front();
        }
        HWND h = VrnWindowFromSdlId(ev.button.windowID);
        SWindow* w = Find(h);
        if (!w)
            break;
        RECT c = ClientScreenRect(*w);
        int x = ev.button.x, y = ev.button.y;
        WindowToClient(*w, x, y);
        g_ptCursor.x = c.left + x;
        g_ptCursor.y = c.top + y;
        static const UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        // The X buttons, bits 3 and 4, change the state and the queue but have no message here;
        // the bound also keeps the index inside the two tables.
        if (bit < 3)
            PostMessageA(h, down ? kDown[bit] : kUp[bit], MouseKeyState(), PackPoint(x, y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int y = ev.wheel.y;
        // With reversed scrolling SDL flips the sign; it is turned back so that a positive value
        // means away from the user.
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            y = -y;
        if (y == 0)
            break;
        g_lMouseDz += y * WHEEL_DELTA;
        HWND h = VrnWindowFromSdlId(ev.wheel.windowID);
        if (!h)
            h = g_hFocus;
        if (h) {
            // The distance travels in the high word as a signed 16-bit value, so a very large turn
            // is clamped instead of wrapping round to the other direction.
            int delta = std::clamp(y * WHEEL_DELTA, -32768, 32767);
            // Unlike the other mouse messages, WM_MOUSEWHEEL carries screen coordinates; they come
            // from the last motion or button event, or from SetCursorPos.
            PostMessageA(h, WM_MOUSEWHEEL, MAKEWPARAM(MouseKeyState(), static_cast<WORD>(delta)),
                         PackPoint(g_ptCursor.x, g_ptCursor.y));
        }
        break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        if (g_pfnJoystickHook)
            g_pfnJoystickHook(ev.type == SDL_JOYDEVICEADDED, ev.jdevice.which);
        break;
    default:
        break;
    }
}

} // namespace

// ---- classes ----

ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc)
        return 0;
    std::string key = Lower(wc->lpszClassName);
    if (g_classes.count(key))
        return 0; // already registered, as Windows answers
    SWindowClass c;
    c.name = wc->lpszClassName;
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    g_classes[key] = c;
    // The first class gets 0xC001, in the range Windows uses for named atoms. CreateWindowExA
    // finds a class by its name, not by this number.
    return static_cast<ATOM>(0xC000 + g_classes.size());
}

// Refused while a window of the class exists, and also FALSE for a name that is not registered.
BOOL UnregisterClassA(LPCSTR name, HINSTANCE)
{
    if (!name)
        return FALSE;
    std::string key = Lower(name);
    for (auto& w : g_windows)
        if (Lower(w->className) == key)
            return FALSE;
    return g_classes.erase(key) ? TRUE : FALSE;
}

// There are no resources in the program file; handles are only tokens.
HICON LoadIconA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HICON>(const_cast<char*>(name ? name : "")); }
// The name pointer itself becomes the handle and is not read, so MAKEINTRESOURCE values work too.
// A null name still gives a non-null handle, which matters because SetCursor(nullptr) hides the
// cursor.
HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) { return reinterpret_cast<HCURSOR>(const_cast<char*>(name ? name : "")); }

// The address of a static serves as a non-null token, the same one for whatever name is asked.
HMODULE GetModuleHandleA(LPCSTR)
{
    static char self;
    return reinterpret_cast<HMODULE>(&self);
}

// ---- windows ----

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, LPVOID)
{
    if (!className)
        return nullptr;
    auto cls = g_classes.find(Lower(className));
    if (cls == g_classes.end()) {
        std::fprintf(stderr, "vrn: CreateWindowExA: class '%s' is not registered\n", className);
        return nullptr;
    }
    if (!InitVideo())
        return nullptr;
    // The y that comes with CW_USEDEFAULT is not used, so both coordinates are set.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT || width <= 0)
        width = 640;
    if (height == CW_USEDEFAULT || height <= 0)
        height = 480;
    auto w = std::make_unique<SWindow>();
    w->className = cls->second.name;
    w->title = title ? title : "";
    w->style = style;
    w->exStyle = exStyle;
    // Position and size describe the outer rectangle, frame included; the SDL window created below
    // gets the client area worked out from it.
    w->rcWindow = RECT{x, y, x + width, y + height};
    RECT c = ClientScreenRect(*w);
    // Created hidden, so that the window does not appear before its WM_CREATE has been handled.
    Uint32 flags = SDL_WINDOW_HIDDEN | (g_bOpenGLWindows ? SDL_WINDOW_OPENGL : 0);
    if (!(style & WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    std::string utfTitle = VrnSjisToUtf8(w->title);
    int cw = std::max<LONG>(1, c.right - c.left), ch = std::max<LONG>(1, c.bottom - c.top);
    w->pSdl = SDL_CreateWindow(utfTitle.c_str(), c.left, c.top, cw, ch, flags);
    if (!w->pSdl) {
        // Without OpenGL the window still serves messages and input.
        w->pSdl = SDL_CreateWindow(utfTitle.c_str(), c.left, c.top, cw, ch, flags & ~SDL_WINDOW_OPENGL);
    }
    if (!w->pSdl) {
        std::fprintf(stderr, "vrn: cannot create the window: %s\n", SDL_GetError());
        return nullptr;
    }
    w->sdlId = SDL_GetWindowID(w->pSdl);
    HWND h = HandleOf(w.get());
    // The record has to be in the list before the window procedure runs, since calls made from
    // WM_CREATE look the handle up with Find. The move leaves w empty, hence Find(h) below; h
    // stays valid because the record itself does not move.
    g_windows.push_back(std::move(w));
    VrnSetWindowProc(h, cls->second.proc);
    VrnPublishWindow(h, cls->second.name, Find(h)->title);
    VrnStartInstanceServer();
    SendMessageA(h, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE)
        SDL_ShowWindow(Find(h)->pSdl);
    ApplySdlCursor();
    return h;
}

BOOL DestroyWindow(HWND h)
{
    SWindow* w = Find(h);
    if (!w)
        return FALSE;
    // WM_DESTROY goes out while the handle, the record and the SDL window still work, so the
    // handler can use them. The procedure is detached after that, and the record is erased last
    // because w points into it.
    SendMessageA(h, WM_DESTROY, 0, 0);
    VrnSetWindowProc(h, nullptr);
    VrnUnpublishWindow(h);
    if (g_hActive == h)
        g_hActive = nullptr;
    if (g_hFocus == h)
        g_hFocus = nullptr;
    SDL_DestroyWindow(w->pSdl);
    g_windows.erase(std::remove_if(g_windows.begin(), g_windows.end(),
                                   [&](const std::unique_ptr<SWindow>& p) { return p.get() == w; }),
                    g_windows.end());
    return TRUE;
}

BOOL IsWindow(HWND h) { return Find(h) ? TRUE : FALSE; }

// Closing runs in steps: Alt+F4 becomes WM_SYSCOMMAND, that becomes WM_CLOSE, and that destroys
// the window. Each step is sent as a message of its own, so the program's window procedure can
// stop it at any of them.
LRESULT DefWindowProcA(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the window to close.
        if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29)))
            SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // Windows keeps the low four bits of a system command for its own use, so they are masked
        // off before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageA(h, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETCURSOR:
        return FALSE;
    default:
        return 0;
    }
}

// Returns whether the window was visible before the call, as Win32 does, and not whether the call
// succeeded.
BOOL ShowWindow(HWND h, int cmd)
{
    SWindow* w = Find(h);
    if (!w)
        return FALSE;
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE:
        w->style &= ~WS_VISIBLE;
        SDL_HideWindow(w->pSdl);
        break;
    // A minimized window still counts as visible, so WS_VISIBLE is left as it is.
    case SW_MINIMIZE:
        SDL_MinimizeWindow(w->pSdl);
        break;
    case SW_RESTORE:
        SDL_RestoreWindow(w->pSdl);
        [[fallthrough]];
    default:
        w->style |= WS_VISIBLE;
        SDL_ShowWindow(w->pSdl);
        break;
    }
    return was;
}

BOOL UpdateWindow(HWND h) { return Find(h) ? TRUE : FALSE; }

BOOL SetWindowTextA(HWND h, LPCSTR text)
{
    SWindow* w = Find(h);
    if (!w)
        return FALSE;
    // The record keeps the program's own Shift-JIS bytes, which VrnFindLocalWindow compares; SDL
    // is given UTF-8.
    w->title = text ? text : "";
    VrnPublishWindow(h, w->className, w->title);
    SDL_SetWindowTitle(w->pSdl, VrnSjisToUtf8(w->title).c_str());
    return TRUE;
}

HMENU GetMenu(HWND) { return nullptr; }

// 0 answers an unknown window or index and can equally be a stored value.
LONG GetWindowLongA(HWND h, int index)
{
    SWindow* w = Find(h);
    if (!w)
        return 0;
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWL_USERDATA:
        return w->userData;
    default:
        return 0;
    }
}

LONG SetWindowLongA(HWND h, int index, LONG value)
{
    SWindow* w = Find(h);
    if (!w)
        return 0;
    LONG old = 0;
    switch (index) {
    case GWL_STYLE: {
        old = static_cast<LONG>(w->style);
        w->style = static_cast<DWORD>(value);
        // The outer rectangle stays and the client area follows the new frame: a captioned 646 x
        // 505 window with a 640 x 480 client area, once its frame is taken away, has a client area
        // of 646 x 505.
        SyncSdlGeometry(*w);
        // Shown or hidden when the bit flips, so that other style changes leave visibility alone.
        if ((w->style & WS_VISIBLE) && !(static_cast<DWORD>(old) & WS_VISIBLE))
            SDL_ShowWindow(w->pSdl);
        else if (!(w->style & WS_VISIBLE) && (static_cast<DWORD>(old) & WS_VISIBLE))
            SDL_HideWindow(w->pSdl);
        break;
    }
    case GWL_EXSTYLE:
        // Stored for reading back; Insets takes no account of the extended style, so the geometry
        // needs no update.
        old = static_cast<LONG>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    default:
        break;
    }
    return old;
}

BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!r)
        return FALSE;
    // Uses the same insets as ClientScreenRect, so without a menu the result leads back to the
    // requested client area: (0, 0, 640, 480) with a caption becomes (-3, -22, 643, 483).
    RECT in = Insets(style, exStyle, menu != FALSE);
    r->left -= in.left;
    r->top -= in.top;
    r->right += in.right;
    r->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL SetWindowPos(HWND h, HWND, int x, int y, int cx, int cy, UINT flags)
{
    SWindow* w = Find(h);
    if (!w)
        return FALSE;
    // Kept to tell afterwards which of WM_MOVE and WM_SIZE is due.
    RECT old = w->rcWindow;
    if (!(flags & SWP_NOMOVE)) {
        // The move carries the present size along, so with SWP_NOSIZE the window keeps it;
        // otherwise the size is then set from the new corner.
        LONG ow = w->rcWindow.right - w->rcWindow.left, oh = w->rcWindow.bottom - w->rcWindow.top;
        w->rcWindow = RECT{x, y, x + ow, y + oh};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rcWindow.right = w->rcWindow.left + std::max(0, cx);
        w->rcWindow.bottom = w->rcWindow.top + std::max(0, cy);
    }
    if (flags & SWP_SHOWWINDOW) {
        w->style |= WS_VISIBLE;
        SDL_ShowWindow(w->pSdl);
    }
    if (flags & SWP_HIDEWINDOW) {
        w->style &= ~WS_VISIBLE;
        SDL_HideWindow(w->pSdl);
    }
    // In full screen this leaves the SDL window's place and size alone; the new rectangle takes
    // effect on the return to a window.
    SyncSdlGeometry(*w);
    bool moved = old.left != w->rcWindow.left || old.top != w->rcWindow.top;
    bool sized = (old.right - old.left) != (w->rcWindow.right - w->rcWindow.left) ||
                 (old.bottom - old.top) != (w->rcWindow.bottom - w->rcWindow.top);
    SendMoveSize(*w, moved, sized);
    return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL)
{
    return SetWindowPos(h, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// In full screen this still reports the windowed place, because bFullScreen changes the client
// area and not rcWindow.
BOOL GetWindowRect(HWND h, LPRECT r)
{
    SWindow* w = Find(h);
    if (!w || !r)
        return FALSE;
    *r = w->rcWindow;
    return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT r)
{
    SWindow* w = Find(h);
    if (!w || !r)
        return FALSE;
    RECT c = ClientScreenRect(*w);
    *r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT p)
{
    SWindow* w = Find(h);
    if (!w || !p)
        return FALSE;
    // A shift without scaling: client pixels and g_ptCursor share one unit, and the stretch of the
    // picture is handled in WindowToClient and ClientToWindow alone.
    RECT c = ClientScreenRect(*w);
    p->x += c.left;
    p->y += c.top;
    return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT p)
{
    SWindow* w = Find(h);
    if (!w || !p)
        return FALSE;
    RECT c = ClientScreenRect(*w);
    p->x -= c.left;
    p->y -= c.top;
    return TRUE;
}

void VrnSetLogicalClientSize(HWND h, int nWidth, int nHeight)
{
    if (SWindow* w = Find(h)) {
        // If either dimension is not positive both become 0, which means the window's own size.
        // Other code may therefore test one of them.
        w->logicalW = nWidth > 0 && nHeight > 0 ? nWidth : 0;
        w->logicalH = nWidth > 0 && nHeight > 0 ? nHeight : 0;
        ApplyResizable(*w);
    }
}

RECT VrnFitPicture(int nOutW, int nOutH, int nPicW, int nPicH)
{
    if (nOutW <= 0 || nOutH <= 0 || nPicW <= 0 || nPicH <= 0)
        return RECT{0, 0, std::max(nOutW, 0), std::max(nOutH, 0)};
    // The cross products compare the two shapes without division, in 64 bits so that large sizes
    // do not overflow. A 640 x 480 picture in 1280 x 1024 is limited by the width: h = 1280 * 480
    // / 640 = 960, y = 32, giving (0, 32, 1280, 992).
    int64_t w = nOutW, h = nOutH;
    if (static_cast<int64_t>(nOutW) * nPicH > static_cast<int64_t>(nOutH) * nPicW)
        w = static_cast<int64_t>(nOutH) * nPicW / nPicH;
    else
        h = static_cast<int64_t>(nOutW) * nPicH / nPicW;
    const LONG x = static_cast<LONG>((nOutW - w) / 2), y = static_cast<LONG>((nOutH - h) / 2);
    return RECT{x, y, x + static_cast<LONG>(w), y + static_cast<LONG>(h)};
}

void VrnShowFullScreen(SDL_Window* pSdl, bool bFull)
{
    if (!pSdl)
        return;
    SWindow* w = nullptr;
    // The search may find nothing; the SDL window is then switched all the same, and just the
    // record's part is skipped.
    for (auto& p : g_windows)
        if (p->pSdl == pSdl)
            w = p.get();
    int dw = 0, dh = 0;
    if (bFull) {
        // Set before the SDL window changes, so that the move and size events that follow do not
        // overwrite the windowed rectangle kept in rcWindow.
        if (w)
            w->bFullScreen = true;
        // A simulated desktop is larger or smaller than the driver's own display, so the window is
        // stretched to it by hand instead of using SDL's full screen.
        if (SimulatedDesktop(&dw, &dh)) {
            SDL_SetWindowBordered(pSdl, SDL_FALSE);
            SDL_SetWindowPosition(pSdl, 0, 0);
            SDL_SetWindowSize(pSdl, dw, dh);
        } else {
            SDL_SetWindowFullscreen(pSdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        return;
    }
    if (SDL_GetWindowFlags(pSdl) & SDL_WINDOW_FULLSCREEN)
        SDL_SetWindowFullscreen(pSdl, 0);
    if (w && w->bFullScreen) {
        // Must be cleared first, since SyncSdlGeometry returns early for a full-screen window. The
        // call then restores the size, place and border from the record.
        w->bFullScreen = false;
        SyncSdlGeometry(*w);
    }
}

// Unlike SystemParametersInfoA this does not start video: before that it returns false and leaves
// the outputs alone.
bool VrnGetDesktopSize(int* pWidth, int* pHeight)
{
    int w = 0, h = 0;
    SDL_DisplayMode dm{};
    if (!SimulatedDesktop(&w, &h)) {
        if (!VideoReady() || SDL_GetDesktopDisplayMode(0, &dm) != 0 || dm.w <= 0 || dm.h <= 0)
            return false;
        w = dm.w;
        h = dm.h;
    }
    *pWidth = w;
    *pHeight = h;
    return true;
}

void VrnSetOpenGLWindows(bool bOpenGL) { g_bOpenGLWindows = bOpenGL; }

void VrnSetWorkAreaOverride(const RECT* r)
{
    // A null pointer switches the override off; otherwise the rectangle is copied, so the caller
    // need not keep it.
    g_bWorkAreaOverride = r != nullptr;
    if (r)
        g_rcWorkArea = *r;
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT)
{
    if (action != SPI_GETWORKAREA || !param)
        return FALSE;
    RECT* r = static_cast<RECT*>(param);
    if (g_bWorkAreaOverride) {
        *r = g_rcWorkArea;
        return TRUE;
    }
    // The answer if no display can be asked. The override above comes first and needs no video at
    // all.
    SDL_Rect b{0, 0, 640, 480};
    if (InitVideo() && SimulatedDesktop(&b.w, &b.h)) {
        *r = RECT{0, 0, b.w, b.h};
        return TRUE;
    }
    // The usable bounds leave out panels and task bars; if they cannot be had, the whole display
    // is taken.
    if (!InitVideo() || SDL_GetDisplayUsableBounds(0, &b) != 0)
        SDL_GetDisplayBounds(0, &b);
    *r = RECT{b.x, b.y, b.x + b.w, b.y + b.h};
    return TRUE;
}

// Returns the previous window even if h is unknown, in which case nothing changes.
HWND SetActiveWindow(HWND h)
{
    HWND old = g_hActive;
    if (Find(h))
        Activate(h);
    return old;
}

HWND GetActiveWindow() { return g_hActive; }

HWND SetFocus(HWND h)
{
    HWND old = g_hFocus;
    if (Find(h)) {
        Activate(h);
        // Activate leaves early when h is already the active window, so the focus is set here as
        // well.
        g_hFocus = h;
    }
    return old;
}

HWND GetFocus() { return g_hFocus; }
HWND GetForegroundWindow() { return g_hActive; }

BOOL SetForegroundWindow(HWND h)
{
    SWindow* w = Find(h);
    // A handle that is not ours may belong to another running copy of the program, which is then
    // asked to raise it.
    if (!w)
        return VrnRaiseRemoteWindow(h) ? TRUE : FALSE;
    SDL_RestoreWindow(w->pSdl);
    SDL_RaiseWindow(w->pSdl);
    // Takes effect at once, without waiting for SDL's focus event, so GetForegroundWindow is right
    // as soon as this returns.
    Activate(h);
    return TRUE;
}

BOOL BringWindowToTop(HWND h)
{
    SWindow* w = Find(h);
    if (!w)
        return VrnRaiseRemoteWindow(h) ? TRUE : FALSE;
    SDL_RaiseWindow(w->pSdl);
    return TRUE;
}

// A null argument matches anything. The class ignores case, the title must match exactly, and the
// oldest window that fits is returned.
HWND VrnFindLocalWindow(LPCSTR className, LPCSTR title)
{
    for (auto& w : g_windows) {
        if (className && Lower(w->className) != Lower(className))
            continue;
        if (title && w->title != title)
            continue;
        return HandleOf(w.get());
    }
    return nullptr;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps)
{
    if (!Find(h))
        return nullptr;
    if (ps) {
        // The whole client area is reported as needing paint, since no update region is kept. The
        // returned HDC is the window handle under another type, so EndPaint has nothing to
        // release.
        std::memset(ps, 0, sizeof(*ps));
        GetClientRect(h, &ps->rcPaint);
    }
    return reinterpret_cast<HDC>(h);
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

// ---- cursor ----

bool VrnIsSystemCursorShown() { return g_nShowCursorCount >= 0 && !g_bCursorNull; }

int ShowCursor(BOOL show)
{
    g_nShowCursorCount += show ? 1 : -1;
    ApplySdlCursor();
    return g_nShowCursorCount;
}

HCURSOR SetCursor(HCURSOR c)
{
    static HCURSOR s_current = nullptr;
    HCURSOR old = s_current;
    s_current = c;
    // Kept apart from the show count, so setting a cursor again does not undo a ShowCursor(FALSE).
    g_bCursorNull = c == nullptr;
    ApplySdlCursor();
    return old;
}

BOOL GetCursorPos(LPPOINT p)
{
    if (!p)
        return FALSE;
    *p = g_ptCursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Stored even if the pointer cannot be warped, so GetCursorPos returns what was set.
    g_ptCursor = POINT{x, y};
    // Warp inside the window that has the focus, if the point is inside it.
    if (SWindow* w = Find(g_hActive)) {
        const RECT c = ClientScreenRect(*w);
        const POINT e = ClientExtent(*w);
        // The right and bottom edges lie outside, as in Win32 rectangles. The extent is in logical
        // pixels, and ClientToWindow scales the point before the warp.
        if (x >= c.left && y >= c.top && x < c.left + e.x && y < c.top + e.y && VideoReady()) {
            int wx = x - c.left, wy = y - c.top;
            ClientToWindow(*w, wx, wy);
            SDL_WarpMouseInWindow(w->pSdl, wx, wy);
        }
    }
    return TRUE;
}

// ---- keyboard ----

SHORT GetAsyncKeyState(int vk) { return VkDown(vk) ? static_cast<SHORT>(0x8000) : 0; }

UINT MapVirtualKeyA(UINT code, UINT type)
{
    const SKeyTables& t = Tables();
    switch (type) {
    case MAPVK_VK_TO_VSC:
        // The extended bit is dropped, as this mapping has no place for it: VK_UP, 0xC8 in the
        // table, gives 0x48.
        return code < 256 ? (t.scanOfVk[code] & 0x7Fu) : 0;
    case MAPVK_VSC_TO_VK:
        // Codes below 0x80 are the ones without the extended bit, so 0x48 gives VK_NUMPAD8 and not
        // VK_UP. Left and right modifiers are folded together: 0x2A gives VK_SHIFT.
        return code < 128 ? GenericVk(t.vkOfScan[code]) : 0;
    default:
        return 0;
    }
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR)
{
    // Rebuilds the DirectInput code from the scan code and the extended flag: 0x1D with
    // KEYEVENTF_EXTENDEDKEY is 0x9D, right Ctrl. A scan code of 0 is looked up from the virtual
    // key.
    BYTE dik = scan ? static_cast<BYTE>((scan & 0x7F) | ((flags & KEYEVENTF_EXTENDEDKEY) ? 0x80 : 0))
                    : Tables().scanOfVk[vk];
    KeyTransition(g_hFocus, vk, dik, !(flags & KEYEVENTF_KEYUP), false);
}

// ---- extensions ----

SDL_Window* VrnGetSdlWindow(HWND h)
{
    SWindow* w = Find(h);
    return w ? w->pSdl : nullptr;
}

HWND VrnWindowFromSdlId(uint32_t id)
{
    for (auto& w : g_windows)
        if (w->sdlId == id && id != 0)
            return HandleOf(w.get());
    return nullptr;
}

void VrnPumpPlatformEvents()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event ev;
    // Shared by the scripted and the real events of one pump, so a close followed by SDL_QUIT is
    // answered once.
    bool closePosted = false;
    // Scripted input goes the way of the device's own.
    static std::vector<SDL_Event> s_scripted;
    VrnInputScriptTakeEvents(&s_scripted);
    for (const SDL_Event& e : s_scripted)
        TranslateEvent(e, closePosted);
    s_scripted.clear();
    while (SDL_PollEvent(&ev)) {
        if (g_pfnEventObserver)
            g_pfnEventObserver(ev);
        TranslateEvent(ev, closePosted);
    }
    // Another start of the program asked for its window.
    VrnTakeRaiseRequests([](HWND h) {
        if (SWindow* w = Find(h)) {
            SDL_RestoreWindow(w->pSdl);
            SDL_RaiseWindow(w->pSdl);
            Activate(h);
        }
    });
}

// The live array of 256 entries, not a copy: its contents change as later events are handled.
const BYTE* VrnKeyStateByScanCode() { return g_scanDown; }

bool VrnScreenPointToSdl(int nX, int nY, int* pX, int* pY, uint32_t* pWindowId)
{
    SWindow* w = Find(g_hFocus ? g_hFocus : g_hActive);
    if (!w || !w->pSdl)
        return false;
    const POINT e = ClientExtent(*w);
    // The input is a point on a 640 x 480 screen: x = 320 with a client width of 1280 gives 640.
    // The product is made in 64 bits, and ClientToWindow then adds the scaling and the bars.
    int x = static_cast<int>(static_cast<int64_t>(nX) * e.x / 640);
    int y = static_cast<int>(static_cast<int64_t>(nY) * e.y / 480);
    ClientToWindow(*w, x, y);
    *pX = x;
    *pY = y;
    *pWindowId = SDL_GetWindowID(w->pSdl);
    return true;
}

void VrnTakeMouseMotion(LONG* dx, LONG* dy, LONG* dz)
{
    if (dx)
        *dx = g_lMouseDx;
    if (dy)
        *dy = g_lMouseDy;
    if (dz)
        *dz = g_lMouseDz;
    // Cleared even for axes whose pointer was null, so motion that was not asked for is lost.
    g_lMouseDx = g_lMouseDy = g_lMouseDz = 0;
}

DWORD VrnMouseButtons() { return g_dwButtons; }

// Reads one queued state per call: after a quick click, successive calls give 1, then 0, and then
// keep giving 0. With bLatest the waiting states are thrown away and the present one is returned,
// for a reader that wants no backlog.
DWORD VrnTakeMouseButtons(bool bLatest)
{
    if (bLatest) {
        g_buttonQueue.clear();
        g_dwButtonsRead = g_dwButtons;
    } else if (!g_buttonQueue.empty()) {
        g_dwButtonsRead = g_buttonQueue.front();
        g_buttonQueue.pop_front();
    }
    return g_dwButtonsRead;
}

bool VrnFocusedWindowSize(int* pWidth, int* pHeight)
{
    SWindow* w = Find(g_hFocus ? g_hFocus : g_hActive);
    if (!w || !w->pSdl)
        return false;
    SDL_GetWindowSize(w->pSdl, pWidth, pHeight);
    return true;
}

bool VrnResizeFocusedWindow(int nWidth, int nHeight)
{
    SWindow* w = Find(g_hFocus ? g_hFocus : g_hActive);
    if (!w || !w->pSdl || w->bFullScreen || nWidth <= 0 || nHeight <= 0)
        return false;
    // The record is not touched here; SDL's size event updates rcWindow and posts WM_SIZE at the
    // next pump.
    SDL_SetWindowSize(w->pSdl, nWidth, nHeight);
    return true;
}

void VrnSetJoystickDeviceHook(void (*hook)(bool, int32_t)) { g_pfnJoystickHook = hook; }

void VrnSetSdlEventObserver(void (*pfnObserver)(const SDL_Event&)) { g_pfnEventObserver = pfnObserver; }

// 0 answers both a scancode outside the table and a key that has no entry.
BYTE VrnScanCodeFromSdl(int sc) { return sc >= 0 && sc < SDL_NUM_SCANCODES ? Tables().scanOfSdl[sc] : 0; }
BYTE VrnVirtualKeyFromSdl(int sc) { return sc >= 0 && sc < SDL_NUM_SCANCODES ? Tables().vkOfSdl[sc] : 0; }

// Forgets input silently: no key-up or button-up message is posted. A program that follows keys by
// messages has to take WM_ACTIVATEAPP as its sign to let go of them.
void VrnResetInputState()
{
    std::memset(g_vkDown, 0, sizeof(g_vkDown));
    std::memset(g_scanDown, 0, sizeof(g_scanDown));
    g_dwButtons = 0;
    g_buttonQueue.clear();
    g_dwButtonsRead = 0;
    g_lMouseDx = g_lMouseDy = g_lMouseDz = 0;
}
