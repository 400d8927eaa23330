/*
 * Loads a grid of baked diffuse and specular colours and answers look-ups by position with a
 * smoothed colour. Either loader empties the map, reads a file image into a work buffer and gives
 * it to Parse, which checks counts, bounds and size before it copies the cells. GetColorMap then
 * averages the cells around a point. The cells lie x first, then y, then z, one DWORD each in two
 * parallel arrays.
 */
#include "render/color_map.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/path_name.h"
#include "core/work_memory.h"

CColorMap g_ColorMap;
void (*g_pfnSetMapFlag)(DWORD dwFlag) = nullptr;

namespace {

constexpr float kMaxExtent = 65536.0f;

// Grid size along one axis as the bounds give it; -1 for unusable bounds.
long long AxisCells(float fMin, float fMax)
{
    const float d = fMax - fMin;
    if (!std::isfinite(fMin) || !std::isfinite(fMax) || !(d >= 0.0f) || d > kMaxExtent)
        return -1;
    // Cells stand at both ends of the span, hence the extra one: bounds from -3 to 4.5 span 7.5
    // and give 8 cells.
    return static_cast<long long>(d) + 1;
}

// The shared work area with its real size, or a private one when not held.
struct SLoadBuffer {
    // p may point into own, so a copy would still refer to the first object's memory; the loaders
    // keep it as a local and Parse copies what it needs.
    std::vector<BYTE> own;
    BYTE* p;
    DWORD n;
    SLoadBuffer()
    {
        if (g_pBuffWork) {
            p = g_pBuffWork;
        } else {
            own.resize(WORK_BUFF_SIZE);
            p = own.data();
        }
        n = WORK_BUFF_SIZE;
    }
};

void SetMapFlag()
{
    if (g_pfnSetMapFlag)
        g_pfnSetMapFlag(MAP_FLAG_COLOR_MAP);
}

} // namespace

void CColorMap::Release()
{
    m_Diffuse.clear();
    m_Diffuse.shrink_to_fit();
    m_Specular.clear();
    m_Specular.shrink_to_fit();
    m_nCellCount = 0;
}

bool CColorMap::Parse(const BYTE* pData, size_t nSize, const char* pszName)
{
    Release();
    if (!pData || nSize < COLOR_MAP_HEADER_SIZE) {
        DebugPrintf("CColorMap [%s] : too short\n", pszName);
        return false;
    }
    DWORD n[3];
    std::memcpy(n, pData, 12);
    SObjBounds b;
    std::memcpy(&b, pData + 12, sizeof(b));
    // The look-up addresses cells by the bounds, so they must describe the
    // same grid as the counts.
    const long long ax = AxisCells(b.vMin.x, b.vMax.x), ay = AxisCells(b.vMin.y, b.vMax.y),
                    az = AxisCells(b.vMin.z, b.vMax.z);
    // Unusable bounds give -1, which no unsigned count equals, so this test rejects them as well.
    if (ax != n[0] || ay != n[1] || az != n[2]) {
        DebugPrintf("CColorMap [%s] : grid %u x %u x %u does not match its bounds\n", pszName, n[0], n[1], n[2]);
        return false;
    }
    const unsigned long long cells = static_cast<unsigned long long>(n[0]) * n[1] * n[2];
    // A cell takes 8 bytes, 4 in each array. The matched counts are at most 65537, so the 64-bit
    // product above cannot overflow.
    if (cells > (nSize - COLOR_MAP_HEADER_SIZE) / 8) {
        DebugPrintf("CColorMap [%s] : %llu cells do not fit in %zu bytes\n", pszName, cells, nSize);
        return false;
    }
    m_nX = static_cast<INT>(n[0]);
    m_nY = static_cast<INT>(n[1]);
    m_nZ = static_cast<INT>(n[2]);
    m_Bounds = b;
    m_nCellCount = static_cast<INT>(cells);
    m_Diffuse.resize(cells);
    m_Specular.resize(cells);
    std::memcpy(m_Diffuse.data(), pData + COLOR_MAP_HEADER_SIZE, cells * 4);
    std::memcpy(m_Specular.data(), pData + COLOR_MAP_HEADER_SIZE + cells * 4, cells * 4);
    return true;
}

void CColorMap::GetColorMap(float x, float y, float z, DWORD* pdwDiffuse, DWORD* pdwSpecular)
{
    if (m_Diffuse.empty())
        return;
    const D3DXVECTOR3& lo = m_Bounds.vMin;
    const D3DXVECTOR3& hi = m_Bounds.vMax;
    // Points exactly on a face of the box count as outside, and so does a NaN coordinate.
    if (!(lo.x < x && x < hi.x && lo.y < y && y < hi.y && lo.z < z && z < hi.z))
        return;
    // Adding 0.5 rounds to the nearest cell. With a span of 7.8 and 8 cells, an offset of 7.7
    // gives 8, one past the last, which is why the loop below tests each neighbour.
    const int cx = static_cast<int>(x + 0.5f - lo.x);
    const int cy = static_cast<int>(y + 0.5f - lo.y);
    const int cz = static_cast<int>(z + 0.5f - lo.z);
    if (static_cast<long long>(cx) + static_cast<long long>(m_nX) * (cy + static_cast<long long>(m_nY) * cz) >=
        m_nCellCount) {
        DebugTrace("CColorMap:GetColorMap()::VertexOver!");
        return;
    }
    float sd[3] = {}, ss[3] = {};
    int nTaken = 0;
    for (int k = cz - 1; k <= cz + 1; ++k)
        for (int j = cy - 1; j <= cy + 1; ++j)
            for (int i = cx - 1; i <= cx + 1; ++i) {
                if (i < 0 || j < 0 || k < 0 || i >= m_nX || j >= m_nY || k >= m_nZ)
                    continue;
                const size_t idx = static_cast<size_t>(i) + static_cast<size_t>(m_nX) * (j + static_cast<size_t>(m_nY) * k);
                for (int c = 0; c < 3; ++c) {
                    sd[c] += static_cast<float>((m_Diffuse[idx] >> (16 - 8 * c)) & 0xFF);
                    ss[c] += static_cast<float>((m_Specular[idx] >> (16 - 8 * c)) & 0xFF);
                }
                // Only cells inside the grid count, so a corner cell averages 8 instead of 27.
                ++nTaken;
            }
    DWORD dwDiffuse = 0xFF000000u, dwSpecular = 0;
    for (int c = 0; c < 3; ++c) {
        const float d = nTaken ? sd[c] / nTaken : 255.0f;
        const float s = nTaken ? ss[c] / nTaken : 0.0f;
        // Diffuse moves a fifth of the way to white and specular halfway to black: an average of
        // 100 becomes 131 and 50.
        const DWORD dd = std::min<DWORD>(static_cast<DWORD>(d + (255.0f - d) * 0.2f), 255);
        const DWORD sp = std::min<DWORD>(static_cast<DWORD>(s + (0.0f - s) * 0.5f), 255);
        dwDiffuse |= dd << (16 - 8 * c);
        dwSpecular |= sp << (16 - 8 * c);
    }
    *pdwDiffuse = dwDiffuse;
    *pdwSpecular = dwSpecular;
}

bool LoadColorMap(const char* pszMapPath, CColorMap* pMap)
{
    pMap->Release();
    const std::string strPath = PathWithoutExtension(pszMapPath) + ".clm";
    if (GetFileTimeByName(strPath.c_str()) == -1)
        return false;
    SLoadBuffer buf;
    const int n = LoadFile(buf.p, strPath.c_str(), buf.n);
    if (n > 0) {
        DebugPrintf("LoadColorMap [%s] : success\n", strPath.c_str());
        pMap->Parse(buf.p, static_cast<size_t>(n), strPath.c_str());
    } else {
        DebugPrintf("LoadColorMap [%s] : failed\n", strPath.c_str());
    }
    // Once the .clm exists the flag is set and the result is true, even if reading or parsing
    // failed; IsLoaded tells whether colours arrived.
    SetMapFlag();
    return true;
}

bool LoadColMapLB(const char* pszMapPath, CColorMap* pMap)
{
    pMap->Release();
    const std::string strName = PathStem(pszMapPath) + "._LM";
    SLoadBuffer buf;
    const DWORD n = LoadDataNameBZ(buf.p, COLOR_MAP_ARCHIVE, strName.c_str(), buf.n);
    if (n == 0) {
        DebugPrintf("LoadColMapLB [%s] : Failed!.\n", strName.c_str());
        return false;
    }
    DebugPrintf("LoadColMapLB [%s] : success\n", strName.c_str());
    pMap->Parse(buf.p, n, strName.c_str());
    SetMapFlag();
    return true;
}
