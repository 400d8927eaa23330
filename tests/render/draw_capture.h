// A recording device that also keeps the vertices and indices of every
// user-memory draw, and the render states as last set, for the 2-D drawing
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/fake_screen_device.h"

// One recorded draw. nStride is in bytes, and indices stays empty for draws without an index list.
struct SCapturedDraw {
    D3DPRIMITIVETYPE type;
    UINT nPrims;
    UINT nStride;
    // Copied during the call, since the caller's memory need not outlive it.
    std::vector<BYTE> verts;
    std::vector<WORD> indices;
    // T must be the plain vertex structure the draw used; bytes at the end that do not fill a
    // whole T are dropped.
    template <class T>
    std::vector<T> As() const
    {
        std::vector<T> v(verts.size() / sizeof(T));
        std::memcpy(v.data(), verts.data(), v.size() * sizeof(T));
        return v;
    }
};

// Two triangles take 6 vertices as a list but 4 as a strip or fan. Point lists fall to the
// default, one vertex each.
inline UINT PrimVertexCount(D3DPRIMITIVETYPE type, UINT nPrims)
{
    switch (type) {
    case D3DPT_TRIANGLELIST: return nPrims * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return nPrims + 2;
    case D3DPT_LINELIST: return nPrims * 2;
    case D3DPT_LINESTRIP: return nPrims + 1;
    default: return nPrims;
    }
}

class CaptureDevice : public testkit::FakeDevice {
public:
    using FakeDevice::FakeDevice;
    std::vector<SCapturedDraw> m_Draws;
    std::map<DWORD, DWORD> m_States;

    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override
    {
        // A later value replaces the earlier one, so the map shows the state at the end, not its
        // history.
        m_States[State] = Value;
        return FakeDevice::SetRenderState(State, Value);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT nPrims, const void* pData, UINT nStride) override
    {
        SCapturedDraw d{type, nPrims, nStride, {}, {}};
        const BYTE* p = static_cast<const BYTE*>(pData);
        d.verts.assign(p, p + PrimVertexCount(type, nPrims) * nStride);
        m_Draws.push_back(std::move(d));
        return FakeDevice::DrawPrimitiveUP(type, nPrims, pData, nStride);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT nMin, UINT nVerts, UINT nPrims, const void* pIdx,
                                   D3DFORMAT fmt, const void* pData, UINT nStride) override
    {
        SCapturedDraw d{type, nPrims, nStride, {}, {}};
        const BYTE* p = static_cast<const BYTE*>(pData);
        // Indices count from the start of the array, so the vertices below nMin are kept too and
        // the recorded indices fit without shifting.
        d.verts.assign(p, p + (nMin + nVerts) * nStride);
        // Reads indices as 16-bit whatever fmt says, so callers must pass D3DFMT_INDEX16 data.
        const WORD* pi = static_cast<const WORD*>(pIdx);
        d.indices.assign(pi, pi + PrimVertexCount(type, nPrims));
        m_Draws.push_back(std::move(d));
        return FakeDevice::DrawIndexedPrimitiveUP(type, nMin, nVerts, nPrims, pIdx, fmt, pData, nStride);
    }
    bool HasState(DWORD s) const { return m_States.count(s) != 0; }
    // Throws if the state was not set since the last Forget; ask HasState first when that is
    // possible.
    DWORD State(DWORD s) const { return m_States.at(s); }
};

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDevice = testkit::MakeCurrentFakeDevice<CaptureDevice>(true);
        m_pDevice->ClearCalls();
    }
    void TearDown() override
    {
        // The cache is emptied while the device still exists, and the global pointer is cleared
        // before its object is destroyed.
        g_TextureCache.Flush();
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    CaptureDevice& Dev() { return *m_pDevice; }
    // Starts a new recording on the same device; call it just before the drawing under test.
    void Forget()
    {
        m_pDevice->m_Draws.clear();
        m_pDevice->m_States.clear();
        m_pDevice->ClearCalls();
    }
    std::unique_ptr<CaptureDevice> m_pDevice;
};
