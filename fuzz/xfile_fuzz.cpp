// ".x" reader and mesh loader on arbitrary bytes: enumerate every object,
// walk children and references, and load every mesh; then the importer
// reads the same bytes as a source file and writes a model image, which the
// model reader must accept; and the file is loaded whole as one mesh.
#include "d3dx8mesh.h"
#include "dxfile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "render/d3d_file.h"

namespace {

// Goes depth first through one object: a mesh is loaded and ends the branch, anything else is
// searched for children. The caller keeps its reference to d and releases it after the call.
void Walk(IDirectXFileData* d, int depth)
{
    const GUID* type = nullptr;
    d->GetType(&type);
    DWORD size = 0;
    void* data = nullptr;
    d->GetData(nullptr, &size, &data);
    char name[64];
    DWORD n = sizeof name;
    d->GetName(name, &n);
    if (type && *type == TID_D3DRMMesh) {
        LPD3DXSKINMESH skin = nullptr;
        LPD3DXBUFFER adj = nullptr, mats = nullptr, names = nullptr, xf = nullptr;
        DWORD nm = 0;
        // The loader hands back up to four buffers; one it had nothing for stays null, hence the
        // test before each release below.
        if (SUCCEEDED(D3DXLoadSkinMeshFromXof(d, D3DXMESH_SYSTEMMEM, nullptr, &adj, &mats, &names, &xf, &nm, &skin))) {
            LPD3DXMESH out = nullptr;
            if (skin->GetNumBones() > 0 &&
                SUCCEEDED(skin->ConvertToIndexedBlendedMesh(0x4000110, nullptr, 24, nullptr, nullptr, nullptr,
                                                            nullptr, nullptr, nullptr, &out)))
                out->Release();
            // GetOriginalMesh adds a reference of its own, so orig is released as well as skin.
            LPD3DXMESH orig = nullptr;
            skin->GetOriginalMesh(&orig);
            LPD3DXMESH clone = nullptr;
            if (SUCCEEDED(orig->CloneMeshFVF(D3DXMESH_SYSTEMMEM, 0x1D2, nullptr, &clone))) {
                // The clone is a separate mesh, so optimising it in place leaves the skin's mesh
                // as it was.
                clone->OptimizeInplace(0x7000000, nullptr, nullptr, nullptr, nullptr);
                D3DXComputeNormals(clone, nullptr);
                clone->Release();
            }
            orig->Release();
            skin->Release();
            for (LPD3DXBUFFER b : {adj, mats, names, xf})
                if (b)
                    b->Release();
        }
        return;
    }
    IDirectXFileObject* o = nullptr;
    // A child may be a data object or a reference to one, so both interfaces are tried.
    // QueryInterface adds a reference, so the queried interface and o are each released.
    while (SUCCEEDED(d->GetNextObject(&o))) {
        IDirectXFileData* cd = nullptr;
        IDirectXFileDataReference* r = nullptr;
        if (SUCCEEDED(o->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&cd)))) {
            Walk(cd, depth + 1);
            cd->Release();
        } else if (SUCCEEDED(o->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&r)))) {
            IDirectXFileData* res = nullptr;
            // The target is resolved but not walked: a reference that led back to an ancestor
            // would otherwise make the recursion endless.
            if (SUCCEEDED(r->Resolve(&res)))
                res->Release();
            r->Release();
        }
        o->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Created on the first input and kept for the whole process, so the templates, without which
    // no typed object can be parsed, are registered once.
    static IDirectXFile* file = [] {
        IDirectXFile* f = nullptr;
        DirectXFileCreate(&f);
        f->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
        return f;
    }();
    // The enumerator reads straight from the input's memory, so it is released before the function
    // returns.
    DXFILELOADMEMORY m{const_cast<uint8_t*>(data), DWORD(size)};
    IDirectXFileEnumObject* e = nullptr;
    if (FAILED(file->CreateEnumObject(&m, DXFILELOAD_FROMMEMORY, &e)))
        return 0;
    IDirectXFileData* d = nullptr;
    while (SUCCEEDED(e->GetNextDataObject(&d))) {
        Walk(d, 0);
        d->Release();
    }
    e->Release();

    // The importer reads sources by name: one scratch file per process.
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        // The process id keeps parallel runs from overwriting each other's file: process 4321
        // without TMPDIR uses /tmp/vrn_xfile_fuzz_4321.x.
        return std::string(dir ? dir : "/tmp") + "/vrn_xfile_fuzz_" + std::to_string(getpid()) + ".x";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CD3DFile importer;
    if (SUCCEEDED(importer.Create(nullptr, path.c_str()))) {
        std::vector<BYTE> image;
        // The input's length picks the second argument: 101 bytes pass true, 100 pass false. A
        // refusal to write is accepted; only a written image must be readable.
        if (importer.WriteImage(&image, (size & 1) != 0)) {
            CObjFile model;
            if (!model.Create(nullptr, image.data(), image.size(), "fuzz", true))
                std::abort(); // the importer wrote an image its reader refuses
        }
    }
    // The map loader's mesh pipeline: all meshes as one, optimised with
    // their adjacency, then positions only.
    LPD3DXMESH whole = nullptr;
    LPD3DXBUFFER adj = nullptr;
    if (SUCCEEDED(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, nullptr, &adj, nullptr, nullptr, &whole))) {
        whole->OptimizeInplace(0x7000000, adj ? static_cast<const DWORD*>(adj->GetBufferPointer()) : nullptr, nullptr,
                               nullptr, nullptr);
        LPD3DXMESH pos = nullptr;
        // The index width is carried over, since 16-bit indices could not address a mesh of more
        // than 65536 vertices.
        if (SUCCEEDED(whole->CloneMeshFVF(D3DXMESH_SYSTEMMEM | (whole->GetOptions() & D3DXMESH_32BIT), D3DFVF_XYZ,
                                          nullptr, &pos)))
            pos->Release();
        whole->Release();
    }
    // Released outside the success branch, so a buffer is freed even if the load failed after
    // making it.
    if (adj)
        adj->Release();
    std::remove(path.c_str());
    return 0;
}
