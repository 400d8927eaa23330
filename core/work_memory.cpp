/*
 * Hands out the program's large buffers from one table, where each row gives a size and the global
 * pointer to fill. AllocWorkMemory walks the table and FreeWorkMemory undoes it, each row working
 * with the CWorkMemory object of the same index. Each object adds its size to one shared total and
 * takes it off on release, so a total other than zero at exit means a block is still held.
 */
#include "core/work_memory.h"

#include "core/debug_log.h"
#include "win_base.h"

DWORD g_dwWorkMemoryTotal = 0;

BYTE* g_pLibHeader = nullptr;
BYTE* g_pBuffWork = nullptr;
BYTE* g_pReadBuff = nullptr;
BYTE* g_pTextureFileWork = nullptr;
BYTE* g_pChipWork = nullptr;
BYTE* g_pPatWork = nullptr;
BYTE* g_pGameWaku = nullptr;
BYTE* g_pMiniFont = nullptr;
BYTE* g_pFaceWork = nullptr;
BYTE* g_pTextTable = nullptr;
BYTE* g_pMinimapWork = nullptr;

CWorkMemory::CWorkMemory() : m_bAlloc(0), m_hMem(nullptr), m_pMem(nullptr), m_dwSize(0) {}

CWorkMemory::~CWorkMemory()
{
    if (m_bAlloc)
        Free();
}

void* CWorkMemory::Alloc(DWORD dwSize)
{
    if (m_bAlloc)
        return nullptr;
    // A moveable block comes back as a handle, not an address. It is locked below and stays locked
    // until Free, which keeps m_pMem valid.
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, dwSize);
    if (!hMem)
        return nullptr;
    void* pMem = GlobalLock(hMem);
    if (!pMem) {
        GlobalFree(hMem);
        return nullptr;
    }
    m_hMem = hMem;
    m_pMem = pMem;
    m_bAlloc = 1;
    m_dwSize = dwSize;
    g_dwWorkMemoryTotal += dwSize;
    DebugPrintf("メモリ確保[今回%8xh][合計%8xh]\n", dwSize, g_dwWorkMemoryTotal);
    return pMem;
}

void CWorkMemory::Free()
{
    if (!m_bAlloc)
        return;
    GlobalUnlock(m_hMem);
    GlobalFree(m_hMem);
    // Needs the size stored by Alloc, so the fields are cleared only afterwards.
    g_dwWorkMemoryTotal -= m_dwSize;
    DebugPrintf("メモリ開放[今回%8xh][残り%8xh]\n", m_dwSize, g_dwWorkMemoryTotal);
    m_hMem = nullptr;
    m_pMem = nullptr;
    m_bAlloc = 0;
    m_dwSize = 0;
}

namespace {

struct SWorkArea {
    const char* pszLabel;  // null: allocated without a label line
    DWORD dwSize;
    BYTE** ppArea;
};

const SWorkArea kWorkAreas[] = {
    {"LibHeader   : ", WORK_LIB_HEADER_SIZE, &g_pLibHeader},
    {"BuffWork    : ", WORK_BUFF_SIZE, &g_pBuffWork},
    {nullptr, WORK_TEXTURE_FILE_SIZE, &g_pTextureFileWork},
    {"chipWork    : ", WORK_CHIP_SIZE, &g_pChipWork},
    {"patWork     : ", WORK_PAT_SIZE, &g_pPatWork},
    {"gameWaku    : ", WORK_GAME_WAKU_SIZE, &g_pGameWaku},
    {"MiniFont    : ", WORK_MINI_FONT_SIZE, &g_pMiniFont},
    {"faceWork    : ", WORK_FACE_SIZE, &g_pFaceWork},
    {"texttable   : ", WORK_TEXT_TABLE_SIZE, &g_pTextTable},
    {"minimapWork    : ", WORK_MINIMAP_SIZE, &g_pMinimapWork},
};
constexpr int kWorkAreaCount = sizeof(kWorkAreas) / sizeof(kWorkAreas[0]);

CWorkMemory g_WorkMemory[kWorkAreaCount];

} // namespace

bool AllocWorkMemory()
{
    for (int i = 0; i < kWorkAreaCount; ++i) {
        if (kWorkAreas[i].pszLabel)
            DebugPrintf("%s", kWorkAreas[i].pszLabel);
        void* p = g_WorkMemory[i].Alloc(kWorkAreas[i].dwSize);
        if (!p)
            return false;
        *kWorkAreas[i].ppArea = static_cast<BYTE*>(p);
    }
    // The last 0x600000 bytes of BuffWork, not a block of its own: output of more than 0xA00000
    // bytes in BuffWork runs into it.
    g_pReadBuff = g_pBuffWork + WORK_READ_BUFF_OFFSET;
    return true;
}

void FreeWorkMemory()
{
    // Free does nothing on an object without a block, so this also works after an AllocWorkMemory
    // that stopped halfway.
    for (int i = 0; i < kWorkAreaCount; ++i) {
        g_WorkMemory[i].Free();
        *kWorkAreas[i].ppArea = nullptr;
    }
    g_pReadBuff = nullptr;
}

void ReportWorkMemoryLeak()
{
    if (g_dwWorkMemoryTotal != 0)
        DebugPrintf("解放忘れメモリ[残り%8d]\n", static_cast<int>(g_dwWorkMemoryTotal));
}
