// Cooking, the book and the notebook on the road: in the hall, whose first
// arrival gives the recipe book, the notebooks, the book and ingredients,
// the notebook key opens the record page, a row turns its pages, the
// investigation's and the episode's double pages are tabs away, and cancel
// returns to the field; the cooking key opens the recipe list and one dish
// is made into an item; the book used from the camp's item page shows its
// first page and a confirm turns to the second; the camp's data page saves
// to slot 2, whose file holds the dish.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "road/road_run.h"
#include "sample_data/sample_data.h"

namespace {

using namespace road;

constexpr int kIngredientsGiven = 5;  // as the hall's gift has them

// The sample's paper of the notebook's pages and of the book's page, and the
// lighter white of a page turning over it.
bool Paper(int r, int g, int b) { return r >= 195 && r <= 215 && g >= 176 && g <= 198 && b >= 126 && b <= 150; }
bool TurningPage(int r, int g, int b) { return r >= 212 && g >= 196 && b >= 165 && r < 250; }
// Dark glyphs written on paper.
bool Ink(int r, int g, int b) { return r < 100 && g < 100 && b < 100; }
// The stew's orange, and the plate's white.
bool Stew(int r, int g, int b) { return std::abs(r - 208) < 16 && std::abs(g - 128) < 16 && std::abs(b - 48) < 16; }
bool Plate(int r, int g, int b) { return r > 215 && g > 215 && b > 225; }

void NotebookOpen(const SFrame& f)
{
    EXPECT_GT(f.Count(100, 30, 620, 460, Paper), 120000) << "the book's two pages";
    EXPECT_LT(f.Count(0, 0, 640, 480, HallFloor), 200) << "nothing of the hall";
}
void InTheHall(const SFrame& f) { EXPECT_GT(f.Count(0, 200, 640, 330, HallFloor), 20000) << "the hall's floor"; }

std::vector<SLeg> CookingBooksRoad()
{
    std::vector<SLeg> legs = NewGameLegs();
    AddLegs(&legs, IntoHallLegs());
    AddLegs(&legs, {
        {"the notebook key opens the record page; two tabs on, the investigation's double page",
         Concat({{"key B", "wait 40", "capture record", "key Down", "wait 5", "key Return 1", "wait 2", "capture recordturn", "wait 30"},
                 Keys({"Right"}, 30), {"key Right 1", "wait 2", "capture turning", "wait 40", "capture quest"},
                 Keys({"Right"}, 40), {"capture episode", "key Escape", "wait 40", "capture noteclosed"}}),
         {"Schedule Start"},
         {{"record",
           [](const SFrame& f) {
               NotebookOpen(f);
               EXPECT_GT(f.Count(150, 240, 300, 420, Ink), 300) << "the record's memo lines and battle counters";
               EXPECT_GT(f.Count(370, 60, 600, 100, Ink), 150) << "the memo page";
           }},
          {"recordturn",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(130, 20, 610, 460, TurningPage), 20000) << "pages turning to the next record row";
           }},
          {"turning",
           [](const SFrame& f) { EXPECT_GT(f.Count(130, 20, 610, 460, TurningPage), 20000) << "pages turning"; }},
          {"quest",
           [](const SFrame& f) {
               NotebookOpen(f);
               EXPECT_LT(f.Count(130, 20, 610, 460, TurningPage), 500) << "the turns have ended";
               EXPECT_GT(f.Count(160, 74, 240, 96, Ink), 100) << "the investigation's title";
               EXPECT_GT(f.Count(370, 64, 540, 84, Ink), 150) << "its first step on the right page";
               EXPECT_GT(f.Count(29, 108, 61, 136, [](int r, int g, int b) { return r > 150 && r > b + 60; }), 300)
                   << "its tab lit";
           }},
          {"episode",
           [](const SFrame& f) {
               NotebookOpen(f);
               EXPECT_GT(f.Count(370, 50, 560, 220, [](int r, int g, int b) { return b > 150 && r < 80; }), 1500)
                   << "the episode's picture on the right page";
               EXPECT_GT(f.Count(160, 74, 260, 96, Ink), 100) << "the episode's title";
           }},
          {"noteclosed", InTheHall}}},
        {"the cooking key opens the recipe list; the dish made into an item",
         {"key C", "wait 40", "capture recipes", "key Return", "wait 40", "capture count", "key Return", "wait 150",
          "capture cooked", "key Return", "wait 40", "capture listagain", "key Escape", "wait 40", "capture cookclosed"},
         {},
         {{"recipes",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(120, 90, 320, 160, Stew), 300) << "the dish beside its row";
               EXPECT_GT(f.Light(330, 90, 540, 330, 180), 500) << "the recipe's detail";
           }},
          {"cooked",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(250, 80, 390, 210, Plate), 1500) << "the dish on its plate";
               EXPECT_GT(f.Count(250, 80, 390, 210, Stew), 1500);
               EXPECT_GT(f.Light(150, 225, 490, 255, 180), 150) << "the message of the made dish";
           }},
          {"cookclosed", InTheHall}}},
        {"the book from the camp's item page: its first page, a confirm turns to the second",
         Concat({Keys({"Escape"}, 30), Keys({"Right", "Right", "Right", "Return"}, 30),
                 Keys({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"}, 8), {"capture itemlist", "key Return", "wait 60", "capture page1", "key Return",
                  "wait 40", "capture page2", "key Return", "wait 40", "capture bookclosed"},
                 Keys({"Escape", "Escape"}, 30), {"wait 20", "capture campclosed"}}),
         {},
         {{"page1",
           [](const SFrame& f) {
               EXPECT_GT(f.Count(180, 20, 640, 460, Paper), 8000) << "the book's picture";
               EXPECT_GT(f.Light(180, 75, 400, 175, 200), 400) << "the first page's text";
           }},
          {"page2", [](const SFrame& f) { EXPECT_GT(f.Light(180, 75, 400, 175, 200), 400) << "the second page's text"; }},
          {"campclosed", InTheHall}}},
        {"the camp's data page saves to slot 2",
         Concat({{"key Escape", "wait 30", "move 550 20", "wait 5", "click left 550 20", "wait 30", "move 80 74", "wait 5",
                  "key Return", "wait 40"},
                 Keys({"Down", "Return"}, 30), {"wait 20", "capture saved"}, Keys({"Escape", "Escape", "Escape"}, 30),
                 {"wait 30"}}),
         {},
         {},
         {{"SVDAT002.SAV", kSaveFileSize}}},
    });
    return legs;
}

TEST(Road, CookingABookAndTheNotebookFromTheField)
{
    SRoadRun run;
    ASSERT_NO_FATAL_FAILURE(WalkRoad("cooking_books", CookingBooksRoad(), 240.0, &run));
    EXPECT_GT(MeanDifference(run.frames.at("page1"), run.frames.at("page2")), 0.2) << "a confirm turned the page";
    std::string bytes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(run.dir / "home"))
        if (e.path().filename() == "SVDAT002.SAV")
            bytes = ReadFile(e.path().string());
    ASSERT_EQ(bytes.size(), kSaveFileSize);
    const SSave save{"SVDAT002.SAV", bytes};
    EXPECT_EQ(save.ItemCount(sample::kCookDish), 1) << "one dish made";
    EXPECT_EQ(save.ItemCount(sample::kCookIngredient), kIngredientsGiven - sample::kCookIngredientsEach);
    EXPECT_EQ(save.ItemCount(sample::kSampleBook), 1) << "a book is kept once read";
}

}  // namespace
