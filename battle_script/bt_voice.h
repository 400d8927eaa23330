// Battle voices: sound effects that the voice switches mute, and the
// voices characters call out when hit.
#pragma once

#include "win_types.h"

struct SBtObjWork;

// Sound effect n, unless game-flags word B has 0x100 or "BtVoiceOff" is on.
void BattleSePlay(WORD wNo);
void BattleSeStop(WORD wNo);
// A hit object may call out (at most once per 700 ms of battle time).
void DamageVoice(SBtObjWork* pObj, bool bForce);
// Battle start: the per-object voice times start over.
void ResetDamageVoices();
