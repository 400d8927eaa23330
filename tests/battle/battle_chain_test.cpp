// Chain crafts: who may join, what the members pay, the combination
// look-up over both lists, the member limit and the pacing of the joint
// attack.
#include <gtest/gtest.h>

#include <vector>

#include "battle/battle_turn.h"
#include "battle/battle_placeholders.h"
#include "script/data_table.h"
#include "testkit/battle_fixture.h"
#include "testkit/bytes.h"

namespace {

using testkit::BattleFixture;
using testkit::BtMagic;

// A party of four able to join chains (each with a chain craft and 100 CP),
// an enemy 8, and the chain craft records 140-142 (up to 4 members).
struct ChainScene {
    BattleFixture fx;
    ChainScene()
    {
        fx.SetMagic({{1, {.area = 4, .reach = 100}},
                     {140, {.area = 4, .reach = 100, .charge = 4, .delay = 10}},
                     {141, {.area = 4, .reach = 100, .charge = 4, .delay = 10}},
                     {142, {.area = 4, .reach = 100, .charge = 4, .delay = 10}}});
        for (int n = 0; n < 4; ++n) {
            SBtObjWork& p = fx.Obj(n, BTF_PARTY);
            p.wChrId = static_cast<WORD>(n);
            p.Status.m_wCP = 100;
            // Byte 6 of the first craft entry is what lets a member join: the "no chain craft"
            // case puts 90 there and is refused.
            p.CraftUse[0].byData[6] = 140;
            p.wAiType = 255;
        }
        SBtObjWork& e = fx.Obj(8, BTF_ENEMY);
        (void)e;
        g_Battle.m_nActor = 0;
        g_BtObjWork[0].wActType = BTC_CHAIN;
        // The actor starts on 141, but execution settles the record by member count: a chain of
        // three keeps 141, while the actor alone ends up with 140.
        g_BtObjWork[0].wUseMagic = 141;
        // The member list lives in the global g_Battle, so the scene empties it before a test adds
        // members with AddChainChr.
        g_Battle.ClearChain();
    }
};

// ---- joining ----

TEST(BattleChain, JoinRules)
{
    struct Case {
        const char* what;
        void (*setup)(SBtObjWork&);
        bool expected;
    };
    const Case cases[] = {
        {"able member", [](SBtObjWork&) {}, true},
        {"absent", [](SBtObjWork& p) { p.wFlags |= BTF_ABSENT; }, false},
        {"AI ally", [](SBtObjWork& p) { p.wFlags |= BTF_GUEST; }, false},
        {"asleep", [](SBtObjWork& p) { SetCondition(&p, COND_SLEEP, 2, 0); }, false},
        {"CP below the second place's 30", [](SBtObjWork& p) { p.Status.m_wCP = 29; }, false},
        {"CP exactly 30", [](SBtObjWork& p) { p.Status.m_wCP = 30; }, true},
        {"no chain craft", [](SBtObjWork& p) { p.CraftUse[0].byData[6] = 90; }, false},
        {"character 6 in the dark world", [](SBtObjWork& p) {
             p.wChrId = 6;
             g_GameState.m_dwFlags2 |= 0x8;
         }, false},
    };
    for (const Case& c : cases) {
        ChainScene s;
        // Cleared before and after the case, because the dark world row sets a bit in global state
        // that must not reach another row or test.
        g_GameState.m_dwFlags2 = 0;
        // Object 0 takes the first place, so object 1 is asked the price of the second: 29 CP is
        // refused and 30 is enough.
        AddChainChr(0);
        SBtObjWork& p = g_BtObjWork[1];
        c.setup(p);
        EXPECT_EQ(g_Battle.CanJoinChain(&p, GetBattleMagicData(&p, 141)), c.expected) << c.what;
        g_GameState.m_dwFlags2 = 0;
    }
}

TEST(BattleChain, FreeJoinsUnderTheDebugSwitch)
{
    ChainScene s;
    g_dwDebugFlags = BTDBG_FREE_EP;
    AddChainChr(0);
    // With 0 CP the member is below the 30 asked for the second place, so a yes has to come from
    // the debug switch.
    g_BtObjWork[1].Status.m_wCP = 0;
    EXPECT_TRUE(g_Battle.CanJoinChain(&g_BtObjWork[1], GetBattleMagicData(&g_BtObjWork[1], 141)));
    g_dwDebugFlags = 0;
}

TEST(BattleChain, CandidatesAreBoundByTheCraftsMemberCount)
{
    ChainScene s;
    AddChainChr(0);
    // The record's word at 12 bounds the list at 4 members: 1, 2 and 3 may join.
    g_Battle.ListChainCandidates();
    std::vector<int> seen;
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i)
        seen.push_back(ObjIndex(g_Battle.m_pCandidate[i]));
    // Order counts here as well as content. Object 0 is absent because it already holds a place in
    // the chain.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    AddChainChr(1);
    AddChainChr(2);
    AddChainChr(3);
    g_Battle.ListChainCandidates();
    // An empty list passes, and so do numbers from BT_ENEMY_FIRST up. What must not remain is a
    // party partner.
    for (int i = 0; i < g_Battle.m_sCandidateCount; ++i)
        EXPECT_GE(ObjIndex(g_Battle.m_pCandidate[i]), BT_ENEMY_FIRST) << "a full chain offers no partner";
}

TEST(BattleChain, NinthMemberIsRefused)
{
    ChainScene s;
    // Nine additions cycle through four objects (0 to 3, 0 to 3, then 0), so the same object is
    // added more than once and the limit is on places, not on distinct members.
    for (int i = 0; i < 9; ++i)
        AddChainChr(i % 4);
    EXPECT_EQ(g_Battle.m_sChainCount, BT_CHAIN_MAX);
}

TEST(BattleChain, ThreeMembersPayAndPlayTheirScript)
{
    ChainScene s;
    for (int n : {0, 1, 2})
        AddChainChr(n);
    g_BtObjWork[0].wTarget[0] = 8;
    g_BtObjWork[0].byTargetNum = 1;
    g_Battle.m_nMode = BTM_CHAIN_EXEC;
    g_Battle.m_nStep = 0;
    g_Battle.BtModeChainExec();
    // The price rises by 10 with each place: 20, 30 and 40 out of 100 CP leave 80, 70 and 60. The
    // single pass above has already taken it from all three.
    EXPECT_EQ(g_BtObjWork[0].Status.m_wCP, 80);
    EXPECT_EQ(g_BtObjWork[1].Status.m_wCP, 70);
    EXPECT_EQ(g_BtObjWork[2].Status.m_wCP, 60);
    for (int n : {0, 1, 2}) {
        SBtObjWork& m = g_BtObjWork[n];
        EXPECT_EQ(m.wUseMagic, 141);
        EXPECT_EQ(m.wTarget[0], 8) << "members take the actor's targets";
        // Dropping earlier entries makes sure that the script read from the back below was started
        // by this member.
        s.fx.scripts.clear();
        g_Battle.SetActionType(14, &m);
        g_Battle.ActTogether(&m);
        ASSERT_FALSE(s.fx.scripts.empty());
        EXPECT_EQ(s.fx.scripts.back(), (std::pair<int, int>{n, 31}));
        // The first call started script 31; this second one finds it idle and moves the member on
        // to action 24.
        g_Battle.ActTogether(&m);
        EXPECT_EQ(m.wActNo, 24) << "the joint attack settles once its script is idle";
    }
    EXPECT_EQ(g_Battle.m_bActed, 1);
}

TEST(BattleChain, TheActorAloneRunsAsTheTwoMemberCraft)
{
    ChainScene s;
    AddChainChr(0);
    g_Battle.m_nMode = BTM_CHAIN_EXEC;
    g_Battle.m_nStep = 0;
    g_Battle.BtModeChainExec();
    // A lone actor falls back from 141 to 140 and pays just the first place's 20 CP.
    EXPECT_EQ(g_BtObjWork[0].wUseMagic, 140);
    EXPECT_EQ(g_BtObjWork[0].Status.m_wCP, 80);
}

// ---- combination look-up ----

// A chain table: an ordered and an unordered list, each of the given
// records (characters and byte 10), ended by four 255s.
void SetChainTable(const std::vector<std::pair<std::vector<WORD>, BYTE>>& ordered,
                   const std::vector<std::pair<std::vector<WORD>, BYTE>>& unordered)
{
    // Static, so that the bytes outlive this call and the table handed over at the end stays valid
    // for the look-ups that follow.
    static std::vector<uint8_t> s_Table;
    s_Table.assign(8, 0);
    const auto list = [&](const std::vector<std::pair<std::vector<WORD>, BYTE>>& l) {
        const size_t at = s_Table.size();
        // Runs one pass beyond the last record; that extra pass writes the end record, whose four
        // characters are all 255.
        for (size_t i = 0; i <= l.size(); ++i) {
            std::vector<uint8_t> r(24, 0);
            for (int k = 0; k < 4; ++k) {
                // Places beyond the named characters are filled with 255, so {4, 2} is stored as
                // 4, 2, 255, 255, each a word with the low byte first from offset 2.
                const WORD c = i < l.size() && k < static_cast<int>(l[i].first.size()) ? l[i].first[k] : 255;
                r[2 + 2 * k] = static_cast<uint8_t>(c);
                r[3 + 2 * k] = static_cast<uint8_t>(c >> 8);
            }
            if (i < l.size())
                r[10] = l[i].second;
            s_Table.insert(s_Table.end(), r.begin(), r.end());
        }
        return static_cast<WORD>(at);
    };
    // The lists follow the 8-byte header, and their offsets go into its first two words. With one
    // ordered record, that record and its end record take 48 bytes, so the offsets are 8 and 56.
    const WORD o = list(ordered);
    const WORD u = list(unordered);
    s_Table[0] = static_cast<uint8_t>(o);
    s_Table[1] = static_cast<uint8_t>(o >> 8);
    s_Table[2] = static_cast<uint8_t>(u);
    s_Table[3] = static_cast<uint8_t>(u >> 8);
    // The pointer is taken after the last insertion, since growing the vector may move its
    // storage.
    SetTextTable(T_CHAIN, s_Table.data(), static_cast<DWORD>(s_Table.size()));
}

TEST(BattleChain, CombinationLookUp)
{
    ChainScene s;
    SetChainTable({{{4, 2}, 1}}, {{{5, 3}, 2}, {{2, 4, 7}, 3}});
    struct Case {
        std::vector<WORD> chars;
        int byte10;  // -1 none
    };
    const Case cases[] = {
        {{4, 2, 255, 255}, 1},   // ordered, in order
        {{2, 4, 255, 255}, -1},  // ordered needs the order; the unordered one names three
        {{3, 5, 255, 255}, 2},   // unordered, either order
        {{5, 3, 255, 255}, 2},
        {{7, 4, 2, 255}, 3},
        {{7, 4, 2, 9}, -1},      // one member more than named
        {{5, 255, 255, 255}, -1},
    };
    for (const Case& c : cases) {
        const BYTE* r = g_Battle.FindChainCombo(c.chars.data());
        EXPECT_EQ(r ? r[10] : -1, c.byte10) << c.chars[0] << "," << c.chars[1] << "," << c.chars[2];
    }
}

TEST(BattleChain, EmptyOrCutTableFindsNothing)
{
    ChainScene s;
    // These two characters match the ordered record of the test above, so finding nothing here is
    // due to the table.
    const WORD chars[4] = {4, 2, 255, 255};
    SetTextTable(T_CHAIN, nullptr, 0);
    EXPECT_EQ(g_Battle.FindChainCombo(chars), nullptr);
    // Lists that run past the block's end without an end record.
    static const uint8_t kCut[] = {4, 0, 4, 0, 1, 2, 4, 0, 2};
    // Both offsets are 4, which leaves five bytes of a 24-byte record. Its first character reads 4
    // and matches, but the second is cut after its low byte 2, so the look-up must check the size
    // before it reads on.
    SetTextTable(T_CHAIN, kCut, sizeof(kCut));
    EXPECT_EQ(g_Battle.FindChainCombo(chars), nullptr);
}

// ---- pacing of the joint attack ----

TEST(BattleChain, MembersStart650MsApartTheLastTwoTogether)
{
    for (int nCount : {1, 2, 3, 4}) {
        ChainScene s;
        for (int n = 0; n < nCount; ++n)
            AddChainChr(n);
        g_Battle.m_nStep = 6;
        g_Battle.m_nChainPos = 0;
        g_Battle.m_fChainTimer = 0.0f;
        // A start of -1 marks a member that has not yet entered action 14, so just the first pass
        // in it is recorded.
        std::vector<float> start(nCount, -1.0f);
        float t = 0.0f;
        g_fBtFrameTime = 10.0f;
        // 400 passes of 10 ms cover 4000 ms, well past the latest expected start of 1300 ms, and
        // keep the loop finite if the step does not advance.
        for (int i = 0; i < 400 && g_Battle.m_nStep == 6; ++i) {
            g_Battle.StartChainCraft();
            for (int n = 0; n < nCount; ++n)
                if (start[n] < 0 && g_BtObjWork[n].wActNo == 14)
                    start[n] = t;
            t += g_fBtFrameTime;
        }
        EXPECT_EQ(g_Battle.m_nStep, 7u);
        for (int n = 0; n < nCount; ++n) {
            EXPECT_EQ(g_BtObjWork[n].byChainPos, n);
            // Four members start at 0, 650, 1300 and 1300 ms, three at 0, 650 and 650, and two
            // both at 0. For a lone member nCount - 2 is -1, which the max lifts to 0. The
            // tolerance below is one pass.
            const float expected = 650.0f * std::max(0, std::min(n, nCount - 2));
            EXPECT_NEAR(start[n], expected, 10.0f) << nCount << " members, member " << n;
        }
        g_fBtFrameTime = 0.0f;
    }
}

}  // namespace

namespace {

// The whole staging of a two-member chain over passes: a combination's
// values hold the chain craft's record only while the chain plays.
TEST(BattleChain, StagingPutsTheCombinationsValuesBack)
{
    ChainScene s;
    // The scene gives objects 0 and 1 the characters 0 and 1, and they are added in that order, as
    // this ordered record requires.
    SetChainTable({{{0, 1}, 0x5A}}, {});
    // Two members play record 140. The pointer leads into the live record, so reads through it
    // show the value being replaced and put back.
    BYTE* r = const_cast<BYTE*>(GetMagicData(140));
    ASSERT_NE(r, nullptr);
    const BYTE byBefore = r[7];
    for (int n : {0, 1})
        AddChainChr(n);
    g_BtObjWork[0].wTarget[0] = 8;
    g_BtObjWork[0].byTargetNum = 1;
    g_Battle.m_nMode = BTM_CHAIN_EXEC;
    g_Battle.m_nStep = 0;
    g_fBtFrameTime = 50.0f;
    bool bSeen = false;
    for (int i = 0; i < 400 && g_Battle.m_nMode == BTM_CHAIN_EXEC; ++i) {
        g_Battle.BtModeChainExec();
        // Latched on each pass, because the byte is back at its old value by the time the loop
        // ends.
        bSeen = bSeen || r[7] == 0x5A;
        // The members' own actions are advanced beside the chain mode, since the test calls both
        // by hand to bring them to action 24.
        for (int n : {0, 1})
            g_Battle.UpdateAction(&g_BtObjWork[n]);
    }
    g_fBtFrameTime = 0.0f;
    EXPECT_EQ(g_Battle.m_nMode, static_cast<DWORD>(BTM_ACTION));
    EXPECT_TRUE(bSeen) << "the combination's byte held the record while the chain played";
    EXPECT_EQ(r[7], byBefore) << "and was put back at its end";
    for (int n : {0, 1})
        EXPECT_EQ(g_BtObjWork[n].wActNo, 24) << "both members attacked";
}

}  // namespace
