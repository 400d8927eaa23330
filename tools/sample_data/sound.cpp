// Short synthesised sounds: sound effects as raw RIFF WAVE entries, and
// looping music pieces encoded with libvorbisenc under BGM/.
#include <vorbis/vorbisenc.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sample_data.h"

namespace sample {

namespace {

// Appends the low 16 bits of x, low byte first, the order RIFF uses: 0x1234 goes in as 34 12.
// Higher bits are dropped, which Put32 relies on when it splits a value into halves.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
// Copies exactly four characters without a terminator, so a shorter chunk name has to be padded,
// as "fmt " is with its space.
void PutTag(std::vector<uint8_t>& v, const char* tag) { v.insert(v.end(), tag, tag + 4); }

// A mono 16-bit WAVE image of the samples.
std::vector<uint8_t> Wave(const std::vector<int16_t>& samples, uint32_t rate)
{
    // The header is 44 bytes, and the size after "RIFF" leaves out the first 8 of them, hence 36 +
    // data. A blip of 2756 samples has 5512 data bytes, a RIFF size of 5548 and a file of 5556.
    std::vector<uint8_t> v;
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    PutTag(v, "RIFF");
    Put32(v, 36 + data);
    PutTag(v, "WAVE");
    PutTag(v, "fmt ");
    // The format chunk: 16 bytes long, PCM, one channel, the rate, bytes per second, bytes per
    // frame and bits per sample. The factor 2 and the frame size both follow from mono 16-bit and
    // must change together with them.
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, 1);
    Put32(v, rate);
    Put32(v, rate * 2);
    Put16(v, 2);
    Put16(v, 16);
    PutTag(v, "data");
    Put32(v, data);
    for (int16_t s : samples)
        Put16(v, static_cast<uint16_t>(s));
    return v;
}

// A short blip: a falling tone with a quick decay.
std::vector<int16_t> Blip(int n, uint32_t rate)
{
    // Six steps make an octave: n = 0 gives 440 Hz and n = 6 gives 880 Hz.
    const double hz = 440.0 * std::pow(2.0, n / 6.0);
    const int count = static_cast<int>(rate / 8);
    std::vector<int16_t> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double env = std::exp(-t * 30.0);
        // The phase hz * (t - t * t) makes the momentary pitch hz * (1 - 2t), so over the eighth
        // of a second it falls to three quarters, 440 Hz to 330 Hz. The envelope starts at 1 and
        // is down to about 0.02 at the end, which avoids a click and keeps the value well inside
        // 16 bits.
        s[static_cast<size_t>(i)] = static_cast<int16_t>(9000.0 * env * std::sin(2 * M_PI * hz * (1.0 - t) * t));
    }
    return s;
}

// A few seconds of stereo chords at 44,100 Hz, looping from the first bar.
bool WriteMusic(const std::string& path, int nPiece, double seconds)
{
    constexpr long kRate = 44100;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kRate, 0.1f) != 0)
        return false;
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "sample data");
    const long frames = static_cast<long>(seconds * kRate);
    // The loop skips the first half second, which is one chord long, and runs to the last frame.
    // Four seconds are 176400 frames, giving a start of 22050 and a length of 154350. A piece must
    // last longer than half a second, or the length is not positive.
    const std::string start = "LOOPSTART=" + std::to_string(kRate / 2);
    const std::string length = "LOOPLENGTH=" + std::to_string(frames - kRate / 2);
    vorbis_comment_add(&vc, start.c_str());
    vorbis_comment_add(&vc, length.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The serial number of the Ogg stream, different for each piece.
    ogg_stream_init(&os, 1000 + nPiece);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    ogg_packet header, comments, codes;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codes);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codes);
    ogg_page og;
    // Flushing, rather than waiting for full pages, ends the headers on a page of their own, since
    // Vorbis audio has to begin on a fresh page.
    while (ogg_stream_flush(&os, &og)) {
        std::fwrite(og.header, 1, static_cast<size_t>(og.header_len), out);
        std::fwrite(og.body, 1, static_cast<size_t>(og.body_len), out);
    }
    static const double kChords[4][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6}, {174.6, 220.0, 261.6},
                                         {196.0, 246.9, 293.7}};
    constexpr long kBlock = 4096;
    bool eos = false;
    // Runs until the page marked as the last is written, not until the samples run out, because
    // the encoder still holds data then. Four seconds take 43 full blocks, one of 272 frames and a
    // final round with n = 0.
    for (long done = 0; !eos;) {
        const long n = std::min(kBlock, frames - done);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                const double t = static_cast<double>(done + i) / kRate;
                // The chord changes every half second, and nPiece shifts the starting point in the
                // cycle: piece 1 at 1.25 s takes (2 + 1) % 4, the fourth chord.
                const double* chord = kChords[(static_cast<int>(t * 2) + nPiece) % 4];
                double v = 0;
                for (int k = 0; k < 3; ++k)
                    v += std::sin(2 * M_PI * chord[k] * t);
                // Swells twice a second, peaking as each chord begins, which hides the jump
                // between chords at the low point only in part; the right channel dips slightly
                // where the left peaks.
                const double env = 0.5 + 0.5 * std::cos(2 * M_PI * t * 2);
                buf[0][i] = static_cast<float>(0.08 * v * env);
                buf[1][i] = static_cast<float>(0.08 * v * (1.0 - 0.3 * env));
            }
            done += n;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
        } else {
            // A count of zero tells libvorbis that the input has ended; without it no packet would
            // carry the end mark and the outer loop would not finish.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is asked for here, since the bitrate layer takes the block and hands its
            // packets out through the flush below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og)) {
                    std::fwrite(og.header, 1, static_cast<size_t>(og.header_len), out);
                    std::fwrite(og.body, 1, static_cast<size_t>(og.body_len), out);
                    eos = ogg_page_eos(&og) != 0;
                }
            }
        }
    }
    // Torn down in reverse order of dependence: the block and the encoder state refer to vi, so vi
    // goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // Closing writes out what stdio still buffers, so a failure here counts as a failed piece.
    return std::fclose(out) == 0;
}

}  // namespace

// Returns the entry ids in the order of the sounds, which SoundTable then repeats over its
// sounding numbers. A music piece that fails is only reported and does not affect the ids.
std::vector<uint32_t> AddSounds(SFolder& f)
{
    std::vector<uint32_t> ids;
    for (int n = 0; n < kSoundCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "SE%03d.WAV", n);
        ids.push_back(f.archives.Append(kSoundArchive, name, Wave(Blip(n, 22050), 22050), true));
    }
    const std::string dir = f.dir + "BGM";
    ::mkdir(dir.c_str(), 0755);
    // The names have to match those in MusicTable. The position matters too: it sets the chord
    // shift and the stream's serial number, and index 2 gets the short length.
    const char* const kPieces[] = {"title", "field", "logo", "battle", "dice"};
    for (int i = 0; i < 5; ++i)
        // The logo's piece is as long as the logo movie, which it accompanies.
        if (!WriteMusic(dir + "/" + kPieces[i] + ".ogg", i, i == 2 ? 1.0 : 4.0))
            std::fprintf(stderr, "sample data: music piece %s could not be encoded\n", kPieces[i]);
    return ids;
}

}  // namespace sample
