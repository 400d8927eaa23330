// Effect records (19,408 bytes) and map effect lists written from a
// described effect. Offsets are written out here from the file layout,
// independently of the program's reader.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

using EffVec = std::array<float, 3>;

struct EffKeyDesc {
    uint8_t flags = 0;
    uint32_t time = 0;
    EffVec min = {0, 0, 0};
    EffVec max = {0, 0, 0};
};

struct EffColorKeyDesc {
    uint32_t time = 0;
    uint16_t randTime = 0;
    std::array<uint8_t, 4> argb = {0xFF, 0xFF, 0xFF, 0xFF};
};

struct EffEventDesc {
    uint8_t what = 0, number = 0, limit = 255, starts = 1;
    float start = 0, interval = 0, randInterval = 0;
    uint8_t trigger = 3; // never
    uint8_t place = 0;
    float timerStart = 0;
};

struct EffPartDesc {
    std::string mesh;
    uint8_t texture = 0;
    std::array<float, 6> shape = {1, 1, 0, 0, 0, 0};
    std::array<float, 4> texRect = {0, 0, 1, 1};
    uint8_t order = 0;
    uint16_t drawFlags = 0;
    uint8_t enable = 0x2;
    uint32_t flags = 0;
    uint8_t kind = 0;
    float life = 1000;
    float trailLife = 0;
    EffVec rotation = {0, 0, 0};
    EffVec wobble = {0, 0, 0};
    std::array<uint16_t, 3> wobblePhase = {0, 0, 0};
    EffVec wobblePeriodMin = {0, 0, 0}, wobblePeriodMax = {0, 0, 0};
    uint32_t timerStart = 0, drawMode = 0, timerEnd = 0;
    float brightness = 1;
    float speedMin = 0, speedMax = 0, gravity = 0, fadeBias = 0;
    uint8_t motion = 0;
    float bounce = 0, radius = 0;
    EffVec shake = {0, 0, 0};
    uint16_t sound = 0;
    uint8_t list = 0;
    uint16_t flags2 = 0;
    // Channels; the count written is the vector's size unless the override is set.
    std::vector<EffKeyDesc> pos = {EffKeyDesc{}};
    std::vector<EffKeyDesc> rot;
    std::vector<EffKeyDesc> scale = {EffKeyDesc{0, 0, {1, 1, 1}, {1, 1, 1}}};
    std::vector<EffKeyDesc> orbit;
    std::vector<EffColorKeyDesc> color1 = {EffColorKeyDesc{}};
    std::vector<EffColorKeyDesc> color2;
    int posCount = -1, rotCount = -1, scaleCount = -1, orbitCount = -1, color1Count = -1, color2Count = -1;
    uint16_t texMode = 0;
    float texStepU = 0, texStepV = 0;
    uint32_t frameTime = 0;
    uint8_t lastFrame = 0, wrapFrame = 0;
    std::vector<EffEventDesc> events; // at most 8; the rest are written with trigger 3
};

struct EffectDesc {
    std::array<std::string, 4> textures = {"fx.tga", "", "", ""};
    std::string name = "test";
    uint16_t flags = 0;
    uint8_t cullRadius = 255;
    std::vector<EffPartDesc> parts = {EffPartDesc{}}; // parts 0.. ; the rest are zero (disabled)
    std::array<std::string, 2> subEffects = {"", ""};
    // Non-zero bytes written into the handle slots, which a reader must ignore.
    bool staleHandles = false;
};

// The whole record (always 19,408 bytes).
std::vector<uint8_t> WriteEffectFile(const EffectDesc& d);

struct MapEffectDesc {
    std::string name;
    EffVec pos = {0, 0, 0}, rot = {0, 0, 0}, scale = {1, 1, 1};
    uint8_t flags = 0;
};

// u32 count (the list's size unless given) and the 76-byte placements.
std::vector<uint8_t> WriteMapEffectList(const std::vector<MapEffectDesc>& list, int64_t count = -1);

// Little-endian stores into a fixture at a byte offset.
void PokeU8(std::vector<uint8_t>& v, size_t ofs, uint8_t x);
void PokeU16(std::vector<uint8_t>& v, size_t ofs, uint16_t x);
void PokeU32(std::vector<uint8_t>& v, size_t ofs, uint32_t x);
void PokeF32(std::vector<uint8_t>& v, size_t ofs, float x);

} // namespace testkit
