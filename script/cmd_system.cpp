// The commands that hand the game to something larger than an event: the
// scene change, the battle, the save screen, shops, the camp menu, party
// editing, movies, the return to the title and the mini-games, most of them
// through the sub-operations of `system`.
#include <cmath>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/movie.h"
#include "field/corner_label.h"
#include "field/footstep.h"
#include "field/minimap.h"
#include "render/transition.h"
#include "script/cmd_handlers.h"
#include "script/cmd_text.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/party.h"
#include "script/save_file.h"
#include "script/scene.h"

namespace {

// Passes control from an event script to menus, battles, shops, movies and mini-games, and brings
// their answers back. The larger parts are reached through the function pointers of
// g_SceneCommandHooks, which Have tests first, so an unset one is logged and skipped. Answers go
// to the script's m_nResult, and party, flags and characters are changed in g_GameState. The order
// of moving pc matters: where a scene, a battle or a save may take over, pc is moved before the
// call, elsewhere CmdGo moves it at the end.
constexpr int kMiniGameEventOp = 226;
constexpr int kFishCountFirst = 20;
constexpr int kFishCountLast = 69;
constexpr int kRecipeFirst = 1;
constexpr int kRecipeLast = 98;
constexpr DWORD kSaturated = 65535;

SGameState& G() { return g_GameState; }

// Logs an unset screen hook once by name.
template <class Fn>
bool Have(Fn pfn, const char* pszName)
{
    // Callers put this test to the left of && or ?:, so an unset hook is never called.
    if (!pfn)
        LogUnsetHook(pszName);
    return pfn != nullptr;
}

// One set of operands for the sub-operations of Cmd_system. Indexes match operand numbers, which
// leaves a[0] unused, and K reads an operand as thousandths: 1500 is 1.5.
struct SSystemArgs {
    BYTE bySub;
    int a[9];  // a[1]..a[8]
    float K(int i) const { return static_cast<float>(a[i]) * 0.001f; }
};

bool LeaderNearPoint(const SSystemArgs& s)
{
    const float* p = G().m_FieldChr[0].m_vPos;
    const float dx = p[0] - s.K(1), dy = p[1] - s.K(2), dz = p[2] - s.K(3);
    const float r = s.K(4);
    // Squares are compared, which saves the root. The test is strict: offsets 3, 0 and 4 with
    // radius 5 give 25 < 25, which is not near, and a radius of 0 matches nothing.
    return dx * dx + dy * dy + dz * dz < r * r;
}

// Work value n as an index, or -1 outside the work values.
int WorkAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= WORK_VALUE_COUNT)
        return -1;
    return G().m_nWork[nIndex];
}

// Builds the party from work values: operands 1 to 4 name the works holding characters, 5 to 8 the
// works holding their partner slots, and 255 means none. With operands 10 and 14 in places 1 and
// 5, work 10 holding 3 and work 14 holding 2, character 3 joins and gets partner slot 2.
void PartyFromWork(const SSystemArgs& s)
{
    // The party is emptied first, so members who are not named again are gone even if no new one
    // can join.
    ClearParty(true);
    for (int i = 1; i <= 4; ++i) {
        if (s.a[i] == 255)
            continue;
        const int nChr = WorkAt(s.a[i]);
        // Also catches the -1 WorkAt gives for a bad index, before the number is used as a
        // character.
        if (nChr < 0 || nChr >= CHR_COUNT) {
            DebugPrintf("system 16: work %d holds no character\n", s.a[i]);
            continue;
        }
        JoinParty(nChr, 255);
        if (s.a[i + 4] == 255)
            continue;
        const int nSlot = WorkAt(s.a[i + 4]);
        if (nSlot >= 0)
            SetPartnerSlot(nChr, nSlot);
    }
}

// Adds up bytes 20 to 69 of one record; a record number out of range gives 0.
int FishCatchSum(int nRecord)
{
    if (nRecord < 0 || nRecord >= FISH_RECORD_COUNT)
        return 0;
    const BYTE* p = G().m_Fish[nRecord].m_byData;
    DWORD dwSum = 0;
    for (int i = kFishCountFirst; i <= kFishCountLast; ++i) {
        if (dwSum + p[i] >= kSaturated)
            return static_cast<int>(kSaturated);
        dwSum += p[i];
    }
    return static_cast<int>(dwSum);
}

int CountKnownRecipes()
{
    int n = 0;
    for (int r = kRecipeFirst; r <= kRecipeLast; ++r) {
        const BYTE* p = GetCookData(r);
        // A recipe counts if it is learned, has data and has the top bit of byte 34 clear. The
        // pointer is tested before that byte is read.
        if (IsLearnFlag(r) && p && !(p[34] & 0x80))
            ++n;
    }
    return n;
}

int ActorDistance(const SScriptThread& t, int a1, int a2)
{
    const WORD w1 = SCP_GETACTOR(static_cast<WORD>(a1), &t);
    const WORD w2 = SCP_GETACTOR(static_cast<WORD>(a2), &t);
    if (w1 >= FIELD_ACTOR_COUNT || w2 >= FIELD_ACTOR_COUNT)
        return 0;
    const float* p = G().m_FieldChr[w1].m_vPos;
    const float* q = G().m_FieldChr[w2].m_vPos;
    const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return static_cast<int>(std::sqrt(dx * dx + dy * dy + dz * dz) * 1000.0f);
}

} // namespace

bool Cmd_system(CScript& s, SScriptThread& t, CScriptReader& r)
{
    SSystemArgs a{};
    a.bySub = r.U8();
    // The eight values are read whatever the sub-operation, so the command has 1 + 8 * 4 = 33
    // operand bytes.
    for (int i = 1; i <= 8; ++i)
        a.a[i] = r.I32();
    if (!r.Ok())
        return false;
    const SSceneCommandHooks& h = g_SceneCommandHooks;
    switch (a.bySub) {
    case 1:
        if (Have(h.pfnQuitCampMenu, "QuitCampMenu"))
            h.pfnQuitCampMenu();
        break;
    case 2:
        if (!(LeaderNearPoint(a) && IsAnyButtonPressed()))
            return false;  // pc stays: the same test next frame
        break;
    case 11:
        if (Have(h.pfnRoulette, "Roulette_Run"))
            h.pfnRoulette();
        break;
    case 12:
        if (Have(h.pfnSlotMachine, "SlotMachine_Run"))
            h.pfnSlotMachine(a.a[1]);
        break;
    case 13:
        if (Have(h.pfnBlackjack, "Blackjack_Run"))
            h.pfnBlackjack();
        break;
    case 14:
    case 27: {
        // Both fishing games take the same eight arguments, so only the hook and its name differ.
        // The result stays 0 if the hook is unset.
        const auto pfn = a.bySub == 14 ? h.pfnFishing : h.pfnFishingContest;
        bool bWon = false;
        if (Have(pfn, a.bySub == 14 ? "Fishing_Run" : "FishingContest_Run"))
            bWon = pfn(a.a[1], a.K(2), a.K(3), a.K(4), a.a[5], a.K(6), a.K(7), a.K(8));
        s.m_nResult = bWon ? 1 : 0;
        break;
    }
    case 15:
        if (Have(h.pfnPoker, "Poker_Run"))
            h.pfnPoker();
        break;
    case 16: PartyFromWork(a); break;
    case 17:
        // A save or a copied thread state during the game already points
        // past the command; the game may run the dispatcher itself.
        if (!MovePC(t, r))
            return false;
        G().m_nSceneEntry = a.a[1];
        if (Have(h.pfnMiniGame05, "MiniGame05_Run"))
            h.pfnMiniGame05();
        // Sets pc again after the game, which may have moved it by running the dispatcher.
        MovePC(t, r);
        return false;
    case 18: s.m_nResult = FishCatchSum(a.a[1]); break;
    case 19:
        if (Have(h.pfnOpenCampMenu, "OpenCampMenu"))
            h.pfnOpenCampMenu(1, 1, a.a[1]);
        break;
    case 20: StartWaveTransition(a.K(1)); break;
    case 21:
        // Goes over the whole status table, not just the present party.
        for (SChrStatus& c : G().m_ChrStatus) {
            c.m_nHP = c.m_nMaxHP;
            c.m_wEP = c.m_wMaxEP;
            c.m_dwCondition = 0;
        }
        break;
    case 22:
        // With pc already moved, the save holds the position after this command, and loading it
        // does not save again. CmdGo is not needed afterwards, hence the direct return.
        if (!MovePC(t, r))
            return false;
        AutoSaveWithClockHeld();
        return true;
    case 24:
        if (Have(h.pfnInsectCatch, "InsectCatch_Run"))
            h.pfnInsectCatch();
        break;
    case 25:
        if (Have(h.pfnMiniGame07, "MiniGame07_Run"))
            h.pfnMiniGame07();
        break;
    case 26:
        s.m_nResult = Have(h.pfnQuiz, "Quiz_Run") ? h.pfnQuiz(a.a[1]) : 0;
        break;
    case 28:
        s.m_nResult = Have(h.pfnPokerDuel, "PokerDuel_Run") && h.pfnPokerDuel(a.a[1]) ? 1 : 0;
        break;
    case 29:
        s.m_nResult = Have(h.pfnBlackjackDuel, "BlackjackDuel_Run") && h.pfnBlackjackDuel(a.a[1]) ? 1 : 0;
        break;
    case 30: SetMapStepEffect(static_cast<BYTE>(a.a[1]), static_cast<BYTE>(a.a[2]), a.K(3)); break;
    // The sense is reversed: 0 sets the flag and other values clear it.
    case 31:
        if (a.a[1] == 0)
            G().m_dwFlags2 |= GFB_MONO_TEXTURE;
        else
            G().m_dwFlags2 &= ~GFB_MONO_TEXTURE;
        break;
    case 32:
        G().m_byGameSwitch = static_cast<BYTE>(a.a[1]);
        // Preset p takes operand p + 2, and the last operand is 8, so PRESET_COUNT must not exceed
        // 7.
        for (int p = 0; p < PRESET_COUNT; ++p)
            SetPartyPresetMask(p, static_cast<DWORD>(a.a[p + 2]));
        break;
    case 33: s.m_nResult = 0; break;
    case 34: RestoreTalkFacing(SCP_GETACTOR(static_cast<WORD>(a.a[1]), &t)); break;
    case 35:
        // The operand is a direct index here, without SCP_GETACTOR, so it is range-checked first.
        if (a.a[1] >= 0 && a.a[1] < FIELD_ACTOR_COUNT)
            G().m_FieldChr[a.a[1]].m_wKind = static_cast<WORD>(a.a[2]);
        break;
    case 36: s.m_nResult = ActorDistance(t, a.a[1], a.a[2]); break;
    case 37: s.m_nResult = CountKnownRecipes(); break;
    case 38: RemoveAllQuartz(); break;
    case 39: MarkNearActors(); break;
    case 40: ShowMouseCursor(); break;
    default: break;  // 0, 3..10, 23, 41..255: nothing
    }
    return CmdGo(t, r);
}

bool Cmd_new_scene(CScript&, SScriptThread& t, CScriptReader& r)
{
    const int nFile = r.I32();
    const BYTE byEntry = r.U8();
    const BYTE byFade = r.U8();
    const BYTE byFlags = r.U8();
    // Moved before the request, so the thread does not stand on this command while the scene
    // changes; the false below ends its turn.
    if (!MovePC(t, r))
        return false;
    RequestNewScene(nFile, byEntry, byFade, byFlags, &t);
    return false;
}

bool Cmd_battle(CScript&, SScriptThread& t, CScriptReader& r)
{
    const int nSet = r.I32();
    const int nControl = r.I32();
    const BYTE byType = r.U8();
    const WORD wFlags = r.U16();
    const BYTE byChr = r.U8();
    if (!MovePC(t, r))
        return false;
    const auto pfn = g_SceneCommandHooks.pfnBattleEntry;
    // Bit 0 is set whatever the script gives: flags 16 arrive as 17.
    if (Have(pfn, "BattleEntry"))
        pfn(nSet, nControl, byType, byChr, wFlags | 1);
    return false;
}

bool Cmd_save_menu(CScript&, SScriptThread& t, CScriptReader& r)
{
    // As with the automatic save, a game saved from the menu continues after this command.
    if (!MovePC(t, r))
        return false;
    if (Have(g_SceneCommandHooks.pfnSaveGameMenu, "SaveGameMenu"))
        g_SceneCommandHooks.pfnSaveGameMenu();
    return true;
}

bool Cmd_item_list(CScript&, SScriptThread& t, CScriptReader& r)
{
    // The command has three operand bytes that are passed over without being used.
    r.Skip(3);
    if (!r.Ok())
        return false;
    if (Have(g_SceneCommandHooks.pfnOpenCampItemList, "OpenCampItemList"))
        g_SceneCommandHooks.pfnOpenCampItemList();
    return CmdGo(t, r);
}

namespace {

bool Shop(CScript& s, SScriptThread& t, CScriptReader& r, int nShop, int nArgument)
{
    if (!r.Ok())
        return false;
    const auto pfn = g_SceneCommandHooks.pfnOpenShop;
    // Only a return of exactly 1 counts as success; other values and an unset hook give 0.
    s.m_nResult = Have(pfn, "OpenShop") && pfn(nShop, nArgument) == 1 ? 1 : 0;
    return CmdGo(t, r);
}

} // namespace

bool Cmd_shop(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byShop = r.U8();
    // -1 marks the missing argument. It cannot clash with Cmd_shop_item, whose 16-bit operand is 0
    // to 65535.
    return Shop(s, t, r, byShop, -1);
}

bool Cmd_shop_item(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const BYTE byShop = r.U8();
    const WORD wArgument = r.U16();
    return Shop(s, t, r, byShop, wArgument);
}

bool Cmd_edit_parties(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byMode = r.U8();
    const BYTE b = r.U8();
    const BYTE c = r.U8();
    int n[4];
    for (int& v : n)
        v = r.I32();
    if (!r.Ok())
        return false;
    if (Have(g_SceneCommandHooks.pfnEditParties, "EditParties"))
        g_SceneCommandHooks.pfnEditParties(byMode, b != 0, c != 0, n[0], n[1], n[2], n[3]);
    return CmdGo(t, r);
}

bool Cmd_camp_menu_ctrl(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const BYTE byValue = r.U8();
    if (!r.Ok())
        return false;
    // Operation 0 closes the menu, 1 stores the value, and others only move on.
    if (byOp == 0) {
        if (Have(g_SceneCommandHooks.pfnQuitCampMenu, "QuitCampMenu"))
            g_SceneCommandHooks.pfnQuitCampMenu();
        g_MiniMap.m_nState = MINIMAP_CLOSED;  // at once, without the closing zoom
    } else if (byOp == 1) {
        G().m_byCampMenu = byValue;
    }
    return CmdGo(t, r);
}

bool Cmd_movie(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const char* pszName = r.Name();
    const WORD wFirst = r.U16();
    const WORD wSecond = r.U16();
    if (!r.Ok())
        return false;
    if (byOp == 0) {
        // A name that fails the test opens nothing, and the script goes on without the movie.
        if (IsPlainDataName(pszName, 32, "movie"))
            OpenMovie(pszName, wSecond != 0, wFirst);
    } else if (byOp == 1) {
        MovieEnd();
    }
    return CmdGo(t, r);
}

bool Cmd_return_to_title(CScript&, SScriptThread&, CScriptReader& r)
{
    const BYTE bySave = r.U8();
    // pc is left alone and false is returned in either case, so the thread runs nothing after this
    // command in its turn.
    if (r.Ok())
        ReturnToTitle(bySave);
    return false;
}

bool Cmd_minigame05_event(CScript& s, SScriptThread& t, CScriptReader& r)
{
    const SSceneCommandHooks& h = g_SceneCommandHooks;
    // While the game runs, its hook gets the command untouched and its answer is returned as it
    // is. Both hooks must be set, since one tells whether the game runs and the other handles the
    // event.
    if (h.pfnMiniGame05Event && h.pfnIsMiniGame05Running && h.pfnIsMiniGame05Running())
        return h.pfnMiniGame05Event(s, t);
    // Without a shooter the command only moves past its operands.
    SkipCommandOperands(kMiniGameEventOp, r);
    return CmdGo(t, r);
}
