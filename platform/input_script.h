// Scripted input for runs without a player (the road test, demonstrations).
// When VRN_INPUT_SCRIPT names a script file, the program runs on a
// fixed-step clock (every presented frame moves time by the same step, and
// the interval timers fire on the main thread when they are due), and the
// script feeds keys and the pointer and captures presented frames as PNG
// files. Every run of the same script on the same data is the same run.
//
// The script is text, one command a line; '#' starts a comment:
//   step MS            time a presented frame takes (default 33.333)
//   timeout N          frames a "waitlog" may wait before the run ends (default 3000)
//   wait N             let N frames be presented
//   waitlog TEXT       wait for a log line holding TEXT, written after the
//                      line the previous "waitlog" matched (needs "/LOG")
//   down KEY, up KEY   press or release a key by its SDL scancode name
//                      ("Return", "Escape", "Up"; '_' stands for a blank)
//   key KEY [N]        press KEY, hold it N frames (default 2), release it
//   move X Y           pointer to (X, Y) of the 640 x 480 screen, wherever the
//                      picture shows in the window
//   press B, release B mouse button "left" or "right"
//   click B [X Y]      (move,) press, hold two frames, release
//   capture FILE       write the next presented frame as a PNG and wait for it (a relative
//                      FILE is taken from the script's folder)
//   devicelost         the device's next check finds it lost, the check after that
//                      lost and not reset, until the program resets or re-creates
//                      it; the script goes on at the next presented frame
//   resize W H         the user resizes the window's client area to W x H
//   window W H         the window must show W x H pixels (full screen: the
//                      desktop); otherwise the run is reported and ends
//   quit               close the window
// A script that does not read, or a "waitlog" that times out, is reported
// on standard error and closes the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SInputCommand {
    enum EKind {
        Step, Timeout, Wait, WaitLog, KeyDown, KeyUp, Move, Press, Release, Capture, DeviceLost, Resize, WindowSize, Quit
    } kind;
    int nLine = 0;
    int nA = 0, nB = 0;  // frames, scancode, button, point, step in microseconds
    std::string strText;  // log text (Shift-JIS), capture file
};

// Reads a script; false with "line N: ..." in *pError when it does not
// read. Composite commands ("key", "click") come out as their steps.
bool ParseInputScript(std::string_view text, std::vector<SInputCommand>* pOut, std::string* pError);

// ---- the platform's calls into the running script ----

// Whether a script is running (read once, from VRN_INPUT_SCRIPT).
bool VrnInputScriptActive();
// Whether the frame being presented is to be captured.
bool VrnInputScriptCaptureDue();
// The presented frame: rows top first, 4 bytes a pixel in B, G, R, A order.
void VrnInputScriptCapture(int nWidth, int nHeight, const uint8_t* pBgra, size_t nPitch);
// A frame was presented: time moves by one step, the script runs on to its
// next wait, due timers fire.
void VrnInputScriptFrame();
// The main thread slept on the fixed-step clock: due timers fire.
void VrnInputScriptSlept();
// A line written to the debug log.
void VrnInputScriptLogLine(const char* pszLine);
// (d3d8_device.cpp) A device's cooperative level was checked and found hr;
// a device was made or reset.
void VrnInputScriptDeviceChecked(int32_t hr);
void VrnInputScriptDeviceReset();
// The key and pointer events the script made since the last call.
union SDL_Event;
void VrnInputScriptTakeEvents(std::vector<SDL_Event>* pEvents);

// (win_window.cpp) A point of the 640 x 480 screen in the focused window's
// SDL coordinates; false when no window has the focus.
bool VrnScreenPointToSdl(int nX, int nY, int* pX, int* pY, uint32_t* pWindowId);
// (win_window.cpp) The user resizes the focused window's client area; false
// when no window has the focus or it is full screen.
bool VrnResizeFocusedWindow(int nWidth, int nHeight);
// (win_window.cpp) The pixels the focused window shows; false when no window
// has the focus.
bool VrnFocusedWindowSize(int* pWidth, int* pHeight);
