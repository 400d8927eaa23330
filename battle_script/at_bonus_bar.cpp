/*
 * Runs a row of bonus icons that moves along with the turn bar. Init stores the battle set and
 * must come first, Fill seeds the slots, and Advance shifts each icon one slot toward the head
 * while the head icon shrinks away and a new one enters at slot 8. Update plays the animations and
 * frees icons that have closed, and GetHeadKind reports the bonus at slot 0. The icons share one
 * fixed pool, where an inactive entry is free for SetSlot to take.
 */
#include "battle_script/at_bonus_bar.h"

#include <initializer_list>

#include "battle/battle.h"
#include "battle_script/at_turn_window.h"
#include "battle/battle_present.h"
#include "battle/battle_present_placeholders.h"
#include "core/frame_util.h"
#include "render/texture_cache.h"
#include "script/data_table.h"

CAtBonusBar g_AtBonusBar;

namespace {

constexpr float kAnimMs = 500.0f;
constexpr int kWeightBytes = AT_BONUS_KINDS;

// Picture of each kind: a 16 x 32 cell of battle texture 0.
constexpr struct { int u, v; } kCell[AT_BONUS_KINDS] = {
    {0, 144},   {80, 144},  {96, 144},  {112, 144}, {128, 144}, {144, 144}, {160, 144}, {176, 144}, {192, 144},
    {208, 144}, {224, 144}, {240, 144}, {64, 144},  {48, 144},  {0, 144},   {32, 144},  {16, 144},  {176, 112}};

// The 18 weights, or null when the block holds fewer bytes than that.
const BYTE* BonusWeights(DWORD dwBtlSet, int nMonsterSet)
{
    const BYTE* p = GetBtlSetEntryData(static_cast<int>(dwBtlSet), nMonsterSet);
    if (!p)
        return nullptr;
    // The pointer alone gives no length, so the table that contains it is found first and asked
    // whether 18 bytes remain from that offset.
    for (ETextTable e : {T_BTSET1, T_BTSET2}) {
        const STableView& t = GetTextTable(e);
        DWORD off;
        if (t.OffsetOf(p, &off))
            return t.Has(off, kWeightBytes) ? p : nullptr;
    }
    return nullptr;
}

// Where a column icon stands for turn-bar slot n.
void SlotPoint(int n, float* px, float* py)
{
    const SAtSlotPoint s = GetAtSlotPoint(n);
    *px = static_cast<float>(s.x + 46);
    *py = static_cast<float>(s.y + 16);
}

// Battle modes that show the chain frames beside the head.
bool ChainFramesShown(int nMode, int* pnMembers)
{
    if (nMode != 12 && nMode != 14 && nMode != 29)
        return false;
    const SBtObjWork* p = BtObj(g_Battle.m_nActor);
    if (!p || !IsChainCraftNo(p->wUseMagic))
        return false;
    *pnMembers = p->wUseMagic - 138;
    // The member count is the craft number less 138, so 140 gives 2.
    return *pnMembers > 1;
}

}  // namespace

void SAtBonusIcon::Reset()
{
    bySlot = 255;
    bActive = bAnimating = bClosing = 0;
    byKind = 0;
}

void CAtBonusBar::Init(BYTE bEnable, DWORD dwBtlSet)
{
    m_dwBtlSet = dwBtlSet;
    m_bDisable = bEnable ? 0 : 1;
    m_bShow = 0;
    for (SAtBonusIcon& ic : m_Icon)
        ic.Reset();
}

void CAtBonusBar::Fill()
{
    if (m_bDisable)
        return;
    m_bShow = 1;
    for (int n = 0; n < AT_BONUS_ICONS; ++n)
        SetSlot(n, 0);
}

// Weighted draw over the kinds. With weights 60, 30, 10 and the rest zero, the sum is 100; a draw
// of 75 passes 60 and falls below 90, giving kind 1. Kind 0 is also the answer when there are no
// usable weights.
BYTE CAtBonusBar::PickKind() const
{
    const BYTE* w = BonusWeights(m_dwBtlSet, g_Battle.m_byMonsterSet);
    if (!w)
        return 0;
    DWORD sum = 0;
    for (int i = 0; i < kWeightBytes; ++i)
        sum += w[i];
    if (sum == 0)
        return 0;
    const DWORD r = (static_cast<DWORD>(Random()) & 0xFFFF) % sum;
    DWORD acc = 0;
    for (int i = 0; i < kWeightBytes; ++i) {
        acc += w[i];
        // The strict comparison means that a kind of weight 0 is never drawn.
        if (r < acc)
            return static_cast<BYTE>(i);
    }
    return 0;
}

void CAtBonusBar::SetSlot(int n, BYTE bFixedRow)
{
    SAtBonusIcon* p = nullptr;
    for (SAtBonusIcon& ic : m_Icon) {
        if (!ic.bActive) {
            p = &ic;
            break;
        }
    }
    // With no free entry in the pool the new icon is simply dropped.
    if (!p)
        return;
    p->byKind = PickKind();
    p->bySlot = static_cast<BYTE>(n);
    p->bActive = 1;
    p->bClosing = 0;
    const float u = static_cast<float>(kCell[p->byKind].u) / 256.0f, v = static_cast<float>(kCell[p->byKind].v) / 256.0f;
    p->sprite.Clear();
    // Cell pixels become fractions of a 256-pixel texture: kind 1 at (80, 144) runs from 0.3125 to
    // 0.375 across and 0.5625 to 0.6875 down.
    p->sprite.Set(-8, -16, 8, 16, u, v, u + 16.0f / 256.0f, v + 32.0f / 256.0f, 0xFFFFFFFF, 0);
    float x, y;
    SlotPoint(bFixedRow ? 8 : n, &x, &y);
    p->sprite.MoveTo(x, y, 0.0f, false);
    p->bAnimating = 1;
    // The icon starts with no width and opens to full size over 500 ms.
    p->sprite.m_Sprite.SetScale(0.0f, 1.0f);
    p->sprite.ScaleTo(1.0f, 1.0f, kAnimMs, false);
}

void CAtBonusBar::Advance()
{
    if (m_bDisable)
        return;
    for (SAtBonusIcon& ic : m_Icon) {
        if (!ic.bActive || ic.bySlot == 255)
            continue;
        // Slot 0 must not be decremented: the byte would wrap to 255, the mark of an unused icon.
        // It closes instead, while slot 1 becomes the new slot 0.
        if (ic.bySlot > 0) {
            --ic.bySlot;
        } else if (!ic.bClosing) {
            ic.bAnimating = 1;
            ic.bClosing = 1;
            ic.sprite.ScaleTo(0.0f, 0.0f, kAnimMs, false);
        }
    }
    // Added after the shift, so that the new icon is not itself moved down to slot 7.
    SetSlot(8, 1);
    for (SAtBonusIcon& ic : m_Icon) {
        if (!ic.bActive || ic.bySlot == 255 || ic.bClosing)
            continue;
        float x, y;
        SlotPoint(ic.bySlot, &x, &y);
        ic.sprite.MoveTo(x, y, kAnimMs, false);
        ic.bAnimating = 1;
    }
}

void CAtBonusBar::Update(float fMs)
{
    for (SAtBonusIcon& ic : m_Icon) {
        if (!ic.bActive || !ic.bAnimating)
            continue;
        ic.sprite.Update(fMs);
        if (!ic.sprite.IsAnimating(255)) {
            ic.bAnimating = 0;
            // The pool entry is freed only when the shrinking has ended, so a closing icon still
            // takes up a place.
            if (ic.bClosing)
                ic.Reset();
        }
    }
}

void CAtBonusBar::Draw()
{
    if (m_bDisable || !m_bShow)
        return;
    float x = 56.0f;
    int c = 0;
    // Moves the head icon clear of the chain frames: 3 members put it at x = 10 + 96 + 14 = 120
    // instead of 56.
    if (ChainFramesShown(static_cast<int>(g_Battle.m_nMode), &c))
        x = static_cast<float>(10 + 32 * c + 14);
    for (SAtBonusIcon& ic : m_Icon) {
        if (ic.bActive && ic.bySlot == 0)
            ic.sprite.m_Sprite.SetPos(static_cast<SHORT>(x), 32);
    }
    g_TextureCache.SetTexture(0, GetBattleTexture(0));
    // Kind 0 holds its slot and moves along like the others but has no picture on screen.
    for (const SAtBonusIcon& ic : m_Icon)
        if (ic.bActive && ic.byKind != 0)
            ic.sprite.Draw();
}

BYTE CAtBonusBar::GetHeadKind() const
{
    if (m_bDisable)
        return 0;
    // The icon leaving the head and the one taking its place share slot 0
    // for the closing's 500 ms: no bonus applies until the close ends.
    BYTE byKind = 0;
    for (const SAtBonusIcon& ic : m_Icon) {
        if (!ic.bActive || ic.bySlot != 0)
            continue;
        // Returns at once, so the answer is 0 whichever of the two icons comes first in the pool.
        if (ic.bClosing)
            return 0;
        byKind = ic.byKind;
    }
    return byKind;
}

// The flags are cleared only in Update, so this stays true for as long as Update is not called.
bool CAtBonusBar::IsAnimating() const
{
    for (const SAtBonusIcon& ic : m_Icon)
        if (ic.bActive && ic.bAnimating)
            return true;
    return false;
}
