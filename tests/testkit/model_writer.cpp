/*
 * Writes a model description as a binary file and builds three small models to feed it. WriteModel
 * puts out the header and walks the frame tree depth first: each frame writes its materials,
 * meshes, animation keys and then its children. Out collects the bytes in the machine's own order.
 * Lists are preceded by their counts, while kind, version and a mesh's skinned flag decide which
 * optional blocks appear, so the writers must agree on these conditions.
 */
#include "testkit/model_writer.h"

#include <cstring>

namespace testkit {

namespace {

class Out {
public:
    std::vector<uint8_t> bytes;
    void Raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void F32(float v) { Raw(&v, 4); }
    void Zero(size_t n) { bytes.insert(bytes.end(), n, 0); }
    // Cuts the text to n - 1 bytes so that a zero always remains: a 16-byte texture field holds 15
    // characters.
    void Name(const std::string& s, size_t n)
    {
        std::vector<uint8_t> b(n, 0);
        std::memcpy(b.data(), s.data(), std::min(s.size(), n - 1));
        Raw(b.data(), n);
    }
};

void WriteMaterial(Out& o, const ModelMaterial& m)
{
    o.U8(m.kind);
    o.U8(m.pass);
    o.U8(m.flags);
    o.U8(4);
    // Four layers are always written. Each has its own texture and draw flags, but the diffuse
    // colour is repeated and the animation values go into the first layer only.
    for (int i = 0; i < 4; ++i) {
        for (float f : m.diffuse)
            o.F32(f);
        o.Zero(48);
        o.F32(0); // power
        o.Name(m.texture[i], 16);
        o.U32(m.drawFlags[i]);
        o.U8(0);
        o.U8(0);
        o.U8(i == 0 ? m.uvAnim : 0);
        o.U8(0);
        o.F32(i == 0 ? m.a : 0);
        o.F32(i == 0 ? m.b : 0);
        o.F32(0);
        o.F32(i == 0 ? m.d : 0);
        o.U32(i == 0 ? m.e : 0);
        o.U32(0);
        o.U32(0xDEADBEEF); // a stale texture pointer, as the tools leave it
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        o.Raw(id, 64);
        o.U32(0);
        o.F32(0);
        o.Zero(12);
    }
    o.Zero(32);
}

void WriteMesh(Out& o, const ModelDesc& d, const ModelMesh& m)
{
    o.Name(m.name, 256);
    o.U32(m.skinned ? 0x11D8 : 0x1D2);
    // The vertex size in bytes must equal what the loop below writes: 12 + 12 + 4 + 4 + 8 = 40,
    // plus 4 for the weight and 4 for the bone indexes when skinned.
    o.U32(m.skinned ? 48 : 40);
    o.U32(static_cast<uint32_t>(m.subsets.size()));
    // The subset count is written for every version, the records only for version 2.
    if (d.version == 2)
        for (const ModelSubset& s : m.subsets) {
            o.U32(s.faceStart);
            o.U32(s.faceCount);
            o.U32(s.vertexStart);
            o.U32(s.vertexCount);
            o.Raw(s.boneIds.data(), 96);
            o.U16(s.material);
            o.Zero(2);
            o.U32(0);
        }
    o.U32(static_cast<uint32_t>(m.vertices.size()));
    for (const ModelVertex& v : m.vertices) {
        o.Raw(v.pos, 12);
        // The skin data sits between position and normal, not at the end of the vertex.
        if (m.skinned) {
            o.F32(v.weight);
            o.Raw(v.bones, 4);
        }
        o.Raw(v.normal, 12);
        o.U32(v.diffuse);
        o.U32(v.specular);
        o.Raw(v.uv, 8);
    }
    o.U32(static_cast<uint32_t>(m.indices.size()));
    // Indexes are stored as 16-bit values, so a mesh can address at most 65536 vertices.
    o.Raw(m.indices.data(), m.indices.size() * 2);
    // Both conditions are needed: a skinned mesh in a model of another kind keeps its 48-byte
    // vertices but gets no bone block.
    if (d.kind == 2 && m.skinned) {
        o.U32(m.influences);
        o.U32(m.paletteSize);
        o.U32(static_cast<uint32_t>(m.bones.size()));
        // All offset matrices come first and then all names, so the two loops cannot be merged.
        for (const ModelBone& b : m.bones)
            o.Raw(b.offset, 64);
        for (const ModelBone& b : m.bones)
            o.Name(b.name, 256);
    }
    o.Raw(m.bounds, 40);
    o.U32(m.hitFaces);
    // Each hit face takes 26 floats (104 bytes) that repeat its own number: face 2 is 2.0
    // throughout.
    for (uint32_t i = 0; i < m.hitFaces; ++i)
        for (int k = 0; k < 26; ++k)
            o.F32(static_cast<float>(i));
}

// A key is its time followed by nFloats values: 16 bytes for position and scale, 20 for rotation.
void WriteKeys(Out& o, const std::vector<ModelKey>& keys, int nFloats)
{
    o.U32(static_cast<uint32_t>(keys.size()));
    for (const ModelKey& k : keys) {
        o.U32(k.time);
        o.Raw(k.v, nFloats * 4);
    }
}

void WriteFrame(Out& o, const ModelDesc& d, const ModelFrame& f)
{
    o.Name(f.name, 260);
    o.Raw(f.matrix, 64);
    o.U16(static_cast<uint16_t>(f.materials.size()));
    for (const ModelMaterial& m : f.materials)
        WriteMaterial(o, m);
    o.U16(static_cast<uint16_t>(f.meshes.size()));
    for (const ModelMesh& m : f.meshes)
        WriteMesh(o, d, m);
    o.U8(f.trackFlags);
    o.Raw(f.times, 32);
    WriteKeys(o, f.posKeys, 3);
    WriteKeys(o, f.rotKeys, 4);
    WriteKeys(o, f.scaleKeys, 3);
    o.U32(f.matrixKeys);
    // Matrix keys are copies of the frame's own matrix, so they describe no movement.
    for (uint32_t i = 0; i < f.matrixKeys; ++i)
        o.Raw(f.matrix, 64);
    // The recursion puts each child, with its whole subtree, right after the parent's keys.
    o.U16(static_cast<uint16_t>(f.children.size()));
    for (const ModelFrame& c : f.children)
        WriteFrame(o, d, c);
}

} // namespace

std::vector<uint8_t> WriteModel(const ModelDesc& d)
{
    Out o;
    o.U8(d.kind);
    o.U8(d.version);
    o.Zero(4);
    o.F32(d.header);
    o.F32(d.header);
    o.Zero(32);
    o.U16(static_cast<uint16_t>(d.frames.size()));
    for (const ModelFrame& f : d.frames)
        WriteFrame(o, d, f);
    // The model's own bounds close the file; they are separate from those of each mesh.
    o.Raw(d.bounds, 40);
    return o.bytes;
}

ModelDesc MakeStaticQuadModel()
{
    ModelDesc d;
    ModelFrame f;
    f.name = "root";
    ModelMaterial mat;
    mat.texture[0] = "wall.bmp";
    f.materials.push_back(mat);
    ModelMesh m;
    m.name = "quad";
    const float p[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        ModelVertex v;
        v.pos[0] = p[i][0];
        v.pos[1] = p[i][1];
        // Red rises by 0x10 with each vertex and specular falls by one, so every vertex can be
        // told apart: the first has diffuse 0xFF102030.
        v.diffuse = 0xFF000000u | (0x10u * (i + 1)) << 16 | 0x20u << 8 | 0x30u;
        v.specular = 0x80FFFFFFu - i;
        v.uv[0] = p[i][0] > 0 ? 1.0f : 0.0f;
        // The v coordinate runs downwards, so the upper corners get 0.
        v.uv[1] = p[i][1] > 0 ? 0.0f : 1.0f;
        m.vertices.push_back(v);
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    ModelSubset s;
    s.faceCount = 2;
    s.vertexCount = 4;
    m.subsets.push_back(s);
    // Lowest corner, highest corner, centre and radius; the radius is the square root of 2, from
    // the centre to a corner.
    const float b[10] = {-1, -1, 0, 1, 1, 0, 0, 0, 0, 1.4142135f};
    std::memcpy(m.bounds, b, sizeof(b));
    f.meshes.push_back(m);
    d.frames.push_back(f);
    return d;
}

ModelDesc MakeFloorModel(float fHalf, uint32_t dwColor)
{
    // Reuses the quad's indexes, subset and texture coordinates. The corners keep their order,
    // with the old y becoming z, so the triangles stay valid.
    ModelDesc d = MakeStaticQuadModel();
    ModelFrame& f = d.frames[0];
    f.materials[0].texture[0] = "";
    f.materials[0].drawFlags[0] = 0x800;  // both sides
    ModelMesh& m = f.meshes[0];
    const float p[4][2] = {{-fHalf, -fHalf}, {-fHalf, fHalf}, {fHalf, fHalf}, {fHalf, -fHalf}};
    for (int i = 0; i < 4; ++i) {
        ModelVertex& v = m.vertices[i];
        v.pos[0] = p[i][0];
        v.pos[1] = 0;
        v.pos[2] = p[i][1];
        v.normal[0] = 0;
        v.normal[1] = 1;
        v.normal[2] = 0;
        v.diffuse = dwColor;
        v.specular = 0;
    }
    // The box is flat at y = 0. With fHalf = 5 it runs from -5 to 5 and the radius is about 7.07.
    const float b[10] = {-fHalf, 0, -fHalf, fHalf, 0, fHalf, 0, 0, 0, fHalf * 1.4142135f};
    std::memcpy(m.bounds, b, sizeof(b));
    return d;
}

ModelDesc MakeSkinnedModel()
{
    ModelDesc d;
    d.kind = 2;
    ModelFrame bone0;
    bone0.name = "bone0";
    ModelFrame bone1;
    bone1.name = "bone1";
    // Element 13 is the y translation of a matrix that keeps its translation in the last row.
    bone1.matrix[13] = 1.0f; // one unit up from bone0
    ModelMaterial mat;
    mat.texture[0] = "skin.bmp";
    bone0.materials.push_back(mat);
    ModelMesh m;
    m.name = "strip";
    m.skinned = true;
    m.paletteSize = 2;
    m.bones.push_back({"bone0", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    // The offset undoes the bone's rest position: a vertex at y = 1 goes to 0 in bone space, and
    // bone1 lifts it back to 1.
    m.bones.push_back({"bone1", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}});
    const float p[4][2] = {{-1, 0}, {1, 0}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        ModelVertex v;
        v.pos[0] = p[i][0];
        v.pos[1] = p[i][1];
        // The lower two vertices follow bone0 and the upper two bone1.
        v.bones[0] = i < 2 ? 0 : 1;
        v.diffuse = 0xFF406080u;
        m.vertices.push_back(v);
    }
    // The vertices run row by row here, not around the edge, so the indexes differ from the quad's
    // while the winding stays the same.
    m.indices = {0, 2, 3, 0, 3, 1};
    ModelSubset s;
    s.faceCount = 2;
    s.vertexCount = 4;
    s.boneIds[0] = 0;
    s.boneIds[1] = 1;
    m.subsets.push_back(s);
    // The box reaches up to y = 2, one unit above the strip at rest, which puts its centre at y =
    // 1.
    const float b[10] = {-1, 0, 0, 1, 2, 0, 0, 1, 0, 1.4142135f};
    std::memcpy(m.bounds, b, sizeof(b));
    bone0.meshes.push_back(m);
    // push_back stores copies, so the mesh must be in bone0, and bone0 complete, before it goes
    // into the model.
    bone0.children.push_back(bone1);
    d.frames.push_back(bone0);
    return d;
}

} // namespace testkit
