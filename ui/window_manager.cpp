/*
 * Keeps a fixed array of pointers to live draw objects and passes updates, drawing, polling and
 * device loss on to them. The array order is the drawing order, so a later slot paints over an
 * earlier one; adding or raising packs the array and takes the first free slot, which puts the
 * object on top. The list does not own its objects: removal calls Reset but deletes nothing.
 * InitWindowManager installs the hooks through which the input and render code reach the list.
 */
#include "ui/window_manager.h"

#include <algorithm>

#include "core/debug_log.h"
#include "core/frame_timer.h"
#include "core/input.h"
#include "render/render_hooks.h"
#include "render/state_cache.h"
#include "ui/menu.h"
#include "ui/window.h"

CDrawObject* g_WindowList[WINDOW_LIST_SIZE] = {};

// Only the slot is cleared, because by now the derived part is gone and a virtual Reset would no
// longer reach its override.
CDrawObject::~CDrawObject()
{
    for (CDrawObject*& pSlot : g_WindowList)
        if (pSlot == this)
            pSlot = nullptr;
}

namespace {

void ReleaseHook() { ReleaseAllWindows(); }
// The device rebuild goes on either way; a window without tiles draws its
// frame but no text until it is restored again.
void RestoreHook()
{
    if (!RestoreAllWindows())
        DebugPrintf("RestoreAllWindows : Create failed\n");
}

// The pointer zone under a click decides which input bits it gives; only
// menus have zones.
int MenuMouseZone(CWindow* pWindow, int x, int y)
{
    // The cast gives null for a window that is not a menu, and also for a null window, so both
    // yield -1.
    CMenu* pMenu = dynamic_cast<CMenu*>(pWindow);
    return pMenu ? pMenu->HitTestScroll(POINT{x, y}) : -1;
}

}  // namespace

void InitWindowManager()
{
    SetMouseZoneHook(MenuMouseZone);
    SetUpdateAllWindowsHook(UpdateAllWindows);
    g_RenderHooks.pfnReleaseAllWindows = ReleaseHook;
    g_RenderHooks.pfnRestoreAllWindows = RestoreHook;
}

void AddWindow(CDrawObject* pObject, BYTE byGroup, BYTE byCancel)
{
    if (!pObject)
        return;
    // An object already listed is Reset here and moves to the top, so the flags are written only
    // afterwards. When no slot is free, the object stays unlisted and its flags are left alone.
    RemoveWindow(pObject);
    PackWindowList();
    for (CDrawObject*& pSlot : g_WindowList) {
        if (!pSlot) {
            pSlot = pObject;
            pObject->m_bGroup = byGroup;
            pObject->m_bCancel = byCancel;
            pObject->m_bUpdated = 0;
            return;
        }
    }
}

void RemoveWindow(CDrawObject* pObject)
{
    if (!pObject)
        return;
    for (CDrawObject*& pSlot : g_WindowList) {
        if (pSlot == pObject) {
            // Empty the slot first: Reset may come back here.
            pSlot = nullptr;
            pObject->Reset();
        }
    }
}

bool IsWindowListed(const CDrawObject* pObject)
{
    return pObject && std::find(std::begin(g_WindowList), std::end(g_WindowList), pObject) != std::end(g_WindowList);
}

// Unlike AddWindow this neither resets the object nor touches its flags; the two byte arguments
// are ignored.
void RaiseWindow(CDrawObject* pObject, BYTE, BYTE)
{
    if (!IsWindowListed(pObject))
        return;
    for (CDrawObject*& pSlot : g_WindowList)
        if (pSlot == pObject)
            pSlot = nullptr;
    PackWindowList();
    for (CDrawObject*& pSlot : g_WindowList) {
        if (!pSlot) {
            pSlot = pObject;
            return;
        }
    }
}

void PackWindowList()
{
    // Packing in place works because n never passes the slot being read: {A, null, B, null}
    // becomes {A, B, null, null}, with the order kept.
    int n = 0;
    for (CDrawObject* pSlot : g_WindowList)
        if (pSlot)
            g_WindowList[n++] = pSlot;
    for (; n < WINDOW_LIST_SIZE; ++n)
        g_WindowList[n] = nullptr;
}

void CloseAllWindows()
{
    for (CDrawObject*& pSlot : g_WindowList) {
        if (CDrawObject* p = pSlot) {
            pSlot = nullptr;
            p->Reset();
        }
    }
}

void CloseGroupWindows()
{
    for (CDrawObject*& pSlot : g_WindowList) {
        // Group 0 means ungrouped, so those windows stay open.
        if (CDrawObject* p = pSlot; p && p->m_bGroup) {
            pSlot = nullptr;
            p->Reset();
        }
    }
}

void CloseGroupWindows(BYTE byGroup)
{
    if (byGroup == 0)
        return;
    for (CDrawObject*& pSlot : g_WindowList) {
        if (CDrawObject* p = pSlot; p && p->m_bGroup == byGroup) {
            pSlot = nullptr;
            p->Reset();
        }
    }
}

void UpdateAllWindows()
{
    for (CDrawObject* p : g_WindowList) {
        if (p) {
            p->Update();
            p->m_bUpdated = 1;
        }
    }
}

void DrawAllWindows()
{
    CacheSetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    CacheSetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    CacheSetVertexShader(FVF_WINDOW_VERTEX);
    g_bPointerMoving = 0;
    for (int i = 0; i < WINDOW_LIST_SIZE; ++i) {
        CDrawObject* p = g_WindowList[i];
        if (!p)
            continue;
        // An object added since the last UpdateAllWindows still has the flag at 0 and gets its
        // Update here, before it is first drawn.
        if (!p->m_bUpdated)
            p->Update();
        p->Animate();
        p->Render();
    }
    if (g_FrameTimer.IsIntervalDone(WINDOW_LIST_INTERVAL))
        g_FrameTimer.SetInterval(WINDOW_LIST_INTERVAL, 16);
}

void PollAllWindows()
{
    for (int i = 0; i < WINDOW_LIST_SIZE; ++i)
        if (CDrawObject* p = g_WindowList[i])
            p->Poll();
}

void ReleaseAllWindows()
{
    // Slots stay filled, so RestoreAllWindows can call Create on the same objects.
    for (CDrawObject* p : g_WindowList)
        if (p)
            p->Release();
}

bool RestoreAllWindows()
{
    // Stops at the first failure, leaving later windows without a Create call.
    for (int i = 0; i < WINDOW_LIST_SIZE; ++i)
        if (CDrawObject* p = g_WindowList[i]; p && !p->Create())
            return false;
    return true;
}
