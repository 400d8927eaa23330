// An arbitrary recipe table (T_COOK2) and inventory through the recipe
// list: its order and rows, the portions, the effect column and icon, and
// the detail window's ingredient lines. The first bytes fill the inventory
// and the learnt recipes, the rest is the table.
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_reader.h"
#include "menu/cooking.h"
#include "script/data_table.h"
#include "script/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzByteReader r{data, size};
    std::memset(static_cast<void*>(&g_GameState), 0, sizeof(g_GameState));
    for (int i = 0; i < 8; ++i)
        g_GameState.m_Items[i] = SItemSlot{r.Word(), static_cast<WORD>(r.Byte())};
    for (int i = 0; i < 13; ++i)
        g_GameState.m_byLearnFlags[i] = r.Byte();
    const std::vector<BYTE> table(r.p, r.p + r.n);
    SetTextTable(T_COOK2, table.data(), static_cast<DWORD>(table.size()));
    BuildRecipeList();
    for (int i = 0; i < g_RecipeList.m_nRows; ++i) {
        const int n = g_RecipeList.m_nRecipe[i];
        char sz[16];
        GetRecipeEffectText(n, sz);
        GetRecipeIcon(n);
        GetMaxPortions(n);
        CompareRecipes(n, g_RecipeList.m_nRecipe[0]);
    }
    for (int n = -1; n <= RECIPE_NONE + 1; ++n)
        GetMaxPortions(n);
    ClearTextTables();
    return 0;
}
