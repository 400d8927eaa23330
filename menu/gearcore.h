// The equipment device's screen: the slot-and-arts menu beside the device
// picture with its slot discs and glowing lines, the quartz list of a slot
// and the element totals of the device's lines. The camp fills and runs
// them to set and remove quartz; the workshop shows the slots alone to
// open and upgrade them.
#pragma once

#include "core/game_state_types.h"
#include "ui/menu.h"

constexpr int GEARCORE_SLOTS = QUARTZ_SLOT_COUNT;
constexpr int GEARCORE_LINES_MAX = 4;
// Rows: the seven slots, then the arts.
constexpr int GEARCORE_ROWS = 89;
constexpr int GEARCORE_ARTS_FIRST = GEARCORE_SLOTS;
constexpr int GEARCORE_ARTS_MAX = 80;
// Modes: slots and arts; slots only (the workshop).
constexpr int GEARCORE_MODE_ARTS = 0;
constexpr int GEARCORE_MODE_SLOTS = 1;
// The panel's rows: the slots' title, slots 0..6, the arts' title, the arts.
constexpr int GEARCORE_PANEL_SLOT_ROW = 1;
constexpr int GEARCORE_PANEL_ARTS_ROW = 9;
// A pointer within this distance of a slot point on both axes is on it.
constexpr int GEARCORE_SLOT_REACH = 16;
// Element values of a quartz and crystal kinds: earth, water, fire, wind,
// time, space, phantom.
constexpr int GEARCORE_ELEMENTS = KIRAL_COUNT;
constexpr int GEARCORE_LEVEL_MAX = 3;

// A character's device tree, read within its table.
struct SGearcoreTree {
    BYTE byRestrict[GEARCORE_SLOTS] = {};  // 0 any element, 1..7 one element
    int nLines = 0;
    int nLineSlots[GEARCORE_LINES_MAX] = {};
    int nSlots[GEARCORE_LINES_MAX][GEARCORE_SLOTS] = {};
};
// False (an empty tree) when the table has no record for the character;
// slot numbers past 6 are left out, lines past the table or past four are
// not read.
bool ReadGearcoreTree(int nChr, SGearcoreTree* pTree);
// The line of slot 1..6 (the last that holds it); 0 for slot 0 and for a
// slot on no line.
int GetSlotLineNo(const SGearcoreTree& tree, int nSlot);

// A quartz item's record: its element (0..6), the crystals its synthesis
// costs and its element values. False for an item that is no quartz.
struct SQuartzInfo {
    int nElement = 0;
    int nCost[GEARCORE_ELEMENTS] = {};
    int nValue[GEARCORE_ELEMENTS] = {};
};
bool GetQuartzInfo(int nItem, SQuartzInfo* pInfo);
// The quartz's icon (its element's) and its mark (the item record's byte
// 9, the slot level it needs); 0 when unknown.
int GetQuartzRowIcon(int nItem);
int GetQuartzMark(int nItem);

// The element totals of each line of a character's device: a slot not
// opened ends its line. The highlighted line holds the slot under the
// cursor (the last such line); -1 (every line) with slot 0 or none.
struct SGearcoreLines {
    int nLines = 0;
    int nTotals[GEARCORE_LINES_MAX][GEARCORE_ELEMENTS] = {};
    char szText[GEARCORE_LINES_MAX][80] = {};
    int nHighlight = -1;
};
void ComputeGearcoreLines(int nChr, int nCursorSlot, SGearcoreLines* pLines);

class CGearcoreMenu : public CMenu {
public:
    CGearcoreMenu();

    using CWindow::Open;
    // The character's rows filled by the camp, laid out and opened.
    void Open(int nChr);
    // Sets the rows' count (slots and arts) and the enables array in use.
    void SetRowCount(int nRows);

    void Update() override;
    bool Create() override;
    void Release() override;
    void DrawBackground() override;
    void DrawTitleBackground() override;
    void DrawContents() override;
    bool HitTest(POINT pt) override;
    void GetCursorPoint(POINT* pPoint) override;
    void DrawCursor() override;
    void DrawMarker() override;
    void DrawScrollBar() override;
    int Input(DWORD dwTrigger, int nPointerX, int nPointerY) override;
    int GetRowAtPoint() override;
    int HitTestScroll(POINT pt) override;
    void CursorLeft() override;
    void CursorUp() override;
    void CursorRight() override;
    void CursorDown() override;
    void PageUp() override;
    void PageDown() override;

    // ---- rows (an index past the rows is a fatal error) ----
    int GetLineNo(int nSlot) const;
    void SetLineNo(int nSlot, int nLine);
    int GetSltIcon(int nRow) const;
    void SetSltIcon(int nRow, int nIcon);
    int GetStlLv(int nRow) const;
    void SetStlLv(int nRow, int nMark);
    int GetMP(int nRow) const;
    void SetMP(int nRow, int nCost);

    // The slot under the cursor, -1 on an arts row or none.
    int GetCursorSlot() const;
    int ArtsCount() const { return m_nItemCount > GEARCORE_ARTS_FIRST ? m_nItemCount - GEARCORE_ARTS_FIRST : 0; }
    // Arts rows the panel shows at once.
    int VisibleArts() const;
    // The slot whose point holds a virtual-screen point, -1 none.
    static int SlotAtPoint(int vx, int vy);
    // The device picture of a character (0 when it has none).
    static DWORD PictureEntry(int nChr);
    // Loads the character's picture (none: the screen goes without it).
    void LoadPicture();

    int m_nChr = 255;
    int m_nMode = GEARCORE_MODE_ARTS;
    // The first arts row shown.
    int m_nArtsTop = 0;
    // The camp's fill marks a preview: enabled arts in the new-art colour.
    BYTE m_bPreview = 0;
    BYTE m_byIcons[GEARCORE_ROWS] = {};
    BYTE m_byMarks[GEARCORE_ROWS] = {};
    WORD m_wCosts[GEARCORE_ROWS] = {};
    BYTE m_byLines[GEARCORE_SLOTS] = {};
    const char* m_pszRows[GEARCORE_ROWS] = {};
    DWORD m_dwEnables[GEARCORE_ROWS] = {};
    int m_nValues[GEARCORE_ROWS] = {};
    IDirect3DTexture8* m_pPicture = nullptr;
    IDirect3DTexture8* m_pDisc = nullptr;
    int m_nPictureChr = -1;

    void ScrollArtsTo(int nTop);
    // Where the panel stands while open.
    float PanelTargetY() const;

private:
    void DrawDiagram();
    void DrawBands();
};

// The quartz that may go into a slot: row 0 takes the slot's quartz off.
class CQuartzListMenu : public CMenu {
public:
    using CWindow::Open;
    void Open(int nChr, int nSlot);
    void DrawContents() override;
    // The quartz of a row (0 for row 0 and past the rows).
    int QuartzAt(int nRow) const;

    int m_nChr = 255;
    int m_nSlot = 0;
    // The cursor and top row the list opens with again.
    int m_nRememberedCursor = 0;
    int m_nRememberedTop = 0;
    const char* m_pszRows[WINDOW_MAX_ITEMS] = {};
    DWORD m_dwEnables[WINDOW_MAX_ITEMS] = {};
    int m_nIds[WINDOW_MAX_ITEMS] = {};
    int m_nCounts[WINDOW_MAX_ITEMS] = {};
    BYTE m_byIcons[WINDOW_MAX_ITEMS] = {};
    BYTE m_byMarks[WINDOW_MAX_ITEMS] = {};
};

// The element totals of every line, the line through the cursor's slot lit.
class CGearcoreLineWindow : public CWindow {
public:
    using CWindow::Open;
    // A character outside 0..31 changes nothing; a window already shown
    // is shown again at once.
    void Open(int nChr);
    void Update() override;
    void DrawBackground() override;
    void DrawContents() override;
    void ComputeLines();

    int m_nChr = 255;
    int m_nLines = 0;
    int m_nHighlight = -1;
    char m_szLines[GEARCORE_LINES_MAX][80] = {};
    // The cursor slot the totals were computed for.
    int m_nShownSlot = -2;
};

extern CGearcoreMenu g_GearcoreMenu;
extern CQuartzListMenu g_QuartzListMenu;
extern CGearcoreLineWindow g_GearcoreLineWindow;

// The line colours (bright, dark) and the slot discs' colours by element
// 1..7.
DWORD GetGearcoreLineColor(int nLine, bool bBright);
DWORD GetGearcoreDiscColor(int nElement);
// The slot point of the diagram (virtual screen).
POINT GetGearcoreSlotPoint(int nSlot);

// ---- the camp's device page ----
// The slot rows (with the arts) of a character.
void CampGearcore_FillSlots(int nChr);
// The arts rows; with bPreview, the quartz under the quartz list's cursor
// is tried in its slot and only the arts it would add are enabled.
void CampGearcore_FillArts(int nChr, bool bPreview);
// The quartz list of a slot.
void CampGearcore_FillQuartz(int nChr, int nSlot);
// The device screen shows another character.
void CampGearcore_Refresh(int nChr);
// The camp's selection callback of the device screen (the help line).
int CampGearcoreHelp(int nTab, int nIndex, CWindow* pWindow);
// The element icon of a crystal kind (kinds 0..6 show elements 1, 2, 3,
// 4, 7, 5, 6).
int GetKindElementIcon(int nKind);
// Whether an art may be used now from the camp (outside a preview).
bool CanUseArtInCamp(int nChr, int nEntry);
