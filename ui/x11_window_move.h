// SPDX-License-Identifier: MIT
// Moving a window by the X11 window manager, where a move that begins after
// the mouse button was released waits for a release that never comes: the
// window follows the pointer with no button held, and swallows the next key.
#pragma once

class QWindow;

namespace korvel::ui {

// Whether the left mouse button is down at this moment, asked of the X
// server; true where the display is not X11 (there is nothing to ask).
[[nodiscard]] bool LeftButtonHeldNow(const QWindow* window);
// Asks the window manager to end a move of `window` that it may have begun
// (_NET_WM_MOVERESIZE_CANCEL); nothing happens where there is none.
void CancelWindowMove(const QWindow* window);

}  // namespace korvel::ui
