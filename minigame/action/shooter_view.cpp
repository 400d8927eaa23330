// The shooter's view: turning by pad, keys or mouse, the camera built from
// it, the cockpit, gun and gauge models, the 2-D HUD with its small text,
// and the resources those draw from.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/main_window.h"
#include "core/mouse_cursor.h"
#include "core/settings.h"
#include "field/camera.h"
#include "minigame/action/shooter.h"
#include "minigame/casino/minigame_frame.h"
#include "render/blend_mode.h"
#include "render/debug_draw.h"
#include "render/device_manager.h"
#include "render/load_xfile.h"
#include "render/obj_file.h"
#include "render/shapes.h"
#include "render/texture_cache.h"

namespace {

constexpr float kDeg = 0.017453292519943295f;
constexpr DWORD kHudFontEntry = 0x2F0002;
constexpr int kModelArchive = 42;
constexpr DWORD kDimBar = 0xFF203020;
const char* const kSheets[3] = {"m05_0002", "m05_0004", "m02_0003"};
const char* const kModels[3] = {"mg05_04", "mg05_02", "mg05_03"};

// The angles for the direction bits 1..15; -1 where the keys cancel.
const float kKeyAngle[16] = {-1, 0, 180, -1, 90, 45, 135, 90, 270, 315, 225, 270, -1, 0, 180, -1};

// Gives the factors from the 640x480 layout to the back buffer. The two axes scale apart: 1280x720
// gives 2.0 and 1.5, so a wide screen stretches the pictures.
void ScreenScale(float* psx, float* psy)
{
    int w = 640, h = 480;
    GetBackBufferSize(&w, &h);
    *psx = static_cast<float>(w) / 640.0f;
    *psy = static_cast<float>(h) / 480.0f;
}

// Takes corners in 640x480 layout units and scales them here, so callers must not pass back buffer
// pixels.
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, DWORD dwColor)
{
    float sx, sy;
    ScreenScale(&sx, &sy);
    DrawRect2D(x0 * sx, y0 * sy, x1 * sx, y1 * sy, u0, v0, u1, v1, dwColor, 0);
}

DWORD Argb(float a, float r, float g, float b)
{
    // The clamp comes before the cast: a negative float has no defined unsigned value, and one of
    // 256 or more would spill into the next channel.
    auto c = [](float f) { return static_cast<DWORD>(std::clamp(f, 0.0f, 255.0f)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

// ---- pure view arithmetic ----

float Mg05SensitivityFactor(int s)
{
    if (s > 0)
        return 0.001f * static_cast<float>(s);
    // Zero has its own case because the last line divides by the setting. It gives the same 0.001
    // as 1 and -1; 10 gives 0.01 and -10 gives 0.0001.
    if (s == 0)
        return 0.001f;
    return 0.001f / static_cast<float>(std::abs(s));
}

bool Mg05KeyAngle(DWORD dwBits, float* pfDeg)
{
    // The mask drops other held keys, and its result must stay within the 16 entries. With three
    // directions held the opposed pair cancels: bits 1, 2 and 4 give index 7, which is 90, the
    // same as bit 4 alone.
    const float a = kKeyAngle[dwBits & KEY_DIRECTIONS];
    if (a < 0)
        return false;
    *pfDeg = a;
    return true;
}

// Tries the pad, then the keys, then the mouse; the first with something to report wins. The mouse
// rate is the cursor's distance from the centre times 20, so it relies on the caller re-centring
// the cursor.
void Mg05ViewRates(const SMg05ViewInput& in, float* pfYaw, float* pfPitch, bool* pbMouse)
{
    *pfYaw = *pfPitch = 0;
    *pbMouse = false;
    if (in.bPad) {
        auto rate = [&](int v) {
            // Subtracting the dead zone makes the rate start from zero at its edge instead of
            // jumping. With a dead zone of 200, 700 gives 50 and -700 gives -50.
            const float f = std::max(0.0f, (static_cast<float>(std::abs(v)) - static_cast<float>(in.nDeadZone)) * 0.1f);
            return v < 0 ? -f : f;
        };
        const float ry = rate(in.nPadX), rp = rate(in.nPadY);
        // A pad resting inside its dead zone falls through, so keys and mouse still work while one
        // is connected.
        if (ry != 0 || rp != 0) {
            *pfYaw = ry;
            *pfPitch = in.bInvert ? -rp : rp;
            return;
        }
    }
    if (in.dwHeld & KEY_DIRECTIONS) {
        float a;
        // Keys that cancel leave both rates at zero and pbMouse false, so the mouse does not take
        // over while they are held.
        if (!Mg05KeyAngle(in.dwHeld, &a))
            return;
        // Sine and cosine share one rate of 100 between the axes, so a diagonal gives about 71 on
        // each at 640x480 and turns no faster than a straight press. A larger back buffer lowers
        // the rate: 1280 wide halves the yaw.
        const float r = a * kDeg;
        *pfYaw = std::sin(r) * 100.0f * 640.0f / static_cast<float>(in.nWidth);
        const float p = std::cos(r) * 100.0f * 480.0f / static_cast<float>(in.nHeight);
        *pfPitch = in.bInvert ? p : -p;
        return;
    }
    *pfYaw = static_cast<float>(in.nMouseX - in.nWidth / 2) * 20.0f;
    *pfPitch = static_cast<float>(in.nMouseY - in.nHeight / 2) * 20.0f;
    *pbMouse = true;
}

int Mg05SliderValue(int nCursorX, int nWindowX)
{
    // The track is 96 pixels long and starts 124 right of the window's edge; a cursor beyond
    // either end counts as that end. An offset of 5 gives -9, 48 gives 0, and 10 is reached only
    // at 96.
    const int d = std::clamp(nCursorX - (nWindowX + 124), 0, 96);
    return static_cast<int>(std::floor(d * 20.0 / 96.0)) - 10;
}

int Mg05HudGlyphs(const char* pszText, int x, int y, SHudGlyph* pOut)
{
    int n = 0;
    // The limit of 8 counts characters read, skipped ones included, so pOut needs room for 8. A
    // skipped code still leaves its gap, since x follows i and not n.
    for (int i = 0; i < 8 && pszText[i]; ++i) {
        // Through unsigned char, codes above 127 stay positive and are not taken for control
        // codes.
        const int c = static_cast<unsigned char>(pszText[i]);
        if (c < 32)
            continue;
        // Cells are 8x8, 32 to a row, with code 32 at v 176. 'A' is 65, so it lies at u 8, v 184.
        pOut[n++] = SHudGlyph{x + 8 * i, y, (c % 32) * 8, ((c - 32) / 32) * 8 + 176};
    }
    return n;
}

// ---- view control and camera ----

void CMiniGame05::CheckOptionKey()
{
    if (IsPlayEnded() || !(g_dwKeyTrigger & KEY_NOTEBOOK))
        return;
    RunViewControlWindow();
    // The next ControlView reads the cursor's offset from the centre as a turn, so movement made
    // in the window must be wiped out here.
    CenterMouse640();
}

void CMiniGame05::CenterMouse640() { SetMousePos640(320, 240); }

void CMiniGame05::ControlView(float dt)
{
    // Once play has ended, input is ignored and the view glides linearly back to straight ahead
    // from the angles StartViewReturn saved. From a yaw of 30 over 1000 ms, 250 ms in gives 22.5.
    if (IsPlayEnded()) {
        // With no return running t stays 1, which holds both angles at zero.
        float t = 1;
        if (m_fReturnDuration > 0) {
            m_fReturnElapsed += dt;
            t = m_fReturnElapsed / m_fReturnDuration;
            if (t >= 1) {
                t = 1;
                m_fReturnDuration = 0;
            }
        }
        m_fReturn = t;
        m_fYaw = m_fYawStart + (0 - m_fYawStart) * t;
        m_fPitch = m_fPitchStart + (0 - m_fPitchStart) * t;
        return;
    }
    SMg05ViewInput in;
    in.bPad = g_pJoystickDevice != nullptr;
    in.nPadX = g_JoyState.lX;
    in.nPadY = g_JoyState.lY;
    in.nDeadZone = GetPadThreshold();
    in.dwHeld = g_dwKeyHold;
    GetBackBufferSize(&in.nWidth, &in.nHeight);
    GetMousePos(&in.nMouseX, &in.nMouseY);
    in.bInvert = g_Config.bMG05InversY != 0;
    float ry, rp;
    bool bMouse;
    Mg05ViewRates(in, &ry, &rp, &bMouse);
    // Putting the cursor back each frame makes the next offset that frame's movement alone;
    // otherwise one push would keep the view turning.
    if (bMouse)
        SetMousePos(in.nWidth / 2, in.nHeight / 2);
    const float f = Mg05SensitivityFactor(g_Config.nMG05Sensitive);
    // At setting 0, a mouse offset of 10 pixels over 16 ms turns 10 * 20 * 0.001 * 16 = 3.2
    // degrees. Limits are relative to the craft's direction, which UpdateCamera adds later.
    m_fYaw = std::clamp(m_fYaw + f * ry * dt, -45.0f, 45.0f);
    m_fPitch = std::clamp(m_fPitch + f * rp * dt, -25.0f, 50.0f);
}

// Only saves the start of the glide; ControlView carries it out, and does so only while MG05_ENDED
// is set.
void CMiniGame05::StartViewReturn(float fMs)
{
    m_fYawStart = m_fYaw;
    m_fPitchStart = m_fPitch;
    m_fReturnElapsed = 0;
    m_fReturnDuration = fMs;
    m_fReturn = 0;
    // Without a positive time there is nothing to divide by, so the return counts as done and the
    // next ControlView after the end snaps the view to zero.
    if (fMs <= 0) {
        m_fReturnDuration = 0;
        m_fReturn = 1;
    }
}

// Sets the starting camera. UpdateCamera later replaces the eye and target but not the distance,
// field of view or clip planes set here.
void CMiniGame05::ResetCamera()
{
    CCamera& c = g_Camera;
    if (c.m_byEyeMode != 1)
        c.SetEyeMode(0);
    c.SetDistance(1.0f);
    c.SetFov(1.3f);
    c.SetTarget(0, 0, 10);
    c.SetEye(GetEyePos());
    c.SetClipPlanes(0.2f, 1000.0f);
    c.Update(false);
}

void CMiniGame05::UpdateCamera()
{
    // After the craft is destroyed the camera and the muzzle offset keep their last values.
    if (m_byFlags & MG05_DESTROYED)
        return;
    D3DXVECTOR3 a;
    GetDirectionAngles(&a, &m_vCraftDir);
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, (m_fYaw + a.x) * kDeg, (m_fPitch + a.y) * kDeg, 0);
    const D3DXVECTOR3 vLook0(0, 0, 2), vUp0(0, 1, 0), vMuzzle0(0, -0.6f, 1);
    D3DXVECTOR3 vLook, vUp;
    D3DXVec3TransformNormal(&vLook, &vLook0, &m);
    D3DXVec3TransformNormal(&vUp, &vUp0, &m);
    // The muzzle offset is turned before the bob is applied, so the craft's sway moves the picture
    // but not the muzzle.
    D3DXVec3TransformNormal(&m_vMuzzle, &vMuzzle0, &m);
    // Must precede GetEyePos below, which adds this offset to the craft's position.
    m_vEyeOffset = D3DXVECTOR3(0, 0, 0);
    D3DXMATRIX bob;
    D3DXMatrixRotationYawPitchRoll(&bob, m_vBob.x * kDeg, m_vBob.y * kDeg, 0);
    D3DXVec3TransformNormal(&vLook, &vLook, &bob);
    g_Camera.SetRoll(m_vBob.z);
    const D3DXVECTOR3 vEye = GetEyePos();
    g_Camera.SetTarget(vEye + vLook);
    g_Camera.SetEye(vEye);
}

// ---- resources ----

void CMiniGame05::Rebuild()
{
    // Font and models are loaded only where their pointer is null, so a repeated call fills in
    // what is absent and leaves the rest.
    LoadMiniGameSheets(kSheets, m_pTexture, 3);
    if (!m_pFontTexture && !FillTextureFromArchive(&m_pFontTexture, kHudFontEntry, 256, 256)) {
        if (m_pFontTexture)
            g_TextureCache.ReleaseTexture(&m_pFontTexture);
        DebugPrintf("CMiniGame05::Rebuild: entry %06X could not be loaded\n", static_cast<unsigned>(kHudFontEntry));
    }
    // Same order as kModels; the loop pairs them by index.
    CObjFile** const ppModel[3] = {&m_pGauge, &m_pGun, &m_pCockpit};
    for (int i = 0; i < 3; ++i) {
        if (*ppModel[i])
            continue;
        char sz[MAX_PATH];
        std::snprintf(sz, sizeof(sz), "%smap\\x-file\\minigame\\%s.x", g_szDataDir, kModels[i]);
        // A model that fails stays null: DrawModel then skips it, and the next Rebuild tries
        // again.
        if (!LoadXFile(sz, ppModel[i], false, false, false, kModelArchive)) {
            *ppModel[i] = nullptr;
            DebugPrintf("CMiniGame05::DataLoad( \"%s\" ) is Failed.\n", sz);
        }
    }
}

void CMiniGame05::ReleaseData()
{
    // Covers all five slots although Rebuild fills three; the others start out null.
    ReleaseMiniGameSheets(m_pTexture, 5);
    std::fill(std::begin(m_pTexture), std::end(m_pTexture), nullptr);
    if (m_pFontTexture)
        g_TextureCache.ReleaseTexture(&m_pFontTexture);
    m_pFontTexture = nullptr;
    for (CObjFile** pp : {&m_pGauge, &m_pGun, &m_pCockpit}) {
        // The pointer must be nulled after the delete, as Rebuild takes a non-null one for a
        // loaded model.
        delete *pp;
        *pp = nullptr;
    }
}

// ---- drawing ----

float CMiniGame05::HudAlpha() const { return m_fHudTimer < 0 ? 0.0f : std::min(1.0f, m_fHudTimer * 0.001f); }

DWORD CMiniGame05::HudColor() const
{
    // The fade darkens the colour and leaves alpha at 255. A timer of 500 gives 0.5 and so 16, 80,
    // 16; 1000 or more gives full brightness.
    const float a = HudAlpha();
    return Argb(255, 32 * a, 160 * a, 32 * a);
}

void MiniGame05_DrawOverlay()
{
    CMiniGame05* g = g_pMiniGame05;
    if (!g || (g->m_byFlags & MG05_DESTROYED) || !g_pd3dDevice)
        return;
    // The scope's models go first so that the flat HUD lands on top of them.
    g->DrawScope();
    g->DrawHud();
}

namespace {

// Walks the model's materials through GetMaterial's own counter; an index past the last one
// changes nothing.
void SetMaterialOffset(CObjFile* pModel, int nMaterial, float fOffset)
{
    int nCounter = 0;
    for (int i = 0;; ++i) {
        SObjMaterial* p = pModel->GetMaterial(&nCounter);
        if (!p)
            return;
        if (i == nMaterial) {
            // In a 2-D texture transform the third row holds the translation, so this slides the
            // picture along u.
            p->slot[0].matUv._31 = fOffset;
            return;
        }
    }
}

void DrawModel(CObjFile* pModel, const D3DXMATRIX& m, float fTime, float fAlpha)
{
    if (!pModel)
        return;
    pModel->Update(&m, fTime);
    pModel->SetColor(1, 1, 1, fAlpha);
    pModel->Draw(g_pd3dDevice, false);
}

}  // namespace

void CMiniGame05::DrawScope()
{
    DrawModel(m_pCockpit, m_matCraft, 0, 1);
    D3DXVECTOR3 vEye;
    g_Camera.GetEye(&vEye);
    // Recoil shakes a local copy of the eye by up to about 0.005 on each axis, so the gun trembles
    // while the camera stays still.
    if (m_fRecoil != 0) {
        vEye.x += (Random() % 100) * 0.0001f - 0.005f;
        vEye.y += (Random() % 100) * 0.0001f - 0.005f;
        vEye.z += (Random() % 100) * 0.0001f - 0.005f;
    }
    vEye += m_vGunShake;
    D3DXMATRIX mGun;
    const D3DXVECTOR3 vScale(0.5f, 0.5f, 0.5f), vAngles(0, 0, 0);
    BuildBillboardMatrix(&mGun, &vEye, &vScale, &vAngles);
    // The gun is what m_dCockpitTime animates; the cockpit above is drawn at time 0.
    DrawModel(m_pGun, mGun, static_cast<float>(m_dCockpitTime), 1);

    const float a = HudAlpha();
    const DWORD dwText = HudColor();
    D3DXVECTOR3 vAngle;
    GetDirectionAngles(&vAngle, &m_vCraftDir);
    const float fHeading = m_fYaw + vAngle.x;
    const float fPitch = m_fPitch + vAngle.y;
    // The strip moves one texture width per 120 degrees and is at zero for a heading of 90; a
    // heading of 30 gives -0.5.
    const float fCompass = (fHeading - 90.0f) / 120.0f;
    const float fPitchOffset = fPitch / 360.0f;
    // Full energy gives 1.0, half of it 0.75 and none 0.5; the lower bound also holds for energy
    // below zero.
    const float fEnergy = std::max(0.5f, (m_fEnergy * 0.00005f + 1.0f) * 0.5f);
    if (m_pGauge) {
        SetMaterialOffset(m_pGauge, 0, fCompass);
        SetMaterialOffset(m_pGauge, 1, fPitchOffset);
        SetMaterialOffset(m_pGauge, 2, fEnergy);
        D3DXMATRIX mView;
        // Despite its name this is the inverse of the view matrix. Used as a world matrix, it
        // fixes the gauge to the camera.
        D3DXMatrixInverse(&mView, nullptr, &g_matView);
        DrawModel(m_pGauge, mView, 0, a);
    }
    // Numbers at points of view space.
    D3DXMATRIX mInvView;
    D3DXMatrixInverse(&mInvView, nullptr, &g_matView);
    // Takes a view space point to the world and then to back buffer pixels. Callers divide by sx
    // and sy because Quad multiplies by them again.
    auto project = [&](const D3DXVECTOR3& v, D3DXVECTOR3* pOut) {
        D3DXVECTOR3 w;
        D3DXVec3TransformCoord(&w, &v, &mInvView);
        ProjectToScreen(&w, pOut, nullptr);
    };
    float sx, sy;
    ScreenScale(&sx, &sy);
    char sz[16];
    D3DXVECTOR3 p;
    project(D3DXVECTOR3(2.1f, 0, 4), &p);
    // The sign is dropped and the remainder keeps three digits: a heading of 30 has the offset
    // -0.5 and prints -180-.
    std::snprintf(sz, sizeof(sz), "-%03d-", static_cast<int>(std::fabs(fCompass * 360.0f)) % 1000);
    DrawHudText(sz, static_cast<int>(p.x / sx), static_cast<int>(p.y / sy) - 4, dwText);
    project(D3DXVECTOR3(0, 2.6f, 4), &p);
    std::snprintf(sz, sizeof(sz), "-%03d-", static_cast<int>(std::fabs(fPitchOffset * 360.0f)) % 1000);
    // Five glyphs are 40 units wide, so 19 to the left roughly centres the number.
    DrawHudText(sz, static_cast<int>(p.x / sx) - 19, static_cast<int>(p.y / sy), dwText);
    if (m_byZoom) {
        project(D3DXVECTOR3(0, 0, 4), &p);
        DrawHudText("ZOOM:x40", static_cast<int>(p.x / sx) + 64, static_cast<int>(p.y / sy) + 128, dwText);
    }
}

void CMiniGame05::DrawHud()
{
    const float a = HudAlpha();
    SetBlendMode(0x22, 0);
    // A sheet that did not load leaves its pictures out.
    if (m_pTexture[0])
        m_Sight.Draw();
    if (m_pTexture[1]) {
        g_TextureCache.SetTexture(0, m_pTexture[1]);
        SetBlendMode(0x22, 0);
        const DWORD dwPicture = Argb(255 * a, 255, 255, 255);
        Quad(488, 416, 488 + 136, 416 + 56, 0.71875f, 0.875f, 0.984375f, 0.984375f, dwPicture);
        // Picks one of 11 pictures, one per 40 points of shield, from a 4x4 sheet: 210 gives 10 -
        // 5 = 5, which is column 1, row 1. The clamp keeps a shield above full on picture 0.
        const int g = std::clamp(10 - static_cast<int>(g_wMg05Shield * 0.0025f * 10.0f), 0, 15);
        const float u = (g % 4) * 0.25f, v = (g / 4) * 0.25f;
        Quad(32, 332, 32 + 128, 332 + 128, u, v, u + 0.25f, v + 0.25f, dwPicture);
    }
    g_TextureCache.SetTexture(0, nullptr);
    // The dim track keeps its colour while the HUD fades; only the fill drawn over it follows the
    // alpha.
    Quad(68, 462, 158, 468, 0, 0, 1, 1, kDimBar);
    SetBlendMode(0x22 | 0x4, 0);
    // The float factor comes first, so the division is not an integer one. A shield of 200 fills
    // 45 of the 90 units.
    Quad(68, 462, 68 + 90.0f * g_wMg05Shield / SHOOTER_SHIELD_FULL, 468, 0, 0, 1, 1,
         Argb(255 * a, 32 * a, 160 * a, 32 * a));
    SetBlendMode(0x22, 0);
    const DWORD dwText = HudColor();
    char sz[16];
    // Whole percent rounded down: 399 shows 099%, and 1 to 3 show 000% though some shield is left.
    std::snprintf(sz, sizeof(sz), "%03d%%", g_wMg05Shield / 4);
    DrawHudText(sz, 32, 460, dwText);
    std::snprintf(sz, sizeof(sz), "%.2f", m_fPlayTime * 0.01f);
    DrawHudText(sz, 36, 346, dwText);
    std::snprintf(sz, sizeof(sz), "%04d", m_wCounter);
    DrawHudText(sz, 490, 460, dwText);
    DrawHudText(g_byMg05Difficulty == 1 ? "EASY" : "NORMAL", 36, 448, dwText);
    if (m_pTexture[1])
        m_Warning.Draw();
}

void CMiniGame05::DrawHudText(const char* pszText, int x, int y, DWORD dwColor)
{
    // Must hold as many entries as Mg05HudGlyphs can write, which is 8; longer text is cut.
    SHudGlyph g[8];
    const int n = Mg05HudGlyphs(pszText, x, y, g);
    g_TextureCache.SetTexture(0, g_pMiniFontTexture);
    SetBlendMode(0x22, 0);
    // Each glyph spans 7 of its cell's 8 texels, keeping the sampled area off the neighbouring
    // cell's edge.
    for (int i = 0; i < n; ++i)
        Quad(static_cast<float>(g[i].x), static_cast<float>(g[i].y), static_cast<float>(g[i].x + 8),
             static_cast<float>(g[i].y + 8), g[i].u / 256.0f, g[i].v / 256.0f, (g[i].u + 7) / 256.0f,
             (g[i].v + 7) / 256.0f, dwColor);
    g_TextureCache.SetTexture(0, nullptr);
}

// The option window: until it is built, the settings stay as they are.
void CMiniGame05::RunViewControlWindow()
{
    // Being static, the flag outlives the game object, so the message is logged once per program
    // run and not once per game.
    static bool s_bLogged;
    if (!s_bLogged) {
        s_bLogged = true;
        DebugPrintf("CViewControlWindow::Run: stand-in, the view settings stay as they are\n");
    }
}
