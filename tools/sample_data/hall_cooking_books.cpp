// Cooking, the book and the notebook in the hall: on the first arrival the
// party gets the recipe book, both notebooks, the book and ingredients for
// a few dishes, learns the recipe, takes up the investigation and has the
// episode reported. The screens open from the field's keys (C cooks, B the
// notebook) and from the camp's item page.
#include "hall.h"
#include "sample_data.h"
#include "testkit/script_asm.h"

namespace sample {

namespace {

constexpr int kIngredientsGiven = 5;
// set_quest_bits: 1 sets bits of the step word, 4 bits of the state.
constexpr int kQuestSetSteps = 1;
constexpr int kQuestSetState = 4;
constexpr int kQuestKnownUnderWay = 0x02 | 0x08;
constexpr int kEpisodeReported = 0x02 | 0x08 | 0x10;
constexpr int kFirstStep = 0x01;

}  // namespace

SHallPart HallCookingBooks(SFolder&)
{
    SHallPart p;
    p.gifts.push_back([](testkit::ScriptAsm& a) {
        for (int item : {kNotebookItem, kScheduleItem, kRecipeBookItem, kSampleBook})
            a.Cmd("add_item", {item, 1});
        a.Cmd("add_item", {kCookIngredient, kIngredientsGiven});
        a.Cmd("set_flag2", {kCookRecipe});
        a.Cmd("set_quest_bits", {kSampleQuest, kQuestSetState, kQuestKnownUnderWay});
        a.Cmd("set_quest_bits", {kSampleQuest, kQuestSetSteps, kFirstStep});
        a.Cmd("set_quest_bits", {kSampleEpisode, kQuestSetState, kEpisodeReported});
    });
    return p;
}

}  // namespace sample
