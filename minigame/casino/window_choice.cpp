/*
 * Polls the listed message windows by their state flags and reports whether the wait is over.
 */
#include "minigame/casino/window_choice.h"

#include "core/mouse_cursor.h"
#include "minigame/casino/minigame_frame.h"
#include "ui/message_window.h"
#include "ui/window_manager.h"

namespace {

bool IsDone(const CMessageWindow& w)
{
    return w.IsOpen() && (w.GetState() & MSG_FINISHED) != 0;
}

}  // namespace

bool PollWindowChoice()
{
    SetCursorShape(MINIGAME_CURSOR);
    if (IsWindowListed(&g_MessageWindow) && !IsDone(g_MessageWindow))
        return false;
    for (const CMessageWindow& w : g_MessagePool) {
        // Unlisted windows are passed over, so with none listed the answer is true.
        if (!IsWindowListed(&w))
            continue;
        if (!IsDone(w) || (w.GetState() & MSG_AUTO) != 0)
            return false;
    }
    return true;
}
