// The resources start-up loads (window frames, mouse sheet, small font,
// data tables) and the release and rebuild of everything that lives on the
// device around a device reset.
#include <cstdio>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/movie.h"
#include "core/work_memory.h"
#include "field/field_chr.h"
#include "field/cut_in.h"
#include "field/effect_manager.h"
#include "field/emotion.h"
#include "field/map_cache.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "field/place_name.h"
#include "field/portrait.h"
#include "game/game_flow.h"
#include "game/startup.h"
#include "menu/title.h"
#include "render/debug_draw.h"
#include "render/device_resources.h"
#include "render/picture_loader.h"
#include "render/pixel_helpers.h"
#include "render/screen_capture.h"
#include "render/texture_cache.h"
#include "render/transition.h"
#include "render/zsort.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/save_file.h"

namespace {

// Comes to 131072 bytes, the least a decompressed picture must yield before it is copied to a
// texture.
constexpr DWORD kPictureBytes = 256 * 256 * 2;
// The position in this table is also the work texture number and the frame slot in g_pGameWaku, so
// reordering entries moves the pictures.
constexpr DWORD kWindowEntries[10] = {0x200002, 0x200016, 0x200004, 0x200007, 0x200008,
                                      0x200009, 0x20000A, 0x20000B, 0x200015, 0x200022};
constexpr DWORD kBackEntry = 0x240001;
constexpr DWORD kMouseEntry = 0x200000;
constexpr DWORD kMiniFontEntry = 0x200001;
constexpr DWORD kBattleRunning = 0x40000;
constexpr DWORD kTitleSheetsLoaded = 0x800000;

// A raw 256 x 256 picture of 16-bit pixels, decompressed to pDest, into
// a work texture.
bool LoadPictureEntry(DWORD dwId, BYTE* pDest, DWORD dwCapacity, int nTexture)
{
    // LoadWindow passes null when the frame memory is missing, so that case ends here before
    // anything is decompressed, and no entry is noted as missing.
    if (!pDest)
        return false;
    const DWORD dwSize = LoadDataBZ(pDest, dwId, dwCapacity);
    // Only a short result is refused, zero included; a longer one passes and its first 256 x 256
    // pixels are used.
    if (dwSize < kPictureBytes) {
        DebugPrintf("archive entry %06X: %u bytes, a 256 x 256 picture needs %u\n", static_cast<unsigned>(dwId),
                    static_cast<unsigned>(dwSize), static_cast<unsigned>(kPictureBytes));
        NoteMissingEntry(dwId);
        return false;
    }
    const RECT rc = {0, 0, 256, 256};
    const POINT pt = {0, 0};
    return CopyRectToTexture(reinterpret_cast<const WORD*>(pDest), &rc, 256, g_WorkTextures[nTexture], &pt);
}

bool BattleRunning() { return (g_GameState.m_dwFlags & kBattleRunning) != 0; }
bool TitleSheetsLoaded() { return (g_GameState.m_dwFlags & kTitleSheetsLoaded) != 0; }

}  // namespace

// The list is built on the first call and kept, so the returned reference stays valid. Its order
// follows the loads in LoadWindow, LoadMouse, LoadMiniFont and LoadTextTables; a change to one of
// those belongs here as well.
const std::vector<SStartupEntry>& GetStartupEntries()
{
    static const std::vector<SStartupEntry> s_Entries = [] {
        std::vector<SStartupEntry> v;
        for (DWORD id : kWindowEntries)
            v.push_back({id, kPictureBytes});
        v.push_back({kBackEntry, 768 * 512 * 2});
        v.push_back({kMouseEntry, kPictureBytes});
        v.push_back({kMiniFontEntry, kPictureBytes});
        // The text tables carry a minimum of 0 because no fixed size is demanded of them here.
        for (int t = 0; t < TEXT_TABLE_COUNT; ++t)
            v.push_back({GetTextTableEntryId(static_cast<ETextTable>(t)), 0});
        return v;
    }();
    return s_Entries;
}

bool LoadWindow()
{
    WriteLog("LoadWindow Data\n");
    // One index picks all three parts: i = 3 reads entry 0x200007 into the fourth frame slot and
    // copies it to work texture 3. The first failure ends the loop, leaving earlier frames loaded.
    for (int i = 0; i < 10; ++i) {
        BYTE* pDest = g_pGameWaku ? g_pGameWaku + i * WORK_GAME_WAKU_FRAME_SIZE : nullptr;
        if (!LoadPictureEntry(kWindowEntries[i], pDest, WORK_GAME_WAKU_FRAME_SIZE, i))
            return false;
    }
    // LoadBack does not go through LoadPictureEntry, so the missing entry has to be noted here.
    if (!LoadBack(kBackEntry)) {
        NoteMissingEntry(kBackEntry);
        return false;
    }
    return true;
}

bool LoadMouse()
{
    WriteLog("LoadMouse Data\n");
    // The mouse sheet only passes through the shared work buffer; the window frames and the small
    // font are decompressed into areas of their own.
    return LoadPictureEntry(kMouseEntry, g_pBuffWork, WORK_READ_BUFF_OFFSET, WORK_TEXTURE_MOUSE);
}

bool LoadMiniFont()
{
    WriteLog("LoadMiniFont Data\n");
    if (!LoadPictureEntry(kMiniFontEntry, g_pMiniFont, WORK_MINI_FONT_SIZE, WORK_TEXTURE_MINI_FONT)) {
        WriteLog("LoadMiniFont Err\n");
        return false;
    }
    // This is a second pointer to a work texture, not a texture of its own. It is set again on
    // each load because ReleaseResources clears it.
    g_pMiniFontTexture = g_WorkTextures[WORK_TEXTURE_MINI_FONT];
    return true;
}

// Runs once per start, after the work memory and work textures exist. The text tables are read
// only here: they live in work memory, so RebuildResources repeats the pictures but not the
// tables.
bool LoadResources()
{
    if (!LoadWindow() || !LoadMouse() || !LoadMiniFont())
        return false;
    WriteLog("LoadTextTable\n");
    DWORD dwFailed = 0;
    if (!LoadTextTables(&dwFailed)) {
        // A zero here means the loader named no entry, so start-up stops without a phrase about a
        // file.
        if (dwFailed)
            NoteMissingEntry(dwFailed);
        return false;
    }
    EncountInit();
    WriteLog("LoadResources : Success!\n");
    return true;
}

// Serves both a device reset and ShutdownApp. Each numbered step is recorded on entry and, for
// steps 1 to 9, logged on completion, so the last log line shows how far a release got.
bool ReleaseResources()
{
    StartupStep("ReleaseResources 1");
    ReleaseRenderTargets();
    CaptureReleaseSurfaces();
    SaveDataImageRelease();
    WriteLog("ReleaseResources 1\n");

    StartupStep("ReleaseResources 2");
    // RebuildResources tests the same flag to choose its branch, so the flag must not change
    // between release and rebuild.
    if (BattleRunning())
        ReleaseBattleDeviceObjects();
    else
        ResetNpcChips();
    WriteLog("ReleaseResources 2\n");

    StartupStep("ReleaseResources 3");
    // Cleared before the work textures go, since it points at one of them and would otherwise
    // dangle.
    g_pMiniFontTexture = nullptr;
    ReleaseWorkTextures();
    ReleaseTransitionTextures();
    WriteLog("ReleaseResources 3\n");

    StartupStep("ReleaseResources 4");
    g_MiniMap.Release();
    g_Emotion.ReleaseTexture();
    ReleaseChrShadowTexture();
    WriteLog("ReleaseResources 4\n");

    StartupStep("ReleaseResources 5");
    ReleaseMapCache();
    WriteLog("ReleaseResources 5\n");

    StartupStep("ReleaseResources 6");
    FreeMapObjects(true);
    WriteLog("ReleaseResources 6\n");

    StartupStep("ReleaseResources 7");
    g_TextureCache.Flush();
    WriteLog("ReleaseResources 7\n");

    StartupStep("ReleaseResources 8");
    ReleaseDeviceVertexBuffers();
    WriteLog("ReleaseResources 8\n");

    StartupStep("ReleaseResources 9");
    g_ZSortRenderer.Release();
    // Counted only after both the device vertex buffers and the depth-sort renderer have let go,
    // so a remainder is a buffer somebody still holds. It is logged and the release goes on.
    if (GetVertexBufferCount() != 0)
        DebugPrintf("VertexBuffer 開放忘れ [%d]\n", GetVertexBufferCount());
    WriteLog("ReleaseResources 9\n");

    StartupStep("ReleaseResources 10");
    ReleasePortraitTextures();
    g_PlaceName.Release();
    CloseCutIns();
    if (TitleSheetsLoaded())
        Title_ReleaseSheets();
    ReleaseMovie();
    ReleaseMiniGameResources();
    return true;
}

// The counterpart of ReleaseResources, run once the device works again. A picture that fails to
// load returns false at once, and none of the later steps are carried out.
bool RebuildResources()
{
    StartupStep("RebuildResources 1");
    if (!LoadWindow() || !LoadMouse() || !LoadMiniFont())
        return false;
    StartupStep("RebuildResources 2");
    // The flag outlives the release, which is how the rebuild knows that the title sheets were in
    // use.
    if (TitleSheetsLoaded())
        Title_LoadSheets();
    StartupStep("RebuildResources 3");
    HousekiRestore();
    g_MiniMap.Rebuild();
    g_Emotion.Rebuild();
    CreateChrShadowTexture();
    g_ZSortRenderer.Init();
    CEffectMngr::RebuildEffect();
    EncountInit();
    StartupStep("RebuildResources 4");
    // In battle only the battle's own objects come back; otherwise the scene map is reloaded
    // through the script and the mini games are rebuilt.
    if (BattleRunning()) {
        RebuildBattleDeviceObjects();
    } else {
        g_Script.ReloadSceneMap();
        RebuildMiniGames();
    }
    StartupStep("RebuildResources 5");
    RebuildPortraits();
    SaveDataImageInit();
    g_PlaceName.Rebuild();
    RebuildMovie();
    WriteLog("RebuildResources 1\n");
    return true;
}
