// Particle placement (world matrices), drawing by shape kind, and trails.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/debug_log.h"
#include "core/math_util.h"
#include "field/camera.h"
#include "field/effect_work.h"
#include "field/field_frame_color.h"
#include "field/field_record.h"
#include "field/field_state.h"
#include "field/map_light.h"
#include "render/blend_mode.h"
#include "render/chr_shader.h"
#include "render/device_manager.h"
#include "render/obj_file.h"
#include "render/render_hooks.h"
#include "render/screen_capture.h"
#include "render/shapes.h"
#include "render/state_cache.h"
#include "render/texture_cache.h"
#include "render/transition.h"

// Pool of trail strips with fixed storage. A buffer counts as free while its m_wFlags is 0, and a
// particle may write to one only while m_pOwner names that particle.
STrailBuffer g_TrailBuffer[TRAIL_BUFFERS];

namespace {

// Degrees to radians, pi / 180: 90 * DEG is about 1.5708.
constexpr float DEG = 0.017453292f;
// Has to match the memory layout of STrailVertex (position, colour, one uv pair), because
// DrawPrimitiveUP reads the raw array by this code.
constexpr DWORD FVF_TRAIL = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD EFD_ADD = 0x4;
constexpr DWORD EFD_KEEP_COLOR = 0x40;

// Angles are in degrees: a[0] turns about Y, a[1] about X, a[2] about Z. Callers may pass the x of
// a D3DXVECTOR3, whose three floats lie side by side, so its x is the yaw.
void Ypr(D3DXMATRIX* m, const float* a)
{
    D3DXMatrixRotationYawPitchRoll(m, a[0] * DEG, a[1] * DEG, a[2] * DEG);
}

// Bytes come in the order A, R, G, B: {255, 128, 0, 64} packs to 0xFF800040.
DWORD PackArgb(const BYTE* c)
{
    return (DWORD(c[0]) << 24) | (DWORD(c[1]) << 16) | (DWORD(c[2]) << 8) | c[3];
}

// Cuts the fraction instead of rounding: 12.9 gives 12, 300 gives 255. Negative values and NaN
// fail the comparison and give 0.
BYTE ClampByte(float f)
{
    return f >= 0 ? static_cast<BYTE>(std::min(f, 255.0f)) : 0;
}

void BackBufferSize(float* pW, float* pH)
{
    *pW = 640;
    *pH = 480;
    // The 640 x 480 defaults stay while there is no device or the recorded width is 0.
    if (g_pd3dDevice && g_D3DDeviceMngr.m_d3dpp.BackBufferWidth) {
        *pW = static_cast<float>(g_D3DDeviceMngr.m_d3dpp.BackBufferWidth);
        *pH = static_cast<float>(g_D3DDeviceMngr.m_d3dpp.BackBufferHeight);
    }
}

// Replaces the shader's view x projection for parts placed before the
// camera and screen-space effects; puts it back when it goes.
struct SViewProjSwap {
    // Null means nothing was swapped, and then the destructor leaves the shader's matrix alone.
    D3DXMATRIX* m_p = nullptr;
    D3DXMATRIX m_Saved;
    explicit SViewProjSwap(bool bOn)
    {
        // The pointer is fetched only when bOn is set, so m_p doubles as the record of whether
        // there is something to undo.
        if (!bOn || !(m_p = GetViewProjMatrix()))
            return;
        m_Saved = *m_p;
        D3DXMatrixMultiply(m_p, GetViewMatrix(), GetProjMatrix());
    }
    ~SViewProjSwap()
    {
        if (m_p)
            *m_p = m_Saved;
    }
};

} // namespace

// ---------------------------------------------------------------- placement

D3DXVECTOR3 GetViewerPull()
{
    // A step of 0.35 world units against the view direction, whatever that vector's length: (0, 2,
    // 0) gives (0, -0.35, 0).
    D3DXVECTOR3 v;
    VecNormalize(&v, -g_Camera.m_vViewDir.x, -g_Camera.m_vViewDir.y, -g_Camera.m_vViewDir.z);
    return v * 0.35f;
}

// Turns the local position into a world matrix: orbit, then spawner offset, then one placement
// chosen by the part's flags. EmitTrail, SetupScreenMaterial and Draw read the m_vWorldPos and
// m_matWorld left here, so this runs before them. It reads m_vPrevWorldPos but does not advance
// it.
void SParticleWork::Simulate(float dt)
{
    (void)dt;
    const SEffectPart& part = *m_pPart;
    const CBattleEffect& w = *m_pWork;
    const BYTE byMotion = Motion();
    // The orbit turn; no turn at all without orbit angles.
    D3DXVECTOR3 p = m_vPos;
    // A particle pinned to its spawner skips the orbit, since its position is replaced just below.
    if (byMotion != EFMOVE_AT_SPAWNER && (m_vOrbit.x != 0 || m_vOrbit.y != 0 || m_vOrbit.z != 0)) {
        D3DXMATRIX orbit;
        Ypr(&orbit, &m_vOrbit.x);
        D3DXVec3TransformCoord(&p, &m_vPos, &orbit);
    }
    // Both spawner motions read m_pSpawner and need it set.
    if (byMotion == EFMOVE_AT_SPAWNER)
        p = m_pSpawner->m_vPos;
    else if (byMotion == EFMOVE_RELATIVE)
        p += m_pSpawner->m_vPos;
    // The turned and offset position is written back, so a second call without a fresh local
    // position would turn and offset it once more.
    m_vPos = p;
    // Combined scale for the placements that get only a point from the effect. The general case at
    // the end uses m_vScale alone, because there the effect's scale comes in through a matrix.
    const D3DXVECTOR3 s(w.m_vScale.x * m_vScale.x, w.m_vScale.y * m_vScale.y, w.m_vScale.z * m_vScale.z);
    const bool bFixed = part.m_fRotation[0] != 0 || part.m_fRotation[1] != 0 || part.m_fRotation[2] != 0;
    D3DXMATRIX fixed;
    if (bFixed)
        Ypr(&fixed, part.m_fRotation);
    // m := (fixed rotation) x m.
    auto turnFixed = [&](D3DXMATRIX* m) {
        // With row vectors the left factor acts first, so the fixed turn happens in the part's own
        // space, before scaling and placing.
        if (bFixed)
            D3DXMatrixMultiply(m, &fixed, m);
    };
    D3DXMATRIX m;
    D3DXVECTOR3 point;
    const DWORD f = part.m_dwFlags;
    const bool bTravel = (part.m_wFlags2 & EFP2_TRAVEL_DIR) != 0;
    // The order of these tests is the priority: a part with several flags takes the first match,
    // so travel direction has its own branch only for parts that are not billboards, pitch-roll or
    // yaw-only.
    if (f & EFP_BILLBOARD) {
        // World particles go through their own m_matBase rather than the effect's current
        // transform.
        if (m_byFlags & PWF_WORLD)
            D3DXVec3TransformCoord(&point, &p, &m_matBase);
        else
            w.ThroughWork(p, &point);
        if (bTravel)
            BuildBillboardBetween(&m, &point, &s, &m_vPrevWorldPos, &point);
        else
            BuildBillboardMatrix(&m, &point, &s, &m_vRot);
        turnFixed(&m);
    } else if (f & EFP_PITCH_ROLL) {
        w.ThroughWork(p, &point);
        m = g_Camera.m_matBillboard;
        BuildPitchRollMatrix(&m, &point, &s, &m_vRot);
        turnFixed(&m);
    } else if (f & EFP_YAW_ONLY) {
        // Only the effect's scale and position are applied to the point; its rotation is left out.
        D3DXVec3TransformCoord(&point, &p, &w.m_matScale);
        point += w.m_vPos;
        const D3DXVECTOR3& vd = g_Camera.m_vViewDir;
        // The test for both components at zero avoids 0 / 0; the angle then counts as 0.
        const float a = (vd.x == 0 && vd.y == 0) ? 0.0f : std::atan(vd.x / vd.y);
        // Together the two cases give the full-circle heading of the view direction in the XY
        // plane: (1, 1) gives 45 degrees, (-1, 1) gives 135, (-1, -1) gives -135 and (1, 0) gives
        // 0.
        const float r = vd.y >= 0 ? 90.0f * DEG - a : -a - 90.0f * DEG;
        D3DXMatrixRotationZ(&m, r);
    } else if (bTravel) {
        w.ThroughWork(p, &point);
        // Movement since the previous position; a particle that stood still passes a zero vector
        // on.
        const D3DXVECTOR3 dir = point - m_vPrevWorldPos;
        BuildLookAtBillboardMatrix(&m, &point, &s, &m_vRot, &dir);
        turnFixed(&m);
    } else if (f & EFP_BEFORE_CAMERA) {
        D3DXVECTOR3 dir;
        VecNormalize(&dir, g_Camera.m_vViewDir.x, g_Camera.m_vViewDir.y, g_Camera.m_vViewDir.z);
        // Sits 5 units in front of the eye. The particle's own position and the effect's scale
        // play no part.
        point = g_Camera.m_vEyePos + dir * 5.0f;
        BuildBillboardMatrix(&m, &point, &m_vScale, &m_vRot);
        turnFixed(&m);
    } else {
        const bool bBeam = part.m_byKind == EFK_BEAM;
        const bool bGrow = part.m_byKind == EFK_GROWING_CYLINDER;
        const D3DXVECTOR3 one(1, 1, 1), zero(0, 0, 0);
        // Beams and growing cylinders get unit scale here because Draw works m_vScale into their
        // dimensions itself; a beam's turn likewise goes straight to DrawBeam. Applying them here
        // too would count them twice.
        const D3DXVECTOR3& sc = (bBeam || bGrow) ? one : m_vScale;
        const D3DXVECTOR3& r = bBeam ? zero : m_vRot;
        if (r.x == 0 && r.y == 0 && r.z == 0) {
            // No turn: scale and place without the trigonometry.
            D3DXMatrixScaling(&m, sc.x, sc.y, sc.z);
            m._41 = p.x;
            m._42 = p.y;
            m._43 = p.z;
        } else {
            BuildWorldMatrix(&m, &p, &sc, &r);
        }
        turnFixed(&m);
        // World particles take the effect's scale but neither its rotation nor its position.
        if (m_byFlags & PWF_WORLD) {
            D3DXMatrixMultiply(&m, &m, &w.m_matScale);
        } else if (bGrow) {
            D3DXMatrixMultiply(&m, &m, &w.m_matRot);
            D3DXMatrixMultiply(&m, &m, &w.m_matTrans);
        } else {
            D3DXMatrixMultiply(&m, &m, &w.m_matScaleRotTrans);
        }
        point = D3DXVECTOR3(m._41, m._42, m._43);
    }
    // The pull goes into the matrix only. m_vWorldPos keeps the unpulled point, which lighting and
    // beam ends use, while the damage test below measures from the pulled position.
    if (f & EFP_TOWARD_VIEWER) {
        const D3DXVECTOR3 pull = GetViewerPull();
        m._41 += pull.x;
        m._42 += pull.y;
        m._43 += pull.z;
    }
    m_vWorldPos = point;
    m_matWorld = m;
    if (!(f & EFP_PARTY_DAMAGE))
        return;
    const SEffectHooks& h = g_EffectHooks;
    // All three hooks are needed; without any one of them the damage test is left out.
    if (!EffectHookSet(h.pfnGetBattleMemberCount, "g_EffectHooks.pfnGetBattleMemberCount") ||
        !EffectHookSet(h.pfnGetPartyChr, "g_EffectHooks.pfnGetPartyChr") ||
        !EffectHookSet(h.pfnFieldEffectDamage, "g_EffectHooks.pfnFieldEffectDamage"))
        return;
    // The radius follows the particle's x scale alone: radius 2 at scale 1.5 reaches 3 units.
    const float r = part.m_fRadius * m_vScale.x;
    const int n = h.pfnGetBattleMemberCount();
    for (int i = 0; i < n; ++i) {
        const SFieldChr* c = h.pfnGetPartyChr(i);
        if (!c)
            continue;
        const float dx = c->m_vPos[0] - m._41, dy = c->m_vPos[1] - m._42, dz = c->m_vPos[2] - m._43;
        // Squares are compared to save the root, and the edge counts as inside. No record of
        // earlier hits is kept, so a member who stays in range is reported on each call.
        if (dx * dx + dy * dy + dz * dz <= r * r)
            h.pfnFieldEffectDamage(i, w.m_wDamage, w.m_dwDamageWait);
    }
}

void SParticleWork::EmitTrail(float dt)
{
    // A zero time step adds no edge, except at age 0, so that a new particle can still lay its
    // first one.
    if (!IsActive() || !(m_pPart->m_dwFlags & EFP_TRAIL) || (dt == 0 && m_fAge > 0))
        return;
    // The buffer may have been freed or started again for someone else. Both clear m_pOwner, so an
    // outdated m_pTrail fails this test.
    if (!m_pTrail || m_pTrail->m_pOwner != this)
        return;
    // The edge is a line one unit long on the local x axis: an x scale of 3 in the matrix makes
    // the trail 3 units wide.
    const D3DXVECTOR3 a(-0.5f, 0, 0), b(0.5f, 0, 0);
    D3DXVECTOR3 p1, p2;
    D3DXVec3TransformCoord(&p1, &a, &m_matWorld);
    D3DXVec3TransformCoord(&p2, &b, &m_matWorld);
    const SEffectPart& part = *m_pPart;
    // Hands over the address of the texture slot, not the texture, so the effect data has to
    // outlive the trail.
    IDirect3DTexture8* const* pp = part.HasTexture() ? &m_pWork->m_pData->m_pTexture[part.m_byTexture] : nullptr;
    // Both corners take the same v, so the picture varies across the trail but not along it.
    m_pTrail->Emit(pp, p1, p2, part.m_fTexRect[0], part.m_fTexRect[3], part.m_fTexRect[2], part.m_fTexRect[3],
                   PackArgb(m_byColor[0]), part.m_fTrailLife);
    // Has to follow Emit, which overwrites the flags. With TRAIL_TAKEN set the strip keeps ageing
    // but is not drawn while the effect is hidden.
    if (m_pWork->IsHidden())
        m_pTrail->m_wFlags |= TRAIL_TAKEN;
    else
        m_pTrail->m_wFlags &= ~TRAIL_TAKEN;
}

void SParticleWork::SetTextureOffset()
{
    // Scrolling moves the uv outside 0..1, so the texture has to repeat.
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    const float c[4] = {m_fTexOffset[0], m_fTexOffset[1], 0, 0};
    CacheSetVertexShaderConstant(VSC_UV_OFFSET, c, 1);
}

void SetScreenMaterialUV(SObjFrame* pFrame)
{
    // Without a capture there is no picture to show.
    if (!g_Capture.m_pTexture || g_Capture.m_wWidth == 0 || g_Capture.m_wHeight == 0)
        return;
    // Dividing screen pixels by the capture size gives the uv: x = 320 on a capture 640 wide
    // becomes 0.5.
    const float fInvW = 1.0f / g_Capture.m_wWidth, fInvH = 1.0f / g_Capture.m_wHeight;
    MapScreenMaterials(pFrame, "SetScreenMaterialUV", [&](const SObjFrame& frame, const D3DXVECTOR3& pos, float* uv) {
        // Back-buffer pixels; the capture holds the screen 1:1 from its top left.
        D3DXVECTOR3 s;
        ProjectToScreen(&pos, &s, &frame.matCombined);
        uv[0] = s.x * fInvW;
        uv[1] = s.y * fInvH;
    });
}

void SParticleWork::SetupScreenMaterial()
{
    // Without a model there is nothing to set up.
    if (!m_pPart || !m_pPart->m_pModel)
        return;
    // The projection below uses each frame's matCombined, so the frames first have to be updated
    // with this particle's world matrix.
    m_pPart->m_pModel->Update(&m_matWorld, 0);
    SetScreenMaterialUV(&m_pPart->m_pModel->m_Root);
}

// ---------------------------------------------------------------- drawing

void SParticleWork::Draw()
{
    // Works out the part's colour first. Meshes then take a path of their own that returns early;
    // other kinds set scene colour, blending, texture and shader in turn before their shape is
    // drawn.
    if (!IsActive() || !m_pWork || !m_pWork->m_pData || !m_pPart)
        return;
    const SEffectPart& part = *m_pPart;
    const CBattleEffect& w = *m_pWork;
    const SEffectData& data = *w.m_pData;
    const DWORD dwDraw = part.m_wDrawFlags;
    if (dwDraw & EFD_NEVER)
        return;
    const bool bGlowSource = (part.m_dwDrawMode & EFM_GLOW) != 0;
    // Called before the pass test, so a glow part reports itself in whichever pass is running; in
    // the glow pass the other parts then stop.
    if (bGlowSource && g_ModelHooks.pfnSetGlowSources)
        g_ModelHooks.pfnSetGlowSources();
    const bool bGlowPass = g_nRenderPass == RENDER_PASS_GLOW;
    if (bGlowPass && !bGlowSource)
        return;

    // Colours.
    const BYTE* k = m_byColor[0];
    // m_byColor is stored as A, R, G, B, while col below is R, G, B, A.
    const float A = k[0], R = k[1], G = k[2], B = k[3];
    const float mA = w.m_fMaterial[3];
    const float* c1 = w.m_fColor1;
    float col[4]; // R, G, B, A
    const bool bAdd = (dwDraw & EFD_ADD) != 0;
    // Additive parts carry the effect's material alpha in their colour, so fading the effect
    // darkens them: red 200 at alpha 0.5 and factor 1 becomes 100. This test comes first, so it
    // wins over EFD_KEEP_COLOR.
    if (bAdd) {
        col[0] = R * mA * c1[0];
        col[1] = G * mA * c1[1];
        col[2] = B * mA * c1[2];
        col[3] = A * mA * c1[3];
    } else if (dwDraw & EFD_KEEP_COLOR) {
        col[0] = R, col[1] = G, col[2] = B, col[3] = A;
    } else {
        col[0] = R * c1[0];
        col[1] = G * c1[1];
        col[2] = B * c1[2];
        col[3] = A * mA * c1[3];
    }
    if (part.m_dwFlags & EFP_FACING_FADE) {
        const D3DXVECTOR3 back(0, 0, -1);
        D3DXVECTOR3 d, vd;
        D3DXVec3TransformNormal(&d, &back, &w.m_matRot);
        VecNormalize(&vd, g_Camera.m_vViewDir.x, g_Camera.m_vViewDir.y, g_Camera.m_vViewDir.z);
        // Runs from -1, where the effect's rotated (0, 0, -1) points against the view direction,
        // to 1, where both point the same way.
        const float s = D3DXVec3Dot(&d, &vd);
        // With bias 0, kk is 0.5: s = -0.1 gives 1 - 0.45 / 0.5 = 0.1, times 4 is 0.4. Full
        // strength holds up to s = -0.25 and nothing is left from s = 0 on. A bias of 1 or more
        // makes kk zero or less, which hides the part and avoids the division.
        const float kk = 1 - (part.m_fFadeBias + 1) * 0.5f;
        float fade = kk <= 0 ? 0.0f : std::max(0.0f, 1 - ((1 + s) / 2) / kk);
        fade = std::min(1.0f, 4 * fade);
        if (bAdd)
            col[0] *= fade, col[1] *= fade, col[2] *= fade;
        else
            col[3] *= fade;
    }
    const BYTE out[4] = {ClampByte(col[3]), ClampByte(col[0]), ClampByte(col[1]), ClampByte(col[2])};
    // Tested after truncation, so an alpha of 0.9 already counts as zero.
    if ((dwDraw & EFD_SKIP_ZERO_ALPHA) && out[0] == 0)
        return;
    const DWORD dwC1 = PackArgb(out);
    const DWORD dwC2 = PackArgb(m_byColor[1]);
    const bool bUnlit = (data.m_wFlags & EFH_UNLIT) != 0;
    const bool bFront = (part.m_dwFlags & EFP_BEFORE_CAMERA) || (data.m_wFlags & EFH_SCREEN);

    if (part.m_byKind == EFK_MESH) {
        CObjFile* pModel = part.m_pModel;
        if (!pModel)
            return;
        // Part flag 0x200: the part dresses every material for this draw.
        std::vector<SObjTexSlot> saved;
        // The model belongs to the part, not to this particle, so slot 0 of each material is saved
        // and put back after drawing.
        if (part.m_dwFlags & EFP_MESH_MATERIAL) {
            const int n = pModel->CountMaterials();
            saved.reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                int k = i;
                SObjMaterial* pMat = pModel->GetMaterial(&k);
                // Stops at the first gap, which keeps saved[i] lined up with material i for the
                // restore.
                if (!pMat)
                    break;
                SObjTexSlot& slot = pMat->slot[0];
                saved.push_back(slot);
                slot.dwDrawFlags = part.m_dwDrawMode;
                slot.byUvAnim = static_cast<BYTE>(part.m_wTexMode);
                // The third row of the 2D uv matrix is its translation, so this scrolls the
                // texture.
                slot.matUv._31 = m_fTexOffset[0];
                slot.matUv._32 = m_fTexOffset[1];
                slot.fGlow = part.m_fBrightness;
                // Only materials without a picture borrow the part's own. The pointer difference
                // is the part's index, so m_pPart has to point into data.m_Part.
                if (!slot.pTexture)
                    slot.pTexture = data.PartTexture(static_cast<int>(m_pPart - data.m_Part));
            }
        }
        const float one[4] = {1, 1, 1, 1};
        CacheSetVertexShaderConstant(CHR_REG_ONE, one, 1);
        // Times are scaled by 0.03, so 1000 gives 30. The fixed variant holds one pose; the age
        // variant moves in whole steps, so age 50 gives 1.5 and then 1.
        float fTime;
        if (part.m_dwFlags & EFP_MESH_FIXED_TIME)
            fTime = static_cast<float>(part.m_dwTimerStart) * 0.03f;
        else if (part.m_dwFlags & EFP_MESH_AGE_TIME)
            fTime = std::trunc(m_fAge * 0.03f);
        else
            fTime = m_fTimer * 0.03f;
        pModel->Update(&m_matWorld, fTime);
        // Lasts until this block returns, so the model draws below run under the swapped matrix.
        SViewProjSwap swap(bFront);
        const bool bSavedNoCull = g_bModelNoCull;
        if (w.m_byCullRadius == EFFECT_CULL_NEVER)
            g_bModelNoCull = true;
        D3DXVECTOR4 light(1, 1, 1, 1);
        if (!bUnlit) {
            light = GetFieldSceneColor();
            light.w *= g_SceneDim.fFactor;
        }
        const float savedColor[4] = {pModel->m_Color[0], pModel->m_Color[1], pModel->m_Color[2], pModel->m_Color[3]};
        pModel->SetColor(light.x, light.y, light.z, light.w);
        // out is A, R, G, B but the call takes R, G, B, A, hence the index order.
        pModel->SetMeshColor(out[1] / 255.0f, out[2] / 255.0f, out[3] / 255.0f, out[0] / 255.0f);
        if (bGlowPass) {
            pModel->Draw(g_pd3dDevice, true);
        } else {
            // Outside the glow pass the model runs through passes 0, 1 and 2 back to back. The old
            // number has to come back because the next particle tests g_nRenderPass.
            const int nPass = g_nRenderPass;
            for (int i = 0; i < 3; ++i) {
                g_nRenderPass = i;
                pModel->Draw(g_pd3dDevice, true);
            }
            g_nRenderPass = nPass;
        }
        pModel->SetColor(savedColor[0], savedColor[1], savedColor[2], savedColor[3]);
        for (size_t i = 0; i < saved.size(); ++i) {
            int k = static_cast<int>(i);
            if (SObjMaterial* pMat = pModel->GetMaterial(&k))
                pMat->slot[0] = saved[i];
        }
        g_bModelNoCull = bSavedNoCull;
        if (g_D3DDeviceMngr.m_dwVPUsage == D3DUSAGE_SOFTWAREPROCESSING) {
            ForgetCachedVertexShader();
            CacheSetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
        }
        return;
    }

    // Light and scene colour for this draw.
    BYTE light[4] = {255, 255, 255, 255}; // A, R, G, B
    // Additive and unlit parts keep full white. The others are lit at their unpulled world
    // position.
    if (!bAdd && !bUnlit) {
        DWORD dwDiffuse = 0xFFFFFFFF, dwSpecular = 0;
        CalcLightAtPoint(m_vWorldPos.x, m_vWorldPos.y, m_vWorldPos.z, &dwDiffuse, &dwSpecular);
        light[0] = static_cast<BYTE>(dwDiffuse >> 24);
        light[1] = static_cast<BYTE>(dwDiffuse >> 16);
        light[2] = static_cast<BYTE>(dwDiffuse >> 8);
        light[3] = static_cast<BYTE>(dwDiffuse);
    }
    if (g_RenderHooks.pfnIsSpotModeOn && g_RenderHooks.pfnIsSpotModeOn()) {
        D3DXVECTOR3 t;
        g_Camera.GetTarget(&t);
        t.y += 1.0f;
        const D3DXVECTOR3 d = m_vWorldPos - t;
        const float d2 = D3DXVec3LengthSq(&d);
        // Clamped before truncating: a particle on the look-at point gets full light.
        const float fAdd = d2 > 0 ? std::min(255.0f, 255.0f * FieldRecord().m_fSpotRadius / d2) : 255.0f;
        for (int i = 1; i < 4; ++i)
            light[i] = static_cast<BYTE>(std::min(255.0f, light[i] + std::trunc(std::max(0.0f, fAdd))));
    }
    // Ordinary parts pass their final alpha on through the scene colour; additive and keep-colour
    // parts do not.
    if (!(dwDraw & (EFD_ADD | EFD_KEEP_COLOR)))
        light[0] = out[0];
    // Kept so that both exits below can put it back; otherwise one particle's light would tint
    // whatever is drawn next.
    const D3DXVECTOR4 scene = GetFieldSceneColor();
    D3DXVECTOR4 lit(light[1] / 255.0f * scene.x, light[2] / 255.0f * scene.y, light[3] / 255.0f * scene.z,
                    light[0] / 255.0f * scene.w);
    // The scene's alpha has to dim an additive part through its colour channels.
    if (bAdd)
        lit.x *= scene.w, lit.y *= scene.w, lit.z *= scene.w;
    SetFieldSceneColor(lit);

    const DWORD dwWord = dwDraw | part.m_dwDrawMode | (bUnlit ? 0x1000u : 0u);
    SetBlendMode(dwWord, 1);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    if (dwDraw & EFD_SCREEN_TEXTURE) {
        if (!g_Capture.m_pTexture || g_Capture.m_wWidth == 0 || (FieldGameFlagsB() & GAME_FLAG_B_NO_SCREEN_TEXTURE)) {
            SetFieldSceneColor(scene);
            return;
        }
        g_TextureCache.SetTexture(0, g_Capture.m_pTexture);
    } else {
        g_TextureCache.SetTexture(0, data.PartTexture(static_cast<int>(this->m_pPart - data.m_Part)));
    }
    SViewProjSwap swap(bFront);
    D3DXMATRIX ident;
    D3DXMatrixIdentity(&ident);
    // Beam corners are built from world positions, so a beam gets the identity matrix. Brightness
    // counts only in the glow pass.
    SetChrSpriteShader(part.m_byKind == EFK_BEAM ? &ident : &m_matWorld, dwWord, 0,
                       bGlowPass ? part.m_fBrightness : 1.0f);
    SetTextureOffset();
    // Must follow SetTextureOffset, which switches to wrapping; with wrapping, one edge of the
    // captured screen would show at the opposite one.
    if (dwDraw & EFD_SCREEN_TEXTURE) {
        CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // What these numbers mean depends on the kind; each case picks and orders its own.
    const float* s = part.m_fShape;
    const float u0 = part.m_fTexRect[0], v0 = part.m_fTexRect[1], u1 = part.m_fTexRect[2], v1 = part.m_fTexRect[3];
    switch (part.m_byKind) {
    case EFK_RING:
        if (dwDraw & EFD_SCREEN_TEXTURE)
            DrawFlatRing(nullptr, dwC1, dwC1, 0, 0, u0, v0, u1, v1, s[3], s[0], s[4], s[1], 0);
        else
            DrawRingBand(nullptr, dwC1, dwC1, 0, 0, u0, v0, u1, v1, s[3], s[0], s[4], s[1], 0);
        break;
    case EFK_TRIANGLE: {
        const D3DXVECTOR3 corners[3] = {{0, 0, 0}, {-1.0f, 1.0f, 0}, {1.0f, 1.0f, 0}};
        // The tip at the origin takes the middle of the u range: 0 to 1 gives 0.5.
        const D3DXVECTOR2 uv[3] = {{(u1 - u0) * 0.5f + u0, v1}, {u0, v0}, {u1, v1}};
        DrawTriangle2D(corners, uv, dwC1, dwC2);
        break;
    }
    case EFK_SPHERE: DrawSphere(dwC1, dwC2, u0, v0, u1, v1); break;
    case EFK_DOME: DrawDome(s[1], s[4], dwC1, dwC2, u0, v0, u1, v1); break;
    case EFK_BAND_SPHERE: DrawSphere7(dwC1, 0, u0, v0, u1, v1, dwDraw); break;
    case EFK_HALF_CYLINDER: DrawHalfCylinder(dwC1, 0, u0, v0, u1, v1, s[0]); break;
    case EFK_QUAD_PAIR: DrawRect2DPair(s[0], s[1], s[3], s[4], s[2], u0, v0, u1, v1, dwC1, dwC2); break;
    case EFK_HELIX: DrawHelix(dwC1, dwC2, u0, v0, u1, v1, s[2], s[1], s[4], s[0], s[3]); break;
    case EFK_CYLINDER: DrawCylinder(s[0], s[3], u0, v0, u1, v1, dwC1, dwC2); break;
    case EFK_STRIP: DrawRect2DStrip(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, dwC1, dwC2); break;
    case EFK_STRIP_FLOAT: DrawRect2DStripF(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, dwC1, dwC2); break;
    case EFK_HEXAGON: DrawHexagon(0, 0, 0, 0, dwC1, 0); break;
    case EFK_FULL_SCREEN: {
        float fW, fH;
        // Spans the whole back buffer in pixels; the shape numbers are not used.
        BackBufferSize(&fW, &fH);
        DrawRect2D(0, 0, fW, fH, u0, v0, u1, v1, dwC1, dwC2);
        break;
    }
    case EFK_BEAM: {
        // Nothing without the particle it reaches from.
        if (!m_pSpawner || !m_pSpawner->m_pPart)
            break;
        const D3DXVECTOR3 from = m_pSpawner->GetPosition();
        const D3DXVECTOR3 to = m_vWorldPos;
        // The seed changes only with whole steps of age. Wrapping at 2^32 keeps the float within
        // DWORD range, and a negative age gives 0.
        const DWORD dwSeed = m_fAge >= 0 ? static_cast<DWORD>(std::fmod(std::trunc(m_fAge), 4294967296.0f)) : 0;
        // A beam is up to two crossed strips, one spread along x and one along y. A pair of zero
        // offsets drops its strip, and both share the seed.
        if (s[0] != 0 || s[3] != 0) {
            const D3DXVECTOR3 a(s[0] * m_vScale.x, 0, 0), b(s[3] * m_vScale.x, 0, 0);
            DrawBeam(&from, &to, &a, &b, u0, v0, u1, v1, dwC1, dwC2, m_vRot.x, m_vRot.z, s[2], dwSeed, m_byBeamPhase,
                     1);
        }
        if (s[1] != 0 || s[4] != 0) {
            const D3DXVECTOR3 a(0, s[1] * m_vScale.y, 0), b(0, s[4] * m_vScale.y, 0);
            DrawBeam(&from, &to, &a, &b, u0, v0, u1, v1, dwC1, dwC2, m_vRot.x, m_vRot.z, s[2], dwSeed, m_byBeamPhase,
                     1);
        }
        break;
    }
    case EFK_GRADED_DOME: DrawDomeGradient(s[1], s[4], s[2], s[5], dwC1, dwC2, u0, v0, u1, v1, dwWord); break;
    case EFK_DIVIDED_QUAD: DrawRect2DDivided(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, dwC1, dwC2); break;
    case EFK_GROWING_CYLINDER: {
        // Scale is added to the radii, not multiplied: scales 2 and 1.5 with s[0] = 0.5 give a
        // radius of 3.5.
        const float fW = w.m_vScale.x * m_vScale.x;
        DrawCylinder(fW + s[0], fW + s[3], u0, v0, u1, v1, dwC1, dwC2);
        break;
    }
    default: DrawRect2DRaw(s[0], s[1], s[2], s[3], s[4], s[5], u0, v0, u1, v1, dwC1, dwC2, dwDraw); break;
    }
    SetFieldSceneColor(scene);
}

// ---------------------------------------------------------------- trails

STrailBuffer* FindFreeTrailBuffer()
{
    // Does not reserve the buffer: until Start or Emit sets its flags, the next call returns the
    // same one. Null means all are in use.
    for (STrailBuffer& b : g_TrailBuffer)
        if (b.m_wFlags == 0)
            return &b;
    return nullptr;
}

void ResetTrailBuffers()
{
    for (STrailBuffer& b : g_TrailBuffer)
        b.Free();
}

void STrailBuffer::Start(IDirect3DTexture8* const* ppTexture)
{
    // A count of 2 marks a strip that has no edge yet, which Emit checks.
    m_nCount = 2;
    m_fInterval = 50.0f;
    // Reserved but kept from drawing until the first Emit.
    m_wFlags = TRAIL_TAKEN;
    m_fIntervalTimer = 0;
    std::memset(m_Vertex, 0, sizeof(m_Vertex));
    std::memset(m_fVertexLife, 0, sizeof(m_fVertexLife));
    m_ppTexture = ppTexture;
    // The caller has to set the owner after Start, or EmitTrail will refuse the buffer.
    m_pOwner = nullptr;
}

void STrailBuffer::Emit(IDirect3DTexture8* const* ppTexture, const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float u1,
                        float v1, float u2, float v2, DWORD dwColor, float fLife)
{
    m_ppTexture = ppTexture;
    m_wFlags = TRAIL_EMITTING;
    // Slots 0 and 1 are the moving head, rewritten on each call; older edges lie from slot 2 on.
    m_Vertex[0] = STrailVertex{p1.x, p1.y, p1.z, dwColor, u1, v1};
    m_Vertex[1] = STrailVertex{p2.x, p2.y, p2.z, dwColor, u2, v2};
    // The first edge is stored as black, so the strip starts dark. The colour applies to the strip
    // as a whole: Update repaints the older edges with it too.
    const DWORD dwStored = m_nCount == 2 ? 0 : dwColor;
    m_byColor[0] = static_cast<BYTE>(dwStored >> 24);
    m_byColor[1] = static_cast<BYTE>(dwStored >> 16);
    m_byColor[2] = static_cast<BYTE>(dwStored >> 8);
    m_byColor[3] = static_cast<BYTE>(dwStored);
    m_fInterval = 40.0f;
    m_fLife = fLife;
    m_fVertexLife[0] = m_fVertexLife[1] = fLife;
    // A zero step paints the new edge and shifts the strip if the interval is up, without ageing
    // anything.
    Update(0);
}

void STrailBuffer::Update(float dt)
{
    if (m_wFlags == 0)
        return;
    bool bAlive = false;
    for (int i = 0; i < m_nCount && i < TRAIL_VERTICES; ++i) {
        if (m_fVertexLife[i] >= dt) {
            m_fVertexLife[i] -= dt;
            // Fades through the colour channels while alpha stays 255: with 100 of 400 left, a
            // channel of 200 becomes 50.
            const float k = m_fLife > 0 ? m_fVertexLife[i] / m_fLife : 0.0f;
            m_Vertex[i].diffuse = 0xFF000000u | (DWORD(ClampByte(m_byColor[1] * k)) << 16) |
                                  (DWORD(ClampByte(m_byColor[2] * k)) << 8) | ClampByte(m_byColor[3] * k);
            bAlive = true;
        } else {
            m_Vertex[i].diffuse = 0;
        }
    }
    m_fIntervalTimer -= dt;
    // Ageing happens on each call, shifting only when the interval runs out: at 40 with steps of
    // 16, that is the third call.
    if (m_fIntervalTimer > 0)
        return;
    m_fIntervalTimer = m_fInterval;
    m_nCount = std::min(m_nCount + 2, TRAIL_VERTICES);
    // A strip with no live vertex is given back here, so at the end of an interval and not the
    // moment it fades.
    if (!bAlive) {
        Free();
        return;
    }
    // Runs from the tail so that each pair is copied before it is overwritten. Slots 0 and 1 keep
    // their values until the next Emit.
    for (int i = TRAIL_VERTICES - 1; i >= 2; --i) {
        m_Vertex[i] = m_Vertex[i - 2];
        m_fVertexLife[i] = m_fVertexLife[i - 2];
    }
}

void STrailBuffer::Free()
{
    // Zero flags return the buffer to the pool. The texture is only forgotten, since the buffer
    // holds no reference to it.
    m_wFlags = 0;
    m_ppTexture = nullptr;
    m_pOwner = nullptr;
}

void DrawTrailBuffer(const STrailBuffer& b)
{
    if (b.m_wFlags == 0 || (b.m_wFlags & TRAIL_TAKEN) || !g_pd3dDevice)
        return;
    SetBlendMode(0x0C00u | b.m_wFlags, 1);
    g_TextureCache.SetTexture(0, b.m_ppTexture ? *b.m_ppTexture : nullptr);
    CacheSetVertexShader(FVF_TRAIL);
    // A strip of n vertices makes n - 2 triangles: 4 give 2, and a lone edge gives none.
    if (b.m_nCount >= 3) {
        g_pd3dDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(b.m_nCount - 2), b.m_Vertex,
                                      sizeof(STrailVertex));
        CountDraw(static_cast<DWORD>(b.m_nCount - 2), static_cast<DWORD>(b.m_nCount));
    }
}

void DrawTrailBuffers()
{
    if (!g_pd3dDevice)
        return;
    // Saved because setting the blend mode for each trail may change the depth states.
    const DWORD dwZ = CacheGetRenderState(D3DRS_ZENABLE);
    const DWORD dwZWrite = CacheGetRenderState(D3DRS_ZWRITEENABLE);
    ResetDrawStats();
    D3DXMATRIX ident;
    D3DXMatrixIdentity(&ident);
    // Trail vertices are already in world space.
    CacheSetTransform(D3DTS_WORLD, &ident);
    for (const STrailBuffer& b : g_TrailBuffer)
        DrawTrailBuffer(b);
    // Culling and blending are left at these fixed values rather than at what the caller had.
    CacheSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    CacheSetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    CacheSetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (CacheGetRenderState(D3DRS_ZENABLE) != dwZ)
        CacheSetRenderState(D3DRS_ZENABLE, dwZ);
    if (CacheGetRenderState(D3DRS_ZWRITEENABLE) != dwZWrite)
        CacheSetRenderState(D3DRS_ZWRITEENABLE, dwZWrite);
}
