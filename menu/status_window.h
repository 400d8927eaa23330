// The camp's member windows: the status window with its equipment and
// quartz previews, the equipment slots, the crafts, the equipment
// candidates and the big portrait. The shops' equipment preview and the
// device menu use them as well.
#pragma once

#include "core/game_state_types.h"
#include "ui/menu.h"

// Status window modes.
constexpr int STATUS_MODE_EQUIP = 0;
constexpr int STATUS_MODE_STATUS = 1;
constexpr int STATUS_MODE_QUARTZ = 2;

// Status rows: Level, HP, max HP, EP, max EP, CP, the nine parameters
// (STR, DEF, ATS, ADF, SPD, DEX, AGL, MOV, RNG), EXP.
enum EStatusRow {
    SROW_LEVEL, SROW_HP, SROW_MAX_HP, SROW_EP, SROW_MAX_EP, SROW_CP,
    SROW_STR, SROW_DEF, SROW_ATS, SROW_ADF, SROW_SPD, SROW_DEX, SROW_AGL, SROW_MOV, SROW_RNG,
    SROW_EXP, SROW_COUNT
};
// Colours of a shown value.
constexpr int STATUS_COLOR_PLAIN = 0;
constexpr int STATUS_COLOR_UP = 5;
constexpr int STATUS_COLOR_DOWN = 2;
constexpr int STATUS_COLOR_BONUS_UP = 20;
constexpr int STATUS_COLOR_BONUS_DOWN = 21;
constexpr int STATUS_ICON_UP = 161;
constexpr int STATUS_ICON_DOWN = 160;
constexpr int STATUS_LEVEL_NO_NEXT = 150;

// What the status window shows of a character: each value with its colour
// and arrow (0 none, else the icon).
struct SStatusView {
    bool bValid = false;
    int nValue[SROW_COUNT] = {};
    int nColor[SROW_COUNT] = {};
    int nArrow[SROW_COUNT] = {};
    int nNext = -1;  // experience still needed; -1 from level 150 on
};
// The three records (as the party sees them, plain, with the candidate:
// mode 0 an equipment item into slot nSlot, mode 2 a quartz into quartz
// slot nSlot; nItem -1 none) compared; the game state is left byte for byte
// as it was.
void ComputeStatusView(int nChr, int nMode, int nSlot, int nItem, SStatusView* pView);

class CStatusWindow : public CWindow {
public:
    void Open(int nMode, int nChr, int nArgument);
    void DrawContents() override;
    // The candidate the preview tries (nItem -1: none).
    void SetPreview(int nSlot, int nItem);
    int m_nMode = STATUS_MODE_STATUS;
    int m_nChr = 255;
    int m_nPreviewSlot = -1;
    int m_nPreviewItem = -1;
};
void StatusWindow_DrawContents(CStatusWindow* pWindow);

// The five equipment slots of the current member.
class CEquipSlotWindow : public CMenu {
public:
    void Update() override;
    void DrawContents() override;
    float m_fTargetX = 472.0f;
};
void EquipSlots_Open(bool bEquipPage, bool bPlaceCursor);
void EquipsWindow_DrawContents(CEquipSlotWindow* pWindow);

// Crafts (six) and super techniques (three) in their sort order.
class CCraftsWindow : public CWindow {
public:
    void Update() override;
    void DrawContents() override;
    float m_fTargetX = 472.0f;
    WORD m_wCrafts[6] = {};
    WORD m_wZCrafts[3] = {};
};
void CraftsWindow_Open(bool bEquipPage);
void CraftsWindow_Fill(int nChr);
void CraftsWindow_DrawContents(CCraftsWindow* pWindow);
// The level at which the character learns the craft (its T_CRFGET
// record); 999 when not listed or the character has none.
int GetCraftLearnLevel(int nChr, int nCraft);
// Sorts craft ids by the record's sort key, then by the learn level.
void SortCraftIds(int nChr, WORD* pIds, int nCount);

// The equipment candidates of a slot kind (0 weapon, 1 armour, 2 boots,
// 3 accessory): row 0 removes.
class CEquipCandidates : public CMenu {
public:
    void DrawContents() override;
    int m_nItemIds[WINDOW_MAX_ITEMS] = {};
    int m_nCounts[WINDOW_MAX_ITEMS] = {};
    DWORD m_dwEnables[WINDOW_MAX_ITEMS] = {};
};
void EquipCandidates_Open(bool bPlaceCursor);
// The rows of a slot kind; returns their count (row 0 included).
int EquipCandidates_Fill(int nChr, int nSlotKind);
// The slot kind of an equipment slot (the two accessory slots share 3).
int EquipSlotKind(int nSlot);

// A window showing a raw 16-bit picture (A4R4G4B4) of the archives, read
// into its surface whenever the surface is drawn anew; no frame.
class CPictureWindow : public CWindow {
public:
    // Placed with its picture's size (the surface starts 16 pixels in).
    void Place(int x, int y, int nWidth, int nHeight);
    void SetPicture(DWORD dwEntry);
    void DrawBackground() override {}
    void DrawContents() override;
    DWORD m_dwEntry = 0;
};

// The member's big picture (512 x 512), sliding up while it opens.
class CPortraitWindow : public CPictureWindow {
public:
    void Update() override;
};
void CampPortrait_Open();
void CampPortrait_Load(int nChr);

extern CEquipSlotWindow g_EquipSlots;
extern CCraftsWindow g_CraftsWindow;
extern CEquipCandidates g_EquipCandidates;
extern CPortraitWindow g_CampPortrait;
