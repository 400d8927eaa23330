// The AT turn-order bar: a column of face icons on the left of the battle
// screen, one per coming turn, sorted by AT (smaller acts sooner). Its head
// is the battle's rule for who acts next. While an action is aimed it shows
// where every affected object's next turn would fall, and a stack of saved
// states undoes such previews; a Z-Break puts an extra turn at the head.
#pragma once

#include "render/sprite.h"
#include "win_types.h"

struct SBtObjWork;

constexpr int AT_ICON_COUNT = 60;
constexpr int AT_SNAPSHOTS = 8;
constexpr int AT_PREVIEW_OBJECTS = 16;

// wFlags of an icon.
constexpr WORD ATI_DRAWN = 0x01;
constexpr WORD ATI_PREVIEW = 0x04;
constexpr WORD ATI_ANIMATING = 0x10;
constexpr WORD ATI_IN_USE = 0x20;
constexpr WORD ATI_SUPERSEDED = 0x40;
constexpr WORD ATI_KEEP = 0x80;
constexpr WORD ATI_NO_ARROW = 0x100;
constexpr WORD ATI_NO_ADVANCE = 0x200;

enum EAtFade : BYTE { AT_FADE_NONE = 0, AT_FADE_IN = 1, AT_FADE_SHOWN = 2, AT_FADE_OUT = 3 };

struct SActTurnIcon {
    SSprite sprite;
    int nX, nY;
    float fX, fXSpeed, fXTime;
    float fY, fYSpeed, fYTime;
    float fAlpha, fAlphaSpeed, fAlphaTime;
    float fU0, fV0, fU1, fV1;
    BYTE bySlot;
    BYTE byRank;
    BYTE byAlpha;
    BYTE byFade;
    BYTE byOrderKey;
    WORD wFlags;
    SBtObjWork* pOwner;
    DWORD dwAt;
    BYTE byInserted;

    void Reset();
    bool InUse() const { return (wFlags & ATI_IN_USE) != 0; }
    // One animation step; false when nothing of it moves any more.
    void Step(float fMs);
    void StartFadeIn(int nMode);
    void FadeOut();
    // Slide kinds: 0 from the target slot, 1 from x 64 on the target row,
    // 2 and 3 from where it is (3 also while fading in, y only).
    void SlideTo(int nSlot, float fMs, int nKind);
    void PlaceAt(int nSlot);
};

struct SAtPreview {
    DWORD dwAt;
    BYTE byKey;
    BYTE bChanged;
};

// The slot points (640 x 480): head, eight visible rows, 51 below the bar.
struct SAtSlotPoint {
    int x, y;
};
SAtSlotPoint GetAtSlotPoint(int nSlot);

// The order of icons: in use first, then AT, order key and object number.
bool AtIconBefore(const SActTurnIcon* a, const SActTurnIcon* b);

class CActTurnWindow {
public:
    CActTurnWindow();

    void Init(BYTE bEnable);
    void Initialize();
    void Update(float fMs);
    void Draw();
    void Refresh(BYTE bNoReread);
    void Finish();
    void ShiftOrder();
    void InsertZBreak(SBtObjWork* pObj, BYTE bSortAll);
    SActTurnIcon* Add(SBtObjWork* pObj);
    SActTurnIcon* Add2(SBtObjWork* pObj, int nFadeMode);
    void RemoveObj(SBtObjWork* pObj);
    void SetIconAt(SBtObjWork* pObj, DWORD dwAt);
    void SetIconFlags(SBtObjWork* pObj, WORD wBits);
    void ClearInserted(SBtObjWork* pObj);
    void FixTurnt();
    DWORD AdvanceToHead();
    void PreviewInit(SBtObjWork* pObj, WORD wActType, WORD wUseMagic, BYTE bPrepare);
    void UndoPreview(BYTE byIndex);
    void SetPreIcon(BYTE byIndex);
    int GetHeadObj() const;
    int GetObjSlot(SBtObjWork* pObj);
    SActTurnIcon* FindIcon(const SBtObjWork* pObj, bool bPreview);
    bool IsMoving() const;
    // Sorts display entries 0..59 (bAll) or 1..59, then numbers slots and
    // order keys.
    void Sort(BYTE bAll);

    BYTE m_bSettled;
    BYTE m_bEnable;
    BYTE m_bReady;
    BYTE m_byPreDepth;
    SActTurnIcon m_Icon[AT_ICON_COUNT];
    SActTurnIcon* m_pOrder[AT_ICON_COUNT];
    SActTurnIcon m_PreIcon[AT_SNAPSHOTS][AT_ICON_COUNT];
    SAtPreview m_Preview[AT_PREVIEW_OBJECTS];

private:
    bool IsActive() const { return m_bEnable && m_bReady; }
    void Attach(SActTurnIcon* p, SBtObjWork* pObj);
    void RereadAt(bool bSkipPreview);
    void DrawChainFrames(int* pnCapX);
    void DrawIcon(const SActTurnIcon& ic) const;
};

extern CActTurnWindow g_ActTurnWindow;
extern SActTurnIcon g_BlankTurnIcon;
