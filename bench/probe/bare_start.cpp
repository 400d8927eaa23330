// The start-up benchmark's reference: a program of the platform layer alone
// that opens the game's window (a 640 x 480 client area) and a windowed
// device on it as the game does (desktop format, depth buffer, hardware
// vertex processing, multithreaded), clears and presents one frame and
// exits. Prints "main T" and "frame T" (monotonic clock, seconds).
#include <time.h>

#include <cstdio>

#include "d3d8.h"
#include "win_base.h"
#include "win_window.h"

namespace {

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

LRESULT CALLBACK BareWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

}  // namespace

int main()
{
    const double dMain = Now();
    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNCLIENT | CS_OWNDC;
    wc.lpfnWndProc = BareWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BareStart";
    RegisterClassA(&wc);
    RECT rc{0, 0, 640, 480};
    AdjustWindowRect(&rc, WS_POPUP | WS_VISIBLE, TRUE);
    HWND hWnd = CreateWindowExA(WS_EX_APPWINDOW, "BareStart", "BareStart", WS_POPUP | WS_VISIBLE, 0, 0,
                                rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, wc.hInstance, nullptr);
    const double dWindow = Now();
    IDirect3D8* d3d = hWnd ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    const double dD3d = Now();
    IDirect3DDevice8* dev = nullptr;
    if (d3d) {
        D3DDISPLAYMODE dm{};
        d3d->GetAdapterDisplayMode(0, &dm);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = dm.Format;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = hWnd;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hWnd,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &dev)))
            dev = nullptr;
    }
    const double dDevice = Now();
    int nExit = 1;
    if (dev) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        std::printf("main %.6f\nwindow %.6f\nd3d %.6f\ndevice %.6f\nframe %.6f\n", dMain, dWindow, dD3d, dDevice,
                    Now());
        nExit = 0;
        dev->Release();
    } else {
        std::fprintf(stderr, "vrn_bare_start: no window or device\n");
    }
    if (d3d)
        d3d->Release();
    if (hWnd)
        DestroyWindow(hWnd);
    return nExit;
}
