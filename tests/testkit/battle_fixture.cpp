/*
 * Puts the global battle and game state into a known start state for a test and records what the
 * battle code reports through its hooks. The hooks are lambdas without captures, so they reach the
 * fixture through s_pCurrent; only the fixture constructed last receives the calls, and fixtures
 * shouldn't overlap. Tests then fill object slots and data tables through the setters and read the
 * recorded lists. The battle textures are a separate helper whose texel colours can be computed,
 * so drawn pixels can be compared with them.
 */
#include "testkit/battle_fixture.h"

#include <cstring>
#include <new>

#include "battle/battle_placeholders.h"
#include "battle/battle_present.h"
#include "battle/battle_present_placeholders.h"
#include "render/device_manager.h"
#include "testkit/screen_shot.h"
#include "core/frame_util.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/bytes.h"
#include "testkit/data_table_writer.h"

namespace testkit {

namespace {

WORD Texel16(int n, int u, int v)
{
    // Texture 0 has a solid white block here instead of the pattern.
    if (n == 0 && u >= 176 && v >= 184 && v < 200)
        return 0xFFFF;
    // Opaque 4-bit ARGB: red is the 16-pixel column, green the row, and blue tells the texture.
    // Texture 1 at (40, 100) gives 0xF26E.
    return static_cast<WORD>(0xF000 | ((u / 16) << 8) | ((v / 16) << 4) | ((15 - n) & 0xF));
}

} // namespace

DWORD BattleTextures::Texel(int n, int u, int v)
{
    const WORD w = Texel16(n, u, v);
    const DWORD r = (w >> 8) & 0xF, g = (w >> 4) & 0xF, b = w & 0xF;
    // Multiplying by 17 widens 4 bits to 8, with 15 becoming 255. Alpha is left out, so 0xF26E
    // becomes 0x2266EE.
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

BattleTextures::BattleTextures()
{
    for (int n = 0; n < 6; ++n) {
        // Without a device, or when creation fails, the texture is skipped and its slot isn't set.
        if (!g_pd3dDevice ||
            FAILED(g_pd3dDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex[n])))
            continue;
        PaintTexture16(tex[n], [n](int x, int y) { return Texel16(n, x, y); });
        SetBattleTexture(n, tex[n]);
    }
}

BattleTextures::~BattleTextures()
{
    for (int n = 0; n < 6; ++n) {
        // The slot is cleared before the release, so it doesn't keep a pointer to a texture given
        // up here.
        SetBattleTexture(n, nullptr);
        if (tex[n])
            tex[n]->Release();
    }
}

BattleFixture::BattleFixture()
{
    // Set before any hook is installed, because the lambdas below dereference it.
    s_pCurrent = this;
    ClearTextTables();
    std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    // Has to follow the memset, which would overwrite the CHR_NONE marks.
    for (DWORD& dw : g_GameState.m_dwParty)
        dw = CHR_NONE;
    g_GameState.m_dwFlags = GAME_FLAGS_A_BATTLE;
    g_dwDebugFlags = 0;
    g_nLastDamage = 0;
    // Constructs the global battle anew in its own storage; the resets that follow work on this
    // fresh object.
    new (&g_Battle) CBattle();
    g_Battle.ClearChain();
    g_Battle.InitAllObjWork();
    g_Battle.InitAllDisp();
    // A fixed seed gives each test the same random sequence.
    SetRandomSeed(12345);
    InstallBattleHooks();

    // Assigned after InstallBattleHooks, so these four tables end up with the test's hooks. Each
    // table is emptied first, which leaves hooks not named here at their default value.
    g_BtScriptHooks = {};
    g_BtScriptHooks.pfnIsScriptIdle = [](int, int) { return s_pCurrent->scriptIdle; };
    // Only notes the object and the second argument; no script runs. Whether scripts count as idle
    // is decided by the test through scriptIdle.
    g_BtScriptHooks.pfnStartObjScript = [](int o, int e, int, WORD) { s_pCurrent->scripts.push_back({o, e}); };
    g_BtScriptHooks.pfnStopScript = [](int, int) {};
    g_BtTurnHooks = {};
    g_BtTurnHooks.pfnGetBonusHeadKind = [] { return s_pCurrent->bonusKind; };
    g_BtTurnHooks.pfnGetHeadObj = [] { return static_cast<int>(BT_NONE); };
    g_BtTurnHooks.pfnAddObj = [](int o) { s_pCurrent->atAdded.push_back(o); };
    g_BtTurnHooks.pfnRemoveObj = [](int o) { s_pCurrent->atRemoved.push_back(o); };
    g_BtPopupHooks = {};
    // Stores the object's index instead of the display pointer, so a record can still be compared
    // after the slot is reused.
    g_BtPopupHooks.pfnAddDamagePopup = [](SBtChrDisp* d, WORD v, BYTE t) {
        s_pCurrent->popups.push_back({ObjIndex(d->pObj), v, t});
    };
    g_BtPopupHooks.pfnOpenConditionMsg = [](SBtObjWork* o, const char* s, DWORD c) {
        s_pCurrent->messages.push_back({ObjIndex(o), s, c});
    };
    g_BtPopupHooks.pfnPrintSystemMsg = [](SBtChrDisp* d, int t) {
        s_pCurrent->systemMsgs.push_back({ObjIndex(d->pObj), t});
    };
    g_BtPopupHooks.pfnSlideHpGauge = [](int, int, int, int) {};
    g_BtHudHooks = {};
    g_BtHudHooks.pfnSlidePanelGauge = [](int, int, int, int, int) {};
    g_BtHudHooks.pfnRefreshZBreak = [](int) {};
    g_BtHudHooks.pfnDisableZBreak = [](int o) { s_pCurrent->zbreakDisabled.push_back(o); };
    g_BtHudHooks.pfnRefreshPartyPanel = [](int) {};
    g_BtHudHooks.pfnOpenCaption = [](const char* s, int) { s_pCurrent->captions.push_back(s); };
}

BattleFixture::~BattleFixture()
{
    // The hooks go before s_pCurrent is reset, since a call in between would go through a null
    // pointer.
    g_BtScriptHooks = {};
    g_BtTurnHooks = {};
    g_BtPopupHooks = {};
    g_BtHudHooks = {};
    g_dwDebugFlags = 0;
    g_GameState.m_dwFlags = 0;
    ClearTextTables();
    g_Battle.InitAllObjWork();
    g_Battle.InitAllDisp();
    s_pCurrent = nullptr;
}

void BattleFixture::SetMagic(const std::map<int, BtMagic>& records)
{
    // The bytes are held in m_Blocks so that the pointer passed on outlives this call. A second
    // call replaces the block and registers the new address and size.
    m_Blocks[T_MAGIC] = MagicTable(records);
    SetTextTable(T_MAGIC, m_Blocks[T_MAGIC].data(), static_cast<DWORD>(m_Blocks[T_MAGIC].size()));
}

void BattleFixture::SetItems(const std::vector<BtItem>& items)
{
    m_Blocks[T_ITEM] = ItemTable(items);
    SetTextTable(T_ITEM, m_Blocks[T_ITEM].data(), static_cast<DWORD>(m_Blocks[T_ITEM].size()));
}

// Builds a battle-set table with one set, whose monster entries 0 to nMonsterSet all use the given
// weights. It replaces the whole T_BTSET1 block, so weights from an earlier call are gone.
void BattleFixture::SetBonusWeights(int nBtlSet, int nMonsterSet, const std::vector<uint8_t>& weights)
{
    DataTableWriter w;
    w.SetHeader({DataTableWriter::IndexAt(0)});
    const int index = w.AddIndex();
    // Sized for entries 0 to nMonsterSet inclusive; all but the set id stays 0 until the weight
    // offsets are patched in.
    std::vector<uint8_t> set(BTSET_RECORD_SIZE + BTSET_ENTRY_SIZE * static_cast<size_t>(nMonsterSet + 1), 0);
    Set16At(set, 0, nBtlSet);
    w.AddIndexed(index, set);
    w.Append(index, DataTableWriter::Word(0xFFFF));
    w.AddRecord(weights);
    std::vector<uint8_t> b = w.Build();
    // The set record is the first entry of the index at 2; the weights
    // follow it.
    const size_t recAt = b.at(2) | (b.at(3) << 8);
    const size_t dataAt = recAt + set.size();
    // The offset is known only after Build, so it is patched into the built bytes, in the word at
    // byte 44 of each entry.
    for (int m = 0; m <= nMonsterSet; ++m)
        Set16At(b, recAt + BTSET_RECORD_SIZE + BTSET_ENTRY_SIZE * static_cast<size_t>(m) + 44, static_cast<int>(dataAt));
    m_Blocks[T_BTSET1] = b;
    SetTextTable(T_BTSET1, m_Blocks[T_BTSET1].data(), static_cast<DWORD>(m_Blocks[T_BTSET1].size()));
}

// Clears slot n with its display and fills in plain defaults. The result refers to the global
// slot, so a later call with the same n resets the object behind it.
SBtObjWork& BattleFixture::Obj(int n, WORD wSide)
{
    g_Battle.ClearObjWork(n);
    g_Battle.ClearDisp(n);
    SBtObjWork& o = g_BtObjWork[n];
    o.wFlags = wSide;
    if (wSide & BTF_PARTY)
        o.wChrId = static_cast<WORD>(n);
    // Base and current status get the same values, so the object starts without any bonus or loss.
    for (SChrStatus* s : {&o.BaseStatus, &o.Status}) {
        s->m_wLevel = 10;
        s->m_nMaxHP = s->m_nHP = 100;
        s->m_wMaxEP = s->m_wEP = 100;
        s->m_wCP = 0;
        s->m_wCPMax = 200;
        for (SHORT& v : s->m_sStat)
            v = 10;
    }
    for (WORD& r : o.wElementRate)
        r = 100;
    o.fRadius = 0.5f;
    o.fSize = 1.0f;
    o.wActType = BTC_ATTACK;
    return o;
}

void BattleFixture::SetStat(SBtObjWork& o, EStat e, int v)
{
    // Written to both statuses to keep them in step, as Obj leaves them.
    o.BaseStatus.m_sStat[e] = static_cast<SHORT>(v);
    o.Status.m_sStat[e] = static_cast<SHORT>(v);
}

int BattleFixture::CountMessages(const std::string& text) const
{
    int n = 0;
    // Counts exact matches of the whole text; each comparison adds 0 or 1.
    for (const Msg& m : messages)
        n += m.text == text;
    return n;
}

void BattleFixture::ClearRecords()
{
    // Empties just the recorded lists. Objects, tables, scriptIdle and bonusKind keep their
    // values, so a test can check one step at a time.
    messages.clear();
    systemMsgs.clear();
    popups.clear();
    scripts.clear();
    atAdded.clear();
    atRemoved.clear();
    zbreakDisabled.clear();
    captions.clear();
}

} // namespace testkit
