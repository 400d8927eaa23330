// Colour map: a grid of baked colours over a map's volume (cells 1.0 unit
// apart) that lights field characters by their position.
#pragma once

#include <cstddef>
#include <vector>

#include "render/obj_file.h"

constexpr DWORD COLOR_MAP_HEADER_SIZE = 52;
constexpr DWORD MAP_FLAG_COLOR_MAP = 0x20;
constexpr int COLOR_MAP_ARCHIVE = 44;

class CColorMap {
public:
    // Colours for a point (ARGB); the outputs stay as they are outside the
    // grid or when no map is loaded.
    void GetColorMap(float x, float y, float z, DWORD* pdwDiffuse, DWORD* pdwSpecular);
    void Release();
    // Takes a file image; false (map left empty) when it does not follow
    // the layout or its grid disagrees with its bounds.
    bool Parse(const BYTE* pData, size_t nSize, const char* pszName);
    bool IsLoaded() const { return !m_Diffuse.empty(); }

    std::vector<DWORD> m_Diffuse;
    std::vector<DWORD> m_Specular;
    INT m_nCellCount = 0;
    SObjBounds m_Bounds = {};
    INT m_nX = 0, m_nY = 0, m_nZ = 0;
};

extern CColorMap g_ColorMap;

// Field hook: marks the map set as having a colour map (its flags word).
extern void (*g_pfnSetMapFlag)(DWORD dwFlag);

// Fill pMap (the shared map by default) from the loose ".clm" beside the
// map, or from the "._LM" entry of the colour-map archive.
bool LoadColorMap(const char* pszMapPath, CColorMap* pMap = &g_ColorMap);
bool LoadColMapLB(const char* pszMapPath, CColorMap* pMap = &g_ColorMap);
