// Loading a scene: the scene file and its script files, the map with its
// objects, effects and entry records, the actors of the party, the NPCs and
// the monsters, the scene's init functions, and the three entry paths.
#include "script/scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/archive.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/file.h"
#include "core/frame_timer.h"
#include "core/path_name.h"
#include "core/sound_effect.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/effect_work.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/obj_file.h"
#include "render/texture_cache.h"
#include "render/zsort.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"
#include "script/party_effects.h"

namespace {

constexpr DWORD kColorWhite = 0xFFFFFFFF;
constexpr DWORD kColorBlack = 0xFF000000;
// Entry compares these with m_nFadeKind: 1 skips the opening fade, 20 fades from white, and other
// values fade from black.
constexpr int kFadeWhite = 20;
constexpr int kFadeNone = 1;
constexpr float kEntryFadeSeconds = 0.5f;
// Added in map units to an entry's start, along its facing, before the position is turned into
// thousandths.
constexpr float kWalkIn = 0.8f;
constexpr WORD kPartyKind = 0x4101;
constexpr WORD kPartyActorFlags = 0x4020;
constexpr BYTE kPartyByte152 = 13;
constexpr BYTE kSceneByte152 = 9;
constexpr float kSceneShadowSize = 0.85f;
constexpr float kSceneSpeed = 0.025f;
// A bit of the character kind, not a whole kind: LoadPlayerSection passes over characters that
// carry it when it starts the fall to the ground.
constexpr WORD kChrKindNoDrop = 0x0004;
// Chip numbers in the scene file count from 0 and are shifted here, so chip 3 of an NPC record
// becomes 67. The low numbers belong to the party, which uses 2 * p.
constexpr int kSceneChipBase = 64;
// sizeof counts the closing zero, so the tag is 10 bytes: the comparison in CheckSceneFile
// includes that zero, and the first name starts right behind it.
constexpr char kNpcNamesTag[] = "@FileName";
constexpr int kNewGameFlag = SCENARIO_FLAG_NEW_GAME;

SGameState& G() { return g_GameState; }

// Entry files are outside data: a value that is not a number counts 0, and
// one past the int range stops at its end.
int Thousandths(float f)
{
    const double d = f * 1000.0f;
    if (std::isnan(d))
        return 0;
    // The clamp is done in double because INT_MAX has no exact float value, and casting a float
    // beyond the int range is undefined. The cast cuts towards zero: 1.25 gives 1250, and an
    // infinity ends at the limit.
    return static_cast<int>(std::clamp(d, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// The same for a stored angle.
SHORT ShortOf(float f)
{
    // std::clamp would hand a NaN through unchanged, since both of its comparisons fail, so it has
    // to be caught before the cast.
    if (std::isnan(f))
        return 0;
    return static_cast<SHORT>(std::clamp(f, -32768.0f, 32767.0f));
}

// An empty section passes whatever its offset says. Otherwise the records must start behind the
// header and end within the file: 10 records of 4 bytes at offset 256 need at least 296 bytes. The
// sum is taken in DWORD so that it can't wrap at 16 bits.
bool SectionFits(const SSceneSection& s, DWORD dwRecord, DWORD dwSize)
{
    if (s.m_wCount == 0)
        return true;
    return s.m_wOffset >= sizeof(SSceneHeader) &&
           static_cast<DWORD>(s.m_wOffset) + static_cast<DWORD>(s.m_wCount) * dwRecord <= dwSize;
}

// A free scene actor: kind 128, not in use, unbound, idle threads.
void ClearSceneActor(int a)
{
    // Just the fields below change; position, name and chip keep their old values, so code must
    // test ACTOR_UNUSED before it uses them.
    SFieldChr& c = G().m_FieldChr[a];
    SFieldActor& actor = G().m_FieldActor[a];
    c.m_wKind = FIELD_CHR_UNUSED;
    actor.m_wFlags = ACTOR_UNUSED;
    actor.m_wMapObject = MAP_OBJECT_NONE;
    for (SScriptThread& t : actor.m_Thread)
        ResetThread(&t);
}

// What NPCs and monsters share when they become actors.
void SetUpSceneActor(int a, const int (&nPos)[3], WORD wDir, WORD wKind, WORD wChip, WORD wActorFlags)
{
    // The reset comes first so that it can't undo the values written below.
    ResetActor(a);
    SFieldChr& c = G().m_FieldChr[a];
    SFieldActor& actor = G().m_FieldActor[a];
    for (int k = 0; k < 3; ++k)
        c.m_vPos[k] = static_cast<float>(nPos[k]) * 0.001f;
    c.m_fDir = static_cast<float>(wDir);
    actor.m_fDir = c.m_fDir;
    c.m_wKind = wKind;
    c.m_wChip = static_cast<WORD>(wChip + kSceneChipBase);
    c.m_byProperty40 = kSceneByte152;
    c.m_fShadowSize = kSceneShadowSize;
    actor.m_fSpeed = kSceneSpeed;
    actor.m_wFlags = wActorFlags;
}

// Runs a function on a thread of its own until a command yields.
void RunLocalThread(CScript& s, SHORT sSlot, SHORT sFunc)
{
    // Scene records use negative numbers for "no function", so callers pass their fields on
    // without testing them.
    if (sSlot < 0 || sFunc < 0)
        return;
    // The thread lives on the stack and ends with this call. Whatever a function has left to do
    // after its first yield is never run, so init functions have to finish in one go.
    SScriptThread t;
    ResetThread(&t);
    s.EventStart(&t, static_cast<BYTE>(sSlot), static_cast<WORD>(sFunc), SCRIPT_VALUE_NONE);
    s.RunThread(&t);
}

// The NPC names after "@FileName": name i, or null when the block ends.
const char* NpcName(const BYTE* pFile, DWORD dwSize, WORD wAt, int i)
{
    // With the tag at 100 the first name is at 110; if that is "A", its zero is at 111 and the
    // second name starts at 112. Each round of the loop steps over one name and its zero.
    DWORD p = wAt + sizeof(kNpcNamesTag);
    for (int k = 0; k < i && p < dwSize; ++k) {
        const void* z = std::memchr(pFile + p, 0, dwSize - p);
        if (!z)
            return nullptr;
        p = static_cast<DWORD>(static_cast<const BYTE*>(z) - pFile) + 1;
    }
    // The name found must also end inside the file, because LoadPlayerSection calls strlen on it.
    if (p >= dwSize || !std::memchr(pFile + p, 0, dwSize - p))
        return nullptr;
    return reinterpret_cast<const char*>(pFile + p);
}

std::string MapBaseName(const char* pszFile) { return PathWithoutExtension(pszFile); }

void SetUpMinimapForEntry()
{
    // The state is forced to closed before Open, so that Open starts from the same state whatever
    // the minimap did in the previous scene.
    g_MiniMap.m_nState = MINIMAP_CLOSED;
    g_MiniMap.Open(0);
}

// Threads of the party may still be in the middle of a function from the old scene, whose script
// slots Entry is about to refill. The threads of NPCs and monsters are reset by ClearSceneActor
// instead.
void ResetPartyThreads()
{
    for (int a = 0; a < PARTY_SLOT_COUNT; ++a)
        for (SScriptThread& t : G().m_FieldActor[a].m_Thread)
            ResetThread(&t);
}

void BuildSortedFaces()
{
    if (g_pMapModel)
        g_pMapModel->BuildZSortFaces();
}

} // namespace

// nMax is the size of the whole array, so a name without a zero inside it is refused, as is an
// empty one. Separators, colons and double dots are refused because the name gets joined to a
// folder: "a.b" passes, "a..b" doesn't.
bool IsPlainDataName(const char* pszName, size_t nMax, const char* pszWho)
{
    const void* z = std::memchr(pszName, 0, nMax);
    const size_t n = z ? static_cast<size_t>(static_cast<const char*>(z) - pszName) : nMax;
    bool bOk = z && n > 0;
    for (size_t i = 0; bOk && i < n; ++i) {
        const char ch = pszName[i];
        if (ch == '\\' || ch == '/' || ch == ':')
            bOk = false;
        else if (ch == '.' && i + 1 < n && pszName[i + 1] == '.')
            bOk = false;
    }
    // The precision stops the log at n characters, which matters when the array has no closing
    // zero.
    if (!bOk)
        DebugPrintf("%s: name [%.*s] refused\n", pszWho, static_cast<int>(n), pszName);
    return bOk;
}

// The loaders that follow index the slot by these offsets and counts without testing them again,
// so a new section or field has to be checked here. The size test must stay first, as the other
// checks read the header.
ESceneCheck CheckSceneFile(const BYTE* pFile, DWORD dwSize)
{
    if (!pFile || dwSize < sizeof(SSceneHeader))
        return ESceneCheck::NoHeader;
    SSceneHeader h;
    std::memcpy(&h, pFile, sizeof(h));
    if (!IsPlainDataName(h.m_szMapFolder, sizeof(h.m_szMapFolder), "CScript: map folder") ||
        !IsPlainDataName(h.m_szMapFile, sizeof(h.m_szMapFile), "CScript: map file"))
        return ESceneCheck::BadMapName;
    const struct {
        const SSceneSection& s;
        DWORD dwRecord;
    } sections[] = {
        {h.m_Char, 4},
        {h.m_Ptn, 4},
        {h.m_Npc, sizeof(SSceneNpc)},
        {h.m_Monster, sizeof(SSceneMonster)},
        {h.m_Event, sizeof(SSceneEventBox)},
        {h.m_Point, sizeof(SScenePointRecord)},
    };
    for (const auto& sec : sections)
        if (!SectionFits(sec.s, sec.dwRecord, dwSize))
            return ESceneCheck::BadSection;
    // Names matter only if there are NPCs. Asking for the last one proves the others too, since
    // NpcName has to find the end of each name before it: with 3 NPCs, name 2 is requested.
    if (h.m_Npc.m_wCount) {
        const DWORD dwAt = h.m_wNpcNames;
        if (dwAt + sizeof(kNpcNamesTag) > dwSize || std::memcmp(pFile + dwAt, kNpcNamesTag, sizeof(kNpcNamesTag)) != 0 ||
            !NpcName(pFile, dwSize, h.m_wNpcNames, h.m_Npc.m_wCount - 1))
            return ESceneCheck::BadNpcNames;
    }
    if (static_cast<DWORD>(h.m_wFuncTable) + 2 > dwSize || h.m_wFuncTable < sizeof(SSceneHeader))
        return ESceneCheck::BadFuncTable;
    if (SCENE_RECORD_AT + sizeof(SSceneRecord) > dwSize)
        return ESceneCheck::NoSceneRecord;
    return ESceneCheck::Ok;
}

// The data is a 16-bit count, low byte first, followed by the records. The count is cleared at
// once so that a failed read doesn't leave the previous map's exits in force.
int ParseEntryFile(const BYTE* pData, DWORD dwSize, const char* pszName)
{
    g_Script.m_wEntryCount = 0;
    if (!pData || dwSize < 2) {
        DebugPrintf("CScript: LoadENT [%s] Failed!\n", pszName);
        return 0;
    }
    const int nCount = pData[0] | (pData[1] << 8);
    const int nHeld = static_cast<int>((dwSize - 2) / sizeof(SMapEntry));
    // The smallest of the stated count, the whole records present and the table size wins: a count
    // of 20 with data for 12 keeps 12, provided the table has room.
    const int nKeep = std::min({nCount, nHeld, MAP_ENTRY_COUNT});
    if (nKeep != nCount)
        DebugPrintf("CScript: LoadENT [%s] keeps %d of %d records\n", pszName, nKeep, nCount);
    for (int i = 0; i < nKeep; ++i) {
        SMapEntry& e = g_MapEntry[i];
        std::memcpy(&e, pData + 2 + i * sizeof(SMapEntry), sizeof(SMapEntry));
        // The file may give the two corners in either order; after this the minimum is not above
        // the maximum on any axis, so 5 and 2 become 2 and 5.
        for (int k = 0; k < 3; ++k)
            if (e.m_vBoxMin[k] > e.m_vBoxMax[k])
                std::swap(e.m_vBoxMin[k], e.m_vBoxMax[k]);
    }
    g_Script.m_wEntryCount = static_cast<WORD>(nKeep);
    DebugPrintf("CScript:LoadENT [%s] : Success!\n", pszName);
    return nKeep;
}

// Slot 0 takes the scene file, and its header names the files for the other slots, so it must be
// read and checked before them. False means the scene can't be entered.
bool CScript::LoadScripts(int nFile)
{
    ClearSlots();
    if (!m_pSlot[0])
        return false;
    const DWORD dwSize = LoadDataBZ(m_pSlot[0], static_cast<DWORD>(nFile), SCENE_FILE_CAPACITY);
    if (!dwSize) {
        std::memset(m_pSlot[0], 0, SCRIPT_SLOT_SIZE);  // a failed read may leave a part behind
        DebugPrintf("load script No%d-%x - failed!\n", 0, nFile);
        return false;
    }
    m_dwSlotSize[0] = dwSize;
    const ESceneCheck check = CheckSceneFile(m_pSlot[0], dwSize);
    if (check != ESceneCheck::Ok) {
        DebugPrintf("CScript: scene file %x refused (check %d)\n", nFile, static_cast<int>(check));
        ClearSlots();
        return false;
    }
    const SSceneHeader* pHeader = reinterpret_cast<const SSceneHeader*>(m_pSlot[0]);
    for (int s = 1; s < SCRIPT_SLOT_COUNT; ++s) {
        const int nId = pHeader->m_nScriptId[s];
        // -1 marks a slot this scene doesn't use; it stays as ClearSlots left it.
        if (nId == -1)
            continue;
        if (!m_pSlot[s])
            return false;
        const DWORD n = LoadDataBZ(m_pSlot[s], static_cast<DWORD>(nId), SCRIPT_SLOT_SIZE);
        if (!n) {
            std::memset(m_pSlot[s], 0, SCRIPT_SLOT_SIZE);
            DebugPrintf("load script No%d-%x - failed!\n", s, nId);
            return false;
        }
        m_dwSlotSize[s] = n;
    }
    // The section pointers are bound only after every script file named in the header has loaded.
    BindSceneSections();
    return true;
}

// Needs a successful LoadScripts first, since the map's folder and file come from the scene
// header. The old objects go before the new map arrives, and the object, effect and entry files
// are found by the map's base name.
bool CScript::DataLoad()
{
    DebugPrintf("CScript:Begin DataLoad() \n");
    ClearDebugConsole();
    FreeMapObjects(false);
    const BYTE byMono = (G().m_dwFlags2 & GFB_MONO_TEXTURE) ? 1 : 0;
    if (byMono != m_byMonoTexture)
        ReleaseMapCache();  // the cached maps hold textures of the other kind
    if (!m_pHeader)
        return false;
    const std::string folder = std::string(m_pHeader->m_szMapFolder) + "\\";
    if (!LoadMapGeometry(folder.c_str(), m_pHeader->m_szMapFile)) {
        DebugPrintf("マップファイルを読み込みません。");
        return false;
    }
    const std::string base = MapBaseName(m_pHeader->m_szMapFile);
    LoadMapObjects(base.c_str());
    LoadMapObjectsXFile();
    UpdateMapObjects(0);
    LoadMapEffects(base.c_str());
    // SetEntryStart tests its index against the table size, not the number of entries loaded, so
    // entries of the previous map have to be wiped before the new ones are read.
    ResetMapEntries();
    LoadENT(base.c_str());
    LoadCharSection();
    LoadPtnSection();
    ClearDebugConsole();
    DebugPrintf("CScript:DataLoad() Success!\n");
    // The frame's visible-mesh list holds the new map and its objects.
    ClearMeshList();
    AllocMeshList();
    // Noted only after a successful load, so after a failed one the next call still sees the
    // change of texture kind and drops the cached maps again.
    m_byMonoTexture = byMono;
    return true;
}

void CScript::LoadENT(const char* pszBase)
{
    m_wEntryCount = 0;
    // The length passed includes the closing zero, so the test here is about the characters and an
    // empty name. It matters because the name becomes part of a path below.
    if (!IsPlainDataName(pszBase, std::strlen(pszBase) + 1, "CScript: LoadENT"))
        return;
    std::vector<BYTE> buf(SCENE_FILE_CAPACITY);
    DWORD dwSize = 0;
    if (g_bUseArchive) {
        const std::string name = std::string(pszBase) + "._en";
        dwSize = LoadDataNameBZ(buf.data(), MAP_ENTRY_ARCHIVE, name.c_str(), static_cast<DWORD>(buf.size()));
        if (!dwSize)
            return;  // a map without exits
    } else {
        // Without archives the entries lie in a folder of their own: base "m01" is read from
        // "m01Entry2\m01.ent" under the data directory.
        const std::string path = std::string(g_szDataDir) + pszBase + "Entry2\\" + pszBase + ".ent";
        CFile f;
        if (!f.OpenRead(path.c_str())) {
            DebugPrintf("CScript: LoadENT [%s] Failed!\n", pszBase);
            return;
        }
        dwSize = f.Read(buf.data(), static_cast<DWORD>(buf.size()));
    }
    ParseEntryFile(buf.data(), dwSize, pszBase);
}

void CScript::LoadCharSection()
{
    if (!m_pHeader)
        return;
    const SSceneSection& s = m_pHeader->m_Char;
    for (int i = 0; i < s.m_wCount; ++i) {
        DWORD dwId;
        // The section may start at any byte offset, so the id is copied out rather than read
        // through a DWORD pointer.
        std::memcpy(&dwId, m_pSlot[0] + s.m_wOffset + 4 * i, 4);
        // The first chip that fails ends the loop, and the ids after it are not tried.
        if (LoadChrChip(dwId, 255) < 0)
            break;
    }
}

void CScript::LoadPtnSection()
{
    if (!m_pHeader)
        return;
    const SSceneSection& s = m_pHeader->m_Ptn;
    for (int i = 0; i < s.m_wCount; ++i) {
        DWORD dwId;
        std::memcpy(&dwId, m_pSlot[0] + s.m_wOffset + 4 * i, 4);
        if (LoadChrPat(dwId, 255) < 0)
            break;
    }
    // Every chip page is built anew.
    ResetChipPageCache();
}

// Nothing is read from disk: the event boxes are already in slot 0, and just the pointers to them
// are set again.
void CScript::LoadEventSection() { BindSceneSections(); }

// Rewrites the selected scene record with the data of map entry n, so that SetSceneStart can read
// position and camera from one format, whether the scene was entered by a record or through an
// exit. The loaded record itself is overwritten; an index outside the table changes nothing.
void CScript::SetEntryStart(int n)
{
    if (n < 0 || n >= MAP_ENTRY_COUNT || !m_pSceneRecord)
        return;
    const SMapEntry& e = g_MapEntry[n];
    SSceneRecord& r = *m_pSceneRecord;
    float pos[3] = {e.m_vStart[0], e.m_vStart[1], e.m_vStart[2]};
    // Only x and z move to the middle of the box; the height still comes from m_vStart, and there
    // is no walk-in step.
    if (e.m_wFlags & MAPENTRY_AT_CENTRE) {
        pos[0] = (e.m_vBoxMin[0] + e.m_vBoxMax[0]) * 0.5f;
        pos[2] = (e.m_vBoxMin[2] + e.m_vBoxMax[2]) * 0.5f;
    } else {
        // The party starts a step further along its facing: direction 90 with x = 10 gives 10.8,
        // stored as 10800. Directions other than the four right angles keep the start point as it
        // is.
        switch (e.m_wDir) {
        case 0:
        case 360: pos[2] += kWalkIn; break;
        case 90: pos[0] += kWalkIn; break;
        case 180: pos[2] -= kWalkIn; break;
        case 270: pos[0] -= kWalkIn; break;
        default: break;
        }
    }
    for (int k = 0; k < 3; ++k) {
        r.m_nPartyPos[k] = Thousandths(pos[k]);
        r.m_nEye[k] = Thousandths(e.m_vEye[k]);
        r.m_nTarget[k] = Thousandths(e.m_vTarget[k]);
    }
    r.m_sPartyDir = static_cast<SHORT>(e.m_wDir);
    r.m_nDistance = Thousandths(e.m_fDistance);
    r.m_nFov = Thousandths(e.m_fFov);
    r.m_sYaw = ShortOf(e.m_fYaw);
    r.m_sYawRange[0] = static_cast<SHORT>(e.m_wYawRange[0]);
    r.m_sYawRange[1] = static_cast<SHORT>(e.m_wYawRange[1]);
    r.m_wPlace = e.m_wPlace;
    r.m_sBaseAngle = e.m_sBaseAngle;
    // The 16 flag bits are split over two bytes: 0x0203 gives 0x03 here and 0x02 in m_byFlags2.
    r.m_byFlags = static_cast<BYTE>(e.m_wFlags & 0xFF);
    r.m_byFlags2 = static_cast<BYTE>(e.m_wFlags >> 8);
}

void CScript::ApplyEntryPoint()
{
    if (!SelectSceneRecord(0))
        return;
    // An entry number below ENTRY_FROM_MAP gives a negative index, which SetEntryStart turns away,
    // so record 0 then stays as the file has it.
    SetEntryStart(G().m_nSceneEntry - ENTRY_FROM_MAP);
}

// Numbers below ENTRY_FROM_MAP pick a scene record, with record 0 as the fallback; from there on
// they pick a map exit, whose data is written over record 0. The map entries must therefore be
// loaded before this call.
void CScript::SetSceneStart(int nEntry, bool bRestore)
{
    SGameState& g = G();
    if (nEntry < ENTRY_FROM_MAP) {
        if (!SelectSceneRecord(nEntry))
            SelectSceneRecord(0);
    } else if (SelectSceneRecord(0)) {
        const int n = nEntry - ENTRY_FROM_MAP;
        if (n < MAP_ENTRY_COUNT) {
            SetEntryStart(n);
            // One bit per exit, 32 to a word: exit 37 is bit 5 of word 1.
            g.m_dwExitBoxBits[n >> 5] |= 1u << (n & 31);
        }
    }
    // Actor and character of the same index belong together. This is set before the return below,
    // so it also replaces the links held in a restored record.
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a) {
        g.m_FieldActor[a].m_dwChrRef = static_cast<DWORD>(a);
        g.m_FieldChr[a].m_dwIndex = static_cast<DWORD>(a);
    }
    // On a restore the party and the camera come from the saved record, so they must not be
    // overwritten from the scene record.
    if (bRestore || !m_pSceneRecord)
        return;
    const SSceneRecord& r = *m_pSceneRecord;
    for (int p = 0; p < PARTY_SLOT_COUNT; ++p) {
        ResetActor(p);
        const DWORD dwChr = g.m_dwParty[p];
        // An empty party slot stays in its reset state.
        if (dwChr >= CHR_COUNT)
            continue;
        SFieldChr& c = g.m_FieldChr[p];
        SFieldActor& a = g.m_FieldActor[p];
        for (int k = 0; k < 3; ++k)
            c.m_vPos[k] = static_cast<float>(r.m_nPartyPos[k]) * 0.001f;
        c.m_fDir = static_cast<float>(r.m_sPartyDir);
        c.m_wKind = kPartyKind;
        c.m_wChrNo = static_cast<WORD>(dwChr);
        c.m_wChip = static_cast<WORD>(2 * p);
        c.m_byProperty40 = kPartyByte152;
        // The leader gets the highest value and the last slot gets 1.
        c.m_byDrawOrder = static_cast<BYTE>(PARTY_SLOT_COUNT - p);
        a.m_wFlags = kPartyActorFlags;
        a.m_fDir = c.m_fDir;
        if (const char* pszName = GetNameText(static_cast<int>(dwChr), false))
            std::snprintf(c.m_szName, sizeof(c.m_szName), "%s", pszName);
    }
    CCamera& cam = g_Camera;
    cam.SetEyeMode(1);
    cam.SetEye(r.m_nEye[0] * 0.001f, r.m_nEye[1] * 0.001f, r.m_nEye[2] * 0.001f);
    cam.SetDistance(r.m_nDistance * 0.001f);
    cam.SetUpAngles(D3DXVECTOR3(0, 0, 0));
    cam.SetFov(static_cast<float>(r.m_nFov) * 0.001f);
    cam.SetYawRange(static_cast<WORD>(r.m_sYawRange[0]), static_cast<WORD>(r.m_sYawRange[1]));
    g.m_dwFlags |= GFA_FOLLOW;
    if (r.m_byFlags & SCENEREC_USE_TARGET) {
        cam.SetTarget(r.m_nTarget[0] * 0.001f, r.m_nTarget[1] * 0.001f, r.m_nTarget[2] * 0.001f);
    } else {
        const float* v = g.m_FieldChr[0].m_vPos;
        cam.SetTarget(v[0], v[1], v[2]);
    }
    float fYaw = static_cast<float>(r.m_sYaw);
    // A relative yaw keeps the present view and turns it by the difference of the two scenes' base
    // angles: yaw 30, going from angle 0 to 90, becomes 120.
    if (r.m_byFlags & SCENEREC_YAW_RELATIVE)
        fYaw = cam.GetYaw() + static_cast<float>(r.m_sBaseAngle - g.m_sSceneAngle);
    cam.SetYaw(fYaw);
    if (r.m_byFlags & SCENEREC_YAW_FIXED) {
        // The yaw is read back from the camera, so both limits match the value it really holds,
        // and the equal limits leave no room to turn.
        const WORD w = static_cast<WORD>(cam.GetYaw());
        cam.SetYawRange(w, w);
    } else {
        g.m_dwFlags &= ~GFA_CAMERA_HELD;
    }
    // Stored only now, because the relative yaw above still needs the previous scene's angle.
    g.m_sSceneAngle = r.m_sBaseAngle;
    g.m_nPlaceId = r.m_wPlace;
    cam.PlaceTargetInFreeSpot();
}

// Despite its name this sets up the NPCs, from NPC_ACTOR_FIRST on; records that find no free actor
// are dropped. It first frees all scene actors, the monsters' too, so it has to run before
// LoadMonsterSection, which continues at m_byNpcActorEnd.
void CScript::LoadPlayerSection()
{
    SGameState& g = G();
    const int nEnd = std::min(m_wNpcCount + NPC_ACTOR_FIRST, FIELD_ACTOR_COUNT);
    g.m_byNpcActorEnd = static_cast<BYTE>(nEnd);
    for (int a = NPC_ACTOR_FIRST; a < FIELD_ACTOR_COUNT; ++a)
        ClearSceneActor(a);
    // The names follow one another: walk them once.
    const char* pszName = m_pHeader ? NpcName(m_pSlot[0], m_dwSlotSize[0], m_pHeader->m_wNpcNames, 0) : nullptr;
    for (int a = NPC_ACTOR_FIRST; a < nEnd; ++a) {
        const int i = a - NPC_ACTOR_FIRST;
        const SSceneNpc& n = m_pNpc[i];
        SetUpSceneActor(a, n.m_nPos, n.m_wDir, n.m_wKind, n.m_wChip, ACTOR_TALKABLE);
        SFieldChr& c = g.m_FieldChr[a];
        SFieldActor& actor = g.m_FieldActor[a];
        c.m_sAnimNo = static_cast<SHORT>(n.m_wAnimNo);
        c.m_wFrame = n.m_wAnimFrame;
        // A -1 in either field means no init function. Otherwise it starts on the actor's own
        // first thread, with the actor's index as its argument.
        if (n.m_sInitSlot != -1 && n.m_sInitFunc != -1)
            EventStart(&actor.m_Thread[0], static_cast<BYTE>(n.m_sInitSlot), static_cast<WORD>(n.m_sInitFunc),
                       static_cast<WORD>(a));
        else
            c.m_fAnimTime = 0;
        actor.m_sTalkSlot = n.m_sTalkSlot;
        actor.m_sTalkFunc = n.m_sTalkFunc;
        if (pszName) {
            std::snprintf(c.m_szName, sizeof(c.m_szName), "%.31s", pszName);
            const DWORD dwNext = static_cast<DWORD>(pszName - reinterpret_cast<const char*>(m_pSlot[0])) +
                                 static_cast<DWORD>(std::strlen(pszName)) + 1;
            // The same rule as in NpcName: the next name must start and end inside the file. If it
            // doesn't, this NPC and those before it keep their names and the later ones get none.
            pszName = dwNext < m_dwSlotSize[0] && std::memchr(m_pSlot[0] + dwNext, 0, m_dwSlotSize[0] - dwNext)
                          ? reinterpret_cast<const char*>(m_pSlot[0] + dwNext)
                          : nullptr;
        }
    }
    // Runs over the party as well as the new NPCs. Monsters aren't part of it, as their actors are
    // still free at this point.
    for (int a = 0; a < FIELD_ACTOR_COUNT; ++a) {
        SFieldChr& c = g.m_FieldChr[a];
        SFieldActor& actor = g.m_FieldActor[a];
        if ((actor.m_wFlags & ACTOR_UNUSED) || (c.m_wKind & kChrKindNoDrop))
            continue;
        c.m_dwColor = 0xFFFFFFFF;
        c.m_dwColor2 = 0;
        actor.m_byHold = 255;
        StartChrFall(&actor);
    }
}

// Takes the actors behind the NPCs, so m_byNpcActorEnd must be up to date. If 5 actors are left
// and the file has 8 monsters, the last 3 are dropped.
void CScript::LoadMonsterSection()
{
    SGameState& g = G();
    const int nFirst = std::min<int>(std::max<int>(g.m_byNpcActorEnd, NPC_ACTOR_FIRST), FIELD_ACTOR_COUNT);
    const int nCount = std::min<int>(m_wMonsterCount, FIELD_ACTOR_COUNT - nFirst);
    g.m_byMonsterCount = static_cast<BYTE>(nCount);
    for (int a = nFirst; a < FIELD_ACTOR_COUNT; ++a)
        ClearSceneActor(a);
    for (int i = 0; i < nCount; ++i) {
        const int a = nFirst + i;
        const SSceneMonster& m = m_pMonster[i];
        SetUpSceneActor(a, m.m_nPos, m.m_wDir, m.m_wKind, m.m_wChip, ACTOR_MONSTER);
        if (m.m_sInitSlot != -1 && m.m_sInitFunc != -1)
            EventStart(&g.m_FieldActor[a].m_Thread[0], static_cast<BYTE>(m.m_sInitSlot),
                       static_cast<WORD>(m.m_sInitFunc), static_cast<WORD>(a));
    }
    m_nTotalActors = nFirst + nCount;
}

// Called by Entry and the debug load, but not by LoadEntry, where the saved record already holds
// the state of a scene under way.
void CScript::RunInitSection()
{
    DebugPrintf("CScript:Init Section\n");
    if (m_pSceneRecord)
        RunLocalThread(*this, m_pSceneRecord->m_sInitSlot, m_pSceneRecord->m_sInitFunc);
}

// Runs on every way into a scene, after RunInitSection where that is called too, so the reinit
// function must cope with a scene restored from a save.
void CScript::RunReinitSection()
{
    DebugPrintf("CScript:ReinitSection\n");
    // Worked out from the game state because LoadEntry doesn't call LoadMonsterSection, which
    // otherwise sets it.
    m_nTotalActors = std::min<int>(G().m_byNpcActorEnd + G().m_byMonsterCount, FIELD_ACTOR_COUNT);
    if (m_pSceneRecord)
        RunLocalThread(*this, m_pSceneRecord->m_sReinitSlot, m_pSceneRecord->m_sReinitFunc);
    if (!m_pHeader)
        return;
    // Compared after the reinit function has run, so music which that function started is replaced
    // unless it is the one named in the header. Number 0 asks for silence.
    const int nBgm = m_pHeader->m_wBgm;
    if (GetBgmNo() == nBgm)
        return;  // the music playing goes on
    WaitBgmFade();
    if (nBgm == 0)
        StopBgm(800);
    else
        PlayBgm(nBgm, 0);
}

// Works on event boxes rather than actors: those marked for loading and not disabled. Both entry
// paths call it before DataLoad, so these functions can't count on the new map or its actors.
void CScript::RunActorInits()
{
    for (int i = 0; i < m_wEventCount; ++i) {
        const SSceneEventBox& box = m_pEvent[i];
        if (!(box.m_wFlags & EVBOX_DISABLED) && (box.m_wFlags & EVBOX_LOAD))
            RunLocalThread(*this, box.m_sSlot, box.m_sFunc);
    }
}

// The first box marked automatic decides: the search ends there even if that box has no function.
// There is a single event thread, so just one such event can start.
void CScript::StartAutoEvent()
{
    for (int i = 0; i < m_wEventCount; ++i) {
        const SSceneEventBox& box = m_pEvent[i];
        if (box.m_wFlags & EVBOX_AUTO) {
            if (box.m_sSlot >= 0 && box.m_sFunc >= 0)
                EventStart(&G().m_EventThread, static_cast<BYTE>(box.m_sSlot), static_cast<WORD>(box.m_sFunc),
                           SCRIPT_VALUE_NONE);
            return;
        }
    }
}

bool CScript::Entry(int nFile, int nEntry)
{
    SGameState& g = G();
    DebugPrintf("Entry( File[%x], EntryNo[%d]) \n", nFile, nEntry);
    ResetPartyThreads();
    g_FrameTimer.Pause();
    if (m_nFadeKind != kFadeNone)
        FadeIn(kEntryFadeSeconds, m_nFadeKind == kFadeWhite ? kColorWhite : kColorBlack);
    HideLetterbox();
    // Entering the scene already loaded skips scripts and map, and just the start position, the
    // actors and the init functions are done again.
    const bool bSameScene = nFile == m_nScene;
    if (!bSameScene) {
        ResetScene();
        if (!LoadScripts(nFile))
            return false;
        if (!(g.m_dwFlags & GFA_MONO_KEEP_SE))
            StopAllSoundEffects();
        RunActorInits();
        if (!DataLoad())
            return false;
    }
    SetSceneStart(nEntry, false);
    const int n = nEntry - ENTRY_FROM_MAP;
    // An exit leading back into the same scene can ask for NPCs and monsters to stay as they are.
    // The range test must come before the table access, since n is negative for entries that pick
    // a scene record.
    const bool bKeep = bSameScene && n >= 0 && n < MAP_ENTRY_COUNT && (g_MapEntry[n].m_wFlags & MAPENTRY_KEEP_ACTORS);
    if (!bKeep) {
        LoadPlayerSection();
        LoadMonsterSection();
    }
    for (SFieldActor& a : g.m_FieldActor)
        a.m_byHold = 255;
    g.m_dwFlags &= ~GFA_NO_TRIGGERS;
    g.m_dwFlags2 &= ~0x05u;
    SetUpMinimapForEntry();
    const float* v = g.m_FieldChr[0].m_vPos;
    for (int k = 0; k < 3; ++k)
        g.m_vMarkerPos[k] = v[k];
    RestoreMapObjectAnims();
    // Both threads are cleared before the init functions run; done afterwards, it would wipe an
    // event that one of them had just started.
    ResetThread(&g.m_EventThread);
    ResetThread(&g_SystemThread);
    RunInitSection();
    RunReinitSection();
    RerollFieldEffects();
    BurnMapLight();
    BuildSortedFaces();
    // Set only after the load has gone through, so a scene that failed to load isn't taken for the
    // present one on the next try.
    m_nScene = nFile;
    g_FrameTimer.Resume(0);
    if (m_pSceneRecord && (m_pSceneRecord->m_byFlags2 & SCENEREC2_PLACE_WINDOW))
        ShowLocationWindow(0);
    ClearDebugConsole();
    DebugPrintf("CScript:Entry() Success!\n");
    return true;
}

namespace {

// Expects g_GameState to hold the saved record already, and brings scripts, map and music into
// line with it. With bDebug the NPCs and monsters are built from the scene file and the init
// function runs; without it they stay as saved.
bool LoadSavedScene(CScript& s, int nFile, bool bDebug)
{
    SGameState& g = G();
    g_FrameTimer.Pause();
    FadeIn(kEntryFadeSeconds, kColorBlack);
    if (!s.LoadScripts(nFile))
        return false;
    // The load functions and DataLoad can alter the live fog settings, so the saved ones are set
    // aside here and put back once both are done.
    const SFogParam fog = g.m_Fog;
    StopAllSoundEffects();
    s.RunActorInits();
    if (!s.DataLoad())
        return false;
    g.m_Fog = fog;
    g_Fog.SetActiveParam(&g.m_Fog);
    g_Fog.Apply();
    s.SetSceneStart(g.m_nSceneEntry, true);
    g_Camera.SetParamBlock(&g.m_CameraParam);
    if (s.m_pSceneRecord)
        g.m_sSceneAngle = s.m_pSceneRecord->m_sBaseAngle;
    if (bDebug) {
        s.LoadPlayerSection();
        s.LoadMonsterSection();
        g.m_dwFlags &= ~(GFA_CAMERA_HELD | GFA_NO_TRIGGERS);
        g.m_dwFlags |= GFA_FOLLOW;
    }
    SetUpMinimapForEntry();
    RestoreMapObjectAnims();
    if (GetPartyCount() > 1) {
        // The other party members are gathered on the leader's position instead of taking up their
        // own saved ones.
        const float* v = g.m_FieldChr[0].m_vPos;
        for (int p = 1; p < GetPartyCount() && p < PARTY_SLOT_COUNT; ++p)
            for (int k = 0; k < 3; ++k)
                g.m_FieldChr[p].m_vPos[k] = v[k];
    }
    if (bDebug)
        s.RunInitSection();
    s.RunReinitSection();
    RerollFieldEffects();
    BurnMapLight();
    BuildSortedFaces();
    g_FrameTimer.Resume(0);
    CheckMapObjectContact();
    s.m_nScene = nFile;
    SetScenarioFlag(kNewGameFlag);
    return true;
}

} // namespace

bool CScript::LoadEntry(int nFile) { return LoadSavedScene(*this, nFile, false); }

bool CScript::LoadEntryDebug(int nFile) { return LoadSavedScene(*this, nFile, true); }

// Rebuilds map, models and chips for the scene in progress, leaving its scripts, actors and
// entries alone. With no scene loaded there is nothing to do, which counts as success.
bool CScript::ReloadSceneMap()
{
    if (m_nScene == -1 || !m_pHeader)
        return true;
    // LoadMapObjects isn't called again below, just the loading of the model files, so the object
    // records have to outlive this call.
    FreeMapObjects(true);
    const std::string folder = std::string(m_pHeader->m_szMapFolder) + "\\";
    if (!LoadMapGeometry(folder.c_str(), m_pHeader->m_szMapFile)) {
        DebugPrintf("マップファイルを読み込みません。");
        return false;
    }
    LoadMapObjectsXFile();
    UpdateMapObjects(0);
    RelinkChrAttachments();
    SyncActorsToMapObjects();
    BurnMapLight();
    // Has to follow the new geometry and objects, since that is the ground the characters are put
    // on.
    for (SFieldChr& c : G().m_FieldChr)
        PutChrOnGround(&c, true);
    BuildSortedFaces();
    ReloadChrChips();
    ReloadChrPats();
    return true;
}

// 0xFFFF in the header means the scene has no such function. The slot is checked as well, because
// RunItemFunc casts it to a BYTE and a negative number would turn into a valid-looking one.
bool CScript::HasItemFunc() const
{
    return m_pHeader && m_pHeader->m_wItemFunc != 0xFFFF && m_pHeader->m_sItemSlot >= 0 &&
           m_pHeader->m_sItemSlot < SCRIPT_SLOT_COUNT;
}

void CScript::RunItemFunc()
{
    if (!HasItemFunc())
        return;
    // Unlike RunLocalThread this uses the event thread of the game state, which outlives the call,
    // so the function may yield and be continued later.
    SScriptThread& t = G().m_EventThread;
    EventStart(&t, static_cast<BYTE>(m_pHeader->m_sItemSlot), m_pHeader->m_wItemFunc, SCRIPT_VALUE_NONE);
    RunThread(&t);
}
