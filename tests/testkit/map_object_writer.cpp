/*
 * Serialises an OpsFile description into the bytes of a map-object file. The order is fixed: tag,
 * object count and records, map settings, flags and fog, scene light, then light count and lights.
 * Fields follow each other without markers, so a changed width shifts everything after it.
 */
#include "testkit/map_object_writer.h"

#include <cstring>

#include "testkit/bytes.h"

namespace testkit {

namespace {

void PutF(std::vector<uint8_t>& v, float f)
{
    // Copies the bit pattern, so the float is stored exactly and not converted to an integer.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(v, u);
}

void Put3(std::vector<uint8_t>& v, const std::array<float, 3>& a)
{
    for (float f : a)
        PutF(v, f);
}

void Pad(std::vector<uint8_t>& v, size_t n) { v.insert(v.end(), n, 0); }

} // namespace

std::vector<uint8_t> WriteMapObjectFile(const OpsFile& f)
{
    std::vector<uint8_t> v(f.tag.begin(), f.tag.end());
    // The tag always takes 20 bytes, cut or zero-filled; the default one fills them exactly.
    v.resize(20, 0);
    // An override changes only the stored count, so it can disagree with the records that follow.
    Put16(v, uint16_t(f.objectCountField >= 0 ? f.objectCountField : int(f.objects.size())));
    for (const OpsObject& o : f.objects) {
        const size_t at = v.size();
        // A name of 256 bytes or more leaves no zero either, whatever terminate says.
        v.resize(at + 256, o.terminate ? 0 : 'a');
        std::memcpy(v.data() + at, o.name.data(), o.name.size() < 256 ? o.name.size() : 256);
        Put3(v, o.pos);
        Put3(v, o.rot);
        Put3(v, o.scale);
        for (uint32_t u : {o.flags, o.elapsed, o.duration, o.startFrame, o.endFrame, o.frame, o.from, o.to})
            Put32(v, u);
        Put16(v, o.sound);
        v.push_back(o.fps);
        // Completes a record of 332 bytes: 256 for the name, 36 of floats, 32 of words and these
        // last 8.
        Pad(v, 5);
    }
    // Map settings (36 bytes).
    Pad(v, 4);
    PutF(v, f.splitHeight);
    v.push_back(f.upperStep);
    v.push_back(f.lowerStep);
    Pad(v, 2);
    PutF(v, f.darkening);
    PutF(v, f.chrValue);
    Pad(v, 16);
    Put32(v, f.mapFlags);
    Put32(v, f.fogColor);
    PutF(v, f.fogStart);
    PutF(v, f.fogEnd);
    PutF(v, f.fogDensity);
    // Scene light (56 bytes).
    Put32(v, f.lightMode);
    Put3(v, f.lightColor);
    PutF(v, 1.0f);
    PutF(v, f.overflow);
    Put3(v, f.lightDir);
    Pad(v, 16);
    v.push_back(f.ambient);
    Pad(v, 3);
    Put16(v, uint16_t(f.lightCountField >= 0 ? f.lightCountField : int(f.lights.size())));
    for (const OpsLight& l : f.lights) {
        Put3(v, l.pos);
        v.push_back(0);
        v.insert(v.end(), l.rgb, l.rgb + 3);
        PutF(v, l.intensity);
        PutF(v, l.range);
        PutF(v, 0.0f);
        Put16(v, l.flags);
        // Completes a light record of 32 bytes.
        Pad(v, 2);
    }
    return v;
}

} // namespace testkit
