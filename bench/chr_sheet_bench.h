// For the benchmarks that draw characters: the direction-coded test sheet
// loaded into the character stores (written to a temporary program folder,
// read through the archives into the chip and pattern stores of one slot,
// the folder removed again), and their quads drawn by bare device calls.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "render/chr_shader.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "testkit/archive_writer.h"
#include "testkit/chip_writer.h"
#include "win_base.h"

struct SBenchChrSheet {
    std::vector<BYTE> chip = std::vector<BYTE>(64 * 1024), pat = std::vector<BYTE>(64 * 1024),
                      temp = std::vector<BYTE>(256 * 1024);

    SBenchChrSheet() = default;
    SBenchChrSheet(const SBenchChrSheet&) = delete;
    SBenchChrSheet& operator=(const SBenchChrSheet&) = delete;
    // The stores do not keep pointing into these buffers.
    ~SBenchChrSheet()
    {
        if (g_ChrChipStore.m_pArea == chip.data())
            SetChrStoreAreas(nullptr, 0, nullptr, 0, nullptr, 0);
    }

    // False when the sheet does not reach the stores.
    bool Load(int nSlot)
    {
        char tmpl[] = "/tmp/vrn_bench_sheet_XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        const std::string folder = tmpl;
        std::vector<BYTE> dirTable(ARCHIVE_DIR_TABLE_SIZE), readBuffer(ARCHIVE_READ_BUFFER_SIZE);
        testkit::ArchiveWriter w;
        const testkit::SheetIds ids = testkit::AddDirectionSheet(w, 7);
        w.Write(folder);
        setenv("VRN_GAME_DIR", folder.c_str(), 1);
        VrnResetProgramDir();
        g_szProgramDir[0] = 0;  // the archives are looked for in VRN_GAME_DIR, not where a game ran
        SetArchiveWorkAreas(dirTable.data(), readBuffer.data(), ARCHIVE_READ_BUFFER_SIZE);
        LoadArchiveDirs();
        SetChrStoreAreas(chip.data(), static_cast<DWORD>(chip.size()), pat.data(), static_cast<DWORD>(pat.size()),
                         temp.data(), static_cast<DWORD>(temp.size()));
        const bool bLoaded = LoadChrChip(ids.chip, nSlot) == nSlot && LoadChrPat(ids.pat, nSlot) == nSlot;
        // The sheets are in the stores now; the folder is not needed.
        SetArchiveWorkAreas(nullptr, nullptr, 0);
        std::filesystem::remove_all(folder);
        unsetenv("VRN_GAME_DIR");
        VrnResetProgramDir();
        return bLoaded;
    }
};

// What one character's quad needs, resolved once for the bare calls.
struct SBareChr {
    IDirect3DTexture8* pTexture;
    D3DXMATRIX wvp;  // transposed, as the program takes it
};

// The quad of a character of the test sheet (anchors 128, 248) standing at
// its position, its picture facing along +z.
inline SBareChr BareChr(const SFieldChr& c, IDirect3DTexture8* pTexture, const D3DXMATRIX& viewProj)
{
    D3DXMATRIX local, scale, tilt, face;
    D3DXMatrixTranslation(&local, 0.0f, -8.0f / 256.0f, -0.3f);
    D3DXMatrixScaling(&scale, 4.6f, 4.6f, 1.0f);
    D3DXMatrixRotationX(&tilt, 0.3490659f);
    D3DXMatrixTranslation(&face, c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
    const D3DXMATRIX m = local * scale * tilt * face * viewProj;
    SBareChr b{pTexture, {}};
    D3DXMatrixTranspose(&b.wvp, &m);
    return b;
}

// The field characters as the sorted list draws them, in its order, each
// with its page (looked up now, so both sides find it cached) and its
// matrix; with pPositions also where each stands. False unless the list
// holds nCount characters that all have their pages.
inline bool ResolveBareChrs(int nCount, int nSlot, const D3DXMATRIX& viewProj, std::vector<SBareChr>* pChrs,
                            std::vector<D3DXVECTOR3>* pPositions = nullptr)
{
    ClearDispLists();
    SubmitFieldChrs();
    CDispList& list = g_DispList[FIELD_CHR_LIST];
    list.Sort();
    bool bOk = list.m_nCount == nCount;
    for (int i = 0; bOk && i < list.m_nCount; ++i) {
        const SFieldChr& c = *static_cast<const SFieldChr*>(list.m_Entries[i].pObject);
        IDirect3DTexture8* pTexture = GetChrChipTexture(&c, nSlot, GetChrDirFrame(c, c.m_fDir, 0));
        bOk = pTexture != nullptr;
        pChrs->push_back(BareChr(c, pTexture, viewProj));
        if (pPositions)
            pPositions->push_back(D3DXVECTOR3(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]));
    }
    ClearDispLists();
    return bOk;
}

// The quads straight to the device with the character program, each with
// its picture and the constants the drawing sets.
inline void DrawBareChrs(IDirect3DDevice8* dev, const std::vector<SBareChr>& chrs)
{
    const D3DXVECTOR4 white(1, 1, 1, 1), black(0, 0, 0, 1), zero(0, 0, 0, 0);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    dev->SetVertexShader(g_VertexShaders[VS_CHR2]);
    dev->SetStreamSource(0, g_pVBChrSprite, 28);
    for (const SBareChr& b : chrs) {
        dev->SetTexture(0, b.pTexture);
        dev->SetVertexShaderConstant(CHR_REG_WORLD_VIEW_PROJ, &b.wvp, 4);
        dev->SetVertexShaderConstant(CHR_REG_WORLD, &id, 4);
        dev->SetVertexShaderConstant(CHR_REG_COLOR, &white, 1);
        dev->SetVertexShaderConstant(CHR_REG_COLOR_B, &black, 1);
        dev->SetVertexShaderConstant(CHR_REG_ONE, &white, 1);
        dev->SetVertexShaderConstant(CHR_REG_ZERO17, &zero, 1);
        dev->SetVertexShaderConstant(CHR_REG_ZERO1, &zero, 1);
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
}
