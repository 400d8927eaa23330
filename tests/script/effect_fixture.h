// Effect data for the script tests: a record with one still part, read
// from a written effect file and kept out of the effect cache; the works
// that play it are ended with the fixture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "field/effect_data.h"
#include "field/effect_work.h"
#include "testkit/effect_writer.h"

namespace scripttest {

class TestEffect {
public:
    explicit TestEffect(float fLifeMs = 1000) : TestEffect(Part(fLifeMs)) {}
    explicit TestEffect(const testkit::EffPartDesc& part)
    {
        testkit::EffectDesc d;
        d.parts[0] = part;
        const std::vector<uint8_t> bytes = testkit::WriteEffectFile(d);
        EXPECT_TRUE(ReadEffectData(bytes.data(), bytes.size(), m_pData.get()));
    }
    ~TestEffect() { ResetEffectWorks(); }
    TestEffect(const TestEffect&) = delete;
    TestEffect& operator=(const TestEffect&) = delete;

    SEffectData* Get() const { return m_pData.get(); }
    // The works playing this record, oldest slot first.
    std::vector<const CBattleEffect*> Works() const
    {
        std::vector<const CBattleEffect*> v;
        for (const CBattleEffect& w : g_EffectWork)
            if (!w.IsFree() && w.m_pData == m_pData.get())
                v.push_back(&w);
        return v;
    }

    static testkit::EffPartDesc Part(float fLifeMs)
    {
        testkit::EffPartDesc p;
        p.life = fLifeMs;
        return p;
    }

private:
    std::unique_ptr<SEffectData> m_pData = std::make_unique<SEffectData>();
};

} // namespace scripttest
