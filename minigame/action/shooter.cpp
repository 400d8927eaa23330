// The shooter's game object: its run loop and lifecycle, the table with the
// enemy types and spawn lists, the gun and the shield, the hit tests and
// the script's events.
#include "minigame/action/shooter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "battle/battle.h"
#include "battle_script/game_over.h"
#include "core/archive.h"
#include "core/bgm.h"
#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/frame_util.h"
#include "core/input.h"
#include "core/mouse_cursor.h"
#include "core/sound_effect.h"
#include "core/work_memory.h"
#include "field/actor_physics.h"
#include "field/camera.h"
#include "field/chip_store.h"
#include "field/effect_manager.h"
#include "field/effect_work.h"
#include "field/emotion.h"
#include "field/field_chr.h"
#include "field/field_frame.h"
#include "field/field_frame_passes.h"
#include "field/map_cache.h"
#include "field/map_object.h"
#include "field/minimap.h"
#include "field/portrait.h"
#include "minigame/casino/minigame_frame.h"
#include "render/fade.h"
#include "render/fog.h"
#include "render/obj_file.h"
#include "script/data_table.h"
#include "script/game_state.h"
#include "script/script.h"
#include "script/script_reader.h"
#include "ui/window_manager.h"

// Set for the whole of MiniGame05_Run, so the free functions below test it before forwarding and
// do nothing, or return false, when no game runs.
CMiniGame05* g_pMiniGame05 = nullptr;
// Lives outside the game object and so outlasts it. ResetPlay leaves it alone; here it goes back
// to full only through RefillShield, which Restart and script event 9 call.
WORD g_wMg05Shield = SHOOTER_SHIELD_FULL;
// Set by script event 11 and not reset with the play. The value 1 widens the aim assist and
// doubles the gun's damage; other values play alike.
BYTE g_byMg05Difficulty = 0;

namespace {

// Pi divided by 180, which turns degrees into radians.
constexpr float kDeg = 0.017453292519943295f;
constexpr int kShooterActors = SHOOTER_SHIPS;
// These four masks are applied by Initialize after it has saved both flag words. Shutdown writes
// the saved words back whole, so a bit added here needs no undo code of its own.
constexpr DWORD kFlagsSet = 0x10 | 0x20 | 0x80;
constexpr DWORD kFlagsClear = 0x01;
constexpr DWORD kFlags2Set = 0x20000 | 0x80000;
constexpr DWORD kFlags2Clear = 0x20;
constexpr int kEngineSound = 122;
constexpr int kShooterBgm = 194;

// Order matters: the code picks effects by index. 0 is the player's shot, 2 the spark of a hit on
// the craft, 4 and 5 the damage smoke.
const char* const kSystemEffects[SHOOTER_SYSTEM_EFFECTS] = {"Mg05_P00", "Mg05_P01", "Mg05_P02",
                                                            "Mg05_P03", "Mg05_P04", "Mg05_P05"};

// Reads a little-endian word, so bytes 34 12 give 0x1234. An offset outside the table gives 0,
// also when the addition wraps. A null table is fine as long as its size is 0, since the size test
// comes first.
WORD Word(const BYTE* p, DWORD dwSize, DWORD o)
{
    return o + 2 <= dwSize && o + 2 > o ? static_cast<WORD>(p[o] | (p[o + 1] << 8)) : 0;
}
DWORD Dword(const BYTE* p, DWORD dwSize, DWORD o)
{
    return o + 4 <= dwSize && o + 4 > o ? ReadDword(p + o) : 0;
}

void CenterMouse() { SetMousePos640(320, 240); }

// An effect that did not load is skipped silently and leaves the owner's pointer as it was, so
// callers must not count on the pointer being set afterwards.
void PutSystemEffect(CMiniGame05& g, int n, CBattleEffect** ppOwner, const D3DXVECTOR3& vAt,
                     const D3DXVECTOR3* pAim = nullptr)
{
    if (SEffectData* p = g.m_pSystemEffect[n])
        PutEffectAt(ppOwner, nullptr, &vAt, nullptr, pAim, nullptr, nullptr, nullptr, p, nullptr, 0, 0, 0);
}

}  // namespace

CMiniGame05::CMiniGame05()
{
    D3DXMatrixIdentity(&m_matCraft);
    std::fill(std::begin(m_nChipSlot), std::end(m_nChipSlot), -1);
    for (int i = 0; i < SHOOTER_SHIPS; ++i)
        m_Ship[i].Reset(i);
    for (SEnemyShipType& t : m_Type)
        t.m_byChipSlot = 255;
}

CMiniGame05::~CMiniGame05() = default;

// ---- the program's entries ----

int MiniGame05_Run()
{
    g_pMiniGame05 = new CMiniGame05;
    const int nResult = g_pMiniGame05->Run();
    g_pMiniGame05->ReleaseAllShips();
    delete g_pMiniGame05;
    g_pMiniGame05 = nullptr;
    // LoadTextTable cleared the shared text-table area and filled it with its own selection, and
    // m_pTable points into it. The reload therefore comes after the object is gone.
    ReloadPartyChipPat();
    LoadTextTables();
    g_Script.m_nScene = -1;
    g_GameState.m_dwFlags |= 0x1000;
    g_Script.ResetScene();
    return nResult;
}

void MiniGame05_RunHook() { MiniGame05_Run(); }

// Ends the game from outside the run loop. Shutdown has to come before the delete, because the
// destructor is defaulted and gives nothing back by itself.
void MiniGame05_Delete()
{
    if (!g_pMiniGame05)
        return;
    g_pMiniGame05->Shutdown();
    delete g_pMiniGame05;
    g_pMiniGame05 = nullptr;
}

void MiniGame05_ReleaseResources()
{
    if (g_pMiniGame05)
        g_pMiniGame05->ReleaseData();
}

void MiniGame05_Rebuild()
{
    if (g_pMiniGame05)
        g_pMiniGame05->Rebuild();
}

bool MiniGame05_Event(CScript& script, SScriptThread& thread)
{
    return g_pMiniGame05 ? g_pMiniGame05->Event(script, thread) : false;
}

bool MiniGame05_IsRunning() { return g_pMiniGame05 != nullptr; }

// ---- the run loop ----

int CMiniGame05::Run()
{
    if (g_MiniGameHooks.pfnCloseAllMessageWindows)
        g_MiniGameHooks.pfnCloseAllMessageWindows();
    Initialize();
    for (;;) {
        if (!BeginMiniGamePass(nullptr, false))
            continue;
        const float dt = g_FrameTimer.m_fFrameDelta;
        switch (m_byRunState) {
        case MG05_OPENING:
            if (!IsFadingIn())
                m_byRunState = MG05_PLAY;
            break;
        case MG05_PLAY:
            if (!Step())
                m_byRunState = MG05_LEAVE;
            break;
        default: break;
        }
        // The leave state lasts for one test: it starts the fade-out and moves on, so the fade is
        // not started again each pass. Script event 5 sets the same state from inside Update, and
        // the next pass picks it up here.
        if (m_byRunState == MG05_LEAVE) {
            FadeOut(MINIGAME_FADE_SECONDS, 255, 0);
            m_byRunState = MG05_LEAVING;
        } else if (m_byRunState == MG05_LEAVING && !IsFadingOut()) {
            if (m_byFlags & MG05_RETRY) {
                // ResetPlay, called in here, clears the retry flag and sets the opening state, so
                // the loop carries on with the same object and the data it has loaded.
                Restart();
            } else {
                Shutdown();
                return (m_byFlags & MG05_GAVE_UP) ? 1 : 0;
            }
        }
        Update3DSounds();
        // Must go on running while leaving, because UpdateFade is called from here; without it the
        // fade-out would not advance and the loop would not end.
        Update(dt);
        DrawFieldFrame(true, true);
    }
}

void CMiniGame05::Initialize()
{
    // Has to precede the flag changes further down, as Shutdown restores exactly these values.
    m_dwSavedFlags = g_GameState.m_dwFlags;
    m_dwSavedFlags2 = g_GameState.m_dwFlags2;
    m_byStage = SHOOTER_NO_STAGE;
    m_fHudTimer = 1000;
    std::fill(std::begin(m_nChipSlot), std::end(m_nChipSlot), -1);
    for (int i = 0; i < SHOOTER_SHIPS; ++i)
        m_Ship[i].Reset(i);
    g_Emotion.Reset();
    ReleaseMapCache();
    std::fill(std::begin(m_pTexture), std::end(m_pTexture), nullptr);
    LoadScene();
    // Without its table the game has nothing to play: it leaves at once.
    if (!m_pTable) {
        DebugPrintf("CMiniGame05::Initialize: no enemy table, the game ends\n");
        m_byRunState = MG05_LEAVE;
    }
    m_Sight.Set(-320, -240, 320, 240, 0.015625f, 0.03125f, 0.640625f, 0.96875f, 0xFFFFFFFF, 0);
    m_Sight.m_Sprite.SetPos(320, 240);
    // Five times is the sight's resting size; Fire brings it to 1 while zoomed and back to 5
    // afterwards, so the two places must agree.
    m_Sight.m_Sprite.SetScale(5.0f, 5.0f);
    // The sprite gets the address of the texture slot, not the texture, so a texture put into the
    // slot later is picked up without touching the sprite.
    m_Sight.m_Sprite.m_ppTexture = &m_pTexture[0];
    m_Sight.SetVisible(true);
    // White with alpha 0: the warning counts as visible from the start but shows nothing until
    // UpdateWarning raises the alpha.
    m_Warning.Set(-128, -16, 128, 16, 0.0f, 0.94140625f, 0.5f, 1.0f, 0x00FFFFFF, 0);
    m_Warning.m_Sprite.SetPos(320, 100);
    m_Warning.m_Sprite.m_ppTexture = &m_pTexture[1];
    m_Warning.SetVisible(true);
    ResetCamera();
    EndShots();
    g_Fog.Set(0xFFA0A0BE, 50.0f, 100.0f, 0.0f);
    g_Fog.Enable();
    g_GameState.m_dwFlags = (g_GameState.m_dwFlags | kFlagsSet) & ~kFlagsClear;
    g_GameState.m_dwFlags2 = (g_GameState.m_dwFlags2 & ~kFlags2Clear) | kFlags2Set;
    SetSceneDrawHook(MiniGame05_DrawOverlay);
    g_MiniMap.Close();
    ResetLetterbox();
    SoundCreate3D();
    InitListener3D(0, 0, 0);
    // ResetPlay sets the opening state, which would wipe out the decision to leave made above when
    // the table is absent. It is kept here and put back afterwards.
    const BYTE byRun = m_byRunState;
    ResetPlay();
    if (byRun == MG05_LEAVE)
        m_byRunState = MG05_LEAVE;
}

// Packs five tables one behind the other into the shared work area. The game's own table is only
// pointed to there, not owned. It is fourth in line, so if the last table fails the result is
// false while m_pTable stays set; Initialize tests the pointer, not the result.
bool CMiniGame05::LoadTextTable()
{
    m_pTable = nullptr;
    m_dwTableSize = 0;
    ClearTextTablesKeepPlayers();
    if (!g_pTextTable) {
        DebugPrintf("CMiniGame05::LoadTextTable: no text-table work area\n");
        return false;
    }
    struct STable {
        DWORD dwId;
        int nTable;  // -1: the game's own
    };
    const STable kTables[] = {{0x220000, T_NAME}, {0x220014, T_BGMTBL}, {0x220003, T_SE}, {SHOOTER_TABLE_ID, -1},
                              {0x220005, T_FACE}};
    BYTE* const pEnd = g_pTextTable + WORK_TEXT_TABLE_LIMIT;
    BYTE* pCursor = g_pTextTable;
    for (const STable& t : kTables) {
        BYTE* pStart = pCursor;
        if (!LoadDataBZnext(&pCursor, t.dwId, pEnd)) {
            DebugPrintf("CMiniGame05::LoadTextTable %06X is Failed!.\n", static_cast<unsigned>(t.dwId));
            // The end goes back to where the failed table began, so the tables loaded before it
            // stay in the area.
            SetTextTableEnd(pStart);
            return false;
        }
        const DWORD dwSize = static_cast<DWORD>(pCursor - pStart);
        if (t.nTable < 0) {
            m_pTable = pStart;
            m_dwTableSize = dwSize;
        } else {
            SetTextTable(static_cast<ETextTable>(t.nTable), pStart, dwSize);
        }
    }
    SetTextTableEnd(pCursor);
    return true;
}

void CMiniGame05::LoadScene()
{
    LoadTextTable();
    g_Script.Entry(SHOOTER_SCENE_FILE, g_GameState.m_nSceneEntry);
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i)
        ResetActor(i);
    InitChrChipPatLoadNPL(true);
    DataLoad();
    for (int i = 0; i < SHOOTER_SYSTEM_EFFECTS; ++i) {
        char sz[64];
        std::snprintf(sz, sizeof(sz), "minigame\\%s.eff", kSystemEffects[i]);
        LoadEffect(&m_pSystemEffect[i], sz, false);
    }
    Rebuild();
}

// The word at offset 0 leads to an index with one word per type, and that word leads to the type's
// record. A type whose index entry or record lies outside the table keeps its cleared defaults and
// no chip slot; the remaining types are still read.
void CMiniGame05::DataLoad()
{
    const BYTE* p = m_pTable;
    const DWORD n = m_dwTableSize;
    const DWORD dwIndex = Word(p, n, 0);
    for (int i = 0; i < SHOOTER_TYPES; ++i) {
        SEnemyShipType& t = m_Type[i];
        t = SEnemyShipType{};
        t.m_byChipSlot = 255;
        if (!p)
            continue;
        const DWORD o = Word(p, n, dwIndex + 2u * static_cast<DWORD>(i));
        if (dwIndex + 2u * i + 2 > n || o + MG05_TYPE_RECORD > n) {
            DebugPrintf("CMiniGame05::DataLoad: type %d lies outside the table\n", i);
            continue;
        }
        const BYTE* r = p + o;
        t.m_byKind = r[0];
        t.m_byFlags = r[1];
        t.m_byRoute = r[2];
        t.m_nPathOffset = static_cast<int>(ReadDword(r + 3));
        t.m_nParam = static_cast<int>(ReadDword(r + 7));
        t.m_wHP = ReadWord(r + 11);
        t.m_byPoints = r[13];
        t.m_byDamage = r[14];
        // Speed and radius are stored in thousandths: 1500 in the table becomes 1.5.
        t.m_fSpeed = ReadWord(r + 15) / 1000.0f;
        t.m_fRadius = ReadWord(r + 17) / 1000.0f;
        t.m_byPattern[0] = r[19];
        t.m_byPattern[1] = r[20];
        t.m_nChipFile = static_cast<int>(ReadDword(r + 21));
        t.m_nPatFile = static_cast<int>(ReadDword(r + 25));
        t.m_wEngineSound = ReadWord(r + 29);
        t.m_wUnused = ReadWord(r + 31);
        // The names follow one another; each is cut to its field and to the table.
        DWORD at = o + MG05_TYPE_RECORD;
        for (int e = 0; e < SHIP_EFFECTS && at < n; ++e) {
            const BYTE* pName = p + at;
            const DWORD dwLeft = n - at;
            const BYTE* pZero = static_cast<const BYTE*>(std::memchr(pName, 0, dwLeft));
            const DWORD dwLen = pZero ? static_cast<DWORD>(pZero - pName) : dwLeft;
            const DWORD dwCopy = std::min<DWORD>(dwLen, SHOOTER_NAME_SIZE - 1);
            std::memcpy(t.m_szEffect[e], pName, dwCopy);
            t.m_szEffect[e][dwCopy] = 0;
            // Steps by the full length of the name, not the copied length, so a cut name does not
            // shift the ones after it. A name without a closing zero uses up the rest of the table
            // and ends the loop.
            at += dwLen + 1;
        }
    }
    // Runs after all records are read and covers skipped types too: their file numbers are 0 and
    // their names empty, so nothing is loaded for them.
    for (SEnemyShipType& t : m_Type) {
        if (t.m_nChipFile && t.m_nPatFile)
            t.m_byChipSlot = LoadShipChip(t.m_nChipFile, t.m_nPatFile);
        for (int e = 0; e < SHIP_EFFECTS; ++e) {
            // Names of up to two characters count as no effect, and the type's pointer stays null.
            if (std::strlen(t.m_szEffect[e]) <= 2)
                continue;
            char sz[48];
            std::snprintf(sz, sizeof(sz), "%s.eff", t.m_szEffect[e]);
            LoadEffect(&t.m_pEffect[e], sz, false);
        }
    }
}

// Types may share a chip file. The first one to ask loads it and records the number; later ones
// find the number and load nothing. The lookup goes by chip number alone, without regard to the
// pattern file. 255 means there is no chip to use.
BYTE CMiniGame05::LoadShipChip(int nChip, int nPat)
{
    for (int i = 0; i < SHOOTER_CHIP_SLOTS; ++i)
        if (m_nChipSlot[i] == nChip)
            return static_cast<BYTE>(i);
    const BYTE bySlot = FindFreeChipCacheSlot();
    if (bySlot == 255 || LoadChrChip(static_cast<DWORD>(nChip), bySlot) < 0 ||
        LoadChrPat(static_cast<DWORD>(nPat), bySlot) < 0)
        return 255;
    for (int i = 0; i < SHOOTER_CHIP_SLOTS; ++i)
        if (m_nChipSlot[i] == -1) {
            m_nChipSlot[i] = nChip;
            return static_cast<BYTE>(i);
        }
    return 255;
}

// ---- per pass ----

void CMiniGame05::Update(float dt)
{
    const bool bPaused = g_nScriptPause != 0;
    RotateCameraByInput(dt);
    if (!bPaused)
        g_Script.Update();
    CheckOptionKey();
    ControlView(dt);
    Fire();
    if (!bPaused && dt != 0) {
        UpdateSpawns(dt);
        UpdateCraft();
    }
    UpdateCamera();
    g_Camera.UpdateMotions();
    g_Camera.Update(false);
    if (bPaused)
        return;
    if (dt != 0) {
        Recharge(dt);
        // Reads m_byFired, which Fire set earlier in this same pass and clears at its next call.
        UpdateCockpitAnim(dt);
        m_fCoolDown = std::max(0.0f, m_fCoolDown - dt);
        UpdateEffects(dt);
        UpdateMapAnimation(dt);
        g_Script.UpdateTimedActions(1);
        UpdateLetterbox(dt);
        UpdateFade(dt);
        GameOver::Update(dt);
        UpdateShips(dt);
        UpdateChrFades(dt);
        m_Sight.Update(dt);
        m_Warning.Update(dt);
        if (m_fRecoilDuration > 0) {
            m_fRecoilElapsed += dt;
            // Recoil falls in a straight line from 1 to 0: at 50 of 100 it is 0.5. Clearing the
            // duration at the end stops this block until the next shot.
            const float t = std::min(1.0f, m_fRecoilElapsed / m_fRecoilDuration);
            m_fRecoil = 1.0f - t;
            if (t >= 1)
                m_fRecoilDuration = 0;
        }
        UpdateWarning();
        CheckHits();
    }
    m_fPlayTime += dt;
    // A negative value switches the timer off, which is how EndGame type 2 uses it. Events 4 and 8
    // start it again.
    if (m_fHudTimer >= 0)
        m_fHudTimer += dt;
}

// Only a retry returns false, which makes Run fade out and restart. Retiring returns true: it
// marks the stage as over and sets the gave-up flag, which a script can read through event 10
// before it leaves through event 5.
bool CMiniGame05::Step()
{
    PollAllWindows();
    if (!GameOver::IsDark())
        return true;
    // The flag makes this clean-up happen once, on the first dark pass. It also stops UpdateShips
    // until ResetPlay clears the flags.
    if (!(m_byFlags & MG05_GAME_OVER)) {
        m_byFlags |= MG05_GAME_OVER;
        ReleaseAllShips();
        EndShots();
    }
    switch (GameOver::GetChoice()) {
    case GameOver::CHOICE_RETRY:
        m_byFlags |= MG05_RETRY;
        GameOver::Close();
        return false;
    case GameOver::CHOICE_RETIRE:
        m_byStageStatus = SHOOTER_STAGE_OVER;
        m_byFlags |= MG05_GAVE_UP;
        GameOver::Close();
        return true;
    default: return true;
    }
}

// ResetPlay must come first: it marks the stage as over and drops the spawn cursor, both of which
// StartStage sets up again. The shield needs its own call because ResetPlay does not refill it.
void CMiniGame05::Restart()
{
    const BYTE byStage = m_byStage;
    ResetPlay();
    StartSounds();
    RefillShield();
    StartStage(byStage);
}

void CMiniGame05::ResetPlay()
{
    for (int i = 0; i < FIELD_ACTOR_COUNT; ++i) {
        g_GameState.m_FieldChr[i].m_wKind = 128;
        g_GameState.m_FieldActor[i].m_wFlags = 0x8000;
        g_GameState.m_FieldActor[i].m_wMapObject = 0xFFFF;
    }
    m_byWarning = 0;
    m_Warning.Clear();
    m_Warning.m_Sprite.m_dwDiffuse = 0x00FFFFFF;
    m_wCounter = SHOOTER_COUNTER_START;
    m_vEyeOffset = D3DXVECTOR3(0, 0, 0);
    m_byStageStatus = SHOOTER_STAGE_OVER;
    m_fEnergy = SHOOTER_ENERGY_FULL;
    // At 2000 the time since the last shot gives the full bonus in Recharge (2000 * 0.0005 = 1),
    // so play begins with the fastest recharge.
    m_fSinceShot = 2000;
    m_fSpawnTimer = 0;
    m_fCoolDown = 0;
    m_vCraftPos = D3DXVECTOR3(0, 0, 0);
    m_vCraftDir = D3DXVECTOR3(0, 0, 1);
    // 30 is the resting end of the cockpit animation, the value UpdateCockpitAnim climbs to when
    // no shot is fired.
    m_dCockpitTime = 30;
    m_byFired = m_byZoom = 0;
    m_fPitch = m_fYaw = 0;
    m_dwSpawnCursor = 0;
    m_vBob = D3DXVECTOR3(0, 0, 0);
    m_fReturn = 1;
    m_fPlayTime = 0;
    m_byFlags = 0;
    m_byRunState = MG05_OPENING;
    CenterMouse();
    ResetLetterbox();
    FadeIn(MINIGAME_FADE_SECONDS, 0);
    GameOver::Reset();
}

void CMiniGame05::StartSounds()
{
    SetCursorShape(-1);
    SoundEffectPlayLoad(kEngineSound, false, false, 64, true);
    // The track is left alone if it is already playing, so a retry does not start the music over.
    if (GetBgmNo() != kShooterBgm)
        PlayBgm(kShooterBgm, 0);
    m_byWarning = 0;
    m_Warning.m_Sprite.m_dwDiffuse = 0x00FFFFFF;
}

void CMiniGame05::RefillShield() { g_wMg05Shield = SHOOTER_SHIELD_FULL; }

// Running effects are ended before the effect data they were started from is released. The saved
// flag words go back near the end, so they override whatever the steps before them changed.
void CMiniGame05::Shutdown()
{
    EndShots();
    EndAllEffects();
    StopAll3DSounds();
    ShowMouseCursor();
    g_GameState.m_dwFlags &= ~0x20u;
    ClosePortrait(-1);
    for (SEffectData*& p : m_pSystemEffect)
        CEffectMngr::Release(&p);
    for (SEnemyShipType& t : m_Type)
        for (SEffectData*& p : t.m_pEffect)
            CEffectMngr::Release(&p);
    ReleaseAllShips();
    ReleaseData();
    SetSceneDrawHook(nullptr);
    FreeMapObjects(false);
    ClearMapEffects();
    ReleaseHeldEffectData();
    GameOver::ResetAll();
    g_GameState.m_dwFlags = m_dwSavedFlags;
    g_GameState.m_dwFlags2 = m_dwSavedFlags2;
    Release3DSound();
    g_Camera.SetUpAngles(D3DXVECTOR3(0, 0, 0));
}

void CMiniGame05::ReleaseAllShips()
{
    for (CEnemyShip& s : m_Ship)
        s.Free();
}

void CMiniGame05::EndShots()
{
    for (CBattleEffect*& p : m_pShot)
        EndEffect(&p);
    for (CBattleEffect*& p : m_pSmoke)
        EndEffect(&p);
}

void CMiniGame05::ExplodeAllShips()
{
    // Relies on the order of the state values: a ship at SHIP_VANISHING or beyond is left to
    // finish. CheckHits compares with SHIP_FALLING in the same way, so new states must be placed
    // with care.
    for (CEnemyShip& s : m_Ship)
        if (s.IsActive() && s.m_byState < SHIP_VANISHING)
            s.Explode(false);
}

void CMiniGame05::UpdateShips(float dt)
{
    if (m_byFlags & MG05_GAME_OVER)
        return;
    for (CEnemyShip& s : m_Ship) {
        s.Update(dt);
        s.AnimateActor();
    }
}

// ---- spawns ----

bool CMiniGame05::SelectStageList(int n)
{
    m_dwSpawnCursor = 0;
    const DWORD dwIndex = Word(m_pTable, m_dwTableSize, 2);
    // The stage index has no count: a stage whose slot or list lies outside
    // the table, or stage 0, is refused.
    if (!m_pTable || n < 1 || dwIndex + 2u * static_cast<DWORD>(n) > m_dwTableSize) {
        DebugPrintf("CMiniGame05::SelectStageList: no stage %d\n", n);
        return false;
    }
    const DWORD dwList = Word(m_pTable, m_dwTableSize, dwIndex + 2u * static_cast<DWORD>(n - 1));
    if (dwList == 0 || dwList + MG05_SPAWN_RECORD > m_dwTableSize) {
        DebugPrintf("CMiniGame05::SelectStageList: stage %d's list lies outside the table\n", n);
        return false;
    }
    m_dwSpawnCursor = dwList;
    return true;
}

bool CMiniGame05::StartStage(int n)
{
    SetCursorShape(-1);
    m_byStage = static_cast<BYTE>(n);
    m_byStageStatus = 0;
    m_fSpawnTimer = 0;
    CenterMouse();
    return SelectStageList(n);
}

bool CMiniGame05::ReadSpawn(DWORD dwOffset, SShooterSpawn* pOut) const
{
    // Offset 0 is the table's header and doubles as the mark for no record. The last test catches
    // an offset so large that the sum wraps. On failure the output is left untouched.
    if (!m_pTable || dwOffset == 0 || dwOffset + MG05_SPAWN_RECORD > m_dwTableSize || dwOffset + MG05_SPAWN_RECORD < dwOffset)
        return false;
    const BYTE* p = m_pTable + dwOffset;
    pOut->nDelay = static_cast<int>(ReadDword(p));
    pOut->nKind = static_cast<int>(ReadDword(p + 4));
    // Type and route take up four bytes each, but only the low byte is used. The coordinates below
    // are signed 16-bit values, also four bytes apart.
    pOut->nType = p[8];
    pOut->nRoute = p[12];
    pOut->x = static_cast<SHORT>(ReadWord(p + 16));
    pOut->y = static_cast<SHORT>(ReadWord(p + 20));
    pOut->z = static_cast<SHORT>(ReadWord(p + 24));
    return true;
}

void CMiniGame05::UpdateSpawns(float dt)
{
    if (!IsStageRunning() || IsPlayEnded())
        return;
    m_fSpawnTimer = std::max(0.0f, m_fSpawnTimer - dt);
    NextSpawn();
}

// Runs at most one record per call, even when several have no delay. The wait is taken from the
// following record: if A is followed by B with a delay of 500, A runs now and B when 500 has
// counted down. The delay of a list's first record is therefore not used.
void CMiniGame05::NextSpawn()
{
    SShooterSpawn e;
    if (!m_dwSpawnCursor || m_fSpawnTimer > 0)
        return;
    if (!ReadSpawn(m_dwSpawnCursor, &e)) {
        m_dwSpawnCursor = 0;
        return;
    }
    const DWORD dwNext = m_dwSpawnCursor + MG05_SPAWN_RECORD;
    SShooterSpawn next;
    // A record of kind 0 closes the list. The current record still runs below, and the cursor at 0
    // keeps later calls from reading on.
    if (ReadSpawn(dwNext, &next) && next.nKind != 0) {
        m_dwSpawnCursor = dwNext;
        m_fSpawnTimer = static_cast<float>(next.nDelay);
    } else {
        // A list that runs off the table ends where it stands.
        m_dwSpawnCursor = 0;
    }
    if (e.nKind == 1)
        GenerateEnemy(e.nType, e.nRoute,
                      D3DXVECTOR3(static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z)),
                      D3DXVECTOR3(0, 0, -1));
    else if (e.nKind == 2)
        m_byStageStatus = SHOOTER_STAGE_OVER;
}

void CMiniGame05::GenerateEnemy(int nType, int nRoute, const D3DXVECTOR3& vPos, const D3DXVECTOR3& vDir)
{
    // Only the fourteen types exist; anything else from the data is dropped.
    if (nType < 0 || nType >= SHOOTER_TYPES) {
        DebugPrintf("CMiniGame05::GenerateEnemy: no type %d\n", nType);
        return;
    }
    // Takes the first inactive ship. If all are in use the enemy is dropped without a message, and
    // it is not tried again later.
    for (int i = 0; i < SHOOTER_SHIPS; ++i) {
        CEnemyShip& s = m_Ship[i];
        if (s.IsActive())
            continue;
        s.Reset(i);
        s.Spawn(i, &m_Type[nType], static_cast<BYTE>(nRoute), vPos, vDir);
        return;
    }
}

// ---- the gun and the craft ----

void CMiniGame05::Fire()
{
    const DWORD dwHeld = g_dwKeyHold;
    // Both zoom and fire depend on this, so a zoom still held when the stage or the play ends is
    // undone by the branch below.
    const bool bLive = IsStageRunning() && !IsPlayEnded();
    const bool bZoom = bLive && (dwHeld & (KEY_CTRL | KEY_MOUSE_CANCEL_EDGE));
    const bool bFire = bLive && (dwHeld & (KEY_SPACE | KEY_MOUSE_CONFIRM_EDGE));
    // Acts on the change only; otherwise the camera and sight movements would be started afresh on
    // each pass while the key is held.
    if (bZoom && !m_byZoom) {
        g_Camera.FovTo(0.4f, 100, 4);
        m_Sight.ScaleTo(1.0f, 1.0f, 100, false);
        m_byZoom = 1;
    } else if (!bZoom && m_byZoom) {
        g_Camera.FovTo(1.3f, 100, 4);
        m_Sight.ScaleTo(5.0f, 5.0f, 100, false);
        m_byZoom = 0;
    }
    m_byFired = 0;
    // A shot needs 10 units of energy but costs 1000, so the energy may drop to about -990. The
    // gun then stays silent until Recharge has brought it back to 10.
    if (!bFire || m_fCoolDown > 0 || m_fEnergy < 10)
        return;
    CBattleEffect** ppFree = nullptr;
    for (CBattleEffect*& p : m_pShot)
        if (!p || p->IsFree()) {
            // Clears the pointer to a finished effect before the slot is handed out again. If no
            // slot is free, the function returns before any energy is spent.
            p = nullptr;
            ppFree = &p;
            break;
        }
    if (!ppFree)
        return;
    m_fSinceShot = 0;
    m_fEnergy -= 1000;
    StartRecoil();
    D3DXVECTOR3 vTarget;
    g_Camera.GetTarget(&vTarget);
    const D3DXVECTOR3 vFrom = m_vCraftPos + m_vMuzzle;
    // The muzzle offset is added to both ends, so the shot flies parallel to the line from the
    // craft to the camera's target.
    const D3DXVECTOR3 vAim = vTarget + m_vMuzzle;
    PutSystemEffect(*this, 0, ppFree, vFrom, &vAim);
    m_fCoolDown = 100;
    m_wCounter = m_wCounter == 0 ? SHOOTER_COUNTER_START : static_cast<WORD>(m_wCounter - 1);
    if (m_wCounter == 0)
        m_wCounter = SHOOTER_COUNTER_START;
    m_byFired = 1;
}

void CMiniGame05::StartRecoil()
{
    g_Camera.Shake(0.001f, 0.001f, 0.001f, 50, 6);
    m_fRecoil = 1;
    m_fRecoilElapsed = 0;
    m_fRecoilDuration = 100;
}

void CMiniGame05::Recharge(float dt)
{
    // The bonus grows with the time since the last shot and is complete after 2000. With dt 16, a
    // pass right after a shot adds 80; 1000 later k is 0.5 and the pass adds 80 + 20 = 100.
    const float k = std::min(1.0f, m_fSinceShot * 0.0005f);
    m_fSinceShot += dt;
    m_fEnergy = std::min(SHOOTER_ENERGY_FULL, m_fEnergy + dt * 5.0f + 40.0f * k);
}

void CMiniGame05::UpdateCockpitAnim(float dt)
{
    const double dTarget = m_byFired ? 14.0 : 30.0;
    if (m_dCockpitTime != dTarget)
        m_dCockpitTime = std::min(dTarget, m_dCockpitTime + dt * 0.015);
}

void CMiniGame05::UpdateCraft()
{
    // One full swing takes 2880 units of game time. At 720 the angle is 90 degrees, the sine is 1
    // and the craft rolls by one degree, the most it ever does.
    const float fAngle = std::fmod(static_cast<float>(g_FrameTimer.m_dwGameTime) / 8.0f, 360.0f);
    m_vBob.z = std::sin(fAngle * kDeg);
    D3DXMATRIX r, t;
    D3DXMatrixRotationZ(&r, m_vBob.z * kDeg);
    D3DXMatrixTranslation(&t, m_vCraftPos.x, m_vCraftPos.y, m_vCraftPos.z);
    // Roll first, then move: in the other order the craft would swing around the world's origin
    // instead of its own axis.
    m_matCraft = r * t;
}

void CMiniGame05::UpdateWarning()
{
    // True from a shield of about 40 downwards. While it holds, the states loop: 1 starts the fade
    // to opaque, 2 waits for it, 3 starts the fade to transparent, 4 waits and goes back to 1.
    const bool bLow = g_wMg05Shield * 0.0025f <= 0.1f;
    if (!bLow) {
        m_byWarning = 0;
        return;
    }
    switch (m_byWarning) {
    case 0: m_byWarning = 1; break;
    case 1:
        m_Warning.ColorTo(0xFFFFFFFF, 700);
        m_byWarning = 2;
        break;
    case 2:
        if (!m_Warning.IsAnimating(3))
            m_byWarning = 3;
        break;
    case 3:
        m_Warning.AlphaTo(0, 700);
        m_byWarning = 4;
        break;
    default:
        if (!m_Warning.IsAnimating(3))
            m_byWarning = 1;
        break;
    }
}

// The allowance grows with distance, so it covers about the same angle for near and far ships. At
// distance 100 it is 2 units, or 3 when zoomed; difficulty 1 adds one more in both cases.
float CMiniGame05::GetAimAssist(const D3DXVECTOR3& vShip) const
{
    const D3DXVECTOR3 d = vShip - m_vCraftPos;
    float f = m_byZoom ? 0.03f : 0.02f;
    if (g_byMg05Difficulty == 1)
        f += 0.01f;
    return D3DXVec3Length(&d) * f;
}

void CMiniGame05::CheckHits()
{
    if (!IsStageRunning() || IsPlayEnded())
        return;
    const int nDamage = g_byMg05Difficulty == 1 ? 2 : 1;
    // What a ship offers every particle this frame: its centre and the part
    // of the reach that does not depend on the particle.
    struct STarget {
        CEnemyShip* pShip;
        D3DXVECTOR3 vCentre;
        float fReach;
    } targets[SHOOTER_SHIPS];
    int nTargets = 0;
    for (CEnemyShip& s : m_Ship)
        if (s.IsActive() && s.m_byState < SHIP_FALLING && s.m_pType) {
            const D3DXVECTOR3 v = s.HitCentre();
            // Example: radius 8 at distance 100 without zoom gives 4 + 2 = 6. A particle of radius
            // 2 at scale 1 adds 1, so it hits within 7 units of the centre.
            targets[nTargets++] = STarget{&s, v, s.m_pType->m_fRadius / 2.0f + GetAimAssist(v)};
        }
    for (CBattleEffect*& pShot : m_pShot) {
        if (!pShot || pShot->IsFree() || nTargets == 0)
            continue;
        // The particle loop goes on after a hit, while FinishEffect is given the slot's own
        // address. This copy keeps the loop independent of what happens to the slot.
        CBattleEffect* w = pShot;
        for (SParticleWork& pt : w->m_Particle) {
            if (!pt.IsActive() || !pt.m_pPart || !(pt.m_pPart->m_dwFlags & EFP_PARTY_DAMAGE))
                continue;
            const D3DXVECTOR3 vAt = pt.GetPosition();
            const float fHalf = pt.m_pPart->m_fRadius * pt.m_vScale.x / 2.0f;
            for (int i = 0; i < nTargets; ++i) {
                CEnemyShip& s = *targets[i].pShip;
                // A ship hit earlier in this pass may have gone down.
                if (!s.IsActive() || s.m_byState >= SHIP_FALLING)
                    continue;
                const D3DXVECTOR3 d = vAt - targets[i].vCentre;
                const float fHit = fHalf + targets[i].fReach;
                if (D3DXVec3LengthSq(&d) > fHit * fHit)
                    continue;
                s.TakeDamage(nDamage, vAt);
                pt.Stop();
                FinishEffect(&pShot);
                // Ends the search for this particle only, so one particle hits at most one ship.
                // Other particles of the same shot may still hit in this pass.
                break;
            }
        }
    }
    for (CEnemyShip& s : m_Ship) {
        if (!s.IsActive() || !s.m_pType)
            continue;
        for (SShipShot& shot : s.m_Shot) {
            if (!shot.pEffect || shot.pEffect->IsFree())
                continue;
            for (SParticleWork& pt : shot.pEffect->m_Particle) {
                if (!pt.IsActive() || !pt.m_pPart || !(pt.m_pPart->m_dwFlags & EFP_PARTY_DAMAGE))
                    continue;
                const D3DXVECTOR3 d = pt.GetPosition() - m_vCraftPos;
                // Here the particle counts with its full scaled radius plus a fixed 5 for the
                // craft, unlike the player's shots, which use half.
                const float fReach = pt.m_pPart->m_fRadius * pt.m_vScale.x + 5.0f;
                if (!(D3DXVec3LengthSq(&d) < fReach * fReach))
                    continue;
                const D3DXVECTOR3 vAt = pt.GetPosition();
                pt.Stop();
                // With bit 0 set the shot survives the hit and only the particle is stopped, so
                // its other particles can hit in later passes. The break below limits each shot to
                // one hit per pass.
                if (!(shot.byKeep & 1)) {
                    FinishEffect(&shot.pEffect);
                    shot = SShipShot{};
                }
                DamagePlayer(s.m_pType->m_byDamage, vAt);
                break;
            }
        }
    }
}

void CMiniGame05::DamagePlayer(int nDamage, const D3DXVECTOR3& vHit)
{
    g_wMg05Shield = static_cast<WORD>(std::max(0, static_cast<int>(g_wMg05Shield) - nDamage));
    g_Camera.Shake(0.1f, 0.1f, 0.1f, 500, 6);
    D3DXVECTOR3 vAt = vHit;
    D3DXVECTOR3 d = vHit - m_vCraftPos;
    const float fDist = D3DXVec3Length(&d);
    // Covers hits level with or behind the craft as well as very close ones. An offset of (0, 0,
    // -2) is normalised and flipped to (0, 0, 1), which puts the spark 3 units ahead.
    if (d.z <= 0 || fDist < 3.0f) {
        // A hit at the craft itself has no direction: the spark goes ahead.
        if (fDist > 0)
            d /= fDist;
        else
            d = m_vCraftDir;
        if (d.z < 0)
            d.z = -d.z;
        vAt = m_vCraftPos + d * 3.0f;
    }
    PutSystemEffect(*this, 2, nullptr, vAt);
    const float fShare = g_wMg05Shield * 0.0025f;
    const float kThreshold[SHOOTER_SMOKES] = {0.6f, 0.4f, 0.2f};
    const int kEffect[SHOOTER_SMOKES] = {4, 4, 5};
    const D3DXVECTOR3 kOffset[SHOOTER_SMOKES] = {{3, 2, 0}, {-4, 1, 0}, {1, -1, -2}};
    // Each smoke starts once, when the share falls below its threshold, and the pointer test keeps
    // it from being started again. A shield of 150 gives 0.375, which is below 0.6 and 0.4, so two
    // smokes burn. One heavy hit may start several.
    for (int i = 0; i < SHOOTER_SMOKES; ++i)
        if (fShare < kThreshold[i] && !m_pSmoke[i])
            PutSystemEffect(*this, kEffect[i], &m_pSmoke[i], m_vCraftPos + kOffset[i]);
    // More hits can arrive in the same pass with the shield already at 0; the flag keeps the
    // game-over sequence from being opened twice.
    if (g_wMg05Shield == 0 && !(m_byFlags & MG05_DESTROYED))
        OnPlayerDestroyed();
}

void CMiniGame05::OnPlayerDestroyed()
{
    m_byFlags |= MG05_ENDED | MG05_DESTROYED;
    SoundEffectStop(kEngineSound);
    ShowMouseCursor();
    GameOver::Open(0, 12, 1000);
    if (m_byStage == 2)
        PlayBattleVoice(1937, 64);
}

// Ends the play on the script's order without opening the game-over screen. Types 0 and 1 show the
// letterbox, type 1 also counts the craft as destroyed, and type 2 switches the HUD timer off.
// Event 4 takes the flags back.
void CMiniGame05::EndGame(int nType)
{
    m_byFlags |= MG05_ENDED;
    if (nType == 1)
        m_byFlags |= MG05_DESTROYED;
    if (nType == 0 || nType == 1)
        ShowLetterbox(0);
    if (nType == 2)
        m_fHudTimer = -1;
}

// ---- the script's events ----

bool CMiniGame05::Event(CScript& script, SScriptThread& thread)
{
    const BYTE bySlot = thread.m_bySlot;
    if (bySlot >= SCRIPT_SLOT_COUNT || !script.SlotBase(bySlot))
        return false;
    // Reading starts one byte past the thread's position, at the sub-code.
    CScriptReader r(script.SlotBase(bySlot), script.SlotSize(bySlot), thread.m_wPC + 1u);
    const BYTE bySub = r.U8();
    bool bGoOn = true;
    switch (bySub) {
    case 0: {
        const BYTE n = r.U8();
        if (r.Ok())
            StartStage(n);
        break;
    }
    // While the stage runs, the result is false and the position is not moved, so the thread meets
    // this same event again and waits here until the stage is over.
    case 1: bGoOn = !IsStageRunning(); break;
    case 2: {
        const BYTE byType = r.U8();
        if (r.Ok())
            GenerateEnemy(byType, SHIP_ROUTE_DEFAULT, D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(0, 0, 0));
        break;
    }
    case 3: {
        const BYTE byType = r.U8();
        if (r.Ok())
            EndGame(byType);
        break;
    }
    case 4: {
        const BYTE byFade = r.U8();
        if (!r.Ok())
            break;
        m_byFlags &= ~(MG05_ENDED | MG05_DESTROYED);
        ResetLetterbox();
        ResetCamera();
        m_fHudTimer = byFade ? 0.0f : 1000.0f;
        CenterMouse();
        break;
    }
    case 5: {
        const DWORD dwFile = r.U32();
        const BYTE byEntry = r.U8();
        if (!r.Ok())
            break;
        // Only requests the exit. Run sees the state on its next pass, fades out and shuts down,
        // and the game keeps updating until then.
        m_byRunState = MG05_LEAVE;
        m_nNextScene = static_cast<int>(dwFile);
        m_nNextEntry = byEntry;
        NewSceneInit(static_cast<int>(dwFile), byEntry, 0, 0);
        break;
    }
    case 6: {
        const WORD wMs = r.U16();
        if (r.Ok())
            StartViewReturn(wMs);
        break;
    }
    case 7: RunViewControlWindow(); break;
    case 8: m_fHudTimer = 0; break;
    case 9: {
        const BYTE byRefill = r.U8();
        if (!r.Ok())
            break;
        StartSounds();
        if (byRefill == 1)
            RefillShield();
        break;
    }
    case 10: script.m_nResult = (m_byFlags & MG05_GAVE_UP) ? 1 : 0; break;
    case 11: {
        const BYTE by = r.U8();
        if (r.Ok())
            g_byMg05Difficulty = by;
        break;
    }
    default: break;
    }
    // Cases with operands test the reader before they act, so a truncated event changes nothing in
    // the game and only fails the thread here.
    if (!r.Ok()) {
        script.FailThread(&thread, "minigame05_event reads past the end of its file");
        return false;
    }
    if (bGoOn)
        thread.m_wPC = static_cast<WORD>(r.Pos());
    return bGoOn;
}
