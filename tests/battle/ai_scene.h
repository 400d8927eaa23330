// A battle on an open grid for the enemy AI tests: magic records for the
// usual action shapes and a turn bar that answers slots and records what
// the AI asked of it.
#pragma once

#include <vector>

#include "battle/battle_ai.h"
#include "grid_scene.h"
#include "testkit/ai_entry_builder.h"

namespace aitest {

// Magic numbers of the scene's records.
constexpr int kMelee = 1;         // single target, walked up to
constexpr int kNoTarget = 40;     // area 50: no target at all
constexpr int kArts = 41;         // area 50, 10 EP
constexpr int kCastCraft = 43;    // area 50, cast time 500
constexpr int kWholeGrid = 60;    // every opponent in range
constexpr int kCircle = 61;       // a circle of one cell around a cell
constexpr int kWideCircle = 62;   // a circle of nine cells

inline testkit::AiEntry Entry(int trigger, int chance, int magic, int rule = 255)
{
    testkit::AiEntry e;
    e.trigger = trigger;
    e.chance = chance;
    e.magic = magic;
    e.rule = rule;
    return e;
}

struct AiScene : gridtest::GridScene {
    int slot = 3;                                 // the bar slot every icon stands at
    std::vector<int> zbreaks;                     // objects given a Z-Break turn
    std::vector<std::pair<int, int>> previews;    // object, command

    AiScene()
    {
        using testkit::BtMagic;
        BtMagic melee;
        melee.flags = 0x10;
        melee.area = 1;
        melee.reach = 1;
        BtMagic none;
        none.flags = 0x10;
        none.area = 50;
        BtMagic arts = none;
        arts.cost = 10;
        BtMagic cast = none;
        cast.charge = 500;
        BtMagic grid;
        grid.flags = 0x10;
        grid.area = 4;
        grid.size = 100;
        grid.reach = 100;
        BtMagic circle;
        circle.flags = 0x10;
        circle.area = 11;
        circle.size = 1;
        BtMagic wide = circle;
        wide.size = 9;
        fx.SetMagic({{kWideCircle, wide}, {kMelee, melee}, {AI_MAGIC_PREPARE, none}, {kNoTarget, none}, {kArts, arts},
                     {42, none}, {kCastCraft, cast}, {kWholeGrid, grid}, {kCircle, circle}});
        s_pScene = this;
        g_BtTurnHooks.pfnGetObjSlot = [](int) { return s_pScene->slot; };
        g_BtTurnHooks.pfnInsertZBreak = [](int n, bool) { s_pScene->zbreaks.push_back(n); };
        g_BtTurnHooks.pfnPreviewInit = [](int n, WORD c, WORD, bool) { s_pScene->previews.push_back({n, c}); };
        g_Battle.m_nActor = 8;
    }
    ~AiScene() { s_pScene = nullptr; }

    SBtObjWork& Enemy(int n, float x, float z, int nAiType = 0)
    {
        SBtObjWork& o = Put(n, BTF_ENEMY, x, z);
        o.wAiType = static_cast<WORD>(nAiType);
        o.wUnreachTarget = BT_NONE;
        o.wSummonObj = BT_NONE;
        return o;
    }
    SBtObjWork& Party(int n, float x, float z) { return Put(n, BTF_PARTY, x, z); }

    static inline AiScene* s_pScene = nullptr;
};

} // namespace aitest
