// The script's item list: item_list opens the camp's list and
// wait_list_choice waits for the player's row, reads its item into a work
// value and closes the list; a cancel reads no item.
#include "core/input.h"
#include "menu/camp_item_list.h"
#include "menu/camp_menu.h"
#include "script/script_fixture.h"
#include "testkit/camp_fixture.h"
#include "ui/window_manager.h"

namespace {

using namespace scripttest;
using testkit::CampFixture;

class ItemListScriptTest : public ScriptTest {
protected:
    void SetUp() override
    {
        m_pCamp = std::make_unique<CampFixture>();
        ScriptTest::SetUp();
        g_GameState.m_Items[0] = SItemSlot{CampFixture::kPotion, 3};
        g_GameState.m_Items[1] = SItemSlot{CampFixture::kSnack, 1};
        InstallCampMenuHooks();
        ScriptAsm a;
        a.Function(0).Cmd("item_list", {0, 0, 0}).Cmd("wait_list_choice", {5}).Cmd("end_thread");
        Load(0, a);
        Start(Event());
    }
    void TearDown() override
    {
        g_CampItemList.Reset();
        g_dwKeyTrigger = 0;
        m_pCamp.reset();
    }
    // A frame of the field: the windows polled with the key.
    static void Poll(DWORD dwKey)
    {
        g_CampItemList.m_wState = static_cast<WORD>((g_CampItemList.m_wState | WINDOW_OPEN) & ~WINDOW_GLIDE);
        g_dwKeyTrigger = dwKey;
        PollAllWindows();
        g_dwKeyTrigger = 0;
    }
    std::unique_ptr<CampFixture> m_pCamp;
};

}  // namespace

TEST_F(ItemListScriptTest, TheChosenRowsItemIsRead)
{
    Work(5) = -1;
    g_Script.RunThread(&Event());
    ASSERT_TRUE(IsWindowListed(&g_CampItemList));
    const WORD wWaitAt = Event().m_wPC;
    Poll(0);
    g_Script.RunThread(&Event());
    EXPECT_EQ(Event().m_wPC, wWaitAt) << "waits while nothing is chosen";
    EXPECT_EQ(Work(5), -1);
    Poll(KEY_DOWN);
    Poll(KEY_ENTER);
    g_Script.RunThread(&Event());
    EXPECT_EQ(Work(5), CampFixture::kSnack);
    EXPECT_TRUE(g_CampItemList.GetState() & WINDOW_CLOSING) << "the list closes";
}

TEST_F(ItemListScriptTest, ACancelReadsNoItem)
{
    Work(5) = -1;
    g_Script.RunThread(&Event());
    Poll(KEY_ESC);
    g_Script.RunThread(&Event());
    EXPECT_EQ(Work(5), 0);
}
