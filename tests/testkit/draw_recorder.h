// A fake device that keeps, for every draw, what the draw saw: the
// primitive, the user-memory vertices, the world transform, the stage-0
// texture, the render states and the vertex-shader constants as last set.
// The character and shadow tests read their quads from it.
#pragma once

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "d3dx8math.h"
#include "testkit/fake_d3d_device.h"

namespace testkit {

// Holds one draw as a self-contained snapshot: DrawRecorder tracks device state as it is set and
// copies it into a new record at each draw, so later state changes leave earlier records alone.
// The accessors give recognisable values for state that was never set, which lets a test tell
// "unset" from zero. The texture is kept as a bare pointer with no reference added.
struct RecordedDraw {
    D3DPRIMITIVETYPE type;
    UINT nPrims;
    UINT nStride;             // 0 for a draw from the bound stream
    std::vector<BYTE> verts;  // user-memory draws only
    D3DXMATRIX world;
    IDirect3DBaseTexture8* pTexture;
    DWORD dwShader;
    std::map<DWORD, DWORD> states;
    std::map<DWORD, DWORD> stage0;  // texture stage 0's states
    std::map<DWORD, std::array<float, 4>> constants;

    template <class T>
    std::vector<T> As() const
    {
        // T should have the size of the draw's stride, or elements and vertices drift apart. A
        // 72-byte buffer read as a 24-byte T gives 3 elements; leftover bytes that don't fill a T
        // are dropped.
        std::vector<T> v(verts.size() / sizeof(T));
        std::memcpy(v.data(), verts.data(), v.size() * sizeof(T));
        return v;
    }
    DWORD State(DWORD s, DWORD dwDefault = 0xDEADBEEF) const
    {
        auto it = states.find(s);
        return it == states.end() ? dwDefault : it->second;
    }
    std::array<float, 4> Constant(DWORD r) const
    {
        auto it = constants.find(r);
        // An unset register reads as four times -1, so a matrix built from unset registers is all
        // -1.
        return it == constants.end() ? std::array<float, 4>{-1, -1, -1, -1} : it->second;
    }
    // Register r .. r + 3 as the matrix the program was given (transposed back).
    D3DXMATRIX ConstantMatrix(DWORD r) const
    {
        D3DXMATRIX t;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                t.m[j][i] = Constant(r + i)[j];
        // Register r + i has become column i, so m[3][0] comes from the fourth float of register
        // r.
        return t;
    }
};

// Each override notes the value and then forwards the call, so FakeDevice still does its own
// handling and supplies the result.
class DrawRecorder : public FakeDevice {
public:
    using FakeDevice::FakeDevice;
    std::vector<RecordedDraw> m_Draws;
    std::map<DWORD, DWORD> m_States;
    std::map<DWORD, DWORD> m_Stage0;
    std::map<DWORD, std::array<float, 4>> m_Constants;
    // Identity, so a draw made before any world transform still records a usable matrix.
    D3DXMATRIX m_World = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    DWORD m_dwShader = 0;

    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override
    {
        m_States[s] = v;
        return FakeDevice::SetRenderState(s, v);
    }
    HRESULT SetTextureStageState(DWORD dwStage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override
    {
        if (dwStage == 0)
            m_Stage0[t] = v;
        return FakeDevice::SetTextureStageState(dwStage, t, v);
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* p) override
    {
        // Other transforms are only forwarded, and a null matrix leaves the last world in place.
        if (s == D3DTS_WORLD && p)
            std::memcpy(&m_World, p, sizeof(D3DMATRIX));
        return FakeDevice::SetTransform(s, p);
    }
    HRESULT SetVertexShader(DWORD h) override
    {
        m_dwShader = h;
        return FakeDevice::SetVertexShader(h);
    }
    HRESULT SetVertexShaderConstant(DWORD r, const void* pData, DWORD n) override
    {
        const float* pf = static_cast<const float*>(pData);
        // n counts registers of four floats, not floats: r = 4 with n = 2 reads eight floats into
        // registers 4 and 5.
        for (DWORD i = 0; i < n; ++i)
            m_Constants[r + i] = {pf[i * 4], pf[i * 4 + 1], pf[i * 4 + 2], pf[i * 4 + 3]};
        return FakeDevice::SetVertexShaderConstant(r, pData, n);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT, UINT nPrims) override
    {
        Keep(type, nPrims, nullptr, 0);
        return FakeDevice::DrawPrimitive(type, 0, nPrims);
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT nPrims, const void* pData, UINT nStride) override
    {
        Keep(type, nPrims, pData, nStride);
        return FakeDevice::DrawPrimitiveUP(type, nPrims, pData, nStride);
    }
    void Forget()
    {
        // Only the history goes. The tracked states, constants, world and shader stay, so the next
        // draw still records what was set before this call.
        m_Draws.clear();
        ClearCalls();
    }

private:
    void Keep(D3DPRIMITIVETYPE type, UINT nPrims, const void* pData, UINT nStride)
    {
        RecordedDraw d{type, nPrims, nStride, {}, m_World, m_pTextures[0], m_dwShader, m_States, m_Stage0, m_Constants};
        if (pData) {
            // A list takes three vertices per triangle, while strips and fans share them: a quad
            // of two triangles is 6 vertices as a list and 4 as a strip.
            const UINT nVerts = type == D3DPT_TRIANGLELIST ? nPrims * 3 : nPrims + 2;
            const BYTE* p = static_cast<const BYTE*>(pData);
            d.verts.assign(p, p + nVerts * nStride);
        }
        m_Draws.push_back(std::move(d));
    }
};

}  // namespace testkit
