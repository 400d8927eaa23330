// Effect records on arbitrary bytes, played: every part's keys, motions,
// texture animation, events and trails run for a few seconds of steps, with
// the record as its own sub-effect so that children start too.
#include <cstddef>
#include <cstdint>

#include "core/frame_util.h"
#include "field/effect_work.h"
#include "render/display_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SEffectData d;
    if (!ReadEffectData(data, size, &d))
        return 0;
    d.m_pSubEffect[0] = &d;
    d.m_pSubEffect[1] = &d;
    SeedRandom(size);
    const D3DXVECTOR3 pos(0, 1, 0), rot(0, 0, 0), scale(1, 1, 1);
    CBattleEffect* pOwner = nullptr;
    PutEffectAt(&pOwner, nullptr, &pos, nullptr, nullptr, &rot, &scale, nullptr, &d, nullptr, 0, 1, 0);
    for (int i = 0; i < 60 && pOwner; ++i) {
        UpdateEffects(i % 7 == 0 ? 0.0f : 33.0f);
        SubmitEffects();
    }
    EndAllEffects();
    ResetEffectWorks();
    ClearDispLists();
    return 0;
}
