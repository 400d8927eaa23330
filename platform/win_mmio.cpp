// mmio: read-only RIFF access with every chunk size checked against its
// parent and the file, so a file that lies about its sizes is refused.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mmsystem.h"
#include "win_file.h"

// Backed either by fp or, when that is null, by the bytes in mem. pos is kept here and not in the
// FILE, and stays within 0 to size.
struct HMMIO__ {
    FILE* fp = nullptr;
    std::vector<uint8_t> mem;
    int64_t size = 0;
    int64_t pos = 0;
};

namespace {

// Reads all n bytes or fails, and leaves h->pos alone, so mmioDescend can look at headers without
// moving the caller's position.
bool ReadAt(HMMIO h, int64_t at, void* p, size_t n)
{
    if (at < 0 || at + int64_t(n) > h->size)
        return false;
    if (!h->fp) {
        std::memcpy(p, h->mem.data() + at, n);
        return true;
    }
    return std::fseek(h->fp, long(at), SEEK_SET) == 0 && std::fread(p, 1, n, h->fp) == n;
}

DWORD Le32(const uint8_t* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

} // namespace

HMMIO mmioOpenA(LPCSTR pszFileName, MMIOINFO* pmmioinfo, DWORD fdwOpen)
{
    if (!pszFileName || pmmioinfo || (fdwOpen & (MMIO_WRITE | MMIO_READWRITE)))
        return nullptr;
    const std::string path = VrnResolvePath(pszFileName);
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp)
        return nullptr;
    struct stat st {};
    // The size limit keeps every offset within a LONG, the type in which mmioSeek returns
    // positions.
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
        std::fclose(fp);
        return nullptr;
    }
    auto* h = new HMMIO__;
    h->fp = fp;
    h->size = st.st_size;
    return h;
}

// Copies the data, so the caller may free its buffer once this returns.
HMMIO VrnMmioOpenMemory(const void* pData, DWORD dwSize)
{
    if (!pData && dwSize)
        return nullptr;
    auto* h = new HMMIO__;
    h->mem.assign(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + dwSize);
    h->size = dwSize;
    return h;
}

MMRESULT mmioClose(HMMIO h, UINT)
{
    if (!h)
        return MMSYSERR_INVALHANDLE;
    if (h->fp)
        std::fclose(h->fp);
    delete h;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO h, HPSTR pch, LONG cch)
{
    if (!h || cch < 0 || (!pch && cch > 0))
        return -1;
    // Clipped to what is left: with 10 bytes to go, a request for 100 returns 10, and at the end
    // 0.
    const int64_t n = std::min<int64_t>(cch, h->size - h->pos);
    if (n <= 0)
        return 0;
    if (!ReadAt(h, h->pos, pch, size_t(n)))
        return -1;
    h->pos += n;
    return LONG(n);
}

LONG mmioSeek(HMMIO h, LONG lOffset, int iOrigin)
{
    if (!h)
        return -1;
    int64_t base;
    switch (iOrigin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = h->pos; break;
    case SEEK_END: base = h->size; break;
    default: return -1;
    }
    const int64_t p = base + lOffset;
    // The end itself is allowed. A refused seek leaves the position as it was.
    if (p < 0 || p > h->size)
        return -1;
    h->pos = p;
    return LONG(p);
}

// Walks sibling chunks from the current position until one matches. Only a match changes ck and
// the position, so a failed search can be repeated with other flags.
MMRESULT mmioDescend(HMMIO h, LPMMCKINFO ck, const MMCKINFO* parent, UINT fuDescend)
{
    if (!h || !ck)
        return MMSYSERR_INVALPARAM;
    int64_t end = h->size;
    if (parent) {
        // dwDataOffset and cksize count from behind the eight header bytes, so a RIFF at 0 with
        // size 36 ends at 8 + 36 = 44.
        end = int64_t(parent->dwDataOffset) + parent->cksize;
        if (end > h->size)
            return MMIOERR_INVALIDFILE;
    }
    FOURCC want = 0, wantType = 0;
    if (fuDescend & MMIO_FINDRIFF) {
        want = FOURCC_RIFF;
        wantType = ck->fccType;
    } else if (fuDescend & MMIO_FINDLIST) {
        want = FOURCC_LIST;
        wantType = ck->fccType;
    } else if (fuDescend & MMIO_FINDCHUNK) {
        want = ck->ckid;
    }
    int64_t at = h->pos;
    for (;;) {
        uint8_t hdr[12];
        if (at + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        if (!ReadAt(h, at, hdr, 8))
            return MMIOERR_CANNOTREAD;
        const FOURCC id = Le32(hdr);
        const DWORD size = Le32(hdr + 4);
        const int64_t data = at + 8;
        // Compared by subtraction against the room left, which also ensures that the step to the
        // next chunk starts from a checked size.
        if (int64_t(size) > end - data)
            return MMIOERR_INVALIDFILE; // the chunk claims more than its parent holds
        const bool bList = id == FOURCC_RIFF || id == FOURCC_LIST;
        FOURCC type = 0;
        if (bList) {
            // RIFF and LIST chunks open with a four-byte type that counts towards their size, so a
            // smaller size cannot be right.
            if (size < 4 || !ReadAt(h, data, hdr + 8, 4))
                return MMIOERR_INVALIDFILE;
            type = Le32(hdr + 8);
        }
        // No wanted id accepts the first chunk. For RIFF and LIST the type must agree too, unless
        // the caller left it 0.
        const bool bMatch = want == 0 || (id == want && (!bList || want != id || wantType == 0 || type == wantType));
        if (bMatch) {
            ck->ckid = id;
            ck->cksize = size;
            ck->fccType = type;
            ck->dwDataOffset = DWORD(data);
            ck->dwFlags = 0;
            // In a list the position goes behind the type, to the first child; otherwise to the
            // data.
            h->pos = data + (bList ? 4 : 0);
            return MMSYSERR_NOERROR;
        }
        // Chunks start on even offsets, so an odd size is followed by a padding byte: data at 20
        // with size 5 leads to 26.
        at = data + size + (size & 1);
    }
}

MMRESULT mmioAscend(HMMIO h, LPMMCKINFO ck, UINT)
{
    if (!h || !ck)
        return MMSYSERR_INVALPARAM;
    const int64_t next = int64_t(ck->dwDataOffset) + ck->cksize + (ck->cksize & 1);
    // The last chunk may lack its padding byte, so the position is held at the end of the file.
    h->pos = std::min<int64_t>(next, h->size);
    return MMSYSERR_NOERROR;
}
