// The ground markers of an action's area: a disc or rectangle effect under
// the targets while the player points, following them while the action
// plays.
#include <algorithm>

#include "battle/battle_grid.h"
#include "battle/battle_placeholders.h"
#include "core/math_util.h"
#include "field/effect_work.h"

namespace {

// System effects of the markers.
constexpr int kOwnDisc = 51, kOwnRect = 52, kOtherDisc = 54, kOtherRect = 55;
// Floor for a disc's diameter, not its radius: a target of radius 0.5 gives 1.0 and is drawn at
// 1.2. Rectangles skip it.
constexpr float kMinMarker = 1.2f;

} // namespace

// Builds the marker from the kind of the actor's current action: a disc by default, a rectangle
// for kinds 3 and 12. nObj is an object index, or -12 for the target point stored in the actor.
void CBattle::MarkActionArea(SBtObjWork* pActor, int nObj, bool bForOther)
{
    if (!pActor)
        return;
    // The old marker ends before the other checks, so each return below leaves the actor with
    // none.
    BtEndEffect(&pActor->hMarker);
    if (m_nCursorObj == -11)
        return;
    WORD wKind = 0;
    const float fReach = GetActionRange(pActor, &wKind, nullptr);
    const SBtObjWork* b = nObj >= 0 && nObj < BT_RULE_OBJ_COUNT ? &g_BtObjWork[nObj] : nullptr;
    const bool bListed = IsInIndexList(nObj);
    const float* a = DispPos(pActor);
    D3DXVECTOR3 pos(a[0], 0.0f, a[2]);
    float fSize = 0.0f;
    bool bRect = false;
    float fHeading = 0.0f;
    switch (wKind) {
    case 1: case 2: case 4: case 5:
        // With bForOther set, a target outside the index list is accepted here; kind 6 below
        // demands a listed one either way.
        if (!b || (!bForOther && !bListed))
            return;
        pos = D3DXVECTOR3(DispPos(b)[0], 0.0f, DispPos(b)[2]);
        // Kinds 1 and 4 ring the target by its own radius, kinds 2 and 5 cover the action's reach
        // around it.
        fSize = 2.0f * (wKind == 1 || wKind == 4 ? b->fRadius : fReach);
        break;
    case 6:
        if (!b || !bListed)
            return;
        pos = D3DXVECTOR3(DispPos(b)[0], 0.0f, DispPos(b)[2]);
        // A party member counts as radius 0.5, so its disc comes out at the 1.2 minimum.
        fSize = 2.0f * ((b->wFlags & BTF_PARTY) ? 0.5f : fReach);
        break;
    case 3: case 12: {
        float tx, tz;
        if (nObj == -12) {
            tx = pActor->sTargetX;
            tz = pActor->sTargetZ;
        } else if (b) {
            tx = DispPos(b)[0];
            tz = DispPos(b)[2];
        } else {
            return;
        }
        bRect = true;
        fHeading = GetAngleDeg(tz - a[2], tx - a[0]);
        break;
    }
    case 11: case 15: case 18: case 19:
        pos = D3DXVECTOR3(pActor->sTargetX, 0.0f, pActor->sTargetZ);
        fSize = 2.0f * fReach;
        break;
    case 13:
        pos = D3DXVECTOR3(8.0f, 0.0f, 8.0f);
        fSize = 2.0f * fReach;
        break;
    case 14:
        // pos keeps its starting value here, so the disc is centred on the actor itself.
        fSize = 2.0f * fReach;
        break;
    default:
        return;
    }
    // The small step per object keeps overlapping markers off one plane: object 3's own marker
    // lies at 0.213, its other kind at 0.203.
    pos.y = (bForOther ? 0.2f : 0.21f) + ObjIndex(pActor) * 0.001f;
    const D3DXVECTOR3 rot(fHeading, 0.0f, 0.0f);
    if (bRect) {
        const D3DXVECTOR3 scale(fReach, 1.0f, GetObjectActionRange(pActor, false));
        PutEffectByIndex(&pActor->hMarker, pActor, &pos, &rot, &scale, bForOther ? kOtherRect : kOwnRect);
    } else {
        fSize = std::max(fSize, kMinMarker);
        const D3DXVECTOR3 scale(fSize, 1.0f, fSize);
        PutEffectByIndex(&pActor->hMarker, pActor, &pos, &rot, &scale, bForOther ? kOtherDisc : kOwnDisc);
    }
}

// Runs once per Update, after the script blocks, and works the kind out again from the object's
// present action. Kinds without a case stay where MarkActionArea put them.
void CBattle::UpdateMarkers()
{
    for (int n = 0; n < BT_RULE_OBJ_COUNT; ++n) {
        SBtObjWork* o = &g_BtObjWork[n];
        CBattleEffect* h = o->hMarker;
        if (!h)
            continue;
        WORD wKind = 0;
        GetActionRange(o, &wKind, nullptr);
        const SBtObjWork* t = BtObj(o->wTarget[0]);
        const float fLift = 0.1f + n * 0.001f;
        switch (wKind) {
        case 1: case 2: case 4: case 5:
        case 3:
            // A marker must not outlast its target: it ends once the first target is missing,
            // knocked out or vanished.
            if (!t || FindCondition(t, COND_KO | COND_VANISH)) {
                BtEndEffect(&o->hMarker);
                break;
            }
            if (wKind == 3) {
                const D3DXVECTOR3 p(DispPos(o)[0], 0.1f, DispPos(o)[2]);
                BtSetEffectPos(h, &p);
                // The rectangle stays at the actor and turns toward the target, in the same
                // rotation component that MarkActionArea fills with the heading.
                h->m_vRot.x = GetAngleDeg(DispPos(t)[2] - p.z, DispPos(t)[0] - p.x);
            } else {
                const D3DXVECTOR3 p(DispPos(t)[0], fLift, DispPos(t)[2]);
                BtSetEffectPos(h, &p);
            }
            break;
        case 12: {
            const D3DXVECTOR3 p(DispPos(o)[0], fLift, DispPos(o)[2]);
            BtSetEffectPos(h, &p);
            break;
        }
        default:
            break;
        }
    }
}

// Works on the m_hMarkerFx handles, not on the objects' hMarker. -1 ends them all, and an index
// out of range does nothing.
void CBattle::ClearMarkers(int n)
{
    if (n == -1) {
        for (CBattleEffect*& h : m_hMarkerFx)
            BtEndEffect(&h);
    } else if (n >= 0 && n < BT_RULE_OBJ_COUNT) {
        BtEndEffect(&m_hMarkerFx[n]);
    }
}
