// Effect records built in memory for the work, particle and drawing tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "win_file.h"

#include "core/frame_util.h"
#include "field/effect_work.h"
#include "testkit/effect_writer.h"

namespace efftest {

// Records stay alive until the fixture has ended the works playing them.
inline std::vector<std::shared_ptr<SEffectData>>& KeptData()
{
    static std::vector<std::shared_ptr<SEffectData>> s_Kept;
    return s_Kept;
}

inline std::shared_ptr<SEffectData> MakeData(const testkit::EffectDesc& d)
{
    auto p = std::make_shared<SEffectData>();
    const std::vector<uint8_t> bytes = testkit::WriteEffectFile(d);
    EXPECT_TRUE(ReadEffectData(bytes.data(), bytes.size(), p.get()));
    KeptData().push_back(p);
    return p;
}

// One part living fLife ms at a fixed point.
inline testkit::EffPartDesc StillPart(float fLife)
{
    testkit::EffPartDesc p;
    p.life = fLife;
    return p;
}

inline const D3DXVECTOR3 kZero(0, 0, 0), kOne(1, 1, 1);

inline CBattleEffect* PutAt(SEffectData* pData, CBattleEffect** ppOwner = nullptr,
                            const D3DXVECTOR3& pos = D3DXVECTOR3(0, 0, 0), bool bPersistent = false)
{
    return PutEffectAt(ppOwner, nullptr, &pos, nullptr, nullptr, &kZero, &kOne, nullptr, pData, nullptr, 0, 1,
                       bPersistent ? 1 : 0);
}

inline int CountParticles(const CBattleEffect& w, const SEffectPart* pPart = nullptr)
{
    int n = 0;
    for (const SParticleWork& p : w.m_Particle)
        n += p.InUse() && (!pPart || p.m_pPart == pPart);
    return n;
}

inline int BusyWorks()
{
    int n = 0;
    for (const CBattleEffect& w : g_EffectWork)
        n += !w.IsFree();
    return n;
}

// Fake battle objects behind the effect hooks.
struct FakeBattle {
    SEffectObjView objs[8] = {};

    static FakeBattle*& Current()
    {
        static FakeBattle* s_p = nullptr;
        return s_p;
    }
    SBtObjWork* Obj(int n) { return reinterpret_cast<SBtObjWork*>(&objs[n]); }
    void Install()
    {
        Current() = this;
        for (int i = 0; i < 8; ++i)
            objs[i].byNumber = static_cast<BYTE>(i);
        g_EffectHooks.pfnGetObjView = [](const SBtObjWork* p, SEffectObjView* v) {
            *v = *reinterpret_cast<const SEffectObjView*>(p);
            return true;
        };
        g_EffectHooks.pfnGetObject = [](BYTE n) { return n < 8 ? Current()->Obj(n) : nullptr; };
    }
    ~FakeBattle()
    {
        g_EffectHooks = SEffectHooks{};
        Current() = nullptr;
    }
};

class EffectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SeedRandom(1);
        EndAllEffects();
        ResetEffectWorks();
    }
    void TearDown() override { ResetEffects(); }

public:
    // Ends every work, frees the trails and the kept records, unsets the hooks.
    static void ResetEffects()
    {
        EndAllEffects();
        ResetEffectWorks();
        KeptData().clear();
        g_EffectHooks = SEffectHooks{};
    }
};

// A scratch data folder for the running test, loose files (no archives)
// and an empty effect cache; all put back by Remove.
struct EffectFolder {
    std::string root;
    BYTE bySavedArchive = 0;

    void Make(const char* pszPrefix)
    {
        root = std::filesystem::absolute(std::string(pszPrefix) +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name())
                   .string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::snprintf(g_szDataDir, sizeof(g_szDataDir), "%s\\", VrnToWindowsPath(root).c_str());
        bySavedArchive = g_bUseArchive;
        g_bUseArchive = 0;
        ResetEffectCache();
    }
    void Remove()
    {
        ResetEffectCache();
        g_bUseArchive = bySavedArchive;
        g_szDataDir[0] = 0;
        std::filesystem::remove_all(root);
    }
    // A file below effect2\.
    void Put(const std::string& rel, const std::vector<uint8_t>& bytes) const
    {
        const std::string path = root + "/effect2/" + rel;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

} // namespace efftest
