// The road a player walks first, on the generated sample program folder,
// through the real program of this build: offscreen video, dummy audio, a
// temporary user folder, an input script on the fixed-step clock. Each leg
// of the road adds its script lines, the log lines it must reach and the
// checks of the frames it captures; the road is one run of the program.
// A leg the program cannot walk yet is left out of the table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "platform/image_reader.h"

namespace {

namespace fs = std::filesystem;

struct SFrame {
    vrn_d3dx::Image image;
    int R(int x, int y) const { return static_cast<int>((At(x, y) >> 16) & 0xFF); }
    int G(int x, int y) const { return static_cast<int>((At(x, y) >> 8) & 0xFF); }
    int B(int x, int y) const { return static_cast<int>(At(x, y) & 0xFF); }
    DWORD At(int x, int y) const { return image.argb[static_cast<size_t>(y) * image.width + static_cast<size_t>(x)]; }
    // Pixels of the rectangle (x0, y0)-(x1, y1) whose every channel is at least nLevel.
    int Light(int x0, int y0, int x1, int y1, int nLevel = 200) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += R(x, y) >= nLevel && G(x, y) >= nLevel && B(x, y) >= nLevel;
        return n;
    }
    // Pixels of the rectangle whose colour passes the test.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(int r, int g, int b)>& is) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += is(R(x, y), G(x, y), B(x, y));
        return n;
    }
    // The mean x of the pixels of the whole frame whose colour passes the
    // test, -1 when there is none.
    int MeanX(const std::function<bool(int r, int g, int b)>& is) const
    {
        long long sum = 0, n = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (is(R(x, y), G(x, y), B(x, y))) {
                    sum += x;
                    ++n;
                }
        return n ? static_cast<int>(sum / n) : -1;
    }
    bool Uniform() const
    {
        for (DWORD c : image.argb)
            if ((c & 0xFFFFFF) != (image.argb[0] & 0xFFFFFF))
                return false;
        return true;
    }
};

struct SLeg {
    const char* pszName;
    // Script lines; "capture NAME" writes NAME.png of the frame after it.
    std::vector<std::string> script;
    // Log lines the program must have written by the end of the leg.
    std::vector<std::string> log;
    // Checks of the captured frames, by capture name.
    std::vector<std::pair<std::string, std::function<void(const SFrame&)>>> frames;
    // Files the program must have written into the user folder, with
    // their size (0: any).
    std::vector<std::pair<std::string, uintmax_t>> written = {};
};

// The colours of the sample's pictures as the field draws them: the floor,
// the chips of the party leader (blue seen from behind, cyan facing right)
// and the NPC (orange facing the party, magenta turned to the save point).
bool Floor(int r, int g, int b) { return g > r + 20 && g > b + 20 && g < 200; }
bool LeaderBack(int r, int g, int b) { return b > 200 && r < 40 && g < 40; }
bool LeaderRight(int r, int g, int b) { return b > 200 && g > 200 && r < 40; }
bool NpcFacing(int r, int g, int b) { return r > 110 && g > 40 && g < 100 && b < 30; }
bool NpcTurned(int r, int g, int b) { return r > 200 && b > 200 && g < 40; }
// The battle map's stone floor, and the weak monster's chip (yellow in
// every direction).
bool BattleFloor(int r, int g, int b) { return std::abs(r - 140) < 16 && std::abs(g - 128) < 16 && std::abs(b - 112) < 16; }
bool WeakMonster(int r, int g, int b) { return r > 200 && g > 200 && b < 40; }
// The sample's hit effect (a magenta flash), and the white and red of the
// battle's damage numbers.
bool HitFlash(int r, int g, int b) { return r > 200 && b > 200 && g < 100; }
bool White(int r, int g, int b) { return r >= 225 && g >= 225 && b >= 225; }
bool Red(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
// The battle map's floor in the darkened still of the game-over screen.
bool DarkFloor(int r, int g, int b) { return r > 40 && r < 110 && r > b + 8 && g > b; }
// The leader's face on the battle's party panel, and the result windows.
bool Face(int r, int g, int b) { return r > 180 && g > 100 && g < 160 && b < 100; }
bool ResultWindow(int r, int g, int b) { return b > r + 10 && b > 40 && r < 90; }
// The leader's HP gauge on the battle's party panel: yellow while it is
// full, red where it has just fallen.
int HpFull(const SFrame& f)
{
    return f.Count(80, 429, 160, 438, [](int r, int g, int b) { return r > 200 && g > 150 && b < 60; });
}
int HpFalling(const SFrame& f)
{
    return f.Count(80, 429, 160, 438, [](int r, int g, int b) { return r > 200 && g < 40 && b < 40; });
}
// Pixels of that colour where the weak monster stands in its battle, down to
// its HP gauge.
int MonsterArea(const SFrame& f, bool (*is)(int, int, int)) { return f.Count(200, 80, 340, 200, is); }
// The battle's message box with its green text.
void BattleMessage(const SFrame& f)
{
    EXPECT_GT(f.Count(185, 192, 455, 288, ResultWindow), 15000) << "the message box";
    EXPECT_GT(f.Count(200, 225, 400, 255, [](int r, int g, int b) { return g > r + 30 && g > b + 30; }), 200)
        << "its text";
}
// The game-over screen: its picture's red lettering and the retry menu
// with the row nRow (0 retry, 1 title) chosen.
void GameOverScreen(const SFrame& f, int nRow)
{
    EXPECT_GT(f.Count(180, 170, 460, 230, [](int r, int g, int b) { return r > 180 && g < 100 && b < 100; }), 1500)
        << "the game-over picture";
    EXPECT_GT(f.Count(248, 296, 392, 368, ResultWindow), 5000) << "the retry menu";
    auto chosen = [&f](int y) {
        return f.Count(250, y, 390, y + 19, [](int r, int g, int b) { return b > 150 && r < 120 && g < 150; });
    };
    const int ys[2] = {312, 333};
    EXPECT_GT(chosen(ys[nRow]), 200) << "the chosen row";
    EXPECT_LT(chosen(ys[1 - nRow]), 60) << "the other row";
}
// The title screen's picture and its four labelled buttons.
void TitleScreen(const SFrame& f)
{
    EXPECT_GT(f.B(20, 20), f.R(20, 20) + 20);
    for (int y : {314, 348, 382, 416})
        EXPECT_GT(f.Light(460, y - 12, 580, y + 12), 40) << "button at y " << y;
}
// Light glyph pixels of the message window's text lines.
int TextPixels(const SFrame& f) { return f.Light(90, 330, 560, 400, 200); }

constexpr uintmax_t kSaveFileSize = 167792;

// The legs, in the order the player walks them. Points are on the 640 x 480
// screen; the title's four buttons stand at x 520, y 314 to 416.
std::vector<SLeg> Road()
{
    return {
        {"start-up and the logo movie",
         {"waitlog MovieStart 2", "wait 15", "capture logo"},
         {"LoadResources : Success!", "PlayBgm(184, 0)"},
         {{"logo",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               // Letterboxed: black above y = 80, the picture below it.
               EXPECT_EQ(f.Light(0, 0, 640, 70, 16), 0);
               EXPECT_GT(f.B(320, 380), f.R(320, 380));
               // The white "LOGO" in the middle.
               EXPECT_GT(f.Light(200, 170, 440, 240), 300);
           }}}},
        {"the title after its intro",
         {"waitlog PlayBgm(200", "wait 150", "capture title"},
         {"MovieEnd() MOVIE_STATE_SLEEP", "PlayBgm(200, 0)"},
         {{"title",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               // The blue title picture behind everything.
               EXPECT_GT(f.B(20, 20), f.R(20, 20) + 20);
               // The logo's gold edge and its white lettering.
               EXPECT_GT(f.R(266, 100), 180);
               EXPECT_LT(f.B(266, 100), 140);
               EXPECT_GT(f.Light(300, 50, 600, 100), 200);
               // Four labelled buttons.
               for (int y : {314, 348, 382, 416})
                   EXPECT_GT(f.Light(460, y - 12, 580, y + 12), 40) << "button at y " << y;
           }}}},
        {"a new game: both carry-over offers find nothing",
         {"click left 520 314", "waitlog Main loop start", "wait 30"},
         {"GameClearSaveData is not found", "SecondChapterSaveData is not found", "Main loop start"},
         {}},
        {"the opening scene: its place-name window and the autosave",
         {"capture opening"},
         {"Entry( File[2103bc], EntryNo[100])", "CScript:Entry() Success!", "LoadChrChip:file[270100] base[0]"},
         {{"opening",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               // The place name in white on the window at the top middle.
               EXPECT_GT(f.Light(260, 70, 380, 100), 60);
               EXPECT_GT(f.B(300, 105), f.R(300, 105)) << "the window's blue frame";
           }}},
         {{"Auto0.sav", kSaveFileSize}}},
        {"the field: the map, the party leader and the NPC",
         {"wait 60", "capture field"},
         {"FirstDraw OK"},
         {{"field",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               EXPECT_GT(f.Count(0, 240, 640, 330, Floor), 20000) << "the floor";
               EXPECT_GT(f.Count(260, 100, 380, 220, LeaderBack), 10000) << "the leader from behind";
               EXPECT_GT(f.Count(250, 50, 390, 100, NpcFacing), 2000) << "the NPC behind the leader";
           }}}},
        {"a talk: the text typed out, then the window closes",
         {"key Return", "wait 3", "capture talk1", "wait 6", "capture talk2", "wait 40", "key Return", "wait 30",
          "key Return", "wait 30", "capture talked"},
         {},
         {{"talk1",
           [](const SFrame& f) {
               EXPECT_GT(f.B(300, 420), f.R(300, 420)) << "the message window";
               EXPECT_GT(TextPixels(f), 20) << "the first glyphs";
           }},
          {"talk2", [](const SFrame& f) { EXPECT_GT(f.B(300, 420), f.R(300, 420)) << "the message window"; }},
          {"talked",
           [](const SFrame& f) {
               EXPECT_LT(f.B(300, 420), f.R(300, 420)) << "the window is closed: the wall shows";
               EXPECT_LT(TextPixels(f), 20);
               EXPECT_GT(f.Count(260, 100, 380, 220, LeaderBack), 10000);
           }}}},
        {"walking to the save point: the chip turns and moves, the view follows",
         {"down Right", "wait 4", "capture walk", "wait 3", "up Right", "wait 20", "capture savepoint"},
         {},
         {{"walk",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, LeaderRight), 10000) << "the leader faces right";
               // The camera keeps the leader near the middle of the screen.
               const int x = f.MeanX(LeaderRight);
               EXPECT_GT(x, 240);
               EXPECT_LT(x, 400);
           }},
          {"savepoint",
           [](const SFrame& f) {
               // The NPC has stayed where it stood and the view has moved
               // right with the leader: the NPC is left of the middle.
               EXPECT_LT(f.MeanX(NpcFacing), 300);
               EXPECT_GT(f.Count(0, 0, 640, 480, LeaderRight), 10000);
           }}}},
        {"the save screen writes slot 1",
         {"key Return", "wait 40", "capture savescreen", "key Return", "wait 40", "key Escape 1", "wait 40",
          "capture saved"},
         {},
         {{"savescreen",
           [](const SFrame& f) {
               EXPECT_FALSE(f.Uniform());
               EXPECT_GT(f.Light(330, 130, 600, 450, 160), 500) << "the list's lettering";
           }},
          {"saved",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, LeaderRight), 10000);
               EXPECT_GT(f.Count(0, 0, 640, 480, NpcTurned), 2000) << "the NPC turned to the save point";
           }}},
         {{"SVDAT001.SAV", kSaveFileSize}}},
        {"back to the title through the way on the left",
         {"key Left 40", "waitlog PlayBgm(200", "wait 150", "capture title2"},
         {},
         {{"title2", TitleScreen}}},
        {"loading slot 1 puts the party back at the save point",
         {"click left 520 348", "wait 60", "capture loadscreen", "key Return", "waitlog Main loop start", "wait 120",
          "capture loaded"},
         {},
         {{"loadscreen", [](const SFrame& f) { EXPECT_GT(f.Light(330, 130, 600, 450, 160), 500); }},
          {"loaded",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, LeaderRight), 5000) << "the leader as saved";
               EXPECT_GT(f.Count(0, 0, 640, 480, NpcTurned), 1000) << "the NPC as saved";
               EXPECT_EQ(f.Count(0, 0, 640, 480, LeaderBack), 0);
           }}}},
        {"walking up, then right into the weak monster symbol starts the encounter",
         {"down Up", "wait 14", "up Up", "wait 3", "capture symbol", "down Right", "waitlog BattleEntry No[1]",
          "up Right", "wait 3", "capture encounter"},
         {"BattleEntry No[1]"},
         {{"symbol",
           [](const SFrame& f) {
               // The leader walks away from the camera; the symbol stands
               // ahead on the right.
               EXPECT_GT(f.Count(200, 50, 440, 260, LeaderBack), 10000);
               EXPECT_GT(f.Count(330, 0, 640, 260, WeakMonster), 5000) << "the weak symbol";
           }},
          {"encounter",
           [](const SFrame& f) {
               // The encounter picture: dark blue stripes over the whole screen.
               EXPECT_FALSE(f.Uniform());
               EXPECT_GT(f.B(320, 240), f.R(320, 240) + 20);
               EXPECT_LT(f.Count(0, 0, 640, 480, Floor), 10000) << "the field is gone";
           }}}},
        {"the battle opens on its map with both sides on the grid",
         {"waitlog LoadBattleMapHit", "wait 100", "capture battle"},
         {"Battle Entry 1", "CBattle::LoadBattleMapHit(BM0101.bmh)", "PlayBgm(159, 0)",
          "Battle: StatusDataLoad Chr[0]", "Battle: StatusDataLoad Chr[8]"},
         {{"battle",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, BattleFloor), 150000) << "the battle map's floor";
               // The leader's chip, in whichever direction colour it faces.
               EXPECT_GT(f.Count(0, 0, 640, 480,
                                 [](int r, int g, int b) {
                                     return std::max({r, g, b}) > 200 && std::min({r, g, b}) < 40 &&
                                            !WeakMonster(r, g, b);
                                 }),
                         2000)
                   << "the party leader";
               EXPECT_GT(f.Count(0, 0, 640, 480, WeakMonster), 3000) << "the monster";
           }}}},
        {"the party's turn: the command ring beside the turn bar and the party's panel",
         {"wait 60", "capture ring"},
         {},
         {{"ring",
           [](const SFrame& f) {
               EXPECT_LT(f.Count(450, 100, 630, 290, BattleFloor), 4000) << "the ring";
               EXPECT_LT(f.Count(5, 0, 50, 320, BattleFloor), 3000) << "the turn bar";
               EXPECT_GT(f.Count(0, 380, 100, 480, Face), 1500) << "the leader's face on the panel";
           }}}},
        {"the ring's attack, its target confirmed with the grid cursor, and the blow: its damage number, then "
         "the hit effect on the monster",
         {"key Return", "wait 30", "capture target", "key Return", "wait 4", "capture damage", "wait 5", "capture hit",
          "wait 21"},
         {},
         {{"target",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(450, 100, 630, 290, BattleFloor), 6000) << "the ring has closed";
               EXPECT_GT(f.Count(0, 0, 640, 480, WeakMonster), 2000);
           }},
          {"damage",
           [](const SFrame& f) {
               // White digits in a red outline over the monster (the red
               // of its HP gauge alone is some 400 pixels).
               EXPECT_GT(MonsterArea(f, White), 150) << "the damage number's digits";
               EXPECT_GT(MonsterArea(f, Red), 1000) << "their outline";
           }},
          {"hit",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, WeakMonster), 2000) << "the monster, struck";
               EXPECT_GT(MonsterArea(f, HitFlash), 500) << "the hit effect's flash on it";
           }}}},
        {"the result windows count the experience",
         {"wait 60", "capture result", "wait 120", "key Return", "wait 60", "key Return", "wait 60", "capture kiral",
          "key Return", "wait 30", "capture drop", "key Return", "waitlog BattleFinish", "wait 100", "capture afterbattle"},
         {"BattleFinish ENd"},
         {{"result",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(360, 30, 640, 450, ResultWindow), 40000) << "the windows";
               EXPECT_GT(f.Light(480, 40, 620, 110, 180), 100) << "level and experience";
           }},
          {"kiral", [](const SFrame& f) { EXPECT_GT(f.Count(360, 140, 640, 340, ResultWindow), 20000); }},
          {"drop",
           [](const SFrame& f) {
               // The item window over the others: the monster's drop, its
               // name in red, then the lettering of what was got.
               EXPECT_GT(f.Count(100, 210, 530, 280, ResultWindow), 15000) << "the item window";
               EXPECT_GT(f.Count(130, 245, 215, 268, [](int r, int g, int b) { return r > 180 && g < 120 && b < 100; }),
                         80)
                   << "the item's name";
               EXPECT_GT(f.Light(240, 245, 345, 268), 100) << "its text";
           }},
          {"afterbattle",
           [](const SFrame& f) {
               // Back in the field, the leader as he stood; the weak symbol
               // that stood ahead on the right is gone.
               EXPECT_GT(f.Count(0, 0, 640, 480, Floor), 50000);
               EXPECT_GT(f.Count(0, 0, 640, 480, LeaderRight), 5000);
               EXPECT_EQ(f.Count(0, 0, 640, 480, WeakMonster), 0) << "the weak symbol";
           }}}},
        {"the strong symbol's battle: the ring's run command, and the party retreats",
         {"down Up", "wait 6", "up Up", "down Left", "waitlog BattleEntry No[2]", "up Left", "waitlog LoadBattleMapHit",
          "wait 160", "key Up", "wait 10", "capture run", "key Return", "wait 60", "capture retreat", "key Return",
          "waitlog BattleFinish", "wait 60", "capture stunned"},
         {"BattleEntry No[2]", "Battle Entry 2"},
         {{"run", [](const SFrame& f) { EXPECT_LT(f.Count(450, 100, 630, 290, BattleFloor), 4000) << "the ring"; }},
          {"retreat", BattleMessage},
          {"stunned",
           [](const SFrame& f) {
               // Back in the field, still touching the symbol, no battle.
               EXPECT_GT(f.Count(0, 0, 640, 480, Floor), 50000);
               EXPECT_EQ(f.Count(0, 0, 640, 480, BattleFloor), 0);
           }}}},
        {"once the stun ends the same symbol starts its battle again",
         {"waitlog BattleEntry No[2]", "waitlog LoadBattleMapHit", "wait 100", "capture again"},
         {},
         {{"again", [](const SFrame& f) { EXPECT_GT(f.Count(0, 0, 640, 480, BattleFloor), 50000); }}}},
        {"the strong monster fells the party: its message, then the game-over picture and the retry menu",
         {"wait 60", "capture ring2", "key Return", "wait 30", "key Return", "wait 60", "capture blow", "wait 240",
          "capture wiped", "key Return", "wait 3", "capture darkening", "wait 127", "capture gameover"},
         {},
         {{"ring2",
           [](const SFrame& f) {
               EXPECT_LT(f.Count(450, 100, 630, 290, BattleFloor), 4000) << "the ring";
               EXPECT_GT(HpFull(f), 200) << "the leader unhurt";
           }},
          {"blow", [](const SFrame& f) { EXPECT_GT(HpFalling(f), 200) << "the leader's HP falls"; }},
          {"wiped", BattleMessage},
          {"darkening",
           [](const SFrame& f) {
               // The battle's last still, darkened, under the game-over
               // picture as it comes in.
               EXPECT_LT(f.Count(0, 0, 640, 480, BattleFloor), 1000) << "the still is darkened";
               EXPECT_GT(f.Count(0, 380, 640, 480, DarkFloor), 20000) << "the battle's floor, darkened";
               EXPECT_GT(f.Count(180, 170, 460, 230, [](int r, int g, int b) { return r > g + 40; }), 1000)
                   << "the picture's lettering coming in";
           }},
          {"gameover",
           [](const SFrame& f) {
               GameOverScreen(f, 0);
               EXPECT_LT(f.Count(0, 380, 640, 480, DarkFloor), 1000) << "the picture covers the still";
           }}}},
        {"retry starts the same battle again with the party as it was",
         {"key Return", "waitlog Battle Entry 2", "waitlog LoadBattleMapHit", "wait 100", "capture retried"},
         {},
         {{"retried",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(0, 0, 640, 480, BattleFloor), 50000);
               EXPECT_GT(f.Count(0, 380, 100, 480, Face), 1500) << "the leader's face on the panel";
               EXPECT_GT(HpFull(f), 200) << "the leader's HP full again";
               EXPECT_EQ(HpFalling(f), 0);
           }}}},
        {"a second defeat, and the menu's other row returns to the title",
         {"wait 60", "key Return", "wait 30", "key Return", "wait 300", "capture wiped2", "key Return", "wait 130",
          "key Down", "wait 10", "capture titlechoice", "key Return", "waitlog PlayBgm(200", "wait 150",
          "capture title3"},
         {},
         {{"wiped2", BattleMessage},
          {"titlechoice", [](const SFrame& f) { GameOverScreen(f, 1); }},
          {"title3", TitleScreen}}},
    };
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The size of the file of that name written somewhere under the folder,
// 0 when there is none.
uintmax_t WrittenSize(const fs::path& folder, const std::string& name)
{
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() == name)
            return e.file_size();
    return 0;
}

// The settings file written under the folder.
std::string SettingsPath(const fs::path& folder)
{
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() == "vrn_win3.ini")
            return e.path().string();
    return {};
}

// The mean absolute difference of two frames over every channel, 0 to 255.
double MeanDifference(const SFrame& a, const SFrame& b)
{
    if (a.image.argb.size() != b.image.argb.size() || a.image.argb.empty())
        return 255.0;
    double sum = 0;
    for (size_t i = 0; i < a.image.argb.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            sum += std::abs(static_cast<int>((a.image.argb[i] >> s) & 0xFF) - static_cast<int>((b.image.argb[i] >> s) & 0xFF));
    return sum / (3.0 * static_cast<double>(a.image.argb.size()));
}

// Log lines that report a load failure.
bool IsLoadFailure(const std::string& line)
{
    for (const char* p : {"is not found", "Failed", "failed", "Err", "not BZ DATA", "が読めない", "is not loaded"})
        if (line.find(p) != std::string::npos)
            return true;
    return false;
}

TEST(Road, FromStartUpThroughTheFieldATalkASaveALoadAndBattles)
{
    const char* work = std::getenv("VRN_TEST_WORK");
    const fs::path dir = fs::absolute(fs::path(work ? work : ".") / "road");
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    fs::permissions(dir / "home", fs::perms::owner_all);

    const std::vector<SLeg> legs = Road();
    std::string script = "timeout 3000\n";
    for (const SLeg& leg : legs) {
        script += "# " + std::string(leg.pszName) + "\n";
        for (const std::string& line : leg.script)
            script += (line.rfind("capture ", 0) == 0 ? line + ".png" : line) + "\n";
    }
    script += "quit\n";
    std::ofstream(dir / "road.txt") << script;

    const std::string home = (dir / "home").string();
    const std::string cmd = "cd " + dir.string() + " && HOME=" + home + " XDG_DATA_HOME=" + home +
                            " XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                            " ASAN_OPTIONS= SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VRN_INPUT_SCRIPT=" +
                            (dir / "road.txt").string() + " timeout 480 " VRN_WIN3_PATH " " VRN_SAMPLE_DATA_DIR
                            " /WINDOW_MODE /LOG 2>&1";
    auto Now = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    };
    const double start = Now();
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 256> buf;
    while (fgets(buf.data(), buf.size(), p))
        out += buf.data();
    const int status = pclose(p);
    const double seconds = Now() - start;

    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    EXPECT_EQ(out.find("input script:"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("runtime error"), std::string::npos) << out;
    EXPECT_LT(seconds, 360.0) << "the road took too long";

    // The log's lines (Shift-JIS, as this program's literals).
    std::vector<std::string> lines;
    {
        std::istringstream in(ReadFile((dir / "VRN_WIN.LOG").string()));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }
    ASSERT_FALSE(lines.empty()) << "no log written";
    std::map<std::string, SFrame> frames;
    auto Logged = [&lines](const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    for (const SLeg& leg : legs) {
        SCOPED_TRACE(leg.pszName);
        for (const std::string& text : leg.log)
            EXPECT_TRUE(Logged(text)) << "no log line with \"" << text << "\"";
        for (const auto& [name, size] : leg.written) {
            const uintmax_t n = WrittenSize(dir / "home", name);
            EXPECT_GT(n, 0u) << name << " not written";
            if (size) {
                EXPECT_EQ(n, size) << name;
            }
        }
        for (const auto& [name, check] : leg.frames) {
            SCOPED_TRACE(name);
            const std::string png = ReadFile((dir / (name + ".png")).string());
            SFrame& frame = frames[name];
            std::string error;
            ASSERT_TRUE(vrn_d3dx::DecodeImage(reinterpret_cast<const BYTE*>(png.data()), png.size(), &frame.image,
                                              &error))
                << error;
            ASSERT_EQ(frame.image.width, 640u);
            ASSERT_EQ(frame.image.height, 480u);
            check(frame);
        }
    }

    // Frames of different legs against each other.
    EXPECT_GT(TextPixels(frames["talk2"]), TextPixels(frames["talk1"]) + 20) << "the text is typed out";
    EXPECT_LT(MeanDifference(frames["loaded"], frames["saved"]), 2.0) << "the load puts the view back";
    EXPECT_GT(MeanDifference(frames["loaded"], frames["field"]), 10.0) << "the party is not where it arrived";
    EXPECT_EQ(HpFull(frames["retried"]), HpFull(frames["again"])) << "the retry's HP gauge as at the first start";
    EXPECT_LT(MeanDifference(frames["retried"], frames["again"]), 2.0) << "the retry opens as the first start did";
    // The autosave written after the won battle holds the battle count and
    // the weak symbol's scenario flag (100).
    {
        bool bFound = false;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir / "home")) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file() || name.rfind("Auto", 0) != 0)
                continue;
            const std::string save = ReadFile(e.path().string());
            if (save.size() != sizeof(SGameState))
                continue;
            auto at = [&save](size_t i) { return static_cast<unsigned char>(save[i]); };
            const size_t count = offsetof(SGameState, m_wBattleCount);
            const size_t flags = offsetof(SGameState, m_byScenarioFlags);
            bFound = bFound || ((at(count) | at(count + 1) << 8) == 1 && (at(flags + 100 / 8) >> (100 % 8) & 1));
        }
        EXPECT_TRUE(bFound) << "no autosave with the battle counted and the symbol's flag set";
    }
    // The settings name the slot last written and read.
    EXPECT_NE(ReadFile(SettingsPath(dir / "home")).find("LastAccessFile=0\r\n"), std::string::npos)
        << "LastAccessFile names slot 1";

    // Load failures only of what the sample leaves out on purpose.
    std::vector<std::string> allowed;
    {
        std::istringstream in(ReadFile(VRN_SAMPLE_DATA_DIR "/left_out.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                allowed.push_back(line);
    }
    ASSERT_FALSE(allowed.empty());
    // The carry-over offers of a new game find nothing on an empty user folder.
    allowed.push_back("GameClearSaveData is not found");
    allowed.push_back("SecondChapterSaveData is not found");
    // A first start has no settings file yet and takes the default mode.
    allowed.push_back("Setting from config data is Failed!");
    for (const std::string& line : lines) {
        if (!IsLoadFailure(line))
            continue;
        bool bAllowed = false;
        for (const std::string& a : allowed)
            bAllowed = bAllowed || line.find(a) != std::string::npos;
        EXPECT_TRUE(bAllowed) << "load failure: " << line;
    }
}

}  // namespace
