// The tool's dialog templates: each dialog's size, caption and controls with
// their kinds, captions and places in dialog units.
#pragma once

#include <memory>

#include "config_tool/control_model.h"

constexpr int IDD_VIDEO = 101;
constexpr int IDD_SOUND = 103;
constexpr int IDD_INPUT = 105;
constexpr int IDD_MAIN = 106;
constexpr int IDD_SPLASH = 114;
constexpr int IDD_KEYBOARD = 116;
constexpr int IDD_GAMEPAD = 117;
constexpr int IDD_MOUSE = 118;

// A new dialog built from the template; null for an unknown number.
std::unique_ptr<CDialogModel> BuildDialogTemplate(int nTemplate);
