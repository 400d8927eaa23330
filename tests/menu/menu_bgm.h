// A music player that records what the screens ask of it.
#pragma once

#include <string>
#include <vector>

#include "core/bgm.h"

namespace menutest {

struct RecordingBgm : CBgmPlayer {
    std::vector<std::string> calls;
    bool Play(int nNo) override
    {
        calls.push_back("play " + std::to_string(nNo));
        return CBgmPlayer::Play(nNo);
    }
    void FadeOut(int nNo, int nMs) override
    {
        calls.push_back("fade " + std::to_string(nNo) + " " + std::to_string(nMs));
        m_nBgmNo = nNo;
    }
    void Stop() override
    {
        calls.push_back("stop");
        CBgmPlayer::Stop();
    }
    bool WaitBgm() override { return m_nBgmNo == -1; }
};

}  // namespace menutest
