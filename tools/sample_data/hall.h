// The hall: the sample's room of side roads, scene 0x210002 on the map
// "SMPL02". A door in the front right corner of the opening room leads in
// (entry 0, the arrival); the exit in the hall's front wall leads back.
// The host stands in front of the arrival: talking to her opens a menu of
// the lines the parts register. Other NPCs stand at fixed stations in a
// row beside her, and spots (the pond, the notice board) are examined.
//
// Each screen or game adds its pieces from a file of its own
// (hall_<topic>.cpp) that defines a part function, and one line in
// VRN_HALL_PARTS below. hall.cpp builds the scene from every part in list
// order and writes the host's lines by key to hall_menu.txt, where the
// road runs find them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace testkit {
class ScriptAsm;
}

namespace sample {

struct SFolder;

constexpr uint32_t kHallScene = 0x210002;

// Where an NPC of a part stands: a row beside the host, facing the
// arrival; one NPC a station.
enum class EHallStation { Exchange, Shop, Inn, Guide };
// What the party examines with the confirm key: one part a spot.
enum class EHallSpot { Pond, Board };

// The places (x, z) the road runs walk to. The leader arrives at x 0 facing
// the back wall (+z), the host 1.2 ahead of him; the stations stand in her
// row, 3 apart, so that one is in talk reach at a time from the arrival's
// line. The spots are examined from the side that faces the arrival,
// reached by walking up from that line at their x.
constexpr float kHallArrivalZ = -3.2f;
constexpr float kHallRowZ = -2.0f;
constexpr float HallStationX(EHallStation s)
{
    return s == EHallStation::Exchange ? -6.0f : s == EHallStation::Shop ? -3.0f : s == EHallStation::Inn ? 3.0f : 6.0f;
}
constexpr float HallSpotX(EHallSpot s) { return s == EHallSpot::Pond ? 4.5f : -4.5f; }
// The z of the side of the spot's block that faces the arrival.
constexpr float HallSpotFrontZ(EHallSpot s) { return s == EHallSpot::Pond ? 3.0f : 7.0f; }

// Script code of a part, written where the hall puts it.
using HallCode = std::function<void(testkit::ScriptAsm&)>;

// A line of the host's menu.
struct SHallHostLine {
    std::string key;    // ASCII, unique: the road runs find the line by it
    std::string label;  // the line as shown (UTF-8; under 80 bytes in Shift-JIS)
    // Runs once the host's question has closed, her talk still on.
    HallCode action;
    // A line that starts a game: the work value that keeps the result
    // word (system work 69) after it; the talk then ends and the game is
    // autosaved. -1: none.
    int nResultWork = -1;
};

// An NPC at its station.
struct SHallNpc {
    EHallStation station;
    std::string name;    // UTF-8
    int nChipSheet = 2;  // the sheet n of ChrChipId (sample_data.h); 2 the village NPC's
    // The talk, between talk_begin and talk_end of the NPC (its actor).
    std::function<void(testkit::ScriptAsm&, int nActor)> talk;
};

struct SHallSpot {
    EHallSpot spot;
    HallCode examine;
};

// A part's pieces of the hall.
struct SHallPart {
    std::vector<SHallHostLine> host;
    std::vector<SHallNpc> npcs;
    std::vector<SHallSpot> spots;
    // The first arrival of a game only (items, money, flags, ...).
    std::vector<HallCode> gifts;
    // Every arrival through entry 0, after the gifts (settings of the scene).
    std::vector<HallCode> arrival;
};

// Work values the hall's own script uses, and the one a game's result
// word is kept in: one for each `system` sub-operation that starts a game.
// Work values belong to the scene (a scene change clears them): the
// autosave right after the game holds the result.
constexpr int kHallChoiceWork = 90;
constexpr int HallResultWork(int nSubOp) { return 96 + nSubOp; }
// The scenario flag set once the gifts are given (from 256 on, flags are
// kept across scenes).
constexpr int kHallGiftFlag = 300;

// Pages of text in the message window, closed after the last: '\n' ends a
// line, '\f' a page.
void HallSay(testkit::ScriptAsm& a, const std::string& utf8);
// A host line that starts the game of a `system` sub-operation with up to
// eight integer arguments, and keeps its result in HallResultWork(nSubOp).
SHallHostLine HallGameLine(const std::string& key, const std::string& label, int nSubOp,
                           std::initializer_list<int32_t> args = {});

// The parts, in the order of the host's lines and of the actors: one line
// each, X(function), the function defined in the part's own file.
#define VRN_HALL_PARTS(X) \
    X(HallWelcome)            \
    X(HallCamp)               \
    X(HallCasino)             \
    X(HallShooter)            \
    X(HallCookingBooks)       \
    X(HallShop)               \
    X(HallExchange)           \
    X(HallWorkshop)           \
    X(HallDice)

#define VRN_HALL_DECLARE_PART(fn) SHallPart fn(SFolder& f);
VRN_HALL_PARTS(VRN_HALL_DECLARE_PART)
#undef VRN_HALL_DECLARE_PART

}  // namespace sample
