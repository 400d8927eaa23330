// The cooking screen: the cook book's recipe list (cookable, short of
// ingredients, not yet known), the detail of the recipe under the cursor
// with its dish picture, and cooking: a dish eaten at once by the battle
// members or made into items.
#pragma once

#include "d3d8.h"
#include "ui/menu.h"
#include "menu/status_window.h"

constexpr int RECIPE_FIRST = 1;
constexpr int RECIPE_LAST = 98;
constexpr int RECIPE_NONE = 99;
constexpr int RECIPE_LIST_MAX = 81;
constexpr int RECIPE_PAIRS = 8;

// Recipe record fields (T_COOK2).
constexpr int COOK_FLAGS = 34;
constexpr int COOK_VALUE = 36;  // the made item, or the CP restored
constexpr int COOK_HP = 40;     // 0xFFFF: all; a stat dish's shown value
constexpr WORD COOK_MAKES_ITEMS = 0x01;
constexpr WORD COOK_REVIVES = 0x02;
constexpr WORD COOK_GAMBLE = 0x04;
constexpr WORD COOK_CP = 0x08;
constexpr WORD COOK_STAT = 0x10;
constexpr WORD COOK_UNLISTED = 0x80;

// Row states.
constexpr int RECIPE_SHORT = 0;
constexpr int RECIPE_READY = 1;
constexpr int RECIPE_UNKNOWN = 2;

// Dish picture fade states.
constexpr int DISH_OFF = 0;
constexpr int DISH_FADE_IN_START = 10;
constexpr int DISH_FADING_IN = 11;
constexpr int DISH_SHOWN = 20;
constexpr int DISH_FADE_OUT_START = 30;
constexpr int DISH_FADING_OUT = 31;
constexpr DWORD DISH_FADE_MS = 200;
constexpr DWORD DISH_ZOOM_MS = 100;

// One recipe's dish over its plate: in the list it zooms in at the cursor's
// row, in the detail window it fades in and out around cooking.
class CDishPicture {
public:
    ~CDishPicture();
    void Place(float x, float y, float fRowStep);
    void Reset();
    // Loads the recipe's dish (99: none); a missing dish shows none.
    void SetRecipe(int nRecipe);
    void FadeIn();
    void FadeOut();
    // Advances the fade states; the alpha (0..1) of a fade drawing.
    float StepFade(DWORD dwNow);
    void DrawZoom(int nRow);
    void DrawFade();
    void ReleaseTextures();

    int m_nRecipe = RECIPE_NONE;
    int m_nLoaded = RECIPE_NONE;
    int m_nPrevRecipe = RECIPE_NONE;
    IDirect3DTexture8* m_pDish = nullptr;
    IDirect3DTexture8* m_pPlate = nullptr;
    float m_fX = 0, m_fY = 0, m_fRowStep = 16;
    DWORD m_dwStart = 0;
    bool m_bZoom = false;
    int m_nFade = DISH_OFF;
};

class CRecipeListMenu : public CMenu {
public:
    bool Create() override;
    void Release() override;
    void Draw() override;
    void DrawContents() override;

    int m_nRecipe[RECIPE_LIST_MAX] = {};
    int m_nRowState[RECIPE_LIST_MAX] = {};
    const char* m_pszNames[RECIPE_LIST_MAX] = {};
    DWORD m_dwEnable[RECIPE_LIST_MAX] = {};
    int m_nRows = 0;
    CDishPicture m_Dish;
};

class CRecipeDetailWindow : public CWindow {
public:
    void Render() override;
    bool Create() override;
    void Release() override;
    void Draw() override;
    void DrawContents() override;
    void ShowRecipe(int nRecipe);

    int m_nRecipe = RECIPE_NONE;
    int m_nShown = -1;
    CDishPicture m_Dish;
};

class CCookingPicture : public CPictureWindow {
public:
    void Open(float x, float y);
};

extern CRecipeListMenu g_RecipeList;
extern CRecipeDetailWindow g_RecipeDetail;
extern CCookingPicture g_CookingPicture;

// Below 0 when recipe a lists first: known recipes first, then plain dishes
// before stat dishes, dishes eaten before made ones, then the larger HP.
int CompareRecipes(int a, int b);
// The rows from the recipes, the learnt bits and the inventory.
void BuildRecipeList();
int GetMaxPortions(int nRecipe);
// The battle position a gamble dish knocks down; with one member, 1 (no
// one) half the time.
int DrawGambleMember(int nMembers);
// Cooks count portions (eaten dishes: one); returns 1.
int CookRecipe(int nRecipe, int nCount);
// The effect column of a listed recipe (seven characters, "" for a recipe
// not yet known, "????" is drawn elsewhere).
const char* GetRecipeEffectText(int nRecipe, char (&sz)[16]);
int GetRecipeIcon(int nRecipe);

void OpenRecipeList(int x, int y);
void CookingMenu(int x, int y);
