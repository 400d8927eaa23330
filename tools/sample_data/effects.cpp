// The sample's battle effects: the hit the attack puts on its target and
// the level-up of the result window, both made of untextured parts in
// colours nothing else of the sample uses, so a frame shows where they
// play. Every other effect the game asks for by name is listed as left out.
#include <algorithm>
#include <cstring>

#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "render/blend_mode.h"
#include "sample_data.h"
#include "testkit/effect_writer.h"

namespace sample {

namespace {

constexpr uint16_t kDrawFlags = BLEND_NO_CULL | BLEND_NO_ZTEST | BLEND_NO_ZWRITE;

testkit::EffColorKeyDesc Colour(uint32_t time, std::array<uint8_t, 4> argb) { return {time, 0, argb}; }

testkit::EffKeyDesc Key(uint32_t time, testkit::EffVec min, testkit::EffVec max)
{
    return testkit::EffKeyDesc{0, time, min, max};
}

// A square facing the viewer, of half-size r about its point.
testkit::EffPartDesc Square(float r, float life)
{
    testkit::EffPartDesc p;
    p.texture = 255;  // none
    p.shape = {-r, -r, 0, r, r, 0};
    p.flags = EFP_BILLBOARD;
    p.drawFlags = kDrawFlags;
    p.life = life;
    return p;
}

// Part 0 starts part 1 n times at once.
void Scatter(testkit::EffPartDesc& first, int n)
{
    testkit::EffEventDesc e;
    e.number = 1;
    e.limit = 1;
    e.starts = static_cast<uint8_t>(n);
    e.trigger = EFE_TIMED;
    first.events = {e};
}

// The hit: a magenta flash that swells and fades on the target's centre,
// and sparks flying out of it.
testkit::EffectDesc Hit()
{
    testkit::EffectDesc d;
    d.textures = {"", "", "", ""};
    d.name = "damage0";
    d.flags = EFH_UNLIT;
    testkit::EffPartDesc flash = Square(0.6f, 700);
    flash.scale = {Key(0, {0.6f, 0.6f, 0.6f}, {0.6f, 0.6f, 0.6f}), Key(700, {1.6f, 1.6f, 1.6f}, {1.6f, 1.6f, 1.6f})};
    flash.color1 = {Colour(0, {255, 255, 40, 255}), Colour(500, {255, 255, 40, 255}), Colour(700, {0, 255, 40, 255})};
    Scatter(flash, 8);
    testkit::EffPartDesc spark = Square(0.12f, 600);
    spark.pos = {Key(0, {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}), Key(600, {-1.2f, -0.8f, -1.2f}, {1.2f, 1.2f, 1.2f})};
    spark.color1 = {Colour(0, {255, 255, 200, 255}), Colour(600, {0, 255, 40, 255})};
    d.parts = {flash, spark};
    return d;
}

// The level-up: a gold ring rising round the object, and sparkles.
testkit::EffectDesc LevelUp()
{
    testkit::EffectDesc d;
    d.textures = {"", "", "", ""};
    d.name = "levelup";
    d.flags = EFH_UNLIT;
    testkit::EffPartDesc ring = Square(0, 1200);
    ring.kind = EFK_RING;
    ring.flags = 0;
    ring.shape = {0.6f, 0, 0, 0.8f, 0.15f, 0};
    ring.pos = {Key(0, {0, 0, 0}, {0, 0, 0}), Key(1200, {0, 2, 0}, {0, 2, 0})};
    ring.color1 = {Colour(0, {255, 255, 210, 40}), Colour(900, {255, 255, 210, 40}), Colour(1200, {0, 255, 210, 40})};
    Scatter(ring, 10);
    testkit::EffPartDesc sparkle = Square(0.1f, 900);
    sparkle.pos = {Key(0, {-0.7f, 0, -0.7f}, {0.7f, 0.5f, 0.7f}), Key(900, {-0.7f, 1.5f, -0.7f}, {0.7f, 2.5f, 0.7f})};
    sparkle.color1 = {Colour(0, {255, 255, 255, 160}), Colour(900, {0, 255, 255, 160})};
    d.parts = {ring, sparkle};
    return d;
}

// "folder\name.eff" to the archive's "name._EF".
std::string EntryName(const char* pszFile)
{
    const char* p = std::strrchr(pszFile, '\\');
    std::string base = p ? p + 1 : pszFile;
    return base.substr(0, base.rfind('.')) + "._EF";
}

}  // namespace

std::string EffectEntryName(const char* pszFile) { return EntryName(pszFile); }

std::vector<uint8_t> SquareEffectFile(const char* pszName, float fHalf, float fLifeMs, uint32_t argb)
{
    testkit::EffectDesc d;
    d.textures = {"", "", "", ""};
    d.name = pszName;
    d.flags = EFH_UNLIT;
    testkit::EffPartDesc p = Square(fHalf, fLifeMs);
    const std::array<uint8_t, 4> c = {static_cast<uint8_t>(argb >> 24), static_cast<uint8_t>(argb >> 16),
                                      static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb)};
    p.color1 = {Colour(0, c)};
    d.parts = {p};
    return testkit::WriteEffectFile(d);
}

void AddEffects(SFolder& f)
{
    const struct {
        int slot;
        testkit::EffectDesc desc;
    } made[] = {{kHitEffectSlot, Hit()}, {kLevelUpEffectSlot, LevelUp()}};
    std::vector<std::string> names;
    for (const auto& m : made) {
        names.push_back(EntryName(g_pszSystemEffect[m.slot]));
        f.archives.Append(EFFECT_ARCHIVE, names.back(), testkit::WriteEffectFile(m.desc));
    }
    // The rest of the system table, the title's three and the battle map's
    // fog are not made.
    std::vector<const char*> missing = {"title00.eff", "title01.eff", "title02.eff", "fog.eff"};
    for (const char* p : g_pszSystemEffect)
        if (p[0])
            missing.push_back(p);
    for (const char* p : missing) {
        const std::string name = EntryName(p);
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        names.push_back(name);
        f.leftOut.push_back(name + " is not found");
    }
}

}  // namespace sample
