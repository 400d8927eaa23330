// Collision octrees on arbitrary bytes: loaded as a stored tree and queried,
// or taken as triangle coordinates and built (and the result loaded back).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "field/octree.h"
#include "field/shadow_buffer.h"

namespace {

void Query(COctree& t)
{
    D3DXVECTOR3 p1(1, -50, 1), out, contact, record(0, 0, 0);
    t.GetGroundHeight(D3DXVECTOR3(1, 50, 1), &p1, &out);
    t.HitSegment(D3DXVECTOR3(-5, 3, -5), D3DXVECTOR3(5, -3, 5), 0.5f, &contact, true);
    t.HitSegment(D3DXVECTOR3(-5, 3, -5), D3DXVECTOR3(5, -3, 5), 0, &contact, true);
    t.IsBlocked(D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, 0), 0.5f);
    p1 = D3DXVECTOR3(10, 0, 10);
    t.HitWall(D3DXVECTOR3(0, 1, 0), &p1, &record, &out);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    ClearShadowTriangles();
    t.ResetShadows();
    t.AddShadowCaster(200, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0.5f, 0), m);
    t.BuildShadowPolygons(200, D3DXVECTOR3(0, 0, 0), m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool bBuffer = CreateShadowMeshBuffer();
    (void)bBuffer;
    if (size < 1)
        return 0;
    COctree tree;
    if ((data[0] & 1) == 0) {
        std::vector<BYTE> bytes(data + 1, data + size);
        if (tree.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr))
            Query(tree);
        return 0;
    }
    // 36 bytes a face, at most 64 faces.
    std::vector<SMapFace> faces(std::min<size_t>((size - 1) / 36, 64));
    for (size_t i = 0; i < faces.size(); ++i) {
        std::memcpy(faces[i].v, data + 1 + i * 36, 36);
        faces[i].byPlaced = 0;
    }
    std::vector<BYTE> bytes;
    const int mode = (data[0] & 2) ? OCT_MODE_BUILD_SINGLE : OCT_MODE_BUILD;
    if (!tree.Create(faces.data(), faces.size(), bytes, mode, nullptr))
        return 0;
    Query(tree);
    COctree loaded;
    if (!loaded.Create(nullptr, 0, bytes, OCT_MODE_LOAD, nullptr) || loaded.GetByteSize() != bytes.size())
        std::abort(); // a built tree its own loader refuses
    return 0;
}
