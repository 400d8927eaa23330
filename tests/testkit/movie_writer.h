// Small movies made at test time with libavformat and libavcodec: an AVI
// with a video track of a known picture per frame and, optionally, a sine
// tone as its sound track.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

enum class MovieCodec { Raw, Mjpeg, Mpeg4 };

struct MovieSpec {
    int width = 64;
    int height = 48;
    int frames = 6;
    int fps = 30;
    MovieCodec codec = MovieCodec::Raw;
    // 0xRRGGBB of pixel (x, y) of frame f; unset: FramePattern.
    std::function<uint32_t(int f, int x, int y)> pixel;
    bool audio = false;
    int audioRate = 22050;
    int audioChannels = 1;
    double toneHz = 440.0;
    double toneAmplitude = 0.5;  // of full scale
};

// The default picture: quadrants of different colours that change per frame.
uint32_t FramePattern(int f, int x, int y, int width, int height);

// The AVI file's bytes; empty when encoding failed.
std::vector<uint8_t> WriteMovie(const MovieSpec& spec);
bool WriteMovieFile(const std::string& path, const MovieSpec& spec);

} // namespace testkit
