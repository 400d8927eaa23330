// BZ decoder. Every read is checked against the end of the stored bytes and
// every write against the capacity, so a damaged entry fails cleanly.
#include "core/bz_decode.h"

#include <cstddef>
#include <cstring>

namespace {

template <typename T>
inline void Move(BYTE* d, const BYTE* s)
{
    T v;
    std::memcpy(&v, s, sizeof(T));
    std::memcpy(d, &v, sizeof(T));
}

// Forward copy of a back reference of len bytes (2 or more). Overlapping
// references (offset below the length) repeat the pattern, exactly as a
// byte-by-byte copy would. Whole words may run up to 7 bytes past the copy
// (later output overwrites them), but only inside the room that ahead, the
// capacity the caller gave, leaves; otherwise exactly len bytes are written,
// since a caller without a capacity may have a destination ending right there.
inline void CopyMatch(BYTE* o, DWORD off, DWORD len, const BYTE* ahead)
{
    const BYTE* s = o - off;
    if (off == 1) {
        std::memset(o, *s, len);
        return;
    }
    if (off >= 8) {
        // Whole words: each source word lies before its destination word.
        if (ahead - o >= static_cast<ptrdiff_t>(len) + 8) {
            BYTE* const e = o + len;
            do {
                Move<uint64_t>(o, s);
                o += 8;
                s += 8;
            } while (o < e);
            return;
        }
        if (len >= 8) {
            // The last word ends exactly at the end of the copy; where it
            // overlaps the word before, it rewrites the same values.
            BYTE* const last = o + len - 8;
            for (; o < last; o += 8, s += 8)
                Move<uint64_t>(o, s);
            Move<uint64_t>(last, last - off);
        } else if (len >= 4) {
            // Source and destination apart: a head and a tail move that meet
            // or overlap cover the copy.
            Move<uint32_t>(o + len - 4, s + len - 4);
            Move<uint32_t>(o, s);
        } else {
            Move<uint16_t>(o + len - 2, s + len - 2);
            Move<uint16_t>(o, s);
        }
        return;
    }
    for (DWORD i = 0; i < len; ++i)
        o[i] = s[i];
}

} // namespace

bool UnpackBZByteCoded(SBZContext* c)
{
    const BYTE* p = c->pIn;
    // The body follows the two size bytes; its end is fixed by the size.
    const BYTE* end = p + (c->wChunkSize - 2);
    BYTE* o = c->pOut;
    BYTE* const oEnd = c->pOutEnd;
    BYTE* const oStart = c->pOutStart;
    const BYTE* const ahead = c->pAheadEnd;
    while (p < end) {
        const DWORD b = *p++;
        if (b & 0x80) {
            if (p >= end)
                return false;
            DWORD len = ((b >> 5) & 3) + 4;
            const DWORD off = ((b & 0x1F) << 8) | *p++;
            while (p < end && (*p & 0xE0) == 0x60)
                len += *p++ & 0x1F;
            if (off == 0 || off > static_cast<size_t>(o - oStart) || len > static_cast<size_t>(oEnd - o))
                return false;
            CopyMatch(o, off, len, ahead);
            o += len;
        } else if (b & 0x40) {
            DWORD len;
            BYTE v;
            if (b & 0x10) {
                if (end - p < 2)
                    return false;
                len = (((b & 0x0F) << 8) | p[0]) + 4;
                v = p[1];
                p += 2;
            } else {
                if (p >= end)
                    return false;
                len = (b & 0x0F) + 4;
                v = *p++;
            }
            if (len > static_cast<size_t>(oEnd - o))
                return false;
            std::memset(o, v, len);
            o += len;
        } else {
            DWORD n = b & 0x1F;
            if (b & 0x20) {
                if (p >= end)
                    return false;
                n = (n << 8) | *p++;
            }
            if (n > static_cast<size_t>(end - p) || n > static_cast<size_t>(oEnd - o))
                return false;
            std::memcpy(o, p, n);
            p += n;
            o += n;
        }
    }
    c->dwTotal += static_cast<DWORD>(o - c->pOut);
    c->pOut = o;
    c->pIn = p;
    return true;
}

bool UnpackBZBitCoded(SBZContext* c)
{
    const BYTE* p = c->pIn;
    const BYTE* const end = c->pInEnd;
    BYTE* o = c->pOut;
    BYTE* const oEnd = c->pOutEnd;
    BYTE* const oStart = c->pOutStart;
    const BYTE* const ahead = c->pAheadEnd;

    // Marker byte, then the first group of eight flags. The flags left sit
    // below a sentinel bit, so "none left" is word == 1.
    if (end - p < 2)
        return false;
    DWORD word = p[1] | 0x100u;
    p += 2;
    bool bad = false;

    // One code. With kChecked false the caller has made sure that the
    // longest code (15 flags over at most two flag words, and three bytes)
    // fits in the input left, so input reads need no test.
    enum { kNext, kEnd, kFail };
    auto code = [&]<bool kChecked>() -> int {
        // A new flag word is fetched only when a flag is needed, from
        // wherever the input stands at that moment.
        auto flag = [&]() -> DWORD {
            if (word == 1) {
                if (kChecked && end - p < 2) {
                    bad = true;
                    return 0;
                }
                word = p[0] | (p[1] << 8) | 0x10000u;
                p += 2;
            }
            const DWORD f = word & 1;
            word >>= 1;
            return f;
        };
        auto bits = [&](int n) -> DWORD {
            DWORD v = 0;
            while (n--)
                v = (v << 1) | flag();
            return v;
        };
        auto byte = [&]() -> DWORD {
            if (kChecked && p >= end) {
                bad = true;
                return 0;
            }
            return *p++;
        };
        if (!flag()) {
            const DWORD v = byte();
            if (bad || o >= oEnd)
                return kFail;
            *o++ = static_cast<BYTE>(v);
            return kNext;
        }
        DWORD off;
        if (!flag()) {
            off = byte();
        } else {
            off = bits(5) << 8;
            off |= byte();
            if (bad)
                return kFail;
            if (off == 0)
                return kEnd;
            if (off == 1) {
                DWORD len;
                if (!flag()) {
                    len = bits(4) + 14;
                } else {
                    const DWORD n = bits(4);
                    len = (n << 8) + byte() + 14;
                }
                const DWORD v = byte();
                if (bad || len > static_cast<size_t>(oEnd - o))
                    return kFail;
                std::memset(o, static_cast<int>(v), len);
                o += len;
                return kNext;
            }
        }
        DWORD len;
        if (flag())
            len = 2;
        else if (flag())
            len = 3;
        else if (flag())
            len = 4;
        else if (flag())
            len = 5;
        else if (flag())
            len = bits(3) + 6;
        else
            len = byte() + 14;
        if (bad || off == 0 || off > static_cast<size_t>(o - oStart) || len > static_cast<size_t>(oEnd - o))
            return kFail;
        CopyMatch(o, off, len, ahead);
        o += len;
        return kNext;
    };

    for (;;) {
        const int r = end - p >= 16 ? code.template operator()<false>() : code.template operator()<true>();
        if (r == kNext)
            continue;
        if (r == kFail)
            return false;
        break;
    }
    c->dwTotal += static_cast<DWORD>(o - c->pOut);
    c->pOut = o;
    c->pIn = p;
    return true;
}

bool UnpackBZ(BYTE** ppOut, BYTE* pOutEnd, const BYTE** ppIn, const BYTE* pInEnd, DWORD* pdwSize, bool bCapacity)
{
    SBZContext c{};
    c.pOut = *ppOut;
    c.pOutStart = *ppOut;
    c.pOutEnd = pOutEnd;
    c.pAheadEnd = bCapacity ? pOutEnd : *ppOut;
    c.pIn = *ppIn;
    c.pInEnd = pInEnd;
    if (!c.pOut || !c.pIn || pOutEnd < c.pOut || pInEnd < c.pIn)
        return false;
    for (;;) {
        if (c.pInEnd - c.pIn < 3)
            return false;
        c.wChunkSize = static_cast<WORD>(c.pIn[0] | (c.pIn[1] << 8));
        c.pIn += 2;
        if (c.pIn[0] == 0) {
            // A bit-coded chunk ends at its end marker; its size is not used.
            if (!UnpackBZBitCoded(&c))
                return false;
        } else {
            // A byte-coded chunk's size covers its own two bytes and at least
            // the code byte just looked at, all within the stored bytes.
            if (c.wChunkSize < 3 || static_cast<size_t>(c.wChunkSize - 2) > static_cast<size_t>(c.pInEnd - c.pIn))
                return false;
            if (!UnpackBZByteCoded(&c))
                return false;
        }
        if (c.pIn >= c.pInEnd)
            return false;
        if (*c.pIn++ == 0)
            break;
    }
    *ppOut = c.pOut;
    *ppIn = c.pIn;
    if (pdwSize)
        *pdwSize = c.dwTotal;
    return true;
}
