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
        }
    }
    return 0;
}
