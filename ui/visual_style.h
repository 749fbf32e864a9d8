// SPDX-License-Identifier: MIT
// Turning on the XP visual style for the standard controls of the
// user-interface thread: those that exist and those created later.
#pragma once

namespace korvel::ui {

// Scheme 1 is the XP style in its blue colour scheme (XpBlueStyle); it
// reaches push buttons and edit boxes and leaves every other control its own
// look.  Returns 1 when the style is on, 0 for any other scheme or without an
// application object.
int SetVisualStyle(int scheme);

}  // namespace korvel::ui
