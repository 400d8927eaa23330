// A fake device bound as the program's device, with the caches emptied
// before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/fake_d3d_device.h"

class RenderTest : public ::testing::Test {
protected:
    static D3DPRESENT_PARAMETERS Params()
    {
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        return pp;
    }
    void SetUp() override
    {
        const D3DPRESENT_PARAMETERS pp = Params();
        m_pDevice = std::make_unique<testkit::FakeDevice>(&pp, 0);
        g_pd3dDevice = m_pDevice.get();
        BindDeviceStateCache(m_pDevice.get());
        ResetChipPageCache();
        // Binding and the page cache reset may leave calls of their own in the log, so it is
        // emptied last and a test's counts start from zero.
        m_pDevice->ClearCalls();
    }
    void TearDown() override
    {
        g_TextureCache.Flush();
        // The global is a plain pointer and m_pDevice is the owner: it is cleared before the fake
        // is destroyed, and the flush above runs while both are still valid.
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    testkit::FakeDevice& Dev() { return *m_pDevice; }
    std::unique_ptr<testkit::FakeDevice> m_pDevice;
};
