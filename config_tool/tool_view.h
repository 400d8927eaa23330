// The tool's view: Dear ImGui on SDL2 and OpenGL 3.3 draws the dialog model
// at the dialog-unit places at one fixed scale, and turns clicks and keys
// into the model's messages.
#pragma once

#include <string>
#include <vector>

#include "config_tool/control_model.h"

// Pixels per dialog unit.
constexpr float TOOL_DIALOG_SCALE = 2.0f;
constexpr float TOOL_FONT_PIXELS = 13.0f;

// A Japanese font file through fontconfig ("" when none); nIndex is its face
// number inside a collection.
std::string FindJapaneseFont(int* pnIndex);

// Creates the tool's window, the GL context and ImGui. False (after a
// message) when the window or a Japanese font cannot be had.
bool InitToolView();
void ShutdownToolView();
// One frame: events, timers, drawing of the dialogs, present.
void RunToolFrame();
// True while the loop should wait for events instead of drawing again.
bool ToolViewIdle();
// The window size in pixels.
void GetToolViewSize(int* pnWidth, int* pnHeight);
// Reads the last drawn frame (RGBA, top row first).
bool ReadToolViewPixels(std::vector<unsigned char>* pPixels, int* pnWidth, int* pnHeight);
// Keeps a copy of every drawn frame for ReadToolViewPixels (tests).
void SetToolViewKeepFrames(bool bKeep);
// The SDL window the view draws into (null before InitToolView).
struct SDL_Window;
SDL_Window* GetToolViewWindow();
// The pixel rectangle of a control of a dialog as last drawn (false when it
// was not drawn).
bool GetControlScreenRect(const CDialogModel* pDlg, int nId, float* pX, float* pY, float* pW, float* pH);

// Test seam: called at the start of every frame of RunToolView.
void SetToolFrameHook(void (*pfnHook)());
// Initialises the view, creates the main dialog and runs until it is gone.
int RunToolView(int nShowCmd);
