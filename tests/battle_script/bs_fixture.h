// A battle for action-script tests: the battle fixture's clean records,
// the engine's handlers and hooks installed, the objects live, blocks
// loaded from assembled images.
#pragma once

#include <cstring>
#include <vector>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "battle_script/bs_opcode.h"
#include "testkit/battle_fixture.h"
#include "testkit/bs_assembler.h"

namespace bstest {

struct BsBattle : testkit::BattleFixture {
    BsBattle()
    {
        InstallBsCommands();
        InstallBsScriptHooks();
        ClearScripts(g_Battle);
        g_Battle.m_dwFlags |= BTL_LIVE;
        g_Battle.m_nActor = -1;
        g_Battle.m_byMemberCur = 0;
        g_fBtFrameTime = 33.333332f;
    }

    static void Load(int nBlock, const std::vector<uint8_t>& img)
    {
        std::memcpy(g_Battle.m_ScriptBlock[nBlock].byData, img.data(), img.size());
    }
    static SBtScriptSlot& Slot(int nBlock, int nSlot) { return g_Battle.m_ScriptBlock[nBlock].Slot[nSlot]; }
    static bool Running(int nBlock, int nSlot) { return (Slot(nBlock, nSlot).wFlags & BS_SLOT_RUNNING) != 0; }
    static int Cursor(int nBlock, int nSlot)
    {
        const SBtScriptSlot& s = Slot(nBlock, nSlot);
        return static_cast<int>(s.pCursor - s.pBase);
    }
    // Object n present; its idle action has already started, so the
    // frame's action step leaves the scripts under test alone.
    SBtObjWork& Obj(int n, WORD wSide)
    {
        SBtObjWork& o = testkit::BattleFixture::Obj(n, wSide);
        o.wActCount = 1;
        return o;
    }
    // Object n present with its block loaded from the image.
    SBtObjWork& ObjWith(int n, const std::vector<uint8_t>& img, WORD wSide = BTF_PARTY)
    {
        SBtObjWork& o = Obj(n, wSide);
        if (n < BT_SCRIPT_OBJ_COUNT)
            Load(n, img);
        return o;
    }
    // Runs every block of the frame's pass once (no pre-roll).
    static void Frame()
    {
        bool bFirst = true;
        RunBattleScripts(g_Battle, &bFirst);
    }
    static void Targets(SBtObjWork& o, std::initializer_list<int> list)
    {
        int i = 0;
        for (int t : list)
            o.wTarget[i++] = static_cast<WORD>(t);
        o.byTargetNum = static_cast<BYTE>(i);
        o.byTargetCur = 0;
    }
};

}  // namespace bstest
