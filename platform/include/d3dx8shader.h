// D3DX shader assembly: vs.1.0/1.1 and ps.1.0/1.1 text to Direct3D 8 token
// streams.
#pragma once

#include "d3d8.h"
#include "d3d8_vsd.h"

struct ID3DXBuffer : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

#define D3DXASM_DEBUG 1
#define D3DXASM_SKIPVALIDATION 2

#ifndef D3DXERR_INVALIDDATA
#define D3DXERR_INVALIDDATA MAKE_HRESULT(1, 0x876, 2905)
#endif

// A buffer of NumBytes zero bytes, reference count 1.
HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer);

// Assembles SrcDataLen bytes of shader text (stops early at a NUL byte).
// ppCompiledShader receives the token stream, ending with the end token.
// For a vertex shader, ppConstants (optional) receives the def constants as
// D3DVSD_CONST tokens to append to the declaration (they are also kept in
// the token stream, so a caller that drops them still gets them).
// On failure the result is D3DXERR_INVALIDDATA and ppCompilationErrors
// (optional) holds NUL-terminated text, one "(line): error: what" per fault.
HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT SrcDataLen, DWORD Flags, LPD3DXBUFFER* ppConstants,
                           LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors);

// Makes the device translate vs/ps 1.x programs with this assembler's
// checker and translator; start-up calls it before creating the device.
void VrnInstallShaderTranslator();
