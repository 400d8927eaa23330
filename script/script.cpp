// The engine's own data: the eight script slots, the scene's records read
// in place from slot 0, the map entry table, the exit hooks.
#include "script/script.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "field/chip_store.h"
#include "script/game_state.h"
#include "script/script_reader.h"
#include "ui/message_text.h"

// Owns the script slots and the tables built from them, and reads script operands. Init allocates
// the buffers, SetSlotImage fills them, and BindSceneSections copies slot 0's records into vectors
// while the header and scene record stay pointers into the slot. After a new image in slot 0 the
// scene therefore has to be bound again. Lookups and the reader check against the loaded length,
// not the buffer size. Exit hooks and the event-end marker are small tables beside this, used when
// events start and finish.
CScript g_Script;
SMapEntry g_MapEntry[MAP_ENTRY_COUNT];
SScriptThread g_SystemThread;
int g_nScriptPause = 0;
// Indexed directly by thread state, hence one entry for each value from 0 to THREAD_SLEEPING.
PFN_TIMED_ACTION g_pfnTimedAction[THREAD_SLEEPING + 1] = {};

namespace {

// The map entry table and the system thread start in their defined states.
struct SEngineStaticInit {
    // Statics of one source file are built in the order they are defined, so this object must stay
    // below g_MapEntry and g_SystemThread.
    SEngineStaticInit()
    {
        ResetMapEntries();
        ResetThread(&g_SystemThread);
    }
} s_EngineStaticInit;

// A section's records copied out of slot 0 (sections may start at any
// byte), cut to what the file holds.
template <typename T>
T* BindSection(const BYTE* pBase, DWORD dwSize, const SSceneSection& sec, std::vector<T>* pRecords, WORD* pwCount,
               const char* pszName)
{
    DWORD dwCount = sec.m_wCount;
    // Tested before the subtraction, which is unsigned and would wrap to a huge size. Example for
    // 32-byte records: offset 900 in a 1000-byte file leaves 100 bytes, so a count of 5 is cut to
    // 3.
    if (sec.m_wOffset >= dwSize)
        dwCount = 0;
    else
        dwCount = std::min<DWORD>(dwCount, (dwSize - sec.m_wOffset) / sizeof(T));
    if (dwCount != sec.m_wCount)
        DebugPrintf("CScript: %s section cut from %d to %d records\n", pszName, sec.m_wCount, static_cast<int>(dwCount));
    *pwCount = static_cast<WORD>(dwCount);
    // Resizing may move the storage, so record pointers from an earlier binding must not be used
    // any more.
    pRecords->resize(dwCount);
    if (dwCount)
        std::memcpy(pRecords->data(), pBase + sec.m_wOffset, dwCount * sizeof(T));
    // May be null for an empty section; callers have to go by the count.
    return pRecords->data();
}

void ConvertEventBox(SSceneEventBox& box)
{
    // Converted in a local array and copied back at the end, because the ints and floats share the
    // same storage in the box.
    float f[6];
    for (int i = 0; i < 6; ++i)
        f[i] = static_cast<float>(box.m_nRaw[i]) * 0.001f;
    if (box.m_wFlags & EVBOX_CYLINDER) {
        // Index 4 is the radius, kept squared so that it can be compared with a squared distance:
        // 1500 becomes 1.5, then 2.25.
        f[4] *= f[4];
    } else {
        // Orders each axis on its own: x values 3000 and 1000 end up as minimum 1.0 and maximum
        // 3.0.
        for (int i = 0; i < 3; ++i)
            if (f[i] > f[i + 3])
                std::swap(f[i], f[i + 3]);
    }
    std::memcpy(box.m_fBox, f, sizeof(f));
}

} // namespace

void ResetMapEntries()
{
    std::memset(g_MapEntry, 0, sizeof(g_MapEntry));
    // With the minimum left at zero, an unloaded record has a box of 2 units on each axis.
    for (SMapEntry& e : g_MapEntry) {
        for (float& f : e.m_vBoxMax)
            f = 2.0f;
        e.m_fYaw = 45.0f;
    }
}

CScript::CScript()
    : m_nScene(-1), m_nResult(0), m_nPrevEntry(-1), m_wEntryCount(0), m_byMonoTexture(0), m_dwSceneFadeMs(500), m_nFadeKind(0), m_nTotalActors(PARTY_SLOT_COUNT), m_byReturnToTitle(0), m_fSavedFacing(0),
      m_pHeader(nullptr), m_pSceneRecord(nullptr), m_pNpc(nullptr), m_pMonster(nullptr), m_pEvent(nullptr),
      m_pPoint(nullptr), m_wNpcCount(0), m_wMonsterCount(0), m_wEventCount(0), m_wPointCount(0), m_pSlot{},
      m_dwSlotSize{}, m_dwSystemBoxBits{}, m_byEventEnd(0), m_pEventEndThread(nullptr), m_wEventEndPC(0)
{
    // Zero would be a valid key, so the table needs its free marker written explicitly.
    ClearExitHooks();
}

CScript::~CScript()
{
    for (BYTE*& p : m_pSlot) {
        delete[] p;
        p = nullptr;
    }
}

// May be called again: buffers that exist are reused. On failure the ones already allocated stay
// in m_pSlot, where the destructor or a later call finds them.
bool CScript::Init()
{
    for (BYTE*& p : m_pSlot) {
        // The zero-filling allocation matters, since ClearSlots clears no more than the recorded
        // length and that is 0 for a new buffer.
        if (!p)
            p = new (std::nothrow) BYTE[SCRIPT_SLOT_SIZE]();
        if (!p)
            return false;
    }
    ClearSlots();
    m_nScene = -1;
    m_wEntryCount = 0;
    m_nPrevEntry = -1;
    m_nResult = 0;
    ClearChrChipLists();
    return true;
}

void CScript::ClearSlots()
{
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) {
        // Bytes past a slot's loaded length are kept zero by every writer,
        // so only the file itself needs clearing.
        if (m_pSlot[i])
            std::memset(m_pSlot[i], 0, m_dwSlotSize[i]);
        // Reset only after the memset above has used it as the length to clear.
        m_dwSlotSize[i] = 0;
    }
    m_pHeader = nullptr;
    m_pSceneRecord = nullptr;
    m_pNpc = nullptr;
    m_pMonster = nullptr;
    m_pEvent = nullptr;
    m_pPoint = nullptr;
    m_wNpcCount = m_wMonsterCount = m_wEventCount = m_wPointCount = 0;
}

// A refused image leaves the slot as it was. The slot is cleared before the copy, so pData must
// not point into it; with size 0 it is not read at all.
bool CScript::SetSlotImage(int nSlot, const void* pData, DWORD dwSize)
{
    if (nSlot < 0 || nSlot >= SCRIPT_SLOT_COUNT || !m_pSlot[nSlot] || dwSize > SCRIPT_SLOT_SIZE)
        return false;
    std::memset(m_pSlot[nSlot], 0, SCRIPT_SLOT_SIZE);
    if (dwSize)
        std::memcpy(m_pSlot[nSlot], pData, dwSize);
    m_dwSlotSize[nSlot] = dwSize;
    return true;
}

bool CScript::FindFuncOffset(BYTE bySlot, WORD wFunc, WORD* pwOffset) const
{
    if (bySlot >= SCRIPT_SLOT_COUNT || !m_pSlot[bySlot]) {
        DebugPrintf("CScript: no script slot %d\n", bySlot);
        return false;
    }
    const BYTE* p = m_pSlot[bySlot];
    const DWORD dwSize = m_dwSlotSize[bySlot];
    // The table offset takes bytes 96 and 97, so a file needs at least 98.
    if (dwSize < SCRIPT_FUNC_TABLE_AT + 2u) {
        DebugPrintf("CScript: slot %d holds no function table\n", bySlot);
        return false;
    }
    const DWORD dwTable = p[SCRIPT_FUNC_TABLE_AT] | (p[SCRIPT_FUNC_TABLE_AT + 1] << 8);
    // Worked out in 32 bits, where the largest case, 65535 + 2 * 65535, cannot wrap. With a table
    // at 512, function 3 has its entry at 518 and needs a file of 520 bytes.
    const DWORD dwEntry = dwTable + 2u * wFunc;
    if (dwEntry + 2 > dwSize) {
        DebugPrintf("CScript: function %d of slot %d lies outside the file\n", wFunc, bySlot);
        return false;
    }
    *pwOffset = static_cast<WORD>(p[dwEntry] | (p[dwEntry + 1] << 8));
    return true;
}

// A table entry that itself holds 0xFFFF looks the same as a failure here; FindFuncOffset tells
// the two apart.
WORD CScript::GetFuncOffset(BYTE bySlot, WORD wFunc) const
{
    WORD w = SCRIPT_PC_NONE;
    return FindFuncOffset(bySlot, wFunc, &w) ? w : SCRIPT_PC_NONE;
}

void CScript::BindSceneSections()
{
    BYTE* pBase = m_pSlot[0];
    const DWORD dwSize = m_dwSlotSize[0];
    m_pHeader = nullptr;
    m_pSceneRecord = nullptr;
    // Cleared before the header test, so a file without a header leaves no records from the
    // previous scene reachable by count.
    m_wNpcCount = m_wMonsterCount = m_wEventCount = m_wPointCount = 0;
    if (!pBase || dwSize < sizeof(SSceneHeader)) {
        DebugPrintf("CScript: the scene file has no header\n");
        return;
    }
    m_pHeader = reinterpret_cast<SSceneHeader*>(pBase);
    m_pNpc = BindSection(pBase, dwSize, m_pHeader->m_Npc, &m_NpcRecords, &m_wNpcCount, "NPC");
    m_pMonster = BindSection(pBase, dwSize, m_pHeader->m_Monster, &m_MonsterRecords, &m_wMonsterCount, "Monster");
    m_pEvent = BindSection(pBase, dwSize, m_pHeader->m_Event, &m_EventBoxes, &m_wEventCount, "Event");
    m_pPoint = BindSection(pBase, dwSize, m_pHeader->m_Point, &m_PointRecords, &m_wPointCount, "point");
    // Works on copies made fresh from the slot just above, so binding the same file twice does not
    // scale the boxes twice.
    for (int i = 0; i < m_wEventCount; ++i)
        ConvertEventBox(m_pEvent[i]);
    SelectSceneRecord(0);
}

// On failure the earlier record stays current. Record 2 starts at 100 + 2 * 68 = 236, so the file
// must hold at least 304 bytes.
bool CScript::SelectSceneRecord(int n)
{
    const DWORD dwAt = SCENE_RECORD_AT + static_cast<DWORD>(n) * sizeof(SSceneRecord);
    if (!m_pSlot[0] || n < 0 || dwAt + sizeof(SSceneRecord) > m_dwSlotSize[0]) {
        DebugPrintf("CScript: scene record %d is not in the scene file\n", n);
        return false;
    }
    m_pSceneRecord = reinterpret_cast<SSceneRecord*>(m_pSlot[0] + dwAt);
    return true;
}

int CScript::ActorEnd() const
{
    // The counts come from the scene file and can add up to more than the actor arrays hold, hence
    // the cap.
    return std::min(PARTY_SLOT_COUNT + m_wNpcCount + m_wMonsterCount, FIELD_ACTOR_COUNT);
}

void CScript::ClearExitHooks()
{
    for (auto& table : m_ExitHook)
        for (SExitHook& h : table)
            h = {EXIT_HOOK_FREE, 0, -1};
}

void CScript::SetExitHook(int nTable, BYTE byKey, BYTE bySlot, SHORT sFunc)
{
    SExitHook* pTable = m_ExitHook[nTable & 1];
    SExitHook* pFree = nullptr;
    for (int i = 0; i < EXIT_HOOK_COUNT; ++i) {
        // An existing key is replaced in place, so a key has at most one hook. A new key takes the
        // first free place, and with all 16 taken it is dropped without a message.
        if (pTable[i].m_byKey == byKey) {
            pTable[i] = {byKey, bySlot, sFunc};
            return;
        }
        if (!pFree && pTable[i].m_byKey == EXIT_HOOK_FREE)
            pFree = &pTable[i];
    }
    if (pFree)
        *pFree = {byKey, bySlot, sFunc};
}

bool CScript::RunExitHook(int nTable, BYTE byKey)
{
    for (const SExitHook& h : m_ExitHook[nTable & 1]) {
        // Free places carry function -1, so even a search for key 255 starts nothing.
        if (h.m_byKey == byKey && h.m_sFunc != -1) {
            EventStart(&g_GameState.m_EventThread, h.m_bySlot, static_cast<WORD>(h.m_sFunc), SCRIPT_VALUE_NONE);
            return true;
        }
    }
    return false;
}

bool CScript::IsInEventEnd(const SScriptThread& thread) const
{
    // The byte is forgotten once the thread that set it was reset or moved on.
    return m_byEventEnd && m_pEventEndThread == &thread && thread.m_byState == THREAD_RUNNING &&
           thread.m_wPC == m_wEventEndPC;
}

void CScript::MarkEventEnd(const SScriptThread& thread)
{
    // Keeps the thread's address and pc. IsInEventEnd compares the address without following it,
    // so the marker fits just this thread at this command.
    m_byEventEnd = 1;
    m_pEventEndThread = &thread;
    m_wEventEndPC = thread.m_wPC;
}

void CScript::ClearEventEnd()
{
    m_byEventEnd = 0;
    m_pEventEndThread = nullptr;
}

void CScript::FailThread(SScriptThread* pThread, const char* pszWhy)
{
    // Logged first, while the slot and pc still show where the script stopped.
    DebugPrintf("CScript: thread ended: %s (slot %d, pc %04X)\n", pszWhy, pThread->m_bySlot, pThread->m_wPC);
    ResetThread(pThread);
}

// ---- operand reader ----

void CScriptReader::SkipText()
{
    if (m_bFail || m_dwPos >= m_dwSize) {
        Fail();
        return;
    }
    const BYTE* p = m_pBase + m_dwPos;
    const BYTE* pEnd = m_pBase + m_dwSize;
    const BYTE* q = SkipMessageText(p, pEnd);
    // The skip must have moved forward, stayed inside the slot and stopped right behind a zero
    // byte. The order counts: q[-1] may be read only once q is known to lie beyond p.
    if (!q || q <= p || q > pEnd || q[-1] != 0) {
        Fail();
        return;
    }
    m_dwPos = static_cast<DWORD>(q - m_pBase);
}

// Returns a pointer into the slot, not a copy, so it is good only until that slot gets new
// contents.
const char* CScriptReader::Name()
{
    if (m_bFail || m_dwPos >= m_dwSize) {
        Fail();
        return nullptr;
    }
    const BYTE* p = m_pBase + m_dwPos;
    // The search is limited to the loaded bytes, so a name without a terminator fails the reader
    // instead of running on.
    const void* z = std::memchr(p, 0, m_dwSize - m_dwPos);
    if (!z) {
        Fail();
        return nullptr;
    }
    // Continues behind the terminator: a two-letter name at 10 has its zero at 12, and reading
    // goes on at 13.
    m_dwPos = static_cast<DWORD>(static_cast<const BYTE*>(z) - m_pBase) + 1;
    return reinterpret_cast<const char*>(p);
}

void CScriptReader::SkipItemLines()
{
    for (;;) {
        // In Shift-JIS a second byte can equal a backslash. For 83 5C 00 the lead byte 83 consumes
        // 5C and 00 ends the text; taken alone, 5C would swallow the 00 and the loop would run
        // into the next operands.
        const BYTE b = U8();
        if (!Ok() || b == 0)
            return;
        // A double-byte character and a backslash escape take their next byte.
        if (IsSjisLeadByte(b) || b == '\\')
            U8();
    }
}
