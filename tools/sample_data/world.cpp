// The 3-D part of the sample: the vertex programs of archive 46, the
// encounter model, one small map (a floor, four walls and a step) with its
// move octree and map-object file, and the party and NPC chips.
#include <cstring>

#include "render/device_manager.h"
#include "render/surface_effect.h"
#include "render/transition.h"
#include "sample_data.h"
#include "testkit/chip_writer.h"
#include "testkit/field_shader_programs.h"
#include "testkit/map_object_writer.h"
#include "testkit/model_writer.h"
#include "testkit/octree_writer.h"
#include "testkit/shader_programs.h"
#include "testkit/sheet_writer.h"

namespace sample {

namespace {

constexpr int kShaderCount = 18;
constexpr int kMapModelArchive = 42;
constexpr int kMoveOctreeArchive = 43;
constexpr int kMapObjectArchive = 50;
constexpr const char* kMapName = "SMPL01";

std::vector<uint8_t> Text(const char* p) { return std::vector<uint8_t>(p, p + std::strlen(p)); }

// A picture of two shades of a colour in a checker of 8.
std::vector<uint8_t> Dds(int w, int h, uint32_t argb)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i)
        px[i] = ((i / w + i % w) / 8) % 2 ? argb : (argb & 0xFF000000) | ((argb >> 1) & 0x7F7F7F);
    return testkit::DdsFile(w, h, px);
}

testkit::ModelDesc MapModel(const SRoom& room)
{
    testkit::ModelMesh m;
    m.name = "room";
    AddBox(m, -8, -0.5f, -8, 8, 0, 8, room.dwFloor);  // floor
    AddBox(m, -8, 0, 7.5f, 8, 2, 8, room.dwWallsZ);   // walls
    AddBox(m, -8, 0, -8, 8, 2, -7.5f, room.dwWallsZ);
    AddBox(m, -8, 0, -8, -7.5f, 2, 8, room.dwWallsX);
    AddBox(m, 7.5f, 0, -8, 8, 2, 8, room.dwWallsX);
    for (const SRoomBlock& b : room.blocks)
        AddBox(m, b.x0, b.y0, b.z0, b.x1, b.y1, b.z1, b.dwColour);
    return BoxModel("map", std::move(m), {-8, -0.5f, -8, 8, 2, 8, 0, 0.75f, 0, 11.4f});
}

// The walkable surfaces: the floor, the tops of the blocks one walks on,
// the walls, and the sides of the other blocks.
std::vector<uint8_t> MoveOctree(const SRoom& room)
{
    std::vector<testkit::OctTri> tris = testkit::OctFloor(-8, -8, 8, 8, 0);
    for (const SRoomBlock& b : room.blocks)
        if (b.bWalkOnTop)
            for (const testkit::OctTri& t : testkit::OctFloor(b.x0, b.z0, b.x1, b.z1, b.y1))
                tris.push_back(t);
    auto wall = [&tris](testkit::OctVec a, testkit::OctVec b) {
        const testkit::OctVec a2 = {a[0], 2, a[2]}, b2 = {b[0], 2, b[2]};
        tris.push_back({a, b, b2});
        tris.push_back({a, b2, a2});
    };
    wall({-7.5f, 0, 7.5f}, {7.5f, 0, 7.5f});
    wall({7.5f, 0, -7.5f}, {-7.5f, 0, -7.5f});
    wall({-7.5f, 0, -7.5f}, {-7.5f, 0, 7.5f});
    wall({7.5f, 0, 7.5f}, {7.5f, 0, -7.5f});
    for (const SRoomBlock& b : room.blocks) {
        if (b.bWalkOnTop)
            continue;
        // Faced both ways: the party keeps out from every side.
        const testkit::OctVec c[4] = {{b.x0, 0, b.z0}, {b.x1, 0, b.z0}, {b.x1, 0, b.z1}, {b.x0, 0, b.z1}};
        for (int i = 0; i < 4; ++i) {
            wall(c[i], c[(i + 1) % 4]);
            wall(c[(i + 1) % 4], c[i]);
        }
    }
    return testkit::WriteOctree(testkit::OctLeaf({-8, -1, -8}, {8, 3, 8}, tris));
}

}  // namespace

// Tops lighter than sides, so edges show.
void AddBox(testkit::ModelMesh& m, float x0, float y0, float z0, float x1, float y1, float z1, uint32_t colour)
{
    const float c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        const uint16_t base = static_cast<uint16_t>(m.vertices.size());
        for (int k = 0; k < 4; ++k) {
            testkit::ModelVertex v;
            std::memcpy(v.pos, c[faces[f][k]], sizeof(v.pos));
            std::memcpy(v.normal, normals[f], sizeof(v.normal));
            // Tops lighter than sides, so edges show.
            v.diffuse = f == 4 ? colour : (colour & 0xFF000000) | ((colour >> 1) & 0x7F7F7F);
            v.uv[0] = (k == 1 || k == 2) ? 1.0f : 0.0f;
            v.uv[1] = k >= 2 ? 1.0f : 0.0f;
            m.vertices.push_back(v);
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            m.indices.push_back(static_cast<uint16_t>(base + i));
    }
}

testkit::ModelDesc BoxModel(const char* pszFrame, testkit::ModelMesh m, const float (&bounds)[10])
{
    testkit::ModelSubset s;
    s.faceCount = static_cast<uint32_t>(m.indices.size() / 3);
    s.vertexCount = static_cast<uint32_t>(m.vertices.size());
    m.subsets.push_back(s);
    std::memcpy(m.bounds, bounds, sizeof(bounds));
    testkit::ModelDesc d;
    std::memcpy(d.bounds, bounds, sizeof(bounds));
    testkit::ModelFrame f;
    f.name = pszFrame;
    f.materials.push_back(testkit::ModelMaterial{});
    f.meshes.push_back(std::move(m));
    d.frames.push_back(std::move(f));
    return d;
}

void AddShadersAndModels(SFolder& f)
{
    // The field's own programs where they exist, the general ones for the rest.
    const testkit::ShaderSource* progs = testkit::ShaderPrograms();
    const testkit::ShaderSource* field = testkit::FieldShaderPrograms();
    auto add = [&](const char* name, const char* text) {
        for (int k = 0; k < testkit::FIELD_SHADER_PROGRAM_COUNT; ++k)
            if (std::strcmp(field[k].name, name) == 0)
                text = field[k].text;
        f.archives.Append(VERTEX_SHADER_ARCHIVE, name, Text(text));
    };
    for (int i = 0; i < kShaderCount; ++i)
        add(progs[i].name, progs[i].text);
    add("chr2._vs", progs[0].text);

    testkit::ModelDesc encounter = testkit::MakeStaticQuadModel();
    encounter.frames[0].materials[0].texture[0] = "";
    // The model loader reads "<stem>._X3" from the archive.
    f.archives.Append(ENCOUNT_ARCHIVE, "encount._X3", testkit::WriteModel(encounter));
    f.archives.Append(ENCOUNT_ARCHIVE, ENCOUNT_BACKDROP, Dds(64, 64, 0xFF305080));
    f.archives.Append(CLOUD_SHADOW_ARCHIVE, CLOUD_SHADOW_TEXTURE, Dds(64, 64, 0x80404040));
}

void AddRoomMap(SFolder& f, const std::string& name, const SRoom& room)
{
    f.archives.Append(kMapModelArchive, name + "._X3", testkit::WriteModel(MapModel(room)));
    f.archives.Append(kMoveOctreeArchive, name + "._CT", MoveOctree(room));
    testkit::OpsFile ops;
    ops.ambient = 160;
    f.archives.Append(kMapObjectArchive, name + "._op", testkit::WriteMapObjectFile(ops));
    // The scroll and shadow octrees and the colour map are left out: the
    // rooms have no scrolling, no cast shadows and no colour map.
    f.leftOut.push_back(name + "._CL");
    f.leftOut.push_back(name + "._HD");
    f.leftOut.push_back(name + "._LM");
}

void AddMap(SFolder& f)
{
    SRoom room;
    room.blocks = {{2, 0, 2, 6, 0.3f, 6, 0xFFC0C0C0, true}};  // the step
    AddRoomMap(f, kMapName, room);

    // Party of two and one NPC, each a direction-coded sheet.
    const testkit::DirectionSheet sheet = testkit::MakeDirectionSheet();
    const char* const who[kChrCount] = {"PARTY0", "PARTY1", "NPC00"};
    for (int n = 0; n < kChrCount; ++n) {
        f.archives.Put(ChrChipId(n), std::string(who[n]) + "._CP", sheet.chips);
        f.archives.Put(ChrPatternId(n), std::string(who[n]) + "._PT", sheet.patterns);
    }
}

}  // namespace sample
