// The shooter's enemy table on arbitrary bytes: a 16-bit length of event
// operands first, those operands, then the table. The types are loaded,
// every stage started and its spawns and ships run for many frames (the
// ships' routes and the boss's programs read paths from the table), then
// the script's event command runs over the operands, one event after
// another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/frame_util.h"
#include "minigame/action/shooter.h"
#include "script/script.h"

namespace {

void Check(const CMiniGame05& g)
{
    for (const CEnemyShip& s : g.m_Ship) {
        if (!s.IsActive())
            continue;
        if (!s.m_pType || s.m_pType < g.m_Type || s.m_pType >= g.m_Type + SHOOTER_TYPES)
            std::abort();
        if (s.m_wHP > s.m_pType->m_wHP || s.m_byProgram > 2)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bInit = g_Script.Init();
    (void)s_bInit;
    static CMiniGame05* s_pGame = new CMiniGame05;
    CMiniGame05& g = *s_pGame;
    g_pMiniGame05 = &g;
    const size_t nOps = size >= 2 ? std::min<size_t>(data[0] | data[1] << 8, size - 2) : 0;
    const std::vector<uint8_t> ops(data + (size >= 2 ? 2 : size), data + (size >= 2 ? 2 : size) + nOps);
    static std::vector<uint8_t> table;
    table.assign(data + (size >= 2 ? 2 : size) + nOps, data + size);
    SeedRandom(1);
    g.ReleaseAllShips();
    g.m_pTable = table.empty() ? nullptr : table.data();
    g.m_dwTableSize = static_cast<DWORD>(table.size());
    g.DataLoad();
    g.m_byFlags = 0;
    g_wMg05Shield = SHOOTER_SHIELD_FULL;
    for (int nStage = 0; nStage <= 4; ++nStage) {
        g.StartStage(nStage);
        for (int i = 0; i < 400 && g.IsStageRunning(); ++i) {
            g.UpdateSpawns(50);
            g.UpdateShips(50);
            g.CheckHits();
            g.m_fPlayTime += 50;
            Check(g);
            if (g.IsPlayEnded())
                g.m_byFlags = 0;
        }
        g.ReleaseAllShips();
    }
    // Events: each takes the opcode, then the operand bytes as they come.
    size_t at = 0;
    for (int n = 0; n < 16 && at < ops.size(); ++n) {
        std::vector<BYTE> code = {226};
        code.insert(code.end(), ops.begin() + static_cast<std::ptrdiff_t>(at), ops.end());
        if (!g_Script.SetSlotImage(1, code.data(), static_cast<DWORD>(code.size())))
            break;
        SScriptThread t{};
        t.m_bySlot = 1;
        t.m_wPC = 0;
        const bool bGoOn = MiniGame05_Event(g_Script, t);
        if (bGoOn && (t.m_wPC < 2 || t.m_wPC > code.size()))
            std::abort();
        at += bGoOn ? t.m_wPC - 1 : 1;
    }
    g.ReleaseAllShips();
    g_pMiniGame05 = nullptr;
    return 0;
}
