// A small field scene on the device in g_pd3dDevice, for headless frames of
// the field and what draws them (the save thumbnail, the frame benchmark):
// the map vertex program, a green 20 x 20 floor model as the map, the
// camera 12 up and 14 back looking at the origin, and a field game record.
#pragma once

#include <memory>

#include "core/game_state_types.h"
#include "d3d8.h"
#include "d3dx8math.h"

class CObjFile;

namespace testkit {

constexpr DWORD FIELD_SCENE_FLOOR_COLOR = 0xFF30C040;

class FieldFloorScene {
public:
    FieldFloorScene();
    ~FieldFloorScene();
    FieldFloorScene(const FieldFloorScene&) = delete;
    FieldFloorScene& operator=(const FieldFloorScene&) = delete;

    // False when the program or the model cannot be made on the device. The
    // field reads the given record (none: one of the scene's own).
    bool Build(SGameState* pRecord = nullptr);
    // Puts back what Build set (the map model, the mesh list, the hooks and
    // the record); the device stays.
    void Release();

    SGameState& Record() { return *m_pRecord; }
    const D3DXMATRIX& ViewProj() const { return m_ViewProj; }
    CObjFile& Floor() { return *m_pFloor; }
    DWORD MapShader() const { return m_hMap; }

private:
    std::unique_ptr<SGameState> m_pState;
    SGameState* m_pRecord;
    std::unique_ptr<CObjFile> m_pFloor;
    DWORD m_hMap = 0;
    D3DXMATRIX m_ViewProj;
};

}  // namespace testkit
