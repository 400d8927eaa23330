// The chip and pattern loader on arbitrary bytes: the input is a run of
// commands, each a loader call on the file bytes that follow it, over small
// areas; every step must leave both halves apart and inside the area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "field/chip_store.h"

namespace {

void Check(const CChrStore& s)
{
    if (s.m_dwTop > s.m_dwPartyBottom || s.m_dwPartyBottom > s.AreaSize())
        std::abort();
    for (int i = CHR_PARTY_SLOTS; i < s.m_nOtherCount; ++i)
        if (s.Start(i) + s.Size(i) > s.m_dwTop)
            std::abort();
    for (int i = 0; i < s.m_nPartyCount; ++i)
        if (s.Start(i) < s.m_dwPartyBottom || s.Start(i) + s.Size(i) > s.AreaSize())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<BYTE> area(16 * 1024);
    CChrStore s(true, area.data(), static_cast<DWORD>(area.size()));
    size_t i = 0;
    while (i + 4 <= size) {
        const uint8_t op = data[i];
        const int slot = data[i + 1];
        const size_t len = static_cast<size_t>(data[i + 2]) * 16 + data[i + 3];
        i += 4;
        const size_t n = len < size - i ? len : size - i;
        const BYTE* file = data + i;
        i += n;
        const DWORD room = (op & 0x10) ? 0 : 0x10000;
        switch (op & 3) {
        case 0:
            s.Place(slot, file, static_cast<DWORD>(n), room, 1);
            break;
        case 1:
            s.PlaceParty(slot, file, static_cast<DWORD>(n), room);
            break;
        case 2:
            s.Release(slot, room);
            break;
        default:
            if (op & 4)
                s.Pop();
            else if (op & 8)
                s.ResetParty();
            else
                s.InitOthers();
            break;
        }
        Check(s);
    }
    return 0;
}
