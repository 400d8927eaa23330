#pragma once
// Game controllers for input tests, attached through SDL's virtual joysticks
// (2 axes, 12 buttons) and detached again after the test.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace testkit {

inline SDL_Joystick* AttachVirtualPad(const char* pszName)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 12;
    desc.name = pszName;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    return SDL_JoystickOpen(index);
}

inline void DetachVirtualPads(std::vector<SDL_Joystick*>& pads)
{
    for (SDL_Joystick* j : pads) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(j);
        SDL_JoystickClose(j);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    pads.clear();
}

}  // namespace testkit
