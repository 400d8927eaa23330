// What the dice board's shell calls of the square events, the board battle
// and the abilities: their resets, their per-pass view updates and drawing,
// and their pictures after a device reset.
#pragma once

// The area picture the events show over the board, as the board's frame
// draws it: its opacity, its scale and the shake offset (0 while the screen
// does not shake; the pieces move down by it too).
struct SDiceEventPicture {
    bool m_bShown;
    float m_fAlpha;
    float m_fScale;
    float m_fShake;
};

// ---- square events ----
void MiniGame07_ResetEvent();
// Once a pass, from the frame's update: the shake offset's swing.
void MiniGame07_UpdateShake();
void MiniGame07_GetEventPicture(SDiceEventPicture* pPicture);

// ---- board battle ----
void MiniGame07_ResetBattle();
// Once a pass, from the frame's update: the fighters' stance cycle during
// the rounds and the three bars.
void MiniGame07_UpdateBattleView();
// The bars over the fighters while the rounds run.
void MiniGame07_DrawBattleGauges();
// After a device reset: the bars' picture of a running battle.
void MiniGame07_RebuildBattleView();

// ---- abilities ----
void MiniGame07_ResetAbility();
// One step of the character's ability, every pass while the play choice is
// the ability.
void MiniGame07_UseZCraft(int nCharacter);
// After a device reset: the cut-in of an ability that runs.
void MiniGame07_RebuildAbilityView();
