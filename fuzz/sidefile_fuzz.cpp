// Importer side files on arbitrary bytes: vertex colours (".col") against a
// static and a skinned-size mesh, material overrides in both layouts
// (".sfc", ".mat") against a small tree of frames.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/d3d_file.h"

namespace {

std::unique_ptr<CD3DFile_Mesh> MakeMesh(DWORD dwVertices)
{
    auto p = std::make_unique<CD3DFile_Mesh>();
    D3DXCreateMeshFVF(1, dwVertices, D3DXMESH_SYSTEMMEM, OBJ_FVF_STATIC, nullptr, &p->m_pMesh);
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const BYTE mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0) {
        static std::unique_ptr<CD3DFile_Mesh> meshes[] = {MakeMesh(3), MakeMesh(4), MakeMesh(65535)};
        for (auto& pMesh : meshes)
            if (pMesh->m_pMesh)
                ApplyVertexColorFile(pMesh.get(), data, size);
        return 0;
    }
    // Three frames holding 2, 0 and 1 materials.
    CD3DFile file;
    for (int k : {2, 0, 1}) {
        auto pFrame = std::make_unique<CD3DFileFrame>();
        pFrame->m_Materials.resize(static_cast<size_t>(k));
        file.m_Children.push_back(std::move(pFrame));
    }
    ApplyMaterialFile(&file, data, size, mode == 2, "fuzz");
    for (auto& pFrame : file.m_Children)
        for (const SObjMaterial& m : pFrame->m_Materials)
            if (m.slot[0].szName[15] != '\0' || m.slot[0].pTexture)
                __builtin_trap();
    return 0;
}
