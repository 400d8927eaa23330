// The software mixer with 32 positional, resampled, looping voices: seconds
// of audio mixed per second of CPU (the real-time factor), and the same
// against a plain sum of 32 voices at the device rate measured in this run.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsound.h"

namespace {

// Builds a scene of looping 3-D voices on an offline DirectSound device and renders it in blocks
// of kRate stereo frames, so the iteration count is also the number of audio seconds mixed. Once
// the timed loop is over, a plain summing loop of the same voice count and block length is
// measured, and its CPU cost per audio second turns the mixer's rate into a ratio. The scene has
// to outlive the loop, because its destructor releases the device being rendered.
constexpr int kVoices = 32;
constexpr DWORD kRate = 44100;

struct MixScene {
    LPDIRECTSOUND ds = nullptr;
    LPDIRECTSOUNDBUFFER primary = nullptr;
    LPDIRECTSOUND3DLISTENER listener = nullptr;
    std::vector<LPDIRECTSOUNDBUFFER> bufs;
    std::vector<LPDIRECTSOUND3DBUFFER> b3;

    MixScene()
    {
        // Offline mode is switched on before the device is created and off again after the last
        // release, so it covers the device's whole life.
        VrnDirectSoundSetOffline(true);
        DirectSoundCreate(nullptr, &ds, nullptr);
        ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
        // A primary buffer takes no size and no format here, and it needs the 3-D flag for the
        // listener interface to be available from it.
        DSBUFFERDESC pd{sizeof(pd), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, DS3DALG_DEFAULT};
        ds->CreateSoundBuffer(&pd, &primary, nullptr);
        primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener));
        listener->SetDopplerFactor(10.0f, DS3D_IMMEDIATE);
        for (int i = 0; i < kVoices; ++i) {
            WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
            // Lengths run from 20000 to 51000 frames, so the voices reach their loop points at
            // different moments.
            const DWORD frames = 20000 + 1000 * i;
            DSBUFFERDESC d{sizeof(d), DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D |
                                          DSBCAPS_MUTE3DATMAXDISTANCE,
                           frames * 2, 0, &f, DS3DALG_NO_VIRTUALIZATION};
            LPDIRECTSOUNDBUFFER b = nullptr;
            ds->CreateSoundBuffer(&d, &b, nullptr);
            void *p1, *p2;
            DWORD n1, n2;
            b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
            // Locking the entire buffer from offset 0 gives one unbroken block, so p1 alone covers
            // all frames.
            auto* s = static_cast<int16_t*>(p1);
            for (DWORD k = 0; k < frames; ++k)
                s[k] = int16_t(8000 * std::sin(0.01 * (i + 1) * k));
            b->Unlock(p1, n1, p2, n2);
            // Rates run from 22050 to 44711 Hz, from half of kRate to just above it. Volume is in
            // hundredths of a decibel, so the steps go from 0 down to -7 dB.
            b->SetFrequency(22050 + 731 * i);
            b->SetVolume(-100 * (i % 8));
            LPDIRECTSOUND3DBUFFER p3 = nullptr;
            b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3));
            p3->SetMinDistance(15, DS3D_DEFERRED);
            p3->SetMaxDistance(90, DS3D_DEFERRED);
            // With the listener at its default origin, the farthest voice is number 28 at (-30, 0,
            // 56), about 63.5 units away. That is inside the maximum distance of 90, so the mute
            // flag silences none of them at the start.
            p3->SetPosition(float(i % 7) * 9 - 30, 0, float(i) * 2, DS3D_DEFERRED);
            p3->SetVelocity(float(i % 3) - 1, 0, -1, DS3D_DEFERRED);
            b->Play(0, 0, DSBPLAY_LOOPING);
            bufs.push_back(b);
            b3.push_back(p3);
        }
        // The deferred distances, positions and velocities take effect together here; without this
        // call they would stay pending.
        listener->CommitDeferredSettings();
    }
    ~MixScene()
    {
        for (auto* p : b3)
            p->Release();
        for (auto* b : bufs)
            b->Release();
        listener->Release();
        primary->Release();
        ds->Release();
        VrnDirectSoundSetOffline(false);
    }
};

double Now()
{
    // This is CPU time of the whole process, not wall time, so waiting does not count but work on
    // other threads does.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Reference: 32 voices of 16-bit samples summed at the device rate into a
// float accumulator, clamped to 16 bits; no gains, no resampling, no 3-D.
double PlainSumSecondsPerAudioSecond()
{
    std::vector<std::vector<int16_t>> src(kVoices, std::vector<int16_t>(kRate));
    // The cast keeps the low 16 bits, giving sawtooth waves: in voice 0, sample 40000 becomes
    // -25536.
    for (int i = 0; i < kVoices; ++i)
        for (DWORD k = 0; k < kRate; ++k)
            src[i][k] = int16_t(k * (i + 1));
    std::vector<float> acc(2 * kRate);
    std::vector<int16_t> out(2 * kRate);
    double best = 1e9;
    // The fastest of five runs is kept, which reduces the effect of other load on the reference.
    for (int rep = 0; rep < 5; ++rep) {
        const double t0 = Now();
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int i = 0; i < kVoices; ++i) {
            const int16_t* s = src[i].data();
            for (DWORD k = 0; k < kRate; ++k) {
                acc[2 * k] += float(s[k]);
                acc[2 * k + 1] += float(s[k]);
            }
        }
        for (size_t k = 0; k < acc.size(); ++k)
            out[k] = int16_t(std::lrint(std::fmax(-32768.0f, std::fmin(32767.0f, acc[k]))));
        benchmark::DoNotOptimize(out.data());
        best = std::min(best, Now() - t0);
    }
    return best;
}

void BM_Mixer32Voices3DResampledLooping(benchmark::State& state)
{
    MixScene scene;
    std::vector<SHORT> out(2 * kRate);
    for (auto _ : state) {
        VrnDirectSoundRender(scene.ds, out.data(), kRate);
        benchmark::DoNotOptimize(out.data());
    }
    // One iteration is one second of audio.
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    const double ref = PlainSumSecondsPerAudioSecond();
    state.counters["ref_plain_sum_realtime_x"] = 1.0 / ref;
    // A rate counter is divided by elapsed time, so this is the mixer's real-time factor times the
    // reference cost. At 100 times real time and a reference of 0.002 s it shows 0.2: the mixer
    // costs five times the plain sum.
    state.counters["vs_plain_sum"] =
        benchmark::Counter(double(state.iterations()) * ref, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer32Voices3DResampledLooping)->Unit(benchmark::kMillisecond);

} // namespace
