// The D3DX texture entry points and the shader assembler as the renderer
// calls them.
#pragma once

#include <vector>

#include "d3d8.h"
#include "d3dx8tex.h"

// Assembles vs/ps 1.x text; false (the assembler's complaint logged) on
// failure. Kept apart from d3d8.h: the assembler's header brings its own
// declaration tokens.
bool AssembleShaderText(const char* pText, UINT nLength, std::vector<DWORD>* pTokens);
