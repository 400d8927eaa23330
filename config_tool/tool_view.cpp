/*
 * Draws the dialog models with ImGui in one SDL window and turns the user's input back into dialog
 * operations. RunToolView sets up the window, creates the main dialog and repeats RunToolFrame
 * until g_hMainDlg is null. A frame delivers messages, posted commands and timers, then walks the
 * visible dialogs. Widgets only queue an SAction while they are drawn; ApplyActions runs the queue
 * afterwards, because a handler may change or destroy the controls being walked. The loop sleeps
 * once the queue is empty and s_nBusyFrames has run down to 0.
 */
#include "config_tool/tool_view.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "config_tool/dialog_templates.h"
#include "config_tool/input_pages.h"
#include "config_tool/tool_debug.h"
#include "config_tool/tool_shell.h"
#include "sjis.h"
#include "win_base.h"
#include "win_window.h"

namespace {

// One use of a widget, kept until drawing is over. nArg is the item index for Choose and Tab, the
// new position for Move and 0 for the rest. pDlg does not own the dialog, which may be gone when
// the action's turn comes.
struct SAction {
    enum EKind { Click, Choose, Open, Move, Tab } Kind;
    CDialogModel* pDlg;
    int nId;
    int nArg;
};

SDL_GLContext s_Context;
// True only while both ImGui backends are up; events, the splash and frames check it before they
// touch ImGui.
bool s_bImGui;
// Frames still to be drawn before the loop may sleep.
int s_nBusyFrames;
bool s_bKeepFrames;
// The last kept frame as RGBA bytes, top row first, s_nFrameW * s_nFrameH * 4 of them; empty until
// a frame is drawn with s_bKeepFrames set.
std::vector<unsigned char> s_LastFrame;
int s_nFrameW, s_nFrameH;
std::vector<SAction> s_Actions;
// Position and size in view pixels of the controls drawn in the latest frame, by dialog and id.
// Controls of hidden dialogs and those with a negative id have no entry.
std::map<std::pair<const CDialogModel*, int>, ImVec4> s_Rects;
std::unordered_map<std::string, std::string> s_Utf8;
void (*s_pfnFrameHook)();
// The pointer as the events tell it: SDL's own mouse state is not kept for
// every video driver (nor for injected events). A press is latched until a
// frame has seen it, so that a quick click is never lost.
ImVec2 s_MousePos(-1.0e30f, -1.0e30f);
bool s_bMouseDown[3], s_bMousePressed[3];

// Texts the tool shows besides the templates' (tabs, lists, messages).
const char kExtraText[] =
    "画面サウンド入力キーボードマウスゲームパッドPointBilinearAnisotropyHALREF"
    "ゲームを起動できませんでした。0123456789 x-[]:;@,./\\^()";

// Converts each distinct text once. The pointer stays valid because entries are never removed and
// an unordered_map does not move its elements when it grows, so DrawControl can hold one text
// while it asks for others.
const char* Utf8(const std::string& sjis)
{
    auto it = s_Utf8.find(sjis);
    if (it == s_Utf8.end())
        it = s_Utf8.emplace(sjis, VrnSjisToUtf8(sjis)).first;
    return it->second.c_str();
}

// Returns a reference, so an assignment to Window() sets the g_hToolWindow that the shell uses.
HWND& Window() { return g_hToolWindow; }

LRESULT CALLBACK ToolWndProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Not passed on to DefWindowProcA, which would destroy the window at once. The dialog is told
    // instead, and ShutdownToolView destroys the window after the loop has ended.
    if (msg == WM_CLOSE) {
        if (g_hMainDlg)
            g_hMainDlg->Send(TOOL_WM_CLOSE, 0);
        return 0;
    }
    return DefWindowProcA(h, msg, wParam, lParam);
}

// ImGui counts left, right and middle as 0, 1 and 2, whereas SDL numbers the middle button before
// the right one. Other buttons give -1 and change no button state.
int ImGuiButton(Uint8 b)
{
    return b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : -1;
}

void ObserveEvent(const SDL_Event& ev)
{
    if (s_bImGui)
        ImGui_ImplSDL2_ProcessEvent(&ev);
    if (ev.type == SDL_MOUSEMOTION) {
        s_MousePos = ImVec2(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
    } else if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
        s_MousePos = ImVec2(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
        const int b = ImGuiButton(ev.button.button);
        if (b >= 0) {
            s_bMouseDown[b] = ev.type == SDL_MOUSEBUTTONDOWN;
            // A release ORs in false, so a press and release that both arrive before the next
            // frame still leave the latch set.
            s_bMousePressed[b] |= s_bMouseDown[b];
        }
    } else if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_LEAVE) {
        // Far outside the window, so that no widget stays hovered once the pointer has left.
        s_MousePos = ImVec2(-1.0e30f, -1.0e30f);
    }
    // One event needs several frames to take full effect. After a quick click the first frame sees
    // the button down, the second sees it released and queues the action, and the third shows the
    // changed dialog.
    s_nBusyFrames = 3;
}

// Searches the tree under root for the address p. It never dereferences p, so a pointer to a
// dialog that has been destroyed may be passed.
bool IsLive(const CDialogModel* root, const CDialogModel* p)
{
    if (!root)
        return false;
    if (root == p)
        return true;
    for (auto& k : root->m_Children)
        if (IsLive(k.get(), p))
            return true;
    return false;
}

// True when any dialog of the tree has its timer on; RunToolView then waits at most 10 ms instead
// of 500.
bool TimersRunning(const CDialogModel* d)
{
    if (!d)
        return false;
    if (d->m_bTimer)
        return true;
    for (auto& k : d->m_Children)
        if (TimersRunning(k.get()))
            return true;
    return false;
}

// Loads only the glyphs that the dialog templates, kExtraText and ImGui's default range need,
// which keeps the font texture small. A new Japanese text set at run time must have its characters
// in one of these, or they are drawn as the fallback glyph.
void BuildFont()
{
    ImGuiIO& io = ImGui::GetIO();
    ImFontGlyphRangesBuilder b;
    b.AddRanges(io.Fonts->GetGlyphRangesDefault());
    for (int t : {IDD_MAIN, IDD_SPLASH, IDD_VIDEO, IDD_SOUND, IDD_INPUT, IDD_KEYBOARD, IDD_MOUSE, IDD_GAMEPAD}) {
        auto d = BuildDialogTemplate(t);
        b.AddText(Utf8(d->m_strCaption));
        for (const SControl& c : d->m_Controls)
            b.AddText(Utf8(c.strText));
    }
    b.AddText(Utf8(kExtraText));
    // Static because ImGui keeps the pointer to the ranges and reads them when it builds the font
    // texture, after this function has returned.
    static ImVector<ImWchar> ranges;
    ranges.clear();
    b.BuildRanges(&ranges);
    int index = 0;
    const std::string file = FindJapaneseFont(&index);
    ImFontConfig cfg;
    // A font file can be a collection of several faces; this picks the one that fontconfig
    // matched.
    cfg.FontNo = index;
    if (file.empty() || !io.Fonts->AddFontFromFileTTF(file.c_str(), TOOL_FONT_PIXELS, &cfg, ranges.Data))
        io.Fonts->AddFontDefault();
}

// The origin o is already in pixels; only the control's own position is scaled from dialog units.
ImVec2 Px(const SControl& c, ImVec2 o) { return ImVec2(o.x + c.x * TOOL_DIALOG_SCALE, o.y + c.y * TOOL_DIALOG_SCALE); }
ImVec2 Size(const SControl& c) { return ImVec2(c.w * TOOL_DIALOG_SCALE, c.h * TOOL_DIALOG_SCALE); }

const ImU32 kFace = IM_COL32(236, 233, 216, 255);
const ImU32 kShadow = IM_COL32(160, 160, 160, 255);
const ImU32 kLight = IM_COL32(255, 255, 255, 255);
const ImU32 kText = IM_COL32(0, 0, 0, 255);
const ImU32 kGreyText = IM_COL32(150, 150, 150, 255);

void Sunken(ImDrawList* dl, ImVec2 a, ImVec2 b)
{
    dl->AddLine(a, ImVec2(b.x, a.y), kShadow);
    dl->AddLine(a, ImVec2(a.x, b.y), kShadow);
    dl->AddLine(ImVec2(a.x, b.y), b, kLight);
    dl->AddLine(ImVec2(b.x, a.y), b, kLight);
}

// Draws one control and queues what the user did with it. The model is not changed here: the
// widgets work on local copies, and the next frame shows what the dialog made of the action.
void DrawControl(CDialogModel* d, SControl& c, ImVec2 o, int nIndex)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = Px(c, o), s = Size(c);
    const ImVec2 e(p.x + s.x, p.y + s.y);
    if (c.nId >= 0)
        s_Rects[{d, c.nId}] = ImVec4(p.x, p.y, s.x, s.y);
    // The index is unique within the dialog, whatever ids or texts its controls share, so ImGui
    // can tell equal widgets apart.
    ImGui::PushID(nIndex);
    // Blocks and fades ImGui's own widgets only. Shapes and texts drawn straight into dl keep
    // their colours, which is why those cases choose kGreyText themselves.
    ImGui::BeginDisabled(!c.bEnabled);
    const char* text = Utf8(c.strText);
    switch (c.Kind) {
    case EControlKind::Picture: {
        // Artwork: a quiet gradient in a sunken frame.
        dl->AddRectFilledMultiColor(p, e, IM_COL32(70, 110, 170, 255), IM_COL32(120, 170, 220, 255),
                                    IM_COL32(200, 225, 245, 255), IM_COL32(90, 140, 200, 255));
        Sunken(dl, p, e);
        break;
    }
    case EControlKind::Label:
        dl->AddText(p, c.bEnabled ? kText : kGreyText, text);
        break;
    case EControlKind::Group: {
        const float th = ImGui::GetFontSize();
        // The frame starts half a text line down, so that it runs through the middle of the
        // caption. The filled rectangle then blanks the line from 2 pixels before the text to 2
        // pixels after it, and has to come between frame and text.
        dl->AddRect(ImVec2(p.x, p.y + th / 2), e, kShadow);
        const ImVec2 ts = ImGui::CalcTextSize(text);
        dl->AddRectFilled(ImVec2(p.x + 6, p.y), ImVec2(p.x + 10 + ts.x, p.y + th), kFace);
        dl->AddText(ImVec2(p.x + 8, p.y), c.bEnabled ? kText : kGreyText, text);
        break;
    }
    case EControlKind::NameField:
        dl->AddRectFilled(p, e, c.bEnabled ? kLight : kFace);
        Sunken(dl, p, e);
        dl->AddText(ImVec2(p.x + 3, p.y + (s.y - ImGui::GetFontSize()) / 2), c.bEnabled ? kText : kGreyText, text);
        break;
    case EControlKind::Button:
    case EControlKind::DefaultButton:
    case EControlKind::FlatButton: {
        ImGui::SetCursorScreenPos(p);
        const bool bDefault = c.Kind == EControlKind::DefaultButton;
        if (bDefault)
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
        if (ImGui::Button(text, s))
            s_Actions.push_back({SAction::Click, d, c.nId, 0});
        if (bDefault)
            ImGui::PopStyleVar();
        break;
    }
    case EControlKind::Check: {
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + (s.y - ImGui::GetFrameHeight()) / 2));
        bool v = c.bChecked;
        if (ImGui::Checkbox(text, &v))
            s_Actions.push_back({SAction::Click, d, c.nId, 0});
        break;
    }
    case EControlKind::Radio:
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + (s.y - ImGui::GetFrameHeight()) / 2));
        // The button stands first in the condition so that it is drawn in either state; a click on
        // the chosen one queues nothing.
        if (ImGui::RadioButton(text, c.bChecked) && !c.bChecked)
            s_Actions.push_back({SAction::Click, d, c.nId, 0});
        break;
    case EControlKind::Combo: {
        ImGui::SetCursorScreenPos(p);
        ImGui::SetNextItemWidth(s.x);
        // With no valid selection, such as nSel = -1 or an empty list, the closed box shows no
        // text.
        const char* preview = c.nSel >= 0 && c.nSel < static_cast<int>(c.Items.size()) ? Utf8(c.Items[c.nSel].strText)
                                                                                          : "";
        if (ImGui::BeginCombo("##list", preview)) {
            // Opening the list notifies the dialog, as every notification does.
            if (ImGui::IsWindowAppearing())
                s_Actions.push_back({SAction::Open, d, c.nId, 0});
            // A pick is queued even when the item is already the selected one, unlike with Radio
            // and Tab.
            for (size_t i = 0; i < c.Items.size(); ++i)
                if (ImGui::Selectable(Utf8(c.Items[i].strText), static_cast<int>(i) == c.nSel))
                    s_Actions.push_back({SAction::Choose, d, c.nId, static_cast<int>(i)});
            ImGui::EndCombo();
        }
        break;
    }
    case EControlKind::Trackbar: {
        const float fh = ImGui::GetFrameHeight();
        // A positive nTickFreq makes the tick loop advance, and nMax > nMin keeps the division by
        // the range below from being one by zero.
        const bool ticks = c.nTickFreq > 0 && !c.bNoTicks && c.nMax > c.nMin;
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + (s.y - fh) / 2 - (ticks ? 3 : 0)));
        ImGui::SetNextItemWidth(s.x);
        int v = c.nPos;
        // Only a real change of position is queued, so holding the slider still sends nothing. The
        // empty format hides ImGui's number.
        if (ImGui::SliderInt("##track", &v, c.nMin, c.nMax, "") && v != c.nPos)
            s_Actions.push_back({SAction::Move, d, c.nId, v});
        if (ticks) {
            const float grab = ImGui::GetStyle().GrabMinSize;
            const float y0 = p.y + (s.y + fh) / 2 - 3;
            for (int t = c.nMin; t <= c.nMax; t += c.nTickFreq) {
                // The ticks begin and end half a grab width plus 2 pixels inside the bar, near
                // where the grab's centre can go. With nMin = 0 and nMax = 10, t = 5 gives p.x +
                // s.x / 2, the middle of the bar.
                const float x = p.x + grab / 2 + 2 + (s.x - grab - 4) * (t - c.nMin) / (c.nMax - c.nMin);
                dl->AddLine(ImVec2(x, y0), ImVec2(x, y0 + 4), kText);
                if (c.bTicksBoth)
                    dl->AddLine(ImVec2(x, y0 - fh - 2), ImVec2(x, y0 - fh + 2), kText);
            }
        }
        break;
    }
    case EControlKind::Tab: {
        const float th = 14 * TOOL_DIALOG_SCALE - 4;
        dl->AddRect(ImVec2(p.x, p.y + th), e, kShadow);
        float x = p.x + 2;
        for (size_t i = 0; i < c.Items.size(); ++i) {
            const char* t = Utf8(c.Items[i].strText);
            const float w = ImGui::CalcTextSize(t).x + 16;
            const bool sel = static_cast<int>(i) == c.nSel;
            // The selected tab starts 2 pixels higher and is 2 pixels taller than the others, so
            // both kinds end at p.y + th, on the upper edge of the page frame.
            ImGui::SetCursorScreenPos(ImVec2(x, p.y + (sel ? 0 : 2)));
            ImGui::PushID(static_cast<int>(i));
            ImGui::PushStyleColor(ImGuiCol_Button, sel ? ImVec4(1, 1, 1, 1) : ImVec4(0.85f, 0.84f, 0.78f, 1));
            if (ImGui::Button(t, ImVec2(w, th - (sel ? 0 : 2))) && !sel)
                s_Actions.push_back({SAction::Tab, d, c.nId, static_cast<int>(i)});
            ImGui::PopStyleColor();
            ImGui::PopID();
            x += w + 1;
        }
        break;
    }
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}

// A hidden dialog hides its children too. Children come after the parent's controls, so a page
// lies over the tab control that hosts it, and their positions count from the parent's origin.
void DrawDialog(CDialogModel* d, ImVec2 o)
{
    if (!d->m_bVisible)
        return;
    // Control indices repeat from dialog to dialog; the dialog's address keeps their ImGui ids
    // apart.
    ImGui::PushID(d);
    for (size_t i = 0; i < d->m_Controls.size(); ++i)
        DrawControl(d, d->m_Controls[i], o, static_cast<int>(i));
    for (auto& k : d->m_Children)
        DrawDialog(k.get(), ImVec2(o.x + k->m_nX * TOOL_DIALOG_SCALE, o.y + k->m_nY * TOOL_DIALOG_SCALE));
    ImGui::PopID();
}

void ApplyActions()
{
    // The queue is emptied before any handler runs, so the loop walks a list that nothing else can
    // change.
    auto actions = std::move(s_Actions);
    s_Actions.clear();
    for (const SAction& a : actions) {
        // Checked anew for each action, since an earlier one of the same batch, such as a click on
        // a closing button, may have destroyed the dialog.
        if (!IsLive(g_hMainDlg, a.pDlg))
            continue;
        switch (a.Kind) {
        case SAction::Click: ClickControl(a.pDlg, a.nId); break;
        case SAction::Choose: ChooseItem(a.pDlg, a.nId, a.nArg); break;
        case SAction::Open: OpenList(a.pDlg, a.nId); break;
        case SAction::Move: MoveTrackbar(a.pDlg, a.nId, a.nArg); break;
        case SAction::Tab: ChooseTab(a.pDlg, a.nId, a.nArg); break;
        }
    }
}

// Draws pTop, the main dialog or the splash, as one whole frame and shows it. The actions stay
// queued for the caller to apply.
void DrawFrame(CDialogModel* pTop)
{
    int w, h;
    GetToolViewSize(&w, &h);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Has to stand between the SDL backend's NewFrame, which writes its own mouse state into io,
    // and ImGui::NewFrame, which evaluates it.
    io.MousePos = s_MousePos;
    for (int b = 0; b < 3; ++b) {
        // The latch counts as down for this one frame and is then cleared, so the next frame sees
        // the release that ImGui's buttons react to.
        io.MouseDown[b] = s_bMouseDown[b] || s_bMousePressed[b];
        s_bMousePressed[b] = false;
    }
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w), static_cast<float>(h)));
    ImGui::Begin("##tool", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
    s_Rects.clear();
    if (pTop) {
        // Centres the dialog: one 20 pixels narrower than the view starts at x = 10.
        const ImVec2 o((w - pTop->m_nWidth * TOOL_DIALOG_SCALE) / 2, (h - pTop->m_nHeight * TOOL_DIALOG_SCALE) / 2);
        DrawDialog(pTop, o);
    }
    // Enter presses the default button, except while a key is captured.
    if (pTop == g_hMainDlg && g_hMainDlg && !IsCaptureActive() &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) && !ImGui::IsAnyItemActive())
        s_Actions.push_back({SAction::Click, g_hMainDlg, 1014, 0});
    ImGui::End();
    ImGui::Render();
    int fw, fh;
    // The drawable can have more pixels than the window has units, so the viewport takes its size
    // from here and not from w and h.
    SDL_GL_GetDrawableSize(GetToolViewWindow(), &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(236 / 255.0f, 233 / 255.0f, 216 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Read before the swap, after which the contents of the back buffer are undefined.
    if (s_bKeepFrames) {
        s_LastFrame.resize(static_cast<size_t>(fw) * fh * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, s_LastFrame.data());
        // GL rows run bottom-up.
        const size_t row = static_cast<size_t>(fw) * 4;
        std::vector<unsigned char> tmp(row);
        // Swaps rows from the outside in. With fh = 5, rows 0 and 4 and rows 1 and 3 change
        // places, and row 2 stays.
        for (int y = 0; y < fh / 2; ++y) {
            unsigned char* a = &s_LastFrame[y * row];
            unsigned char* b = &s_LastFrame[(fh - 1 - y) * row];
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
        s_nFrameW = fw;
        s_nFrameH = fh;
    }
    SDL_GL_SwapWindow(GetToolViewWindow());
}

// Called from CSplashWindow::Show while the main dialog is still being initialised, hence a
// complete frame outside the loop.
void PresentSplash()
{
    if (s_bImGui && g_SplashWindow.m_hWnd)
        DrawFrame(g_SplashWindow.m_hWnd);
}

}  // namespace

// Returns the font file and its face index, or an empty string when no usable face is installed.
std::string FindJapaneseFont(int* pnIndex)
{
    *pnIndex = 0;
    if (!FcInit())
        return "";
    std::string result;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("Noto Sans CJK JP:lang=ja"));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult r;
    // Fontconfig answers with the nearest font even when the wanted family is missing, so the
    // match proves nothing until its character set has been checked for the kana あ (0x3042) and
    // the kanji 環 (0x74B0).
    if (FcPattern* m = FcFontMatch(nullptr, pat, &r)) {
        FcChar8* file = nullptr;
        FcCharSet* cs = nullptr;
        int index = 0;
        // Only a face that has kana is of use.
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetCharSet(m, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, 0x3042) &&
            FcCharSetHasChar(cs, 0x74B0)) {
            FcPatternGetInteger(m, FC_INDEX, 0, &index);
            // Copied here because file points into the pattern, which is destroyed below.
            result = reinterpret_cast<const char*>(file);
            *pnIndex = index;
        }
        FcPatternDestroy(m);
    }
    FcPatternDestroy(pat);
    FcFini();
    return result;
}

void SetToolFrameHook(void (*pfnHook)()) { s_pfnFrameHook = pfnHook; }
void SetToolViewKeepFrames(bool bKeep) { s_bKeepFrames = bKeep; }
SDL_Window* GetToolViewWindow() { return VrnGetSdlWindow(Window()); }

void GetToolViewSize(int* pnWidth, int* pnHeight)
{
    *pnWidth = static_cast<int>(211 * TOOL_DIALOG_SCALE);
    *pnHeight = static_cast<int>(309 * TOOL_DIALOG_SCALE);
}

// Sets up window, GL context, ImGui and the hooks into the event and splash code, in that order.
// False means that the tool cannot run; the reason has been shown or written to standard error.
bool InitToolView()
{
    int fontIndex;
    if (FindJapaneseFont(&fontIndex).empty()) {
        MessageBoxA(nullptr,
                    "日本語のフォントが見つかりません。Noto Sans CJK (Debian: fonts-noto-cjk) を"
                    "インストールしてください。",
                    g_szToolCaption, MB_ICONERROR | MB_SETFOREGROUND);
        return false;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = ToolWndProc;
    wc.lpszClassName = g_szToolWindowClass;
    RegisterClassA(&wc);
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    int w, h;
    GetToolViewSize(&w, &h);
    RECT rc{0, 0, w, h};
    // Grows the drawing size by caption and borders, so that the client area comes out exactly as
    // GetToolViewSize says.
    AdjustWindowRect(&rc, style, FALSE);
    // The GL library stays loaded for the process (one reference never
    // given back): unloading the driver under ImGui's loader is not safe.
    static const bool s_bGlLoaded = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
    (void)s_bGlLoaded;
    // These attributes apply to windows and contexts created afterwards, so they precede
    // CreateWindowExA.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Window() = CreateWindowExA(0, g_szToolWindowClass, g_szToolCaption, style, 0, 0, rc.right - rc.left,
                               rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    SDL_Window* sdl = GetToolViewWindow();
    if (!sdl) {
        MessageBoxA(nullptr, "ウィンドウを作成できません。", g_szToolCaption, MB_ICONERROR);
        return false;
    }
    SDL_SetWindowPosition(sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    s_Context = SDL_GL_CreateContext(sdl);
    if (!s_Context) {
        std::fprintf(stderr, "Optool3: no OpenGL 3.3 context: %s\n", SDL_GetError());
        DestroyWindow(Window());
        Window() = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(sdl, s_Context);
    // The swap waits for the display's refresh, which paces the loop while it draws frame after
    // frame.
    SDL_GL_SetSwapInterval(1);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps ImGui from writing its layout file into the current folder.
    io.IniFilename = nullptr;
    // With navigation on, ImGui itself would move a focus and press widgets by key or pad button.
    io.ConfigFlags &= ~(ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad);
    ImGui::StyleColorsLight();
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowPadding = ImVec2(0, 0);
    st.FramePadding = ImVec2(3, 2);
    st.ItemInnerSpacing = ImVec2(4, 2);
    st.WindowBorderSize = 0;
    st.FrameBorderSize = 1;
    // Square dialog shapes need no anti-aliased fringes: fewer triangles for
    // a software rasteriser.
    st.AntiAliasedLines = false;
    st.AntiAliasedFill = false;
    st.CircleTessellationMaxError = 1.0f;
    st.Colors[ImGuiCol_WindowBg] = ImVec4(236 / 255.0f, 233 / 255.0f, 216 / 255.0f, 1);
    BuildFont();
    // ImGui's GL loader opens the GL library by itself; keep it loaded for
    // the process, as the platform layer does, so that the driver is never
    // unloaded under live contexts.
    dlopen("libGL.so.1", RTLD_NOW | RTLD_NODELETE);
    ImGui_ImplSDL2_InitForOpenGL(sdl, s_Context);
    ImGui_ImplOpenGL3_Init("#version 330");
    // Set only now, since ObserveEvent and PresentSplash take it as leave to call the backends.
    s_bImGui = true;
    VrnSetSdlEventObserver(ObserveEvent);
    SetSplashPresenter(PresentSplash);
    ShowWindow(Window(), SW_SHOW);
    return true;
}

void ShutdownToolView()
{
    // The callbacks go first, so that no event or splash reaches ImGui while it is taken down. The
    // GL backend frees its objects next, which needs the context that is deleted after it.
    VrnSetSdlEventObserver(nullptr);
    SetSplashPresenter(nullptr);
    if (s_bImGui) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        s_bImGui = false;
    }
    if (s_Context)
        SDL_GL_DeleteContext(s_Context);
    s_Context = nullptr;
    if (Window())
        DestroyWindow(Window());
    Window() = nullptr;
    UnregisterClassA(g_szToolWindowClass, nullptr);
    s_Rects.clear();
    s_Actions.clear();
}

// One pass of the loop. Messages come before the posted commands, so a click on the close box is
// carried out in the same pass.
void RunToolFrame()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DeliverPostedCommands();
    RunDialogTimers(g_hMainDlg, timeGetTime());
    ReapChildren();
    // A command or timer above may have destroyed the dialog, which leaves nothing to draw.
    if (!g_hMainDlg || !s_bImGui)
        return;
    DrawFrame(g_hMainDlg);
    ApplyActions();
    if (s_nBusyFrames > 0)
        --s_nBusyFrames;
}

bool ToolViewIdle() { return s_nBusyFrames == 0 && s_Actions.empty(); }

bool ReadToolViewPixels(std::vector<unsigned char>* pPixels, int* pnWidth, int* pnHeight)
{
    if (s_LastFrame.empty())
        return false;
    *pPixels = s_LastFrame;
    *pnWidth = s_nFrameW;
    *pnHeight = s_nFrameH;
    return true;
}

// False when the control was not drawn in the latest frame, for instance because its page is
// hidden; the outputs are then left untouched.
bool GetControlScreenRect(const CDialogModel* pDlg, int nId, float* pX, float* pY, float* pW, float* pH)
{
    auto it = s_Rects.find({pDlg, nId});
    if (it == s_Rects.end())
        return false;
    *pX = it->second.x;
    *pY = it->second.y;
    *pW = it->second.z;
    *pH = it->second.w;
    return true;
}

int RunToolView(int nShowCmd)
{
    if (!InitToolView())
        return 1;
    // Needs the finished view, because initialising the main dialog already draws the splash.
    // MainDlgProc sets g_hMainDlg, the loop's condition.
    CreateMainDialog();
    while (g_hMainDlg) {
        if (s_pfnFrameHook)
            s_pfnFrameHook();
        RunToolFrame();
        // Leaves at once when the dialog has closed, without the wait below. That wait takes no
        // event off the queue, as it passes null, so the next RunToolFrame still receives it.
        if (!g_hMainDlg)
            break;
        // Idle: wait for the next event; a running capture ticks every 10 ms.
        if (ToolViewIdle())
            SDL_WaitEventTimeout(nullptr, TimersRunning(g_hMainDlg) ? 10 : 500);
    }
    ShutdownToolView();
    return 0;
}
