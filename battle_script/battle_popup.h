// Floating texts over the battle objects: damage numbers (HP, EP and CP
// changes), condition messages ("GUARD", "CRITICAL", ...), system messages
// ("MISS", "DEAD", "LEVEL UP") and the AT-bonus banner across the middle of
// the screen. Numbers and condition messages of one object wait in that
// object's queues and show 900 ms apart, so the results of one hit do not
// overlap.
#pragma once

#include "win_types.h"

struct SBtObjWork;
struct SBtChrDisp;

enum EPopupType : BYTE {
    POPUP_HP_DAMAGE = 0, POPUP_HP = 1, POPUP_EP = 2, POPUP_BONUS = 5, POPUP_CP = 6
};

constexpr BYTE POPUP_ACTIVE = 0x01;
constexpr BYTE POPUP_WAITING = 0x02;

// A value that eases from a to b in T ms: faster for the first half,
// slower for the second, exactly b at the end.
struct SEasedValue {
    float fValue, fTarget, fTime, fDuration, fVel, fAcc;
    void Start(float a, float b, float fMs);
    void Step(float fMs);
    bool Done() const { return fTime <= 0.0f; }
};

class CBattleDamageNum {
public:
    CBattleDamageNum() { Reset(); }
    void Reset();
    void Queue(SBtChrDisp* pOwner, WORD wValue, BYTE byType);
    void Start(int nValue, int nArg, BYTE byType);
    void Update(float fMs);
    void Draw() const;

    BYTE byFlags;
    BYTE byType;
    BYTE byStep;
    float fX, fY;             // back-buffer pixels (banner: 640 x 480)
    float fScale;
    DWORD dwColor;
    DWORD dwSpecular;
    WORD wValue;              // banner: the bonus kind
    float fLife;
    float fRise, fRiseSpeed, fRiseTime;
    SEasedValue Ease;
    SBtChrDisp* pOwner;
    float fArg0, fArg1;

private:
    void UpdateNumber(float fMs);
    void UpdateBanner(float fMs);
    void DrawBanner() const;
};

// Shows the entries of one object one after another.
constexpr int POPUP_QUEUE_MAX = 24;
class CBattleMsgQueue {
public:
    virtual ~CBattleMsgQueue() = default;
    virtual void Pop() = 0;
    void Update(float fMs);
    bool Append(void* p);
    void Clear()
    {
        byCount = 0;
        fDelay = 0.0f;
    }

    void* pEntry[POPUP_QUEUE_MAX] = {};
    BYTE byCount = 0;
    float fDelay = 0.0f;

protected:
    void Shift();
};

class CConditionMsgQueue : public CBattleMsgQueue {
public:
    void Pop() override;
};
class CDamageNumQueue : public CBattleMsgQueue {
public:
    void Pop() override;
};

constexpr int MSG_TEXT_MAX = 16;
class CBattleConditioMsg {
public:
    CBattleConditioMsg() { Reset(); }
    void Reset();
    // False (nothing set up) for an empty text or one of 16 or more.
    bool Create(SBtChrDisp* pOwner, DWORD dwZero, const char* pszText, DWORD dwColor);
    void Update(float fMs);
    void Draw() const;

    SBtChrDisp* pOwner;
    char szText[MSG_TEXT_MAX];
    DWORD dwZero;
    float fOffX, fOffY;
    struct { float x, y; } Letter[MSG_TEXT_MAX];
    DWORD dwLetterColor[MSG_TEXT_MAX];
    float fTimer;
    float fLetterTime[MSG_TEXT_MAX];
    DWORD dwStep;
    int nLen;
    BYTE bActive;
    BYTE bWaiting;
    BYTE bLetterShown[MSG_TEXT_MAX];
};

constexpr int BT_POPUP_COUNT = 32;
constexpr int BT_QUEUE_OBJECTS = 19;
constexpr int BT_CONDITION_MSGS = 24;
constexpr int BT_SYSTEM_MSGS = 12;

// The battle's floating numbers, the per-object queues and the two
// message pools.
extern CBattleDamageNum g_BtDamageNum[BT_POPUP_COUNT];
extern CConditionMsgQueue g_BtMsgQueue[BT_QUEUE_OBJECTS];
extern CDamageNumQueue g_BtNumQueue[BT_QUEUE_OBJECTS];
extern CBattleConditioMsg g_BtConditionMsg[BT_CONDITION_MSGS];
extern CBattleConditioMsg g_BtSystemMsg[BT_SYSTEM_MSGS];

// The battle's pop-up operations.
void ClearPopups();
void AddDamagePopup(SBtChrDisp* pDisp, WORD wValue, BYTE byType);
void AddBonusPopup(int nValue, int nArg, BYTE byType);
void UpdatePopups(float fMs);
void DrawPopups();

void BattleMsg_OpenCondition(SBtObjWork* pObj, const char* pszText, DWORD dwColor);
// 0 "MISS", 2 "DEAD", 3 "LEVEL UP"; other types show nothing.
void PrintSystemMsg(SBtChrDisp* pOwner, int nType);
// Only the 24 condition messages (the board game's own frame).
void UpdateConditionMsgs(float fMs);
int GetBattleGlyph(char ch);
bool IsBattleMsgActive();
