// Action-script blocks are outside data. Arbitrary bytes become a block
// (an object's, the magic and the control block), a fake battle driven by
// the input's first bytes runs each entry for many frames, and after every
// frame each running cursor must lie inside its block and each stack hold
// 0-4 entries. A fifth push is the fatal error and ends that run.
// A loop that never yields runs to the frame's opcode limit, and commands
// such as the placement's reach test cost microseconds each: an input could
// spend seconds there. Commands are counted, and past a budget per input
// the slot that asks for one more ends, as a fault would end it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/bs_opcode.h"
#include "byte_reader.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "script/game_state.h"

namespace {

constexpr int kConfigBytes = 24;
constexpr int kEntries = 8;
constexpr int kFrames = 12;
// Scripts that yield as scripts do use a few dozen commands per input; a
// placement over all sixteen objects costs about 0.3 ms here, so the budget
// keeps an input well under a second.
constexpr int kCommandBudget = 2000;

int g_nCommandsLeft = 0;
BsHandler g_Original[BS_OPCODES];

template <int N> int CountedCommand(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& s)
{
    if (g_nCommandsLeft <= 0) {
        BsFault(s, "the fuzz input's command budget is spent");
        return 1;
    }
    --g_nCommandsLeft;
    return g_Original[N](bt, pActing, s);
}

template <int... N> void CountCommands(std::integer_sequence<int, N...>)
{
    const BsHandler wrappers[] = {CountedCommand<N>...};
    for (int i = 0; i < BS_OPCODES; ++i) {
        g_Original[i] = BsGetHandler(i);
        if (!g_Original[i])
            continue;
        // The runner resumes multi-frame commands through the step table.
        if (g_BsStep[i])
            BsSetStepHandler(i, wrappers[i]);
        else
            BsSetHandler(i, wrappers[i]);
    }
}

// The load timer would run the battle on a second thread; here it only
// keeps its encoding (two bytes, always yields).
int FakeLoadTimer(CBattle&, SBtObjWork*, SBtScriptSlot& s)
{
    CBsArgs a(s);
    a.U8();
    a.Commit();
    return 1;
}

bool SlotSound(CBattle& bt, const SBtScriptSlot& s)
{
    if (s.RetStack.m_byCount > SCRIPT_STACK_DEPTH || s.MarkStack.m_byCount > SCRIPT_STACK_DEPTH)
        return false;
    if (!(s.wFlags & BS_SLOT_RUNNING))
        return true;
    const SBtScriptBlock* b = BsBlockOf(bt, s);
    return b && s.pCursor >= b->byData && s.pCursor < b->byData + BT_SCRIPT_BYTES;
}

void CheckAll(CBattle& bt)
{
    for (const SBtScriptBlock& b : bt.m_ScriptBlock)
        for (const SBtScriptSlot& s : b.Slot)
            if (!SlotSound(bt, s))
                __builtin_trap();
}

// The battle's state from the input: present objects, the actor and its
// targets, the chain, phase and mode, the frame time.
void SetUpBattle(FuzzByteReader& r)
{
    CBattle& bt = g_Battle;
    const WORD wPresent = r.Word();
    for (int i = 0; i < BT_OBJ_COUNT; ++i) {
        bt.ClearObjWork(i);
        bt.ClearDisp(i);
        if (i < 16 && (wPresent & (1 << i)))
            g_BtObjWork[i].wFlags = i < 8 ? BTF_PARTY : BTF_ENEMY;
    }
    g_BtObjWork[0].wFlags = BTF_PARTY;
    SBtObjWork& o = g_BtObjWork[0];
    o.byTargetNum = static_cast<BYTE>(r.Byte() % 17);
    for (int i = 0; i < BT_TARGET_MAX; ++i)
        o.wTarget[i] = r.Byte() % 24;
    o.byTargetCur = r.Byte() % 18;
    o.wUseMagic = r.Word();
    o.sTargetX = static_cast<SHORT>(r.Byte() % 17);
    o.sTargetZ = static_cast<SHORT>(r.Byte() % 17);
    bt.ClearChain();
    for (int i = r.Byte() % 4; i > 0; --i)
        AddChainChr(r.Byte() % 16);
    bt.m_nPhase = r.Byte() % 12;
    bt.m_nMode = r.Byte() % 40;
    bt.m_nActor = 0;
    bt.m_byMemberCur = 0;
    bt.m_sAfterKind = 0;
    bt.m_dwFlags = BTL_LIVE | 0x4000;
    g_fBtFrameTime = static_cast<float>(r.Byte() % 40);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bInit = false;
    if (!s_bInit) {
        new (&g_Battle) CBattle();
        InitBtObjWorkArray();
        InitBtChrDispArray();
        InstallBsCommands();
        InstallBsScriptHooks();
        BsSetHandler(158, FakeLoadTimer);
        CountCommands(std::make_integer_sequence<int, BS_OPCODES>());
        s_bInit = true;
    }
    if (size < kConfigBytes)
        return 0;
    FuzzByteReader r{data, kConfigBytes};
    SetRandomSeed(1);
    g_nCommandsLeft = kCommandBudget;
    ClearScripts(g_Battle);
    SetUpBattle(r);
    const size_t n = std::min<size_t>(size - kConfigBytes, BT_SCRIPT_BYTES);
    for (int blk : {0, BT_BLOCK_MAGIC, BT_BLOCK_CONTROL})
        std::memcpy(g_Battle.m_ScriptBlock[blk].byData, data + kConfigBytes, n);

    for (int e = 0; e < kEntries; ++e) {
        try {
            g_BtChrDisp[0].wScriptEntry = 0xFFFF;
            StartObjScript(g_Battle, &g_BtObjWork[0], static_cast<WORD>(e), 0, static_cast<BYTE>(e & 3));
            CheckAll(g_Battle);
            StartControlScript(g_Battle, nullptr, static_cast<WORD>(e), static_cast<BYTE>(e & 3));
            CheckAll(g_Battle);
            for (int f = 0; f < kFrames; ++f) {
                // The state machine moves under the scripts.
                g_Battle.m_nMode = (g_Battle.m_nMode + 1) % 40;
                g_Battle.m_sAfterKind = 0;
                bool bFirst = f > 0;
                RunBattleScripts(g_Battle, &bFirst);
                CheckAll(g_Battle);
            }
        } catch (int nFatal) {
            if (nFatal != THROW_ABORT_PROGRAM)
                __builtin_trap();
            CheckAll(g_Battle);
        }
    }
    return 0;
}
