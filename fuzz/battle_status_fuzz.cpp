// Status-data and character-data blocks come from the archives: outside
// data. The first two bytes split the input into a status block and a
// character-data block; the status block is read into a battle object in
// a normal and an eased retry, the character-data block's chip list, model
// names and linked-object frame names are read. Nothing may be read
// outside either block, and the object's tables must stay inside their
// limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "battle/battle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t split = static_cast<size_t>(data[0] | (data[1] << 8)) % (size - 1);
    const BYTE* pStatus = data + 2;
    const DWORD dwStatus = static_cast<DWORD>(split);
    const BYTE* pChr = pStatus + split;
    const DWORD dwChr = static_cast<DWORD>(size - 2 - split);

    for (int nEasy : {0, 1}) {
        const int n = 3 + nEasy * 8;
        g_Battle.ClearObjWork(n);
        g_Battle.ClearDisp(n);
        if (ParseStatusBlock(pStatus, dwStatus, n, nEasy)) {
            const SBtObjWork& o = g_BtObjWork[n];
            for (int i = 0; i < BT_OWN_CRAFTS; ++i) {
                if (o.dwOwnAreaSize[i] > dwStatus || (o.dwOwnAreaSize[i] && !o.pOwnArea[i]))
                    std::abort();
                // Touch every byte the loader kept.
                volatile BYTE sum = 0;
                for (DWORD k = 0; k < o.dwOwnAreaSize[i]; ++k)
                    sum = static_cast<BYTE>(sum + o.pOwnArea[i][k]);
                (void)sum;
            }
            if (o.BaseStatus.m_nHP > o.BaseStatus.m_nMaxHP || o.BaseStatus.m_wCPMax > 200 ||
                o.BaseStatus.m_wCP > o.BaseStatus.m_wCPMax)
                std::abort();
        }
        ReleaseBtObjWork(n);
    }

    SBtChrDataLayout lay;
    if (ParseChrDataBlock(pChr, dwChr, &lay)) {
        if (lay.nChips > BT_CHR_CHIPS || lay.nModels > BT_OBJ_MODELS || lay.wAnchor + 16u > dwChr)
            std::abort();
        for (int m = 0; m < lay.nModels; ++m)
            if (!lay.szModel[m][0])
                std::abort();
    }
    return 0;
}
