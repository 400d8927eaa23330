// RIFF WAVE images as sound effects (ParseWaveData) and as music files
// (mmio descent to the data chunk, then reads and seeks inside it).
#include <cstdint>
#include <cstring>

#include "core/sound_effect.h"
#include "mmsystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    WAVEFORMATEX f;
    const BYTE* p = nullptr;
    DWORD n = 0;
    if (ParseWaveData(data, DWORD(size), &f, &p, &n)) {
        // Every sample byte must lie inside the image.
        if (p < data || p + n > data + size)
            __builtin_trap();
        volatile BYTE sum = 0;
        for (DWORD i = 0; i < n; ++i)
            sum = BYTE(sum + p[i]);
    }
    HMMIO h = VrnMmioOpenMemory(data, DWORD(size));
    if (!h)
        return 0;
    MMCKINFO riff{}, ck{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
        mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
        if (uint64_t(ck.dwDataOffset) + ck.cksize > size)
            __builtin_trap();
        char buf[256];
        mmioSeek(h, LONG(ck.dwDataOffset), SEEK_SET);
        for (DWORD left = ck.cksize; left > 0;) {
            const LONG r = mmioRead(h, buf, LONG(left < sizeof buf ? left : sizeof buf));
            if (r <= 0)
                break;
            left -= DWORD(r);
        }
        mmioAscend(h, &ck, 0);
    }
    mmioClose(h, 0);
    return 0;
}
