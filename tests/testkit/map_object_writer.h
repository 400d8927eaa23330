// Map-object files (".ops" and "._op" entries) written from a description:
// object records, the map settings, flags, fog, the scene light and the
// point lights, in the stored layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct OpsObject {
    std::string name;
    std::array<float, 3> pos = {0, 0, 0};
    std::array<float, 3> rot = {0, 0, 0}; // degrees
    std::array<float, 3> scale = {1, 1, 1};
    uint32_t flags = 0;
    uint32_t elapsed = 0, duration = 0;
    uint32_t startFrame = 0, endFrame = 0, frame = 0, from = 0, to = 0;
    uint16_t sound = 0;
    uint8_t fps = 0;
    bool terminate = true; // false: the 256 name bytes carry no zero
};

struct OpsLight {
    std::array<float, 3> pos = {0, 0, 0};
    uint8_t rgb[3] = {255, 255, 255};
    float intensity = 1, range = 0;
    uint16_t flags = 0;
};

struct OpsFile {
    std::string tag = "VRNAC_OPSFILE_VER2.0";
    std::vector<OpsObject> objects;
    float splitHeight = 0;
    uint8_t upperStep = 0, lowerStep = 0;
    float darkening = 0, chrValue = 0;
    uint32_t mapFlags = 0;
    uint32_t fogColor = 0;
    float fogStart = 0, fogEnd = 0, fogDensity = 0;
    uint32_t lightMode = 0;
    std::array<float, 3> lightColor = {1, 1, 1};
    float overflow = 1;
    std::array<float, 3> lightDir = {0, -1, 0};
    uint8_t ambient = 128;
    std::vector<OpsLight> lights;
    // Counts written in place of the real ones (-1: the real ones).
    int objectCountField = -1;
    int lightCountField = -1;
};

std::vector<uint8_t> WriteMapObjectFile(const OpsFile& f);

} // namespace testkit
