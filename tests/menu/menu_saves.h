// Save files for the menu tests, written in code: this title's game-state
// images (chapter, place, play time, party, clear flag) and the previous
// title's records, in any size.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "menu/carry_over.h"
#include "menu/save_list.h"
#include "script/game_state.h"

namespace menutest {

// What a test wants in a save; the defaults make an ordinary one that is not cleared.
struct SaveSpec {
    int chapter = 1;
    int place = 5;
    DWORD playMs = 3723000;  // 1:02:03
    bool clear = false;
    BYTE episode = 255;
    std::vector<DWORD> party = {0, 1, 255, 255};
    WORD level = 7;
    WORD thumbnailPixel = 0xF0F0;
};

inline std::unique_ptr<SGameState> MakeSave(const SaveSpec& s)
{
    auto p = std::make_unique<SGameState>();
    // Fields the spec does not name are zero.
    std::memset(static_cast<void*>(p.get()), 0, sizeof(SGameState));
    p->m_nScriptValue = s.chapter;
    p->m_nPlaceId = s.place;
    p->m_dwPlayTime = s.playMs;
    p->m_bySysWork66 = s.episode;
    // At most four members are taken; a shorter list leaves the remaining places at 0, not 255.
    for (size_t i = 0; i < s.party.size() && i < 4; ++i)
        p->m_dwParty[i] = s.party[i];
    for (SChrStatus& c : p->m_ChrStatus)
        c.m_wLevel = s.level;
    for (WORD& w : p->m_wThumbnail)
        w = s.thumbnailPixel;
    // Done last, because a cleared save replaces the spec's place and chapter with fixed ones. The
    // flag is one bit in a byte array: a flag number of 10 would be bit 2 of byte 1.
    if (s.clear) {
        p->m_byScenarioFlags[SCENARIO_FLAG_CLEARED / 8] |= 1 << (SCENARIO_FLAG_CLEARED % 8);
        p->m_nPlaceId = 349;
        p->m_nScriptValue = 8;
    }
    return p;
}

// A failed assertion returns from this helper only; the calling test goes on.
inline void WriteBytes(const std::string& path, const void* p, size_t n)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
    ASSERT_TRUE(f.good()) << path;
}

// The folder needs its trailing separator, as the file name is simply appended. A size below the
// state's cuts the image short, and a larger one is filled with zeros.
inline void WriteSave(const std::string& folder, int page, int slot, const SaveSpec& s = {}, size_t size = SAVE_FILE_SIZE)
{
    auto p = MakeSave(s);
    // The extra byte keeps the buffer from being empty at size 0; it is not written.
    std::vector<BYTE> bytes(size + 1, 0);
    std::memcpy(bytes.data(), p.get(), std::min(size, sizeof(SGameState)));
    WriteBytes(folder + MakeSaveFileName(page, slot), bytes.data(), size);
}

// A previous-title record: chapter, place, party, levels, clear bit.
inline std::vector<BYTE> MakePrevSave(bool clear, DWORD chapter = 9, DWORD place = 299)
{
    std::vector<BYTE> b(PREV_SAVE_FILE_SIZE, 0);
    // Copied by bytes, so an offset need not be aligned.
    auto put = [&](DWORD at, DWORD v) { std::memcpy(&b[at], &v, 4); };
    put(PREV_STATE_CHAPTER, chapter);
    put(PREV_STATE_PLACE, place);
    put(PREV_STATE_PLAY_TIME, 61000);
    put(PREV_STATE_PARTY, 3);
    put(PREV_STATE_PARTY + 4, 17);
    put(PREV_STATE_PARTY + 8, 255);
    put(PREV_STATE_PARTY + 12, 40);
    // Levels run from 10 to 28, so a wrong record shows up as a wrong level.
    for (int c = 0; c < 19; ++c) {
        const WORD lv = static_cast<WORD>(10 + c);
        std::memcpy(&b[PREV_STATE_STATUS + 60 * c], &lv, 2);
    }
    if (clear)
        b[PREV_STATE_PROGRESS] |= 0x40;
    // The bytes count up and wrap at 256, which makes a shifted picture visible.
    for (size_t i = 0; i < 38400; ++i)
        b[PREV_STATE_THUMBNAIL + i] = static_cast<BYTE>(i);
    return b;
}

// Sets a file's write time (seconds since 1970).
inline void SetWriteTime(const std::string& path, time_t t)
{
    // Access and write time are both set, with no fraction of a second.
    struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

}  // namespace menutest
