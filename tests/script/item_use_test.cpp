/*
 * Runs the item and field-art code against small hand-built data tables and the global game state,
 * with no scene loaded. Each test starts from the same fixture, puts a few members or flags into a
 * chosen state, makes the call, then reads back the status fields, the item counts and the
 * recorded messages and sounds. Screens that items open are replaced by hook functions that only
 * note the call or hand back a choice. Because the game state, hooks and effect slots are globals,
 * the fixture sets them before each test and takes its own hooks and effect out afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field/camera.h"
#include "render/display_list.h"
#include "render/zsort.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "script/party.h"
#include "script/script.h"
#include "script/script_tables.h"
#include "effect_fixture.h"

using namespace scripttest;

namespace {

// Items: 100 a tonic (kind 14, +30 HP), 101 an EP charge (kind 14, +20 EP),
// 102 a revive (kind 14, flag 0x20, revive + 50 HP), 103 a dish (kind 19,
// +40 HP, then +15 CP), 104 an ingredient (kind 22), 525 the recipe book.
constexpr int TONIC = 100, ETHER = 101, REVIVE = 102, DISH = 103, INGREDIENT = 104;

// Arts: 1 heals 100 HP (cost 10), 2 charges EP, 3 revives (flag 0x20).
Rec Art(int flags, int e1, int e2, int cost, int amount1, int amount2)
{
    // The record starts zeroed, so effect number 0 in the second place leaves the art with one
    // effect. Flags sit in byte 2, the two effect numbers in bytes 6 and 7, and the cost and two
    // amounts in words at 16, 20 and 24.
    Rec r(MAGIC_RECORD_SIZE, 0);
    PutB(r, 2, flags);
    PutB(r, 6, e1);
    PutB(r, 7, e2);
    PutW(r, 16, cost);
    PutW(r, 20, amount1);
    PutW(r, 24, amount2);
    return r;
}

class ItemUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tables.Set(T_NAME, NameTable());
        // The last two lists of a row are byte and word patches given as offset and value. The
        // tonic has effect 3 in byte 5 and 30 in word 14; the dish adds a second effect, 62 in
        // byte 6, with its amount 15 in word 18.
        tables.Items({
            {TONIC, 14, 99, 0, 0, {{5, 3}}, {{14, 30}}},
            {ETHER, 14, 99, 0, 0, {{5, 4}}, {{14, 20}}},
            {REVIVE, 14, 99, 0, 0, {{2, 0x20}, {5, 48}}, {{14, 50}}},
            {DISH, 19, 99, 0, 0, {{5, 3}, {6, 62}}, {{14, 40}, {18, 15}}},
            {INGREDIENT, 22, 99},
            {336, 10, 1},
            {337, 10, 1},
            {ITEM_RECIPE_BOOK, 21, 1},
            {812, 21, 1},
            {900, 21, 1},
            {ITEM_JEWEL, 16, 1},
            {530, 15, 1, 0, 0, {{9, 1}}},
        });
        std::vector<std::pair<Rec, Texts>> cook;
        // A record's position is its recipe number and also its learn flag. Recipes 0 and 2 name
        // the dish in word 36 and recipe 1 the ingredient, so one dish can teach two recipes while
        // the ingredient teaches one.
        for (int n = 0; n < 3; ++n) {
            Rec r(COOK_RECORD_SIZE, 0);
            PutW(r, 36, n == 1 ? INGREDIENT : DISH);
            cook.push_back({r, {{42, "Recipe" + std::to_string(n)}}});
        }
        tables.Set(T_COOK2, PositionalTable(cook));
        // Record 0 is a blank filler: the table is read by position, and the arts under test are
        // numbered from 1.
        tables.Set(T_MAGIC, PositionalTable({{Art(0, 0, 0, 0, 0, 0), {}},
                                             {Art(0, 3, 0, 10, 100, 0), {}},
                                             {Art(0, 4, 0, 5, 30, 0), {}},
                                             {Art(0x20, 48, 0, 5, 10, 0), {}}}));
        // The list gives the characters at party positions 0 to 4. Position and character number
        // part ways after position 1: character 2 stands at position 3 and character 3 at position
        // 4.
        ClearGameState({0, 1, 20, 2, 3});
        g_Script.ClearSlots();  // no scene, so no item-use function
        for (int c = 0; c < CHR_COUNT; ++c) {
            SChrStatus& s = g_GameState.m_ChrStatus[c];
            s.m_nMaxHP = 500, s.m_nHP = 500;
            s.m_wMaxEP = 100, s.m_wEP = 100;
            s.m_wCPMax = 200;
            s.m_wChrNo = static_cast<WORD>(c);
            g_GameState.m_wEquip[c][0] = ITEM_EMPTY_WEAPON;
        }
        // Five of each let a test use an item several times. The recipe book is in the item table
        // but is not handed out, so a test that needs it must add it.
        for (int id : {TONIC, ETHER, REVIVE, DISH, INGREDIENT})
            AddItem(id, 5);
        ResetEffectWorks();
        g_EffectSlot[EFFECT_SLOT_JEWEL] = jewel.Get();
    }
    void TearDown() override
    {
        // The hooks and the effect slot outlive the fixture. The slot must be emptied here, before
        // the jewel member is destroyed, or it would keep a pointer to a dead effect.
        SetItemScreenHooks({});
        ResetEffectWorks();
        g_EffectSlot[EFFECT_SLOT_JEWEL] = nullptr;
    }

    SChrStatus& S(int c) { return g_GameState.m_ChrStatus[c]; }

    TableSet tables;
    NoticeRecorder notices;
    // The effect lasts 3,000 ms, longer than the 1,700 ms countdown of the jewel sequence, so the
    // wait for its end can be seen on its own.
    TestEffect jewel{3000};
};

} // namespace

TEST_F(ItemUseTest, RecoveryItemsAndTheirRefusals)
{
    // One use on character 1. The field "used" serves twice: it is the expected return value and
    // the number of items that must leave the bag, so a refusal is 0 for both.
    struct Case {
        const char* what;
        int item;
        int hp, ep;
        bool down;
        int used;
        int expHP, expEP;
        std::vector<int> sounds;
    } cases[] = {
        {"tonic", TONIC, 400, 100, false, 1, 430, 100, {SE_RECOVER}},
        {"tonic up to the maximum", TONIC, 490, 100, false, 1, 500, 100, {SE_RECOVER}},
        {"tonic at full HP", TONIC, 500, 100, false, 0, 500, 100, {SE_REFUSE}},
        {"tonic on a member who is down", TONIC, 0, 100, true, 0, 0, 100, {SE_REFUSE}},
        {"charge", ETHER, 500, 50, false, 1, 500, 70, {SE_RECOVER}},
        {"charge at full EP", ETHER, 200, 100, false, 0, 200, 100, {SE_REFUSE}},
        {"revive", REVIVE, 0, 100, true, 1, 50, 100, {SE_RECOVER}},
        {"a dish at full HP is eaten", DISH, 500, 100, false, 1, 500, 100, {SE_RECOVER, SE_RECOVER}},
    };
    for (const Case& c : cases) {
        SChrStatus& s = S(1);
        // CP goes back to 0 for each row, so the check after the loop sees only what the dish in
        // the last row added.
        s.m_nHP = c.hp, s.m_wEP = static_cast<WORD>(c.ep), s.m_wCP = 0;
        s.m_dwCondition = c.down ? CONDITION_DOWN : 0;
        const int nBefore = GetItemCount(c.item, false);
        notices.Clear();
        EXPECT_EQ(UseRecoveryItem(c.item, &s), c.used) << c.what;
        EXPECT_EQ(s.m_nHP, c.expHP) << c.what;
        EXPECT_EQ(s.m_wEP, c.expEP) << c.what;
        EXPECT_EQ(GetItemCount(c.item, false), nBefore - c.used) << c.what;
        // One sound is expected per applied effect, which is why the dish has two. Its HP effect
        // counts even at 500 of 500, where the tonic is refused.
        EXPECT_EQ(notices.sounds, c.sounds) << c.what;
        if (c.item == REVIVE) {
            EXPECT_FALSE(IsChrDown(s));
        }
    }
    // The dish's second effect raised CP by its amount.
    EXPECT_EQ(S(1).m_wCP, 15);
    EXPECT_EQ(notices.messages.back(), "15ＣＰが上昇した。");
    // The last row left EP at its maximum of 100, where the charge would be refused.
    S(1).m_wEP = 50;
    notices.Clear();
    UseRecoveryItem(ETHER, &S(1));
    EXPECT_EQ(notices.messages, std::vector<std::string>{"20ＥＰをチャージした。"});
}

TEST_F(ItemUseTest, WholePartyHealText)
{
    // Battle members: positions 0, 1, 3, 4 are playable (20 is not).
    S(0).m_nHP = 450;
    S(1).m_nHP = 0;  // not revived, shows 0
    S(2).m_nHP = 500;
    S(3).m_nHP = 100;
    // With the last argument true the effect covers the battle members, not just the one passed
    // in. The amount is 100, but character 0 can only go from 450 to 500.
    ApplyItemEffect(&S(0), USE_EFFECT_HP, 100, 0, true);
    EXPECT_EQ(S(0).m_nHP, 500);
    EXPECT_EQ(S(1).m_nHP, 0);
    EXPECT_EQ(S(3).m_nHP, 100);  // position 4: past the battle member count
    // The text gives what each member really gained, padded to four columns: 50 for character 0,
    // and 0 for the one at 0 HP and the one already full. The whole party shares one message and
    // one sound.
    const std::string text = "\x06   Name0のＨＰを、  50回復した。\n"
                             "\x06   Name1のＨＰを、   0回復した。\n"
                             "\x06   Name2のＨＰを、   0回復した。";
    ASSERT_EQ(notices.messages.size(), 1u);
    EXPECT_EQ(notices.messages[0], text);
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_RECOVER});

    notices.Clear();
    S(2).m_nHP = 10;
    // With the last argument false only character 2 is healed. Starting from 10 HP the full 25
    // fits, so the text shows the whole amount.
    ApplyItemEffect(&S(2), USE_EFFECT_HP, 25, 0, false);
    EXPECT_EQ(notices.messages, std::vector<std::string>{"\x06   Name2のＨＰを、  25回復した。"});
    notices.Clear();
    // An effect number that is not handled does nothing, with neither message nor sound.
    ApplyItemEffect(&S(2), 99, 25, 0, false);
    EXPECT_TRUE(notices.messages.empty() && notices.sounds.empty());
    S(2).m_dwCondition = CONDITION_DOWN;
    // Reviving on its own clears the down state and shows no message.
    ApplyItemEffect(&S(2), USE_EFFECT_REVIVE, 25, 0, false);
    EXPECT_FALSE(IsChrDown(S(2)));
    EXPECT_TRUE(notices.messages.empty());
}

TEST_F(ItemUseTest, RecipesAreLearnedOnlyWithTheBook)
{
    S(1).m_nHP = 100;
    // The dish is eaten normally here; only the teaching depends on holding the book.
    UseRecoveryItem(DISH, &S(1));
    EXPECT_FALSE(IsLearnFlag(0));  // no book held
    AddItem(ITEM_RECIPE_BOOK, 1);
    // The counter is static so that the lambda needs no capture and can be stored as a plain
    // function. It is set to 0 again because a static keeps its value if the test runs twice in
    // one process.
    static int s_nCaptures = 0;
    s_nCaptures = 0;
    SItemScreenHooks hooks;
    hooks.pfnCaptureMenuBackdrop = [] { ++s_nCaptures; };
    SetItemScreenHooks(hooks);
    notices.Clear();
    UseRecoveryItem(DISH, &S(1));
    EXPECT_TRUE(IsLearnFlag(0));
    EXPECT_FALSE(IsLearnFlag(1));
    EXPECT_TRUE(IsLearnFlag(2));
    // One capture for each newly learned recipe, 0 and then 2, and so the last message names
    // Recipe2.
    EXPECT_EQ(s_nCaptures, 2);
    EXPECT_EQ(notices.messages.back(), "『Recipe2』のレシピを覚えた。");
    EXPECT_EQ(notices.sounds.back(), SE_LEARN);
    // Known recipes are not taught again; ingredients teach theirs.
    notices.Clear();
    LearnRecipeFromItem(DISH);
    EXPECT_TRUE(notices.messages.empty());
    LearnRecipeFromItem(INGREDIENT);
    EXPECT_TRUE(IsLearnFlag(1));
    LearnRecipeFromItem(TONIC);  // kind 14 teaches nothing
}

TEST_F(ItemUseTest, FieldArtsAndTheirRefusals)
{
    // Everyone at full HP: refused, no EP paid.
    S(0).m_wEP = 50;
    // Arguments are the art, the caster and the target. Character 0 pays in all the calls of this
    // test.
    EXPECT_FALSE(UseFieldArt(1, 0, USE_ALL_MEMBERS));
    EXPECT_EQ(S(0).m_wEP, 50);
    EXPECT_EQ(notices.sounds, std::vector<int>{SE_REFUSE});
    // One member hurt: the whole party heal goes through.
    notices.Clear();
    S(2).m_nHP = 300;
    // One member who can gain is enough. The cost of 10 is paid once for the whole party, 50 to
    // 40, and character 2 goes from 300 to 400.
    EXPECT_TRUE(UseFieldArt(1, 0, USE_ALL_MEMBERS));
    EXPECT_EQ(S(0).m_wEP, 40);
    EXPECT_EQ(S(2).m_nHP, 400);
    // The cost floors at 0.
    S(0).m_wEP = 3;
    S(1).m_nHP = 1;
    // A caster with 3 EP still casts an art that costs 10, so this call does not test whether the
    // cost can be met.
    EXPECT_TRUE(UseFieldArt(1, 0, 1));
    EXPECT_EQ(S(0).m_wEP, 0);
    EXPECT_EQ(S(1).m_nHP, 101);
    // Down: only arts with flag 0x20.
    S(1).m_dwCondition = CONDITION_DOWN;
    S(1).m_nHP = 0;
    EXPECT_FALSE(UseFieldArt(1, 0, 1));
    // The caster is at 0 EP by now and the art still works. It brings the target back with its own
    // amount, 10 HP.
    EXPECT_TRUE(UseFieldArt(3, 0, 1));
    EXPECT_FALSE(IsChrDown(S(1)));
    EXPECT_EQ(S(1).m_nHP, 10);
    // Full EP blocks an EP art.
    EXPECT_FALSE(UseFieldArt(2, 0, 2));
}

TEST_F(ItemUseTest, StashRoundTrip)
{
    g_GameState.m_dwMoney = 12345;
    g_GameState.m_dwMedals = 77;
    for (int k = 0; k < KIRAL_COUNT; ++k)
        g_GameState.m_dwKiral[k] = static_cast<DWORD>(100 + k);
    // A full copy taken before the stash, to compare whole blocks after the return.
    const SGameState before = g_GameState;
    StashInventory(0);
    EXPECT_EQ(g_GameState.m_dwMoney, 0u);
    EXPECT_EQ(g_GameState.m_dwMedals, 0u);
    EXPECT_EQ(g_GameState.m_dwKiral[6], 0u);
    EXPECT_EQ(g_GameState.m_Items[0].m_wId, 0);
    EXPECT_EQ(g_GameState.m_dwStashMoney, 12345u);

    // A second stash would lose the first: refused.
    AddItem(TONIC, 1);
    AddMoney(5);
    // The stash keeps 12345 and the 5 just earned stays in hand, so the refused call moves nothing
    // in either direction.
    StashInventory(0);
    EXPECT_EQ(g_GameState.m_dwStashMoney, 12345u);
    EXPECT_EQ(g_GameState.m_dwMoney, 5u);
    StashInventory(7);  // nothing
    EXPECT_EQ(g_GameState.m_dwMoney, 5u);

    // Taking the stash back replaces what is held instead of adding to it: the money is 12345, not
    // 12350, and the extra tonic is gone. The byte comparison also proves that the item order is
    // kept.
    StashInventory(1);
    EXPECT_EQ(std::memcmp(g_GameState.m_Items, before.m_Items, sizeof(before.m_Items)), 0);
    EXPECT_EQ(g_GameState.m_dwMoney, 12345u);
    EXPECT_EQ(g_GameState.m_dwMedals, 77u);
    EXPECT_EQ(std::memcmp(g_GameState.m_dwKiral, before.m_dwKiral, sizeof(before.m_dwKiral)), 0);
    // The return empties the stash as well, so the same goods cannot be taken out twice.
    for (const SItemSlot& s : g_GameState.m_StashItems)
        ASSERT_EQ(s.m_wId, 0);
    EXPECT_EQ(g_GameState.m_dwStashMoney, 0u);
    EXPECT_EQ(g_GameState.m_dwStashKiral[3], 0u);
    ClearInventoryBlock(0);
    EXPECT_EQ(g_GameState.m_Items[0].m_wId, 0);
}

TEST_F(ItemUseTest, AccessoryTests)
{
    g_GameState.m_wEquip[2][3] = 336;
    EXPECT_FALSE(IsGrayAccessoryOn(2));
    // Wearing item 336 is not enough: the answer stays false until the grey world flag is set.
    g_GameState.m_dwFlags2 |= GAME_FLAGS_B_GREY_WORLD;
    EXPECT_TRUE(IsGrayAccessoryOn(2));
    EXPECT_FALSE(IsGrayAccessoryOn(0));
    // CHR_NONE asks whether someone wears it rather than naming a character; here character 2
    // does.
    EXPECT_TRUE(IsGrayAccessoryOn(CHR_NONE));
    EXPECT_FALSE(CheckAccessory337(0));
    g_GameState.m_dwFlags2 |= GAME_FLAGS_B_ACCESSORY_337;
    // This check works the other way round from the one above: it is true when the flag is set and
    // the character does not wear item 337.
    EXPECT_TRUE(CheckAccessory337(0));
    g_GameState.m_wEquip[0][3] = 337;
    EXPECT_FALSE(CheckAccessory337(0));
    // The renderer asks through its hooks.
    InstallItemUseHooks();
    EXPECT_TRUE(g_DispListHooks.pfnIsGrayAccessoryOn(CHR_NONE));
    EXPECT_FALSE(g_ZSortHooks.pfnIsGrayAccessoryOn(0));
    // The renderer's hooks are globals that the fixture's TearDown does not touch, so the test
    // takes them out itself.
    g_DispListHooks.pfnIsGrayAccessoryOn = nullptr;
    g_ZSortHooks.pfnIsGrayAccessoryOn = nullptr;
}

TEST_F(ItemUseTest, KeyItemsOpenTheirScreens)
{
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    SItemScreenHooks hooks;
    hooks.pfnScheduleOpen = [](int m) { s_Calls.push_back("schedule " + std::to_string(m)); };
    // The two coordinates are recorded as a sum, so the expected 288 checks only their total.
    hooks.pfnOpenRecipeList = [](int x, int y) { s_Calls.push_back("recipes " + std::to_string(x + y)); };
    hooks.pfnReadBook = [](int item, int mode, float, float, int, int) {
        s_Calls.push_back("book " + std::to_string(item) + "/" + std::to_string(mode));
    };
    hooks.pfnCaptureMenuBackdrop = [] { s_Calls.push_back("capture"); };
    // A result of -1 stands for leaving the jewel screen without a destination.
    hooks.pfnHousekiUse = [] { return -1; };
    SetItemScreenHooks(hooks);
    // The item table is set again because this test needs items 520, 522 and 855, which the
    // fixture's table does not have.
    tables.Items({{520, 21, 1}, {522, 21, 1}, {ITEM_RECIPE_BOOK, 21, 1}, {900, 21, 1}, {855, 21, 1}, {TONIC, 14, 9},
                  {ITEM_JEWEL, 16, 1}});
    UseItem(520, 0);
    UseItem(522, 0);
    UseItem(ITEM_RECIPE_BOOK, 0);
    UseItem(900, 0);
    UseItem(900, USE_MEMBER_CANCELLED);
    UseItemScript(ITEM_RECIPE_BOOK, 0);  // the script leaves these alone
    UseItemScript(855, 0);
    UseItemScript(900, 0);
    UseItem(ITEM_JEWEL, 0);  // no destination chosen: nothing
    // The calls are compared as one list, so order, count and arguments are all checked, and a
    // call that should open nothing would show up as an extra entry.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"schedule 0", "schedule 1", "recipes 288", "book 900/1", "capture",
                                                 "book 900/0"}));
    // The last item is noted even though no destination was chosen and nothing was opened.
    EXPECT_EQ(g_GameState.m_dwLastItem, static_cast<DWORD>(ITEM_JEWEL));
    EXPECT_TRUE(notices.messages.empty());

    // An event item with byte 9 = 1 and no scene function.
    tables.Items({{530, 15, 1, 0, 0, {{9, 1}}}});
    UseItem(530, 0);
    EXPECT_EQ(notices.messages, std::vector<std::string>{"何も起こらなかった……"});
}

TEST_F(ItemUseTest, JewelStepsUpToTheSceneRequest)
{
    {
        // Byte 0 is the destination number, matched against the 6 that the jewel screen hook
        // returns. Byte 3 is the scene entry and the dword at 4 the scene number, both checked at
        // the end of the test. The second record begins with 255, which does not match 6.
        Rec m(MMT_RECORD_SIZE * 2, 0);
        PutB(m, 0, 6);
        PutB(m, 3, 2);
        PutD(m, 4, 0x12345);
        PutB(m, MMT_RECORD_SIZE, 255);
        tables.Set(T_MMT, m);
    }
    // The camera must work on the game state's block, since the field of view and yaw set next are
    // what the sequence is expected to pick up.
    g_Camera.SetParamBlock(&g_GameState.m_CameraParam);
    g_GameState.m_CameraParam.m_fFov = 0.5f;
    g_GameState.m_CameraParam.m_fYaw = 30;
    for (int i = 0; i < 5; ++i)
        ResetActor(i);
    PlacePartyActors();
    g_GameState.m_FieldChr[0].m_vPos[1] = 2;

    // Refused while field use is barred: the jewel screen's choice shows the
    // message.
    static int s_nDest = 6;
    SItemScreenHooks hooks;
    hooks.pfnHousekiUse = [] { return s_nDest; };
    SetItemScreenHooks(hooks);
    tables.Items({{ITEM_JEWEL, 16, 1}});
    g_GameState.m_dwFlags2 |= GAME_FLAGS_B_NO_FIELD_USE;
    UseItem(ITEM_JEWEL, 0);
    EXPECT_FALSE(g_FieldUse.bBusy);
    EXPECT_EQ(notices.messages, std::vector<std::string>{"何も起こらなかった……"});
    g_GameState.m_dwFlags2 &= ~GAME_FLAGS_B_NO_FIELD_USE;

    PrepareFieldUse();
    // The actors are turned to the camera's yaw plus half a turn: 30 + 180 = 210.
    EXPECT_NEAR(g_GameState.m_FieldChr[0].m_fDir, 210, 1e-3);
    EXPECT_NEAR(g_GameState.m_FieldActor[3].m_fDir, 210, 1e-3);
    // These bits are set beforehand so that their clearing can be seen: 0x02000000 goes as soon as
    // the jewel is used, 0x01 only with the first step of the sequence.
    g_GameState.m_dwFlags |= 0x02000000 | 0x00100000 | 0x01;
    UseItem(ITEM_JEWEL, 0);
    ASSERT_TRUE(g_FieldUse.bBusy);
    EXPECT_EQ(g_GameState.m_dwFlags & 0x02000000, 0u);
    // The mask holds two bits, and the check passes if either of them is set.
    EXPECT_NE(g_GameState.m_dwFlags & 0x08000080, 0u);
    EXPECT_EQ(g_GameState.m_EventThread.m_byFlags & 1, 1);
    EXPECT_EQ(g_GameState.m_FieldActor[40].m_Thread[2].m_byFlags & 1, 1);

    PlayFieldUseEffect(16);
    EXPECT_EQ(g_FieldUse.nStep, 1);
    // The jewel's effect plays 0.3 below the leader; the sequence holds its handle.
    const auto works = jewel.Works();
    ASSERT_EQ(works.size(), 1u);
    EXPECT_EQ(g_FieldUse.pEffect, works[0]);
    // The leader's height was set to 2, and 2 - 0.3 = 1.7.
    EXPECT_FLOAT_EQ(works[0]->m_vPos.y, 1.7f);
    EXPECT_FLOAT_EQ(g_FieldUse.fFov, 0.5f);
    EXPECT_NE(g_GameState.m_dwFlags2 & GAME_FLAGS_B_FIELD_USE, 0u);
    EXPECT_EQ(g_GameState.m_dwFlags & 0x01, 0u);
    // 1,700 ms of countdown.
    for (int t = 0; t < 1600; t += 100)
        PlayFieldUseEffect(100);
    EXPECT_EQ(g_FieldUse.nStep, 1);
    PlayFieldUseEffect(100);
    EXPECT_EQ(g_FieldUse.nStep, 2);
    EXPECT_NE(g_GameState.m_FieldChr[2].m_fFadeRate, 0);
    // Waits for the effect to end, then asks for the destination's scene.
    PlayFieldUseEffect(100);
    EXPECT_EQ(g_FieldUse.nStep, 2);
    EXPECT_EQ(g_GameState.m_dwFlags & GFA_REENTRY, 0u);
    // The effect plays out its 3,000 ms; its work clears the handle.
    for (int t = 0; t < 4000 && g_FieldUse.pEffect; t += 100)
        UpdateEffects(100);
    EXPECT_EQ(g_FieldUse.pEffect, nullptr);
    EXPECT_TRUE(jewel.Works().empty());
    // The cleared handle is noticed on the next call, which requests the scene and ends the busy
    // state.
    PlayFieldUseEffect(100);
    EXPECT_EQ(g_FieldUse.nStep, 3);
    EXPECT_FALSE(g_FieldUse.bBusy);
    // The destination's scene is requested, to be loaded afresh.
    EXPECT_NE(g_GameState.m_dwFlags & GFA_REENTRY, 0u);
    EXPECT_EQ(g_GameState.m_nSceneId, 0x12345);
    EXPECT_EQ(g_GameState.m_nSceneEntry, 2);
    // With no current scene number, the request cannot be taken for the scene that is already
    // loaded.
    EXPECT_EQ(g_Script.m_nScene, -1);
    EXPECT_EQ(g_GameState.m_dwFlags & 0x08000000, 0u);
}
