// The camp with the equipment device's tables: trees of three lines that
// share the centre slot, slot costs, four quartz, arts of every kind the
// device page tells apart, and character 0's device partly opened.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "camp_screen_fixture.h"
#include "menu/factory.h"
#include "menu/gearcore.h"
#include "script/chr_status.h"
#include "testkit/battle_fixture.h"
#include "testkit/data_table_writer.h"
#include "testkit/gearcore_tables.h"
#include "ui/caption_window.h"

namespace devicetest {

// Quartz (element, what it adds): earth 2, water 3, fire 4 (a slot of
// level 2 at least), and a second water.
constexpr int kTerra = 600;
constexpr int kAqua = 601;
constexpr int kIgnis = 602;
constexpr int kRain = 603;
// Arts: a heal (one member, HP +30, 10 EP) granted by earth 2; a bolt
// (battle only) granted by fire 4; a heal of the whole party (20 EP)
// granted by earth 2 and water 3; an EP art granted by water 3.
constexpr int kHeal = 20;
constexpr int kBolt = 21;
constexpr int kMass = 22;
constexpr int kTide = 23;
// Upgrade costs: earth 40 x (level + 1) (half of it is the step's EP),
// water 10 x (level + 1) + slot. Character 0's device comes to 100 EP.
inline uint16_t SlotCost(int, int s, int l, int k)
{
    return static_cast<uint16_t>(k == 0 ? 40 * (l + 1) : k == 1 ? 10 * (l + 1) + s : 0);
}

inline std::vector<testkit::CampFixture::ExtraItem> QuartzItems()
{
    return {{kTerra, ITEM_KIND_QUARTZ, 0x04, "Terra", {{9, 1}}},
            {kAqua, ITEM_KIND_QUARTZ, 0x04, "Aqua", {{9, 1}}},
            {kIgnis, ITEM_KIND_QUARTZ, 0x04, "Ignis", {{9, 2}}},
            {kRain, ITEM_KIND_QUARTZ, 0x04, "Rain", {{9, 1}}}};
}

// T_MAGIC: records 0..23, the arts named.
inline std::vector<uint8_t> ArtsTable()
{
    struct Art {
        int id;
        testkit::BtMagic m;
        const char* name;
    };
    testkit::BtMagic heal, bolt, mass, tide;
    heal.element = 2, heal.area = 4, heal.kind1 = 3, heal.cost = 10, heal.a1 = 30;
    bolt.element = 3, bolt.area = 4, bolt.kind1 = 1, bolt.cost = 5;
    mass.element = 2, mass.area = 2, mass.kind1 = 3, mass.cost = 20, mass.a1 = 10;
    tide.element = 2, tide.area = 4, tide.kind1 = 4, tide.cost = 8, tide.a1 = 5;
    const Art arts[] = {{kHeal, heal, "Heal"}, {kBolt, bolt, "Bolt"}, {kMass, mass, "Mass"}, {kTide, tide, "Tide"}};
    testkit::DataTableWriter w;
    const int index = w.AddIndex();
    for (int n = 0; n <= kTide; ++n) {
        const Art* a = nullptr;
        for (const Art& x : arts)
            if (x.id == n)
                a = &x;
        if (!a) {
            w.AddIndexed(index, testkit::MagicRecord(n, {}));
            continue;
        }
        w.AddIndexed(index, testkit::MagicRecord(n, a->m), {{28, a->name}, {30, std::string(a->name) + " help"}});
    }
    return w.Build();
}

// Slot restrictions of every tree: slot 2 takes water only.
inline testkit::GearcoreTree Tree()
{
    testkit::GearcoreTree t;
    t.restrict = {0, 0, 2, 0, 0, 0, 0};
    t.lines = {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}};
    return t;
}

// Installs the tables over a camp fixture and sets character 0's device:
// Terra in the centre (level 1), slot 1 open at level 2, slot 3 at 1, the
// others closed; Aqua x2, Ignis and Rain held, 1000 earth and 100 water
// crystals.
inline void InstallDevice(testkit::CampFixture& camp)
{
    camp.Set(T_GEC, testkit::GecTable(std::vector<testkit::GearcoreTree>(CHR_COUNT, Tree())));
    camp.Set(T_SLTGET, testkit::SltGetTable(CHR_COUNT, SlotCost));
    testkit::QuartzRecord terra, aqua, ignis, rain;
    terra.element = 0, terra.values = {2, 0, 0, 0, 0, 0, 0}, terra.costs = {3, 0, 0, 0, 0, 0, 0};
    aqua.element = 1, aqua.values = {0, 3, 0, 0, 0, 0, 0}, aqua.costs = {0, 5, 0, 0, 0, 0, 2};
    ignis.element = 2, ignis.values = {0, 0, 4, 0, 0, 0, 0}, ignis.costs = {0, 0, 1, 0, 0, 0, 0};
    rain.element = 1, rain.values = {0, 3, 0, 0, 0, 0, 0}, rain.costs = {0, 1, 0, 0, 0, 0, 0};
    camp.Set(T_QUARTZ, testkit::QuartzTable({terra, aqua, ignis, rain}));
    camp.Set(T_MAGQRT, testkit::MagQrtTable({{kHeal, {2, 0, 0, 0, 0, 0, 0}},
                                             {kBolt, {0, 0, 4, 0, 0, 0, 0}},
                                             {kMass, {2, 3, 0, 0, 0, 0, 0}},
                                             {kTide, {0, 3, 0, 0, 0, 0, 0}}}));
    camp.Set(T_MAGIC, ArtsTable());
}

inline void SetDeviceState()
{
    SGameState& g = g_GameState;
    for (int c = 0; c < CHR_COUNT; ++c)
        for (SQuartzSlot& q : g.m_Quartz[c])
            q = SQuartzSlot{};
    g.m_Quartz[0][0] = SQuartzSlot{kTerra, 1};
    g.m_Quartz[0][1] = SQuartzSlot{0, 2};
    g.m_Quartz[0][3] = SQuartzSlot{0, 1};
    for (SItemSlot& s : g.m_Items)
        if (s.m_wId == testkit::CampFixture::kQuartz)
            s = SItemSlot{};
    int n = 0;
    while (g.m_Items[n].m_wId != 0)
        ++n;
    g.m_Items[n++] = SItemSlot{kAqua, 2};
    g.m_Items[n++] = SItemSlot{kIgnis, 1};
    g.m_Items[n++] = SItemSlot{kRain, 1};
    g.m_dwKiral[0] = 1000;
    g.m_dwKiral[1] = 100;
    RebuildChrArts(0);
    RecalcChrStatus(0, false);
}

}  // namespace devicetest

// The camp's screens over the device's tables.
class DeviceTest : public CampScreenTest {
protected:
    void SetUp() override
    {
        CampScreenTest::SetUp();
        m_pCamp.reset();
        m_pCamp = std::make_unique<testkit::CampFixture>(devicetest::QuartzItems());
        devicetest::InstallDevice(*m_pCamp);
        devicetest::SetDeviceState();
    }
    void TearDown() override
    {
        for (CWindow* w : std::initializer_list<CWindow*>{&g_GearcoreMenu, &g_QuartzListMenu, &g_GearcoreLineWindow})
            w->Hide();
        CampScreenTest::TearDown();
    }
    // The camp's windows and the device's have settled: a key now is taken
    // by the window it is meant for.
    static bool Settled()
    {
        return SettledWith({&g_GearcoreMenu, &g_QuartzListMenu, &g_GearcoreLineWindow, &g_FactoryMemberMenu,
                            &g_SynthesisList, &g_ShopMenu, &g_ShopLineWindow, &g_ExchangeList, &g_CaptionWindow});
    }
    void Key(DWORD dwKey, int nWait = 8) { KeyWhen(Settled, dwKey, nWait); }
    // The arts the device menu lists, in order.
    static std::vector<int> ListedArts()
    {
        std::vector<int> v;
        for (int r = GEARCORE_ARTS_FIRST; r < g_GearcoreMenu.m_nItemCount; ++r)
            v.push_back(g_GearcoreMenu.m_nValues[r]);
        return v;
    }
};
