// The info window: a full-screen picture behind a fade, opened by scripts
// and screens, that can be waited on until a button is pressed.
#pragma once

#include "ui/window.h"

class CInfoWindow : public CWindow {
public:
    CInfoWindow();

    void Open(int x, int y, float fFadeRate, int nPictureId);
    void Update() override;
    // Reloads the picture after a device reset.
    bool Create() override;
    void Release() override { CWindow::Release(); }
    void Draw() override { DrawTitleBackground(); }
    // The picture: 640 x 480 of the visual texture at (x, y).
    void DrawTitleBackground() override;

    BYTE m_bFadeFromBlack;
    int m_nPictureId;
};

extern CInfoWindow g_InfoWindow;

// Shows a picture and waits for a confirm or cancel button; then the window
// fades out on later frames.
void ShowInfoWindowWait(int nPictureId, int x, int y);
