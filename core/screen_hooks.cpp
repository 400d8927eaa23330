#include "core/screen_hooks.h"

SScreenHooks& ScreenHooks()
{
    static SScreenHooks s_Hooks{};
    return s_Hooks;
}
