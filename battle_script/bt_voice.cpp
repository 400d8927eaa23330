/*
 * Plays a cry for a battle object that is hit. DamageVoice finds the object's pair of sounds by
 * its status id, checks two clocks kept per object against battle time, and sends one of the pair
 * at random through BattleSePlay, which a game flag can silence. ResetDamageVoices zeroes both
 * clocks.
 */
#include "battle_script/bt_voice.h"

#include "battle/battle.h"
#include "core/frame_util.h"
#include "core/settings.h"
#include "core/sound_effect.h"
#include "script/game_state.h"

namespace {

constexpr DWORD GAME_FLAGS_B_VOICE_OFF = 0x100;
constexpr DWORD VOICE_GAP_MS = 700;

struct SVoiceRow {
    DWORD dwDataId;
    WORD wVoice[2];
};

constexpr SVoiceRow kVoices[] = {
    {0x310001, {1023, 1024}}, {0x310002, {1056, 1057}}, {0x310003, {1091, 1092}}, {0x310193, {1129, 1130}},
    {0x310005, {1179, 1180}}, {0x310006, {1208, 1209}}, {0x310007, {1230, 1231}}, {0x310157, {1230, 1231}},
    {0x310008, {1270, 1271}}, {0x3100BD, {1535, 1536}}, {0x310021, {1327, 1328}}, {0x310016, {1360, 1361}},
    {0x310012, {1492, 1493}}, {0x310156, {1581, 1582}}, {0x310192, {1704, 1705}}, {0x310203, {1581, 1582}},
    {0x310100, {1623, 1624}}, {0x310106, {1666, 1667}}, {0x310107, {1422, 1423}}, {0x310104, {1472, 1473}},
    {0x31018D, {1848, 1849}}, {0x31018E, {1879, 1880}}, {0x3100FF, {1789, 1790}}, {0x310101, {1819, 1820}},
    {0x310102, {1759, 1760}}, {0x310110, {1732, 1733}}, {0x31013A, {1928, 1929}}, {0x310020, {1397, 1398}},
};

// Battle time of each object's last hit and last voice.
DWORD s_dwLastHit[BT_RULE_OBJ_COUNT];
DWORD s_dwLastVoice[BT_RULE_OBJ_COUNT];

}  // namespace

void BattleSePlay(WORD wNo)
{
    if (g_GameState.m_dwFlags2 & GAME_FLAGS_B_VOICE_OFF)
        return;
    // PlayBattleVoice keeps the "BtVoiceOff" setting.
    PlayBattleVoice(wNo, 0);
}

void BattleSeStop(WORD wNo) { SoundEffectStop(wNo); }

void ResetDamageVoices()
{
    for (int i = 0; i < BT_RULE_OBJ_COUNT; ++i)
        s_dwLastHit[i] = s_dwLastVoice[i] = 0;
}

// An object with no row in kVoices stays silent. bForce waives the gap since the last hit but not
// the gap since the last cry. After a long quiet, unforced hits at 1000, 1500 and 2000 ms give one
// cry, at 1000: the third comes 1000 ms after that cry but just 500 ms after the second hit.
void DamageVoice(SBtObjWork* pObj, bool bForce)
{
    if (!pObj)
        return;
    const int n = ObjIndex(pObj);
    if (n < 0 || n >= BT_RULE_OBJ_COUNT)
        return;
    const SVoiceRow* pRow = nullptr;
    for (const SVoiceRow& r : kVoices)
        if (r.dwDataId == pObj->dwStatusId) {
            pRow = &r;
            break;
        }
    if (!pRow)
        return;
    const DWORD dwNow = g_dwBtElapsed;
    const bool bHitTooSoon = dwNow - s_dwLastHit[n] < VOICE_GAP_MS && !bForce;
    const bool bVoiceTooSoon = dwNow - s_dwLastVoice[n] < VOICE_GAP_MS;
    if (!bHitTooSoon && !bVoiceTooSoon) {
        const int r = Random() & 1;
        // The other sound of the pair is stopped first, so that the two cries do not overlap.
        BattleSeStop(pRow->wVoice[r ^ 1]);
        BattleSePlay(pRow->wVoice[r]);
        s_dwLastVoice[n] = dwNow;
    }
    // Stored for silent hits too, which is what keeps a steady run of hits quiet.
    s_dwLastHit[n] = dwNow;
}
