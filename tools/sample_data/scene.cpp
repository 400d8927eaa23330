// The opening scene (entry 0x2103BC) and the map entry records for entries
// 100 and 101: the party in the small room, an NPC whose talk shows several
// lines, a save point that opens the save screen, a square that returns to
// the title and a door in the front right corner to the hall (hall.h).
#include <cstring>

#include "hall.h"
#include "menu/title.h"
#include "sample_data.h"
#include "script/scene.h"
#include "testkit/scene_writer.h"

namespace sample {

namespace {

// Functions of the scene's script.
enum { kTalk, kSavePoint, kToTitle, kArrive, kInit, kToHall };

constexpr int kNpc = NPC_ACTOR_FIRST;  // the scene's only NPC
constexpr int kNpcSheet = 2;           // its chip sheet
constexpr int kNoActor = 0xFFFF;
constexpr uint16_t kPlaceWindow = 0x0800;
constexpr int kSystemAutoSave = 22;

// The village NPC's words: two pages, the first of two lines.
std::string TalkText()
{
    return Sjis("ようこそ、サンプルの村へ。") + "\x01" + Sjis("ここは見本のデータの世界です。") + "\x02\x03" +
           Sjis("右の光で記録、左の光でタイトルへ。") + "\x02";
}

}  // namespace

void AddOpeningScene(SFolder& f)
{
    testkit::SceneSpec s;
    s.mapFolder = "map00";
    s.mapFile = "SMPL01.x";
    s.records = {testkit::SceneRecordAt(0, 0, -3, 0)};
    s.chips = {ChrChipId(kNpcSheet), ChrChipId(kWeakSheet), ChrChipId(kStrongSheet)};
    s.patterns = {ChrPatternId(kNpcSheet), ChrPatternId(kWeakSheet), ChrPatternId(kStrongSheet)};
    // The NPC stands 1.4 in front of the arriving leader, facing him.
    s.npcs = {testkit::SceneNpcAt(0, 0, -1.8f, 180, 0, -1, -1, 0, kTalk)};
    s.npcNames = {Sjis("村人")};
    // Two monster symbols standing still: the weak one ahead of the save
    // point, whose defeat sets a scenario flag, and the strong one on the
    // left, beyond the NPC.
    SSceneMonster weak = testkit::SceneMonsterAt(3, 0, 0, kWeakBattleSet);
    weak.m_wChip = 1;
    weak.m_wDir = 180;
    weak.m_wWinFlag = kWeakWinFlag;
    SSceneMonster strong = testkit::SceneMonsterAt(-3, 0, 1, kStrongBattleSet);
    strong.m_wChip = 2;
    strong.m_wDir = 90;
    s.monsters = {weak, strong};
    // The save point on the right of the arrival, examined with the
    // confirm key (in reach up to 2.0 from the leader's centre); the way
    // back to the title is a square on the left that the party walks into.
    SScenePointRecord save{};
    const int32_t point[4] = {3000, 0, -3200, 1500};  // x, y, z, radius, thousandths
    std::memcpy(save.m_byTalk, point, sizeof(point));
    save.m_nPos[0] = point[0];
    save.m_nPos[2] = point[2];
    save.m_bySlot = 0;
    save.m_wFunc = kSavePoint;
    s.points = {save};
    // The door to the hall is a square in the front right corner, where
    // the way to the save point and the monsters never leads.
    s.boxes = {testkit::SceneBox({-4500, -500, -4500}, {-2500, 2000, -2000}, 0, 0, kToTitle),
               testkit::SceneBox({6000, -500, -7500}, {7500, 2000, -6000}, 0, 0, kToHall)};
    // The scene's init starts the arrival on the event thread, which saves
    // the game to an autosave slot once the field runs.
    s.records[0].m_sInitSlot = 0;
    s.records[0].m_sInitFunc = kInit;
    const testkit::ScriptBytes file = testkit::BuildSceneFile(s, [](testkit::ScriptAsm& a) {
        a.Function(kInit);
        a.Cmd("start_event", {0, kArrive});
        a.Cmd("end_thread");
        a.Function(kArrive);
        a.Cmd("system", {kSystemAutoSave, 0, 0, 0, 0, 0, 0, 0, 0});
        a.Cmd("end_thread");
        a.Function(kTalk);
        a.Cmd("talk_begin", {kNpc});
        a.Cmd("set_name", {Sjis("村人")});
        a.Cmd("text", {TalkText()});
        a.Cmd("wait_text");
        a.Cmd("text_wait", {0});
        a.Cmd("wait_text_close");
        a.Cmd("talk_end", {kNpc});
        a.Cmd("end_thread");
        a.Function(kSavePoint);
        a.Cmd("save_menu");
        a.Cmd("talk_end", {kNoActor});  // gives the field its control back
        a.Cmd("end_thread");
        a.Function(kToTitle);
        a.Cmd("return_to_title", {0});
        a.Cmd("end_thread");
        a.Function(kToHall);
        a.Cmd("new_scene", {static_cast<int64_t>(kHallScene), 0, 0, 0});
        a.Cmd("end_thread");
    });
    f.archives.Put(TITLE_NEW_GAME_MAP, "SMPL01._SN", file);

    // Entry 100, the first record: the party comes in at the front of the
    // room, walking into it (+z) with the camera behind, with the
    // place-name window.
    SMapEntry e = testkit::MapEntryBox({-1, 0, -7.5f}, {1, 2, -7}, {0, 0, -4}, 0, -1, 0, kPlaceWindow);
    // Entry 101, the way back from the hall: beside the door, walking
    // into the room.
    SMapEntry back = testkit::MapEntryBox({4.5f, 0, -5.5f}, {5.5f, 2, -4.5f}, {5, 0, -5}, 0, -1, 0, kPlaceWindow);
    f.archives.Append(MAP_ENTRY_ARCHIVE, "SMPL01._en", testkit::BuildEntryFile({e, back}));
    // The map has no effects of its own.
    f.leftOut.push_back("SMPL01._EP");
}

}  // namespace sample
