// Field characters into the display lists, and each one's quad: the chip
// picture seen from the camera's side, tinted by the colour map and the
// map's lights.
#include <cmath>

#include "core/math_util.h"
#include "core/settings.h"
#include "field/actor_move.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/field_chr.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/map_object.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/color_map.h"
#include "render/device_manager.h"
#include "render/device_resources.h"
#include "render/display_list.h"
#include "render/obj_file.h"
#include "render/state_cache.h"
#include "render/surface_effect.h"
#include "render/texture_cache.h"

SChrFrameState g_ChrFrame;

namespace {

constexpr float kChrScale = 4.6f;
constexpr float kChrTilt = 0.3490659f;  // 20 degrees toward the camera
constexpr float kChrLift = -0.3f;       // towards the eye, off the ground's depth
constexpr DWORD kBlendChr = BLEND_ALPHA_TEST;
constexpr DWORD kBlendChrOnTop = BLEND_ALPHA_TEST | BLEND_NO_ZTEST;
constexpr DWORD kSeeThroughRef = 8;
const D3DXVECTOR4 kSeeThroughA(0.0f, 0.0f, 0.0f, 0.6666667f);
const D3DXVECTOR4 kSeeThroughB(0.2509804f, 0.2509804f, 0.2509804f, 1.0f);

// The packed colour is A, R, G, B from the top byte; the vector takes R, G, B, A in x, y, z, w.
D3DXVECTOR4 ColorToFloats(DWORD c)
{
    return D3DXVECTOR4(static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f);
}

// The facing, turned with the object frame the character rides on.
float ChrFacing(const SFieldChr& c)
{
    float f = c.m_fDir;
    // The index is checked against the actor count before it is used on the contact table. An
    // afterimage carries its character's index and flags, so it turns with the same object.
    if ((c.m_wKind & CHR_ATTACHED) && c.m_dwIndex < static_cast<DWORD>(FIELD_ACTOR_COUNT)) {
        const SObjFrame* pFrame = g_ObjectContact[c.m_dwIndex].pFrame;
        if (pFrame)
            f += pFrame->fFacing;
    }
    return f;
}

// The two colours: the colour map's cell mixed half and half with the
// character's own (outside battle, with a colour map), then the map lights.
void ChrColors(const SFieldChr& c, DWORD* pdwA, DWORD* pdwB)
{
    DWORD a = c.m_dwColor, b = c.m_dwColor2;
    if (!(FieldRecord().m_dwFlags & GAME_FLAG_A_BATTLE) && (g_dwMapFlags & MAP_FLAG_COLOR_MAP) && g_pMapColorMap) {
        // The map's colours start out as the character's own, which gives the lookup defined
        // values to work on.
        DWORD ma = a, mb = b;
        g_pMapColorMap->GetColorMap(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2], &ma, &mb);
        // The character's alpha is put into the map colour before the mix, so both sides agree on
        // it and only red, green and blue move. A map red of 200 and an own red of 100 meet at
        // 150.
        a = LerpColor(SetColorAlpha(ma, c.m_dwColor), c.m_dwColor, 0.5f);
        b = LerpColor(SetColorAlpha(mb, c.m_dwColor2), c.m_dwColor2, 0.5f);
    }
    if (!(c.m_wKind & CHR_NO_LIGHTS)) {
        CalcLightAtPoint(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2], &a, &b);
        // The alpha holds the character's fade, so it is taken from the character again after the
        // lights have worked on the colour.
        a = SetColorAlpha(a, c.m_dwColor);
        b = SetColorAlpha(b, c.m_dwColor2);
    }
    *pdwA = a;
    *pdwB = b;
}

// The quad's world: the picture's anchor on the character's position,
// scaled, then turned to the camera (or by the character's own angles).
D3DXMATRIX ChrWorld(const SFieldChr& c, int nDir)
{
    // The picture index is frame x 8 + direction, so its low three bits give the direction that
    // selects the anchor. For a character without directions they are the low bits of the frame.
    const float ax = c.m_byAnchorX[nDir & 7], ay = c.m_byAnchorY[nDir & 7];
    D3DXMATRIX local, scale, place;
    // The anchor is given in pixels of a 256 pixel picture. An anchor of 128, 256 shifts nothing;
    // 128, 192 lowers the quad by a quarter of its height, before the scale.
    D3DXMatrixTranslation(&local, (128.0f - ax) / 256.0f, -(256.0f - ay) / 256.0f, kChrLift);
    // Depth is scaled by 1 so that the lift towards the eye stays the same for large and small
    // characters.
    D3DXMatrixScaling(&scale, c.m_vScale[0] * kChrScale, c.m_vScale[1] * kChrScale, 1.0f);
    local *= scale;

    const D3DXVECTOR3 at(c.m_vPos[0] + c.m_vOffset[0], c.m_vPos[1] + c.m_vOffset[1], c.m_vPos[2] + c.m_vOffset[2]);
    if (c.m_wKind & CHR_OWN_ROTATION) {
        D3DXMATRIX turn, move;
        D3DXMatrixRotationYawPitchRoll(&turn, D3DXToRadian(c.m_vAngle[0]), D3DXToRadian(c.m_vAngle[1]),
                                       D3DXToRadian(c.m_vAngle[2]));
        D3DXMatrixTranslation(&move, c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
        place = turn * move;
    } else if (FieldGameFlagsB() & GAME_FLAG_B_VIEW_BILLBOARD) {
        const D3DXVECTOR3 one(1, 1, 1), none(0, 0, 0);
        BuildBillboardMatrix(&place, &at, &one, &none);
    } else {
        D3DXMATRIX tilt, face = g_Camera.m_matBillboard;
        D3DXMatrixRotationX(&tilt, kChrTilt);
        // The camera's billboard matrix is shared, so its position row is replaced in a copy. The
        // tilt is multiplied in first and therefore turns the quad about its anchor instead of
        // about the world's origin.
        face._41 = at.x;
        face._42 = at.y;
        face._43 = at.z;
        place = tilt * face;
    }
    D3DXMATRIX world = local * place;
    if (g_ChrFrame.bSceneTexture) {
        D3DXMATRIX flip, lift;
        // Half a turn about the x axis negates y and z, and the lift then moves the result. With a
        // reflection height of 2, a point at y 1 ends up at 0.3.
        D3DXMatrixRotationX(&flip, D3DX_PI);
        D3DXMatrixTranslation(&lift, 0.0f, g_ChrFrame.fReflectionHeight - 0.7f, 0.0f);
        world = world * flip * lift;
    }
    return world;
}

// A strip of two triangles takes four vertices from the current stream. The texture, shader and
// states have to be set before the call.
void DrawChrQuad() { g_pd3dDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2); }

void GetFieldChrEntry(const SFieldChr* p, D3DXVECTOR3* pPos, DWORD* pdwFlags, BYTE* pbyOrder)
{
    *pPos = D3DXVECTOR3(p->m_vPos[0], p->m_vPos[1], p->m_vPos[2]);
    *pdwFlags = p->m_wKind;
    *pbyOrder = p->m_byDrawOrder;
}

}  // namespace

void SubmitFieldChrs()
{
    SGameState& g = FieldRecord();
    const float fRight = static_cast<float>(g_nScreenWidth) + CHR_SUBMIT_MARGIN;
    const float fBottom = static_cast<float>(g_nScreenHeight) + CHR_SUBMIT_MARGIN;
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        SFieldChr& c = g.m_FieldChr[i];
        const SFieldActor& a = g.m_FieldActor[i];
        if ((a.m_wFlags & ACTOR_UNUSED) || (c.m_wKind & (CHR_HIDDEN | CHR_NO_CONTACT)) ||
            a.m_wMapObject != MAP_OBJECT_NONE)
            continue;
        const D3DXVECTOR3 p(c.m_vPos[0], c.m_vPos[1], c.m_vPos[2]);
        D3DXVECTOR3 s;
        ProjectToScreen(&p, &s, nullptr);
        // The test asks for a position inside the bounds and negates it, so a coordinate that is
        // not a number is skipped too. A screen 1024 wide accepts x from -128 to 1152.
        if (!(s.x >= -CHR_SUBMIT_MARGIN && s.x <= fRight && s.y >= -CHR_SUBMIT_MARGIN && s.y <= fBottom))
            continue;
        g_DispList[(c.m_wKind & CHR_EARLY_LIST) ? FIELD_CHR_EARLY_LIST : FIELD_CHR_LIST].AddDispObject(&c);
    }
    // Afterimages skip the screen test and go to the late list even if their character uses the
    // early one.
    for (SFieldChr& copy : g_Afterimages)
        if (!(copy.m_wKind & CHR_HIDDEN))
            g_DispList[FIELD_CHR_LIST].AddDispObject(&copy);
}

void DrawFieldChr(SFieldChr* pChr)
{
    if (!pChr || !g_pd3dDevice || !g_pVBChrSprite)
        return;
    SFieldChr& c = *pChr;
    const bool bGlow = g_nRenderPass == RENDER_PASS_GLOW;
    if (bGlow && (c.m_wKind & CHR_NO_GLOW))
        return;
    const bool bOnTop = (c.m_wKind & CHR_ON_TOP) != 0;
    const DWORD dwBlend = bOnTop ? kBlendChrOnTop : kBlendChr;
    SetBlendMode(dwBlend, 1);
    CacheSetRenderState(D3DRS_ALPHATESTENABLE, TRUE);

    const int nPicture = GetChrDirFrame(c, ChrFacing(c), g_Camera.GetYaw());
    g_TextureCache.SetTexture(0, GetChrChipTexture(&c, c.m_wChip + c.m_sAnimNo, nPicture));

    DWORD dwA, dwB;
    ChrColors(c, &dwA, &dwB);
    const D3DXMATRIX world = ChrWorld(c, nPicture);
    // The half turn of the reflection can show the quad's back to the camera, which culling would
    // remove.
    if (g_ChrFrame.bSceneTexture)
        CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    CacheSetStreamSource(0, g_pVBChrSprite, 28);

    // A party member behind a wall shows as a dark shape first.
    if (!(FieldRecord().m_dwFlags & GAME_FLAG_A_NO_SEE_THROUGH) && g_Config.bChrTrans && (c.m_wKind & CHR_PARTY)) {
        // Without the depth test the dark shape also appears through walls. It writes no depth, so
        // the normal quad drawn next can cover it wherever the character is in view.
        CacheSetRenderState(D3DRS_ZENABLE, FALSE);
        CacheSetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        CacheSetRenderState(D3DRS_ALPHAREF, kSeeThroughRef);
        SetChrSpriteShader2(&world, dwBlend, &kSeeThroughA, &kSeeThroughB, 0);
        DrawChrQuad();
    }

    const D3DXVECTOR4 vA = ColorToFloats(dwA), vB = ColorToFloats(dwB);
    // The depth states are set again here because the dark shape may have switched both off.
    CacheSetRenderState(D3DRS_ZENABLE, bOnTop ? FALSE : TRUE);
    // A translucent character writes no depth, so things drawn later behind it still show through.
    // The early character pass writes none either; the same list is drawn again after the opaque
    // map.
    CacheSetRenderState(D3DRS_ZWRITEENABLE,
                        (g_nRenderPass == RENDER_PASS_CHARACTERS || vA.w < 1.0f) ? FALSE : TRUE);
    SetChrSpriteShader2(&world, dwBlend, &vA, &vB, 0);
    // In the glow pass the threshold follows the character's alpha: 192 when opaque and 96 at
    // half, so a fading character keeps roughly the same outline.
    CacheSetRenderState(D3DRS_ALPHAREF, bGlow ? static_cast<DWORD>(vA.w * 192.0f) : 8);
    const bool bCloud = g_bMapCloudShadow && !g_bCloudShadowSuppress;
    if (bCloud)
        SetCloudShadowStage();
    DrawChrQuad();
    // The second texture stage is switched off again, or the cloud shadow would carry over to
    // whatever is drawn next.
    if (bCloud)
        DisableStage1();
}

void InstallFieldChrHooks()
{
    g_DispListHooks.pfnGetFieldChr = GetFieldChrEntry;
    g_DispListHooks.pfnDrawFieldChr = DrawFieldChr;
}
