// Model file images through the reader: refused or loaded, never a crash.
#include <cstddef>
#include <cstdint>

#include "render/obj_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (bool bKeepHit : {false, true}) {
        CObjFile model;
        if (model.Create(nullptr, data, size, "fuzz.x", bKeepHit)) {
            model.CountVertices();
            model.CountFaces();
            D3DXMATRIX id;
            D3DXMatrixIdentity(&id);
            model.Update(&id, 37.0f);
            model.UpdateUVAnim(16.0f);
            int n = model.CountMaterials() - 1;
            model.GetMaterial(&n);
            // Collision triangles and boxes come from the file as they stand.
            const D3DXVECTOR3 p0(0, 5, 0), p1(0.3f, -5, 0.2f);
            D3DXVECTOR3 end = p1, hit;
            model.IntersectSegment(p0, p1);
            model.IntersectBounds(p0, p1, &id);
            model.PickSegment(p0, p1, bKeepHit);
            model.FindHitFrame(p0, &end, bKeepHit ? 0.5f : 0.0f);
            int nFrame = 0;
            model.GetSegmentHit(p0, p1, &hit, &nFrame);
        }
    }
    return 0;
}
