// BZ decoder: placeholder bodies until the decoder lands.
#include "core/bz_decode.h"

bool UnpackBZ(BYTE**, BYTE*, const BYTE**, const BYTE*, DWORD*) { return false; }
bool UnpackBZByteCoded(SBZContext*) { return false; }
bool UnpackBZBitCoded(SBZContext*) { return false; }
