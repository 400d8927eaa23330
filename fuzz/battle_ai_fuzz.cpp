// AI tables, runaway rules and magic records come from status data and the
// data tables: outside data. Random tables, records and placements run
// through the AI turn and the reactions after a hit; every chosen target
// must be an object the rules know and every chosen cell a cell of the grid.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "battle/battle_ai.h"
#include "battle/battle_grid.h"
#include "battle/battle_hooks.h"
#include "byte_reader.h"
#include "core/frame_util.h"
#include "script/data_table.h"
#include "script/game_state.h"

namespace {

using Reader = FuzzByteReader;

// Enough for the highest number in kFilled, 312.
constexpr int kRecords = 320;
// Record numbers the input fills; the rest stay zero.
constexpr int kFilled[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 23, 303, 304, 308, 312};
// Area kinds worth reaching (the rest behave like one of them).
constexpr BYTE kAreas[] = {0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 17, 18, 19, 50};

// At file scope so the bytes outlive BuildMagic, which hands their address to SetTextTable.
std::vector<uint8_t> g_Magic;
// Also at file scope because the pfnGetObjSlot hook is a lambda without captures.
int g_nSlot;

// The top bit picks the range: 0x85 gives 1005, while 0x0B picks entry 11 of kFilled, record 23.
WORD MagicNumber(Reader& r)
{
    const BYTE b = r.Byte();
    if (b & 0x80)
        return static_cast<WORD>(1000 + (b & 0x1F));  // own crafts, some past the 16 records
    return static_cast<WORD>(kFilled[b % std::size(kFilled)]);
}

// Lays out 320 little-endian 16-bit offsets, then the records. Record 0 therefore starts at 640,
// stored as 80 02 in hex. The offsets must fit 16 bits, which limits how far kRecords can grow.
void BuildMagic(Reader& r)
{
    g_Magic.assign(2 * kRecords + MAGIC_RECORD_SIZE * kRecords, 0);
    for (int i = 0; i < kRecords; ++i) {
        const size_t at = 2 * kRecords + MAGIC_RECORD_SIZE * static_cast<size_t>(i);
        g_Magic[2 * i] = static_cast<uint8_t>(at);
        g_Magic[2 * i + 1] = static_cast<uint8_t>(at >> 8);
        g_Magic[at] = static_cast<uint8_t>(i);
        g_Magic[at + 1] = static_cast<uint8_t>(i >> 8);
    }
    for (int n : kFilled) {
        uint8_t* p = &g_Magic[2 * kRecords + MAGIC_RECORD_SIZE * static_cast<size_t>(n)];
        // Starts at 2 to keep the record number written above.
        for (DWORD k = 2; k < MAGIC_RECORD_SIZE; ++k)
            p[k] = r.Byte();
        // Folding the random byte onto the listed kinds spends the input on areas that behave
        // differently.
        p[5] = kAreas[p[5] % std::size(kAreas)];
        p[9] &= 0x03;   // reach
        p[11] &= 0x03;  // size
    }
    SetTextTable(T_MAGIC, g_Magic.data(), static_cast<DWORD>(g_Magic.size()));
}

void FillEntry(Reader& r, SBtActionEntry& e)
{
    for (BYTE& b : e.byData)
        b = r.Byte();
    e.byData[0] %= 36;
    // Bytes 6 and 7 hold the magic number, low byte first. They are overwritten after the random
    // fill so that entries mostly name records that exist.
    const WORD w = MagicNumber(r);
    e.byData[6] = static_cast<BYTE>(w);
    e.byData[7] = static_cast<BYTE>(w >> 8);
}

void MakeObject(Reader& r, int n)
{
    const BYTE kind = r.Byte();
    // About one kind byte in four leaves a rule slot empty; slots from BT_RULE_OBJ_COUNT up skip
    // this test, as the caller has already decided for them.
    if (n < BT_RULE_OBJ_COUNT && (kind & 3) == 0)
        return;  // an empty slot
    g_Battle.ClearObjWork(n);
    g_Battle.ClearDisp(n);
    SBtObjWork& o = g_BtObjWork[n];
    o.wFlags = static_cast<WORD>(n < BT_ENEMY_FIRST ? BTF_PARTY | (n >= BT_GUEST_FIRST ? BTF_GUEST : 0) : BTF_ENEMY);
    o.wFlags2 = static_cast<WORD>(r.Word() & 0x0330);
    o.pDisp->Chr.m_wKind = static_cast<WORD>(r.Byte() & 0x48);
    float* p = o.pDisp->Chr.m_vPos;
    // Whole numbers from 0 to BT_GRID - 1, so each object starts on a grid cell, and its goal is
    // that same cell.
    p[0] = r.Byte() % BT_GRID;
    p[2] = r.Byte() % BT_GRID;
    o.vGoal = D3DXVECTOR3(p[0], 0.0f, p[2]);
    // One of 0.3, 0.5, 0.7 or 0.9.
    o.fRadius = 0.3f + (r.Byte() % 4) * 0.2f;
    o.dwStatusId = 0x300000u + r.Byte() % 4;
    o.byStatusKind = r.Byte() & 1;
    for (SChrStatus* s : {&o.BaseStatus, &o.Status}) {
        // At least 1, and the HP drawn next lies between 0 and this maximum, both included.
        s->m_nMaxHP = 1 + r.Word();
        s->m_nHP = r.Word() % (s->m_nMaxHP + 1);
        s->m_wMaxEP = r.Byte();
        s->m_wEP = r.Byte();
        s->m_wCPMax = 200;
        s->m_wCP = r.Byte();
        s->m_sStat[STAT_MOV] = static_cast<SHORT>(r.Byte() % 8);
    }
    o.dwAt = r.Word() % (BT_AT_MAX + 1);
    o.dwAtTotal = r.Word();
    o.wTurns = r.Byte();
    o.wAiType = static_cast<WORD>(r.Byte() % 22);
    o.wActNo = r.Byte() % 12;
    o.wActType = r.Byte() % 10;
    o.wUseMagic = MagicNumber(r);
    o.wTableIndex = r.Byte() % 8;
    o.wTarget2 = r.Byte() % 20;
    o.wLinkObj = r.Byte();
    // Starts at none, so another value seen by IsSound was set by the rules under test.
    o.wUnreachTarget = BT_NONE;
    for (BYTE& b : o.byAiParam)
        b = r.Byte();
    for (int k = 0; k < 8; ++k)
        EventByte(&o, k) = r.Byte();
    FillEntry(r, o.AttackEntry);
    // The slots are drawn at random, so filled entries can lie apart and a later one can replace
    // an earlier one.
    const int nMagic = r.Byte() % 6, nCraft = r.Byte() % 4, nZCraft = r.Byte() % 3;
    for (int i = 0; i < nMagic; ++i)
        FillEntry(r, o.MagicUse[r.Byte() % BT_MAGIC_ENTRIES]);
    for (int i = 0; i < nCraft; ++i)
        FillEntry(r, o.CraftUse[r.Byte() % BT_CRAFT_ENTRIES]);
    for (int i = 0; i < nZCraft; ++i)
        FillEntry(r, o.ZCraftUse[r.Byte() % BT_ZCRAFT_ENTRIES]);
    for (BYTE& b : o.OwnCraft[r.Byte() % BT_OWN_CRAFTS])
        b = r.Byte();
    for (int i = r.Byte() % 3; i > 0; --i)
        SetCondition(&o, 1u << (r.Byte() % 32), r.Word(), static_cast<SHORT>(r.Word()));
}

// The rules for an object after a step: a bounded target list of known objects, a cell on the grid
// or the pair -1, -1 for none, a goal from 0 to 16 on both axes, and an unreachable target that is
// none or known.
bool IsSound(const SBtObjWork& o)
{
    if (o.byTargetNum > BT_TARGET_MAX)
        return false;
    for (int i = 0; i < o.byTargetNum; ++i)
        if (o.wTarget[i] >= BT_RULE_OBJ_COUNT)
            return false;
    const bool bCell = IsGridCell(o.sTargetX, o.sTargetZ) || (o.sTargetX == -1 && o.sTargetZ == -1) ||
                       o.wActNo == 21;  // running away keeps whatever it had
    // Written as positive range tests so that a NaN coordinate fails as well.
    const bool bGoal = o.vGoal.x >= 0.0f && o.vGoal.x <= 16.0f && o.vGoal.z >= 0.0f && o.vGoal.z <= 16.0f;
    return bCell && bGoal && (o.wUnreachTarget == BT_NONE || o.wUnreachTarget < BT_RULE_OBJ_COUNT);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader r{data, size};
    std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    g_GameState.m_dwFlags = GAME_FLAGS_A_BATTLE;
    // Constructs the global anew in place, so that nothing from the previous input carries over
    // and one input gives the same result on each run.
    new (&g_Battle) CBattle();
    g_Battle.InitAllObjWork();
    g_Battle.InitAllDisp();
    InstallBattleHooks();
    // Comes after InstallBattleHooks so that these stubs are the ones in force during the run.
    g_BtScriptHooks = {};
    g_BtScriptHooks.pfnStartObjScript = [](int, int, int, WORD) {};
    g_BtScriptHooks.pfnStopScript = [](int, int) {};
    g_BtTurnHooks = {};
    g_BtTurnHooks.pfnGetObjSlot = [](int) { return g_nSlot; };
    g_BtTurnHooks.pfnInsertZBreak = [](int, bool) {};
    g_BtTurnHooks.pfnPreviewInit = [](int, WORD, WORD, bool) {};
    g_BtTurnHooks.pfnAddObj = [](int) {};
    // Seeded from the input, which makes a failing input repeatable.
    SeedRandom(r.Dword());
    g_nSlot = r.Byte() % 6;
    ClearTextTables();
    BuildMagic(r);
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n)
        MakeObject(r, n);
    for (int n = BT_TEMPLATE_FIRST; n < BT_OBJ_COUNT; ++n)
        if (r.Byte() & 1)
            MakeObject(r, n);
    // Up to eight steps, fewer when the input runs out. The objects are not rebuilt in between, so
    // later steps act on what earlier ones left.
    for (int step = 0; step < 8 && r.n; ++step) {
        const int n = r.Byte() % BT_RULE_OBJ_COUNT;
        SBtObjWork* o = &g_BtObjWork[n];
        if (!IsPresent(o))
            continue;
        g_Battle.m_nActor = n;
        switch (r.Byte() % 4) {
        case 0: EnemyThink(o); break;
        case 1: g_Battle.CheckDamageReaction(o); break;
        case 2: g_Battle.EnemyForcedAttack(o); break;
        default: EnemyThinkZBreak(o); break;
        }
        // Checks all present rule objects, not just the actor, because a step can change others
        // too.
        for (int i = 0; i < BT_RULE_OBJ_COUNT; ++i)
            if (IsPresent(&g_BtObjWork[i]) && !IsSound(g_BtObjWork[i]))
                __builtin_trap();
    }
    g_Battle.InitAllObjWork();
    // Dropped before the next input refills g_Magic, whose storage may then move.
    ClearTextTables();
    g_BtScriptHooks = {};
    g_BtTurnHooks = {};
    return 0;
}
