// Magic and item records come from the data tables and battle objects from
// status data; both are outside data. Random magic and item records,
// statuses, equipment, quartz and conditions run through the damage, hit,
// action-effect and condition rules; HP, EP, CP and AT must stay in range
// and nothing may read or write outside the records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle/battle_placeholders.h"
#include "byte_reader.h"
#include "core/frame_util.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

// Each run spends the input in a fixed order: game and battle state first, then the two tables,
// then four objects, then up to sixteen steps. BuildTables fills g_Magic and g_Items and hands
// SetTextTable their raw data pointers, so neither vector may be resized while its table is set.
// MakeObject then picks magic numbers and item ids to suit those tables. After each step InRange
// compares the four objects with the status each had when it was built, and traps on a breach.
constexpr int kMagicCount = 12;
constexpr int kItemCount = 10;
// Items whose ids the rules look for.
constexpr WORD kItemIds[kItemCount] = {20, 321, 326, 328, 336, 400, 645, 650, 705, 710};
constexpr int kObjects[4] = {0, 1, 8, 9};

using Reader = FuzzByteReader;

std::vector<uint8_t> g_Magic;
std::vector<uint8_t> g_Items;
// At file scope because the hook that returns it is a lambda without captures, which can still
// read a global.
int g_nBonus;

// Low byte first: 9999 (0x270F) is stored as 0F 27. The caller keeps at + 1 inside the vector.
void PutWord(std::vector<uint8_t>& v, size_t at, WORD w)
{
    v[at] = static_cast<uint8_t>(w);
    v[at + 1] = static_cast<uint8_t>(w >> 8);
}

void BuildTables(Reader& r)
{
    // Positional: an index of offsets, then the records.
    g_Magic.assign(2 * kMagicCount + MAGIC_RECORD_SIZE * kMagicCount, 0);
    for (int i = 0; i < kMagicCount; ++i) {
        // Twelve two-byte offsets come first, so record 0 starts at byte 24 and record 1 at 24 +
        // MAGIC_RECORD_SIZE.
        const size_t at = 2 * kMagicCount + MAGIC_RECORD_SIZE * i;
        PutWord(g_Magic, 2 * i, static_cast<WORD>(at));
        for (DWORD k = 0; k < MAGIC_RECORD_SIZE; ++k)
            g_Magic[at + k] = r.Byte();
    }
    SetTextTable(T_MAGIC, g_Magic.data(), static_cast<DWORD>(g_Magic.size()));
    // Keyed by the first word, ended by 9999.
    const int n = kItemCount + 1;
    g_Items.assign(2 * n + ITEM_RECORD_SIZE * n, 0);
    for (int i = 0; i < n; ++i) {
        const size_t at = 2 * n + ITEM_RECORD_SIZE * i;
        PutWord(g_Items, 2 * i, static_cast<WORD>(at));
        // Starts at 2 because the first word is the key, written below; the closing record's body
        // stays zero and uses up no input.
        for (DWORD k = 2; k < ITEM_RECORD_SIZE; ++k)
            g_Items[at + k] = i < kItemCount ? r.Byte() : 0;
        PutWord(g_Items, at, i < kItemCount ? kItemIds[i] : 9999);
    }
    SetTextTable(T_ITEM, g_Items.data(), static_cast<DWORD>(g_Items.size()));
}

void MakeObject(Reader& r, int n)
{
    g_Battle.ClearObjWork(n);
    g_Battle.ClearDisp(n);
    SBtObjWork& o = g_BtObjWork[n];
    o.wFlags = n < BT_ENEMY_FIRST ? BTF_PARTY : BTF_ENEMY;
    o.wFlags2 = r.Word();
    o.wChrId = n < BT_ENEMY_FIRST ? static_cast<WORD>(n) : BT_NONE;
    for (SChrStatus* s : {&o.BaseStatus, &o.Status}) {
        s->m_wLevel = r.Byte();
        // The factor 0-7 takes the maximum past 16 bits (up to 458,745) or down to 0. With a
        // maximum of 3000, a word of 800 gives 3200 and HP is cut to 3000.
        s->m_nMaxHP = r.Word() * (r.Byte() & 7);
        s->m_nHP = std::min<int>(r.Word() * 4, s->m_nMaxHP);
        s->m_wMaxEP = r.Word();
        s->m_wEP = std::min(r.Word(), s->m_wMaxEP);
        s->m_wCPMax = r.Byte();
        s->m_wCP = std::min<WORD>(r.Byte(), s->m_wCPMax);
        // The cast lets stats go negative: 0xFFFF becomes -1.
        for (SHORT& v : s->m_sStat)
            v = static_cast<SHORT>(r.Word());
        s->m_sRNG = static_cast<SHORT>(r.Byte());
    }
    o.dwAt = r.Word() % (BT_AT_MAX + 1);
    o.wActType = r.Byte() % 10;
    // The small numbers run 0-13, so 12 and 13 lie just past the table's last record; the other
    // branch gives 1000-1019.
    o.wUseMagic = r.Byte() & 1 ? static_cast<WORD>(1000 + r.Byte() % 20) : r.Byte() % (kMagicCount + 2);
    o.byCombo = r.Byte();
    o.byZCraftLevel = r.Byte() % 3;
    o.wCmbType = r.Byte() % 4;
    o.CmbValue.nValue = static_cast<int>(r.Dword());
    o.dwResist = r.Dword();
    o.fRadius = r.Byte() * 0.01f;
    for (WORD& w : o.wElementRate)
        w = r.Byte() * 2;
    for (WORD& w : o.wEquip)
        w = kItemIds[r.Byte() % kItemCount];
    for (SQuartzSlot& q : o.wQuartz)
        q.m_wQuartz = kItemIds[r.Byte() % kItemCount];
    // The row is chosen once, before the loop, so a single craft is filled.
    for (BYTE& b : o.OwnCraft[r.Byte() % BT_OWN_CRAFTS])
        b = r.Byte();
    o.byMiss[r.Byte() % BT_RULE_OBJ_COUNT] = 1;
    for (int i = r.Byte() % 6; i > 0; --i)
        SetCondition(&o, 1u << (r.Byte() % 32), r.Word(), static_cast<SHORT>(r.Word()));
}

// HP and CP may stay above a maximum that fell during the run, but not above their starting value:
// with 900 HP at the start and a maximum now 600, 900 passes and 901 fails. EP has no such
// allowance.
bool InRange(const SBtObjWork& o, const SChrStatus& start)
{
    const SChrStatus& s = o.Status;
    return s.m_nHP >= 0 && s.m_nHP <= std::max(s.m_nMaxHP, start.m_nHP) && s.m_wEP <= s.m_wMaxEP &&
           s.m_wCP <= std::max(s.m_wCPMax, start.m_wCP) && o.dwAt <= BT_AT_MAX;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    g_GameState.m_dwFlags = GAME_FLAGS_A_BATTLE;
    g_GameState.m_dwFlags2 = r.Byte() & 1;
    g_GameState.m_Items[0] = {kItemIds[r.Byte() % kItemCount], r.Byte()};
    // Rebuilds the global in place so that no battle state carries over from the previous input;
    // it must come before the fields set below.
    new (&g_Battle) CBattle();
    g_Battle.InitAllObjWork();
    g_Battle.InitAllDisp();
    InstallBattleHooks();
    // Cleared after InstallBattleHooks, so the bonus hook is the only turn hook set during the
    // run.
    g_BtTurnHooks = {};
    g_BtTurnHooks.pfnGetBonusHeadKind = [] { return g_nBonus; };
    SetRandomSeed(r.Dword());
    g_dwDebugFlags = r.Word() & 0x7E1C;
    g_Battle.m_dwFlags = r.Dword() & 0x000BB020;
    g_Battle.m_dwForcedCond = r.Dword();
    g_Battle.m_dwScriptDamage = r.Dword();
    g_Battle.m_bReflecting = r.Byte() & 1;
    g_nBonus = r.Byte() % 18;
    ClearTextTables();
    BuildTables(r);
    SChrStatus start[4];
    for (int i = 0; i < 4; ++i) {
        MakeObject(r, kObjects[i]);
        // Taken after MakeObject has applied its conditions, so their effect on the status counts
        // as the starting point.
        start[i] = g_BtObjWork[kObjects[i]].Status;
    }
    g_Battle.m_sChainCount = r.Byte() % 5;
    // Stops once the input is used up, since a spent reader gives only zeros and would repeat the
    // same step. A step already begun finishes on zeros.
    for (int step = 0; step < 16 && r.n; ++step) {
        SBtObjWork* a = &g_BtObjWork[kObjects[r.Byte() % 4]];
        // Drawn separately from the actor, so an object can act on itself or on its own side.
        SBtObjWork* t = &g_BtObjWork[kObjects[r.Byte() % 4]];
        switch (r.Byte() % 7) {
        case 0: GetDamage(a, t, r.Byte() % 3); break;
        case 1: RollHit(a, t); break;
        case 2: g_Battle.ApplyActionEffects(a, t); break;
        case 3: RequestCondition(a, t, r.Dword(), r.Word(), static_cast<SHORT>(r.Word())); break;
        case 4: g_Battle.CountDownConditions(t, r.Word(), r.Byte() % 5, 1u << (r.Byte() % 32)); break;
        case 5: g_Battle.ConditionDamage(t); break;
        default: MagicAddition(a, t, r.Byte(), GetBattleMagicData(a, a->wUseMagic) + 20); break;
        }
        // Checks all four objects, not just the two in the step, so a stray change to a bystander
        // is caught too.
        for (int i = 0; i < 4; ++i)
            if (!InRange(g_BtObjWork[kObjects[i]], start[i]))
                __builtin_trap();
        GetActionAtDelay(a, a->wActType, a->wUseMagic, r.Byte() & 1);
        GetObjectActionRange(a, r.Byte() & 1);
    }
    ClearTextTables();
    g_BtTurnHooks = {};
    return 0;
}
