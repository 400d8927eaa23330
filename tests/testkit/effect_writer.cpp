/*
 * Serialises described effects and map placements into fixed-layout, little-endian byte buffers.
 * Both writers start from a zeroed buffer of the final size and poke fields in by absolute offset,
 * so whatever isn't written stays zero. An effect record is filled from the outside in: the
 * header, then up to 16 parts with their key channels, then the event grid, the sub-effect names
 * and, on request, junk in the handle slots. The Poke functions for numbers are public, so a test
 * can also alter a finished buffer.
 */
#include "testkit/effect_writer.h"

#include <algorithm>
#include <cstring>

namespace testkit {

// Access goes through at(), so an offset past the end throws instead of growing the fixture.
void PokeU8(std::vector<uint8_t>& v, size_t ofs, uint8_t x) { v.at(ofs) = x; }
void PokeU16(std::vector<uint8_t>& v, size_t ofs, uint16_t x)
{
    v.at(ofs) = uint8_t(x);
    v.at(ofs + 1) = uint8_t(x >> 8);
}
void PokeU32(std::vector<uint8_t>& v, size_t ofs, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.at(ofs + i) = uint8_t(x >> (8 * i));
}
void PokeF32(std::vector<uint8_t>& v, size_t ofs, float x)
{
    uint32_t u;
    // Takes the float's bit pattern unchanged; PokeU32 then fixes the byte order.
    std::memcpy(&u, &x, 4);
    PokeU32(v, ofs, u);
}

namespace {

// A name field of 16 bytes; longer names are cut (no terminator), as a file may hold.
void PokeName(std::vector<uint8_t>& v, size_t ofs, const std::string& s)
{
    // A shorter name is ended by the zeros already in the buffer, so this expects a field that
    // hasn't been written yet.
    std::memcpy(v.data() + ofs, s.data(), std::min<size_t>(s.size(), 16));
}

void PokeVec(std::vector<uint8_t>& v, size_t ofs, const EffVec& a)
{
    for (int i = 0; i < 3; ++i)
        PokeF32(v, ofs + 4 * i, a[i]);
}

// A channel is four 36-byte key slots and a count byte at 144. Keys past the fourth are not
// stored, yet the count still gives the full list size unless count overrides it, so six keys
// store four and say 6. An override of 0 or more lets a fixture claim a number that differs from
// its keys.
void PokeKeys(std::vector<uint8_t>& v, size_t ofs, const std::vector<EffKeyDesc>& keys, int count)
{
    for (size_t k = 0; k < std::min<size_t>(keys.size(), 4); ++k) {
        const size_t q = ofs + 36 * k;
        PokeU8(v, q, keys[k].flags);
        PokeU32(v, q + 4, keys[k].time);
        PokeVec(v, q + 12, keys[k].min);
        PokeVec(v, q + 24, keys[k].max);
    }
    PokeU8(v, ofs + 144, uint8_t(count >= 0 ? count : int(keys.size())));
}

// Same scheme with 16-byte slots: four of them fill 64 bytes, and the count byte follows at 64.
void PokeColorKeys(std::vector<uint8_t>& v, size_t ofs, const std::vector<EffColorKeyDesc>& keys, int count)
{
    for (size_t k = 0; k < std::min<size_t>(keys.size(), 4); ++k) {
        const size_t q = ofs + 16 * k;
        PokeU32(v, q + 4, keys[k].time);
        PokeU16(v, q + 8, keys[k].randTime);
        // The four bytes go out in array order, with no swapping.
        std::memcpy(v.data() + q + 12, keys[k].argb.data(), 4);
    }
    PokeU8(v, ofs + 64, uint8_t(count >= 0 ? count : int(keys.size())));
}

// Offsets count from the part's start b. The gap at 80 to 83 is the part's handle slot, which only
// WriteEffectFile fills.
void PokePart(std::vector<uint8_t>& v, size_t b, const EffPartDesc& p)
{
    PokeName(v, b + 17, p.mesh);
    PokeU8(v, b + 33, p.texture);
    for (int i = 0; i < 6; ++i)
        PokeF32(v, b + 36 + 4 * i, p.shape[i]);
    for (int i = 0; i < 4; ++i)
        PokeF32(v, b + 60 + 4 * i, p.texRect[i]);
    PokeU8(v, b + 76, p.order);
    PokeU16(v, b + 78, p.drawFlags);
    PokeU8(v, b + 84, p.enable);
    PokeU32(v, b + 88, p.flags);
    PokeU8(v, b + 92, p.kind);
    PokeF32(v, b + 96, p.life);
    PokeF32(v, b + 104, p.trailLife);
    PokeVec(v, b + 108, p.rotation);
    PokeVec(v, b + 120, p.wobble);
    for (int i = 0; i < 3; ++i)
        PokeU16(v, b + 132 + 2 * i, p.wobblePhase[i]);
    PokeVec(v, b + 140, p.wobblePeriodMin);
    PokeVec(v, b + 152, p.wobblePeriodMax);
    PokeU32(v, b + 164, p.timerStart);
    PokeU32(v, b + 168, p.drawMode);
    PokeU32(v, b + 172, p.timerEnd);
    PokeF32(v, b + 176, p.brightness);
    PokeF32(v, b + 196, p.speedMin);
    PokeF32(v, b + 200, p.speedMax);
    PokeF32(v, b + 204, p.gravity);
    PokeF32(v, b + 208, p.fadeBias);
    PokeU8(v, b + 212, p.motion);
    PokeF32(v, b + 216, p.bounce);
    PokeF32(v, b + 220, p.radius);
    PokeVec(v, b + 240, p.shake);
    PokeU16(v, b + 252, p.sound);
    PokeU8(v, b + 254, p.list);
    PokeU16(v, b + 256, p.flags2);
    // Key channels lie 148 bytes apart (260, 408, 556, 704) and the colour channels 68 apart (852,
    // 920), so a change to a slot size would shift all that follows.
    PokeKeys(v, b + 260, p.pos, p.posCount);
    PokeKeys(v, b + 408, p.rot, p.rotCount);
    PokeKeys(v, b + 556, p.scale, p.scaleCount);
    PokeKeys(v, b + 704, p.orbit, p.orbitCount);
    PokeColorKeys(v, b + 852, p.color1, p.color1Count);
    PokeColorKeys(v, b + 920, p.color2, p.color2Count);
    PokeU16(v, b + 988, p.texMode);
    PokeF32(v, b + 992, p.texStepU);
    PokeF32(v, b + 996, p.texStepV);
    PokeU32(v, b + 1000, p.frameTime);
    PokeU8(v, b + 1008, p.lastFrame);
    PokeU8(v, b + 1009, p.wrapFrame);
}

} // namespace

std::vector<uint8_t> WriteEffectFile(const EffectDesc& d)
{
    // The sizes add up: 100 header bytes, 16 parts of 1012 to reach 16292, 16 * 8 events of 24 to
    // reach 19364, two handle slots, two names from 19372, and four bytes left zero.
    std::vector<uint8_t> v(19408, 0);
    for (int i = 0; i < 4; ++i)
        PokeName(v, 16 * i, d.textures[i]);
    PokeName(v, 80, d.name);
    PokeU16(v, 96, d.flags);
    PokeU8(v, 98, d.cullRadius);
    for (size_t p = 0; p < std::min<size_t>(d.parts.size(), 16); ++p)
        PokePart(v, 100 + 1012 * p, d.parts[p]);
    for (size_t p = 0; p < 16; ++p) {
        for (size_t e = 0; e < 8; ++e) {
            // All 128 slots are written, even for missing parts, because a slot left zero would
            // hold trigger 0 instead of the default 3.
            EffEventDesc ev;
            if (p < d.parts.size() && e < d.parts[p].events.size())
                ev = d.parts[p].events[e];
            // Eight events of 24 bytes make 192 per part, so event 3 of part 2 starts at 16292 +
            // 384 + 72 = 16748.
            const size_t q = 16292 + 192 * p + 24 * e;
            PokeU8(v, q, ev.what);
            PokeU8(v, q + 1, ev.number);
            PokeU8(v, q + 2, ev.limit);
            PokeU8(v, q + 3, ev.starts);
            PokeF32(v, q + 4, ev.start);
            PokeF32(v, q + 8, ev.interval);
            PokeF32(v, q + 12, ev.randInterval);
            PokeU8(v, q + 16, ev.trigger);
            PokeU8(v, q + 17, ev.place);
            PokeF32(v, q + 20, ev.timerStart);
        }
    }
    for (int i = 0; i < 2; ++i)
        PokeName(v, 19372 + 16 * i, d.subEffects[i]);
    // These 22 slots overlap no described field, so the record otherwise matches one written
    // without the option.
    if (d.staleHandles) {
        for (int i = 0; i < 4; ++i)
            PokeU32(v, 64 + 4 * i, 0xDEADBEEF);
        for (int p = 0; p < 16; ++p)
            PokeU32(v, 100 + 1012 * p + 80, 0xDEADBEEF);
        PokeU32(v, 19364, 0xDEADBEEF);
        PokeU32(v, 19368, 0xDEADBEEF);
    }
    return v;
}

std::vector<uint8_t> WriteMapEffectList(const std::vector<MapEffectDesc>& list, int64_t count)
{
    std::vector<uint8_t> v(4 + 76 * list.size(), 0);
    // The 64-bit count leaves negatives free to mean "use the list's size" while any 32-bit value
    // can still be forced. The buffer's length follows the list either way, so the two may
    // disagree.
    PokeU32(v, 0, uint32_t(count >= 0 ? count : int64_t(list.size())));
    for (size_t i = 0; i < list.size(); ++i) {
        // Placement 1 starts at byte 80; bytes 61 to 75 of each placement stay zero.
        const size_t b = 4 + 76 * i;
        PokeU32(v, b, 0xDEADBEEF); // stale handle slots
        PokeU32(v, b + 4, 0xDEADBEEF);
        PokeName(v, b + 8, list[i].name);
        PokeVec(v, b + 24, list[i].pos);
        PokeVec(v, b + 36, list[i].rot);
        PokeVec(v, b + 48, list[i].scale);
        PokeU8(v, b + 60, list[i].flags);
    }
    return v;
}

} // namespace testkit
