// The episode notebook over the recording fake device: quests and memos
// built in code, the picture sheet in a mounted archive, the game state's
// quest records; tabs, entries, marks, texts, the remembered tab and row,
// and the page turns on the manual clock.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "core/frame_util.h"
#include "menu/menu_hooks.h"
#include "menu/notebook.h"
#include "render/texture_cache.h"
#include "mounted_archives.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "testkit/data_table_writer.h"
#include "ui/ui_fixture.h"

namespace {

constexpr int kInvA = 1;      // investigation, kind 3, sort 5
constexpr int kInvB = 2;      // investigation, kind 3, sort 1
constexpr int kEpisode = 3;   // episode, kind 12, reward 0xFFFF
constexpr int kNewKind = 4;   // kind 5, listed only when a test says so
constexpr int kEpisode2 = 5;  // episode, kind 12, reward 500
// The kind has more quests than a tab can list, which tests the cut at the entry limit.
constexpr int kManyFirst = 10;  // 30 quests of kind 7, sort keys falling
constexpr int kManyCount = 30;
constexpr WORD kPicturePixel = 0xF48C;

// The notebook runs its own loop until it is cancelled, so a test queues keys and probes first and
// then opens it. StepInput feeds them in one at a time. The quest and memo tables, the archive and
// the game state are all built here and undone in TearDown.
class NotebookTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        SetMenuScreenSoundPlayer(RecordSound);
        SetMenuInputReader(StepInput);
        s_pTest = this;
        // The global state is copied aside and then zeroed, so quests start without flags and only
        // those set below are listed.
        m_SavedState = std::make_unique<SGameState>(g_GameState);
        std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
        testkit::ArchiveWriter w;
        // Empty entries fill numbers 0 to 31, which puts the sheet at entry 0x20 of its archive.
        for (int i = 0; i < 0x20; ++i)
            w.AddEmpty(0x20, "E" + std::to_string(i) + ".DAT");
        w.Add(0x20, "SHEET.DAT", std::vector<uint8_t>(256 * 256 * 2, 0xFF));
        // Episode picture 0 in one colour; picture 1 (the second episode's) is missing.
        for (DWORD i = 0; i < (SCHEDULE_EPISODE_PICTURE_FIRST & 0xFFFF); ++i)
            w.AddEmpty(0x24, "E" + std::to_string(i) + ".DAT");
        std::vector<uint8_t> picture(SCHEDULE_EPISODE_PICTURE_W * SCHEDULE_EPISODE_PICTURE_H * 2);
        for (size_t i = 0; i < picture.size(); i += 2) {
            // Pixels are 16 bits wide with the low byte first.
            picture[i] = kPicturePixel & 0xFF;
            picture[i + 1] = kPicturePixel >> 8;
        }
        w.Add(0x24, "EPISODE0.DAT", picture);
        // The mount writes the archives and reads their directories at once, so it has to come
        // after the last entry is added.
        m_pMount = std::make_unique<MountedArchives>(w);
        SetTextureLoadBuffer(m_LoadBuffer.data(), static_cast<DWORD>(m_LoadBuffer.size()));

        std::vector<testkit::QuestRecord> quests = {
            {kInvA, 1, 3, 255, 5, 0, "InvestigationA", "Text A", {"Step 0", "Step 1"}},
            {kInvB, 2, 3, 255, 1, 0, "InvB", "Text B", {}},
            {kEpisode, 3, 12, 0, 0, 0xFFFF, "Episode", "", {"line", "place", "question", "answer", "contents", "bonus", "Title"}},
            {kNewKind, 4, 5, 255, 0, 0, "New", "", {}},
            {kEpisode2, 5, 12, 1, 1, 500, "Episode2", "", {}},
        };
        // Sort keys fall as quest numbers rise: quest 10 has key 100 and quest 39 has key 71. The
        // listing must therefore run backwards through the numbers.
        for (int i = 0; i < kManyCount; ++i)
            quests.push_back({kManyFirst + i, static_cast<uint16_t>(kManyFirst + i), 7, 255,
                              static_cast<uint8_t>(100 - i), 0, "Many" + std::to_string(i), "", {}});
        // The table bytes are members so that the pointers given to SetTextTable stay valid for
        // the whole test.
        m_Quests = testkit::QuestTable(quests);
        SetTextTable(T_QUEST, m_Quests.data(), static_cast<DWORD>(m_Quests.size()));
        m_Memos = testkit::MemoTable({{0, "Record"}, {1, "\x82\xA0\x82\xA0\x82\xA0\x82\xA0\x82\xA0"}, {30, "Battles"}, {50, "Top"}, {52, "Two"}}, 70);
        SetTextTable(T_MEMO, m_Memos.data(), static_cast<DWORD>(m_Memos.size()));
        for (int q : {kInvA, kInvB, kEpisode, kEpisode2})
            g_GameState.m_Quest[q].m_wFlags = 0x02;
        // Replaces the 0x02 set just above. Together with 0x04 below, this gives three different
        // flags that each list a quest.
        g_GameState.m_Quest[kInvB].m_wFlags = 0x10;
        for (int i = 0; i < kManyCount; ++i)
            g_GameState.m_Quest[kManyFirst + i].m_wFlags = 0x04;
    }
    void TearDown() override
    {
        // The windows go first, while the tables and the archive they draw from are still there.
        for (CWindow* w : std::initializer_list<CWindow*>{&g_ScheduleList, &g_ScheduleLeft, &g_ScheduleRight, &g_ScheduleBack}) {
            w->Reset();
            RemoveWindow(w);
        }
        g_Schedule = SScheduleState{};
        // The mount's destructor also clears the text tables, so no table pointer outlives the
        // bytes held in this fixture.
        m_pMount.reset();
        SetTextureLoadBuffer(nullptr, 0);
        g_GameState = *m_SavedState;
        SetMemoTableSelector(1);
        SetMenuScreenSoundPlayer(nullptr);
        s_pTest = nullptr;
        UiTest::TearDown();
    }

    // ---- the script: held words, waits for the list, probes ----
    struct SStep {
        DWORD dwKeys = 0;
        // While this answers false the step stays at the front of the queue and no key is sent. An
        // empty function means no wait.
        std::function<bool()> until;
        std::function<void()> probe;
    };
    // Called for the notebook's input; it takes at most one step per call and returns that step's
    // keys.
    static DWORD StepInput(CWindow*)
    {
        NotebookTest* t = s_pTest;
        // If the script runs out without closing the notebook, the loop would go on for good; the
        // exception ends it after 20000 reads.
        if (++t->m_nSteps > 20000)
            throw std::runtime_error("the notebook did not end");
        if (t->m_Steps.empty())
            return 0;
        if (t->m_Steps.front().until && !t->m_Steps.front().until())
            return 0;
        // The step leaves the queue before its probe runs, so a probe sees only the steps still to
        // come.
        SStep s = std::move(t->m_Steps.front());
        t->m_Steps.pop_front();
        if (s.probe)
            s.probe();
        return s.dwKeys;
    }
    // Queues four steps: wait until the list is open and neither gliding nor closing, one read
    // without keys, the key itself, and one read with it released. The release makes a second
    // press of the same key count as new, as the three Downs in a row need.
    void Key(DWORD dwKey)
    {
        const auto ready = [] {
            const WORD s = g_ScheduleList.GetState();
            return (s & WINDOW_OPEN) && !(s & (WINDOW_GLIDE | WINDOW_CLOSING));
        };
        m_Steps.push_back({0, ready, nullptr});
        m_Steps.push_back({0, nullptr, nullptr});
        m_Steps.push_back({dwKey, nullptr, nullptr});
        m_Steps.push_back({0, nullptr, nullptr});
    }
    void Probe(std::function<void()> fn) { m_Steps.push_back({0, nullptr, std::move(fn)}); }
    // Gives the position of a kind in the current tabs, or -1 when it has none.
    // Schedule_BuildTabs, or an opening of the notebook, must have filled the tabs before.
    int TabOfKind(int nKind) const
    {
        for (int i = 0; i < g_Schedule.nTabCount; ++i)
            if (g_Schedule.nTabs[i] == nKind)
                return i;
        return -1;
    }

    static inline NotebookTest* s_pTest = nullptr;
    std::deque<SStep> m_Steps;
    int m_nSteps = 0;
    std::unique_ptr<SGameState> m_SavedState;
    std::unique_ptr<MountedArchives> m_pMount;
    std::vector<uint8_t> m_Quests, m_Memos;
    std::vector<BYTE> m_LoadBuffer = std::vector<BYTE>(1 << 20);
};

TEST_F(NotebookTest, TabsAreTheFixedPagesAndOnePerListedKindSorted)
{
    Schedule_BuildTabs();
    // Tabs 0 and 1 are the fixed pages. Kinds 3, 7 and 12 follow once each, though kinds 3 and 12
    // have two listed quests apiece.
    EXPECT_EQ(std::vector<int>(g_Schedule.nTabs, g_Schedule.nTabs + g_Schedule.nTabCount),
              (std::vector<int>{0, 1, 3, 7, 12}));
    // Four single quests and the thirty of kind 7 make 34; the quest of the new kind has no flag
    // yet.
    EXPECT_EQ(g_Schedule.nListedCount, 4 + kManyCount);
    // A quest of a new kind becomes listed: its tab is sorted in.
    g_GameState.m_Quest[kNewKind].m_wFlags = 0x08;  // not a listing flag
    Schedule_BuildTabs();
    EXPECT_EQ(g_Schedule.nTabCount, 5);
    // With 0x20 the quest is listed, and kind 5 goes between 3 and 7 rather than at the end.
    g_GameState.m_Quest[kNewKind].m_wFlags = 0x20;
    Schedule_BuildTabs();
    EXPECT_EQ(std::vector<int>(g_Schedule.nTabs, g_Schedule.nTabs + g_Schedule.nTabCount),
              (std::vector<int>{0, 1, 3, 5, 7, 12}));
}

TEST_F(NotebookTest, EntriesFollowTheSortKeyUpTo24AndLabelsAreCut)
{
    Schedule_BuildTabs();
    Schedule_FillEntries(TabOfKind(3));
    ASSERT_EQ(g_Schedule.nEntryCount, 2);
    // InvB has sort key 1 and InvestigationA has 5, so the higher quest number comes first.
    EXPECT_EQ(g_Schedule.nEntries[0], kInvB);
    EXPECT_STREQ(g_Schedule.szLabels[0], "InvB");
    // Labels hold eight bytes, so the 14 letters of the name are cut.
    EXPECT_STREQ(g_Schedule.szLabels[1], "Investig");
    Schedule_FillEntries(TabOfKind(7));
    ASSERT_EQ(g_Schedule.nEntryCount, SCHEDULE_ENTRY_MAX);
    EXPECT_EQ(g_Schedule.nEntries[0], kManyFirst + kManyCount - 1);
    // Entry 0 is quest 39 and entry 23 is quest 16. Quests 10 to 15, with the highest keys, fall
    // past the limit of 24.
    EXPECT_EQ(g_Schedule.nEntries[23], kManyFirst + kManyCount - 24);
    // The fixed tabs list memo rows; a two-byte label keeps whole characters.
    Schedule_FillEntries(0);
    EXPECT_EQ(g_Schedule.nEntryCount, 15);
    EXPECT_STREQ(g_Schedule.szLabels[0], "Record");
    // The memo text is five characters of two bytes; eight bytes keep exactly four of them.
    EXPECT_EQ(std::string(g_Schedule.szLabels[1]), "\x82\xA0\x82\xA0\x82\xA0\x82\xA0");
    Schedule_FillEntries(1);
    EXPECT_EQ(g_Schedule.nEntryCount, 12);
    // The second fixed page goes on where the first ended: rows 0 to 14, then from 15.
    EXPECT_EQ(g_Schedule.nEntries[0], 15);
}

TEST_F(NotebookTest, MarksAndStatusTextsFollowTheFlags)
{
    // The same flag reads differently by kind: 0x08 gives an episode the under-way mark but an
    // investigation none. With 0x10 an investigation has the mark and still shows dashes as its
    // status.
    const struct {
        int nQuest;
        WORD wFlags;
        int nMark;
        const char* pszStatus;
    } cases[] = {
        {kInvA, 0x20, SCHEDULE_MARK_FINISHED, "調査済み"},
        {kInvA, 0x10, SCHEDULE_MARK_UNDER_WAY, "--------"},
        {kInvA, 0x08, SCHEDULE_MARK_NONE, "調査中"},
        {kInvA, 0x02, SCHEDULE_MARK_NONE, "--------"},
        {kEpisode, 0x20, SCHEDULE_MARK_FINISHED, "達成済み"},
        {kEpisode, 0x10, SCHEDULE_MARK_UNDER_WAY, "閲覧済み"},
        {kEpisode, 0x08, SCHEDULE_MARK_UNDER_WAY, "閲覧済み"},
        {kEpisode, 0x02, SCHEDULE_MARK_NONE, "未閲覧  "},
        {kEpisode, 0x00, SCHEDULE_MARK_NONE, "--------"},
    };
    for (const auto& c : cases) {
        // The flag word is assigned whole, so a row tests its flag without those of the row
        // before.
        g_GameState.m_Quest[c.nQuest].m_wFlags = c.wFlags;
        EXPECT_EQ(GetScheduleMark(c.nQuest), c.nMark) << c.nQuest << " " << c.wFlags;
        EXPECT_STREQ(GetScheduleStatusText(c.nQuest), c.pszStatus) << c.nQuest << " " << c.wFlags;
    }
}

TEST_F(NotebookTest, TheRewardShowsOnceReportedWithItsAdjustment)
{
    // The adjustment is added to the reward: 500 and 25 give 525, and 500 less 600 gives -100, so
    // the sum is signed. A reward of 0xFFFF prints 100000 and ignores its adjustment of 40. A flag
    // of 0x08 or a reward of 0 prints dashes.
    const struct {
        int nQuest;
        WORD wFlags;
        SHORT sAdjust;
        const char* pszText;
    } cases[] = {
        {kEpisode, 0x10, 40, "　　　　　   100000"},
        {kEpisode2, 0x10, 25, "　　　　　   525"},
        {kEpisode2, 0x10, -600, "　　　　　   -100"},
        {kEpisode2, 0x08, 25, "　　　　　　 --------"},
        {kInvA, 0x10, 0, "　　　　　　 --------"},  // reward 0
    };
    for (const auto& c : cases) {
        g_GameState.m_Quest[c.nQuest].m_wFlags = c.wFlags;
        g_GameState.m_Quest[c.nQuest].m_sCounterB = c.sAdjust;
        char sz[64];
        EXPECT_STREQ(FormatScheduleReward(c.nQuest, sz), c.pszText) << c.nQuest;
    }
}

// An episode under way or reported has its picture in the top left of the
// right page; before that none, and a picture that cannot be loaded leaves
// the cleared page.
TEST_F(NotebookTest, AnEpisodesPictureIsCopiedOntoTheRightPage)
{
    // The last row has a flag that shows a picture, but its file is not in the archive, so the
    // page has to stay without one.
    const struct {
        int nQuest;
        WORD wFlags;
        bool bShown;
    } cases[] = {
        {kEpisode, 0x02, false}, {kEpisode, 0x08, true}, {kEpisode, 0x10, true}, {kEpisode2, 0x08, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nQuest << " flags " << c.wFlags);
        g_GameState.m_Quest[c.nQuest].m_wFlags = c.wFlags;
        Schedule_DrawPage(c.nQuest);
        CSchedulePage& r = g_ScheduleRight;
        const WORD* pBits = r.LockSurface();
        ASSERT_NE(pBits, nullptr);
        // Index of the picture's bottom right pixel. The pitch counts pixels here, not bytes,
        // since it indexes an array of WORD.
        const int nLast = (SCHEDULE_EPISODE_PICTURE_H - 1) * r.m_nPitch + SCHEDULE_EPISODE_PICTURE_W - 1;
        EXPECT_EQ(pBits[0] == kPicturePixel, c.bShown);
        EXPECT_EQ(pBits[nLast] == kPicturePixel, c.bShown);
        // The pixel just right of that corner must not have the picture's colour, which catches a
        // copy that is too wide.
        EXPECT_NE(pBits[nLast + 1], kPicturePixel) << "the picture's width";
        r.UnlockSurface();
    }
}

TEST_F(NotebookTest, TurnsStartStaggeredAndEndAfterTheirTime)
{
    // Start times have a random part; a fixed seed makes the run repeatable.
    SeedRandom(3);
    Schedule_StartTurns(4, false, false, 10000);
    std::vector<DWORD> starts;
    // A start time of 0 marks a free slot.
    for (DWORD dw : g_Schedule.dwTurnStart)
        if (dw)
            starts.push_back(dw);
    ASSERT_EQ(starts.size(), 4u);
    for (size_t i = 0; i < starts.size(); ++i) {
        // Each turn starts 30 ms before the one ahead of it, less up to 20 ms more at random. Turn
        // 1 therefore lies between 9950 and 9970.
        EXPECT_LE(starts[i], 10000u - 30 * i);
        EXPECT_GT(starts[i], 10000u - 30 * i - 21);
    }
    EXPECT_EQ(Schedule_UpdateTurns(10000), 4);
    // The start times lie at or before 10000, so one full turn time later none is left.
    EXPECT_EQ(Schedule_UpdateTurns(10000 + SCHEDULE_TURN_MS), 0);
    // The slots are a ring.
    Schedule_StartTurns(SCHEDULE_TURN_SLOTS + 2, true, true, 20000);
    // Four turns were started before, so the next slot is 4 + SCHEDULE_TURN_SLOTS + 2, which wraps
    // round to 6 modulo the slot count.
    EXPECT_EQ(g_Schedule.nNextTurn, 6 % SCHEDULE_TURN_SLOTS);
    EXPECT_TRUE(g_Schedule.bTurnBack[0]);
}

// Browsing: a row three further turns four pages; cancel stores the tab;
// the next opening comes back to that tab and row.
TEST_F(NotebookTest, TheNotebookRemembersItsTabAndRow)
{
    Schedule_BuildTabs();
    const int nMany = TabOfKind(7);
    // Value 0 holds the tab to open with, as a position among the tabs and not as a kind.
    g_GameState.m_nNotebookValue[0] = nMany;
    Key(KEY_DOWN);
    Key(KEY_DOWN);
    Key(KEY_DOWN);
    Key(KEY_ENTER);
    std::vector<DWORD> starts;
    // The probe fills starts by reference while Schedule_Open runs, so the vector has to be
    // declared outside it. It runs after Enter, when the turns have begun.
    Probe([&] {
        EXPECT_EQ(g_Schedule.nTab, nMany);
        EXPECT_EQ(g_Schedule.nRow, 3);
        for (DWORD dw : g_Schedule.dwTurnStart)
            if (dw)
                starts.push_back(dw);
    });
    Key(KEY_ESC);
    // Returns only once the queued Escape has closed the notebook; the stored values can be
    // checked after that.
    Schedule_Open(1);
    ASSERT_EQ(starts.size(), 4u);
    // Later turns have earlier start times, so sorting is needed before the unsigned differences
    // are taken.
    std::sort(starts.begin(), starts.end());
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), 30.0, 19.0);
    EXPECT_EQ(g_GameState.m_nNotebookValue[0], nMany);
    // The row is kept per tab, at the tab's position.
    EXPECT_EQ(g_GameState.m_byNotebook[nMany], 3);
    EXPECT_NE(std::find(m_Sounds.begin(), m_Sounds.end(), 18), m_Sounds.end());

    // Queued without a key before it, so it sees the tab and row as the opening restored them.
    Probe([&] {
        EXPECT_EQ(g_Schedule.nTab, nMany);
        EXPECT_EQ(g_Schedule.nRow, 3);
    });
    Key(KEY_RIGHT);
    Probe([&] { EXPECT_EQ(g_Schedule.nTab, nMany + 1); });
    Key(KEY_ESC);
    Schedule_Open(1);
    // Moving to another tab alone is enough for cancel to store it.
    EXPECT_EQ(g_GameState.m_nNotebookValue[0], nMany + 1);

    // A stored tab that is not there opens the record page.
    g_GameState.m_nNotebookValue[0] = 40;
    Probe([&] { EXPECT_EQ(g_Schedule.nTab, 0); });
    Key(KEY_ESC);
    Schedule_Open(1);
    EXPECT_EQ(g_GameState.m_nNotebookValue[0], 0);
}

}  // namespace
