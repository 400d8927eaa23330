/*
 * Takes one on-screen label through a fade in and a fade out, with all its state in g_CornerLabel.
 * ShowCornerLabel places the sprite and arms the state machine, UpdateCornerLabel moves on when
 * the current fade has ended, and DrawCornerLabel paints the sprite until the state is back to
 * hidden.
 */
#include "field/corner_label.h"

#include "core/debug_log.h"
#include "core/screen_hooks.h"
#include "render/state_cache.h"

SCornerLabel g_CornerLabel;

void ShowCornerLabel()
{
    CSprite& s = g_CornerLabel.sprite;
    s.Set(0, 2, 64, 16, 0.0625f, 0.9453125f, 0.3125f, 1.0f, 0xFFFFFFFF, 0);
    s.m_Sprite.SetScale(1.0f, 1.0f);
    s.m_Sprite.SetPos(8, 464);
    g_CornerLabel.nState = CORNER_LABEL_START;
    // Runs the START step at once, so the label is already transparent if it is drawn before the
    // next update.
    UpdateCornerLabel(0);
}

void UpdateCornerLabel(float fElapsed)
{
    CSprite& s = g_CornerLabel.sprite;
    if (s.IsAnimating(255))
        s.Update(fElapsed);
    switch (g_CornerLabel.nState) {
    case CORNER_LABEL_START:
        s.m_Sprite.m_dwDiffuse = 0x00FFFFFF;
        s.ColorTo4(255, 255, 255, 255, CORNER_LABEL_FADE_IN_MS);
        g_CornerLabel.nState = CORNER_LABEL_FADING_IN;
        break;
    case CORNER_LABEL_FADING_IN:
        if (!s.IsAnimating(3)) {
            s.ColorTo4(255, 255, 255, 0, CORNER_LABEL_FADE_OUT_MS);
            g_CornerLabel.nState = CORNER_LABEL_FADING_OUT;
        }
        break;
    case CORNER_LABEL_FADING_OUT:
        if (!s.IsAnimating(3))
            g_CornerLabel.nState = CORNER_LABEL_HIDDEN;
        break;
    default: break;
    }
}

void DrawCornerLabel()
{
    if (g_CornerLabel.nState == CORNER_LABEL_HIDDEN)
        return;
    // The old alpha reference is put back after the draw, so later draws do not inherit the 8 set
    // here.
    const DWORD dwRef = CacheGetRenderState(D3DRS_ALPHAREF);
    CacheSetRenderState(D3DRS_ALPHAREF, 8);
    if (ScreenHooks().pfnBindCursorSheet) {
        ScreenHooks().pfnBindCursorSheet();
    } else {
        static bool s_bLogged = false;
        if (!s_bLogged)
            DebugPrintf("BindCursorSheet hook is not set\n");
        s_bLogged = true;
    }
    g_CornerLabel.sprite.Draw();
    CacheSetRenderState(D3DRS_ALPHAREF, dwRef);
}

void HideCornerLabel() { g_CornerLabel.nState = CORNER_LABEL_HIDDEN; }
