// A recording fake device of the game's 640 x 480 screen, made the current
// device: g_pd3dDevice and the state cache point at it.
#pragma once

#include <memory>

#include "render/device_manager.h"
#include "render/state_cache.h"
#include "testkit/fake_d3d_device.h"

namespace testkit {

// T is FakeDevice or a fake derived from it; bDepth adds a 16-bit depth buffer.
template <class T = FakeDevice>
std::unique_ptr<T> MakeCurrentFakeDevice(bool bDepth = false)
{
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (bDepth) {
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
    }
    std::unique_ptr<T> pDevice = std::make_unique<T>(&pp, 0);
    g_pd3dDevice = pDevice.get();
    BindDeviceStateCache(pDevice.get());
    return pDevice;
}

}  // namespace testkit
