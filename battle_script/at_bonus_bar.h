// The AT bonus column beside the turn-order bar: one bonus icon per turn
// position, drawn at random for each battle from the weights of the battle
// set. The icons move up one position per turn; the kind at the head is
// the bonus of the next turn (a heal, more damage, a critical hit, ...).
#pragma once

#include "render/sprite.h"
#include "win_types.h"

constexpr int AT_BONUS_ICONS = 10;
constexpr int AT_BONUS_KINDS = 18;

struct SAtBonusIcon {
    CSprite sprite;
    BYTE bActive;
    BYTE bAnimating;
    BYTE bClosing;
    BYTE byKind;
    BYTE bySlot;      // turn position 0..9; 255 none

    void Reset();
};

class CAtBonusBar {
public:
    void Init(BYTE bEnable, DWORD dwBtlSet);
    void Fill();
    void Advance();
    void Update(float fMs);
    void Draw();
    BYTE GetHeadKind() const;
    bool IsAnimating() const;
    // A kind drawn from the battle set's weights (0 when they sum to 0).
    BYTE PickKind() const;
    void SetSlot(int n, BYTE bFixedRow);

    DWORD m_dwBtlSet = 0;
    BYTE m_bDisable = 1;
    BYTE m_bShow = 0;
    SAtBonusIcon m_Icon[AT_BONUS_ICONS];
};

extern CAtBonusBar g_AtBonusBar;
