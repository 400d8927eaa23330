/*
 * Sets up the field's global drawing state for a single floor model and later takes it down. Build
 * makes the map shader and the model on the current device, then points the globals and hooks at
 * them, so g_pd3dDevice must be set first. Release undoes this and also runs from the destructor.
 */
#include "testkit/field_scene.h"

#include <cstring>
#include <vector>

#include "field/camera.h"
#include "field/field_record.h"
#include "field/map_cache.h"
#include "render/d3dx_bindings.h"
#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/zsort.h"
#include "testkit/field_shader_programs.h"
#include "testkit/model_writer.h"

namespace testkit {

namespace {

// The view hook's lambda captures nothing, so it reaches the scene's matrix through this pointer;
// the latest Build sets it.
const D3DXMATRIX* s_pViewProj = nullptr;

}  // namespace

FieldFloorScene::FieldFloorScene() : m_pState(std::make_unique<SGameState>()), m_pRecord(m_pState.get())
{
    D3DXMatrixIdentity(&m_ViewProj);
}

FieldFloorScene::~FieldFloorScene() { Release(); }

bool FieldFloorScene::Build(SGameState* pRecord)
{
    // Only the pointer is kept, so a caller's record must outlive its use here.
    m_pRecord = pRecord ? pRecord : m_pState.get();
    IDirect3DDevice8* d = g_pd3dDevice;
    if (!d)
        return false;
    const char* text = FieldShaderPrograms()[0].text;
    std::vector<DWORD> code;
    if (!AssembleShaderText(text, static_cast<UINT>(std::strlen(text)), &code) ||
        FAILED(d->CreateVertexShader(ShaderDeclTokens(DECL_B), code.data(), &m_hMap, 0)))
        return false;
    g_VertexShaders[VS_MAP] = m_hMap;
    const std::vector<uint8_t> image = WriteModel(MakeFloorModel(20, FIELD_SCENE_FLOOR_COLOR));
    m_pFloor = std::make_unique<CObjFile>();
    // On failure the shader made above stays in m_hMap until Release deletes it.
    if (!m_pFloor->Create(d, image.data(), image.size(), "floor.x", false))
        return false;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m_pFloor->Update(&identity, 0);
    g_pMapModel = m_pFloor.get();
    // The visible-mesh list is sized at map load.
    g_ZSortHooks.pfnCountSceneMeshes = [] { return 8; };
    AllocMeshList();
    const D3DXVECTOR3 eye(0, 12, -14), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&g_matView, &eye, &at, &up);
    // The eye is about 18.4 from the origin (root of 144 + 196), well within the 1 to 200 depth
    // range.
    D3DXMatrixPerspectiveFovLH(&g_matProj, 0.8f, 640.0f / 480.0f, 1.0f, 200.0f);
    m_ViewProj = g_matView * g_matProj;
    g_matViewProj = m_ViewProj;
    s_pViewProj = &m_ViewProj;
    g_ModelHooks.pfnGetViewProj = [] { return s_pViewProj; };
    SetFieldGameRecord(m_pRecord);
    return true;
}

void FieldFloorScene::Release()
{
    if (g_pMapModel == m_pFloor.get())
        g_pMapModel = nullptr;
    ClearMeshList();
    g_ZSortHooks.pfnCountSceneMeshes = nullptr;
    m_pFloor.reset();
    if (m_hMap && g_pd3dDevice) {
        // The slot is cleared only while it still holds this scene's shader.
        if (g_VertexShaders[VS_MAP] == m_hMap)
            g_VertexShaders[VS_MAP] = 0;
        g_pd3dDevice->DeleteVertexShader(m_hMap);
    }
    // Zeroed so that a second Release, from the destructor, deletes nothing twice.
    m_hMap = 0;
    if (s_pViewProj == &m_ViewProj) {
        s_pViewProj = nullptr;
        g_ModelHooks.pfnGetViewProj = nullptr;
    }
    if (&FieldRecord() == m_pRecord)
        SetFieldGameRecord(nullptr);
}

}  // namespace testkit
