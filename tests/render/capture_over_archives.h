// A recording 640 x 480 device over the test's game folder and archives,
// whose texture loader makes a 4 x 4 texture of whatever a picture holds.
#pragma once

#include <memory>
#include <vector>

#include "core/work_memory.h"
#include "device_fixture.h"
#include "draw_capture.h"
#include "render/texture_cache.h"
#include "testkit/fake_screen_device.h"

class CaptureDeviceOverArchives : public DeviceTest {
protected:
    std::unique_ptr<CaptureDevice> dev;
    std::vector<BYTE> textureWork = std::vector<BYTE>(WORK_TEXTURE_FILE_SIZE);

    static HRESULT TinyTexture(IDirect3DDevice8* pDevice, LPCVOID, UINT, UINT, UINT, UINT, DWORD, D3DFORMAT,
                               D3DPOOL pool, DWORD, DWORD, D3DCOLOR, IDirect3DTexture8** pp)
    {
        return pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, pool, pp);
    }
    void SetUp() override
    {
        DeviceTest::SetUp();
        dev = testkit::MakeCurrentFakeDevice<CaptureDevice>();
        SetTextureLoadBuffer(textureWork.data(), static_cast<DWORD>(textureWork.size()));
        SetTextureLoaders(nullptr, TinyTexture);
    }
    void TearDown() override
    {
        SetTextureLoaders(nullptr, nullptr);
        SetTextureLoadBuffer(nullptr, 0);
        DeviceTest::TearDown();
        dev.reset();
    }
};
