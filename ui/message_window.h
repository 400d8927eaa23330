// The message window: a speaker-name line, an optional face, a frame with a
// speech-balloon tail, and message text typed into its surface with waits,
// automatic page advance and a next-page arrow. g_MessageWindow is shown at
// a place; the balloon pool follows speaking field characters.
#pragma once

#include "d3dx8math.h"
#include "ui/message_text.h"
#include "ui/window.h"
#include "core/hook_table.h"

// The scenario engine's field-character record (opaque here).
struct SFieldChr;

// What a balloon reads of its speaker; set by the scenario engine at
// start-up. Unset: no position (no placement) and no name.
struct SSpeakerHooks {
    VRN_HOOK_TABLE(SSpeakerHooks);
    // The speaker's feet in the world; false when there is none.
    VRN_HOOK("game state", pfnGetPosition, bool(const SFieldChr* pChr, D3DXVECTOR3* pPos));
    // The name text at the start of the record, null when none.
    VRN_HOOK("game state", pfnGetName, const char*(const SFieldChr* pChr));
};
void SetSpeakerHooks(const SSpeakerHooks& hooks);

// The short speaker names that the long-name flag replaces by their long
// forms; story content, handed in by the scenario engine.
constexpr int SPEAKER_NAME_PAIRS = 2;
void SetSpeakerNamePair(int nIndex, const char* pszShort, const char* pszLong);

constexpr int MESSAGE_POOL_SIZE = 16;
constexpr DWORD MESSAGE_DEFAULT_DELAY = 20;
// The window picture with the message frame.
constexpr int WINDOW_PICTURE_MESSAGE = 2;
// Largest size Show accepts (columns of half-width cells, rows).
constexpr int MESSAGE_MAX_COLUMNS = 256;
constexpr int MESSAGE_MAX_ROWS = 64;
// Default place and size value meaning "centre" (x, y) or 0 (columns, rows).
constexpr int MESSAGE_DEFAULT_AUTO = 0xFFFF;

class CMessageWindow : public CWindow, public IMessageHost {
public:
    CMessageWindow();
    ~CMessageWindow() override;

    // ---- slots ----
    void Reset() override;
    void Render() override;
    void Update() override;
    bool Create() override;
    void Release() override;
    void DrawBackground() override;
    void CreateImage() override;
    // Slot 24: next to the speaker (anchored windows).
    virtual void PlaceAtSpeaker();
    // The window and its tail for a placement zone (1..12) beside a screen
    // point: above it (the point is the head) or below it (the feet).
    void PlaceAt(int nPlacement, float fX, float fY, bool bAbove);

    void Clear();
    // A balloon for the speaker; returns the position past the text's zero.
    // pszTextEnd bounds the text's buffer when the caller knows it.
    const BYTE* Start(SFieldChr* pSpeaker, const char* pszName, const char* pszText, DWORD dwDelay, bool bOpaque,
                      const char* pszTextEnd = nullptr);
    // At a place (-1: the default); returns the position past the text's
    // zero, null without a text.
    const BYTE* Show(float x, float y, int nColumns, int nRows, const char* pszText, DWORD dwDelay,
                     const char* pszTextEnd = nullptr);
    void SetDefaultPos(int x, int y, int nColumns, int nRows);
    void SetPosition(float x, float y);
    void SetSpeaker(const char* pszName);
    void FixSpeakerName();
    // The message state (not the window state of CWindow::GetState).
    WORD GetState() const { return m_Text.m_wMsgState; }
    void SetState(WORD wBits) { m_Text.m_wMsgState |= wBits; }
    void ClearPage();
    void SetFontSize(int nSize);
    void LoadFace();
    void PutIcon(int x, int y, int nIcon);
    void ResetLineMode() { m_Text.m_TextLine.ResetLineMode(); }
    static bool ReturnTrue() { return true; }

    // ---- drawing parts ----
    void RenderBody();
    void DrawBackgroundFrame(float x, float y);
    void DrawFace();
    void DrawNextArrow();

    // ---- the typing side ----
    void ClearMessagePage() override { ClearPage(); }
    void CloseMessage() override { Close(); }
    void ApplyMessageFontSize(int nSize) override { CWindow::SetFontSize(nSize); }
    bool IsMessageClosing() const override { return (m_wState & WINDOW_CLOSING) != 0; }
    bool IsMessageOpen() const override { return (m_wState & WINDOW_OPEN) != 0; }
    void SetMessageFadeRate(float fRate) override { m_fFadeRate = fRate; }
    void MarkMessageDirty() override { m_wState |= WINDOW_DIRTY; }
    void UnlockMessageSurface() override { UnlockSurface(); }
    const SFontImage* LockMessageSurface() override;

    CMessageText m_Text;
    SFieldChr* m_pSpeaker = nullptr;
    WORD m_wTailSide = 0;
    float m_fTailX = 0.0f;
    IDirect3DTexture8* m_pFaceTexture = nullptr;
    int m_nLoadedFace = -1;
    BYTE m_byReserved = 0;
    int m_nDefaultX = 72;
    int m_nDefaultY = 320;
    int m_nDefaultColumns = 56;
    int m_nDefaultRows = 3;

protected:
    // Quads in the window colour, zoomed against the frame's extent.
    void DrawFrameQuads(const float* pQuads, int nQuads, float fLeft, float fTop, float fRight, float fBottom);
    // The created surface's size (the text area, the name line and a spare row).
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    SFontImage m_LockedImage{};
};

extern CMessageWindow g_MessageWindow;
extern CMessageWindow g_MessagePool[MESSAGE_POOL_SIZE];
// The one-row pop-up text window that scripts place themselves.
extern CMessageWindow g_PopupTextWindow;

// Starts the speaker's balloon (its listed one, a free one, or pool window
// 15 taken over); returns the position past the text's zero.
const BYTE* ShowMessage(SFieldChr* pSpeaker, const char* pszName, const char* pszText,
                        const char* pszTextEnd = nullptr);
void FinishAllMessages();
void HideAllMessages();
// Whether a face is drawn unmirrored on the left too.
bool IsFaceUnmirrored(int nFace);
