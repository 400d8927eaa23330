// Staging commands of the screen, the sound, the scene light and the
// camera's immediate settings: each turns its operands into one call of
// the renderer, the field world or the sound services.
#include <algorithm>
#include <cstring>

#include "core/bgm.h"
#include "core/frame_util.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "field/cut_in.h"
#include "field/feedback_blur.h"
#include "field/field_chr.h"
#include "field/field_frame.h"
#include "field/field_frame_color.h"
#include "field/map_cache.h"
#include "field/map_light.h"
#include "field/minimap.h"
#include "render/fade.h"
#include "render/fog.h"
#include "script/cmd_handlers.h"
#include "script/cmd_screen.h"
#include "script/game_state.h"
#include "script/timed_action.h"

namespace {

// Maps a colour byte to 0..1: 255 gives 1.0 and 51 gives 0.2.
constexpr float kColorScale = 1.0f / 255.0f;
constexpr WORD kCameraShakeSlot = 6;
constexpr float kCutInY = 200.0f;
constexpr WORD kActorNone = 255;

// A wait: the command stays while the condition holds.
bool WaitWhile(SScriptThread& t, CScriptReader& r, bool bWaiting)
{
    // Returning before MovePC leaves the thread on this command, so the condition is worked out
    // again the next time the command runs. Once it no longer holds, the thread moves on.
    if (bWaiting)
        return false;
    return MovePC(t, r);
}

} // namespace

// Turns a percentage into a level from 0 to 9. The fraction is cut off, so 50 gives 4 (from 4.5),
// and anything above 100 is held at 9.
int BgmLevelFromPercent(int nPercent) { return static_cast<int>(9.0f * std::min(nPercent * 0.01f, 1.0f)); }
// The scale runs backwards, as it is an attenuation: 100 percent gives 0, 50 gives 128 and 0 gives
// 256.
int SeAttenuationFromPercent(int nPercent) { return 256 - nPercent * 256 / 100; }
// Packs the bytes as opaque ARGB: 0x12, 0x34, 0x56 give 0xFF123456. Each part is at most 255, so
// none carries into its neighbour.
DWORD FogColorFromBytes(BYTE r, BYTE g, BYTE b) { return 0xFF000000u + r * 65536u + g * 256u + b; }

// ---------------------------------------------------------------- screen

bool Cmd_fade_out(CScript&, SScriptThread& t, CScriptReader& r)
{
    const int nMs = r.I32();
    const DWORD dwColor = r.U32();
    const BYTE byLevel = r.U8();
    // The operands are read before GoAfter gets the reader. The lambda holds them by reference,
    // here and in the commands below, so it is valid only until this function returns and must not
    // be kept for later. The time is turned from milliseconds into seconds: 1500 becomes 1.5.
    return GoAfter(t, r, [&] { FadeOut(nMs * 0.001f, byLevel, dwColor); });
}

bool Cmd_fade_in(CScript&, SScriptThread& t, CScriptReader& r)
{
    const int nMs = r.I32();
    const DWORD dwColor = r.U32();
    return GoAfter(t, r, [&] { FadeIn(nMs * 0.001f, dwColor); });
}

bool Cmd_wait_fade(CScript&, SScriptThread& t, CScriptReader& r) { return WaitWhile(t, r, IsFading()); }

bool Cmd_fade_from_capture(CScript&, SScriptThread& t, CScriptReader& r)
{
    const int nMs = r.I32();
    return GoAfter(t, r, [&] { FadeFromCapture(nMs * 0.001f); });
}

bool Cmd_set_fog(CScript&, SScriptThread& t, CScriptReader& r)
{
    // Separate declarators are evaluated from left to right, which keeps the reads in script
    // order; the same reads as function arguments would have no fixed order.
    const BYTE byR = r.U8(), byG = r.U8(), byB = r.U8();
    const float fStart = r.K(), fEnd = r.K(), fDensity = r.K();
    return GoAfter(t, r, [&] {
        // Colour and range are set before the fog is switched on, so it does not start with the
        // previous values.
        g_Fog.Set(FogColorFromBytes(byR, byG, byB), fStart, fEnd, fDensity);
        g_Fog.Enable();
        FogOn();
    });
}

bool Cmd_fade_fog(CScript&, SScriptThread& t, CScriptReader& r)
{
    const float fStart = r.K(), fEnd = r.K();
    const DWORD dwMs = r.U32();
    // The time stays in milliseconds here, unlike the screen fades, which take seconds.
    return GoAfter(t, r, [&] { g_Fog.FadeTo(fStart, fEnd, dwMs); });
}

bool Cmd_blur_on(CScript&, SScriptThread& t, CScriptReader& r)
{
    const DWORD dwFadeIn = r.U32();
    const DWORD dwColor = r.U32();
    const DWORD dwBlend = r.U32();
    // The mode byte lies between the blend and zoom values, so the reads must keep this order.
    const BYTE byMode = r.U8();
    const DWORD dwZoom = r.U32();
    return GoAfter(t, r, [&] { StartFeedbackBlur(dwFadeIn, dwColor, dwBlend, byMode, dwZoom); });
}

bool Cmd_blur_off(CScript&, SScriptThread& t, CScriptReader& r)
{
    const DWORD dwMs = r.U32();
    return GoAfter(t, r, [&] { StopFeedbackBlur(dwMs); });
}

bool Cmd_minimap(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byMode = r.U8();
    // Only mode 2 has more operands, so it is separated before anything further is read. Modes
    // above 2 take this branch too and pass without effect.
    if (byMode != 2) {
        return GoAfter(t, r, [&] {
            if (byMode == 0) {
                g_MiniMap.Close();
            } else if (byMode == 1) {
                // The hook is optional: if it is not set, that is logged and the map opens all the
                // same.
                if (auto pfn = GetScriptMenuHooks().pfnOpenHudButtons)
                    pfn();
                else
                    LogUnsetHook("pfnOpenHudButtons");
                g_MiniMap.Open(0);
            }
        });
    }
    const float a = r.K(), b = r.K(), c = r.K();
    const int d = r.I32();
    return GoAfter(t, r, [&] {
        // The fixed view: the map's turn, the picture's corner and entry.
        g_MiniMap.m_fMapAngle = a;
        // Going through int drops the fraction, so the corner lands on whole units: 12.7 becomes
        // 12.
        g_MiniMap.m_fOriginX = static_cast<float>(static_cast<int>(b));
        g_MiniMap.m_fOriginZ = static_cast<float>(static_cast<int>(c));
        g_MiniMap.m_dwPictureEntry = static_cast<DWORD>(d);
        // Adds the picture flag and leaves the other map flags as they are.
        g_MiniMap.m_nMapFlags |= MINIMAP_FLAG_PICTURE;
        g_MiniMap.m_nCellX = g_MiniMap.m_nCellY = -1;
    });
}

bool Cmd_cut_in(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byOp = r.U8();
    // The name is present only for op 0. The pointer stays null for the closing ops, which return
    // before it is used.
    const char* pszName = byOp == 0 ? r.Name() : nullptr;
    return GoAfter(t, r, [&] {
        // Scripts share this one cut-in, so opening another picture reuses the same object.
        CCutIn& c = g_CutIn[0];
        if (byOp != 0) {
            c.Close();
            return;
        }
        char szName[32];
        CopyNameOperand(szName, pszName);
        c.Load(szName);
        c.Open();
        c.SetPos(0.0f, kCutInY);
    });
}

// ---------------------------------------------------------------- sound

bool Cmd_play_bgm(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byBgm = r.U8();
    return GoAfter(t, r, [&] { PlayBgm(byBgm, 0); });
}

bool Cmd_play_map_bgm(CScript& s, SScriptThread& t, CScriptReader& r)
{
    return GoAfter(t, r, [&] {
        // Without a loaded header there is no track number to play; the command then passes
        // silently.
        if (s.m_pHeader)
            PlayBgm(s.m_pHeader->m_wBgm, 0);
    });
}

bool Cmd_bgm_volume(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byPercent = r.U8();
    const int nMs = r.I32();
    return GoAfter(t, r, [&] { VolumeFadeBgm(BgmLevelFromPercent(byPercent), nMs); });
}

bool Cmd_stop_bgm(CScript&, SScriptThread& t, CScriptReader& r)
{
    const int nMs = r.I32();
    return GoAfter(t, r, [&] { StopBgm(nMs); });
}

// WaitBgm answers true when the wait is over, hence the negation: the thread stays here as long as
// it answers false.
bool Cmd_wait_bgm(CScript&, SScriptThread& t, CScriptReader& r) { return WaitWhile(t, r, !WaitBgm()); }

bool Cmd_play_se(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wSound = r.U16();
    const BYTE byLoop = r.U8();
    const BYTE byPercent = r.U8();
    // The loop flag is read before the volume but passed after it, and the percentage is turned
    // into an attenuation first.
    return GoAfter(t, r, [&] { SoundEffectPlay(wSound, true, false, SeAttenuationFromPercent(byPercent), byLoop != 0); });
}

bool Cmd_stop_se(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wSound = r.U16();
    return GoAfter(t, r, [&] { SoundEffectStop(wSound); });
}

bool Cmd_se_volume(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wSound = r.U16();
    const BYTE byPercent = r.U8();
    return GoAfter(t, r, [&] { SoundEffectSetVolume(wSound, SeAttenuationFromPercent(byPercent)); });
}

bool Cmd_play_se_3d(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wSound = r.U16();
    const float x = r.K(), y = r.K(), z = r.K(), fNear = r.K(), fFar = r.K();
    const BYTE byPercent = r.U8();
    // Four trailing operand bytes have no effect here but must be consumed. The percentage read
    // before them goes to SetAmbientSound unconverted, unlike in Cmd_play_se.
    r.Skip(4);
    return GoAfter(t, r, [&] { SetAmbientSound(x, y, z, fNear, fFar, byPercent, wSound); });
}

bool Cmd_load_se(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wSound = r.U16();
    return GoAfter(t, r, [&] {
        SoundEffectPlayLoad(wSound, true, true, 0, false);
        PumpMessages();
    });
}

// ---------------------------------------------------------------- camera

bool Cmd_camera_mode(CScript&, SScriptThread& t, CScriptReader& r)
{
    const WORD wMode = r.U16();
    return GoAfter(t, r, [&] { g_Camera.SetEyeMode(wMode); });
}

bool Cmd_camera_lock(CScript&, SScriptThread& t, CScriptReader& r)
{
    // The operand is resolved against the running thread first, so the test for 255 below applies
    // to the resolved actor and not to the raw operand.
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    return GoAfter(t, r, [&] {
        if (wActor == kActorNone)
            g_Camera.StopFollow();
        else
            g_Camera.FollowActor(wActor);
    });
}

bool Cmd_camera_shake(CScript&, SScriptThread& t, CScriptReader& r)
{
    const float x = r.K(), y = r.K(), z = r.K();
    const DWORD dwTime = r.U32();
    // Shakes started by this command all use the same slot number.
    return GoAfter(t, r, [&] { g_Camera.Shake(x, y, z, dwTime, kCameraShakeSlot); });
}

// ---------------------------------------------------------------- scene colour and lights

bool Cmd_scene_color(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byR = r.U8(), byG = r.U8(), byB = r.U8(), bySet = r.U8();
    const DWORD dwMs = r.U32();
    return GoAfter(t, r, [&] {
        // Set 0 takes an extra fourth component, fixed at 1.0; any other value selects the second
        // colour, which has none. Both receive the time in milliseconds.
        if (bySet == 0)
            SetSceneColor(byR * kColorScale, byG * kColorScale, byB * kColorScale, 1.0f, dwMs);
        else
            SetSceneColor2(byR * kColorScale, byG * kColorScale, byB * kColorScale, dwMs);
    });
}

bool Cmd_set_ambient(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byR = r.U8(), byG = r.U8(), byB = r.U8();
    return GoAfter(t, r, [&] { SetLightColor(byR * kColorScale, byG * kColorScale, byB * kColorScale); });
}

bool Cmd_light_on(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byLight = r.U8();
    const WORD wBits = r.U16();
    return GoAfter(t, r, [&] { SetMapLightFlags(byLight, wBits); });
}

bool Cmd_light_off(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byLight = r.U8();
    const WORD wBits = r.U16();
    return GoAfter(t, r, [&] { ClearMapLightFlags(byLight, wBits); });
}

bool Cmd_burn_map_light(CScript&, SScriptThread& t, CScriptReader& r)
{
    return GoAfter(t, r, [] {
        BurnMapLight();
        // Without a map model only the rebuilding of the sorted faces is left out; the light is
        // burnt in either way, and before the faces are built.
        if (g_pMapModel)
            g_pMapModel->BuildZSortFaces();
    });
}

bool Cmd_set_light_dir(CScript&, SScriptThread& t, CScriptReader& r)
{
    // Components are signed thousandths, so -500 becomes -0.5 and 1000 becomes 1.0. The vector is
    // passed on without being normalised here.
    const float x = r.I16() * 0.001f, y = r.I16() * 0.001f, z = r.I16() * 0.001f;
    const BYTE byAlpha = r.U8();
    const DWORD dwMs = r.U32();
    return GoAfter(t, r, [&] { SetLightDirection(D3DXVECTOR3(x, y, z), byAlpha, dwMs); });
}

bool Cmd_spot_mode(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byMode = r.U8();
    const float fRadius = r.K();
    // Radius and actor are part of the command in every mode, so both are read and passed on
    // whatever the mode is.
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    return GoAfter(t, r, [&] {
        SetSpotMode(byMode, fRadius);
        SetSpotChr(wActor);
    });
}

bool Cmd_chr_afterimage(CScript&, SScriptThread& t, CScriptReader& r)
{
    const BYTE byMode = r.U8();
    const WORD wActor = SCP_GETACTOR(r.U16(), &t);
    // Interval and fade are read even when the effect is being cleared, since the command has the
    // same length in both modes.
    const SHORT sInterval = r.I16(), sFade = r.I16();
    return GoAfter(t, r, [&] {
        SFieldChr& c = TimedChr(wActor);
        // Mode 0 starts the effect and any other value ends it, the reverse of a usual on flag.
        if (byMode == 0)
            SetAfterimage(c, sInterval, sFade);
        else
            ClearAfterimage(c);
    });
}
