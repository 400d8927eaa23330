// The one-line caption at the top centre of the screen, and the name
// captions that float over field characters.
#pragma once

#include "d3dx8math.h"
#include "ui/window.h"
#include "core/hook_table.h"

// A field character record of the game state (owned by the scenario engine).
struct SFieldChr;

constexpr int NAME_CAPTION_COUNT = 16;
constexpr int FIELD_CHR_COUNT = 128;
// Field characters that may carry a name caption, and the marker that asks.
constexpr int NAME_CAPTION_FIRST_CHR = 16;
constexpr SHORT NAME_CAPTION_MARKER = 255;

class CCaptionWindow : public CWindow {
public:
    void Update() override;
    void Show(const char* pszText);
};

class CNameCaption : public CWindow {
public:
    CNameCaption() : m_pFieldChr(nullptr) {}
    // No fade: it appears and goes at once.
    void Update() override;
    void Draw() override;
    // Nothing while the caption is listed, or without a name.
    void Show(SFieldChr* pChr, SFieldChr* pNameRecord);
    // Above the character, or between it and a far-away leader.
    void FollowCharacter();

    SFieldChr* m_pFieldChr;
};

extern CCaptionWindow g_CaptionWindow;
extern CNameCaption g_NameCaptions[NAME_CAPTION_COUNT];

// What the name captions read of the game state and the camera; set at
// start-up. Unset members read as "no character" and "no view".
struct SNameCaptionHooks {
    VRN_HOOK_TABLE(SNameCaptionHooks);
    // Field character 0..127 (0 is the party leader); null when none.
    VRN_HOOK("game state", pfnGetFieldChr, SFieldChr*(int nIndex));
    // The text the record's first field points to; null when none.
    VRN_HOOK("game state", pfnGetName, const char*(const SFieldChr* pChr));
    VRN_HOOK("game state", pfnGetPosition, D3DXVECTOR3(const SFieldChr* pChr));
    VRN_HOOK("field", pfnGetCaptionMarker, SHORT(const SFieldChr* pChr));
    // The current view and projection.
    VRN_HOOK("field camera", pfnGetViewProj, bool(D3DXMATRIX* pView, D3DXMATRIX* pProj));
};
void SetNameCaptionHooks(const SNameCaptionHooks& hooks);
const SNameCaptionHooks& GetNameCaptionHooks();

// A caption for each marked field character 16..127, the first 16 of them.
void ShowNameCaptions();
void HideNameCaptions();
