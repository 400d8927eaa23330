// Battle-set tables come from the data archive: outside data. The input is
// a T_BTSET1 block; every set id its index names is chosen (monster-set
// weights), its lists, music, placement tables, info record and map name
// are read, and the start's placement runs for present enemies. Cells must
// come out of the tables as bytes, and nothing may be read outside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "battle/battle.h"
#include "core/frame_util.h"
#include "script/data_table.h"
#include "script/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of the exact size, so that a read past it is caught.
    std::vector<BYTE> block(data, data + size);
    SetTextTable(T_BTSET1, block.empty() ? nullptr : block.data(), static_cast<DWORD>(block.size()));
    SetRandomSeed(static_cast<DWORD>(size));
    const STableView& t = GetTextTable(T_BTSET1);
    for (int i = 0; i < 8; ++i) {
        const DWORD pos = t.Word(0) + 2u * static_cast<DWORD>(i);
        if (!t.Has(pos, 2))
            break;
        const BYTE* rec = t.At(t.Word(pos), 2);
        if (!rec)
            continue;
        const DWORD set = ReadWord(rec);
        if (set >= 10000)
            continue;
        g_Battle.Reset(0);
        if (!BattleEntrySub(set, 255, 0, static_cast<BYTE>(i % 3)))
            continue;
        if (g_Battle.m_byMonsterSet > 3)
            std::abort();
        DWORD enemy[8], party[8];
        WORD flags = 0;
        if (GetBattleSetLists(set, g_Battle.m_byMonsterSet, enemy, party, &flags)) {
            for (int n = 0; n < 8; ++n) {
                SBtObjWork& o = g_BtObjWork[BT_ENEMY_FIRST + n];
                o.wFlags = enemy[n] ? BTF_ENEMY : BTF_ABSENT;
            }
        }
        g_Battle.Restart(false);
        PlaceBattleObjects(set);
        for (int n = BT_ENEMY_FIRST; n < BT_RULE_OBJ_COUNT; ++n) {
            const float* p = g_BtChrDisp[n].Chr.m_vPos;
            if (p[0] < 0 || p[0] > 255 || p[2] < 0 || p[2] > 255)
                std::abort();
        }
        if (const char* name = GetBtlSetName(static_cast<int>(set)))
            if (std::strlen(name) >= size)
                std::abort();
        GetBtlSetInfo(static_cast<int>(set));
    }
    SetTextTable(T_BTSET1, nullptr, 0);
    return 0;
}
