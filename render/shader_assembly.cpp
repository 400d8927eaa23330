/*
 * Assembles Direct3D 8 shader text through D3DX, prints at most 200 bytes of the assembler's
 * messages, and copies the resulting code into the caller's token vector.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/debug_log.h"
#include "d3dx8shader.h"

bool AssembleShaderText(const char* pText, UINT nLength, std::vector<DWORD>* pTokens)
{
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    const HRESULT hr = D3DXAssembleShader(pText, nLength, 0, nullptr, &pCode, &pErrors);
    if (pErrors) {
        const char* p = static_cast<const char*>(pErrors->GetBufferPointer());
        if (p && pErrors->GetBufferSize())
            DebugPrintf("%.*s\n", static_cast<int>(std::min<DWORD>(pErrors->GetBufferSize(), 200)), p);
        pErrors->Release();
    }
    // Messages alone don't fail the call. Success needs at least one token, and on failure pTokens
    // keeps its old contents.
    const bool bOk = SUCCEEDED(hr) && pCode && pCode->GetBufferSize() >= sizeof(DWORD);
    if (bOk) {
        pTokens->resize(pCode->GetBufferSize() / sizeof(DWORD));
        std::memcpy(pTokens->data(), pCode->GetBufferPointer(), pTokens->size() * sizeof(DWORD));
    }
    if (pCode)
        pCode->Release();
    return bOk;
}
