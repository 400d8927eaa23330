/*
 * Builds the text of a .x file in memory and makes simple quads and matrices to put in it.
 * XMeshFileText writes the header line, then PutFrame and PutMesh append to the same stream.
 * PutFrame calls itself for child frames, so the nesting of braces follows the frame tree.
 */
#include "testkit/xmesh_writer.h"

#include <sstream>

namespace testkit {

namespace {

void PutMesh(std::ostringstream& o, const XMeshDesc& m)
{
    o << "Mesh {\n" << m.vertices.size() << ";\n";
    for (size_t i = 0; i < m.vertices.size(); ++i)
        o << m.vertices[i][0] << ";" << m.vertices[i][1] << ";" << m.vertices[i][2] << ";"
          << (i + 1 < m.vertices.size() ? ",\n" : ";\n");
    o << m.faces.size() << ";\n";
    // Commas part the items and an extra semicolon closes the list: faces {0,1,2} and {0,2,3}
    // become "3;0,1,2;," and "3;0,2,3;;".
    for (size_t i = 0; i < m.faces.size(); ++i) {
        o << m.faces[i].size() << ";";
        for (size_t k = 0; k < m.faces[i].size(); ++k)
            o << m.faces[i][k] << (k + 1 < m.faces[i].size() ? "," : ";");
        o << (i + 1 < m.faces.size() ? ",\n" : ";\n");
    }
    if (m.bMaterial) {
        // Each face gets an index into the list of one material, so two faces give "1; 2; 0,0;;".
        o << "MeshMaterialList { 1; " << m.faces.size() << "; ";
        for (size_t i = 0; i < m.faces.size(); ++i)
            o << "0" << (i + 1 < m.faces.size() ? "," : ";");
        o << "; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n";
    }
    o << "}\n";
}

void PutFrame(std::ostringstream& o, const XFrameDesc& f)
{
    o << "Frame " << f.name << " {\nFrameTransformMatrix { ";
    for (int i = 0; i < 16; ++i)
        o << f.matrix[i] << (i < 15 ? "," : ";;");
    o << " }\n";
    for (const XMeshDesc& m : f.meshes)
        PutMesh(o, m);
    for (const XFrameDesc& c : f.frames)
        PutFrame(o, c);
    o << "}\n";
}

} // namespace

std::array<float, 16> XTranslation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

std::string XMeshFileText(const std::vector<XFrameDesc>& frames, const std::vector<XMeshDesc>& meshes)
{
    std::ostringstream o;
    o << "xof 0302txt 0032\n";
    for (const XFrameDesc& f : frames)
        PutFrame(o, f);
    for (const XMeshDesc& m : meshes)
        PutMesh(o, m);
    return o.str();
}

XMeshDesc XFloor(float x0, float z0, float x1, float z1, float y)
{
    XMeshDesc m;
    m.vertices = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    // The vertex order sets the facing: with x0 < x1 and z0 < z1 the cross product of the first
    // two edges points to +y.
    m.faces = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

XMeshDesc XWall(float x, float y0, float y1, float z0, float z1)
{
    XMeshDesc m;
    m.vertices = {{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}};
    m.faces = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

} // namespace testkit
