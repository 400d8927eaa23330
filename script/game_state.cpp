/*
 * Sets up the live game-state record and its static copies, answers flag queries, and carries
 * chosen values over from earlier saves. A zeroed thread does not count as idle here, so the
 * static records pass through SRecordInit at start-up, and NewGameState resets threads again after
 * zeroing the live record. NewGameState clears first, then fills in defaults, then the party, then
 * its flags; both imports write into fields that the clearing would wipe, so on the live record
 * they belong after it. InstallGameStateHooks gives the window code pointers and reader functions
 * that look into the same live record.
 */
#include "script/game_state.h"

#include <cstring>
#include <set>
#include <string>

#include "core/debug_log.h"
#include "field/field_record.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "script/party.h"
#include "script/party_effects.h"
#include "script/save_file.h"
#include "ui/caption_window.h"
#include "ui/message_window.h"
#include "ui/money_window.h"
#include "ui/window.h"

namespace {

// Threads of a static record start idle.
struct SRecordInit {
    // Needed because static storage starts as zeros, while ResetThread marks an idle thread with
    // program counter 0xFFFF and stack entries of -1.
    explicit SRecordInit(SGameState& s)
    {
        for (SFieldActor& a : s.m_FieldActor)
            for (SScriptThread& t : a.m_Thread)
                ResetThread(&t);
        ResetThread(&s.m_EventThread);
    }
};

SFishRecordHooks s_FishRecordHooks;
VRN_REGISTER_HOOK_TABLE(s_FishRecordHooks);

// One row per playable character, copied as a pair into m_byFormation by NewGameState. A character
// added without a row would silently get {0, 0}.
constexpr BYTE kFormation[PLAYABLE_CHR_COUNT][2] = {
    {2, 3}, {4, 3}, {1, 1}, {5, 1}, {2, 3}, {4, 3}, {1, 1}, {5, 1}, {4, 2}, {1, 3},
    {5, 2}, {5, 3}, {3, 4}, {3, 3}, {2, 3}, {3, 0}, {1, 2}, {3, 2}, {5, 2},
};
// Item ids that ImportClearData counts, both in the inventory and in the first equipment slot.
constexpr WORD kClearCarryItems[] = {827, 1012, 1060, 1103, 1151, 1197, 1241, 1287, 1328, 1377, 1417, 1467, 1504};
constexpr int kNewGameLeader = 8;
constexpr DWORD kFovBits = 0x3E860A92;  // 15 degrees

bool IsClearCarryItem(WORD wId)
{
    for (WORD w : kClearCarryItems)
        if (w == wId)
            return true;
    return false;
}

// The lower bound matters as much as the upper: a negative number would index before the flag
// bytes and shift by a negative amount.
bool InBits(int n, int nCount) { return n >= 0 && n < nCount; }

} // namespace

SGameState g_GameState;
SGameState g_SaveWork;
SGameState g_RetryGameState;
SPrevGameState g_PrevGameState[2];

namespace {
// Defined after the three records in the same source file, so it is initialised after them and its
// thread resets are not overwritten.
const SRecordInit s_Init[] = {SRecordInit(g_GameState), SRecordInit(g_SaveWork), SRecordInit(g_RetryGameState)};
}

void LogUnsetHook(const char* pszName)
{
    // Holds copies of the names, so the caller's string need not outlive the call. insert reports
    // true in second only when the name was new.
    static std::set<std::string> s_Logged;
    if (s_Logged.insert(pszName).second)
        DebugPrintf("%s hook is not set\n", pszName);
}

void SetFishRecordHooks(const SFishRecordHooks& hooks) { s_FishRecordHooks = hooks; }

void ResetThread(SScriptThread* pThread)
{
    // Writes just these members, so a caller wanting a blank thread zeroes it first, as ResetActor
    // and NewGameState do.
    pThread->m_byState = 0;
    pThread->m_byFlags = 0;
    pThread->m_wPC = 0xFFFF;
    for (CScriptQueue* q : {&pThread->m_RetPos, &pThread->m_RetSlot}) {
        q->m_byCount = 0;
        for (SHORT& s : q->m_sItem)
            s = -1;
    }
}

void ResetActor(int nActor)
{
    if (nActor < 0 || nActor >= FIELD_ACTOR_COUNT)
        return;
    SFieldActor& a = g_GameState.m_FieldActor[nActor];
    SFieldChr& c = g_GameState.m_FieldChr[nActor];
    // Both records are zeroed first, so the lines below need to name only the defaults that are
    // not zero. The threads come after this too, as zeroing would undo their idle marks.
    std::memset(&a, 0, sizeof(a));
    std::memset(&c, 0, sizeof(c));
    a.m_wFlags = ACTOR_UNUSED;
    a.m_wMapObject = MAP_OBJECT_NONE;
    a.m_byHold = 255;
    for (SScriptThread& t : a.m_Thread)
        ResetThread(&t);
    c.m_wChrNo = CHR_NONE;
    c.m_wKind = FIELD_CHR_UNUSED;
    // The character keeps its own array index, which the zeroing has just wiped.
    c.m_dwIndex = static_cast<DWORD>(nActor);
    c.m_fAnimRate = 1.1f;
    c.m_vAngle[1] = 20.0f;
    c.m_fRadius = 0.5f;
    c.m_fShadowSize = 0.85f;
    for (float& f : c.m_vScale)
        f = 1.0f;
    c.m_fProperty52 = 40.0f;
    std::memset(c.m_byAnchorX, 128, sizeof(c.m_byAnchorX));
    std::memset(c.m_byAnchorY, 176, sizeof(c.m_byAnchorY));
    c.m_dwColor = 0xFFFFFFFF;
    c.m_wProperty48 = 128;
    c.m_wShadowOffset = 160;
    c.m_byShadowTarget = 255;
}

bool IsScenarioFlag(const SGameState& state, int nFlag)
{
    // Flags are packed eight to a byte, lowest bit first. Flag 9474 is byte 1184, bit 2, since
    // 1184 * 8 = 9472. The range test runs first, so a bad number never reaches the array.
    return InBits(nFlag, SCENARIO_FLAG_COUNT) && (state.m_byScenarioFlags[nFlag / 8] & (1 << (nFlag % 8)));
}

bool IsScenarioFlag(int nFlag) { return IsScenarioFlag(g_GameState, nFlag); }

void SetLearnFlag(int nBit)
{
    if (InBits(nBit, LEARN_FLAG_COUNT))
        g_GameState.m_byLearnFlags[nBit / 8] |= static_cast<BYTE>(1 << (nBit % 8));
}

bool IsLearnFlag(int nBit)
{
    return InBits(nBit, LEARN_FLAG_COUNT) && (g_GameState.m_byLearnFlags[nBit / 8] & (1 << (nBit % 8)));
}

void ResetAllChrStatus()
{
    SGameState& g = g_GameState;
    for (int c = 0; c < CHR_COUNT; ++c) {
        // Characters 0 to 15 start at level 90 and the rest at 3. The level is set before the gear
        // is emptied, and RecalcChrStatus below then works from both.
        SetChrLevel(c, c < 16 ? 90 : 3, true);
        g.m_wEquip[c][0] = ITEM_EMPTY_WEAPON;
        for (int s = 1; s < EQUIP_SLOT_COUNT; ++s)
            g.m_wEquip[c][s] = 0;
        std::memset(g.m_Arts[c], 0, sizeof(g.m_Arts[c]));
        std::memset(g.m_Crafts[c], 0, sizeof(g.m_Crafts[c]));
        std::memset(g.m_wZCraft[c], 0, sizeof(g.m_wZCraft[c]));
        for (SQuartzSlot& q : g.m_Quartz[c])
            q = SQuartzSlot{0, 1};
        RecalcChrStatus(c, false);
        SChrStatus& s = g.m_ChrStatus[c];
        // Cleared after RecalcChrStatus so that the zeros stand whatever the recalculation left in
        // these fields.
        s.m_wCP = 0;
        s.m_dwWork48 = 0;
        s.m_dwCondition = 0;
        g.m_wZBreak[c] = 0;
    }
    // Characters 0 to 8 get 230, 235 and so on up to 270; the loop above has left the others at 0.
    for (int c = 0; c <= 8; ++c)
        g.m_wZBreak[c] = static_cast<WORD>(230 + 5 * c);
    g.m_dwMoney = 0;
    g.m_wBattleCount = g.m_wDownCount = g.m_wWinCount = g.m_wLoseCount = g.m_wEscapeCount = 0;
    g.m_wLastQuest = 0;
}

void NewGameState()
{
    SGameState& g = g_GameState;
    std::memset(&g, 0, sizeof(g));
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i)
        ResetActor(i);
    ResetThread(&g.m_EventThread);
    std::memset(g.m_byChrState, 255, sizeof(g.m_byChrState));
    for (int c = 0; c < CHR_COUNT; ++c)
        g.m_wNameRecordId[c] = static_cast<WORD>(c);
    for (int c = 0; c < PLAYABLE_CHR_COUNT; ++c) {
        // A character without name data keeps the zeroed name record.
        if (const BYTE* p = GetNameData(c, false))
            std::memcpy(&g.m_NameRecord[c], p, sizeof(SNameRecord));
        g.m_byFormation[c][0] = kFormation[c][0];
        g.m_byFormation[c][1] = kFormation[c][1];
    }
    ResetAllChrStatus();

    SCameraParam& cam = g.m_CameraParam;
    cam.m_vEye[1] = 9.5f;
    cam.m_vEye[2] = -10.0f;
    cam.m_fDistance = 2.8f;
    // Copies the bit pattern straight into the float, so the angle is exact to the last bit
    // instead of depending on a rounded decimal.
    std::memcpy(&cam.m_fFov, &kFovBits, sizeof(float));
    g.m_Fog = SFogParam{0xFFFFFFFF, 20.0f, 120.0f, 0.0f};

    g.m_dwFlags |= GAME_FLAGS_A_NEW_GAME;
    // Zero is a valid character number, so unused entries need CHR_NONE; left at zero they would
    // all name character 0.
    for (auto& preset : g.m_wPreset)
        for (WORD& w : preset)
            w = CHR_NONE;
    std::memset(g.m_byPresetBytes, 255, sizeof(g.m_byPresetBytes));
    for (WORD& w : g.m_wPartner)
        w = CHR_NONE;

    if (s_FishRecordHooks.pfnClearFishRecords)
        s_FishRecordHooks.pfnClearFishRecords();
    else
        LogUnsetHook("ClearFishRecords");
    ChooseAutoSaveSlot();

    g.m_dwParty[0] = kNewGameLeader;
    for (int i = 1; i < PARTY_SLOT_COUNT; ++i) {
        g.m_dwParty[i] = CHR_NONE;
        g.m_FieldActor[i].m_wFlags = ACTOR_UNUSED;
        g.m_FieldChr[i].m_wKind = FIELD_CHR_UNUSED;
    }
    g.m_wPartner[0] = kNewGameLeader;
    // Placed once the list holds the leader: placing from the zeroed list
    // would give every party actor character 0.
    PlacePartyActors();

    SetScenarioFlag(SCENARIO_FLAG_NEW_GAME);
    g.m_bySysWork66 = 255;
    g.m_byRemoteChr = CHR_NONE;
    g.m_byGameSwitch = 1;
}

void ImportPrevTitleData(const SPrevGameState& prev)
{
    // Taken from fixed byte offsets in the raw record and written over the current values. Only
    // the live record is changed.
    g_GameState.m_wPrevRank = ReadWord(prev.m_byData + PREV_STATE_GUILD_RANK);
    g_GameState.m_wPrevPoints = ReadWord(prev.m_byData + PREV_STATE_GUILD_POINTS);
}

void ImportClearData(SGameState* pDest, const SGameState& clear)
{
    // The flag is only ever raised here: a clear save without it leaves the destination's flag as
    // it was.
    if (IsScenarioFlag(clear, SCENARIO_FLAG_CLEARED))
        pDest->m_byScenarioFlags[SCENARIO_FLAG_CLEARED / 8] |= static_cast<BYTE>(1 << (SCENARIO_FLAG_CLEARED % 8));
    // Summed wide: a byte would wrap at 256 before the cap.
    int nSum = 0;
    for (const SItemSlot& slot : clear.m_Items)
        if (IsClearCarryItem(slot.m_wId))
            nSum += slot.m_wCount;
    // Looks at the weapon slot alone, for every character and not just the party. Three listed
    // items in the inventory and two worn make 5; a total of 20 is stored as 16.
    for (const auto& equip : clear.m_wEquip)
        if (IsClearCarryItem(equip[0]))
            ++nSum;
    pDest->m_byCarriedCount = static_cast<BYTE>(nSum < CLEAR_CARRY_MAX ? nSum : CLEAR_CARRY_MAX);
    pDest->m_dwMoney = clear.m_dwMoney;
    std::memcpy(pDest->m_dwKiral, clear.m_dwKiral, sizeof(pDest->m_dwKiral));
    std::memcpy(pDest->m_byLearnFlags, clear.m_byLearnFlags, sizeof(pDest->m_byLearnFlags));
}

// ---- the windows' readers ----

namespace {

int ReadMoney() { return static_cast<int>(g_GameState.m_dwMoney); }
int ReadMedals() { return static_cast<int>(g_GameState.m_dwMedals); }

SFieldChr* FieldChrAt(int nIndex)
{
    return nIndex >= 0 && nIndex < FIELD_ACTOR_COUNT ? &g_GameState.m_FieldChr[nIndex] : nullptr;
}

const char* FieldChrName(const SFieldChr* pChr)
{
    // The terminator is looked for inside the array first, so a name that fills it completely is
    // refused and not read past its end. An empty name also gives null. The pointer returned leads
    // into the record itself.
    if (!pChr || !std::memchr(pChr->m_szName, 0, sizeof(pChr->m_szName)) || !pChr->m_szName[0])
        return nullptr;
    return pChr->m_szName;
}

D3DXVECTOR3 FieldChrPosition(const SFieldChr* pChr)
{
    return pChr ? D3DXVECTOR3(pChr->m_vPos[0], pChr->m_vPos[1], pChr->m_vPos[2]) : D3DXVECTOR3(0, 0, 0);
}

bool SpeakerPosition(const SFieldChr* pChr, D3DXVECTOR3* pPos)
{
    // Lets the caller tell a missing character from one standing at the origin, which
    // FieldChrPosition alone cannot. On false the output is untouched.
    if (!pChr || !pPos)
        return false;
    *pPos = FieldChrPosition(pChr);
    return true;
}

} // namespace

void InstallGameStateHooks()
{
    // The record is static and is reset in place, so these pointers stay valid across new games
    // and need installing only once.
    SetWindowGameState(&g_GameState.m_dwFlags, &g_GameState.m_dwFlags2, &g_GameState.m_dwInputLock);
    SetFieldGameRecord(&g_GameState);
    SetMoneyWindowHooks({ReadMoney, ReadMedals});
    SSpeakerHooks speaker;
    speaker.pfnGetPosition = SpeakerPosition;
    speaker.pfnGetName = FieldChrName;
    SetSpeakerHooks(speaker);
    // The caption marker and the view belong to the field world and the
    // camera, which fill their own entries.
    SNameCaptionHooks caption = GetNameCaptionHooks();
    caption.pfnGetFieldChr = FieldChrAt;
    caption.pfnGetName = FieldChrName;
    caption.pfnGetPosition = FieldChrPosition;
    SetNameCaptionHooks(caption);
    InstallDataTableLookup();
    InstallPartyHooks();
    InstallItemUseHooks();
    InstallFieldEffectHooks();
}
