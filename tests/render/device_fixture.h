// The device manager over a scripted fake Direct3D object, with a game
// folder whose archives the shader table and the picture loaders read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/settings.h"
#include "render/device_manager.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "testkit/archive_writer.h"
#include "testkit/fake_d3d_device.h"
#include "testkit/real_device.h"
#include "testkit/shader_programs.h"
#include "win_base.h"

class DeviceTest : public ::testing::Test {
protected:
    static inline testkit::FakeD3D* s_pD3D;
    static IDirect3D8* CreateFake(UINT) { return s_pD3D; }

    testkit::FakeD3D d3d;
    std::string folder;
    std::vector<BYTE> dirTable = std::vector<BYTE>(ARCHIVE_DIR_TABLE_SIZE);
    std::vector<BYTE> readBuffer = std::vector<BYTE>(ARCHIVE_READ_BUFFER_SIZE);
    testkit::ArchiveWriter archives;

    static D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT f, UINT hz = 60) { return {w, h, hz, f}; }

    // One adapter, HAL only, 640x480 and 800x600 in 16 and 32 bits.
    testkit::FakeAdapter& AddAdapter()
    {
        testkit::FakeAdapter a;
        a.Caps[D3DDEVTYPE_HAL] = testkit::FakeCaps();
        a.Modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_X8R8G8B8), Mode(640, 480, D3DFMT_R5G6B5),
                   Mode(800, 600, D3DFMT_R5G6B5)};
        d3d.m_Adapters.push_back(a);
        return d3d.m_Adapters.back();
    }

    void SetUp() override
    {
        s_pD3D = &d3d;
        SetDirect3DCreateHook(CreateFake);
        g_D3DDeviceMngr = CD3DDeviceMngr();
        g_pD3D = nullptr;
        g_pd3dDevice = nullptr;
        g_bFullScreen = 1;
        g_Config = SConfig{};
        g_Config.nAdapter = -1;
        g_Config.nDevice = -1;
        g_Config.bHardwareVertexShader = 1;
        g_Config.bWaitVSync = 1;
        g_Config.byGlowOn = 1;
        folder = testkit::MakeGameFolder();
    }
    void TearDown() override
    {
        g_TextureCache.Flush();
        g_pd3dDevice = nullptr;
        g_pD3D = nullptr;
        SetDirect3DCreateHook(nullptr);
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        g_Config = SConfig{};
        g_bFullScreen = 1;
    }
    // Writes the archives added so far and mounts them.
    void MountArchives()
    {
        archives.Write(folder);
        SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
    }
    // Tiny vertex programs under every file name of the shader table.
    void AddShaderFiles()
    {
        static const char* const kFiles[] = {"chr._vs",      "chrspot._vs",  "chrspot2._vs", "map._vs",
                                             "mapspot._vs",  "skn._vs",      "sknspot._vs",  "mapenv._vs",
                                             "chrgrad._vs",  "mapshd._vs",   "sknshd._vs",   "sknenv._vs",
                                             "mapwatr1._vs", "mapsmref._vs", "maprflct._vs", "mapmetal._vs",
                                             "sknmetal._vs", "mapmtlsp._vs", "chr2._vs"};
        const std::string text = "vs.1.1\nmov oPos, v0\nmov oD0, v1\n";
        for (const char* f : kFiles)
            archives.Add(VERTEX_SHADER_ARCHIVE, f, std::vector<uint8_t>(text.begin(), text.end()));
    }
    testkit::FakeDevice* Device() { return d3d.Device(); }
    const SModeInfo& CurrentMode() { return g_D3DDeviceMngr.CurrentMode(); }
};

// The same game folder and archives, with the real device (headless) in
// place of the fake one.
class RealDeviceOverArchives : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SetDirect3DCreateHook(nullptr);
        g_Config.bWindowMode = 1;
    }
    void TearDown() override
    {
        Direct3DDisable();
        g_D3DDeviceMngr.ReleaseDirect3D();
        DeviceTest::TearDown();
    }
    // The test kit's vertex programs under the shader table's file names
    // ("chr2._vs" repeats the character program), mounted.
    void MountShaderPrograms()
    {
        const testkit::ShaderSource* progs = testkit::ShaderPrograms();
        for (int i = 0; i < 18; ++i)
            archives.Add(VERTEX_SHADER_ARCHIVE, progs[i].name,
                         std::vector<uint8_t>(progs[i].text, progs[i].text + std::strlen(progs[i].text)));
        archives.Add(VERTEX_SHADER_ARCHIVE, "chr2._vs",
                     std::vector<uint8_t>(progs[0].text, progs[0].text + std::strlen(progs[0].text)));
        MountArchives();
    }
};
