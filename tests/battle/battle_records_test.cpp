/*
 * Checks the life of a battle object's records and the links between the battle and its
 * neighbours. Clearing must leave a slot absent, with empty lists and its own display record, and
 * releasing must free what the slot owns and still work on an empty slot. The hook tests cover
 * both directions: neutral answers when no hook is set, and item and help lookups that read the
 * running battle. The tests share the global battle records, which BattleFixture prepares.
 */
#include <gtest/gtest.h>

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "render/obj_file.h"
#include "script/chr_status.h"
#include "script/item_rules.h"
#include "testkit/battle_fixture.h"
#include "ui/help_window_text.h"

namespace {

using testkit::BattleFixture;

// Slots 0 and 18 are the ends of the range with a script block of its own, 19 and 20 the first
// ones beyond it.
struct ClearCase {
    int n;
    bool bHasScriptBlock;
};

class BattleRecordClear : public ::testing::TestWithParam<ClearCase> {};

TEST_P(BattleRecordClear, ClearLeavesAnAbsentSlotWithEmptyListsAndItsOwnDisplay)
{
    BattleFixture fx;
    const ClearCase c = GetParam();
    SBtObjWork& o = fx.Obj(c.n, BTF_ENEMY);
    // The slot is dirtied first, so the checks see values that clearing wrote and not ones that
    // happened to be there.
    o.wTarget[3] = 2;
    o.byTargetNum = 4;
    o.Cond[5].dwKind = COND_STR_UP;
    if (c.n < BT_SCRIPT_OBJ_COUNT)
        g_Battle.m_ScriptBlock[c.n].byData[100] = 7;
    g_Battle.m_ScriptBlock[19].byData[100] = 9;

    g_Battle.ClearObjWork(c.n);
    g_Battle.ClearDisp(c.n);

    EXPECT_EQ(o.ChrNo, c.n);
    EXPECT_EQ(o.wFlags, BTF_ABSENT);
    EXPECT_EQ(o.wFlags2, 0);
    EXPECT_EQ(o.wChrId, 255);
    EXPECT_EQ(o.wTransform, 255);
    EXPECT_EQ(o.wActType, 0xFFFF);
    EXPECT_EQ(o.wHpLink, 255);
    EXPECT_EQ(o.wTarget2, 255);
    EXPECT_EQ(o.wWalkToward, 255);
    EXPECT_EQ(o.byTargetNum, 0);
    for (WORD w : o.wTarget)
        EXPECT_EQ(w, 255);
    for (const SBtCondition& s : o.Cond)
        EXPECT_EQ(s.dwKind, 0u);
    EXPECT_EQ(o.szName[0], '\0');
    // The link to the display record survives the clearing, and d.pObj below has to point back to
    // the same object.
    EXPECT_EQ(o.pDisp, &g_BtChrDisp[c.n]);
    // Only objects 0-18 own a script block; block 19 is the magic scripts.
    if (c.bHasScriptBlock) {
        EXPECT_EQ(g_Battle.m_ScriptBlock[c.n].byData[100], 0);
    }
    EXPECT_EQ(g_Battle.m_ScriptBlock[19].byData[100], 9);

    const SBtChrDisp& d = g_BtChrDisp[c.n];
    EXPECT_EQ(d.Chr.m_wKind, 0x2180);
    EXPECT_FLOAT_EQ(d.Chr.m_vScale[1], 1.0f);
    EXPECT_FLOAT_EQ(d.Chr.m_fFadeAlpha, 255.0f);
    EXPECT_EQ(d.byColor[0], 128);
    EXPECT_EQ(d.byColor[15], 189);
    EXPECT_DOUBLE_EQ(d.dDepth, 15.0);
    EXPECT_FLOAT_EQ(d.fScaleFactor[1], 1.3f);
    EXPECT_EQ(d.pObj, &o);
}

INSTANTIATE_TEST_SUITE_P(Slots, BattleRecordClear,
                         ::testing::Values(ClearCase{0, true}, ClearCase{18, true}, ClearCase{19, false},
                                           ClearCase{20, false}));

TEST(BattleRecords, DisplayRecordBeginsWithTheFieldCharacter)
{
    // Field code takes an SFieldChr pointer, so the character must sit at offset 0 for both
    // addresses to be equal.
    static_assert(offsetof(SBtChrDisp, Chr) == 0);
    SFieldChr* p = &g_BtChrDisp[3].Chr;
    EXPECT_EQ(static_cast<void*>(p), static_cast<void*>(&g_BtChrDisp[3]));
}

TEST(BattleRecords, ReleasingTwiceFreesOnlyOnce)
{
    BattleFixture fx;
    SBtObjWork& o = fx.Obj(9, BTF_ENEMY);
    // Both buffers come from new and pass to the slot: ReleaseBtObjWork frees them and nulls the
    // pointers, which is what makes a second call harmless.
    g_BtChrDisp[9].pModel[2] = new CObjFile();
    o.pChipBuf[0] = new BYTE[64];
    o.Status.m_dwCondition = COND_STR_UP;
    o.Cond[0].dwKind = COND_STR_UP;

    ReleaseBtObjWork(9);
    EXPECT_EQ(o.wFlags, BTF_ABSENT);
    EXPECT_EQ(g_BtChrDisp[9].pModel[2], nullptr);
    EXPECT_EQ(o.pChipBuf[0], nullptr);
    EXPECT_EQ(o.Cond[0].dwKind, 0u);
    // A second release finds nothing to free (the sanitizer would report
    // a double free).
    ReleaseBtObjWork(9);
    EXPECT_EQ(o.wFlags, BTF_ABSENT);
    EXPECT_EQ(g_BtChrDisp[9].Chr.m_wKind, 0x2180);
}

TEST(BattleHooks, UnsetEntriesAnswerNeutrally)
{
    BattleFixture fx;
    // Emptied after the fixture is built, because the fixture may install doubles of its own.
    g_BtScriptHooks = {};
    g_BtTurnHooks = {};
    g_BtPopupHooks = {};
    g_BtHudHooks = {};
    g_BtMenuHooks = {};
    // The neutral answers let callers carry on: scripts count as idle, 255 means no head object,
    // and BtKeepTutorialCp hands back the 7 it was given.
    EXPECT_TRUE(BtIsScriptIdle(0, 0));
    EXPECT_EQ(BtGetBonusHeadKind(), 0);
    EXPECT_EQ(BtGetHeadObj(), 255);
    EXPECT_EQ(BtGetCraftLearnLevel(0, 100), 999);
    EXPECT_EQ(BtKeepTutorialCp(0, 7), 7);
    // Rules that show things still run.
    SBtObjWork& a = fx.Obj(0, BTF_PARTY);
    SBtObjWork& t = fx.Obj(8, BTF_ENEMY);
    g_Battle.ApplyHpDamage(&t, &a, 10);
    EXPECT_EQ(t.Status.m_nHP, 90);
}

TEST(BattleHooks, InstallLetsTheLowerLibrariesReadTheBattle)
{
    BattleFixture fx;
    fx.SetMagic({{5, {}}});
    SBtObjWork& o = fx.Obj(2, BTF_PARTY);
    o.wQuartz[4].m_wQuartz = 650;
    o.wEquip[3] = 321;
    // While a battle runs the quartz and equipment searches name objects.
    EXPECT_TRUE(IsQuartzSet(2, 650));
    EXPECT_FALSE(IsQuartzSet(3, 650));
    EXPECT_TRUE(IsEquipped(2, 321));

    o.OwnCraftText[1].szHelp[0] = 'H';
    // Help number 1001 leads to entry 1 of the actor's own craft texts, so the answer depends on
    // whose turn it is; with no actor there is no text.
    g_Battle.m_nActor = 2;
    EXPECT_STREQ(GetCurActorMagicHelp(1001), "H");
    g_Battle.m_nActor = -1;
    EXPECT_EQ(GetCurActorMagicHelp(1001), nullptr);
}

} // namespace
