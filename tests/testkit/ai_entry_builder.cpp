/*
 * Packs the fields of an AiEntry into the raw bytes of an SBtActionEntry at fixed offsets, and
 * sets the three runaway bytes of a battle object.
 */
#include "testkit/ai_entry_builder.h"

namespace testkit {
namespace {

// Lowest byte first. Bits above n bytes are dropped: 300 with n = 1 is stored as 44.
void Put(SBtActionEntry& r, int at, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        r.byData[at + i] = static_cast<BYTE>(v >> (8 * i));
}

} // namespace

SBtActionEntry MakeAiEntry(const AiEntry& e)
{
    SBtActionEntry r{};
    Put(r, 0, static_cast<uint32_t>(e.trigger), 1);
    Put(r, 1, static_cast<uint32_t>(e.chance), 1);
    Put(r, 2, static_cast<uint32_t>(e.rule), 1);
    Put(r, 3, static_cast<uint32_t>(e.spare), 1);
    Put(r, 4, static_cast<uint32_t>(e.castScript), 1);
    Put(r, 5, static_cast<uint32_t>(e.actScript), 1);
    Put(r, 6, static_cast<uint32_t>(e.magic), 2);
    Put(r, 8, e.data0, 4);
    // The cast keeps a negative value's bit pattern, so -1 fills all four bytes with FF.
    Put(r, 12, static_cast<uint32_t>(e.data1), 4);
    Put(r, 16, e.data2, 4);
    Put(r, 20, e.data3, 4);
    return r;
}

void SetRunaway(SBtObjWork& o, int nKind, int nChance, int nHpPercent)
{
    o.byAiParam[0] = static_cast<BYTE>(nKind);
    o.byAiParam[1] = static_cast<BYTE>(nChance);
    o.byAiParam[2] = static_cast<BYTE>(nHpPercent);
}

} // namespace testkit
