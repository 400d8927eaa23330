// The road a player walks first, on the generated sample program folder,
// through the real program of this build (road_run.h): start-up, the
// title, a new game, the field, a talk, a save and a load, and battles.
// A leg the program cannot walk yet is left out of the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/game_state_types.h"
#include "road/road_run.h"

namespace {

namespace fs = std::filesystem;
using namespace road;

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
// The talk's punctuation in its 16-pixel glyph cells: the first line's
// "、" and "。", the second line's "ー".
void TalkPunctuation(const SFrame& f)
{
    const struct {
        int x, y;
        const char* what;
    } cells[] = {{161, 360, "the first line's comma"}, {289, 360, "its full stop"}, {209, 384, "the long vowel mark"}};
    for (const auto& c : cells)
        EXPECT_GE(f.Light(c.x, c.y, c.x + 16, c.y + 15, 120), 5) << c.what;
}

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
          {"talk2",
           [](const SFrame& f) {
               EXPECT_GT(f.B(300, 420), f.R(300, 420)) << "the message window";
               TalkPunctuation(f);
           }},
          {"talked",
           [](const SFrame& f) {
               EXPECT_LT(f.B(300, 420), f.R(300, 420)) << "the window is closed: the wall shows";
               EXPECT_LT(TextPixels(f), 20);
               EXPECT_GT(f.Count(260, 100, 380, 220, LeaderBack), 10000);
           }}}},
        {"a cancel press opens the camp's bar, the pointer leaving it closes the bar, and the field stays playable",
         {"key Escape", "wait 30", "move 320 0", "wait 20", "move 520 314", "wait 40", "capture campasked"},
         {},
         {{"campasked",
           [](const SFrame& f) { EXPECT_GT(f.Count(260, 100, 380, 220, LeaderBack), 10000) << "the leader as he stood"; }}}},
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
        // The leader learns the sample's two crafts of level 1 here, each
        // told in a window of its own.
        {"the result windows count the experience",
         {"wait 60", "capture result", "wait 120", "key Return", "wait 60", "key Return", "wait 60", "capture crafts",
          "key Return", "wait 60", "key Return", "wait 60", "capture kiral",
          "key Return", "wait 30", "capture drop", "key Return", "waitlog BattleFinish", "wait 100", "capture afterbattle"},
         {"BattleFinish ENd"},
         {{"result",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(360, 30, 640, 450, ResultWindow), 40000) << "the windows";
               EXPECT_GT(f.Light(480, 40, 620, 110, 180), 100) << "level and experience";
           }},
          {"crafts",
           [](const SFrame& f) { EXPECT_GT(f.Count(100, 210, 530, 270, ResultWindow), 15000) << "a learned craft's window"; }},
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

// The settings file written under the folder.
std::string SettingsPath(const fs::path& folder)
{
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename() == "vrn_win3.ini")
            return e.path().string();
    return {};
}

TEST(Road, FromStartUpThroughTheFieldATalkASaveALoadAndBattles)
{
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("road", Road(), 360.0, &run));
    std::map<std::string, SFrame>& frames = run.frames;
    const fs::path dir = run.dir;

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
        for (const SSave& save : AutoSaves(run))
            bFound = bFound || ((save.U32(offsetof(SGameState, m_wBattleCount)) & 0xFFFF) == 1 && save.Flag(100));
        EXPECT_TRUE(bFound) << "no autosave with the battle counted and the symbol's flag set";
    }
    // The settings name the slot last written and read.
    EXPECT_NE(ReadFile(SettingsPath(dir / "home")).find("LastAccessFile=0\r\n"), std::string::npos)
        << "LastAccessFile names slot 1";
}

}  // namespace
