/*
 * Runs InitMenuGlobals, compares the positions, sizes, callbacks and cleared tables it leaves
 * behind, and then puts the global menus to use: a modal question answered by scripted keys, the
 * hiding of the script menus, the capture backdrop and the confined pointer. The save list is
 * handed in from outside with a layout callback, which has to happen before InitMenuGlobals runs.
 * The fixture unregisters both in its teardown.
 */
#include <string>

#include "ui/menu_globals.h"
#include "ui/yes_no.h"
#include "render/state_cache.h"
#include "ui_fixture.h"

namespace {

CMenu s_SaveList;
const SWindowLayout* s_pSaveLayout = nullptr;
// Records the layout it was given so the test can compare the pointer. The row height is written
// after SetLayout and later expected to be 28, so InitMenuGlobals must not recompute it once this
// has run.
void SaveListSetLayout(CMenu* pMenu, const SWindowLayout* pLayout)
{
    s_pSaveLayout = pLayout;
    pMenu->SetLayout(pLayout);
    pMenu->m_nRowHeight = 28;
    pMenu->m_nHeader = 34;
}

class MenuGlobalsTest : public UiTest {
protected:
    void TearDown() override
    {
        SetSaveListMenu(nullptr, nullptr);
        UiTest::TearDown();
    }
};

} // namespace

TEST_F(MenuGlobalsTest, StartUpLayoutsAndBackdrops)
{
    // One entry of each table is made non-zero first, so the zeros checked below prove that
    // InitMenuGlobals clears them.
    g_dwSaveListEnables[5] = 1;
    g_nCampMenuItemData[1799] = 7;
    SetSaveListMenu(&s_SaveList, SaveListSetLayout);
    InitMenuGlobals();
    EXPECT_EQ(g_dwSaveListEnables[5], 0u);
    EXPECT_EQ(g_nCampMenuItemData[1799], 0);

    struct Case {
        const char* name;
        CMenu* pMenu;
        float x, y;
        int nRows, nColumns, nItems, nCursor;
    } cases[] = {
        {"yes/no", &g_YesNoMenu, 192, 32, 2, 8, 2, 1},
        {"camp data", &g_CampDataMenu, 120, 32, 8, 18, 4, 0},
        {"save list", &s_SaveList, 320, 64, 10, 42, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.pMenu->m_fX, c.x);
        EXPECT_FLOAT_EQ(c.pMenu->m_fY, c.y);
        EXPECT_EQ(c.pMenu->m_nRows, c.nRows);
        EXPECT_EQ(c.pMenu->m_nColumns, c.nColumns);
        EXPECT_EQ(c.pMenu->m_nItemCount, c.nItems);
        EXPECT_EQ(c.pMenu->m_nCursor, c.nCursor);
        EXPECT_EQ(c.pMenu->m_nTop, 0);
        EXPECT_EQ(c.pMenu->m_pfnBackdrop, &DrawCaptureBackdrop);
    }
    EXPECT_EQ(std::string(g_YesNoMenu.m_ppItems[0]), " は  い");
    EXPECT_EQ(std::string(g_YesNoMenu.m_ppItems[1]), " いいえ");
    EXPECT_EQ(g_YesNoMenu.m_pdwEnables, nullptr);
    // The save list: small font, its own layout operation, the enables.
    EXPECT_EQ(s_pSaveLayout, &g_SaveListLayout);
    EXPECT_EQ(s_SaveList.m_nFontSize, 1);
    EXPECT_EQ(s_SaveList.m_nRowHeight, 28);
    EXPECT_EQ(s_SaveList.m_pdwEnables, g_dwSaveListEnables);
    // The other two camp and title menus keep the default backdrop.
    EXPECT_NE(g_CampExitMenu.m_pfnBackdrop, &DrawCaptureBackdrop);
    EXPECT_NE(g_MovieGalleryMenu.m_pfnBackdrop, &DrawCaptureBackdrop);
}

TEST_F(MenuGlobalsTest, QuestionOpensOnNoSoAnImmediateConfirmIsNo)
{
    InitMenuGlobals();
    // The menu takes input once its fade-in (2 per ms) has ended.
    const std::vector<DWORD> fadeIn(24, 0);
    m_Script.assign(fadeIn.begin(), fadeIn.end());
    // A fade to 255 at 2 per ms takes about 128 ms, and an ENTER sent during it would be lost.
    m_Script.push_back(KEY_ENTER);
    EXPECT_FALSE(AskYesNo(true, -1, -1));
    EXPECT_TRUE(m_Script.empty());
    // Moving up to the first item answers yes.
    m_Script.assign(fadeIn.begin(), fadeIn.end());
    // KEY_UP takes the cursor from 1 to 0, and index 0 counts as yes.
    m_Script.insert(m_Script.end(), {KEY_UP, 0, KEY_ENTER});
    EXPECT_TRUE(AskYesNo(true, -1, -1));
    EXPECT_TRUE(m_Script.empty());
}

TEST_F(MenuGlobalsTest, HideScriptMenusTakesOutAllEight)
{
    for (CMenu& m : g_ScriptMenus)
        AddWindow(&m, 0, 0);
    // An unrelated window shows that the script menus are picked out and the list is not simply
    // emptied.
    CWindow other;
    AddWindow(&other, 0, 0);
    HideScriptMenus();
    for (const CMenu& m : g_ScriptMenus)
        EXPECT_FALSE(IsWindowListed(&m));
    EXPECT_TRUE(IsWindowListed(&other));
    CloseAllWindows();
}

TEST_F(MenuGlobalsTest, CaptureBackdropTurnsDepthAndAlphaOff)
{
    // All four start switched on, so turning them off is a real change that the state cache has to
    // pass on to the device.
    CacheSetRenderState(D3DRS_ZENABLE, TRUE);
    CacheSetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    Forget();
    DrawCaptureBackdrop(&g_YesNoMenu);
    for (DWORD s : {D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_ALPHATESTENABLE}) {
        ASSERT_TRUE(m_pDevice->HasState(s)) << s;
        EXPECT_EQ(m_pDevice->State(s), static_cast<DWORD>(FALSE)) << s;
    }
}

TEST_F(MenuGlobalsTest, ActiveSubmenuConfinesThePointer)
{
    SetActiveSubmenu(&g_CampExitMenu);
    EXPECT_EQ(g_MouseCursor.m_pConfineWindow, &g_CampExitMenu);
    SetActiveSubmenu(nullptr);
    EXPECT_EQ(g_MouseCursor.m_pConfineWindow, nullptr);
}
