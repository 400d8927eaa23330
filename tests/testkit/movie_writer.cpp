/*
 * Encodes a short AVI wholly in memory and returns its bytes, or writes them to a path. WriteMovie
 * sets up the muxer, opens the encoders and writes the header, then for each frame paints a
 * picture, converts it to the encoder's pixel format and drains the resulting packets, followed by
 * that frame's share of the tone. The encoders are flushed before the trailer is written. Muxer
 * output reaches MemOut through the two callbacks, and Writer owns the libav objects, so an early
 * return frees them.
 */
#include "testkit/movie_writer.h"

#include <cmath>
#include <cstring>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace testkit {

namespace {

// The file so far and the write position in it. After a seek back, pos lies inside bytes and the
// next write overwrites.
struct MemOut {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

int WritePacket(void* opaque, uint8_t* buf, int size)
{
    auto* m = static_cast<MemOut*>(opaque);
    // Grows only when the write passes the end, so patching a header field keeps what follows it.
    // With 100 bytes held and pos 90, a write of 20 grows the file to 110.
    if (m->pos + size_t(size) > m->bytes.size())
        m->bytes.resize(m->pos + size_t(size));
    std::memcpy(m->bytes.data() + m->pos, buf, size_t(size));
    m->pos += size_t(size);
    return size;
}

int64_t Seek(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<MemOut*>(opaque);
    // AVSEEK_FORCE is a flag that may be combined with whence, and would spoil the comparisons
    // below.
    whence &= ~AVSEEK_FORCE;
    // AVSEEK_SIZE asks for the file's size and must not move the position.
    if (whence == AVSEEK_SIZE)
        return int64_t(m->bytes.size());
    int64_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? int64_t(m->pos) + offset
                                                                      : int64_t(m->bytes.size()) + offset;
    if (target < 0)
        return -1;
    // A target past the end is accepted; the next write's resize fills the gap with zeros.
    m->pos = size_t(target);
    return target;
}

struct Writer {
    AVFormatContext* fmt = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    MemOut out;

    // Runs on each way out of WriteMovie, so members may still be null, which the libav free
    // functions accept. The I/O context is custom, so avformat_free_context leaves it alone and it
    // is freed here. Its buffer is taken from io->buffer because libavformat may have replaced the
    // one first allocated.
    ~Writer()
    {
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (fmt)
            avformat_free_context(fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Feeds one frame to an encoder and writes each packet that is ready. A null frame starts the
    // flush, after which the encoder takes no more frames.
    bool Drain(AVCodecContext* enc, AVStream* st, AVFrame* frame)
    {
        if (avcodec_send_frame(enc, frame) < 0)
            return false;
        for (;;) {
            int r = avcodec_receive_packet(enc, pkt);
            // EAGAIN means the encoder wants another frame first, EOF that a flush is complete;
            // neither is an error.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // Packets count in the encoder's time base, but the muxer may have chosen another for
            // the stream when the header was written.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            if (av_interleaved_write_frame(fmt, pkt) < 0)
                return false;
        }
    }
};

} // namespace

uint32_t FramePattern(int f, int x, int y, int width, int height)
{
    static const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00, 0x00FFFF};
    // Quadrant number: 0 top left, 1 top right, 2 bottom left, 3 bottom right. In a 64 x 48
    // picture, pixel (40, 30) is in quadrant 3, and in frame 4 it gets colour (3 + 4) % 6 = 1,
    // green.
    const int q = (x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0);
    return kColours[(q + f) % 6];
}

std::vector<uint8_t> WriteMovie(const MovieSpec& spec)
{
    av_log_set_level(AV_LOG_ERROR);
    Writer w;
    if (avformat_alloc_output_context2(&w.fmt, nullptr, "avi", nullptr) < 0)
        return {};
    constexpr int kIo = 1 << 16;
    auto* buf = static_cast<uint8_t*>(av_malloc(kIo));
    w.io = avio_alloc_context(buf, kIo, 1, &w.out, nullptr, WritePacket, Seek);
    w.fmt->pb = w.io;
    w.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

    AVCodecID vid = AV_CODEC_ID_RAWVIDEO;
    AVPixelFormat pf = AV_PIX_FMT_BGR24;
    if (spec.codec == MovieCodec::Mjpeg) {
        vid = AV_CODEC_ID_MJPEG;
        pf = AV_PIX_FMT_YUVJ420P;
    } else if (spec.codec == MovieCodec::Mpeg4) {
        vid = AV_CODEC_ID_MPEG4;
        pf = AV_PIX_FMT_YUV420P;
    }
    const AVCodec* vc = avcodec_find_encoder(vid);
    if (!vc)
        return {};
    w.vs = avformat_new_stream(w.fmt, nullptr);
    w.venc = avcodec_alloc_context3(vc);
    w.venc->width = spec.width;
    w.venc->height = spec.height;
    w.venc->pix_fmt = pf;
    // One tick per frame, so the frame number serves directly as pts.
    w.venc->time_base = AVRational{1, spec.fps};
    w.venc->framerate = AVRational{spec.fps, 1};
    w.venc->gop_size = 12;
    if (spec.codec != MovieCodec::Raw) {
        // Two bits per pixel: 64 x 48 at 30 frames a second gives 184320. The low quantiser limits
        // keep the lossy pictures close to the painted ones.
        w.venc->bit_rate = int64_t(spec.width) * spec.height * spec.fps * 2;
        w.venc->qmin = 1;
        w.venc->qmax = 3;
    }
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER)
        w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.venc, vc, nullptr) < 0)
        return {};
    // Must follow avcodec_open2, which can fill in extradata that the stream's header needs.
    avcodec_parameters_from_context(w.vs->codecpar, w.venc);
    w.vs->time_base = w.venc->time_base;

    if (spec.audio) {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        w.as = avformat_new_stream(w.fmt, nullptr);
        w.aenc = avcodec_alloc_context3(ac);
        w.aenc->sample_fmt = AV_SAMPLE_FMT_S16;
        w.aenc->sample_rate = spec.audioRate;
        av_channel_layout_default(&w.aenc->ch_layout, spec.audioChannels);
        w.aenc->time_base = AVRational{1, spec.audioRate};
        if (avcodec_open2(w.aenc, ac, nullptr) < 0)
            return {};
        avcodec_parameters_from_context(w.as->codecpar, w.aenc);
        w.as->time_base = w.aenc->time_base;
    }
    if (avformat_write_header(w.fmt, nullptr) < 0)
        return {};

    w.pkt = av_packet_alloc();
    w.vframe = av_frame_alloc();
    w.vframe->format = pf;
    w.vframe->width = spec.width;
    w.vframe->height = spec.height;
    if (av_frame_get_buffer(w.vframe, 0) < 0)
        return {};
    std::vector<uint8_t> rgb(size_t(spec.width) * spec.height * 3);
    w.sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR24, spec.width, spec.height, pf, SWS_POINT,
                           nullptr, nullptr, nullptr);
    // Whole samples per picture: 22050 / 30 = 735.
    const int samplesPerFrame = spec.audio ? spec.audioRate / spec.fps : 0;
    int64_t sampleIndex = 0;
    for (int f = 0; f < spec.frames; ++f) {
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                const uint32_t c = spec.pixel ? spec.pixel(f, x, y) : FramePattern(f, x, y, spec.width, spec.height);
                uint8_t* p = &rgb[(size_t(y) * spec.width + x) * 3];
                // BGR24 stores blue first, so 0x112233 becomes the bytes 33 22 11.
                p[0] = uint8_t(c);
                p[1] = uint8_t(c >> 8);
                p[2] = uint8_t(c >> 16);
            }
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is overwritten.
        av_frame_make_writable(w.vframe);
        const uint8_t* src[1] = {rgb.data()};
        const int srcStride[1] = {spec.width * 3};
        sws_scale(w.sws, src, srcStride, 0, spec.height, w.vframe->data, w.vframe->linesize);
        w.vframe->pts = f;
        if (!w.Drain(w.venc, w.vs, w.vframe))
            return {};
        if (spec.audio) {
            AVFrame* a = av_frame_alloc();
            a->format = AV_SAMPLE_FMT_S16;
            a->sample_rate = spec.audioRate;
            av_channel_layout_copy(&a->ch_layout, &w.aenc->ch_layout);
            a->nb_samples = samplesPerFrame;
            av_frame_get_buffer(a, 0);
            auto* s = reinterpret_cast<int16_t*>(a->data[0]);
            // sampleIndex runs on across frames, which keeps the sine's phase unbroken where two
            // audio frames meet.
            for (int i = 0; i < samplesPerFrame; ++i, ++sampleIndex) {
                const double v = spec.toneAmplitude * 32767.0 *
                                 std::sin(2.0 * M_PI * spec.toneHz * double(sampleIndex) / spec.audioRate);
                for (int c = 0; c < spec.audioChannels; ++c)
                    s[i * spec.audioChannels + c] = int16_t(std::lround(v));
            }
            // The loop has already moved sampleIndex past this block, so the block's start is one
            // block back: 1470 - 735 = 735 for the second one.
            a->pts = sampleIndex - samplesPerFrame;
            const bool ok = w.Drain(w.aenc, w.as, a);
            av_frame_free(&a);
            if (!ok)
                return {};
        }
    }
    // Encoders may hold packets back; they must be written before the trailer closes the file.
    if (!w.Drain(w.venc, w.vs, nullptr))
        return {};
    if (w.aenc && !w.Drain(w.aenc, w.as, nullptr))
        return {};
    if (av_write_trailer(w.fmt) < 0)
        return {};
    // Pushes what is still in the I/O buffer into MemOut before its bytes are copied out.
    avio_flush(w.io);
    return w.out.bytes;
}

bool WriteMovieFile(const std::string& path, const MovieSpec& spec)
{
    const std::vector<uint8_t> bytes = WriteMovie(spec);
    if (bytes.empty())
        return false;
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

} // namespace testkit
