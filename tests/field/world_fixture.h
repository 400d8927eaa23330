// Set-up of the camera, movement and symbol tests: a fake clock, clear game flags, an own
// actor table, a camera in its start state, and collision octrees built from
// floor and wall quads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/frame_timer.h"
#include "core/settings.h"
#include "field/actor_physics.h"
#include "field/field_record.h"
#include "field/camera.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "field/octree.h"
#include "render/device_manager.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/fake_screen_device.h"

namespace fieldtest {

using V = D3DXVECTOR3;

struct Quad {
    V a, b, c, d; // triangles (a, b, c) and (a, c, d)
};

// An upward floor.
inline Quad Floor(float x0, float z0, float x1, float z1, float y = 0)
{
    return {V(x0, y, z0), V(x0, y, z1), V(x1, y, z1), V(x1, y, z0)};
}
// A wall in the plane x = x facing -x.
inline Quad WallX(float x, float y0, float y1, float z0, float z1)
{
    return {V(x, y0, z0), V(x, y0, z1), V(x, y1, z1), V(x, y1, z0)};
}

// Floor squares of the step over [x0, x1) x [z0, z1) at height y, leaving
// out those whose centre lies in the hole.
inline void AddGrid(std::vector<Quad>* pQuads, float x0, float z0, float x1, float z1, float step, float y = 0,
                    float hx0 = 0, float hz0 = 0, float hx1 = 0, float hz1 = 0)
{
    for (float x = x0; x < x1; x += step)
        for (float z = z0; z < z1; z += step) {
            const float cx = x + step / 2, cz = z + step / 2;
            if (cx > hx0 && cx < hx1 && cz > hz0 && cz < hz1)
                continue;
            pQuads->push_back(Floor(x, z, x + step, z + step, y));
        }
}

inline std::unique_ptr<COctree> BuildTree(const std::vector<Quad>& quads)
{
    std::vector<SMapFace> faces;
    for (const Quad& q : quads) {
        faces.push_back(SMapFace{{q.a, q.b, q.c}, 0});
        faces.push_back(SMapFace{{q.a, q.c, q.d}, 0});
    }
    auto t = std::make_unique<COctree>();
    std::vector<BYTE> bytes;
    EXPECT_TRUE(t->Create(faces.data(), faces.size(), bytes, OCT_MODE_BUILD, nullptr));
    return t;
}

class FieldWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The camera sets its transforms on a device of the test's own.
        m_pDevice = testkit::MakeCurrentFakeDevice<testkit::FakeDevice>();
        m_pState = std::make_unique<SGameState>();
        m_Actors = m_pState->m_FieldActor;
        m_Chrs = m_pState->m_FieldChr;
        for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
            m_Actors[i].m_wFlags = 0x8000;
            m_Chrs[i].m_dwIndex = static_cast<DWORD>(i);
        }
        SetFieldGameRecord(m_pState.get());
        SetFieldGameState(&m_pState->m_dwFlags, &m_pState->m_dwFlags2);
        g_FrameTimer.m_dwGameTime = 1000;
        g_FrameTimer.m_fFrameDelta = 10.0f;
        m_SavedConfig = g_Config;
        g_Config.bCamera45Deg = 0;
        g_Config.bWheelReverse = 0;
        g_Config.bAnalog = 0;
        g_Config.bDefaultRun = 0;
        g_pScrollOctree = nullptr;
        g_pMoveOctree = nullptr;
        g_CameraHooks = {};
        g_Camera = CCamera();
        g_Camera.SetParamBlock(nullptr);
    }
    void TearDown() override
    {
        g_pScrollOctree = nullptr;
        g_pMoveOctree = nullptr;
        g_CameraHooks = {};
        g_Config = m_SavedConfig;
        SetFieldGameState(nullptr, nullptr);
        SetFieldGameRecord(nullptr);
        g_Camera = CCamera();
        g_Camera.SetParamBlock(nullptr);
        g_pd3dDevice = nullptr;
        m_pDevice.reset();
    }
    void SetTime(DWORD dwMs) { g_FrameTimer.m_dwGameTime = dwMs; }
    SCameraParam& Param() { return *g_Camera.m_pParam; }
    V Target() const
    {
        V v;
        g_Camera.GetTarget(&v);
        return v;
    }

    std::unique_ptr<testkit::FakeDevice> m_pDevice;
    std::unique_ptr<SGameState> m_pState;
    SFieldActor* m_Actors = nullptr;
    SFieldChr* m_Chrs = nullptr;
    SConfig m_SavedConfig;
};

} // namespace fieldtest
