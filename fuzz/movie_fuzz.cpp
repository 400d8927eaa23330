// Movie bytes through the multimedia stream: open by content, the video
// decoded into a 16-bit surface for a few frames, the sound track decoded
// into an offline mixer.
#include <cstdint>

#include "amstream.h"
#include "win_base.h"

namespace {

// Opens the input as an in-memory movie, runs its video into a 16-bit surface and offers its audio
// a sound device that the first call creates and later calls share. Each COM step runs only if the
// one before succeeded, and the stream objects are released per input.
LPDIRECTSOUND Sound()
{
    static LPDIRECTSOUND s_pDS = [] {
        // Frames are taken as fast as they decode.
        VrnClockSetManual(true);
        VrnDirectSoundSetOffline(true);
        LPDIRECTSOUND ds = nullptr;
        DirectSoundCreate(nullptr, &ds, nullptr);
        return ds;
    }();
    return s_pDS;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly 1 MiB (1048576 bytes) still runs; one byte more is skipped, which bounds a run's
    // work.
    if (size > (1u << 20))
        return 0;
    VrnMovieSetAudioDevice(Sound());
    IAMMultiMediaStream* mm = nullptr;
    if (FAILED(VrnCreateMultiMediaStream(&mm)))
        return 0;
    mm->Initialize(STREAMTYPE_READ, 0, nullptr);
    mm->AddMediaStream(nullptr, &MSPID_PrimaryVideo, 0, nullptr);
    mm->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr);
    if (SUCCEEDED(VrnMultiMediaStreamOpenMemory(mm, data, size))) {
        IMediaStream* ms = nullptr;
        IDirectDrawMediaStream* dd = nullptr;
        IDirectDrawSurface* surface = nullptr;
        IDirectDrawStreamSample* sample = nullptr;
        IDirectDraw* draw = nullptr;
        DDSURFACEDESC d{};
        d.dwSize = sizeof(d);
        if (SUCCEEDED(mm->GetMediaStream(MSPID_PrimaryVideo, &ms)) &&
            SUCCEEDED(ms->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&dd))) &&
            SUCCEEDED(dd->GetFormat(&d, nullptr, nullptr, nullptr)) && SUCCEEDED(dd->GetDirectDraw(&draw))) {
            // Only depth and masks change, to 5-6-5; the rest of d stays as GetFormat left it.
            d.ddpfPixelFormat.dwRGBBitCount = 16;
            d.ddpfPixelFormat.dwRBitMask = 0xF800;
            d.ddpfPixelFormat.dwGBitMask = 0x07E0;
            d.ddpfPixelFormat.dwBBitMask = 0x001F;
            if (SUCCEEDED(draw->CreateSurface(&d, &surface, nullptr)) &&
                SUCCEEDED(dd->CreateSample(surface, nullptr, 0, &sample)) &&
                SUCCEEDED(mm->SetState(STREAMSTATE_RUN))) {
                // The condition does the decoding. It compares with S_OK because end of stream is
                // also a success code.
                for (int i = 0; i < 30 && sample->Update(0, nullptr, nullptr, 0) == S_OK; ++i) {
                }
                mm->SetState(STREAMSTATE_STOP);
            }
        }
        // These start null, so a chain that stopped early releases just what it obtained, the
        // sample before its surface.
        for (IUnknown* p : {static_cast<IUnknown*>(sample), static_cast<IUnknown*>(surface),
                            static_cast<IUnknown*>(draw), static_cast<IUnknown*>(dd), static_cast<IUnknown*>(ms)})
            if (p)
                p->Release();
    }
    mm->Release();
    return 0;
}
