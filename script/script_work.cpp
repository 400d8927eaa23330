// System work values and actor properties: the numbered views of the game
// state, the camera and the screen that expressions read and assignments
// write.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "core/mouse_cursor.h"
#include "core/movie.h"
#include "field/camera.h"
#include "field/feedback_blur.h"
#include "render/fade.h"
#include "render/obj_file.h"
#include "script/game_state.h"
#include "script/item_rules.h"
#include "script/script.h"

namespace {

// Callbacks into the battle side. A pointer may be null, so the code below tests it before the
// call: a missing getter logs and reads as 0, a missing setter logs and drops the value.
SScriptBattleHooks s_ScriptBattleHooks;
VRN_REGISTER_HOOK_TABLE(s_ScriptBattleHooks);

// Both ends count: selectors 29..36 map to m_byChrState[0..7], so selector 31 is entry 2.
constexpr int kChrStateFirst = 29;
constexpr int kChrStateLast = 36;
constexpr DWORD kBlurColor = 0xBBFFFFFF;
constexpr DWORD kBlurMs = 200;

// A float as thousandths, saturated (a wild value from a save or a script
// never overflows the conversion).
int Thousandths(float f)
{
    // Taken to double first: a float times 1000 is exact there, so the limit tests below see the
    // true product. 1.2345f gives 1234, as the cast drops the rest.
    const double d = static_cast<double>(f) * 1000.0;
    // NaN differs from itself. It has to leave here, because it would fail both limit tests and
    // reach the cast, which is undefined for it.
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        return 2147483647;
    if (d <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(d);
}
// A float as a whole number, toward zero and saturated.
int Whole(float f)
{
    if (!(f == f))
        return 0;
    // The literal rounds up to 2147483648.0f as a float, so >= catches the first value that no
    // longer fits; the next float below it, 2147483520, still does.
    if (f >= 2147483647.0f)
        return 2147483647;
    if (f <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<int>(f);
}
// Counterpart of Thousandths: 1500 becomes about 1.5. The int turns into a float first, so above
// 16777216 neighbouring inputs can give the same result.
float FromThousandths(int n) { return static_cast<float>(n) * 0.001f; }

void LogPendingSelector(const char* pszWhat, int n)
{
    // Keyed by the number alone and kept for the whole run: a read and a later write of system
    // work 54 print one line between them.
    static std::set<int> s_Logged;
    if (s_Logged.insert(n).second)
        DebugPrintf("CScript: %s %d is not built\n", pszWhat, n);
}

// Answers an index into m_wPartner, not a character number. CHR_NONE stands both for an empty
// party position and for a member who is nobody's partner entry.
int PartnerSlotOfMember(int nPos)
{
    const DWORD dwChr = g_GameState.m_dwParty[nPos];
    // An empty position leaves before the search, so the empty marker itself is not looked up
    // among the partners.
    if (dwChr == CHR_NONE)
        return CHR_NONE;
    for (int i = 0; i < PARTY_SLOT_COUNT; ++i)
        if (g_GameState.m_wPartner[i] == dwChr)
            return i;
    return CHR_NONE;
}

// One table for reading and writing, so both sides agree on selectors 21..25. Null tells the
// caller to go on to its own switch. The counters are 16 bits wide: writing 70000 stores 4464.
WORD* BattleCounter(int nSelector)
{
    switch (nSelector) {
    case 21: return &g_GameState.m_wBattleCount;
    case 22: return &g_GameState.m_wEscapeCount;
    case 23: return &g_GameState.m_wDownCount;
    case 24: return &g_GameState.m_wWinCount;
    case 25: return &g_GameState.m_wLoseCount;
    default: return nullptr;
    }
}

// Guards the m_wEquip index: an actor past the party slots and a party entry of CHR_COUNT or more
// both give -1, which callers must test before indexing.
int PartyMemberChr(int nActor)
{
    if (nActor >= PARTY_SLOT_COUNT)
        return -1;
    const DWORD dwChr = g_GameState.m_dwParty[nActor];
    return dwChr < CHR_COUNT ? static_cast<int>(dwChr) : -1;
}

// Frame and animation time must change together. Time runs at ten units a frame, so frame 3 stores
// 30.0, and property 8 reads it back as 3.
void SetAnimFrame(SFieldChr& c, int nFrame)
{
    c.m_wFrame = static_cast<WORD>(nFrame);
    c.m_fAnimTime = static_cast<float>(nFrame) * 10.0f;
}

} // namespace

// Replaces the table as a whole, so a pointer left null in the argument unsets the hook that was
// there before.
void SetScriptBattleHooks(const SScriptBattleHooks& hooks) { s_ScriptBattleHooks = hooks; }

// The contiguous ranges and the counters are resolved first, then the switch takes single numbers.
// An unknown selector reads as 0 without a log line.
int GetSystemWork(BYTE bySelector)
{
    SGameState& g = g_GameState;
    const int n = bySelector;
    if (n >= kChrStateFirst && n <= kChrStateLast)
        return g.m_byChrState[n - kChrStateFirst];
    // Selectors 10..17 are party positions 0..7, and the raw entry is returned, empty marker
    // included.
    if (n >= 10 && n <= 17)
        return static_cast<int>(g.m_dwParty[n - 10]);
    if (n >= 61 && n <= 64)
        return PartnerSlotOfMember(n - 61);
    if (WORD* pw = BattleCounter(n))
        return *pw;
    // Declared ahead of the switch because a case label may not jump past its construction; the
    // camera cases share it.
    D3DXVECTOR3 v;
    switch (n) {
    case 0: return g.m_nSceneEntry;
    case 1: return g_Script.m_pHeader ? g_Script.m_pHeader->m_wBgm : 0;
    case 2: return g.m_byModeFlag == 1;
    case 3:
        if (!s_ScriptBattleHooks.pfnGetResultCode) {
            LogUnsetHook("pfnGetResultCode");
            return 0;
        }
        return s_ScriptBattleHooks.pfnGetResultCode();
    case 4: return g.m_nScriptValue;
    case 5: {
        // The array is scratch space that the call needs; the answer is its return value.
        int chrs[PARTY_SLOT_COUNT];
        return GetPartyChrs(chrs);
    }
    case 18: return static_cast<int>(g.m_dwMoney);
    case 19: return static_cast<int>(g.m_dwLastItem);
    case 20: return static_cast<int>(g.m_dwPoints);
    case 26: return Thousandths(g.m_fSpotRadius);
    case 27: return g.m_bySpotMode;
    case 40: return GetCursorShape();
    case 41:
    case 73:
        // Two selectors share one hook, which receives the number to tell them apart. Of the two,
        // SetSystemWork accepts 41 alone.
        if (!s_ScriptBattleHooks.pfnGetValue) {
            LogUnsetHook("pfnGetBattleValue");
            return 0;
        }
        return s_ScriptBattleHooks.pfnGetValue(n);
    case 45: return g_byMovieState == MOVIE_STATE_PLAY;
    case 46: return g.m_wSpotChr;
    case 47: return g.m_nSysWork47;
    case 49: return g.m_nPlaceId;
    case 52: return g.m_nSysWork52;
    case 53: return g.m_nSysWork53;
    case 54:
    case 65: LogPendingSelector("system work", n); return 0;
    case 55: return Thousandths(g.m_Fog.m_fStart);
    case 56: return Thousandths(g.m_Fog.m_fEnd);
    case 66: return g.m_bySysWork66;
    case 68: return g.m_bySysWork68;
    case 69: return g_Script.m_nResult;
    case 70: return g.m_wPrevRank;
    case 71: return g.m_wPrevPoints;
    case 72: return g.m_byCarriedCount;
    // Yaw is in whole degrees, unlike the eye and target coordinates below, which are in
    // thousandths.
    case 100: return Whole(g_Camera.GetYaw());
    case 101:
    case 102:
    case 103:
        g_Camera.GetEye(&v);
        // The vector's floats lie in the order x, y, z, so selector 102 gives index 1, the y
        // coordinate.
        return Thousandths((&v.x)[n - 101]);
    case 104:
    case 105:
    case 106:
        g_Camera.GetTarget(&v);
        return Thousandths((&v.x)[n - 104]);
    default: return 0;
    }
}

// Not a full mirror of GetSystemWork: party positions (10..17), the last item (19) and the partner
// slots (61..64), among others, fall to the default and are ignored, while numbers such as 28, 48
// and 57..60 can be written but read as 0.
void SetSystemWork(BYTE bySelector, int nValue)
{
    SGameState& g = g_GameState;
    const int n = bySelector;
    if (n >= kChrStateFirst && n <= kChrStateLast) {
        g.m_byChrState[n - kChrStateFirst] = static_cast<BYTE>(nValue);
        return;
    }
    if (WORD* pw = BattleCounter(n)) {
        *pw = static_cast<WORD>(nValue);
        return;
    }
    D3DXVECTOR3 v;
    switch (n) {
    case 0:
        g.m_nSceneEntry = nValue;
        LogPendingSelector("entry point change of system work", n);
        break;
    case 1:
        if (g_Script.m_pHeader)
            g_Script.m_pHeader->m_wBgm = static_cast<WORD>(nValue);
        break;
    // Only 1 sets the flag; other values, 2 included, clear it. Selector 58 differs and takes any
    // nonzero value as on.
    case 2: g.m_byModeFlag = nValue == 1; break;
    case 3:
        if (!s_ScriptBattleHooks.pfnSetResultCode)
            LogUnsetHook("pfnSetResultCode");
        else
            s_ScriptBattleHooks.pfnSetResultCode(static_cast<BYTE>(nValue));
        break;
    case 4: g.m_nScriptValue = nValue; break;
    case 18: g.m_dwMoney = static_cast<DWORD>(nValue); break;
    case 20: g.m_dwPoints = static_cast<DWORD>(nValue); break;
    case 26: g.m_fSpotRadius = FromThousandths(nValue); break;
    case 27: g.m_bySpotMode = static_cast<BYTE>(nValue); break;
    case 28:
        // 1 starts the blur and any other number stops it, with the same 200 ms passed both ways.
        if (nValue == 1)
            StartFeedbackBlur(kBlurMs, kBlurColor, 0, 0, 0);
        else
            StopFeedbackBlur(kBlurMs);
        break;
    case 40: SetCursorShape(nValue); break;
    case 41:
        if (!s_ScriptBattleHooks.pfnSetValue)
            LogUnsetHook("pfnSetBattleValue");
        else
            s_ScriptBattleHooks.pfnSetValue(n, nValue);
        break;
    case 46: g.m_wSpotChr = static_cast<WORD>(nValue); break;
    case 48: g_nTransitionType = static_cast<BYTE>(nValue); break;
    case 49: g.m_nPlaceId = nValue; break;
    case 42:
    case 50:
    case 51:
    case 54: LogPendingSelector("system work", n); break;
    case 55: g.m_Fog.m_fStart = FromThousandths(nValue); break;
    case 56: g.m_Fog.m_fEnd = FromThousandths(nValue); break;
    case 57:
        if (const auto pfn = GetScriptMenuHooks().pfnSetCampMenuDisable)
            pfn(static_cast<DWORD>(nValue));
        else
            LogUnsetHook("pfnSetCampMenuDisable");
        break;
    case 58: g_bMapCloudShadow = nValue != 0; break;
    case 59: g.m_nAreaPlace[0] = nValue; break;
    case 60: g.m_nAreaPlace[1] = nValue; break;
    case 66: g.m_bySysWork66 = static_cast<BYTE>(nValue); break;
    case 67: g_Script.m_dwSceneFadeMs = static_cast<DWORD>(nValue); break;
    case 68: g.m_bySysWork68 = static_cast<BYTE>(nValue); break;
    case 100: g_Camera.SetYaw(static_cast<float>(nValue)); break;
    case 101:
    case 102:
    case 103:
        // The present eye is fetched first so that the other two coordinates survive. Moving the
        // eye on three axes therefore takes three writes, with SetEye called after each.
        g_Camera.GetEye(&v);
        (&v.x)[n - 101] = FromThousandths(nValue);
        g_Camera.SetEye(v);
        break;
    case 104:
    case 105:
    case 106:
        g_Camera.GetTarget(&v);
        (&v.x)[n - 104] = FromThousandths(nValue);
        g_Camera.SetTarget(v);
        break;
    default: break;
    }
}

int GetActorProperty(WORD wActor, BYTE byProperty)
{
    const WORD a = SCP_GETACTOR(wActor, nullptr);
    // The resolved number indexes both actor tables below, so an actor out of range reads as 0
    // before either is touched.
    if (a >= FIELD_ACTOR_COUNT)
        return 0;
    const SFieldChr& c = g_GameState.m_FieldChr[a];
    const SFieldActor& act = g_GameState.m_FieldActor[a];
    const int p = byProperty;
    // For the party slots these are equipment places 0..4, so property 30 is place 2, and an empty
    // slot reads 0. Other actors answer m_byProperty40 for all five numbers.
    if (p >= 28 && p <= 32) {
        const int nChr = PartyMemberChr(a);
        if (a < PARTY_SLOT_COUNT)
            return nChr < 0 ? 0 : g_GameState.m_wEquip[nChr][p - 28];
        return c.m_byProperty40;
    }
    switch (p) {
    case 1:
    case 2:
    case 3: return Thousandths(c.m_vPos[p - 1]);
    case 4: return Whole(c.m_fDir);
    case 5: return Thousandths(act.m_fSpeed);
    case 6: return Thousandths(c.m_fAnimRate);
    case 7: return Thousandths(c.m_fShadowSize);
    case 8: return Whole(c.m_fAnimTime * 0.1f);
    case 9: return Whole(c.m_fDir + c.m_fAnimTime * 0.1f);
    case 10: return c.m_wChip;
    case 11: return c.m_sAnimNo;
    case 40: return c.m_byProperty40;
    case 53: return static_cast<int>(c.m_dwProperty53);
    default: return 0;
    }
}

void SetActorProperty(WORD wActor, BYTE byProperty, int nValue)
{
    const WORD a = SCP_GETACTOR(wActor, nullptr);
    if (a >= FIELD_ACTOR_COUNT)
        return;
    SFieldChr& c = g_GameState.m_FieldChr[a];
    SFieldActor& act = g_GameState.m_FieldActor[a];
    const int p = byProperty;
    // The value is ready in two forms: f for properties in thousandths, nValue for whole numbers,
    // degrees and flags. A new case has to pick the right one.
    const float f = FromThousandths(nValue);
    // Properties 12..19 and 20..27 set one x or y anchor each, index 0..7; 35 and 36 set the whole
    // row at once.
    if (p >= 12 && p <= 19) {
        c.m_byAnchorX[p - 12] = static_cast<BYTE>(nValue);
        return;
    }
    if (p >= 20 && p <= 27) {
        c.m_byAnchorY[p - 20] = static_cast<BYTE>(nValue);
        return;
    }
    switch (p) {
    case 1:
    case 2:
    case 3: c.m_vPos[p - 1] = f; break;
    case 4: c.m_fDir = static_cast<float>(nValue); break;
    case 5: act.m_fSpeed = f; break;
    case 6: c.m_fAnimRate = f; break;
    case 7: c.m_fShadowSize = f; break;
    case 8: SetAnimFrame(c, nValue); break;
    case 9:
        // Frame and direction packed as frame * 8 + eighth. 19 gives frame 2 and eighth 3, and 3 *
        // 45 + 270 = 405 degrees, which is 45.
        SetAnimFrame(c, nValue / 8);
        c.m_fDir = WrapDegrees(static_cast<float>((nValue % 8) * 45 + 270));
        break;
    case 10: c.m_wChip = static_cast<WORD>(nValue + 64); break;
    case 11: c.m_sAnimNo = static_cast<SHORT>(nValue); break;
    case 31:
    case 32: {
        // 31 and 32 become equipment places 3 and 4. An actor who is no party member has no
        // equipment row, so the write is dropped.
        const int nChr = PartyMemberChr(a);
        if (nChr >= 0)
            ForceEquip(nChr, nValue, p - 28);
        break;
    }
    case 35: std::fill(std::begin(c.m_byAnchorX), std::end(c.m_byAnchorX), static_cast<BYTE>(nValue)); break;
    case 36: std::fill(std::begin(c.m_byAnchorY), std::end(c.m_byAnchorY), static_cast<BYTE>(nValue)); break;
    case 40: c.m_byProperty40 = static_cast<BYTE>(nValue); break;
    case 41: c.m_fProperty41 = f; break;
    // 42 and 43 go to m_vAngle[1] and m_vAngle[0] in swapped order, the same order in which
    // StartChrRotate takes its angles.
    case 42: c.m_vAngle[1] = f; break;
    case 43: c.m_vAngle[0] = f; break;
    case 44: c.m_vAngle[2] = f; break;
    case 45:
    case 46:
    case 47: c.m_vScale[p - 45] = f; break;
    case 48: c.m_wProperty48 = static_cast<WORD>(nValue); break;
    case 49: c.m_wShadowOffset = static_cast<WORD>(nValue); break;
    case 51: c.m_fRadius = f; break;
    case 52: c.m_fProperty52 = f; break;
    case 53: c.m_dwProperty53 = static_cast<DWORD>(nValue); break;
    default: break;
    }
}
