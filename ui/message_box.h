// The program's message box: a message window with up to four pictures,
// shown modally until a key (MessageBoxWait) or non-modally (MessageBoxf),
// and the question text of the yes/no dialogs.
#pragma once

#include "d3d8.h"
#include "ui/message_window.h"

constexpr int MESSAGE_BOX_PICTURES = 4;
constexpr int MESSAGE_BOX_FORMAT_SIZE = 256;

struct SMessageBoxPicture {
    BYTE bUsed = 0;
    short x = 0, y = 0, w = 0, h = 0;  // offset from the window's top-left and size, virtual pixels
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    IDirect3DTexture8** ppTexture = nullptr;  // the place that holds the texture
};

class CMessageBox : public CMessageWindow {
public:
    void Reset() override;
    void DrawBackground() override;
    void ClearPictures();

    SMessageBoxPicture m_Pictures[MESSAGE_BOX_PICTURES];
};

extern CMessageBox g_MessageBox;

// Modal: shows the text and waits for a confirm or cancel button (it may
// come before the text has finished typing), redrawing pRedraw (the yes/no
// menu when null) every frame. x, y -1: centred.
void MessageBoxWait(const char* pszText, CWindow* pRedraw, int x, int y);
// Non-modal: the formatted text (at most 255 bytes, never cut inside a
// two-byte character), all at once, centred, opened. The caller closes it.
void MessageBoxf(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void CloseMessageBox();
bool IsMessageBoxOpen();
// While the box is open, a confirm or cancel button closes it (true);
// otherwise false. True when it is not open.
bool UpdateMessageBox();
// The first unused picture slot; a fifth picture is ignored.
void AddMessageBoxPicture(IDirect3DTexture8** ppTexture, short x, short y, short w, short h, float u0, float v0,
                          float u1, float v1);
// Hands the box to the yes/no questions; called once at start-up.
void InitMessageBox();
// Cuts a formatted text at the buffer's end without splitting a two-byte
// character; returns its length.
int TerminateFormatted(char* pszBuffer, int nSize, int nFormatted);
