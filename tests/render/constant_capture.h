// The 2-D drawing fixture with a device that also keeps the last value of
// every vertex-shader constant register and the texture of every stage.
#pragma once

#include <array>
#include <map>

#include "draw_capture.h"

class ConstantDevice : public CaptureDevice {
public:
    using CaptureDevice::CaptureDevice;
    std::map<DWORD, std::array<float, 4>> m_Constants;
    DWORD m_dwShader = 0;

    HRESULT SetVertexShaderConstant(DWORD dwRegister, const void* pData, DWORD dwCount) override
    {
        const float* pf = static_cast<const float*>(pData);
        for (DWORD i = 0; i < dwCount; ++i)
            m_Constants[dwRegister + i] = {pf[i * 4], pf[i * 4 + 1], pf[i * 4 + 2], pf[i * 4 + 3]};
        return CaptureDevice::SetVertexShaderConstant(dwRegister, pData, dwCount);
    }
    HRESULT SetVertexShader(DWORD dwHandle) override
    {
        m_dwShader = dwHandle;
        return CaptureDevice::SetVertexShader(dwHandle);
    }
    bool HasConstant(DWORD r) const { return m_Constants.count(r) != 0; }
    std::array<float, 4> Constant(DWORD r) const { return m_Constants.at(r); }
};

class ConstantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        m_pDevice = std::make_unique<ConstantDevice>(&pp, 0);
        g_pd3dDevice = m_pDevice.get();
        BindDeviceStateCache(m_pDevice.get());
        // Recognisable handles: 100 + the table index.
        for (int i = 0; i < VERTEX_SHADER_COUNT; ++i)
            g_VertexShaders[i] = 100 + static_cast<DWORD>(i);
        m_pDevice->ClearCalls();
    }
    void TearDown() override
    {
        g_TextureCache.Flush();
        for (auto& h : g_VertexShaders)
            h = 0;
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    ConstantDevice& Dev() { return *m_pDevice; }
    // Forgets what was recorded and what the cache holds, so that every
    // value is sent again.
    void Forget()
    {
        m_pDevice->m_Constants.clear();
        m_pDevice->m_Draws.clear();
        m_pDevice->m_States.clear();
        m_pDevice->m_dwShader = 0;
        m_pDevice->ClearCalls();
        BindDeviceStateCache(m_pDevice.get());
    }
    std::unique_ptr<ConstantDevice> m_pDevice;
};
