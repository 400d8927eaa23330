#include "script/save_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <strings.h>

#include "core/archive.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/frame_timer.h"
#include "field/corner_label.h"
#include "core/mouse_cursor.h"
#include "field/field_frame.h"
#include "field/minimap.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/pixel_helpers.h"
#include "script/chr_status.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "win_file.h"

namespace {

BYTE s_byAutoSaveSlot = 0;
IDirect3DSurface8* s_pImageSurface = nullptr;

// The checks take the record apart by field, so a damaged file is named
// by what is wrong with it.
bool Refuse(const char* pszWhat, long nValue)
{
    DebugPrintf("save file refused: %s (%ld)\n", pszWhat, nValue);
    return false;
}

bool ChrOrNone(DWORD dw) { return dw < CHR_COUNT || dw == CHR_NONE; }

template <class T, size_t N>
bool ChrList(const T (&list)[N], const char* pszWhat)
{
    for (size_t i = 0; i < N; ++i)
        if (!ChrOrNone(list[i]))
            return Refuse(pszWhat, static_cast<long>(list[i]));
    return true;
}

bool ThreadOk(const SScriptThread& t)
{
    constexpr BYTE kStateMax = 28;
    constexpr BYTE kSlotMax = 7;
    constexpr BYTE kStackMax = 4;
    if (t.m_byState > kStateMax)
        return Refuse("thread state", t.m_byState);
    if (t.m_bySlot > kSlotMax)
        return Refuse("thread script slot", t.m_bySlot);
    if (t.m_RetPos.m_byCount > kStackMax || t.m_RetSlot.m_byCount > kStackMax)
        return Refuse("thread stack count", t.m_RetPos.m_byCount > kStackMax ? t.m_RetPos.m_byCount : t.m_RetSlot.m_byCount);
    return true;
}

// The scene a save re-enters must be in the archives: one that is not
// would load into an empty field with no way out. Without archive
// directories (tools and tests that read records alone) there is nothing
// to look it up in.
bool SceneListed(int nSceneId)
{
    if (!AreArchiveDirsLoaded())
        return true;
    const SArchiveEntry* e = nSceneId >= 0 ? GetArchiveEntry(static_cast<DWORD>(nSceneId)) : nullptr;
    return e && e->dwSize != 0;
}

bool CheckRecord(const SGameState& s)
{
    // A position that is not a number puts the camera nowhere: the field
    // stays black.
    for (const SFieldChr& c : s.m_FieldChr)
        for (float f : c.m_vPos)
            if (!std::isfinite(f))
                return Refuse("character position", static_cast<long>(&c - s.m_FieldChr));
    if (!ChrList(s.m_dwParty, "party member") || !ChrList(s.m_wPartner, "partner") ||
        !ChrList(s.m_wPartyBackup, "party backup member") || !ChrList(s.m_wPartnerBackup, "partner backup"))
        return false;
    for (const auto& preset : s.m_wPreset)
        if (!ChrList(preset, "preset member"))
            return false;
    for (const SEpisodeResume& r : s.m_Episode)
        if (!ChrOrNone(r.m_byChr))
            return Refuse("episode character", r.m_byChr);
    if (s.m_byNpcActorEnd + s.m_byMonsterCount > FIELD_ACTOR_COUNT)
        return Refuse("actor count", s.m_byNpcActorEnd + s.m_byMonsterCount);
    for (const SFieldActor& a : s.m_FieldActor)
        for (const SScriptThread& t : a.m_Thread)
            if (!ThreadOk(t))
                return false;
    if (!ThreadOk(s.m_EventThread))
        return false;
    if (!SceneListed(s.m_nSceneId))
        return Refuse("scene", s.m_nSceneId);
    return true;
}

// Where a save-file name lies; the save folder is created only for a write.
void SavePath(char (&path)[MAX_PATH], const char* pszName, bool bWrite = false)
{
    if (bWrite)
        GetSavePath(path, nullptr, pszName);
    else
        FindSavePath(path, nullptr, pszName);
}

void SetClock(DWORD dwMs)
{
    g_FrameTimer.m_dwGameTime = dwMs;
    g_FrameTimer.m_dAccumTime = dwMs;
    g_FrameTimer.m_dwSavedTime = dwMs;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A name that MakeSaveFileName gives, in any case: "SVDAT" with digits and
// ".SAV", or "Auto" with one digit and ".sav".
bool IsSaveName(const char* psz, size_t n)
{
    auto Digits = [psz](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (!IsDigit(psz[i]))
                return false;
        return to > from;
    };
    constexpr size_t kExt = 4;
    if (n < kExt || strncasecmp(psz + n - kExt, ".SAV", kExt) != 0)
        return false;
    if (strncasecmp(psz, "SVDAT", 5) == 0)
        return Digits(5, n - kExt);
    return strncasecmp(psz, "Auto", 4) == 0 && n == 4 + 1 + kExt && Digits(4, 5);
}

// Removes the temporary files that saves cut off by a kill left behind
// (NAME.tmp beside the save NAME): only this game's saves, nothing else of
// the folder.
void RemoveStaleSaveTemps()
{
    char folder[MAX_PATH], pattern[MAX_PATH];
    FindSavePath(pattern, folder, "*.tmp");
    WIN32_FIND_DATAA fd;
    const HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const size_t n = std::strlen(fd.cFileName);
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || n <= 4 || !IsSaveName(fd.cFileName, n - 4))
            continue;
        char path[MAX_PATH];
        if (std::snprintf(path, sizeof(path), "%s%s", folder, fd.cFileName) >= static_cast<int>(sizeof(path)))
            continue;
        if (DeleteFileA(path))
            DebugPrintf("[%s] stale temporary file of a save removed\n", path);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

ULONGLONG FileTimeValue(const FILETIME& ft)
{
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

void FillThumbnail(WORD wColor)
{
    for (WORD& w : g_GameState.m_wThumbnail)
        w = wColor;
}

// The frame just drawn, scaled into the thumbnail; false when it cannot be
// had. Without presenting, the frame goes to the back-buffer copy target
// when the device has one (and the switch to it worked), else to the back
// buffer itself.
bool CopyFrameToThumbnail()
{
    if (!s_pImageSurface || !g_pd3dDevice)
        return false;
    IDirect3DSurface8* pSource = g_lpBackBuffer;
    IDirect3DSurface8* pTarget = nullptr;
    if (IDirect3DTexture8* pCopy = GetScreenTargetTexture(); pCopy && g_FieldFrame.bTargetSet) {
        if (FAILED(pCopy->GetSurfaceLevel(0, &pTarget)))
            return false;
        pSource = pTarget;
    }
    const int w = GetViewWidth(), h = GetViewHeight();
    const RECT rc = {0, 0, w, h};
    const bool bCopied =
        pSource && w > 0 && h > 0 && SUCCEEDED(g_pd3dDevice->CopyRects(pSource, &rc, 1, s_pImageSurface, nullptr));
    if (pTarget)
        pTarget->Release();
    if (!bCopied)
        return false;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT lr;
    if (FAILED(s_pImageSurface->GetDesc(&desc)) || FAILED(s_pImageSurface->LockRect(&lr, nullptr, 0)))
        return false;
    const int bpp = GetFormatBytes(desc.Format);
    if (bpp > 0) {
        ConvertRowsTo4444(g_GameState.m_wThumbnail, 0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, THUMBNAIL_WIDTH, lr.pBits,
                          0, 0, w, h, lr.Pitch / bpp, desc.Format);
    }
    s_pImageSurface->UnlockRect();
    return bpp > 0;
}

} // namespace

void MakeSaveFileName(char* pszOut, int nPage, int nSlot)
{
    if (nPage == AUTOSAVE_PAGE)
        std::snprintf(pszOut, SAVE_NAME_SIZE, "Auto%01d.sav", nSlot);
    else
        std::snprintf(pszOut, SAVE_NAME_SIZE, "SVDAT%03d.SAV", nPage * 10 + nSlot + 1);
}

bool CheckSaveImage(const void* pData, size_t nSize)
{
    if (!pData || nSize != SAVE_FILE_SIZE)
        return Refuse("size", static_cast<long>(nSize));
    // Checked in aligned memory, never in place.
    const std::unique_ptr<SGameState> pScratch(new SGameState);
    std::memcpy(pScratch.get(), pData, SAVE_FILE_SIZE);
    return CheckRecord(*pScratch);
}

bool ReadSaveRecord(const char* pszName, SGameState* pOut)
{
    char path[MAX_PATH];
    SavePath(path, pszName);
    // Read straight into the record: a longer file does not fit and reads
    // as 0, a shorter one reads short.
    const int n = LoadFile(pOut, path, SAVE_FILE_SIZE);
    if (n < 0)
        return false;
    if (static_cast<DWORD>(n) != SAVE_FILE_SIZE) {
        DebugPrintf("[%s] save file refused: %s\n", path, n == 0 ? "unreadable or longer than a record" : "short");
        return false;
    }
    if (!CheckRecord(*pOut)) {
        DebugPrintf("[%s] save file refused: damaged record\n", path);
        return false;
    }
    return true;
}

bool LoadSaveFile(const char* pszName)
{
    // Read beside the live record: a refused file changes nothing.
    const std::unique_ptr<SGameState> pScratch(new SGameState);
    if (!ReadSaveRecord(pszName, pScratch.get()))
        return false;
    std::memcpy(&g_GameState, pScratch.get(), SAVE_FILE_SIZE);
    SetClock(g_GameState.m_dwPlayTime);
    SortItems();
    RecalcAllChrStatus();
    return true;
}

bool SaveFile(const char* pszName)
{
    RemoveStaleSaveTemps();
    ClearDebugLines();
    TakeSaveDataImage();
    char path[MAX_PATH];
    SavePath(path, pszName, true);
    g_GameState.m_dwPlayTime = g_FrameTimer.m_dwGameTime;
    if (SaveBinFile(&g_GameState, path, SAVE_FILE_SIZE) == static_cast<int>(SAVE_FILE_SIZE))
        return true;
    ErrorMessageBox("セーブに失敗しました。セーブフォルダを確認して下さい。\nセーブファイルのパスは以下の通り\n%s", path);
    return false;
}

bool DeleteSaveFile(const char* pszName)
{
    char path[MAX_PATH];
    SavePath(path, pszName);
    return DeleteDataFile(path);
}

void ChooseAutoSaveSlot()
{
    // Start-up's first look into the save folder.
    RemoveStaleSaveTemps();
    s_byAutoSaveSlot = AUTOSAVE_CHOOSING;
    ULONGLONG qwNewest = 0;
    int nNewest = 0;
    for (int i = 0; i < AUTOSAVE_SLOTS; ++i) {
        char name[SAVE_NAME_SIZE], path[MAX_PATH];
        MakeSaveFileName(name, AUTOSAVE_PAGE, i);
        SavePath(path, name);
        CFile f;
        if (!f.OpenRead(path)) {
            s_byAutoSaveSlot = static_cast<BYTE>(i);
            return;
        }
        SYSTEMTIME st;
        FILETIME ft = {};
        f.GetTime(&st, &ft);
        f.Close();
        const ULONGLONG t = FileTimeValue(ft);
        if (t >= qwNewest) {
            qwNewest = t;
            nNewest = i;
        }
    }
    s_byAutoSaveSlot = static_cast<BYTE>((nNewest + 1) % AUTOSAVE_SLOTS);
}

int GetAutoSaveSlot() { return s_byAutoSaveSlot; }

bool AutoSave()
{
    if (s_byAutoSaveSlot >= AUTOSAVE_SLOTS)
        s_byAutoSaveSlot = 0;
    char name[SAVE_NAME_SIZE];
    MakeSaveFileName(name, AUTOSAVE_PAGE, s_byAutoSaveSlot);
    s_byAutoSaveSlot = static_cast<BYTE>((s_byAutoSaveSlot + 1) % AUTOSAVE_SLOTS);
    return SaveFile(name);
}

void SaveDataImageInit()
{
    if (s_pImageSurface || !g_pd3dDevice)
        return;
    if (SUCCEEDED(g_pd3dDevice->CreateImageSurface(g_nScreenWidth, g_nScreenHeight,
                                                   g_D3DDeviceMngr.m_BackBufferDesc.Format, &s_pImageSurface)))
        DebugPrintf("SaveDataImageInit : CreateImageSurface is Success.\n");
    else
        s_pImageSurface = nullptr;
}

void SaveDataImageRelease()
{
    if (!s_pImageSurface)
        return;
    s_pImageSurface->Release();
    s_pImageSurface = nullptr;
    DebugPrintf("SaveDataImageRelease : Release is Success.\n");
}

void TakeSaveDataImage()
{
    const int nCursor = GetCursorShape();
    const int nMapFlags = g_MiniMap.m_nMapFlags;
    g_MiniMap.m_nMapFlags = 0;
    SetCursorShape(-1);
    DrawFieldFrame(false, false);
    if (!CopyFrameToThumbnail())
        FillThumbnail(THUMBNAIL_BLACK);
    SetCursorShape(nCursor);
    g_MiniMap.m_nMapFlags = nMapFlags;
}

void AutoSaveWithClockHeld()
{
    const bool bPaused = g_FrameTimer.m_bPaused != 0;
    g_FrameTimer.Pause();
    AutoSave();
    ShowCornerLabel();
    if (!bPaused)
        g_FrameTimer.Resume(0);
}
