// The device's built-in shader provider: the vs/ps 1.x decoder, checker
// and GLSL translator.
#include "d3d8_shader_hook.h"
#include "d3d_shader.h"

namespace {

// Tokens up to and including the end token, stepping over comments so that
// their contents are never taken for the end.
bool TokenCount(const DWORD* p, size_t* pCount, std::string* pError)
{
    // No length comes with the stream, so the walk gives up once the index reaches 65536.
    constexpr size_t kMax = 1u << 16;
    size_t i = 1;  // version token
    while (i < kMax) {
        const DWORD t = p[i];
        // The count includes the end token: one found at index 5 gives 6.
        if (t == vrn::shader::TOKEN_END) {
            *pCount = i + 1;
            return true;
        }
        // Bits 16 to 30 hold the comment's length in DWORDs, so 0x0003FFFE moves i on by 4.
        if ((t & 0xFFFF) == vrn::shader::OP_COMMENT)
            i += 1 + ((t >> 16) & 0x7FFF);
        else
            ++i;
    }
    *pError = "shader without an end token";
    return false;
}

class CBuiltinShaderProvider final : public IVrnShaderProvider {
public:
    // The declaration is ignored because the device parses it itself. *pGlsl is written only on
    // success.
    bool TranslateVertexShader(const DWORD*, const DWORD* pFunction, std::string* pGlsl,
                               std::string* pError) override
    {
        vrn::shader::Program prog;
        size_t n = 0;
        if (!pFunction || (pFunction[0] & 0xFFFF0000u) != 0xFFFE0000u) {
            *pError = "not a vertex shader";
            return false;
        }
        // Counting comes first because Decode needs a bound for its reads. Each stage reports
        // through *pError, and the first failure stops the chain.
        if (!TokenCount(pFunction, &n, pError) || !vrn::shader::Decode(pFunction, n, prog, *pError) ||
            !vrn::shader::Validate(prog, nullptr, *pError))
            return false;
        *pGlsl = vrn::shader::TranslateVertexShader(prog);
        return true;
    }

    bool TranslatePixelShader(const DWORD* pFunction, std::string* pGlsl, std::string* pError) override
    {
        vrn::shader::Program prog;
        size_t n = 0;
        // Pixel version tokens carry 0xFFFF in the high word, vertex ones 0xFFFE, so a shader of
        // the wrong kind stops here.
        if (!pFunction || (pFunction[0] & 0xFFFF0000u) != 0xFFFF0000u) {
            *pError = "not a pixel shader";
            return false;
        }
        if (!TokenCount(pFunction, &n, pError) || !vrn::shader::Decode(pFunction, n, prog, *pError) ||
            !vrn::shader::Validate(prog, nullptr, *pError))
            return false;
        *pGlsl = vrn::shader::TranslatePixelShader(prog, false);
        return true;
    }
};

} // namespace

IVrnShaderProvider* VrnD3DBuiltinShaderProvider()
{
    // Built on the first call and kept until the program ends; callers must not delete it.
    static CBuiltinShaderProvider s_provider;
    return &s_provider;
}
