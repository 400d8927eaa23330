// Shader text and token streams from outside: the assembler, the token
// decoder and checker, the declaration parser, the translator and the
// interpreter must refuse or handle anything without reading out of bounds.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "d3dx8shader.h"
#include "platform/d3d_shader.h"

using namespace vrn::shader;

namespace {

void Exercise(const Program& prog)
{
    if (prog.pixel) {
        (void)TranslatePixelShader(prog);
        PsInput in;
        Vec4 c[PS_CONSTS] = {};
        (void)RunPixelShader(prog, in, c, nullptr);
    } else {
        (void)TranslateVertexShader(prog);
        Vec4 v[VS_INPUTS] = {};
        Vec4 c[VS_CONSTS] = {};
        VsOutput out;
        RunVertexShader(prog, v, c, out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As text.
    LPD3DXBUFFER code = nullptr, consts = nullptr, errs = nullptr;
    HRESULT hr = D3DXAssembleShader(data, static_cast<UINT>(size), 0, &consts, &code, &errs);
    if (SUCCEEDED(hr) && code) {
        Program prog;
        std::string err;
        const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        if (Decode(tokens, code->GetBufferSize() / 4, prog, err) && Validate(prog, nullptr, err))
            Exercise(prog);
    }
    if (code)
        code->Release();
    if (consts)
        consts->Release();
    if (errs)
        errs->Release();

    // As a token stream and as a declaration (unchecked streams are decoded
    // and translated too: the translator must not depend on the checker).
    std::vector<DWORD> tokens(size / 4);
    if (!tokens.empty())
        std::memcpy(tokens.data(), data, tokens.size() * 4);
    Program prog;
    std::string err;
    if (Decode(tokens.data(), tokens.size(), prog, err))
        Exercise(prog);
    VertexDecl decl;
    if (ParseDeclaration(tokens.data(), tokens.size(), decl, err)) {
        std::vector<uint8_t> vertex(2048, 0);  // strides are at most 1024 bytes
        const uint8_t* streams[16];
        for (auto& s : streams)
            s = vertex.data();
        Vec4 v[VS_INPUTS];
        FetchVertex(decl, streams, v);
    }
    return 0;
}
