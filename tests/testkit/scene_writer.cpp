/*
 * Builds scene files and map entry files for tests. The small makers fill one record each from
 * plain arguments; BuildSceneFile passes a set of them with assembled script code to ScriptAsm,
 * and BuildEntryFile puts map entries behind a count. The results go into an archive or, for map
 * entries, also into a loose file.
 */
#include "testkit/scene_writer.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/archive.h"
#include "script/scene.h"

namespace testkit {

namespace {

// Thousandths, rounded to nearest. The cast cuts towards zero, so half a unit is added away from
// zero first: -8.0 becomes -8000.5 and then -8000. Without it, a product just under 785 would end
// as 784.
int32_t K(float f) { return static_cast<int32_t>(f * 1000.0f + (f < 0 ? -0.5f : 0.5f)); }

} // namespace

SSceneRecord SceneRecordAt(float x, float y, float z, int dir)
{
    // Fields not set below stay zero.
    SSceneRecord r{};
    r.m_nPartyPos[0] = K(x);
    r.m_nPartyPos[1] = K(y);
    r.m_nPartyPos[2] = K(z);
    r.m_sPartyDir = static_cast<SHORT>(dir);
    r.m_nEye[1] = K(6.0f);
    r.m_nEye[2] = K(-8.0f);
    r.m_nDistance = K(1.0f);
    r.m_nFov = K(0.785f);
    // The camera's yaw gets the same value as the party's direction.
    r.m_sYaw = static_cast<SHORT>(dir);
    // These four are the fields that must not stay at the zero from the initialisation above.
    r.m_sInitSlot = r.m_sInitFunc = -1;
    r.m_sReinitSlot = r.m_sReinitFunc = -1;
    return r;
}

SSceneNpc SceneNpcAt(float x, float y, float z, int dir, int chip, int initSlot, int initFunc, int talkSlot,
                     int talkFunc)
{
    SSceneNpc n{};
    n.m_nPos[0] = K(x);
    n.m_nPos[1] = K(y);
    n.m_nPos[2] = K(z);
    n.m_wDir = static_cast<WORD>(dir);
    n.m_wChip = static_cast<WORD>(chip);
    n.m_sInitSlot = static_cast<SHORT>(initSlot);
    n.m_sInitFunc = static_cast<SHORT>(initFunc);
    n.m_sTalkSlot = static_cast<SHORT>(talkSlot);
    n.m_sTalkFunc = static_cast<SHORT>(talkFunc);
    return n;
}

SSceneMonster SceneMonsterAt(float x, float y, float z, uint16_t btlSet, int initSlot, int initFunc)
{
    SSceneMonster m{};
    m.m_nPos[0] = K(x);
    m.m_nPos[1] = K(y);
    m.m_nPos[2] = K(z);
    m.m_wField22 = btlSet;
    m.m_sInitSlot = static_cast<SHORT>(initSlot);
    m.m_sInitFunc = static_cast<SHORT>(initFunc);
    return m;
}

SSceneEventBox SceneBox(const int (&minXyz)[3], const int (&maxXyz)[3], uint16_t flags, int slot, int func)
{
    SSceneEventBox b{};
    for (int i = 0; i < 3; ++i) {
        // The corners are stored as given, without K, so the caller passes them in the file's own
        // units. The three minima come first, then the three maxima.
        b.m_nRaw[i] = minXyz[i];
        b.m_nRaw[i + 3] = maxXyz[i];
    }
    b.m_wFlags = flags;
    b.m_sSlot = static_cast<SHORT>(slot);
    b.m_sFunc = static_cast<SHORT>(func);
    return b;
}

ScriptBytes BuildSceneFile(SceneSpec scene, const std::function<void(ScriptAsm&)>& code)
{
    // The scene is a copy, so these additions don't reach the caller. The default record has to be
    // added before ScriptAsm is constructed with the number of records.
    if (scene.records.empty())
        scene.records.push_back(SceneRecordAt(0, 0, 0));
    // Gives each NPC a name, an empty one where the caller named fewer than there are; surplus
    // names stay.
    if (scene.npcNames.size() < scene.npcs.size())
        scene.npcNames.resize(scene.npcs.size());
    ScriptAsm a(scene.records.size());
    if (code)
        code(a);
    return a.Build(&scene);
}

SMapEntry MapEntryBox(const float (&boxMin)[3], const float (&boxMax)[3], const float (&start)[3], uint16_t dir,
                      int32_t targetScene, int32_t targetEntry, uint16_t flags)
{
    SMapEntry e{};
    std::memcpy(e.m_vBoxMin, boxMin, sizeof(e.m_vBoxMin));
    std::memcpy(e.m_vBoxMax, boxMax, sizeof(e.m_vBoxMax));
    std::memcpy(e.m_vStart, start, sizeof(e.m_vStart));
    e.m_wDir = dir;
    e.m_wFlags = flags;
    e.m_nTargetScene = targetScene;
    e.m_nTargetEntry = targetEntry;
    // Map entries hold floats, so the same camera values that SceneRecordAt converts to
    // thousandths go in unscaled: 6.0 here, 6000 there.
    e.m_vEye[1] = 6.0f;
    e.m_vEye[2] = -8.0f;
    e.m_fDistance = 1.0f;
    e.m_fFov = 0.785f;
    e.m_fYaw = static_cast<float>(dir);
    return e;
}

std::vector<uint8_t> BuildEntryFile(const std::vector<SMapEntry>& entries, int count)
{
    // A negative count means the true number. Any other is written as it is, while all entries
    // still follow: count 5 with two entries gives the bytes 05 00 and two records, which lets a
    // test make a file whose count disagrees with its contents.
    const uint16_t n = static_cast<uint16_t>(count < 0 ? entries.size() : count);
    std::vector<uint8_t> b = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    const size_t at = b.size();
    b.resize(at + entries.size() * sizeof(SMapEntry));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!entries.empty())
        std::memcpy(b.data() + at, entries.data(), entries.size() * sizeof(SMapEntry));
    return b;
}

uint32_t AddSceneFile(ArchiveWriter& archives, int archive, const std::string& name, const ScriptBytes& file)
{
    const int index = archives.Add(archive, name, file);
    // The id joins the archive's number with the place Add gave the file, so it depends on what
    // was added to that archive before.
    return MakeEntryId(static_cast<DWORD>(archive), static_cast<DWORD>(index));
}

void AddEntryFile(ArchiveWriter& archives, const std::string& mapBase, const std::vector<SMapEntry>& entries)
{
    archives.Add(MAP_ENTRY_ARCHIVE, mapBase + "._en", BuildEntryFile(entries));
}

void WriteLooseEntryFile(const std::string& dataFolder, const std::string& mapBase,
                         const std::vector<SMapEntry>& entries)
{
    // For a map base "m01" the file is m01Entry2/m01.ent below the data folder.
    const std::filesystem::path dir = std::filesystem::path(dataFolder) / (mapBase + "Entry2");
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> b = BuildEntryFile(entries);
    // The stream is a temporary and closes with this statement, so the file can be read as soon as
    // the function returns.
    std::ofstream(dir / (mapBase + ".ent"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace testkit
