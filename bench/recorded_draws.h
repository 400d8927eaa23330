// A frame's user-memory draws recorded once on a fake device (primitive,
// vertex format, vertices, and which of the caller's textures stage 0
// held), and the same draws sent again as plain device calls: the
// reference the drawing benchmarks time a game's frame against.
#pragma once

#include <map>
#include <vector>

#include "render/blend_mode.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/fake_d3d_device.h"

struct SRecordedDraw {
    D3DPRIMITIVETYPE type;
    UINT nPrims;
    UINT nStride;
    DWORD dwFvf;
    int nTexture;  // the caller's texture index, -1 none
    std::vector<BYTE> verts;
};

class CDrawRecordingDevice : public testkit::FakeDevice {
public:
    using FakeDevice::FakeDevice;
    std::vector<SRecordedDraw> m_Draws;
    // The caller's textures by index; any other texture records as m_nOther.
    std::map<IDirect3DBaseTexture8*, int> m_Index;
    int m_nOther = -1;
    DWORD m_dwFvf = 0;

    HRESULT SetVertexShader(DWORD h) override
    {
        m_dwFvf = h;
        return FakeDevice::SetVertexShader(h);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT nPrims, const void* pData, UINT nStride) override
    {
        const UINT nVerts = type == D3DPT_TRIANGLELIST ? nPrims * 3 : nPrims + 2;
        const auto it = m_Index.find(m_pTextures[0]);
        const int nTex = m_pTextures[0] == nullptr ? -1 : (it == m_Index.end() ? m_nOther : it->second);
        const BYTE* p = static_cast<const BYTE*>(pData);
        m_Draws.push_back(SRecordedDraw{type, nPrims, nStride, m_dwFvf, nTex, std::vector<BYTE>(p, p + nVerts * nStride)});
        return FakeDevice::DrawPrimitiveUP(type, nPrims, pData, nStride);
    }
};

// The draws as plain device calls in one scene, with alpha blending and
// linear filtering (as the games draw their sheets); the state caches are
// told the device's states are unknown afterwards.
template <class T>
void DrawRecordedFrame(IDirect3DDevice8* dev, const std::vector<SRecordedDraw>& draws, const std::vector<T*>& textures)
{
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    SetBlendMode(0x22, 0);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (const SRecordedDraw& d : draws) {
        dev->SetTexture(0, d.nTexture < 0 ? nullptr : textures[static_cast<size_t>(d.nTexture)]);
        dev->SetVertexShader(d.dwFvf);
        dev->DrawPrimitiveUP(d.type, d.nPrims, d.verts.data(), d.nStride);
    }
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    ResetRenderStateCache();
    ResetTextureStageCache();
    g_TextureCache.ForgetBoundTextures();
}
