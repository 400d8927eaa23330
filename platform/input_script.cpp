// The input-script seam: a script of keys, pointer moves, waits and frame
// captures that drives the program on a fixed-step clock.
#include "platform/input_script.h"

#include <SDL.h>
#include <png.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "d3d8.h"
#include "sjis.h"
#include "win_base.h"

// Plays a script named by VRN_INPUT_SCRIPT in place of a user. The text is parsed whole into a
// flat list of commands; then each frame on the main thread advances a manual clock by one step,
// runs commands until one has to wait, and fires the timers that are due. Key and pointer commands
// queue SDL events, which the main thread collects in a separate call. Log lines, the pending
// capture and the device-loss state may be touched by other threads, so they sit behind a mutex or
// an atomic. A script that fails ends in a quit event.
void VrnTimerSetManual(bool bManual);
int VrnTimerFireDue();
void VrnSetManualSleepHook(void (*pfnHook)());

namespace {

// Frames between press and release for "click", and for "key" without a count.
constexpr int kHoldFrames = 2;
// Counted in frames, not milliseconds: at the default step, 3000 frames are about 100 seconds of
// script time.
constexpr int kDefaultTimeout = 3000;
constexpr int kDefaultStepUs = 33333;
constexpr int kMaxFrames = 1000000;
// Log lines kept for "waitlog"; older ones are dropped.
constexpr size_t kMaxLogLines = 200000;

// Splitting at whitespace also swallows the '\r' of a line that ends in CRLF.
std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Takes plain digits only, so a sign is refused. The limit of nine digits keeps n at 999999999 or
// less, which cannot overflow an int. On failure *pOut is left as it was.
bool ReadInt(const std::string& s, int nMin, int nMax, int* pOut)
{
    if (s.empty() || s.size() > 9)
        return false;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < nMin || n > nMax)
        return false;
    *pOut = n;
    return true;
}

bool ReadButton(const std::string& s, int* pOut)
{
    if (s == "left")
        *pOut = SDL_BUTTON_LEFT;
    else if (s == "right")
        *pOut = SDL_BUTTON_RIGHT;
    else
        return false;
    return true;
}

// Words() splits at blanks, so a script writes key names that contain them with underscores:
// "Left_Shift" is looked up as "Left Shift". An unknown name gives SDL_SCANCODE_UNKNOWN.
int ReadScancode(std::string name)
{
    for (char& c : name)
        if (c == '_')
            c = ' ';
    return SDL_GetScancodeFromName(name.c_str());
}

// The rest of the line after the command word, without surrounding blanks.
std::string_view Rest(std::string_view line, std::string_view word)
{
    // The first match is the command itself, because callers pass the line's first word. Taking
    // the rest from the raw line keeps the blanks inside log texts and file names.
    const size_t at = line.find(word) + word.size();
    std::string_view rest = line.substr(at);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
        rest.remove_suffix(1);
    return rest;
}

}  // namespace

// Stops at the first error and writes *pOut only when the whole text is good, so a caller never
// gets half a script. Either pointer may be null. "key" and "click" are broken down here into
// presses, waits and releases, so playback knows only simple commands.
bool ParseInputScript(std::string_view text, std::vector<SInputCommand>* pOut, std::string* pError)
{
    std::vector<SInputCommand> out;
    int nLine = 0;
    auto fail = [&](const std::string& what) {
        if (pError)
            *pError = "line " + std::to_string(nLine) + ": " + what;
        return false;
    };
    while (!text.empty()) {
        ++nLine;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The cut comes before any command is read, so a '#' cannot be part of a waitlog text or a
        // capture file name.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        const std::string& cmd = w[0];
        auto add = [&](SInputCommand::EKind kind, int a = 0, int b = 0, std::string s = {}) {
            SInputCommand c{kind};
            c.nLine = nLine;
            c.nA = a;
            c.nB = b;
            c.strText = std::move(s);
            out.push_back(std::move(c));
        };
        // The limits count arguments only; the added 1 stands for the command word in w[0].
        auto args = [&](size_t nMin, size_t nMax) { return w.size() >= nMin + 1 && w.size() <= nMax + 1; };
        int a = 0, b = 0, c = 0;
        if (cmd == "step") {
            // Milliseconds with up to three decimals.
            if (!args(1, 1))
                return fail("step takes one number of milliseconds");
            char* pEnd = nullptr;
            const double ms = std::strtod(w[1].c_str(), &pEnd);
            // A leftover character, as in "5x", fails the first test. The range is written negated
            // so that NaN, for which each comparison is false, is refused too.
            if (*pEnd || !(ms >= 0.001 && ms <= 1000.0))
                return fail("step must lie between 0.001 and 1000 ms");
            // Stored in whole microseconds: "16.667" becomes 16667.
            add(SInputCommand::Step, static_cast<int>(std::lround(ms * 1000.0)));
        } else if (cmd == "timeout" || cmd == "wait") {
            // "wait 0" is accepted and does nothing, while a timeout needs at least one frame.
            if (!args(1, 1) || !ReadInt(w[1], cmd == "wait" ? 0 : 1, kMaxFrames, &a))
                return fail(cmd + " takes a number of frames up to " + std::to_string(kMaxFrames));
            add(cmd == "wait" ? SInputCommand::Wait : SInputCommand::Timeout, a);
        } else if (cmd == "waitlog") {
            const std::string_view rest = Rest(line, cmd);
            if (rest.empty())
                return fail("waitlog needs the text to wait for");
            // Converted once here, since the search compares bytes with the log lines; the timeout
            // message turns it back into UTF-8.
            add(SInputCommand::WaitLog, 0, 0, VrnUtf8ToSjis(rest));
        } else if (cmd == "down" || cmd == "up" || cmd == "key") {
            if (!(cmd == "key" ? args(1, 2) : args(1, 1)))
                return fail(cmd + " takes a key name" + (cmd == "key" ? " and frames to hold" : ""));
            a = ReadScancode(w[1]);
            if (a == SDL_SCANCODE_UNKNOWN)
                return fail("unknown key '" + w[1] + "'");
            b = kHoldFrames;
            if (w.size() == 3 && !ReadInt(w[2], 1, kMaxFrames, &b))
                return fail("frames to hold must lie between 1 and " + std::to_string(kMaxFrames));
            // The three tests share one path: "key A 5" adds KeyDown, Wait 5 and KeyUp, while
            // "down" adds only the first and "up" only the last.
            if (cmd != "up")
                add(SInputCommand::KeyDown, a);
            if (cmd == "key")
                add(SInputCommand::Wait, b);
            if (cmd != "down")
                add(SInputCommand::KeyUp, a);
        } else if (cmd == "move") {
            if (!args(2, 2) || !ReadInt(w[1], 0, 639, &a) || !ReadInt(w[2], 0, 479, &b))
                return fail("move takes a point of the 640 x 480 screen");
            add(SInputCommand::Move, a, b);
        } else if (cmd == "press" || cmd == "release") {
            if (!args(1, 1) || !ReadButton(w[1], &a))
                return fail(cmd + " takes left or right");
            add(cmd == "press" ? SInputCommand::Press : SInputCommand::Release, a);
        } else if (cmd == "click") {
            if (!(args(1, 1) || args(3, 3)) || !ReadButton(w[1], &a))
                return fail("click takes left or right and, if wanted, a point");
            // Four words mean that a point was given; the move goes in ahead of the press so that
            // the button goes down there.
            if (w.size() == 4) {
                if (!ReadInt(w[2], 0, 639, &b) || !ReadInt(w[3], 0, 479, &c))
                    return fail("click takes a point of the 640 x 480 screen");
                add(SInputCommand::Move, b, c);
            }
            add(SInputCommand::Press, a);
            add(SInputCommand::Wait, kHoldFrames);
            add(SInputCommand::Release, a);
        } else if (cmd == "capture") {
            const std::string_view rest = Rest(line, cmd);
            if (rest.empty())
                return fail("capture needs a file name");
            add(SInputCommand::Capture, 0, 0, std::string(rest));
        } else if (cmd == "devicelost") {
            if (!args(0, 0))
                return fail("devicelost takes nothing");
            add(SInputCommand::DeviceLost);
        } else if (cmd == "resize" || cmd == "window") {
            if (!args(2, 2) || !ReadInt(w[1], 64, 8192, &a) || !ReadInt(w[2], 64, 8192, &b))
                return fail(cmd + " takes a width and a height from 64 to 8192");
            add(cmd == "resize" ? SInputCommand::Resize : SInputCommand::WindowSize, a, b);
        } else if (cmd == "quit") {
            if (!args(0, 0))
                return fail("quit takes nothing");
            add(SInputCommand::Quit);
        } else {
            // Shortened so that a file that is no script at all cannot fill the message with one
            // huge word.
            return fail("unknown command '" + cmd.substr(0, 32) + "'");
        }
    }
    if (pOut)
        *pOut = std::move(out);
    return true;
}

namespace {

// Expects four bytes per pixel and rows nPitch bytes apart, which may be more than w * 4. The
// fourth byte is dropped, and the other three keep their order because PNG_FORMAT_BGR tells libpng
// how to read them.
bool WritePngFile(const std::string& path, int w, int h, const uint8_t* pBgra, size_t nPitch)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_BGR;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(&rgb[(static_cast<size_t>(y) * w + x) * 3], pBgra + y * nPitch + x * 4, 3);
    // The row stride of 0 means tightly packed rows, as rgb was filled.
    return png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

class CInputScript {
public:
    // Reads VRN_INPUT_SCRIPT and sets the clocks up before anything runs.
    CInputScript()
    {
        const char* pszPath = std::getenv("VRN_INPUT_SCRIPT");
        if (!pszPath || !*pszPath)
            return;
        // Set before the file is read: a script that cannot be used still counts as active, so its
        // quit event gets delivered.
        m_bActive = true;
        // Whichever thread builds this object counts as the main one, so it has to be built before
        // other threads can get here first.
        m_mainThread = std::this_thread::get_id();
        m_strDir = pszPath;
        const size_t slash = m_strDir.rfind('/');
        // Keeps the slash, so "a/b.txt" gives "a/"; a bare file name gives an empty folder, and
        // captures then land in the working directory.
        m_strDir = slash == std::string::npos ? std::string() : m_strDir.substr(0, slash + 1);
        std::ifstream in(pszPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        // The buffer iterators do not change the stream's state, so a failed opening still shows
        // here as neither good nor at the end.
        if (!in.good() && !in.eof())
            error = "cannot be read";
        else if (!ParseInputScript(text, &m_commands, &error))
            m_commands.clear();
        if (!error.empty())
            Abandon(std::string(pszPath) + ": " + error);
        // Reached after an error too, as Abandon only marks the quit.
        VrnClockSetManual(true);
        VrnTimerSetManual(true);
        // The hook comes back through Script(), so it must not be called until this constructor
        // has returned.
        VrnSetManualSleepHook(VrnInputScriptSlept);
    }

    bool Active() const { return m_bActive; }

    // Only looks: the name stays pending until Capture takes it.
    bool CaptureDue()
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return !m_strCapture.empty();
    }

    void Capture(int w, int h, const uint8_t* pBgra, size_t nPitch)
    {
        std::string path;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            // The swap takes the name and clears it in one step, so of two threads presenting at
            // once only one writes the file. The lock ends before the slow PNG write, and logging
            // threads are not held up by it.
            path.swap(m_strCapture);
        }
        if (path.empty())
            return;
        if (path[0] != '/')
            path = m_strDir + path;
        if (!WritePngFile(path, w, h, pBgra, nPitch))
            std::fprintf(stderr, "input script: cannot write %s\n", path.c_str());
    }

    // Frames presented by other threads do not count.
    bool OnMainThread() const { return std::this_thread::get_id() == m_mainThread; }

    // The clock moves first, so commands and timers both see the new frame's time. m_bInStep makes
    // a nested call return at once, for instance when a timer callback presents or sleeps;
    // otherwise one frame could advance the clock and the script twice.
    void Frame()
    {
        if (m_bInStep || !OnMainThread())
            return;
        m_bInStep = true;
        ++m_nFrame;
        VrnClockAdvanceUs(static_cast<uint64_t>(m_nStepUs));
        Run();
        VrnTimerFireDue();
        m_bInStep = false;
    }

    // Fires due timers without moving the clock or the script, so script waits count frames and
    // not sleeps.
    void Slept()
    {
        if (m_bInStep || !OnMainThread())
            return;
        m_bInStep = true;
        VrnTimerFireDue();
        m_bInStep = false;
    }

    void LogLine(const char* pszLine)
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_log.emplace_back(pszLine);
        if (m_log.size() > kMaxLogLines) {
            m_log.pop_front();
            // Counts the lines dropped from the front, so that a line's overall number, base plus
            // index, stays the same.
            ++m_nLogBase;
        }
    }

    // A loss is reported lost at one check, then lost and not reset until
    // the device is made again, as after a full-screen switch elsewhere.
    void DeviceChecked(HRESULT hr)
    {
        int nLost = kLossLost;
        // The exchange succeeds for one caller only, even when several threads check at once. A
        // check that did not itself return D3DERR_DEVICELOST leaves the state alone, so the loss
        // is seen at least once before it moves on.
        if (hr == D3DERR_DEVICELOST && m_nLoss.compare_exchange_strong(nLost, kLossNotReset))
            VrnD3DSetCooperativeLevelResult(D3DERR_DEVICENOTRESET);
    }

    void DeviceReset()
    {
        int nNotReset = kLossNotReset;
        // Acts only after a check has seen the loss; a reset before that leaves the device
        // reported as lost.
        if (m_nLoss.compare_exchange_strong(nNotReset, kLossNone))
            VrnD3DSetCooperativeLevelResult(D3D_OK);
    }

    // Appends to the caller's list and empties the queue. A pending quit becomes an event only
    // here, behind the input already queued, so that input is handed over first.
    void TakeEvents(std::vector<SDL_Event>* pEvents)
    {
        if (!OnMainThread())
            return;
        if (m_bQuitDue) {
            m_bQuitDue = false;
            SDL_Event ev{};
            ev.type = SDL_QUIT;
            m_events.push_back(ev);
        }
        pEvents->insert(pEvents->end(), m_events.begin(), m_events.end());
        m_events.clear();
    }

private:
    // Frees the commands, so a reference into m_commands is dead afterwards: Run has to return
    // straight after calling this.
    void Abandon(const std::string& why)
    {
        std::fprintf(stderr, "input script: %s; closing the window\n", why.c_str());
        m_commands.clear();
        m_nNext = 0;
        m_bQuitDue = true;
    }

    // Whether a log line after the cursor holds the text; moves the cursor past it.
    bool FindLog(const std::string& text)
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Turns the overall line number into an index: cursor 10 with 4 lines dropped starts at 6.
        // If lines past the cursor were dropped as well, the search starts at the oldest one kept.
        size_t i = m_nLogCursor > m_nLogBase ? m_nLogCursor - m_nLogBase : 0;
        for (; i < m_log.size(); ++i) {
            if (m_log[i].find(text) != std::string::npos) {
                // One past the match, so two waitlogs for the same text need two log lines. Lines
                // logged since the last match, before this wait began, still count.
                m_nLogCursor = m_nLogBase + i + 1;
                return true;
            }
        }
        return false;
    }

    void PushPointer(Uint32 type, int button)
    {
        int x = 0, y = 0;
        Uint32 id = 0;
        // Without a mapping to a window no event is queued, but m_nPointerX and m_nPointerY keep
        // the point for later commands.
        if (!VrnScreenPointToSdl(m_nPointerX, m_nPointerY, &x, &y, &id))
            return;
        SDL_Event ev{};
        ev.type = type;
        if (type == SDL_MOUSEMOTION) {
            ev.motion.windowID = id;
            ev.motion.x = x;
            ev.motion.y = y;
            // Relative to the last event queued: from x 100 to 130 gives 30.
            ev.motion.xrel = x - m_nSdlX;
            ev.motion.yrel = y - m_nSdlY;
        } else {
            ev.button.windowID = id;
            ev.button.button = static_cast<Uint8>(button);
            ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            ev.button.clicks = 1;
            ev.button.x = x;
            ev.button.y = y;
        }
        m_nSdlX = x;
        m_nSdlY = y;
        m_events.push_back(ev);
    }

    // The key symbol is derived from the scancode through SDL's current layout; the modifiers and
    // the repeat flag stay zero.
    void PushKey(Uint32 type, int scancode)
    {
        SDL_Event ev{};
        ev.type = type;
        ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        ev.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
        m_events.push_back(ev);
    }

    // Runs commands until one has to wait for later frames.
    void Run()
    {
        // A wait of 2 set in frame 10 counts down to 1 in frame 11 and to 0 in frame 12, where the
        // next command runs. A key held for 2 frames is thus released two frames after its press.
        if (m_nWaitFrames > 0 && --m_nWaitFrames > 0)
            return;
        while (m_nNext < m_commands.size()) {
            const SInputCommand& c = m_commands[m_nNext];
            switch (c.kind) {
            case SInputCommand::Step:
                m_nStepUs = c.nA;
                break;
            case SInputCommand::Timeout:
                m_nTimeout = c.nA;
                break;
            case SInputCommand::Wait:
                if (c.nA > 0) {
                    m_nWaitFrames = c.nA;
                    // The return skips the increment at the end of the loop, so it is done here;
                    // without it the same wait would start again forever.
                    ++m_nNext;
                    return;
                }
                break;
            case SInputCommand::WaitLog:
                // Returns without moving m_nNext, so the same command is tried again in the next
                // frame. With a timeout of 3, the fourth failed try gives up.
                if (!FindLog(c.strText)) {
                    if (++m_nLogWaited > m_nTimeout) {
                        Abandon("line " + std::to_string(c.nLine) + ": no log line with \"" +
                                VrnSjisToUtf8(c.strText) + "\" within " + std::to_string(m_nTimeout) + " frames");
                    }
                    return;
                }
                // Cleared so that the next waitlog gets its full timeout.
                m_nLogWaited = 0;
                break;
            case SInputCommand::KeyDown:
            case SInputCommand::KeyUp:
                PushKey(c.kind == SInputCommand::KeyDown ? SDL_KEYDOWN : SDL_KEYUP, c.nA);
                break;
            case SInputCommand::Move:
                m_nPointerX = c.nA;
                m_nPointerY = c.nB;
                PushPointer(SDL_MOUSEMOTION, 0);
                break;
            case SInputCommand::Press:
            case SInputCommand::Release:
                PushPointer(c.kind == SInputCommand::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, c.nA);
                break;
            case SInputCommand::Capture: {
                // The next presented frame is written; the script goes on after it.
                std::lock_guard<std::mutex> lk(m_mutex);
                m_strCapture = c.strText;
                // One frame's pause gives the name time to be taken, since m_strCapture holds only
                // one and a later capture would replace it.
                m_nWaitFrames = 1;
                ++m_nNext;
                return;
            }
            case SInputCommand::DeviceLost:
                // The result first: a check in between finds it lost, still
                // before the loss moves on.
                VrnD3DSetCooperativeLevelResult(D3DERR_DEVICELOST);
                m_nLoss = kLossLost;
                m_nWaitFrames = 1;
                ++m_nNext;
                return;
            case SInputCommand::Quit:
                // Only marks the quit: commands after it still run in this frame until one waits.
                m_bQuitDue = true;
                break;
            case SInputCommand::Resize:
                // A failed resize is reported and the script goes on, whereas a wrong size in the
                // WindowSize check below ends it.
                if (!VrnResizeFocusedWindow(c.nA, c.nB))
                    std::fprintf(stderr, "input script: line %d: no window to resize\n", c.nLine);
                break;
            case SInputCommand::WindowSize: {
                int w = 0, h = 0;
                if (!VrnFocusedWindowSize(&w, &h) || w != c.nA || h != c.nB) {
                    Abandon("line " + std::to_string(c.nLine) + ": the window shows " + std::to_string(w) + " x " +
                            std::to_string(h) + ", not " + std::to_string(c.nA) + " x " + std::to_string(c.nB));
                    return;
                }
                break;
            }
            }
            ++m_nNext;
        }
    }

    bool m_bActive = false;
    std::thread::id m_mainThread;
    bool m_bInStep = false;
    bool m_bQuitDue = false;
    std::string m_strDir;
    std::vector<SInputCommand> m_commands;
    // Index of the next command; equal to the size of m_commands once the script has finished.
    size_t m_nNext = 0;
    int m_nFrame = 0;
    int m_nStepUs = kDefaultStepUs;
    int m_nTimeout = kDefaultTimeout;
    int m_nWaitFrames = 0;
    int m_nLogWaited = 0;
    // In the 640 x 480 screen's pixels, starting at its centre, so a press without an earlier move
    // lands there.
    int m_nPointerX = 320, m_nPointerY = 240;
    // The last pointer position sent, in SDL's window coordinates; kept for the relative motion.
    int m_nSdlX = 0, m_nSdlY = 0;
    std::vector<SDL_Event> m_events;
    // Runs in a circle: DeviceLost sets kLossLost, a check moves it to kLossNotReset, and a reset
    // returns it to kLossNone.
    enum { kLossNone, kLossLost, kLossNotReset };
    std::atomic<int> m_nLoss{kLossNone};
    // Shared with the threads that log and present.
    std::mutex m_mutex;
    std::string m_strCapture;
    std::deque<std::string> m_log;
    // Both are overall line numbers counted from the first line logged, not indices into m_log.
    size_t m_nLogBase = 0;
    size_t m_nLogCursor = 0;
};

// Built on first use, so a call from another file's static initialiser still finds a finished
// object.
CInputScript& Script()
{
    static CInputScript s_script;
    return s_script;
}

// Set up before main, on the main thread, so that the clock is fixed from
// the first reading on.
[[maybe_unused]] const bool s_bStarted = Script().Active();

}  // namespace

bool VrnInputScriptActive() { return Script().Active(); }

// Without a script this answers false before any lock is taken.
bool VrnInputScriptCaptureDue() { return Script().Active() && Script().CaptureDue(); }

void VrnInputScriptCapture(int nWidth, int nHeight, const uint8_t* pBgra, size_t nPitch)
{
    if (Script().Active())
        Script().Capture(nWidth, nHeight, pBgra, nPitch);
}

void VrnInputScriptFrame()
{
    if (Script().Active())
        Script().Frame();
}

// A plain function, because the sleep hook takes a function pointer without an object.
void VrnInputScriptSlept()
{
    if (Script().Active())
        Script().Slept();
}

// A null line is ignored; other text is copied into the log, so the caller's buffer may be reused.
void VrnInputScriptLogLine(const char* pszLine)
{
    if (pszLine && Script().Active())
        Script().LogLine(pszLine);
}

void VrnInputScriptDeviceChecked(int32_t hr)
{
    if (Script().Active())
        Script().DeviceChecked(hr);
}

void VrnInputScriptDeviceReset()
{
    if (Script().Active())
        Script().DeviceReset();
}

void VrnInputScriptTakeEvents(std::vector<SDL_Event>* pEvents)
{
    if (Script().Active())
        Script().TakeEvents(pEvents);
}
