// Action-script commands for text, sound and the screen: balloons and the
// caption line, sound effects and battle music, fades, dimming, letterbox
// bars, the feedback blur, cut-ins, the light and the two script models;
// and the installation of every presentation command.
#include "battle_script/bs_present.h"

#include <cstdio>
#include <cstring>

#include "battle_script/bs_present_internal.h"
#include "core/app_state.h"
#include "core/debug_log.h"
#include "core/frame_util.h"
#include "core/sound_effect.h"
#include "field/camera.h"
#include "field/cut_in.h"
#include "field/feedback_blur.h"
#include "field/field_frame_color.h"
#include "field/map_light.h"
#include "field/script_model.h"
#include "render/fade.h"

namespace {

constexpr int BS_TEXT = 256;           // balloon and caption texts: 255 bytes
constexpr int BS_RANDOM_TEXTS = 8;
constexpr int BS_RANDOM_TEXT = 64;     // 63 bytes each
constexpr int BS_NAME = 32;            // cut-in and model names: 31
constexpr DWORD BS_RANDOM_BALLOON_MS = 1000;

int OpBalloon(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySel = a.U8();
    char szText[BS_TEXT];
    a.Str(szText, sizeof(szText));
    const DWORD dwMs = a.U32();
    // Operands are all read before the selector is resolved, so a selector that names nothing
    // still leaves the reader behind the whole command.
    if (!a.Ok())
        return BsNext(a);
    if (SBtObjWork* p = BsResolve(bt, pActing, bySel))
        BsOpenBalloon(p->pDisp, szText, dwMs);
    return BsNext(a);
}

int OpBalloonWait(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    // The selector byte is read only to get past it: the wait lasts while any balloon is open,
    // whoever it belongs to. Wait() leaves the cursor on the opcode, so the command is decoded
    // afresh each frame.
    a.U8();
    if (a.Ok() && BattleBalloon_IsAnyOpen())
        return a.Wait();
    return BsNext(a);
}

int OpCaption(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    char szText[BS_TEXT];
    a.Str(szText, sizeof(szText));
    const DWORD dwMs = a.U32();
    // Times above 0x7FFFFFFF would turn negative as int (0xFFFFFFFF would become -1), so they are
    // held at the largest int.
    if (a.Ok())
        BattleCaption_Open(szText, dwMs > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(dwMs));
    return BsNext(a);
}

int OpCaptionWait(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    if (a.Ok() && BattleCaption_IsOpen())
        return a.Wait();
    // The frame that finds the line closed still yields.
    a.Commit();
    // Commit()'s answer can be ignored, since the yield is returned either way and a bad read has
    // already ended the slot.
    return 1;
}

int OpBalloonRandom(CBattle&, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE n = a.U8();
    char szText[BS_RANDOM_TEXTS][BS_RANDOM_TEXT];
    int nCount = 0;
    // Texts up to the empty one; only the first eight can be picked.
    for (;;) {
        // The ninth and later texts land in this scratch buffer, because the reader must still
        // pass them to find the empty text that closes the list. Every turn consumes at least one
        // byte or fails, so the loop ends by the block's end.
        char szSkip[BS_RANDOM_TEXT];
        char* psz = nCount < BS_RANDOM_TEXTS ? szText[nCount] : szSkip;
        a.Str(psz, BS_RANDOM_TEXT);
        if (!a.Ok() || psz[0] == '\0')
            break;
        if (nCount < BS_RANDOM_TEXTS)
            ++nCount;
    }
    if (!a.Ok())
        return BsNext(a);
    // The draw uses the script's n, not the number of texts read. With n 5 and three texts, a draw
    // of 3 or 4 fails the test below and no balloon opens, which lets a script make the line
    // occasional.
    const int i = RandomBelow(n);
    if (pActing && i < nCount)
        BsOpenBalloon(pActing->pDisp, szText[i], BS_RANDOM_BALLOON_MS);
    return BsNext(a);
}

int OpScreenFadeOut(CBattle& bt, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byKind = a.U8();
    const float fSeconds = a.Milli();
    const DWORD dwColor = a.U32();
    // Kinds other than 0 do nothing, but their operands are still consumed. Milli() has already
    // turned the time into seconds: 1500 gives 1.5.
    if (a.Ok() && byKind == 0) {
        bt.ClearPopups();
        FadeOut(fSeconds, 255, dwColor);
    }
    return BsNext(a);
}

int OpScreenFadeIn(CBattle& bt, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byKind = a.U8();
    const float fSeconds = a.Milli();
    // Kind 1 has no use for the colour, yet it must be read so that the reader ends behind the
    // command.
    const DWORD dwColor = a.U32();
    if (!a.Ok())
        return BsNext(a);
    // The camera is updated before either fade starts, and also for kinds that start none.
    g_Camera.Update(true);
    if (byKind == 0) {
        FadeIn(fSeconds, dwColor);
    } else if (byKind == 1) {
        bt.ClearPopups();
        FadeFromCapture(fSeconds);
    }
    return BsNext(a);
}

int OpSceneDim(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byMode = a.U8();
    const BYTE byOn = a.U8();
    const DWORD dwMs = a.U32();
    if (a.Ok())
        DimScene(byMode, byOn, dwMs);
    return BsNext(a);
}

int OpSceneUndim(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const DWORD dwMs = a.U32();
    if (a.Ok())
        UndimScene(dwMs);
    return BsNext(a);
}

int OpSe(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const WORD n = a.U16();
    if (a.Ok())
        SoundEffectPlay(n, true, false, 0, false);
    return BsNext(a);
}

int OpSeEx(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const WORD n = a.U16();
    const BYTE byLoop = a.U8();
    if (a.Ok())
        SoundEffectPlay(n, true, false, 0, byLoop != 0);
    // Any non-zero byte sets the last argument, which OpSe keeps false; the other arguments are
    // the same in both commands.
    return BsNext(a);
}

int OpSeStop(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const WORD n = a.U16();
    if (a.Ok())
        SoundEffectStop(n);
    return BsNext(a);
}

int OpSeBattle(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const SHORT n = a.S16();
    // The cast to WORD undoes the signed read: bytes FF FF, read as -1, reach BattleSePlay as
    // 65535.
    if (a.Ok())
        BattleSePlay(static_cast<WORD>(n));
    return BsNext(a);
}

int OpBattleBgm(CBattle& bt, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE bySub = a.U8();
    const WORD n = a.U16();
    if (a.Ok() && bySub == 0) {
        // PlayBattleBgm takes no number, so the battle's own field is set before the call. Any
        // other sub-command leaves both the field and the music alone.
        bt.m_dwBgmNo = n;
        bt.PlayBattleBgm();
    }
    return BsNext(a);
}

int OpCutin(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    char szName[BS_NAME];
    a.Str(szName, sizeof(szName));
    if (a.Ok())
        ShowCutIn(szName);
    return BsNext(a);
}

int OpCutinClose(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    if (a.Ok())
        CloseCutIns();
    return BsNext(a);
}

int OpLetterbox(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const BYTE byOff = a.U8();
    if (a.Ok()) {
        // The operand is an off switch: 0 shows the bars, anything else hides them.
        if (byOff == 0)
            ShowLetterbox(0);
        else
            HideLetterbox();
    }
    return BsNext(a);
}

int OpBlurStart(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    // Each operand is read in its own statement to fix the order (4, 4, 4, 1 and 4 bytes). Reads
    // placed directly in the call's argument list could run in any order, as C++ leaves that open.
    const DWORD dwFadeIn = a.U32();
    const DWORD dwColor = a.U32();
    const DWORD dwBlend = a.U32();
    const BYTE byMode = a.U8();
    const DWORD dwZoom = a.U32();
    if (a.Ok())
        StartFeedbackBlur(dwFadeIn, dwColor, dwBlend, byMode, dwZoom);
    return BsNext(a);
}

int OpBlurStop(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    const DWORD dwMs = a.U32();
    if (a.Ok())
        StopFeedbackBlur(dwMs);
    return BsNext(a);
}

int OpLightDir(CBattle&, SBtObjWork*, SBtScriptSlot& slot)
{
    CBsArgs a(slot);
    D3DXVECTOR3 v;
    // Components are signed 16-bit thousandths, so -500 becomes -0.5 and the range is -32.768 to
    // 32.767. The vector is passed on without being normalized.
    v.x = a.S16() * 0.001f;
    v.y = a.S16() * 0.001f;
    v.z = a.S16() * 0.001f;
    const BYTE byAlpha = a.U8();
    const DWORD dwMs = a.U32();
    if (a.Ok())
        SetLightDirection(v, byAlpha, dwMs);
    return BsNext(a);
}

// ---- script model objects ----

int OpXFile(CBattle& bt, SBtObjWork* pActing, SBtScriptSlot& slot)
{
    // One opcode covers all model operations: a sub-command byte and a model number, then either a
    // name (sub-command 1) or four 32-bit values, with a time after them for sub-command 13.
    CBsArgs a(slot);
    const BYTE bySub = a.U8();
    const BYTE n = a.U8();
    if (bySub == 1) {
        char szName[BS_NAME];
        a.Str(szName, sizeof(szName));
        // A bad model number or a refused name skips the load only; the string has been consumed,
        // so the script goes on.
        if (a.Ok() && n < SCRIPT_XFILE_COUNT && BsIsSafeName(szName, "model")) {
            char szPath[512];
            std::snprintf(szPath, sizeof(szPath), "%seffect2\\xfile\\%s", g_szDataDir, szName);
            LoadScriptXFile(n, szPath);
        }
        return BsNext(a);
    }
    int v[4];
    // All four values are present even for sub-commands that use fewer, such as 4, which uses
    // none. Reading fewer would leave the cursor inside the operands and run them as opcodes.
    for (int& x : v)
        x = a.S32();
    const DWORD dwMs = bySub == 13 ? a.U32() : 0;
    if (!a.Ok())
        return BsNext(a);
    // Only the two script models exist.
    if (n >= SCRIPT_XFILE_COUNT)
        return BsNext(a);
    // Shared by sub-commands 5 and 13. The last three values are an offset in thousandths, and a
    // v[0] from 0 to 255 adds the point of that position code. Outside that range the offset
    // stands alone: -1, 1500, 0, -2000 moves the model to (1.5, 0, -2).
    auto point = [&](float fMs) {
        D3DXVECTOR3 p(v[1] * 0.001f, v[2] * 0.001f, v[3] * 0.001f);
        if (v[0] >= 0 && v[0] <= 255)
            GetScriptPoint(bt, pActing, pActing, static_cast<BYTE>(v[0]), &p);
        MoveScriptXFile(n, p.x, p.y, p.z, static_cast<DWORD>(fMs));
    };
    // Numbers without a case, 3 among them, fall to the default: operands consumed, nothing done.
    switch (bySub) {
    case 2: PlayScriptXFileTo(n, v[0]); break;
    case 4: CloseScriptXFile(n); break;
    case 5: point(0.0f); break;
    case 6: SetScriptXFileFrame(n, v[0]); break;
    case 7: FadeScriptXFile(n, static_cast<DWORD>(v[0]), static_cast<DWORD>(v[1])); break;
    case 8:
        // The casts keep the low 16 bits of each angle, so 65626 arrives as 90.
        SetScriptXFileRotation(n, static_cast<SHORT>(v[0]), static_cast<SHORT>(v[1]), static_cast<SHORT>(v[2]));
        break;
    case 9:
        // While the model still plays, the cursor goes back to the opcode and all operands are
        // read again next frame. v[0] only picks the second argument of the query: 1 when it is 2,
        // otherwise 9.
        if (IsScriptXFilePlaying(n, v[0] == 2 ? 1 : 9))
            return a.Wait();
        break;
    case 10: SetScriptXFileAnimTime(n, static_cast<float>(v[0])); break;
    case 11: ScaleScriptXFile(n, v[0] * 0.001f, v[1] * 0.001f, v[2] * 0.001f, static_cast<DWORD>(v[3])); break;
    case 12: SetScriptXFileFps(n, static_cast<BYTE>(v[0])); break;
    case 13: point(static_cast<float>(dwMs)); break;
    default: break;
    }
    return BsNext(a);
}

} // namespace

bool BsIsSafeName(const char* psz, const char* pszWhat)
{
    // Refuses a leading slash or backslash, a colon in second place, and ".." anywhere, even
    // inside a name like "a..b". Subfolders such as "a\b" pass. The test of psz[0] keeps psz[1]
    // from being read behind an empty string's zero.
    if (psz[0] == '\\' || psz[0] == '/' || (psz[0] != '\0' && psz[1] == ':') || std::strstr(psz, "..")) {
        DebugPrintf("action script: %s name \"%s\" leaves its folder; refused\n", pszWhat, psz);
        return false;
    }
    return true;
}

void InstallBsScreenCommands()
{
    // Everything here uses BsSetHandler, which leaves the step entry empty: the waiting commands
    // (41, 43 and sub-command 9 of 142) set no motion bit and are decoded anew each frame.
    BsSetHandler(40, OpBalloon);
    BsSetHandler(41, OpBalloonWait);
    BsSetHandler(42, OpCaption);
    BsSetHandler(43, OpCaptionWait);
    BsSetHandler(48, OpBalloonRandom);
    BsSetHandler(67, OpScreenFadeOut);
    BsSetHandler(68, OpScreenFadeIn);
    BsSetHandler(90, OpSceneDim);
    BsSetHandler(91, OpSceneUndim);
    BsSetHandler(100, OpSe);
    BsSetHandler(101, OpSeEx);
    BsSetHandler(102, OpSeStop);
    BsSetHandler(103, OpCutin);
    BsSetHandler(105, OpCutinClose);
    BsSetHandler(119, OpLetterbox);
    BsSetHandler(127, OpBlurStart);
    BsSetHandler(128, OpBlurStop);
    BsSetHandler(134, OpLightDir);
    BsSetHandler(136, OpSeBattle);
    BsSetHandler(142, OpXFile);
    BsSetHandler(176, OpBattleBgm);
}

void InstallBsPresentCommands()
{
    // Registration overwrites, so if two families claimed the same opcode, the one installed later
    // would keep it.
    InstallBsMotionCommands();
    InstallBsDisplayCommands();
    InstallBsEffectCommands();
    InstallBsCameraCommands();
    InstallBsScreenCommands();
}
