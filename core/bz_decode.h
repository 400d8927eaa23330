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
    BYTE* pOutEnd;         // capacity, or the limit of a destination of unknown size
    BYTE* pAheadEnd;       // copies may write ahead of the output up to here
    const BYTE* pInEnd;    // end of the stored bytes
};

// Decodes a whole stream. On success the cursors are advanced past the
// output and past the last chunk's "more" byte, *pdwSize (optional) gets the
// unpacked size, and the result is true. On a corrupt or truncated stream,
// or one that would pass pOutEnd, the result is false, the cursors are left
// unchanged and nothing beyond pOutEnd has been written.
// bCapacity: pOutEnd is a capacity the caller gave, and copies may write
// whole words a little ahead of the output inside it (later output overwrites
// them). Without it pOutEnd is only a limit for a destination whose size the
// caller vouches for, and nothing past the unpacked size is ever written.
bool UnpackBZ(BYTE** ppOut, BYTE* pOutEnd, const BYTE** ppIn, const BYTE* pInEnd, DWORD* pdwSize = nullptr,
              bool bCapacity = true);

// One chunk body each, from the context's input cursor (at the body's first
// byte) to the chunk's end. False on corrupt data.
bool UnpackBZByteCoded(SBZContext* pCtx);
bool UnpackBZBitCoded(SBZContext* pCtx);
