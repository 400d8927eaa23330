// Meshes and skinned meshes in system memory, loaded from ".x" data objects.
#include "d3dx8mesh.h"
#include "com_ptr.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Init refuses counts above these caps. The face cap also keeps face * 3 within a DWORD: 16777216
// * 3 is 50331648, so the 32-bit arithmetic in GenerateAdjacency cannot wrap.
constexpr DWORD kMaxVertices = 1u << 24;
constexpr DWORD kMaxFaces = 1u << 24;

void Log(const char* what) { std::fprintf(stderr, "d3dx mesh: %s\n", what); }

// Byte offsets of the elements inside one vertex, worked out by LayoutOf. An offset of -1 means
// the format lacks that element, so code tests for >= 0 before it uses one. Position has no field
// because it sits at offset 0 in every accepted format.
struct Layout {
    // Bytes per vertex. It stays 0 for a rejected format, because LayoutOf fills it only after
    // every check has passed.
    UINT size = 0;
    UINT weights = 0;     // blend weights (floats)
    bool indices = false; // last blend value holds UBYTE4 palette indices
    int blendOff = -1, normal = -1, psize = -1, diffuse = -1, specular = -1;
    UINT texCount = 0;
    int tex[8] = {};
    // Number of floats in each texture coordinate set, 1 to 4; entries at or past texCount stay 0.
    UINT texDim[8] = {};
    bool ok = false;
};

// Walks the format bits in the fixed order in which vertex elements are laid out, advancing off
// past each element present. XYZ with a normal and one two-float texture set gives normal at 12,
// tex[0] at 24 and size 32. On a format it cannot handle it returns early with ok false and size
// 0, so callers must test ok.
Layout LayoutOf(DWORD fvf)
{
    Layout l;
    UINT off = 0;
    UINT betas = 0;
    switch (fvf & 0xe) {
    case D3DFVF_XYZ: off = 12; break;
    case D3DFVF_XYZB1: betas = 1; break;
    case D3DFVF_XYZB2: betas = 2; break;
    case D3DFVF_XYZB3: betas = 3; break;
    case D3DFVF_XYZB4: betas = 4; break;
    case D3DFVF_XYZB5: betas = 5; break;
    default: return l; // pre-transformed or no position: not a mesh format
    }
    if (fvf & 1)
        return l;
    // Every beta takes four bytes, whether it is a float weight or the packed palette indices.
    // XYZB4 with LASTBETA_UBYTE4 gives three weights at 12 to 23, the indices at 24 and the next
    // element at 28.
    if (betas) {
        off = 12;
        l.blendOff = int(off);
        l.indices = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
        l.weights = l.indices ? betas - 1 : betas;
        off += 4 * betas;
    } else if (fvf & D3DFVF_LASTBETA_UBYTE4) {
        return l;
    }
    if (fvf & D3DFVF_NORMAL) { l.normal = int(off); off += 12; }
    if (fvf & D3DFVF_PSIZE) { l.psize = int(off); off += 4; }
    if (fvf & D3DFVF_DIFFUSE) { l.diffuse = int(off); off += 4; }
    if (fvf & D3DFVF_SPECULAR) { l.specular = int(off); off += 4; }
    l.texCount = (fvf >> D3DFVF_TEXCOUNT_SHIFT) & 0xf;
    if (l.texCount > 8)
        return l;
    // Each set has a two-bit size code from bit 16 upward. The codes do not run in order of size:
    // 0 means two floats, 1 three, 2 four and 3 one, hence the lookup table. A format with no size
    // bits set therefore gets two floats per set.
    for (UINT t = 0; t < l.texCount; ++t) {
        static const UINT dims[4] = {2, 3, 4, 1};
        l.texDim[t] = dims[(fvf >> (16 + 2 * t)) & 3];
        l.tex[t] = int(off);
        off += 4 * l.texDim[t];
    }
    l.size = off;
    l.ok = true;
    return l;
}

template <class I>
using Com = ComObject<I>;

struct Vec3 {
    float x, y, z;
};

// A mesh held entirely in ordinary vectors. Vertices are raw bytes described by lay, so changing
// fvf without lay, or verts without resizing vb, breaks every access. Init must succeed once
// before other methods are used. Code in this file writes the members directly, while outside
// callers go through the Lock methods.
class Mesh final : public Com<ID3DXMesh> {
public:
    DWORD fvf = 0;
    Layout lay;
    DWORD options = 0;
    DWORD faces = 0, verts = 0;
    std::vector<uint8_t> vb;
    // Three indices per face, each two or four bytes wide as IndexSize reports. Go through Index
    // and SetIndex rather than assuming a width.
    std::vector<uint8_t> ib;
    // One attribute number per face, parallel to the triples in ib; whatever reorders one must
    // reorder the other.
    std::vector<DWORD> attr;
    // Runs of faces with equal attributes, as BuildTable makes them. It is empty on a new mesh,
    // and GetAttributeTable then reports zero ranges.
    std::vector<D3DXATTRIBUTERANGE> table;
    // Counted reference, taken in Init and dropped in the destructor; it may be null, since a mesh
    // can be created without a device.
    IDirect3DDevice8* dev = nullptr;

    ~Mesh() override
    {
        if (dev)
            dev->Release();
    }

    // All checks come before any buffer is allocated or the device is referenced, so a caller that
    // gets false only has to release the mesh. Without D3DXMESH_32BIT up to 65536 vertices are
    // allowed, because the highest index is then 65535, the largest a 16-bit value holds. Buffers
    // start zeroed, and BuildMesh relies on that for normals it leaves unset.
    bool Init(DWORD nf, DWORD nv, DWORD opts, DWORD f, IDirect3DDevice8* d)
    {
        lay = LayoutOf(f);
        if (!lay.ok || nf > kMaxFaces || nv > kMaxVertices || (!(opts & D3DXMESH_32BIT) && nv > 65536))
            return false;
        fvf = f;
        options = opts;
        faces = nf;
        verts = nv;
        vb.assign(size_t(nv) * lay.size, 0);
        ib.assign(size_t(nf) * 3 * IndexSize(), 0);
        attr.assign(nf, 0);
        dev = d;
        if (dev)
            dev->AddRef();
        return true;
    }
    UINT IndexSize() const { return (options & D3DXMESH_32BIT) ? 4 : 2; }
    // Reads index k, counted over the whole buffer: corner c of face f is f * 3 + c. There is no
    // bounds check, so k must be below faces * 3. The memcpy avoids reading a byte vector through
    // a wider pointer type.
    DWORD Index(size_t k) const
    {
        if (IndexSize() == 4) {
            DWORD v;
            std::memcpy(&v, ib.data() + 4 * k, 4);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, ib.data() + 2 * k, 2);
        return v;
    }
    // With 16-bit indices the value is cut to its low 16 bits. The vertex limit in Init keeps
    // valid indices below that size, so nothing is lost for an index under verts.
    void SetIndex(size_t k, DWORD v)
    {
        if (IndexSize() == 4)
            std::memcpy(ib.data() + 4 * k, &v, 4);
        else {
            uint16_t s = uint16_t(v);
            std::memcpy(ib.data() + 2 * k, &s, 2);
        }
    }
    // Callers can write anything through LockIndexBuffer, so methods that use indices as
    // subscripts into vertex arrays run this first and refuse the mesh if one is out of range.
    bool IndicesValid() const
    {
        for (size_t k = 0; k < size_t(faces) * 3; ++k)
            if (Index(k) >= verts)
                return false;
        return true;
    }
    Vec3 Pos(DWORD v) const
    {
        Vec3 p;
        std::memcpy(&p, vb.data() + size_t(v) * lay.size, 12);
        return p;
    }

    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    DWORD GetNumFaces() override { return faces; }
    DWORD GetNumVertices() override { return verts; }
    DWORD GetFVF() override { return fvf; }
    DWORD GetOptions() override { return options; }
    HRESULT GetDevice(IDirect3DDevice8** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = dev;
        if (dev)
            dev->AddRef();
        return S_OK;
    }
    HRESULT CloneMeshFVF(DWORD opts, DWORD f, IDirect3DDevice8* d, LPD3DXMESH* out) override;
    // Hands out the vector's own storage, so writes take effect at once and unlocking has nothing
    // to do. The pointer goes stale when OptimizeInplace swaps in a new vertex buffer, so it must
    // be fetched again after that.
    HRESULT LockVertexBuffer(DWORD, BYTE** p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = vb.data();
        return S_OK;
    }
    HRESULT UnlockVertexBuffer() override { return S_OK; }
    HRESULT LockIndexBuffer(DWORD, BYTE** p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = ib.data();
        return S_OK;
    }
    HRESULT UnlockIndexBuffer() override { return S_OK; }
    HRESULT LockAttributeBuffer(DWORD, DWORD** p) override
    {
        if (!p)
            return D3DERR_INVALIDCALL;
        *p = attr.data();
        return S_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return S_OK; }
    // Meant to be called twice: first with t null to learn the number of ranges, then with an
    // array of that many. The incoming *n is not read as a capacity, so the caller must size t
    // beforehand.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* t, DWORD* n) override
    {
        if (!n)
            return D3DERR_INVALIDCALL;
        if (t)
            std::copy(table.begin(), table.end(), t);
        *n = DWORD(table.size());
        return S_OK;
    }
    HRESULT GenerateAdjacency(FLOAT eps, DWORD* adj) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjIn, DWORD* adjOut, DWORD* faceRemap,
                            LPD3DXBUFFER* vertexRemap) override;
};

// Faces sharing an edge (by vertex positions) are neighbours.
HRESULT Mesh::GenerateAdjacency(FLOAT, DWORD* adj)
{
    // The result has three entries per face, so adj must have room for faces * 3. Entry f * 3 + e
    // is the face across the edge from corner e to the next corner, or UNUSED32 if there is none.
    // The tolerance argument is ignored; positions match only when their coordinates compare
    // equal.
    if (!adj)
        return D3DERR_INVALIDCALL;
    if (!IndicesValid())
        return D3DERR_INVALIDCALL;
    // Point representatives: the first vertex at each position.
    std::map<std::tuple<float, float, float>, DWORD> firstAt;
    // Vertices split for normals or texture seams have different indices but the same position.
    // Mapping each to the first vertex at its position lets their faces still meet: if vertices 2
    // and 7 coincide, rep[7] is 2. emplace keeps the first entry, which gives the lowest index.
    std::vector<DWORD> rep(verts);
    for (DWORD v = 0; v < verts; ++v) {
        Vec3 p = Pos(v);
        rep[v] = firstAt.emplace(std::make_tuple(p.x, p.y, p.z), v).first->second;
    }
    // Edges are keyed by direction, with the start in the high 32 bits and the end in the low 32.
    // If several faces run along the same directed edge, emplace keeps the first of them.
    std::unordered_map<uint64_t, DWORD> edgeFace;
    edgeFace.reserve(size_t(faces) * 3);
    for (DWORD f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e) {
            DWORD a = rep[Index(f * 3 + e)], b = rep[Index(f * 3 + (e + 1) % 3)];
            edgeFace.emplace(uint64_t(a) << 32 | b, f);
        }
    // Neighbours with matching winding run along their shared edge in opposite directions, so the
    // lookup swaps the ends. For faces (0,1,2) and (2,1,3), edge 1-2 of face 0 finds 2-1 of face
    // 1: adj[1] becomes 1 and adj[3] becomes 0. The test against f stops a degenerate face from
    // becoming its own neighbour.
    for (DWORD f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e) {
            DWORD a = rep[Index(f * 3 + e)], b = rep[Index(f * 3 + (e + 1) % 3)];
            auto it = edgeFace.find(uint64_t(b) << 32 | a);
            adj[f * 3 + e] = (it != edgeFace.end() && it->second != f) ? it->second : UNUSED32;
        }
    return S_OK;
}

// A null out means the caller does not want this result, which counts as success. An empty vector
// still gets a four-byte buffer, so no zero-sized buffer is requested.
HRESULT MakeDwordBuffer(const std::vector<DWORD>& v, LPD3DXBUFFER* out)
{
    if (!out)
        return S_OK;
    HRESULT hr = D3DXCreateBuffer(DWORD(std::max<size_t>(1, v.size()) * 4), out);
    if (FAILED(hr))
        return hr;
    if (!v.empty())
        std::memcpy((*out)->GetBufferPointer(), v.data(), v.size() * 4);
    return S_OK;
}

// Makes one range for each run of consecutive faces with the same attribute. Faces are not sorted
// here, so attributes 0,0,1,0 give three ranges, two of them for attribute 0. Callers wanting one
// range per attribute must sort first. Indices must already have their final values, since the
// vertex ranges come from them.
void BuildTable(Mesh& m)
{
    m.table.clear();
    for (DWORD f = 0; f < m.faces; ++f) {
        DWORD a = m.attr[f];
        if (m.table.empty() || m.table.back().AttribId != a ||
            m.table.back().FaceStart + m.table.back().FaceCount != f)
            m.table.push_back({a, f, 0, UNUSED32, 0});
        D3DXATTRIBUTERANGE& r = m.table.back();
        ++r.FaceCount;
        for (int k = 0; k < 3; ++k) {
            DWORD v = m.Index(size_t(f) * 3 + k);
            // end has to be computed before VertexStart moves, because it uses the old start plus
            // the old count. Indices 5, 9, 4 give start 5 count 1, then start 5 count 5, then
            // start 4 count 6. The range covers everything between the lowest and highest index,
            // including vertices the faces do not use.
            DWORD end = r.VertexStart == UNUSED32 ? v + 1 : std::max(r.VertexStart + r.VertexCount, v + 1);
            r.VertexStart = r.VertexStart == UNUSED32 ? v : std::min(r.VertexStart, v);
            r.VertexCount = end - r.VertexStart;
        }
    }
    for (auto& r : m.table)
        if (r.VertexStart == UNUSED32)
            r.VertexStart = 0;
}

// Attribute sort keeps the faces' order within an attribute; compaction
// drops unused vertices and numbers the rest in order of first use, which
// also gives each attribute a compact vertex range and the cache a
// first-use order.
HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD*, DWORD* adjOut, DWORD* faceRemap,
                              LPD3DXBUFFER* vertexRemap)
{
    // Indices serve as subscripts into newOf below, so a bad one is refused before anything has
    // been changed.
    if (!IndicesValid()) {
        Log("mesh indices out of range");
        return D3DERR_INVALIDCALL;
    }
    // order maps a new face position to the old face number, and this is also what faceRemap
    // receives. With attributes 1,0,1,0 the stable sort gives 1,3,0,2. Without one of the sorting
    // flags it stays the identity.
    std::vector<DWORD> order(faces);
    for (DWORD f = 0; f < faces; ++f)
        order[f] = f;
    if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER))
        std::stable_sort(order.begin(), order.end(), [&](DWORD a, DWORD b) { return attr[a] < attr[b]; });
    // A full copy of the old indices is needed because SetIndex overwrites the buffer that later
    // faces would still have to be read from.
    std::vector<DWORD> oldIdx(size_t(faces) * 3);
    for (size_t k = 0; k < oldIdx.size(); ++k)
        oldIdx[k] = Index(k);
    std::vector<DWORD> newAttr(faces);
    for (DWORD f = 0; f < faces; ++f) {
        newAttr[f] = attr[order[f]];
        for (int k = 0; k < 3; ++k)
            SetIndex(size_t(f) * 3 + k, oldIdx[size_t(order[f]) * 3 + k]);
    }
    attr.swap(newAttr);
    std::vector<DWORD> vremap;
    if (flags & (D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) {
        // newOf maps old vertex to new, with UNUSED32 for one not met yet; vremap is the inverse,
        // new to old. Indices 5,2,5 become 0,1,0 and vremap starts 5,2. Each index is read just
        // before it is overwritten, so the loop can work in place.
        std::vector<DWORD> newOf(verts, UNUSED32);
        for (size_t k = 0; k < size_t(faces) * 3; ++k) {
            DWORD v = Index(k);
            if (newOf[v] == UNUSED32) {
                newOf[v] = DWORD(vremap.size());
                vremap.push_back(v);
            }
            SetIndex(k, newOf[v]);
        }
        if (!(flags & D3DXMESHOPT_COMPACT)) // keep the unused ones at the end
            for (DWORD v = 0; v < verts; ++v)
                if (newOf[v] == UNUSED32)
                    vremap.push_back(v);
        // The vertices are moved into the new numbering only after all indices have been
        // rewritten. verts has to change along with vb, as the two describe the same array.
        std::vector<uint8_t> nvb(vremap.size() * lay.size);
        for (size_t v = 0; v < vremap.size(); ++v)
            std::memcpy(nvb.data() + v * lay.size, vb.data() + size_t(vremap[v]) * lay.size, lay.size);
        vb.swap(nvb);
        verts = DWORD(vremap.size());
    } else {
        for (DWORD v = 0; v < verts; ++v)
            vremap.push_back(v);
    }
    // This must follow the vertex renumbering, since the ranges record vertex numbers.
    if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER))
        BuildTable(*this);
    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    // Adjacency is rebuilt from the final faces rather than remapped from the caller's input
    // array, which is ignored.
    if (adjOut)
        GenerateAdjacency(0, adjOut);
    // The vertex remap goes out last, so if its allocation fails the mesh has already been
    // reordered.
    return MakeDwordBuffer(vremap, vertexRemap);
}

// Copies one vertex between formats: shared elements are copied, missing
// ones get defaults (white diffuse).
void ConvertVertex(const Layout& s, const uint8_t* src, const Layout& d, uint8_t* dst)
{
    // Clearing first gives zero to whatever the source cannot supply, such as a missing normal or
    // extra texture components. Only diffuse and the blend weights get other defaults. The
    // position copy relies on both layouts starting with three floats.
    std::memset(dst, 0, d.size);
    std::memcpy(dst, src, 12);
    if (d.blendOff >= 0) {
        UINT n = s.blendOff >= 0 ? std::min(s.weights, d.weights) : 0;
        if (n)
            std::memcpy(dst + d.blendOff, src + s.blendOff, 4 * n);
        // A wider format gets the source's implied last weight next, so the
        // blend still sums to one over the same palette entries.
        if (n < d.weights && (s.blendOff >= 0 || n == 0)) {
            // With source weights 0.5 and 0.3 going into three weights, the third becomes 1 - 0.8
            // = 0.2. A source without blending has n = 0, so the first weight becomes 1 and the
            // rest stay 0.
            float sum = 0, w;
            for (UINT i = 0; i < n; ++i) {
                std::memcpy(&w, src + s.blendOff + 4 * i, 4);
                sum += w;
            }
            w = 1.0f - sum;
            std::memcpy(dst + d.blendOff + 4 * n, &w, 4);
        }
        // The palette indices sit right after the weights, so their offset differs between formats
        // with different weight counts. They are copied as one four-byte unit.
        if (d.indices && s.indices)
            std::memcpy(dst + d.blendOff + 4 * d.weights, src + s.blendOff + 4 * s.weights, 4);
    }
    if (d.normal >= 0 && s.normal >= 0)
        std::memcpy(dst + d.normal, src + s.normal, 12);
    if (d.psize >= 0 && s.psize >= 0)
        std::memcpy(dst + d.psize, src + s.psize, 4);
    if (d.diffuse >= 0) {
        DWORD white = 0xffffffffu;
        std::memcpy(dst + d.diffuse, s.diffuse >= 0 ? src + s.diffuse : reinterpret_cast<uint8_t*>(&white), 4);
    }
    if (d.specular >= 0 && s.specular >= 0)
        std::memcpy(dst + d.specular, src + s.specular, 4);
    // Only sets present in both formats are copied, and only the components both hold. A two-float
    // set going into a three-float one leaves the third component at 0.
    for (UINT t = 0; t < d.texCount && t < s.texCount; ++t)
        std::memcpy(dst + d.tex[t], src + s.tex[t], 4 * std::min(d.texDim[t], s.texDim[t]));
}

HRESULT Mesh::CloneMeshFVF(DWORD opts, DWORD f, IDirect3DDevice8* d, LPD3DXMESH* out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The copy is built completely before it is stored in *out, so a caller sees either a finished
    // mesh or null. Clones to 16-bit indices are refused by Init when there are more than 65536
    // vertices.
    auto* m = new Mesh();
    if (!m->Init(faces, verts, opts, f, d)) {
        m->Release();
        Log("clone to an unsupported format or size");
        return D3DERR_INVALIDCALL;
    }
    for (DWORD v = 0; v < verts; ++v)
        ConvertVertex(lay, vb.data() + size_t(v) * lay.size, m->lay, m->vb.data() + size_t(v) * m->lay.size);
    for (size_t k = 0; k < size_t(faces) * 3; ++k)
        m->SetIndex(k, Index(k));
    m->attr = attr;
    // Faces and vertices keep their order in a clone, so the attribute ranges remain valid as they
    // are.
    m->table = table;
    *out = m;
    return S_OK;
}

// ---- skinned meshes ----------------------------------------------------

struct Bone {
    std::string name;
    std::vector<DWORD> vertices;
    std::vector<float> weights;
    D3DXMATRIX offset;
};

// Pairs a plain mesh with per-bone weight lists and forwards the geometry calls to the mesh. mesh
// must be set before any method that reads it is called. The vertices carry no weights until
// ConvertToIndexedBlendedMesh builds a separate blended mesh from the two.
class SkinMesh final : public Com<ID3DXSkinMesh> {
public:
    Mesh* mesh = nullptr; // owned reference
    std::vector<Bone> bones;

    ~SkinMesh() override
    {
        if (mesh)
            mesh->Release();
    }
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv)
            *ppv = nullptr;
        return E_NOINTERFACE;
    }
    DWORD GetNumFaces() override { return mesh->faces; }
    DWORD GetNumVertices() override { return mesh->verts; }
    DWORD GetFVF() override { return mesh->fvf; }
    DWORD GetOptions() override { return mesh->options; }
    DWORD GetNumBones() override { return DWORD(bones.size()); }
    HRESULT GetDevice(IDirect3DDevice8** out) override { return mesh->GetDevice(out); }
    // Returns the inner mesh itself, not a copy, with a reference added for the caller. Reordering
    // its vertices would leave the numbers in bones pointing at the wrong ones.
    HRESULT GetOriginalMesh(LPD3DXMESH* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        mesh->AddRef();
        *out = mesh;
        return S_OK;
    }
    // Turns the per-bone lists into per-vertex lists of (bone, weight), strongest first; equal
    // weights stay in bone order. Zero weights are dropped, so they use no palette slot. A vertex
    // no bone touches gets an empty list, which callers have to allow for.
    std::vector<std::vector<std::pair<DWORD, float>>> Influences() const
    {
        std::vector<std::vector<std::pair<DWORD, float>>> inf(mesh->verts);
        for (DWORD b = 0; b < bones.size(); ++b)
            for (size_t k = 0; k < bones[b].vertices.size(); ++k)
                if (bones[b].weights[k] != 0.0f)
                    inf[bones[b].vertices[k]].push_back({b, bones[b].weights[k]});
        for (auto& v : inf)
            std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second > b.second; });
        return inf;
    }
    HRESULT GetMaxVertexInfluences(DWORD* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        size_t n = 0;
        for (auto& v : Influences())
            n = std::max(n, v.size());
        *out = DWORD(n);
        return S_OK;
    }
    // Counts the distinct bones over the three corners of each face and reports the largest count.
    // That is the smallest palette able to draw every face with all its influences kept.
    HRESULT GetMaxFaceInfluences(DWORD* out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        auto inf = Influences();
        size_t n = 0;
        for (DWORD f = 0; f < mesh->faces; ++f) {
            std::vector<DWORD> set;
            for (int k = 0; k < 3; ++k)
                for (auto& [b, w] : inf[mesh->Index(size_t(f) * 3 + k)])
                    if (std::find(set.begin(), set.end(), b) == set.end())
                        set.push_back(b);
            n = std::max(n, set.size());
        }
        *out = DWORD(n);
        return S_OK;
    }
    // Counts every listed vertex, including those of zero weight, so it gives the array sizes
    // GetBoneInfluence needs.
    DWORD GetNumBoneInfluences(DWORD bone) override
    {
        return bone < bones.size() ? DWORD(bones[bone].vertices.size()) : 0;
    }
    // v and w must each have room for GetNumBoneInfluences(bone) entries; no capacity is passed in
    // or checked.
    HRESULT GetBoneInfluence(DWORD bone, DWORD* v, FLOAT* w) override
    {
        if (bone >= bones.size() || !v || !w)
            return D3DERR_INVALIDCALL;
        std::copy(bones[bone].vertices.begin(), bones[bone].vertices.end(), v);
        std::copy(bones[bone].weights.begin(), bones[bone].weights.end(), w);
        return S_OK;
    }
    HRESULT LockVertexBuffer(DWORD f, BYTE** p) override { return mesh->LockVertexBuffer(f, p); }
    HRESULT UnlockVertexBuffer() override { return S_OK; }
    HRESULT LockIndexBuffer(DWORD f, BYTE** p) override { return mesh->LockIndexBuffer(f, p); }
    HRESULT UnlockIndexBuffer() override { return S_OK; }
    HRESULT LockAttributeBuffer(DWORD f, DWORD** p) override { return mesh->LockAttributeBuffer(f, p); }
    HRESULT UnlockAttributeBuffer() override { return S_OK; }
    HRESULT ConvertToIndexedBlendedMesh(DWORD Options, const DWORD* adjIn, DWORD paletteSize, DWORD* adjOut,
                                        DWORD* faceRemap, LPD3DXBUFFER* vertexRemap, DWORD* maxVertexInfl,
                                        DWORD* numCombos, LPD3DXBUFFER* comboTable, LPD3DXMESH* out) override;
};

// Builds a new mesh whose vertices carry weights and palette indices. It works in stages: trim the
// influences, group the faces so each group's bones fit one palette, list each group's vertices,
// then write vertices, faces and the bone table group by group. The skinned mesh itself is not
// changed.
HRESULT SkinMesh::ConvertToIndexedBlendedMesh(DWORD Options, const DWORD*, DWORD paletteSize, DWORD* adjOut,
                                              DWORD* faceRemap, LPD3DXBUFFER* vertexRemap,
                                              DWORD* maxVertexInfl, DWORD* numCombos, LPD3DXBUFFER* comboTable,
                                              LPD3DXMESH* out)
{
    // Palette slots are stored in one byte each, so 256 is the largest palette that can be
    // addressed.
    if (!out || paletteSize == 0 || paletteSize > 256)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!mesh->IndicesValid())
        return D3DERR_INVALIDCALL;
    auto inf = Influences();
    size_t maxInf = 1;
    for (auto& v : inf)
        maxInf = std::max(maxInf, v.size());
    // nInf also sets the output format: nInf betas, of which the last holds the palette indices,
    // leaving nInf - 1 stored weights. The final weight is implied as one minus the others. It is
    // at least 1, so a mesh without any bones still gets a valid blended format.
    DWORD nInf = DWORD(std::min<size_t>(maxInf, 4));
    // Each vertex keeps its strongest nInf bones, weights renormalised.
    for (auto& v : inf) {
        if (v.size() > nInf)
            v.resize(nInf);
        // Trimming can leave a sum below one, which the implied last weight would then make up
        // wrongly. Weights 0.4, 0.2, 0.2, 0.1, 0.1 keep four that sum to 0.9, and dividing makes
        // the first about 0.444. A sum that is not positive is left alone to avoid dividing by it.
        float sum = 0;
        for (auto& [b, w] : v)
            sum += w;
        if (sum > 0)
            for (auto& [b, w] : v)
                w /= sum;
    }
    // Faces by material, then greedily into groups whose bones fit the palette.
    std::vector<DWORD> order(mesh->faces);
    for (DWORD f = 0; f < mesh->faces; ++f)
        order[f] = f;
    std::stable_sort(order.begin(), order.end(), [&](DWORD a, DWORD b) { return mesh->attr[a] < mesh->attr[b]; });
    // A group of faces drawn with one palette. The position of a bone in bones is its palette
    // slot, so entries may be appended but never reordered once faces have been added.
    struct Combo {
        DWORD attrib;
        std::vector<DWORD> bones;
        std::vector<DWORD> faces;
    };
    std::vector<Combo> combos;
    for (DWORD f : order) {
        std::vector<DWORD> need;
        for (int k = 0; k < 3; ++k)
            for (auto& [b, w] : inf[mesh->Index(size_t(f) * 3 + k)])
                if (std::find(need.begin(), need.end(), b) == need.end())
                    need.push_back(b);
        // Such a face would not fit even in an empty group, so no grouping can help and the call
        // fails. The count uses the influences left after trimming.
        if (need.size() > paletteSize) {
            Log("a face uses more bones than the palette holds");
            return D3DERR_INVALIDCALL;
        }
        // Bones already in the group cost nothing. With a palette of 4 and a group holding
        // {0,1,2}, a face needing {2,3} adds one bone and fits; one needing {3,4} would make five
        // and opens a new group.
        auto fits = [&](const Combo& c) {
            size_t extra = 0;
            for (DWORD b : need)
                if (std::find(c.bones.begin(), c.bones.end(), b) == c.bones.end())
                    ++extra;
            return c.bones.size() + extra <= paletteSize;
        };
        // Only the latest group is tried. Since the faces come sorted by attribute, an attribute's
        // groups end up next to each other, and a group never mixes attributes.
        if (combos.empty() || combos.back().attrib != mesh->attr[f] || !fits(combos.back()))
            combos.push_back({mesh->attr[f], {}, {}});
        Combo& c = combos.back();
        for (DWORD b : need)
            if (std::find(c.bones.begin(), c.bones.end(), b) == c.bones.end())
                c.bones.push_back(b);
        c.faces.push_back(f);
    }
    // Vertices are duplicated per group, since their palette indices differ.
    DWORD outFvf = (mesh->fvf & ~DWORD(0xe | D3DFVF_LASTBETA_UBYTE4)) | (0x4 + 2 * nInf) | D3DFVF_LASTBETA_UBYTE4;
    std::vector<DWORD> vremap;
    // For each group, the source vertices in order of first use. A vertex used by two groups is
    // listed in both, and one used by no face is in none, so the new mesh can have more or fewer
    // vertices than the source.
    std::vector<std::vector<DWORD>> comboVerts(combos.size());
    for (size_t c = 0; c < combos.size(); ++c) {
        std::unordered_map<DWORD, DWORD> seen;
        for (DWORD f : combos[c].faces)
            for (int k = 0; k < 3; ++k) {
                DWORD v = mesh->Index(size_t(f) * 3 + k);
                if (seen.emplace(v, DWORD(comboVerts[c].size())).second)
                    comboVerts[c].push_back(v);
            }
    }
    size_t totalVerts = 0;
    for (auto& cv : comboVerts)
        totalVerts += cv.size();
    // The index width is chosen again from the new vertex count, because duplication can push a
    // 16-bit mesh past the limit. Any 32-bit flag in Options is therefore dropped first.
    auto* m = new Mesh();
    if (totalVerts > kMaxVertices ||
        !m->Init(mesh->faces, DWORD(totalVerts), (Options & ~D3DXMESH_32BIT) | (totalVerts > 65535 ? D3DXMESH_32BIT : 0),
                 outFvf, mesh->dev)) {
        m->Release();
        return D3DERR_INVALIDCALL;
    }
    size_t comboBytes = combos.size() * sizeof(D3DXBONECOMBINATION);
    LPD3DXBUFFER table = nullptr;
    // One buffer holds the array of combinations followed by paletteSize bone numbers for each.
    // The BoneId pointers lead into that second part, so they are usable only while the buffer is
    // alive.
    HRESULT hr = D3DXCreateBuffer(DWORD(std::max<size_t>(1, comboBytes + combos.size() * paletteSize * 4)), &table);
    if (FAILED(hr)) {
        m->Release();
        return hr;
    }
    auto* bc = static_cast<D3DXBONECOMBINATION*>(table->GetBufferPointer());
    auto* ids = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(table->GetBufferPointer()) + comboBytes);
    DWORD vbase = 0, fbase = 0;
    std::vector<DWORD> fremap;
    for (size_t c = 0; c < combos.size(); ++c) {
        const Combo& cb = combos[c];
        bc[c].AttribId = cb.attrib;
        bc[c].FaceStart = fbase;
        bc[c].FaceCount = DWORD(cb.faces.size());
        bc[c].VertexStart = vbase;
        bc[c].VertexCount = DWORD(comboVerts[c].size());
        bc[c].BoneId = ids + c * paletteSize;
        // With a palette of 20, the second group's ids start 20 entries in. Slots the group does
        // not fill hold UINT32_MAX, so a reader can tell them from bone 0.
        for (DWORD s = 0; s < paletteSize; ++s)
            bc[c].BoneId[s] = s < cb.bones.size() ? cb.bones[s] : UINT32_MAX;
        // Source vertex to new vertex for this group only. It is rebuilt for every group because
        // the same source vertex gets a different number in each.
        std::unordered_map<DWORD, DWORD> local;
        for (size_t i = 0; i < comboVerts[c].size(); ++i) {
            DWORD v = comboVerts[c][i];
            local[v] = vbase + DWORD(i);
            uint8_t* dst = m->vb.data() + size_t(vbase + i) * m->lay.size;
            ConvertVertex(mesh->lay, mesh->vb.data() + size_t(v) * mesh->lay.size, m->lay, dst);
            uint8_t pal[4] = {0, 0, 0, 0};
            // Each remaining influence gets its palette slot, but only the first lay.weights get a
            // stored weight. With four influences three weights are written and the fourth is
            // implied; with one influence per vertex only the slot is written. The bone is always
            // found, because the faces that brought in this vertex added its bones to the group.
            for (size_t j = 0; j < inf[v].size(); ++j) {
                DWORD slot = DWORD(std::find(cb.bones.begin(), cb.bones.end(), inf[v][j].first) - cb.bones.begin());
                pal[j] = uint8_t(slot);
                if (j < m->lay.weights)
                    std::memcpy(dst + m->lay.blendOff + 4 * j, &inf[v][j].second, 4);
            }
            // A vertex no bone moves gets full weight on slot 0. It thus follows the first bone of
            // its group's palette.
            if (inf[v].empty() && m->lay.weights > 0) {
                float one = 1.0f;
                std::memcpy(dst + m->lay.blendOff, &one, 4);
            }
            std::memcpy(dst + m->lay.blendOff + 4 * m->lay.weights, pal, 4);
            vremap.push_back(v);
        }
        // Faces are written group after group, so each group covers one continuous face range.
        // fremap records the source face for each new face.
        for (DWORD f : cb.faces) {
            for (int k = 0; k < 3; ++k)
                m->SetIndex(size_t(fbase) * 3 + k, local[mesh->Index(size_t(f) * 3 + k)]);
            m->attr[fbase] = cb.attrib;
            fremap.push_back(f);
            ++fbase;
        }
        vbase += DWORD(comboVerts[c].size());
    }
    BuildTable(*m);
    if (faceRemap)
        std::copy(fremap.begin(), fremap.end(), faceRemap);
    if (adjOut)
        m->GenerateAdjacency(0, adjOut);
    if (maxVertexInfl)
        *maxVertexInfl = nInf;
    if (numCombos)
        *numCombos = DWORD(combos.size());
    hr = MakeDwordBuffer(vremap, vertexRemap);
    if (FAILED(hr)) {
        table->Release();
        m->Release();
        return hr;
    }
    // If the caller does not want the table, its reference has to be dropped here, as nothing else
    // holds it.
    if (comboTable)
        *comboTable = table;
    else
        table->Release();
    *out = m;
    return S_OK;
}

// ---- loading from a data object -----------------------------------------

struct Cursor {
    const uint8_t* p = nullptr;
    size_t n = 0, i = 0;
    bool ok = true;
    explicit Cursor(IDirectXFileData* d)
    {
        DWORD size = 0;
        void* data = nullptr;
        if (FAILED(d->GetData(nullptr, &size, &data)))
            ok = false;
        else {
            p = static_cast<const uint8_t*>(data);
            n = size;
        }
    }
    // i never passes n, so the subtraction cannot wrap; comparing against what remains also avoids
    // an overflow in i + k.
    bool Has(size_t k) const { return ok && n - i >= k; }
    DWORD U32()
    {
        DWORD v = 0;
        if (!Has(4)) {
            ok = false;
            return 0;
        }
        std::memcpy(&v, p + i, 4);
        i += 4;
        return v;
    }
    uint16_t U16()
    {
        uint16_t v = 0;
        if (!Has(2)) {
            ok = false;
            return 0;
        }
        std::memcpy(&v, p + i, 2);
        i += 2;
        return v;
    }
    // Infinities and NaNs become 0, so they never reach positions, weights or matrices. A NaN
    // would also upset the ordered map in GenerateAdjacency.
    float F32()
    {
        float v;
        DWORD u = U32();
        std::memcpy(&v, &u, 4);
        return std::isfinite(v) ? v : 0.0f;
    }
    // A string is stored in the data as a char pointer, not as inline characters, so this advances
    // by the size of a pointer. The result is not copied; callers that keep it put it in a
    // std::string.
    const char* Str()
    {
        const char* s = nullptr;
        if (!Has(sizeof s)) {
            ok = false;
            return "";
        }
        std::memcpy(&s, p + i, sizeof s);
        i += sizeof s;
        return s ? s : "";
    }
    // Checks that count items of at least each bytes remain.
    bool Fits(DWORD count, size_t each)
    {
        if (!ok || count > (n - i) / each)
            ok = false;
        return ok;
    }
};

// Releases an interface pointer at the end of the scope, which covers the many early returns in
// the readers. It takes over an existing reference and adds none, so nothing else may release that
// pointer.
template <class T>
struct Held {
    T* p = nullptr;
    ~Held()
    {
        if (p)
            p->Release();
    }
};

bool TypeIs(IDirectXFileData* d, const GUID& g)
{
    const GUID* t = nullptr;
    return SUCCEEDED(d->GetType(&t)) && t && *t == g;
}

// A child as a data object (references resolved), or null.
IDirectXFileData* ChildData(IDirectXFileObject* o)
{
    IDirectXFileData* d = nullptr;
    if (SUCCEEDED(o->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&d))))
        return d;
    IDirectXFileDataReference* r = nullptr;
    if (SUCCEEDED(o->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&r)))) {
        if (FAILED(r->Resolve(&d)))
            d = nullptr;
        r->Release();
    }
    return d;
}

struct SrcMaterial {
    D3DMATERIAL8 mat{};
    std::string texture;
};

bool ReadMaterial(IDirectXFileData* d, SrcMaterial& out)
{
    Cursor c(d);
    // Values in a braced list are evaluated left to right, so the floats are read in file order.
    // The same calls as ordinary function arguments would have no fixed order. The fields come as
    // diffuse RGBA, power, specular RGB and emissive RGB, eleven floats in all; ambient keeps its
    // zero start value.
    out.mat.Diffuse = {c.F32(), c.F32(), c.F32(), c.F32()};
    out.mat.Power = c.F32();
    out.mat.Specular = {c.F32(), c.F32(), c.F32(), 1.0f};
    out.mat.Emissive = {c.F32(), c.F32(), c.F32(), 1.0f};
    if (!c.ok)
        return false;
    IDirectXFileObject* o = nullptr;
    while (SUCCEEDED(d->GetNextObject(&o))) {
        Held<IDirectXFileObject> ho{o};
        Held<IDirectXFileData> cd{ChildData(o)};
        // If there are several file names the last readable one wins. A material without any keeps
        // an empty string, which MaterialsBuffer turns into a null pointer.
        if (cd.p && TypeIs(cd.p, TID_D3DRMTextureFilename)) {
            Cursor t(cd.p);
            const char* s = t.Str();
            if (t.ok)
                out.texture = s;
        }
    }
    return true;
}

// A mesh as the file describes it, before vertices are split or faces cut into triangles. Faces
// may have any number of corners. normalFaces runs parallel to faces but indexes normals, so one
// position can have a different normal in each face.
struct Source {
    std::vector<Vec3> pos;
    std::vector<std::vector<DWORD>> faces;
    std::vector<Vec3> normals;
    std::vector<std::vector<DWORD>> normalFaces;
    std::vector<float> uv;
    std::vector<std::pair<bool, DWORD>> colour; // per vertex
    bool hasColour = false;
    std::vector<DWORD> faceMaterial;
    std::vector<SrcMaterial> materials;
    std::vector<Bone> bones;
};

HRESULT Bad(const char* why)
{
    Log(why);
    return D3DXERR_INVALIDDATA;
}

// Each face is a corner count followed by that many indices, so a face needs at least four bytes
// and count can be checked up front. Every index must be below limit, the size of the array it
// refers to; later code uses these as subscripts without checking again. Faces with no corners are
// kept, so face numbers stay in step with the other lists.
bool ReadFaces(Cursor& c, DWORD count, DWORD limit, std::vector<std::vector<DWORD>>& out)
{
    if (!c.Fits(count, 4))
        return false;
    out.resize(count);
    for (DWORD f = 0; f < count && c.ok; ++f) {
        DWORD k = c.U32();
        if (!c.Fits(k, 4))
            return false;
        out[f].resize(k);
        for (DWORD j = 0; j < k; ++j) {
            out[f][j] = c.U32();
            if (out[f][j] >= limit)
                return false;
        }
    }
    return c.ok;
}

// Reads positions and faces from the mesh's own data, then takes its child objects in whatever
// order they come. Children of unknown type are skipped. On success every stored index is within
// range, which BuildMesh depends on.
HRESULT ReadSource(IDirectXFileData* d, Source& s)
{
    if (!TypeIs(d, TID_D3DRMMesh))
        return Bad("data object is not a Mesh");
    Cursor c(d);
    DWORD nv = c.U32();
    if (!c.Fits(nv, 12) || nv > kMaxVertices)
        return Bad("vertex count exceeds the data");
    s.pos.resize(nv);
    for (auto& p : s.pos)
        p = {c.F32(), c.F32(), c.F32()};
    DWORD nf = c.U32();
    if (!c.ok || nf > kMaxFaces || !ReadFaces(c, nf, nv, s.faces))
        return Bad("bad face list");
    IDirectXFileObject* o = nullptr;
    while (SUCCEEDED(d->GetNextObject(&o))) {
        Held<IDirectXFileObject> ho{o};
        Held<IDirectXFileData> cd{ChildData(o)};
        if (!cd.p)
            continue;
        Cursor k(cd.p);
        if (TypeIs(cd.p, TID_D3DRMMeshNormals)) {
            DWORD nn = k.U32();
            if (!k.Fits(nn, 12))
                return Bad("normal count exceeds the data");
            s.normals.resize(nn);
            for (auto& n : s.normals)
                n = {k.F32(), k.F32(), k.F32()};
            DWORD nfn = k.U32();
            if (!k.ok || !ReadFaces(k, nfn, nn, s.normalFaces))
                return Bad("bad normal faces");
        } else if (TypeIs(cd.p, TID_D3DRMMeshTextureCoords)) {
            DWORD nt = k.U32();
            if (!k.Fits(nt, 8))
                return Bad("texture coordinate count exceeds the data");
            std::vector<float> uv(size_t(nt) * 2);
            for (auto& f : uv)
                f = k.F32();
            // The coordinates are used only if there is one pair per vertex, because BuildMesh
            // subscripts them by vertex number.
            if (nt == nv)
                s.uv = std::move(uv);
            else
                Log("texture coordinates do not match the vertices; ignored");
        } else if (TypeIs(cd.p, TID_D3DRMMeshVertexColors)) {
            DWORD nc = k.U32();
            if (!k.Fits(nc, 20))
                return Bad("vertex colour count exceeds the data");
            // Vertices the list does not mention stay opaque white. Each entry takes 20 bytes, an
            // index and four floats.
            s.colour.assign(nv, {false, 0xffffffffu});
            for (DWORD j = 0; j < nc; ++j) {
                DWORD idx = k.U32();
                float rgba[4] = {k.F32(), k.F32(), k.F32(), k.F32()};
                // Clamps to 0..1 and rounds to a byte; the bytes are then packed as ARGB. Red 1,
                // green 0.5, blue 0, alpha 1 gives 0xffff8000, as 127.5 rounds up to 128. Entries
                // for vertices that do not exist are passed over.
                auto q = [](float f) { return DWORD(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
                if (idx < nv)
                    s.colour[idx] = {true, q(rgba[3]) << 24 | q(rgba[0]) << 16 | q(rgba[1]) << 8 | q(rgba[2])};
            }
            s.hasColour = true;
        } else if (TypeIs(cd.p, TID_D3DRMMeshMaterialList)) {
            DWORD nm = k.U32();
            DWORD ni = k.U32();
            if (!k.Fits(ni, 4))
                return Bad("material list exceeds the data");
            s.faceMaterial.resize(ni);
            for (auto& m : s.faceMaterial)
                m = k.U32();
            IDirectXFileObject* mo = nullptr;
            while (SUCCEEDED(cd.p->GetNextObject(&mo))) {
                Held<IDirectXFileObject> hmo{mo};
                Held<IDirectXFileData> md{ChildData(mo)};
                if (!md.p || !TypeIs(md.p, TID_D3DRMMaterial))
                    continue;
                SrcMaterial sm;
                if (!ReadMaterial(md.p, sm))
                    return Bad("bad material");
                s.materials.push_back(std::move(sm));
            }
            if (s.materials.size() != nm)
                Log("material count differs from the list; the materials present are used");
            // Checked against the materials actually read, not the count the list states, since
            // these numbers later become face attributes that index the material array.
            for (DWORD m : s.faceMaterial)
                if (m >= s.materials.size())
                    return Bad("face material index out of range");
        } else if (TypeIs(cd.p, DXFILEOBJ_SkinWeights)) {
            Bone b;
            b.name = k.Str();
            DWORD nw = k.U32();
            // Eight bytes per entry cover both arrays: all vertex numbers come first, then all
            // weights. The matrix after them is not part of this check, hence the test of ok
            // further down.
            if (!k.Fits(nw, 8))
                return Bad("skin weights exceed the data");
            b.vertices.resize(nw);
            b.weights.resize(nw);
            for (auto& v : b.vertices)
                if ((v = k.U32()) >= nv)
                    return Bad("skin weight vertex out of range");
            for (auto& w : b.weights)
                w = k.F32();
            // Sixteen floats, row by row: value 6 goes to m[1][2].
            for (int j = 0; j < 16; ++j)
                b.offset.m[j / 4][j % 4] = k.F32();
            if (!k.ok)
                return Bad("short skin weights");
            s.bones.push_back(std::move(b));
        }
    }
    return S_OK;
}

// Turns the source into triangles with one index per corner. origOf must be empty on entry; it
// receives the source vertex of each new vertex, which the loader needs to carry skin weights
// over. On success the caller owns the reference in out, and on failure out is not set.
HRESULT BuildMesh(const Source& s, DWORD options, IDirect3DDevice8* dev, Mesh*& out, std::vector<DWORD>& origOf)
{
    // Per-corner normals split vertices; faces become triangle fans.
    bool useNormals = !s.normals.empty() && s.normalFaces.size() == s.faces.size();
    // Normals are taken only if every face has as many normal indices as corners; otherwise the
    // corner lookup below would run off the shorter list. A mismatch is logged and the mesh is
    // built without normals.
    for (size_t f = 0; useNormals && f < s.faces.size(); ++f)
        if (s.normalFaces[f].size() != s.faces[f].size())
            useNormals = false;
    if (!s.normals.empty() && !useNormals)
        Log("normals do not match the faces; ignored");
    std::unordered_map<uint64_t, DWORD> corner;
    corner.reserve(s.pos.size() * 2);
    std::vector<DWORD> normalOf;
    std::vector<DWORD> tri;
    std::vector<DWORD> triAttr;
    for (size_t f = 0; f < s.faces.size(); ++f) {
        const auto& fv = s.faces[f];
        if (fv.size() < 3)
            continue;
        std::vector<DWORD> ids(fv.size());
        for (size_t j = 0; j < fv.size(); ++j) {
            DWORD n = useNormals ? s.normalFaces[f][j] : UNUSED32;
            // A vertex is shared only by corners with both the same position and the same normal.
            // A cube with 8 positions and 6 face normals thus becomes 24 vertices. Without normals
            // the low half of the key is constant and each position gives one vertex. The new
            // number is the size of origOf before the push, so the push has to follow at once.
            auto [it, added] = corner.emplace(uint64_t(fv[j]) << 32 | n, DWORD(origOf.size()));
            if (added) {
                origOf.push_back(fv[j]);
                normalOf.push_back(n);
            }
            ids[j] = it->second;
        }
        // If there are fewer material entries than faces, the last entry covers the rest, so a
        // list with a single entry applies to the whole mesh. f counts the source faces, including
        // those skipped for having too few corners.
        DWORD a = s.faceMaterial.empty() ? 0 : s.faceMaterial[std::min(f, s.faceMaterial.size() - 1)];
        // The fan turns corners around ids[0]: a quad 0,1,2,3 gives (0,1,2) and (0,2,3). Winding
        // is kept and every triangle takes the face's attribute. n corners make n - 2 triangles.
        for (size_t j = 1; j + 1 < ids.size(); ++j) {
            tri.insert(tri.end(), {ids[0], ids[j], ids[j + 1]});
            triAttr.push_back(a);
            if (triAttr.size() > kMaxFaces)
                return Bad("too many faces");
        }
    }
    // Vertices no face uses are kept, as the file lists them.
    std::vector<bool> used(s.pos.size());
    for (DWORD v : origOf)
        used[v] = true;
    // Appending the unused vertices leaves each source vertex with at least one new vertex.
    // Weights given to them therefore still find a target, and their normals stay zero.
    for (DWORD v = 0; v < s.pos.size(); ++v)
        if (!used[v]) {
            origOf.push_back(v);
            normalOf.push_back(UNUSED32);
        }
    DWORD fvf = D3DFVF_XYZ | (useNormals ? D3DFVF_NORMAL : 0) | (s.hasColour ? D3DFVF_DIFFUSE : 0) |
                (s.uv.empty() ? 0 : D3DFVF_TEX1);
    DWORD nverts = DWORD(origOf.size());
    auto* m = new Mesh();
    if (!m->Init(DWORD(triAttr.size()), nverts, options | (nverts > 65535 ? D3DXMESH_32BIT : 0), fvf, dev)) {
        m->Release();
        return Bad("mesh too large");
    }
    for (DWORD v = 0; v < nverts; ++v) {
        uint8_t* dst = m->vb.data() + size_t(v) * m->lay.size;
        DWORD o = origOf[v];
        std::memcpy(dst, &s.pos[o], 12);
        if (m->lay.normal >= 0 && normalOf[v] != UNUSED32)
            std::memcpy(dst + m->lay.normal, &s.normals[normalOf[v]], 12);
        if (m->lay.diffuse >= 0)
            std::memcpy(dst + m->lay.diffuse, &s.colour[o].second, 4);
        if (m->lay.texCount)
            std::memcpy(dst + m->lay.tex[0], &s.uv[size_t(o) * 2], 8);
    }
    for (size_t k = 0; k < tri.size(); ++k)
        m->SetIndex(k, tri[k]);
    m->attr = triAttr;
    out = m;
    return S_OK;
}

// Lays out the material array first and the texture names after it in the same buffer. Two
// materials, one named "a.bmp", take two structures plus 6 bytes. The name pointers lead into the
// buffer, so they are good only until it is released.
HRESULT MaterialsBuffer(const Source& s, LPD3DXBUFFER* out)
{
    if (!out)
        return S_OK;
    size_t head = s.materials.size() * sizeof(D3DXMATERIAL);
    size_t total = head;
    for (auto& m : s.materials)
        total += m.texture.empty() ? 0 : m.texture.size() + 1;
    HRESULT hr = D3DXCreateBuffer(DWORD(std::max<size_t>(total, 1)), out);
    if (FAILED(hr))
        return hr;
    auto* base = static_cast<uint8_t*>((*out)->GetBufferPointer());
    auto* mats = reinterpret_cast<D3DXMATERIAL*>(base);
    // at must advance exactly as the sizing loop counted, terminator included; any difference
    // would write past the end or leave names overlapping.
    size_t at = head;
    for (size_t i = 0; i < s.materials.size(); ++i) {
        mats[i].MatD3D = s.materials[i].mat;
        mats[i].pTextureFilename = nullptr;
        if (!s.materials[i].texture.empty()) {
            char* t = reinterpret_cast<char*>(base + at);
            std::memcpy(t, s.materials[i].texture.c_str(), s.materials[i].texture.size() + 1);
            mats[i].pTextureFilename = t;
            at += s.materials[i].texture.size() + 1;
        }
    }
    return S_OK;
}

} // namespace

// Returns 0 for a format LayoutOf rejects.
UINT D3DXGetFVFVertexSize(DWORD FVF) { return LayoutOf(FVF).size; }

HRESULT D3DXCreateMeshFVF(DWORD NumFaces, DWORD NumVertices, DWORD Options, DWORD FVF, IDirect3DDevice8* pDevice,
                          LPD3DXMESH* ppMesh)
{
    if (!ppMesh)
        return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    auto* m = new Mesh();
    if (!m->Init(NumFaces, NumVertices, Options, FVF, pDevice)) {
        m->Release();
        return D3DERR_INVALIDCALL;
    }
    *ppMesh = m;
    return S_OK;
}

// Reads the source, builds the mesh, then fills in the optional results. Null output pointers are
// skipped. The wanted buffers are set to null first, so after any failure the caller has nothing
// to release.
HRESULT D3DXLoadSkinMeshFromXof(LPDIRECTXFILEDATA pXofMesh, DWORD Options, IDirect3DDevice8* pDevice,
                                LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials, LPD3DXBUFFER* ppBoneNames,
                                LPD3DXBUFFER* ppBoneTransforms, DWORD* pMatOut, LPD3DXSKINMESH* ppMesh)
{
    if (!pXofMesh || !ppMesh)
        return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    for (LPD3DXBUFFER* b : {ppAdjacency, ppMaterials, ppBoneNames, ppBoneTransforms})
        if (b)
            *b = nullptr;
    Source s;
    HRESULT hr = ReadSource(pXofMesh, s);
    if (FAILED(hr))
        return hr;
    Mesh* m = nullptr;
    std::vector<DWORD> origOf;
    hr = BuildMesh(s, Options, pDevice, m, origOf);
    if (FAILED(hr))
        return hr;
    auto* skin = new SkinMesh();
    // The skinned mesh takes over the only reference to m, so from here releasing skin frees both.
    skin->mesh = m;
    // Weights of a source vertex go to every vertex split from it.
    std::vector<std::vector<DWORD>> splits(s.pos.size());
    for (DWORD v = 0; v < origOf.size(); ++v)
        splits[origOf[v]].push_back(v);
    // If source vertex 3 was split into new vertices 3 and 9, a weight on 3 is written for both.
    // Without this the copies would move apart and the surface would tear along normal seams.
    for (const Bone& b : s.bones) {
        Bone nb;
        nb.name = b.name;
        nb.offset = b.offset;
        for (size_t k = 0; k < b.vertices.size(); ++k)
            for (DWORD v : splits[b.vertices[k]]) {
                nb.vertices.push_back(v);
                nb.weights.push_back(b.weights[k]);
            }
        skin->bones.push_back(std::move(nb));
    }
    // Used for every failure after skin exists. It releases the buffers already handed out and
    // nulls them, so the caller never holds half a result.
    auto fail = [&](HRESULT e) {
        for (LPD3DXBUFFER* b : {ppAdjacency, ppMaterials, ppBoneNames, ppBoneTransforms})
            if (b && *b) {
                (*b)->Release();
                *b = nullptr;
            }
        skin->Release();
        return e;
    };
    if (ppAdjacency) {
        std::vector<DWORD> adj(size_t(m->faces) * 3);
        m->GenerateAdjacency(0, adj.data());
        if (FAILED(hr = MakeDwordBuffer(adj, ppAdjacency)))
            return fail(hr);
    }
    if (FAILED(hr = MaterialsBuffer(s, ppMaterials)))
        return fail(hr);
    if (ppBoneNames) {
        // An array of char pointers followed by the names themselves, in the same order as the
        // bones. Each pointer leads into the buffer itself and lasts only as long as it does.
        size_t head = skin->bones.size() * sizeof(char*);
        size_t total = head;
        for (auto& b : skin->bones)
            total += b.name.size() + 1;
        if (FAILED(hr = D3DXCreateBuffer(DWORD(std::max<size_t>(total, 1)), ppBoneNames)))
            return fail(hr);
        auto* base = static_cast<uint8_t*>((*ppBoneNames)->GetBufferPointer());
        size_t at = head;
        for (size_t i = 0; i < skin->bones.size(); ++i) {
            char* t = reinterpret_cast<char*>(base + at);
            std::memcpy(t, skin->bones[i].name.c_str(), skin->bones[i].name.size() + 1);
            std::memcpy(base + i * sizeof(char*), &t, sizeof t);
            at += skin->bones[i].name.size() + 1;
        }
    }
    if (ppBoneTransforms) {
        // One offset matrix per bone, in bone order, so entry i belongs to name i. Without bones
        // the buffer still has room for one matrix, to avoid a zero size.
        if (FAILED(hr = D3DXCreateBuffer(DWORD(std::max<size_t>(1, skin->bones.size()) * sizeof(D3DXMATRIX)),
                                         ppBoneTransforms)))
            return fail(hr);
        auto* mats = static_cast<D3DXMATRIX*>((*ppBoneTransforms)->GetBufferPointer());
        for (size_t i = 0; i < skin->bones.size(); ++i)
            mats[i] = skin->bones[i].offset;
    }
    if (pMatOut)
        *pMatOut = DWORD(s.materials.size());
    *ppMesh = skin;
    return S_OK;
}

HRESULT D3DXLoadMeshFromXof(LPDIRECTXFILEDATA pXofMesh, DWORD Options, IDirect3DDevice8* pDevice,
                            LPD3DXBUFFER* ppAdjacency, LPD3DXBUFFER* ppMaterials, DWORD* pNumMaterials,
                            LPD3DXMESH* ppMesh)
{
    if (!ppMesh)
        return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    LPD3DXSKINMESH skin = nullptr;
    HRESULT hr = D3DXLoadSkinMeshFromXof(pXofMesh, Options, pDevice, ppAdjacency, ppMaterials, nullptr, nullptr,
                                         pNumMaterials, &skin);
    if (FAILED(hr))
        return hr;
    // GetOriginalMesh adds a reference before skin is released, so the mesh outlives its wrapper.
    // Any skin weights in the data are dropped along with skin.
    hr = skin->GetOriginalMesh(ppMesh);
    skin->Release();
    return hr;
}

namespace {

// One mesh of a file with the frame placement it is drawn with.
struct PlacedPart {
    ComPtr<ID3DXMesh> mesh;
    std::vector<D3DXMATERIAL> materials;
    std::vector<std::string> textures;
    D3DXMATRIX place;
};

// Frames nested deeper than this are a broken file.
constexpr int kMaxFrameDepth = 64;

// Walks a frame tree depth first, adding one part for each mesh with the product of all frame
// matrices above it. Objects that are neither mesh nor frame are passed over as success. The depth
// limit bounds the recursion: the top level is 0, and anything at depth 65 is refused.
HRESULT CollectParts(IDirectXFileData* d, const D3DXMATRIX& parent, DWORD options, IDirect3DDevice8* dev,
                     std::vector<PlacedPart>& parts, int depth)
{
    if (depth > kMaxFrameDepth)
        return Bad("frames nested too deep");
    if (TypeIs(d, TID_D3DRMMesh)) {
        PlacedPart part;
        LPD3DXBUFFER mats = nullptr;
        DWORD nMats = 0;
        ID3DXMesh* m = nullptr;
        HRESULT hr = D3DXLoadMeshFromXof(d, options, dev, nullptr, &mats, &nMats, &m);
        if (FAILED(hr))
            return hr;
        part.mesh.reset(m);
        if (mats) {
            const auto* src = static_cast<const D3DXMATERIAL*>(mats->GetBufferPointer());
            // The name has to be copied into a string before mats is released below, because it is
            // stored in that buffer.
            for (DWORD i = 0; i < nMats; ++i) {
                part.materials.push_back(src[i]);
                part.textures.push_back(src[i].pTextureFilename ? src[i].pTextureFilename : "");
            }
            mats->Release();
        }
        part.place = parent;
        parts.push_back(std::move(part));
        return S_OK;
    }
    if (!TypeIs(d, TID_D3DRMFrame))
        return S_OK;
    // The frame's own matrix applies to all its children, wherever it is
    // listed among them.
    std::vector<IDirectXFileData*> children;
    D3DXMATRIX local;
    D3DXMatrixIdentity(&local);
    IDirectXFileObject* o = nullptr;
    HRESULT hr = S_OK;
    while (SUCCEEDED(d->GetNextObject(&o))) {
        Held<IDirectXFileObject> ho{o};
        IDirectXFileData* cd = ChildData(o);
        if (!cd)
            continue;
        if (TypeIs(cd, TID_D3DRMFrameTransformMatrix)) {
            Cursor c(cd);
            for (int j = 0; j < 16; ++j)
                local.m[j / 4][j % 4] = c.F32();
            cd->Release();
            if (!c.ok) {
                hr = Bad("short frame matrix");
                break;
            }
            continue;
        }
        children.push_back(cd);
    }
    D3DXMATRIX combined;
    // Points are row vectors here, so the frame's own matrix goes on the left: a point is moved by
    // the frame first and then by its parents. Swapping the operands would apply them in the wrong
    // order.
    D3DXMatrixMultiply(&combined, &local, &parent);
    // Each entry holds a reference from ChildData, so the loop runs to the end even after a
    // failure: it stops descending but still releases the rest.
    for (IDirectXFileData* cd : children) {
        if (SUCCEEDED(hr))
            hr = CollectParts(cd, combined, options, dev, parts, depth + 1);
        cd->Release();
    }
    return hr;
}

} // namespace

HRESULT D3DXLoadMeshFromX(LPCSTR pFilename, DWORD Options, IDirect3DDevice8* pDevice, LPD3DXBUFFER* ppAdjacency,
                          LPD3DXBUFFER* ppMaterials, DWORD* pNumMaterials, LPD3DXMESH* ppMesh)
{
    if (!pFilename || !ppMesh)
        return D3DERR_INVALIDCALL;
    *ppMesh = nullptr;
    for (LPD3DXBUFFER* b : {ppAdjacency, ppMaterials})
        if (b)
            *b = nullptr;
    if (pNumMaterials)
        *pNumMaterials = 0;
    IDirectXFile* fileRaw = nullptr;
    if (FAILED(DirectXFileCreate(&fileRaw)) || !fileRaw)
        return E_FAIL;
    ComPtr<IDirectXFile> file(fileRaw);
    // The templates tell the parser what the mesh, frame and material types look like, so they
    // must be registered before the file is opened.
    HRESULT hr = file->RegisterTemplates(const_cast<char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES);
    if (FAILED(hr))
        return hr;
    IDirectXFileEnumObject* enumRaw = nullptr;
    hr = file->CreateEnumObject(const_cast<char*>(pFilename), DXFILELOAD_FROMFILE, &enumRaw);
    if (FAILED(hr) || !enumRaw)
        return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IDirectXFileEnumObject> en(enumRaw);
    std::vector<PlacedPart> parts;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // A file may hold several top-level objects, each starting from the identity placement. Only
    // the end-of-objects code ends the loop normally; any other failure ends the load.
    for (;;) {
        IDirectXFileData* d = nullptr;
        hr = en->GetNextDataObject(&d);
        if (hr == DXFILEERR_NOMOREOBJECTS)
            break;
        if (FAILED(hr) || !d)
            return FAILED(hr) ? hr : E_FAIL;
        hr = CollectParts(d, identity, Options, pDevice, parts, 0);
        d->Release();
        if (FAILED(hr))
            return hr;
    }
    if (parts.empty())
        return Bad("the file holds no mesh");

    // One format for all, one material list for all.
    DWORD fvf = D3DFVF_XYZ;
    size_t nv = 0, nf = 0;
    for (const PlacedPart& p : parts) {
        fvf |= p.mesh->GetFVF() & (D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        if ((p.mesh->GetFVF() & D3DFVF_TEXCOUNT_MASK) != 0)
            fvf |= D3DFVF_TEX1;
        nv += p.mesh->GetNumVertices();
        nf += p.mesh->GetNumFaces();
    }
    if (nv > kMaxVertices || nf > kMaxFaces)
        return Bad("meshes too large together");
    const DWORD opts = Options | (nv > 65535 ? D3DXMESH_32BIT : 0);
    auto* out = new Mesh();
    if (!out->Init(DWORD(nf), DWORD(nv), opts, fvf, pDevice)) {
        out->Release();
        return Bad("meshes too large together");
    }
    // From here on held owns the mesh, so early returns free it; release() at the end passes it to
    // the caller.
    ComPtr<ID3DXMesh> held(out);
    std::vector<D3DXMATERIAL> mats;
    std::vector<std::string> texs;
    DWORD vAt = 0, fAt = 0;
    for (PlacedPart& p : parts) {
        ID3DXMesh* c = nullptr;
        // Cloning to the common format first makes the part's vertices byte-compatible with the
        // output, so whole vertices can be copied. The cast below holds because Mesh::CloneMeshFVF
        // creates a Mesh.
        if (FAILED(hr = p.mesh->CloneMeshFVF(opts, fvf, pDevice, &c)))
            return hr;
        ComPtr<ID3DXMesh> clone(c);
        const Mesh& s = *static_cast<const Mesh*>(c);
        const DWORD matBase = DWORD(mats.size());
        for (DWORD v = 0; v < s.verts; ++v) {
            uint8_t* dst = out->vb.data() + size_t(vAt + v) * out->lay.size;
            std::memcpy(dst, s.vb.data() + size_t(v) * s.lay.size, out->lay.size);
            D3DXVECTOR3 pos;
            std::memcpy(&pos, dst, 12);
            D3DXVec3TransformCoord(&pos, &pos, &p.place);
            std::memcpy(dst, &pos, 12);
            if (out->lay.normal >= 0) {
                D3DXVECTOR3 n;
                std::memcpy(&n, dst + out->lay.normal, 12);
                D3DXVec3TransformNormal(&n, &n, &p.place);
                // Transforming can change a normal's length, so it is brought back to one. Zero
                // normals, as in parts that came without any, are left at zero rather than divided
                // by their length.
                if (D3DXVec3LengthSq(&n) > 0)
                    D3DXVec3Normalize(&n, &n);
                std::memcpy(dst + out->lay.normal, &n, 12);
            }
        }
        // Indices shift by the vertices already written and attributes by the materials already
        // listed. If the first part has 100 vertices and 2 materials, index 5 with attribute 0 in
        // the second becomes index 105 with attribute 2.
        for (DWORD f = 0; f < s.faces; ++f) {
            for (int k = 0; k < 3; ++k)
                out->SetIndex(size_t(fAt + f) * 3 + k, s.Index(size_t(f) * 3 + k) + vAt);
            out->attr[fAt + f] = s.attr[f] + matBase;
        }
        // Without this entry the part's faces would point at the next part's first material. With
        // a single part there is no such clash, and the material count stays 0.
        if (p.materials.empty() && parts.size() > 1) {
            // A mesh without materials keeps attribute 0 as its own.
            D3DXMATERIAL m = {};
            m.MatD3D.Diffuse = {1, 1, 1, 1};
            p.materials.push_back(m);
            p.textures.emplace_back();
        }
        mats.insert(mats.end(), p.materials.begin(), p.materials.end());
        texs.insert(texs.end(), p.textures.begin(), p.textures.end());
        // These advance only after the part is fully written, since the loops above use them as
        // its base.
        vAt += s.verts;
        fAt += s.faces;
    }
    // Faces stay in part order and are not sorted, so there is one range per run of equal
    // attributes.
    BuildTable(*out);
    if (ppAdjacency) {
        std::vector<DWORD> adj(size_t(out->faces) * 3);
        out->GenerateAdjacency(0, adj.data());
        if (FAILED(hr = MakeDwordBuffer(adj, ppAdjacency)))
            return hr;
    }
    if (ppMaterials) {
        // Only the materials of this temporary Source are filled, so the names are laid out in the
        // same way as for a single mesh.
        Source s;
        for (size_t i = 0; i < mats.size(); ++i)
            s.materials.push_back({mats[i].MatD3D, texs[i]});
        if (FAILED(hr = MaterialsBuffer(s, ppMaterials))) {
            if (ppAdjacency && *ppAdjacency) {
                (*ppAdjacency)->Release();
                *ppAdjacency = nullptr;
            }
            return hr;
        }
    }
    if (pNumMaterials)
        *pNumMaterials = DWORD(mats.size());
    *ppMesh = held.release();
    return S_OK;
}

// Works by vertex index, so vertices that share a position but were split keep separate normals
// and the edge between them stays hard. The mesh must already have a normal element; nothing is
// added to the format. The adjacency argument is ignored.
HRESULT D3DXComputeNormals(LPD3DXBASEMESH pMesh, const DWORD*)
{
    auto* m = dynamic_cast<Mesh*>(pMesh);
    if (!m || m->lay.normal < 0 || !m->IndicesValid())
        return D3DERR_INVALIDCALL;
    std::vector<Vec3> acc(m->verts, Vec3{0, 0, 0});
    for (DWORD f = 0; f < m->faces; ++f) {
        DWORD i0 = m->Index(size_t(f) * 3), i1 = m->Index(size_t(f) * 3 + 1), i2 = m->Index(size_t(f) * 3 + 2);
        Vec3 a = m->Pos(i0), b = m->Pos(i1), c = m->Pos(i2);
        Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        // The cross product is left unnormalised on purpose of weighting: its length is twice the
        // triangle's area, so large faces count for more. Corners (0,0,0), (1,0,0), (0,1,0) give
        // (0,0,1), and reversing the winding flips the sign.
        Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        for (DWORD v : {i0, i1, i2}) {
            acc[v].x += n.x;
            acc[v].y += n.y;
            acc[v].z += n.z;
        }
    }
    for (DWORD v = 0; v < m->verts; ++v) {
        float len = std::sqrt(acc[v].x * acc[v].x + acc[v].y * acc[v].y + acc[v].z * acc[v].z);
        // A vertex with no faces, or whose faces cancel out, has length 0 and gets a zero normal
        // instead of a division by zero.
        Vec3 n = len > 0 ? Vec3{acc[v].x / len, acc[v].y / len, acc[v].z / len} : Vec3{0, 0, 0};
        std::memcpy(m->vb.data() + size_t(v) * m->lay.size + m->lay.normal, &n, 12);
    }
    return S_OK;
}

// dwStride is the distance in bytes between positions, so this works on any vertex format that
// starts with the position. It must be at least 12, the size of three floats. No vertices is an
// error, as there would be no box to report.
HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* pFirstPosition, DWORD NumVertices, DWORD dwStride,
                               D3DXVECTOR3* pMin, D3DXVECTOR3* pMax)
{
    if (!pFirstPosition || !pMin || !pMax || NumVertices == 0 || dwStride < 12)
        return D3DERR_INVALIDCALL;
    const auto* p = reinterpret_cast<const uint8_t*>(pFirstPosition);
    float lo[3], hi[3];
    for (DWORD v = 0; v < NumVertices; ++v) {
        float q[3];
        std::memcpy(q, p + size_t(v) * dwStride, 12);
        for (int k = 0; k < 3; ++k) {
            // The first vertex sets both bounds, so lo and hi need no starting values and a box
            // far from the origin does not stretch to include it.
            lo[k] = v ? std::min(lo[k], q[k]) : q[k];
            hi[k] = v ? std::max(hi[k], q[k]) : q[k];
        }
    }
    pMin->x = lo[0];
    pMin->y = lo[1];
    pMin->z = lo[2];
    pMax->x = hi[0];
    pMax->y = hi[1];
    pMax->z = hi[2];
    return S_OK;
}
