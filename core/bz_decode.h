// BZ, the archives' LZ compression: a stream of chunks, each byte-coded
// (literals, runs, back references with length extensions) or bit-coded
// (LZSS with lazily fetched flag words).
#pragma once

#include "win_types.h"

// Decoder state. The decoder is bounded: output never passes pOutEnd and
// input never passes pInEnd.
struct SBZContext {
    BYTE* pOut;            // output cursor
    const BYTE* pIn;       // input cursor
    DWORD dwTotal;         // bytes written by this call
    WORD wChunkSize;       // size of the current chunk
    BYTE* pOutStart;       // start of this call's output (references may not reach before it)
    BYTE* pOutEnd;         // capacity
    const BYTE* pInEnd;    // end of the stored bytes
};

// Decodes a whole stream. On success the cursors are advanced past the
// output and past the last chunk's "more" byte, *pdwSize (optional) gets the
// unpacked size, and the result is true. On a corrupt or truncated stream,
// or one that would pass the capacity, the result is false, the cursors are
// left unchanged and nothing beyond pOutEnd has been written.
bool UnpackBZ(BYTE** ppOut, BYTE* pOutEnd, const BYTE** ppIn, const BYTE* pInEnd, DWORD* pdwSize = nullptr);

// One chunk body each, from the context's input cursor (at the body's first
// byte) to the chunk's end. False on corrupt data.
bool UnpackBZByteCoded(SBZContext* pCtx);
bool UnpackBZBitCoded(SBZContext* pCtx);
