// The hall (hall.h): its map, its scene built from every part's pieces,
// and hall_menu.txt, the keys of the host's lines in menu order.
#include "hall.h"

#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>

#include "menu/title.h"
#include "sample_data.h"
#include "script/scene.h"
#include "testkit/scene_writer.h"

namespace sample {

namespace {

constexpr const char* kHallMap = "SMPL02";
constexpr int kNoActor = 0xFFFF;
constexpr int kSystemAutoSave = 22;
constexpr int kResultWordSelector = 69;
constexpr int kNpcSheet = 2;
constexpr int kMenu = 0;
constexpr int kCentred = 0xFFFF;

// Functions of the hall's script; the NPCs' talks and the spots' follow.
enum { kInit, kArrive, kHostTalk, kFirstNpcTalk = 16, kFirstSpot = 48 };

// The pond at the back on the right, the notice board on the back wall on
// the left, centred on their spots' x.
SRoomBlock SpotBlock(EHallSpot s)
{
    const float x = HallSpotX(s), z = HallSpotFrontZ(s);
    if (s == EHallSpot::Pond)
        return {x - 1.5f, -0.45f, z, x + 1.5f, 0.05f, z + 3, 0xFF3060C0, false};
    return {x - 1.5f, 0, z, x + 1.5f, 1.8f, z + 0.5f, 0xFFE0E0D0, false};
}
// A spot's point record: 0.5 before the block's front, where the leader
// stops walking up; in reach within 1.0 of it.
SScenePointRecord SpotPoint(EHallSpot s, int nFunc)
{
    const int32_t point[4] = {static_cast<int32_t>(HallSpotX(s) * 1000), 0,
                              static_cast<int32_t>(HallSpotFrontZ(s) * 1000 - 500), 1000};  // x, y, z, radius, thousandths
    SScenePointRecord r{};
    std::memcpy(r.m_byTalk, point, sizeof(point));
    r.m_nPos[0] = point[0];
    r.m_nPos[2] = point[2];
    r.m_bySlot = 0;
    r.m_wFunc = static_cast<uint16_t>(nFunc);
    return r;
}

// The host's question, her menu and the chosen line's action.
void HostTalk(testkit::ScriptAsm& a, int nHost, const std::vector<SHallHostLine>& lines)
{
    a.Function(kHostTalk);
    a.Cmd("talk_begin", {nHost});
    a.Cmd("set_name", {Sjis("世話役")});
    if (lines.empty()) {
        HallSay(a, "ようこそ、遊びの広間へ。\n今日は何もありません。");
        a.Cmd("talk_end", {nHost});
        a.Cmd("end_thread");
        return;
    }
    a.Cmd("text", {Sjis("ようこそ、遊びの広間へ。") + "\x01" + Sjis("何をなさいますか？")});
    a.Cmd("wait_text");
    std::string menu;
    for (const SHallHostLine& l : lines)
        menu += Sjis(l.label) + "\x01";
    a.Cmd("menu", {kMenu, kCentred, kCentred, 1, testkit::ScriptMenuLines{menu}});
    a.Cmd("wait_menu", {kHallChoiceWork});
    a.Cmd("close_menu", {kMenu});
    a.Cmd("text_wait", {0});
    a.Cmd("wait_text_close");
    const testkit::ScriptLabel end = a.NewLabel();
    std::vector<std::pair<int, testkit::ScriptLabel>> cases;
    for (size_t i = 0; i < lines.size(); ++i)
        cases.emplace_back(static_cast<int>(i), a.NewLabel());
    a.Switch(testkit::ScriptExpr().Work(kHallChoiceWork), cases, end);
    for (size_t i = 0; i < lines.size(); ++i) {
        a.Bind(cases[i].second);
        if (lines[i].action)
            lines[i].action(a);
        if (lines[i].nResultWork < 0) {
            a.Cmd("goto", {end});
            continue;
        }
        // The result word before anything else answers in it; the save
        // once the talk is over, so that loading it finds none going on.
        a.Cmd("set_work", {lines[i].nResultWork, testkit::ScriptExpr().SysWork(kResultWordSelector)});
        a.Cmd("talk_end", {nHost});
        a.Cmd("system", {kSystemAutoSave, 0, 0, 0, 0, 0, 0, 0, 0});
        a.Cmd("end_thread");
    }
    a.Bind(end);
    a.Cmd("talk_end", {nHost});
    a.Cmd("end_thread");
}

}  // namespace

void HallSay(testkit::ScriptAsm& a, const std::string& utf8)
{
    std::string text, run;
    auto flush = [&] {
        text += Sjis(run);
        run.clear();
    };
    for (char c : utf8) {
        if (c == '\n' || c == '\f') {
            flush();
            text += c == '\n' ? "\x01" : "\x02\x03";
        } else {
            run += c;
        }
    }
    flush();
    a.Cmd("text", {text + "\x02"});
    a.Cmd("wait_text");
    a.Cmd("text_wait", {0});
    a.Cmd("wait_text_close");
}

SHallHostLine HallGameLine(const std::string& key, const std::string& label, int nSubOp,
                           std::initializer_list<int32_t> args)
{
    if (args.size() > 8)
        throw std::invalid_argument("hall: a game line takes up to eight arguments");
    std::vector<int64_t> v(8, 0);
    std::copy(args.begin(), args.end(), v.begin());
    SHallHostLine l;
    l.key = key;
    l.label = label;
    l.nResultWork = HallResultWork(nSubOp);
    l.action = [nSubOp, v](testkit::ScriptAsm& a) {
        a.Cmd("system", {nSubOp, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    };
    return l;
}

void AddHall(SFolder& f)
{
    // The parts' pieces, in list order.
    std::vector<SHallPart> parts;
#define VRN_HALL_CALL_PART(fn) parts.push_back(fn(f));
    VRN_HALL_PARTS(VRN_HALL_CALL_PART)
#undef VRN_HALL_CALL_PART
    std::vector<SHallHostLine> lines;
    std::vector<SHallNpc> npcs;
    std::vector<SHallSpot> spots;
    std::vector<HallCode> gifts, arrival;
    for (SHallPart& p : parts) {
        lines.insert(lines.end(), p.host.begin(), p.host.end());
        npcs.insert(npcs.end(), p.npcs.begin(), p.npcs.end());
        spots.insert(spots.end(), p.spots.begin(), p.spots.end());
        gifts.insert(gifts.end(), p.gifts.begin(), p.gifts.end());
        arrival.insert(arrival.end(), p.arrival.begin(), p.arrival.end());
    }
    // Two parts may not share a key, a station or a spot.
    std::set<std::string> keys;
    std::set<EHallStation> stations;
    std::set<EHallSpot> taken;
    for (const SHallHostLine& l : lines)
        if (l.key.empty() || !keys.insert(l.key).second)
            throw std::invalid_argument("hall: host line key '" + l.key + "' is empty or used twice");
    for (const SHallNpc& n : npcs)
        if (!stations.insert(n.station).second)
            throw std::invalid_argument("hall: two NPCs at one station");
    for (const SHallSpot& s : spots)
        if (!taken.insert(s.spot).second)
            throw std::invalid_argument("hall: two parts at one spot");
    if (kFirstNpcTalk + static_cast<int>(npcs.size()) > kFirstSpot)
        throw std::invalid_argument("hall: too many NPCs");

    SRoom room;
    room.dwFloor = 0xFFB09878;  // sandstone, so the hall is told from the village
    room.dwWallsZ = 0xFF806850;
    room.dwWallsX = 0xFF7088A0;
    room.blocks = {SpotBlock(EHallSpot::Pond), SpotBlock(EHallSpot::Board)};
    AddRoomMap(f, kHallMap, room);

    testkit::SceneSpec s;
    s.mapFolder = "map00";
    s.mapFile = std::string(kHallMap) + ".x";
    s.records = {testkit::SceneRecordAt(0, 0, kHallArrivalZ, 0)};
    s.records[0].m_sInitSlot = 0;
    s.records[0].m_sInitFunc = kInit;
    // The chip sheets in first-use order, the host's first.
    auto chip = [&s](int nSheet) {
        for (size_t i = 0; i < s.chips.size(); ++i)
            if (s.chips[i] == ChrChipId(nSheet))
                return static_cast<int>(i);
        s.chips.push_back(ChrChipId(nSheet));
        s.patterns.push_back(ChrPatternId(nSheet));
        return static_cast<int>(s.chips.size() - 1);
    };
    s.npcs.push_back(testkit::SceneNpcAt(0, 0, kHallRowZ, 180, chip(kNpcSheet), -1, -1, 0, kHostTalk));
    s.npcNames.push_back(Sjis("世話役"));
    for (size_t i = 0; i < npcs.size(); ++i) {
        s.npcs.push_back(testkit::SceneNpcAt(HallStationX(npcs[i].station), 0, kHallRowZ, 180, chip(npcs[i].nChipSheet), -1,
                                             -1, 0, kFirstNpcTalk + static_cast<int>(i)));
        s.npcNames.push_back(Sjis(npcs[i].name));
    }
    for (size_t i = 0; i < spots.size(); ++i)
        s.points.push_back(SpotPoint(spots[i].spot, kFirstSpot + static_cast<int>(i)));

    const testkit::ScriptBytes file = testkit::BuildSceneFile(s, [&](testkit::ScriptAsm& a) {
        a.Function(kInit);
        a.Cmd("start_event", {0, kArrive});
        a.Cmd("end_thread");

        // The gifts once a game, then the arrival's own settings and the
        // autosave, as at the opening.
        a.Function(kArrive);
        const testkit::ScriptLabel given = a.NewLabel();
        a.Cmd("if", {testkit::ScriptExpr().Flag(kHallGiftFlag).Apply(testkit::ScriptExpr::NOT), given});
        for (const HallCode& c : gifts)
            c(a);
        a.Cmd("set_flag", {kHallGiftFlag});
        a.Bind(given);
        for (const HallCode& c : arrival)
            c(a);
        a.Cmd("system", {kSystemAutoSave, 0, 0, 0, 0, 0, 0, 0, 0});
        a.Cmd("end_thread");

        HostTalk(a, NPC_ACTOR_FIRST, lines);
        for (size_t i = 0; i < npcs.size(); ++i) {
            const int nActor = NPC_ACTOR_FIRST + 1 + static_cast<int>(i);
            a.Function(kFirstNpcTalk + static_cast<int>(i));
            a.Cmd("talk_begin", {nActor});
            a.Cmd("set_name", {Sjis(npcs[i].name)});
            if (npcs[i].talk)
                npcs[i].talk(a, nActor);
            a.Cmd("talk_end", {nActor});
            a.Cmd("end_thread");
        }
        for (size_t i = 0; i < spots.size(); ++i) {
            a.Function(kFirstSpot + static_cast<int>(i));
            if (spots[i].examine)
                spots[i].examine(a);
            a.Cmd("talk_end", {kNoActor});  // gives the field its control back
            a.Cmd("end_thread");
        }
    });
    f.archives.Put(kHallScene, "HALL._SN", file);

    // Record 0 (entry 100) is the way out: the front wall leads back to the
    // opening room's entry 101, beside its door.
    SMapEntry out = testkit::MapEntryBox({-1, 0, -7.5f}, {1, 2, -6.5f}, {0, 0, -6}, 0,
                                         static_cast<int32_t>(TITLE_NEW_GAME_MAP), 1);
    f.archives.Append(MAP_ENTRY_ARCHIVE, std::string(kHallMap) + "._en", testkit::BuildEntryFile({out}));
    f.leftOut.push_back(std::string(kHallMap) + "._EP");

    std::ofstream menu(f.dir + "hall_menu.txt");
    for (const SHallHostLine& l : lines)
        menu << l.key << '\n';
}

}  // namespace sample
