// The input-script reader: composite commands come out as their steps,
// and a script that does not read names its line.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input_script.h"

namespace {

using K = SInputCommand::EKind;

// Feeds whole scripts to ParseInputScript and compares the resulting command list, or the error
// text, with a table. An SStep is the expected form of one command: its fields are matched against
// kind, nA, nB and strText, and a number left out must come back as 0. One script covers reading
// and expansion, and a table of short scripts covers refusals.
struct SStep {
    K kind;
    int a = 0, b = 0;
    const char* text = "";
};

TEST(InputScript, ReadsCommandsAndExpandsComposites)
{
    const char* script =
        "# a comment line\n"
        "step 16.667\n"
        "timeout 90   # trailing comment\n"
        "\n"
        "wait 3\n"
        "waitlog  PlayBgm(200, 0) \r\n"
        "key Return\n"
        "key Left_Ctrl 5\n"
        "click left 100 200\n"
        "click right\n"
        "move 639 479\n"
        "capture shots/a b.png\n"
        "devicelost\n"
        "resize 1000 600\n"
        "window 1280 1024\n"
        "quit\n";
    std::vector<SInputCommand> cmds;
    std::string error;
    ASSERT_TRUE(ParseInputScript(script, &cmds, &error)) << error;
    // A step is counted in thousandths, so 16.667 becomes 16667. A key or click without a hold
    // time waits 2 between down and up, "key Left_Ctrl 5" waits 5, and a click moves the pointer
    // first only if it names a point. Waitlog loses the blanks and the carriage return around its
    // text, while the blank inside the capture path stays.
    const SStep want[] = {
        {K::Step, 16667},
        {K::Timeout, 90},
        {K::Wait, 3},
        {K::WaitLog, 0, 0, "PlayBgm(200, 0)"},
        {K::KeyDown, SDL_SCANCODE_RETURN},
        {K::Wait, 2},
        {K::KeyUp, SDL_SCANCODE_RETURN},
        {K::KeyDown, SDL_SCANCODE_LCTRL},
        {K::Wait, 5},
        {K::KeyUp, SDL_SCANCODE_LCTRL},
        {K::Move, 100, 200},
        {K::Press, SDL_BUTTON_LEFT},
        {K::Wait, 2},
        {K::Release, SDL_BUTTON_LEFT},
        {K::Press, SDL_BUTTON_RIGHT},
        {K::Wait, 2},
        {K::Release, SDL_BUTTON_RIGHT},
        {K::Move, 639, 479},
        {K::Capture, 0, 0, "shots/a b.png"},
        {K::DeviceLost},
        {K::Resize, 1000, 600},
        {K::WindowSize, 1280, 1024},
        {K::Quit},
    };
    // The counts must agree before the loop, which indexes want by the position in cmds.
    ASSERT_EQ(cmds.size(), std::size(want));
    for (size_t i = 0; i < cmds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cmds[i].kind, want[i].kind);
        EXPECT_EQ(cmds[i].nA, want[i].a);
        EXPECT_EQ(cmds[i].nB, want[i].b);
        EXPECT_EQ(cmds[i].strText, want[i].text);
    }
    // Comment and blank lines count too: quit is the 16th line of the script though it is the 23rd
    // command.
    EXPECT_EQ(cmds.back().nLine, 16);
}

TEST(InputScript, RefusesWhatDoesNotReadWithItsLine)
{
    // Several cases sit right at a limit: x 640 is refused where the test above accepts 639, and y
    // 480 where it accepts 479. The 14-digit wait is too large for a 32-bit integer. A nan
    // compares false with everything, so a check that only asks whether a value is too small or
    // too large would let it through.
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"jump 3\n", "line 1: unknown command 'jump'"},
        {"wait 1\nwait\n", "line 2: wait takes"},
        {"wait -1\n", "line 1: wait takes"},
        {"wait 1000001\n", "line 1: wait takes"},
        {"wait 99999999999999\n", "line 1: wait takes"},
        {"timeout 0\n", "line 1: timeout takes"},
        {"step 0\n", "line 1: step must lie"},
        {"step 1ms\n", "line 1: step must lie"},
        {"step nan\n", "line 1: step must lie"},
        {"move 640 10\n", "line 1: move takes"},
        {"move 10\n", "line 1: move takes"},
        {"key NoSuchKey\n", "line 1: unknown key 'NoSuchKey'"},
        {"key Return 0\n", "line 1: frames to hold"},
        {"down\n", "line 1: down takes a key name"},
        {"press middle\n", "line 1: press takes left or right"},
        {"click left 10\n", "line 1: click takes"},
        {"click left 10 480\n", "line 1: click takes a point"},
        {"waitlog\n", "line 1: waitlog needs"},
        {"capture   \n", "line 1: capture needs"},
        {"quit now\n", "line 1: quit takes nothing"},
        {"devicelost 1\n", "line 1: devicelost takes nothing"},
        {"resize 1000\n", "line 1: resize takes a width and a height"},
        {"resize 63 600\n", "line 1: resize takes a width and a height"},
        {"window 640 8193\n", "line 1: window takes a width and a height"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The list starts with one command, so a parser that cleared it or added to it before
        // failing would be noticed.
        std::vector<SInputCommand> cmds = {SInputCommand{K::Quit}};
        std::string error;
        EXPECT_FALSE(ParseInputScript(c.script, &cmds, &error));
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix; the rest of the message may change freely.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(cmds.size(), 1u) << "a refused script leaves the output alone";
    }
}

}  // namespace
