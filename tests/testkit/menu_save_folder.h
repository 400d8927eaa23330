// A per-test user folder for the menus' settings and save files: the
// per-user data folder and the program folder point into the test's
// scratch folder; the save folders of this title and of the previous one
// are made empty.
#pragma once

#include <string>

namespace testkit {

class MenuSaveFolder {
public:
    MenuSaveFolder();
    ~MenuSaveFolder();
    MenuSaveFolder(const MenuSaveFolder&) = delete;
    MenuSaveFolder& operator=(const MenuSaveFolder&) = delete;

    // This title's save folder and the previous title's, with a trailing '/'.
    const std::string& Saves() const { return m_Saves; }
    const std::string& PrevSaves() const { return m_PrevSaves; }
    // The program folder (movies lie there), with a trailing '/'.
    std::string Game() const { return m_Root + "/game/"; }

private:
    std::string m_Root, m_Saves, m_PrevSaves, m_SavedProgramDir;
};

}  // namespace testkit
