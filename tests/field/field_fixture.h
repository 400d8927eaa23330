// The field tests' common ground: a fake device, a game record of the test's
// own handed to the field, an empty object table and scene light.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "field/field_record.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "render/render_fixture.h"
#include "testkit/model_writer.h"

class FieldTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        m_pState = std::make_unique<SGameState>();
        SetFieldGameRecord(m_pState.get());
        ResetMapObjects();
        ResetSceneLight();
    }
    void TearDown() override
    {
        FreeMapObjects(false);
        ResetMapObjects();
        ResetSceneLight();
        SetFieldGameRecord(nullptr);
        RenderTest::TearDown();
    }
    // The test kit's quad model on the fake device.
    CObjFile* MakeQuadModel()
    {
        const auto image = testkit::WriteModel(testkit::MakeStaticQuadModel());
        auto* p = new CObjFile;
        EXPECT_TRUE(p->Create(&Dev(), image.data(), image.size(), "obj.x", true));
        return p;
    }
    std::unique_ptr<SGameState> m_pState;
};

inline void ExpectVec(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
