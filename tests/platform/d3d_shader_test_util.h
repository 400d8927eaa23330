// Helpers shared by the shader tests: assemble text, decode the tokens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "d3dx8shader.h"
#include "platform/d3d_shader.h"

namespace shadertest {

// Holds copies of the assembler's output, so nothing here depends on the COM buffers. hr starts as
// a failure until the assembler reports otherwise.
struct Assembled {
    HRESULT hr = E_FAIL;
    std::vector<DWORD> tokens;
    std::vector<DWORD> constants;
    std::string errors;
};

inline Assembled Assemble(const std::string& text, DWORD flags = 0)
{
    Assembled a;
    LPD3DXBUFFER code = nullptr, consts = nullptr, errs = nullptr;
    a.hr = D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), flags, &consts, &code, &errs);
    // A buffer that was not produced stays null and leaves its field empty. Sizes are in bytes,
    // hence the division by 4 for DWORD tokens.
    if (code) {
        const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
        a.tokens.assign(p, p + code->GetBufferSize() / 4);
        code->Release();
    }
    if (consts) {
        const DWORD* p = static_cast<const DWORD*>(consts->GetBufferPointer());
        a.constants.assign(p, p + consts->GetBufferSize() / 4);
        consts->Release();
    }
    if (errs) {
        a.errors = static_cast<const char*>(errs->GetBufferPointer());
        errs->Release();
    }
    return a;
}

// Assembles and decodes; fails the test with the assembler's messages.
inline vrn::shader::Program Build(const std::string& text)
{
    vrn::shader::Program prog;
    Assembled a = Assemble(text);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. On failure the caller
    // gets a Program without code and should test for that before running it.
    EXPECT_EQ(a.hr, S_OK) << a.errors << "\n" << text;
    if (a.hr != S_OK)
        return prog;
    std::string err;
    EXPECT_TRUE(vrn::shader::Decode(a.tokens.data(), a.tokens.size(), prog, err)) << err;
    return prog;
}

}  // namespace shadertest
