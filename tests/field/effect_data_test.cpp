// The effect record and map effect list readers over fixtures written in code.
#include "field/effect_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testkit/effect_writer.h"

using namespace testkit;

namespace {

// Uses EXPECT because a gtest ASSERT can't be used in a function that returns a value. After a
// failed read the test goes on with whatever the record holds.
SEffectData Read(const std::vector<uint8_t>& bytes)
{
    SEffectData d;
    EXPECT_TRUE(ReadEffectData(bytes.data(), bytes.size(), &d));
    return d;
}

// A 100-byte header comes first, then part records of 1012 bytes each, so part 3 starts at 100 +
// 3036 = 3136.
constexpr size_t P3 = 100 + 1012 * 3;         // part 3
// The events follow 16 part records: 100 + 16 * 1012 = 16292. Each part owns 192 bytes, eight
// events of 24, which puts this one at 16292 + 960 + 48 = 17300.
constexpr size_t E52 = 16292 + 192 * 5 + 24 * 2; // part 5, event 2

// A double holds the integer and the float values of the table alike. The negative width marks a
// float, since 4 already stands for a 32-bit integer.
struct FieldCase {
    const char* what;
    size_t ofs;
    int width; // 1, 2, 4 (integer) or -4 (float)
    double value;
    std::function<double(const SEffectData&)> get;
};

} // namespace

// A value stored at an offset comes back through the matching field.
TEST(EffectData, EveryFieldReadsFromItsOffset)
{
    // Most cases aim at later parts, keys and events, so a wrong record size shifts the offset and
    // the value doesn't come back. A position, rotation, scale or orbit track is four keys of 36
    // bytes with its count at +144; a colour track is four keys of 16 bytes with its count at +64.
    // Key 3's largest z is thus at 260 + 3 * 36 + 32. The stored counts stay at 4 or below and the
    // indices in range, because the reader changes or rejects larger ones.
    const std::vector<FieldCase> cases = {
        {"header flags", 96, 2, 0x4A5, [](auto& d) { return d.m_wFlags; }},
        {"cull radius", 98, 1, 7, [](auto& d) { return d.m_byCullRadius; }},
        {"texture number", P3 + 33, 1, 2, [](auto& d) { return d.m_Part[3].m_byTexture; }},
        {"shape s5", P3 + 56, -4, 2.5, [](auto& d) { return d.m_Part[3].m_fShape[5]; }},
        {"tex rect v1", P3 + 72, -4, 0.75, [](auto& d) { return d.m_Part[3].m_fTexRect[3]; }},
        {"display order", P3 + 76, 1, 9, [](auto& d) { return d.m_Part[3].m_byOrder; }},
        {"draw flags", P3 + 78, 2, 0x2045, [](auto& d) { return d.m_Part[3].m_wDrawFlags; }},
        {"enable", P3 + 84, 1, 2, [](auto& d) { return d.m_Part[3].m_byEnable; }},
        {"part flags", P3 + 88, 4, 0x440840, [](auto& d) { return d.m_Part[3].m_dwFlags; }},
        {"kind", P3 + 92, 1, 15, [](auto& d) { return d.m_Part[3].m_byKind; }},
        {"life", P3 + 96, -4, 1234.5, [](auto& d) { return d.m_Part[3].m_fLife; }},
        {"trail life", P3 + 104, -4, 300, [](auto& d) { return d.m_Part[3].m_fTrailLife; }},
        {"roll", P3 + 116, -4, 45, [](auto& d) { return d.m_Part[3].m_fRotation[2]; }},
        {"wobble z", P3 + 128, -4, 0.5, [](auto& d) { return d.m_Part[3].m_fWobble[2]; }},
        {"wobble phase y", P3 + 134, 2, 90, [](auto& d) { return d.m_Part[3].m_wWobblePhase[1]; }},
        {"period min x", P3 + 140, -4, 3, [](auto& d) { return d.m_Part[3].m_fWobblePeriodMin[0]; }},
        {"period max z", P3 + 160, -4, 6, [](auto& d) { return d.m_Part[3].m_fWobblePeriodMax[2]; }},
        {"timer start", P3 + 164, 4, 250, [](auto& d) { return d.m_Part[3].m_dwTimerStart; }},
        {"draw mode", P3 + 168, 4, 0x40000, [](auto& d) { return d.m_Part[3].m_dwDrawMode; }},
        {"timer end", P3 + 172, 4, 900, [](auto& d) { return d.m_Part[3].m_dwTimerEnd; }},
        {"brightness", P3 + 176, -4, 1.5, [](auto& d) { return d.m_Part[3].m_fBrightness; }},
        {"speed min", P3 + 196, -4, 2, [](auto& d) { return d.m_Part[3].m_fSpeedMin; }},
        {"speed max", P3 + 200, -4, 4, [](auto& d) { return d.m_Part[3].m_fSpeedMax; }},
        {"gravity", P3 + 204, -4, 9.8, [](auto& d) { return d.m_Part[3].m_fGravity; }},
        {"fade bias", P3 + 208, -4, 0.25, [](auto& d) { return d.m_Part[3].m_fFadeBias; }},
        {"motion", P3 + 212, 1, 5, [](auto& d) { return d.m_Part[3].m_byMotion; }},
        {"bounce", P3 + 216, -4, 0.5, [](auto& d) { return d.m_Part[3].m_fBounce; }},
        {"radius", P3 + 220, -4, 3, [](auto& d) { return d.m_Part[3].m_fRadius; }},
        {"shake time", P3 + 248, -4, 200, [](auto& d) { return d.m_Part[3].m_fShake[2]; }},
        {"sound", P3 + 252, 2, 0x1234, [](auto& d) { return d.m_Part[3].m_wSound; }},
        {"list", P3 + 254, 1, 11, [](auto& d) { return d.m_Part[3].m_byList; }},
        {"flags 2", P3 + 256, 2, 0x811, [](auto& d) { return d.m_Part[3].m_wFlags2; }},
        {"pos key 1 flags", P3 + 260 + 36, 1, 0x42, [](auto& d) { return d.m_Part[3].m_Pos.m_Key[1].m_byFlags; }},
        {"pos key 1 time", P3 + 260 + 40, 4, 500, [](auto& d) { return d.m_Part[3].m_Pos.m_Key[1].m_dwTime; }},
        {"pos key 3 max z", P3 + 260 + 108 + 32, -4, -7, [](auto& d) { return d.m_Part[3].m_Pos.m_Key[3].m_fMax[2]; }},
        {"pos count", P3 + 404, 1, 3, [](auto& d) { return d.m_Part[3].m_Pos.m_byCount; }},
        {"rot key 0 min y", P3 + 408 + 16, -4, 30, [](auto& d) { return d.m_Part[3].m_Rot.m_Key[0].m_fMin[1]; }},
        {"rot count", P3 + 552, 1, 2, [](auto& d) { return d.m_Part[3].m_Rot.m_byCount; }},
        {"scale key 2 time", P3 + 556 + 76, 4, 80, [](auto& d) { return d.m_Part[3].m_Scale.m_Key[2].m_dwTime; }},
        {"scale count", P3 + 700, 1, 4, [](auto& d) { return d.m_Part[3].m_Scale.m_byCount; }},
        {"orbit key 0 flags", P3 + 704, 1, 0x10, [](auto& d) { return d.m_Part[3].m_Orbit.m_Key[0].m_byFlags; }},
        {"orbit count", P3 + 848, 1, 1, [](auto& d) { return d.m_Part[3].m_Orbit.m_byCount; }},
        {"colour 1 key 1 time", P3 + 852 + 20, 4, 640, [](auto& d) { return d.m_Part[3].m_Color1.m_Key[1].m_dwTime; }},
        {"colour 1 key 1 rand", P3 + 852 + 24, 2, 33, [](auto& d) { return d.m_Part[3].m_Color1.m_Key[1].m_wRandTime; }},
        {"colour 1 key 1 R", P3 + 852 + 29, 1, 0x80, [](auto& d) { return d.m_Part[3].m_Color1.m_Key[1].m_byColor[1]; }},
        {"colour 1 count", P3 + 916, 1, 2, [](auto& d) { return d.m_Part[3].m_Color1.m_byCount; }},
        {"colour 2 key 3 B", P3 + 920 + 63, 1, 0x11, [](auto& d) { return d.m_Part[3].m_Color2.m_Key[3].m_byColor[3]; }},
        {"colour 2 count", P3 + 984, 1, 4, [](auto& d) { return d.m_Part[3].m_Color2.m_byCount; }},
        {"tex mode", P3 + 988, 2, 2, [](auto& d) { return d.m_Part[3].m_wTexMode; }},
        {"tex step v", P3 + 996, -4, 0.25, [](auto& d) { return d.m_Part[3].m_fTexStep[1]; }},
        {"frame time", P3 + 1000, 4, 66, [](auto& d) { return d.m_Part[3].m_dwFrameTime; }},
        {"last frame", P3 + 1008, 1, 7, [](auto& d) { return d.m_Part[3].m_byLastFrame; }},
        {"wrap frame", P3 + 1009, 1, 3, [](auto& d) { return d.m_Part[3].m_byWrapFrame; }},
        {"event what", E52, 1, 1, [](auto& d) { return d.m_Event[5][2].m_byWhat; }},
        {"event number", E52 + 1, 1, 1, [](auto& d) { return d.m_Event[5][2].m_byNumber; }},
        {"event limit", E52 + 2, 1, 254, [](auto& d) { return d.m_Event[5][2].m_byLimit; }},
        {"event starts", E52 + 3, 1, 4, [](auto& d) { return d.m_Event[5][2].m_byStarts; }},
        {"event start", E52 + 4, -4, 120, [](auto& d) { return d.m_Event[5][2].m_fStart; }},
        {"event interval", E52 + 8, -4, 40, [](auto& d) { return d.m_Event[5][2].m_fInterval; }},
        {"event rand", E52 + 12, -4, 20, [](auto& d) { return d.m_Event[5][2].m_fRandInterval; }},
        {"event trigger", E52 + 16, 1, 2, [](auto& d) { return d.m_Event[5][2].m_byTrigger; }},
        {"event place", E52 + 17, 1, 6, [](auto& d) { return d.m_Event[5][2].m_byPlace; }},
        {"event timer", E52 + 20, -4, 15, [](auto& d) { return d.m_Event[5][2].m_fTimerStart; }},
    };
    for (const FieldCase& c : cases) {
        // Each case starts from a new default image and changes one field, so no earlier case can
        // supply the expected value.
        std::vector<uint8_t> v = WriteEffectFile(EffectDesc{});
        switch (c.width) {
        case 1: PokeU8(v, c.ofs, uint8_t(c.value)); break;
        case 2: PokeU16(v, c.ofs, uint16_t(c.value)); break;
        case 4: PokeU32(v, c.ofs, uint32_t(c.value)); break;
        default: PokeF32(v, c.ofs, float(c.value)); break;
        }
        // Comparing as float loses nothing for the integers: the largest, 0x440840, is below 2^24,
        // up to which a float holds whole numbers exactly.
        EXPECT_FLOAT_EQ(float(c.get(Read(v))), float(c.value)) << c.what;
    }
}

TEST(EffectData, NamesAreBoundedAndTerminated)
{
    EffectDesc d;
    // A name of 16 characters leaves no room for a terminator in its field of the image. The
    // record's own buffers therefore need a 17th byte, and the reader has to end the string
    // itself.
    d.textures = {"a.tga", "", "0123456789abcdef", "b.dds"}; // the third fills its field
    d.name = "spell";
    d.parts[0].kind = EFK_MESH;
    d.parts[0].mesh = "ring.x";
    // The second name has 19 characters, and only the first 16 come back.
    d.subEffects = {"sub0.eff", "0123456789abcdefXYZ"};
    const SEffectData r = Read(WriteEffectFile(d));
    EXPECT_STREQ(r.m_szTexture[0], "a.tga");
    EXPECT_STREQ(r.m_szTexture[1], "");
    EXPECT_STREQ(r.m_szTexture[2], "0123456789abcdef");
    EXPECT_STREQ(r.m_szTexture[3], "b.dds");
    EXPECT_STREQ(r.m_szName, "spell");
    EXPECT_STREQ(r.m_Part[0].m_szMesh, "ring.x");
    EXPECT_STREQ(r.m_szSubEffect[0], "sub0.eff");
    EXPECT_STREQ(r.m_szSubEffect[1], "0123456789abcdef");
}

TEST(EffectData, SizeRules)
{
    std::vector<uint8_t> v = WriteEffectFile(EffectDesc{});
    SEffectData d;
    // One missing byte is enough for refusal; a partly filled image is never accepted. Zero bytes
    // and a null pointer are refused in the same way.
    EXPECT_FALSE(ReadEffectData(v.data(), v.size() - 1, &d));
    EXPECT_FALSE(ReadEffectData(v.data(), 0, &d));
    EXPECT_FALSE(ReadEffectData(nullptr, v.size(), &d));
    v.resize(v.size() + 100, 0xEE); // surplus bytes are not read
    ASSERT_TRUE(ReadEffectData(v.data(), v.size(), &d));
    EXPECT_TRUE(d.m_Part[0].IsEnabled());
}

// Handle slots of the image never reach the runtime record, and a record
// read over one that held handles leaves none behind.
TEST(EffectData, StoredHandlesAreIgnored)
{
    // Handles are planted on both sides, in the image through staleHandles and in the record by
    // hand, so a null afterwards proves that the reader wrote it.
    EffectDesc desc;
    desc.subEffects = {"", ""};
    desc.parts[0].kind = EFK_MESH; // empty mesh name: no model
    desc.staleHandles = true;
    SEffectData d;
    int dummy = 0;
    // The planted addresses are not real objects and may only be compared. The reader overwrites
    // them without releasing anything, so a caller whose record still owns handles has to release
    // them before reading into it again.
    for (auto& t : d.m_pTexture)
        t = reinterpret_cast<IDirect3DTexture8*>(&dummy);
    d.m_pSubEffect[0] = d.m_pSubEffect[1] = &d;
    d.m_Part[0].m_pModel = reinterpret_cast<CObjFile*>(&dummy);
    const std::vector<uint8_t> stale = WriteEffectFile(desc);
    ASSERT_TRUE(ReadEffectData(stale.data(), stale.size(), &d));
    for (auto* t : d.m_pTexture)
        EXPECT_EQ(t, nullptr);
    EXPECT_EQ(d.m_pSubEffect[0], nullptr);
    EXPECT_EQ(d.m_pSubEffect[1], nullptr);
    EXPECT_EQ(d.m_Part[0].m_pModel, nullptr);
    EXPECT_STREQ(d.m_Part[0].m_szMesh, "");

    // The same description without stale handles must give the same kind and flags, which shows
    // that the handle bytes don't spill into neighbouring fields.
    desc.staleHandles = false;
    const SEffectData clean = Read(WriteEffectFile(desc));
    EXPECT_EQ(clean.m_Part[0].m_byKind, d.m_Part[0].m_byKind);
    EXPECT_EQ(clean.m_Part[0].m_dwFlags, d.m_Part[0].m_dwFlags);
}

TEST(EffectData, OutOfRangeValuesAreContained)
{
    EffectDesc desc;
    EffPartDesc& p = desc.parts[0];
    // One past the last of the four texture slots. The read still succeeds, and PartTexture
    // answers null for this part instead of indexing beyond the array.
    p.texture = 4;
    // Counts above the four keys of a track are cut to 4, here 200, 5, 255 and 9, while 4 and 1
    // pass unchanged. Code that walks the keys can then rely on the count.
    p.posCount = 200;
    p.rotCount = 5;
    p.scaleCount = 4;
    p.orbitCount = 255;
    p.color1Count = 9;
    p.color2Count = 1;
    p.flags = EFP_SOUND_3D | EFP_LOOP;
    // The first value selects what is started and the second its number. Parts go from 0 to 15 and
    // sub-effects from 0 to 1, so 15 and 1 are the last good numbers and 16 and 2 the first bad
    // ones.
    p.events = {
        {0, 15, 255, 1, 0, 0, 0, EFE_TIMED}, // last part
        {0, 16, 255, 1, 0, 0, 0, EFE_TIMED}, // no such part
        {1, 1, 255, 1, 0, 0, 0, EFE_TIMED},  // second sub-effect
        {2, 2, 255, 1, 0, 0, 0, EFE_TIMED},  // no such sub-effect
    };
    desc.parts.push_back(EffPartDesc{});
    desc.parts[1].texture = 3;
    SEffectData d = Read(WriteEffectFile(desc));
    int tex = 0;
    // Set after the read, because reading clears the texture handles. Only the address is
    // compared.
    d.m_pTexture[3] = reinterpret_cast<IDirect3DTexture8*>(&tex);
    EXPECT_EQ(d.PartTexture(0), nullptr);
    EXPECT_EQ(d.PartTexture(1), d.m_pTexture[3]);
    EXPECT_EQ(d.m_Part[0].m_Pos.m_byCount, 4);
    EXPECT_EQ(d.m_Part[0].m_Rot.m_byCount, 4);
    EXPECT_EQ(d.m_Part[0].m_Scale.m_byCount, 4);
    EXPECT_EQ(d.m_Part[0].m_Orbit.m_byCount, 4);
    EXPECT_EQ(d.m_Part[0].m_Color1.m_byCount, 4);
    EXPECT_EQ(d.m_Part[0].m_Color2.m_byCount, 1);
    EXPECT_EQ(d.m_Part[0].m_dwFlags, EFP_LOOP); // the 3-D sound bit is the loader's
    // A bad event stays in its place and is marked invalid; it isn't dropped, so the events after
    // it keep their index.
    EXPECT_TRUE(d.m_Event[0][0].m_bValid);
    EXPECT_FALSE(d.m_Event[0][1].m_bValid);
    EXPECT_TRUE(d.m_Event[0][2].m_bValid);
    EXPECT_FALSE(d.m_Event[0][3].m_bValid);
    EXPECT_EQ(d.m_Event[0][4].m_byTrigger, 3); // unused events never fire
}

TEST(EffectData, DisabledFirstPartStillLoads)
{
    EffectDesc desc;
    // The value 1 doesn't count as enabled, so IsEnabled is more than a test for non-zero. A
    // disabled first part is no reason to refuse the file, and part 1, which the description
    // leaves out, reads as disabled too.
    desc.parts[0].enable = 0x1;
    const SEffectData d = Read(WriteEffectFile(desc));
    EXPECT_FALSE(d.m_Part[0].IsEnabled());
    EXPECT_FALSE(d.m_Part[1].IsEnabled());
}

// The result is the smallest of three numbers: the stored count, MAP_EFFECT_MAX, and the whole
// placements that the bytes really hold.
TEST(MapEffectList, CountsClampToTheListAndTheBytes)
{
    std::vector<MapEffectDesc> two = {
        {"fire", {1, 2, 3}, {90, 0, 45}, {2, 2, 2}, 0},
        {"0123456789abcdefgh", {320, 240, 5}, {0, 0, 0}, {1, 1, 1}, MEF_NO_START | MEF_NEVER_CULL},
    };
    std::vector<MapEffectDesc> many(65, MapEffectDesc{"x"});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    };
    std::vector<uint8_t> cut = WriteMapEffectList(two);
    // Takes one byte from the second placement. The first is still whole, so the expected count
    // falls from 2 to 1.
    cut.resize(cut.size() - 1);
    // The second argument of WriteMapEffectList replaces the stored count without adding
    // placements. 0xFFFFFFFF also catches a reader that multiplies the count by the placement size
    // in 32 bits, where the product would wrap round to a smaller number.
    const std::vector<Case> cases = {
        {"empty list", WriteMapEffectList({}), 0},
        {"no count word", {1, 0}, 0},
        {"two", WriteMapEffectList(two), 2},
        {"65 stored", WriteMapEffectList(many), MAP_EFFECT_MAX},
        {"count beyond the bytes", WriteMapEffectList(two, 1000), 2},
        {"last placement cut short", cut, 1},
        {"huge count", WriteMapEffectList(two, 0xFFFFFFFF), 2},
    };
    for (const Case& c : cases) {
        SMapEffect list[MAP_EFFECT_MAX];
        EXPECT_EQ(ReadMapEffectList(c.bytes.data(), c.bytes.size(), list), c.expected) << c.what;
    }

    SMapEffect list[MAP_EFFECT_MAX];
    const std::vector<uint8_t> bytes = WriteMapEffectList(two);
    ASSERT_EQ(ReadMapEffectList(bytes.data(), bytes.size(), list), 2);
    EXPECT_STREQ(list[0].m_szName, "fire");
    // The runtime pointers come back null, so a newly read placement has no effect data or work
    // attached yet.
    EXPECT_EQ(list[0].m_pWork, nullptr);
    EXPECT_EQ(list[0].m_pData, nullptr);
    EXPECT_FLOAT_EQ(list[0].m_fPos[2], 3);
    EXPECT_FLOAT_EQ(list[0].m_fRot[0], 90);
    EXPECT_FLOAT_EQ(list[0].m_fRot[2], 45);
    EXPECT_FLOAT_EQ(list[0].m_fScale[1], 2);
    EXPECT_EQ(list[0].m_byFlags, 0);
    // The stored name has 18 characters; the first 16 are kept and a terminator is added.
    EXPECT_STREQ(list[1].m_szName, "0123456789abcdef");
    EXPECT_FLOAT_EQ(list[1].m_fPos[0], 320);
    EXPECT_EQ(list[1].m_byFlags, MEF_NO_START | MEF_NEVER_CULL);
}
