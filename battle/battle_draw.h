// Battle objects on screen: the display lists they go to, the chip mesh a
// sprite object is drawn on, and the frame bindings that tie an object to
// a frame of another model.
#pragma once

#include "battle/battle.h"
#include "battle/battle_hooks.h"
#include "script/game_state.h"

class CObjFile;
struct SObjFrame;

// Runs an entry of the interface's draw hooks, logging its name once while
// it is unset.
#define BT_DRAW(entry, ...)                         \
    do {                                            \
        if (g_BtDrawHooks.entry)                    \
            g_BtDrawHooks.entry(__VA_ARGS__);       \
        else                                        \
            LogUnsetHook("BtDraw." #entry);         \
    } while (0)

// Display lists of the battle's objects.
constexpr int BT_LIST_MAIN = 7;
constexpr int BT_LIST_LATE = 1;
constexpr int BT_LIST_GLOW = 9;

// First display word (Chr.m_wKind) bits read by the drawing.
constexpr WORD BTD_SHADOW = 0x0001;
constexpr WORD BTD_FIXED_FRAME = 0x0002;
constexpr WORD BTD_ANIM_END = 0x0020;
constexpr WORD BTD_ZCRAFT_SHOWN = 0x2000;
constexpr WORD BTD_IN_DARK = 0x4000;
// Second display word.
constexpr WORD BTD2_PARTS = 0x0001;
constexpr WORD BTD2_LATE = 0x0002;
constexpr WORD BTD2_ON_TOP = 0x0004;
constexpr WORD BTD2_BILLBOARD = 0x0008;
constexpr WORD BTD2_GLOW = 0x0040;
constexpr WORD BTD2_KEEP_COLOR = 0x0080;
// Sprite-part flags.
constexpr WORD BTP_OFF = 0x01;
constexpr WORD BTP_GREY = 0x04;

// The chip mesh: 25 vertices of 28 bytes, 32 triangles.
struct SBtMeshVertex {
    float x, y, z;
    DWORD dwDiffuse;
    DWORD dwSpecular;
    float u, v;
};
static_assert(sizeof(SBtMeshVertex) == 28);
constexpr int BT_MESH_VERTICES = 25;
constexpr int BT_MESH_TRIANGLES = 32;
extern const SBtMeshVertex g_BtChipMesh[BT_MESH_VERTICES];
extern const WORD g_BtChipMeshIndex[BT_MESH_TRIANGLES * 3];

// The chip mesh of one object this frame: wobbling (effect mode 1),
// stretched (the shrink condition of value 0) or the constant one. Returns
// the mesh to draw, which is pScratch when a vertex changed.
const SBtMeshVertex* BuildObjectMesh(const SBtChrDisp& d, SBtMeshVertex* pScratch);

// The selection outline's pulse value from the game clock.
DWORD SelectPulse(DWORD dwClock);

// Frame bindings (one slot per bound object).
constexpr int BT_FRAME_BINDINGS = 128;
constexpr WORD BT_BIND_NONE = 0xFFFF;
struct SBtFrameBinding {
    WORD wOwner;        // below 100 a battle object, 100 and above a script model + 100
    WORD wIndex;        // the frame's index in its model
    SObjFrame* pFrame;
};
extern SBtFrameBinding g_BtFrameBinding[BT_FRAME_BINDINGS];
void ClearFrameBindings();

// The breakable floor (from the scene pass), and the release of its vertex
// program with the floor's other device objects.
void BattleBreakMap_Draw();
void ReleaseBattleFloorShader();

// Fills the display lists' battle entries, the field frame's battle passes
// and the camera's battle tests.
void InstallBattleDrawHooks();
