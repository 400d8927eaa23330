// Entry, start-up order, the title-to-field top loop and shutdown.
#include "field/effect_work.h"
#include "field/field_frame.h"
#include "game/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/loading.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/movie.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "core/work_memory.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/cut_in.h"
#include "field/effect_manager.h"
#include "field/emotion.h"
#include "field/field_frame_color.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "field/place_name.h"
#include "field/portrait.h"
#include "field/field_chr.h"
#include "field/shadow_buffer.h"
#include "game/game_flow.h"
#include "menu/title.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/fade.h"
#include "render/font.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "render/transition.h"
#include "render/zsort.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/save_file.h"
#include "script/script.h"
#include "ui/menu_globals.h"
#include "ui/window_manager.h"
#include "win_base.h"
#include "win_shell.h"
#include "win_sync.h"

int g_nBattleDebug;

namespace {

// Null until SetStartupRecorder is called; StartupStep then does nothing.
void (*s_pfnRecord)(const char*);
int s_nImeStatus = -1;
// Set only by Stop and cleared when RunGame begins; WinMain turns it into the exit code.
bool s_bStartupFailed;
std::string s_strMissing;

// A stopping step that failed ends start-up with one line on standard
// error: the step, what was missing, and where the files are looked for.
bool Stop(const char* pszStep, bool bOk)
{
    // The step has already run as the caller's argument, so whatever it gave to NoteMissing is
    // available for the message below.
    if (bOk)
        return true;
    s_bStartupFailed = true;
    DebugPrintf("start-up stopped: %s failed\n", pszStep);
    // A failing step is recorded twice: first by its plain name on entry, then here, as in
    // "AllocWorkMemory failed".
    StartupStep((std::string(pszStep) + " failed").c_str());
    // The colon appears only when something was noted; without a phrase the first line ends right
    // after the step name.
    std::fprintf(stderr,
                 "vrn_win3: start-up stopped at %s%s%s.\n"
                 "The game's files are looked for in %s; pass the folder that holds them as an argument,\n"
                 "or set VRN_GAME_DIR.\n",
                 pszStep, s_strMissing.empty() ? "" : ": ", s_strMissing.c_str(), VrnProgramDir().c_str());
    return false;
}

}  // namespace

void NoteMissing(const char* pszWhat)
{
    // Later phrases are dropped because the first failure is the likeliest cause of the rest. An
    // empty phrase leaves the string empty, so the next one can still count.
    if (s_strMissing.empty() && pszWhat)
        s_strMissing = pszWhat;
}

void NoteMissingEntry(DWORD dwId)
{
    // The file at fault, as it is named in the program folder.
    const SArchiveFault fault = FindArchiveFault(dwId);
    char szFile[16];
    GetArchiveFileName(szFile, static_cast<int>(EntryArchive(dwId)), fault.file);
    char sz[128];
    // The phrase is cut at 127 characters if the file name and state run longer.
    std::snprintf(sz, sizeof(sz), "%s %s (archive entry 0x%06X)", szFile, fault.pszState, static_cast<unsigned>(dwId));
    NoteMissing(sz);
}

bool StartupFailed() { return s_bStartupFailed; }

void SetStartupRecorder(void (*pfnRecord)(const char*)) { s_pfnRecord = pfnRecord; }

void StartupStep(const char* pszStep)
{
    if (s_pfnRecord)
        s_pfnRecord(pszStep);
}

// The line a "b c" d"e f" gives three arguments: a, b c and de f. A quote left open groups
// everything to the end of the line, and a bare pair of quotes gives an empty argument.
std::vector<std::string> SplitCommandLine(const char* pszCmdLine)
{
    std::vector<std::string> args;
    if (!pszCmdLine)
        return args;
    const char* p = pszCmdLine;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        // Blanks at the end of the line stop here, so they do not add an empty argument.
        if (!*p)
            break;
        std::string arg;
        bool bQuoted = false;
        for (; *p && (bQuoted || (*p != ' ' && *p != '\t')); ++p) {
            // Quotes only switch the grouping on and off and are not copied into the argument.
            if (*p == '"')
                bQuoted = !bQuoted;
            else
                arg += *p;
        }
        args.push_back(arg);
    }
    return args;
}

// Only fields whose switch is present are written, so the caller's defaults stand for the others.
// A null line counts as an empty one.
void ParseStartSwitches(const char* pszCmdLine, SStartSwitches* pSwitches)
{
    const char* line = pszCmdLine ? pszCmdLine : "";
    if (std::strstr(line, "/WINDOW_MODE"))
        pSwitches->bFullScreen = 0;
    if (std::strstr(line, "/LOG"))
        pSwitches->bLogOn = 1;
    // The text "/NOLIB" does not contain "/LIB", because the slash stands before the N; alone it
    // therefore keeps the archive off after the next test.
    if (std::strstr(line, "/NOLIB"))
        pSwitches->bUseArchive = 0;
    if (std::strstr(line, "/LIB"))
        pSwitches->bUseArchive = 1;
    const std::vector<std::string> args = SplitCommandLine(line);
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "/DEBUG") {
            // Only the first "/DEBUG" is considered. As the last argument it changes nothing, and
            // a following word that is not a number gives 0 through atoi.
            if (i + 1 < args.size())
                pSwitches->nBattleDebug = std::atoi(args[i + 1].c_str());
            break;
        }
    }
}

void MakeDataDir(const char* pszProgramDir, char* pszDataDir, size_t nSize)
{
    if (!pszDataDir || nSize == 0)
        return;
    std::string dir = pszProgramDir ? pszProgramDir : "";
    // Searched backwards from three characters before the end, so the final
    // separator of the program folder is skipped and the one before its
    // name is found: C:\Games\Game\ gives C:\Games\data\.
    for (long i = static_cast<long>(dir.size()) - 3; i >= 1; --i) {
        if (dir[static_cast<size_t>(i)] == '\\') {
            dir.resize(static_cast<size_t>(i) + 1);
            break;
        }
    }
    // When no earlier separator was found, the whole program folder is still in place and the name
    // is appended to that.
    dir += "data\\";
    // Equal length is refused too, since the terminating zero needs a byte: a buffer of 260 holds
    // at most 259 characters. The caller then gets an empty string, not a cut path.
    if (dir.size() >= nSize) {
        DebugPrintf("data folder path too long: %s\n", dir.c_str());
        pszDataDir[0] = 0;
        return;
    }
    std::memcpy(pszDataDir, dir.c_str(), dir.size() + 1);
}

// True means refused, the opposite sense to InitDataPath, which inverts it. A null path is not
// refused.
bool RefuseCdRomStart(const char* pszProgramPath)
{
    // A drive letter names nothing here: the program folder itself is asked.
    if (!pszProgramPath || GetDriveTypeA(pszProgramPath) != DRIVE_CDROM)
        return false;
    // The pointer is needed to answer the message box and is hidden again once the box closes.
    ShowMouseCursor();
    char szCaption[128];
    std::snprintf(szCaption, sizeof(szCaption), "%s 起動エラー", g_szAppTitle);
    MessageBoxA(nullptr, "このプログラムはＣＤ－ＲＯＭ上から実行できません。", szCaption,
                MB_ICONERROR | MB_SETFOREGROUND);
    HideMouseCursor();
    return true;
}

bool InitDataPath()
{
    GetModuleDir(nullptr, g_szProgramDir);
    MakeDataDir(g_szProgramDir, g_szDataDir, sizeof(g_szDataDir));
    return !RefuseCdRomStart(g_szProgramDir);
}

int GetImeStatus() { return -1; }

int EnableIme(HWND, int) { return -1; }

// Returns false on each path, a normal end as well as a stopped step, so the result says nothing
// about success; StartupFailed tells the two apart. It can also be left by a thrown int, which
// WinMain catches.
bool RunGame(const char* pszCmdLine)
{
    // Cleared so that a second run in the same process does not inherit the failure or the phrase
    // of the first.
    s_bStartupFailed = false;
    s_strMissing.clear();
    // 1-2: switches.
    SStartSwitches sw;
    ParseStartSwitches(pszCmdLine, &sw);
    g_bFullScreen = sw.bFullScreen;
    g_bLogOn = sw.bLogOn;
    g_bUseArchive = sw.bUseArchive;
    g_nBattleDebug = sw.nBattleDebug;

    // 3-8.
    StartupStep("ReadProductVersion");
    ReadProductVersion();
    OpenDebugLog();
    StartupStep("InitDataPath");
    if (!Stop("InitDataPath", InitDataPath()))
        return false;
    StartupStep("AllocWorkMemory");
    if (!Stop("AllocWorkMemory", AllocWorkMemory()))
        return false;
    // The sprite-sheet stores take their areas from these blocks on first
    // use; areas of an earlier run are gone.
    SetChrStoreAreas(nullptr, 0, nullptr, 0, nullptr, 0);
    s_nImeStatus = GetImeStatus();
    if (s_nImeStatus != -1)
        EnableIme(g_hWnd, 0);
    StartupStep("LoadRegistry");
    LoadRegistry();
    StartupStep("LoadArchiveDirs");
    // These areas are part of the work memory, so this has to follow AllocWorkMemory and come
    // before the first archive access. The directory load itself is not a stopping step; an entry
    // missing for start-up shows up at LoadResources.
    SetArchiveWorkAreas(g_pLibHeader, g_pReadBuff, WORK_READ_BUFF_SIZE);
    LoadArchiveDirs();

    // 9: the device and what hangs on it.
    StartupStep("CreateDirectX8");
    if (!Stop("CreateDirectX8", g_D3DDeviceMngr.CreateDirectX8()))
        return false;
    StartupStep("CreateDirect3D");
    // The device is created from the Direct3D object made in the step before, and the buffers and
    // textures below are made on the device, so this order is fixed.
    if (!Stop("CreateDirect3D", g_D3DDeviceMngr.CreateDirect3D(false)))
        return false;
    StartupStep("InitBackBaffer");
    if (!Stop("InitBackBaffer", InitBackBaffer()))
        return false;
    InitRenderTarget();
    StartupStep("CreateShadowMeshBuffer");
    if (!Stop("CreateShadowMeshBuffer", CreateShadowMeshBuffer()))
        return false;
    CreateChrShadowTexture();  // without it blobs show as plain squares
    StartupStep("CreateWorkTextures");
    if (!Stop("CreateWorkTextures", CreateWorkTextures()))
        return false;
    StartupStep("InitViewPort");
    if (!Stop("InitViewPort", InitViewPort()))
        return false;
    StartupStep("CaptureInit");
    if (!Stop("CaptureInit", CaptureInit()))
        return false;
    InitRenderTarget2();
    InitSurfaceEffects();
    StartupStep("InitDebugWindow");
    if (!Stop("InitDebugWindow", InitDebugWindow()))
        return false;
    StartupStep("CreateChrSprite");
    if (!Stop("CreateChrSprite", CreateChrSprite()))
        return false;
    StartupStep("InitGameWindow");
    if (!Stop("InitGameWindow", InitGameWindow()))
        return false;
    StartupStep("InitDebugWindow2");
    if (!Stop("InitDebugWindow2", InitDebugWindow2()))
        return false;
    StartupStep("InitShapeTables");
    InitShapeTables();

    // 10: clear state.
    StartupStep("ClearState");
    ResetSceneDim();
    InitFade();
    ResetEffectCache();
    ResetPortraits();
    g_PlaceName.Reset();
    ClearCutInNames();

    // 11: sound never stops start-up.
    StartupStep("Sound");
    if (!g_Config.bNotUseDirectSound) {
        WriteLog("InitDirectSound\n");
        // If the sound device cannot be enabled, only these two calls are skipped and start-up
        // carries on without an error.
        if (DirectSoundEnable()) {
            g_OggVorbis.Init();
            SelectCWave();
        }
    } else {
        WriteLog("Not InitDirectSound\n");
    }

    // 12: input.
    StartupStep("CreateDirectInput");
    WriteLog("\n");
    CreateDirectInput();
    WriteLog("\n");
    ApplyKeyBindings();

    // 13.
    StartupStep("LoadResources");
    // Needs the work memory to decompress into, the archive directories to find entries and the
    // work textures to copy to, all of which were set up above.
    if (!Stop("LoadResources", LoadResources()))
        return false;

    // 14: a fresh game state and the screens' globals.
    StartupStep("NewGameState");
    ClearMapEffectList();
    ResetMapObjects();
    g_D3DDeviceMngr.InitTransforms();
    CloseAllWindows();
    NewGameState();
    SaveDataImageInit();
    // The camera keeps its parameters in the game state, so a save holds them.
    g_Camera.SetParamBlock(&g_GameState.m_CameraParam);
    g_ZSortRenderer.Init();
    InitMenuGlobals();
    SetBgmVolume(g_Config.byBgmVolume);
    // Places the pointer at the middle of the screen: 1024 x 768 gives 512, 384. Multiplying
    // before dividing keeps the integer arithmetic from losing the fraction.
    SetMousePosKeep(g_nScreenWidth * 320 / 640, g_nScreenHeight * 240 / 480);

    // 15: the logo movie.
    StartupStep("PlayMovie");
    PlayMovie("vrn_3_logo.avi", false, 184, true);

    // 16: what loads behind the loading picture.
    StartupStep("Loading");
    // Begin and End bracket the slow loads. ShutdownApp calls End once more, which covers a run
    // that leaves between the two.
    g_LoadingTimer.Begin(nullptr);
    InitSoundEffect();
    SetSeVolumeStep(g_Config.bySeVolume);
    g_Font.Initialize();
    g_MiniMap.CreateTexture();
    g_Emotion.Rebuild();
    InitFaceCache(g_pFaceWork);
    LoadSystemEffects();
    StopBgm(1000);
    WaitBgmFade();
    g_Script.Init();
    ResetSpotMode();
    ShowMouseCursor();
    SetCursorShape(24);
    ResetChrChipPatToParty();
    InitChrChipPatLoadNPL(true);
    g_LoadingTimer.End();

    // 17: the top loop.
    StartupStep("TopLoop");
    // TitleMain decides the round: 0 starts the title again, 2 leaves the program, and other
    // values enter the field. FieldMainLoop returns true to come back to the title and false to
    // leave. Both ways out lead to the settings being saved.
    for (;;) {
        // Seeding from the tick count in each round gives a new game a different random sequence
        // from the last.
        SeedRandom(GetTickCount());
        g_FrameTimer.Reset();
        g_FrameTimer.Resume(0);
        BeginTitleRound();
        const int nTitle = TitleMain();
        if (nTitle == 0)
            continue;
        if (nTitle == 2)
            break;
        // The party patterns are set up afresh in each round, since the title screen or an earlier
        // field session may have come in between.
        ResetChrChipPatToParty();
        LoadPartyChipPat();
        g_MiniMap.Open(0);
        if (!FieldMainLoop())
            break;
    }

    // 18: only a normal end writes the settings.
    StartupStep("SaveRegistry");
    SaveRegistry();
    return false;
}

// WinMain calls this after a stopped start-up too, so each call has to cope with something that
// was never created. Whatever lives on the device goes before the device, and the work memory goes
// last because other modules hold pointers into it.
void ShutdownApp()
{
    ShutdownMiniGames();
    ClearMeshList();
    g_LoadingTimer.End();
    CaptureRelease();
    FreeShadowMeshBuffer();
    ReleaseChrShadowTexture();
    ReleaseBattle();
    ReleaseScriptEngine();
    ReleaseSystemEffects();
    ClearMapEffects();
    CEffectMngr::ReleaseDeviceObjects();
    // The same release as for a device reset, here with no rebuild after it.
    ReleaseResources();
    FadeRelease();
    CloseAllWindows();
    ReleaseInputDevices();
    ShutdownBgm();
    ReleaseSoundEffects();
    WriteLog("DirectSound release OK\n");
    // The counts are taken after the releases and before the device is dropped, so numbers above
    // zero point to objects still held.
    DebugPrintf("Texture 全確保 %d\n", g_TextureCache.GetTextureCount());
    DebugPrintf("VertexBuffer 全確保 %d (%d)\n", GetVertexBufferCount(), GetVertexBufferCount());
    g_D3DDeviceMngr.Direct3DDisable();
    g_D3DDeviceMngr.ReleaseDirect3D();
    g_Font.Release();
    // The tables are views into the work memory: forgotten with it, so
    // that nothing reads them once it is gone.
    ClearTextTables();
    FreeWorkMemory();
}

// A second instance brings the running one forward and returns before it creates a mutex, a log or
// any game state. Otherwise the mutex comes first, then the hooks, which must be filled before
// RunGame uses the libraries.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int)
{
    if (ActivateRunningInstance())
        return 0;
    CreateAppMutex();
    InstallGameHooks();
    try {
        RunGame(lpCmdLine);
    } catch (int nCode) {
        // Only thrown ints are caught. Both cases are merely logged, and control then falls
        // through to the ordinary shutdown; SaveRegistry has been skipped.
        if (nCode == THROW_ABORT_PROGRAM)
            WriteLog("THROW_ABORT_PROGRAM\n");
        else
            WriteLog("最上位層で不正な THROW を検出した");
    }
    if (s_nImeStatus != -1)
        EnableIme(g_hWnd, 1);
    ShutdownApp();
    // Runs after ShutdownApp has freed the blocks and before the log closes, so that its findings
    // can still be written.
    ReportWorkMemoryLeak();
    // A stopped step gives 1. Otherwise the code comes from the last message, which for WM_QUIT is
    // the value given to PostQuitMessage; an abort by throw does not by itself count as a failed
    // start.
    const int nExit = StartupFailed() ? 1 : static_cast<int>(g_LastMessage.wParam);
    CloseDebugLog();
    CloseAppMutex();
    return nExit;
}
