/*
 * Runs the cooking screen: a sorted recipe list, a detail window with the ingredients, and the
 * cooking itself. OpenRecipeList lays out and fills the list, then enters CookingMenu, a modal
 * loop that lasts until cancel. Choosing a ready row leads to Cook, which asks for a yes or a
 * count, and on to CookRecipe, which changes items and characters and rebuilds the rows. The
 * windows are globals that these functions share, and each of the two holds its own CDishPicture:
 * the list's zooms in at the cursor row, the detail window's fades over a plate. Waits and fades
 * run nested frame loops, so the screen keeps drawing during them.
 */
#include "menu/cooking.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "battle_script/screen_util.h"
#include "win_base.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "field/field_frame.h"
#include "menu/menu_hooks.h"
#include "render/fade.h"
#include "render/texture_cache.h"
#include "script/chr_status.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/item_use.h"
#include "script/party.h"
#include "ui/count_dialog.h"
#include "ui/menu_globals.h"
#include "ui/message_box.h"
#include "ui/window_manager.h"
#include "ui/yes_no.h"

CRecipeListMenu g_RecipeList;
CRecipeDetailWindow g_RecipeDetail;
CCookingPicture g_CookingPicture;

namespace {

// Printed through %c as the first character of the cooking result messages; the questions asked in
// Cook go without it.
constexpr BYTE kMsgControl = 6;
constexpr int kDishArchive = 58;
constexpr D3DCOLOR kDishColorKey = 0xFFFF0000;
constexpr DWORD kCookingPictureEntry = 0x240005;
constexpr int kListRows = 16;
constexpr int kListColumns = 21;
constexpr float kDetailDishX = 256.0f;
constexpr float kDetailDishY = 74.0f;
constexpr DWORD kCookWaitMs = 2000;
constexpr int kIconStat = 22;
constexpr int kIconMade = 19;
constexpr int kIconEaten = 27;

// A null record reads as no flags, and below as no HP, so callers can pass the result of
// GetCookData unchecked.
WORD Flags(const BYTE* p) { return p ? ReadWord(p + COOK_FLAGS) : 0; }
WORD HpWord(const BYTE* p) { return p ? ReadWord(p + COOK_HP) : 0; }
bool IsKnown(int nRecipe) { return IsLearnFlag(nRecipe); }

// The used ingredient pairs {item, count} of a recipe (words 1 to 16).
int GetPairs(const BYTE* p, int (&items)[RECIPE_PAIRS], int (&counts)[RECIPE_PAIRS])
{
    int n = 0;
    for (int i = 0; p && i < RECIPE_PAIRS; ++i) {
        const int nCount = ReadWord(p + 4 + 4 * i);
        if (nCount == 0)
            continue;
        items[n] = ReadWord(p + 2 + 4 * i);
        counts[n++] = nCount;
    }
    return n;
}

// A recipe without any used pair counts as having its ingredients.
bool HasIngredients(const BYTE* p)
{
    int items[RECIPE_PAIRS], counts[RECIPE_PAIRS];
    const int n = GetPairs(p, items, counts);
    for (int i = 0; i < n; ++i)
        if (GetItemCount(items[i], true) < counts[i])
            return false;
    return true;
}

void RemoveIngredients(const BYTE* p, int nTimes)
{
    int items[RECIPE_PAIRS], counts[RECIPE_PAIRS];
    const int n = GetPairs(p, items, counts);
    for (int i = 0; i < n; ++i)
        RemoveItem(items[i], counts[i] * nTimes);
}

const char* CookName(int nRecipe)
{
    const char* psz = GetCookName(nRecipe);
    return psz ? psz : "";
}

// Frames drawn (the modal screen behind) until the predicate or the time.
template <class F>
void DrawFramesWhile(F bKeep)
{
    // The predicate is tested on every pass, but a frame is drawn only when the program is active
    // and StepFrame says one is due. Messages are pumped throughout, so the window keeps
    // responding inside this nested loop.
    while (bKeep()) {
        Sleep(0);
        PumpMessages();
        if (!CheckAppActive() || !g_FrameTimer.StepFrame())
            continue;
        DrawMenuScreen(&g_RecipeList);
    }
}

void WaitDrawing(DWORD dwMs)
{
    const DWORD dwStart = timeGetTime();
    // The unsigned difference stays right when timeGetTime wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 512 ms.
    DrawFramesWhile([&] { return timeGetTime() - dwStart < dwMs; });
}

// The screen stays black for one wait, or for two with the sound between them. A negative
// nSoundBetween skips the sound and the second wait, so made items take 2 seconds in black and
// meals 4, plus the fades.
void FadeToBlackAndWait(int nSoundBetween)
{
    FadeOut(0.5f, 255, 0xFF000000);
    DrawFramesWhile([] { return IsFading(); });
    WaitDrawing(kCookWaitMs);
    if (nSoundBetween >= 0) {
        PlayRuleSound(nSoundBetween);
        WaitDrawing(kCookWaitMs);
    }
    FadeIn(0.8f, 0xFF000000);
    DrawFramesWhile([] { return IsFading(); });
}

const char* ChrName(int nChr)
{
    const char* psz = GetNameText(nChr, false);
    return psz ? psz : "";
}

// One drawn member drops to 1 HP and 0 CP while the others gain up to 100 CP. The draw covers
// every index in chrs, including characters the loop skips, so at times nobody is hit. Members who
// are down get up again either way, with 1 HP.
void CookGamble(int nRecipe, const int (&chrs)[BATTLE_MEMBER_MAX], int nMembers)
{
    char sz[256];
    std::snprintf(sz, sizeof(sz), "%c#2C【%s】#5Cを料理して食べた。", kMsgControl, CookName(nRecipe));
    ShowRuleMessage(sz);
    const int d = DrawGambleMember(nMembers);
    for (int i = 0; i < nMembers; ++i) {
        if (!IsPlayableChr(chrs[i]))
            continue;
        SChrStatus* s = GetChrStatus(chrs[i]);
        if (!s)
            continue;
        if (i == d) {
            PlayRuleSound(75);
            s->m_nHP = 1;
            s->m_dwCondition &= ~CONDITION_DOWN;
            s->m_wCP = 0;
            std::snprintf(sz, sizeof(sz), "%c#5C%sはＨＰが%d#5Cになり、ＣＰは%d#5Cになった。", kMsgControl,
                          ChrName(chrs[i]), 1, 0);
        } else {
            if (IsChrDown(*s)) {
                s->m_nHP = 1;
                s->m_dwCondition &= ~CONDITION_DOWN;
            }
            PlayRuleSound(SE_RECOVER);
            // AddCP reports what was really gained, and that figure goes into the message instead
            // of the 100 asked for.
            const int nGained = AddCP(s, 100);
            std::snprintf(sz, sizeof(sz), "%c#5C%sはＣＰが%d#5C回復した。", kMsgControl, ChrName(chrs[i]), nGained);
        }
        ShowRuleMessage(sz);
    }
}

}  // namespace

// ---- the recipe list ----

int DrawGambleMember(int nMembers)
{
    const int d = RandomBelow(static_cast<WORD>(std::max(nMembers, 0)));
    // A lone member is hit only every other time.
    return nMembers == 1 ? RandomBelow(2) : d;
}

// Negative puts a first. Learned recipes lead, then those without COOK_STAT, then those without
// COOK_MAKES_ITEMS, and last the higher HP word: 100 against 300 gives 200, so b goes first. The
// words are widened to int, so the difference cannot wrap. A word of 0xFFFF, the full recovery,
// leads its group.
int CompareRecipes(int a, int b)
{
    const bool bKnownA = IsKnown(a), bKnownB = IsKnown(b);
    if (bKnownA != bKnownB)
        return bKnownA ? -1 : 1;
    const BYTE* pa = GetCookData(a);
    const BYTE* pb = GetCookData(b);
    const WORD fa = Flags(pa), fb = Flags(pb);
    if ((fa & COOK_STAT) != (fb & COOK_STAT))
        return (fa & COOK_STAT) ? 1 : -1;
    if ((fa & COOK_MAKES_ITEMS) != (fb & COOK_MAKES_ITEMS))
        return (fa & COOK_MAKES_ITEMS) ? 1 : -1;
    return static_cast<int>(HpWord(pb)) - static_cast<int>(HpWord(pa));
}

// Fills the parallel row arrays of g_RecipeList, where index i means the same row in each. It must
// run again whenever items or learned recipes change, because readiness is stored per row and not
// checked while drawing. The cursor and the top row are left alone.
void BuildRecipeList()
{
    CRecipeListMenu& m = g_RecipeList;
    // The array holds RECIPE_LAST entries, which is enough as long as RECIPE_FIRST is at least 1.
    int recipes[RECIPE_LAST];
    int n = 0;
    for (int r = RECIPE_FIRST; r <= RECIPE_LAST; ++r) {
        const BYTE* p = GetCookData(r);
        if (p && !(Flags(p) & COOK_UNLISTED))
            recipes[n++] = r;
    }
    // The stable sort keeps recipes that compare equal in number order, so rows do not swap places
    // between rebuilds.
    std::stable_sort(recipes, recipes + n, [](int a, int b) { return CompareRecipes(a, b) < 0; });
    if (n > RECIPE_LIST_MAX) {
        static bool s_bLogged;
        if (!s_bLogged) {
            s_bLogged = true;
            DebugPrintf("BuildRecipeList: %d recipes listed, the first %d shown\n", n, RECIPE_LIST_MAX);
        }
        n = RECIPE_LIST_MAX;
    }
    for (int i = 0; i < n; ++i) {
        const int r = recipes[i];
        m.m_nRecipe[i] = r;
        if (IsKnown(r)) {
            m.m_nRowState[i] = HasIngredients(GetCookData(r)) ? RECIPE_READY : RECIPE_SHORT;
            m.m_pszNames[i] = CookName(r);
        } else {
            // A recipe not yet learned still takes a row, but under the name of entry RECIPE_LAST,
            // so its own name stays hidden.
            m.m_nRowState[i] = RECIPE_UNKNOWN;
            m.m_pszNames[i] = CookName(RECIPE_LAST);
        }
        m.m_dwEnable[i] = m.m_nRowState[i] == RECIPE_READY ? 1 : 0;
        m.m_pItemPtr[i] = m.m_pszNames[i];
    }
    m.m_nRows = n;
    m.m_nItemCount = n;
    m.m_ppItems = m.m_pItemPtr;
    m.m_pdwEnables = m.m_dwEnable;
    m.m_wState |= WINDOW_DIRTY;
}

// The smallest of 99, the portions each ingredient allows and the room left for the product.
// Holding 7 of an item needed twice allows 3; with room for 2 more products the result is 2. It is
// meant for recipes that make items, since for COOK_CP meals the COOK_VALUE word is a CP amount
// and not an item.
int GetMaxPortions(int nRecipe)
{
    const BYTE* p = GetCookData(nRecipe);
    if (!p)
        return 0;
    int n = 99;
    int items[RECIPE_PAIRS], counts[RECIPE_PAIRS];
    const int nPairs = GetPairs(p, items, counts);
    for (int i = 0; i < nPairs; ++i)
        n = std::min(n, GetItemCount(items[i], true) / counts[i]);
    n = std::min(n, GetItemRoom(ReadWord(p + COOK_VALUE)));
    return n >= 100 ? 99 : n;
}

// The flags are tested before the HP word, so a stat or gamble recipe does not show it as HP. The
// forms are padded to seven characters to line up in the list: 300 HP becomes "HP  300". The
// result points into the caller's buffer and lives as long as that does.
const char* GetRecipeEffectText(int nRecipe, char (&sz)[16])
{
    const BYTE* p = GetCookData(nRecipe);
    const WORD f = Flags(p), hp = HpWord(p);
    if (f & COOK_STAT)
        std::snprintf(sz, sizeof(sz), "STR%4d", hp);
    else if (f & COOK_GAMBLE)
        std::snprintf(sz, sizeof(sz), "HP    ?");
    else if (hp == 0xFFFF)
        std::snprintf(sz, sizeof(sz), "HP  MAX");
    else if (hp != 0)
        std::snprintf(sz, sizeof(sz), "HP%5d", hp);
    else
        std::snprintf(sz, sizeof(sz), "       ");
    return sz;
}

// COOK_STAT wins when both flags are set.
int GetRecipeIcon(int nRecipe)
{
    const WORD f = Flags(GetCookData(nRecipe));
    if (f & COOK_STAT)
        return kIconStat;
    return (f & COOK_MAKES_ITEMS) ? kIconMade : kIconEaten;
}

// Carries out a confirmed recipe without checking stock or room again, so the caller must have
// done that. nCount matters only for recipes that make items; a meal uses up one portion whatever
// was passed. The result is 1 in every case, even for a recipe without data.
int CookRecipe(int nRecipe, int nCount)
{
    CDishPicture& dish = g_RecipeDetail.m_Dish;
    dish.FadeOut();
    const BYTE* p = GetCookData(nRecipe);
    if (!p)
        return 1;
    const WORD f = Flags(p);
    char sz[256];
    if (f & COOK_MAKES_ITEMS) {
        RemoveIngredients(p, nCount);
        AddItem(ReadWord(p + COOK_VALUE), nCount);
        PlayRuleSound(19);
        FadeToBlackAndWait(-1);
        PlayRuleSound(SE_LEARN);
        dish.FadeIn();
        std::snprintf(sz, sizeof(sz), "%c#2C【%s】#5Cを、%d個手に入れた。", kMsgControl, CookName(nRecipe), nCount);
        ShowRuleMessage(sz);
    } else {
        PlayRuleSound(19);
        FadeToBlackAndWait(16);
        int chrs[BATTLE_MEMBER_MAX];
        const int nMembers = GetBattleMemberChrs(chrs);
        if (f & COOK_GAMBLE) {
            CookGamble(nRecipe, chrs, nMembers);
        } else {
            const WORD hp = HpWord(p);
            const int nCP = (f & COOK_CP) ? ReadWord(p + COOK_VALUE) : 0;
            for (int i = 0; i < nMembers; ++i) {
                SChrStatus* s = IsPlayableChr(chrs[i]) ? GetChrStatus(chrs[i]) : nullptr;
                if (!s)
                    continue;
                // Must come before the down test: a reviving meal lifts the member first, who then
                // gets the HP below, while with other meals a downed member is passed over.
                if (f & COOK_REVIVES)
                    s->m_dwCondition &= ~CONDITION_DOWN;
                if (IsChrDown(*s))
                    continue;
                // 0xFFFF stands for full recovery, so the member's own maximum is added.
                AddHP(s, hp == 0xFFFF ? s->m_nMaxHP : hp);
                if (f & COOK_CP)
                    AddCP(s, nCP);
            }
            PlayRuleSound(SE_RECOVER);
            dish.FadeIn();
            if (f & COOK_CP)
                std::snprintf(sz, sizeof(sz), "%c#2C【%s】#5Cを料理して食べた。\n全員のＨＰが%d#5C、ＣＰが%d#5C回復した。",
                              kMsgControl, CookName(nRecipe), hp, nCP);
            else
                std::snprintf(sz, sizeof(sz), "%c#2C【%s】#5Cを料理して食べた。\n全員のＨＰが%d#5C回復した。",
                              kMsgControl, CookName(nRecipe), hp);
            ShowRuleMessage(sz);
        }
        RemoveIngredients(p, 1);
    }
    dish.FadeOut();
    BuildRecipeList();
    g_RecipeList.m_wState |= WINDOW_DIRTY;
    return 1;
}

// ---- the dish picture ----

CDishPicture::~CDishPicture() = default;

void CDishPicture::Place(float x, float y, float fRowStep)
{
    m_fX = x;
    m_fY = y;
    m_fRowStep = fRowStep;
}

// Forgets the previous recipe too, so no dish of an earlier visit fades out on opening. Loaded
// textures and m_nLoaded are kept.
void CDishPicture::Reset()
{
    m_nRecipe = RECIPE_NONE;
    m_nPrevRecipe = RECIPE_NONE;
    m_nFade = DISH_OFF;
    m_dwStart = timeGetTime();
}

// Called every frame with the recipe under the cursor, so an unchanged recipe returns before the
// clock is restarted. Choosing none keeps the textures, which DrawZoom needs to fade the last dish
// out. Recipe 7 loads COOK07._DS.
void CDishPicture::SetRecipe(int nRecipe)
{
    if (nRecipe == m_nRecipe)
        return;
    m_dwStart = timeGetTime();
    m_nPrevRecipe = m_nRecipe;
    m_nRecipe = nRecipe;
    if (nRecipe == RECIPE_NONE || nRecipe == m_nLoaded)
        return;
    ReleaseTextures();
    char szName[32];
    std::snprintf(szName, sizeof(szName), "COOK%02d._DS", nRecipe);
    // Without its picture the dish counts as none, and a later call for the same recipe tries to
    // load it again.
    if (FAILED(g_TextureCache.LoadTextureLB(1, szName, &m_pDish, kDishArchive, kDishColorKey)) || !m_pDish) {
        m_pDish = nullptr;
        m_nRecipe = RECIPE_NONE;
        return;
    }
    // The plate may be missing: DrawDish skips a null texture and the dish is drawn alone.
    if (FAILED(g_TextureCache.LoadTextureLB(1, "COOK00._DS", &m_pPlate, kDishArchive, kDishColorKey)))
        m_pPlate = nullptr;
    m_nLoaded = nRecipe;
}

// The range tests here and in FadeOut depend on the order of the DISH_ values, with the fade-in
// states and DISH_SHOWN before DISH_FADE_OUT_START. A dish already coming in or shown is left
// alone; one fading out starts again from alpha 0.
void CDishPicture::FadeIn()
{
    if (m_nFade < DISH_FADE_IN_START || m_nFade >= DISH_FADE_OUT_START)
        m_nFade = DISH_FADE_IN_START;
}

void CDishPicture::FadeOut()
{
    if (m_nFade >= DISH_FADE_IN_START && m_nFade < DISH_FADE_OUT_START)
        m_nFade = DISH_FADE_OUT_START;
}

// Returns the alpha for this frame and moves the state on. The two START states last for one call,
// which takes the start time, so a fade counts from its first drawn frame and not from the
// request. Halfway through DISH_FADE_MS both directions give 0.5.
float CDishPicture::StepFade(DWORD dwNow)
{
    switch (m_nFade) {
    case DISH_FADE_IN_START:
        m_dwStart = dwNow;
        m_nFade = DISH_FADING_IN;
        return 0.0f;
    case DISH_FADING_IN:
        if (dwNow - m_dwStart >= DISH_FADE_MS) {
            m_nFade = DISH_SHOWN;
            return 1.0f;
        }
        return static_cast<float>(dwNow - m_dwStart) / DISH_FADE_MS;
    case DISH_SHOWN:
        return 1.0f;
    case DISH_FADE_OUT_START:
        m_dwStart = dwNow;
        m_nFade = DISH_FADING_OUT;
        return 1.0f;
    case DISH_FADING_OUT:
        if (dwNow - m_dwStart >= DISH_FADE_MS) {
            m_nFade = DISH_OFF;
            return 0.0f;
        }
        return 1.0f - static_cast<float>(dwNow - m_dwStart) / DISH_FADE_MS;
    default:
        return 0.0f;
    }
}

namespace {

void DrawDish(IDirect3DTexture8* pTexture, float x, float y, float fSize, float fAlpha)
{
    if (!pTexture || fAlpha <= 0.0f)
        return;
    // The alpha goes into the top byte over white: 0.5 becomes 127 and the colour 0x7FFFFFFF.
    const DWORD a = static_cast<DWORD>(std::clamp(fAlpha, 0.0f, 1.0f) * 255.0f);
    BindTexture0(pTexture);
    DrawVirtualRect(x, y, x + fSize, y + fSize, 0.0f, 0.0f, 256.0f, 256.0f, (a << 24) | 0xFFFFFF);
}

}  // namespace

// nRow counts from the first visible row, not from the start of the list. The comparison of
// m_nPrevRecipe with m_nLoaded in the fade-out makes sure that the texture still belongs to the
// dish that was left; after a failed load it does not, and nothing is drawn.
void CDishPicture::DrawZoom(int nRow)
{
    const DWORD dwElapsed = timeGetTime() - m_dwStart;
    const float x = m_fX, y = m_fY + m_fRowStep * static_cast<float>(nRow);
    if (m_nRecipe == RECIPE_NONE) {
        // The last dish fades out where it stood.
        if (m_nPrevRecipe != RECIPE_NONE && dwElapsed < DISH_ZOOM_MS && m_nPrevRecipe == m_nLoaded)
            DrawDish(m_pDish, x, y, 64.0f, 1.0f - static_cast<float>(dwElapsed) / DISH_ZOOM_MS);
        return;
    }
    const float t = std::min(static_cast<float>(dwElapsed), static_cast<float>(DISH_ZOOM_MS));
    // The scale grows by 0.005 per ms and stops at 0.5: at 50 ms it is 0.25, or 32 pixels. The
    // limit of 64 pixels is the size the fade-out starts from.
    const float fScale = std::min(t * 0.005f, 0.5f);
    DrawDish(m_pDish, x, y, 128.0f * fScale, t / DISH_ZOOM_MS);
}

void CDishPicture::DrawFade()
{
    // Stepped before the test for no recipe, so a running fade still comes to its end while there
    // is nothing to draw.
    const float a = StepFade(timeGetTime());
    if (m_nRecipe == RECIPE_NONE)
        return;
    DrawDish(m_pPlate, m_fX, m_fY, 128.0f, a);
    DrawDish(m_pDish, m_fX, m_fY, 128.0f, a);
}

// May be called repeatedly. m_nLoaded is cleared so that the next change of recipe loads again,
// but m_nRecipe stays, which CRecipeDetailWindow::Create uses to restore the dish.
void CDishPicture::ReleaseTextures()
{
    if (m_pDish)
        FreeTexture(&m_pDish);
    if (m_pPlate)
        FreeTexture(&m_pPlate);
    m_pDish = m_pPlate = nullptr;
    m_nLoaded = RECIPE_NONE;
}

// ---- windows ----

bool CRecipeListMenu::Create() { return CMenu::Create(); }

void CRecipeListMenu::Release()
{
    m_Dish.ReleaseTextures();
    CMenu::Release();
}

void CRecipeListMenu::Draw()
{
    // The menu is drawn first so that the dish lies over its rows.
    CMenu::Draw();
    if (m_nCursor >= 0 && (m_wState & WINDOW_OPEN))
        m_Dish.DrawZoom(m_nCursor - m_nTop);
}

void CRecipeListMenu::DrawContents()
{
    if (!(m_wState & WINDOW_DIRTY))
        return;
    ClearSurface();
    for (int i = 0; i < kListRows && m_nTop + i < m_nRows; ++i) {
        const int n = m_nTop + i;
        const int y = i * m_nRowHeight;
        const int r = m_nRecipe[n];
        PutText(16, y, m_pszNames[n], m_nRowState[n] == RECIPE_READY ? 0 : WINDOW_DISABLED_COLOR, 0);
        if (m_nRowState[n] == RECIPE_UNKNOWN) {
            PutText(144, y, "????", 11, 0);
        } else {
            char sz[16];
            PutText(126, y, GetRecipeEffectText(r, sz), 5, 0);
        }
        DrawIcon(0, y, GetRecipeIcon(r));
    }
}

void CRecipeDetailWindow::Render()
{
    CWindow::Render();
    if (m_wState & (WINDOW_OPEN | WINDOW_OPENING))
        m_Dish.DrawFade();
}

bool CRecipeDetailWindow::Create()
{
    const bool b = CWindow::Create();
    // A device rebuild brings the dish back.
    const int nRecipe = m_Dish.m_nRecipe;
    // SetRecipe ignores the recipe it already has, so the current one is cleared first to force
    // the load.
    m_Dish.m_nRecipe = RECIPE_NONE;
    m_Dish.SetRecipe(nRecipe);
    m_nShown = -1;
    return b;
}

void CRecipeDetailWindow::Release()
{
    m_Dish.ReleaseTextures();
    CWindow::Release();
}

void CRecipeDetailWindow::Draw() { CWindow::Draw(); }

void CRecipeDetailWindow::ShowRecipe(int nRecipe)
{
    if (nRecipe != m_nRecipe)
        m_wState |= WINDOW_DIRTY;
    m_nRecipe = nRecipe;
}

void CRecipeDetailWindow::DrawContents()
{
    // Skipped only when nothing is dirty and the recipe is the one last drawn; CookingMenu's
    // ShowRecipe call marks a change of recipe dirty.
    if (!(m_wState & WINDOW_DIRTY) && m_nShown == m_nRecipe)
        return;
    m_nShown = m_nRecipe;
    ClearSurface();
    const BYTE* p = m_nRecipe != RECIPE_NONE ? GetCookData(m_nRecipe) : nullptr;
    if (!p)
        return;
    int items[RECIPE_PAIRS], counts[RECIPE_PAIRS], order[RECIPE_PAIRS];
    const int n = GetPairs(p, items, counts);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // Sorts indices instead of the pairs, so each item keeps its count. The key is byte 9 of the
    // item's data, 0 where there is none, and equal keys keep the recipe's order.
    std::stable_sort(order, order + n, [&](int a, int b) {
        const BYTE* pa = GetItemData(items[a]);
        const BYTE* pb = GetItemData(items[b]);
        return (pa ? pa[9] : 0) < (pb ? pb[9] : 0);
    });
    for (int i = 0; i < n; ++i) {
        const int k = order[i];
        const int y = 32 + 16 * i;
        const int nHeld = GetItemCount(items[k], true);
        const char* pszName = GetItemName(items[k]);
        PutText(20, y, pszName ? pszName : "", 16, 0);
        char sz[32];
        std::snprintf(sz, sizeof(sz), "%d / %d", counts[k], nHeld);
        PutText(130, y, sz, nHeld < counts[k] ? 2 : 16, 0);
        PutText(20, y + 6, "――――――――――――", 17, 0);
    }
    const char* pszHelp = GetCookHelp(m_nRecipe);
    if (pszHelp)
        PutTextCodes(9, 176, pszHelp, 16, 0, false);
    const char* pszName = CookName(m_nRecipe);
    const int nBytes = static_cast<int>(std::strlen(pszName));
    // Centres the name by its length in bytes: 10 bytes start at (23 - 10) * 4 = 52. Names longer
    // than 23 bytes start at 0.
    PutText(std::max(0, (23 - nBytes) * 4), 0, pszName, 0, 0);
}

void CCookingPicture::Open(float x, float y)
{
    // A picture already up is left as it is, while one that is closing gets placed and opened
    // anew.
    if (IsWindowListed(this) && (m_wState & (WINDOW_OPENING | WINDOW_OPEN)) && !(m_wState & WINDOW_CLOSING))
        return;
    Place(static_cast<int>(x), static_cast<int>(y), 512, 512);
    SetPicture(kCookingPictureEntry);
    m_wState |= WINDOW_DIRTY;
    AddWindow(this, 1, 0);
    CWindow::Open(false, false, false);
}

// ---- the screen ----

namespace {

// An unlearned recipe counts as none, so neither the dish nor the detail window gives it away.
int CursorRecipe()
{
    const CRecipeListMenu& m = g_RecipeList;
    const int n = m.m_nCursor;
    if (n < 0 || n >= m.m_nRows || m.m_nRowState[n] == RECIPE_UNKNOWN)
        return RECIPE_NONE;
    return m.m_nRecipe[n];
}

void OpenList()
{
    CRecipeListMenu& m = g_RecipeList;
    // Cook calls this after each recipe, when the list may still be registered, so it is added
    // only if absent.
    if (!IsWindowListed(&m))
        AddWindow(&m, 1, 1);
    m.Open(true, false, false);
    m.m_wState |= WINDOW_DIRTY;
}

// Expects a ready row, whose ingredients are all held. Meals are asked for with yes or no and made
// once; recipes that make items ask for a number. Together with the room test, readiness makes
// GetMaxPortions give at least 1.
void Cook(int nRecipe)
{
    const BYTE* p = GetCookData(nRecipe);
    CDishPicture& dish = g_RecipeDetail.m_Dish;
    // The list's small dish fades away while the detail window's large one comes in.
    g_RecipeList.m_Dish.SetRecipe(RECIPE_NONE);
    dish.SetRecipe(nRecipe);
    dish.Place(kDetailDishX, kDetailDishY, 0.0f);
    dish.FadeIn();
    char sz[256];
    if (!(Flags(p) & COOK_MAKES_ITEMS)) {
        std::snprintf(sz, sizeof(sz), "#2C【%s】#0Cを作りますか？", CookName(nRecipe));
        if (AskYesNoMessage(true, sz))
            CookRecipe(nRecipe, 1);
        else
            dish.FadeOut();
    } else if (GetItemRoom(ReadWord(p + COOK_VALUE)) > 0) {
        std::snprintf(sz, sizeof(sz), "#2C【%s】#0Cを、何個作りますか？", CookName(nRecipe));
        MessageBoxf("%s", sz);
        CCountDialog& c = g_CountDialog;
        c.Setup(320, 320, 4, 1, GetMaxPortions(nRecipe), 1);
        AddWindow(&c, 1, 1);
        c.Open(true, false, false);
        const int r = RunMenu(&c, true, 0, 0, 0, false);
        dish.FadeOut();
        c.Close();
        CloseMessageBox();
        if (r == COUNT_BUTTON_OK) {
            PlayRuleSound(1);
            CookRecipe(nRecipe, c.m_nValue);
        } else {
            PlayRuleSound(2);
        }
    } else {
        ShowRuleMessage("これ以上持てません。");
        dish.FadeOut();
    }
    BuildRecipeList();
    // The held counts of the ingredients have changed under the same recipe.
    g_RecipeDetail.m_wState |= WINDOW_DIRTY;
    OpenList();
}

}  // namespace

// Needs the list's layout and row height, so OpenRecipeList has to set them first: the small dish
// takes its position and row step from them.
void CookingMenu(int x, int y)
{
    CRecipeListMenu& m = g_RecipeList;
    CRecipeDetailWindow& d = g_RecipeDetail;
    g_CookingPicture.Open(static_cast<float>(x - 41), static_cast<float>(y - 50));
    // The capture hook is optional and is skipped when none is set.
    if (const SItemScreenHooks& h = GetItemScreenHooks(); h.pfnCaptureMenuBackdrop)
        h.pfnCaptureMenuBackdrop();
    m.m_pfnBackdrop = DrawCaptureBackdrop;
    OpenList();
    m.m_Dish.Place(m.m_fX, m.m_fY, static_cast<float>(m.m_nRowHeight));
    m.m_Dish.Reset();
    d.m_Dish.Place(kDetailDishX, kDetailDishY, 0.0f);
    d.m_Dish.Reset();
    d.SetFontSize(2);
    d.SetGeometry(x + 196, y - 4, 24, 11);
    d.m_nCursor = -1;
    d.m_fFadeLevel = 255.0f;
    if (!IsWindowListed(&d))
        AddWindow(&d, 1, 0);
    d.Open(false, false, false);
    for (;;) {
        Sleep(0);
        PumpMessages();
        if (!CheckAppActive())
            continue;
        UpdateInputLock();
        // Input is read only on frames that are due, so key repeat is filtered once per frame and
        // not once per pass.
        if (!g_FrameTimer.StepFrame())
            continue;
        g_dwKeyHold = ReadMenuInput(&m);
        g_dwKeyTrigger = FilterKeyRepeat(g_dwKeyHold, &g_KeyRepeat);
        int px, py;
        GetLastMousePos(&px, &py);
        const int r = m.Input(g_dwKeyTrigger, px, py);
        m.PlayInputSound(r, true);
        if (r == MENU_CANCEL)
            break;
        if (r >= 0 && r < m.m_nRows) {
            // Rows that are short of ingredients or unknown do nothing beyond the input sound.
            if (m.m_nRowState[r] == RECIPE_READY)
                Cook(m.m_nRecipe[r]);
        }
        // The recipe is looked up afresh after Cook, because the rebuild may have changed the row
        // under the cursor.
        d.ShowRecipe(CursorRecipe());
        m.m_Dish.SetRecipe(CursorRecipe());
        DrawMenuScreen(&m);
    }
    m.Close();
    d.Close();
    m.m_Dish.ReleaseTextures();
    d.m_Dish.ReleaseTextures();
    g_CookingPicture.Close();
    // Clears the key that cancelled, so that the next reader of these globals does not act on it
    // too.
    g_dwKeyHold = g_dwKeyTrigger = 0;
    g_GameState.m_dwInputLock = 20;
}

void OpenRecipeList(int x, int y)
{
    CRecipeListMenu& m = g_RecipeList;
    m.SetFontSize(2);
    SWindowLayout l = {x, y, kListRows, kListColumns, RECIPE_LIST_MAX, 1, 0, 0, m.m_pItemPtr, m.m_dwEnable};
    // Applied while font size 2 is set; the switch to size 1 and the 16 pixel rows come after it.
    // The arrays passed here are filled later by BuildRecipeList.
    m.SetLayout(&l);
    m.SetFontSize(1);
    m.m_nRowHeight = 16;
    BuildRecipeList();
    // Starts on the second row when there is one: 5 rows give 1, while 1 or 0 rows give 0.
    m.m_nCursor = std::min(1, std::max(0, m.m_nRows - 1));
    m.m_nTop = 0;
    CookingMenu(x, y);
}
