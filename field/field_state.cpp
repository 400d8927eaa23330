/*
 * Holds the map set's flag word and hands out the two game-flag words by reference: the game
 * state's own once their pointers are set, local ones before that.
 */
#include "field/field_state.h"

#include "field/map_light.h"
#include "render/color_map.h"

DWORD g_dwMapFlags = 0;

namespace {

DWORD* g_pdwFlagsA = nullptr;
DWORD* g_pdwFlagsB = nullptr;
DWORD g_dwOwnFlagsA = 0;
DWORD g_dwOwnFlagsB = 0;

void SetMapFlag(DWORD dwFlag) { g_dwMapFlags |= dwFlag; }

} // namespace

void SetFieldGameState(DWORD* pdwFlagsA, DWORD* pdwFlagsB)
{
    g_pdwFlagsA = pdwFlagsA;
    g_pdwFlagsB = pdwFlagsB;
}

DWORD& FieldGameFlagsA() { return g_pdwFlagsA ? *g_pdwFlagsA : g_dwOwnFlagsA; }
DWORD& FieldGameFlagsB() { return g_pdwFlagsB ? *g_pdwFlagsB : g_dwOwnFlagsB; }

void InstallFieldHooks()
{
    g_pfnSetMapFlag = SetMapFlag;
    InstallMapLightHooks();
}
