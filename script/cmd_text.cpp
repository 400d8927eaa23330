// Script commands that put the scenario's words on screen: conversations
// with an actor, the main, pool and pop-up message windows and their waits,
// choice menus and list menus with the player's choice, portraits, place
// names, emotion balloons and the timed info window.
#include "script/cmd_text.h"

#include <algorithm>
#include <cstring>

#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/movie.h"
#include "core/sound_effect.h"
#include "field/actor_move.h"
#include "field/emotion.h"
#include "field/place_name.h"
#include "field/portrait.h"
#include "script/cmd_handlers.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/party.h"
#include "ui/info_window.h"
#include "ui/menu_globals.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

namespace {

// Carries out the script commands that show text, menus, portraits, balloons and place names. A
// handler reads its operands in script order, and nothing on screen changes when they run past the
// file. A handler that has to wait returns false without moving pc, so the same command runs again
// next frame and reads its operands anew. Menu text, row switches and the number of the last
// opened menu live in statics here, because the command that opens a menu and the one that
// collects the choice are separate calls.
constexpr WORD kNoActor = 0xFFFF;
constexpr WORD kChrFlagFixedFacing = 0x10;  // the talked-to character keeps its facing
constexpr DWORD kTalkInputLock = 500;
constexpr DWORD kTalkCharDelay = MESSAGE_DEFAULT_DELAY;
constexpr WORD kMsgStillTyping = 0x0080;
constexpr int kNameIdBase = 257;
// One byte of each line is kept back for the ending zero.
constexpr int kMenuTextColumns = SCRIPT_MENU_LINE_SIZE - 1;
constexpr int kPortraitSource = 36;
constexpr int kPortraitFormat = 25;
constexpr int kPortraitFormatAlpha = 26;
constexpr int kPortraitAll = 255;

// A script menu's text area and the item pointers into it.
struct SScriptMenuText {
    char szLine[SCRIPT_MENU_LINES][SCRIPT_MENU_LINE_SIZE];
    // These point into szLine of the same entry. The menu window keeps the array's address in its
    // layout, so both must outlive the command that filled them.
    const char* pItem[SCRIPT_MENU_LINES];
};

SScriptMenuText s_MenuText[SCRIPT_MENU_COUNT];
// One switch per row: 1 lets the row be chosen, and Cmd_wait_menu turns down any other value. Only
// menus below SCRIPT_MENU_WITH_ENABLES have a table; the others get a null pointer, which leaves
// every row open to choice.
DWORD s_dwMenuEnable[SCRIPT_MENU_WITH_ENABLES][WINDOW_MAX_ITEMS];
// The lines of a menu command are read here first, so that a menu shown
// with the same lines can be recognised.
char s_szScratch[SCRIPT_MENU_LINES][SCRIPT_MENU_LINE_SIZE];
// The list menus' layout, built by MenuOpen over several commands.
struct SPendingLayout {
    int x = 0;
    int y = 0;
    // Items added since the last subcommand 0, and also the index of the next free line. There is
    // one count for all menus, so a script has to finish one list menu before it starts the next.
    int nCount = 0;
} s_Pending;
// Cmd_wait_menu has no menu operand and waits on this one. When two menus are opened in a row, the
// choice is taken from the second.
int s_nLastMenu = 0;
SCampItemListHooks s_CampItemListHooks;
VRN_REGISTER_HOOK_TABLE(s_CampItemListHooks);

bool IsActor(WORD wActor) { return wActor < FIELD_ACTOR_COUNT; }

// Character-record writes of an actor past the table use actor 0's record.
SFieldChr* ChrRecord(WORD wActor) { return &g_GameState.m_FieldChr[IsActor(wActor) ? wActor : 0]; }

// The text operand at the reader: where it starts, and the reader past its
// zero; the message code reads it bounded by the slot's loaded end.
const char* TextOperand(CScriptReader& r)
{
    // The start is taken before SkipText moves the reader. The pointer leads into the script's own
    // slot and is no copy.
    const char* p = reinterpret_cast<const char*>(r.Base() + r.Pos());
    r.SkipText();
    return p;
}
const char* SlotEnd(const CScriptReader& r) { return reinterpret_cast<const char*>(r.Base() + r.Size()); }

// Bytes of a string that fit nMax without splitting a double-byte character.
int FitOnCharBoundary(const char* psz, int nMax)
{
    // With nMax 3 and two double-byte characters, the first brings n to 2, the second would need
    // 4, and the result is 2. A lead byte with nothing after it counts as one byte, so the scan
    // cannot step over the ending zero.
    int n = 0;
    while (psz[n]) {
        const int w = IsSjisLeadByte(static_cast<BYTE>(psz[n])) && psz[n + 1] ? 2 : 1;
        if (n + w > nMax)
            break;
        n += w;
    }
    return n;
}

// A name operand copied into an n-byte buffer.
template <size_t N>
void CopyNameOperand(char (&szOut)[N], const char* psz)
{
    // Clearing the whole buffer supplies the ending zero, since at most N - 1 bytes are copied
    // after it. A null name leaves an empty string.
    std::memset(szOut, 0, N);
    if (psz)
        std::memcpy(szOut, psz, static_cast<size_t>(FitOnCharBoundary(psz, static_cast<int>(N) - 1)));
}

// The length is in bytes, so a double-byte character counts as two columns. PlaceScriptMenu allows
// 8 pixels for each.
int LongestLine(const char* const* ppLines, int nCount)
{
    int n = 0;
    for (int i = 0; i < nCount; ++i)
        n = std::max(n, static_cast<int>(std::strlen(ppLines[i])));
    return n;
}

void ListMenu(CMenu& menu, int x, int y, int nRows, int nColumns, int nCount, const char* const* ppItems,
              DWORD* pdwEnables)
{
    // ppItems and pdwEnables must point to lasting storage: SameMenu reads the items back through
    // the layout on a later command, and Cmd_wait_menu looks at the switches when the choice is
    // made.
    SWindowLayout l = {x, y, nRows, nColumns, nCount, 0, 0, 0, ppItems, pdwEnables};
    menu.SetLayout(&l);
    menu.m_wState = 0;
}

// The item lines of a menu command into the scratch lines: the count of
// ended lines, or -1 when a line reaches 80 bytes or the lines do not fit
// the text area. The reader ends past the list's zero either way.
int ReadMenuLines(CScriptReader& r)
{
    char szLine[SCRIPT_MENU_LINE_SIZE];
    int nLen = 0;
    int nCount = 0;
    bool bBad = false;
    // A byte too many only sets the flag and reading goes on. The reader has to reach the end of
    // the list even for a refused menu, or pc would land in the middle of the text.
    auto put = [&](BYTE b) {
        if (nLen >= kMenuTextColumns)
            bBad = true;
        else
            szLine[nLen++] = static_cast<char>(b);
    };
    // nLen is at most kMenuTextColumns here, so the zero still fits. Once the flag is set no more
    // lines are stored, but nLen is still reset.
    auto endLine = [&]() {
        if (nCount >= SCRIPT_MENU_LINES) {
            bBad = true;
        } else if (!bBad) {
            std::memcpy(s_szScratch[nCount], szLine, static_cast<size_t>(nLen));
            s_szScratch[nCount][nLen] = 0;
            ++nCount;
        }
        nLen = 0;
    };
    // Byte 1, byte 10 and a backslash followed by n each end a line. Text after the last of these
    // is not counted: "Yes", 10, "No", 0 gives one line, while a further 10 after "No" gives two.
    for (;;) {
        const BYTE b = r.U8();
        if (!r.Ok() || b == 0)
            break;
        if (b == 1 || b == 10) {
            endLine();
        } else if (b == '\\') {
            // The byte after a backslash is used up whatever it is. Unless it is n, both bytes are
            // dropped from the line.
            if (r.U8() == 'n')
                endLine();
        } else if (IsSjisLeadByte(b)) {
            // The second byte is taken together with the first and skips the tests above. In
            // Shift-JIS it can have the value of a backslash, which must not be read as the start
            // of a line end.
            const BYTE b2 = r.U8();
            put(b);
            put(b2);
        } else {
            put(b);
        }
    }
    return bBad ? -1 : nCount;
}

// Compares the menu on screen with the lines in s_szScratch, so ReadMenuLines has to run just
// before. The position must already have gone through PlaceScriptMenu, because the layout holds
// final coordinates and not the operands.
bool SameMenu(const CMenu& menu, int x, int y, int nRows, int nColumns, int nCount)
{
    if (!IsWindowListed(&menu))
        return false;
    SWindowLayout l;
    menu.GetLayout(&l);
    if (l.x != x || l.y != y || l.nRows != nRows || l.nColumns != nColumns || l.nItemCount != nCount || !l.ppItems)
        return false;
    for (int i = 0; i < nCount; ++i)
        if (!l.ppItems[i] || std::strcmp(l.ppItems[i], s_szScratch[i]) != 0)
            return false;
    return true;
}

bool IsListed(const CMessageWindow& w) { return IsWindowListed(&w); }
// One matching bit in each mask is enough: a mask of two window states means either of them, not
// both.
bool HasState(const CMessageWindow& w, WORD wWindow, WORD wMessage)
{
    return (w.m_wState & wWindow) && (w.GetState() & wMessage);
}

// What the waiting commands need of the main and pop-up windows: not shown,
// or open with the whole text out.
bool ShowsWholeText(const CMessageWindow& w) { return !IsListed(w) || HasState(w, WINDOW_OPEN, MSG_FINISHED); }

} // namespace

// The table is copied, so the caller need not keep its own. Cmd_wait_list_choice does not wait at
// all until its three functions are set.
void SetCampItemListHooks(const SCampItemListHooks& hooks) { s_CampItemListHooks = hooks; }
const SCampItemListHooks& GetCampItemListHooks() { return s_CampItemListHooks; }

void PlaceScriptMenu(int x, int y, int nRows, int nColumns, int* pnX, int* pnY)
{
    constexpr int kCentre = 10;
    constexpr int kAuto = 0xFFFF;
    constexpr int kTopMin = 10;
    // A row takes 20 pixels and the frame 32 in all. Four rows give (80 + 32) / 2 = 56, so
    // automatic y is 240 - 56 = 184 and the centred form gives 120 - 56 = 64. Twelve rows give
    // 136, and 120 - 136 = -16 is raised to 10.
    const int nHalf = (nRows * 20 + 32) / 2;
    if (y == kAuto)
        y = 240 - nHalf;
    else if (x == kCentre)
        y = std::max(120 - nHalf, kTopMin);
    // This comes after y is settled, because the choice above depends on x as the script gave it.
    // Twenty columns give 320 - (160 + 32) / 2 = 224.
    if (x == kCentre || x == kAuto)
        x = 320 - (nColumns * 8 + 32) / 2;
    *pnX = x;
    *pnY = y;
}

// Returns null for a number out of range. A line past the current menu's count can still hold text
// of an earlier, longer menu, as Cmd_menu writes only the lines it needs.
const char* GetScriptMenuLine(int nMenu, int nLine)
{
    if (nMenu < 0 || nMenu >= SCRIPT_MENU_COUNT || nLine < 0 || nLine >= SCRIPT_MENU_LINES)
        return nullptr;
    return s_MenuText[nMenu].szLine[nLine];
}

int GetLastScriptMenu() { return s_nLastMenu; }

// Puts back the facing that Cmd_talk_begin saved, in both the character record and the live actor,
// so that the two agree. There is a single saved value, so it belongs to the last conversation
// begun with a valid actor.
void RestoreTalkFacing(WORD wActor)
{
    if (!IsActor(wActor))
        return;
    SFieldChr& c = g_GameState.m_FieldChr[wActor];
    if (c.m_wKind & kChrFlagFixedFacing)
        return;
    c.m_fDir = g_Script.m_fSavedFacing;
    g_GameState.m_FieldActor[wActor].m_fDir = g_Script.m_fSavedFacing;
}

// After this every row switch is 0, so a menu with switches takes no choice until MenuOpen
// subcommand 0 sets them to 1. The list hooks are kept.
void ResetScriptTextState()
{
    std::memset(s_MenuText, 0, sizeof(s_MenuText));
    std::memset(s_dwMenuEnable, 0, sizeof(s_dwMenuEnable));
    s_Pending = SPendingLayout{};
    s_nLastMenu = 0;
    g_Script.m_fSavedFacing = 0.0f;
}

// ---- conversations ----

bool Cmd_talk_begin(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    if (!MovePC(t, r))
        return false;
    SGameState& g = g_GameState;
    g.m_dwFlags |= GFA_TRIGGER_HOLD;
    // Without a valid actor the conversation still holds the triggers; only the suspending, saving
    // and turning are left out.
    if (wActor != kNoActor && wActor != CHR_NONE && IsActor(wActor)) {
        SuspendThread(&g.m_FieldActor[wActor].m_Thread[0]);
        // The facing has to be saved before TurnActorToActor changes it, or Cmd_talk_end would
        // restore the turned one.
        g_Script.m_fSavedFacing = g.m_FieldChr[wActor].m_fDir;
        for (int a = 0; a < PARTY_SLOT_COUNT; ++a)
            if (!(g.m_FieldActor[a].m_wFlags & ACTOR_UNUSED))
                TurnActorToActor(a, wActor);
        if (!(g.m_FieldChr[wActor].m_wKind & kChrFlagFixedFacing))
            TurnActorToActor(wActor, 0);
    }
    g.m_dwFlags |= GFA_NO_TRIGGERS;
    SetPartyAnim(0);
    return true;
}

// Undoes Cmd_talk_begin and must be given the same actor. With another one, the first actor's
// thread would stay suspended and the saved facing would go to the wrong character.
bool Cmd_talk_end(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    if (!MovePC(t, r))
        return false;
    SGameState& g = g_GameState;
    g_MessageWindow.Close();
    g_MessageWindow.m_Text.m_wMsgState &= static_cast<WORD>(~MSG_TAIL_LEFT);
    g_MessageWindow.m_byReserved = 0;
    g_MessageWindow.m_Text.m_nFace = -1;
    g_MessageWindow.m_Text.m_TextLine.SetColor(0);
    g.m_dwFlags &= ~GFA_TRIGGER_HOLD;
    if (wActor != kNoActor && wActor != CHR_NONE && IsActor(wActor)) {
        ResumeThread(&g.m_FieldActor[wActor].m_Thread[0]);
        RestoreTalkFacing(wActor);
    }
    // -1 stands for every portrait, as in PortraitId.
    ClosePortrait(-1);
    g.m_dwFlags &= ~GFA_NO_TRIGGERS;
    g.m_dwInputLock = kTalkInputLock;
    // Hold and trigger keys are both zeroed, so code that reads them after this does not see the
    // press that ended the talk.
    g_dwKeyHold = 0;
    g_dwKeyTrigger = 0;
    return true;
}

// ---- message windows ----

bool Cmd_text(CScript&, SScriptThread& t, CScriptReader& r)
{
    const char* pszText = TextOperand(r);
    if (!MovePC(t, r))
        return false;
    // SlotEnd bounds the text, which is read straight from the script's slot.
    g_MessageWindow.Show(-1.0f, -1.0f, -1, -1, pszText, kTalkCharDelay, SlotEnd(r));
    return true;
}

bool Cmd_text_at(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD x = r.U16();
    const WORD y = r.U16();
    const WORD wColumns = r.U16();
    const char* pszText = TextOperand(r);
    if (!MovePC(t, r))
        return false;
    // Always one row, and a character delay of 0 in place of the talk delay.
    g_PopupTextWindow.Show(static_cast<float>(x), static_cast<float>(y), wColumns, 1, pszText, 0, SlotEnd(r));
    g_PopupTextWindow.SetState(MSG_NO_ARROW);
    return true;
}

bool Cmd_close_text_at(CScript&, SScriptThread& t, CScriptReader& r)
{
    if (!MovePC(t, r))
        return false;
    g_PopupTextWindow.Close();
    return true;
}

bool Cmd_set_text_window(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD x = r.U16();
    const WORD y = r.U16();
    const WORD wColumns = r.U16();
    const WORD wRows = r.U16();
    if (!MovePC(t, r))
        return false;
    // The window leaves the list before its default place and size change. ShowsWholeText counts
    // an unlisted window as done, so a following Cmd_wait_text is not held up by it.
    RemoveWindow(&g_MessageWindow);
    g_MessageWindow.SetDefaultPos(x, y, wColumns, wRows);
    return true;
}

bool Cmd_talk(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const char* pszText = TextOperand(r);
    if (!MovePC(t, r))
        return false;
    // An actor number past the table, such as 0xFFFF, speaks with actor 0's record.
    ShowMessage(ChrRecord(wActor), "", pszText, SlotEnd(r));
    return true;
}

bool Cmd_talk_name(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    char szName[MESSAGE_NAME_SIZE];
    // The name stands before the text in the script, so it has to be read first for TextOperand to
    // start at the right byte.
    CopyNameOperand(szName, r.Name());
    const char* pszText = TextOperand(r);
    if (!MovePC(t, r))
        return false;
    g_MessageWindow.SetSpeaker(szName);
    ShowMessage(ChrRecord(wActor), szName, pszText, SlotEnd(r));
    return true;
}

bool Cmd_set_name(CScript&, SScriptThread& t, CScriptReader& r)
{
    char szName[MESSAGE_NAME_SIZE];
    CopyNameOperand(szName, r.Name());
    if (!MovePC(t, r))
        return false;
    g_MessageWindow.SetSpeaker(szName);
    return true;
}

// Name ids start at 257: id 257 asks for name 0 and id 300 for name 43, while 256 and below give
// an empty speaker.
bool Cmd_set_name_chr(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wId = r.U16();
    if (!MovePC(t, r))
        return false;
    // An id that names no character leaves the speaker empty.
    const char* pszName = wId >= kNameIdBase ? GetNameText(wId - kNameIdBase, false) : nullptr;
    g_MessageWindow.SetSpeaker(pszName ? pszName : "");
    return true;
}

bool Cmd_text_wait(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byMode = r.U8();
    if (!r.Ok())
        return false;
    // Sampled once, so that the whole command works with a single answer.
    const bool bPressed = IsAnyButtonPressed();
    switch (byMode) {
    // Does not wait: the main window is told to close and the thread goes on at once.
    case 0: g_MessageWindow.m_wState |= WINDOW_CLOSING; break;
    case 1: {
        if (!bPressed)
            return false;
        // All listed pool windows are checked before one is closed, so a press either closes the
        // whole set or nothing. A press that comes while one of them is not yet waiting has no
        // effect.
        for (const CMessageWindow& w : g_MessagePool)
            if (IsListed(w) && !HasState(w, WINDOW_OPENING | WINDOW_OPEN, MSG_WAITING))
                return false;
        for (CMessageWindow& w : g_MessagePool) {
            if (!IsListed(w))
                continue;
            w.Close();
            // Played once for each window closed. With no pool window listed there is no sound,
            // but the press is still needed.
            SoundEffectPlay(0, true, false, 0, false);
        }
        break;
    }
    case 2:
        // Goes on at the end of the movie or at a press, whichever comes first.
        if (g_byMovieState != MOVIE_STATE_END && !bPressed)
            return false;
        break;
    case 3:
        if (!bPressed)
            return false;
        break;
    default: return false;  // waits for ever
    }
    return CmdGo(t, r);
}

bool Cmd_wait_text(CScript&, SScriptThread& t, CScriptReader& r)
{
    if (!ShowsWholeText(g_MessageWindow) || !ShowsWholeText(g_PopupTextWindow))
        return false;
    // Pool windows must also have the typing bit clear, which is not asked of the main and pop-up
    // windows.
    for (const CMessageWindow& w : g_MessagePool)
        if (IsListed(w) && (!HasState(w, WINDOW_OPEN, MSG_FINISHED) || (w.GetState() & kMsgStillTyping)))
            return false;
    // CmdStop moves pc but ends this frame's run, so the next command is carried out a frame
    // later.
    return CmdStop(t, r);
}

// Waits for the main and pool windows only; the pop-up window does not hold it up. A window counts
// as closed when it is off the list or has its closed bit set.
bool Cmd_wait_text_close(CScript&, SScriptThread& t, CScriptReader& r)
{
    auto closed = [](const CMessageWindow& w) { return !IsListed(w) || (w.m_wState & WINDOW_CLOSED); };
    if (!closed(g_MessageWindow))
        return false;
    for (const CMessageWindow& w : g_MessagePool)
        if (!closed(w))
            return false;
    return CmdStop(t, r);
}

// ---- choice menus ----

bool Cmd_menu(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wMenu = r.U16();
    const WORD x = r.U16();
    const WORD y = r.U16();
    const BYTE byCancel = r.U8();
    const int nCount = ReadMenuLines(r);
    if (!MovePC(t, r))
        return false;
    // A refused menu is skipped and the script goes on, since pc is already past the list.
    // s_nLastMenu keeps its old value, so a following Cmd_wait_menu looks at the menu opened
    // before.
    if (wMenu >= SCRIPT_MENU_COUNT || nCount < 0) {
        DebugPrintf("menu: menu %d refused (a number above 7, or item lines that do not fit)\n", wMenu);
        return true;
    }
    CMenu& menu = g_ScriptMenus[wMenu];
    SScriptMenuText& text = s_MenuText[wMenu];
    const int nRows = std::min(nCount, SCRIPT_MENU_ROWS);
    const char* scratch[SCRIPT_MENU_LINES];
    for (int i = 0; i < nCount; ++i)
        scratch[i] = s_szScratch[i];
    // Measured over all lines and not just the visible rows, so the width does not change when the
    // list scrolls.
    const int nColumns = LongestLine(scratch, nCount);
    int nX, nY;
    PlaceScriptMenu(x, y, nRows, nColumns, &nX, &nY);
    // The same menu at the same place keeps its cursor: it is only opened again.
    if (!SameMenu(menu, nX, nY, nRows, nColumns, nCount)) {
        for (int i = 0; i < nCount; ++i) {
            // The window's pointers lead into text.szLine, so the lines are overwritten only when
            // the menu is known to differ and is about to be rebuilt.
            std::memcpy(text.szLine[i], s_szScratch[i], SCRIPT_MENU_LINE_SIZE);
            text.pItem[i] = text.szLine[i];
        }
        RemoveWindow(&menu);
        AddWindow(&menu, 1, 1);
        ListMenu(menu, nX, nY, nRows, nColumns, nCount, text.pItem, nullptr);
    }
    // Set on both paths, because the cancel flag is not part of what SameMenu compares.
    menu.SetCancelFlag(byCancel == 1);
    menu.Open(true, false, true);
    s_nLastMenu = wMenu;
    return true;
}

// Waits for a choice in the last opened menu and stores its index in a work value. pc moves only
// once a choice is accepted, so until then the command repeats each frame.
bool Cmd_wait_menu(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wIndex = r.U16();
    if (!r.Ok())
        return false;
    CMenu& menu = g_ScriptMenus[s_nLastMenu];
    // -1 means nothing is decided yet. A menu without switches lets every other value through.
    const int n = menu.m_nDecided;
    if ((menu.m_wState & WINDOW_DIMMED) || n == -1)
        return false;
    // A disabled row is never taken: the menu stays until an enabled one is.
    if (menu.m_pdwEnables && (n < 0 || n >= WINDOW_MAX_ITEMS || menu.m_pdwEnables[n] != 1))
        return false;
    if (!MovePC(t, r))
        return false;
    // An index past the work values drops the choice, but the script still goes on.
    if (wIndex < WORK_VALUE_COUNT)
        g_GameState.m_nWork[wIndex] = n;
    // The menu is suspended and not closed; Cmd_close_menu takes it away.
    menu.Suspend();
    SuppressMouseClick();
    return true;
}

bool Cmd_close_menu(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wMenu = r.U16();
    if (!MovePC(t, r))
        return false;
    // SCRIPT_MENU_ALL is tested first because it is no table index. Other numbers past the table
    // do nothing.
    if (wMenu == SCRIPT_MENU_ALL) {
        for (CMenu& m : g_ScriptMenus)
            m.Close();
    } else if (wMenu < SCRIPT_MENU_COUNT) {
        g_ScriptMenus[wMenu].Close();
    }
    return true;
}

namespace {

// Opens the menu from the layout and lines gathered by Cmd_MenuOpen. The pointers are set here,
// since adding an item stores only its text.
void OpenListMenu(int nMenu)
{
    CMenu& menu = g_ScriptMenus[nMenu];
    SScriptMenuText& text = s_MenuText[nMenu];
    const int nCount = s_Pending.nCount;
    for (int i = 0; i < nCount; ++i)
        text.pItem[i] = text.szLine[i];
    const int nRows = std::min(nCount, SCRIPT_LIST_MENU_ROWS);
    const int nColumns = LongestLine(text.pItem, nCount);
    int nX, nY;
    PlaceScriptMenu(s_Pending.x, s_Pending.y, nRows, nColumns, &nX, &nY);
    // The cancel flag was set on the menu by subcommand 0, which therefore has to come before the
    // opening.
    AddWindow(&menu, 1, menu.GetCancelFlag());
    ListMenu(menu, nX, nY, nRows, nColumns, nCount, text.pItem,
             nMenu < SCRIPT_MENU_WITH_ENABLES ? s_dwMenuEnable[nMenu] : nullptr);
    menu.Open(true, false, true);
    s_nLastMenu = nMenu;
}

} // namespace

// Builds a list menu over several commands: subcommand 0 starts it, 1 adds an item, 3 switches a
// row off and 2 shows it. Subcommand 0 has to come first, as it resets the item count and turns
// all rows on again.
bool Cmd_MenuOpen(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySub = r.U8();
    const BYTE byMenu = r.U8();
    WORD x = 0, y = 0;
    BYTE byValue = 0;
    const char* pszName = nullptr;
    // The operands depend on the subcommand, and each form must be read in full before MovePC.
    // Subcommand 2 and unknown ones have none beyond the menu number.
    if (bySub == 0) {
        x = r.U16();
        y = r.U16();
        byValue = r.U8();
    } else if (bySub == 1) {
        pszName = r.Name();
    } else if (bySub == 3) {
        byValue = r.U8();
    }
    if (!MovePC(t, r))
        return false;
    if (byMenu >= SCRIPT_MENU_COUNT) {
        DebugPrintf("MenuOpen: menu %d refused\n", byMenu);
        return true;
    }
    const bool bEnables = byMenu < SCRIPT_MENU_WITH_ENABLES;
    switch (bySub) {
    case 0:
        g_ScriptMenus[byMenu].SetCancelFlag(byValue == 1);
        s_Pending = SPendingLayout{x, y, 0};
        if (bEnables)
            std::fill(std::begin(s_dwMenuEnable[byMenu]), std::end(s_dwMenuEnable[byMenu]), 1u);
        break;
    case 1: {
        if (s_Pending.nCount >= SCRIPT_MENU_LINES) {
            DebugPrintf("MenuOpen: menu %d holds no more than %d items\n", byMenu, SCRIPT_MENU_LINES);
            break;
        }
        // An item longer than a line is cut at its last whole character.
        char* pLine = s_MenuText[byMenu].szLine[s_Pending.nCount++];
        const int n = FitOnCharBoundary(pszName, kMenuTextColumns);
        std::memcpy(pLine, pszName, static_cast<size_t>(n));
        pLine[n] = 0;
        break;
    }
    case 2: OpenListMenu(byMenu); break;
    case 3:
        if (bEnables)
            s_dwMenuEnable[byMenu][byValue] = 0;
        break;
    default: break;
    }
    return true;
}

// The list window belongs to other code and is reached through the hooks. The command repeats
// until pfnGetChoice returns something other than -1.
bool Cmd_wait_list_choice(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wIndex = r.U16();
    if (!r.Ok())
        return false;
    const SCampItemListHooks& h = s_CampItemListHooks;
    // If one of the three functions is unset the wait is skipped, since no choice could ever
    // arrive and the thread would stand still.
    if (!h.pfnGetChoice || !h.pfnGetValue || !h.pfnGetWindow) {
        LogUnsetHook("SCampItemListHooks");
        return CmdGo(t, r);
    }
    const int n = h.pfnGetChoice();
    if (n == -1)
        return false;
    if (!MovePC(t, r))
        return false;
    // The value is fetched before the list is closed. It is what pfnGetValue makes of the choice,
    // not the row number itself.
    if (wIndex < WORK_VALUE_COUNT)
        g_GameState.m_nWork[wIndex] = h.pfnGetValue(n);
    if (CWindow* pList = h.pfnGetWindow())
        pList->Close();
    SuppressMouseClick();
    return true;
}

// ---- balloons, portraits, place names and pictures ----

bool Cmd_emotion(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    const float x = r.K();
    const float y = r.K();
    const BYTE byFirst = r.U8();
    const BYTE byLast = r.U8();
    const int nMs = r.I32();
    const BYTE byLoop = r.U8();
    if (!MovePC(t, r))
        return false;
    // The signed time becomes unsigned, so -1 arrives as 4294967295.
    g_Emotion.Add(wActor, x, y, byFirst, byLast, static_cast<DWORD>(nMs), byLoop);
    return true;
}

bool Cmd_stop_emotion(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    if (!MovePC(t, r))
        return false;
    // The cast makes actor 0xFFFF arrive as -1.
    g_Emotion.Close(static_cast<SHORT>(wActor));
    return true;
}

bool Cmd_show_location(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wPlace = r.U16();
    if (!MovePC(t, r))
        return false;
    ShowLocationWindow(wPlace);
    return true;
}

bool Cmd_info_window(CScript&, SScriptThread& t, CScriptReader& r)
{
    // The picture comes first in the script but last in the call to Open.
    const int nPicture = r.I32();
    const WORD x = r.U16();
    const WORD y = r.U16();
    const float fRate = r.K();
    if (!MovePC(t, r))
        return false;
    g_InfoWindow.Open(x, y, fRate, nPicture);
    return true;
}

bool Cmd_close_info_window(CScript&, SScriptThread& t, CScriptReader& r)
{
    const float fRate = r.K();
    if (!MovePC(t, r))
        return false;
    g_InfoWindow.CloseWithRate(fRate);
    return true;
}

namespace {

// Slot 255 of the portrait commands names every portrait.
int PortraitId(BYTE bySlot) { return bySlot == kPortraitAll ? -1 : bySlot; }

} // namespace

bool Cmd_portrait(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySlot = r.U8();
    // Read into an array because C++ does not fix the order in which call arguments are evaluated.
    // Reads written inside the call could take the operands in the wrong order.
    SHORT v[12];
    for (SHORT& s : v)
        s = r.I16();
    const DWORD dwColor = r.U32();
    const BYTE byStyle = r.U8();
    char szName[PORTRAIT_NAME_SIZE];
    CopyNameOperand(szName, r.Name());
    if (!MovePC(t, r))
        return false;
    // v[6] and v[7] go in as unsigned, so -1 becomes 65535. Only style 1 picks the alpha format.
    OpenPortrait(bySlot, v[0], v[1], v[2], v[3], v[4], v[5], static_cast<WORD>(v[6]), static_cast<WORD>(v[7]), v[8],
                 v[9], v[10], v[11], dwColor, kPortraitSource, byStyle == 1 ? kPortraitFormatAlpha : kPortraitFormat,
                 szName);
    return true;
}

bool Cmd_portrait_move(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE bySlot = r.U8();
    const BYTE byKind = r.U8();
    const int a = r.I32();
    const int b = r.I32();
    const int c = r.I32();
    if (!MovePC(t, r))
        return false;
    MovePortrait(bySlot, byKind, a, b, c);
    return true;
}

// Operation 0 waits until the portrait's movement of the given kind is over and closes nothing;
// operation 1 closes at once. Other values only move pc.
bool Cmd_portrait_close(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    const BYTE bySlot = r.U8();
    // Read for every operation, though only the wait uses it, so that pc ends past the whole
    // command.
    const BYTE byKind = r.U8();
    if (!r.Ok())
        return false;
    if (byOp == 0 && IsPortraitMoving(PortraitId(bySlot), byKind))
        return false;
    if (!MovePC(t, r))
        return false;
    if (byOp == 1)
        ClosePortrait(PortraitId(bySlot));
    return true;
}

bool Cmd_place_name(CScript&, SScriptThread& t, CScriptReader& r)
{
    const SHORT x = r.I16();
    const SHORT y = r.I16();
    char szName[PLACE_NAME_SIZE];
    // The name lies between the position and the type in the script, so it is copied out here,
    // before the remaining operands are read.
    CopyNameOperand(szName, r.Name());
    const BYTE byType = r.U8();
    const WORD wTime = r.U16();
    if (!MovePC(t, r))
        return false;
    g_PlaceName.Open(x, y, szName, byType, static_cast<float>(wTime));
    return true;
}
