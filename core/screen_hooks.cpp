/*
 * Holds the single hook table that ScreenHooks hands out by reference.
 */
#include "core/screen_hooks.h"

namespace {

SScreenHooks s_ScreenHooks;
VRN_REGISTER_HOOK_TABLE(s_ScreenHooks);

}  // namespace

SScreenHooks& ScreenHooks() { return s_ScreenHooks; }
