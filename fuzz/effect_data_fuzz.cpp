// Effect records on arbitrary bytes: read, then every name and count used the
// way the loader and the works use them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "field/effect_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SEffectData d;
    if (!ReadEffectData(data, size, &d))
        return 0;
    size_t sum = std::strlen(d.m_szName);
    for (auto& t : d.m_szTexture)
        sum += std::strlen(t);
    for (auto& s : d.m_szSubEffect)
        sum += std::strlen(s);
    for (int p = 0; p < EFFECT_PARTS; ++p) {
        const SEffectPart& part = d.m_Part[p];
        sum += std::strlen(part.m_szMesh);
        if (part.m_Pos.m_byCount > EFFECT_KEYS || part.m_Rot.m_byCount > EFFECT_KEYS ||
            part.m_Scale.m_byCount > EFFECT_KEYS || part.m_Orbit.m_byCount > EFFECT_KEYS ||
            part.m_Color1.m_byCount > EFFECT_KEYS || part.m_Color2.m_byCount > EFFECT_KEYS)
            std::abort(); // a count the channels cannot hold
        (void)d.PartTexture(p);
        for (const SEffectEvent& e : d.m_Event[p])
            if (e.m_bValid && e.m_byNumber >= (e.m_byWhat == 0 ? EFFECT_PARTS : EFFECT_SUB_EFFECTS))
                std::abort();
    }
    return sum > size_t(1) << 30;
}
