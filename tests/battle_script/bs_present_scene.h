// A battle with the presentation commands installed, one script slot to
// run code in, and a small byte emitter for that code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle_script/bs_opcode.h"
#include "battle_script/bs_present.h"
#include "testkit/battle_fixture.h"

namespace bstest {

// Script code written operand by operand, little-endian.
struct Code {
    std::vector<uint8_t> b;
    Code& u8(int v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Code& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Code& u32(int64_t v) { return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>((v >> 16) & 0xFFFF)); }
    // A value in thousandths.
    Code& milli(double v) { return u32(static_cast<int64_t>(v * 1000.0 + (v < 0 ? -0.5 : 0.5))); }
    Code& str(const std::string& s)
    {
        for (char c : s)
            u8(static_cast<uint8_t>(c));
        return u8(0);
    }
    Code& then(const Code& c)
    {
        b.insert(b.end(), c.b.begin(), c.b.end());
        return *this;
    }
    size_t size() const { return b.size(); }
};

constexpr int kCodeAt = 16;

struct Scene {
    testkit::BattleFixture fx;
    SBtScriptBlock& blk = g_Battle.m_ScriptBlock[0];
    SBtScriptSlot& slot = blk.Slot[0];
    SBtObjWork* acting = nullptr;

    Scene()
    {
        InstallBsPresentCommands();
        g_fBtFrameTime = 0.0f;
        acting = &fx.Obj(0, BTF_PARTY);
    }
    ~Scene() { g_fBtFrameTime = 0.0f; }

    SBtObjWork& Target(int n, float x, float z)
    {
        SBtObjWork& t = fx.Obj(n, BTF_ENEMY);
        Place(t, x, 0.0f, z);
        acting->wTarget[acting->byTargetNum++] = static_cast<WORD>(n);
        return t;
    }
    static void Place(SBtObjWork& o, float x, float y, float z)
    {
        float* p = o.pDisp->Chr.m_vPos;
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
    static D3DXVECTOR3 Pos(const SBtObjWork& o)
    {
        const float* p = o.pDisp->Chr.m_vPos;
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }

    // Code at a fixed offset of block 0, run by slot 0 from its start.
    void Load(const Code& c)
    {
        std::memset(blk.byData, 0, sizeof(blk.byData));
        if (!c.b.empty())
            std::memcpy(blk.byData + kCodeAt, c.b.data(), c.b.size());
        slot.pBase = blk.byData;
        slot.pCursor = blk.byData + kCodeAt;
        slot.wFlags = BS_SLOT_RUNNING;
    }
    // One frame of the slot: opcodes until one yields or the script ends.
    // Answers whether it yielded.
    bool Frame()
    {
        while (slot.wFlags & BS_SLOT_RUNNING) {
            const BYTE op = *slot.pCursor;
            BsHandler h = op < BS_OPCODES ? BsGetHandler(op) : nullptr;
            if (op == 0 || !h) {
                slot.wFlags &= static_cast<WORD>(~BS_SLOT_RUNNING);
                return false;
            }
            if (h(g_Battle, acting, slot))
                return (slot.wFlags & BS_SLOT_RUNNING) != 0;
        }
        return false;
    }
    // The cursor's distance from the start of the code.
    long At() const { return slot.pCursor - (blk.byData + kCodeAt); }
    bool Running() const { return (slot.wFlags & BS_SLOT_RUNNING) != 0; }
};

// set_disp_var on the acting object: a marker that shows which frame
// the code after a command ran in.
inline Code Mark(int v) { return Code().u8(2).u8(255).u8(v); }

} // namespace bstest
