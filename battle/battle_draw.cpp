// Battle objects into the display lists and on screen: a glowing model or
// a chip picture on a small camera-facing mesh with up to two sprite parts;
// the per-frame colours (part fades, dimming while a target is chosen, the
// grey of fallen objects); shadows; model placement and frame bindings.
#include "battle/battle_draw.h"

#include <cmath>
#include <cstring>

#include "battle/battle_hooks.h"
#include "battle/battle_grid.h"
#include "battle/battle_present_placeholders.h"
#include "core/main_window.h"
#include "core/math_util.h"
#include "core/settings.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "field/field_frame.h"
#include "field/script_model.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/device_manager.h"
#include "render/display_list.h"
#include "render/fog.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"
#include "script/game_state.h"
#include "script/item_use.h"

namespace {

// Puts the battle objects of g_BtChrDisp on screen through hooks. SubmitObjects files the visible
// ones into display lists, and DrawObject, installed as the lists' draw hook, passes one object to
// DrawGlowModel or DrawChipSprite; the sprite path ends with DrawObjectPart. UpdateFades,
// UpdateSelectPulse and UpdateObjectModels write the colours, animation times and positions that
// the drawing reads. The slots of g_BtFrameBinding let an object take position and facing from a
// frame of another model. InstallBattleDrawHooks connects the drawing and the position lookups to
// the display lists, the field frame and the camera.
constexpr float kChrScale = 4.6f;
constexpr float kShrunkScale = 2.3f;
constexpr DWORD kBlendSprite = 0x1402;
constexpr DWORD kBlendSpriteChars = 0x1002;
constexpr DWORD kBlendShadow = 0x402;
constexpr DWORD kShadowShader = 0x142;
constexpr DWORD kDarkColor = 0xFF222222;
constexpr DWORD kDownColor = 0xFF888888;
constexpr DWORD kTargetParty = 0xFF0000FF;
constexpr DWORD kTargetOther = 0xFFFF0000;
constexpr DWORD kModeTargetCursor = 13;
constexpr DWORD kModeCommand = 11;
constexpr DWORD kModeChainPartner = 29;
constexpr DWORD kStatusFacesBack = 0x3004F5;
constexpr float kOutline = 0.005f;

// The bytes from the top are alpha, red, green, blue; they come back as x red, y green, z blue, w
// alpha, scaled to 0..1. 0xFF888888 gives about (0.533, 0.533, 0.533, 1).
D3DXVECTOR4 ColorToFloats(DWORD c)
{
    return D3DXVECTOR4(static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f);
}

// The condition has to carry exactly the asked value: 2 halves the sprite and its shadow, while 0
// reshapes the mesh in BuildObjectMesh. During m_bZCraftRun the answer is false for both, so
// objects show at normal size without the condition being touched.
bool IsShrunk(SBtObjWork* pObj, SHORT sValue)
{
    if (!pObj || g_Battle.m_bZCraftRun)
        return false;
    const SBtCondition* c = FindCondition(pObj, COND_SHRINK);
    return c && c->sValue == sValue;
}

// The game world is dark and the grey accessory is not worn.
bool InDarkness() { return (g_GameState.m_dwFlags2 & 0x1) && !IsGrayAccessoryOn(255); }

// Camera yaw the picture is chosen with: none for fixed pictures.
float PictureYaw(const SBtChrDisp& d)
{
    if ((d.Chr.m_wKind & BTD_FIXED_FRAME) || (d.wFlags2 & BTD2_BILLBOARD))
        return 0.0f;
    return g_Camera.GetYaw();
}

// In degrees. The turn of a bound frame is added to the object's own direction, so a sprite riding
// on a model changes its picture as that model turns.
float ObjectFacing(const SBtChrDisp& d)
{
    float f = d.Chr.m_fDir;
    const int n = d.pObj ? ObjIndex(d.pObj) : -1;
    if (n >= 0 && n < BT_FRAME_BINDINGS && g_BtFrameBinding[n].pFrame)
        f += g_BtFrameBinding[n].pFrame->fFacing;
    return f;
}

// The sprite's world: the picture's anchor, scaled, turned by the object's
// angles and the camera-facing rotation, at the object's position.
D3DXMATRIX ObjectWorld(const SBtChrDisp& d, int nPicture)
{
    const SFieldChr& c = d.Chr;
    const float k = IsShrunk(d.pObj, 2) ? kShrunkScale : kChrScale;
    const D3DXVECTOR3 pos(c.m_vPos[0] + c.m_vOffset[0], c.m_vPos[1] + c.m_vOffset[1], c.m_vPos[2] + c.m_vOffset[2]);
    const D3DXVECTOR3 scale(c.m_vScale[0] * k, c.m_vScale[1] * k, 1.0f);
    const D3DXVECTOR3 angles(c.m_vAngle[0], c.m_vAngle[1], c.m_vAngle[2]);
    D3DXMATRIX place, anchor;
    BuildBillboardMatrix(&place, &pos, &scale, &angles);
    // The anchor bytes name the point of the picture that stands on the object's position. Anchor
    // (127, 255), the bottom middle, gives no shift; a y of 204 gives -(255 - 204) / 255 = -0.2,
    // lowering the picture by a fifth of its height. The mask picks one of eight directions, since
    // directional frames are numbered pattern * 8 + direction.
    D3DXMatrixTranslation(&anchor, (127.0f - c.m_byAnchorX[nPicture & 7]) / 255.0f,
                          -(255.0f - c.m_byAnchorY[nPicture & 7]) / 255.0f, -0.3f);
    // Direct3D uses row vectors, so the anchor shift is applied to the unit mesh before scaling
    // and grows with the picture.
    return anchor * place;
}

// Draws from user memory because the mesh may be a copy on the caller's stack. The vertices must
// be in the order of g_BtChipMesh, since the shared index table refers to them by number.
void DrawMesh(const SBtMeshVertex* pMesh)
{
    g_pd3dDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, BT_MESH_VERTICES, BT_MESH_TRIANGLES,
                                         g_BtChipMeshIndex, D3DFMT_INDEX16, pMesh, sizeof(SBtMeshVertex));
}

// The acting member in the command mode, or a chain member while partners
// are chosen: the outline colour; 0 for none.
DWORD OutlineColor(const SBtChrDisp& d)
{
    if (!d.pObj)
        return 0;
    const int n = ObjIndex(d.pObj);
    const CBattle& b = g_Battle;
    const DWORD p = SelectPulse(g_dwBtClock);
    // The pulse runs from 128 to 255 and fills red and green, so the actor's outline swings
    // between 0xFF8080FF and white. For chain members below it fills green alone, from 0xFF008080
    // to 0xFF00FF80.
    if (b.m_nMode == kModeCommand && n == b.m_nActor && (d.pObj->wFlags & BTF_PARTY))
        return 0xFF0000FF | p * 0x10000 | p * 0x100;
    if (b.m_nMode == kModeChainPartner && g_Battle.IsChainMember(n))
        return 0xFF000080 | p * 0x100;
    return 0;
}

void DrawGlowModel(SBtChrDisp& d, DWORD dwColor)
{
    if (g_nRenderPass != RENDER_PASS_OPAQUE && g_nRenderPass != RENDER_PASS_BLENDED &&
        g_nRenderPass != RENDER_PASS_GLOW)
        return;
    const D3DXVECTOR4 c = ColorToFloats(dwColor);
    if (c.w == 0.0f)
        return;
    const D3DXVECTOR4 one(1, 1, 1, 1);
    CacheSetVertexShaderConstant(CHR_REG_ONE, &one, 1);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    CObjFile* pModel = d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr;
    if (!pModel)
        return;
    pModel->SetColor(c.x, c.y, c.z, c.w);
    const bool bWire = (g_dwDebugDisplay & 0x80) != 0;
    if (bWire)
        CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    pModel->Draw(g_pd3dDevice, false);
    if (bWire)
        CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // A model with a second stage leaves it on.
    DisableStage1();
}

// Draws up to three layers: the selection outline, the sprite itself, then its parts. The order
// matters because a later layer has to cover the earlier ones.
void DrawChipSprite(SBtChrDisp& d, DWORD dwColor)
{
    const bool bChars = g_nRenderPass == RENDER_PASS_CHARACTERS;
    DWORD dwBlend = bChars ? kBlendSpriteChars : kBlendSprite;
    if (d.wFlags2 & BTD2_ON_TOP)
        dwBlend |= BLEND_NO_ZTEST;

    const int nPicture = GetChrDirFrame(d.Chr, ObjectFacing(d), PictureYaw(d));
    const bool bWire = (g_dwDebugDisplay & 0x80) != 0;
    const int nChip = d.wModelNo < 16 ? d.byChipSlot[d.wModelNo] : 0;
    g_TextureCache.SetTexture(0, bWire ? nullptr : GetChrChipTexture(&d.Chr, nChip, nPicture));

    const D3DXMATRIX world = ObjectWorld(d, nPicture);
    const D3DXVECTOR4 zero(0, 0, 0, 0);
    // BuildObjectMesh may return this buffer, so it has to live until the last DrawMesh below.
    SBtMeshVertex scratch[BT_MESH_VERTICES];
    const SBtMeshVertex* pMesh = BuildObjectMesh(d, scratch);

    const D3DXVECTOR4 vA = ColorToFloats(dwColor), vB = ColorToFloats(d.Chr.m_dwColor2);
    SetBlendMode(dwBlend, 1);
    DisableStage1();
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    if (bWire)
        CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);

    const DWORD dwOutline = OutlineColor(d);
    if (dwOutline) {
        const DWORD dwZWrite = CacheGetRenderState(D3DRS_ZWRITEENABLE);
        // The outline copies must leave no depth behind, or they could block the sprite drawn over
        // them. The former setting is put back after the loop.
        CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        CacheSetRenderState(D3DRS_ALPHAREF, 8);
        const D3DXVECTOR4 vO = ColorToFloats(dwOutline);
        static const float kOffset[4][2] = {
            {-kOutline, -kOutline}, {-kOutline, kOutline}, {kOutline, -kOutline}, {kOutline, kOutline}};
        // Four copies in the outline colour are moved diagonally by 0.005 mesh units, which is
        // 0.023 world units at scale 4.6. The sprite then covers the middle and leaves a thin rim.
        for (const auto& o : kOffset) {
            D3DXMATRIX shift;
            D3DXMatrixTranslation(&shift, o[0], o[1], 0.0f);
            const D3DXMATRIX w = shift * world;
            SetChrSpriteShader2(&w, dwBlend | CHR_FLAG_PLAIN_LIGHT, &vO, &zero, 1);
            CacheSetVertexShaderConstant(CHR_REG_ZERO17, &zero, 1);
            DrawMesh(pMesh);
        }
        CacheSetRenderState(D3DRS_ZWRITEENABLE, dwZWrite);
    }

    SetChrSpriteShader2(&world, dwBlend, &vA, &vB, 1);
    CacheSetVertexShaderConstant(CHR_REG_ZERO17, &zero, 1);
    const DWORD dwAlpha = dwColor >> 24;
    // In the character pass the threshold follows the fade: alpha 255 gives 192, alpha 128 gives
    // 128 * 192 / 255 = 96. With a fixed 192 a half-faded sprite would fail the test as a whole.
    // Other passes use 8, which drops just the nearly clear texels.
    CacheSetRenderState(D3DRS_ALPHAREF, bChars ? dwAlpha * 192 / 255 : 8);
    // A see-through sprite must not write depth, or it would hide things behind it that are drawn
    // later.
    if (dwAlpha < 0xFF)
        CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawMesh(pMesh);
    if (bWire)
        CacheSetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    if (!bChars)
        g_Battle.DrawObjectPart(&d);
}

void GetBattleEntry(const SBtChrDisp* p, D3DXVECTOR3* pPos)
{
    *pPos = D3DXVECTOR3(p->Chr.m_vPos[0], p->Chr.m_vPos[1], p->Chr.m_vPos[2]);
}

void DrawBattleObjectEntry(SBtChrDisp* p) { g_Battle.DrawObject(p); }

bool IsBattleObjectOnScreen(int nChr)
{
    return nChr >= 0 && nChr < BT_OBJ_COUNT && IsObjectOnScreen(&g_BtChrDisp[nChr]);
}

void KeepBattleObjectOnScreen(int nSlot)
{
    if (nSlot >= 0 && nSlot < CAMERA_MOTION_SLOTS)
        g_Battle.CameraKeepOnScreen(&g_Camera.m_Motion[nSlot]);
}

// Position plus the centre offset; 246 is the acting object averaged with
// its chain partners.
bool GetBattleObjectPosition(int nChr, D3DXVECTOR3* pPos)
{
    auto at = [](int n) {
        const SBtChrDisp& d = g_BtChrDisp[n];
        return D3DXVECTOR3(d.Chr.m_vPos[0], d.Chr.m_vPos[1], d.Chr.m_vPos[2]) + d.vCentreOffset;
    };
    if (nChr == 246) {
        const CBattle& b = g_Battle;
        // On failure *pPos is left as it was, so a caller has to check the result before using it.
        if (b.m_nActor < 0 || b.m_nActor >= BT_OBJ_COUNT)
            return false;
        D3DXVECTOR3 sum = at(b.m_nActor);
        int n = 1;
        // The acting object is already in the sum, so a chain entry that names it again is skipped
        // to keep the mean even. An actor with two partners gives three positions divided by 3.
        for (int i = 0; i < b.m_sChainCount && i < BT_CHAIN_MAX; ++i)
            if (b.m_wChain[i] < BT_OBJ_COUNT && b.m_wChain[i] != b.m_nActor) {
                sum += at(b.m_wChain[i]);
                ++n;
            }
        *pPos = sum / static_cast<float>(n);
        return true;
    }
    if (nChr < 0 || nChr >= BT_OBJ_COUNT)
        return false;
    *pPos = at(nChr);
    return true;
}

// Unlike GetBattleObjectPosition this adds only the height of the centre offset; x and z stay
// those of the object's own position.
bool GetBattleObjectFollowPosition(int nChr, D3DXVECTOR3* pPos)
{
    if (nChr < 0 || nChr >= BT_OBJ_COUNT)
        return false;
    const SBtChrDisp& d = g_BtChrDisp[nChr];
    *pPos = D3DXVECTOR3(d.Chr.m_vPos[0], d.Chr.m_vPos[1] + d.vCentreOffset.y, d.Chr.m_vPos[2]);
    return true;
}

CObjFile* GetBattleObjectModel(int nChr)
{
    if (nChr < 0 || nChr >= BT_OBJ_COUNT)
        return nullptr;
    const SBtChrDisp& d = g_BtChrDisp[nChr];
    return d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr;
}

// Every corner of the box of +-radius inside the screen less the margins
// the objects keep.
bool IsBoxOnScreen(const D3DXVECTOR3* pPos, float r)
{
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    for (int i = 0; i < 8; ++i) {
        const D3DXVECTOR3 c = *pPos + D3DXVECTOR3((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        D3DXVECTOR3 s;
        ProjectToScreen(&c, &s, nullptr);
        // One corner outside fails the whole box. The margins are given for 640 x 480, where x
        // must lie in 72..616 and y in 24..360, and they scale with the back buffer: at 1280 x 960
        // the limits are 144..1232 and 48..720.
        if (s.x < w * 72 / 640 || s.x > w - w * 24 / 640 || s.y < h * 24 / 480 || s.y > h - h * 120 / 480)
            return false;
    }
    return true;
}

}  // namespace

// A 5 x 5 grid one unit wide and high, with its bottom middle at the origin; v runs downwards, so
// the top edge has v = 0. The index table and BuildObjectMesh address vertices by number, so the
// order must not change: 4, 11, 8, 20 and 6, for instance, are the row at half height.
const SBtMeshVertex g_BtChipMesh[BT_MESH_VERTICES] = {
#define V(x, y) {x, y, 0.0f, 0xFFFFFFFF, 0, (x) + 0.5f, 1.0f - (y)}
    V(-0.5f, 0.0f),   V(-0.5f, 1.0f),  V(0.5f, 0.0f),   V(0.5f, 1.0f),   V(-0.5f, 0.5f),
    V(0.0f, 1.0f),    V(0.5f, 0.5f),   V(0.0f, 0.0f),   V(0.0f, 0.5f),   V(-0.25f, 0.0f),
    V(-0.5f, 0.35f),  V(-0.25f, 0.5f), V(0.0f, 0.35f),  V(-0.25f, 0.35f), V(-0.5f, 0.75f),
    V(-0.25f, 1.0f),  V(0.0f, 0.75f),  V(-0.25f, 0.75f), V(0.25f, 1.0f),  V(0.5f, 0.75f),
    V(0.25f, 0.5f),   V(0.25f, 0.75f), V(0.5f, 0.35f),  V(0.25f, 0.0f),  V(0.25f, 0.35f),
#undef V
};

const WORD g_BtChipMeshIndex[BT_MESH_TRIANGLES * 3] = {
    7,  9,  13, 9,  10, 13, 13, 4,  11, 12, 11, 8,  8,  17, 16, 11, 14, 17, 17, 1,  15, 16, 15, 5,
    8,  21, 20, 16, 18, 21, 21, 3,  19, 20, 19, 6,  7,  24, 23, 12, 20, 24, 24, 6,  22, 23, 22, 2,
    7,  13, 12, 9,  0,  10, 13, 10, 4,  12, 13, 11, 8,  11, 17, 11, 4,  14, 17, 14, 1,  16, 17, 15,
    8,  16, 21, 16, 5,  18, 21, 18, 3,  20, 21, 19, 7,  12, 24, 12, 8,  20, 24, 20, 6,  23, 24, 22,
};

// Slot n belongs to battle object n. pFrame points into a model that the binding does not own, and
// null means that the object follows nothing.
SBtFrameBinding g_BtFrameBinding[BT_FRAME_BINDINGS] = {};

namespace {
// Every slot starts unbound.
const struct SBindingInit {
    // Zeroes would not mean unbound: owner 0 with index 0 is a valid pair, and
    // RebuildFrameBindings would tie the slot to frame 0 of object 0.
    SBindingInit() { ClearFrameBindings(); }
} s_BindingInit;
}  // namespace

void ClearFrameBindings()
{
    for (SBtFrameBinding& b : g_BtFrameBinding)
        b = {BT_BIND_NONE, BT_BIND_NONE, nullptr};
}

// Reads clock / 4 as degrees, so one cycle takes 1440 clock units, and maps the sine to 128..255.
// Clock 0 gives 191, clock 360 (90 degrees) gives 255 and clock 1080 (270 degrees) gives 128.
DWORD SelectPulse(DWORD dwClock)
{
    const float s = std::sin(D3DXToRadian(static_cast<float>((dwClock / 4) % 360)));
    return static_cast<DWORD>((s + 1.0f) * 63.5f + 128.0f);
}

const SBtMeshVertex* BuildObjectMesh(const SBtChrDisp& d, SBtMeshVertex* pScratch)
{
    // The wobble wins over the shrink shape when both apply.
    if (d.byEffectMode == 1) {
        const float amp = static_cast<float>(d.nEffectParam) / 1000.0f;
        const float base = static_cast<float>(g_dwBtElapsed) * 0.002f +
                           static_cast<float>(d.pObj ? ObjIndex(d.pObj) : 0) * 10.0f;
        std::memcpy(pScratch, g_BtChipMesh, sizeof(g_BtChipMesh));
        for (int k = 0; k < BT_MESH_VERTICES; ++k) {
            // Successive vertex numbers are pi / 4 apart in phase, and base adds 10 radians per
            // object so that neighbours do not sway in step. An nEffectParam of 50 gives an
            // amplitude of 0.05 mesh units, applied to x and y alike.
            const float s = amp * std::sin(static_cast<float>(24 - k) * 0.7853982f + base);
            pScratch[k].x += s;
            pScratch[k].y += s;
        }
        return pScratch;
    }
    if (IsShrunk(d.pObj, 0)) {
        std::memcpy(pScratch, g_BtChipMesh, sizeof(g_BtChipMesh));
        // Widens the row at half height: its outer vertices go from 0.5 to 0.8 on both sides,
        // while vertex 8 at x = 0 stays. The texture coordinates are not changed, so the picture
        // bulges with the mesh.
        for (int k : {4, 6, 8, 11, 20})
            pScratch[k].x *= 1.6f;
        return pScratch;
    }
    return g_BtChipMesh;
}

// ---- submission and drawing ----

void CBattle::SubmitObjects()
{
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
        SBtChrDisp& d = g_BtChrDisp[n];
        if ((d.Chr.m_wKind & (BTD_NOT_DRAWN | BTD_HIDDEN)) || (d.wFlags2 & BTD2_CAMERA_HIDDEN) ||
            d.Chr.m_fFadeAlpha == 0.0f)
            continue;
        // The glow flag outranks the late flag, so an object carrying both goes to the glow list.
        const int nList = (d.wFlags2 & BTD2_GLOW) ? BT_LIST_GLOW : (d.wFlags2 & BTD2_LATE) ? BT_LIST_LATE : BT_LIST_MAIN;
        g_DispList[nList].AddDispObject(&d);
    }
    for (SFieldChr& copy : g_Afterimages)
        if (!(copy.m_wKind & BTD_NOT_DRAWN))
            g_DispList[BT_LIST_MAIN].AddDispObject(&copy);
}

void CBattle::DrawObject(SBtChrDisp* pDisp)
{
    if (!pDisp || !g_pd3dDevice)
        return;
    SBtChrDisp& d = *pDisp;
    // What the renderer expects of whoever draws battle objects.
    g_bModelNoCull = true;
    g_bObjectsDrawn = 1;
    // A local copy, so that darkness can replace the colour for this draw without touching the
    // stored one.
    DWORD dwColor = d.Chr.m_dwColor;
    if (InDarkness()) {
        if (!(d.Chr.m_wKind & BTD_IN_DARK))
            return;
        dwColor = kDarkColor;
    }
    // This is wFlags2 of the work object, not of the display entry, where the same bit is
    // BTD2_KEEP_COLOR.
    if (d.pObj && (d.pObj->wFlags2 & 0x0080))
        return;
    if (d.wFlags2 & BTD2_GLOW)
        DrawGlowModel(d, dwColor);
    else
        DrawChipSprite(d, dwColor);
}

void CBattle::DrawObjectPart(SBtChrDisp* pDisp)
{
    if (!pDisp || !(pDisp->wFlags2 & BTD2_PARTS))
        return;
    SBtChrDisp& d = *pDisp;
    const float fYaw = PictureYaw(d);
    for (const SBtChrDisp::SPart& part : d.Part) {
        // A part that is switched off ends the loop, so the second part cannot show without the
        // first.
        if (part.wFlags & BTP_OFF)
            break;
        int dir = 0;
        // Adding 22.5 centres each 45-degree sector on its direction, and the + 2 turns a sector
        // into a picture number. Facing 90 with yaw 0 gives 112 / 45 = 2, then picture 4; facing
        // 350 gives 372 % 360 = 12, sector 0, then picture 2.
        if (!(d.Chr.m_wKind & BTD_FIXED_FRAME))
            dir = (WrapDegreesInt(static_cast<int>(ObjectFacing(d) + 22.5f - fYaw) % 360) / 45 + 2) % 8;
        const int nFrame = (d.Chr.m_wKind & BTD_FIXED_FRAME) ? part.byPattern : part.byPattern * 8 + dir;
        const int nChip = d.byChipSlot[part.byChipEntry & 15];
        g_TextureCache.SetTexture(0, GetChrChipTexture(&d.Chr, nChip, nFrame));
        // The part's flag word is also its blend mode, so the BTP_ bits and the blend bits share
        // one word.
        SetBlendMode(part.wFlags, 1);
        const D3DXMATRIX world = ObjectWorld(d, nFrame);
        const D3DXVECTOR4 c = ColorToFloats(part.dwColor), zero(0, 0, 0, 0);
        SetChrSpriteShader2(&world, CHR_FLAG_PLAIN_LIGHT, &c, &zero, 1);
        const SBtMeshVertex quad[4] = {{-0.5f, 1.0f, 0, part.dwColor, 0, 0, 0},
                                       {0.5f, 1.0f, 0, part.dwColor, 0, 1, 0},
                                       {-0.5f, 0.0f, 0, part.dwColor, 0, 0, 1},
                                       {0.5f, 0.0f, 0, part.dwColor, 0, 1, 1}};
        g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SBtMeshVertex));
    }
}

// ---- fades and per-frame colours ----

void CBattle::SetObjectFade(int n, int nPart, DWORD dwMs)
{
    if (n < 0 || n >= BT_OBJ_COUNT || nPart < 0 || nPart > 1)
        return;
    SBtChrDisp& d = g_BtChrDisp[n];
    SBtChrDisp::SPart& p = d.Part[nPart];
    // A fade starts at full alpha and runs down: 500 ms gives a rate of -0.51 per millisecond,
    // which UpdateFades multiplies by the frame time. Zero has its own branch, which also keeps it
    // out of the division.
    if (dwMs != 0) {
        p.byActive = 1;
        p.fAlpha = 255.0f;
        p.fRate = -255.0f / static_cast<float>(dwMs);
        d.wFlags2 |= BTD2_PARTS;
    } else {
        p.fAlpha = 0.0f;
        d.wFlags2 &= static_cast<WORD>(~BTD2_PARTS);
    }
}

void CBattle::UpdateFades()
{
    for (int n = BT_SCRIPT_OBJ_COUNT - 1; n >= 0; --n) {
        SBtChrDisp& d = g_BtChrDisp[n];
        if ((d.Chr.m_wKind & BTD_NOT_DRAWN) || !(d.wFlags2 & BTD2_PARTS))
            continue;
        for (SBtChrDisp::SPart& p : d.Part) {
            if ((p.wFlags & BTP_OFF) || !p.byActive)
                continue;
            p.fAlpha += p.fRate * g_fBtFrameTime;
            // A frame step may overshoot, so the alpha is clamped: 5 with a step of -8 becomes 0,
            // not -3, which could not be cast to DWORD below. At zero the part is switched off as
            // well.
            if (p.fAlpha >= 255.0f || p.fAlpha <= 0.0f) {
                if (p.fAlpha <= 0.0f)
                    p.wFlags |= BTP_OFF;
                p.fAlpha = p.fAlpha <= 0.0f ? 0.0f : 255.0f;
                p.byActive = 0;
                p.fRate = 0.0f;
                d.wFlags2 &= static_cast<WORD>(~BTD2_PARTS);
            }
            const DWORD a = static_cast<DWORD>(p.fAlpha);
            // A grey part carries its fade as brightness with zero alpha, so 128 becomes
            // 0x00808080. Other parts keep their colour and take the fade in the top byte.
            p.dwColor = (p.wFlags & BTP_GREY) ? a * 0x010101 : (a << 24) | (p.dwColor & 0xFFFFFF);
        }
    }
}

// Besides the dimming, this advances afterimages and fades and greys fallen objects, whatever the
// mode. During a choice the order is: dim everything, bring back the actor, candidates and chain
// members, then mark the targets. Later steps overwrite earlier ones, so they cannot be swapped.
void CBattle::UpdateSelectPulse()
{
    const bool bChoosing = m_nMode == kModeTargetCursor || m_nMode == kModeChainPartner;
    if (bChoosing) {
        // The undimmed colours are kept from the first frame of the choice,
        // so that the dimming does not build on itself.
        if (!m_bDimmed) {
            for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
                m_dwSavedColor[n][0] = g_BtChrDisp[n].Chr.m_dwColor;
                m_dwSavedColor[n][1] = g_BtChrDisp[n].Chr.m_dwColor2;
            }
            m_bDimmed = 1;
        }
        auto restore = [&](int n) {
            if (n >= 0 && n < BT_SCRIPT_OBJ_COUNT) {
                g_BtChrDisp[n].Chr.m_dwColor = m_dwSavedColor[n][0];
                g_BtChrDisp[n].Chr.m_dwColor2 = m_dwSavedColor[n][1];
            }
        };
        for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
            g_BtChrDisp[n].Chr.m_dwColor = LerpColor(m_dwSavedColor[n][0], 0xFF000000, 0.7f);
            g_BtChrDisp[n].Chr.m_dwColor2 = 0;
        }
        const SBtObjWork* pActor = BtObj(m_nActor);
        // In a chain act the actor is brought back by the membership loop below instead, provided
        // it is a member.
        if (pActor && pActor->wActType != BTC_CHAIN)
            restore(m_nActor);
        for (int i = 0; i < m_sCandidateCount && i < BT_TARGET_MAX && m_pCandidate[i]; ++i)
            restore(ObjIndex(m_pCandidate[i]));
        for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n)
            if (IsChainMember(n))
                restore(n);
        if (pActor) {
            for (int i = 0; i < pActor->byTargetNum && i < BT_TARGET_MAX; ++i) {
                const int t = pActor->wTarget[i];
                // An empty entry ends the list, so targets have to be stored without gaps.
                if (t == BT_NONE || t >= BT_SCRIPT_OBJ_COUNT)
                    break;
                if (t == m_nCursorObj && !IsInIndexList(t))
                    continue;
                g_BtChrDisp[t].Chr.m_dwColor = m_dwSavedColor[t][0];
                g_BtChrDisp[t].Chr.m_dwColor2 = (g_BtObjWork[t].wFlags & BTF_PARTY) ? kTargetParty : kTargetOther;
            }
        }
    } else if (m_bDimmed) {
        // The saved colours go back once, and whatever was written to these two colours during the
        // choice is lost. Clearing m_bDimmed makes the next choice save them afresh.
        for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
            g_BtChrDisp[n].Chr.m_dwColor = m_dwSavedColor[n][0];
            g_BtChrDisp[n].Chr.m_dwColor2 = m_dwSavedColor[n][1];
        }
        m_bDimmed = 0;
    }

    for (int n = BT_SCRIPT_OBJ_COUNT - 1; n >= 0; --n) {
        SBtChrDisp& d = g_BtChrDisp[n];
        if ((g_BtObjWork[n].wFlags & BTF_ABSENT) || (d.Chr.m_wKind & BTD_HIDDEN))
            continue;
        UpdateAfterimageTimer(d.Chr, g_fBtFrameTime);
        UpdateChrFade(d.Chr, g_fBtFrameTime);
    }
    UpdateAfterimages(g_fBtFrameTime);

    for (int n = BT_RULE_OBJ_COUNT - 1; n >= 0; --n) {
        SBtObjWork& o = g_BtObjWork[n];
        // Comes last so that the grey overrides the colours set above. m_dwColor2 is left alone,
        // so a target mark on a fallen object survives.
        if (FindCondition(&o, COND_KO) && o.wActNo == 0 && !(g_BtChrDisp[n].wFlags2 & BTD2_KEEP_COLOR))
            g_BtChrDisp[n].Chr.m_dwColor = kDownColor;
    }
}

// ---- shadows ----

void CBattle::DrawShadows()
{
    if (!g_pd3dDevice)
        return;
    g_Fog.Apply();
    CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    CacheSetVertexShader(kShadowShader);
    g_TextureCache.SetTexture(0, g_ChrFrame.pShadowTexture);
    SetBlendMode(kBlendShadow, 1);
    const int nSetting = g_Config.byShadowQuality;
    const bool bDark = InDarkness();

    auto qualifies = [](const SBtChrDisp& d) {
        return !(d.Chr.m_wKind & (BTD_NOT_DRAWN | BTD_HIDDEN)) && (d.Chr.m_wKind & BTD_SHADOW) &&
               !(d.wFlags2 & BTD2_CAMERA_HIDDEN) && d.Chr.m_fFadeAlpha != 0.0f;
    };
    // Sizes scaled for this draw only.
    auto scaled = [](SBtChrDisp& d, float* pSaved) {
        // pSaved must hold two floats. The caller writes them back after drawing; otherwise the
        // sizes would be scaled again in the next frame.
        pSaved[0] = d.fShadowSize[0];
        pSaved[1] = d.fShadowSize[1];
        float k = 1.0f;
        // The factors multiply: effect mode 3 with nEffectParam 500 gives 0.5, and a shrink of
        // value 2 on top of it gives 0.25.
        if (d.byEffectMode == 3)
            k = static_cast<float>(d.nEffectParam) / 1000.0f;
        if (IsShrunk(d.pObj, 2))
            k *= 0.5f;
        d.fShadowSize[0] *= k;
        d.fShadowSize[1] *= k;
    };

    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
        SBtChrDisp& d = g_BtChrDisp[n];
        if (!qualifies(d) || bDark)
            continue;
        float saved[2];
        scaled(d, saved);
        const float fSize = d.Chr.m_fShadowSize;
        // The shadow routines receive the Chr record, so the battle's own size is lent to it for
        // the call and the former value put back below.
        d.Chr.m_fShadowSize = d.fShadowSize[0];
        const BYTE m = d.byShadowMode;
        if (m & 0x08) {
            // Bit 0x02 asks for setting 2, and bit 0x01 without it for any setting but 0. Mode
            // 0x0B therefore passes 0 at setting 1 and 1 at setting 2, while mode 0x09 passes 1
            // already at setting 1.
            const bool bHigh = ((m & 0x02) && nSetting >= 2) || (!(m & 0x02) && (m & 0x01) && nSetting != 0);
            DrawChrModelShadow(&d.Chr, bHigh ? 1 : 0);
        } else if (nSetting == 0) {
            DrawChrModelShadow(&d.Chr, 0);
        }
        d.Chr.m_fShadowSize = fSize;
        d.fShadowSize[0] = saved[0];
        d.fShadowSize[1] = saved[1];
    }
    if (nSetting < 1)
        return;
    for (int n = 0; n < BT_SCRIPT_OBJ_COUNT; ++n) {
        SBtChrDisp& d = g_BtChrDisp[n];
        const BYTE m = d.byShadowMode;
        if (!qualifies(d) || !(m & 0x01) || ((m & 0x02) && nSetting < 2))
            continue;
        float saved[2];
        scaled(d, saved);
        const float fSize = d.Chr.m_fShadowSize;
        d.Chr.m_fShadowSize = (m & 0x02) ? d.fShadowSize[0] : d.fShadowSize[1];
        DrawChrBlobShadow(&d.Chr, false);
        d.Chr.m_fShadowSize = fSize;
        d.fShadowSize[0] = saved[0];
        d.fShadowSize[1] = saved[1];
    }
}

// ---- models and frame bindings ----

void CBattle::PlaceObjectModel(int n, float fMs)
{
    if (n < 0 || n >= BT_OBJ_COUNT)
        return;
    SBtChrDisp& d = g_BtChrDisp[n];
    CObjFile* pModel = d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr;
    if (!pModel)
        return;
    const SFieldChr& c = d.Chr;
    const D3DXVECTOR3 pos(c.m_vPos[0] + c.m_vOffset[0], c.m_vPos[1] + c.m_vOffset[1], c.m_vPos[2] + c.m_vOffset[2]);
    D3DXMATRIX world;
    // A billboard takes the camera's rotation and its own position; direction, angles and scale
    // have no effect on it.
    if (d.wFlags2 & BTD2_BILLBOARD) {
        world = g_Camera.m_matBillboard;
        world._41 = pos.x;
        world._42 = pos.y;
        world._43 = pos.z;
    } else {
        float fFacing = c.m_fDir;
        if (d.pObj && d.pObj->dwStatusId == kStatusFacesBack)
            fFacing += 180.0f;
        D3DXMATRIX scale, turn, yaw, move;
        D3DXMatrixScaling(&scale, c.m_vScale[0], c.m_vScale[1], c.m_vScale[2]);
        // D3DX takes yaw, pitch and roll in that order, so m_vAngle[0] turns about the y axis, [1]
        // about x and [2] about z.
        D3DXMatrixRotationYawPitchRoll(&turn, D3DXToRadian(c.m_vAngle[0]), D3DXToRadian(c.m_vAngle[1]),
                                       D3DXToRadian(c.m_vAngle[2]));
        D3DXMatrixRotationY(&yaw, D3DXToRadian(fFacing));
        D3DXMatrixTranslation(&move, pos.x, pos.y, pos.z);
        // With row vectors the leftmost matrix acts first. The move has to come last, or the turns
        // would swing the model round the world origin.
        world = scale * turn * yaw * move;
    }
    if (!(d.Chr.m_wKind & BTD_ANIM_END)) {
        // dAnimSpeed counts per second and fMs is in milliseconds: 16 ms at speed 30 adds 0.48.
        d.dAnimTime += static_cast<double>(fMs) * d.dAnimSpeed * 0.001;
        const double end = static_cast<double>(d.dwAnimEnd);
        // Forward play reaches the end from below, backward play from above. The time is held
        // exactly at the end, and the flag stops further advance for as long as it is set.
        if ((d.dAnimSpeed >= 0 && d.dAnimTime >= end) || (d.dAnimSpeed < 0 && d.dAnimTime <= end)) {
            d.dAnimTime = end;
            d.Chr.m_wKind |= BTD_ANIM_END;
        }
    }
    // Runs after the animation's end too, so that a finished model still follows its object.
    pModel->Update(&world, static_cast<float>(d.dAnimTime));
    pModel->UpdateUVAnim(fMs);
}

// Ties object n to a named frame. An empty name unbinds the slot, while an owner without a model
// leaves it as it was.
void CBattle::BindModelFrame(int n, int nOwner, const char* pszFrame)
{
    if (n < 0 || n >= BT_FRAME_BINDINGS)
        return;
    SBtFrameBinding& b = g_BtFrameBinding[n];
    if (!pszFrame || !*pszFrame) {
        b = {BT_BIND_NONE, BT_BIND_NONE, nullptr};
        return;
    }
    CObjFile* pModel = nullptr;
    // Owner 103 is script model 3. For battle objects, 0 to 20, the first model is used whatever
    // wModelNo says.
    if (nOwner >= 100)
        pModel = GetScriptXFileModel(nOwner - 100);
    else if (nOwner >= 0 && nOwner <= 20)
        pModel = g_BtChrDisp[nOwner].pModel[0];
    if (!pModel)
        return;
    int nIndex = 0;
    SObjFrame* pFrame = pModel->FindFrame(pszFrame, &nIndex);
    b.wOwner = static_cast<WORD>(nOwner);
    b.pFrame = pFrame;
    // When the frame is not found the owner is kept, but the index BT_BIND_NONE makes
    // RebuildFrameBindings pass over the slot.
    b.wIndex = pFrame ? static_cast<WORD>(nIndex) : BT_BIND_NONE;
}

// Finds the frame pointers again from the stored owner and index. Names are not kept, so a frame
// must still have the same index in the model now loaded.
void CBattle::RebuildFrameBindings()
{
    for (SBtFrameBinding& b : g_BtFrameBinding) {
        if (b.wOwner == BT_BIND_NONE || b.wIndex == BT_BIND_NONE)
            continue;
        CObjFile* pModel = b.wOwner >= 100 ? GetScriptXFileModel(b.wOwner - 100)
                                           : (b.wOwner <= 20 ? g_BtChrDisp[b.wOwner].pModel[0] : nullptr);
        int nIndex = b.wIndex;
        // A missing model clears just the pointer; owner and index stay, and a later call can bind
        // the slot again.
        b.pFrame = pModel ? pModel->GetFrame(&nIndex) : nullptr;
    }
}

// Overwrites the object's position with the origin of its bound frame. The object number indexes
// the binding table directly, so BT_OBJ_COUNT must not exceed BT_FRAME_BINDINGS.
void CBattle::FollowBoundFrame(int n)
{
    if (n < 0 || n >= BT_OBJ_COUNT || !g_BtFrameBinding[n].pFrame)
        return;
    const D3DXVECTOR3 p = TransformByFrame(g_BtFrameBinding[n].pFrame, D3DXVECTOR3(0, 0, 0));
    float* pos = g_BtChrDisp[n].Chr.m_vPos;
    pos[0] = p.x;
    pos[1] = p.y;
    pos[2] = p.z;
}

void CBattle::UpdateObjectModels()
{
    for (int n = BT_SCRIPT_OBJ_COUNT - 1; n >= 0; --n) {
        if (g_BtObjWork[n].wFlags & BTF_ABSENT)
            continue;
        // The model is placed before the frame is followed, so a position taken from the frame
        // reaches the object's own model in the next update.
        PlaceObjectModel(n, g_fBtFrameTime);
        FollowBoundFrame(n);
    }
}

// ---- hooks ----

namespace {

// The model shadow's caster: from object 18 down, the first one in use,
// live and marked to cast it.
bool GetBattleShadowCaster(D3DXVECTOR3* pPos, CObjFile** ppModel, float* pfDistance)
{
    // The outputs are written only when a caster is found, and the model may still be null if
    // wModelNo lies outside the table.
    for (int n = BT_SCRIPT_OBJ_COUNT - 1; n >= 0; --n) {
        const SBtChrDisp& d = g_BtChrDisp[n];
        const SFieldChr& c = d.Chr;
        if ((c.m_wKind & 0x80) || !(c.m_wKind & 0x01) || !(c.m_byProperty40 & 0x02))
            continue;
        *pPos = D3DXVECTOR3(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
        *ppModel = d.wModelNo < BT_OBJ_MODELS ? d.pModel[d.wModelNo] : nullptr;
        *pfDistance = c.m_fProperty52;
        return true;
    }
    return false;
}

}  // namespace

// Fills three hook tables. Member functions are wrapped in small lambdas that name g_Battle,
// because a hook carries no object to call them on.
void InstallBattleDrawHooks()
{
    g_FieldFrameHooks.pfnGetBattleShadowCaster = GetBattleShadowCaster;
    g_DispListHooks.pfnGetBattlePosition = GetBattleEntry;
    g_DispListHooks.pfnDrawBattleObject = DrawBattleObjectEntry;
    g_FieldFrameHooks.pfnSubmitBattleObjects = [] { g_Battle.SubmitObjects(); };
    g_FieldFrameHooks.pfnDrawBattleShadows = [] { g_Battle.DrawShadows(); };
    g_FieldFrameHooks.pfnDrawRangeOverlay = [] { g_Battle.DrawRangeOverlay(); };
    g_FieldFrameHooks.pfnDrawBattleHook = [] { g_Battle.DrawHook(); };
    g_FieldFrameHooks.pfnDrawBattleBreakMap = BattleBreakMap_Draw;
    g_CameraHooks.pfnGetBattleChrPosition = GetBattleObjectPosition;
    g_CameraHooks.pfnGetBattleChrFollowPosition = GetBattleObjectFollowPosition;
    g_CameraHooks.pfnGetBattleChrModel = GetBattleObjectModel;
    // Registered as the point test, but it checks a box of the given radius round the point; a
    // radius of 0 makes it a single point.
    g_CameraHooks.pfnIsPointOnScreen = IsBoxOnScreen;
    g_CameraHooks.pfnIsBattleChrOnScreen = IsBattleObjectOnScreen;
    g_CameraHooks.pfnKeepChrOnScreen = KeepBattleObjectOnScreen;
}
