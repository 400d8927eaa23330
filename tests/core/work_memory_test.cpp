/*
 * Checks the game's large work areas: their allocation order, the running byte total and the log
 * lines that report both. AllocWorkMemory fills a fixed series of global pointers and stops at the
 * first failure, and FreeWorkMemory gives the blocks back in the same order. Both build up and
 * take down g_dwWorkMemoryTotal, which a single CWorkMemory object changes as well. The log is
 * compared as exact text, so wording, padding and order all matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/work_memory.h"
#include "testkit/log_capture.h"
#include "win_base.h"

namespace {

// Frees whatever a test leaves behind, even after a failed assertion, and switches the forced
// allocation failure off for the next test.
struct WorkMemory : ::testing::Test {
    void TearDown() override
    {
        FreeWorkMemory();
        VrnGlobalAllocFailAfter(-1);
    }
};

TEST_F(WorkMemory, AllocatesInOrderWithRunningTotalsAndFreesToZero)
{
    CLogCapture log;
    ASSERT_TRUE(AllocWorkMemory());
    // The sum of the ten areas, equal to the total in the last log line below.
    EXPECT_EQ(g_dwWorkMemoryTotal, 0x4717D80u);
    const std::vector<std::string> allocated = {
        "LibHeader   : ",     "メモリ確保[今回  8a6d80h][合計  8a6d80h]\r\n",
        "BuffWork    : ",     "メモリ確保[今回 1000000h][合計 18a6d80h]\r\n",
        "メモリ確保[今回  401000h][合計 1ca7d80h]\r\n",
        "chipWork    : ",     "メモリ確保[今回 2000000h][合計 3ca7d80h]\r\n",
        "patWork     : ",     "メモリ確保[今回  400000h][合計 40a7d80h]\r\n",
        "gameWaku    : ",     "メモリ確保[今回  140000h][合計 41e7d80h]\r\n",
        "MiniFont    : ",     "メモリ確保[今回   30000h][合計 4217d80h]\r\n",
        "faceWork    : ",     "メモリ確保[今回   80000h][合計 4297d80h]\r\n",
        "texttable   : ",     "メモリ確保[今回   80000h][合計 4317d80h]\r\n",
        "minimapWork    : ", "メモリ確保[今回  400000h][合計 4717d80h]\r\n",
    };
    EXPECT_EQ(log.Entries(), allocated);

    BYTE* const areas[] = {g_pLibHeader, g_pBuffWork, g_pTextureFileWork, g_pChipWork, g_pPatWork, g_pGameWaku,
                           g_pMiniFont,  g_pFaceWork, g_pTextTable,       g_pMinimapWork};
    for (BYTE* p : areas)
        ASSERT_NE(p, nullptr);
    // The read buffer is no block of its own but a view into the work buffer at offset 0xA00000.
    // It must not be freed separately.
    EXPECT_EQ(g_pReadBuff, g_pBuffWork + 0xA00000);
    // Each area is usable to its last byte.
    g_pBuffWork[WORK_BUFF_SIZE - 1] = 1;
    g_pMinimapWork[WORK_MINIMAP_SIZE - 1] = 1;
    g_pLibHeader[WORK_LIB_HEADER_SIZE - 1] = 1;

    // Release runs in allocation order, not in reverse. The first line therefore leaves 4717d80h -
    // 8a6d80h = 3e71000h.
    FreeWorkMemory();
    ReportWorkMemoryLeak();  // nothing left: no line
    EXPECT_EQ(g_dwWorkMemoryTotal, 0u);
    const std::vector<std::string> released = {
        "メモリ開放[今回  8a6d80h][残り 3e71000h]\r\n", "メモリ開放[今回 1000000h][残り 2e71000h]\r\n",
        "メモリ開放[今回  401000h][残り 2a70000h]\r\n", "メモリ開放[今回 2000000h][残り  a70000h]\r\n",
        "メモリ開放[今回  400000h][残り  670000h]\r\n", "メモリ開放[今回  140000h][残り  530000h]\r\n",
        "メモリ開放[今回   30000h][残り  500000h]\r\n", "メモリ開放[今回   80000h][残り  480000h]\r\n",
        "メモリ開放[今回   80000h][残り  400000h]\r\n", "メモリ開放[今回  400000h][残り       0h]\r\n",
    };
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), allocated.size() + released.size());
    EXPECT_EQ(std::vector<std::string>(entries.begin() + allocated.size(), entries.end()), released);
    // The read buffer's pointer has to be cleared too, since its memory went with the work buffer.
    for (BYTE* p : {g_pLibHeader, g_pBuffWork, g_pReadBuff, g_pTextureFileWork, g_pChipWork, g_pPatWork, g_pGameWaku,
                    g_pMiniFont, g_pFaceWork, g_pTextTable, g_pMinimapWork})
        EXPECT_EQ(p, nullptr);
}

TEST_F(WorkMemory, FailingAllocationStopsTheSequence)
{
    CLogCapture log;
    // Three allocations succeed before the failure.
    VrnGlobalAllocFailAfter(3);  // the fourth area fails
    EXPECT_FALSE(AllocWorkMemory());
    const std::vector<std::string> expected = {
        "LibHeader   : ", "メモリ確保[今回  8a6d80h][合計  8a6d80h]\r\n",
        "BuffWork    : ", "メモリ確保[今回 1000000h][合計 18a6d80h]\r\n",
        "メモリ確保[今回  401000h][合計 1ca7d80h]\r\n",
        "chipWork    : ",
    };
    // The label is logged before the attempt, so the failing area leaves its name without a size
    // line.
    EXPECT_EQ(log.Entries(), expected);
    EXPECT_EQ(g_dwWorkMemoryTotal, 0x1CA7D80u);
    EXPECT_NE(g_pTextureFileWork, nullptr);
    EXPECT_EQ(g_pChipWork, nullptr);
    EXPECT_EQ(g_pMinimapWork, nullptr);

    // What was held before the failure is still given back in order.
    VrnGlobalAllocFailAfter(-1);
    FreeWorkMemory();
    EXPECT_EQ(g_dwWorkMemoryTotal, 0u);
    // One release line for each of the three areas held. Areas that were never allocated log
    // nothing.
    EXPECT_EQ(log.Entries().size(), expected.size() + 3);
}

// A refused second Alloc returns null but keeps the first block, its size and the total, and adds
// no log line.
TEST_F(WorkMemory, SecondAllocWithoutFreeChangesNothing)
{
    CLogCapture log;
    CWorkMemory area;
    void* p = area.Alloc(0x100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(area.Alloc(0x200), nullptr);
    EXPECT_EQ(area.m_pMem, p);
    EXPECT_EQ(area.m_dwSize, 0x100u);
    EXPECT_EQ(g_dwWorkMemoryTotal, 0x100u);
    EXPECT_EQ(log.Entries().size(), 1u);

    // A leak is reported in decimal.
    ReportWorkMemoryLeak();
    area.Free();
    area.Free();  // a second free does nothing
    EXPECT_EQ(area.m_bAlloc, 0);
    EXPECT_EQ(area.m_dwSize, 0u);
    const std::vector<std::string> expected = {
        "メモリ確保[今回     100h][合計     100h]\r\n",
        "解放忘れメモリ[残り     256]\r\n",
        "メモリ開放[今回     100h][残り       0h]\r\n",
    };
    EXPECT_EQ(log.Entries(), expected);
}

// Leaving the scope without calling Free must bring the total back to zero.
TEST_F(WorkMemory, DestructorGivesTheBlockBack)
{
    {
        CWorkMemory area;
        ASSERT_NE(area.Alloc(64), nullptr);
        EXPECT_EQ(g_dwWorkMemoryTotal, 64u);
    }
    EXPECT_EQ(g_dwWorkMemoryTotal, 0u);
}

} // namespace
