// The shooter through the hall's host: "system" 17 enters the shooter's own
// scene (its entry 0 plays stage 1, entry 1 stage 2). Its script sets the
// difficulty, resumes the play, starts the stage, waits for its end, keeps
// the result (1 after a give-up) in the hall's result work value, saves,
// and leaves for the hall's arrival. The arena is a small room, so the
// ships fly inside it: stage 1 two cruisers that pass the craft by, stage 2
// ships that ram it (two rams destroy it).
#include <cstdio>
#include <cstdlib>

#include "field/effect_manager.h"
#include "hall.h"
#include "minigame/casino/casino_sheets.h"
#include "sample_data.h"
#include "testkit/model_writer.h"
#include "testkit/scene_writer.h"
#include "testkit/sheet_writer.h"
#include "testkit/script_asm.h"
#include "testkit/shooter_table_writer.h"

namespace sample {

namespace {

constexpr uint32_t kShooterScene = 0x2102B2;
constexpr uint32_t kShooterTable = 0x22003D;
constexpr const char* kArena = "mg05_00";
constexpr int kSubOp = 17;
constexpr int kSystemAutoSave = 22;
constexpr int kResultWordSelector = 69;
enum { kInitStage1, kInitStage2, kPlayStage1, kPlayStage2 };

std::vector<uint8_t> ShooterTable()
{
    testkit::ShooterType cruiser;
    cruiser.route = 1;
    cruiser.hp = 3;
    cruiser.speed = 3;  // 0.003 units per ms
    cruiser.radius = 1500;
    cruiser.damage = 20;
    cruiser.chip = static_cast<int32_t>(ChrChipId(kWeakSheet));
    cruiser.pat = static_cast<int32_t>(ChrPatternId(kWeakSheet));
    // Across the far half of the room (mirrored for a ship from the left).
    cruiser.paths = {testkit::ShooterPath{{{0, 0, 0}, {-4, 1, -1}, {-9, 0, 0}}}};
    testkit::ShooterType rammer = cruiser;
    rammer.kind = 11;  // straight at the craft
    rammer.route = 6;
    rammer.speed = 4;
    rammer.damage = 200;
    rammer.chip = static_cast<int32_t>(ChrChipId(kStrongSheet));
    rammer.pat = static_cast<int32_t>(ChrPatternId(kStrongSheet));
    rammer.paths = {};
    using Row = testkit::ShooterSpawnRow;
    return testkit::ShooterTable({cruiser, rammer},
                                 {{Row{0, 1, 0, 255, 5, 1, 6}, Row{1500, 1, 0, 255, -5, 2, 7}, Row{4500, 2},
                                   Row{0, 0}},
                                  {Row{500, 1, 1, 255, 0, 1, 7}, Row{1500, 1, 1, 255, 3, 0, 7},
                                   Row{1500, 1, 1, 255, -3, 1, 7}, Row{1500, 1, 1, 255, 0, 2, 7},
                                   Row{60000, 2}, Row{0, 0}}});
}

void Play(testkit::ScriptAsm& a, int nStage)
{
    a.Cmd("minigame05_event", {11, 0});
    a.Cmd("minigame05_event", {4, 1});
    a.Cmd("minigame05_event", {9, 1});
    a.Cmd("minigame05_event", {0, nStage});
    a.Cmd("minigame05_event", {1});
    a.Cmd("minigame05_event", {10});
    a.Cmd("set_work", {HallResultWork(kSubOp), testkit::ScriptExpr().SysWork(kResultWordSelector)});
    a.Cmd("system", {kSystemAutoSave, 0, 0, 0, 0, 0, 0, 0, 0});
    a.Cmd("minigame05_event", {5, static_cast<int64_t>(kHallScene), 0});
    a.Cmd("end_thread");
}

constexpr int kModelArchive = 42;
constexpr uint32_t kKey = 0xFFFF0000;

// The sight: a green cross-hair in the sheet's sight rectangle.
std::vector<uint8_t> SightSheet()
{
    std::vector<uint32_t> px(256 * 256, kKey);
    const int cx = 84, cy = 128;
    for (int i = -40; i <= 40; ++i)
        for (int w = -1; w <= 1; ++w) {
            if (std::abs(i) < 6)
                continue;
            px[static_cast<size_t>(cy + w) * 256 + cx + i] = 0xFF40FF40;
            px[static_cast<size_t>(cy + i) * 256 + cx + w] = 0xFF40FF40;
        }
    return testkit::DdsFile(256, 256, px);
}

// The HUD sheet (512 x 512): the shield pictures in a 4 x 4 grid of
// 128-pixel cells, each a disc of its own colour, the panel in the lower
// right and the warning strip along the bottom.
std::vector<uint8_t> HudSheet()
{
    const int n = 512;
    std::vector<uint32_t> px(static_cast<size_t>(n) * n, kKey);
    for (int g = 0; g < 11; ++g) {
        const int x0 = (g % 4) * 128, y0 = (g / 4) * 128;
        const uint32_t c = testkit::SheetCellColour(200 + g);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                if ((x - 64) * (x - 64) + (y - 64) * (y - 64) < 40 * 40 && y0 + y < 448)
                    px[static_cast<size_t>(y0 + y) * n + x0 + x] = c;
    }
    for (int y = 448; y < 504; ++y)
        for (int x = 368; x < 504; ++x)
            px[static_cast<size_t>(y) * n + x] = 0xFF304050;
    for (int y = 482; y < 512; ++y)
        for (int x = 0; x < 256; ++x)
            px[static_cast<size_t>(y) * n + x] = 0xFFFFE040;
    return testkit::DdsFile(n, n, px);
}

// A model of one box (local coordinates) in one colour.
std::vector<uint8_t> BoxModelFile(const char* pszName, const float (&b)[6], uint32_t colour)
{
    testkit::ModelMesh m;
    AddBox(m, b[0], b[1], b[2], b[3], b[4], b[5], colour);
    const float cx = (b[0] + b[3]) / 2, cy = (b[1] + b[4]) / 2, cz = (b[2] + b[5]) / 2;
    return testkit::WriteModel(BoxModel(pszName, std::move(m), {b[0], b[1], b[2], b[3], b[4], b[5], cx, cy, cz, 3.0f}));
}

void AddShooterPictures(SFolder& f)
{
    f.archives.Append(SHEET_ARCHIVE, "m05_0002._DS", SightSheet());
    f.archives.Append(SHEET_ARCHIVE, "m05_0004._DS", HudSheet());
    // The cockpit's sill below the view, the gun low on the right, the
    // gauges' strip above.
    const float sill[6] = {-1.2f, -0.75f, 0.9f, 1.2f, -0.55f, 1.0f};
    const float gun[6] = {0.25f, -0.5f, 0.6f, 0.45f, -0.3f, 1.6f};
    const float gauge[6] = {-0.6f, 0.95f, 2.0f, 0.6f, 1.05f, 2.05f};
    f.archives.Append(kModelArchive, "mg05_03._X3", BoxModelFile("mg05_03", sill, 0xFF605850));
    f.archives.Append(kModelArchive, "mg05_02._X3", BoxModelFile("mg05_02", gun, 0xFF303840));
    f.archives.Append(kModelArchive, "mg05_04._X3", BoxModelFile("mg05_04", gauge, 0xFF20A020));
    // The gun's shot, the hits and the damage smoke.
    const uint32_t kColour[6] = {0xFFFFFF80, 0xFFFF8040, 0xFFFF4040, 0xFFFFFFFF, 0xFF808080, 0xFF606060};
    for (int i = 0; i < 6; ++i) {
        char sz[32];
        std::snprintf(sz, sizeof(sz), "Mg05_P%02d", i);
        const std::string file = std::string("minigame\\") + sz + ".eff";
        f.archives.Append(EFFECT_ARCHIVE, EffectEntryName(file.c_str()), SquareEffectFile(sz, 0.2f, 800.0f, kColour[i]));
    }
}

void AddShooterScene(SFolder& f)
{
    AddShooterPictures(f);
    f.archives.Put(kShooterTable, "DT22_MG0500.BIN", ShooterTable());
    SRoom room;
    room.dwFloor = 0xFF506070;
    room.dwWallsZ = 0xFF8090C0;  // a sky-coloured far wall
    room.dwWallsX = 0xFF7080B0;
    AddRoomMap(f, kArena, room);
    testkit::SceneSpec s;
    s.mapFolder = "map00";
    s.mapFile = std::string(kArena) + ".x";
    s.records = {testkit::SceneRecordAt(0, 0, 0, 0), testkit::SceneRecordAt(0, 0, 0, 0)};
    s.records[0].m_sInitSlot = 0;
    s.records[0].m_sInitFunc = kInitStage1;
    s.records[1].m_sInitSlot = 0;
    s.records[1].m_sInitFunc = kInitStage2;
    const testkit::ScriptBytes file = testkit::BuildSceneFile(s, [](testkit::ScriptAsm& a) {
        a.Function(kInitStage1);
        a.Cmd("start_event", {0, kPlayStage1});
        a.Cmd("end_thread");
        a.Function(kInitStage2);
        a.Cmd("start_event", {0, kPlayStage2});
        a.Cmd("end_thread");
        a.Function(kPlayStage1);
        Play(a, 1);
        a.Function(kPlayStage2);
        Play(a, 2);
    });
    f.archives.Put(kShooterScene, "MG05._SN", file);
    f.leftOut.push_back(std::string(kArena) + "._EP");
    f.leftOut.push_back(std::string(kArena) + "._en");
}

SHallHostLine ShooterLine(const std::string& key, const std::string& label, int nEntry)
{
    SHallHostLine l;
    l.key = key;
    l.label = label;
    // The shooter's scene keeps the result and saves; the hall comes back
    // through its arrival.
    l.action = [nEntry](testkit::ScriptAsm& a) { a.Cmd("system", {kSubOp, nEntry, 0, 0, 0, 0, 0, 0, 0}); };
    return l;
}

}  // namespace

SHallPart HallShooter(SFolder& f)
{
    AddShooterScene(f);
    SHallPart p;
    p.host.push_back(ShooterLine("shooter", "砲台・第一面", 0));
    p.host.push_back(ShooterLine("shooter2", "砲台・第二面", 1));
    return p;
}

}  // namespace sample
