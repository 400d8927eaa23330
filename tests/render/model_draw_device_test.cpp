// Models drawn on the real device, headless (offscreen SDL, llvmpipe),
// against the same vertices transformed on the processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "render/blend_mode.h"
#include "render/obj_file.h"
#include "testkit/model_writer.h"
#include "testkit/screen_shot.h"
#include "testkit/shader_programs.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr DWORD kBackground = 0x000000FFu;
// Pixels this close to a projected edge are not compared: rasterisation
// rules may put them on either side.
constexpr float kEdgeMargin = 1.0f;
// Per channel, for the colour of a covered pixel.
constexpr int kColorTolerance = 2;

D3DXMATRIX g_ViewProj;
const D3DXMATRIX* GetViewProj() { return &g_ViewProj; }

class ModelDrawDevice : public RealDeviceOverArchives {
protected:
    void SetUp() override
    {
        RealDeviceOverArchives::SetUp();
        MountShaderPrograms();

        D3DXMATRIX view, proj;
        const D3DXVECTOR3 eye(0, 1, -6), at(0, 1, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, 0.8f, float(kWidth) / kHeight, 1.0f, 100.0f);
        D3DXMatrixMultiply(&g_ViewProj, &view, &proj);
        g_ModelHooks.pfnGetViewProj = GetViewProj;
        g_nRenderPass = RENDER_PASS_OPAQUE;
    }
    void TearDown() override
    {
        m_pModel.reset();
        g_ModelHooks = SModelHooks{};
        RealDeviceOverArchives::TearDown();
    }

    // The back buffer as 0xRRGGBB values.
    std::vector<DWORD> ReadBackBuffer()
    {
        IDirect3DSurface8* pBack = nullptr;
        if (FAILED(g_pd3dDevice->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &pBack)) || !pBack)
            return {};
        std::vector<DWORD> px = testkit::ReadSurface(pBack);
        pBack->Release();
        return px;
    }

    std::unique_ptr<CObjFile> m_pModel;
};

// A bent strip: five rows of two vertices from y = 0 to y = 2, the lower
// rows on bone0, the upper on bone1 (rotated and moved by its frame), the
// middle row blended between them.
testkit::ModelDesc BentStrip(DWORD dwColor)
{
    testkit::ModelDesc d;
    d.kind = 2;
    testkit::ModelFrame bone0, bone1;
    bone0.name = "Bone0";
    bone1.name = "Bone1";
    D3DXMATRIX rot, move, local;
    D3DXMatrixRotationZ(&rot, 0.5f);
    D3DXMatrixTranslation(&move, 0.2f, 1.0f, 0.0f);
    D3DXMatrixMultiply(&local, &rot, &move);
    std::memcpy(bone1.matrix, &local, 64);
    testkit::ModelMaterial mat;
    mat.drawFlags[0] = BLEND_NO_CULL;
    bone0.materials.push_back(mat);
    testkit::ModelMesh m;
    m.name = "strip";
    m.skinned = true;
    m.paletteSize = 2;
    // Bone1's offset takes bind-pose vertices (bone1 at y = 1) into its space.
    m.bones.push_back({"bone1", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}});
    m.bones.push_back({"BONE0", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    const float weights[5] = {1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 2; ++col) {
            testkit::ModelVertex v;
            v.pos[0] = col ? 0.8f : -0.8f;
            v.pos[1] = row * 0.5f;
            // Palette slot 1 is bone0, slot 0 bone1: the weight goes to the
            // first index.
            v.bones[0] = 1;
            v.bones[1] = 0;
            v.weight = weights[row];
            v.diffuse = dwColor;
            m.vertices.push_back(v);
        }
    for (uint16_t row = 0; row < 4; ++row) {
        const uint16_t a = row * 2;
        m.indices.insert(m.indices.end(), {a, uint16_t(a + 2), uint16_t(a + 3), a, uint16_t(a + 3), uint16_t(a + 1)});
    }
    testkit::ModelSubset s;
    s.faceCount = 8;
    s.vertexCount = 10;
    s.boneIds[0] = 0;
    s.boneIds[1] = 1;
    m.subsets.push_back(s);
    const float b[10] = {-0.8f, 0, 0, 0.8f, 2, 0, 0, 1, 0, 1.3f};
    std::memcpy(m.bounds, b, sizeof(b));
    bone0.meshes.push_back(m);
    bone0.children.push_back(bone1);
    d.frames.push_back(bone0);
    return d;
}

struct SScreenTri {
    float x[3], y[3];
};

// Skinned on the processor as the vertex program does, then projected with
// the viewport mapping.
std::vector<SScreenTri> ProjectOnCpu(const CObjFile& model, const testkit::ModelDesc& d)
{
    const testkit::ModelMesh& src = d.frames[0].meshes[0];
    const SObjMesh& mesh = *model.m_Root.children[0]->meshes[0];
    std::vector<D3DXVECTOR2> screen;
    for (const testkit::ModelVertex& v : src.vertices) {
        D3DXVECTOR3 p(v.pos[0], v.pos[1], v.pos[2]), world(0, 0, 0);
        const float w[2] = {v.weight, 1.0f - v.weight};
        for (int k = 0; k < 2; ++k) {
            const int bone = mesh.subsets[0].nBoneId[v.bones[k]];
            D3DXMATRIX m;
            D3DXMatrixMultiply(&m, &mesh.boneOffsets[bone], mesh.boneMatrices[bone]);
            D3DXVECTOR3 q;
            D3DXVec3TransformCoord(&q, &p, &m);
            world += q * w[k];
        }
        D3DXVECTOR4 clip;
        D3DXVec3Transform(&clip, &world, &g_ViewProj);
        screen.emplace_back((clip.x / clip.w + 1.0f) * 0.5f * kWidth, (1.0f - clip.y / clip.w) * 0.5f * kHeight);
    }
    std::vector<SScreenTri> tris;
    for (size_t i = 0; i + 2 < src.indices.size(); i += 3) {
        SScreenTri t;
        for (int k = 0; k < 3; ++k) {
            t.x[k] = screen[src.indices[i + k]].x;
            t.y[k] = screen[src.indices[i + k]].y;
        }
        tris.push_back(t);
    }
    return tris;
}

// Signed distance of (px, py) inside the triangle: positive inside, the
// distance to the nearest edge.
float InsideDistance(const SScreenTri& t, float px, float py)
{
    float area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
    const float sign = area < 0 ? -1.0f : 1.0f;
    float d = 1e9f;
    for (int k = 0; k < 3; ++k) {
        const float ax = t.x[k], ay = t.y[k], bx = t.x[(k + 1) % 3], by = t.y[(k + 1) % 3];
        const float ex = bx - ax, ey = by - ay;
        const float len = std::sqrt(ex * ex + ey * ey);
        if (len == 0)
            return -1e9f;
        d = std::min(d, sign * (ex * (py - ay) - ey * (px - ax)) / len);
    }
    return d;
}

bool ColorNear(DWORD a, DWORD b)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > kColorTolerance)
            return false;
    return true;
}

TEST_F(ModelDrawDevice, SkinnedModelMatchesProcessorSkinning)
{
    ASSERT_TRUE(CreateDirectX8());
    ASSERT_TRUE(CreateDirect3D(false));
    ASSERT_NE(g_VertexShaders[VS_SKIN], 0u);

    const DWORD kColor = 0xFF30C060u;
    const testkit::ModelDesc desc = BentStrip(kColor);
    const std::vector<uint8_t> image = testkit::WriteModel(desc);
    m_pModel = std::make_unique<CObjFile>();
    ASSERT_TRUE(m_pModel->Create(g_pd3dDevice, image.data(), image.size(), "strip.x", false));
    m_pModel->SetColor(1, 1, 1, 1); // the test programs add the extra colour: plain vertex colour

    D3DXMATRIX world, turn, move;
    D3DXMatrixRotationY(&turn, 0.4f);
    D3DXMatrixTranslation(&move, 0.3f, -0.2f, 0.5f);
    D3DXMatrixMultiply(&world, &turn, &move);
    m_pModel->Update(&world, 0);

    ASSERT_EQ(g_pd3dDevice->BeginScene(), D3D_OK);
    g_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kBackground, 1.0f, 0);
    m_pModel->Draw(g_pd3dDevice, false);
    g_pd3dDevice->EndScene();
    const std::vector<DWORD> px = ReadBackBuffer();
    ASSERT_EQ(px.size(), size_t{kWidth} * kHeight);

    const std::vector<SScreenTri> tris = ProjectOnCpu(*m_pModel, desc);
    int nInside = 0, nOutside = 0, nWrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Direct3D samples a pixel at its integer coordinates.
            float d = -1e9f;
            for (const SScreenTri& t : tris)
                d = std::max(d, InsideDistance(t, float(x), float(y)));
            const DWORD got = px[size_t(y) * kWidth + x];
            if (d > kEdgeMargin) {
                ++nInside;
                if (!ColorNear(got, kColor & 0xFFFFFF) && nWrong++ < 5)
                    ADD_FAILURE() << "inside at " << x << "," << y << ": " << std::hex << got;
            } else if (d < -kEdgeMargin) {
                ++nOutside;
                if (got != kBackground && nWrong++ < 5)
                    ADD_FAILURE() << "outside at " << x << "," << y << ": " << std::hex << got;
            }
        }
    EXPECT_EQ(nWrong, 0);
    EXPECT_GT(nInside, 2000) << "the strip covers a fair part of the screen";
    EXPECT_GT(nOutside, 100000);
}

}  // namespace
