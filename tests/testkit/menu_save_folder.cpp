/*
 * Redirects the program and user data folders into a fresh folder for the running test, and puts
 * the program folder string back afterwards. It works through environment variables and a global,
 * so it affects the whole process while the object lives.
 */
#include "testkit/menu_save_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/app_state.h"
#include "win_base.h"

namespace fs = std::filesystem;

namespace testkit {

MenuSaveFolder::MenuSaveFolder()
{
    m_SavedProgramDir = g_szProgramDir;
    g_szProgramDir[0] = 0;
    const char* w = std::getenv("VRN_TEST_WORK");
    // current_test_info is null outside a running test, so the object must be made inside one.
    m_Root = std::string(w ? w : ".") + "/menu_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run left, so the save folders start empty.
    fs::remove_all(m_Root);
    fs::create_directories(m_Root + "/game");
    setenv("XDG_DATA_HOME", (m_Root + "/data").c_str(), 1);
    setenv("VRN_GAME_DIR", (m_Root + "/game").c_str(), 1);
    unsetenv("LOG_ID");
    // Comes after the variables are set, so that a fresh lookup can see them.
    VrnResetProgramDir();
    // Where GetSavePath and GetPrevSavePath put their files.
    m_Saves = m_Root + "/data/TARSIL/VR_KAZE3/";
    m_PrevSaves = m_Root + "/data/TARSIL/VR_KAZE2/";
    fs::create_directories(m_Saves);
    fs::create_directories(m_PrevSaves);
}

MenuSaveFolder::~MenuSaveFolder()
{
    std::snprintf(g_szProgramDir, sizeof(g_szProgramDir), "%s", m_SavedProgramDir.c_str());
    unsetenv("XDG_DATA_HOME");
    unsetenv("VRN_GAME_DIR");
    VrnResetProgramDir();
}

}  // namespace testkit
